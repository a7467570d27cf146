// Colour table arithmetic. All floating work is done in double, in the order
// written here, from file values widened from float; integer quotients truncate
// toward zero. Every float-to-byte conversion clamps first (NaN gives 0), so a
// damaged input can never reach an undefined conversion.
#include "driver/graphics/colortable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvexa {

namespace {

// Used when there is no usable calibration file, and as the value towards which gammas from a file
// are pulled.
constexpr double kDefaultGamma = 1.7;
// The last step is 15 wide instead of 16, which is why TableLookup treats a component of 255 as
// lying on the last grid line.
constexpr int kGridValue[17] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};

// The defaults of the primaries file are float constants, widened exactly like
// file values, so a file that holds the defaults builds the very same table.
constexpr float kDefaultPrimaries[9] = {0.6377f, 0.3417f, 0.2984f, 0.6247f, 0.2307f,
                                        0.1025f, 0.9642f, 1.0f,    0.8249f};

// Truncates, so 254.9 gives 254; a caller that wants rounding adds 0.5 first.
BYTE ClampByte(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return static_cast<BYTE>(static_cast<int>(v));
}

BYTE ClampInt(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// 2.5 gives 3 and -2.5 gives -3. The limit of 1000 keeps the conversion to int defined and is
// still far outside the byte range that LabBytes clamps to.
int RoundHalfAway(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -1000.0, 1000.0);
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// The CIE Lab function: a cube root with a straight line near 0, where the slope of the root would
// grow without bound. Negative input takes the line, so pow never sees it.
double LabF(double t) { return t > 0.008856 ? std::pow(t, 0.333333) : 7.787 * t + 16.0 / 116; }

// ICC profiles store numbers high byte first. Reading single bytes works for any alignment and
// host byte order.
std::uint32_t ReadBE32(const BYTE* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Builds the RGB to XYZ matrix from the x, y pairs of red, green and blue and the XYZ of the
// white. On false, out has not been touched.
bool MatrixFromValues(const double v[9], Matrix3& out) {
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(v[i])) return false;
    double xs[3] = {v[0], v[2], v[4]};
    double ys[3] = {v[1], v[3], v[5]};
    // A positive y is needed for the divisions below, and x + y up to 1 keeps the third coordinate
    // from going negative.
    for (int i = 0; i < 3; ++i)
        if (!(xs[i] > 0 && ys[i] > 0 && xs[i] + ys[i] <= 1.0)) return false;
    const double wX = v[6], wY = v[7], wZ = v[8];
    if (!(wX > 0 && wY > 0 && wZ > 0)) return false;
    // Each primary at luminance 1; solve the three luminances that add up to the white.
    double X[3], Z[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = xs[i] / ys[i];
        Z[i] = (1 - xs[i] - ys[i]) / ys[i];
    }
    const double a[3][3] = {{X[0], X[1], X[2]}, {1, 1, 1}, {Z[0], Z[1], Z[2]}};
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(a);
    // A determinant near 0 means the three primaries lie on one line and cannot be mixed to an
    // arbitrary white.
    if (!std::isfinite(d) || std::fabs(d) < 1e-9) return false;
    const double w[3] = {wX, wY, wZ};
    double Y[3];
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        std::memcpy(m, a, sizeof m);
        // Cramer's rule: the white replaces column c, and the quotient of the determinants is the
        // luminance of that primary.
        for (int r = 0; r < 3; ++r) m[r][c] = w[r];
        Y[c] = det3(m) / d;
        if (!(Y[c] > 0) || !std::isfinite(Y[c])) return false;
    }
    // Each column is scaled by its luminance, so the rows add up to the X, Y and Z of the white.
    // LabBytes relies on this when it divides by the row sums.
    for (int c = 0; c < 3; ++c) {
        out.m[0][c] = X[c] * Y[c];
        out.m[1][c] = Y[c];
        out.m[2][c] = Z[c] * Y[c];
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- files

Calibration CalibrationFromFile(std::span<const BYTE> file) {
    Calibration c{{0, 0, 0}, {kDefaultGamma, kDefaultGamma, kDefaultGamma}};
    MonitorCalibration rec{};
    // The record is copied only when the file is long enough; memcpy also avoids any demand on the
    // alignment of the bytes.
    bool use = file.size() >= sizeof rec;
    if (use) {
        std::memcpy(&rec, file.data(), sizeof rec);
        use = std::memcmp(rec.magic, "VKMC", 4) == 0 && rec.wDefaults == 0;
    }
    // The calibration program writes black levels up to 128 and gammas up to 5;
    // anything else is a damaged file and counts as none.
    for (int i = 0; use && i < 3; ++i) {
        const double g = rec.fGamma[i];
        use = rec.wBlack[i] <= 128 && std::isfinite(g) && g > 0.0 && g <= 10.0;
    }
    if (use) {
        double g[3];
        // Only half of the distance from the default is taken over: a gamma of 2.1 in the file
        // becomes 1.9.
        for (int i = 0; i < 3; ++i) g[i] = kDefaultGamma + (double(rec.fGamma[i]) - kDefaultGamma) * 0.5;
        c.black[0] = rec.wBlack[0];
        c.black[1] = rec.wBlack[1];
        // The third channel is averaged with the mean of the first two: black levels 20, 30 and 40
        // give (25 + 40) / 2 = 32. Its gamma is treated the same way.
        c.black[2] = ((rec.wBlack[0] + rec.wBlack[1]) / 2 + rec.wBlack[2]) / 2;
        c.gamma[0] = g[0];
        c.gamma[1] = g[1];
        c.gamma[2] = ((g[0] + g[1]) / 2 + g[2]) / 2;
    }
    // Levels up to 14 count as no black offset; 32 becomes 18. With the limit of 128 above, no
    // level leaves here higher than 114.
    for (int& k : c.black) k = std::max(0, k - 14);
    return c;
}

// The constants pass the checks of MatrixFromValues, so its result need not be tested.
Matrix3 DefaultMonitorMatrix() {
    double v[9];
    for (int i = 0; i < 9; ++i) v[i] = kDefaultPrimaries[i];
    Matrix3 m{};
    MatrixFromValues(v, m);
    return m;
}

// A short file, another magic or values that give no valid matrix all lead to the default, so the
// caller always gets a usable matrix.
Matrix3 MatrixFromPrimariesFile(std::span<const BYTE> file) {
    MonitorPrimaries rec{};
    if (file.size() >= sizeof rec) {
        std::memcpy(&rec, file.data(), sizeof rec);
        if (std::memcmp(rec.magic, "VKMP", 4) == 0) {
            const double v[9] = {rec.redX, rec.redY, rec.greenX, rec.greenY, rec.blueX,
                                 rec.blueY, rec.whiteX, rec.whiteY, rec.whiteZ};
            Matrix3 m{};
            if (MatrixFromValues(v, m)) return m;
        }
    }
    return DefaultMonitorMatrix();
}

// Follows the ICC layout: the tag count at byte 128, then entries of 12 bytes with signature,
// offset and size. Only the CLUT is copied; the input tables before it are skipped. On a result of
// 0, dest is unchanged.
int ReadProfileClut(std::span<const BYTE> file, BYTE* dest) {
    constexpr std::size_t kTagTable = 132, kEntry = 12;
    constexpr std::size_t kHeader = 48, kInputTables = 768;
    constexpr std::size_t kNeeded = kHeader + kInputTables + kLutBytes;  // 15,555
    if (file.size() < kTagTable) return 0;
    const std::uint64_t count = ReadBE32(file.data() + 128);
    const std::uint64_t fit = (file.size() - kTagTable) / kEntry;
    // The count comes from the file, so it is limited to the entries that fit and a damaged count
    // cannot lead past the end.
    const std::uint64_t n = std::min(count, fit);
    for (std::uint64_t i = 0; i < n; ++i) {
        const BYTE* e = file.data() + kTagTable + i * kEntry;
        if (std::memcmp(e, "B2A0", 4) != 0) continue;
        // Only the first 'B2A0' entry counts.
        const std::uint64_t off = ReadBE32(e + 4), size = ReadBE32(e + 8);
        // The sum is done in 64 bits and cannot wrap, even for an offset near 4 GB.
        if (size < kNeeded || off + kNeeded > file.size()) return 0;
        const BYTE* t = file.data() + off;
        // The three bytes are the input channels, the output channels and the grid points per
        // axis. Another grid size would not match GridOffset.
        if (std::memcmp(t, "mft1", 4) != 0 || t[8] != 3 || t[9] != 3 || t[10] != 17) return 0;
        std::memcpy(dest, t + kHeader + kInputTables, kLutBytes);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- arithmetic

void BuildTrilinearWeights(BYTE* weights) {
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
            for (int k = 0; k <= 16; ++k) {
                const int I = 16 - i, J = 16 - j, K = 16 - k;
                // The eight products add up to 16 * 16 * 16 = 4096 and are scaled down to 255 with
                // truncation. Fractions run to 16, not 15, because TableLookup uses 16 for a
                // component of 255.
                auto w = [](int product) { return product * 255 / 4096; };
                BYTE* r = weights + WeightOffset(i, j, k);
                int v[7] = {w(J * I * K), w(J * K * i), w(I * K * j), w(K * i * j),
                            w(J * I * k), w(J * i * k), w(I * j * k)};
                int sum = 0;
                for (int t = 0; t < 7; ++t) {
                    r[t] = static_cast<BYTE>(v[t]);
                    sum += v[t];
                }
                // With i = j = k = 8 the first seven weights are 31 each, 217 together, and this
                // one is 38. The sum is thus exactly 255 in every entry.
                r[7] = static_cast<BYTE>(255 - sum);  // takes every remainder
            }
}

// Entries up to the black level are 0, so the base of the power is never negative. The level must
// stay below 255; CalibrationFromFile gives at most 114.
void MonitorCurve(int black, double gamma, BYTE curve[256]) {
    for (int i = 0; i < 256; ++i) {
        if (i <= black)
            curve[i] = 0;
        else if (i == 255)
            curve[i] = 255;
        else
            curve[i] = ClampByte(255.0 * std::pow(double(i - black) / (255 - black), gamma));
    }
}

std::array<BYTE, 3> LabBytes(const Matrix3& mx, double r, double g, double b) {
    double xyz[3];
    for (int row = 0; row < 3; ++row) {
        const double* m = mx.m[row];
        // Dividing by the row sum and by 255 scales the white to 1 on each axis, as LabF expects.
        xyz[row] = (r * m[0] + g * m[1] + b * m[2]) / (m[0] + m[1] + m[2]) / 255;
    }
    const double fx = LabF(xyz[0]), fy = LabF(xyz[1]), fz = LabF(xyz[2]);
    const double L = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
    // L from 0 to 100 is spread over 0..255 and truncated; a and b are rounded and stored with 128
    // as their zero.
    return {ClampByte(L * 255 * 0.01), ClampInt(RoundHalfAway(a) + 128), ClampInt(RoundHalfAway(bb) + 128)};
}

// Each grid value passes through its monitor curve before the conversion. The Lab bytes are stored
// at the offsets of the final table, so BuildTableFromClut can walk both with one index.
void BuildLabGrid(const Matrix3& matrix, const BYTE curves[3][256], BYTE* lab) {
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                auto v = LabBytes(matrix, curves[0][kGridValue[r]], curves[1][kGridValue[g]], curves[2][kGridValue[b]]);
                std::memcpy(lab + GridOffset(r, g, b), v.data(), 3);
            }
}

// Spreads values away from 128, the neutral point of a and b, or draws them closer. With s = 10 a
// value of 178 becomes 198, with s = -50 it becomes 153. Down to s = -100 no value crosses 128, so
// the second pass does not touch what the first one changed.
void ApplySaturation(BYTE c[256], int s) {
    if (s == 0) return;
    auto step = [&](bool above) {
        for (int i = 0; i < 256; ++i) {
            const int v = c[i];
            if (above ? v <= 128 : v >= 128) continue;
            const int d = s > 0 ? s * (v - 128) / 25 : 2 * s * (v - 128) / 200;
            c[i] = ClampInt(v + d);
        }
    };
    step(true);
    step(false);
}

// The ranges are indices, not values, and both include 128, so neutral colours shift too. With s =
// 30 an identity curve gives 113 at index 128, and indices from 144 up stay as they were.
void ApplyRedGreen(BYTE c[256], int s) {
    if (s < 0)
        for (int i = 112; i < 256; ++i) c[i] = ClampInt(c[i] + (-s) / 2);
    else if (s > 0)
        for (int i = 0; i <= 143; ++i) c[i] = ClampInt(c[i] - s / 2);
}

// The signs are the reverse of ApplyRedGreen: a positive s raises the curve, which moves b towards
// yellow.
void ApplyYellowBlue(BYTE c[256], int s) {
    if (s > 0)
        for (int i = 112; i < 256; ++i) c[i] = ClampInt(c[i] + s / 2);
    else if (s < 0)
        for (int i = 0; i <= 143; ++i) c[i] = ClampInt(c[i] - (-s) / 2);
}

// A positive s moves values away from 128, a negative one moves them towards it; 128 stays. With s
// = 32, 160 becomes 176 and 224 becomes 239, as the push shrinks again near the ends. With s =
// -32, 160 becomes 152.
void ApplyBrightness(BYTE c[256], int s) {
    if (s == 0) return;
    for (int i = 0; i < 256; ++i) {
        const int v = c[i];
        if (v <= 128) continue;
        const int d = s > 0 ? 2 * s * ((v < 192 ? 2 * v - 128 : 255) - v) / 128 : -(s * (128 - v) / 128);
        c[i] = ClampInt(v + d);
    }
    for (int i = 0; i < 256; ++i) {
        const int v = c[i];
        if (v >= 128) continue;
        const int d = s > 0 ? -(2 * s * (v - (v >= 64 ? 2 * v - 128 : 0)) / 128) : s * (v - 128) / 128;
        c[i] = ClampInt(v + d);
    }
}

// A q from -50 over 0 to 50 takes gamma from 0.2 over base to 5. The exponent is 1 / gamma, so a
// larger q lightens the mid-tones while 0 and 255 stay fixed.
void LightnessCurve(BYTE c[256], double base, int q) {
    const double gamma = q < 1 ? base + q * (base - 0.2) * 0.02 : base + 0.02 * q * (5 - base);
    for (int i = 0; i < 256; ++i) c[i] = ClampByte(255.0 * std::pow(i / 255.0, 1 / gamma));
}

void ApplyToneContrast(BYTE c[256], int a) {
    if (a == 0) return;
    for (int i = 0; i < 256; ++i) {
        const int v = c[i];
        c[i] = ClampInt(a < 0 ? v + a * v / 128 : v + 2 * a * (std::min(4 * i, 255) - v) / 128);
    }
}

// ---------------------------------------------------------------- profiles and classes

ProfilePair ProfilesForIndex(int index) {
    // The first profile fills the first half of the table, the second the other. The two differ
    // only for indices 0, 7, 14, 21 and 25, which are class 1 in RoutingClass.
    static constexpr ProfilePair kPairs[29] = {
        {0, 1},   {0, 0},   {1, 1},   {4, 4},   {2, 2},   {3, 3},   {5, 5},   {6, 7},   {6, 6},   {7, 7},
        {10, 10}, {8, 8},   {9, 9},   {11, 11}, {8, 9},   {6, 6},   {7, 7},   {10, 10}, {8, 8},   {9, 9},
        {11, 11}, {12, 13}, {12, 12}, {13, 13}, {14, 14}, {15, 16}, {15, 15}, {16, 16}, {17, 17}};
    return index >= 0 && index < 29 ? kPairs[index] : ProfilePair{0, 0};
}

const char* ProfileFileName(int profile) {
    static constexpr const char* kFiles[6] = {"vkcl30dp.icm", "vkcl30ep.icm", "vkcl60dp.icm",
                                              "vkcl60ep.icm", "vkcl60ap.icm", "vkcl24ap.icm"};
    // Several profiles share a file: 0, 1 and 4 all read the first one. Profiles 0 and 1 can still
    // give different tables, because BuildColorLut never applies grey balance to profile 0.
    static constexpr int kFileOf[18] = {0, 0, 1, 1, 0, 1, 2, 2, 3, 3, 2, 3, 4, 4, 4, 5, 5, 5};
    return profile >= 0 && profile < 18 ? kFiles[kFileOf[profile]] : kFiles[0];
}

int ColorTableClass(int index) { return index <= 6 ? 0 : index <= 20 ? 1 : index <= 24 ? 2 : 3; }

// Agrees with ColorTableClass for indices 0 to 28. Outside that range this one returns 1, while
// the other returns 0 for negative and 3 for larger indices.
int ToneCurveSetForIndex(int index) {
    if (index >= 0 && index <= 6) return 0;
    if (index >= 21 && index <= 24) return 2;
    if (index >= 25 && index <= 28) return 3;
    return 1;
}

void BuildAdjustCurves(const ColorSettings& s, AdjustCurves& c) {
    for (int i = 0; i < 256; ++i) {
        c.a[i] = c.b[i] = static_cast<BYTE>(i);
        for (auto& out : c.out) out[i] = static_cast<BYTE>(i);
    }
    static constexpr double kLightnessBase[4] = {1.0, 1.2, 1.24, 1.24};
    static constexpr int kSaturationBase[4] = {10, 10, 0, 0};
    const int cls = ColorTableClass(s.wColorTable);
    // Classes 0 and 1 get 10 added, so their colours are strengthened even at a setting of 0.
    const int sPrime = s.wSaturation + kSaturationBase[cls];
    // Saturation comes before the shifts, while neutral still sits at 128. In the other order it
    // would enlarge the shift as well.
    ApplySaturation(c.a, sPrime);
    ApplySaturation(c.b, sPrime);
    ApplyRedGreen(c.a, s.wRedGreen);
    ApplyYellowBlue(c.b, s.wYellowBlue);
    for (auto& out : c.out) ApplyBrightness(out, s.wBrightness);
    // wContrast acts on lightness through the exponent of this curve.
    LightnessCurve(c.lightness, kLightnessBase[cls], s.wContrast);
}

// For each grid point the Lab bytes pass through the adjustment curves, the result is looked up in
// the CLUT, and the output curves are applied to the corner values before they are mixed.
void BuildTableFromClut(const BYTE* lab, const AdjustCurves& c, const BYTE* clut, const BYTE* weights,
                        bool greyBalance, BYTE* table) {
    // Corner offsets in the CLUT, in the order of the weights: origin, +L, +a,
    // +L+a, +b, +L+b, +a+b, +L+a+b.
    static constexpr std::size_t kCorner[8] = {
        GridOffset(0, 0, 0), GridOffset(1, 0, 0), GridOffset(0, 1, 0), GridOffset(1, 1, 0),
        GridOffset(0, 0, 1), GridOffset(1, 0, 1), GridOffset(0, 1, 1), GridOffset(1, 1, 1)};
    for (std::size_t p = 0; p < kLutBytes; p += 3) {
        const int L = c.lightness[lab[p]], A = c.a[lab[p + 1]], B = c.b[lab[p + 2]];
        BYTE* o = table + p;
        // Full lightness skips the CLUT whatever a and b are, so white takes only the output
        // curves and no tint from the profile.
        if (L == 255) {
            for (int k = 0; k < 3; ++k) o[k] = c.out[k][255];
            continue;
        }
        // The shift gives at most 15, so the far corners of the cell stay on the grid of 17
        // points.
        const BYTE* cell = clut + GridOffset(L >> 4, A >> 4, B >> 4);
        const int fl = L & 15, fa = A & 15, fb = B & 15;
        if ((fl | fa | fb) == 0) {
            for (int k = 0; k < 3; ++k) o[k] = c.out[k][cell[k]];
            continue;
        }
        const BYTE* w = weights + WeightOffset(fl, fa, fb);
        for (int k = 0; k < 3; ++k) {
            // The weights add up to 255, and the extra 1 on the first makes 256. The shift by 8 is
            // then an exact division, and a cell full of 255 gives 255, not 254.
            unsigned sum = (w[0] + 1u) * c.out[k][cell[kCorner[0] + k]];
            for (int t = 1; t < 8; ++t) sum += w[t] * unsigned(c.out[k][cell[kCorner[t] + k]]);
            o[k] = static_cast<BYTE>(sum >> 8);
        }
    }
    if (greyBalance) {
        // A diagonal point of (200, 206, 209) becomes 205 in all three channels. Only the 17
        // points with equal coordinates change.
        for (int i = 0; i < 17; ++i) {
            BYTE* o = table + GridOffset(i, i, i);
            const BYTE m = static_cast<BYTE>((o[0] + o[1] + o[2]) / 3);
            o[0] = o[1] = o[2] = m;
        }
    }
}

// ---------------------------------------------------------------- fallback data

void BuildGammaTables(const Calibration& cal, BYTE gamma[3][256]) {
    for (int ch = 0; ch < 3; ++ch) {
        // The default gamma of 1.7 gives exponent 1. Smaller values are cubed, which makes their
        // effect stronger: 1.36 gives 0.8 and then 0.512.
        double e = cal.gamma[ch] * 10 / 17;
        if (e < 1.0) e = e * e * e;
        // The black level counts one and a half times, so 20 becomes 30. At most 114 arrives, so w
        // ends at 171 and the divisor below stays positive.
        const int w = cal.black[ch] * 15 / 10;
        for (int i = 0; i < 256; ++i) {
            // Below the black point the base would be negative: no output there.
            gamma[ch][i] = i <= w ? 0 : ClampByte(255.0 * std::pow(double(i - w) / (255 - w), e) + 0.001);
        }
    }
}

// The tone curves of the fallback mapping, by rule rather than by table:
//  - solid cyan, magenta and yellow follow a power curve close to the identity
//    that gives the 600 dpi and photo sets a touch more ink in the mid-tones;
//  - a colourant inside a secondary colour (cyan in blue, ...) keeps 94 % of its
//    ink, so mixed colours do not drown the paper;
//  - a colourant inside grey keeps 88 %, with the same mid-tone curve, so that
//    the three together do not print a muddy brown-black.
// Every curve starts at 0 and never falls.
const BYTE* ToneCurveSets() {
    // Built on the first call and kept for the life of the program, so the pointer stays valid.
    // Callers copy a set before changing it, as LoadToneCurves does.
    static const auto sets = [] {
        std::array<BYTE, kToneCurveBytes> t{};
        static constexpr double kSolidGamma[4] = {1.00, 0.96, 0.94, 0.92};
        for (int set = 0; set < 4; ++set)
            for (int curve = 0; curve < 12; ++curve) {
                // At full input the curves end at 255, 240 and 224.
                const double scale = curve < 3 ? 1.0 : curve < 9 ? 0.94 : 0.88;
                BYTE* c = t.data() + (set * 12 + curve) * 256;
                for (int i = 0; i < 256; ++i) c[i] = ClampByte(scale * 255.0 * std::pow(i / 255.0, kSolidGamma[set]) + 0.5);
                c[0] = 0;
            }
        return t;
    }();
    return sets.data();
}

// ---------------------------------------------------------------- preview

DWORD PreviewColorAdjust(BYTE blue, BYTE green, BYTE red, int redGreen, int saturation, int yellowBlue) {
    // The rows of M add up to 0.9642, 1 and 0.8249, and the factors 1.0371 and 1.2123 undo the
    // first and last. A grey therefore has X, Y and Z nearly equal, and a and b close to 0.
    static constexpr double M[3][3] = {{0.3870, 0.3251, 0.2521}, {0.2074, 0.6806, 0.1120}, {0.0125, 0.0838, 0.7286}};
    const double R = red, G = green, B = blue;
    const double X = (M[0][0] * R + M[0][1] * G + M[0][2] * B) * 1.0371 / 255;
    const double Y = (M[1][0] * R + M[1][1] * G + M[1][2] * B) / 255;
    const double Z = (M[2][0] * R + M[2][1] * G + M[2][2] * B) * 1.2123 / 255;
    const double fx = LabF(X), fy = LabF(Y), fz = LabF(Z);
    const double L = 116 * fy - 16;
    // The directions match ApplyRedGreen and ApplyYellowBlue, but here the settings count in full
    // rather than by half.
    double a = 500 * (fx - fy) - redGreen;
    double b = 200 * (fy - fz) + yellowBlue;
    auto scale = [&](double v) {
        if (saturation <= 0) {
            const double r = v * (1 + saturation * 2 / 255.0);
            return (v > 0 && r < 0) || (v < 0 && r > 0) ? 0.0 : r;  // may not cross 0
        }
        // A saturation of 16 doubles the value; the result is then held between -127 and 128.
        double r = v * (1 + saturation / 16.0);
        if (r > 127) r = 128;
        if (r < -127) r = -127;
        return r;
    };
    a = scale(a);
    b = scale(b);
    const double gy = (L + 16) / 116, gx = gy + a / 500, gz = gy - b / 200;
    // Undoes LabF. The limit 0.2069 is the cube root of 0.008856, where its two branches meet.
    auto inv = [](double f) { return f >= 0.2069 ? f * f * f : (f - 16.0 / 116) / 7.787; };
    const double xyz[3] = {inv(gx) * 0.9642, inv(gy) * 1.0, inv(gz) * 0.8249};
    // Inverse of the plain matrix: the white undoes the two factors above.
    const double d = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                     M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    double inv3[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices give each cofactor its sign without a separate factor. Taking the
            // rows of M from c and the columns from r supplies the transposition an inverse needs.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv3[r][c] = (M[r1][c1] * M[r2][c2] - M[r1][c2] * M[r2][c1]) / d;
        }
    BYTE rgb[3];
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = ClampByte((inv3[ch][0] * xyz[0] + inv3[ch][1] * xyz[1] + inv3[ch][2] * xyz[2]) * 255);
    // Red goes into the low byte, as in MakeRgb, although the parameters start with blue.
    return DWORD(rgb[0]) | (DWORD(rgb[1]) << 8) | (DWORD(rgb[2]) << 16);
}

// A negative n gives NaN.
double ScaleExponent(int n) { return std::sqrt(double(n)); }

}  // namespace morvexa

namespace morvexa {

// A position or channel outside the table returns 255, the value for no ink, instead of reading
// past the block.
BYTE ColorLutByte(const BYTE* table, int r, int g, int b, int channel) {
    if (r < 0 || r > 16 || g < 0 || g > 16 || b < 0 || b > 16 || channel < 0 || channel > 2) return 255;
    return table[GridOffset(r, g, b) + channel];
}

bool ColorLutZeroBox(const BYTE* table, int channel, GridBox& box) {
    bool any = false;
    // The box starts inside out, so the first zero found sets both ends. Zeros at (2, 3, 4) and
    // (5, 1, 4) give lo (2, 1, 4) and hi (5, 3, 4). When false is returned it is still inside out
    // and must not be used.
    box = GridBox{{17, 17, 17}, {-1, -1, -1}};
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                if (table[GridOffset(r, g, b) + channel] != 0) continue;
                const int p[3] = {r, g, b};
                for (int i = 0; i < 3; ++i) {
                    box.lo[i] = std::min(box.lo[i], p[i]);
                    box.hi[i] = std::max(box.hi[i], p[i]);
                }
                any = true;
            }
    return any;
}

// Visits all 4913 points with b changing fastest. The pointer passed to visit leads to the three
// bytes of that point inside the table, and ctx is handed on untouched.
void WalkColorLut(const BYTE* table, void (*visit)(int, int, int, const BYTE*, void*), void* ctx) {
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) visit(r, g, b, table + GridOffset(r, g, b), ctx);
}

// A zero divisor gives 0 instead of an infinity or NaN. The division comes before the
// multiplication.
double FloatQuotient(double a, double b, double c) { return b == 0 ? 0.0 : a / b * c; }

namespace {
void FillChannelFromCorners(BYTE* table, int ch) {
    // The corners are copied first, because the loop below writes over them in the same table.
    int corner[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) corner[i][j][k] = table[GridOffset(16 * i, 16 * j, 16 * k) + ch];
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                int sum = 0;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        for (int k = 0; k < 2; ++k)
                            sum += corner[i][j][k] * (i ? r : 16 - r) * (j ? g : 16 - g) * (k ? b : 16 - b);
                // The weights add up to 4096, and 2048 makes the division round. Halfway between
                // corners of 0 and 255 the result is 128; at a corner the old value comes back.
                table[GridOffset(r, g, b) + ch] = static_cast<BYTE>((sum + 2048) / 4096);
            }
}
}  // namespace

// The bytes of the other two channels are left alone, so the three fills can run in any order.
void FillRedFromCorners(BYTE* table) { FillChannelFromCorners(table, 0); }
void FillGreenFromCorners(BYTE* table) { FillChannelFromCorners(table, 1); }
void FillBlueFromCorners(BYTE* table) { FillChannelFromCorners(table, 2); }

}  // namespace morvexa
