// Number text and integer routines of the driver.
//
// Every number that goes into PCL, PJL or HP-GL/2 text is made here, never by
// printf or iostreams: the printer wants plain ASCII digits whatever the host's
// locale says. Texts are NUL-terminated; results are lengths without the NUL.
// Callers give buffers of at least kNumTextMax bytes.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

// Longest text any routine here writes, with its NUL ("-2147483648" and
// "-21474836.48" fit).
constexpr int kNumTextMax = 14;

std::int16_t IntToText(std::int16_t n, char* text);
std::int16_t UIntToText(std::uint16_t n, char* text);
std::int16_t LongToText(std::int32_t n, char* text);

// n / 100, ".", then two digits: 1205 -> "12.05", 850 -> "8.50", -1205 -> "-12.05".
std::int16_t HundredthsToText(std::int32_t n, char* text);
// The same with exactly one decimal (hundredths 0: tenths) or two
// (hundredths 1), as number fields show a length: 1000 -> "100.0", 0 -> "0.0";
// hundredths 800 -> "8.00".
std::int16_t FixedDecimalsToText(std::int32_t n, char* text, int hundredths);

// A fixed-point value in tenths (hundredths 0) or hundredths (hundredths 1),
// without trailing zero decimals and without a bare point: 1250 -> "12.5",
// 1205 -> "12.05", 1200 -> "12", 5 -> "0.05"; tenths 125 -> "12.5".
std::int16_t FixedToText(std::int32_t n, char* text, int hundredths);

// Parses blanks, an optional "-" (blanks may follow), digits, ".", then up to
// d + 1 decimals (missing ones count as 0) and returns value x 10^(d+1).
// Any other character, more decimals than d + 1, or a value beyond 16 bits
// gives kBadFixed. d is 0 (tenths) or 1 (hundredths).
constexpr std::int16_t kBadFixed = 0x7FFF;
std::int16_t TextToFixed(const char* text, int d);

// Each character's code minus '0' taken as a decimal digit, no check: callers
// hand over digits they have already checked.
std::int16_t DigitsToInt(const char* text);

// a x b / d with a 64-bit product, truncating toward zero; a quotient beyond
// 32 bits saturates; d = 0 gives 0.
std::int32_t MulDiv32(std::int32_t a, std::int32_t b, std::int32_t d);
// Signed 32-bit quotient and remainder, truncating; d = 0 gives 0.
std::int32_t Div32(std::int32_t a, std::int32_t d);
std::int32_t Mod32(std::int32_t a, std::int32_t d);
// Arithmetic shift right by n mod 32.
std::int32_t ShiftRight32(std::int32_t a, int n);

// a x d / b rounded half away from zero (b = 0 gives 0).
std::int32_t ScaleRound(std::int32_t a, std::int32_t b, std::int32_t d);

// A height of h dots at r dots per inch in hundredths of a point, rounded to
// the nearest quarter point: (50, 300) -> 1200, (51, 300) -> 1225.
// Meant for h >= 0, r > 0 (r = 0 gives 0).
std::int32_t RoundToQuarter(std::int32_t h, std::int32_t r);

// The character width in dots of a font whose width is a/b of its height h
// (dots at r dots per inch), the height first rounded to a quarter point as the
// printer will; rounded half up. b = 0 gives 0.
std::int32_t ComputePitch(std::int32_t a, std::int32_t b, std::int32_t h, std::int32_t r);

}  // namespace morvexa
