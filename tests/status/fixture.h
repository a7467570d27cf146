// The status program on a fresh Windows tree: VKSTATUS.EXE installed in the
// system directory, the simulated printers on LPT1 to LPT3, the virtual clock,
// the layer's failures collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/gdiscreen/screen.h"
#include "platform/module/embedded.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"
#include "tests/support/windows_test.h"

namespace statustest {

class StatusTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        win::user::SetFailureHandler([](const std::string&) {});
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("VKSTATUS.EXE", "C:\\WINDOWS\\SYSTEM"));
    }
    void TearDown() override {
        // Programs still running end with the test.
        for (win::HWND h; (h = win::FindWindow("VkStatus", nullptr)) != 0;) {
            win::SendMessage(h, win::WM_DESTROY, 0, 0);
            win::user::Pump();
            if (win::IsWindow(h)) win::DestroyWindow(h);
        }
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        WindowsTest::TearDown();
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure while resetting: " << f;
    }

    // Starts the program as the driver does and returns its window.
    static win::HWND Start(const std::string& line) {
        const std::string cmd = "vkstatus.exe " + line;
        EXPECT_GE(win::WinExec(cmd.c_str(), win::SW_SHOWNOACTIVATE), 32u) << line;
        win::user::RunScript();  // the boxes of the start, if any
        return Window(line.substr(0, line.find(':') + 1));
    }
    static win::HWND Window(const std::string& title) { return win::FindWindow("VkStatus", title.c_str()); }

    static std::string Text(win::HWND status, int id) {
        char buffer[256] = {};
        win::GetDlgItemText(status, static_cast<win::INT16>(id), buffer, sizeof buffer);
        return buffer;
    }

    // The port driver calls of the program (its data segment), one text each:
    // "11h", "14h <bytes>", ...
    static std::vector<win::vpd::CallRecord> CallsOf(const void* caller, win::WORD call = 0xFFFF) {
        std::vector<win::vpd::CallRecord> out;
        for (const auto& c : win::vpd::calls())
            if ((caller == nullptr || c.caller == caller) && (call == 0xFFFF || c.call == call)) out.push_back(c);
        return out;
    }
    static std::vector<std::string> Sends(win::WORD port = 0) {
        std::vector<std::string> out;
        for (const auto& c : win::vpd::calls())
            if (c.call == win::vpd::kCallTransmit && (port == 0 || c.bx == port)) out.emplace_back(c.bytes.begin(), c.bytes.end());
        return out;
    }
    static std::string Ini(const char* key) {
        char buffer[64] = {};
        win::GetProfileString("VkStatus", key, "", buffer, sizeof buffer);
        return buffer;
    }
};

}  // namespace statustest
