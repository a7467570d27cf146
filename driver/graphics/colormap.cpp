/*
 * Turns one RGB colour into a physical colour of three planes in which 255 means no ink.
 * MapRgbToDevice settles white and black first, then chooses between interpolation in the colour
 * table and the curve-based fallback, and last applies single-channel printing. Both routes read
 * shared state: the settings in CurrentColor() and the table, weights and curves kept by the
 * colour table module. GetColorLut has to run before either route, because it creates the weights
 * for the first and its build loads the curves for the second.
 */
#include "driver/graphics/colormap.h"

#include <algorithm>

#include "driver/core/colorstate.h"
#include "driver/graphics/colortable.h"

namespace morvexa {

namespace {

constexpr PhysColor Phys(int p0, int p1, int p2) { return DWORD(p0) | (DWORD(p1) << 8) | (DWORD(p2) << 16); }

// The curve of ColorInfoPlain: the printer's own response to an unmatched byte.
constexpr BYTE kPlainCurve[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,
    1,   1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   4,   4,   4,   4,   5,   5,   5,   6,
    6,   6,   6,   7,   7,   7,   8,   8,   9,   9,   9,   10,  10,  10,  11,  11,  12,  12,  13,  13,  13,  14,
    14,  15,  15,  16,  16,  17,  17,  18,  18,  19,  20,  20,  21,  21,  22,  22,  23,  24,  24,  25,  26,  26,
    27,  27,  28,  29,  29,  30,  31,  32,  32,  33,  34,  34,  35,  36,  37,  37,  38,  39,  40,  41,  41,  42,
    43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  58,  59,  60,  61,  62,
    63,  64,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  79,  80,  81,  82,  83,  84,  86,  87,
    88,  89,  90,  92,  93,  94,  95,  97,  98,  99,  100, 102, 103, 104, 106, 107, 108, 110, 111, 112, 114, 115,
    117, 118, 119, 121, 122, 124, 125, 127, 128, 129, 131, 132, 134, 135, 137, 138, 140, 142, 143, 145, 146, 148,
    149, 151, 153, 154, 156, 157, 159, 161, 162, 164, 166, 167, 169, 171, 173, 174, 176, 178, 179, 181, 183, 185,
    187, 188, 190, 192, 194, 196, 197, 199, 201, 203, 205, 207, 209, 210, 212, 214, 216, 218, 220, 222, 224, 226,
    228, 230, 232, 234, 236, 238, 240, 242, 244, 246, 248, 250, 252, 255};
static_assert(sizeof kPlainCurve == 256);

// When true, a black result is written as (1, 1, 1) instead of 0; kMapKeepBlack turns this off for
// one call.
bool BlackSwitch(int flag) { return gColor.convertKtoGray != 0 && gColor.qualityFlag != 0 && flag != kMapKeepBlack; }

// Single-channel printing: everything that is not neutral becomes a grey in the
// chosen plane.
PhysColor SpecialChannel(PhysColor c) {
    const int mode = CurrentColor().bSpecialColor;
    const int p0 = BYTE(c), p1 = BYTE(c >> 8), p2 = BYTE(c >> 16);
    if (mode < 3 || mode > 5 || (p0 == p1 && p1 == p2)) return c;
    const int grey = (30 * p0 + 59 * p1 + 11 * p2) / 100;
    // The other two planes get 255, no ink. In mode 4 the colour (200, 100, 50) has grey 124 and
    // becomes (255, 124, 255).
    return mode == 3 ? Phys(grey, 255, 255) : mode == 4 ? Phys(255, grey, 255) : Phys(255, 255, grey);
}

PhysColor TableLookup(const BYTE* lut, int R, int G, int B) {
    const auto& dc = CurrentColor().dc;
    // With a colour shift set, a grey input must take the shifted table values, so it is not
    // treated as neutral.
    const bool neutral = R == G && G == B && dc.wRedGreen == 0 && dc.wYellowBlue == 0;
    const int fr = R & 15, fg = G & 15, fb = B & 15;
    const BYTE* p = lut + GridOffset(R >> 4, G >> 4, B >> 4);
    // The weights add up to 50, so three equal values come back unchanged.
    auto grey = [](int c0, int c1, int c2) {
        const int m = (15 * c0 + 29 * c1 + 6 * c2) / 50;
        return Phys(m, m, m);
    };
    // The colour lies exactly on a grid point, such as (32, 64, 240) on (2, 4, 15), and needs no
    // interpolation.
    if ((fr | fg | fb) == 0) return neutral ? grey(p[0], p[1], p[2]) : Phys(p[0], p[1], p[2]);
    if (neutral) {
        // Along the diagonal only, so that greys stay grey.
        const BYTE* q = p + GridOffset(1, 1, 1);
        int c[3];
        // An input of 40 has fraction 8 in cell 2, so each component is the mean of points 2 and
        // 3.
        for (int k = 0; k < 3; ++k) c[k] = (16 * fr * q[k] + 16 * (16 - fr) * p[k]) / 256;
        return grey(c[0], c[1], c[2]);
    }
    // Trilinear: a component of 255 lies on the last grid line, fraction 16.
    const int wr = R == 255 ? 16 : fr, wg = G == 255 ? 16 : fg, wb = B == 255 ? 16 : fb;
    const BYTE* cell = lut + GridOffset(R == 255 ? 15 : R >> 4, G == 255 ? 15 : G >> 4, B == 255 ? 15 : B >> 4);
    // The order of kCorner must match the order in which BuildTrilinearWeights stores its eight
    // weights.
    const BYTE* w = ColorLutWeights() + WeightOffset(wr, wg, wb);
    static constexpr std::size_t kCorner[8] = {
        GridOffset(0, 0, 0), GridOffset(1, 0, 0), GridOffset(0, 1, 0), GridOffset(1, 1, 0),
        GridOffset(0, 0, 1), GridOffset(1, 0, 1), GridOffset(0, 1, 1), GridOffset(1, 1, 1)};
    int out[3];
    for (int k = 0; k < 3; ++k) {
        unsigned sum = 0;
        for (int t = 0; t < 8; ++t) sum += unsigned(w[t]) * cell[kCorner[t] + k];
        // The eight weights add up to 255, so a cell whose corners are all 200 gives exactly 200.
        out[k] = int(sum / 255);
    }
    return Phys(out[0], out[1], out[2]);
}

}  // namespace

// MapRgbToDevice always sends class 2 to the fallback, class 1 unless the flag is kMapPhoto, and
// class 0 never.
int RoutingClass(int index) {
    switch (index) {
        case 0: case 7: case 14: case 21: case 25: return 1;
        case 2: case 9: case 16: case 23: case 27: return 2;
        default: return 0;
    }
}

int Min3(int a, int b, int c) { return std::min({a, b, c}); }
int Max3(int a, int b, int c) { return std::max({a, b, c}); }

// The weights add up to 100, so greys keep their value; pure red gives 76.
BYTE RgbToGrey(BYTE r, BYTE g, BYTE b) { return BYTE((30 * r + 59 * g + 11 * b) / 100); }
BYTE RgbToMonoGrey(BYTE r, BYTE g, BYTE b) { return BYTE((5 * r + 9 * g + 2 * b) / 16); }

PhysColor MapRgbToDevice(DWORD rgb, int flag) {
    const int R = RgbRed(rgb), G = RgbGreen(rgb), B = RgbBlue(rgb);
    // White leaves before any lookup, so the paper gets no tint from a profile.
    if (R == 255 && G == 255 && B == 255) return Phys(255, 255, 255);
    const bool blackSwitch = BlackSwitch(flag);
    if (R == 0 && G == 0 && B == 0) return blackSwitch ? Phys(1, 1, 1) : Phys(0, 0, 0);
    const auto& dc = CurrentColor().dc;
    PhysColor c = Phys(R, G, B);
    if (dc.wMatching == 0) {
        const int cls = RoutingClass(dc.wColorTable);
        const bool fallback = cls == 2 || (cls == 1 && flag != kMapPhoto);
        const BYTE* lut = nullptr;
        // A failed build is not retried until the colour settings change.
        if (!ColorLutUnavailable()) {
            // The table is requested even when the fallback will be used, because its build loads
            // the fallback curves. kMapKeepBlack is passed as 0 so that it selects the same half
            // as graphics.
            lut = GetColorLut(flag == kMapKeepBlack ? 0 : flag);
            if (!lut && !fallback) MarkColorLutUnavailable();
        }
        // With neither a table nor a fallback, c keeps the plain RGB values.
        if (fallback || lut) {
            c = fallback ? RgbToCmyFallback(BYTE(R), BYTE(G), BYTE(B)) : TableLookup(lut, R, G, B);
            // A dark colour that maps to 0 is treated like pure black.
            if (blackSwitch && c == 0) c = Phys(1, 1, 1);
        }
    }
    return SpecialChannel(c);
}

PhysColor MapColorToPhys(DWORD rgb) { return MapRgbToDevice(rgb, kMapGraphics); }

// Pure black stays 0 here even when the black switch is on, unlike in MapColorToPhys. The mask
// drops the high byte so that the two comparisons hold.
PhysColor ColorInfoMatched(DWORD rgb) {
    rgb &= 0xFFFFFFu;
    if (rgb == 0) return 0;
    if (rgb == 0xFFFFFFu) return 0xFFFFFFu;
    return MapRgbToDevice(rgb, kMapGraphics);
}

PhysColor ColorInfoPlain(DWORD rgb) {
    const BYTE r = RgbRed(rgb), g = RgbGreen(rgb), b = RgbBlue(rgb);
    if (CurrentColor().dc.wMatching != 0) return Phys(r, g, b);
    return Phys(kPlainCurve[r], kPlainCurve[g], kPlainCurve[b]);
}

PhysColor RgbToCmyFallback(BYTE red, BYTE green, BYTE blue) {
    const auto& gamma = FallbackGammaTables();
    const auto& tone = FallbackToneCurves();
    int x[3] = {255 - gamma[0][red], 255 - gamma[1][green], 255 - gamma[2][blue]};  // cyan, magenta, yellow
    // Equal inks have no chroma to strengthen, and e below would be 0.
    if (!(x[0] == x[1] && x[1] == x[2])) {
        const int mn = Min3(x[0], x[1], x[2]);
        const int sum = x[0] + x[1] + x[2];
        // Inks (200, 100, 50) with wSaturation 0 give p = 29, m = 14 and e = 200, and become (231,
        // 110, 50). The smallest ink never changes; the others grow with their distance from it.
        const int p = std::clamp((100 - 300 * mn / sum) / 2 + CurrentColor().dc.wSaturation, 0, 100);
        const int m = mn * p / 100;
        const int e = sum - 3 * mn;
        for (int& v : x) v = std::min(255, v + 3 * m * (v - mn) / e);
    }
    const int C = x[0], M = x[1], Y = x[2];
    const int grey = Min3(C, M, Y);
    // The colour is split into grey, one secondary colour and one solid ink. At most one of the
    // three parts is above 0. (231, 110, 50) gives grey 50, blue 60 and solid cyan 121.
    const int redPart = std::min(M, Y) - grey, greenPart = std::min(C, Y) - grey, bluePart = std::min(C, M) - grey;
    int solid[3] = {0, 0, 0};
    {
        int top = 0;
        for (int i = 1; i < 3; ++i)
            if (x[i] > x[top]) top = i;  // ties go to the earlier of cyan, magenta, yellow
        int second = -1;
        for (int i = 0; i < 3; ++i)
            if (i != top && x[i] > second) second = x[i];
        solid[top] = x[top] - second;
    }
    // The order must match the curves within a set of ToneCurveSets: solid, then secondary, then
    // grey.
    enum { CSolid, MSolid, YSolid, CInBlue, CInGreen, MInBlue, MInRed, YInGreen, YInRed, CInGrey, MInGrey, YInGrey };
    // Averages the curves, weighted by the parts. The parts of an ink add up to v, as in 60 + 50 +
    // 121 = 231 for cyan, so dividing by v gives a true mean; v = 0 has to leave first.
    auto blend = [&](int v, int partA, int curveA, int partB, int curveB, int curveGrey, int solidPart, int curveSolid) {
        if (v == 0) return 0;
        const int s = partA * tone[curveA][v] + partB * tone[curveB][v] + grey * tone[curveGrey][v] +
                      solidPart * tone[curveSolid][v];
        return s / v;
    };
    int c = blend(C, bluePart, CInBlue, greenPart, CInGreen, CInGrey, solid[0], CSolid);
    int m = blend(M, bluePart, MInBlue, redPart, MInRed, MInGrey, solid[1], MSolid);
    int y = blend(Y, redPart, YInRed, greenPart, YInGreen, YInGrey, solid[2], YSolid);
    // The shifts act on ink, in percent: wRedGreen of -20 raises magenta from 100 to 120, a
    // positive value raises cyan and yellow. wYellowBlue raises yellow when positive, cyan and
    // magenta when negative.
    const int rg = CurrentColor().dc.wRedGreen, yb = CurrentColor().dc.wYellowBlue;
    if (rg < 0) m = std::min(255, m * (100 - rg) / 100);
    if (rg > 0) {
        c = std::min(255, c * (100 + rg) / 100);
        y = std::min(255, y * (100 + rg) / 100);
    }
    if (yb < 0) {
        c = std::min(255, c * (100 - yb) / 100);
        m = std::min(255, m * (100 - yb) / 100);
    }
    if (yb > 0) y = std::min(255, y * (100 + yb) / 100);
    return Phys(255 - c, 255 - m, 255 - y);
}

}  // namespace morvexa
