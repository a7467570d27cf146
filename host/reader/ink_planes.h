// The printer's ink planes, methods 1026.1 (black), 1026.2 (cyan), 1026.3
// (magenta) and 1026.4 (yellow), as the printer reads them.
//
// Each ink of a block comes as its own transfer, after its method: the 9-byte
// big-endian header (bytes that follow, x, y, rows, width in words) and the
// coded rows. In the printer's four-bit mode (PJL APTMODE ON4) a pixel is a
// nibble, 0 no ink to 14 full ink; cyan and magenta rows use plane codec A,
// yellow codec B, black the word codec. In the two-level mode (APTMODE ON)
// every ink is one bit a pixel (1 = ink) in the word codec. Without an
// APTMODE the mode is read from the data: codec A and B blocks open with
// their group marker (00 09, 00 0B), which is no word-codec token; black takes
// the mode of the block's other inks.
//
// Positions are 600-dpi device pixels at every resolution: x counts bits of
// the coded row (device pixels times bits a pixel), y and rows count device
// rows, from 1/6 inch inside the paper's edges (printer_frame.h).
//
// Printed colour, a simple subtractive model: an ink's coverage c (its level
// over 14, averaged over the device pixels of a page pixel) lets 1 - c of the
// light it absorbs through, cyan absorbing red, magenta green, yellow blue
// and black all three; the inks multiply, so red = 255 (1 - c)(1 - k),
// green = 255 (1 - m)(1 - k), blue = 255 (1 - y)(1 - k), rounded to nearest.
// The inks of one block (same header) are composited whatever their order;
// each transfer repaints the page pixels where its own ink lies with the
// colour of every ink of the block so far, so the last ink that covers a pixel
// leaves the colour of all of them.
#pragma once

#include "host/reader/image.h"
#include "host/reader/tokens.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reader {

// The 10 pixels of a codec-A unit code (below 400h) and the 6 pixels of a
// codec-B unit code (below 2000h); false when the code names no unit.
bool unit_a_pixels(unsigned code, std::uint8_t (&pixels)[10]);
bool unit_b_pixels(unsigned code, std::uint8_t (&pixels)[6]);

// One row of `bytes` bytes of plane codec A (codec_b false) or B at
// data[k...]; `group_start`: the row opens a group of four and begins with
// the group marker. False with `why` when malformed (k then at the fault).
bool decode_plane_row(ByteSpan data, std::size_t& k, std::size_t bytes, bool codec_b, bool group_start,
                      std::vector<std::uint8_t>& row, std::string& why);

// One ink block as sent.
struct InkBlock {
    int ink = 0;  // 1 black, 2 cyan, 3 magenta, 4 yellow
    bool four_bit = false;
    unsigned x = 0, y = 0, rows = 0, words = 0;  // the header
    std::vector<std::vector<std::uint8_t>> coded;  // each row's 2 x words bytes

    unsigned bits_per_pixel() const { return four_bit ? 4 : 1; }
    unsigned pixels() const { return 16 * words / bits_per_pixel(); }  // device pixels a row
    unsigned device_x() const { return x / bits_per_pixel(); }
    // Level 0 to 15 of device pixel i (from device_x) of row r; two-level: 0 or 14.
    unsigned level(unsigned r, unsigned i) const;
};

// Decodes the block at data[k...] and moves k past it. False with the failing
// offset in `at` and `why` when malformed.
bool decode_ink_block(ByteSpan data, std::size_t& k, int ink, bool four_bit, InkBlock& out, std::size_t& at,
                      std::string& why);

// Does an ink block of this ink at data[k...] read as four-bit? 1 yes, 0 no,
// -1 the data cannot tell (black).
int ink_block_looks_four_bit(ByteSpan data, std::size_t k, int ink);

// The printed colour of the four inks' coverages, each in 0..full.
Rgb ink_colour(unsigned cyan, unsigned magenta, unsigned yellow, unsigned black, unsigned full);

}  // namespace reader
