// MORVEXA.JIT after jobs at known times, the learnt sleep time, damaged files,
// and the wake-up job's decisions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/jit.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/parport/parport.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"
#include "tests/driver_d4/fixture.h"

namespace morvexa {
namespace {

using test::Le16;
using test::Le32;

// Checks the file that keeps the times between print jobs for each output, the sleep time learnt
// from it, and the job that wakes a sleeping printer. The first group plants or reads whole files
// byte for byte and moves a simulated clock by hand, so that intervals come out exact. A job there
// is a measuring step followed by a recording step. The wake-up group sets up the port, the
// profile, the stored tick and a lock atom, makes one call, and then looks at the delivered jobs,
// the beeps and the tick left in the environment.
constexpr char kJitPath[] = "C:\\WINDOWS\\SYSTEM\\MORVEXA.JIT";

// Builds one record of 118 bytes: 32 for the name, 4 for the time of the last job, 2 for the gap
// count and 20 x 4 for the gaps, oldest first. With the file's leading count of 2 bytes, one
// record makes a file of 120 and two make 238. A count of 0 or more overrides the true number of
// gaps, which is how a damaged count is made.
std::string Record(const std::string& name, long last, const std::vector<unsigned long>& gaps, int count = -1) {
    std::string r(32, '\0');
    // A name of 32 characters would fill the field and leave no NUL; shorter ones are padded by
    // the zeros already there.
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 32));
    r += Le32(static_cast<unsigned long>(last));
    r += Le16(count < 0 ? static_cast<unsigned>(gaps.size()) : static_cast<unsigned>(count));
    for (int i = 0; i < 20; ++i) r += Le32(i < static_cast<int>(gaps.size()) ? gaps[i] : 0);
    return r;
}

// The tests compare this value for equality, so they rely on the clock standing still until
// clock_advance_ms moves it.
long Now() { return win::crt_time(nullptr); }

class JitTest : public test::DriverTest {
protected:
    // The order counts. Measuring puts the seconds since the last job into the device, and
    // recording stores that gap in the file and sets the field back to 0.
    void Job(PDEVICE* pdev) {
        UpdateJobIntervalFile(pdev, kJitMeasure);
        UpdateJobIntervalFile(pdev, kJitRecord);
    }
};

TEST_F(JitTest, FileAfterASeriesOfJobs) {
    auto lpt1 = Device("LPT1:");
    lpt1->mode.bSleepMinutes = 15;
    const long t0 = Now();
    Job(lpt1.get());
    EXPECT_EQ(lpt1->mode.bSleepMinutes, 15) << "first job ever: the settings' sleep time";
    // The first job has nothing to be measured against, so its record has a time but no gap.
    EXPECT_EQ(read_file(kJitPath), Le16(1) + Record("LPT1:", t0, {}));

    // Five minutes are 300 seconds, the gap expected in the device after measuring and in the file
    // after recording.
    win::clock_advance_ms(5 * 60 * 1000);
    UpdateJobIntervalFile(lpt1.get(), kJitMeasure);
    EXPECT_EQ(lpt1->job.dwSecondsSinceJob, 300);
    EXPECT_EQ(lpt1->mode.bSleepMinutes, 60);
    UpdateJobIntervalFile(lpt1.get(), kJitRecord);
    EXPECT_EQ(lpt1->job.dwSecondsSinceJob, 0);
    EXPECT_EQ(read_file(kJitPath), Le16(1) + Record("LPT1:", t0 + 300, {300}));

    auto lpt2 = Device("lpt2:");
    Job(lpt2.get());
    // A new output is added behind the existing record, which stays as it was, and the name is
    // stored in the spelling given.
    EXPECT_EQ(read_file(kJitPath), Le16(2) + Record("LPT1:", t0 + 300, {300}) + Record("lpt2:", t0 + 300, {}));

    // Twenty more gaps on LPT1 ("lpt1:" in another spelling finds it): the
    // 21st drops the oldest, 300.
    auto again = Device("lpt1:");
    // Collects the gaps 601 to 620, which are exactly the 20 that fit once the 300 has been pushed
    // out.
    std::vector<unsigned long> gaps;
    long t = t0 + 300;
    for (int i = 1; i <= 20; ++i) {
        win::clock_advance_ms(1000ul * (600 + i));
        t += 600 + i;
        gaps.push_back(600 + i);
        Job(again.get());
    }
    // The name in the file is still "LPT1:", as a match in another spelling updates the times but
    // not the name. The record of the second output is untouched by the twenty jobs.
    EXPECT_EQ(read_file(kJitPath), Le16(2) + Record("LPT1:", t, gaps) + Record("lpt2:", t0 + 300, {}));
}

// Each row plants a history and the time since the last job, measures once, and expects a sleep
// time in place of the 15 minutes of the settings. Nothing is recorded, so the planted file serves
// both devices of a row.
TEST_F(JitTest, LearntSleepTime) {
    struct Case {
        std::vector<unsigned long> gaps;
        long gap;
        int minutes;
    } cases[] = {
        {{1200, 1500, 1800}, 900, 48},         // 5400 s over 4 x 60 -> 22 -> 48
        {{}, 7200, 30},                        // a long gap without history
        {{300, 300}, 7200, 47},                // long gap, newest kept short: learnt
        {{4000}, 7200, 10},                    // long gap after a long gap
        {{4000, 4000, 4000, 4000, 4000}, 3600, 10},  // many long gaps end the learning
        {{}, 1800, 40},
        {{}, 300, 60},
        {{}, -100, 60},  // the clock went back
    };
    for (const auto& c : cases) {
        // Dating the last job c.gap seconds back makes that the measured gap. With -100 the last
        // job lies 100 seconds in the future, and the difference is expected to stay negative.
        plant(kJitPath, Le16(1) + Record("LPT1:", Now() - c.gap, c.gaps));
        auto pdev = Device();
        pdev->mode.bSleepMinutes = 15;
        UpdateJobIntervalFile(pdev.get(), kJitMeasure);
        EXPECT_EQ(pdev->job.dwSecondsSinceJob, c.gap);
        EXPECT_EQ(pdev->mode.bSleepMinutes, c.minutes) << c.gap << " after " << c.gaps.size() << " gaps";

        // A sleep time that is off stays off.
        auto off = Device();
        off->mode.bSleepMinutes = 0x80;
        UpdateJobIntervalFile(off.get(), kJitMeasure);
        EXPECT_EQ(off->mode.bSleepMinutes, 0x80);
    }
}

TEST_F(JitTest, DamagedFilesAreRewrittenOrReadSafely) {
    const std::string good = Le16(1) + Record("LPT1:", Now() - 900, {700});
    // The name is overwritten from offset 2, behind the file's record count, with 32 letters so
    // that no NUL is left in the field.
    std::string noNul = Le16(1) + Record("", Now() - 900, {});
    std::memset(noNul.data() + 2, 'X', 32);
    // The record holds 20 gaps but claims 99, which would reach far beyond its 118 bytes if it
    // were believed.
    std::string manyGaps = Le16(1) + Record("LPT1:", Now() - 900, std::vector<unsigned long>(20, 700), 99);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t size_after;
        unsigned count_after;
    } cases[] = {
        {"truncated", good.substr(0, 50), 120, 1},
        {"count alone", Le16(0), 120, 1},
        {"absurd count", Le16(60000) + Record("LPT2:", Now() - 900, {700}), 120, 1},
        {"name without a NUL", noNul, 238, 2},
        {"gap count 99", manyGaps, 120, 1},
    };
    for (const auto& c : cases) {
        plant(kJitPath, c.bytes);
        auto pdev = Device();
        pdev->mode.bSleepMinutes = 15;
        UpdateJobIntervalFile(pdev.get(), kJitMeasure);
        UpdateJobIntervalFile(pdev.get(), kJitRecord);
        const std::string after = read_file(kJitPath);
        ASSERT_EQ(after.size(), c.size_after) << c.what;
        EXPECT_EQ(static_cast<unsigned char>(after[0]), c.count_after) << c.what;
        // The job's record is the last one, with at most 20 gaps.
        const std::string rec = after.substr(after.size() - 118);
        // The explicit length of 6 takes in the NUL, so a longer name that merely begins with
        // "LPT1:" would not pass.
        EXPECT_EQ(rec.substr(0, 6), std::string("LPT1:\0", 6)) << c.what;
        // Offset 36 is the low byte of the gap count, after 32 bytes of name and 4 of time.
        EXPECT_LE(static_cast<unsigned char>(rec[36]), 20) << c.what;
    }
    // The gap count was taken as 20: the measured gap went in, the oldest out.
    const std::string after = read_file(kJitPath);
    EXPECT_EQ(after.substr(2 + 36, 2), Le16(20));
    // The last of the 20 gaps starts at 2 + 38 + 76 = 116 and ends the file at 120. It is the 900
    // seconds just measured.
    EXPECT_EQ(after.substr(2 + 38 + 19 * 4, 4), Le32(900));
}

TEST_F(JitTest, DateTimeText) {
    // This is the time the simulated clock shows after the fixture's setup.
    EXPECT_STREQ(DateTimeText(), "Mon,05 Jan 1998 14:03:07");
    // The third member is the day of the week, counted from Sunday as 0, so 2 is Tuesday and 5 is
    // the day of the month.
    win::SYSTEMTIME st{2024, 3, 2, 5, 9, 7, 3, 0};
    win::clock_set_local(st);
    EXPECT_STREQ(DateTimeText(), "Tue,05 Mar 2024 09:07:03");
}

// ---- the wake-up ----

enum class Status { idle, error, busy, flapping };
// What the environment holds under the marker before the call: no variable, a tick of one second
// ago, one of 700 seconds ago, or one that lies ahead of the present tick.
enum class Tick { none, recent, old, wrapped };

class WakeUpTest : public test::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The entry names the driver and the port. The wake-up needs it, as the row without a
        // fitting entry sends no job.
        win::WriteProfileString("Devices", "KT-9050K", "MORVEXA,LPT1:");
        win::WriteProfileString("Devices", "Office", "MORVEXA,\\\\SERVER\\QUEUE");
    }
};

// Starts from an idle printer that was never woken and changes one or a few conditions per row. A
// beep and a job are decided separately: flag 2 alone beeps without sending, and flags 3 does
// both.
TEST_F(WakeUpTest, DecisionTable) {
    struct Case {
        const char* what;
        std::int16_t flags;
        const char* output;
        BYTE learning;
        Status status;
        Tick tick;
        bool atom;
        bool devices;
        WORD base;  // 0xFFFF: the BIOS's
        bool job;
        bool beep;
    } cases[] = {
        {"flags 0", 0, "LPT1:", 1, Status::idle, Tick::none, false, true, 0xFFFF, false, false},
        {"idle, never woken", 1, "LPT1:", 1, Status::idle, Tick::none, false, true, 0xFFFF, true, false},
        {"beep only without learning", 2, "LPT1:", 0, Status::idle, Tick::none, false, true, 0xFFFF, false, true},
        {"beep and wake", 3, "LPT1:", 1, Status::idle, Tick::none, false, true, 0xFFFF, true, true},
        {"bit 7 without learning", 0x81, "LPT1:", 0, Status::idle, Tick::none, false, true, 0xFFFF, true, false},
        {"printer in error", 1, "LPT1:", 1, Status::error, Tick::none, false, true, 0xFFFF, false, false},
        {"printer busy", 1, "LPT1:", 1, Status::busy, Tick::none, false, true, 0xFFFF, false, false},
        {"lines never settle", 1, "LPT1:", 1, Status::flapping, Tick::none, false, true, 0xFFFF, false, false},
        {"recent job", 1, "LPT1:", 1, Status::idle, Tick::recent, false, true, 0xFFFF, false, false},
        {"recent job, bit 2", 5, "LPT1:", 1, Status::idle, Tick::recent, false, true, 0xFFFF, true, false},
        {"old job", 1, "LPT1:", 1, Status::idle, Tick::old, false, true, 0xFFFF, true, false},
        {"tick wrapped", 1, "LPT1:", 1, Status::idle, Tick::wrapped, false, true, 0xFFFF, true, false},
        {"another context waking", 1, "LPT1:", 1, Status::idle, Tick::none, true, true, 0xFFFF, false, false},
        {"not in [Devices]", 1, "LPT1:", 1, Status::idle, Tick::none, false, false, 0xFFFF, false, false},
        {"no BIOS base", 1, "LPT1:", 1, Status::idle, Tick::none, false, true, 0, false, false},
        {"base above 1023", 1, "LPT1:", 1, Status::idle, Tick::none, false, true, 0x400, false, false},
        {"no base, bit 3", 9, "LPT1:", 1, Status::error, Tick::none, false, true, 0, true, false},
        {"file output", 1, "C:\\OUT.PRN", 1, Status::idle, Tick::none, false, true, 0xFFFF, false, false},
        {"network without bit 3", 1, "\\\\SERVER\\QUEUE", 0x81, Status::idle, Tick::none, false, true, 0xFFFF,
         false, false},
        {"network with bit 3", 9, "\\\\SERVER\\QUEUE", 0x81, Status::idle, Tick::none, false, true, 0xFFFF, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row uses the setup made by the test framework. The others need a new spooler,
        // profile, environment and port state, and the pairs still balance because the framework's
        // own TearDown closes the last one.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        const bool network = c.output[0] == '\\';
        auto pdev = Device(c.output, network ? "Office" : "KT-9050K");
        pdev->mode.bSleepLearning = c.learning;
        // The entry stays but names another driver, so the device no longer counts as this
        // driver's printer on the port.
        if (!c.devices) win::WriteProfileString("Devices", "KT-9050K", "OTHER,LPT1:");
        gModule.startup.tuning.AutoWakeUp = c.flags;
        if (c.base != 0xFFFF) win::parport::set_port_base(1, c.base);
        if (c.status == Status::error) win::vpd::set_online(1, false);
        if (c.status == Status::busy) win::vpd::set_busy(1, true);
        if (c.status == Status::flapping) win::parport::flap(1, 1, 1000, 0x80);
        char marker[300];
        // One name serves two purposes: the environment variable that holds the last tick, and the
        // global atom that locks out a second context.
        WakeUpMarkerName(c.output, marker, sizeof marker);
        const DWORD now = win::GetTickCount();
        DWORD stored = 0;
        if (c.tick == Tick::recent) stored = now - 1000;
        // Unsigned subtraction still gives a distance of 700000 ms if the present tick is smaller
        // than that.
        if (c.tick == Tick::old) stored = now - 700000;
        // With a stored tick 5000 ahead, now - stored wraps to 4294962296, a very long time, and
        // the table expects a job as for an old tick.
        if (c.tick == Tick::wrapped) stored = now + 5000;
        // The variable holds the four raw bytes of the tick and no text, so it is written and read
        // with an explicit size.
        if (c.tick != Tick::none) win::SetEnvironment(marker, &stored, 4);
        if (c.atom) win::GlobalAddAtom(marker);

        CheckPrinterWakeUp(pdev.get(), 0x1234);

        const std::string dest = network ? "\\\\SERVER\\QUEUE" : "LPT1";
        const auto jobs = win::spool::DeliveredJobs(dest);
        ASSERT_EQ(jobs.size(), c.job ? 1u : 0u);
        EXPECT_TRUE(win::spool::OpenJobs().empty());
        DWORD after = 0;
        const int got = win::GetEnvironment(marker, &after, 4);
        if (c.job) {
            // The literal is split because E is a hexadecimal digit and would otherwise be read as
            // part of the escape. The job is the printer reset ESC E and nothing more.
            EXPECT_EQ(Delivered(dest)[0], "\x1B" "E");
            EXPECT_EQ(jobs[0]->hdc, 0x1234);
            // A job that was sent leaves the present tick behind, which holds off the next one.
            EXPECT_EQ(after, win::GetTickCount());
        } else {
            // Without a job the variable must be as it was: still absent, or with its old four
            // bytes.
            EXPECT_EQ(got, c.tick == Tick::none ? 0 : 4);
            if (got == 4) {
                EXPECT_EQ(after, stored);
            }
        }
        EXPECT_EQ(win::user::Beeps().size(), c.beep ? 1u : 0u);
        // Only the context that added the lock atom deletes it.
        EXPECT_EQ(win::global_atom_count(marker), c.atom ? 1 : 0);
    }
}

TEST_F(WakeUpTest, TwoContextsSendOneJobAndAFailedJobKeepsTheTick) {
    gModule.startup.tuning.AutoWakeUp = 1;
    auto a = Device();
    auto b = Device();
    a->mode.bSleepLearning = b->mode.bSleepLearning = 1;
    CheckPrinterWakeUp(a.get(), 0);
    // The first call has just stamped the tick, so the second device, which shares the marker,
    // finds a recent job and sends none.
    CheckPrinterWakeUp(b.get(), 0);
    EXPECT_EQ(Delivered().size(), 1u);

    // Ten minutes later the page cannot be started: no job, no new stamp.
    win::clock_advance_ms(600000);
    DWORD before = 0;
    win::GetEnvironment("Varnock KT-9050K1", &before, 4);
    win::spool::FailNext(win::spool::Op::start_page, win::SP_ERROR);
    CheckPrinterWakeUp(a.get(), 0);
    EXPECT_EQ(Delivered().size(), 1u);
    DWORD after = 0;
    win::GetEnvironment("Varnock KT-9050K1", &after, 4);
    // The stamp must not move when the job fails, or the failed attempt would hold off the next
    // one as if the printer had been woken.
    EXPECT_EQ(after, before);

    // The job's end stamps the tick under the job output's marker.
    win::clock_advance_ms(1000);
    StampJobEnd(a.get());
    win::GetEnvironment("Varnock KT-9050K1", &after, 4);
    EXPECT_EQ(after, win::GetTickCount());
    auto net = Device("\\\\SERVER\\QUEUE");
    net->mode.bSleepLearning = 0x81;
    StampJobEnd(net.get());
    // Asking with no buffer and size 0 returns 0 when the variable does not exist; the flags are 1
    // here, without the 8 that lets network outputs in.
    EXPECT_EQ(win::GetEnvironment("Varnock KT-9050K\\\\SERVER\\QUEUE", nullptr, 0), 0) << "network needs bit 3";
}

TEST_F(WakeUpTest, DeviceOnPort) {
    auto pdev = Device("lpt1:");
    EXPECT_EQ(IsDeviceOnPort(pdev.get()), 1);
    auto other = Device("LPT2:");
    EXPECT_EQ(IsDeviceOnPort(other.get()), 0);
    // An entry of 250 letters without a comma has no port in it and must count as no match.
    win::WriteProfileString("Devices", "KT-9050K", std::string(250, 'x').c_str());
    EXPECT_EQ(IsDeviceOnPort(pdev.get()), 0);
}

}  // namespace
}  // namespace morvexa
