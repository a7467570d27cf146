// The control options dialog (5108) and its read-back of the printer's memory.
#include "driver/ui/ctrl_options.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/statuslink.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/toolkit.h"
#include "driver/ui/pages.h"
#include "driver/ui/printer_query.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;
using namespace morvexlx;

namespace {

// Runs a modal dialog that edits a settings record in place: each list, check box and spin change
// goes into the record at once, and typed memory follows at OK. InitOptions stores the block
// pointer in the window, and the later handlers get the record back through SettingsOf. It also
// starts a printer query, which PollMemory follows on the timer; a usable answer replaces the
// memory value and locks its controls. Cancel only ends the dialog with IDCANCEL, so undoing the
// edits rests on the snapshot pair, which saves and restores the seven bytes concerned.
constexpr int kMemoryMin = 16, kMemoryMax = 112;
constexpr DWORD kOptionsHelpContext = 37;
constexpr UINT16 IDS_MEMORY_CAPTION = 22100;
constexpr UINT16 IDS_OUT_OF_RANGE = 388;
constexpr WORD kSpinSetPosition = 5;  // the spin's own notice of SPM_SETPOS
constexpr WORD kModelInstalledMemory = 0x40;

struct Entry {
    UINT16 text;
    BYTE value;
};

SettingsFrameState& Frame() { return gModule.settings.frame; }

// What the model reports its memory as.
std::int16_t QueryKind(const PrivateDevMode& dm) { return static_cast<std::int16_t>(dm.wModelFlags & 0x60); }

// The block pointer is there only once InitOptions has set DWL_USER, so no handler may rely on it
// before WM_INITDIALOG.
PageSettings SettingsOf(HWND dialog) {
    return SettingsOfBlock(reinterpret_cast<void*>(GetWindowLong(dialog, DWL_USER)));
}

// Rebuilds a list and selects the row whose item data equals value. If no row has that value, row
// 0 is selected and the record is left as it was, so callers correct the record themselves.
void Fill(HWND dialog, INT16 list, const Entry* entries, int count, BYTE value) {
    SendDlgItemMessage(dialog, list, CB_RESETCONTENT, 0, 0);
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        const LRESULT at = SendDlgItemMessage(dialog, list, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(LoadUiString(entries[i].text, 0)));
        // A negative result means the row was not added, so there is no index to attach a value
        // to.
        if (at < 0) continue;
        SendDlgItemMessage(dialog, list, CB_SETITEMDATA, static_cast<UINT16>(at), entries[i].value);
        if (entries[i].value == value) selected = static_cast<int>(at);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so refilling a list does not come back into
    // OptionsCommand.
    SendDlgItemMessage(dialog, list, CB_SETCURSEL, static_cast<UINT16>(selected), 0);
}

// The value of the list's selection, or -1.
int Selected(HWND dialog, INT16 list) {
    const LRESULT sel = SendDlgItemMessage(dialog, list, CB_GETCURSEL, 0, 0);
    if (sel < 0) return -1;
    return static_cast<int>(SendDlgItemMessage(dialog, list, CB_GETITEMDATA, static_cast<UINT16>(sel), 0));
}

// Keeps the edit field and the spin in step. Moving the spin sends a scroll notice back to
// CTRLOPTIONFN, which knows it by kSpinSetPosition and does not write the edit field again.
void ShowMemory(HWND dialog, int mb) {
    SetDlgItemInt(dialog, IDC_CO_MEMORY, static_cast<UINT16>(mb), FALSE);
    SendDlgItemMessage(dialog, IDC_CO_MEMORY_SPIN, SPM_SETPOS, static_cast<UINT16>(mb), 0);
}

// The common way out for OK, Cancel and WM_CLOSE. The query is stopped while the window and its
// block still exist, and help is closed only if this dialog opened it.
void EndOptions(HWND dialog, INT16 result) {
    StopPrinterQuery(dialog, SettingsOf(dialog));
    if (Frame().dialogHelpOpened) {
        WinHelp(dialog, kHelpFile, HELP_QUIT, 0);
        Frame().dialogHelpOpened = 0;
    }
    EndDialog(dialog, result);
}

void PollMemory(HWND dialog) {
    const PageSettings s = SettingsOf(dialog);
    if (s.record == nullptr) return;
    PrivateDevMode& dm = *s.record;
    std::intptr_t answer = 0;
    // A false result leaves everything as it is, and a later timer tick asks again.
    if (!PollPrinterQuery(dialog, s, QueryKind(dm), &answer)) return;
    // No reply in time (pending), or one without the number (absent): the
    // memory stays editable.
    if (answer < 0 || (dm.wModelFlags & kModelInstalledMemory) == 0) return;
    // What the printer says, within what the record can hold.
    std::intptr_t mb = answer / 1024;
    // An answer of 65536 gives 64 and is kept, 8192 gives 8 and is raised to 16, and 262144 gives
    // 256 and is cut to 112.
    if (mb < kMemoryMin) mb = kMemoryMin;
    if (mb > kMemoryMax) mb = kMemoryMax;
    dm.wMemoryMb = static_cast<INT>(mb);
    FillPageProtectCombo(dialog, dm.bPageProtect, dm.wMemoryMb, dm);
    ShowMemory(dialog, dm.wMemoryMb);
    // The disabled spin is also what tells OptionsOk to leave the memory alone.
    EnableWindow(GetDlgItem(dialog, IDC_CO_MEMORY), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_CO_MEMORY_SPIN), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_CO_MEMORY_LABEL), FALSE);
    // Cancel keeps what the printer reported.
    if (s.optionSnapshot) std::memcpy(s.optionSnapshot + 5, &dm.wMemoryMb, 2);
}

void InitOptions(HWND dialog, LPARAM block) {
    // Must come first, because SettingsOf reads this window word.
    SetWindowLong(dialog, DWL_USER, block);
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    Frame().dialogHelpOpened = 0;
    CenterDialog(dialog);
    // A stored value outside the range goes to the minimum, not to the nearest limit: 128 becomes
    // 16 here, while OptionsOk would turn it into 112.
    if (dm.wMemoryMb < kMemoryMin || dm.wMemoryMb > kMemoryMax) dm.wMemoryMb = kMemoryMin;
    FillPageProtectCombo(dialog, dm.bPageProtect, dm.wMemoryMb, dm);
    SendDlgItemMessage(dialog, IDC_CO_MEMORY, EM_LIMITTEXT, 3, 0);
    ShowMemory(dialog, dm.wMemoryMb);
    // The colour list has no row for value 1. The record is moved to 9, the row
    // FillCompressionCombo would select in its place.
    if (dm.dmColor == DMCOLOR_COLOR && dm.bCompression == 1) dm.bCompression = 9;
    // TrueType value 1 is offered only while bHpgl2 is 0, so the pair is put right before the
    // lists are filled.
    if (dm.bHpgl2 != 0 && dm.bTrueTypeMode == 1) dm.bTrueTypeMode = 0;
    FillHpglCombo(dialog, dm.bHpgl2);
    FillCompressionCombo(dialog, dm.bCompression, dm);
    FillTrueTypeCombo(dialog, dm.bTrueTypeMode, dm);
    CheckDlgButton(dialog, IDC_CO_CHECK, dm.bFontSubstitute == 1);
    if (s.dialogHintState) *s.dialogHintState = 0;
    face16::EnumChildWindows(dialog, SUBCLASSCHILDWNDPROC, 0);
    ApplyDialogFont(dialog);
    // A reply overwrites the memory shown, so the query starts after the stored values are in
    // place.
    StartPrinterQuery(dialog, s, QueryKind(dm));
}

// Typed memory reaches the record only here. A disabled spin means the printer supplied the value,
// and an empty field keeps the stored one.
void OptionsOk(HWND dialog) {
    PrivateDevMode& dm = *SettingsOf(dialog).record;
    const HWND edit = GetDlgItem(dialog, IDC_CO_MEMORY);
    if (IsWindowEnabled(GetDlgItem(dialog, IDC_CO_MEMORY_SPIN)) && GetWindowTextLength(edit) > 0) {
        BOOL16 number = FALSE;
        // Read as signed, so a typed -5 stays below the minimum instead of turning into a large
        // positive number.
        int mb = static_cast<INT16>(GetDlgItemInt(dialog, IDC_CO_MEMORY, &number, TRUE));
        // Text that is no number becomes 16, which is in range, so the dialog closes without a
        // message.
        if (!number) mb = kMemoryMin;
        // A number out of range is corrected and shown, and the dialog stays open: 200 becomes
        // 112, and a second OK accepts it.
        if (mb < kMemoryMin || mb > kMemoryMax) {
            mb = mb < kMemoryMin ? kMemoryMin : kMemoryMax;
            dm.wMemoryMb = mb;
            ShowMemory(dialog, mb);
            MessageBox(dialog, LoadUiString(IDS_OUT_OF_RANGE, 0), LoadUiString(IDS_MEMORY_CAPTION, 1), MB_ICONERROR);
            SetFocus(edit);
            return;
        }
        dm.wMemoryMb = mb;
    }
    EndOptions(dialog, IDOK);
}

// Sets the whole record before filling the lists, since the page protection rows depend on the
// memory and the TrueType rows on bHpgl2.
void OptionsDefaults(HWND dialog, PrivateDevMode& dm) {
    dm.bPageProtect = 0;
    dm.wMemoryMb = kMemoryMin;
    dm.bHpgl2 = 1;
    dm.bCompression = 9;
    dm.bTrueTypeMode = 0;
    dm.bFontSubstitute = 1;
    FillPageProtectCombo(dialog, dm.bPageProtect, dm.wMemoryMb, dm);
    ShowMemory(dialog, dm.wMemoryMb);
    FillHpglCombo(dialog, dm.bHpgl2);
    FillCompressionCombo(dialog, dm.bCompression, dm);
    FillTrueTypeCombo(dialog, dm.bTrueTypeMode, dm);
    CheckDlgButton(dialog, IDC_CO_CHECK, 1);
}

BOOL16 OptionsCommand(HWND dialog, UINT16 id, LPARAM lParam) {
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    const UINT16 code = HIWORD(lParam);
    switch (id) {
        case IDC_CO_OK: OptionsOk(dialog); return TRUE;
        // The dialog manager sends IDCANCEL for the Esc key.
        case IDC_CO_CANCEL:
        case IDCANCEL: EndOptions(dialog, IDCANCEL); return TRUE;
        case IDC_CO_DEFAULT: OptionsDefaults(dialog, dm); return TRUE;
        case IDC_CO_HELP:
            WinHelp(dialog, kHelpFile, HELP_CONTEXT, kOptionsHelpContext);
            Frame().dialogHelpOpened = 1;
            return TRUE;
        case IDC_CO_LIST1:
        case IDC_CO_LIST2:
        case IDC_CO_LIST3:
        case IDC_CO_LIST4: {
            if (code != CBN_SELCHANGE) return TRUE;
            const int v = Selected(dialog, static_cast<INT16>(id));
            if (v < 0) return TRUE;
            if (id == IDC_CO_LIST1) dm.bPageProtect = static_cast<BYTE>(v);
            if (id == IDC_CO_LIST3) dm.bCompression = static_cast<BYTE>(v);
            if (id == IDC_CO_LIST4) dm.bTrueTypeMode = static_cast<BYTE>(v);
            if (id == IDC_CO_LIST2) {
                dm.bHpgl2 = static_cast<BYTE>(v);
                // Choosing a nonzero bHpgl2 while the TrueType mode is 1 resets the mode to 0.
                // Going back to 0 brings the third row back but not the old mode.
                if (dm.bHpgl2 != 0 && dm.bTrueTypeMode == 1) dm.bTrueTypeMode = 0;
                FillTrueTypeCombo(dialog, dm.bTrueTypeMode, dm);
            }
            return TRUE;
        }
        case IDC_CO_CHECK: {
            // The mark is flipped by hand, so the box must not have an automatic style, which
            // would flip it a second time.
            const bool on = !IsDlgButtonChecked(dialog, IDC_CO_CHECK);
            CheckDlgButton(dialog, IDC_CO_CHECK, on);
            dm.bFontSubstitute = on ? 1 : 0;
            return TRUE;
        }
        case IDC_CO_MEMORY: {
            const HWND edit = GetDlgItem(dialog, IDC_CO_MEMORY);
            // A clear modify flag means the program set the text, not the user. The whole number
            // is then selected, so that typing replaces it.
            if (code == EN_CHANGE && GetFocus() == edit && SendMessage(edit, EM_GETMODIFY, 0, 0) == 0)
                SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
            return TRUE;
        }
        case kReadBackNotify: return TRUE;  // the reply is read on the timer
        case kControlNoticeCommand:
            if (s.dialogHintState)
                *s.dialogHintState = ShowControlHint(dialog, static_cast<HWND>(LOWORD(lParam)), *s.dialogHintState, 0);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

// Byte order and offsets must match RestoreOptionSnapshot, and PollMemory also writes the memory
// directly at byte 5.
void SaveOptionSnapshot(const PrivateDevMode& dm, BYTE* s) {
    s[0] = dm.bHpgl2;
    s[1] = dm.bCompression;
    s[2] = dm.bTrueTypeMode;
    s[3] = dm.bPageProtect;
    s[4] = dm.bFontSubstitute;
    std::memcpy(s + 5, reinterpret_cast<const BYTE*>(&dm) + offsetof(PrivateDevMode, wMemoryMb), 2);
}

// Puts back the record only; no control is refilled.
void RestoreOptionSnapshot(PrivateDevMode& dm, const BYTE* s) {
    dm.bHpgl2 = s[0];
    dm.bCompression = s[1];
    dm.bTrueTypeMode = s[2];
    dm.bPageProtect = s[3];
    dm.bFontSubstitute = s[4];
    std::memcpy(reinterpret_cast<BYTE*>(&dm) + offsetof(PrivateDevMode, wMemoryMb), s + 5, 2);
}

// Offers the rows the memory allows. At resolution 600, 16 MB gives values 0, 2, 3 and 1, and 24
// MB adds 4; below 600 the limits are 4 and 8 MB. With EnableProtect 0 the memory counts as 0 and
// only values 0 and 1 remain.
void FillPageProtectCombo(HWND dialog, BYTE value, int memoryMb, const PrivateDevMode& dm) {
    const int memory = gModule.startup.tuning.EnableProtect != 0 ? memoryMb : 0;
    const bool fine = dm.wResolution >= 600;
    const int first = fine ? 16 : 4, second = fine ? 24 : 8;
    Entry entries[5];
    int n = 0;
    entries[n++] = {1136, 0};
    if (memory >= first) {
        entries[n++] = {1137, 2};
        entries[n++] = {20123, 3};
    }
    if (memory >= second) entries[n++] = {1138, 4};
    entries[n++] = {1135, 1};
    Fill(dialog, IDC_CO_LIST1, entries, n, value);
}

void FillHpglCombo(HWND dialog, BYTE value) {
    static constexpr Entry kEntries[] = {{346, 0}, {347, 1}};
    Fill(dialog, IDC_CO_LIST2, kEntries, 2, value);
}

void FillCompressionCombo(HWND dialog, BYTE value, const PrivateDevMode& dm) {
    static constexpr Entry kAll[] = {{355, 0}, {356, 1}, {357, 2}, {358, 3}, {9000, 9}};
    static constexpr Entry kColour[] = {{355, 0}, {357, 2}, {358, 3}, {9000, 9}};
    if (dm.dmColor == DMCOLOR_COLOR) Fill(dialog, IDC_CO_LIST3, kColour, 4, value == 1 ? 9 : value);
    else Fill(dialog, IDC_CO_LIST3, kAll, 5, value);
}

void FillTrueTypeCombo(HWND dialog, BYTE value, const PrivateDevMode& dm) {
    static constexpr Entry kAll[] = {{1159, 0}, {1157, 2}, {1158, 1}};
    // Value 1 stands last so that a count of 2 leaves it out.
    Fill(dialog, IDC_CO_LIST4, kAll, dm.bHpgl2 != 0 ? 2 : 3, value);
}

BOOL16 CTRLOPTIONFN(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: InitOptions(dialog, lParam); return TRUE;
        case WM_TIMER:
            if (wParam == kQueryTimer) PollMemory(dialog);
            return TRUE;
        case WM_VSCROLL:
        case WM_HSCROLL: {
            const HWND spin = GetDlgItem(dialog, IDC_CO_MEMORY_SPIN);
            // Both scroll messages carry the control's handle in the high word and the new
            // position in the low word.
            if (static_cast<HWND>(HIWORD(lParam)) != spin) return FALSE;
            PrivateDevMode& dm = *SettingsOf(dialog).record;
            dm.wMemoryMb = static_cast<INT16>(LOWORD(lParam));
            if (wParam == kSpinSetPosition) return TRUE;  // our own move
            SetDlgItemInt(dialog, IDC_CO_MEMORY, static_cast<UINT16>(dm.wMemoryMb), FALSE);
            SetFocus(GetDlgItem(dialog, IDC_CO_MEMORY));
            // The new memory may add or remove page protection rows.
            FillPageProtectCombo(dialog, dm.bPageProtect, dm.wMemoryMb, dm);
            return TRUE;
        }
        case WM_CLOSE: EndOptions(dialog, IDCANCEL); return TRUE;
        case WM_COMMAND: return OptionsCommand(dialog, wParam, lParam);
        default: return FALSE;
    }
}

}  // namespace morvexa
