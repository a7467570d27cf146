// The halftone cache: the HalftonePattern resources (type 261) of the driver,
// one of them in memory at a time. REALIZEOBJECT takes the 600-dpi brush
// dither from it; the DIB halftone writers their screens.
#pragma once

#include <cstdint>

#include "driver/core/modstate.h"
#include "driver/graphics/screen_matrices.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::INT16;
using win::WORD;

// Loads `bytes` bytes of resource `id` into the cache unless the cache holds
// it already. A resource that cannot be found, is shorter than `bytes` or
// does not fit the cache leaves the old contents and id.
void LoadHalftonePattern(WORD id, DWORD bytes);

// The cache and the id it holds (0: none).
inline const BYTE* HalftoneCache() { return gModule.halftone.abPattern; }
inline WORD HalftoneCacheId() { return gModule.halftone.wId; }

}  // namespace morvexa
