// The kit command's default tree: the printer is set up so that the driver
// finds it and reads the settings written for it.
#include "driver/core/devmode.h"
#include "host/printkit/printkit.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/module.h"
#include "tests/support/windows_test.h"

#include <cstring>
#include <filesystem>

namespace {

using namespace win;

// Opens a default tree in a temporary directory, writes one setting into the profile section named
// for the printer on LPT1, then calls the driver's ExtDeviceMode and expects that setting in the
// record it fills. The setting goes in before the driver is loaded, and the layer is reset before
// the tree under it is deleted.
TEST(PrintKit, SettingsWrittenForThePrinterReachTheDriver) {
    const auto home = std::filesystem::temp_directory_path() / ("kit-printkit-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::string error;
    ASSERT_TRUE(kit::printkit::open_default_tree(home, /*win31=*/true, "LPT1:", error)) << error;
    EXPECT_EQ(kit::printkit::printer_section("LPT1:"), std::string(kit::printkit::kDeviceName) + ",LPT1");
    // The section name keeps the port up to its colon or dot, in the case given: lpt2.prn becomes
    // lpt2.
    EXPECT_EQ(kit::printkit::printer_section("lpt2.prn"), std::string(kit::printkit::kDeviceName) + ",lpt2");
    ASSERT_TRUE(WriteProfileString(kit::printkit::printer_section("LPT1:").c_str(), "ColorMatching", "2"));
    const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
    ASSERT_GE(drv, 32);
    auto ext = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    ASSERT_NE(ext, nullptr);
    morvexa::PrivateDevMode dm{};
    ASSERT_EQ(ext(0, drv, &dm, kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 1);
    EXPECT_STREQ(dm.dmDeviceName, kit::printkit::kDeviceName) << "the printer is known by its model's name";
    EXPECT_EQ(dm.wColorMatching, 2);
    FreeLibrary(drv);
    reset_layer();
    std::filesystem::remove_all(home);
}

}  // namespace
