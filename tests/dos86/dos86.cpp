/*
 * Runs a small real-mode 8086 program in one megabyte of emulated memory, with enough DOS to give
 * it keys and collect its output and exit code. RunExe and RunCom load the image, set the writable
 * range, the PSP and the registers, then let Machine::run repeat step() until something sets
 * `done`. An instruction turns its operands into an Ea, works through alu or shift, and stores
 * through wr8, which stops the program when it writes outside its range. INT 21h is answered by
 * dos(); other interrupts except 20h go through the vector table in emulated memory. The first
 * exit or failure decides the Result, and the range must be set before running because pushes are
 * checked too.
 */
#include "tests/dos86/dos86.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

namespace kit::dos86 {

namespace {

// A power of two, which lin() depends on: it wraps addresses with kMemory - 1 as a mask.
constexpr std::uint32_t kMemory = 1u << 20;
// Paragraph of the PSP, so linear address 0x10000. Both loaders place the program from here
// upward.
constexpr std::uint16_t kPspSeg = 0x1000;
// Where the default INT 23h handler of "DOS" lives: reaching it ends the
// program with code 0, as the real default does.
constexpr std::uint16_t kDosSeg = 0xF000;
// No code is placed at this address; run() recognises the CS:IP pair before anything is fetched
// there. It must stay below 0x100, since SetupPsp writes the vector's second byte as 0.
constexpr std::uint16_t kDefaultBreakOff = 0x0023;

// The bits stand where the 8086 has them, because PUSHF, LAHF and interrupt frames copy `flags`
// without converting it.
enum Flag : std::uint16_t {
    CF = 1 << 0, PF = 1 << 2, AF = 1 << 4, ZF = 1 << 6, SF = 1 << 7, TF = 1 << 8, IF = 1 << 9, DF = 1 << 10, OF = 1 << 11
};

// State of the processor, its memory and the run. The arrays r and s are in the order in which
// instructions encode registers, so a register field of an opcode can be used as an index as it
// is.
struct Machine {
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(kMemory, 0);
    std::uint16_t r[8]{};  // AX CX DX BX SP BP SI DI
    std::uint16_t s[4]{};  // ES CS SS DS
    // Bit 1 of the flags always reads as one on this processor.
    std::uint16_t ip = 0, flags = 0x0002;
    std::uint32_t progLo = 0, progHi = 0;  // writable program memory
    // Keys still to be read; DOS call 08h takes them from the front.
    std::deque<std::uint8_t> keys;
    Result res;
    bool done = false;

    // Current instruction state.
    int segOverride = -1;
    // Address of the instruction in progress. fail() reports this one, as ip has moved on by the
    // time an operand turns out to be bad.
    std::uint16_t startCs = 0, startIp = 0;

    // Ends the run with an error. It does not unwind: the current instruction carries on to its
    // end, and run() stops before the next. Later calls to fail or exit change nothing, so the
    // first cause is the one reported.
    void fail(const std::string& what) {
        if (done) return;
        char where[32];
        std::snprintf(where, sizeof where, " at %04X:%04X", startCs, startIp);
        res.ok = false;
        res.error = what + where;
        done = true;
    }
    void exit(int code) {
        if (done) return;
        res.ok = true;
        res.exitCode = code;
        done = true;
    }

    // Address in 20 bits with wraparound: FFFF:0010 is 0xFFFF0 + 0x10 = 0x100000, which becomes 0.
    static std::uint32_t lin(std::uint16_t seg, std::uint16_t off) { return (std::uint32_t(seg) * 16 + off) & (kMemory - 1); }
    std::uint8_t rd8(std::uint16_t seg, std::uint16_t off) { return mem[lin(seg, off)]; }
    // The offset of the high byte wraps within the segment, so a word read at FFFF takes its
    // second byte from offset 0 of the same segment.
    std::uint16_t rd16(std::uint16_t seg, std::uint16_t off) {
        return std::uint16_t(rd8(seg, off) | (rd8(seg, std::uint16_t(off + 1)) << 8));
    }
    // Program stores to memory end up here. Reads are not limited, but a write must lie in progLo
    // to progHi, the end excluded; otherwise the run fails and the byte is not stored. The loader
    // and DOS call 25h write to `mem` directly, because they have to reach the vector table or run
    // before the range is in use.
    void wr8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) {
        const std::uint32_t a = lin(seg, off);
        if (a < 0x400) return fail("write to the interrupt vector table");
        if (a < progLo || a >= progHi) {
            char b[64];
            std::snprintf(b, sizeof b, "write outside the program's memory (%05X)", a);
            return fail(b);
        }
        mem[a] = v;
    }
    // Low byte first. When the word crosses the end of the range, the first byte is stored and the
    // second one ends the run.
    void wr16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
        wr8(seg, off, std::uint8_t(v));
        wr8(seg, std::uint16_t(off + 1), std::uint8_t(v >> 8));
    }

    std::uint8_t fetch8() { return rd8(s[1], ip++); }
    std::uint16_t fetch16() {
        std::uint16_t v = rd16(s[1], ip);
        ip += 2;
        return v;
    }

    // Numbers 0 to 3 are the low halves and 4 to 7 the high halves of AX, CX, DX and BX, so 4 is
    // AH. The bytes are reached inside the host's 16-bit value, which requires a little-endian
    // host.
    std::uint8_t& reg8(int i) {  // AL CL DL BL AH CH DH BH
        auto* bytes = reinterpret_cast<std::uint8_t*>(&r[i & 3]);
        return bytes[i < 4 ? 0 : 1];
    }

    void push(std::uint16_t v) {
        r[4] -= 2;
        wr16(s[2], r[4], v);
    }
    std::uint16_t pop() {
        std::uint16_t v = rd16(s[2], r[4]);
        r[4] += 2;
        return v;
    }

    // ---- ModR/M
    struct Ea {
        // A decoded operand, either a register or a memory address. Segment and offset are kept as
        // values, so an instruction can read and write the same place without decoding again,
        // which would fetch further bytes.
        bool isReg;
        int reg;  // register number when isReg
        std::uint16_t seg, off;
    };
    // Middle field of the last ModR/M byte, set by decodeModrm. It names a register or, in the
    // group opcodes, the operation.
    int modrmReg = 0;
    // Reads the ModR/M byte and any displacement. Immediate operands come after these in the code,
    // so callers must decode first and fetch the immediate later. Example: 0x46 0xFE has mod 1 and
    // rm 6, giving SS:[BP - 2].
    Ea decodeModrm() {
        const std::uint8_t m = fetch8();
        const int mod = m >> 6, rm = m & 7;
        modrmReg = (m >> 3) & 7;
        if (mod == 3) return {true, rm, 0, 0};
        std::uint16_t off = 0;
        int defSeg = 3;  // DS
        // This combination would be [BP] without a displacement; the encoding uses it for a plain
        // 16-bit address, with DS as its segment.
        if (mod == 0 && rm == 6) {
            off = fetch16();
        } else {
            switch (rm) {
                case 0: off = std::uint16_t(r[3] + r[6]); break;
                case 1: off = std::uint16_t(r[3] + r[7]); break;
                case 2: off = std::uint16_t(r[5] + r[6]); defSeg = 2; break;
                case 3: off = std::uint16_t(r[5] + r[7]); defSeg = 2; break;
                case 4: off = r[6]; break;
                case 5: off = r[7]; break;
                case 6: off = r[5]; defSeg = 2; break;
                case 7: off = r[3]; break;
            }
            // A one-byte displacement is signed, so 0xFE subtracts 2.
            if (mod == 1) off = std::uint16_t(off + std::int8_t(fetch8()));
            if (mod == 2) off = std::uint16_t(off + fetch16());
        }
        // A segment prefix replaces the default, including the SS that goes with BP.
        const int seg = segOverride >= 0 ? segOverride : defSeg;
        return {false, 0, s[seg], off};
    }
    std::uint8_t get8(const Ea& e) { return e.isReg ? reg8(e.reg) : rd8(e.seg, e.off); }
    std::uint16_t get16(const Ea& e) { return e.isReg ? r[e.reg] : rd16(e.seg, e.off); }
    void set8(const Ea& e, std::uint8_t v) {
        if (e.isReg)
            reg8(e.reg) = v;
        else
            wr8(e.seg, e.off, v);
    }
    void set16(const Ea& e, std::uint16_t v) {
        if (e.isReg)
            r[e.reg] = v;
        else
            wr16(e.seg, e.off, v);
    }

    // ---- flags
    void setFlag(std::uint16_t f, bool on) { flags = on ? (flags | f) : (flags & ~f); }
    bool flag(std::uint16_t f) const { return flags & f; }
    // Sets zero, sign and parity from a result. Parity covers the low byte even for words, and is
    // set for an even number of one bits: 0x03 folds to 2, whose lowest bit is 0, so PF is on.
    void szp(std::uint32_t v, bool word) {
        const std::uint32_t mask = word ? 0xFFFF : 0xFF;
        v &= mask;
        setFlag(ZF, v == 0);
        setFlag(SF, v & (word ? 0x8000 : 0x80));
        std::uint8_t low = std::uint8_t(v);
        low ^= low >> 4;
        low ^= low >> 2;
        low ^= low >> 1;
        setFlag(PF, !(low & 1));
    }
    // op: 0 add, 1 or, 2 adc, 3 sbb, 4 and, 5 sub, 6 xor, 7 cmp
    std::uint32_t alu(int op, std::uint32_t a, std::uint32_t b, bool word) {
        // Operands must already be cut to 8 or 16 bits, since the carry is found by looking above
        // the mask. Compare returns its difference like a subtraction, and callers leave it
        // unstored.
        const std::uint32_t mask = word ? 0xFFFF : 0xFF, sign = word ? 0x8000 : 0x80;
        std::uint32_t res = 0;
        // Read before any flag is written, for the carry of ADC and SBB.
        const std::uint32_t carry = flag(CF) ? 1 : 0;
        switch (op) {
            case 0:
            case 2: {
                const std::uint32_t c = op == 2 ? carry : 0;
                res = a + b + c;
                // Works because the sum is formed in 32 bits: 0xFF + 1 is 0x100, above the byte
                // mask.
                setFlag(CF, res > mask);
                // Signed overflow: the result's sign differs from that of both operands, as in
                // 0x7F + 1 = 0x80.
                setFlag(OF, ((a ^ res) & (b ^ res) & sign) != 0);
                setFlag(AF, ((a ^ b ^ res) & 0x10) != 0);
                break;
            }
            case 3:
            case 5:
            case 7: {
                const std::uint32_t c = op == 3 ? carry : 0;
                res = a - b - c;
                // A borrow is needed when subtrahend and carry together exceed a. The 32-bit sum
                // keeps 0xFF + 1 from wrapping to 0, so 0 - 0xFF - 1 sets the carry.
                setFlag(CF, b + c > a);
                // For a subtraction the operands must differ in sign and the result must differ
                // from a, as in 0x80 - 1 = 0x7F.
                setFlag(OF, ((a ^ b) & (a ^ res) & sign) != 0);
                setFlag(AF, ((a ^ b ^ res) & 0x10) != 0);
                break;
            }
            case 1: res = a | b; break;
            case 4: res = a & b; break;
            case 6: res = a ^ b; break;
        }
        if (op == 1 || op == 4 || op == 6) {
            setFlag(CF, false);
            setFlag(OF, false);
            setFlag(AF, false);
        }
        res &= mask;
        szp(res, word);
        return res;
    }

    // Takes the low four bits of a conditional jump's opcode. An odd code is the opposite of the
    // even one before it; the default branch is 0xF, the signed greater-than.
    bool cond(int cc) {
        switch (cc) {
            case 0x0: return flag(OF);
            case 0x1: return !flag(OF);
            case 0x2: return flag(CF);
            case 0x3: return !flag(CF);
            case 0x4: return flag(ZF);
            case 0x5: return !flag(ZF);
            case 0x6: return flag(CF) || flag(ZF);
            case 0x7: return !flag(CF) && !flag(ZF);
            case 0x8: return flag(SF);
            case 0x9: return !flag(SF);
            case 0xA: return flag(PF);
            case 0xB: return !flag(PF);
            case 0xC: return flag(SF) != flag(OF);
            case 0xD: return flag(SF) == flag(OF);
            case 0xE: return flag(ZF) || flag(SF) != flag(OF);
            default: return !flag(ZF) && flag(SF) == flag(OF);
        }
    }

    std::uint32_t shift(int op, std::uint32_t v, int count, bool word) {
        const int bits = word ? 16 : 8;
        const std::uint32_t mask = word ? 0xFFFF : 0xFF, sign = word ? 0x8000 : 0x80;
        count &= 0x1F;  // the 8086 takes all five bits; later chips mask alike
        // One bit per round, with the carry stored each time, because the rotates through carry
        // take in what the round before pushed out. Example: ROL of the byte 0x81 moves its top
        // bit to the carry and back in at the bottom, giving 0x03.
        for (int i = 0; i < count; ++i) {
            bool cf = false;
            switch (op) {
                case 0: cf = v & sign; v = ((v << 1) | (cf ? 1 : 0)) & mask; break;                // rol
                case 1: cf = v & 1; v = (v >> 1) | (cf ? sign : 0); break;                          // ror
                case 2: cf = v & sign; v = ((v << 1) | (flag(CF) ? 1 : 0)) & mask; break;           // rcl
                case 3: cf = v & 1; v = (v >> 1) | (flag(CF) ? sign : 0); break;                    // rcr
                case 4: case 6: cf = v & sign; v = (v << 1) & mask; break;                         // shl
                case 5: cf = v & 1; v >>= 1; break;                                                 // shr
                case 7: cf = v & 1; v = (v >> 1) | (v & sign); break;                               // sar
            }
            setFlag(CF, cf);
        }
        // A count of zero leaves the flags as they were. Rotates, the operations below 4, do not
        // touch sign, zero and parity.
        if (count) {
            if (op >= 4) szp(v, word);
            setFlag(OF, ((v >> (bits - 1)) & 1) != (flag(CF) ? 1u : 0u));
        }
        return v;
    }

    // ---- interrupts
    void interrupt(std::uint8_t n) {
        // DOS calls are carried out by the host at once: nothing is pushed, and flag changes made
        // by dos() are directly visible to the program.
        if (n == 0x21) return dos();
        if (n == 0x20) return exit(0);
        // Vector n lies at address n * 4, offset first and segment after. 0:0 means that nobody
        // installed a handler, and running code from the table would hide the real cause.
        const std::uint16_t off = rd16(0, std::uint16_t(n * 4)), seg = rd16(0, std::uint16_t(n * 4 + 2));
        if (seg == 0 && off == 0) {
            char b[48];
            std::snprintf(b, sizeof b, "INT %02Xh with no handler", n);
            return fail(b);
        }
        // Flags, CS, IP: IRET pops them in the opposite order. The flags are pushed before IF and
        // TF are cleared, so the return brings the old ones back.
        push(flags);
        push(s[1]);
        push(ip);
        setFlag(IF, false);
        setFlag(TF, false);
        s[1] = seg;
        ip = off;
    }

    // DOS call 40h for the two output handles. Success returns the count in AX with carry clear;
    // another handle gives an error code in AX with carry set and adds no text.
    void write(std::uint16_t handle, std::uint16_t seg, std::uint16_t off, std::uint16_t count) {
        std::string text;
        for (std::uint16_t i = 0; i < count; ++i) text.push_back(char(rd8(seg, std::uint16_t(off + i))));
        if (handle == 1)
            res.stdoutText += text;
        else if (handle == 2)
            res.stderrText += text;
        else {
            r[0] = 6;  // invalid handle
            setFlag(CF, true);
            return;
        }
        r[0] = count;
        setFlag(CF, false);
    }

    void dos() {
        // AH selects the call. A number that is not handled here ends the run with its value in
        // the message.
        const std::uint8_t ah = reg8(4);
        switch (ah) {
            case 0x08: {
                // A real machine would wait here for ever, so a missing key ends the run as an
                // error.
                if (keys.empty()) return fail("waits for a key");
                const std::uint8_t k = keys.front();
                keys.pop_front();
                if (k == 0x03) {
                    res.console += "^C\r\n";
                    // DOS calls INT 23h; when that returns, it would retry the read.
                    // The retry is the caller's INT 21h again: back up over it.
                    ip -= 2;
                    // The saved IP now points at the two-byte INT 21h again, so a handler that
                    // returns repeats the read. The Ctrl+C has already left the queue, and the
                    // next key is taken. With the default vector, run() ends the program instead.
                    return interrupt(0x23);
                }
                reg8(0) = k;
                return;
            }
            case 0x25: {
                const std::uint8_t n = reg8(0);
                // Writes DS:DX to the vector in little-endian order, directly to `mem`, since wr8
                // refuses this region to the program.
                mem[lin(0, std::uint16_t(n * 4))] = std::uint8_t(r[2]);
                mem[lin(0, std::uint16_t(n * 4 + 1))] = std::uint8_t(r[2] >> 8);
                mem[lin(0, std::uint16_t(n * 4 + 2))] = std::uint8_t(s[3]);
                mem[lin(0, std::uint16_t(n * 4 + 3))] = std::uint8_t(s[3] >> 8);
                return;
            }
            case 0x35: {
                const std::uint8_t n = reg8(0);
                // The counterpart of call 25h: the vector comes back in ES:BX.
                r[3] = rd16(0, std::uint16_t(n * 4));
                s[0] = rd16(0, std::uint16_t(n * 4 + 2));
                return;
            }
            case 0x30: r[0] = 0x0005; r[3] = 0; r[1] = 0; return;  // DOS 5.0
            // Handle in BX, text at DS:DX, length in CX.
            case 0x40: return write(r[3], s[3], r[2], r[1]);
            case 0x4C: return exit(reg8(0));
            default: {
                char b[48];
                std::snprintf(b, sizeof b, "unknown DOS call %02Xh", ah);
                return fail(b);
            }
        }
    }

    void unknown(std::uint8_t op) {
        char b[48];
        std::snprintf(b, sizeof b, "unknown opcode %02Xh", op);
        fail(b);
    }

    void step();
    // The main loop. Repeated string instructions also add to res.steps, so the budget limits
    // those too, but it is checked between instructions only.
    void run(long budget) {
        while (!done) {
            if (res.steps >= budget) return fail("runaway: instruction budget used up");
            // The default Ctrl+C handler of DOS: end the program with code 0.
            if (s[1] == kDosSeg && ip == kDefaultBreakOff) return exit(0);
            ++res.steps;
            step();
        }
    }
};

// Fetches and carries out one instruction. The start address is noted first, and the segment
// override is cleared because a prefix holds for one instruction alone.
void Machine::step() {
    startCs = s[1];
    startIp = ip;
    segOverride = -1;
    int rep = 0;  // 0xF2 or 0xF3
    std::uint8_t op;
    for (;;) {
        op = fetch8();
        if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) {
            // Two bits of the prefix are the index into s: 0x26 gives 4 & 3 = 0 for ES, and 0x3E
            // gives 7 & 3 = 3 for DS. If several prefixes follow one another, the last one counts.
            segOverride = (op >> 3) & 3;
            continue;
        }
        if (op == 0xF2 || op == 0xF3) {
            rep = op;
            continue;
        }
        break;
    }

    // The opcode is a small table: bits 3 to 5 are the operation, bits 0 to 2 the operand form.
    // 0x2B is operation 5, form 3: SUB register, r/m in words. Forms 6 and 7 are other
    // instructions and go on to the switch below.
    if (op < 0x40 && (op & 7) < 6) {  // the eight ALU operations
        const int alu_op = op >> 3;
        const bool word = op & 1;
        switch (op & 7) {
            case 0: case 1: {
                Ea e = decodeModrm();
                const std::uint32_t a = word ? get16(e) : get8(e);
                const std::uint32_t b = word ? r[modrmReg] : reg8(modrmReg);
                const std::uint32_t v = alu(alu_op, a, b, word);
                // Compare, operation 7, sets flags and must not write its result; the same test
                // stands at each place where an ALU result is stored.
                if (alu_op != 7) word ? set16(e, std::uint16_t(v)) : set8(e, std::uint8_t(v));
                return;
            }
            case 2: case 3: {
                Ea e = decodeModrm();
                // In these two forms the register is the left operand and the target, which
                // matters for subtraction and compare.
                const std::uint32_t a = word ? r[modrmReg] : reg8(modrmReg);
                const std::uint32_t b = word ? get16(e) : get8(e);
                const std::uint32_t v = alu(alu_op, a, b, word);
                if (alu_op != 7) {
                    if (word)
                        r[modrmReg] = std::uint16_t(v);
                    else
                        reg8(modrmReg) = std::uint8_t(v);
                }
                return;
            }
            case 4: {
                const std::uint32_t v = alu(alu_op, reg8(0), fetch8(), false);
                if (alu_op != 7) reg8(0) = std::uint8_t(v);
                return;
            }
            case 5: {
                const std::uint32_t v = alu(alu_op, r[0], fetch16(), true);
                if (alu_op != 7) r[0] = std::uint16_t(v);
                return;
            }
        }
    }
    switch (op) {
        // Bits 3 and 4 of the opcode are the segment index. The pops on the next line leave out
        // 0x0F, which would load CS.
        case 0x06: case 0x0E: case 0x16: case 0x1E: push(s[(op >> 3) & 3]); return;
        case 0x07: case 0x17: case 0x1F: s[(op >> 3) & 3] = pop(); return;
        case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
        case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F: {
            const bool cf = flag(CF);  // INC and DEC leave CF alone
            r[op & 7] = std::uint16_t(alu(op < 0x48 ? 0 : 5, r[op & 7], 1, true));
            setFlag(CF, cf);
            return;
        }
        case 0x50: case 0x51: case 0x52: case 0x53: case 0x55: case 0x56: case 0x57: push(r[op & 7]); return;
        case 0x54: push(std::uint16_t(r[4] - 2)); return;  // the 8086 pushes the new SP
        case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: r[op & 7] = pop(); return;
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
        case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
            // The displacement is fetched even when the jump is not taken, so that ip moves past
            // it. The target counts from the following instruction.
            const std::int8_t d = std::int8_t(fetch8());
            if (cond(op & 15)) ip = std::uint16_t(ip + d);
            return;
        }
        case 0x80: case 0x81: case 0x82: case 0x83: {
            const bool word = op & 1;
            Ea e = decodeModrm();
            const int alu_op = modrmReg;
            // The immediate lies after the ModR/M bytes, hence after decodeModrm. 0x83 has a
            // one-byte immediate widened with its sign for a word operation: 0xFF becomes 0xFFFF,
            // which adds -1.
            std::uint32_t b = op == 0x81 ? fetch16() : op == 0x83 ? std::uint16_t(std::int8_t(fetch8())) : fetch8();
            const std::uint32_t a = word ? get16(e) : get8(e);
            const std::uint32_t v = alu(alu_op, a, b, word);
            if (alu_op != 7) word ? set16(e, std::uint16_t(v)) : set8(e, std::uint8_t(v));
            return;
        }
        case 0x84: case 0x85: {
            const bool word = op & 1;
            Ea e = decodeModrm();
            // TEST is an AND that is done for the flags alone, so the result is dropped.
            alu(4, word ? get16(e) : get8(e), word ? r[modrmReg] : reg8(modrmReg), word);
            return;
        }
        case 0x86: case 0x87: {
            const bool word = op & 1;
            Ea e = decodeModrm();
            if (word) {
                const std::uint16_t t = get16(e);
                set16(e, r[modrmReg]);
                r[modrmReg] = t;
            } else {
                const std::uint8_t t = get8(e);
                set8(e, reg8(modrmReg));
                reg8(modrmReg) = t;
            }
            return;
        }
        case 0x88: { Ea e = decodeModrm(); set8(e, reg8(modrmReg)); return; }
        case 0x89: { Ea e = decodeModrm(); set16(e, r[modrmReg]); return; }
        case 0x8A: { Ea e = decodeModrm(); reg8(modrmReg) = get8(e); return; }
        case 0x8B: { Ea e = decodeModrm(); r[modrmReg] = get16(e); return; }
        case 0x8C: { Ea e = decodeModrm(); set16(e, s[modrmReg & 3]); return; }
        case 0x8D: {
            Ea e = decodeModrm();
            // LEA takes the offset without reading memory; a register operand has no address and
            // is refused.
            if (e.isReg) return unknown(op);
            r[modrmReg] = e.off;
            return;
        }
        case 0x8E: {
            Ea e = decodeModrm();
            // Loading CS this way would move execution in mid-stream, so it ends the run.
            if ((modrmReg & 3) == 1) return fail("MOV to CS");
            s[modrmReg & 3] = get16(e);
            return;
        }
        case 0x8F: { Ea e = decodeModrm(); set16(e, pop()); return; }
        case 0x90: return;
        case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
            const std::uint16_t t = r[0];
            r[0] = r[op & 7];
            r[op & 7] = t;
            return;
        }
        case 0x98: r[0] = std::uint16_t(std::int16_t(std::int8_t(reg8(0)))); return;
        case 0x99: r[2] = (r[0] & 0x8000) ? 0xFFFF : 0; return;
        case 0x9C: push(flags); return;
        // 0x0FD5 keeps exactly the nine flags of the enum, and 0xF002 sets the bits that read as
        // ones on the 8086. IRET uses the same pair.
        case 0x9D: flags = std::uint16_t((pop() & 0x0FD5) | 0xF002); return;
        // SAHF replaces the low byte only: 0xD5 covers carry, parity, auxiliary, zero and sign,
        // while overflow in the upper byte stays.
        case 0x9E: flags = std::uint16_t((flags & 0xFF00) | (reg8(4) & 0xD5) | 2); return;
        case 0x9F: reg8(4) = std::uint8_t(flags); return;
        // These four forms hold a bare offset and no ModR/M byte, so the segment override has to
        // be looked up here.
        case 0xA0: reg8(0) = rd8(s[segOverride >= 0 ? segOverride : 3], fetch16()); return;
        case 0xA1: r[0] = rd16(s[segOverride >= 0 ? segOverride : 3], fetch16()); return;
        case 0xA2: wr8(s[segOverride >= 0 ? segOverride : 3], fetch16(), reg8(0)); return;
        case 0xA3: wr16(s[segOverride >= 0 ? segOverride : 3], fetch16(), r[0]); return;
        case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: {
            const bool word = op & 1;
            // Step of the index registers: backward when DF is set, by 2 for words.
            const int delta = (flag(DF) ? -1 : 1) * (word ? 2 : 1);
            // An override changes the source segment alone; the destination of a string
            // instruction is always ES:DI.
            const std::uint16_t srcSeg = s[segOverride >= 0 ? segOverride : 3];
            for (;;) {
                // Tested before the first pass, so a repeat with CX = 0 does nothing and leaves
                // the flags alone.
                if (rep && r[1] == 0) break;
                switch (op & 0xFE) {
                    case 0xA4:  // movs
                        if (word) wr16(s[0], r[7], rd16(srcSeg, r[6])); else wr8(s[0], r[7], rd8(srcSeg, r[6]));
                        r[6] = std::uint16_t(r[6] + delta);
                        r[7] = std::uint16_t(r[7] + delta);
                        break;
                    case 0xA6:  // cmps
                        // Source minus destination: DS:SI is the left operand, so the flags tell
                        // how the source compares with ES:DI.
                        alu(7, word ? rd16(srcSeg, r[6]) : rd8(srcSeg, r[6]), word ? rd16(s[0], r[7]) : rd8(s[0], r[7]), word);
                        r[6] = std::uint16_t(r[6] + delta);
                        r[7] = std::uint16_t(r[7] + delta);
                        break;
                    case 0xAA:  // stos
                        if (word) wr16(s[0], r[7], r[0]); else wr8(s[0], r[7], reg8(0));
                        r[7] = std::uint16_t(r[7] + delta);
                        break;
                    case 0xAC:  // lods
                        if (word) r[0] = rd16(srcSeg, r[6]); else reg8(0) = rd8(srcSeg, r[6]);
                        r[6] = std::uint16_t(r[6] + delta);
                        break;
                    case 0xAE:  // scas
                        alu(7, word ? r[0] : reg8(0), word ? rd16(s[0], r[7]) : rd8(s[0], r[7]), word);
                        r[7] = std::uint16_t(r[7] + delta);
                        break;
                }
                // Without a prefix one pass is enough and CX is not touched. `done` is checked so
                // that a refused write does not go on repeating.
                if (!rep || done) break;
                --r[1];
                // The mask picks out 0xA6, 0xA7, 0xAE and 0xAF. CX has already been counted down
                // at this point, so it includes the element that ended the search. 0xF3 goes on
                // while equal, 0xF2 while unequal.
                if ((op & 0xF6) == 0xA6) {  // cmps and scas stop on the condition
                    if (rep == 0xF3 && !flag(ZF)) break;
                    if (rep == 0xF2 && flag(ZF)) break;
                }
                // run() cannot step in during a string instruction, so each repeat counts as a
                // step and is checked against a limit here.
                if (++res.steps > 10'000'000) return fail("runaway string instruction");
            }
            return;
        }
        case 0xA8: alu(4, reg8(0), fetch8(), false); return;
        case 0xA9: alu(4, r[0], fetch16(), true); return;
        case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7: reg8(op & 7) = fetch8(); return;
        case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF: r[op & 7] = fetch16(); return;
        // The operand has to be fetched before ip is replaced. Adding n after the pop drops the
        // caller's arguments from the stack.
        case 0xC2: { const std::uint16_t n = fetch16(); ip = pop(); r[4] = std::uint16_t(r[4] + n); return; }
        case 0xC3: ip = pop(); return;
        case 0xC4: case 0xC5: {
            Ea e = decodeModrm();
            if (e.isReg) return unknown(op);
            // The address in `e` was computed beforehand, so it holds even if the register loaded
            // here is the one that formed it.
            r[modrmReg] = rd16(e.seg, e.off);
            s[op == 0xC4 ? 0 : 3] = rd16(e.seg, std::uint16_t(e.off + 2));
            return;
        }
        case 0xC6: { Ea e = decodeModrm(); set8(e, fetch8()); return; }
        case 0xC7: { Ea e = decodeModrm(); set16(e, fetch16()); return; }
        case 0xCA: { const std::uint16_t n = fetch16(); ip = pop(); s[1] = pop(); r[4] = std::uint16_t(r[4] + n); return; }
        case 0xCB: ip = pop(); s[1] = pop(); return;
        case 0xCD: return interrupt(fetch8());
        case 0xCF: ip = pop(); s[1] = pop(); flags = std::uint16_t((pop() & 0x0FD5) | 0xF002); return;
        case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
            const bool word = op & 1;
            Ea e = decodeModrm();
            // 0xD2 and 0xD3 take the count from CL; the other two shift by one.
            const int count = op >= 0xD2 ? reg8(1) : 1;
            const std::uint32_t v = shift(modrmReg, word ? get16(e) : get8(e), count, word);
            word ? set16(e, std::uint16_t(v)) : set8(e, std::uint8_t(v));
            return;
        }
        case 0xE0: case 0xE1: case 0xE2: {
            const std::int8_t d = std::int8_t(fetch8());
            // LOOP counts CX down without changing flags. Starting from 0 it wraps to 65535 and
            // the jump is taken.
            --r[1];
            const bool go = r[1] != 0 && (op == 0xE2 || (op == 0xE1 ? flag(ZF) : !flag(ZF)));
            if (go) ip = std::uint16_t(ip + d);
            return;
        }
        case 0xE3: { const std::int8_t d = std::int8_t(fetch8()); if (r[1] == 0) ip = std::uint16_t(ip + d); return; }
        // The displacement has been read by now, so the pushed ip is the address of the next
        // instruction, and the target counts from there.
        case 0xE8: { const std::uint16_t d = fetch16(); push(ip); ip = std::uint16_t(ip + d); return; }
        case 0xE9: { const std::uint16_t d = fetch16(); ip = std::uint16_t(ip + d); return; }
        // Both words are read through the old CS before ip changes; fetching after the switch
        // would read from the wrong segment.
        case 0xEA: { const std::uint16_t o = fetch16(); s[1] = fetch16(); ip = o; return; }
        case 0x9A: { const std::uint16_t o = fetch16(), sg = fetch16(); push(s[1]); push(ip); s[1] = sg; ip = o; return; }
        case 0xEB: { const std::int8_t d = std::int8_t(fetch8()); ip = std::uint16_t(ip + d); return; }
        case 0xF4: return fail("HLT");
        case 0xF5: flags ^= CF; return;
        case 0xF6: case 0xF7: {
            const bool word = op & 1;
            Ea e = decodeModrm();
            const std::uint32_t v = word ? get16(e) : get8(e);
            // The ModR/M register field chooses the operation. Only TEST has an immediate, which
            // is why it is fetched in that case and not before the switch.
            switch (modrmReg) {
                case 0: case 1: alu(4, v, word ? fetch16() : fetch8(), word); return;
                case 2: word ? set16(e, std::uint16_t(~v)) : set8(e, std::uint8_t(~v)); return;
                case 3: {
                    const std::uint32_t n = alu(5, 0, v, word);
                    // NEG is 0 - v, which borrows for any v except 0.
                    setFlag(CF, v != 0);
                    word ? set16(e, std::uint16_t(n)) : set8(e, std::uint8_t(n));
                    return;
                }
                case 4: {
                    if (word) {
                        const std::uint32_t p = std::uint32_t(r[0]) * v;
                        r[0] = std::uint16_t(p);
                        r[2] = std::uint16_t(p >> 16);
                        // Carry and overflow tell that the product needs its upper half. In bytes,
                        // 0x10 * 0x10 = 0x100 leaves 1 in AH and sets both.
                        setFlag(CF, r[2] != 0);
                        setFlag(OF, r[2] != 0);
                    } else {
                        r[0] = std::uint16_t(reg8(0) * v);
                        setFlag(CF, reg8(4) != 0);
                        setFlag(OF, reg8(4) != 0);
                    }
                    return;
                }
                case 6: {
                    // Division by zero raises interrupt 0 in the program. Without a handler
                    // installed, interrupt() ends the run with a message.
                    if (v == 0) return interrupt(0);
                    if (word) {
                        const std::uint32_t n = (std::uint32_t(r[2]) << 16) | r[0];
                        // A quotient too large for AX is a divide error as well and is checked
                        // before it is narrowed: 0x10000 / 1 does not fit.
                        if (n / v > 0xFFFF) return interrupt(0);
                        r[0] = std::uint16_t(n / v);
                        r[2] = std::uint16_t(n % v);
                    } else {
                        // A copy of AX, because storing the quotient in AL changes it before the
                        // remainder is taken.
                        const std::uint16_t n = r[0];
                        if (n / v > 0xFF) return interrupt(0);
                        reg8(0) = std::uint8_t(n / v);
                        reg8(4) = std::uint8_t(n % v);
                    }
                    return;
                }
                default: return unknown(op);  // signed multiply and divide are not used
            }
        }
        case 0xF8: setFlag(CF, false); return;
        case 0xF9: setFlag(CF, true); return;
        case 0xFA: setFlag(IF, false); return;
        case 0xFB: setFlag(IF, true); return;
        case 0xFC: setFlag(DF, false); return;
        case 0xFD: setFlag(DF, true); return;
        case 0xFE: {
            Ea e = decodeModrm();
            if (modrmReg > 1) return unknown(op);
            // As for the one-byte INC and DEC: alu sets the carry, which these instructions must
            // leave alone.
            const bool cf = flag(CF);
            set8(e, std::uint8_t(alu(modrmReg == 0 ? 0 : 5, get8(e), 1, false)));
            setFlag(CF, cf);
            return;
        }
        case 0xFF: {
            Ea e = decodeModrm();
            switch (modrmReg) {
                case 0: case 1: {
                    const bool cf = flag(CF);
                    set16(e, std::uint16_t(alu(modrmReg == 0 ? 0 : 5, get16(e), 1, true)));
                    setFlag(CF, cf);
                    return;
                }
                // The target is read before the push, which moves SP and may overwrite the word it
                // comes from.
                case 2: { const std::uint16_t t = get16(e); push(ip); ip = t; return; }
                case 3: {
                    if (e.isReg) return unknown(op);
                    const std::uint16_t o = rd16(e.seg, e.off), sg = rd16(e.seg, std::uint16_t(e.off + 2));
                    push(s[1]);
                    push(ip);
                    s[1] = sg;
                    ip = o;
                    return;
                }
                case 4: ip = get16(e); return;
                case 5: {
                    if (e.isReg) return unknown(op);
                    ip = rd16(e.seg, e.off);
                    s[1] = rd16(e.seg, std::uint16_t(e.off + 2));
                    return;
                }
                case 6: push(get16(e)); return;
                default: return unknown(op);
            }
        }
        default: return unknown(op);
    }
}

// Fills in the parts of the PSP that programs use, the Ctrl+C vector, the key queue and the data
// segments. It writes past the checks of wr8 and leaves CS, SS, IP and SP to the caller.
void SetupPsp(Machine& m, const Options& o, std::uint16_t endSeg) {
    const std::uint32_t psp = std::uint32_t(kPspSeg) * 16;
    m.mem[psp] = 0xCD;  // INT 20h
    m.mem[psp + 1] = 0x20;
    // Word at offset 2: the first segment beyond the program's memory.
    m.mem[psp + 2] = std::uint8_t(endSeg);
    m.mem[psp + 3] = std::uint8_t(endSeg >> 8);
    // The tail as COMMAND.COM builds it: at most 126 characters, then CR. A
    // longer tail is passed with its length byte as given, to test programs
    // that must not trust it.
    const std::size_t n = std::min<std::size_t>(o.tail.size(), 127);
    // The length byte holds at most 255 and may exceed the characters copied. At most 127 bytes
    // are copied, from 0x81 to 0xFF, so the tail cannot run into the program at 0x100.
    m.mem[psp + 0x80] = std::uint8_t(o.tail.size() > 255 ? 255 : o.tail.size());
    std::memcpy(&m.mem[psp + 0x81], o.tail.data(), n);
    // With 5 characters the CR lands at 0x86. A tail of 127 or more fills the area and leaves no
    // room for it.
    if (n < 127) m.mem[psp + 0x81 + n] = 13;
    // Vector 23h: the DOS default handler; also saved in the PSP.
    m.mem[0x23 * 4] = std::uint8_t(kDefaultBreakOff);
    m.mem[0x23 * 4 + 1] = 0;
    m.mem[0x23 * 4 + 2] = std::uint8_t(kDosSeg);
    m.mem[0x23 * 4 + 3] = std::uint8_t(kDosSeg >> 8);
    for (std::uint8_t k : o.keys) m.keys.push_back(k);
    // DS and ES point to the PSP at the start, which is how a program finds its command tail.
    m.s[0] = m.s[3] = kPspSeg;
}

Result Finish(Machine& m, long budget) {
    m.run(budget);
    return m.res;
}

}  // namespace

// Loads an MZ executable as DOS would: checks the header, copies the image behind the PSP,
// relocates it and takes the start registers from the header. Anything inconsistent returns an
// error before an instruction is run.
Result RunExe(std::span<const std::uint8_t> exe, const Options& o) {
    auto m = std::make_unique<Machine>();
    // Little-endian word of the file. Past the end it gives 0, so a header field or relocation
    // entry cannot cause a read outside `exe`.
    auto w = [&](std::size_t at) -> std::uint16_t {
        return at + 1 < exe.size() ? std::uint16_t(exe[at] | (exe[at + 1] << 8)) : 0;
    };
    if (exe.size() < 28 || exe[0] != 'M' || exe[1] != 'Z') {
        m->res.error = "not an MZ executable";
        return m->res;
    }
    const std::uint32_t pages = w(4), last = w(2);
    // The size is given in 512-byte pages with the bytes used in the last one, 0 meaning a full
    // page: 3 pages with 100 in the last are 2 * 512 + 100 = 1124.
    const std::uint32_t fileSize = last ? (pages - 1) * 512 + last : pages * 512;
    const std::uint32_t header = std::uint32_t(w(8)) * 16;
    if (fileSize > exe.size() || header > fileSize) {
        m->res.error = "MZ header does not match the file";
        return m->res;
    }
    const std::uint32_t image = fileSize - header;
    // 0x10 paragraphs are the 256 bytes of the PSP, so the image starts at segment 0x1010.
    const std::uint16_t loadSeg = kPspSeg + 0x10;
    const std::uint32_t base = std::uint32_t(loadSeg) * 16;
    // Image plus the extra memory the header asks for, in paragraphs, must end within the first
    // 640 KB. This also keeps the copy below inside `mem`.
    if (base + image + std::uint32_t(w(10)) * 16 > 0xA0000) {
        m->res.error = "program too large";
        return m->res;
    }
    std::memcpy(&m->mem[base], exe.data() + header, image);
    const std::uint16_t relocs = w(6), relocAt = w(24);
    for (std::uint16_t i = 0; i < relocs; ++i) {
        const std::size_t e = relocAt + 4u * i;
        if (e + 4 > exe.size()) {
            m->res.error = "relocation table outside the file";
            return m->res;
        }
        // A relocation entry is an offset followed by a segment, both relative to the image. The
        // word it points to must lie wholly inside the image, or the fix-up would change other
        // memory.
        const std::uint32_t at = base + w(e + 2) * 16u + w(e);
        if (at + 2 > base + image) {
            m->res.error = "relocation outside the image";
            return m->res;
        }
        // The program was linked as if loaded at segment 0, so the load segment is added to each
        // stored segment value: 0x0020 becomes 0x1030.
        const std::uint16_t v = std::uint16_t(m->mem[at] | (m->mem[at + 1] << 8)) + loadSeg;
        m->mem[at] = std::uint8_t(v);
        m->mem[at + 1] = std::uint8_t(v >> 8);
    }
    m->progLo = std::uint32_t(kPspSeg) * 16;
    // The writable range runs from the PSP to the end of the requested extra memory. The stack has
    // to lie inside it, or the first push ends the run.
    m->progHi = base + image + std::uint32_t(w(10)) * 16;
    SetupPsp(*m, o, std::uint16_t(m->progHi / 16));
    // SS and CS in the header are relative to the load segment, while SP and IP are used as given.
    m->s[2] = std::uint16_t(loadSeg + w(14));
    m->r[4] = w(16);
    m->s[1] = std::uint16_t(loadSeg + w(22));
    m->ip = w(20);
    return Finish(*m, o.budget);
}

Result RunCom(std::span<const std::uint8_t> image, const Options& o) {
    auto m = std::make_unique<Machine>();
    // One 64 KB segment less the 256 bytes of the PSP is the most a COM program can occupy.
    if (image.size() > 0xFF00) {
        m->res.error = "COM image too large";
        return m->res;
    }
    const std::uint32_t base = std::uint32_t(kPspSeg) * 16;
    std::memcpy(&m->mem[base + 0x100], image.data(), image.size());
    m->progLo = base;
    // The program owns the whole segment, PSP and stack included, whatever the size of its image.
    m->progHi = base + 0x10000;
    SetupPsp(*m, o, kPspSeg + 0x1000);
    m->s[1] = m->s[2] = kPspSeg;
    m->ip = 0x100;
    m->r[4] = 0xFFFE;  // a zero word on the stack: RET goes to PSP:0, INT 20h
    return Finish(*m, o.budget);
}

}  // namespace kit::dos86
