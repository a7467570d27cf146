// bi-di.386: the port driver's calls, its holders and its call log.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/clock.h"

#include "platform/parport/parport.h"
#include "platform/vpd/internal.h"

namespace win::vpd {

namespace detail {

namespace {

bool valid(int port) { return port >= 1 && port <= kPorts; }

// Compares the first four characters as text, which orders versions of the form d.dd: "4.00" is
// below "4.12".
bool version_at_least(const char* v) { return state().version.compare(0, 4, v) >= 0; }

// Tries to make thunk the holder of a port and returns the code the caller sees in AX: 0 claimed,
// 1 bad port, port base or thunk, 2 no bidirectional printer, 3 claimed but the printer is not
// ready, 4 held by another thunk. The holder tests come before the printer tests, so claiming
// again gives 0 even when the printer has since gone offline.
WORD claim(int port, VxdThunk* thunk, const void* ds) {
    if (!valid(port)) return 1;
    Port& ps = port_state(port);
    Printer& p = printer(port);
    WORD result = 0;
    const WORD base = parport::port_base(port);
    if (base == 0 || base >= 0x400 || !thunk) {
        result = 1;
    } else if (ps.holder && ps.holder != thunk) {
        result = 4;
    } else if (ps.holder == thunk) {
        result = 0;  // claiming again changes nothing
    } else if (!p.present || !p.setup.bidi) {
        result = 2;
    } else {
        result = (!p.online || p.busy || p.paper_out) ? 3 : 0;
        // Reached with code 3 as well, so the thunk becomes the holder although the caller gets an
        // error. Bytes queued before the claim are dropped.
        ps.holder = thunk;
        ps.holder_ds = ds;
        ps.rx.clear();
    }
    ps.last_failure = result;
    // kCallPortMode answers for this port, so only a claim that returned 0 changes it.
    if (result == 0) state().last_claim = port;
    return result;
}

// The holder's program is the caller.
bool held_by_caller(int port, const void* ds) {
    // Compares the data segment saved at the claim, because the calls checked here use ES:DI for a
    // buffer and not for the thunk.
    return valid(port) && port_state(port).holder && port_state(port).holder_ds == ds;
}

std::vector<BYTE> device_id(int port) {
    const PrinterSetup& s = printer(port).setup;
    // A raw ID is sent as it stands, without computing a length for it.
    if (s.device_id_raw) return *s.device_id_raw;
    const std::size_t n = std::min<std::size_t>(s.device_id.size() + 2, 0xFFFF);
    std::vector<BYTE> out(n);
    // The length comes first, high byte before low, and counts its own two bytes: a 300-character
    // ID gives 302, stored as 01 2E.
    out[0] = HIBYTE(static_cast<WORD>(n));
    out[1] = LOBYTE(static_cast<WORD>(n));
    std::memcpy(out.data() + 2, s.device_id.data(), n - 2);
    return out;
}

// Copies n bytes to the caller's buffer and the same bytes to the log record. n must not exceed
// src.size(), and the buffer at ES:DI must have room for n.
void copy_out(VxdRegs& r, const std::vector<BYTE>& src, std::size_t n, CallRecord& rec) {
    if (n != 0) std::memcpy(r.es_di, src.data(), n);  // an empty reply has no bytes to point at
    rec.bytes.assign(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
}

void call(VxdRegs& r) {
    State& s = state();
    // Time may have moved since the last call: chunks that are due arrive first.
    deliver_due_chunks();

    CallRecord rec;
    rec.task = vxd::current_task();
    rec.call = r.dx;
    rec.bx = r.bx;
    rec.cx = r.cx;
    rec.caller = r.ds;
    const int port = r.bx;
    r.carry = false;
    r.ax = 0;
    // Logged at its place in the order even when a thunk call nests inside it.
    const std::size_t index = s.calls.size();
    // Later updates go through the index and not a reference, since a nested call also appends to
    // this vector and may move its elements.
    s.calls.push_back(rec);

    // A forced answer replaces the whole call: nothing is claimed, queued or written to the
    // caller's buffer, but the call is still logged.
    if (const auto f = s.forced.find(r.dx); f != s.forced.end()) {
        r.ax = f->second.ax;
        r.carry = f->second.carry;
    } else {
        switch (r.dx) {
        case kCallVersion:
            r.ax = 0x0400;
            break;
        case kCallOemVersion: {
            if (!r.es_di) {
                r.ax = 1;
                r.carry = true;
                break;
            }
            // The record is 26 characters of identification, a space and 4 of version, each padded
            // with spaces or cut to fit. Byte 31 stays zero and ends the string.
            std::vector<BYTE> rec31(32, 0);
            if (!s.id_empty) {
                std::string id = s.id;
                id.resize(26, ' ');
                std::string version = s.version;
                version.resize(4, ' ');
                std::memcpy(rec31.data(), id.data(), 26);
                rec31[26] = 0x20;
                std::memcpy(rec31.data() + 27, version.data(), 4);
                copy_out(r, rec31, 32, rec);
            } else {
                copy_out(r, rec31, 1, rec);
            }
            break;
        }
        case kCallHook:
        case kCallHookEx: {
            rec.thunk = r.es_di;
            auto* thunk = static_cast<VxdThunk*>(r.es_di);
            // The extended form needs version 4.12 and 0x81 in the high byte of BX, with the port
            // in the low byte: 0x8101 claims port 1. A call refused by these two tests never
            // reaches claim, so the port's last failure stays as it was.
            if (r.dx == kCallHookEx && !version_at_least("4.12")) {
                r.ax = 0xFFFF;
                r.carry = true;
            } else if (r.dx == kCallHookEx && HIBYTE(r.bx) != 0x81) {
                r.ax = 1;
            } else {
                r.ax = claim(r.dx == kCallHookEx ? LOBYTE(r.bx) : port, thunk, r.ds);
            }
            if (r.ax != 0) r.carry = true;
            break;
        }
        case kCallRelease: {
            rec.thunk = r.es_di;
            if (!valid(port)) {
                r.ax = 1;
                r.carry = true;
                break;
            }
            Port& ps = port_state(port);
            // Release goes by thunk and not by data segment. Only the holder's thunk frees the
            // port, while releasing a port nobody holds succeeds with AX 0.
            if (ps.holder && ps.holder != r.es_di) {
                r.ax = 1;
                r.carry = true;
                rec.violation = true;
            } else if (ps.holder) {
                ps.holder = nullptr;
                ps.holder_ds = nullptr;
                ps.rx.clear();
            }
            break;
        }
        case kCallReceive:
            if (!held_by_caller(port, r.ds) || !r.es_di) {
                // A null buffer from the holder also gets AX 0 but is not marked as a violation.
                rec.violation = !held_by_caller(port, r.ds);
                break;
            } else {
                Port& ps = port_state(port);
                // Takes no more than was asked for and leaves the rest queued: with CX 64 and 100
                // bytes waiting, 36 remain for the next call.
                const std::size_t n = std::min<std::size_t>(r.cx, ps.rx.size());
                const std::vector<BYTE> out(ps.rx.begin(), ps.rx.begin() + static_cast<std::ptrdiff_t>(n));
                ps.rx.erase(ps.rx.begin(), ps.rx.begin() + static_cast<std::ptrdiff_t>(n));
                copy_out(r, out, n, rec);
                r.ax = static_cast<WORD>(n);
            }
            break;
        case kCallTransmit: {
            // The log keeps all CX bytes offered, also when the printer takes fewer or the caller
            // is not the holder.
            if (r.es_di) rec.bytes.assign(static_cast<const BYTE*>(r.es_di), static_cast<const BYTE*>(r.es_di) + r.cx);
            if (!held_by_caller(port, r.ds)) {
                rec.violation = true;
                break;
            }
            const Printer& p = printer(port);
            if (!r.es_di || !p.present || !p.online) break;
            // AX tells the caller how many bytes were taken: with CX 500 and a limit of 256 it is
            // 256, and the rest are not passed on.
            const WORD n = std::min(r.cx, p.setup.send_limit);
            r.ax = n;
            // The log entry is complete before the printer answers (thunk calls).
            rec.ax = r.ax;
            s.calls[index] = rec;
            feed(port, Road::port_driver, static_cast<const BYTE*>(r.es_di), n);
            break;
        }
        case kCallExtendedError:
            // Any program may ask, holder or not; the answer is the result of the latest claim on
            // that port, 0 included.
            if (valid(port)) r.ax = port_state(port).last_failure;
            break;
        case kCallDataAvailable:
            if (!held_by_caller(port, r.ds)) {
                rec.violation = true;
                break;
            }
            // The cap keeps the count positive when read as a signed 16-bit number: 40000 waiting
            // bytes are reported as 32767.
            r.ax = static_cast<WORD>(std::min<std::size_t>(port_state(port).rx.size(), 0x7FFF));
            break;
        case kCallPortMode:
            // BX is ignored here. The answer is for the port last claimed with result 0, and carry
            // reports ECP, not a failure.
            if (s.last_claim == 0) {
                r.ax = 0xFFFF;
            } else {
                r.ax = printer(s.last_claim).setup.port_mode;
                r.carry = printer(s.last_claim).setup.ecp;
            }
            break;
        case kCallDeviceId: {
            if (!held_by_caller(port, r.ds)) {
                rec.violation = true;
                break;
            }
            if (!r.es_di) break;
            const std::vector<BYTE> id = device_id(port);
            // A short buffer gets the start of the ID, whose first two bytes still give the full
            // length when the ID is built from text.
            const std::size_t n = std::min<std::size_t>(r.cx, id.size());
            copy_out(r, id, n, rec);
            r.ax = static_cast<WORD>(n);
            break;
        }
        default:
            break;  // calls no program of the kit relies on: logged, AX 0
        }
    }
    rec.ax = r.ax;
    rec.carry = r.carry;
    s.calls[index] = rec;
}

const VxdEntry entry{&call};

}  // namespace

}  // namespace detail

using namespace detail;

void set_loaded(bool loaded) {
    // The flag and the installed entry have to change together, so that the state agrees with what
    // callers can reach.
    state().loaded = loaded;
    if (loaded)
        vxd::install(kDevice, &entry);
    else
        vxd::remove(kDevice);
}

void set_identification(const std::string& id26, const std::string& version4) {
    state().id = id26;
    // The version also decides whether kCallHookEx is accepted, not only what kCallOemVersion
    // reports.
    state().version = version4;
}

void set_identification_empty(bool empty) { state().id_empty = empty; }

// Kept per call number until cleared; forcing the same call again replaces its answer.
void force_answer(WORD call, WORD ax, bool carry) { state().forced[call] = Forced{ax, carry}; }
void clear_forced_answers() { state().forced.clear(); }

// These three check the port first, so a number out of range gives null or 0 and does not reach
// port_state.
const VxdThunk* holder(int port) { return valid(port) ? port_state(port).holder : nullptr; }
std::size_t pending_bytes(int port) { return valid(port) ? port_state(port).rx.size() : 0; }
std::uint64_t dropped_bytes(int port) { return valid(port) ? port_state(port).dropped : 0; }

// Returns the live log, so later calls and clear_calls change what the reference shows.
const std::vector<CallRecord>& calls() { return state().calls; }
void clear_calls() { state().calls.clear(); }

std::string describe_calls() {
    std::string out;
    char line[96];
    for (const auto& c : state().calls) {
        std::snprintf(line, sizeof line, "task %u %02Xh BX=%04X CX=%04X -> AX=%04X CF=%d%s\n", c.task, c.call, c.bx,
                      c.cx, c.ax, c.carry ? 1 : 0, c.violation ? " violation" : "");
        out += line;
    }
    return out;
}

void advance(std::uint32_t ms) {
    // Step from one chunk's time to the next, so each arrives at its own tick.
    std::uint32_t left = ms;
    for (;;) {
        deliver_due_chunks();
        std::uint32_t step = left;
        const DWORD now = GetTickCount();
        for (int port = 1; port <= kPorts; ++port) {
            const auto& pending = port_state(port).pending;
            if (pending.empty()) continue;
            // The signed difference stays right when the tick counter wraps: due 0x10 and now
            // 0xFFFFFFF0 give 32.
            const auto wait = static_cast<std::int32_t>(pending.front().due - now);
            if (wait > 0) step = std::min(step, static_cast<std::uint32_t>(wait));
        }
        // The step is 0 only when no time is left. Any clock mode but Virtual is not moved from
        // here, so only chunks already due are delivered.
        if (step == 0 || clock_mode() != ClockMode::Virtual) break;
        // With 100 ms to pass and chunks due in 30 and 70, the steps are 30, 40 and 30.
        clock_advance_ms(step);
        left -= step;
    }
    deliver_due_chunks();
}

void deliver_due() { deliver_due_chunks(); }

}  // namespace win::vpd

namespace win::vxd {
const VxdEntry* bidi_entry() { return &vpd::detail::entry; }
}  // namespace win::vxd
