// The screen GDI's records, shared by its source files.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/screen_side.h"
#include "platform/gdiscreen/screen.h"

namespace win::gdi::screen::api {
// The screen side of GDI's calls (platform/gdi/gdi.h hands screen DCs to them).
HDC CreateCompatibleDC(HDC hdc);
BOOL16 DeleteDC(HDC hdc);
INT16 GetDeviceCaps(HDC hdc, INT16 index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL16 DeleteObject(HGDIOBJ obj);
HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bits_pixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, INT16 width, INT16 height);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
INT16 SetBkMode(HDC hdc, INT16 mode);
INT16 SetROP2(HDC hdc, INT16 rop2);
INT16 SetPolyFillMode(HDC hdc, INT16 mode);
INT16 SetStretchBltMode(HDC hdc, INT16 mode);
DWORD SetBrushOrg(HDC hdc, INT16 x, INT16 y);
INT16 IntersectClipRect(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);
DWORD MoveTo(HDC hdc, INT16 x, INT16 y);
BOOL16 LineTo(HDC hdc, INT16 x, INT16 y);
BOOL16 Polyline(HDC hdc, const GPOINT* points, INT16 count);
BOOL16 Polygon(HDC hdc, const GPOINT* points, INT16 count);
BOOL16 Rectangle(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);
BOOL16 RoundRect(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom, INT16 ew, INT16 eh);
BOOL16 Ellipse(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);
COLORREF SetPixel(HDC hdc, INT16 x, INT16 y, COLORREF color);
COLORREF GetPixel(HDC hdc, INT16 x, INT16 y);
BOOL16 PatBlt(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, DWORD rop);
BOOL16 BitBlt(HDC dest, INT16 x, INT16 y, INT16 cx, INT16 cy, HDC src, INT16 sx, INT16 sy, DWORD rop);
BOOL16 StretchBlt(HDC dest, INT16 x, INT16 y, INT16 cx, INT16 cy, HDC src, INT16 sx, INT16 sy, INT16 scx, INT16 scy,
                  DWORD rop);
INT16 SetDIBitsToDevice(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 sx, INT16 sy, WORD start, WORD lines,
                        const void* bits, const BITMAPINFO* info, WORD usage);
INT16 StretchDIBits(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 sx, INT16 sy, INT16 scx, INT16 scy,
                    const void* bits, const BITMAPINFO* info, WORD usage, DWORD rop);
BOOL16 ExtTextOut(HDC hdc, INT16 x, INT16 y, WORD options, const GRECT* rect, LPCSTR text, INT16 count,
                  const INT16* dx);
DWORD GetTextExtent(HDC hdc, LPCSTR text, INT16 count);
BOOL16 GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
INT16 GetTextFace(HDC hdc, INT16 size, LPSTR face);
DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD count);
BOOL16 GetCharWidth(HDC hdc, WORD first, WORD last, INT16* widths);
}  // namespace win::gdi::screen::api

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
    bool mirror = false;         // a copy of one of GDI's objects (GDI deletes it)
    bool layer_owned = false;    // a cache of the layer's own (system brushes, shared fonts)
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
    DRAWMODE text_mode{};  // the justification and character extra fields only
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
// Each character's advance as the DC's text fields or the caller's widths
// (dx) place it; returns their sum and leaves the break error after the text
// in `err` (which starts from the DC's).
int Advances(const FontMetrics& fm, const DRAWMODE& dm, const char* text, int count, const INT16* dx,
             std::vector<int>& adv, INT16& err);
// Draws each glyph in its own width at the pen, the pen moving by `adv`.
void DrawGlyphs(Dc* dc, Surface* s, const FontMetrics& fm, int x, int y, const char* text, int count,
                const std::vector<int>& adv, DWORD colour, const GRECT& clip, int underline_index);

}  // namespace win::gdi::screen::detail
