// VKSTATUS on the simulated port driver and printer, on the virtual clock:
// the command line, the claim and its boxes, the status request, the poll
// and its reply, the driver's commands, the system menu, two instances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/atoms.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/profile.h"
#include "platform/parport/parport.h"
#include "platform/spooler/spooler.h"
#include "tests/status/fixture.h"
#include "utils/status/vkstatus.h"
#include "utils/status/vkstatus_ids.h"

namespace statustest {
namespace {

using namespace win;
using user::ExpectBox;
using user::Match;

// Starts the status program as its own task, drives it with driver commands, menu picks and
// scripted answers to its message boxes, and lets virtual time pass so that its timer polls the
// simulated printer. Results are read from three sides: the window's texts and words, the port
// driver's record of calls, and the profile entries and debug traces. Boxes are modal, so a test
// queues the expected answers before the step that raises them. Calls are told apart by task,
// which lets two running copies be checked separately.
constexpr char kTitle1[] = "KT-9050K on LPT1:";
// The command line is the window title followed by the mode digit, here 1.
constexpr char kLine1[] = "KT-9050K on LPT1:1";
// The escape ends at the percent sign, which is no hex digit, so this is nine characters: one
// control byte and eight printable ones.
const std::string kUel = "\x1B%-12345X";
// Four strings because the program sends four pieces, each recorded as a send of its own.
const std::vector<std::string> kPjlRequest = {kUel + "@PJL\r\n", "@PJL USTATUS DEVICE=ON\r\n", "@PJL INFO STATUS\r\n", kUel};

// Small readers shared by the tests below. They keep no state, so each test begins with what the
// base fixture sets up.
class VkStatusTest : public StatusTest {
protected:
    // Filters the shared call record by the task that owns the window. The window must still
    // exist, so counts are taken before End.
    static std::vector<vpd::CallRecord> Calls(HWND status, WORD call) {
        std::vector<vpd::CallRecord> out;
        const HTASK task = GetWindowTask(status);
        for (const auto& c : vpd::calls())
            if (c.task == task && c.call == call) out.push_back(c);
        return out;
    }
    static std::size_t Count(HWND status, WORD call) { return Calls(status, call).size(); }
    // Sends the destroy message directly and then lets the program's loop run out, so that its
    // window and task are gone when the next start looks for them.
    static void End(HWND status) {
        SendMessage(status, WM_DESTROY, 0, 0);
        user::Pump();
    }
    // SendMessage returns only after the command is handled, so a caller may pass a pointer to a
    // local buffer in lp.
    static void Command(HWND status, WORD id, LPARAM lp = 0) { SendMessage(status, WM_COMMAND, id, lp); }
    static WORD Word(HWND status, INT16 index) { return GetWindowWord(status, index); }
    static bool Topmost(HWND h) { return (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // The program greys Close while it has lent the port, so this doubles as a test for that
    // state.
    static bool Greyed(HWND h) { return (GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0; }
    // Counts from the start of the test, so later checks expect the running total and not the
    // beeps since the last step.
    static std::size_t BeepCount() { return user::Beeps().size(); }
};

TEST_F(VkStatusTest, CommandLines) {
    // For a refused line only the window flag matters; the port, mode and request are left empty
    // and not read.
    struct Case {
        const char* line;
        bool window;
        WORD port, mode;
        std::vector<std::string> request;
    } cases[] = {
        {"KT-9050K on LPT2:1", true, 2, 1, kPjlRequest},
        {"KT-9050K on LPT2:0", true, 2, 0, {"\x1B%-31212X"}},
        {"KT-9050K on LPT2:", true, 2, 1, kPjlRequest},  // no mode digit: PJL, as the driver always asks
        {"KT-9050K on LPT4:1", false, 0, 0, {}},
        {"KT-9050K on LPT0:1", false, 0, 0, {}},
        {":1", false, 0, 0, {}},
        {"KT-9050K on LPT2", false, 0, 0, {}},
    };
    // Filled by a case with mode 1 and used by the one with mode 0, so the table must keep a mode
    // 1 line first.
    INT16 fullWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this the calls of the previous start would spoil the check that a refused line
        // makes none.
        vpd::clear_calls();
        const std::string cmd = std::string("vkstatus.exe ") + c.line;
        // Starting succeeds even for a bad line: the program itself reads the line and leaves
        // without a window.
        ASSERT_GE(WinExec(cmd.c_str(), SW_SHOWNOACTIVATE), 32u);
        user::Pump();
        const HWND h = FindWindow("VkStatus", nullptr);
        ASSERT_EQ(h != 0, c.window);
        if (!h) {
            EXPECT_TRUE(vpd::calls().empty());
            continue;
        }
        char title[64] = {};
        GetWindowText(h, title, sizeof title);
        // The title keeps the colon and drops the mode digit.
        EXPECT_STREQ(title, "KT-9050K on LPT2:");
        EXPECT_EQ(Word(h, vkstatus::kWordPort), c.port);
        EXPECT_EQ(Word(h, vkstatus::kWordMode), c.mode);
        // Both bits are set as soon as the start is over: the timer runs and the port is held.
        EXPECT_EQ(Word(h, vkstatus::kWordState), vkstatus::kStatePolling | vkstatus::kStateClaimed);
        EXPECT_EQ(Sends(2), c.request);
        RECT r{};
        GetWindowRect(h, &r);
        if (c.mode == 1) fullWidth = static_cast<INT16>(r.right - r.left);
        else EXPECT_EQ(r.right - r.left, fullWidth * 221 / 251);
        // The next case finds its window by class alone, so this one must be gone first.
        End(h);
        EXPECT_FALSE(IsWindow(h));
    }
    EXPECT_GT(fullWidth, 0);
}

TEST_F(VkStatusTest, NoPortDriver) {
    // Set before the start, as the program looks for the port driver while it comes up.
    vpd::set_loaded(false);
    ExpectBox(Match::Exact("The VPD Driver is not loaded."), Match::Exact("Varnock Status Readback on LPT3:"),
              MB_OK | MB_ICONSTOP, IDOK);
    ASSERT_GE(WinExec("vkstatus.exe KT-9050K on LPT3:1", SW_SHOWNOACTIVATE), 32u);
    user::RunScript();
    EXPECT_EQ(FindWindow("VkStatus", nullptr), 0);
    // A step left over would mean that the box never came.
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
}

// Each piece is its own send; a piece the printer takes short gets its own box.
TEST_F(VkStatusTest, ShortSendsEachGetTheirBox) {
    // With 16 bytes taken at most, the pieces of 24 and 18 bytes fall short while those of 15 and
    // 9 pass, hence two boxes.
    vpd::setup(1).send_limit = 16;
    for (int i = 0; i < 2; ++i)
        ExpectBox(Match::Exact("Printer must be ONLINE for command to complete."),
                  Match::Exact("Varnock Status Readback on LPT1:"), MB_OK | MB_ICONSTOP, IDOK);
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    const auto sends = Calls(h, vpd::kCallTransmit);
    ASSERT_EQ(sends.size(), 4u);
    // The lengths asked for, not those taken: 9 + 6 for the exit sequence with its first line,
    // then 24, 18 and 9. All four are tried even after a short one.
    const WORD counts[] = {15, 24, 18, 9};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sends[i].cx, counts[i]);
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
}

TEST_F(VkStatusTest, ClaimResults) {
    struct Case {
        WORD result;
        const char* text;
        UINT16 style;
        // Whether a refused claim is followed by a release. Results 1 to 3 are; 4 means that
        // another holder has the port, which a release must not disturb.
        bool release;
    } cases[] = {
        {1, "Unable to LPT Port.", MB_SYSTEMMODAL | MB_ICONSTOP | MB_RETRYCANCEL, true},
        {2, "This Printer does not support Bi-Di.", MB_SYSTEMMODAL | MB_ICONSTOP | MB_RETRYCANCEL, true},
        {3, "The printer is busy or off line.", MB_SYSTEMMODAL | MB_ICONSTOP | MB_RETRYCANCEL, true},
        {4, "The Driver is already in use.", MB_ICONSTOP | MB_RETRYCANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        vpd::clear_calls();
        // Retry once (the port driver then claims), on a second start Cancel.
        vpd::force_answer(vpd::kCallHook, c.result, false);
        // Queued ahead of the box answer, so the forced result is lifted before Retry makes the
        // program claim again.
        user::ScriptCall("port free again", [] { vpd::clear_forced_answers(); });
        ExpectBox(Match::Exact(c.text), Match::Exact("Varnock Status Readback on LPT1:"), c.style, IDRETRY);
        const HWND h = Start(kLine1);
        ASSERT_NE(h, 0);
        // One refused claim and one that succeeded.
        EXPECT_EQ(Count(h, vpd::kCallHook), 2u);
        EXPECT_EQ(Count(h, vpd::kCallRelease), c.release ? 1u : 0u);
        // The request goes out once, after the claim that succeeded.
        EXPECT_EQ(Sends(1), kPjlRequest);
        // The global atom named after the title serves as a lock around the claim, and it must not
        // outlive it.
        EXPECT_EQ(global_atom_count(kTitle1), 0);
        End(h);

        // The refusal stays in force this time, and Cancel is the only answer given.
        vpd::force_answer(vpd::kCallHook, c.result, false);
        ExpectBox(Match::Exact(c.text), Match::Any(), c.style, IDCANCEL);
        ASSERT_GE(WinExec("vkstatus.exe KT-9050K on LPT1:1", SW_SHOWNOACTIVATE), 32u);
        user::RunScript();
        EXPECT_EQ(FindWindow("VkStatus", nullptr), 0);  // Cancel ends the program
        EXPECT_EQ(global_atom_count(kTitle1), 0);
        vpd::clear_forced_answers();
    }
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(Ini("xpos").empty());  // the destroy work ran for the cancelled start
}

// A wrong port driver: one OK box, and the program goes on as though it held
// the port; the port driver takes none of its sends, each of which says so.
TEST_F(VkStatusTest, WrongPortDriverGoesOn) {
    // 9 is none of the results that the program knows.
    vpd::force_answer(vpd::kCallHook, 9, false);
    ExpectBox(Match::Exact("BI-DI.386 Error. Incorrect VPD loaded."), Match::Any(), MB_OK | MB_ICONSTOP, IDOK);
    // One box for each of the four pieces of the request.
    for (int i = 0; i < 4; ++i)
        ExpectBox(Match::Exact("Printer must be ONLINE for command to complete."), Match::Any(), MB_OK | MB_ICONSTOP, IDOK);
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    vpd::clear_forced_answers();
    // The claimed bit is missing although the timer runs, so the program can tell this state from
    // a real claim.
    EXPECT_EQ(Word(h, vkstatus::kWordState), vkstatus::kStatePolling);
    EXPECT_EQ(Calls(h, vpd::kCallTransmit).size(), 4u);
}

TEST_F(VkStatusTest, ReadyJamAndBackGreen) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    HWND other = CreateWindow("Static", "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // A second is long enough for at least one tick of the default 400 ms timer.
    user::RunFor(1000);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "00 READY");
    // The word holds the colour choice: 2 is green and 0 red, as the surface confirms further
    // down.
    EXPECT_EQ(Word(h, vkstatus::kWordColour), 2);
    EXPECT_EQ(BeepCount(), 0u);

    // The other window goes on top; a jam raises the status window, in red, with one beep.
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false);
    user::RunFor(1000);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    EXPECT_EQ(Word(h, vkstatus::kWordColour), 0);
    EXPECT_EQ(Text(h, vkstatus::IDC_ONLINE), "Off Line");
    // More than one tick fits in the second, so the beep marks the change and does not repeat with
    // each poll.
    EXPECT_EQ(BeepCount(), 1u);
    EXPECT_EQ(user::Beeps().at(0).type, MB_ICONEXCLAMATION);
    EXPECT_EQ(GetWindow(h, GW_HWNDPREV), 0) << "the status window is on top";

    // Ready again: green at once, on the very repaint the new text makes.
    gdi::screen::RepaintWindow(h);
    vpd::set_status(1, vpd::kCodeReady, std::nullopt, true);
    user::RunFor(1000);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "00 READY");
    EXPECT_EQ(Text(h, vkstatus::IDC_ONLINE), "On Line");
    // Going back to ready is silent, so the total stays at one.
    EXPECT_EQ(BeepCount(), 1u);
    // Taken without another repaint, since a forced one would hide a text still drawn in the old
    // colour.
    const gdi::screen::Surface* s = gdi::screen::WindowSurface(h);
    RECT r{}, top{};
    GetWindowRect(GetDlgItem(h, vkstatus::IDC_PRINTER), &r);
    GetWindowRect(h, &top);
    int green = 0, red = 0;
    // The window is not at 0,0, so its corner is subtracted to turn screen positions into
    // positions on its own surface.
    for (int y = r.top - top.top; y < r.bottom - top.top; ++y)
        for (int x = r.left - top.left; x < r.right - top.left; ++x) {
            // Each comparison adds 1 for a matching pixel. The limit of 20 leaves room for other
            // fonts, while a single red pixel fails.
            green += s->at(x, y) == 0x00FF00;
            red += s->at(x, y) == 0x0000FF;
        }
    EXPECT_GT(green, 20);
    EXPECT_EQ(red, 0);
    DestroyWindow(other);
}

TEST_F(VkStatusTest, PanelTextsInRoman8AndModeZero) {
    // The printer sends Roman-8 and the window shows the Windows code page: A4 becomes CA, C8
    // becomes E0 and D1 becomes EE, while plain letters and digits stay.
    vpd::set_status(2, vpd::kCodeReady, std::string("00 PR\xA4T \xC8\xD1"), true);
    const HWND h = Start("KT-9050K on LPT2:0");
    ASSERT_NE(h, 0);
    user::RunFor(1000);
    // Mode 0 reads the maker's MESSAGE field; the on-line column stays as it was.
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "00 PR\xCAT \xE0\xEE");
    EXPECT_EQ(Text(h, vkstatus::IDC_ONLINE), "On Line");
    EXPECT_EQ(Word(h, vkstatus::kWordColour), 2);
}

TEST_F(VkStatusTest, JobCommands) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    const HWND app = CreateWindow("Static", "app", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetFocus(app);
    // Moving the focus from app to the status window makes the program remember app, so that it
    // can give the focus back when the job ends.
    SetFocus(h);
    EXPECT_EQ(Word(h, vkstatus::kWordFocus), app);

    char doc[] = "Quarterly report.doc";
    Command(h, vkstatus::kJobStart, reinterpret_cast<LPARAM>(doc));
    EXPECT_EQ(Text(h, vkstatus::IDC_JOB), doc);
    // A new job starts on page 1 before any page command arrives.
    EXPECT_EQ(Text(h, vkstatus::IDC_PAGE), "1");
    // Only the low 16 bits count as the page: 65537 is 0x10001 and leaves 1.
    Command(h, vkstatus::kNewPage, 65537);
    EXPECT_EQ(Text(h, vkstatus::IDC_PAGE), "1");
    Command(h, vkstatus::kNewPage, 12);
    EXPECT_EQ(Text(h, vkstatus::IDC_PAGE), "12");
    Command(h, vkstatus::kEndJob);
    EXPECT_EQ(Text(h, vkstatus::IDC_JOB), "Waiting....");
    EXPECT_EQ(Text(h, vkstatus::IDC_PAGE), "");
    // With the last job ended the window gets out of the way: minimised, at the bottom, with the
    // focus back where it was.
    EXPECT_TRUE(IsIconic(h));
    EXPECT_EQ(GetFocus(), app);
    EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), 0) << "at the bottom";

    // More ends than starts never take the count below 0: after one more
    // start the job still runs, so an on-line printer is not read.
    Command(h, vkstatus::kEndJob);
    Command(h, vkstatus::kJobStart, reinterpret_cast<LPARAM>(doc));
    EXPECT_FALSE(IsIconic(h));
    // The message sent next waits at the port, so an unchanged count shows that the program left
    // it there and not that it had nothing to read.
    const std::size_t reads = Count(h, vpd::kCallReceive);
    vpd::send_unsolicited(1);
    user::RunFor(2000);
    EXPECT_EQ(Count(h, vpd::kCallReceive), reads);
    // A printer in error off line is read during the job.
    vpd::set_paper_out(1, true);
    user::RunFor(1000);
    EXPECT_GT(Count(h, vpd::kCallReceive), reads);
    EXPECT_EQ(Text(h, vkstatus::IDC_ONLINE), "Off Line");

    // 224: claim (held already) and "User Abort".
    Command(h, vkstatus::kAbortJob);
    // The port was still held, so the claim in this command has nothing to do and only the text
    // changes.
    EXPECT_EQ(Text(h, vkstatus::IDC_JOB), "User Abort");
    DestroyWindow(app);
}

// After the last job the program reads again only once the port opens: the
// spooler holds it while a job is open on it.
TEST_F(VkStatusTest, ReadsAgainWhenThePortOpens) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    char doc[] = "doc";
    Command(h, vkstatus::kJobStart, reinterpret_cast<LPARAM>(doc));
    // Opened before the end command, so the port is already busy when the program wants to read
    // again.
    const HPJOB job = OpenJob("LPT1:", "doc", 0);
    ASSERT_GT(job, 0);
    Command(h, vkstatus::kEndJob);
    // Set while reading is blocked; the jam must wait at the printer and show up once the job is
    // closed.
    vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false);
    const std::size_t reads = Count(h, vpd::kCallReceive);
    user::RunFor(2000);
    EXPECT_EQ(Count(h, vpd::kCallReceive), reads) << "the port is spool-busy";
    EXPECT_TRUE(IsIconic(h));
    CloseJob(job);
    user::RunFor(1000);
    EXPECT_GT(Count(h, vpd::kCallReceive), reads);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    EXPECT_FALSE(IsIconic(h)) << "a reply restores the minimised window";
}

TEST_F(VkStatusTest, LendingThePort) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    EXPECT_FALSE(Greyed(h));
    Command(h, vkstatus::kReleasePort);  // 225: released, the timer goes on
    EXPECT_TRUE(Greyed(h));
    EXPECT_EQ(Count(h, vpd::kCallRelease), 1u);
    // Only the claimed bit is gone; the polling bit stays because the timer was not stopped.
    EXPECT_EQ(Word(h, vkstatus::kWordState), vkstatus::kStatePolling);
    EXPECT_EQ(vpd::holder(1), nullptr);
    Command(h, vkstatus::kHookPort);  // 226: taken again, request sent
    EXPECT_FALSE(Greyed(h));
    EXPECT_NE(vpd::holder(1), nullptr);
    EXPECT_EQ(Count(h, vpd::kCallHook), 2u);
    // Four pieces from the start and four more from taking the port back.
    EXPECT_EQ(Sends(1).size(), 8u);

    Command(h, vkstatus::kReleaseReadBack);  // 227: no polls while the port is lent
    EXPECT_TRUE(Greyed(h));
    const std::size_t checks = Count(h, vpd::kCallDataAvailable);
    // Three seconds would hold seven ticks of 400 ms if the timer still ran.
    user::RunFor(3000);
    EXPECT_EQ(Count(h, vpd::kCallDataAvailable), checks);
    Command(h, vkstatus::kHookPort);
    // Taking the port back also starts the timer again.
    user::RunFor(1000);
    EXPECT_GT(Count(h, vpd::kCallDataAvailable), checks);
    EXPECT_EQ(global_atom_count(kTitle1), 0);

    // 223: claim, then as 228.
    Command(h, vkstatus::kEndJobClaim);
    EXPECT_EQ(Text(h, vkstatus::IDC_JOB), "Waiting....");
    EXPECT_FALSE(Greyed(h));
}

// The close box ends the program, but not while the port is lent.
TEST_F(VkStatusTest, CloseBox) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    Command(h, vkstatus::kReleaseReadBack);
    // With Close greyed the click must have no effect. The second click, after the port is taken
    // back, shows that the same step does end the program.
    user::ScriptCloseBox(kTitle1);
    user::RunScript();
    EXPECT_TRUE(IsWindow(h));
    Command(h, vkstatus::kHookPort);
    user::ScriptCloseBox(kTitle1);
    user::RunScript();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(vpd::holder(1), nullptr) << "released at the end";
    // The newest task is the status program; it must have ended and not just lost its window.
    EXPECT_FALSE(user::Tasks().back().running);
}

// While the driver's lock atom exists the program does not try to claim.
TEST_F(VkStatusTest, LockAtomHonoured) {
    // The atom carries the window title and must exist before the start, or the program would
    // claim at once.
    const ATOM lock = GlobalAddAtom(kTitle1);
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    user::RunFor(2000);
    // No claim is made and no box is raised: the program waits and tries again by the timer.
    EXPECT_EQ(Count(h, vpd::kCallHook), 0u);
    GlobalDeleteAtom(lock);
    // Longer than one tick of 400 ms, so the retry falls inside.
    user::RunFor(600);
    EXPECT_EQ(Count(h, vpd::kCallHook), 1u);
    EXPECT_EQ(Sends(1), kPjlRequest);
}

TEST_F(VkStatusTest, SystemMenuAndPlacement) {
    // Written before the start, because the position is read when the window is made.
    WriteProfileString("VkStatus", "xpos", "40");
    WriteProfileString("VkStatus", "ypos", "30");
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    const HMENU menu = GetSystemMenu(h, FALSE);
    // With no entries in the profile the window is not topmost and the beep is on.
    EXPECT_EQ(GetMenuState(menu, vkstatus::IDM_TOPMOST, MF_BYCOMMAND) & MF_CHECKED, 0);
    EXPECT_NE(GetMenuState(menu, vkstatus::IDM_BEEP, MF_BYCOMMAND) & MF_CHECKED, 0);
    EXPECT_FALSE(Topmost(h));

    user::ScriptMenu(kTitle1, vkstatus::IDM_TOPMOST, true);
    user::ScriptMenu(kTitle1, vkstatus::IDM_BEEP, true);
    user::RunScript();
    EXPECT_NE(GetMenuState(menu, vkstatus::IDM_TOPMOST, MF_BYCOMMAND) & MF_CHECKED, 0);
    EXPECT_EQ(GetMenuState(menu, vkstatus::IDM_BEEP, MF_BYCOMMAND) & MF_CHECKED, 0);
    EXPECT_TRUE(Topmost(h));
    // Both choices are in the profile while the program still runs, unlike the position, which is
    // written at its end.
    EXPECT_EQ(Ini("AlwaysOnTop"), "1");
    EXPECT_EQ(Ini("Beep"), "0");
    // Without the beep a jam is silent.
    vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false);
    user::RunFor(1000);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    EXPECT_EQ(BeepCount(), 0u);
    // Always on top: a job end neither minimises nor lowers it.
    Command(h, vkstatus::kEndJob);
    EXPECT_FALSE(IsIconic(h));
    // Compare the job end in JobCommands, where a window that is not topmost is minimised and sent
    // to the bottom.
    EXPECT_TRUE(Topmost(h));

    user::ScriptMenu(kTitle1, vkstatus::IDM_TOPMOST, true);
    user::RunScript();
    EXPECT_FALSE(Topmost(h));
    EXPECT_EQ(Ini("AlwaysOnTop"), "0");

    // Only the place changes; size and layer are kept, so the entries checked next come from the
    // move alone.
    SetWindowPos(h, 0, 77, 66, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    End(h);
    EXPECT_EQ(Ini("xpos"), "77");
    EXPECT_EQ(Ini("ypos"), "66");

    // Always on top from the start: placed in the topmost layer, checked.
    vpd::set_status(1, vpd::kCodeReady, std::nullopt, true);
    WriteProfileString("VkStatus", "AlwaysOnTop", "1");
    const HWND again = Start(kLine1);
    ASSERT_NE(again, 0);
    EXPECT_TRUE(Topmost(again));
    EXPECT_TRUE(IsWindowVisible(again));
    EXPECT_NE(GetMenuState(GetSystemMenu(again, FALSE), vkstatus::IDM_TOPMOST, MF_BYCOMMAND) & MF_CHECKED, 0);
    GetWindowRect(again, &r);
    // The second start reads the place that the first one saved.
    EXPECT_EQ(r.left, 77);
}

TEST_F(VkStatusTest, AboutBox) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    std::string dump;
    user::ScriptMenu(kTitle1, vkstatus::IDM_ABOUT, true);
    // Runs while the modal box is open, between the menu pick that raises it and the click that
    // closes it. Afterwards there would be no window to describe.
    user::ScriptCall("look", [&] { dump = user::DumpWindows(FindWindow(nullptr, "About")); });
    user::ScriptClick(user::Ctl(IDOK, "About"));
    user::RunScript();
    // The picture is a control of the class bClass whose text, VARNOCK, names the bitmap.
    EXPECT_NE(dump.find("bClass id -1 \"VARNOCK\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Version 2.0\""), std::string::npos) << dump;
    EXPECT_EQ(FindWindow(nullptr, "About"), 0);
}

TEST_F(VkStatusTest, TwoInstancesOnOnePort) {
    const HWND first = Start(kLine1);
    ASSERT_NE(first, 0);
    vpd::clear_calls();
    // Retry meets the same holder, so the second start gets the same box twice before Cancel ends
    // it.
    ExpectBox(Match::Exact("The Driver is already in use."), Match::Exact("Varnock Status Readback on LPT1:"),
              MB_ICONSTOP | MB_RETRYCANCEL, IDRETRY);
    HWND second = 0;
    ExpectBox(Match::Exact("The Driver is already in use."), Match::Any(), MB_ICONSTOP | MB_RETRYCANCEL, IDCANCEL);
    ASSERT_GE(WinExec("vkstatus.exe KT-9050K on LPT1:1", SW_SHOWNOACTIVATE), 32u);
    user::RunScript();
    // A release from the second start would take the port away from the first, so none may appear
    // in the record.
    for (const auto& c : vpd::calls()) EXPECT_NE(c.call, vpd::kCallRelease) << "a refused claim is not released";
    const auto tasks = user::Tasks();
    ASSERT_EQ(tasks.size(), 3u);  // the host and two starts
    EXPECT_FALSE(tasks[2].running);
    // The second start sees the first as its previous instance, which is the path where shared
    // window classes already exist.
    EXPECT_NE(tasks[2].prev_instance, 0);
    second = FindWindow("VkStatus", nullptr);
    // Only one status window is left, and it is the first one.
    EXPECT_EQ(second, first);
    // The first keeps its port and polls on.
    const std::size_t checks = Count(first, vpd::kCallDataAvailable);
    user::RunFor(2000);
    EXPECT_GT(Count(first, vpd::kCallDataAvailable), checks);
    EXPECT_EQ(vpd::holder(1) != nullptr, true);
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
}

// Two instances on two ports each keep their own state; the first one's end
// leaves the second its About picture.
TEST_F(VkStatusTest, TwoInstancesOnTwoPorts) {
    const HWND one = Start(kLine1);
    const HWND two = Start("KT-9050K on LPT2:1");
    ASSERT_NE(one, 0);
    ASSERT_NE(two, 0);
    // Only port 2 jams, so a shared state would show in the window on port 1.
    vpd::set_status(2, vpd::kCodePaperJam, std::nullopt, false);
    user::RunFor(1000);
    EXPECT_EQ(Text(one, vkstatus::IDC_PRINTER), "00 READY");
    EXPECT_EQ(Text(two, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    // The older instance ends first, and the About box of the other must still find its control
    // class.
    End(one);
    std::string dump;
    user::ScriptMenu("KT-9050K on LPT2:", vkstatus::IDM_ABOUT, true);
    user::ScriptCall("look", [&] { dump = user::DumpWindows(FindWindow(nullptr, "About")); });
    user::ScriptClick(user::Ctl(IDOK, "About"));
    user::RunScript();
    EXPECT_NE(dump.find("bClass"), std::string::npos) << dump;
}

TEST_F(VkStatusTest, DebugTraces) {
    // Traces depend on this entry, which must be there before the program starts.
    WriteProfileString("VkStatus", "Debug", "1");
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    char doc[] = "doc";
    Command(h, vkstatus::kJobStart, reinterpret_cast<LPARAM>(doc));
    Command(h, vkstatus::kNewPage, 2);
    Command(h, vkstatus::kReleaseReadBack);
    Command(h, vkstatus::kHookPort);
    Command(h, vkstatus::kEndJob);
    End(h);
    std::vector<std::string> traces;
    for (const auto& t : debug_output())
        if (t.rfind("\n\r<<", 0) == 0 && t.find("Keldo") == std::string::npos) traces.push_back(t.substr(2));
    // The order matters: the claim traces itself at the start and again after the hook command,
    // and the end of the job adds no claim. The words are spelled as the program writes them.
    const std::vector<std::string> want = {"<< VK STATUS HOOK>>",     "<<ID JOBSTART>>",   "<<ID NEWPAGE>>",
                                           "<<ID RELEASEREADBACK>>", "<<ID HOOK VXD>>",   "<< VK STATUS HOOK>>",
                                           "<<ID ENDJOB>>",           "<<DESTORY VKSTATUS>>", "<< DESTORY RELEASE>>"};
    EXPECT_EQ(traces, want);
}

TEST_F(VkStatusTest, ReceivedTextIsTracedBetweenMarkers) {
    WriteProfileString("VkStatus", "Debug", "1");
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    user::RunFor(1000);
    const auto& out = debug_output();
    // The size stands for not found and makes the length check below fail before anything is
    // indexed. When several markers exist the last one wins.
    std::size_t start = out.size();
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == "\n\r<<-----------------KeldoStartRead---------->>\n\r") start = i;
    ASSERT_LT(start + 2, out.size());
    // The received text is one entry of its own directly between the two markers.
    EXPECT_NE(out[start + 1].find("DISPLAY=\"00 READY\""), std::string::npos);
    EXPECT_EQ(out[start + 2], "\n\r<<------------------KeldoEndRead----------->>");
}

// ---- bad input and odd settings ----

TEST_F(VkStatusTest, PollTimeBelowOneIsTheDefault) {
    for (const char* value : {"0", "-5"}) {
        SCOPED_TRACE(value);
        WriteProfileString("VkStatus", "pollTime", value);
        const HWND h = Start(kLine1);
        ASSERT_NE(h, 0);
        const std::size_t checks = Count(h, vpd::kCallDataAvailable);
        user::RunFor(4000);
        // Ten checks in 4000 ms give the default of 400 ms. Taking the difference leaves out
        // whatever happened during the start.
        EXPECT_EQ(Count(h, vpd::kCallDataAvailable) - checks, 10u);
        End(h);
    }
}

TEST_F(VkStatusTest, LongTitleIsBounded) {
    // 127 bytes of command line: a title of 125 bytes with its ':'.
    const std::string title = std::string(121, 'x') + "LPT1:";
    // The added 1 is the mode digit: 121 letters and LPT1: make 126 characters, and the digit
    // brings the line to 127. The search below uses the text without it.
    ASSERT_GE(WinExec(("vkstatus " + title + "1").c_str(), SW_SHOWNOACTIVATE), 32u);
    user::Pump();
    EXPECT_NE(FindWindow("VkStatus", title.c_str()), 0);
}

TEST_F(VkStatusTest, ControlRegisterThatNeverSettles) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    user::RunFor(1000);
    const std::size_t checks = Count(h, vpd::kCallDataAvailable);
    // The next 100 reads of the control register alternate: no two agree
    // within the program's 100 reads, so that tick reads nothing.
    parport::flap(1, 2, 100, 0x08);
    // This call uses up all 100 alternating reads and reports the failure as bit 0x100, above the
    // eight bits of the register. The next call therefore finds a steady value.
    EXPECT_EQ(vkstatus::MYSTATUSCHECK(1) & 0x100, 0x100);
    EXPECT_EQ(vkstatus::MYSTATUSCHECK(1) & 0x100, 0) << "settled again";
    // The direct calls consumed the first disturbance, so it is set up again for the program's own
    // tick.
    parport::flap(1, 2, 100, 0x08);
    user::RunFor(400);
    EXPECT_EQ(Count(h, vpd::kCallDataAvailable), checks);
    user::RunFor(400);
    // One tick falls in each 400 ms: the disturbed one is skipped without a check, and the
    // following one works as usual.
    EXPECT_EQ(Count(h, vpd::kCallDataAvailable), checks + 1);
}

TEST_F(VkStatusTest, FloodOfUnsolicitedMessages) {
    const HWND h = Start(kLine1);
    ASSERT_NE(h, 0);
    vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false);
    // The jam is set first, so the text expected at the end is the one that the flood must not
    // displace.
    vpd::flood_unsolicited(1, 64 * 1024);
    user::RunFor(4000);
    // However much is waiting, one receive call stays within 2048 bytes.
    for (const auto& c : Calls(h, vpd::kCallReceive)) EXPECT_LE(c.ax, 2048);
    EXPECT_EQ(Text(h, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    // Nothing may be left behind for later polls to read as old news.
    EXPECT_EQ(vpd::pending_bytes(1), 0u);
}

}  // namespace
}  // namespace statustest
