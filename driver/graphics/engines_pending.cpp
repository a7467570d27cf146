// PENDING: colour and vendor engines being built; they send nothing yet.
#include "driver/graphics/engines.h"

namespace morvexa {
int OutputRgbBand(PDEVICE*) { return kEngineSent; }
int OutputMonoBandVendor(PDEVICE*) { return kEngineNoMemory; }
int OutputCmyBand2048(PDEVICE*) { return kEngineSent; }
int OutputCmykBand(PDEVICE*) { return kEngineSent; }
void AllocColorPlaneBuffers(PDEVICE*) {}
void FreeRowBuffers(PDEVICE*) {}
int AllocSeedRowBuffers(PDEVICE*) { return -1; }
void FreeSeedRowBuffers(PDEVICE*) {}
}  // namespace morvexa
