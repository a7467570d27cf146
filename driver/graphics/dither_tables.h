// The threshold tables of the colour dithers (kind 1 rows and the method 2048
// planes).
//
// The 300-dpi table is an 8x8 ordered table given value by value. The 600-dpi
// patterns are built by one rule from their given first rows (see
// dither_tables.cpp); nothing else of them is fixed by the printer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace morvexa {

extern const std::array<std::uint8_t, 64> kDither8x8;

struct ThresholdPattern {
    int width;
    int height;
    int xOffset;
    int yOffset;
    std::span<const std::uint8_t> table;  // height rows of width bytes
};

// Pattern types 0, 1, 2 (and 100 and more): 36 x 12; 3, 4, 5: 12 x 36;
// 99: 16 x 16.
const ThresholdPattern& PatternForType(int type);

}  // namespace morvexa
