// Whole runs of the wizard: the file it writes, the questions it asks, how it
// ends, how it starts, and what it makes of damaged files and failed saves.
#include <cmath>
#include <limits>

#include "driver/graphics/colortable.h"
#include "tests/calibrate/fixture.h"
#include "tools/rc/rc.h"

namespace caltest {
namespace {

using namespace tintarol;
using user::Match;

// The caption of the wizard's questions. It is the same string in the Restore test, which runs in
// language 2, while the failed save and the refusal for too few colours carry the program's own
// title, Text(language, 0), instead.
const Match kCaption = Match::Exact("Varnock Monitor Calibration");

// Shared steps for the whole-run tests. Input is queued with the Script calls and played by
// RunScript, so a box that a click will open has to be announced with ExpectBox before RunScript.
class Run : public CalibrationTest {
protected:
    // Page 0 -> Next -> black level 10 by ten clicks -> Next -> gamma slider
    // from 125 to 165 -> Next: the standard road to its last page.
    void StandardRoadToTheEnd() {
        // The helper returns void because gtest's ASSERT macros need that. It moves on by three
        // different inputs, Return, plain N and Alt+N, so a run along this road covers all of
        // them.
        Press(VK_RETURN);
        ASSERT_EQ(S().page, 1);
        // The clicks are relative to the loaded value. Black ends at 10 when it starts at 0; with
        // the planted level of 5 in AFailedSaveIsReportedAndLeavesTheOldFile it ends at 15, which
        // that test never reads.
        for (int i = 0; i < 10; ++i) user::ScriptScroll(user::Ctl(0, kClassName), SB_LINEDOWN);
        user::RunScript();
        Press('N');
        ASSERT_EQ(S().page, 2);
        for (int i = 125; i < 165; ++i) user::ScriptScroll(user::Ctl(1, kClassName), SB_LINEDOWN);
        user::RunScript();
        Press('N', user::kAlt);
        ASSERT_EQ(S().page, 3);
    }
    // Expects the save question and nothing before it, so a test that uses this helper also shows
    // that the range question did not come up. Any other answer than the default IDOK is passed
    // in.
    void ClickOk(INT16 answer = IDOK) {
        user::ScriptClick(user::Ctl(8, kClassName));
        user::ExpectBox(Match::Exact(Text(0, 13)), kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION, answer);
        user::RunScript();
    }
};

TEST_F(Run, StandardRunWritesGreyFourTimesAndTheDriverReadsIt) {
    ASSERT_NE(Start(), 0);
    StandardRoadToTheEnd();
    ClickOk();
    // What slider position 165 stands for. 2.1875 is 35/16 and has an exact float form, so the
    // file can be compared byte for byte.
    const float g = 2.1875f;
    const std::string file = Dat();
    EXPECT_EQ(file, Record({10, 10, 10, 10}, {g, g, g, g}));
    ExpectEndedClean();
    // The driver's colour matching reads what the program wrote.
    const auto c = morvexa::CalibrationFromFile(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(file.data()), file.size()));
    // Three colour channels come out of the four in the record; in a standard run all of them hold
    // the grey values.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.black[i], 0) << "10 - 14, floored at 0";
        EXPECT_NEAR(c.gamma[i], 1.94375, 1e-6) << "1.7 + (2.1875 - 1.7) / 2";
    }
}

TEST_F(Run, TheNotesExamplePassesThroughOkByteForByte) {
    plant(kDat, kExample);
    ASSERT_NE(Start(), 0);
    // The driver's formula gives 1.95 below, so the example's gamma is 2.2: 1.7 + (2.2 - 1.7) / 2.
    // Position 165 stands for 2.1875, so a save that recomputed gamma from the slider would change
    // the file.
    EXPECT_EQ(S().values[Slot(kGrey)].slider, 165);
    for (int i = 0; i < 3; ++i) Press(VK_RETURN);
    ASSERT_EQ(S().page, 3);
    ClickOk();
    EXPECT_EQ(Dat(), kExample) << "a gamma nobody moved is written back unchanged";
    ExpectEndedClean();
    const auto c = morvexa::CalibrationFromFile(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(kExample.data()), kExample.size()));
    EXPECT_EQ(c.black[0], 0);
    EXPECT_NEAR(c.gamma[0], 1.95, 1e-6);
}

TEST_F(Run, PreciseRunWritesThreeChannelsAndGrey) {
    ASSERT_NE(Start(), 0);
    // Command 6 switches to precise mode, where Next leads from page 0 to a black and a gamma page
    // for each colour, pages 4 to 9, and then to page 10.
    Command(6);
    Press('N');
    // The rows go in record order: red, green, blue. From one row to the next the gamma grows by
    // 1/32 per slider step: 165 - 149 = 16 steps make 0.5, and 191 - 165 = 26 steps make 0.8125.
    const struct {
        int black, slider;
    } channels[] = {{20, 149}, {30, 165}, {40, 191}};  // gamma 1.6875, 2.1875, 3.0
    for (const auto& c : channels) {
        scroll_to(0, c.black);
        Press('N');
        scroll_to(1, c.slider);
        Press('N');
    }
    ASSERT_EQ(S().page, 10);
    ClickOk();
    // The fourth entry is grey, which precise mode offers no page for. It keeps the defaults,
    // black 0 and gamma 1.0.
    EXPECT_EQ(Dat(), Record({20, 30, 40, 0}, {1.6875f, 2.1875f, 3.0f, 1.0f}));
    ExpectEndedClean();
}

TEST_F(Run, OutOfRangeValuesAskBeforeTheSave) {
    // Black 71: Yes goes back to page 0, and nothing is written.
    ASSERT_NE(Start(), 0);
    // Gamma stays at its default of 1.0 on this first round, so black 71 alone has to bring up the
    // range question.
    Press(VK_RETURN);
    scroll_to(0, 71);
    Press(VK_RETURN);
    Press(VK_RETURN);
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 20)), kCaption, MB_YESNO | MB_ICONEXCLAMATION, IDYES);
    user::RunScript();
    EXPECT_EQ(S().page, 0);
    EXPECT_FALSE(file_exists(kDat));
    // Gamma below 0.8 (slider 100): No goes on to the save question; Cancel stays.
    Press(VK_RETURN);
    // Black goes back into range first; otherwise the next range question could still come from 71
    // and would prove nothing about gamma.
    scroll_to(0, 10);
    Press(VK_RETURN);
    scroll_to(1, 100);
    Press(VK_RETURN);
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 20)), kCaption, MB_YESNO | MB_ICONEXCLAMATION, IDNO);
    // Two boxes from one click: No to the range question leads straight on to the save question,
    // and they have to be announced in that order.
    user::ExpectBox(Match::Exact(Text(0, 13)), kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL);
    user::RunScript();
    EXPECT_EQ(S().page, 3);
    EXPECT_FALSE(file_exists(kDat));
    ExpectEndedCleanAfter([&] { Command(10); });
    // Precise mode checks red, green and blue: grey out of range asks nothing,
    // a red gamma of 3.03 does.
    plant(kDat, Record({10, 10, 10, 100}, {2.2f, 2.2f, 2.2f, 0.5f}));
    ASSERT_NE(Start(), 0);
    Command(6);
    for (int i = 0; i < 7; ++i) Command(11);
    ASSERT_EQ(S().page, 10);
    // The check on grey: ClickOk announces just the save question. Cancel keeps the program
    // running for the second half.
    ClickOk(IDCANCEL);
    // Command 12 steps back. Five steps from page 10 reach page 5, red's gamma page.
    for (int i = 0; i < 5; ++i) Command(12);
    ASSERT_EQ(S().page, 5);
    // 192 stands for 3.03125, one step past the 3.0 that PreciseRunWritesThreeChannelsAndGrey
    // saves without a range question.
    scroll_to(1, 192);
    for (int i = 0; i < 5; ++i) Command(11);
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 20)), kCaption, IDNO);
    user::ExpectBox(Match::Exact(Text(0, 13)), kCaption, IDOK);
    user::RunScript();
    ExpectEndedClean();
    // Red's gamma is the one value that moved. The 2.2 values come back exactly, not rounded to a
    // slider step, and grey is kept although it is out of range.
    EXPECT_EQ(Dat(), Record({10, 10, 10, 100}, {3.03125f, 2.2f, 2.2f, 0.5f}));
}

TEST_F(Run, RestoreWritesTheDefaultsAndEnds) {
    plant(kDat, kExample);
    ASSERT_NE(Start("2"), 0);
    // Restore is tried twice, by mouse with Cancel and by Alt+R with OK. Cancel has to leave the
    // focus on the button and the old file as it was.
    user::ScriptClick(user::Ctl(7, kClassName));
    user::ExpectBox(Match::Exact(Text(2, 7)), kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL);
    user::RunScript();
    EXPECT_EQ(FocusId(), 7);
    EXPECT_EQ(Dat(), kExample);
    user::ScriptPress('R', user::kAlt);
    user::ExpectBox(Match::Exact(Text(2, 7)), kCaption, IDOK);
    user::RunScript();
    EXPECT_EQ(Dat(), kDefaults);
    ExpectEndedClean();
}

TEST_F(Run, CancelAndTheCloseBoxWriteNothing) {
    // The four ways out are button 9, Escape, button 10 and the window's close box. Black is moved
    // to 30 first, so there is an unsaved change that a stray write would put on disk.
    for (int way = 0; way < 4; ++way) {
        ASSERT_NE(Start(), 0) << way;
        Press(VK_RETURN);
        scroll_to(0, 30);
        if (way == 0) Click(9);
        if (way == 1) Press(VK_ESCAPE);
        if (way == 2) {
            // Two steps lead from page 1 to page 3, the last one, so this way leaves from the page
            // where OK could have saved.
            Command(11);
            Command(11);
            Click(10);
        }
        if (way == 3) {
            user::ScriptCloseBox(kClassName);
            user::RunScript();
        }
        ExpectEndedClean();
        EXPECT_FALSE(file_exists(kDat)) << way;
    }
}

TEST_F(Run, AFailedSaveIsReportedAndLeavesTheOldFile) {
    const std::string old = Record({5, 5, 5, 5}, {1, 1, 1, 1});
    plant(kDat, old);
    // First cause of failure: the old file is there but cannot be replaced. The second cause is a
    // full disk, and the attribute is taken off before it so that the two are tested apart.
    set_read_only(kDat);
    ASSERT_NE(Start(), 0);
    StandardRoadToTheEnd();
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 13)), kCaption, IDOK);
    user::ExpectBox(Match::Exact(Text(0, 35)), Match::Exact(Text(0, 0)), MB_OK | MB_ICONEXCLAMATION, IDOK);
    user::RunScript();
    EXPECT_TRUE(Running()) << "the user may try again or cancel";
    EXPECT_EQ(S().page, 3);
    EXPECT_EQ(Dat(), old);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\tintarol.$$$")) << "no partial file is left";
    // A full disk: the same, and Restore stays on page 0.
    set_read_only(kDat, false);
    tree::DriveSpace full;
    // Ten bytes cannot hold a record; even a 27-byte piece of one counts as damaged in
    // DamagedFilesLeaveTheDefaults.
    full.free_bytes = 10;
    tree::set_drive_space('C', full);
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 13)), kCaption, IDOK);
    user::ExpectBox(Match::Exact(Text(0, 35)), Match::Any(), IDOK);
    user::RunScript();
    EXPECT_EQ(Dat(), old);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\tintarol.$$$"));
    // Three steps back from page 3 to page 0, where the Restore button is used.
    for (int i = 0; i < 3; ++i) Command(12);
    user::ScriptClick(user::Ctl(7, kClassName));
    user::ExpectBox(Match::Exact(Text(0, 7)), kCaption, IDOK);
    user::ExpectBox(Match::Exact(Text(0, 35)), Match::Any(), IDOK);
    user::RunScript();
    EXPECT_EQ(S().page, 0);
    EXPECT_EQ(Dat(), old);
    // With room again the save goes through.
    tree::set_drive_space('C', tree::DriveSpace{});
    ExpectEndedCleanAfter([&] {
        user::ScriptClick(user::Ctl(7, kClassName));
        user::ExpectBox(Match::Exact(Text(0, 7)), kCaption, IDOK);
        user::RunScript();
    });
    EXPECT_EQ(Dat(), kDefaults);
}

// Several rows stand next to a limit that the last part of the test accepts: black 129 against
// 128, gamma 0 against 0.01. The others break the length, the magic or the number itself.
TEST_F(Run, DamagedFilesLeaveTheDefaults) {
    // NaN needs a row of its own because comparisons such as less-than and greater-than are false
    // for it, so a check that merely rejects values below or above a limit lets it through.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"27 bytes", kExample.substr(0, 27)},
        {"another magic", "VKMD" + kExample.substr(4)},
        {"black 129", Record({129, 0, 0, 0}, {1, 1, 1, 1})},
        {"black 65535", Record({0, 0, 0, 65535}, {1, 1, 1, 1})},
        {"gamma NaN", Record({0, 0, 0, 0}, {1, nan, 1, 1})},
        {"gamma infinite", Record({0, 0, 0, 0}, {1, 1, 1, inf})},
        {"gamma 0", Record({0, 0, 0, 0}, {0, 1, 1, 1})},
        {"gamma negative", Record({0, 0, 0, 0}, {1, 1, -2.2f, 1})},
        {"gamma 7.0", Record({0, 0, 0, 0}, {1, 1, 1, 7.0f})},
        {"empty", ""},
    };
    for (const auto& r : rows) {
        plant(kDat, r.bytes);
        ASSERT_NE(Start(), 0) << r.what;
        // All four channels must show the defaults, and the scroll bar below must agree with them:
        // a gamma of 1.0 stands at slider 125.
        for (const ChannelValues& v : S().values) {
            EXPECT_EQ(v.black, 0) << r.what;
            EXPECT_EQ(v.gamma, 1.0f) << r.what;
            EXPECT_EQ(v.slider, 125) << r.what;
        }
        EXPECT_EQ(GetScrollPos(Item(1), SB_CTL), 125) << r.what;
        ExpectEndedCleanAfter([&] { Command(9); });
    }
    // A record the program wrote, at the slider's ends, is taken.
    plant(kDat, Record({128, 0, 0, 70}, {5.0f, 0.01f, 1, 3.0f}));
    ASSERT_NE(Start(), 0);
    EXPECT_EQ(S().values[0].slider, 255);
    EXPECT_EQ(S().values[1].slider, 0);
    EXPECT_EQ(S().values[3].slider, 191);
    EXPECT_EQ(GetScrollPos(Item(0), SB_CTL), 70);
    ExpectEndedCleanAfter([&] { Command(9); });
}

TEST_F(Run, TooFewColoursRefuseAndKeepAnAcceptedCalibration) {
    const struct {
        gdi::screen::DisplayMode mode;
        bool refused;
    } modes[] = {{gdi::screen::DisplayMode::colors16, true}, {gdi::screen::DisplayMode::palette256, false},
                 {gdi::screen::DisplayMode::truecolor, false}};
    for (const auto& m : modes) {
        gdi::screen::SetDisplayMode(m.mode);
        // Removed for each mode, so that a file found afterwards was written by that start.
        remove(kDat);
        if (m.refused) {
            // The returned window is not asserted here, unlike in the other branch: on 16 colours
            // the program shows its message and ends.
            Start("3");
            user::ExpectBox(Match::Exact(Text(3, 14)), Match::Exact(Text(3, 0)), IDOK);
            user::RunScript();
            ExpectEndedClean();
            EXPECT_EQ(Dat(), kDefaults) << "no file: the defaults are written";
        } else {
            ASSERT_NE(Start("3"), 0);
            ExpectEndedCleanAfter([&] { Command(9); });
            EXPECT_FALSE(file_exists(kDat));
        }
    }
    // An accepted calibration survives a start on a 16-colour display; a
    // damaged one is replaced by the defaults.
    gdi::screen::SetDisplayMode(gdi::screen::DisplayMode::colors16);
    // One valid record and two damaged ones, the first with a different tail after 28 bytes, the
    // second cut to 20. Just the valid one may come through unchanged.
    for (const std::string& before : {kExample, kExample.substr(0, 28) + Bytes({1, 0}), kExample.substr(0, 20)}) {
        plant(kDat, before);
        Start();
        user::ExpectBox(Match::Exact(Text(0, 14)), Match::Exact(Text(0, 0)), IDOK);
        user::RunScript();
        ExpectEndedClean();
        EXPECT_EQ(Dat(), before == kExample ? kExample : kDefaults);
    }
}

TEST_F(Run, ASecondStartRaisesTheFirstWindow) {
    const HWND first = Start();
    ASSERT_NE(first, 0);
    // Minimized first, so that the second start has something visible to undo.
    ShowWindow(first, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first));
    const UINT16 second = WinExec("C:\\WINDOWS\\SYSTEM\\tintarol.exe 1", SW_SHOWNORMAL);
    // WinExec reports errors with values below 32, so this says the second start itself succeeded.
    // It has to end on its own afterwards, once Pump lets it run.
    EXPECT_GE(second, 32u);
    user::Pump();
    int running = 0;
    for (const auto& t : user::Tasks()) running += t.module == "TINTAROL" && t.running;
    EXPECT_EQ(running, 1) << "the second instance ended";
    EXPECT_FALSE(IsIconic(first)) << "the first window is restored";
    EXPECT_EQ(FindWindow(kClassName, nullptr), first);
    EXPECT_EQ(S().language, 0) << "the first keeps its language";
    ExpectEndedCleanAfter([&] { Command(9); });
}

TEST_F(Run, LanguageDigits) {
    // Digits 1 to 5 choose a language; no argument, other digits and letters fall back to language
    // 0.
    const struct {
        const char* args;
        int language;
    } rows[] = {{"", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 0}, {"9", 0}, {"x", 0}};
    for (const auto& r : rows) {
        ASSERT_NE(Start(r.args), 0) << r.args;
        char title[80] = {};
        GetWindowText(main_, title, sizeof title);
        EXPECT_EQ(std::string(title), Text(r.language, 0)) << r.args;
        EXPECT_EQ(TextOf(11), Text(r.language, 5));
        // Pages are counted from 0 inside the program but shown from 1, so the first page reads 1.
        EXPECT_EQ(TextOf(16), std::string(Text(r.language, 18)) + " 1");
        ExpectEndedCleanAfter([&] { Command(9); });
    }
}

TEST_F(Run, WindowAndChildrenWhereTheTablesPutThem) {
    ASSERT_NE(Start(), 0);
    RECT r;
    GetWindowRect(main_, &r);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
              (std::vector<int>{160, 60, 370, 365}));
    const DWORD style = static_cast<DWORD>(GetWindowLong(main_, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    // The window can be minimized but neither resized nor maximized, which is why fixed positions
    // for the children are enough.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    // Positions are relative to the client area. The group box starts at -20 and reaches to 370
    // and 365, the size of the whole window, so its frame falls outside the visible area.
    const struct {
        int id, x, y, cx, cy;
        const char* cls;
    } places[] = {{100, -20, -20, 390, 385, "Button"}, {0, 60, 230, 240, 20, "ScrollBar"},
                  {1, 40, 230, 220, 20, "ScrollBar"},  {5, 105, 115, 300, 20, "Button"},
                  {14, 275, 230, 80, 20, "Button"},    {8, 105, 165, 85, 25, "Button"},
                  {12, 10, 260, 85, 25, "Button"},     {52, 115, 80, 210, 40, "Static"},
                  {16, 290, 10, 70, 20, "Static"},     {101, 10, 290, 340, 40, "FrameWnd"}};
    int children = 0;
    for (HWND c = GetWindow(main_, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, 19);
    EXPECT_EQ(GetWindow(main_, GW_CHILD), Item(100)) << "the group box first";
    // The client area's origin, from the group box that stands at (-20, -20).
    RECT box;
    GetWindowRect(Item(100), &box);
    // The group box's screen position plus 20 gives the client origin, so the table can be checked
    // without knowing the width of the border or the height of the caption.
    const POINT origin{static_cast<INT16>(box.left + 20), static_cast<INT16>(box.top + 20)};
    for (const auto& p : places) {
        RECT cr;
        GetWindowRect(Item(p.id), &cr);
        EXPECT_EQ((std::vector<int>{cr.left - origin.x, cr.top - origin.y, cr.right - cr.left, cr.bottom - cr.top}),
                  (std::vector<int>{p.x, p.y, p.cx, p.cy}))
            << p.id;
        char cls[32] = {};
        GetClassName(Item(p.id), cls, sizeof cls);
        EXPECT_STREQ(cls, p.cls);
    }
    EXPECT_FALSE(IsWindowEnabled(Item(101))) << "the help line takes no input";
    // Every child speaks MS Sans Serif 8; the controls are subclassed, the statics are not.
    LOGFONT lf{};
    GetObject(static_cast<HFONT>(SendMessage(Item(11), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(lf.lfHeight, 8);
    WNDCLASS button{}, stat{};
    GetClassInfo(0, "Button", &button);
    GetClassInfo(0, "Static", &stat);
    // A subclassed control has a window procedure other than its class's, so comparing with
    // GetClassInfo tells whether the program put its own in front.
    EXPECT_NE(GetWindowLong(Item(11), GWL_WNDPROC), reinterpret_cast<LONG_PTR>(button.lpfnWndProc));
    EXPECT_NE(GetWindowLong(Item(0), GWL_WNDPROC), GetWindowLong(Item(50), GWL_WNDPROC));
    EXPECT_EQ(GetWindowLong(Item(50), GWL_WNDPROC), reinterpret_cast<LONG_PTR>(stat.lpfnWndProc));
    WNDCLASS own{};
    ASSERT_TRUE(GetClassInfo(S().instance, kClassName, &own));
    EXPECT_EQ(own.hCursor, LoadCursor(0, IDC_ARROW));
    EXPECT_NE(own.hIcon, 0);
    EXPECT_EQ(own.style & (CS_HREDRAW | CS_VREDRAW), CS_HREDRAW | CS_VREDRAW);
    ExpectEndedCleanAfter([&] { Command(10); });
}

// The Windows-version rule, as the driver applies it: (atoms, GDI.EXE) ->
// (Windows 95, the atom left behind, the class brush).
struct VersionRow {
    // Also becomes the test's name with other characters replaced, so 3.94 turns into 3_94. The
    // rows must stay distinct after that, because gtest needs unique names.
    const char* what;
    const char* atom;     // present before the start, or nullptr
    int major, minor;     // GDI.EXE's version; -1: no version information
    bool windows95;
    const char* added;    // the atom after the start, or nullptr for none
};

class StartRules : public CalibrationTest, public ::testing::WithParamInterface<VersionRow> {
protected:
    // Builds a small GDI.EXE from a resource script and plants it in the system directory. A
    // negative major leaves the version block out; the string table is there either way. The
    // product version is fixed at 1.0, so a program that read it instead of the file version would
    // fail the 3.95 and 4.0 rows.
    void PlantGdi(int major, int minor) {
        std::string script = "STRINGTABLE\nBEGIN\n 1, \"GDI\"\nEND\n";
        if (major >= 0)
            script += "1 VERSIONINFO\nFILEVERSION " + std::to_string(major) + ", " + std::to_string(minor) +
                      ", 0, 0\nPRODUCTVERSION 1, 0, 0, 0\nFILEOS 0x10001\nFILETYPE 2\nBEGIN\nEND\n";
        rc::Options o;
        o.module.module_name = "GDI";
        const rc::Result r = rc::compile_text(script, (root() / "gdi.rc").string(), o);
        ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
        std::string error;
        const auto bytes = rc::build(r, o, &error);
        ASSERT_TRUE(bytes.has_value()) << error;
        plant("C:\\WINDOWS\\SYSTEM\\GDI.EXE", std::string(bytes->begin(), bytes->end()));
    }
};

TEST_P(StartRules, AtomsAndGdiVersionDecideWindows95) {
    const VersionRow& row = GetParam();
    PlantGdi(row.major, row.minor);
    // An atom already present outranks the file version: the 31 atom beside GDI 4.0 gives false,
    // the 95 atom beside 3.10 gives true. Without an atom the limit lies between 3.94 and 3.95.
    if (row.atom) GlobalAddAtom(row.atom);
    ASSERT_NE(Start(), 0);
    EXPECT_EQ(S().windows95, row.windows95);
    for (const char* atom : {kAtomWin31, kAtomWin95}) {
        const bool present = GlobalFindAtom(atom) != 0;
        // An atom may exist because the row planted it or because the start added it. Checking
        // both names also catches a start that adds the wrong one, or adds one when there is no
        // version to go by.
        const bool expected = (row.atom && std::string(row.atom) == atom) || (row.added && std::string(row.added) == atom);
        EXPECT_EQ(present, expected) << atom;
    }
    LOGBRUSH lb{};
    GetObject(static_cast<HBRUSH>(GetClassWord(main_, GCW_HBRBACKGROUND)), sizeof lb, &lb);
    const COLORREF colour = lb.lbColor;  // a copy: the packed record's field is not aligned
    EXPECT_EQ(colour, row.windows95 ? GetSysColor(COLOR_MENU) : RGB(0xC0, 0xC0, 0xC0));
    // The statics and buttons paint on the same background.
    const HDC dc = GetDC(Item(50));
    // In 16-bit Windows the message carries the DC in wParam and the child's handle and control
    // type in lParam. The reply is the brush, and the text background colour is set in the DC as a
    // side effect.
    const LRESULT brush = SendMessage(main_, WM_CTLCOLOR, dc, MAKELONG(Item(50), CTLCOLOR_STATIC));
    EXPECT_EQ(static_cast<HBRUSH>(brush), GetClassWord(main_, GCW_HBRBACKGROUND));
    EXPECT_EQ(GetBkColor(dc), colour);
    ReleaseDC(Item(50), dc);
    ExpectEndedCleanAfter([&] { Command(9); });
    if (row.added) {
        EXPECT_NE(GlobalFindAtom(row.added), 0) << "the atom outlives the program";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartRules,
    ::testing::Values(VersionRow{"31 atom", "VKWINVER_31", 4, 0, false, nullptr},
                      VersionRow{"95 atom", "VKWINVER_95", 3, 10, true, nullptr},
                      VersionRow{"3.94", nullptr, 3, 94, false, "VKWINVER_31"},
                      VersionRow{"3.95", nullptr, 3, 95, true, "VKWINVER_95"},
                      VersionRow{"4.0", nullptr, 4, 0, true, "VKWINVER_95"},
                      VersionRow{"no version", nullptr, -1, 0, false, nullptr}),
    [](const ::testing::TestParamInfo<VersionRow>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace caltest

namespace caltest {
namespace {

// Every global allocation of the start failing in turn (the loader's, the
// version block's, the two pattern bitmaps'): the program either runs whole
// or ends with nothing of it left, never half a window.
TEST_F(Run, AnAllocationFailingAtTheStartLeavesNothingBehind) {
    bool injected = true;
    int refused = 0;
    std::uint32_t n = 1;
    // Pass n fails the nth allocation. If a start made 12 of them, pass 13 would see no failure
    // and end the loop. The limit of 200 stops a start that never runs out, and the check after
    // the loop then fails.
    for (; n <= 200 && injected; ++n) {
        memory_faults().global_alloc.fail_nth(n);
        last_instance_ = WinExec("C:\\WINDOWS\\SYSTEM\\tintarol.exe", SW_SHOWNORMAL);
        user::Pump();
        main_ = FindWindow(tintarol::kClassName, nullptr);
        injected = memory_faults().global_alloc.failures() > 0;
        // On the last pass the fault has not fired yet. Clearing it here keeps it from hitting an
        // allocation made while the program is being closed.
        memory_faults().global_alloc.clear();
        if (main_ != 0) {
            // A window that exists must have both pattern bitmaps; a start that lost either of
            // them has to end without one and is counted below.
            EXPECT_NE(S().star, 0) << n;
            EXPECT_NE(S().bands, 0) << n;
            Command(9);
        } else {
            ++refused;
        }
        ExpectEndedClean();
    }
    EXPECT_FALSE(injected) << "the start was walked to its end";
    EXPECT_GE(refused, 2) << "at least the two pattern bitmaps end the start";
}

}  // namespace
}  // namespace caltest
