// The driver's generated font data: the resident PFMs re-read as the list
// builder reads them, the cartridges and their list, the translation tables.
#include <gtest/gtest.h>
#include <iconv.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "host/reader/pcl_fonts.h"
#include "host/reader/printer_fonts.h"
#include "platform/include/fontmetrics.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {
namespace {

// Checks the driver's embedded font tables against independent sources: the resident font rows,
// the built font list, iconv's Roman-8 chart and the advances of the printer model. Resource
// copies a resource out of the loaded driver as raw bytes, and At lifts a structure from a byte
// offset. With these two the tests follow a PFM as a reader would, from the header to the
// extension and on to the metrics, kerning and extent tables it points to.
class FontData : public FontListTest {
protected:
    // Passing the length keeps zero bytes in the copy; a resource without bytes gives an empty
    // string, which the callers' size checks catch.
    std::string Resource(int id, int type) {
        const auto bytes = win::module::resource_bytes(driver_, win::MAKEINTRESOURCE(static_cast<win::WORD>(id)),
                                                       win::rt(static_cast<win::WORD>(type)));
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Copies instead of casting because structures sit at odd offsets such as 117. A read that
    // would pass the end gives a zeroed value, so the tests assert ranges first where a zero could
    // be mistaken for data.
    template <class T>
    static T At(const std::string& s, std::size_t off) {
        T v{};
        if (off + sizeof v <= s.size()) std::memcpy(&v, s.data() + off, sizeof v);
        return v;
    }
};

TEST_F(FontData, EveryResidentPfmReadsBackWhole) {
    for (const auto& row : kit::printer_fonts::kResidentFonts) {
        SCOPED_TRACE(row.id);
        const std::string pfm = Resource(row.id, kResidentPfmType);
        ASSERT_GE(pfm.size(), 120u);
        const auto h = At<win::PFMHEADER>(pfm, 0);
        EXPECT_EQ(h.dfVersion, 0x0100);
        // The stored size must be the resource's real length, as the range checks below measure
        // against that length.
        EXPECT_EQ(h.dfSize, pfm.size());
        ASSERT_LE(h.dfFirstChar, h.dfLastChar);
        const bool variable = (h.dfPitchAndFamily & 1) != 0;
        EXPECT_EQ(variable, row.spacing == kit::printer_fonts::Spacing::Proportional);
        // The extension follows the 117-byte header directly in a fixed-pitch font. A proportional
        // font puts a width table between them, one word per code plus one more: codes 32 to 255
        // take 225 words, or 450 bytes, so the extension is at 567.
        const std::size_t extAt = 117 + (variable ? 2u * (h.dfLastChar - h.dfFirstChar + 2u) : 0u);
        const auto ext = At<win::PFMEXTENSION>(pfm, extAt);
        ASSERT_NE(ext.dfExtMetricsOffset, 0u);
        ASSERT_LE(ext.dfExtMetricsOffset + sizeof(win::EXTTEXTMETRIC), pfm.size());
        ASSERT_LE(ext.dfDriverInfo + sizeof(win::DRIVERINFO), pfm.size());
        const auto etm = At<win::EXTTEXTMETRIC>(pfm, ext.dfExtMetricsOffset);
        const auto info = At<win::DRIVERINFO>(pfm, ext.dfDriverInfo);
        // A row with a fixed height has a single size, so both ends of its scale range agree; a
        // scalable row needs a real range.
        if (row.fixed_height_x100 != 0) {
            EXPECT_EQ(etm.etmMinScale, etm.etmMaxScale);
        } else {
            EXPECT_NE(etm.etmMinScale, etm.etmMaxScale);
            EXPECT_EQ(etm.etmMasterUnits, variable ? row.units_per_em : 8782);
        }
        EXPECT_LE(etm.etmKernPairs, 512);
        if (etm.etmKernPairs != 0) {
            ASSERT_LE(ext.dfPairKernTable + 4u * etm.etmKernPairs, pfm.size());
            // A kerning pair takes 4 bytes and starts with its 16-bit pair code. Codes must rise
            // strictly, which also rules out duplicates.
            for (int k = 1; k < etm.etmKernPairs; ++k)
                EXPECT_LT(At<std::uint16_t>(pfm, ext.dfPairKernTable + 4u * (k - 1)),
                          At<std::uint16_t>(pfm, ext.dfPairKernTable + 4u * k));
        }
        EXPECT_EQ(info.epSize, 22);
        EXPECT_EQ(info.epTransLast, h.dfLastChar);
        // Checked before the name is read as a C string from this offset.
        ASSERT_LT(h.dfFace, pfm.size());
        EXPECT_EQ(std::string(pfm.c_str() + h.dfFace), row.face);
        // Weight 0 gives 400 and weight 3 gives 700; results outside 100 to 900 are clamped.
        EXPECT_EQ(h.dfWeight, std::clamp(400 + 100 * row.weight, 100, 900));
        EXPECT_EQ(h.dfItalic, row.style & 1);
        if (variable) {
            // The extent table repeats the widths; codes the font lacks take the default's width.
            ASSERT_LE(ext.dfExtentTable + 2u * (h.dfLastChar - h.dfFirstChar + 1u), pfm.size());
            for (int c = h.dfFirstChar; c <= h.dfLastChar; ++c)
                EXPECT_EQ(At<std::uint16_t>(pfm, 117 + 2u * (c - h.dfFirstChar)),
                          At<std::uint16_t>(pfm, ext.dfExtentTable + 2u * (c - h.dfFirstChar)));
        }
    }
}

TEST_F(FontData, CartridgesAndTheirList) {
    const auto clist = win::module::resource_bytes(driver_, "CLIST", win::rt(kCartridgeType));
    ASSERT_EQ(clist.size(), 8u);
    // Four little-endian words: the cartridge numbers 19, 20 and 21, then a zero that ends the
    // list. The settings below select the same three.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(clist.data()), 8), std::string("\x13\0\x14\0\x15\0\0\0", 8));
    char title[80];
    EXPECT_GT(ReadPcmTitle(driver_, win::MAKEINTRESOURCE(20), title, sizeof title), 0);
    EXPECT_STREQ(title, "Varnock Line Printer");
    // There is no cartridge 22, and a title that cannot be read gives 0.
    EXPECT_EQ(ReadPcmTitle(driver_, win::MAKEINTRESOURCE(22), title, sizeof title), 0);

    PrivateDevMode dm = Settings();
    // With this bit clear, fonts made for the other orientation are filtered out.
    dm.wModelCaps &= static_cast<win::WORD>(~0x4000);
    dm.wCartridgeCount = 3;
    dm.wCartridge[0] = 19;
    dm.wCartridge[1] = 20;
    dm.wCartridge[2] = 21;
    const std::string block = Build(dm);
    const auto entries = Entries(block);
    ASSERT_EQ(entries.size(), 68u + 2 + 1 + 3);  // the landscape-only font left out
    int flag10 = 0, flag20 = 0, scalable = 0;
    for (const auto& e : entries) {
        // Resident rows carry their PFM number. No soft fonts are set up here, so -1 singles out
        // the six cartridge entries.
        if (e.iResidentPfm != -1) continue;
        // These cartridges are resources, so the file named is the driver itself and dwPfmOffset
        // says where in it the PFM lies.
        EXPECT_EQ(PoolText(block, e.offPfmName), "MORVEXA.DRV");
        EXPECT_NE(e.offSelect, -1);
        EXPECT_GT(e.dwPfmOffset, 0u);
        flag10 += e.fPcmFlag10;
        flag20 += e.fPcmFlag20;
        scalable += e.fScalable;
        if (PoolText(block, e.offFace) == "Linea") {
            EXPECT_EQ(e.wSymbolSetKind, 18);
        }
    }
    EXPECT_EQ(flag10, 1);
    EXPECT_EQ(flag20, 1);
    EXPECT_EQ(scalable, 4);
}

// A table holds two bytes for each code from 0x80 to 0xFF, so code 0xE8 is at bytes 208 and 209.
// The second byte is 0 when one character is enough.
TEST_F(FontData, TranslationTables) {
    auto pair = [&](int table, int c) {
        const std::string t = Resource(table, 257);
        // The ASSERT macros return without a value and so cannot be used in a lambda that returns
        // one.
        EXPECT_EQ(t.size(), 256u);
        return std::make_pair(static_cast<unsigned char>(t[2 * (c - 0x80)]),
                              static_cast<unsigned char>(t[2 * (c - 0x80) + 1]));
    };
    using P = std::pair<unsigned char, unsigned char>;
    EXPECT_EQ(pair(2, 0xC0), P(0xA1, 0));
    EXPECT_EQ(pair(2, 0xC1), P(0xE0, 0));
    EXPECT_EQ(pair(2, 0xE8), P(0xC9, 0));
    // e with a grave accent has no single code in table 1: it becomes e (0x65) and a grave accent
    // (0x60). The next two rows pair e with an apostrophe and C with a comma in the same way.
    EXPECT_EQ(pair(1, 0xE8), P(0x65, 0x60));
    EXPECT_EQ(pair(1, 0xE9), P(0x65, 0x27));
    EXPECT_EQ(pair(1, 0xC7), P(0x43, 0x2C));
    EXPECT_EQ(pair(7, 0xE8), P(0x65, 0xA9));
    for (int t : {1, 2}) {
        EXPECT_EQ(pair(t, 0x91), P(0x60, 0));
        EXPECT_EQ(pair(t, 0x92), P(0x27, 0));
        EXPECT_EQ(pair(t, 0x80), P(127, 0));
    }
    for (int c = 0x80; c <= 0xFF; ++c) {
        EXPECT_EQ(pair(3, c), P(127, 0));
        // Table 5 passes codes from 0xA0 up unchanged and maps those below to 127, the value the
        // tables use for a character they lack.
        EXPECT_EQ(pair(5, c), P(c >= 0xA0 ? c : 127, 0));
    }
    // Table 2 against the C library's own Roman-8 chart.
    const iconv_t cd = iconv_open("HP-ROMAN8", "CP1252");
    // The fixed checks above have already run by now, so a skip loses just the comparison with
    // iconv.
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no HP-ROMAN8";
    for (int c = 0xA0; c <= 0xFF; ++c) {
        char in = static_cast<char>(c), out = 0;
        char* ip = &in;
        char* op = &out;
        // iconv advances the pointers and counts down the lengths, so all four are set up again
        // for each character.
        std::size_t il = 1, ol = 1;
        const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
        // Resets the converter, so that a failed character cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(pair(2, c).first, ok ? static_cast<unsigned char>(out) : 127) << std::hex << c;
    }
    iconv_close(cd);
}

}  // namespace
}  // namespace morvexa::test

namespace morvexa::test {
namespace {

// What makes captures and read-backs agree: every character's width of a
// proportional resident PFM, scaled to 12 pt at 300 dpi, is the advance the
// printer model draws it with.
TEST_F(FontData, ResidentWidthsAreThePrintersAdvances) {
    // Unicode values of the Windows codes 0x80 to 0x9F, with 0 for the five that are undefined.
    static constexpr std::uint16_t kCp1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    FT_Library ft = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    reader::pclfonts::FontStore store;
    // 12 pt is a sixth of an inch, so 50 dots at 300 dpi.
    const int em = reader::pclfonts::em_dots(12, 300);
    for (const auto& row : kit::printer_fonts::kResidentFonts) {
        if (row.spacing != kit::printer_fonts::Spacing::Proportional || row.fixed_height_x100 != 0) continue;
        SCOPED_TRACE(row.id);
        const std::string pfm = Resource(row.id, kResidentPfmType);
        const auto h = At<win::PFMHEADER>(pfm, 0);
        const std::size_t extAt = 117 + 2u * (h.dfLastChar - h.dfFirstChar + 2u);
        const auto etm = At<win::EXTTEXTMETRIC>(pfm, At<win::PFMEXTENSION>(pfm, extAt).dfExtMetricsOffset);
        // Asks the printer model for a font with the row's own attributes, so that it draws with
        // the font the PFM describes.
        reader::pclfonts::Request r;
        r.symbol_set = std::string(row.symbol_set);
        r.spacing = 1;
        r.height = 12;
        r.style = row.style;
        r.weight = row.weight;
        r.typeface = row.typeface;
        // Codes the font lacks carry the default character's width, while the
        // printer model draws its missing-glyph box: those are left out.
        FT_Face face = nullptr;
        const std::string path = std::string(kit::printer_fonts::file_directory(row.file)) + std::string(row.file);
        ASSERT_EQ(FT_New_Face(ft, path.c_str(), 0, &face), 0);
        // Sets other than 19U are looked up by their raw code in the face's first character map;
        // 19U goes through Unicode.
        const bool symbol = row.symbol_set != "19U";
        if (symbol) FT_Set_Charmap(face, face->charmaps[0]);
        else FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        int compared = 0;
        for (int c = h.dfFirstChar; c <= h.dfLastChar; ++c) {
            const int width = At<std::uint16_t>(pfm, 117 + 2u * (c - h.dfFirstChar));
            if (width == 0) continue;  // a code the set leaves undefined
            // Windows codes match Unicode outside 0x80 to 0x9F. Inside it the table decides: 0x93
            // is entry 19, 0x201C.
            const std::uint32_t u = symbol || c < 0x80 || c >= 0xA0 ? static_cast<std::uint32_t>(c) : kCp1252[c - 0x80];
            if (FT_Get_Char_Index(face, u) == 0) continue;
            const auto g = store.glyph(r, static_cast<std::uint8_t>(c), 300, 0);
            if (!g.ok) continue;
            // Widths are in master units: 500 of 1000 on an em of 50 dots is 25 dots.
            EXPECT_EQ(reader::pclfonts::scaled_advance(width, em, etm.etmMasterUnits), static_cast<int>(g.advance))
                << "code " << c;
            ++compared;
        }
        // Guards against a pass in which the skips above left almost nothing to compare.
        EXPECT_GT(compared, 90);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(ft);
}

}  // namespace
}  // namespace morvexa::test
