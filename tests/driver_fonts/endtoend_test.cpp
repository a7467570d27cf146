// The font list as GDI gets it: information contexts of the kit's driver
// with soft fonts and a cartridge installed for the port share one summary,
// and a later context takes it from the cache file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/fontdata.h"
#include "driver/ui/devmode_fns.h"
#include "host/printkit/printkit.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {
namespace {

class FontListThroughGdi : public kit::test::WindowsTest {
protected:
    // A failed ASSERT leaves this function at once, so later installs are skipped and the test
    // body does not run.
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    }
    // Reads the font count from the summary in the module's shared slot, or -1 when the slot's
    // handle cannot be locked. The unlock is skipped in that case, which keeps the lock count
    // balanced.
    static int SlotFonts() {
        const win::HANDLE h = gModule.fonts.hSummarySlot;
        const auto* s = static_cast<const FontSummaryHeader*>(win::GlobalLock(h));
        const int n = s != nullptr ? s->nFonts : -1;
        if (s != nullptr) win::GlobalUnlock(h);
        return n;
    }
};

// Runs in two phases over one WIN.INI setup. Two contexts live at the same time must end up with
// the same summary handle; after both are gone and the metrics files are deleted, a third context
// must still report the full list. The settings in dm are the same for all three, so the list
// asked for does not change between the phases.
TEST_F(FontListThroughGdi, ContextsShareTheListAndALaterOneReadsTheCache) {
    kit::test::PfmSpec a, b;
    a.face = "Soft One";
    b.face = "Soft Two";
    plant("C:\\PCLFONTS\\ONE.PFM", kit::test::build_pfm(a));
    plant("C:\\PCLFONTS\\TWO.PFM", kit::test::build_pfm(b));
    kit::test::PcmSpec pcm;
    kit::test::PfmSpec c1, c2;
    c1.face = "Cart One";
    c2.face = "Cart Two";
    pcm.pfms = {kit::test::build_pfm(c1), kit::test::build_pfm(c2)};
    plant("C:\\PCLFONTS\\CART.PCM", kit::test::build_pcm(pcm));
    // The present contents are kept in front of the new sections, since plant is given the whole
    // text of the file.
    const std::string win = file_exists("C:\\WINDOWS\\WIN.INI") ? ini() : std::string();
    // Soft fonts and the cartridge are declared in the driver's port section, but the slot
    // assignment sits in the device's section: CartSlot1 holds 3, which selects Cartridge3.
    // TWO.SFP is named without being planted, and Soft Two is still expected in the count.
    plant("C:\\WINDOWS\\WIN.INI",
          win + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFonts", "2"},
                                                        {"SoftFont1", "C:\\PCLFONTS\\ONE.PFM"},
                                                        {"SoftFont2", "C:\\PCLFONTS\\TWO.PFM,C:\\PCLFONTS\\TWO.SFP"},
                                                        {"Cartridge3", "C:\\PCLFONTS\\CART.PCM"}}) +
              kit::test::ini_section(std::string(kit::printkit::kDeviceName) + ",LPT1",
                                     {{"CartCount", "1"}, {"CartSlot1", "3"}}));
    const win::HINSTANCE drv = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    // LoadLibrary reports failure as a value below 32, so a test against 0 would miss errors.
    ASSERT_GE(drv, 32);
    PrivateDevMode dm{};
    ASSERT_EQ(EXTDEVICEMODE(0, drv, &dm, kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 1);

    const win::HDC first = win::CreateIC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", &dm);
    ASSERT_NE(first, 0);
    const win::HANDLE shared = gModule.fonts.hSummarySlot;
    // 68 resident fonts, two soft fonts and the two fonts of the cartridge make 72, the number the
    // third context must reach again.
    EXPECT_EQ(SlotFonts(), 68 + 2 + 2);
    const win::HDC second = win::CreateIC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", &dm);
    ASSERT_NE(second, 0);
    EXPECT_EQ(gModule.fonts.hSummarySlot, shared);
    const auto* s = static_cast<const FontSummaryHeader*>(win::GlobalLock(shared));
    // One reference for each open context; the lock taken here to read the header is not part of
    // this count.
    EXPECT_EQ(s->wRefCount, 2);
    win::GlobalUnlock(shared);
    win::DeleteDC(first);
    win::DeleteDC(second);
    // An empty slot proves that the last context let the summary go. Without this, the third
    // context could be served from memory and the cache would go untested.
    EXPECT_EQ(gModule.fonts.hSummarySlot, 0);

    // With the metrics files gone, the list can only come from the cache file.
    remove("C:\\PCLFONTS\\ONE.PFM");
    remove("C:\\PCLFONTS\\TWO.PFM");
    remove("C:\\PCLFONTS\\CART.PCM");
    const win::HDC third = win::CreateIC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", &dm);
    ASSERT_NE(third, 0);
    EXPECT_EQ(SlotFonts(), 72);
    const std::string cache = read_file("C:\\WINDOWS\\FS5LPT1.PCL");
    EXPECT_EQ(cache[152], 1);  // one entry
    // The context goes before the library, as the driver's code must still be loaded while its
    // context is being deleted.
    win::DeleteDC(third);
    win::FreeLibrary(drv);
}

}  // namespace
}  // namespace morvexa::test
