// The one-bit screens of DIBs drawn into mono bands and memory bitmaps: the
// threshold matrices of the HalftonePattern resources (type 261) and the two
// 8x8 ordered dither sets. Everything is constexpr so that the resource
// generator (tools/dibscreengen), the driver and the tests read one source.
//
// A pixel is white (bit 1) at grey level L exactly when L >= T(x, y); bit 7
// of a row byte is the leftmost pixel. Level 0 is therefore all black, level
// 255 all white, and every level keeps the white pixels of the levels below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvexa::dibscreen {

constexpr int kResourceType = 261;
constexpr int kLevels = 256;

// The six resources: id, tile width and height in pixels.
struct ScreenInfo {
    int id;
    int width;
    int height;
};
constexpr ScreenInfo kScreens[] = {
    {256, 16, 16}, {272, 16, 16}, {512, 32, 16}, {528, 32, 16}, {513, 16, 32}, {529, 16, 32},
};

constexpr int LevelBytes(const ScreenInfo& s) { return s.width / 8 * s.height; }
constexpr std::size_t ResourceBytes(const ScreenInfo& s) {
    return static_cast<std::size_t>(LevelBytes(s)) * kLevels;
}
constexpr const ScreenInfo* FindScreen(int id) {
    for (const ScreenInfo& s : kScreens)
        if (s.id == id) return &s;
    return nullptr;
}

constexpr std::uint8_t kBayer4[4][4] = {{9, 11, 7, 5}, {15, 13, 1, 3}, {6, 4, 8, 10}, {0, 2, 14, 12}};
constexpr std::uint8_t kQuad[2][2] = {{3, 1}, {0, 2}};
constexpr std::uint8_t kCluster8[8][8] = {
    {33, 55, 53, 39, 31, 23, 21, 29}, {41, 63, 61, 51, 9, 3, 1, 19},    {43, 57, 59, 49, 11, 5, 7, 17},
    {35, 45, 47, 37, 25, 13, 15, 27}, {30, 22, 20, 28, 32, 54, 52, 38}, {8, 2, 0, 18, 40, 62, 60, 50},
    {10, 4, 6, 16, 42, 56, 58, 48},   {24, 12, 14, 26, 34, 44, 46, 36},
};

constexpr int AtLeast1(int v) { return v < 1 ? 1 : v; }
constexpr int AtMost255(int v) { return v > 255 ? 255 : v; }

// 256: dispersed dots over 16 x 16.
constexpr int Dispersed(int x, int y) {
    return AtLeast1(16 * kBayer4[y % 4][x % 4] + 4 * kQuad[(y / 4) % 2][(x / 4) % 2] + kQuad[(y / 8) % 2][(x / 8) % 2]);
}
// 272: clustered dots over 16 x 16.
constexpr int Clustered(int x, int y) { return AtLeast1(4 * kCluster8[y % 8][x % 8] + kQuad[(y / 8) % 2][(x / 8) % 2]); }

constexpr int Base16(bool clustered, int x, int y) { return clustered ? Clustered(x, y) : Dispersed(x, y); }

// The threshold of pixel (x, y) of a screen. The doubled screens (1200-dpi
// axis) split every pixel of the 16 x 16 matrix into a pair whose thresholds
// lie two levels apart around the original: the left or upper pixel turns
// white one level earlier, the other one level later. 513/529 use the matrix
// turned a quarter clockwise, so that the dots keep their shape on the page
// when a landscape page doubles its vertical axis.
constexpr int Threshold(int id, int x, int y) {
    const bool clustered = (id & 0x10) != 0;
    switch (id) {
        case 256:
        case 272: return Base16(clustered, x % 16, y % 16);
        case 512:
        case 528: {
            const int t = Base16(clustered, (x / 2) % 16, y % 16);
            return (x & 1) == 0 ? AtLeast1(t - 1) : AtMost255(t + 1);
        }
        case 513:
        case 529: {
            const int sx = x % 16, sy = (y / 2) % 16;
            const int t = Base16(clustered, sy, 15 - sx);  // T'(x, y) = T(y, 15 - x)
            return (y & 1) == 0 ? AtLeast1(t - 1) : AtMost255(t + 1);
        }
        default: return 256;
    }
}

// The resource image of one screen: 256 levels, rows of width / 8 bytes.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> MakeScreen(const ScreenInfo& s) {
    std::array<std::uint8_t, N> out{};
    const int rowBytes = s.width / 8;
    for (int level = 0; level < kLevels; ++level)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (level >= Threshold(s.id, x, y))
                    out[static_cast<std::size_t>(level * LevelBytes(s) + y * rowBytes + x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
    return out;
}

// ---- the ordered dither of mono pages at 300 dpi (halftone word FC00h) ----
// Two sets of 64 levels of 8 x 8 pixels, set 0 for PDEVICE.bMonoDither 0 and
// set 1 for 1; the brushes of mono pages use the same two sets.
constexpr std::uint8_t kOrderedThresholds[2][8][8] = {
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

// Set, level (0..63) x 8 + row.
constexpr std::array<std::array<std::uint8_t, 512>, 2> MakeOrderedSets() {
    std::array<std::array<std::uint8_t, 512>, 2> t{};
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < 64; ++l)
            for (int r = 0; r < 8; ++r) {
                std::uint8_t bits = 0;
                for (int x = 0; x < 8; ++x)
                    if (kOrderedThresholds[s][r][x] <= l) bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
                t[s][static_cast<std::size_t>(l * 8 + r)] = bits;
            }
    return t;
}
inline constexpr auto kOrderedSets = MakeOrderedSets();

}  // namespace morvexa::dibscreen
