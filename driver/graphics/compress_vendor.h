// The printer's own raster methods: the word codec under 1026, 1027, 2048 and
// 1026.1 to 1026.4, the four-bit plane codecs A (cyan, magenta) and B
// (yellow), the block headers of those methods, and the two coders that no
// engine calls (method 1025 and the set-bit lister).
//
// Headers, counts and command words are big-endian on the wire; data words go
// out as their two bytes in row order (a row is never read as host words).
// Like the PCL encoders these write only into caller spans, refuse an output
// below their bound with kNoRoom and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/graphics/compress_pcl.h"

namespace morvexa {

inline constexpr int kMethodRunLength1025 = 1025;
inline constexpr int kMethodWords1026 = 1026;
inline constexpr int kMethodWords1027 = 1027;
inline constexpr int kMethodPlanes2048 = 2048;

// ---------------------------------------------------------------------------
// Word codec.
//
// Tokens (N words, w a data word as its two bytes, b a byte):
//   00-7F  BE16 N*16 (N 1..2047), N words          literal
//   80-9F  80h + N >> 8, N & FFh (N 1..8191), w    N copies of w
//   A0-BF  A0h + 2*nib + (N >= 256), N & FFh       N words of four nibbles nib (N 1..511)
//   C0-DF  C0h + N (N 1..31), b                    N words b b
//   E0-FF  E0h + N >> 8, N & FFh (N 1..8191)       N words from the seed row
// Longer stretches are split into several tokens.

// Worst-case coded size of a row of `bytes` bytes (even).
constexpr std::size_t WordRowBound(std::size_t bytes) { return bytes + bytes / 3 + 8; }

// Codes `bytes` bytes (even) of prepared row data against the seed (the
// previous row of the same plane as coded, or null for a block's first row).
std::size_t EncodeWordRow(const std::uint8_t* words, std::size_t bytes, const std::uint8_t* seed,
                          std::span<std::uint8_t> output);

// Builds the bytes that a row is coded as, into `work` (at least `codedBytes`):
// `leadingZeros` zero bytes (-1 drops the first byte of the shifted row, which
// callers use only when it is 0), the row shifted right by `shift` bits (1 to
// 7: zero bits enter at the left and one more byte takes the bits shifted out
// of the last; 8: copied unshifted), then zero bytes up to `codedBytes`; what
// lies beyond `codedBytes` is dropped. Returns `work` cut to `codedBytes`.
std::span<const std::uint8_t> PrepareWordRow(std::span<const std::uint8_t> row, int shift, int leadingZeros,
                                             std::size_t codedBytes, std::span<std::uint8_t> work);

// The codec state of one plane inside a block: the seed slot and the two
// alternating work buffers that hold prepared rows (each at least the coded
// bytes of a row plus one). A block's first row has no seed.
struct WordStream {
    std::span<std::uint8_t> work[2];
    const std::uint8_t* seed = nullptr;
    std::uint8_t next = 0;
};

// A new block: the next row is coded without a seed.
inline void WordStreamBegin(WordStream& stream) { stream.seed = nullptr; }

// Codes one row. Shift 1 to 8 prepares the row into the next work buffer
// (PrepareWordRow) and codes it there. Shift 0 codes `row` where it stands:
// its first `codedBytes` bytes are the coded bytes (leading zeros included,
// `leadingZeros` is ignored), and they must stay unchanged until the next row
// of the block is coded, because the seed slot then points at them; callers
// that reuse a row buffer use shift 8 instead. Sets the seed slot to the
// coded bytes and returns the bytes written (kNoRoom when `output` is below
// WordRowBound(codedBytes)).
std::size_t EncodeWordStream(WordStream& stream, std::span<const std::uint8_t> row, int shift, int leadingZeros,
                             std::size_t codedBytes, std::span<std::uint8_t> output);

// ---------------------------------------------------------------------------
// Block headers (big-endian). Each returns the header size, or 0 when a field
// would overflow (the caller must then send smaller blocks).

// Methods 1026/1027 and the 1026.1 to 1026.4 ink blocks: BE16 7 + coded bytes,
// BE16 x, BE16 y, u8 rows, BE16 words per row.
inline constexpr std::size_t kBlockHeader9Bytes = 9;
std::size_t WriteBlockHeader9(std::span<std::uint8_t> out, std::size_t codedBytes, std::uint16_t x, std::uint16_t y,
                              std::uint8_t rows, std::uint16_t wordsPerRow);

// Method 2048: BE16 11 + L1 + L2 + L3, BE16 x, BE16 y, u8 rows (1 to 32),
// BE16 words per row, BE16 L1 + 4, BE16 L1 + L2 + 4 (offsets of planes 2 and
// 3 counted from offset 9); the planes' data follow.
inline constexpr std::size_t kBlock2048HeaderBytes = 13;
std::size_t WriteBlockHeader2048(std::span<std::uint8_t> out, std::size_t l1, std::size_t l2, std::size_t l3,
                                 std::uint16_t x, std::uint16_t y, std::uint8_t rows, std::uint16_t wordsPerRow);

// ---------------------------------------------------------------------------
// Plane codecs A and B: rows of four-bit pixels (0 no ink to 14 full), two per
// byte, the first in the high nibble. A row is coded to exactly its bytes;
// tokens never span rows. The first row of every group of four rows of an
// ink starts with the group marker 00 09 (A) or 00 0B (B).
//
// Units: A codes 5 bytes (10 pixels) with a 10-bit code, B 3 bytes (6 pixels)
// with a 13-bit code. A unit whose partial pixel has an odd level has no code
// (the codes carry level / 2), so every row is coded losslessly.

// The unit codes; -1 when the unit has no code.
int PlaneUnitCodeA(const std::uint8_t* unit);
int PlaneUnitCodeB(const std::uint8_t* unit);
// The half code of B's three pixels p0 p1 p2; -1 when it has none.
int PlaneHalfCodeB(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2);

constexpr std::size_t PlaneRowBound(std::size_t bytes) { return bytes + 2 * (bytes / 4095) + 8; }

std::size_t EncodePlaneA(std::span<const std::uint8_t> row, bool groupStart, std::span<std::uint8_t> output);
std::size_t EncodePlaneB(std::span<const std::uint8_t> row, bool groupStart, std::span<std::uint8_t> output);

// ---------------------------------------------------------------------------
// The ink planes of the driver's own screening (methods 1026.1 to 1026.4).

enum class Ink : std::uint8_t { Black = 1, Cyan = 2, Magenta = 3, Yellow = 4 };

// One ink's encoded data of the open block. `data` holds the coded rows;
// `words` is the word codec state (used by black always and by every ink in
// two-level mode) whose work buffers each hold one row plus one byte.
struct InkPlane {
    std::span<std::uint8_t> data;
    std::size_t length = 0;
    std::uint16_t rows = 0;
    WordStream words;
};

// Empties the plane for a new block (after its data were sent, and at band start).
void InkPlaneBegin(InkPlane& plane);

// Appends one screened row (four-bit rows or one-bit rows, padded to whole
// words) to the ink's data: codec A for cyan and magenta and codec B for
// yellow in four-bit mode, the word codec otherwise, against the previous row
// of the same ink in the block. The row is copied into the plane's work
// buffers, so the caller may reuse its row buffer at once. False, with nothing
// appended, when the worst case of the row does not fit in `data`.
bool EncodePlaneRow(InkPlane& plane, Ink ink, bool fourBit, std::span<const std::uint8_t> row);

// Worst-case bytes one row of `rowBytes` bytes adds to an ink's data.
constexpr std::size_t InkRowBound(std::size_t rowBytes) {
    return (PlaneRowBound(rowBytes) > WordRowBound(rowBytes + 1) ? PlaneRowBound(rowBytes) : WordRowBound(rowBytes + 1));
}

// ---------------------------------------------------------------------------
// Coders that no engine calls.

// Method 1025: a block of a 10-byte header ("BB", 06, 00, 00, 00, BE16 width,
// BE16 rows), then per row its alternating white and black run lengths
// starting with white (below 128 one byte; else (len >> 7) + 127 and len & 7Fh,
// up to 12,287; a longer run is split by a zero-length run of the other
// colour) ended by FFh, pixels after the last run being white; E0h c repeats
// the previous row c times (1 to 255), DFh c stands for c white rows; FEh ends
// the block. Rows are one-bit, 1 = black, MSB first, `stride` bytes apart.
std::size_t RunLength1025Bound(std::uint16_t width, std::uint16_t rows);
std::size_t EncodeRunLength1025(const std::uint8_t* rows, std::size_t stride, std::uint16_t width,
                                std::uint16_t rowCount, std::span<std::uint8_t> output);

// Set-bit lister: records of up to 32 source bytes, each a length byte (the
// number of source bytes, 1 to 32) and then per source byte its number of set
// bits and their positions (0 = the leftmost pixel, bit 7).
constexpr std::size_t SetBitListBound(std::size_t bytes) { return bytes * 9 + (bytes + 31) / 32; }
std::size_t EncodeSetBitList(std::span<const std::uint8_t> row, std::span<std::uint8_t> output);

}  // namespace morvexa
