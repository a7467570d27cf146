// Grey patches through the CMYK engines, read back as the printer prints them:
// the printed tone of each patch follows the grey drawn. A grey separates into
// all four inks, so this holds only when the inks' screens put down what their
// levels ask and their dots overlap by chance (dots that sit on each other
// leave paper white between them and the grey prints light).
#include <gtest/gtest.h>

#include "tests/engines/fixture.h"

namespace enginetest {
namespace {

TEST(CmykTone, GreyPatchesPrintTheirTone) {
    struct Case {
        int resolution, screening;
        int lightest, darkest;  // greys held to the tolerance
        int tolerance;
    };
    // The two-level cell screen is one screen for all inks, its dot counts
    // calibrated for that (10 of 16 dots at level 128): its mid-greys are held.
    const Case cases[] = {
        {600, 1, 32, 240, 12}, {300, 1, 32, 240, 12}, {600, 2, 64, 192, 24}, {300, 2, 64, 192, 24}};
    constexpr int kPatch = 120;  // a whole number of periods of every screen
    const int greys[] = {0, 32, 64, 96, 128, 160, 192, 224, 240};
    const int n = static_cast<int>(std::size(greys));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " dpi, screening " + std::to_string(c.screening));
        Device d(true);
        d->mode.wResolution = static_cast<morvexa::WORD>(c.resolution);
        d->page.wScreening = static_cast<std::int16_t>(c.screening);
        morvexa::AllocColorPlaneBuffers(d.get());
        d.Band(n * kPatch, kPatch);
        for (int y = 0; y < kPatch; ++y)
            for (int x = 0; x < n * kPatch; ++x) {
                const BYTE v = static_cast<BYTE>(greys[x / kPatch]);
                d.Color(x, y, v, v, v);
            }
        const long E = c.resolution == 600 ? 100 : 50;
        d->stream.yCursor = static_cast<std::int16_t>(E - d->rcPaper.yOffset + 160);
        const auto r = ReadBack(SendBand(d), 0, 0);
        ASSERT_TRUE(r.ok) << r.error.message;
        const reader::Image& im = r.pages.at(0).raster;
        // The band's corner: the black patch's first ink.
        int x0 = im.width, y0 = im.height;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                if (!im.white_at(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y);
        ASSERT_LT(x0, im.width);
        const int side = kPatch * (c.resolution == 600 ? 1 : 2);  // device pixels of a patch
        for (int k = 0; k < n; ++k) {
            if (greys[k] < c.lightest || greys[k] > c.darkest) continue;
            double sum[3] = {};
            int count = 0;
            for (int y = y0; y < y0 + side; ++y)
                for (int x = x0 + k * side; x < x0 + (k + 1) * side; ++x) {
                    const reader::Rgb p = im.get(x, y);
                    sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, ++count;
                }
            for (double s : sum) EXPECT_NEAR(s / count, greys[k], c.tolerance) << "grey " << greys[k];
        }
    }
}

}  // namespace
}  // namespace enginetest
