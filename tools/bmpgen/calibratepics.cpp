// kit_calibratepics OUTDIR: draws the pictures of the calibration program
// TINTAROL: its icon myicon.ico (a monitor with the three primaries) and
// BitmapFile.bmp, the picture of its first page (a monitor showing the star
// and the grey bands the wizard works with). Integer arithmetic only, no
// input files: the output is a function of this source.
#include <cstdint>
#include <vector>

#include "tools/bmpgen/bmpgen.h"

namespace {

using kit::bmpgen::Image;

enum : std::uint8_t { Black = 0, Grey = 7, Dark = 8, Red = 9, Green = 10, Yellow = 11, Blue = 12, White = 15 };

using kit::bmpgen::box;
using kit::bmpgen::put;
Image canvas(int w, int h, std::uint8_t fill) { return kit::bmpgen::canvas16(w, h, fill); }

// A monitor: a dark case with a light bevel, a black screen, a neck and a foot.
void monitor(Image& im, int x0, int y0, int x1, int y1, int foot) {
    box(im, x0, y0, x1, y1, Dark);
    box(im, x0, y0, x1, y0 + 1, White);
    box(im, x0, y0, x0 + 1, y1, White);
    box(im, x0 + 3, y0 + 3, x1 - 3, y1 - 3, Black);
    const int mid = (x0 + x1) / 2;
    box(im, mid - foot / 4, y1, mid + foot / 4, y1 + foot / 4, Dark);
    box(im, mid - foot, y1 + foot / 4, mid + foot, y1 + foot / 4 + 3, Dark);
}

// A five-pointed star by the wizard's own rule: three triangles of runs.
void star(Image& im, int cx, int top, int scale, std::uint8_t c) {
    auto triangle = [&](std::uint8_t v, int start, int end, int w) {
        const int span = end > start ? end - start : start - end;
        const int step = end > start ? 1 : -1;
        for (int i = start; i != end; i += step) {
            const int n = w * (i > start ? i - start : start - i) / span;
            for (int x = cx - n; x < cx + n; ++x) put(im, x, top + i, v);
        }
    };
    triangle(c, 0, 9 * scale, 3 * scale);
    triangle(Black, 6 * scale, 9 * scale, 3 * scale);
    triangle(c, 6 * scale, 3 * scale, 5 * scale);
}

Image first_page_picture() {
    Image im = canvas(88, 96, Grey);
    monitor(im, 4, 6, 84, 70, 18);
    // Left half of the screen: the star on black; right half: grey bands.
    star(im, 24, 17, 4, White);
    for (int y = 10; y < 66; ++y)
        for (int x = 46; x < 80; ++x) put(im, x, y, ((x - 46) / 4 + (y / 3)) % 2 ? White : Dark);
    // The three primaries under the screen.
    box(im, 8, 88, 28, 94, Red);
    box(im, 34, 88, 54, 94, Green);
    box(im, 60, 88, 80, 94, Blue);
    return im;
}

Image icon() {
    Image im = canvas(32, 32, Grey);
    monitor(im, 2, 2, 30, 24, 8);
    box(im, 6, 6, 12, 20, Red);
    box(im, 13, 6, 19, 20, Green);
    box(im, 20, 6, 26, 20, Blue);
    box(im, 6, 16, 26, 20, Yellow);
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    return kit::bmpgen::picture_tool_main(argc, argv, "kit_calibratepics",
                                          {{"BitmapFile.bmp", kit::bmpgen::bmp_file(first_page_picture())},
                                           {"myicon.ico", kit::bmpgen::ico_file(icon(), Grey)}});
}
