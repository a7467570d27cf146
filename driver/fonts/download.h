// Soft fonts put into the printer on demand, under a budget of printer
// memory, and the records of the TrueType fonts the driver downloads.
//
// A soft font lives on disk as a PCL download file. Text output asks for it
// when a string needs it; the first call of a job sends the file's header and
// maps where each character lies, later calls send only the characters the
// printer does not hold yet. The map, the ages and the used flags live in the
// shared font summary, so every context of the summary sees them; a job
// starts with every soft font out of the printer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/pdevice.h"
#include "driver/fonts/fontdata.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/files.h"
#include "platform/kernel/types.h"

namespace morvexa {

// ---- budget constants ----
inline constexpr LONG kDownloadReserve = 50000;  // kept free for each download
inline constexpr LONG kJobReserve = 128000;      // charged at every job start
inline constexpr int kCopyChunk = 1024;
inline constexpr int kFontPathSize = 128;

// ---- the download map of one soft font (FontEntry.hDownloadMap) ----
// N u16 @0; sent bits W words @2; compound bits W words @2 + 2W; positions
// u32 x (N + 1) @2 + 4W; next codes u16 x (N + 1) behind them; W = (N + 16) / 16.
// Every size and index is 32-bit: N may be 65535. The block is packed bytes.
struct DownloadMapLayout {
    DWORD last = 0;  // N
    DWORD words = 0;
    DWORD sent = 0, compound = 0, positions = 0, next = 0, size = 0;
    static DownloadMapLayout For(DWORD last);
};
bool MapBit(const BYTE* map, DWORD at, DWORD code);
void SetMapBit(BYTE* map, DWORD at, DWORD code);
DWORD MapPosition(const BYTE* map, const DownloadMapLayout& l, DWORD code);
WORD MapNext(const BYTE* map, const DownloadMapLayout& l, DWORD code);

// ---- TrueType download records (PDEVICE.hTrueTypeFonts) ----
// One per TrueType font (and, for bitmap fonts, per height) the driver has
// downloaded in the job; record i has the font ID TrueTypeFontId(pdev, i).
// wLastPage 0 marks a free record.
#pragma pack(push, 1)
struct TrueTypeDownloadRecord {
    DWORD dwMemory;        // printer memory charged for the font
    std::int16_t wLastPage;
    WORD abSent[16];       // code c is bit c mod 16 of word c / 16
    WORD wGlyphCount;
    WORD fLongLoca;
    win::LOGFONT key;      // lfHeight 0 for an outline font; lfOrientation the page orientation
};
#pragma pack(pop)
static_assert(sizeof(TrueTypeDownloadRecord) == 92 && offsetof(TrueTypeDownloadRecord, wLastPage) == 4 &&
              offsetof(TrueTypeDownloadRecord, abSent) == 6 && offsetof(TrueTypeDownloadRecord, wGlyphCount) == 38 &&
              offsetof(TrueTypeDownloadRecord, fLongLoca) == 40 && offsetof(TrueTypeDownloadRecord, key) == 42);
inline constexpr std::int16_t kFirstTrueTypeRecordId = 0x4000;  // PDEVICE.wNextTrueTypeId with no record
// The PCL font ID of record i: 4001h + i, or counted down from the last soft
// font ID when the overlay takes the low IDs (bit 1 of bOverlayFlags).
std::int16_t TrueTypeFontId(const PDEVICE* pdev, int record);

// ---- the routines ----
// The soft font `index` in the printer with the characters and selected: 1,
// else 0 (text output then prints in its fallback font). `emHeight` is the
// realized font's cell height in dots.
std::int16_t DownloadSoftFont(PDEVICE* pdev, std::int16_t index, std::int16_t emHeight, const BYTE* chars,
                              std::int16_t count);
// Sends the header (first call of the job, which builds the map) and the
// missing characters of the string from the download file at `path`.
std::int16_t SendSoftFontFile(PDEVICE* pdev, const char* path, FontEntry* entry, const BYTE* chars,
                              std::int16_t count);
// Copies `length` bytes from the file's position to the printer in chunks:
// 1, or 0 when a read failed. A length of 0 or less only flushes.
std::int16_t CopyFileBytes(PDEVICE* pdev, win::HFILE file, LONG length);
// Reads digits into *value (saturating at 32767); returns the first byte that
// is not a digit, -1 at the end of the file.
int ReadDecimal(win::HFILE file, LONG* value);
// The font `index` is the one just used: age 0 (it counts as loaded in the
// job the first time), every other soft font in the printer ages by one.
void UpdateSoftFontLru(PDEVICE* pdev, void* summary, std::int16_t index);
// Frees printer memory: the TrueType fonts not used on this page, then the
// oldest soft font holding at least `needed` bytes (never `keep`). 1 when a
// soft font was deleted, else 0, even when TrueType fonts went.
std::int16_t EvictFont(PDEVICE* pdev, void* summary, LONG needed, std::int16_t keep = -1);
// Job start (STARTDOC): the memory of the fonts that stay in the printer plus
// the job reserve; then every soft font out of the printer.
LONG SumPermanentFontMemory(PDEVICE* pdev);
void ResetFontDownloadState(PDEVICE* pdev);

}  // namespace morvexa
