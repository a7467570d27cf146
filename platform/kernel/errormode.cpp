/*
 * Keeps one process-wide mode, starting at 0. Each SetErrorMode call replaces it, appends the new
 * value to the log even when unchanged, and returns the old one.
 */
#include "platform/kernel/errormode.h"

#include "platform/kernel/reset.h"

namespace win {

namespace {
struct State {
    UINT16 mode = 0;
    std::vector<UINT16> log;
};
State& state() {
    static State s;
    return s;
}
void reset_mode() { state() = {}; }
ResetRegistration reg(&reset_mode);
}  // namespace

UINT16 SetErrorMode(UINT16 mode) {
    const UINT16 previous = state().mode;
    state().mode = mode;
    state().log.push_back(mode);
    return previous;
}

const std::vector<UINT16>& error_mode_log() { return state().log; }

}  // namespace win
