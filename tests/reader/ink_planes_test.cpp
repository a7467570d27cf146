// The ink planes 1026.1 to 1026.4 and the landscape blocks of 1026 and 2048,
// read from hand-made bytes written from the printer's rules.
#include "host/reader/ink_planes.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using readertest::Bytes;
using readertest::Job;

Bytes plane_row(const Bytes& coded, std::size_t bytes, bool codec_b, bool group_start, bool& ok, std::string& why) {
    std::size_t k = 0;
    Bytes row;
    ok = reader::decode_plane_row(readertest::span_of(coded), k, bytes, codec_b, group_start, row, why);
    if (ok) {
        EXPECT_EQ(k, coded.size()) << "bytes left over";
    }
    return row;
}

TEST(InkPlaneCodecs, TokensAndUnitsDecodeToTheirPixels) {
    const Bytes u5 = {0x12, 0x34, 0x56, 0x78, 0x9A};
    struct Case {
        const char* what;
        bool codec_b, group;
        Bytes coded;
        Bytes row;
    };
    auto rep = [](Bytes unit, int n) {
        Bytes r;
        for (int i = 0; i < n; ++i) r.insert(r.end(), unit.begin(), unit.end());
        return r;
    };
    const Case cases[] = {
        // The worked fixtures of both codecs.
        {"A full run and a partial", false, true, {0x00, 0x09, 0xC2, 0x48}, {0xEE, 0xE8, 0x00, 0x00, 0x00}},
        {"A run across pixel 9 to 0", false, false, {0xC1, 0xB9}, {0xE6, 0x00, 0x00, 0x00, 0xEE}},
        {"A partial alone", false, false, {0xC2, 0x84}, {0x00, 0x00, 0xA0, 0x00, 0x00}},
        {"A three double units", false, false, {0xCE, 0x84}, rep({0x00, 0x00, 0xA0, 0x00, 0x00}, 6)},
        {"B two full halves", true, true, {0x00, 0x0B, 0x8C, 0x90}, {0xEE, 0x40, 0xE0}},
        {"B partials only", true, false, {0x94, 0xCE}, {0x06, 0x00, 0x0C}},
        // Literals count bytes times 8; A0h/B0h are words of 0000h/EEEEh.
        {"literal of 3 bytes", false, false, {0x00, 0x18, 1, 2, 3}, {1, 2, 3}},
        {"zero and full words", true, false, {0xA0, 0x02, 0xB0, 0x01}, {0, 0, 0, 0, 0xEE, 0xEE}},
        {"word run over 255", false, false, {0xA1, 0x00}, Bytes(512, 0)},
        {"A repeat of U", false, false, {0x82, 0x12, 0x34, 0x56, 0x78, 0x9A}, rep(u5, 4)},
        {"B repeat of U", true, false, {0xD1, 0x12, 0x34, 0x56}, rep({0x12, 0x34, 0x56}, 2)},
        // C0h form, r = 1 (b1 bit 7) and r = 2: both halves of half code 38h
        // (all full) and 13h (the 2nd pixel full, level 6 on the next one).
        {"B half-code repeat", true, false, {0xC0, 0xB8}, rep({0xEE, 0xEE, 0xEE}, 2)},
        {"B half code with partial", true, false, {0xC1, 0x13}, rep({0x0E, 0x60, 0xE6}, 4)},
    };
    for (const Case& c : cases) {
        bool ok;
        std::string why;
        const Bytes got = plane_row(c.coded, c.row.size(), c.codec_b, c.group, ok, why);
        ASSERT_TRUE(ok) << c.what << ": " << why;
        EXPECT_EQ(got, c.row) << c.what;
    }
}

TEST(InkPlaneCodecs, MalformedRowsStopWithAReason) {
    struct Case {
        const char* what;
        bool codec_b, group;
        Bytes coded;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"group without marker", false, true, {0x00, 0x10, 1, 2}, 2},
        {"B marker under codec A", false, true, {0x00, 0x0B, 0x00, 0x10, 1, 2}, 2},
        {"literal count not a multiple of 8", false, false, {0x00, 0x09, 1}, 1},
        {"unit base 100", false, false, {0xC0, 0x64}, 5},
        {"token past the row end", false, false, {0xA0, 0x03}, 4},
        {"repeat past the row end", false, false, {0x81, 1, 2, 3, 4, 5}, 5},
        {"B half with a level and no full pixel", true, false, {0x80, 0x01}, 3},
        {"B two partials in one half", true, false, {0x9C, 0x40}, 3},
        {"E0 is no token", true, false, {0xE0, 0x01}, 2},
        {"A zero repeat", false, false, {0x80, 1, 2, 3, 4, 5}, 10},
        {"cut", false, false, {0x00, 0x20, 1}, 4},
    };
    for (const Case& c : cases) {
        bool ok;
        std::string why;
        plane_row(c.coded, c.bytes, c.codec_b, c.group, ok, why);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(InkPlaneCodecs, UnitMasksRunInAscendingOrder) {
    // Base 10 is pixel 9 alone, 11 pixel 8, 12 pixels 8-9, 13 pixel 7, 99 pixels 0-8.
    struct Case {
        unsigned code;
        const char* pixels;  // as hex digits
    };
    const Case cases[] = {{10, "000000000E"}, {11, "00000000E0"}, {12, "00000000EE"}, {13, "0000000E00"},
                          {99, "EEEEEEEEE0"}, {99 + 6 * 128, "EEEEEEEEEC"}, {12 + 128, "20000000EE"}, {0x7F, ""},
                          {3 + 7 * 128, "000E000000"}};
    for (const Case& c : cases) {
        std::uint8_t px[10];
        const bool ok = reader::unit_a_pixels(c.code, px);
        std::string s;
        for (std::uint8_t p : px) s += "0123456789ABCDEF"[p];
        if (std::string(c.pixels).empty()) {
            EXPECT_FALSE(ok) << c.code;
            continue;
        }
        ASSERT_TRUE(ok) << c.code;
        // A level goes to the pixel after the run (base 12: runs 8-9, then 0).
        EXPECT_EQ(s, c.pixels) << c.code;
    }
    int valid = 0;
    for (unsigned code = 0; code < 0x400; ++code) {
        std::uint8_t px[10];
        valid += reader::unit_a_pixels(code, px);
    }
    EXPECT_EQ(valid, 100 * 8);  // bases 0-99 at every level
}

// ---- whole jobs ----

// A job with the printer's screening mode: A4 at `units` (portrait or
// landscape) and the engine-style bytes.
Job ink_job(const std::string& aptmode, int units, bool landscape = false) {
    Job j;
    j.data({0}).uel().raw("@PJL \r\n@PJL JOB NAME=\"t\"\r\n");
    if (!aptmode.empty()) j.raw("@PJL SET APTMODE = " + aptmode + "\n");
    j.raw("@PJL ENTER LANGUAGE=PCL\n");
    j.esc("E").esc("&u" + std::to_string(units) + "D");
    j.esc(landscape ? "&l1o26a1e46F" : "&l0o26a4d1e45F");
    return j.esc("*t" + std::to_string(units) + "R");
}

void end_job(Job& j) {
    j.raw("\f");
    j.trailer();
}

// ESC*b1026.<ink>M and one block: header (x, y, rows, words) and data.
void ink_block(Job& j, int ink, unsigned x, unsigned y, unsigned rows, unsigned words, const Bytes& data) {
    j.esc("*b1026." + std::to_string(ink) + "M");
    j.esc("*b" + std::to_string(data.size() + 9) + "W");
    const unsigned n = unsigned(data.size()) + 7;
    j.data({int(n >> 8), int(n & 255), int(x >> 8), int(x & 255), int(y >> 8), int(y & 255), int(rows), int(words >> 8),
            int(words & 255)});
    j.data(data);
}

reader::Rgb at(const reader::JobResult& r, int x, int y) { return r.pages.at(0).raster.get(x, y); }

std::string rgb(reader::Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST(InkPlanes, FourBitInksCompositeAsPrintedColours) {
    // 600 units, A4 portrait (offsets 142, 150): device column d is page x
    // d + 100 - 142, device row y is page y y + 100 - 150. Four pixels a
    // row (one word, four bits a pixel), one row: page (10..13, 20).
    const unsigned x = (10 + 42) * 4, y = 20 + 50;
    Bytes c = {0x00, 0x09, 0x00, 0x10, 0xE7, 0x0E}, m = {0x00, 0x09, 0x00, 0x10, 0x00, 0xEE},
          ye = {0x00, 0x0B, 0x00, 0x10, 0x00, 0x0E};
    Bytes k = {0x00, 0x10, 0x70, 0x00};  // word codec: one literal word
    for (bool black_first : {false, true}) {
        Job j = ink_job("ON4", 600);
        if (black_first) ink_block(j, 1, x, y, 1, 1, k);
        ink_block(j, 2, x, y, 1, 1, c);
        ink_block(j, 3, x, y, 1, 1, m);
        ink_block(j, 4, x, y, 1, 1, ye);
        if (!black_first) ink_block(j, 1, x, y, 1, 1, k);
        end_job(j);
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        // pixel 0: cyan 14, black 7; 1: cyan 7; 2: magenta 14, cyan 0; 3: cyan, magenta, yellow full.
        EXPECT_EQ(rgb(at(r, 10, 20)), "0,128,128") << black_first;
        EXPECT_EQ(rgb(at(r, 11, 20)), "128,255,255") << black_first;
        EXPECT_EQ(rgb(at(r, 12, 20)), "255,0,255") << black_first;
        EXPECT_EQ(rgb(at(r, 13, 20)), "0,0,0") << black_first;
        EXPECT_EQ(r.pages[0].raster.ink_pixels(), 4u);
        EXPECT_FALSE(r.has_finding("ink-mode-unknown"));
        EXPECT_EQ(r.summary.raster_bytes.at("1026.2"), c.size() + 9);
    }
}

TEST(InkPlanes, ThreeHundredUnitPagesAverageTheDevicePixels) {
    // 300 units: a page pixel holds 2 x 2 device pixels. Two-level (APTMODE
    // ON): cyan on all four of page pixel 0, on one of page pixel 1; black
    // on two of page pixel 1. Device column 2 (71 - 50) = 42 is page x 0,
    // device row 2 (75 - 50) = 50 page y 0.
    Job j = ink_job("ON", 300);
    ink_block(j, 2, 42, 50, 2, 1, {0x00, 0x10, 0xE0, 0x00, 0x00, 0x10, 0xC0, 0x00});
    ink_block(j, 1, 42, 50, 2, 1, {0x00, 0x10, 0x30, 0x00, 0x00, 0x10, 0x00, 0x00});
    end_job(j);
    const auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    EXPECT_EQ(rgb(at(r, 0, 0)), "0,255,255");
    // cyan 1/4, black 2/4: red 255 * 3/4 * 1/2, green and blue 255 / 2.
    EXPECT_EQ(rgb(at(r, 1, 0)), "96,128,128");
    EXPECT_EQ(r.pages[0].raster.ink_pixels(), 2u);
}

TEST(InkPlanes, LandscapeBlocksRunAgainstThePageX) {
    // A4 landscape at 600 (paper 7014 wide, offsets 118, 100): device
    // column d is page y d, device row y page x 7014 - 118 - 101 - y.
    // Row 0 inks pixel 0, row 1 pixels 0 and 1: an L that shows a mirror.
    Job j = ink_job("ON", 600, true);
    ink_block(j, 1, 30, 6795 - 20, 2, 1, {0x00, 0x10, 0x80, 0x00, 0x00, 0x10, 0xC0, 0x00});
    end_job(j);
    const auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    const reader::Image& im = r.pages.at(0).raster;
    EXPECT_EQ(im.get(20, 30), reader::kBlack);
    EXPECT_EQ(im.get(19, 30), reader::kBlack);
    EXPECT_EQ(im.get(19, 31), reader::kBlack);
    EXPECT_EQ(im.ink_pixels(), 3u);
}

TEST(InkPlanes, ModeFromTheDataWithoutAptmode) {
    // Cyan opens with its group marker: four-bit, and black of the same
    // block follows it. Black alone cannot tell and is read as two-level.
    Job j = ink_job("", 600);
    ink_block(j, 2, 4 * 42, 50, 1, 1, {0x00, 0x09, 0x00, 0x10, 0xE0, 0x00});
    ink_block(j, 1, 4 * 42, 50, 1, 1, {0x00, 0x10, 0x0E, 0x00});
    ink_block(j, 1, 42, 60, 1, 1, {0x00, 0x10, 0x80, 0x00});
    end_job(j);
    const auto r = j.read();
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    EXPECT_EQ(rgb(at(r, 0, 0)), "0,255,255");  // cyan full in the first nibble
    EXPECT_EQ(at(r, 1, 0), reader::kBlack);     // black full in the second
    EXPECT_EQ(at(r, 0, 10), reader::kBlack);
    EXPECT_TRUE(r.has_finding("ink-mode-unknown"));
}

TEST(InkPlanes, MalformedBlocksEndInAnError) {
    struct Case {
        const char* what;
        const char* aptmode;
        int ink;
        Bytes block;  // whole transfer
    };
    const Case cases[] = {
        {"length beyond the transfer", "ON4", 1, {0x00, 0x20, 0, 0, 0, 0, 1, 0, 1, 0x00, 0x10, 0, 0}},
        {"header cut", "ON4", 1, {0x00, 0x07, 0, 0}},
        {"four-bit cyan without its marker", "ON4", 2, {0x00, 0x0B, 0, 0, 0, 50, 1, 0, 1, 0x00, 0x10, 0xE0, 0}},
        {"rows end before the block", "ON", 1, {0x00, 0x0D, 0, 0, 0, 50, 1, 0, 1, 0x00, 0x10, 0xE0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Job j = ink_job(c.aptmode, 600);
        j.esc("*b1026." + std::to_string(c.ink) + "M");
        j.esc("*b" + std::to_string(c.block.size()) + "W").data(c.block);
        end_job(j);
        const auto r = j.read();
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.message.empty()) << c.what;
    }
}

TEST(VendorLandscape, MonoAndColourBlocksArePlacedOnTheTurnedSheet) {
    // 1026 at 600: printer x + 100 - 20 is the page's y from the paper's
    // top; page x = 7014 - 118 - 1 - (printer y + 100).
    {
        Job j = ink_job("", 600, true);
        j.esc("*r1A").esc("*b1026M");
        const Bytes block = {0x00, 0x0F, 0x00, 0x20, 0x1A, 0x65, 2, 0x00, 0x01, 0x00, 0x10, 0x80, 0x00, 0x00, 0x10, 0xC0, 0x00};
        j.esc("*b" + std::to_string(block.size()) + "W").data(block).esc("*rB");
        end_job(j);
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        const reader::Image& im = r.pages.at(0).raster;
        // y = 1A65h = 6757: page x 6795 - 6757 = 38 (row 0), 37 (row 1); x 32: page y 32 + 80 - 100.
        EXPECT_EQ(im.get(38, 12), reader::kBlack);
        EXPECT_EQ(im.get(37, 12), reader::kBlack);
        EXPECT_EQ(im.get(37, 13), reader::kBlack);
        EXPECT_EQ(im.ink_pixels(), 3u);
    }
    // 2048: x is the Y cursor along the column, y the page row from 1/6
    // inch inside the paper's edge. Planes R, G, B with 1 = full light.
    {
        Job j = ink_job("", 600, true);
        j.esc("*r-3U").esc("*b2048M");
        const Bytes rows = {0x00, 0x10, 0x7F, 0xFF, 0x00, 0x10, 0xBF, 0xFF};  // pixel 0 of row 0, pixel 1 of row 1
        const Bytes full = {0x00, 0x10, 0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xFF};
        Bytes b = {0, 0, 0x00, 0x05, 0x1A, 0x67, 2, 0x00, 0x01, 0, 0, 0, 0};
        b.insert(b.end(), rows.begin(), rows.end());  // red off: cyan
        b.insert(b.end(), full.begin(), full.end());
        b.insert(b.end(), rows.begin(), rows.end());  // blue off too: green
        const unsigned L = unsigned(rows.size());
        b[0] = std::uint8_t((11 + 3 * L) >> 8), b[1] = std::uint8_t((11 + 3 * L) & 255);
        b[9] = 0, b[10] = std::uint8_t(L + 4), b[11] = 0, b[12] = std::uint8_t(2 * L + 4);
        j.esc("*b" + std::to_string(b.size()) + "W").data(b).esc("*rB");
        end_job(j);
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        const reader::Image& im = r.pages.at(0).raster;
        // y = 1A67h = 6759: row 0 at page x 7014 - 118 - 1 - (6759 + 100) = 36.
        EXPECT_EQ(rgb(im.get(36, 5)), "0,255,0");
        EXPECT_EQ(rgb(im.get(35, 6)), "0,255,0");
        EXPECT_EQ(im.ink_pixels(), 2u);
    }
}

}  // namespace
