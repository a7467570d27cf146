// GDI's own fonts and its text into 1-bit bitmaps: images made from raster
// faces and from TrueType faces, DMEXTTEXTOUT against FreeType's rendering of
// the same raster file at the laid-out positions, the layout rules (extras,
// breaks, width arrays, measuring) and DMGETCHARWIDTH.
#include "tests/support/font_files.h"
#include "tests/support/winfnt_oracle.h"
#include "tests/support/windows_test.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;
using kit::test::FntGlyph;

// Glyphs with holes and diagonals, so misplaced strips show.
FntGlyph pattern_glyph(int width, int height, int seed) {
    FntGlyph g;
    g.width = width;
    g.rows.assign(height, std::string(width, '.'));
    // The first and last rows stay blank because y runs from 1 to height - 2. Two columns in each
    // run of five are inked, shifted by y * 3 and the seed, and a diagonal at (y + seed) % width
    // is added, so a glyph that lands a row or column off does not match by chance.
    for (int y = 1; y < height - 1; ++y)
        for (int x = 0; x < width; ++x)
            if (((x * 7 + y * 3 + seed) % 5) < 2 || x == (y + seed) % width) g.rows[y][x] = '#';
    return g;
}

// The same 95 characters at either header version, so a 2.0 and a 3.0 image made from it must draw
// the same text.
kit::test::FntSpec raster_spec(int version) {
    kit::test::FntSpec s;
    s.version = version;
    s.face = "Test Raster";
    s.first = 32;
    s.last = 126;
    s.pix_height = 13;
    s.ascent = 10;
    // Stored as an offset from the first character, not as a code: '?' is 63, so the field holds
    // 31. The break character below follows the same rule, its 0 meaning the space.
    s.default_char = '?' - 32;
    s.break_char = 0;
    // The space is a blank cell 4 wide. The others are 3 + c % 13 wide, from 3 ('A', 65 % 13 = 0)
    // to 15 pixels, so some glyphs fit in one byte column and others need two.
    for (int c = 32; c <= 126; ++c)
        s.glyphs.push_back(c == 32 ? FntGlyph{4, {}} : pattern_glyph(3 + c % 13, 13, c));
    return s;
}

// A 1-bit memory bitmap on the host.
struct Mono {
    // Owns the pixels that bm.bmBits points into. A copied Mono would still point at the first
    // one's storage, so pass it by reference.
    std::vector<BYTE> bits;
    BITMAP bm{};
    Mono(int w, int h) {
        bm.bmType = 0;
        bm.bmWidth = static_cast<INT16>(w);
        bm.bmHeight = static_cast<INT16>(h);
        // Rows are padded to whole 16-bit words: 220 pixels give (220 + 15) / 16 = 14 words, 28
        // bytes.
        bm.bmWidthBytes = static_cast<INT16>(((w + 15) / 16) * 2);
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 1;
        // All bits set is a white page, since black() takes a clear bit for ink. Anything drawn in
        // white therefore leaves no trace unless a black background lies under it.
        bits.assign(static_cast<std::size_t>(bm.bmWidthBytes) * h, 0xFF);
        bm.bmBits = bits.data();
        bm.bmWidthPlanes = static_cast<DWORD>(bits.size());
        bm.bmlpPDevice = &bm;
    }
    bool black(int x, int y) const { return !mono_get(bits.data() + y * bm.bmWidthBytes, x); }
};

// An image in a global block, as GDI keeps its fonts.
struct Block {
    HGLOBAL h = 0;
    BYTE* p = nullptr;
    // The block is allocated, locked and zeroed here and stays locked until the destructor, so p
    // is usable for the whole lifetime. The handle is freed there too, which is why a Block must
    // not be copied.
    explicit Block(std::size_t n) {
        h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<DWORD>(n));
        p = static_cast<BYTE*>(GlobalLock(h));
    }
    Block(const std::string& image) : Block(image.size()) { std::memcpy(p, image.data(), image.size()); }
    ~Block() {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    // The drawing calls take a pointer to the font information inside the image, not to the start
    // of the image.
    void* font() const { return p + kFontInfoOffset; }
};

// Black text on white by default. BreakErr starts at 1, the starting value of the error term that
// spreads leftover break pixels.
DRAWMODE draw_mode(bool opaque = false) {
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    dm.bkMode = opaque ? OPAQUE : TRANSPARENT;
    dm.TextColor = kPhysBlack;
    dm.bkColor = kPhysWhite;
    dm.BreakErr = 1;
    return dm;
}

// FreeType's rendering of the raster file, laid out at the given pen positions.
struct Expected {
    // One flag for each pixel of the w by h page, row by row, so pixel (x, y) is at y * w + x. The
    // origin x0, y0 is where the text starts on that page.
    std::vector<bool> ink;
    int w, h;
    Expected(const std::string& fon, const std::string& text, const std::vector<int>& pens, int x0, int y0, int w_,
             int h_)
        : ink(kit::test::winfnt_ink(fon, 0, text, pens, x0, y0, w_, h_, 13)), w(w_), h(h_) {}
};

// Returns an empty string when the pages agree; otherwise the total of differing pixels and the
// coordinates of the first five. With opaque_black_box set, the expected ink is inverted inside
// box, because white text on a black background leaves ink everywhere except in the glyphs.
std::string diff(const Mono& m, const Expected& e, bool opaque_black_box = false, GRECT box = {}) {
    std::string out;
    int bad = 0;
    for (int y = 0; y < e.h; ++y)
        for (int x = 0; x < e.w; ++x) {
            bool want = e.ink[static_cast<std::size_t>(y * e.w + x)];
            // The box is half open: its right column and bottom row are outside it, as with the
            // rectangles handed to the drawing call.
            if (opaque_black_box && x >= box.left && x < box.right && y >= box.top && y < box.bottom) want = !want;
            if (m.black(x, y) != want && ++bad <= 5) out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    return bad ? std::to_string(bad) + " pixels differ:" + out : "";
}

class DmText : public kit::test::WindowsTest {};

TEST_F(DmText, RasterTextEqualsFreeTypesRenderingAtTheLaidOutPositions) {
    const std::string fnt = kit::test::make_fnt(raster_spec(0x300));
    // FreeType reads the 3.0 file for both passes of the version loop, so the 2.0 image is held to
    // the same pixels as the 3.0 one.
    const std::string fon = kit::test::make_fon({fnt});
    const std::string text = "Hi, A&Z ok ~";
    std::vector<int> table_widths;
    // Glyphs are stored from code 32 on, so the code minus 32 is the index. The cast to BYTE keeps
    // the index from a signed char from going negative.
    for (char c : text) table_widths.push_back(raster_spec(0x300).glyphs[static_cast<BYTE>(c) - 32].width);

    for (int version : {0x200, 0x300}) {
        const Block font(kit::test::make_fnt(raster_spec(version)));
        struct Case {
            const char* name;
            bool opaque;
            int char_extra;
            int break_extra;  // over the 3 breaks of the text
            bool width_array;
        };
        for (const Case& c : {Case{"plain", false, 0, 0, false}, Case{"opaque", true, 0, 0, false},
                              Case{"extras", false, 2, 7, false}, Case{"widths", true, 0, 0, true}}) {
            Mono m(220, 30);
            DRAWMODE dm = draw_mode(c.opaque);
            // An opaque white background would not show on a white page. With the colours swapped,
            // the filled cell shows as black and the glyphs as white.
            if (c.opaque) {
                dm.TextColor = kPhysWhite;
                dm.bkColor = kPhysBlack;
            }
            dm.CharacterExtra = static_cast<INT16>(c.char_extra);
            if (c.break_extra) {
                dm.TBreakExtra = static_cast<INT16>(c.break_extra);
                dm.BreakCount = 3;
                // 7 extra pixels over 3 breaks are 2 for each break with a remainder of 1, which
                // the error term hands to one of them.
                dm.BreakExtra = static_cast<INT16>(c.break_extra / 3);
                dm.BreakRem = static_cast<INT16>(c.break_extra % 3);
                dm.BreakErr = 1;
            }
            std::vector<INT16> widths;
            std::vector<int> pens;
            int pen = 0, brk = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                pens.push_back(pen);
                if (c.width_array) {
                    // Each width is 1, 2 or 3 pixels more than the table's, in turn, so a layout
                    // that used the table instead of the array would drift from the second
                    // character on.
                    widths.push_back(static_cast<INT16>(table_widths[i] + 1 + static_cast<int>(i % 3)));
                    pen += widths.back();
                } else {
                    pen += table_widths[i] + c.char_extra;
                    // 7 over 3 breaks: 3, 2, 2 (the error term starts at 1).
                    if (text[i] == ' ' && c.break_extra) pen += brk++ == 0 ? 3 : 2;
                }
            }
            GRECT clip{0, 0, 220, 30};
            const DWORD r = DMEXTTEXTOUT(&m.bm, 5, 7, &clip, text.data(), static_cast<INT16>(text.size()), font.font(),
                                         &dm, nullptr, c.width_array ? widths.data() : nullptr, nullptr, 0);
            EXPECT_EQ(r, 0u);
            const Expected e(fon, text, pens, 5, 7, 220, 30);
            // The background covers the whole laid-out line: from x 5 to the final pen position,
            // and 13 rows from y 7 to 20, with the gaps after glyphs included.
            const GRECT box{5, 7, static_cast<INT16>(5 + pen), 20};
            EXPECT_EQ(diff(m, e, c.opaque, box), "") << version << " " << c.name;

            // The measuring form gives the same extent and the break error.
            DRAWMODE probe = dm;
            // A negative count asks for the extent without drawing; for these 12 characters it is
            // -12. The result holds the width in the low word and the height in the high word. The
            // probe copy takes any update of the error term.
            const DWORD ext = DMEXTTEXTOUT(&m.bm, 0, 0, &clip, text.data(), static_cast<INT16>(-text.size()), font.font(),
                                           &probe, nullptr, c.width_array ? widths.data() : nullptr, nullptr, 0);
            EXPECT_EQ(LOWORD(ext), pen) << c.name;
            EXPECT_EQ(HIWORD(ext), 13);
            if (c.break_extra) {
                EXPECT_EQ(probe.BreakErr, 1);  // 1 - 1 + 3, 3 - 1, 2 - 1
            }
        }
    }
}

// The two rectangle options are tested apart, with a black background so that a fill would show,
// followed by the calls that must be refused.
TEST_F(DmText, ClipAndOpaqueRectangleOptions) {
    const Block font(kit::test::make_fnt(raster_spec(0x300)));
    GRECT clip{0, 0, 100, 30};
    GRECT opaque{2, 2, 40, 12};
    DRAWMODE dm = draw_mode();
    dm.bkColor = kPhysBlack;
    {
        // 'W' is 3 + 87 % 13 = 12 wide, so eight of them span 96 pixels and 13 rows. The text runs
        // past the rectangle on all four sides and needs cutting at each.
        Mono m(100, 30);
        // Option 4: the text is cut to the rectangle, nothing else is filled.
        DMEXTTEXTOUT(&m.bm, 0, 0, &clip, "WWWWWWWW", 8, font.font(), &dm, nullptr, nullptr, &opaque, ETO_CLIPPED);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                if (m.black(x, y)) {
                    ASSERT_TRUE(x >= 2 && x < 40 && y >= 2 && y < 12) << x << "," << y;
                }
    }
    {
        Mono m(100, 30);
        // Option 2: the rectangle is filled with the background, the text is not cut.
        DMEXTTEXTOUT(&m.bm, 50, 0, &clip, "", 0, font.font(), &dm, nullptr, nullptr, &opaque, ETO_OPAQUE);
        // The first two points are opposite corners just inside the rectangle, the next two lie
        // just outside its right and left edges. This pins down the half-open bounds.
        EXPECT_TRUE(m.black(2, 2) && m.black(39, 11));
        EXPECT_FALSE(m.black(40, 11) || m.black(1, 2));
    }
    Mono m(100, 30);
    // Asking for an opaque rectangle without giving one is not an error; the call still returns 0.
    EXPECT_EQ(DMEXTTEXTOUT(&m.bm, 0, 0, &clip, "A", 1, font.font(), &dm, nullptr, nullptr, nullptr, ETO_OPAQUE), 0u);
    // A font outside a block, a destination that is not 1-bit: refused.
    const std::string loose = kit::test::make_fnt(raster_spec(0x300));
    // The header here is the same as in the accepted font, but it lies in an ordinary string and
    // not in a global block.
    EXPECT_EQ(DMEXTTEXTOUT(&m.bm, 0, 0, &clip, "A", 1, const_cast<char*>(loose.data()) + 66, &dm, nullptr, nullptr,
                           nullptr, 0),
              0x80000000u);
    Mono colour(8, 8);
    // Only the description changes; the storage is still that of an 8 x 8 page of 1 bit, so the
    // refusal has to come before any pixel is written.
    colour.bm.bmPlanes = 3;
    colour.bm.bmBitsPixel = 8;
    EXPECT_EQ(DMEXTTEXTOUT(&colour.bm, 0, 0, &clip, "A", 1, font.font(), &dm, nullptr, nullptr, nullptr, 0),
              0x80000000u);
}

TEST_F(DmText, TheNullColumnFillsThePixelsBetweenGlyphs) {
    Block font(kit::test::make_fnt(raster_spec(0x300)));
    // Point the entry after the last character at a glyph with ink in column 0.
    const FONTINFO fi = fontfile::fnt_info({font.p, GlobalSize(font.h)});
    // 126 - 32 + 1 = 95 characters, so the entry at index 95 is the extra one after the last
    // character.
    const int count = fi.dfLastChar - fi.dfFirstChar + 1;
    BYTE* null_entry = font.p + sizeof(FNTHEADER30) + 6 * count;
    const BYTE* bar = font.p + sizeof(FNTHEADER30) + 6 * ('|' - 32);  // pattern glyph 3 + 124 % 13 wide
    // A 3.0 table entry is a 2-byte width followed by a 4-byte offset to the bits. Just the offset
    // is replaced, so the extra entry keeps its own width.
    std::memcpy(null_entry + 2, bar + 2, 4);
    Mono m(60, 20);
    DRAWMODE dm = draw_mode(true);
    // The first space covers columns 0 to 3 and its extra pixels columns 4 to 6. Column 0 must
    // therefore stay blank and column 5, inside the gap, must repeat column 0 of the '|' glyph.
    dm.CharacterExtra = 3;
    GRECT clip{0, 0, 60, 20};
    DMEXTTEXTOUT(&m.bm, 0, 0, &clip, "  ", 2, font.font(), &dm, nullptr, nullptr, nullptr, 0);
    // Spaces are blank 4-wide cells: only the 3 extra pixels after each take the column.
    const auto bar_glyph = pattern_glyph(3 + '|' % 13, 13, '|');
    for (int y = 0; y < 13; ++y) {
        EXPECT_FALSE(m.black(0, y));
        EXPECT_EQ(m.black(5, y), bar_glyph.rows[y][0] == '#') << y;
    }
}

TEST_F(DmText, CharWidthsAreTheTablesPlusTheOverhangOfABolderRequest) {
    const Block font(kit::test::make_fnt(raster_spec(0x200)));
    INT16 w[5];
    TEXTXFORM xf{};
    xf.txfWeight = 700;
    // The overhang counts only when the request is bolder than the font. At weight 700, 'A' to 'C'
    // give 4, 5 and 6 instead of 3, 4 and 5; at 400 below, the same overhang adds nothing.
    xf.txfOverhang = 1;
    ASSERT_EQ(DMGETCHARWIDTH(nullptr, w, 'A', 'C', font.font(), nullptr, &xf), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w[i], 3 + ('A' + i) % 13 + 1);
    xf.txfWeight = 400;
    // Codes 30 and 31 lie below the first character and get the width of '?', 3 + 63 % 13 = 14.
    // Code 32 is the space, 4 wide.
    DMGETCHARWIDTH(nullptr, w, 30, 32, font.font(), nullptr, &xf);
    EXPECT_EQ(w[0], 3 + '?' % 13);  // outside the font: the default character
    EXPECT_EQ(w[2], 4);
    EXPECT_EQ(DMGETCHARWIDTH(nullptr, nullptr, 'A', 'C', font.font(), nullptr, &xf), 0);
}

class DmTextTrueType : public kit::test::WindowsTest {};

TEST_F(DmTextTrueType, GdiRealizesTrueTypeAndRasterFacesAsImagesInItsBlocks) {
    plant("C:\\WINDOWS\\SYSTEM\\FIXTURE.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Fixture Sans")));
    plant("C:\\WINDOWS\\SYSTEM\\TESTR.FON", kit::test::make_fon({kit::test::make_fnt(raster_spec(0x300))}));
    // The raster file is listed in the fonts section of the profile as well as planted in the
    // tree.
    WriteProfileString("fonts", "Test Raster 10 (VGA res)", "TESTR.FON");
    Mono m(200, 80);
    LOGFONT lf{};
    lf.lfHeight = -50;
    std::strcpy(lf.lfFaceName, "Fixture Sans");
    TEXTXFORM xf{};
    // Holds the resolution at 96 until the end of the test, so both realizations below are made at
    // it.
    engine::ResolutionScope at(96);
    // Realizing takes two calls: without an output pointer it returns the size needed, then with a
    // block of that size it fills the image and returns the same size.
    const DWORD size = DMREALIZEOBJECT(&m.bm, OBJ_FONT, &lf, nullptr, &xf);
    ASSERT_GT(size, 148u);
    Block img(size);
    ASSERT_EQ(DMREALIZEOBJECT(&m.bm, OBJ_FONT, &lf, img.p, &xf), size);
    EXPECT_EQ(img.p[0] | (img.p[1] << 8), 0x200) << "2.0 for a 1-bit destination";
    FONTINFO fi;
    std::memcpy(&fi, img.p + kFontInfoOffset, sizeof fi);
    EXPECT_EQ(+fi.dfPixHeight, 58);
    EXPECT_EQ(fi.dfType & 0x80, 0);
    // The bits are addressed as block handle and offset, so an image is tied to the block it was
    // realized into; copying its bytes to another block would leave this pointer at the old one.
    EXPECT_EQ(HIWORD(fi.dfBitsPointer), img.h);
    EXPECT_EQ(LOWORD(fi.dfBitsPointer), +fi.dfBitsOffset);
    EXPECT_EQ(+xf.txfHeight, 58);
    INT16 w[2];
    ASSERT_EQ(DMGETCHARWIDTH(&m.bm, w, 'C', 'D', img.font(), nullptr, &xf), 1);
    EXPECT_EQ(w[0], 32);  // 640 units at 50 ppem
    DRAWMODE dm = draw_mode();
    GRECT clip{0, 0, 200, 80};
    DMEXTTEXTOUT(&m.bm, 10, 5, &clip, "CC", 2, img.font(), &dm, &xf, nullptr, nullptr, 0);
    // 'C' is the rectangle x 5..9, 33 rows up from the baseline at 45.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            // Rows 17 to 49. The first 'C' starts at 10 + 5 = 15 and the second one advance of 32
            // later, at 47, each 4 pixels wide.
            const bool in = y >= 5 + 45 - 33 && y < 5 + 45 && ((x >= 15 && x < 19) || (x >= 47 && x < 51));
            ASSERT_EQ(m.black(x, y), in) << x << "," << y;
        }
    // The negated object type releases the realized font, so the TrueType image must not be drawn
    // with after this.
    EXPECT_EQ(DMREALIZEOBJECT(&m.bm, -OBJ_FONT, &lf, img.p, nullptr), 1u);

    // A raster face named: its own image.
    std::strcpy(lf.lfFaceName, "Test Raster");
    lf.lfHeight = 13;
    Block raster(DMREALIZEOBJECT(&m.bm, OBJ_FONT, &lf, nullptr, &xf));
    ASSERT_NE(DMREALIZEOBJECT(&m.bm, OBJ_FONT, &lf, raster.p, &xf), 0u);
    std::memcpy(&fi, raster.p + kFontInfoOffset, sizeof fi);
    EXPECT_EQ(+fi.dfPixHeight, 13);
    // The planted file is a 3.0 font, yet its image for a 1-bit destination is 2.0, as with the
    // TrueType face.
    EXPECT_EQ(raster.p[0] | (raster.p[1] << 8), 0x200);
}

}  // namespace
