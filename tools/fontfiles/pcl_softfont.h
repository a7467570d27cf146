// PCL soft fonts (download files), the one writer of the project: the tests
// and the soft-font tool make their fonts with it. A format-0 or format-20
// font descriptor and format-4 characters (bitmaps, or class-4 compound
// characters as a scalable font holds them), with knobs for the damaged and
// unusual files a reader must survive. Numbers in the descriptors are
// big-endian, as the printer language has them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit::fontfiles {

struct SoftFontGlyph {
    std::uint8_t code = 'A';
    std::int16_t left = 0;    // left offset, dots
    std::int16_t top = 40;    // top offset, dots
    std::uint16_t width = 20;
    std::uint16_t height = 40;
    std::int16_t delta_x = 96;  // quarter dots
    std::uint8_t orientation = 0;
    std::string raster;       // (width + 7) / 8 x height bytes; empty: a filled rectangle
    // Non-empty: a compound character (class 4) of these component codes
    // instead of a bitmap, as a scalable font holds them.
    std::vector<std::uint16_t> components;
};

struct SoftFontSpec {
    std::uint16_t descriptor_size = 64;  // below 64 makes a short descriptor; 127 and above carry the notice
    std::uint8_t header_format = 0;      // 0, or 20 with the resolution in bytes 64-67 (descriptor of 68 bytes)
    std::uint16_t resolution = 300;      // dots per inch of a format-20 descriptor
    std::uint8_t font_type = 1;          // 0 7-bit, 1 8-bit, 2 PC-8
    std::uint16_t baseline = 40;
    std::uint16_t cell_width = 24;
    std::uint16_t cell_height = 50;
    std::uint8_t orientation = 0;
    std::uint8_t spacing = 1;          // 0 fixed, 1 proportional
    std::uint16_t symbol_set = 277;    // 8U
    std::uint16_t pitch = 96;          // quarter dots
    std::uint16_t height = 160;        // quarter dots
    std::uint8_t style = 0;
    std::int8_t stroke_weight = 0;
    std::uint8_t typeface = 5;
    std::uint16_t first_code = 0;      // bytes 36-37 of a descriptor of 40 bytes or more
    std::uint16_t last_code = 0;       // bytes 38-39
    std::string name = "TESTFONT";     // bytes 48-63
    std::string notice;                // bytes 67-126
    std::optional<int> font_id;        // an ESC * c <id> D in front
    std::optional<std::uint32_t> stated_descriptor_bytes;  // the n of ESC ) s n W (a huge one, say)
    std::string junk;                  // bytes between the descriptor and the characters
    // Above 0: character data in blocks of at most this many raster bytes. 0:
    // one block, unless the bitmap does not fit one PCL count (32,767 bytes
    // with its descriptor), when it goes in blocks of 16,384.
    std::size_t block_bytes = 0;
    std::vector<SoftFontGlyph> glyphs;
};

// Rectangles for the codes first..last, each `height` dots high and as wide
// as its code allows (so widths differ), advancing width + 2 dots.
std::vector<SoftFontGlyph> rectangle_glyphs(std::uint8_t first, std::uint8_t last, std::uint16_t height = 40);

std::string build_soft_font(const SoftFontSpec& spec);

}  // namespace kit::fontfiles
