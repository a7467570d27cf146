// The distribution disks' compressor: files in the compressed form that the
// platform's LZ expansion reads (the "SZDD" form), stored under the name
// whose last character is '_'.
//
// Header: 53 5A 44 44 88 F0 27 33, the method letter 'A', the character the
// '_' replaced, the expanded length (u32). Then groups of a control byte,
// read from its lowest bit up (1 a literal byte, 0 a match), and eight items.
// A match is two bytes: the low 8 bits of an absolute position of the
// 4,096-byte ring, then the position's high 4 bits in the high nibble and
// the length minus 3 (lengths 3 to 18) in the low one. The ring starts full
// of blanks with its write position at FF0h. The encoder finds matches with
// hash chains and one step of lazy evaluation; the same input always gives
// the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit::szdd {

constexpr std::size_t kHeaderSize = 14;

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, char replaced_char);

// The name a compressed file is stored under: its last character becomes '_'
// (a name without an extension gets "._"). `replaced` receives the character
// the header keeps (0 when there was none).
std::string packed_name(const std::string& name, char* replaced = nullptr);

}  // namespace kit::szdd
