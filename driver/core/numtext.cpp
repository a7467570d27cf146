#include "driver/core/numtext.h"

#include <limits>

namespace morvexa {

namespace {

// Writes the decimal digits of v and a NUL; returns the count of digits.
std::int16_t PutUnsigned(std::uint32_t v, char* text) {
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = 0; i < n; ++i) text[i] = tmp[n - 1 - i];
    text[n] = '\0';
    return static_cast<std::int16_t>(n);
}

// The magnitude of a signed 32-bit value; INT32_MIN has one.
std::uint32_t Magnitude(std::int32_t n) {
    return n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
}

// "-" for negative values, then the digits of the magnitude.
std::int16_t PutSigned(std::int32_t n, char* text) {
    std::int16_t len = 0;
    if (n < 0) text[len++] = '-';
    return static_cast<std::int16_t>(len + PutUnsigned(Magnitude(n), text + len));
}

std::int32_t Saturate(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int16_t IntToText(std::int16_t n, char* text) { return PutSigned(n, text); }

std::int16_t UIntToText(std::uint16_t n, char* text) { return PutUnsigned(n, text); }

std::int16_t LongToText(std::int32_t n, char* text) { return PutSigned(n, text); }

// The sign goes in front of the whole number: formatting quotient and
// remainder separately would give "-12.-5" for -1205.
std::int16_t HundredthsToText(std::int32_t n, char* text) { return FixedDecimalsToText(n, text, 1); }

std::int16_t FixedDecimalsToText(std::int32_t n, char* text, int hundredths) {
    const std::uint32_t scale = hundredths ? 100 : 10;
    std::int16_t len = 0;
    if (n < 0) text[len++] = '-';
    const std::uint32_t m = Magnitude(n);
    len = static_cast<std::int16_t>(len + PutUnsigned(m / scale, text + len));
    const std::uint32_t frac = m % scale;
    text[len++] = '.';
    if (hundredths) {
        text[len++] = static_cast<char>('0' + frac / 10);
        text[len++] = static_cast<char>('0' + frac % 10);
    } else {
        text[len++] = static_cast<char>('0' + frac);
    }
    text[len] = '\0';
    return len;
}

std::int16_t FixedToText(std::int32_t n, char* text, int hundredths) {
    const std::uint32_t scale = hundredths ? 100 : 10;
    std::int16_t len = 0;
    if (n < 0) text[len++] = '-';
    const std::uint32_t m = Magnitude(n);
    len = static_cast<std::int16_t>(len + PutUnsigned(m / scale, text + len));
    std::uint32_t frac = m % scale;
    if (frac != 0) {
        text[len++] = '.';
        if (hundredths) {
            text[len++] = static_cast<char>('0' + frac / 10);
            frac %= 10;
            if (frac != 0) text[len++] = static_cast<char>('0' + frac);
        } else {
            text[len++] = static_cast<char>('0' + frac);
        }
    }
    text[len] = '\0';
    return len;
}

std::int16_t TextToFixed(const char* text, int d) {
    if (d < 0 || d > 3) return kBadFixed;
    const int places = d + 1;
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
        while (*p == ' ') ++p;
    }
    // Accumulated in 32 bits and capped, so that no input can wrap round into
    // a value that looks valid.
    constexpr std::int32_t kCap = 100000;
    std::int32_t whole = 0;
    while (*p >= '0' && *p <= '9') {
        if (whole < kCap) whole = whole * 10 + (*p - '0');
        ++p;
    }
    std::int32_t frac = 0;
    int got = 0;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (got == places) return kBadFixed;
            frac = frac * 10 + (*p - '0');
            ++got;
            ++p;
        }
    }
    if (*p != '\0') return kBadFixed;
    for (; got < places; ++got) frac *= 10;
    std::int32_t unit = 1;
    for (int i = 0; i < places; ++i) unit *= 10;
    std::int32_t value = (whole >= kCap ? kCap : whole) * unit + frac;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int16_t>::max() || value < std::numeric_limits<std::int16_t>::min())
        return kBadFixed;
    return static_cast<std::int16_t>(value);
}

std::int16_t DigitsToInt(const char* text) {
    std::uint16_t v = 0;  // 16-bit on purpose: the callers' numbers are 16-bit
    for (; *text != '\0'; ++text) v = static_cast<std::uint16_t>(v * 10 + (*text - '0'));
    return static_cast<std::int16_t>(v);
}

// The 16-bit code took the product modulo 2^32, so a large a x b came out as
// garbage; the full product is exact for every input.
std::int32_t MulDiv32(std::int32_t a, std::int32_t b, std::int32_t d) {
    if (d == 0) return 0;
    return Saturate(static_cast<std::int64_t>(a) * b / d);
}

std::int32_t Div32(std::int32_t a, std::int32_t d) {
    if (d == 0) return 0;
    return Saturate(static_cast<std::int64_t>(a) / d);
}

std::int32_t Mod32(std::int32_t a, std::int32_t d) {
    if (d == 0) return 0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) % d);
}

std::int32_t ShiftRight32(std::int32_t a, int n) { return a >> (n & 31); }

// trunc(10 a d / b) then (v +- 5) / 10 is a d / b rounded half away from
// zero; done with quotient and remainder so that no intermediate overflows.
std::int32_t ScaleRound(std::int32_t a, std::int32_t b, std::int32_t d) {
    if (b == 0) return 0;
    const std::int64_t p = static_cast<std::int64_t>(a) * d;
    std::int64_t q = p / b;
    const std::int64_t r = p % b;
    const std::int64_t absR = r < 0 ? -r : r;
    const std::int64_t absB = b < 0 ? -static_cast<std::int64_t>(b) : b;
    if (2 * absR >= absB) q += ((p < 0) != (b < 0)) ? -1 : 1;
    return Saturate(q);
}

std::int32_t RoundToQuarter(std::int32_t h, std::int32_t r) {
    // Rounded on the magnitude, so that a negative height (a font height
    // given as the character height) lands on the same quarter as its
    // positive twin: -1220 is -12.25 points, not -12.00.
    const std::int32_t v = MulDiv32(h, 7200, r);
    const std::int32_t a = v < 0 ? -v : v;
    const std::int32_t m = (a % 100) % 25;
    const std::int32_t q = m <= 12 ? a - m : a + 25 - m;
    return v < 0 ? -q : q;
}

std::int32_t ComputePitch(std::int32_t a, std::int32_t b, std::int32_t h, std::int32_t r) {
    if (b == 0) return 0;
    const std::int64_t height = (static_cast<std::int64_t>(RoundToQuarter(h, r)) * r / 72 + 50) / 100;
    const std::int64_t q = height * 100 * a / b;
    return Saturate((q + 50) / 100);
}

}  // namespace morvexa
