// GDI's 1-bit drawing functions and the memory bitmap layouts.
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dm.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace win;
using win::gdi::DmBrush;
using win::gdi::DmPen;
using win::gdi::OwnedBitmap;

// Calls the 1-bit device functions directly on bitmaps in memory, with no DC in between, and
// checks the layout of bitmaps larger than 64 KB. Tests take bitmaps from the fixture, fill rows
// with known bytes, call a function and compare the result with bytes worked out beforehand or
// with a second bitmap. A 1 bit is white and the high bit of a byte is its leftmost pixel, so 80h
// means that pixel 0 is white. The fixture owns the bitmaps until TearDown, which frees them
// before the base class tears down.
class DmTest : public kit::test::WindowsTest {
protected:
    void TearDown() override {
        for (auto& b : owned_) gdi::free_bitmap(*b);
        kit::test::WindowsTest::TearDown();
    }
    // EXPECT is used because ASSERT cannot leave a function that returns a value. bmlpPDevice
    // holds the header's own address, so it is set only once the header is at its final place on
    // the heap.
    BITMAP& bitmap(int w, int h, int planes = 1, int bits = 1) {
        owned_.push_back(std::make_unique<OwnedBitmap>());
        EXPECT_TRUE(gdi::alloc_bitmap(*owned_.back(), w, h, planes, bits, nullptr));
        owned_.back()->bm.bmlpPDevice = &owned_.back()->bm;
        return owned_.back()->bm;
    }
    // Fills plane 0 only, over the full byte width, so padding bits beyond the last pixel are set
    // too.
    static void fill_row_bytes(BITMAP& bm, int y, BYTE v) {
        std::memset(bitmap_row(bm, 0, y), v, static_cast<std::size_t>(bm.bmWidthBytes));
    }
    static DmBrush solid_pattern_brush(BYTE rowValue) {
        DmBrush b{};
        b.style = BS_PATTERN;
        for (BYTE& r : b.pattern) r = rowValue;
        return b;
    }
    static DRAWMODE drawmode(INT16 rop2 = R2_COPYPEN) {
        DRAWMODE dm{};
        dm.Rop2 = rop2;
        dm.bkMode = OPAQUE;
        dm.bkColor = kPhysWhite;
        dm.TextColor = kPhysBlack;
        return dm;
    }
    // Held by pointer, so the references handed out and the address in bmlpPDevice stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<OwnedBitmap>> owned_;
};

// With P = F0h, S = CCh and D = AAh every ternary operation yields its own index.
TEST_F(DmTest, EveryTernaryOperationOnMonoAndColourSources) {
    BITMAP& dst = bitmap(64, 4);
    BITMAP& src = bitmap(64, 4);
    // A pixel meant to become 0 still has FFh in plane 1 and differs from white in planes 0 and 2,
    // so a comparison of plane 1 alone would take it for white.
    BITMAP& csrc = bitmap(64, 4, 3, 8);
    DmBrush brush = solid_pattern_brush(0xF0);
    DRAWMODE dm = drawmode();
    // The colour source: a pixel is 1 where it equals the background (white).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k) bitmap_row(csrc, k, y)[x] = ((0xCC >> (7 - (x & 7))) & 1) ? 0xFF : (k == 1 ? 0xFF : 0x10);
    // From bit 7 down to bit 0 the three bytes run through P, S, D = 111 to 000, so an output byte
    // is the operation's truth table. For example, 88h is S AND D, and CCh & AAh = 88h.
    for (int op = 0; op < 256; ++op) {
        for (BITMAP* s : {&src, &csrc}) {
            for (int y = 0; y < 4; ++y) {
                // The blit overwrites the destination, so D must be put back before each
                // operation.
                fill_row_bytes(dst, y, 0xAA);
                fill_row_bytes(src, y, 0xCC);
            }
            // Only the index in bits 16 to 23 is filled in; the low word stays 0, so the index
            // alone has to select the operation.
            const DWORD rop = static_cast<DWORD>(op) << 16;
            ASSERT_EQ(DMBITBLT(&dst, 0, 0, s, 0, 0, 64, 4, rop, &brush, &dm), 1) << op;
            for (int y = 0; y < 4; ++y)
                for (int b = 0; b < 8; ++b)
                    ASSERT_EQ(bitmap_row(dst, 0, y)[b], op) << "op " << op << " row " << y << " byte " << b
                                                            << (s == &csrc ? " (colour source)" : "");
        }
    }
}

TEST_F(DmTest, BlitClipsBothRectanglesAndShiftsTheSource) {
    BITMAP& dst = bitmap(40, 8);
    BITMAP& src = bitmap(16, 8);
    for (int y = 0; y < 8; ++y) {
        fill_row_bytes(dst, y, 0x00);
        fill_row_bytes(src, y, 0x00);
        bitmap_row(src, 0, y)[0] = 0x80;  // pixel 0 white
        bitmap_row(src, 0, y)[1] = 0x01;  // pixel 15 white
    }
    DRAWMODE dm = drawmode();
    // Source x -3: three columns clipped, pixel 0 of the source lands at dest 13.
    ASSERT_EQ(DMBITBLT(&dst, 10, -2, &src, -3, 0, 30, 20, SRCCOPY, nullptr, &dm), 1);
    // The first drawn row takes source row 2, so the 8 source rows run out after row 5. The 16
    // source columns cover 13 to 28, and 28 = 13 + 15 is the last. With only the end pixels white,
    // a shift wrong by one column shows.
    for (int y = 0; y < 8; ++y) {
        const BYTE* row = bitmap_row(dst, 0, y);
        for (int x = 0; x < 40; ++x) {
            // dest y maps to source y + 2; rows 0-5 drawn; dest x in [13, 29) from source [0, 16)
            const bool expect = y < 6 && (x == 13 || x == 28);
            ASSERT_EQ(mono_get(row, x), expect) << x << "," << y;
        }
    }
    // A needed source or pattern missing: 0; a device as the source: 0.
    WORD device[8] = {0x8888};
    EXPECT_EQ(DMBITBLT(&dst, 0, 0, nullptr, 0, 0, 4, 4, SRCCOPY, nullptr, &dm), 0);
    EXPECT_EQ(DMBITBLT(&dst, 0, 0, device, 0, 0, 4, 4, SRCCOPY, nullptr, &dm), 0);
    EXPECT_EQ(DMBITBLT(&dst, 0, 0, nullptr, 0, 0, 4, 4, PATCOPY, nullptr, &dm), 0);
    // DSTINVERT reads neither source nor pattern, so the same null pointers are accepted.
    EXPECT_EQ(DMBITBLT(&dst, 0, 0, nullptr, 0, 0, 4, 4, DSTINVERT, nullptr, &dm), 1);
}

// A blit of a bitmap onto itself equals a blit from an untouched copy, in every direction.
TEST_F(DmTest, OverlappingBlitReadsTheUntouchedSource) {
    // Right and down, left and down, right and up, left and up: each needs its own copying order.
    // The 25 x 12 rectangles stay inside 48 x 24 at every offset, so clipping plays no part.
    const int dirs[4][2] = {{5, 3}, {-5, 3}, {5, -3}, {-7, -3}};
    for (const auto& d : dirs) {
        BITMAP& bm = bitmap(48, 24);
        BITMAP& copy = bitmap(48, 24);
        BITMAP& ref = bitmap(48, 24);
        for (int y = 0; y < 24; ++y)
            for (int b = 0; b < 6; ++b) {
                // The bytes vary with row and column, so data taken from the wrong place does not
                // match by chance.
                const BYTE v = static_cast<BYTE>(y * 37 + b * 101 + 13);
                bitmap_row(bm, 0, y)[b] = v;
                bitmap_row(copy, 0, y)[b] = v;
                bitmap_row(ref, 0, y)[b] = v;
            }
        DRAWMODE dm = drawmode();
        // SRCINVERT depends on the old destination as well as the source, so a pixel read after it
        // was written, or drawn twice, changes the result.
        ASSERT_EQ(DMBITBLT(&bm, static_cast<INT16>(10 + d[0]), static_cast<INT16>(8 + d[1]), &bm, 10, 8, 25, 12, SRCINVERT, nullptr, &dm), 1);
        ASSERT_EQ(DMBITBLT(&ref, static_cast<INT16>(10 + d[0]), static_cast<INT16>(8 + d[1]), &copy, 10, 8, 25, 12, SRCINVERT, nullptr, &dm), 1);
        // Whole rows are compared, so stray writes outside the rectangle fail as well.
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ(std::memcmp(bitmap_row(bm, 0, y), bitmap_row(ref, 0, y), 6), 0) << d[0] << "," << d[1] << " row " << y;
    }
}

// Scan lines through each binary operation: pen bit P from the pattern, D from the bitmap.
TEST_F(DmTest, ScanlinesThroughEveryBinaryOperation) {
    BITMAP& bm = bitmap(16, 1);
    DmBrush brush = solid_pattern_brush(0xF0);
    for (INT16 code = 1; code <= 16; ++code) {
        bitmap_row(bm, 0, 0)[0] = 0xAA;
        DRAWMODE dm = drawmode(code);
        // The first point carries the row in y; the second holds the start and end columns, here 0
        // and 8, which cover the byte checked below.
        GPOINT pts[2] = {{1, 0}, {0, 8}};
        ASSERT_EQ(DMOUTPUT(&bm, OS_SCANLINES, 2, pts, nullptr, &brush, &dm, nullptr), 1);
        // F0h and AAh hold all four pairs of P and D in one byte. For R2_XORPEN the expected byte
        // is F0h ^ AAh = 5Ah.
        EXPECT_EQ(bitmap_row(bm, 0, 0)[0], rop2_apply(code, 0xF0, 0xAA)) << code;
    }
}

TEST_F(DmTest, TransparentHatchKeepsTheGaps) {
    BITMAP& bm = bitmap(16, 8);
    LOGBRUSHBLOCK lb{};
    lb.brush.lbStyle = BS_HATCHED;
    lb.brush.lbColor = RGB(0, 0, 0);
    lb.brush.lbHatch = HS_VERTICAL;
    lb.brush.lbBkColor = RGB(255, 255, 255);
    DmBrush brush{};
    // With no input and no output the call returns the number of bytes a realized brush needs;
    // with both it realizes the brush and returns 1.
    ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_BRUSH, nullptr, nullptr, nullptr), sizeof(DmBrush));
    ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_BRUSH, &lb, &brush, brush_origin_arg(0, 0)), 1u);
    for (INT16 mode : {OPAQUE, TRANSPARENT}) {
        // Starting from black makes the gaps visible: opaque turns them white, F7h with only
        // column 4 black, while transparent leaves the zeros alone.
        for (int y = 0; y < 8; ++y) fill_row_bytes(bm, y, 0x00);
        DRAWMODE dm = drawmode();
        dm.bkMode = mode;
        for (INT16 y = 0; y < 8; ++y) {
            GPOINT pts[2] = {{1, y}, {0, 16}};
            ASSERT_EQ(DMOUTPUT(&bm, OS_SCANLINES, 2, pts, nullptr, &brush, &dm, nullptr), 1);
        }
        // Vertical hatch: column 4 of each 8 is the black line; the gaps white when opaque.
        EXPECT_EQ(bitmap_row(bm, 0, 3)[0], mode == OPAQUE ? 0xF7 : 0x00);
    }
}

TEST_F(DmTest, BrushPatternsFollowTheOrigin) {
    BITMAP& bm = bitmap(16, 8);
    LOGBRUSHBLOCK lb{};
    lb.brush.lbStyle = BS_HATCHED;
    lb.brush.lbHatch = HS_HORIZONTAL;
    lb.brush.lbColor = RGB(0, 0, 0);
    lb.brush.lbBkColor = RGB(255, 255, 255);
    DmBrush b0{}, b1{};
    ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_BRUSH, &lb, &b0, brush_origin_arg(0, 0)), 1u);
    // The origin's x of 3 has no visible effect on a horizontal hatch; only the y of 2 moves the
    // line, from row 4 to row 6.
    ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_BRUSH, &lb, &b1, brush_origin_arg(3, 2)), 1u);
    EXPECT_EQ(b0.pattern[4], 0x00);  // the hatch line in row 4
    EXPECT_EQ(b1.pattern[6], 0x00);  // moved down by 2
    // Solid brushes dither their grey: black, white and half.
    lb.brush.lbStyle = BS_SOLID;
    for (auto [colour, ones] : {std::pair{RGB(0, 0, 0), 0}, {RGB(255, 255, 255), 64}, {RGB(128, 128, 128), 32}}) {
        lb.brush.lbColor = colour;
        ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_BRUSH, &lb, &b0, nullptr), 1u);
        int n = 0;
        // Counts the white pixels of the 8 x 8 pattern: 64 for white, half of them for mid grey.
        for (BYTE r : b0.pattern) n += __builtin_popcount(r);
        EXPECT_EQ(n, ones);
    }
    // A negative object number asks for the realized object to be deleted.
    EXPECT_EQ(DMREALIZEOBJECT(&bm, -OBJ_BRUSH, &b0, &b0, nullptr), 1u);
}

TEST_F(DmTest, PixelScanAndColourInfo) {
    BITMAP& bm = bitmap(20, 2);
    fill_row_bytes(bm, 0, 0x00);
    DRAWMODE dm = drawmode();
    // With a draw mode the call writes the pixel; with a null one it reads, giving -1 for white
    // and 0 for black.
    EXPECT_EQ(DMPIXEL(&bm, 5, 0, kPhysWhite, &dm), 1);
    EXPECT_EQ(DMPIXEL(&bm, 5, 0, 0, nullptr), -1);
    EXPECT_EQ(DMPIXEL(&bm, 4, 0, 0, nullptr), 0);
    EXPECT_EQ(DMPIXEL(&bm, 20, 0, kPhysWhite, &dm), 1);  // outside: nothing written
    // 8000h marks a position outside the bitmap. The cast compares 16 bits, since this value is
    // negative as a signed 16-bit number.
    EXPECT_EQ(static_cast<WORD>(DMPIXEL(&bm, 20, 0, 0, nullptr)), 0x8000);
    // Writes go through the binary operation, so R2_NOP leaves pixel 6 black. Pixel 5 stays the
    // only white one in the row, which the scans below rely on.
    dm.Rop2 = R2_NOP;
    EXPECT_EQ(DMPIXEL(&bm, 6, 0, kPhysWhite, &dm), 1);
    EXPECT_EQ(DMPIXEL(&bm, 6, 0, 0, nullptr), 0);
    EXPECT_EQ(DMSCANLR(&bm, 0, 0, kPhysWhite, 1), 5);      // right, look for white
    EXPECT_EQ(DMSCANLR(&bm, 5, 0, kPhysWhite, 0), 6);      // right, first not white
    EXPECT_EQ(DMSCANLR(&bm, 19, 0, kPhysWhite, 3), 5);     // left, look for white
    EXPECT_EQ(DMSCANLR(&bm, 6, 0, kPhysWhite, 1), -1);     // none inside the width
    // Row 2 is below the two-row bitmap, and 8000h keeps that apart from -1, a search that found
    // nothing.
    EXPECT_EQ(static_cast<WORD>(DMSCANLR(&bm, 0, 2, 0, 0)), 0x8000);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    PHYSCOLOR p = 1;
    EXPECT_EQ(DMCOLORINFO(&bm, RGB(255, 0, 0), &p), 0u);  // luminance 79
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(DMCOLORINFO(&bm, RGB(200, 200, 200), &p), kPhysWhite);
    // Without a result pointer the value itself is turned into a colour: only exact white gives
    // white, and one less in the middle byte gives black.
    EXPECT_EQ(DMCOLORINFO(&bm, 0x00FFFFFF, nullptr), 0x00FFFFFFu);
    EXPECT_EQ(DMCOLORINFO(&bm, 0x00FFFEFF, nullptr), 0u);
}

TEST_F(DmTest, RectangleAndPolylineWithTheSimulationsRules) {
    BITMAP& bm = bitmap(16, 8);
    for (int y = 0; y < 8; ++y) fill_row_bytes(bm, y, 0xFF);
    DmPen pen{PS_SOLID, 1, kPhysBlack};
    DmBrush brush = solid_pattern_brush(0xFF);  // white interior
    DRAWMODE dm = drawmode();
    // The right and bottom edges are exclusive: (7,5) puts the last border pixel at (6,4), so row
    // 5 keeps its white.
    GPOINT box[2] = {{2, 1}, {7, 5}};
    ASSERT_EQ(DMOUTPUT(&bm, OS_RECTANGLE, 2, box, &pen, &brush, &dm, nullptr), 1);
    // Border through (2,1) and (6,4); interior white.
    EXPECT_EQ(bitmap_row(bm, 0, 1)[0], 0xC1);  // pixels 2-6 black
    EXPECT_EQ(bitmap_row(bm, 0, 2)[0], 0xDD);  // pixels 2 and 6 black
    EXPECT_EQ(bitmap_row(bm, 0, 4)[0], 0xC1);
    EXPECT_EQ(bitmap_row(bm, 0, 5)[0], 0xFF);
    GPOINT line[2] = {{0, 7}, {8, 7}};
    ASSERT_EQ(DMOUTPUT(&bm, OS_POLYLINE, 2, line, &pen, nullptr, &dm, nullptr), 1);
    EXPECT_EQ(bitmap_row(bm, 0, 7)[0], 0x00);  // last point excluded: pixel 8 stays
    EXPECT_EQ(bitmap_row(bm, 0, 7)[1], 0xFF);
    DmPen wide{PS_SOLID, 3, kPhysBlack};
    // By the driver convention -1 leaves the shape to GDI's simulation; wide pens and ellipses are
    // answered this way.
    EXPECT_EQ(DMOUTPUT(&bm, OS_POLYLINE, 2, line, &wide, nullptr, &dm, nullptr), -1);
    EXPECT_EQ(DMOUTPUT(&bm, OS_ELLIPSE, 2, box, &pen, &brush, &dm, nullptr), -1);
    EXPECT_EQ(DMOUTPUT(&bm, OS_BEGINNSCAN, 0, nullptr, nullptr, nullptr, &dm, nullptr), 1);
}

// Huge bitmaps keep the segment layout: every (plane, row) at its offset, fill bytes untouched.
TEST_F(DmTest, HugeLayoutsKeepTheirSegments) {
    struct Case {
        int w, h, planes, bits;
        bool huge;
    };
    const Case cases[] = {
        {100, 65, 3, 8, false},
        {3000, 30, 3, 8, true},
        {5000, 200, 1, 1, true},
        {2048, 256, 1, 1, false},  // exactly 65,536 bytes is small
        {333, 100, 3, 8, true},
    };
    for (const Case& c : cases) {
        BITMAP bm{};
        ASSERT_TRUE(gdi::layout_bitmap(bm, c.w, c.h, c.planes, c.bits));
        const DWORD scan = static_cast<DWORD>(c.planes) * static_cast<WORD>(bm.bmWidthBytes);
        // The limit is on the whole bitmap, all planes and rows together, and exactly 65,536 bytes
        // still counts as small.
        const bool huge = scan * static_cast<DWORD>(c.h) > 65536;
        EXPECT_EQ(bm.bmSegmentIndex != 0, huge) << c.w << "x" << c.h;
        EXPECT_EQ(bm.bmWidthPlanes, static_cast<DWORD>(bm.bmWidthBytes) * static_cast<DWORD>(c.h));
        if (!huge) continue;
        // A scan, all planes of one row, is not split between segments. For 3000 x 30 with 3
        // planes a scan is 9,000 bytes, so 7 fit in a segment and 65,536 - 63,000 = 2,536 bytes
        // are fill.
        EXPECT_EQ(bm.bmScanSegment, 65536 / scan);
        EXPECT_EQ(bm.bmFillBytes, 65536 - bm.bmScanSegment * scan);
        // Allocate, poison the fill bytes, draw everywhere, check the offsets and the fill.
        BITMAP& live = bitmap(c.w, c.h, c.planes, c.bits);
        const std::size_t total = gdi::bitmap_bytes(live);
        std::vector<bool> covered(total, false);
        for (int y = 0; y < c.h; ++y)
            for (int k = 0; k < c.planes; ++k) {
                // In that same case row 10, plane 2 is in segment 1 as its row 3, at 65,536 + (3 x
                // 3 + 2) x 3,000 = 98,536.
                const std::size_t seg = static_cast<std::size_t>(y / bm.bmScanSegment);
                const std::size_t r = static_cast<std::size_t>(y % bm.bmScanSegment);
                const std::size_t want = seg * 65536 + (r * c.planes + k) * static_cast<WORD>(bm.bmWidthBytes);
                ASSERT_EQ(static_cast<std::size_t>(bitmap_row(live, k, y) - live.bmBits), want);
                for (int b = 0; b < bm.bmWidthBytes; ++b) covered[want + b] = true;
            }
        for (std::size_t i = 0; i < total; ++i) {
            // Bytes that belong to no row get a marker value, so a later write to them can be
            // noticed.
            if (!covered[i]) live.bmBits[i] = 0x5A;
        }
        if (c.bits == 1) {
            DmBrush white = solid_pattern_brush(0xFF);
            DRAWMODE dm = drawmode();
            // The fill touches every row in every segment; the blit after it reads and writes the
            // same rows, shifted by 3 pixels and clipped at the right edge.
            ASSERT_EQ(DMBITBLT(&live, 0, 0, nullptr, 0, 0, static_cast<INT16>(c.w), static_cast<INT16>(c.h), PATCOPY, &white, &dm), 1);
            ASSERT_EQ(DMBITBLT(&live, 3, 0, &live, 0, 0, static_cast<INT16>(c.w), static_cast<INT16>(c.h), SRCINVERT, nullptr, &dm), 1);
        }
        for (std::size_t i = 0; i < total; ++i) {
            if (!covered[i]) {
                ASSERT_EQ(live.bmBits[i], 0x5A) << "fill byte " << i;
            }
        }
    }
    // A scan line over 64 KB cannot be laid out.
    BITMAP bm{};
    // 30,000 bytes in each of 3 planes make a scan of 90,000. The next two are refused for a zero
    // width and for 8 bits in a single plane.
    EXPECT_FALSE(gdi::layout_bitmap(bm, 30000, 2, 3, 8));
    EXPECT_FALSE(gdi::layout_bitmap(bm, 0, 2, 1, 1));
    EXPECT_FALSE(gdi::layout_bitmap(bm, 10, 10, 1, 8));
}

}  // namespace
