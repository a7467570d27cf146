// The stream over the layer's own spooler: bytes arrive whole and in order,
// and the spooler's failures latch.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/core/stream.h"
#include "platform/spooler/spooler.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

class StreamOnSpooler : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        pdev = std::make_unique<PDEVICE>();
        pdev->wMagic = kMagicPortrait;
        // Marking the page header as sent keeps header bytes out of the job, so the output can be
        // compared exactly.
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->stream.hJob = win::OpenJob("LPT1:", "doc", 0);
        ASSERT_GT(pdev->stream.hJob, 0);
        // The job must be open and its page started before the stream may write to it.
        ASSERT_EQ(win::StartSpoolPage(pdev->stream.hJob), 1);
        pdev->stream.wOutStatus = 1;
    }
    // Takes the newest job delivered on the port, or an empty string when none has arrived.
    std::string Delivered() {
        const auto jobs = win::spool::DeliveredJobs("LPT1");
        if (jobs.empty()) return {};
        const auto bytes = win::spool::JobBytes(*jobs.back());
        return std::string(bytes.begin(), bytes.end());
    }
    std::unique_ptr<PDEVICE> pdev;
};

// For i = 12 the sequence is ESC*p12x3Y. The 700 sequences add up to 6190 bytes, and any loss,
// repeat or swap would show in the final comparison.
TEST_F(StreamOnSpooler, AJobArrivesWhole) {
    std::string sent;
    for (int i = 0; i < 700; ++i) {
        EXPECT_EQ(SendEscapeTwo(pdev.get(), '*', 'p', 'x', 'Y', static_cast<std::int16_t>(i), 3), 0);
        sent += "\x1b*p" + std::to_string(i) + "x3Y";
    }
    // Bytes still in the driver's buffer must be flushed before the page and job close, or the end
    // of the job would be missing.
    FlushBytes(pdev.get());
    win::EndSpoolPage(pdev->stream.hJob);
    win::CloseJob(pdev->stream.hJob);
    EXPECT_EQ(Delivered(), sent);
}

TEST_F(StreamOnSpooler, ShortAndRefusedWritesLatch) {
    // The first write accepts only 10 bytes. A short write counts as a failure, and the status
    // then makes even a one-byte put return -1.
    win::spool::FailWrite(1, 10);
    const std::string page(3000, 'r');
    EXPECT_EQ(PutBytes(pdev.get(), page.data(), static_cast<WORD>(page.size())), -1);
    EXPECT_EQ(pdev->stream.wOutStatus, -1);
    EXPECT_EQ(PutBytes(pdev.get(), "x", 1), -1);
    win::DeleteJob(pdev->stream.hJob, 0);

    // A fresh fixture brings a new job and a stream whose error is not latched. In this second
    // round the spooler's own error code must be kept as the status.
    TearDown();
    SetUp();
    win::spool::FailWrite(1, win::SP_OUTOFDISK);
    PutBytes(pdev.get(), page.data(), static_cast<WORD>(page.size()));
    EXPECT_EQ(pdev->stream.wOutStatus, win::SP_OUTOFDISK);
    win::DeleteJob(pdev->stream.hJob, 0);
}

}  // namespace
}  // namespace morvexa
