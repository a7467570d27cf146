// The TrueType engine: realized headers against the formulas on a fixture
// font, glyph bitmaps exact for rectangles and equal to FreeType's own mono
// rendering for real glyphs, widths, symbol maps, enumeration and the table
// reads GetFontData is built on.
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/profile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// A negative height is the em size in pixels, a positive one the cell height. The structure starts
// zeroed and at most size - 1 bytes of the name are copied, so a long name is cut but still
// terminated.
LOGFONT lf_of(const char* face, INT16 height, INT16 weight = 400, bool italic = false, BYTE charset = 0) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

// Puts the first letter in the lowest byte, the order in which the tag lies in the file when read
// as a little-endian DWORD. The array reference accepts just four-letter literals, and the casts
// to BYTE stop a char above 127 from spreading its sign over the other letters.
constexpr DWORD tag_of(const char (&t)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(t[0])) | (static_cast<DWORD>(static_cast<BYTE>(t[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(t[2])) << 16) | (static_cast<DWORD>(static_cast<BYTE>(t[3])) << 24);
}

// One realized font for the length of a scope: the constructor realizes it and the destructor
// deletes it, whether or not realizing worked. A copy would delete the same instance a second
// time, so tests that need a second header copy the bytes instead.
struct Realized {
    BYTE bytes[kEngineFontSize] = {};
    TEXTXFORM xf{};
    DWORD result = 0;
    explicit Realized(const LOGFONT& lf) { result = ENGINEREALIZEFONT(&lf, &xf, bytes); }
    ~Realized() { ENGINEDELETEFONT(bytes); }
    // Returns a copy, so the header can still be read after the temporary Realized it came from is
    // gone.
    FONTINFO info() const {
        FONTINFO f;
        std::memcpy(&f, bytes, sizeof f);
        return f;
    }
};

// FreeType as a test calls it directly, on the same bytes.
struct FtFace {
    // Opens the face straight from memory. FreeType does not copy the buffer, so bytes has to live
    // as long as the face; the destructor body closes the face before the member is released.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::vector<BYTE> bytes;
    FtFace(std::vector<BYTE> b, int ppem) : bytes(std::move(b)) {
        FT_Init_FreeType(&lib);
        FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
        // face stays null when the bytes are not a font, and a test must check it before use. A
        // width of 0 means the same size across as down.
        if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    }
    ~FtFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

// The gap of 250 units makes the external leading testable: the window metrics cover 1150 units
// against 1000 for ascent and descent, so 150 units of the gap are used up and 100 remain, 5
// pixels at 50 ppem.
kit::test::SfntSpec fixture_spec() {
    auto s = kit::test::rect_font_spec("Fixture Sans");
    s.line_gap = 250;
    return s;
}

// Each test starts with one text font and one symbol font planted in the system directory. file_
// keeps the exact bytes of the text font, to compare with what the engine reads back.
class Engine : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        file_ = kit::test::make_sfnt(fixture_spec());
        plant("C:\\WINDOWS\\SYSTEM\\FIXTURE.TTF", file_);
        auto sym = kit::test::rect_font_spec("Fixture Dingbats");
        sym.symbol = true;
        // Symbol codes sit at F000h plus the byte, so byte 47h is looked up as F047h.
        sym.cmap = {{0xF020, 1}, {0xF047, 2}, {0xF048, 3}};
        plant("C:\\WINDOWS\\SYSTEM\\DINGS.TTF", kit::test::make_sfnt(sym));
    }
    std::string file_;
};

TEST_F(Engine, ARealizedFontHasTheHeaderTheFormulasGive) {
    // Without arguments the call just reports how many bytes a realized header takes.
    EXPECT_EQ(ENGINEREALIZEFONT(nullptr, nullptr, nullptr), kEngineFontSize);
    Realized r(lf_of("Fixture Sans", -50));
    ASSERT_EQ(r.result, kEngineFontSize);
    const FONTINFO f = r.info();
    // upm 1000, win 900/250, hhea 800/-200/250, avg 500, widest 680.
    EXPECT_EQ(+f.dfType, 0);
    EXPECT_EQ(+f.dfVertRes, 96);
    EXPECT_EQ(+f.dfHorizRes, 96);
    // At 50 ppem and 1000 units to the em, a unit is 0.05 pixel: 900 units give an ascent of 45,
    // and the descent of 250 rounds from 12.5 to 13, for a height of 58. The internal leading is
    // what the cell has beyond the em, 58 - 50 = 8.
    EXPECT_EQ(+f.dfAscent, 45);
    EXPECT_EQ(+f.dfPixHeight, 58);
    EXPECT_EQ(+f.dfInternalLeading, 8);
    EXPECT_EQ(+f.dfExternalLeading, 5);
    // 50 pixels at 96 dots to the inch are 37.5 points, rounded up.
    EXPECT_EQ(+f.dfPoints, 38);
    EXPECT_EQ(+f.dfAvgWidth, 25);
    EXPECT_EQ(+f.dfMaxWidth, 34);
    EXPECT_EQ(+f.dfPixWidth, 0);
    EXPECT_EQ(+f.dfWeight, 400);
    EXPECT_EQ(+f.dfPitchAndFamily, 0x21);
    EXPECT_EQ(+f.dfCharSet, 0);
    EXPECT_EQ(+f.dfFirstChar, 32);
    EXPECT_EQ(+f.dfLastChar, 255);
    // Default and break characters are offsets from the first character: 96 stands for code 128
    // and 0 for the space.
    EXPECT_EQ(+f.dfDefaultChar, 96);
    EXPECT_EQ(+f.dfBreakChar, 0);
    // The face name lies inside the header itself, at offset 60. font_far_string resolves it
    // against the header's own address and returns the length, 12 for this name.
    EXPECT_EQ(+f.dfFace, MAKELONG(60, 0));
    char face[40];
    EXPECT_EQ(font_far_string(r.bytes, f.dfFace, face, sizeof face), 12u);
    EXPECT_STREQ(face, "Fixture Sans");
    DWORD sig;
    std::memcpy(&sig, r.bytes + 52, 4);
    EXPECT_EQ(sig, kEngineSignature);
    EXPECT_EQ(+r.xf.txfHeight, 58);
    EXPECT_EQ(+r.xf.txfWidth, 25);
    EXPECT_EQ(+r.xf.txfOutPrecision, 3);
    EXPECT_EQ(+r.xf.txfOverhang, 0);

    // A width of its own scales across: x ppem = 20 x 1000 / 500 = 40 of the 50,
    // and 'A' (600 units) advances 24 dots instead of 30.
    {
        LOGFONT narrow = lf_of("Fixture Sans", -50);
        narrow.lfWidth = 20;
        Realized n(narrow);
        EXPECT_EQ(+n.info().dfAvgWidth, 20);
        EXPECT_EQ(+n.info().dfPixHeight, 58);
        INT16 w[2];
        ASSERT_EQ(ENGINEGETCHARWIDTH(n.bytes, 'A', 'A', w), 1);
        EXPECT_EQ(w[0], 24);
        ASSERT_EQ(ENGINEGETCHARWIDTH(r.bytes, 'A', 'A', w), 1);
        EXPECT_EQ(w[0], 30);
    }
    // Positive heights are cell heights; 0 is 12 points at the resolution.
    EXPECT_EQ(Realized(lf_of("Fixture Sans", 115)).info().dfPixHeight, 115);  // ppem 100
    {
        // 12 points at 300 dots to the inch are 12 * 300 / 72 = 50 pixels, hence the same ascent
        // of 45 as the font of height -50.
        engine::ResolutionScope at(300);
        const FONTINFO p = Realized(lf_of("Fixture Sans", 0)).info();
        EXPECT_EQ(+p.dfVertRes, 300);
        EXPECT_EQ(+p.dfPoints, 12);
        EXPECT_EQ(+p.dfAscent, 45);  // ppem 50
    }
}

TEST_F(Engine, RectangleGlyphsComeOutExactAndShortBuffersAreRefused) {
    Realized r(lf_of("Fixture Sans", -50));
    GLYPHBMPMETRICS m{};
    // 'C': x 100..180, y 0..660 units: 4 x 33 pixels, 5 right of the origin.
    const DWORD need = ENGINEGETGLYPHBMP(0, r.bytes, 'C', 1, nullptr, 0, &m);
    EXPECT_EQ(need, 4u * 33u);
    // The metrics are 16.16 fixed-point numbers with whole pixels in the high word.
    EXPECT_EQ(+m.gbmWidth, 4 << 16);
    EXPECT_EQ(+m.gbmHeight, 33 << 16);
    EXPECT_EQ(+m.gbmOriginX, 5 << 16);
    EXPECT_EQ(+m.gbmOriginY, 33 << 16);
    // Eight spare bytes and the AAh filling show any write where none belongs: nowhere after the
    // refused call, and not past need after the good one.
    std::vector<BYTE> buf(need + 8, 0xAA);
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, 'C', 1, buf.data(), need - 1, &m), GDI_ERROR);
    for (BYTE b : buf) ASSERT_EQ(b, 0xAA);
    ASSERT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, 'C', 1, buf.data(), need, &m), need);
    for (DWORD row = 0; row < 33; ++row) {
        // The leftmost pixel is the highest bit, so four inked pixels are F0h and the other three
        // bytes are padding.
        EXPECT_EQ(buf[row * 4], 0xF0) << row;
        EXPECT_EQ(buf[row * 4 + 1] | buf[row * 4 + 2] | buf[row * 4 + 3], 0);
    }
    EXPECT_EQ(buf[need], 0xAA);
    // With the buffer large enough, the format 2 is the sole reason for the refusal.
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, 'C', 2, buf.data(), need, &m), GDI_ERROR);
    // A glyph without ink succeeds with 0 bytes and an empty box. A caller must tell this 0 from
    // GDI_ERROR.
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, ' ', 1, buf.data(), need, &m), 0u);
    EXPECT_EQ(+m.gbmWidth, 0);
    EXPECT_EQ(+m.gbmHeight, 0);
}

// The pixels of row `y` of a glyph bitmap (rows padded to 4 bytes) as a
// string of '#' and '.'.
std::string row_of(const std::vector<BYTE>& bits, int width, int y) {
    // For 11 pixels, (11 + 31) / 32 * 4 = 4 bytes a row. Pixel x is bit 7 - x % 8 of byte x / 8.
    const int stride = (width + 31) / 32 * 4;
    std::string r;
    for (int x = 0; x < width; ++x) r += (bits[y * stride + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
    return r;
}

TEST_F(Engine, ItalicOfAnUprightFaceLeansItsGlyphsOnTheUprightMetrics) {
    Realized up(lf_of("Fixture Sans", -50)), it(lf_of("Fixture Sans", -50, 400, true)),
        bold(lf_of("Fixture Sans", -50, 700, true));
    ASSERT_EQ(it.result, kEngineFontSize);
    EXPECT_FALSE(engine::slanted(up.bytes));
    EXPECT_TRUE(engine::slanted(it.bytes));
    // Italic, and otherwise the upright face's header, widths and transform.
    FONTINFO fi = it.info();
    EXPECT_EQ(+fi.dfItalic, 1);
    // With the italic flag cleared, one comparison of the whole structure covers all the other
    // fields.
    fi.dfItalic = 0;
    const FONTINFO fu = up.info();
    EXPECT_EQ(std::memcmp(&fi, &fu, sizeof fi), 0);
    EXPECT_EQ(+it.xf.txfItalic, 1);
    EXPECT_EQ(+it.xf.txfOverhang, 0);
    INT16 wu[26], wi[26];
    ASSERT_EQ(ENGINEGETCHARWIDTH(up.bytes, 'A', 'Z', wu), 1);
    // Leaning moves ink but not the advances, so text set in the leaning face breaks at the same
    // places as the upright.
    ASSERT_EQ(ENGINEGETCHARWIDTH(it.bytes, 'A', 'Z', wi), 1);
    EXPECT_EQ(std::memcmp(wu, wi, sizeof wu), 0);
    // Bold italic of the one style: the regular face leans, the bold is the
    // caller's to simulate.
    EXPECT_TRUE(engine::slanted(bold.bytes));
    // The header tells what the file holds, weight 400, while the transform keeps the 700 that was
    // asked for. The difference tells the caller to embolden.
    EXPECT_EQ(+bold.info().dfWeight, 400);
    EXPECT_EQ(+bold.xf.txfWeight, 700);

    // 'C', 4 x 33 pixels upright, leans by 0.2126 of its height: its top
    // row 7 pixels right of its bottom row, which stays on the upright
    // bearing; every row keeps one run of its 4 pixels (5 where both edges
    // pass within a rounding step of pixel centres) and the baseline stays.
    GLYPHBMPMETRICS m{};
    std::vector<BYTE> bits(ENGINEGETGLYPHBMP(0, it.bytes, 'C', 1, nullptr, 0, &m));
    ASSERT_EQ(ENGINEGETGLYPHBMP(0, it.bytes, 'C', 1, bits.data(), static_cast<DWORD>(bits.size()), &m), bits.size());
    // 33 rows leaning by 0.2126 shift the top by about 7 pixels, so the box is 4 + 7 = 11 wide.
    // The origin stays 5, since the bottom row does not move.
    EXPECT_EQ(m.gbmWidth >> 16, 11);
    EXPECT_EQ(m.gbmHeight >> 16, 33);
    EXPECT_EQ(m.gbmOriginX >> 16, 5);
    EXPECT_EQ(m.gbmOriginY >> 16, 33);
    EXPECT_EQ(row_of(bits, 11, 0), ".......####");
    EXPECT_EQ(row_of(bits, 11, 32), "####.......");
    // Starts at the glyph width, beyond any position a run can have, so the top row passes. From
    // there down each row may start at or left of the one above it.
    std::size_t last = 11;
    for (int y = 0; y < 33; ++y) {
        const std::string r = row_of(bits, 11, y);
        const std::size_t at = r.find("####");
        ASSERT_NE(at, std::string::npos) << y;
        const auto n = std::count(r.begin(), r.end(), '#');
        // A fifth pixel is accepted only when it extends the same run to the right; five pixels
        // with a gap between them would fail.
        EXPECT_TRUE(n == 4 || (n == 5 && r.find("#####") == at)) << y << ": " << r;
        EXPECT_LE(at, last) << "rows lean one way, row " << y;
        last = at;
    }
    // GDI's images and the capture take the same glyph.
    engine::Glyph g;
    ASSERT_TRUE(engine::glyph(it.bytes, 'C', g));
    EXPECT_EQ(g.left, 5);
    EXPECT_EQ(g.top, 33);
    ASSERT_EQ(g.width, 11);
    ASSERT_EQ(g.rows, 33);
    // The same pixels with different padding: these rows are 2 bytes wide and those of
    // ENGINEGETGLYPHBMP 4. All 11 pixels fit in the first two bytes of either.
    for (int y = 0; y < 33; ++y) EXPECT_EQ(g.bits[y * 2] << 8 | g.bits[y * 2 + 1], bits[y * 4] << 8 | bits[y * 4 + 1]);

    // A family with an italic style uses it as it is.
    auto spec = fixture_spec();
    spec.subfamily = "Italic";
    spec.italic = true;
    // Planted after the first fonts were realized, so the next request has to find a style that
    // was not there before.
    plant("C:\\WINDOWS\\SYSTEM\\FIXTUREI.TTF", kit::test::make_sfnt(spec));
    Realized own(lf_of("Fixture Sans", -50, 400, true));
    // The italic flag now comes from the file itself, so it is set while the engine adds no lean
    // of its own.
    EXPECT_FALSE(engine::slanted(own.bytes));
    EXPECT_EQ(+own.info().dfItalic, 1);
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, own.bytes, 'C', 1, nullptr, 0, &m), 4u * 33u);
}

TEST_F(Engine, SymbolFacesMapCodesThroughTheirOwnTable) {
    Realized r(lf_of("Fixture Dingbats", -50, 400, false, 2));
    ASSERT_EQ(r.result, kEngineFontSize);
    EXPECT_EQ(+r.info().dfCharSet, 2);
    // The first character is the low byte of F020h, the lowest code in the font's table.
    EXPECT_EQ(+r.info().dfFirstChar, 0x20);
    EXPECT_EQ(+r.info().dfDefaultChar, 0);
    GLYPHBMPMETRICS m{};
    // 47h is F047h, glyph 2 of the file: 'A' of the rectangle set, 2 pixels wide.
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, 0x47, 1, nullptr, 0, &m), 4u * 35u);
    EXPECT_EQ(+m.gbmWidth, 2 << 16);
    ENGINEGETGLYPHBMP(0, r.bytes, 0x48, 1, nullptr, 0, &m);
    EXPECT_EQ(+m.gbmWidth, 3 << 16);
}

TEST_F(Engine, ADeletedOrUnknownInstanceFailsEveryCall) {
    Realized r(lf_of("Fixture Sans", -20));
    // Two headers now name one instance. The engine goes by the contents of a header and not by
    // its address, so the copy works as well as the first one.
    BYTE copy[kEngineFontSize];
    std::memcpy(copy, r.bytes, sizeof copy);
    INT16 w[3];
    EXPECT_EQ(ENGINEGETCHARWIDTH(copy, 'A', 'C', w), 1);  // a copied header works
    EXPECT_EQ(ENGINESETFONTCONTEXT(copy, 0), 1);
    EXPECT_EQ(ENGINEDELETEFONT(copy), 1);
    // Deleting through the copy ended the instance for both headers. A second delete returns 0
    // without harm, which the destructor of r relies on at the end of the test.
    EXPECT_EQ(ENGINEDELETEFONT(r.bytes), 0);
    EXPECT_EQ(ENGINEGETCHARWIDTH(r.bytes, 'A', 'C', w), 0);
    EXPECT_EQ(ENGINEGETCHARWIDTHSTR(r.bytes, "AB", 2, w), 0);
    EXPECT_EQ(ENGINESETFONTCONTEXT(r.bytes, 0), 0);
    GLYPHBMPMETRICS m{};
    // A failed glyph call returns GDI_ERROR rather than 0, because 0 is the answer for a blank
    // glyph.
    EXPECT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, 'A', 1, nullptr, 0, &m), GDI_ERROR);
    // A zeroed header was never filled by the engine and names no instance.
    BYTE junk[kEngineFontSize] = {};
    EXPECT_EQ(ENGINEGETCHARWIDTH(junk, 'A', 'C', w), 0);
}

TEST_F(Engine, GetFontDataReadsTheFilesTablesInTheirByteOrder) {
    const LOGFONT lf = lf_of("Fixture Sans", -20);
    const auto [at, length] = kit::test::sfnt_table_range(file_, "head");
    ASSERT_EQ(length, 54u);
    // A null buffer asks how much is left from the offset on.
    EXPECT_EQ(engine::font_data(lf, tag_of("head"), 0, nullptr, 0), 54u);
    std::vector<BYTE> head(60, 0xEE);
    // Asks for 100 bytes of a table of 54. The call copies and returns just what the table has,
    // and the byte after it keeps its filling.
    EXPECT_EQ(engine::font_data(lf, tag_of("head"), 0, head.data(), 100), 54u);
    EXPECT_EQ(std::memcmp(head.data(), file_.data() + at, 54), 0);
    EXPECT_EQ(head[54], 0xEE);
    EXPECT_EQ(engine::font_data(lf, tag_of("head"), 50, head.data(), 100), 4u);
    // An offset at the very end is valid and leaves 0 bytes; one past it, as on the next line, is
    // an error.
    EXPECT_EQ(engine::font_data(lf, tag_of("head"), 54, nullptr, 0), 0u);
    EXPECT_EQ(engine::font_data(lf, tag_of("head"), 55, head.data(), 4), GDI_ERROR);
    EXPECT_EQ(engine::font_data(lf, tag_of("daeh"), 0, nullptr, 0), GDI_ERROR);  // the other byte order
    EXPECT_EQ(engine::font_data(lf, tag_of("kern"), 0, nullptr, 0), GDI_ERROR);
    // A tag of 0 means the whole file instead of one table.
    EXPECT_EQ(engine::font_data(lf, 0, 0, nullptr, 0), file_.size());
    std::vector<BYTE> whole(file_.size());
    EXPECT_EQ(engine::font_data(lf, 0, 0, whole.data(), static_cast<DWORD>(whole.size())), file_.size());
    EXPECT_EQ(std::memcmp(whole.data(), file_.data(), file_.size()), 0);
}

TEST_F(Engine, EnumerationReportsFacesAliasesAndStyles) {
    // Makes the second name stand for the first, so enumeration has an alias to report beside the
    // real faces.
    WriteProfileString("FontSubstitutes", "Fixture Alias", "Fixture Sans");
    struct Seen {
        std::vector<std::string> faces;
        std::vector<WORD> types;
        // Far above the number of faces here, so the callback goes on until the list ends unless a
        // test lowers it.
        int stop_after = 1000;
    };
    // It captures nothing and so converts to the plain function pointer the engine takes; its
    // state travels through data.
    auto cb = [](const LOGFONT* lf, const TEXTMETRIC* tm, WORD type, void* data) -> INT16 {
        auto* s = static_cast<Seen*>(data);
        s->faces.push_back(lf->lfFaceName);
        s->types.push_back(type);
        EXPECT_GT(+tm->tmHeight, 32);
        // Nonzero goes on and 0 stops. The odd value 7 shows that the enumeration returns what the
        // last callback returned and not a value of its own.
        return static_cast<INT16>(static_cast<int>(s->faces.size()) < s->stop_after ? 7 : 0);
    };
    Seen all;
    EXPECT_EQ(ENGINEENUMERATEFONT(nullptr, cb, &all), 7);
    EXPECT_EQ(all.faces, (std::vector<std::string>{"Fixture Dingbats", "Fixture Sans", "Fixture Alias"}));
    for (WORD t : all.types) EXPECT_EQ(t, TRUETYPE_FONTTYPE);
    Seen one;
    // Names match without regard to case, and the alias is reported under its own spelling and not
    // that of the face behind it.
    EXPECT_EQ(ENGINEENUMERATEFONT("fixture alias", cb, &one), 7);
    EXPECT_EQ(one.faces, (std::vector<std::string>{"Fixture Alias"}));
    Seen stop;
    stop.stop_after = 1;
    EXPECT_EQ(ENGINEENUMERATEFONT(nullptr, cb, &stop), 0);
    EXPECT_EQ(stop.faces.size(), 1u);
    Seen none;
    // With no match the callback is never called and the result is 1, which differs from the 0 of
    // a stopped enumeration.
    EXPECT_EQ(ENGINEENUMERATEFONT("Nobody", cb, &none), 1);
    EXPECT_TRUE(none.faces.empty());
}

class EngineKitFonts : public kit::test::WindowsTest {
protected:
    TreeOptions tree_options() const override {
        TreeOptions o;
        // Puts real fonts into the test's tree, which the engine then finds by name.
        o.fonts = true;
        return o;
    }
};

TEST_F(EngineKitFonts, RealGlyphsAndWidthsAreFreeTypesOfTheFileGetFontDataReads) {
    // The tree's DejaVu families have no italic style: asked italic, their
    // upright file leans as FreeType's own oblique does, on the same advances.
    const struct {
        LOGFONT lf;
        bool leans;
    } cases[] = {{lf_of("Arial", -40), false},
                 {lf_of("Liberation Serif", -33, 700, true), false},
                 {lf_of("Times New Roman", -27, 400, true), false},
                 {lf_of("Courier New", -19, 700), false},
                 {lf_of("No Such Face", -24), false},
                 {lf_of("DejaVu Sans", -61), false},
                 {lf_of("DejaVu Sans", -45, 400, true), true},
                 {lf_of("DejaVu Serif", -30, 700, true), true}};
    for (const auto& [lf, leans] : cases) {
        Realized r(lf);
        ASSERT_EQ(r.result, kEngineFontSize) << lf.lfFaceName;
        EXPECT_EQ(engine::slanted(r.bytes), leans) << lf.lfFaceName;
        EXPECT_EQ(+r.info().dfItalic, lf.lfItalic) << lf.lfFaceName;
        // The file comes from font_data for the same request, so FreeType opens the very file the
        // engine reports, even for a name that has no font of its own.
        std::vector<BYTE> file(engine::font_data(lf, 0, 0, nullptr, 0));
        ASSERT_EQ(engine::font_data(lf, 0, 0, file.data(), static_cast<DWORD>(file.size())), file.size());
        // All the heights in the table are negative, so the negated value is the ppem.
        FtFace ft(file, -lf.lfHeight);
        ASSERT_NE(ft.face, nullptr);
        INT16 widths[95];
        ASSERT_EQ(ENGINEGETCHARWIDTH(r.bytes, 32, 126, widths), 1);
        INT16 str[3];
        ASSERT_EQ(ENGINEGETCHARWIDTHSTR(r.bytes, "g@W", 3, str), 1);
        EXPECT_EQ(str[0], widths['g' - 32]);
        EXPECT_EQ(str[2], widths['W' - 32]);
        for (int c = 32; c <= 126; ++c) {
            ASSERT_EQ(FT_Load_Char(ft.face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT), 0);
            // FreeType's advance is in 64ths of a pixel; adding 32 before the shift rounds to the
            // nearest, so 7.5 pixels, 480, become 8.
            EXPECT_EQ(widths[c - 32], (ft.face->glyph->advance.x + 32) >> 6) << lf.lfFaceName << " " << char(c);
        }
        // A leaning glyph has to be loaded as an outline, slanted and then rendered, because the
        // slant works on outlines. An upright one is rendered while loading.
        for (char c : std::string("gQ&%")) {
            ASSERT_EQ(FT_Load_Char(ft.face, static_cast<BYTE>(c),
                                   leans ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP : FT_LOAD_RENDER | FT_LOAD_TARGET_MONO),
                      0);
            if (leans) {
                FT_GlyphSlot_Oblique(ft.face->glyph);
                ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_MONO), 0);
            }
            const FT_Bitmap& bm = ft.face->glyph->bitmap;
            GLYPHBMPMETRICS m{};
            std::vector<BYTE> buf(ENGINEGETGLYPHBMP(0, r.bytes, static_cast<BYTE>(c), 1, nullptr, 0, &m));
            ASSERT_EQ(ENGINEGETGLYPHBMP(0, r.bytes, static_cast<BYTE>(c), 1, buf.data(),
                                        static_cast<DWORD>(buf.size()), &m),
                      buf.size());
            ASSERT_EQ(m.gbmWidth >> 16, static_cast<int>(bm.width));
            ASSERT_EQ(m.gbmHeight >> 16, static_cast<int>(bm.rows));
            EXPECT_EQ(m.gbmOriginX >> 16, ft.face->glyph->bitmap_left);
            EXPECT_EQ(m.gbmOriginY >> 16, ft.face->glyph->bitmap_top);
            // The two bitmaps pad their rows differently, each row being found by its own stride.
            // The comparison covers the (width + 7) / 8 bytes that hold pixels and leaves the
            // padding out.
            const std::size_t stride = ((bm.width + 31) / 32) * 4;
            for (unsigned y = 0; y < bm.rows; ++y)
                EXPECT_EQ(std::memcmp(buf.data() + y * stride, bm.buffer + y * bm.pitch, (bm.width + 7) / 8), 0)
                    << lf.lfFaceName << " " << c << " row " << y;
        }
    }
}

}  // namespace
