// The driver's own colour matching: the 17x17x17 colour table from the monitor
// calibration, the monitor primaries, the printer profile of the colour mode
// and the user's colour adjustments; the tone curves and gamma tables of the
// curve-based fallback; the preview of the custom colour dialog.
//
// The table is module-wide and shared by every device context. It is built on
// the first colour mapped after the colour settings change and freed by DISABLE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/types.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::WORD;

constexpr int kGridPoints = 17;
constexpr std::size_t kLutBytes = 17 * 17 * 17 * 3;       // 14,739: one table
constexpr std::size_t kColorLutBytes = 2 * kLutBytes;     // 29,478: both tables
constexpr std::size_t kWeightsBytes = 17 * 17 * 17 * 8;   // 39,304
constexpr std::size_t kWorkBytes = kLutBytes + kLutBytes + 6 * 256 + 3 * 256;  // 31,782
constexpr std::size_t kToneCurveBytes = 4 * 12 * 256;     // 12,288

// Byte offset of grid point (a, b, c) in a 17x17x17x3 table, first index slowest.
constexpr std::size_t GridOffset(int a, int b, int c) { return 3u * (a * 289u + b * 17u + c); }
constexpr std::size_t WeightOffset(int i, int j, int k) { return 8u * (i * 289u + j * 17u + k); }

#pragma pack(push, 1)
// tintarol.dat, written by the calibration program.
struct MonitorCalibration {
    char magic[4];      // "VKMC"
    WORD wBlack[4];     // red, green, blue, grey
    float fGamma[4];    // red, green, blue, grey
    WORD wDefaults;     // not 0: use the driver's defaults
};
// tintarpp.dat: chromaticities of the three primaries and the white point.
struct MonitorPrimaries {
    char magic[4];  // "VKMP"
    float redX, redY, greenX, greenY, blueX, blueY;
    float whiteX, whiteY, whiteZ;
};
#pragma pack(pop)
static_assert(sizeof(MonitorCalibration) == 30);
static_assert(offsetof(MonitorCalibration, wBlack) == 4);
static_assert(offsetof(MonitorCalibration, fGamma) == 12);
static_assert(offsetof(MonitorCalibration, wDefaults) == 28);
static_assert(sizeof(MonitorPrimaries) == 40);
static_assert(offsetof(MonitorPrimaries, redX) == 4);
static_assert(offsetof(MonitorPrimaries, blueY) == 24);
static_assert(offsetof(MonitorPrimaries, whiteX) == 28);
static_assert(offsetof(MonitorPrimaries, whiteZ) == 36);

// The colour settings a table is built for; a change of any rebuilds it.
struct ColorSettings {
    std::int16_t wMediaType = 0;
    std::int16_t wResolution = 0;
    std::int16_t wContrast = 0;
    std::int16_t wBrightness = 0;
    std::int16_t wSaturation = 0;
    std::int16_t wYellowBlue = 0;
    std::int16_t wRedGreen = 0;
    std::int16_t wColorTable = 0;  // colour-table index 0 to 28
    bool operator==(const ColorSettings&) const = default;
};

// ---- Files read by the table build (validated; damaged files give the defaults)

// Black levels and gammas of red, green and blue after the driver's own
// softening (the second step of the build): what the monitor curves and the
// fallback's gamma tables use.
struct Calibration {
    int black[3];
    double gamma[3];
};
Calibration CalibrationFromFile(std::span<const BYTE> file);

// The RGB-to-XYZ matrix of the primaries: rows X, Y, Z; columns red, green, blue.
struct Matrix3 {
    double m[3][3];
};
Matrix3 MatrixFromPrimariesFile(std::span<const BYTE> file);
Matrix3 DefaultMonitorMatrix();

// Copies the 'B2A0' CLUT of an ICC profile image into dest (kLutBytes).
// Returns 1, or 0 when the profile has no such table of the expected form.
int ReadProfileClut(std::span<const BYTE> file, BYTE* dest);

// ---- The arithmetic of the build, one step each

void BuildTrilinearWeights(BYTE* weights);  // kWeightsBytes
void MonitorCurve(int black, double gamma, BYTE curve[256]);
// Lab bytes of the 17^3 RGB grid (red slowest): L*255/100 truncated, a and b
// rounded half away from zero + 128.
void BuildLabGrid(const Matrix3& matrix, const BYTE curves[3][256], BYTE* lab);
std::array<BYTE, 3> LabBytes(const Matrix3& matrix, double r, double g, double b);

// Adjustment curves, applied to a 256-entry curve in place.
void ApplySaturation(BYTE curve[256], int sPrime);
void ApplyRedGreen(BYTE aCurve[256], int s);
void ApplyYellowBlue(BYTE bCurve[256], int s);
void ApplyBrightness(BYTE curve[256], int s);
void LightnessCurve(BYTE curve[256], double base, int q);
void ApplyToneContrast(BYTE curve[256], int a);

// Colour-table index to profile numbers, profile number to file, class rules.
struct ProfilePair {
    int first;
    int second;
};
ProfilePair ProfilesForIndex(int index);
const char* ProfileFileName(int profile);
int ColorTableClass(int index);
int ToneCurveSetForIndex(int index);

// One table from a profile's CLUT: the Lab grid through the adjustment curves,
// interpolated in the CLUT, through the output curves, then the grey balance.
struct AdjustCurves {
    BYTE lightness[256];
    BYTE a[256];
    BYTE b[256];
    BYTE out[3][256];
};
void BuildAdjustCurves(const ColorSettings& s, AdjustCurves& curves);
void BuildTableFromClut(const BYTE* lab, const AdjustCurves& curves, const BYTE* clut, const BYTE* weights,
                        bool greyBalance, BYTE* table);

// Fallback data: the twelve tone curves of the set and the three gamma tables.
void BuildGammaTables(const Calibration& cal, BYTE gamma[3][256]);
const BYTE* ToneCurveSets();  // kToneCurveBytes, authored by rule (see .cpp)

DWORD PreviewColorAdjust(BYTE blue, BYTE green, BYTE red, int redGreen, int saturation, int yellowBlue);
double ScaleExponent(int n);

// ---- The module-wide table (colorlut.cpp)
//
// The table, the weights and the fallback curves belong to the driver module;
// they are built from the colour state of the context whose call is running
// (gCurrentColorState) and shared by every context.

// The table for the current colour state, built when any of the eight colour
// settings changed or none exists; null when no table could be had. The flag
// asks for the second table of the index (see the .cpp). The pointer is valid
// until the next call that may rebuild, and until DISABLE.
const BYTE* GetColorLut(int secondTableFlag);
// Builds both tables for the current colour state; 1 on success, else 0 and no table.
int BuildColorLut();
// The weights block; valid after GetColorLut built it.
const BYTE* ColorLutWeights();
// ENABLE: the next mapping of any context rebuilds (and may retry a failed build).
void ForceColorLutRebuild();
// DISABLE: frees the table and the weights.
void FreeColorLut();
// Set by the mapping when GetColorLut gave no table; holds only while the
// colour settings stay those it was set under.
bool ColorLutUnavailable();
void MarkColorLutUnavailable();

// The fallback mapping's data, refreshed by LoadToneCurves (ENABLE and every
// table build) from the current colour state and the calibration file.
void LoadToneCurves();
using GammaTables = BYTE[3][256];
using ToneCurves = BYTE[12][256];
const GammaTables& FallbackGammaTables();
const ToneCurves& FallbackToneCurves();

// The current colour state as the table's settings key.
ColorSettings CurrentColorSettings();

}  // namespace morvexa

namespace morvexa {

// ---- Inspection helpers of the table (no printing path calls them)

// One byte of a table by grid position (channel 0 to 2); 255 outside the grid.
BYTE ColorLutByte(const BYTE* table, int r, int g, int b, int channel);
// The bounding box of the grid points whose byte in the channel is 0 (full
// ink); false when there is none.
struct GridBox {
    int lo[3];
    int hi[3];
};
bool ColorLutZeroBox(const BYTE* table, int channel, GridBox& box);
// Calls visit(r, g, b, point) for every grid point, red slowest.
void WalkColorLut(const BYTE* table, void (*visit)(int r, int g, int b, const BYTE* point, void* ctx), void* ctx);
// a / b * c in floating point; 0 when b is 0.
double FloatQuotient(double a, double b, double c);
// Fill one channel of a 17x17x17x3 table from its values at the eight corners
// of the grid cube: each 16x16 face is interpolated from its corners and the
// inside from the faces (trilinear), so a table with only its corners set
// becomes a smooth one. One routine per channel, as the table's users name them.
void FillRedFromCorners(BYTE* table);
void FillGreenFromCorners(BYTE* table);
void FillBlueFromCorners(BYTE* table);

}  // namespace morvexa
