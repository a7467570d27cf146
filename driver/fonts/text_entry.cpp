// STRBLT and EXTTEXTOUT: printer fonts go to the text engine (text_core.cpp),
// GDI's own fonts and every memory bitmap take the band path: drawn into the
// band by the raster-font engine (colour) or by GDI (mono), never in the
// page's text-only pass.
#include <algorithm>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/fonts/band_text.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/band_render.h"
#include "driver/graphics/gfx_entry.h"
#include "platform/kernel/memory.h"

namespace morvexa {

using win::GRECT;
using win::INT16;

namespace {

// Returned for missing arguments, a null string with a non-zero count, and a bitmap or band
// without bits. Text that is clipped away, or skipped in the text-only or draft pass, returns 0
// instead, so a caller can tell the two apart.
constexpr DWORD kNoText = 0x80000000u;
constexpr WORD kDeviceFontType = 0x0080;
constexpr WORD kDriverTrueType = 0x0100;
// GDI's own font images hold their FONTINFO here, behind the 2.0/3.0 header.
constexpr DWORD kImageFontOffset = 66;
// Both glyph table offsets count from the start of the global block, not from the FONTINFO, which
// lies 66 bytes further in. A 3.0 entry has 6 bytes (width, 32-bit offset), a 2.0 entry 4 (width,
// 16-bit offset).
constexpr DWORD kGlyphTable3 = 148;
constexpr DWORD kGlyphTable2 = 118;

BandTextCalls gCalls = {&win::DMEXTTEXTOUT, &BandExtTextOut};

const TuningVars& Tuning() { return gModule.startup.tuning; }

PDEVICE* AsDevice(void* dev) { return static_cast<PDEVICE*>(dev); }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and put
// the text on the other side of the page.
std::int16_t Clamp16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)); }

// Cuts a down to b in place, so a is changed even when the result is false. Right and bottom are
// exclusive: rectangles that only share an edge do not intersect.
bool Intersect(GRECT& a, const GRECT& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.left < a.right && a.top < a.bottom;
}

// The glyph entry after a GDI font's last character, saved so that every
// return puts it back byte for byte.
struct NullColumn {
    // A non-null entry means the destructor will write saved back. Setting it to null cancels
    // that.
    BYTE* entry = nullptr;  // inside the font's block
    int size = 0;           // 6 (3.0) or 4 (2.0)
    BYTE saved[6] = {};
    const BYTE* block = nullptr;
    DWORD blockSize = 0;

    ~NullColumn() {
        if (entry) std::memcpy(entry, saved, static_cast<std::size_t>(size));
    }
    // Reads 4 offset bytes of a 3.0 entry or 2 of a 2.0 entry. The zeroed high part makes both
    // comparable as one DWORD.
    DWORD Offset() const {
        DWORD v = 0;
        std::memcpy(&v, entry + 2, static_cast<std::size_t>(size - 2));
        return v;
    }
    // Turns the entry into a glyph 8 pixels wide, one byte column, whose bits start at the given
    // offset. For a 2.0 entry only the low two bytes of the offset are written.
    void PointAt(WORD bits) {
        const WORD width = 8;
        std::memcpy(entry, &width, 2);
        const DWORD off = bits;
        std::memcpy(entry + 2, &off, static_cast<std::size_t>(size - 2));
    }
};

// Finds the entry of a font image GDI made (FONTINFO at offset 66 of its
// block); false for any other font record.
bool FindNullColumn(const win::FONTINFO* font, NullColumn& nc, WORD* version) {
    win::HGLOBAL h = 0;
    DWORD off = 0;
    if (!win::global_block_of(font, &h, &off) || off != kImageFontOffset) return false;
    const DWORD size = win::GlobalSize(h);
    BYTE* block = reinterpret_cast<BYTE*>(const_cast<win::FONTINFO*>(font)) - kImageFontOffset;
    WORD v = 0;
    std::memcpy(&v, block, 2);
    const BYTE first = font->dfFirstChar, last = font->dfLastChar;
    if (last < first) return false;
    // Index of the entry just past the last character. With characters 32 to 255 it is 224, so a
    // 3.0 entry lies at 148 + 224 * 6 = 1492, and the block must hold at least 1498 bytes.
    const DWORD index = DWORD{last} - first + 1;
    const bool three = v >= 0x300;
    const int esize = three ? 6 : 4;
    const DWORD at = (three ? kGlyphTable3 : kGlyphTable2) + index * static_cast<DWORD>(esize);
    if (at + static_cast<DWORD>(esize) > size) return false;
    nc.entry = nullptr;
    nc.size = esize;
    nc.block = block;
    nc.blockSize = size;
    std::memcpy(nc.saved, block + at, static_cast<std::size_t>(esize));
    // Set only after saved is filled. Any failure above leaves entry null, and the destructor then
    // writes nothing.
    nc.entry = block + at;
    *version = v;
    return true;
}

// The bytes of the column the entry names are blank (or lie outside the block).
bool ColumnIsBlank(const NullColumn& nc, const win::FONTINFO* font) {
    const DWORD off = nc.Offset();
    const DWORD n = font->dfPixHeight;
    // The first test keeps blockSize - off from going below zero. Comparing n with that difference
    // avoids an off + n that could wrap past 32 bits.
    if (off >= nc.blockSize || n > nc.blockSize - off) return true;
    return IsBlankBits(nc.block + off, static_cast<WORD>(n)) != 0;
}

// Draws into the colour band with two temporary changes: the band's bmType, and the entry after
// the font's last character. Bit 0 of the mode allows the entry change, mode 3 also spares a
// column that is already blank, and mode 2 only sets bmType to 1.
DWORD ColourBandText(PDEVICE* pdev, INT16 x, INT16 y, GRECT* clip, const BYTE* str, INT16 count,
                     const win::FONTINFO* font, win::DRAWMODE* dm, win::TEXTXFORM* xform, INT16* widths,
                     GRECT* opaque, WORD options) {
    const std::int16_t mode = Tuning().ModifyNullColumn;
    BandBitmap& band = pdev->band.bmBand;
    const INT savedType = band.bmType;
    band.bmType = mode == 2 ? 1 : 0;
    NullColumn nc;
    WORD version = 0;
    if ((mode & 1) && count > 0 && (font->dfType & 0x20) == 0 && FindNullColumn(font, nc, &version)) {
        const WORD bits = static_cast<WORD>(font->dfBitsPointer & 0xFFFF);
        const bool blankTest = mode == 3;
        // A 2.0 font, an entry already at the bits, or in mode 3 a blank column needs no change,
        // so the entry is released. Otherwise it is redirected for this one call and nc puts it
        // back on return.
        if (version < 0x300 || nc.Offset() == bits || (blankTest && ColumnIsBlank(nc, font))) {
            std::memcpy(nc.entry, nc.saved, static_cast<std::size_t>(nc.size));
            nc.entry = nullptr;
        } else {
            nc.PointAt(bits);
        }
    }
    const DWORD r = gCalls.bandExtTextOut(band, x, y, clip, str, count, font, dm, xform, widths, opaque, options);
    band.bmType = savedType;
    return r;
}

DWORD MonoBandText(PDEVICE* pdev, INT16 x, INT16 y, GRECT* clip, const BYTE* str, INT16 count,
                   const win::FONTINFO* font, win::DRAWMODE* dm, win::TEXTXFORM* xform, INT16* widths,
                   GRECT* opaque, WORD options) {
    const std::int16_t mode = Tuning().ModifyNullColumn;
    // The text colour is forced to pure black or white below. Working on a copy keeps that out of
    // the caller's draw mode.
    win::DRAWMODE copy = *dm;
    copy.TextColor = IsWhiteText(dm->LTextColor, pdev->page.wWhiteTextThreshold) ? 0x00FFFFFFu : 0;
    NullColumn nc;
    WORD version = 0;
    if (mode != 0 && FindNullColumn(font, nc, &version)) {
        const DWORD bits = font->dfBitsPointer & 0xFFFF;
        const DWORD off = nc.Offset();
        // Mode 1 moves the entry only if its offset fits in 16 bits and differs from bits; the
        // other non-zero modes compare the whole offset. With bits 0x2000 and an offset of
        // 0x12000, mode 1 leaves the entry alone and mode 2 moves it.
        const bool move = mode == 1 ? ((off & 0xFFFF) != bits && (off >> 16) == 0) : off != bits;
        if (move) {
            nc.PointAt(static_cast<WORD>(bits));
        } else {
            // Nothing has been written yet, so there is nothing to restore.
            nc.entry = nullptr;
        }
    }
    const DWORD r = gCalls.dmExtTextOut(&pdev->band.bmBand, x, y, clip, reinterpret_cast<win::LPCSTR>(str), count,
                                        const_cast<win::FONTINFO*>(font), &copy, xform, widths, opaque, options);
    // A measurement hands back GDI's break error through the caller's mode.
    if (count < 0) dm->BreakErr = copy.BreakErr;
    return r;
}

// Makes a device rectangle band-relative, in 32 bits, clamped to 16.
void ToBand(const PDEVICE* pdev, GRECT& r) {
    // The band origin is stored unshifted, while rectangles are in shifted coordinates. With shift
    // 1 and origin 600, a left edge of 350 becomes 350 - 300 = 50.
    const int s = pdev->band.wCoordShift;
    const std::int32_t ox = static_cast<std::int32_t>(pdev->band.xBandOrigin) >> s;
    const std::int32_t oy = static_cast<std::int32_t>(pdev->band.yBandOrigin) >> s;
    r.left = Clamp16(r.left - ox);
    r.right = Clamp16(r.right - ox);
    r.top = Clamp16(r.top - oy);
    r.bottom = Clamp16(r.bottom - oy);
}

}  // namespace

void SetBandTextCalls(const BandTextCalls& calls) {
    if (calls.dmExtTextOut) gCalls.dmExtTextOut = calls.dmExtTextOut;
    if (calls.bandExtTextOut) gCalls.bandExtTextOut = calls.bandExtTextOut;
}
void ResetBandTextCalls() { gCalls = {&win::DMEXTTEXTOUT, &BandExtTextOut}; }

// With cBands at 4, the text-only pass is the one with index 5.
bool IsTextOnlyPass(const PDEVICE* pdev) { return pdev->band.wBandIndex == pdev->band.cBands + 1; }

void BandTextRect(const PDEVICE* pdev, GRECT* out) {
    const int s = pdev->band.wCoordShift;
    const std::int32_t x = static_cast<std::int32_t>(pdev->band.xBandOrigin) >> s;
    const std::int32_t y = static_cast<std::int32_t>(pdev->band.yBandOrigin) >> s;
    std::int32_t w = 0, h = 0;
    if (IsTextOnlyPass(pdev) || pdev->page.bHpgl2) {
        w = pdev->rcPaper.cxPrintable;
        h = pdev->rcPaper.cyPrintable;
        // A poster tile replaces the printable size only in this whole-area case; a graphics band
        // keeps its bitmap's size.
        if (pdev->band.wPosterTiles > 0) {
            w = pdev->band.wTileWidth;
            h = pdev->band.wTileHeight;
        }
    } else {
        w = pdev->band.bmBand.bmWidth;
        h = pdev->band.bmBand.bmHeight;
    }
    out->left = Clamp16(x);
    out->top = Clamp16(y);
    // Sizes are stored unshifted like the origin: origin 1200 and width 2400 with shift 1 give 600
    // to 1800.
    out->right = Clamp16(x + (w >> s));
    out->bottom = Clamp16(y + (h >> s));
}

// Expects rectangles already cut by PrepareRects, still in device coordinates, and rewrites them
// band-relative in place. They must therefore be the caller's own copies, never the application's
// rectangles.
static DWORD BandPathText(void* dev, INT16 x, INT16 y, GRECT* clip, const BYTE* str, INT16 count,
                   const win::FONTINFO* font, win::DRAWMODE* dm, win::TEXTXFORM* xform, INT16* widths,
                   GRECT* opaque, WORD options) {
    // The caller's rectangles are copies of this call's own.
    GRECT* c = clip;
    GRECT* o = opaque;
    if (!IsDevice(dev)) {
        // A memory bitmap has no band origin, so position and rectangles go through unchanged.
        const BandBitmap bm = BandOf(*static_cast<const win::BITMAP*>(dev));
        if (!bm.bmBits) return kNoText;
        return gCalls.bandExtTextOut(bm, x, y, c, str, count, font, dm, xform, widths, o, options);
    }
    PDEVICE* pdev = AsDevice(dev);
    const bool colour = IsColorPage(pdev);
    // Stands before the check for band bits and before the flags, so a measurement neither fails
    // for want of a band nor marks the page as drawn. The mono road still goes through
    // MonoBandText, which hands BreakErr back.
    if (count < 0) {
        // Measuring draws nothing and needs no band.
        if (colour) return gCalls.bandExtTextOut(pdev->band.bmBand, x, y, c, str, count, font, dm, xform, widths, o, options);
        return MonoBandText(pdev, x, y, c, str, count, font, dm, xform, widths, o, options);
    }
    if (count > 0 && !pdev->band.bmBand.bmBits) return kNoText;
    // Set before the two early returns, so text counts as drawn even in a pass that puts nothing
    // into the band. The band-drawn flag below is set only once drawing really follows.
    pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagDrawn);
    if (IsTextOnlyPass(pdev)) return 0;
    if (pdev->job.bBandFlags & kBandFlagDraft) return 0;
    pdev->job.bBandFlags = static_cast<BYTE>(pdev->job.bBandFlags | kBandFlagBandDrawn);
    const int s = pdev->band.wCoordShift;
    // Subtracted in 32 bits and clamped at the call: x -32000 with origin 2000 gives -34000, which
    // becomes -32768 rather than wrapping to 31536.
    const std::int32_t bx = std::int32_t{x} - (static_cast<std::int32_t>(pdev->band.xBandOrigin) >> s);
    const std::int32_t by = std::int32_t{y} - (static_cast<std::int32_t>(pdev->band.yBandOrigin) >> s);
    if (c) ToBand(pdev, *c);
    if (o) ToBand(pdev, *o);
    if (colour)
        return ColourBandText(pdev, Clamp16(bx), Clamp16(by), c, str, count, font, dm, xform, widths, o, options);
    return MonoBandText(pdev, Clamp16(bx), Clamp16(by), c, str, count, font, dm, xform, widths, o, options);
}

// Step of both roads: the clip and the opaque rectangle as copies, cut to
// the band, with ETO_CLIPPED and ETO_OPAQUE applied. False when the clip
// leaves nothing.
static bool PrepareRects(const PDEVICE* pdev, const GRECT* clip, const GRECT* opaque, WORD options, GRECT& clipOut,
                  bool& hasClip, GRECT& opaqueOut, bool& hasOpaque) {
    GRECT band{};
    const bool device = pdev != nullptr;
    if (device) BandTextRect(pdev, &band);
    hasClip = clip != nullptr;
    hasOpaque = opaque != nullptr;
    if (hasClip) {
        clipOut = *clip;
        if (device && !Intersect(clipOut, band)) return false;
        if (!device && (clipOut.left >= clipOut.right || clipOut.top >= clipOut.bottom)) return false;
    }
    if (hasOpaque) {
        opaqueOut = *opaque;
        // An opaque rectangle with swapped corners is put in order, whereas a clip with swapped
        // corners counts as empty and ends the call.
        if (opaqueOut.left > opaqueOut.right) std::swap(opaqueOut.left, opaqueOut.right);
        if (opaqueOut.top > opaqueOut.bottom) std::swap(opaqueOut.top, opaqueOut.bottom);
        // An opaque rectangle outside the band is merely dropped; the text itself may still be
        // visible.
        if (device) hasOpaque = Intersect(opaqueOut, band);
        else hasOpaque = opaqueOut.left < opaqueOut.right && opaqueOut.top < opaqueOut.bottom;
    }
    // Must run before the ETO_OPAQUE step, which may drop the rectangle: with ETO_CLIPPED alone it
    // still limits the text without being painted. A clip of 0 to 100 and a rectangle of 50 to 200
    // leave 50 to 100.
    if ((options & win::ETO_CLIPPED) && hasOpaque) {
        if (hasClip) {
            if (!Intersect(clipOut, opaqueOut)) return false;
        } else {
            clipOut = opaqueOut;
            hasClip = true;
        }
    }
    if (options & win::ETO_OPAQUE) {
        if (hasOpaque && hasClip) hasOpaque = Intersect(opaqueOut, clipOut);
    } else {
        hasOpaque = false;
    }
    return true;
}

DWORD EXTTEXTOUT(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, win::LPCSTR lpString, INT16 count,
                 void* lpFont, win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform, INT16* lpCharWidths,
                 GRECT* lpOpaqueRect, WORD options) {
    LoadCallColorState(lpDestDev);
    if (!lpDestDev || !lpFont || !lpDrawMode) return kNoText;
    const auto* font = static_cast<const win::FONTINFO*>(lpFont);
    const auto* str = reinterpret_cast<const BYTE*>(lpString);
    // A null string is accepted with count 0, the call that only paints the opaque rectangle.
    if (count != 0 && !str) return kNoText;
    const WORD type = font->dfType;
    PDEVICE* pdev = IsDevice(lpDestDev) ? AsDevice(lpDestDev) : nullptr;
    // Only a device can take the printer-font road. The same font on a memory bitmap goes down the
    // band path.
    bool printerFont = pdev && (type & (kDeviceFontType | kDriverTrueType)) != 0;
    if (printerFont && (type & kDriverTrueType) && font->dfVertRes != pdev->mode.wResolution) {
        // A driver TrueType font at another resolution that GDI rasterised
        // into an image of its own is drawn as GDI's font.
        win::HGLOBAL h = 0;
        DWORD off = 0;
        if (win::global_block_of(font, &h, &off) && off == kImageFontOffset) printerFont = false;
    }
    // The text engine receives the caller's rectangles as they came, neither copied nor cut to the
    // band.
    if (printerFont) return PrinterFontText(pdev, x, y, lpClipRect, str, count, font, lpDrawMode, lpXform,
                                            lpCharWidths, lpOpaqueRect, options);
    if (!pdev) {
        const BandBitmap bm = BandOf(*static_cast<const win::BITMAP*>(lpDestDev));
        if (!bm.bmBits) return kNoText;
    }
    GRECT clip{}, opaque{};
    bool hasClip = false, hasOpaque = false;
    // A negative count is a measurement and skips the cutting, since an empty clip would return 0
    // in place of the extent. It gets the clip uncut and no opaque rectangle.
    if (count >= 0 && !PrepareRects(pdev, lpClipRect, lpOpaqueRect, options, clip, hasClip, opaque, hasOpaque))
        return 0;
    if (count < 0) {
        hasClip = lpClipRect != nullptr;
        if (hasClip) clip = *lpClipRect;
    }
    return BandPathText(lpDestDev, x, y, hasClip ? &clip : nullptr, str, count, font, lpDrawMode, lpXform,
                        lpCharWidths, hasOpaque ? &opaque : nullptr, options);
}

DWORD STRBLT(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, win::LPCSTR lpString, INT16 count, void* lpFont,
             win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform) {
    if (lpDestDev && !IsDevice(lpDestDev)) {
        LoadCallColorState(lpDestDev);
        const BandBitmap bm = BandOf(*static_cast<const win::BITMAP*>(lpDestDev));
        if (!bm.bmBits || !lpFont || !lpDrawMode) return kNoText;
        GRECT clip{};
        if (lpClipRect) clip = *lpClipRect;
        return BandStrBlt(bm, x, y, lpClipRect ? &clip : nullptr, reinterpret_cast<const BYTE*>(lpString), count,
                          static_cast<const win::FONTINFO*>(lpFont), lpDrawMode, lpXform);
    }
    // A null destination also arrives here and is refused by EXTTEXTOUT with kNoText.
    return EXTTEXTOUT(lpDestDev, x, y, lpClipRect, lpString, count, lpFont, lpDrawMode, lpXform, nullptr, nullptr, 0);
}

}  // namespace morvexa
