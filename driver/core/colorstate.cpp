#include "driver/core/colorstate.h"

#include "driver/core/modstate.h"

namespace morvexa {

// The colour state lives in the one module state, so that a reload of the
// driver starts it afresh with everything else.
ColorModuleState& gColor = gModule.color;

}  // namespace morvexa
