// The numbers of the calibration: the file record, the gamma slider, the star
// and band patterns and the palette they are shown through.
#include <cmath>
#include <cstring>

#include "utils/calibrate/tintarol.h"

namespace tintarol {

namespace {

constexpr char kMagic[4] = {'V', 'K', 'M', 'C'};
constexpr WORD kMaxBlack = 128;
// The slider's two ends: nothing the program writes lies outside them.
constexpr float kMinGamma = 0.01f;
constexpr float kMaxGamma = 5.0f;

// One triangle of the star: in every row from `start` towards `end` (the end
// row excluded), the columns 50 - n to 49 + n, n growing by whole pixels.
void Triangle(BYTE* bits, BYTE value, int start, int end, int half_width) {
    const int span = std::abs(end - start);
    const int step = end > start ? 1 : -1;
    for (int row = start; row != end; row += step) {
        // Row `start` has n = 0 and draws nothing. From 94 to 8 with half width 30, row 51 gives
        // 30 * 43 / 86 = 15, columns 35 to 64. Equal start and end never reach the division, as
        // the loop does not run.
        const int n = half_width * std::abs(row - start) / span;
        BYTE* line = bits + static_cast<std::size_t>(row) * kStarSide;
        for (int col = 50 - n; col <= 49 + n; ++col) line[col] = value;
    }
}

}  // namespace

// With `defaults` set, `values` is ignored and each channel gets black 0 and gamma 1.0. The slider
// position is not stored; TakeValues derives it again from the gamma.
MonitorCalibration MakeRecord(const ChannelValues (&values)[4], bool defaults) {
    MonitorCalibration r{};
    std::memcpy(r.achMagic, kMagic, sizeof kMagic);
    for (int i = 0; i < 4; ++i) {
        r.awBlackLevel[i] = defaults ? 0 : values[i].black;
        r.aflGamma[i] = defaults ? 1.0f : values[i].gamma;
    }
    r.wIsDefault = defaults ? 1 : 0;
    return r;
}

bool ValuesValid(const MonitorCalibration& r) {
    if (std::memcmp(r.achMagic, kMagic, sizeof kMagic) != 0) return false;
    for (int i = 0; i < 4; ++i) {
        const WORD black = r.awBlackLevel[i];
        const float gamma = r.aflGamma[i];
        if (black > kMaxBlack) return false;
        // NaN fails both comparisons, so it is refused with the infinities.
        if (!std::isfinite(gamma) || !(gamma >= kMinGamma && gamma <= kMaxGamma)) return false;
    }
    return true;
}

// The record is copied and checked in full before `values` is touched, so a refused file leaves
// the caller's settings as they were. Bytes beyond kReadSize are ignored.
bool TakeValues(std::span<const BYTE> file, ChannelValues (&values)[4]) {
    if (file.size() < kReadSize) return false;
    MonitorCalibration r{};
    std::memcpy(&r, file.data(), kReadSize);
    if (!ValuesValid(r)) return false;
    for (int i = 0; i < 4; ++i) {
        values[i].black = r.awBlackLevel[i];
        values[i].gamma = r.aflGamma[i];
        values[i].slider = SliderFromGamma(r.aflGamma[i]);
    }
    return true;
}

int SliderFromGamma(float gamma) {
    const double g = gamma;
    // Two straight lines: above 1.0 each whole gamma step is worth 32 positions, so 5.0 gives 255;
    // up to 1.0 the slope is 127, so 1.0 gives 125.73, cut to 125.
    const double p = g > 1.0 ? 127.0 + 32.0 * (g - 1.0) : 127.0 * (g - 1.01 + 1.0);
    // Written as a negation so that NaN also ends at 0.
    if (!(p > 0.0)) return 0;
    return p >= 255.0 ? 255 : static_cast<int>(p);
}

// Position 0 gives 0.01, 127 gives 1.01 and 255 gives 5.0, which keeps the ends within the range
// ValuesValid accepts.
double GammaFromSlider(int p) {
    return p <= 127 ? (p - 127) / 127.0 + 1.01 : (p - 127) / 32.0 + 1.0;
}

void DrawStar(BYTE* bits) {
    std::memset(bits, 0, static_cast<std::size_t>(kStarSide) * kStarSide);
    Triangle(bits, kStarIndex, 94, 8, 30);
    // Value 0 cuts a notch into the first triangle, so this call has to follow it.
    Triangle(bits, 0, 30, 8, 30);
    Triangle(bits, kStarIndex, 30, 64, 47);
}

void DrawBands(BYTE* bits, int offset) {
    for (int row = 0; row < kBandHeight; ++row) {
        BYTE* line = bits + static_cast<std::size_t>(row) * kBandStride;
        const bool odd = (row & 1) != 0;
        for (int k = 0; k < kBandWidth; ++k) {
            // `offset` must not be negative, or j could be too. A smaller offset moves the pattern
            // to the right.
            const int j = (offset + k) % kBandWidth;
            int v;
            // Odd rows climb from 0 to 228 at j = 114 and fall again from 228 at 115; even rows
            // run the opposite way. In any column two neighbouring rows add up to 229.
            if (odd) v = j <= 114 ? 2 * j : 458 - 2 * j;
            else v = j <= 114 ? 229 - 2 * j : 2 * j - 229;
            line[k] = static_cast<BYTE>(v);
        }
        // Two bytes follow the visible columns, so kBandStride must be at least kBandWidth + 2.
        line[kBandWidth] = line[kBandWidth + 1] = 0;
    }
}

// Stepping below 0 restarts at the last column and drops the remainder.
int NextBandOffset(int offset) {
    const int next = offset - kOffsetStep;
    return next < 0 ? kBandWidth - 1 : next;
}

void BuildPalette(int channel, bool gamma_page, WORD black, float gamma, BYTE tick, win::PALETTEENTRY (&out)[256]) {
    // Only the low 8 bits of `value` survive, so it must already lie within 0 to 255. Channels
    // other than the selected one are cleared.
    auto put = [&](int i, int value) {
        const BYTE v = static_cast<BYTE>(value);
        win::PALETTEENTRY& e = out[i];
        e = {0, 0, 0, 0};
        switch (channel) {
            case kRed: e.peRed = v; break;
            case kGreen: e.peGreen = v; break;
            case kBlue: e.peBlue = v; break;
            default: e.peRed = e.peGreen = e.peBlue = v; break;
        }
    };
    // `gamma` must be above 0; the smallest accepted value, 0.01, gives an exponent of about 100.
    const double exponent = 1.0 / static_cast<double>(gamma);
    for (int i = 0; i < kStarIndex; ++i) {
        int value = 0;
        if (gamma_page) {
            const double v = std::pow(256.0 * i / 230.0 / 255.0, exponent);
            // Scales the curve into the range from the black level to 255: entry 0 is exactly
            // `black`, and a higher black level compresses the rest.
            value = static_cast<int>(black + (255 - black) * v);
        }
        put(i, value);
    }
    // The star shows on odd ticks and is black on even ones. At black level 128 the results are
    // red 209, green 146 and grey 128.
    int flash = 0;
    if (tick & 1) {
        switch (channel) {
            case kRed: flash = black * 418 / 255; break;
            case kGreen: flash = black * 291 / 255; break;
            case kBlue: flash = black * 2; break;
            default: flash = black; break;
        }
        // Blue at black level 128 reaches 256, which put would wrap to 0.
        if (flash > 255) flash = 255;
    }
    put(kStarIndex, flash);
    for (int i = kStarIndex + 1; i < 256; ++i) out[i] = {0, 0, 0, 0};
}

}  // namespace tintarol
