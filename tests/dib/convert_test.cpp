// Pixel readers, span writers, screens, grey and steppers.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/graphics/dib.h"
#include "driver/graphics/dib_screens.h"
#include "driver/graphics/halftone.h"
#include "platform/module/resource.h"
#include "tests/dib/dib_fixture.h"

namespace morvexa::test {
namespace {

// Index 0 is black and index 1 white, so a 1-bit pixel value maps straight to its colour.
const std::vector<Rgb> kBw = {{0, 0, 0}, {255, 255, 255}};

// The runs a reader hands out for one row: (length, skip, red).
struct RunSeen {
    int n;
    bool skip;
    std::uint8_t red;
    bool operator==(const RunSeen&) const = default;
};
// Drives a reader by itself: set up, begin the row, then call read until it returns 0. Each call
// returns a run's length and leaves its colour in cv.run and its skip mark in cv.skip. The colour
// bitmap only serves as the destination that setup asks for.
std::vector<RunSeen> Runs(const Dib& d, int srcRow, int srcX, int count) {
    Memory m = MakeMemory(true, 64, 4);
    DibConversion cv;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(SetupDibConversion(cv, d.info(), d.bits(), d.info()->bmiHeader.biHeight, srcX, count,
                                 BandOf(m.bm), 0, kHalftoneMemory, 0),
              1);
    std::vector<RunSeen> out;
    DibBeginRow(cv, srcRow);
    int n;
    while ((n = cv.read(cv)) > 0) out.push_back({n, cv.skip, cv.run.c[0]});
    EndDibConversion(cv);
    return out;
}

using DibConvertTest = DibTest;

TEST_F(DibConvertTest, RunsOfEveryDepth) {
    // 16 zero bits then 16 one bits: two runs of 16.
    Dib one = MakeDib(1, 32, 1, kBw, [](int x, int) { return x < 16 ? 0u : 1u; });
    EXPECT_EQ(Runs(one, 0, 0, 32), (std::vector<RunSeen>{{16, false, 0}, {16, false, 255}}));
    // Unaligned start inside a byte.
    EXPECT_EQ(Runs(one, 0, 13, 6), (std::vector<RunSeen>{{3, false, 0}, {3, false, 255}}));
    // 4 bits: high nibble first.
    Dib four = MakeDib(4, 5, 1, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, [](int x, int) { return x == 0 ? 2u : 1u; });
    // The first pixel has index 2, whose red is 30, and the other four have index 1, red 20.
    // Swapped nibbles would put the 30 second.
    EXPECT_EQ(Runs(four, 0, 0, 5), (std::vector<RunSeen>{{1, false, 30}, {4, false, 20}}));
    // 8 bits with an index past the table: black.
    Dib eight = MakeDib(8, 4, 1, {{7, 0, 0}}, [](int x, int) { return x < 2 ? 0u : 200u; });
    EXPECT_EQ(Runs(eight, 0, 0, 4), (std::vector<RunSeen>{{2, false, 7}, {2, false, 0}}));
    // 16 bits 5-5-5: 7C00h is pure red (F8h).
    Dib sixteen = MakeDib(16, 3, 1, {}, [](int x, int) { return x < 2 ? 0x7C00u : 0x001Fu; });
    // Five one bits moved up by three give F8h, not FFh. 001Fh is pure blue, so its red is 0 and
    // it starts a new run.
    EXPECT_EQ(Runs(sixteen, 0, 0, 3), (std::vector<RunSeen>{{2, false, 0xF8}, {1, false, 0}}));
    // 24 bits: blue, green, red in memory.
    Dib rgb = MakeDib(24, 3, 1, {}, [](int x, int) { return x == 2 ? 0x123456u : 0xFF0000u; });
    // The pixel value reads as red, green, blue from the high byte down, so 123456h has red 12h.
    EXPECT_EQ(Runs(rgb, 0, 0, 3), (std::vector<RunSeen>{{2, false, 0xFF}, {1, false, 0x12}}));
}

TEST_F(DibConvertTest, BitfieldsScaleEachChannelFromItsMask) {
    // 5-6-5: green has six bits.
    Dib d = MakeDib(16, 1, 1, {}, [](int, int) { return 0x07E0u; }, 3, {0xF800, 0x07E0, 0x001F});
    Memory m = MakeMemory(true, 4, 1);
    DibConversion cv;
    ASSERT_EQ(SetupDibConversion(cv, d.info(), d.bits(), 1, 0, 1, BandOf(m.bm), 0, 0, 0), 1);
    DibBeginRow(cv, 0);
    ASSERT_EQ(cv.read(cv), 1);
    EXPECT_EQ(cv.run.c[0], 0);
    // Six one bits moved up by two give FCh. Read as 5-5-5, the same word would give green F8h and
    // red 08h, so this also shows that the masks are used.
    EXPECT_EQ(cv.run.c[1], 0xFC);
    EXPECT_EQ(cv.run.c[2], 0);
    EndDibConversion(cv);
}

// Each case spoils one property of a valid 8-bit, 4 x 4 bitmap, and setup must answer 0 instead of
// 1. The absurd header size would wrap if used as a 32-bit offset: FFFFFFF0h + 40 is 24.
TEST_F(DibConvertTest, HeadersThatLieAreRefused) {
    Memory m = MakeMemory(true, 8, 8);
    const BandBitmap dest = BandOf(m.bm);
    struct Case {
        const char* what;
        std::function<void(win::BITMAPINFOHEADER&)> edit;
    } cases[] = {
        {"short header", [](auto& h) { h.biSize = 12; }},
        {"absurd header size", [](auto& h) { h.biSize = 0xFFFFFFF0; }},
        {"negative width", [](auto& h) { h.biWidth = -4; }},
        {"zero width", [](auto& h) { h.biWidth = 0; }},
        {"negative height", [](auto& h) { h.biHeight = -4; }},
        {"two planes", [](auto& h) { h.biPlanes = 2; }},
        {"32 bits", [](auto& h) { h.biBitCount = 32; }},
        {"JPEG", [](auto& h) { h.biCompression = 4; }},
        {"RLE8 on 4 bits", [](auto& h) { h.biBitCount = 4; h.biCompression = 1; }},
        {"bitfields on 8 bits", [](auto& h) { h.biCompression = 3; }},
        {"RLE without a size", [](auto& h) { h.biCompression = 1; h.biSizeImage = 0; }},
    };
    for (const auto& c : cases) {
        // A fresh bitmap for each case, so that one edit cannot cause the refusal expected of
        // another.
        Dib d = MakeDib(8, 4, 4, kBw, [](int, int) { return 0u; });
        c.edit(d.header());
        DibConversion cv;
        EXPECT_EQ(SetupDibConversion(cv, d.info(), d.bits(), 4, 0, 4, dest, 0, 0, 0), 0) << c.what;
    }
    // biClrUsed of 1,000,000 reads 256 entries at most.
    Dib d = MakeDib(8, 4, 4, kBw, [](int, int) { return 1u; });
    d.header().biClrUsed = 1000000;
    // The count is held to what the depth can index: 256 for 8 bits and, with biClrUsed still at a
    // million, 16 for 4 bits below.
    EXPECT_EQ(DibColorEntries(d.header()), 256);
    d.header().biBitCount = 4;
    EXPECT_EQ(DibColorEntries(d.header()), 16);
}

// A reference RLE decoder written from the format's rules: index or -1 (skipped).
std::vector<std::vector<int>> ReferenceRle(const Bytes& c, int w, int h, bool four) {
    // Row 0 is the bottom row, as in the bitmap itself. Pixels that no code sets keep -1.
    std::vector<std::vector<int>> img(h, std::vector<int>(w, -1));
    int x = 0, y = 0;
    std::size_t p = 0;
    // x moves on even when the pixel falls outside, so a run that is too long is cut at the right
    // edge and never wraps into the next row.
    auto put = [&](int v) { if (x < w && y < h) img[y][x] = v; ++x; };
    while (p + 1 < c.size() && y < h) {
        int a = c[p], b = c[p + 1];
        p += 2;
        // In a 4-bit run the two nibbles alternate, high first: 4, 12h gives 1, 2, 1, 2.
        if (a) { for (int k = 0; k < a; ++k) put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b); continue; }
        if (b == 0) { ++y; x = 0; } else if (b == 1) break;
        else if (b == 2) { x += c[p]; y += c[p + 1]; p += 2; }
        else {
            int bytes = four ? (b + 1) / 2 : b;
            for (int k = 0; k < b; ++k) {
                // Tested before each pixel, so the pixels ahead of the cut stay drawn: 0, 200, 1,
                // 2, 3 yields three pixels and then stops.
                if (p + static_cast<std::size_t>(four ? k / 2 : k) >= c.size()) return img;  // codes cut short
                put(four ? ((k & 1) ? (c[p + k / 2] & 15) : (c[p + k / 2] >> 4)) : c[p + k]);
            }
            // Absolute runs are padded to an even number of bytes: three 8-bit pixels take 4
            // bytes, nine 4-bit pixels take 5 and skip 6.
            p += (bytes + 1) & ~1;
        }
    }
    return img;
}

TEST_F(DibConvertTest, RleLeavesSkippedPixelsAndStaysInsideUnderHostileCodes) {
    std::vector<Rgb> pal;
    // Red alone identifies the index, and blue is 0 in each entry, so no palette colour can be
    // mistaken for the ABh background.
    for (int i = 0; i < 16; ++i) pal.push_back({std::uint8_t(i * 16), std::uint8_t(i), 0});
    struct Case {
        const char* what;
        int bits;
        Bytes codes;
    } cases[] = {
        // A run, a delta, an absolute run, a mid-row end of line, end of bitmap.
        {"RLE8 well formed", 8, {3, 5, 0, 2, 2, 1, 0, 3, 7, 8, 9, 0, 0, 0, 2, 4, 0, 1}},
        {"RLE4 well formed", 4, {4, 0x12, 0, 2, 1, 1, 0, 3, 0x34, 0x50, 0, 0, 2, 0x66, 0, 1}},
        {"run past the row", 8, {200, 3, 0, 0, 2, 4, 0, 1}},
        {"delta past the image", 8, {1, 1, 0, 2, 250, 250, 5, 5, 0, 1}},
        {"no end", 8, {2, 2, 0, 0, 2, 3}},
        {"absolute run cut short", 8, {0, 200, 1, 2, 3}},
        {"RLE4 absolute past the row", 4, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0}},
    };
    // The first case, traced: 5 at x 0 to 2, a delta to x 5 on row 1, then 7 at x 5 while 8 and 9
    // fall past the width of 6, and finally two 4s at the start of row 2.
    for (const auto& c : cases) {
        const int w = 6, h = 3;
        Dib d = MakeRleDib(c.bits, w, h, pal, c.codes);
        Memory m = MakeMemory(true, w, h);
        // A fill that is neither black nor white makes untouched pixels visible; MakeMemory itself
        // fills with FFh.
        std::memset(m.bits.data(), 0xAB, m.bits.size());
        ASSERT_EQ(DEVICEBITMAPBITS(&m.bm, 0, 0, h, d.bits(), d.info(), nullptr, nullptr), h) << c.what;
        const auto ref = ReferenceRle(c.codes, w, h, c.bits == 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // DIB row y (bottom = 0) lands on bitmap row h - 1 - y.
                const Rgb got = MemoryPixel(m, x, h - 1 - y);
                const int v = ref[y][x];
                // A skipped pixel must still show the fill in all three planes.
                const Rgb want = v < 0 ? Rgb{0xAB, 0xAB, 0xAB} : Rgb{std::uint8_t(v * 16), std::uint8_t(v), 0};
                EXPECT_EQ(got, want) << c.what << " at " << x << "," << y;
            }
    }
}

// With both settings at 0, pure red gives 79. Contrast shifts the grey and the result is held to
// 0..255: 79 + 20 = 99, and 0 + 300 ends at 255. Brightness bends the middle and leaves the ends
// alone: 100 becomes 86 at 64 and 114 at -64, while 0 and 255 stay.
TEST_F(DibConvertTest, GreyWithContrastAndBrightness) {
    gColor.current.dc.wContrast = 0;
    gColor.current.dc.wBrightness = 0;
    EXPECT_EQ(DibGrey(255, 0, 0), 79);
    struct { int contrast, brightness, r, g, b, grey; } cases[] = {
        {20, 0, 255, 0, 0, 99}, {0, 64, 0, 0, 0, 0},     {0, 64, 255, 255, 255, 255},
        {0, 64, 100, 100, 100, 86}, {0, -64, 100, 100, 100, 114}, {300, 0, 0, 0, 0, 255},
        {-300, 0, 255, 255, 255, 0},
    };
    for (const auto& c : cases) {
        // DibGrey takes only the colour, so the settings must be in the shared state before the
        // call.
        gColor.current.dc.wContrast = static_cast<std::int16_t>(c.contrast);
        gColor.current.dc.wBrightness = static_cast<std::int16_t>(c.brightness);
        EXPECT_EQ(DibGrey(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)), c.grey)
            << c.contrast << " " << c.brightness;
    }
}

// A stepper splits a total over a number of steps so that the parts differ by at most one. For 3
// steps and a total of 10 the parts are two 3s and one 4; for 20 steps and 10, ten 0s and ten 1s.
TEST_F(DibConvertTest, SteppersAddUpToTheTotal) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{10, 20}, {20, 10}, {3, 10}, {7, 7}, {1, 5}, {40000, 65000}};
    for (auto [steps, total] : cases) {
        Stepper s;
        InitStepper(s, steps, total);
        std::uint64_t sum = 0;
        std::uint32_t lo = 0xFFFFFFFF, hi = 0;
        for (std::uint32_t i = 0; i < steps; ++i) {
            const std::uint32_t n = NextStep(s);
            sum += n;
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
        EXPECT_EQ(sum, total) << steps << "," << total;
        EXPECT_LE(hi - lo, 1u);
    }
}

TEST_F(DibConvertTest, ScreensHaveTheirSizesNestingAndGoldenRows) {
    for (const auto& s : dibscreen::kScreens) {
        const win::HRSRC r = win::FindResource(driver_, win::MAKEINTRESOURCE(s.id), win::MAKEINTRESOURCE(261));
        ASSERT_NE(r, 0) << s.id;
        // Fatal on a mismatch, because the loops below index all 256 levels of the resource.
        ASSERT_EQ(win::SizeofResource(driver_, r), dibscreen::ResourceBytes(s));
        const win::HGLOBAL h = win::LoadResource(driver_, r);
        const auto* p = static_cast<const std::uint8_t*>(win::LockResource(h));
        const int lb = dibscreen::LevelBytes(s);
        for (int i = 0; i < lb; ++i) {
            EXPECT_EQ(p[i], 0) << s.id;
            EXPECT_EQ(p[255 * lb + i], 0xFF) << s.id;
        }
        // A bit set at one level must stay set at the next. Lighter greys therefore only add white
        // pixels and never move them.
        for (int l = 0; l < 255; ++l)
            for (int i = 0; i < lb; ++i) ASSERT_EQ(p[l * lb + i] & ~p[(l + 1) * lb + i], 0) << s.id << " level " << l;
        win::FreeResource(h);
    }
    // Golden rows of 256 and 272 (row bytes of one level).
    const auto d = dibscreen::MakeScreen<8192>(dibscreen::kScreens[0]);
    const auto c = dibscreen::MakeScreen<8192>(dibscreen::kScreens[1]);
    // Joins the two bytes of a row with the left one on top, so bit 15 is pixel x = 0. A level of
    // a 16 x 16 screen takes 32 bytes.
    auto row = [](const auto& img, int level, int y) { return (img[level * 32 + 2 * y] << 8) | img[level * 32 + 2 * y + 1]; };
    // Level 1 lights two pixels: 0080h is x = 8 on row 7 and 8000h is x = 0 on row 15. These are
    // the two cells that share threshold 1.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(row(d, 1, y), y == 7 ? 0x0080 : y == 15 ? 0x8000 : 0) << y;
    EXPECT_EQ(row(d, 128, 0), 0x3333);
    EXPECT_EQ(row(d, 128, 2), 0xCCCC);
    EXPECT_EQ(row(d, 128, 14), 0xECCC);
    EXPECT_EQ(row(d, 254, 1), 0x7FFF);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(row(c, 1, y), y == 5 ? 0x0020 : y == 13 ? 0x2000 : 0) << y;
    EXPECT_EQ(row(c, 128, 0), 0x0F0F);
    EXPECT_EQ(row(c, 128, 4), 0xF0F0);
    EXPECT_EQ(row(c, 128, 12), 0xF8F0);
    EXPECT_EQ(row(c, 254, 1), 0xBFFF);
    // Every threshold of the 16x16 matrices 1..255, 1 twice.
    for (int id : {256, 272}) {
        // 256 cells share the 255 thresholds 1 to 255, so exactly one value must occur twice. No
        // cell has 0, which keeps level 0 all black.
        int seen[256] = {};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ++seen[dibscreen::Threshold(id, x, y)];
        EXPECT_EQ(seen[0], 0);
        EXPECT_EQ(seen[1], 2);
        for (int t = 2; t < 256; ++t) EXPECT_EQ(seen[t], 1) << id << " " << t;
    }
}

TEST_F(DibConvertTest, WriterAndPatternByHalftoneWord) {
    Memory mono = MakeMemory(false, 32, 4);
    Memory grey = MakeMemory(false, 8, 1);
    grey.bm.bmBitsPixel = 8;
    grey.bm.bmWidthBytes = 8;
    Dib d = MakeDib(8, 4, 1, kBw, [](int, int) { return 0u; });
    struct { WORD word; DibWriter writer; WORD id; } cases[] = {
        {0x0000, DibWriter::Screen16x16, 256}, {0x0010, DibWriter::Screen16x16, 272},
        {0xFE00, DibWriter::Screen32x16, 512}, {0xFE10, DibWriter::Screen32x16, 528},
        {0xFD00, DibWriter::Screen16x32, 513}, {0xFD10, DibWriter::Screen16x32, 529},
        {0xFF00, DibWriter::ScreenMemory, 256}, {0xFC10, DibWriter::Ordered, 0},
    };
    for (const auto& c : cases) {
        // Cleared so that the id checked below comes from this setup and is not left over from the
        // case before.
        gModule.halftone.wId = 0;
        DibConversion cv;
        ASSERT_EQ(SetupDibConversion(cv, d.info(), d.bits(), 1, 0, 4, BandOf(mono.bm), 0, c.word, 0), 1);
        EXPECT_EQ(cv.writer, c.writer) << std::hex << c.word;
        // An id of 0 in the table marks the ordered writer, which is checked by its set number
        // instead of a loaded screen.
        if (c.id) {
            EXPECT_EQ(gModule.halftone.wId, c.id) << std::hex << c.word;
        } else {
            EXPECT_EQ(cv.orderedSet, 1);
        }
    }
    // The direct-raster word on an 8-bit destination: grey bytes.
    DibConversion cv;
    ASSERT_EQ(SetupDibConversion(cv, d.info(), d.bits(), 1, 0, 4, BandOf(grey.bm), 0, 0x00D0, 0), 1);
    EXPECT_EQ(cv.writer, DibWriter::GreyBytes);
}

TEST_F(DibConvertTest, HalftoneCacheLoadsOnceAndKeepsItsPatternWhenAResourceIsMissing) {
    // An id of 0 makes the first call load. Without it a screen cached by an earlier test could
    // satisfy the call.
    gModule.halftone.wId = 0;
    LoadHalftonePattern(256, 8192);
    ASSERT_EQ(gModule.halftone.wId, 256);
    // Byte 0 belongs to level 0, which is all zero in the resource, so a second read would wipe
    // out this mark.
    gModule.halftone.abPattern[0] = 0x5A;  // a second call must not read again
    LoadHalftonePattern(256, 8192);
    EXPECT_EQ(gModule.halftone.abPattern[0], 0x5A);
    // A failed load must leave id and pattern as they were, so that the two still describe the
    // same screen.
    LoadHalftonePattern(777, 8192);  // no such screen
    EXPECT_EQ(gModule.halftone.wId, 256);
    EXPECT_EQ(gModule.halftone.abPattern[0], 0x5A);
}

// A grey ramp through each screen: the share of white pixels follows the
// grey, grey 0 is all black and 255 all white.
TEST_F(DibConvertTest, GreyRampThroughTheScreens) {
    gColor.current.dc = DcColorState{};
    gColor.current.dc.wColor = 1;
    // With 32 rows this gives each grey 1024 pixels, a whole number of tiles for the 16 x 16, 32 x
    // 16 and 16 x 32 screens.
    constexpr int kCols = 32;  // every grey over whole tiles
    std::vector<Rgb> greys;
    for (int i = 0; i < 256; ++i) greys.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    Dib ramp = MakeDib(8, 256 * kCols, 1, greys, [](int x, int) { return static_cast<std::uint32_t>(x / kCols); });
    for (WORD word : {WORD(0x0000), WORD(0x0010), WORD(0xFE00), WORD(0xFD10), WORD(0xFC00), WORD(0xFF00)}) {
        Memory m = MakeMemory(false, 256 * kCols, 32);
        DibConversion cv;
        ASSERT_EQ(SetupDibConversion(cv, ramp.info(), ramp.bits(), 1, 0, 256 * kCols, BandOf(m.bm), 0, word, 3), 1);
        for (int y = 0; y < 32; ++y) {
            // The same source row feeds all 32 destination rows, so the reader is restarted each
            // time, while DibBeginDestRow moves to the next output row.
            DibBeginRow(cv, 0);
            DibBeginDestRow(cv, y);
            DibCopyRow(cv);
        }
        EndDibConversion(cv);
        int last = -1;
        for (int g = 0; g < 256; g += 15) {
            int white = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < kCols; ++x) white += MemoryPixel(m, g * kCols + x, y).r ? 1 : 0;
            if (g == 0) {
                EXPECT_EQ(white, 0) << std::hex << word;
            }
            EXPECT_GE(white, last) << std::hex << word << " grey " << g;
            last = white;
            // Grey 120 should give about 120 * 1024 / 255 = 481 white pixels. The mask ignores
            // bits 4 to 7, so the wider tolerance goes to words of the form FCx0h, here FC00h.
            EXPECT_NEAR(white, g * 1024 / 255, (word & 0xFF0F) == 0xFC00 ? 96 : 16) << std::hex << word << " grey " << g;
        }
        int white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < kCols; ++x) white += MemoryPixel(m, 255 * kCols + x, y).r ? 1 : 0;
        // Checked exactly, because the tolerance in the loop would let a few black pixels pass at
        // full white.
        EXPECT_EQ(white, 1024) << std::hex << word;
    }
}

}  // namespace
}  // namespace morvexa::test
