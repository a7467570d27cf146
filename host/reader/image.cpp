/*
 * Stores a page raster in the cheapest form its colours allow, compares it with an expected or
 * freshly dithered page, and moves it to and from PNG. Depth 0 is an all-white page without pixel
 * data, depth 1 holds three bit planes where a set bit means that channel is 0, and depth 8 holds
 * RGB bytes. Writing a pixel raises the depth when a colour needs it and never lowers it. The
 * comparisons and the PNG writer read through accessors that hide the depth, so both sides of a
 * comparison may be stored differently.
 */
#include "host/reader/image.h"

#include "host/png/png.h"

#include <algorithm>
#include <cstdio>

namespace reader {

namespace {

// True when each channel is fully off or fully on, the eight colours that three bit planes can
// hold. A single 254 is enough to force depth 8.
bool one_bit(Rgb c) {
    auto ok = [](std::uint8_t v) { return v == 0 || v == 255; };
    return ok(c.r) && ok(c.g) && ok(c.b);
}

// Moves an image to depth 8. The buffer starts at 255, so a blank image needs no copying and comes
// out white.
void promote(Image& im) {
    std::vector<std::uint8_t> rgb(std::size_t(im.width) * im.height * 3, 255);
    if (im.depth == 1) {
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                Rgb c = im.get(x, y);
                std::uint8_t* p = &rgb[(std::size_t(y) * im.width + x) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
    }
    // The old planes may go only now: the loop above reads them through get, which still needs the
    // old depth and data.
    im.data = std::move(rgb);
    im.depth = 8;
}

}  // namespace

// Reads outside the image give white instead of failing, which lets images of different sizes be
// compared without range checks in the caller.
Rgb Image::get(int x, int y) const {
    if (depth == 0 || !contains(x, y)) return kWhite;
    if (depth == 8) {
        const std::uint8_t* p = &data[(std::size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
    // Planes follow one another, red, green, blue, with the leftmost pixel in the top bit. At
    // width 10 and height 4 the stride is 2 and a plane is 8 bytes; green of pixel (9, 1) is then
    // bit 0x40 of data[8 + 3].
    std::size_t plane = stride * height;
    std::size_t at = std::size_t(y) * stride + (x >> 3);
    auto ch = [&](int p) { return (data[p * plane + at] & mask) ? std::uint8_t(0) : std::uint8_t(255); };
    return {ch(0), ch(1), ch(2)};
}

// Writes outside the image are dropped.
void Image::set(int x, int y, Rgb c) {
    if (!contains(x, y)) return;
    if (depth == 0) {
        // White on a blank page changes nothing, so no memory is taken until the first ink.
        if (c.white()) return;
        if (one_bit(c)) {
            depth = 1;
            stride = (std::size_t(width) + 7) / 8;
            // Zero bits mean white here, the reverse of depth 8, where white is 255.
            data.assign(stride * height * 3, 0);
        } else {
            promote(*this);
        }
    }
    // Must come before the depth 8 branch, so that the pixel that caused the promotion is written
    // as bytes.
    if (depth == 1 && !one_bit(c)) promote(*this);
    if (depth == 8) {
        std::uint8_t* p = &data[(std::size_t(y) * width + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        return;
    }
    std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
    std::size_t plane = stride * height;
    std::size_t at = std::size_t(y) * stride + (x >> 3);
    const std::uint8_t v[3] = {c.r, c.g, c.b};
    for (int p = 0; p < 3; ++p) {
        if (v[p] == 0)
            data[p * plane + at] |= mask;
        else
            data[p * plane + at] &= std::uint8_t(~mask);
    }
}

// Judges content, not depth: a page whose ink was painted over with white again counts as blank.
bool Image::blank() const {
    if (depth == 0) return true;
    if (depth == 1) return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
    return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 255; });
}

std::size_t Image::ink_pixels() const {
    if (depth == 0) return 0;
    std::size_t n = 0;
    if (depth == 1) {
        std::size_t plane = stride * height;
        for (int y = 0; y < height; ++y)
            for (std::size_t b = 0; b < stride; ++b) {
                std::size_t at = std::size_t(y) * stride + b;
                // The planes are ORed so that a pixel inked in several of them, such as black,
                // counts once.
                unsigned v = data[at] | data[plane + at] | data[2 * plane + at];
                // Drops the padding bits after the last pixel of a row. At width 10 the final byte
                // holds two pixels, and the mask keeps 0xC0 of it.
                if (b == stride - 1 && width % 8) v &= 0xFFu << (8 - width % 8);
                n += std::size_t(__builtin_popcount(v & 0xFF));
            }
        return n;
    }
    for (std::size_t i = 0; i < data.size(); i += 3) n += !(data[i] == 255 && data[i + 1] == 255 && data[i + 2] == 255);
    return n;
}

// Gives the same answer as get(x, y).white(), but at depth 1 it tests the three planes at once
// without building a colour.
bool Image::white_at(int x, int y) const {
    if (depth == 0 || !contains(x, y)) return true;
    if (depth == 8) return get(x, y).white();
    std::size_t plane = stride * height;
    std::size_t at = std::size_t(y) * stride + (x >> 3);
    return !((data[at] | data[plane + at] | data[2 * plane + at]) & (0x80 >> (x & 7)));
}

// Rows are `stride` bytes apart, leftmost pixel in the top bit. With one_is_ink false the zero
// bits become black instead; the other pixels are left unset.
Image image_from_mono(const std::uint8_t* bits, int width, int height, std::size_t stride, bool one_is_ink) {
    Image im(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool bit = bits[std::size_t(y) * stride + (x >> 3)] & (0x80 >> (x & 7));
            if (bit == one_is_ink) im.set(x, y, kBlack);
        }
    return im;
}

std::string format_diff(const PixelDiff& d) {
    if (d.same) return "same";
    char buf[160];
    std::snprintf(buf, sizeof buf, "first difference at (%ld, %ld): expected %u,%u,%u got %u,%u,%u; %zu pixels differ",
                  d.x, d.y, d.expected.r, d.expected.g, d.expected.b, d.got.r, d.got.g, d.got.b, d.count);
    return buf;
}

namespace {

// Keeps only the first difference but counts them all. The callers scan row by row from the top,
// so the one kept is the topmost, then leftmost.
void note_diff(PixelDiff& d, long x, long y, Rgb expected, Rgb got) {
    if (d.same) {
        d.same = false;
        d.x = x, d.y = y, d.expected = expected, d.got = got;
    }
    ++d.count;
}

// Pixels of `got` outside w x h must be white.
void check_outside(PixelDiff& d, int w, int h, const Image& got) {
    // A blank page has no ink to find, so the scan is skipped.
    if (got.depth == 0) return;
    for (int y = 0; y < got.height; ++y)
        for (int x = (y < h ? w : 0); x < got.width; ++x)
            if (!got.white_at(x, y)) note_diff(d, x, y, kWhite, got.get(x, y));
}

}  // namespace

// Where `got` is smaller, its missing pixels read as white and differ only if ink was expected
// there. Ink beyond the expected size is looked for last, so it is reported as the first
// difference only when the shared area matches.
PixelDiff compare_images(const Image& expected, const Image& got) {
    PixelDiff d;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            Rgb e = expected.get(x, y), g = got.get(x, y);
            if (!(e == g)) note_diff(d, x, y, e, g);
        }
    check_outside(d, expected.width, expected.height, got);
    return d;
}

// Thresholds are stored row by row. The lowest is 0x01 and the highest 0xFC, so value 0 inks every
// cell and 255 inks none.
const DitherTable& dither_300dpi() {
    static const DitherTable t{8, 8,
                               {0xFC, 0x40, 0xDC, 0x30, 0xF8, 0x3C, 0xCC, 0x2C, 0x20, 0x9C, 0x10, 0x60, 0x1C,
                                0x84, 0x0C, 0x58, 0xBC, 0x28, 0xF0, 0x38, 0xAC, 0x24, 0xE8, 0x34, 0x08, 0x50,
                                0x18, 0x70, 0x04, 0x48, 0x14, 0x68, 0xF4, 0x38, 0xC4, 0x28, 0xFC, 0x3C, 0xD4,
                                0x2C, 0x18, 0x78, 0x08, 0x54, 0x1C, 0x90, 0x0C, 0x5C, 0xA4, 0x20, 0xE4, 0x30,
                                0xB4, 0x24, 0xEC, 0x34, 0x01, 0x44, 0x10, 0x64, 0x04, 0x4C, 0x14, 0x6C},
                               false};
    return t;
}

namespace {

// value(x, y, plane) gives the capture's 8-bit plane value.
template <typename Value>
PixelDiff dither_and_compare(int w, int h, Value value, const DitherTable& t, bool landscape, const Image& got) {
    PixelDiff d;
    // An unusable table yields "not the same" with no pixel noted, which also keeps the modulo and
    // the lookup below within bounds.
    if (t.width <= 0 || t.height <= 0 || t.values.size() < std::size_t(t.width) * t.height) {
        d.same = false;
        return d;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Landscape swaps the axes of the table, not of the images: pixel (3, 1) uses column 1
            // of row 3, which is 0x50 in the 300 dpi table.
            int px = landscape ? y : x, py = landscape ? x : y;
            int col = px % t.width;
            // Column 1 of 8 becomes 7. The second modulo keeps column 0 at 0; without it the index
            // would be 8, in the next row.
            if (t.mirrored_columns) col = (t.width - col) % t.width;
            std::uint8_t threshold = t.values[std::size_t(py % t.height) * t.width + col];
            Rgb e;
            std::uint8_t* ch[3] = {&e.r, &e.g, &e.b};
            // A value equal to the threshold stays white: 0x40 prints ink under 0xFC but none
            // under 0x40. The three channels share one threshold.
            for (int p = 0; p < 3; ++p) *ch[p] = value(x, y, p) >= threshold ? 255 : 0;
            Rgb g = got.get(x, y);
            if (!(e == g)) note_diff(d, x, y, e, g);
        }
    check_outside(d, w, h, got);
    return d;
}

}  // namespace

// The capture holds one byte a pixel in each plane, with rows `stride` bytes apart. Nothing checks
// the planes' length here, so they must cover width by height.
PixelDiff compare_dithered(const PlaneCapture& cap, const DitherTable& t, bool landscape, const Image& got) {
    auto value = [&](int x, int y, int p) { return cap.planes[p][std::size_t(y) * cap.stride + x]; };
    return dither_and_compare(cap.width, cap.height, value, t, landscape, got);
}

PixelDiff compare_dithered(const Image& cap, const DitherTable& t, bool landscape, const Image& got) {
    auto value = [&](int x, int y, int p) {
        Rgb c = cap.get(x, y);
        return p == 0 ? c.r : p == 1 ? c.g : c.b;
    };
    return dither_and_compare(cap.width, cap.height, value, t, landscape, got);
}

// ---- PNG ------------------------------------------------------------------

namespace {

// Paints over the RGB buffer in list order, so later marks cover earlier ones.
void draw_marks(std::vector<std::uint8_t>& rgb, int w, int h, std::span<const Mark> marks) {
    auto put = [&](long x, long y, Rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    };
    for (const Mark& m : marks) {
        // Corners may come in either order, and the far edge is exclusive: 50 and 20 cover columns
        // 20 to 49. Clipping to the page also keeps huge coordinates from making long loops.
        long x0 = std::max(0L, std::min(m.x0, m.x1)), x1 = std::min(long(w), std::max(m.x0, m.x1));
        long y0 = std::max(0L, std::min(m.y0, m.y1)), y1 = std::min(long(h), std::max(m.y0, m.y1));
        switch (m.kind) {
        case Mark::Rect:
            for (long y = y0; y < y1; ++y)
                for (long x = x0; x < x1; ++x) put(x, y, m.colour);
            break;
        case Mark::TextBox:
            // An outline: the glyphs are not known, their cell is.
            for (long x = x0; x < x1; ++x) put(x, y0, m.colour), put(x, y1 - 1, m.colour);
            for (long y = y0; y < y1; ++y) put(x0, y, m.colour), put(x1 - 1, y, m.colour);
            break;
        case Mark::Line:
            // HP-GL/2 vectors are in the raster as they print (their logical
            // operation, dashes and width); the mark is for the summary.
            break;
        }
    }
}

}  // namespace

// The text cells matter only when there are marks, since otherwise nothing has been painted over
// the raster. Their corners must be in ascending order, because they are clipped here but not
// swapped.
bool write_png(const std::string& path, const Image& raster, std::span<const Mark> marks, std::string& error,
               std::span<const Mark> text_cells) {
    int w = raster.width, h = raster.height;
    if (w <= 0 || h <= 0) {
        error = "empty page";
        return false;
    }
    // Without marks the rows are made one at a time: a page at 1200 dpi
    // would need hundreds of megabytes whole.
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> line(std::size_t(w) * 3);
    if (!marks.empty()) {
        rgb.resize(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb c = raster.get(x, y);
                std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        draw_marks(rgb, w, h, marks);
        // Text prints over the rectangles of its opaque background: the
        // glyphs' ink in their cells goes back on top.
        for (const Mark& m : text_cells)
            for (long y = std::max(0L, m.y0); y < std::min(long(h), m.y1); ++y)
                for (long x = std::max(0L, m.x0); x < std::min(long(w), m.x1); ++x) {
                    const Rgb c = raster.get(int(x), int(y));
                    // White pixels of the cell are skipped, so the mark's colour stays visible
                    // around the glyphs.
                    if (c == kWhite) continue;
                    std::uint8_t* p = &rgb[(std::size_t(y) * w + std::size_t(x)) * 3];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b;
                }
    }
    // Without marks every call refills the same line buffer, so a returned row holds good only
    // until the next call.
    auto row = [&](int y) -> const std::uint8_t* {
        if (!rgb.empty()) return &rgb[std::size_t(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            Rgb c = raster.get(x, y);
            line[std::size_t(x) * 3] = c.r, line[std::size_t(x) * 3 + 1] = c.g, line[std::size_t(x) * 3 + 2] = c.b;
        }
        return line.data();
    };
    return kit::png::write(path, w, h, row, error);
}

// `out` is replaced only after the file has been read, so a failure leaves it as it was. The
// pixels go through set, which picks the depth from the colours met.
bool read_png(const std::string& path, Image& out, std::string& error) {
    kit::png::Picture p;
    kit::png::ReadError why;
    if (!kit::png::read(path, p, {}, why)) {
        error = path + ": " + why.detail;
        return false;
    }
    out = Image(p.width, p.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* c = &p.rgb[(std::size_t(y) * out.width + x) * 3];
            out.set(x, y, {c[0], c[1], c[2]});
        }
    return true;
}

}  // namespace reader
