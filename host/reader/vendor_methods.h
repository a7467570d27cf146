// The printer's own raster methods as the printer decodes them: the word
// codec rows under methods 1026, 1027 and 2048 and their blocks, which carry
// printer positions of their own.
//
// Printer positions count from 1/6 inch inside the paper's edges; the left
// reference of the mono methods lies 1/30 inch further right (the paper's
// registration offset of a user-defined size is not in the data and is taken
// as 0). A landscape page's blocks are placed in the sheet's frame turned
// (printer_frame.h). The ink planes 1026.1 to 1026.4 are in ink_planes.h.
#pragma once

#include "host/reader/tokens.h"

#include <cstdint>
#include <vector>

namespace reader {

// One row of `words` words of the word codec at data[k...]; `seed` the row
// before in the block (nullptr for a block's first row). False when malformed.
bool decode_word_row(ByteSpan data, std::size_t& k, std::size_t words, const std::vector<std::uint8_t>* seed,
                     std::vector<std::uint8_t>& row);

}  // namespace reader
