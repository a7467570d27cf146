// The two face tables font realization reads: the typeface alias table (which
// faces are interchangeable within a family) and the face substitution table
// (which resident face prints in place of a face applications ask for).
//
// Both are constant data of the driver. The alias table also exists as the
// packed byte image realization walks: a count byte, the default fixed-pitch
// face NUL-padded to its field, then per entry a family byte, a group byte and
// the NUL-terminated name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvexa {

// Family bytes of alias entries: the upper nibble of a pitch-and-family byte.
inline constexpr std::uint8_t kFamilyRoman = 0x10;
inline constexpr std::uint8_t kFamilySwiss = 0x20;
inline constexpr std::uint8_t kFamilyModern = 0x30;
inline constexpr std::uint8_t kFamilyScript = 0x40;

struct FaceAliasEntry {
    std::uint8_t family;
    std::uint8_t group;  // 1..kFaceAliasGroups; one family per group
    std::string_view name;
};

struct FaceSubstitution {
    std::string_view requested;  // the face an application asks for
    std::string_view printer;    // the resident face printed in its place
};

inline constexpr int kFaceAliasGroups = 22;
inline constexpr std::size_t kFaceAliasCount = 136;
inline constexpr std::size_t kFaceSubstitutionCount = 47;

// The resident face a request for a fixed pitch without a family falls to:
// the face of the resident typewriter design.
inline constexpr std::string_view kDefaultFixedFace = "Typewrite";

extern const std::array<FaceAliasEntry, kFaceAliasCount> kFaceAliases;
extern const std::array<FaceSubstitution, kFaceSubstitutionCount> kFaceSubstitutions;

// The default face's field in the byte image: the face and its NUL, at least
// nine bytes so an eight-character face keeps the classic layout.
inline constexpr std::size_t kDefaultFaceField =
    kDefaultFixedFace.size() + 1 > 9 ? kDefaultFixedFace.size() + 1 : 9;
inline constexpr std::size_t kFaceAliasFirstEntry = 1 + kDefaultFaceField;

// The packed alias table (see above) and its size in bytes.
const std::uint8_t* FaceAliasImage();
std::size_t FaceAliasImageSize();

}  // namespace morvexa
