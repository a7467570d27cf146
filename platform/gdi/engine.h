// The TrueType engine: LOGFONTs realized over the registry's TrueType faces
// with FreeType behind them, for drivers that print TrueType text and for
// GDI's own fonts.
//
// A realized font is a 96-byte header (ENGINEREALIZEFONT's size): FONTINFO,
// then at 52 the signature 'TTEF', at 56 the instance id and at 60 the face
// name (dfFace = 60 with selector 0). The engine keeps its state in a table
// keyed by the id, so a copy of the header works; a deleted or unknown id
// fails every call. Widths and glyphs are hinted at the realized size.
// Italic asked of a face whose family has no italic style slants the face:
// dfItalic is set, the glyphs lean (font_slant.h), the advances and the
// other metrics are the upright face's, and nothing overhangs.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <string>
#include <vector>

namespace win {

constexpr DWORD kEngineFontSize = 96;
constexpr DWORD kEngineSignature = 0x46455454;  // 'TTEF' as stored

// lpFont null: the size. Otherwise fills the header and the transform;
// 96, or 0 when the tree has no TrueType face.
DWORD ENGINEREALIZEFONT(const LOGFONT* lpLogFont, TEXTXFORM* lpXform, void* lpFont);
INT16 ENGINEDELETEFONT(void* lpFont);
// face null: one callback per face (families and aliases); a face: one per
// style of it. The last callback's result, 0 as soon as one returns 0, 1
// when there is nothing to report.
INT16 ENGINEENUMERATEFONT(LPCSTR lpFaceName, EnumFontsCallback callback, void* lpClientData);
INT16 ENGINEGETCHARWIDTH(void* lpFont, WORD first, WORD last, INT16* lpWidths);
INT16 ENGINEGETCHARWIDTHSTR(void* lpFont, LPCSTR lpString, INT16 count, INT16* lpWidths);
INT16 ENGINESETFONTCONTEXT(void* lpFont, INT16 flags);
// format 1: a 1-bit bitmap, rows padded to 4 bytes, bit 7 leftmost, top row
// first. Returns the bytes written; buffer null: the size needed; a buffer
// too small or another format: GDI_ERROR with nothing written; an empty
// glyph: 0 with a 0 x 0 size and its origin.
DWORD ENGINEGETGLYPHBMP(HDC hdc, void* lpFont, WORD code, WORD format, void* lpBuffer, DWORD size,
                        GLYPHBMPMETRICS* lpMetrics);

namespace engine {

// The resolution fonts are realized at: the DC whose realization runs sets
// it from its GDIINFO (the screen is 96).
int resolution();
struct ResolutionScope {
    explicit ResolutionScope(int dpi);
    ~ResolutionScope();
    ResolutionScope(const ResolutionScope&) = delete;
    ResolutionScope& operator=(const ResolutionScope&) = delete;
    int saved;
};

// The bytes of a TrueType table of the face a LOGFONT resolves to (tag as
// GetFontData takes it: the first character in the low byte; 0 the whole
// file). GDI_ERROR when there is no face or table or the offset is past it.
DWORD font_data(const LOGFONT& lf, DWORD tag, DWORD offset, void* buffer, DWORD count);

// Whether a realized font slants an upright face (italic asked of a family
// without an italic style): its glyphs are sheared, its advances stay.
bool slanted(const void* font);

// One glyph of a realized font as a 1-bit picture with its placement, for
// GDI's own raster images and the capture's drawing.
struct Glyph {
    int advance = 0;    // whole dots
    int left = 0;       // left bearing
    int top = 0;        // baseline to the top row, up positive
    int width = 0, rows = 0;
    std::vector<BYTE> bits;  // rows of (width + 7) / 8 bytes
};
bool glyph(const void* font, WORD code, Glyph& out);

}  // namespace engine
}  // namespace win
