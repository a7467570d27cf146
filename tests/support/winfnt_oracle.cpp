/*
 * Renders each character with FreeType as a 1-bit glyph and copies its set pixels into a plane of
 * booleans. The font is opened from memory, so the caller's file string must hold the whole file.
 * Pixels outside the plane are dropped, and a face that cannot be opened fails the test and gives
 * a blank plane.
 */
#include "tests/support/winfnt_oracle.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include <gtest/gtest.h>

namespace kit::test {

std::vector<bool> winfnt_ink(const std::string& file, int face_index, const std::string& text,
                             const std::vector<int>& pens, int x0, int y0, int w, int h, int pixel_height) {
    std::vector<bool> ink(static_cast<std::size_t>(w) * h, false);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(file.data()), static_cast<FT_Long>(file.size()),
                           face_index, &face) != 0) {
        ADD_FAILURE() << "FreeType cannot open face " << face_index;
        FT_Done_FreeType(lib);
        return ink;
    }
    FT_WinFNT_HeaderRec hdr;
    EXPECT_EQ(FT_Get_WinFNT_Header(face, &hdr), 0);
    FT_Set_Charmap(face, face->charmaps[0]);
    if (pixel_height)
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height));
    else
        FT_Select_Size(face, 0);
    for (std::size_t i = 0; i < text.size() && i < pens.size(); ++i) {
        int code = static_cast<unsigned char>(text[i]);
        // The header stores the default character relative to the first one: with first_char 32
        // and default_char 31 the code becomes 63.
        if (code < hdr.first_char || code > hdr.last_char) code = hdr.first_char + hdr.default_char;
        EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_MONOCHROME), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                if ((bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1) {
                    const int px = x0 + pens[i] + face->glyph->bitmap_left + static_cast<int>(x);
                    // The baseline lies ascent rows below y0 and bitmap_top counts upwards from
                    // it, so a glyph with bitmap_top equal to ascent starts at row y0.
                    const int py = y0 + hdr.ascent - face->glyph->bitmap_top + static_cast<int>(y);
                    if (px >= 0 && px < w && py >= 0 && py < h) ink[static_cast<std::size_t>(py) * w + px] = true;
                }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ink;
}

}  // namespace kit::test
