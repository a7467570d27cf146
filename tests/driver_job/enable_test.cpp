// ENABLE and DISABLE as GDI calls them: the GDIINFO, the print mode the
// settings resolve to, what DISABLE frees, and the exported settings entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "driver/core/modstate.h"
#include "driver/ui/settings_ui.h"
#include "platform/module/module.h"
#include "platform/dialog/layer.h"
#include "platform/user/layer.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/driver_job/fixture.h"

namespace morvexa::test {
namespace {

using Job = DriverTest;
using Job95 = Driver95Test;

// GDIINFO check values, A4 portrait 600 dpi, default colour context.
TEST_F(Job, GdiInfoOfTheDefaultModes) {
    // The two modes differ in dpRaster by one bit, 0x269D against 0x269F: bit 0002h is RC_BANDING,
    // the bit PrintBlank tests to choose between NEXTBAND and NEWFRAME. In dpText, HP-GL/2 adds
    // 0010h, TC_CR_ANY, character rotation by any angle.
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
        // The millimetres are cut, not rounded: 4676 pixels at 600 dpi are 197.95 mm and give 197;
        // 6764 are 286.3 mm and give 286.
        EXPECT_EQ(g.dpHorzSize, 197);
        EXPECT_EQ(g.dpVertSize, 286);
        EXPECT_EQ(g.dpLogPixelsX, 600);
        EXPECT_EQ(g.dpMLoVpt.x, 600);
        // The sign is negative because y grows upwards in the metric mapping modes and downwards
        // on the device.
        EXPECT_EQ(g.dpMLoVpt.y, -600);
        EXPECT_EQ(g.dpDEVICEsize, kPdeviceSizeDc);
        if (hpgl) {
            EXPECT_EQ(g.dpCurves, 0x01FF);
            EXPECT_EQ(g.dpLines, 0x00F2);
            EXPECT_EQ(g.dpPolygonals, 0x00FF);
            EXPECT_EQ(g.dpNumBrushes, 2);
            EXPECT_EQ(g.dpClip, 1);
        }
        // 1684480 is (2 * 945 - 245) * 1024, the budget ResolutionRules checks below, here with no
        // page reserve taken off.
        EXPECT_EQ(dc->pdev()->text.dwFontMemory, 1684480);
        Delete(dc);
    }
    // An information context without a caller's record announces its own block size, and Create
    // allocates whatever size ENABLE announced.
    auto ic = Create("LPT1:", nullptr, win::ENABLE_INFO_CONTEXT);
    ASSERT_TRUE(ic);
    EXPECT_EQ(ic->info.dpDEVICEsize, kPdeviceSizeIc);
    Delete(ic);
}

// bHpgl2 stays as Settings gives it, yet dpRaster has the value that the other fixture shows only
// with bHpgl2 at 0. The banding bit is set, so a caller must drive these pages with NEXTBAND.
TEST_F(Job95, GdiInfoBandsHpglPagesOnWindows95) {
    PrivateDevMode dm = Settings();
    dm.dmPaperSize = DMPAPER_A4;
    auto dc = Create("LPT1:", &dm);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->info.dpRaster, 0x269F);
    Delete(dc);
}

TEST_F(Job, DisableFreesEverything) {
    // The snapshot is taken before the first context, so whatever either pass leaves behind shows
    // up as a difference in the text at the end.
    const std::string before = new_resources();
    for (const int hpgl : {0, 1}) {
        PrivateDevMode dm = Settings();
        dm.bHpgl2 = static_cast<BYTE>(hpgl);
        dm.dmOrientation = 2;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        // Two pages are printed so that what is allocated during a job is counted too, not only
        // what ENABLE itself takes.
        EXPECT_EQ(PrintBlank(*dc, "doc", 2), 1);
        // The information context is made while the printing context still exists, so DISABLE has
        // to release one without disturbing the other.
        auto ic = Create("LPT1:", &dm, win::ENABLE_INFO_CONTEXT);
        ASSERT_TRUE(ic);
        Delete(ic);
        Delete(dc);
    }
    EXPECT_EQ(new_resources(), before);
    // Create calls ENABLE twice for a context and Delete calls DISABLE once, and the count must
    // still come back to zero.
    EXPECT_EQ(gModule.enable.cContexts, 0);
}

// GDI and applications take the settings through the exported EXTDEVICEMODE;
// it gives the record ENABLE would take, and asks for the dialog with DM_PROMPT.
TEST_F(Job, ExportedExtDeviceModeGivesTheSettingsAndAsksForTheDialog) {
    auto ext = win::module::get_proc<std::remove_pointer_t<win::ExtDeviceModeProc>>(driver_, "EXTDEVICEMODE",
                                                                                    win::driver_sig::EXTDEVICEMODE);
    ASSERT_NE(ext, nullptr);
    // Mode 0 with no output buffer asks for the size of the record. The buffer and both
    // comparisons below rely on this 407.
    EXPECT_EQ(ext(0, driver_, nullptr, kDevice, "LPT1:", nullptr, nullptr, 0), 407);
    std::vector<std::uint8_t> out(407, 0);
    ASSERT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY), 1);
    const PrivateDevMode want = Settings();
    // Settings calls EXTDEVICEMODE directly, while ext was looked up by its exported name, so
    // equal bytes mean both routes give one record. Both buffers start zeroed, so a byte the
    // driver leaves alone compares equal as well.
    EXPECT_EQ(std::memcmp(out.data(), &want, 407), 0);
    // The click has to be scripted before the call, because the call returns only once the dialog
    // has been answered.
    win::user::ScriptClick(win::user::Ctl(morvexlx::IDC_P1_CANCEL));
    EXPECT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY | win::DM_PROMPT),
              win::IDCANCEL);
    // No step left over means the Cancel click was used, so the dialog really came up and IDCANCEL
    // is not just a refusal.
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

// DEVICECAPABILITIES answers the papers of the printer's paper set, so that an
// application offers only what ENABLE can lay out.
TEST_F(Job, ExportedDeviceCapabilitiesListsThePapersOfTheSet) {
    auto caps = win::module::get_proc<std::remove_pointer_t<win::DeviceCapabilitiesProc>>(
        driver_, "DEVICECAPABILITIES", win::driver_sig::DEVICECAPABILITIES);
    ASSERT_NE(caps, nullptr);
    // Without an output buffer the call only counts; the second call fills a vector of exactly
    // that many words and must return the same count.
    const win::DWORD n = caps(kDevice, "LPT1:", win::DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(n, 0u);
    // The upper bound also stops an error return: 0xFFFFFFFF passes the test for more than zero,
    // and would then be taken as the vector's size.
    ASSERT_LT(n, 64u);
    std::vector<win::WORD> papers(n);
    EXPECT_EQ(caps(kDevice, "LPT1:", win::DC_PAPERS, reinterpret_cast<win::LPSTR>(papers.data()), nullptr), n);
    for (win::WORD code : {1, 9})  // Letter and A4 are in every set
        EXPECT_NE(std::find(papers.begin(), papers.end(), code), papers.end()) << code;
    for (win::WORD code : papers) {
        PrivateDevMode dm = Settings();
        dm.dmPaperSize = static_cast<std::int16_t>(code);
        // dmFields has to name the paper size for the caller's value to count as set.
        dm.dmFields |= DM_PAPERSIZE;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc) << "ENABLE lays out every paper it offers: " << code;
        Delete(dc);
    }
    // An index the driver does not answer gives -1, which reads as 0xFFFFFFFF in a DWORD, and not
    // 0, which would look like an empty list.
    EXPECT_EQ(caps(kDevice, "LPT1:", 0x7FFF, nullptr, nullptr), 0xFFFFFFFFu);
}

// The administrator lock 87h: a caller's record merged into the printer's
// keeps one copy and monochrome, and every context made from it prints one
// copy, no poster, in monochrome; without the active bit nothing is held.
TEST_F(Job, TheLockHoldsOneCopyNoPosterAndMonochrome) {
    // The two values differ only in bit 80h, so a difference in the results comes from the active
    // bit alone.
    for (const BYTE flags : {BYTE{0x87}, BYTE{0x07}}) {
        SCOPED_TRACE(static_cast<int>(flags));
        gModule.adminLock.gLockFlags = flags;
        gModule.adminLock.bLockLoaded = 1;
        const bool held = flags & 0x80;
        PrivateDevMode target = Settings(), input = Settings();
        // dmFields limits the merge to copies and colour. With 07h the target takes 4 copies and
        // colour from the input; with 87h it ends at 1 copy and monochrome.
        input.dmFields = DM_COPIES | DM_COLOR;
        input.dmCopies = 4;
        input.dmColor = DMCOLOR_COLOR;
        WORD masks[kPaperMaskCount] = {};
        FillPaperMasks(masks);
        MergeDevMode(masks, target, input);
        EXPECT_EQ(target.dmCopies, held ? 1 : 4);
        EXPECT_EQ(target.dmColor, held ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR);

        PrivateDevMode dm = Settings();
        dm.dmCopies = 3;
        dm.dmColor = DMCOLOR_COLOR;
        dm.wPosterFactor = 2;
        // ResolveSettings changes the record it is given, so it works on a copy. Create then gets
        // the untouched record with 3 copies, colour and poster factor 2, and ENABLE has to apply
        // the lock by itself.
        PrivateDevMode resolved = dm;
        ResolveSettings(resolved);
        EXPECT_EQ(resolved.dmCopies, held ? 1 : 3);
        EXPECT_EQ(resolved.wPosterFactor, held ? 1 : 2);
        EXPECT_EQ(resolved.dmColor, held ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR);
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->pdev()->page.wCopies, held ? 1 : 3);
        EXPECT_EQ(IsColorPage(dc->pdev()), !held);
        Delete(dc);
    }
    // The flags belong to the module and not to a context, so deleting the contexts does not lift
    // the lock.
    gModule.adminLock.gLockFlags = 0;
}

// ENABLE's rules that turn the settings into a print mode, one row each.
TEST_F(Job, ResolutionRules) {
    // `set` changes a fresh default record; `check` sees that record after ResolveSettings has
    // rewritten it, together with the mode it returned. Some rules show only in one of the two.
    struct Case {
        const char* what;
        std::function<void(PrivateDevMode&)> set;
        std::function<void(const PrivateDevMode&, const ResolvedMode&)> check;
    };
    // wScale is a percentage of area and resolves to its square root: 25 gives 50, 64 gives 80,
    // and 10 would give about 32 and is raised to 50. A quality q is stored as q - (wBaseQuality +
    // 4), so adding wBaseQuality + 4 gives it back: with a base of 0, normal (-2) is stored as -6.
    const Case cases[] = {
        {"scale 25 % of the area is 50 % linear", [](PrivateDevMode& d) { d.wScale = 25; },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.wScale, 50); }},
        {"scale 64 % is 80 %", [](PrivateDevMode& d) { d.wScale = 64; },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.wScale, 80); }},
        {"scale 10 % is clamped to 50 %", [](PrivateDevMode& d) { d.wScale = 10; },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.wScale, 50); }},
        {"scale 100 % stays", [](PrivateDevMode& d) { d.wScale = 100; },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.wScale, 100); }},
        {"draft prints at 300 dpi", [](PrivateDevMode& d) { d.dmPrintQuality = -1 - (d.wBaseQuality + 4); },
         [](const PrivateDevMode& d, const ResolvedMode& r) {
             EXPECT_EQ(r.quality, -1);
             EXPECT_EQ(r.resolution, 300);
             EXPECT_EQ(d.wScreening, 0);
             EXPECT_EQ(r.qualityFlag, 0);
         }},
        {"a positive quality counts as draft", [](PrivateDevMode& d) { d.dmPrintQuality = 300; },
         [](const PrivateDevMode&, const ResolvedMode& r) { EXPECT_EQ(r.quality, -1); }},
        {"high quality is normal", [](PrivateDevMode& d) { d.dmPrintQuality = -3 - (d.wBaseQuality + 4); },
         [](const PrivateDevMode&, const ResolvedMode& r) {
             EXPECT_EQ(r.quality, -2);
             EXPECT_EQ(r.resolution, 600);
         }},
        {"best colour screens on a raster page",
         [](PrivateDevMode& d) {
             // The raster page is asked for explicitly, since Settings may leave HP-GL/2 on.
             d.bHpgl2 = 0;
             d.dmPrintQuality = -4 - (d.wBaseQuality + 4);
         },
         [](const PrivateDevMode& d, const ResolvedMode& r) {
             EXPECT_EQ(r.quality, -4);
             EXPECT_EQ(r.qualityFlag, 1);
             EXPECT_NE(d.wScreening & 0x80, 0);
             EXPECT_EQ(d.bCompression, 0);  // screening takes the fonts and the compression
             EXPECT_EQ(d.bTrueTypeMode, 1);
         }},
        {"best mono is the 1200-dpi raster",
         [](PrivateDevMode& d) {
             d.dmColor = 1;
             d.bCompression = 1;
             d.dmPrintQuality = -4 - (d.wBaseQuality + 4);
         },
         [](const PrivateDevMode& d, const ResolvedMode& r) {
             EXPECT_EQ(r.quality, -4);
             // One request changes three fields of the record: wRas1200, the compression, which
             // goes from 1 to 3, and the page mode, which becomes raster.
             EXPECT_EQ(d.wRas1200, 600);
             EXPECT_EQ(d.bCompression, 3);
             EXPECT_EQ(d.bHpgl2, 0);
         }},
        {"best on a 2-up sheet is normal",
         [](PrivateDevMode& d) {
             d.wPagesPerSheet = 2;
             d.dmPrintQuality = -4 - (d.wBaseQuality + 4);
         },
         [](const PrivateDevMode& d, const ResolvedMode& r) {
             // Two pages per sheet win over best quality, and the page still leaves HP-GL/2 mode.
             EXPECT_EQ(r.quality, -2);
             EXPECT_EQ(d.bHpgl2, 0);
         }},
        {"colour with the printer's method takes method 9", [](PrivateDevMode& d) { d.bCompression = 1; },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.bCompression, 9); }},
        {"compression 6 takes method 9",
         [](PrivateDevMode& d) {
             // Monochrome keeps the colour rule of the row above out of play, so the 9 comes from
             // the value 6 alone. The next two rows do the same for 4 and 200.
             d.dmColor = 1;
             d.bCompression = 6;
         },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.bCompression, 9); }},
        {"compression 4 stays",
         [](PrivateDevMode& d) {
             d.dmColor = 1;
             d.bCompression = 4;
         },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.bCompression, 4); }},
        {"compression 200 takes method 9",
         [](PrivateDevMode& d) {
             d.dmColor = 1;
             d.bCompression = 200;
         },
         [](const PrivateDevMode& d, const ResolvedMode&) { EXPECT_EQ(d.bCompression, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from new settings, because ResolveSettings writes into the record and
        // one row's result would otherwise feed the next.
        PrivateDevMode dm = Settings();
        c.set(dm);
        const ResolvedMode r = ResolveSettings(dm);
        c.check(dm, r);
    }

    // The font budget: 2 MB with A4 page protect keeps the A4 page's memory
    // back; a budget the reserve passes is 0, never negative.
    EXPECT_EQ(FontMemoryBudget(2, 3), (2 * 945 - 245 - 869) * 1024);
    // 1 MB leaves 945 - 245 = 700 KB before the page reserve, and the reserve for page protect 4
    // uses all of it.
    EXPECT_EQ(FontMemoryBudget(1, 4), 0);
    // 29995 is 32 * 945 - 245, so 33 MB gets no more than the formula gives for 32 MB.
    EXPECT_EQ(FontMemoryBudget(33, 0), 29995 * 1024);
    PrivateDevMode dm = Settings();
    dm.wMemoryMb = 2;
    dm.bPageProtect = 3;
    auto dc = Create("LPT1:", &dm);
    ASSERT_TRUE(dc);
    // The same case as FontMemoryBudget(2, 3), now through ENABLE: 776 * 1024 = 794624.
    EXPECT_EQ(dc->pdev()->text.dwFontMemory, 794624);
    Delete(dc);

    // A poster whose sheet passes the 16-bit page coordinates at 600 dpi
    // prints at 300 dpi.
    PrivateDevMode poster = Settings();
    // Legal is 14 inches long, so at factor 4 and 600 dpi the sheet takes 14 * 4 * 600 = 33600
    // units, past 32767; at 300 dpi it takes 16800.
    poster.dmPaperSize = DMPAPER_LEGAL;
    poster.wPosterFactor = 4;
    poster.dmPrintQuality = -2 - (poster.wBaseQuality + 4);
    auto p = Create("LPT1:", &poster);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pdev()->mode.wResolution, 300);
    // One inch of the application's page covers four inches of paper, so GDI is told 1200 pixels
    // per inch though the printer runs at 300.
    EXPECT_EQ(p->info.dpLogPixelsX, 4 * 300);
    Delete(p);
}

}  // namespace
}  // namespace morvexa::test
