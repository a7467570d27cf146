#include "host/reader/job.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using readertest::Job;

struct Box {
    int x0, y0, x1, y1;
};

// Every mark these tests paint is black, so the ink count is the black count.
std::size_t black_pixels(const reader::Image& im) { return im.ink_pixels(); }

// An asymmetric L, three rows of one byte: a stroke at pixel 0 and a foot of
// three pixels on the last row. Symmetric shapes would hide a mirrored or
// off-by-one placement.
Job& l_shape(Job& j) { return j.esc("*r3s1A").row({0x80}).row({0x80}).row({0xE0}).esc("*rB"); }

TEST(ReaderPages, RowsArePlacedByOrientationPresentationAndPixelSize) {
    struct Case {
        const char* name;
        int units, resolution;
        const char* page;
        const char* extra;
        int x, y;
        std::vector<Box> boxes;
    };
    const char* a4p = "&l0o26a4d1e45F";
    const char* a4l = "&l1o26a1e46F";
    const std::vector<Case> cases = {
        {"portrait 300", 300, 300, a4p, "", 100, 50, {{100, 50, 101, 53}, {101, 52, 103, 53}}},
        {"portrait 600, 300 dpi", 600, 300, a4p, "", 100, 50, {{100, 50, 102, 56}, {102, 54, 106, 56}}},
        // Landscape: rows run down the page at column X - 1, and move toward -X.
        {"landscape 300", 300, 300, a4l, "", 200, 40, {{198, 40, 200, 41}, {197, 40, 198, 43}}},
        {"landscape 600, 300 dpi", 600, 300, a4l, "", 200, 40, {{196, 40, 200, 42}, {194, 40, 196, 46}}},
        {"landscape, presentation 0", 300, 300, a4l, "*r0F", 200, 40, {{200, 40, 201, 43}, {201, 42, 203, 43}}},
        {"portrait 600 at 600 dpi", 600, 600, a4p, "", 0, 0, {{0, 0, 1, 3}, {1, 2, 3, 3}}},
    };
    for (const auto& c : cases) {
        Job j;
        j.header(c.units, c.page, c.resolution);
        if (*c.extra) j.esc(c.extra);
        j.esc("*p" + std::to_string(c.x) + "x" + std::to_string(c.y) + "Y");
        l_shape(j).raw("\f").trailer();
        auto r = j.read();
        ASSERT_TRUE(r.ok) << c.name << ": " << reader::format_error(r.error);
        ASSERT_EQ(r.pages.size(), 1u) << c.name;
        const auto& im = r.pages[0].raster;
        std::size_t area = 0;
        for (const Box& b : c.boxes) {
            area += std::size_t(b.x1 - b.x0) * (b.y1 - b.y0);
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) EXPECT_EQ(im.get(x, y), reader::kBlack) << c.name << " at " << x << "," << y;
        }
        EXPECT_EQ(black_pixels(im), area) << c.name;
    }
}

TEST(ReaderPages, RasterEndLeavesTheCursorAtTheNextRowAndTheMargin) {
    // Portrait: after three rows from (100, 50) the next start is at (100, 53).
    Job p;
    p.header().esc("*p100x50Y");
    l_shape(p).esc("*r1A").row({0x80}).esc("*rB").raw("\f").trailer();
    auto rp = p.read();
    ASSERT_TRUE(rp.ok);
    EXPECT_EQ(rp.pages[0].raster.get(100, 53), reader::kBlack);
    // Landscape: from (200, 40) the next row covers column 196 at Y 40.
    Job l;
    l.header(300, "&l1o26a1e46F").esc("*p200x40Y");
    l_shape(l).esc("*r1A").row({0x80}).esc("*rB").raw("\f").trailer();
    auto rl = l.read();
    ASSERT_TRUE(rl.ok);
    EXPECT_EQ(rl.pages[0].raster.get(196, 40), reader::kBlack);
    EXPECT_EQ(black_pixels(rl.pages[0].raster), 6u);
}

TEST(ReaderPages, RowsAreCutToTheirWidthAndThePage) {
    // A source width of 9 pixels: the 10th bit of the data is not painted.
    Job w;
    w.header().esc("*p0x0Y").esc("*r9s1A").row({0xFF, 0xFF}).esc("*rB").raw("\f").trailer();
    auto rw = w.read();
    ASSERT_TRUE(rw.ok);
    EXPECT_EQ(black_pixels(rw.pages[0].raster), 9u);

    // Four pixels before the right edge with no source width: the row is four
    // pixels wide there, the second byte is dropped and counted.
    Job e;
    e.header().esc("*p2334x10Y").esc("*r1A").row({0xFF, 0xFF}).esc("*rB").raw("\f").trailer();
    auto re = e.read();
    ASSERT_TRUE(re.ok);
    EXPECT_EQ(re.pages[0].raster.width, 2338);
    EXPECT_EQ(black_pixels(re.pages[0].raster), 4u);
    EXPECT_EQ(re.pages[0].raster.get(2337, 10), reader::kBlack);
    EXPECT_EQ(re.summary.dropped_bytes, 1u);
    EXPECT_TRUE(re.has_finding("row-too-long"));

    // The last page row takes one row; the next falls off the page.
    Job b;
    b.header().esc("*p0x3381Y").esc("*r8s1A").row({0xFF}).row({0xFF}).esc("*rB").raw("\f").trailer();
    auto rb = b.read();
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(black_pixels(rb.pages[0].raster), 8u);
    EXPECT_EQ(rb.summary.clipped_pixels, 8u);
}

TEST(ReaderPages, BlankPagesReportPaperUnitsAndCount) {
    Job j;
    j.header(600, "&l0o26a4d1e45F", 600).raw("\f\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    ASSERT_EQ(r.page_count, 2);
    for (const auto& p : r.pages) {
        EXPECT_STREQ(p.paper->command, "&l0o26a4d1e45F");
        EXPECT_FALSE(p.landscape);
        EXPECT_EQ(p.units, 600);
        EXPECT_EQ(p.raster.width, 4676);
        EXPECT_EQ(p.raster.height, 6764);
        EXPECT_TRUE(p.raster.blank());
    }
    EXPECT_EQ(r.summary.jobs, 1);
    EXPECT_EQ(r.summary.pjl_settings.at("RESOLUTION"), "600");
    EXPECT_TRUE(r.findings.empty()) << r.findings[0].code << ": " << r.findings[0].text;
    std::string s = reader::format_summary(r);
    EXPECT_NE(s.find("pages: 2"), std::string::npos) << s;
    EXPECT_NE(s.find("@PJL SET RESOLUTION=600"), std::string::npos) << s;
}

// The driver's blank A4 page (raster mode, Windows 95 defaults) as its job
// header and page set-up give it: it reads back without a single finding.
TEST(ReaderPages, TheDriversBlankPageReadsBackClean) {
    Job j;
    j.data({0}).uel().raw("@PJL \r\n@PJL JOB NAME=\"doc\"\r\n");
    j.raw("@PJL PRINTLOG ITEM = 1,PRINTER\n@PJL PRINTLOG ITEM = 2,12/27/26 14:00\n@PJL PRINTLOG ITEM = 4,user\n");
    j.raw("@PJL SET RAS1200MODE=OFF\n@PJL SET RESOLUTION=600\n@PJL SET GAMMA = OFF\n");
    j.raw("@PJL DEFAULT AUTOSLEEP=ON\n@PJL SET AUTOSLEEP=ON\n@PJL DEFAULT TIMEOUTSLEEP=30\n@PJL SET TIMEOUTSLEEP=30\n");
    j.raw("@PJL SET ECONOMODE=OFF\n@PJL SET RENDERMODE = COLOR\n@PJL SET PAPER=A4\n@PJL SET RIGHTMARGIN=78\n");
    j.raw("@PJL SET MEDIATYPE=REGULAR\n@PJL SET PAGEPROTECT=AUTO\n@PJL SET APTMODE = OFF\n@PJL ENTER LANGUAGE=PCL\n");
    j.esc("E").esc("&u600D").esc("*v6W").data({0, 0, 8, 8, 8, 8}).esc("&l001X");
    j.esc("&l0o26a4d1e45F").esc("&l7H").esc("*t600R").esc("&l0U").esc("&l0Z");
    j.data({0x1B, 0x0D, '!', '1', '2', '3', '5', '0', 'P', 0x0F}).esc("*v1o1nT").raw("\f");
    j.esc("E").data({0x1B, 0x0D, '!', '1', '2', '3', '5', '0', 'P', 0x0F}).uel().raw("@PJL EOJ NAME=\"doc\"\r\n").uel();
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    EXPECT_TRUE(r.findings.empty()) << r.findings[0].code << ": " << r.findings[0].text;
    ASSERT_EQ(r.page_count, 1);
    EXPECT_EQ(r.pages[0].raster.width, 4676);
    EXPECT_EQ(r.pages[0].units, 600);
    EXPECT_TRUE(r.pages[0].raster.blank());
    EXPECT_EQ(r.summary.pjl_settings.at("RENDERMODE"), "COLOR");
    EXPECT_EQ(r.summary.pjl_lines.size(), 18u);
}

// A colour set-up indexed by plane has a palette of 2^planes entries, so the
// driver's text colours, programmed into entry 9 of an eight-plane set-up,
// fill in the colour programmed when the rectangle was drawn.
TEST(ReaderPages, PaletteEntriesOfAnEightPlaneSetUpColourTheFills) {
    Job j;
    j.header().esc("*v6W").data({0, 0, 8, 8, 8, 8});
    j.esc("*p100x100Y").esc("*v0a0b0C").esc("*v9I").esc("*v9S").esc("*c300a300b0P");
    j.esc("*p150x150Y").esc("*v255a255b255C").esc("*v9I").esc("*v9S").esc("*c100a100b0P");
    j.esc("*v0a0b0C").esc("*v9I").esc("*v9S").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    ASSERT_EQ(r.pages.size(), 1u);
    const auto& marks = r.pages[0].marks;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].colour, reader::kBlack);
    EXPECT_TRUE(marks[1].colour.white());
}

TEST(ReaderPages, PagesEndAtFormFeedOrWithTheirMarks) {
    // Marks ended by ESC E without a form feed still make a page (flagged);
    // a reset on an empty page makes none.
    Job j;
    j.header().raw("x").esc("E").esc("E").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.page_count, 1);
    EXPECT_TRUE(r.has_finding("page-not-ended"));
    EXPECT_FALSE(r.pages[0].ended_by_form_feed);
}

TEST(ReaderPages, TextIsDrawnIntoTheRasterAtTheCursor) {
    Job j;
    j.header().esc("(s10h12V").esc("*p300x300Y").raw("AB\r\nC").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok);
    const auto& page = r.pages[0];
    EXPECT_TRUE(page.marks.empty()) << "a resident font draws its glyphs";
    // Each character's ink lies in its cell: 10 pitch is 30 dots, the baseline
    // at the cursor; CR LF goes to X 0 and one line (4 per inch) down.
    auto ink_in = [&](long x0, long y0, long x1, long y1) {
        std::size_t n = 0;
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) n += !page.raster.white_at(int(x), int(y));
        return n;
    };
    const std::size_t total = page.raster.ink_pixels();
    const std::size_t a = ink_in(300, 250, 330, 310), b = ink_in(330, 250, 360, 310), c = ink_in(0, 325, 30, 385);
    EXPECT_GT(a, 50u);
    EXPECT_GT(b, 50u);
    EXPECT_GT(c, 50u);
    EXPECT_EQ(a + b + c, total);
}

TEST(ReaderPages, CursorMovesStopAtThePageAndMayReachTheTopMargin) {
    struct Case {
        const char* moves;
        long x, y;
    };
    const Case cases[] = {
        {"*p-100x-500Y", 0, -75},       // A4 portrait: top margin 75 dots
        {"*p100x100Y\x1b*p+50x-20Y", 150, 80},
        {"&a720h360V", 300, 150},       // decipoints
        {"*p9999x9999Y", 2338, 3382},
        {"*p10x10Y\x1b&f0S\x1b*p500x500Y\x1b&f1S", 10, 10},
    };
    for (const auto& c : cases) {
        Job j;
        j.header().esc(c.moves).esc("*c10a10b0P").raw("\f").trailer();
        auto r = j.read();
        ASSERT_TRUE(r.ok) << c.moves;
        ASSERT_EQ(r.pages[0].marks.size(), 1u) << c.moves;
        EXPECT_EQ(r.pages[0].marks[0].kind, reader::Mark::Rect);
        EXPECT_EQ(r.pages[0].marks[0].x0, c.x) << c.moves;
        EXPECT_EQ(r.pages[0].marks[0].y0, c.y) << c.moves;
    }
}

TEST(ReaderPages, RasterModeEntersAndEndsImplicitlyWithFindings) {
    Job j;
    j.header().row({0xFF}).raw("x").esc("*r1A").row({0x01}).esc("*p10X").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.has_finding("raster-implicit-start"));
    EXPECT_TRUE(r.has_finding("raster-implicit-end"));
    EXPECT_EQ(r.pages[0].raster_rows, 2u);
}

TEST(ReaderPages, TruncatedJobsEndInAnError) {
    Job full;
    full.header().esc("*r1A").row({0xFF}).esc("*rB").raw("\f").trailer();
    ASSERT_TRUE(full.read().ok);
    for (std::size_t cut : {full.bytes.size() - 1, full.bytes.size() - 30, std::size_t(100)}) {
        Job j;
        j.bytes.assign(full.bytes.begin(), full.bytes.begin() + long(cut));
        auto r = j.read();
        EXPECT_FALSE(r.ok) << "cut at " << cut;
        EXPECT_FALSE(r.error.message.empty());
        EXPECT_LE(r.error.offset, cut);
    }
}

TEST(ReaderPages, HpglPenMovesAreDrawnFromTheBottomEdge) {
    Job j;
    j.header().esc("%0B").raw("IN;IP0,0,1016,1016;SC0,300,0,300;SP1;PU100,100;PD200,100;PE<").data({191 + 20, 191 + 20}).data({191, 191 + 40})
        .raw(";").esc("%0A").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    const auto& m = r.pages[0].marks;
    ASSERT_EQ(m.size(), 2u);
    const long h = 3382;
    EXPECT_EQ(m[0].kind, reader::Mark::Line);
    EXPECT_EQ(m[0].x0, 100);
    EXPECT_EQ(m[0].y0, h - 100);
    EXPECT_EQ(m[0].x1, 200);
    // PE: a pen-up relative move of (10, 10), then a pen-down move of (0, 20) upward.
    EXPECT_EQ(m[1].x0, 210);
    EXPECT_EQ(m[1].y0, h - 110);
    EXPECT_EQ(m[1].y1, h - 130);
}

TEST(ReaderPages, ComparisonReportsTheFirstDifferingPixel) {
    Job j;
    j.header().esc("*p0x0Y").esc("*r16s1A").row({0xC0, 0x01}).esc("*rB").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok);
    const auto& got = r.pages[0].raster;
    // A capture as the driver's band holds it: 1 = white.
    std::vector<std::uint8_t> band(2 * 2, 0xFF);
    band[0] = 0x3F, band[1] = 0xFE;
    auto capture = reader::image_from_mono(band.data(), 16, 2, 2);
    EXPECT_TRUE(reader::compare_images(capture, got).same);
    band[1] = 0xFF;  // the capture lacks pixel 15
    auto d = reader::compare_images(reader::image_from_mono(band.data(), 16, 2, 2), got);
    EXPECT_FALSE(d.same);
    EXPECT_EQ(d.x, 15);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.got, reader::kBlack);
    EXPECT_EQ(d.count, 1u);
    // Marks outside the capture's extent must be white.
    auto small = reader::image_from_mono(band.data(), 8, 1, 2);
    EXPECT_EQ(reader::compare_images(small, got).x, 15);
}

TEST(ReaderPages, DitheredComparisonUsesThePagePhase) {
    // A flat plane of 80h: bit = value >= threshold, at the page's phase.
    const int w = 16, h = 8;
    std::vector<std::uint8_t> red(w * h, 0x80), green(w * h, 0), blue(w * h, 0xFF);
    reader::PlaneCapture cap{w, h, std::size_t(w), {red.data(), green.data(), blue.data()}};
    reader::Image expected(w, h);
    const auto& t = reader::dither_300dpi();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            expected.set(x, y, {std::uint8_t(0x80 >= t.values[y % 8 * 8 + x % 8] ? 255 : 0), 0, 255});
    EXPECT_TRUE(reader::compare_dithered(cap, t, false, expected).same);
    auto d = reader::compare_dithered(cap, t, true, expected);  // transposed phase differs
    EXPECT_FALSE(d.same);
}

TEST(ReaderPages, PngFilesHoldTheRasterAndTheMarks) {
    Job j;
    j.header().esc("*p0x0Y").esc("*r8s1A").row({0xF0}).esc("*rB").esc("*p20x20Y").esc("*c5a5b0P").raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok);
    auto dir = std::filesystem::temp_directory_path() / ("reader_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "page-1.png").string(), error;
    ASSERT_TRUE(reader::write_png(path, r.pages[0].raster, r.pages[0].marks, error)) << error;
    reader::Image back;
    ASSERT_TRUE(reader::read_png(path, back, error)) << error;
    EXPECT_EQ(back.width, 2338);
    EXPECT_EQ(back.get(3, 0), reader::kBlack);
    EXPECT_EQ(back.get(4, 0), reader::kWhite);
    EXPECT_EQ(back.get(22, 22), reader::kBlack);  // the rectangle, a mark
    // The same file as a capture: the raster differs from it where the mark is.
    auto d = reader::compare_with_capture(r.pages[0], path, nullptr, error);
    EXPECT_FALSE(d.same);
    EXPECT_EQ(d.x, 20);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.count, 25u);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(reader::compare_with_capture(r.pages[0], path, nullptr, error).same);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(reader::write_png((dir / "missing" / "x.png").string(), r.pages[0].raster, {}, error));
}

}  // namespace

namespace {

// Kind-1 rows built by dithering a capture by the threshold rule (written here
// on its own), read back and compared with the capture: portrait rows run
// along X, landscape rows down column X - 1 with the phase (page y, page x).
TEST(ReaderPages, DitheredColourRowsMatchTheirCapture) {
    const int w = 16, h = 8;
    auto value = [](int x, int y, int p) { return std::uint8_t((x * 16 + y * 8 + p * 60) & 0xFF); };
    reader::Image capture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) capture.set(x, y, {value(x, y, 0), value(x, y, 1), value(x, y, 2)});
    const auto& t = reader::dither_300dpi().values;
    auto bit = [&](int x, int y, int p, bool landscape) {
        int px = landscape ? y : x, py = landscape ? x : y;
        return value(x, y, p) >= t[std::size_t(py % 8) * 8 + px % 8];
    };
    for (bool landscape : {false, true}) {
        Job j;
        j.header(300, landscape ? "&l1o26a1e46F" : "&l0o26a4d1e45F");
        j.esc("*v6W").data({0, 2, 8, 1, 1, 1});
        int rows = landscape ? w : h, pixels = landscape ? h : w;
        // A source width as wide as the rows: zero-filled colour is black.
        j.esc(landscape ? "*p16x0Y" : "*p0x0Y").esc("*r" + std::to_string(pixels) + "s1A");
        for (int r = 0; r < rows; ++r) {
            std::vector<std::uint8_t> planes[3];
            for (int p = 0; p < 3; ++p) {
                planes[p].assign(std::size_t(pixels + 7) / 8, 0);
                for (int i = 0; i < pixels; ++i) {
                    int x = landscape ? w - 1 - r : i, y = landscape ? i : r;
                    if (bit(x, y, p, landscape)) planes[p][std::size_t(i) / 8] |= std::uint8_t(0x80 >> (i % 8));
                }
            }
            j.esc("*b0m" + std::to_string(planes[0].size()) + "v").data(planes[0]);
            j.raw(std::to_string(planes[1].size()) + "v").data(planes[1]);
            j.raw(std::to_string(planes[2].size()) + "W").data(planes[2]);
        }
        j.esc("*rB").raw("\f").trailer();
        auto r = j.read();
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        EXPECT_FALSE(r.has_finding("short-colour-row"));
        auto d = reader::compare_dithered(capture, reader::dither_300dpi(), landscape, r.pages[0].raster);
        EXPECT_TRUE(d.same) << (landscape ? "landscape: " : "portrait: ") << reader::format_diff(d);
    }
}

}  // namespace

namespace {

TEST(ReaderPages, MacrosAreStoredThenRunAndOverlaysRunAtEveryPageEnd) {
    Job j;
    j.header().esc("&f3Y").esc("&f0X").esc("*c10a10b0P").esc("&f1X");  // defined, not drawn
    j.esc("*p100x100Y").esc("&f2X").esc("*p200x50Y").esc("&f3X");         // run twice
    j.esc("*p0x0Y").esc("&f4X").raw("\f\f").trailer();                   // overlay on both pages
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    ASSERT_EQ(r.page_count, 2);
    const auto& m = r.pages[0].marks;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].x0, 100);
    EXPECT_EQ(m[1].x0, 200);
    EXPECT_EQ(m[2].x0, 0);
    EXPECT_EQ(r.pages[1].marks.size(), 1u);
    EXPECT_TRUE(r.findings.empty()) << r.findings[0].code;

    // A macro that runs itself stops at the nesting limit; one never defined is flagged.
    Job loop;
    loop.header().esc("&f1Y").esc("&f0X").esc("*c1a1b0P").esc("&f2X").esc("&f1X").esc("&f2X").esc("&f9Y")
        .esc("&f2X").raw("\f").trailer();
    auto lr = loop.read();
    ASSERT_TRUE(lr.ok);
    EXPECT_TRUE(lr.has_finding("macro-depth"));
    EXPECT_TRUE(lr.has_finding("macro-missing"));
    EXPECT_EQ(lr.pages[0].marks.size(), 2u);
}

}  // namespace

namespace {

TEST(ReaderPages, UnknownButWellFormedCommandsAreFlaggedNotErrors) {
    Job j;
    j.header().esc("*s1M").esc("*s2t1I").esc("&z5Q").esc("*b77m1W").data({0xFF}).raw("\f").trailer();
    auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    EXPECT_EQ(r.summary.finding_counts.at("pcl-unknown"), 3u);
    EXPECT_TRUE(r.has_finding("method-unknown"));
    EXPECT_EQ(r.summary.dropped_bytes, 1u);
}

}  // namespace
