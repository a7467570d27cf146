// The 32-bit face's per-thread error code (one thread per process here):
// what a failing Win32 call leaves for GetLastError. Cleared by a reset.
#pragma once

#include "platform/kernel/types.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win
