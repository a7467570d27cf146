// PENDING stand-ins: see gfx_pending.h.
#include "driver/graphics/gfx_pending.h"

#include "platform/kernel/reset.h"

namespace morvexa {

namespace layer {
namespace {
// Stands for the layer's own record of the task stack (process-wide, like
// the layer's fault points); reset with the layer.
std::uint32_t gStackBudget = 0xFFFFFFFFu;
void ResetStackBudget() { gStackBudget = 0xFFFFFFFFu; }
const win::ResetRegistration kReset(&ResetStackBudget);
}  // namespace

std::uint32_t StackBytesFree() { return gStackBudget; }
void SetStackBudget(std::uint32_t bytes) { gStackBudget = bytes; }
}  // namespace layer

}  // namespace morvexa
