// The dialog tests' fixture with the driver loaded: the system files, the
// language library and MORVEXA.DRV in the tree, the driver's start-up run
// (its control classes registered, its tuning keys read).
#pragma once

#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/dialog/layer.h"
#include "tests/dialogs/fixture.h"

namespace settingstest {

template <class Base>
class WithDriver : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
        driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        ASSERT_GE(driver_, 32);
    }
    void TearDown() override {
        if (driver_ >= 32) win::FreeLibrary(driver_);
        Base::TearDown();
    }
    win::HINSTANCE driver_ = 0;
};

using DriverDialogTest = WithDriver<dlgtest::DialogTest>;
using DriverDialog95Test = WithDriver<dlgtest::Dialog95Test>;

}  // namespace settingstest

#include <memory>
#include <string>

#include "driver/core/modstate.h"
#include "driver/ui/settings_ui.h"

namespace settingstest {

// One settings page of the Windows 3.1 templates in a frame of the test's
// own, over a work block of its own (the frame's module pointer), run
// modally: the page's Cancel button (command 10001 to the frame) or
// IDCANCEL ends it.
class PageHost31Test : public DriverDialogTest {
protected:
    void SetUp() override {
        DriverDialogTest::SetUp();
        block_ = std::make_unique<morvexa::SettingsWorkBlock31>();
        std::memcpy(block_->current.dmDeviceName, "Varnock KT-9050K series", 24);
        block_->current.dmSize = 148;
        morvexa::gModule.settings.workBlock = block_.get();
    }
    void TearDown() override {
        morvexa::gModule.settings.workBlock = nullptr;
        DriverDialogTest::TearDown();
    }
    morvexa::PrivateDevMode& record() { return block_->current; }

    // The page's controls, found in the test's frame "Settings".
    static win::HWND Control(int id) { return win::user::Resolve(win::user::Ctl(id, "Settings")); }
    static std::string Text(int id) {
        char text[256] = {};
        if (const win::HWND h = Control(id)) win::GetWindowText(h, text, sizeof text);
        return text;
    }
    static void Click(int id) { win::user::ScriptClick(win::user::Ctl(id, "Settings")); }
    static void Type(int id, const std::string& text) { win::user::ScriptType(win::user::Ctl(id, "Settings"), text); }

    static win::BOOL16 FrameProc(win::HWND h, win::UINT16 msg, win::UINT16 wp, win::LPARAM lp) {
        switch (msg) {
            case win::WM_INITDIALOG: {
                const auto* t = reinterpret_cast<const std::pair<win::WORD, win::face16::DLGPROC>*>(lp);
                const win::HWND page = win::CreateDialog(morvexa::gModule.startup.gLanguageLibrary,
                                                         win::MAKEINTRESOURCE(t->first), h, t->second);
                if (page) win::ShowWindow(page, win::SW_SHOW);
                return win::TRUE;
            }
            case win::WM_COMMAND:
                if (wp == win::IDCANCEL || wp == 10001) win::EndDialog(h, win::IDCANCEL);
                return win::TRUE;
            default: return win::FALSE;
        }
    }
    // Runs page template `id` with `proc` until the script ends it.
    win::INT16 RunPage(win::WORD id, win::face16::DLGPROC proc) {
        auto t = dlgtest::dialog({}, "Settings");
        t.cx = 360;
        t.cy = 260;
        std::pair<win::WORD, win::face16::DLGPROC> what{id, proc};
        return run(t, &FrameProc, reinterpret_cast<win::LPARAM>(&what));
    }
    std::unique_ptr<morvexa::SettingsWorkBlock31> block_;
};

}  // namespace settingstest
