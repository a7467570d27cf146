// The separation and screening tables, each made by a rule at compile time.
//
// Under-colour tables: add and black are piecewise linear in w through the
//   printer's calibration points (w = 0, 127, 128, 254); add[w] <= w, both
//   non-decreasing. Entry 255 of the four-bit table is never read (w = 255
//   goes to pure black) and holds 0 0 0 FFh.
// Black-only weights: red (30v + 50) / 100, blue (11v + 50) / 100 plus one at
//   the eight values where the rounded weights would otherwise lose a unit,
//   green the rest of v.
// Cell screen: a cell of 4x4 device pixels; code a covers rows 0-1, b rows
//   2-3 (the pattern table maps a code's nibbles to the four pixel pairs).
//   Level L asks for d(L) dots, piecewise linear through (0, 0), (4, 2),
//   (128, 10), (255, 16), rounded to the nearest dot; the dots fill a first,
//   then b, in the orders kOrderA and kOrderB. The noise step is piecewise linear through
//   (1, 80h), (4, 80h), (128, C0h), (255, 40h), 0 at level 0.
// Row noise: the eight calibration values, then
//   n[i] = (5 n[i-8] + n[i-3] + 3Bh) mod 256.
// Phase screens: windows tile the levels on a lattice (step S, phase P) per
//   screen: lows 0 and P + jS, each window ending at the next low (255 at the
//   top). Cells are ranked by their distance from the nearest centre of the
//   screen's dot lattice (black 45 degrees, cyan 18, magenta 72, yellow 0;
//   ties by place) and the rank, as a share of the levels, picks the window,
//   so coverage rises evenly with the level and dots of different inks
//   overlap by chance, not by design; the level column is (x + 2y) mod 4.
//   The known cells of row 0 are placed as they are.
//   Level tables: per column, the value restarts at 2 at every lattice point
//   (and where the black screen's calibration asks, level 1 of column 3) and
//   rises in even steps to 12 before the next; below the first restart it is
//   12.
#include "driver/graphics/screen_tables.h"

#include <algorithm>

namespace morvexa {

namespace {

constexpr int Lerp(int w, int w0, int v0, int w1, int v1) {
    if (w1 == w0 || w == w0) return v0;
    if (w == w1) return v1;
    return v0 + ((v1 - v0) * (w - w0) + (w1 - w0) / 2) / (w1 - w0);
}

// Piecewise linear through (0, 0), (127, v127), (128, v128), (254, v254).
constexpr int UnderColour(int w, int v127, int v128, int v254) {
    if (w <= 127) return Lerp(w, 0, 0, 127, v127);
    return Lerp(w, 128, v128, 254, v254);
}

constexpr std::array<UnderColour4, 256> MakeUnderColour4() {
    std::array<UnderColour4, 256> t{};
    for (int w = 0; w < 255; ++w)
        t[w] = {static_cast<std::uint8_t>(UnderColour(w, 59, 59, 68)), static_cast<std::uint8_t>(UnderColour(w, 63, 63, 73)),
                static_cast<std::uint8_t>(UnderColour(w, 70, 70, 78)), static_cast<std::uint8_t>(UnderColour(w, 89, 91, 254))};
    t[255] = {0, 0, 0, 0xFF};
    return t;
}

constexpr std::array<UnderColour2, 255> MakeUnderColour2() {
    std::array<UnderColour2, 255> t{};
    for (int w = 0; w < 255; ++w)
        t[w] = {static_cast<std::uint8_t>(UnderColour(w, 57, 58, 73)), static_cast<std::uint8_t>(UnderColour(w, 89, 91, 254))};
    return t;
}

constexpr bool BlueBonus(int v) {
    return v == 4 || v == 31 || v == 68 || v == 104 || v == 131 || v == 168 || v == 204 || v == 231;
}

constexpr std::array<std::uint8_t, 256> MakeWeight(int which) {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        const int r = (30 * v + 50) / 100;
        const int b = (11 * v + 50) / 100 + (BlueBonus(v) ? 1 : 0);
        t[v] = static_cast<std::uint8_t>(which == 0 ? r : which == 2 ? b : v - r - b);
    }
    return t;
}

constexpr int Pair0(int n) { return ((n & 1) << 1) | ((n >> 1) & 1); }
constexpr int Pair1(int n) { return (((n >> 2) & 1) << 1) | ((n >> 3) & 1); }

constexpr std::array<std::uint8_t, 256> MakeCellPattern() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const int row0 = Pair0(c >> 4) << 2 | Pair0(c & 15);
        const int row1 = Pair1(c >> 4) << 2 | Pair1(c & 15);
        t[c] = static_cast<std::uint8_t>(row0 << 4 | row1);
    }
    return t;
}

// The order in which the dots of a cell's two code bytes are set. The
// noise step adds 16 to a code b up to 238 and 1 above: b's order makes each
// step set one more dot (20h, 60h, E0h, F0h, F8h, ..., FFh), where an order
// whose codes carry on the addition (F7h + 1 = F8h) would take dots away and
// print the darkest levels lighter than lighter ones.
constexpr std::uint8_t kOrderA[8] = {0x10, 0x20, 0x01, 0x02, 0x40, 0x80, 0x04, 0x08};
constexpr std::uint8_t kOrderB[8] = {0x20, 0x40, 0x80, 0x10, 0x08, 0x04, 0x02, 0x01};

// Rounded, so that the darkest levels are whole cells: black at 254 (what
// the under-colour table gives a near black) covers the paper as 255 does,
// where truncation left one dot of sixteen white.
constexpr int CellDots(int L) {
    if (L <= 4) return Lerp(L, 0, 0, 4, 2);
    if (L <= 128) return (2 * 124 + 8 * (L - 4) + 62) / 124;
    return 10 + (6 * (L - 128) + 63) / 127;
}

constexpr int CellStep(int L) {
    if (L == 0) return 0;
    if (L <= 4) return 0x80;
    if (L <= 128) return Lerp(L, 4, 0x80, 128, 0xC0);
    return Lerp(L, 128, 0xC0, 255, 0x40);
}

constexpr std::array<CellLevel, 256> MakeCellLevel() {
    std::array<CellLevel, 256> t{};
    for (int L = 0; L < 256; ++L) {
        const int d = CellDots(L);
        std::uint8_t a = 0, b = 0;
        for (int i = 0; i < std::min(d, 8); ++i) a |= kOrderA[i];
        for (int i = 0; i < d - 8; ++i) b |= kOrderB[i];
        t[L] = {a, b, static_cast<std::uint8_t>(CellStep(L))};
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> MakeRowNoise() {
    std::array<std::uint8_t, 256> t{0xA6, 0xE7, 0x94, 0x3D, 0x32, 0x83, 0x00, 0x39};
    for (int i = 8; i < 256; ++i) t[i] = static_cast<std::uint8_t>(5 * t[i - 8] + t[i - 3] + 0x3B);
    return t;
}

// ---- phase screens ----

// The four inks' dots lie on lattices at different angles (black 45
// degrees, cyan 18, magenta 72, yellow 0), each a whole number of times in
// its screen: dots of different inks then overlap as often as chance would
// have them, so two inks of a grey cover what their levels ask together. On
// one lattice (or one ordered-dither order) they would sit on each other and
// leave the paper between them white: mid-greys would print far too light.
struct DotLattice {
    int ux, uy, vx, vy;  // the two vectors from one dot centre to the next
};
constexpr DotLattice kDots[4] = {{4, 4, 4, -4}, {6, 2, -2, 6}, {2, 6, -6, 2}, {6, 0, 0, 6}};

// Squared distance of the centre of cell (x, y) from the nearest dot centre,
// in lattice units scaled to integers (2 |det| per dot spacing).
constexpr int SpotDistance(const DotLattice& d, int x, int y) {
    const int det = d.ux * d.vy - d.vx * d.uy;
    const int m = 2 * (det < 0 ? -det : det);
    const int px = 2 * x + 1, py = 2 * y + 1;
    int s = d.vy * px - d.vx * py, t = -d.uy * px + d.ux * py;
    if (det < 0) s = -s, t = -t;
    s = ((s % m) + m) % m - m / 2;
    t = ((t % m) + m) % m - m / 2;
    return s * s + t * t;
}

struct Lattice {
    int step, phase;
};
constexpr Lattice kLattice[4] = {{33, 18}, {27, 12}, {27, 12}, {30, 15}};

// Cells are ranked by their distance from the centre of their dot (ties by
// place), so each dot grows from its centre, and the ranks are dealt out over
// the level lattice's windows in proportion to their widths, so coverage
// rises evenly with the level. A
// cell of the first window, [0, phase), takes the level column
// `firstColumn`, the one whose ramp restarts at level 1 (MakeLevels), so that
// the lightest levels print a light partial dot, not a nearly full one.
template <int W, int H>
constexpr std::array<PhaseCell, W * H> MakeScreen(Lattice lat, const DotLattice& dots, const PhaseCell* given,
                                                  int givenCount, int firstColumn) {
    int lows[16] = {0};
    int n = 1;
    for (int v = lat.phase; v < 255; v += lat.step) lows[n++] = v;
    std::array<PhaseCell, W * H> t{};
    int keys[W * H] = {};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) keys[y * W + x] = SpotDistance(dots, x, y) * 1024 + y * W + x;
    std::sort(keys, keys + W * H);
    for (int i = 0, k = 0; i < W * H; ++i) {
        const int pos = keys[i] % 1024;
        // Each window takes cells in proportion to its width of levels: the
        // rank's middle, as a level, lies in it.
        while (k + 1 < n && (2 * i + 1) * 255 >= 2 * W * H * lows[k + 1]) ++k;
        const int low = lows[k];
        const int high = k + 1 < n ? lows[k + 1] : 255;
        const int x = pos % W, y = pos / W;
        const int column = low == 0 ? firstColumn : (x + 2 * y) % 4;
        t[pos] = {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(column)};
    }
    for (int i = 0; i < givenCount; ++i) t[i] = given[i];
    return t;
}

constexpr PhaseCell kGivenK[] = {{0x75, 0x96, 0}, {0x96, 0xB7, 0}, {0x33, 0x54, 3}, {0x54, 0x75, 3}};
constexpr PhaseCell kGivenC[] = {{0x42, 0x5D, 2}, {0xAE, 0xC9, 1}, {0xC9, 0xE4, 1}};
constexpr PhaseCell kGivenM[] = {{0x00, 0x0C, 0}, {0x0C, 0x27, 0}, {0x27, 0x42, 0}};
constexpr PhaseCell kGivenY[] = {{0xA5, 0xC3, 1}, {0xC3, 0xE1, 1}, {0xE1, 0xFF, 1}, {0xA5, 0xC3, 3}};

// Screen 0's column 3 restarts at level 1 (its given first levels say so); the
// other tables restart column 0 there, which the given magenta cell of the
// first window (00 0C, column 0) needs as well.
constexpr auto kScreenK = MakeScreen<8, 8>(kLattice[0], kDots[0], kGivenK, 4, 3);
constexpr auto kScreenC = MakeScreen<20, 20>(kLattice[1], kDots[1], kGivenC, 3, 0);
constexpr auto kScreenM = MakeScreen<20, 20>(kLattice[2], kDots[2], kGivenM, 3, 0);
constexpr auto kScreenY = MakeScreen<6, 6>(kLattice[3], kDots[3], kGivenY, 4, 0);

// Level table of a lattice; `extraRestart` (column, level) pairs restart a column too.
constexpr std::array<std::uint8_t, 1024> MakeLevels(Lattice lat, int extraColumn, int extraLevel) {
    std::array<std::uint8_t, 1024> t{};
    for (int c = 0; c < 4; ++c) {
        bool restart[257] = {};
        for (int v = lat.phase; v < 256; v += lat.step) restart[v] = true;
        if (c == extraColumn) restart[extraLevel] = true;
        restart[256] = true;
        int from = -1;
        for (int l = 0; l < 256; ++l) {
            if (restart[l]) from = l;
            int to = l + 1;
            while (!restart[to]) ++to;
            int v = 12;
            if (from >= 0) v = 2 + 2 * (6 * (l - from) / (to - from));
            t[l * 4 + c] = static_cast<std::uint8_t>(std::min(v, 12));
        }
    }
    return t;
}

constexpr auto kLevels0 = MakeLevels(kLattice[0], 3, 1);
constexpr auto kLevels1 = MakeLevels(kLattice[1], 0, 1);
constexpr auto kLevels3 = MakeLevels(kLattice[3], 0, 1);

const PhaseScreen kScreens[4] = {
    {8, 8, kScreenK.data(), kLevels0.data()},
    {20, 20, kScreenC.data(), kLevels1.data()},
    {20, 20, kScreenM.data(), kLevels1.data()},
    {6, 6, kScreenY.data(), kLevels3.data()},
};

}  // namespace

const std::array<UnderColour4, 256> kUnderColour4 = MakeUnderColour4();
const std::array<UnderColour2, 255> kUnderColour2 = MakeUnderColour2();
const std::array<std::uint8_t, 256> kWeightRed = MakeWeight(0);
const std::array<std::uint8_t, 256> kWeightGreen = MakeWeight(1);
const std::array<std::uint8_t, 256> kWeightBlue = MakeWeight(2);
const std::array<CellLevel, 256> kCellLevel = MakeCellLevel();
const std::array<std::uint8_t, 256> kCellPattern = MakeCellPattern();
const std::array<std::uint8_t, 256> kRowNoise = MakeRowNoise();

const PhaseScreen& PhaseScreenFor(int screen) { return kScreens[screen & 3]; }

}  // namespace morvexa
