// Virtual device drivers as 16-bit protected-mode code reaches them: INT 2Fh
// function 1684h gives the API entry point of a VxD by its device number, and
// the program makes far calls into that entry with its arguments in registers.
//
// There is no real interrupt and no real far call here. A register set is a
// record; ES:DI is a far pointer, which is a native pointer in this layer. A
// code address handed across (the entry point a VxD gives out, the receive
// thunk a program hands in) is a record whose first member is the code, so
// ES:DI always points at data and a far call is a call through that member.
#pragma once

#include <string>

#include "platform/kernel/types.h"

namespace win {

struct VxdRegs {
    WORD ax = 0;
    WORD bx = 0;
    WORD cx = 0;
    WORD dx = 0;
    void* es_di = nullptr;  // ES:DI, 0:0 is nullptr
    // DS: the calling program's data segment. A VxD sees the caller's whole
    // register set; bi-di.386 tells its clients apart by it.
    const void* ds = nullptr;
    bool carry = false;     // CF on return
};

// A VxD's protected-mode API entry: what ES:DI points at after INT 2Fh 1684h.
struct VxdEntry {
    void (*call)(VxdRegs& regs);
};

// A program's interrupt-style callback (called with IRET semantics: it must
// leave the interrupted code's state alone). `context` is what the code would
// find through its own data segment.
struct VxdThunk {
    void (*enter)(VxdThunk* self);
    void* context;
};

// INT 2Fh, the multiplex interrupt. Serves AX = 1684h (get device API entry
// point): BX = device number, ES:DI = the entry or left as it was when the
// device is not loaded. Other functions leave the registers alone.
void Int2Fh(VxdRegs& regs);

}  // namespace win

namespace win::vxd {

constexpr WORD kGetDeviceEntryPoint = 0x1684;

// The devices INT 2Fh 1684h knows. A reset leaves only the layer's own
// simulated drivers loaded (bi-di.386 as device 000Fh). Tests may put a fake
// entry in place of a device or unload it.
void install(WORD device, const VxdEntry* entry);
void remove(WORD device);
const VxdEntry* entry_of(WORD device);

// The breakpoint trap (INT 3) of 16-bit code: there is no debugger here, so it
// only counts.
void breakpoint_trap();
unsigned breakpoint_count();

// The task that is making a VxD call, for the logs (USER's current task).
WORD current_task();

}  // namespace win::vxd
