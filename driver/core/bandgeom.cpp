/*
 * Cuts a page into bands, lays out the bitmap a band is drawn in and manages the memory behind it.
 * AllocBandBuffers ties the set-up together: it plans the engines' work buffers, sets a memory
 * budget, lets SearchBandHeight try ever lower bands until one can be allocated, and clears the
 * result. NextBandRect then steps through the bands, the text-only band and any poster tiles, and
 * reshapes the bitmap for a short last band. All state lives in the caller's BandGeometry and
 * BandMemory, so the band height has to be settled before bands are asked for. FreeBandMemory
 * gives everything back.
 */
#include "driver/core/bandgeom.h"

#include "driver/core/layer.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cstring>

namespace morvexa {

namespace {

// Rounds up to a multiple of m, for v of 0 or more: 33 to a multiple of 32 gives 64, and 32 stays
// 32.
constexpr std::int32_t RoundUp(std::int32_t v, std::int32_t m) { return (v + m - 1) / m * m; }

bool HasPoster(const BandGeometry& g) { return g.wPosterTiles > 0; }

// The extent the page is cut into bands along, in dots.
std::int32_t CutExtent(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s) {
    // Landscape pages are cut across their width, portrait pages down their height, and a poster
    // uses its tile instead of the paper. The shift scales to band dots: with s = 1, 4,800 become
    // 2,400.
    if (page.landscape) return (HasPoster(g) ? g.wTileWidth : rc.cxPrintable) >> s;
    return (HasPoster(g) ? g.wTileHeight : rc.cyPrintable) >> s;
}

// The band's other side: the printable (or tile) width of a portrait page,
// the height of a landscape one.
std::int32_t CrossExtent(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s) {
    if (page.landscape) return (HasPoster(g) ? g.wTileHeight : rc.cyPrintable) >> s;
    return (HasPoster(g) ? g.wTileWidth : rc.cxPrintable) >> s;
}

// Colour bands have 8 bits a dot too, so the single plane is what tells this layout apart.
bool IsAsIs(const BandBitmap& bm) { return bm.bmPlanes == 1 && bm.bmBitsPixel == 8; }

}  // namespace

// Bytes of one row of one plane. Except for as-is rows the result is even: a width of 17 gives 17
// as is, 18 in colour and 4 at one bit a dot.
std::int32_t RowBytes(std::int32_t width, bool asIs, bool color) {
    if (asIs) return width;
    if (color) return (width + 1) / 2 * 2;
    return (width + 15) / 16 * 2;
}

// Rounds the number of bands up and gives the last one what is left. An extent of 6,350 with bands
// of 1,024 makes 7 bands, the last 206 high; an exact multiple leaves the last band full, not 0.
void ComputeBandCount(BandGeometry& g, INT extent) {
    const std::int32_t h = g.wBandHeight;
    // Also keeps a zero height from reaching the divisions below.
    if (h <= 0 || extent <= 0) {
        g.cBands = 0;
        g.wLastBandHeight = g.wBandHeight;
        return;
    }
    g.cBands = static_cast<INT>((extent + h - 1) / h);
    const std::int32_t rest = extent % h;
    g.wLastBandHeight = static_cast<INT>(rest == 0 ? h : rest);
}

// Derives row size, plane size and segment layout from the width, height, planes and bits already
// in the bitmap. After a change of width it must run again, since rows per segment depend on the
// row size.
void LayoutBandBitmap(BandBitmap& bm) {
    const bool color = bm.bmPlanes == 3;
    const std::int32_t bpr = RowBytes(bm.bmWidth, IsAsIs(bm), color);
    bm.bmWidthBytes = static_cast<INT>(bpr);
    bm.bmWidthPlanes = static_cast<DWORD>(bpr) * static_cast<DWORD>(std::max<INT>(bm.bmHeight, 0));
    const DWORD scan = static_cast<DWORD>(bm.bmPlanes) * static_cast<DWORD>(bpr);
    // The product is taken in 64 bits so that a large band cannot wrap round and pass for a small
    // one.
    if (static_cast<std::uint64_t>(scan) * static_cast<std::uint64_t>(std::max<INT>(bm.bmHeight, 0)) >
        kSegmentBytes) {
        bm.bmSegmentIndex = kHugeSegmentIndex;
        // A scan line wider than a segment cannot be laid out; rows per
        // segment 0 makes the band's size unaffordable (BandBufferSize).
        bm.bmScanSegment = static_cast<WORD>(scan == 0 || scan > kSegmentBytes ? 0 : kSegmentBytes / scan);
        // The tail of a segment that is too short for another scan line, so no scan line crosses a
        // segment border. With segments of 65,536 bytes and 3 planes of 4,800, four scan lines fit
        // and 7,936 bytes stay over.
        bm.bmFillBytes = static_cast<WORD>(kSegmentBytes - bm.bmScanSegment * scan);
    } else {
        bm.bmSegmentIndex = 0;
        bm.bmScanSegment = 0;
        bm.bmFillBytes = 0;
    }
}

// Shapes the band bitmap from g.wBandHeight, which must be set already. In landscape the band
// height becomes the bitmap's width and the page's other side its height.
void SetupBandBitmap(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s, bool asIs) {
    BandBitmap& bm = g.bmBand;
    std::int32_t cross = CrossExtent(g, page, rc, s);
    // For this kind the side across the band is a multiple of 16 dots: 4,961 becomes 4,976.
    if (page.colorKind == 2) cross = RoundUp(cross, 16);
    if (page.landscape) {
        bm.bmWidth = g.wBandHeight;
        bm.bmHeight = static_cast<INT>(cross);
    } else {
        bm.bmWidth = static_cast<INT>(cross);
        bm.bmHeight = g.wBandHeight;
    }
    ComputeBandCount(g, static_cast<INT>(CutExtent(g, page, rc, s)));
    bm.bmType = 0;
    bm.bmPlanes = page.color ? 3 : 1;
    bm.bmBitsPixel = (asIs || page.color) ? 8 : 1;
    LayoutBandBitmap(bm);
}

// Finds a row in either layout. A flat bitmap holds whole planes one after the other; a segmented
// one holds the planes of each row side by side. With 4 rows a segment, row 9 is row 1 of segment
// 2, and its plane 2 of 3 starts 3 * 1 + 2 = 5 row lengths in. The segmented case divides by
// bmScanSegment, which must not be 0.
BYTE* BandRowPtr(const BandBitmap& bm, int plane, int y) {
    const std::size_t bpr = static_cast<std::size_t>(bm.bmWidthBytes);
    if (bm.bmSegmentIndex == 0)
        return bm.bmBits + plane * static_cast<std::size_t>(bm.bmWidthPlanes) + y * bpr;
    const std::size_t rows = bm.bmScanSegment;
    const std::size_t seg = static_cast<std::size_t>(y) / rows;
    const std::size_t r = static_cast<std::size_t>(y) % rows;
    return bm.bmBits + seg * kSegmentBytes + (bm.bmPlanes * r + plane) * bpr;
}

DWORD BandBufferSize(const BandBitmap& bm) {
    const std::uint64_t bpr = static_cast<std::uint64_t>(std::max<INT>(bm.bmWidthBytes, 0));
    const std::uint64_t rows = static_cast<std::uint64_t>(std::max<INT>(bm.bmHeight, 0));
    std::uint64_t size;
    if (bm.bmSegmentIndex != 0) {
        // More than any budget BandMemoryBudget can return, so SearchBandHeight passes over this
        // height.
        if (bm.bmScanSegment == 0) return 0xFFFFFFFF;
        // Rows are counted up to a multiple of 8, so the buffer is at least as long as what
        // ClearBand fills: with 4 rows a segment, 10 rows count as 16 and take 4 segments.
        const std::uint64_t r8 = (rows + 7) / 8 * 8;
        size = r8 / bm.bmScanSegment * kSegmentBytes + r8 % bm.bmScanSegment * bm.bmPlanes * bpr;
    } else {
        size = bpr * rows * bm.bmPlanes;
    }
    return static_cast<DWORD>(std::min<std::uint64_t>(size, 0xFFFFFFFF));
}

// Sets every bit of the band to one. Without a buffer or rows it does nothing.
void ClearBand(BandBitmap& bm) {
    if (bm.bmBits == nullptr || bm.bmHeight <= 0) return;
    if (bm.bmSegmentIndex != 0 && bm.bmScanSegment != 0) {
        // Whole segments, their fill bytes too: the short last strip of a
        // landscape page lays the same block out with more rows a segment,
        // and its last rows then cover what were fill bytes before.
        const std::size_t rows = static_cast<std::size_t>(bm.bmHeight);
        const std::size_t size = rows / bm.bmScanSegment * kSegmentBytes +
                                 rows % bm.bmScanSegment * bm.bmPlanes * static_cast<std::size_t>(bm.bmWidthBytes);
        std::memset(bm.bmBits, 0xFF, size);
        return;
    }
    for (int y = 0; y < bm.bmHeight; ++y) {
        for (int p = 0; p < bm.bmPlanes; ++p) std::memset(BandRowPtr(bm, p, y), 0xFF, bm.bmWidthBytes);
    }
}

// Moves to band a, where a == cBands asks for the text-only band and a larger value means the page
// or tile is done. Returns 1 for a band, -1 when that band is the first of a new poster tile, and
// 0 with an empty rectangle when nothing is left.
INT NextBandRect(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT a, RECT& rect) {
    const std::int32_t h = g.wBandHeight;
    const INT s = g.wCoordShift;
    const INT P = g.wPosterTiles;
    INT result = 1;
    if (a > g.cBands) {
        if (P <= 0) {
            rect = RECT{0, 0, 0, 0};
            return 0;
        }
        // Columns and rows both run from 0 to P inclusive, so P = 1 gives four tiles, taken row by
        // row.
        if (g.wTileColumn < P) {
            ++g.wTileColumn;
        } else {
            g.wTileColumn = 0;
            ++g.wTileRow;
            if (g.wTileRow > P) {
                rect = RECT{0, 0, 0, 0};
                return 0;
            }
        }
        // Goes on with the first band of the new tile within this same call.
        a = 0;
        result = -1;
    }
    g.wBandIndex = a;
    // Multiplying before the shift keeps rounding from adding up over the tiles.
    const std::int32_t tileX = (std::int32_t{g.wTileWidth} * g.wTileColumn) >> s;
    const std::int32_t tileY = (std::int32_t{g.wTileHeight} * g.wTileRow) >> s;

    if (a == g.cBands) {  // the whole page: the text-only band
        std::int32_t x = 0, y = 0, r = rc.cxPrintable, b = rc.cyPrintable;
        if (P > 0) {
            x = tileX;
            y = tileY;
            r = x + g.wTileWidth;
            b = y + g.wTileHeight;
        }
        g.xBandOrigin = static_cast<INT>(x);
        g.yBandOrigin = static_cast<INT>(y);
        rect = RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(r), static_cast<INT>(b)};
        return result;
    }

    const bool last = a == g.cBands - 1;
    const std::int32_t bandH = last ? g.wLastBandHeight : h;
    BandBitmap& bm = g.bmBand;
    if (a == 0 || last) {
        // The first band puts the full band back after the short last band of
        // the previous page or tile.
        if (page.landscape) {
            // A narrower strip changes the row length, so the whole layout is worked out again. A
            // strip of 206 dots gets a bitmap 208 wide.
            bm.bmWidth = static_cast<INT>(RoundUp(bandH, 16));
            LayoutBandBitmap(bm);
        } else {
            // Only the number of rows changes here. Row length and rows per segment stay as they
            // are, so the plane size is the one derived value to renew.
            bm.bmHeight = static_cast<INT>(bandH);
            bm.bmWidthPlanes = static_cast<DWORD>(bm.bmWidthBytes) * static_cast<DWORD>(bandH);
        }
    }

    std::int32_t x, y, r, b, originX;
    if (page.landscape) {
        // Strips run from the right edge; the last one lies at x = 0 and its
        // bitmap, rounded to 16 dots, starts left of the page so that the
        // bitmap's last column is the strip's last page column.
        const std::int32_t extent = (P > 0 ? g.wTileWidth : rc.cxPrintable) >> s;
        // With an extent of 4,800 and strips of 1,024, strip 0 starts at 3,776 and strip 3 at 704.
        // Strip 4 would start at -320, so it is held at 0 and is 704 wide.
        x = std::max<std::int32_t>(extent - (a + 1) * h, 0);
        if (P > 0) {
            x += tileX;
            y = tileY;
            b = y + g.wTileHeight;
        } else {
            y = 0;
            b = rc.cyPrintable;
        }
        r = x + bandH;
        // A last strip of 200 dots has a bitmap of 208, so its origin lies 8 dots left of the
        // rectangle. The band origin can therefore differ from rect.left.
        originX = bandH < h ? x - (RoundUp(bandH, 16) - bandH) : x;
    } else {
        if (P > 0) {
            x = tileX;
            y = (a * h + std::int32_t{g.wTileHeight} * g.wTileRow) >> s;
            r = x + g.wTileWidth;
        } else {
            x = 0;
            y = a * h;
            r = rc.cxPrintable;
        }
        b = y + bandH;
        originX = x;
    }
    g.xBandOrigin = static_cast<INT>(originX);
    g.yBandOrigin = static_cast<INT>(y);
    rect = RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(r), static_cast<INT>(b)};
    return result;
}

// Gives the page position of the nth band, counting from 1; numbers past the last band are taken
// as the last. In portrait, band 3 of height 1,024 starts at y = 2,048. In landscape x is the
// strip's right edge: 4,800 for the first, then 3,776.
POINT BandOutputOffset(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT n) {
    if (n <= 0) return POINT{0, 0};
    const std::int32_t m = std::min<INT>(n, g.cBands);
    const INT s = g.wCoordShift;
    const std::int32_t h = g.wBandHeight;
    // For such a reduced single page the offset also takes in the difference between tile and
    // printable size, on the side across the bands.
    const bool special = page.pagesPerSheet == 1 && page.mediaType == 256 && page.scale < 100 && !HasPoster(g);
    std::int32_t x = 0, y = 0;
    if (page.landscape) {
        x = (1 - m) * h + ((HasPoster(g) ? g.wTileWidth : rc.cxPrintable) >> s);
        if (special) y = (std::int32_t{g.wTileHeight} - rc.cyPrintable) >> s;
    } else {
        y = (m - 1) * h;
        if (special) x = (std::int32_t{g.wTileWidth} - rc.cxPrintable) >> s;
    }
    // Shifts back from band dots to the unshifted units of the paper record.
    return POINT{static_cast<INT>(x << s), static_cast<INT>(y << s)};
}

DWORD CalcRowBufferSize(const PaperRecord& rc, INT s, const PrivateDevMode& dm) {
    if (dm.dmColor == DMCOLOR_COLOR) return 0;
    const bool alongWidth = dm.bHpgl2 != 0 || dm.dmOrientation != DMORIENT_LANDSCAPE;
    const std::int32_t w = (alongWidth ? rc.cxPrintable : rc.cyPrintable) >> s;
    const std::int32_t n = RowBytes(std::max<std::int32_t>(w, 0), false, false);
    // Five quarters of the row, rounded up and then made even: 4,800 dots are 600 bytes and need
    // 750.
    DWORD size = static_cast<DWORD>(((n * 5 + 3) / 4 + 1) & ~1);
    if (dm.wRas1200 != 0) size *= 2;
    return size;
}

// Sized by the page height rounded up to 32. For 6,350 dots that is 6,368 bytes, three times as
// much in colour and twice with ras1200. Kind 2 is tested first, so it gets its factor of 12
// whatever the colour flag says.
DWORD RotationBufferSize(const BandPage& page, const PaperRecord& rc) {
    const DWORD c = static_cast<DWORD>(RoundUp(std::max<INT>(INT{rc.cyPrintable}, 0), 32));
    if (page.colorKind == 2) return 12 * c;
    if (page.color) return 3 * c;
    if (page.ras1200 != 0) return 2 * c;
    return c;
}

// The result counts units of 64 KB, as BandMemoryBudget uses it. Enhanced mode without working
// DPMI calls falls through to the choice by processor.
DWORD GetMemorySizeClass(const MemoryFacts& m) {
    if (m.enhanced && m.dpmi) {
        // With no usable page count, half of the largest free block is taken; a block under 128 KB
        // gives 0, which makes AllocBandBuffers fail.
        if (m.lockablePages == 0xFFFFFFFF) return m.largestFree / 131072;
        // 64 bits: page size times lockable pages passes 4 GB on large machines.
        const std::uint64_t bytes = std::uint64_t{m.pageSize} * m.lockablePages;
        if (bytes <= 262144) return 4;
        // Two thirds of the lockable memory plus 3 units: 1,024 pages of 4,096 bytes give 42 + 3 =
        // 45.
        return static_cast<DWORD>(std::min<std::uint64_t>(2 * bytes / 3 / 65536 + 3, 0xFFFFFFFF));
    }
    if (m.protectedMode) return m.cpu486 ? 16 : m.cpu386 ? 8 : 4;
    return 1;
}

// Takes the smaller of half the free memory and the class's share, and above 60 KB only half of
// the excess, up to 2 MB. With 16 MB free and class 45 the share is 2,949,120 bytes and the budget
// 1,443,840.
DWORD BandMemoryBudget(DWORD freeBytes, DWORD sizeClass) {
    if (sizeClass == 0) return 0;
    std::uint64_t budget = std::min<std::uint64_t>(freeBytes / 2, std::uint64_t{sizeClass} * 65536);
    if (budget > 61440) budget = std::min<std::uint64_t>((budget - 61440) / 2, 2097152);
    return static_cast<DWORD>(budget);
}

// Tries the page as one band, then as halves, thirds and so on, and stops at the first size that
// passes the limits and can be allocated. Each try overwrites the layout in g, so on success g
// describes the band that was obtained. A result of 0 means that no height worked, and g then
// holds the last one tried.
DWORD SearchBandHeight(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s,
                       bool wholePage, const BandLimits& limits, TryBandAlloc tryAlloc, void* ctx) {
    // Vector pages and whole-page bands are laid out as portrait bands.
    BandPage p = page;
    if (p.hpgl2 || wholePage) p.landscape = false;
    const std::int32_t w = CutExtent(g, p, rc, s);
    const std::int32_t tries = (p.hpgl2 || wholePage) ? 1000 : w / 48 + 1;
    for (std::int32_t i = 1; i <= tries; ++i) {
        // The added 1 makes up for the division rounding down. An extent of 6,350 gives heights of
        // 6,368, 3,200 and 2,144 once they are rounded to 32.
        std::int32_t h = i == 1 ? w : w / i + 1;
        if (h == 0) h = 32;
        if (h < 0) h = -h;
        // 32,736 is the largest multiple of 32 that fits a signed 16-bit value.
        g.wBandHeight = static_cast<INT>(std::min<std::int32_t>((h + 31) / 32 * 32, 32736));
        SetupBandBitmap(g, p, rc, s, false);
        // Asks for one row more than the bitmap itself needs.
        const std::uint64_t size = std::uint64_t{BandBufferSize(g.bmBand)} +
                                   static_cast<std::uint64_t>(std::max<INT>(g.bmBand.bmWidthBytes, 0));
        if (!limits.bitmap64 && size > 65536) continue;
        if (limits.standardMode && size > 1024000) continue;
        if (size > limits.budget) continue;
        if (tryAlloc(ctx, static_cast<DWORD>(size))) return static_cast<DWORD>(size);
    }
    return 0;
}

// Only sizes are worked out here; an entry of 0 means that the buffer is not needed. Compression 1
// is tested first, so such a page gets no screening buffers.
WorkBufferPlan PlanWorkBuffers(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s) {
    WorkBufferPlan plan;
    if (page.compression == 1) {
        // For 4,800 dots this is 603 bytes, which makes buffer 0 3,626 bytes in colour or 1,214 in
        // mono, and buffer 1 77,184.
        const DWORD rb = static_cast<DWORD>(((std::max<INT>(INT{rc.cxPrintable}, 0) >> s) + 31) / 8);
        plan.cb[0] = page.color ? rb * 3 * 2 + 8 : (rb + 4) * 2;
        plan.cb[1] = rb * 128;
        if (page.color) plan.cb[2] = plan.cb[3] = rb * 128;
        return plan;
    }
    if (page.color && page.screening != 0) {
        const std::int32_t width = std::max<std::int32_t>(CrossExtent(g, page, rc, s), 0);
        // A width of 4,800 is 600 bytes, and 2,400 after the factor of 4. Buffer 0 is then 19,216
        // bytes and the other four 9,600 each; 300 dpi doubles the row, and the low screening bit
        // takes it four times.
        DWORD c = static_cast<DWORD>(RoundUp(width, 16) / 8);
        if (page.resolution == 300) c *= 2;
        c *= 4;
        if ((page.screening & 1) != 0) c *= 4;
        plan.cbScreenRow = c;
        plan.cb[0] = (c + 2) * 8;
        for (int i = 1; i <= 4; ++i) plan.cb[i] = c * 4;
        plan.zeroFill = true;
    }
    return plan;
}

namespace {

// Returns 0 if either the allocation or the lock fails, with no block left behind.
win::HGLOBAL AllocLocked(DWORD size, bool zero, void** bits) {
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | (zero ? win::GMEM_ZEROINIT : 0), size);
    if (h == 0) return 0;
    *bits = win::GlobalLock(h);
    if (*bits == nullptr) {
        win::GlobalFree(h);
        return 0;
    }
    return h;
}

// Clears the handle, so a second call does nothing. The band itself passes null for bits, because
// its pointer is kept in bmBand.
void FreeLocked(win::HGLOBAL& h, void** bits) {
    if (h == 0) return;
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    h = 0;
    if (bits != nullptr) *bits = nullptr;
}

void FreeBlock(win::HGLOBAL& h) {
    if (h == 0) return;
    win::GlobalFree(h);
    h = 0;
}

// Carries the handle out of the search, which returns only the size.
struct BandAlloc {
    win::HGLOBAL h = 0;
};

bool TryGlobalAlloc(void* ctx, DWORD size) {
    auto* a = static_cast<BandAlloc*>(ctx);
    a->h = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
    return a->h != 0;
}

}  // namespace

MemoryFacts ReadMemoryFacts() {
    const DWORD flags = win::GetWinFlags();
    MemoryFacts m;
    m.enhanced = (flags & win::WF_ENHANCED) != 0;
    m.protectedMode = (flags & win::WF_PMODE) != 0;
    m.cpu486 = (flags & win::WF_CPU486) != 0;
    m.cpu386 = (flags & win::WF_CPU386) != 0;
    DWORD pageSize = 0;
    win::DpmiFreeMemInfo info{};
    // The second query runs only if the first succeeds; otherwise info keeps its zeros and dpmi is
    // false.
    m.dpmi = win::dpmi_get_page_size(&pageSize) && win::dpmi_get_free_memory_info(&info);
    m.pageSize = pageSize;
    m.lockablePages = info.max_locked_pages;
    m.largestFree = info.largest_free_block;
    return m;
}

// Returns 1 when the band is ready, is already there or is not needed because nothing was drawn,
// and -5 when memory runs out.
INT AllocBandBuffers(BandGeometry& g, BandMemory& mem, const BandPage& page, const PaperRecord& rc,
                     BYTE bandFlags, bool wholePage) {
    if (mem.hBand != 0 || (bandFlags & kBandFlagDrawn) == 0) return 1;
    BandPage p = page;
    if (p.hpgl2 || wholePage) p.landscape = false;
    const INT s = g.wCoordShift;

    // 1. The engines' work buffers, whole (flat memory has no 64 KB limit).
    const WorkBufferPlan plan = PlanWorkBuffers(g, p, rc, s);
    // Marks the buffers obtained in this call, so that a failure frees those and leaves earlier
    // ones alone.
    bool taken[5] = {false, false, false, false, false};
    for (int i = 0; i < 5; ++i) {
        if (plan.cb[i] == 0 || mem.hBandBufs[i] != 0) continue;
        mem.hBandBufs[i] = AllocLocked(plan.cb[i], plan.zeroFill, &mem.lpBandBufs[i]);
        if (mem.hBandBufs[i] == 0) {
            for (int j = 0; j < i; ++j) {
                if (!taken[j]) continue;
                FreeLocked(mem.hBandBufs[j], &mem.lpBandBufs[j]);
                mem.cbBandBufs[j] = 0;
            }
            return -5;
        }
        mem.cbBandBufs[i] = plan.cb[i];
        taken[i] = true;
    }
    if (plan.cbScreenRow != 0) mem.cbScreenRow = plan.cbScreenRow;

    // 2. The budget.
    const DWORD k = GetMemorySizeClass(ReadMemoryFacts());
    // From here on a failure keeps the work buffers in mem: another call finds their handles set
    // and skips them, and FreeBandMemory releases them.
    if (k == 0) return -5;
    BandLimits limits;
    limits.budget = BandMemoryBudget(win::GetFreeSpace(0), k);
    limits.bitmap64 = (layer::GetScreenRasterCaps() & win::RC_BITMAP64) != 0;
    limits.standardMode = (win::GetWinFlags() & win::WF_STANDARD) != 0;

    // 3-4. The tallest band that fits and can be had.
    BandAlloc got;
    const DWORD size = SearchBandHeight(g, p, rc, s, wholePage, limits, &TryGlobalAlloc, &got);
    if (size == 0) return -5;
    void* bits = win::GlobalLock(got.h);
    if (bits == nullptr) {
        win::GlobalFree(got.h);
        return -5;
    }
    // Stored only after the lock has worked, so a handle here means a usable band. The block stays
    // locked until FreeBandMemory.
    mem.hBand = got.h;
    mem.cbBand = size;
    g.bmBand.bmBits = static_cast<BYTE*>(bits);
    ClearBand(g.bmBand);
    return 1;
}

// Gets the rotation buffer for landscape pages and the mono row buffer if cbMonoRow asks for one.
// Blocks already held are used again.
INT PreparePageBuffers(BandMemory& mem, const BandPage& page, const PaperRecord& rc) {
    if (page.landscape && mem.hRotateBand == 0) {
        const DWORD size = RotationBufferSize(page, rc);
        mem.hRotateBand = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, size);
        if (mem.hRotateBand == 0) return -5;
        mem.cbRotateBand = size;
    }
    if (mem.cbMonoRow != 0 && mem.hMonoRow == 0) {
        mem.hMonoRow = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, mem.cbMonoRow);
        if (mem.hMonoRow == 0) {
            // The rotation buffer goes back too, even if an earlier call obtained it.
            FreeBlock(mem.hRotateBand);
            mem.cbRotateBand = 0;
            return -5;
        }
    }
    return 1;
}

// Can be called at any stage, since empty handles are skipped. cbMonoRow keeps its value, so
// PreparePageBuffers can allocate that buffer again.
void FreeBandMemory(BandGeometry& g, BandMemory& mem) {
    for (int i = 0; i < 5; ++i) {
        FreeLocked(mem.hBandBufs[i], &mem.lpBandBufs[i]);
        mem.cbBandBufs[i] = 0;
    }
    FreeLocked(mem.hBand, nullptr);
    mem.cbBand = 0;
    // With a null pointer here ClearBand returns at once instead of writing to the freed block.
    g.bmBand.bmBits = nullptr;
    FreeBlock(mem.hRotateBand);
    mem.cbRotateBand = 0;
    FreeBlock(mem.hMonoRow);
}

}  // namespace morvexa
