// The one-bit span filler against a per-pixel model of the bit rule.
#include <random>

#include "driver/graphics/span_fill.h"
#include "tests/graphics/gfx_fixture.h"

namespace morvexa::test {
namespace {

class SpanFill : public GfxTest {};

// The model: pixel x of row y becomes bit (2P + D) of Rop2 - 1, with P the
// dither bit (row y mod 16, column x mod 16, the row's first byte first).
bool ModelPixel(const BYTE dither[32], int index, int x, int y, bool d) {
    const int r = y & 15, c = x & 15;
    bool p = (dither[2 * r + c / 8] & (0x80 >> (c & 7))) != 0;
    if (index == 0 || index == 5 || index == 10 || index == 15) p = false;
    return ((index >> ((p ? 2 : 0) + (d ? 1 : 0))) & 1) != 0;
}

TEST_F(SpanFill, EveryOperationOnEverySpanMatchesTheModel) {
    std::mt19937 rng(12345);
    struct Span {
        INT16 x1, x2;
    };
    const int width = 100;
    const Span spans[] = {{0, 16}, {5, 6}, {3, 13}, {7, 41}, {-5, 9}, {10, 10}, {0, width}, {90, 200}, {-3000, -2}};
    BYTE ditherRandom[32], ditherZero[32] = {}, ditherOnes[32];
    for (BYTE& b : ditherRandom) b = static_cast<BYTE>(rng());
    std::memset(ditherOnes, 0xFF, sizeof ditherOnes);
    for (const BYTE* dither : {static_cast<const BYTE*>(ditherRandom), static_cast<const BYTE*>(ditherZero),
                               static_cast<const BYTE*>(ditherOnes)}) {
        for (int index = 0; index < 16; ++index) {
            for (const Span& s : spans) {
                BITMAP& bm = Bitmap(width, 20, 1, 1, 0);
                for (int y = 0; y < 20; ++y)
                    for (int i = 0; i < bm.bmWidthBytes; ++i) RefRow(bm, 0, y)[i] = static_cast<BYTE>(rng());
                std::vector<BYTE> before(bm.bmBits, bm.bmBits + bm.bmWidthBytes * 20);
                const int y = 3 + index;  // a different dither row each time
                const GPOINT rec[2] = {{77, static_cast<INT16>(y)}, {s.x1, s.x2}};
                const DRAWMODE dm = Mode(static_cast<INT16>(index + 1));
                ASSERT_EQ(FillScanlineSpans(BandOf(bm), 2, rec, dither, &dm), 1);
                for (int yy = 0; yy < 20; ++yy)
                    for (int x = 0; x < bm.bmWidthBytes * 8; ++x) {
                        const bool d = (before[yy * bm.bmWidthBytes + x / 8] & (0x80 >> (x & 7))) != 0;
                        const bool inside = yy == y && x >= std::max<int>(s.x1, 0) && x < std::min<int>(s.x2, width);
                        const bool want = inside ? ModelPixel(dither, index, x, yy, d) : d;
                        ASSERT_EQ(RefBit(bm, x, yy), want) << "op " << index << " span " << s.x1 << "," << s.x2
                                                           << " x " << x << " y " << yy;
                    }
                win::gdi::free_bitmap(*owned_.back());
                owned_.pop_back();
            }
        }
    }
}

TEST_F(SpanFill, EdgeCasesOfThePart) {
    BYTE dither[32];
    for (int i = 0; i < 32; ++i) dither[i] = static_cast<BYTE>(0x5A ^ i);
    BITMAP& bm = Bitmap(64, 4, 1, 1, 0);
    // (0, 16) with R2_COPYPEN writes the dither row into exactly one word,
    // the left byte first.
    DRAWMODE copy = Mode(win::R2_COPYPEN);
    const GPOINT whole[2] = {{0, 1}, {0, 16}};
    FillScanlineSpans(BandOf(bm), 2, whole, dither, &copy);
    EXPECT_EQ(RefRow(bm, 0, 1)[0], dither[2]);
    EXPECT_EQ(RefRow(bm, 0, 1)[1], dither[3]);
    EXPECT_EQ(RefRow(bm, 0, 1)[2], 0);
    // (5, 6) changes only bit 2 (04h) of the first byte.
    DRAWMODE white = Mode(win::R2_WHITE);
    const GPOINT one[2] = {{0, 2}, {5, 6}};
    FillScanlineSpans(BandOf(bm), 2, one, dither, &white);
    EXPECT_EQ(RefRow(bm, 0, 2)[0], 0x04);
    // R2_NOT inverts whatever the dither holds; R2_MASKPEN with an all-ones
    // dither keeps; fewer than 2 points and R2_NOP draw nothing; all return 1.
    DRAWMODE inv = Mode(win::R2_NOT);
    const GPOINT row3[2] = {{0, 3}, {0, 64}};
    FillScanlineSpans(BandOf(bm), 2, row3, dither, &inv);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RefRow(bm, 0, 3)[i], 0xFF);
    BYTE ones[32];
    std::memset(ones, 0xFF, sizeof ones);
    DRAWMODE mask = Mode(win::R2_MASKPEN);
    EXPECT_EQ(FillScanlineSpans(BandOf(bm), 2, row3, ones, &mask), 1);
    EXPECT_EQ(RefRow(bm, 0, 3)[5], 0xFF);
    DRAWMODE nop = Mode(win::R2_NOP);
    EXPECT_EQ(FillScanlineSpans(BandOf(bm), 1, row3, dither, &copy), 1);
    EXPECT_EQ(FillScanlineSpans(BandOf(bm), 2, row3, dither, &nop), 1);
    EXPECT_EQ(FillScanlineSpans(BandOf(bm), 0, nullptr, dither, &copy), 1);
    EXPECT_EQ(RefRow(bm, 0, 3)[0], 0xFF);
    // Rows outside the bitmap: nothing, 1.
    for (INT16 y : {INT16(-1), INT16(4), INT16(32767), INT16(-32768)}) {
        const GPOINT out[2] = {{0, y}, {0, 64}};
        EXPECT_EQ(FillScanlineSpans(BandOf(bm), 2, out, dither, &copy), 1);
    }
}

// A huge mono band (4,800 dots: 600 bytes a row, 109 rows a segment, 136
// fill bytes): rows on both sides of the first segment end.
TEST_F(SpanFill, HugeRowsAcrossASegment) {
    BITMAP& bm = Bitmap(4800, 120, 1, 1, 0);
    ASSERT_EQ(bm.bmScanSegment, 109);
    ASSERT_EQ(bm.bmFillBytes, 136);
    BYTE* fill = bm.bmBits + 109 * 600;
    std::memset(fill, 0x3C, 136);
    BYTE ones[32];
    std::memset(ones, 0xFF, sizeof ones);
    const DRAWMODE dm = Mode(win::R2_COPYPEN);
    for (INT16 y = 105; y < 115; ++y) {
        const GPOINT rec[3] = {{0, y}, {4790, 4800}, {0, 3}};
        ASSERT_EQ(FillScanlineSpans(BandOf(bm), 3, rec, ones, &dm), 1);
    }
    for (int y = 100; y < 120; ++y) {
        const bool drawn = y >= 105 && y < 115;
        for (int x : {0, 2, 3, 4789, 4790, 4799}) {
            const bool want = drawn && (x < 3 || x >= 4790);
            ASSERT_EQ(RefBit(bm, x, y), want) << x << " " << y;
        }
    }
    for (int i = 0; i < 136; ++i) ASSERT_EQ(fill[i], 0x3C);
}

}  // namespace
}  // namespace morvexa::test
