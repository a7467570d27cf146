// SetErrorMode: whether the system shows its critical-error boxes (a drive
// not ready, a write-protected disk). The layer shows none either way; it
// keeps the mode and a log of the calls for the tests.
#pragma once

#include "platform/kernel/types.h"

#include <vector>

namespace win {

constexpr UINT16 SEM_FAILCRITICALERRORS = 0x0001;

UINT16 SetErrorMode(UINT16 mode);  // the previous mode
const std::vector<UINT16>& error_mode_log();

}  // namespace win
