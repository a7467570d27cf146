// Compressed (SZDD) test files: the real distribution-disk compressor for
// ordinary fixtures, and a hand writer of streams for the cases an encoder
// never makes (bad headers, cut streams, matches into the blank-filled ring).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::test {

// The bytes compressed by /usr/bin/mscompress (run without a shell, in a
// temporary directory). It writes wrong data for inputs of 1 to 15 bytes, so
// those (and the empty input) are refused: the test fails and "" comes back;
// use szdd_stream for them.
std::string szdd_compress(std::string_view bytes);

// One item of a hand-made stream: a literal byte, or a match of 3 to 18 bytes
// from an absolute ring position (0 to 4,095).
struct SzddItem {
    bool literal = true;
    std::uint8_t byte = 0;
    std::uint16_t position = 0;
    std::uint8_t length = 0;
};
SzddItem szdd_literal(std::uint8_t byte);
SzddItem szdd_match(std::uint16_t position, int length);
// A run of literals.
std::vector<SzddItem> szdd_literals(std::string_view bytes);

struct SzddHeader {
    std::optional<std::uint32_t> length;  // the stated expanded length; default: what the items expand to
    char method = 'A';
    char name_char = 0;
};
// The 14-byte header and the items in groups of eight behind control bytes.
std::string szdd_stream(const std::vector<SzddItem>& items, const SzddHeader& header = {});
// What a correct decoder makes of the items (blank-filled ring from 4,080).
std::string szdd_expand_items(const std::vector<SzddItem>& items);

}  // namespace kit::test
