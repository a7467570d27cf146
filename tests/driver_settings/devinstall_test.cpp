// DEVINSTALL: the printer's settings section follows it to a port.
#include <string>

#include "driver/core/drvfile.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/user/layer.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

using win::user::ExpectBox;
using win::user::Match;

// Calls DEVINSTALL with an old and a new port and then looks at which keys the WIN.INI sections
// hold. SetUp plants the model's section for LPT2 and fetches the entry from the loaded driver. On
// 3.1 an install fills the device's section and a port change moves it; on 95 the sections stay as
// they are and just the warning appears. A test that expects the warning must script the box
// before the call, because the call shows it.
constexpr const char kSoftFontWarning[] =
    "Soft fonts are installed on the previous port. Install them again on the new port with the font installer.";

template <class Base>
class DevInstallT : public Base {
protected:
    // The base comes first: it loads the driver that get_proc searches.
    void SetUp() override {
        Base::SetUp();
        win::user::SetFailureHandler([](const std::string& r) { ADD_FAILURE() << r; });
        // What an installer leaves for the model on LPT2, the cartridges and
        // font count included, and an empty value.
        this->plant("C:\\WINDOWS\\WIN.INI",
                    "[MORVEXA,LPT2]\r\nModelIndex=0\r\nCopies=2\r\nOrientation=2\r\nFontChangeCount=4\r\n"
                    "CartSlot1=3\r\nCartSlot8=1\r\nScale=\r\nSoftFonts=2\r\n");
        proc_ = win::module::get_proc<std::remove_pointer_t<win::DevInstallProc>>(this->driver_, "DEVINSTALL",
                                                                                  win::driver_sig::DEVINSTALL);
        // Fatal, because a failure here keeps the test body from calling through a null pointer.
        ASSERT_NE(proc_, nullptr);
        EXPECT_NE((win::module::get_proc<std::remove_pointer_t<win::DeviceModeProc>>(this->driver_, "DEVICEMODE",
                                                                                   win::driver_sig::DEVICEMODE)),
                  nullptr);
    }
    void TearDown() override {
        // A scripted box that never appeared is still counted here and fails the test.
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        Base::TearDown();
    }
    // A null key name makes GetProfileString list the section's keys, each ended by a NUL. Turning
    // the NULs into spaces gives "Copies Orientation " for two keys, and an empty or absent
    // section gives "".
    std::string Section(const char* section) {
        char list[1024] = {};
        const auto n = win::GetProfileString(section, nullptr, "", list, sizeof list);
        std::string out;
        for (int i = 0; i < n; ++i) {
            if (list[i] == '\0') {
                out += ' ';
                continue;
            }
            out += list[i];
        }
        return out;
    }
    win::DevInstallProc proc_ = nullptr;
};

using DevInstall = DevInstallT<SettingsTest>;
using DevInstall95 = DevInstallT<Settings95Test>;

TEST_F(DevInstall, InstallCopiesTheModelsSettingsOnce) {
    const DevModeBytes junk{};
    // A stale record planted for the new port. The install has to remove it, or it would hide the
    // settings just copied.
    win::SetEnvironment("Varnock KT-9050K series,LPT2", junk.data(), kDevModeBytes);
    EXPECT_EQ(proc_(0, kDevice, nullptr, "LPT2:"), 1);
    // Three of the eight planted keys arrive. The font count, cartridges, soft fonts and the empty
    // Scale stay behind, and ModelIndex comes last although it was planted first.
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT2"), "Copies Orientation ModelIndex ");
    BYTE probe[8];
    EXPECT_EQ(win::GetEnvironment("Varnock KT-9050K series,LPT2", probe, sizeof probe), 0);
    // A second install finds the section filled and leaves it.
    win::WriteProfileString("Varnock KT-9050K series,LPT2", "Copies", "5");
    EXPECT_EQ(proc_(0, kDevice, nullptr, "LPT2:"), 1);
    EXPECT_EQ(win::GetProfileInt("Varnock KT-9050K series,LPT2", "Copies", std::int16_t{0}), 5);
}

TEST_F(DevInstall, AnotherNameOrNoModelCopiesNothing) {
    EXPECT_EQ(proc_(0, "Other printer", nullptr, "LPT2:"), 1);
    EXPECT_EQ(Section("Other printer,LPT2"), "");
    EXPECT_EQ(proc_(0, kDevice, nullptr, "LPT3:"), 1) << "no ModelIndex on LPT3";
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT3"), "");
    // Without a device name the answer is -1; finding nothing to copy still counts as success, 1.
    EXPECT_EQ(proc_(0, nullptr, nullptr, nullptr), -1);
}

TEST_F(DevInstall, APortChangeMovesTheSectionAndWarns) {
    win::WriteProfileString("Varnock KT-9050K series,LPT2", "Copies", "4");
    // The font count belongs to the old port: the move carries Copies over and drops this key.
    win::WriteProfileString("Varnock KT-9050K series,LPT2", "FontChangeCount", "9");
    ExpectBox(Match::Exact(kSoftFontWarning), Match::Exact("Varnock KT-9050K"), win::MB_ICONWARNING, win::IDOK);
    EXPECT_EQ(proc_(0, kDevice, "LPT2:", "LPT1:"), 1);
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT1"), "Copies ");
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT2"), "");
    // Ports are compared without regard to case. Taken as different, LPT1 would be moved onto
    // itself and its section could be lost.
    EXPECT_EQ(proc_(0, kDevice, "LPT1:", "lpt1:"), 1) << "the same port: nothing";
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT1"), "Copies ");
    // With no new port the old section is deleted and nothing takes its place.
    EXPECT_EQ(proc_(0, kDevice, "LPT1:", nullptr), 1);
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT1"), "");
}

TEST_F(DevInstall95, NeverCopiesOnlyWarns) {
    EXPECT_EQ(proc_(0, kDevice, nullptr, "LPT2:"), 1);
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT2"), "");
    win::WriteProfileString("Varnock KT-9050K series,LPT2", "Copies", "4");
    ExpectBox(Match::Exact(kSoftFontWarning), Match::Any(), win::MB_ICONWARNING, win::IDOK);
    EXPECT_EQ(proc_(0, kDevice, "LPT2:", "LPT1:"), 1);
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT1"), "");
    // The section is still at the old port, so the warning does not depend on a move.
    EXPECT_EQ(Section("Varnock KT-9050K series,LPT2"), "Copies ");
}

}  // namespace
}  // namespace morvexa::test
