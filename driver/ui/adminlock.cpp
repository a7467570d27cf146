// The administrator lock: the lock file in the system directory, the default
// credential, and the lock and new-password dialogs.
//
// The password never reaches the file in a form that gives it back: a save
// hashes it with a new salt (lockrecord.h). Only while the lock dialog runs
// does the module record hold a password as typed (a new one, or the one the
// administrator just gave), so that the save can hash it.
#include "driver/ui/adminlock.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/startup.h"
#include "driver/core/tuning.h"
#include "driver/core/uihooks.h"
#include "driver/ui/toolkit.h"
#include "driver/ui/pages.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/random.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

using namespace morvexlx;

constexpr win::UINT16 IDS_LOCK_CAPTION = 22213;
constexpr win::UINT16 IDS_LOCK_NO_PASSWORD = 22214;
constexpr win::UINT16 IDS_LOCK_WRONG = 22215;
constexpr win::UINT16 IDS_LOCK_DIFFER = 22216;

constexpr int kPathSize = 144;
// Read with room for more than may be typed, so that an over-long text is
// seen as one and not cut to a different password.
constexpr int kPasswordRead = 45;

// The credential of the kit's factory password (the README's settings
// section names it); only this hash of it is kept.
constexpr const char kBuiltInDefault[] =
    "1$14$40cdec6938a8bb82c8b8a6bfef95ac88$65063b81126a7ab6ee8087270fbb5943f2a8a0ee6b804cea";

AdminLockState& Lock() { return gModule.adminLock; }

bool LockPath(const char* name, char (&path)[kPathSize]) { return SystemFilePath(name, path, sizeof path); }

// The locked state of a machine without a valid lock file.
void PutDefaultState() {
    auto& l = Lock();
    std::memset(l.record, 0, sizeof l.record);
    PutDefaultPassword(l.record, 0);
    l.gLockFlags = kLockDefaultFlags;
    l.bLockLoaded = 1;
}

// True with the unscrambled record when the file is whole and its checksum holds.
bool ReadLockFile(std::uint8_t (&record)[kLockRecordBytes]) {
    char path[kPathSize];
    if (!LockPath(kLockFileName, path)) return false;
    const win::HFILE f = win::_lopen(path, win::OF_READ);
    if (f == win::HFILE_ERROR) return false;
    std::uint8_t sum[2] = {};
    const bool whole = win::face16::_lread(f, record, kLockRecordBytes) == kLockRecordBytes &&
                       win::face16::_lread(f, sum, 2) == 2;
    win::_lclose(f);
    if (!whole) return false;
    const std::uint16_t computed = LockChecksum(record);
    if (computed == 0 || computed != static_cast<std::uint16_t>(sum[0] | (sum[1] << 8))) return false;
    UnscrambleLockRecord(record);
    return LockRecordForm(record) != LockForm::Damaged;
}

// The record in its stored form and its file image. A password as typed is
// hashed with a new salt, or becomes the default form when it is the default
// credential. A checksum of 0 would read as damaged, so the salt or the
// padding changes until it is not. A hashed record is one loaded from a file
// and not changed since (giving the password puts it back as typed), so its
// image is the valid one it was loaded from.
bool StoreRecord(std::uint8_t* record, std::uint8_t flags, std::uint8_t (&image)[kLockFileBytes]) {
    if (LockRecordForm(record) == LockForm::Plain) {
        char typed[kLockPasswordMax + 1] = {};
        std::memcpy(typed, record + kLockPasswordOffset, kLockPasswordMax);
        bool stored = false;
        if (PasswordMatches(typed, AdminDefaultPassword())) {
            PutDefaultPassword(record, 0);
        } else {
            for (int attempt = 0; attempt < 16 && !stored; ++attempt) {
                std::uint8_t salt[kLockSaltBytes];
                if (!win::random::fill(salt, sizeof salt)) break;
                LockCredential c;
                DeriveCredential(typed, salt, kLockHashCost, c);
                PutHashedPassword(record, c);
                stored = MakeLockFileImage(record, flags, image) != 0;
            }
            // A password that could not be stored stays as typed, so that
            // another save may try again.
            if (!stored) PutPlainPassword(record, typed);
        }
        std::memset(typed, 0, sizeof typed);
        if (LockRecordForm(record) != LockForm::Default) return stored;
    }
    switch (LockRecordForm(record)) {
        case LockForm::Default:
            for (int padding = 0; padding < 256; ++padding) {
                record[kLockRecordBytes - 1] = static_cast<std::uint8_t>(padding);
                if (MakeLockFileImage(record, flags, image) != 0) return true;
            }
            return false;
        case LockForm::Hashed: return MakeLockFileImage(record, flags, image) != 0;
        default: return false;
    }
}

bool WriteLockFile(const std::uint8_t (&image)[kLockFileBytes]) {
    char path[kPathSize], temp[kPathSize], aside[kPathSize];
    if (!LockPath(kLockFileName, path) || !LockPath("vkcolor.tmp", temp) || !LockPath("vkcolor.old", aside))
        return false;
    const win::HFILE f = win::_lcreat(temp, 0);
    if (f == win::HFILE_ERROR) return false;
    bool ok = win::face16::_lwrite(f, image, kLockFileBytes) == kLockFileBytes;
    if (win::_lclose(f) != 0) ok = false;
    if (ok) {
        // The old file steps aside first, so a failed rename leaves it in place.
        win::dos::delete_file(aside);
        const bool hadOld = win::dos::rename_file(path, aside) == 0;
        ok = win::dos::rename_file(temp, path) == 0;
        if (!ok && hadOld) win::dos::rename_file(aside, path);
        if (ok) win::dos::delete_file(aside);
    }
    if (!ok) win::dos::delete_file(temp);
    return ok;
}

}  // namespace

LockCredential AdminDefaultPassword() {
    char text[128] = {};
    win::GetProfileString(kTuningSection, kDefaultPasswordKey, "", text, sizeof text);
    LockCredential c{};
    if (!ParseCredentialText(text, c)) ParseCredentialText(kBuiltInDefault, c);
    return c;
}

std::int16_t LoadAdminLock() {
    auto& l = Lock();
    l.bLockBusy = 1;
    l.bLockLoaded = 0;
    std::uint8_t record[kLockRecordBytes];
    if (ReadLockFile(record)) {
        std::memcpy(l.record, record, sizeof l.record);
        // The authorised bit belongs to one open dialog, never to a file.
        l.gLockFlags = static_cast<std::uint8_t>(record[4] & ~kLockAuthorised);
        l.bLockLoaded = 1;
        const LockForm form = LockRecordForm(record);
        bool isDefault = form == LockForm::Default;
        if (form == LockForm::Plain) {
            char typed[kLockPasswordMax + 1] = {};
            std::memcpy(typed, record + kLockPasswordOffset, kLockPasswordMax);
            isDefault = PasswordMatches(typed, AdminDefaultPassword());
            std::memset(typed, 0, sizeof typed);
        }
        if (isDefault) {
            std::memset(l.record, 0, sizeof l.record);
            PutDefaultPassword(l.record, 0);
            l.gLockFlags = 0;
            l.bLockLoaded = 0;
        }
    } else {
        PutDefaultState();
    }
    std::memset(record, 0, sizeof record);
    l.bLockBusy = 0;
    return l.bLockLoaded;
}

std::int16_t SaveAdminLock() {
    auto& l = Lock();
    l.bLockBusy = 1;
    l.bLockLoaded = 1;
    l.record[4] = static_cast<std::uint8_t>(l.gLockFlags & ~kLockAuthorised);
    std::uint8_t image[kLockFileBytes];
    const bool ok = StoreRecord(l.record, l.gLockFlags, image) && WriteLockFile(image);
    l.bLockBusy = 0;
    return ok ? 1 : 0;
}

void ShowLockMessage(win::HWND window, std::int16_t kind) {
    const win::UINT16 text = kind == 1 ? IDS_LOCK_WRONG : kind == 2 ? IDS_LOCK_DIFFER : IDS_LOCK_NO_PASSWORD;
    win::MessageBox(window, LoadUiString(text, 0), LoadUiString(IDS_LOCK_CAPTION, 1), win::MB_OK);
}

}  // namespace morvexa

namespace morvexa {

namespace {

using namespace morvexlx;

// The lock dialog's own window of the password checks: on Windows 95 the
// dialog itself, on Windows 3.1 the window it belongs to (the frame).
win::HWND NewPasswordOwner(win::HWND dialog) {
    if (gModule.startup.gIsWindows95) return dialog;
    const win::HWND owner = win::GetParent(dialog);
    return owner != 0 ? owner : dialog;
}

// Reads a password edit; false for an over-long text (never cut to a
// different password).
bool ReadPassword(win::HWND dialog, win::INT16 id, char (&out)[kPasswordRead + 1]) {
    std::memset(out, 0, sizeof out);
    win::GetDlgItemText(dialog, id, out, sizeof out);
    // A control character first would read as one of the record's own forms.
    const bool typed = static_cast<unsigned char>(out[0]) >= 0x20 || out[0] == 0;
    if (typed && std::strlen(out) <= static_cast<std::size_t>(kLockPasswordMax)) return true;
    std::memset(out, 0, sizeof out);
    return false;
}

void PreparePasswordEdit(win::HWND dialog, win::INT16 id) {
    win::SendDlgItemMessage(dialog, id, win::EM_LIMITTEXT, kLockPasswordMax, 0);
    win::SetDlgItemText(dialog, id, "");
}

void CheckPassword(win::HWND dialog) {
    auto& l = Lock();
    char typed[kPasswordRead + 1];
    const bool readable = ReadPassword(dialog, IDC_LK_PASSWORD, typed);
    if (readable && typed[0] != 0 && RecordPasswordMatches(l.record, typed, AdminDefaultPassword())) {
        l.gLockFlags = static_cast<std::uint8_t>(l.gLockFlags | kLockActive | kLockAuthorised);
        // Held as typed until the save hashes it anew.
        PutPlainPassword(l.record, typed);
        ShowLockDialogState(dialog);
    } else {
        const bool active = (l.gLockFlags & kLockActive) != 0;
        l.gLockFlags = static_cast<std::uint8_t>(l.gLockFlags & ~kLockAuthorised);
        ShowLockDialogState(dialog);
        ShowLockMessage(dialog, active ? 1 : 0);
        win::SetDlgItemText(dialog, IDC_LK_PASSWORD, "");
    }
    std::memset(typed, 0, sizeof typed);
}

void Prepare(win::HWND dialog) {
    CenterDialog(dialog);
    ApplyDialogFont(dialog);
}

}  // namespace

void ShowLockDialogState(win::HWND dialog) {
    const std::uint8_t flags = Lock().gLockFlags;
    const bool active = (flags & kLockActive) != 0;
    const bool authorised = active && (flags & kLockAuthorised) != 0;
    static constexpr win::INT16 kBoxes[3] = {IDC_LK_CHECK1, IDC_LK_CHECK2, IDC_LK_CHECK3};
    for (int i = 0; i < 3; ++i) {
        win::CheckDlgButton(dialog, kBoxes[i], (flags >> i) & 1);
        win::EnableWindow(win::GetDlgItem(dialog, kBoxes[i]), authorised);
    }
    win::EnableWindow(win::GetDlgItem(dialog, IDC_LK_BUTTON1), !active || authorised);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_LK_PASSWORD), active);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_LK_BUTTON2), active);
}

win::BOOL16 ADMINDLGFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM) {
    auto& l = Lock();
    switch (msg) {
        case win::WM_INITDIALOG:
            l.gLockFlags = static_cast<std::uint8_t>(l.gLockFlags & ~kLockAuthorised);
            PreparePasswordEdit(dialog, IDC_LK_PASSWORD);
            ShowLockDialogState(dialog);
            Prepare(dialog);
            return win::TRUE;
        case win::WM_COMMAND:
            switch (wParam) {
                case IDC_LK_BUTTON2: CheckPassword(dialog); return win::TRUE;
                case IDC_LK_BUTTON1:
                    if (win::DialogBox(gModule.startup.gLanguageLibrary, win::MAKEINTRESOURCE(DLG_NEW_PASSWORD),
                                       NewPasswordOwner(dialog), &NEWPASSDLGFN) == win::IDOK) {
                        l.gLockFlags = static_cast<std::uint8_t>(l.gLockFlags | kLockActive | kLockAuthorised);
                        // Nothing of the new password is shown back.
                        win::SetDlgItemText(dialog, IDC_LK_PASSWORD, "");
                    }
                    ShowLockDialogState(dialog);
                    win::SetFocus(win::GetDlgItem(dialog, IDC_LK_BUTTON1));
                    return win::TRUE;
                case IDC_LK_CHECK1:
                case IDC_LK_CHECK2:
                case IDC_LK_CHECK3: {
                    const auto bit = static_cast<std::uint8_t>(1u << (wParam - IDC_LK_CHECK1));
                    const bool on = !win::IsDlgButtonChecked(dialog, static_cast<win::INT16>(wParam));
                    win::CheckDlgButton(dialog, static_cast<win::INT16>(wParam), on);
                    l.gLockFlags = static_cast<std::uint8_t>(on ? (l.gLockFlags | bit) : (l.gLockFlags & ~bit));
                    return win::TRUE;
                }
                case win::IDOK: {
                    // Enter in a filled password edit checks the password; once
                    // authorised it also ends the dialog.
                    const win::HWND edit = win::GetDlgItem(dialog, IDC_LK_PASSWORD);
                    if (win::GetFocus() == edit && win::GetWindowTextLength(edit) > 0) {
                        if (l.gLockFlags & kLockAuthorised) win::EndDialog(dialog, win::IDOK);
                        win::PostMessage(dialog, win::WM_COMMAND, IDC_LK_BUTTON2, 0);
                    } else {
                        win::EndDialog(dialog, win::IDOK);
                    }
                    return win::TRUE;
                }
                case win::IDCANCEL: win::EndDialog(dialog, win::IDCANCEL); return win::TRUE;
                default: return win::FALSE;
            }
        default: return win::FALSE;
    }
}

win::BOOL16 NEWPASSDLGFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM) {
    switch (msg) {
        case win::WM_INITDIALOG:
            PreparePasswordEdit(dialog, IDC_NP_PASSWORD);
            PreparePasswordEdit(dialog, IDC_NP_CONFIRM);
            Prepare(dialog);
            win::SetFocus(win::GetDlgItem(dialog, IDC_NP_PASSWORD));
            return win::FALSE;
        case win::WM_COMMAND:
            if (wParam == win::IDOK) {
                char first[kPasswordRead + 1], second[kPasswordRead + 1];
                ReadPassword(dialog, IDC_NP_PASSWORD, first);
                ReadPassword(dialog, IDC_NP_CONFIRM, second);
                if (first[0] == 0 || second[0] == 0) {
                    win::SetFocus(win::GetDlgItem(dialog, first[0] == 0 ? IDC_NP_PASSWORD : IDC_NP_CONFIRM));
                } else if (std::strcmp(first, second) != 0) {
                    ShowLockMessage(dialog, 2);
                    win::SetDlgItemText(dialog, IDC_NP_PASSWORD, "");
                    win::SetDlgItemText(dialog, IDC_NP_CONFIRM, "");
                    win::SetFocus(win::GetDlgItem(dialog, IDC_NP_PASSWORD));
                } else {
                    auto& l = Lock();
                    std::memset(l.record, 0, sizeof l.record);
                    PutPlainPassword(l.record, first);
                    win::EndDialog(dialog, win::IDOK);
                }
                std::memset(first, 0, sizeof first);
                std::memset(second, 0, sizeof second);
                return win::TRUE;
            }
            if (wParam == win::IDCANCEL) {
                win::EndDialog(dialog, win::IDCANCEL);
                return win::TRUE;
            }
            return win::FALSE;
        default: return win::FALSE;
    }
}

}  // namespace morvexa
