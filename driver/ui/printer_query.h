// The read-back a sub-dialog of the device page runs while it is open (the
// control options ask for the memory, the cartridge dialog for the macro
// ids): started at the dialog's start on a bi-directional port, polled on
// timer 12 at most once a second, ended by the reply, by the dialog's end or
// 10 seconds after the request, so that the port and the status program are
// never held by a printer that stays silent.
#pragma once

#include <cstdint>

#include "driver/ui/pages.h"
#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr win::UINT16 kQueryTimer = 12;
inline constexpr win::DWORD kQueryTimeoutMs = 10000;

// With bit 0 of bBidi: bit 7 of bQueryFlags says whether the port driver is
// there; the request for `kind` goes out and the timer starts when it could
// be made.
void StartPrinterQuery(win::HWND dialog, const PageSettings& s, std::int16_t kind);
// On the timer: true when the query is over, with the reply in *answer
// (kReplyPending when it timed out). The query is then ended.
bool PollPrinterQuery(win::HWND dialog, const PageSettings& s, std::int16_t kind, std::intptr_t* answer);
// Ends a running query (nothing when none runs).
void StopPrinterQuery(win::HWND dialog, const PageSettings& s);

}  // namespace morvexa
