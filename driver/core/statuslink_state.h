// Module-wide state of the status link and the printer read-back.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"
#include "vpdif/vpdif.h"

namespace morvexa {

// Device name, separator, output name and ':'.
constexpr int kStatusTitleSize = 32 + 16 + 260 + 2;
constexpr int kReplyRoom = 1024;

struct StatusLinkModuleState {
    char szStatusTitle[kStatusTitleSize];  // BuildStatusTitle's buffer

    // The driver's own client of bi-di.386 (its thunk is what the port driver
    // holds while the driver has a port).
    vpdif::VpdClient client;
    bool clientReady;

    // The read-back session: one at a time for the whole driver.
    win::HWND hwndNotify;      // gets WM_COMMAND 85 when printer data arrives
    win::HWND hwndSession;     // the status window that lent the port (226 at the end)
    win::WORD wClaimedPort;    // the port the session claimed (released at the end), 0 none
    char szLockName[kStatusTitleSize];
    win::ATOM atomLock;        // atoms this session added, 0 when it did not
    win::ATOM atomMemory;
    win::ATOM atomReadBack;
    std::int32_t replyValues[3];  // installed, free, macro list: -1 while unknown

    // The reply: up to 1,024 bytes and the terminator the parser puts behind.
    char reply[kReplyRoom + 1];
    win::WORD wReplyPos;
    win::WORD wReplyRoom;
};

}  // namespace morvexa
