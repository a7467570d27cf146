#include "platform/kernel/filetime.h"

#include <chrono>
#include <sys/stat.h>
#include <fcntl.h>

namespace win::filetime {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil(std::int64_t days, int& y, unsigned& m, unsigned& d) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(year + (m <= 2 ? 1 : 0));
}

timespec to_timespec(Ticks t) {
    timespec ts{};
    std::int64_t rel = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(kUnixEpoch);
    std::int64_t sec = rel / 10000000;
    std::int64_t frac = rel % 10000000;
    if (frac < 0) {
        frac += 10000000;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(frac * 100);
    return ts;
}

}  // namespace

// TODO(clock): the layer clock lives in KERNEL's clock module; until it is
// merged, file times come from the host's real time in UTC.
Ticks now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto units = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(since);
    return kUnixEpoch + static_cast<Ticks>(units.count());
}

void to_dos(Ticks t, WORD* date, WORD* time) {
    std::int64_t secs = (static_cast<std::int64_t>(t) - static_cast<std::int64_t>(kUnixEpoch)) / 10000000;
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civil(days, y, m, d);
    if (y < 1980) y = 1980, m = 1, d = 1, rem = 0;  // DOS dates start in 1980
    if (y > 2107) y = 2107;
    unsigned hh = static_cast<unsigned>(rem / 3600), mm = static_cast<unsigned>(rem / 60 % 60),
             ss = static_cast<unsigned>(rem % 60);
    if (date != nullptr) *date = static_cast<WORD>(((y - 1980) << 9) | (m << 5) | d);
    if (time != nullptr) *time = static_cast<WORD>((hh << 11) | (mm << 5) | (ss / 2));
}

Ticks of_host(const std::filesystem::path& host) {
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return 0;
    std::int64_t units = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
    return static_cast<Ticks>(units + static_cast<std::int64_t>(kUnixEpoch));
}

bool set_host(int fd, Ticks t) {
    timespec ts[2] = {to_timespec(t), to_timespec(t)};
    return ::futimens(fd, ts) == 0;
}

bool set_host(const std::filesystem::path& host, Ticks t) {
    timespec ts[2] = {to_timespec(t), to_timespec(t)};
    return ::utimensat(AT_FDCWD, host.c_str(), ts, 0) == 0;
}

}  // namespace win::filetime
