// The engines of the printer's own methods: 1026/1027 mono and 2048 colour,
// decoded with decoders written from the wire rules.
#include <map>
#include <set>

#include "driver/graphics/dither_tables.h"
#include "tests/engines/fixture.h"
#include "tests/engines/vendor_stream.h"

namespace enginetest {
namespace {

using codectest::DecodeWordRow;

// One block of a transfer as read back: the position and size from its 9-byte header, and the
// decoded rows. The width is counted in 16-bit words, so a row holds 16 * words pixels.
struct Block9 {
    unsigned x, y, rows, words;
    std::vector<codectest::Bytes> rowData;
};

// Blocks back to back in one transfer; rows decoded against the previous
// row of the block, the first without a seed.
bool DecodeTransfer(const codectest::Bytes& d, std::vector<Block9>& out) {
    std::size_t k = 0;
    while (k < d.size()) {
        // The header is a 16-bit length, x, y, one byte of rows and a 16-bit word count. Fewer
        // than 9 bytes left fails the whole transfer, but blocks decoded earlier stay in out.
        if (k + 9 > d.size()) return false;
        Block9 b{Be16(d, k + 2), Be16(d, k + 4), d[k + 6], Be16(d, k + 7), {}};
        // The length does not count its own two bytes, hence the 2. A block with 20 bytes of row
        // data states 27: 7 header bytes after the length, plus the rows.
        const std::size_t end = k + 2 + Be16(d, k);
        std::size_t p = k + 9;
        const codectest::Bytes* seed = nullptr;
        for (unsigned r = 0; r < b.rows; ++r) {
            codectest::Bytes row;
            if (!DecodeWordRow(d, p, b.words, seed, row)) return false;
            b.rowData.push_back(row);
            // push_back may move the rows in memory, so the pointer is taken anew after each one
            // and is only used before the next push_back.
            seed = &b.rowData.back();
        }
        // The rows must use up exactly the stated length; a decoder that stops short or runs over
        // shows here, before the next block is read from the wrong place.
        if (p != end) return false;
        k = end;
        out.push_back(std::move(b));
    }
    return true;
}

// Ink pixels in printer positions.
using Canvas = std::set<std::pair<long, long>>;

// The canvas merges the ink of all transfers, so a test can compare pixels without caring how the
// band was cut. Blocks, transfer sizes and command texts are kept apart for the tests that do
// check the cutting.
struct VendorResult {
    Canvas canvas;
    std::vector<Block9> blocks;
    std::vector<std::size_t> transfers;  // bytes of each
    std::vector<std::string> commands;
};

VendorResult DecodeVendor(const std::string& bytes) {
    VendorResult r;
    for (const Command& c : SplitCommands(bytes)) {
        if (c.text != "W") {
            r.commands.push_back(c.text);
            continue;
        }
        r.transfers.push_back(c.data.size());
        std::vector<Block9> blocks;
        // gtest's ASSERT macros return void and cannot be used in a function with a result, so a
        // bad transfer is recorded here and the blocks decoded before the failure still reach the
        // canvas.
        EXPECT_TRUE(DecodeTransfer(c.data, blocks));
        for (Block9& b : blocks) {
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned t = 0; t < 16 * b.words; ++t)
                    if (b.rowData[row][t / 8] & (0x80 >> (t % 8))) r.canvas.insert({long(b.x + t), long(b.y + row)});
            r.blocks.push_back(std::move(b));
        }
    }
    return r;
}

// What a mono band's ink should land on: portrait (x0 + i, y0 + j).
Canvas PortraitCanvas(Device& d, long x0, long y0) {
    Canvas c;
    // A clear bit in the band's bitmap is ink, the reverse of the wire rows, where DecodeVendor
    // takes a set bit as ink. The tests call this before SendBand, so the expectation comes from
    // the band as drawn.
    for (int y = 0; y < d.bm().bmHeight; ++y)
        for (int x = 0; x < d.bm().bmWidth; ++x)
            if (!(d.Row(0, y)[x / 8] & (0x80 >> (x % 8)))) c.insert({x0 + x, y0 + y});
    return c;
}

TEST(VendorMono, PortraitBlocksStopAtMultiplesOf128AndReadBackExactly) {
    Device d;
    d->mode.bCompression = 1;
    d.Band(600, 200);
    // Every row gets a mark, so no blank row can influence where the blocks are cut.
    for (int y = 0; y < 200; ++y) d.Ink((y * 37) % 600, y);
    d.Ink(599, 0);
    d->stream.yCursor = 50;  // printer row of the band's first row: 150 + 50 - 100
    const long x0 = d->rcPaper.xOffset - 100 + 20, y0 = 100;
    const Canvas want = PortraitCanvas(d, x0, y0);
    const VendorResult r = DecodeVendor(SendBand(d));
    // The band covers printer rows 100 to 299. Cut at 128 and 256 that gives 28, 128 and 44 rows,
    // 200 together.
    ASSERT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.blocks[0].rows, 28u);
    EXPECT_EQ(r.blocks[1].rows, 128u);
    EXPECT_EQ(r.blocks[2].rows, 44u);
    for (const Block9& b : r.blocks) EXPECT_EQ(b.x % 32, 0u);
    EXPECT_EQ(r.canvas, want);
    ASSERT_GE(r.commands.size(), 3u);
    EXPECT_EQ(r.commands[0], "*r1A");
    EXPECT_EQ(r.commands[1], "*b1026M");
    EXPECT_EQ(r.commands.back(), "*rB");
    EXPECT_EQ(d->raster.bLastMethod, 255);
}

// The left edges come to 62, 63, 67 and 70. Blocks must still start at a multiple of 32, so the
// remaining shift has to appear inside the row data.
TEST(VendorMono, OffsetsOffByteEdgesAndUnalignedX) {
    // x0 not a multiple of 8, marks on byte edges: P and Q both matter.
    for (int xOffset : {142, 143, 147, 150}) {
        Device d;
        d->mode.bCompression = 1;
        d->rcPaper.xOffset = xOffset;
        d.Band(64, 10);
        d.Ink(7, 0);   // low bit of byte 0
        d.Ink(8, 1);
        d.Ink(55, 2);  // low bit of byte 6
        d.Ink(63, 9);
        d->stream.yCursor = 50;
        const Canvas want = PortraitCanvas(d, xOffset - 100 + 20, 100);
        const VendorResult r = DecodeVendor(SendBand(d));
        EXPECT_EQ(r.canvas, want) << xOffset;
        for (const Block9& b : r.blocks) EXPECT_EQ(b.x % 32, 0u);
    }
}

// Random pixels hardly compress: 120 rows of 300 bytes are 36,000 bytes, which cannot fit two
// transfers of about 16 KB. The cut at row 128 alone would explain only two blocks.
TEST(VendorMono, BudgetSplitsANoisyBandIntoTransfersWithoutSeedsAtBlockStarts) {
    Device d;
    d->mode.bCompression = 1;
    d.Band(2400, 120);
    std::uniform_int_distribution<int> bit(0, 1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 2400; ++x)
            if (bit(Rng())) d.Ink(x, y);
    d->stream.yCursor = 50;
    const Canvas want = PortraitCanvas(d, d->rcPaper.xOffset - 80, 100);
    const VendorResult r = DecodeVendor(SendBand(d));
    EXPECT_GT(r.transfers.size(), 2u);
    // The limit leaves room beyond 16384 for one block header and 600 bytes, twice an uncompressed
    // row.
    for (std::size_t n : r.transfers) EXPECT_LE(n, 16384u + 9 + 2400 / 8 * 2);
    EXPECT_EQ(r.canvas, want);
}

TEST(VendorMono, LandscapeColumnsReadBackAndNoColumnLeaksIntoTheNext) {
    for (bool mirror : {false}) {
        Device d(false, true);
        d->mode.bCompression = 1;
        if (mirror) d->page.wMediaType = 256;
        d.Band(32, 300);
        // A full column beside a column with fewer set rows.
        for (int y = 10; y < 290; ++y) d.Ink(31, y);
        d.Ink(30, 20);
        for (int y = 0; y < 40; ++y) d.Ink(3, y + 100);
        d.Ink(0, 299);
        d->stream.xCursor = 1000;
        const long x0 = d->rcPaper.yOffset - 100 + 20;
        const long y0 = d->rcPaper.cxPaper - d->rcPaper.xOffset - 1000 - 100;
        Canvas want;
        // Turned to landscape, a band row becomes a printer column and a band column a printer
        // row, with the rightmost column on top. Pixel (31, 10) lands at (x0 + 10, y0), and column
        // 30 with its single mark comes right after the full column, where leftover bits would
        // show.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 32; ++x)
                if (!(d.Row(0, y)[x / 8] & (0x80 >> (x % 8)))) want.insert({x0 + y, y0 + (31 - x)});
        const VendorResult r = DecodeVendor(SendBand(d));
        EXPECT_EQ(r.canvas, want);
    }
}

TEST(VendorMono, BindingShiftOutOfTheWindowSendsNothing) {
    Device d;
    d->mode.bCompression = 1;
    d.Band(64, 10);
    d.Ink(5, 5);
    d->job.wBindingShift = -30000;
    d->stream.yCursor = 100;
    // The band does hold ink, so the empty result comes from the shift. Not even the raster start
    // and end commands may go out.
    EXPECT_EQ(SendBand(d), "");
}

TEST(VendorMono, Method1027In1200DpiMode) {
    Device d;
    d->mode.wRas1200 = 1200;
    d->rcPaper.xOffset = 284;  // 1200-dpi columns
    d.Band(64, 4);
    d.Ink(1, 1);
    d->stream.yCursor = 50;
    // The two horizontal constants double at 1200 dpi, 100 to 200 and 20 to 40, giving 124; the
    // vertical position stays at 100.
    const Canvas want = PortraitCanvas(d, 284 - 200 + 40, 100);
    const VendorResult r = DecodeVendor(SendBand(d));
    ASSERT_GE(r.commands.size(), 2u);
    EXPECT_EQ(r.commands[1], "*b1027M");
    EXPECT_EQ(r.canvas, want);
}

// ---- 2048 ----

struct Plane2048Result {
    // Only set bits create an entry, so a missing pixel means either zero in all three planes or a
    // row that was never sent.
    std::map<std::pair<long, long>, int> bits;  // (column, page row) -> 3 plane bits (1 = no ink)
    std::vector<unsigned> rows;
    bool seedInFirstRow = false;
};

Plane2048Result Decode2048(const std::string& bytes) {
    Plane2048Result r;
    for (const Command& c : SplitCommands(bytes)) {
        if (c.text != "W") continue;
        const codectest::Bytes& d = c.data;
        // The length must cover the whole transfer, so each transfer holds a single block here.
        EXPECT_EQ(Be16(d, 0), d.size() - 2);
        const unsigned y = Be16(d, 4), rows = d[6], words = Be16(d, 7);
        // The two stored offsets count from byte 9, where they stand themselves. They fill bytes 9
        // to 12, so the first plane starts at 13.
        const std::size_t off[3] = {13, 9 + Be16(d, 9), 9 + Be16(d, 11)};
        r.rows.push_back(rows);
        // A block may not cross a multiple of 32 page rows.
        EXPECT_EQ(y % 32 + rows <= 32, true);
        for (int k = 0; k < 3; ++k) {
            std::size_t p = off[k];
            // At this point p is still at the plane's start, so only the opening byte of its first
            // row is tested.
            if (d[p] >= 0xE0) r.seedInFirstRow = true;
            codectest::Bytes prev;
            for (unsigned row = 0; row < rows; ++row) {
                codectest::Bytes cur;
                EXPECT_TRUE(DecodeWordRow(d, p, words, row ? &prev : nullptr, cur));
                for (unsigned t = 0; t < 16 * words; ++t)
                    if (cur[t / 8] & (0x80 >> (t % 8))) r.bits[{long(t), long(y + row)}] |= 1 << k;
                prev = cur;
            }
            // Each plane must end exactly where the next begins, and the last at the end of the
            // data.
            EXPECT_EQ(p, k < 2 ? off[k + 1] : d.size());
        }
    }
    return r;
}

TEST(Cmy2048, PlanesAreTheDitheredBandInBlocksOfTheirOwn) {
    Device d(true);
    d->mode.bCompression = 1;
    morvexa::AllocColorPlaneBuffers(d.get());
    d.Band(101, 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 101; ++x)
            if (y != 40) d.Color(x, y, static_cast<BYTE>(x * 2), static_cast<BYTE>(y * 3), static_cast<BYTE>(x + y));
    d->stream.yCursor = 60;  // page row 150 + 60 - 100 = 110
    const auto& pat = morvexa::PatternForType(0);
    const Plane2048Result r = Decode2048(SendBand(d));
    EXPECT_FALSE(r.seedInFirstRow);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 112; ++x) {
            const auto it = r.bits.find({x, 110 + y});
            const int got = it == r.bits.end() ? 0 : it->second;
            int want = 7;  // white rows are skipped; pad bits are light
            if (x < 101 && y != 40) {
                // The pattern is indexed by the row within the band, not the page row: band row 0
                // uses pattern row 0 although it prints at page row 110.
                const int t = pat.table[static_cast<std::size_t>(y % pat.height) * pat.width + x % pat.width];
                want = 0;
                for (int k = 0; k < 3; ++k)
                    if (d.Row(k, y)[x] >= t) want |= 1 << k;
            } else if (y == 40) {
                want = 0;
            }
            if (y == 40) {
                // A white row that was sent would have its plane bits set and so an entry; having
                // none proves it was skipped.
                EXPECT_EQ(it, r.bits.end()) << "white row sent";
                continue;
            }
            ASSERT_EQ(got, want) << x << "," << y;
        }
    // 110..127 (18 rows), then the white row 40 ends one at 149 (22 rows)...
    EXPECT_EQ(r.rows.front(), 18u);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST(VendorReadBack, MethodsReadBackIntoPagesThroughTheReader) {
    // 1026: the band at its printer position, which the reader maps back to
    // the printable origin (the fixture's paper offsets are the reader's A4).
    Device d;
    d->mode.bCompression = 1;
    d.Band(300, 40);
    for (int y = 0; y < 40; ++y) d.Ink((y * 7) % 300, y);
    d.Ink(0, 0);
    d->stream.yCursor = 100;
    const auto band = d.Snapshot();
    const auto r = ReadBack(SendBand(d), 0, 0);
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    // CompareBand gives an empty text when all pixels match. The band is expected at column 0, row
    // 100, the cursor's own position.
    EXPECT_EQ(CompareBand(band, 300, 40, r.pages.at(0).raster, 0, 100), "");
    EXPECT_FALSE(r.has_finding("unknown-method"));

    // 2048: the dithered planes at the printable origin, rows from page row Y.
    Device c(true);
    c->mode.bCompression = 1;
    morvexa::AllocColorPlaneBuffers(c.get());
    c.Band(64, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) c.Color(x, y, static_cast<BYTE>(x * 4), 0, static_cast<BYTE>(y * 12));
    c->stream.yCursor = 40;
    auto cb = c.Snapshot();
    const auto& pat = morvexa::PatternForType(0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            reader::Rgb& px = cb[static_cast<std::size_t>(y) * 64 + x];
            const int t = pat.table[static_cast<std::size_t>(y % pat.height) * pat.width + x % pat.width];
            // The snapshot is reduced to what the dithering should leave, each channel fully on or
            // off, because the page read back has no values between.
            px = {static_cast<BYTE>(px.r >= t ? 255 : 0), static_cast<BYTE>(px.g >= t ? 255 : 0),
                  static_cast<BYTE>(px.b >= t ? 255 : 0)};
        }
    const auto rc = ReadBack(SendBand(c), 0, 0);
    ASSERT_TRUE(rc.ok) << reader::format_error(rc.error);
    EXPECT_EQ(CompareBand(cb, 64, 20, rc.pages.at(0).raster, 0, 40), "");
}

}  // namespace
}  // namespace enginetest
