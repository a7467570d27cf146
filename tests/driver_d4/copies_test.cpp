// The copies and manual-duplex file: the replay orders as spool jobs, the
// prompts between passes, failures of the file and of the spooler, and the
// binding shift.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/copies.h"
#include "driver/core/stream.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/dialog/layer.h"
#include "platform/user/layer.h"
#include "tests/driver_d4/fixture.h"

namespace morvexa {
namespace {

// Answers the prompt that is open with a click on OK or Cancel, after
// checking by its picture (or its text) which template it is.
void ClickPrompt(std::int16_t templateId, std::int16_t answer) {
    // Both steps are only queued here and run once a prompt is open, so the lambda captures the id
    // by value. The check comes before the click because the click closes the box.
    win::user::ScriptCall("prompt " + std::to_string(templateId), [templateId] {
        const win::HWND box = win::GetActiveWindow();
        // The generic template is known by control 32001, the others by a picture whose id runs
        // parallel to the template id, starting at 10825.
        const int mark = templateId == kPromptTemplateGeneric ? 32001 : 10825 + templateId - kPromptTemplateOther;
        EXPECT_NE(box ? win::GetDlgItem(box, static_cast<win::INT16>(mark)) : 0, 0)
            << "prompt " << templateId << " is not the one open";
    });
    win::user::ScriptClick(win::user::Ctl(answer));
}

// Drives a copy job through its whole life: StartJob opens a spool job and the copy file, PrintJob
// records header, sheets and end, and FinishCopyFile replays them. The replay can close the job
// and open others, so EndJob acts on whatever handle the device holds by then. Delivered jobs are
// then compared as plain strings.
class CopiesTest : public test::DriverTest {
protected:
    // A job as STARTDOC leaves it, with the copy method and its file.
    std::unique_ptr<PDEVICE> StartJob(BYTE method, std::int16_t copies = 1, BYTE duplex = 0) {
        auto pdev = Device();
        pdev->page.wCopies = copies;
        pdev->job.bDuplex = duplex;
        // The method is not set directly. The settings that should lead to it are, and
        // DecideCopyMethod must arrive at the same value below.
        pdev->mode.bCopyMode = (method & kCopyCollate) ? 1 : 0;
        if (method & kCopyDuplex) pdev->job.bDuplex |= kDuplexManual;
        win::lstrcpyn(pdev->job.szJobName, "\"Report\"\r\n", sizeof pdev->job.szJobName);
        // With the header marked as sent, the recorded bytes are exactly those the test puts.
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->stream.hJob = static_cast<std::int16_t>(win::OpenJob("LPT1:", "Report", 0));
        EXPECT_EQ(win::StartSpoolPage(pdev->stream.hJob), 1);
        // Status 1 marks the stream as healthy; with 0 it would count as between jobs and refuse
        // every byte.
        pdev->stream.wOutStatus = 1;
        pdev->copy.bCopyMethod = DecideCopyMethod(pdev.get());
        EXPECT_EQ(pdev->copy.bCopyMethod, method);
        EXPECT_TRUE(CreateCopyFile(pdev.get()));
        return pdev;
    }
    static void Put(PDEVICE* pdev, const std::string& s) { PutBytes(pdev, s.data(), static_cast<WORD>(s.size())); }
    // Header, `sheets` sheets [1] [2] ..., end; then the job closes as the
    // job code closes it.
    void PrintJob(PDEVICE* pdev, int sheets) {
        Put(pdev, "H");
        // Closing the record here keeps the header apart from the first sheet. Otherwise both
        // would be one record and H would be repeated with the sheet.
        CloseCopyRecord(pdev);
        for (int i = 1; i <= sheets; ++i) {
            Put(pdev, "[" + std::to_string(i) + "]");
            MarkSheetEnd(pdev);
        }
        Put(pdev, "E");
        FinishCopyFile(pdev);
        EndJob(pdev);
    }
    // A healthy job is closed and so delivered; a failed one is deleted and leaves nothing. A
    // handle of 0 or below means there is no job to end.
    static void EndJob(PDEVICE* pdev) {
        if (pdev->stream.hJob > 0) {
            if (pdev->stream.wOutStatus == 1) {
                win::EndSpoolPage(pdev->stream.hJob);
                win::CloseJob(pdev->stream.hJob);
            } else {
                win::DeleteJob(pdev->stream.hJob, 0);
            }
        }
        pdev->stream.hJob = 0;
    }
    std::vector<std::string> Jobs() { return Delivered(); }
    void ExpectNoTempFile(const PDEVICE* pdev) {
        EXPECT_EQ(pdev->copy.hCopyFile, 0);
        EXPECT_TRUE(std::filesystem::is_empty(host_path("C:\\TEMP"))) << "the temporary file is deleted";
    }
};

using JobList = std::vector<std::string>;

// Manual duplex prints the even sheets backwards, prompts for turning the stack, then prints the
// odd ones forwards: five sheets give [4][2], then [1][3][5]. Template 5121 stands between the
// halves and 5120 between copies. A single sheet has no even half and so no prompt. The header
// goes out once at the start, the end once in the last pass.
TEST_F(CopiesTest, ReplayOrders) {
    struct Case {
        const char* what;
        BYTE method;
        std::int16_t copies;
        int sheets;
        std::vector<std::int16_t> prompts;  // template ids answered IDOK
        JobList jobs;
    } cases[] = {
        {"3 collated copies of 2 sheets", kCopyCollate, 3, 2, {}, {"H[1][2][1][2][1][2]E"}},
        {"manual duplex of 5", kCopyDuplex, 1, 5, {5121}, {"H[4][2]", "[1][3][5]E"}},
        {"manual duplex of 2", kCopyDuplex, 1, 2, {5121}, {"H[2]", "[1]E"}},
        {"manual duplex of 1: no prompt", kCopyDuplex, 1, 1, {}, {"H[1]E"}},
        {"no sheets", kCopyDuplex, 1, 0, {}, {"HE"}},
        {"2 copies of 3 sheets in duplex", kCopyCollateDuplex, 2, 3, {5121, 5120, 5121},
         {"H[2]", "[1][3]", "[2]", "[1][3]E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case uses the tree the framework has just set up; each later one needs a fresh
        // one, or its jobs would be added to those already delivered.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        auto pdev = StartJob(c.method, c.copies);
        // The answers are queued before printing, because the prompts open while PrintJob is still
        // running.
        for (auto id : c.prompts) ClickPrompt(id, win::IDOK);
        PrintJob(pdev.get(), c.sheets);
        EXPECT_EQ(Jobs(), c.jobs);
        EXPECT_EQ(pdev->stream.wOutStatus, 1);
        // A step left over would mean that an expected prompt did not appear.
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        ExpectNoTempFile(pdev.get());
        // Each pass is titled with the job name, without its CR LF.
        const auto passes = win::spool::DeliveredJobs("LPT1");
        // Job 0 was opened by StartJob under a title of its own; the later ones are opened by the
        // replay and take theirs from szJobName.
        for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_EQ(passes[i]->title, "\"Report\"");
    }
}

// Cancel drops the remaining passes but the end record still goes out, in a job of its own. The
// job header was already sent, so the printer must still receive its closing bytes. Cancelling the
// second copy skips both of its halves.
TEST_F(CopiesTest, CancelledPromptsSkipThePassesButNotTheEnd) {
    struct Case {
        const char* what;
        BYTE method;
        std::int16_t copies;
        BYTE duplex;
        std::vector<std::pair<std::int16_t, std::int16_t>> answers;
        JobList jobs;
    } cases[] = {
        {"turn-over cancelled", kCopyDuplex, 1, 0, {{5121, win::IDCANCEL}}, {"H[4][2]", "E"}},
        {"request 40h shows its picture", kCopyDuplex, 1, kDuplexPromptPicture, {{5123, win::IDCANCEL}},
         {"H[4][2]", "E"}},
        {"second copy cancelled", kCopyCollateDuplex, 2, 0, {{5121, win::IDOK}, {5120, win::IDCANCEL}},
         {"H[4][2]", "[1][3][5]", "E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        auto pdev = StartJob(c.method, c.copies, c.duplex);
        for (auto [id, answer] : c.answers) ClickPrompt(id, answer);
        PrintJob(pdev.get(), 5);
        EXPECT_EQ(Jobs(), c.jobs);
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
}

// Two copies of one sheet, looked at first in the file and then in the spool job.
TEST_F(CopiesTest, FileBytesBeforeTheReplay) {
    auto pdev = StartJob(kCopyCollate, 2);
    const std::string path = pdev->copy.szCopyFile;
    EXPECT_NE(path.find("~CL"), std::string::npos) << path;
    EXPECT_TRUE(Jobs().empty());
    Put(pdev.get(), "HDR");
    CloseCopyRecord(pdev.get());
    CloseCopyRecord(pdev.get());  // twice is harmless
    Put(pdev.get(), "[1]");
    MarkSheetEnd(pdev.get());
    Put(pdev.get(), "E");
    CloseCopyRecord(pdev.get());
    using test::Le32;
    // The file begins with four zero bytes. Each record then has a four-byte little-endian length
    // that counts itself: HDR is 4 + 3 = 7 and E is 4 + 1 = 5. Adding a length to its own offset
    // gives the next record, here 4 + 7 = 11 for the sheet.
    EXPECT_EQ(read_file(path), Le32(0) + Le32(7) + "HDR" + Le32(7) + "[1]" + Le32(5) + "E");
    EXPECT_EQ(pdev->copy.wRecordCount, 3);
    EXPECT_TRUE(win::spool::FindJob(pdev->stream.hJob)->pages.empty() ||
                win::spool::JobBytes(*win::spool::FindJob(pdev->stream.hJob)).empty())
        << "nothing reaches the spool job before the replay";
    FinishCopyFile(pdev.get());
    EndJob(pdev.get());
    EXPECT_EQ(Jobs(), JobList{"HDR[1][1]E"});
    ExpectNoTempFile(pdev.get());
}

TEST_F(CopiesTest, CreationFailurePrintsOnce) {
    auto pdev = Device();
    pdev->mode.bCopyMode = 1;
    pdev->page.wCopies = 3;
    pdev->copy.bCopyMethod = DecideCopyMethod(pdev.get());
    // No file can be opened from here on. StartJob is not used because it expects the creation to
    // succeed.
    win::files::file_faults().max_open = 0;
    EXPECT_FALSE(CreateCopyFile(pdev.get()));
    // The limit is put back before the checks, as the setting is shared and would outlast this
    // test.
    win::files::file_faults().max_open = 250;
    // Falling back to no copy method sends later output straight to the spooler, so the job prints
    // once instead of failing.
    EXPECT_EQ(pdev->copy.bCopyMethod, kCopyNone);
    ExpectNoTempFile(pdev.get());
}

// Trouble with the file or with memory shows a message box; trouble with the spooler ends the job
// without one. Passes delivered before the failure stay delivered, so H[4][2] remains when the
// second pass cannot be opened.
TEST_F(CopiesTest, FailuresEndTheJobFailed) {
    using win::user::ExpectBox;
    using win::user::Match;
    const std::string text =
        "The temporary file for copies or manual duplex could not be written. The disk may be full. The job is "
        "cancelled; free some disk space and print again.";
    struct Case {
        const char* what;
        void (*inject)();
        bool box;
        JobList jobs;
    } cases[] = {
        {"a one-byte write into the file",
         [] {
             win::files::file_faults().short_count = 1;
             win::files::file_faults().write.fail_nth(1);
         },
         true, {}},
        {"no memory for the record table", [] { win::memory_faults().global_alloc.fail_nth(1); }, true, {}},
        {"the second pass cannot be opened", [] { win::spool::FailOpenJob(win::SP_ERROR); }, false, {"H[4][2]"}},
        {"the spooler takes less", [] { win::spool::FailWrite(2, 1); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        auto pdev = StartJob(kCopyDuplex, 1);
        // The box must be announced before it appears, and only where one is due.
        if (c.box) ExpectBox(Match::Exact(text), Match::Exact("Printing"), win::MB_OK, win::IDOK);
        Put(pdev.get(), "H");
        CloseCopyRecord(pdev.get());
        for (int i = 1; i <= 5; ++i) {
            Put(pdev.get(), "[" + std::to_string(i) + "]");
            // The fault is set just before the last sheet is closed, so its counters start there
            // and the first four sheets are recorded normally.
            if (i == 5) c.inject();
            MarkSheetEnd(pdev.get());
        }
        Put(pdev.get(), "E");
        FinishCopyFile(pdev.get());
        EXPECT_NE(pdev->stream.wOutStatus, 1) << "the job fails";
        EndJob(pdev.get());
        win::files::file_faults() = {};
        EXPECT_EQ(Jobs(), c.jobs);
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        ExpectNoTempFile(pdev.get());
    }
}

// The replay must check each length before using it: 0xFFFF reaches far past the end of the file,
// and 2 is less than the four bytes of the length field itself.
TEST_F(CopiesTest, DamagedRecordLengthIsASpoolFileError) {
    using win::user::ExpectBox;
    using win::user::Match;
    for (unsigned long bad : {0xFFFFul, 2ul}) {
        SCOPED_TRACE(bad);
        if (bad != 0xFFFF) {
            TearDown();
            SetUp();
        }
        auto pdev = StartJob(kCopyCollate, 2);
        Put(pdev.get(), "H");
        CloseCopyRecord(pdev.get());
        Put(pdev.get(), "[1]");
        MarkSheetEnd(pdev.get());
        // Something else wrote over the sheet's length.
        const HFILE f = pdev->copy.hCopyFile;
        // The sheet's length is at offset 9: four bytes at the start of the file plus the header
        // record of 4 + 1 = 5.
        win::_llseek(f, 9, 0);
        const std::string le = test::Le32(bad);
        win::_lwrite(f, le.data(), 4);
        // The write left the file pointer at 13, inside the sheet's data. It must return to the
        // recorded position or the end record would overwrite the sheet.
        win::_llseek(f, static_cast<LONG>(pdev->copy.dwFilePos), 0);
        Put(pdev.get(), "E");
        ExpectBox(Match::Any(), Match::Exact("Printing"), win::IDOK);
        FinishCopyFile(pdev.get());
        EXPECT_EQ(pdev->stream.wOutStatus, -1);
        EndJob(pdev.get());
        EXPECT_TRUE(Jobs().empty());
        ExpectNoTempFile(pdev.get());
    }
}

// Pictures 0, 1, 3 and 4 change the sign of the shift from sheet to sheet, while 2 and 5 keep it
// and 6 has none. With two pages per sheet the sign changes after every second page: pages 1 and 2
// get 142, pages 3 and 4 get -142. For picture 2, landscape turns both the left flag and the
// prompt picture on.
TEST_F(CopiesTest, BindingShift) {
    struct Case {
        BYTE picture;
        bool landscape;
        std::int16_t pagesPerSheet;
        std::vector<std::int16_t> shifts;  // pages 1, 2, ...
        bool left;
        bool promptPicture;
    } cases[] = {
        {0, false, 1, {142, -142, 142, -142}, true, false},
        {3, false, 1, {-142, 142, -142}, true, false},
        {1, false, 1, {142, -142, 142}, false, true},
        {4, false, 1, {-142, 142}, false, true},
        {0, false, 2, {142, 142, -142, -142, 142}, true, false},
        {2, false, 1, {142, 142, 142}, false, false},
        {2, true, 1, {142, 142}, true, true},
        {5, true, 1, {-142, -142}, true, true},
        {6, false, 1, {0, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "picture " << int(c.picture) << " landscape " << c.landscape << " pps "
                                        << c.pagesPerSheet);
        auto pdev = Device();
        if (c.landscape) pdev->wMagic = kMagicLandscape;
        pdev->page.wPagesPerSheet = c.pagesPerSheet;
        pdev->job.bDuplex = static_cast<BYTE>(kDuplexManual | c.picture);
        pdev->job.bJobFlags = kJobBindingOffset;
        pdev->job.wBindingOffset = 50;  // 5.0 mm
        // The shift is worked out anew from the page number on each call and does not add up over
        // the pages.
        for (std::size_t i = 0; i < c.shifts.size(); ++i) {
            pdev->job.wPageNumber = static_cast<std::int16_t>(i + 1);
            ApplyBindingShift(pdev.get());
            EXPECT_EQ(pdev->job.wBindingShift, c.shifts[i]) << "page " << i + 1;
        }
        EXPECT_EQ((pdev->job.bJobFlags & kJobShiftLeft) != 0, c.left);
        EXPECT_EQ((pdev->job.bDuplex & kDuplexPromptPicture) != 0, c.promptPicture);
    }
    // Without manual duplex, or with the offset off: no shift; the prompt
    // picture still follows the binding.
    auto plain = Device();
    plain->job.bJobFlags = kJobBindingOffset;
    plain->job.wBindingOffset = 50;
    plain->job.wPageNumber = 1;
    ApplyBindingShift(plain.get());
    EXPECT_EQ(plain->job.wBindingShift, 0);
    auto off = Device();
    // Picture 4 would shift page 1 by -142, but the offset flag is not set, so the shift stays 0
    // and only the prompt picture is chosen.
    off->job.bDuplex = kDuplexManual | 4;
    off->job.wBindingOffset = 50;
    off->job.wPageNumber = 1;
    ApplyBindingShift(off.get());
    EXPECT_EQ(off->job.wBindingShift, 0);
    EXPECT_NE(off->job.bDuplex & kDuplexPromptPicture, 0);
}

}  // namespace
}  // namespace morvexa
