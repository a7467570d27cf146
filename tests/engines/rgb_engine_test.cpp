// The RGB band engine (colour kinds 1 and 3), read back through the
// printer-data reader.
#include <cstring>

#include "driver/graphics/dither_tables.h"
#include "driver/core/modstate.h"
#include "tests/engines/fixture.h"

namespace enginetest {
namespace {

// A colour fixture: a gradient block, an L of pure colours, marks at the
// last column and row, white rows between.
void PaintColor(Device& d) {
    const int w = d.bm().bmWidth, h = d.bm().bmHeight;
    for (int y = 0; y < h; ++y) {
        if (y % 7 == 3) continue;  // white rows
        // The step is 1, 2 or 3 pixels depending on the row, so neighbouring rows differ and white
        // gaps fall between the coloured pixels.
        for (int x = 0; x < w; x += 1 + (y % 3)) {
            // Blocks of 13 x 5 pixels are left out, one in four along each line of blocks, which
            // gives runs of white inside the rows.
            if ((x / 13 + y / 5) % 4 == 0) continue;
            // The casts wrap modulo 256, so wide bands keep varying: at x = 300 the green value is
            // 255 - 300 = -45, stored as 211.
            d.Color(x, y, static_cast<BYTE>(x * 7 + y), static_cast<BYTE>(255 - x), static_cast<BYTE>(y * 11));
        }
    }
    // Drawn last, so that the final column and the final row hold ink whatever the loops above
    // skipped.
    d.Color(w - 1, 0, 0, 0, 0);
    d.Color(0, h - 1, 255, 0, 255);
}

// Kind 1 as the printer shows it: each plane dithered by the 600-dpi
// pattern at (page x, page y) of the row, 1 = full intensity.
void DitherExpected(std::vector<reader::Rgb>& band, int w, int h, bool landscape) {
    const auto& pat = morvexa::PatternForType(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            reader::Rgb& c = band[static_cast<std::size_t>(y) * w + x];
            // A landscape band's rows run along the page's X axis, so x and y change places before
            // the pattern is looked up. Both count from the band's own corner.
            const int px = landscape ? y : x, py = landscape ? x : y;
            const int t = pat.table[static_cast<std::size_t>(py % pat.height) * pat.width + px % pat.width];
            // A value equal to the threshold counts as full: with t = 128, 127 gives 0 and 128
            // gives 255. White stays white, since 255 reaches any threshold a byte can hold.
            c = {static_cast<BYTE>(c.r >= t ? 255 : 0), static_cast<BYTE>(c.g >= t ? 255 : 0),
                 static_cast<BYTE>(c.b >= t ? 255 : 0)};
        }
}

TEST(RgbEngine, PixelsAndPlanesReadBackAsTheBand) {
    struct Shape {
        int w, h;
        bool landscape;
    };
    // The width 333 is 41 bytes and 5 bits in a dithered plane, so its rows end inside a byte; 1
    // and 25 leave a single bit in the last one.
    const Shape shapes[] = {{333, 40, false}, {4676, 8, false}, {1, 9, false}, {25, 211, true}};
    for (int kind : {1, 3})
        for (int compression : {0, 2, 3, 9, 5})
            for (const Shape& s : shapes) {
                if (kind == 3 && s.landscape) continue;  // HP-GL/2 bands go out as portrait bands
                Device d(true, s.landscape);
                // Kind 3 is the HP-GL/2 page's raster; its white rows are sent
                // too, so the band reads back the same.
                d->page.wScreening = kind == 3 ? 1 : 0;
                d->page.bHpgl2 = kind == 3 ? 1 : 0;
                d->mode.bCompression = static_cast<BYTE>(compression);
                // Called once the mode and page settings are in place, because it may lower them
                // when memory fails (see FailedLineBufferLowersTheSettingsAndThePageStillPrints).
                morvexa::AllocColorPlaneBuffers(d.get());
                d.Band(s.w, s.h);
                PaintColor(d);
                const std::string what = "kind " + std::to_string(kind) + " setting " + std::to_string(compression) + " " +
                                         std::to_string(s.w) + "x" + std::to_string(s.h) + (s.landscape ? " landscape" : "") +
                                         (d.Huge() ? " huge" : "");
                // The lambda turns the snapshot into what the printer should show. Kind 1 is
                // dithered to full or no intensity per plane; kind 3 is left alone and must come
                // back with its 8-bit values intact.
                ExpectRoundTrip(d, 0, 100, what.c_str(), [&](std::vector<reader::Rgb>& band) {
                    if (kind == 1) DitherExpected(band, s.w, s.h, s.landscape);
                });
            }
}

TEST(RgbEngine, IdenticalRowsWithMethod9) {
    Device d(true);
    d->page.wScreening = 1;
    d->page.bHpgl2 = 1;  // kind 3
    d->mode.bCompression = 9;
    morvexa::AllocColorPlaneBuffers(d.get());
    d.Band(10, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) d.Color(x, y, 10, 20, 30);
    d->stream.xCursor = 0;
    const std::string b = SendBand(d);
    // Each search starts from the previous hit, which fixes the order: row 0 in PackBits, row 1 as
    // method 9 with no bytes, and row 2 as a bare *b0W, since method 9 is still selected.
    const std::size_t first = b.find("\033*b2m");
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = b.find("\033*b9m0W", first);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(b.find("\033*b0W", second + 1), std::string::npos);
    // The length 17 is passed because the configuration data holds a zero byte, at which a plain C
    // string would end: 6 characters of move, 5 of command and 6 of data.
    EXPECT_EQ(b.substr(0, 17), std::string("\033*p+0X\033*v6W\x00\x03\x08\x08\x08\x08", 17));
    EXPECT_NE(b.find(std::string("\033*rB\033*v6W\x00\x00\x08\x08\x08\x08", 14)), std::string::npos);
    EXPECT_EQ(d->hpgl.dwColorHpgl, 0xFF000000u);
}

TEST(RgbEngine, FailedLineBufferLowersTheSettingsAndThePageStillPrints) {
    for (int screening : {0, 1}) {
        Device d(true);
        d->page.wScreening = static_cast<std::int16_t>(screening);
        d->mode.bCompression = 9;
        d->mode.wHalftone = 259;
        // Only the allocation made here fails. The fault is cleared before the band is sent, so
        // what is tested afterwards is the effect of the lowered settings.
        win::memory_faults().global_alloc.fail_always();
        morvexa::AllocColorPlaneBuffers(d.get());
        win::memory_faults().global_alloc.clear();
        EXPECT_EQ(d->mode.bCompression, 0);
        EXPECT_EQ(d->mode.wHalftone, 257);
        if (screening) {
            EXPECT_EQ(d->page.wScreening, 0);  // kind 2: printed as kind 1
        }
        d.Band(300, 12);
        // Both passes of the loop expect the same dithered page, since a screening of 1 has been
        // set back to 0 by now.
        PaintColor(d);
        ExpectRoundTrip(d, 0, 0, "no line buffer",
                        [&](std::vector<reader::Rgb>& band) { DitherExpected(band, 300, 12, false); });
    }
}

TEST(RgbEngine, SameBandOverDifferentBufferContentsGivesTheSameBytes) {
    std::string first;
    for (BYTE garbage : {0x00, 0xA5}) {
        Device d(true);
        d->mode.bCompression = 9;
        d->mode.wHalftone = 259;
        morvexa::AllocColorPlaneBuffers(d.get());
        BYTE* line = static_cast<BYTE*>(win::GlobalLock(d->engine.hColorLine));
        // The line buffer is filled with a known pattern before any row is coded. If the engine
        // let bytes it had not written itself reach the output, the 0x00 and 0xA5 passes would
        // differ.
        std::memset(line, garbage, d->engine.cbColorLine2);
        win::GlobalUnlock(d->engine.hColorLine);
        d.Band(200, 10);
        // PaintColor draws nothing at random, so the two passes send the same picture and the
        // buffer contents are the only difference.
        PaintColor(d);
        d->stream.xCursor = 0;
        const std::string b = SendBand(d);
        if (first.empty()) first = b;
        else EXPECT_EQ(b, first);
    }
}

TEST(RgbEngine, DitherPhasesFollowTheReferenceFormulas) {
    // 300 dpi: the 8x8 table at (x mod 8, y mod 8), negative phases too.
    BYTE plane[20];
    // A ramp from 0 to 247 in steps of 13, so that the pixels fall on both sides of the
    // thresholds.
    for (int i = 0; i < 20; ++i) plane[i] = static_cast<BYTE>(i * 13);
    for (int x : {0, 5, -3})
        for (int y : {0, 7, -9}) {
            BYTE bits[3] = {};
            morvexa::DitherPlaneRow8x8(plane, bits, x, y, 20);
            for (int i = 0; i < 24; ++i) {
                // The remainder of a negative number is negative in C++, hence the second step: x
                // = -3 gives -3 + 8 = 5 and y = -9 gives -1 + 8 = 7, the same phase as (5, 7).
                const int t = morvexa::kDither8x8[((y % 8 + 8) % 8) * 8 + ((x + i) % 8 + 8) % 8];
                // The row's 20 pixels end inside the third byte; the four bits left over are
                // expected to be 1. Testing i first also keeps plane[i] within its array.
                const int want = i >= 20 ? 1 : plane[i] >= t;
                EXPECT_EQ((bits[i / 8] >> (7 - i % 8)) & 1, want) << x << "," << y << " pixel " << i;
            }
        }
    // 600 dpi types 3 to 5 and 99 count x from the table's end.
    for (int type : {0, 4, 99}) {
        const auto& p = morvexa::PatternForType(type);
        BYTE bits[3] = {};
        morvexa::DitherPlaneRowPattern(plane, bits, type, 7, -2, 20);
        // With a table 12 wide, for example, a start of 7 counted from the end is column 12 - 7 =
        // 5. When the width divides 7 the result is the width itself, which the remainder taken in
        // the loop brings back to 0.
        const int x = (type == 0) ? 7 : p.width - 7 % p.width;
        // Row -2 becomes height - 2, the last row but one of the table.
        const int row = ((-2) % p.height + p.height) % p.height;
        for (int i = 0; i < 20; ++i) {
            const int t = p.table[static_cast<std::size_t>(row) * p.width + (x + i) % p.width];
            EXPECT_EQ((bits[i / 8] >> (7 - i % 8)) & 1, plane[i] >= t) << type << " pixel " << i;
        }
    }
}

TEST(RgbEngine, ThresholdTablesKeepTheirGivenRowsShapeAndRange) {
    const auto& wide = morvexa::PatternForType(1);
    ASSERT_EQ(wide.width, 36);
    ASSERT_EQ(wide.height, 12);
    const BYTE first[36] = {0x0C, 0x62, 0xB7, 0xB0, 0x77, 0x3E, 0x40, 0x95, 0xEB, 0xE3, 0x9C, 0x2B,
                            0x37, 0x8C, 0xE2, 0xDB, 0x69, 0x02, 0x0B, 0x60, 0xB5, 0xAE, 0x75, 0x3C,
                            0x42, 0x97, 0xEC, 0xE5, 0x9E, 0x2C, 0x35, 0x8B, 0xE0, 0xD9, 0x67, 0x01};
    EXPECT_TRUE(std::equal(first, first + 36, wide.table.begin()));
    int count[256] = {};
    for (BYTE v : wide.table) {
        // With the >= comparison of the dither, thresholds from 1 to 254 keep a plane value of 0
        // at no intensity and 255 at full.
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 254);
        ++count[v];
    }
    int distinct = 0;
    for (int c : count) {
        if (c) ++distinct;
        // The 36 x 12 table has 432 entries. If each value present occurs exactly three times
        // there are 432 / 3 = 144 of them, the count checked next.
        EXPECT_TRUE(c == 0 || c == 3);
    }
    EXPECT_EQ(distinct, 144);
    const auto& tall = morvexa::PatternForType(5);
    EXPECT_EQ(tall.width, 12);
    EXPECT_EQ(tall.height, 36);
    const BYTE tallFirst[12] = {0x17, 0x33, 0x50, 0x42, 0x25, 0x09, 0x1B, 0x37, 0x53, 0x45, 0x29, 0x0C};
    EXPECT_TRUE(std::equal(tallFirst, tallFirst + 12, tall.table.begin()));
    for (BYTE v : tall.table) EXPECT_TRUE(v >= 1 && v <= 254);
    const auto& sq = morvexa::PatternForType(99);
    EXPECT_EQ(sq.width * sq.height, 256);
    EXPECT_EQ(sq.table[0], 0xFF);
    EXPECT_EQ(sq.table[15], 0x2B);
    // Only the lower bound is checked here: this table does hold 0xFF, in its first entry, so the
    // limit of 254 does not apply.
    for (BYTE v : sq.table) EXPECT_GE(v, 1);
}

}  // namespace
}  // namespace enginetest
