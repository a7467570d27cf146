/*
 * Converts between 1601-based ticks and the host's 1970-based seconds and nanoseconds, shifting by
 * kUnixEpoch each way. DOS date and time come from the ticks after a change to local time.
 */
#include "platform/kernel/filetime.h"

#include "platform/kernel/clock.h"

#include <sys/stat.h>
#include <fcntl.h>

namespace win::filetime {
namespace {

timespec to_timespec(Ticks t) {
    timespec ts{};
    std::int64_t rel = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(kUnixEpoch);
    std::int64_t sec = rel / 10000000;
    std::int64_t frac = rel % 10000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder, which
    // tv_nsec can't hold: rel -1 becomes second -1 and 999999900 ns.
    if (frac < 0) {
        frac += 10000000;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(frac * 100);
    return ts;
}

}  // namespace

Ticks now() { return static_cast<Ticks>(clock_now_utc()); }

void to_dos(Ticks t, WORD* date, WORD* time) {
    clock_to_dos(clock_local_from_utc(static_cast<Time100ns>(t)), date, time);
}

Ticks of_host(const std::filesystem::path& host) {
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return 0;
    std::int64_t units = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
    return static_cast<Ticks>(units + static_cast<std::int64_t>(kUnixEpoch));
}

bool set_host(int fd, Ticks t) {
    // Entry 0 sets the access time, entry 1 the modification time.
    timespec ts[2] = {to_timespec(t), to_timespec(t)};
    return ::futimens(fd, ts) == 0;
}

bool set_host(const std::filesystem::path& host, Ticks t) {
    timespec ts[2] = {to_timespec(t), to_timespec(t)};
    return ::utimensat(AT_FDCWD, host.c_str(), ts, 0) == 0;
}

}  // namespace win::filetime
