/*
 * Looks up a paper's size, printable area and offsets in dots from one constant table, either by
 * the whole page set-up command or by size code and orientation. Both searches scan from the top
 * and return a pointer into that table, which lives as long as the program, so callers neither
 * free nor copy it.
 */
#include "host/reader/paper.h"

#include <array>

namespace reader {

namespace {

// The 32 paper records of the driver's paper table, keyed by their command.
constexpr std::array<PaperEntry, 32> kPapers{{
    {"&l0o2a4d1e42F", false, 2, 2550, 3300, 2400, 3175, 75, 75},
    {"&l0o3a4d1e54F", false, 3, 2550, 4200, 2400, 4075, 75, 75},
    {"&l0o1a4d1e40F", false, 1, 2175, 3150, 2025, 3025, 75, 75},
    {"&l0o26a4d1e45F", false, 26, 2480, 3507, 2338, 3382, 71, 75},
    {"&l0o100a4d1e37F", false, 100, 2078, 2953, 1936, 2828, 71, 75},
    {"&l0o1025a4d1e31F", false, 1025, 1754, 2480, 1612, 2355, 71, 75},
    {"&l0o80a4d1e28F", false, 80, 1162, 2250, 1012, 2125, 75, 75},
    {"&l0o81a4d1e36F", false, 81, 1237, 2850, 1087, 2725, 75, 75},
    {"&l0o90a4d1e32F", false, 90, 1299, 2598, 1157, 2473, 71, 75},
    {"&l0o91a4d1e34F", false, 91, 1913, 2704, 1771, 2579, 71, 75},
    {"&l0o1024a4d1e26F", false, 1024, 1476, 2078, 1334, 1953, 71, 75},
    {"&l0o1026a4d1e21F", false, 1026, 1240, 1754, 1098, 1629, 71, 75},
    {"&l0o1027a4d1e49F", false, 1027, 2704, 3826, 2466, 3701, 119, 75},
    {"&l0o45a4d1e38F", false, 45, 2149, 3035, 2007, 2910, 71, 75},
    {"&l0o2051a4d1e45F", false, 2051, 2550, 3507, 2400, 3382, 75, 75},
    {"&l1o2a1e48F", true, 2, 3300, 2550, 3180, 2448, 60, 50},
    {"&l1o3a1e48F", true, 3, 4200, 2550, 4080, 2448, 60, 50},
    {"&l1o1a1e40F", true, 1, 3150, 2175, 3030, 2072, 60, 50},
    {"&l1o26a1e46F", true, 26, 3507, 2480, 3389, 2376, 59, 50},
    {"&l1o100a1e38F", true, 100, 2952, 2078, 2834, 1976, 59, 50},
    {"&l1o1025a1e32F", true, 1025, 2480, 1754, 2362, 1648, 59, 50},
    {"&l1o80a1e18F", true, 80, 2250, 1162, 2130, 1056, 60, 50},
    {"&l1o81a1e18F", true, 81, 2850, 1237, 2730, 1136, 60, 50},
    {"&l1o90a1e18F", true, 90, 2598, 1299, 2480, 1192, 59, 50},
    {"&l1o91a1e36F", true, 91, 2704, 1913, 2586, 1808, 59, 50},
    {"&l1o1024a1e27F", true, 1024, 2078, 1476, 1960, 1374, 59, 50},
    {"&l1o1026a1e22F", true, 1026, 1754, 1240, 1636, 1138, 59, 50},
    {"&l1o1027a1e52F", true, 1027, 3826, 2704, 3691, 2602, 60, 50},
    {"&l1o45a1e40F", true, 45, 3035, 2149, 2917, 2047, 59, 50},
    {"&l1o2051a1e48F", true, 2051, 3507, 2550, 3389, 2448, 59, 50},
    {"&l0o2052a4d1e54F", false, 2052, 2550, 4200, 2400, 4075, 75, 75},
    {"&l1o2052a1e48F", true, 2052, 4200, 2550, 4080, 2448, 60, 50},
}};

}  // namespace

// The whole text must match, without ESC: "&l0o26a4d1e45F" finds its record, but the same groups
// in another order or with another line count find nothing.
const PaperEntry* find_paper_by_command(std::string_view after_esc) {
    for (const auto& p : kPapers)
        if (after_esc == p.command) return &p;
    return nullptr;
}

// Orientation is part of the key because a landscape record is not its portrait one with the sides
// swapped: code 2 prints 2400 x 3175 dots upright but 3180 x 2448 in landscape.
const PaperEntry* find_paper_by_code(int size_code, bool landscape) {
    // Each pair of code and orientation occurs once in the table, so the first match is the only
    // one.
    for (const auto& p : kPapers)
        if (p.size_code == size_code && p.landscape == landscape) return &p;
    return nullptr;
}

// Depends on the table's order: the first record must stay Letter portrait, 2550 x 3300 dots.
const PaperEntry& default_paper() { return kPapers[0]; }

}  // namespace reader
