// The resource ids of the status program VKSTATUS, shared by its script and
// its code (the resource compiler reads the constexpr lines).
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace vkstatus {
using win::WORD;
#endif

constexpr WORD DLG_ABOUT = 10;
constexpr WORD DLG_STATUS = 20;

// Controls of the status window.
constexpr WORD IDC_JOB = 200;
constexpr WORD IDC_PAGE = 201;
constexpr WORD IDC_PRINTER = 202;
constexpr WORD IDC_LAMP = 204;
constexpr WORD IDC_ONLINE = 205;

// Texts.
constexpr WORD IDS_CLAIM_UNABLE = 1;
constexpr WORD IDS_CLAIM_NO_BIDI = 2;
constexpr WORD IDS_CLAIM_BUSY = 3;
constexpr WORD IDS_CLAIM_IN_USE = 4;
constexpr WORD IDS_NO_VPD = 5;
constexpr WORD IDS_MENU_ABOUT = 6;
constexpr WORD IDS_INIT = 7;
constexpr WORD IDS_WAITING = 8;
constexpr WORD IDS_USER_ABORT = 9;
constexpr WORD IDS_NO_DATA = 10;
constexpr WORD IDS_SEND_FAILED = 11;
constexpr WORD IDS_CAPTION = 12;
constexpr WORD IDS_MENU_TOPMOST = 13;
constexpr WORD IDS_ON_LINE = 14;
constexpr WORD IDS_OFF_LINE = 15;
constexpr WORD IDS_MENU_BEEP = 16;
constexpr WORD IDS_WRONG_VPD = 17;

// System-menu commands.
constexpr WORD IDM_ABOUT = 101;
constexpr WORD IDM_TOPMOST = 102;
constexpr WORD IDM_BEEP = 103;

// `VkTac` styles the templates use (the control library's bits).
constexpr WORD TAC_LABEL = 0x3000;     // single line, centred vertically
constexpr WORD TAC_VALUE = 0x3200;     // the same in a sunken frame
constexpr WORD TAC_CENTRED = 0x3001;   // single line, centred both ways

#ifndef RC_INVOKED
}  // namespace vkstatus
#endif
