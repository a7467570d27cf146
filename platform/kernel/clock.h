// One clock for the whole layer: the tick count, the C runtime's time(), local
// time, the DOS date and time and file times all read it.
//
// Tests run on a virtual clock that starts at a fixed instant in a fixed zone
// and moves only when the test (or the message pump) advances it; it may be set
// backwards, as a user fixing the machine's date would. Interactive runs switch
// to the host's real clock. Kit code never asks the host for the time.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace win {

// 100-ns intervals since 1 January 1601 (UTC, or local for a "local file time").
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;        // 1..31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(FILETIME) == 8);
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wDay) == 6);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

// The C runtime's broken-down time (16-bit compilers' struct tm).
struct CrtTm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;   // 0..11
    int tm_year;  // years since 1900
    int tm_wday;  // 0 = Sunday
    int tm_yday;  // 0..365
    int tm_isdst;
};

// ---- Windows calls -------------------------------------------------------

// Milliseconds since Windows started; wraps after 49.7 days, so callers
// subtract as DWORDs.
DWORD GetTickCount();
DWORD GetCurrentTime();

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);
void GetSystemTimeAsFileTime(FILETIME* out);
BOOL16 FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out);
BOOL16 SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out);
BOOL16 FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL16 LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
BOOL16 FileTimeToDosDateTime(const FILETIME* local, WORD* date, WORD* time);
BOOL16 DosDateTimeToFileTime(WORD date, WORD time, FILETIME* local);

// ---- The C runtime of the 16-bit code ------------------------------------

// Seconds since 1 January 1970 UTC, as a 32-bit time_t; also stored in *out.
LONG crt_time(LONG* out);
// localtime(): the broken-down local time of a crt_time() value.
CrtTm crt_localtime(LONG t);

// ---- The DOS date and time -----------------------------------------------

// DOS packing: date = (year-1980)<<9 | month<<5 | day, time = hour<<11 |
// minute<<5 | second/2. Times before 1980 pack as 1 January 1980 00:00:00.
void dos_get_date_time(WORD* date, WORD* time);

// ---- The layer's clock -----------------------------------------------------

enum class ClockMode { Virtual, Real };

// 100-ns units since 1601-01-01 00:00:00.
using Time100ns = std::int64_t;
constexpr Time100ns k100nsPerMs = 10'000;
constexpr Time100ns k100nsPerSecond = 10'000'000;

// The virtual clock starts here after reset_layer(): Monday 5 January 1998,
// 14:03:07 local time, in a zone one hour east of UTC without summer time,
// with Windows up for an hour (tick count 3,600,000).
constexpr WORD kClockStartYear = 1998, kClockStartMonth = 1, kClockStartDay = 5;
constexpr WORD kClockStartHour = 14, kClockStartMinute = 3, kClockStartSecond = 7;
constexpr int kClockStartZoneMinutes = 60;
constexpr DWORD kClockStartTicks = 3'600'000;

ClockMode clock_mode();
void clock_use_real();
// Back to the virtual clock at its fixed start (what reset_layer() does).
void clock_use_virtual();

// Virtual clock only (ignored on the real clock). Advancing moves both the
// tick count and the wall time; a negative amount moves both back.
void clock_advance_ms(std::int64_t ms);
// Sets the wall time (local) forwards or backwards; the tick count stays.
void clock_set_local(const SYSTEMTIME& local);
// Sets the tick count (to test its wrap); the wall time stays.
void clock_set_ticks(DWORD ticks);
// Minutes east of UTC of the virtual zone (no summer time).
void clock_set_zone_minutes(int minutes_east);
int clock_zone_minutes();

Time100ns clock_now_utc();
Time100ns clock_now_local();
Time100ns clock_local_from_utc(Time100ns utc);
Time100ns clock_utc_from_local(Time100ns local);

// Calendar conversions (proleptic Gregorian; years 1601..30827).
SYSTEMTIME clock_split(Time100ns t);
bool clock_join(const SYSTEMTIME& st, Time100ns* out);
void clock_to_dos(Time100ns local, WORD* date, WORD* time);
Time100ns clock_from_dos(WORD date, WORD time);

inline Time100ns clock_from_filetime(const FILETIME& ft) {
    return static_cast<Time100ns>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
inline FILETIME clock_to_filetime(Time100ns t) {
    const auto u = static_cast<std::uint64_t>(t);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

}  // namespace win
