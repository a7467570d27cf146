// The owner-drawn picture buttons of the settings dialogs: which picture of
// the bitmap library a button shows for the record's state, and how it is
// drawn with its focus and selection frames.
#include "driver/core/modstate.h"
#include "driver/ui/pages.h"
#include "driver/ui/toolkit.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"

namespace morvexa {

using namespace win;

namespace {

// The colour in a picture that MakeBitmapBackground replaces with the menu brush; the maintenance
// buttons have their own, darker one.
constexpr COLORREF kPictureKey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kMaintenanceKey = RGB(0x80, 0x80, 0x80);
constexpr DWORD kPatternThroughMask = 0x00E20746;  // DSPDxax: pattern where the source is 1, else the dest
// The one control whose bitmap is scaled to fill it; the others show theirs centred at its own
// size.
constexpr WORD kStretchedPicture = 10800;
constexpr WORD kColourMode127 = 127;

bool IsMaintenance(WORD id) { return id == 10310 || id == 10311 || id == 10313 || id == 10314 || id == 10315; }
bool IsSource(WORD id) { return id >= 10119 && id <= 10122; }
bool IsQuality(WORD id) { return (id >= 10201 && id <= 10203) || id == 10233; }

struct PaperPicture {
    std::int16_t code;
    WORD landscape;  // portrait is the next one
};
// Paper codes and the landscape half of their picture pair. Codes may share a pair, as 13 and 34
// do, and the first entry also serves codes that are not listed.
constexpr PaperPicture kPaperPictures[] = {
    {1, 20125},  {5, 20127},  {7, 20129},  {9, 20131},  {11, 20133},  {13, 20135},  {34, 20135},
    {20, 20137}, {27, 20139}, {28, 20141}, {30, 20169}, {37, 20143}, {257, 20145}, {258, 20147}, {262, 20149},
};

struct Form {
    bool portrait;         // dmOrientation 1
    bool effectivePortrait;  // the sheet as it comes out: landscape 2-up is portrait
    bool colour;           // dmColor 2
    bool oneColour;        // bit 7 of bSingleChannelOn
    bool preset;           // colour mode 127
};

// Without a record the buttons show a portrait page in colour. Any orientation value other than 2
// counts as portrait.
Form FormOf(const PrivateDevMode* dm) {
    Form f{true, true, true, false, false};
    if (dm == nullptr) return f;
    f.portrait = dm->dmOrientation != 2;
    const bool twoUp = dm->wPagesPerSheet == 2;
    // Two pages per sheet turn the sheet, so exactly one of the two conditions must hold: portrait
    // 2-up comes out landscape, landscape 2-up comes out portrait.
    f.effectivePortrait = f.portrait != twoUp;
    f.colour = dm->dmColor == 2;
    f.oneColour = (dm->bSingleChannelOn & 0x80) != 0;
    f.preset = dm->wColorMode == kColourMode127;
    return f;
}

// A null record counts as code 1. Code 9 in portrait gives 20131 + 1 = 20132; an unlisted code in
// portrait gives 20125 + 1 = 20126.
WORD PaperPictureFor(const PrivateDevMode* dm, bool portrait) {
    const std::int16_t code = dm != nullptr ? static_cast<std::int16_t>(dm->dmPaperSize) : 1;
    WORD landscape = kPaperPictures[0].landscape;
    for (const PaperPicture& p : kPaperPictures)
        if (p.code == code) landscape = p.landscape;
    return static_cast<WORD>(landscape + (portrait ? 1 : 0));
}

struct Offsets {
    int left, top, right, bottom;  // added to the control's rectangle: negative left/top is outside
};

// Where the focus rectangle lies. It must stay clear of the selection frame of FrameOutset:
// quality buttons have focus 3 pixels outside and the frame 6 outside, while most others have
// focus inside and the frame 2 outside. The buttons with focus about 2 pixels outside have no
// selection frame.
Offsets FocusOffsets(WORD id) {
    if (id == 10111 || IsMaintenance(id)) return {-2, -2, 1, 2};
    if (IsSource(id)) return {1, 1, -1, -1};
    if (IsQuality(id)) return {-3, -3, 3, 3};
    return {3, 3, -3, -3};
}

// How far the selection frame stands outside the control; -1: none.
int FrameOutset(WORD id) {
    if (id == 10102 || id == 10111 || id == 10204 || IsMaintenance(id)) return -1;
    if (IsSource(id)) return 2;
    if (IsQuality(id)) return 6;
    return 2;
}

// The control's rectangle in the dialog's client coordinates.
bool ControlRect(HWND dialog, WORD id, GRECT& out) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == 0) return false;
    face16::RECT c{}, d{}, dc{};
    face16::GetWindowRect(control, &c);
    face16::GetWindowRect(dialog, &d);
    face16::GetClientRect(dialog, &dc);
    // Half the width difference is the side border, and the bottom border is taken to be as thick.
    // The client top is then found upwards from the bottom edge, which leaves out the caption.
    // With a window bottom of 300, a border of 4 and a client height of 260, originY is 36.
    const int border = ((d.right - d.left) - (dc.right - dc.left)) / 2;
    const int originX = d.left + border, originY = d.bottom - border - (dc.bottom - dc.top);
    out = GRECT{static_cast<INT16>(c.left - originX), static_cast<INT16>(c.top - originY),
                static_cast<INT16>(c.right - originX), static_cast<INT16>(c.bottom - originY)};
    return true;
}

// LineTo does not draw its end point, so callers must let the next line start there or aim one
// pixel further. The old pen goes back before the delete because a selected pen must not be
// deleted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, static_cast<INT16>(x0), static_cast<INT16>(y0));
    LineTo(dc, static_cast<INT16>(x1), static_cast<INT16>(y1));
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Both bits must be set; either one alone does not restrict the buttons.
bool MonochromeLock() {
    const std::uint8_t flags = gModule.adminLock.gLockFlags;
    return (flags & 0x80) != 0 && (flags & 0x04) != 0;
}

void DrawBitmap(const DRAWITEMSTRUCT& item, WORD bitmapId) {
    const HINSTANCE lib = gModule.startup.gBitmapLibrary;
    // A 16-bit library handle below 32 is a load error, not a module. Id 0 is what PictureFor
    // returns for a control without a picture.
    if (lib < 32 || bitmapId == 0) return;
    const HBITMAP bitmap = LoadBitmap(lib, MAKEINTRESOURCE(bitmapId));
    if (bitmap == 0) return;  // a missing picture leaves the button empty
    BITMAP bm{};
    if (GetObject(bitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        const HDC mem = CreateCompatibleDC(item.hDC);
        // The bitmap has to be selected before the recolouring, since MakeBitmapBackground reads
        // and paints it through this device context and uses the handle only for its size.
        const HGDIOBJ old = SelectObject(mem, bitmap);
        if (gModule.startup.gIsWindows95)
            MakeBitmapBackground(mem, bitmap, IsMaintenance(item.CtlID) ? kMaintenanceKey : kPictureKey);
        const GRECT& r = item.rcItem;
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (item.CtlID == kStretchedPicture) {
            SetStretchBltMode(item.hDC, COLORONCOLOR);
            StretchBlt(item.hDC, r.left, r.top, static_cast<INT16>(w), static_cast<INT16>(h), mem, 0, 0, bm.bmWidth,
                       bm.bmHeight, SRCCOPY);
        } else {
            // Centred: a 32 pixel wide bitmap in a 40 pixel wide button starts 4 pixels in. A
            // bitmap larger than the button gets a negative offset and starts outside the
            // rectangle.
            BitBlt(item.hDC, static_cast<INT16>(r.left + (w - bm.bmWidth) / 2),
                   static_cast<INT16>(r.top + (h - bm.bmHeight) / 2), bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        }
        // The bitmap must be out of the memory context before either of them is deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    DeleteObject(bitmap);
}

}  // namespace

// Maps a control id and the record's state to a bitmap id, 0 for an unknown control. It only reads
// its input and accepts a null record, for which each case that looks at the record has a default.
WORD PictureFor(WORD id, const PictureState& s) {
    const Form f = FormOf(s.record);
    const PrivateDevMode* dm = s.record;
    const auto pl = [&](WORD portrait, WORD landscape) { return f.portrait ? portrait : landscape; };
    switch (id) {
        case 10102: return PaperPictureFor(dm, f.portrait);
        case 10105: return 20002;
        case 10106: return 20003;
        case 10111:
            // A single copy has its own picture, whatever copyBits says; bit 0 of copyBits matters
            // only for other counts or without a record.
            if (dm != nullptr && dm->dmCopies == 1) return 20163;
            return (s.copyBits & 1) ? 20005 : 20117;
        case 10113: {
            const std::int16_t poster = dm != nullptr ? static_cast<std::int16_t>(dm->wPosterFactor) : 1;
            const std::int16_t scale = dm != nullptr ? static_cast<std::int16_t>(dm->wScale) : 100;
            // A poster factor of 2 or more takes precedence over the scale, so with factor 2 and
            // scale 50 a portrait page shows 20175, not 20174.
            if (poster >= 2) return pl(20175, 20177);
            return scale == 100 ? pl(20012, 20165) : pl(20174, 20176);
        }
        case 10114: return pl(20013, 20166);
        case 10115: return pl(20120, 20167);
        case 10119: return 20007;
        case 10120: return 20118;
        case 10121: return 20006;
        case 10122: return 20119;
        case 142: case 143: case 144: case 145: case 146: case 147: {
            static constexpr WORD kPortrait[] = {20179, 20181, 20183, 20180, 20182, 20184};
            static constexpr WORD kLandscape[] = {20185, 20187, 20189, 20186, 20188, 20190};
            // These follow the sheet as it comes out, not dmOrientation. Control 143 with a
            // portrait record and 2-up has effectivePortrait false and takes kLandscape[1], 20187.
            return f.effectivePortrait ? kPortrait[id - 142] : kLandscape[id - 142];
        }
        // The preset is tested before the colour setting, so in mode 127 dmColor has no effect on
        // this picture.
        case 10201: return f.preset ? 20215 : f.colour ? 20160 : 20192;
        case 10202: return f.preset ? 20216 : f.colour ? 20161 : 20193;
        case 10203: return f.colour ? 20162 : 20194;
        case 10233: return f.preset ? 20217 : f.colour ? 20178 : 20195;
        case 10210:
            if (f.preset) return s.monochromeLock ? 20208 : 20207;
            return s.monochromeLock ? 20191 : 20000;
        case 10211: return f.preset ? 20214 : 20001;
        case 10216: return 20008;
        case 10217: return 20011;
        case 10218: return (!f.colour || f.oneColour) ? 20213 : 20009;
        case 10230: return f.preset ? 20212 : 20171;
        case 10231: return f.preset ? 20210 : 20172;
        case 10232: return f.preset ? 20211 : 20173;
        case 10240: {
            if (f.preset) return s.monochromeLock ? 20307 : 20306;
            const int mode = dm != nullptr ? dm->bSingleChannel : 3;
            // Values 3 to 5 select the three pictures in turn, and anything else shows the first.
            // Value 4 gives 20301, or 20304 under the lock.
            const int k = mode >= 3 && mode <= 5 ? mode - 3 : 0;
            return static_cast<WORD>((s.monochromeLock ? 20303 : 20300) + k);
        }
        case 10245: return 20300;
        case 10246: return 20301;
        case 10247: return 20302;
        case 10310: case 10311: case 10313: case 10314: case 10315: {
            // The 0 holds the place of 10312, which has no case label, so that the id can index
            // the table directly. The released picture follows the pressed one: 10313 shows 20110
            // when pressed and 20111 otherwise.
            static constexpr WORD kPressed[] = {20106, 20108, 0, 20110, 20112, 20114};
            const WORD pressed = kPressed[id - 10310];
            return s.pressed ? pressed : static_cast<WORD>(pressed + 1);
        }
        case kStretchedPicture: return 20168;
        case 10825: case 10826: case 10827: case 10828: case 10829: return static_cast<WORD>(20196 + (id - 10825));
        default: return 0;
    }
}

// Repaints the key-coloured pixels of a picture with the menu brush, in place. The bitmap must
// already be selected into dc. If the mask or its context cannot be created, the picture keeps its
// own colours.
void MakeBitmapBackground(HDC dc, HBITMAP bitmap, COLORREF key) {
    BITMAP bm{};
    if (dc == 0 || bitmap == 0 || !GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    // The mask: 1 where the picture has the key colour (a colour-to-mono
    // copy makes the source DC's background colour 1).
    const HBITMAP mask = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    const HDC maskDc = CreateCompatibleDC(dc);
    if (mask != 0 && maskDc != 0) {
        const HGDIOBJ oldMask = SelectObject(maskDc, mask);
        const COLORREF oldBk = SetBkColor(dc, key);
        BitBlt(maskDc, 0, 0, bm.bmWidth, bm.bmHeight, dc, 0, 0, SRCCOPY);
        // The old colour must be back before the mask is copied in: a mono-to-colour copy turns 1
        // bits into the target's background colour and 0 bits into its text colour. Only white and
        // black, the defaults of a new context, make the mask work bit for bit.
        SetBkColor(dc, oldBk);
        const HGDIOBJ oldBrush = SelectObject(dc, gModule.startup.gMenuBrush);
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, maskDc, 0, 0, kPatternThroughMask);
        SelectObject(dc, oldBrush);
        SelectObject(maskDc, oldMask);
    }
    if (maskDc != 0) DeleteDC(maskDc);
    if (mask != 0) DeleteObject(mask);
}

// Draws through the dialog's device context, as the rectangle may lie outside the button itself.
// With focused false only the erasing is left, which removes an earlier focus frame.
void DrawPictureFocus(HWND dialog, WORD id, bool focused) {
    GRECT r{};
    if (!ControlRect(dialog, id, r)) return;
    const Offsets o = FocusOffsets(id);
    GRECT f{static_cast<INT16>(r.left + o.left), static_cast<INT16>(r.top + o.top),
            static_cast<INT16>(r.right + o.right), static_cast<INT16>(r.bottom + o.bottom)};
    const HDC dc = GetDC(dialog);
    if (dc == 0) return;
    // Rubbed out first, so the dotted frame (drawn by inverting) shows
    // whatever was there before.
    const HBRUSH back = CreateSolidBrush(DialogBackgroundColour());
    FrameRect(dc, &f, back);
    DeleteObject(back);
    if (focused) DrawFocusRect(dc, &f);
    ReleaseDC(dialog, dc);
}

// With raised false the same four lines are drawn in the background colour, which wipes out an
// earlier frame.
void DrawPictureFrame(HWND dialog, WORD id, bool raised) {
    const int outset = FrameOutset(id);
    GRECT r{};
    if (outset < 0 || !ControlRect(dialog, id, r)) return;
    // The rectangle's right and bottom edges are exclusive, hence the - 1: a control from 10 to 50
    // with outset 2 gets lines at 8 and 51.
    const int left = r.left - outset, top = r.top - outset, right = r.right - 1 + outset,
              bottom = r.bottom - 1 + outset;
    const HDC dc = GetDC(dialog);
    if (dc == 0) return;
    const COLORREF back = DialogBackgroundColour();
    const COLORREF light = raised ? RGB(0xFF, 0xFF, 0xFF) : back;
    const COLORREF dark = raised ? RGB(0x80, 0x80, 0x80) : back;
    Line(dc, left, bottom, left, top, light);
    Line(dc, left, top, right, top, light);
    Line(dc, right, top, right, bottom, dark);
    // Going on to left - 1 includes the bottom left corner, which turns from light to dark.
    Line(dc, right, bottom, left - 1, bottom, dark);
    ReleaseDC(dialog, dc);
}

// Paints one button from its draw request. The result is true only when this request gives the
// button the focus, not when a focused button is merely redrawn.
bool DrawPictureButton(const DRAWITEMSTRUCT* item, HWND dialog, void* block) {
    if (item == nullptr || item->CtlType != ODT_BUTTON) return false;
    const PageSettings settings = SettingsOfBlock(block);
    const bool lock = MonochromeLock();
    const PictureState state{settings.record, settings.copyBits != nullptr ? *settings.copyBits : WORD{0},
                             (item->itemState & ODS_SELECTED) != 0, lock};
    // A pure focus change skips the background and the picture; only the two frames below are
    // drawn again.
    if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const HBRUSH back = CreateSolidBrush(DialogBackgroundColour());
        GRECT r = item->rcItem;
        FillRect(item->hDC, &r, back);
        DeleteObject(back);
        DrawBitmap(*item, PictureFor(item->CtlID, state));
    }
    const WORD id = item->CtlID;
    DrawPictureFocus(dialog, id, (item->itemState & ODS_FOCUS) != 0);
    // The selected picture of a group is its one tab stop; under the lock's
    // monochrome restriction the selection stays on monochrome.
    bool selected = (GetWindowLong(item->hwndItem, GWL_STYLE) & WS_TABSTOP) != 0;
    if (lock && (id == 10210 || id == 10240)) selected = false;
    if (lock && id == 10211) selected = true;
    DrawPictureFrame(dialog, id, selected);
    return (item->itemAction & ODA_FOCUS) != 0 && (item->itemState & ODS_FOCUS) != 0;
}

}  // namespace morvexa
