// The raster-font text engine: pixels against FreeType's rendering of the
// same .FON at the engine's layout positions, in every destination format;
// the layout and measuring rules; clip and opaque options; bold; stack runs;
// huge bands; refusals of bad fonts; and random fonts and calls.
#include "driver/fonts/band_text.h"
#include "driver/graphics/band_render.h"
#include "driver/graphics/gfx_pending.h"
#include "tests/support/font_files.h"
#include "tests/support/winfnt_oracle.h"
#include "tests/support/windows_test.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/gdi_font.h"
#include "platform/kernel/memory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace morvexa;
using win::DRAWMODE;
using win::GRECT;
using win::INT16;
using kit::test::FntGlyph;
using kit::test::FntSpec;

// Glyphs with holes and diagonals, so misplaced strips show.
FntGlyph pattern_glyph(int width, int height, int seed) {
    // Two of every five pixels along a row are inked, and a diagonal is laid over them: row 0 with
    // seed 0 begins "#..#.". A width of 0 is allowed, as the inner loop then never runs and the
    // remainder by the width is never taken.
    FntGlyph g;
    g.width = width;
    g.rows.assign(height, std::string(width, '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((x * 7 + y * 3 + seed) % 5) < 2 || x == (y + seed) % width) g.rows[y][x] = '#';
    return g;
}

FntSpec face_spec(bool fixed, int height) {
    FntSpec s;
    s.face = fixed ? "Test Fixed" : "Test Prop";
    s.first = 32;
    s.last = 126;
    s.pix_height = height;
    s.ascent = height * 4 / 5;
    // The default and break characters are held as offsets from the first character, so '?'
    // becomes 31 and the blank 0.
    s.default_char = '?' - 32;
    s.break_char = 0;
    // A width of 0 in the header marks a proportional face. A fixed face of height 12 is 7 pixels
    // wide, and one of height 20 is 12 wide.
    s.pix_width = fixed ? height * 3 / 5 : 0;
    s.pitch_and_family = fixed ? 0x30 : 0x21;
    for (int c = 32; c <= 126; ++c) {
        // In the proportional face of height 13, 'A' gives 338, which leaves 15 on division by 17,
        // so it is 17 pixels wide and takes three strips of 8.
        const int w = fixed ? s.pix_width : 2 + (c * 5 + height) % 17;  // 2..18: one to three strips
        // The blank has an advance but no rows, so it moves the pen and leaves no ink.
        s.glyphs.push_back(c == 32 ? FntGlyph{w, {}} : pattern_glyph(w, height, c + height));
    }
    return s;
}

// An image in a global block, as GDI keeps its fonts.
struct Block {
    // The handle and its locked pointer belong to this object and are released when it goes. A
    // Block is therefore built in place, and pointers from font() are good only while it lives.
    win::HGLOBAL h = 0;
    BYTE* p = nullptr;
    explicit Block(const std::string& image) {
        h = win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, static_cast<DWORD>(image.size()));
        p = static_cast<BYTE*>(win::GlobalLock(h));
        std::memcpy(p, image.data(), image.size());
    }
    Block(const std::vector<BYTE>& v) : Block(std::string(v.begin(), v.end())) {}
    ~Block() {
        win::GlobalUnlock(h);
        win::GlobalFree(h);
    }
    // The engine is given a pointer to the part of the image that starts at this fixed offset, and
    // it refuses a font that lies elsewhere in its block.
    const win::FONTINFO* font() const { return reinterpret_cast<const win::FONTINFO*>(p + win::kFontInfoOffset); }
};

// A destination: 3 x 8 (small or huge), 1 x 8, 3 x 1 or 1 x 1.
struct Dest {
    // The pixels live in mem, and the record's bmBits points into that buffer.
    std::vector<BYTE> mem;
    BandBitmap bm{};
    // The default fill of 0xC8 differs from the text and background values of the tests that print
    // rows as marks, so untouched pixels can be told apart.
    Dest(int w, int h, int planes, int bits, bool huge = false, BYTE fill = 0xC8) {
        bm.bmWidth = w;
        bm.bmHeight = h;
        bm.bmPlanes = static_cast<BYTE>(planes);
        bm.bmBitsPixel = static_cast<BYTE>(bits);
        if (huge) {
            // The layout must be worked out first, because the buffer size is read from the fields
            // that it fills in.
            LayoutBandBitmap(bm);  // over 64 KB: whole scan lines per segment
            mem.assign(BandBufferSize(bm), fill);
        } else {
            // Rows of 1-bit pixels are padded to 16 bits, and rows of bytes to an even length: 20
            // pixels take 4 bytes at one bit each, and 15 pixels take 16 bytes at eight. The next
            // line makes one plane the rows times the height, with the planes one after another.
            bm.bmWidthBytes = bits == 1 ? ((w + 15) / 16) * 2 : ((w + 1) / 2) * 2;
            bm.bmWidthPlanes = static_cast<DWORD>(bm.bmWidthBytes) * h;
            mem.assign(static_cast<std::size_t>(bm.bmWidthPlanes) * planes, fill);
        }
        bm.bmBits = mem.data();
    }
    // Plane k's value at (x, y): the byte, or 0/1 for 1-bit planes.
    int at(int k, int x, int y) const {
        // The address comes from BandRowPtr in both layouts, so the callers need not know whether
        // the band is split into segments. In a 1-bit plane the leftmost pixel is the highest bit:
        // x = 10 is bit 5 of byte 1.
        const BYTE* row = BandRowPtr(bm, k, y);
        return bm.bmBitsPixel == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
    }
};

// Fields not set here stay 0, so there are no character or break extras until a test asks for
// them. A background mode of 2 is opaque and 1 is transparent.
DRAWMODE draw_mode(bool opaque, DWORD text, DWORD back) {
    DRAWMODE dm{};
    dm.Rop2 = 13;
    dm.bkMode = opaque ? 2 : 1;
    dm.TextColor = text;
    dm.bkColor = back;
    dm.BreakErr = 1;
    return dm;
}

// FreeType's rendering of one face of a .FON, placed at given pen positions.
struct Oracle {
    // The ink is one flat list, row after row, w pixels to the row. Positions are not checked, so
    // callers stay inside the size given to the constructor.
    std::vector<bool> ink;
    int w;
    Oracle(const std::string& fon, int face_index, const std::string& text, const std::vector<int>& pens, int x0, int y0,
           int w_, int h_)
        : ink(kit::test::winfnt_ink(fon, face_index, text, pens, x0, y0, w_, h_)), w(w_) {}
    bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * w + x]; }
};

// The plane value a colour gives in a destination (as the engine must).
int plane_value(const Dest& d, DWORD colour, int k) {
    const BYTE b0 = colour & 0xFF, b1 = (colour >> 8) & 0xFF, b2 = (colour >> 16) & 0xFF;
    const BYTE bytes[3] = {b0, b1, b2};
    // With three 8-bit planes, plane k takes byte k of the colour, the lowest byte first. With a
    // single 8-bit plane the value is the grey turned over, so that black is high.
    if (d.bm.bmBitsPixel == 8) return d.bm.bmPlanes == 3 ? bytes[k] : 255 - RgbToGrey16(b0, b1, b2);
    // A 1-bit plane is set only by a full FF in its byte: 0x30A0FF gives 1, 0, 0 over the three
    // planes. A single 1-bit plane asks instead whether the colour counts as white.
    return d.bm.bmPlanes == 3 ? bytes[k] == 0xFF : win::phys_is_white(colour);
}

// Differences between a destination and the oracle: text colour on ink,
// background inside `box` when opaque, the original bytes elsewhere.
std::string diff(const Dest& d, const Dest& before, const Oracle& o, const DRAWMODE& dm, GRECT box, GRECT clip) {
    // The result lists each wrong place as (x,y,plane), and an empty string means agreement. It
    // stops growing at about 400 characters, so a wholly wrong page still gives a readable
    // message.
    std::string out;
    const int planes = d.bm.bmPlanes;
    for (int y = 0; y < d.bm.bmHeight; ++y)
        for (int x = 0; x < d.bm.bmWidth; ++x)
            for (int k = 0; k < planes; ++k) {
                // Left and top belong to the rectangle, right and bottom do not. The opaque box
                // counts only where it lies inside the clip.
                const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                const bool inBox = in && x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                int want = before.at(k, x, y);
                // Ink is tested before the background, so text colour wins wherever both apply,
                // and ink inside the clip counts even if it lies outside the box.
                if (in && o.at(x, y))
                    want = plane_value(d, dm.TextColor, k);
                else if (inBox && dm.bkMode == 2)
                    want = plane_value(d, dm.bkColor, k);
                if (d.at(k, x, y) != want && out.size() < 400)
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(k) + ") ";
            }
    return out;
}

class BandText : public kit::test::WindowsTest {
protected:
    void TearDown() override {
        // The stack budget outlives a single test, and some tests make it very small. It is
        // restored here and not in the tests, so that one that leaves early on a failed assertion
        // does not starve the next.
        layer::SetStackBudget(0xFFFFFFFF);
        WindowsTest::TearDown();
    }
};

// The fonts of the oracle table: a proportional and a fixed face, two sizes
// each, in one .FON (face index = image index).
struct Faces {
    // A face has the same index in the specs, in the images and in the .FON, so one number picks
    // the widths to expect, the font to draw with and the face FreeType opens.
    std::vector<FntSpec> specs{face_spec(false, 13), face_spec(false, 22), face_spec(true, 12), face_spec(true, 20)};
    std::vector<std::string> images;
    std::string fon;
    Faces() {
        for (const auto& s : specs) images.push_back(kit::test::make_fnt(s));
        fon = kit::test::make_fon(images);
    }
};

// The 95 characters from the blank to '~', in order, which is the whole range of the test faces.
std::string printable() {
    std::string s;
    for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
    return s;
}

TEST_F(BandText, OracleFindsTheGlyphThatTheTableHolds) {
    const Faces f;
    // 'A' of face 0: its width and first row as the fixture wrote them.
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(f.fon.data()), static_cast<FT_Long>(f.fon.size()),
                                 0, &face),
              0);
    // The character map and the size are chosen explicitly before a character is loaded: a face of
    // fixed bitmaps has no outline to scale.
    FT_Set_Charmap(face, face->charmaps[0]);
    FT_Select_Size(face, 0);
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER | FT_LOAD_MONOCHROME), 0);
    const FntGlyph& g = f.specs[0].glyphs['A' - 32];
    // FreeType counts advances in 64ths of a pixel: the 17 pixels of 'A' arrive as 1088, and the
    // shift by 6 brings them back.
    EXPECT_EQ(static_cast<int>(face->glyph->advance.x >> 6), g.width);
    // Only the first row is compared, so the row length of the bitmap does not matter. In one-bit
    // rendering the leftmost pixel is the highest bit of a byte.
    for (int x = 0; x < g.width; ++x)
        EXPECT_EQ((face->glyph->bitmap.buffer[x / 8] >> (7 - x % 8)) & 1, g.rows[0][x] == '#' ? 1 : 0) << x;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// Strings x faces x mode x colour x destination, against the oracle.
TEST_F(BandText, DrawsWhatFreeTypeRendersAtTheLaidOutPositions) {
    const Faces f;
    // The last string mixes 'a' and 'z' with the codes 01, F0 and 7F, which lie outside the faces
    // and must be drawn as the default '?'.
    const std::vector<std::string> strings{"AWgj", printable(), std::string("a\x01\xF0z\x7F", 5)};
    struct DestKind {
        const char* name;
        int planes, bits;
        bool huge;
        bool engineA;  // the 2.0 form of the font
    };
    // The flag picks the form of the font: 2.0 for the entries marked A and 3.0 for the others.
    // The 1 x 1 format appears with both, so each engine is held to the same oracle there.
    const DestKind dests[] = {{"3x8", 3, 8, false, false}, {"3x8 huge", 3, 8, true, false}, {"1x8", 1, 8, false, false},
                              {"1x1 A", 1, 1, false, true}, {"3x1 A", 3, 1, false, true},  {"1x1 B", 1, 1, false, false}};
    // The second pair has different values in its bytes, so planes written in the wrong order
    // show; black on white would hide that.
    const DWORD colours[][2] = {{0x000000, 0xFFFFFF}, {0x30A0FF, 0x102080}};
    for (std::size_t fi = 0; fi < f.images.size(); ++fi) {
        const Block b3(f.images[fi]);
        // The same glyphs in the 2.0 form. The widths and pixels to expect therefore stay those of
        // the original face.
        const std::vector<BYTE> two = win::fontfile::convert_fnt(
            {reinterpret_cast<const BYTE*>(f.images[fi].data()), f.images[fi].size()}, 0x200);
        ASSERT_FALSE(two.empty());
        const Block b2(two);
        for (const auto& s : strings)
            for (const DestKind& dk : dests)
                for (bool opaque : {false, true})
                    for (const auto& c : colours) {
                        // 1500 x 40 x 3 is a huge layout of 14 rows per segment:
                        // the text crosses a segment.
                        const int width = 1500, height = 40;
                        // With 14 rows to a segment, the first face, 13 rows high from row 4,
                        // covers rows 4 to 16 and so passes the edge after row 13.
                        const int x0 = 3, y0 = 4;
                        Dest d(width, height, dk.planes, dk.bits, dk.huge);
                        const Dest before = d;
                        DRAWMODE dm = draw_mode(opaque, c[0], c[1]);
                        const GRECT clip{0, 0, static_cast<INT16>(width), static_cast<INT16>(height)};
                        // The layout is worked out here a second time, from the spec alone, so
                        // that an error in the engine's own pen positions cannot hide in the
                        // expected picture.
                        std::vector<int> pens;
                        int pen = 0;
                        for (char ch : s) {
                            pens.push_back(pen);
                            // The cast keeps a code such as F0 from turning negative before it is
                            // compared with the range.
                            int code = static_cast<BYTE>(ch);
                            if (code < 32 || code > 126) code = '?';
                            pen += f.specs[fi].glyphs[code - 32].width;
                        }
                        const DWORD r = BandExtTextOut(d.bm, x0, y0, &clip, reinterpret_cast<const BYTE*>(s.data()),
                                                       static_cast<INT16>(s.size()), dk.engineA ? b2.font() : b3.font(),
                                                       &dm, nullptr, nullptr, nullptr, 0);
                        ASSERT_EQ(r, 0u);
                        const Oracle o(f.fon, static_cast<int>(fi), s, pens, x0, y0, width, height);
                        // The opaque background is expected over the sum of the advances and the
                        // full height of the face, starting at the text position.
                        const GRECT box{x0, static_cast<INT16>(y0), static_cast<INT16>(x0 + pen),
                                        static_cast<INT16>(y0 + f.specs[fi].pix_height)};
                        ASSERT_EQ(diff(d, before, o, dm, box, clip), "")
                            << "face " << fi << " " << dk.name << " opaque " << opaque << " \"" << s.substr(0, 8) << "\"";
                    }
    }
}

// The box-glyph fixture: 'a'..'e' boxes of widths 1, 7, 8, 9, 17; 'l' a
// one-pixel bar; 'w' a glyph wider than its advance is asked; break ' '.
FntSpec box_spec(int version = 0x300) {
    FntSpec s;
    s.version = version;
    s.first = 32;
    s.last = 122;
    s.pix_height = 6;
    s.ascent = 5;
    s.default_char = 'd' - 32;
    s.break_char = 0;
    // Characters without a shape of their own are blank and 3 pixels wide. The named ones replace
    // them below, so the index is always the code less 32.
    for (int c = 32; c <= 122; ++c) s.glyphs.push_back(FntGlyph{3, {}});
    const int widths[] = {1, 7, 8, 9, 17};
    // Each box fills its whole advance and height, so neighbours touch without a gap and a row of
    // marks can be predicted by adding widths.
    for (int i = 0; i < 5; ++i) s.glyphs['a' + i - 32] = kit::test::rect_glyph(widths[i], 6, 0, 0, widths[i], 6);
    // The bar stands in column 1 of 3, with an empty column on both sides, which leaves room to
    // see it thicken.
    s.glyphs['l' - 32] = kit::test::rect_glyph(3, 6, 1, 0, 2, 6);
    s.glyphs[' ' - 32] = FntGlyph{4, {}};
    return s;
}

// The ink of a row of a 3 x 8 destination as '#' and '.'.
std::string row_ink(const Dest& d, int y, BYTE ink = 0) {
    // Looks at plane 0 only: ink is '#', the fill C8 is '.', and other values are 'o', which
    // stands for the background in the tests that use it.
    std::string s;
    for (int x = 0; x < d.bm.bmWidth; ++x) s += d.at(0, x, y) == ink ? '#' : d.at(0, x, y) == 0xC8 ? '.' : 'o';
    return s;
}

TEST_F(BandText, MeasuringForm) {
    const Block prop(kit::test::make_fnt(box_spec()));
    FntSpec fixedSpec = face_spec(true, 12);
    const Block fixed(kit::test::make_fnt(fixedSpec));
    struct Case {
        const char* name;
        const Block* font;
        std::string text;
        int charExtra, tbreak, breakExtra, breakRem, breakCount, breakErr;
        std::vector<INT16> widths;
        int wantWidth, wantErr;
    };
    // Break extras apply only when TBreakExtra is not 0. Then each of the BreakCount breaks gets
    // BreakExtra, and BreakRem is spread as single pixels: 2 with remainder 1 over 3 breaks gives
    // 3, 2, 2, and remainder -1 over 2 breaks gives 1, 2. With a width array the extent is the
    // furthest right edge, not the last pen: in "aea" with 3, -4, 2 the 'e' starts at 3 and ends
    // at 20, though the pen finishes at 1.
    const std::vector<Case> cases{
        {"sum of widths", &prop, "abcde", 0, 0, 0, 0, 0, 1, {}, 1 + 7 + 8 + 9 + 17, 1},
        {"default char outside the range", &prop, "a~\x7F", 0, 0, 0, 0, 0, 1, {}, 1 + 9 + 9, 1},
        {"character extra", &prop, "abc", 2, 0, 0, 0, 0, 1, {}, 16 + 6, 1},
        {"fixed pitch", &fixed, "abcd", 1, 0, 0, 0, 0, 1, {}, 4 * (fixedSpec.pix_width + 1), 1},
        {"break extras unused without TBreakExtra", &prop, "a a", 0, 0, 5, 0, 2, 1, {}, 1 + 4 + 1, 1},
        {"break extra, positive remainder", &prop, "a a a a", 0, 7, 2, 1, 3, 1, {}, 4 + 12 + 3 + 2 + 2, 1},
        {"negative remainder", &prop, "a a a", 0, 3, 2, -1, 2, 1, {}, 3 + 8 + (2 - 1) + 2, 1},
        {"width array, negative entries", &prop, "aea", 0, 0, 0, 0, 0, 1, {3, -4, 2}, 3 + 17, 1},
        {"negative last entry", &prop, "ab", 0, 0, 0, 0, 0, 1, {5, -9}, 12, 1},
        {"16-bit overflow", &prop, std::string(2000, 'e'), 0, 0, 0, 0, 0, 1, {}, 0x7FFF, 1},
        {"fixed pitch overflow", &fixed, std::string(3000, 'a'), 20, 0, 0, 0, 0, 1, {}, 0x7FFF, 1},
    };
    Dest d(10, 10, 3, 8);
    for (const Case& c : cases) {
        DRAWMODE dm = draw_mode(false, 0, 0xFFFFFF);
        dm.CharacterExtra = static_cast<INT16>(c.charExtra);
        // Its own size plays no part in the expected widths, which are made up from BreakExtra and
        // BreakRem.
        dm.TBreakExtra = static_cast<INT16>(c.tbreak);
        dm.BreakExtra = static_cast<INT16>(c.breakExtra);
        dm.BreakRem = static_cast<INT16>(c.breakRem);
        dm.BreakCount = static_cast<INT16>(c.breakCount);
        dm.BreakErr = static_cast<INT16>(c.breakErr);
        const Dest before = d;
        // A negative count asks for the extent alone. The result has the width in its low word and
        // the height in its high word, and a width past 32767, such as 2000 times 17, is held at
        // 7FFF.
        const DWORD r = BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(c.text.data()),
                                       static_cast<INT16>(-static_cast<int>(c.text.size())), c.font->font(), &dm, nullptr,
                                       c.widths.empty() ? nullptr : c.widths.data(), nullptr, 0);
        EXPECT_EQ(static_cast<int>(r & 0xFFFF), c.wantWidth) << c.name;
        EXPECT_EQ(static_cast<int>(r >> 16), c.font == &prop ? 6 : 12) << c.name;
        EXPECT_EQ(dm.BreakErr, c.wantErr) << c.name;
        // Measuring must leave the destination as it was, so the whole buffer is compared and not
        // just the text area.
        EXPECT_EQ(d.mem, before.mem) << c.name;
    }
    // BreakErr is written back after a measure and never after drawing.
    DRAWMODE dm = draw_mode(false, 0, 0xFFFFFF);
    dm.TBreakExtra = 5;
    dm.BreakExtra = 2;
    dm.BreakRem = 1;
    dm.BreakCount = 3;
    dm.BreakErr = 1;
    const std::string t = "a a";
    BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), -3, prop.font(), &dm, nullptr, nullptr,
                   nullptr, 0);
    // The 3 fits a running error: the 1 at the start less the remainder 1 is 0, so the first break
    // takes the spare pixel and the count of 3 is added back. In the table above three such breaks
    // bring it round to 1 again, which is why it looks unchanged there.
    EXPECT_EQ(dm.BreakErr, 3);
    // Set back by hand, because the measuring call has just changed it; the same text is then
    // drawn with a positive count.
    dm.BreakErr = 1;
    BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), 3, prop.font(), &dm, nullptr, nullptr,
                   nullptr, 0);
    EXPECT_EQ(dm.BreakErr, 1);
}

TEST_F(BandText, ClipOpaqueAndOptions) {
    const Block font(kit::test::make_fnt(box_spec()));
    struct Case {
        const char* name;
        std::string text;
        int x;
        GRECT clip;
        bool opaque;
        bool withRect;
        GRECT rect;
        // Option 2 fills the rectangle with the background colour and option 4 clips the text to
        // it; 6 asks for both.
        WORD options;
        std::vector<INT16> widths;
        DWORD result;
        std::string row2;  // row 2 of a 30-pixel-wide destination; '#' text, 'o' background, '.' untouched
    };
    // The rows follow from the box widths. "abc" at 1 inks 1 + 7 + 8 = 16 pixels, and 'e' at -12
    // keeps the last 5 of its 17. Two 'e's 5 pixels apart cover columns 1 to 22. Option 2 fills
    // its rectangle even in transparent mode and with the text out of sight. Asked for without a
    // rectangle it draws nothing, text included.
    const std::vector<Case> cases{
        {"transparent", "abc", 1, {0, 0, 30, 8}, false, false, {}, 0, {}, 0, ".################............."},
        {"opaque with extras", "a b", 1, {0, 0, 30, 8}, true, false, {}, 0, {}, 0, ".#oooo#######................."},
        {"clip at the left drops leading strips", "e", -12, {0, 0, 30, 8}, false, false, {}, 0, {}, 0,
         "#####........................."},
        {"clip at the right cuts and ends", "ee", 10, {0, 0, 20, 8}, false, false, {}, 0, {}, 0,
         "..........##########.........."},
        {"clip larger than the bitmap", "ee", 10, {-50, -50, 300, 300}, false, false, {}, 0, {}, 0,
         "..........####################"},
        {"box outside the clip: only the rectangle", "a", 25, {0, 0, 20, 8}, false, true, {2, 0, 6, 8}, 2, {}, 0,
         "..oooo........................"},
        {"option 2, opaque text box left out", "c", 4, {0, 0, 30, 8}, true, true, {0, 0, 20, 8}, 2, {}, 0,
         "oooo########oooooooo.........."},
        {"option 4 clips to the rectangle", "e", 0, {0, 0, 30, 8}, false, true, {3, 0, 9, 8}, 4, {}, 0,
         "...######....................."},
        {"option 4 empty intersection", "e", 0, {0, 0, 10, 8}, false, true, {12, 0, 19, 8}, 6, {}, 0,
         ".............................."},
        {"option 2 without a rectangle", "e", 0, {0, 0, 30, 8}, false, false, {}, 2, {}, 0,
         ".............................."},
        {"overlap on an opaque background", "ee", 1, {0, 0, 30, 8}, true, false, {}, 0, {5, 5}, 0,
         ".######################......."},
        {"nothing visible, no rectangle", "a", 40, {0, 0, 30, 8}, false, false, {}, 0, {}, kTextInvisible,
         ".............................."},
        {"rectangle larger than the bitmap", "", 0, {-9, -9, 99, 99}, false, true, {-9, -9, 99, 99}, 2, {}, 0,
         "oooooooooooooooooooooooooooooo"},
    };
    for (const Case& c : cases) {
        // Untouched C8, text 00 and background 80 are three different bytes, which is what lets
        // one row of marks tell them apart.
        Dest d(30, 8, 3, 8);
        DRAWMODE dm = draw_mode(c.opaque, 0x000000, 0x808080);
        const DWORD r = BandExtTextOut(d.bm, static_cast<INT16>(c.x), 0, &c.clip,
                                       reinterpret_cast<const BYTE*>(c.text.data()), static_cast<INT16>(c.text.size()),
                                       font.font(), &dm, nullptr, c.widths.empty() ? nullptr : c.widths.data(),
                                       c.withRect ? &c.rect : nullptr, c.options);
        // Only text wholly out of sight without a rectangle reports kTextInvisible. With a
        // rectangle given the result is 0 even if its overlap with the clip is empty.
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(row_ink(d, 2), c.row2) << c.name;
    }
}

TEST_F(BandText, SimulatedBoldWidensEveryGlyphByOnePixel) {
    const Block font(kit::test::make_fnt(box_spec()));
    win::TEXTXFORM bold{};
    bold.txfWeight = 700;
    const std::string t = "lal";
    Dest d(20, 8, 3, 8);
    DRAWMODE dm = draw_mode(false, 0, 0xFFFFFF);
    // The bar of the first 'l' covers columns 1 and 2, the 'a' starts at 4 and covers two, and the
    // second 'l' starts at 6 with its bar at 7 and 8.
    EXPECT_EQ(BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), 3, font.font(), &dm, &bold,
                             nullptr, nullptr, 0),
              0u);
    // 'l' (bar at 1) advances 4, 'a' (1 pixel) 2: bars and the box two pixels wide.
    EXPECT_EQ(row_ink(d, 3), ".##.##.##...........");
    const DWORD ext = BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), -3, font.font(), &dm,
                                     &bold, nullptr, nullptr, 0);
    // Measuring has to agree with drawing: 4 + 2 + 4 = 10, one pixel more for each of the three
    // glyphs than the plain 3 + 1 + 3.
    EXPECT_EQ(ext & 0xFFFF, 10u);
    // Not in engine A, and not for a font already bold.
    const Block a(kit::test::make_fnt(box_spec(0x200)));
    EXPECT_EQ(BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), -3, a.font(), &dm, &bold,
                             nullptr, nullptr, 0) & 0xFFFF,
              7u);
    // A stroke on a group's right edge thickens across into the next group.
    Dest e(20, 8, 3, 8);
    // The last column of this box is already in the second group of 8 pixels, and bold adds one
    // more, so ten pixels must come out without a gap at the group edge.
    const std::string h = "d";  // the 9-wide box: bits 0..8
    BandExtTextOut(e.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(h.data()), 1, font.font(), &dm, &bold, nullptr,
                   nullptr, 0);
    EXPECT_EQ(row_ink(e, 0), "##########..........");
}

TEST_F(BandText, RefusesWhatItCannotDraw) {
    const std::string img = kit::test::make_fnt(box_spec());
    Dest d(20, 8, 3, 8);
    const Dest before = d;
    DRAWMODE dm = draw_mode(true, 0, 0xFFFFFF);
    const std::string t = "abc";
    // The refusals share one destination and one text, so a single comparison after them shows
    // that none of the refused calls wrote a pixel.
    auto draw = [&](const win::FONTINFO* f) {
        return BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), 3, f, &dm, nullptr, nullptr,
                              nullptr, 0);
    };
    // Not at 42h of its block.
    std::string shifted = std::string(2, '\0') + img;
    // Image and font pointer move by the same two bytes. The header reads as before, and its place
    // in the block is the only thing wrong.
    const Block s(shifted);
    EXPECT_EQ(draw(reinterpret_cast<const win::FONTINFO*>(s.p + win::kFontInfoOffset + 2)), kTextCannotRun);
    // Wrong versions.
    for (WORD v : {0x100, 0x250, 0x1FF}) {
        // The version is in the first two bytes of the image, low byte first. The rest is left
        // intact, so the refusal can come from nothing else.
        std::string bad = img;
        bad[0] = static_cast<char>(v & 0xFF);
        bad[1] = static_cast<char>(v >> 8);
        const Block b(bad);
        EXPECT_EQ(draw(b.font()), kTextCannotRun) << v;
    }
    // A glyph table cut short.
    const Block cut(img.substr(0, 148 + 20));
    EXPECT_EQ(draw(cut.font()), kTextCannotRun);
    // No stack room.
    const Block good(img);
    // With no room at all the engine must refuse before it draws. The second budget tells apart
    // the amounts that the two engines ask for.
    layer::SetStackBudget(0);
    EXPECT_EQ(draw(good.font()), kTextCannotRun);
    layer::SetStackBudget(kStackRoomA + 1);  // enough for A, not for B
    EXPECT_EQ(draw(good.font()), kTextCannotRun);
    EXPECT_EQ(d.mem, before.mem);
    // The budget is raised again before the last call, which is expected to draw.
    layer::SetStackBudget(0xFFFFFFFF);
    // A glyph whose bits lie past the block is drawn blank and keeps its advance.
    std::string past = img;
    // An entry of the 3.0 table takes 6 bytes: two for the width, then four for the place of the
    // bits. Overwriting the last four sends the place to F0F0F0F0 and leaves the width at 7.
    const std::size_t entry = 148 + 6 * ('b' - 32);
    for (int i = 0; i < 4; ++i) past[entry + 2 + i] = static_cast<char>(0xF0);
    const Block p(past);
    EXPECT_EQ(draw(p.font()), 0u);
    // The damaged 'b' shows as 7 pixels of plain background between 'a' and 'c', so the glyphs
    // after it stay in position.
    EXPECT_EQ(row_ink(d, 2), "#ooooooo########....");
    // The answer covers just the bytes counted: 1 if they are zero throughout, 0 as soon as one
    // bit is set, even in the last byte.
    EXPECT_EQ(IsBlankBits(reinterpret_cast<const BYTE*>("\0\0\0"), 3), 1);
    EXPECT_EQ(IsBlankBits(reinterpret_cast<const BYTE*>("\0\0\1"), 3), 0);
}

TEST_F(BandText, SmallStackRunsDrawTheSamePixels) {
    const Faces f;
    const Block font(f.images[1]);
    const std::string s = printable();
    win::TEXTXFORM bold{};
    bold.txfWeight = 800;
    for (bool opaque : {false, true}) {
        DRAWMODE dm = draw_mode(opaque, 0x102030, 0xE0E0E0);
        Dest ample(1800, 30, 3, 8), tight(1800, 30, 3, 8);
        // The text starts left of the bitmap and the clip begins inside it, so the first run
        // starts with cut glyphs as well.
        const GRECT clip{5, 2, 1700, 28};
        // The loop below leaves a small budget behind, so it is raised again on each pass before
        // the reference is drawn.
        layer::SetStackBudget(0xFFFFFFFF);
        BandExtTextOut(ample.bm, -7, 3, &clip, reinterpret_cast<const BYTE*>(s.data()), static_cast<INT16>(s.size()),
                       font.font(), &dm, &bold, nullptr, nullptr, 0);
        // These budgets are at or near the least with which engine B will start, so the long line
        // has to be drawn in several short runs. The joins between runs must not show, neither in
        // bold strokes that spread into the next glyph nor in the opaque background.
        for (std::uint32_t budget : {kStackRoomB + 0u, kStackKeepB + 8u, kStackKeepB + 16u}) {
            // A fresh destination for each budget, so that pixels left from the previous one
            // cannot hide a missing run. Moving the vector keeps its buffer, and bmBits stays
            // right.
            tight = Dest(1800, 30, 3, 8);
            // Below kStackRoomB the engine refuses to draw, so the smaller budgets are lifted to
            // that floor.
            layer::SetStackBudget(std::max<std::uint32_t>(budget, kStackRoomB));
            EXPECT_EQ(BandExtTextOut(tight.bm, -7, 3, &clip, reinterpret_cast<const BYTE*>(s.data()),
                                     static_cast<INT16>(s.size()), font.font(), &dm, &bold, nullptr, nullptr, 0),
                      0u);
            EXPECT_EQ(tight.mem, ample.mem) << budget << " opaque " << opaque;
        }
    }
}

TEST_F(BandText, HugeBandEqualsASmallBitmap) {
    const Faces f;
    const Block font(f.images[1]);
    const std::string s = "Crossing a 64 KB segment";
    Dest huge(5100, 96, 3, 8, true), small(5100, 96, 3, 8, false);
    // Confirms that the first layout really is split into segments; otherwise the test would
    // compare two plain bitmaps.
    ASSERT_GT(huge.bm.bmScanSegment, 0);
    const int y = 5;  // 4 rows per segment: the text crosses several
    for (Dest* d : {&huge, &small}) {
        DRAWMODE dm = draw_mode(true, 0x0040FF, 0xFFFFFF);
        ASSERT_EQ(BandExtTextOut(d->bm, 4000, static_cast<INT16>(y), nullptr, reinterpret_cast<const BYTE*>(s.data()),
                                 static_cast<INT16>(s.size()), font.font(), &dm, nullptr, nullptr, nullptr, 0),
                  0u);
    }
    // The two buffers place their rows differently, so they are compared row by row through
    // BandRowPtr over the 5100 pixels of each row.
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 96; ++r)
            ASSERT_EQ(std::memcmp(BandRowPtr(huge.bm, k, r), BandRowPtr(small.bm, k, r), 5100), 0) << k << " " << r;
}

// 16-bit glyph indexes (dfType 20h, the 3.0 engine) and a font whose break
// character is its default character.
TEST_F(BandText, WideIndexesAndTheDefaultBreakCharacter) {
    std::string img = kit::test::make_fnt(box_spec());
    // Changes the type byte in the header and nothing else, so the same glyph table is now read
    // through 16-bit indexes.
    img[66] = 0x20;
    const Block wide(img);
    // 'a', the break (index 0), 'c', an index past the table (the default 'd').
    const std::vector<BYTE> idx{'a' - 32, 0, 0, 0, 'c' - 32, 0, 0xF4, 0x01};
    DRAWMODE dm = draw_mode(false, 0, 0xFFFFFF);
    dm.TBreakExtra = 3;
    dm.BreakExtra = 3;
    Dest d(40, 8, 3, 8);
    // The break adds its 3 extra pixels to the 4 of its own glyph, which puts 'c' at column 8 and
    // the default box at 16, 25 pixels in all.
    EXPECT_EQ(BandExtTextOut(d.bm, 0, 0, nullptr, idx.data(), -4, wide.font(), &dm, nullptr, nullptr, nullptr, 0) & 0xFFFF,
              1u + 4 + 3 + 8 + 9);
    EXPECT_EQ(BandExtTextOut(d.bm, 0, 0, nullptr, idx.data(), 4, wide.font(), &dm, nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(row_ink(d, 1), "#.......#################..............." );

    FntSpec s = box_spec();
    // The break character is now the 'd' box. The substitution must come before the test for a
    // break: '~' becomes 'd', and so gets 9 pixels and 3 extra.
    s.break_char = s.default_char;
    const Block same(kit::test::make_fnt(s));
    const std::string t = "a~a";  // '~' is outside the range: the default, and so a break
    EXPECT_EQ(BandExtTextOut(d.bm, 0, 0, nullptr, reinterpret_cast<const BYTE*>(t.data()), -3, same.font(), &dm, nullptr,
                             nullptr, nullptr, 0) & 0xFFFF,
              1u + 9 + 3 + 1);
}

// Engine A and GDI's own DMEXTTEXTOUT agree on the same 1-bit bitmap.
// A 1-bit bitmap of rows 40 bytes wide over `mem`, for both engines (the
// caller points bmlpPDevice at the record where it keeps it).
win::BITMAP MonoBitmap(std::vector<BYTE>& mem, int width, int height) {
    win::BITMAP bm{};
    bm.bmWidth = static_cast<INT16>(width);
    bm.bmHeight = static_cast<INT16>(height);
    // The fixed 40 bytes hold 320 pixels, so the width may be at most 320, and the buffer must
    // have 40 bytes for each row. The record only borrows that buffer.
    bm.bmWidthBytes = 40;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = mem.data();
    bm.bmWidthPlanes = static_cast<DWORD>(mem.size());
    return bm;
}

TEST_F(BandText, EngineAAgreesWithGdisTextOnMonoBitmaps) {
    const Faces f;
    const std::string img = f.images[0];
    const std::vector<BYTE> two =
        win::fontfile::convert_fnt({reinterpret_cast<const BYTE*>(img.data()), img.size()}, 0x200);
    const Block font(two);
    // Blanks for the break extras, and a '~' at the very end of the face's range, with letters of
    // several widths between them.
    const std::string s = "Hi, A&Z ok ~ wide";
    struct Case {
        bool opaque;
        int charExtra, tbreak;
        bool widths;
        bool rect;
    };
    // The cases turn on the opaque background, the extras, a width array and the filled rectangle
    // in different combinations, as an agreement in plain text would say little about how they act
    // together.
    for (const Case& c : {Case{false, 0, 0, false, false}, Case{true, 2, 5, false, false}, Case{true, 0, 0, true, true},
                          Case{false, 1, 3, false, true}}) {
        // The bits of AA alternate, so both black and white written in the wrong place change the
        // buffer.
        std::vector<BYTE> mine(40 * 30, 0xAA), gdis(40 * 30, 0xAA);
        win::BITMAP a = MonoBitmap(mine, 300, 30), g = MonoBitmap(gdis, 300, 30);
        // Set here because the record was returned by value and has its final address only now.
        a.bmlpPDevice = &a;
        g.bmlpPDevice = &g;
        std::vector<INT16> widths;
        // Advances from 5 to 8 that pay no heed to the real glyph widths, so that glyphs overlap
        // or stand apart.
        for (std::size_t i = 0; i < s.size(); ++i) widths.push_back(static_cast<INT16>(5 + i % 4));
        DRAWMODE dm = draw_mode(c.opaque, 0x000000, 0xFFFFFF);
        dm.CharacterExtra = static_cast<INT16>(c.charExtra);
        dm.TBreakExtra = static_cast<INT16>(c.tbreak);
        dm.BreakExtra = 1;
        dm.BreakRem = 1;
        dm.BreakCount = 3;
        // Each engine gets its own copies of the mode and the rectangles, so nothing one of them
        // writes there can alter the other's call.
        DRAWMODE dm2 = dm;
        GRECT clip{3, 2, 250, 27}, rect{0, 0, 200, 30};
        GRECT clip2 = clip, rect2 = rect;
        BandExtTextOut(BandOf(a), 4, 6, &clip, reinterpret_cast<const BYTE*>(s.data()), static_cast<INT16>(s.size()),
                       font.font(), &dm, nullptr, c.widths ? widths.data() : nullptr, c.rect ? &rect : nullptr,
                       c.rect ? 2 : 0);
        win::DMEXTTEXTOUT(&g, 4, 6, &clip2, s.data(), static_cast<INT16>(s.size()),
                          const_cast<win::FONTINFO*>(font.font()), &dm2, nullptr, c.widths ? widths.data() : nullptr,
                          c.rect ? &rect2 : nullptr, static_cast<WORD>(c.rect ? 2 : 0));
        EXPECT_EQ(mine, gdis) << c.opaque << c.charExtra << c.widths << c.rect;
    }
}

// Random font images and calls: clean results, nothing outside the font
// block or the bitmap (the sanitizer build checks the reads and writes).
TEST_F(BandText, RandomFontsAndCalls) {
    // The fixed seed repeats the same series on each run of a given build, so a failing round can
    // be run again.
    std::mt19937 rng(27);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        FntSpec s = box_spec(pick(0, 1) ? 0x300 : 0x200);
        // Heights and glyph widths of 0 are included, as a font may hold glyphs without a single
        // pixel.
        s.pix_height = pick(0, 40);
        for (auto& g : s.glyphs) g = pattern_glyph(pick(0, 20), s.pix_height, pick(0, 9));
        std::string img = kit::test::make_fnt(s);
        // Damage a few bytes anywhere, the header and table included.
        for (int i = pick(0, 6); i > 0; --i) img[static_cast<std::size_t>(pick(2, static_cast<int>(img.size()) - 1))] =
                                                 static_cast<char>(pick(0, 255));
        // A quarter of the images are also cut short, at 100 bytes or more, so the end can fall
        // inside the 148 bytes before the glyph table. The random damage above starts at byte 2
        // and so leaves the version alone, or most images would be refused at once.
        if (pick(0, 3) == 0) img.resize(static_cast<std::size_t>(pick(100, static_cast<int>(img.size()))));
        const Block b(img);
        const int planes = pick(0, 1) ? 3 : 1, bits = pick(0, 1) ? 8 : 1;
        Dest d(pick(1, 90), pick(1, 50), planes, bits);
        std::string text;
        for (int i = pick(0, 30); i > 0; --i) text += static_cast<char>(pick(0, 255));
        text += std::string(64, '\0');  // room for 16-bit indexes
        DRAWMODE dm = draw_mode(pick(0, 1) == 1, static_cast<DWORD>(rng()), static_cast<DWORD>(rng()));
        // The ends of the 16-bit range are among the values so that sums of extras and widths
        // would overflow if they were added in 16 bits.
        const INT16 extremes[] = {0, 1, -1, 32767, -32767, -32768, 5, -5};
        dm.CharacterExtra = extremes[pick(0, 7)];
        dm.TBreakExtra = extremes[pick(0, 7)];
        dm.BreakExtra = extremes[pick(0, 7)];
        dm.BreakRem = extremes[pick(0, 7)];
        dm.BreakCount = extremes[pick(0, 7)];
        std::vector<INT16> widths(64);
        for (auto& w : widths) w = extremes[pick(0, 7)];
        // The edges are chosen independently, so right may lie left of left, or bottom above top.
        // Such empty and reversed rectangles must be harmless.
        const GRECT clip{static_cast<INT16>(pick(-300, 100)), static_cast<INT16>(pick(-300, 60)),
                         static_cast<INT16>(pick(-10, 3000)), static_cast<INT16>(pick(-10, 3000))};
        const GRECT rect{static_cast<INT16>(pick(-300, 100)), static_cast<INT16>(pick(-300, 60)),
                         static_cast<INT16>(pick(-10, 3000)), static_cast<INT16>(pick(-10, 3000))};
        win::TEXTXFORM xf{};
        xf.txfWeight = static_cast<INT16>(pick(0, 1) ? 900 : 400);
        // The 64 zero bytes added for padding are not counted. At most 30 characters are passed,
        // which take 60 bytes when read as 16-bit indexes.
        const int count = static_cast<int>(text.size() - 64);
        // One call in four only measures. The options may ask for a rectangle when none is given.
        // The result is not compared, because a damaged font may rightly be refused; the point is
        // that the call returns.
        const DWORD r = BandExtTextOut(d.bm, static_cast<INT16>(pick(-200, 100)), static_cast<INT16>(pick(-60, 60)), &clip,
                                       reinterpret_cast<const BYTE*>(text.data()),
                                       static_cast<INT16>(pick(0, 4) == 0 ? -count : count), b.font(), &dm, &xf,
                                       pick(0, 1) ? widths.data() : nullptr, pick(0, 1) ? &rect : nullptr,
                                       static_cast<WORD>(pick(0, 3) * 2));
        (void)r;
    }
}

// The specialised combiners against the general strip-by-strip path: k
// pieces over one 8-pixel group (k glyph strips overlapping through a width
// array), at every alignment, with and without bold, cut by the clip, in
// every destination format: the same bytes.
TEST_F(BandText, GroupCombinersDrawWhatTheStripPathDraws) {
    // The eight glyphs are 1, 4, 7 and so on up to 22 pixels wide, so a piece may end inside its
    // first strip or run on into a third.
    FntSpec spec;
    spec.first = 'a';
    spec.last = 'h';
    spec.pix_height = 9;
    for (int i = 0; i < 8; ++i) spec.glyphs.push_back(pattern_glyph(1 + 3 * i, 9, i));  // 1..22 pixels: 1 to 3 strips
    for (int version : {0x200, 0x300}) {
        // The spec is copied for each version, and so both engines draw the same shapes.
        const Block font(kit::test::make_fnt([&] {
            FntSpec v = spec;
            v.version = version;
            return v;
        }()));
        struct Target {
            int planes, bits;
            bool huge;
        };
        for (const Target t : {Target{3, 8, false}, Target{1, 8, false}, Target{3, 1, false}, Target{1, 1, false}, Target{3, 8, true}}) {
            for (int pieces = 1; pieces <= 7; ++pieces) {
                for (int align = 0; align < 8; ++align) {
                    for (bool bold : {false, true}) {
                        if (bold && version == 0x200) continue;  // bold is engine B's
                        SCOPED_TRACE(testing::Message() << "v" << std::hex << version << std::dec << " planes " << t.planes
                                                        << "x" << t.bits << (t.huge ? " huge" : "") << " pieces " << pieces
                                                        << " align " << align << " bold " << bold);
                        std::string text;
                        std::vector<INT16> widths;
                        for (int i = 0; i < pieces; ++i) {
                            // Steps of 3 through eight letters do not repeat within seven pieces:
                            // from align 0 they are a, d, g, b, e, h, c.
                            text += static_cast<char>('a' + (i * 3 + align) % 8);
                            // Advances of 1, 1, 5 put the pens at 0, 1, 2, 7, 8, 9 and 14, so
                            // glyphs far wider than their advances pile up over the same 8 pixels.
                            widths.push_back(static_cast<INT16>(i % 3 == 2 ? 5 : 1));
                        }
                        win::TEXTXFORM xf{};
                        xf.txfWeight = bold ? 700 : 400;
                        const int w = t.huge ? 5100 : 120, h = t.huge ? 96 : 16;
                        // Both 16 and 4000 are multiples of 8, so align is the exact offset of the
                        // first glyph within its group.
                        const INT16 x = static_cast<INT16>((t.huge ? 4000 : 16) + align);
                        // The first clip leaves the text whole. The second is 10 pixels wide from
                        // x + 3, so it cuts inside groups at the sides, and it ends at row 9 while
                        // the glyphs run from row 2 to row 10.
                        for (const GRECT clip : {GRECT{0, 0, 5100, 96}, GRECT{static_cast<INT16>(x + 3), 1, static_cast<INT16>(x + 13), 9}}) {
                            Dest general(w, h, t.planes, t.bits, t.huge), groups(w, h, t.planes, t.bits, t.huge);
                            DWORD results[2] = {};
                            int n = 0;
                            // The strip path goes first and is the reference. Each path gets a
                            // fresh destination and a fresh mode, so the combiner is the only
                            // thing that differs.
                            for (auto [d, which] : {std::pair{&general, BandTextCombiners::Strips}, std::pair{&groups, BandTextCombiners::Groups}}) {
                                SetBandTextCombiners(which);
                                DRAWMODE dm = draw_mode(false, 0x2040FF, 0xFFFFFF);
                                results[n++] = BandExtTextOut(d->bm, x, 2, &clip, reinterpret_cast<const BYTE*>(text.data()),
                                                              static_cast<INT16>(text.size()), font.font(), &dm, &xf,
                                                              widths.data(), nullptr, 0);
                            }
                            // The choice of combiner stays in force after the test. It is set back
                            // before the assertions, since a failed one leaves the test at once.
                            SetBandTextCombiners(BandTextCombiners::Groups);
                            EXPECT_EQ(results[0], results[1]);
                            ASSERT_EQ(general.mem, groups.mem) << "clip " << clip.left;
                            if (clip.left == 0) {
                                // Only under the full clip is ink certain. Without this check, two
                                // paths that drew nothing at all would pass as equal.
                                ASSERT_NE(general.mem, Dest(w, h, t.planes, t.bits, t.huge).mem);  // it drew
                            }
                        }
                    }
                }
            }
        }
    }
}

// Random strings, extras, width arrays, positions and clips: both paths give
// the same bytes.
TEST_F(BandText, GroupCombinersMatchTheStripPathOnRandomCalls) {
    const Faces f;
    std::mt19937 rng(108);
    // Takes a plain remainder instead of a library distribution, whose results differ between
    // standard libraries, so a round number in a failure means the same call everywhere.
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int round = 0; round < 400; ++round) {
        const std::string& image = f.images[static_cast<std::size_t>(pick(0, 3))];
        const Block font(image);
        std::string text;
        // Codes from 28 to 130 reach a little past both ends of the faces, so the default
        // character turns up in the strings too.
        for (int i = pick(1, 30); i > 0; --i) text += static_cast<char>(pick(28, 130));
        std::vector<INT16> widths;
        const bool array = pick(0, 2) == 0;
        // The widths are drawn even when no array is passed, which keeps the random series the
        // same length in both cases. Negative entries move the pen back over earlier glyphs.
        for (std::size_t i = 0; i < text.size(); ++i) widths.push_back(static_cast<INT16>(pick(-3, 20)));
        win::TEXTXFORM xf{};
        xf.txfWeight = pick(0, 1) ? 700 : 400;
        const int planes = pick(0, 1) ? 3 : 1, bits = pick(0, 2) ? 8 : 1;
        // The left edge may be as far as 100 and the right edge as near as 50, so some clips are
        // empty and must leave the bytes alone on both paths.
        const GRECT clip{static_cast<INT16>(pick(-20, 100)), static_cast<INT16>(pick(-5, 10)), static_cast<INT16>(pick(50, 400)),
                         static_cast<INT16>(pick(5, 40))};
        const INT16 x = static_cast<INT16>(pick(-60, 300)), y = static_cast<INT16>(pick(-10, 30));
        DRAWMODE mode = draw_mode(pick(0, 1) == 1, 0x804020, 0xF0F0F0);
        mode.CharacterExtra = static_cast<INT16>(pick(-2, 4));
        mode.TBreakExtra = static_cast<INT16>(pick(0, 1) * 9);
        mode.BreakExtra = static_cast<INT16>(pick(-2, 5));
        mode.BreakRem = static_cast<INT16>(pick(-3, 3));
        mode.BreakCount = static_cast<INT16>(pick(1, 4));
        Dest general(333, 37, planes, bits), groups(333, 37, planes, bits);
        for (auto [d, which] : {std::pair{&general, BandTextCombiners::Strips}, std::pair{&groups, BandTextCombiners::Groups}}) {
            SetBandTextCombiners(which);
            // A fresh copy for each path, so that a break error changed by the first cannot shift
            // the second.
            DRAWMODE dm = mode;
            BandExtTextOut(d->bm, x, y, &clip, reinterpret_cast<const BYTE*>(text.data()), static_cast<INT16>(text.size()),
                           font.font(), &dm, &xf, array ? widths.data() : nullptr, nullptr, 0);
        }
        SetBandTextCombiners(BandTextCombiners::Groups);
        ASSERT_EQ(general.mem, groups.mem) << "round " << round;
    }
}

}  // namespace

namespace {

// GDI's image of a TrueType face asked italic of its upright style: the
// glyphs the cells cut keep their ink in the image's ink table, and both
// engines draw it at its offset (the lean past the advance, and the accent
// a row above the cell at this size), in 2.0 and 3.0 images: transparent, opaque
// (a neighbour's background leaves the lean alone), clipped inside a glyph,
// and bold. Every pixel is the engine's glyphs at their pens (widened by one
// when bold) inside the clip, the background in the cells, and untouched
// elsewhere.
class BandTextInk : public kit::test::Windows95FontsTest {};

TEST_F(BandTextInk, BothEnginesDrawTheInkTheCellsCut) {
    win::LOGFONT lf{};
    // A negative height asks for the size of the characters without the internal leading, where a
    // positive one would ask for the height of the cell.
    lf.lfHeight = -43;
    lf.lfWeight = 400;
    lf.lfItalic = 1;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    const std::string s = "fly jolt T\xC0";
    const int x0 = 30, y0 = 6, W = 320, H = 60;
    // The engine's glyphs laid out by their advances (and one more each when
    // bold): [bold][pixel].
    std::vector<bool> glyphs[2] = {std::vector<bool>(static_cast<std::size_t>(W * H), false),
                                   std::vector<bool>(static_cast<std::size_t>(W * H), false)};
    // The pen position within the line, the ink pixels outside their own glyph's advance, the
    // height of the cell, and the ink pixels above the top row of the cell.
    int extent = 0, cut = 0, height = 0, above = 0;
    {
        // The resolution holds for this block only; the images built further down are given theirs
        // as an argument.
        win::engine::ResolutionScope at(96);
        BYTE font[win::kEngineFontSize];
        ASSERT_NE(win::ENGINEREALIZEFONT(&lf, nullptr, font), 0u);
        win::FONTINFO fi;
        // Copied out because a plain byte array need not be aligned for the structure.
        std::memcpy(&fi, font, sizeof fi);
        height = fi.dfPixHeight;
        for (std::size_t i = 0; i < s.size(); ++i) {
            win::engine::Glyph g;
            ASSERT_TRUE(win::engine::glyph(font, static_cast<BYTE>(s[i]), g));
            for (int gy = 0; gy < g.rows; ++gy)
                for (int gx = 0; gx < g.width; ++gx)
                    if ((g.bits[static_cast<std::size_t>(gy * ((g.width + 7) / 8) + gx / 8)] >> (7 - gx % 8)) & 1) {
                        // The glyph's left offset is added to the pen and may take it outside the
                        // cell. Vertically the baseline is at y0 plus the ascent, and g.top rows
                        // of the glyph lie above it.
                        const int x = x0 + extent + g.left + gx, y = y0 + fi.dfAscent - g.top + gy;
                        glyphs[0][static_cast<std::size_t>(y * W + x)] = true;
                        // In bold each earlier glyph has pushed the pen one pixel further, so
                        // glyph i moves right by i, and each pixel is doubled to the right: a
                        // pixel of glyph 3 at x marks x + 3 and x + 4.
                        for (int b = 0; b < 2; ++b)
                            glyphs[1][static_cast<std::size_t>(y * W + x + static_cast<int>(i) + b)] = true;
                        cut += g.left + gx < 0 || g.left + gx >= g.advance;
                        above += y < y0;
                    }
            extent += g.advance;
        }
        win::ENGINEDELETEFONT(font);
    }
    // These two guards make sure that the face really gives ink outside the cells on both counts.
    // Without it the comparison below would pass and prove nothing about the ink table.
    ASSERT_GT(cut, height) << "the line leans past its cells";
    ASSERT_GT(above, 0) << "the accent rises above its cell";
    struct Case {
        const char* what;
        bool opaque;
        GRECT clip;
        bool bold;
    };
    const Case cases[] = {
        {"transparent", false, GRECT{0, 0, 320, 60}, false},
        {"opaque", true, GRECT{0, 0, 320, 60}, false},
        {"clipped", true, GRECT{40, 10, 120, 40}, false},
        {"bold", false, GRECT{0, 0, 320, 60}, true},
    };
    for (const bool three : {false, true}) {
        const std::vector<BYTE> image = win::gdifont::build_image(lf, 96, three, nullptr);
        ASSERT_FALSE(image.empty());
        // If the image carried no ink table, neither engine would have anything to draw outside
        // the cells.
        ASSERT_FALSE(win::fontfile::FntInkTable(image).empty());
        const Block font(image);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (three ? ", 3.0" : ", 2.0"));
            if (c.bold && !three) continue;  // the driver's engine bolds 3.0 images
            std::vector<BYTE> mine(40 * H, 0xAA), gdis(40 * H, 0xAA);
            win::BITMAP a = MonoBitmap(mine, W, H), g = MonoBitmap(gdis, W, H);
            a.bmlpPDevice = &a;
            g.bmlpPDevice = &g;
            win::TEXTXFORM xf{};
            xf.txfWeight = static_cast<INT16>(c.bold ? 700 : 400);
            xf.txfOverhang = static_cast<INT16>(c.bold ? 1 : 0);
            DRAWMODE dm = draw_mode(c.opaque, 0x000000, 0xFFFFFF), dm2 = dm;
            GRECT clip = c.clip, clip2 = c.clip;
            BandExtTextOut(BandOf(a), x0, y0, &clip, reinterpret_cast<const BYTE*>(s.data()),
                           static_cast<INT16>(s.size()), font.font(), &dm, &xf, nullptr, nullptr, 0);
            win::DMEXTTEXTOUT(&g, x0, y0, &clip2, s.data(), static_cast<INT16>(s.size()),
                              const_cast<win::FONTINFO*>(font.font()), &dm2, &xf, nullptr, nullptr, 0);
            // First the two engines are held against each other, then the common result against
            // the expected pixels, so a mistake shared by both is still caught.
            EXPECT_EQ(mine, gdis);
            int bad = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                    const bool ink = glyphs[c.bold][static_cast<std::size_t>(y * W + x)];
                    // The background reaches over the sum of the advances, and in bold one pixel
                    // more for each of the 11 characters.
                    const bool cell = x >= x0 && x < x0 + extent + (c.bold ? static_cast<int>(s.size()) : 0) &&
                                      y >= y0 && y < y0 + height;
                    // Ink inside the clip is black and comes before the background, so an opaque
                    // neighbour may not wipe out a lean that reaches into its cell. Elsewhere the
                    // bit of the AA fill must remain, which is 1 at even x and 0 at odd x.
                    const int want = inClip && ink ? 0 : inClip && cell && c.opaque ? 1 : (0xAA >> (7 - x % 8)) & 1;
                    const int got = (mine[static_cast<std::size_t>(y * 40 + x / 8)] >> (7 - x % 8)) & 1;
                    // Each wrong pixel is counted, but only the first three are reported, to keep
                    // the message short when a whole line is off.
                    if (got != want && ++bad <= 3) ADD_FAILURE() << "at " << x << "," << y << ": " << got;
                }
            EXPECT_EQ(bad, 0);
        }
    }
}

}  // namespace
