// Raster compression methods as the printer decodes them.
//
// Every method selected by ESC*b#M has an entry in one table keyed by the
// method's value text ("0", "9", "1026.2"). A method is either a row method
// (one transfer carries one row of one plane, decoded against that plane's
// seed) or a transfer method (one transfer carries its own framing: many rows,
// or blocks at absolute printer positions). Methods that other parts of the
// reader add later register an entry with a static RasterMethodRegistrar in
// their own file; nothing here changes.
#pragma once

#include "host/reader/paper.h"
#include "host/reader/tokens.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

// What a row decoder tells its caller besides the row.
struct RowNotes {
    std::size_t produced = 0;  // row bytes the data described (before cutting to the row width)
    std::size_t dropped = 0;   // bytes beyond the row width, thrown away
    std::vector<Finding> findings;  // forms the driver never produces (offsets relative to the data)
    // Shape of a delta row, for checks that depend on the colour space:
    std::size_t commands = 0;       // command bytes read (methods 3 and 9)
    std::size_t max_extension = 0;  // most extension bytes after one field
    std::size_t shortest_run = 0;   // method 9: the shortest run command (0: none)
    bool failed = false;       // the data is malformed; `error` says how
    ReadError error;           // offsets relative to the data
};

// Decodes one row. On entry `row` holds the plane's seed (full width); on
// return the decoded row. Methods that do not use the seed clear it first.
using RowDecoder = void (*)(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);

// Where the transfer methods put what they decode.
struct TransferContext {
    ByteSpan data;                 // the transfer's bytes
    std::size_t data_offset = 0;   // where they start in the job (for findings and errors)
    int planes = 1;
    std::size_t row_bytes = 0;     // bytes per plane row
    std::vector<std::vector<std::uint8_t>>* seeds = nullptr;  // one per plane, row_bytes each
    // Paints the row that the seeds now hold at the cursor `count` times,
    // advancing the cursor each time (cheap for rows that fall off the page).
    std::function<void(std::size_t count)> emit_rows;
    // Paints n blank rows at the cursor and advances it (the seeds are not touched).
    std::function<void(std::size_t)> blank_rows;
    // Paints one pixel of the page at (x, y) in page pixels, RGB with 1 = light,
    // for methods that carry printer positions of their own (later methods).
    std::function<void(long x, long y, std::uint8_t r, std::uint8_t g, std::uint8_t b)> paint;
    // Where the printer stands, for methods whose blocks carry printer
    // positions that the engines derived from the page and the cursor.
    double cursor_x = 0, cursor_y = 0;   // page pixels at the transfer
    int units = 300, resolution = 300;   // PCL units per inch, ESC*t#R
    int x_offset = 0, y_offset = 0;      // the paper's printable-area origin in page pixels
    long page_width = 0, page_height = 0;
    bool landscape = false;
    // The page's paper record (its size places the landscape blocks of the
    // printer's own methods) and the job's PJL SET values so far (APTMODE
    // tells how the printer reads the 1026.x ink planes); may be null.
    const PaperEntry* paper = nullptr;
    const std::map<std::string, std::string>* pjl_settings = nullptr;
    // Kept from one transfer to the next until the raster ends (a method's
    // own seeds or partial blocks); empty at every raster start.
    std::vector<std::uint8_t>* method_state = nullptr;
    std::vector<Finding>* findings = nullptr;
    std::size_t dropped = 0;       // bytes the decoder threw away
    bool failed = false;
    ReadError error;               // absolute offsets
};

using TransferDecoder = void (*)(TransferContext& ctx);

struct RasterMethod {
    std::string key;          // the method value as the printer reads it: "0", "1026.2"
    std::string name;         // for summaries: "unencoded", "PackBits", ...
    RowDecoder row = nullptr;           // set for row methods
    TransferDecoder transfer = nullptr; // set for transfer methods
    bool mono_only = false;
    bool driver_sends = true; // false: its use is reported as a finding
};

// The method for a value text as sent ("05" and "5" are the same method);
// nullptr when no decoder knows it.
const RasterMethod* find_method(std::string_view value_text);
// The key a value text maps to: leading zeros of the integer part dropped.
std::string method_key(std::string_view value_text);
const std::vector<RasterMethod>& raster_methods();

struct RasterMethodRegistrar {
    explicit RasterMethodRegistrar(RasterMethod m);
};

// The built-in decoders, callable directly (tests, later methods that reuse
// them inside their own framing).
void decode_unencoded(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);     // 0
void decode_run_length(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);    // 1
void decode_packbits(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);      // 2
void decode_delta_row(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);     // 3
void decode_replacement_delta(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes);  // 9
void decode_adaptive(TransferContext& ctx);                                             // 5

// Convenience for tests: decode one row of `width` bytes from `seed` (empty:
// zeros) with a row method; `ok` false when the data is malformed.
struct DecodedRow {
    std::vector<std::uint8_t> row;
    RowNotes notes;
    bool ok = true;
};
DecodedRow decode_row(std::string_view method, ByteSpan data, std::size_t width,
                      ByteSpan seed = {});

}  // namespace reader
