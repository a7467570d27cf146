// A contact sheet of all pictures as one picture, for people reviewing them.
#include "tools/bmpgen/bmpgen.h"

#include <algorithm>

namespace kit::bmpgen {

png::Picture contact_sheet(const std::vector<Picture>& pictures) {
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
    return png::Picture{width, height, std::move(rgb)};
}

}  // namespace kit::bmpgen
