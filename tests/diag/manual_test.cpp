// Manual mode by menu picks and clicks, the stop requests, the STATUS dialog
// on the virtual clock, the About box, the test-print dialog and the editor.
#include <gtest/gtest.h>

#include "platform/module/module.h"
#include "tests/diag/fixture.h"
#include "utils/diag/vkdiag_ids.h"

namespace diagtest {
namespace {

using namespace win;
using user::ExpectBox;
using user::Match;

// The tests queue menu picks, clicks and expected boxes, and RunScript then plays them in that
// order, so a box is queued after the pick that opens it. RunFor moves the virtual clock for work
// that hangs on timers. Between steps the tests look at the windows, the report file and the port
// driver's recorded calls.
class ManualTest : public DiagTest {
protected:
    // Manual mode from the command line (and the keys written back).
    static HWND StartManual() {
        // The argument "1" selects manual mode. The run that follows has no steps queued and only
        // lets the program bring up its window; the tests assert the returned handle before using
        // it.
        Start("1");
        user::RunScript();
        return Window();
    }
    // The zeroed buffer gives an empty string when nothing is written, and a text over 63
    // characters is cut.
    static std::string Text(HWND dlg, int id) {
        char b[64] = {};
        GetDlgItemText(dlg, static_cast<INT16>(id), b, sizeof b);
        return b;
    }
};

TEST_F(ManualTest, CommandLineWritesTheKeysBack) {
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    EXPECT_NE(GetMenu(h), 0);
    EXPECT_NE(GetDlgItem(h, vkdiag::IDC_GO), 0);
    char v[16];
    // The default is empty, so "0" can come only from a key that is really in the file.
    GetProfileString("Varnock Diagnostics", "Menu", "", v, sizeof v);
    EXPECT_STREQ(v, "0");
    GetProfileString("Varnock Diagnostics", "StatusTimer", "", v, sizeof v);
    EXPECT_STREQ(v, "5");
    // A second instance raises the first and ends.
    Start();
    // The second instance gets its turn here; the window found afterwards must still be the first
    // one's.
    user::Pump();
    EXPECT_EQ(FindWindow(vkdiag::kClassName, nullptr), h);
    user::ScriptMenu("", vkdiag::IDM_EXIT);
    user::RunScript();
    EXPECT_EQ(Window(), 0);
}

TEST_F(ManualTest, MenuChecksShowTheirBoxes) {
    GoldenPorts();
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    const char* title = "";  // the active window
    user::ScriptMenu(title, vkdiag::IDM_VPDVERSION);
    ExpectBox(Match::Exact("ZWVARNOCK VPD KELDO Driver 4.25"), Match::Exact("bi-di.386 Version"), IDOK);
    // One pick checks the three ports in turn, with a box for each: LPT1 answers, LPT2 has no base
    // address and LPT3 is redirected to the network.
    user::ScriptMenu(title, vkdiag::IDM_BIDI);
    ExpectBox(Match::Glob("Good\nStatus Line=BUSY:L,*"), Match::Exact("Status for LPT1"), IDOK);
    ExpectBox(Match::Exact("(08)This port is not available."), Match::Exact("Status for LPT2"), IDOK);
    ExpectBox(Match::Exact("(09)This port is captured by NetWork.(\\\\SERVER\\LASER)"), Match::Exact("Status for LPT3"), IDOK);
    user::ScriptMenu(title, vkdiag::IDM_ECP);
    ExpectBox(Match::Exact("Bi-di ID=Byte"), Match::Exact("Status for LPT1"), IDOK);
    ExpectBox(Match::Exact("ECP Chip=Yes"), Match::Exact("Status for LPT1"), IDOK);
    user::ScriptMenu(title, vkdiag::IDM_LPTVXD);
    ExpectBox(Match::Exact("lpt.vxd=4.0.0.950"), Match::Exact("Versions"), IDOK);
    user::ScriptMenu(title, vkdiag::IDM_ABOUT);
    user::ScriptClick(user::Ctl(IDOK, "About"));
    user::RunScript();
    ExpectNoPortHeld();
    // Identification with boxes: IDCheckNum 2 of equal replies shows the
    // identification once, after the last reading.
    user::ScriptMenu(title, vkdiag::IDM_PRINTERID);
    // The box appears only after timed readings, so the script has to wait for it before
    // answering. An answer of 0 marks a prompt still open.
    user::ScriptWaitUntil("the identification box", [] {
        for (const auto& r : user::Prompts())
            if (r.caption == "Check Printer ID for LPT1" && r.answer == 0) return true;
        return false;
    });
    ExpectBox(Match::Exact(win::vpd::kDefaultDeviceId), Match::Exact("Check Printer ID for LPT1"), IDOK);
    user::RunScript();
    // The clock runs on after the box is answered so that the chain can finish and let go of the
    // port before the check below.
    user::RunFor(1000);
    ExpectNoPortHeld();
    const std::string report = read_file("C:\\WINDOWS\\vkdiag.log");
    EXPECT_NE(report.find("[Check Printer ID for LPT1]\r\nCount1="), std::string::npos);
    user::ScriptMenu(title, vkdiag::IDM_EXIT);
    user::RunScript();
    EXPECT_EQ(Window(), 0);
    ExpectNoPortHeld();
}

TEST_F(ManualTest, PortInUseAsksToRelease) {
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    user::ScriptMenu("", vkdiag::IDM_VPDVERSION);  // the version lets the claims be tried
    ExpectBox(Match::Any(), Match::Exact("bi-di.386 Version"), IDOK);
    user::RunScript();
    // From here a claim is answered with 4, which is the code the boxes show as (04). The answers
    // are cleared before the window is destroyed, so that closing down meets the driver's normal
    // behaviour.
    vpd::force_answer(vpd::kCallHook, 4, true);
    user::ScriptMenu("", vkdiag::IDM_BIDI);
    // GoldenPorts is not called here, so all three ports get as far as a claim, and each asks its
    // own question.
    for (int n = 1; n <= 3; ++n)
        ExpectBox(Match::Glob("(04)This port is already in use.\nStatus Line=*\nRelease this used port ?"), Match::Any(), IDYES);
    user::RunScript();
    vpd::clear_forced_answers();
    DestroyWindow(h);
    user::Pump();
    ExpectNoPortHeld();
}

// A port check picked first of all, before the identification, knows the
// port driver's version all the same: the ports are claimed and reported as
// they are, and only a missing port driver gives code 5. The identification
// read for it leaves no trace in the report.
TEST_F(ManualTest, PortChecksBeforeTheIdentificationKnowTheVersion) {
    // LPT2 is absent and LPT3 captured, so with the driver loaded only LPT1 leads to a claim.
    // Without the driver there is none, yet the status line is still shown, because it does not
    // depend on a claim.
    GoldenPorts();
    const struct {
        bool loaded;
        const char* lpt1;
        std::size_t claims;
    } cases[] = {
        {true, "Good\nStatus Line=BUSY:L,*", 1},
        {false, "(05)Bi-DI.386 is not loaded.\nStatus Line=BUSY:L,*", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded ? "loaded" : "not loaded");
        // The driver's state has to be set before the program starts. The recorded calls and the
        // report are cleared as well, so that the count and the searches below see this round
        // alone.
        vpd::set_loaded(c.loaded);
        vpd::clear_calls();
        remove("C:\\WINDOWS\\vkdiag.log");
        const HWND h = StartManual();
        ASSERT_NE(h, 0);
        user::ScriptMenu("", vkdiag::IDM_BIDI);
        ExpectBox(Match::Glob(c.lpt1), Match::Exact("Status for LPT1"), IDOK);
        ExpectBox(Match::Exact("(08)This port is not available."), Match::Exact("Status for LPT2"), IDOK);
        ExpectBox(Match::Glob("(09)*"), Match::Exact("Status for LPT3"), IDOK);
        user::RunScript();
        std::size_t claims = 0;
        // The comparison adds 1 for a claim and 0 for other calls.
        for (const auto& call : vpd::calls()) claims += call.call == vpd::kCallHook;
        EXPECT_EQ(claims, c.claims);
        const std::string report = read_file("C:\\WINDOWS\\vkdiag.log");
        EXPECT_EQ(report.find("bi-di.386 Version"), std::string::npos) << report;
        EXPECT_NE(report.find("[Status for LPT1]"), std::string::npos) << report;
        ExpectNoPortHeld();
        DestroyWindow(h);
        user::Pump();
    }
    // The last round leaves the driver unloaded, so it is put back.
    vpd::set_loaded(true);
}

TEST_F(ManualTest, ExitDuringIdentificationStopsTheChainAndCancelEnds) {
    // Fifty readings at intervals of 100 take about 5000 on the clock, so after 800 the chain is
    // still far from its end and the stop request falls in the middle of it.
    plant("C:\\WINDOWS\\WIN.INI", "[Varnock Diagnostics]\r\nIDCheckNum=50\r\nIDCheckTimer=100\r\n");
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    user::ScriptClick(user::Ctl(vkdiag::IDC_GO));
    user::RunScript();
    user::RunFor(800);  // the chain is in the identification reads
    // The disabled Go button is the sign that a chain is running; without this check Exit could
    // meet an idle program and end it.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, vkdiag::IDC_GO)));
    ASSERT_EQ(FindWindow(vkdiag::kClassName, nullptr), h);
    // The command is sent directly, so it is handled before the call returns; the clock then runs
    // on to let the chain notice the request.
    SendMessage(h, WM_COMMAND, vkdiag::IDC_EXIT, 0);
    user::RunFor(500);
    EXPECT_TRUE(IsWindow(h));  // Exit only stopped the reading
    ExpectNoPortHeld();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, vkdiag::IDC_GO)));
    EXPECT_EQ(read_file("C:\\WINDOWS\\vkdiag.log").find(";========== Part of"), std::string::npos);
    // Go again, then Cancel during the reads: the program ends.
    user::ScriptClick(user::Ctl(vkdiag::IDC_GO));
    user::RunScript();
    user::RunFor(800);
    // Unlike Exit, Cancel during the readings also closes the window, and the port must be
    // released on that path too.
    SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    user::RunFor(500);
    EXPECT_FALSE(IsWindow(h));
    ExpectNoPortHeld();
}

TEST_F(ManualTest, StatusDialogFollowsTheLines) {
    GoldenPorts();
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    HWND dlg = 0;
    std::vector<std::string> bars, busy;
    user::ScriptMenu("", vkdiag::IDM_STATUSPORT);
    // The call runs inside RunScript while the dialog is open, between the menu pick and the click
    // that closes it. A failing ASSERT leaves only the lambda, not the test, so the checks after
    // the script still run.
    user::ScriptCall("look", [&] {
        dlg = FindWindow(nullptr, "Status Check");
        ASSERT_NE(dlg, 0);
        EXPECT_EQ(SendDlgItemMessage(dlg, vkdiag::IDC_PORTS, CB_GETCOUNT, 0, 0), 1);  // LPT2 absent, LPT3 on the network
        EXPECT_EQ(SendDlgItemMessage(dlg, vkdiag::IDC_PORTS, CB_GETITEMDATA, 0, 0), 1);
        // StatusTimer is 5, so each step of the clock brings one tick and moves the bar by one
        // character. Four ticks show one full turn.
        for (int i = 0; i < 4; ++i) {
            user::RunFor(5);
            bars.push_back(Text(dlg, vkdiag::IDC_BAR));
        }
        EXPECT_EQ(Text(dlg, 305), "H");  // SELT
        // The change appears in the dialog only after the next tick, hence the further run of the
        // clock before reading it.
        vpd::set_online(1, false);
        user::RunFor(5);
        EXPECT_EQ(Text(dlg, 305), "L");
        vpd::set_online(1, true);
    });
    user::ScriptClick(user::Ctl(IDOK, "Status Check"));
    user::RunScript();
    EXPECT_EQ(bars, (std::vector<std::string>{"|", "/", "-", "\\"}));
    EXPECT_FALSE(IsWindow(dlg));
    // Without a local port: the box, and no dialog stays.
    BiosDataArea()[0x08] = 0;
    BiosDataArea()[0x09] = 0;
    user::ScriptMenu("", vkdiag::IDM_STATUSPORT);
    ExpectBox(Match::Exact("Nothing Local Port!!"), Match::Exact("Error"), IDOK);
    user::RunScript();
    EXPECT_EQ(FindWindow(nullptr, "Status Check"), 0);
    DestroyWindow(h);
    user::Pump();
}

TEST_F(ManualTest, EditorFallsBackToWriteAndAsksNothingWithoutOne) {
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    // With Notepad gone its command is still tried first and fails, and Write follows. The print
    // command then goes straight to Write, which makes three commands and not four.
    remove("C:\\WINDOWS\\NOTEPAD.EXE");
    user::ScriptMenu("", vkdiag::IDM_OPENLOG);
    ExpectBox(Match::Exact("Do you wish to print the log file now?"), Match::Exact("Print"), IDYES);
    user::RunScript();
    std::vector<std::string> lines;
    for (const auto& e : user::ExecCalls())
        if (e.caller == "VKDIAG") lines.push_back(e.command);
    EXPECT_EQ(lines, (std::vector<std::string>{"C:\\WINDOWS\\notepad.exe C:\\WINDOWS\\vkdiag.log",
                                               "C:\\WINDOWS\\write.exe C:\\WINDOWS\\vkdiag.log",
                                               "C:\\WINDOWS\\write.exe /p C:\\WINDOWS\\vkdiag.log"}));
    remove("C:\\WINDOWS\\WRITE.EXE");
    // Prompts gathers the boxes of the whole test, so the count before the pick is what the later
    // one is compared with.
    const std::size_t prompts = user::Prompts().size();
    user::ScriptMenu("", vkdiag::IDM_OPENLOG);
    user::RunScript();
    EXPECT_EQ(user::Prompts().size(), prompts);  // nothing asked
    DestroyWindow(h);
    user::Pump();
}

TEST_F(ManualTest, TestPrintDialogListsTheLocalPorts) {
    GoldenPorts();
    BiosDataArea()[0x0A] = 0x78;  // LPT2 back at 278h
    BiosDataArea()[0x0B] = 0x02;
    const HWND h = StartManual();
    ASSERT_NE(h, 0);
    // The dialog templates are resources of the program's module, so DialogBox needs that module's
    // handle and not the test's.
    const HINSTANCE vkdiag = GetModuleHandle("VKDIAG");
    ASSERT_NE(vkdiag, 0);
    for (const char* name : {"PRINSETDLG", "PRINDLG"}) {
        // No list can have -1 entries, so the comparison below fails if the script never reached
        // the dialog.
        LRESULT count = -1;
        user::ScriptCall("look", [&] {
            const HWND dlg = FindWindow(nullptr, "Test Print");
            ASSERT_NE(dlg, 0);
            count = SendDlgItemMessage(dlg, vkdiag::IDC_PRINTPORT, CB_GETCOUNT, 0, 0);
        });
        // The steps are queued first because DialogBox does not return until the dialog has ended.
        user::ScriptClick(user::Ctl(IDOK, "Test Print"));
        EXPECT_EQ(DialogBox(vkdiag, name, h, &vkdiag::PRNSETDLGPROC), TRUE) << name;
        EXPECT_EQ(count, 2) << name;  // LPT1 and LPT2; LPT3 is on the network
    }
    DestroyWindow(h);
    user::Pump();
}

}  // namespace
}  // namespace diagtest
