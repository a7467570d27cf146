// The client of the bi-directional port driver bi-di.386, shared by the
// printer driver, VKDIAG and VKSTATUS.
//
// Each wrapper loads the port driver's registers (DX call, BX port, CX count,
// ES:DI buffer or the receive thunk, DS the program's data segment), makes one
// far call into the entry point that INT 2Fh 1684h gave for device 000Fh, and
// turns the outcome into a 16-bit result. Before the entry point is known no
// wrapper calls anything: the result is -1, and 0 for the wrappers that
// answer byte counts (13h, 14h, 16h, 1Fh), so no caller takes "no driver" for
// data.
//
// One VpdClient per program instance (the driver keeps its own in its module
// state): the entry point, the one receive-routine slot shared by all ports,
// and the thunk the port driver calls when printer data has arrived. Every
// claim and release writes its routine into the slot before the call, so the
// last one wins.
#pragma once

#include <cstddef>

#include "platform/kernel/types.h"
#include "platform/vpd/vxd.h"

namespace vpdif {

using win::BYTE;
using win::DWORD;
using win::INT16;
using win::LONG;
using win::WORD;

// The identification record of call 10h (callers pass at least 128 bytes).
#pragma pack(push, 1)
struct VpdOemVersionRecord {
    char achId[26];        // "ZWVARNOCK VPD KELDO Driver", not terminated
    BYTE bReserved;
    char abVersion[4];     // "d.dd", first character most significant
};
#pragma pack(pop)
static_assert(sizeof(VpdOemVersionRecord) == 31);
static_assert(offsetof(VpdOemVersionRecord, achId) == 0);
static_assert(offsetof(VpdOemVersionRecord, bReserved) == 26);
static_assert(offsetof(VpdOemVersionRecord, abVersion) == 27);

constexpr WORD kVpdDevice = 0x000F;
constexpr std::size_t kOemVersionBuffer = 128;

// The program's receive routine; the thunk calls it with the program's data
// segment (what VpdClientInit was given) and passes nothing else.
using VpdReceiveProc = void (*)(void* data_segment);

struct VpdClient {
    const win::VxdEntry* entry = nullptr;  // 0:0 until GETVXDENTRYPOINT found it
    VpdReceiveProc receive = nullptr;      // the receive-routine slot
    void* data_segment = nullptr;
    win::VxdThunk thunk{};                 // what claims and releases pass in ES:DI
};

// A fresh client: no entry point, empty slot. The client must stay where it
// is while it holds a port (the port driver keeps the thunk's address).
void VpdClientInit(VpdClient& client, void* data_segment);

// 0 and the entry point stored when bi-di.386 answered; -1 when it is not
// loaded (the stored entry is left as it was).
INT16 GETVXDENTRYPOINT(VpdClient& client);
// 00h: AX, or -1 on carry.
INT16 GETVXDVERSION(VpdClient& client);
// 10h into `buffer` (at least kOemVersionBuffer bytes): 0, or -1 on carry.
INT16 GETVXDOEMVERSION(VpdClient& client, void* buffer);
// 11h: the claim result as the port driver answered (carry not looked at):
// 0 claimed, 1 port not available, 2 not bi-directional or not responding,
// 3 busy or off line, 4 held by another program, other: wrong port driver.
INT16 HOOKVXDOEMCALLBACK(VpdClient& client, VpdReceiveProc routine, WORD port);
// 12h: 0, or -1 on carry.
INT16 RELEASEVXDOEMCALLBACK(VpdClient& client, VpdReceiveProc routine, WORD port);
// 13h: bytes copied into buffer, never more than count.
INT16 GETVXDOEMRXDATA(VpdClient& client, void* buffer, WORD count, WORD port);
// 14h: bytes sent.
INT16 PUTVXDOEMTXDATA(VpdClient& client, const void* bytes, WORD count, WORD port);
// 15h: AX.
INT16 GETVXDOEMEXTENDEDERROR(VpdClient& client, WORD port);
// 16h: not 0 while received bytes wait.
INT16 CHECKVXDDATAAVAILABLE(VpdClient& client, WORD port);
// 17h with BX = the port word unchanged (8100h + port): the claim result.
INT16 HOOKVXDOEMCALLBACKEX(VpdClient& client, VpdReceiveProc routine, WORD port_word);
// 1Ch: low word AX (0 nibble, 1 byte, else error), high word 1 when the
// carry was set (an ECP chip). -1 without an entry point.
LONG GETVXDPORTMODE(VpdClient& client);
// 1Fh: bytes copied, never more than count.
INT16 GETVXDDEVICEID(VpdClient& client, void* buffer, WORD count, WORD port);

// Pass-through calls of the diagnostics program: AX as returned.
INT16 VXDCALL18(VpdClient& client, WORD port);
INT16 VXDCALL19(VpdClient& client, WORD port);
INT16 VXDCALL1A(VpdClient& client, WORD port);
INT16 VXDCALL23(VpdClient& client, WORD port);
INT16 VXDCALL1B(VpdClient& client, void* buffer, WORD count, WORD port);
INT16 VXDCALL1D(VpdClient& client, void* buffer, WORD count, WORD port);
INT16 VXDCALL1E(VpdClient& client, void* buffer, WORD count, WORD port);
INT16 VXDCALL20(VpdClient& client, void* buffer, WORD count, WORD port);
INT16 VXDCALL22(VpdClient& client, void* buffer, WORD count, WORD port);
// 21h: AX, or -1 on carry.
INT16 VXDCALL21(VpdClient& client, void* buffer, WORD count, WORD port);

// The receive thunk: what the port driver calls when printer data has
// arrived. Calls the routine in the client's slot, if any.
void ASMCALLBACKRX(win::VxdThunk* thunk);

// The breakpoint the programs keep for debugging: a no-op trap of the layer.
void VXDBREAKPOINT();

}  // namespace vpdif
