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
//   step: most pixels are no ink, below their cell's window (0) or at its
//   top (14), which two comparisons with the row's window bounds (laid out
//   per screen row over 16 pixels' worth of periods) settle for all sixteen;
//   only the few inside a window are looked up.
// - Cell screen: a cell's four rows are read as 32-bit words (16 bits at 300
//   dpi): "only 0 and 255" and the sum of the 16 values come from word
//   arithmetic, and cells without ink in all rows are crossed eight bytes at
//   a time. Cells that run past the row's end take the per-pixel path.
// The output is byte for byte the rules' (tests/engines compare them with a
// pixel-by-pixel reading on random rows).
#include <algorithm>
#include <array>
#include <bit>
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
    // top, and the column of the value table.
    int period = 0;
    std::vector<BYTE> low, high, column;  // [row][period]
};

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
    t.column.resize(strip);
    for (int r = 0; r < s.height; ++r)
        for (int x = 0; x < t.period; ++x) {
            const PhaseCell& cell = s.cells[r * s.width + x % s.width];
            const std::size_t at = static_cast<std::size_t>(r) * t.period + x;
            t.low[at] = std::max<BYTE>(cell.low, 1);
            t.high[at] = cell.high;
            t.column[at] = static_cast<BYTE>(x % s.width);
        }
    return t;
}

const PhaseTables& PhaseTablesFor(int screen) {
    static const std::array<PhaseTables, 4> tables = {MakePhaseTables(0), MakePhaseTables(1), MakePhaseTables(2),
                                                      MakePhaseTables(3)};
    return tables[static_cast<std::size_t>(screen & 3)];
}

#if defined(__SSE2__)
// The window bounds and value-table columns of sixteen device pixels.
struct PhaseCells16 {
    const BYTE *low, *high, *column;
};

// The four-bit values of sixteen device pixels of levels l, one a byte, as
// far as the windows settle them (0 below, 14 at the top), and the pixels
// inside a window (bit k for pixel k), whose value is still 0.
struct Settled16 {
    __m128i value;
    unsigned inside;
};

inline Settled16 Settle16(__m128i l, const PhaseCells16& c) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.low));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.high));
    // Unsigned l >= bound as max(l, bound) == l.
    const __m128i inks = _mm_cmpeq_epi8(_mm_max_epu8(l, low), l);
    const __m128i full = _mm_cmpeq_epi8(_mm_max_epu8(l, high), l);
    return {_mm_and_si128(full, _mm_set1_epi8(14)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(full, inks)))};
}

// Writes the values of the pixels inside a window into the output bytes of
// the sixteen (already stored, their nibbles 0) from the value table.
// Patching the stored bytes rather than the vector keeps the vector out of
// memory: reloading it after byte stores would stall the pipeline.
inline void PatchInside(BYTE* out, unsigned inside, __m128i l, const PhaseCells16& c, const BYTE* t) {
    alignas(16) BYTE level[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(level), l);
    for (; inside; inside &= inside - 1) {
        const int k = std::countr_zero(inside);
        const BYTE v = t[c.column[k] * 256 + level[k]];
        out[k / 2] |= static_cast<BYTE>(k & 1 ? v : v << 4);
    }
}

// Thirty-two values, one a byte, as sixteen bytes of two (the first high).
inline __m128i PackNibbles(__m128i a, __m128i b) {
    const __m128i even = _mm_set1_epi16(0x00FF);
    const auto pair = [&](__m128i v) { return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, even), 4), _mm_srli_epi16(v, 8)); };
    return _mm_packus_epi16(pair(a), pair(b));
}

inline PhaseCells16 CellsAt(const PhaseTables& t, std::size_t row, int at) {
    const std::size_t i = row * static_cast<std::size_t>(t.period) + static_cast<std::size_t>(at);
    return {&t.low[i], &t.high[i], &t.column[i]};
}

// One 600-dpi device row of screen row `row`, sixteen pixels a step; the
// last pixels (fewer than 16) from the value table one by one.
void PhaseRow600(const BYTE* src, int pixels, BYTE* o, const PhaseTables& t, std::size_t row) {
    const BYTE* values = &t.value[row * t.width * 256];
    const __m128i zero = _mm_setzero_si128();
    int x = 0, at = 0;  // at: x modulo the period
    for (; x + 16 <= pixels; x += 16, at = at + 16 == t.period ? 0 : at + 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(l, zero)) == 0xFFFF) continue;  // the output is already 0
        const PhaseCells16 cells = CellsAt(t, row, at);
        const Settled16 v = Settle16(l, cells);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x / 2), PackNibbles(v.value, zero));
        if (v.inside) PatchInside(o + x / 2, v.inside, l, cells, values);
    }
    const BYTE* column = CellsAt(t, row, at).column;
    for (int d = x; d < pixels; ++d) {
        const BYTE v = values[column[d - x] * 256 + src[d]];
        o[d / 2] |= static_cast<BYTE>(d & 1 ? v : v << 4);
    }
}

// One 300-dpi device row: source pixel i is device pixels 2i and 2i + 1,
// output byte i; sixteen source pixels a step.
void PhaseRow300(const BYTE* src, int pixels, BYTE* o, const PhaseTables& t, std::size_t row) {
    const BYTE* values = &t.value[row * t.width * 256];
    const __m128i zero = _mm_setzero_si128();
    int i = 0, at = 0;  // at: device pixel 2i modulo the period
    const auto next = [&](int a) { return a + 16 == t.period ? 0 : a + 16; };
    for (; i + 16 <= pixels; i += 16, at = next(next(at))) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(l, zero)) == 0xFFFF) continue;
        const __m128i l0 = _mm_unpacklo_epi8(l, l), l1 = _mm_unpackhi_epi8(l, l);
        const PhaseCells16 c0 = CellsAt(t, row, at), c1 = CellsAt(t, row, next(at));
        const Settled16 v0 = Settle16(l0, c0), v1 = Settle16(l1, c1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), PackNibbles(v0.value, v1.value));
        if (v0.inside) PatchInside(o + i, v0.inside, l0, c0, values);
        if (v1.inside) PatchInside(o + i + 8, v1.inside, l1, c1, values);
    }
    const BYTE* pairs = &t.pair[row * t.width / 2 * 256];
    for (int k = i; k < pixels; ++k) o[k] = pairs[(at / 2 + k - i) % (t.width / 2) * 256 + src[k]];
}
#else
// Source pixels from `at` that are 0, counted a word at a time, rounded down
// to whole periods of `period` pixels.
int ZeroPeriods(const BYTE* src, int at, int end, int period) {
    const int first = at + static_cast<int>(FirstNonZero(src + at, static_cast<std::size_t>(end - at)));
    return (first - at) / period;
}

// One 600-dpi device row: device pixel d from src[d], cells of screen row `t`.
void PhaseRow600(const BYTE* src, int pixels, BYTE* o, const BYTE* t, int width) {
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
void PhaseRow300(const BYTE* src, int pixels, BYTE* o, const BYTE* p, int width) {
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
            std::memset(o, 0, outRowBytes);
            const std::size_t row = static_cast<std::size_t>(Mod((firstRow + r) * rep + dy, t.height));
#if defined(__SSE2__)
            if (dpi600) PhaseRow600(rows[r], fit, o, t, row);
            else PhaseRow300(rows[r], fit, o, t, row);
#else
            if (dpi600) PhaseRow600(rows[r], fit, o, &t.value[row * t.width * 256], t.width);
            else PhaseRow300(rows[r], fit, o, &t.pair[row * t.width / 2 * 256], t.width);
#endif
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
