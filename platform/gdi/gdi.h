// GDI for applications that print: device contexts on a printer driver,
// objects, drawing calls, documents and pages, and memory DCs.
//
// A printer DC loads its driver module by name (MORVEXA -> MORVEXA.DRV along
// the search path), looks its entry points up and calls ENABLE twice: once
// for the GDIINFO, once for the PDEVICE, allocated with exactly the size the
// driver announced. On a banding driver (RC_BANDING) the page's drawing calls
// are recorded and EndPage replays them into every band the driver hands out
// with NEXTBAND, clipped to the band, then once more in the text-only pass;
// other drivers get every call at once and NEWFRAME at EndPage.
//
// Coordinates are device units (the layer keeps MM_TEXT only).
#pragma once

#include "platform/gdi/gdidefs.h"

#include <string>
#include <vector>

namespace win {

// ---- device contexts ----
// driver: the driver module ("MORVEXA", "MORVEXA.DRV" or a path); device: the
// device name ENABLE gets; port: the output; devmode: the driver's record or null.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode);
// A memory DC compatible with hdc (a printer or memory DC), or with no device (0).
HDC CreateCompatibleDC(HDC hdc);
BOOL16 DeleteDC(HDC hdc);
// The GDIINFO word at byte offset `index` (HORZRES 8, VERTRES 10, RASTERCAPS 38, ...).
INT16 GetDeviceCaps(HDC hdc, INT16 index);
constexpr INT16 HORZSIZE = 4;
constexpr INT16 VERTSIZE = 6;
constexpr INT16 HORZRES = 8;
constexpr INT16 VERTRES = 10;
constexpr INT16 BITSPIXEL = 12;
constexpr INT16 PLANES = 14;
constexpr INT16 NUMCOLORS = 24;
constexpr INT16 CURVECAPS = 28;
constexpr INT16 LINECAPS = 30;
constexpr INT16 POLYGONALCAPS = 32;
constexpr INT16 TEXTCAPS = 34;
constexpr INT16 RASTERCAPS = 38;
constexpr INT16 LOGPIXELSX = 88;
constexpr INT16 LOGPIXELSY = 90;

// ---- documents ----
using ABORTPROC = BOOL16 (*)(HDC hdc, INT16 code);
INT16 SetAbortProc(HDC hdc, ABORTPROC proc);
INT16 StartDoc(HDC hdc, const DOCINFO* info);  // the job (> 0), or <= 0
INT16 EndDoc(HDC hdc);
INT16 AbortDoc(HDC hdc);
INT16 StartPage(HDC hdc);
INT16 EndPage(HDC hdc);  // > 0, or the driver's failing result (SP_ codes)
// Escape: NEWFRAME acts as EndPage + StartPage, STARTDOC / ENDDOC / ABORTDOC
// as the calls above, QUERYESCSUPPORT and the rest go to the driver's CONTROL.
INT16 Escape(HDC hdc, INT16 escape, INT16 count, LPCSTR in, void* out);

// ---- objects ----
constexpr INT16 WHITE_BRUSH = 0;
constexpr INT16 LTGRAY_BRUSH = 1;
constexpr INT16 GRAY_BRUSH = 2;
constexpr INT16 DKGRAY_BRUSH = 3;
constexpr INT16 BLACK_BRUSH = 4;
constexpr INT16 NULL_BRUSH = 5;
constexpr INT16 HOLLOW_BRUSH = 5;
constexpr INT16 WHITE_PEN = 6;
constexpr INT16 BLACK_PEN = 7;
constexpr INT16 NULL_PEN = 8;
constexpr INT16 DEVICE_DEFAULT_FONT = 14;
HGDIOBJ GetStockObject(INT16 object);
HPEN CreatePen(INT16 style, INT16 width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(INT16 hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // copies the bitmap
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirect(const LOGFONT* font);
HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bitsPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, INT16 width, INT16 height);
// The header of a bitmap object (the layer's view; bits stay GDI's).
const BITMAP* GetBitmapHeader(HBITMAP bitmap);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL16 DeleteObject(HGDIOBJ object);

// ---- attributes ----
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
INT16 SetBkMode(HDC hdc, INT16 mode);
INT16 SetROP2(HDC hdc, INT16 rop2);
INT16 SetPolyFillMode(HDC hdc, INT16 mode);
INT16 SetStretchBltMode(HDC hdc, INT16 mode);
DWORD SetBrushOrg(HDC hdc, INT16 x, INT16 y);
// Narrows the DC's clip rectangle; returns 1 (simple region) or 0 (empty).
INT16 IntersectClipRect(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);

// ---- drawing ----
DWORD MoveTo(HDC hdc, INT16 x, INT16 y);
BOOL16 LineTo(HDC hdc, INT16 x, INT16 y);
BOOL16 Polyline(HDC hdc, const GPOINT* points, INT16 count);
BOOL16 Polygon(HDC hdc, const GPOINT* points, INT16 count);
BOOL16 Rectangle(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);
BOOL16 Ellipse(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom);
BOOL16 RoundRect(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom, INT16 ew, INT16 eh);
BOOL16 Arc(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2);
BOOL16 Pie(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2);
BOOL16 Chord(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2);
COLORREF SetPixel(HDC hdc, INT16 x, INT16 y, COLORREF color);
COLORREF GetPixel(HDC hdc, INT16 x, INT16 y);  // memory DCs; CLR_INVALID elsewhere
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
BOOL16 PatBlt(HDC hdc, INT16 x, INT16 y, INT16 w, INT16 h, DWORD rop);
BOOL16 BitBlt(HDC dst, INT16 x, INT16 y, INT16 w, INT16 h, HDC src, INT16 sx, INT16 sy, DWORD rop);
BOOL16 StretchBlt(HDC dst, INT16 x, INT16 y, INT16 w, INT16 h, HDC src, INT16 sx, INT16 sy, INT16 sw, INT16 sh,
                  DWORD rop);
// Scan lines drawn, 0 on failure. The DIB is checked (sizes, row ranges, RLE)
// and handed to the driver as an uncompressed bottom-up 40-byte-header DIB.
INT16 SetDIBitsToDevice(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 xSrc, INT16 ySrc, WORD startScan,
                        WORD numScans, const void* bits, const BITMAPINFO* info, WORD usage);
INT16 StretchDIBits(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 xSrc, INT16 ySrc, INT16 cxSrc,
                    INT16 cySrc, const void* bits, const BITMAPINFO* info, WORD usage, DWORD rop);
BOOL16 TextOut(HDC hdc, INT16 x, INT16 y, LPCSTR text, INT16 count);
BOOL16 ExtTextOut(HDC hdc, INT16 x, INT16 y, WORD options, const GRECT* rect, LPCSTR text, INT16 count,
                  const INT16* dx);
DWORD GetTextExtent(HDC hdc, LPCSTR text, INT16 count);

// ---- fonts ----
// Printer DCs answer from the font realized for them (the driver's or GDI's
// own); screen DCs from the screen side.
BOOL16 GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
INT16 GetTextFace(HDC hdc, INT16 size, LPSTR face);
// The TrueType tables of the DC's font (tag: the first character in the low
// byte, 0 the whole file): the size from `offset` when buffer is null or
// count 0, else the bytes copied; GDI_ERROR without such a face or table.
DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD count);
// Printer DCs: the driver's GETCHARWIDTH, else GDI's widths of its own font.
BOOL16 GetCharWidth(HDC hdc, WORD first, WORD last, INT16* widths);
// The device's fonts (a printer driver's ENUMDFONTS first), then the
// registry's TrueType and raster faces not reported yet. face null: one
// callback per face, else per style of that face. The last callback's
// result; 0 as soon as one returns 0.
INT16 EnumFonts(HDC hdc, LPCSTR face, EnumFontsCallback callback, void* data);
INT16 EnumFontFamilies(HDC hdc, LPCSTR family, EnumFontsCallback callback, void* data);
// Spreads `extra` dots over `count` break characters of the next text
// (BreakExtra extra / count, the remainder by the error term starting at 1);
// count 0 clears it. 1, or 0 for a handle that is not a DC. Both apply to
// TextOut, ExtTextOut (without widths) and GetTextExtent on every DC; text
// output moves the error term on, a measure does not.
INT16 SetTextJustification(HDC hdc, INT16 extra, INT16 count);
INT16 SetTextCharacterExtra(HDC hdc, INT16 extra);  // the previous extra

namespace gdi {

// Why the last CreateDC / CreateIC failed, for messages ("" when it did not).
const std::string& last_error();

// Sees every graphics band of a printer DC as the driver drew it, just
// before GDI asks for the next band: the band bitmap (read through the
// PDEVICE's header) and the rectangle it covered on the page.
struct BandObserver {
    void (*band)(void* ctx, const BITMAP& band, const GRECT& rect) = nullptr;
    void (*page_done)(void* ctx, bool ok) = nullptr;
    void* ctx = nullptr;
};
void set_band_observer(HDC hdc, const BandObserver* observer);  // nullptr: none

// Sees each text call of a page in a font the device realized itself
// (dfType bit 7 or 100h), once, in the text-only pass: where it was drawn
// (page coordinates), what with, and the widths the driver's GETCHARWIDTH
// gives for each character (without the overhang of simulated bold).
struct TextCall {
    INT16 x = 0, y = 0;
    WORD options = 0;
    GRECT clip{};
    GRECT opaque{};
    std::string text;
    std::vector<INT16> app_widths;  // the application's, or empty
    DRAWMODE dm{};
    TEXTXFORM xform{};
    LOGFONT lf{};
    std::vector<BYTE> font;         // the physical font's bytes
    std::vector<INT16> widths;
};
struct TextObserver {
    void (*text)(void* ctx, const TextCall& call) = nullptr;
    void* ctx = nullptr;
};
void set_text_observer(HDC hdc, const TextObserver* observer);  // nullptr: none

// The device block of a printer DC (tests and the host read its header).
void* device_block(HDC hdc);
const GDIINFO* device_info(HDC hdc);

}  // namespace gdi
}  // namespace win
