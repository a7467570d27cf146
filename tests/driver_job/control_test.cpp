// CONTROL: the escape table and the escapes' effects on a context and its job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/core/job.h"
#include "driver/core/modstate.h"
#include "driver/fonts/textout.h"
#include "tests/driver_job/fixture.h"

namespace morvexa::test {
namespace {

using Job = DriverTest;
using Job95 = Driver95Test;

TEST_F(Job, QueryEscSupportTable) {
    for (const int hpgl : {0, 1}) {
        PrivateDevMode dm = Settings();
        dm.bHpgl2 = static_cast<BYTE>(hpgl);
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        struct Row {
            std::int16_t escape;
            std::int16_t raster, hpgl;
        };
        const Row rows[] = {{1, 1, 1},     {3, 1, 1},     {4, 0, 0},     {5, 0, 0},     {8, 1, 1},   {14, 1, 1},
                            {15, 0, 0},    {17, 1, 1},    {19, 0, 0},    {20, 1, 1},    {21, 0, 1},  {23, 0, 1},
                            {24, 1, 0},    {25, 0, 0},    {28, 1, 1},    {29, 1, 1},    {31, 1, 1},  {128, 1, 1},
                            {256, 1, 1},   {258, 1, 1},   {259, 1, 1},   {771, 1, 1},   {772, 1, 1}, {4099, 0, 1},
                            {4102, 0, 1},  {4108, 0, 1},  {4104, 0, 0},  {4100, 0, 0},  {0, 0, 0}};
        for (const auto& r : rows) {
            std::int16_t e = r.escape;
            EXPECT_EQ(dc->Escape(win::QUERYESCSUPPORT, &e), hpgl ? r.hpgl : r.raster) << e << " hpgl " << hpgl;
        }
        EXPECT_EQ(dc->Escape(win::QUERYESCSUPPORT, nullptr), 0);
        Delete(dc);
    }
}

TEST_F(Job, OneDocumentAtATimeAcrossContexts) {
    auto a = Create();
    auto b = Create();
    ASSERT_TRUE(a && b);
    char name[] = "first";
    const std::int16_t job = a->Escape(win::STARTDOC, name, nullptr);
    EXPECT_GT(job, 0);
    EXPECT_EQ(job, a->pdev()->stream.hJob);
    EXPECT_EQ(b->Escape(win::STARTDOC, name, nullptr), -4);
    EXPECT_EQ(a->Escape(win::STARTDOC, name, nullptr), -4);
    // The other context's end of document does not free the owner's.
    EXPECT_EQ(b->Escape(win::ENDDOC), -1);
    EXPECT_EQ(b->Escape(win::STARTDOC, name, nullptr), -4);
    EXPECT_EQ(a->Escape(win::ENDDOC), 1);
    EXPECT_GT(b->Escape(win::STARTDOC, name, nullptr), 0);
    // DeleteDC in mid-job: the job goes and printing is free again.
    const std::int16_t bJob = b->pdev()->stream.hJob;
    Delete(b);
    EXPECT_EQ(win::spool::FindJob(bJob)->state, win::spool::JobState::deleted);
    EXPECT_GT(a->Escape(win::STARTDOC, name, nullptr), 0);
    EXPECT_EQ(a->Escape(win::ABORTDOC), 1);
    EXPECT_EQ(gModule.job.gDocumentOpen, 0);
    Delete(a);
}

TEST_F(Job, CopyCountsGiveValidCommands) {
    const struct {
        std::uint16_t asked;
        std::int16_t stored;
        const char* command;
    } cases[] = {{0, 1, "ESC&l001X"}, {1, 1, "ESC&l001X"}, {1000, 999, "ESC&l999X"}, {65535, 999, "ESC&l999X"}};
    for (const auto& c : cases) {
        auto dc = Create();
        ASSERT_TRUE(dc);
        std::uint16_t in = c.asked;
        std::int16_t out = -7;
        EXPECT_EQ(dc->Escape(win::SETCOPYCOUNT, &in, &out), 1);
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(PrintBlank(*dc, "doc", 1), 1);
        Delete(dc);
        EXPECT_EQ(Count(TokenLines(LastJob()), c.command), 1u) << c.asked;
    }
}

TEST_F(Job, NullInputBlocksFailCleanly) {
    auto dc = Create();
    ASSERT_TRUE(dc);
    const std::int16_t zeroOnNull[] = {win::NEXTBAND,     win::DRAFTMODE,        win::SETABORTPROC,
                                       win::GETPHYSPAGESIZE, win::GETPRINTINGOFFSET, win::GETSCALINGFACTOR,
                                       win::SETCOPYCOUNT, win::GETTECHNOLOGY,   win::BANDINFO,
                                       win::DRAWPATTERNRECT, win::ENUMPAPERBINS,   win::RESETDEVICE,
                                       win::SETALLJUSTVALUES, win::SETCHARSET,  win::GETSETPAPERBINS};
    for (const std::int16_t e : zeroOnNull) EXPECT_EQ(dc->Escape(e), 0) << e;
    EXPECT_EQ(dc->Escape(win::PASSTHROUGH), -1);
    EXPECT_EQ(dc->Escape(9999), 0);
    // A block that is no PDEVICE is refused by RESETDEVICE.
    std::uint8_t junk[64] = {};
    EXPECT_EQ(dc->Escape(win::RESETDEVICE, junk), 0);
    char tech[8] = {};
    EXPECT_EQ(dc->Escape(win::GETTECHNOLOGY, nullptr, tech), 1);
    EXPECT_STREQ(tech, "PCL");
    Delete(dc);
}

TEST_F(Job, PaperBinsListIndexesAndNames) {
    auto dc = Create();
    ASSERT_TRUE(dc);
    dc->pdev()->page.bAutoSource = 1;
    std::int16_t n = 8;
    std::uint8_t out[2 * 8 + 24 * 8] = {};
    EXPECT_EQ(dc->Escape(win::ENUMPAPERBINS, &n, out), 1);
    std::int16_t idx[4];
    std::memcpy(idx, out, sizeof idx);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[3], 3);
    EXPECT_STRNE(reinterpret_cast<const char*>(out + 16), "");
    BININFO info{};
    EXPECT_EQ(dc->Escape(win::GETSETPAPERBINS, nullptr, &info), 1);
    EXPECT_EQ(info.NumOfBins, 4);
    Delete(dc);
}

TEST_F(Job, JustificationSteps) {
    std::int16_t step[5];
    InitJustifyStep(step, -7, 2);
    EXPECT_EQ(step[0], -4);
    EXPECT_EQ(step[1], 1);
    EXPECT_EQ(step[2], 2);
    InitJustifyStep(step, 5, 0);
    EXPECT_EQ(step[2], 1);
}

// ResetDC in mid-job: the job, its ownership and what is left to the old
// block move to the new one; the page number is rounded to the sheets of the
// old and of the new layout; the old block's DISABLE leaves the job alone.
TEST_F(Job, ResetDeviceMidJobHandsTheJobOver) {
    struct Step {
        std::int16_t pagesPerSheet;
        std::int16_t pageNumberAfterReset;  // after one page printed on the previous context
    };
    // 1 page on 1-up, then 2-up: 1 -> 2; a page -> 3, then 4-up: 4 (old 2-up
    // rounds 3 to 4, the new 4-up keeps it); a page -> 5, then 1-up: the old
    // 4-up rounds 5 to 8.
    const Step steps[] = {{2, 2}, {4, 4}, {1, 8}};
    auto dc = StartRaster();
    ASSERT_TRUE(dc);
    const std::int16_t job = dc->pdev()->stream.hJob;
    const PrivateDevMode dm = [&] {
        PrivateDevMode m = Settings();
        m.bHpgl2 = 0;
        m.dmColor = 1;
        return m;
    }();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pagesPerSheet);
        ASSERT_EQ(PrintBands(*dc), 1);
        // A downloaded-TrueType record stands for what the old block owns.
        const win::HGLOBAL fonts = win::GlobalAlloc(win::GMEM_MOVEABLE, 92);
        dc->pdev()->text.hTrueTypeFonts = fonts;
        dc->pdev()->text.cTrueTypeFonts = 1;
        PrivateDevMode next = dm;
        next.wPagesPerSheet = step.pagesPerSheet;
        auto fresh = Create("LPT1:", &next);
        ASSERT_TRUE(fresh);
        ASSERT_EQ(fresh->Escape(win::RESETDEVICE, dc->pdev()), 1);
        EXPECT_EQ(fresh->pdev()->stream.hJob, job);
        EXPECT_EQ(fresh->pdev()->stream.wOutStatus, 1);
        EXPECT_EQ(fresh->pdev()->job.wPageNumber, step.pageNumberAfterReset);
        EXPECT_EQ(fresh->pdev()->text.hTrueTypeFonts, fonts);
        EXPECT_EQ(dc->pdev()->stream.hJob, 0);
        EXPECT_EQ(dc->pdev()->text.hTrueTypeFonts, 0);
        EXPECT_EQ(gModule.job.documentOwner, fresh->pdev());
        Delete(dc);  // the old block's DISABLE
        EXPECT_EQ(win::spool::FindJob(job)->state, win::spool::JobState::open);
        EXPECT_EQ(gModule.job.gDocumentOpen, 1);
        fresh->pdev()->text.hTrueTypeFonts = 0;
        win::GlobalFree(fonts);
        dc = std::move(fresh);
    }
    ASSERT_EQ(PrintBands(*dc), 1);
    EXPECT_EQ(dc->Escape(win::ENDDOC), 1);
    EXPECT_EQ(win::spool::FindJob(job)->state, win::spool::JobState::closed);
    const auto lines = TokenLines(LastJob());
    EXPECT_EQ(Count(lines, "@PJL JOB NAME=\"doc\"<CRLF>"), 1u);
    EXPECT_EQ(Count(lines, "@PJL EOJ NAME=\"doc\"<CRLF>"), 1u);
    Delete(dc);

    // A colour context that still asks for the printer's own method after a
    // 2-up one takes the replacement delta row.
    PrivateDevMode two = Settings();
    two.bHpgl2 = 0;
    two.wPagesPerSheet = 2;
    auto a = Create("LPT1:", &two);
    ASSERT_TRUE(a);
    char name[] = "doc";
    ASSERT_GT(a->Escape(win::STARTDOC, name, nullptr), 0);
    a->pdev()->mode.bCompression = 1;
    PrivateDevMode one = two;
    one.wPagesPerSheet = 1;
    auto b = Create("LPT1:", &one);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Escape(win::RESETDEVICE, a->pdev()), 1);
    EXPECT_EQ(b->pdev()->mode.bCompression, 9);
    Delete(a);
    EXPECT_EQ(b->Escape(win::ABORTDOC), 1);
    Delete(b);
}

// The escapes whose effect shows on the page or in the stored settings.
TEST_F(Job, EscapeEffects) {
    // A 2 x 2 poster reports twice the sheet it prints on.
    PrivateDevMode poster = Settings();
    poster.dmPaperSize = DMPAPER_LETTER;
    poster.wPosterFactor = 2;
    auto p = Create("LPT1:", &poster);
    ASSERT_TRUE(p);
    win::GPOINT size{}, offset{}, scale{7, 7};
    EXPECT_EQ(p->Escape(win::GETPHYSPAGESIZE, nullptr, &size), 1);
    EXPECT_EQ(p->Escape(win::GETPRINTINGOFFSET, nullptr, &offset), 1);
    EXPECT_EQ(size.x, 2 * 5100);
    EXPECT_EQ(size.y, 2 * 6600);
    EXPECT_EQ(offset.x, 2 * 150);
    EXPECT_EQ(offset.y, 2 * 150);
    EXPECT_EQ(p->Escape(win::GETSCALINGFACTOR, nullptr, &scale), 1);
    EXPECT_EQ(scale.x, p->pdev()->band.wCoordShift);
    EXPECT_EQ(scale.y, p->pdev()->band.wCoordShift);
    Delete(p);

    // BANDINFO in raster mode: the text band carries no graphics.
    auto dc = StartRaster(true);
    ASSERT_TRUE(dc);
    std::vector<std::pair<int, int>> seen;  // (text band?, graphics flag)
    ASSERT_EQ(PrintBands(*dc,
                         [&](int index) {
                             win::BANDINFOSTRUCT info{};
                             EXPECT_EQ(dc->Escape(win::BANDINFO, nullptr, &info), 1);
                             seen.emplace_back(index == dc->pdev()->band.cBands + 1, info.fGraphics);
                             EXPECT_EQ(info.fText, 1);
                         }),
              1);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), std::make_pair(1, 0));
    EXPECT_EQ(seen.front(), std::make_pair(0, 1));
    EXPECT_EQ(dc->Escape(win::ENDDOC), 1);
    Delete(dc);
}

// The stored road of GETSETPRINTORIENT and GETSETPAPERBINS: the record goes
// under the device and port, every top-level window hears WM_DEVMODECHANGE,
// and the context itself keeps its settings.
std::vector<std::string> gDevModeChanges;
win::LRESULT DevModeListener(win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_DEVMODECHANGE) {
        gDevModeChanges.emplace_back(reinterpret_cast<const char*>(lp));
        return 0;
    }
    return win::DefWindowProc(h, msg, wp, lp);
}

TEST_F(Job, StoredOrientationAndBinReachTheSettingsAndEveryWindow) {
    win::WNDCLASS wc{};
    wc.lpfnWndProc = DevModeListener;
    wc.hInstance = driver_;
    wc.lpszClassName = "DevModeListener";
    ASSERT_NE(win::RegisterClass(&wc), 0);
    const win::HWND listener =
        win::CreateWindow("DevModeListener", "", win::WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, driver_, nullptr);
    ASSERT_NE(listener, 0);
    gDevModeChanges.clear();

    auto dc = Create();
    ASSERT_TRUE(dc);
    std::int16_t landscape = 2;
    EXPECT_EQ(dc->Escape(win::GETSETPRINTORIENT, &landscape), 1);  // the context stays portrait
    EXPECT_EQ(dc->pdev()->wMagic, kMagicPortrait);
    PrivateDevMode stored{};
    ASSERT_EQ(win::GetEnvironment("Varnock KT-9050K series,LPT1", &stored, sizeof stored), 407);
    EXPECT_EQ(stored.dmOrientation, 2);
    EXPECT_EQ(gDevModeChanges, std::vector<std::string>{kDevice});

    // Bin index 1 of the list, stored: the default source changes, this
    // context's does not.
    dc->pdev()->page.bAutoSource = 1;
    const std::int16_t source = dc->pdev()->page.wPaperSource;
    std::int16_t index = 1;
    BININFO info{};
    EXPECT_EQ(dc->Escape(win::GETSETPAPERBINS, &index, &info), 1);
    EXPECT_EQ(dc->pdev()->page.wPaperSource, source);
    ASSERT_EQ(win::GetEnvironment("Varnock KT-9050K series,LPT1", &stored, sizeof stored), 407);
    EXPECT_EQ(stored.dmDefaultSource, 2);
    EXPECT_EQ(gDevModeChanges.size(), 2u);
    // For this job only (bit 15): the context changes and nothing is stored.
    index = static_cast<std::int16_t>(0x8000 | 2);
    EXPECT_EQ(dc->Escape(win::GETSETPAPERBINS, &index, &info), 1);
    EXPECT_EQ(dc->pdev()->page.wPaperSource, 4);
    EXPECT_EQ(dc->pdev()->job.bPageSetupDirty, 1);
    EXPECT_EQ(gDevModeChanges.size(), 2u);
    Delete(dc);
    win::DestroyWindow(listener);
}

// PASSTHROUGH bytes reach the job as they are, without a page header or a
// language switch around them.
TEST_F(Job, PassThroughBytesGoOutUntouched) {
    gModule.startup.tuning.DeviceData = 1;
    auto dc = Create();
    ASSERT_TRUE(dc);
    std::int16_t e = win::PASSTHROUGH;
    EXPECT_EQ(dc->Escape(win::QUERYESCSUPPORT, &e), 1);
    char name[] = "doc";
    ASSERT_GT(dc->Escape(win::STARTDOC, name, nullptr), 0);
    const std::size_t before = LastJob().size();
    std::uint8_t in[2 + 5] = {5, 0, 'R', 'A', 'W', 0x1B, 'E'};
    EXPECT_EQ(dc->Escape(win::PASSTHROUGH, in), 5);
    const std::string job = LastJob();
    EXPECT_EQ(job.substr(before), std::string("RAW\x1B" "E", 5));
    std::uint8_t none[2] = {0, 0};
    EXPECT_EQ(dc->Escape(win::PASSTHROUGH, none), -1);
    EXPECT_EQ(dc->Escape(win::ENDDOC), 1);
    Delete(dc);
    gModule.startup.tuning.DeviceData = 0;
}

// DRAWPATTERNRECT clamps its grey and hatch patterns into the printer's
// range; on a colour page it fills in black, whatever colour came before.
TEST_F(Job, DrawPatternRectClampsPatterns) {
    struct Case {
        WORD style, pattern;
        std::vector<std::string> commands;
        bool colour = false;
    };
    const Case cases[] = {
        {2, 0, {"ESC*c1G", "ESC*c130P"}},
        {2, 250, {"ESC*c100G", "ESC*c130P"}},
        {2, 40, {"ESC*c40G", "ESC*c130P"}},
        {3, 9, {"ESC*c6G", "ESC*c3P"}},
        {3, 0, {"ESC*c1G", "ESC*c3P"}},
        {0, 50, {"ESC*c0P"}},
        {7, 50, {"ESC*c0P"}},
        {2, 250, {"ESC*c100G", "ESC*c130P"}, true},
        {0, 0, {"ESC*c0P"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.pattern) + (c.colour ? " colour" : ""));
        auto dc = StartRaster(c.colour);
        ASSERT_TRUE(dc);
        DRAWPATRECT r{{100, 200}, {30, 40}, c.style, c.pattern};
        ASSERT_EQ(PrintBands(*dc,
                             [&](int index) {
                                 // Text in red just before, as an application draws it.
                                 if (c.colour && index == dc->pdev()->band.cBands + 1)
                                     SelectPclColor(dc->pdev(), 0x000000FFu, 0);
                                 EXPECT_EQ(dc->Escape(win::DRAWPATTERNRECT, &r), 1);
                             }),
                  1);
        EXPECT_EQ(dc->Escape(win::ENDDOC), 1);
        Delete(dc);
        const auto lines = TokenLines(LastJob());
        // Only the text band draws it: once.
        const auto at = std::find(lines.begin(), lines.end(), "ESC*c30a40B");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(Count(lines, "ESC*c30a40B"), 1u);
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + static_cast<long>(c.commands.size())), c.commands);
        if (c.colour) {
            const auto red = std::find(lines.begin(), at, "ESC*v255a0b0C");
            ASSERT_NE(red, at);
            const auto black = std::find(red, at, "ESC*v0a0b0C");
            ASSERT_NE(black, at) << "black is chosen after the red";
            EXPECT_NE(std::find(black, at, "ESC*v9S"), at);
        }
    }
}

}  // namespace
}  // namespace morvexa::test
