// The screen side of GDI: device contexts for windows and memory bitmaps, the
// logical objects (pens, brushes, fonts, bitmaps, palettes) in one table, and
// the drawing calls that paint code uses, rendered into pixels.
//
// The screen is a 24-bit surface per top-level window (no dithering); memory
// bitmaps are 24-bit or 1-bit. A 1-bit pixel is stored as black or white, so
// the raster operations work bit for bit on either. Coordinates are MM_TEXT:
// a window DC's origin is its client area's top-left corner, a memory DC's the
// bitmap's. Fonts take their metrics from the layer's own tables (never from
// a font file); glyphs are drawn with FreeType from a fixed package path when
// it is there, else as plain boxes, so no result a program can read depends on
// the glyphs.
//
// Every coordinate record is the 16-bit face's (GRECT, GPOINT), as on the
// printer side.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdidefs.h"
#include "platform/user/user.h"

namespace win {

using HPALETTE = HANDLE;
using HRGN = HANDLE;

// ---- stock objects ----
constexpr INT16 OEM_FIXED_FONT = 10;
constexpr INT16 ANSI_FIXED_FONT = 11;
constexpr INT16 ANSI_VAR_FONT = 12;
constexpr INT16 SYSTEM_FONT = 13;
constexpr INT16 DEFAULT_PALETTE = 15;
constexpr INT16 SYSTEM_FIXED_FONT = 16;

// ---- GetDeviceCaps ----
constexpr INT16 DRIVERVERSION = 0;
constexpr INT16 TECHNOLOGY = 2;
constexpr INT16 NUMBRUSHES = 16;
constexpr INT16 NUMPENS = 18;
constexpr INT16 NUMFONTS = 22;
constexpr INT16 ASPECTX = 40;
constexpr INT16 ASPECTY = 42;
constexpr INT16 ASPECTXY = 44;
constexpr INT16 SIZEPALETTE = 104;
constexpr INT16 NUMRESERVED = 106;
constexpr INT16 COLORRES = 108;
constexpr INT16 DT_RASDISPLAY = 1;
constexpr WORD RC_PALETTE = 0x0100;

// ---- DrawText ----
constexpr UINT16 DT_TOP = 0x0000;
constexpr UINT16 DT_LEFT = 0x0000;
constexpr UINT16 DT_CENTER = 0x0001;
constexpr UINT16 DT_RIGHT = 0x0002;
constexpr UINT16 DT_VCENTER = 0x0004;
constexpr UINT16 DT_BOTTOM = 0x0008;
constexpr UINT16 DT_WORDBREAK = 0x0010;
constexpr UINT16 DT_SINGLELINE = 0x0020;
constexpr UINT16 DT_EXPANDTABS = 0x0040;
constexpr UINT16 DT_TABSTOP = 0x0080;
constexpr UINT16 DT_NOCLIP = 0x0100;
constexpr UINT16 DT_EXTERNALLEADING = 0x0200;
constexpr UINT16 DT_CALCRECT = 0x0400;
constexpr UINT16 DT_NOPREFIX = 0x0800;
constexpr UINT16 DT_INTERNAL = 0x1000;

// ---- text alignment, font weights, pitch ----
constexpr UINT16 TA_LEFT = 0;
constexpr UINT16 TA_RIGHT = 2;
constexpr UINT16 TA_CENTER = 6;
constexpr UINT16 TA_TOP = 0;
constexpr UINT16 TA_BOTTOM = 8;
constexpr UINT16 TA_BASELINE = 24;
constexpr UINT16 TA_UPDATECP = 1;
constexpr INT16 FW_NORMAL = 400;
constexpr INT16 FW_BOLD = 700;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr INT16 MM_TEXT = 1;

// ---- palettes ----
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

// GDI's calls (platform/gdi/gdi.h: CreateCompatibleDC, SelectObject, the
// drawing calls, ...) reach the screen side for window DCs and the memory DCs
// made from them; logical objects are GDI's one table. The calls below are
// the screen side's own.

// ---- DCs ----
HDC GetDC(HWND hwnd);        // client area, system font; hwnd 0: the whole screen
HDC GetWindowDC(HWND hwnd);  // the whole window
INT16 ReleaseDC(HWND hwnd, HDC hdc);
INT16 SaveDC(HDC hdc);
BOOL16 RestoreDC(HDC hdc, INT16 saved);

// ---- objects ----
INT16 GetObject(HGDIOBJ obj, INT16 size, void* out);
HFONT CreateFont(INT16 height, INT16 width, INT16 escapement, INT16 orientation, INT16 weight, BYTE italic,
                 BYTE underline, BYTE strikeout, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_family, LPCSTR face);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL16 background);
UINT16 RealizePalette(HDC hdc);  // changes nothing on the 24-bit screen
UINT16 GetPaletteEntries(HPALETTE palette, UINT16 start, UINT16 count, PALETTEENTRY* out);
HICON CreateIconFromDib(std::span<const BYTE> image);  // the layer's icon object from an icon image

// ---- attributes ----
COLORREF GetTextColor(HDC hdc);
COLORREF GetBkColor(HDC hdc);
INT16 GetBkMode(HDC hdc);
INT16 GetROP2(HDC hdc);
UINT16 SetTextAlign(HDC hdc, UINT16 align);
INT16 SetMapMode(HDC hdc, INT16 mode);  // MM_TEXT only
INT16 GetMapMode(HDC hdc);              // MM_TEXT, 0 for a bad DC
// MM_TEXT maps device and logical points one to one: the points stay as they
// are; FALSE for a bad DC or a negative count.
BOOL16 DPtoLP(HDC hdc, GPOINT* points, INT16 count);
BOOL16 LPtoDP(HDC hdc, GPOINT* points, INT16 count);
// Brushes take their origin from the DC at each use, so there is nothing to
// forget: TRUE for a live GDI object, FALSE otherwise.
BOOL16 UnrealizeObject(HGDIOBJ object);
INT16 GetClipBox(HDC hdc, GRECT* rect);

// ---- drawing ----
INT16 FillRect(HDC hdc, const GRECT* rect, HBRUSH brush);
INT16 FrameRect(HDC hdc, const GRECT* rect, HBRUSH brush);
void InvertRect(HDC hdc, const GRECT* rect);
void DrawFocusRect(HDC hdc, const GRECT* rect);  // XOR: twice leaves nothing
BOOL16 DrawIcon(HDC hdc, INT16 x, INT16 y, HICON icon);

// ---- text ----
// '&' marks the next character (underlined) unless DT_NOPREFIX; "&&" is one '&'.
INT16 DrawText(HDC hdc, LPCSTR text, INT16 count, GRECT* rect, UINT16 format);
// GetTextMetrics, GetTextFace, GetFontData, GetCharWidth: platform/gdi/gdi.h.

namespace gdi::screen {

// A pixel surface: 0x00BBGGRR per pixel; a mono surface holds only black and white.
struct Surface {
    int width = 0;
    int height = 0;
    bool mono = false;
    std::vector<DWORD> px;
    DWORD at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
    void put(int x, int y, DWORD c) { px[static_cast<std::size_t>(y) * width + x] = c & 0xFFFFFF; }
};

// Largest surface side; larger windows are drawn clipped to it.
constexpr int kMaxSurface = 8192;

// The surface a top-level window paints into (created and sized on demand).
Surface* WindowSurface(HWND top);
// Repaints a top-level window whole (erase and WM_PAINT to the window, then to
// its children bottom-up, each through the message path) and returns its
// surface. Nothing is left invalid afterwards.
Surface* RepaintWindow(HWND top);

// Display configuration (GetDeviceCaps): 24-bit by default; the palette mode
// (NUMCOLORS 20, SIZEPALETTE 256, RC_PALETTE) and a 16-colour mode exist for
// code that branches on them.
enum class DisplayMode { truecolor, palette256, colors16 };
void SetDisplayMode(DisplayMode mode);
// Whether the display driver takes bitmaps larger than 64 KB (RC_BITMAP64;
// on by default, as 386 enhanced-mode display drivers have it).
void SetLargeBitmaps(bool on);
// The screen's physical size (HORZSIZE, VERTSIZE) in millimetres, on its own:
// the resolution stays what SM_CXSCREEN and SM_CYSCREEN give, so a test can
// have a screen of any aspect. Until it is called the size follows the
// resolution at 96 dots per inch; a reset puts that back.
void SetPhysicalSize(int horz_mm, int vert_mm);

// A font's metrics from the layer's table.
struct FontMetrics {
    int height = 16;   // cell
    int ascent = 13;
    int avg_width = 8;
    int max_width = 16;
    int weight = 400;
    bool fixed = false;
    std::string face;
    int widths[256] = {};
    // Faces other than the authored ones: the TrueType engine's metrics, and
    // glyphs from that face's file placed as the font has them.
    bool engine = false;
    int internal_leading = 0;
    int external_leading = 0;
    BYTE pitch_and_family = 0;
    BYTE charset = 0;
    BYTE first_char = 0x20, last_char = 0xFF, default_char = 0x80, break_char = 0x20;
    std::string file;  // host path of the glyphs ("" : the authored face's own)
    int em = 0;        // pixels per em of the glyphs (0: from the height)
    bool italic = false;   // engine faces: the font is italic
    bool slanted = false;  // ... because the engine slants an upright face
};
FontMetrics MetricsOf(const LOGFONT& lf);
// The metrics of the font selected in a DC.
FontMetrics DcFont(HDC hdc);
// The dialog base units of a face and point size (DS_SETFONT), or of the system font.
void DialogBaseUnits(const char* face, int point_size, int* bx, int* by);
// The system font's metrics: 8 x 16.
FontMetrics SystemFont();
// A font handle the layer keeps for a face and point size (shared, never deleted by the caller).
HFONT CachedFont(const char* face, int point_size, int weight);

// Marks an object the layer keeps for itself (a cache of system brushes or
// fonts), so the leak count below leaves it out.
void KeepForLayer(HGDIOBJ object);

// Live DCs, selected objects and created objects, for leak checks; objects the
// layer keeps for itself are not counted.
std::size_t LiveDcs();
std::size_t LiveObjects();

}  // namespace gdi::screen
}  // namespace win
