// PENDING: what the raster tiles call in the graphics entry points
// (driver/graphics/gfx_entry.h, being built beside this), with its real
// signature. hpgl_pending.cpp holds a weak stand-in that the real
// definition replaces at link time; the file goes away when it lands.
#pragma once

#include <cstdint>

#include "platform/gdi/gdidefs.h"

namespace morvexa {

// BitBlt onto a band or memory bitmap header `dest`; colourWord 2 is the
// colour road. 0 when the destination has no bits.
win::INT16 BlitToBand(void* dest, std::int32_t DestX, std::int32_t DestY, void* lpSrcDev, std::int32_t SrcX,
                      std::int32_t SrcY, std::int32_t xExt, std::int32_t yExt, win::DWORD Rop3, void* lpPBrush,
                      win::DRAWMODE* lpDrawMode, win::INT16 colourWord);

}  // namespace morvexa
