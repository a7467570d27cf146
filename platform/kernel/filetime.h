// Times of files: 100-ns units since 1 January 1601 (the Windows file time),
// taken from the layer's clock so that files written in a test carry the
// virtual clock's time, and shown as DOS date and time in the layer's zone.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>

namespace win::filetime {

using Ticks = std::uint64_t;

constexpr Ticks kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in file-time units

Ticks now();  // the layer clock

// DOS date ((year-1980)<<9 | month<<5 | day) and time (hour<<11 | minute<<5 | second/2).
void to_dos(Ticks t, WORD* date, WORD* time);

// Host modification times, kept to 100 ns.
Ticks of_host(const std::filesystem::path& host);  // 0 when the file cannot be read
bool set_host(int fd, Ticks t);
bool set_host(const std::filesystem::path& host, Ticks t);

}  // namespace win::filetime
