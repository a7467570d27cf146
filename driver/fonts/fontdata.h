// The device font list (FontSummary): one block of shared global memory that
// lists every font the printer can use under one setting: a header, the
// entries sorted by face, then the string pool the entries point into. The
// block is also written whole into the font summary cache file, so its layout
// is a file layout: little-endian, packed, at the offsets asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr int kMaxFontEntries = 451;
constexpr std::uint16_t kScalableResidentMasterUnits = 8782;

#pragma pack(push, 1)
struct FontSummaryHeader {
    std::int16_t wRefCount;     // device contexts holding the block
    std::int16_t nFonts;        // FontEntry records behind the header
    std::uint16_t wReserved4;   // FFFFh
    std::uint16_t fJustBuilt;   // 1 after a build, 0 once handed out again
    std::int16_t nSoftFontKeys; // the port's SoftFonts value at build time
    PrivateDevMode dmKey;       // the settings the list was built for
};

// The PFM header fields dfType .. dfBreakChar, in the PFM's order.
struct FontEntryPfm {
    std::uint16_t dfType, dfPoints, dfVertRes, dfHorizRes, dfAscent, dfInternalLeading, dfExternalLeading;
    std::uint8_t dfItalic, dfUnderline, dfStrikeOut;
    std::uint16_t dfWeight;
    std::uint8_t dfCharSet;
    std::uint16_t dfPixWidth, dfPixHeight;
    std::uint8_t dfPitchAndFamily;
    std::uint16_t dfAvgWidth, dfMaxWidth;
    std::uint8_t dfFirstChar, dfLastChar, dfDefaultChar, dfBreakChar;
};

struct FontEntry {
    std::int16_t iResidentPfm;     // type-259 resource id; -1 for cartridge and soft fonts
    std::int16_t wSymbolSetKind;   // SymbolSetKind 1..20
    std::int16_t iSoftFontKey;     // n of SoftFont<n> (the PCL font ID); -1 otherwise
    std::uint16_t offFace;         // pool offsets; -1 none
    std::int16_t offSelect;
    std::int16_t offPfmDir;
    std::int16_t offDownloadDir;
    std::int16_t offPfmName;
    std::int16_t offDownloadName;
    std::uint32_t dwPfmOffset;     // the PFM's position inside its metrics file
    std::int16_t fPcmFlag10;
    std::int16_t fPcmFlag20;
    std::int16_t fScalable;
    std::int16_t wMasterUnits;
    std::int16_t iLruAge;          // -1: not in the printer
    std::uint32_t dwPrinterMemory;
    std::uint16_t hDownloadMap;
    std::uint8_t fDownloaded;
    std::int16_t wReserved27;
    std::int16_t wReserved29;
    FontEntryPfm pfm;
    std::uint16_t wReserved4C;
    std::uint16_t hWidthTable;
    std::uint8_t reserved50[4];
};
#pragma pack(pop)

static_assert(sizeof(FontSummaryHeader) == 417);
static_assert(offsetof(FontSummaryHeader, nSoftFontKeys) == 8 && offsetof(FontSummaryHeader, dmKey) == 10);
static_assert(sizeof(FontEntryPfm) == 33);
static_assert(sizeof(FontEntry) == 84);
#define MORVEXA_FE(field, off) static_assert(offsetof(FontEntry, field) == (off), #field)
MORVEXA_FE(wSymbolSetKind, 0x02);
MORVEXA_FE(iSoftFontKey, 0x04);
MORVEXA_FE(offFace, 0x06);
MORVEXA_FE(offSelect, 0x08);
MORVEXA_FE(offPfmDir, 0x0A);
MORVEXA_FE(offDownloadDir, 0x0C);
MORVEXA_FE(offPfmName, 0x0E);
MORVEXA_FE(offDownloadName, 0x10);
MORVEXA_FE(dwPfmOffset, 0x12);
MORVEXA_FE(fPcmFlag10, 0x16);
MORVEXA_FE(fPcmFlag20, 0x18);
MORVEXA_FE(fScalable, 0x1A);
MORVEXA_FE(wMasterUnits, 0x1C);
MORVEXA_FE(iLruAge, 0x1E);
MORVEXA_FE(dwPrinterMemory, 0x20);
MORVEXA_FE(hDownloadMap, 0x24);
MORVEXA_FE(fDownloaded, 0x26);
MORVEXA_FE(wReserved27, 0x27);
MORVEXA_FE(wReserved29, 0x29);
MORVEXA_FE(pfm, 0x2B);
MORVEXA_FE(wReserved4C, 0x4C);
MORVEXA_FE(hWidthTable, 0x4E);
MORVEXA_FE(reserved50, 0x50);
#undef MORVEXA_FE

// The entries of a locked summary and its pool.
inline FontEntry* SummaryEntries(void* summary) {
    return reinterpret_cast<FontEntry*>(static_cast<char*>(summary) + sizeof(FontSummaryHeader));
}
inline const char* SummaryPool(const void* summary) {
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    return static_cast<const char*>(summary) + sizeof(FontSummaryHeader) + sizeof(FontEntry) * h->nFonts;
}

}  // namespace morvexa
