/*
 * Asks the printer on an LPT port about its memory and macros, and finds or starts the status
 * window of a job. RequestPrinterInfo borrows the port from the status program, hooks the port
 * driver's callback and sends the query; PostReadBackNotify then posts a message to the asking
 * window, and ReadPrinterInfoReply gathers bytes until a whole reply is there. EndStatusSession
 * must follow a request that was sent, since it releases the callback, deletes the atoms and hands
 * the port back. The session's state lives in gModule.statusLink, which has room for one session
 * at a time.
 */
#include "driver/core/statuslink.h"

#include <algorithm>
#include <cstring>

#include "driver/core/jit.h"
#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/parport/parport.h"
#include "vpdif/vpdif.h"

namespace morvexa {

namespace {

constexpr char kUel[] = "\x1B%-12345X";
constexpr char kUstatusPrefix[] = "@PJL USTATUS";

StatusLinkModuleState& Link() { return gModule.statusLink; }

vpdif::VpdClient& Client() {
    StatusLinkModuleState& s = Link();
    if (!s.clientReady) {
        vpdif::VpdClientInit(s.client, &gModule);
        s.clientReady = true;
    }
    return s.client;
}

// Position and room together make kReplyRoom; ReadPrinterInfoReply takes any other sum as unset
// state and starts over. The bytes themselves are left in place.
void ResetReply() {
    Link().wReplyPos = 0;
    Link().wReplyRoom = kReplyRoom;
}

void SendStatus(win::HWND hwnd, WORD id, win::LPARAM lParam) {
    if (hwnd != 0 && layer::IsWindow(hwnd)) layer::SendMessage(hwnd, win::WM_COMMAND, id, lParam);
}

// The request of a kind, as one 14h call sends it.
int RequestBytes(std::int16_t kind, char* out) {
    std::string text = kUel;
    if (kind == kInfoInstalledMemory) {
        text += "@PJL\r\n@PJL INFO CONFIG\r\n";
    } else {
        // The literal is split before E because E is a hex digit and would be taken into the
        // escape. The longest request has 54 bytes, which fits the caller's 64; no terminator is
        // written.
        text += "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E";
        text += kind == kInfoFreeMemory ? "\x1B*s1M" : "\x1B*s2t1I";
    }
    text += kUel;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

// The session gives up: 0, with everything it took given back.
std::int16_t GiveUp() {
    EndStatusSession(Link().wClaimedPort);
    return 0;
}

// Drops the unsolicited status messages at the front of the reply: the
// status program leaves USTATUS on, and such a message is not the answer.
void DropUnsolicited() {
    StatusLinkModuleState& s = Link();
    const std::size_t prefix = sizeof kUstatusPrefix - 1;
    while (s.wReplyPos >= prefix && std::memcmp(s.reply, kUstatusPrefix, prefix) == 0) {
        const char* ff = static_cast<const char*>(std::memchr(s.reply, 0x0C, s.wReplyPos));
        // Without a form feed the message is still arriving, so it stays until the rest is read.
        if (ff == nullptr) {
            // One message filling the whole buffer cannot be the reply either.
            if (s.wReplyRoom == 0) ResetReply();
            return;
        }
        // The form feed goes too: found at index 39, it makes used 40, and byte 40 becomes the
        // first.
        const WORD used = static_cast<WORD>(ff - s.reply + 1);
        std::memmove(s.reply, s.reply + used, s.wReplyPos - used);
        s.wReplyPos = static_cast<WORD>(s.wReplyPos - used);
        s.wReplyRoom = static_cast<WORD>(s.wReplyRoom + used);
    }
}

// The value after `key` in the terminated reply: decimal digits, saturating
// at 32 bits, divided by 1024; kReplyAbsent without key or digits.
std::intptr_t NumberAfter(const char* reply, const char* key) {
    const char* p = std::strstr(reply, key);
    if (p == nullptr) return kReplyAbsent;
    p += std::strlen(key);
    if (*p < '0' || *p > '9') return kReplyAbsent;
    std::uint64_t v = 0;
    // Clamping at each digit keeps v * 10 within 64 bits however long the number is. 2097152 gives
    // 2048, and anything past 32 bits gives 4194303.
    for (; *p >= '0' && *p <= '9'; ++p) v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(*p - '0'), 0xFFFFFFFFu);
    return static_cast<std::intptr_t>(v / 1024);
}

}  // namespace

// The low byte is the port number, 0 for none: lpt2: gives 0x1102, FILE: gives 0x1100. The tests
// run left to right and stop at the first mismatch, so a short name is not read past its end.
WORD ParseLptPort(const char* name) {
    if (name != nullptr && win::AnsiUpper(name[0]) == 'L' && win::AnsiUpper(name[1]) == 'P' &&
        win::AnsiUpper(name[2]) == 'T' && name[3] >= '1' && name[3] <= '4')
        return static_cast<WORD>(0x1100 + (name[3] - '0'));
    return 0x1100;
}

void MakeStatusTitle(const char* device, const char* output, char* title) {
    const char* separator = LoadUiString(1153, 2);
    int len = 0;
    // The limit keeps two bytes for the colon and the terminator. An output of LPT1: already ends
    // in a colon and gets no second one. A null part is skipped.
    for (const char* part : {device, separator, output})
        for (const char* p = part; p != nullptr && *p != '\0' && len < kStatusTitleSize - 2; ++p) title[len++] = *p;
    if (len == 0 || title[len - 1] != ':') title[len++] = ':';
    title[len] = '\0';
}

const char* BuildStatusTitle(const PDEVICE* pdev) {
    MakeStatusTitle(pdev->page.szDevice, pdev->page.szOutput, Link().szStatusTitle);
    return Link().szStatusTitle;
}

std::int16_t CheckBidiDriver() {
    vpdif::VpdClient& c = Client();
    if (vpdif::GETVXDENTRYPOINT(c) != 0) return -1;
    char id[vpdif::kOemVersionBuffer] = {};
    if (vpdif::GETVXDOEMVERSION(c, id) != 0) return -1;
    return id[0] == 'Z' && id[1] == 'W' ? 0 : -1;
}

LONG StartStatusMonitor(PDEVICE* pdev) {
    const BYTE bidi = pdev->mode.bBidi & 3;
    pdev->job.hwndStatus = 0;
    // The result has three forms: 0x1100 to 0x1102 when the two bits are not both set, -1 when the
    // driver check fails, else the window handle, which is 0 if no window was found.
    if (bidi != 3) return bidi + 0x1100;
    if (CheckBidiDriver() != 0) return -1;
    const char* title = BuildStatusTitle(pdev);
    win::HWND hwnd = layer::FindWindow(kStatusClass, title);
    if (hwnd == 0) {
        char command[16 + kStatusTitleSize];
        win::lstrcpyn(command, "vkstatus.exe ", sizeof command);
        const int len = static_cast<int>(std::strlen(command));
        win::lstrcpyn(command + len, title, static_cast<win::INT16>(sizeof command - len - 1));
        std::strcat(command, "1");
        layer::WinExec(command, win::SW_SHOWNOACTIVATE);
        hwnd = layer::FindWindow(kStatusClass, title);
    }
    pdev->job.hwndStatus = hwnd;
    return hwnd;
}

std::int16_t ReadPortSelectBit(int lpt) {
    const WORD base = win::BiosLptBase(lpt);
    // Bases from 1024 up lie outside the ten-bit port range; 0x378 is 888 and passes. Offset 2
    // from the base is the control register, whose bit 3 is the select line.
    if (base == 0 || base >= 1024) return 0;
    const std::int16_t bit = ReadStablePort(static_cast<WORD>(base + 2), 0, 0x08);
    return bit < 0 ? 0 : bit;
}

std::int16_t RequestPrinterInfo(win::HWND window, const char* port, const char* device, std::int16_t kind) {
    StatusLinkModuleState& s = Link();
    char lock[kStatusTitleSize];
    MakeStatusTitle(device, port, lock);

    const int n = ParseLptPort(port) & 0xFF;
    if (n < 1 || n > 4) return 0;
    if (ReadPortSelectBit(n) == 0) return 0;
    char comm[6] = {'L', 'P', 'T', static_cast<char>('0' + n), ':', '\0'};
    const std::int16_t id = layer::OpenComm(comm, 0, 0);
    if (id < 0) return 0;
    // The open only tests whether the port can be had; it is closed at once because the data goes
    // through the vpdif calls.
    layer::CloseComm(id);
    // Another read-back is running: its window, its buffer and its status
    // program are left alone.
    if (layer::GlobalFindAtom(lock) != 0 || layer::GlobalFindAtom(kMemoryAtomName) != 0) return 0;

    if (CheckBidiDriver() != 0) return 0;
    win::lstrcpyn(s.szLockName, lock, sizeof s.szLockName);
    for (;;) {
        s.hwndNotify = window;
        for (std::int32_t& v : s.replyValues) v = -1;
        ResetReply();
        const win::HWND status = layer::FindWindow(kStatusClass, lock);
        if (status != 0) {
            s.hwndSession = status;
            layer::SendMessage(status, win::WM_COMMAND, kStatusMsgFreePort, 0);
        }
        // SendMessage let the status program run, and another read-back may have begun meanwhile.
        // GiveUp deletes only the atoms recorded in this state and hands the port back.
        if (layer::GlobalFindAtom(lock) != 0 || layer::GlobalFindAtom(kMemoryAtomName) != 0) return GiveUp();
        s.atomLock = layer::GlobalAddAtom(lock);
        s.atomMemory = layer::GlobalAddAtom(kMemoryAtomName);
        // Set before the hook so that EndStatusSession can release the callback in cases 1 to 3.
        s.wClaimedPort = static_cast<WORD>(n);
        const std::int16_t claim = vpdif::HOOKVXDOEMCALLBACK(Client(), &PostReadBackNotify, static_cast<WORD>(n));
        win::UINT16 message = 0;
        switch (claim) {
        case 0:
            break;
        case 1:
            message = 250;
            break;
        case 2:
            return GiveUp();
        case 3:
            message = 252;
            break;
        default:
            // Another program holds the port: it stays that program's.
            s.wClaimedPort = 0;
            message = claim == 4 ? 253 : 255;
            break;
        }
        if (message == 0) break;
        // Everything is given back before the box waits for the user; a retry claims it anew from
        // the top of the loop.
        EndStatusSession(s.wClaimedPort);
        if (ShowPortErrorBox(message, win::MB_ICONERROR | win::MB_RETRYCANCEL, lock) != win::IDRETRY) return 0;
    }
    char readBack[32];
    win::wsprintf(readBack, "Varnock%dStatusReadBack", n);
    s.atomReadBack = layer::GlobalAddAtom(readBack);
    char request[64];
    const int len = RequestBytes(kind, request);
    vpdif::PUTVXDOEMTXDATA(Client(), request, static_cast<WORD>(len), static_cast<WORD>(n));
    return static_cast<std::int16_t>(n);
}

std::intptr_t ReadPrinterInfoReply(WORD port, std::int16_t kind) {
    StatusLinkModuleState& s = Link();
    if (kind == kInfoReset || s.wReplyPos + s.wReplyRoom != kReplyRoom) {
        ResetReply();
        if (kind == kInfoReset) return kReplyPending;
    }
    // Each round takes what is waiting; unsolicited messages make room again,
    // so a flood is read through in bounded rounds, never for ever.
    const char* end = nullptr;
    for (int round = 0; round < 8; ++round) {
        if (s.wReplyRoom != 0 && vpdif::CHECKVXDDATAAVAILABLE(Client(), port) != 0) {
            const std::int16_t got = vpdif::GETVXDOEMRXDATA(Client(), s.reply + s.wReplyPos, s.wReplyRoom, port);
            if (got > 0) {
                const WORD n = std::min<WORD>(static_cast<WORD>(got), s.wReplyRoom);
                s.wReplyPos = static_cast<WORD>(s.wReplyPos + n);
                s.wReplyRoom = static_cast<WORD>(s.wReplyRoom - n);
            }
        }
        DropUnsolicited();
        end = static_cast<const char*>(std::memchr(s.reply, 0x0C, s.wReplyPos));
        if (end != nullptr) {
            ++end;
            break;
        }
        // A full buffer without a form feed is taken as a complete reply, since no more could be
        // read.
        if (s.wReplyRoom == 0) {
            end = s.reply + s.wReplyPos;
            break;
        }
        if (vpdif::CHECKVXDDATAAVAILABLE(Client(), port) == 0) break;
    }
    if (end == nullptr) return kReplyPending;
    // ResetReply only resets the counters, so the text stays readable; the pointer returned for
    // macros leads into it and holds until the next bytes are read in.
    s.reply[end - s.reply] = '\0';
    ResetReply();
    std::intptr_t result;
    int slot;
    if (kind == kInfoMacros) {
        const char* p = std::strstr(s.reply, "IDLIST=");
        result = p == nullptr ? 0 : reinterpret_cast<std::intptr_t>(p + 7);
        slot = 2;
    } else if (kind == kInfoInstalledMemory) {
        result = NumberAfter(s.reply, "MEMORY=");
        slot = 0;
    } else {
        result = NumberAfter(s.reply, "TOTAL=");
        slot = 1;
    }
    // Slot 2 keeps only whether a list was found, as a pointer need not fit in 32 bits.
    s.replyValues[slot] = slot == 2 ? (result != 0 ? 1 : 0) : static_cast<std::int32_t>(result);
    return result;
}

void EndStatusSession(WORD port) {
    StatusLinkModuleState& s = Link();
    // Cleared first, so a callback that still comes in posts nothing.
    s.hwndNotify = 0;
    if (port != 0 && port == s.wClaimedPort) vpdif::RELEASEVXDOEMCALLBACK(Client(), &PostReadBackNotify, port);
    s.wClaimedPort = 0;
    for (win::ATOM* atom : {&s.atomLock, &s.atomMemory, &s.atomReadBack}) {
        if (*atom != 0) layer::GlobalDeleteAtom(*atom);
        *atom = 0;
    }
    // The field is cleared before the send, because the receiving program runs during it and could
    // lead back here.
    const win::HWND lender = s.hwndSession;
    s.hwndSession = 0;
    SendStatus(lender, kStatusMsgTakePort, 0);
}

void PostReadBackNotify(void*) {
    const win::HWND hwnd = Link().hwndNotify;
    if (hwnd != 0) layer::PostMessage(hwnd, win::WM_COMMAND, kReadBackNotify, 0);
}

std::int16_t ShowPortErrorBox(win::UINT16 id, win::UINT16 style, const char* caption) {
    return layer::MessageBox(0, LoadUiString(id, 0), caption, style);
}

}  // namespace morvexa
