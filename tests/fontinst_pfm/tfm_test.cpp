// Tagged font metrics: both byte orders, inline and offset values, and files
// whose counts and offsets point outside.
#include "fontinst/autofont.h"
#include "fontinst/tfm.h"
#include "tests/fontinst_pfm/tfm_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace feldrano;
using kit::test::Corvina;
using kit::test::TfmWriter;

// Passes the length along with the pointer, so zero bytes inside the file don't end it early, and
// turns the reader's numeric result into a bool.
bool Parse(TfmData* t, const std::string& s) {
    return ParseTfm(t, reinterpret_cast<const win::BYTE*>(s.data()), static_cast<win::DWORD>(s.size())) != 0;
}

// The same font is written twice, once in each byte order, and one loop checks both results, so a
// field read in the wrong order fails for one of the two.
TEST(Tfm, BothByteOrdersReadTheSameFont) {
    TfmData ii{}, mm{};
    ASSERT_TRUE(Parse(&ii, Corvina(false).bytes()));
    ASSERT_TRUE(Parse(&mm, Corvina(true).bytes()));
    // Both bytes of each mark are equal ("II" or "MM"), so this value reads the same before the
    // byte order is known.
    EXPECT_EQ(ii.byte_order, 0x4949);
    EXPECT_EQ(mm.byte_order, 0x4D4D);
    for (const TfmData* t : {&ii, &mm}) {
        ASSERT_EQ(t->fonts.size(), 1u);
        const TfmFont& f = t->fonts[0];
        EXPECT_STREQ(f.notice, "Copyright type foundry");
        EXPECT_STREQ(f.face, "CorvinaBdIt");
        EXPECT_EQ(f.glyph_count, 4);
        EXPECT_EQ(f.scale.numerator, 3u);
        EXPECT_EQ(f.point_size.numerator, 12u);
        EXPECT_EQ(f.master_units.numerator, 8782u);
        EXPECT_EQ(f.average_width.numerator, 4400u);
        EXPECT_EQ(f.style, 0x20);
        EXPECT_EQ(f.stroke_weight, 180);
        // The writer stores -12 as the 16-bit pattern 0xFFF4. A reader that dropped the sign would
        // give 65524 here.
        EXPECT_EQ(f.slant, -12);
        EXPECT_EQ(f.family_class, 160);
        EXPECT_EQ(f.cap_height, 6000);
        EXPECT_EQ(f.lower_descent, -1900);
        // This number comes from the text entry "4148", so it also covers the conversion from
        // digits.
        EXPECT_EQ(f.typeface, 4148);
        EXPECT_EQ(f.widths, (std::vector<win::WORD>{2500, 3000, 3500, 4000}));
        ASSERT_EQ(f.symbol_sets.size(), 1u);
        EXPECT_STREQ(f.symbol_sets[0].designator, "9U");
        EXPECT_STREQ(f.symbol_sets[0].name, "Windows");
        // Glyph 7 lies beyond the glyph count: no glyph.
        EXPECT_EQ(f.symbol_sets[0].map, (std::vector<win::INT16>{0, 1, 2, 3, -1, -1}));
    }
    FreeTfmData(&ii);
    EXPECT_TRUE(ii.fonts.empty());
}

TEST(Tfm, InvalidFilesLeaveTheHolderEmpty) {
    const std::string good = Corvina(false).bytes();
    // Starts from a fresh Corvina at each call, so one case's bad ratio doesn't carry over into
    // the next.
    auto without_ratio = [](std::uint32_t n, std::uint32_t d, std::uint16_t tag) {
        TfmWriter w = Corvina(false);
        w.ratio(tag, n, d);  // a second entry of the tag wins, being read later
        return w.bytes();
    };
    // Corvina writes 0 for tag 412. The 600 here makes the font fixed pitch, which needs a usable
    // point size, and 0/1 takes that away.
    TfmWriter fixed_zero = Corvina(false);
    fixed_zero.number(412, 3, 600);
    fixed_zero.ratio(407, 0, 1);
    TfmWriter fixed_ok = Corvina(false);
    fixed_ok.number(412, 3, 600);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    std::string bad_order = good;
    bad_order[0] = 'X';
    std::string far_dir = good;
    far_dir[4] = '\xF0';
    std::string big_count = good;
    // Byte 8 is the low byte of the little-endian entry count. It turns 17 into 255, and 255
    // entries of 12 bytes need 3060 bytes in a file of 328.
    big_count[8] = '\xFF';
    // The six map words are the last 12 bytes written, so dropping 6 bytes leaves three of the six
    // codes the record promises.
    std::string cut = good.substr(0, good.size() - 6);
    const Case cases[] = {
        {"good", good, true},
        {"unknown byte order", bad_order, false},
        {"seven bytes", good.substr(0, 7), false},
        {"directory outside the file", far_dir, false},
        {"entry count past the end", big_count, false},
        {"cut in the glyph map", cut, false},
        {"zero A denominator", without_ratio(3, 0, 406), false},
        {"zero A numerator", without_ratio(0, 1, 406), false},
        {"zero master-units denominator", without_ratio(1, 0, 408), false},
        {"zero average-width denominator", without_ratio(1, 0, 419), false},
        {"fixed pitch without point size", fixed_zero.bytes(), false},
        {"fixed pitch with point size", fixed_ok.bytes(), true},
    };
    for (const Case& c : cases) {
        TfmData t{};
        EXPECT_EQ(Parse(&t, c.bytes), c.ok) << c.what;
        // A rejected file must also leave no partly read font behind, since callers may look at
        // the holder after a failure.
        if (!c.ok) {
            EXPECT_TRUE(t.fonts.empty()) << c.what;
        }
    }
}

TEST(Tfm, DirectoryLoopsEndTheChain) {
    TfmWriter w = Corvina(true);
    // The one directory starts at offset 8, so its link names itself. Without a check for this the
    // reader would go round forever.
    w.loop_to = 8;  // back to itself
    TfmData t{};
    ASSERT_TRUE(Parse(&t, w.bytes()));
    EXPECT_EQ(t.font_count, 1);
}

TEST(Tfm, MutatedFilesAreReadInsideTheirBytes) {
    const std::string good = Corvina(false).bytes();
    // The fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 rng(99);
    int valid = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string m = good;
        // Changes one to four bytes. The count is drawn once, in the loop's initializer, and two
        // draws may hit the same byte.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) m[rng() % m.size()] = static_cast<char>(rng());
        // About one round in four is also cut to a length from 0 up to one less than the full
        // size, so an empty file can occur.
        if (rng() % 4 == 0) m.resize(rng() % m.size());
        TfmData t{};
        if (!Parse(&t, m)) continue;
        ++valid;
        // Whatever the reader accepts, the PFM build takes without reading
        // outside the font's tables.
        std::vector<win::BYTE> pfm;
        // The result is ignored because damaged metrics may well be refused. What counts is that
        // the build stays inside its tables, with and without a requested size.
        BuildAutoFontPfm(&t, 0, rng() % 2 ? "10.5" : nullptr, "9U", 1, FALSE, &pfm);
    }
    // If the reader rejected each mutation, the build above would never run and the test would
    // pass without testing it.
    EXPECT_GT(valid, 0);
}

}  // namespace
