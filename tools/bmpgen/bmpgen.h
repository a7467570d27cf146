// The pictures of the driver's bitmap library MORVEXPX, drawn from a table.
//
// Every picture is a pictogram a person can tell from its neighbours (a sheet
// in portrait or landscape, copies, layouts, colour and quality swatches,
// bevelled maintenance buttons, binding edges, ramps) with its resource id in
// a small digit font, on the background colour the settings pages key on:
// C0C0C0h, or 808080h for the maintenance buttons. The key colour is one exact
// entry of the colour table and no pictogram pixel uses it, so replacing it by
// the menu colour on Windows 95 leaves the pictogram whole.
//
// Output is a pure function of the table: integer arithmetic only, no time,
// no randomness, no input files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/png/png.h"

namespace kit::bmpgen {

// What a picture shows. The variant field of a Picture refines it (which
// layout, which channel, portrait or landscape, ...).
enum class Motif : std::uint8_t {
    Spare,        // an id no control names: a plain sheet with a question mark
    Orientation,  // a big "A" on a portrait (0) or landscape (1) sheet
    PaperSheet,   // the paper picture: landscape (0) or portrait (1)
    Copies,       // 0 one copy, 1 uncollated (1 1 2 2), 2 collated (1 2 1 2)
    Layout,       // pages per sheet: variant = 1, 2 or 4 (+10 for landscape)
    Scaled,       // a reduced page on the sheet: 0 portrait, 1 landscape
    Poster,       // one page spread over tiles: 0 portrait, 1 landscape
    Source,       // paper source: 0 upper tray, 1 lower tray, 2 manual feed, 3 automatic
    ColourChoice, // 0 colour, 1 monochrome, 2 colour under the mono lock
    ColourMode,   // 0 standard, 1 custom, 2 preset colour, 3 preset monochrome
    Quality,      // dot density 1..4; variant + 10: monochrome, + 20: preset
    Toner,        // 0 off, 1 saving, 2 more saving; + 10: preset
    OneColour,    // channel 0..2; + 10: under the mono lock; 3 preset, 13 preset locked
    Maintenance,  // bevelled button: variant = symbol 0..4, + 10 when pressed
    Preview,      // colour-adjustment preview: 0 colour, 1 monochrome (grey table)
    Banner,       // the picture stretched over its control
    Binding,      // layout 0..5; + 10 for landscape
    Large,        // the large pictures 0..4 of controls 10825 to 10829
};

struct Picture {
    std::uint16_t id;
    int width;
    int height;
    int bits;  // 4 or 8
    Motif motif;
    int variant;
    const char* what;  // one line for readers of the table
};

// The library's whole table, in id order.
const std::vector<Picture>& morvexpx_pictures();

// Background (key) colours as 0xRRGGBB.
constexpr std::uint32_t kLightGrey = 0xC0C0C0;
constexpr std::uint32_t kMidGrey = 0x808080;
std::uint32_t background_of(const Picture& p);

// A drawn picture: one palette index per pixel, top row first, and its
// colour table (16 or 256 entries, 0xRRGGBB).
struct Image {
    int width = 0;
    int height = 0;
    int bits = 8;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> pixels;  // width * height indices
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Image draw(const Picture& p);

// A BMP file (14-byte file header, BITMAPINFOHEADER, full colour table,
// bottom-up rows padded to 4 bytes); the resource compiler drops the file
// header. biClrUsed is the table size, resolution fields and biClrImportant 0.
std::vector<std::uint8_t> bmp_file(const Image& image);
// An icon file of one 4-bit image: the directory, then BITMAPINFOHEADER with
// the doubled height, the colour table, the XOR rows and the AND mask, both
// bottom-up; pixels of the key index are transparent.
std::vector<std::uint8_t> ico_file(const Image& image, std::uint8_t key);
// The 16 standard colours of 4-bit pictures (0 black, 4 navy, 7 light grey,
// 8 mid grey, 9 red, 10 green, 11 yellow, 12 blue, 15 white).
std::vector<std::uint32_t> standard_palette16();
// Drawing on 4-bit pictures of the companion programs: a canvas of one
// colour, a pixel and a box (x1, y1 excluded), clipped to the picture.
Image canvas16(int width, int height, std::uint8_t fill);
void put(Image& image, int x, int y, std::uint8_t colour);
void box(Image& image, int x0, int y0, int x1, int y1, std::uint8_t colour);
// Writes a file through a temporary name, so a failed run leaves no
// half-written file; false on failure.
bool write_file(const std::string& path, const void* data, std::size_t size);
// The main of a picture tool: `TOOL OUTDIR` writes each file into OUTDIR
// (made when missing); 2 for a usage error, 1 when a file cannot be written.
struct NamedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
int picture_tool_main(int argc, char** argv, const char* tool, const std::vector<NamedFile>& files);
// The size the resource will have: 40 + 4 * colours + stride * height.
std::size_t dib_size(int width, int height, int bits);

// The BITMAP lines of the library's script, file names relative to the list.
std::string rc_lines(const std::vector<Picture>& pictures);

// One RGB picture of all pictures side by side with their ids, for review;
// kit_bmpgen writes it with the kit's PNG writer (host/png).
png::Picture contact_sheet(const std::vector<Picture>& pictures);

}  // namespace kit::bmpgen
