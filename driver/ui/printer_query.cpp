/*
 * Runs one printer request beside an open dialog without blocking it: the start sends the request
 * and sets a timer, the polls read the reply, and the stop kills the timer and ends the session.
 * The state is shared through the pointers in PageSettings, where queryRunning guards the request
 * number and the poll time.
 */
#include "driver/ui/printer_query.h"

#include "driver/core/modstate.h"
#include "driver/core/statuslink.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"

namespace morvexa {

using namespace win;

namespace {

constexpr DWORD kPollIntervalMs = 1000;
constexpr UINT16 kQueryTickMs = 500;
constexpr BYTE kQueryBit = 0x80;

}  // namespace

void StartPrinterQuery(HWND dialog, const PageSettings& s, std::int16_t kind) {
    PrivateDevMode& dm = *s.record;
    *s.queryRunning = 0;
    // queryRunning is already 0 here, so after any early return polling and stopping do nothing.
    if ((dm.bBidi & 1) == 0) return;
    if (CheckBidiDriver() != 0) {
        dm.bQueryFlags = static_cast<BYTE>(dm.bQueryFlags & ~kQueryBit);
        return;
    }
    dm.bQueryFlags = static_cast<BYTE>(dm.bQueryFlags | kQueryBit);
    const std::int16_t request = RequestPrinterInfo(dialog, s.tables->portText, dm.dmDeviceName, kind);
    if (request == 0) return;
    SetTimer(dialog, kQueryTimer, kQueryTickMs, nullptr);
    *s.queryRunning = 1;
    *s.queryRequest = static_cast<WORD>(request);
    *s.lastPoll = GetTickCount();
    gModule.settings.frame.queryStarted = *s.lastPoll;
}

bool PollPrinterQuery(HWND dialog, const PageSettings& s, std::int16_t kind, std::intptr_t* answer) {
    if (s.record == nullptr || *s.queryRunning == 0) return false;
    const DWORD now = GetTickCount();
    // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000300
    // is 1024 ms.
    if (now - *s.lastPoll < kPollIntervalMs) return false;
    *s.lastPoll = now;
    *answer = ReadPrinterInfoReply(*s.queryRequest, kind);
    if (*answer == kReplyPending && now - gModule.settings.frame.queryStarted < kQueryTimeoutMs) return false;
    StopPrinterQuery(dialog, s);
    return true;
}

void StopPrinterQuery(HWND dialog, const PageSettings& s) {
    if (s.queryRunning == nullptr || *s.queryRunning == 0) return;
    KillTimer(dialog, kQueryTimer);
    if (s.dialogHintState) *s.dialogHintState = 0x8000;
    EndStatusSession(*s.queryRequest);
    *s.queryRunning = 0;
}

}  // namespace morvexa
