// The test document printed by `kit print --win31` with a soft font installed
// on the port as the font installer records it (its download file and PFM in
// C:\PCLFONTS, SoftFont<n> and SoftFonts in the driver's port section), on
// each TrueType road (downloaded outlines, GDI's own rendering, downloaded
// bitmaps) and in a small printer memory: the printer data read back by the
// kit's reader equals the page the driver drew (`--capture`) by the text
// rule, the font checker finds nothing (no character is sent twice in the
// job), and each road leaves its own font downloads in the stream.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/reader/job.h"
#include "host/reader/pcl_fonts.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFace = "Kestrel Soft";
constexpr int kPixels = 42;  // the soft font's em at 300 dpi (10 points)

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
reader::ByteSpan span(const std::string& s) {
    return reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// A bitmap soft font of the printable ASCII characters rendered from a free
// face, and its metrics: the widths the driver measures with and the printer
// memory the installer writes into DRIVERINFO (dfPixHeight times the bytes of
// all the characters side by side, plus 63).
struct SoftFontFiles {
    std::string download, pfm;
};

SoftFontFiles MakeSoftFont() {
    FT_Library lib;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    kit::test::SoftFontSpec spec;
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
    spec.baseline = static_cast<std::uint16_t>(ascent);
    spec.cell_height = static_cast<std::uint16_t>(ascent + descent);
    spec.name = "KESTREL";
    std::vector<std::uint16_t> widths;
    int maxWidth = 0, sum = 0;
    for (int c = 32; c <= 126; ++c) {
        EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot g = face->glyph;
        const int advance = static_cast<int>((g->advance.x + 32) >> 6);
        widths.push_back(static_cast<std::uint16_t>(advance));
        maxWidth = std::max(maxWidth, advance);
        sum += advance;
        kit::test::SoftFontGlyph sg;
        sg.code = static_cast<std::uint8_t>(c);
        sg.delta_x = static_cast<std::int16_t>(advance * 4);
        if (g->bitmap.width == 0 || g->bitmap.rows == 0) {
            sg.width = sg.height = 1;
            sg.top = 0;
            sg.raster = std::string(1, '\0');
        } else {
            sg.left = static_cast<std::int16_t>(g->bitmap_left);
            sg.top = static_cast<std::int16_t>(g->bitmap_top);
            sg.width = static_cast<std::uint16_t>(g->bitmap.width);
            sg.height = static_cast<std::uint16_t>(g->bitmap.rows);
            const unsigned rowBytes = (g->bitmap.width + 7) / 8;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                sg.raster.append(reinterpret_cast<const char*>(g->bitmap.buffer) + r * g->bitmap.pitch, rowBytes);
        }
        spec.glyphs.push_back(sg);
    }
    spec.cell_width = static_cast<std::uint16_t>(maxWidth);
    spec.pitch = static_cast<std::uint16_t>(widths[0] * 4);
    spec.height = static_cast<std::uint16_t>(kPixels * 4);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    kit::test::PfmSpec pfm;
    pfm.face = kFace;
    widths.push_back(widths[0]);  // the width table ends with the break character's
    pfm.widths = widths;
    pfm.header = {{"dfPoints", 10},
                  {"dfAscent", ascent},
                  {"dfPixHeight", ascent + descent},
                  {"dfInternalLeading", ascent + descent - kPixels},
                  {"dfPitchAndFamily", 0x21},
                  {"dfAvgWidth", sum / 95},
                  {"dfMaxWidth", maxWidth},
                  {"dfPixWidth", 0},
                  {"dfWeight", 700},
                  {"dfFirstChar", 32},
                  {"dfLastChar", 126},
                  {"dfDefaultChar", '?' - 32},
                  {"dfBreakChar", 0}};
    pfm.etm = kit::test::FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 1}};
    pfm.driver_info = kit::test::FieldValues{{"epSymbolSet", 1},  // 8U
                                             {"epMemUsage", (ascent + descent) * ((sum + 7) / 8) + 63}};
    return {kit::test::build_soft_font(spec), kit::test::build_pfm(pfm)};
}

class PrintedFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string templ = (fs::temp_directory_path() / "printed-fonts-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        base_ = buf.data();
        ::setenv("KIT_HOME", (base_ / "home").c_str(), 1);
        ::setenv("KIT_CLOCK", "virtual", 1);
        // The tree is made by the first print; then the soft font goes into it.
        ASSERT_EQ(kit::test::run_program({KIT_BINARY, "print", "--win31", "--document", "blank", "--out",
                                          (base_ / "blank.prn").string()}),
                  0);
        const SoftFontFiles files = MakeSoftFont();
        const fs::path dir = base_ / "home" / "tree-win31" / "PCLFONTS";
        write_file(dir / "KESTREL.SFP", files.download);
        write_file(dir / "KESTREL.PFM", files.pfm);
    }
    static void TearDownTestSuite() {
        ::unsetenv("KIT_HOME");
        std::error_code ec;
        if (!std::getenv("KIT_KEEP_PRINTS")) fs::remove_all(base_, ec);
    }

    struct Printed {
        std::string job;
        fs::path capture;
        int status = -1;
    };
    // The test document on the Windows 3.1 tree with the soft font as font 1
    // of LPT1, in mono (the capture then compares pixel for pixel), with the
    // given settings of the printer's section.
    static Printed Print(const std::string& name, const std::vector<std::string>& sets, int pages = 1) {
        Printed p;
        p.capture = base_ / name;
        std::vector<std::string> argv = {KIT_BINARY, "print", "--win31", "--mono", "--resolution", "300", "--pages", std::to_string(pages),
                                         "--capture", p.capture.string(), "--out", (p.capture / "job.prn").string(),
                                         "--set", "[MORVEXA,LPT1]SoftFonts=1",
                                         "--set", "[MORVEXA,LPT1]SoftFont1=C:\\PCLFONTS\\KESTREL.PFM,C:\\PCLFONTS\\KESTREL.SFP"};
        for (const std::string& s : sets) {
            argv.push_back("--set");
            argv.push_back(s);
        }
        p.status = kit::test::run_program(argv);
        p.job = read_file(p.capture / "job.prn");
        // The pages as the reader draws them, for a person to look at beside the capture.
        kit::test::run_program({KIT_BINARY, "render", (p.capture / "job.prn").string(), "--quiet", "--out",
                                (p.capture / "rendered").string()});
        return p;
    }

    static inline fs::path base_;
};

// Every font header of the job: its ID and descriptor format.
struct Header {
    int id;
    int format;
};
std::vector<Header> Headers(const std::string& job) {
    std::vector<Header> out;
    int id = -1;
    const reader::TokenList t = reader::tokenize(span(job));
    for (const reader::Token& k : t.tokens) {
        if (k.kind != reader::TokenKind::Pcl) continue;
        for (const reader::PclGroup& g : k.groups) {
            if (k.param == '*' && k.group == 'c' && g.upper() == 'D') id = g.as_int();
            if (k.param == ')' && k.group == 's' && g.upper() == 'W' && g.payload_length > 2)
                out.push_back({id, static_cast<std::uint8_t>(job[g.payload_offset + 2])});
        }
    }
    return out;
}

TEST_F(PrintedFonts, EveryTrueTypeRoadPrintsTheDocumentAsDrawn) {
    enum Road { kOutlines, kGdi, kBitmaps, kSmallMemory };
    struct Case {
        const char* name;
        std::vector<std::string> sets;
        int pages;
        Road road;
    };
    const std::vector<Case> cases = {
        {"outlines", {"TrueTypeMode=0"}, 1, kOutlines},
        {"gdi", {"TrueTypeMode=1"}, 1, kGdi},
        {"bitmaps", {"TrueTypeMode=2"}, 1, kBitmaps},
        // 700 KB for fonts: page 2's large page number finds no room until the
        // fonts of page 1 go, which its other lines then download again.
        {"small-memory", {"MemoryMB=1"}, 2, kSmallMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = Print(c.name, c.sets, c.pages);
        ASSERT_EQ(p.status, 0);
        const reader::JobResult r = reader::read_job(span(p.job));
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        ASSERT_EQ(r.pages.size(), static_cast<std::size_t>(c.pages));
        for (const reader::Page& page : r.pages) {
            SCOPED_TRACE(page.number);
            std::string error;
            const fs::path png = p.capture / ("page-" + std::to_string(page.number) + ".png");
            const reader::PixelDiff d = reader::compare_with_capture(page, png.string(), nullptr, error);
            EXPECT_TRUE(error.empty()) << error;
            EXPECT_TRUE(d.same) << reader::format_diff(d);
            EXPECT_FALSE(page.text_cells.empty());
        }
        const std::vector<reader::Finding> findings = reader::pclfonts::check_fonts(span(p.job));
        for (const reader::Finding& f : findings) ADD_FAILURE() << f.offset << " " << f.code << ": " << f.text;

        const std::vector<Header> headers = Headers(p.job);
        int soft = 0, outline = 0, bitmap = 0;
        for (const Header& h : headers) {
            if (h.id == 1) soft += h.format == 0;
            if (h.id >= 0x4001) (h.format == 15 ? outline : bitmap) += 1;
        }
        EXPECT_EQ(soft, 1) << "the soft font's header goes once a job";
        switch (c.road) {
        case kOutlines:
            EXPECT_GT(outline, 0);
            EXPECT_GT(bitmap, 0);  // the italic of an upright face goes as bitmaps
            break;
        case kGdi: EXPECT_EQ(outline + bitmap, 0); break;
        case kBitmaps:
            EXPECT_EQ(outline, 0);
            EXPECT_GT(bitmap, 0);
            break;
        case kSmallMemory:
            EXPECT_NE(p.job.find("\x1B*c2F"), std::string::npos) << "no font was deleted";
            break;
        }
    }
}

}  // namespace

namespace {

// A text document printed as HP-GL/2 pages shows its text where the raster
// page of the same document has it, by the text rule, in mono and colour,
// portrait and landscape, at both resolutions.
TEST_F(PrintedFonts, HpglPagesShowTheTextOfTheRasterPage) {
    const fs::path doc = base_ / "letter.txt";
    write_file(doc, "Dear reader,\r\nthe quick brown fox jumps over the lazy dog 0123456789.\r\n"
                    "\tA tab, punctuation !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ and caf\xE9 cr\xE8me.\r\n"
                    "Yours, the kit\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"mono 300", {"--mono", "--resolution", "300"}},
        {"colour 300", {"--colour", "--resolution", "300"}},
        {"mono 300 landscape", {"--mono", "--resolution", "300", "--landscape"}},
        {"colour 600 landscape", {"--colour", "--resolution", "600", "--landscape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader::JobResult pages[2];
        for (int k = 0; k < 2; ++k) {
            const fs::path out = base_ / (std::string(c.name) + (k ? ".hpgl.prn" : ".raster.prn"));
            std::vector<std::string> argv = {KIT_BINARY, "print", "--win31", "--document", doc.string(),
                                             k ? "--hpgl2" : "--raster", "--out", out.string()};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            ASSERT_EQ(kit::test::run_program(argv), 0);
            const std::string job = read_file(out);
            pages[k] = reader::read_job(span(job));
            ASSERT_TRUE(pages[k].ok) << reader::format_error(pages[k].error);
            ASSERT_EQ(pages[k].pages.size(), 1u);
            EXPECT_TRUE(reader::pclfonts::check_fonts(span(job)).empty());
        }
        const reader::Page& raster = pages[0].pages[0];
        const reader::Page& hpgl = pages[1].pages[0];
        EXPECT_EQ(raster.landscape, hpgl.landscape);
        ASSERT_FALSE(hpgl.text_cells.empty());
        EXPECT_EQ(hpgl.text_cells.size(), raster.text_cells.size());
        const reader::PixelDiff d = reader::compare_text_page(raster.raster, hpgl);
        EXPECT_TRUE(d.same) << reader::format_diff(d);
    }
}

}  // namespace
