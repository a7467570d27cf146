// VKSTATUS, the status window of one printer port (LPT1 to LPT3): the job the
// driver prints, its page number, the printer's panel text and whether it is
// on line. The driver starts it with "vkstatus.exe <status title>1" and drives
// it with WM_COMMAND 220 to 228; the program claims the port through
// bi-di.386, switches the printer's unsolicited status on and reads it every
// pollTime milliseconds, and lends the port to the driver while the driver
// reads from the printer itself (227, then 226).
//
// All state belongs to the instance: two windows may run at once.
#pragma once

#include <cstddef>

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace vkstatus {

using win::BYTE;
using win::DWORD;
using win::HWND;
using win::INT16;
using win::WORD;

// Driver commands (WM_COMMAND wParam).
constexpr WORD kJobStart = 220;
constexpr WORD kNewPage = 222;
constexpr WORD kEndJobClaim = 223;
constexpr WORD kAbortJob = 224;
constexpr WORD kReleasePort = 225;
constexpr WORD kHookPort = 226;
constexpr WORD kReleaseReadBack = 227;
constexpr WORD kEndJob = 228;

// Window words of the class "VkStatus" (after the dialog manager's 30 bytes).
constexpr INT16 kWordPort = 30;
constexpr INT16 kWordMode = 32;
constexpr INT16 kWordState = 34;
constexpr INT16 kWordColour = 36;
constexpr INT16 kWordFocus = 38;
constexpr WORD kStatePolling = 0x01;
constexpr WORD kStateClaimed = 0x08;

constexpr char kClassName[] = "VkStatus";
constexpr char kSection[] = "VkStatus";
constexpr std::size_t kReceiveData = 2048;

// The port lines: 100h while the port is in an IEEE 1284 transfer (or its
// control register never settles), or-ed with the status register with bit 7
// inverted (80h busy, 10h Select, 08h no error).
WORD MYSTATUSCHECK(WORD port);

// The position just after the first match of `pattern` ('?' matches any
// character) at or after `text`, or the text's terminating zero. After a
// mismatch the pattern starts again with the next text character.
const char* FindReplyField(const char* text, const char* pattern);

// What one poll step made of a reply (the printer-status part of
// HANDLEPOPUP, apart from the window): the buffer holds the received bytes
// with a zero behind them and is rewritten in place (the last display field
// is copied to its start).
struct ReplyFacts {
    bool display = false;  // a display field with at least one byte after it
    bool online_seen = false;
    bool online = true;
    DWORD code = 0;
};
// `online` is the flag before this reply; mode 1 reads ONLINE= and DISP??Y=,
// mode 0 MESSAGE=.
ReplyFacts ParseReply(char* buffer, WORD mode, bool online);

// Roman-8 to the Windows character set, in place up to the zero.
void TranslateRoman8(char* text);
BYTE Roman8ToAnsi(BYTE c);

// The colour state of a panel text: 2 green ("00..."), 1 yellow ('0' and
// another character), 0 red (a digit 1 to 9 first), 2 for anything else.
WORD PanelColour(const char* text);

}  // namespace vkstatus
