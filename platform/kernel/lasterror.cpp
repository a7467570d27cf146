/*
 * Keeps the current error code in one process-wide static slot that the getter and setter share
 * and a reset zeroes.
 */
#include "platform/kernel/lasterror.h"

#include "platform/kernel/reset.h"

namespace win {
namespace {

DWORD& last_error_slot() {
    static DWORD e = 0;
    return e;
}
void reset_last_error() { last_error_slot() = 0; }
ResetRegistration reset_registration(&reset_last_error);

}  // namespace

DWORD GetLastError() { return last_error_slot(); }
void SetLastError(DWORD error) { last_error_slot() = error; }

}  // namespace win
