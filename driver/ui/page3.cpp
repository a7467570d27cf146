// The device page (templates 5104 and 5111): bi-directional communication,
// the printer's sleep time, the one-page maintenance jobs, the calibration
// program, and the control options, cartridge and lock dialogs.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/adminlock.h"
#include "driver/ui/cartridges.h"
#include "driver/ui/controls.h"
#include "driver/ui/ctrl_options.h"
#include "driver/ui/pages.h"
#include "driver/ui/settings_ui.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/include/winres.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;
using namespace morvexlx;

namespace {

// Edits the bi-directional and sleep settings of the shared record, sends one-line maintenance
// jobs to the printer and opens the options, cartridge and lock dialogs. CHILDPROC3 first lets the
// minutes checks hold the page, then offers the message to the shared conventions, and only then
// handles it itself. That order matters, since a held message must not reach the code that leaves
// the page or commits it. After commands and spin moves the two minute values are copied to
// page3Minutes. The lock dialog works on gModule.adminLock, and its outcome is carried over to the
// record and the first two pages.
constexpr int kPage = 3;
// One byte holds two things: the top bit says that sleep is off, the low seven hold the minutes.
// 0x9E is off with 30 minutes remembered, 0x1E is on with 30.
constexpr BYTE kSleepOff = 0x80;
constexpr BYTE kMinutesMask = 0x7F;
constexpr BYTE kDefaultMinutes = 30;
constexpr UINT16 IDS_FIRST_TIME_CAPTION = 22098;
constexpr UINT16 IDS_SLEEP_CAPTION = 22099;
constexpr UINT16 IDS_OUT_OF_RANGE = 388;
constexpr UINT16 IDS_LOCK_CAPTION = 22213;
constexpr UINT16 IDS_LOCK_NOT_STORED = 22219;
constexpr char kCalibrationClass[] = "Varnock Monitor Calibration";
// The literal is split after the first escape because a hex escape takes every hex digit that
// follows, and the E would become part of it.
constexpr char kPjlPrefix[] = "\x1B" "E\x1B%-12345X@PJL EXECUTE ";

// Each picture with the label under it, which acts on it.
struct Maintenance {
    WORD picture;
    WORD label;
    const char* command;
};
// The labels are counted up from the first one, so their ids must stay consecutive and in the
// order of the pictures.
constexpr Maintenance kMaintenance[] = {{IDC_P3_MAINT1, IDC_P3_PIC_LABEL1, "PRTCONFIG"},
                                        {IDC_P3_MAINT2, IDC_P3_PIC_LABEL1 + 1, "RESIFONT"},
                                        {IDC_P3_MAINT3, IDC_P3_PIC_LABEL1 + 2, "PURGE"},
                                        {IDC_P3_MAINT4, IDC_P3_PIC_LABEL1 + 3, "TESTPRINT"}};

bool OnWindows95() { return gModule.startup.gIsWindows95 != 0; }

// The frame on 3.1, the page on 95: the owner of the boxes the page shows.
HWND BoxOwner(HWND page) { return OnWindows95() ? page : GetParent(page); }

void ShowMinutesError(HWND page, UINT16 caption) {
    MessageBox(BoxOwner(page), LoadUiString(IDS_OUT_OF_RANGE, 0), LoadUiString(caption, 1), MB_ICONERROR);
}

void SetCheckFromFlag(HWND page, WORD control, bool value) { CheckDlgButton(page, control, value ? 1 : 0); }

void ShowMinutes(HWND page, WORD control, int value) {
    // A value of 0 means not set and shows as an empty field, which MinutesEdited passes over.
    if (value == 0) SetDlgItemText(page, control, "");
    else SetDlgItemInt(page, control, static_cast<UINT16>(value), FALSE);
}

void MoveSpin(HWND page, WORD spin, int value) {
    // A value of 0 leaves the spin where it stands.
    if (value >= 1) SendDlgItemMessage(page, spin, SPM_SETPOS, static_cast<UINT16>(value), 0);
}

void EnableSleepControls(HWND page, const PrivateDevMode& dm) {
    // Learning can be chosen only while sleep is on, and the minutes only while sleep is on and
    // learning is off.
    const bool on = (dm.bSleepMinutes & kSleepOff) == 0;
    EnableWindow(GetDlgItem(page, IDC_P3_LEARN), on);
    const bool minutes = on && dm.bSleepLearning == 0;
    EnableWindow(GetDlgItem(page, IDC_P3_SLEEP_MINUTES), minutes);
    EnableWindow(GetDlgItem(page, IDC_P3_SLEEP_SPIN), minutes);
}

// Both minutes must be set before the page is left: a 0 becomes 30, with its box.
bool ValidateMinutes(HWND page, PrivateDevMode& dm) {
    // Both values are checked in one call, so two boxes may follow each other. The result is false
    // even though the value has been mended, which holds the page so that the user sees the 30;
    // the next try then passes.
    bool ok = true;
    if (dm.bTime264 == 0) {
        dm.bTime264 = kDefaultMinutes;
        ShowMinutes(page, IDC_P3_WAKE_MINUTES, kDefaultMinutes);
        MoveSpin(page, IDC_P3_WAKE_SPIN, kDefaultMinutes);
        ShowMinutesError(page, IDS_FIRST_TIME_CAPTION);
        ok = false;
    }
    if ((dm.bSleepMinutes & kMinutesMask) == 0) {
        // Only the minutes are replaced: 0x80, off with no minutes, becomes 0x9E and stays off.
        dm.bSleepMinutes = static_cast<BYTE>((dm.bSleepMinutes & kSleepOff) | kDefaultMinutes);
        ShowMinutes(page, IDC_P3_SLEEP_MINUTES, kDefaultMinutes);
        MoveSpin(page, IDC_P3_SLEEP_SPIN, kDefaultMinutes);
        ShowMinutesError(page, IDS_SLEEP_CAPTION);
        ok = false;
    }
    return ok;
}

void KeepMinutes(const PageSettings& s) {
    // The caller's settings may come without a place for the minutes; then there is nothing to
    // keep.
    if (s.page3Minutes == nullptr) return;
    s.page3Minutes[0] = s.record->bSleepMinutes;
    s.page3Minutes[1] = s.record->bTime264;
}

void InitPage(HWND page) {
    const PageSettings s = PageSettingsOf(page);
    PrivateDevMode& dm = *s.record;
    // The lock button is hidden while a lock dialog is running, which RunLock marks with
    // bLockBusy, and when updateFlag is 0.
    const bool lockButton = gModule.adminLock.bLockBusy == 0 && s.updateFlag != 0;
    ShowWindow(GetDlgItem(page, IDC_P3_LOCK), lockButton ? SW_SHOW : SW_HIDE);
    SetCheckFromFlag(page, IDC_P3_READBACK, dm.bBidi != 0);
    SetCheckFromFlag(page, IDC_P3_LEARN, dm.bSleepLearning != 0);
    SetCheckFromFlag(page, IDC_P3_SLEEP, (dm.bSleepMinutes & kSleepOff) == 0);
    // Limits typing to two digits. Text set by the program is not cut, so a stored value above 99
    // still shows whole.
    SendDlgItemMessage(page, IDC_P3_SLEEP_MINUTES, EM_LIMITTEXT, 2, 0);
    SendDlgItemMessage(page, IDC_P3_WAKE_MINUTES, EM_LIMITTEXT, 2, 0);
    ShowMinutes(page, IDC_P3_SLEEP_MINUTES, dm.bSleepMinutes & kMinutesMask);
    MoveSpin(page, IDC_P3_SLEEP_SPIN, dm.bSleepMinutes & kMinutesMask);
    // The second minutes are shown too, so that nobody sets what nobody sees.
    ShowMinutes(page, IDC_P3_WAKE_MINUTES, dm.bTime264);
    MoveSpin(page, IDC_P3_WAKE_SPIN, dm.bTime264);
    KeepMinutes(s);
    EnableSleepControls(page, dm);
}

// Runs at each change of the sleep field, also when the program itself sets the text.
void MinutesEdited(HWND page, PrivateDevMode& dm) {
    const HWND edit = GetDlgItem(page, IDC_P3_SLEEP_MINUTES);
    // A focused field without the modified mark was filled by the program. Nothing is stored; the
    // text is selected whole, so that the next key replaces it.
    if (GetFocus() == edit && SendMessage(edit, EM_GETMODIFY, 0, 0) == 0) {
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
        return;
    }
    if (GetWindowTextLength(edit) == 0) return;  // being typed anew
    BOOL16 number = FALSE;
    const UINT16 v = GetDlgItemInt(page, IDC_P3_SLEEP_MINUTES, &number, FALSE);
    const int stored = dm.bSleepMinutes & kMinutesMask;
    if (!number || v < 1 || v > 999) {
        // Setting the text reports a change again. That inner call meets the stored number or an
        // empty field and leaves the record as it is.
        ShowMinutes(page, IDC_P3_SLEEP_MINUTES, stored);
        ShowMinutesError(page, IDS_SLEEP_CAPTION);
    } else if (v != stored && stored != 0 && v <= kMinutesMask) {
        // Only the low seven bits change: 45 typed over 30 turns 0x1E into 0x2D, and the off flag
        // stays as it was.
        dm.bSleepMinutes = static_cast<BYTE>((dm.bSleepMinutes & kSleepOff) | v);
    }
    MoveSpin(page, IDC_P3_SLEEP_SPIN, dm.bSleepMinutes & kMinutesMask);
}

void RunCalibration() {
    // A calibration program that is already running is brought to the front, restored first if it
    // is an icon, so a second one is not started.
    if (const HWND running = FindWindow(kCalibrationClass, nullptr); running != 0) {
        if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
        BringWindowToTop(running);
        return;
    }
    char line[160];
    const UINT16 n = GetSystemDirectory(line, sizeof line);
    // The fixed text takes 14 characters, which leaves 6 of the 20 for the number and the
    // terminator. A result of 0 is a failure, and a path too long for the buffer gives a length
    // that this test refuses as well.
    if (n == 0 || n + 20u > sizeof line) return;
    wsprintf(line + n, "\\tintarol.exe %d", static_cast<int>(gModule.startup.gLanguageDigit));
    // A missing program shows nothing.
    WinExec(line, SW_SHOWNORMAL);
}

void RunOptions(HWND page, const PageSettings& s) {
    PrivateDevMode& dm = *s.record;
    // The options dialog is given the page's own block, so the values are saved first and put back
    // on any result but OK.
    SaveOptionSnapshot(dm, s.optionSnapshot);
    const INT16 r = DialogBoxParam(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_CONTROL_OPTIONS), s.owner,
                                   CTRLOPTIONFN, reinterpret_cast<LPARAM>(s.block));
    if (r != IDOK) RestoreOptionSnapshot(dm, s.optionSnapshot);
    MarkPageChanged(page, kPage);
    FocusDefaultButton(page, IDC_P3_SEND);
}

void RunCartridges(HWND page, const PageSettings& s) {
    PrivateDevMode& dm = *s.record;
    // These three fields are what is put back if the dialog ends without OK.
    const BYTE flags = dm.bOverlayFlags, onPage = dm.bOverlayPage;
    const INT id = dm.wOverlayMacroId;
    const INT16 r = DialogBoxParam(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_CARTRIDGES), s.owner,
                                   CARDDLGFN, reinterpret_cast<LPARAM>(s.block));
    if (r != IDOK) {
        dm.bOverlayFlags = flags;
        dm.bOverlayPage = onPage;
        dm.wOverlayMacroId = id;
    }
    MarkPageChanged(page, kPage);
}

// A restriction counts only while the lock is active, so switching the lock off lifts all of them
// at once, whatever their own bits say.
bool Restricted(BYTE flags, BYTE bit) { return (flags & kLockActive) != 0 && (flags & bit) != 0; }

// The restrictions that changed, applied to the edited record.
void ApplyLockChanges(PrivateDevMode& dm, BYTE before, BYTE after) {
    // Acts only when a restriction begins or ends. If one that merely continues were applied
    // again, the remembered value would be overwritten by the locked one. With 5 copies, the lock
    // stores 5 and sets 1; lifting it brings the 5 back.
    if (!Restricted(before, kLockOneCopy) && Restricted(after, kLockOneCopy)) {
        dm.wCopiesBeforeLock = dm.dmCopies;
        dm.dmCopies = 1;
    } else if (Restricted(before, kLockOneCopy) && !Restricted(after, kLockOneCopy)) {
        dm.dmCopies = dm.wCopiesBeforeLock;
    }
    if (!Restricted(before, kLockNoPosters) && Restricted(after, kLockNoPosters)) {
        dm.wPosterBeforeLock = dm.wPosterFactor;
        dm.wPosterFactor = 1;
    } else if (Restricted(before, kLockNoPosters) && !Restricted(after, kLockNoPosters)) {
        dm.wPosterFactor = dm.wPosterBeforeLock;
    }
    if (!Restricted(before, kLockMonoOnly) && Restricted(after, kLockMonoOnly)) {
        dm.wColorBeforeLock = dm.dmColor;
        dm.dmColor = DMCOLOR_MONOCHROME;
        // The preset needs colour and is given up here. Lifting the lock brings back the colour
        // setting but not this mode.
        if (dm.wColorMode == 127) dm.wColorMode = 0;
    } else if (Restricted(before, kLockMonoOnly) && !Restricted(after, kLockMonoOnly)) {
        dm.dmColor = dm.wColorBeforeLock;
    }
}

void RefreshOtherPages(HWND page) {
    HWND pages[2] = {};
    if (OnWindows95()) {
        // Windows 95 keeps the page windows in the work block tied to this page, which may not be
        // set yet; on 3.1 they are in the frame's global state.
        const auto* block = reinterpret_cast<SettingsWorkBlock95*>(GetWindowLong(page, DWL_USER));
        if (block) pages[0] = block->pageWindows[0], pages[1] = block->pageWindows[1];
    } else {
        pages[0] = gModule.settings.frame.pages[0];
        pages[1] = gModule.settings.frame.pages[1];
    }
    // Pages not created yet show the lock when they are.
    for (HWND p : pages)
        if (p != 0 && IsWindow(p)) SendMessage(p, PM_LOCKCHANGED, 0, 0);
}

void RunLock(HWND page, const PageSettings& s) {
    auto& lock = gModule.adminLock;
    // Stays set until the very end, so that a device page initialised in the meantime hides its
    // lock button.
    lock.bLockBusy = 1;
    // The lock dialog gets no parameter, and its outcome is read from the global lock. Record and
    // flags are therefore copied first, to be put back on any result but OK.
    std::uint8_t record[sizeof lock.record];
    std::memcpy(record, lock.record, sizeof record);
    const BYTE before = lock.gLockFlags;
    const INT16 r = DialogBoxParam(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_LOCK), s.owner, ADMINDLGFN, 0);
    if (r == IDOK) {
        // Needs the flags from before the dialog, since it works from the difference. It also
        // comes before the other pages are refreshed, as they read the record. If storing fails,
        // the new lock still holds in memory.
        ApplyLockChanges(*s.record, before, lock.gLockFlags);
        // Stored at once, whatever becomes of the settings; a lock that
        // cannot be stored is said to be so.
        if (SaveAdminLock() == 0)
            MessageBox(BoxOwner(page), LoadUiString(IDS_LOCK_NOT_STORED, 0), LoadUiString(IDS_LOCK_CAPTION, 1),
                       MB_ICONERROR);
        RefreshOtherPages(page);
    } else {
        std::memcpy(lock.record, record, sizeof record);
        lock.gLockFlags = before;
    }
    std::memset(record, 0, sizeof record);
    MarkPageChanged(page, kPage);
    SetFocus(GetDlgItem(page, IDC_P3_LOCK));
    lock.bLockBusy = 0;
}

void PageDefaults(HWND page, PrivateDevMode& dm) {
    dm.bBidi = 0;
    SetCheckFromFlag(page, IDC_P3_READBACK, false);
    dm.bSleepLearning = 1;
    SetCheckFromFlag(page, IDC_P3_LEARN, true);
    // Sets the minutes but keeps sleep switched on or off as the user had it. The record changes
    // before the field does, so the change notice from the field finds the same number and has
    // nothing to store.
    dm.bSleepMinutes = static_cast<BYTE>((dm.bSleepMinutes & kSleepOff) | kDefaultMinutes);
    SetDlgItemText(page, IDC_P3_SLEEP_MINUTES, "30");
    MoveSpin(page, IDC_P3_SLEEP_SPIN, kDefaultMinutes);
    SetCheckFromFlag(page, IDC_P3_SLEEP, (dm.bSleepMinutes & kSleepOff) == 0);
    // With learning just switched on, this disables the minutes field and its spin.
    EnableSleepControls(page, dm);
    MarkPageChanged(page, kPage);
}

// The third tab is left out because it belongs to this page and leads nowhere else.
bool IsOtherTab(WORD id) { return id == IDC_P3_TAB1 || id == IDC_P3_TAB2 || id == IDC_P3_TAB4; }

// Windows 3.1: a tab away from the page, or its OK, first checks the minutes.
bool HoldsThePage(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    if (OnWindows95()) return false;
    WORD id = 0;
    // A tab is asked for in two ways: by a click, or by taking the focus, which shows up as a draw
    // request with the focus state set. Any other message leaves the id at 0 and passes through.
    if (msg == WM_COMMAND && HIWORD(lParam) == BN_CLICKED) id = wParam;
    if (msg == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && (item->itemAction & ODA_FOCUS) && (item->itemState & ODS_FOCUS)) id = item->CtlID;
    }
    if (!IsOtherTab(id) && id != IDC_P3_OK) return false;
    const PageSettings s = PageSettingsOf(page);
    if (s.record == nullptr) return false;
    // A correction keeps the page: its own tab takes the focus before the
    // box, since the focus given back after it to the other tab would ask
    // for that tab once more.
    if (s.record->bTime264 == 0 || (s.record->bSleepMinutes & kMinutesMask) == 0)
        SetFocus(GetDlgItem(page, IDC_P3_TAB3));
    if (ValidateMinutes(page, *s.record)) {
        KeepMinutes(s);
        // With good minutes a tab goes on to the shared conventions. OK is finished here instead:
        // it is posted to the frame, and the message counts as handled.
        if (id != IDC_P3_OK) return false;
        PostMessage(GetParent(page), WM_COMMAND, IDC_FRAME_OK, 8192);
        return true;
    }
    // The corrected minutes are kept as well, so page3Minutes agrees with what the fields now
    // show.
    KeepMinutes(s);
    SetFocus(GetDlgItem(page, IDC_P3_TAB3));
    return true;
}

// Windows 95: leaving the page or applying it checks the minutes first.
bool SheetHoldsThePage(HWND page, UINT16 msg, LPARAM lParam) {
    if (!OnWindows95() || msg != WM_NOTIFY) return false;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr == nullptr || (hdr->code != PSN_KILLACTIVE && hdr->code != PSN_APPLY)) return false;
    const PageSettings s = PageSettingsOf(page);
    if (s.record == nullptr) return false;
    // A correction has already been written to the record at this point, so the minutes are kept
    // whether or not the page may be left.
    const bool ok = ValidateMinutes(page, *s.record);
    KeepMinutes(s);
    if (ok) return false;  // the conventions answer and, on Apply, commit
    // The sheet reads its answer from the window's message result, since the value a dialog
    // procedure returns only says that the message was handled. TRUE refuses to leave the page;
    // the other code refuses Apply and stays on the page.
    SetWindowLong(page, DWL_MSGRESULT, hdr->code == PSN_KILLACTIVE ? TRUE : PSNRET_INVALID_NOCHANGEPAGE);
    return true;
}

BOOL16 PageCommand(HWND page, UINT16 id, LPARAM lParam) {
    const PageSettings s = PageSettingsOf(page);
    PrivateDevMode& dm = *s.record;
    const UINT16 code = HIWORD(lParam);
    // A picture and its label give the same job, because the picture's id is passed on in both
    // cases.
    for (const Maintenance& m : kMaintenance)
        if (id == m.picture || id == m.label) {
            SendPjlExecute(m.picture, dm);
            return TRUE;
        }
    switch (id) {
        case IDC_P3_READBACK:
            // The boxes on this page do not tick themselves: the new value is the opposite of the
            // state shown, and the tick is then set from the record.
            dm.bBidi = IsDlgButtonChecked(page, id) ? 0 : 3;
            SetCheckFromFlag(page, id, dm.bBidi != 0);
            MarkPageChanged(page, kPage);
            return TRUE;
        case IDC_P3_SLEEP:
            // Flips the off flag alone, so the minutes survive: 0x1E becomes 0x9E and the next
            // click restores 0x1E.
            dm.bSleepMinutes = static_cast<BYTE>(dm.bSleepMinutes ^ kSleepOff);
            SetCheckFromFlag(page, id, (dm.bSleepMinutes & kSleepOff) == 0);
            EnableSleepControls(page, dm);
            MarkPageChanged(page, kPage);
            return TRUE;
        case IDC_P3_LEARN:
            dm.bSleepLearning = IsDlgButtonChecked(page, id) ? 0 : 1;
            SetCheckFromFlag(page, id, dm.bSleepLearning != 0);
            EnableSleepControls(page, dm);
            MarkPageChanged(page, kPage);
            return TRUE;
        case IDC_P3_SLEEP_MINUTES:
            if (code == EN_CHANGE) {
                MinutesEdited(page, dm);
                MarkPageChanged(page, kPage);
            }
            return TRUE;
        case IDC_P3_MAINT5:
        case IDC_P3_PIC_LABEL5: RunCalibration(); return TRUE;
        case IDC_P3_SEND: RunOptions(page, s); return TRUE;
        case IDC_P3_CARTRIDGES: RunCartridges(page, s); return TRUE;
        case IDC_P3_LOCK: RunLock(page, s); return TRUE;
        case CMD_PAGE_DEFAULT: PageDefaults(page, dm); return TRUE;
        case kControlNoticeCommand: ShowPageHint(page, kPage, static_cast<HWND>(LOWORD(lParam)), 0); return TRUE;
        default: return FALSE;
    }
}

BOOL16 Spin(HWND page, LPARAM lParam) {
    const PageSettings s = PageSettingsOf(page);
    const HWND spin = static_cast<HWND>(HIWORD(lParam));
    const bool wake = spin == GetDlgItem(page, IDC_P3_WAKE_SPIN);
    // A scroll message from anything but the two spins is left unhandled.
    if (!wake && spin != GetDlgItem(page, IDC_P3_SLEEP_SPIN)) return FALSE;
    // Taken as a signed number, so a step below zero is raised to the lower limit instead of
    // looking like a huge value and landing on the upper one.
    int v = static_cast<INT16>(LOWORD(lParam));
    const LRESULT range = SendMessage(spin, SPM_GETRANGE, 0, 0);
    const int lo = static_cast<INT16>(LOWORD(range)), hi = static_cast<INT16>(HIWORD(range));
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    PrivateDevMode& dm = *s.record;
    const WORD edit = wake ? IDC_P3_WAKE_MINUTES : IDC_P3_SLEEP_MINUTES;
    if (wake) dm.bTime264 = static_cast<BYTE>(v);
    else dm.bSleepMinutes = static_cast<BYTE>((dm.bSleepMinutes & kSleepOff) | (v & kMinutesMask));
    ShowMinutes(page, edit, v);
    SetFocus(GetDlgItem(page, edit));
    MarkPageChanged(page, kPage);
    return TRUE;
}

}  // namespace

// Sends one command line to the current port as a print job of its own. The settings record gives
// only the device name. A picture without a command sends nothing.
void SendPjlExecute(WORD picture, const PrivateDevMode& dm) {
    const char* command = nullptr;
    for (const Maintenance& m : kMaintenance)
        if (m.picture == picture) command = m.command;
    if (command == nullptr) return;
    char text[64];
    // The longest commands have 9 characters; with the 24 of the prefix, the line end and the
    // terminator that makes 36 of the 64.
    wsprintf(text, "%s%s\r\n", kPjlPrefix, command);
    char path[144];
    const INT16 n = GetModuleFileName(gModule.startup.gInstance, path, sizeof path);
    if (n <= 0) return;
    // The module's file name without its directory serves both as the driver name for the device
    // context and as the title of the job.
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash ? slash + 1 : path;
    const char* port = gModule.settings.gCurrentPort;
    const HDC dc = CreateDC(name, dm.szDeviceCopy, port, nullptr);
    const HPJOB job = OpenJob(port, name, dc);
    const WORD length = static_cast<WORD>(std::strlen(text));
    // Only a positive handle is a job. From here the job is ended once, by CloseJob if the text
    // was written in full and by DeleteJob otherwise.
    if (job > 0) {
        // A job that cannot be written is taken back whole: the user sees nothing.
        if (StartSpoolPage(job) > 0 && WriteSpool(job, text, length) == length) {
            EndSpoolPage(job);
            CloseJob(job);
        } else {
            DeleteJob(job, 0);
        }
    }
    // Deleted last, since the job was opened with this device context.
    if (dc != 0) DeleteDC(dc);
}

BOOL16 CHILDPROC3(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    // Must come before the conventions, or the page would be left or applied with minutes that are
    // not set.
    if (HoldsThePage(page, msg, wParam, lParam) || SheetHoldsThePage(page, msg, lParam)) return TRUE;
    BOOL16 answer = 0;
    if (HandlePageConventions(page, kPage, msg, wParam, lParam, &answer)) return answer;
    switch (msg) {
        case WM_INITDIALOG:
            InitPage(page);
            FinishPageInit(page, kPage);
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item == nullptr) return FALSE;
            DrawPictureButton(item, page, PageSettingsOf(page).block);
            return TRUE;
        }
        case WM_VSCROLL:
        case WM_HSCROLL: {
            if (wParam == 5) return TRUE;  // the spin's notice of its own move
            const BOOL16 r = Spin(page, lParam);
            // Copied after the spin has changed the record, so that page3Minutes holds the new
            // value.
            KeepMinutes(PageSettingsOf(page));
            return r;
        }
        case WM_LBUTTONDBLCLK:
            // Ctrl and Shift held: the hidden removal of the port driver line.
            if ((wParam & MK_CONTROL) && (wParam & MK_SHIFT)) {
                face16::RECT r{}, p{};
                GetWindowRect(GetDlgItem(page, IDC_P3_GESTURE), &r);
                GetWindowRect(page, &p);
                face16::RECT c{};
                GetClientRect(page, &c);
                // The click comes in client coordinates and the control's rectangle in screen
                // ones, so the click is moved to the screen. The border is half the width the
                // client area lacks, and the top is counted up from the bottom edge, which leaves
                // a caption out of the sum.
                const int border = ((p.right - p.left) - (c.right - c.left)) / 2;
                const int x = p.left + border + static_cast<INT16>(LOWORD(lParam));
                const int y = p.bottom - border - (c.bottom - c.top) + static_cast<INT16>(HIWORD(lParam));
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    RemoveSystemIniDevice(GetParent(page), "BI-DI.386");
            }
            return TRUE;
        case WM_COMMAND: {
            const BOOL16 r = PageCommand(page, wParam, lParam);
            // Any command may have changed the minutes, the defaults included, so they are copied
            // after each one and not in the single cases.
            KeepMinutes(PageSettingsOf(page));
            return r;
        }
        default: return FALSE;
    }
}

}  // namespace morvexa
