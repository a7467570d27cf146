// The colour line buffer's layout and the plane dither (internal).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

// Two halves (row and seed, alternating) and the coded output behind them.
// Kind 3: a half is one row of R, G, B triplets. Kind 1: a half is three
// plane rows of `row` bytes each, and the output holds one coded plane row
// per plane, `outBytes` each.
struct ColorLineLayout {
    std::uint32_t row = 0;
    std::uint32_t half = 0;
    std::uint32_t out = 0;
    std::uint32_t outBytes = 0;
    std::uint32_t size = 0;
};
ColorLineLayout ColorLineFor(int kind, std::uint32_t width, bool compressing);

// Dithers plane k of a colour row by the page's resolution (600: patterns,
// types 3-5 on a landscape HP-GL/2 page; else the 8x8 table).
void DitherColorPlane(PDEVICE* pdev, int k, const BYTE* plane, BYTE* bits, std::int32_t x, std::int32_t y, int pixels);

}  // namespace morvexa
