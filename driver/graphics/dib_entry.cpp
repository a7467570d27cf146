// The DIB exports: SETDIBITSTODEVICE, DRVSTRETCHDIBITS and DEVICEBITMAPBITS.
//
// In raster mode a DIB is drawn into the current band like other graphics.
// In HP-GL/2 mode, with direct raster and in the 1200-dpi raster mode the DIB
// does not wait for the page's bands: a temporary band geometry over the
// DIB's rectangle is rendered band by band and each band sent at once; the
// page's geometry is put back before the call returns.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/fonts/textout.h"
#include "driver/core/colorstate.h"
#include "driver/core/enable.h"
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/graphics/dib.h"
#include "driver/graphics/engines.h"

namespace morvexa {

namespace {

// The one raster operation DRVSTRETCHDIBITS accepts in raster mode. Its third byte, CCh, is the
// 204 that SETDIBITSTODEVICE sends as its logical operation.
constexpr DWORD kSrcCopy = 0x00CC0020;
// Bounds the walk in OwningDevice, so a chain of bitmaps that loops back over several links still
// ends.
constexpr int kMaxOwnerSteps = 8;
constexpr BYTE kBandFlagStarted = 0x40;

// Half-open rectangle: r and b lie just outside it. It is 32 bits wide so that sums of 16-bit
// positions and extents, and the doubled coordinates of the 1200-dpi mode, do not wrap.
struct Rect32 {
    std::int32_t l, t, r, b;
    bool Empty() const { return r <= l || b <= t; }
};

// Disjoint inputs give an inverted rectangle instead of a zero one: columns 0..10 and 20..30 give
// l = 20, r = 10. Test Empty() before using a width or height from the result.
Rect32 Intersect(const Rect32& a, const Rect32& b) {
    return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}
Rect32 FromGrect(const win::GRECT& g) { return {g.left, g.top, g.right, g.bottom}; }

// Tells the two kinds of destination apart: a non-zero first word means a PDEVICE, zero means a
// memory bitmap. The callers cast the pointer on this answer alone, so it must come before any
// field is read.
bool IsDevice(const void* dev) {
    WORD first;
    std::memcpy(&first, dev, sizeof first);
    return first != 0;
}

bool RasterMode(const PDEVICE* pdev) { return pdev->page.bHpgl2 == 0; }
bool Draft(const PDEVICE* pdev) { return (pdev->job.bBandFlags & kBandFlagDraft) != 0; }

// Copies the header out first, so the caller's pointer needs no alignment. Short headers and zero
// or negative sizes are refused; a negative height would mean a top-down DIB, and the row
// arithmetic below counts on bottom-up storage.
bool ReadHeader(const win::BITMAPINFO* info, win::BITMAPINFOHEADER& h) {
    if (!info) return false;
    std::memcpy(&h, info, sizeof h);
    return h.biSize >= sizeof h && h.biWidth > 0 && h.biHeight > 0;
}

// A 16- or 24-bit DIB on a page of colour table 6 switches the colour
// sub-mode on.
void NoteTrueColour(PDEVICE* pdev, const win::BITMAPINFOHEADER& h) {
    // The pointer is null for a memory bitmap without an owning device; there is then no job state
    // to change.
    if (pdev && h.biBitCount >= 16 && pdev->colorState.wColorTable == 6 && pdev->job.wColorSubMode == 0)
        pdev->job.wColorSubMode = 1;
}

// Called after each temporary band is sent, so that later moves do not rely on the position cached
// before the band.
void InvalidateCursor(PDEVICE* pdev) {
    pdev->stream.xCursor = -1;
    pdev->stream.yCursor = -1;
}

void MoveTo(PDEVICE* pdev, std::int32_t x, std::int32_t y) {
    // x goes into the high word and y into the low one. The cast to 16 bits keeps the sign of a
    // negative y out of x: x = 1, y = -1 gives 0001FFFFh.
    const LONG pos = static_cast<LONG>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) << 16) |
                                       static_cast<std::uint16_t>(y));
    MoveCursor(pdev, pos);
}

// ESC*l#O when the operation differs from the last one sent.
void SendLogicalOp(PDEVICE* pdev, std::int16_t op) {
    // The cache holds as long as changes go through here. Code that sends ESC*l#O directly has to
    // send the cached value again afterwards, as both exports do.
    if (pdev->text.wLastRop == op) return;
    SendEscape(pdev, '*', 'l', 'O', op);
    pdev->text.wLastRop = op;
}

// ESC*v1N (source transparency off) once per page.
void SendSourceOpaque(PDEVICE* pdev) {
    // Bit 0 of bPclState remembers that the sequence has gone out, so calling this for each band
    // costs nothing after the first.
    if (pdev->stream.bPclState & 0x01) return;
    SendEscape(pdev, '*', 'v', 'N', 1);
    pdev->stream.bPclState |= 0x01;
}

// The temporary bands over a DIB's rectangle: one block of band memory, the
// band header for the page's format (8-bit grey as-is for direct raster),
// bands of at most 64 KB rounded to 16 rows.
struct DibBands {
    // A non-zero hBits is an allocated and locked block that this structure owns until
    // FreeDibBands.
    win::HGLOBAL hBits = 0;
    std::int32_t width = 0, height = 0;
};

// The block of a temporary band, locked as its bits.
bool TakeBandBits(DibBands& bands, BandBitmap& bm, DWORD size) {
    // On failure nothing stays allocated and hBits is 0, so the caller has just the geometry to
    // restore.
    bands.hBits = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
    if (!bands.hBits) return false;
    bm.bmBits = static_cast<BYTE*>(win::GlobalLock(bands.hBits));
    if (bm.bmBits) return true;
    win::GlobalFree(bands.hBits);
    bands.hBits = 0;
    return false;
}

// Overwrites the page's band header in place, even when it then returns false. The caller must
// have called SaveBandGeometry before and must restore on either result.
bool LayDibBands(PDEVICE* pdev, DibBands& bands, std::int32_t width, std::int32_t height, bool asIs, int roundRows) {
    BandGeometry& g = pdev->band;
    BandBitmap& bm = g.bmBand;
    // As-is grey wins over a colour page: one plane of 8 bits. Otherwise a colour page gets three
    // 8-bit planes and a mono page one plane of 1 bit.
    const bool colour = !asIs && IsColorPage(pdev);
    bm.bmType = 0;
    bm.bmPlanes = colour ? 3 : 1;
    bm.bmBitsPixel = (colour || asIs) ? 8 : 1;
    bm.bmWidth = static_cast<INT>(width);
    bm.bmBits = nullptr;
    bm.bmSegmentIndex = bm.bmScanSegment = bm.bmFillBytes = 0;
    const std::int32_t rowBytes = RowBytes(width, asIs, colour);
    // The row size is stored in the header's INT field, so anything above 32767 bytes is refused
    // before the cast.
    if (rowBytes <= 0 || rowBytes > 0x7FFF) return false;
    // As many rows as fit one segment over all planes, cut to a multiple of roundRows. With 64 KB,
    // 300 bytes a row and one plane, 218 rows fit and 208 remain after rounding to 16.
    std::int32_t rows = static_cast<std::int32_t>(kSegmentBytes / (static_cast<DWORD>(rowBytes) * bm.bmPlanes));
    if (rows >= roundRows) rows -= rows % roundRows;
    // A DIB shorter than a band gets its own height, unrounded: 50 rows make one band of 50. The
    // inner max keeps the upper bound of clamp from falling below the lower one.
    rows = std::clamp<std::int32_t>(rows, 1, std::max<std::int32_t>(height, 1));
    if (rows < height && roundRows > 1 && rows % roundRows) rows = std::max(roundRows, rows - rows % roundRows);
    bm.bmWidthBytes = static_cast<INT>(rowBytes);
    bm.bmHeight = static_cast<INT>(rows);
    bm.bmWidthPlanes = static_cast<DWORD>(rowBytes) * static_cast<DWORD>(rows);
    const DWORD size = bm.bmWidthPlanes * bm.bmPlanes;
    if (!TakeBandBits(bands, bm, size)) return false;
    g.wBandHeight = static_cast<INT>(rows);
    // The count rounds up and the last band takes the remainder. 500 rows in bands of 208 give 3
    // bands, the last of 500 - 416 = 84 rows.
    g.cBands = static_cast<INT>((height + rows - 1) / rows);
    g.wLastBandHeight = static_cast<INT>(height - (g.cBands - 1) * rows);
    g.wBandIndex = 0;
    bands.width = width;
    bands.height = height;
    return true;
}

// The strips of a landscape page in the 1200-dpi mode: each as wide as a band
// (the last one's bitmap rounded up to 16 dots), as tall as the doubled area,
// cut from the area's right edge as the page's own strips are.
constexpr std::int32_t kFineStripWidth = 256;

// Here the band fields run across the page: wBandHeight is a strip's width, wLastBandHeight the
// width in use in the last strip and cBands the number of strips from right to left. Like
// LayDibBands it overwrites the page's header before it can fail.
bool LayDibStrips(PDEVICE* pdev, DibBands& bands, std::int32_t width, std::int32_t height) {
    BandGeometry& g = pdev->band;
    BandBitmap& bm = g.bmBand;
    bm.bmType = 0;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = nullptr;
    // 600 dots round up to 608 and are cut to 256, which gives 3 strips with 88 dots in the last.
    // An area of 100 dots gets a single strip with a 112-dot bitmap, of which 100 are used.
    bm.bmWidth = static_cast<INT>(std::min<std::int32_t>((width + 15) / 16 * 16, kFineStripWidth));
    bm.bmHeight = static_cast<INT>(height);
    LayoutBandBitmap(bm);
    if (bm.bmSegmentIndex != 0 && bm.bmScanSegment == 0) return false;
    const DWORD size = BandBufferSize(bm);
    if (!TakeBandBits(bands, bm, size)) return false;
    g.wBandHeight = bm.bmWidth;
    g.cBands = static_cast<INT>((width + bm.bmWidth - 1) / bm.bmWidth);
    g.wLastBandHeight = static_cast<INT>(width - (g.cBands - 1) * bm.bmWidth);
    g.wBandIndex = 0;
    bands.width = width;
    bands.height = height;
    return true;
}

// Must run before RestoreBandGeometry. In the other order the null written here would wipe out the
// page's own bmBits pointer, which the restore has just put back.
void FreeDibBands(PDEVICE* pdev, DibBands& bands) {
    if (bands.hBits) {
        win::GlobalUnlock(bands.hBits);
        win::GlobalFree(bands.hBits);
    }
    bands.hBits = 0;
    pdev->band.bmBand.bmBits = nullptr;
}

// Band `i` of the temporary geometry: its height, cleared.
void BeginDibBand(PDEVICE* pdev, int i) {
    BandGeometry& g = pdev->band;
    const bool last = i == g.cBands - 1;
    g.bmBand.bmHeight = last ? g.wLastBandHeight : g.wBandHeight;
    g.bmBand.bmWidthPlanes = static_cast<DWORD>(g.bmBand.bmWidthBytes) * static_cast<DWORD>(g.bmBand.bmHeight);
    g.wBandIndex = static_cast<INT>(i);
    ClearBand(g.bmBand);
}

// The colour halftone 259 needs its nine seed rows; without them 257.
void PrepareSeedRows(PDEVICE* pdev) {
    // A non-zero result from AllocSeedRowBuffers counts as failure. The change to 257 is not part
    // of the saved geometry, so it stays in force after the call.
    if (pdev->page.bHpgl2 && pdev->mode.wHalftone == 259 && AllocSeedRowBuffers(pdev) != 0)
        pdev->mode.wHalftone = 257;
}

// Normalised rectangle of an origin and a signed extent.
void Normalise(std::int32_t pos, std::int32_t ext, std::int32_t& start, std::int32_t& size) {
    start = ext < 0 ? pos + ext : pos;
    size = std::abs(ext);
}

}  // namespace

// ---------------------------------------------------------------------------

WORD DeviceHalftoneWord(const PDEVICE* pdev, WORD word) {
    // Word 0 leaves the choice to this function: up to 300 dpi it becomes the ordered halftone,
    // above that it stays 0. The page's dither setting is then added from bit 4 up, so a
    // bMonoDither of 1 adds 10h.
    if (word == 0 && pdev->mode.wResolution <= 300) word = kHalftoneOrdered;
    return static_cast<WORD>(word | (pdev->page.bMonoDither << 4));
}

// Follows bmlpPDevice from bitmap to bitmap until it meets a device. Null for a null bitmap, for a
// chain that ends or points to itself, and when no device turns up within kMaxOwnerSteps links.
PDEVICE* OwningDevice(const win::BITMAP* bm) {
    const void* p = bm;
    for (int step = 0; step < kMaxOwnerSteps && p; ++step) {
        const void* next = static_cast<const win::BITMAP*>(p)->bmlpPDevice;
        if (!next || next == p) return nullptr;
        if (IsDevice(next)) return static_cast<PDEVICE*>(const_cast<void*>(next));
        p = next;
    }
    return nullptr;
}

// Takes a copy of the band header with its bmBits pointer, so the page's band memory stays
// allocated while the temporary bands use the header. rcPaper is included because the 1200-dpi
// mode doubles it. mode.wRas1200 is not, and DRVSTRETCHDIBITS keeps that itself.
void SaveBandGeometry(const PDEVICE* pdev, SavedBandGeometry& s) {
    s.bmBand = pdev->band.bmBand;
    s.rcPaper = pdev->rcPaper;
    s.wBandIndex = pdev->band.wBandIndex;
    s.xBandOrigin = pdev->band.xBandOrigin;
    s.yBandOrigin = pdev->band.yBandOrigin;
    s.wBandHeight = pdev->band.wBandHeight;
    s.cBands = pdev->band.cBands;
    s.wLastBandHeight = pdev->band.wLastBandHeight;
}

// Needed on the failure paths too, since the layout functions change the header before they know
// whether they will succeed. Any temporary block must already be freed.
void RestoreBandGeometry(PDEVICE* pdev, const SavedBandGeometry& s) {
    pdev->band.bmBand = s.bmBand;
    pdev->rcPaper = s.rcPaper;
    pdev->band.wBandIndex = s.wBandIndex;
    pdev->band.xBandOrigin = s.xBandOrigin;
    pdev->band.yBandOrigin = s.yBandOrigin;
    pdev->band.wBandHeight = s.wBandHeight;
    pdev->band.cBands = s.cBands;
    pdev->band.wLastBandHeight = s.wLastBandHeight;
}

// Draws the part of an unscaled DIB that falls into the current band or memory bitmap and returns
// the number of rows drawn. A device band that the DIB misses returns 1, so the caller does not
// take it for an error; 0 means bad input, an empty clip or a failed setup.
INT SetDibToBand(void* lpDestDev, INT X, INT Y, WORD iScan, WORD cScans, const win::GRECT* lpClipRect,
                 const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo, WORD halftone) {
    win::BITMAPINFOHEADER h;
    if (!lpDestDev || !lpBits || !ReadHeader(lpBitmapInfo, h)) return 0;
    const bool device = IsDevice(lpDestDev);
    PDEVICE* pdev = device ? static_cast<PDEVICE*>(lpDestDev) : nullptr;
    const BandBitmap dest = device ? pdev->band.bmBand : BandOf(*static_cast<const win::BITMAP*>(lpDestDev));
    if (!dest.bmBits) return 0;
    // The rows given: never more than the DIB has.
    if (iScan >= h.biHeight) return 0;
    const std::int32_t scans = std::min<std::int32_t>(cScans, h.biHeight - iScan);
    if (scans <= 0) return 0;
    // B is the bottom edge of the rows given. lpBits starts at row iScan, counted from the bottom,
    // while Y is the top of the whole DIB. Height 100, Y = 50, iScan = 20 and 30 rows give B = 130
    // and page rows 100 to 129.
    const std::int32_t B = std::int32_t{Y} + h.biHeight - iScan;
    // Added in 64 bits because biWidth comes from the caller's header and may be close to the
    // 32-bit limit.
    const std::int64_t right64 = std::int64_t{X} + h.biWidth;
    Rect32 r{X, B - scans, static_cast<std::int32_t>(std::min<std::int64_t>(right64, 0x7FFFFFFF)), B};
    if (lpClipRect) r = Intersect(r, FromGrect(*lpClipRect));
    if (r.Empty()) return 0;
    std::int32_t x0 = X, b0 = B;
    int yOrigin = 0;
    if (device) {
        const std::int32_t ox = pdev->band.xBandOrigin, oy = pdev->band.yBandOrigin;
        // From page to band coordinates. x0 and b0 must move by the same amount, since the first
        // source column and row are taken as differences from r.
        r = {r.l - ox, r.t - oy, r.r - ox, r.b - oy};
        x0 -= ox;
        b0 -= oy;
        halftone = DeviceHalftoneWord(pdev, halftone);
        yOrigin = oy;
    } else {
        // A memory bitmap ignores the caller's halftone word.
        halftone = kHalftoneMemory;
    }
    r = Intersect(r, {0, 0, dest.bmWidth, dest.bmHeight});
    if (r.Empty()) return device ? 1 : 0;  // nothing of it in this band
    NoteTrueColour(pdev, h);

    DibConversion cv;
    if (!SetupDibConversion(cv, lpBitmapInfo, lpBits, scans, r.l - x0, r.r - r.l, dest, r.l, halftone, yOrigin))
        return 0;
    // Bottom-up: the DIB row under the rectangle's bottom row first.
    std::int32_t src = b0 - r.b;
    // b0 - r.b is the number of rows clipped off at the bottom: b0 = 130 and r.b = 125 start at
    // source row 5. As y goes up the page src rises, and it stays below scans because r.t is not
    // above b0 - scans.
    for (std::int32_t y = r.b - 1; y >= r.t; --y, ++src) {
        DibBeginRow(cv, src);
        DibBeginDestRow(cv, y);
        DibCopyRow(cv);
    }
    EndDibConversion(cv);
    return static_cast<INT>(r.b - r.t);
}

// Draws the visible part of a scaled DIB into the current band or memory bitmap. Columns are
// measured first, then rows, and then each visible source row is read once and written to all its
// destination rows. The result counts source rows from the first to the last visible one, not
// destination rows; 0 means nothing was visible or a step failed.
INT StretchDibToBand(void* lpDestDev, INT DestX, INT DestY, INT DestXE, INT DestYE, INT SrcX, INT SrcY, INT SrcXE,
                     INT SrcYE, const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo,
                     const win::GRECT* lpClipRect, WORD halftone) {
    win::BITMAPINFOHEADER h;
    if (!lpDestDev || !lpBits || !ReadHeader(lpBitmapInfo, h)) return 0;
    const bool device = IsDevice(lpDestDev);
    PDEVICE* pdev = device ? static_cast<PDEVICE*>(lpDestDev) : nullptr;
    const win::BITMAP* memory = device ? nullptr : static_cast<const win::BITMAP*>(lpDestDev);
    const BandBitmap dest = device ? pdev->band.bmBand : BandOf(*memory);
    if (!dest.bmBits) return 0;

    std::int32_t srcY = SrcY, srcYE = SrcYE;
    // With this setting a source height of 0 stands for the whole DIB. Without it the call ends at
    // the zero-size test below.
    if (gModule.startup.tuning.AmiStretchDIB != 0 && srcYE == 0) {
        srcY = 0;
        srcYE = h.biHeight;
    }
    // Only a difference in sign turns the image. When source and destination extents are both
    // negative the two cancel out.
    const bool flip = (DestYE < 0) != (srcYE < 0);
    const bool mirror = (DestXE < 0) != (SrcXE < 0);
    std::int32_t dl, dw, dt, dh, sl, sw, st, sh;
    Normalise(DestX, DestXE, dl, dw);
    Normalise(DestY, DestYE, dt, dh);
    Normalise(SrcX, SrcXE, sl, sw);
    Normalise(srcY, srcYE, st, sh);
    // Zero sizes must leave before the steppers, which spread one size over the other.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return 0;

    // The visible destination, in the destination's coordinates.
    Rect32 vis{dl, dt, dl + dw, dt + dh};
    if (lpClipRect) vis = Intersect(vis, FromGrect(*lpClipRect));
    std::int32_t ox = 0, oy = 0;
    // A memory bitmap may belong to a device. Its halftone setting and colour sub-mode then apply,
    // although the band origin stays 0.
    PDEVICE* owner = device ? pdev : OwningDevice(memory);
    if (device) {
        ox = pdev->band.xBandOrigin;
        oy = pdev->band.yBandOrigin;
        halftone = DeviceHalftoneWord(pdev, halftone);
    } else {
        halftone = owner ? DeviceHalftoneWord(owner, halftone) : kHalftoneMemory;
    }
    vis = Intersect(vis, {ox, oy, ox + dest.bmWidth, oy + dest.bmHeight});
    if (vis.Empty()) return 0;

    // Columns: the destination span of every source column, clipped; the
    // visible source columns inside the DIB form one range [c0, c1).
    Stepper cs;
    InitStepper(cs, static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(dw));
    std::int32_t c0 = -1, c1 = -1, off = 0;
    std::int32_t newL = vis.r, newR = vis.l;
    for (std::int32_t i = 0; i < sw; ++i) {
        const std::int32_t n = static_cast<std::int32_t>(NextStep(cs));
        // Mirrored columns are laid from the right edge inwards: with dl = 100, dw = 10 and a
        // first step of 3, source column 0 covers 107 to 109.
        const std::int32_t a = mirror ? dl + dw - off - n : dl + off;
        off += n;
        const std::int32_t sx = sl + i;
        if (sx < 0 || sx >= h.biWidth) continue;
        // When shrinking, a source column may get a step of 0 and is passed over here. If it lies
        // between visible columns it still belongs to the range, with length 0 in the map.
        const std::int32_t ca = std::max(a, vis.l), cb = std::min(a + n, vis.r);
        if (cb <= ca) continue;
        if (c0 < 0) c0 = i;
        c1 = i + 1;
        newL = std::min(newL, ca);
        newR = std::max(newR, cb);
    }
    if (c0 < 0) return 0;
    // Narrowed to the columns the DIB really covers. Writing starts at this left edge, so a source
    // rectangle reaching outside the DIB would otherwise shift the image sideways.
    vis.l = newL;
    vis.r = newR;

    // Rows, in destination order: source row t from the top of the source
    // rectangle (or from its bottom when flipped).
    Stepper rs;
    InitStepper(rs, static_cast<std::uint32_t>(sh), static_cast<std::uint32_t>(dh));
    std::int32_t firstRow = -1, lastRow = -1;
    {
        // A copy of the stepper, so that rs is still at its start when the drawing loop takes the
        // same steps again.
        Stepper probe = rs;
        std::int32_t at = dt;
        for (std::int32_t t = 0; t < sh; ++t) {
            const std::int32_t n = static_cast<std::int32_t>(NextStep(probe));
            // Storage is bottom-up, so the top row of the source rectangle has the highest number:
            // st = 0, sh = 100 starts at row 99. A flipped image starts at st instead.
            const std::int32_t storage = flip ? st + t : st + sh - 1 - t;
            const bool inside = storage >= 0 && storage < h.biHeight;
            if (inside && std::max(at, vis.t) < std::min(at + n, vis.b)) {
                if (firstRow < 0) firstRow = t;
                lastRow = t;
            }
            at += n;
        }
    }
    if (firstRow < 0) return 0;
    NoteTrueColour(owner, h);

    const std::int32_t cols = c1 - c0;
    // The column map: one word per visible source column plus one, then the
    // runs of one row (length word, four colour bytes), then FFFFh.
    const std::size_t mapBytes = (static_cast<std::size_t>(cols) + 1) * 2 + static_cast<std::size_t>(cols) * 6 + 2;
    if (mapBytes > 0xFFFF00) return 0;
    const win::HGLOBAL hMap = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<DWORD>(mapBytes));
    BYTE* map = hMap ? static_cast<BYTE*>(win::GlobalLock(hMap)) : nullptr;
    if (!map) {
        if (hMap) win::GlobalFree(hMap);
        return 0;
    }
    auto mapAt = [&](std::int32_t k) -> std::uint16_t& {
        return *reinterpret_cast<std::uint16_t*>(map + 2 * static_cast<std::size_t>(k));
    };
    {
        Stepper s2;
        InitStepper(s2, static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(dw));
        std::int32_t o = 0, acc = 0;
        // Starts at column 0 and not at c0, because each step depends on the ones before it; the
        // columns left of c0 are stepped over without an entry.
        for (std::int32_t i = 0; i < c1; ++i) {
            const std::int32_t n = static_cast<std::int32_t>(NextStep(s2));
            const std::int32_t a = mirror ? dl + dw - o - n : dl + o;
            o += n;
            if (i < c0) continue;
            const std::int32_t len = std::max<std::int32_t>(0, std::min(a + n, vis.r) - std::max(a, vis.l));
            // Each entry is the sum of the lengths before it, so one subtraction gives the length
            // of a run. Lengths 2, 3, 0, 4 are stored as 0, 2, 5, 5, 9, and a run over columns 1
            // and 2 is 5 - 2 = 3 dots long.
            mapAt(i - c0) = static_cast<std::uint16_t>(acc);
            acc += len;
        }
        mapAt(cols) = static_cast<std::uint16_t>(acc);
    }
    BYTE* cache = map + (static_cast<std::size_t>(cols) + 1) * 2;

    DibConversion cv;
    const Rect32 band{vis.l - ox, vis.t - oy, vis.r - ox, vis.b - oy};
    // The full height is passed, not a number of scans: lpBits holds the whole DIB here and
    // storage is a row number within it.
    if (!SetupDibConversion(cv, lpBitmapInfo, lpBits, h.biHeight, sl + c0, cols, dest, band.l, halftone,
                            device ? oy : 0)) {
        win::GlobalUnlock(hMap);
        win::GlobalFree(hMap);
        return 0;
    }
    std::int32_t at = dt;
    for (std::int32_t t = 0; t < sh; ++t) {
        const std::int32_t n = static_cast<std::int32_t>(NextStep(rs));
        const std::int32_t y0 = std::max(at, vis.t), y1 = std::min(at + n, vis.b);
        at += n;
        const std::int32_t storage = flip ? st + t : st + sh - 1 - t;
        if (y1 <= y0 || storage < 0 || storage >= h.biHeight) continue;
        // Read the row once into runs of destination length.
        DibBeginRow(cv, storage);
        std::size_t runs = 0;
        std::int32_t k = 0, len;
        // Each read gives the length of the next run and 0 at the end of the row. k follows in
        // source columns, so the map turns it into destination dots.
        while ((len = cv.read(cv)) > 0) {
            const std::uint16_t dlen = static_cast<std::uint16_t>(mapAt(k + len) - mapAt(k));
            k += len;
            BYTE* e = cache + runs * 6;
            std::memcpy(e, &dlen, 2);
            e[2] = cv.skip ? 1 : 0;
            e[3] = cv.mono ? cv.run.grey : cv.run.c[0];
            e[4] = cv.run.c[1];
            e[5] = cv.run.c[2];
            // A mono conversion has just the grey value, kept in the first colour byte; the other
            // two are cleared so that they carry nothing over.
            if (cv.mono) e[4] = e[5] = 0;
            ++runs;
        }
        std::memset(cache + runs * 6, 0xFF, 2);
        for (std::int32_t y = y0; y < y1; ++y) {
            DibBeginDestRow(cv, y - oy);
            for (std::size_t j = 0; j < runs; ++j) {
                // For a mirrored image the runs are taken from last to first, while the writing
                // itself still goes from left to right.
                const BYTE* e = cache + (mirror ? runs - 1 - j : j) * 6;
                std::uint16_t dlen;
                std::memcpy(&dlen, e, 2);
                if (dlen == 0) continue;
                if (e[2]) {
                    // A skipped run leaves the destination as it is, but the position must still
                    // advance or the runs after it would land too far left.
                    cv.dx += dlen;
                    continue;
                }
                DibPixel px{{e[3], e[4], e[5]}, e[3]};
                DibWriteSpan(cv, dlen, px);
            }
        }
    }
    EndDibConversion(cv);
    win::GlobalUnlock(hMap);
    win::GlobalFree(hMap);
    return static_cast<INT>(lastRow - firstRow + 1);
}

// ---------------------------------------------------------------------------

INT16 SETDIBITSTODEVICE(void* lpDestDev, INT16 X, INT16 Y, WORD iScan, WORD cScans, win::GRECT* lpClipRect,
                        win::DRAWMODE*, const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo, void*) {
    // The device path returns 1 when this pass has nothing to draw, so that the caller goes on; -1
    // is kept for a null destination and 0 for unusable input or no memory.
    if (!lpDestDev) return -1;
    if (!IsDevice(lpDestDev)) return static_cast<INT16>(SetDibToBand(lpDestDev, X, Y, iScan, cScans, lpClipRect, lpBits, lpBitmapInfo, 0));
    PDEVICE* pdev = static_cast<PDEVICE*>(lpDestDev);
    LoadDcColorState(pdev);
    if (Draft(pdev)) return 1;
    pdev->job.bBandFlags |= kBandFlagStarted;
    if (RasterMode(pdev) && pdev->page.wDirectRaster == 0) {
        // A raster page draws its DIBs in the graphics pass. The text-only pass reports success
        // without touching the band.
        if (IsTextOnlyPass(pdev)) return 1;
        pdev->job.bBandFlags |= kBandFlagBandDrawn;
        return static_cast<INT16>(SetDibToBand(pdev, X, Y, iScan, cScans, lpClipRect, lpBits, lpBitmapInfo, 0));
    }
    // HP-GL/2 or direct raster: bands of its own, once per page (raster
    // pages in the text-only pass).
    if (RasterMode(pdev) && !IsTextOnlyPass(pdev)) return 1;
    win::BITMAPINFOHEADER h;
    if (!lpBits || !ReadHeader(lpBitmapInfo, h) || iScan >= h.biHeight) return 0;
    // Clipped to the rows the DIB has. cScans may be 0, which the test after the clipping catches
    // before any band memory is taken.
    const std::int32_t scans = std::min<std::int32_t>(cScans, h.biHeight - iScan);
    const std::int32_t B = std::int32_t{Y} + h.biHeight - iScan;
    Rect32 r{X, B - scans, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{X} + h.biWidth, 0x7FFF)), B};
    if (lpClipRect) r = Intersect(r, FromGrect(*lpClipRect));
    if (scans <= 0 || r.Empty()) return 0;

    const bool direct = pdev->page.wDirectRaster != 0;
    SavedBandGeometry saved;
    SaveBandGeometry(pdev, saved);
    DibBands bands;
    // Direct raster takes 8-bit grey rows in multiples of 4, the other path multiples of 16. On
    // failure the header has already been overwritten, hence the restore.
    if (!LayDibBands(pdev, bands, r.r - r.l, r.b - r.t, direct, direct ? 4 : 16)) {
        RestoreBandGeometry(pdev, saved);
        return 0;
    }
    PrepareSeedRows(pdev);
    INT16 result = 0;
    for (int i = 0; i < pdev->band.cBands; ++i) {
        BeginDibBand(pdev, i);
        pdev->band.xBandOrigin = static_cast<INT>(r.l);
        // Uses the regular band height, not the current one, because BeginDibBand has already
        // shortened the bitmap for the last band.
        pdev->band.yBandOrigin = static_cast<INT>(r.t + i * pdev->band.wBandHeight);
        const INT n = SetDibToBand(pdev, X, Y, iScan, cScans, lpClipRect, lpBits, lpBitmapInfo,
                                   static_cast<WORD>(pdev->page.wDirectRaster));
        // The bands split the rectangle between them, so the sum is the number of rows drawn over
        // all of them.
        result = static_cast<INT16>(result + n);
        MoveTo(pdev, pdev->band.xBandOrigin, pdev->band.yBandOrigin);
        if (direct) {
            SendDibAsTiff(pdev);
        } else {
            // Sent directly, leaving wLastRop as it was. That lets the line after OutputBand give
            // the printer back the operation it had before the DIB.
            SendEscape(pdev, '*', 'l', 'O', 204);
            SendSourceOpaque(pdev);
            // With the cache still holding the band's left the engines would
            // move absolutely to the page's left edge (ESC*p0X) and print the
            // DIB there.
            AnchorVectorBand(pdev, static_cast<std::int16_t>(pdev->band.xBandOrigin),
                             static_cast<std::int16_t>(pdev->band.yBandOrigin));
            OutputBand(pdev);
            SendEscape(pdev, '*', 'l', 'O', pdev->text.wLastRop);
        }
        InvalidateCursor(pdev);
    }
    // Free first, then restore; see FreeDibBands.
    FreeDibBands(pdev, bands);
    RestoreBandGeometry(pdev, saved);
    return result;
}

// Tries up to three ways in turn: the whole image as one raster on a colour HP-GL/2 page, the
// page's current band in plain raster mode, or temporary bands of its own. Reading back (fGet) is
// refused with -1.
INT16 DRVSTRETCHDIBITS(void* lpDestDev, win::BOOL16 fGet, INT16 DestX, INT16 DestY, INT16 DestXE, INT16 DestYE,
                       INT16 SrcX, INT16 SrcY, INT16 SrcXE, INT16 SrcYE, BYTE* lpBits,
                       const win::BITMAPINFO* lpBitmapInfo, void*, DWORD dwRop, void*, win::DRAWMODE*,
                       win::GRECT* lpClipRect) {
    if (!lpDestDev || fGet) return -1;
    if (!IsDevice(lpDestDev))
        return static_cast<INT16>(StretchDibToBand(lpDestDev, DestX, DestY, DestXE, DestYE, SrcX, SrcY, SrcXE, SrcYE,
                                                   lpBits, lpBitmapInfo, lpClipRect, 0));
    PDEVICE* pdev = static_cast<PDEVICE*>(lpDestDev);
    LoadDcColorState(pdev);
    // The page's bands can only take a plain copy; the other modes pass the operation on to the
    // printer.
    if (RasterMode(pdev) && dwRop != kSrcCopy) return -1;
    if (Draft(pdev)) return 1;
    pdev->job.bBandFlags |= kBandFlagStarted;
    // The operation code is the third byte of the ROP: 00CC0020h gives CCh, which is 204.
    const std::int16_t op = static_cast<std::int16_t>((dwRop >> 16) & 0xFF);

    if (!RasterMode(pdev) && IsColorPage(pdev)) {
        SendLogicalOp(pdev, op);
        SendSourceOpaque(pdev);
        std::int32_t dl, dw, dt, dh, sl, sw, st, sh;
        Normalise(DestX, DestXE, dl, dw);
        Normalise(DestY, DestYE, dt, dh);
        Normalise(SrcX, SrcXE, sl, sw);
        Normalise(SrcY, SrcYE, st, sh);
        const win::GRECT clip = lpClipRect ? *lpClipRect : win::GRECT{static_cast<INT16>(dl), static_cast<INT16>(dt),
                                                                     static_cast<INT16>(dl + dw), static_cast<INT16>(dt + dh)};
        // Mirrored or flipped images are drawn into bands.
        if (DestXE > 0 && DestYE > 0 && SrcXE > 0 && SrcYE > 0) {
            // A result of -1 means the image was not taken, and the call goes on to the bands
            // below. The operation and opacity already sent are remembered, so they are not sent
            // twice.
            const INT r = SendDibAsRaster(pdev, {dl, dt, dw, dh}, {sl, st, sw, sh}, lpBits, lpBitmapInfo, clip);
            if (r != -1) return static_cast<INT16>(r);
        }
    }
    const bool direct = pdev->page.wDirectRaster != 0;
    // The value 600 selects the doubled path. It is changed to 1200 while the bands are rendered,
    // so it has to be read here, before that.
    const bool fine = pdev->mode.wRas1200 == 600;
    if (RasterMode(pdev) && !direct && !fine) {
        if (IsTextOnlyPass(pdev)) return 1;
        pdev->job.bBandFlags |= kBandFlagBandDrawn;
        return static_cast<INT16>(StretchDibToBand(pdev, DestX, DestY, DestXE, DestYE, SrcX, SrcY, SrcXE, SrcYE,
                                                   lpBits, lpBitmapInfo, lpClipRect, 0));
    }
    if (RasterMode(pdev) && !IsTextOnlyPass(pdev)) return 1;

    // The per-band road.
    const BandGeometry& g = pdev->band;
    std::int32_t tileX = 0, tileY = 0;
    if (g.wPosterTiles > 0) {
        // The tile's offset in device units, multiplied in 32 bits before the shift: width 4800,
        // column 1 and shift 1 give 2400. It is later taken off the cursor positions.
        tileX = (std::int32_t{g.wTileWidth} * g.wTileColumn) >> g.wCoordShift;
        tileY = (std::int32_t{g.wTileHeight} * g.wTileRow) >> g.wCoordShift;
    }
    std::int32_t dx = DestX, dy = DestY, dxe = DestXE, dye = DestYE;
    Rect32 clip = lpClipRect ? FromGrect(*lpClipRect) : Rect32{-0x8000, -0x8000, 0x7FFF, 0x7FFF};
    WORD halftone = static_cast<WORD>(pdev->page.wDirectRaster);
    const bool landscape = IsLandscape(pdev);
    // One axis is doubled, y in landscape and x otherwise, and clip, destination and tile offset
    // must all follow. In portrait DestX = 100 with extent 50 becomes 200 with extent 100; the
    // source rectangle is unchanged because the stretch makes up the difference.
    if (fine) {
        if (landscape) {
            clip.t *= 2;
            clip.b *= 2;
            dy *= 2;
            dye *= 2;
            tileY *= 2;
            halftone = kHalftone16x32;
        } else {
            clip.l *= 2;
            clip.r *= 2;
            dx *= 2;
            dxe *= 2;
            tileX *= 2;
            halftone = kHalftone32x16;
        }
    }
    std::int32_t dl, dw, dt, dh;
    Normalise(dx, dxe, dl, dw);
    Normalise(dy, dye, dt, dh);
    const Rect32 area = Intersect({dl, dt, dl + dw, dt + dh}, clip);
    if (area.Empty() || dw == 0 || dh == 0) return 0;
    // Band sizes and origins are kept in INT fields, so positions and sizes above 32767 end here,
    // including those that the doubling pushed over the limit.
    if (dl > 0x7FFF || dt > 0x7FFF || area.r - area.l > 0x7FFF || area.b - area.t > 0x7FFF) return 0;

    // Comes after the tests for an empty or oversized area, so a DIB that draws nothing sends no
    // sequences.
    SendLogicalOp(pdev, op);
    SendSourceOpaque(pdev);
    SavedBandGeometry saved;
    SaveBandGeometry(pdev, saved);
    const std::int16_t savedRas = pdev->mode.wRas1200;
    if (fine && gModule.startup.tuning.MonoFineMode == 2) {
        SendEscape(pdev, '*', 'l', 'O', 252);
        // The area is in doubled units while the erase works in page units, so the doubled axis is
        // halved again. The operation is then sent directly, since the cache already holds op.
        if (landscape) EraseRectPcl(pdev, area.l, area.t / 2, area.r - area.l, (area.b - area.t) / 2);
        else EraseRectPcl(pdev, area.l / 2, area.t, (area.r - area.l) / 2, area.b - area.t);
        SendEscape(pdev, '*', 'l', 'O', op);
    }
    DibBands bands;
    const bool strips = fine && landscape;
    // Laid out before the mode and paper are changed, so a failure has only the band geometry to
    // undo.
    if (strips ? !LayDibStrips(pdev, bands, area.r - area.l, area.b - area.t)
               : !LayDibBands(pdev, bands, area.r - area.l, area.b - area.t, direct && !fine,
                              fine ? 16 : (direct ? 4 : 16))) {
        RestoreBandGeometry(pdev, saved);
        return 0;
    }
    if (fine) {
        pdev->mode.wRas1200 = 1200;
        PaperRecord& rc = pdev->rcPaper;
        if (landscape) {
            // The paper's doubled axis must match the doubled area, and the offset moves to the
            // area's edge less the tile. RestoreBandGeometry puts the whole record back.
            rc.cyPaper = static_cast<decltype(rc.cyPaper)>(rc.cyPaper * 2);
            rc.cyPrintable = static_cast<decltype(rc.cyPrintable)>(rc.cyPrintable * 2);
            rc.yOffset = static_cast<decltype(rc.yOffset)>(rc.yOffset * 2 + area.t - tileY);
        } else {
            rc.cxPaper = static_cast<decltype(rc.cxPaper)>(rc.cxPaper * 2);
            rc.cxPrintable = static_cast<decltype(rc.cxPrintable)>(rc.cxPrintable * 2);
            rc.xOffset = static_cast<decltype(rc.xOffset)>(rc.xOffset * 2 + area.l - tileX);
        }
    } else {
        PrepareSeedRows(pdev);
    }
    const WORD magic = pdev->wMagic;
    // The clip goes back into 16-bit fields. Doubled edges may not fit, so they are limited
    // instead of wrapping: 20000 doubled is 40000 and becomes 32767.
    const win::GRECT clip16{static_cast<INT16>(std::clamp(clip.l, -0x8000, 0x7FFF)),
                            static_cast<INT16>(std::clamp(clip.t, -0x8000, 0x7FFF)),
                            static_cast<INT16>(std::clamp(clip.r, -0x8000, 0x7FFF)),
                            static_cast<INT16>(std::clamp(clip.b, -0x8000, 0x7FFF))};
    INT16 result = 0;
    // Landscape in the 1200-dpi mode: strips from the right, each drawn
    // within its own columns, turned by the engine like the page's strips
    // and placed by the cursor at the strip's right edge.
    for (int i = 0; strips && i < pdev->band.cBands; ++i) {
        BandGeometry& g = pdev->band;
        const std::int32_t w = i == g.cBands - 1 ? g.wLastBandHeight : g.wBandHeight;
        const std::int32_t right = area.r - std::int32_t{i} * g.wBandHeight;
        // For an area from 0 to 600 the strips end at 600, 344 and 88. The last is 88 dots wide
        // with a 96-dot bitmap, so its origin is -8. The width changes the row size, so the bitmap
        // has to be laid out again before it is cleared.
        g.bmBand.bmWidth = static_cast<INT>((w + 15) / 16 * 16);
        LayoutBandBitmap(g.bmBand);
        g.wBandIndex = static_cast<INT>(i);
        ClearBand(g.bmBand);
        g.xBandOrigin = static_cast<INT>(right - g.bmBand.bmWidth);
        g.yBandOrigin = static_cast<INT>(area.t);
        win::GRECT stripClip = clip16;
        // Keeps the strip to its own w columns. Without this the padding dots at the left of a
        // rounded bitmap could receive image that lies outside the strip.
        stripClip.left = static_cast<INT16>(std::max<std::int32_t>(stripClip.left, right - w));
        stripClip.right = static_cast<INT16>(std::min<std::int32_t>(stripClip.right, right));
        result = static_cast<INT16>(result + StretchDibToBand(pdev, static_cast<INT>(dx), static_cast<INT>(dy),
                                                              static_cast<INT>(dxe), static_cast<INT>(dye), SrcX, SrcY,
                                                              SrcXE, SrcYE, lpBits, lpBitmapInfo, &stripClip, halftone));
        SetCursorX(pdev, static_cast<std::int16_t>(right - tileX));
        OutputBand(pdev);
        InvalidateCursor(pdev);
    }
    for (int i = 0; !strips && i < pdev->band.cBands; ++i) {
        BeginDibBand(pdev, i);
        pdev->band.xBandOrigin = static_cast<INT>(area.l);
        pdev->band.yBandOrigin = static_cast<INT>(area.t + i * pdev->band.wBandHeight);
        const INT n = StretchDibToBand(pdev, static_cast<INT>(dx), static_cast<INT>(dy), static_cast<INT>(dxe),
                                       static_cast<INT>(dye), SrcX, SrcY, SrcXE, SrcYE, lpBits, lpBitmapInfo, &clip16,
                                       halftone);
        // Adds up source rows per band, so a row stretched across a band border counts in both
        // bands.
        result = static_cast<INT16>(result + n);
        // The origin is in page coordinates for the drawing, while the cursor counts from the
        // tile's corner, hence the subtraction.
        MoveTo(pdev, pdev->band.xBandOrigin - tileX, pdev->band.yBandOrigin - tileY);
        if (direct && !fine) {
            SendDibAsTiff(pdev);
        } else {
            if (!fine)
                AnchorVectorBand(pdev, static_cast<std::int16_t>(pdev->band.xBandOrigin - tileX),
                                 static_cast<std::int16_t>(pdev->band.yBandOrigin - tileY));
            // These bands are laid out in rows from top to bottom even on a landscape page, so the
            // engine must not turn them. The page's own value goes back right after the output.
            pdev->wMagic = kMagicPortrait;
            OutputBand(pdev);
            pdev->wMagic = magic;
        }
        InvalidateCursor(pdev);
    }
    // Not covered by RestoreBandGeometry. Left at 1200, the next DIB would miss the test for 600
    // above.
    pdev->mode.wRas1200 = savedRas;
    FreeDibBands(pdev, bands);
    RestoreBandGeometry(pdev, saved);
    return result;
}

// Copies rows between a bitmap and a DIB, from the bitmap when fGet is set and into it otherwise.
// iStart counts from the bottom, and lpBits holds that row first. Returns the rows copied, 0 when
// there is nothing to copy and -1 when the call is refused; an owning device in draft or in the
// text-only pass gives 1.
INT16 DEVICEBITMAPBITS(win::BITMAP* lpBitmap, win::BOOL16 fGet, WORD iStart, WORD cScans, BYTE* lpBits,
                       win::BITMAPINFO* lpBitmapInfo, win::DRAWMODE*, void*) {
    if (!lpBitmap || !lpBitmapInfo) return -1;
    win::BITMAPINFOHEADER h;
    std::memcpy(&h, lpBitmapInfo, sizeof h);
    // Get writes uncompressed pixels, so a request for any other format is refused before the
    // device state is touched.
    if (fGet && h.biCompression != win::BI_RGB) return -1;
    PDEVICE* owner = OwningDevice(lpBitmap);
    if (owner) {
        LoadDcColorState(owner);
        if (Draft(owner)) return 1;
        owner->job.bBandFlags |= kBandFlagStarted;
        if (IsTextOnlyPass(owner)) return 1;
    }
    const std::int16_t pm5 = gModule.startup.tuning.Pm5DeviceBitmapBits;
    if (!lpBits || !lpBitmap->bmBits || pm5 == 1) return -1;
    const bool colourPage = gColor.current.dc.wColor == 2;
    const win::BITMAP& bm = *lpBitmap;
    if (pm5 == 0 && colourPage && !owner && fGet && bm.bmPlanes == 1 && bm.bmBitsPixel == 1 && bm.bmWidth > 8 &&
        bm.bmWidth % 16 != 0 && bm.bmHeight > 0) {
        // Refuses the bitmap when the last byte in use differs between rows. With a width of 20
        // that is byte 2, holding columns 16 to 19 and four padding bits, so a difference in
        // either counts.
        const std::size_t last = static_cast<std::size_t>((bm.bmWidth + 7) / 8 - 1);
        const BYTE first = win::bitmap_row(bm, 0, 0)[last];
        for (int y = 1; y < bm.bmHeight; ++y)
            if (win::bitmap_row(bm, 0, y)[last] != first) return -1;
    }
    if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight <= 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return 0;
    // The smaller of bitmap and DIB on each axis, so neither side is read or written past its
    // size.
    const std::int32_t width = std::min<std::int32_t>(bm.bmWidth, h.biWidth);
    const std::int32_t height = std::min<std::int32_t>(bm.bmHeight, h.biHeight);
    if (iStart >= height) return 0;
    const std::int32_t scans = std::min<std::int32_t>(cScans, height - iStart);
    if (scans <= 0) return 0;
    WORD halftone = owner ? DeviceHalftoneWord(owner, 0) : kHalftoneMemory;
    // On a colour page this replaces the word chosen from the device or the memory default.
    if (colourPage) halftone = 0;
    const BandBitmap dest = BandOf(bm);

    if (!fGet) {
        DibConversion cv;
        if (!SetupDibConversion(cv, lpBitmapInfo, lpBits, scans, 0, width, dest, 0, halftone, 0)) return 0;
        for (std::int32_t k = 0; k < scans; ++k) {
            DibBeginRow(cv, k);
            // DIB rows run upwards and bitmap rows downwards: for height 100 and iStart 0 the
            // first row goes to bitmap row 99. The source index is k alone because lpBits begins
            // at iStart.
            DibBeginDestRow(cv, height - 1 - (iStart + k));
            DibCopyRow(cv);
        }
        EndDibConversion(cv);
        return static_cast<INT16>(scans);
    }
    // Get: the bitmap's pixels into DIB pixels of the header's depth.
    const bool colour = bm.bmPlanes == 3 && bm.bmBitsPixel == 8;
    const bool mono = bm.bmPlanes == 1 && bm.bmBitsPixel == 1;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: break;
    default: return 0;
    }
    if (h.biPlanes != 1 || !(colour || mono) || h.biSize > 124) return 0;
    FillDibColorTable(lpBitmapInfo);
    // Taken from the DIB's full width, not from the copied width. When the DIB is wider than the
    // bitmap, the pixels beyond width are left as the caller had them.
    const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
    for (std::int32_t k = 0; k < scans; ++k) {
        const int y = height - 1 - (iStart + k);
        BYTE* out = lpBits + static_cast<std::size_t>(k) * stride;
        if (colour) {
            const BYTE* p0 = win::bitmap_row(bm, 0, y);
            const BYTE* p1 = win::bitmap_row(bm, 1, y);
            const BYTE* p2 = win::bitmap_row(bm, 2, y);
            for (std::int32_t x = 0; x < width; ++x) PutDibPixel(out, x, h.biBitCount, p0[x], p1[x], p2[x]);
        } else {
            const BYTE* p = win::bitmap_row(bm, 0, y);
            for (std::int32_t x = 0; x < width; ++x) {
                // A set bit becomes FFh in all three components and a clear one 0, which
                // PutDibPixel then stores in the header's depth.
                const BYTE v = win::mono_get(p, x) ? 0xFF : 0x00;
                PutDibPixel(out, x, h.biBitCount, v, v, v);
            }
        }
    }
    return static_cast<INT16>(scans);
}

}  // namespace morvexa
