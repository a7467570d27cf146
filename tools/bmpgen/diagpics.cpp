// kit_diagpics OUTDIR: draws the icon of the diagnostics program VKDIAG,
// diag.ico: a printer with a cable and a check mark. Integer arithmetic only,
// no input files: the output is a function of this source.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/bmpgen/bmpgen.h"

namespace {

using kit::bmpgen::box;
using kit::bmpgen::Image;
using kit::bmpgen::put;

enum : std::uint8_t { Black = 0, Grey = 7, Dark = 8, Green = 10, Yellow = 11, White = 15 };

// Grey 7 is the transparent key of the drawing.
Image diag_icon() {
    Image im = kit::bmpgen::canvas16(32, 32, Grey);
    box(im, 2, 12, 22, 24, Dark);   // the printer's body
    box(im, 3, 13, 21, 23, Black);  // its face
    box(im, 6, 6, 18, 13, White);   // the sheet going in
    box(im, 17, 19, 20, 21, Yellow);  // its lamp
    box(im, 10, 24, 12, 30, Black);  // the cable down to the port
    box(im, 10, 28, 30, 30, Black);
    // The check mark, two strokes three pixels thick.
    for (int i = 0; i < 5; ++i)
        for (int t = 0; t < 3; ++t) put(im, 20 + i, 10 + i + t, Green);
    for (int i = 0; i < 8; ++i)
        for (int t = 0; t < 3; ++t) put(im, 24 + i, 14 - i + t, Green);
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_diagpics OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const std::vector<std::uint8_t> bytes = kit::bmpgen::ico_file(diag_icon(), Grey);
    if (!kit::bmpgen::write_file((out / "diag.ico").string(), bytes.data(), bytes.size())) {
        std::fprintf(stderr, "kit_diagpics: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
