// The link to the status program VKSTATUS and the read-back of printer
// information through the bi-directional port driver bi-di.386.
//
// On a bi-directional port the driver finds (or starts) VKSTATUS for the
// printer's port by its status title, tells it the document name, the pages
// and the job's end, and borrows the port from it for a read-back: WM_COMMAND
// 227 asks VKSTATUS to release the port, the driver claims it through its own
// vpdif client, sends one PJL request and collects the reply; 226 gives the
// port back. The status title is also the name of the port lock atom that
// VKSTATUS honours; "GetMemoryFromPrinter" keeps one read-back in the whole
// system and "Varnock<n>StatusReadBack" marks the port being read.
//
// The receive routine given to bi-di.386 only posts WM_COMMAND 85 to the
// window that asked; the reply is read and parsed later, from that window's
// timer, by ReadPrinterInfoReply.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/kernel/types.h"

namespace morvexa {

// WM_COMMAND ids to the status window (all sent, not posted).
constexpr WORD kStatusMsgJobStart = 220;  // lParam: the document name
constexpr WORD kStatusMsgPage = 222;      // lParam: the page number + 1
constexpr WORD kStatusMsgTakePort = 226;  // the driver is done with the port
constexpr WORD kStatusMsgFreePort = 227;  // the driver needs the port
constexpr WORD kStatusMsgJobEnd = 228;
// WM_COMMAND id posted to the read-back's window when printer data arrived.
constexpr WORD kReadBackNotify = 85;

constexpr char kStatusClass[] = "vkstatus";
constexpr char kMemoryAtomName[] = "GetMemoryFromPrinter";
constexpr int kDocumentNameMax = 139;

// Kinds of RequestPrinterInfo / ReadPrinterInfoReply.
constexpr std::int16_t kInfoMacros = 0;
constexpr std::int16_t kInfoFreeMemory = 32;
constexpr std::int16_t kInfoInstalledMemory = 64;
constexpr std::int16_t kInfoReset = -1;
// ReadPrinterInfoReply while the reply is not complete, and for a complete
// reply without its number.
constexpr std::intptr_t kReplyPending = -1;
constexpr std::intptr_t kReplyAbsent = -2;

// 1100h + n when the name begins with "LPT" (any case) and a digit n from 1
// to 4; else 1100h.
WORD ParseLptPort(const char* name);

// device + string 1153 + output, and ':' unless the output ends in one, in a
// module buffer.
const char* BuildStatusTitle(const PDEVICE* pdev);
// The same for any device and output, into `title` (kStatusTitleSize bytes).
void MakeStatusTitle(const char* device, const char* output, char* title);

// 0 when bi-di.386 is loaded and its identification begins with "ZW"; else -1.
std::int16_t CheckBidiDriver();

// Finds or starts the status window ("vkstatus.exe " + title + "1") and sets
// PDEVICE.job.hwndStatus. Without both bits 0 and 1 of bBidi: (bBidi & 3) +
// 1100h; with no usable port driver -1; else the window (0 when the program
// could not be started).
LONG StartStatusMonitor(PDEVICE* pdev);

// Bit 3 (08h) of LPTn's control register, read until two reads agree (at
// most 100 reads); 0 without a port or without agreement.
std::int16_t ReadPortSelectBit(int lpt);

// Starts a read-back of `kind` from the printer on `port` for the settings
// window `window`: the port number (1 to 4) when the request went out, 0 when
// not (no port, a deselected printer, a port in use, another read-back
// running, a claim refused or cancelled, no port driver).
std::int16_t RequestPrinterInfo(win::HWND window, const char* port, const char* device, std::int16_t kind);

// Collects the reply: kReplyPending while it is not complete (kind -1 only
// empties the buffer). Complete: kind 0 the address of the text after
// "IDLIST=" (0 when absent); kind 64 the number after "MEMORY=", kind 32
// after "TOTAL=", divided by 1024 (kReplyAbsent without the number).
// Unsolicited status messages ("@PJL USTATUS ...") that arrive meanwhile are
// dropped.
std::intptr_t ReadPrinterInfoReply(WORD port, std::int16_t kind);

// Ends the read-back session: no more notices, the port released (when the
// session claimed it), the session's atoms deleted, 226 to the status window
// that lent the port. A second call does nothing.
void EndStatusSession(WORD port);

// The receive routine bi-di.386 calls: posts WM_COMMAND 85 to the window that asked.
void PostReadBackNotify(void* data_segment);

// A message box with no owner, the language string `id` as its text.
std::int16_t ShowPortErrorBox(win::UINT16 id, win::UINT16 style, const char* caption);

}  // namespace morvexa
