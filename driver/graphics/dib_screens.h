// The one-bit screens of DIBs drawn into mono bands and memory bitmaps: the
// six HalftonePattern resources (type 261) the DIB writers use. 256 and 272
// are the 16 x 16 screens of screen_matrices.h (tools/halftonegen); the
// doubled screens of the 1200-dpi roads, 512/528 (32 x 16) and 513/529
// (16 x 32), are made from them here and written by tools/dibscreengen.
// Everything is constexpr so that the generators, the driver and the tests
// read one source.
//
// A pixel is white (bit 1) at grey level L exactly when L >= T(x, y); bit 7
// of a row byte is the leftmost pixel. Level 0 is therefore all black, level
// 255 all white, and every level keeps the white pixels of the levels below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/graphics/screen_matrices.h"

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

constexpr int AtLeast1(int v) { return v < 1 ? 1 : v; }
constexpr int AtMost255(int v) { return v > 255 ? 255 : v; }

// The 16 x 16 matrices of 256 (dispersed) and 272 (clustered), which the
// doubled screens are made from.
constexpr int Base16(bool clustered, int x, int y) {
    return clustered ? dither::ClusteredThreshold(x, y) : dither::DispersedThreshold(x, y);
}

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

}  // namespace morvexa::dibscreen
