// The metrics of device fonts behind the width and metric routines of
// physfont.h: the sections of a font's PFM (from the driver's resources for
// resident fonts, from the metrics file for soft and cartridge fonts), the
// cached width tables and the kerning-pair sort.
#pragma once

#include <cstdint>

#include "driver/fonts/fontdata.h"
#include "platform/include/fontmetrics.h"

namespace morvexa {

// Sections of ReadPfmSection.
constexpr std::int16_t kPfmWidths = 1;
constexpr std::int16_t kPfmExtTextMetric = 2;
constexpr std::int16_t kPfmKernPairs = 3;
constexpr std::int16_t kPfmKernTracks = 4;

// The most kerning pairs or tracks one call hands out (a count word of a
// broken file must not make an application's buffer overflow further).
constexpr std::uint32_t kMaxKernRecords = 16384;

#pragma pack(push, 1)
struct KernPair {
    std::uint16_t wPair;   // first character in the low byte
    std::int16_t iAmount;
};
struct KernTrack {
    std::int16_t iDegree;
    std::int16_t iMinSize;
    std::int16_t iMinAmount;
    std::int16_t iMaxSize;
    std::int16_t iMaxAmount;
};
#pragma pack(pop)
static_assert(sizeof(KernPair) == 4 && sizeof(KernTrack) == 10);

// The entry `index` of a locked summary, or null past its entries.
FontEntry* SummaryEntry(void* summary, int index);

// A device font's design is scalable when its entry says so and it has
// master units to scale from.
bool EntryScalable(const FontEntry& e);

// The metrics path (which 1) or the download path (which 0) of a soft or
// cartridge font into buffer: directory (only when shorter than the buffer)
// and name; "" when the name is missing or both do not fit. The length.
std::int16_t BuildFontFilePath(const void* summary, int index, char* buffer, int size, int which);

// Reads a section of a font's metrics (kinds above) into buffer: the bytes
// read, for kind 3 the number of pairs; 0 when there is none. Soft and
// cartridge fonts are read from their metrics file, resident fonts from the
// driver's resource; buffer must hold the section (the width table is
// (dfLastChar - dfFirstChar + 2) words).
std::int32_t ReadPfmSection(const void* summary, int index, void* buffer, std::int16_t kind);

// (Re)allocates and fills the entry's width table; its locked address or
// null (the handle is then 0).
std::int16_t* LoadFontWidthTable(void* summary, int index);

// Sorts pairs ascending by their pair word.
void SortKernPairs(KernPair* pairs, std::int32_t count);

}  // namespace morvexa
