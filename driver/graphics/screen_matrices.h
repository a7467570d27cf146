// The grey screens of the driver's brushes and halftones, as threshold
// matrices. Everything here is constexpr so that the resource generator
// (tools/halftonegen), the driver and the tests read one source.
//
// A screen is white (bit 1) where its threshold is at most the level; bit 7
// of a row byte is the leftmost pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvexa::dither {

using std::uint8_t;

// The two 8x8 ordered dithers of mono brushes, 64 levels (0 black .. 63
// white): set 0 for PDEVICE.bMonoDither 0, set 1 for 1.
constexpr uint8_t kBrushThresholds[2][8][8] = {
    {
        {63, 62, 51, 7, 2, 1, 18, 41},
        {57, 59, 49, 9, 3, 5, 16, 43},
        {45, 47, 37, 24, 12, 14, 26, 34},
        {23, 21, 29, 33, 56, 54, 40, 31},
        {2, 1, 19, 42, 63, 62, 52, 8},
        {4, 6, 17, 44, 58, 60, 50, 11},
        {13, 15, 27, 36, 46, 48, 38, 25},
        {55, 53, 39, 30, 22, 20, 28, 32},
    },
    {
        {63, 55, 35, 4, 1, 1, 9, 24},
        {44, 49, 33, 5, 1, 3, 8, 26},
        {28, 30, 19, 12, 6, 7, 13, 18},
        {11, 11, 14, 17, 42, 39, 22, 16},
        {1, 1, 10, 25, 63, 59, 36, 4},
        {2, 3, 9, 27, 46, 51, 34, 5},
        {6, 8, 13, 19, 29, 31, 20, 13},
        {41, 38, 21, 15, 11, 10, 14, 16},
    },
};

// Row `row` of level `level` (0..63) of brush dither set `set`.
constexpr uint8_t BrushDitherRow(int set, int level, int row) {
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x)
        if (kBrushThresholds[set & 1][row & 7][x] <= level) bits = static_cast<uint8_t>(bits | (0x80 >> x));
    return bits;
}

using Pattern8 = std::array<uint8_t, 8>;

constexpr std::array<std::array<Pattern8, 64>, 2> MakeBrushSets() {
    std::array<std::array<Pattern8, 64>, 2> t{};
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < 64; ++l)
            for (int r = 0; r < 8; ++r) t[s][l][r] = BrushDitherRow(s, l, r);
    return t;
}
// 2 x 64 patterns of 8 rows (512 bytes a set), addressed level x 8 + row.
inline constexpr auto kBrushSets = MakeBrushSets();

// Brushes realized for memory bitmaps: 32 patterns, pattern i for the greys
// 8i .. 8i + 7; pattern i is level 2i of set 0. Only grey 255 is all white
// (the caller tests it), so no pattern here is.
constexpr std::array<Pattern8, 32> MakeMemoryPatterns() {
    std::array<Pattern8, 32> t{};
    for (int i = 0; i < 32; ++i)
        for (int r = 0; r < 8; ++r) t[i][r] = BrushDitherRow(0, 2 * i, r);
    return t;
}
inline constexpr auto kMemoryPatterns = MakeMemoryPatterns();

// ---- the 16x16 halftone screens of resources 256 and 272 (type 261) ----
//
// Each resource holds 256 levels (0 black .. 255 white) of a 16x16 tile,
// 16 rows of 2 bytes, levels one after another: 8,192 bytes. A pixel is
// white at level L exactly when L >= T(x, y), so level 0 is black, level 255
// white, and every level keeps the white pixels of the levels below it.

constexpr int kHalftoneTile = 16;
constexpr int kHalftoneLevelBytes = 32;
constexpr int kHalftoneLevels = 256;
constexpr std::size_t kHalftoneBytes = kHalftoneLevelBytes * kHalftoneLevels;  // 8,192
constexpr int kHalftoneDispersedId = 256;  // bMonoDither 0
constexpr int kHalftoneClusteredId = 272;  // bMonoDither 1
constexpr int kHalftoneResourceType = 261;

constexpr uint8_t kBayer4[4][4] = {{9, 11, 7, 5}, {15, 13, 1, 3}, {6, 4, 8, 10}, {0, 2, 14, 12}};
constexpr uint8_t kQuad[2][2] = {{3, 1}, {0, 2}};
constexpr uint8_t kCluster8[8][8] = {
    {33, 55, 53, 39, 31, 23, 21, 29}, {41, 63, 61, 51, 9, 3, 1, 19},  {43, 57, 59, 49, 11, 5, 7, 17},
    {35, 45, 47, 37, 25, 13, 15, 27}, {30, 22, 20, 28, 32, 54, 52, 38}, {8, 2, 0, 18, 40, 62, 60, 50},
    {10, 4, 6, 16, 42, 56, 58, 48},   {24, 12, 14, 26, 34, 44, 46, 36},
};

constexpr int Max1(int v) { return v < 1 ? 1 : v; }

// Dispersed dots (resource 256).
constexpr int DispersedThreshold(int x, int y) {
    return Max1(16 * kBayer4[y % 4][x % 4] + 4 * kQuad[(y / 4) % 2][(x / 4) % 2] + kQuad[(y / 8) % 2][(x / 8) % 2]);
}
// Clustered dots (resource 272).
constexpr int ClusteredThreshold(int x, int y) {
    return Max1(4 * kCluster8[y % 8][x % 8] + kQuad[(y / 8) % 2][(x / 8) % 2]);
}

// The resource image of a 16x16 screen.
template <class Threshold>
constexpr std::array<uint8_t, kHalftoneBytes> MakeHalftone(Threshold t) {
    std::array<uint8_t, kHalftoneBytes> out{};
    for (int level = 0; level < kHalftoneLevels; ++level)
        for (int y = 0; y < kHalftoneTile; ++y)
            for (int x = 0; x < kHalftoneTile; ++x)
                if (level >= t(x, y))
                    out[static_cast<std::size_t>(level * kHalftoneLevelBytes + y * 2 + x / 8)] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

}  // namespace morvexa::dither
