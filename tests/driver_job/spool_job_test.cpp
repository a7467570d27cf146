// The spool job end to end: blank pages through ENABLE, STARTDOC, the bands
// or NEWFRAME, ENDDOC and DISABLE, read back token by token: the PJL job
// header, the page set-up, the job's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "driver/core/job.h"
#include "driver/core/modstate.h"
#include "platform/gdiscreen/screen.h"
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

// A screen without RC_BITMAP64 takes no band bitmap over 64 KB: the band of a
// 600-dpi mono page shrinks to fit, and the page still prints.
TEST_F(Job, BandsFitTheScreensBitmapLimit) {
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large);
        win::gdi::screen::SetLargeBitmaps(large);
        auto dc = StartRaster();
        ASSERT_TRUE(dc);
        win::GPOINT shift{};
        win::GRECT rect{};
        ASSERT_EQ(dc->Escape(win::NEXTBAND, &shift, &rect), 1);
        const win::DWORD band = dc->pdev()->bandMem.cbBand;
        EXPECT_GT(band, 0u);
        if (large) {
            EXPECT_GT(band, 65536u);
        } else {
            EXPECT_LE(band, 65536u);
        }
        EXPECT_EQ(dc->Escape(win::ABORTDOC), 1);
        Delete(dc);
    }
    win::gdi::screen::SetLargeBitmaps(true);
}

// The PJL job header for every setting that changes it: the lines a case
// adds and the lines of the default header it takes away.
TEST_F(Job, PjlHeaderVariants) {
    struct Case {
        const char* what;
        bool color, hpgl;
        std::function<void(PDEVICE*)> set;
        std::vector<std::string> present, absent;
    };
    const std::string kOffSleep = "@PJL DEFAULT TIMEOUTSLEEP=30";
    const Case cases[] = {
        {"1200-dpi raster", false, false, [](PDEVICE* p) { p->mode.wRas1200 = 600; },
         {"@PJL SET RAS1200MODE=ON"}, {"@PJL SET RAS1200MODE=OFF"}},
        {"300 dpi", false, false, [](PDEVICE* p) { p->mode.wResolution = 300; },
         {"@PJL SET RESOLUTION=300"}, {"@PJL SET RESOLUTION=600"}},
        {"no colour matching", true, false, [](PDEVICE* p) { p->colorState.wMatching = 2; },
         {"@PJL SET GAMMA = ON"}, {"@PJL SET GAMMA = OFF"}},
        {"sleep off", false, false, [](PDEVICE* p) { p->mode.bSleepMinutes |= 0x80; },
         {"@PJL DEFAULT AUTOSLEEP=OFF", "@PJL SET AUTOSLEEP=OFF"},
         {"@PJL DEFAULT AUTOSLEEP=ON", "@PJL SET AUTOSLEEP=ON", kOffSleep, "@PJL SET TIMEOUTSLEEP=30"}},
        {"network output learning", false, false, [](PDEVICE* p) { p->mode.bSleepLearning = 0x81; }, {},
         {"@PJL DEFAULT AUTOSLEEP=ON", "@PJL SET AUTOSLEEP=ON", "@PJL DEFAULT AUTOSLEEP=OFF", kOffSleep}},
        {"toner save, level 1", false, false, [](PDEVICE* p) { p->mode.bTonerSave = 2; },
         {"@PJL SET ECONOMODE=ON", "@PJL SET ECONOLEVEL=1"}, {"@PJL SET ECONOMODE=OFF"}},
        {"toner save, level 2", false, false, [](PDEVICE* p) { p->mode.bTonerSave = 1; },
         {"@PJL SET ECONOMODE=ON", "@PJL SET ECONOLEVEL=2"}, {"@PJL SET ECONOMODE=OFF"}},
        {"mono page", false, false, [](PDEVICE*) {}, {"@PJL SET RENDERMODE = GRAYSCALE"},
         {"@PJL SET RENDERMODE = COLOR"}},
        {"transparency", false, false, [](PDEVICE* p) { p->page.wMediaType = 2; },
         {"@PJL SET MEDIATYPE=TRANSPARENCY"}, {"@PJL SET MEDIATYPE=REGULAR"}},
        {"mirrored transparency", false, false, [](PDEVICE* p) { p->page.wMediaType = 256; },
         {"@PJL SET MEDIATYPE=TRANSPARENCY"}, {"@PJL SET MEDIATYPE=REGULAR"}},
        {"thick", false, false, [](PDEVICE* p) { p->page.wMediaType = 257; }, {"@PJL SET MEDIATYPE=THICK"},
         {"@PJL SET MEDIATYPE=REGULAR"}},
        {"small paper", false, false, [](PDEVICE* p) { std::memcpy(p->rcPaper.szPjlPaperName, "A5", 3); },
         {"@PJL SET SMALLPAPER=A5"}, {}},
        {"small paper, manual feed", false, false,
         [](PDEVICE* p) {
             std::memcpy(p->rcPaper.szPjlPaperName, "A5", 3);
             p->page.wPaperSource = 2;
         },
         {}, {"@PJL SET SMALLPAPER=A5"}},
        {"status window, French", false, false,
         [](PDEVICE* p) {
             p->job.hwndStatus = 0x7FF0;
             gModule.startup.gLanguageDigit = 2;
         },
         {"@PJL SET LANG=FRENCH"}, {}},
        {"status window, unknown language", false, false,
         [](PDEVICE* p) {
             p->job.hwndStatus = 0x7FF0;
             gModule.startup.gLanguageDigit = 9;
         },
         {"@PJL SET LANG=ENGLISH"}, {}},
        {"page protect off", false, false, [](PDEVICE* p) { p->mode.bPageProtect = 1; },
         {"@PJL SET PAGEPROTECT=OFF"}, {"@PJL SET PAGEPROTECT=AUTO"}},
        {"page protect legal", false, false, [](PDEVICE* p) { p->mode.bPageProtect = 4; },
         {"@PJL SET PAGEPROTECT=LEGAL"}, {"@PJL SET PAGEPROTECT=AUTO"}},
        {"page protect beyond the list", false, false, [](PDEVICE* p) { p->mode.bPageProtect = 7; },
         {"@PJL SET PAGEPROTECT=AUTO"}, {}},
        {"RET dark", false, false, [](PDEVICE* p) { p->mode.bRet = 1; }, {"@PJL SET RET=DARK"}, {}},
        {"RET off", false, false, [](PDEVICE* p) { p->mode.bRet = 4; }, {"@PJL SET RET=OFF"}, {}},
        {"RET beyond the list", false, false, [](PDEVICE* p) { p->mode.bRet = 5; }, {},
         {"@PJL SET RET=", "@PJL SET RET=DARK", "@PJL SET RET=OFF"}},
        {"screening, four-bit", true, false, [](PDEVICE* p) { p->page.wScreening = 0x81; },
         {"@PJL SET APTMODE = ON4"}, {"@PJL SET APTMODE = OFF"}},
        {"screening, two-level", true, false, [](PDEVICE* p) { p->page.wScreening = 0x80; },
         {"@PJL SET APTMODE = ON"}, {"@PJL SET APTMODE = OFF"}},
        {"HP-GL/2 screening, four-bit", true, true, [](PDEVICE* p) { p->page.wScreening = 0x81; },
         {"@PJL SET APTMODE = B8H"}, {"@PJL SET APTMODE = OFF"}},
        {"HP-GL/2 screening, two-level", true, true, [](PDEVICE* p) { p->page.wScreening = 0x80; },
         {"@PJL SET APTMODE = B8"}, {"@PJL SET APTMODE = OFF"}},
    };
    const std::int16_t language = gModule.startup.gLanguageDigit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateDevMode dm = Settings();
        dm.dmColor = c.color ? 2 : 1;
        dm.bHpgl2 = c.hpgl ? 1 : 0;
        auto dc = Create("LPT1:", &dm);
        ASSERT_TRUE(dc);
        char name[] = "doc";
        ASSERT_GT(dc->Escape(win::STARTDOC, name, nullptr), 0);
        // After STARTDOC (which finds the status window), before the first
        // byte of the page brings the header.
        c.set(dc->pdev());
        if (c.hpgl) {
            EXPECT_EQ(dc->Escape(win::NEWFRAME), 1);
        } else {
            EXPECT_EQ(PrintBands(*dc), 1);
        }
        dc->pdev()->job.hwndStatus = 0;
        EXPECT_EQ(dc->Escape(win::ENDDOC), 1);
        Delete(dc);
        gModule.startup.gLanguageDigit = language;
        const auto lines = TokenLines(LastJob());
        const auto begin = std::find(lines.begin(), lines.end(), "@PJL <CRLF>");
        const auto end = std::find(lines.begin(), lines.end(), "@PJL ENTER LANGUAGE=PCL");
        ASSERT_LT(begin, end);
        const std::vector<std::string> header(begin, end);
        for (const auto& line : c.present) EXPECT_EQ(Count(header, line), 1u) << line;
        for (const auto& line : c.absent) EXPECT_EQ(Count(header, line), 0u) << line;
        // Every line but the opening ends in a line feed alone and stands whole.
        for (auto it = header.begin() + 2; it != header.end(); ++it) {
            EXPECT_EQ(it->find('<'), std::string::npos) << *it;
        }
    }
}

}  // namespace
}  // namespace morvexa::test
