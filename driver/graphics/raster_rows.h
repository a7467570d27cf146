// Row-level primitives shared by every band engine: trimming, segmenting,
// inverting, XOR, mirroring helpers, the column walkers of landscape bands and
// the threshold dither.
//
// Everything here works on caller-owned bytes and allocates nothing; these
// routines run for every row of every band. Rows are byte rows; in a one-bit
// row the most significant bit is the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvexa {

// A band bitmap larger than 64 KB keeps whole scan lines per 64 KB segment;
// the rest of each segment is fill bytes. A column walker therefore steps by
// the row stride inside a segment and jumps to the next segment's start after
// its last row.
inline constexpr std::uint32_t kBandSegmentBytes = 65536;

// One byte column of a band (or of one plane of a colour band).
//   base           the column's byte in band row 0
//   rowStride      bytes from one row of this plane to the next inside a
//                  segment: bytes per row, or 3 x bytes per row for a plane of
//                  a huge colour band (plane rows are interleaved per segment)
//   rowsPerSegment bmScanSegment of a huge band; 0 for a band below 64 KB
// Row y lies at base + (y / rowsPerSegment) * 64 KB + (y % rowsPerSegment) * rowStride.
struct BandColumn {
    const std::uint8_t* base = nullptr;
    std::uint32_t rowStride = 0;
    std::uint16_t rowsPerSegment = 0;
    // The walkers start at this row (its byte found through the segment
    // layout) and count their rows from it.
    std::uint32_t firstRow = 0;
};

// The address of row y of a column (for callers and tests; the walkers step
// incrementally).
const std::uint8_t* BandColumnRow(const BandColumn& column, std::uint32_t y);

// Inverts every byte of the buffer (the mono band turns from 1 = white into
// 1 = black over its whole allocated size, fill bytes included).
void InvertHugeBuffer(std::uint8_t* buffer, std::uint32_t size);

// Bytes up to and including the last non-zero byte; 0 for an all-zero row.
std::size_t TrimRowLength(std::span<const std::uint8_t> row);

// One stretch of a row, [start, end) in bytes; kNoSegment marks an unused pair.
inline constexpr std::uint16_t kNoSegment = 0xFFFF;
struct RowSegment {
    std::uint16_t start = kNoSegment;
    std::uint16_t end = kNoSegment;
};

// Fills `segments` with the stretches of non-zero bytes of the row: a new
// segment starts at the first stretch and after every gap of more than 32
// zero bytes; stops when the list is full. Every pair is first cleared to
// kNoSegment; an open last segment keeps end kNoSegment (the caller sets it to
// TrimRowLength). Returns the number of segments. Rows are at most 65,534
// bytes (positions are 16-bit).
std::size_t SplitRowSegments(std::span<const std::uint8_t> row, std::span<RowSegment> segments);

// Reverses the order of the bytes in place (bits inside the bytes unchanged).
void ReverseBytes(std::span<std::uint8_t> row);

// destination[i] ^= source[i] over the shorter of the two.
void XorRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// Turns one byte column of a one-bit band (8 pixels wide, `rowCount` rows
// high) into 8 destination rows of `destRowBytes` bytes each, row k at
// dest + k * destRowBytes: bit k of each source byte goes to row k, the first
// source row into bit 7 of the row's first byte. A row count that is not a
// multiple of 8 leaves the missing low bits of each row's last byte 0, and
// only the band's own rows are read. Returns false and writes nothing when
// every byte of the column is 0.
// Requires destRowBytes >= (rowCount + 7) / 8.
bool TransposeMonoColumn(const BandColumn& column, std::uint8_t* dest, std::size_t destRowBytes,
                         std::uint32_t rowCount);

// Copies one byte column of the three 8-bit planes into three destination rows
// of `rowCount` bytes (plane k to dest[k]). Returns false and writes nothing
// when every byte of the column is 255 (no ink) in all three planes. Small and
// huge bands differ only in their BandColumn descriptions.
bool GatherColourColumn(const BandColumn (&planes)[3], std::uint8_t* const (&dest)[3],
                        std::uint32_t rowCount);

// 90-degree rotation of one byte column of a one-bit bitmap into 8 destination
// rows of `destRowBytes` bytes (row k at dest + k * destRowBytes): leading
// source rows whose byte is 0 are skipped but counted, so source row t lands
// on bit position firstBit + t of every destination row (bit 7 of byte 0 is
// position 0); bit k of the source byte goes to destination row k. All other
// bits of the 8 destination rows are cleared, so nothing of an earlier column
// survives. Returns false and writes nothing when the column has no set bit.
// Requires destRowBytes * 8 >= firstBit + rowCount.
bool RotateColumnToPlanes(std::uint32_t firstBit, std::uint32_t rowCount, const BandColumn& column,
                          std::uint8_t* dest, std::size_t destRowBytes);

// One bit per source byte: 1 when the value is at least its threshold. The
// threshold index starts at `startIndex` (taken modulo the row length) and
// wraps to 0 at the threshold row's end; the first pixel goes to bit 7 of the
// first destination byte; the low bits of a last partial byte are 1.
// Requires dest.size() >= (pixels + 7) / 8 and a non-empty threshold row.
void DitherRowByThresholds(const std::uint8_t* source, std::uint8_t* dest, std::size_t pixels,
                           std::span<const std::uint8_t> thresholds, std::size_t startIndex);

// Mono engine helpers of the printer's own methods (positions in bytes).

// End of the row at its last non-zero byte (0 when none) and whether that byte
// has any bit inside `mask`.
struct TrimmedRow {
    std::size_t end = 0;
    bool lastHasMaskBits = false;
};
TrimmedRow TrimRowWithMask(std::span<const std::uint8_t> row, std::uint8_t mask);

// The first non-zero byte among the first `limit` bytes (limit when none) and
// whether all its bits lie inside `mask`.
struct LeadingRow {
    std::size_t first = 0;
    bool allInsideMask = false;
};
LeadingRow SkipLeadingZeros(std::span<const std::uint8_t> row, std::size_t limit, std::uint8_t mask);

// ANDs every byte of a band column with `mask` (clipping the partial bytes at
// the edges of the printable window).
void MaskColumn(std::uint8_t* base, std::uint32_t rowStride, std::uint16_t rowsPerSegment,
                std::uint32_t rowCount, std::uint8_t mask);

}  // namespace morvexa
