// The printer-font text engine: EXTTEXTOUT's road for the driver's own fonts
// and TextOutCore, which lays a string out and, in the page's text-only pass
// (or on an HP-GL/2 page), sends it as PCL: the colour, the font selection,
// the cursor, one byte per character with the printer advancing itself, the
// extras as relative moves, and the underline and strike-out rules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/core/stream.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/hpgl.h"
#include "platform/gdi/engine.h"
#include "platform/kernel/memory.h"

namespace morvexa {

using win::GRECT;
using win::INT16;

namespace {

constexpr DWORD kNoText = 0x80000000u;
constexpr int kMinWidthEntries = 200;
constexpr std::int16_t kKind20 = 20;
// Where a TrueType font's extension starts in its block: behind the engine's
// own realized font.
constexpr WORD kExtensionOffset = 96;

std::int16_t Clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

const TuningVars& Tuning() { return gModule.startup.tuning; }

// What the engine reads of a realized font, copied out of the packed record.
struct Font {
    win::FONTINFO fi;
    void* record;
    bool trueType, variable, scalable, soft, pcm10, pcm20;
    std::int16_t index, kind, cellHeight;
};

Font ReadFont(const win::FONTINFO* font) {
    Font f{};
    std::memcpy(&f.fi, font, sizeof f.fi);
    f.record = const_cast<win::FONTINFO*>(font);
    f.trueType = (f.fi.dfType & kFontTypeTrueType) != 0;
    f.variable = (f.fi.dfPitchAndFamily & 1) != 0;
    f.index = -1;
    f.cellHeight = static_cast<std::int16_t>(f.fi.dfPixHeight);
    if (!f.trueType) {
        PhysicalFont pf;
        std::memcpy(&pf, font, sizeof pf);
        f.index = pf.iFontEntry;
        f.kind = pf.wSymbolSetKind;
        f.cellHeight = pf.wCellHeight;
        f.scalable = pf.fScalable != 0;
        f.soft = pf.fSoftFont != 0;
        f.pcm10 = pf.fPcmFlag10 != 0;
        f.pcm20 = pf.fPcmFlag20 != 0;
    }
    return f;
}

// ---- justification ----

// One accumulator: quotient, remainder, error term, divisor, steps taken.
struct Accumulator {
    std::int16_t v[5];
    bool active;
};

struct Justify {
    Accumulator brk, chr;
    bool mode;       // SETALLJUSTVALUES' accumulators (PDEVICE.wJustifyMode)
    bool charSteps;  // mode 2: the character extra has a remainder
};

void SetupJustification(const PDEVICE* pdev, const win::DRAWMODE* dm, Justify& j) {
    j = {};
    j.mode = pdev->text.wJustifyMode != 0;
    j.charSteps = pdev->text.wJustifyMode == 2;
    if (j.mode) {
        std::memcpy(j.brk.v, pdev->text.justifyBreak, sizeof j.brk.v);
        std::memcpy(j.chr.v, pdev->text.justifyChar, sizeof j.chr.v);
        j.brk.active = j.chr.active = true;
        return;
    }
    if (dm->TBreakExtra != 0) {
        j.brk.v[0] = dm->BreakExtra;
        j.brk.v[1] = dm->BreakRem;
        j.brk.v[2] = dm->BreakErr;
        j.brk.v[3] = dm->BreakCount;
        j.brk.active = true;
    }
    j.chr.v[0] = dm->CharacterExtra;
    j.chr.active = true;
}

std::int32_t NextExtra(Accumulator& a, bool justifyMode) {
    if (!a.active) return 0;
    // SETALLJUSTVALUES spreads its extra over a number of steps and no more.
    if (justifyMode && a.v[4] >= a.v[3]) return 0;
    std::int32_t extra = a.v[0];
    a.v[2] = static_cast<std::int16_t>(a.v[2] - a.v[1]);
    if (a.v[2] <= 0) {
        a.v[2] = static_cast<std::int16_t>(a.v[2] + a.v[3]);
        ++extra;
    }
    if (justifyMode) ++a.v[4];
    return extra;
}

// ---- the width buffer ----

// Two word arrays of at least `count` entries (never fewer than 200): the
// widths and the extras, in PDEVICE.hTextWidths. Null when it cannot be had.
std::int16_t* EnsureWidthBuffer(PDEVICE* pdev, std::int32_t count) {
    const std::int32_t n = std::max<std::int32_t>(count, kMinWidthEntries);
    const DWORD bytes = static_cast<DWORD>(n) * 2 * sizeof(std::int16_t);
    HANDLE& h = pdev->owned.hTextWidths;
    if (h != 0 && win::GlobalSize(h) < bytes) {
        win::GlobalFree(h);
        h = 0;
    }
    if (h == 0) h = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes);
    if (h == 0) return nullptr;
    return static_cast<std::int16_t*>(win::GlobalLock(h));
}

// ---- font selection ----

// Puts the size of the font in place of "#HEIGHT" (the height in points) or
// "#PITCH" (characters per inch), both with two decimals.
void FillSizeField(char* s, std::size_t cap, const Font& f, std::int32_t res) {
    char* mark = std::strchr(s, '#');
    if (!mark) return;
    char text[kNumTextMax];
    std::size_t field = 6;
    if (mark[1] == 'H') {
        HundredthsToText(RoundToQuarter(f.cellHeight, res), text);
        field = 7;
    } else {
        HundredthsToText(f.fi.dfAvgWidth ? res * 100 / f.fi.dfAvgWidth : 0, text);
    }
    const std::size_t have = std::strlen(mark);
    field = std::min(field, have);
    const std::size_t tl = std::strlen(text);
    const std::size_t tail = have - field;
    if (static_cast<std::size_t>(mark - s) + tl + tail + 1 > cap) return;
    std::memmove(mark + tl, mark + field, tail + 1);
    std::memcpy(mark, text, tl);
}

void Put(PDEVICE* pdev, const char* s) { PutBytes(pdev, s, static_cast<WORD>(std::strlen(s))); }

// The secondary font after SETCHARSET: the same font as the secondary, then
// the symbol set of the typographic quotes and dashes.
void SendSecondaryFont(PDEVICE* pdev, const char* primary, const Font& f) {
    char s[128];
    std::strncpy(s, primary, sizeof s - 1);
    s[sizeof s - 1] = 0;
    for (char* p = s; *p; ++p)
        if (*p == '(') *p = ')';
    Put(pdev, s);
    if (!f.soft && f.variable) {
        Put(pdev, "\x1B)7J");
        return;
    }
    Put(pdev, "\x1B)7J\x1B)s1p4101T");
    if (!f.variable && f.cellHeight != 0) {
        char text[kNumTextMax];
        HundredthsToText(RoundToQuarter(f.cellHeight, pdev->mode.wResolution), text);
        Put(pdev, "\x1B)s");
        Put(pdev, text);
        Put(pdev, "V");
    }
}

// The first character of the string a soft font still lacks in the printer:
// count when all are there, -1 when the font has no download file.
int FirstMissingChar(PDEVICE* pdev, const Font& f, const BYTE* str, int count) {
    void* summary = LockFontSummary(pdev);
    if (!summary) return -1;
    int result = -1;
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    if (f.index >= 0 && f.index < h->nFonts) {
        const FontEntry& e = SummaryEntries(summary)[f.index];
        const std::int16_t name = e.offDownloadName;
        const WORD map = e.hDownloadMap;
        if (name >= 0) {
            result = 0;
            const BYTE* m = map ? static_cast<const BYTE*>(win::GlobalLock(map)) : nullptr;
            if (m) {
                const DWORD size = win::GlobalSize(map);
                while (result < count && DownloadMapHasChar(m, size, str[result])) ++result;
                win::GlobalUnlock(map);
            }
        }
    }
    UnlockFontSummary(pdev);
    return result;
}

// Step 4 of TextOutCore for a device font: (re)selection and downloads.
void SelectDeviceFont(PDEVICE* pdev, const Font& f, const BYTE* str, int count, std::int16_t direction) {
    const int missing = f.soft ? FirstMissingChar(pdev, f, str, count) : -1;
    const bool download = missing >= 0 && missing < count;
    const bool escapementChanged =
        pdev->page.bHpgl2 && ((pdev->hpgl.wLabelEscapement % 900 == 0) != (direction % 900 == 0));
    PdevText& t = pdev->text;
    if (f.index == t.wCurFont && !(f.scalable && t.wCurFontSize != f.cellHeight) && !download && !escapementChanged)
        return;
    if (!download) {
        char s[128];
        GetFontCommandString(pdev, s, sizeof s, kFontStringSelect, f.index, f.cellHeight);
        FillSizeField(s, sizeof s, f, pdev->mode.wResolution);
        Put(pdev, s);
        if (t.bCharSetFlag && f.kind != kKind20) SendSecondaryFont(pdev, s, f);
    } else if (DownloadSoftFont(pdev, f.index, f.cellHeight, str + missing, static_cast<std::int16_t>(count - missing)) ==
               0) {
        // The text still prints, in the printer's own Courier.
        t.bDownloadFailed = 1;
        Put(pdev, "\x1B(8U\x1B(s3ts10hbP");
    }
    t.wCurFontSize = f.cellHeight;
    t.wCurFont = f.index;
    t.wCurTrueTypeId = -1;
}

void BeginLabel(PDEVICE* pdev, const Font& f, std::int16_t direction) {
    char size[kNumTextMax];
    std::int16_t kind = 0;
    if (!f.trueType) {
        kind = f.variable ? 1 : 2;
        const std::int32_t res = pdev->mode.wResolution;
        HundredthsToText(f.variable ? RoundToQuarter(f.cellHeight, res)
                                    : (f.fi.dfAvgWidth ? res * 100 / f.fi.dfAvgWidth : 0),
                         size);
    } else {
        HundredthsToText(RoundToQuarter(f.fi.dfPixHeight, pdev->mode.wResolution), size);
    }
    BeginGl2Label(pdev, kind, size, f.trueType ? 0 : f.kind, direction);
}

// A driver TrueType font's extension is addressed through the block that
// holds the font now: the selector of dfBitsOffset is made that block.
void RefreshExtension(const win::FONTINFO* font) {
    win::HGLOBAL h = 0;
    DWORD off = 0;
    if (!win::global_block_of(font, &h, &off)) return;
    auto* fi = const_cast<win::FONTINFO*>(font);
    DWORD bits = 0;
    std::memcpy(&bits, &fi->dfBitsOffset, sizeof bits);
    bits = (static_cast<DWORD>(h) << 16) | (bits & 0xFFFF ? bits & 0xFFFF : kExtensionOffset);
    std::memcpy(&fi->dfBitsOffset, &bits, sizeof bits);
}

bool IsTranslatedKind(const Font& f) {
    switch (f.kind) {
    case 4:
    case 16:
    case 18:
    case 19: return true;
    case 1: return !f.scalable;
    default: return false;
    }
}

// Writing-direction coordinates: u grows along the line; the page point of u.
struct Line {
    std::int16_t direction;
    std::int32_t x, y;
    std::int32_t Px(std::int32_t u) const { return direction == 1800 ? -u : direction == 900 || direction == 2700 ? x : u; }
    std::int32_t Py(std::int32_t u) const { return direction == 900 ? -u : direction == 2700 ? u : y; }
};

}  // namespace

DWORD TextOutCore(PDEVICE* pdev, INT16 x, INT16 y, const win::FONTINFO* font, win::DRAWMODE* dm,
                  const win::TEXTXFORM* xform, INT16 count, const BYTE* str, const GRECT* clip, const INT16* widths,
                  TextPass pass) {
    const Font f = ReadFont(font);
    const win::FONTINFO& fi = f.fi;
    const bool printing = pass == TextPass::kPrint && count > 0;
    const int n = count < 0 ? -std::int32_t{count} : count;
    // 1. Clip and direction.
    GRECT page{0, 0, Clamp16(pdev->rcPaper.cxPrintable), Clamp16(pdev->rcPaper.cyPrintable)};
    const GRECT c = clip ? *clip : page;
    std::int32_t d = xform ? xform->txfOrientation % 3600 : 0;
    if (d < 0) d += 3600;
    const auto direction = static_cast<std::int16_t>(d);
    const bool quarter = direction % 900 == 0;
    if (f.trueType) RefreshExtension(font);

    // 2. Strings wholly outside the clip across the line.
    const std::int32_t ph = fi.dfPixHeight;
    std::int32_t room = 0x7FFFFFFF;
    if (printing) {
        bool away = false;
        switch (direction) {
        case 0: away = y + ph <= c.top || y >= c.bottom; room = c.right - x; break;
        case 900: away = x + ph <= c.left || x >= c.right; room = y - c.top; break;
        case 1800: away = y <= c.top || y - ph >= c.bottom; room = x - c.left; break;
        case 2700: away = x <= c.left || x - ph >= c.right; room = c.bottom - y; break;
        default: room = c.right - x; break;
        }
        if (away) return kNoText;
    }

    // 3. The widths and the extras.
    std::int16_t* buffer = EnsureWidthBuffer(pdev, n);
    if (!buffer) return kNoText;
    std::int16_t* w = buffer;
    std::int16_t* extra = buffer + std::max(n, kMinWidthEntries);
    struct Unlock {
        PDEVICE* pdev;
        ~Unlock() { win::GlobalUnlock(pdev->owned.hTextWidths); }
    } unlockWidths{pdev};

    // Translation tables are loaded before anything is sent: a missing one
    // ends the call with nothing of it in the printer.
    TranslationTable table{};
    bool haveTable = false;
    if (!f.trueType && IsTranslatedKind(f)) {
        bool needed = false;
        for (int i = 0; i < n && !needed; ++i) needed = str[i] >= 128;
        if (needed) {
            if (!LoadTranslationTable(gModule.startup.gInstance, &table, f.kind)) return kNoText;
            haveTable = true;
        }
    }

    const bool label = pdev->page.bHpgl2 && !quarter;
    if (f.trueType && (fi.dfType & kFontTypeTtWidths) == 0) LockFontWidthTable(pdev, f.record);
    // 4. Colour and font.
    if (printing) {
        const DWORD logical = dm->LTextColor;
        if ((logical >> 16) < 256) SelectPclColor(pdev, logical, 1);
        else SelectPclColor(pdev, dm->TextColor, 0);
        if (f.trueType) {
            SelectTrueTypeFont(pdev, font, str, count);
        } else {
            SelectDeviceFont(pdev, f, str, n, direction);
        }
        if (pdev->page.bHpgl2) BeginLabel(pdev, f, direction);
    }

    // 5. Widths: the Windows 95 road for TrueType text with a clip, else the
    // font's own as GETCHARWIDTH gives them.
    // The table stays locked to the end: 160 asks it whether it has a width.
    const std::int16_t* widthTable = f.variable ? LockFontWidthTable(pdev, f.record) : nullptr;
    struct UnlockTable {
        PDEVICE* pdev;
        const std::int16_t* table;
        const Font& f;
        ~UnlockTable() {
            if (table && !f.trueType) UnlockFontWidthTable(pdev, f.index);
        }
    } unlockTable{pdev, widthTable, f};
    bool done = false;
    if (gModule.startup.gIsWindows95 && f.trueType && clip && !widths && n > 0) {
        const std::int32_t sum = TrueTypeTextWidth(font, str, static_cast<std::int16_t>(n), w, pdev);
        for (int i = 0; i < n; ++i) extra[i] = 0;
        if (sum > room) {
            // The printer's widths would run past the room GDI measured for:
            // the engine's widths, as the extras against the font's.
            std::vector<INT16> eng(static_cast<std::size_t>(n), 0);
            if (win::ENGINEGETCHARWIDTHSTR(f.record, reinterpret_cast<win::LPCSTR>(str), static_cast<INT16>(n),
                                           eng.data()))
                for (int i = 0; i < n; ++i) extra[i] = Clamp16(std::int32_t{eng[i]} - w[i]);
        }
        done = true;
    }
    if (!done) {
        for (int i = 0; i < n; ++i) w[i] = FontCharWidth(pdev, f.record, widthTable, str[i]);
        for (int i = 0; i < n; ++i) extra[i] = widths ? Clamp16(std::int32_t{widths[i]} - w[i]) : 0;
    }

    // 6. Cartridge fonts of this kind print 6 dots right of their cell.
    std::int32_t px = x;
    GRECT cl = c;
    if (!f.trueType && f.pcm10 && f.variable && n > 0 && !(str[n - 1] >= 145 && str[n - 1] <= 151)) {
        px = px > 0 ? std::max<std::int32_t>(px - 6, 0) : px - 6;
        cl.left = static_cast<std::int16_t>(std::max(cl.left - 6, 0));
        cl.right = Clamp16(std::int32_t{cl.right} - 6);
    }

    // 7. Justification.
    Justify j;
    SetupJustification(pdev, dm, j);

    // 8. The characters.
    Line line{direction, px, y};
    std::int32_t u = px, lo = cl.left, hi = cl.right;
    switch (direction) {
    case 900: u = -std::int32_t{y}; lo = -std::int32_t{cl.bottom}; hi = -std::int32_t{cl.top}; break;
    case 1800: u = -px; lo = -std::int32_t{cl.right}; hi = -std::int32_t{cl.left}; break;
    case 2700: u = y; lo = cl.top; hi = cl.bottom; break;
    default: break;
    }
    const std::int32_t u0 = u;
    const std::int32_t asc = fi.dfAscent;
    const BYTE breakChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
    const CharOut how{label, false};
    bool started = false, stopped = false;
    std::int32_t firstU = 0, pending = 0;
    for (int i = 0; i < n; ++i) {
        const BYTE ch = str[i];
        BYTE code = ch, over = 0;
        bool secondary = false, mapped = false;
        if (!f.trueType) {
            if (f.kind == 18 && f.pcm20 && (ch == 145 || ch == 146)) {
                secondary = mapped = true;
            } else if (pdev->text.bCharSetFlag && ch >= 147 && ch <= 151 && fi.dfCharSet == 0 && f.kind != kKind20) {
                static constexpr BYTE kSecondary[5] = {176, 177, 180, 170, 171};
                code = kSecondary[ch - 147];
                secondary = mapped = true;
            }
        }
        if (!mapped && (ch < fi.dfFirstChar || ch > fi.dfLastChar) && ch != 160)
            code = static_cast<BYTE>(fi.dfFirstChar + fi.dfDefaultChar);
        if (!mapped && haveTable && code >= 128) {
            over = table.pairs[code - 128][1];
            code = table.pairs[code - 128][0];
        }
        std::int32_t e = j.charSteps ? NextExtra(j.chr, true) : (j.chr.active ? j.chr.v[0] : 0);
        if (ch == breakChar) e += NextExtra(j.brk, j.mode);
        e += extra[i];
        const std::int32_t wi = w[i];
        // A character's extra (its justification and the application's
        // width beyond the font's) separates it from the next one, as GDI
        // lays the line out: it is pending until a next character prints.
        if (!stopped && printing) {
            if (quarter && u < lo) {
                u += wi + e;
                continue;
            }
            if (quarter && u + wi > hi) stopped = true;
        }
        if (stopped || !printing) {
            u += wi + e;
            continue;
        }
        if (!started) {
            started = true;
            firstU = u;
            std::int32_t cx = line.Px(u), cy = line.Py(u);
            switch (direction) {
            case 0: cy += asc; break;
            case 900: cx += asc; break;
            case 1800: cy -= asc; break;
            case 2700: cx -= asc; break;
            default:
                cx += ScaleGl2Value(asc, ScaleRound(SinTenths(direction), 16384, 1000));
                cy += ScaleGl2Value(asc, ScaleRound(CosTenths(direction), 16384, 1000));
                break;
            }
            MoveCursor(pdev, static_cast<LONG>(win::MAKELONG(static_cast<WORD>(Clamp16(cy)),
                                                             static_cast<WORD>(Clamp16(cx)))));
            if (direction != 0 && quarter) SendEscape(pdev, '&', 'a', 'P', static_cast<std::int16_t>(direction / 10));
            else if (!quarter) SetGl2LabelDirection(pdev, direction);
        } else if (pending != 0) {
            MoveRelativeX(pdev, pending);
        }
        if (secondary) PutBytes(pdev, "\x0E", 1);
        CharOut one = how;
        one.noWidthOf160 = code == 160 && (160 < fi.dfFirstChar || 160 > fi.dfLastChar ||
                                           (widthTable && widthTable[160 - fi.dfFirstChar] == 0));
        OutputChar(pdev, code, over, one);
        if (secondary) PutBytes(pdev, "\x0F", 1);
        if (haveTable && over != 0 && f.soft) {
            const BYTE both[2] = {code, over};
            DownloadSoftFont(pdev, f.index, f.cellHeight, both, 2);
        }
        pending = e;
        u += wi + e;
    }
    const std::int32_t total = u - u0;

    // 9. The cursor the printer was left at, and the extent query's save-back.
    // The printer's cursor stands behind the last character printed.
    const std::int32_t end = u - pending;
    if (started) {
        if (direction != 0 && quarter) Put(pdev, "\x1B&a0P");
        switch (direction) {
        case 900: pdev->stream.yCursor = Clamp16(-end); break;
        case 2700: pdev->stream.yCursor = Clamp16(end); break;
        case 1800: pdev->stream.xCursor = Clamp16(-end); break;
        case 0: pdev->stream.xCursor = Clamp16(end); break;
        default: pdev->stream.xCursor = pdev->stream.yCursor = -1; break;
        }
        pdev->text.wMoveRemainder = 0;
    }
    if (pass == TextPass::kQuery && !IsWhiteText(dm->LTextColor, pdev->page.wWhiteTextThreshold)) {
        if (j.brk.active) dm->BreakErr = j.brk.v[2];
        if (j.mode) {
            std::memcpy(pdev->text.justifyBreak, j.brk.v, sizeof j.brk.v);
            std::memcpy(pdev->text.justifyChar, j.chr.v, sizeof j.chr.v);
        }
    }

    // 10. Underline and strike-out along what was printed.
    if (started && xform && (xform->txfUnderline || xform->txfStrikeOut) && (Tuning().DisableResPFM & 0x20) == 0) {
        const FontRules r = FontRuleValues(font);
        const std::int32_t length = end - firstU;
        // Quarter turns rotate the rule with the print direction; the others
        // are drawn as a bar from the baseline start.
        LONG base = 0;
        if (!quarter) {
            const std::int32_t bx = line.Px(firstU) + ScaleGl2Value(asc, ScaleRound(SinTenths(direction), 16384, 1000));
            const std::int32_t by = line.Py(firstU) + ScaleGl2Value(asc, ScaleRound(CosTenths(direction), 16384, 1000));
            base = static_cast<LONG>(win::MAKELONG(static_cast<WORD>(Clamp16(by)), static_cast<WORD>(Clamp16(bx))));
        }
        if (xform->txfUnderline) DrawTextRule(pdev, length, r.underlineWidth, r.underlinePos - asc, direction, base);
        if (xform->txfStrikeOut) DrawTextRule(pdev, length, r.strikeOutWidth, r.strikeOutPos - asc, direction, base);
    }

    // 11. The extent.
    const std::int32_t height = fi.dfType == kFontTypeDevice ? f.cellHeight : fi.dfPixHeight;
    return win::MAKELONG(static_cast<WORD>(Clamp16(total)), static_cast<WORD>(Clamp16(height)));
}

namespace {

// The cell box of a string of extent (w, h) at (x, y) along a quarter turn;
// false for other directions.
bool CellBox(std::int16_t direction, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, GRECT& box) {
    std::int32_t l, t, r, b;
    switch (direction) {
    case 0: l = x; t = y; r = x + w; b = y + h; break;
    case 900: l = x; t = y - w; r = x + h; b = y; break;
    case 1800: l = x - w; t = y - h; r = x; b = y; break;
    case 2700: l = x - h; t = y; r = x; b = y + w; break;
    default: return false;
    }
    box = GRECT{Clamp16(l), Clamp16(t), Clamp16(r), Clamp16(b)};
    return true;
}

bool Intersect(GRECT& a, const GRECT& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.left < a.right && a.top < a.bottom;
}

std::int16_t Direction(const win::TEXTXFORM* xform) {
    std::int32_t d = xform ? xform->txfOrientation % 3600 : 0;
    return static_cast<std::int16_t>(d < 0 ? d + 3600 : d);
}

}  // namespace

DWORD PrinterFontText(PDEVICE* pdev, INT16 x, INT16 y, const GRECT* clip, const BYTE* str, INT16 count,
                      const win::FONTINFO* font, win::DRAWMODE* dm, win::TEXTXFORM* xform, INT16* widths,
                      const GRECT* opaque, WORD options) {
    // 3. Simulated bold: as many extra passes as the overhang.
    std::int16_t overhang = 0;
    if (xform && font->dfWeight < xform->txfWeight) overhang = xform->txfOverhang;
    const auto plusOverhang = [overhang](DWORD extent) {
        if (extent == kNoText) return extent;
        const auto w = static_cast<std::int16_t>(win::LOWORD(extent));
        return static_cast<DWORD>(win::MAKELONG(static_cast<WORD>(Clamp16(std::int32_t{w} + overhang)),
                                                win::HIWORD(extent)));
    };
    // 4. The extent only: GetTextExtent, with the justification save-back.
    if (count < 0)
        return plusOverhang(TextOutCore(pdev, x, y, font, dm, xform, count, str, nullptr, widths, TextPass::kQuery));

    // 5. Clip and opaque rectangle.
    GRECT band{};
    BandTextRect(pdev, &band);
    GRECT c{}, o{};
    bool hasClip = clip != nullptr, hasOpaque = opaque != nullptr;
    if (hasClip) {
        c = *clip;
        if (!Intersect(c, band)) return 0;
    }
    if (hasOpaque) {
        o = *opaque;
        if (o.left > o.right) std::swap(o.left, o.right);
        if (o.top > o.bottom) std::swap(o.top, o.bottom);
        hasOpaque = Intersect(o, band);
    }
    if ((options & win::ETO_CLIPPED) && hasOpaque) {
        if (!hasClip) {
            c = o;
            hasClip = true;
        } else if (!Intersect(c, o)) {
            return 0;
        }
    }
    if (options & win::ETO_OPAQUE) {
        if (hasOpaque && hasClip) hasOpaque = Intersect(o, c);
    } else {
        hasOpaque = false;
    }
    const GRECT* cp = hasClip ? &c : nullptr;
    const std::int16_t direction = Direction(xform);

    // 6. A graphics band: the layout for the extent, and only the opaque
    // background is painted; the characters come in the text-only pass. The
    // box is as wide as the extent the caller is given, bold overhang
    // included, as the text pass fills it: the bold strikes reach that far.
    if (!pdev->page.bHpgl2 && !IsTextOnlyPass(pdev)) {
        DWORD extent = 0;
        if (count > 0) {
            extent = TextOutCore(pdev, x, y, font, dm, xform, count, str, cp, widths, TextPass::kLayout);
            if (extent != kNoText && dm->bkMode == 2) {
                GRECT box{};
                if (CellBox(direction, x, y, static_cast<std::int16_t>(win::LOWORD(extent)) + overhang,
                            static_cast<std::int16_t>(win::HIWORD(extent)), box) &&
                    (!cp || Intersect(box, *cp)))
                    PaintOpaqueBox(pdev, box, dm);
            }
        }
        if (hasOpaque) PaintOpaqueBox(pdev, o, dm);
        return count > 0 ? plusOverhang(extent) : 0;
    }
    if (count == 0) return 0;

    // 7. The text-only pass, or any band of an HP-GL/2 page.
    pdev->text.bOpaqueText = (hasOpaque || dm->bkMode == 2) ? 1 : 0;
    if (pdev->text.wLastRop != 252) {
        PutBytes(pdev, "\x1B*l252O", 7);
        pdev->text.wLastRop = 252;
    }
    if (pdev->stream.bPclState & 0x01) {
        PutBytes(pdev, "\x1B*vN", 4);
        pdev->stream.bPclState = static_cast<BYTE>(pdev->stream.bPclState & ~0x01);
    }
    // The background goes first, then the bold passes, then the main pass:
    // a fill after them would paint the bold over.
    if (pdev->text.bOpaqueText) {
        const DWORD extent = TextOutCore(pdev, x, y, font, dm, xform, count, str, cp, widths, TextPass::kLayout);
        GRECT box{};
        if (extent != kNoText &&
            CellBox(direction, x, y, static_cast<std::int16_t>(win::LOWORD(extent)) + overhang,
                    static_cast<std::int16_t>(win::HIWORD(extent)), box) &&
            (!cp || Intersect(box, *cp)))
            FillRectPcl(pdev, box.left, box.top, box.right - box.left, box.bottom - box.top, dm->LbkColor);
    }
    for (std::int16_t i = 1; i <= overhang; ++i)
        TextOutCore(pdev, Clamp16(std::int32_t{x} + i), y, font, dm, xform, count, str, cp, widths, TextPass::kPrint);
    return plusOverhang(TextOutCore(pdev, x, y, font, dm, xform, count, str, cp, widths, TextPass::kPrint));
}

}  // namespace morvexa
