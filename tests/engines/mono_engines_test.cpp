// The mono band engines, read back through the printer-data reader.
#include "tests/engines/fixture.h"

namespace enginetest {
namespace {

using morvexa::kMagicLandscape;

// An asymmetric fixture: an L at the left, a diagonal, marks in the last
// byte column and on the last row, and thirteen separated marks on one row.
void Paint(Device& d) {
    const int w = d.bm().bmWidth, h = d.bm().bmHeight;
    // The L's stem is column 0 down to row 39, with the foot on the stem's last row. On a band
    // shorter than 40 rows both clamp to the band, so a 5-row band has its foot on row 4 and
    // nothing is drawn outside the bitmap.
    for (int y = 0; y < std::min(h, 40); ++y) d.Ink(0, y);
    for (int x = 0; x < std::min(w, 17); ++x) d.Ink(x, std::min(h, 40) - 1);
    for (int k = 0; k < std::min(w, h); k += 3) d.Ink(k, k);
    d.Ink(w - 1, 0);
    d.Ink(w - 1, h - 1);
    // A band 4676 wide takes all thirteen marks (the last at 3600), one 1000 wide only four, at 0,
    // 300, 600 and 900.
    if (h > 50)
        for (int m = 0; m < 13 && m * 300 < w; ++m) d.Ink(m * 300, 50);
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1);
    // One random dot for each 500 pixels: 192 on a 1000 x 96 band, none on 1 x 5. Rng() is shared
    // by the whole program, so the dots depend on what was drawn before.
    for (int i = 0; i < w * h / 500; ++i) d.Ink(px(Rng()), py(Rng()));
}

struct EngineCase {
    const char* name;
    int compression;
};
constexpr EngineCase kEngines[] = {{"segments", 0}, {"adaptive", 2}, {"rows 3", 3}, {"rows 9", 9}, {"vendor fallback", 1}};

TEST(MonoEngines, EveryEngineReadsBackAsTheBand) {
    struct Shape {
        int w, h;
        bool landscape;
    };
    // Widths such as 203 and 37 end inside a byte. The last shape needs at least 585 bytes a row
    // for 130 rows, over 64 KB, so it takes the huge band layout.
    const Shape shapes[] = {{1000, 96, false}, {4676, 32, false}, {203, 70, false}, {1, 5, false},
                            {96, 4676, true},  {37, 301, true},  {4676, 130, false}};
    for (const EngineCase& e : kEngines) {
        if (e.compression == 1) continue;  // the vendor engine has its own decoder tests
        for (const Shape& s : shapes) {
            Device d(false, s.landscape);
            d->mode.bCompression = static_cast<BYTE>(e.compression);
            d.Band(s.w, s.h);
            Paint(d);
            const std::string what = std::string(e.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                     (s.landscape ? " landscape" : "") + (d.Huge() ? " huge" : "");
            ExpectRoundTrip(d, 0, 200, what.c_str());
        }
    }
}

TEST(MonoEngines, WhiteBandIsOneMove) {
    for (const EngineCase& e : kEngines) {
        Device d;
        d->mode.bCompression = static_cast<BYTE>(e.compression);
        d.Band(4676, 96);
        // From -1 the return to X 0 goes out as the absolute *p0X; the tests that start from 0 see
        // *p+0X instead. The 96 white rows then become a single relative move.
        d->stream.xCursor = -1;
        d->stream.yCursor = 500;
        const std::string bytes = SendBand(d);
        if (e.compression == 1) EXPECT_EQ(bytes, "") << e.name;  // blocks carry positions: nothing at all
        else EXPECT_EQ(bytes, "\033*p0X\033*p+96Y") << e.name;
    }
    Device l(false, true);
    // In landscape the axes trade places: Y is the one reset, and the strip's 96 columns, not its
    // 4676 rows, make the move, toward -X.
    l.Band(96, 4676);
    l->stream.yCursor = -1;
    EXPECT_EQ(SendBand(l), "\033*p0Y\033*p-96X");
}

TEST(MonoEngines, RowsEngineStartsBandsAndWhiteGapsWithPackBits) {
    Device d;
    d->mode.bCompression = 9;
    d.Band(64, 6);
    // The four inked rows hold the same 20 dots and rows 2 and 3 stay white, which gives the gap
    // its length of +2Y.
    for (int y : {0, 1, 4, 5})
        for (int x = 0; x < 40; x += 2) d.Ink(x, y);
    d->stream.xCursor = 0;
    const std::string b = SendBand(d);
    // Row 0 PackBits, row 1 equal to its seed (method 9, no bytes), the
    // white rows crossed, row 4 PackBits again, row 5 method 9.
    EXPECT_EQ(b.find("\033*p+0X\033*r1A\033*b2m"), 0u) << b;
    EXPECT_NE(b.find("\033*b9m0W"), std::string::npos);
    EXPECT_NE(b.find("\033*rB\033*p+2Y\033*r1A\033*b2m"), std::string::npos);
    EXPECT_EQ(d->raster.bRasterStarted, 0);
}

TEST(MonoEngines, ALongRowThenAShorterOneLeavesNoTailInTheSeed) {
    for (int compression : {2, 9}) {
        Device d;
        d->mode.bCompression = static_cast<BYTE>(compression);
        d.Band(800, 4);
        // Row 0 has ink out to column 798 while rows 1 and 2 stop before column 100. Bytes of row
        // 0 left in the seed would make row 3, whose single dot is at 790, come out wrong when it
        // is coded as a difference.
        for (int x = 0; x < 800; x += 3) d.Ink(x, 0);
        for (int x = 0; x < 100; x += 3) d.Ink(x, 1);
        for (int x = 0; x < 100; x += 5) d.Ink(x, 2);
        d.Ink(790, 3);
        ExpectRoundTrip(d, 0, 0, compression == 2 ? "adaptive" : "rows");
    }
}

TEST(MonoEngines, ThirteenMarksGiveTwelveSegments) {
    Device d;
    d.Band(4676, 1);
    // The marks stand 40 bytes apart, the last at column 3840. Twelve segments for thirteen marks
    // means that two neighbours share one.
    for (int m = 0; m < 13; ++m) d.Ink(m * 320, 0);
    d->stream.xCursor = 0;
    const std::string b = SendBand(d);
    std::size_t rows = 0, backs = 0;
    for (std::size_t at = 0; (at = b.find("\033*b", at)) != std::string::npos; ++at) ++rows;
    // A raster transfer leaves the cursor a row lower, so each segment after the first has to step
    // back up: 12 - 1 = 11.
    for (std::size_t at = 0; (at = b.find("\033*p-1Y", at)) != std::string::npos; ++at) ++backs;
    EXPECT_EQ(rows, 12u);
    EXPECT_EQ(backs, 11u);
    ExpectRoundTrip(d, 0, 0, "13 marks");
}

TEST(MonoEngines, MirroredRowsReverseBitsAndBytes) {
    Device d;
    d->page.wMediaType = 256;
    d.Band(64, 2);
    d.Ink(0, 0);
    d.Ink(9, 1);
    d->stream.xCursor = 0;
    const std::string b = SendBand(d);
    // Row 0: pixel 0 becomes pixel 63, the last bit of the 8th byte.
    const std::string row0 = std::string("\033*p+56X\033*r1A\033*b0m1W") + '\x01';
    // The seven white bytes now in front of the dot become the 56-dot move, and only the byte 0x01
    // is sent.
    EXPECT_NE(b.find(row0), std::string::npos);
}

TEST(MonoEngines, NoWorkMemoryFallsBackToSegmentsWithTheSamePage) {
    for (int compression : {1, 2}) {
        Device a, b;
        for (Device* d : {&a, &b}) {
            (*d)->mode.bCompression = static_cast<BYTE>(compression);
            d->Band(2000, 64);
            for (int y = 0; y < 64; y += 2) d->Ink(y * 7, y);
        }
        // Device b asks for the segments engine outright and so gives the bytes that a, refused
        // its work memory, has to match.
        b->mode.bCompression = 0;
        auto& faults = win::memory_faults();
        faults.global_alloc.fail_always();
        const std::string failed = SendBand(a);
        // The fault setting is global, so it is lifted before b is sent; b must run with memory
        // available.
        faults.global_alloc.clear();
        const std::string plain = SendBand(b);
        EXPECT_EQ(failed, plain) << compression;
    }
}

}  // namespace
}  // namespace enginetest
