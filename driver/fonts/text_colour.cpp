// The colour of text, rules and rectangles in PCL.
//
// Colour pages: the text colour lives in palette entry 9, made the
// foreground (ESC*v9S), so raster and text keep their own colours. Mono
// pages: a grey level of the printer's own grey fill. The colour last sent is
// remembered in the HP-GL/2 group, where labels and the rule bar read it.
#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/colormap.h"

namespace morvexa {

namespace {

// ESC*v1O (pattern transparency opaque) once until the page state forgets it.
void SendPatternOpaque(PDEVICE* pdev) {
    if (pdev->stream.bPclState & 0x02) return;
    PutBytes(pdev, "\x1B*v1O", 5);
    pdev->stream.bPclState = static_cast<BYTE>(pdev->stream.bPclState | 0x02);
}

void SelectColourPage(PDEVICE* pdev, DWORD color, std::int16_t logical) {
    const PhysColor phys = logical ? MapRgbToDevice(color, kMapKeepBlack) : color;
    const auto r = static_cast<WORD>(phys & 0xFF);
    const auto gb = static_cast<WORD>((phys >> 8) & 0xFFFF);
    PdevHpgl& h = pdev->hpgl;
    if (r != h.wLastColorR || gb != h.wLastColorGB || h.bColorDirty) {
        SendEscapeThree(pdev, '*', 'v', 'a', 'b', 'C', static_cast<std::int16_t>(r),
                        static_cast<std::int16_t>(gb & 0xFF), static_cast<std::int16_t>(gb >> 8));
        PutBytes(pdev, "\x1B*v9I\x1B*v9S", 10);
        h.wLastColorR = r;
        h.wLastColorGB = gb;
        h.bColorDirty = 0;
    }
    SendPatternOpaque(pdev);
}

void SelectMonoPage(PDEVICE* pdev, DWORD color) {
    // Printers with this flag have no grey text of their own.
    if (pdev->mode.wModelFlags & 0x20) return;
    SendPatternOpaque(pdev);
    const BYTE grey = RgbToMonoGrey(RgbRed(color), RgbGreen(color), RgbBlue(color));
    PdevHpgl& h = pdev->hpgl;
    if (grey == h.bLastGrey && !h.bColorDirty) return;
    if (grey == 255) {
        PutBytes(pdev, "\x1B*v1T", 5);
    } else if (grey == 0) {
        PutBytes(pdev, "\x1B*v1oT", 6);
    } else {
        SendEscape(pdev, '*', 'c', 'G', static_cast<std::int16_t>(100 - grey * 100 / 255));
        PutBytes(pdev, "\x1B*v130T", 7);
    }
    h.bLastGrey = grey;
    h.bColorDirty = 0;
}

}  // namespace

void SelectPclColor(PDEVICE* pdev, DWORD color, std::int16_t logical) {
    if (IsColorPage(pdev)) SelectColourPage(pdev, color, logical);
    else SelectMonoPage(pdev, color);
}

void AfterColourSetup(PDEVICE* pdev, bool rasterStart) {
    if (!pdev->page.bHpgl2 || !IsColorPage(pdev)) return;
    PdevHpgl& h = pdev->hpgl;
    h.bColorDirty = 1;
    if (rasterStart && (static_cast<WORD>(h.wOperation) & 0xC000))
        SelectColourPage(pdev, h.wLastColorR | static_cast<DWORD>(h.wLastColorGB) << 8, 0);
}

bool IsWhiteText(DWORD color, std::int16_t threshold) {
    return RgbRed(color) >= threshold && RgbGreen(color) >= threshold && RgbBlue(color) >= threshold;
}

}  // namespace morvexa
