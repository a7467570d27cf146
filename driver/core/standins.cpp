// Stand-ins with the real signatures of routines later parts of the driver
// own (see standins.h). Each does the least its callers rely on; the part
// named above each group replaces it and deletes it here.
#include "driver/core/standins.h"

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/memory.h"

namespace morvexa {

// ---- font downloads and metrics ----

void ResetFontDownloadState(PDEVICE*) {}
LONG SumPermanentFontMemory(PDEVICE*) { return 0; }
std::int16_t GetFontMetricsTable(PDEVICE*, const void*, void*, std::int16_t) { return 0; }
void SelectPclColor(PDEVICE*, win::DWORD, std::int16_t) {}

}  // namespace morvexa
