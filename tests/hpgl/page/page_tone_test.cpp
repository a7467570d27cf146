// The test document on the Windows 3.1 tree, in colour at 600 dpi and in mono
// at 300 dpi, printed as HP-GL/2 pages and read back as the printer prints
// them, against the raster page of the same document as the driver drew it
// (`--capture`). A screened page and a continuous-tone one compare by tone:
// 16 x 16 cell means within 24 levels, the pages aligned by their ink.
//
// Some figures print otherwise by the modes' own rules, and are left out by
// their place on the test page:
// - hatched brushes: HP-GL/2 fills them with hatch lines 20 dots apart
//   (FT3,20 / FT4,20), the band with the brush's 8 x 8 hatch rows, one line
//   every 8 dots, so the vector hatch is lighter;
// - blits whose operation takes the brush (MERGECOPY, PATINVERT): a raster
//   tile is combined with the brush's colour as a solid foreground, where the
//   band combines the source with the hatch itself;
// - on a mono page, the wide pens in colours: HP-GL/2 draws them in the
//   printer's grey of the colour (SV130), the mono band in black or white,
//   whichever is nearer (the orange pen vanishes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/reader/image.h"
#include "tests/support/kit_home.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCell = 16;
constexpr int kTolerance = 24;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A page as plain RGB bytes, read without a call per pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    explicit Pixels(const reader::Image& im) : width(im.width), height(im.height) {
        if (im.depth == 8) {
            rgb = im.data;
            return;
        }
        rgb.assign(std::size_t(width) * std::size_t(height) * 3, 255);
        if (im.depth == 0) return;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const reader::Rgb c = im.get(x, y);
                std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    }
};

// The bounding box of the pixels that are not (nearly) white.
Box InkBox(const Pixels& im) {
    Box b{im.width, im.height, 0, 0};
    const std::uint8_t* p = im.rgb.data();
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x, p += 3)
            if (p[0] < 250 || p[1] < 250 || p[2] < 250) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

// Mean colour of each cell of `im` counted from its ink box's corner; what
// lies beyond the page is white.
struct Means {
    int columns = 0, rows = 0;
    std::vector<double> rgb;  // 3 per cell
};
Means CellMeans(const Pixels& im, const Box& ink, int columns, int rows) {
    // Sums of the ink (255 - value), so that cells past the page stay white.
    std::vector<long> ink3(std::size_t(columns) * std::size_t(rows) * 3, 0);
    const int x1 = std::min(im.width, ink.x0 + columns * kCell), y1 = std::min(im.height, ink.y0 + rows * kCell);
    for (int y = ink.y0; y < y1; ++y) {
        const std::uint8_t* p = &im.rgb[(std::size_t(y) * std::size_t(im.width) + std::size_t(ink.x0)) * 3];
        long* row = &ink3[std::size_t((y - ink.y0) / kCell) * std::size_t(columns) * 3];
        for (int x = ink.x0; x < x1; ++x, p += 3) {
            long* cell = row + std::size_t((x - ink.x0) / kCell) * 3;
            cell[0] += 255 - p[0];
            cell[1] += 255 - p[1];
            cell[2] += 255 - p[2];
        }
    }
    Means m{columns, rows, std::vector<double>(ink3.size())};
    for (std::size_t i = 0; i < ink3.size(); ++i) m.rgb[i] = 255.0 - double(ink3[i]) / (kCell * kCell);
    return m;
}

// The figures of the test page that print by the modes' own rules, in page
// dots, from its grid unit (a fortieth of the shorter side).
std::vector<Box> ModeSpecificFigures(int width, int height, bool mono) {
    const int u = std::max(4, std::min(width, height) / 40);
    std::vector<Box> out;
    if (mono) out.push_back({u, 9 * u - u / 2, width / 2 + u, 13 * u + u / 2});  // pens of widths 2 to 10
    for (int k = 2; k < 8; ++k) {  // the hatched brushes of the figure table
        const int x = width / 2 + u + (k % 5) * 3 * u, y = 2 * u + (k / 5) * 3 * u;
        out.push_back({x, y, x + 2 * u, y + 2 * u});
    }
    for (int i : {5, 6}) {  // MERGECOPY and PATINVERT of the blit row
        const int x = 2 * u + i * 3 * u;
        out.push_back({x, 22 * u, x + 2 * u, 24 * u});
    }
    return out;
}

class HpglPage : public kit::test::KitHomeTest {
protected:
    void SetUp() override {
        KitHomeTest::SetUp();
        ::setenv("KIT_CLOCK", "virtual", 1);
    }
};

struct PageKind {
    bool mono;
    const char* resolution;
};
class HpglPageKinds : public HpglPage, public ::testing::WithParamInterface<PageKind> {};

TEST_P(HpglPageKinds, TheVectorPageHasTheTonesOfTheRasterPage) {
    const fs::path capture = base_ / "raster", rendered = base_ / "hpgl";
    const std::string colour = GetParam().mono ? "--mono" : "--colour";
    ASSERT_EQ(kit::test::run_program({KIT_BINARY, "print", "--win31", colour, "--resolution", GetParam().resolution,
                                      "--raster", "--capture", capture.string(), "--out",
                                      (base_ / "raster.prn").string()}),
              0);
    ASSERT_EQ(kit::test::run_program({KIT_BINARY, "print", "--win31", colour, "--resolution", GetParam().resolution,
                                      "--hpgl2", "--out", (base_ / "hpgl.prn").string()}),
              0);
    ASSERT_EQ(kit::test::run_program({KIT_BINARY, "render", (base_ / "hpgl.prn").string(), "--quiet", "--out",
                                      rendered.string()}),
              0);
    reader::Image drawnImage, printedImage;
    std::string error;
    ASSERT_TRUE(reader::read_png((capture / "page-1.png").string(), drawnImage, error)) << error;
    ASSERT_TRUE(reader::read_png((rendered / "page-1.png").string(), printedImage, error)) << error;
    const Pixels drawn(drawnImage), printed(printedImage);

    const Box a = InkBox(drawn), b = InkBox(printed);
    // The pages meet at the top left of their ink: the page starts at the
    // printable area's corner in both.
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y0, b.y0);
    const int columns = (std::max(a.x1 - a.x0, b.x1 - b.x0) + kCell - 1) / kCell;
    const int rows = (std::max(a.y1 - a.y0, b.y1 - b.y0) + kCell - 1) / kCell;
    const Means da = CellMeans(drawn, a, columns, rows), db = CellMeans(printed, b, columns, rows);
    const std::vector<Box> own = ModeSpecificFigures(drawn.width, drawn.height, GetParam().mono);

    std::size_t inked = 0, differ = 0, ownInked = 0, ownDiffer = 0;
    std::string where;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < columns; ++cx) {
            const std::size_t i = (std::size_t(cy) * std::size_t(columns) + std::size_t(cx)) * 3;
            bool ink = false, apart = false;
            for (std::size_t k = 0; k < 3; ++k) {
                ink = ink || da.rgb[i + k] < 250 || db.rgb[i + k] < 250;
                apart = apart || std::abs(da.rgb[i + k] - db.rgb[i + k]) > kTolerance;
            }
            if (!ink) continue;
            const int x = a.x0 + cx * kCell, y = a.y0 + cy * kCell;
            const bool inOwn = std::any_of(own.begin(), own.end(), [&](const Box& f) {
                return x + kCell > f.x0 && x < f.x1 && y + kCell > f.y0 && y < f.y1;
            });
            (inOwn ? ownInked : inked) += 1;
            if (!apart) continue;
            (inOwn ? ownDiffer : differ) += 1;
            if (!inOwn && where.size() < 400) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    ASSERT_GT(inked, 2500u) << "the page is nearly blank";
    // Everywhere else the tones agree; the mode-specific figures are about a
    // twentieth of the page's ink (a ninth with the mono page's pens).
    EXPECT_LE(differ * 1000, inked) << differ << " of " << inked << " cells differ, at" << where;
    EXPECT_LE((differ + ownDiffer) * 100, (inked + ownInked) * (GetParam().mono ? 12 : 5))
        << differ + ownDiffer << " of " << inked + ownInked;
}

INSTANTIATE_TEST_SUITE_P(Win31, HpglPageKinds, ::testing::Values(PageKind{false, "600"}, PageKind{true, "300"}),
                         [](const auto& info) {
                             return std::string(info.param.mono ? "Mono" : "Colour") + info.param.resolution;
                         });

}  // namespace
