// Rules and rectangles of text output: underline and strike-out bars, the
// white and coloured rectangles in PCL, and the opaque background of a string
// painted into the band.
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/band_render.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/hpgl.h"
#include "driver/graphics/physobj.h"

namespace morvexa {

namespace {

// Every number of a PCL command is a signed 16-bit value: larger ones are
// clamped, never wrapped into a move the other way.
std::int16_t Clamp16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)); }

void CursorTo(PDEVICE* pdev, std::int32_t x, std::int32_t y) {
    MoveCursor(pdev, static_cast<LONG>(win::MAKELONG(static_cast<WORD>(Clamp16(y)), static_cast<WORD>(Clamp16(x)))));
}

// ESC*v1oT leaves the pattern solid black: on a mono page the grey memory
// must say so, or the next text of the earlier grey would print black.
void EndWithBlackPattern(PDEVICE* pdev) {
    PutBytes(pdev, "\x1B*v1oT", 6);
    if (!IsColorPage(pdev)) pdev->hpgl.bLastGrey = 0;
}

bool IsQuarterTurn(std::int16_t d) { return d == 900 || d == 1800 || d == 2700; }

std::int32_t RoundHalfAway(std::int64_t num, std::int64_t den) {
    const std::int64_t q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    return static_cast<std::int32_t>(q);
}

// The bar of a rule along a direction PCL cannot print: corners S, S + L*w,
// S + L*w + t*d, S + t*d with w the writing direction on the page and d the
// direction down from the baseline.
void DrawRuleBar(PDEVICE* pdev, std::int32_t length, std::int32_t thickness, std::int32_t offset,
                 std::int16_t direction, LONG start) {
    const std::int64_t s = SinTenths(direction);  // 16384 x sine
    const std::int64_t c = CosTenths(direction);
    const std::int64_t sx = static_cast<std::int16_t>(win::HIWORD(static_cast<DWORD>(start)));
    const std::int64_t sy = static_cast<std::int16_t>(win::LOWORD(static_cast<DWORD>(start)));
    // Everything in 16384ths of a dot, rounded once per corner.
    const std::int64_t x0 = sx * 16384 + offset * s, y0 = sy * 16384 + offset * c;
    const std::int64_t lx = length * c, ly = -length * s;
    const std::int64_t tx = thickness * s, ty = thickness * c;
    const std::int64_t xs[4] = {x0, x0 + lx, x0 + lx + tx, x0 + tx};
    const std::int64_t ys[4] = {y0, y0 + ly, y0 + ly + ty, y0 + ty};
    win::GPOINT corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i].x = Clamp16(RoundHalfAway(xs[i], 16384));
        corners[i].y = Clamp16(RoundHalfAway(ys[i], 16384));
    }
    SetGl2TextPen(pdev, corners);
}

}  // namespace

void DrawTextRule(PDEVICE* pdev, std::int32_t length, std::int32_t thickness, std::int32_t offset,
                  std::int16_t direction, LONG start) {
    PutBytes(pdev, "\x1B&f0S", 5);
    const bool rotated = IsQuarterTurn(direction);
    if (rotated) {
        SendEscape(pdev, '&', 'a', 'P', static_cast<std::int16_t>(direction / 10));
    } else if (direction != 0 && pdev->page.bHpgl2) {
        DrawRuleBar(pdev, length, thickness, offset, direction, start);
        PutBytes(pdev, "\x1B&f1S", 5);
        return;
    }
    SendEscapeSigned(pdev, '*', 'p', 'X', Clamp16(-length));
    SendEscapeSigned(pdev, '*', 'p', 'Y', Clamp16(offset));
    SendEscapeTwo(pdev, '*', 'c', 'a', 'B', Clamp16(length), Clamp16(thickness));
    const BYTE grey = pdev->hpgl.bLastGrey;
    if (grey == 0) PutBytes(pdev, "\x1B*c0P", 5);
    else if (grey == 255) PutBytes(pdev, "\x1B*c1P", 5);
    else PutBytes(pdev, "\x1B*c130P", 7);
    if (rotated) PutBytes(pdev, "\x1B&a0P", 5);
    PutBytes(pdev, "\x1B&f1S", 5);
}

void EraseRectPcl(PDEVICE* pdev, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return;
    CursorTo(pdev, x, y);
    PutBytes(pdev, "\x1B*v1T", 5);
    SendEscape(pdev, '*', 'c', 'A', Clamp16(w));
    SendEscape(pdev, '*', 'c', 'B', Clamp16(h));
    PutBytes(pdev, "\x1B*c1P", 5);
    EndWithBlackPattern(pdev);
}

void FillRectPcl(PDEVICE* pdev, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, DWORD color) {
    if (w <= 0 || h <= 0) return;
    CursorTo(pdev, x, y);
    SelectPclColor(pdev, color, 1);
    SendEscapeTwo(pdev, '*', 'c', 'a', 'b', Clamp16(w), Clamp16(h));
    char fill = '0';
    if (!IsColorPage(pdev)) {
        const BYTE grey = RgbToMonoGrey(RgbRed(color), RgbGreen(color), RgbBlue(color));
        fill = grey == 0 ? '0' : grey == 255 ? '1' : '5';
    }
    const char tail[2] = {fill, 'P'};
    PutBytes(pdev, tail, 2);
    EndWithBlackPattern(pdev);
}

void PaintOpaqueBox(PDEVICE* pdev, const win::GRECT& rect, const win::DRAWMODE* dm) {
    std::int32_t l = std::min<std::int32_t>(rect.left, rect.right), r = std::max<std::int32_t>(rect.left, rect.right);
    std::int32_t t = std::min<std::int32_t>(rect.top, rect.bottom), b = std::max<std::int32_t>(rect.top, rect.bottom);
    if (pdev->page.bHpgl2) {
        FillRectPcl(pdev, l, t, r - l, b - t, dm->LbkColor);
        return;
    }
    if (!pdev->band.bmBand.bmBits) return;
    void* dest = pdev;
    if (!TranslateToBand(dest, &l, &t)) return;  // draft: nothing is drawn
    const std::int32_t shift = pdev->band.wCoordShift;
    r -= static_cast<std::int32_t>(pdev->band.xBandOrigin) >> shift;
    b -= static_cast<std::int32_t>(pdev->band.yBandOrigin) >> shift;
    const BandBitmap& bm = pdev->band.bmBand;
    l = std::max<std::int32_t>(l, 0);
    t = std::max<std::int32_t>(t, 0);
    r = std::min<std::int32_t>(r, bm.bmWidth);
    b = std::min<std::int32_t>(b, bm.bmHeight);
    if (r <= l || b <= t) return;
    const DWORD back = dm->bkColor & 0x00FFFFFFu;
    win::DRAWMODE mode = *dm;
    if (IsColorPage(pdev)) {
        if (back == 0 || back == 0x00FFFFFFu) {
            BlitToBand(dest, l, t, nullptr, 0, 0, r - l, b - t, back == 0 ? win::BLACKNESS : win::WHITENESS, nullptr,
                       &mode, 2);
            return;
        }
        PhysicalBrush brush{};
        std::memset(brush.band.abMask, 0xFF, sizeof brush.band.abMask);
        for (int k = 0; k < 3; ++k) std::memset(brush.band.abPlanes[k], static_cast<BYTE>(back >> (8 * k)), 64);
        std::memset(brush.band.abPlanes[3], RgbToGrey(RgbRed(back), RgbGreen(back), RgbBlue(back)), 64);
        brush.band.wKind = kKindSolid;
        brush.fSolid = 1;
        BlitToBand(dest, l, t, nullptr, 0, 0, r - l, b - t, win::PATCOPY, &brush, &mode, 2);
        return;
    }
    win::DMBITBLT(dest, static_cast<std::int16_t>(l), static_cast<std::int16_t>(t), nullptr, 0, 0,
                  static_cast<std::int16_t>(r - l), static_cast<std::int16_t>(b - t),
                  back == 0 ? win::BLACKNESS : win::WHITENESS, nullptr, &mode);
}

}  // namespace morvexa
