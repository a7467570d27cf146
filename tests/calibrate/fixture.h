// The calibration program started as the driver's device page starts it, by
// WinExec in a fresh tree on the virtual clock, driven by scripted input.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/kernel.h"
#include "platform/module/embedded.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"
#include "utils/calibrate/tintarol.h"

namespace caltest {

using namespace win;

// Runs the program in a simulated Windows and lets a test steer it by keys, clicks or direct
// messages. SetUp installs the system files and the program and counts the GDI objects. Start
// launches the program and stores its window and instance, which the other helpers rely on, so it
// has to come first. S reads the program's live state and Dat its saved file. ExpectEndedClean
// compares the GDI objects with SetUp's count, and TearDown turns failures collected by the user
// layer into test failures.
constexpr const char* kDat = "C:\\WINDOWS\\SYSTEM\\tintarol.dat";

// Pushes one byte at a time, so zero bytes inside a record stay in the string; building it from a
// C string would stop at the first one.
inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// A typical saved calibration: black 10, gamma 2.2, grey four times, flag 0.
inline const std::string kExample = Bytes({0x56, 0x4B, 0x4D, 0x43, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00,
                                           0xCD, 0xCC, 0x0C, 0x40, 0xCD, 0xCC, 0x0C, 0x40, 0xCD, 0xCC, 0x0C, 0x40,
                                           0xCD, 0xCC, 0x0C, 0x40, 0x00, 0x00});
// Black 0 and gamma 1.0 in all four channels, flag 1. The values are little-endian: 00 00 80 3F is
// 0x3F800000, the float 1.0.
inline const std::string kDefaults = Bytes({0x56, 0x4B, 0x4D, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,
                                            0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                                            0x01, 0x00});

// The array references accept exactly four values each, one per channel. The string is built with
// an explicit length, so zeros in the record do not cut it short.
inline std::string Record(const WORD (&black)[4], const float (&gamma)[4], WORD flag = 0) {
    tintarol::MonitorCalibration r{};
    std::memcpy(r.achMagic, "VKMC", 4);
    for (int i = 0; i < 4; ++i) r.awBlackLevel[i] = black[i], r.aflGamma[i] = gamma[i];
    r.wIsDefault = flag;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class CalibrationTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        user::SetFailureHandler([](const std::string&) {});
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("TINTAROL.EXE", tree::system_dir()));
        objects_before_ = gdi::screen::LiveObjects();
    }
    void TearDown() override {
        for (auto& f : user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        EXPECT_EQ(gdi::screen::LiveDcs(), 0u) << "a DC was not released";
        WindowsTest::TearDown();
    }

    // Starts the program as the driver's device page does and runs it until it waits.
    HWND Start(const std::string& args = "") {
        const std::string line = "C:\\WINDOWS\\SYSTEM\\tintarol.exe" + (args.empty() ? "" : " " + args);
        last_instance_ = WinExec(line.c_str(), SW_SHOWNORMAL);
        EXPECT_GE(last_instance_, 32u) << line;
        user::Pump();
        main_ = FindWindow(tintarol::kClassName, nullptr);
        return main_;
    }
    const tintarol::State& S() const {
        const tintarol::State* s = tintarol::StateOf(main_);
        EXPECT_NE(s, nullptr) << "the program's window is gone";
        // Returned after the failure above, so the caller's comparisons run on default values
        // instead of dereferencing null.
        static const tintarol::State none;
        return s ? *s : none;
    }
    HWND Item(int id) const { return GetDlgItem(main_, static_cast<INT16>(id)); }
    std::string TextOf(int id) const {
        char buf[300] = {};
        GetWindowText(Item(id), buf, sizeof buf);
        return buf;
    }
    bool Running() const {
        for (const auto& t : user::Tasks())
            if (t.instance == last_instance_) return t.running;
        return false;
    }
    // Keys and clicks, run through the program's own message loop.
    void Press(INT16 vk, int mods = 0) {
        // Scripting only queues the key and RunScript plays it. A key that opens a message box
        // needs its ExpectBox queued in between, so such tests call the two steps themselves.
        user::ScriptPress(vk, mods);
        user::RunScript();
    }
    void Click(int id) {
        user::ScriptClick(user::Ctl(id, tintarol::kClassName));
        user::RunScript();
    }
    void Command(int id) {
        // Sent straight to the window, without a control handle, so a command can be tried even
        // where its button is hidden or disabled.
        SendMessage(main_, WM_COMMAND, static_cast<UINT16>(id), 0);
        user::Pump();
    }
    int FocusId() const { return GetFocus() ? GetDlgCtrlID(GetFocus()) : -1; }
    bool IsDefault(int id) const { return (GetWindowLong(Item(id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON; }
    // After every end: the program's window, timers and GDI objects are gone.
    void ExpectEndedClean() {
        user::Pump();
        EXPECT_FALSE(Running());
        EXPECT_EQ(FindWindow(tintarol::kClassName, nullptr), 0);
        EXPECT_EQ(gdi::screen::LiveObjects(), objects_before_) << "a GDI object of the program was left";
    }
    template <class F>
    void ExpectEndedCleanAfter(F&& action) {
        action();
        ExpectEndedClean();
    }
    void scroll_to(int bar, int pos) {
        // Win16 layout: lParam carries the position in its low word and the bar's handle in its
        // high word.
        SendMessage(main_, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(static_cast<WORD>(pos), Item(bar)));
        user::Pump();
    }
    // The marker keeps a missing file distinct from an empty one.
    std::string Dat() const { return file_exists(kDat) ? read_file(kDat) : std::string("<none>"); }

    HWND main_ = 0;
    UINT16 last_instance_ = 0;
    std::size_t objects_before_ = 0;
};

}  // namespace caltest
