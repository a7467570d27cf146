// USER of the Windows layer: tasks, windows, classes, messages, timers,
// message boxes, programs started by name and the system values.
//
// One OS thread runs every task; each task has a stack of its own and control
// changes only where a Win16 task yields (GetMessage, PeekMessage without
// PM_NOYIELD, WaitMessage, Yield, the modal loop of MessageBox). The test body
// is a task too, the host task.
//
// Two faces over one core. Declarations in `win` use fixed widths and serve
// both; the records and calls whose layout or message packing differ (MSG,
// WNDCLASS, the window procedure, SendMessage, GetMessage, RECT arguments, ...)
// are declared in `win::face16` and `win::face32`, and the plain names pick the
// target's face (platform/kernel/face.h). A message that passes between windows
// of different faces is repacked (WM_COMMAND, WM_HSCROLL/WM_VSCROLL,
// WM_CTLCOLOR, WM_ACTIVATE, WM_PARENTNOTIFY, WM_CREATE's record).
//
// The layer's own controls (the scripted user, failure reports, configuration)
// are in platform/user/layer.h.
#pragma once

#include <cstdint>

#include "platform/include/winres.h"
#include "platform/kernel/types.h"

namespace win {

using LONG_PTR = std::intptr_t;
using COLORREF = DWORD;
using HHOOK = HANDLE;

// A program's entry: WinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow).
using WINMAINPROC = INT16 (*)(HINSTANCE, HINSTANCE, LPSTR, INT16);

// LoadModule's parameter block: the command tail is counted (first byte = length).
struct LOADPARMS {
    WORD segEnv;
    LPSTR lpszCmdLine;
    WORD* lpShow;  // two words: 2, then the show command
    WORD* lpReserved;
};

// ---- Messages ----
constexpr UINT16 WM_NULL = 0x0000;
constexpr UINT16 WM_CREATE = 0x0001;
constexpr UINT16 WM_DESTROY = 0x0002;
constexpr UINT16 WM_MOVE = 0x0003;
constexpr UINT16 WM_SIZE = 0x0005;
constexpr UINT16 WM_ACTIVATE = 0x0006;
constexpr UINT16 WM_SETFOCUS = 0x0007;
constexpr UINT16 WM_KILLFOCUS = 0x0008;
constexpr UINT16 WM_ENABLE = 0x000A;
constexpr UINT16 WM_SETREDRAW = 0x000B;
constexpr UINT16 WM_SETTEXT = 0x000C;
constexpr UINT16 WM_GETTEXT = 0x000D;
constexpr UINT16 WM_GETTEXTLENGTH = 0x000E;
constexpr UINT16 WM_PAINT = 0x000F;
constexpr UINT16 WM_CLOSE = 0x0010;
constexpr UINT16 WM_QUERYENDSESSION = 0x0011;
constexpr UINT16 WM_QUIT = 0x0012;
constexpr UINT16 WM_ERASEBKGND = 0x0014;
constexpr UINT16 WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT16 WM_ENDSESSION = 0x0016;
constexpr UINT16 WM_SHOWWINDOW = 0x0018;
constexpr UINT16 WM_CTLCOLOR = 0x0019;
constexpr UINT16 WM_WININICHANGE = 0x001A;
constexpr UINT16 WM_DEVMODECHANGE = 0x001B;
constexpr UINT16 WM_ACTIVATEAPP = 0x001C;
constexpr UINT16 WM_FONTCHANGE = 0x001D;
constexpr UINT16 WM_TIMECHANGE = 0x001E;
constexpr UINT16 WM_CANCELMODE = 0x001F;
constexpr UINT16 WM_SETCURSOR = 0x0020;
constexpr UINT16 WM_MOUSEACTIVATE = 0x0021;
constexpr UINT16 WM_CHILDACTIVATE = 0x0022;
constexpr UINT16 WM_GETMINMAXINFO = 0x0024;
constexpr UINT16 WM_DRAWITEM = 0x002B;
constexpr UINT16 WM_MEASUREITEM = 0x002C;
constexpr UINT16 WM_DELETEITEM = 0x002D;
constexpr UINT16 WM_VKEYTOITEM = 0x002E;
constexpr UINT16 WM_CHARTOITEM = 0x002F;
constexpr UINT16 WM_SETFONT = 0x0030;
constexpr UINT16 WM_GETFONT = 0x0031;
constexpr UINT16 WM_COMPAREITEM = 0x0039;
constexpr UINT16 WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT16 WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT16 WM_HELP = 0x0053;
constexpr UINT16 WM_CONTEXTMENU = 0x007B;
constexpr UINT16 WM_NCCREATE = 0x0081;
constexpr UINT16 WM_NCDESTROY = 0x0082;
constexpr UINT16 WM_NCCALCSIZE = 0x0083;
constexpr UINT16 WM_NCHITTEST = 0x0084;
constexpr UINT16 WM_NCPAINT = 0x0085;
constexpr UINT16 WM_NCACTIVATE = 0x0086;
constexpr UINT16 WM_GETDLGCODE = 0x0087;
constexpr UINT16 WM_KEYFIRST = 0x0100;
constexpr UINT16 WM_KEYDOWN = 0x0100;
constexpr UINT16 WM_KEYUP = 0x0101;
constexpr UINT16 WM_CHAR = 0x0102;
constexpr UINT16 WM_SYSKEYDOWN = 0x0104;
constexpr UINT16 WM_SYSKEYUP = 0x0105;
constexpr UINT16 WM_SYSCHAR = 0x0106;
constexpr UINT16 WM_KEYLAST = 0x0108;
constexpr UINT16 WM_INITDIALOG = 0x0110;
constexpr UINT16 WM_COMMAND = 0x0111;
constexpr UINT16 WM_SYSCOMMAND = 0x0112;
constexpr UINT16 WM_TIMER = 0x0113;
constexpr UINT16 WM_HSCROLL = 0x0114;
constexpr UINT16 WM_VSCROLL = 0x0115;
constexpr UINT16 WM_INITMENU = 0x0116;
constexpr UINT16 WM_INITMENUPOPUP = 0x0117;
constexpr UINT16 WM_MENUSELECT = 0x011F;
constexpr UINT16 WM_ENTERIDLE = 0x0121;
constexpr UINT16 WM_MOUSEFIRST = 0x0200;
constexpr UINT16 WM_MOUSEMOVE = 0x0200;
constexpr UINT16 WM_LBUTTONDOWN = 0x0201;
constexpr UINT16 WM_LBUTTONUP = 0x0202;
constexpr UINT16 WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT16 WM_RBUTTONDOWN = 0x0204;
constexpr UINT16 WM_RBUTTONUP = 0x0205;
constexpr UINT16 WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT16 WM_MOUSELAST = 0x0209;
constexpr UINT16 WM_PARENTNOTIFY = 0x0210;
constexpr UINT16 WM_DDE_FIRST = 0x03E0;
constexpr UINT16 WM_DDE_INITIATE = 0x03E0;
constexpr UINT16 WM_DDE_LAST = 0x03E8;
constexpr UINT16 WM_USER = 0x0400;

// Window styles, IDOK..IDNO and the virtual keys are in platform/include/winres.h.

// ---- Class styles ----
constexpr UINT16 CS_VREDRAW = 0x0001;
constexpr UINT16 CS_HREDRAW = 0x0002;
constexpr UINT16 CS_DBLCLKS = 0x0008;
constexpr UINT16 CS_OWNDC = 0x0020;
constexpr UINT16 CS_CLASSDC = 0x0040;
constexpr UINT16 CS_PARENTDC = 0x0080;
constexpr UINT16 CS_NOCLOSE = 0x0200;
constexpr UINT16 CS_SAVEBITS = 0x0800;
constexpr UINT16 CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT16 CS_BYTEALIGNWINDOW = 0x2000;
constexpr UINT16 CS_GLOBALCLASS = 0x4000;


// ---- Window words and longs ----
constexpr INT16 GWL_WNDPROC = -4;
constexpr INT16 GWW_HINSTANCE = -6;
constexpr INT16 GWW_HWNDPARENT = -8;
constexpr INT16 GWW_ID = -12;
constexpr INT16 GWL_STYLE = -16;
constexpr INT16 GWL_EXSTYLE = -20;
constexpr INT16 DWL_MSGRESULT = 0;
constexpr INT16 DWL_DLGPROC = 4;
constexpr INT16 DWL_USER = 8;
constexpr INT16 DLGWINDOWEXTRA = 30;
constexpr INT16 GCW_HBRBACKGROUND = -10;
constexpr INT16 GCW_HCURSOR = -12;
constexpr INT16 GCW_HICON = -14;
constexpr INT16 GCW_STYLE = -26;
constexpr INT16 GCW_CBWNDEXTRA = -18;
constexpr INT16 GCW_CBCLSEXTRA = -20;
constexpr INT16 GCL_WNDPROC = -24;
constexpr INT16 GCW_ATOM = -32;

// ---- Special windows ----
constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);    // the 16-bit -1
constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);  // the 16-bit -2

// ---- ShowWindow ----
constexpr INT16 SW_HIDE = 0;
constexpr INT16 SW_SHOWNORMAL = 1;
constexpr INT16 SW_NORMAL = 1;
constexpr INT16 SW_SHOWMINIMIZED = 2;
constexpr INT16 SW_SHOWMAXIMIZED = 3;
constexpr INT16 SW_MAXIMIZE = 3;
constexpr INT16 SW_SHOWNOACTIVATE = 4;
constexpr INT16 SW_SHOW = 5;
constexpr INT16 SW_MINIMIZE = 6;
constexpr INT16 SW_SHOWMINNOACTIVE = 7;
constexpr INT16 SW_SHOWNA = 8;
constexpr INT16 SW_RESTORE = 9;

// ---- SetWindowPos ----
constexpr UINT16 SWP_NOSIZE = 0x0001;
constexpr UINT16 SWP_NOMOVE = 0x0002;
constexpr UINT16 SWP_NOZORDER = 0x0004;
constexpr UINT16 SWP_NOREDRAW = 0x0008;
constexpr UINT16 SWP_NOACTIVATE = 0x0010;
constexpr UINT16 SWP_SHOWWINDOW = 0x0040;
constexpr UINT16 SWP_HIDEWINDOW = 0x0080;

// ---- GetWindow ----
constexpr UINT16 GW_HWNDFIRST = 0;
constexpr UINT16 GW_HWNDLAST = 1;
constexpr UINT16 GW_HWNDNEXT = 2;
constexpr UINT16 GW_HWNDPREV = 3;
constexpr UINT16 GW_OWNER = 4;
constexpr UINT16 GW_CHILD = 5;

// ---- PeekMessage ----
constexpr UINT16 PM_NOREMOVE = 0x0000;
constexpr UINT16 PM_REMOVE = 0x0001;
constexpr UINT16 PM_NOYIELD = 0x0002;

// ---- MessageBox ----
constexpr UINT16 MB_OK = 0x0000;
constexpr UINT16 MB_OKCANCEL = 0x0001;
constexpr UINT16 MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT16 MB_YESNOCANCEL = 0x0003;
constexpr UINT16 MB_YESNO = 0x0004;
constexpr UINT16 MB_RETRYCANCEL = 0x0005;
constexpr UINT16 MB_TYPEMASK = 0x000F;
constexpr UINT16 MB_ICONHAND = 0x0010;
constexpr UINT16 MB_ICONSTOP = 0x0010;
constexpr UINT16 MB_ICONERROR = 0x0010;
constexpr UINT16 MB_ICONQUESTION = 0x0020;
constexpr UINT16 MB_ICONEXCLAMATION = 0x0030;
constexpr UINT16 MB_ICONWARNING = 0x0030;
constexpr UINT16 MB_ICONASTERISK = 0x0040;
constexpr UINT16 MB_ICONINFORMATION = 0x0040;
constexpr UINT16 MB_ICONMASK = 0x00F0;
constexpr UINT16 MB_DEFBUTTON1 = 0x0000;
constexpr UINT16 MB_DEFBUTTON2 = 0x0100;
constexpr UINT16 MB_DEFBUTTON3 = 0x0200;
constexpr UINT16 MB_DEFMASK = 0x0F00;
constexpr UINT16 MB_APPLMODAL = 0x0000;
constexpr UINT16 MB_SYSTEMMODAL = 0x1000;
constexpr UINT16 MB_TASKMODAL = 0x2000;
constexpr UINT16 MB_NOFOCUS = 0x8000;


// ---- WinHelp ----
constexpr UINT16 HELP_CONTEXT = 0x0001;
constexpr UINT16 HELP_QUIT = 0x0002;
constexpr UINT16 HELP_INDEX = 0x0003;
constexpr UINT16 HELP_CONTENTS = 0x0003;
constexpr UINT16 HELP_HELPONHELP = 0x0004;
constexpr UINT16 HELP_SETINDEX = 0x0005;
constexpr UINT16 HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT16 HELP_CONTEXTMENU = 0x000A;
constexpr UINT16 HELP_WM_HELP = 0x000C;

// ---- System metrics ----
constexpr INT16 SM_CXSCREEN = 0;
constexpr INT16 SM_CYSCREEN = 1;
constexpr INT16 SM_CXVSCROLL = 2;
constexpr INT16 SM_CYHSCROLL = 3;
constexpr INT16 SM_CYCAPTION = 4;
constexpr INT16 SM_CXBORDER = 5;
constexpr INT16 SM_CYBORDER = 6;
constexpr INT16 SM_CXDLGFRAME = 7;
constexpr INT16 SM_CYDLGFRAME = 8;
constexpr INT16 SM_CYVTHUMB = 9;
constexpr INT16 SM_CXHTHUMB = 10;
constexpr INT16 SM_CXICON = 11;
constexpr INT16 SM_CYICON = 12;
constexpr INT16 SM_CXCURSOR = 13;
constexpr INT16 SM_CYCURSOR = 14;
constexpr INT16 SM_CYMENU = 15;
constexpr INT16 SM_CXFULLSCREEN = 16;
constexpr INT16 SM_CYFULLSCREEN = 17;
constexpr INT16 SM_CYKANJIWINDOW = 18;
constexpr INT16 SM_MOUSEPRESENT = 19;
constexpr INT16 SM_CYVSCROLL = 20;
constexpr INT16 SM_CXHSCROLL = 21;
constexpr INT16 SM_DEBUG = 22;
constexpr INT16 SM_SWAPBUTTON = 23;
constexpr INT16 SM_CXMIN = 28;
constexpr INT16 SM_CYMIN = 29;
constexpr INT16 SM_CXSIZE = 30;
constexpr INT16 SM_CYSIZE = 31;
constexpr INT16 SM_CXFRAME = 32;
constexpr INT16 SM_CYFRAME = 33;
constexpr INT16 SM_CXMINTRACK = 34;
constexpr INT16 SM_CYMINTRACK = 35;
constexpr INT16 SM_CXDOUBLECLK = 36;
constexpr INT16 SM_CYDOUBLECLK = 37;
constexpr INT16 SM_CXICONSPACING = 38;
constexpr INT16 SM_CYICONSPACING = 39;
constexpr INT16 SM_MENUDROPALIGNMENT = 40;
constexpr INT16 SM_PENWINDOWS = 41;
constexpr INT16 SM_DBCSENABLED = 42;
constexpr INT16 SM_CMOUSEBUTTONS = 43;
constexpr INT16 SM_CMETRICS = 44;

// ---- System colours ----
constexpr INT16 COLOR_SCROLLBAR = 0;
constexpr INT16 COLOR_BACKGROUND = 1;
constexpr INT16 COLOR_ACTIVECAPTION = 2;
constexpr INT16 COLOR_INACTIVECAPTION = 3;
constexpr INT16 COLOR_MENU = 4;
constexpr INT16 COLOR_WINDOW = 5;
constexpr INT16 COLOR_WINDOWFRAME = 6;
constexpr INT16 COLOR_MENUTEXT = 7;
constexpr INT16 COLOR_WINDOWTEXT = 8;
constexpr INT16 COLOR_CAPTIONTEXT = 9;
constexpr INT16 COLOR_ACTIVEBORDER = 10;
constexpr INT16 COLOR_INACTIVEBORDER = 11;
constexpr INT16 COLOR_APPWORKSPACE = 12;
constexpr INT16 COLOR_HIGHLIGHT = 13;
constexpr INT16 COLOR_HIGHLIGHTTEXT = 14;
constexpr INT16 COLOR_BTNFACE = 15;
constexpr INT16 COLOR_BTNSHADOW = 16;
constexpr INT16 COLOR_GRAYTEXT = 17;
constexpr INT16 COLOR_BTNTEXT = 18;
constexpr INT16 COLOR_INACTIVECAPTIONTEXT = 19;
constexpr INT16 COLOR_BTNHIGHLIGHT = 20;
constexpr INT16 COLOR_COUNT = 21;


// ---- Comm ports ----
constexpr INT16 IE_BADID = -1;
constexpr INT16 IE_OPEN = -2;
constexpr INT16 IE_NOPEN = -3;
constexpr INT16 IE_MEMORY = -4;
constexpr INT16 IE_DEFAULT = -5;
constexpr INT16 IE_HARDWARE = -10;
constexpr INT16 IE_BYTESIZE = -11;
constexpr INT16 IE_BAUDRATE = -12;

// ---- Tasks and programs ----
HTASK GetCurrentTask();
BOOL16 IsTask(HTASK hTask);
void Yield();
BOOL16 WaitMessage();
// hInstance (32 or above) on success, else a Win16 error value below 32:
// 0 out of memory or a command tail over 127 bytes, 2 file not found,
// 3 path not found, 11 not a program (or an unknown code link), 19 compressed.
UINT16 WinExec(LPCSTR lpCmdLine, UINT16 nCmdShow);
HINSTANCE LoadModule(LPCSTR lpModuleName, LPVOID lpParameterBlock);
HINSTANCE GetTaskInstance(HTASK hTask);  // the task's hInstance (0 for a bad handle)

// ---- Classes ----
BOOL16 UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance);
INT16 GetClassName(HWND hwnd, LPSTR lpClassName, INT32 nMaxCount);
WORD GetClassWord(HWND hwnd, INT16 nIndex);
WORD SetClassWord(HWND hwnd, INT16 nIndex, WORD wNewWord);
LONG_PTR GetClassLong(HWND hwnd, INT16 nIndex);
LONG_PTR SetClassLong(HWND hwnd, INT16 nIndex, LONG_PTR lNewLong);

// ---- Windows ----
BOOL16 DestroyWindow(HWND hwnd);
BOOL16 IsWindow(HWND hwnd);
BOOL16 IsChild(HWND hwndParent, HWND hwnd);
BOOL16 IsWindowVisible(HWND hwnd);
BOOL16 IsWindowEnabled(HWND hwnd);
BOOL16 EnableWindow(HWND hwnd, BOOL16 bEnable);  // TRUE when the window was disabled before
BOOL16 IsIconic(HWND hwnd);
BOOL16 IsZoomed(HWND hwnd);
BOOL16 ShowWindow(HWND hwnd, INT16 nCmdShow);  // TRUE when the window was visible before
BOOL16 BringWindowToTop(HWND hwnd);
BOOL16 SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT32 x, INT32 y, INT32 cx, INT32 cy, UINT16 uFlags);
BOOL16 MoveWindow(HWND hwnd, INT32 x, INT32 y, INT32 nWidth, INT32 nHeight, BOOL16 bRepaint);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwndChild, HWND hwndNewParent);
HWND GetWindow(HWND hwnd, UINT16 uCmd);
HWND GetDesktopWindow();
HTASK GetWindowTask(HWND hwnd);
HWND FindWindow(LPCSTR lpClassName, LPCSTR lpWindowName);
HWND GetDlgItem(HWND hwndDlg, INT16 nIDDlgItem);
INT16 GetDlgCtrlID(HWND hwnd);

INT16 GetWindowText(HWND hwnd, LPSTR lpString, INT32 nMaxCount);
INT16 GetWindowTextLength(HWND hwnd);
void SetWindowText(HWND hwnd, LPCSTR lpString);

// Words and longs: offsets 0 and up address the cbWndExtra bytes byte-exact
// (outside them: 0, nothing written); negative indices are the GWW_/GWL_ fields.
// GWL_WNDPROC and, on dialog windows, DWL_MSGRESULT, DWL_DLGPROC and DWL_USER are
// pointer-wide, which is why the long functions take and give LONG_PTR.
WORD GetWindowWord(HWND hwnd, INT16 nIndex);
WORD SetWindowWord(HWND hwnd, INT16 nIndex, WORD wNewWord);
LONG_PTR GetWindowLong(HWND hwnd, INT16 nIndex);
LONG_PTR SetWindowLong(HWND hwnd, INT16 nIndex, LONG_PTR lNewLong);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, INT16 nIndex) { return GetWindowLong(hwnd, nIndex); }
inline LONG_PTR SetWindowLongPtr(HWND hwnd, INT16 nIndex, LONG_PTR v) { return SetWindowLong(hwnd, nIndex, v); }

// Properties (by name, or by atom as MAKEINTATOM strings).
BOOL16 SetProp(HWND hwnd, LPCSTR lpString, HANDLE hData);
HANDLE GetProp(HWND hwnd, LPCSTR lpString);
HANDLE RemoveProp(HWND hwnd, LPCSTR lpString);

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// The system-modal window (0: none); it stops being one when destroyed.
HWND SetSysModalWindow(HWND hwnd);
HWND GetSysModalWindow();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
void UpdateWindow(HWND hwnd);

// ---- Messages ----
UINT16 RegisterWindowMessage(LPCSTR lpString);
BOOL16 InSendMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();
void PostQuitMessage(INT16 nExitCode);
BOOL16 KillTimer(HWND hwnd, UINT16 idTimer);

// ---- Boxes and help ----
INT16 MessageBox(HWND hwndOwner, LPCSTR lpText, LPCSTR lpCaption, UINT16 uType);
void MessageBeep(UINT16 uType);
// dwData is pointer-wide: HELP_CONTEXTMENU and HELP_WM_HELP pass the address of the id pairs.
BOOL16 WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT16 fuCommand, std::uintptr_t dwData);

// ---- System values and input state ----
INT16 GetSystemMetrics(INT16 nIndex);
COLORREF GetSysColor(INT16 nIndex);
INT16 GetKeyState(INT16 nVirtKey);

// The system cursors (hInstance 0): one handle each, the same at every call.
// Nothing is drawn; SetCursor returns the previous cursor.
constexpr std::uintptr_t IDC_FIRST_SYSTEM = 32512;
constexpr std::uintptr_t IDC_LAST_SYSTEM = 32651;
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(std::uintptr_t{32512});
inline const LPCSTR IDC_IBEAM = reinterpret_cast<LPCSTR>(std::uintptr_t{32513});
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(std::uintptr_t{32514});
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);
INT16 GetAsyncKeyState(INT16 nVirtKey);
void SetCursorPos(INT32 x, INT32 y);

// ---- Comm ports (ports named "LPTn", "COMn", with an optional ':') ----
INT16 OpenComm(LPCSTR lpszDevControl, UINT16 cbInQueue, UINT16 cbOutQueue);
INT16 CloseComm(INT16 idComDev);

// ---- The calls of each face ----
// face_api.inc declares them with the face's own INT, UINT, BOOL, WPARAM, RECT
// and POINT; it is included once in each face's namespace.
namespace face16 {
#include "platform/user/face_api.inc"
constexpr INT CW_USEDEFAULT = static_cast<INT>(0x8000);
}  // namespace face16

namespace face32 {
#include "platform/user/face_api.inc"
constexpr INT CW_USEDEFAULT = static_cast<INT>(0x80000000u);
// The 32-bit face's own WM_CTLCOLOR messages (the 16-bit face has one, with the type in HIWORD(lParam)).
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
}  // namespace face32

}  // namespace win
