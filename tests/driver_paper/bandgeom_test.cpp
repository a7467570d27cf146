/*
 * Checks the band arithmetic of a printed page against hand-computed numbers: band bitmap layout,
 * band rectangles, printer offsets, buffer sizes and the search for a band height that memory
 * allows. A paper record and a BandPage go into SetupBandBitmap, which fills the band count and
 * bitmap layout of a BandGeometry; the rectangle, offset, row pointer and size calls then work
 * from that geometry. SetupBandBitmap therefore has to run first. NextBandRect also changes the
 * geometry as it goes, so the order of its calls within a test matters.
 */
#include "driver/core/bandgeom.h"

#include "tests/driver_paper/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

// Found by argument lookup from the assertions.
namespace win {
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets a failed EXPECT_EQ show the four edges; without it GoogleTest would dump the bytes of the
// RECT.
std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace win

namespace {

using morvexa::BandGeometry;
using morvexa::BandPage;
using morvexa::PaperRecord;
using win::RECT;

// The lookup fills a wider BandPaperRecord, of which only the PaperRecord inside goes back.
// EXPECT_TRUE is used since the ASSERT macros need a function that returns void; a failed lookup
// thus marks the test as failed and still returns the zeroed record. At 600 dpi the tests count on
// a printable area of 4676 x 6764 dots in portrait and 6778 x 4752 in landscape.
PaperRecord A4(win::INT orientation, win::INT resolution) {
    morvexa::PrivateDevMode dm = paper_test::Settings(orientation, resolution);
    morvexa::BandPaperRecord out{};
    EXPECT_TRUE(morvexa::FindPaperFormat(paper_test::PaperTable(), out, dm, morvexa::DMPAPER_A4));
    return out.rec;
}

// Zeroes the whole geometry except the band height, so a test that wants poster tiles or a sheet
// size has to set those fields itself.
BandGeometry Geometry(win::INT bandHeight = 96) {
    BandGeometry g{};
    g.wBandHeight = bandHeight;
    return g;
}

TEST(BandBitmap, HeaderOfColourAndMonoBands) {
    // The first four numbers are inputs or plain dimensions; segIndex, rows and fill describe the
    // split into 64 KB segments and are 0 when the bitmap fits in one.
    struct Row {
        bool landscape, color;
        win::INT width, height, bpr, planes, bits;
        win::WORD segIndex, rows, fill;
        win::INT bands, last;
    };
    // Colour portrait: a scan line is 3 planes x 4676 = 14,028 bytes, so 4 fit in 65,536 and 9,424
    // bytes are left over. Colour landscape: 3 x 96 = 288 bytes, 227 fit, 160 are left. The mono
    // bands take 56,256 and 57,024 bytes and need no split. The long side is cut into 71 bands:
    // 6764 - 70 x 96 leaves 44 rows, 6778 - 70 x 96 leaves 58 columns.
    const Row rows[] = {
        // A4 at 600 dpi with 96-row bands.
        {false, true, 4676, 96, 4676, 3, 8, 8, 4, 9424, 71, 44},
        {false, false, 4676, 96, 586, 1, 1, 0, 0, 0, 71, 44},
        {true, true, 96, 4752, 96, 3, 8, 8, 227, 160, 71, 58},
        {true, false, 96, 4752, 12, 1, 1, 0, 0, 0, 71, 58},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "landscape " << r.landscape << " colour " << r.color);
        BandGeometry g = Geometry();
        BandPage page;
        page.landscape = r.landscape;
        page.color = r.color;
        morvexa::SetupBandBitmap(g, page, A4(r.landscape ? 2 : 1, 600), 0, false);
        EXPECT_EQ(g.bmBand.bmWidth, r.width);
        EXPECT_EQ(g.bmBand.bmHeight, r.height);
        EXPECT_EQ(g.bmBand.bmWidthBytes, r.bpr);
        EXPECT_EQ(g.bmBand.bmPlanes, r.planes);
        EXPECT_EQ(g.bmBand.bmBitsPixel, r.bits);
        // The size of one plane, not of the whole bitmap: for colour portrait 4676 x 96 = 448,896,
        // too much for 16 bits, hence the DWORD.
        EXPECT_EQ(g.bmBand.bmWidthPlanes, static_cast<win::DWORD>(r.bpr * r.height));
        EXPECT_EQ(g.bmBand.bmSegmentIndex, r.segIndex);
        EXPECT_EQ(g.bmBand.bmScanSegment, r.rows);
        EXPECT_EQ(g.bmBand.bmFillBytes, r.fill);
        EXPECT_EQ(g.cBands, r.bands);
        EXPECT_EQ(g.wLastBandHeight, r.last);
    }

    // CMYK screening rounds the band's long side to 16; as-is rows are one
    // byte a pixel in one plane.
    BandGeometry g = Geometry();
    BandPage cmyk;
    cmyk.color = true;
    cmyk.colorKind = 2;
    morvexa::SetupBandBitmap(g, cmyk, A4(1, 600), 0, false);
    // 4676 / 16 is 292.25, so the width goes up to 293 x 16 = 4688.
    EXPECT_EQ(g.bmBand.bmWidth, 4688);
    BandPage mono;
    morvexa::SetupBandBitmap(g, mono, A4(1, 600), 0, true);
    EXPECT_EQ(g.bmBand.bmWidthBytes, 4676);
    EXPECT_EQ(g.bmBand.bmBitsPixel, 8);
    // Mono rows are padded to an even byte count: 4677 as-is bytes become 4678, and 4677 bits take
    // 585 bytes, which become 586. Colour rows are not padded and keep the odd 4677.
    EXPECT_EQ(morvexa::RowBytes(4677, false, true), 4678);
    EXPECT_EQ(morvexa::RowBytes(4677, false, false), 586);
    EXPECT_EQ(morvexa::RowBytes(4677, true, false), 4677);
}

// Walks a page in the order a print job would: full bands, the short last band, the text band, the
// end, then the first band of the next page.
TEST(NextBandRect, A4PortraitAt600) {
    BandGeometry g = Geometry();
    BandPage page;
    page.color = true;
    const PaperRecord rc = A4(1, 600);
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    ASSERT_EQ(g.cBands, 71);
    RECT r;
    // The caller passes the band index; 0 to 69 are the full bands, and index 70 is checked apart
    // because it is short.
    for (win::INT a = 0; a < 70; ++a) {
        ASSERT_EQ(morvexa::NextBandRect(g, page, rc, a, r), 1);
        EXPECT_EQ(r, (RECT{0, static_cast<win::INT>(96 * a), 4676, static_cast<win::INT>(96 * a + 96)})) << a;
        EXPECT_EQ(g.yBandOrigin, 96 * a);
        EXPECT_EQ(g.bmBand.bmHeight, 96);
    }
    // The bitmap height shrinks with the rectangle, and the plane size has to follow it, or code
    // that clears or sends the band would work on 96 rows instead of 44.
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 70, r), 1);
    EXPECT_EQ(r, (RECT{0, 6720, 4676, 6764}));
    EXPECT_EQ(g.bmBand.bmHeight, 44);
    EXPECT_EQ(g.bmBand.bmWidthPlanes, 44u * 4676);
    // The text band is the whole printable area; the next call ends the page.
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 71, r), 1);
    EXPECT_EQ(r, (RECT{0, 0, 4676, 6764}));
    EXPECT_EQ(morvexa::NextBandRect(g, page, rc, 72, r), 0);
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    // The next page's first band has the full height again.
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 0, r), 1);
    EXPECT_EQ(g.bmBand.bmHeight, 96);
    EXPECT_EQ(g.bmBand.bmWidthPlanes, 96u * 4676);
}

// Landscape strips are vertical and go from the right edge to the left, so the short one comes
// last and touches x = 0.
TEST(NextBandRect, A4LandscapeAt600RunsFromTheRight) {
    BandGeometry g = Geometry();
    BandPage page;
    page.landscape = true;
    page.color = true;
    const PaperRecord rc = A4(2, 600);
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    ASSERT_EQ(g.cBands, 71);
    RECT r;
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 0, r), 1);
    // 6778 - 96 = 6682 is the left edge of the first strip.
    EXPECT_EQ(r, (RECT{6682, 0, 6778, 4752}));
    EXPECT_EQ(g.xBandOrigin, 6682);
    for (win::INT a = 1; a < 70; ++a) {
        ASSERT_EQ(morvexa::NextBandRect(g, page, rc, a, r), 1);
        // Strip a ends where strip a - 1 began; for a = 1 that gives x = 6778 - 192 = 6586.
        const win::INT x = static_cast<win::INT>(6778 - 96 * (a + 1));
        EXPECT_EQ(r, (RECT{x, 0, static_cast<win::INT>(x + 96), 4752})) << a;
    }
    // The last strip is 58 dots at x = 0; its bitmap is 64 wide and starts 6
    // dots left of the page, so its last column is the page's column 57.
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 70, r), 1);
    EXPECT_EQ(r, (RECT{0, 0, 58, 4752}));
    EXPECT_EQ(g.bmBand.bmWidth, 64);
    EXPECT_EQ(g.bmBand.bmWidthBytes, 64);
    // The narrower strip is laid out anew: 3 planes x 64 bytes = 192 per scan line, and 65,536 /
    // 192 gives 341 lines per segment.
    EXPECT_EQ(g.bmBand.bmScanSegment, 341);
    EXPECT_EQ(g.xBandOrigin, -6);
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 71, r), 1);
    EXPECT_EQ(r, (RECT{0, 0, 6778, 4752}));
    EXPECT_EQ(morvexa::NextBandRect(g, page, rc, 72, r), 0);
    // Starting the next page has to restore the full width, since the last strip left the bitmap
    // at 64 dots.
    ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 0, r), 1);
    EXPECT_EQ(g.bmBand.bmWidth, 96);

    // A page 4676 dots long: 49 strips, the last 68 wide at x = 0 in an
    // 80-dot bitmap.
    PaperRecord short_rc = rc;
    // 4676 - 48 x 96 = 68 dots remain for the last strip. Rounded up to a multiple of 16 that is
    // 80, so the bitmap starts at 68 - 80 = -12.
    short_rc.cxPrintable = 4676;
    morvexa::SetupBandBitmap(g, page, short_rc, 0, false);
    ASSERT_EQ(g.cBands, 49);
    ASSERT_EQ(morvexa::NextBandRect(g, page, short_rc, 48, r), 1);
    EXPECT_EQ(r, (RECT{0, 0, 68, 4752}));
    EXPECT_EQ(g.bmBand.bmWidth, 80);
    EXPECT_EQ(g.xBandOrigin, -12);
}

// The geometry remembers the current tile between calls, so the tiles have to be walked in order
// on the same object.
TEST(NextBandRect, PosterTilesAdvanceColumnThenRow) {
    // A 2 x 2 poster of A4 at 600 dpi: each tile is the physical printable page.
    BandGeometry g = Geometry();
    g.wPosterTiles = 1;
    g.wTileWidth = 4676;
    g.wTileHeight = 6764;
    BandPage page;
    PaperRecord rc = A4(1, 600);
    // The paper record now holds the whole poster, twice the sheet in both directions, while the
    // tile fields hold one sheet.
    rc.cxPrintable = 9352;
    rc.cyPrintable = 13528;
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    // Bands are counted per tile: 6764 rows make 71 bands, where the poster's 13,528 rows would
    // make 141.
    ASSERT_EQ(g.cBands, 71);
    EXPECT_EQ(g.bmBand.bmWidth, 4676);
    RECT r;
    // The first bands of tiles 1 to 3; tile 0 has no entry, because its first band is not reached
    // by a tile change.
    const RECT firstBands[] = {{4676, 0, 9352, 96}, {0, 6764, 4676, 6860}, {4676, 6764, 9352, 6860}};
    const RECT textBands[] = {{0, 0, 4676, 6764}, {4676, 0, 9352, 6764}, {0, 6764, 4676, 13528}, {4676, 6764, 9352, 13528}};
    for (int tile = 0; tile < 4; ++tile) {
        SCOPED_TRACE(tile);
        if (tile > 0) {
            // The index past the text band returns -1 while tiles remain. The same call already
            // moves to the next tile, delivers its first band and resets the band index to 0, so
            // the caller must not ask for band 0 again.
            ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 72, r), -1);
            EXPECT_EQ(r, firstBands[tile - 1]);
            EXPECT_EQ(g.wBandIndex, 0);
        }
        // Jumping straight to the last band works since the index comes from the caller; 44 rows
        // show that the height is that of the tile.
        ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 70, r), 1);
        EXPECT_EQ(r.bottom - r.top, 44);
        ASSERT_EQ(morvexa::NextBandRect(g, page, rc, 71, r), 1);
        EXPECT_EQ(r, textBands[tile]);
    }
    // After the last tile the same index returns 0 and ends the page.
    EXPECT_EQ(morvexa::NextBandRect(g, page, rc, 72, r), 0);
}

// The band number counts from 1 here, unlike the index of NextBandRect.
TEST(BandOutputOffset, PrinterPositionOfFinishedBands) {
    BandGeometry g = Geometry();
    BandPage land;
    land.landscape = true;
    const PaperRecord rl = A4(2, 600);
    morvexa::SetupBandBitmap(g, land, rl, 0, false);
    // Landscape gives the strip's right edge: 6778 - 96 x (n - 1), so 6778 for band 1 and 6778 -
    // 6720 = 58 for band 71. Numbers past the last band are held at 71, and 0 or less gives no
    // offset.
    EXPECT_EQ(morvexa::BandOutputOffset(g, land, rl, 1).x, 6778);
    EXPECT_EQ(morvexa::BandOutputOffset(g, land, rl, 71).x, 58);
    EXPECT_EQ(morvexa::BandOutputOffset(g, land, rl, 500).x, 58);
    EXPECT_EQ(morvexa::BandOutputOffset(g, land, rl, 0).x, 0);
    EXPECT_EQ(morvexa::BandOutputOffset(g, land, rl, -3).y, 0);

    BandPage port;
    const PaperRecord rp = A4(1, 600);
    morvexa::SetupBandBitmap(g, port, rp, 0, false);
    win::POINT p = morvexa::BandOutputOffset(g, port, rp, 3);
    EXPECT_EQ(p.x, 0);
    // Portrait moves down the page instead: two bands lie above band 3, and 2 x 96 = 192.
    EXPECT_EQ(p.y, 192);
    // Mirrored transparency reduced below 100 %: the band moves across by the
    // difference between the sheet and the reduced page.
    port.mediaType = 256;
    port.scale = 80;
    PaperRecord reduced = rp;
    // 80 % of 4676 is 3740.8, rounded to 3741; the shift is then 4676 - 3741 = 935. It depends on
    // the scale setting and not on the widths alone, as the same record at 100 % gives 0.
    reduced.cxPrintable = 3741;
    g.wTileWidth = 4676;
    g.wTileHeight = 6764;
    p = morvexa::BandOutputOffset(g, port, reduced, 1);
    EXPECT_EQ(p.x, 935);
    EXPECT_EQ(p.y, 0);
    port.scale = 100;
    EXPECT_EQ(morvexa::BandOutputOffset(g, port, reduced, 1).x, 0);
}

TEST(BandRowPtr, SmallAndHugeLayouts) {
    // Small mono band: rows one after the other.
    BandGeometry g = Geometry();
    BandPage mono;
    morvexa::SetupBandBitmap(g, mono, A4(1, 600), 0, false);
    std::vector<win::BYTE> small(morvexa::BandBufferSize(g.bmBand));
    // The set-up computes only the layout. The buffer belongs to the caller, who sizes it by
    // BandBufferSize after the set-up and has to keep it alive while row pointers are in use.
    g.bmBand.bmBits = small.data();
    EXPECT_EQ(small.size(), 96u * 586);
    EXPECT_EQ(morvexa::BandRowPtr(g.bmBand, 0, 95) - small.data(), 95 * 586);

    // Small colour band (32 rows of 600 dots): planes one after the other.
    BandGeometry c = Geometry(32);
    BandPage color;
    color.color = true;
    PaperRecord narrow = A4(1, 300);
    narrow.cxPrintable = 600;
    morvexa::SetupBandBitmap(c, color, narrow, 0, false);
    // 3 planes x 32 rows x 600 bytes = 57,600 bytes stay within one segment, which is what selects
    // the plane-after-plane order.
    ASSERT_EQ(c.bmBand.bmSegmentIndex, 0);
    std::vector<win::BYTE> planar(morvexa::BandBufferSize(c.bmBand));
    c.bmBand.bmBits = planar.data();
    EXPECT_EQ(morvexa::BandRowPtr(c.bmBand, 2, 5) - planar.data(), 2 * 32 * 600 + 5 * 600);

    // Huge colour band: 4 scan lines of 3 plane rows per 64 KB segment, plane
    // rows side by side, 9,424 fill bytes, cleared with the rows.
    BandGeometry h = Geometry();
    morvexa::SetupBandBitmap(h, color, A4(1, 600), 0, false);
    std::vector<win::BYTE> huge(morvexa::BandBufferSize(h.bmBand), 0);
    // 96 rows at 4 per segment fill 24 segments.
    ASSERT_EQ(huge.size(), 24u * 65536);
    h.bmBand.bmBits = huge.data();
    EXPECT_EQ(morvexa::BandRowPtr(h.bmBand, 0, 0) - huge.data(), 0);
    EXPECT_EQ(morvexa::BandRowPtr(h.bmBand, 1, 0) - huge.data(), 4676);
    EXPECT_EQ(morvexa::BandRowPtr(h.bmBand, 0, 1) - huge.data(), 3 * 4676);
    // Row 5 is the second line of segment 1, so plane 2 lies 1 x 3 + 2 = 5 plane rows in. Row 95
    // is the fourth line of segment 23: 3 x 3 + 2 = 11.
    EXPECT_EQ(morvexa::BandRowPtr(h.bmBand, 2, 5) - huge.data(), 65536 + 5 * 4676);
    EXPECT_EQ(morvexa::BandRowPtr(h.bmBand, 2, 95) - huge.data(), 23 * 65536 + 11 * 4676);
    morvexa::ClearBand(h.bmBand);
    // The buffer started as zeros, so 0xFF throughout proves that the clearing also reached the
    // fill bytes.
    for (int seg = 0; seg < 24; ++seg) {
        const auto* base = huge.data() + seg * 65536;
        EXPECT_TRUE(std::all_of(base, base + 65536, [](win::BYTE b) { return b == 0xFF; })) << seg;
    }
    // The short last strip of a landscape page over the same block: its last
    // row of each segment lies where the full strip's fill bytes were.
    BandGeometry land = Geometry(3200);
    BandPage strips;
    strips.landscape = true;
    PaperRecord letter = A4(2, 600);
    letter.cxPrintable = 6360;
    letter.cyPrintable = 4896;
    morvexa::SetupBandBitmap(land, strips, letter, 0, false);
    std::vector<win::BYTE> strip(morvexa::BandBufferSize(land.bmBand), 0);
    land.bmBand.bmBits = strip.data();
    // 3200 dots are 400 bytes and 163 rows fill 65,200 bytes of a segment. At 3168 dots a row has
    // 396 bytes and 165 rows reach to 65,340, past the old end of the rows.
    ASSERT_EQ(land.bmBand.bmScanSegment, 163);
    morvexa::ClearBand(land.bmBand);
    land.bmBand.bmWidth = 3168;
    morvexa::LayoutBandBitmap(land.bmBand);
    ASSERT_EQ(land.bmBand.bmScanSegment, 165);
    // The rows are read through the new layout with no second clearing, so they are white only if
    // the first one covered the fill bytes.
    for (int y = 0; y < land.bmBand.bmHeight; ++y) {
        const win::BYTE* row = morvexa::BandRowPtr(land.bmBand, 0, y);
        ASSERT_TRUE(std::all_of(row, row + land.bmBand.bmWidthBytes, [](win::BYTE b) { return b == 0xFF; })) << y;
    }
}

// The 17 rows beyond the first segment's 111 count as 17 x 586 bytes, not as a whole segment. A
// height of 113 is counted as 120, which leaves 9 rows in the second segment.
TEST(BandBufferSize, HugeRowsRoundToEight) {
    BandGeometry g = Geometry(128);
    BandPage mono;
    morvexa::SetupBandBitmap(g, mono, A4(1, 600), 0, false);
    ASSERT_EQ(g.bmBand.bmScanSegment, 111);
    EXPECT_EQ(g.bmBand.bmFillBytes, 490);
    EXPECT_EQ(morvexa::BandBufferSize(g.bmBand), 65536u + 17 * 586);
    g.bmBand.bmHeight = 113;  // 120 rows counted
    EXPECT_EQ(morvexa::BandBufferSize(g.bmBand), 65536u + 9 * 586);
}

// Stands in for the memory allocator and records the sizes it was asked for. With the defaults it
// accepts any size.
struct AllocLog {
    std::vector<win::DWORD> tried;
    win::DWORD failAbove = 0xFFFFFFFF;
    int failFirst = 0;
};

// Logs the size before deciding, so refused tries count too. The failFirst refusals are used up
// before the size limit is looked at; no memory is taken.
bool Try(void* ctx, win::DWORD size) {
    auto* log = static_cast<AllocLog*>(ctx);
    log->tried.push_back(size);
    if (log->failFirst > 0) {
        --log->failFirst;
        return false;
    }
    return size <= log->failAbove;
}

// The result is the size that was accepted, or 0 when no height works; it is the band buffer plus
// one more row.
TEST(SearchBandHeight, BudgetsAndPlatformLimits) {
    struct Row {
        const char* what;
        bool color;
        morvexa::BandLimits limits;
        win::DWORD failAbove;
        win::INT rows;  // 0: no band
        win::DWORD size;
    };
    // With 2,097,152 bytes, 128 colour rows need 32 segments and a row of 4,676, just over the
    // budget, so 96 rows in 24 segments win. Mono with 100,000 bytes gets 160 rows: 111 in the
    // first segment, 49 in the second and the extra row, 94,836 bytes in all.
    const Row rows[] = {
        {"capped budget, colour", true, {2097152, true, false}, 0xFFFFFFFF, 96, 1572864 + 4676},
        {"medium budget", true, {1100000, true, false}, 0xFFFFFFFF, 64, 1048576 + 4676},
        // The search stops at the page's height / 48 + 1 bands: 64 rows here.
        {"small budget, colour", true, {600000, true, false}, 0xFFFFFFFF, 0, 0},
        {"small budget, mono", false, {100000, true, false}, 0xFFFFFFFF, 160, 65536 + 49 * 586 + 586},
        {"big blocks fail", true, {2097152, true, false}, 1100000, 64, 1048576 + 4676},
        {"every block fails", true, {2097152, true, false}, 0, 0, 0},
        {"standard mode, colour", true, {2097152, true, true}, 0xFFFFFFFF, 0, 0},
        {"standard mode, mono", false, {2097152, true, true}, 0xFFFFFFFF, 1696, 15 * 65536 + 31 * 586 + 586},
        {"capped budget, mono", false, {2097152, true, false}, 0xFFFFFFFF, 3392, 30 * 65536 + 62 * 586 + 586},
        {"no 64 KB bitmaps, mono", false, {2097152, false, false}, 0xFFFFFFFF, 96, 96 * 586 + 586},
        {"no 64 KB bitmaps, colour", true, {2097152, false, false}, 0xFFFFFFFF, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BandGeometry g = Geometry();
        BandPage page;
        page.color = r.color;
        AllocLog log;
        log.failAbove = r.failAbove;
        const win::DWORD got =
            morvexa::SearchBandHeight(g, page, A4(1, 600), 0, false, r.limits, &Try, &log);
        EXPECT_EQ(got, r.size);
        // After a failed search the band height is left unchecked, so callers should go by the
        // returned size.
        if (r.rows != 0) {
            EXPECT_EQ(g.wBandHeight, r.rows);
        }
        // Sizes over a limit must be ruled out before the allocator is asked, not merely refused
        // by it.
        for (win::DWORD t : log.tried) {
            EXPECT_LE(t, r.limits.budget);
            if (r.limits.standardMode) {
                EXPECT_LE(t, 1024000u);
            }
            if (!r.limits.bitmap64) {
                EXPECT_LE(t, 65536u);
            }
        }
    }

    // A failed try goes on with the next band count, which may still round to
    // the same height.
    BandGeometry g = Geometry();
    BandPage page;
    page.color = true;
    AllocLog log;
    log.failFirst = 3;
    EXPECT_EQ(morvexa::SearchBandHeight(g, page, A4(1, 600), 0, false, {2097152, true, false}, &Try, &log),
              1572864u + 4676);
    // Three refusals and the success make four tries, yet the size is still that of 96 rows.
    EXPECT_EQ(log.tried.size(), 4u);

    // Vector pages and whole-page bands are laid out as portrait bands, and
    // the caller's page stays landscape.
    BandPage land;
    land.landscape = true;
    land.hpgl2 = true;
    AllocLog any;
    morvexa::SearchBandHeight(g, land, A4(2, 600), 0, false, {2097152, true, false}, &Try, &any);
    // 6778 is the long side of the landscape page, taken as the band width instead of being cut
    // into strips.
    EXPECT_EQ(g.bmBand.bmWidth, 6778);
    EXPECT_TRUE(land.landscape);
}

// One set of facts is changed step by step, so a later result rests on the earlier changes as
// well.
TEST(MemoryBudget, SizeClassAndBudget) {
    morvexa::MemoryFacts m;
    m.largestFree = 8 * 1024 * 1024;
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 64u);
    m.lockablePages = 64;
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 4u);
    m.lockablePages = 1000000;  // 4 GB of lockable memory: no 32-bit wrap
    // The doubling is what passes 32 bits: 4096 x 1,000,000 still fits, twice that does not. The
    // expected value is therefore computed from an unsigned 64-bit constant.
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 2ull * 4096 * 1000000 / 3 / 65536 + 3);
    m.dpmi = false;
    // Without DPMI the lockable pages, still 1,000,000 here, no longer count, and the processor
    // and mode decide the class.
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 16u);
    m.cpu486 = false;
    m.cpu386 = true;
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 8u);
    m.cpu386 = false;
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 4u);
    m.protectedMode = false;
    m.enhanced = false;
    EXPECT_EQ(morvexa::GetMemorySizeClass(m), 1u);

    // A class counts 64 KB units: 16 give 1,048,576, less 61,440, and half of that is the budget.
    // With 100,000 bytes free, the free memory is the smaller figure and is halved. The last two
    // calls cover the cap, where 100,000 units would overflow 32 bits, and class 0, where the
    // subtraction would go below zero.
    EXPECT_EQ(morvexa::BandMemoryBudget(64u << 20, 16), (1048576u - 61440) / 2);
    EXPECT_EQ(morvexa::BandMemoryBudget(100000, 16), 50000u);
    EXPECT_EQ(morvexa::BandMemoryBudget(0xFFFFFFFF, 100000), 2097152u);
    EXPECT_EQ(morvexa::BandMemoryBudget(0xFFFFFFFF, 0), 0u);
}

TEST(PageBuffers, RowRotationAndWorkBufferSizes) {
    morvexa::PrivateDevMode dm = paper_test::Settings(1, 600);
    dm.dmColor = morvexa::DMCOLOR_MONOCHROME;
    // The mono row buffer doubles when wRas1200 is set; a landscape colour page needs none.
    EXPECT_EQ(morvexa::CalcRowBufferSize(A4(1, 600), 0, dm), 734u);
    dm.wRas1200 = 600;
    EXPECT_EQ(morvexa::CalcRowBufferSize(A4(1, 600), 0, dm), 1468u);
    dm.wRas1200 = 0;
    dm.dmOrientation = 2;
    EXPECT_EQ(morvexa::CalcRowBufferSize(A4(2, 600), 0, dm), 744u);
    dm.dmColor = morvexa::DMCOLOR_COLOR;
    EXPECT_EQ(morvexa::CalcRowBufferSize(A4(2, 600), 0, dm), 0u);

    BandPage page;
    const PaperRecord rl = A4(2, 600);
    EXPECT_EQ(morvexa::RotationBufferSize(page, rl), 4768u);
    page.ras1200 = 600;
    EXPECT_EQ(morvexa::RotationBufferSize(page, rl), 2u * 4768);
    page.color = true;
    // Colour takes three times the base size and not six, although ras1200 is still set from the
    // step before; colorKind 2 raises it to twelve times.
    EXPECT_EQ(morvexa::RotationBufferSize(page, rl), 3u * 4768);
    page.colorKind = 2;
    EXPECT_EQ(morvexa::RotationBufferSize(page, rl), 12u * 4768);

    // Compression setting 1 at 600 dpi: rows of 588 bytes, 128 of them in the
    // full work buffers (75,264 bytes: beyond 64 KB, and allocated whole).
    BandGeometry g = Geometry();
    BandPage c1;
    c1.color = true;
    c1.compression = 1;
    // Two entries stay empty here: cb[4], which is filled once screening is on, and cb[2] for a
    // mono page.
    morvexa::WorkBufferPlan plan = morvexa::PlanWorkBuffers(g, c1, A4(1, 600), 0);
    EXPECT_EQ(plan.cb[0], 3536u);
    EXPECT_EQ(plan.cb[1], 75264u);
    EXPECT_EQ(plan.cb[3], 75264u);
    EXPECT_EQ(plan.cb[4], 0u);
    c1.color = false;
    plan = morvexa::PlanWorkBuffers(g, c1, A4(1, 600), 0);
    EXPECT_EQ(plan.cb[0], 1184u);
    EXPECT_EQ(plan.cb[2], 0u);

    // Printer screening: the row of 4,676 dots rounded to 16 (586 bytes),
    // x 4, and x 4 again for 4-bit screening; doubled at 300 dpi.
    BandPage scr;
    scr.color = true;
    scr.screening = 0x80;
    plan = morvexa::PlanWorkBuffers(g, scr, A4(1, 600), 0);
    EXPECT_EQ(plan.cbScreenRow, 2344u);
    // Two bytes are added to the screened row before it is taken eight times: (2344 + 2) x 8.
    EXPECT_EQ(plan.cb[0], 2346u * 8);
    EXPECT_EQ(plan.cb[4], 2344u * 4);
    EXPECT_TRUE(plan.zeroFill);
    scr.screening = 0x81;
    // 586 x 4 x 4 = 9,376 for 4-bit screening. At 300 dpi the row is 294 bytes, and 294 x 4 x 2 =
    // 2,352.
    EXPECT_EQ(morvexa::PlanWorkBuffers(g, scr, A4(1, 600), 0).cbScreenRow, 9376u);
    scr.screening = 0x80;
    scr.resolution = 300;
    EXPECT_EQ(morvexa::PlanWorkBuffers(g, scr, A4(1, 300), 0).cbScreenRow, 2352u);
}

}  // namespace
