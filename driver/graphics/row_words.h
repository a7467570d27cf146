// Word-at-a-time scans under the row primitives and encoders. Loads go through
// memcpy, so rows need no alignment; equality and zero tests do not depend on
// the host's byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Bit k set when byte k of the 16 at p is zero.
inline unsigned ZeroMask16(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}
#endif

// Position of the first non-zero byte, n when there is none.
inline std::size_t FirstNonZero(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Rows are mostly white: 64 bytes a step, then 16.
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) break;
    }
    for (; i + 16 <= n; i += 16) {
        const unsigned z = ZeroMask16(p + i);
        if (z != 0xFFFF) return i + static_cast<std::size_t>(std::countr_zero(~z));
    }
#endif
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
#if defined(__SSE2__)
    for (; i >= 16; i -= 16) {
        const unsigned z = ZeroMask16(p + i - 16);
        if (z != 0xFFFF) return i - 16 + (32 - static_cast<std::size_t>(std::countl_zero(~z & 0xFFFFu)));
    }
#endif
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
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const unsigned z = ZeroMask16(p + i);
        if (z) return i + static_cast<std::size_t>(std::countr_zero(z));
    }
#endif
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

// High bit set in every byte of v that is zero (exact, no false positives).
inline std::uint64_t ZeroBytes(std::uint64_t v) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// Sum of the eight byte lanes of v: pairs of lanes into four 16-bit lanes,
// which one multiply adds up without overflow.
inline std::size_t SumLanes(std::uint64_t v) {
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
    v = (v & kEven) + ((v >> 8) & kEven);
    return static_cast<std::size_t>((v * 0x0001000100010001ull) >> 48);
}

// Number of positions i < n where a[i] == b[i].
inline std::size_t CountEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        // One flag bit per byte: summed by one multiply (the build has no
        // popcount instruction to rely on).
        count += static_cast<std::size_t>(((ZeroBytes(LoadWord64(a + i) ^ LoadWord64(b + i)) >> 7) *
                                           0x0101010101010101ull) >> 56);
    for (; i < n; ++i) count += a[i] == b[i];
    return count;
}

// End of the run of bytes equal to `b` that starts at or before p, searched
// up to p + n: the first position not equal to b (n when all are).
inline std::size_t RunLength(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
    const std::uint64_t pattern = b * 0x0101010101010101ull;
    std::size_t i = 0;
#if defined(__SSE2__)
    // White paper: 64 bytes a step, then 16.
    // Broadcast from a register: a byte stored and read back as a vector
    // stalls the load.
    const __m128i v = _mm_set1_epi32(static_cast<int>(b * 0x01010101u));
    for (; i + 64 <= n; i += 64) {
        const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v);
        const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), v);
        const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), v);
        const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), v);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) != 0xFFFF) break;
    }
    for (; i + 16 <= n; i += 16) {
        const unsigned e = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)));
        if (e != 0xFFFF) return i + static_cast<std::size_t>(std::countr_zero(~e));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = LoadWord64(p + i) ^ pattern;
        if (v) return i + FirstSetByte(v);
    }
    for (; i < n; ++i)
        if (p[i] != b) return i;
    return n;
}

// Four equal bytes at p.
inline bool FourEqual(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v == (v & 0xFFu) * 0x01010101u;
}

// First position j in [from, limit) where p[j..j+3] are four equal bytes,
// `limit` when none; p must be readable up to limit + 3.
inline std::size_t FindFourEqual(const std::uint8_t* p, std::size_t from, std::size_t limit) {
    std::size_t j = from;
#if defined(__SSE2__)
    // Sixteen positions a step where the target has the vector unit (every
    // x86-64): reads p[j .. j+18], so stop 15 short.
    for (; j + 16 <= limit; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 2));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 3));
        const __m128i four = _mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_and_si128(_mm_cmpeq_epi8(b, c), _mm_cmpeq_epi8(c, d)));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(four));
        if (m) return j + static_cast<std::size_t>(std::countr_zero(m));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Bytes k of x are zero where p[j+k] == p[j+k+1]; three zeros in a row
        // mark four equal bytes. Reads p[j .. j+8], so stop 6 short.
        constexpr std::uint64_t kFirstSix = 0x0000808080808080ull;
        for (; j + 6 <= limit; j += 6) {
            const std::uint64_t z = ZeroBytes(LoadWord64(p + j) ^ LoadWord64(p + j + 1));
            const std::uint64_t m = z & (z >> 8) & (z >> 16) & kFirstSix;
            if (m) return j + (static_cast<std::size_t>(std::countr_zero(m)) >> 3);
        }
    }
    for (; j < limit; ++j)
        if (FourEqual(p + j)) return j;
    return limit;
}

// First position j in [from, limit) with p[j] == p[j + 1], `limit` when none;
// p must be readable up to limit.
inline std::size_t FindEqualPair(const std::uint8_t* p, std::size_t from, std::size_t limit) {
    std::size_t j = from;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kFirstSeven = 0x0080808080808080ull;
        for (; j + 8 <= limit; j += 7) {
            const std::uint64_t z = ZeroBytes(LoadWord64(p + j) ^ LoadWord64(p + j + 1)) & kFirstSeven;
            if (z) return j + (static_cast<std::size_t>(std::countr_zero(z)) >> 3);
        }
    }
    for (; j < limit; ++j)
        if (p[j] == p[j + 1]) return j;
    return limit;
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
