// The automatic chain under the port driver's versions and claim answers, and
// the report paths of the start dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/diag/fixture.h"

namespace diagtest {
namespace {

using namespace win;

// Adds a complete automatic run to the fixture, and helpers that search its report and its calls
// to the port driver.
class ChainTest : public DiagTest {
protected:
    // One automatic run with the start dialog answered OK and the Print
    // question No; the report's text.
    std::string RunAutomatic() {
        // Script steps have to be queued before Start, because the dialog takes its answers from
        // the queue. AnswerPrint also notes the number of editor starts at this moment and waits
        // for a higher one, so it can't come after the run. Clearing the calls makes Count cover
        // this run alone.
        user::ScriptClick(user::Ctl(IDOK, "Diagnostics Start"));
        AnswerPrint(IDNO);
        vpd::clear_calls();
        Start();
        RunToEnd();
        // RunToEnd gives up after 60 seconds of virtual time, so a window that is still there
        // means the chain never finished.
        EXPECT_EQ(Window(), 0);
        ExpectNoPortHeld();
        return read_file("C:\\WINDOWS\\vkdiag.log");
    }
    static bool Has(const std::string& report, const std::string& line) {
        return report.find(line) != std::string::npos;
    }
    static std::size_t Count(WORD call) {
        return static_cast<std::size_t>(std::count_if(vpd::calls().begin(), vpd::calls().end(),
                                                      [&](const vpd::CallRecord& c) { return c.call == call; }));
    }
};

TEST_F(ChainTest, VersionGates) {
    struct Case {
        const char* name;
        int setup;  // 0 none, 1 wrong text, 2 empty, 3 a version
        const char* version;
        const char* versionLine;
        bool claims, hookEx, bidi, ecp, id;
    } cases[] = {
        {"no port driver", 0, "", "Version=No Data!\r\n\r\n", false, false, false, false, false},
        {"wrong text", 1, "4.25", "Version=ZWVARNOCK VPD KELDO Drivex 4.25\r\n;=== illegal Data! ===\r\n\r\n", false,
         false, false, false, false},
        {"empty record", 2, "", "Version=No Data!\r\n\r\n", false, false, false, false, false},
        {"3.49", 3, "3.49", "Driver 3.49\r\n\r\n", true, false, false, false, false},
        {"3.50", 3, "3.50", "Driver 3.50\r\n\r\n", true, false, false, false, true},
        {"4.11", 3, "4.11", "Driver 4.11\r\n\r\n", true, false, false, false, true},
        {"4.12", 3, "4.12", "Driver 4.12\r\n\r\n", true, true, true, false, true},
        {"4.24", 3, "4.24", "Driver 4.24\r\n\r\n", true, true, true, true, true},
        {"4.25", 3, "4.25", "Driver 4.25\r\n\r\n", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulated port driver keeps its settings between runs, so each case sets these flags
        // and the end of the loop puts them back.
        vpd::set_loaded(c.setup != 0);
        vpd::set_identification_empty(c.setup == 2);
        if (c.setup == 1) vpd::set_identification("ZWVARNOCK VPD KELDO Drivex", c.version);
        if (c.setup == 3) vpd::set_identification(vkdiag::kVpdName, c.version);
        const std::string report = RunAutomatic();
        EXPECT_TRUE(Has(report, c.versionLine)) << report;
        EXPECT_EQ(Has(report, "Result=Good"), c.claims);
        EXPECT_EQ(Has(report, "Result=(05)Bi-DI.386 is not loaded."), !c.claims);
        EXPECT_TRUE(Has(report, "Status Line=BUSY:L,ACK:H"));  // examined either way
        EXPECT_EQ(Count(vpd::kCallHook) > 0, c.claims);
        EXPECT_EQ(Count(vpd::kCallHookEx) > 0, c.hookEx);
        EXPECT_EQ(Has(report, "Bi-di ID="), c.bidi);
        EXPECT_EQ(Has(report, "ECP Chip="), c.ecp);
        EXPECT_EQ(Has(report, "[Check Printer ID for LPT1]\r\nCount1="), c.id);
        vpd::set_loaded(true);
        vpd::set_identification_empty(false);
    }
}

// The number in the report isn't always the answer: 7 is reported as (06). Answers 0 to 3 are
// followed by a release, 4 and 7 are not, and only 0 and 3 lead on to the printer ID check.
TEST_F(ChainTest, ClaimResults) {
    struct Case {
        WORD ax;
        const char* result;
        bool released, id;
    } cases[] = {
        {0, "Result=Good\r\n", true, true},
        {1, "Result=(01)This port is not available.\r\n", true, false},
        {2, "Result=(02)The printer on this port is not responding.\r\n", true, false},
        {3, "Result=(03)The printer on this port is busy or off line.\r\n", true, true},  // still a pass
        {4, "Result=(04)This port is already in use.\r\n", false, false},
        {7, "Result=(06)BI-DI.386 Incorrect loaded.\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ax);
        // The second pass and the identification claim (call 11h) answer so.
        vpd::force_answer(vpd::kCallHook, c.ax, c.ax != 0);
        const std::string report = RunAutomatic();
        // Cleared as soon as the run is over, so that a forced answer can't reach the next case.
        vpd::clear_forced_answers();
        EXPECT_TRUE(Has(report, c.result)) << report;
        EXPECT_TRUE(Has(report, "[Status for LPT1]\r\nResult="));
        // Does a release follow the second pass's claim?
        const auto& calls = vpd::calls();
        auto hook = std::find_if(calls.begin(), calls.end(), [](const vpd::CallRecord& r) { return r.call == vpd::kCallHook; });
        // Must be an ASSERT, since the loop below starts at hook + 1, which is invalid at the end
        // of the list.
        ASSERT_NE(hook, calls.end());
        bool released = false;
        // Stops at the next claim, so that a release belonging to a later one isn't counted; bx 1
        // is LPT1.
        for (auto it = hook + 1; it != calls.end() && it->call != vpd::kCallHook; ++it)
            if (it->call == vpd::kCallRelease && it->bx == 1) released = true;
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(Has(report, "[Check Printer ID for LPT1]"), c.id);
    }
}

TEST_F(ChainTest, DeviceIdSeries) {
    const std::string id = "MFG:Varnock;";
    // A raw reply starts with its length, high byte first, and that length includes its own two
    // bytes. The text here has 12 characters, so n is 14 and the reply starts with 0, 14.
    auto reply = [](const std::string& text, int length) {
        std::vector<BYTE> r = {static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
        for (char c : text) r.push_back(static_cast<BYTE>(c));
        return r;
    };
    const int n = 2 + static_cast<int>(id.size());
    // Equal replies are listed once: with two readings there is still only Count1 before the LPT2
    // heading. When the length is wrong the whole reply is shown, and its two length bytes appear
    // as dots.
    struct Case {
        const char* name;
        std::vector<BYTE> raw;
        int num;
        std::string section;
    } cases[] = {
        {"equal replies", reply(id, n), 2, "Count1=MFG:Varnock;\r\n\r\n[Check Printer ID for LPT2]"},
        {"one reading", reply(id, n), 1, "Count1=MFG:Varnock;\r\n\r\n[Check Printer ID for LPT2]"},
        {"a bad length", reply(id, 3), 2, "Count1=illegal Data!\r\n..MFG:Varnock;\r\n\r\n[Check Printer ID for LPT2]"},
        {"an empty reply", {}, 2, "Count1=No Data!\r\n\r\n[Check Printer ID for LPT2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's WIN.INI before the program starts; IDCheckNum sets the readings
        // for each port.
        plant("C:\\WINDOWS\\WIN.INI", "[Varnock Diagnostics]\r\nIDCheckNum=" + std::to_string(c.num) + "\r\nIDCheckTimer=0\r\n");
        vpd::setup(1).device_id_raw = c.raw;
        const std::string report = RunAutomatic();
        EXPECT_TRUE(Has(report, "[Check Printer ID for LPT1]\r\n" + c.section)) << report;
        // Two readings on three ports make 6 calls, and the ports without a planted reply count as
        // well.
        EXPECT_EQ(Count(vpd::kCallDeviceId), static_cast<std::size_t>(c.num) * 3);  // LPT1 to LPT3
    }
}

TEST_F(ChainTest, ReportPaths) {
    // Unwritable: the box, and the start dialog stays for another name.
    plant("C:\\REP\\LOCKED.LOG", "");
    // The file is planted first, as it has to exist before it can be made read-only.
    set_read_only("C:\\REP\\LOCKED.LOG");
    user::ScriptType(user::Ctl(116, "Diagnostics Start"), "");
    // The dialog doesn't exist yet when this is queued, so its window is looked up when the step
    // runs.
    user::ScriptCall("set the path", [] {
        SetDlgItemText(FindWindow(nullptr, "Diagnostics Start"), 116, "C:\\REP\\LOCKED.LOG");
    });
    user::ScriptClick(user::Ctl(IDOK, "Diagnostics Start"));
    user::ExpectBox(user::Match::Exact("Can not create this report file!"), user::Match::Exact("Error"), IDOK);
    // Comes after the expected box because the steps run in order: the dialog must be free again
    // before it gets the new path.
    user::ScriptCall("another path", [] {
        SetDlgItemText(FindWindow(nullptr, "Diagnostics Start"), 116, "C:\\REP\\report");
    });
    user::ScriptClick(user::Ctl(IDOK, "Diagnostics Start"));
    AnswerPrint(IDNO);
    Start();
    RunToEnd();
    // A name without an extension gets a trailing dot, so "report" becomes "report.".
    EXPECT_TRUE(file_exists("C:\\REP\\report."));
    EXPECT_TRUE(Has(read_file("C:\\REP\\report."), "[Versions]\r\n"));
    // With a path typed in, no report is left at the default place.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\vkdiag.log"));
}

}  // namespace
}  // namespace diagtest
