#include "driver/graphics/compress_pcl.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// NextBits64 at the row's end, where 65 bytes from q are not all there.
std::uint64_t NextBits64AtEnd(const std::uint8_t* p, std::size_t n, std::size_t q) {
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

inline std::uint8_t* PutPackRun(std::uint8_t* o, std::uint8_t b, std::size_t count) {
    o[0] = static_cast<std::uint8_t>(257 - count);
    o[1] = b;
    return o + 2;
}

inline std::uint8_t* PutPackLiteral(std::uint8_t* o, const std::uint8_t* p, std::size_t count) {
    *o++ = static_cast<std::uint8_t>(count - 1);
    std::memcpy(o, p, count);
    return o + count;
}

// Where PackBits commands change, walked in row order. Without the 127-byte
// limit a command ends only where a stretch of 4 or more equal bytes begins (a
// run starts) or ends (a literal starts), or at the row's end. Those places
// come from masks of "equal to the next byte", 64 positions at a time.
struct PackBitsPlaces {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t base = 0;       // row position of bit 0 of the masks
    std::uint64_t places = 0;   // places of this word not yet taken
    std::uint64_t starts = 0;   // places of this word where a run begins
    std::uint64_t nPrev = 0;    // "equal to the next byte", the word before
    std::uint64_t nCur = 0;     // ... this word
    std::uint64_t fourPrev = 0; // where four equal bytes begin, the word before

    PackBitsPlaces(const std::uint8_t* row, std::size_t size) : p(row), n(size), nCur(NextBits64(row, size, 0)) {
        Scan();
        places &= ~std::uint64_t{1};  // the first command begins at 0
    }

    // The masks of the word at `base`.
    void Scan() {
        const std::uint64_t nNext = NextBits64(p, n, base + 64);
        // Four equal bytes begin at k; a stretch of them starts at k (byte
        // k - 1 differs) or ends at k (four equal bytes end at k - 1 and byte
        // k - 1 differs from byte k).
        const std::uint64_t four = nCur & (nCur >> 1 | nNext << 63) & (nCur >> 2 | nNext << 62);
        const std::uint64_t unlikeLeft = ~(nCur << 1 | nPrev >> 63);
        starts = four & unlikeLeft;
        places = starts | ((four << 4 | fourPrev >> 60) & unlikeLeft);
        if (n - base < 64) places |= std::uint64_t{1} << (n - base);  // the row's end
        nPrev = nCur;
        nCur = nNext;
        fourPrev = four;
    }

    // The next place; RunBegins(it) is asked before the next call.
    std::size_t Next() {
        while (!places) [[unlikely]] {
            base += 64;
            Scan();
        }
        const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(places));
        places &= places - 1;
        return at;
    }

    bool RunBegins(std::size_t at) const { return (starts >> (at - base)) & 1; }

    // A run open at `from` that reaches past the next word (white paper) is
    // followed 64 bytes a step without masks: the words it covers hold no
    // place. The masks are made again from the word where it ends. The last
    // byte that a skip needs equal turns away at once most of the short runs
    // of text that merely cross a word's end.
    void SkipRun(std::size_t from) {
        if (places || base + 192 > n || p[base + 191] != p[from]) [[likely]] return;
        const std::size_t end = base + 64 + RunLength(p + base + 64, n - base - 64, p[from]);
        if (end < base + 192) return;
        base = end & ~std::size_t{63};
        nPrev = NextBits64(p, n, base - 64);
        nCur = NextBits64(p, n, base);
        fourPrev = nPrev & (nPrev >> 1 | nCur << 63) & (nPrev >> 2 | nCur << 62);
        Scan();
    }
};

}  // namespace

// Commands are written place by place, literal and run each by its own code:
// on text rows they alternate, which the branch predictor follows. A literal
// copies 32 bytes at once where the row and the output have room; commands
// longer than 127 bytes are cut as the rule cuts them.
std::size_t PackBitsEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
    const std::size_t n = source.size();
    if (output.size() < PackBitsBound(n)) return kNoRoom;
    if (n == 0) return 0;
    const std::uint8_t* p = source.data();
    const std::uint8_t* const outEnd = output.data() + output.size();
    PackBitsPlaces places(p, n);
    std::uint8_t* o = output.data();
    std::size_t from = 0;  // where the open command begins
    bool inRun = places.RunBegins(0);
    for (;;) {
        if (!inRun) {
            // A literal ends where a run begins or at the row's end.
            const std::size_t to = places.Next();
            std::size_t count = to - from;
            if (count <= 127 && from + 32 <= n && o + 33 <= outEnd) [[likely]] {
                o[0] = static_cast<std::uint8_t>(count - 1);
                std::memcpy(o + 1, p + from, 32);
                if (count > 32) std::memcpy(o + 33, p + from + 32, count - 32);
                o += count + 1;
            } else {
                for (; count > 127; count -= 127, from += 127) o = PutPackLiteral(o, p + from, 127);
                o = PutPackLiteral(o, p + from, count);
            }
            from = to;
            if (to == n) break;
        }
        places.SkipRun(from);
        const std::size_t to = places.Next();
        inRun = places.RunBegins(to);
        std::size_t count = to - from;
        for (; count > 127; count -= 127, from += 127) o = PutPackRun(o, p[from], 127);
        if (count >= 4) {
            o = PutPackRun(o, p[from], count);
        } else if (count > 0) {
            // A cut run's rest of 1 to 3 bytes is no run: it is a literal,
            // which ends here when a run begins here, else goes on.
            if (!inRun) {
                if (to == n) break;
                continue;
            }
            o = PutPackLiteral(o, p + from, count);
        }
        from = to;
        if (to == n) break;
    }
    // A cut run's rest at the row's end.
    if (from < n) o = PutPackLiteral(o, p + from, n - from);
    return static_cast<std::size_t>(o - output.data());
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
