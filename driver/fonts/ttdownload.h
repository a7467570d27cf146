// TrueType fonts realized through the engine, printed as PCL soft fonts the
// driver builds while the job runs: an outline font (format 15, the font's own
// tables in its header, 'glyf' data as characters) or a bitmap font (glyphs
// the engine renders at the realized size). Every distinct font gets a
// download record (download.h) and an ID from 4001h; characters go on demand.
// Also the widths of TrueType text from the font's own tables.
//
// Font tables are outside input: every read is bounded by the size GetFontData
// reports, and a table that does not hold what is asked of it is not used.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/fonts/download.h"
#include "driver/fonts/physfont.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

// The tables a code-to-width lookup needs, as read from the font.
struct SfntLookup {
    std::vector<BYTE> cmap;
    std::size_t subtable = 0;  // offset of the platform-3 subtable in cmap; 0 none
    std::vector<BYTE> hmtx;
    unsigned numberOfHMetrics = 0;
    unsigned numGlyphs = 0;    // 0: not known (no bound)
    unsigned unitsPerEm = 0;
    std::int32_t em = 0;       // em height in dots
};
// The first platform-3 encoding record's subtable of a 'cmap' table, 0 none.
std::size_t FindPlatform3Subtable(const std::vector<BYTE>& cmap);
WORD CmapLookup(const SfntLookup& lookup, unsigned code);
WORD GlyphAdvance(const SfntLookup& lookup, unsigned code);
std::int16_t ScaledGlyphWidth(const SfntLookup& lookup, unsigned code);
// The em height in dots a size in dots becomes once rounded to a quarter
// point, as the printer scales.
std::int32_t QuarterPointEm(std::int32_t height, std::int32_t resolution);

// Table tag in the form GetFontData takes (first character in the low byte).
constexpr DWORD FontTag(const char (&t)[5]) {
    return DWORD(BYTE(t[0])) | DWORD(BYTE(t[1])) << 8 | DWORD(BYTE(t[2])) << 16 | DWORD(BYTE(t[3])) << 24;
}
// The whole table into buffer when it has at least `size` bytes (tag 0: the
// first `size` bytes of the file); buffer's data, or null when it has less.
const BYTE* ReadFontTable(win::HDC hdc, std::vector<BYTE>& buffer, DWORD tag, DWORD size);
std::uint32_t TableChecksum(const BYTE* data, std::size_t length);
BYTE ByteSum(const BYTE* bytes, std::size_t count, BYTE start);

// ---- download ----
void SelectTrueTypeFont(PDEVICE* pdev, const void* font, const BYTE* chars, std::int16_t count);
std::int16_t GetTrueTypeFontId(PDEVICE* pdev, TrueTypeExtension* extension);
// The record GetTrueTypeFontId finds or makes for the font; -1 without a block.
int TrueTypeRecordOf(PDEVICE* pdev, TrueTypeExtension* extension);
int EvictTrueTypeFonts(PDEVICE* pdev);
void SendTrueTypeBitmapHeader(PDEVICE* pdev, void* font, TrueTypeExtension* extension);
std::int16_t BuildTrueTypeFontHeader(PDEVICE* pdev, void* font, TrueTypeExtension* extension);
// The format-15 header and segments the font would be downloaded with (no
// bytes sent); empty when it goes as bitmaps. `facts`, when given, gets the
// 'loca' form and glyph count of the tables read.
std::vector<BYTE> TrueTypeOutlineHeader(PDEVICE* pdev, const void* font, const TrueTypeExtension* extension,
                                        TrueTypeExtension* facts = nullptr);
void DownloadTrueTypeBitmaps(PDEVICE* pdev, void* font, TrueTypeExtension* extension, int record, const BYTE* chars,
                             std::int16_t count);
void SendTrueTypeOutlines(PDEVICE* pdev, void* font, TrueTypeExtension* extension, int record, const BYTE* chars,
                          std::int16_t count);

// ---- widths ----
std::int16_t ReadTrueTypeWidths(const void* font, unsigned first, unsigned last, std::int16_t* widths,
                                TrueTypeExtension* extension);
std::int32_t TrueTypeTextWidth(const void* font, const BYTE* chars, std::int16_t count, std::int16_t* widths,
                               PDEVICE* pdev);

}  // namespace morvexa
