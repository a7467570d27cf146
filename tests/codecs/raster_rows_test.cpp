// Row primitives and the column walkers, on flat bands and on huge bands laid
// out in 64 KB segments with fill bytes and interleaved plane rows.
#include <gtest/gtest.h>

#include <random>

#include "driver/graphics/raster_rows.h"
#include "tests/codecs/fixtures.h"

using namespace codectest;
using namespace morvexa;

namespace {

// A huge band as the band geometry lays it out: `planes` rows of `bpr` bytes
// per band row, `rps` band rows per 64 KB segment, the rest fill.
struct HugeBand {
    std::size_t bpr;
    std::size_t rps;
    std::size_t planes;
    std::size_t rows;
    Bytes bits;

    HugeBand(std::size_t b, std::size_t r, std::size_t p, std::size_t h, std::uint8_t fill)
        : bpr(b), rps(r), planes(p), rows(h), bits(((h + r - 1) / r) * 65536, fill) {
        // Fill bytes carry a marker, so a walker that reads them shows up.
        for (std::size_t s = 0; s < bits.size() / 65536; ++s)
            for (std::size_t i = r * p * b; i < 65536; ++i) bits[s * 65536 + i] = 0xA5;
    }
    std::uint8_t& At(std::size_t plane, std::size_t y, std::size_t x) {
        return bits[(y / rps) * 65536 + ((y % rps) * planes + plane) * bpr + x];
    }
    BandColumn Column(std::size_t plane, std::size_t x) const {
        return BandColumn{bits.data() + plane * bpr + x, static_cast<std::uint32_t>(planes * bpr),
                          static_cast<std::uint16_t>(rps)};
    }
};

TEST(RowPrimitives, TrimRowLength) {
    struct Case {
        Bytes row;
        std::size_t trimmed;
    } cases[] = {
        {{}, 0},
        {Bytes(40, 0), 0},
        {Changed(17, 9, 1), 10},
        {Changed(17, 0, 1), 1},
        {Changed(17, 16, 0x80), 17},
        {Changed(8, 7, 1), 8},
        {Changed(1048, 1047, 1), 1048},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimRowLength(c.row), c.trimmed);
}

TEST(RowPrimitives, SplitRowSegmentsOpensOnGapsOver32) {
    Bytes row(400, 0);
    row[5] = 1;
    row[5 + 1 + 32] = 2;       // gap of 32: same segment
    row[38 + 1 + 33] = 3;      // gap of 33: new segment
    row[73] = 4;               // adjacent byte: the stretch grows
    RowSegment seg[12];
    ASSERT_EQ(SplitRowSegments(row, seg), 2u);
    EXPECT_EQ(seg[0].start, 5);
    EXPECT_EQ(seg[0].end, 39);
    EXPECT_EQ(seg[1].start, 72);
    EXPECT_EQ(seg[1].end, 74);
    EXPECT_EQ(seg[2].start, kNoSegment);
    EXPECT_EQ(seg[2].end, kNoSegment);

    // A stretch running to the row's end leaves the segment open.
    Bytes tail(10, 0);
    tail[8] = tail[9] = 7;
    ASSERT_EQ(SplitRowSegments(tail, seg), 1u);
    EXPECT_EQ(seg[0].start, 8);
    EXPECT_EQ(seg[0].end, kNoSegment);

    EXPECT_EQ(SplitRowSegments(Bytes(64, 0), seg), 0u);
}

TEST(RowPrimitives, SplitRowSegmentsStopsAtTheMaximum) {
    Bytes row(13 * 40, 0);
    for (int m = 0; m < 13; ++m) row[m * 40 + 3] = 0xFF;
    RowSegment seg[12];
    ASSERT_EQ(SplitRowSegments(row, seg), 12u);
    EXPECT_EQ(seg[11].start, 11 * 40 + 3);
    // The engine runs the last segment to the row's last mark.
    seg[11].end = static_cast<std::uint16_t>(TrimRowLength(row));
    EXPECT_EQ(seg[11].end, 12 * 40 + 4);
}

TEST(RowPrimitives, InvertReverseXor) {
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 9u, 65537u}) {
        Bytes buf(n);
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(i * 7);
        Bytes want = buf;
        for (auto& b : want) b = static_cast<std::uint8_t>(~b);
        InvertHugeBuffer(buf.data(), n);
        EXPECT_EQ(buf, want) << n;
    }
    Bytes r = Hex("01 02 03 80");
    ReverseBytes(r);
    EXPECT_EQ(r, Hex("80 03 02 01"));
    Bytes d = Hex("FF 00 0F F0 11 22 33 44 55");
    XorRow(Hex("0F 0F 0F 0F 11 22 33 44 54"), d);
    EXPECT_EQ(d, Hex("F0 0F 00 FF 00 00 00 00 01"));
}

TEST(ColumnWalkers, TransposeAcrossASegmentBoundary) {
    // The mono A4 600-dpi layout: 586 bytes a row, 111 rows a segment.
    for (std::size_t height : {std::size_t{333}, std::size_t{301}, std::size_t{1}}) {
        HugeBand band(586, 111, 1, height, 0);
        std::mt19937 rng(static_cast<unsigned>(height));
        const std::size_t col = 585;
        for (std::size_t y = 0; y < height; ++y) band.At(0, y, col) = static_cast<std::uint8_t>(rng());
        const std::size_t rowBytes = (height + 7) / 8;
        Bytes dest(8 * rowBytes, 0xCC);
        ASSERT_TRUE(TransposeMonoColumn(band.Column(0, col), dest.data(), rowBytes, static_cast<std::uint32_t>(height)));
        for (int k = 0; k < 8; ++k)
            for (std::size_t y = 0; y < 8 * rowBytes; ++y) {
                const bool want = y < height && ((band.At(0, y, col) >> k) & 1);
                const bool got = (dest[k * rowBytes + y / 8] >> (7 - y % 8)) & 1;
                ASSERT_EQ(got, want) << "height " << height << " row " << k << " bit " << y;
            }
    }
    HugeBand blank(586, 111, 1, 300, 0);
    Bytes dest(8 * 38, 0xCC);
    EXPECT_FALSE(TransposeMonoColumn(blank.Column(0, 0), dest.data(), 38, 300));
    EXPECT_EQ(dest, Bytes(8 * 38, 0xCC));
}

TEST(ColumnWalkers, GatherColourColumnOfAHugeBand) {
    // The colour A4 600-dpi layout: 4,676 bytes a row, 4 rows a segment, three
    // plane rows interleaved per band row.
    HugeBand band(4676, 4, 3, 10, 0xFF);
    const std::size_t col = 4675;
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t k = 0; k < 3; ++k) band.At(k, y, col) = static_cast<std::uint8_t>(y * 16 + k);
    Bytes rows[3] = {Bytes(10), Bytes(10), Bytes(10)};
    std::uint8_t* dest[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    const BandColumn planes[3] = {band.Column(0, col), band.Column(1, col), band.Column(2, col)};
    ASSERT_TRUE(GatherColourColumn(planes, dest, 10));
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t y = 0; y < 10; ++y) EXPECT_EQ(rows[k][y], y * 16 + k);

    // A column with no ink anywhere is reported and left alone.
    const BandColumn white[3] = {band.Column(0, 7), band.Column(1, 7), band.Column(2, 7)};
    for (auto& r : rows) r.assign(10, 0x11);
    EXPECT_FALSE(GatherColourColumn(white, dest, 10));
    EXPECT_EQ(rows[2], Bytes(10, 0x11));

    // A flat band: planes one after the other.
    Bytes flat(3 * 5 * 4, 0xFF);
    flat[2 * 20 + 3 * 4 + 1] = 0x42;  // plane 2, row 3, byte 1
    const BandColumn fp[3] = {{flat.data() + 1, 4, 0}, {flat.data() + 20 + 1, 4, 0}, {flat.data() + 40 + 1, 4, 0}};
    for (auto& r : rows) r.assign(10, 0);
    ASSERT_TRUE(GatherColourColumn(fp, dest, 5));
    EXPECT_EQ(rows[2][3], 0x42);
    EXPECT_EQ(rows[0][3], 0xFF);
}

TEST(ColumnWalkers, RotateColumnToPlanesClearsWhatItDoesNotSet) {
    HugeBand band(10, 7, 1, 30, 0);
    band.At(0, 4, 2) = 0x81;   // skipped rows 0 to 3 still count
    band.At(0, 9, 2) = 0x02;
    band.At(0, 29, 2) = 0x80;
    const std::size_t rowBytes = 6;  // 48 bits: first bit 11, 30 rows
    Bytes dest(8 * rowBytes, 0xFF);  // the previous column's bits
    ASSERT_TRUE(RotateColumnToPlanes(11, 30, band.Column(0, 2), dest.data(), rowBytes));
    for (int k = 0; k < 8; ++k)
        for (std::size_t p = 0; p < 8 * rowBytes; ++p) {
            bool want = false;
            if (p >= 11 && p < 41) want = (band.At(0, p - 11, 2) >> k) & 1;
            ASSERT_EQ(((dest[k * rowBytes + p / 8] >> (7 - p % 8)) & 1) != 0, want) << k << " " << p;
        }
    Bytes untouched(8 * rowBytes, 0x5A);
    EXPECT_FALSE(RotateColumnToPlanes(0, 30, band.Column(0, 5), untouched.data(), rowBytes));
    EXPECT_EQ(untouched, Bytes(8 * rowBytes, 0x5A));
}

TEST(Dither, ThresholdRowWrapsAndPadsWithOnes) {
    const Bytes thresholds = Hex("10 80 F0 01 FF");
    std::mt19937 rng(3);
    for (std::size_t pixels : {std::size_t{1}, std::size_t{8}, std::size_t{13}, std::size_t{64}}) {
        for (std::size_t start : {std::size_t{0}, std::size_t{4}, std::size_t{12}}) {
            Bytes src(pixels);
            for (auto& v : src) v = static_cast<std::uint8_t>(rng());
            src[0] = thresholds[start % 5];  // equal to the threshold: 1
            Bytes dest((pixels + 7) / 8, 0);
            DitherRowByThresholds(src.data(), dest.data(), pixels, thresholds, start);
            for (std::size_t x = 0; x < 8 * dest.size(); ++x) {
                const bool want = x >= pixels || src[x] >= thresholds[(start + x) % 5];
                ASSERT_EQ(((dest[x / 8] >> (7 - x % 8)) & 1) != 0, want) << pixels << " " << start << " " << x;
            }
        }
    }
}

TEST(VendorRowHelpers, TrimSkipAndMask) {
    const Bytes row = Hex("00 00 3C 00 81 00");
    EXPECT_EQ(TrimRowWithMask(row, 0x01).end, 5u);
    EXPECT_TRUE(TrimRowWithMask(row, 0x01).lastHasMaskBits);
    EXPECT_FALSE(TrimRowWithMask(row, 0x7E).lastHasMaskBits);
    EXPECT_EQ(TrimRowWithMask(Bytes(6, 0), 0xFF).end, 0u);
    EXPECT_EQ(SkipLeadingZeros(row, 6, 0x3F).first, 2u);
    EXPECT_TRUE(SkipLeadingZeros(row, 6, 0x3F).allInsideMask);
    EXPECT_FALSE(SkipLeadingZeros(row, 6, 0x0F).allInsideMask);
    EXPECT_EQ(SkipLeadingZeros(row, 2, 0xFF).first, 2u);  // searched up to the limit only

    HugeBand band(3, 5, 1, 12, 0xFF);
    MaskColumn(band.bits.data() + 1, 3, 5, 12, 0xF0);
    for (std::size_t y = 0; y < 12; ++y) {
        EXPECT_EQ(band.At(0, y, 1), 0xF0);
        EXPECT_EQ(band.At(0, y, 0), 0xFF);
    }
    EXPECT_EQ(band.bits[65536 - 1], 0xA5);  // fill bytes untouched
}

}  // namespace
