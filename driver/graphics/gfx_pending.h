// PENDING: calls of the graphics entry points into pieces that are being
// built elsewhere, with their real signatures. Each definition in
// gfx_pending.cpp is a stand-in that answers as the finished piece would for a
// page that never reaches it (raster pages only), and goes away when the
// piece lands.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::INT16;
using win::WORD;

namespace layer {
// The task stack's free bytes above its limit. PENDING in the KERNEL layer:
// the task stacks are 1 MB fibers, so the stand-in reports them as ample
// unless a test sets a budget.
std::uint32_t StackBytesFree();
// Tests: a budget in bytes (0xFFFFFFFF: ample, the default after a reset).
void SetStackBudget(std::uint32_t bytes);
}  // namespace layer

}  // namespace morvexa
