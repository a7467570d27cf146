// The driver's realized fonts (what REALIZEOBJECT builds for style 3) and the
// width and metric routines text output uses.
//
// A device font is a 109-byte PhysicalFont: GDI's FONTINFO header, the rule
// positions, the index of its FontEntry in the font summary and the fields
// text output needs from it, then the face name that dfFace addresses.
//
// A TrueType font is the TrueType engine's own realized font (dfType gets
// kFontTypeTrueType) followed by a 608-byte TrueTypeExtension that
// dfBitsOffset addresses as a far pointer (the font's block, offset = the
// engine's size): download state, the rule positions, the widths in device
// dots and the application's LOGFONT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

// High-byte flags of dfType in a realized font.
constexpr WORD kFontTypeDevice = 0x0080;         // a device font (platform bit)
constexpr WORD kFontTypeTrueType = 0x0100;       // realized through the TrueType engine
constexpr WORD kFontTypeTtHeaderSent = 0x0200;   // its PCL header is in the printer
constexpr WORD kFontTypeTtWidths = 0x0400;       // the extension's widths are filled
constexpr WORD kFontTypeTtSelected = 0x0800;     // set each time the font is selected
constexpr WORD kFontTypeTtOutline = 0x1000;      // downloaded as an outline font

constexpr std::size_t kFaceFieldSize = 33;       // 32 characters and the NUL

#pragma pack(push, 1)
struct PhysicalFont {
    win::FONTINFO info;            // 0..50; dfReserved (51) is the spare byte
    std::int16_t wUnderlinePos;    // dots from the top of the cell
    std::int16_t wUnderlineWidth;
    std::int16_t wStrikeOutPos;    // dots from the top of the cell
    std::int16_t wStrikeOutWidth;
    std::int16_t iFontEntry;       // index of the FontEntry in the summary
    std::int16_t wSymbolSetKind;
    std::int16_t fPcmFlag10;
    std::int16_t fPcmFlag20;
    std::int16_t fScalable;
    std::int16_t wMasterUnits;
    std::int16_t fSoftFont;        // 1: the font has a metrics file (soft or cartridge)
    std::int16_t wCellHeight;      // the em height in dots it was realized at
    char szFace[kFaceFieldSize];   // dfFace = (0, 76)
};

struct TrueTypeExtension {
    std::int16_t wDownloadId;      // PCL font ID of its download record, 0 none
    std::int16_t wBreakAdvance;    // break character's advance in design units
    std::int16_t wGlyphCount;      // numGlyphs of 'maxp'
    std::int16_t fLongLoca;        // indexToLocFormat of 'head'
    // Rule positions and widths in dots, positions from the top of the cell,
    // computed at realization from the engine's FONTINFO (the engine's own
    // header holds its data where a device font keeps these).
    std::int16_t wUnderlinePos;
    std::int16_t wUnderlineWidth;
    std::int16_t wStrikeOutPos;
    std::int16_t wStrikeOutWidth;
    BYTE abDownloadState[30];
    std::int16_t aWidths[256];     // device dots, index 0 = dfFirstChar
    win::LOGFONT logFont;          // the application's LOGFONT
};
#pragma pack(pop)

static_assert(sizeof(PhysicalFont) == 109);
static_assert(offsetof(PhysicalFont, wUnderlinePos) == 52 && offsetof(PhysicalFont, wUnderlineWidth) == 54 &&
              offsetof(PhysicalFont, wStrikeOutPos) == 56 && offsetof(PhysicalFont, wStrikeOutWidth) == 58 &&
              offsetof(PhysicalFont, iFontEntry) == 60 && offsetof(PhysicalFont, wSymbolSetKind) == 62 &&
              offsetof(PhysicalFont, fPcmFlag10) == 64 && offsetof(PhysicalFont, fPcmFlag20) == 66 &&
              offsetof(PhysicalFont, fScalable) == 68 && offsetof(PhysicalFont, wMasterUnits) == 70 &&
              offsetof(PhysicalFont, fSoftFont) == 72 && offsetof(PhysicalFont, wCellHeight) == 74 &&
              offsetof(PhysicalFont, szFace) == 76);
static_assert(sizeof(TrueTypeExtension) == 608);
static_assert(offsetof(TrueTypeExtension, wBreakAdvance) == 2 && offsetof(TrueTypeExtension, wGlyphCount) == 4 &&
              offsetof(TrueTypeExtension, fLongLoca) == 6 && offsetof(TrueTypeExtension, wUnderlinePos) == 8 &&
              offsetof(TrueTypeExtension, wUnderlineWidth) == 10 &&
              offsetof(TrueTypeExtension, wStrikeOutPos) == 12 &&
              offsetof(TrueTypeExtension, wStrikeOutWidth) == 14 &&
              offsetof(TrueTypeExtension, abDownloadState) == 16 && offsetof(TrueTypeExtension, aWidths) == 46 &&
              offsetof(TrueTypeExtension, logFont) == 558);

constexpr std::size_t kPhysicalFontSize = sizeof(PhysicalFont);          // 109
constexpr std::size_t kTrueTypeExtensionSize = sizeof(TrueTypeExtension); // 608
constexpr std::size_t kPhysicalFontFaceOffset = offsetof(PhysicalFont, szFace);

inline bool IsTrueTypeFont(const void* font) {
    return (static_cast<const win::FONTINFO*>(font)->dfType & kFontTypeTrueType) != 0;
}
// The extension of a TrueType font, through dfBitsOffset (null when it does
// not address one inside the font's block).
TrueTypeExtension* TrueTypeExtensionOf(void* font);
const TrueTypeExtension* TrueTypeExtensionOf(const void* font);
// The four rule values of a realized font (device or TrueType): underline
// position and width, strike-out position and width, in dots.
struct FontRules {
    std::int16_t underlinePos, underlineWidth, strikeOutPos, strikeOutWidth;
};
FontRules FontRuleValues(const void* font);

// ---- realization (REALIZEOBJECT style 3, ENUMDFONTS) ----
// lpPhysFont null: the size GDI allocates; else fills it, returns its size or 0.
DWORD RealizeFont(void* lpDestDev, const void* lpLogFont, void* lpPhysFont, void* lpTextXform);
// Style -3: releases a TrueType font through the engine; 1.
DWORD DeleteFont(void* lpDestDev, void* lpPhysFont);
// The exported enumeration of device fonts (after the engine's TrueType faces).
win::INT16 ENUMDFONTS(void* lpDestDev, const char* lpFaceName, win::EnumFontsCallback callback,
                      void* lpClientData);

// ---- widths ----
// The em height in dots converted to a width for `value` design units of a
// font of `masterUnits` to the em (half up; negative values mirrored).
std::int16_t ScaleWidth(std::int32_t value, std::int32_t masterUnits, std::int32_t height, std::int32_t resolution);

// The exported GETCHARWIDTH: one width per character first..last; 1, or 0
// without a buffer.
win::INT16 GETCHARWIDTH(void* lpDestDev, win::INT16* lpBuffer, WORD first, WORD last, void* lpFont,
                        win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform);

// The font's widths relative to dfFirstChar, or null. For a device font the
// summary stays locked until UnlockFontWidthTable(pdev, iFontEntry); the
// table of a non-scalable font is in 300-dpi dots, of a scalable font in
// master units: take widths through FontCharWidth. A TrueType font's widths
// are its extension's, in device dots (no unlock needed).
std::int16_t* LockFontWidthTable(PDEVICE* pdev, void* font);
void UnlockFontWidthTable(PDEVICE* pdev, std::int16_t fontIndex);

// The width in device dots of character `ch` of the font, as GETCHARWIDTH
// gives it without the overhang: `table` is what LockFontWidthTable returned
// (null: the fixed or average width).
std::int16_t FontCharWidth(const PDEVICE* pdev, const void* font, const std::int16_t* table, unsigned ch);

// The widths of first..last (device dots, no overhang) into out; locks and
// unlocks the table itself. False when the font has no usable widths (then
// out holds the fixed or average width).
bool FontCharWidths(PDEVICE* pdev, void* font, unsigned first, unsigned last, std::int16_t* out);

// Fills the extension's widths first..last (device dots) from the TrueType
// font's own tables; 1, or 0 when it cannot (the engine measures them then).
std::int16_t ReadTrueTypeWidths(const void* font, unsigned first, unsigned last, std::int16_t* widths,
                                TrueTypeExtension* extension);

// ---- strings of a device font ----
constexpr std::int16_t kFontStringFace = 0;
constexpr std::int16_t kFontStringSelect = 1;
constexpr std::int16_t kFontStringPfmName = 2;
constexpr std::int16_t kFontStringDownloadName = 3;
// Copies the entry's face, selection string (built for a soft font in the
// printer when it has none), metrics or download file name into buffer
// (size bytes with the NUL); 1, or 0 with an empty buffer. `height` is the
// em height in dots a scalable font's size command is made for.
std::int16_t GetFontCommandString(PDEVICE* pdev, char* buffer, std::int16_t size, std::int16_t which,
                                  std::int16_t fontIndex, std::int16_t height);

// The metric tables of the escapes 256, 258, 259 (kind 2 EXTTEXTMETRIC,
// 3 kerning pairs, 4 tracks): 52, the pairs or the tracks; 0 none.
std::int16_t GetFontMetricsTable(PDEVICE* pdev, const void* font, void* out, std::int16_t kind);

}  // namespace morvexa
