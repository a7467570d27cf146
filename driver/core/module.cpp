// MORVEXA's entry in the layer's code registry: module files whose code link
// is "MORVEXA" (the driver, MORVEXA.DRV) bind to this code. The loader runs
// MorvexaEntry at load, WEP at the last FreeLibrary and then the reset, so a
// reload starts from a zeroed module state.
#include "driver/core/modstate.h"
#include "driver/core/startup.h"
#include "platform/module/registry.h"

namespace morvexa {
namespace {

const win::module::Export kExports[] = {
    {23, "WEP", win::module::proc(&WEP), "WEP"},
};

const win::module::CodeDescriptor kCode{
    .link = "MORVEXA",
    .kind = win::module::CodeKind::Library,
    .lib_main = &MorvexaEntry,
    .wep = &WEP,
    .exports = kExports,
    .reset = &ResetModuleState,
    .heap_size = 0x1000,
};

const win::module::CodeRegistration kRegistration(kCode);

}  // namespace
}  // namespace morvexa
