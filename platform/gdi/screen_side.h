// The screen side of GDI joins GDI's calls here: window and screen-memory DCs
// are the screen side's (platform/gdiscreen), printer and printer-memory DCs
// GDI's own. Logical objects (pens, brushes, fonts, printer bitmaps) live in
// GDI's one table; the screen side reads them through logical_object() and
// keeps only its own 24-bit bitmaps, icons and DCs. Handles of both sides come
// from the one handle table, so a handle names one object.
//
// GDI's calls that take a DC (or a screen object) hand it on through the
// table below when the screen side owns it.
#pragma once

#include "platform/gdi/gdidefs.h"

namespace win::gdi {

// What GDI holds behind a logical object.
struct LogicalObject {
    INT16 kind = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, 4 for a bitmap
    bool stock = false;
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONT font{};
    const BITMAP* bitmap = nullptr;   // bitmaps (1-bit or 3 x 8 planes)
    const BITMAP* pattern = nullptr;  // BS_PATTERN brushes: GDI's 8 x 8 copy
};
bool logical_object(HGDIOBJ object, LogicalObject* out);

struct ScreenSide {
    bool (*owns_dc)(HDC hdc);
    bool (*owns_object)(HGDIOBJ object);   // a screen bitmap or icon
    bool (*holds_object)(HGDIOBJ object);  // selected in a screen DC: GDI refuses to delete it
    void (*forget_object)(HGDIOBJ object); // GDI deleted one of its objects
    HDC (*CreateCompatibleDC)(HDC);
    BOOL16 (*DeleteDC)(HDC);
    INT16 (*GetDeviceCaps)(HDC, INT16);
    HBITMAP (*CreateBitmap)(INT16, INT16, BYTE, BYTE, const void*);
    HBITMAP (*CreateCompatibleBitmap)(HDC, INT16, INT16);
    HGDIOBJ (*SelectObject)(HDC, HGDIOBJ);
    BOOL16 (*DeleteObject)(HGDIOBJ);
    COLORREF (*SetBkColor)(HDC, COLORREF);
    COLORREF (*SetTextColor)(HDC, COLORREF);
    INT16 (*SetBkMode)(HDC, INT16);
    INT16 (*SetROP2)(HDC, INT16);
    INT16 (*SetPolyFillMode)(HDC, INT16);
    INT16 (*SetStretchBltMode)(HDC, INT16);
    DWORD (*SetBrushOrg)(HDC, INT16, INT16);
    INT16 (*IntersectClipRect)(HDC, INT16, INT16, INT16, INT16);
    DWORD (*MoveTo)(HDC, INT16, INT16);
    BOOL16 (*LineTo)(HDC, INT16, INT16);
    BOOL16 (*Polyline)(HDC, const GPOINT*, INT16);
    BOOL16 (*Polygon)(HDC, const GPOINT*, INT16);
    BOOL16 (*Rectangle)(HDC, INT16, INT16, INT16, INT16);
    BOOL16 (*Ellipse)(HDC, INT16, INT16, INT16, INT16);
    BOOL16 (*RoundRect)(HDC, INT16, INT16, INT16, INT16, INT16, INT16);
    COLORREF (*SetPixel)(HDC, INT16, INT16, COLORREF);
    COLORREF (*GetPixel)(HDC, INT16, INT16);
    BOOL16 (*PatBlt)(HDC, INT16, INT16, INT16, INT16, DWORD);
    BOOL16 (*StretchBlt)(HDC, INT16, INT16, INT16, INT16, HDC, INT16, INT16, INT16, INT16, DWORD);
    INT16 (*SetDIBitsToDevice)(HDC, INT16, INT16, INT16, INT16, INT16, INT16, WORD, WORD, const void*,
                               const BITMAPINFO*, WORD);
    INT16 (*StretchDIBits)(HDC, INT16, INT16, INT16, INT16, INT16, INT16, INT16, INT16, const void*,
                           const BITMAPINFO*, WORD, DWORD);
    BOOL16 (*ExtTextOut)(HDC, INT16, INT16, WORD, const GRECT*, LPCSTR, INT16, const INT16*);
    DWORD (*GetTextExtent)(HDC, LPCSTR, INT16);
    BOOL16 (*GetTextMetrics)(HDC, TEXTMETRIC*);
    INT16 (*GetTextFace)(HDC, INT16, LPSTR);
    DWORD (*GetFontData)(HDC, DWORD, DWORD, void*, DWORD);
    BOOL16 (*GetCharWidth)(HDC, WORD, WORD, INT16*);
    DRAWMODE* (*text_mode)(HDC);  // the justification and character extra of the DC
};

void set_screen_side(const ScreenSide* side);
const ScreenSide* screen_side();

// The screen side when it owns the DC, else nullptr.
inline const ScreenSide* screen_dc(HDC hdc) {
    const ScreenSide* s = screen_side();
    return s && s->owns_dc(hdc) ? s : nullptr;
}

}  // namespace win::gdi
