// The resource ids of the diagnostics program VKDIAG, shared by its script
// and its code (the resource compiler reads the constexpr lines).
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace vkdiag {
using win::WORD;
#endif

// Dialog and icon ids are looked up by resource type, so DLG_AUTO and ICON_DIAG can both be 100
// without a clash.
constexpr WORD DLG_AUTO = 100;
constexpr WORD DLG_MANUAL = 101;
constexpr WORD ICON_DIAG = 100;

// Controls.
constexpr WORD IDC_GO = 112;
constexpr WORD IDC_EXIT = 113;
constexpr WORD IDC_STATE = 114;
constexpr WORD IDC_PRINTPORT = 115;
constexpr WORD IDC_REPORT = 116;
constexpr WORD IDC_STARTTEXT = 117;
constexpr WORD IDC_PORTS = 300;
constexpr WORD IDC_BAR = 301;
// The nine line controls take consecutive ids from here, so BUSY is 302 and STB is 310. The range
// overlaps the menu commands: 302 is also IDM_BIDI. A WM_COMMAND handler must therefore tell a
// control from a menu item by more than the id.
constexpr WORD IDC_LINE_FIRST = 302;  // 302 to 310: BUSY ACK PE SELT FALT SLIN INIT HBSY STB

// Menu commands (the chain's steps share them).
constexpr WORD IDM_ABOUT = 100;
constexpr WORD IDM_EXIT = 110;
// Most steps share their number with their text: IDM_BIDI and IDS_BIDI are both 302. IDM_MORE
// (353) and IDS_MORE (361) differ, and IDM_STATUSPORT (305) has no text of the same number, so a
// text id cannot be taken from any command id.
constexpr WORD IDM_VPDVERSION = 301;
constexpr WORD IDM_BIDI = 302;
constexpr WORD IDM_ECP = 303;
constexpr WORD IDM_PRINTERID = 304;
constexpr WORD IDM_STATUSPORT = 305;
constexpr WORD IDM_TESTPRINT = 311;
constexpr WORD IDM_LPTVXD = 351;
constexpr WORD IDM_READINI = 352;
constexpr WORD IDM_MORE = 353;
constexpr WORD IDM_OPENLOG = 399;

// Texts.
constexpr WORD IDS_WININI_FIRST = 100;  // 100 to 103
constexpr WORD IDS_SYSINI_FIRST = 200;  // 200 to 202
constexpr WORD IDS_VPDVERSION = 301;
constexpr WORD IDS_BIDI = 302;
constexpr WORD IDS_ECP = 303;
constexpr WORD IDS_PRINTERID = 304;
constexpr WORD IDS_TESTPRINT = 311;
constexpr WORD IDS_LPTVXD = 351;
constexpr WORD IDS_READINI = 352;
constexpr WORD IDS_MORE = 361;
constexpr WORD IDS_ERROR = 400;
constexpr WORD IDS_CANNOT_CREATE = 401;
constexpr WORD IDS_ILLEGAL = 450;
constexpr WORD IDS_NODATA = 451;
// The port's code is added to this base, so code 3 selects text 503. Keep 500 to 509 free of other
// texts.
constexpr WORD IDS_GOOD = 500;  // 500 + the port's code, to 509
constexpr WORD IDS_YES = 601;
constexpr WORD IDS_NO = 602;
constexpr WORD IDS_NIBBLE = 603;
constexpr WORD IDS_BYTE = 604;
constexpr WORD IDS_RELEASE = 605;
constexpr WORD IDS_PARTOF = 606;
constexpr WORD IDS_KEY_STATUSLINE = 620;
constexpr WORD IDS_KEY_RESULT = 621;
constexpr WORD IDS_KEY_BIDI = 622;
constexpr WORD IDS_KEY_ECP = 623;
constexpr WORD IDS_KEY_COUNT = 624;
constexpr WORD IDS_KEY_VERSION = 625;
constexpr WORD IDS_KEY_FREERAM = 626;
constexpr WORD IDS_KEY_FREERES = 627;
constexpr WORD IDS_KEY_SYSRES = 628;
constexpr WORD IDS_KEY_GDIRES = 629;
constexpr WORD IDS_KEY_USERRES = 630;
constexpr WORD IDS_KEY_DBCS = 631;
constexpr WORD IDS_SEC_VPD = 650;
constexpr WORD IDS_SEC_STATUS = 651;
constexpr WORD IDS_SEC_VERSIONS = 652;
constexpr WORD IDS_SEC_MEMORY = 653;
constexpr WORD IDS_START_FIRST = 700;
constexpr WORD IDS_START_WIN95 = 701;
constexpr WORD IDS_START_WIN31 = 702;
constexpr WORD IDS_START_LOG = 703;
constexpr WORD IDS_START_CHANGE = 704;
constexpr WORD IDS_START_OK = 705;
constexpr WORD IDS_PRINT = 707;
constexpr WORD IDS_PRINT_ASK = 708;

#ifndef RC_INVOKED
}  // namespace vkdiag
#endif
