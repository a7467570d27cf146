// A fresh start for the layer. Each platform module that keeps process-wide
// state (tables of handles, atoms, the clock, the module registry, ...) registers
// a reset hook at start-up; tests call reset_layer() between cases, which is
// what "Windows was restarted" means here.
#pragma once

#include <string>

namespace win {

using ResetHook = void (*)();

// Hooks run in registration order. Registering the same hook twice is harmless.
void register_reset_hook(ResetHook hook);
void reset_layer();

// Registers a hook from a static initialiser: `static win::ResetRegistration r(&my_reset);`
struct ResetRegistration {
    explicit ResetRegistration(ResetHook hook) { register_reset_hook(hook); }
};

// Hooks that reset_layer() runs before every reset hook, while the layer is
// still whole: winding down the tasks that still run, whose code goes on to
// use its memory blocks, windows and files on its way out.
void register_wind_down_hook(ResetHook hook);

struct WindDownRegistration {
    explicit WindDownRegistration(ResetHook hook) { register_wind_down_hook(hook); }
};

// What must hold when a test ends (no spool job left open, no layer failure
// left unreported, ...): each check returns "" or a report. The test fixture
// runs them before it resets the layer.
using EndCheck = std::string (*)();
void register_end_check(EndCheck check);
std::string run_end_checks();  // the reports of every failing check, joined

struct EndCheckRegistration {
    explicit EndCheckRegistration(EndCheck check) { register_end_check(check); }
};

}  // namespace win
