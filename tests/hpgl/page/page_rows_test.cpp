// The raster pieces of an HP-GL/2 mono page (blits between the figures) go
// out under a source width the driver declares, the tile's width in dots.
// A tile whose width takes an odd number of bytes lies in an even-padded scan
// line; its rows must end at the width's last byte, or the printer drops the
// rest of every row. The test page has such tiles at 300 dpi (120 dots wide)
// and, in landscape, at 600 dpi (244 dots).
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
