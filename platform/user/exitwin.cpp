#include "platform/user/exitwin.h"

#include "platform/kernel/reset.h"

namespace win {

namespace {
std::vector<user::ExitRequest>& requests() {
    static std::vector<user::ExitRequest> r;
    return r;
}
struct Observer {
    user::ExitObserver call = nullptr;
    void* context = nullptr;
};
Observer& observer() {
    static Observer o;
    return o;
}
void record(const user::ExitRequest& r) {
    requests().push_back(r);
    if (observer().call) observer().call(r, observer().context);
}
void reset_requests() {
    requests().clear();
    observer() = {};
}
ResetRegistration reg(&reset_requests);
}  // namespace

namespace face32 {
// Recorded, then refused as a session that cannot end would refuse it: the
// caller goes on, as it would after the user cancelled the shutdown.
INT32 ExitWindowsEx(UINT32 flags, DWORD reserved) {
    record({true, flags, reserved});
    return 0;
}
}  // namespace face32

namespace face16 {
BOOL16 ExitWindows(DWORD reserved, UINT16 code) {
    record({false, code, reserved});
    return 0;
}
}  // namespace face16

const std::vector<user::ExitRequest>& user::ExitRequests() { return requests(); }

void user::SetExitObserver(ExitObserver call, void* context) { observer() = {call, context}; }

}  // namespace win
