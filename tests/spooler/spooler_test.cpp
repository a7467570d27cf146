// The spooler: where a job's bytes land, byte for byte, and how its calls fail.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/dospath.h"
#include "platform/kernel/tree.h"
#include "platform/spooler/spooler.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/support/windows_test.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

// Drives print jobs through the spooler calls and compares what arrives with what was written. A
// job runs OpenJob, StartSpoolPage, WriteSpool, EndSpoolPage and CloseJob, and its output is
// delivered at the close; DeleteJob drops it instead. The port name picks the destination: a
// capture directory, a file, a network queue, NUL or an attached printer. Failures are armed ahead
// of the call they should hit, and each test must close or delete the jobs it opens, since the
// fixture looks for leftovers.
class SpoolerTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // The empty handler keeps a layer failure from being acted on at once; TearDown collects
        // them and reports each one.
        user::SetFailureHandler([](const std::string&) {});
    }
    void TearDown() override {
        // Must come before the base TearDown, while the test's jobs can still be listed.
        EXPECT_EQ(spool::DescribeOpenJobs(), "");
        for (auto& f : user::TakeFailures()) ADD_FAILURE() << f;
        WindowsTest::TearDown();
    }
    // A job of the given pages on `output`; returns CloseJob's result.
    INT print(const char* output, const std::vector<std::string>& pages, const char* title = "Doc") {
        HPJOB job = OpenJob(output, title, 0x1234);
        EXPECT_GT(job, 0) << output;
        // Without a job there is nothing to write or close, so the error from OpenJob is the
        // result.
        if (job <= 0) return job;
        for (const std::string& p : pages) {
            EXPECT_EQ(StartSpoolPage(job), 1);
            // Each page goes out in a single write whose length is a WORD, so a page must stay
            // within 65,535 bytes.
            EXPECT_EQ(WriteSpool(job, p.data(), static_cast<WORD>(p.size())), static_cast<INT>(p.size()));
            EXPECT_GT(EndSpoolPage(job), 0);
        }
        return CloseJob(job);
    }
    std::vector<std::string> files_in(const std::string& dos_dir) const {
        std::vector<std::string> out;
        std::error_code ec;
        dospath::Resolved r = dospath::resolve(dos_dir);
        if (r.error || !r.exists) return out;  // no directory: nothing was delivered there
        for (auto& e : fs::directory_iterator(r.host, ec)) out.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted by byte value: capitals come
        // before "_" and lower case, as in "PORT.PRN" before "old.txt".
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The explicit length 7 keeps the zero byte, which would otherwise end the string. The literal is
// split after \x1B so that E is not read as another hex digit. CR LF and 1Ah would show up any
// text-mode translation on the way to the file.
const std::string kBinary = std::string("\x1B" "E\x00\xFF\r\n\x1A", 7) + "@PJL";

TEST_F(SpoolerTest, JobLandsByteExactInThePortCapture) {
    EXPECT_GT(print("LPT1:", {kBinary, "page two\f"}, "Report"), 0);
    EXPECT_EQ(files_in("C:\\WINDOWS\\SPOOL\\CAP_LPT1"), (std::vector<std::string>{"JOB00001.PRN"}));
    EXPECT_EQ(read_file("C:\\WINDOWS\\SPOOL\\CAP_LPT1\\JOB00001.PRN"), kBinary + "page two\f");
    auto jobs = spool::DeliveredJobs("lpt1");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->title, "Report");
    EXPECT_EQ(jobs[0]->hdc, 0x1234);
    ASSERT_EQ(jobs[0]->pages.size(), 2u) << "page boundaries are kept";
    EXPECT_EQ(std::string(jobs[0]->pages[1].bytes.begin(), jobs[0]->pages[1].bytes.end()), "page two\f");
    EXPECT_EQ(jobs[0]->state, spool::JobState::closed);
}

TEST_F(SpoolerTest, JobsOnOnePortStayApartInCloseOrder) {
    HPJOB a = OpenJob("LPT2", "A", 0);
    HPJOB b = OpenJob("lpt2:", "B", 0);  // the poster split: a new job while one is open
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_NE(a, b);
    for (auto [job, text] : {std::pair{a, "first"}, std::pair{b, "second"}}) {
        StartSpoolPage(job);
        WriteSpool(job, text, static_cast<WORD>(std::strlen(text)));
        EndSpoolPage(job);
    }
    // File numbers are given at the close, not at the open: b closes first and becomes JOB00001,
    // though a was opened before it.
    EXPECT_GT(CloseJob(b), 0);
    EXPECT_GT(CloseJob(a), 0);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SPOOL\\CAP_LPT2\\JOB00001.PRN"), "second");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SPOOL\\CAP_LPT2\\JOB00002.PRN"), "first");
    auto jobs = spool::DeliveredJobs("LPT2:");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]->title, "B");
    // A later run into the same tree goes on numbering.
    EXPECT_GT(print("LPT2", {"third"}), 0);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SPOOL\\CAP_LPT2\\JOB00003.PRN"), "third");
}

TEST_F(SpoolerTest, DeleteJobLeavesNothing) {
    HPJOB job = OpenJob("LPT1", "gone", 0);
    StartSpoolPage(job);
    WriteSpool(job, "abc", 3);
    EXPECT_GT(DeleteJob(job, 0), 0);
    EXPECT_TRUE(files_in("C:\\WINDOWS\\SPOOL\\CAP_LPT1").empty());
    // The record outlives the job, so a deleted handle can still be looked up while every further
    // call on it is refused.
    EXPECT_EQ(spool::FindJob(job)->state, spool::JobState::deleted);
    EXPECT_EQ(WriteSpool(job, "x", 1), SP_ERROR) << "a deleted job takes nothing";
    EXPECT_EQ(CloseJob(job), SP_ERROR);
    EXPECT_EQ(DeleteJob(job, 0), SP_ERROR);
}

TEST_F(SpoolerTest, InjectedWriteResultsReachTheCaller) {
    struct Case {
        INT injected;
        const char* kept;
    };
    const Case cases[] = {{3, "abc"}, {0, ""}, {SP_ERROR, ""}, {SP_OUTOFDISK, ""}, {SP_USERABORT, ""}};
    for (const Case& c : cases) {
        HPJOB job = OpenJob("LPT1", "t", 0);
        StartSpoolPage(job);
        EXPECT_EQ(WriteSpool(job, "1234", 4), 4);
        // The count starts here, so "5678" passes and "abcdefgh" gets the injected result. With 3
        // the job keeps "abc" and ends as "12345678abc!"; with 0 or an error it keeps nothing of
        // that write, yet still accepts "!".
        spool::FailWrite(2, c.injected);  // the second write from now
        EXPECT_EQ(WriteSpool(job, "5678", 4), 4);
        EXPECT_EQ(WriteSpool(job, "abcdefgh", 8), c.injected);
        EXPECT_EQ(WriteSpool(job, "!", 1), 1);
        auto bytes = spool::JobBytes(*spool::FindJob(job));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("12345678") + c.kept + "!") << c.injected;
        DeleteJob(job, 0);
    }
}

TEST_F(SpoolerTest, InjectedCallFailures) {
    spool::FailOpenJob(SP_OUTOFMEMORY);
    EXPECT_EQ(OpenJob("LPT1", "t", 0), SP_OUTOFMEMORY);
    HPJOB job = OpenJob("LPT1", "t", 0);
    ASSERT_GT(job, 0) << "the refusal was for one call";
    spool::FailNext(spool::Op::start_page, SP_APPABORT);
    // A refused start opens no page, so the write after it fails until a second start succeeds.
    EXPECT_EQ(StartSpoolPage(job), SP_APPABORT);
    EXPECT_EQ(WriteSpool(job, "x", 1), SP_ERROR) << "no page open";
    EXPECT_EQ(StartSpoolPage(job), 1);
    spool::FailNext(spool::Op::end_page, SP_ERROR);
    EXPECT_EQ(EndSpoolPage(job), SP_ERROR);
    spool::FailNext(spool::Op::close, SP_OUTOFDISK);
    EXPECT_EQ(CloseJob(job), SP_OUTOFDISK);
    // An injected close failure leaves the job open, and it has to be deleted or TearDown would
    // report it.
    EXPECT_EQ(spool::FindJob(job)->state, spool::JobState::open);
    EXPECT_GT(DeleteJob(job, 0), 0);

    EXPECT_EQ(StartSpoolPage(999), SP_ERROR);
    EXPECT_EQ(WriteSpool(0, "x", 1), SP_ERROR);
    EXPECT_EQ(OpenJob(nullptr, "t", 0), SP_ERROR);
    EXPECT_EQ(OpenJob("EPSON", "t", 0), SP_ERROR) << "not a port, path, queue or NUL";
}

TEST_F(SpoolerTest, FullDisk) {
    spool::DiskFullAfter(10);
    HPJOB job = OpenJob("LPT1", "t", 0);
    StartSpoolPage(job);
    EXPECT_EQ(WriteSpool(job, "12345678", 8), 8);
    // Ten bytes are allowed and eight are used; the call returns the error, not a count of the two
    // that would still fit.
    EXPECT_EQ(WriteSpool(job, "12345678", 8), SP_OUTOFDISK);
    DeleteJob(job, 0);

    // The tree's own drive filling up at delivery: the job fails whole.
    win::reset_layer();
    ASSERT_TRUE(tree::create(root()));
    tree::DriveSpace small;
    small.free_bytes = 4;
    tree::set_drive_space('C', small);
    // The 14 bytes are taken while spooling and meet the 4 free bytes only at CloseJob, whose
    // error print returns.
    EXPECT_EQ(print("LPT3", {"too many bytes"}), SP_OUTOFDISK);
    EXPECT_TRUE(files_in("C:\\WINDOWS\\SPOOL\\CAP_LPT3").empty());
    EXPECT_EQ(tree::drive_space('C').free_bytes, 4u) << "the space taken for the failed file is given back";
}

TEST_F(SpoolerTest, FileDestinations) {
    user::ExpectPrompt(user::PromptKind::file_name, 0, IDOK, "C:\\OUT\\JOB.PRN");
    // Planting a file makes C:\OUT exist; a job for a file in a missing directory is refused at
    // OpenJob, as the last case shows.
    plant("C:\\OUT\\old.txt", "");
    EXPECT_GT(print("FILE:", {kBinary}), 0);
    EXPECT_EQ(read_file("C:\\OUT\\JOB.PRN"), kBinary);
    EXPECT_EQ(user::Prompts().back().caption, "Print To File");

    user::ExpectPrompt(user::PromptKind::file_name, 0, IDCANCEL);
    // Cancelling the prompt fails OpenJob itself, so there is no job to close.
    EXPECT_EQ(OpenJob("FILE:", "t", 0), SP_USERABORT);

    // A file name as the port, and paths that try to climb out of the tree.
    EXPECT_GT(print("C:\\OUT\\PORT.PRN", {"x"}), 0);
    EXPECT_EQ(read_file("C:\\OUT\\PORT.PRN"), "x");
    EXPECT_GT(print("C:\\..\\..\\..\\ESCAPE.PRN", {"y"}), 0);
    EXPECT_EQ(read_file("C:\\ESCAPE.PRN"), "y") << ".. stops at the root of the tree";
    EXPECT_EQ(OpenJob("C:\\NOWHERE\\X.PRN", "t", 0), SP_ERROR) << "a missing directory";
    EXPECT_EQ(files_in("C:\\OUT"), (std::vector<std::string>{"JOB.PRN", "PORT.PRN", "old.txt"})) << "no temporary left";
}

TEST_F(SpoolerTest, NetworkQueueNullAndPrinter) {
    EXPECT_GT(print("\\\\PRINTSRV\\LASER", {"net"}), 0);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SPOOL\\NET\\PRINTSRV_LASER\\JOB00001.PRN"), "net");
    // After the leading pair of backslashes, each dot and backslash becomes an underscore and
    // letters go to upper case: "..\..\evil" gives six underscores and EVIL, one plain directory
    // name under NET.
    EXPECT_GT(print("\\\\..\\..\\evil", {"n2"}), 0);
    EXPECT_EQ(files_in("C:\\WINDOWS\\SPOOL\\NET"), (std::vector<std::string>{"PRINTSRV_LASER", "______EVIL"}));

    EXPECT_GT(print("NUL", {"12345"}), 0);
    EXPECT_EQ(spool::NullBytes(), 5u);

    std::vector<BYTE> got;
    // An attached printer receives the job's bytes in place of the capture file, so CAP_LPT1 stays
    // empty.
    spool::AttachPrinter("LPT1:", [&](const spool::JobRecord&, const std::vector<BYTE>& b) { got = b; });
    EXPECT_GT(print("LPT1", {"to the printer"}), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), "to the printer");
    EXPECT_TRUE(files_in("C:\\WINDOWS\\SPOOL\\CAP_LPT1").empty());
}

TEST_F(SpoolerTest, PortIsBusyWhileAJobIsOpen) {
    HPJOB job = OpenJob("LPT1:", "t", 0);
    EXPECT_EQ(OpenComm("LPT1:", 0, 0), IE_OPEN);
    EXPECT_TRUE(spool::PortSpoolBusy("lpt1"));
    // Only the job's own port is held. LPT ids count up from 0x80, so LPT2 opens as 0x81.
    EXPECT_EQ(OpenComm("LPT2", 0, 0), 0x81);
    CloseComm(0x81);
    EXPECT_GT(DeleteJob(job, 0), 0);
    EXPECT_EQ(OpenComm("LPT1", 0, 0), 0x80);
    CloseComm(0x80);
}

TEST_F(SpoolerTest, AnOpenJobFailsTheEndOfTheTest) {
    HPJOB job = OpenJob("LPT1", "leaked", 0);
    // Runs the end checks early to see the leaked job named by its title, then deletes it so that
    // the same checks, and TearDown, find nothing.
    EXPECT_NE(win::run_end_checks().find("\"leaked\""), std::string::npos);
    DeleteJob(job, 0);
    EXPECT_EQ(win::run_end_checks(), "");
}

}  // namespace
