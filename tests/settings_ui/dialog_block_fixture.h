// The driver's settings dialogs on a work block of their own: a fresh tree
// with the driver, its two libraries and the "no lock" file installed and the
// driver loaded; a Windows 3.1 work block whose current record the dialogs
// edit; a dialog of the language library run modally with the block as its
// parameter while the script's steps run.
#pragma once

#include <cstring>
#include <memory>

#include "driver/core/modstate.h"
#include "driver/ui/settings_ui.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/dialogs/fixture.h"

namespace settingstest {

class SettingsDialogTest : public dlgtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        for (const char* file : {"MORVEXLX.DLL", "MORVEXPX.DLL", "MORVEXA.DRV", "vkcolor.dat"})
            ASSERT_TRUE(win::module::install_embedded(file, "C:\\WINDOWS\\SYSTEM")) << file;
        driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        ASSERT_GE(driver_, 32);
        block_ = std::make_unique<morvexa::SettingsWorkBlock31>();
        std::memset(block_.get(), 0, sizeof *block_);
    }
    void TearDown() override {
        if (driver_ >= 32) win::FreeLibrary(driver_);
        DialogTest::TearDown();
    }
    morvexa::PrivateDevMode& Dm() { return block_->current; }
    win::INT16 RunDialog(win::WORD id, win::face16::DLGPROC proc) {
        return win::DialogBoxParam(morvexa::gModule.startup.gLanguageLibrary, win::MAKEINTRESOURCE(id), 0, proc,
                                   reinterpret_cast<win::LPARAM>(block_.get()));
    }
    win::HINSTANCE driver_ = 0;
    std::unique_ptr<morvexa::SettingsWorkBlock31> block_;
};

}  // namespace settingstest
