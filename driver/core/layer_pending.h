// The platform calls of the driver, as layer::Name. Most are the layer's own
// functions (the using-declarations); the rest belong to layer modules that are
// not linked into the tree yet: GDI objects, USER's classes and system
// colours, the spooler's WriteSpool and the GDI environment.
//
// PENDING: each group below turns into a `using win::...;` line once its layer
// module lands, and this file goes away. Until then the definitions in
// layer_pending.cpp answer as a Windows without that piece would: no atom, no
// version information, no library, no string, no window class, handles 0, a
// refused spool write. The driver's code calls them as layer::Name with the
// platform's own signatures, so nothing else changes when they are swapped.
#pragma once

#include <cstdint>

#include "platform/kernel/atoms.h"
#include "platform/kernel/types.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/ver/ver.h"

namespace morvexa::layer {

using namespace win;

using win::GlobalAddAtom;
using win::GlobalFindAtom;
using win::GetFileVersionInfo;
using win::GetFileVersionInfoSize;
using win::VerQueryValue;
using win::FreeLibrary;
using win::GetModuleFileName;
using win::LoadLibrary;
using win::LoadString;

// ---- GDI objects ----
using COLORREF = DWORD;
constexpr INT16 LTGRAY_BRUSH = 1;
#pragma pack(push, 1)
struct LOGFONT {
    INT16 lfHeight;
    INT16 lfWidth;
    INT16 lfEscapement;
    INT16 lfOrientation;
    INT16 lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONT) == 50);
HGDIOBJ GetStockObject(INT16 object);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* font);
BOOL16 DeleteObject(HGDIOBJ object);

// ---- USER ----
constexpr INT16 COLOR_MENU = 4;
COLORREF GetSysColor(INT16 index);
using WNDPROC = LRESULT (*)(HWND, UINT16, UINT16, LPARAM);
struct WNDCLASS {
    UINT16 style;
    WNDPROC lpfnWndProc;
    INT16 cbClsExtra;
    INT16 cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
ATOM RegisterClass(const WNDCLASS* wc);
BOOL16 UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL16 GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);
LRESULT DefWindowProc(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam);

// ---- spooler and environment (GDI) ----
INT16 WriteSpool(INT16 job, LPCSTR data, WORD count);
INT16 GetEnvironment(LPCSTR port, LPVOID data, WORD size);
INT16 SetEnvironment(LPCSTR port, LPCVOID data, WORD count);

}  // namespace morvexa::layer
