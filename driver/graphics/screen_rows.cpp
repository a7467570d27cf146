// The screens of the CMYK engines over whole rows: the four-bit phase
// screens and the two-level cell screen.
//
// Both run per row from tables rather than per pixel from the rules:
// - Phase screens: each cell's rule (0 at no ink or below the window, 14
//   from its top, else the level table) is made once into a table of the
//   four-bit value of every ink level, per screen row and column; a row then
//   takes one lookup a device pixel, a screen period at a time (no division
//   or modulo inside a row). At 300 dpi a source pixel covers two device
//   columns of the same screen row, so a second table holds both nibbles of
//   the output byte per pair of columns. Runs of no ink are crossed eight
//   source pixels at a time. With SSE2 a row goes sixteen device pixels a
//   step without lookups: a value is 0 below its cell's window, 14 from its
//   top, and inside it the window's first value raised by 2 for every step
//   of its ramp, the steps being (level - low) times the cell's multiplier
//   over 65536; comparisons with the cells' bounds and one multiply (cells
//   laid out per screen row over 16 pixels' worth of periods) give all
//   sixteen. The multipliers are checked against every level of every
//   window; a screen whose ramps do not fit keeps the lookups.
// - Cell screen: a cell's four rows are read as 32-bit words (16 bits at 300
//   dpi): "only 0 and 255" and the sum of the 16 values come from word
//   arithmetic, and cells without ink in all rows are crossed eight bytes at
//   a time. Cells that run past the row's end take the per-pixel path.
// The output is byte for byte the rules' (tests/engines compare them with a
// pixel-by-pixel reading on random rows).
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/graphics/engines.h"
#include "driver/graphics/row_words.h"
#include "driver/graphics/screen_tables.h"

namespace morvexa {

namespace {

constexpr std::int32_t Mod(std::int32_t a, std::int32_t m) {
    const std::int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// ---- phase screens ----

struct PhaseTables {
    int width = 0, height = 0;
    std::vector<BYTE> value;  // [row][column][level]: the four-bit value
    std::vector<BYTE> pair;   // [row][column / 2][level]: value[c] << 4 | value[c + 1]
    // The cells of a screen row repeated over `period` device pixels (a
    // multiple of both the width and 16), so sixteen pixels from any multiple
    // of 16 read their cells in one load: the first level that inks (the
    // window's low end, at least 1, since no ink stays no ink), the window's
    // top, the value at the low end, and the ramp's multiplier.
    int period = 0;
    bool ramps = true;  // every window's values follow their multiplier
    std::vector<BYTE> low, high, first;  // [row][period]
    std::vector<std::uint16_t> ramp;     // [row][period]
};

// The multiplier m with first + 2 * ((l - low) * m >> 16) == v[l] for every
// level l of the window [low, high), or -1 when there is none (the values
// inside must rise from the first by whole steps of 2).
int RampMultiplier(const BYTE* v, int low, int high) {
    std::int64_t least = 0, most = 65535;
    for (int l = low; l < high; ++l) {
        const int rise = v[l] - v[low];
        if (rise < 0 || rise % 2) return -1;
        const std::int64_t steps = rise / 2, d = l - low;
        if (d == 0) {
            if (steps) return -1;
            continue;
        }
        // steps * 65536 <= d * m < (steps + 1) * 65536
        least = std::max(least, (steps * 65536 + d - 1) / d);
        most = std::min(most, ((steps + 1) * 65536 - 1) / d);
    }
    return least <= most ? static_cast<int>(least) : -1;
}

PhaseTables MakePhaseTables(int screen) {
    const PhaseScreen& s = PhaseScreenFor(screen);
    PhaseTables t;
    t.width = s.width;
    t.height = s.height;
    t.value.resize(static_cast<std::size_t>(s.width * s.height) * 256);
    t.pair.resize(t.value.size() / 2);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            const PhaseCell& cell = s.cells[r * s.width + c];
            BYTE* v = &t.value[(static_cast<std::size_t>(r) * s.width + c) * 256];
            for (int l = 0; l < 256; ++l)
                v[l] = static_cast<BYTE>(l == 0 || l < cell.low ? 0 : l >= cell.high ? 14 : s.levels[l * 4 + cell.column]);
        }
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; c += 2) {
            const BYTE* a = &t.value[(static_cast<std::size_t>(r) * s.width + c) * 256];
            BYTE* p = &t.pair[(static_cast<std::size_t>(r) * s.width + c) / 2 * 256];
            for (int l = 0; l < 256; ++l) p[l] = static_cast<BYTE>(a[l] << 4 | a[256 + l]);
        }
    t.period = std::lcm(s.width, 16);
    const std::size_t strip = static_cast<std::size_t>(t.period) * s.height;
    t.low.resize(strip);
    t.high.resize(strip);
    t.first.resize(strip);
    t.ramp.resize(strip);
    for (int r = 0; r < s.height; ++r)
        for (int x = 0; x < t.period; ++x) {
            const PhaseCell& cell = s.cells[r * s.width + x % s.width];
            const std::size_t at = static_cast<std::size_t>(r) * t.period + x;
            const BYTE* v = &t.value[(static_cast<std::size_t>(r) * s.width + x % s.width) * 256];
            const int low = std::max<int>(cell.low, 1);
            t.low[at] = static_cast<BYTE>(low);
            t.high[at] = cell.high;
            if (low >= cell.high) continue;  // no level is inside
            t.first[at] = v[low];
            const int m = RampMultiplier(v, low, cell.high);
            if (m < 0) t.ramps = false;
            else t.ramp[at] = static_cast<std::uint16_t>(m);
        }
    return t;
}

const PhaseTables& PhaseTablesFor(int screen) {
    static const std::array<PhaseTables, 4> tables = {MakePhaseTables(0), MakePhaseTables(1), MakePhaseTables(2),
                                                      MakePhaseTables(3)};
    return tables[static_cast<std::size_t>(screen & 3)];
}

// Source pixels from `at` that are 0, counted a word at a time, rounded down
// to whole periods of `period` pixels.
int ZeroPeriods(const BYTE* src, int at, int end, int period) {
    const int first = at + static_cast<int>(FirstNonZero(src + at, static_cast<std::size_t>(end - at)));
    return (first - at) / period;
}

// One 600-dpi device row: device pixel d from src[d], cells of screen row `t`.
void PhaseRow600Table(const BYTE* src, int pixels, BYTE* o, const BYTE* t, int width) {
    int base = 0;
    while (base + width <= pixels) {
        if (src[base] == 0) {
            const int skip = ZeroPeriods(src, base, pixels, width);
            if (skip) {
                base += skip * width;  // the output is already 0 there
                continue;
            }
        }
        const BYTE* s = src + base;
        BYTE* out = o + base / 2;
        for (int c = 0; c < width; c += 2)
            out[c / 2] = static_cast<BYTE>(t[c * 256 + s[c]] << 4 | t[(c + 1) * 256 + s[c + 1]]);
        base += width;
    }
    for (int d = base; d < pixels; ++d) {
        const BYTE v = t[(d - base) * 256 + src[d]];
        o[d / 2] |= static_cast<BYTE>(d & 1 ? v : v << 4);
    }
}

// One 300-dpi device row: source pixel i gives device pixels 2i and 2i + 1,
// one output byte, from the pair table of screen row `p`.
void PhaseRow300Table(const BYTE* src, int pixels, BYTE* o, const BYTE* p, int width) {
    const int period = width / 2;  // source pixels a screen period
    int base = 0;
    while (base + period <= pixels) {
        if (src[base] == 0) {
            const int skip = ZeroPeriods(src, base, pixels, period);
            if (skip) {
                base += skip * period;
                continue;
            }
        }
        const BYTE* s = src + base;
        BYTE* out = o + base;
        for (int j = 0; j < period; ++j) out[j] = p[j * 256 + s[j]];
        base += period;
    }
    for (int i = base; i < pixels; ++i) o[i] = p[(i - base) * 256 + src[i]];
}

#if defined(__SSE2__)
// The four-bit values of sixteen device pixels of levels l, one a byte, from
// their cells at `at` of screen row `row`.
inline __m128i PhaseValues16(__m128i l, const PhaseTables& t, std::size_t row, int at) {
    const std::size_t i = row * static_cast<std::size_t>(t.period) + static_cast<std::size_t>(at);
    const auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Unsigned l >= bound as max(l, bound) == l.
    const auto atLeast = [&l](__m128i bound) { return _mm_cmpeq_epi8(_mm_max_epu8(l, bound), l); };
    const __m128i low = load(&t.low[i]);
    const __m128i inks = atLeast(low), full = atLeast(load(&t.high[i]));
    // Steps of the ramp: (l - low) * m >> 16 in 16-bit lanes (l - low is only
    // used where l >= low).
    const __m128i d = _mm_subs_epu8(l, low), zero = _mm_setzero_si128();
    const __m128i steps = _mm_packus_epi16(
        _mm_mulhi_epu16(_mm_unpacklo_epi8(d, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.ramp[i]))),
        _mm_mulhi_epu16(_mm_unpackhi_epi8(d, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.ramp[i + 8]))));
    const __m128i inside = _mm_add_epi8(load(&t.first[i]), _mm_add_epi8(steps, steps));
    return _mm_or_si128(_mm_and_si128(full, _mm_set1_epi8(14)), _mm_and_si128(_mm_andnot_si128(full, inks), inside));
}

// Thirty-two values, one a byte, as sixteen bytes of two (the first high).
inline __m128i PackNibbles(__m128i a, __m128i b) {
    const __m128i even = _mm_set1_epi16(0x00FF);
    const auto pair = [&](__m128i v) { return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, even), 4), _mm_srli_epi16(v, 8)); };
    return _mm_packus_epi16(pair(a), pair(b));
}

// One 600-dpi device row of screen row `row` (all `bytes` of it written),
// sixteen pixels a step; the last pixels (fewer than 16) from the value table
// one by one.
void PhaseRow600(const BYTE* src, int pixels, BYTE* o, std::uint32_t bytes, const PhaseTables& t, std::size_t row) {
    const __m128i zero = _mm_setzero_si128();
    int x = 0, at = 0;  // at: x modulo the period
    for (; x + 16 <= pixels; x += 16, at = at + 16 == t.period ? 0 : at + 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const bool blank = _mm_movemask_epi8(_mm_cmpeq_epi8(l, zero)) == 0xFFFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x / 2), blank ? zero : PackNibbles(PhaseValues16(l, t, row, at), zero));
    }
    std::memset(o + x / 2, 0, bytes - static_cast<std::uint32_t>(x / 2));
    const BYTE* values = &t.value[row * t.width * 256];
    for (int d = x; d < pixels; ++d) {
        const BYTE v = values[(at + d - x) % t.width * 256 + src[d]];
        o[d / 2] |= static_cast<BYTE>(d & 1 ? v : v << 4);
    }
}

// One 300-dpi device row: source pixel i is device pixels 2i and 2i + 1,
// output byte i; sixteen source pixels a step.
void PhaseRow300(const BYTE* src, int pixels, BYTE* o, std::uint32_t bytes, const PhaseTables& t, std::size_t row) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0, at = 0;  // at: device pixel 2i modulo the period
    const auto next = [&](int a) { return a + 16 == t.period ? 0 : a + 16; };
    for (; i + 16 <= pixels; i += 16, at = next(next(at))) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(l, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), zero);
            continue;
        }
        const __m128i first = PhaseValues16(_mm_unpacklo_epi8(l, l), t, row, at);
        const __m128i second = PhaseValues16(_mm_unpackhi_epi8(l, l), t, row, next(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), PackNibbles(first, second));
    }
    std::memset(o + i, 0, bytes - static_cast<std::uint32_t>(i));
    const BYTE* pairs = &t.pair[row * t.width / 2 * 256];
    for (int k = i; k < pixels; ++k) o[k] = pairs[(at / 2 + k - i) % (t.width / 2) * 256 + src[k]];
}
#endif

// ---- cell screen ----

// The rule's non-direct cell: level, noise step and carry, pattern codes;
// returns the four row nibbles packed (row 0 in bits 15-12).
inline unsigned CellNibbles(int level, int& acc) {
    CellLevel e = kCellLevel[static_cast<std::size_t>(level)];
    acc -= e.step;
    if (acc < 0) {
        acc += 256;
        const bool full = e.a == 255;
        if (e.a < 255) e.a = static_cast<BYTE>(e.a <= 238 ? e.a + 16 : e.a + 1);
        if (full && e.b == 0) e.b = 16;
        else if (e.b != 0 && e.b != 255) e.b = static_cast<BYTE>(e.b <= 238 ? e.b + 16 : e.b + 1);
    }
    return static_cast<unsigned>(kCellPattern[e.a]) << 8 | kCellPattern[e.b];
}

inline std::uint32_t Load32(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint16_t Load16(const BYTE* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Every byte of the word is 0 or FFh.
inline bool OnlyEnds32(std::uint32_t w) { return ((w & 0x80808080u) >> 7) * 0xFFu == w; }
inline bool OnlyEnds16(std::uint16_t w) { return ((w & 0x8080u) >> 7) * 0xFFu == w; }

// The bits of four bytes that are 0 or FFh, first byte highest.
inline unsigned EndBits4(const BYTE* p) { return (p[0] >> 7) << 3 | (p[1] >> 7) << 2 | (p[2] >> 7) << 1 | p[3] >> 7; }

// A cell as the rule reads it pixel by pixel (the cells that end past the row).
unsigned CellSlow(const BYTE* const (&rows)[4], int c, int pixels, bool dpi600, int noise, int& acc) {
    const int span = dpi600 ? 4 : 2, rep = 4 / span;
    int v[4][4];
    int sum = 0;
    bool direct = true;
    for (int sy = 0; sy < span; ++sy)
        for (int sx = 0; sx < span; ++sx) {
            const int x = c * span + sx;
            const int l = x < pixels ? rows[sy][x] : 0;
            sum += l;
            if (l != 0 && l != 255) direct = false;
            for (int dy = 0; dy < rep; ++dy)
                for (int dx = 0; dx < rep; ++dx) v[sy * rep + dy][sx * rep + dx] = l;
        }
    if (!direct) return CellNibbles(dpi600 ? (sum / 2) / 8 : sum / 4, acc);
    acc = noise;
    unsigned n = 0;
    for (int k = 0; k < 4; ++k)
        n = n << 4 | static_cast<unsigned>((v[k][0] == 255) << 3 | (v[k][1] == 255) << 2 | (v[k][2] == 255) << 1 | (v[k][3] == 255));
    return n;
}

inline void PutCell(BYTE* out, std::uint32_t outRowBytes, int c, unsigned nib) {
    BYTE* o = out + c / 2;
    const int shift = c & 1 ? 0 : 4;
    o[0] |= static_cast<BYTE>(((nib >> 12) & 15) << shift);
    o[outRowBytes] |= static_cast<BYTE>(((nib >> 8) & 15) << shift);
    o[2 * outRowBytes] |= static_cast<BYTE>(((nib >> 4) & 15) << shift);
    o[3 * outRowBytes] |= static_cast<BYTE>((nib & 15) << shift);
}

}  // namespace

void ScreenPhase(const BYTE* const (&rows)[4], int rowCount, BYTE* out, std::uint32_t outRowBytes, int pixels,
                 std::int32_t firstRow, bool dpi600, int screen) {
    const PhaseTables& t = PhaseTablesFor(screen);
    const int rep = dpi600 ? 1 : 2;  // device pixels per source pixel, both ways
    // Pixels whose output would pass the row are not screened.
    const int fit = static_cast<int>(std::min<std::int64_t>(pixels, 2 * static_cast<std::int64_t>(outRowBytes) / rep));
    for (int r = 0; r < rowCount; ++r)
        for (int dy = 0; dy < rep; ++dy) {
            BYTE* o = out + static_cast<std::size_t>(r * rep + dy) * outRowBytes;
            const std::size_t row = static_cast<std::size_t>(Mod((firstRow + r) * rep + dy, t.height));
#if defined(__SSE2__)
            if (t.ramps) {
                if (dpi600) PhaseRow600(rows[r], fit, o, outRowBytes, t, row);
                else PhaseRow300(rows[r], fit, o, outRowBytes, t, row);
                continue;
            }
#endif
            std::memset(o, 0, outRowBytes);
            if (dpi600) PhaseRow600Table(rows[r], fit, o, &t.value[row * t.width * 256], t.width);
            else PhaseRow300Table(rows[r], fit, o, &t.pair[row * t.width / 2 * 256], t.width);
        }
}

void ScreenCell4x4(const BYTE* const (&rows)[4], BYTE* out, std::uint32_t outRowBytes, int pixels,
                   std::int32_t rowNumber, bool dpi600) {
    for (int k = 0; k < 4; ++k) std::memset(out + k * outRowBytes, 0, outRowBytes);
    const int noise = kRowNoise[static_cast<std::size_t>(Mod(rowNumber, 128))];
    int acc = noise;
    const int span = dpi600 ? 4 : 2;  // source pixels (and rows) of a cell
    // Cells past the output row are not screened; cells that end past the
    // band's pixels take the per-pixel path.
    const int cells = static_cast<int>(std::min<std::int64_t>((pixels + span - 1) / span, 2 * static_cast<std::int64_t>(outRowBytes)));
    const int whole = std::min(cells, pixels / span);
    int c = 0;
    if (dpi600) {
        while (c < whole) {
            const int x = 4 * c;
            // Two cells without ink in every row at once.
            if (c + 1 < whole && !(LoadWord64(rows[0] + x) | LoadWord64(rows[1] + x) | LoadWord64(rows[2] + x) |
                                   LoadWord64(rows[3] + x))) {
                acc = noise;
                c += 2;
                continue;
            }
            const std::uint32_t w[4] = {Load32(rows[0] + x), Load32(rows[1] + x), Load32(rows[2] + x), Load32(rows[3] + x)};
            unsigned nib;
            if (OnlyEnds32(w[0]) && OnlyEnds32(w[1]) && OnlyEnds32(w[2]) && OnlyEnds32(w[3])) {
                acc = noise;
                nib = EndBits4(rows[0] + x) << 12 | EndBits4(rows[1] + x) << 8 | EndBits4(rows[2] + x) << 4 | EndBits4(rows[3] + x);
            } else {
                // The 16 values summed in two 16-bit lanes (at most 8 x 255 each).
                std::uint32_t s = 0;
                for (std::uint32_t v : w) s += (v & 0x00FF00FFu) + ((v >> 8) & 0x00FF00FFu);
                nib = CellNibbles(static_cast<int>(((s & 0xFFFFu) + (s >> 16)) >> 4), acc);
            }
            if (nib) PutCell(out, outRowBytes, c, nib);
            ++c;
        }
    } else {
        while (c < whole) {
            const int x = 2 * c;
            // Four cells without ink in both rows at once.
            if (c + 3 < whole && !(LoadWord64(rows[0] + x) | LoadWord64(rows[1] + x))) {
                acc = noise;
                c += 4;
                continue;
            }
            const std::uint16_t a = Load16(rows[0] + x), b = Load16(rows[1] + x);
            unsigned nib;
            if (OnlyEnds16(a) && OnlyEnds16(b)) {
                acc = noise;
                // Each pixel is two device columns of two device rows.
                const unsigned top = (rows[0][x] >> 7) * 12u | (rows[0][x + 1] >> 7) * 3u;
                const unsigned bottom = (rows[1][x] >> 7) * 12u | (rows[1][x + 1] >> 7) * 3u;
                nib = top << 12 | top << 8 | bottom << 4 | bottom;
            } else {
                const int sum = rows[0][x] + rows[0][x + 1] + rows[1][x] + rows[1][x + 1];
                nib = CellNibbles(sum / 4, acc);
            }
            if (nib) PutCell(out, outRowBytes, c, nib);
            ++c;
        }
    }
    for (; c < cells; ++c) {
        const unsigned nib = CellSlow(rows, c, pixels, dpi600, noise, acc);
        if (nib) PutCell(out, outRowBytes, c, nib);
    }
    // Device pixels past the band's own are no ink.
    const std::uint32_t devPixels = static_cast<std::uint32_t>(pixels) * (dpi600 ? 1 : 2);
    if (devPixels % 8 && devPixels / 8 < outRowBytes)
        for (int k = 0; k < 4; ++k) out[k * outRowBytes + devPixels / 8] &= static_cast<BYTE>(0xFF00 >> (devPixels % 8));
}

}  // namespace morvexa
