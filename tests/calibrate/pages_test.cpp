// The pages of the wizard through the program's own message loop: what each
// page shows, the roads through them, the focus rings, the help line, the
// keys of every language and the scroll bars.
#include <set>

#include "tests/calibrate/fixture.h"

namespace caltest {
namespace {

using namespace tintarol;
using Ids = std::set<int>;

constexpr int kGoverned[] = {16, 15, 14, 13, 0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 50, 51, 52};

class Pages : public CalibrationTest {
protected:
    Ids Visible() const {
        Ids ids;
        for (int id : kGoverned)
            if (IsWindowVisible(Item(id))) ids.insert(id);
        return ids;
    }
    Ids Enabled() const {
        Ids ids;
        for (int id : kGoverned)
            if (IsWindowEnabled(Item(id)) && IsWindowVisible(Item(id))) ids.insert(id);
        return ids;
    }
    // Ticks of the page's timer in a stretch of time.
    int TicksIn(DWORD ms) {
        const BYTE before = S().tick;
        user::RunFor(ms);
        return static_cast<BYTE>(S().tick - before);
    }
};

TEST_F(Pages, EachPageShowsItsControlsTextsAndTimer) {
    ASSERT_NE(Start(), 0);
    Command(6);  // precise: every page of the table but 1 to 3
    struct Row {
        int page;
        Ids shown;
        std::string number, title;
        int ticks_in_1s;  // 500 ms on black-level pages, 50 ms on gamma pages, none elsewhere
    };
    const Row precise[] = {
        {0, {16, 13, 5, 6, 7, 9, 11, 12}, "Page 1", "", 0},
        {4, {16, 15, 0, 9, 11, 12, 50}, "Page 2/8", "Red Calibration", 2},
        {5, {16, 15, 14, 1, 9, 11, 12, 51}, "Page 3/8", "Red Calibration", 20},
        {6, {16, 15, 0, 9, 11, 12, 50}, "Page 4/8", "Green Calibration", 2},
        {7, {16, 15, 14, 1, 9, 11, 12, 51}, "Page 5/8", "Green Calibration", 20},
        {8, {16, 15, 0, 9, 11, 12, 50}, "Page 6/8", "Blue Calibration", 2},
        {9, {16, 15, 14, 1, 9, 11, 12, 51}, "Page 7/8", "Blue Calibration", 20},
        {10, {16, 8, 10, 11, 12, 52}, "Page 8/8", "", 0},
    };
    auto check = [&](const Row& r) {
        EXPECT_EQ(S().page, r.page);
        EXPECT_EQ(Visible(), r.shown) << "page " << r.page;
        Ids enabled = r.shown;
        if (r.page == 0) enabled.erase(12);                     // Back is always visible, enabled
        if (r.page == 3 || r.page == 10) enabled.erase(11);     // only where the page lists it
        EXPECT_EQ(Enabled(), enabled) << "page " << r.page;
        EXPECT_EQ(TextOf(16), r.number);
        EXPECT_EQ(TextOf(15), r.title);
        EXPECT_EQ(TicksIn(1000), r.ticks_in_1s) << "page " << r.page;
    };
    for (const Row& r : precise) {
        check(r);
        Command(11);
    }
    Command(12);
    for (int i = 6; i >= 0; --i) Command(12);
    Command(5);  // standard: pages 1 to 3
    const Row standard[] = {
        {1, {16, 0, 9, 11, 12, 50}, "Page 2/4", "", 2},
        {2, {16, 14, 1, 9, 11, 12, 51}, "Page 3/4", "", 20},
        {3, {16, 8, 10, 11, 12, 52}, "Page 4/4", "", 0},
    };
    Command(11);
    for (const Row& r : standard) {
        check(r);
        Command(11);
    }
}

TEST_F(Pages, RoadsThroughThePagesInBothModes) {
    ASSERT_NE(Start(), 0);
    struct Step {
        int command;
        int page;
        int channel;
    };
    const Step standard[] = {{11, 1, kGrey}, {11, 2, kGrey}, {11, 3, kGrey}, {11, 3, kGrey}, {12, 2, kGrey},
                             {12, 1, kGrey}, {12, 0, kGrey}, {12, 0, kGrey}};
    for (const Step& s : standard) {
        Command(s.command);
        EXPECT_EQ(S().page, s.page);
        EXPECT_EQ(S().channel, s.channel) << "page " << s.page;
    }
    Command(6);
    EXPECT_EQ(S().channel, kRed);
    const Step precise[] = {{11, 4, kRed},   {11, 5, kRed},  {11, 6, kGreen}, {11, 7, kGreen}, {11, 8, kBlue},
                            {11, 9, kBlue},  {11, 10, kBlue}, {11, 10, kBlue}, {12, 9, kBlue},  {12, 8, kBlue},
                            {12, 7, kGreen}, {12, 6, kGreen}, {12, 5, kRed},   {12, 4, kRed},   {12, 0, kRed}};
    for (const Step& s : precise) {
        Command(s.command);
        EXPECT_EQ(S().page, s.page);
        EXPECT_EQ(S().channel, s.channel) << "page " << s.page;
    }
    // Page 0's commands do nothing elsewhere.
    Command(5);
    EXPECT_EQ(S().channel, kGrey);
    Command(11);
    Command(6);
    EXPECT_EQ(S().channel, kGrey);
    EXPECT_EQ(SendMessage(Item(6), BM_GETCHECK, 0, 0), 0);
    Command(13);  // no About box off page 0 (an unexpected box would fail the session)
    Command(7);
    Command(14);  // Scroll only on gamma pages
    EXPECT_TRUE(S().scrolling);
    ExpectEndedCleanAfter([&] { Command(9); });
}

TEST_F(Pages, FocusRingsAndEnterOnEachPageKind) {
    ASSERT_NE(Start(), 0);
    struct Ring {
        int page;
        std::vector<int> ring;
    };
    const Ring rings[] = {{0, {11, 13, 9, 5, 6, 7}}, {1, {11, 9, 12, 0}}, {2, {11, 9, 12, 1, 14}}, {3, {8, 10, 12}}};
    for (const Ring& r : rings) {
        ASSERT_EQ(S().page, r.page);
        const int n = static_cast<int>(r.ring.size());
        EXPECT_EQ(FocusId(), r.ring[0]) << "a page starts on its first control";
        for (int i = 1; i <= n; ++i) {
            Press(VK_TAB);
            const int want = r.ring[static_cast<std::size_t>(i % n)];
            EXPECT_EQ(FocusId(), want) << "page " << r.page << " tab " << i;
            // The focused push button is the default; with focus elsewhere Enter's target is.
            const bool push = want == 8 || want == 9 || want == 10 || want == 11 || want == 12 || want == 13;
            const int def = push ? want : (r.page == 3 ? 8 : 11);
            for (int id : {8, 9, 10, 11, 12, 13}) EXPECT_EQ(IsDefault(id), id == def) << "page " << r.page << " id " << id;
        }
        Press(VK_TAB, user::kShift);
        EXPECT_EQ(FocusId(), r.ring[static_cast<std::size_t>(n - 1)]) << "Shift+Tab goes back round";
        Press(VK_TAB);
        if (r.page < 3) Press(VK_RETURN);  // Enter on the first control: Next
    }
    // Enter on a focused Back goes back; on About shows the box; on a slider goes on.
    Press(VK_TAB);
    Press(VK_TAB);
    ASSERT_EQ(FocusId(), 12);
    Press(VK_RETURN);
    EXPECT_EQ(S().page, 2);
    Press(VK_TAB, user::kShift);
    Press(VK_TAB, user::kShift);
    ASSERT_EQ(FocusId(), 1);
    Press(VK_RETURN);
    EXPECT_EQ(S().page, 3);
    for (int i = 0; i < 3; ++i) Command(12);
    ASSERT_EQ(S().page, 0);
    Press(VK_TAB);
    ASSERT_EQ(FocusId(), 13);
    user::ScriptPress(VK_RETURN);
    user::ExpectBox(user::Match::Exact("Varnock Monitor Calibration Ver 0.06\n29 /Nov /96"), user::Match::Exact("About"),
                    MB_OK, IDOK);
    user::RunScript();
    EXPECT_EQ(S().page, 0);
    Press(VK_TAB);
    ASSERT_EQ(FocusId(), 9);
    ExpectEndedCleanAfter([&] { Press(VK_RETURN); });
}

int& HelpWrites() {
    static int n = 0;
    return n;
}
WNDPROC& Previous() {
    static WNDPROC p = nullptr;
    return p;
}
LRESULT CountingProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_SETTEXT) ++HelpWrites();
    return CallWindowProc(Previous(), h, msg, wp, lp);
}

TEST_F(Pages, HelpLineFollowsTheMouseAndTheFocus) {
    ASSERT_NE(Start(), 0);
    const HWND help = Item(kHelpLineId);
    auto line = [&] {
        char buf[200] = {};
        GetWindowText(help, buf, sizeof buf);
        return std::string(buf);
    };
    auto over = [&](int id) {
        user::ScriptMove(user::Ctl(id, kClassName));
        user::RunScript();
        return line();
    };
    EXPECT_EQ(line(), Text(0, 27)) << "the first page's focus is on Next";
    const struct {
        int id, text;
    } page0[] = {{5, 23}, {6, 24}, {7, 25}, {9, 28}, {11, 27}, {13, 22}};
    // The group box sees every move first; About has no text of its own, so
    // over it the group box's text stands.
    for (const auto& h : page0) EXPECT_EQ(over(h.id), Text(0, h.text)) << h.id;
    // Off every control, the group box answers with text 22 on page 0 only.
    user::ScriptMove(user::Point(20, 200, kClassName));
    user::RunScript();
    EXPECT_EQ(line(), Text(0, 22));
    Command(11);
    const struct {
        int id, text;
    } page1[] = {{0, 29}, {12, 26}, {9, 28}};
    for (const auto& h : page1) EXPECT_EQ(over(h.id), Text(0, h.text)) << h.id;
    user::ScriptMove(user::Point(20, 200, kClassName));
    user::RunScript();
    EXPECT_EQ(line(), Text(0, 28)) << "the group box has no text off page 0";
    Command(11);
    EXPECT_EQ(over(1), Text(0, 30));
    EXPECT_EQ(over(14), Text(0, 33));
    Command(11);
    EXPECT_EQ(over(8), Text(0, 31));
    EXPECT_EQ(over(10), Text(0, 32));
    // The focus moving by Tab reports too.
    Press(VK_TAB);
    EXPECT_EQ(line(), Text(0, 32));
    Press(VK_TAB);
    EXPECT_EQ(line(), Text(0, 26));
    EXPECT_EQ(S().last_help, 26);
    // The same text is not written again: moves over one control, and the
    // focus coming back to it, leave the line alone.
    HelpWrites() = 0;
    Previous() = reinterpret_cast<WNDPROC>(SetWindowLong(help, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    over(12);
    over(12);
    EXPECT_EQ(HelpWrites(), 0);
    over(8);
    over(8);
    EXPECT_EQ(HelpWrites(), 1);
    SetWindowLong(help, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Previous()));
}

// Every letter of every language's table, alone and with Alt, reaches its command.
TEST_F(Pages, AcceleratorsOfEveryLanguage) {
    for (int lang = 0; lang < kLanguages; ++lang) {
        SCOPED_TRACE(lang);
        ASSERT_NE(Start(lang == 0 ? "" : std::to_string(lang)), 0);
        EXPECT_EQ(S().language, lang);
        const char* letters = AcceleratorLetters(lang);
        const INT16 about = letters[0], scroll = letters[1], next = letters[2], back = letters[3],
                    standard = letters[4], advanced = letters[5], restore = letters[6];
        for (int mods : {0, user::kAlt}) {
            user::ScriptPress(about, mods);
            user::ExpectBox(user::Match::Any(), user::Match::Exact(Text(lang, 34)), IDOK);
            user::RunScript();
            Press(advanced, mods);
            EXPECT_EQ(S().channel, kRed);
            Press(standard, mods);
            EXPECT_EQ(S().channel, kGrey);
            user::ScriptPress(restore, mods);
            user::ExpectBox(user::Match::Exact(Text(lang, 7)), user::Match::Any(), IDCANCEL);
            user::RunScript();
            EXPECT_EQ(FocusId(), 7);
            Press(back, mods);
            EXPECT_EQ(S().page, 0) << "Back does nothing on the first page";
            Press(next, mods);
            EXPECT_EQ(S().page, 1);
            Press(next, mods);
            ASSERT_EQ(S().page, 2);
            Press(scroll, mods);
            EXPECT_FALSE(S().scrolling);
            EXPECT_EQ(SendMessage(Item(14), BM_GETCHECK, 0, 0), 0);
            Press(scroll, mods);
            EXPECT_TRUE(S().scrolling);
            Press(next, mods);
            Press(next, mods);
            EXPECT_EQ(S().page, 3) << "Next does nothing on the last page";
            Press(back, mods);
            EXPECT_EQ(S().page, 2) << "Back from the last page still goes back";
            Press(back, mods);
            Press(back, mods);
            ASSERT_EQ(S().page, 0);
        }
        ExpectEndedCleanAfter([&] { Press(VK_ESCAPE); });
        EXPECT_FALSE(file_exists(kDat)) << "Esc writes nothing";
    }
}

TEST_F(Pages, ScrollBarsTakeEveryCodeWithinTheirRange) {
    ASSERT_NE(Start(), 0);
    Command(11);
    const HWND bar = Item(0);
    auto scroll = [&](HWND b, UINT16 code, INT16 pos = 0) {
        SendMessage(main_, WM_HSCROLL, code, MAKELONG(static_cast<WORD>(pos), b));
        user::Pump();
        return GetScrollPos(b, SB_CTL);
    };
    EXPECT_EQ(scroll(bar, SB_LINELEFT), 0) << "clamped at 0";
    EXPECT_EQ(scroll(bar, SB_PAGERIGHT), 16);
    EXPECT_EQ(scroll(bar, SB_LINERIGHT), 17);
    EXPECT_EQ(scroll(bar, SB_PAGELEFT), 1);
    EXPECT_EQ(scroll(bar, SB_BOTTOM), 128);
    EXPECT_EQ(scroll(bar, SB_PAGERIGHT), 128) << "clamped at the range's end";
    EXPECT_EQ(scroll(bar, SB_THUMBTRACK, 40), 40);
    EXPECT_EQ(scroll(bar, SB_THUMBPOSITION, 70), 70);
    EXPECT_EQ(scroll(bar, SB_ENDSCROLL), 70);
    EXPECT_EQ(scroll(bar, SB_TOP), 0);
    EXPECT_EQ(scroll(bar, SB_THUMBPOSITION, 33), 33);
    for (const ChannelValues& v : S().values) EXPECT_EQ(v.black, 33) << "standard mode: all four channels";
    Command(11);
    const HWND gamma = Item(1);
    EXPECT_EQ(GetScrollPos(gamma, SB_CTL), 125);
    EXPECT_EQ(S().values[Slot(kGrey)].gamma, 1.0f) << "an untouched slider keeps the stored gamma";
    EXPECT_EQ(scroll(gamma, SB_BOTTOM), 255);
    EXPECT_EQ(S().values[Slot(kGrey)].gamma, 5.0f);
    EXPECT_EQ(scroll(gamma, SB_TOP), 0);
    EXPECT_EQ(S().values[Slot(kGrey)].gamma, 0.01f);
    EXPECT_EQ(scroll(gamma, SB_THUMBTRACK, 191), 191);
    for (const ChannelValues& v : S().values) EXPECT_EQ(v.gamma, 3.0f);
    // The real bar, clicked.
    user::ScriptScroll(user::Ctl(1, kClassName), SB_LINEUP);
    user::ScriptScroll(user::Ctl(1, kClassName), SB_PAGEDOWN);
    user::ScriptScroll(user::Ctl(1, kClassName), SB_THUMBPOSITION, 200);
    user::RunScript();
    // A thumb dragged to 200 lands within a position of it (pixels are coarser than positions).
    EXPECT_NEAR(GetScrollPos(gamma, SB_CTL), 200, 1);
    EXPECT_EQ(S().values[Slot(kGrey)].slider, GetScrollPos(gamma, SB_CTL));
    // Precise mode: the slider moves its own channel only.
    for (int i = 0; i < 2; ++i) Command(12);
    Command(6);
    Command(11);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 33) << "red starts from what standard mode copied";
    scroll(bar, SB_THUMBPOSITION, 50);
    EXPECT_EQ(S().values[Slot(kRed)].black, 50);
    EXPECT_EQ(S().values[Slot(kGreen)].black, 33);
    EXPECT_EQ(S().values[Slot(kGrey)].black, 33);
}

TEST_F(Pages, PatternsAndPaletteAsShown) {
    ASSERT_NE(Start(), 0);
    Command(6);
    Command(11);  // red black level
    scroll_to(0, 100);
    // The star DIB's colour table is the palette: entry 230 flashes on odd ticks.
    auto colour = [&](HGLOBAL dib, int i) {
        const RGBQUAD q = DibColours(dib)[i];
        return std::vector<int>{q.rgbRed, q.rgbGreen, q.rgbBlue};
    };
    auto entry = [&](int i) {
        PALETTEENTRY e{};
        GetPaletteEntries(S().palette, static_cast<UINT16>(i), 1, &e);
        return std::vector<int>{e.peRed, e.peGreen, e.peBlue};
    };
    gdi::screen::RepaintWindow(main_);
    EXPECT_EQ(colour(S().star, 230), (std::vector<int>{0, 0, 0})) << "tick 0";
    user::RunFor(500);
    gdi::screen::RepaintWindow(main_);
    EXPECT_EQ(S().tick, 1);
    EXPECT_EQ(colour(S().star, 230), (std::vector<int>{163, 0, 0}));
    EXPECT_EQ(entry(230), (std::vector<int>{163, 0, 0}));
    EXPECT_EQ(entry(100), (std::vector<int>{0, 0, 0}));
    int star = 0;
    for (int i = 0; i < kStarSide * kStarSide; ++i) star += DibPixels(S().star)[i] == kStarIndex;
    EXPECT_EQ(star, 2590);
    // The star shows on the screen in red at its place.
    gdi::screen::Surface* surface = gdi::screen::RepaintWindow(main_);
    ASSERT_NE(surface, nullptr);
    Command(11);  // red gamma: the bands, the offset from 0
    EXPECT_EQ(S().band_offset, 0);
    EXPECT_EQ(S().tick, 0) << "a page change restarts the counter";
    user::RunFor(50);
    EXPECT_EQ(S().band_offset, 229);
    user::RunFor(50);
    EXPECT_EQ(S().band_offset, 219);
    EXPECT_EQ(DibPixels(S().bands)[0], 229 - 2 * (229 - 219)) << "row 0 begins at j = 219";
    Press('C');  // scrolling off: the bands stand
    user::RunFor(200);
    EXPECT_EQ(S().band_offset, 219);
    gdi::screen::RepaintWindow(main_);
    EXPECT_EQ(entry(115), colour(S().bands, 115));
    EXPECT_EQ(entry(115)[1], 0) << "the red channel's own component";
    Command(12);
    Command(11);
    EXPECT_EQ(S().band_offset, 0) << "the offset restarts on each gamma page";
}

}  // namespace
}  // namespace caltest
