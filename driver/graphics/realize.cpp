// REALIZEOBJECT for pens and brushes (physobj.h); fonts are realized in
// driver/fonts (physfont.h). Every physical object holds
// two realizations of the same logical object: the band renderer's (for the
// driver's own 3-plane format) and GDI's (for everything GDI draws itself,
// the mono band above all).
#include <algorithm>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/fonts/physfont.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/halftone.h"
#include "driver/graphics/physobj.h"

namespace morvexa {

namespace {

constexpr DWORD kRgbMask = 0x00FFFFFFu;

int Grey16(DWORD rgb) { return (5 * RgbRed(rgb) + 9 * RgbGreen(rgb) + 2 * RgbBlue(rgb)) / 16; }

// GDI's drawing functions get the band's bitmap header for a device.
void* DmDevice(void* dev) {
    if (IsDevice(dev)) return &static_cast<PDEVICE*>(dev)->band.bmBand;
    return dev;
}

// The working copy of a pen that the band and GDI realize: the settings
// turn coloured pens grey or black, and thin coloured lines always print
// black (a 1-dot line in a light colour vanishes on paper).
win::LOGPEN ModifyPen(win::LOGPEN pen) {
    const DWORD rgb = pen.lopnColor & kRgbMask;
    const std::int16_t key = gModule.startup.tuning.W95PenModify;
    if (key != 0 && rgb != 0) {
        const int g = Grey16(rgb);
        if (g != 255) {
            if (key == 2)
                pen.lopnColor = 0;
            else if (g < 127)
                pen.lopnColor = MakeRgb(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g));
            else
                pen.lopnColor = 0x007E7E7Eu;
        }
    }
    if ((pen.lopnWidth.x == 0 || pen.lopnWidth.x == 1) && (pen.lopnColor & kRgbMask) != kRgbMask) pen.lopnColor = 0;
    return pen;
}

DWORD RealizePhysicalPen(void* dev, void* lpLogObj, void* lpPhysObj, void* xform) {
    if (!lpLogObj) return 0;
    win::LOGPENBLOCK given;
    std::memcpy(&given, lpLogObj, sizeof given);
    win::LOGPENBLOCK modified = given;
    modified.pen = ModifyPen(given.pen);
    void* dm = DmDevice(dev);
    if (!lpPhysObj) {
        const DWORD gdi = win::DMREALIZEOBJECT(dm, win::OBJ_PEN, &modified, nullptr, xform);
        return gdi ? gdi + kGdiPenOffset : 0;
    }
    PhysicalPen& phys = *static_cast<PhysicalPen*>(lpPhysObj);
    // The stored copy is the pen as the application gave it: 10 bytes of
    // LOGPEN and the two words after it, the colour's top byte cleared.
    std::memset(phys.abLogPen, 0, sizeof phys.abLogPen);
    std::memset(phys.abSpare, 0, sizeof phys.abSpare);
    given.pen.lopnColor &= kRgbMask;
    std::memcpy(phys.abLogPen, &given, 14);
    const INT16 band = RealizeBandObject(dev, win::OBJ_PEN, &modified.pen, &phys.band, 0);
    const DWORD gdi = win::DMREALIZEOBJECT(dm, win::OBJ_PEN, &modified, GdiPenPart(lpPhysObj), xform);
    return band && gdi ? static_cast<DWORD>(band) : 0;
}

void StoreLogBrush(PhysicalBrush& phys, const win::LOGBRUSH& lb, DWORD storedColor) {
    win::LOGBRUSH copy = lb;
    copy.lbColor = storedColor;
    copy.lbBkColor &= kRgbMask;
    std::memset(phys.abLogBrush, 0, sizeof phys.abLogBrush);
    std::memcpy(phys.abLogBrush, &copy, sizeof copy);
}

void DitherFromRows(const BYTE rows[8], BYTE out[32]) {
    for (int i = 0; i < 16; ++i) out[2 * i] = out[2 * i + 1] = rows[i % 8];
}

// The Pm5PdevicePattern road: GDI paints the pattern with its own brush into
// a 32 x 8 one-bit bitmap, and the driver keeps the first byte of each row as
// a one-bit pattern of its own (kind 5A00h).
DWORD RealizePm5Brush(void* dev, const win::LOGBRUSHBLOCK& block, PhysicalBrush& phys, void* origin) {
    void* dm = DmDevice(dev);
    void* gdiPart = GdiBrushPart(&phys);
    if (!win::DMREALIZEOBJECT(dm, win::OBJ_BRUSH, const_cast<win::LOGBRUSHBLOCK*>(&block), gdiPart, origin))
        return 0;
    BYTE bits[8 * 4] = {};
    win::BITMAP tile{};
    tile.bmWidth = 32;
    tile.bmHeight = 8;
    tile.bmWidthBytes = 4;
    tile.bmPlanes = 1;
    tile.bmBitsPixel = 1;
    tile.bmBits = bits;
    tile.bmWidthPlanes = sizeof bits;
    tile.bmlpPDevice = IsDevice(dev) ? dev : nullptr;
    win::DRAWMODE mode{};
    mode.Rop2 = win::R2_COPYPEN;
    mode.bkMode = win::OPAQUE;
    mode.bkColor = win::kPhysWhite;
    mode.TextColor = win::kPhysBlack;
    // A pattern smaller than 8 x 8 repeats, so the first 8 rows and columns
    // are always painted.
    const win::BITMAP& pat = *block.lpPattern;
    const INT16 w = static_cast<INT16>(std::clamp<int>(pat.bmWidth, 8, 32));
    win::DMBITBLT(&tile, 0, 0, nullptr, 0, 0, w, 8, win::PATCOPY, gdiPart, &mode);
    BYTE rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = bits[r * 4];
    std::memcpy(phys.band.abMask, rows, 8);
    std::memcpy(phys.abPatternRows, rows, 8);
    DitherFromRows(rows, phys.abDither);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const BYTE v = (rows[r] & (0x80 >> c)) ? 0xFF : 0x00;
            phys.band.abPlanes[3][r][c] = v;
            // Until the draw mode colours it: black where the grey plane is clear.
            for (int k = 0; k < 3; ++k) phys.band.abPlanes[k][r][c] = v;
        }
    phys.band.wKind = kKindPm5;
    StoreLogBrush(phys, block.brush, block.brush.lbColor & kRgbMask);
    phys.fSolid = 0;
    return win::DMREALIZEOBJECT(dm, win::OBJ_BRUSH, const_cast<win::LOGBRUSHBLOCK*>(&block), gdiPart, origin) | 1;
}

DWORD RealizePhysicalBrush(void* dev, void* lpLogObj, void* lpPhysObj, void* origin) {
    if (!lpLogObj) return 0;
    const auto& block = *static_cast<const win::LOGBRUSHBLOCK*>(lpLogObj);
    const win::LOGBRUSH& lb = block.brush;
    void* dm = DmDevice(dev);
    auto* logObj = const_cast<win::LOGBRUSHBLOCK*>(&block);
    if (!lpPhysObj) {
        const DWORD gdi = win::DMREALIZEOBJECT(dm, win::OBJ_BRUSH, logObj, nullptr, origin);
        return gdi ? kBandBrushSize + gdi + (kGdiBrushOffset - kBandBrushSize) : 0;
    }
    PhysicalBrush& phys = *static_cast<PhysicalBrush*>(lpPhysObj);
    if (lb.lbStyle == win::BS_PATTERN && block.lpPattern && block.lpPattern->bmBits &&
        gModule.startup.tuning.Pm5PdevicePattern)
        return RealizePm5Brush(dev, block, phys, origin);

    const DWORD originWord = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(origin));
    const INT16 band = RealizeBandObject(dev, win::OBJ_BRUSH, &block, &phys.band, originWord);
    if (band) {
        const DWORD rgb = lb.lbColor & kRgbMask;
        if (RgbRed(rgb) == RgbGreen(rgb) && RgbGreen(rgb) == RgbBlue(rgb))
            phys.band.wKind = static_cast<WORD>(phys.band.wKind | kKindGreyBit);
        phys.fSolid = 0;
        std::memset(phys.abDither, 0, sizeof phys.abDither);
        std::memset(phys.abPatternRows, 0, sizeof phys.abPatternRows);
        // The style as the band part took it: unknown styles and hatches
        // are solid brushes.
        WORD style = lb.lbStyle > win::BS_PATTERN ? win::BS_SOLID : lb.lbStyle;
        if (style == win::BS_HATCHED && (lb.lbHatch < 0 || lb.lbHatch > win::HS_DIAGCROSS)) style = win::BS_SOLID;
        DWORD stored = rgb;
        if (style == win::BS_SOLID || style == win::BS_PATTERN) BuildBrushDither(dev, Grey16(rgb), phys.abDither);
        if (style == win::BS_PATTERN) {
            const BandBitmap pb = BandOf(*block.lpPattern);
            for (int r = 0; r < 8; ++r) phys.abPatternRows[r] = BandRowPtr(pb, 0, r % pb.bmHeight)[0];
            if (IsColorBitmap(pb)) {
                stored = 0xFFFFFFFFu;
            } else {
                stored = lb.lbBkColor & kRgbMask;
                if (stored == kRgbMask) stored = 0;
            }
        }
        StoreLogBrush(phys, lb, stored);
        if (style == win::BS_SOLID) phys.fSolid = 1;
    }
    const DWORD gdi = win::DMREALIZEOBJECT(dm, win::OBJ_BRUSH, logObj, GdiBrushPart(lpPhysObj), origin);
    return band && gdi ? static_cast<DWORD>(band) : 0;
}

}  // namespace

WORD StoredBrushStyle(const PhysicalBrush& b) {
    WORD style;
    std::memcpy(&style, b.abLogBrush, sizeof style);
    return style;
}

int AdjustGrey(int grey) {
    const DcColorState& cs = CurrentColor().dc;
    int g = grey + cs.wContrast;
    g = g + (g - 128) * cs.wBrightness / 128;
    return std::clamp(g, 0, 255);
}

void BuildBrushDither(const void* dev, int grey, BYTE out[32]) {
    grey = std::clamp(grey, 0, 255);
    if (!IsDevice(dev)) {
        if (grey == 255) {
            std::memset(out, 0xFF, 32);
            return;
        }
        DitherFromRows(dither::kMemoryPatterns[static_cast<std::size_t>(grey / 8)].data(), out);
        return;
    }
    const PDEVICE* pdev = static_cast<const PDEVICE*>(dev);
    const int level = AdjustGrey(grey);
    const int set = pdev->page.bMonoDither ? 1 : 0;
    if (pdev->mode.wResolution == 600 && gModule.startup.tuning.Use600Brush) {
        const WORD id = set ? dither::kHalftoneClusteredId : dither::kHalftoneDispersedId;
        LoadHalftonePattern(id, dither::kHalftoneBytes);
        // Without the resource the 8 x 8 screens below stand in.
        if (HalftoneCacheId() == id) {
            std::memcpy(out, HalftoneCache() + level * dither::kHalftoneLevelBytes, 32);
            return;
        }
    }
    DitherFromRows(dither::kBrushSets[static_cast<std::size_t>(set)][static_cast<std::size_t>(level / 4)].data(),
                   out);
}

DWORD REALIZEOBJECT(void* lpDestDev, INT16 style, void* lpLogObj, void* lpPhysObj, void* lpXformOrOrigin) {
    LoadCallColorState(lpDestDev);
    switch (style) {
        case win::OBJ_PEN:
            return RealizePhysicalPen(lpDestDev, lpLogObj, lpPhysObj, lpXformOrOrigin);
        case win::OBJ_BRUSH:
            return RealizePhysicalBrush(lpDestDev, lpLogObj, lpPhysObj, lpXformOrOrigin);
        case win::OBJ_FONT:
            return RealizeFont(lpDestDev, lpLogObj, lpPhysObj, lpXformOrOrigin);
        case -win::OBJ_FONT:
            return DeleteFont(lpDestDev, lpPhysObj);
        case -win::OBJ_PEN:
            return win::DMREALIZEOBJECT(DmDevice(lpDestDev), style, lpLogObj, GdiPenPart(lpPhysObj), lpXformOrOrigin);
        case -win::OBJ_BRUSH:
            return win::DMREALIZEOBJECT(DmDevice(lpDestDev), style, lpLogObj, GdiBrushPart(lpPhysObj),
                                        lpXformOrOrigin);
        default:
            return win::DMREALIZEOBJECT(DmDevice(lpDestDev), style, lpLogObj, lpPhysObj, lpXformOrOrigin);
    }
}

}  // namespace morvexa
