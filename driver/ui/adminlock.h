// The administrator lock: its file in the system directory, the default
// credential setting, and the lock and new-password dialogs.
#pragma once

#include <cstdint>

#include "driver/ui/lockrecord.h"
#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr const char* kLockFileName = kLockFileNameForTrees;
inline constexpr const char kDefaultPasswordKey[] = "AdminDefaultPassword";

// LoadAdminLock is declared in uihooks.h (start-up and ENABLE call it).
// Writes the module's record and flags to the lock file; 0 when it cannot be
// written (the state still holds in memory).
std::int16_t SaveAdminLock();

// The default credential: the AdminDefaultPassword key of the tuning section,
// else the driver's built-in one.
LockCredential AdminDefaultPassword();

// Kinds: 0 no password set, 1 wrong password, 2 the new passwords differ.
void ShowLockMessage(win::HWND window, std::int16_t kind);
void ShowLockDialogState(win::HWND dialog);

win::BOOL16 ADMINDLGFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
win::BOOL16 NEWPASSDLGFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

}  // namespace morvexa
