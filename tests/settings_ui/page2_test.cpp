// The graphics page on the frame by real input: the quality table, colour
// and compression, the preset mode without SupportPantone, the monochrome
// restriction of the lock, and the colour adjustment's Cancel.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/ui/pages.h"
#include "driver/ui/toolkit.h"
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

// Where the focus frame of a quality picture lies: 3 dots outside the
// picture, on the page (client coordinates of the page, which has no border).
win::GRECT FocusRing(HWND page, win::WORD id) {
    win::face16::RECT c{}, p{}, client{};
    win::GetWindowRect(win::GetDlgItem(page, static_cast<win::INT16>(id)), &c);
    win::GetWindowRect(page, &p);
    win::GetClientRect(page, &client);
    EXPECT_EQ(p.right - p.left, client.right);
    return win::GRECT{static_cast<win::INT16>(c.left - p.left - 3), static_cast<win::INT16>(c.top - p.top - 3),
                      static_cast<win::INT16>(c.right - p.left + 3), static_cast<win::INT16>(c.bottom - p.top + 3)};
}

// The frame's pixels that differ from the ones just inside it (toward the
// picture), read from the page as it stands, without a repaint.
int FocusFrameDots(HWND page, win::WORD id) {
    const win::GRECT f = FocusRing(page, id);
    const win::INT16 w = static_cast<win::INT16>(f.right + 2), h = static_cast<win::INT16>(f.bottom + 2);
    const win::HDC screen = win::GetDC(page);
    const win::HDC mem = win::CreateCompatibleDC(screen);
    const win::HBITMAP bits = win::CreateCompatibleBitmap(screen, w, h);
    const win::HGDIOBJ old = win::SelectObject(mem, bits);
    win::BitBlt(mem, 0, 0, w, h, screen, 0, 0, win::SRCCOPY);
    auto px = [&](int x, int y) { return win::GetPixel(mem, static_cast<win::INT16>(x), static_cast<win::INT16>(y)); };
    int dots = 0;
    for (int x = f.left + 1; x < f.right - 1; ++x) {
        dots += px(x, f.top) != px(x, f.top + 1);
        dots += px(x, f.bottom - 1) != px(x, f.bottom - 2);
    }
    for (int y = f.top + 1; y < f.bottom - 1; ++y) {
        dots += px(f.left, y) != px(f.left + 1, y);
        dots += px(f.right - 1, y) != px(f.right - 2, y);
    }
    win::SelectObject(mem, old);
    win::DeleteObject(bits);
    win::DeleteDC(mem);
    win::ReleaseDC(page, screen);
    return dots;
}

// A repaint of the page alone (the pictures are not repainted with it) draws
// the focus frame again around the quality picture that has the focus, and
// around none when the focus is on another control.
TEST_F(Page2Frame, RepaintDrawsTheFocusFrameOfTheFocusedQualityPicture) {
    const win::WORD pictures[] = {morvexlx::IDC_P2_QUALITY1, morvexlx::IDC_P2_QUALITY2, morvexlx::IDC_P2_QUALITY3,
                                  morvexlx::IDC_P2_QUALITY4};
    struct Seen {
        int focused, wiped, repainted, elsewhere;
    };
    std::vector<Seen> seen;
    auto repaint = [](HWND page) {
        win::InvalidateRect(page, nullptr, win::TRUE);
        win::UpdateWindow(page);
    };
    const SettingsRun run = Open([&] {
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB2));
        ScriptCall("frames", [&] {
            const HWND page = Page2();
            for (const win::WORD id : pictures) {
                Seen s{};
                win::SetFocus(win::GetDlgItem(page, static_cast<win::INT16>(id)));
                s.focused = FocusFrameDots(page, id);
                // Rubbed out as another window over the page would leave it.
                const win::GRECT ring = FocusRing(page, id);
                const win::HDC dc = win::GetDC(page);
                const win::HBRUSH back = win::CreateSolidBrush(DialogBackgroundColour());
                win::FrameRect(dc, &ring, back);
                win::DeleteObject(back);
                win::ReleaseDC(page, dc);
                s.wiped = FocusFrameDots(page, id);
                repaint(page);
                s.repainted = FocusFrameDots(page, id);
                win::SetFocus(win::GetDlgItem(page, morvexlx::IDC_P2_OK));
                repaint(page);
                s.elsewhere = FocusFrameDots(page, id);
                seen.push_back(s);
            }
        });
        ScriptClick(Ctl(morvexlx::IDC_P2_CANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(pictures[i]);
        EXPECT_GT(seen[i].focused, 20);
        EXPECT_EQ(seen[i].wiped, 0);
        EXPECT_EQ(seen[i].repainted, seen[i].focused);
        EXPECT_EQ(seen[i].elsewhere, 0);
    }
}

}  // namespace
}  // namespace morvexa::test
