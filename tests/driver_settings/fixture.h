// The driver loaded in a fresh tree (3.1 or 95), for the settings entries.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/core/devmode.h"
#include "driver/ui/devmode_fns.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

constexpr const char kDevice[] = "Varnock KT-9050K series";

template <class Base>
class SettingsTestT : public Base {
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
        driver_ = 0;
        EXPECT_EQ(this->new_resources(), "") << "every work block and file is given back";
        Base::TearDown();
    }
    // The printer's record as DM_COPY hands it out.
    PrivateDevMode Current(const char* port = "LPT1:") {
        PrivateDevMode dm{};
        EXPECT_EQ(EXTDEVICEMODE(0, 0, &dm, kDevice, port, nullptr, nullptr, DM_COPY), 1);
        return dm;
    }
    win::HINSTANCE driver_ = 0;
};

using SettingsTest = SettingsTestT<kit::test::WindowsTest>;
using Settings95Test = SettingsTestT<kit::test::Windows95Test>;

// A field of the packed record as a value: the checks bind references, which
// a packed field cannot give.
template <class T>
T V(T value) {
    return value;
}

inline bool SameBytes(const PrivateDevMode& a, const PrivateDevMode& b) {
    return ToBytes(a) == ToBytes(b);
}

}  // namespace morvexa::test
