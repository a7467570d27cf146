// The soft-font tool: fonts from a readable source and from a TrueType face,
// their download files as the printer reads them, and their installation on
// a port, which the driver's font list then holds with the printer memory the
// PFM gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/reader/pcl_fonts.h"
#include "platform/kernel/profile.h"
#include "tests/driver_fonts/fixture.h"
#include "tests/support/font_files.h"
#include "tools/fontfiles/softfont_tool.h"

namespace morvexa::test {
namespace {

using kit::fontfiles::SoftFont;

// The tests that use this face fail where the font is not installed at this path.
constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// 'A' leaves out its top and 'B' its advance, so the defaults are tested along with the given
// values.
const char kSource[] =
    "# two letters and a compound\n"
    "face Tool Test\n"
    "set cell_height=12 baseline=10 height=48 descriptor_size=64 last_code=200\n"
    "char 65 left=1 advance=9\n"
    "..##..\n"
    ".#..#.\n"
    "######\n"
    "#....#\n"
    "char 66 top=4\n"
    "###.\n"
    "#..#\n"
    "###.\n"
    "compound 200 65 66\n";

// The download file as the printer takes it in: under font ID 1.
void Printer(reader::pclfonts::FontStore& store, const std::string& file, std::vector<reader::Finding>* findings) {
    // The sink keeps this pointer, so the vector must outlive every read through the store. With
    // null, the store gets no sink.
    if (findings)
        store.set_sink([findings](std::size_t at, const std::string& code, const std::string& text) {
            findings->push_back({at, code, text});
        });
    // The reset and the font ID go before the file, because the download itself does not choose an
    // ID; lookups must then ask for soft_id 1.
    const std::string job = "\x1B" "E\x1B*c1D" + file;
    read_fonts(store, std::span(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
}

TEST(SoftFontTool, TheReadableSourceBecomesCharactersAndItsErrorsNameTheLine) {
    SoftFont f;
    std::string error;
    ASSERT_TRUE(kit::fontfiles::soft_font_from_source(kSource, f, error)) << error;
    EXPECT_EQ(f.face, "Tool Test");
    ASSERT_EQ(f.spec.glyphs.size(), 3u);
    const auto& a = f.spec.glyphs[0];
    EXPECT_EQ(a.width, 6);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(a.top, 10);  // the baseline unless given
    // Advances are held in quarter dots: 9 x 4.
    EXPECT_EQ(a.delta_x, 36);
    // One byte per row, leftmost dot in the high bit and unused bits zero: "..##.." is 00110000,
    // 0x30, and "#....#" is 10000100, 0x84.
    EXPECT_EQ(a.raster, std::string("\x30\x48\xFC\x84", 4));
    EXPECT_EQ(f.spec.glyphs[1].delta_x, 20);  // width + 1 unless given
    EXPECT_EQ(f.spec.glyphs[2].components, (std::vector<std::uint16_t>{65, 66}));
    // dfPixHeight x ((9 + 5 + 9 + 7) / 8) + 63: the compound counts as its widest part.
    EXPECT_EQ(kit::fontfiles::soft_font_memory(f.spec), 12u * 3 + 63);

    // The printer holds the bitmaps as written.
    const std::string file = kit::fontfiles::build_soft_font(f.spec);
    std::vector<reader::Finding> findings;
    reader::pclfonts::FontStore store;
    Printer(store, file, &findings);
    reader::pclfonts::Request r;
    r.soft_id = 1;
    const auto g = store.glyph(r, 'A', 300, 0);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, 6);
    EXPECT_EQ(g.rows, 4);
    EXPECT_EQ(g.left, 1);
    EXPECT_EQ(g.bits, (std::vector<std::uint8_t>{0x30, 0x48, 0xFC, 0x84}));

    struct Bad {
        const char* text;
        const char* message;
    };
    // Each source breaks one rule. A character without rows is reported at its own char line, and
    // a source without characters has no line to name.
    for (const Bad& b : {Bad{"face X\nchar 65\n", "line 2: a character needs rows"},
                         Bad{"set colour=3\n", "line 1: not a descriptor field: colour=3"},
                         Bad{"char 300\n#\n", "line 1: char takes a code"},
                         Bad{"char 65 slant=2\n#\n", "line 1: not a character field"},
                         Bad{"glyph 65\n", "line 1: unknown item"},
                         Bad{"face Nothing\n", "the source has no character"}}) {
        EXPECT_FALSE(kit::fontfiles::soft_font_from_source(b.text, f, error)) << b.text;
        // rfind from position 0 tests for a prefix, so the message may go on with further detail.
        EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
    }
}

// Builds each download file, reads it back as the printer would, and compares every glyph checked
// with FreeType's own rendering of the same face at the same size.
TEST(SoftFontTool, AFaceBecomesFreeTypesMonoGlyphsWithContinuationBlocksForBigOnes) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, kSerif, 0, &face), 0);
    struct Case {
        double points;
        int dpi, format;
    };
    // The em is 50, about 83 and 1250 dots high; only the last makes glyphs big enough to need
    // continuation blocks.
    for (const Case c : {Case{12, 300, 0}, Case{10, 600, 20}, Case{150, 600, 20}}) {
        kit::fontfiles::FaceRequest req;
        req.path = kSerif;
        req.points = c.points;
        req.resolution = c.dpi;
        req.first = 'A';
        req.last = 'Z';
        req.header_format = c.format;
        SoftFont f;
        std::string error;
        ASSERT_TRUE(kit::fontfiles::soft_font_from_face(req, f, error)) << error;
        EXPECT_EQ(f.face, "Liberation Serif");
        const std::string file = kit::fontfiles::build_soft_font(f.spec);
        // The header format decides the descriptor length the file announces: 68 bytes for format
        // 20, 64 for format 0.
        EXPECT_EQ(file.rfind(c.format == 20 ? "\x1B)s68W" : "\x1B)s64W", 0), 0u);
        // A glyph of 150 points at 600 dpi does not fit one PCL count.
        EXPECT_EQ(file.find(std::string("\x04\x01", 2)) != std::string::npos && c.points > 100, c.points > 100);
        std::vector<reader::Finding> findings;
        reader::pclfonts::FontStore store;
    Printer(store, file, &findings);
        // The reader must accept the whole file without a single finding.
        for (const auto& x : findings) ADD_FAILURE() << c.points << ": " << x.code << " " << x.text;
        // FreeType takes the size in 64ths of a point, so 12 points are 768. Size and resolution
        // must equal the request's, or the bitmaps could not match bit for bit.
        ASSERT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(c.points * 64), c.dpi, c.dpi), 0);
        reader::pclfonts::Request r;
        r.soft_id = 1;
        for (char code : std::string("AMWgQ")) {
            if (code == 'g' || code == 'Q') continue;  // outside A-Z: not in the font
            const auto g = store.glyph(r, static_cast<std::uint8_t>(code), c.dpi, 0);
            ASSERT_TRUE(g.ok) << code;
            // These flags give one bit per dot. The glyph slot is reused by the next load, so b is
            // valid only within this pass.
            ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO), 0);
            const FT_Bitmap& b = face->glyph->bitmap;
            ASSERT_EQ(g.width, static_cast<int>(b.width)) << code;
            ASSERT_EQ(g.rows, static_cast<int>(b.rows)) << code;
            EXPECT_EQ(g.left, face->glyph->bitmap_left) << code;
            EXPECT_EQ(g.top, face->glyph->bitmap_top) << code;
            // Only the bytes that hold dots are compared: FreeType's pitch may add padding, while
            // the reader's rows are packed.
            const std::size_t row = (b.width + 7) / 8;
            for (unsigned y = 0; y < b.rows; ++y)
                ASSERT_EQ(std::memcmp(&g.bits[y * row], b.buffer + static_cast<long>(y) * b.pitch, row), 0) << code << y;
        }
        EXPECT_FALSE(store.glyph(r, 'g', c.dpi, 0).ok);
    }
    // The face goes first, because closing the library also destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    kit::fontfiles::FaceRequest missing;
    missing.path = "/no/such/font.ttf";
    SoftFont f;
    std::string error;
    EXPECT_FALSE(kit::fontfiles::soft_font_from_face(missing, f, error));
}

// A bitmap face (a .FON) goes at its own strike: the characters are its glyphs.
TEST(SoftFontTool, ABitmapFaceGoesAtItsStrike) {
    kit::test::FntSpec spec;
    spec.face = "Tool Raster";
    spec.first = 'A';
    spec.last = 'C';
    spec.pix_height = 12;
    spec.ascent = 10;
    spec.resolution = 300;
    spec.points = 3;
    // Cells 6, 7 and 8 dots wide, so each row still fits in one byte.
    for (int i = 0; i < 3; ++i) spec.glyphs.push_back(kit::test::rect_glyph(6 + i, 12, i, 2, 5 + i, 10));
    const std::string fon = kit::test::make_fon({kit::test::make_fnt(spec)});
    // The process ID keeps test processes running side by side from sharing the file.
    const std::string path = (std::filesystem::temp_directory_path() / ("kit-softfont-" + std::to_string(::getpid()) + ".fon")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(path, std::ios::binary) << fon;
    kit::fontfiles::FaceRequest req;
    req.path = path;
    req.points = 3;
    req.first = 'A';
    req.last = 'C';
    SoftFont f;
    std::string error;
    // The result is kept so that the file is removed before a failed assertion can leave the test.
    const bool made = kit::fontfiles::soft_font_from_face(req, f, error);
    std::filesystem::remove(path);
    ASSERT_TRUE(made) << error;
    ASSERT_EQ(f.spec.glyphs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& g = f.spec.glyphs[static_cast<std::size_t>(i)];
        EXPECT_EQ(g.delta_x, 4 * (6 + i));
        // The whole cell, ink in columns i .. 4 + i of rows 2 .. 9.
        EXPECT_EQ(g.width, 6 + i);
        EXPECT_EQ(g.height, 12);
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.top, 10);
        // Two empty rows, eight with ink, two empty. For i = 2, 0xF8 >> 2 is 0x3E, which sets
        // columns 2 to 6.
        EXPECT_EQ(g.raster, std::string(2, '\0') + std::string(8, static_cast<char>(0xF8 >> i)) + std::string(2, '\0'));
    }
}

// A suite name of its own, since GoogleTest does not let TEST and TEST_F share one.
class SoftFontToolTree : public FontListTest {};

TEST_F(SoftFontToolTree, InstalledFontsAreInTheDriversListWithTheirPrinterMemory) {
    SoftFont text, serif;
    std::string error;
    ASSERT_TRUE(kit::fontfiles::soft_font_from_source(kSource, text, error)) << error;
    kit::fontfiles::FaceRequest req;
    req.path = kSerif;
    ASSERT_TRUE(kit::fontfiles::soft_font_from_face(req, serif, error)) << error;
    kit::fontfiles::Installed a, b, again;
    // The number 0 asks for the next free one, here 1. The port is written in three ways in this
    // test, and all of them must lead to the same profile section.
    ASSERT_TRUE(kit::fontfiles::install_soft_font(kit::fontfiles::soft_font_files(text), "LPT1:", "tooltest",
                                                  "C:\\PCLFONTS", 0, a, error))
        << error;
    // The directory ends in a backslash here, yet the stored paths must not get a second one.
    ASSERT_TRUE(kit::fontfiles::install_soft_font(kit::fontfiles::soft_font_files(serif), "LPT1.DOS", "serif",
                                                  "C:\\PCLFONTS\\", 0, b, error))
        << error;
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(a.download_path, "C:\\PCLFONTS\\TOOLTEST.SFP");
    // The same number again replaces its key and keeps the count.
    ASSERT_TRUE(kit::fontfiles::install_soft_font(kit::fontfiles::soft_font_files(text), "LPT1", "tooltest",
                                                  "C:\\PCLFONTS", 1, again, error));
    char value[128];
    // The value holds the PFM path first, then the download file, separated by a comma.
    win::GetProfileString("MORVEXA,LPT1", "SoftFont2", "", value, sizeof value);
    EXPECT_STREQ(value, "C:\\PCLFONTS\\SERIF.PFM,C:\\PCLFONTS\\SERIF.SFP");
    EXPECT_EQ(win::GetProfileInt("MORVEXA,LPT1", "SoftFonts", 0), 2);
    EXPECT_FALSE(kit::fontfiles::install_soft_font({}, "LPT1", "much too long", "C:\\PCLFONTS", 0, again, error));

    const std::string block = Build(Settings(), "LPT1:", nullptr, 2);
    int found = 0;
    for (const FontEntry& e : Entries(block)) {
        // Entries with a key below 1 do not come from the SoftFont keys; for the rest, key n
        // belongs to SoftFontn, so 1 is the text font and 2 the serif one.
        if (e.iSoftFontKey < 1) continue;
        ++found;
        const SoftFont& f = e.iSoftFontKey == 1 ? text : serif;
        EXPECT_EQ(PoolText(block, e.offFace), f.face);
        EXPECT_EQ(PoolText(block, e.offDownloadName), e.iSoftFontKey == 1 ? "TOOLTEST.SFP" : "SERIF.SFP");
        // The driver's figure must equal what the tool computes from the same glyphs.
        EXPECT_EQ(e.dwPrinterMemory, kit::fontfiles::soft_font_memory(f.spec));
        EXPECT_EQ(e.pfm.dfPixHeight, f.spec.cell_height);
    }
    // Without this count, a list holding neither font would pass the loop unchecked.
    EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace morvexa::test
