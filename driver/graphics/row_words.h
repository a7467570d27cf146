// Word-at-a-time scans under the row primitives and encoders. Loads go through
// memcpy, so rows need no alignment; equality and zero tests do not depend on
// the host's byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvexa {

inline std::uint64_t LoadWord64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void StoreWord64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Index of the first non-zero byte of an 8-byte word read from memory order
// (the word must not be 0).
inline std::size_t FirstSetByte(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(v)) >> 3;
    else return static_cast<std::size_t>(std::countl_zero(v)) >> 3;
}

inline std::size_t LastSetByte(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return 7 - (static_cast<std::size_t>(std::countl_zero(v)) >> 3);
    else return 7 - (static_cast<std::size_t>(std::countr_zero(v)) >> 3);
}

// Position of the first non-zero byte, n when there is none.
inline std::size_t FirstNonZero(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = LoadWord64(p + i);
        if (v) return i + FirstSetByte(v);
    }
    for (; i < n; ++i)
        if (p[i]) return i;
    return n;
}

// One past the last non-zero byte, 0 when there is none.
inline std::size_t LastNonZero(const std::uint8_t* p, std::size_t n) {
    std::size_t i = n;
    for (; i >= 8; i -= 8) {
        const std::uint64_t v = LoadWord64(p + i - 8);
        if (v) return i - 8 + LastSetByte(v) + 1;
    }
    for (; i > 0; --i)
        if (p[i - 1]) return i;
    return 0;
}

// Position of the first zero byte, n when there is none.
inline std::size_t FirstZero(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t v = LoadWord64(p + i);
            // The lowest flagged byte is always a true zero byte.
            const std::uint64_t z = (v - kOnes) & ~v & kHigh;
            if (z) return i + (static_cast<std::size_t>(std::countr_zero(z)) >> 3);
        }
    }
    for (; i < n; ++i)
        if (!p[i]) return i;
    return n;
}

// Four equal bytes at p.
inline bool FourEqual(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v == (v & 0xFFu) * 0x01010101u;
}

// Position of the first byte where a and b differ, n when they are equal.
inline std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = LoadWord64(a + i) ^ LoadWord64(b + i);
        if (v) return i + FirstSetByte(v);
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

inline void XorBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) StoreWord64(dst + i, LoadWord64(dst + i) ^ LoadWord64(src + i));
    for (; i < n; ++i) dst[i] ^= src[i];
}

}  // namespace morvexa
