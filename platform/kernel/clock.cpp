/*
 * Turns one shared ClockState into every form of time the layer hands out: ticks, UTC and local
 * instants, SYSTEMTIME, FILETIME, DOS stamps and C runtime time. Instants travel as signed 100-ns
 * counts since 1601; clock_split and clock_join convert them to and from calendar fields, and the
 * Windows and C runtime calls are thin wrappers around those. In virtual mode the state changes
 * only through the setters and resets, while in real mode the host's clocks and zone are read on
 * each call. Code outside the reset path must reach the state through clock(), which sets the
 * starting instant on first use.
 */
#include "platform/kernel/clock.h"

#include <chrono>
#include <ctime>

#include "platform/kernel/reset.h"

namespace win {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134'774;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year. For 5 January 1998 this gives y = 1997, era 4, yoe 397, doy
    // 306 + 4 = 310, doe 145,311 and a result of 10,231.
    y -= m <= 2 ? 1 : 0;
    // Rounds towards minus infinity so that yoe stays in 0..399 for negative years too: y = -1
    // gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil, through the same March-based year. Day 10,231 becomes 729,699
// after the shift: era 4, doe 145,311, yoe 397, doy 310, mp 10, and so 5 January 1998.
constexpr Civil civil_from_days(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    // The three terms take out the leap days before dividing by 365. The last one matters only on
    // the final day of an era: doe 146,096 gives 145,999 / 365 = 399, where without it the result
    // would be 400, a year too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2 ? 1 : 0), m, d};
}

// A wrong epoch constant would shift results by whole days, so both epochs are checked at compile
// time.
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(1601, 1, 1) == -kDays1601To1970);

constexpr Time100ns k100nsPerDay = kSecondsPerDay * k100nsPerSecond;
// Largest instant SYSTEMTIME can hold: 31 December 30827.
constexpr std::int64_t kMaxYear = 30'827;

// C++ division truncates towards zero; this rounds down, so an instant just before an epoch
// belongs to the previous day or second (-1 / 10 gives -1, not 0).
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

struct ClockState {
    ClockMode mode = ClockMode::Virtual;
    Time100ns virtual_utc = 0;
    DWORD virtual_ticks = kClockStartTicks;
    int zone_minutes = kClockStartZoneMinutes;
    std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
};

ClockState& state() {
    static ClockState s;
    return s;
}

// The start is defined in local time, so the zone is taken off: 14:03:07 one hour east is 13:03:07
// UTC.
Time100ns virtual_start_utc() {
    SYSTEMTIME st{};
    st.wYear = kClockStartYear;
    st.wMonth = kClockStartMonth;
    st.wDay = kClockStartDay;
    st.wHour = kClockStartHour;
    st.wMinute = kClockStartMinute;
    st.wSecond = kClockStartSecond;
    Time100ns local = 0;
    clock_join(st, &local);
    return local - static_cast<Time100ns>(kClockStartZoneMinutes) * 60 * k100nsPerSecond;
}

// Replacing the whole state also restores virtual mode, the start ticks and the start zone. It
// uses state() and not clock(), because clock() itself calls this function.
void reset_clock() {
    auto& s = state();
    s = ClockState{};
    s.virtual_utc = virtual_start_utc();
}

const ResetRegistration registration(&reset_clock);

bool& started() {
    static bool flag = false;
    return flag;
}

ClockState& clock() {
    // The virtual start needs the calendar code, so it is set on first use
    // rather than in a static initialiser that might run before it.
    if (!started()) {
        // Every setter comes through clock() as well, so this first reset cannot discard a setting
        // made earlier.
        started() = true;
        reset_clock();
    }
    return state();
}

Time100ns host_utc_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // One unit of this duration is 100 ns, and system_clock counts from 1970, so only the epoch
    // has to be moved.
    const auto units = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now);
    return units.count() + kDays1601To1970 * k100nsPerDay;
}

// The host zone's offset at a UTC instant, in seconds east.
std::int64_t host_offset_seconds(Time100ns utc) {
    // Rounding down keeps instants with a fraction of a second before 1970 in the right second.
    const std::time_t t = static_cast<std::time_t>(floor_div(utc, k100nsPerSecond) - kDays1601To1970 * kSecondsPerDay);
    std::tm tm{};
    // When the host cannot convert the instant, local time is taken to equal UTC.
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return tm.tm_gmtoff;
}

}  // namespace

// ---- calendar ---------------------------------------------------------------

SYSTEMTIME clock_split(Time100ns t) {
    // With floor_div, in_day lies within 0 to one day even when t is negative, so the time fields
    // below come out non-negative.
    const std::int64_t days = floor_div(t, k100nsPerDay);
    const Time100ns in_day = t - days * k100nsPerDay;
    const Civil c = civil_from_days(days - kDays1601To1970);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(c.year);
    st.wMonth = static_cast<WORD>(c.month);
    st.wDay = static_cast<WORD>(c.day);
    // 1601-01-01 was a Monday.
    st.wDayOfWeek = static_cast<WORD>((days % 7 + 1) % 7);
    // Anything finer than a millisecond is dropped here. The value stays below 86,400,000, so the
    // hour needs no modulo.
    const std::int64_t ms = in_day / k100nsPerMs;
    st.wHour = static_cast<WORD>(ms / 3'600'000);
    st.wMinute = static_cast<WORD>(ms / 60'000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

// Returns false and leaves *out untouched when a field is out of range; wDayOfWeek is not looked
// at. The month is tested before it indexes kDaysIn, so the order of the conditions matters.
bool clock_join(const SYSTEMTIME& st, Time100ns* out) {
    static constexpr unsigned kDaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.wYear < 1601 || st.wYear > kMaxYear || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > kDaysIn[st.wMonth - 1] || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return false;
    const bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
    // The table allows 29 days in February, and this refuses them in common years: 1900 fails,
    // 2000 passes.
    if (st.wMonth == 2 && st.wDay == 29 && !leap) return false;
    const std::int64_t days = days_from_civil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    const std::int64_t ms = ((static_cast<std::int64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 +
                            st.wMilliseconds;
    *out = days * k100nsPerDay + ms * k100nsPerMs;
    return true;
}

// Years outside 1980..2107 do not fit the seven-bit year field and are clamped to the nearest end.
// 5 January 1998 14:03:07 packs as 2425h and 7063h; the odd second is lost. Either pointer may be
// null.
void clock_to_dos(Time100ns local, WORD* date, WORD* time) {
    SYSTEMTIME st = clock_split(local);
    if (st.wYear < 1980) st = SYSTEMTIME{1980, 1, 0, 1, 0, 0, 0, 0};
    if (st.wYear > 2107) st = SYSTEMTIME{2107, 12, 0, 31, 23, 59, 58, 0};
    if (date) *date = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    if (time) *time = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
}

Time100ns clock_from_dos(WORD date, WORD time) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(1980 + (date >> 9));
    st.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
    st.wDay = static_cast<WORD>(date & 0x1F);
    st.wHour = static_cast<WORD>(time >> 11);
    st.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
    st.wSecond = static_cast<WORD>((time & 0x1F) * 2);
    // Damaged stamps (month 0, hour 31, ...) are clamped into range rather
    // than refused: a directory listing must still show the file.
    if (st.wMonth < 1) st.wMonth = 1;
    if (st.wMonth > 12) st.wMonth = 12;
    if (st.wDay < 1) st.wDay = 1;
    if (st.wHour > 23) st.wHour = 23;
    if (st.wMinute > 59) st.wMinute = 59;
    // The five-bit field can yield 60 or 62; 58 is the largest value DOS can store, as it counts
    // in twos.
    if (st.wSecond > 59) st.wSecond = 58;
    // After the clamping only the day can still be wrong, so the loop below ends after at most
    // three steps: 31 February 1998 becomes the 28th.
    Time100ns t = 0;
    while (!clock_join(st, &t)) --st.wDay;  // 31 February and the like
    return t;
}

// ---- the clock ----------------------------------------------------------------

ClockMode clock_mode() { return clock().mode; }

void clock_use_real() {
    auto& s = clock();
    s.mode = ClockMode::Real;
    // The real tick count runs from this moment, starting at kClockStartTicks, and a second call
    // restarts it.
    s.real_start = std::chrono::steady_clock::now();
}

void clock_use_virtual() { reset_clock(); }

void clock_advance_ms(std::int64_t ms) {
    auto& s = clock();
    if (s.mode != ClockMode::Virtual) return;
    s.virtual_utc += ms * k100nsPerMs;
    // The unsigned sum is cut to 32 bits, so the count wraps in both directions: 3,600,000
    // advanced by -1000 gives 3,599,000.
    s.virtual_ticks = static_cast<DWORD>(s.virtual_ticks + static_cast<std::uint64_t>(ms));
}

void clock_set_local(const SYSTEMTIME& local) {
    auto& s = clock();
    Time100ns t = 0;
    // An invalid date is ignored silently, just as the real clock is.
    if (s.mode != ClockMode::Virtual || !clock_join(local, &t)) return;
    s.virtual_utc = clock_utc_from_local(t);
}

void clock_set_ticks(DWORD ticks) {
    auto& s = clock();
    if (s.mode == ClockMode::Virtual) s.virtual_ticks = ticks;
}

// The stored UTC instant stays put, so changing the zone shifts the local time. The real clock
// uses the host's zone instead.
void clock_set_zone_minutes(int minutes_east) { clock().zone_minutes = minutes_east; }
int clock_zone_minutes() { return clock().zone_minutes; }

Time100ns clock_now_utc() {
    auto& s = clock();
    return s.mode == ClockMode::Virtual ? s.virtual_utc : host_utc_now();
}

Time100ns clock_local_from_utc(Time100ns utc) {
    auto& s = clock();
    if (s.mode == ClockMode::Virtual) return utc + static_cast<Time100ns>(s.zone_minutes) * 60 * k100nsPerSecond;
    return utc + host_offset_seconds(utc) * k100nsPerSecond;
}

Time100ns clock_utc_from_local(Time100ns local) {
    auto& s = clock();
    if (s.mode == ClockMode::Virtual) return local - static_cast<Time100ns>(s.zone_minutes) * 60 * k100nsPerSecond;
    // The offset at the local instant read as UTC is right except within an
    // hour of a zone change; one correction step settles that.
    const std::int64_t guess = host_offset_seconds(local);
    return local - host_offset_seconds(local - guess * k100nsPerSecond) * k100nsPerSecond;
}

Time100ns clock_now_local() { return clock_local_from_utc(clock_now_utc()); }

// ---- Windows calls ------------------------------------------------------------

DWORD GetTickCount() {
    auto& s = clock();
    if (s.mode == ClockMode::Virtual) return s.virtual_ticks;
    // steady_clock is used so that a change to the host's wall time does not disturb the ticks.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.real_start);
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms.count()) + kClockStartTicks);
}

DWORD GetCurrentTime() { return GetTickCount(); }

void GetLocalTime(SYSTEMTIME* out) {
    if (out) *out = clock_split(clock_now_local());
}

void GetSystemTime(SYSTEMTIME* out) {
    if (out) *out = clock_split(clock_now_utc());
}

void GetSystemTimeAsFileTime(FILETIME* out) {
    if (out) *out = clock_to_filetime(clock_now_utc());
}

BOOL16 FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out) {
    if (!ft || !out) return 0;
    const Time100ns t = clock_from_filetime(*ft);
    // A FILETIME with its top bit set turns negative in the signed count and is refused.
    if (t < 0) return 0;
    const SYSTEMTIME st = clock_split(t);
    // The signed range reaches into the year 30828, so this check still has instants to turn away.
    if (st.wYear > kMaxYear) return 0;
    *out = st;
    return 1;
}

BOOL16 SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out) {
    Time100ns t = 0;
    if (!st || !out || !clock_join(*st, &t)) return 0;
    *out = clock_to_filetime(t);
    return 1;
}

BOOL16 FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return 0;
    *local = clock_to_filetime(clock_local_from_utc(clock_from_filetime(*utc)));
    return 1;
}

BOOL16 LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    if (!utc || !local) return 0;
    *utc = clock_to_filetime(clock_utc_from_local(clock_from_filetime(*local)));
    return 1;
}

BOOL16 FileTimeToDosDateTime(const FILETIME* local, WORD* date, WORD* time) {
    if (!local) return 0;
    const Time100ns t = clock_from_filetime(*local);
    if (t < 0) return 0;
    SYSTEMTIME st = clock_split(t);
    // Unlike clock_to_dos, which clamps, this call fails for years that DOS cannot hold.
    if (st.wYear < 1980 || st.wYear > 2107) return 0;
    clock_to_dos(t, date, time);
    return 1;
}

BOOL16 DosDateTimeToFileTime(WORD date, WORD time, FILETIME* local) {
    if (!local) return 0;
    *local = clock_to_filetime(clock_from_dos(date, time));
    return 1;
}

LONG crt_time(LONG* out) {
    // At the virtual start this is 10,231 days plus 46,987 seconds, or 884,005,387.
    const std::int64_t seconds = floor_div(clock_now_utc(), k100nsPerSecond) - kDays1601To1970 * kSecondsPerDay;
    const auto value = static_cast<LONG>(seconds);
    if (out) *out = value;
    return value;
}

CrtTm crt_localtime(LONG t) {
    // Widened to 64 bits before the arithmetic, which would overflow 32 bits.
    const Time100ns utc = (static_cast<std::int64_t>(t) + kDays1601To1970 * kSecondsPerDay) * k100nsPerSecond;
    const Time100ns local = clock_local_from_utc(utc);
    const SYSTEMTIME st = clock_split(local);
    CrtTm tm{};
    tm.tm_sec = st.wSecond;
    tm.tm_min = st.wMinute;
    tm.tm_hour = st.wHour;
    tm.tm_mday = st.wDay;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_year = st.wYear - 1900;
    tm.tm_wday = st.wDayOfWeek;
    // Counted from 1 January, so 5 January gives 4.
    tm.tm_yday = static_cast<int>(days_from_civil(st.wYear, st.wMonth, st.wDay) - days_from_civil(st.wYear, 1, 1));
    tm.tm_isdst = 0;
    return tm;
}

void dos_get_date_time(WORD* date, WORD* time) { clock_to_dos(clock_now_local(), date, time); }

}  // namespace win
