// The layer's diagnostics: what a debug kernel would print on the debugger
// terminal (a stale handle, a locked block freed, a wsprintf argument of the
// wrong type). Tests read the notes back; reset_layer() clears them.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win {

void diag_note(std::string text);
const std::vector<std::string>& diag_notes();
// True when some note contains `part`.
bool diag_has(const std::string& part);
void diag_clear();

// What a program writes to the debugger: each text is kept as it was written,
// for tests to read back; with KIT_DEBUG_OUTPUT=1 in the environment it also
// goes to stderr. Nothing else happens. reset_layer() clears the list.
void OutputDebugString(LPCSTR text);
const std::vector<std::string>& debug_output();

}  // namespace win
