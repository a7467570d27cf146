/*
 * Simulates the registers of four parallel ports in memory, together with the BIOS data area that
 * says where they are. inp and outp look an address up in the BIOS table at each access, so
 * changing a table word moves the port at once. Data and control reads come from latches, status
 * reads from the attached device, and a flap can then alter the value. One static State holds it
 * all, and a reset replaces everything in it except the device.
 */
#include "platform/parport/parport.h"

#include <array>
#include <cstring>

#include "platform/kernel/reset.h"

namespace win::parport {

namespace {

struct Flap {
    int remaining = 0;  // reads still to alternate
    int done = 0;       // reads alternated so far
    BYTE mask = 0;
};

struct Port {
    BYTE data = 0;
    BYTE control = kControlIdle;
    bool ieee1284 = false;
    // Both arrays are indexed by register offset: 0 data, 1 status, 2 control.
    Flap flap[3];
    unsigned reads[3] = {0, 0, 0};
};

struct State {
    std::array<BYTE, 256> bda{};
    std::array<Port, kPorts> ports{};
    LineSource source = nullptr;
};

State fresh_state(LineSource source) {
    State s;
    // COM1 and COM2 in front of the LPT table, as a BIOS finds them.
    s.bda[0] = 0xF8;
    s.bda[1] = 0x03;
    s.bda[2] = 0xF8;
    s.bda[3] = 0x02;
    for (int i = 0; i < kPorts; ++i) {
        // Low byte first: 378h is stored as 78h at offset 08h and 03h at 09h. The fourth default
        // is 0, so LPT4 starts out absent.
        s.bda[kBdaLptTable + 2 * i] = LOBYTE(kDefaultBase[i]);
        s.bda[kBdaLptTable + 2 * i + 1] = HIBYTE(kDefaultBase[i]);
    }
    s.source = source;
    return s;
}

State& state() {
    static State s = fresh_state(nullptr);
    return s;
}

// The attached device is wiring, not state: it survives a reset.
void reset_parport() { state() = fresh_state(state().source); }
const ResetRegistration registration(&reset_parport);

// The port (index 0-3) whose BIOS base covers `address`, and the register offset.
int port_at(WORD address, int* reg) {
    // The lowest LPT number wins if two table entries overlap. Base 0 means no port and is
    // skipped, or addresses 0 to 2 would match it. With the default table, 379h gives index 0 and
    // register 1.
    for (int i = 0; i < kPorts; ++i) {
        const WORD base = port_base(i + 1);
        if (base != 0 && address >= base && address <= base + 2) {
            *reg = address - base;
            return i;
        }
    }
    return -1;
}

// Even values of done are flipped. With 3 reads, mask 80h and a true value of DFh, the reads give
// 5Fh, DFh, 5Fh, then DFh from there on.
BYTE apply_flap(Flap& f, BYTE value) {
    if (f.remaining <= 0) return value;
    const bool flipped = f.done % 2 == 0;
    ++f.done;
    --f.remaining;
    return flipped ? static_cast<BYTE>(value ^ f.mask) : value;
}

}  // namespace

BYTE status_from_lines(const Lines& l) {
    return static_cast<BYTE>((l.busy ? 0 : 0x80) | (l.nack ? 0x40 : 0) | (l.paper_end ? 0x20 : 0) |
                             (l.select ? 0x10 : 0) | (l.nfault ? 0x08 : 0) | 0x07);
}

void attach_device(LineSource source) { state().source = source; }

WORD bios_word(WORD offset) {
    // 254 is the last offset at which both bytes of the word lie inside the 256-byte area.
    if (offset > 254) return 0;
    return MAKEWORD(state().bda[offset], state().bda[offset + 1]);
}

void set_bios_word(WORD offset, WORD value) {
    if (offset > 254) return;
    state().bda[offset] = LOBYTE(value);
    state().bda[offset + 1] = HIBYTE(value);
}

WORD port_base(int lpt) {
    if (lpt < 1 || lpt > kPorts) return 0;
    return bios_word(static_cast<WORD>(kBdaLptTable + 2 * (lpt - 1)));
}

void set_port_base(int lpt, WORD base) {
    if (lpt < 1 || lpt > kPorts) return;
    set_bios_word(static_cast<WORD>(kBdaLptTable + 2 * (lpt - 1)), base);
}

void set_ieee1284_transfer(int lpt, bool on) {
    if (lpt >= 1 && lpt <= kPorts) state().ports[lpt - 1].ieee1284 = on;
}

void flap(int lpt, int reg, int reads, BYTE mask) {
    if (lpt < 1 || lpt > kPorts || reg < 0 || reg > 2) return;
    // Replaces a flap still running and starts again with a flipped read; a count of 0 or less
    // cancels it.
    state().ports[lpt - 1].flap[reg] = Flap{reads, 0, mask};
}

BYTE data_latch(int lpt) { return lpt >= 1 && lpt <= kPorts ? state().ports[lpt - 1].data : 0; }
BYTE control_latch(int lpt) { return lpt >= 1 && lpt <= kPorts ? state().ports[lpt - 1].control : 0; }

unsigned read_count(int lpt, int reg) {
    if (lpt < 1 || lpt > kPorts || reg < 0 || reg > 2) return 0;
    return state().ports[lpt - 1].reads[reg];
}

}  // namespace win::parport

namespace win {

BYTE inp(WORD address) {
    using namespace parport;
    int reg = 0;
    const int i = port_at(address, &reg);
    if (i < 0) return 0xFF;
    Port& p = state().ports[i];
    ++p.reads[reg];
    BYTE value = 0;
    switch (reg) {
    case 0:
        value = p.data;
        break;
    case 1:
        // The device is asked again at each read, so the lines may change between two reads in a
        // row.
        value = state().source ? status_from_lines(state().source(i + 1)) : kStatusNoPrinter;
        break;
    default:
        // Bit 3 is cleared only in the value read; the latch, and so control_latch, keeps what was
        // written.
        value = p.ieee1284 ? static_cast<BYTE>(p.control & ~0x08) : p.control;
        break;
    }
    return apply_flap(p.flap[reg], value);
}

INT16 outp(WORD address, INT16 value) {
    using namespace parport;
    int reg = 0;
    const int i = port_at(address, &reg);
    if (i < 0) return value;
    Port& p = state().ports[i];
    // The status register is read-only; the control register's top two bits
    // are not latched and read as 1.
    if (reg == 0) p.data = LOBYTE(static_cast<WORD>(value));
    // Writing 0Ch latches CCh, the idle value. A write to the status register changes nothing, yet
    // still returns its value.
    if (reg == 2) p.control = static_cast<BYTE>((value & 0x3F) | 0xC0);
    return value;
}

// Writing through this pointer at 08h to 0Fh moves the ports. A reset assigns over the same
// storage, so the pointer stays valid while the contents return to their defaults.
BYTE* BiosDataArea() { return parport::state().bda.data(); }

WORD BiosLptBase(int lpt) {
    if (lpt < 1 || lpt > 4) return 0;
    const BYTE* bda = BiosDataArea();
    const std::size_t at = 0x08 + 2 * static_cast<std::size_t>(lpt - 1);
    return static_cast<WORD>(bda[at] | bda[at + 1] << 8);
}

}  // namespace win
