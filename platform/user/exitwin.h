// Ending the Windows session: the 16-bit ExitWindows and the 32-bit
// ExitWindowsEx. The layer never ends anything: it records each request, in
// order, for the runner and the tests to read.
#pragma once

#include "platform/kernel/types.h"

#include <vector>

namespace win {

constexpr UINT32 EWX_LOGOFF = 0;
constexpr UINT32 EWX_SHUTDOWN = 1;
constexpr UINT32 EWX_REBOOT = 2;
constexpr UINT16 EW_RESTARTWINDOWS = 0x42;
constexpr UINT16 EW_REBOOTSYSTEM = 0x43;

namespace face32 {
INT32 ExitWindowsEx(UINT32 flags, DWORD reserved);
}
namespace face16 {
BOOL16 ExitWindows(DWORD reserved, UINT16 code);
}

namespace user {
struct ExitRequest {
    bool face32 = false;  // ExitWindowsEx (flags) or ExitWindows (code)
    DWORD flags = 0;      // EWX_* or EW_*
    DWORD reserved = 0;
};
const std::vector<ExitRequest>& ExitRequests();
// Called at each request as it is made (tests see what stood on disk then);
// nullptr removes it. reset_layer() removes it too.
using ExitObserver = void (*)(const ExitRequest& request, void* context);
void SetExitObserver(ExitObserver observer, void* context);
}  // namespace user

}  // namespace win
