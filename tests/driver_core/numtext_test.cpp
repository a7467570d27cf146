// Number text, parsing and the integer routines, from their defining figures.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "driver/core/numtext.h"

namespace morvexa {
namespace {

// Runs one formatter on a buffer of kNumTextMax bytes and checks that the returned length leaves
// out the NUL. The text is returned as a copy, since the buffer ends with the call.
template <typename F>
std::string Text(F f) {
    char buf[kNumTextMax];
    const int len = f(buf);
    EXPECT_EQ(len, static_cast<int>(std::string(buf).size()));
    return buf;
}

// The lowest values are the critical ones: -32768 and INT32_MIN have no positive twin in their own
// width, so simply negating them would overflow.
TEST(NumberText, IntegersAtTheirLimits) {
    EXPECT_EQ(Text([](char* b) { return IntToText(0, b); }), "0");
    EXPECT_EQ(Text([](char* b) { return IntToText(-32768, b); }), "-32768");
    EXPECT_EQ(Text([](char* b) { return IntToText(32767, b); }), "32767");
    EXPECT_EQ(Text([](char* b) { return UIntToText(65535, b); }), "65535");
    EXPECT_EQ(Text([](char* b) { return LongToText(INT32_MIN, b); }), "-2147483648");
    EXPECT_EQ(Text([](char* b) { return LongToText(-2000000, b); }), "-2000000");
}

// HundredthsToText always shows two decimals, while FixedToText drops trailing zeros and then a
// bare point. So 850 gives "8.50", "8.5" as hundredths and "85" as tenths. The sign must survive a
// zero whole part, as in -5 giving "-0.05".
TEST(NumberText, HundredthsAndFixed) {
    struct Case {
        std::int32_t n;
        const char* hundredths;  // HundredthsToText
        const char* fixed100;    // FixedToText, hundredths
        const char* fixed10;     // FixedToText, tenths
    };
    const Case cases[] = {
        {1200, "12.00", "12", "120"},
        {1205, "12.05", "12.05", "120.5"},
        {850, "8.50", "8.5", "85"},
        {1250, "12.50", "12.5", "125"},
        {125, "1.25", "1.25", "12.5"},
        {5, "0.05", "0.05", "0.5"},
        {0, "0.00", "0", "0"},
        {-1205, "-12.05", "-12.05", "-120.5"},
        {-5, "-0.05", "-0.05", "-0.5"},
        {-32768, "-327.68", "-327.68", "-3276.8"},
        {INT32_MIN, "-21474836.48", "-21474836.48", "-214748364.8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text([&](char* b) { return HundredthsToText(c.n, b); }), c.hundredths) << c.n;
        EXPECT_EQ(Text([&](char* b) { return FixedToText(c.n, b, 1); }), c.fixed100) << c.n;
        EXPECT_EQ(Text([&](char* b) { return FixedToText(c.n, b, 0); }), c.fixed10) << c.n;
    }
}

// The second argument picks the scale: 0 gives tenths, 1 gives hundredths, so "12" at 0 is 120 and
// "8." at 1 is 800. Blanks may lead or follow the minus, but none may trail. Missing decimals
// count as zeros; extra decimals or a value outside 16 bits give kBadFixed.
TEST(NumberText, TextToFixedIsStrict) {
    struct Case {
        const char* text;
        int d;
        std::int16_t value;
    };
    const Case cases[] = {
        {" -12.5", 1, -1250}, {"12", 0, 120},     {"1x", 0, kBadFixed}, {"1x", 1, kBadFixed},
        {"- 3", 0, -30},      {"  8.00", 1, 800}, {"8.", 1, 800},       {".5", 0, 5},
        {"12.34", 0, kBadFixed},  // more decimals than asked for
        {"12.3", 1, 1230},    {"327.67", 1, 32767}, {"327.68", 1, kBadFixed}, {"-327.68", 1, -32768},
        {"99999999999", 0, kBadFixed},  // must not wrap into a plausible value
        {"6553.6", 0, kBadFixed},       // 65536 would wrap to 0 in 16 bits
        {"12 ", 0, kBadFixed},  {"1.2.3", 1, kBadFixed}, {"+1", 0, kBadFixed},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToFixed(c.text, c.d), c.value) << '"' << c.text << "\" d=" << c.d;
}

// Leading zeros do not change the value or switch to octal.
TEST(NumberText, DigitsToInt) {
    EXPECT_EQ(DigitsToInt("0"), 0);
    EXPECT_EQ(DigitsToInt("0042"), 42);
    EXPECT_EQ(DigitsToInt("32767"), 32767);
}

TEST(IntegerRoutines, MulDivFamily) {
    EXPECT_EQ(MulDiv32(2000, 100, 254), 787);  // truncating, unlike the platform's MulDiv
    EXPECT_EQ(MulDiv32(-201, 720, 300), -482);
    EXPECT_EQ(MulDiv32(-7, 1, 2), -3);
    EXPECT_EQ(MulDiv32(100000, 100000, 1000), 10000000);  // product beyond 32 bits is exact
    EXPECT_EQ(MulDiv32(INT32_MAX, INT32_MAX, 1), INT32_MAX);  // saturates
    EXPECT_EQ(MulDiv32(INT32_MIN, 2, 1), INT32_MIN);
    EXPECT_EQ(MulDiv32(5, 5, 0), 0);
    EXPECT_EQ(Div32(-7, 2), -3);
    EXPECT_EQ(Mod32(-7, 2), -1);
    EXPECT_EQ(Div32(7, 0), 0);
    EXPECT_EQ(Mod32(7, 0), 0);
    // The true quotient, 2147483648, is one more than 32 bits can hold, so it saturates; the
    // remainder is still exactly 0.
    EXPECT_EQ(Div32(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(Mod32(INT32_MIN, -1), 0);
    EXPECT_EQ(ShiftRight32(-7, 1), -4);  // arithmetic, not -7 / 2
    // Only the low five bits of the count matter, so 33 shifts by 1 and 256 becomes 128.
    EXPECT_EQ(ShiftRight32(256, 33), 128);
}

// ScaleRound(a, b, d) gives a * d / b, with the divisor in the middle, unlike MulDiv32. Halves
// round away from zero: 3 / 2 gives 2 and -3 / 2 gives -2. So 189 * 720 / 600 = 226.8 becomes 227.
TEST(IntegerRoutines, Rounding) {
    struct Scale {
        std::int32_t a, b, d, result;
    };
    const Scale scales[] = {
        {2000, 254, 100, 787},  {189, 600, 720, 227}, {50, 254, 720, 142}, {-201, 300, 720, -482},
        {1, 2, 1, 1},           {-1, 2, 1, -1},       {3, 2, 1, 2},        {-3, 2, 1, -2},
        {1, 3, 1, 0},           {7, 0, 5, 0},         {INT32_MAX, 1, 2, INT32_MAX},
    };
    for (const auto& s : scales) EXPECT_EQ(ScaleRound(s.a, s.b, s.d), s.result) << s.a << "*" << s.d << "/" << s.b;

    // Dots at a resolution become hundredths of a point, rounded to the nearest 25. For 51 dots at
    // 300 dpi, 51 * 7200 / 300 = 1224, which gives 1225. A zero resolution gives 0.
    EXPECT_EQ(RoundToQuarter(50, 300), 1200);
    EXPECT_EQ(RoundToQuarter(51, 300), 1225);
    EXPECT_EQ(RoundToQuarter(49, 300), 1175);
    EXPECT_EQ(RoundToQuarter(50, 0), 0);
    // Negative heights round like their positive twins.
    EXPECT_EQ(RoundToQuarter(-1220, 7200), -1225);
    // 1212 is 12 away from 1200 and 13 from 1225, so the nearer 1200 is taken, with its sign kept.
    EXPECT_EQ(RoundToQuarter(-1212, 7200), -1200);
    EXPECT_EQ(RoundToQuarter(-51, 300), -1225);

    // 12-point cell at 300 dpi (50 dots), width half the height: 25 dots.
    EXPECT_EQ(ComputePitch(1, 2, 50, 300), 25);
    // The height is scaled by the ratio of the first two arguments, 100 * 3 / 5 = 60. A zero
    // second argument gives 0, as the next check shows.
    EXPECT_EQ(ComputePitch(3, 5, 100, 600), 60);
    EXPECT_EQ(ComputePitch(1, 0, 50, 300), 0);
}

}  // namespace
}  // namespace morvexa
