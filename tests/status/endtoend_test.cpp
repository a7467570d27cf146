// The status road end to end: a document printed through GDI on LPT1 with
// bi-directional communication on starts the real VKSTATUS, which shows the
// job, its pages and the printer's panel text; a read-back from a settings
// window borrows the port while the program lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/statuslink.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "platform/module/module.h"
#include "platform/spooler/spooler.h"
#include "tests/status/fixture.h"
#include "utils/status/vkstatus.h"
#include "utils/status/vkstatus_ids.h"

namespace statustest {
namespace {

using namespace win;

constexpr char kDriver[] = "MORVEXA";
constexpr char kDevice[] = "Varnock KT-9050K series";
constexpr char kTitle[] = "Varnock KT-9050K series on LPT1:";

class StatusRoadTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
        const std::string entry = std::string(kDriver) + ",LPT1:";
        WriteProfileString("devices", kDevice, entry.c_str());
        WriteProfileString("PrinterPorts", kDevice, (entry + ",15,45").c_str());
        WriteProfileString("windows", "device", (std::string(kDevice) + "," + entry).c_str());
        WriteProfileString("Varnock KT-9050K series,LPT1", "Bidi", "1");
        vpd::connect_spooler();
        // Loaded for the whole test, as a settings page keeps it, so the
        // read-back finds its language library.
        driver_ = LoadLibrary("MORVEXA.DRV");
        ASSERT_GE(driver_, 32);
    }
    void TearDown() override {
        EXPECT_TRUE(spool::OpenJobs().empty());
        StatusTest::TearDown();
        if (driver_ >= 32) FreeLibrary(driver_);
    }
    HINSTANCE driver_ = 0;

    static HTASK StatusTask() {
        for (const auto& t : user::Tasks())
            if (t.module == "VKSTATUS") return t.task;
        return 0;
    }
    // The port driver's log by who called: "status 11h", "driver 14h", ...
    static std::vector<std::string> Log(std::size_t from = 0) {
        const HTASK status = StatusTask();
        std::vector<std::string> out;
        const auto& calls = vpd::calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            const auto& c = calls[i];
            if (c.call != vpd::kCallHook && c.call != vpd::kCallRelease && c.call != vpd::kCallTransmit) continue;
            char call[4];
            wsprintf(call, "%02Xh", c.call);
            out.push_back(std::string(c.task == status ? "status " : "driver ") + call);
        }
        return out;
    }
    static std::size_t StatusReads(std::size_t from = 0) {
        std::size_t n = 0;
        const auto& calls = vpd::calls();
        for (std::size_t i = from; i < calls.size(); ++i)
            n += calls[i].task == StatusTask() && calls[i].call == vpd::kCallReceive && calls[i].ax > 0;
        return n;
    }
    static HWND SettingsWindow() {
        WNDCLASS wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "SettingsPage";
        RegisterClass(&wc);
        return CreateWindow("SettingsPage", "page", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
};

TEST_F(StatusRoadTest, JobShowsInTheStatusWindowAndTheReadBackBorrowsThePort) {
    const HDC dc = CreateDC(kDriver, kDevice, "LPT1:", nullptr);
    ASSERT_NE(dc, 0);
    DOCINFO di{sizeof(DOCINFO), "Quarterly report", nullptr};
    ASSERT_GT(StartDoc(dc, &di), 0);

    // The driver started the real program for its port, found its window and told it the job.
    int starts = 0;
    for (const auto& t : user::Tasks())
        if (t.module == "VKSTATUS") {
            ++starts;
            EXPECT_EQ(t.cmd_line, std::string(kTitle) + "1");
            EXPECT_EQ(t.show, SW_SHOWNOACTIVATE);
        }
    ASSERT_EQ(starts, 1);
    const HWND status = FindWindow("VkStatus", kTitle);
    ASSERT_NE(status, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"status 11h", "status 14h", "status 14h", "status 14h", "status 14h"}));
    EXPECT_EQ(Text(status, vkstatus::IDC_JOB), "Quarterly report");
    // The job began at once, so the answer to the request waits unread.
    user::RunFor(1000);
    EXPECT_EQ(Text(status, vkstatus::IDC_PRINTER), "00 Ready");

    // While the job runs and the printer is on line the program reads nothing,
    // even with a status message waiting.
    const std::size_t reads = StatusReads();
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        Rectangle(dc, 100, 100, 400, 300);
        ASSERT_GT(EndPage(dc), 0);
        EXPECT_EQ(Text(status, vkstatus::IDC_PAGE), std::to_string(page + 1)) << "the driver counts the next page";
        vpd::send_unsolicited(1);
        user::RunFor(1000);
    }
    EXPECT_EQ(StatusReads(), reads);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(Text(status, vkstatus::IDC_JOB), "Waiting....");
    EXPECT_EQ(Text(status, vkstatus::IDC_PAGE), "");
    DeleteDC(dc);
    ASSERT_TRUE(spool::OpenJobs().empty());

    // After the job the port opens again: the marker goes and the program reads.
    vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false);
    user::RunFor(2000);
    EXPECT_GT(StatusReads(), reads);
    EXPECT_EQ(Text(status, vkstatus::IDC_PRINTER), "40 PAPER JAM");
    vpd::set_status(1, vpd::kCodeReady, std::nullopt, true);
    user::RunFor(1000);

    // A read-back while the program lives: it lends the port and takes it back.
    const std::size_t mark = vpd::calls().size();
    const HWND page = SettingsWindow();
    ASSERT_EQ(morvexa::RequestPrinterInfo(page, "LPT1:", kDevice, morvexa::kInfoInstalledMemory), 1);
    std::intptr_t value = -1;
    for (int i = 0; i < 50 && value == morvexa::kReplyPending; ++i) {
        user::RunFor(100);
        value = morvexa::ReadPrinterInfoReply(1, morvexa::kInfoInstalledMemory);
    }
    EXPECT_EQ(value, 32768);
    morvexa::EndStatusSession(1);
    EXPECT_EQ(Log(mark), (std::vector<std::string>{"status 12h", "driver 11h", "driver 14h", "driver 12h", "status 11h",
                                                   "status 14h", "status 14h", "status 14h", "status 14h"}));
    user::RunFor(1000);
    EXPECT_EQ(Text(status, vkstatus::IDC_PRINTER), "00 READY");
    for (const auto& c : vpd::calls()) EXPECT_FALSE(c.violation) << "a call on a port its caller does not hold";
    DestroyWindow(page);
}

// The printer answers the driver in chunks and a status message arrives in
// the middle: the program reads nothing while the port is lent, and the
// driver's reply is still read whole.
TEST_F(StatusRoadTest, ReadBackInChunksWithAStatusMessageOnTheWay) {
    ASSERT_GE(WinExec((std::string("vkstatus.exe ") + kTitle + "1").c_str(), SW_SHOWNOACTIVATE), 32u);
    user::RunFor(1000);
    const HWND status = FindWindow("VkStatus", kTitle);
    ASSERT_NE(status, 0);
    vpd::setup(1).chunk_size = 16;
    vpd::setup(1).chunk_interval_ms = 50;
    const HWND page = SettingsWindow();
    const std::size_t reads = StatusReads();
    ASSERT_EQ(morvexa::RequestPrinterInfo(page, "LPT1:", kDevice, morvexa::kInfoInstalledMemory), 1);
    std::intptr_t value = -1;
    for (int i = 0; i < 100 && value == morvexa::kReplyPending; ++i) {
        if (i == 2) vpd::send_unsolicited(1);
        user::RunFor(50);
        value = morvexa::ReadPrinterInfoReply(1, morvexa::kInfoInstalledMemory);
    }
    EXPECT_EQ(value, 32768);
    EXPECT_EQ(StatusReads(), reads);
    morvexa::EndStatusSession(1);
    user::RunFor(1000);
    EXPECT_GT(StatusReads(), reads);
    DestroyWindow(page);
}

}  // namespace
}  // namespace statustest
