// The simulated bi-directional port driver bi-di.386 and the printer behind
// each parallel port: the layer's side (set-up, faults, logs, time).
//
// bi-di.386 is VxD 000Fh (vxd.h). Its calls, DX = call, BX = port (1-4),
// CX = count, ES:DI = buffer or the caller's receive thunk:
//   00h version: AX 0400h.
//   10h identification: 31 bytes at ES:DI (26-byte id, reserved byte, four
//       version characters) and a 0; with an empty record only byte 0 = 0.
//   11h claim: 1 no BIOS base or port outside 1-4; 4 another thunk holds it;
//       2 no printer or not bi-directional; 3 busy or off line (the caller
//       holds it); 0 claimed (receive buffer flushed). The holder claiming again
//       gets 0. After 1 and 2 the port is free.
//   12h release: AX 0; by a thunk that does not hold the port AX 1 and CF, the
//       holder is kept.
//   13h receive: at most CX bytes from the port's receive buffer, AX = count.
//   14h send: min(CX, send limit) bytes to the printer, AX = count.
//   15h extended error: the port's last claim failure (0 none).
//   16h data available: bytes waiting (at most 7FFFh).
//   17h claim with BX = 8100h + port: as 11h from version 4.12 on, else FFFFh.
//   1Ch port mode of the most recent successful claim: AX 0 nibble / 1 byte,
//       CF = ECP chip.
//   1Fh device id: big-endian length (counting itself) and the IEEE 1284 text,
//       at most CX bytes, AX = count.
//   other calls: logged, AX 0.
// 13h, 14h, 16h and 1Fh from a program (told apart by its DS) that does not
// hold the port answer 0 and are logged as violations; a port is nobody's to
// read or write but its holder's. 14h to a printer that is off line or absent
// sends nothing.
//
// Printer data goes into a receive buffer of 4,096 bytes per port; what does
// not fit is dropped (the newest bytes). Every reply or reply chunk that adds
// bytes calls the holder's thunk once, synchronously, inside the step that
// made it: the 14h call, advance(), or any later call into the driver once the
// virtual clock has passed a delayed chunk's time. Data with no holder is
// dropped.
//
// The printer reads two roads: print jobs (printer_receive_job, what the
// spooler delivers for LPTn) and the port driver's 14h. It speaks PJL after a
// universal exit (ESC %-12345X), PCL otherwise, and skips HP-GL/2 up to
// ESC %#A or a universal exit.
//   PJL (case-blind, free blanks): INFO STATUS, INFO CONFIG, INFO MEMORY,
//       USTATUS DEVICE = ON|VERBOSE|OFF, USTATUSOFF, ENTER LANGUAGE = PCL,
//       SET LANG = ENGLISH|GERMAN|FRENCH|DUTCH|NORWEGIAN|SWEDISH.
//   PCL: ESC*s#I (1 macro list, 0 font list, other: invalid entity),
//       ESC*s#M free memory, ESC E; the data after ...#W and ESC&p#X skipped;
//       ESC%-31212X / ESC%-31221X the maker's status messages on / off.
// Replies (c code, d panel text, each ends in a form feed):
//   INFO STATUS  "@PJL INFO STATUS\r\nCODE=c\r\nDISPLAY=\"d\"\r\nONLINE=TRUE|FALSE\r\n\f"
//   INFO CONFIG  "@PJL INFO CONFIG\r\nIN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n
//                 MEMORY=installed\r\nDISPLAY LINES=1\r\nDISPLAY CHARACTER SIZE=16\r\n\f"
//   INFO MEMORY  "@PJL INFO MEMORY\r\nTOTAL=free\r\nLARGEST=largest\r\n\f"
//   ESC*s#M      "PCL\r\nINFO MEMORY\r\nTOTAL=free\r\nLARGEST=largest\r\n\f"
//   ESC*s1I      "PCL\r\nINFO MACROS\r\nIDLIST=\"1,5,20\"\r\n\f" or "...ERROR=NONE\r\n\f"
//   ESC*s0I      "PCL\r\nINFO FONTS\r\nIDLIST=\"...\"\r\n\f" or "...ERROR=NONE\r\n\f"
//   ESC*s#I      "PCL\r\nERROR=INVALID ENTITY\r\n\f"
//   ESC%-31212X  "VKSTAT\r\nCODE=c\r\nMESSAGE=\"d\"\r\n\f" (again at each change until off)
//   USTATUS on   "@PJL USTATUS DEVICE\r\nCODE=c\r\nDISPLAY=\"d\"\r\nONLINE=...\r\n\f" at each change
// The printer answers in order: a reply never overtakes one still on its way.
// A release also empties the port's receive buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/vpd/vxd.h"

namespace win::vpd {

constexpr WORD kDevice = 0x000F;
constexpr int kPorts = 4;
constexpr std::size_t kReceiveBuffer = 4096;

// Call numbers (DX).
constexpr WORD kCallVersion = 0x00;
constexpr WORD kCallOemVersion = 0x10;
constexpr WORD kCallHook = 0x11;
constexpr WORD kCallRelease = 0x12;
constexpr WORD kCallReceive = 0x13;
constexpr WORD kCallTransmit = 0x14;
constexpr WORD kCallExtendedError = 0x15;
constexpr WORD kCallDataAvailable = 0x16;
constexpr WORD kCallHookEx = 0x17;
constexpr WORD kCallPortMode = 0x1C;
constexpr WORD kCallDeviceId = 0x1F;

constexpr char kDefaultId[] = "ZWVARNOCK VPD KELDO Driver";  // 26 characters, stored unterminated
constexpr char kDefaultVersion[] = "4.25";
constexpr char kDefaultDeviceId[] = "MFG:Varnock;MDL:KT-9050K;CMD:PCL,PJL,HPGL2;CLS:PRINTER;DES:Varnock KT-9050K;";

// Status codes the printer knows texts for (display texts per SET LANG, in
// Roman-8 as the panel shows them).
constexpr DWORD kCodeReady = 10001;
constexpr DWORD kCodeOffLine = 10002;
constexpr DWORD kCodeWarmingUp = 10003;
constexpr DWORD kCodePrinting = 10023;
constexpr DWORD kCodePaperJam = 40021;
constexpr DWORD kCodeLoadPaper = 41201;

enum class Language { english, german, french, dutch, norwegian, swedish };
// The panel text of a known code in a language; "" for an unknown code.
std::string display_text(DWORD code, Language language);

// ---- the port driver ----------------------------------------------------------

// bi-di.386 loaded or not (INT 2Fh 1684h finds device 000Fh or nothing).
void set_loaded(bool loaded);
// The identification record of call 10h.
void set_identification(const std::string& id26, const std::string& version4);
void set_identification_empty(bool empty);  // 10h writes only byte 0 = 0
// Make every later `call` answer `ax` with `carry` (and do nothing else);
// clear_forced_answers() ends it.
void force_answer(WORD call, WORD ax, bool carry);
void clear_forced_answers();

// The thunk that holds LPTn (nullptr: free).
const VxdThunk* holder(int port);
std::size_t pending_bytes(int port);
std::uint64_t dropped_bytes(int port);  // overflow and no-holder drops

struct CallRecord {
    WORD task = 0;
    WORD call = 0;  // DX
    WORD bx = 0;
    WORD cx = 0;
    const void* caller = nullptr;    // the caller's data segment (DS)
    const void* thunk = nullptr;     // ES:DI of 11h/12h/17h
    std::vector<BYTE> bytes;         // 10h/13h/1Fh: written to the caller; 14h: the caller's CX bytes
    WORD ax = 0;
    bool carry = false;
    bool violation = false;  // a call on a port the caller does not hold
};
const std::vector<CallRecord>& calls();
void clear_calls();
// "11h BX=0001 CX=0000 -> AX=0000" style, one call a line.
std::string describe_calls();

// Moves the virtual clock `ms` forward in steps, delivering every delayed
// reply chunk at its time (thunk calls included).
void advance(std::uint32_t ms);
// Delivers the chunks whose time has come without moving the clock.
void deliver_due();

// ---- the printer ----------------------------------------------------------------

// What shapes a printer's replies and its back channel (plain fields; change
// them directly).
struct PrinterSetup {
    bool bidi = true;                  // false: claims answer 2, no back channel
    WORD send_limit = 0xFFFF;          // 14h takes at most this many bytes
    bool no_answer = false;            // requests get no reply
    bool never_complete = false;       // replies lose their final form feed
    std::optional<std::vector<BYTE>> garbage;  // sent in place of every reply
    std::uint32_t delay_ms = 0;        // before the first byte of a reply
    std::size_t chunk_size = 0;        // 0: a reply arrives whole
    std::uint32_t chunk_interval_ms = 0;
    DWORD memory_installed = 33554432;
    // INFO CONFIG's MEMORY value as it stands (junk, huge) instead of the
    // number; "" leaves the MEMORY line out of the reply.
    std::optional<std::string> memory_text;
    DWORD memory_free = 2097152;
    DWORD memory_largest = 1048576;
    std::vector<int> macros{1, 5, 20};
    std::vector<int> fonts{};
    WORD port_mode = 0;                // 1Ch AX: 0 nibble, 1 byte
    bool ecp = false;                  // 1Ch CF
    std::string device_id = kDefaultDeviceId;  // 1Fh text; the length is put in front
    std::optional<std::vector<BYTE>> device_id_raw;  // 1Fh bytes as they are
};
PrinterSetup& setup(int port);

// A garbled reply: binary bytes, no key anywhere, ending in a form feed.
std::vector<BYTE> default_garbage();

// The printer's condition. Each knob sets the status code, text and on-line
// state to match (paper out beats off line beats busy beats ready) and moves
// the status lines; a change is reported unsolicited while USTATUS (or the
// maker's status) is on.
void set_present(int port, bool present);  // false: nothing on the port (7Fh, claims 2)
void set_online(int port, bool online);
void set_busy(int port, bool busy);
void set_paper_out(int port, bool out);
// Any status: code, panel text (Roman-8 bytes; nullopt = the code's text in the
// printer's language) and on-line state. The flags stay; the lines follow `online`.
void set_status(int port, DWORD code, std::optional<std::string> text, bool online);

struct PrinterStatus {
    DWORD code = kCodeReady;
    std::string display;
    bool online = true;
    bool ustatus = false;       // USTATUS DEVICE = ON or VERBOSE
    bool maker_status = false;  // ESC%-31212X
    Language language = Language::english;
};
PrinterStatus status(int port);

// A U1 message now, whatever USTATUS says (the status program left it on and
// another program holds the port).
void send_unsolicited(int port);
// U1 messages of at least `bytes` bytes in all, arriving at once.
void flood_unsolicited(int port, std::size_t bytes);

// The spooler's road: a whole print job for LPTn. False when there is no
// printer on the port (the bytes are lost).
bool printer_receive_job(int port, const std::vector<BYTE>& bytes);
// From now until the next reset, jobs the spooler delivers to LPT1-LPT4 go to
// these printers instead of the ports' capture files.
void connect_spooler();

enum class Road { job, port_driver };
struct Received {
    Road road;
    std::vector<BYTE> bytes;
};
struct Command {
    Road road;
    std::string text;  // "UEL", "PJL INFO STATUS", "PCL ESC*s1M", "PCL ESC E", "HPGL2", ...
};
struct Reply {
    std::string kind;  // "R1".."R7", "U1", "FONTS", "GARBAGE"
    std::vector<BYTE> bytes;  // as sent, after the fault knobs
    bool solicited = true;
    bool sent = true;  // false: swallowed (no answer, no back channel)
};
struct Delivery {
    std::vector<BYTE> bytes;
    std::size_t accepted = 0;  // into the receive buffer
    const VxdThunk* holder = nullptr;  // called when accepted > 0
    DWORD tick = 0;
};
const std::vector<Received>& received(int port);
// Everything received, both roads, in order.
std::vector<BYTE> received_bytes(int port);
// The print jobs of the spooler's road, one entry per job.
std::vector<std::vector<BYTE>> jobs(int port);
const std::vector<Command>& commands(int port);
const std::vector<Reply>& replies(int port);
const std::vector<Delivery>& deliveries(int port);
// The whole log of a printer as text (bytes per road, commands, replies).
std::string printer_log_text(int port);
// The same text written to a file of the Windows tree (created or truncated).
bool write_printer_log(int port, LPCSTR dos_path);

}  // namespace win::vpd
