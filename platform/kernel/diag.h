// The layer's diagnostics: what a debug kernel would print on the debugger
// terminal (a stale handle, a locked block freed, a wsprintf argument of the
// wrong type). Tests read the notes back; reset_layer() clears them.
#pragma once

#include <string>
#include <vector>

namespace win {

void diag_note(std::string text);
const std::vector<std::string>& diag_notes();
// True when some note contains `part`.
bool diag_has(const std::string& part);
void diag_clear();

}  // namespace win
