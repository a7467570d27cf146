// The picture map of the owner-drawn picture buttons: which bitmap of the
// bitmap library a control shows for a record's state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "driver/ui/toolkit.h"

namespace morvexa::test {
namespace {

// Checks the choice of bitmap as one table of rows. For each row the loop builds a new base record
// with Portrait, lets the row's set function change it, and passes it to PictureFor together with
// the copy bits, the pressed state and the lock. The bitmap number that comes back must equal the
// one in the row. No window is created, since PictureFor needs just the control number and the
// state.
struct Case {
    const char* what;
    win::WORD control;
    // Changes the base record for this row; Nothing leaves it as it is.
    std::function<void(PrivateDevMode&)> set;
    // Given beside the record because the record alone does not decide the copies picture: with
    // dmCopies at 3, bits 2 choose 20117 and bits 3 choose 20005.
    win::WORD copyBits;
    // Matters for the maintenance button, for example: 10313 shows 20110 when pressed and 20111
    // when not.
    bool pressed;
    // The monochrome lock, which changes the colour pictures even when the record still asks for
    // colour.
    bool lock;
    // The expected bitmap number; 0 means that the control has no picture, as for 10101.
    win::WORD bitmap;
};

// The record starts zeroed, so fields not set here, such as wColorMode and bSingleChannelOn, count
// as off. Changing a value here changes the starting point of every row.
PrivateDevMode Portrait() {
    PrivateDevMode dm{};
    dm.dmOrientation = 1;
    dm.dmPaperSize = 9;
    dm.dmCopies = 1;
    dm.dmColor = 2;
    dm.wPagesPerSheet = 1;
    dm.wScale = 100;
    dm.wPosterFactor = 1;
    dm.bSingleChannel = 3;
    return dm;
}

void Nothing(PrivateDevMode&) {}
void Landscape(PrivateDevMode& dm) { dm.dmOrientation = 2; }
void Mono(PrivateDevMode& dm) { dm.dmColor = 1; }
// Colour mode 127 is what the rows call a preset. It selects other bitmaps, but not for every
// control: 10203 keeps its colour form.
void Preset(PrivateDevMode& dm) { dm.wColorMode = 127; }

TEST(PictureMap, ControlsAndStatesToTheirBitmaps) {
    // Rows come in groups that differ in one condition, so that a wrong order of checks shows up.
    // Control 10210 gives 20000 plain, 20191 under the lock, 20207 with a preset and 20208 with
    // both. For the binding pictures two pages per sheet swap the orientation, so a portrait
    // record takes the landscape picture, while four per sheet keep it.
    const std::vector<Case> cases = {
        {"A4 portrait", 10102, Nothing, 0, false, false, 20132},
        {"A4 landscape", 10102, Landscape, 0, false, false, 20131},
        {"envelope B5 shares B5's", 10102, [](PrivateDevMode& d) { d.dmPaperSize = 34; }, 0, false, false, 20136},
        {"an unknown paper shows Letter's", 10102, [](PrivateDevMode& d) { d.dmPaperSize = 99; }, 0, false, false, 20126},
        {"user size", 10102, [](PrivateDevMode& d) { d.dmPaperSize = 262; }, 0, false, false, 20150},
        {"one copy", 10111, Nothing, 1, false, false, 20163},
        {"copies, the application collates", 10111, [](PrivateDevMode& d) { d.dmCopies = 3; }, 2, false, false, 20117},
        {"copies, the driver collates", 10111, [](PrivateDevMode& d) { d.dmCopies = 3; }, 3, false, false, 20005},
        {"1-up at 100%", 10113, Nothing, 0, false, false, 20012},
        {"1-up reduced, landscape", 10113, [](PrivateDevMode& d) { d.wScale = 50; d.dmOrientation = 2; }, 0, false, false, 20176},
        {"poster", 10113, [](PrivateDevMode& d) { d.wPosterFactor = 3; }, 0, false, false, 20175},
        {"4-up landscape", 10115, Landscape, 0, false, false, 20167},
        {"auto source", 10122, Nothing, 0, false, false, 20119},
        {"binding, portrait 1-up", 142, Nothing, 0, false, false, 20179},
        {"binding, portrait 2-up is landscape", 145, [](PrivateDevMode& d) { d.wPagesPerSheet = 2; }, 0, false, false, 20186},
        {"binding, landscape 2-up is portrait", 144,
         [](PrivateDevMode& d) { d.dmOrientation = 2; d.wPagesPerSheet = 2; }, 0, false, false, 20183},
        {"binding, landscape 4-up", 147, [](PrivateDevMode& d) { d.dmOrientation = 2; d.wPagesPerSheet = 4; }, 0, false, false, 20190},
        {"quality 1 in colour", 10201, Nothing, 0, false, false, 20160},
        {"quality 1 in monochrome", 10201, Mono, 0, false, false, 20192},
        {"quality 1 preset", 10201, Preset, 0, false, false, 20215},
        {"quality 3 preset is its colour form", 10203, Preset, 0, false, false, 20162},
        {"10233 in colour", 10233, Nothing, 0, false, false, 20178},
        {"10233 in monochrome", 10233, Mono, 0, false, false, 20195},
        {"10233 preset", 10233, Preset, 0, false, false, 20217},
        {"colour", 10210, Nothing, 0, false, false, 20000},
        {"colour under the monochrome lock", 10210, Nothing, 0, false, true, 20191},
        {"colour preset under the lock", 10210, Preset, 0, false, true, 20208},
        {"colour preset", 10210, Preset, 0, false, false, 20207},
        {"monochrome preset", 10211, Preset, 0, false, false, 20214},
        {"colour mode 3 in monochrome", 10218, Mono, 0, false, false, 20213},
        {"colour mode 3 in one colour", 10218, [](PrivateDevMode& d) { d.bSingleChannelOn = 0x80; }, 0, false, false, 20213},
        {"colour mode 3 in colour", 10218, Nothing, 0, false, false, 20009},
        {"toner preset", 10231, Preset, 0, false, false, 20210},
        {"one colour, mode 4", 10240, [](PrivateDevMode& d) { d.bSingleChannel = 4; }, 0, false, false, 20301},
        {"one colour, mode 5 under the lock", 10240, [](PrivateDevMode& d) { d.bSingleChannel = 5; }, 0, false, true, 20305},
        {"one colour preset under the lock", 10240, Preset, 0, false, true, 20307},
        {"one colour, another mode", 10240, [](PrivateDevMode& d) { d.bSingleChannel = 9; }, 0, false, false, 20300},
        {"one-colour dialog", 10246, Nothing, 0, false, false, 20301},
        {"maintenance pressed", 10313, Nothing, 0, true, false, 20110},
        {"maintenance not pressed", 10313, Nothing, 0, false, false, 20111},
        {"calibration not pressed", 10315, Nothing, 0, false, false, 20115},
        {"duplex picture", 10800, Nothing, 0, false, false, 20168},
        {"last re-insertion prompt", 10829, Nothing, 0, false, false, 20200},
        {"not a picture", 10101, Nothing, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each row keeps one row's changes out of the next.
        PrivateDevMode dm = Portrait();
        c.set(dm);
        // The state holds a pointer to dm, which therefore has to outlive the call.
        EXPECT_EQ(PictureFor(c.control, PictureState{&dm, c.copyBits, c.pressed, c.lock}), c.bitmap);
    }
    // Without a record a picture shows its first form.
    EXPECT_EQ(PictureFor(10102, PictureState{nullptr, 0, false, false}), 20126);
}

}  // namespace
}  // namespace morvexa::test
