// kit_driverpics OUTDIR: draws icon 1 of the driver's language library,
// driver.ico, which the Windows 95 property sheet shows in its caption: a
// colour laser printer with a sheet carrying the three primaries. Integer
// arithmetic only, no input files: the output is a function of this source.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/bmpgen/bmpgen.h"

namespace {

using kit::bmpgen::box;
using kit::bmpgen::Image;

enum : std::uint8_t { Black = 0, Grey = 7, Dark = 8, Red = 9, Green = 10, Blue = 12, White = 15 };

// Grey 7 is the transparent key of the drawing.
Image driver_icon() {
    Image im = kit::bmpgen::canvas16(32, 32, Grey);
    box(im, 8, 2, 24, 12, White);     // the sheet coming out on top
    box(im, 10, 5, 13, 8, Red);       // the primaries printed on it
    box(im, 14, 5, 17, 8, Green);
    box(im, 18, 5, 21, 8, Blue);
    box(im, 1, 11, 31, 27, Dark);     // the printer's body
    box(im, 2, 12, 30, 26, Black);    // its face
    box(im, 4, 20, 28, 22, Dark);     // the output slot
    box(im, 24, 14, 27, 16, Green);   // its lamp
    box(im, 3, 27, 7, 30, Dark);      // the feet
    box(im, 25, 27, 29, 30, Dark);
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_driverpics OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const std::vector<std::uint8_t> bytes = kit::bmpgen::ico_file(driver_icon(), Grey);
    if (!kit::bmpgen::write_file((out / "driver.ico").string(), bytes.data(), bytes.size())) {
        std::fprintf(stderr, "kit_driverpics: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
