/*
 * Pins down the layer's clock, a virtual one that stands still until a test moves it. Local time,
 * UTC, tick count, C run-time seconds, DOS words and file times are views of it, so the tests read
 * one moment through several calls and compare. Advancing moves wall time and ticks together,
 * while setting the wall time leaves the ticks alone. Fixed start values let the tests compare
 * with constants.
 */
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include "platform/kernel/reset.h"
#include "tests/kernel/fresh_layer.h"

namespace {

using Clock = FreshLayer;

TEST_F(Clock, StartsAtTheFixedInstantInTheFixedZone) {
    win::SYSTEMTIME local{};
    win::GetLocalTime(&local);
    EXPECT_EQ(local.wYear, 1998);
    EXPECT_EQ(local.wMonth, 1);
    EXPECT_EQ(local.wDay, 5);
    EXPECT_EQ(local.wDayOfWeek, 1);  // Monday
    EXPECT_EQ(local.wHour, 14);
    EXPECT_EQ(local.wMinute, 3);
    EXPECT_EQ(local.wSecond, 7);
    win::SYSTEMTIME utc{};
    win::GetSystemTime(&utc);
    EXPECT_EQ(utc.wHour, 13);
    EXPECT_EQ(win::GetTickCount(), win::kClockStartTicks);
    EXPECT_EQ(win::GetCurrentTime(), win::GetTickCount());
    // 1998-01-05 13:03:07 UTC.
    EXPECT_EQ(win::crt_time(nullptr), 884005387);
    // The C form counts years from 1900 and months and days of the year from 0, so 5 January 1998
    // is 98, 0 and 4.
    const win::CrtTm tm = win::crt_localtime(win::crt_time(nullptr));
    EXPECT_EQ(tm.tm_year, 98);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 5);
    EXPECT_EQ(tm.tm_hour, 14);
    EXPECT_EQ(tm.tm_wday, 1);
    EXPECT_EQ(tm.tm_yday, 4);
}

TEST_F(Clock, AdvancesOnlyWhenTold) {
    const win::DWORD t0 = win::GetTickCount();
    const win::LONG s0 = win::crt_time(nullptr);
    EXPECT_EQ(win::GetTickCount(), t0);
    win::clock_advance_ms(600'000);
    EXPECT_EQ(win::GetTickCount() - t0, 600'000u);
    EXPECT_EQ(win::crt_time(nullptr) - s0, 600);
}

TEST_F(Clock, TicksWrapAndSubtractAsDwords) {
    win::clock_set_ticks(0xFFFFFF00u);
    const win::DWORD before = win::GetTickCount();
    // 0xFFFFFF00 + 0x200 is 0x100000100; the low 32 bits are 0x100, and subtracting in 32 bits
    // still gives 0x200.
    win::clock_advance_ms(0x200);
    EXPECT_EQ(win::GetTickCount(), 0x100u);
    EXPECT_EQ(static_cast<win::DWORD>(win::GetTickCount() - before), 0x200u);
}

TEST_F(Clock, WallTimeCanBeSetBackwardsWithoutMovingTicks) {
    const win::LONG s0 = win::crt_time(nullptr);
    const win::DWORD t0 = win::GetTickCount();
    // The third field is the weekday, left at 0; reading back 3 shows that it is worked out from
    // the date.
    win::SYSTEMTIME st{1997, 12, 0, 31, 23, 59, 30, 0};
    win::clock_set_local(st);
    EXPECT_LT(win::crt_time(nullptr), s0);
    EXPECT_EQ(win::GetTickCount(), t0);
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 1997);
    EXPECT_EQ(now.wDayOfWeek, 3);  // Wednesday
    EXPECT_EQ(now.wSecond, 30);
}

TEST_F(Clock, DosDateAndTimePackTheLocalTime) {
    win::WORD date = 0, time = 0;
    win::dos_get_date_time(&date, &time);
    // Years count from 1980 from bit 9 up, the month sits in bits 5 to 8, the day in the low five.
    EXPECT_EQ(date, (18 << 9) | (1 << 5) | 5);
    EXPECT_EQ(time, (14 << 11) | (3 << 5) | 3);  // 7 s in 2-second units
    // Round trip through a file time, and the 1980 floor.
    win::FILETIME ft{};
    ASSERT_TRUE(win::DosDateTimeToFileTime(date, time, &ft));
    win::WORD d2 = 0, t2 = 0;
    // The seconds already went down from 7 to 6 in the packing, so this trip loses nothing more.
    ASSERT_TRUE(win::FileTimeToDosDateTime(&ft, &d2, &t2));
    EXPECT_EQ(d2, date);
    EXPECT_EQ(t2, time);
    win::SYSTEMTIME old{1979, 6, 0, 1, 12, 0, 0, 0};
    win::Time100ns t = 0;
    ASSERT_TRUE(win::clock_join(old, &t));
    win::clock_to_dos(t, &d2, &t2);
    EXPECT_EQ(d2, (0 << 9) | (1 << 5) | 1);
    // Noon goes as well: a time before 1980 becomes the very start of 1 January 1980.
    EXPECT_EQ(t2, 0);
}

TEST_F(Clock, CalendarRoundTripsAndRefusesBadDates) {
    struct Row {
        win::SYSTEMTIME st;
        bool valid;
    };
    // 2000 is a leap year as 400 divides it, 1900 is not; the 2038 row is one second past the
    // range of signed 32-bit seconds.
    const Row rows[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, true},     {{2000, 2, 0, 29, 23, 59, 59, 999}, true},
        {{1900, 2, 0, 29, 0, 0, 0, 0}, false},   {{1998, 13, 0, 1, 0, 0, 0, 0}, false},
        {{1998, 4, 0, 31, 0, 0, 0, 0}, false},   {{1998, 1, 0, 5, 24, 0, 0, 0}, false},
        {{2038, 1, 0, 19, 3, 14, 8, 0}, true},
    };
    for (const Row& row : rows) {
        win::FILETIME ft{};
        const bool ok = win::SystemTimeToFileTime(&row.st, &ft) != 0;
        EXPECT_EQ(ok, row.valid) << row.st.wYear << "-" << row.st.wMonth << "-" << row.st.wDay;
        if (!ok) continue;
        win::SYSTEMTIME back{};
        ASSERT_TRUE(win::FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, row.st.wYear);
        EXPECT_EQ(back.wMonth, row.st.wMonth);
        EXPECT_EQ(back.wDay, row.st.wDay);
        EXPECT_EQ(back.wHour, row.st.wHour);
        EXPECT_EQ(back.wMilliseconds, row.st.wMilliseconds);
    }
}

TEST_F(Clock, ZoneIsConfigurableAndFileTimesConvert) {
    win::clock_set_zone_minutes(-300);
    win::SYSTEMTIME local{};
    win::GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 8);  // 13:03 UTC
    win::FILETIME utc{}, loc{}, back{};
    win::GetSystemTimeAsFileTime(&utc);
    win::FileTimeToLocalFileTime(&utc, &loc);
    // Local time is UTC minus five hours here, so the difference is plus 300 minutes.
    EXPECT_EQ(win::clock_from_filetime(utc) - win::clock_from_filetime(loc), 300LL * 60 * win::k100nsPerSecond);
    win::LocalFileTimeToFileTime(&loc, &back);
    EXPECT_EQ(win::clock_from_filetime(back), win::clock_from_filetime(utc));
}

TEST_F(Clock, RealClockRunsAndResetGoesBackToVirtual) {
    win::clock_use_real();
    EXPECT_EQ(win::clock_mode(), win::ClockMode::Real);
    // Just a lower bound can hold, as the real time differs from run to run.
    EXPECT_GT(win::crt_time(nullptr), 1'600'000'000);  // after September 2020
    win::reset_layer();
    EXPECT_EQ(win::clock_mode(), win::ClockMode::Virtual);
    EXPECT_EQ(win::GetTickCount(), win::kClockStartTicks);
}

}  // namespace
