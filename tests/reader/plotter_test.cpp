// HP-GL/2 read back as the printer prints it: what a stroke leaves under its
// logical operation, adaptive line types, the printer's own grey, and pixel
// placement of areas.
#include "host/reader/job.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace {

using readertest::Job;

// An HP-GL/2 page at 600 units: the frame of a Letter page (7619 decipoints
// high, 6349.17 dots), one dot a user unit, then `body`.
reader::JobResult Plot(const std::string& pcl_before, const std::string& body) {
    Job j;
    j.header(600, "&l0o2a4d1e42F", 600).raw(pcl_before).esc("*p0x0Y").esc("*c5760x7619Y").esc("%0B");
    j.raw("IN;IP0,0,1016,1016;SC0,600,0,600;SP1;").raw(body).esc("%0A").raw("\f").trailer();
    return j.read();
}

// The x of every dash start along row y from x0 to x1.
std::vector<int> DashStarts(const reader::Image& im, int y, int x0, int x1) {
    std::vector<int> out;
    bool prev = false;
    for (int x = x0; x < x1; ++x) {
        const bool ink = !(im.get(x, y) == reader::kWhite);
        if (ink && !prev) out.push_back(x);
        prev = ink;
    }
    return out;
}

TEST(ReaderPlotter, StrokesPrintAsThePrinterDrawsThem) {
    // A stroke under the operation that keeps the destination (ESC*l170O)
    // leaves the page white, also in the PNG: no overlay hairline.
    {
        const auto r = Plot("\x1b*l170O", "PU100,100;PD2000,100;");
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].raster.ink_pixels(), 0u);
        const auto dir = std::filesystem::temp_directory_path() / ("plotter_png_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string error;
        const std::string path = (dir / "page.png").string();
        ASSERT_TRUE(reader::write_png(path, r.pages[0].raster, r.pages[0].marks, error)) << error;
        reader::Image back;
        ASSERT_TRUE(reader::read_png(path, back, error)) << error;
        EXPECT_EQ(back.ink_pixels(), 0u);
        std::filesystem::remove_all(dir);
    }
    // An adaptive dash (negative line type, 8.881 mm = 209.8 dots) over a
    // segment of 2161 dots: 11 whole repeats of 196.45 dots, the first dash at
    // the segment's start; the fixed type keeps its 209.8.
    for (const int type : {-1, 1}) {
        const auto r = Plot("", "UL1,60,40;LT" + std::to_string(type) + ",8.881,1;PU100,1000;PD2261,1000;");
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        const reader::Image& im = r.pages[0].raster;
        const int row = int(std::lround(6349.17 - 1000));
        const auto starts = DashStarts(im, row, 0, im.width);
        const double period = type < 0 ? 2161.0 / 11 : 8.881 / 25.4 * 600;
        ASSERT_EQ(starts.size(), 11u) << type;
        for (std::size_t k = 0; k < starts.size(); ++k)
            EXPECT_NEAR(starts[k], 100 + k * period, 1.5) << type << " dash " << k;
    }
    // The printer's grey (SV130 / FT130) prints as a shade and is reported as
    // a command of this printer.
    {
        const auto r = Plot("", "SV130,50;PU100,500;PD2000,500;FT130,25;PU100,800;RR300,200;");
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        const auto& ps = r.summary.printer_specific;
        ASSERT_EQ(ps.count("HP-GL/2 grey (SV130)"), 1u);
        EXPECT_EQ(ps.at("HP-GL/2 grey (SV130)"), 1u);
        EXPECT_EQ(ps.at("HP-GL/2 grey (FT130)"), 1u);
        EXPECT_EQ(ps.at("plane command (ESC CR !12350P)"), 1u);
        EXPECT_NE(reader::format_summary(r, false).find("printer-specific commands (not PCL 5c): HP-GL/2 grey (FT130) 1;"),
                  std::string::npos);
        const reader::Rgb grey = r.pages[0].raster.get(500, int(std::lround(6349.17 - 500)));
        EXPECT_GT(grey.r, 0);
        EXPECT_LT(grey.r, 255);
    }
    // Pixel placement of a filled rectangle whose edges fall on .17 of a
    // dot: with PP1 (grid centred) a pixel is filled when its centre is
    // inside, so the rectangle from 6149.17 to 6249.17 covers rows 6149 to
    // 6248 and meets a raster row 6148 above it; PP0 takes the coordinates
    // as pixel centres (rows 6150 to 6249).
    for (const int pp : {0, 1}) {
        const auto r = Plot("", "PP" + std::to_string(pp) + ";PU100,100;RR300,100;");
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        const reader::Image& im = r.pages[0].raster;
        int first = -1, last = -1;
        for (int y = 0; y < im.height; ++y)
            if (!(im.get(200, y) == reader::kWhite)) {
                if (first < 0) first = y;
                last = y;
            }
        EXPECT_EQ(first, pp ? 6149 : 6150) << pp;
        EXPECT_EQ(last, pp ? 6248 : 6249) << pp;
    }
}

}  // namespace
