// The colour adjustment dialog (5106) and the one-colour mode dialog (5130).
#include "driver/ui/colour_dialogs.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/graphics/colortable.h"
#include "driver/ui/controls.h"
#include "driver/ui/toolkit.h"
#include "driver/ui/pages.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;
using namespace morvexlx;

namespace {

constexpr WORD kPreviewColour = 20105;
constexpr WORD kPreviewMono = 20124;
constexpr WORD IDS_RET_FIRST = 21010;
constexpr int kRetEntries = 5;
constexpr DWORD kAdjustHelpContext = 36;
// The range is symmetric around zero, the neutral position, and fits the signed bytes the record
// keeps these values in.
constexpr std::int8_t kSliderMin = -50, kSliderMax = 50;

// The colour and the monochrome halftone fields draw on this one set of values, but in monochrome
// the dialog stores only the first two.
constexpr WORD kHalftonePrinter = 256, kHalftoneDriver = 257, kHalftoneBest = 259;

// The position in this array is the slider index that Adjustment() and ShowNumber() take, so all
// three must keep the same order. The ids step by two, so they can't be computed as a plain run.
constexpr WORD kSliders[5] = {IDC_CA_SLIDER1, IDC_CA_SLIDER1 + 2, IDC_CA_SLIDER1 + 4, IDC_CA_SLIDER1 + 6,
                              IDC_CA_SLIDER5};

SettingsFrameState& Frame() { return gModule.settings.frame; }

// Works only after WM_INITDIALOG has stored the block in DWL_USER. The pointer leads to the live
// record: each change in the dialogs is written there at once, not held back until OK.
PrivateDevMode* RecordOf(HWND dialog) {
    return SettingsOfBlock(reinterpret_cast<void*>(GetWindowLong(dialog, DWL_USER))).record;
}
// May be null when the block has no hint state; callers test it before use.
WORD* HintStateOf(HWND dialog) {
    return SettingsOfBlock(reinterpret_cast<void*>(GetWindowLong(dialog, DWL_USER))).dialogHintState;
}

bool Colour(const PrivateDevMode& dm) { return dm.dmColor == DMCOLOR_COLOR; }

// Maps a slider index to its field, so that drawing and sliding share one loop. Indexes 2 to 4 are
// the colour-only values; an index outside 0 to 3 ends at saturation.
std::int8_t* Adjustment(PrivateDevMode& dm, int slider) {
    switch (slider) {
        case 0: return &dm.cContrast;
        case 1: return &dm.cBrightness;
        case 2: return &dm.cRedGreen;
        case 3: return &dm.cYellowBlue;
        default: return &dm.cSaturation;
    }
}

DWORD ColorHalftone(const PrivateDevMode& dm) {
    DWORD v;
    // Copied bytewise, which makes no demand on the alignment of the field inside the record.
    std::memcpy(&v, reinterpret_cast<const BYTE*>(&dm) + offsetof(PrivateDevMode, dwColorHalftone), sizeof v);
    return v;
}
void SetColorHalftoneField(PrivateDevMode& dm, DWORD v) {
    std::memcpy(reinterpret_cast<BYTE*>(&dm) + offsetof(PrivateDevMode, dwColorHalftone), &v, sizeof v);
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A control's rectangle in the dialog's client coordinates: the layer's
// windows have a border but no caption below which the client starts.
GRECT ChildRect(HWND dialog, WORD id) {
    face16::RECT outer{}, client{}, child{};
    face16::GetWindowRect(dialog, &outer);
    face16::GetClientRect(dialog, &client);
    face16::GetWindowRect(GetDlgItem(dialog, static_cast<INT16>(id)), &child);
    // The side borders are equal, so half the width difference is one border: 200 outside and 194
    // inside give 3.
    const int border = ((outer.right - outer.left) - (client.right - client.left)) / 2;
    const int x0 = outer.left + border;
    // Measured up from the bottom edge, so that whatever takes height above the client area is
    // left out. With top 0, bottom 120, border 3 and client height 95 the client starts at 22.
    const int y0 = outer.bottom - border - (client.bottom - client.top);
    return GRECT{static_cast<INT16>(child.left - x0), static_cast<INT16>(child.top - y0),
                 static_cast<INT16>(child.right - x0), static_cast<INT16>(child.bottom - y0)};
}

void Enable(HWND dialog, WORD id, bool on) { EnableWindow(GetDlgItem(dialog, static_cast<INT16>(id)), on); }

// The number controls have consecutive ids, one per slider. A negative value passes through the
// unsigned parameter and TRUE has it read as signed again: -5 travels as 65531 and shows as -5.
void ShowNumber(HWND dialog, int slider, int value) {
    SetDlgItemInt(dialog, static_cast<INT16>(IDC_CA_NUMBER1 + slider), static_cast<UINT16>(value), TRUE);
}

// Only marks the preview as dirty; the drawing follows in DrawPreview() through WM_DRAWITEM. The
// background isn't erased, which avoids flicker while a slider is dragged.
void RepaintPreview(HWND dialog) { face16::InvalidateRect(GetDlgItem(dialog, IDC_CA_PREVIEW), nullptr, FALSE); }

// Halftone, matching, colour mode and the sliders as the record has them.
void ShowAdjustControls(HWND dialog, const PrivateDevMode& dm) {
    const bool colour = Colour(dm);
    // The fallback differs by mode: an unlisted value shows as the third button in colour, but as
    // the first in monochrome.
    if (colour) {
        const DWORD h = ColorHalftone(dm);
        CheckRadioButton(dialog, IDC_CA_HALFTONE1, IDC_CA_HALFTONE3,
                         h == kHalftonePrinter ? IDC_CA_HALFTONE1 : h == kHalftoneDriver ? IDC_CA_HALFTONE2 : IDC_CA_HALFTONE3);
    } else {
        const WORD h = dm.wMonoHalftone;
        CheckRadioButton(dialog, IDC_CA_HALFTONE1, IDC_CA_HALFTONE3,
                         h == kHalftoneDriver ? IDC_CA_HALFTONE2 : IDC_CA_HALFTONE1);
    }
    // Bit 0 is the first check box, bit 1 the second. The second can be changed only while the
    // first is set, in colour and on Windows 95.
    const INT matching = dm.wColorMatching;
    CheckDlgButton(dialog, IDC_CA_CHECK1, matching & 1);
    CheckDlgButton(dialog, IDC_CA_CHECK2, (matching >> 1) & 1);
    Enable(dialog, IDC_CA_CHECK1, colour);
    Enable(dialog, IDC_CA_CHECK2, colour && (matching & 1) && gModule.startup.gIsWindows95);
    const INT mode = dm.wColorMode;
    // An unlisted mode passes 0, which is no button of the group, so all three end up unchecked.
    CheckRadioButton(dialog, IDC_CA_RENDER1, IDC_CA_RENDER3,
                     mode == 130 ? IDC_CA_RENDER1 : mode == 129 ? IDC_CA_RENDER2 : mode == 131 ? IDC_CA_RENDER3 : 0);
    // The mode buttons need bit 0 without bit 1: a value of 1 enables them, 0, 2 and 3 grey them.
    const bool modes = colour && (matching & 1) && !(matching & 2);
    for (WORD id : {IDC_CA_RENDER1, IDC_CA_RENDER2, IDC_CA_RENDER3}) Enable(dialog, id, modes);
    const std::uint8_t ret = colour ? dm.bRetColor : dm.bRetMono;
    SendDlgItemMessage(dialog, IDC_CA_RET, CB_SETCURSEL, ret, 0);
    for (int i = 0; i < 5; ++i) {
        // The cast only lets the shared accessor be used; the value is read and the record stays
        // unchanged.
        const int v = *Adjustment(const_cast<PrivateDevMode&>(dm), i);
        SetScrollPos(GetDlgItem(dialog, static_cast<INT16>(kSliders[i])), SB_CTL, static_cast<INT16>(v), TRUE);
        ShowNumber(dialog, i, v);
    }
}

void InitAdjust(HWND dialog, LPARAM block) {
    // Must come first, since RecordOf() and HintStateOf() below read the block back from the
    // window.
    SetWindowLong(dialog, DWL_USER, block);
    PrivateDevMode& dm = *RecordOf(dialog);
    Frame().dialogHelpOpened = 0;
    Frame().activeSlider = 0;
    if (WORD* hint = HintStateOf(dialog)) *hint = 0;
    // The preview inside its panel.
    const GRECT panel = ChildRect(dialog, IDC_CA_PANEL);
    // Leaves 5 pixels at the left, right and bottom and 10 at the top: a panel of 100 by 80 holds
    // a preview of 90 by 65.
    MoveWindow(GetDlgItem(dialog, IDC_CA_PREVIEW), panel.left + 5, panel.top + 10, (panel.right - panel.left) - 10,
               (panel.bottom - panel.top) - 15, TRUE);
    CenterDialog(dialog);
    const bool colour = Colour(dm);
    // This clears the record itself, not just the display, so a later switch to colour starts from
    // a neutral balance.
    if (!colour) dm.cRedGreen = dm.cYellowBlue = dm.cSaturation = 0;
    if (gModule.startup.tuning.SupportPantone != 0) ShowWindow(GetDlgItem(dialog, IDC_CA_RENDER3), SW_HIDE);
    // The list has to be filled before ShowAdjustControls() selects an entry in it, as an empty
    // combo box accepts no selection.
    FillRetCombo(dialog, IDC_CA_RET);
    BYTE& ret = colour ? dm.bRetColor : dm.bRetMono;
    // A stored index beyond the list falls back to the first entry, in the field of the current
    // colour mode only.
    if (ret >= kRetEntries) ret = 0;
    // Outside Windows 95 the second check box stays disabled. Were its bit left set, the mode
    // buttons would be greyed with no way for the user to free them.
    if (!gModule.startup.gIsWindows95) dm.wColorMatching = static_cast<INT>(dm.wColorMatching & ~2);
    // The ranges come before the positions, because a position is clamped to the range in force
    // and a new scroll bar control has an empty one.
    for (WORD id : kSliders) SetScrollRange(GetDlgItem(dialog, static_cast<INT16>(id)), SB_CTL, kSliderMin, kSliderMax, FALSE);
    ShowAdjustControls(dialog, dm);
    // ShowAdjustControls() never changes the enabling of the halftone buttons or sliders, so what
    // is disabled here stays so when it runs again later.
    if (colour) {
        Enable(dialog, IDC_CA_HALFTONE1, false);
        Enable(dialog, IDC_CA_HALFTONE2, false);
    } else {
        // The colour balance has no meaning in monochrome.
        static constexpr WORD kColourOnly[] = {IDC_CA_SLIDER1 + 4, IDC_CA_SLIDER1 + 6, IDC_CA_SLIDER5,
                                               IDC_CA_REF1_TEXT,   IDC_CA_REF2,        IDC_CA_REF2_TEXT,
                                               IDC_CA_MONO1,       IDC_CA_MONO1 + 1,   IDC_CA_MONO3};
        for (WORD id : kColourOnly) Enable(dialog, id, false);
    }
    face16::EnumChildWindows(dialog, SUBCLASSCHILDWNDPROC, 0);
    ApplyDialogFont(dialog);
}

void Slide(HWND dialog, UINT16 code, LPARAM lParam) {
    PrivateDevMode& dm = *RecordOf(dialog);
    // In the 16-bit message the high word of lParam is the scroll bar and the low word the thumb
    // position. A handle that is none of the five sliders is ignored.
    const HWND bar = static_cast<HWND>(HIWORD(lParam));
    int slider = -1;
    for (int i = 0; i < 5; ++i)
        if (GetDlgItem(dialog, static_cast<INT16>(kSliders[i])) == bar) slider = i;
    if (slider < 0) return;
    std::int8_t* field = Adjustment(dm, slider);
    // Held as an int, because a step or a thumb position may leave the range of the field before
    // it is clamped.
    int v = *field;
    switch (code) {
        case SB_LINELEFT: v -= 1; break;
        case SB_LINERIGHT: v += 1; break;
        case SB_PAGELEFT: v -= 10; break;
        case SB_PAGERIGHT: v += 10; break;
        case SB_THUMBPOSITION:
        // The position arrives as an unsigned word and must be made signed again: 65516 is -20.
        case SB_THUMBTRACK: v = static_cast<INT16>(LOWORD(lParam)); break;
        // Other codes, such as the end of a scroll, change neither the value nor the focus.
        default: return;
    }
    if (v < kSliderMin) v = kSliderMin;
    if (v > kSliderMax) v = kSliderMax;
    // A step against the stop changes nothing and so costs no redraw: at 50 a line right gives 51,
    // which is clamped back to 50.
    if (v != *field) {
        *field = static_cast<std::int8_t>(v);
        SetScrollPos(bar, SB_CTL, static_cast<INT16>(v), TRUE);
        ShowNumber(dialog, slider, v);
        RepaintPreview(dialog);
    }
    // The slider used before loses its focus look.
    HWND& active = Frame().activeSlider;
    // The handle is kept in module state, so it is checked for a window that no longer exists;
    // InitAdjust() and EndAdjust() also reset it.
    if (active != 0 && active != bar && IsWindow(active)) {
        EnableWindow(active, FALSE);
        EnableWindow(active, TRUE);
    }
    active = bar;
    SetFocus(bar);
}

// Draws the preview bitmap with its colour table adjusted to the current sliders. Only the table
// changes, so pixel data is never recalculated. Each failure before the drawing returns quietly
// and leaves the item undrawn.
void DrawPreview(HWND dialog, const DRAWITEMSTRUCT& item) {
    PrivateDevMode dm = *RecordOf(dialog);
    const bool colour = Colour(dm);
    const HINSTANCE lib = gModule.startup.gBitmapLibrary;
    // In 16-bit Windows a library handle below 32 is an error code from the load.
    if (lib < 32) return;
    const HRSRC res = FindResource(lib, MAKEINTRESOURCE(colour ? kPreviewColour : kPreviewMono), rt(module::RT_BITMAP));
    if (res == 0) return;
    const DWORD size = SizeofResource(lib, res);
    const HGLOBAL loaded = LoadResource(lib, res);
    const auto* dib = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (dib == nullptr || size < sizeof(BITMAPINFOHEADER)) {
        if (loaded) FreeResource(loaded);
        return;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    int colours = static_cast<int>(h.biClrUsed);
    // A count of 0 in the header means the full table for the depth: 256 entries at 8 bits. Deeper
    // bitmaps have no table here.
    if (colours == 0) colours = h.biBitCount == 1 ? 2 : h.biBitCount == 4 ? 16 : h.biBitCount == 8 ? 256 : 0;
    if (colours > 256) colours = 256;
    // A 40-byte header with 256 colours ends at 1064. Both copies below rely on the check that
    // this much lies within the resource.
    const DWORD tableEnd = h.biSize + 4u * static_cast<DWORD>(colours);
    if (h.biSize < sizeof h || tableEnd > size) {
        FreeResource(loaded);
        return;
    }
    // A copy of the header and the adjusted colour table; the bits stay in the resource.
    const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, tableEnd);
    if (copy == 0) {
        FreeResource(loaded);
        return;
    }
    auto* info = static_cast<BYTE*>(GlobalLock(copy));
    std::memcpy(info, dib, h.biSize);
    // The source is the untouched table in the resource, so repeated slider moves don't add up.
    AdjustPreviewColours(dib + h.biSize, info + h.biSize, colours, dm, !colour);
    // LOGPALETTE already contains one entry, so this leaves one to spare and is valid with no
    // colours too.
    std::vector<BYTE> logical(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (colours > 0 ? colours : 1));
    auto* pal = reinterpret_cast<LOGPALETTE*>(logical.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = static_cast<WORD>(colours);
    for (int i = 0; i < colours; ++i) {
        // The bitmap's table stores blue, green, red, while a palette entry wants red first.
        const BYTE* q = info + h.biSize + 4 * i;
        pal->palPalEntry[i] = PALETTEENTRY{q[2], q[1], q[0], 0};
    }
    const HPALETTE palette = colours > 0 ? CreatePalette(pal) : 0;
    const HPALETTE old = palette ? SelectPalette(item.hDC, palette, FALSE) : 0;
    if (palette) RealizePalette(item.hDC);
    const int w = h.biWidth;
    // A negative height marks a bitmap stored top row first; the row count needs its absolute
    // value.
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Centres the picture: an item 200 wide with a bitmap of 120 leaves 40 on each side. A larger
    // bitmap overlaps both sides equally.
    const int x = item.rcItem.left + ((item.rcItem.right - item.rcItem.left) - w) / 2;
    const int y = item.rcItem.top + ((item.rcItem.bottom - item.rcItem.top) - rows) / 2;
    // The pixels are read straight from the locked resource, so it may be freed only after the
    // drawing.
    const BYTE* bits = dib + tableEnd;
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info);
    const INT16 drawn = StretchDIBits(item.hDC, static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(w),
                                      static_cast<INT16>(rows), 0, 0, static_cast<INT16>(w), static_cast<INT16>(rows),
                                      bits, bmi, DIB_RGB_COLORS, SRCCOPY);
    // If fewer rows than wanted are reported, the same call is tried once more.
    if (drawn < rows)
        StretchDIBits(item.hDC, static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(w),
                      static_cast<INT16>(rows), 0, 0, static_cast<INT16>(w), static_cast<INT16>(rows), bits, bmi,
                      DIB_RGB_COLORS, SRCCOPY);
    if (palette) {
        // The old palette goes back first, because a palette must not be deleted while a device
        // context still uses it.
        SelectPalette(item.hDC, old, FALSE);
        DeleteObject(palette);
    }
    GlobalUnlock(copy);
    GlobalFree(copy);
    FreeResource(loaded);
}

// Two etched lines: one between the left column and the right one, one
// between the sliders and the colour names below them.
void PaintSeparators(HWND dialog) {
    face16::PAINTSTRUCT ps{};
    // Since the dialog procedure reports WM_PAINT as handled, this pair must run to validate the
    // window; otherwise the message would keep coming.
    const HDC dc = face16::BeginPaint(dialog, &ps);
    const GRECT left = ChildRect(dialog, IDC_CA_CHECK2), right = ChildRect(dialog, IDC_CA_RENDER1);
    const GRECT slider = ChildRect(dialog, IDC_CA_SLIDER5), names = ChildRect(dialog, IDC_CA_REF1);
    const GRECT last = ChildRect(dialog, IDC_CA_REF2);
    // Both lines lie midway between controls and so follow the layout: edges at 100 and 120 put
    // the vertical one at 110.
    const int x = (left.right + right.left) / 2;
    const int y = (slider.bottom + names.top) / 2;
    const HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    const HPEN white = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
    const HGDIOBJ was = SelectObject(dc, grey);
    MoveTo(dc, static_cast<INT16>(x), static_cast<INT16>(right.top));
    LineTo(dc, static_cast<INT16>(x), static_cast<INT16>(names.bottom));
    MoveTo(dc, static_cast<INT16>(names.left), static_cast<INT16>(y));
    LineTo(dc, static_cast<INT16>(last.right + 40), static_cast<INT16>(y));
    // The white lines run one pixel right of and below the grey ones, which gives the etched look.
    SelectObject(dc, white);
    MoveTo(dc, static_cast<INT16>(x + 1), static_cast<INT16>(right.top));
    LineTo(dc, static_cast<INT16>(x + 1), static_cast<INT16>(names.bottom));
    MoveTo(dc, static_cast<INT16>(names.left), static_cast<INT16>(y + 1));
    LineTo(dc, static_cast<INT16>(last.right + 40), static_cast<INT16>(y + 1));
    // Deselects the white pen, so that both pens are free to be deleted.
    SelectObject(dc, was);
    DeleteObject(grey);
    DeleteObject(white);
    face16::EndPaint(dialog, &ps);
}

// The common way out for OK, Cancel and close. Help is shut only if this dialog opened it. The
// record isn't touched, so Cancel differs from OK only in the result.
void EndAdjust(HWND dialog, INT16 result) {
    if (Frame().dialogHelpOpened) {
        WinHelp(dialog, kHelpFile, HELP_QUIT, 0);
        Frame().dialogHelpOpened = 0;
    }
    Frame().activeSlider = 0;
    EndDialog(dialog, result);
}

// Monochrome leaves the colour balance alone, but both halftone fields are set in either mode.
void AdjustDefaults(HWND dialog, PrivateDevMode& dm) {
    const bool colour = Colour(dm);
    dm.cContrast = dm.cBrightness = 0;
    if (colour) dm.cRedGreen = dm.cYellowBlue = dm.cSaturation = 0;
    (colour ? dm.bRetColor : dm.bRetMono) = 0;
    const INT quality = dm.dmPrintQuality;
    // The two negative codes are draft and low quality; other values, resolutions in dots per inch
    // among them, take 129.
    dm.wColorMode = (quality == -1 || quality == -2) ? 130 : 129;
    SetColorHalftoneField(dm, kHalftoneBest);
    dm.wMonoHalftone = kHalftoneDriver;
    // Sets the first check box and clears the second, which makes the mode buttons available in
    // colour.
    dm.wColorMatching = 1;
    ShowAdjustControls(dialog, dm);
    RepaintPreview(dialog);
}

BOOL16 AdjustCommand(HWND dialog, UINT16 id, LPARAM lParam) {
    PrivateDevMode& dm = *RecordOf(dialog);
    const bool colour = Colour(dm);
    switch (id) {
        case IDC_CA_OK: EndAdjust(dialog, IDOK); return TRUE;
        case IDC_CA_CANCEL:
        case IDCANCEL: EndAdjust(dialog, IDCANCEL); return TRUE;
        case IDC_CA_DEFAULT: AdjustDefaults(dialog, dm); return TRUE;
        case IDC_CA_HELP:
            WinHelp(dialog, kHelpFile, HELP_CONTEXT, kAdjustHelpContext);
            Frame().dialogHelpOpened = 1;
            return TRUE;
        case IDC_CA_ABOUT: RunAboutDialog(dialog); return TRUE;
        case IDC_CA_HALFTONE1:
        case IDC_CA_HALFTONE2:
        case IDC_CA_HALFTONE3: {
            // Monochrome has no third value, so its third button stores the same one as the
            // second.
            const WORD value = id == IDC_CA_HALFTONE1 ? kHalftonePrinter
                               : id == IDC_CA_HALFTONE2 ? kHalftoneDriver
                               : colour                 ? kHalftoneBest
                                                        : kHalftoneDriver;
            if (colour) SetColorHalftoneField(dm, value);
            else dm.wMonoHalftone = value;
            CheckRadioButton(dialog, IDC_CA_HALFTONE1, IDC_CA_HALFTONE3, id);
            return TRUE;
        }
        case IDC_CA_CHECK1:
        case IDC_CA_CHECK2: {
            const INT bit = id == IDC_CA_CHECK1 ? 1 : 2;
            // The box hasn't changed its own state at this point, so the new state is the opposite
            // of the one read. ShowAdjustControls() then draws the mark and updates what depends
            // on it: from 1, the second box gives 3 and greys the mode buttons.
            const bool on = !IsDlgButtonChecked(dialog, static_cast<INT16>(id));
            dm.wColorMatching = static_cast<INT>(on ? (dm.wColorMatching | bit) : (dm.wColorMatching & ~bit));
            ShowAdjustControls(dialog, dm);
            return TRUE;
        }
        case IDC_CA_RENDER1:
        case IDC_CA_RENDER2:
        case IDC_CA_RENDER3:
            dm.wColorMode = id == IDC_CA_RENDER1 ? 130 : id == IDC_CA_RENDER2 ? 129 : 131;
            CheckRadioButton(dialog, IDC_CA_RENDER1, IDC_CA_RENDER3, id);
            return TRUE;
        case IDC_CA_RET:
            if (HIWORD(lParam) == CBN_SELCHANGE) {
                const LRESULT sel = SendDlgItemMessage(dialog, IDC_CA_RET, CB_GETCURSEL, 0, 0);
                // Without a selection the combo box returns a negative value, which must not reach
                // the byte field.
                if (sel >= 0 && sel < kRetEntries) (colour ? dm.bRetColor : dm.bRetMono) = static_cast<BYTE>(sel);
            }
            return TRUE;
        case kControlNoticeCommand:
            if (WORD* hint = HintStateOf(dialog))
                *hint = ShowControlHint(dialog, static_cast<HWND>(LOWORD(lParam)), *hint, 0);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

// Packs the colour settings into 21 bytes without gaps, so `s` must have room for that many.
// bSingleChannel isn't among them.
void SaveColorSnapshot(const PrivateDevMode& dm, BYTE* s) {
    const auto* r = reinterpret_cast<const BYTE*>(&dm);
    std::memcpy(s + 0, r + offsetof(PrivateDevMode, wColorMode), 2);
    std::memcpy(s + 2, r + offsetof(PrivateDevMode, wColorMatching), 2);
    // One copy takes five bytes from cContrast on and so relies on the five slider values lying
    // side by side in the record.
    std::memcpy(s + 4, r + offsetof(PrivateDevMode, cContrast), 5);
    std::memcpy(s + 9, r + offsetof(PrivateDevMode, dwColorHalftone), 4);
    std::memcpy(s + 13, r + offsetof(PrivateDevMode, wMonoHalftone), 2);
    s[15] = dm.bRetMono;
    s[16] = dm.bRetColor;
    std::memcpy(s + 17, r + offsetof(PrivateDevMode, wMonoFine), 2);
    std::memcpy(s + 19, r + offsetof(PrivateDevMode, wScreening), 2);
}

// Mirrors SaveColorSnapshot() offset for offset; a field added or moved in one must change in the
// other.
void RestoreColorSnapshot(PrivateDevMode& dm, const BYTE* s) {
    auto* r = reinterpret_cast<BYTE*>(&dm);
    std::memcpy(r + offsetof(PrivateDevMode, wColorMode), s + 0, 2);
    std::memcpy(r + offsetof(PrivateDevMode, wColorMatching), s + 2, 2);
    std::memcpy(r + offsetof(PrivateDevMode, cContrast), s + 4, 5);
    std::memcpy(r + offsetof(PrivateDevMode, dwColorHalftone), s + 9, 4);
    std::memcpy(r + offsetof(PrivateDevMode, wMonoHalftone), s + 13, 2);
    dm.bRetMono = s[15];
    dm.bRetColor = s[16];
    std::memcpy(r + offsetof(PrivateDevMode, wMonoFine), s + 17, 2);
    std::memcpy(r + offsetof(PrivateDevMode, wScreening), s + 19, 2);
}

// The list index is what the record stores, so the strings must stay in the order of their ids.
// Clearing first lets it be called again without duplicates.
void FillRetCombo(HWND dialog, INT16 control) {
    SendDlgItemMessage(dialog, control, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kRetEntries; ++i)
        SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadUiString(static_cast<UINT16>(IDS_RET_FIRST + i), 0)));
}

// Works on four-byte table entries in blue, green, red order. Monochrome ignores the three colour
// balances, whatever the record holds.
void AdjustPreviewColours(const BYTE* in, BYTE* out, int count, const PrivateDevMode& dm, bool monochrome) {
    const int redGreen = monochrome ? 0 : dm.cRedGreen;
    const int yellowBlue = monochrome ? 0 : dm.cYellowBlue;
    const int saturation = monochrome ? 0 : dm.cSaturation;
    const int contrast = dm.cContrast;
    const int brightness = dm.cBrightness;
    // Integer division truncates at each step: 10 gives 25, then 20; 50 gives 127, then 101.
    const int k = ((contrast * 255) / 100) * 4 / 5;
    for (int i = 0; i < count; ++i) {
        const BYTE* q = in + 4 * i;
        const DWORD rgb = PreviewColorAdjust(q[0], q[1], q[2], redGreen, saturation, yellowBlue);
        int v[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF)};
        for (int& c : v) {
            // Two steps, each clamped: cContrast shifts the channel, then cBrightness scales its
            // distance from 128. With 10 and 50, a channel of 200 becomes 220, then 266, held at
            // 255. Swapping the steps would change the result.
            c = Clamp255(c + k);
            c = Clamp255(c + (c - 128) * brightness / 100);
        }
        BYTE* o = out + 4 * i;
        // PreviewColorAdjust() returns red in the low byte, so the order is turned round for the
        // table.
        o[0] = static_cast<BYTE>(v[2]);
        o[1] = static_cast<BYTE>(v[1]);
        o[2] = static_cast<BYTE>(v[0]);
        o[3] = q[3];
    }
}

void SelectSingleChannel(HWND dialog, WORD picture, PrivateDevMode& dm) {
    // The three picture ids must be consecutive, as the stored value 3, 4 or 5 comes from the
    // distance to the first.
    dm.bSingleChannel = static_cast<BYTE>(3 + (picture - IDC_OC_MODE3));
    for (WORD id : {IDC_OC_MODE3, IDC_OC_MODE4, IDC_OC_MODE5}) {
        const HWND w = GetDlgItem(dialog, static_cast<INT16>(id));
        // The chosen picture is its group's one tab stop, drawn raised.
        const LONG style = GetWindowLong(w, GWL_STYLE);
        SetWindowLong(w, GWL_STYLE, id == picture ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP)));
        // All three are repainted, since the picture chosen before has to lose its look as well.
        face16::InvalidateRect(w, nullptr, FALSE);
    }
}

BOOL16 CUSTOMSETTING(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: InitAdjust(dialog, lParam); return TRUE;
        case WM_HSCROLL: Slide(dialog, wParam, lParam); return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Other owner-drawn controls are left to the default handling.
            if (item == nullptr || item->CtlID != IDC_CA_PREVIEW) return FALSE;
            DrawPreview(dialog, *item);
            return TRUE;
        }
        case WM_PAINT: PaintSeparators(dialog); return TRUE;
        case WM_CLOSE: EndAdjust(dialog, IDCANCEL); return TRUE;
        case WM_COMMAND: return AdjustCommand(dialog, wParam, lParam);
        default: return FALSE;
    }
}

BOOL16 SELCOLORMODE(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLong(dialog, DWL_USER, lParam);
            CenterDialog(dialog);
            ApplyDialogFont(dialog);
            PrivateDevMode& dm = *RecordOf(dialog);
            // A value other than 4 or 5 counts as 3, and the call below writes it to the record as
            // soon as the dialog opens.
            const int mode = dm.bSingleChannel == 4 ? 4 : dm.bSingleChannel == 5 ? 5 : 3;
            SelectSingleChannel(dialog, static_cast<WORD>(IDC_OC_MODE3 + mode - 3), dm);
            return TRUE;
        }
        case WM_DRAWITEM: {
            // A picture that gets the focus acts as clicked, so the arrow keys
            // choose as with radio buttons.
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item == nullptr || item->CtlID < IDC_OC_MODE3 || item->CtlID > IDC_OC_MODE5) return FALSE;
            if (DrawPictureButton(item, dialog, reinterpret_cast<void*>(GetWindowLong(dialog, DWL_USER))))
                SelectSingleChannel(dialog, item->CtlID, *RecordOf(dialog));
            return TRUE;
        }
        case WM_COMMAND:
            switch (wParam) {
                case IDC_OC_MODE3:
                case IDC_OC_MODE4:
                // The choice is stored on the click; OK and Cancel only end the dialog with
                // different results.
                case IDC_OC_MODE5: SelectSingleChannel(dialog, wParam, *RecordOf(dialog)); return TRUE;
                case IDOK: EndDialog(dialog, IDOK); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

}  // namespace morvexa
