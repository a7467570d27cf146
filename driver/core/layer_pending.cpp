// PENDING stand-ins for layer modules that are not linked in yet (see
// layer_pending.h): each answers as that piece being absent.
#include "driver/core/layer_pending.h"

namespace morvexa::layer {

ATOM GlobalFindAtom(LPCSTR) { return 0; }
ATOM GlobalAddAtom(LPCSTR) { return 0; }

DWORD GetFileVersionInfoSize(LPCSTR, DWORD* handle) {
    if (handle) *handle = 0;
    return 0;
}
BOOL16 GetFileVersionInfo(LPCSTR, DWORD, DWORD, LPVOID) { return 0; }
BOOL16 VerQueryValue(LPCVOID, LPCSTR, LPVOID* buffer, UINT16* size) {
    if (buffer) *buffer = nullptr;
    if (size) *size = 0;
    return 0;
}

HINSTANCE LoadLibrary(LPCSTR) { return 2; }
void FreeLibrary(HINSTANCE) {}
INT16 LoadString(HINSTANCE, UINT16, LPSTR buffer, INT16 size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
}
INT16 GetModuleFileName(HINSTANCE, LPSTR buffer, INT16 size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
}

HGDIOBJ GetStockObject(INT16) { return 0; }
HBRUSH CreateSolidBrush(COLORREF) { return 0; }
HFONT CreateFontIndirect(const LOGFONT*) { return 0; }
BOOL16 DeleteObject(HGDIOBJ) { return 0; }

COLORREF GetSysColor(INT16) { return 0xC0C0C0; }
ATOM RegisterClass(const WNDCLASS*) { return 0; }
BOOL16 UnregisterClass(LPCSTR, HINSTANCE) { return 0; }
BOOL16 GetClassInfo(HINSTANCE, LPCSTR, WNDCLASS*) { return 0; }
LRESULT DefWindowProc(HWND, UINT16, UINT16, LPARAM) { return 0; }

INT16 WriteSpool(INT16, LPCSTR, WORD) { return -1; }
INT16 GetEnvironment(LPCSTR, LPVOID, WORD) { return 0; }
INT16 SetEnvironment(LPCSTR, LPCVOID, WORD) { return 0; }

}  // namespace morvexa::layer
