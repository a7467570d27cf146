// The test document printed by `kit print --win31` with a soft font installed
// on the port as the font installer records it (its download file and PFM in
// C:\PCLFONTS, SoftFont<n> and SoftFonts in the driver's port section), on
// each TrueType road (downloaded outlines, GDI's own rendering, downloaded
// bitmaps) and in a small printer memory: the printer data read back by the
// kit's reader equals the page the driver drew (`--capture`) by the text
// rule, the font checker finds nothing (no character is sent twice in the
// job), and each road leaves its own font downloads in the stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/reader/job.h"
#include "host/reader/pcl_fonts.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFace = "Kestrel Soft";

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

std::size_t Occurrences(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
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
        // The soft font goes into the Windows 3.1 tree as the font installer
        // records it (kit softfont: the download file and its PFM in
        // C:\PCLFONTS, SoftFont1 and SoftFonts in the driver's port section).
        ASSERT_EQ(kit::test::run_program({KIT_BINARY, "softfont", "--win31", "--face",
                                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "--points", "10",
                                          "--dpi", "300", "--codes", "32-126", "--face-name", kFace, "--name",
                                          "KESTREL", "--id", "1"}),
                  0);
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
    // The test document on the Windows 3.1 tree with its soft font, in mono (the capture then compares pixel for pixel), with the
    // given settings of the printer's section.
    static Printed Print(const std::string& name, const std::vector<std::string>& sets, int pages = 1,
                         bool landscape = false) {
        Printed p;
        p.capture = base_ / name;
        std::vector<std::string> argv = {KIT_BINARY, "print", "--win31", "--mono", "--resolution", "300", "--pages",
                                         std::to_string(pages), "--capture", p.capture.string(), "--out",
                                         (p.capture / "job.prn").string()};
        for (const std::string& s : sets) {
            argv.push_back("--set");
            argv.push_back(s);
        }
        if (landscape) argv.push_back("--landscape");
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
        bool landscape = false;
    };
    const std::vector<Case> cases = {
        {"outlines", {"TrueTypeMode=0"}, 1, kOutlines},
        {"gdi", {"TrueTypeMode=1"}, 1, kGdi},
        {"bitmaps", {"TrueTypeMode=2"}, 1, kBitmaps},
        // Landscape bitmap characters go turned a quarter and stand upright on the page.
        {"bitmaps-landscape", {"TrueTypeMode=2"}, 1, kBitmaps, true},
        {"outlines-landscape", {"TrueTypeMode=0"}, 1, kOutlines, true},
        // 700 KB for fonts: page 2's large page number finds no room until the
        // fonts of page 1 go, which its other lines then download again.
        {"small-memory", {"MemoryMB=1"}, 2, kSmallMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = Print(c.name, c.sets, c.pages, c.landscape);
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
            if (h.id == 1) ++soft;
            if (h.id >= 0x4001) (h.format == 15 ? outline : bitmap) += 1;
        }
        EXPECT_EQ(soft, 1) << "the soft font's header goes once a job";
        switch (c.road) {
        case kOutlines:
            EXPECT_GT(outline, 0);
            EXPECT_GT(bitmap, 0);  // the italic of an upright face goes as bitmaps
            break;
        case kGdi:
            // GDI draws the TrueType lines into the bands: none of their bytes in the text pass.
            EXPECT_EQ(outline + bitmap, 0);
            EXPECT_EQ(Occurrences(p.job, "TrueType: Liberation Sans Narrow italic"), 0u);
            EXPECT_EQ(Occurrences(p.job, "DejaVu Sans asked in italic"), 0u);
            EXPECT_EQ(Occurrences(p.job, std::string("Soft font: ") + kFace), 1u);
            break;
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

namespace {

// Every string of a document goes out once, in the page's text-only pass
// (the graphics bands send none of it), on every kind of page; a mono
// raster page reads back as its capture.
TEST_F(PrintedFonts, EachStringPrintsOnceOnEveryKindOfPage) {
    const fs::path doc = base_ / "lines.txt";
    const std::vector<std::string> lines = {"First line of the document", "Second line, 0123456789",
                                            "Third line: caf\xE9 cr\xE8me br\xFBl\xE9"};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write_file(doc, text);
    const std::vector<std::string> testLines = {"Varnock KT-9050K test page", "TrueType: Liberation Sans Narrow italic",
                                                std::string("Soft font: ") + kFace};
    int run = 0;
    for (const bool document : {false, true})
        for (const char* colour : {"--mono", "--colour"})
            for (const char* resolution : {"300", "600"})
                for (const bool landscape : {false, true})
                    for (const char* mode : {"--raster", "--hpgl2"}) {
                        // The test document once per page kind is enough beside the text file.
                        if (!document && (std::string(resolution) == "600" || landscape)) continue;
                        const std::string name = std::string(document ? "doc" : "test") + colour + resolution +
                                                 (landscape ? "-landscape" : "") + mode;
                        SCOPED_TRACE(name);
                        const fs::path dir = base_ / ("once-" + std::to_string(run++));
                        const bool capture = std::string(mode) == "--raster" && std::string(colour) == "--mono";
                        std::vector<std::string> argv = {KIT_BINARY, "print", "--win31", colour, "--resolution",
                                                         resolution, mode, "--out", (dir / "job.prn").string(),
                                                         "--document", document ? doc.string() : "test"};
                        if (landscape) argv.push_back("--landscape");
                        if (capture) argv.insert(argv.end(), {"--capture", dir.string()});
                        fs::create_directories(dir);
                        ASSERT_EQ(kit::test::run_program(argv), 0);
                        const std::string job = read_file(dir / "job.prn");
                        for (const std::string& l : document ? lines : testLines)
                            EXPECT_EQ(Occurrences(job, l), 1u) << l;
                        const reader::JobResult r = reader::read_job(span(job));
                        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
                        ASSERT_EQ(r.pages.size(), 1u);
                        EXPECT_FALSE(r.pages[0].text_cells.empty());
                        EXPECT_TRUE(reader::pclfonts::check_fonts(span(job)).empty());
                        if (capture) {
                            std::string error;
                            const reader::PixelDiff d =
                                reader::compare_with_capture(r.pages[0], (dir / "page-1.png").string(), nullptr, error);
                            EXPECT_TRUE(d.same) << reader::format_diff(d) << error;
                        }
                    }
}

}  // namespace
