// The numbers of the calibration on their own: the slider mapping, the two
// patterns, the palette, the texts and the record checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/kernel/dospath.h"
#include "utils/calibrate/tintarol.h"

namespace {

using namespace tintarol;
using win::BYTE;
using win::WORD;

// Calls the calculating functions directly, without starting the program, and compares them with
// numbers written out by hand. Slider positions and gammas are converted both ways, the star and
// bands are drawn into plain byte buffers, and palettes are built for chosen channels and ticks.
// The texts are checked for their encoding and against the accelerator letters. Last, records go
// through MakeRecord and back through TakeValues, which must accept a record whole or leave the
// values alone. The tests share no state.
TEST(CalibrationNumbers, SliderAndGammaBothWays) {
    struct {
        float gamma;
        int position;
    } to_slider[] = {{1.0f, 125}, {1.7f, 149}, {2.2f, 165}, {3.0f, 191}, {5.0f, 255}, {0.01f, 0}, {0.8f, 100}};
    for (const auto& r : to_slider) EXPECT_EQ(SliderFromGamma(r.gamma), r.position) << r.gamma;
    struct {
        int position;
        double gamma;
    } to_gamma[] = {{0, 0.01},    {100, 0.797402}, {101, 0.805276}, {125, 0.994252}, {127, 1.01},
                    {128, 1.03125}, {165, 2.1875}, {191, 3.0},      {255, 5.0}};
    // The expected gammas lie on two straight lines: 0.01 + p / 127 up to position 127, then 1 +
    // (p - 127) / 32. So 100 gives 0.01 + 0.787402 = 0.797402, and 165 gives 1 + 38 / 32 = 2.1875.
    for (const auto& r : to_gamma) EXPECT_NEAR(GammaFromSlider(r.position), r.gamma, 1e-6) << r.position;
    // Position 100 fails the 0.8 check, 101 passes; the default's position
    // gives another gamma, which is why an untouched slider keeps the stored one.
    EXPECT_LT(GammaFromSlider(100), 0.8);
    EXPECT_GE(GammaFromSlider(101), 0.8);
    EXPECT_NE(static_cast<float>(GammaFromSlider(SliderFromGamma(1.0f))), 1.0f);
}

TEST(CalibrationNumbers, StarRows) {
    // Filled with a value that is neither 0 nor the star's index, so a pixel DrawStar fails to
    // write is counted in `other` below.
    std::vector<BYTE> bits(kStarSide * kStarSide, 0x55);
    DrawStar(bits.data());
    auto row = [&](int r) {
        std::vector<int> cols;
        for (int c = 0; c < kStarSide; ++c)
            if (bits[static_cast<std::size_t>(r) * kStarSide + c] == kStarIndex) cols.push_back(c);
        return cols;
    };
    int total = 0, other = 0;
    for (BYTE b : bits) total += b == kStarIndex, other += b != kStarIndex && b != 0;
    EXPECT_EQ(total, 2590);
    EXPECT_EQ(other, 0) << "everything else is index 0";
    for (int r : {93, 94, 8}) EXPECT_TRUE(row(r).empty()) << r;
    EXPECT_EQ(row(9), (std::vector<int>{21, 78}));
    struct {
        int row, count, first, last;
    } runs[] = {{29, 42, 28, 71}, {30, 44, 28, 71}, {63, 90, 5, 94}, {64, 20, 40, 59}};
    for (const auto& r : runs) {
        const auto cols = row(r.row);
        // Must stop the test on a mismatch, since front() and back() on an empty row are
        // undefined.
        ASSERT_EQ(static_cast<int>(cols.size()), r.count) << r.row;
        EXPECT_EQ(cols.front(), r.first) << r.row;
        EXPECT_EQ(cols.back(), r.last) << r.row;
    }
    // Row 29 spans columns 28 to 71, which is 44 columns, yet holds 42 pixels; the gap is the
    // middle pair, 49 and 50.
    const auto r29 = row(29);
    EXPECT_EQ(std::count(r29.begin(), r29.end(), 49) + std::count(r29.begin(), r29.end(), 50), 0);
}

TEST(CalibrationNumbers, BandsAndTheirOffset) {
    std::vector<BYTE> bits(kBandStride * kBandHeight, 0x55);
    DrawBands(bits.data(), 0);
    const BYTE* even = bits.data();
    const BYTE* odd = bits.data() + kBandStride;
    // With offset 0, even rows hold |229 - 2k|: 229 at k = 0, 1 at both 114 and 115, then rising
    // to 3 at 116. Odd rows hold 229 minus that.
    EXPECT_EQ((std::vector<int>{even[0], even[1], even[2]}), (std::vector<int>{229, 227, 225}));
    EXPECT_EQ((std::vector<int>{even[114], even[115], even[116]}), (std::vector<int>{1, 1, 3}));
    EXPECT_EQ((std::vector<int>{odd[0], odd[1], odd[2]}), (std::vector<int>{0, 2, 4}));
    for (int row = 0; row + 1 < kBandHeight; ++row)
        for (int k = 0; k < kBandWidth; ++k)
            ASSERT_EQ(bits[row * kBandStride + k] + bits[(row + 1) * kBandStride + k], 229) << row << "," << k;
    EXPECT_EQ(even[230], 0);
    EXPECT_EQ(even[231], 0) << "the row's padding";
    // Every column shifts with the offset.
    std::vector<BYTE> moved(kBandStride * kBandHeight);
    // The shifted column wraps after 229: with offset 229, column 0 uses 229 and column 1 is back
    // at 0, so it equals the unshifted column 0.
    DrawBands(moved.data(), 229);
    EXPECT_EQ(moved[1], even[0]);
    std::vector<int> seq{0};
    // Each step subtracts 10, and a result below 0 restarts at 229 instead of wrapping by the
    // remainder: both 0 and 9 lead to 229.
    for (int i = 0; i < 24; ++i) seq.push_back(NextBandOffset(seq.back()));
    EXPECT_EQ(seq, (std::vector<int>{0, 229, 219, 209, 199, 189, 179, 169, 159, 149, 139, 129, 119,
                                     109, 99, 89, 79, 69, 59, 49, 39, 29, 19, 9, 229}));
}

TEST(CalibrationNumbers, PaletteOfBothPageKinds) {
    win::PALETTEENTRY p[256];
    auto grey = [&](int i) { return std::vector<int>{p[i].peRed, p[i].peGreen, p[i].peBlue}; };
    BuildPalette(kGrey, true, 0, 1.0f, 0, p);
    EXPECT_EQ(grey(115), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(grey(229), (std::vector<int>{254, 254, 254}));
    // Black 10 lifts entry 0 from 0 to 10, gamma 2.2 lifts the middle entry from 128 to 189, and
    // the top entry stays at 254.
    BuildPalette(kGrey, true, 10, 2.2f, 0, p);
    EXPECT_EQ(grey(0)[0], 10);
    EXPECT_EQ(grey(115)[0], 189);
    EXPECT_EQ(grey(229)[0], 254);
    // The channel's own component only.
    BuildPalette(kGreen, true, 10, 2.2f, 0, p);
    EXPECT_EQ(grey(115), (std::vector<int>{0, 189, 0}));
    // Black-level pages: all ramp entries black; entries above 230 black everywhere.
    BuildPalette(kRed, false, 100, 2.2f, 1, p);
    // Entry 230 is left out of both loops because it is the flashing one, and tick 1 is odd, so it
    // is lit here.
    for (int i = 0; i < 230; ++i) ASSERT_EQ(grey(i), (std::vector<int>{0, 0, 0})) << i;
    for (int i = 231; i < 256; ++i) ASSERT_EQ(grey(i), (std::vector<int>{0, 0, 0})) << i;
    // The flashing entry per channel, on odd ticks only, capped at 255.
    struct {
        int channel;
        WORD black;
        std::vector<int> odd;
    } flashes[] = {{kRed, 100, {163, 0, 0}}, {kGreen, 100, {0, 114, 0}}, {kBlue, 100, {0, 0, 200}},
                   {kBlue, 128, {0, 0, 255}}, {kGrey, 40, {40, 40, 40}},  {kRed, 128, {209, 0, 0}}};
    // Each channel scales its black level differently: blue doubles it, so 100 gives 200 and 128
    // would give 256 but is capped at 255, while grey keeps 40 as 40. The page kind must make no
    // difference.
    for (const auto& f : flashes) {
        for (bool gamma_page : {false, true}) {
            BuildPalette(f.channel, gamma_page, f.black, 1.0f, 3, p);
            EXPECT_EQ(grey(kStarIndex), f.odd) << f.channel << "/" << f.black;
            BuildPalette(f.channel, gamma_page, f.black, 1.0f, 4, p);
            EXPECT_EQ(grey(kStarIndex), (std::vector<int>{0, 0, 0}));
        }
    }
}

TEST(CalibrationNumbers, EveryTextInEveryLanguageAsWindows1252) {
    for (int lang = 0; lang < kLanguages; ++lang) {
        for (int id = 0; id < kTexts; ++id) {
            const std::string t = Text(lang, id);
            EXPECT_FALSE(t.empty()) << lang << "/" << id;
            // Unsigned, because a plain char may be signed and bytes from 0x80 up would then never
            // equal the constants below.
            for (unsigned char c : t) {
                // Bytes Windows-1252 leaves undefined, and what UTF-8 would leave behind.
                EXPECT_TRUE(c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D && c != 0xC3)
                    << lang << "/" << id << ": " << t;
            }
        }
        // Language 0 is the reference; a text equal to it in another language would be one left
        // untranslated.
        if (lang > 0) {
            for (int id : {0, 2, 7, 8, 9, 14, 20, 35}) EXPECT_NE(std::string(Text(lang, id)), Text(0, id)) << lang;
        }
    }
    // A hex escape takes in every hex digit that follows, so it ends here only because n is not
    // one. A following letter from a to f would need the literal split.
    EXPECT_EQ(std::string(Text(1, 16)), "Kalibration Gr\xFCn");
    EXPECT_EQ(std::string(Text(5, 4)), "&Bak\xE5t");
    EXPECT_NE(std::string(Text(0, 20)).find("values.  If"), std::string::npos) << "the double blanks stand";
    for (const char* line : {"", "0", "6", "7", "x1"}) EXPECT_EQ(LanguageOf(line), 0) << line;
    for (int d = 1; d <= 5; ++d) EXPECT_EQ(LanguageOf(std::to_string(d).c_str()), d);
    EXPECT_EQ(LanguageOf(nullptr), 0);
}

TEST(CalibrationNumbers, MnemonicsStandOnTheAcceleratorLetters) {
    // Texts of Standard, Advanced, Restore, Back, Next, Scroll and About, and
    // their places in the letter table (About, Scroll, Next, Back, Standard, Advanced, Restore).
    const struct {
        int text, letter;
    } pairs[] = {{1, 4}, {2, 5}, {3, 6}, {4, 3}, {5, 2}, {19, 1}, {21, 0}};
    for (int lang = 0; lang < kLanguages; ++lang) {
        for (const auto& p : pairs) {
            const std::string t = Text(lang, p.text);
            const auto amp = t.find('&');
            // Must stop the test: npos + 1 wraps to 0, and the lines below would then check the
            // text's first letter.
            ASSERT_NE(amp, std::string::npos) << lang << "/" << p.text;
            EXPECT_EQ(t.find('&', amp + 1), std::string::npos) << "one mnemonic: " << t;
            const char mark = static_cast<char>(win::dospath::fold_upper(static_cast<BYTE>(t[amp + 1])));
            EXPECT_EQ(mark, AcceleratorLetters(lang)[p.letter]) << lang << ": " << t;
        }
    }
}

std::vector<BYTE> AsBytes(const MonitorCalibration& r) {
    std::vector<BYTE> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

TEST(CalibrationNumbers, ValuesTakenOnlyWhenTheConversionsCanHoldThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct {
        const char* what;
        WORD black;
        float gamma;
        bool taken;
    } rows[] = {{"ordinary", 10, 2.2f, true},  {"black 128", 128, 1.0f, true},  {"black 129", 129, 1.0f, false},
                {"black 65535", 65535, 1.0f, false}, {"NaN", 0, nan, false},    {"infinite", 0, inf, false},
                {"zero", 0, 0.0f, false},          {"negative", 0, -1.0f, false}, {"7.0", 0, 7.0f, false},
                {"0.01", 0, 0.01f, true},          {"5.0", 0, 5.0f, true}};
    for (const auto& r : rows) {
        ChannelValues v[4];
        ChannelValues in[4];
        for (auto& c : in) c = {10, 2.2f, 165};
        // The bad channel is the third, so a reader that stored channels while checking them would
        // already have changed the first two.
        in[2] = {r.black, r.gamma, 0};  // one bad channel spoils the record
        const auto bytes = AsBytes(MakeRecord(in, false));
        EXPECT_EQ(TakeValues(bytes, v), r.taken) << r.what;
        if (!r.taken) {
            // A stored gamma of 2.2 would have put this slider at 165, so 125 shows that nothing
            // was written before the record was refused.
            EXPECT_EQ(v[0].slider, 125) << "defaults stay: " << r.what;
        }
    }
    ChannelValues v[4];
    auto good = AsBytes(MakeRecord(v, false));
    // The magic takes 4 bytes, the black levels 4 x 2 and the gammas 4 x 4, which makes 28; the
    // flag comes after them.
    EXPECT_FALSE(TakeValues(std::span<const BYTE>(good.data(), 27), v)) << "shorter than 28 bytes";
    EXPECT_TRUE(TakeValues(std::span<const BYTE>(good.data(), 28), v)) << "the flag is not read";
    good[3] = 'X';
    EXPECT_FALSE(TakeValues(good, v)) << "another magic";
}

}  // namespace
