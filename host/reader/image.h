// Page images the reader rebuilds, the comparison with the pages the driver
// drew, and PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reader {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// A page-sized picture that costs nothing while it is white. Pixels whose
// channels are all 0 or 255 (mono and one-bit colour raster) are kept as three
// bit planes; the first other value turns the image into 8-bit RGB.
struct Image {
    int width = 0;
    int height = 0;
    int depth = 0;  // 0 white (nothing stored), 1 bit planes, 8 RGB bytes
    std::size_t stride = 0;          // bytes per bit-plane row (depth 1)
    std::vector<std::uint8_t> data;  // depth 1: plane-major ink bits (1 = channel off); depth 8: RGB

    Image() = default;
    Image(int w, int h) : width(w), height(h) {}

    bool contains(long x, long y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb get(int x, int y) const;
    void set(int x, int y, Rgb c);
    bool blank() const;
    // Pixels that are not white (fast over the bit planes).
    std::size_t ink_pixels() const;
    // Is the pixel white, without building its colour (fast over the bit planes)?
    bool white_at(int x, int y) const;
};

// A mono bitmap as the driver's band holds it: MSB is the leftmost pixel,
// bit 1 = white (no ink) unless one_is_ink.
Image image_from_mono(const std::uint8_t* bits, int width, int height, std::size_t stride, bool one_is_ink = false);

// The first pixel where two images differ, and how many do.
struct PixelDiff {
    bool same = true;
    long x = -1, y = -1;
    Rgb expected, got;
    std::size_t count = 0;
};
std::string format_diff(const PixelDiff& d);

// Compares over the expected image's extent; pixels of `got` outside it must
// be white.
PixelDiff compare_images(const Image& expected, const Image& got);

// A threshold table for the driver's ordered dither.
struct DitherTable {
    int width = 0, height = 0;
    std::vector<std::uint8_t> values;  // row by row
    bool mirrored_columns = false;     // the 16 x 16 table: column (16 - x mod 16) mod 16
};
// The 8 x 8 table of the 300-dpi colour raster.
const DitherTable& dither_300dpi();

// The colour band the driver drew: three 8-bit planes (R, G, B; 255 = no ink),
// each `stride` bytes a row.
struct PlaneCapture {
    int width = 0, height = 0;
    std::size_t stride = 0;
    const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
};

// Dithers the capture by the table at the page phase ((x, y) the page pixel in
// portrait, (page y, page x) in landscape) and compares the bits with the
// one-bit colour raster of `got`.
PixelDiff compare_dithered(const PlaneCapture& capture, const DitherTable& table, bool landscape, const Image& got);
// The same for a capture kept as an RGB image (a `kit print --capture` PNG).
PixelDiff compare_dithered(const Image& capture, const DitherTable& table, bool landscape, const Image& got);

// Marks that are shown in the PNG but never compared with captures.
struct Mark {
    enum Kind : std::uint8_t { TextBox, Rect, Line } kind = Rect;
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // page pixels; Rect/TextBox half-open, Line end points
    Rgb colour = kBlack;
};

// Writes the raster with the text boxes and rectangles on top (line marks are
// drawn in the raster already), and the raster's ink inside `text_cells`
// (where device-font glyphs were drawn) over them, as an 8-bit RGB PNG.
// Returns false with a message when the file cannot be written.
bool write_png(const std::string& path, const Image& raster, std::span<const Mark> marks, std::string& error,
               std::span<const Mark> text_cells = {});
// Reads a PNG (for captures kept as files) by the kit's one PNG reader: any
// kind, samples as stored, transparency laid on white paper; false with
// "PATH: reason" (the reason as libpng or the system gives it).
bool read_png(const std::string& path, Image& out, std::string& error);

}  // namespace reader
