/*
 * Prepares band bytes for the engines' encoders, either by working along a row or by walking down
 * a byte column and laying it out as rows. The column functions share ColumnCursor, which hides
 * the 64 KB segment layout, so their loops merely count rows. Those that build rows look for ink
 * first and return false with the destination untouched, so a caller must not send the destination
 * after false. No state is kept between calls.
 */
#include "driver/graphics/raster_rows.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "driver/graphics/row_words.h"

namespace morvexa {

namespace {

// Steps down one column, jumping over the fill bytes at a segment's end.
struct ColumnCursor {
    // Start of the column in the current segment; `offset` counts from here and returns to 0 at
    // each jump.
    const std::uint8_t* segment;
    std::uint32_t offset = 0;
    // Offset of a segment's last row. With stride 100 and 655 rows per segment it is 65400, and
    // the step from there jumps. UINT32_MAX stands for a band without segments, which keeps
    // stepping by the stride.
    std::uint32_t lastRowOffset;
    std::uint32_t stride;

    explicit ColumnCursor(const BandColumn& c)
        : segment(c.base),
          lastRowOffset(c.rowsPerSegment ? (c.rowsPerSegment - 1u) * c.rowStride : UINT32_MAX),
          stride(c.rowStride) {
        // With 655 rows per segment and stride 100, firstRow 700 starts in segment 1 at row 45,
        // offset 4500.
        if (c.rowsPerSegment) {
            segment += static_cast<std::size_t>(c.firstRow / c.rowsPerSegment) * kBandSegmentBytes;
            offset = (c.firstRow % c.rowsPerSegment) * c.rowStride;
        } else {
            offset = c.firstRow * c.rowStride;
        }
    }

    std::uint8_t Byte() const { return segment[offset]; }
    // There is no end check, and after the last row the cursor may lie outside the band. Loops
    // must test their row count before calling Byte.
    void Next() {
        if (offset >= lastRowOffset) {
            segment += kBandSegmentBytes;
            offset = 0;
        } else {
            offset += stride;
        }
    }
};

// Transposes an 8 x 8 bit matrix held with row 0 in the highest byte and a
// row's first pixel in its bit 7: afterwards byte r (from the top) holds
// column r.
inline std::uint64_t Transpose8x8(std::uint64_t x) {
    // Each round swaps mirrored blocks across the diagonal: single bits 7 places apart, 2 x 2
    // blocks 14 apart, 4 x 4 blocks 28 apart. For example row 0's bit 6 (bit 62 of the word)
    // trades with row 1's bit 7 (bit 55).
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

}  // namespace

const std::uint8_t* BandColumnRow(const BandColumn& column, std::uint32_t y) {
    // `y` counts from band row 0; the column's firstRow plays no part here, unlike in the walkers.
    if (column.rowsPerSegment == 0) return column.base + static_cast<std::size_t>(y) * column.rowStride;
    return column.base + static_cast<std::size_t>(y / column.rowsPerSegment) * kBandSegmentBytes +
           static_cast<std::size_t>(y % column.rowsPerSegment) * column.rowStride;
}

void InvertHugeBuffer(std::uint8_t* buffer, std::uint32_t size) {
    std::size_t i = 0;
    // Whole words first, then the tail byte by byte: 13 bytes are one word and five single bytes.
    for (; i + 8 <= size; i += 8) StoreWord64(buffer + i, ~LoadWord64(buffer + i));
    for (; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

std::size_t TrimRowLength(std::span<const std::uint8_t> row) {
    return LastNonZero(row.data(), row.size());
}

std::size_t SplitRowSegments(std::span<const std::uint8_t> row, std::span<RowSegment> segments) {
    for (RowSegment& s : segments) s = RowSegment{};
    const std::uint8_t* p = row.data();
    const std::size_t n = row.size();
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < segments.size()) {
        const std::size_t mark = pos + FirstNonZero(p + pos, n - pos);
        if (mark >= n) break;
        // `pos` is the end of the previous stretch. If that is 10, a stretch at 42 (gap 32)
        // extends the current segment and one at 43 opens a new segment. Leading zeros do not
        // count as a gap.
        if (count == 0 || mark - pos > 32) {
            segments[count++].start = static_cast<std::uint16_t>(mark);
            // A full list stops here: the caller runs the last segment to
            // the row's last non-zero byte, gaps and all.
            if (count == segments.size()) break;
        }
        std::size_t zero = mark + 1;
        while (zero < n && p[zero] != 0) ++zero;
        if (zero >= n) {
            // The stretch runs to the row's end. The segment may already hold an earlier end from
            // before a short gap, so it has to be reopened for the caller to close.
            segments[count - 1].end = kNoSegment;
            break;
        }
        segments[count - 1].end = static_cast<std::uint16_t>(zero);
        pos = zero;
    }
    return count;
}

void ReverseBytes(std::span<std::uint8_t> row) { std::reverse(row.begin(), row.end()); }

void XorRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    XorBytes(destination.data(), source.data(), std::min(source.size(), destination.size()));
}

bool TransposeMonoColumn(const BandColumn& column, std::uint8_t* dest, std::size_t destRowBytes,
                         std::uint32_t rowCount) {
    {
        // This pass just looks for ink, so a blank column returns before the destination is
        // touched.
        ColumnCursor scan(column);
        std::uint32_t y = 0;
        for (; y < rowCount; ++y, scan.Next())
            if (scan.Byte() != 0) break;
        if (y == rowCount) return false;
    }
    ColumnCursor c(column);
    std::size_t out = 0;
    for (std::uint32_t y = 0; y < rowCount; y += 8, ++out) {
        // Eight source bytes make one byte of each of the eight rows; rows
        // past the band's end stay 0.
        std::uint64_t m = 0;
        // The last group may be short: 13 rows give 8 and then 5, leaving the low three bits 0.
        const std::uint32_t take = std::min<std::uint32_t>(8, rowCount - y);
        for (std::uint32_t t = 0; t < take; ++t, c.Next()) m |= static_cast<std::uint64_t>(c.Byte()) << (56 - 8 * t);
        m = Transpose8x8(m);
        // Column r of the matrix is bit 7 - r of the source bytes: row 7 - r.
        for (int k = 0; k < 8; ++k) dest[k * destRowBytes + out] = static_cast<std::uint8_t>(m >> (8 * k));
    }
    return true;
}

bool GatherColourColumn(const BandColumn (&planes)[3], std::uint8_t* const (&dest)[3],
                        std::uint32_t rowCount) {
    bool ink = false;
    // One byte other than 0xFF in one plane is enough to stop the search; all three planes are
    // then copied, the blank ones included.
    for (int k = 0; k < 3 && !ink; ++k) {
        ColumnCursor c(planes[k]);
        for (std::uint32_t y = 0; y < rowCount; ++y, c.Next()) {
            if (c.Byte() != 0xFF) {
                ink = true;
                break;
            }
        }
    }
    if (!ink) return false;
    for (int k = 0; k < 3; ++k) {
        // Copying needs a fresh cursor, since the search may have stopped partway down.
        ColumnCursor c(planes[k]);
        std::uint8_t* d = dest[k];
        for (std::uint32_t y = 0; y < rowCount; ++y, c.Next()) d[y] = c.Byte();
    }
    return true;
}

bool RotateColumnToPlanes(std::uint32_t firstBit, std::uint32_t rowCount, const BandColumn& column,
                          std::uint8_t* dest, std::size_t destRowBytes) {
    // One cursor serves both loops: the second resumes at the first inked row, and `t` has already
    // counted the blank rows above it.
    ColumnCursor c(column);
    std::uint32_t t = 0;
    for (; t < rowCount; ++t, c.Next())
        if (c.Byte() != 0) break;
    if (t == rowCount) return false;
    assert(destRowBytes * 8 >= firstBit + rowCount);
    // The rows are cleared once ink is certain and before any bit is set, because the loop below
    // can merely add bits.
    for (int k = 0; k < 8; ++k) std::memset(dest + k * destRowBytes, 0, destRowBytes);
    for (; t < rowCount; ++t, c.Next()) {
        const std::uint8_t b = c.Byte();
        if (b == 0) continue;
        // With firstBit 3, source row 6 lands at position 9: byte 1, bit 0x40.
        const std::uint32_t pos = firstBit + t;
        const std::size_t byte = pos >> 3;
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (pos & 7));
        for (int k = 0; k < 8; ++k)
            if (b & (1u << k)) dest[k * destRowBytes + byte] |= bit;
    }
    return true;
}

void DitherRowByThresholds(const std::uint8_t* source, std::uint8_t* dest, std::size_t pixels,
                           std::span<const std::uint8_t> thresholds, std::size_t startIndex) {
    const std::size_t len = thresholds.size();
    assert(len > 0);
    std::size_t t = startIndex % len;
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        std::uint8_t b = 0;
        for (int k = 0; k < 8; ++k) {
            // Eight shifts push out the starting value, leaving the first pixel in bit 7. A value
            // equal to its threshold gives 1.
            b = static_cast<std::uint8_t>((b << 1) | (source[i + k] >= thresholds[t] ? 1 : 0));
            if (++t == len) t = 0;
        }
        dest[i >> 3] = b;
    }
    if (i < pixels) {
        // Starting from all ones and clearing bits leaves the unused low bits 1: three pixels
        // below their thresholds give 0x1F.
        std::uint8_t b = 0xFF;
        for (int k = 0; i < pixels; ++i, ++k) {
            if (source[i] < thresholds[t]) b = static_cast<std::uint8_t>(b & ~(0x80u >> k));
            if (++t == len) t = 0;
        }
        // `i` has reached `pixels` by now, so the index comes from the last pixel: 11 pixels end
        // in byte 1.
        dest[(pixels - 1) >> 3] = b;
    }
}

TrimmedRow TrimRowWithMask(std::span<const std::uint8_t> row, std::uint8_t mask) {
    TrimmedRow r;
    r.end = LastNonZero(row.data(), row.size());
    // An all-zero row has no last byte to test and keeps the flag false.
    if (r.end) r.lastHasMaskBits = (row[r.end - 1] & mask) != 0;
    return r;
}

LeadingRow SkipLeadingZeros(std::span<const std::uint8_t> row, std::size_t limit, std::uint8_t mask) {
    LeadingRow r;
    limit = std::min(limit, row.size());
    r.first = FirstNonZero(row.data(), limit);
    // When no non-zero byte lies within the limit the flag stays false. With mask 0x0F, a first
    // byte of 0x05 gives true and 0x15 gives false.
    if (r.first < limit) r.allInsideMask = (row[r.first] & static_cast<std::uint8_t>(~mask)) == 0;
    return r;
}

void MaskColumn(std::uint8_t* base, std::uint32_t rowStride, std::uint16_t rowsPerSegment,
                std::uint32_t rowCount, std::uint8_t mask) {
    const BandColumn column{base, rowStride, rowsPerSegment};
    ColumnCursor c(column);
    // The cursor holds a const pointer, so its position is turned back into an index on the
    // writable base.
    for (std::uint32_t y = 0; y < rowCount; ++y, c.Next())
        base[(c.segment - column.base) + c.offset] &= mask;  // firstRow is 0 here
}

}  // namespace morvexa
