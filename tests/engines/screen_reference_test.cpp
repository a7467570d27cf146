// The screens against a straightforward reading of their rules, pixel by
// pixel, on random rows: every screen, both resolutions, widths that end
// inside a cell or a byte, row numbers on both sides of 0.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "driver/graphics/engines.h"
#include "driver/graphics/screen_tables.h"

namespace {

using morvexa::BYTE;

// The remainder brought into 0 to m - 1 for negative a too: -300 % 128 is -44, which becomes 84.
// Row numbers before 0 need this.
int Mod(int a, int m) { return ((a % m) + m) % m; }

// ScreenPhase as its rule reads: the cell of device row n and column x is
// entry x mod width of row n mod height; 0 at no ink or below the cell's
// window, 14 from its top, else the level table. 300 dpi: each pixel is
// 2 x 2 device pixels.
void ReferencePhase(const BYTE* const (&rows)[4], int rowCount, BYTE* out, std::uint32_t outRowBytes, int pixels,
                    std::int32_t firstRow, bool dpi600, int screen) {
    const morvexa::PhaseScreen& s = morvexa::PhaseScreenFor(screen);
    // Each source pixel covers rep x rep device pixels, so at 300 dpi one source row fills two
    // output rows.
    const int rep = dpi600 ? 1 : 2;
    for (int r = 0; r < rowCount; ++r)
        for (int dy = 0; dy < rep; ++dy) {
            BYTE* o = out + static_cast<std::size_t>(r * rep + dy) * outRowBytes;
            // The nibbles are ORed in below, so the row has to start at zero. This also sets the
            // expected value of the spare bytes after the last pixel.
            std::memset(o, 0, outRowBytes);
            // The screen is indexed by device row: at 300 dpi source row -3 covers device rows -6
            // and -5.
            const int n = (firstRow + r) * rep + dy;
            for (int d = 0; d < pixels * rep; ++d) {
                const int l = rows[r][d / rep];
                const morvexa::PhaseCell& c = s.cells[Mod(n, s.height) * s.width + d % s.width];
                // The test for no ink comes first, so level 0 stays blank even in a cell whose
                // window starts at 0.
                const int v = (l == 0 || l < c.low) ? 0 : l >= c.high ? 14 : s.levels[l * 4 + c.column];
                // Two pixels share a byte, the even column in the high nibble.
                o[d / 2] |= static_cast<BYTE>(d % 2 ? v : v << 4);
            }
        }
}

// ScreenCell4x4 as its rule reads, cell by cell.
void ReferenceCell(const BYTE* const (&rows)[4], BYTE* out, std::uint32_t outRowBytes, int pixels, std::int32_t rowNumber,
                   bool dpi600) {
    // Four device rows are written at either resolution; at 300 dpi they come from the first two
    // source rows alone.
    for (int k = 0; k < 4; ++k) std::memset(out + k * outRowBytes, 0, outRowBytes);
    const int noise = morvexa::kRowNoise[static_cast<std::size_t>(Mod(rowNumber, 128))];
    // The accumulator starts from the row's noise value, so rows of the same tone do not all step
    // up at the same cells.
    int acc = noise;
    const int span = dpi600 ? 4 : 2, rep = 4 / span;
    for (int c = 0; c * span < pixels; ++c) {
        int v[4][4], sum = 0;
        bool direct = true;
        for (int sy = 0; sy < span; ++sy)
            for (int sx = 0; sx < span; ++sx) {
                const int x = c * span + sx;
                // A cell that hangs over the right end counts its missing pixels as no ink. Five
                // pixels at 600 dpi make two cells, the second with one real column.
                const int l = x < pixels ? rows[sy][x] : 0;
                sum += l;
                // A cell of only 0 and 255 is copied dot for dot instead of screened. One value in
                // between is enough to send the whole cell through the level table.
                direct = direct && (l == 0 || l == 255);
                for (int dy = 0; dy < rep; ++dy)
                    for (int dx = 0; dx < rep; ++dx) v[sy * rep + dy][sx * rep + dx] = l;
            }
        int nib[4];
        if (direct) {
            for (int k = 0; k < 4; ++k) {
                nib[k] = 0;
                // The leftmost pixel ends up in the highest bit: 255, 0, 0, 255 gives 1001.
                for (int i = 0; i < 4; ++i) nib[k] = nib[k] << 1 | (v[k][i] == 255);
            }
            // A copied cell also restarts the accumulator, so nothing is carried from the tone on
            // its left to the tone on its right.
            acc = noise;
        } else {
            // The mean of the cell, rounded down: 16 pixels at 600 dpi, 4 at 300. Sixteen pixels
            // of 128 sum to 2048 and give 128.
            const int level = dpi600 ? sum / 2 / 8 : sum / 4;
            morvexa::CellLevel e = morvexa::kCellLevel[static_cast<std::size_t>(level)];
            // Kept as it was before the step up. An a of 254 is raised to 255 below, and testing
            // the raised value would start b one step too early.
            const morvexa::CellLevel given = e;
            // What the level lacks is spread over the cells: from 100 a step of 60 leaves 40, and
            // the next one gives -20, which wraps to 236 and raises that cell's pattern by one
            // step.
            acc -= e.step;
            if (acc < 0) {
                acc += 256;
                // Steps of 16 that cannot pass 255: 238 becomes 254, while 239 and above rise by
                // 1.
                if (e.a < 255) e.a = static_cast<BYTE>(e.a <= 238 ? e.a + 16 : e.a + 1);
                // The lower half gets its first dots only when the upper half was already full. A
                // b of 0 beside an a that is not full stays 0.
                if (given.a == 255 && e.b == 0) e.b = 16;
                else if (e.b != 0 && e.b != 255) e.b = static_cast<BYTE>(e.b <= 238 ? e.b + 16 : e.b + 1);
            }
            // Pattern a holds the cell's two upper rows and b the two lower ones, one nibble per
            // row.
            const BYTE pa = morvexa::kCellPattern[e.a], pb = morvexa::kCellPattern[e.b];
            nib[0] = pa >> 4, nib[1] = pa & 15, nib[2] = pb >> 4, nib[3] = pb & 15;
        }
        if (static_cast<std::uint32_t>(c / 2) >= outRowBytes) break;
        for (int k = 0; k < 4; ++k) out[k * outRowBytes + c / 2] |= static_cast<BYTE>(c % 2 ? nib[k] : nib[k] << 4);
    }
    const int dev = pixels * (dpi600 ? 1 : 2);
    // A screened cell can set dots beyond the last pixel, so the tail of the last byte is cleared.
    // Five pixels at 300 dpi are 10 device pixels: 0xFF00 >> 2 leaves 0xC0 in the low byte, which
    // keeps two bits.
    if (dev % 8 && static_cast<std::uint32_t>(dev / 8) < outRowBytes)
        for (int k = 0; k < 4; ++k) out[k * outRowBytes + dev / 8] &= static_cast<BYTE>(0xFF00 >> (dev % 8));
}

// Rows of the kinds the screens meet: noise, runs of no ink, cells of only
// 0 and 255, flat tones, and mixtures.
std::vector<BYTE> RandomRow(std::mt19937& rng, int pixels, int kind) {
    std::vector<BYTE> row(static_cast<std::size_t>(pixels) + 8, 0xA5);  // bytes past the row are never read
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 7);
    const BYTE tone = static_cast<BYTE>(byte(rng));
    for (int x = 0; x < pixels; ++x) {
        BYTE& v = row[static_cast<std::size_t>(x)];
        switch (kind) {
        case 0: v = static_cast<BYTE>(byte(rng)); break;
        // Stretches of 37 noisy pixels, each followed by 74 without ink.
        case 1: v = (x / 37) % 3 ? 0 : static_cast<BYTE>(byte(rng)); break;
        case 2: v = coin(rng) < 4 ? 0 : 255; break;
        case 3: v = tone; break;
        default: {
            const int c = coin(rng);
            v = c < 3 ? 0 : c < 5 ? 255 : static_cast<BYTE>(byte(rng));
        }
        }
    }
    return row;
}

TEST(ScreenRows, FastScreensEqualTheirRulesOnRandomRows) {
    std::mt19937 rng(4711);
    const int widths[] = {1, 2, 3, 5, 7, 8, 15, 16, 17, 63, 100, 257, 1001};
    for (int kind = 0; kind < 5; ++kind)
        for (int pixels : widths)
            for (bool dpi600 : {true, false}) {
                std::vector<BYTE> r[4];
                // The four rows are drawn separately, so a flat tone (kind 3) is flat along a row
                // but differs from one row to the next.
                for (auto& row : r) row = RandomRow(rng, pixels, kind);
                const BYTE* rows[4] = {r[0].data(), r[1].data(), r[2].data(), r[3].data()};
                const int rep = dpi600 ? 1 : 2;
                // Exactly the coded row, and a row with room to spare.
                for (std::uint32_t extra : {0u, 5u}) {
                    // Four bits per device pixel, rounded up to bytes: 5 pixels take 3 bytes at
                    // 600 dpi and 5 at 300.
                    const std::uint32_t outRowBytes = static_cast<std::uint32_t>((pixels * rep * 4 + 7) / 8) + extra;
                    const std::int32_t rowNumber = std::uniform_int_distribution<int>(-300, 3000)(rng);
                    for (int screen = 0; screen < 4; ++screen)
                        for (int rowCount = 1; rowCount <= (dpi600 ? 4 : 2); ++rowCount) {
                            // The buffers start with different fillers, so a byte that ScreenPhase
                            // should write but leaves alone shows up as a mismatch.
                            std::vector<BYTE> want(4 * outRowBytes + 8, 0x5A), got(want.size(), 0xC3);
                            ReferencePhase(rows, rowCount, want.data(), outRowBytes, pixels, rowNumber, dpi600, screen);
                            morvexa::ScreenPhase(rows, rowCount, got.data(), outRowBytes, pixels, rowNumber, dpi600, screen);
                            // Only the rows asked for are compared; the rest of both buffers still
                            // holds its filler.
                            const std::size_t used = static_cast<std::size_t>(rowCount * rep) * outRowBytes;
                            ASSERT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(used), got.begin()))
                                << "phase screen " << screen << " kind " << kind << " pixels " << pixels << " dpi600 "
                                << dpi600 << " rows " << rowCount << " row " << rowNumber;
                        }
                    // The cell screen puts out one bit per device pixel, a quarter of the phase
                    // screens' row.
                    const std::uint32_t cellBytes = static_cast<std::uint32_t>((pixels * rep + 7) / 8) + extra;
                    std::vector<BYTE> want(4 * cellBytes + 8, 0x5A), got(want.size(), 0xC3);
                    ReferenceCell(rows, want.data(), cellBytes, pixels, rowNumber, dpi600);
                    morvexa::ScreenCell4x4(rows, got.data(), cellBytes, pixels, rowNumber, dpi600);
                    // All four rows are compared to their full length, so the spare bytes must
                    // have been cleared as well.
                    ASSERT_TRUE(std::equal(want.begin(), want.begin() + 4 * cellBytes, got.begin()))
                        << "cell screen kind " << kind << " pixels " << pixels << " dpi600 " << dpi600 << " row " << rowNumber;
                }
            }
}

}  // namespace
