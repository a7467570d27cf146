// PENDING stand-ins: see gfx_pending.h.
#include "driver/graphics/gfx_pending.h"

#include "platform/kernel/reset.h"

namespace morvexa {

// HP-GL/2 vector output is not built yet: a vector page draws nothing and
// each call reports what the finished output reports for a figure it sent.
INT16 HpglBitBlt(PDEVICE*, INT16, INT16, void*, INT16, INT16, INT16, INT16, DWORD, void*, win::DRAWMODE*, INT16) {
    return 1;
}
INT16 HpglOutput(PDEVICE*, INT16, INT16, win::GPOINT*, void*, void*, win::DRAWMODE*, win::GRECT*) { return 1; }
DWORD HpglPixel(PDEVICE*, INT16, INT16, DWORD, win::DRAWMODE*) { return 1; }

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
