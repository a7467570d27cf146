// Little-endian fields of the typeface library files, and reading such a file
// whole (bounded), shared by the library routines and the loader.
#pragma once

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace feldrano::tfbytes {

using namespace win;
using Bytes = std::vector<BYTE>;

inline WORD U16(std::span<const BYTE> b, std::size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
inline DWORD U32(std::span<const BYTE> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}
inline void Put16(Bytes& b, std::size_t at, WORD v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}
// [at, at + count) lies within `total` bytes.
inline bool Inside(std::size_t total, std::size_t at, std::size_t count) { return at <= total && count <= total - at; }

// Up to `limit` bytes of a file; nullopt when it cannot be opened, `*error`
// set (and the bytes so far kept) when a read fails.
inline std::optional<Bytes> ReadFileBytes(LPCSTR path, std::size_t limit, bool* error = nullptr) {
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file < 0) return std::nullopt;
    Bytes bytes;
    BYTE block[4096];
    bool failed = false;
    while (bytes.size() < limit) {
        const auto want = static_cast<UINT16>(std::min(sizeof block, limit - bytes.size()));
        const UINT16 n = _lread(file, block, want);
        if (n == 0xFFFF) {
            failed = true;
            break;
        }
        bytes.insert(bytes.end(), block, block + n);
        if (n < want) break;
    }
    _lclose(file);
    if (error) *error = failed;
    return bytes;
}

}  // namespace feldrano::tfbytes
