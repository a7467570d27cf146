// A contact sheet of all pictures as one PNG, for people reviewing them.
#include "tools/bmpgen/bmpgen.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace kit::bmpgen {

namespace {

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& png, const char type[5], const std::vector<std::uint8_t>& data) {
    put_u32be(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    put_u32be(png, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> contact_sheet_png(const std::vector<Picture>& pictures) {
    // Flow the pictures into rows of at most 1,000 pixels, 6 pixels apart, on white.
    constexpr int kRowWidth = 1000, kGap = 6;
    struct Placed { const Picture* p; int x, y; };
    std::vector<Placed> placed;
    int x = kGap, y = kGap, row_h = 0, width = 0;
    for (const Picture& p : pictures) {
        if (x + p.width + kGap > kRowWidth && x > kGap) {
            y += row_h + kGap;
            x = kGap;
            row_h = 0;
        }
        placed.push_back({&p, x, y});
        x += p.width + kGap;
        width = std::max(width, x);
        row_h = std::max(row_h, p.height);
    }
    const int height = y + row_h + kGap;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0xFF);
    for (const Placed& pl : placed) {
        const Image img = draw(*pl.p);
        for (int yy = 0; yy < img.height; ++yy)
            for (int xx = 0; xx < img.width; ++xx) {
                const std::uint32_t c = img.palette[img.at(xx, yy)];
                std::uint8_t* d = &rgb[(static_cast<std::size_t>(pl.y + yy) * width + pl.x + xx) * 3];
                d[0] = static_cast<std::uint8_t>(c >> 16), d[1] = static_cast<std::uint8_t>(c >> 8), d[2] = static_cast<std::uint8_t>(c);
            }
    }
    std::vector<std::uint8_t> raw;
    raw.reserve(rgb.size() + height);
    for (int yy = 0; yy < height; ++yy) {
        raw.push_back(0);  // filter: none
        const auto* row = &rgb[static_cast<std::size_t>(yy) * width * 3];
        raw.insert(raw.end(), row, row + width * 3);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    packed.resize(packed_size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32be(ihdr, static_cast<std::uint32_t>(width));
    put_u32be(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace kit::bmpgen
