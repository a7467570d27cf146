// The diagnostics program on a fresh Windows 95 tree: the system files, the
// driver MORVEXA.DRV and VKDIAG.EXE in the system directory, the simulated
// port driver and printers, the virtual clock, the layer's failures collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/system.h"
#include "platform/module/embedded.h"
#include "platform/module/standins.h"
#include "platform/parport/parport.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"
#include "tests/support/windows_test.h"
#include "utils/diag/vkdiag.h"

namespace diagtest {

// A [Devices] section with a driver that has a version, one that is not a
// module and one line without '='.
constexpr char kWinIni[] =
    "[windows]\r\nload=\r\nrun=\r\ndevice=Varnock KT-9050K series,MORVEXA,LPT1:\r\n\r\n"
    "[Varnock Diagnostics]\r\nIDCheckNum=2\r\nIDCheckTimer=100\r\n\r\n"
    "[Devices]\r\nVarnock KT-9050K series=MORVEXA,LPT1:\r\nGeneric / Text Only=TTY,FILE:\r\nlonely line\r\n\r\n"
    "[PrinterPorts]\r\nVarnock KT-9050K series=MORVEXA,LPT1:,15,45\r\n";

class DiagTest : public kit::test::Windows95Test {
protected:
    void SetUp() override {
        Windows95Test::SetUp();
        win::user::SetFailureHandler([](const std::string&) {});
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
        ASSERT_TRUE(win::module::install_embedded("VKDIAG.EXE", "C:\\WINDOWS\\SYSTEM"));
        plant("C:\\WINDOWS\\WIN.INI", kWinIni);
        remove("C:\\WINDOWS\\SYSTEM.INI");
    }
    void TearDown() override {
        for (win::HWND h; (h = win::FindWindow(vkdiag::kClassName, nullptr)) != 0;) {
            win::DestroyWindow(h);
            win::user::Pump();
        }
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        WindowsTest::TearDown();
    }

    // The golden set-up: LPT1 a byte-mode printer with an ECP chip, LPT2
    // without an address, LPT3 on the network.
    static void GoldenPorts() {
        win::vpd::setup(1).port_mode = 1;
        win::vpd::setup(1).ecp = true;
        win::BYTE* bios = win::BiosDataArea();
        bios[0x0A] = 0;
        bios[0x0B] = 0;
        win::set_network_connection("LPT3", "\\\\SERVER\\LASER");
    }

    // Starts VKDIAG with a command line; the start dialog (automatic mode)
    // is answered by the script steps the test queued before.
    static void Start(const std::string& line = "") {
        const std::string cmd = "vkdiag.exe" + (line.empty() ? "" : " " + line);
        ASSERT_GE(win::WinExec(cmd.c_str(), win::SW_SHOWNORMAL), 32u);
    }
    // Queues the answer to the Print question, which comes once the editor
    // has been started (after the chain's timers).
    static void AnswerPrint(win::INT16 answer) {
        const std::size_t before = EditorStarts();
        win::user::ScriptWaitUntil("the editor started", [before] { return EditorStarts() > before; });
        win::user::ExpectBox(win::user::Match::Exact("Do you wish to print the log file now?"),
                             win::user::Match::Exact("Print"), answer);
    }
    static std::size_t EditorStarts() {
        std::size_t n = 0;
        for (const auto& e : win::user::ExecCalls()) n += e.caller == "VKDIAG" && e.result > 31;
        return n;
    }
    static win::HWND Window() { return win::FindWindow(vkdiag::kClassName, nullptr); }

    // Runs until the program has ended (bounded virtual time).
    static void RunToEnd(win::DWORD ms = 60000) {
        for (win::DWORD t = 0; t < ms && Window() != 0; t += 100) win::user::RunFor(100);
        win::user::RunScript();
    }

    static std::vector<std::string> CallNames() {
        std::vector<std::string> out;
        for (const auto& c : win::vpd::calls()) {
            char t[32];
            std::snprintf(t, sizeof t, "%02Xh", c.call);
            std::string s = t;
            if (c.call == win::vpd::kCallHookEx || c.call == win::vpd::kCallHook || c.call == win::vpd::kCallRelease ||
                c.call == win::vpd::kCallDeviceId) {
                std::snprintf(t, sizeof t, " %04X", c.bx);
                s += t;
            }
            if (c.call == win::vpd::kCallHookEx || c.call == win::vpd::kCallHook) s += " -> " + std::to_string(c.ax);
            out.push_back(s);
        }
        return out;
    }
    static void ExpectNoPortHeld() {
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(win::vpd::holder(n), nullptr) << "LPT" << n;
    }
};

}  // namespace diagtest
