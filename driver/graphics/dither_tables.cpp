// Threshold tables of the colour dithers.
//
// The 600-dpi patterns are made at compile time by one rule:
//   1. the given rows are placed as they are;
//   2. every other cell is ranked by the 16x16 recursive ordered-dither index
//      of its position (row mod 16, column mod 16), ties by position;
//   3. the cell of rank i takes pool[i * |pool| / cells], where the pool is
//      the allowed values in ascending order (for the 36 x 12 table: those not
//      used by the given row, so every value stays unique in its tile).
// The 36 x 12 table is three 12 x 12 tiles side by side; tile k is the base
// tile shifted up by 4k rows, so every value occurs exactly three times and
// the base tile (144 distinct values) holds the given first row in its rows
// 0, 4 and 8.
#include "driver/graphics/dither_tables.h"

#include <algorithm>

namespace morvexa {

const std::array<std::uint8_t, 64> kDither8x8 = {
    0xFC, 0x40, 0xDC, 0x30, 0xF8, 0x3C, 0xCC, 0x2C,  //
    0x20, 0x9C, 0x10, 0x60, 0x1C, 0x84, 0x0C, 0x58,  //
    0xBC, 0x28, 0xF0, 0x38, 0xAC, 0x24, 0xE8, 0x34,  //
    0x08, 0x50, 0x18, 0x70, 0x04, 0x48, 0x14, 0x68,  //
    0xF4, 0x38, 0xC4, 0x28, 0xFC, 0x3C, 0xD4, 0x2C,  //
    0x18, 0x78, 0x08, 0x54, 0x1C, 0x90, 0x0C, 0x5C,  //
    0xA4, 0x20, 0xE4, 0x30, 0xB4, 0x24, 0xEC, 0x34,  //
    0x01, 0x44, 0x10, 0x64, 0x04, 0x4C, 0x14, 0x6C,
};

namespace {

// Index 0 to 255 of the 16x16 recursive ordered dither.
constexpr int OrderedIndex16(int r, int c) {
    int v = 0;
    for (int bit = 3; bit >= 0; --bit) {
        const int rb = (r >> (3 - bit)) & 1;
        const int cb = (c >> (3 - bit)) & 1;
        v |= ((rb ^ cb) << (2 * bit + 1)) | (rb << (2 * bit));
    }
    return v;
}

// Fills the cells of `t` (w x h) outside the first `fixedRows` rows (rows
// listed in `fixed` are kept) by the rule above.
template <std::size_t N>
constexpr void FillByRank(std::array<std::uint8_t, N>& t, int w, int h, const bool* fixedRow, int lo, int hi,
                          bool exclude) {
    bool used[256] = {};
    if (exclude)
        for (int r = 0; r < h; ++r)
            if (fixedRow[r])
                for (int c = 0; c < w; ++c) used[t[r * w + c]] = true;
    std::uint8_t pool[256] = {};
    int poolSize = 0;
    for (int v = lo; v <= hi; ++v)
        if (!used[v]) pool[poolSize++] = static_cast<std::uint8_t>(v);
    int keys[N] = {};
    int cells = 0;
    for (int r = 0; r < h; ++r)
        if (!fixedRow[r])
            for (int c = 0; c < w; ++c) keys[cells++] = OrderedIndex16(r % 16, c % 16) * 4096 + r * w + c;
    std::sort(keys, keys + cells);
    for (int i = 0; i < cells; ++i) {
        const int pos = keys[i] % 4096;
        t[pos] = pool[static_cast<long>(i) * poolSize / cells];
    }
}

constexpr std::uint8_t kFirstRow36[36] = {0x0C, 0x62, 0xB7, 0xB0, 0x77, 0x3E, 0x40, 0x95, 0xEB, 0xE3, 0x9C, 0x2B,
                                          0x37, 0x8C, 0xE2, 0xDB, 0x69, 0x02, 0x0B, 0x60, 0xB5, 0xAE, 0x75, 0x3C,
                                          0x42, 0x97, 0xEC, 0xE5, 0x9E, 0x2C, 0x35, 0x8B, 0xE0, 0xD9, 0x67, 0x01};
constexpr std::uint8_t kFirstRow12[12] = {0x17, 0x33, 0x50, 0x42, 0x25, 0x09, 0x1B, 0x37, 0x53, 0x45, 0x29, 0x0C};
constexpr std::uint8_t kFirstRow16[16] = {0xFF, 0x40, 0xDF, 0x30, 0xF8, 0x3C, 0xCF, 0x2C,
                                          0xFE, 0x3F, 0xDB, 0x2F, 0xF6, 0x3B, 0xCB, 0x2B};

constexpr std::array<std::uint8_t, 36 * 12> MakeWide() {
    std::array<std::uint8_t, 144> base{};
    bool fixedRow[12] = {};
    for (int k = 0; k < 3; ++k) {
        fixedRow[4 * k] = true;
        for (int c = 0; c < 12; ++c) base[4 * k * 12 + c] = kFirstRow36[12 * k + c];
    }
    FillByRank(base, 12, 12, fixedRow, 1, 254, true);
    std::array<std::uint8_t, 36 * 12> t{};
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 36; ++c) t[r * 36 + c] = base[((r + 4 * (c / 12)) % 12) * 12 + c % 12];
    return t;
}

constexpr std::array<std::uint8_t, 12 * 36> MakeTall() {
    std::array<std::uint8_t, 12 * 36> t{};
    bool fixedRow[36] = {true};
    for (int c = 0; c < 12; ++c) t[c] = kFirstRow12[c];
    FillByRank(t, 12, 36, fixedRow, 1, 254, false);
    return t;
}

constexpr std::array<std::uint8_t, 256> MakeSquare() {
    std::array<std::uint8_t, 256> t{};
    bool fixedRow[16] = {true};
    for (int c = 0; c < 16; ++c) t[c] = kFirstRow16[c];
    FillByRank(t, 16, 16, fixedRow, 1, 255, false);
    return t;
}

constexpr auto kWide = MakeWide();
constexpr auto kTall = MakeTall();
constexpr auto kSquare = MakeSquare();

const ThresholdPattern kPatternWide{36, 12, 0, 0, kWide};
const ThresholdPattern kPatternTall{12, 36, 0, 0, kTall};
const ThresholdPattern kPatternSquare{16, 16, 0, 0, kSquare};

}  // namespace

const ThresholdPattern& PatternForType(int type) {
    if (type == 99) return kPatternSquare;
    if (type >= 3 && type <= 5) return kPatternTall;
    return kPatternWide;
}

}  // namespace morvexa
