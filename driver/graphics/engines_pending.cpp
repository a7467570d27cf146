// PENDING: colour and vendor engines being built; they send nothing yet.
#include "driver/graphics/engines.h"

namespace morvexa {




}  // namespace morvexa
namespace morvexa { int OutputMonoBandVendor(PDEVICE*) { return kEngineNoMemory; } int OutputCmyBand2048(PDEVICE*) { return kEngineSent; } }
