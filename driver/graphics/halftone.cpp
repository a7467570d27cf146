// The halftone cache (halftone.h).
#include "driver/graphics/halftone.h"

#include <cstring>

#include "platform/module/resource.h"

namespace morvexa {

// Fills the one shared buffer in gModule from a resource of the driver's own module. Both size
// checks run before the copy and the id is stored after it, so a failed load leaves a matching
// pair; id 0 never counts as a hit.
void LoadHalftonePattern(WORD id, DWORD bytes) {
    HalftoneCacheState& cache = gModule.halftone;
    if (cache.wId == id && id != 0) return;
    if (bytes > sizeof cache.abPattern) return;
    const win::HINSTANCE instance = gModule.startup.gInstance;
    const win::HRSRC res = win::FindResource(instance, win::MAKEINTRESOURCE(id),
                                             win::MAKEINTRESOURCE(dither::kHalftoneResourceType));
    if (!res || win::SizeofResource(instance, res) < bytes) return;
    const win::HGLOBAL h = win::LoadResource(instance, res);
    if (!h) return;
    if (const void* p = win::LockResource(h)) {
        std::memcpy(cache.abPattern, p, bytes);
        cache.wId = id;
        win::UnlockResource(h);
    }
    win::FreeResource(h);
}

}  // namespace morvexa
