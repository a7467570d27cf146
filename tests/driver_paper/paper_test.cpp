/*
 * Looks papers up in the binary paper table and checks the page geometry computed from the
 * settings. FindPaperFormat picks a record by paper set, code and orientation, scales it from 300
 * dpi for resolution, percentage, poster or several pages per sheet, and fills a BandPaperRecord.
 * It also writes tile, cell and paper sizes back into the settings, which ScaleLength later reads,
 * so the lookup must come first when pages share a sheet. Damaged tables, unknown papers and sizes
 * that do not fit make it return false.
 */
#include "driver/core/paper.h"

#include "tests/driver_paper/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using morvexa::BandPaperRecord;
using morvexa::FindPaperFormat;
using morvexa::PaperRecord;
using morvexa::PrivateDevMode;
using paper_test::PaperTable;
using paper_test::Settings;

constexpr win::INT kPortrait = 1;
constexpr win::INT kLandscape = 2;

// The read is bounded by the field's 18 bytes, as a command that fills the field need not have a
// terminator. PjlName does the same with 8.
std::string Command(const PaperRecord& r) { return std::string(r.szPageCommand, strnlen(r.szPageCommand, 18)); }
std::string PjlName(const PaperRecord& r) { return std::string(r.szPjlPaperName, strnlen(r.szPjlPaperName, 8)); }

TEST(PaperTable, ResourceHeaderAndSize) {
    const auto& t = PaperTable();
    ASSERT_EQ(t.size(), 1552u);
    // Little-endian: 2 sets, 32 records, the sets at offset 12 and the records at 196. The records
    // end at 1540, so each takes (1540 - 196) / 32 = 42 bytes, and 12 zero bytes close the image.
    const win::BYTE header[12] = {2, 0, 32, 0, 12, 0, 0, 0, 196, 0, 0, 0};
    EXPECT_EQ(std::memcmp(t.data(), header, 12), 0);
    for (std::size_t i = 1540; i < 1552; ++i) EXPECT_EQ(t[i], 0) << i;

    // One mask for each of the two paper sets.
    win::WORD masks[2] = {0, 0};
    ASSERT_TRUE(morvexa::GetPaperMasks(t, masks));
    EXPECT_EQ(masks[0], 0xC1BF);
    EXPECT_EQ(masks[1], 0x81CF);
}

TEST(PaperTable, DamagedImagesFindNothing) {
    std::vector<win::BYTE> t = PaperTable();
    PrivateDevMode dm = Settings(kPortrait, 300);
    BandPaperRecord out{};
    // The undamaged copy must succeed first, or the failures below would prove nothing about the
    // damage.
    ASSERT_TRUE(FindPaperFormat(t, out, dm, morvexa::DMPAPER_A4));

    // A copy cut short of the data, even by one byte, is a short read.
    std::vector<win::BYTE> cut(t.begin(), t.begin() + 1539);
    EXPECT_FALSE(FindPaperFormat(cut, out, dm, morvexa::DMPAPER_A4));
    // Recognisable values, so that a call which does not write the masks can be told from one that
    // stores zeros. The header needs 12 bytes and gets 11 here.
    win::WORD masks[2] = {0x1111, 0x2222};
    EXPECT_FALSE(morvexa::GetPaperMasks(std::span<const win::BYTE>(t.data(), 11), masks));

    // A set offset other than 12 leaves the caller's masks alone.
    std::vector<win::BYTE> moved = t;
    moved[4] = 13;
    EXPECT_TRUE(morvexa::GetPaperMasks(moved, masks));
    EXPECT_EQ(masks[0], 0x1111);
    EXPECT_EQ(masks[1], 0x2222);

    // Set 2, a set beyond the header's count, and a set with too many
    // entries are missing.
    dm.wPaperSet = 2;
    EXPECT_FALSE(FindPaperFormat(t, out, dm, morvexa::DMPAPER_A4));
    dm.wPaperSet = -1;
    EXPECT_FALSE(FindPaperFormat(t, out, dm, morvexa::DMPAPER_A4));
    // Set 1 exists while the header counts two sets; lowering the count to 1 puts it out of reach
    // although its bytes are still there.
    dm.wPaperSet = 1;
    std::vector<win::BYTE> oneSet = t;
    oneSet[0] = 1;
    EXPECT_FALSE(FindPaperFormat(oneSet, out, dm, morvexa::DMPAPER_A4));
    dm.wPaperSet = 0;
    std::vector<win::BYTE> longSet = t;
    // A set is a count word and room for 15 entries of 6 bytes, 92 bytes in all, which is why two
    // sets fill offsets 12 to 195. A count of 16 would run on into whatever follows.
    longSet[12] = 16;
    EXPECT_FALSE(FindPaperFormat(longSet, out, dm, morvexa::DMPAPER_A4));

    // A4 is set 0's fourth entry (bytes 12 + 2 + 3 * 6): a portrait record
    // index past the records is missing.
    std::vector<win::BYTE> badIndex = t;
    // Byte 34: the entry starts at 32 with its code, and the portrait index comes next. Valid
    // indexes are 0 to 31, so 32 is the first bad one.
    badIndex[12 + 2 + 18 + 2] = 32;
    EXPECT_FALSE(FindPaperFormat(badIndex, out, dm, morvexa::DMPAPER_A4));
}

// The paper records of set 0 at 300 dpi (cx, cy, printable cx, cy, x, y).
struct Rec300 {
    int number;
    int v[6];
};
// In this set a landscape record lies 15 places after its portrait one, as 3 and 18 do. It has its
// own figures and is not a plain swap: record 4 is 2953 dots long, but record 19 is 2952 wide, and
// the margins differ too.
constexpr Rec300 kRecords[] = {
    {0, {2550, 3300, 2400, 3175, 75, 75}},  {1, {2550, 4200, 2400, 4075, 75, 75}},
    {2, {2175, 3150, 2025, 3025, 75, 75}},  {3, {2480, 3507, 2338, 3382, 71, 75}},
    {4, {2078, 2953, 1936, 2828, 71, 75}},  {5, {1754, 2480, 1612, 2355, 71, 75}},
    {7, {1237, 2850, 1087, 2725, 75, 75}},  {8, {1299, 2598, 1157, 2473, 71, 75}},
    {13, {2149, 3035, 2007, 2910, 71, 75}}, {15, {3300, 2550, 3180, 2448, 60, 50}},
    {16, {4200, 2550, 4080, 2448, 60, 50}}, {17, {3150, 2175, 3030, 2072, 60, 50}},
    {18, {3507, 2480, 3389, 2376, 59, 50}}, {19, {2952, 2078, 2834, 1976, 59, 50}},
    {20, {2480, 1754, 2362, 1648, 59, 50}}, {22, {2850, 1237, 2730, 1136, 60, 50}},
    {23, {2598, 1299, 2480, 1192, 59, 50}}, {28, {3035, 2149, 2917, 2047, 59, 50}},
};

const Rec300& RecordNo(int n) {
    for (const Rec300& r : kRecords) {
        if (r.number == n) return r;
    }
    // Records a failure without leaving the function, which must return a reference; the first
    // record stands in so that the caller can finish.
    ADD_FAILURE() << "no record " << n;
    return kRecords[0];
}

TEST(FindPaperFormat, EveryPaperOfTheSetInBothOrientationsAndResolutions) {
    struct Paper {
        win::INT code;
        int portrait;
        int landscape;
    };
    const Paper papers[] = {{1, 0, 15},  {5, 1, 16},  {7, 2, 17},  {9, 3, 18}, {11, 5, 20},
                            {34, 4, 19}, {20, 7, 22}, {27, 8, 23}, {13, 13, 28}};
    for (const Paper& p : papers) {
        for (win::INT orient : {kPortrait, kLandscape}) {
            for (win::INT res : {300, 600}) {
                SCOPED_TRACE(testing::Message() << "code " << p.code << " orientation " << orient << " dpi " << res);
                PrivateDevMode dm = Settings(orient, res);
                BandPaperRecord out{};
                // The top bit of the code does not take part in the lookup: 9 | 0x8000 finds the
                // same paper as the plain 9 used in other tests.
                ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, static_cast<win::WORD>(p.code | 0x8000)));
                const Rec300& r = RecordNo(orient == kPortrait ? p.portrait : p.landscape);
                const int f = res / 300;
                const win::INT got[6] = {out.rec.cxPaper,     out.rec.cyPaper, out.rec.cxPrintable,
                                         out.rec.cyPrintable, out.rec.xOffset, out.rec.yOffset};
                const win::INT sheet[6] = {out.cxSheet,          out.cySheet,      out.cxSheetPrintable,
                                           out.cySheetPrintable, out.xSheetOffset, out.ySheetOffset};
                for (int i = 0; i < 6; ++i) {
                    // At 100 % with one page per sheet the logical page and the physical sheet are
                    // equal, so both arrays are held against the same record.
                    EXPECT_EQ(got[i], r.v[i] * f) << i;
                    EXPECT_EQ(sheet[i], r.v[i] * f) << i;
                }
                EXPECT_EQ(+out.rec.dxUserMargin, 0);
                EXPECT_EQ(+out.rec.dyUserMargin, 0);
                // The paper size in the settings stays in 300-dpi dots at 600 dpi too, while the
                // tiles below are in dots of the chosen resolution. The unary plus hands gtest a
                // copy instead of a reference to a field that may be misaligned in the
                // byte-aligned settings record.
                EXPECT_EQ(+dm.wPaperWidthDots, r.v[0]);
                EXPECT_EQ(+dm.wPaperHeightDots, r.v[1]);
                EXPECT_EQ(+dm.wTileWidth, r.v[2] * f);
                EXPECT_EQ(+dm.wTileHeight, r.v[3] * f);
            }
        }
    }
}

TEST(FindPaperFormat, HandRowsWithPageCommands) {
    struct Row {
        win::INT code, orient, res;
        win::INT cx, cy, pcx, pcy, xo, yo;
        const char* command;
        const char* pjl;
    };
    // Expected figures are written out in full, not computed from a record and a factor as above.
    // The page command carries the orientation, 0o or 1o, and does not change with the resolution:
    // A4 portrait has the same one at 300 and 600 dpi.
    const Row rows[] = {
        {9, kPortrait, 600, 4960, 7014, 4676, 6764, 142, 150, "\x1B&l0o26a4d1e45F", ""},
        {9, kPortrait, 300, 2480, 3507, 2338, 3382, 71, 75, "\x1B&l0o26a4d1e45F", ""},
        {9, kLandscape, 600, 7014, 4960, 6778, 4752, 118, 100, "\x1B&l1o26a1e46F", ""},
        {1, kPortrait, 300, 2550, 3300, 2400, 3175, 75, 75, "\x1B&l0o2a4d1e42F", ""},
        {1, kLandscape, 600, 6600, 5100, 6360, 4896, 120, 100, "\x1B&l1o2a1e48F", ""},
        {11, kPortrait, 300, 1754, 2480, 1612, 2355, 71, 75, "\x1B&l0o1025a4d1e31F", "A5"},
        {20, kLandscape, 300, 2850, 1237, 2730, 1136, 60, 50, "\x1B&l1o81a1e18F", "COM10"},
        {13, kPortrait, 600, 4298, 6070, 4014, 5820, 142, 150, "\x1B&l0o45a4d1e38F", "JISB5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "code " << r.code << " orientation " << r.orient << " dpi " << r.res);
        PrivateDevMode dm = Settings(r.orient, r.res);
        BandPaperRecord out{};
        ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, static_cast<win::WORD>(r.code)));
        EXPECT_EQ(+out.rec.cxPaper, r.cx);
        EXPECT_EQ(+out.rec.cyPaper, r.cy);
        EXPECT_EQ(+out.rec.cxPrintable, r.pcx);
        EXPECT_EQ(+out.rec.cyPrintable, r.pcy);
        EXPECT_EQ(+out.rec.xOffset, r.xo);
        EXPECT_EQ(+out.rec.yOffset, r.yo);
        EXPECT_EQ(Command(out.rec), r.command);
        EXPECT_EQ(PjlName(out.rec), r.pjl);
    }
}

TEST(FindPaperFormat, PapersTheSetLacksAreNotFound) {
    for (win::INT code : {0, 2, 28, 30, 37, 257, 258, 259, 300, 0x7FFF}) {
        PrivateDevMode dm = Settings(kPortrait, 300);
        BandPaperRecord out{};
        EXPECT_FALSE(FindPaperFormat(PaperTable(), out, dm, static_cast<win::WORD>(code))) << code;
    }
}

TEST(FindPaperFormat, ScaledPageRoundsSizesUpAndOffsetsDown) {
    // 70 % at 600 dpi: g = 420. Sizes (v x 420 + 299) / 300, offsets v x 420 / 300;
    // the sheet words and the tiles keep the physical page.
    PrivateDevMode dm = Settings(kPortrait, 600);
    dm.wScale = 70;
    BandPaperRecord out{};
    ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, 9 | 0x8000));
    EXPECT_EQ(+out.rec.cxPaper, 3472);
    EXPECT_EQ(+out.rec.cyPaper, 4910);      // 4909.8 up
    // 2338 x 420 = 981,960; adding 299 and dividing by 300 gives 3274. Rounding sizes up keeps a
    // part dot at the edge of the page.
    EXPECT_EQ(+out.rec.cxPrintable, 3274);  // 3273.2 up
    EXPECT_EQ(+out.rec.cyPrintable, 4735);  // 4734.8 up
    EXPECT_EQ(+out.rec.xOffset, 99);        // 99.4 down
    EXPECT_EQ(+out.rec.yOffset, 105);
    EXPECT_EQ(+out.cxSheet, 4960);
    EXPECT_EQ(+out.cySheetPrintable, 6764);
    EXPECT_EQ(+dm.wTileWidth, 4676);
    EXPECT_EQ(+dm.wTileHeight, 6764);

    // Fine mono at 600 counts as 300.
    PrivateDevMode fine = Settings(kPortrait, 600);
    fine.wMonoFine = 0xC0;
    ASSERT_TRUE(FindPaperFormat(PaperTable(), out, fine, 9));
    EXPECT_EQ(+out.rec.cxPrintable, 2338);
}

TEST(FindPaperFormat, PosterPagesAndTheirLimit) {
    PrivateDevMode dm = Settings(kPortrait, 600);
    dm.wPosterFactor = 2;
    BandPaperRecord out{};
    ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, 9 | 0x8000));
    // The logical page doubles, 2 x 4676, while sheet and tile stay at one physical page, the
    // piece that a single sheet prints.
    EXPECT_EQ(+out.rec.cxPrintable, 9352);
    EXPECT_EQ(+out.rec.cyPrintable, 13528);
    EXPECT_EQ(+out.cxSheetPrintable, 4676);
    EXPECT_EQ(+dm.wTileWidth, 4676);
    EXPECT_EQ(+dm.wTileHeight, 6764);

    // 9 x 9 at 300 dpi still fits 16 bits; at 600 it does not, and the page
    // has no geometry rather than a wrapped one.
    dm = Settings(kPortrait, 300);
    dm.wPosterFactor = 9;
    ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, 9));
    // 9 x 3507 = 31,563 is below 32,767. At 600 dpi the length would be 9 x 7014 = 63,126, which
    // passes the signed limit although it is under 65,536.
    EXPECT_EQ(+out.rec.cyPaper, 31563);
    dm = Settings(kPortrait, 600);
    dm.wPosterFactor = 9;
    EXPECT_FALSE(FindPaperFormat(PaperTable(), out, dm, 9));
}

TEST(FindPaperFormat, UserSizes) {
    struct Row {
        win::INT width, length, orient;
        bool found;
        win::INT cx, cy, pcx, pcy, xo, yo, dx, dy;
        const char* command;
    };
    // Widths and lengths are in tenths of a millimetre and describe the upright sheet; landscape
    // swaps them. The printable size is the paper less fixed margins: in portrait 150 dots across
    // and 125 down, so 2361 x 3306 leaves 2211 x 3181. The user margins are signed, as the -482
    // shows.
    const Row rows[] = {
        // 200 x 280 mm: record 14 (portrait), 29 (landscape).
        {2000, 2800, kPortrait, true, 2361, 3306, 2211, 3181, 75, 75, 0, 227, "\x1B&l0o2051a4d1e45F"},
        {2000, 2800, kLandscape, true, 3306, 2361, 3188, 2259, 59, 50, -482, 227, "\x1B&l1o2051a1e48F"},
        // The dialog's limits: 100 x 210 mm and 215.9 x 355.6 mm (record 30).
        {1000, 2100, kPortrait, true, 1182, 2481, 1032, 2356, 75, 75, 0, 1642, "\x1B&l0o2051a4d1e45F"},
        {2159, 3556, kPortrait, true, 2550, 4200, 2400, 4075, 75, 75, 0, 0, "\x1B&l0o2052a4d1e54F"},
        {2159, 3556, kLandscape, true, 4200, 2550, 4080, 2448, 60, 50, 0, 0, "\x1B&l1o2052a1e48F"},
        // Wider than 2550 dots, longer than 4200 dots, empty or absurd sizes.
        {2170, 2800, kPortrait, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {2000, 3570, kPortrait, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {0, 0, kPortrait, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {-5, 2800, kLandscape, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {32767, 32767, kPortrait, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    };
    // On the refused rows, 217 mm is about 2563 dots, over 2550, and 357 mm is about 4216, over
    // 4200. A side of 32767 would come to some 38,700 dots, more than a signed 16-bit word holds.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.length << " orientation " << r.orient);
        PrivateDevMode dm = Settings(r.orient, 300);
        dm.wUserPaperWidth = r.width;
        dm.wUserPaperLength = r.length;
        BandPaperRecord out{};
        ASSERT_EQ(FindPaperFormat(PaperTable(), out, dm, morvexa::DMPAPER_USER), r.found);
        // Rows that are not found have a null command, which must not reach the string comparison
        // below. A row found by mistake has already ended the test at the ASSERT.
        if (!r.found) continue;
        EXPECT_EQ(+out.rec.cxPaper, r.cx);
        EXPECT_EQ(+out.rec.cyPaper, r.cy);
        EXPECT_EQ(+out.rec.cxPrintable, r.pcx);
        EXPECT_EQ(+out.rec.cyPrintable, r.pcy);
        EXPECT_EQ(+out.rec.xOffset, r.xo);
        EXPECT_EQ(+out.rec.yOffset, r.yo);
        EXPECT_EQ(+out.rec.dxUserMargin, r.dx);
        EXPECT_EQ(+out.rec.dyUserMargin, r.dy);
        EXPECT_EQ(Command(out.rec), r.command);
    }
}

TEST(FindPaperFormat, TwoUpCellIsTheOtherOrientationScaled) {
    for (win::INT res : {300, 600}) {
        SCOPED_TRACE(res);
        const int f = res / 300;
        // Two pages per sheet print on a landscape sheet (ENABLE turns it).
        PrivateDevMode dm = Settings(kLandscape, res);
        dm.wPagesPerSheet = 2;
        BandPaperRecord out{};
        ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, 9 | 0x8000));
        // The tile is half the landscape width, 3389 / 2 = 1694, by 2376. The upright page of 2338
        // x 3382 has to fit it, and the height is the tighter side: 2338 x 2376 / 3382 = 1642. The
        // paper size follows from 1642 / 2338, giving 1741 x 2463. Fractions are dropped at 300
        // dpi before doubling, so 600 dpi has 3284 and not 3285.
        EXPECT_EQ(+out.rec.cxPaper, 1741 * f);
        EXPECT_EQ(+out.rec.cyPaper, 2463 * f);
        EXPECT_EQ(+out.rec.cxPrintable, 1642 * f);
        EXPECT_EQ(+out.rec.cyPrintable, 2376 * f);
        EXPECT_EQ(+out.rec.xOffset, 49 * f);
        EXPECT_EQ(+out.rec.yOffset, 52 * f);
        EXPECT_EQ(+out.xNupOrigin, 1756 * f);
        // The sheet's y offset of 50 less the cell's 52. The origin is that of the cell's paper,
        // not of its printable area, so it can be negative.
        EXPECT_EQ(+out.yNupOrigin, -2 * f);
        // The sheet keeps its own landscape page command.
        EXPECT_EQ(Command(out.rec), "\x1B&l1o26a1e46F");
        EXPECT_EQ(+dm.wTileWidth, 1694 * f);
        EXPECT_EQ(+dm.wTileHeight, 2376 * f);
        // Cell sizes, like the paper sizes below, stay in 300-dpi dots and are not multiplied by
        // f.
        EXPECT_EQ(+dm.wNupCellWidth, 1741);
        EXPECT_EQ(+dm.wNupCellHeight, 2463);
        EXPECT_EQ(+dm.wPaperWidthDots, 3507);
        EXPECT_EQ(+dm.wPaperHeightDots, 2480);
        // Lengths shrink by the cell's width over the full page's: 300 x 1741 / 2480 = 210. The
        // upright page's width of 2480 is the height of this landscape sheet. The call relies on
        // the sizes that FindPaperFormat has just stored in dm.
        EXPECT_EQ(morvexa::ScaleLength(dm, 300), 300 * 1741 / 2480);
    }
}

TEST(FindPaperFormat, FourUpCellIsThePageScaled) {
    PrivateDevMode dm = Settings(kPortrait, 300);
    dm.wPagesPerSheet = 4;
    BandPaperRecord out{};
    ASSERT_TRUE(FindPaperFormat(PaperTable(), out, dm, 9 | 0x8000));
    // Four pages halve the sheet both ways without turning it: 2338 / 2 and 3382 / 2. The cell's
    // printable width is 36 dots less than the tile, 1133, and the rest follows from 1133 / 2338,
    // as in 3382 x 1133 / 2338 = 1638.
    EXPECT_EQ(+dm.wTileWidth, 1169);
    EXPECT_EQ(+dm.wTileHeight, 1691);
    EXPECT_EQ(+out.rec.cxPaper, 1201);
    EXPECT_EQ(+out.rec.cyPaper, 1699);
    EXPECT_EQ(+out.rec.xOffset, 34);
    EXPECT_EQ(+out.rec.yOffset, 36);
    EXPECT_EQ(+out.rec.cxPrintable, 1133);
    EXPECT_EQ(+out.rec.cyPrintable, 1638);
    // The sheet's offsets less the cell's: 71 - 34 and 75 - 36.
    EXPECT_EQ(+out.xNupOrigin, 37);
    EXPECT_EQ(+out.yNupOrigin, 39);
    EXPECT_EQ(+dm.wNupCellWidth, 1201);
    EXPECT_EQ(+dm.wNupCellHeight, 1699);
    EXPECT_EQ(Command(out.rec), "\x1B&l0o26a4d1e45F");
}

TEST(PaperCodes, MasksAndNames) {
    EXPECT_EQ(morvexa::PaperCodeToMask(34), 0x0010);
    EXPECT_EQ(morvexa::PaperCodeToMask(262), 0x8000);
    // Code 258 has no mask here yet does have a lookup bit, so the two functions are not
    // interchangeable. That bit, 0x0800, is absent from set 0's mask 0xC1BF, and the set has no
    // paper 258.
    EXPECT_EQ(morvexa::PaperCodeToMask(258), 0);
    EXPECT_EQ(morvexa::PaperLookupBit(258), 0x0800);
    EXPECT_EQ(morvexa::PaperCodeToMask(3), 0);
    EXPECT_EQ(morvexa::PaperMaskToNameId(0x4000), 1133);
    EXPECT_EQ(morvexa::PaperMaskToNameId(0x2000), 1120);
    // Two bits at once give the same id as 0x2000, so an id does not lead back to one mask.
    EXPECT_EQ(morvexa::PaperMaskToNameId(0x0003), 1120);
}

TEST(ScaleLength, NormalisesTheSettings) {
    PrivateDevMode dm = Settings(kPortrait, 600);
    dm.wPagesPerSheet = 3;
    dm.wScale = 30;
    // Three pages per sheet and 30 % are not accepted. ScaleLength replaces them in dm itself with
    // 1 and 100, so the caller's settings change, and then returns the length unscaled.
    EXPECT_EQ(morvexa::ScaleLength(dm, 600), 600);
    EXPECT_EQ(+dm.wPagesPerSheet, 1);
    EXPECT_EQ(+dm.wScale, 100);
    dm.wScale = 71;
    EXPECT_EQ(morvexa::ScaleLength(dm, 600), 426);
    dm.wPosterFactor = 3;
    // A poster factor above 1 takes the place of the percentage: 600 x 3 = 1800, although wScale
    // is still 71.
    EXPECT_EQ(morvexa::ScaleLength(dm, 600), 1800);
}

}  // namespace
