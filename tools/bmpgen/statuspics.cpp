// kit_statuspics OUTDIR: draws the pictures of the status program VKSTATUS:
// the maker's name plate VARNOCK.bmp (its About box) and the icons
// keldo.ico (the program), online.ico and offline.ico (the printer's state).
// Integer arithmetic only, no input files: the output is a function of this
// source.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bmpgen/bmpgen.h"

namespace {

using kit::bmpgen::Image;

enum : std::uint8_t { Black = 0, Navy = 4, Grey = 7, Dark = 8, Red = 9, Green = 10, Yellow = 11, Blue = 12, White = 15 };

using kit::bmpgen::box;
using kit::bmpgen::put;
Image canvas(int w, int h, std::uint8_t fill) { return kit::bmpgen::canvas16(w, h, fill); }
void disc(Image& im, int cx, int cy, int r, std::uint8_t c) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(im, x, y, c);
}

// Letters of the name plate, 5 x 7, bit 4 the left column.
const std::uint8_t* glyph(char c) {
    static constexpr std::uint8_t V[7] = {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04};
    static constexpr std::uint8_t A[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    static constexpr std::uint8_t R[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
    static constexpr std::uint8_t N[7] = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
    static constexpr std::uint8_t O[7] = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    static constexpr std::uint8_t C[7] = {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
    static constexpr std::uint8_t K[7] = {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11};
    switch (c) {
        case 'V': return V;
        case 'A': return A;
        case 'R': return R;
        case 'N': return N;
        case 'O': return O;
        case 'C': return C;
        default: return K;
    }
}
void word(Image& im, const char* text, int x, int y, int scale, std::uint8_t c) {
    for (; *text; ++text, x += 6 * scale) {
        const std::uint8_t* g = glyph(*text);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row] >> (4 - col) & 1) box(im, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
    }
}

// The name plate: white letters on navy with a red rule, 160 x 48.
Image name_plate() {
    Image im = canvas(160, 48, Navy);
    box(im, 0, 0, 160, 2, White);
    box(im, 0, 46, 160, 48, White);
    word(im, "VARNOCK", 17, 8, 3, White);
    box(im, 17, 36, 143, 39, Red);
    return im;
}

// A 32 x 32 icon: the picture and which pixels are transparent (grey 7 is
// the transparent key of these drawings).
Image printer_icon() {
    Image im = canvas(32, 32, Grey);
    box(im, 9, 3, 23, 12, White);       // the sheet going in
    box(im, 3, 11, 29, 24, Dark);       // the body
    box(im, 4, 12, 28, 23, Black);     // its face
    box(im, 5, 13, 27, 15, Grey);
    box(im, 22, 17, 26, 19, Green);     // the ready lamp
    box(im, 8, 22, 24, 29, White);      // the sheet coming out
    box(im, 10, 24, 22, 25, Black);
    box(im, 10, 26, 19, 27, Black);
    return im;
}
Image lamp_icon(bool online) {
    Image im = canvas(32, 32, Grey);
    disc(im, 15, 15, 13, Black);
    disc(im, 15, 15, 11, online ? Green : Red);
    disc(im, 11, 11, 3, White);
    if (!online) box(im, 7, 14, 24, 18, White);  // a bar: no entry
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    return kit::bmpgen::picture_tool_main(argc, argv, "kit_statuspics",
                                          {{"VARNOCK.bmp", kit::bmpgen::bmp_file(name_plate())},
                                           {"keldo.ico", kit::bmpgen::ico_file(printer_icon(), Grey)},
                                           {"online.ico", kit::bmpgen::ico_file(lamp_icon(true), Grey)},
                                           {"offline.ico", kit::bmpgen::ico_file(lamp_icon(false), Grey)}});
}
