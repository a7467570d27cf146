#include "driver/graphics/compress_pcl.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "driver/graphics/row_words.h"

namespace morvexa {

namespace {

// A field that reached its cap continues in extension bytes: 255 means
// another byte follows, the last is below 255 (a value exactly at the cap
// therefore ends with 00h).
inline std::uint8_t* PutExtension(std::uint8_t* o, std::size_t v) {
    while (v >= 255) {
        *o++ = 0xFF;
        v -= 255;
    }
    *o++ = static_cast<std::uint8_t>(v);
    return o;
}

// Method 9 literal: 0 oooo ccc, offset extension first, then count extension.
// The bytes go in 16-byte blocks when the row and the output both have room
// for the last block's overrun (`inEnd`, `outEnd`), else exactly.
inline std::uint8_t* PutLiteral9(std::uint8_t* o, std::size_t offset, const std::uint8_t* bytes, std::size_t count,
                                 const std::uint8_t* inEnd = nullptr, const std::uint8_t* outEnd = nullptr) {
    const std::size_t c = count - 1;
    *o++ = static_cast<std::uint8_t>((std::min<std::size_t>(offset, 15) << 3) | std::min<std::size_t>(c, 7));
    if (offset >= 15) o = PutExtension(o, offset - 15);
    if (c >= 7) o = PutExtension(o, c - 7);
    if (inEnd && count + 15 <= static_cast<std::size_t>(inEnd - bytes) && count + 15 <= static_cast<std::size_t>(outEnd - o)) {
        for (std::size_t k = 0; k < count; k += 16) std::memcpy(o + k, bytes + k, 16);
    } else {
        std::memcpy(o, bytes, count);
    }
    return o + count;
}

// Method 9 run: 1 oo ccccc for count - 2, then the one repeated byte.
inline std::uint8_t* PutRun9(std::uint8_t* o, std::size_t offset, std::uint8_t value, std::size_t count) {
    const std::size_t c = count - 2;
    *o++ = static_cast<std::uint8_t>(0x80 | (std::min<std::size_t>(offset, 3) << 5) | std::min<std::size_t>(c, 31));
    if (offset >= 3) o = PutExtension(o, offset - 3);
    if (c >= 31) o = PutExtension(o, c - 31);
    *o++ = value;
    return o;
}

#if defined(__SSE2__)
// Bit k set when byte k of the 64 at p equals byte k + 1 (reads 65 bytes).
// Spelled out rather than looped: it runs for every 64 bytes of every row,
// and a loop keeps the compiler from inlining it into the encoders.
inline std::uint64_t EqualNextBits64(const std::uint8_t* p) {
    const auto equalNext = [p](int at) -> std::uint64_t {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    };
    return equalNext(0) | equalNext(16) << 16 | equalNext(32) << 32 | equalNext(48) << 48;
}
#endif

// NextBits64 at the row's end, where 65 bytes from q are not all there. Kept
// inline where the wide scan calls it: its code must be compiled in the wide
// instruction set there, as moving between the two sets costs more than the
// body.
[[gnu::always_inline]] inline std::uint64_t NextBitsTail(const std::uint8_t* p, std::size_t n, std::size_t q) {
    if (q + 1 >= n) return 0;
#if defined(__SSE2__)
    if (n >= 17) {
        // The row's end: each 16 positions from loads that end at the row's
        // end, shifted into place.
        std::uint64_t v = 0;
        for (std::size_t c = 0; c < 4 && q + 16 * c + 1 < n; ++c) {
            const std::size_t from = q + 16 * c, at = std::min(from, n - 17);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
            const std::uint64_t m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            v |= (m >> (from - at)) << (16 * c);
        }
        return v;
    }
#endif
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 64 && q + k + 1 < n; ++k) v |= static_cast<std::uint64_t>(p[q + k] == p[q + k + 1]) << k;
    return v;
}

std::uint64_t NextBits64AtEnd(const std::uint8_t* p, std::size_t n, std::size_t q) { return NextBitsTail(p, n, q); }

// `next` bits of the 64 positions from q: bit k set when byte q + k equals
// byte q + k + 1 (never for the row's last byte or past it).
inline std::uint64_t NextBits64(const std::uint8_t* p, std::size_t n, std::size_t q) {
#if defined(__SSE2__)
    if (q + 65 <= n) return EqualNextBits64(p + q);
#endif
    return NextBits64AtEnd(p, n, q);
}

// NonZeroBits64 at the row's end, where 64 bytes from q are not all there.
std::uint64_t NonZeroBits64AtEnd(const std::uint8_t* p, std::size_t n, std::size_t q) {
    if (q >= n) return 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Loads that end at the row's end, shifted into place.
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t v = 0;
        for (std::size_t c = 0; c < 4 && q + 16 * c < n; ++c) {
            const std::size_t from = q + 16 * c, at = std::min(from, n - 16);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const std::uint64_t m = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))) & 0xFFFFu;
            v |= (m >> (from - at)) << (16 * c);
        }
        return v;
    }
#endif
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 64 && q + k < n; ++k) v |= static_cast<std::uint64_t>(p[q + k] != 0) << k;
    return v;
}

// Bit k set when byte q + k of the row is not zero (never past the row).
inline std::uint64_t NonZeroBits64(const std::uint8_t* p, std::size_t n, std::size_t q) {
#if defined(__SSE2__)
    if (q + 64 <= n) {
        // Spelled out, as EqualNextBits64.
        const auto zeros = [p, q](int at) -> std::uint64_t {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
        };
        return ~(zeros(0) | zeros(16) << 16 | zeros(32) << 32 | zeros(48) << 48);
    }
#endif
    return NonZeroBits64AtEnd(p, n, q);
}

// 32 bytes through one vector: one load and one store where the wide
// instruction set is on (a memcpy of 32 is split into 16-byte moves there),
// two of each in the baseline.
typedef std::uint8_t Bytes32 __attribute__((vector_size(32), aligned(1)));
[[gnu::always_inline]] inline void Copy32(std::uint8_t* d, const std::uint8_t* s) {
    Bytes32 t;
    std::memcpy(&t, s, 32);
    std::memcpy(d, &t, 32);
}

// A copy of a few to a hundred bytes whose length is known only at run time,
// in overlapping moves of fixed size: a copy of variable length starts a
// string instruction that costs more than these bytes.
inline void CopyShort(std::uint8_t* d, const std::uint8_t* s, std::size_t c) {
    if (c >= 16) {
        for (std::size_t k = 0; k + 16 < c; k += 16) std::memcpy(d + k, s + k, 16);
        std::memcpy(d + c - 16, s + c - 16, 16);
    } else if (c >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + c - 8, s + c - 8, 8);
    } else if (c >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + c - 4, s + c - 4, 4);
    } else if (c) {
        d[0] = s[0];
        d[c / 2] = s[c / 2];
        d[c - 1] = s[c - 1];
    }
}

inline std::uint8_t* PutPackLiteral(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    *o++ = static_cast<std::uint8_t>(count - 1);
    CopyShort(o, p, count);
    return o + count;
}

// A literal of any length, cut into commands of at most 127 bytes.
inline std::uint8_t* PutPackLiterals(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    for (; count > 127; count -= 127, p += 127) o = PutPackLiteral(o, p, 127);
    return count ? PutPackLiteral(o, p, count) : o;
}

// The same, each command copied 32 bytes a step: reads up to 31 bytes past
// the literal and writes up to 31 past its commands.
[[gnu::always_inline]] inline std::uint8_t* PutPackLiterals32(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    for (; count; p += 127) {
        const std::size_t c = std::min<std::size_t>(count, 127);
        o[0] = static_cast<std::uint8_t>(c - 1);
        for (std::size_t k = 0; k < c; k += 32) Copy32(o + 1 + k, p + k);
        o += c + 1;
        count -= c;
    }
    return o;
}

// A stretch of `count` equal bytes as runs of at most 127; returns the rest
// of 1 to 3 bytes that no run can take (0 when none).
inline std::size_t PutPackRuns(std::uint8_t*& o, std::uint8_t b, std::size_t count) {
    for (; count > 127; count -= 127, o += 2) {
        o[0] = 257 - 127;
        o[1] = b;
    }
    if (count < 4) return count;
    o[0] = static_cast<std::uint8_t>(257 - count);
    o[1] = b;
    o += 2;
    return 0;
}

// The commands of a row follow from its stretches of 4 or more equal bytes
// alone: each becomes runs, the bytes between them literals. So the row is
// first read into two bitmaps, one bit a position: where a stretch starts
// (`starts`) and the last byte of each stretch (`lasts`). Rows up to this many
// 64-position words keep them on the stack.
constexpr std::size_t kPackStackWords = 512;

// Masks of 64 positions of a row: bit k of `next` set when byte k equals byte
// k + 1, bit k of `four` when bytes k to k + 3 are equal.
struct StretchMasks {
    std::uint64_t next, four;
};

#if defined(__SSE2__)
// The masks of the 64 positions at q, from 16-byte compares (reads 67 bytes).
inline StretchMasks StretchMasks16(const std::uint8_t* q) {
    StretchMasks m{0, 0};
    for (int at = 0; at < 64; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
        const __m128i e1 = _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at + 1)));
        const __m128i e2 = _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at + 2)));
        const __m128i e3 = _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at + 3)));
        m.next |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(e1))) << at;
        m.four |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(e1, _mm_and_si128(e2, e3)))))
                  << at;
    }
    return m;
}
#endif

// The masks at the row's end, where 67 bytes from q are not all there: no
// bit for a position whose bytes would run past the row.
[[gnu::always_inline]] inline StretchMasks StretchMasksTail(const std::uint8_t* p, std::size_t n, std::size_t q) {
    const std::uint64_t e = NextBitsTail(p, n, q), en = NextBitsTail(p, n, q + 64);
    return {e, e & (e >> 1 | en << 63) & (e >> 2 | en << 62)};
}

// Both bitmaps of the row's words from the masks (`Masks`, of the 64
// positions at a pointer, read where 67 bytes are there). A word of 65 equal
// bytes starts a run that is followed to its end without masks: the words
// inside hold no bit. Returns true when the whole row is that one run (white
// paper), with the bitmaps left unset.
template <class Masks>
[[gnu::always_inline]] inline bool ScanStretches(const std::uint8_t* p, std::size_t n, std::uint64_t* starts,
                                                 std::uint64_t* lasts, Masks masks) {
    const std::size_t words = (n + 63) / 64;
    const std::size_t inside = n >= 67 ? (n - 67) / 64 + 1 : 0;  // words whose masks read within the row
    std::uint64_t prevNext = 0, prevFour = 0;
    std::size_t w = 0;
    for (; w < inside; ++w) {
        // A stretch starts at k when four equal bytes begin there and byte
        // k - 1 differs; its last byte is at k when four end there and byte
        // k + 1 differs.
        const StretchMasks m = masks(p + 64 * w);
        starts[w] = m.four & ~(m.next << 1 | prevNext >> 63);
        lasts[w] = (m.four << 3 | prevFour >> 61) & ~m.next;
        prevNext = m.next;
        prevFour = m.four;
        if (m.next == ~std::uint64_t{0}) [[unlikely]] {
            const std::size_t at = 64 * w + 64;
            const std::size_t end = at + RunLength(p + at, n - at, p[at]);
            if (w == 0 && end == n) return true;
            const std::size_t v = (end - 1) / 64;  // the word of the run's last byte
            if (v > w + 1 && v - 1 < inside) {
                for (++w; w < v; ++w) starts[w] = lasts[w] = 0;
                // The masks of the word before v, inside the run, carry into v.
                const StretchMasks b = masks(p + 64 * (v - 1));
                prevNext = b.next;
                prevFour = b.four;
                --w;
            }
        }
    }
    for (; w < words; ++w) {
        const StretchMasks m = StretchMasksTail(p, n, 64 * w);
        starts[w] = m.four & ~(m.next << 1 | prevNext >> 63);
        lasts[w] = (m.four << 3 | prevFour >> 61) & ~m.next;
        prevNext = m.next;
        prevFour = m.four;
    }
    return false;
}

bool ScanStretchesBaseline(const std::uint8_t* p, std::size_t n, std::uint64_t* starts, std::uint64_t* lasts) {
#if defined(__SSE2__)
    return ScanStretches(p, n, starts, lasts, [](const std::uint8_t* q) { return StretchMasks16(q); });
#else
    return ScanStretches(p, n, starts, lasts, [p, n](const std::uint8_t* q) {
        return StretchMasksTail(p, n, static_cast<std::size_t>(q - p));
    });
#endif
}

#if defined(__x86_64__)
// The same masks from 32-byte compares.
__attribute__((target("avx2"))) [[gnu::always_inline]] inline void StretchMasks32(const std::uint8_t* q, std::uint64_t& next,
                                                                                 std::uint64_t& four) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i e1 = _mm256_cmpeq_epi8(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1)));
    const __m256i e2 = _mm256_cmpeq_epi8(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2)));
    const __m256i e3 = _mm256_cmpeq_epi8(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 3)));
    next = static_cast<std::uint32_t>(_mm256_movemask_epi8(e1));
    four = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(e1, _mm256_and_si256(e2, e3))));
}

struct WideStretchMasks {
    __attribute__((target("avx2"))) StretchMasks operator()(const std::uint8_t* q) const {
        std::uint64_t n0, f0, n1, f1;
        StretchMasks32(q, n0, f0);
        StretchMasks32(q + 32, n1, f1);
        return {n0 | n1 << 32, f0 | f1 << 32};
    }
};

__attribute__((target("avx2,bmi,bmi2"))) bool ScanStretchesWide(const std::uint8_t* p, std::size_t n, std::uint64_t* starts,
                                                       std::uint64_t* lasts) {
    return ScanStretches(p, n, starts, lasts, WideStretchMasks{});
}
#endif

// The walk over the bitmaps, word by word: each start bit takes the next
// last bit of its word, or of a later word when its stretch runs on (`open`).
// The bits of a word stay in registers, so finding the next stretch costs no
// load. Where every stretch of a word begins 33 bytes or more before the row's
// end, a literal is copied 32 bytes a step (one step for most of text): the
// copy reads no further than 31 bytes past the literal, into its stretch, and
// the room for what it writes past the literal is there, since the commands
// written so far never exceed the bytes they cover by more than one in 127.
template <bool kWide>
[[gnu::always_inline]] inline std::size_t PackBitsRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
    const std::size_t n = source.size();
    if (output.size() < PackBitsBound(n)) return kNoRoom;
    if (n == 0) return 0;
    const std::uint8_t* p = source.data();
    std::uint8_t* o = output.data();

    const std::size_t words = (n + 63) / 64;
    std::uint64_t stackBits[2 * kPackStackWords];
    std::vector<std::uint64_t> heapBits;
    std::uint64_t* starts = stackBits;
    if (words > kPackStackWords) {
        heapBits.resize(2 * words);
        starts = heapBits.data();
    }
    std::uint64_t* const lasts = starts + words;
    bool uniform;
#if defined(__x86_64__)
    if constexpr (kWide) uniform = ScanStretchesWide(p, n, starts, lasts);
    else
#endif
        uniform = ScanStretchesBaseline(p, n, starts, lasts);
    if (uniform) {
        const std::size_t rest = PutPackRuns(o, p[0], n);
        o = PutPackLiterals(o, p + n - rest, rest);
        return static_cast<std::size_t>(o - output.data());
    }

    std::size_t from = 0;  // start of the open literal
    std::size_t at = 0;    // start of the latest stretch
    bool open = false;     // whether its last byte lies in a later word
    // The run of the stretch at `at` whose last byte is at `last`.
    const auto runTo = [&](std::size_t last) __attribute__((always_inline)) {
        const std::size_t r0 = last - at;  // the run's length less one
        if (r0 < 127) [[likely]] {
            o[0] = static_cast<std::uint8_t>(256 - r0);
            o[1] = p[at];
            o += 2;
            from = last + 1;
        } else {
            from = last + 1 - PutPackRuns(o, p[at], r0 + 1);
        }
    };
    // Words up to `end`: each stretch's literal and run written by `pair`
    // where it can take them, else the literal by `putLiteral` and the run by
    // `runTo`.
    std::size_t w = 0;
    const auto walk = [&](std::size_t end, auto putLiteral, auto pair) __attribute__((always_inline)) {
        for (; w < end; ++w) {
            std::uint64_t s = starts[w], l = lasts[w];
            if (!(s | l)) {
                // Between the stretches of a photograph lie hundreds of empty
                // words: passed four at a time.
                while (w + 4 < end && !(starts[w + 1] | lasts[w + 1] | starts[w + 2] | lasts[w + 2] | starts[w + 3] |
                                        lasts[w + 3] | starts[w + 4] | lasts[w + 4]))
                    w += 4;
                continue;
            }
            const std::size_t base = 64 * w;
            if (open) {
                if (!l) continue;
                runTo(base + static_cast<std::size_t>(__builtin_ctzll(l)));
                l &= l - 1;
                open = false;
            }
            while (s) {
                at = base + static_cast<std::size_t>(__builtin_ctzll(s));
                s &= s - 1;
                const std::size_t literal = at - from;
                if (!l) [[unlikely]] {
                    putLiteral(literal);
                    open = true;
                    break;
                }
                const std::size_t last = base + static_cast<std::size_t>(__builtin_ctzll(l));
                l &= l - 1;
                if (!pair(literal, last)) {
                    putLiteral(literal);
                    runTo(last);
                }
            }
        }
    };
    walk(n >= 64 + 33 ? (n - 33 - 64) / 64 + 1 : 0, [&](std::size_t literal) __attribute__((always_inline)) {
        if (literal <= 32) [[likely]] {
            o[0] = static_cast<std::uint8_t>(literal - 1);
            Copy32(o + 1, p + from);
            o += literal + (literal != 0);
        } else if (literal <= 127) {
            o[0] = static_cast<std::uint8_t>(literal - 1);
            for (std::size_t k = 0; k < literal; k += 32) Copy32(o + 1 + k, p + from + k);
            o += literal + 1;
        } else {
            o = PutPackLiterals32(o, p + from, literal);
        }
    }, [&](std::size_t literal, std::size_t last) __attribute__((always_inline)) {
        // A literal of up to 30 bytes and the run after it at once: the copy
        // of 32 also puts the run's byte in place, as the stretch's second
        // byte equals its first.
        const std::size_t r0 = last - at;
        if (literal > 30 || r0 >= 127) [[unlikely]] return false;
        o[0] = static_cast<std::uint8_t>(literal - 1);
        Copy32(o + 1, p + from);
        o += literal + (literal != 0);
        o[0] = static_cast<std::uint8_t>(256 - r0);
        o += 2;
        from = last + 1;
        return true;
    });
    // The words at the row's end copy the literal's bytes as they are.
    walk(words, [&](std::size_t literal) __attribute__((always_inline)) { o = PutPackLiterals(o, p + from, literal); },
         [](std::size_t, std::size_t) { return false; });
    // The last literal (all of a photograph's row, nearly): its whole commands
    // that end 33 bytes or more before the row's end go 32 bytes a step.
    const std::size_t left = n - from, whole = left > 160 ? (left - 33) / 127 * 127 : 0;
    o = PutPackLiterals32(o, p + from, whole);
    o = PutPackLiterals(o, p + from + whole, left - whole);
    return static_cast<std::size_t>(o - output.data());
}

#if defined(__x86_64__)
__attribute__((target("avx2,bmi,bmi2"))) std::size_t PackBitsWide(std::span<const std::uint8_t> source,
                                                                  std::span<std::uint8_t> output) {
    return PackBitsRow<true>(source, output);
}

bool HasWideScan() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    return has;
}
#endif

}  // namespace

std::size_t PackBitsEncodeBaseline(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
    return PackBitsRow<false>(source, output);
}

std::size_t PackBitsEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
#if defined(__x86_64__)
    if (HasWideScan()) return PackBitsWide(source, output);
#endif
    return PackBitsEncodeBaseline(source, output);
}

std::size_t EncodeDeltaRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> seed,
                           std::span<std::uint8_t> output) {
    const std::size_t n = row.size();
    assert(seed.size() >= n);
    if (output.size() < DeltaRowBound(n)) return kNoRoom;
    const std::uint8_t* r = row.data();
    const std::uint8_t* s = seed.data();
    std::uint8_t* o = output.data();
    std::size_t i = 0;
    std::size_t last = 0;
    for (;;) {
        i += FirstDifference(r + i, s + i, n - i);
        if (i >= n) break;
        const std::size_t start = i;
        const std::size_t lim = std::min(n, i + 8);
        for (++i; i < lim && r[i] != s[i];) ++i;
        const std::size_t count = i - start;
        const std::size_t offset = start - last;
        *o++ = static_cast<std::uint8_t>(((count - 1) << 5) | std::min<std::size_t>(offset, 31));
        if (offset >= 31) o = PutExtension(o, offset - 31);
        std::memcpy(o, r + start, count);
        o += count;
        last = i;
    }
    return static_cast<std::size_t>(o - output.data());
}

std::size_t EncodeRgbDeltaRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> seed,
                              std::span<std::uint8_t> output) {
    return EncodeDeltaRow(row, seed, output);
}

int ChooseRowMethod(std::span<const std::uint8_t> row, std::span<std::uint8_t> seed, int highest) {
    const std::size_t n = row.size();
    assert(seed.size() >= n);
    const std::uint8_t* r = row.data();
    std::uint8_t* s = seed.data();
    std::size_t sameAsSeed = 0;
    std::size_t sameAsLeft = 0;
    // One pass counts both kinds of equal bytes and leaves the XOR row in the
    // seed. Equal bytes are flagged 1 in their byte of a word and the words
    // summed; each byte lane holds at most 255 before the lanes are added up.
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step where the target has the vector unit (every x86-64).
    while (i + 17 <= n) {
        const __m128i zero = _mm_setzero_si128();
        __m128i seedLanes = zero;
        __m128i leftLanes = zero;
        for (std::size_t steps = 0; steps < 255 && i + 17 <= n; ++steps, i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i + 1));
            seedLanes = _mm_sub_epi8(seedLanes, _mm_cmpeq_epi8(a, b));
            leftLanes = _mm_sub_epi8(leftLanes, _mm_cmpeq_epi8(a, c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), _mm_xor_si128(a, b));
        }
        const __m128i seedSums = _mm_sad_epu8(seedLanes, zero);
        const __m128i leftSums = _mm_sad_epu8(leftLanes, zero);
        sameAsSeed += static_cast<std::size_t>(_mm_cvtsi128_si32(seedSums) + _mm_extract_epi16(seedSums, 4));
        sameAsLeft += static_cast<std::size_t>(_mm_cvtsi128_si32(leftSums) + _mm_extract_epi16(leftSums, 4));
    }
#endif
    while (i + 9 <= n) {
        std::uint64_t seedLanes = 0;
        std::uint64_t leftLanes = 0;
        for (std::size_t words = 0; words < 255 && i + 9 <= n; ++words, i += 8) {
            const std::uint64_t a = LoadWord64(r + i);
            const std::uint64_t b = LoadWord64(s + i);
            seedLanes += ZeroBytes(a ^ b) >> 7;
            leftLanes += ZeroBytes(a ^ LoadWord64(r + i + 1)) >> 7;
            StoreWord64(s + i, a ^ b);
        }
        sameAsSeed += SumLanes(seedLanes);
        sameAsLeft += SumLanes(leftLanes);
    }
    for (; i < n; ++i) {
        sameAsSeed += r[i] == s[i];
        if (i + 1 < n) sameAsLeft += r[i + 1] == r[i];
        s[i] ^= r[i];
    }
    if (highest < 3) sameAsSeed = 0;
    const std::size_t q = n / 4;
    if (highest >= 9) return (sameAsSeed > q || sameAsLeft > q) ? 9 : 0;
    if (highest >= 3 && sameAsSeed >= sameAsLeft) return sameAsSeed > q ? 3 : 0;
    return sameAsLeft > q ? 2 : 0;
}

// The commands change where a stretch of changed bytes begins or ends and,
// inside a stretch, where 4 or more equal changed bytes begin (a run) or end
// (a literal). As for PackBits, those places come from word masks, 64
// positions at a time ("changed", and "equal to the next byte" with both in
// the stretch), and the commands are written by walking their set bits;
// words without changes are passed at once.
std::size_t EncodeReplacementDeltaRow(std::span<const std::uint8_t> xorRow, std::span<const std::uint8_t> row,
                                      std::span<std::uint8_t> output) {
    const std::size_t n = row.size();
    assert(xorRow.size() >= n);
    if (output.size() < ReplacementDeltaRowBound(n)) return kNoRoom;
    if (n == 0) return 0;
    const std::uint8_t* x = xorRow.data();
    const std::uint8_t* r = row.data();
    std::uint8_t* o = output.data();
    const std::uint8_t* const outEnd = o + output.size();
    // "Equal to the next byte", both changed: the pairs a run is made of.
    auto pairs = [&](std::size_t w, std::uint64_t changed, std::uint64_t changedNext) -> std::uint64_t {
        return changed ? NextBits64(r, n, 64 * w) & changed & (changed >> 1 | changedNext << 63) : 0;
    };
    std::uint64_t xPrev = 0, xCur = NonZeroBits64(x, n, 0), xNext = NonZeroBits64(x, n, 64);
    std::uint64_t nPrev = 0, nCur = pairs(0, xCur, xNext), fPrev = 0;
    std::size_t pos = 0;     // end of the last stretch
    std::size_t from = 0;    // start of the open command
    std::size_t offset = 0;  // the open command's offset
    bool open = false, run = false;
    for (std::size_t w = 0, base = 0; base <= n; ++w, base += 64) {
        const std::uint64_t xAfter = NonZeroBits64(x, n, base + 128);
        const std::uint64_t nNext = pairs(w + 1, xNext, xAfter);
        std::uint64_t four = 0;
        if (xCur | (xPrev >> 63)) {
            four = nCur & (nCur >> 1 | nNext << 63) & (nCur >> 2 | nNext << 62);
            const std::uint64_t unlikeLeft = ~(nCur << 1 | nPrev >> 63);
            const std::uint64_t starts = four & unlikeLeft;
            const std::uint64_t xLeft = xCur << 1 | xPrev >> 63;
            std::uint64_t places = starts | ((four << 4 | fPrev >> 60) & unlikeLeft) | (xCur ^ xLeft);
            while (places) {
                const std::size_t k = static_cast<std::size_t>(std::countr_zero(places));
                places &= places - 1;
                const std::size_t at = base + k;
                if (open) {
                    o = run ? PutRun9(o, offset, r[from], at - from)
                            : PutLiteral9(o, offset, r + from, at - from, r + n, outEnd);
                    offset = 0;
                }
                if ((xCur >> k) & 1) {
                    if (!open) offset = at - pos;  // a stretch begins
                    open = true;
                    from = at;
                    run = (starts >> k) & 1;
                } else {
                    open = false;
                    pos = at;
                }
            }
        }
        xPrev = xCur;
        xCur = xNext;
        xNext = xAfter;
        nPrev = nCur;
        nCur = nNext;
        fPrev = four;
    }
    return static_cast<std::size_t>(o - output.data());
}

std::size_t EncodeRgbReplacementDeltaRow(std::span<const std::uint8_t> row, std::span<std::uint8_t> seed,
                                         std::span<std::uint8_t> output) {
    const std::size_t n = row.size();
    assert(seed.size() >= n);
    if (output.size() < RgbReplacementDeltaRowBound(n)) return kNoRoom;
    if (n == 0) {
        output[0] = 0xFF;
        return 1;
    }
    const std::uint8_t* r = row.data();
    std::uint8_t* x = seed.data();
    XorBytes(x, r, n);
    std::uint8_t* o = output.data() + 1;
    std::size_t commands = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t i = pos + FirstNonZero(x + pos, n - pos);
        if (i >= n) break;
        if (commands == 253) {
            // The count byte cannot go on for ever: the rest is one literal.
            o = PutLiteral9(o, i - pos, r + i, n - i);
            ++commands;
            break;
        }
        const std::size_t end = i + FirstZero(x + i, n - i);
        std::size_t j = i + 1;
        if (j < end && r[j] == r[i]) {
            j += RunLength(r + j, end - j, r[i]);
            o = PutRun9(o, i - pos, r[i], j - i);
        } else {
            j = FindEqualPair(r, j, end - 1);
            if (j >= end - 1) j = end;
            o = PutLiteral9(o, i - pos, r + i, j - i);
        }
        ++commands;
        pos = j;
    }
    output[0] = static_cast<std::uint8_t>(commands);
    return static_cast<std::size_t>(o - output.data());
}

void AdaptiveBlockBegin(AdaptiveBlock& block) {
    block.length = 0;
    std::memset(block.seed.data(), 0, block.seed.size());
    block.seedLength = 0;
    block.packBitsNext = true;
}

bool AdaptiveAppendWhiteRows(AdaptiveBlock& block, std::uint32_t count) {
    const std::size_t records = (count + 65534u) / 65535u;
    if (block.length + 3 * records > block.buffer.size()) return false;
    std::uint8_t* o = block.buffer.data() + block.length;
    while (count) {
        const std::uint32_t piece = std::min<std::uint32_t>(count, 65535u);
        *o++ = kAdaptiveWhite;
        *o++ = static_cast<std::uint8_t>(piece >> 8);
        *o++ = static_cast<std::uint8_t>(piece);
        count -= piece;
    }
    block.length = static_cast<std::size_t>(o - block.buffer.data());
    if (records) block.packBitsNext = true;
    return true;
}

bool AdaptiveAppendRow(AdaptiveBlock& block, std::span<const std::uint8_t> row, std::size_t trimmed) {
    const std::size_t L = std::min(std::max(trimmed, block.seedLength), row.size());
    assert(block.seed.size() >= L);
    const std::uint8_t* r = row.data();
    std::uint8_t* s = block.seed.data();
    std::uint8_t type = kAdaptivePackBits;
    if (!block.packBitsNext) {
        std::size_t sameAsSeed = 0;
        std::size_t sameAsLeft = 0;
        sameAsSeed = CountEqual(r, s, L);
        if (L > 1) sameAsLeft = CountEqual(r + 1, r, L - 1);
        const std::size_t q = L / 3;
        if (sameAsLeft > sameAsSeed && sameAsLeft > q) type = kAdaptivePackBits;
        else if (sameAsSeed >= sameAsLeft && sameAsSeed > q) type = kAdaptiveDelta;
        else type = kAdaptiveRaw;
    }
    const std::size_t bound = type == kAdaptiveRaw ? L : type == kAdaptivePackBits ? PackBitsBound(L) : DeltaRowBound(L);
    if (block.length + 3 + bound > block.buffer.size() || bound > 0xFFFF) return false;
    std::uint8_t* head = block.buffer.data() + block.length;
    const std::span<std::uint8_t> data(head + 3, bound);
    std::size_t size = L;
    if (type == kAdaptiveRaw) std::memcpy(data.data(), r, L);
    else if (type == kAdaptivePackBits) size = PackBitsEncode(row.first(L), data);
    else size = EncodeDeltaRow(row.first(L), block.seed.first(L), data);
    head[0] = type;
    head[1] = static_cast<std::uint8_t>(size >> 8);
    head[2] = static_cast<std::uint8_t>(size);
    block.length += 3 + size;
    std::memcpy(s, r, L);
    block.seedLength = trimmed;
    block.packBitsNext = false;
    return true;
}

}  // namespace morvexa
