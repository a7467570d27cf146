/*
 * Wraps the calls to the virtual port driver as plain functions. VpdClientInit prepares a client,
 * GETVXDENTRYPOINT finds the driver's entry, and the later calls load registers, go through
 * far_call and turn the Outcome into a result. Without an entry they fail quietly with -1 or 0.
 * Received data is announced the other way, through the client's thunk and ASMCALLBACKRX to the
 * routine stored at the last claim or release.
 */
#include "vpdif/vpdif.h"

#include <algorithm>

namespace vpdif {

namespace {

enum : WORD {
    kVersion = 0x00,
    kOemVersion = 0x10,
    kHook = 0x11,
    kRelease = 0x12,
    kReceive = 0x13,
    kTransmit = 0x14,
    kExtendedError = 0x15,
    kDataAvailable = 0x16,
    kHookEx = 0x17,
    kPortMode = 0x1C,
    kDeviceId = 0x1F,
};

// What a result of "no entry point" is: -1, or 0 for byte counts.
enum class NoEntry { minus_one, zero };

// ax and carry mean something only when called is true; the result helpers test that first.
struct Outcome {
    bool called = false;
    WORD ax = 0;
    bool carry = false;
};

// The call number travels in DX and the client's address in DS; callers add the other registers
// they need.
win::VxdRegs load(VpdClient& c, WORD call) {
    win::VxdRegs r;
    r.dx = call;
    r.ds = &c;
    return r;
}

Outcome far_call(VpdClient& c, win::VxdRegs& r) {
    // A client whose entry was never found gets an empty Outcome, so wrappers need no check of
    // their own.
    if (!c.entry || !c.entry->call) return {};
    c.entry->call(r);
    return Outcome{true, r.ax, r.carry};
}

Outcome plain(VpdClient& c, WORD call, WORD port) {
    win::VxdRegs r = load(c, call);
    r.bx = port;
    return far_call(c, r);
}

Outcome with_buffer(VpdClient& c, WORD call, void* buffer, WORD count, WORD port) {
    win::VxdRegs r = load(c, call);
    r.bx = port;
    r.cx = count;
    r.es_di = buffer;
    return far_call(c, r);
}

// Claims and releases: the routine goes into the slot first, ES:DI is the thunk.
Outcome with_thunk(VpdClient& c, WORD call, VpdReceiveProc routine, WORD bx) {
    // Filled in before the call, so a callback that comes while the driver is still working
    // already finds its routine. The driver is given the thunk's address, so the client must stay
    // where it is while hooked.
    c.receive = routine;
    c.thunk.enter = &ASMCALLBACKRX;
    c.thunk.context = &c;
    win::VxdRegs r = load(c, call);
    r.bx = bx;
    r.es_di = &c.thunk;
    return far_call(c, r);
}

INT16 ax_result(const Outcome& o, NoEntry none = NoEntry::minus_one) {
    // Byte counts use 0 here, so that a missing driver looks like nothing transferred and not like
    // a negative length.
    if (!o.called) return none == NoEntry::zero ? 0 : -1;
    return static_cast<INT16>(o.ax);
}

INT16 carry_result(const Outcome& o, INT16 ok) {
    if (!o.called || o.carry) return -1;
    return ok;
}

// A count the port driver claims to have written is never more than the room given.
INT16 count_result(const Outcome& o, WORD count) {
    if (!o.called) return 0;
    // With room for 2048 bytes, a reported 5000 is returned as 2048, so a caller may use the
    // result as an index into its buffer.
    return static_cast<INT16>(std::min(o.ax, count));
}

}  // namespace

void VpdClientInit(VpdClient& client, void* data_segment) {
    // Clears the entry as well, so GETVXDENTRYPOINT must follow. The thunk points back at this
    // very object; a copy would still refer to the old one.
    client = VpdClient{};
    client.data_segment = data_segment;
    client.thunk.enter = &ASMCALLBACKRX;
    client.thunk.context = &client;
}

INT16 GETVXDENTRYPOINT(VpdClient& client) {
    win::VxdRegs r;
    r.ax = win::vxd::kGetDeviceEntryPoint;
    r.bx = kVpdDevice;
    r.es_di = nullptr;
    win::Int2Fh(r);
    // A null ES:DI means the driver is not loaded; an entry found earlier is then left as it was.
    if (!r.es_di) return -1;
    client.entry = static_cast<const win::VxdEntry*>(r.es_di);
    return 0;
}

INT16 GETVXDVERSION(VpdClient& client) {
    win::VxdRegs r = load(client, kVersion);
    const Outcome o = far_call(client, r);
    // An error is flagged by carry, so AX is looked at only without it.
    return o.carry ? -1 : ax_result(o);
}

INT16 GETVXDOEMVERSION(VpdClient& client, void* buffer) {
    win::VxdRegs r = load(client, kOemVersion);
    r.es_di = buffer;
    return carry_result(far_call(client, r), 0);
}

INT16 HOOKVXDOEMCALLBACK(VpdClient& client, VpdReceiveProc routine, WORD port) {
    return ax_result(with_thunk(client, kHook, routine, port));
}

INT16 RELEASEVXDOEMCALLBACK(VpdClient& client, VpdReceiveProc routine, WORD port) {
    return carry_result(with_thunk(client, kRelease, routine, port), 0);
}

INT16 GETVXDOEMRXDATA(VpdClient& client, void* buffer, WORD count, WORD port) {
    return count_result(with_buffer(client, kReceive, buffer, count, port), count);
}

INT16 PUTVXDOEMTXDATA(VpdClient& client, const void* bytes, WORD count, WORD port) {
    // The port driver only reads the bytes.
    return ax_result(with_buffer(client, kTransmit, const_cast<void*>(bytes), count, port), NoEntry::zero);
}

INT16 GETVXDOEMEXTENDEDERROR(VpdClient& client, WORD port) { return ax_result(plain(client, kExtendedError, port)); }

INT16 CHECKVXDDATAAVAILABLE(VpdClient& client, WORD port) {
    return ax_result(plain(client, kDataAvailable, port), NoEntry::zero);
}

INT16 HOOKVXDOEMCALLBACKEX(VpdClient& client, VpdReceiveProc routine, WORD port_word) {
    return ax_result(with_thunk(client, kHookEx, routine, port_word));
}

LONG GETVXDPORTMODE(VpdClient& client) {
    win::VxdRegs r = load(client, kPortMode);
    const Outcome o = far_call(client, r);
    if (!o.called) return -1;
    // AX fills the low word and carry the high one: AX 3 with carry set gives 10003h. -1 is kept
    // for a missing entry.
    return static_cast<LONG>(win::MAKELONG(o.ax, o.carry ? 1 : 0));
}

INT16 GETVXDDEVICEID(VpdClient& client, void* buffer, WORD count, WORD port) {
    return count_result(with_buffer(client, kDeviceId, buffer, count, port), count);
}

// The last two characters of these names are the hexadecimal call number.
INT16 VXDCALL18(VpdClient& client, WORD port) { return ax_result(plain(client, 0x18, port)); }
INT16 VXDCALL19(VpdClient& client, WORD port) { return ax_result(plain(client, 0x19, port)); }
INT16 VXDCALL1A(VpdClient& client, WORD port) { return ax_result(plain(client, 0x1A, port)); }
INT16 VXDCALL23(VpdClient& client, WORD port) { return ax_result(plain(client, 0x23, port)); }

INT16 VXDCALL1B(VpdClient& client, void* buffer, WORD count, WORD port) {
    return ax_result(with_buffer(client, 0x1B, buffer, count, port));
}
INT16 VXDCALL1D(VpdClient& client, void* buffer, WORD count, WORD port) {
    return ax_result(with_buffer(client, 0x1D, buffer, count, port));
}
INT16 VXDCALL1E(VpdClient& client, void* buffer, WORD count, WORD port) {
    return ax_result(with_buffer(client, 0x1E, buffer, count, port));
}
INT16 VXDCALL20(VpdClient& client, void* buffer, WORD count, WORD port) {
    return ax_result(with_buffer(client, 0x20, buffer, count, port));
}
INT16 VXDCALL22(VpdClient& client, void* buffer, WORD count, WORD port) {
    return ax_result(with_buffer(client, 0x22, buffer, count, port));
}
INT16 VXDCALL21(VpdClient& client, void* buffer, WORD count, WORD port) {
    const Outcome o = with_buffer(client, 0x21, buffer, count, port);
    // Carry counts as failure here, whereas the calls above pass AX on regardless.
    return o.carry ? -1 : ax_result(o);
}

void ASMCALLBACKRX(win::VxdThunk* thunk) {
    if (!thunk || !thunk->context) return;
    auto* client = static_cast<VpdClient*>(thunk->context);
    // The routine receives the data segment given to VpdClientInit, not the client.
    if (client->receive) client->receive(client->data_segment);
}

void VXDBREAKPOINT() { win::vxd::breakpoint_trap(); }

}  // namespace vpdif
