// The raster pieces of an HP-GL/2 mono page (blits between the figures) go
// out under a source width the driver declares, the tile's width in dots.
// A tile whose width takes an odd number of bytes lies in an even-padded scan
// line; its rows must end at the width's last byte, or the printer drops the
// rest of every row. The test page has such tiles at 300 dpi (120 dots wide)
// and, in landscape, at 600 dpi (244 dots).
//
// With compression 1 the same pieces go out as blocks of the printer's own
// method, which carry their place on the sheet instead of riding on the
// cursor: the page must print as it does with the row methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/reader/job.h"
#include "tests/support/kit_home.h"
#include "tests/support/run_program.h"

namespace {

class HpglMonoRows : public kit::test::KitHomeTest {};

TEST_F(HpglMonoRows, TheTestPageSendsNoRowBeyondTheDeclaredWidth) {
    struct Case {
        const char* resolution;
        bool landscape;
    };
    for (const Case c : {Case{"300", false}, Case{"300", true}, Case{"600", true}}) {
        const std::string name = std::string(c.resolution) + (c.landscape ? "-landscape" : "-portrait");
        SCOPED_TRACE(name);
        const std::string job = (base_ / (name + ".prn")).string();
        std::vector<std::string> args = {KIT_BINARY, "print", "--win31", "--hpgl2", "--mono", "--resolution",
                                         c.resolution, "--out", job};
        if (c.landscape) args.push_back("--landscape");
        ASSERT_EQ(kit::test::run_program(args), 0);

        std::ifstream in(job, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        reader::ReadOptions options;
        options.on_page = [](reader::Page&) {};
        const reader::JobResult r = reader::read_job(bytes, options);
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.page_count, 1);
        EXPECT_GT(r.summary.raster_rows, 1000u) << "the page's tiles were not sent";
        EXPECT_FALSE(r.has_finding("row-too-long"));
        EXPECT_EQ(r.summary.dropped_bytes, 0u);
    }
}

struct PrintedPage {
    reader::Image image;
    reader::JobSummary summary;
};

// The test page printed on the Windows 3.1 tree as an HP-GL/2 mono page and
// read back.
PrintedPage print_mono_page(const std::filesystem::path& job, const char* resolution, bool landscape,
                            const char* compression) {
    std::vector<std::string> args = {KIT_BINARY, "print", "--win31", "--hpgl2", "--mono", "--resolution",
                                     resolution, "--out", job.string()};
    if (landscape) args.push_back("--landscape");
    if (compression) args.insert(args.end(), {"--compression", compression});
    PrintedPage printed;
    EXPECT_EQ(kit::test::run_program(args), 0);
    std::ifstream in(job, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    reader::ReadOptions options;
    options.on_page = [&](reader::Page& p) { printed.image = std::move(p.raster); };
    const reader::JobResult r = reader::read_job(bytes, options);
    EXPECT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.page_count, 1);
    printed.summary = r.summary;
    return printed;
}

TEST_F(HpglMonoRows, CompressionOnePrintsThePageAsTheRowMethodsDo) {
    struct Case {
        const char* resolution;
        bool landscape;
    };
    for (const Case c : {Case{"300", false}, Case{"300", true}, Case{"600", false}, Case{"600", true}}) {
        const std::string name = std::string(c.resolution) + (c.landscape ? "-landscape" : "-portrait");
        SCOPED_TRACE(name);
        const PrintedPage rows = print_mono_page(base_ / (name + "-9.prn"), c.resolution, c.landscape, nullptr);
        const PrintedPage blocks = print_mono_page(base_ / (name + "-1.prn"), c.resolution, c.landscape, "1");
        ASSERT_GT(rows.summary.raster_rows, 1000u) << "the page's tiles were not sent";
        ASSERT_GT(blocks.summary.raster_bytes.count("1026"), 0u) << "compression 1 sent no blocks";
        EXPECT_EQ(blocks.summary.clipped_pixels, 0u) << "blocks placed beyond the page";
        ASSERT_EQ(blocks.image.width, rows.image.width);
        ASSERT_EQ(blocks.image.height, rows.image.height);

        // The page's one row of blits under eight logical operations (2 grid
        // units high, a unit being a fortieth of the page's shorter side; on
        // black rectangles that the vectors may round one dot taller)
        // differs: a block holds only the tile's ink, white source pixels and
        // white rows are never sent, so the operations that act on the page
        // under white source pixels cannot act through it. Everything else,
        // DIBs and blits alike, is the same pixel for pixel.
        int first = -1, last = -1;
        std::size_t differing = 0;
        for (int y = 0; y < rows.image.height; ++y)
            for (int x = 0; x < rows.image.width; ++x)
                if (!(blocks.image.get(x, y) == rows.image.get(x, y))) {
                    if (first < 0) first = y;
                    last = y;
                    ++differing;
                }
        const int unit = std::min(rows.image.width, rows.image.height) / 40;
        EXPECT_LE(last - first + 1, 2 * unit + 1)
            << differing << " pixels differ between rows " << first << " and " << last;
    }
}

}  // namespace
