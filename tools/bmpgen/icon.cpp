// 4-bit pictures of the companion programs and their icon files, as the
// resource compiler's ICON statement reads them.
#include "tools/bmpgen/bmpgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kit::bmpgen {

// Paints 16-colour pictures in memory, one palette index per pixel, and turns them into
// single-image icon files. A canvas starts filled with one index, boxes are painted over it in
// call order, and the encoder then makes one chosen index transparent. Finished bytes reach the
// disk through a temporary file, whether a tool writes one file itself or hands over a whole list.
Image canvas16(int w, int h, std::uint8_t fill) {
    Image im;
    im.width = w;
    im.height = h;
    im.bits = 4;
    im.palette = standard_palette16();
    im.pixels.assign(static_cast<std::size_t>(w) * h, fill);
    return im;
}

// Without the bounds test, x equal to the width would land on the first pixel of the next row.
void put(Image& im, int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < im.width && y < im.height) im.pixels[static_cast<std::size_t>(y) * im.width + x] = c;
}

// x1 and y1 are exclusive: 10, 5, 13, 8 paints 3 x 3 pixels. Reversed or equal corners paint
// nothing.
void box(Image& im, int x0, int y0, int x1, int y1, std::uint8_t c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(im, x, y, c);
}

std::vector<std::uint8_t> ico_file(const Image& im, std::uint8_t key) {
    if (im.bits != 4 || im.palette.size() != 16) throw std::logic_error("icons are 4-bit pictures");
    const int w = im.width, h = im.height;
    // Rows of both bitmaps are padded to 4 bytes: 32 pixels take 16 colour bytes and 4 mask bytes.
    const std::size_t xstride = (static_cast<std::size_t>(w) * 4 + 31) / 32 * 4;
    const std::size_t mstride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    const std::size_t image = 40 + 16 * 4 + xstride * h + mstride * h;
    std::vector<std::uint8_t> out;
    auto u16 = [&](unsigned v) { out.push_back(v & 0xFF), out.push_back(v >> 8 & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u16(0), u16(1), u16(1);
    out.push_back(static_cast<std::uint8_t>(w)), out.push_back(static_cast<std::uint8_t>(h));
    out.push_back(16), out.push_back(0);
    u16(1), u16(4), u32(static_cast<std::uint32_t>(image)), u32(6 + 16);
    // The height counts colour and mask rows together, so a 32-pixel icon states 64.
    u32(40), u32(static_cast<std::uint32_t>(w)), u32(static_cast<std::uint32_t>(2 * h)), u16(1), u16(4);
    u32(0), u32(static_cast<std::uint32_t>(xstride * h + mstride * h)), u32(0), u32(0), u32(16), u32(0);
    for (std::uint32_t c : im.palette)
        out.push_back(c & 0xFF), out.push_back(c >> 8 & 0xFF), out.push_back(c >> 16 & 0xFF), out.push_back(0);
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(xstride, 0);
        for (int x = 0; x < w; ++x) {
            // Key pixels become index 0, black, because the colours are XORed onto the screen
            // where the mask bit is set; another colour would tint the background.
            const std::uint8_t v = im.at(x, y) == key ? 0 : im.at(x, y);
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 ? v : v << 4);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(mstride, 0);
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < w; ++x)
            if (im.at(x, y) == key) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
    const std::filesystem::path tmp = path + ".tmp";
    {
        // The inner block closes the stream, flushing it, before the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

int picture_tool_main(int argc, char** argv, const char* tool, const std::vector<NamedFile>& files) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", tool);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    // The error is not tested here; an unusable directory shows up as a failed write below.
    std::filesystem::create_directories(out, ec);
    for (const NamedFile& f : files) {
        if (!write_file((out / f.name).string(), f.bytes.data(), f.bytes.size())) {
            std::fprintf(stderr, "%s: cannot write into %s\n", tool, out.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace kit::bmpgen
