// The one-bit span filler: pattern fills of the mono band (and of 1-bit
// memory bitmaps) with a brush's 16 x 16 dither, when the tuning key myScan
// hands them to the driver instead of GDI.
#pragma once

#include <cstdint>

#include "driver/core/bandgeom.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::INT16;
using win::WORD;

// One scanline record: points[0].y is the row, every later point one span
// [x, y). dither: 16 rows of 2 bytes, row y mod 16, the first byte pixels
// x mod 16 = 0..7, bit 7 first; 1 is white. The draw mode's Rop2 combines
// pattern and destination. Always 1; spans and rows outside the bitmap are
// clipped away.
INT16 FillScanlineSpans(const BandBitmap& dest, std::int32_t count, const win::GPOINT* points,
                        const BYTE* dither, const win::DRAWMODE* dm);

}  // namespace morvexa
