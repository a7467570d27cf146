// Labels: rotated device-font text as HP-GL/2 labels, and the text rule bar.
#include <cstdlib>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/graphics/hpgl.h"

namespace morvexa {

namespace {

void Put(PDEVICE* pdev, const char* s) { HpglPutBytes(pdev, s, static_cast<WORD>(std::strlen(s))); }

// Turns a brightness into a percentage of black: 255 gives 0, 128 gives 50, 0 gives 100.
int LastGreyPercent(const PDEVICE* pdev) { return 100 - pdev->hpgl.bLastGrey * 100 / 255; }

// The text colour last sent: red, green, blue.
void LastTextColour(const PDEVICE* pdev, int& r, int& g, int& b) {
    r = pdev->hpgl.wLastColorR & 0xFF;
    g = pdev->hpgl.wLastColorGB & 0xFF;
    b = (pdev->hpgl.wLastColorGB >> 8) & 0xFF;
}

}  // namespace

// v times k thousandths, rounded half away from zero: 5 by 500 gives 3, -5 by 500 gives -3. The
// product is formed in 64 bits so that it cannot overflow.
std::int32_t ScaleGl2Value(std::int32_t v, std::int32_t k) {
    const std::int64_t p = std::int64_t{v} * k;
    const std::int64_t q = (p >= 0 ? p + 500 : p - 500) / 1000;
    return static_cast<std::int32_t>(q);
}

// 0 means no symbol set to send: BeginGl2Label then leaves out SD1. That covers codes outside 1 to
// 20 and also code 17.
std::int16_t Gl2SymbolSetValue(std::int16_t code) {
    static constexpr std::int16_t kValues[21] = {0, 277, 267, 269, 21, 2,  1,  53, 5,  4,  37,
                                                 6, 7,   9,   19,  51, 15, 0,  14, 47, 629};
    return code >= 1 && code <= 20 ? kValues[code] : 0;
}

// Prepares the printer for a run of text. Right angles from 0 to 3600 tenths stay with PCL; any
// other escapement sets up an HP-GL/2 label font, whose size text is a height for kind 1 and a
// pitch for kind 2.
void BeginGl2Label(PDEVICE* pdev, std::int16_t kind, const char* size, std::int16_t symbolSet,
                   std::int16_t escapement) {
    PdevHpgl& h = pdev->hpgl;
    const bool colour = IsColorPage(pdev);
    if (escapement % 900 == 0 && escapement >= 0 && escapement <= 3600) {
        // Upright or quarter-turned text goes out as PCL text: undo a label
        // direction set before.
        if (h.wLabelDirSent != -1 && h.wLabelDirSent != 0) {
            KeepPosition keep(pdev);
            Put(pdev, "DI1,0");
            h.wLabelDirSent = 0;
        }
        h.wLabelEscapement = escapement;
        return;
    }
    if (kind == 1 || kind == 2) {
        // PCL has to give the current font the number 15 first, because FI15 below picks the label
        // font by that number.
        PutBytes(pdev, "\x1B*c15d6F", static_cast<WORD>(std::strlen("\x1B*c15d6F")));
        if (colour) {
            Put(pdev, "SP9;FI15");
            h.wPen = 9;
        } else {
            HpglPrintf(pdev, "FT130,%d", {LastGreyPercent(pdev)});
            Put(pdev, "CF2");
            Put(pdev, "FI15");
        }
        HpglPrintf(pdev, kind == 1 ? "SD4,%s" : "SD3,%s", {size ? size : "12.00"});
        const std::int16_t v = Gl2SymbolSetValue(symbolSet);
        if (v != 0) HpglPrintf(pdev, "SD1,%d", {v});
    } else if (kind == 0 && !colour) {
        HpglPrintf(pdev, "FT130,%d", {LastGreyPercent(pdev)});
        Put(pdev, "CF2");
    }
    // The label font and pen replace whatever fill the figures selected.
    h.wFill = 0;
    // With both bits cleared, the next SelectHpglPen sends colour, line type and width again.
    h.bPenSent = 0;
    h.wLabelEscapement = escapement;
}

void SendGl2LabelChar(PDEVICE* pdev, BYTE c) {
    KeepPosition keep(pdev);
    // Sent by length, not as a string, so a zero character code goes out too. 0x03 ends the label.
    const BYTE label[4] = {'L', 'B', c, 0x03};
    HpglPutBytes(pdev, label, sizeof label);
}

// Sends the baseline direction only when it changes, as run and rise: 300 tenths gives
// "DI866,500". A clip window still set is taken back in either case.
void SetGl2LabelDirection(PDEVICE* pdev, std::int16_t tenths) {
    if (!pdev->page.bHpgl2) return;
    PdevHpgl& h = pdev->hpgl;
    h.wLabelDir = tenths;
    if (tenths != h.wLabelDirSent) {
        KeepPosition keep(pdev);
        // 1000 x cosine and sine (the tables hold 16384 x), half away from zero.
        auto unit = [](std::int32_t v) {
            const std::int64_t p = std::int64_t{1000} * v;
            return static_cast<std::int32_t>((p >= 0 ? p + 8192 : p - 8192) / 16384);
        };
        const std::int32_t run = unit(CosTenths(tenths)), rise = unit(SinTenths(tenths));
        HpglPrintf(pdev, "DI%d,%d", {run, rise});
        h.wLabelDirSent = tenths;
    }
    if (h.bWindow != 0) {
        Put(pdev, "IW");
        h.bWindow = 0;
    }
}

void SetGl2TextPen(PDEVICE* pdev, const win::GPOINT (&corners)[4]) {
    PdevHpgl& h = pdev->hpgl;
    int r, g, b;
    LastTextColour(pdev, r, g, b);
    // SendLa never sends a 0, so this makes the next SelectHpglPen send cap and join again after
    // the LA written directly here. The mitre limit is not touched and stays known.
    h.wLastLa[0] = h.wLastLa[1] = 0;
    if (IsColorPage(pdev)) {
        // The string ends inside an open PE command; the bytes built in buf carry on from there,
        // so nothing may be sent in between.
        HpglPrintf(pdev, "PC255,%d,%d,%d;LA1,1,2,1LTPW0,255SP255PE<", {r, g, b});
        h.wPen = 255;
    } else {
        const DWORD c = static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
        if ((h.bPenSent & 1) == 0 || c != h.dwLastPenColor) {
            Put(pdev, "PP0");
            // White and black have short forms; other colours become a percentage of black from
            // weights 5, 9 and 2 sixteenths. Pure red gives 79, hence "SV130,70".
            if (c == 0xFFFFFF) Put(pdev, "SV1,0");
            else if (c == 0) Put(pdev, "SV");
            else HpglPrintf(pdev, "SV130,%d", {100 - ((5 * r + 9 * g + 2 * b) >> 4) * 100 / 255});
            h.dwLastPenColor = c;
            h.bPenSent = 1;
        }
        Put(pdev, "LA1,1,2,1LTPW0,1SP1PE<");
    }
    // Width and line type changed behind the pen record.
    h.bPenSent &= 1;
    // On a colour page pen 255 is now selected, so the colour record is void as well; a mono page
    // keeps its SV shade.
    if (IsColorPage(pdev)) h.bPenSent = 0;
    const std::int32_t H = pdev->rcPaper.cyPrintable;
    BYTE buf[4 * 2 * kPeNumberMax + 32];
    int n = 0;
    buf[n++] = '=';
    n += EncodePeNumber(corners[0].x, buf + n);
    // Page rows count downwards and HP-GL/2 upwards, hence the flip by the printable height.
    n += EncodePeNumber(H - corners[0].y, buf + n);
    const char* mid = ";PM0PE";
    std::memcpy(buf + n, mid, 6);
    n += 6;
    // Each corner goes out relative to the one before. The flip cancels in the difference and only
    // turns the sign of y.
    for (int i = 1; i < 4; ++i) {
        n += EncodePeNumber(corners[i].x - corners[i - 1].x, buf + n);
        n += EncodePeNumber(corners[i - 1].y - corners[i].y, buf + n);
    }
    const char* tail = ";PM2FPEP";
    std::memcpy(buf + n, tail, 8);
    n += 8;
    HpglPutBytes(pdev, buf, static_cast<WORD>(n));
    h.wFill = 0;
}

void SendGl2Anchor(PDEVICE* pdev, std::int16_t x, std::int16_t y) {
    HpglPrintf(pdev, "AC%d,%d", {x, pdev->rcPaper.cyPrintable - y});
}

}  // namespace morvexa
