// HP-GL/2 job and page state, the escapes, the logical operation, pens and
// fills. Everything the printer remembers is sent only when it changes.
#include <cstring>
#include <string>

#include "driver/core/numtext.h"
#include "driver/core/stream.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/hpgl.h"

namespace morvexa {

namespace {

// Resets the plotter and defines line types 1 to 4, whose numbers equal the GDI pen styles from
// PS_DASH to PS_DASHDOTDOT. SelectHpglPen relies on that when it prints the style as the LT
// number.
constexpr char kInitMono[] =
    "INWU0PP1PW0,0PW0,1UL1,60,40UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5UL3,40,25,10,25UL4,35,15,10,15,10,15"
    "LT0,10,1LTLA1,4,2,1SP1TR0";
// Pens 0 to 7 are laid out so that red counts 1, green 2 and blue 4, which is how PurePen computes
// a pen. Pen 8 is the one SetHpglColor redefines for other colours.
constexpr char kInitColour[] =
    "INNP256;WU0PP1PC0,0,0,0;PW0,0PC1,255,0,0;PW0,1PC2,0,255,0;PW0,2PC3,255,255,0;PW0,3PC4,0,0,255;PW0,4"
    "PC5,255,0,255;PW0,5PC6,0,255,255;PW0,6PC7,255,255,255;PW0,7PC8,0,0,0;PW0,8"
    "UL1,60,40UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5UL3,40,25,10,25UL4,35,15,10,15,10,15"
    "LT0,10,1LTLA1,4,2,1SP0TR0";
static_assert(sizeof kInitMono - 1 == 131 && sizeof kInitColour - 1 == 286);

// Bits of PdevHpgl.bPenSent.
constexpr BYTE kPenColourKnown = 0x01;
// Covers width, line type and the pen they were sent for; while it is clear, wLastPenWidth,
// wLastPenStyle and wLastLtPen mean nothing.
constexpr BYTE kPenLineKnown = 0x02;

// Values of wFill. 0 stands for an unknown fill and matches no selection; hatches use 0x200 or
// 0x300 plus their index.
constexpr WORD kFillSolid = 0x100;
constexpr WORD kFillPattern = 0x500;
// Flag in wPen: the pen was last selected for vectors with SV. It is not part of the pen number
// and is masked off before a number is sent.
constexpr WORD kPenScreened = 0x8000;

constexpr DWORD kRgbMask = 0x00FFFFFF;

void Put(PDEVICE* pdev, const char* s) { HpglPutBytes(pdev, s, static_cast<WORD>(std::strlen(s))); }
// PCL text.
void PutPcl(PDEVICE* pdev, const char* s) { PutBytes(pdev, s, static_cast<WORD>(std::strlen(s))); }

bool Colour(const PDEVICE* pdev) { return IsColorPage(pdev); }

std::int32_t Height(const PDEVICE* pdev) { return pdev->rcPaper.cyPrintable; }

// Grey percentage of the mono page: 0 white, 100 black.
int GreyPercent(DWORD rgb) {
    // The weights add up to 16, so the shift gives 0 to 255. Pure green: 2295 >> 4 = 143, which is
    // 56 percent light and 44 percent black.
    const int g = (5 * RgbRed(rgb) + 9 * RgbGreen(rgb) + 2 * RgbBlue(rgb)) >> 4;
    return 100 - g * 100 / 255;
}

// The palette pen of one of the eight pure colours, -1 for any other.
int PurePen(DWORD rgb) {
    const BYTE r = RgbRed(rgb), g = RgbGreen(rgb), b = RgbBlue(rgb);
    auto pure = [](BYTE v) { return v == 0 || v == 255; };
    if (!pure(r) || !pure(g) || !pure(b)) return -1;
    return (r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0);
}

// SetHpglColor: the colour (device RGB on a colour page, logical on a mono
// page) as the current pen for vectors ("SV") or fills ("FT").
void SetHpglColor(PDEVICE* pdev, DWORD c, bool fill) {
    // A mono page has no palette: the shade alone is sent and wPen stays as it is.
    if (!Colour(pdev)) {
        HpglPrintf(pdev, fill ? "FT130,%d" : "SV130,%d", {GreyPercent(c)});
        return;
    }
    int pen = PurePen(c);
    if (pen >= 0) {
        HpglPrintf(pdev, "SP%d", {pen});
    } else {
        // Colours outside the eight pure ones share pen 8, so each one overwrites the one before.
        pen = 8;
        HpglPrintf(pdev, "PC8,%d,%d,%d;SP8", {RgbRed(c), RgbGreen(c), RgbBlue(c)});
    }
    pdev->hpgl.wPen = static_cast<std::int16_t>(pen);
    if (fill) {
        Put(pdev, "FT");
    } else {
        // The flag lets SelectSolid see that a vector colour came in between, even when the fill
        // colour itself has not changed.
        pdev->hpgl.wPen = static_cast<std::int16_t>(pen | kPenScreened);
        Put(pdev, "SV");
    }
}

// Sends line attribute 1, 2 or 3 only if it differs from the last one. Entries set to -1 force it
// out, as no caller passes that value for a cap or join.
void SendLa(PDEVICE* pdev, int which, std::int16_t value) {
    std::int16_t& last = pdev->hpgl.wLastLa[which - 1];
    if (last == value) return;
    HpglPrintf(pdev, "LA%d,%d", {which, value});
    last = value;
}

// The solid selection of colour c.
void SelectSolid(PDEVICE* pdev, DWORD c) {
    PdevHpgl& h = pdev->hpgl;
    c &= kRgbMask;
    // After a vector pen the fill has to be selected again although wFill and the colour still
    // match.
    const bool screened = Colour(pdev) && (static_cast<WORD>(h.wPen) & kPenScreened) != 0;
    if (h.wFill != kFillSolid || c != h.dwColorHpgl || screened) {
        Put(pdev, "PP1");
        // Black uses the plain solid fill with palette pen 0, white a shading of 0 percent;
        // neither needs a colour definition.
        if (c == 0) {
            Put(pdev, "FT");
            if (Colour(pdev)) {
                Put(pdev, "SP0");
                h.wPen = 0;
            }
        } else if (c == kRgbMask) {
            Put(pdev, "FT10,0");
        } else {
            SetHpglColor(pdev, c, true);
        }
        h.dwColorHpgl = c;
    }
    h.wFill = kFillSolid;
}

// What a pattern brush holds: 1 all white, 0 all black, -1 mixed.
int PatternUniform(const PDEVICE* pdev, const HpglBrush& b) {
    const BYTE* p;
    std::size_t n;
    // On a colour page the colour planes decide, unless the brush colour is 0; otherwise the
    // one-bit rows do, where a set bit is white.
    if (Colour(pdev) && b.color != 0) {
        p = &b.planes[0][0][0];
        n = sizeof b.planes;
    } else {
        p = b.rows;
        n = sizeof b.rows;
    }
    bool white = true, black = true;
    for (std::size_t i = 0; i < n; ++i) {
        white = white && p[i] == 0xFF;
        black = black && p[i] == 0x00;
    }
    return white ? 1 : black ? 0 : -1;
}

// RF kinds of PdevHpgl.bRfKind.
constexpr BYTE kRfOneBit = 1;
constexpr BYTE kRfTwoColour = 2;
constexpr BYTE kRfMulti = 3;

// The user fill pattern 8 (sent only when it differs from the last one),
// then its selection as fill type or screened vectors.
void SendUserFill(PDEVICE* pdev, BYTE kind, const HpglBrush& b, bool scan) {
    // Sends pattern 8 only if its kind or contents differ from the cached copy, but selects it on
    // every call, since another fill may have been chosen meanwhile.
    PdevHpgl& h = pdev->hpgl;
    // Cleared first because the one-bit rows fill only the front of the key, while the comparison
    // and the copy run over all of it.
    BYTE key[sizeof h.abRf] = {};
    if (kind == kRfMulti)
        std::memcpy(key, b.planes, sizeof b.planes);
    else
        std::memcpy(key, b.rows, sizeof b.rows);
    if (h.bRfKind != kind || std::memcmp(key, h.abRf, sizeof key) != 0) {
        const bool dpi600 = pdev->mode.wResolution == 600;
        // At 600 dpi each cell is doubled both ways, so the pattern keeps the size it has on paper
        // at 300 dpi.
        const int rep = dpi600 ? 2 : 1;
        std::string rf = dpi600 ? "RF8,16,16" : "RF8,8,8";
        // One entry for each cell, enough even when all 64 differ.
        DWORD pens[64];
        int cPens = 0;
        for (int r = 0; r < 8; ++r) {
            std::string row;
            for (int c = 0; c < 8; ++c) {
                int v;
                if (kind == kRfMulti) {
                    const DWORD px = MakeRgb(b.planes[0][r][c], b.planes[1][r][c], b.planes[2][r][c]);
                    // White is already pen 7 of the palette. Other colours get pens from 10 up in
                    // order of first appearance, and equal cells share a pen.
                    if (px == kRgbMask) {
                        v = 7;
                    } else {
                        int k = 0;
                        while (k < cPens && pens[k] != px) ++k;
                        if (k == cPens) pens[cPens++] = px;
                        v = 10 + k;
                    }
                } else {
                    const bool set = (b.rows[r] & (0x80 >> c)) != 0;
                    // The highest bit is the leftmost cell. A set bit gives 0 (white) in a one-bit
                    // pattern and pen 10 (background) in a two-colour one, so at 300 dpi the
                    // one-bit row 0xF0 becomes ",0,0,0,0,1,1,1,1".
                    v = kind == kRfOneBit ? (set ? 0 : 1) : (set ? 10 : 11);
                }
                char t[kNumTextMax];
                IntToText(static_cast<std::int16_t>(v), t);
                for (int i = 0; i < rep; ++i) {
                    row += ',';
                    row += t;
                }
            }
            for (int i = 0; i < rep; ++i) rf += row;
        }
        // At 600 dpi this runs to more than 500 characters, too long for the buffer of HpglPrintf.
        HpglPutBytes(pdev, rf.data(), static_cast<WORD>(rf.size()));
        for (int k = 0; k < cPens; ++k)
            HpglPrintf(pdev, "PC%d,%d,%d,%d", {10 + k, RgbRed(pens[k]), RgbGreen(pens[k]), RgbBlue(pens[k])});
        h.bRfKind = kind;
        std::memcpy(h.abRf, key, sizeof key);
    }
    if (scan)
        Put(pdev, "SV2,8");
    else
        Put(pdev, "FT11,8");
}

// Pens 10 and 11 of a two-colour pattern: the draw mode's background and
// text colours.
void DefineTwoColourPens(PDEVICE* pdev, const win::DRAWMODE* dm, bool area) {
    // Without a draw mode the pattern is black on white.
    const DWORD bk = dm ? dm->bkColor : kRgbMask, fg = dm ? dm->TextColor : 0;
    HpglPrintf(pdev, "PC10,%d,%d,%d;", {RgbRed(bk), RgbGreen(bk), RgbBlue(bk)});
    HpglPrintf(pdev, area ? "PC11,%d,%d,%d;SP11" : "PC11,%d,%d,%d;", {RgbRed(fg), RgbGreen(fg), RgbBlue(fg)});
    // Recorded without the screened flag, as SP11 selects the pen for an area fill.
    if (area) pdev->hpgl.wPen = 11;
    // A multi-colour pattern defined its colours in pens 10 and up: it has to
    // be sent again before it is used after this.
    if (pdev->hpgl.bRfKind == kRfMulti) pdev->hpgl.bRfKind = 0;
}

// The mixed pattern as a user fill: one-bit (mono), two-colour or
// multi-colour (colour page).
void SelectPatternFill(PDEVICE* pdev, const HpglBrush& b, const win::DRAWMODE* dm, bool scan) {
    if (!Colour(pdev)) {
        SendUserFill(pdev, kRfOneBit, b, scan);
    } else if (b.color == 0xFFFFFFFFu) {
        // A brush colour with all bits set marks a pattern that carries its own colours in the
        // planes.
        SendUserFill(pdev, kRfMulti, b, scan);
    } else {
        // The cached pattern only names pens 10 and 11. Their colours are sent afresh each time,
        // so a change of text colour does not need the pattern again.
        SendUserFill(pdev, kRfTwoColour, b, scan);
        DefineTwoColourPens(pdev, dm, !scan);
    }
}

const char* const kHatchAreaFill[6] = {"FT3,20,0", "FT3,20,90", "FT3,20,135", "FT3,20,45", "FT4,20,0", "FT4,20,45"};
const char* const kHatchScanColour[6] = {"SV3,20,0", "SV3,20,90", "SV3,20,135",
                                         "SV3,20,45", "SV4,20,0", "SV4,20,45"};
const char* const kHatchScanMono[6] = {"SV21,1", "SV21,2", "SV21,4", "SV21,3", "SV21,5", "SV21,6"};

// Everything outside 0 to 4 becomes the diagonal cross, so the result is a valid index into all
// three tables.
int HatchIndex(std::int16_t hatch) { return hatch >= 0 && hatch <= 4 ? hatch : 5; }

}  // namespace

// ---------------------------------------------------------------------------
// Job, page, escapes

std::int16_t SendHpglInit(PDEVICE* pdev) {
    // This follows the job's ESC E: the printer's logical operation is its
    // default again, and nothing of ours has been sent.
    pdev->text.wLastRop = -1;
    // One byte less than the array, so the terminating zero is not sent.
    if (Colour(pdev)) return HpglPutBytes(pdev, kInitColour, sizeof kInitColour - 1);
    return HpglPutBytes(pdev, kInitMono, sizeof kInitMono - 1);
}

// Called with start 0 it only resets the records and sends nothing; any other value sends the
// picture frame and the scale. The records are set so that the first selections on the page go out
// in full.
std::int16_t BeginHpglPage(PDEVICE* pdev, std::int16_t start) {
    PdevHpgl& h = pdev->hpgl;
    if (start == 0) {
        h.cTiles = h.iTile = h.wTileUse = h.wTileSent = h.wTileRop = 0;
        h.wLastColorGB = h.wLastColorR = 0;
        h.bLastGrey = 0;
        h.bColorDirty = 1;
        h.wLineCap = 1;
        h.wLineJoin = 0;
        h.wMiterLimit = 5;
        h.wLastLa[0] = h.wLastLa[1] = h.wLastLa[2] = -1;
        h.wArcDirection = 0;
        h.wPolyMode = 1;
        h.dwColorHpgl = 0;
        h.wPen = 0;
        pdev->stream.bCurLanguage = kLangPcl;
        pdev->stream.bWantLanguage = kLangPcl;
        // -1 means no direction sent yet, which BeginGl2Label treats like 0: there is nothing to
        // undo.
        h.wLabelDirSent = -1;
        h.wLabelDir = 0;
        h.wLabelEscapement = 0;
        h.bRfKind = 0;
        std::memset(h.abRf, 0, sizeof h.abRf);
        h.bWindow = 0;
        h.bPenSent = 0;
        h.wFill = 0;
        h.wScanNest = 0;
        return 0;
    }
    const PaperRecord& rc = pdev->rcPaper;
    const bool dpi600 = pdev->mode.wResolution == 600;
    const std::int32_t res = dpi600 ? 600 : 300;
    // The frame size is in decipoints, 720 to the inch: 4800 dots at 600 dpi make 5760, or 8
    // inches.
    std::int32_t w = dpi600 ? std::int32_t{rc.cxPrintable} * 6 / 5 : std::int32_t{rc.cxPrintable} * 12 / 5;
    std::int32_t hgt = dpi600 ? std::int32_t{rc.cyPrintable} * 6 / 5 : std::int32_t{rc.cyPrintable} * 12 / 5;
    // An 11-inch sheet: the frame stays inside the printable area, which the
    // printer would otherwise meet with its last row.
    if (rc.cyPaper / res == 11) --hgt;
    // The cursor goes to the origin first, because the frame is anchored at the cursor position by
    // the *c0T sent after its size.
    PutPcl(pdev, "\x1B*r0F\x1B*p0x0Y");
    SendEscapeLong(pdev, '*', 'c', 'x', 'Y', static_cast<std::int16_t>(w), hgt);
    PutPcl(pdev, "\x1B*c0T\x1B*t3J");
    // The scaling points span one inch of plotter units and are given the resolution as their
    // range, so later coordinates are plain device dots.
    return HpglPrintf(pdev, dpi600 ? "IP0,0,1016,1016SC0,600,0,600;" : "IP0,0,1016,1016SC0,300,0,300;");
}

// The data are copied in and out with memcpy, so the caller's pointers need no alignment. An
// unknown escape answers 0.
std::int16_t HandleHpglEscape(PDEVICE* pdev, std::int16_t escape, const void* lpInData, void* lpOutData) {
    if (pdev == nullptr || lpInData == nullptr) return 0;
    PdevHpgl& h = pdev->hpgl;
    std::int16_t word;
    switch (escape) {
    case 4099: {
        if (lpOutData == nullptr) return 0;
        std::memcpy(&word, lpInData, sizeof word);
        if (word != 3 && word != 4) return 0;
        // Two words are written, so the caller's output needs room for four bytes.
        const std::int16_t out[2] = {static_cast<std::int16_t>(word == 3 ? 11 : 1500), 0};
        std::memcpy(lpOutData, out, sizeof out);
        return 1;
    }
    case 4102: {
        std::memcpy(&word, lpInData, sizeof word);
        const std::int16_t old = h.wArcDirection;
        h.wArcDirection = word;
        return old;
    }
    case 4104: {
        std::memcpy(&word, lpInData, sizeof word);
        if (word < 1 || word > 3) return 0;
        // The mode starts at 1 and stays within 1 to 3, so an answer of 0 can only mean a refused
        // value.
        const std::int16_t old = h.wPolyMode;
        h.wPolyMode = word;
        return old;
    }
    case 4108: {
        win::GRECT r;
        std::memcpy(&r, lpInData, sizeof r);
        const std::int32_t H = Height(pdev);
        HpglPrintf(pdev, "IW%d,%d,%d,%d", {r.left, H - r.top, r.right, H - r.bottom});
        // Marks the window as set; SetGl2LabelDirection takes it back with a bare IW and clears
        // the mark.
        h.bWindow = 2;
        return 1;
    }
    default: return 0;
    }
}

std::int16_t SendHpglTransparency(PDEVICE* pdev, std::int16_t mode) { return HpglPrintf(pdev, "TR%d;", {mode}); }

// The two high bits of rop2 - 1 pick the high hex digit from 0, 5, A, F and the two low bits the
// low one: 7 (XOR) gives 0x5A, 13 (copy) gives 0xF0. Values outside 1 to 16 give 252.
std::int16_t Rop2ToRop3Index(std::int16_t rop2) {
    static constexpr std::int16_t kMap[16] = {0,   5,   10,  15,  80,  85,  90,  95,
                                              160, 165, 170, 175, 240, 245, 250, 255};
    return rop2 >= 1 && rop2 <= 16 ? kMap[rop2 - 1] : 252;
}

void SendLogicalOperation(PDEVICE* pdev, std::int16_t index) {
    // The page header (and with the job's first page the printer reset) goes
    // before the comparison, so the cache is compared with what the printer
    // really has.
    if ((pdev->job.bJobFlags & kJobPageHeaderSent) == 0) PutBytes(pdev, nullptr, 0);
    if (index != pdev->text.wLastRop) {
        SendEscape(pdev, '*', 'l', 'O', index);
        pdev->text.wLastRop = index;
    }
    // Bit 0 records that the source mode was sent, so it goes out once until the bit is cleared.
    if ((pdev->stream.bPclState & 1) == 0) {
        PutPcl(pdev, "\x1B*v1N");
        pdev->stream.bPclState |= 1;
    }
}

void SendHpglRop2(PDEVICE* pdev, std::int16_t rop2) { SendLogicalOperation(pdev, Rop2ToRop3Index(rop2)); }

// ---------------------------------------------------------------------------
// Pens

void SelectHpglPen(PDEVICE* pdev, const HpglPen& pen, bool closed) {
    // Brings the printer's pen to the given one in a fixed order: line ends and joins, colour,
    // line type, width. Colour comes before the last two because on a colour page it settles the
    // palette pen they belong to.
    PdevHpgl& h = pdev->hpgl;
    const bool colour = Colour(pdev);
    if (colour && pdev->stream.bCurLanguage == kLangPcl) {
        // PCL output in between (raster, text) may have changed the printer's
        // pen and line attributes: all of them go out again.
        h.wLastLa[0] = h.wLastLa[1] = h.wLastLa[2] = -1;
        h.wPen = 0;
        h.bPenSent = 0;
    }
    SendLa(pdev, 1, h.wLineCap == 1 ? 4 : h.wLineCap == 2 ? 2 : 1);
    SendLa(pdev, 2, h.wLineJoin == 1 ? 4 : h.wLineJoin == 2 ? 5 : 1);
    SendLa(pdev, 3, h.wMiterLimit);

    const DWORD c = pen.color & kRgbMask;
    // The last condition catches a fill that took over the pen on a colour page: the colour may be
    // the same, but the pen is no longer set for vectors.
    if ((h.bPenSent & kPenColourKnown) == 0 || c != h.dwLastPenColor ||
        (colour && (static_cast<WORD>(h.wPen) & kPenScreened) == 0)) {
        Put(pdev, "PP0");
        if (c == 0 || c == kRgbMask) {
            if (colour) {
                Put(pdev, "SP0");
                h.wPen = static_cast<std::int16_t>(kPenScreened);
            }
            Put(pdev, c == 0 ? "SV" : "SV1,0");
        } else if (colour) {
            SetHpglColor(pdev, MapRgbToDevice(c, kMapGraphics) & kRgbMask, false);
        } else {
            SetHpglColor(pdev, c, false);
        }
        // The logical colour is kept, not the mapped one, because the comparison above is made
        // before mapping.
        h.dwLastPenColor = c;
        h.bPenSent |= kPenColourKnown;
    }

    const std::int16_t width = pen.width <= 0 ? 1 : pen.width;
    const WORD style = pen.style <= win::PS_NULL ? pen.style : win::PS_SOLID;
    const bool known = (h.bPenSent & kPenLineKnown) != 0;
    const bool widthChanged = !known || width != h.wLastPenWidth;
    // Width belongs to a single palette pen, so another pen needs it again even if the number is
    // the same.
    const bool penChanged = colour && (!known || h.wPen != h.wLastLtPen);
    // A closed figure sends its line type every time, as the record does not tell LT1 from LT-1.
    if (widthChanged || !known || style != h.wLastPenStyle || penChanged || closed) {
        switch (style) {
        case win::PS_DASH: HpglPrintf(pdev, closed ? "LT1,%w" : "LT-1,%w", {width}); break;
        case win::PS_DOT:
        case win::PS_DASHDOT:
        case win::PS_DASHDOTDOT: HpglPrintf(pdev, "LT%d,%w", {static_cast<int>(style), width}); break;
        case win::PS_NULL: break;
        default: Put(pdev, "LT"); break;
        }
    }
    const int number = static_cast<WORD>(h.wPen) & 0x7FFF;
    if (colour ? (widthChanged || penChanged) : widthChanged) {
        const int penNo = colour ? number : 1;
        // One dot is sent as width 0, the thinnest line; others go out in millimetres.
        if (width == 1)
            HpglPrintf(pdev, "PW0,%d", {penNo});
        else
            HpglPrintf(pdev, "PW%m,%d", {width, penNo});
    }
    h.wLastPenWidth = width;
    h.wLastPenStyle = style;
    h.wLastLtPen = h.wPen;
    h.bPenSent |= kPenLineKnown;
}

// ---------------------------------------------------------------------------
// Fills

bool BrushPaints(const HpglBrush* brush) { return brush != nullptr && brush->style != win::BS_HOLLOW; }

// Area fills may take two passes, with pass 1 or 3 as the second. Only an opaque hatch uses both,
// background first and lines on top; 1 is returned just for that second pass, and 0 says there is
// nothing more to paint.
std::int16_t SelectHpglAreaFill(PDEVICE* pdev, const HpglBrush* brush, const win::DRAWMODE* dm, std::int16_t pass) {
    PdevHpgl& h = pdev->hpgl;
    const bool colour = Colour(pdev);
    const bool second = pass == 1 || pass == 3;
    if (brush == nullptr || brush->style == win::BS_HOLLOW) {
        if (second) return 0;
        Put(pdev, "PP1");
        h.wFill = 0;
        Put(pdev, "FT");
        if (colour) {
            Put(pdev, "SP0");
            h.wPen = 0;
        }
        return 0;
    }
    const HpglBrush& b = *brush;
    switch (b.style) {
    case win::BS_SOLID:
        if (second) return 0;
        SelectSolid(pdev, colour ? MapRgbToDevice(b.color & kRgbMask, kMapGraphics) : b.color);
        return 0;
    case win::BS_HATCHED: {
        // GDI paints a hatch's background only in the opaque mode, in the
        // background colour; a transparent hatch is its lines alone, so it
        // takes one pass with the hatch itself.
        const bool opaque = dm && dm->bkMode == win::OPAQUE;
        if (!second && opaque) {
            // The colour page takes the background from the draw mode, the mono page from the
            // brush.
            SelectSolid(pdev, colour ? (dm->bkColor & kRgbMask) : b.bkColor);
            return 0;
        }
        if (second && !opaque) return 0;
        HpglPen hatchPen;
        hatchPen.style = win::PS_SOLID;
        hatchPen.width = 0;
        hatchPen.color = b.color;
        // Hatch lines are drawn with the current pen, so colour and width are set through the pen;
        // width 0 becomes one dot.
        SelectHpglPen(pdev, hatchPen, false);
        const WORD kind = static_cast<WORD>((dm && dm->bkMode == win::OPAQUE ? 0x300 : 0x200) +
                                            static_cast<WORD>(HatchIndex(b.hatch)));
        if (kind != h.wFill || (colour && (static_cast<WORD>(h.wPen) & kPenScreened) != 0)) {
            Put(pdev, kHatchAreaFill[HatchIndex(b.hatch)]);
            h.wFill = kind;
        }
        return second ? 1 : 0;
    }
    case win::BS_PATTERN: {
        if (second) return 0;
        const int uniform = PatternUniform(pdev, b);
        // A pattern of one value needs no user fill and goes out as solid white or black.
        if (uniform >= 0) {
            SelectSolid(pdev, uniform ? kRgbMask : 0);
            return 0;
        }
        Put(pdev, "PP1");
        SelectPatternFill(pdev, b, dm, false);
        h.wFill = kFillPattern;
        return 0;
    }
    default:
        if (second) return 0;
        h.wFill = 0;
        if (colour && (static_cast<WORD>(h.wPen) & kPenScreened) != 0) SelectSolid(pdev, 0);
        return 0;
    }
}

// Selects the fill for figures painted as scan lines, that is, as vectors. Each path ends by
// opening PE, so encoded points have to follow directly. Without a brush the pen's colour is used,
// and black without either.
void SelectHpglFill(PDEVICE* pdev, const HpglBrush* brush, const HpglPen* pen, const win::DRAWMODE* dm) {
    PdevHpgl& h = pdev->hpgl;
    const bool colour = Colour(pdev);
    DWORD c = brush ? (brush->color & kRgbMask) : pen ? (pen->color & kRgbMask) : 0;
    if (brush && brush->style == win::BS_HATCHED) {
        const int k = HatchIndex(brush->hatch);
        if (colour) {
            HpglPen hatchPen;
            hatchPen.width = 0;
            hatchPen.color = brush->color;
            SelectHpglPen(pdev, hatchPen, false);
            Put(pdev, kHatchScanColour[k]);
        } else {
            Put(pdev, kHatchScanMono[k]);
        }
        // The hatch has replaced the pen's SV setting, so the next SelectHpglPen must send its
        // colour again even if it is the same.
        h.bPenSent &= static_cast<BYTE>(~kPenColourKnown);
        Put(pdev, "PE");
        return;
    }
    if (brush && brush->style == win::BS_PATTERN) {
        const int uniform = PatternUniform(pdev, *brush);
        if (uniform < 0) {
            SelectPatternFill(pdev, *brush, dm, true);
            h.bPenSent &= static_cast<BYTE>(~kPenColourKnown);
            Put(pdev, "PE");
            return;
        }
        c = uniform ? kRgbMask : 0;
    }
    // Butt ends keep the scan lines from reaching beyond the edges of the figure. The settings
    // stay in the page record afterwards.
    h.wLineCap = 0;
    h.wLineJoin = 0;
    HpglPen solid;
    solid.style = win::PS_SOLID;
    solid.width = pdev->page.wDirectRaster != 0 ? 2 : 1;
    solid.color = c;
    SelectHpglPen(pdev, solid, false);
    Put(pdev, "PE");
}

}  // namespace morvexa
