/*
 * Checks the driver's colour arithmetic against fixed numbers, from the files that describe a
 * monitor to the tables used for looking colours up. A screen value goes through a monitor curve
 * first, and the matrix then turns the three curve values into Lab bytes, so the Lab tests build
 * both before they call LabBytes. Adjustment curves are tried on their own, starting from an
 * identity table, and the grid helpers work on a table with 17 nodes a side. Unusable monitor
 * files must give the same result as no file, which is why several checks compare with the
 * defaults.
 */
#include "driver/graphics/colortable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace morvexa;

namespace {

// Packs a calibration record into raw bytes, the form in which CalibrationFromFile takes a file.
// The fourth slot of each array is no parameter and gets black 0 and gamma 1.0. Black values and
// the flag are cut to a WORD, so they must lie within 0 to 65535.
std::vector<BYTE> CalibrationFile(const char* magic, std::array<int, 3> black, std::array<float, 3> gamma, int flag) {
    MonitorCalibration rec{};
    // Copies four characters without a terminator, so magic must point to at least four.
    std::memcpy(rec.magic, magic, 4);
    for (int i = 0; i < 3; ++i) {
        rec.wBlack[i] = static_cast<WORD>(black[i]);
        rec.fGamma[i] = gamma[i];
    }
    rec.wBlack[3] = 0;
    rec.fGamma[3] = 1.0f;
    rec.wDefaults = static_cast<WORD>(flag);
    std::vector<BYTE> v(sizeof rec);
    std::memcpy(v.data(), &rec, sizeof rec);
    return v;
}

// Bit 0 of the weight number selects the far side in i, bit 1 in j and bit 2 in k; positions run
// from 0 to 16 inclusive. The first seven weights are truncated and the last takes what is left of
// 255. For (1,2,3), weight 0 is 15*14*13/4096*255 = 169.96, stored as 169; the first seven add up
// to 251, so the last is 4.
TEST(ColorTable, TrilinearWeightCheckpoints) {
    std::vector<BYTE> w(kWeightsBytes);
    BuildTrilinearWeights(w.data());
    struct Row {
        int i, j, k;
        std::array<int, 8> w;
    } rows[] = {
        {0, 0, 0, {255, 0, 0, 0, 0, 0, 0, 0}},  {4, 0, 0, {191, 63, 0, 0, 0, 0, 0, 1}},
        {8, 8, 8, {31, 31, 31, 31, 31, 31, 31, 38}}, {16, 0, 0, {0, 255, 0, 0, 0, 0, 0, 0}},
        {1, 2, 3, {169, 11, 24, 1, 39, 2, 5, 4}}, {15, 15, 15, {0, 0, 0, 14, 0, 14, 14, 213}},
    };
    for (const auto& r : rows) {
        const BYTE* p = w.data() + WeightOffset(r.i, r.j, r.k);
        for (int t = 0; t < 8; ++t) EXPECT_EQ(p[t], r.w[t]) << r.i << "," << r.j << "," << r.k << " w" << t;
    }
    // The eight always add up to 255.
    for (std::size_t off = 0; off < kWeightsBytes; off += 8) {
        int sum = 0;
        for (int t = 0; t < 8; ++t) sum += w[off + t];
        ASSERT_EQ(sum, 255);
    }
}

// Each row of the matrix adds up to the matching white value in the primaries record: 0.386996 +
// 0.325118 + 0.252086 = 0.9642.
TEST(ColorTable, DefaultMatrixAndPrimariesFile) {
    const Matrix3 m = DefaultMonitorMatrix();
    const double expect[3][3] = {{0.386996, 0.325118, 0.252086}, {0.207365, 0.680633, 0.112002}, {0.012501, 0.083785, 0.728613}};
    // The expected values have six decimals, so the tolerance is half a unit of the last one.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expect[r][c], 5e-7) << r << "," << c;

    // A file holding the defaults gives the very same matrix; damaged ones fall back.
    MonitorPrimaries p{{'V', 'K', 'M', 'P'}, 0.6377f, 0.3417f, 0.2984f, 0.6247f, 0.2307f, 0.1025f, 0.9642f, 1.0f, 0.8249f};
    auto bytes = [](const MonitorPrimaries& rec) {
        std::vector<BYTE> v(sizeof rec);
        std::memcpy(v.data(), &rec, sizeof rec);
        return v;
    };
    EXPECT_EQ(std::memcmp(MatrixFromPrimariesFile(bytes(p)).m, m.m, sizeof m.m), 0);

    // A file with the default values and the fallback give the same matrix, so only changed
    // primaries can show that the file is really read.
    MonitorPrimaries other = p;
    other.redX = 0.64f;
    other.redY = 0.33f;
    EXPECT_NE(MatrixFromPrimariesFile(bytes(other)).m[0][0], m.m[0][0]);

    std::vector<MonitorPrimaries> broken(5, p);
    broken[0].redY = 0.0f;                                  // division by zero
    broken[1].whiteY = std::numeric_limits<float>::quiet_NaN();
    broken[2].greenX = broken[2].redX;                      // singular: two equal primaries
    broken[2].greenY = broken[2].redY;
    broken[3].magic[0] = 'X';
    // Here 0.9 + 0.1025 = 1.0025, which leaves a negative share for z.
    broken[4].blueX = 0.9f;                                 // x + y above 1
    for (const auto& b : broken) {
        Matrix3 got = MatrixFromPrimariesFile(bytes(b));
        EXPECT_EQ(std::memcmp(got.m, m.m, sizeof m.m), 0);
    }
    // The record is 4 magic bytes and nine floats, 40 bytes, so 39 is one short. Cutting down the
    // changed record matters: if it were accepted, its matrix would differ from the default.
    auto shortFile = bytes(other);
    shortFile.resize(39);
    EXPECT_EQ(std::memcmp(MatrixFromPrimariesFile(shortFile).m, m.m, sizeof m.m), 0);
}

TEST(ColorTable, CalibrationCheckpoints) {
    // Missing file: black 0 and gamma 1.7.
    Calibration d = CalibrationFromFile({});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.black[i], 0);
        EXPECT_DOUBLE_EQ(d.gamma[i], 1.7);
    }
    BYTE curve[256];
    // The curve is 255 * ((v - black) / (255 - black))^gamma, truncated. With black 0 and gamma
    // 1.7, 240 gives 230.03 and is stored as 230.
    MonitorCurve(0, 1.7, curve);
    EXPECT_EQ(curve[16], 2);
    EXPECT_EQ(curve[128], 79);
    EXPECT_EQ(curve[240], 230);

    // The gamma used is halfway between 1.7 and the one in the file: 2.1 gives 1.9 and 1.9 gives
    // 1.8. High values are limited, as 2.5 gives 1.975 and not 2.1. Black is reduced as well, and
    // 10 comes out as 0.
    Calibration c = CalibrationFromFile(CalibrationFile("VKMC", {20, 10, 30}, {2.1f, 1.9f, 2.5f}, 0));
    EXPECT_EQ(c.black[0], 6);
    EXPECT_EQ(c.black[1], 0);
    EXPECT_EQ(c.black[2], 8);
    EXPECT_NEAR(c.gamma[0], 1.9, 1e-6);
    EXPECT_NEAR(c.gamma[1], 1.8, 1e-6);
    EXPECT_NEAR(c.gamma[2], 1.975, 1e-6);
    const int at[4] = {64, 128, 200, 254};
    const int want[3][4] = {{16, 65, 158, 253}, {21, 73, 164, 253}, {13, 61, 155, 252}};
    for (int ch = 0; ch < 3; ++ch) {
        // Channel 0 has black 6 and gamma 1.9, so 128 gives 255 * (122/249)^1.9 = 65.7, stored as
        // 65; rounding to nearest would break this row.
        MonitorCurve(c.black[ch], c.gamma[ch], curve);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(curve[at[t]], want[ch][t]) << ch << " at " << at[t];
    }
    BYTE gamma[3][256];
    // These tables use 1.5 times the black value and the exponent gamma / 1.7. For channel 0 at
    // 128 that is 255 * (119/246)^(1.9/1.7) = 113.25, stored as 113. With the default gamma the
    // exponent is 1, which makes the table the identity.
    BuildGammaTables(c, gamma);
    EXPECT_EQ(gamma[0][128], 113);
    EXPECT_EQ(gamma[1][128], 122);
    EXPECT_EQ(gamma[2][128], 108);
    for (int i = 0; i <= 9; ++i) EXPECT_EQ(gamma[0][i], 0);  // below 1.5 x black

    BuildGammaTables(d, gamma);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(gamma[1][i], i) << "default gamma tables are the identity";

    // The example file of black 10 and gamma 2.2, byte for byte.
    const std::vector<BYTE> example = {0x56, 0x4B, 0x4D, 0x43, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0xCD, 0xCC, 0x0C,
                                       0x40, 0xCD, 0xCC, 0x0C, 0x40, 0xCD, 0xCC, 0x0C, 0x40, 0xCD, 0xCC, 0x0C, 0x40, 0x00, 0x00};
    // Guards the packing of the record: 4 magic bytes, four words, four floats and one word make
    // 30 bytes, and padding at the end would make it 32.
    EXPECT_EQ(CalibrationFile("VKMC", {10, 10, 10}, {2.2f, 2.2f, 2.2f}, 0).size(), example.size());
    Calibration e = CalibrationFromFile(example);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.black[i], 0);
        EXPECT_NEAR(e.gamma[i], 1.95, 1e-6);
    }

    // Damaged files count as none.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each entry differs in one field from a file that is accepted. One bad channel rejects the
    // whole file, so the loop below expects defaults in all three channels.
    std::vector<std::vector<BYTE>> bad = {
        CalibrationFile("VKMX", {10, 10, 10}, {2.2f, 2.2f, 2.2f}, 0),
        CalibrationFile("VKMC", {10, 10, 10}, {2.2f, 2.2f, 2.2f}, 1),
        CalibrationFile("VKMC", {200, 10, 10}, {2.2f, 2.2f, 2.2f}, 0),
        CalibrationFile("VKMC", {10, 10, 10}, {nan, 2.2f, 2.2f}, 0),
        CalibrationFile("VKMC", {10, 10, 10}, {2.2f, 0.0f, 2.2f}, 0),
        CalibrationFile("VKMC", {10, 10, 10}, {2.2f, 2.2f, -1.0f}, 0),
        CalibrationFile("VKMC", {10, 10, 10}, {inf, 2.2f, 2.2f}, 0),
    };
    auto truncated = example;
    truncated.pop_back();
    bad.push_back(truncated);
    for (const auto& f : bad) {
        Calibration b = CalibrationFromFile(f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.black[i], 0);
            EXPECT_DOUBLE_EQ(b.gamma[i], 1.7);
        }
    }
}

// L* from 0 to 100 is spread over 0 to 255, and a and b are stored with 128 as zero. LabBytes
// takes values that have already been through the monitor curve. Grey 128 becomes 79 there; 79/255
// = 0.310 gives L* 62.5, and 62.5 * 2.55 = 159.3 is stored as 159.
TEST(ColorTable, LabCheckpoints) {
    const Matrix3 m = DefaultMonitorMatrix();
    BYTE curve[256];
    MonitorCurve(0, 1.7, curve);
    struct Row {
        int r, g, b;
        std::array<int, 3> lab;
    } rows[] = {{0, 0, 0, {0, 128, 128}}, {255, 255, 255, {255, 128, 128}}, {255, 0, 0, {134, 201, 197}},
                {0, 255, 0, {219, 36, 211}}, {0, 0, 255, {101, 207, 33}}};
    for (const auto& r : rows) {
        auto v = LabBytes(m, curve[r.r], curve[r.g], curve[r.b]);
        EXPECT_EQ(v[0], r.lab[0]) << r.r << "," << r.g << "," << r.b;
        EXPECT_EQ(v[1], r.lab[1]) << r.r << "," << r.g << "," << r.b;
        EXPECT_EQ(v[2], r.lab[2]) << r.r << "," << r.g << "," << r.b;
    }
    EXPECT_EQ(LabBytes(m, curve[16], curve[16], curve[16])[0], 18);
    EXPECT_EQ(LabBytes(m, curve[64], curve[64], curve[64])[0], 93);
    EXPECT_EQ(LabBytes(m, curve[128], curve[128], curve[128])[0], 159);
    // Greys are neutral.
    for (int v : {16, 64, 128, 240}) {
        auto lab = LabBytes(m, curve[v], curve[v], curve[v]);
        EXPECT_EQ(lab[1], 128);
        EXPECT_EQ(lab[2], 128);
    }
}

TEST(ColorTable, AdjustmentCurveTable) {
    // The sample points sit at both ends and on either side of 64, 128 and 192, where the pieces
    // of the curves meet.
    const int at[11] = {0, 63, 64, 112, 127, 128, 129, 143, 191, 192, 255};
    auto identity = [](BYTE c[256]) {
        for (int i = 0; i < 256; ++i) c[i] = static_cast<BYTE>(i);
    };
    // Saturation stretches the distance from 128: 60 gives a factor of 3.4, so 143 becomes 128 +
    // 15 * 3.4 = 179, while -50 halves it and 0 becomes 64. The two balances have opposite signs
    // and shift the middle by half the amount, so red-green -50 and yellow-blue +50 both take 128
    // to 153, with the ends held at 0 and 255.
    struct Row {
        const char* name;
        void (*apply)(BYTE*);
        std::array<int, 11> want;
    } rows[] = {
        {"saturation 60", [](BYTE* c) { ApplySaturation(c, 60); }, {0, 0, 0, 74, 125, 128, 131, 179, 255, 255, 255}},
        {"saturation 10", [](BYTE* c) { ApplySaturation(c, 10); }, {0, 37, 39, 106, 127, 128, 129, 149, 216, 217, 255}},
        {"saturation -50", [](BYTE* c) { ApplySaturation(c, -50); }, {64, 95, 96, 120, 127, 128, 129, 136, 160, 160, 192}},
        {"red-green -50", [](BYTE* c) { ApplyRedGreen(c, -50); }, {0, 63, 64, 137, 152, 153, 154, 168, 216, 217, 255}},
        {"yellow-blue +50", [](BYTE* c) { ApplyYellowBlue(c, 50); }, {0, 63, 64, 137, 152, 153, 154, 168, 216, 217, 255}},
        {"red-green +50", [](BYTE* c) { ApplyRedGreen(c, 50); }, {0, 38, 39, 87, 102, 103, 104, 118, 191, 192, 255}},
        {"yellow-blue -50", [](BYTE* c) { ApplyYellowBlue(c, -50); }, {0, 38, 39, 87, 102, 103, 104, 118, 191, 192, 255}},
        {"brightness +50", [](BYTE* c) { ApplyBrightness(c, 50); }, {0, 14, 14, 100, 127, 128, 129, 154, 240, 241, 255}},
        {"brightness -50", [](BYTE* c) { ApplyBrightness(c, -50); }, {50, 88, 89, 118, 127, 128, 129, 138, 167, 167, 206}},
        {"contrast +50", [](BYTE* c) { LightnessCurve(c, 1.0, 50); }, {0, 192, 193, 216, 221, 222, 222, 227, 240, 240, 255}},
        {"contrast -50", [](BYTE* c) { LightnessCurve(c, 1.0, -50); }, {0, 0, 0, 4, 7, 8, 8, 14, 60, 61, 255}},
        {"tone contrast +50", [](BYTE* c) { ApplyToneContrast(c, 50); }, {0, 210, 213, 223, 227, 227, 227, 230, 241, 241, 255}},
        {"tone contrast -50", [](BYTE* c) { ApplyToneContrast(c, -50); }, {0, 39, 39, 69, 78, 78, 79, 88, 117, 117, 156}},
    };
    for (const auto& r : rows) {
        BYTE c[256];
        // The identity is restored for each row, because the Apply functions change the table they
        // are given and earlier rows would otherwise add up.
        identity(c);
        r.apply(c);
        for (int t = 0; t < 11; ++t) EXPECT_EQ(c[at[t]], r.want[t]) << r.name << " at " << at[t];
    }
    BYTE c[256];
    identity(c);
    // Half of 1 truncates to 0, so the smallest balance step has no effect in either direction.
    ApplyRedGreen(c, 1);
    ApplyYellowBlue(c, -1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], i) << "a balance of 1 changes nothing";
    ApplyBrightness(c, -1);
    // Negative brightness lifts the bottom of the table by its amount: -1 puts 0 at 1, as -50 puts
    // it at 50 above.
    EXPECT_EQ(c[0], 1);

    // The table still holds the brightness change, with 1 at entry 0. Getting the identity back
    // shows that LightnessCurve writes the table anew and does not build on its contents.
    LightnessCurve(c, 1.0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], i);
    LightnessCurve(c, 1.2, 0);
    EXPECT_EQ(c[1], 2);
    // The exponent is 1 / 1.2: 255 * (64/255)^(1/1.2) = 80.6, stored as 80.
    EXPECT_EQ(c[64], 80);
    EXPECT_EQ(c[128], 143);
}

TEST(ColorTable, IndexTables) {
    EXPECT_EQ(ProfilesForIndex(0).first, 0);
    EXPECT_EQ(ProfilesForIndex(0).second, 1);
    EXPECT_EQ(ProfilesForIndex(14).second, 9);
    EXPECT_EQ(ProfilesForIndex(28).first, 17);
    EXPECT_STREQ(ProfileFileName(4), "vkcl30dp.icm");
    EXPECT_STREQ(ProfileFileName(5), "vkcl30ep.icm");
    EXPECT_STREQ(ProfileFileName(10), "vkcl60dp.icm");
    EXPECT_STREQ(ProfileFileName(11), "vkcl60ep.icm");
    EXPECT_STREQ(ProfileFileName(14), "vkcl60ap.icm");
    EXPECT_STREQ(ProfileFileName(17), "vkcl24ap.icm");
    // Both ends of each run of indexes are listed, so a limit moved by one fails here.
    const int cls[][2] = {{0, 0}, {6, 0}, {7, 1}, {20, 1}, {21, 2}, {24, 2}, {25, 3}, {28, 3}};
    for (auto [i, c] : cls) EXPECT_EQ(ColorTableClass(i), c) << i;
    const int set[][2] = {{0, 0}, {6, 0}, {7, 1}, {20, 1}, {21, 2}, {24, 2}, {25, 3}, {28, 3}};
    for (auto [i, s] : set) EXPECT_EQ(ToneCurveSetForIndex(i), s) << i;
}

TEST(ColorTable, PreviewRoundTripsWithinOne) {
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                // Arguments come in the order blue, green, red, but the result holds red in the
                // low byte.
                DWORD v = PreviewColorAdjust(BYTE(b), BYTE(g), BYTE(r), 0, 0, 0);
                EXPECT_NEAR(int(v & 0xFF), r, 1) << r << "," << g << "," << b;
                EXPECT_NEAR(int((v >> 8) & 0xFF), g, 1);
                EXPECT_NEAR(int((v >> 16) & 0xFF), b, 1);
                EXPECT_EQ(v >> 24, 0u);
            }
    DWORD grey = PreviewColorAdjust(128, 128, 128, 50, 0, 0);
    // Fits the curve test, where red-green +50 lowers 128 to 103: a smaller a value is greener.
    EXPECT_GT(int((grey >> 8) & 0xFF), int(grey & 0xFF)) << "red-green 50 turns grey green";
    EXPECT_DOUBLE_EQ(ScaleExponent(2500), 50.0);
}

TEST(ColorTable, ToneCurvesAreMonotoneFromZero) {
    const BYTE* t = ToneCurveSets();
    for (int c = 0; c < 48; ++c) {
        EXPECT_EQ(t[c * 256], 0);
        // Equal neighbours are allowed, so a curve may have flat stretches but may not fall.
        for (int i = 1; i < 256; ++i) ASSERT_LE(t[c * 256 + i - 1], t[c * 256 + i]) << "curve " << c;
    }
}

}  // namespace

namespace {

TEST(ColorTable, InspectionHelpers) {
    // Filling with 255 leaves the other two channels without a zero, which the box check on
    // channel 1 relies on.
    std::vector<BYTE> t(kLutBytes, 255);
    // Corners only: red channel 0 at the origin, 255 at the far corner, and so on.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) t[GridOffset(16 * i, 16 * j, 16 * k)] = BYTE(i ? 255 : 0);
    FillRedFromCorners(t.data());
    EXPECT_EQ(ColorLutByte(t.data(), 0, 5, 9, 0), 0);
    // 255 * 8/16 = 127.5, rounded up here.
    EXPECT_EQ(ColorLutByte(t.data(), 8, 5, 9, 0), 128);  // halfway along red
    EXPECT_EQ(ColorLutByte(t.data(), 16, 0, 0, 0), 255);
    EXPECT_EQ(ColorLutByte(t.data(), 17, 0, 0, 0), 255) << "outside the grid";
    GridBox box;
    ASSERT_TRUE(ColorLutZeroBox(t.data(), 0, box));
    EXPECT_EQ(box.lo[0], 0);
    // Red is zero only on the plane where the first index is 0, so the box is one node thick there
    // and spans 0 to 16 in the second index.
    EXPECT_EQ(box.hi[0], 0);
    EXPECT_EQ(box.hi[1], 16);
    EXPECT_FALSE(ColorLutZeroBox(t.data(), 1, box));
    int count = 0;
    // The lambda captures nothing so that it can serve as a plain function pointer; the counter
    // travels through the void pointer.
    WalkColorLut(t.data(), [](int, int, int, const BYTE*, void* c) { ++*static_cast<int*>(c); }, &count);
    EXPECT_EQ(count, 17 * 17 * 17);
    EXPECT_DOUBLE_EQ(FloatQuotient(3, 4, 8), 6.0);
    // A zero divisor gives 0 and not infinity; the line above is 3 / 4 * 8 = 6.
    EXPECT_DOUBLE_EQ(FloatQuotient(3, 0, 8), 0.0);
}

}  // namespace
