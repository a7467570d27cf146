// USER of the Windows layer: tasks, windows, classes, messages, timers,
// message boxes, programs started by name and the system values.
//
// One OS thread runs every task; each task has a stack of its own and control
// changes only where a Win16 task yields (GetMessage, PeekMessage without
// PM_NOYIELD, WaitMessage, Yield, the modal loop of MessageBox). The test body
// is a task too, the host task.
//
// The layer's own controls (the scripted user, failure reports, configuration,
// program registration) are in platform/user/layer.h.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace win {

using LONG_PTR = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using COLORREF = DWORD;
using HHOOK = HANDLE;

// A program's entry: WinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow).
using WINMAINPROC = INT (*)(HINSTANCE, HINSTANCE, LPSTR, INT);

// ---- Records ----
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
};

// LoadModule's parameter block: the command tail is counted (first byte = length).
struct LOADPARMS {
    WORD segEnv;
    LPSTR lpszCmdLine;
    UINT* lpShow;  // two words: 2, then the show command
    UINT* lpReserved;
};

// ---- Messages ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_DEVMODECHANGE = 0x001B;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_TIMECHANGE = 0x001E;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_DDE_FIRST = 0x03E0;
constexpr UINT WM_DDE_INITIATE = 0x03E0;
constexpr UINT WM_DDE_LAST = 0x03E8;
constexpr UINT WM_USER = 0x0400;

// ---- Window styles ----
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// ---- Class styles ----
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
constexpr UINT CS_GLOBALCLASS = 0x4000;

constexpr INT CW_USEDEFAULT = static_cast<INT>(0x8000);

// ---- Window words and longs ----
constexpr INT GWL_WNDPROC = -4;
constexpr INT GWW_HINSTANCE = -6;
constexpr INT GWW_HWNDPARENT = -8;
constexpr INT GWW_ID = -12;
constexpr INT GWL_STYLE = -16;
constexpr INT GWL_EXSTYLE = -20;
constexpr INT DWL_MSGRESULT = 0;
constexpr INT DWL_DLGPROC = 4;
constexpr INT DWL_USER = 8;
constexpr INT DLGWINDOWEXTRA = 30;
constexpr INT GCW_HBRBACKGROUND = -10;
constexpr INT GCW_HCURSOR = -12;
constexpr INT GCW_HICON = -14;
constexpr INT GCW_STYLE = -26;
constexpr INT GCW_CBWNDEXTRA = -18;
constexpr INT GCW_CBCLSEXTRA = -20;
constexpr INT GCL_WNDPROC = -24;
constexpr INT GCW_ATOM = -32;

// ---- Special windows ----
constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);    // the 16-bit -1
constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);  // the 16-bit -2

// ---- ShowWindow ----
constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;
constexpr INT SW_NORMAL = 1;
constexpr INT SW_SHOWMINIMIZED = 2;
constexpr INT SW_SHOWMAXIMIZED = 3;
constexpr INT SW_MAXIMIZE = 3;
constexpr INT SW_SHOWNOACTIVATE = 4;
constexpr INT SW_SHOW = 5;
constexpr INT SW_MINIMIZE = 6;
constexpr INT SW_SHOWMINNOACTIVE = 7;
constexpr INT SW_SHOWNA = 8;
constexpr INT SW_RESTORE = 9;

// ---- SetWindowPos ----
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// ---- GetWindow ----
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// ---- PeekMessage ----
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// ---- MessageBox ----
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_NOFOCUS = 0x8000;

constexpr INT IDOK = 1;
constexpr INT IDCANCEL = 2;
constexpr INT IDABORT = 3;
constexpr INT IDRETRY = 4;
constexpr INT IDIGNORE = 5;
constexpr INT IDYES = 6;
constexpr INT IDNO = 7;

// ---- WinHelp ----
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETINDEX = 0x0005;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_CONTEXTMENU = 0x000A;
constexpr UINT HELP_WM_HELP = 0x000C;

// ---- System metrics ----
constexpr INT SM_CXSCREEN = 0;
constexpr INT SM_CYSCREEN = 1;
constexpr INT SM_CXVSCROLL = 2;
constexpr INT SM_CYHSCROLL = 3;
constexpr INT SM_CYCAPTION = 4;
constexpr INT SM_CXBORDER = 5;
constexpr INT SM_CYBORDER = 6;
constexpr INT SM_CXDLGFRAME = 7;
constexpr INT SM_CYDLGFRAME = 8;
constexpr INT SM_CYVTHUMB = 9;
constexpr INT SM_CXHTHUMB = 10;
constexpr INT SM_CXICON = 11;
constexpr INT SM_CYICON = 12;
constexpr INT SM_CXCURSOR = 13;
constexpr INT SM_CYCURSOR = 14;
constexpr INT SM_CYMENU = 15;
constexpr INT SM_CXFULLSCREEN = 16;
constexpr INT SM_CYFULLSCREEN = 17;
constexpr INT SM_CYKANJIWINDOW = 18;
constexpr INT SM_MOUSEPRESENT = 19;
constexpr INT SM_CYVSCROLL = 20;
constexpr INT SM_CXHSCROLL = 21;
constexpr INT SM_DEBUG = 22;
constexpr INT SM_SWAPBUTTON = 23;
constexpr INT SM_CXMIN = 28;
constexpr INT SM_CYMIN = 29;
constexpr INT SM_CXSIZE = 30;
constexpr INT SM_CYSIZE = 31;
constexpr INT SM_CXFRAME = 32;
constexpr INT SM_CYFRAME = 33;
constexpr INT SM_CXMINTRACK = 34;
constexpr INT SM_CYMINTRACK = 35;
constexpr INT SM_CXDOUBLECLK = 36;
constexpr INT SM_CYDOUBLECLK = 37;
constexpr INT SM_CXICONSPACING = 38;
constexpr INT SM_CYICONSPACING = 39;
constexpr INT SM_MENUDROPALIGNMENT = 40;
constexpr INT SM_PENWINDOWS = 41;
constexpr INT SM_DBCSENABLED = 42;
constexpr INT SM_CMOUSEBUTTONS = 43;
constexpr INT SM_CMETRICS = 44;

// ---- System colours ----
constexpr INT COLOR_SCROLLBAR = 0;
constexpr INT COLOR_BACKGROUND = 1;
constexpr INT COLOR_ACTIVECAPTION = 2;
constexpr INT COLOR_INACTIVECAPTION = 3;
constexpr INT COLOR_MENU = 4;
constexpr INT COLOR_WINDOW = 5;
constexpr INT COLOR_WINDOWFRAME = 6;
constexpr INT COLOR_MENUTEXT = 7;
constexpr INT COLOR_WINDOWTEXT = 8;
constexpr INT COLOR_CAPTIONTEXT = 9;
constexpr INT COLOR_ACTIVEBORDER = 10;
constexpr INT COLOR_INACTIVEBORDER = 11;
constexpr INT COLOR_APPWORKSPACE = 12;
constexpr INT COLOR_HIGHLIGHT = 13;
constexpr INT COLOR_HIGHLIGHTTEXT = 14;
constexpr INT COLOR_BTNFACE = 15;
constexpr INT COLOR_BTNSHADOW = 16;
constexpr INT COLOR_GRAYTEXT = 17;
constexpr INT COLOR_BTNTEXT = 18;
constexpr INT COLOR_INACTIVECAPTIONTEXT = 19;
constexpr INT COLOR_BTNHIGHLIGHT = 20;
constexpr INT COLOR_COUNT = 21;

// ---- Virtual keys ----
constexpr INT VK_LBUTTON = 0x01;
constexpr INT VK_RBUTTON = 0x02;
constexpr INT VK_CANCEL = 0x03;
constexpr INT VK_MBUTTON = 0x04;
constexpr INT VK_BACK = 0x08;
constexpr INT VK_TAB = 0x09;
constexpr INT VK_RETURN = 0x0D;
constexpr INT VK_SHIFT = 0x10;
constexpr INT VK_CONTROL = 0x11;
constexpr INT VK_MENU = 0x12;
constexpr INT VK_ESCAPE = 0x1B;
constexpr INT VK_SPACE = 0x20;
constexpr INT VK_PRIOR = 0x21;
constexpr INT VK_NEXT = 0x22;
constexpr INT VK_END = 0x23;
constexpr INT VK_HOME = 0x24;
constexpr INT VK_LEFT = 0x25;
constexpr INT VK_UP = 0x26;
constexpr INT VK_RIGHT = 0x27;
constexpr INT VK_DOWN = 0x28;
constexpr INT VK_INSERT = 0x2D;
constexpr INT VK_DELETE = 0x2E;
constexpr INT VK_F1 = 0x70;
constexpr INT VK_F3 = 0x72;

// ---- Comm ports ----
constexpr INT IE_BADID = -1;
constexpr INT IE_OPEN = -2;
constexpr INT IE_NOPEN = -3;
constexpr INT IE_MEMORY = -4;
constexpr INT IE_DEFAULT = -5;
constexpr INT IE_HARDWARE = -10;
constexpr INT IE_BYTESIZE = -11;
constexpr INT IE_BAUDRATE = -12;

// ---- Tasks and programs ----
HTASK GetCurrentTask();
BOOL IsTask(HTASK hTask);
void Yield();
BOOL WaitMessage();
// hInstance (32 or above) on success, else a Win16 error value below 32:
// 0 out of memory or a command tail over 127 bytes, 2 file not found,
// 3 path not found, 11 not a program, 19 compressed file.
UINT WinExec(LPCSTR lpCmdLine, UINT nCmdShow);
HINSTANCE LoadModule(LPCSTR lpModuleName, LPVOID lpParameterBlock);
HINSTANCE GetTaskInstance(HTASK hTask);  // the task's hInstance (0 for a bad handle)

// ---- Classes ----
ATOM RegisterClass(const WNDCLASS* lpWndClass);
BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASS* lpWndClass);
INT GetClassName(HWND hwnd, LPSTR lpClassName, INT nMaxCount);
WORD GetClassWord(HWND hwnd, INT nIndex);
WORD SetClassWord(HWND hwnd, INT nIndex, WORD wNewWord);
LONG_PTR GetClassLong(HWND hwnd, INT nIndex);
LONG_PTR SetClassLong(HWND hwnd, INT nIndex, LONG_PTR lNewLong);

// ---- Windows ----
HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y, INT nWidth,
                  INT nHeight, HWND hwndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                    INT nWidth, INT nHeight, HWND hwndParent, HMENU hMenu, HINSTANCE hInstance,
                    LPVOID lpParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND hwndParent, HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL bEnable);  // returns TRUE when the window was disabled before
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, INT nCmdShow);  // returns TRUE when the window was visible before
BOOL BringWindowToTop(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT uFlags);
BOOL MoveWindow(HWND hwnd, INT x, INT y, INT nWidth, INT nHeight, BOOL bRepaint);
void GetWindowRect(HWND hwnd, RECT* lpRect);
void GetClientRect(HWND hwnd, RECT* lpRect);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwndChild, HWND hwndNewParent);
HWND GetWindow(HWND hwnd, UINT uCmd);
HWND GetDesktopWindow();
HTASK GetWindowTask(HWND hwnd);
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL EnumChildWindows(HWND hwndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL EnumTaskWindows(HTASK hTask, WNDENUMPROC lpEnumFunc, LPARAM lParam);
HWND FindWindow(LPCSTR lpClassName, LPCSTR lpWindowName);
HWND GetDlgItem(HWND hwndDlg, INT nIDDlgItem);
INT GetDlgCtrlID(HWND hwnd);

INT GetWindowText(HWND hwnd, LPSTR lpString, INT nMaxCount);
INT GetWindowTextLength(HWND hwnd);
void SetWindowText(HWND hwnd, LPCSTR lpString);

// Words and longs: offsets 0 and up address the cbWndExtra bytes byte-exact
// (outside them: 0, nothing written); negative indices are the GWW_/GWL_ fields.
// GWL_WNDPROC and, on dialog windows, DWL_MSGRESULT, DWL_DLGPROC and DWL_USER are
// pointer-wide, which is why the long functions take and give LONG_PTR.
WORD GetWindowWord(HWND hwnd, INT nIndex);
WORD SetWindowWord(HWND hwnd, INT nIndex, WORD wNewWord);
LONG_PTR GetWindowLong(HWND hwnd, INT nIndex);
LONG_PTR SetWindowLong(HWND hwnd, INT nIndex, LONG_PTR lNewLong);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, INT nIndex) { return GetWindowLong(hwnd, nIndex); }
inline LONG_PTR SetWindowLongPtr(HWND hwnd, INT nIndex, LONG_PTR v) { return SetWindowLong(hwnd, nIndex, v); }

// Properties (by name or by atom, as MAKEINTATOM strings are on Win16).
BOOL SetProp(HWND hwnd, LPCSTR lpString, HANDLE hData);
HANDLE GetProp(HWND hwnd, LPCSTR lpString);
HANDLE RemoveProp(HWND hwnd, LPCSTR lpString);

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// Painting: the window's update state. BeginPaint asks GDI for the DC (see layer.h).
void InvalidateRect(HWND hwnd, const RECT* lpRect, BOOL bErase);
void ValidateRect(HWND hwnd, const RECT* lpRect);
void UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, RECT* lpRect, BOOL bErase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* lpPaint);
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpPaint);

// ---- Messages ----
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HTASK hTask, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL GetMessage(MSG* lpMsg, HWND hwnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessage(MSG* lpMsg, HWND hwnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LONG DispatchMessage(const MSG* lpMsg);
void PostQuitMessage(INT nExitCode);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessage(LPCSTR lpString);
BOOL InSendMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();

// ---- Timers ----
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);

// ---- Boxes and help ----
INT MessageBox(HWND hwndOwner, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
void MessageBeep(UINT uType);
// dwData is pointer-wide: HELP_CONTEXTMENU and HELP_WM_HELP pass the address of the id pairs.
BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, std::uintptr_t dwData);

// ---- System values and input state ----
INT GetSystemMetrics(INT nIndex);
COLORREF GetSysColor(INT nIndex);
INT GetKeyState(INT nVirtKey);
INT GetAsyncKeyState(INT nVirtKey);
void GetCursorPos(POINT* lpPoint);
void SetCursorPos(INT x, INT y);

// ---- Comm ports (ports named "LPTn", "COMn", with an optional ':') ----
INT OpenComm(LPCSTR lpszDevControl, UINT cbInQueue, UINT cbOutQueue);
INT CloseComm(INT idComDev);

}  // namespace win
