// The dialog tests' fixture with the driver loaded: the system files, the
// language library and MORVEXA.DRV in the tree, the driver's start-up run
// (its control classes registered, its tuning keys read).
#pragma once

#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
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
