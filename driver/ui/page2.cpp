// The graphics page (templates 5103 and 5110): print quality and
// resolution, colour, monochrome or one-colour printing, toner saving, the
// printer's screening and the colour mode, and the colour adjustment and
// one-colour dialogs.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/colour_dialogs.h"
#include "driver/ui/controls.h"
#include "driver/ui/lockrecord.h"
#include "driver/ui/page_parts.h"
#include "driver/ui/pages.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/module/module.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;
using namespace morvexlx;

namespace {

constexpr int kPage = 2;
constexpr UINT16 IDS_LOCK_TITLE = 22217;
constexpr UINT16 IDS_LOCK_HELD = 22218;
constexpr UINT16 IDS_NOTE_MONO = 20204;
constexpr UINT16 IDS_NOTE_COLOUR = 20205;
constexpr UINT16 IDS_SCREENING_FIRST = 22208;
constexpr UINT16 IDS_MEDIA_FIRST = 21006;
// The top bit of bSingleChannelOn. The setters here change this bit alone and leave the other
// seven as they find them.
constexpr BYTE kOneColourOn = 0x80;

constexpr WORD kQualityPictures[] = {IDC_P2_QUALITY1, IDC_P2_QUALITY2, IDC_P2_QUALITY3, IDC_P2_QUALITY4};
constexpr WORD kColourPictures[] = {IDC_P2_COLOUR, IDC_P2_MONO, IDC_P2_ONE_COLOUR};
constexpr WORD kTonerPictures[] = {IDC_P2_TONER_OFF, IDC_P2_TONER_SAVE, IDC_P2_TONER_MORE};
constexpr WORD kModePictures[] = {IDC_P2_MODE_STANDARD, IDC_P2_MODE_CUSTOM, IDC_P2_MODE_PRESET};

// Both bits are needed: a monochrome restriction counts for nothing while the lock itself is not
// active.
bool MonoLocked() {
    const BYTE f = gModule.adminLock.gLockFlags;
    return (f & kLockActive) && (f & kLockMonoOnly);
}
bool PresetSupported() { return gModule.startup.tuning.SupportPantone != 0; }
bool Colour(const PrivateDevMode& dm) { return dm.dmColor == DMCOLOR_COLOR; }
// The bit may still be set while the record is monochrome, because choosing monochrome does not
// clear it. Hence the colour test comes first.
bool OneColour(const PrivateDevMode& dm) { return Colour(dm) && (dm.bSingleChannelOn & kOneColourOn); }

// The chosen picture is its group's one tab stop (the toolkit draws it raised).
template <std::size_t N>
void SelectPicture(HWND page, const WORD (&group)[N], WORD chosen) {
    // The whole group is walked, so the former choice loses its tab stop in the same pass that
    // gives it to the new one. Changing the style does not redraw a window, so each picture is
    // also invalidated.
    for (WORD id : group) {
        const HWND w = GetDlgItem(page, static_cast<INT16>(id));
        const LONG style = GetWindowLong(w, GWL_STYLE);
        SetWindowLong(w, GWL_STYLE, id == chosen ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP)));
        face16::InvalidateRect(w, nullptr, FALSE);
    }
}

// Only marks the pictures as needing paint; the drawing itself comes later, through WM_DRAWITEM.
// It may therefore be called before or after other changes of the same message.
void RepaintColorControls(HWND page) {
    for (WORD id : kQualityPictures) face16::InvalidateRect(GetDlgItem(page, id), nullptr, FALSE);
    for (WORD id : kColourPictures) face16::InvalidateRect(GetDlgItem(page, id), nullptr, FALSE);
    for (WORD id : kTonerPictures) face16::InvalidateRect(GetDlgItem(page, id), nullptr, FALSE);
    for (WORD id : kModePictures) face16::InvalidateRect(GetDlgItem(page, id), nullptr, FALSE);
}

void ShowLockedMessage(HWND page) {
    MessageBox(page, LoadUiString(IDS_LOCK_HELD, 0), LoadUiString(IDS_LOCK_TITLE, 1), MB_OK | MB_ICONINFORMATION);
}

void ShowNote(HWND page, const PrivateDevMode& dm) {
    SetDlgItemText(page, IDC_P2_NOTE, LoadUiString(Colour(dm) ? IDS_NOTE_COLOUR : IDS_NOTE_MONO, 0));
}

void EnableScreening(HWND page, const PrivateDevMode& dm) {
    // Screening belongs to quality -4 alone. Monochrome gets it there only if the printer's tuning
    // has MonoFineMode.
    const bool best = dm.dmPrintQuality == -4;
    const bool on = best && (Colour(dm) || gModule.startup.tuning.MonoFineMode != 0);
    EnableWindow(GetDlgItem(page, IDC_P2_SCREENING), on);
}

}  // namespace

bool IsPresetColorEnabled() { return PresetSupported(); }

// Works out from the record what may be used now, so it must run after the record has changed.
// Colour mode 127, the preset, fixes quality, colour and toner and disables those groups. The
// standard and custom pictures are not touched here, which leaves a way out of the preset.
void EnableColorControls(HWND page, const PrivateDevMode& dm) {
    const bool preset = dm.wColorMode == 127;
    for (WORD id : kQualityPictures) EnableWindow(GetDlgItem(page, id), !preset);
    for (WORD id : kColourPictures) EnableWindow(GetDlgItem(page, id), !preset);
    for (WORD id : kTonerPictures) EnableWindow(GetDlgItem(page, id), !preset);
    // Outside the preset this picture needs full colour: monochrome and one-colour printing both
    // disable it. The first test keeps it enabled while it is the chosen one.
    EnableWindow(GetDlgItem(page, IDC_P2_MODE_PRESET), preset || (Colour(dm) && !OneColour(dm)));
    EnableWindow(GetDlgItem(page, IDC_P2_ONE_COLOUR_MODE), !preset && OneColour(dm) && !MonoLocked());
    EnableWindow(GetDlgItem(page, IDC_P2_SCREENING), !preset && Colour(dm) && dm.dmPrintQuality == -4);
}

// Sets quality, resolution and raster together, so that the three agree. A picture that is none of
// the first three is taken as the fourth, so the caller must pass a quality picture.
void SetPrintQuality(HWND page, WORD picture, PrivateDevMode& dm) {
    switch (picture) {
        case IDC_P2_QUALITY1: dm.dmPrintQuality = -1, dm.wResolution = 300, dm.wRas1200 = 300; break;
        case IDC_P2_QUALITY2: dm.dmPrintQuality = -2, dm.wResolution = 600, dm.wRas1200 = 600; break;
        case IDC_P2_QUALITY3:
            dm.dmPrintQuality = -3;
            dm.wResolution = 600;
            // The raster depends on the colour setting here, so SetColorChoice works it out again
            // when that setting changes.
            dm.wRas1200 = Colour(dm) ? 600 : 1200;
            break;
        default: dm.dmPrintQuality = -4, dm.wResolution = 600, dm.wRas1200 = 600; break;
    }
    dm.wResolutionShift = 0;
    SelectPicture(page, kQualityPictures, picture);
    EnableScreening(page, dm);
    ShowNote(page, dm);
}

// Applies a click on colour, monochrome or one colour. Under the monochrome lock another picture
// is refused with a box and the call goes on as if monochrome had been clicked, so record,
// pictures and note still agree.
void SetColorChoice(HWND page, WORD picture, PrivateDevMode& dm) {
    const INT before = dm.dmColor;
    if (picture != IDC_P2_MONO && MonoLocked()) {
        // Monochrome holds and takes the focus before the box: the focus
        // given back after it to the refused picture would act as its click.
        FocusQuietly(page, GetDlgItem(page, IDC_P2_MONO));
        ShowLockedMessage(page);
        picture = IDC_P2_MONO;
    }
    if (picture == IDC_P2_MONO) {
        dm.dmColor = DMCOLOR_MONOCHROME;
    } else {
        dm.dmColor = DMCOLOR_COLOR;
        // Only the top bit moves: 0x03 becomes 0x83 for one colour and returns to 0x03 for full
        // colour.
        dm.bSingleChannelOn = static_cast<BYTE>(picture == IDC_P2_ONE_COLOUR ? (dm.bSingleChannelOn | kOneColourOn)
                                                                            : (dm.bSingleChannelOn & ~kOneColourOn));
        // Colour takes no run-length compression.
        if (dm.bCompression == 1) dm.bCompression = 9;
        // Must follow the two assignments above, since OneColour reads both the colour setting and
        // the bit. Full colour clears the special colour, and monochrome leaves it alone.
        dm.bSpecialColor = OneColour(dm) ? dm.bSingleChannel : 0;
    }
    SelectPicture(page, kColourPictures, picture);
    // The quality -3 of monochrome prints at 1200 dpi raster.
    if (dm.dmPrintQuality == -3) dm.wRas1200 = Colour(dm) ? 600 : 1200;
    EnableScreening(page, dm);
    ShowNote(page, dm);
    // The four groups are redrawn only if colour and monochrome really changed places; going from
    // colour to one colour does not count.
    if (before != dm.dmColor) RepaintColorControls(page);
}

void SetTonerSave(HWND page, WORD picture, PrivateDevMode& dm) {
    // The stored numbers do not follow the order of the pictures: saving is 2, saving more is 1
    // and off is 0. InitPage reads them back by the same rule.
    dm.bTonerSave = picture == IDC_P2_TONER_SAVE ? 2 : picture == IDC_P2_TONER_MORE ? 1 : 0;
    SelectPicture(page, kTonerPictures, picture);
}

// Standard stores 0 and preset 127. Custom keeps a mode already within 128 to 255, so clicking it
// again does not lose an adjustment. Otherwise it begins with 130 for the qualities -1 and -2 and
// with 129 for the finer ones: mode 0 at quality -2 becomes 130.
void SetColorMode(HWND page, WORD picture, PrivateDevMode& dm) {
    if (picture == IDC_P2_MODE_STANDARD) {
        dm.wColorMode = 0;
    } else if (picture == IDC_P2_MODE_PRESET) {
        dm.wColorMode = 127;
    } else if (dm.wColorMode < 128 || dm.wColorMode > 255) {
        const INT q = dm.dmPrintQuality;
        dm.wColorMode = (q == -1 || q == -2) ? 130 : 129;
    }
    SelectPicture(page, kModePictures, picture);
}

void FillScreeningCombo(HWND page, INT value) {
    // Emptied first, because the list is filled again by the page defaults and would otherwise
    // hold its entries twice. The position in the list is the value stored in wScreening; a value
    // other than 1 shows the first entry.
    SendDlgItemMessage(page, IDC_P2_SCREENING, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 2; ++i)
        SendDlgItemMessage(page, IDC_P2_SCREENING, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadUiString(static_cast<UINT16>(IDS_SCREENING_FIRST + i), 0)));
    SendDlgItemMessage(page, IDC_P2_SCREENING, CB_SETCURSEL, value == 1 ? 1 : 0, 0);
}

// Finds the group a picture belongs to and runs its setter. Colour and mode decide what else may
// be used, so after those two the controls are enabled anew and repainted; quality and toner need
// no such step.
void HandlePage2Picture(HWND page, PrivateDevMode& dm, WORD picture) {
    for (WORD id : kQualityPictures)
        if (id == picture) SetPrintQuality(page, picture, dm);
    for (WORD id : kColourPictures)
        if (id == picture) {
            SetColorChoice(page, picture, dm);
            EnableColorControls(page, dm);
            RepaintColorControls(page);
        }
    for (WORD id : kTonerPictures)
        if (id == picture) SetTonerSave(page, picture, dm);
    for (WORD id : kModePictures)
        if (id == picture) {
            SetColorMode(page, picture, dm);
            EnableColorControls(page, dm);
            RepaintColorControls(page);
            // Posted rather than called, so that this click is fully handled before the adjustment
            // dialog opens. The message returns through PageCommand to RunAdjust.
            if (picture == IDC_P2_MODE_CUSTOM) PostMessage(page, WM_COMMAND, IDC_P2_ADJUST, 0);
        }
    MarkPageChanged(page, kPage);
}

namespace {

// The colour and one-colour pictures under the monochrome restriction.
void ShowColourChoice(HWND page, PrivateDevMode& dm) {
    // Monochrome stands unless the record is in colour, so a one-colour bit left over in a
    // monochrome record does not show.
    WORD chosen = IDC_P2_MONO;
    if (Colour(dm)) chosen = (dm.bSingleChannelOn & kOneColourOn) ? IDC_P2_ONE_COLOUR : IDC_P2_COLOUR;
    SelectPicture(page, kColourPictures, chosen);
}

void ShowColourMode(HWND page, const PrivateDevMode& dm) {
    const INT m = dm.wColorMode;
    // Modes 128 to 131 show as custom and 127 as preset; any other number shows as standard.
    SelectPicture(page, kModePictures,
                  m == 127 ? IDC_P2_MODE_PRESET : (m >= 128 && m <= 131) ? IDC_P2_MODE_CUSTOM : IDC_P2_MODE_STANDARD);
}

// Moves a child of the page right by `dx` pixels.
void MoveRight(HWND page, WORD id, int dx) {
    const HWND w = GetDlgItem(page, static_cast<INT16>(id));
    if (w == 0) return;
    // MoveWindow wants the page's coordinates while both rectangles are on the screen. With the
    // page at 100 and the control at 130, a `dx` of 20 puts it at 130 - 100 + 20 = 50.
    face16::RECT pageRect{}, r{};
    GetWindowRect(page, &pageRect);
    GetWindowRect(w, &r);
    // Pages have no border: their client area starts at their window's corner.
    MoveWindow(w, r.left - pageRect.left + dx, r.top - pageRect.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void InitPage(HWND page) {
    PrivateDevMode& dm = *PageSettingsOf(page).record;
    // The lock is written into the record before a control is filled, so the page opens in
    // monochrome. The preset goes with it, since it needs colour.
    if (MonoLocked()) {
        dm.dmColor = DMCOLOR_MONOCHROME;
        if (dm.wColorMode == 127) dm.wColorMode = 0;
    }
    const bool preset = PresetSupported();
    if (!preset) {
        ShowWindow(GetDlgItem(page, IDC_P2_MODE_PRESET), SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_P2_PRESET_LABEL), SW_HIDE);
        // The two pictures left spread over the group (the template says where).
        MoveRight(page, IDC_P2_MODE_STANDARD, 20);
        MoveRight(page, IDC_P2_STANDARD_LABEL, 20);
        MoveRight(page, IDC_P2_MODE_CUSTOM, 60);
        MoveRight(page, IDC_P2_CUSTOM_LABEL, 60);
    }
    // The mode this printer's settings cannot show is standard.
    if ((!preset && dm.wColorMode == 127) || (preset && dm.wColorMode == 131)) dm.wColorMode = 0;
    static constexpr WORD kByQuality[4] = {IDC_P2_QUALITY1, IDC_P2_QUALITY2, IDC_P2_QUALITY3, IDC_P2_QUALITY4};
    const INT q = dm.dmPrintQuality;
    // Brings a quality outside -4 to -1 back to -2. The table index below relies on it: -1 to -4
    // become 0 to 3, so -2 picks the second picture.
    if (q > -1 || q < -4) dm.dmPrintQuality = -2;
    SelectPicture(page, kQualityPictures, kByQuality[-dm.dmPrintQuality - 1]);
    FillScreeningCombo(page, dm.wScreening);
    SendDlgItemMessage(page, IDC_P2_RESOLUTION, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 3; ++i)
        SendDlgItemMessage(page, IDC_P2_RESOLUTION, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadUiString(static_cast<UINT16>(IDS_MEDIA_FIRST + i), 0)));
    SendDlgItemMessage(page, IDC_P2_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadUiString(22104, 0)));
    SendDlgItemMessage(page, IDC_P2_RESOLUTION, CB_SETCURSEL, 0, 0);
    SelectPicture(page, kTonerPictures,
                  dm.bTonerSave == 1 ? IDC_P2_TONER_MORE : dm.bTonerSave == 2 ? IDC_P2_TONER_SAVE : IDC_P2_TONER_OFF);
    ShowColourChoice(page, dm);
    CheckDlgButton(page, IDC_P2_SPECIAL_COLOUR, dm.bSpecialColor == 2);
    ShowColourMode(page, dm);
    EnableColorControls(page, dm);
    EnableScreening(page, dm);
    ShowNote(page, dm);
}

void RunAdjust(HWND page, PrivateDevMode& dm) {
    const PageSettings s = PageSettingsOf(page);
    // Taken before the dialog opens, so that any end other than OK, a dialog that failed to open
    // included, puts the colours back as they were.
    SaveColorSnapshot(dm, s.colourSnapshot);
    const INT16 r = DialogBoxParam(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_COLOUR_ADJUST), s.owner,
                                   CUSTOMSETTING, reinterpret_cast<LPARAM>(s.block));
    if (r != IDOK) RestoreColorSnapshot(dm, s.colourSnapshot);
    ShowColourMode(page, dm);
    MarkPageChanged(page, kPage);
}

void RunOneColour(HWND page, PrivateDevMode& dm) {
    const PageSettings s = PageSettingsOf(page);
    // Two bytes are all that has to come back after Cancel, so they are kept here instead of in a
    // snapshot.
    const BYTE channel = dm.bSingleChannel, on = dm.bSingleChannelOn;
    const INT16 r = DialogBoxParam(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_ONE_COLOUR), s.owner,
                                   SELCOLORMODE, reinterpret_cast<LPARAM>(s.block));
    if (r != IDOK) dm.bSingleChannel = channel, dm.bSingleChannelOn = on;
    // Runs after a possible restore, so the special colour follows the channel that finally
    // stands.
    if (OneColour(dm)) dm.bSpecialColor = dm.bSingleChannel;
    face16::InvalidateRect(GetDlgItem(page, IDC_P2_ONE_COLOUR), nullptr, FALSE);
    MarkPageChanged(page, kPage);
}

// Writes the colour fields itself instead of calling SetColorChoice, so under the lock monochrome
// becomes the default without the refusal box.
void PageDefaults(HWND page, PrivateDevMode& dm) {
    SetPrintQuality(page, IDC_P2_QUALITY2, dm);
    dm.wScreening = 0;
    FillScreeningCombo(page, 0);
    SendDlgItemMessage(page, IDC_P2_RESOLUTION, CB_SETCURSEL, 0, 0);
    SetTonerSave(page, IDC_P2_TONER_OFF, dm);
    dm.bSingleChannel = 3;
    dm.dmColor = MonoLocked() ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    dm.bSingleChannelOn = static_cast<BYTE>(dm.bSingleChannelOn & ~kOneColourOn);
    // The same rule as in SetColorChoice: compression 1 does not go with colour and becomes 9.
    if (Colour(dm) && dm.bCompression == 1) dm.bCompression = 9;
    ShowColourChoice(page, dm);
    dm.bSpecialColor = 0;
    CheckDlgButton(page, IDC_P2_SPECIAL_COLOUR, 0);
    dm.wColorMode = 0;
    ShowColourMode(page, dm);
    EnableColorControls(page, dm);
    // Shown again because SetPrintQuality wrote the note while the former colour setting was still
    // in the record.
    ShowNote(page, dm);
    RepaintColorControls(page);
    MarkPageChanged(page, kPage);
}

bool IsPicture(WORD id) {
    // In this list the arrays turn into plain pointers and lose their length, so the loop below
    // chooses it: 4 for the qualities, 3 for toner.
    for (const auto* group : {kQualityPictures, kTonerPictures})
        for (int i = 0; i < (group == kQualityPictures ? 4 : 3); ++i)
            if (group[i] == id) return true;
    for (WORD p : kColourPictures)
        if (p == id) return true;
    for (WORD p : kModePictures)
        if (p == id) return true;
    return false;
}

BOOL16 PageCommand(HWND page, UINT16 id, LPARAM lParam) {
    PrivateDevMode& dm = *PageSettingsOf(page).record;
    if (IsPicture(id)) {
        HandlePage2Picture(page, dm, id);
        return TRUE;
    }
    switch (id) {
        case IDC_P2_ADJUST: RunAdjust(page, dm); return TRUE;
        case IDC_P2_ONE_COLOUR_MODE: RunOneColour(page, dm); return TRUE;
        case IDC_P2_SCREENING:
            // The list sends other notices under the same id; only a changed selection is stored.
            // A negative index means no selection and leaves the record alone.
            if (HIWORD(lParam) == CBN_SELCHANGE) {
                const LRESULT sel = SendDlgItemMessage(page, IDC_P2_SCREENING, CB_GETCURSEL, 0, 0);
                if (sel >= 0) dm.wScreening = static_cast<INT>(sel);
                MarkPageChanged(page, kPage);
            }
            return TRUE;
        case IDC_P2_SPECIAL_COLOUR: {
            // The box does not tick itself: the new state is the opposite of the one shown, and is
            // then set by hand and stored as 2 or 0.
            const bool on = !IsDlgButtonChecked(page, IDC_P2_SPECIAL_COLOUR);
            CheckDlgButton(page, IDC_P2_SPECIAL_COLOUR, on);
            dm.bSpecialColor = on ? 2 : 0;
            MarkPageChanged(page, kPage);
            return TRUE;
        }
        case CMD_PAGE_DEFAULT: PageDefaults(page, dm); return TRUE;
        case kControlNoticeCommand: {
            const HWND control = static_cast<HWND>(LOWORD(lParam));
            // Selects the wording of the hint: 1 for colour and 0 for monochrome. The one-colour
            // picture goes by its channel instead: 4 gives 2, 5 gives 1 and the rest 0.
            WORD variant = Colour(dm) ? 1 : 0;
            if (GetDlgCtrlID(control) == IDC_P2_ONE_COLOUR)
                variant = dm.bSingleChannel == 4 ? 2 : dm.bSingleChannel == 5 ? 1 : 0;
            ShowPageHint(page, kPage, control, variant);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

BOOL16 CHILDPROC2(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    BOOL16 answer = 0;
    if (HandlePageConventions(page, kPage, msg, wParam, lParam, &answer)) return answer;
    switch (msg) {
        case WM_INITDIALOG:
            InitPage(page);
            FinishPageInit(page, kPage);
            return TRUE;
        // Sent by the device page once it has applied a changed lock to the record. The controls
        // are only brought into line here, without marking the page changed.
        case PM_LOCKCHANGED: {
            PrivateDevMode& dm = *PageSettingsOf(page).record;
            ShowColourChoice(page, dm);
            ShowColourMode(page, dm);
            EnableColorControls(page, dm);
            RepaintColorControls(page);
            return TRUE;
        }
        case WM_PAINT: {
            // Nothing is drawn between these calls, but they are needed: they validate the page,
            // and without them WM_PAINT would keep coming.
            face16::PAINTSTRUCT ps{};
            face16::BeginPaint(page, &ps);
            face16::EndPaint(page, &ps);
            // The frame lies outside the picture, on the page: a repaint of
            // the page would leave the focused picture without it.
            const HWND focus = GetFocus();
            // The test for 0 matters: with no focus, a missing control would also give 0 and seem
            // to match.
            for (WORD id : kQualityPictures)
                if (focus != 0 && focus == GetDlgItem(page, static_cast<INT16>(id))) DrawPictureFocus(page, id, true);
            return TRUE;
        }
        // The tab stop test below ends the chain. The posted click makes SelectPicture give the
        // picture its tab stop, so later drawing of the same picture posts nothing more.
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item == nullptr) return FALSE;
            // A picture that gets the focus acts as clicked (arrow keys as radios).
            if (DrawPictureButton(item, page, PageSettingsOf(page).block) && IsPicture(item->CtlID) &&
                !(GetWindowLong(item->hwndItem, GWL_STYLE) & WS_TABSTOP))
                PostMessage(page, WM_COMMAND, item->CtlID, MAKELONG(item->hwndItem, BN_CLICKED));
            return TRUE;
        }
        case WM_COMMAND: return PageCommand(page, wParam, lParam);
        default: return FALSE;
    }
}

}  // namespace morvexa
