// Numbers of HP-GL/2: the formatter, the PE encoding, the initialisation
// strings and the page set-up.
#include <random>

#include "driver/core/stream.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

// Fractions are cut, not rounded, and lose their leading zero: one dot at 300 is 25.4 / 300 =
// 0.08467, written ".0846". Likewise %n turns one dot at 600 into 1016 / 600 = 1.69, written "1".
// %w adds 0.762 per dot at 300 to a base of 8.5, so 3 dots give 10.7860; at 600 the step is half
// that.
TEST(HpglFormat, NumbersInEveryForm) {
    const struct {
        const char* format;
        int resolution;
        std::int32_t value;
        const char* text;
    } cases[] = {
        {"%m", 300, 1, ".0846"},    {"%m", 600, 1, ".0423"},     {"%m", 300, 300, "25.4000"},
        {"%n", 300, 300, "1016"},   {"%n", 300, 0, "0"},         {"%n", 600, 1, "1"},
        {"%w", 300, 1, "9.2620"},   {"%w", 600, 1, "8.8810"},    {"%w", 300, 3, "10.7860"},
        {"%d", 300, -32768, "-32768"}, {"%ld", 300, 100000, "100000"}, {"%5d", 300, 7, "7"},
        {"PW%m,%%", 300, 2, "PW.1693,%"},
    };
    for (const auto& c : cases) {
        char out[64];
        FormatHpgl(out, sizeof out, c.resolution, c.format, {c.value});
        EXPECT_STREQ(out, c.text) << c.format << " " << c.value;
    }
    char out[64];
    FormatHpgl(out, sizeof out, 300, "%s/%c/%d", {"ab", 'x', 5});
    EXPECT_STREQ(out, "ab/x/5");
    // An argument of the wrong kind, or none, writes "?" and reads nothing.
    FormatHpgl(out, sizeof out, 300, "%s %d %d", {5, "x"});
    // The 5 refused by %s is still there for the first %d, and the second %d then refuses "x".
    EXPECT_STREQ(out, "? 5 ?");
    // The size counts the terminating zero, so 4 leaves room for three digits.
    FormatHpgl(out, 4, 300, "%d", {123456});
    EXPECT_STREQ(out, "123");
}

// The magnitude is doubled and a negative number adds one; the result goes out in base 64, lowest
// digit first. Each digit is offset by 0x3F, the last by 0xBF, which marks the end. For 100: 200 =
// 8 + 3 * 64, giving 0x47, 0xC2. For -32: 65 = 1 + 1 * 64, giving 0x40, 0xC0.
TEST(HpglFormat, PeNumbersByHand) {
    const struct {
        std::int32_t v;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, {0xBF}},       {1, {0xC1}},       {-1, {0xC2}},          {31, {0xFD}},
        {32, {0x3F, 0xC0}}, {-32, {0x40, 0xC0}}, {100, {0x47, 0xC2}},  {1000, {0x4F, 0xDE}},
        {-1000, {0x50, 0xDE}}, {3075, {0x45, 0x5F, 0xC0}}, {4095, {0x7D, 0x7E, 0xC0}},
        {-4096, {0x40, 0x3F, 0xC1}}, {32767, {0x7D, 0x7E, 0xCE}}, {-32768, {0x40, 0x3F, 0xCF}},
        // Beyond 16 bits (H - y and deltas near the edges): more groups.
        {65534, {0x7B, 0x7E, 0xDE}},  {-65534, {0x7C, 0x7E, 0xDE}},  {1 << 20, {0x3F, 0x3F, 0x3F, 0xC7}},
    };
    for (const auto& c : cases) {
        BYTE b[kPeNumberMax];
        const int n = EncodePeNumber(c.v, b);
        EXPECT_EQ(std::vector<BYTE>(b, b + n), c.bytes) << c.v;
    }
}

TEST_F(HpglTest, PePointsReadBackXFirst) {
    PDEVICE* p = Device();
    // A fixed seed keeps the 500 pairs the same on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::pair<int, int>> pairs;
    HpglPrintf(p, "PE");
    for (int i = 0; i < 500; ++i) {
        const int x = d(rng), y = d(rng);
        pairs.push_back({x, y});
        // The encoder takes y before x, yet the reader must find x first in the stream.
        EncodePolylinePoint(p, y, x);
    }
    HpglPrintf(p, ";");
    const std::string bytes = Take();
    const std::string job = "\x1B" "E" + bytes;
    const auto list = reader::tokenize(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
    ASSERT_TRUE(list.ok) << reader::format_error(list.error);
    // The reset added here, the switch into HP-GL/2 and one PE holding all the points; the index 2
    // below depends on this.
    ASSERT_EQ(list.tokens.size(), 3u);
    const auto& pts = list.tokens[2].hpgl.points;
    ASSERT_EQ(pts.size(), pairs.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(pts[i].x, pairs[i].first);
        EXPECT_EQ(pts[i].y, pairs[i].second);
    }
}

TEST_F(HpglTest, InitialisationStringsAndLastOperationForgotten) {
    const std::string mono =
        "INWU0PP1PW0,0PW0,1UL1,60,40UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5UL3,40,25,10,25"
        "UL4,35,15,10,15,10,15LT0,10,1LTLA1,4,2,1SP1TR0";
    const std::string colour =
        "INNP256;WU0PP1PC0,0,0,0;PW0,0PC1,255,0,0;PW0,1PC2,0,255,0;PW0,2PC3,255,255,0;PW0,3PC4,0,0,255;"
        "PW0,4PC5,255,0,255;PW0,5PC6,0,255,255;PW0,6PC7,255,255,255;PW0,7PC8,0,0,0;PW0,8UL1,60,40"
        "UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5UL3,40,25,10,25UL4,35,15,10,15,10,15LT0,10,1LTLA1,4,2,1SP0TR0";
    // The lengths guard the expected strings themselves against a slip in editing.
    ASSERT_EQ(mono.size(), 131u);
    ASSERT_EQ(colour.size(), 286u);
    for (int c : {1, 2}) {
        PDEVICE* p = Device(c);
        // Planted so that the -1 checked below can only come from SendHpglInit.
        p->text.wLastRop = 240;
        SendHpglInit(p);
        EXPECT_EQ(Take(), "\x1B%0B" + (c == 2 ? colour : mono)) << c;
        EXPECT_EQ(p->text.wLastRop, -1);
    }
}

TEST_F(HpglTest, PageSetUpAt300And600) {
    PDEVICE* p = Device(1, 300);
    BeginHpglPage(p, 1);
    // Letter: 2400 x 3150 dots printable; an 11-inch sheet takes one decipoint off.
    EXPECT_EQ(Take(), "\x1B*r0F\x1B*p0x0Y\x1B*c5760x7559Y\x1B*c0T\x1B*t3J\x1B%0BIP0,0,1016,1016SC0,300,0,300;");
    p = Device(2, 600);
    // Only the sheet height changes; the printable height stays 6300, which at 600 dpi is again
    // 7560 decipoints.
    p->rcPaper.cyPaper = 8400;  // 14 inches: no correction
    BeginHpglPage(p, 1);
    EXPECT_EQ(Take(), "\x1B*r0F\x1B*p0x0Y\x1B*c5760x7560Y\x1B*c0T\x1B*t3J\x1B%0BIP0,0,1016,1016SC0,600,0,600;");
}

TEST_F(HpglTest, EscapesActOnlyOnTheirInputs) {
    PDEVICE* p = Device();
    std::int16_t in = 3, out[2] = {-1, -1};
    EXPECT_EQ(HandleHpglEscape(p, 4099, &in, out), 1);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 0);
    in = 4;
    EXPECT_EQ(HandleHpglEscape(p, 4099, &in, out), 1);
    EXPECT_EQ(out[0], 1500);
    in = 5;
    EXPECT_EQ(HandleHpglEscape(p, 4099, &in, out), 0);
    EXPECT_EQ(HandleHpglEscape(p, 4099, &in, nullptr), 0);
    in = 1;
    // Both calls pass 1 but return 0 and then 1, so here a 0 does not mean the input was refused.
    EXPECT_EQ(HandleHpglEscape(p, 4102, &in, nullptr), 0);
    EXPECT_EQ(HandleHpglEscape(p, 4102, &in, nullptr), 1);
    in = 2;
    EXPECT_EQ(HandleHpglEscape(p, 4104, &in, nullptr), 1);
    in = 5;
    EXPECT_EQ(HandleHpglEscape(p, 4104, &in, nullptr), 0);
    // The refused 5 leaves the mode set by the call before it.
    EXPECT_EQ(p->hpgl.wPolyMode, 2);
    const win::GRECT r{10, 20, 110, 220};
    EXPECT_EQ(HandleHpglEscape(p, 4108, &r, nullptr), 1);
    EXPECT_EQ(p->hpgl.bWindow, 2);
    // Without input every code returns 0, even the four that work above; the other codes return 0
    // with input too.
    for (std::int16_t e = 4096; e <= 4109; ++e) {
        EXPECT_EQ(HandleHpglEscape(p, e, nullptr, out), 0) << e;
        if (e != 4099 && e != 4102 && e != 4104 && e != 4108) {
            EXPECT_EQ(HandleHpglEscape(p, e, &in, out), 0) << e;
        }
    }
    // Of all these calls only the window reaches the stream, its y values counted from the bottom:
    // 3150 - 20 = 3130 and 3150 - 220 = 2930.
    EXPECT_EQ(Text(Take()), "ESC%0B IW10,3130,110,2930");
}

}  // namespace
}  // namespace morvexa::test
