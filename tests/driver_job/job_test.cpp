// The spool job end to end: blank pages through ENABLE, STARTDOC, the bands
// or NEWFRAME, ENDDOC and DISABLE, read back token by token.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/core/job.h"
#include "driver/core/modstate.h"
#include "platform/module/module.h"
#include "platform/user/layer.h"
#include "tests/driver_job/fixture.h"

namespace morvexa::test {
namespace {

using Job = DriverTest;
using Job95 = Driver95Test;

const std::vector<std::string> kHeaderA4 = {
    "<00>",
    "ESC%-12345X",
    "@PJL <CRLF>",
    "@PJL JOB NAME=\"doc\"<CRLF>",
    "@PJL PRINTLOG ITEM = 1,PRINTER",
    "@PJL PRINTLOG ITEM = 2,Mon,05 Jan 1998 14:03:07",
    "@PJL PRINTLOG ITEM = 4,Kit User",
    "@PJL SET RAS1200MODE=OFF",
    "@PJL SET RESOLUTION=600",
    "@PJL SET GAMMA = OFF",
    "@PJL DEFAULT AUTOSLEEP=ON",
    "@PJL SET AUTOSLEEP=ON",
    "@PJL DEFAULT TIMEOUTSLEEP=30",
    "@PJL SET TIMEOUTSLEEP=30",
    "@PJL SET ECONOMODE=OFF",
    "@PJL SET RENDERMODE = COLOR",
    "@PJL SET PAPER=A4",
    "@PJL SET RIGHTMARGIN=78",
    "@PJL SET MEDIATYPE=REGULAR",
    "@PJL SET PAGEPROTECT=AUTO",
    "@PJL SET APTMODE = OFF",
    "@PJL ENTER LANGUAGE=PCL",
    "ESCE",
    "ESC&u600D",
    "ESC*v6W<00><00><08><08><08><08>",
};
const std::vector<std::string> kPageA4 = {
    "ESC&l0o26a4d1e45F", "ESC&l7H", "ESC*t600R", "ESC&l0U", "ESC&l0Z", "ESC<0D>!12350P<0F>", "ESC*v1o1nT", "<0C>",
};
const std::vector<std::string> kEndOfJob = {
    "ESCE", "ESC<0D>!12350P<0F>", "ESC%-12345X", "@PJL EOJ NAME=\"doc\"<CRLF>", "ESC%-12345X",
};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& what) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), what));
}

// What HP-GL/2 mode adds to a blank colour page: the initialisation once per
// job after the reset, the picture frame and scaling in the page set-up.
const std::vector<std::string> kHpglInitColour = {
    "ESC%0B", "IN", "NP256;", "WU0", "PP1", "PC0,0,0,0;", "PW0,0", "PC1,255,0,0;", "PW0,1", "PC2,0,255,0;",
    "PW0,2", "PC3,255,255,0;", "PW0,3", "PC4,0,0,255;", "PW0,4", "PC5,255,0,255;", "PW0,5", "PC6,0,255,255;",
    "PW0,6", "PC7,255,255,255;", "PW0,7", "PC8,0,0,0;", "PW0,8", "UL1,60,40",
    "UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5", "UL3,40,25,10,25", "UL4,35,15,10,15,10,15", "LT0,10,1", "LT",
    "LA1,4,2,1", "SP0", "TR0", "ESC%0A",
};
const std::vector<std::string> kHpglPageA4Setup = {
    "ESC*r0F", "ESC*p0x0Y", "ESC*c5611x8115Y", "ESC*c0T", "ESC*t3J", "ESC%0B", "IP0,0,1016,1016", "SC0,600,0,600;",
    "ESC%0A",
};

// A blank A4 portrait page of the default settings, one copy, no status
// window, in raster mode and in the default (HP-GL/2) mode: the same bytes
// but for the HP-GL/2 initialisation and page set-up.
TEST_F(Job95, BlankA4PageGolden) {
    for (const int hpgl : {0, 1}) {
        // Each job is the first on the port: no learnt sleep time from the last.
        std::filesystem::remove(host_path("C:\\WINDOWS\\SYSTEM\\MORVEXA.JIT"));
        PrivateDevMode dm = Settings();
        dm.dmPaperSize = DMPAPER_A4;
        dm.bHpgl2 = static_cast<BYTE>(hpgl);
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->pdev()->page.bHpgl2, hpgl);
        EXPECT_EQ(PrintBlank(*dc, "doc", 1), 1);
        Delete(dc);
        if (hpgl == 0) {
            EXPECT_EQ(TokenLines(LastJob()), Concat({kHeaderA4, {"ESC&l001X"}, kPageA4, kEndOfJob})) << hpgl;
        } else {
            std::vector<std::string> page = kPageA4;
            page.insert(page.begin() + 6, kHpglPageA4Setup.begin(), kHpglPageA4Setup.end());
            EXPECT_EQ(TokenLines(LastJob()), Concat({kHeaderA4, kHpglInitColour, {"ESC&l001X"}, page, kEndOfJob}));
        }
    }
}

// Paper, orientation, copies, 2-up and a 2 x 2 poster: the page set-up and
// the job's frame, with the rest of the header as in the golden job.
TEST_F(Job95, PageSetUpVariants) {
    struct Case {
        INT paper, orientation, copies, pagesPerSheet, poster;
        const char* pageCommand;
        const char* copiesCommand;
        bool a4Line;
    };
    const Case cases[] = {
        {DMPAPER_A4, 1, 1, 1, 1, "ESC&l0o26a4d1e45F", "ESC&l001X", true},
        {DMPAPER_A4, 2, 1, 1, 1, "ESC&l1o26a1e46F", "ESC&l001X", false},
        {DMPAPER_LETTER, 1, 5, 1, 1, "ESC&l0o2a4d1e42F", "ESC&l005X", false},
        {DMPAPER_LETTER, 2, 5, 1, 1, "ESC&l1o2a1e48F", "ESC&l005X", false},
        {DMPAPER_A4, 1, 5, 1, 1, "ESC&l0o26a4d1e45F", "ESC&l005X", true},
        // Two pages per sheet turn the sheet.
        {DMPAPER_A4, 1, 1, 2, 1, "ESC&l1o26a1e46F", "ESC&l001X", false},
        {DMPAPER_LETTER, 1, 1, 1, 2, "ESC&l0o2a4d1e42F", "ESC&l001X", false},
    };
    for (const auto& c : cases) {
        PrivateDevMode dm = Settings("FILE:");
        dm.dmPaperSize = c.paper;
        dm.dmOrientation = c.orientation;
        dm.dmCopies = c.copies;
        dm.wPagesPerSheet = c.pagesPerSheet;
        dm.wPosterFactor = c.poster;
        dm.bHpgl2 = 0;
        // A file output keeps a poster in one job.
        auto dc = Create("C:\\OUT.PRN", &dm);
        ASSERT_TRUE(dc) << c.paper;
        EXPECT_EQ(PrintBlank(*dc, "doc", 1), 1) << c.paper;
        Delete(dc);
        const auto lines = TokenLines(LastJob());
        SCOPED_TRACE(std::string(c.pageCommand) + " copies " + std::to_string(c.copies));
        // Every poster tile is a sheet of its own with its page set-up.
        EXPECT_EQ(Count(lines, c.pageCommand), c.poster == 2 ? 4u : 1u);
        EXPECT_EQ(Count(lines, c.copiesCommand), 1u);
        EXPECT_EQ(Count(lines, "@PJL SET PAPER=A4"), c.a4Line ? 1u : 0u);
        ASSERT_GE(lines.size(), kEndOfJob.size());
        EXPECT_TRUE(std::equal(kEndOfJob.begin(), kEndOfJob.end(), lines.end() - 5));
        EXPECT_EQ(lines[3], "@PJL JOB NAME=\"doc\"<CRLF>");
        // One sheet: one form feed, also for the half-empty 2-up sheet.
        EXPECT_EQ(Count(lines, "<0C>"), c.poster == 2 ? 4u : 1u);
        // The rule between the two cells of a 2-up sheet.
        EXPECT_EQ(Count(lines, "ESC*p0x0Y"), c.pagesPerSheet == 2 ? 1u : 0u);
    }
}

// A 2 x 2 poster page on LPT1 of Windows 3.1: each tile is a job of its own,
// then the trailer.
TEST_F(Job, PosterTilesSplitIntoJobsOnAPrinterPort) {
    PrivateDevMode dm = Settings();
    dm.wPosterFactor = 2;
    auto dc = Create("LPT1:", &dm);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->pdev()->band.wPosterTiles, 1);
    const std::size_t before = win::spool::Jobs().size();
    EXPECT_EQ(PrintBlank(*dc, "doc", 1), 1);
    Delete(dc);
    const auto& jobs = win::spool::Jobs();
    ASSERT_EQ(jobs.size() - before, 5u);
    for (std::size_t i = before; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].state, win::spool::JobState::closed) << i;
    EXPECT_EQ(jobs[before + 1].title, "\"doc\"");
}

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

TEST_F(Job, FailedStreamMakesEndDocFailAndLeavesNoJob) {
    for (const win::INT result : {win::INT{win::SP_OUTOFDISK}, win::INT{3}}) {
        PrivateDevMode dm = Settings();
        dm.bHpgl2 = 0;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        win::spool::FailWrite(1, result);
        const std::int16_t r = PrintBlank(*dc, "doc", 1);
        EXPECT_LT(r, 0) << result;
        EXPECT_TRUE(win::spool::OpenJobs().empty());
        EXPECT_EQ(gModule.job.gDocumentOpen, 0);
        EXPECT_EQ(win::spool::Jobs().back().state, win::spool::JobState::deleted);
        Delete(dc);
    }
    // In HP-GL/2 mode the pages end by NEWFRAME; the failure shows at ENDDOC.
    auto dc = Create();
    ASSERT_TRUE(dc);
    char name[] = "doc";
    ASSERT_GT(dc->Escape(win::STARTDOC, name), 0);
    dc->pdev()->stream.wOutStatus = win::SP_OUTOFDISK;
    EXPECT_EQ(dc->Escape(win::ENDDOC), win::SP_OUTOFDISK);
    EXPECT_TRUE(win::spool::OpenJobs().empty());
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

TEST_F(Job, DocumentNamesCannotInjectPjl) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"a\"b", "@PJL JOB NAME=\"a'b\"<CRLF>"},
        {"x\r\n@PJL SET RESOLUTION=300", "@PJL JOB NAME=\"x  @PJL SET RESOLUTION=300\"<CRLF>"},
        {"esc\x1B%-12345X", "@PJL JOB NAME=\"esc %-12345X\"<CRLF>"},
    };
    for (const auto& c : cases) {
        auto dc = Create();
        ASSERT_TRUE(dc);
        EXPECT_EQ(PrintBlank(*dc, c.name, 1), 1);
        Delete(dc);
        const auto lines = TokenLines(LastJob());
        EXPECT_EQ(lines[3], c.line);
        EXPECT_EQ(Count(lines, "@PJL SET RESOLUTION=300"), 0u);
        EXPECT_EQ(Count(lines, "ESC%-12345X"), 3u);
        EXPECT_EQ(win::spool::Jobs().back().title, c.name);  // the spooler keeps the raw name
    }
    // A name longer than the line allows is cut at 134 characters.
    char name[200 + 1];
    std::memset(name, 'n', 200);
    name[200] = '\0';
    char out[kJobNameSize];
    MakeJobName(name, out);
    EXPECT_EQ(std::strlen(out), 1u + 134u + 3u);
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

}  // namespace
}  // namespace morvexa::test

namespace morvexa::test {
namespace {

// GDI and applications take the settings through the exported EXTDEVICEMODE;
// it gives the record ENABLE would take, and refuses the dialog it does not have.
TEST_F(Job, ExportedExtDeviceModeGivesTheSettingsAndAsksForTheDialog) {
    auto ext = win::module::get_proc<std::remove_pointer_t<win::ExtDeviceModeProc>>(driver_, "EXTDEVICEMODE",
                                                                                    win::driver_sig::EXTDEVICEMODE);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext(0, driver_, nullptr, kDevice, "LPT1:", nullptr, nullptr, 0), 407);
    std::vector<std::uint8_t> out(407, 0);
    ASSERT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY), 1);
    const PrivateDevMode want = Settings();
    EXPECT_EQ(std::memcmp(out.data(), &want, 407), 0);
    win::user::ExpectPrompt(win::user::PromptKind::dialog, 5101, win::IDCANCEL);
    EXPECT_EQ(ext(0, driver_, out.data(), kDevice, "LPT1:", nullptr, nullptr, win::DM_COPY | win::DM_PROMPT),
              win::IDCANCEL);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

}  // namespace
}  // namespace morvexa::test

namespace morvexa::test {
namespace {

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
