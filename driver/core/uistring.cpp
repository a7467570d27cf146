#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"

namespace morvexa {

char* LoadUiString(win::UINT16 id, int slot) {
    if (slot < 0 || slot >= kUiSlotCount) slot = 0;
    char* buffer = gModule.controls.uiSlots[slot];
    buffer[0] = '\0';
    // A library that failed to load is an error code, not an instance.
    const win::HINSTANCE lib = gModule.startup.gLanguageLibrary;
    if (lib >= 32) layer::LoadString(lib, id, buffer, kUiSlotSize);
    return buffer;
}

}  // namespace morvexa
