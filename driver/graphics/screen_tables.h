// The tables of the driver's CMYK separation and screening. Every table is
// made at compile time by the rule written beside it in screen_tables.cpp,
// through the values the printer's screens are known to need.
#pragma once

#include <array>
#include <cstdint>

namespace morvexa {

// Under-colour removal by w = min(cyan, magenta, yellow): four-bit mode
// (add cyan, add magenta, add yellow, black) and two-level mode (add, black).
struct UnderColour4 {
    std::uint8_t addC, addM, addY, black;
};
struct UnderColour2 {
    std::uint8_t add, black;
};
extern const std::array<UnderColour4, 256> kUnderColour4;
extern const std::array<UnderColour2, 255> kUnderColour2;

// Black-only weights of device red, green and blue (they add up to v).
extern const std::array<std::uint8_t, 256> kWeightRed, kWeightGreen, kWeightBlue;

// Two-level cell screen: per level the pattern codes of rows 0-1 and 2-3 and
// the noise step; the code-to-rows pattern; the row noise.
struct CellLevel {
    std::uint8_t a, b, step;
};
extern const std::array<CellLevel, 256> kCellLevel;
extern const std::array<std::uint8_t, 256> kCellPattern;
extern const std::array<std::uint8_t, 256> kRowNoise;

// Four-bit phase screens: per cell the window [low, high) and the level
// column; screen 0 black 8x8, 1 cyan 20x20, 2 magenta 20x20, 3 yellow 6x6.
struct PhaseCell {
    std::uint8_t low, high, column;
};
struct PhaseScreen {
    int width, height;
    const PhaseCell* cells;  // height rows of width cells
    const std::uint8_t* levels;  // 256 levels x 4 columns, even values 0..14
};
const PhaseScreen& PhaseScreenFor(int screen);

}  // namespace morvexa
