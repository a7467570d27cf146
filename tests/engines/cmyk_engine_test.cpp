// The driver's CMYK separation and screening and the 1026.1 to 1026.4 planes.
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "driver/graphics/cmyk_internal.h"
#include "driver/graphics/screen_tables.h"
#include "tests/engines/fixture.h"
#include "tests/engines/vendor_stream.h"

namespace enginetest {
namespace {

using namespace morvexa;

TEST(CmykSeparation, BlackWhiteAndGreyAsCalibrated) {
    struct Case {
        bool fourBit;
        BYTE v;
        BYTE c, m, y, k;
    };
    const Case cases[] = {{false, 0, 0, 0, 0, 255}, {true, 0, 0, 0, 0, 255},    {false, 255, 0, 0, 0, 0},
                          {true, 255, 0, 0, 0, 0},  {false, 128, 57, 57, 57, 89}, {true, 128, 59, 63, 70, 89}};
    for (const Case& c : cases) {
        BYTE r = c.v, g = c.v, b = c.v, k = 0;
        // Separation works in place: the red, green and blue buffers come back as cyan, magenta
        // and yellow, and black goes to its own buffer. Grey 128 has 127 as the common part of its
        // inks, and nothing is left above it, so the expected 57 or 59, 63, 70 are the table's
        // additions alone.
        SeparateCmyk(&r, &g, &b, &k, 1, c.fourBit, false);
        EXPECT_EQ((std::array<int, 4>{r, g, b, k}), (std::array<int, 4>{c.c, c.m, c.y, c.k})) << int(c.v) << " " << c.fourBit;
    }
}

// Whole rows (white, black, greys and colours mixed, every length around the
// 16-pixel steps, mirrored or not) separate pixel by pixel as the rule says.
TEST(CmykSeparation, RowsFollowTheRuleAtEveryPixel) {
    // Two of the six kinds are white, so white runs and mixed steps turn up often, also in the
    // short rows.
    std::uniform_int_distribution<int> value(0, 255), pick(0, 5);
    for (const bool fourBit : {true, false})
        for (const bool mirror : {false, true})
            for (const int pixels : {1, 15, 16, 17, 47, 100}) {
                Bytes row[3];
                for (auto& r : row) r.resize(static_cast<std::size_t>(pixels));
                for (int i = 0; i < pixels; ++i) {
                    const int kind = pick(Rng());  // white, black, grey, colour
                    const int v = value(Rng());
                    for (int k = 0; k < 3; ++k)
                        row[k][static_cast<std::size_t>(i)] =
                            static_cast<BYTE>(kind <= 1 ? 255 : kind == 2 ? 0 : kind == 3 ? v : value(Rng()));
                }
                // The separation overwrites its input, so it works on copies and the original rows
                // stay available for the rule below.
                Bytes got[3] = {row[0], row[1], row[2]}, black(static_cast<std::size_t>(pixels));
                SeparateCmyk(got[0].data(), got[1].data(), got[2].data(), black.data(), pixels, fourBit, mirror);
                for (int i = 0; i < pixels; ++i) {
                    // When mirrored, output pixel i comes from the source pixel counted from the
                    // other end: with 17 pixels, output 0 reads source 16.
                    const std::size_t at = static_cast<std::size_t>(mirror ? pixels - 1 - i : i);
                    const int cy = 255 - row[0][at], mg = 255 - row[1][at], ye = 255 - row[2][at];
                    const int w = std::min({cy, mg, ye});
                    // This start value is the answer for pure black, where the common part is 255:
                    // black ink alone, without a table lookup.
                    std::array<int, 4> want{0, 0, 0, 255};
                    // The part w common to the three inks is taken out and replaced by black plus
                    // a small addition per ink. For red 155 with green and blue 255, the inks are
                    // 100, 0 and 0, so w is 0, nothing is added and cyan stays 100.
                    if (w < 255 && fourBit) {
                        const auto& u = kUnderColour4[w];
                        want = {u.addC + cy - w, u.addM + mg - w, u.addY + ye - w, u.black};
                    } else if (w < 255) {
                        const auto& u = kUnderColour2[w];
                        want = {u.add + cy - w, u.add + mg - w, u.add + ye - w, u.black};
                    }
                    const std::size_t j = static_cast<std::size_t>(i);
                    ASSERT_EQ((std::array<int, 4>{got[0][j], got[1][j], got[2][j], black[j]}), want)
                        << "pixel " << i << " of " << pixels << (fourBit ? " four-bit" : " two-level")
                        << (mirror ? " mirrored" : "");
                }
            }
}

TEST(CmykSeparation, TablesMeetTheirCalibrationAndNeverWrap) {
    EXPECT_EQ((std::array<int, 4>{kUnderColour4[128].addC, kUnderColour4[128].addM, kUnderColour4[128].addY, kUnderColour4[128].black}),
              (std::array<int, 4>{0x3B, 0x3F, 0x46, 0x5B}));
    EXPECT_EQ((std::array<int, 4>{kUnderColour4[254].addC, kUnderColour4[254].addM, kUnderColour4[254].addY, kUnderColour4[254].black}),
              (std::array<int, 4>{0x44, 0x49, 0x4E, 0xFE}));
    EXPECT_EQ(kUnderColour4[0].addC + kUnderColour4[0].black, 0);
    EXPECT_EQ(kUnderColour2[128].add, 0x3A);
    EXPECT_EQ(kUnderColour2[128].black, 0x5B);
    EXPECT_EQ(kUnderColour2[254].add, 0x49);
    EXPECT_EQ(kUnderColour2[254].black, 0xFE);
    EXPECT_EQ(kUnderColour2[0].add + kUnderColour2[0].black, 0);
    for (int w = 0; w < 255; ++w) {
        const auto& u = kUnderColour4[w];
        // An addition no larger than w keeps each ink within a byte: the result is add + ink - w,
        // which then cannot exceed the ink itself.
        EXPECT_TRUE(u.addC <= w && u.addM <= w && u.addY <= w) << w;
        EXPECT_LE(kUnderColour2[w].add, w);
        // Both tables must not fall as w grows, or a darker grey could print lighter than its
        // neighbour. Entry 0 has no predecessor to compare with.
        if (w) {
            EXPECT_GE(u.addC, kUnderColour4[w - 1].addC);
            EXPECT_GE(u.black, kUnderColour4[w - 1].black);
            EXPECT_GE(kUnderColour2[w].add, kUnderColour2[w - 1].add);
            EXPECT_GE(kUnderColour2[w].black, kUnderColour2[w - 1].black);
        }
    }
    // The three full weights add up to 255 (77 + 150 + 28), so white reaches grey 255 and its
    // complement is no ink at all.
    EXPECT_EQ(kWeightRed[255], 77);
    EXPECT_EQ(kWeightGreen[255], 150);
    EXPECT_EQ(kWeightBlue[255], 28);
}

TEST(CmykSeparation, BlackOnlyIsTheComplementOfGrey) {
    for (int v = 0; v < 256; ++v) {
        BYTE r = static_cast<BYTE>(v), g = r, b = r;
        SeparateBlackOnly(&r, &g, &b, 1, false);
        EXPECT_EQ(r, 255 - v);
    }
    // The source is black, white, pure red. Mirrored, the first result comes from the red pixel,
    // whose grey is 77, giving 178; the grey result replaces the red buffer.
    BYTE r[3] = {0, 255, 255}, g[3] = {0, 255, 0}, b[3] = {0, 255, 0};
    SeparateBlackOnly(r, g, b, 3, true);  // mirrored: white, then black, ...
    EXPECT_EQ(r[0], 255 - 77);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 255);
}

TEST(CmykScreens, CellTablesAndScreensKeepTheirCalibratedValues) {
    const BYTE pattern[18] = {0x00, 0x20, 0x10, 0x30, 0x02, 0x22, 0x12, 0x32, 0x01,
                              0x21, 0x11, 0x31, 0x03, 0x23, 0x13, 0x33, 0x80, 0xA0};
    EXPECT_TRUE(std::equal(pattern, pattern + 18, kCellPattern.begin()));
    EXPECT_EQ(kCellPattern[255], 0xFF);
    // Each level gives two codes, a and b, which index the pattern table for the upper and lower
    // half of a 4 by 4 cell, and a step that is weighed against the row noise.
    const CellLevel want[4] = {{0, 0, 0}, {0x30, 0, 0x80}, {0xFF, 0x60, 0xC0}, {0xFF, 0xFF, 0x40}};
    const int at[4] = {0, 4, 128, 255};
    int dots = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kCellLevel[at[i]].a, want[i].a);
        EXPECT_EQ(kCellLevel[at[i]].b, want[i].b);
        EXPECT_EQ(kCellLevel[at[i]].step, want[i].step);
    }
    // Counts the dots of both halves of a cell. The count may stay level but must not drop as the
    // ink level rises, otherwise tones would reverse.
    for (int l = 0; l < 256; ++l) {
        const int d = std::popcount(unsigned(kCellPattern[kCellLevel[l].a])) + std::popcount(unsigned(kCellPattern[kCellLevel[l].b]));
        EXPECT_GE(d, dots) << l;
        dots = d;
    }
    const BYTE noise[8] = {0xA6, 0xE7, 0x94, 0x3D, 0x32, 0x83, 0x00, 0x39};
    EXPECT_TRUE(std::equal(noise, noise + 8, kRowNoise.begin()));
    struct Given {
        int screen;
        std::vector<PhaseCell> cells;
    };
    const Given given[] = {{0, {{0x75, 0x96, 0}, {0x96, 0xB7, 0}, {0x33, 0x54, 3}, {0x54, 0x75, 3}}},
                           {1, {{0x42, 0x5D, 2}, {0xAE, 0xC9, 1}, {0xC9, 0xE4, 1}}},
                           {2, {{0x00, 0x0C, 0}, {0x0C, 0x27, 0}, {0x27, 0x42, 0}}},
                           {3, {{0xA5, 0xC3, 1}, {0xC3, 0xE1, 1}, {0xE1, 0xFF, 1}, {0xA5, 0xC3, 3}}}};
    // Screens are square, so these sizes serve as width and height: screen 0 has 64 cells, screen
    // 3 has 36.
    const int sizes[4] = {8, 20, 20, 6};
    for (const Given& g : given) {
        const PhaseScreen& s = PhaseScreenFor(g.screen);
        EXPECT_EQ(s.width, sizes[g.screen]);
        EXPECT_EQ(s.height, sizes[g.screen]);
        for (std::size_t i = 0; i < g.cells.size(); ++i) {
            EXPECT_EQ(s.cells[i].low, g.cells[i].low);
            EXPECT_EQ(s.cells[i].high, g.cells[i].high);
            EXPECT_EQ(s.cells[i].column, g.cells[i].column);
        }
        // A cell's window must not be empty. The level table is indexed by level * 4 + column, and
        // the comparison starts no lower than level 2 against level 1, because the entries of
        // level 0 do not belong to the rising run.
        for (int c = 0; c < s.width * s.height; ++c) {
            const PhaseCell& cell = s.cells[c];
            EXPECT_LT(cell.low, cell.high);
            // Within the window the level of the cell's column rises; never odd.
            for (int l = std::max<int>(cell.low, 1) + 1; l < cell.high; ++l)
                EXPECT_GE(s.levels[l * 4 + cell.column], s.levels[(l - 1) * 4 + cell.column]) << g.screen << " cell " << c;
        }
        // The 1024 entries are 256 levels by 4 columns. Even values up to 14 are what let full ink
        // come out as 0xEE below.
        for (int i = 0; i < 1024; ++i) {
            EXPECT_EQ(s.levels[i] % 2, 0);
            EXPECT_LE(s.levels[i], 14);
        }
    }
    // The first four bytes are level 0 in the four columns and the next four level 1, so the
    // closing 2 is level 1 in column 3.
    const BYTE levels0[8] = {0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x02};
    EXPECT_TRUE(std::equal(levels0, levels0 + 8, PhaseScreenFor(0).levels));
}

TEST(CmykScreens, PhaseScreenNeverPassesFourteen) {
    BYTE row[64];
    // The ramp runs 1, 5, ... 253, so it stays off the end levels 0 and 255, which are tested on
    // their own further down.
    for (int i = 0; i < 64; ++i) row[i] = static_cast<BYTE>(i * 4 + 1);
    const BYTE* rows[4] = {row, row, row, row};
    for (int screen = 0; screen < 4; ++screen)
        for (bool dpi600 : {true, false}) {
            // Four output rows are needed in both modes: at 600 dpi four input rows give four, at
            // 300 dpi two input rows are doubled. The start row 3 puts the group off a multiple of
            // four.
            BYTE out[4 * 64] = {};
            ScreenPhase(rows, dpi600 ? 4 : 2, out, 64, 64, 3, dpi600, screen);
            for (BYTE b : out) {
                EXPECT_LE(b >> 4, 14);
                EXPECT_LE(b & 15, 14);
            }
        }
    // Level 0 is no ink, 255 full ink everywhere.
    BYTE zero[8] = {}, full[8];
    std::memset(full, 255, 8);
    const BYTE* z[4] = {zero, zero, zero, zero};
    const BYTE* f[4] = {full, full, full, full};
    // Eight pixels at two per byte make four bytes a row, and four rows fill the 16 bytes exactly.
    // Every byte is then checked, so both halves of each must hold 0 or 14.
    BYTE out[16];
    ScreenPhase(z, 4, out, 4, 8, 0, true, 1);
    for (BYTE b : out) EXPECT_EQ(b, 0);
    ScreenPhase(f, 4, out, 4, 8, 0, true, 1);
    for (BYTE b : out) EXPECT_EQ(b, 0xEE);
}

TEST(CmykScreens, CellScreenDirectCellsAndTheCarryAtFullCodes) {
    // A cell of only 0 and 255 goes out as it is.
    BYTE r0[4] = {255, 0, 0, 255}, r1[4] = {0, 0, 0, 0}, r2[4] = {255, 255, 255, 255}, r3[4] = {0, 255, 0, 0};
    const BYTE* rows[4] = {r0, r1, r2, r3};
    BYTE out[4] = {};
    ScreenCell4x4(rows, out, 1, 4, 0, true);
    // Each pixel is one bit, the leftmost highest, so four pixels fill the upper half of the byte:
    // 255, 0, 0, 255 becomes 1001 and then 0x90.
    EXPECT_EQ(out[0], 0x90);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0xF0);
    EXPECT_EQ(out[3], 0x40);
    // Level 97 (a = FFh, b = 0) with noise 0: the carry gives b = 16.
    BYTE g[4];
    std::memset(g, 97, 4);
    const BYTE* gr[4] = {g, g, g, g};
    ASSERT_EQ(kCellLevel[97].a, 0xFF);
    ASSERT_EQ(kCellLevel[97].b, 0);
    BYTE o[4] = {};
    ScreenCell4x4(gr, o, 1, 4, 6, true);  // noise[6] = 0: the first cell carries
    EXPECT_EQ(o[0] >> 4, 0xF);
    // Code b covers rows 2 and 3 of the cell. The carry raises it by 16, from 0 to 16, whose
    // pattern is 0x80, so one dot appears in row 2 and none in row 3.
    EXPECT_EQ(o[2] >> 4, kCellPattern[16] >> 4);
    EXPECT_EQ(o[3] >> 4, kCellPattern[16] & 15);
    // Level 128 (a = FFh, b = 60h, step C0h) with noise 0: the carry steps b.
    BYTE h[4];
    std::memset(h, 128, 4);
    const BYTE* hr[4] = {h, h, h, h};
    BYTE q[4] = {};
    ScreenCell4x4(hr, q, 1, 4, 6, true);
    // Code a is already full and stays so; the carry goes to b, from 60h to 70h.
    EXPECT_EQ(q[0] >> 4, kCellPattern[0xFF] >> 4);
    EXPECT_EQ(q[2] >> 4, kCellPattern[0x70] >> 4);
    EXPECT_EQ(q[3] >> 4, kCellPattern[0x70] & 15);
}

TEST(CmykScreens, TheDarkestCellsPrintWholeAndNoNoiseStepTakesTheirDotsAway) {
    // One cell of level l at row 6 (noise 0, so the noise step carries) or
    // at row 3 (noise 3Dh): its dots.
    auto dots = [](int level, int row) {
        // One row array serves as all four rows, since the cell is uniform. The dots sit in the
        // upper half of each output byte, so at most 16 can be counted.
        BYTE v[4];
        std::memset(v, level, 4);
        const BYTE* rows[4] = {v, v, v, v};
        BYTE out[4] = {};
        ScreenCell4x4(rows, out, 1, 4, row, true);
        int n = 0;
        for (BYTE b : out) n += std::popcount(unsigned(b >> 4));
        return n;
    };
    // From the midpoint up the first code is full and the carry steps the
    // second: one dot more, never fewer (saturated inks and black live here).
    for (int l = 128; l < 255; ++l) {
        // The plain count comes straight from the tables, without noise, and is the least the
        // screened cell may show at row 6.
        const int plain = std::popcount(unsigned(kCellPattern[kCellLevel[l].a])) +
                          std::popcount(unsigned(kCellPattern[kCellLevel[l].b]));
        EXPECT_GE(dots(l, 6), plain) << l;
    }
    // A near black (1, 1, 1) separates to black 254: every dot, as black 255.
    EXPECT_EQ(dots(254, 3), 16);
    EXPECT_EQ(dots(254, 6), 16);
}

// ---- the engine ----

struct InkRows {
    // Keyed by device row, so rows from several blocks of one ink gather in order. The x and words
    // fields hold the values of the block read last.
    std::map<long, codectest::Bytes> rows;  // device row -> coded row bytes (from x 0)
    std::vector<unsigned> blockStarts;
    unsigned x = 0, words = 0;
};

// Decodes every 1026.x block of the bytes per ink (1 black ... 4 yellow).
std::map<int, InkRows> DecodeInks(const std::string& bytes, bool fourBit) {
    std::map<int, InkRows> out;
    int ink = 0;
    for (const Command& c : SplitCommands(bytes)) {
        // A search limited to position 0 is a prefix test. The prefix is seven characters long, so
        // the ink digit is at index 7.
        if (c.text.rfind("*b1026.", 0) == 0) {
            ink = c.text[7] - '0';
            continue;
        }
        // Other commands are passed over and leave the chosen ink standing until its data arrives.
        if (c.text != "W") continue;
        EXPECT_NE(ink, 0) << "data without an ink method";
        const codectest::Bytes& d = c.data;
        // The block opens with a nine-byte big-endian header: length without its own two bytes, x,
        // first row, row count in one byte, and words per row. Row data starts at offset 9.
        EXPECT_EQ(Be16(d, 0), d.size() - 2);
        InkRows& r = out[ink];
        r.x = Be16(d, 2);
        const unsigned y = Be16(d, 4), rows = d[6];
        r.words = Be16(d, 7);
        r.blockStarts.push_back(y);
        std::size_t k = 9;
        codectest::Bytes prev;
        for (unsigned row = 0; row < rows; ++row) {
            codectest::Bytes cur;
            bool ok;
            // Cyan, magenta and yellow in four-bit mode use the plane row coding, which is told
            // the width in bytes, whether the ink is yellow and whether the row opens a group of
            // four. Black, and every ink of the two-level mode, is coded in words against the row
            // before; the first row of a block has no such reference.
            if (fourBit && ink != 1) ok = codectest::DecodePlaneRow(d, k, 2 * r.words, ink == 4, row % 4 == 0, cur);
            else ok = codectest::DecodeWordRow(d, k, r.words, row ? &prev : nullptr, cur);
            EXPECT_TRUE(ok) << "ink " << ink << " row " << row;
            r.rows[y + row] = cur;
            prev = cur;
        }
        // The rows must use up the block exactly, so leftover or missing bytes are caught here.
        EXPECT_EQ(k, d.size());
        // Clearing the ink makes the next data block fail unless an ink command comes before it.
        ink = 0;
    }
    return out;
}

// The screened rows the band should give, worked out group by group with the
// separation and the screens themselves.
std::map<int, std::map<long, codectest::Bytes>> ScreenedBand(Device& d, long p0) {
    PDEVICE* p = d.get();
    const bool fourBit = p->page.wScreening & 1, blackOnly = p->page.wScreening & 0x40, dpi600 = p->mode.wResolution == 600;
    // In landscape the bitmap is turned: its height runs along the device row and its width gives
    // the number of rows.
    const bool landscape = p->wMagic == kMagicLandscape;
    const int pixels = landscape ? d.bm().bmHeight : d.bm().bmWidth;
    const int rows = landscape ? d.bm().bmWidth : d.bm().bmHeight;
    // A group is four bitmap rows at 600 dpi or two at 300 dpi, each then repeated twice, so a
    // full group makes four device rows either way.
    const int G = dpi600 ? 4 : 2, rep = dpi600 ? 1 : 2;
    const std::uint32_t rowBytes = InkRowBytes(p, static_cast<std::uint32_t>(pixels));
    std::map<int, std::map<long, codectest::Bytes>> out;
    std::vector<BYTE> zero(pixels, 0);
    for (int i = 0; i < rows; i += G) {
        std::vector<std::vector<BYTE>> pl[4];
        bool white = true;
        const int g = std::min(G, rows - i);
        for (int r = 0; r < g; ++r) {
            for (int k = 0; k < 3; ++k) {
                std::vector<BYTE> v(pixels);
                // Pixels are copied because separation overwrites its rows and the bitmap is still
                // to be sent. In landscape, device row 0 is the rightmost bitmap column, and later
                // rows move left.
                for (int x = 0; x < pixels; ++x)
                    v[x] = landscape ? d.Row(k, x)[d.bm().bmWidth - 1 - (i + r)] : d.Row(k, i + r)[x];
                for (BYTE b : v)
                    if (b != 255) white = false;
                pl[r].push_back(v);
            }
        }
        // A group counts as white only if all its rows are 255 in all three planes. It then gets
        // no expected rows at all, which differs from rows of zeros.
        if (white) continue;
        const BYTE* ink[4][4];
        std::vector<BYTE> kRows[4];
        for (int r = 0; r < 4; ++r) {
            // Rows beyond the band, and rows 2 and 3 at 300 dpi, are filled with level 0. After
            // separation that means no ink, whereas 255 would be full ink.
            if (r >= g) {
                for (auto& c : ink) c[r] = zero.data();
                continue;
            }
            kRows[r].assign(pixels, 0);
            if (blackOnly) {
                // The black level replaces the red row, so the black pointer refers to that row
                // and the groups' vectors must live until screening is done.
                SeparateBlackOnly(pl[r][0].data(), pl[r][1].data(), pl[r][2].data(), pixels, false);
                ink[3][r] = pl[r][0].data();
            } else {
                SeparateCmyk(pl[r][0].data(), pl[r][1].data(), pl[r][2].data(), kRows[r].data(), pixels, fourBit, false);
                for (int k = 0; k < 3; ++k) ink[k][r] = pl[r][k].data();
                ink[3][r] = kRows[r].data();
            }
        }
        const long p = p0 + i;
        for (int n = blackOnly ? 3 : 0; n < 4; ++n) {
            std::vector<BYTE> screen(4 * rowBytes + 16);
            // Cyan, magenta, yellow and black use phase screens 1, 2, 3 and 0. The ink numbers in
            // the stream differ: black is 1 and the colours follow as 2, 3 and 4.
            const int screenOf[4] = {1, 2, 3, 0};
            if (fourBit) ScreenPhase(ink[n], g, screen.data(), rowBytes, pixels, static_cast<std::int32_t>(p), dpi600, screenOf[n]);
            else ScreenCell4x4(ink[n], screen.data(), rowBytes, pixels, static_cast<std::int32_t>(p), dpi600);
            const int inkNumber = n == 3 ? 1 : n + 2;
            // Just the rows that came from the band are kept, so a short last group gives fewer
            // than four at 600 dpi. At 300 dpi a group at position 162 fills device rows 324 to
            // 327.
            for (int r = 0; r < g * rep; ++r)
                out[inkNumber][p * rep + r] = codectest::Bytes(screen.begin() + r * rowBytes, screen.begin() + (r + 1) * rowBytes);
        }
    }
    return out;
}

void PaintCmyk(Device& d) {
    const int w = d.bm().bmWidth, h = d.bm().bmHeight;
    for (int y = 0; y < h; ++y) {
        // In portrait these eight rows are whole groups at both resolutions, so the engine has to
        // skip them and resume. In landscape they are pixels within each row instead.
        if (y >= 8 && y < 16) continue;  // white groups
        for (int x = 0; x < w; ++x)
            d.Color(x, y, static_cast<BYTE>(x * 5 + y), static_cast<BYTE>(255 - (x + 2 * y) % 256), static_cast<BYTE>((x * y) % 256));
    }
    // One pure black pixel reaches the separation's special case for a common part of 255. It ends
    // the last device row in portrait and the first one in landscape.
    d.Color(w - 1, h - 1, 0, 0, 0);
}

TEST(CmykEngine, InkPlanesAreTheScreenedBandAtTheirPositions) {
    struct Case {
        bool landscape;
        int resolution;
        int screening;
        int w, h;
    };
    // Screening words: bit 0 four-bit, bit 6 black only; 2 is the two-level screen.
    const Case cases[] = {{false, 600, 1, 70, 37},    {false, 600, 2, 70, 37},    {false, 300, 1, 33, 21},
                          {false, 300, 2, 33, 21},    {false, 600, 0x41, 50, 20}, {false, 600, 0x40, 50, 23},
                          {true, 600, 1, 24, 61},     {true, 300, 2, 20, 45},     {true, 300, 1, 17, 30},
                          {false, 600, 1, 4676, 5},   {false, 300, 0x41, 30, 9}};
    for (const Case& c : cases) {
        Device d(true, c.landscape);
        d->mode.wResolution = static_cast<WORD>(c.resolution);
        d->page.wScreening = static_cast<std::int16_t>(c.screening);
        morvexa::AllocColorPlaneBuffers(d.get());
        d.Band(c.w, c.h);
        PaintCmyk(d);
        // E is the same distance on paper in both modes, a sixth of an inch. The page row is
        // yCursor + yOffset - E in portrait; in landscape it is counted back from the paper width,
        // so a smaller xCursor means a later row.
        const long E = c.resolution == 600 ? 100 : 50;
        long p0;
        if (!c.landscape) {
            d->stream.yCursor = static_cast<std::int16_t>(E - d->rcPaper.yOffset + 160);  // page row 160
            p0 = 160;
        } else {
            d->stream.xCursor = static_cast<std::int16_t>(d->rcPaper.cxPaper - d->rcPaper.xOffset - E - 320);
            p0 = 320;
        }
        const auto want = ScreenedBand(d, p0);
        const bool fourBit = c.screening & 1;
        const auto got = DecodeInks(SendBand(d), fourBit);
        const std::string what = std::to_string(c.resolution) + (c.landscape ? " landscape" : " portrait") + " screening " +
                                 std::to_string(c.screening);
        ASSERT_EQ(got.size(), want.size()) << what;
        for (const auto& [ink, rows] : want) {
            const InkRows& g = got.at(ink);
            // Equal counts together with a lookup of every expected row also rule out extra rows,
            // such as a white group that was sent after all.
            EXPECT_EQ(g.rows.size(), rows.size()) << what << " ink " << ink;
            for (const auto& [y, bytes] : rows) {
                auto it = g.rows.find(y);
                ASSERT_NE(it, g.rows.end()) << what << " ink " << ink << " row " << y;
                EXPECT_EQ(it->second, bytes) << what << " ink " << ink << " row " << y;
            }
            // Blocks must start on a multiple of 4 device rows in four-bit mode and 16 in
            // two-level mode, also when they resume after a white stretch.
            const unsigned step = (fourBit ? 4 : 16);
            for (unsigned y : g.blockStarts) EXPECT_EQ(y % step, 0u) << what;
        }
        EXPECT_EQ(d->raster.bLastMethod, 255);
    }
}

TEST(CmykEngine, WhiteBandSendsNothingAndGarbageStaysOut) {
    Device w(true);
    w->page.wScreening = 1;
    w.Band(100, 32);
    w->stream.yCursor = 60;
    EXPECT_EQ(SendBand(w), "");
    std::string first;
    // Both runs paint the same band and differ in the 16 bytes placed right behind it. Seven rows
    // at 300 dpi leave one row in the last group, so reading a second one would bring the filler
    // into the output.
    for (BYTE garbage : {0x00, 0x77}) {
        Device d(true);
        d->mode.wResolution = 300;
        d->page.wScreening = 1;
        morvexa::AllocColorPlaneBuffers(d.get());
        d.Band(41, 7);  // a short last group
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 41; ++x) d.Color(x, y, static_cast<BYTE>(x * 6), 90, static_cast<BYTE>(y * 30));
        // This has to follow the call that sets up the band, since the offset depends on the
        // bitmap's size.
        std::memset(d.bits.data() + morvexa::BandBufferSize(d.bm()), garbage, 16);
        d->stream.yCursor = 2;
        const std::string b = SendBand(d);
        if (first.empty()) first = b;
        else EXPECT_EQ(b, first);
    }
}

// A page of several bands mixing what pages hold (white stretches and
// groups, text strokes, a noisy photo gradient, flat greys, primaries, solid
// black), every mode of the engines: the bytes sent are pinned by their
// digest, so work on the engines' speed cannot change one byte.
TEST(CmykEngine, BytesOfAVariedPageStayAsTheyAre) {
    struct Case {
        bool landscape;
        int resolution;
        int screening;
        bool mirror;
        std::uint64_t digest;
        std::size_t bytes;
    };
    const Case cases[] = {
        {false, 600, 1, false, 0x382de215ae671762, 129167},   {false, 300, 1, false, 0x36ba73798929d6b7, 399446},
        {false, 600, 2, false, 0x5d4b66a344cd5392, 29687},    {false, 300, 2, false, 0xe7b71cc77f4ab74e, 102738},
        {true, 600, 1, false, 0x24df431c612f853c, 130182},    {true, 300, 2, false, 0x653492ad4d05196c, 102704},
        {false, 600, 0x41, false, 0xedf9142638a235e9, 54896}, {false, 600, 0x40, false, 0xf6714bdc2a0feb0b, 10954},
        {false, 600, 1, true, 0xf39f90251de74689, 124819},
    };
    // 1203 pixels leave 3 over after steps of 16, and 40 rows end halfway through a block of 16.
    constexpr int kPixels = 1203, kRows = 40, kBands = 3;
    for (const Case& c : cases) {
        Device d(true, c.landscape);
        d->mode.wResolution = static_cast<WORD>(c.resolution);
        d->page.wScreening = static_cast<std::int16_t>(c.screening);
        if (c.mirror) d->page.wMediaType = 256;
        morvexa::AllocColorPlaneBuffers(d.get());
        // The generator restarts for each case, so all cases paint from the same noise. Its raw
        // output is fixed by the C++ standard, which a distribution's is not, and the digests rely
        // on that.
        std::mt19937 noise(99);
        std::string sent;
        for (int band = 0; band < kBands; ++band) {
            if (c.landscape) d.Band(kRows, kPixels);
            else d.Band(kPixels, kRows);
            for (int row = 0; row < kRows; ++row) {
                const int y = band * kRows + row;
                for (int x = 0; x < kPixels; ++x) {
                    // A ramp across the row with -30 to 30 of noise: at x = 600 the ramp is 127,
                    // so v lies between 97 and 157. The number is drawn for every pixel, used or
                    // not; drawing it only for the photo areas would change the digests.
                    const int v = std::clamp(x * 255 / kPixels + static_cast<int>(noise() % 61) - 30, 0, 255);
                    BYTE rgb[3] = {255, 255, 255};
                    // Areas are 150 pixels wide and 16 rows high and step through six kinds both
                    // across and down: y = 20, x = 310 gives 1 + 2 = 3, flat grey.
                    switch ((y / 16 + x / 150) % 6) {
                    case 1:  // text strokes
                        // The commas keep all three assignments under the one condition.
                        if ((x + y / 3) % 11 < 2) rgb[0] = 0, rgb[1] = 128, rgb[2] = static_cast<BYTE>(255 - x % 256);
                        break;
                    case 2:  // photo
                        rgb[0] = static_cast<BYTE>(255 - v), rgb[1] = static_cast<BYTE>(255 - v / 2),
                        rgb[2] = static_cast<BYTE>(255 - (v * x) % 256);
                        break;
                    case 3: rgb[0] = rgb[1] = rgb[2] = 128; break;
                    case 4:  // primaries and their mixtures
                        // The low three bits of x / 10 switch the planes: at x = 50 the value is
                        // 5, so planes 0 and 2 go to 0 and plane 1 stays 255.
                        for (int k = 0; k < 3; ++k) rgb[k] = (x / 10 >> k) & 1 ? 0 : 255;
                        break;
                    case 5: rgb[0] = rgb[1] = rgb[2] = (x / 7 + y) % 3 ? 0 : 255; break;
                    default: break;  // white
                    }
                    // Landscape stores the row as a column counted from the right, matching the
                    // order in which device rows are taken from a turned bitmap.
                    if (c.landscape) d.Color(kRows - 1 - row, x, rgb[0], rgb[1], rgb[2]);
                    else d.Color(x, row, rgb[0], rgb[1], rgb[2]);
                }
            }
            // Each band moves the cursor by its 40 rows, downwards from 3000 in landscape and
            // upwards from 37 in portrait, so the bands adjoin on the page.
            d->stream.xCursor = static_cast<std::int16_t>(c.landscape ? 3000 - band * kRows : 0);
            d->stream.yCursor = static_cast<std::int16_t>(c.landscape ? 0 : 37 + band * kRows);
            sent += SendBand(d);
        }
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a
        // The cast matters where char is signed: bytes from 80h up would otherwise extend into the
        // high bits and alter the hash. The multiplication is meant to wrap at 64 bits.
        for (const char ch : sent) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
        // On a mismatch the message gives the new digest and length in the form the table uses,
        // next to the mode they belong to.
        EXPECT_EQ(h, c.digest) << std::hex << "0x" << h << std::dec << " bytes " << sent.size() << " for "
                               << c.resolution << (c.landscape ? " landscape" : " portrait") << " screening "
                               << c.screening << (c.mirror ? " mirrored" : "");
        EXPECT_EQ(sent.size(), c.bytes);
    }
}

}  // namespace
}  // namespace enginetest
