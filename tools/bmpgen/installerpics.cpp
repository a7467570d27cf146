// kit_installerpics OUTDIR: draws the installer's logo (resource 500 of
// ZANDRIW and ZANDRIS), 500 x 100 pixels in 16 colours: the printer emblem
// and the colour bars of the kit's four inks on white. Integer arithmetic
// only, no input files.
#include <cstdint>

#include "tools/bmpgen/bmpgen.h"

namespace {

using kit::bmpgen::box;
using kit::bmpgen::Image;

enum : std::uint8_t { Black = 0, Magenta = 13, Cyan = 14, Yellow = 11, Grey = 7, Dark = 8, White = 15 };

Image logo() {
    Image im = kit::bmpgen::canvas16(500, 100, White);
    // The emblem: a printer with a sheet, at the left.
    box(im, 28, 10, 72, 36, White);
    box(im, 26, 8, 74, 10, Dark);
    box(im, 10, 34, 90, 78, Dark);
    box(im, 14, 38, 86, 74, Black);
    box(im, 18, 44, 82, 48, Grey);
    box(im, 24, 70, 76, 94, White);
    box(im, 24, 70, 26, 94, Dark);
    box(im, 74, 70, 76, 94, Dark);
    // The inks: four bars that step down to the right.
    const std::uint8_t inks[4] = {Cyan, Magenta, Yellow, Black};
    for (int k = 0; k < 4; ++k) box(im, 110 + k * 95, 20 + k * 8, 195 + k * 95, 80, inks[k]);
    box(im, 110, 86, 490, 90, Dark);
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    return kit::bmpgen::picture_tool_main(argc, argv, "kit_installerpics", {{"LOGO.bmp", kit::bmpgen::bmp_file(logo())}});
}
