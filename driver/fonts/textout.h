// Text output of MORVEXA: the printer-font text engine and the routines it
// shares with the graphics side (text colour, rules and rectangles in PCL,
// the opaque background painted into a band, the translation tables).
//
//   text_colour.cpp  SelectPclColor, AfterColourSetup, IsWhiteText
//   text_rules.cpp   DrawTextRule, EraseRectPcl, FillRectPcl, PaintOpaqueBox
//   text_chars.cpp   MoveRelativeX, OutputChar, LoadTranslationTable
#pragma once

#include <cstdint>

#include "driver/core/bandgeom.h"
#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

// ---- colour ----
// Selects the colour of the following text, rules and rectangles. logical 1:
// `color` is an RGB of the application, matched to the device (pure black
// stays black); 0: it is already the physical colour (plane bytes 0, 1, 2).
// Colour pages send the palette entry 9 when the colour changes; mono pages
// the grey of the colour's three bytes. Both send ESC*v1O once per page state.
void SelectPclColor(PDEVICE* pdev, DWORD color, std::int16_t logical);
// Every colour set-up (ESC*v#W) makes a new palette whose foreground is
// black. Raster pages select black before each band and lose nothing; on a
// vector page the colour a raster tile is combined with (bits 14 and 15 of
// the operation word) goes out again after the set-up that starts its raster
// (`rasterStart`), and any other colour is sent again when next used.
void AfterColourSetup(PDEVICE* pdev, bool rasterStart);
// Text counts as white on a mono page when all of red, green and blue reach
// the threshold (a threshold above 255 makes nothing white).
bool IsWhiteText(DWORD color, std::int16_t threshold);

// ---- rules and rectangles (PCL) ----
// Positions are the device's x and y in dots; sizes are clamped to the
// printer's 16-bit range before they go out.
//
// A rule of `length` x `thickness` dots, drawn back from the cursor (which
// stands on the baseline at the end of the text), `offset` dots below the
// baseline (negative: above), along `direction` tenths of a degree. In
// HP-GL/2 mode a direction that is not a quarter turn is drawn as a bar from
// `start` (x high word, y low word: the baseline start of the text).
void DrawTextRule(PDEVICE* pdev, std::int32_t length, std::int32_t thickness, std::int32_t offset,
                  std::int16_t direction, LONG start);
// White rectangle (under a raster image).
void EraseRectPcl(PDEVICE* pdev, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Rectangle in the logical colour `color`.
void FillRectPcl(PDEVICE* pdev, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, DWORD color);
// Paints the opaque background `rect` (device coordinates) in the draw mode's
// background colour: into the current band, or in PCL on HP-GL/2 pages.
void PaintOpaqueBox(PDEVICE* pdev, const win::GRECT& rect, const win::DRAWMODE* dm);

}  // namespace morvexa

namespace morvexa {

// ---- characters and moves ----
// A relative move of `dots` along the line, in the printer's decipoints with
// the fraction carried in PDEVICE.wMoveRemainder (fifths, 0 or negative):
// ESC&a+nH, or nothing for a move of 0 decipoints.
void MoveRelativeX(PDEVICE* pdev, std::int32_t dots);
// How OutputChar sends a character.
struct CharOut {
    bool label;          // HP-GL/2 label state: the character goes into the label
    bool noWidthOf160;   // the font has no width of its own for 160: print a space
};
// One character, and its overstrike (0 none) struck over it with the cursor
// pushed and popped.
void OutputChar(PDEVICE* pdev, BYTE c, BYTE overstrike, const CharOut& how);

// ---- translation tables ----
// Printer code and overstrike code for each of 80h..FFh.
struct TranslationTable {
    BYTE pairs[128][2];
};
static_assert(sizeof(TranslationTable) == 256);
// The resource id of the table of a symbol-set kind.
WORD TranslationTableId(std::int16_t symbolSetKind);
// Copies the table of the kind from the driver's resources into *out: false
// when the resource is missing or shorter than a table.
bool LoadTranslationTable(win::HINSTANCE driver, TranslationTable* out, std::int16_t symbolSetKind);

}  // namespace morvexa

namespace morvexa {

// ---- the entry points (text_entry.cpp) ----
DWORD EXTTEXTOUT(void* lpDestDev, win::INT16 x, win::INT16 y, win::GRECT* lpClipRect, win::LPCSTR lpString,
                 win::INT16 count, void* lpFont, win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform,
                 win::INT16* lpCharWidths, win::GRECT* lpOpaqueRect, WORD options);
DWORD STRBLT(void* lpDestDev, win::INT16 x, win::INT16 y, win::GRECT* lpClipRect, win::LPCSTR lpString,
             win::INT16 count, void* lpFont, win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform);

// The page's text-only pass: the whole-page band after the graphics bands.
bool IsTextOnlyPass(const PDEVICE* pdev);
// The current band in device coordinates (the whole printable area, or the
// poster tile, in the text-only pass and on HP-GL/2 pages).
void BandTextRect(const PDEVICE* pdev, win::GRECT* out);

// The two drawing calls of the band path, one seam each, so that a test can
// watch what they are handed. Null members keep the current entry;
// ResetBandTextCalls puts GDI's and the driver's own back.
struct BandTextCalls {
    DWORD (*dmExtTextOut)(void* lpDestDev, win::INT16 x, win::INT16 y, win::GRECT* lpClipRect, win::LPCSTR lpString,
                          win::INT16 count, void* lpFont, win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform,
                          win::INT16* lpCharWidths, win::GRECT* lpOpaqueRect, WORD options);
    DWORD (*bandExtTextOut)(const BandBitmap& dest, win::INT16 x, win::INT16 y, const win::GRECT* clip,
                            const BYTE* str, win::INT16 count, const win::FONTINFO* font, win::DRAWMODE* dm,
                            const win::TEXTXFORM* xform, const win::INT16* widths, const win::GRECT* opaque,
                            WORD options);
};
void SetBandTextCalls(const BandTextCalls& calls);
void ResetBandTextCalls();

// How TextOutCore runs: printing (the text-only pass), laying out for the
// extent without output or write-back (graphics bands, the opaque box), or
// answering an extent query (GetTextExtent), which hands the justification
// state back.
enum class TextPass { kPrint, kLayout, kQuery };
// The printer-font engine; the extent (width low word, height high word), or
// 80000000h when the string lies outside the clip or cannot be laid out.
DWORD TextOutCore(PDEVICE* pdev, win::INT16 x, win::INT16 y, const win::FONTINFO* font, win::DRAWMODE* dm,
                  const win::TEXTXFORM* xform, win::INT16 count, const BYTE* str, const win::GRECT* clip,
                  const win::INT16* widths, TextPass pass);

// EXTTEXTOUT of a printer font on a device (text_core.cpp): layout in the
// graphics bands, output in the text-only pass and on HP-GL/2 pages.
DWORD PrinterFontText(PDEVICE* pdev, win::INT16 x, win::INT16 y, const win::GRECT* clip, const BYTE* str,
                      win::INT16 count, const win::FONTINFO* font, win::DRAWMODE* dm, win::TEXTXFORM* xform,
                      win::INT16* widths, const win::GRECT* opaque, WORD options);

}  // namespace morvexa

namespace morvexa {

// ---- the download map of a soft font ----
// One block per downloaded soft font (its FontEntry's hDownloadMap): N, the
// last code of the font, then one sent bit per code 0..N in 16-bit words
// (code c is bit c mod 16 of word c div 16), then compound bits, positions
// and next codes of the same range.
struct SoftFontDownloadMap {
    WORD wLastCode;
    // WORD sentBits[wLastCode / 16 + 1]; ... follow.
};
static_assert(sizeof(SoftFontDownloadMap) == 2);
// Is the character already in the printer? Codes beyond the map's range
// count as present; `size` bounds the block.
bool DownloadMapHasChar(const BYTE* map, DWORD size, WORD code);

}  // namespace morvexa
