#include "driver/core/modstate.h"

#include "platform/kernel/reset.h"

namespace morvexa {

ModuleState gModule{};

void ResetModuleState() { gModule = ModuleState{}; }

namespace {
// A restarted layer means a fresh Windows, in which the driver was never loaded.
const win::ResetRegistration kReset(&ResetModuleState);
}  // namespace

}  // namespace morvexa
