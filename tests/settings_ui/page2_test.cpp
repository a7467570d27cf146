// The graphics page on the frame by real input: the quality table, colour
// and compression, the preset mode without SupportPantone, the monochrome
// restriction of the lock, and the colour adjustment's Cancel.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/ui/pages.h"
#include "tests/settings_ui/fixture.h"

namespace morvexa::test {
namespace {

using namespace win::user;
using win::user::Match;

PrivateDevMode& Edited() { return *PageSettingsOf(gModule.settings.frame.currentPage).record; }
HWND Page2() { return gModule.settings.frame.pages[1]; }

// The clicks run on the frame: on the sheet the layer routes no click to a
// page created after the sheet opened.
using Page2Frame = SettingsUi31;

TEST_F(Page2Frame, QualityColourAndCompression) {
    struct Seen {
        int quality, resolution, ras, color, compression;
    };
    std::vector<Seen> seen;
    auto note = [&] {
        ScriptCall("note", [&] {
            const PrivateDevMode& dm = Edited();
            seen.push_back({dm.dmPrintQuality, dm.wResolution, dm.wRas1200, dm.dmColor, dm.bCompression});
        });
        ScriptWait(1000);
    };
    const SettingsRun run = Open([&] {
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB2));
        ScriptCall("start", [] {
            Edited().bCompression = 1;
            Edited().wResolutionShift = 3;
        });
        ScriptClick(Ctl(morvexlx::IDC_P2_MONO));
        ScriptWait(1000);
        ScriptClick(Ctl(morvexlx::IDC_P2_QUALITY3));
        note();
        ScriptClick(Ctl(morvexlx::IDC_P2_COLOUR));
        note();
        ScriptClick(Ctl(morvexlx::IDC_P2_QUALITY1));
        note();
        ScriptCall("shift", [] { EXPECT_EQ(Edited().wResolutionShift, 0); });
        ScriptClick(Ctl(morvexlx::IDC_P2_CANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    ASSERT_EQ(seen.size(), 3u);
    const int mono = DMCOLOR_MONOCHROME, colour = DMCOLOR_COLOR;
    EXPECT_EQ((std::vector<int>{seen[0].quality, seen[0].resolution, seen[0].ras, seen[0].color, seen[0].compression}),
              (std::vector<int>{-3, 600, 1200, mono, 1}));
    EXPECT_EQ((std::vector<int>{seen[1].quality, seen[1].resolution, seen[1].ras, seen[1].color, seen[1].compression}),
              (std::vector<int>{-3, 600, 600, colour, 9}));
    EXPECT_EQ((std::vector<int>{seen[2].quality, seen[2].resolution, seen[2].ras, seen[2].color, seen[2].compression}),
              (std::vector<int>{-1, 300, 300, colour, 9}));
}

TEST_F(Page2Frame, WithoutPresetsThePresetPictureIsHiddenAndTheLockHoldsMonochrome) {
    // As start-up and the lock file leave them.
    gModule.startup.tuning.SupportPantone = 0;
    gModule.adminLock.gLockFlags = 0x84;
    gModule.adminLock.bLockLoaded = 1;
    const SettingsRun run = Open([&] {
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB2));
        ScriptCall("init", [&] {
            EXPECT_FALSE(win::IsWindowVisible(win::GetDlgItem(Page2(), morvexlx::IDC_P2_MODE_PRESET)));
            EXPECT_EQ(Edited().dmColor, DMCOLOR_MONOCHROME);
        });
        ScriptClick(Ctl(morvexlx::IDC_P2_COLOUR));
        ExpectBox(Match::Exact("The administrator has locked this setting."), Match::Exact("Administrator lock"),
                  win::IDOK);
        ScriptCall("still monochrome", [] { EXPECT_EQ(Edited().dmColor, DMCOLOR_MONOCHROME); });
        ScriptClick(Ctl(morvexlx::IDC_P2_CANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    gModule.adminLock.gLockFlags = 0;
}

// Without presets the standard and custom pictures (and their labels) move
// right by 20 and 60 pixels, custom then midway between standard and the
// group's right edge.
TEST_F(Page2Frame, WithoutPresetsTheModePicturesSpreadOverTheGroup) {
    const win::WORD ids[] = {morvexlx::IDC_P2_MODE_STANDARD, morvexlx::IDC_P2_STANDARD_LABEL,
                             morvexlx::IDC_P2_MODE_CUSTOM, morvexlx::IDC_P2_CUSTOM_LABEL, morvexlx::IDC_P2_MODE_GROUP};
    auto rects = [&](int pantone) {
        gModule.startup.tuning.SupportPantone = static_cast<INT>(pantone);
        std::vector<win::face16::RECT> got;
        const SettingsRun run = Open([&] {
            ScriptClick(Ctl(morvexlx::IDC_P1_TAB2));
            ScriptCall("rects", [&] {
                for (win::WORD id : ids) {
                    win::face16::RECT r{};
                    win::GetWindowRect(win::GetDlgItem(Page2(), static_cast<win::INT16>(id)), &r);
                    got.push_back(r);
                }
            });
            ScriptClick(Ctl(morvexlx::IDC_P2_CANCEL));
        });
        EXPECT_EQ(run.result, win::IDCANCEL);
        return got;
    };
    const auto with = rects(1), without = rects(0);
    ASSERT_EQ(with.size(), 5u);
    ASSERT_EQ(without.size(), 5u);
    const int shifts[] = {20, 20, 60, 60, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(without[i].left - with[i].left, shifts[i]);
        EXPECT_EQ(without[i].right - with[i].right, shifts[i]);
        EXPECT_EQ(without[i].top, with[i].top);
    }
    const int leftGap = without[2].left - without[0].right, rightGap = without[4].right - without[2].right;
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << leftGap << " " << rightGap;
    gModule.startup.tuning.SupportPantone = 1;
}

TEST_F(Page2Frame, CancelInTheColourAdjustmentRestoresTheSnapshot) {
    PrivateDevMode before{};
    const SettingsRun run = Open([&] {
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB2));
        ScriptClick(Ctl(morvexlx::IDC_P2_COLOUR));
        ScriptCall("before", [&] { before = Edited(); });
        ScriptClick(Ctl(morvexlx::IDC_P2_ADJUST));
        ScriptScroll(Ctl(morvexlx::IDC_CA_SLIDER1, "Colour Adjustment"), win::SB_PAGEDOWN);
        ScriptClick(Ctl(morvexlx::IDC_CA_HALFTONE3, "Colour Adjustment"));
        ScriptSelectIndex(Ctl(morvexlx::IDC_CA_RET, "Colour Adjustment"), 2);
        ScriptClick(Ctl(morvexlx::IDC_CA_CANCEL, "Colour Adjustment"));
        ScriptCall("restored", [&] {
            EXPECT_EQ(std::memcmp(&before, &Edited(), sizeof before), 0);
        });
        ScriptClick(Ctl(morvexlx::IDC_P2_CANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
}

}  // namespace
}  // namespace morvexa::test
