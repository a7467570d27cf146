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

inline std::uint8_t* PutPackLiteral(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    *o++ = static_cast<std::uint8_t>(count - 1);
    std::memcpy(o, p, count);
    return o + count;
}

// A literal of any length, cut into commands of at most 127 bytes.
inline std::uint8_t* PutPackLiterals(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    for (; count > 127; count -= 127, p += 127) o = PutPackLiteral(o, p, 127);
    return count ? PutPackLiteral(o, p, count) : o;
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
// (`starts`) and the last byte of each stretch (`lasts`; kept one before the
// end so that a stretch ending where the next begins sets two bits). Rows up
// to this many 64-position words keep them on the stack.
constexpr std::size_t kPackStackWords = 512;
constexpr std::size_t kPackPadWords = 4;

// Both bitmaps of the words of the row, from its "equal to the next byte"
// masks (`Next`, 64 positions from q). A word of 65 equal bytes starts a run
// that is followed to its end without masks: the words inside hold no bit.
// Returns true when the whole row is that one run (white paper), with the
// bitmaps left unset.
template <class Next>
[[gnu::always_inline]] inline bool ScanStretches(const std::uint8_t* p, std::size_t n, std::uint64_t* starts,
                                                 std::uint64_t* lasts, Next next) {
    const std::size_t words = n / 64 + 1;
    std::uint64_t nPrev = 0, nCur = next(0), fourPrev = 0;
    for (std::size_t w = 0; w < words;) {
        const std::uint64_t nNext = next(64 * w + 64);
        // Four equal bytes begin at k; a stretch starts there when byte k - 1
        // differs, and has its last byte at k when four begin at k - 3 and
        // byte k + 1 differs.
        const std::uint64_t four = nCur & (nCur >> 1 | nNext << 63) & (nCur >> 2 | nNext << 62);
        starts[w] = four & ~(nCur << 1 | nPrev >> 63);
        lasts[w] = (four << 3 | fourPrev >> 61) & ~nCur;
        if (nCur == ~std::uint64_t{0}) [[unlikely]] {
            const std::size_t at = 64 * w + 64;
            const std::size_t end = at + RunLength(p + at, n - at, p[at]);
            if (w == 0 && end == n) return true;
            const std::size_t v = (end - 1) / 64;  // the word of the run's last byte
            if (v > w + 1) {
                for (++w; w < v; ++w) starts[w] = lasts[w] = 0;
                nPrev = next(64 * v - 64);
                nCur = next(64 * v);
                fourPrev = nPrev & (nPrev >> 1 | nCur << 63) & (nPrev >> 2 | nCur << 62);
                continue;
            }
        }
        nPrev = nCur;
        nCur = nNext;
        fourPrev = four;
        ++w;
    }
    // Zeros past the row: the walk reads 64 bits from any position, and four
    // words a step.
    for (std::size_t k = words; k < words + kPackPadWords; ++k) starts[k] = lasts[k] = 0;
    return false;
}

bool ScanStretchesBaseline(const std::uint8_t* p, std::size_t n, std::uint64_t* starts, std::uint64_t* lasts) {
    return ScanStretches(p, n, starts, lasts, [p, n](std::size_t q) { return NextBits64(p, n, q); });
}

#if defined(__x86_64__)
// The same masks from 32-byte compares.
struct WideNextBits {
    const std::uint8_t* p;
    std::size_t n;
    __attribute__((target("avx2"))) std::uint64_t operator()(std::size_t q) const {
        if (q + 65 > n) return NextBitsTail(p, n, q);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q + 32));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q + 33));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, d)))) << 32;
    }
};

__attribute__((target("avx2"))) bool ScanStretchesWide(const std::uint8_t* p, std::size_t n, std::uint64_t* starts,
                                                       std::uint64_t* lasts) {
    return ScanStretches(p, n, starts, lasts, WideNextBits{p, n});
}
#endif

// 64 bits of a bitmap from bit y (the bitmap is read as bytes, so y needs no
// alignment; bits past the row's words are the zeros the scan left).
inline std::uint64_t BitsFrom(const std::uint64_t* bits, std::size_t y) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(bits) + (y >> 3), 8);
        return v >> (y & 7);
    } else {
        const std::size_t w = y >> 6, b = y & 63;
        return bits[w] >> b | (bits[w + 1] << 1) << (63 - b);
    }
}

// First set bit at or after y, `none` when there is none. Past the first word
// four words a step: between the stretches of a photograph lie hundreds of
// empty words (the bitmaps carry the zero words this reads past the row).
inline std::size_t NextSetBit(const std::uint64_t* bits, std::size_t y, std::size_t words, std::size_t none) {
    std::size_t w = y >> 6;
    if (w >= words) return none;
    std::uint64_t m = bits[w] & (~std::uint64_t{0} << (y & 63));
    if (!m) {
        for (++w; !(bits[w] | bits[w + 1] | bits[w + 2] | bits[w + 3]); w += 4)
            if (w + 4 >= words) return none;
        for (; !bits[w]; ++w) {
        }
        if (w >= words) return none;
        m = bits[w];
    }
    return 64 * w + static_cast<std::size_t>(std::countr_zero(m));
}

// The walk over the bitmaps: stretch by stretch, the literal before it and
// its run. On text the next stretch almost always lies within the 64 bits read
// from where the last one ended, literals are short and runs below 127 bytes:
// that case takes no loop. A literal copies 32 bytes at once: the room for it
// is there while 33 bytes of the row are left, since the commands written so
// far never exceed the bytes they cover by more than one in 127.
template <bool kWide>
[[gnu::always_inline]] inline std::size_t PackBitsRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
    const std::size_t n = source.size();
    if (output.size() < PackBitsBound(n)) return kNoRoom;
    if (n == 0) return 0;
    const std::uint8_t* p = source.data();
    std::uint8_t* o = output.data();

    const std::size_t words = n / 64 + 1;
    std::uint64_t stackBits[2 * (kPackStackWords + kPackPadWords)];
    std::vector<std::uint64_t> heapBits;
    std::uint64_t* starts = stackBits;
    if (words > kPackStackWords) {
        heapBits.resize(2 * (words + kPackPadWords));
        starts = heapBits.data();
    }
    std::uint64_t* const lasts = starts + words + kPackPadWords;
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
    std::size_t x = 0;     // where the next stretch is searched from
    for (;;) {
        const std::uint64_t s = BitsFrom(starts, x), l = BitsFrom(lasts, x);
        std::size_t at, end;
        if (s && l) [[likely]] {
            at = x + static_cast<std::size_t>(std::countr_zero(s));
            end = x + 1 + static_cast<std::size_t>(std::countr_zero(l));
        } else {
            at = NextSetBit(starts, x, words, n);
            if (at == n) break;
            end = NextSetBit(lasts, at, words, n) + 1;
        }
        const std::size_t literal = at - from;
        if (literal <= 32 && from + 33 <= n) [[likely]] {
            o[0] = static_cast<std::uint8_t>(literal - 1);
            std::memcpy(o + 1, p + from, 32);
            o += literal + (literal != 0);
        } else {
            o = PutPackLiterals(o, p + from, literal);
        }
        const std::size_t run = end - at;
        x = end;
        if (run <= 127) [[likely]] {
            o[0] = static_cast<std::uint8_t>(257 - run);
            o[1] = p[at];
            o += 2;
            from = end;
        } else {
            // A rest of 1 to 3 bytes begins the next literal.
            from = end - PutPackRuns(o, p[at], run);
        }
    }
    o = PutPackLiterals(o, p + from, n - from);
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
