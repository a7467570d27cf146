// The raster colour OutputBand selects in front of every band: black on
// raster pages; on HP-GL/2 pages white (bit 15 of the operation word), the
// colour already selected (bit 14) or black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engines/fixture.h"

namespace {

using namespace enginetest;

TEST(RasterColour, EachBandStartsInItsColour) {
    const std::string E = "\x1b";
    struct Case {
        bool colour, hpgl2;
        std::int16_t operation;
        BYTE dirty, pclState, lastGrey;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {false, false, 0, 0, 0, 0, E + "*v1O"},
        {false, false, 0, 0, 2, 128, E + "*v1oT"},
        {false, false, 0, 1, 2, 0, E + "*v1oT"},
        {true, false, 0, 1, 0, 0, E + "*v0a0b0C" + E + "*v9I" + E + "*v9S" + E + "*v1O"},
        {true, false, 0, 0, 2, 0, ""},
        {true, true, static_cast<std::int16_t>(0x8000), 1, 2, 0, E + "*v255a255b255C" + E + "*v9I" + E + "*v9S"},
        {true, true, 0x4000, 1, 2, 0, ""},
        {true, true, 0, 1, 2, 0, E + "*v0a0b0C" + E + "*v9I" + E + "*v9S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.hpgl2 << " " << c.operation);
        Device d(c.colour);
        d->page.bHpgl2 = c.hpgl2 ? 1 : 0;
        d->hpgl.wOperation = c.operation;
        d->hpgl.bColorDirty = c.dirty;
        d->hpgl.bLastGrey = c.lastGrey;
        d->stream.bPclState = c.pclState;
        d.Band(64, 32);
        Device blank(c.colour);  // the same band with the colour already out
        blank->page.bHpgl2 = d->page.bHpgl2;
        blank->hpgl.wOperation = c.operation;
        blank->hpgl.bLastGrey = 0;
        blank->stream.bPclState = 2;
        if (c.colour && c.operation & 0x8000) {
            blank->hpgl.wLastColorR = 255;
            blank->hpgl.wLastColorGB = 0xFFFF;
        }
        blank.Band(64, 32);
        const std::string engine = SendBand(blank);
        const std::string bytes = SendBand(d);
        ASSERT_GE(bytes.size(), c.prefix.size());
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(bytes.substr(c.prefix.size()), engine);
        // A colour band on a vector page ends with the restoring colour set-up,
        // a new palette: whatever colour comes next goes out again.
        EXPECT_EQ(d->hpgl.bColorDirty, c.colour && c.hpgl2 ? 1 : c.operation == 0x4000 ? c.dirty : 0);
    }
}

}  // namespace
