#include "driver/core/tuning.h"

namespace morvexa {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The special-settings dialog writes the mask keys as "x0081"; an integer read
// of that text would give 0 or the default, so a Set in the dialog would seem
// to work and change nothing. Both forms are read here.
int ParseTuningValue(const char* text, std::int16_t* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;

    // Hex form: zeros, then x or X, then 1 to 4 hex digits.
    const char* q = p;
    while (*q == '0') ++q;
    if (*q == 'x' || *q == 'X') {
        ++q;
        std::uint16_t v = 0;
        int digits = 0;
        for (int d; (d = HexDigit(*q)) >= 0; ++q) {
            if (++digits > 4) return 0;
            v = static_cast<std::uint16_t>(v << 4 | d);
        }
        if (digits == 0) return 0;
        *value = static_cast<std::int16_t>(v);
        return 1;
    }

    // Decimal, read as the platform's integer read does: optional "-",
    // digits to the first non-digit, saturating to 16 bits.
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    std::int32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= 32768) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    *value = static_cast<std::int16_t>(v);
    return 1;
}

std::int16_t ApplyTuningRule(const TuningKey& row, std::int16_t value, std::int16_t fallback) {
    if (row.cValues == 0) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value) & row.mask);
    if (value < 0 || value >= row.cValues) return fallback;
    return value;
}

TuningVars TuningDefaults(int isWindows95) {
    TuningVars vars{};
    for (const TuningKey& row : kTuningKeys) vars.*row.var = isWindows95 ? row.default95 : row.default31;
    return vars;
}

}  // namespace morvexa
