// The screen GDI's records, shared by its source files.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdiscreen/screen.h"

namespace win::gdi::screen::detail {

enum class Kind { pen, brush, font, bitmap, palette, icon };

struct Obj {
    Kind kind = Kind::pen;
    bool stock = false;
    int selected = 0;     // DCs that have it selected
    HDC bitmap_dc = 0;    // a bitmap sits in one DC at a time
    LOGPEN pen{};
    WORD brush_style = 0;  // BS_
    COLORREF brush_color = 0;
    INT16 hatch = 0;
    Surface pattern;       // BS_PATTERN: the 8 x 8 top-left of the bitmap
    LOGFONT font{};
    Surface bits;          // bitmaps; icons: the colour (XOR) image
    Surface mask;          // icons: the AND mask (white = keep)
    std::vector<PALETTEENTRY> palette;
    bool from_resource = false;  // adopted from the loader's record: freed through it
};

struct DcState {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    HPALETTE palette = 0;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    INT16 bk_mode = OPAQUE;
    INT16 rop2 = R2_COPYPEN;
    INT16 stretch = BLACKONWHITE;
    UINT16 align = 0;
    INT32 cx = 0, cy = 0;  // current position
    INT32 brush_x = 0, brush_y = 0;
    GRECT clip{};          // in DC coordinates; empty right/bottom = none beyond the surface
    bool has_clip = false;
};

struct Dc {
    enum class Type { window, memory } type = Type::window;
    HWND hwnd = 0;
    HWND top = 0;        // the top-level window whose surface it draws on
    bool whole = false;  // GetWindowDC
    bool paint = false;  // from BeginPaint
    INT32 ox = 0, oy = 0;  // DC origin on the surface
    GRECT bounds{};        // the visible part of the window, in DC coordinates
    DcState s;
    std::vector<DcState> saved;
};

Obj* FindObj(HGDIOBJ h);  // adopts the loader's bitmap and icon records
Dc* FindDc(HDC h);
Surface* DcSurface(Dc* dc);
// The effective clip of a DC, in DC coordinates.
GRECT DcClip(Dc* dc);
// Pixel rules shared by the drawing files.
DWORD BrushPixel(Dc* dc, Obj* brush, int x, int y, bool* skip);
void PutPixel(Dc* dc, Surface* s, int x, int y, DWORD colour);  // through ROP2, clipped, DC coordinates
DWORD ToSurface(const Surface* s, COLORREF c);  // a logical colour as the surface holds it

// Text (screen_text.cpp).
int TextWidth(const FontMetrics& fm, const char* text, int count);
void DrawGlyphs(Dc* dc, Surface* s, const FontMetrics& fm, int x, int y, const char* text, int count, DWORD colour,
                const GRECT& clip, int underline_index);

}  // namespace win::gdi::screen::detail
