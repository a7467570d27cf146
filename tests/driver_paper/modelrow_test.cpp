/*
 * Parses a printer model's text row into a ModelRow, and tests the number and name helpers on
 * their own. The first character of a row sets its separator, and eleven fields follow in fixed
 * order, from the model name to the paper set. A missing or empty required field makes
 * ParseModelRow return false, while overlong names and oversized numbers are cut to fit.
 */
#include "driver/core/modelrow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ModelRow, TheModelsRow) {
    morvexa::ModelRow row;
    ASSERT_TRUE(morvexa::ParseModelRow("%Varnock KT-9050K series%2285%2MB%64392%211%0%68%32767%32767%2%0", row));
    EXPECT_STREQ(row.szModelName, "Varnock KT-9050K series");
    EXPECT_EQ(row.wDefaultMemoryKb, 2285);
    EXPECT_STREQ(row.szMemoryText, "2MB");
    // Numbers in the row are decimal: 64392 is 0xFB88 and 211 is 0xD3.
    EXPECT_EQ(row.wModelCaps, 0xFB88);
    EXPECT_EQ(row.wModelFlags, 0xD3);
    EXPECT_EQ(row.wFirstResidentFont, 0);
    EXPECT_EQ(row.wResidentFontCount, 68);
    EXPECT_EQ(row.wMaxSoftFonts, 32767);
    EXPECT_EQ(row.wMaxSoftFontsPerPage, 32767);
    EXPECT_EQ(row.wMaxCartridges, 2);
    EXPECT_EQ(row.wPaperSet, 0);
    // The text has no field for the row number; it is expected to be 0 after parsing.
    EXPECT_EQ(row.wRowNumber, 0);
}

TEST(ModelRow, BadRows) {
    morvexa::ModelRow row;
    // In order: no text, a lone separator, an empty name, ten fields instead of eleven, an empty
    // last field, and a row that stops after the memory size.
    for (const char* text : {"", "%", "%%2285%2MB%1%1%0%68%1%1%2%0", "%Name%2285%2MB%1%1%0%68%1%1%2",
                             "%Name%2285%2MB%1%1%0%68%1%1%2%", "%Name%2285"}) {
        EXPECT_FALSE(morvexa::ParseModelRow(text, row)) << text;
    }
    // Any separator; other characters in numbers are skipped; a long name is cut.
    ASSERT_TRUE(morvexa::ParseModelRow("/A model name that is longer than forty-one characters/2 285 KB/x/"
                                       "0x10/7/1/2/3/4/5/1/",
                                       row));
    // 41 characters and the terminator make 42 bytes. The rest of the name is skipped, so the
    // later fields still line up.
    EXPECT_EQ(std::strlen(row.szModelName), 41u);
    EXPECT_EQ(row.wDefaultMemoryKb, 2285);
    // "0x10" is not read as hexadecimal: the x is skipped and the digits 0, 1, 0 give decimal 10.
    EXPECT_EQ(row.wModelCaps, 10);
    EXPECT_EQ(row.wPaperSet, 1);

    const char* p = "99999999,5";
    // Too large a number stops at 0xFFFF instead of wrapping. The call moves p past the separator,
    // ready for the next field, but at the end of the text p stays on the terminator.
    EXPECT_EQ(morvexa::ParseNumberField(p, ','), 0xFFFF);
    EXPECT_EQ(morvexa::ParseNumberField(p, ','), 5);
    EXPECT_EQ(*p, '\0');

    char name[42];
    morvexa::ExtractModelName("%Varnock KT-9050K series%2285%", name, sizeof name);
    EXPECT_STREQ(name, "Varnock KT-9050K series");
    // name still holds the previous result, so this shows that a terminator is written even for
    // empty text.
    morvexa::ExtractModelName("", name, sizeof name);
    EXPECT_STREQ(name, "");
}

}  // namespace
