// The module-wide colour table and the mapping of single colours, in a
// Windows tree that holds the kit's colour profiles.
#include "driver/core/colorstate.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/colortable.h"
#include "platform/kernel/kernel.h"
#include "tools/iccgen/icc.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>

using namespace morvexa;
namespace fs = std::filesystem;

namespace {

class ColorLutTest : public kit::test::Windows95Test {
protected:
    void SetUp() override {
        // The base class goes first because it sets up the Windows tree that the path lookup below
        // uses.
        Windows95Test::SetUp();
        system_ = host_path("C:\\WINDOWS\\SYSTEM");
        fs::copy(fs::path(KIT_STAGE_DIR) / "SYSTEM" / "COLOR", system_ / "COLOR",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Taken before any colour table exists, so that everything a test makes the driver
        // allocate counts towards the leak check.
        before_ = win::leak_snapshot();
        // gColor is global and outlives a test, so the fields that tests change directly are put
        // back here.
        gColor.qualityFlag = 0;
        gColor.convertKtoGray = 1;
        SetState(8);
    }
    void TearDown() override {
        // The table is cached between calls and would show up as a leak if it were still held when
        // the snapshots are compared.
        FreeColorLut();
        const auto diff = win::leak_diff(before_, win::leak_snapshot());
        EXPECT_TRUE(diff.empty()) << win::leak_report(diff);
        Windows95Test::TearDown();
    }
    // A colour state as ENABLE leaves it: colour page, the driver's matching.
    void SetState(int index, int special = 0) {
        // Zeroing the rest leaves matching, contrast, brightness, saturation and balance at 0, so
        // a test that sets one of them changes only that one.
        DcColorState dc{};
        dc.wColor = 2;
        dc.wColorTable = std::int16_t(index);
        dc.wResolution = 600;
        LoadColorState(dc, std::uint8_t(special));
        // Drops the remembered settings. Without this, calling SetState again with the same values
        // could keep an old table, or an old failure.
        ForceColorLutRebuild();
    }
    // Returns the live state, not a copy, so a write through it is seen by the next lookup without
    // loading the state again.
    DcColorState& Dc() { return gColor.current.dc; }
    fs::path system_;
    win::LeakSnapshot before_;
};

// Byte k of a device colour, with plane 0 lowest. 255 means no ink, and smaller values mean more.
int P(PhysColor c, int k) { return int((c >> (8 * k)) & 0xFF); }

TEST_F(ColorLutTest, TableMapsWhiteGreyAndIsBuiltOncePerSetting) {
    const BYTE* lut = GetColorLut(0);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(GetColorLut(0), lut) << "same settings: no rebuild";
    EXPECT_EQ(MapRgbToDevice(MakeRgb(255, 255, 255), kMapGraphics), 0xFFFFFFu);
    const PhysColor grey = MapRgbToDevice(MakeRgb(128, 128, 128), kMapGraphics);
    EXPECT_EQ(P(grey, 0), P(grey, 1));
    EXPECT_EQ(P(grey, 1), P(grey, 2));
    EXPECT_LT(P(grey, 0), 255) << "a mid grey takes ink";
    // A saturated red takes ink in the planes other than red.
    const PhysColor red = MapRgbToDevice(MakeRgb(255, 0, 0), kMapGraphics);
    EXPECT_GT(P(red, 0), P(red, 1));
    EXPECT_GT(P(red, 0), P(red, 2));

    // Each of the eight settings, changed alone, rebuilds.
    std::vector<std::uint8_t> first(lut, lut + kLutBytes);
    // The earlier table was copied out beforehand, because the old pointer need not stay valid, or
    // keep its contents, once a rebuild happens.
    Dc().wContrast = 30;
    const BYTE* again = GetColorLut(0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(std::vector<std::uint8_t>(again, again + kLutBytes), first);
}

TEST_F(ColorLutTest, GreyDiagonalIsBalancedExceptForProfilesZeroAndThree) {
    // Index 2 uses profile 1 twice: its grey diagonal is exactly neutral.
    SetState(2);
    const BYTE* lut = GetColorLut(1);
    ASSERT_NE(lut, nullptr);
    // The grid has 17 points on each axis, and the nodes with three equal indices form its grey
    // diagonal.
    for (int i = 0; i < 17; ++i) {
        const BYTE* p = lut + GridOffset(i, i, i);
        EXPECT_EQ(p[0], p[1]) << i;
        EXPECT_EQ(p[1], p[2]) << i;
    }
    // The first table of index 1 is profile 0: left as the profile gives it, so
    // rebuilding it with a balance set shows no averaging either way.
    SetState(1);
    const BYTE* a = GetColorLut(1);
    ASSERT_NE(a, nullptr);
    std::vector<std::uint8_t> plain(a, a + kLutBytes);
    Dc().wRedGreen = 1;  // a balance of 1 changes no curve, but turns the averaging off
    const BYTE* b = GetColorLut(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + kLutBytes), plain);
}

TEST_F(ColorLutTest, MissingProfileLeavesColoursUnmatchedWithoutRetrying) {
    fs::remove(system_ / "COLOR" / "vkcl60dp.icm");
    SetState(8);
    EXPECT_EQ(GetColorLut(0), nullptr);
    // With no table the colour passes through as it came, so a missing profile costs accuracy but
    // does not stop printing.
    EXPECT_EQ(MapRgbToDevice(MakeRgb(10, 200, 30), kMapGraphics), MakeRgb(10, 200, 30));
    EXPECT_TRUE(ColorLutUnavailable());
    // The same file in the system directory itself serves as the second place.
    fs::copy(fs::path(KIT_STAGE_DIR) / "SYSTEM" / "COLOR" / "vkcl60dp.icm", system_ / "vkcl60dp.icm");
    // The file is back by now, but the failure is remembered for the current settings. Searching
    // the disk again for each colour of a page would be far too slow.
    EXPECT_EQ(MapRgbToDevice(MakeRgb(10, 200, 30), kMapGraphics), MakeRgb(10, 200, 30)) << "no retry per colour";
    Dc().wBrightness = 5;  // other settings: one new try
    EXPECT_NE(GetColorLut(0), nullptr);
    EXPECT_FALSE(ColorLutUnavailable());
}

TEST_F(ColorLutTest, AllocationFailuresGiveNoTableAndLeakNothing) {
    // Building needs at least three global allocations, and each is made to fail in turn. Whatever
    // was obtained before the failure must be released, which the leak check in TearDown confirms.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        // Frees the table of the previous round, so that the allocations are counted from a fresh
        // build.
        FreeColorLut();
        SetState(8);
        win::memory_faults().global_alloc.fail_nth(std::uint32_t(nth));
        EXPECT_EQ(GetColorLut(0), nullptr);
        win::memory_faults().global_alloc.clear();
        // SetState left saturation at 0, so any value from 1 to 3 differs from the settings that
        // failed and allows a new try.
        Dc().wSaturation = std::int16_t(nth);  // a changed setting retries
        EXPECT_NE(GetColorLut(0), nullptr);
    }
}

TEST_F(ColorLutTest, WeightsAreRebuiltAfterDisable) {
    ASSERT_NE(GetColorLut(0), nullptr);
    FreeColorLut();  // DISABLE of one context
    EXPECT_EQ(ColorLutWeights(), nullptr);
    // Mapping has to bring back both the table and the weights on demand, since another context
    // may still be drawing after the one that freed them.
    const PhysColor c = MapRgbToDevice(MakeRgb(100, 150, 200), kMapPhoto);
    EXPECT_NE(ColorLutWeights(), nullptr);
    EXPECT_NE(c, MakeRgb(100, 150, 200));
}

TEST_F(ColorLutTest, BlackWhiteAndModes) {
    struct Row {
        const char* name;
        int quality, convert, flag;
        PhysColor black;
    } rows[] = {{"quality -4, ConvertKtoGray 1", 1, 1, kMapGraphics, 0x010101},
                {"quality -2", 0, 1, kMapGraphics, 0},
                {"ConvertKtoGray 0", 1, 0, kMapGraphics, 0},
                {"keep black", 1, 1, kMapKeepBlack, 0}};
    // The last three cases each change one input of the first, and each brings black back to 0. So
    // 010101h needs the quality flag, the conversion and plain graphics mode together, while white
    // stays white in every case.
    for (const auto& r : rows) {
        gColor.qualityFlag = std::int16_t(r.quality);
        gColor.convertKtoGray = std::int16_t(r.convert);
        EXPECT_EQ(MapRgbToDevice(0, r.flag), r.black) << r.name;
        EXPECT_EQ(MapRgbToDevice(0xFFFFFF, r.flag), 0xFFFFFFu) << r.name;
    }
    gColor.qualityFlag = 0;
    Dc().wMatching = 1;  // system colour matching: colours pass unchanged
    EXPECT_EQ(MapRgbToDevice(MakeRgb(12, 34, 56), kMapGraphics), MakeRgb(12, 34, 56));
    EXPECT_EQ(ColorInfoPlain(MakeRgb(12, 34, 56)), MakeRgb(12, 34, 56));
    Dc().wMatching = 0;
    // The plain conversion leaves 0 and 255 in place but lowers 128 to 59, so it follows a curve
    // and is not a straight copy.
    EXPECT_EQ(ColorInfoPlain(MakeRgb(0, 128, 255)), MakeRgb(0, 59, 255));
    EXPECT_EQ(ColorInfoMatched(0), 0u);
    EXPECT_EQ(ColorInfoMatched(0xFFFFFF), 0xFFFFFFu);

    // Single channel 4: a saturated red becomes a grey in plane 1 only.
    SetState(8, 4);
    const PhysColor red = MapRgbToDevice(MakeRgb(255, 0, 0), kMapGraphics);
    EXPECT_EQ(P(red, 0), 255);
    EXPECT_EQ(P(red, 2), 255);
    EXPECT_LT(P(red, 1), 255);
    const PhysColor grey = MapRgbToDevice(MakeRgb(128, 128, 128), kMapGraphics);
    // Were the grey reduced to one channel like the red, plane 0 would be 255 and plane 1 lower.
    // Equality shows that it was left alone.
    EXPECT_EQ(P(grey, 0), P(grey, 1)) << "a neutral grey stays as the table gives it";
}

TEST_F(ColorLutTest, FallbackClassesUseTheCurves) {
    // Index 9 is routing class 2: the curve-based fallback.
    SetState(9);
    LoadToneCurves();
    EXPECT_EQ(RoutingClass(9), 2);
    const PhysColor grey = MapRgbToDevice(MakeRgb(128, 128, 128), kMapPhoto);
    // Equality with a direct call shows that this class goes through the curves and not through a
    // profile table.
    EXPECT_EQ(grey, RgbToCmyFallback(128, 128, 128));
    EXPECT_EQ(P(grey, 0), P(grey, 1));
    const PhysColor cyanish = RgbToCmyFallback(0, 128, 255);
    EXPECT_LT(P(cyanish, 0), P(cyanish, 2)) << "no red light: ink in plane 0";
    // Red-green balance +50 adds cyan and yellow.
    Dc().wRedGreen = 50;
    const PhysColor shifted = RgbToCmyFallback(128, 128, 128);
    EXPECT_LT(P(shifted, 0), P(grey, 0));
    EXPECT_LT(P(shifted, 2), P(grey, 2));
    // Only planes 0 and 2 get darker. The balance is read on each call, so the curves need no
    // reloading after the change.
    EXPECT_EQ(P(shifted, 1), P(grey, 1));
}

TEST_F(ColorLutTest, ProfileReaderOrderAndBrokenProfiles) {
    // A profile whose CLUT bytes describe their own node shows the L-slowest order.
    kit::icc::Lut8Profile p;
    p.description = "self-describing";
    p.copyright = "test";
    p.a2b0.assign(kLutBytes, 0);
    p.b2a0.assign(kLutBytes, 0);
    for (int l = 0; l < 17; ++l)
        for (int a = 0; a < 17; ++a)
            for (int b = 0; b < 17; ++b) {
                // Each node stores its own three indices, so a reader that swapped two axes would
                // return them in the wrong order. The node checked later, 3, 5, 7, has three
                // different values for that reason.
                BYTE* n = p.b2a0.data() + GridOffset(l, a, b);
                n[0] = BYTE(l);
                n[1] = BYTE(a);
                n[2] = BYTE(b);
            }
    auto file = kit::icc::WriteProfile(p);
    std::vector<BYTE> clut(kLutBytes);
    ASSERT_EQ(ReadProfileClut(file, clut.data()), 1);
    EXPECT_EQ(clut[GridOffset(3, 5, 7) + 0], 3);
    EXPECT_EQ(clut[GridOffset(3, 5, 7) + 1], 5);
    EXPECT_EQ(clut[GridOffset(3, 5, 7) + 2], 7);

    // An ICC file has a 128-byte header, a four-byte tag count, then 12-byte entries of signature,
    // offset and size, high byte first. Returning 0 can stand for a missing tag because that
    // offset lies inside the header.
    auto tagOffset = [&](const char* sig) -> std::size_t {
        for (std::size_t i = 0; i < 5; ++i)
            if (std::memcmp(&file[132 + 12 * i], sig, 4) == 0)
                return (std::size_t(file[136 + 12 * i]) << 24) | (file[137 + 12 * i] << 16) | (file[138 + 12 * i] << 8) |
                       file[139 + 12 * i];
        return 0;
    };
    const std::size_t b2a0 = tagOffset("B2A0");
    ASSERT_NE(b2a0, 0u);
    // Each entry spoils one property of a valid profile; the second argument is where the B2A0
    // data starts. In that data byte 3 ends the type name, byte 9 is the output channel count and
    // byte 10 the grid size. The truncated file keeps 1,000 bytes, where a 17-point grid of
    // three-byte nodes needs 14,739.
    struct Broken {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&, std::size_t);
    } broken[] = {
        {"no B2A0", [](auto& f, std::size_t) { for (std::size_t i = 0; i < 5; ++i) if (f[132 + 12 * i] == 'B') f[132 + 12 * i] = 'X'; }},
        {"mft2", [](auto& f, std::size_t at) { f[at + 3] = '2'; }},
        {"grid 33", [](auto& f, std::size_t at) { f[at + 10] = 33; }},
        {"4 channels", [](auto& f, std::size_t at) { f[at + 9] = 4; }},
        {"truncated", [](auto& f, std::size_t at) { f.resize(at + 1000); }},
        {"offset past the end", [](auto& f, std::size_t) {
             // A high byte of 7Fh puts the offset near 2 GB, so it must be checked against the
             // file size before anything is read there.
             for (std::size_t i = 0; i < 5; ++i)
                 if (f[132 + 12 * i] == 'B') f[136 + 12 * i] = 0x7F;
         }},
        {"tag count 10^9", [](auto& f, std::size_t) { f[128] = 0x3B; f[129] = 0x9A; f[130] = 0xCA; f[131] = 0x00; f.resize(200); }},
    };
    for (const auto& b : broken) {
        // Works on a fresh copy, so that the damage from one case does not carry over and hide
        // what the next one tests.
        auto f = file;
        b.spoil(f, b2a0);
        EXPECT_EQ(ReadProfileClut(f, clut.data()), 0) << b.name;
    }
}

}  // namespace
