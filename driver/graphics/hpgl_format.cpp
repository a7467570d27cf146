// HP-GL/2 numbers and bytes: the formatter, the encoded-polyline numbers and
// the angle tables.
#include <cstring>

#include "driver/core/numtext.h"
#include "driver/core/stream.h"
#include "driver/graphics/hpgl.h"

namespace morvexa {

namespace {

// Bounded text writer for FormatHpgl: put drops whatever would pass size - 1 characters, so one
// byte stays free for the terminator that FormatHpgl writes itself.
struct Out {
    char* p;
    int size;
    int n = 0;
    void put(char c) {
        if (n < size - 1) p[n++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void number(std::int32_t v) {
        char t[kNumTextMax];
        LongToText(v, t);
        put(t);
    }
    // v ten-thousandths: [v / 10000] "." four digits.
    void tenThousandths(std::int32_t v) {
        // Widened before negation, since the smallest 32-bit value has no positive counterpart.
        std::int64_t w = v;
        if (w < 0) {
            put('-');
            w = -w;
        }
        // A zero whole part is left out: 5080 gives ".5080", 12700 gives "1.2700".
        if (w / 10000 != 0) number(static_cast<std::int32_t>(w / 10000));
        put('.');
        const auto f = static_cast<int>(w % 10000);
        put(static_cast<char>('0' + f / 1000));
        put(static_cast<char>('0' + f / 100 % 10));
        put(static_cast<char>('0' + f / 10 % 10));
        put(static_cast<char>('0' + f % 10));
    }
};

}  // namespace

// A field takes the next argument only if its kind fits; otherwise it prints '?' and leaves that
// argument for the next field. Digits after '%' are skipped. The result counts the characters
// stored, without the terminator.
int FormatHpgl(char* out, int size, std::int32_t resolution, const char* format,
               std::initializer_list<HpglArg> args) {
    if (out == nullptr || size <= 0) return 0;
    Out o{out, size};
    const std::int32_t res = resolution > 0 ? resolution : 300;
    const HpglArg* next = args.begin();
    auto take = [&](HpglArg::Kind kind) -> const HpglArg* {
        if (next == args.end() || next->kind != kind) return nullptr;
        return next++;
    };
    for (const char* f = format; f && *f; ++f) {
        if (*f != '%') {
            o.put(*f);
            continue;
        }
        ++f;
        while (*f >= '0' && *f <= '9') ++f;
        if (*f == '\0') break;
        char letter = *f;
        if (letter == 'l') {
            if (f[1] != '\0') ++f;  // %ld, %lu: the letter after is skipped
            letter = 'd';
        }
        if (letter == '%') {
            o.put('%');
            continue;
        }
        const HpglArg* a = nullptr;
        switch (letter) {
        case 'd':
        case 'n':
        case 'm':
        case 'w':
            // The break leaves only the switch, so a missing or unfit argument ends at the '?'
            // after it; served fields use continue to pass that by.
            if ((a = take(HpglArg::Int)) == nullptr) break;
            // At 600 dpi, 'n' turns 300 dots into 508 plotter units (1016 to the inch) and 'm'
            // turns 6 dots into ".2540" millimetres. 'w' gives nine times the width in millimetres
            // plus 8.5: 2 dots make 7620 + 85000, printed "9.2620".
            if (letter == 'd') o.number(a->n);
            else if (letter == 'n') o.number(MulDiv32(a->n, 1016, res));
            else if (letter == 'm') o.tenThousandths(MulDiv32(a->n, 254000, res));
            else o.tenThousandths(MulDiv32(a->n, 2286000, res) + 85000);
            continue;
        case 's':
            if ((a = take(HpglArg::Str)) == nullptr) break;
            o.put(a->s ? a->s : "");
            continue;
        case 'c':
            if ((a = take(HpglArg::Chr)) == nullptr && (a = take(HpglArg::Int)) == nullptr) break;
            o.put(static_cast<char>(a->n));
            continue;
        default:
            break;
        }
        o.put('?');
    }
    out[o.n] = '\0';
    return o.n;
}

// The wanted language is HP-GL/2 only for the length of this call. Code that calls PutBytes
// directly counts on finding PCL there afterwards.
std::int16_t HpglPutBytes(PDEVICE* pdev, const void* bytes, WORD count) {
    pdev->stream.bWantLanguage = kLangHpgl2;
    const std::int16_t r = PutBytes(pdev, bytes, count);
    pdev->stream.bWantLanguage = kLangPcl;
    return r;
}

// The text is cut at 255 characters, so longer commands have to go through HpglPutBytes.
std::int16_t HpglPrintf(PDEVICE* pdev, const char* format, std::initializer_list<HpglArg> args) {
    char text[256];
    const int n = FormatHpgl(text, sizeof text, pdev->mode.wResolution, format, args);
    return HpglPutBytes(pdev, text, static_cast<WORD>(n));
}

// The sign moves to the lowest bit (2v, or 2|v| + 1 when negative), then base-64 digits go out
// lowest first. The last digit is offset by 191 instead of 63, which marks the end of the number:
// 100 becomes 200, sent as 71 and 194.
int EncodePeNumber(std::int32_t v, BYTE* out) {
    std::uint64_t n = v >= 0 ? 2 * static_cast<std::uint64_t>(v) : 1 - 2 * static_cast<std::int64_t>(v);
    int k = 0;
    while (n >= 64) {
        out[k++] = static_cast<BYTE>(63 + (n & 63));
        n >>= 6;
    }
    out[k++] = static_cast<BYTE>(191 + n);
    return k;
}

std::int16_t EncodePolylinePoint(PDEVICE* pdev, std::int32_t dy, std::int32_t dx) {
    BYTE b[2 * kPeNumberMax];
    int n = EncodePeNumber(dx, b);
    n += EncodePeNumber(dy, b + n);
    return HpglPutBytes(pdev, b, static_cast<WORD>(n));
}

// ---- angles ----

namespace {

// tan(k degrees) x 10000 for k = 0..45, then 10000 once more.
constexpr std::uint16_t kTan[47] = {
    0,    175,  349,  524,  699,  875,  1051, 1228, 1405, 1584, 1763, 1944, 2126, 2309, 2493, 2679,
    2867, 3057, 3249, 3443, 3640, 3839, 4040, 4245, 4452, 4663, 4877, 5095, 5317, 5543, 5774, 6009,
    6249, 6494, 6745, 7002, 7265, 7536, 7813, 8098, 8391, 8693, 9004, 9325, 9657, 10000, 10000};

// sin(k degrees) x 16384 for k = 0..90.
constexpr std::uint16_t kSin[91] = {
    0,     286,   572,   857,   1143,  1428,  1713,  1997,  2280,  2563,  2845,  3126,  3406,  3686,
    3964,  4240,  4516,  4790,  5063,  5334,  5604,  5872,  6138,  6402,  6664,  6924,  7182,  7438,
    7692,  7943,  8192,  8438,  8682,  8923,  9162,  9397,  9630,  9860,  10087, 10311, 10531, 10749,
    10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365, 12551, 12733, 12911, 13085, 13255, 13421,
    13583, 13741, 13894, 14044, 14189, 14330, 14466, 14598, 14726, 14849, 14968, 15082, 15191, 15296,
    15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964, 16026, 16083, 16135, 16182, 16225, 16262,
    16294, 16322, 16344, 16362, 16374, 16382, 16384};

// Angle in tenths (0..450) of a ratio t = 10000 x small / large.
std::int32_t AtanTenths(std::int64_t t) {
    int k = 0;
    while (k < 45 && kTan[k + 1] <= t) ++k;
    // Must come before the division: the table's last two entries are equal, so hi - lo would be
    // zero from 45 degrees on.
    if (k >= 45) return 450;
    const std::int64_t lo = kTan[k], hi = kTan[k + 1];
    // Linear between two whole degrees, rounded: t = 5000 lies between 4877 and 5095, giving 260 +
    // 6 = 266.
    return static_cast<std::int32_t>(k * 10 + ((t - lo) * 10 + (hi - lo) / 2) / (hi - lo));
}

}  // namespace

// Result in tenths of a degree, 0 to 3599, with positive dy upwards; a zero vector gives 0. For
// (-1, -1) the octant angle 450 becomes 1350, then 2250.
std::int16_t VectorAngle(std::int32_t dx, std::int32_t dy) {
    if (dx == 0 && dy == 0) return 0;
    const std::int64_t ax = dx < 0 ? -static_cast<std::int64_t>(dx) : dx;
    const std::int64_t ay = dy < 0 ? -static_cast<std::int64_t>(dy) : dy;
    // First octant angle, mirrored to the quadrant, then to the half-plane.
    std::int32_t a = ay <= ax ? AtanTenths(ay * 10000 / ax) : 900 - AtanTenths(ax * 10000 / ay);
    if (dx < 0) a = 1800 - a;
    if (dy < 0) a = 3600 - a;
    // A tiny negative dy with positive dx rounds to 3600, which has to become 0.
    return static_cast<std::int16_t>(a % 3600);
}

// Sine times 16384 for any angle, folded into the first quadrant; the sign is applied after
// rounding, so opposite angles give exactly opposite values.
std::int32_t SinTenths(std::int32_t tenths) {
    std::int32_t t = tenths % 3600;
    if (t < 0) t += 3600;
    int sign = 1;
    if (t >= 1800) {
        t -= 1800;
        sign = -1;
    }
    if (t > 900) t = 1800 - t;
    const int k = t / 10, f = t % 10;
    // k is 90 only when f is 0; the guard keeps the read inside the table.
    const std::int32_t lo = kSin[k], hi = k < 90 ? kSin[k + 1] : kSin[90];
    return sign * (lo + ((hi - lo) * f + 5) / 10);
}

std::int32_t CosTenths(std::int32_t tenths) { return SinTenths(tenths + 900); }

}  // namespace morvexa
