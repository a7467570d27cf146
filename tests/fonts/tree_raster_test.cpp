// The raster fonts every tree of the kit gets: each library of the table lies
// in the font directory with its [fonts] line and holds the table's sizes at
// its resolution as FreeType's Windows-font driver (a reader of its own)
// sees them; GDI's text in one of them equals FreeType's rendering of the
// file at the laid-out positions; a device gets the set made for its
// resolution.
#include "tests/support/winfnt_oracle.h"
#include "tests/support/windows_test.h"

#include "host/fonts/tree_fonts.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace win;
using kit::tree_fonts::kRasterFonts;

// The tests rest on one shared order: image i from raster_images, face i in FreeType and the i-th
// point size of a table row are the same font. The library helper hands over a file's raw bytes,
// which the platform's parser and FreeType then read separately. Text is drawn into a monochrome
// bitmap, so each pixel is either ink or paper, and the expected picture uses pen positions
// measured through GDI. The last test needs no DC and asks the font matcher directly.
class TreeRasterFonts : public kit::test::Windows95FontsTest {
protected:
    std::string library(std::string_view name) const { return read_file("C:\\WINDOWS\\FONTS\\" + std::string(name)); }
};

TEST_F(TreeRasterFonts, EveryLibraryHoldsItsSizesAsFreeTypeReadsThem) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const auto& row : kRasterFonts) {
        SCOPED_TRACE(std::string(row.dos_name));
        char value[32] = {};
        // The key is copied into a std::string to get a terminator; the temporary lives until the
        // call returns.
        GetProfileString("fonts", std::string(row.key).c_str(), "", value, sizeof value);
        EXPECT_EQ(std::string(value), row.dos_name);
        const std::string file = library(row.dos_name);
        std::vector<fontfile::Bytes> images;
        ASSERT_TRUE(fontfile::raster_images({reinterpret_cast<const BYTE*>(file.data()), file.size()}, images));
        std::vector<int> points;
        // A 0 in the row's list is an unused slot. The sizes left give the number of images the
        // library must hold.
        for (int p : row.points)
            if (p) points.push_back(p);
        // This has to stop the test on a mismatch, because the loop indexes points by image
        // number.
        ASSERT_EQ(images.size(), points.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            const FONTINFO fi = fontfile::fnt_info(images[i]);
            FT_Face face;
            // FreeType does not copy the buffer, so file must stay alive and unchanged until
            // FT_Done_Face. The index i selects one size of the library.
            ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(file.data()), static_cast<FT_Long>(file.size()),
                                         static_cast<FT_Long>(i), &face),
                      0);
            EXPECT_EQ(face->num_faces, static_cast<FT_Long>(points.size()));
            EXPECT_STREQ(face->family_name, std::string(row.face).c_str());
            FT_WinFNT_HeaderRec h;
            ASSERT_EQ(FT_Get_WinFNT_Header(face, &h), 0);
            EXPECT_EQ(h.version, 0x300);
            EXPECT_EQ(h.nominal_point_size, points[i]);
            // The em checked below comes from this resolution, with 36 added to round to the
            // nearest pixel: 8 points at 96 give (768 + 36) / 72 = 11, and 10 points give (960 +
            // 36) / 72 = 13.
            EXPECT_EQ(h.vertical_resolution, row.resolution);
            EXPECT_EQ(h.horizontal_resolution, row.resolution);
            EXPECT_EQ(h.pixel_height, fi.dfPixHeight);
            EXPECT_EQ(h.ascent, fi.dfAscent);
            EXPECT_EQ(h.weight, row.weight);
            EXPECT_EQ(h.first_char, 32);
            EXPECT_EQ(h.last_char, 255);
            // The em of the size: the cell less its internal leading.
            EXPECT_EQ(fi.dfPixHeight - fi.dfInternalLeading, (points[i] * row.resolution + 36) / 72);
            // A fixed-pitch face advances every character by dfPixWidth.
            const bool fixed = row.face == "Courier" || row.face == "Fixedsys";
            // The format stores a pixel width of 0 for a proportional font.
            EXPECT_EQ(h.pixel_width != 0, fixed);
            if (fixed) {
                // Glyphs are numbered from the first character, so with codes 32 to 255 c runs
                // from 0 to 223.
                for (int c = 0; c <= fi.dfLastChar - fi.dfFirstChar; ++c)
                    ASSERT_EQ(fontfile::fnt_glyph(images[i], c).width, h.pixel_width) << c;
            }
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(lib);
}

TEST_F(TreeRasterFonts, GdiTextInMsSansSerifEqualsFreeTypesRenderingOfTheFile) {
    const std::string file = library("SSERIFE.FON");
    std::vector<fontfile::Bytes> images;
    ASSERT_TRUE(fontfile::raster_images({reinterpret_cast<const BYTE*>(file.data()), file.size()}, images));
    // The loop below uses indexes 0 to 2 without further checks.
    ASSERT_EQ(images.size(), 3u);
    const std::string text = "Quick brown fox, 1995!";
    for (int size = 0; size < 3; ++size) {
        const FONTINFO fi = fontfile::fnt_info(images[static_cast<std::size_t>(size)]);
        SCOPED_TRACE(fi.dfPoints);
        LOGFONT lf{};
        // A positive height asks for the cell, so the image's own pixel height selects exactly
        // this size.
        lf.lfHeight = static_cast<INT16>(fi.dfPixHeight);
        lf.lfWeight = 400;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        const HFONT font = CreateFontIndirect(&lf);
        const HDC mem = CreateCompatibleDC(0);
        constexpr int W = 320, H = 40;
        // One plane of one bit, so no shades can arise and black reads back as 0.
        const HBITMAP bm = CreateBitmap(W, H, 1, 1, nullptr);
        const HGDIOBJ oldBm = SelectObject(mem, bm);
        // The bitmap was created without initial bits, so it is cleared to white before any ink is
        // counted.
        PatBlt(mem, 0, 0, W, H, WHITENESS);
        const HGDIOBJ oldFont = SelectObject(mem, font);
        SetBkMode(mem, TRANSPARENT);
        TextOut(mem, 5, 7, text.c_str(), static_cast<INT16>(text.size()));

        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(mem, &tm));
        EXPECT_EQ(tm.tmHeight, fi.dfPixHeight);
        char face[40] = {};
        GetTextFace(mem, sizeof face, face);
        EXPECT_STREQ(face, "MS Sans Serif");
        std::vector<int> pens;
        int pen = 0;
        for (char c : text) {
            // Stores the pen before the advance is added, so the first character is at 0.
            // Positions are relative to the text's origin, which winfnt_ink gets separately as 5,
            // 7.
            pens.push_back(pen);
            INT16 w = 0;
            ASSERT_TRUE(GetCharWidth(mem, static_cast<BYTE>(c), static_cast<BYTE>(c), &w));
            // The file's glyphs start at the space: 'Q' is code 81 and therefore glyph 49.
            EXPECT_EQ(w, fontfile::fnt_glyph(images[static_cast<std::size_t>(size)], static_cast<BYTE>(c) - 32).width);
            pen += w;
        }
        const std::vector<bool> want = kit::test::winfnt_ink(file, size, text, pens, 5, 7, W, H);
        const kit::test::InkCount count = kit::test::CountInk(
            W, H, want, [&](int x, int y) { return GetPixel(mem, static_cast<INT16>(x), static_cast<INT16>(y)) == 0; });
        // Guards against a match between two empty pictures.
        EXPECT_GT(count.ink, 40);
        EXPECT_EQ(count.differ, 0);
        // Font and bitmap must be out of the DC before they can be deleted, so the old objects go
        // back first.
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBm);
        DeleteObject(bm);
        DeleteDC(mem);
        DeleteObject(font);
    }
}

TEST_F(TreeRasterFonts, ADeviceGetsTheSetMadeForItsResolution) {
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = 400;
    // Written in lower case on purpose: the match has to ignore case.
    std::strcpy(lf.lfFaceName, "ms sans serif");
    struct Case {
        int resolution;
        const char* file;
    };
    // Both rounds pass the same LOGFONT, so the resolution alone decides which file is chosen.
    for (const Case& c : {Case{96, "SSERIFE.FON"}, Case{120, "SSERIFF.FON"}}) {
        const fonts::Face* f = fonts::match_raster(lf, c.resolution);
        ASSERT_NE(f, nullptr) << c.resolution;
        EXPECT_EQ(f->host.filename().string(), c.file) << c.resolution;
    }
    // A resolution no set was made for still finds the face.
    EXPECT_NE(fonts::match_raster(lf, 300), nullptr);
    // Height and weight stay from above; just the name is replaced.
    std::strcpy(lf.lfFaceName, "Fixedsys");
    const fonts::Face* fixed = fonts::match_raster(lf, 96);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->fixed_pitch);
}

}  // namespace
