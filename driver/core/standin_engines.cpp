// PENDING: stand-ins of the band engines (see standin_engines.h).
#include "driver/core/standin_engines.h"

#include "platform/include/winres.h"
#include "platform/user/user.h"

namespace morvexa {

void OutputBand(PDEVICE*) {}
std::int16_t AllocSeedRowBuffers(PDEVICE*) { return 0; }
void FreeSeedRowBuffers(PDEVICE*) {}
void FreeRowBuffers(PDEVICE*) {}
void AllocColorPlaneBuffers(PDEVICE*) {}

void ShowNotEnoughMemory() {
    win::MessageBox(0, "Not enough memory", "Warning", win::MB_SYSTEMMODAL | win::MB_ICONHAND);
}

// With wColor other than 2 the screening fields are not looked at. With wColor 2 and wScreening 0
// the answer is 1 even when bHpgl2 is set, since that flag only splits 2 from 3.
std::int16_t GetColorKind(const PDEVICE* pdev) {
    if (pdev->colorState.wColor != 2) return 0;
    if (pdev->page.wScreening == 0) return 1;
    return pdev->page.bHpgl2 ? 3 : 2;
}

}  // namespace morvexa
