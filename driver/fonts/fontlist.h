// Building the device font list: the printer's resident fonts (string rows
// 800 up and PFM resources of the driver), the fonts of the chosen cartridges
// (PCM resources of the driver or installed PCM files) and the soft fonts the
// font installer named in the port's WIN.INI section, into one FontSummary.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/fonts/fontdata.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr win::UINT16 kResidentRowBase = 800;
constexpr win::UINT16 kResidentPfmType = 259;
constexpr win::UINT16 kCartridgeType = 260;
constexpr win::UINT16 kIdsSoftFonts = 1140;
constexpr win::UINT16 kIdsPointSuffix = 1117;
constexpr win::UINT16 kIdsBoldSuffix = 1118;
constexpr win::UINT16 kIdsItalicSuffix = 1119;
constexpr win::UINT16 kFontProgressDialog = 9;
constexpr int kFontProgressPercent = 200;
constexpr int kFontProgressLine = 201;

// Error codes of a build.
constexpr std::int16_t kFontListBadResident = -2;  // a row or its PFM resource missing or malformed
constexpr std::int16_t kFontListPoolRefused = -3;  // the pool refused a string, or a PFM has no face
constexpr std::int16_t kFontListNoMemory = -4;     // a block cannot be allocated or grown
constexpr std::int16_t kFontListNoLock = -5;       // a block cannot be locked

// The work record of one build: prepared by the cache reader, freed by the
// builder.
#pragma pack(push, 1)
struct FontListRequest {
    std::int16_t wError;
    std::int16_t nEntries;
    win::HFILE hCartridgeFile;  // -1 none
    std::int16_t nSlotsLeft;
    std::int16_t wRowCursor;    // cartridge phase: pool offset of the PCM file's name
    std::int16_t wLastRow;      // cartridge phase: pool offset of its directory
    std::int16_t wCartridge[8];
    win::HANDLE hKeyList;
    std::uint32_t dwFreeBytes;  // free bytes in the summary block
    std::int16_t nSoftFonts;
    char szSection[64];         // MORVEXA,<port>
    std::uint8_t spare[16];
};
#pragma pack(pop)
static_assert(sizeof(FontListRequest) == 116);

// Builds the list for the settings; frees the request whatever happens. The
// summary's handle, or 0 when the build failed (its code is then in
// *error when error is given).
win::HANDLE BuildFontList(const PrivateDevMode* settings, win::HANDLE request, const char* port,
                          win::HINSTANCE driver, std::int16_t* error = nullptr);

// ---- the port section's key names ----
// A block with the section name and every key name of the section, or 0.
win::HANDLE ReadPrinterSection(const char* section);
// n of the next SoftFont<n> (Cartridge<n>) key with a value, which goes into
// buffer; -1 at the end. Each call goes on behind the previous one.
std::int16_t NextSoftFontKey(win::HANDLE keys, char* buffer, std::int16_t size);
std::int16_t NextCartridgeKey(win::HANDLE keys, char* buffer, std::int16_t size);
std::int16_t FreeSectionBuffer(win::HANDLE keys);
bool IsSoftFontKey(const char* name);
bool IsCartridgeKey(const char* name);
// The value of the first run of decimal digits in the name, -1 when none.
std::int16_t ParseKeyNumber(const char* name);

// The title of a cartridge: source is a type-260 resource id of the driver
// (a small integer) or a PCM file name. Bytes copied with the NUL, 0 on failure.
std::int16_t ReadPcmTitle(win::HINSTANCE driver, const char* source, char* buffer, std::int16_t count);

// SymbolSetKind of the first ESC "(" designator in a selection string, 17 when none.
std::int16_t SymbolSetKindFromSelect(const char* select);

// True while a build shows its progress window.
bool FontProgressShowing();

}  // namespace morvexa
