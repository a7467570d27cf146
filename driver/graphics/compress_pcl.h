// Encoders of the PCL raster compression methods 0 (unencoded), 2 (PackBits),
// 3 (delta row), 5 (adaptive blocks) and 9 (replacement delta row), for mono
// rows, single planes and 24-bit pixel rows, with the per-row method choice.
//
// Every encoder writes only into the caller's output span and returns the
// bytes written. An output span smaller than the encoder's bound for the row is
// refused up front with kNoRoom (nothing written), so no row, however
// incompressible, can write past a buffer; size buffers with the *Bound
// functions. Seed rows are kept by the caller: after a row is sent its bytes
// become the next row's seed (copied, or by alternating two buffers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvexa {

// Returned instead of a byte count when the output span is below the bound.
inline constexpr std::size_t kNoRoom = static_cast<std::size_t>(-1);

// PCL compression method numbers as sent in ESC*b#M / ESC*b#m.
inline constexpr int kMethodUnencoded = 0;
inline constexpr int kMethodPackBits = 2;
inline constexpr int kMethodDeltaRow = 3;
inline constexpr int kMethodAdaptive = 5;
inline constexpr int kMethodReplacementDelta = 9;

// Worst-case output of each encoder for a row of n bytes.
constexpr std::size_t PackBitsBound(std::size_t n) { return n + (n + 126) / 127; }
constexpr std::size_t DeltaRowBound(std::size_t n) { return n + (n + 7) / 8 + n / 255 + 1; }
constexpr std::size_t ReplacementDeltaRowBound(std::size_t n) { return n + n / 8 + n / 255 + 8; }
// Includes the leading command-count byte.
constexpr std::size_t RgbReplacementDeltaRowBound(std::size_t n) {
    return 1 + n + 3 * (n < 254 ? n : 254) + 2 * (n / 255) + 2;
}

// Method 2. Runs of 4 or more equal bytes (at most 127) become 1 - count and
// the byte; everything else literals of at most 127 bytes (count - 1, then the
// bytes); a last single byte is 00h and the byte. Never 7Fh, 80h, 81h.
std::size_t PackBitsEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> output);
// PackBitsEncode on the baseline instruction set only (where the processor
// has a wider one, PackBitsEncode takes that): both give the same bytes.
std::size_t PackBitsEncodeBaseline(std::span<const std::uint8_t> source, std::span<std::uint8_t> output);

// Method 3: replacements of 1 to 8 differing bytes, command (count - 1) << 5 |
// offset, offsets of 31 or more extended by bytes (255 continues). An
// unchanged row gives 0 bytes. Requires seed.size() >= row.size().
std::size_t EncodeDeltaRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> seed,
                           std::span<std::uint8_t> output);

// Counts the bytes equal to their seed byte (only when `highest` is 3 or more)
// and those equal to their left neighbour, XORs the seed with the row in place
// (mono method 9 codes from it) and returns the method: highest >= 9 → 9 when
// either count exceeds n / 4, else 0; 3 to 8 → 3 or 0 when the seed count is at
// least the repeat count, otherwise 2 or 0; below 3 → 2 or 0.
// Requires seed.size() >= row.size().
int ChooseRowMethod(std::span<const std::uint8_t> row, std::span<std::uint8_t> seed, int highest);

// Mono method 9 from the XOR row (row ^ seed) and the row: stretches of changed
// bytes as literal (0 oooo ccc) and run (1 oo ccccc) commands, the offset on a
// stretch's first command, extension bytes without limit. An unchanged row
// gives 0 bytes. Requires xorRow.size() >= row.size().
std::size_t EncodeReplacementDeltaRow(std::span<const std::uint8_t> xorRow, std::span<const std::uint8_t> row,
                                      std::span<std::uint8_t> output);

// Method 9 for 24-bit pixel rows (and DIB rows): XORs the seed with the row in
// place, codes every run of 2 or more equal changed bytes as a run, and counts
// the commands in output[0] (not sent: the engines send output + 1); after 253
// commands the rest of the row is one final literal, so never more than 254.
// An empty row gives the count byte FFh alone. Returns the bytes including the
// count byte. Requires seed.size() >= row.size().
std::size_t EncodeRgbReplacementDeltaRow(std::span<const std::uint8_t> row, std::span<std::uint8_t> seed,
                                         std::span<std::uint8_t> output);

// Method 3 for 24-bit pixel rows: exactly EncodeDeltaRow over the bytes.
std::size_t EncodeRgbDeltaRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> seed,
                              std::span<std::uint8_t> output);

// Method 5: one ESC*b5m<n>W carries records of type, big-endian 16-bit length
// and data: 00 unencoded, 02 PackBits, 03 delta row against the previous row,
// 04 a count of white rows without data. Each decoded row is the next seed.
inline constexpr std::size_t kAdaptiveBlockBytes = 32767;
inline constexpr std::uint8_t kAdaptiveRaw = 0x00;
inline constexpr std::uint8_t kAdaptivePackBits = 0x02;
inline constexpr std::uint8_t kAdaptiveDelta = 0x03;
inline constexpr std::uint8_t kAdaptiveWhite = 0x04;

// A method-5 block being filled. `buffer` is the block (kAdaptiveBlockBytes
// normally); `seed` the mono seed row, at least as long as any row appended.
struct AdaptiveBlock {
    std::span<std::uint8_t> buffer;
    std::span<std::uint8_t> seed;
    std::size_t length = 0;
    // Bytes of the seed that may be non-zero (the previous row's record
    // length); records cover at least these, so the seed that the printer
    // decodes and the driver's copy never drift apart.
    std::size_t seedLength = 0;
    // The next row goes out as PackBits: after white rows, and as the first
    // row of a block (the printer's seed then is not the cleared copy here).
    bool packBitsNext = true;
};

// Starts a block: length 0, the seed cleared.
void AdaptiveBlockBegin(AdaptiveBlock& block);

// Appends 04h records for `count` white rows (several when over 65,535).
// False, with nothing appended, when they do not fit.
bool AdaptiveAppendWhiteRows(AdaptiveBlock& block, std::uint32_t count);

// Appends one non-white row: `row` is the whole band row, `trimmed` its
// TrimRowLength. The record covers L = max(trimmed, seedLength) bytes; the
// type is chosen by the counts of bytes equal to the seed and to the left
// neighbour against L / 3 (PackBits after white rows and at a block's start);
// the row becomes the seed. False, with the block and the seed unchanged, when
// the record might not fit: send the block, begin a new one and append again.
bool AdaptiveAppendRow(AdaptiveBlock& block, std::span<const std::uint8_t> row, std::size_t trimmed);

// The flush rule after each record: the block is sent when its length plus the
// row length plus 6 reaches 32,768.
constexpr bool AdaptiveBlockShouldSend(const AdaptiveBlock& block, std::size_t rowLength) {
    return block.length + rowLength + 6 >= kAdaptiveBlockBytes + 1;
}

}  // namespace morvexa
