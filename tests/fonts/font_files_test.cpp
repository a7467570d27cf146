// The test font writers and the far-pointer rule of font records: FreeType
// reads what the writers make the way it reads real files, so tests built on
// them compare against the same rendering a real font gets.
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"

#include "platform/gdi/font_files.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/memory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace win;
using kit::test::FntSpec;

// Owns the FreeType library for one test. FT_Done_FreeType also releases faces that are still
// open, so an ASSERT that leaves a loop before FT_Done_Face leaks nothing.
struct Ft {
    FT_Library lib = nullptr;
    Ft() { FT_Init_FreeType(&lib); }
    ~Ft() { FT_Done_FreeType(lib); }
};

// The numbers given to rect_glyph are cell width, cell height, then the ink's left, top, right and
// bottom, with right and bottom exclusive. The first glyph is 10 wide with ink in columns 1 to 8
// and rows 2 to 8; the second fills its whole 5 by 12 cell.
FntSpec two_glyph_spec(int version) {
    FntSpec s;
    s.version = version;
    s.first = 'A';
    s.last = 'B';
    s.pix_height = 12;
    s.ascent = 9;
    s.glyphs = {kit::test::rect_glyph(10, 12, 1, 2, 9, 9), kit::test::rect_glyph(5, 12, 0, 0, 5, 12)};
    return s;
}

TEST(FontFiles, FreeTypeReadsTheRasterWriters) {
    Ft ft;
    for (int version : {0x200, 0x300}) {
        const std::string fnt = kit::test::make_fnt(two_glyph_spec(version));
        const std::string fon = kit::test::make_fon({fnt});
        for (const std::string* file : {&fnt, &fon}) {
            FT_Face face = nullptr;
            // FreeType keeps reading from the caller's buffer instead of copying it, so the
            // strings have to outlive the face. Both are declared outside this inner loop for that
            // reason.
            ASSERT_EQ(FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(file->data()),
                                         static_cast<FT_Long>(file->size()), 0, &face),
                      0)
                << version;
            EXPECT_STREQ(face->family_name, "Test Raster");
            ASSERT_EQ(face->num_fixed_sizes, 1);
            EXPECT_EQ(face->available_sizes[0].height, 12);
            ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 12), 0);
            ASSERT_EQ(face->num_charmaps, 1);
            FT_Set_Charmap(face, face->charmaps[0]);  // the raster driver's byte codes
            ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
            const FT_Bitmap& bm = face->glyph->bitmap;
            // Advances are in 26.6 fixed point: 640 >> 6 is the 10 pixels of the cell.
            EXPECT_EQ(face->glyph->advance.x >> 6, 10);
            ASSERT_EQ(bm.rows, 12u);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 10; ++x) {
                    // Mono bitmaps pack eight pixels to a byte with the leftmost in the high bit.
                    // Pixel x = 9 is in byte 1, shifted down by 7 - 1 = 6.
                    const bool on = (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1;
                    EXPECT_EQ(on, x >= 1 && x < 9 && y >= 2 && y < 9) << x << "," << y;
                }
            FT_Done_Face(face);
        }
    }
}

// The ink table that follows an image: the boxes it gives, and none from a
// table that does not hold together in its block.
TEST(FontFiles, AnInkTableAfterTheImageGivesItsBoxesWithinTheBlock) {
    const std::string fnt = kit::test::make_fnt(two_glyph_spec(0x300));
    // Rows from one above the 12-row cell to one below it.
    fontfile::FntInkBox wide;
    // The box spans cell columns -2 to 11. The column and row numbers noted below count within the
    // box, so its columns 12 and 13 are cell columns 10 and 11, and its row 13 is cell row 12.
    wide.left = -2;
    wide.width = 14;
    // Strips are stored one byte column after another, each running the full 14 rows. A width of
    // 14 needs two of them, so index 14 + 5 is row 5 of the second strip.
    wide.strips.assign(2 * 14, 0);
    wide.strips[14 + 5] = 0x0C;  // columns 12 and 13, row 5: past the 10-pixel cell
    wide.strips[13] = 0x80;      // column 0, the row below the cell
    // The arguments after the boxes are the number of rows and the first row relative to the cell.
    // The empty second box marks a glyph that has no ink outside its cell.
    const std::vector<BYTE> table = fontfile::write_ink_table({wide, {}}, 14, -1);
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(fontfile::write_ink_table({{}, {}}, 12, 0).empty()) << "no box, no table";
    const std::vector<BYTE> image(fnt.begin(), fnt.end());
    auto with = [&](std::vector<BYTE> t) {
        std::vector<BYTE> b = image;
        b.insert(b.end(), t.begin(), t.end());
        return b;
    };

    const std::vector<BYTE> whole = with(table);
    const fontfile::FntInkTable ink(whole);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.min_left(), -2);
    EXPECT_EQ(ink.top(), -1);
    EXPECT_EQ(ink.rows(), 14);
    fontfile::FntInkRef r;
    ASSERT_TRUE(ink.box(0, r));
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.width, 14);
    // A box's offset counts from the start of the whole block, image included, and not from the
    // start of the table.
    EXPECT_EQ(whole[r.offset + 14 + 5], 0x0C);
    EXPECT_EQ(whole[r.offset + 13], 0x80);
    EXPECT_FALSE(ink.box(1, r)) << "the second glyph's cell holds its ink";
    EXPECT_FALSE(ink.box(2, r));
    EXPECT_EQ(fontfile::fnt_glyph(whole, 0).width, 10) << "the cells stay";

    struct Broken {
        const char* what;
        std::vector<BYTE> block;
        bool table;  // the table is read, though the box may not be
    };
    // Each copy breaks one thing, and the rows a table covers must include the whole cell. Twelve
    // rows from -1 end at row 10, while the cell needs row 11; a table that starts at row 1 misses
    // row 0.
    std::vector<BYTE> short_rows = table, below = table, bad_sig = table, cut_strips = table;
    short_rows[6] = 12;  // from a row above the cell: one short of its last
    below[8] = 1;        // starting inside the cell
    below[9] = 0;
    bad_sig[0] = 'X';
    cut_strips.pop_back();
    const Broken broken[] = {
        {"no table", image, false},
        {"rows short of the cell", with(short_rows), false},
        {"rows from inside the cell", with(below), false},
        {"another signature", with(bad_sig), false},
        {"entries past the block", with(std::vector<BYTE>(table.begin(), table.begin() + 16)), false},
        {"strips past the block", with(cut_strips), true},
    };
    // Cutting the last strip byte leaves the header and entries readable, so that table is not
    // empty, but box 0 is still refused because its strips no longer fit in the block.
    for (const Broken& b : broken) {
        const fontfile::FntInkTable t(b.block);
        EXPECT_EQ(!t.empty(), b.table) << b.what;
        EXPECT_FALSE(t.box(0, r)) << b.what;
    }
}

TEST(FontFiles, FreeTypeReadsTheSfntWriterExactly) {
    Ft ft;
    auto spec = kit::test::rect_font_spec();
    spec.pclt = kit::test::SfntPclt{};
    // The composite places glyph 2 at the origin and glyph 3 moved by (200, 100). It is appended
    // last, so its index is the new size less one.
    spec.glyphs.push_back(kit::test::sfnt_composite(700, {{2, 0, 0}, {3, 200, 100}}));
    spec.cmap.push_back({'a', static_cast<int>(spec.glyphs.size()) - 1});
    for (bool long_loca : {false, true}) {
        spec.long_loca = long_loca;
        const std::string file = kit::test::make_sfnt(spec);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(file.data()),
                                     static_cast<FT_Long>(file.size()), 0, &face),
                  0);
        EXPECT_STREQ(face->family_name, "Test Sans");
        EXPECT_EQ(face->units_per_EM, 1000);
        // At 50 pixels per 1000 units a pixel is 20 units, so the edges of 'C' fall on whole
        // pixels (100 / 20 = 5, 180 / 20 = 9, 660 / 20 = 33) and exact sizes can be expected.
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 50), 0);
        // 'C' is glyph 4: x 100..180, y 0..660 units, 5..9 and 0..33 pixels.
        ASSERT_EQ(FT_Load_Char(face, 'C', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        EXPECT_EQ(face->glyph->bitmap.width, 4u);
        EXPECT_EQ(face->glyph->bitmap.rows, 33u);
        EXPECT_EQ(face->glyph->bitmap_left, 5);
        EXPECT_EQ(face->glyph->bitmap_top, 33);
        // Without hinting the scaled outline is not moved to the grid. Metrics are in 26.6 units:
        // the bearing is 320, or 5 pixels, and the width 832, or 13 pixels.
        ASSERT_EQ(FT_Load_Char(face, 'a', FT_LOAD_NO_HINTING), 0);
        EXPECT_EQ(face->glyph->metrics.horiBearingX, 100 * 50 * 64 / 1000);
        EXPECT_EQ(face->glyph->metrics.width, (360 - 100) * 50 * 64 / 1000);  // 'B' shifted 200
        FT_Done_Face(face);
    }
    EXPECT_EQ(kit::test::sfnt_table_range(kit::test::make_sfnt(spec), "PCLT").second, 54u);
}

class FontFarPointer : public kit::test::WindowsTest {};

TEST_F(FontFarPointer, ResolvesSelectorAndRecordRelativeFieldsWithinTheBlock) {
    const HGLOBAL h = win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, 200);
    auto* block = static_cast<BYTE*>(win::GlobalLock(h));
    std::strcpy(reinterpret_cast<char*>(block + 150), "Face");
    std::strcpy(reinterpret_cast<char*>(block + 66 + 76), "Dev");
    const void* record = block + 66;

    // The high word of a far pointer is a selector, the low word an offset, and the last argument
    // is how many bytes must be readable there. With selector 0 the offset counts from the record:
    // 66 + 76 = 142 in the block.
    EXPECT_EQ(win::font_far_address(record, MAKELONG(150, h), 5), block + 150);
    EXPECT_EQ(win::font_far_address(record, MAKELONG(76, 0), 4), block + 66 + 76);
    EXPECT_EQ(win::font_far_pointer(block + 150), MAKELONG(150, h));
    char name[40];
    EXPECT_EQ(win::font_far_string(record, MAKELONG(150, h), name, sizeof name), 4u);
    EXPECT_STREQ(name, "Face");
    EXPECT_EQ(win::font_far_string(record, MAKELONG(76, 0), name, sizeof name), 3u);
    EXPECT_STREQ(name, "Dev");

    // Past the block, a name without its NUL, a dead selector.
    EXPECT_EQ(win::font_far_address(record, MAKELONG(199, h), 2), nullptr);
    // Record offset 134 is block offset 200, one past the end, so even a single byte is refused.
    EXPECT_EQ(win::font_far_address(record, MAKELONG(200 - 66, 0), 1), nullptr);
    std::memset(block + 190, 'x', 10);
    // The ten x's run to the block's last byte, so the block's end stops the copy where a NUL
    // would have.
    EXPECT_EQ(win::font_far_string(record, MAKELONG(190, h), name, sizeof name), 10u);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    EXPECT_EQ(win::font_far_address(record, MAKELONG(150, h), 1), nullptr);
}

}  // namespace
