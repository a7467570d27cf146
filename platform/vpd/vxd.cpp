#include "platform/vpd/vxd.h"

#include <map>

#include "platform/kernel/reset.h"
#include "platform/user/user.h"

namespace win::vxd {

// The simulated bi-di.386 registers itself here (bidi.cpp).
const VxdEntry* bidi_entry();
constexpr WORD kBidiDevice = 0x000F;

namespace {

struct State {
    std::map<WORD, const VxdEntry*> devices;
    unsigned breakpoints = 0;
};

State& state() {
    static State s;
    return s;
}

void reset_vxd() {
    State& s = state();
    s.devices.clear();
    s.devices[kBidiDevice] = bidi_entry();
    s.breakpoints = 0;
}
const ResetRegistration registration(&reset_vxd);

// The first reset may come after the first INT 2Fh (a program run without a
// reset): load the drivers on first use as well.
State& loaded() {
    static const bool once = (reset_vxd(), true);
    (void)once;
    return state();
}

}  // namespace

void install(WORD device, const VxdEntry* entry) {
    if (entry)
        loaded().devices[device] = entry;
    else
        loaded().devices.erase(device);
}

void remove(WORD device) { loaded().devices.erase(device); }

const VxdEntry* entry_of(WORD device) {
    const auto& d = loaded().devices;
    const auto it = d.find(device);
    return it == d.end() ? nullptr : it->second;
}

void breakpoint_trap() { ++loaded().breakpoints; }
unsigned breakpoint_count() { return loaded().breakpoints; }

WORD current_task() { return GetCurrentTask(); }

}  // namespace win::vxd

namespace win {

void Int2Fh(VxdRegs& regs) {
    if (regs.ax != vxd::kGetDeviceEntryPoint) return;
    if (const VxdEntry* e = vxd::entry_of(regs.bx)) regs.es_di = const_cast<VxdEntry*>(e);
}

}  // namespace win
