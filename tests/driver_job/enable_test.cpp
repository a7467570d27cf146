// ENABLE and DISABLE as GDI calls them: the GDIINFO, the print mode the
// settings resolve to, what DISABLE frees, and the exported settings entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/core/modstate.h"
#include "platform/module/module.h"
#include "tests/driver_job/fixture.h"

namespace morvexa::test {
namespace {

using Job = DriverTest;
using Job95 = Driver95Test;

// GDIINFO check values, A4 portrait 600 dpi, default colour context.
TEST_F(Job, GdiInfoOfTheDefaultModes) {
    for (const int hpgl : {1, 0}) {
        PrivateDevMode dm = Settings();
        dm.dmPaperSize = DMPAPER_A4;
        dm.bHpgl2 = static_cast<BYTE>(hpgl);
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        const win::GDIINFO& g = dc->info;
        EXPECT_EQ(g.dpRaster, hpgl ? 0x269D : 0x269F) << hpgl;
        EXPECT_EQ(g.dpText, hpgl ? 0x1819 : 0x1809);
        EXPECT_EQ(g.dpHorzRes, 4676);
        EXPECT_EQ(g.dpVertRes, 6764);
        EXPECT_EQ(g.dpHorzSize, 197);
        EXPECT_EQ(g.dpVertSize, 286);
        EXPECT_EQ(g.dpLogPixelsX, 600);
        EXPECT_EQ(g.dpMLoVpt.x, 600);
        EXPECT_EQ(g.dpMLoVpt.y, -600);
        EXPECT_EQ(g.dpDEVICEsize, kPdeviceSizeDc);
        if (hpgl) {
            EXPECT_EQ(g.dpCurves, 0x01FF);
            EXPECT_EQ(g.dpLines, 0x00F2);
            EXPECT_EQ(g.dpPolygonals, 0x00FF);
            EXPECT_EQ(g.dpNumBrushes, 2);
            EXPECT_EQ(g.dpClip, 1);
        }
        EXPECT_EQ(dc->pdev()->text.dwFontMemory, 1684480);
        Delete(dc);
    }
    auto ic = Create("LPT1:", nullptr, win::ENABLE_INFO_CONTEXT);
    ASSERT_TRUE(ic);
    EXPECT_EQ(ic->info.dpDEVICEsize, kPdeviceSizeIc);
    Delete(ic);
}

TEST_F(Job95, GdiInfoBandsHpglPagesOnWindows95) {
    PrivateDevMode dm = Settings();
    dm.dmPaperSize = DMPAPER_A4;
    auto dc = Create("LPT1:", &dm);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->info.dpRaster, 0x269F);
    Delete(dc);
}

TEST_F(Job, DisableFreesEverything) {
    const std::string before = new_resources();
    for (const int hpgl : {0, 1}) {
        PrivateDevMode dm = Settings();
        dm.bHpgl2 = static_cast<BYTE>(hpgl);
        dm.dmOrientation = 2;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        EXPECT_EQ(PrintBlank(*dc, "doc", 2), 1);
        auto ic = Create("LPT1:", &dm, win::ENABLE_INFO_CONTEXT);
        ASSERT_TRUE(ic);
        Delete(ic);
        Delete(dc);
    }
    EXPECT_EQ(new_resources(), before);
    EXPECT_EQ(gModule.enable.cContexts, 0);
}

// GDI and applications take the settings through the exported EXTDEVICEMODE;
// it gives the record ENABLE would take, and refuses the dialog it does not have.
TEST_F(Job, ExportedExtDeviceModeGivesTheSettingsAndRefusesTheDialog) {
    auto ext = win::module::get_proc<std::remove_pointer_t<win::ExtDeviceModeProc>>(driver_, "EXTDEVICEMODE",
                                                                                    win::driver_sig::EXTDEVICEMODE);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext(0, driver_, nullptr, kDevice, "LPT1:", nullptr, nullptr, 0), 407);
    std::vector<std::uint8_t> out(407, 0);
    ASSERT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY), 1);
    const PrivateDevMode want = Settings();
    EXPECT_EQ(std::memcmp(out.data(), &want, 407), 0);
    EXPECT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY | win::DM_PROMPT), -1);
}

// DEVICECAPABILITIES answers the papers of the printer's paper set, so that an
// application offers only what ENABLE can lay out.
TEST_F(Job, ExportedDeviceCapabilitiesListsThePapersOfTheSet) {
    auto caps = win::module::get_proc<std::remove_pointer_t<win::DeviceCapabilitiesProc>>(
        driver_, "DEVICECAPABILITIES", win::driver_sig::DEVICECAPABILITIES);
    ASSERT_NE(caps, nullptr);
    const win::DWORD n = caps(kDevice, "LPT1:", win::DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 64u);
    std::vector<win::WORD> papers(n);
    EXPECT_EQ(caps(kDevice, "LPT1:", win::DC_PAPERS, reinterpret_cast<win::LPSTR>(papers.data()), nullptr), n);
    for (win::WORD code : {1, 9})  // Letter and A4 are in every set
        EXPECT_NE(std::find(papers.begin(), papers.end(), code), papers.end()) << code;
    for (win::WORD code : papers) {
        PrivateDevMode dm = Settings();
        dm.dmPaperSize = static_cast<std::int16_t>(code);
        dm.dmFields |= DM_PAPERSIZE;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc) << "ENABLE lays out every paper it offers: " << code;
        Delete(dc);
    }
    EXPECT_EQ(caps(kDevice, "LPT1:", 0x7FFF, nullptr, nullptr), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace morvexa::test
