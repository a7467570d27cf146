// The PC's parallel ports LPT1 to LPT4 as the 16-bit code sees them: the BIOS
// data area with its table of port base addresses, and the three registers of
// each port (data at base, status at base + 1, control at base + 2), read with
// the C runtime's inp().
//
// The status register shows the levels of the five lines the printer drives:
//   (Busy ? 0 : 80h) | (nAck ? 40h : 0) | (PE ? 20h : 0) | (Select ? 10h : 0)
//   | (nFault ? 08h : 0) | 07h
// so an idle printer reads DFh, an error C7h, paper out E7h, busy 5Fh and a
// port with nothing on it 7Fh (every input floating high). The levels come
// from the device attached to the ports (the simulated printer); with none
// attached every port reads 7Fh. Addresses that belong to no port in the BIOS
// table read FFh, as an empty ISA bus does.
#pragma once

#include "platform/kernel/types.h"

namespace win {

// The C runtime's port I/O. outp returns the value written.
BYTE inp(WORD port);
INT16 outp(WORD port, INT16 value);

// The 256 bytes at 0040:0000, as the __0040H selector reaches them.
BYTE* BiosDataArea();

// The I/O base of LPT1 to LPT4 as the BIOS data area lists it (the words at
// 0040:0008); 0 for a port the area has no word for.
WORD BiosLptBase(int lpt);

}  // namespace win

namespace win::parport {

constexpr int kPorts = 4;
// The BIOS table of LPT base addresses: LPT1 at 0040:0008, LPT4 at 0040:000E.
constexpr WORD kBdaLptTable = 0x0008;
constexpr WORD kDefaultBase[kPorts] = {0x378, 0x278, 0x3BC, 0};

constexpr BYTE kStatusIdle = 0xDF;
constexpr BYTE kStatusError = 0xC7;
constexpr BYTE kStatusPaperOut = 0xE7;
constexpr BYTE kStatusBusy = 0x5F;
constexpr BYTE kStatusNoPrinter = 0x7F;
constexpr BYTE kControlIdle = 0xCC;

// Line levels as the printer drives them (true = high).
struct Lines {
    bool busy = false;
    bool nack = true;
    bool paper_end = false;
    bool select = true;
    bool nfault = true;
};
BYTE status_from_lines(const Lines& lines);

// The device behind the ports: asked for the lines of LPTn (1-4) at every read
// of a status register. Attaching replaces the previous device; nullptr detaches.
using LineSource = Lines (*)(int lpt);
void attach_device(LineSource source);

// The BIOS data area, word access (little-endian).
WORD bios_word(WORD offset);
void set_bios_word(WORD offset, WORD value);
// LPTn's base address from the BIOS table (0: no port); lpt outside 1-4 gives 0.
WORD port_base(int lpt);
void set_port_base(int lpt, WORD base);

// An IEEE 1284 transfer in progress on LPTn: clears bit 3 of the control register.
void set_ieee1284_transfer(int lpt, bool on);
// The next `reads` reads of register base + reg (reg 1 status, 2 control) of
// LPTn alternate, starting with a value XOR `mask`, then the true value, and so
// on; afterwards they read true. For code that reads until two reads agree.
void flap(int lpt, int reg, int reads, BYTE mask);

// What the code wrote last (data latch, control latch).
BYTE data_latch(int lpt);
BYTE control_latch(int lpt);
// Reads of register base + reg of LPTn since the last reset.
unsigned read_count(int lpt, int reg);

}  // namespace win::parport
