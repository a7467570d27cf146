#include "driver/core/colorstate.h"

#include "platform/kernel/reset.h"

namespace morvexa {

ColorModuleState gColor;

namespace {
void ResetColorModule() { gColor = ColorModuleState{}; }
win::ResetRegistration reset(&ResetColorModule);
}  // namespace

}  // namespace morvexa
