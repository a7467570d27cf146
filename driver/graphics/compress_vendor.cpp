#include "driver/graphics/compress_vendor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/graphics/row_words.h"

namespace morvexa {

namespace {

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
    const std::uint64_t v = LoadWord64(p);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    else return v;
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    StoreWord64(p, v);
}

inline std::uint8_t* PutBe16(std::uint8_t* o, std::size_t v) {
    *o++ = static_cast<std::uint8_t>(v >> 8);
    *o++ = static_cast<std::uint8_t>(v);
    return o;
}

// ---------------------------------------------------------------------------
// Word codec tokens.

inline std::uint16_t Word(const std::uint8_t* p, std::size_t i) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

// Words from p that repeat the word (b0, b1), searched over n words.
inline std::size_t WordRunLength(const std::uint8_t* p, std::size_t n, std::uint8_t b0, std::uint8_t b1) {
    std::uint8_t pattern[8] = {b0, b1, b0, b1, b0, b1, b0, b1};
    const std::uint64_t w = LoadWord64(pattern);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint64_t v = LoadWord64(p + 2 * i) ^ w;
        if (v) return i + (FirstSetByte(v) >> 1);
    }
    for (; i < n; ++i)
        if (p[2 * i] != b0 || p[2 * i + 1] != b1) return i;
    return n;
}

std::uint8_t* PutSeedCopy(std::uint8_t* o, std::size_t n) {
    while (n) {
        const std::size_t piece = std::min<std::size_t>(n, 8191);
        *o++ = static_cast<std::uint8_t>(0xE0 | (piece >> 8));
        *o++ = static_cast<std::uint8_t>(piece);
        n -= piece;
    }
    return o;
}

std::uint8_t* PutWordRun(std::uint8_t* o, std::uint8_t b0, std::uint8_t b1, std::size_t n) {
    const bool bytesEqual = b0 == b1;
    const bool nibblesEqual = bytesEqual && (b0 >> 4) == (b0 & 15);
    while (n) {
        const std::size_t piece = std::min<std::size_t>(n, 8191);
        if (piece <= 31 && bytesEqual) {
            *o++ = static_cast<std::uint8_t>(0xC0 + piece);
            *o++ = b0;
        } else if (piece <= 511 && nibblesEqual) {
            *o++ = static_cast<std::uint8_t>(0xA0 + 2 * (b0 & 15) + (piece >= 256 ? 1 : 0));
            *o++ = static_cast<std::uint8_t>(piece);
        } else {
            *o++ = static_cast<std::uint8_t>(0x80 | (piece >> 8));
            *o++ = static_cast<std::uint8_t>(piece);
            *o++ = b0;
            *o++ = b1;
        }
        n -= piece;
    }
    return o;
}

std::uint8_t* PutWordLiteral(std::uint8_t* o, const std::uint8_t* words, std::size_t n) {
    while (n) {
        const std::size_t piece = std::min<std::size_t>(n, 2047);
        o = PutBe16(o, piece * 16);
        std::memcpy(o, words, 2 * piece);
        o += 2 * piece;
        words += 2 * piece;
        n -= piece;
    }
    return o;
}

// ---------------------------------------------------------------------------
// Plane codec unit tables.

// The 90 cyclic runs of 1 to 9 of a unit's 10 pixels (pixel 0 in bit 9),
// numbered in ascending order from base code 10, and for each the pixel that
// follows the run cyclically (where a partial pixel may stand).
struct RunMasks {
    std::array<std::int16_t, 1024> base{};
    std::array<std::int8_t, 1024> next{};
};

constexpr RunMasks MakeRunMasks() {
    RunMasks t;
    for (auto& b : t.base) b = -1;
    std::array<bool, 1024> isRun{};
    for (int len = 1; len <= 9; ++len) {
        for (int start = 0; start < 10; ++start) {
            int m = 0;
            for (int k = 0; k < len; ++k) m |= 1 << (9 - (start + k) % 10);
            isRun[m] = true;
            t.next[m] = static_cast<std::int8_t>((start + len) % 10);
        }
    }
    int code = 10;
    for (int m = 0; m < 1024; ++m)
        if (isRun[m]) t.base[m] = static_cast<std::int16_t>(code++);
    return t;
}

constexpr RunMasks kRunMasks = MakeRunMasks();
static_assert(kRunMasks.base[0b0000000001] == 10 && kRunMasks.base[0b0000000010] == 11);
static_assert(kRunMasks.base[0b0000000011] == 12 && kRunMasks.base[0b1111111110] == 99);

constexpr std::uint8_t Pixel(const std::uint8_t* unit, int p) {
    const std::uint8_t b = unit[p >> 1];
    return (p & 1) ? (b & 15) : static_cast<std::uint8_t>(b >> 4);
}

// Full-pixel mask (first pixel highest) and the partial pixel of `count` pixels.
struct PixelClass {
    int full = 0;
    int partials = 0;
    int pos = 0;
    int level = 0;
};

constexpr PixelClass Classify(const std::uint8_t* unit, int first, int count) {
    PixelClass c;
    for (int k = 0; k < count; ++k) {
        const int v = Pixel(unit, first + k);
        if (v == 14) c.full |= 1 << (count - 1 - k);
        else if (v != 0) {
            ++c.partials;
            c.pos = k;
            c.level = v;
        }
    }
    return c;
}

// Per byte of two four-bit pixels: which are full (bit 1 the first), how many
// are partial, and the level and place (0 first, 1 second) of the last one.
struct PixelPair {
    std::uint8_t full;
    std::uint8_t partials;
    std::uint8_t level;
    std::uint8_t second;
};

constexpr std::array<PixelPair, 256> MakePixelPairs() {
    std::array<PixelPair, 256> t{};
    for (int b = 0; b < 256; ++b) {
        PixelPair e{};
        for (int k = 0; k < 2; ++k) {
            const int v = k ? (b & 15) : (b >> 4);
            if (v == 14) e.full = static_cast<std::uint8_t>(e.full | (k ? 1 : 2));
            else if (v != 0) {
                ++e.partials;
                e.level = static_cast<std::uint8_t>(v);
                e.second = static_cast<std::uint8_t>(k);
            }
        }
        t[b] = e;
    }
    return t;
}

constexpr std::array<PixelPair, 256> kPixelPairs = MakePixelPairs();

// A partial level is carried halved, so only even levels have a code.
constexpr bool Codable(const PixelClass& c) { return c.partials == 0 || (c.partials == 1 && (c.level & 1) == 0); }

constexpr int HalfCode(const PixelClass& c) {
    if (!Codable(c)) return -1;
    if (c.partials) {
        switch (c.full) {
            case 0: return -1;
            case 4: if (c.pos != 1) return -1; break;  // first full: partial second
            case 2: if (c.pos != 2) return -1; break;  // second full: partial third
            case 1: if (c.pos != 0) return -1; break;  // third full: partial first
            default: break;                            // two full: the remaining one
        }
    }
    return (c.full << 3) | (c.level >> 1);
}

// Unit codes from tables, since every unit of a row is looked at.
//
// A: per byte place k of the unit, what the byte adds to the unit's sum --
// its two full bits at their place in the 10-bit mask, its partial pixels
// counted, and the place and level of a partial one. A unit has a code only
// with at most one partial pixel, so the place and level fields of the sum are
// those of the one byte that has it.
constexpr int kSumPartials = 10, kSumPlace = 14, kSumLevel = 18;

constexpr std::array<std::array<std::uint32_t, 256>, 5> MakeUnitSumsA() {
    std::array<std::array<std::uint32_t, 256>, 5> t{};
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 256; ++b) {
            const PixelPair& e = kPixelPairs[b];
            std::uint32_t v = static_cast<std::uint32_t>(e.full) << (2 * (4 - k));
            v |= static_cast<std::uint32_t>(e.partials) << kSumPartials;
            if (e.partials)
                v |= static_cast<std::uint32_t>(2 * k + e.second) << kSumPlace | static_cast<std::uint32_t>(e.level) << kSumLevel;
            t[k][b] = v;
        }
    return t;
}
constexpr auto kUnitSumsA = MakeUnitSumsA();

// B: per half of three pixels (12 bits, the first pixel highest) its kind
// and its six code bits: a half without ink, one with a lone partial pixel
// (its place and level), one with full pixels (its half code), or one that no
// code can carry. A unit's code is the first half's bits times 64 plus the
// second's, plus 1000h when neither half has full pixels; a half with full
// pixels takes a partner without ink or with full pixels too.
enum HalfKind : std::uint8_t { kHalfBlank, kHalfLone, kHalfFull, kHalfNone };

constexpr std::array<std::uint8_t, 4096> MakeHalvesB() {
    std::array<std::uint8_t, 4096> t{};
    for (int h = 0; h < 4096; ++h) {
        const std::uint8_t unit[2] = {static_cast<std::uint8_t>(h >> 4), static_cast<std::uint8_t>((h & 15) << 4)};
        const PixelClass c = Classify(unit, 0, 3);
        const int half = HalfCode(c);  // -1 when not codable
        int kind = kHalfNone, bits = 0;
        if (c.full && half >= 0) {
            kind = kHalfFull;
            bits = half;
        } else if (!c.full && c.partials && Codable(c)) {
            kind = kHalfLone;
            bits = (0x20 >> c.pos) | (c.level >> 1);
        } else if (!c.full && !c.partials) {
            kind = kHalfBlank;
        }
        t[h] = static_cast<std::uint8_t>(bits << 2 | kind);
    }
    return t;
}
constexpr auto kHalvesB = MakeHalvesB();

// What a pair of half kinds adds to the code, -1 when it has none.
constexpr std::array<std::int16_t, 16> MakeHalfPairsB() {
    std::array<std::int16_t, 16> t{};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            int v = -1;
            if (a == kHalfNone || b == kHalfNone) v = -1;
            else if (a != kHalfFull && b != kHalfFull) v = 0x1000;
            else if (a == kHalfFull && b == kHalfFull) v = 0;
            else v = (a == kHalfLone || b == kHalfLone) ? -1 : 0;
            t[a * 4 + b] = static_cast<std::int16_t>(v);
        }
    return t;
}
constexpr auto kHalfPairsB = MakeHalfPairsB();

inline int UnitCodeA(const std::uint8_t* unit) {
    const std::uint32_t sum = kUnitSumsA[0][unit[0]] + kUnitSumsA[1][unit[1]] + kUnitSumsA[2][unit[2]] +
                              kUnitSumsA[3][unit[3]] + kUnitSumsA[4][unit[4]];
    const int partials = static_cast<int>(sum >> kSumPartials) & 15;
    if (partials > 1) return -1;
    const int full = static_cast<int>(sum & 0x3FF);
    const int pos = static_cast<int>(sum >> kSumPlace) & 15, level = static_cast<int>(sum >> kSumLevel) & 15;
    if (level & 1) return -1;  // a partial level is carried halved
    const int levelBits = (level >> 1) << 7;
    if (full == 0) return levelBits + pos;
    const int base = kRunMasks.base[full];
    if (base < 0) return -1;
    if (partials && pos != kRunMasks.next[full]) return -1;
    return base + levelBits;
}

inline int UnitCodeB(const std::uint8_t* unit) {
    const unsigned a = kHalvesB[static_cast<unsigned>(unit[0]) << 4 | unit[1] >> 4];
    const unsigned b = kHalvesB[static_cast<unsigned>(unit[1] & 15) << 8 | unit[2]];
    const int pair = kHalfPairsB[(a & 3) * 4 + (b & 3)];
    return pair < 0 ? -1 : static_cast<int>((a >> 2) << 6 | (b >> 2)) + pair;
}

// ---------------------------------------------------------------------------
// Plane codec walk, shared by A and B.

std::uint8_t* PutPlaneWordRun(std::uint8_t* o, std::uint8_t lead, std::size_t words) {
    while (words) {
        const std::size_t piece = std::min<std::size_t>(words, 4095);
        *o++ = static_cast<std::uint8_t>(lead + (piece >> 8));
        *o++ = static_cast<std::uint8_t>(piece);
        words -= piece;
    }
    return o;
}

std::uint8_t* PutPlaneLiteralPiece(std::uint8_t* o, const std::uint8_t* bytes, std::size_t n) {
    while (n) {
        const std::size_t piece = std::min<std::size_t>(n, 4095);
        o = PutBe16(o, piece * 8);
        std::memcpy(o, bytes, piece);
        o += piece;
        bytes += piece;
        n -= piece;
    }
    return o;
}

#if defined(__SSE2__)
// Of the 32 words from p (64 bytes readable), those where three words 0000h
// or three words EEEEh begin (bit i for word i; only starts whose three words
// lie in the 32).
inline std::uint32_t RunOfThreeStarts(const std::uint8_t* p) {
    const __m128i blank = _mm_setzero_si128(), full = _mm_set1_epi8(static_cast<char>(0xEE));
    std::uint32_t zero = 0, ee = 0;
    for (int i = 0; i < 2; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * i + 16));
        // Word equality gives 0 or -1 per word; packed to one byte per word.
        const auto words = [&](__m128i v) {
            return static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, v), _mm_cmpeq_epi16(b, v))));
        };
        zero |= words(blank) << (16 * i);
        ee |= words(full) << (16 * i);
    }
    return ((zero & zero >> 1 & zero >> 2) | (ee & ee >> 1 & ee >> 2)) & 0x3FFFFFFFu;
}
#endif

// A literal stretch (starting on a word of the row): three or more words
// 0000h or EEEEh inside it go out as word runs.
std::uint8_t* PutPlaneLiteral(std::uint8_t* o, const std::uint8_t* bytes, std::size_t n) {
    const std::size_t words = n / 2;
    std::size_t from = 0;  // start of the pending literal bytes
    std::size_t k = 0;
    while (k + 3 <= words) {
#if defined(__SSE2__)
        // Straight to the next word where three such words begin: the walk
        // below would step over every word before it without a run (words
        // of shorter runs stay short from wherever it enters them).
        std::uint32_t starts;
        if (2 * k + 64 <= n) {
            starts = RunOfThreeStarts(bytes + 2 * k);
        } else {
            // The stretch's last words, padded with words that are neither.
            std::uint8_t last[64];
            std::memset(last, 0x01, sizeof last);
            std::memcpy(last, bytes + 2 * k, n - 2 * k);
            starts = RunOfThreeStarts(last);
        }
        if (!starts) {
            k += 30;
            continue;
        }
        k += static_cast<std::size_t>(std::countr_zero(starts));
#endif
        const std::uint8_t b = bytes[2 * k];
        if ((b == 0x00 || b == 0xEE) && bytes[2 * k + 1] == b) {
            std::size_t e = k + 1;
            while (e < words && bytes[2 * e] == b && bytes[2 * e + 1] == b) ++e;
            if (e - k >= 3) {
                o = PutPlaneLiteralPiece(o, bytes + from, 2 * k - from);
                o = PutPlaneWordRun(o, b == 0 ? 0xA0 : 0xB0, e - k);
                from = 2 * e;
            }
            k = e;
        } else {
            ++k;
        }
    }
    return PutPlaneLiteralPiece(o, bytes + from, n - from);
}

bool AllBytes(const std::uint8_t* p, std::size_t n, std::uint8_t v) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

struct CodecA {
    static constexpr std::size_t kUnit = 5;
    static constexpr std::uint8_t kMarker = 0x09;
    static int Code(const std::uint8_t* u) { return UnitCodeA(u); }
    static std::uint8_t* PutCode(std::uint8_t* o, int code) { return PutBe16(o, 0xC000u + static_cast<unsigned>(code)); }
    static std::uint8_t* PutRepeat(std::uint8_t* o, const std::uint8_t* u, std::size_t doubles) {
        const int code = Code(u);
        if (code >= 0 && doubles <= 14) {
            while (doubles) {
                const std::size_t r = std::min<std::size_t>(doubles, 7);
                o = PutBe16(o, 0xC000u + r * 0x400u + static_cast<unsigned>(code));
                doubles -= r;
            }
            return o;
        }
        while (doubles) {
            const std::size_t r = std::min<std::size_t>(doubles, 31);
            *o++ = static_cast<std::uint8_t>(0x80 + r);
            std::memcpy(o, u, kUnit);
            o += kUnit;
            doubles -= r;
        }
        return o;
    }
};

struct CodecB {
    static constexpr std::size_t kUnit = 3;
    static constexpr std::uint8_t kMarker = 0x0B;
    static int Code(const std::uint8_t* u) { return UnitCodeB(u); }
    static std::uint8_t* PutCode(std::uint8_t* o, int code) { return PutBe16(o, 0x8000u + static_cast<unsigned>(code)); }
    static std::uint8_t* PutRepeat(std::uint8_t* o, const std::uint8_t* u, std::size_t doubles) {
        // The C0h token carries one half code for both halves, so it needs two
        // halves with full pixels and the same code.
        const PixelClass c1 = Classify(u, 0, 3);
        const PixelClass c2 = Classify(u, 3, 3);
        const int h1 = c1.full ? HalfCode(c1) : -1;
        const int h2 = c2.full ? HalfCode(c2) : -1;
        if (h1 >= 0 && h1 == h2) {
            while (doubles) {
                const std::size_t r = std::min<std::size_t>(doubles, 31);
                *o++ = static_cast<std::uint8_t>(0xC0 + (r >> 1));
                *o++ = static_cast<std::uint8_t>((r & 1) * 0x80 + static_cast<unsigned>(h1));
                doubles -= r;
            }
            return o;
        }
        while (doubles) {
            const std::size_t r = std::min<std::size_t>(doubles, 15);
            *o++ = static_cast<std::uint8_t>(0xD0 + r);
            std::memcpy(o, u, kUnit);
            o += kUnit;
            doubles -= r;
        }
        return o;
    }
};

template <class C>
std::size_t EncodePlane(std::span<const std::uint8_t> row, bool groupStart, std::span<std::uint8_t> output) {
    const std::size_t n = row.size();
    if (output.size() < PlaneRowBound(n)) return kNoRoom;
    constexpr std::size_t U = C::kUnit;
    constexpr std::size_t D = 2 * U;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::uint8_t* r = row.data();
    std::uint8_t* o = output.data();
    if (groupStart) {
        *o++ = 0x00;
        *o++ = C::kMarker;
    }
    std::size_t lit = kNone;
    auto flush = [&](std::size_t end) {
        if (lit != kNone) o = PutPlaneLiteral(o, r + lit, end - lit);
        lit = kNone;
    };
    std::size_t p = 0;
    while (p + D <= n) {
        const std::uint8_t* u = r + p;
        if (std::memcmp(u, u + U, U) == 0) {
            std::size_t q = p + D;
            std::size_t doubles = 1;
            if (AllBytes(u, D, 0x00)) {
                // No ink, the common repeat: the run is the zero bytes' whole doubles.
                doubles = (D + FirstNonZero(r + q, n - q)) / D;
                q = p + doubles * D;
            }
            while (q + D <= n && std::memcmp(r + q, u, D) == 0) {
                q += D;
                ++doubles;
            }
            flush(p);
            if (AllBytes(u, U, 0x00)) o = PutPlaneWordRun(o, 0xA0, doubles * U);
            else if (AllBytes(u, U, 0xEE)) o = PutPlaneWordRun(o, 0xB0, doubles * U);
            else o = C::PutRepeat(o, u, doubles);
            p = q;
            continue;
        }
        const int c1 = C::Code(u);
        const int c2 = c1 >= 0 ? C::Code(u + U) : -1;
        if (c2 >= 0) {
            flush(p);
            o = C::PutCode(o, c1);
            o = C::PutCode(o, c2);
        } else if (lit == kNone) {
            lit = p;
        }
        p += D;
    }
    if (p < n && lit == kNone) lit = p;
    flush(n);
    return static_cast<std::size_t>(o - output.data());
}

// ---------------------------------------------------------------------------
// Set-bit lister tables.

struct BitTables {
    std::array<std::uint8_t, 256> count{};
    std::array<std::uint8_t, 2048> positions{};
};

constexpr BitTables MakeBitTables() {
    BitTables t;
    for (int b = 0; b < 256; ++b) {
        int c = 0;
        for (int p = 0; p < 8; ++p)
            if (b & (0x80 >> p)) t.positions[b * 8 + c++] = static_cast<std::uint8_t>(p);
        t.count[b] = static_cast<std::uint8_t>(c);
    }
    return t;
}

constexpr BitTables kBitTables = MakeBitTables();

// Method 1025 run length: one byte below 128, else two.
std::uint8_t* PutRunLength(std::uint8_t* o, std::size_t len) {
    if (len < 128) {
        *o++ = static_cast<std::uint8_t>(len);
    } else {
        *o++ = static_cast<std::uint8_t>((len >> 7) + 127);
        *o++ = static_cast<std::uint8_t>(len & 0x7F);
    }
    return o;
}

constexpr std::size_t kLongestRun1025 = 12287;  // (DEh - 127) << 7 | 7Fh

std::uint8_t* PutRun1025(std::uint8_t* o, std::size_t len) {
    while (len > kLongestRun1025) {
        o = PutRunLength(o, kLongestRun1025);
        o = PutRunLength(o, 0);
        len -= kLongestRun1025;
    }
    return PutRunLength(o, len);
}

std::uint8_t* PutRowRepeat(std::uint8_t* o, std::uint8_t record, std::size_t count) {
    while (count) {
        const std::size_t piece = std::min<std::size_t>(count, 255);
        *o++ = record;
        *o++ = static_cast<std::uint8_t>(piece);
        count -= piece;
    }
    return o;
}

inline bool BitAt(const std::uint8_t* row, std::size_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

bool SameBits(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t width) {
    const std::size_t whole = width / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    if (width & 7) {
        const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> (width & 7));
        return ((a[whole] ^ b[whole]) & mask) == 0;
    }
    return true;
}

bool NoBits(const std::uint8_t* row, std::uint16_t width) {
    const std::size_t whole = width / 8;
    if (FirstNonZero(row, whole) < whole) return false;
    if (width & 7) return (row[whole] & static_cast<std::uint8_t>(0xFF00u >> (width & 7))) == 0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

std::size_t EncodeWordRow(const std::uint8_t* words, std::size_t bytes, const std::uint8_t* seed,
                          std::span<std::uint8_t> output) {
    assert((bytes & 1) == 0);
    if (output.size() < WordRowBound(bytes)) return kNoRoom;
    const std::uint8_t* p = words;
    const std::uint8_t* s = seed;
    const std::size_t n = bytes / 2;
    auto seedEqual = [&](std::size_t i) { return s && Word(p, i) == Word(s, i); };
    std::uint8_t* o = output.data();
    std::size_t i = 0;
    bool notSeed = false;  // the next command's first word counts as differing from its seed
    while (i < n) {
        const bool se = !notSeed && seedEqual(i);
        notSeed = false;
        const std::uint8_t b0 = p[2 * i];
        const std::uint8_t b1 = p[2 * i + 1];
        if (i == n - 1) {
            if (se) o = PutSeedCopy(o, 1);
            else if (b0 == b1) o = PutWordRun(o, b0, b1, 1);
            else o = PutWordLiteral(o, p + 2 * i, 1);
            break;
        }
        if (se) {
            const std::size_t from = 2 * (i + 1);
            const std::size_t j = i + 1 + FirstDifference(p + from, s + from, 2 * n - from) / 2;
            o = PutSeedCopy(o, j - i);
            i = j;
            continue;
        }
        const std::uint16_t w = Word(p, i);
        if (w == Word(p, i + 1)) {
            const std::size_t j = i + 2 + WordRunLength(p + 2 * (i + 2), n - i - 2, b0, b1);
            o = PutWordRun(o, b0, b1, j - i);
            i = j;
            continue;
        }
        std::size_t end = n;
        if (!s) {
            // A literal runs until three equal words begin.
            std::size_t j = i + 1;
            for (; j + 2 < n; ++j) {
                const std::uint16_t v = Word(p, j);
                if (v == Word(p, j + 1) && v == Word(p, j + 2)) break;
            }
            end = j + 2 < n ? j : n;
        } else {
            // With a seed a literal also stops where seed copies pay: S marks a
            // word equal to its seed since the last plain word, R a word equal
            // to the next one.
            bool S = false;
            bool R = false;
            for (std::size_t j = i + 1; j < n; ++j) {
                const std::uint16_t v = Word(p, j);
                const bool vs = v == Word(s, j);
                if (j == n - 1) {
                    if (vs) {
                        end = j;
                        notSeed = Word(p, j - 1) == v;
                    }
                    break;
                }
                const bool vn = v == Word(p, j + 1);
                if (vs) {
                    if (S) {
                        end = j - 1;
                        break;
                    }
                    S = true;
                    if (vn) {
                        if (R) {
                            end = j - 1;
                            break;
                        }
                        R = true;
                    } else {
                        R = false;
                    }
                } else if (vn) {
                    if (R) {
                        end = j - 1;
                        notSeed = true;
                        break;
                    }
                    R = true;
                } else {
                    S = R = false;
                }
            }
        }
        o = PutWordLiteral(o, p + 2 * i, end - i);
        i = end;
    }
    return static_cast<std::size_t>(o - output.data());
}

std::span<const std::uint8_t> PrepareWordRow(std::span<const std::uint8_t> row, int shift, int leadingZeros,
                                             std::size_t codedBytes, std::span<std::uint8_t> work) {
    assert(work.size() >= codedBytes);
    std::uint8_t* o = work.data();
    const std::size_t rowBytes = row.size();
    const unsigned s = (shift >= 1 && shift <= 7) ? static_cast<unsigned>(shift) : 0u;
    // The shifted row has one more byte for the bits pushed out of the last.
    const std::size_t shiftedBytes = rowBytes + (s ? 1 : 0);
    const std::size_t skip = leadingZeros < 0 ? static_cast<std::size_t>(-leadingZeros) : 0;
    const std::size_t lead = std::min<std::size_t>(leadingZeros > 0 ? static_cast<std::size_t>(leadingZeros) : 0, codedBytes);
    std::memset(o, 0, lead);
    std::size_t k = lead;
    std::size_t t = skip;
    if (s && t == 0 && rowBytes && k < codedBytes) o[k++] = static_cast<std::uint8_t>(row[t++] >> s);
    if (s) {
        // Eight bytes at a time as one big-endian number: each output byte takes
        // its own byte's high bits and the low bits of the byte before it.
        for (; t >= 1 && t + 8 <= rowBytes && k + 8 <= codedBytes; t += 8, k += 8) {
            const std::uint64_t cur = LoadBigEndian64(row.data() + t);
            const std::uint64_t prev = row[t - 1];
            StoreBigEndian64(o + k, (cur >> s) | (prev << (64 - s)));
        }
    }
    if (!s) {
        // Unshifted: the row's bytes as they stand.
        const std::size_t n = t < shiftedBytes && k < codedBytes ? std::min(shiftedBytes - t, codedBytes - k) : 0;
        if (n) std::memcpy(o + k, row.data() + t, n);
        k += n;
    } else {
        for (; t < shiftedBytes && k < codedBytes; ++t, ++k) {
            const unsigned hi = t < rowBytes ? row[t] >> s : 0u;
            const unsigned lo = t > 0 ? (row[t - 1] << (8 - s)) & 0xFFu : 0u;
            o[k] = static_cast<std::uint8_t>(hi | lo);
        }
    }
    if (k < codedBytes) std::memset(o + k, 0, codedBytes - k);
    return std::span<const std::uint8_t>(o, codedBytes);
}

std::size_t EncodeWordStream(WordStream& stream, std::span<const std::uint8_t> row, int shift, int leadingZeros,
                             std::size_t codedBytes, std::span<std::uint8_t> output) {
    if (output.size() < WordRowBound(codedBytes)) return kNoRoom;
    const std::uint8_t* prepared;
    if (shift == 0) {
        assert(row.size() >= codedBytes);
        prepared = row.data();
    } else {
        std::span<std::uint8_t> work = stream.work[stream.next];
        stream.next ^= 1;
        prepared = PrepareWordRow(row, shift, leadingZeros, codedBytes, work).data();
    }
    const std::size_t n = EncodeWordRow(prepared, codedBytes, stream.seed, output);
    stream.seed = prepared;
    return n;
}

std::size_t WriteBlockHeader9(std::span<std::uint8_t> out, std::size_t codedBytes, std::uint16_t x, std::uint16_t y,
                              std::uint8_t rows, std::uint16_t wordsPerRow) {
    if (out.size() < kBlockHeader9Bytes || codedBytes + 7 > 0xFFFF) return 0;
    std::uint8_t* o = out.data();
    o = PutBe16(o, codedBytes + 7);
    o = PutBe16(o, x);
    o = PutBe16(o, y);
    *o++ = rows;
    PutBe16(o, wordsPerRow);
    return kBlockHeader9Bytes;
}

std::size_t WriteBlockHeader2048(std::span<std::uint8_t> out, std::size_t l1, std::size_t l2, std::size_t l3,
                                 std::uint16_t x, std::uint16_t y, std::uint8_t rows, std::uint16_t wordsPerRow) {
    if (out.size() < kBlock2048HeaderBytes || 11 + l1 + l2 + l3 > 0xFFFF) return 0;
    std::uint8_t* o = out.data();
    o = PutBe16(o, 11 + l1 + l2 + l3);
    o = PutBe16(o, x);
    o = PutBe16(o, y);
    *o++ = rows;
    o = PutBe16(o, wordsPerRow);
    o = PutBe16(o, l1 + 4);
    PutBe16(o, l1 + l2 + 4);
    return kBlock2048HeaderBytes;
}

int PlaneUnitCodeA(const std::uint8_t* unit) { return UnitCodeA(unit); }

int PlaneHalfCodeB(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
    const std::uint8_t unit[2] = {static_cast<std::uint8_t>(p0 << 4 | p1), static_cast<std::uint8_t>(p2 << 4)};
    return HalfCode(Classify(unit, 0, 3));
}

int PlaneUnitCodeB(const std::uint8_t* unit) { return UnitCodeB(unit); }

std::size_t EncodePlaneA(std::span<const std::uint8_t> row, bool groupStart, std::span<std::uint8_t> output) {
    return EncodePlane<CodecA>(row, groupStart, output);
}

std::size_t EncodePlaneB(std::span<const std::uint8_t> row, bool groupStart, std::span<std::uint8_t> output) {
    return EncodePlane<CodecB>(row, groupStart, output);
}

void InkPlaneBegin(InkPlane& plane) {
    plane.length = 0;
    plane.rows = 0;
    WordStreamBegin(plane.words);
}

bool EncodePlaneRow(InkPlane& plane, Ink ink, bool fourBit, std::span<const std::uint8_t> row) {
    const std::span<std::uint8_t> out = plane.data.subspan(std::min(plane.length, plane.data.size()));
    std::size_t n;
    if (fourBit && ink != Ink::Black) {
        if (out.size() < PlaneRowBound(row.size())) return false;
        const bool groupStart = plane.rows % 4 == 0;
        n = ink == Ink::Yellow ? EncodePlaneB(row, groupStart, out) : EncodePlaneA(row, groupStart, out);
    } else {
        const std::size_t coded = (row.size() + 1) & ~static_cast<std::size_t>(1);
        if (out.size() < WordRowBound(coded)) return false;
        if (plane.rows == 0) WordStreamBegin(plane.words);
        assert(plane.words.work[0].size() >= coded && plane.words.work[1].size() >= coded);
        n = EncodeWordStream(plane.words, row, 8, 0, coded, out);
    }
    plane.length += n;
    ++plane.rows;
    return true;
}

std::size_t RunLength1025Bound(std::uint16_t width, std::uint16_t rows) {
    // Per row: at most one byte per pixel for runs below 128, two bytes for
    // longer ones, the splits of runs over 12,287, and the row end.
    const std::size_t perRow = static_cast<std::size_t>(width) + 2 * (width / kLongestRun1025 + 1) + 4;
    return 10 + static_cast<std::size_t>(rows) * perRow + 1;
}

std::size_t EncodeRunLength1025(const std::uint8_t* rows, std::size_t stride, std::uint16_t width,
                                std::uint16_t rowCount, std::span<std::uint8_t> output) {
    if (output.size() < RunLength1025Bound(width, rowCount)) return kNoRoom;
    std::uint8_t* o = output.data();
    *o++ = 'B';
    *o++ = 'B';
    *o++ = 6;
    *o++ = 0;
    *o++ = 0;
    *o++ = 0;
    o = PutBe16(o, width);
    o = PutBe16(o, rowCount);
    const std::uint8_t* previous = nullptr;  // the last row sent as runs
    std::size_t whites = 0;
    std::size_t repeats = 0;
    for (std::uint16_t y = 0; y < rowCount; ++y) {
        const std::uint8_t* row = rows + y * stride;
        if (NoBits(row, width)) {
            o = PutRowRepeat(o, 0xE0, repeats);
            repeats = 0;
            previous = nullptr;
            ++whites;
            continue;
        }
        o = PutRowRepeat(o, 0xDF, whites);
        whites = 0;
        if (previous && SameBits(previous, row, width)) {
            ++repeats;
            continue;
        }
        o = PutRowRepeat(o, 0xE0, repeats);
        repeats = 0;
        std::size_t x = 0;
        bool black = false;
        std::uint8_t* cut = o;  // output after the last black run
        while (x < width) {
            std::size_t e = x;
            while (e < width && BitAt(row, e) == black) ++e;
            o = PutRun1025(o, e - x);
            if (black) cut = o;
            x = e;
            black = !black;
        }
        o = cut;  // trailing white is implied
        *o++ = 0xFF;
        previous = row;
    }
    o = PutRowRepeat(o, 0xE0, repeats);
    o = PutRowRepeat(o, 0xDF, whites);
    *o++ = 0xFE;
    return static_cast<std::size_t>(o - output.data());
}

std::size_t EncodeSetBitList(std::span<const std::uint8_t> row, std::span<std::uint8_t> output) {
    if (output.size() < SetBitListBound(row.size())) return kNoRoom;
    std::uint8_t* o = output.data();
    for (std::size_t i = 0; i < row.size(); i += 32) {
        const std::size_t k = std::min<std::size_t>(32, row.size() - i);
        *o++ = static_cast<std::uint8_t>(k);
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint8_t b = row[i + j];
            const std::uint8_t c = kBitTables.count[b];
            *o++ = c;
            std::memcpy(o, &kBitTables.positions[b * 8u], c);
            o += c;
        }
    }
    return static_cast<std::size_t>(o - output.data());
}

}  // namespace morvexa
