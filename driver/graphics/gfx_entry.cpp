// The graphics entry points and their dispatch (gfx_entry.h).
#include "driver/fonts/textout.h"
#include "driver/graphics/gfx_entry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "driver/core/enable.h"
#include "driver/core/modstate.h"
#include "driver/graphics/band_render.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/gfx_pending.h"
#include "driver/graphics/hpgl.h"
#include "driver/graphics/physobj.h"
#include "driver/graphics/span_fill.h"
#include "platform/kernel/memory.h"

namespace morvexa {

namespace {

using i32 = std::int32_t;

// A colour word of 2 puts a call on the colour road even when its bitmap has one bit per pixel;
// see IsColourRoad.
constexpr INT16 kColourWord = 2;

// Unchecked cast: call it only once IsDevice(dev) has said yes, since the same pointer parameter
// may also carry a memory bitmap.
PDEVICE* AsDevice(void* dev) { return static_cast<PDEVICE*>(dev); }

const TuningVars& Tuning() { return gModule.startup.tuning; }


// Returns a copy of the header, while bmBits still points at the shared pixels. A later change to
// the original's width or bits does not reach the copy, so anything that alters the header
// (LandscapeWidth) must run first.
BandBitmap Header(const void* bitmap) {
    BandBitmap b;
    std::memcpy(&b, bitmap, sizeof b);  // a band header or a platform BITMAP: one layout
    return b;
}

// Coordinates for GDI's 16-bit functions: a value beyond 16 bits lies
// outside every bitmap either way.
INT16 Sat16(i32 v) {
    return static_cast<INT16>(std::clamp<i32>(v, std::numeric_limits<INT16>::min(), std::numeric_limits<INT16>::max()));
}

// True for a colour bitmap or a colour context. The two can differ: a one-bit bitmap under colour
// word 2 is on this road too, which is why callers test IsColorBitmap again and hand that case to
// GDI.
bool IsColourRoad(const BandBitmap& dest, INT16 colourWord) { return IsColorBitmap(dest) || colourWord == kColourWord; }

// Null stays null. Otherwise the result points into the physical object, so it lives only as long
// as that object and writes through it change the object.
BandPen* PenOf(void* pen) { return pen ? &static_cast<PhysicalPen*>(pen)->band : nullptr; }
BandBrush* BrushOf(void* brush) { return brush ? &static_cast<PhysicalBrush*>(brush)->band : nullptr; }

// The one-bit filler takes a brush only when it has a dither: pattern brushes
// (solid brushes are GDI's to draw). A hatched or hollow brush has no dither,
// and filling with one would paint whatever its dither bytes hold.
bool FillerTakes(void* brush) {
    // With the tuning key myScan off no brush qualifies, and the callers fall back to GDI's own
    // drawing.
    if (!brush || !Tuning().myScan) return false;
    const auto* b = static_cast<const PhysicalBrush*>(brush);
    return b->fSolid == 0 && StoredBrushStyle(*b) == win::BS_PATTERN;
}

// A blit clipped to the destination in 32 bits, the source moving with it,
// for GDI's 16-bit DMBITBLT.
INT16 DmBlit(void* dest, const BandBitmap& d, i32 DestX, i32 DestY, void* src, i32 SrcX, i32 SrcY, i32 xExt,
             i32 yExt, DWORD Rop3, void* brush, DRAWMODE* dm) {
    // ClipBlitToDest changes the coordinates and extents in place. When nothing is left to draw
    // the blit counts as done, hence 1 and not a failure.
    if (!ClipBlitToDest(d.bmWidth, d.bmHeight, DestX, DestY, SrcX, SrcY, xExt, yExt)) return 1;
    return win::DMBITBLT(dest, Sat16(DestX), Sat16(DestY), src, Sat16(SrcX), Sat16(SrcY), Sat16(xExt), Sat16(yExt),
                         Rop3, GdiBrushPart(brush), dm);
}

// The 1-bit write of PIXEL on a device's mono band (UsemyPixcel).
DWORD MonoPixelWrite(const BandBitmap& band, i32 x, i32 y, DWORD color, const DRAWMODE* dm) {
    // A pixel outside the band is reported as drawn. The range check must come before the row
    // address is formed, because x and y are used below without further tests.
    if (x < 0 || y < 0 || x >= band.bmWidth || y >= band.bmHeight || !band.bmBits) return 1;
    if (band.bmSegmentIndex != 0 && band.bmScanSegment == 0) return 1;
    BYTE* p = BandRowPtr(band, 0, y) + (x >> 3);
    // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 1 with mask 0x80 >> 2 =
    // 0x20.
    const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
    const int P = win::phys_is_white(color) ? 1 : 0;
    const int D = (*p & bit) ? 1 : 0;
    // Rop2 runs from 1 to 16, and Rop2 - 1 is the operation's truth table, with the result for pen
    // P and destination D in bit 2P + D. Copy pen (13) gives 12 = 1100b, so the result is P; XOR
    // pen (7) gives 6 = 0110b, so the bit is set only where P and D differ.
    const int index = (dm->Rop2 - 1) & 15;
    if ((index >> (2 * P + D)) & 1)
        *p = static_cast<BYTE>(*p | bit);
    else
        *p = static_cast<BYTE>(*p & ~bit);
    return 1;
}

// PIXEL and SCANLR on a landscape page's last strips read the band as wide
// as its rows (bmWidthBytes pixels on a 3 x 8 band, 8 per byte on a 1-bit
// one); the width is put back when the call ends.
struct LandscapeWidth {
    BandBitmap* band = nullptr;
    INT saved = 0;
    explicit LandscapeWidth(PDEVICE* pdev) {
        // Only bands numbered cBands or higher on a landscape page are widened. On the early
        // return `band` stays null, which tells the destructor there is nothing to put back.
        if (pdev->wMagic != kMagicLandscape || pdev->band.wBandIndex < pdev->band.cBands) return;
        band = &pdev->band.bmBand;
        saved = band->bmWidth;
        // The floor of 1 keeps the division below defined when the header holds 0 bits per pixel.
        // A row of 100 bytes becomes 800 pixels at 1 bit and 100 pixels at 8 bits per plane.
        const i32 bits = std::max<i32>(band->bmBitsPixel, 1);
        band->bmWidth = static_cast<INT>(static_cast<i32>(band->bmWidthBytes) * 8 / bits);
    }
    ~LandscapeWidth() {
        if (band) band->bmWidth = saved;
    }
    LandscapeWidth(const LandscapeWidth&) = delete;
    LandscapeWidth& operator=(const LandscapeWidth&) = delete;
};

// Three ways to reach a pixel: the band renderer for colour bitmaps, the driver's own one-bit
// writer for a device band when UsemyPixcel is set, and GDI for the rest. The own writer reads
// dm->Rop2, so a null draw mode goes to GDI.
DWORD PixelOn(void* dest, bool deviceBand, i32 x, i32 y, DWORD color, DRAWMODE* dm) {
    const BandBitmap d = Header(dest);
    if (IsColorBitmap(d)) return BandPixel(d, x, y, color, dm);
    if (deviceBand && IsMonoBitmap(d) && Tuning().UsemyPixcel && dm) return MonoPixelWrite(d, x, y, color, dm);
    const INT16 r = win::DMPIXEL(dest, Sat16(x), Sat16(y), color, dm);
    // Widened through a signed type so that a 16-bit -1 from GDI becomes 0xFFFFFFFF and not
    // 0x0000FFFF.
    return static_cast<DWORD>(static_cast<i32>(r));
}

INT16 ScanOn(void* dest, i32 x, i32 y, DWORD color, INT16 style) {
    const BandBitmap d = Header(dest);
    if (!d.bmBits) return 1;
    if (IsColorBitmap(d)) return BandScanLR(d, x, y, color, style);
    return win::DMSCANLR(dest, Sat16(x), Sat16(y), color, style);
}

// Writes the moved rectangle to `out` and leaves the caller's alone. Edges are saturated, so a
// far-off edge stays on its own side of the band instead of wrapping round to the other.
void TranslateClip(const GRECT* clip, i32 ox, i32 oy, GRECT& out) {
    out.left = Sat16(clip->left - ox);
    out.top = Sat16(clip->top - oy);
    out.right = Sat16(clip->right - ox);
    out.bottom = Sat16(clip->bottom - oy);
}

// ENUMOBJ's objects.
INT16 EnumPens(win::EnumObjCallback cb, void* data, bool hpgl) {
    const win::COLORREF colors[2] = {0x00FFFFFFu, 0x00000000u};
    // An HP-GL/2 page is offered style 0 only, in white and black: 2 pens. Other pages get 5
    // styles in 2 colours plus the null pen: 11 calls when the callback never stops.
    const int styles = hpgl ? 1 : 5;
    for (int s = 0; s < styles; ++s)
        for (win::COLORREF c : colors) {
            win::LOGPEN pen{static_cast<WORD>(s), {0, 0}, c};
            // A callback result of 0 ends the enumeration, and that 0 becomes the result of
            // ENUMOBJ.
            if (cb(&pen, data) == 0) return 0;
        }
    if (!hpgl) {
        win::LOGPEN null{win::PS_NULL, {0, 0}, 0};
        cb(&null, data);
    }
    return 1;
}

// Solid white and black come first and are the whole list on an HP-GL/2 page. Otherwise 6 hatches
// in 2 colours and the hollow brush follow, 15 brushes in all.
INT16 EnumBrushes(win::EnumObjCallback cb, void* data, bool hpgl) {
    const win::COLORREF colors[2] = {0x00FFFFFFu, 0x00000000u};
    for (win::COLORREF c : colors) {
        win::LOGBRUSH b{win::BS_SOLID, c, 0, 0};
        if (cb(&b, data) == 0) return 0;
    }
    if (hpgl) return 1;
    for (win::COLORREF c : colors)
        for (INT16 h = win::HS_HORIZONTAL; h <= win::HS_DIAGCROSS; ++h) {
            win::LOGBRUSH b{win::BS_HATCHED, c, h, 0};
            if (cb(&b, data) == 0) return 0;
        }
    win::LOGBRUSH hollow{win::BS_HOLLOW, 0, 0, 0};
    cb(&hollow, data);
    return 1;
}

}  // namespace

// CurrentColor() takes no device argument, so the entry points call this before anything else;
// what they read from it afterwards belongs to this device, or to the last one when the target is
// a memory bitmap.
void LoadCallColorState(const void* dev) {
    // A memory bitmap keeps the state the last device call loaded.
    if (IsDevice(dev)) LoadDcColorState(static_cast<const PDEVICE*>(dev));
}

// Turns a device target into its band: `dev` is redirected to the band bitmap and x and y, either
// of which may be null, become band coordinates. A result of 0 means draw nothing, with `dev` and
// the coordinates unchanged; memory bitmaps pass through untouched with 1.
INT16 TranslateToBand(void*& dev, std::int32_t* x, std::int32_t* y) {
    if (!IsDevice(dev)) return 1;
    PDEVICE* pdev = AsDevice(dev);
    // Set before the draft test, so a draft pass still records that something was drawn;
    // kBandFlagBandDrawn below is set only when the call goes on to the band.
    pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagDrawn);
    if (pdev->job.bBandFlags & kBandFlagDraft) return 0;
    // The band origin is kept in finer units than the call's coordinates when the shift is not 0.
    // With origin 600 and shift 1, x = 350 becomes 350 - 300 = 50.
    const int shift = pdev->band.wCoordShift;
    if (x) *x -= static_cast<i32>(pdev->band.xBandOrigin) >> shift;
    if (y) *y -= static_cast<i32>(pdev->band.yBandOrigin) >> shift;
    pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagBandDrawn);
    dev = &pdev->band.bmBand;
    return 1;
}

// Maps raster operations that use only pattern and destination to the binary operation with the
// same truth table; 0 means no mapping, and the caller does a full blit. For example 0x5A (pattern
// XOR destination) gives 7 and 0xF0 (pattern copy) gives 13. With `mono` set, all-black and
// all-white also give 0, which keeps them away from the dither filler.
INT16 Rop3ToRop2(DWORD Rop3, bool mono) {
    switch (win::rop3_index(Rop3)) {
        case 0x00: return mono ? 0 : 1;
        case 0x05: return 2;
        case 0x0A: return 3;
        case 0x0F: return 4;
        case 0x50: return 5;
        case 0x5A: return 7;
        case 0x5F: return 8;
        case 0xA0: return 9;
        case 0xA5: return 10;
        case 0xAF: return 12;
        case 0xF0: return 13;
        case 0xF5: return 14;
        case 0xFA: return 15;
        case 0xFF: return mono ? 0 : 16;
        default: return 0;
    }
}

// Rebuilds colour planes 0 to 2 of a kKindPm5 brush from its plane 3: nonzero cells become white,
// zero cells take the text colour. Text colour 0x00203040 puts 0x40, 0x30 and 0x20 in the three
// planes. The brush is changed in place, but plane 3 is only read, so the next fill can colour it
// again with another text colour.
void ColorizeBrushPattern(void* lpPBrush, const DRAWMODE* lpDrawMode) {
    BandBrush* b = BrushOf(lpPBrush);
    if (!b || !lpDrawMode || BrushKind(*b) != kKindPm5) return;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 3; ++k)
                b->abPlanes[k][r][c] =
                    b->abPlanes[3][r][c] != 0 ? BYTE{0xFF} : static_cast<BYTE>(lpDrawMode->TextColor >> (8 * k));
}

INT16 PatBltRows(void* dest, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, void* lpPBrush,
                 INT16 code, const DRAWMODE* lpDrawMode, INT16 colourWord) {
    // The fill works on its own copy of the draw mode, so the Rop2 set here does not leak into the
    // caller's. Without a draw mode the other fields are zero.
    DRAWMODE mode{};
    if (lpDrawMode) mode = *lpDrawMode;
    mode.Rop2 = code;
    const BandBitmap d = Header(dest);
    const bool colour = IsColourRoad(d, colourWord);
    const bool renderer = colour && IsColorBitmap(d);
    if (renderer && lpPBrush && Tuning().Pm5PdevicePattern) ColorizeBrushPattern(lpPBrush, &mode);
    // Rows and spans outside the bitmap draw nothing: skip them here, and keep
    // the span inside 16 bits.
    const i32 y0 = std::max<i32>(y, 0), y1 = std::min<i32>(y + std::max<i32>(cy, 0), d.bmHeight);
    // Both ends are clamped to the bitmap: x = -5 with cx = 20 gives the span 0 to 15. A negative
    // width counts as 0 and leaves an empty span.
    const i32 x1 = std::clamp<i32>(x, 0, d.bmWidth);
    const i32 x2 = std::clamp<i32>(x + std::max<i32>(cx, 0), 0, d.bmWidth);
    // Stays 1 when no row is inside the bitmap; only the GDI branch below replaces it, with the
    // result of the last row.
    INT16 result = 1;
    for (i32 r = y0; r < y1; ++r) {
        // One scanline record: the first point carries the row in y, the second carries the span's
        // start and end, both x values.
        GPOINT record[2] = {{0, static_cast<INT16>(r)}, {static_cast<INT16>(x1), static_cast<INT16>(x2)}};
        // This branch reads the brush's dither without a null test, so a mono call needs a brush;
        // BlitToBand makes sure of that through FillerTakes.
        if (!colour) {
            FillScanlineSpans(d, 2, record, static_cast<PhysicalBrush*>(lpPBrush)->abDither, &mode);
        } else if (renderer) {
            BandOutputScanlines(d, win::OS_SCANLINES, 2, record, nullptr, BrushOf(lpPBrush), &mode, nullptr);
        } else {
            result = win::DMOUTPUT(dest, win::OS_SCANLINES, 2, record, nullptr, GdiBrushPart(lpPBrush), &mode,
                                   nullptr);
        }
    }
    return result;
}

// Expects destination coordinates already relative to `dest`, but translates a device source
// itself. It then picks the drawer: GDI for a one-bit bitmap in a colour context, row fills for
// operations without a source, the band renderer for other colour blits, and GDI again for
// whatever the mono filler does not take.
INT16 BlitToBand(void* dest, std::int32_t DestX, std::int32_t DestY, void* lpSrcDev, std::int32_t SrcX,
                 std::int32_t SrcY, std::int32_t xExt, std::int32_t yExt, DWORD Rop3, void* lpPBrush,
                 DRAWMODE* lpDrawMode, INT16 colourWord) {
    const BandBitmap d = Header(dest);
    if (!d.bmBits) return 0;
    // A source that is the printer itself is read through its band, in the
    // band's coordinates; a vector page has no band to read.
    void* src = lpSrcDev;
    if (IsDevice(src)) {
        PDEVICE* sp = AsDevice(src);
        if (sp->page.bHpgl2 || !sp->band.bmBand.bmBits) return 0;
        // The source has its own origin and shift, which need not be those of the destination, so
        // it is moved separately here.
        SrcX -= static_cast<i32>(sp->band.xBandOrigin) >> sp->band.wCoordShift;
        SrcY -= static_cast<i32>(sp->band.yBandOrigin) >> sp->band.wCoordShift;
        src = &sp->band.bmBand;
    }
    if (IsColourRoad(d, colourWord)) {
        if (!IsColorBitmap(d)) return DmBlit(dest, d, DestX, DestY, src, SrcX, SrcY, xExt, yExt, Rop3, lpPBrush, lpDrawMode);
        // A nonzero code means the operation does not depend on the source, so the source
        // arguments can be dropped.
        if (const INT16 code = Rop3ToRop2(Rop3, false))
            return PatBltRows(dest, DestX, DestY, xExt, yExt, lpPBrush, code, lpDrawMode, colourWord);
        BandBitmap s{};
        if (src) s = Header(src);
        return BandBitBlt(d, DestX, DestY, src ? &s : nullptr, SrcX, SrcY, xExt, yExt, Rop3, BrushOf(lpPBrush),
                          lpDrawMode);
    }
    // Both tests must pass for the dither filler; if either the brush or the operation does not
    // fit, control falls through to GDI below.
    if (FillerTakes(lpPBrush))
        if (const INT16 code = Rop3ToRop2(Rop3, true))
            return PatBltRows(dest, DestX, DestY, xExt, yExt, lpPBrush, code, lpDrawMode, colourWord);
    return DmBlit(dest, d, DestX, DestY, src, SrcX, SrcY, xExt, yExt, Rop3, lpPBrush, lpDrawMode);
}

INT16 BITBLT(void* lpDestDev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
             INT16 yExt, DWORD Rop3, void* lpPBrush, DRAWMODE* lpDrawMode) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev) return 0;
    if (!IsDevice(lpDestDev))
        return BlitToBand(lpDestDev, DestX, DestY, lpSrcDev, SrcX, SrcY, xExt, yExt, Rop3, lpPBrush, lpDrawMode,
                          CurrentColor().dc.wColor);
    PDEVICE* pdev = AsDevice(lpDestDev);
    const INT16 colourWord = pdev->colorState.wColor;
    // HP-GL/2 pages leave here with untranslated page coordinates, before any band state is
    // touched.
    if (pdev->page.bHpgl2)
        return HpglBitBlt(pdev, DestX, DestY, lpSrcDev, SrcX, SrcY, xExt, yExt, Rop3, lpPBrush, lpDrawMode,
                          colourWord);
    // In a text-only pass graphics are skipped but reported as done.
    if (IsTextOnlyPass(pdev)) return 1;
    void* dest = lpDestDev;
    i32 x = DestX, y = DestY;
    // 0 here means a draft pass, which is answered as success.
    if (!TranslateToBand(dest, &x, &y)) return 1;
    // Applies only outside colour word 2, to a plain pattern copy on a background that is not
    // white. The null tests on brush and draw mode must stay ahead of the reads that follow them.
    if (Tuning().ConvNwBkColor && colourWord != kColourWord && Rop3 == win::PATCOPY && lpPBrush && lpDrawMode &&
        StoredBrushStyle(*static_cast<PhysicalBrush*>(lpPBrush)) == win::BS_PATTERN &&
        !win::phys_is_white(lpDrawMode->bkColor)) {
        const DWORD t = lpDrawMode->TextColor;
        if (RgbToGrey16(static_cast<BYTE>(t), static_cast<BYTE>(t >> 8), static_cast<BYTE>(t >> 16)) > 128)
            lpDrawMode->TextColor = 0x00202020u;  // light text on a pattern would vanish: into the caller's mode
    }
    return BlitToBand(dest, x, y, lpSrcDev, SrcX, SrcY, xExt, yExt, Rop3, lpPBrush, lpDrawMode, colourWord);
}

// Moves points and clip rectangle into band coordinates for a device, using a point buffer the
// device keeps between calls, then chooses the drawer. A memory bitmap skips the whole device part
// and is drawn with the caller's own points.
INT16 OutputToBand(void* dev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
                   DRAWMODE* lpDrawMode, GRECT* lpClipRect) {
    void* dest = dev;
    GPOINT* points = lpPoints;
    GRECT clipCopy{};
    GRECT* clip = lpClipRect;
    INT16 colourWord = CurrentColor().dc.wColor;
    PDEVICE* pdev = nullptr;
    if (IsDevice(dev)) {
        pdev = AsDevice(dev);
        LoadCallColorState(dev);
        colourWord = pdev->colorState.wColor;
        if (!pdev->band.bmBand.bmBits) return 0;
        if (count < 0) return 0;
        PdevOwned& owned = pdev->owned;
        // The buffer only grows. Handle and capacity are updated after the allocation has
        // succeeded, so a failure leaves the old block and its recorded size valid. A count of 0
        // still allocates room for one point, so there is a handle to lock.
        if (count > owned.cPointsMax || owned.hPoints == 0) {
            // A 32-bit size: 16,384 points and more do not wrap.
            const DWORD size = static_cast<DWORD>(std::max<i32>(count, 1)) * sizeof(GPOINT);
            const win::HGLOBAL h = owned.hPoints ? win::GlobalReAlloc(owned.hPoints, size, win::GMEM_MOVEABLE)
                                                 : win::GlobalAlloc(win::GMEM_MOVEABLE, size);
            if (!h) return 0;
            owned.hPoints = h;
            owned.cPointsMax = std::max<INT16>(count, 1);
        }
        // Locked even when no point needs moving; each way out after this line has to unlock it
        // once.
        auto* buffer = static_cast<GPOINT*>(win::GlobalLock(owned.hPoints));
        if (!buffer) return 0;
        const i32 ox = static_cast<i32>(pdev->band.xBandOrigin) >> pdev->band.wCoordShift;
        const i32 oy = static_cast<i32>(pdev->band.yBandOrigin) >> pdev->band.wCoordShift;
        // With the origin at 0 the caller's points are already band coordinates and are used
        // directly, whatever the style.
        if (ox != 0 || oy != 0) {
            switch (style) {
                case win::OS_SCANLINES:
                    if (lpPoints && count > 0) {
                        buffer[0].x = lpPoints[0].x;
                        // Only y is moved in the first record, since it holds the row and not a
                        // span.
                        buffer[0].y = Sat16(lpPoints[0].y - oy);
                        for (i32 i = 1; i < count; ++i) {  // both words of a span are x
                            buffer[i].x = Sat16(lpPoints[i].x - ox);
                            buffer[i].y = Sat16(lpPoints[i].y - ox);
                        }
                        points = buffer;
                    }
                    break;
                case win::OS_POLYLINE:
                    if (lpPoints) {
                        for (i32 i = 0; i < count; ++i) {
                            buffer[i].x = Sat16(lpPoints[i].x - ox);
                            buffer[i].y = Sat16(lpPoints[i].y - oy);
                        }
                        points = buffer;
                    }
                    break;
                case win::OS_BEGINNSCAN:
                case win::OS_ENDNSCAN:
                    // The begin and end calls carry no points to translate.
                    points = nullptr;
                    break;
                default:
                    // This return skips the common unlock at the end, so the buffer is released
                    // here.
                    win::GlobalUnlock(owned.hPoints);
                    return -1;  // GDI breaks the figure into scanlines
            }
        }
        pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagBandDrawn);
        if (lpClipRect) {
            // The clip rectangle moves by the same origin as the points; otherwise the two would
            // no longer match.
            TranslateClip(lpClipRect, ox, oy, clipCopy);
            clip = &clipCopy;
        }
        dest = &pdev->band.bmBand;
    }

    // Taken after `dest` may have been switched to the band, so the choices below look at the
    // bitmap really drawn on.
    const BandBitmap d = Header(dest);
    INT16 result;
    if (IsColourRoad(d, colourWord)) {
        if (IsColorBitmap(d)) {
            // The band renderer handles only scanlines. Begin and end are acknowledged with 1, and
            // any other style gets -1, so that GDI sends the figure again as scanlines.
            if (style == win::OS_SCANLINES)
                result = BandOutputScanlines(d, style, count, points, PenOf(lpPPen), BrushOf(lpPBrush), lpDrawMode,
                                             clip);
            else if (style == win::OS_BEGINNSCAN || style == win::OS_ENDNSCAN)
                result = 1;
            else
                result = -1;
        } else {
            result = win::DMOUTPUT(dest, style, count, points, GdiPenPart(lpPPen), GdiBrushPart(lpPBrush), lpDrawMode,
                                   clip);
        }
    } else if (style == win::OS_SCANLINES && FillerTakes(lpPBrush)) {
        result = FillScanlineSpans(d, count, points, static_cast<PhysicalBrush*>(lpPBrush)->abDither, lpDrawMode);
    } else {
        result = win::DMOUTPUT(dest, style, count, points, GdiPenPart(lpPPen), GdiBrushPart(lpPBrush), lpDrawMode,
                               clip);
    }
    // Must follow the drawing, because `points` may still refer to the locked buffer until then.
    if (pdev) win::GlobalUnlock(pdev->owned.hPoints);
    return result;
}

INT16 OUTPUT(void* lpDestDev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
             DRAWMODE* lpDrawMode, GRECT* lpClipRect) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev) return 0;
    if (IsDevice(lpDestDev)) {
        PDEVICE* pdev = AsDevice(lpDestDev);
        if (pdev->page.bHpgl2) {
            // The result of HpglOutput is not passed on; the call reports 1 on a vector page.
            HpglOutput(pdev, style, count, lpPoints, lpPPen, lpPBrush, lpDrawMode, lpClipRect);
            return 1;
        }
        // OutputToBand does not go through TranslateToBand, so the drawn flag and the draft test
        // are handled here. The flag is set first, so text-only and draft passes record the
        // drawing too.
        pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagDrawn);
        if (IsTextOnlyPass(pdev)) return 1;
        if (pdev->job.bBandFlags & kBandFlagDraft) return 0;
    }
    return OutputToBand(lpDestDev, style, count, lpPoints, lpPPen, lpPBrush, lpDrawMode, lpClipRect);
}

DWORD PIXEL(void* lpDestDev, INT16 x, INT16 y, DWORD PhysColor, DRAWMODE* lpDrawMode) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev) return kPixelFailed;
    if (!IsDevice(lpDestDev)) {
        if (!Header(lpDestDev).bmBits) return kPixelFailed;
        // `false` keeps memory bitmaps away from the driver's own one-bit writer, which is meant
        // for device bands.
        return PixelOn(lpDestDev, false, x, y, PhysColor, lpDrawMode);
    }
    PDEVICE* pdev = AsDevice(lpDestDev);
    if (pdev->page.bHpgl2) return HpglPixel(pdev, x, y, PhysColor, lpDrawMode);
    if (!pdev->band.bmBand.bmBits) return kPixelFailed;
    if (IsTextOnlyPass(pdev)) return 1;
    // Must exist before PixelOn copies the header, or the copy would hold the narrow width. Its
    // destructor restores the width on each return below.
    const LandscapeWidth widened(pdev);
    void* dest = lpDestDev;
    i32 bx = x, by = y;
    if (!TranslateToBand(dest, &bx, &by)) return 1;
    return PixelOn(dest, true, bx, by, PhysColor, lpDrawMode);
}

// Unlike PIXEL, it has no vector-page or text-only branch; a band without bits is answered with 1
// by ScanOn.
INT16 SCANLR(void* lpDestDev, INT16 x, INT16 y, DWORD PhysColor, INT16 style) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev) return 1;
    if (!IsDevice(lpDestDev)) return ScanOn(lpDestDev, x, y, PhysColor, style);
    PDEVICE* pdev = AsDevice(lpDestDev);
    const LandscapeWidth widened(pdev);
    void* dest = lpDestDev;
    i32 bx = x, by = y;
    if (!TranslateToBand(dest, &bx, &by)) return 1;
    return ScanOn(dest, bx, by, PhysColor, style);
}

// Converts in the direction lpPColor selects: null asks for the logical colour of a physical one,
// non-null stores the physical colour for a logical one. A device is examined through its band
// header only, so no drawn flag is set.
DWORD COLORINFO(void* lpDestDev, DWORD ColorIn, DWORD* lpPColor) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev) return 0;
    void* bitmap = lpDestDev;
    INT16 colourWord = CurrentColor().dc.wColor;
    if (IsDevice(lpDestDev)) {
        bitmap = &AsDevice(lpDestDev)->band.bmBand;
        colourWord = AsDevice(lpDestDev)->colorState.wColor;
    }
    const BandBitmap b = Header(bitmap);
    if (IsColourRoad(b, colourWord)) {
        if (!lpPColor) return ColorInfoPlain(ColorIn);  // physical colour -> its logical RGB
        *lpPColor = ColorInfoMatched(ColorIn);          // logical RGB -> the physical colour
        return ColorIn;
    }
    DWORD result = win::DMCOLORINFO(bitmap, ColorIn, lpPColor);
    if (b.bmPlanes == 1 && lpPColor) {
        // On a one-plane bitmap GDI's answer is replaced by a grey with equal red, green and blue:
        // g = 0x4C gives 0x004C4C4C. Only the top byte that DMCOLORINFO stored in *lpPColor is
        // kept.
        const DWORD g = RgbToGrey16(RgbRed(ColorIn), RgbGreen(ColorIn), RgbBlue(ColorIn));
        result = g | (g << 8) | (g << 16);
        *lpPColor = (*lpPColor & 0xFF000000u) | result;
    }
    return result;
}

// A null callback or an object type other than pen and brush returns 1 without enumerating
// anything. Targets that are not devices get the full, non-HP-GL/2 lists.
INT16 ENUMOBJ(void* lpDestDev, INT16 style, win::EnumObjCallback lpCallback, void* lpClientData) {
    LoadCallColorState(lpDestDev);
    if (!lpCallback) return 1;
    const bool hpgl = IsDevice(lpDestDev) && AsDevice(lpDestDev)->page.bHpgl2;
    if (style == win::OBJ_PEN) return EnumPens(lpCallback, lpClientData, hpgl);
    if (style == win::OBJ_BRUSH) return EnumBrushes(lpCallback, lpClientData, hpgl);
    return 1;
}

// Returns 0 without looking at the bitmap arguments; loading the colour state is its only effect.
// FASTBORDER and SETATTRIBUTE below behave the same way.
INT16 DEVICEBITMAP(void* lpDestDev, INT16, win::BITMAP*, BYTE*) {
    LoadCallColorState(lpDestDev);
    return 0;
}

INT16 FASTBORDER(GRECT*, INT16, INT16, DWORD, void* lpDestDev, void*, DRAWMODE*, GRECT*) {
    LoadCallColorState(lpDestDev);
    return 0;
}

INT16 SETATTRIBUTE(void* lpDestDev, INT16, INT16, INT16) {
    LoadCallColorState(lpDestDev);
    return 0;
}

}  // namespace morvexa

// GDI calls the exports through these types.
static_assert(std::is_same_v<decltype(&morvexa::BITBLT), win::BitBltProc>);
// A changed parameter or return type stops the build here, instead of letting GDI call through a
// pointer of the wrong type.
static_assert(std::is_same_v<decltype(&morvexa::OUTPUT), win::OutputProc>);
static_assert(std::is_same_v<decltype(&morvexa::PIXEL), win::PixelProc>);
static_assert(std::is_same_v<decltype(&morvexa::SCANLR), win::ScanLRProc>);
static_assert(std::is_same_v<decltype(&morvexa::COLORINFO), win::ColorInfoProc>);
static_assert(std::is_same_v<decltype(&morvexa::ENUMOBJ), win::EnumObjProc>);
static_assert(std::is_same_v<decltype(&morvexa::REALIZEOBJECT), win::RealizeObjectProc>);
