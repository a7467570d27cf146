// Platform calls of the driver's start-up whose layer modules are not linked
// into the tree yet: atoms, version information, the module loader and
// strings, GDI objects, USER's classes and system colours, the spooler's
// WriteSpool and the GDI environment.
//
// PENDING: each group below turns into a `using win::...;` line once its layer
// module lands, and this file goes away. Until then the definitions in
// layer_pending.cpp answer as a Windows without that piece would: no atom, no
// version information, no library, no string, no window class, handles 0, a
// refused spool write. The driver's code calls them as layer::Name with the
// platform's own signatures, so nothing else changes when they are swapped.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa::layer {

using namespace win;

// ---- atoms (KERNEL) ----
ATOM GlobalFindAtom(LPCSTR name);
ATOM GlobalAddAtom(LPCSTR name);

// ---- version information (VER) ----
DWORD GetFileVersionInfoSize(LPCSTR file, DWORD* handle);
BOOL16 GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
BOOL16 VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT16* size);

// ---- modules and strings (KERNEL, USER) ----
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);
INT16 LoadString(HINSTANCE module, UINT16 id, LPSTR buffer, INT16 size);
INT16 GetModuleFileName(HINSTANCE module, LPSTR buffer, INT16 size);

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
