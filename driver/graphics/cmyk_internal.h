// Sizes of the screening buffers (internal to driver/graphics).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

// The screening work buffer: the black rows of a group of four rows.
constexpr std::uint32_t ScreenBufferBytes(std::uint32_t width) {
    return (((width > 2568 ? width : 2568) + 15) / 16 * 16 + 4) * 4;
}

// Bytes of one coded row of an ink: (pixels + 15) / 16 words times the
// scale of the mode (bits per device pixel times device pixels per pixel).
std::uint32_t InkRowBytes(const PDEVICE* pdev, std::uint32_t pixels);

// The per-band row the screens write into: four device rows of an ink.
std::uint32_t ScreenRowBytes(const PDEVICE* pdev, std::uint32_t width);

}  // namespace morvexa
