// A fresh start for the layer. Each platform module that keeps process-wide
// state (tables of handles, atoms, the clock, the module registry, ...) registers
// a reset hook at start-up; tests call reset_layer() between cases, which is
// what "Windows was restarted" means here.
#pragma once

namespace win {

using ResetHook = void (*)();

// Hooks run in registration order. Registering the same hook twice is harmless.
void register_reset_hook(ResetHook hook);
void reset_layer();

// Registers a hook from a static initialiser: `static win::ResetRegistration r(&my_reset);`
struct ResetRegistration {
    explicit ResetRegistration(ResetHook hook) { register_reset_hook(hook); }
};

}  // namespace win
