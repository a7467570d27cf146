// The dialog layer of USER: the dialog manager (templates from resources and
// from memory, modal and modeless dialogs, the keyboard interface), the
// standard controls (Button, Static, Edit, ListBox, ComboBox, ScrollBar) with
// their Win16 messages and notifications, scroll bars, message-filter hooks,
// menus and accelerators.
//
// The control messages are the 16-bit ones: WM_USER-based and overlapping
// across classes. Notifications reach the parent as WM_COMMAND(id,
// MAKELONG(hwnd, code)). Programmatic changes never notify; user actions do.
//
// The dialog procedures and records here are the 16-bit face's.
#pragma once

#include <cstdint>

#include "platform/gdiscreen/screen.h"
#include "platform/user/user.h"

namespace win {

using HACCEL = HANDLE;

// ---- Button ----
constexpr UINT16 BM_GETCHECK = 0x0400;
constexpr UINT16 BM_SETCHECK = 0x0401;
constexpr UINT16 BM_GETSTATE = 0x0402;
constexpr UINT16 BM_SETSTATE = 0x0403;
constexpr UINT16 BM_SETSTYLE = 0x0404;
constexpr UINT16 BN_CLICKED = 0;
constexpr UINT16 BN_PAINT = 1;
constexpr UINT16 BN_HILITE = 2;
constexpr UINT16 BN_UNHILITE = 3;
constexpr UINT16 BN_DISABLE = 4;
constexpr UINT16 BN_DOUBLECLICKED = 5;
constexpr UINT16 BST_UNCHECKED = 0;
constexpr UINT16 BST_CHECKED = 1;
constexpr UINT16 BST_INDETERMINATE = 2;
constexpr UINT16 BST_PUSHED = 4;
constexpr UINT16 BST_FOCUS = 8;

// ---- Static ----
constexpr UINT16 STM_SETICON = 0x0400;
constexpr UINT16 STM_GETICON = 0x0401;

// ---- Dialog ----
constexpr UINT16 DM_GETDEFID = 0x0400;
constexpr UINT16 DM_SETDEFID = 0x0401;
constexpr UINT16 DC_HASDEFID = 0x534B;
constexpr UINT16 WM_NEXTDLGCTL = 0x0028;

// ---- Edit ----
constexpr UINT16 EM_GETSEL = 0x0400;
constexpr UINT16 EM_SETSEL = 0x0401;
constexpr UINT16 EM_GETRECT = 0x0402;
constexpr UINT16 EM_SCROLL = 0x0405;
constexpr UINT16 EM_LINESCROLL = 0x0406;
constexpr UINT16 EM_GETMODIFY = 0x0408;
constexpr UINT16 EM_SETMODIFY = 0x0409;
constexpr UINT16 EM_GETLINECOUNT = 0x040A;
constexpr UINT16 EM_LINEINDEX = 0x040B;
constexpr UINT16 EM_LINELENGTH = 0x0411;
constexpr UINT16 EM_REPLACESEL = 0x0412;
constexpr UINT16 EM_GETLINE = 0x0414;
constexpr UINT16 EM_LIMITTEXT = 0x0415;
constexpr UINT16 EM_CANUNDO = 0x0416;
constexpr UINT16 EM_UNDO = 0x0417;
constexpr UINT16 EM_LINEFROMCHAR = 0x0419;
constexpr UINT16 EM_SETPASSWORDCHAR = 0x041C;
constexpr UINT16 EM_EMPTYUNDOBUFFER = 0x041D;
constexpr UINT16 EM_SETREADONLY = 0x041F;
constexpr UINT16 EM_GETPASSWORDCHAR = 0x0422;
constexpr UINT16 EN_SETFOCUS = 0x0100;
constexpr UINT16 EN_KILLFOCUS = 0x0200;
constexpr UINT16 EN_CHANGE = 0x0300;
constexpr UINT16 EN_UPDATE = 0x0400;
constexpr UINT16 EN_ERRSPACE = 0x0500;
constexpr UINT16 EN_MAXTEXT = 0x0501;
constexpr UINT16 EN_HSCROLL = 0x0601;
constexpr UINT16 EN_VSCROLL = 0x0602;

// ---- ListBox ----
constexpr UINT16 LB_ADDSTRING = 0x0401;
constexpr UINT16 LB_INSERTSTRING = 0x0402;
constexpr UINT16 LB_DELETESTRING = 0x0403;
constexpr UINT16 LB_RESETCONTENT = 0x0405;
constexpr UINT16 LB_SETSEL = 0x0406;
constexpr UINT16 LB_SETCURSEL = 0x0407;
constexpr UINT16 LB_GETSEL = 0x0408;
constexpr UINT16 LB_GETCURSEL = 0x0409;
constexpr UINT16 LB_GETTEXT = 0x040A;
constexpr UINT16 LB_GETTEXTLEN = 0x040B;
constexpr UINT16 LB_GETCOUNT = 0x040C;
constexpr UINT16 LB_SELECTSTRING = 0x040D;
constexpr UINT16 LB_GETTOPINDEX = 0x040F;
constexpr UINT16 LB_FINDSTRING = 0x0410;
constexpr UINT16 LB_GETSELCOUNT = 0x0411;
constexpr UINT16 LB_GETSELITEMS = 0x0412;
constexpr UINT16 LB_SETTABSTOPS = 0x0413;
constexpr UINT16 LB_SETTOPINDEX = 0x0418;
constexpr UINT16 LB_GETITEMRECT = 0x0419;
constexpr UINT16 LB_GETITEMDATA = 0x041A;
constexpr UINT16 LB_SETITEMDATA = 0x041B;
constexpr UINT16 LB_SELITEMRANGE = 0x041C;
constexpr UINT16 LB_SETCARETINDEX = 0x041F;
constexpr UINT16 LB_GETCARETINDEX = 0x0420;
constexpr UINT16 LB_SETITEMHEIGHT = 0x0421;
constexpr UINT16 LB_GETITEMHEIGHT = 0x0422;
constexpr UINT16 LB_FINDSTRINGEXACT = 0x0423;
constexpr INT16 LB_OKAY = 0;
constexpr INT16 LB_ERR = -1;
constexpr INT16 LB_ERRSPACE = -2;
constexpr INT16 LBN_ERRSPACE = -2;
constexpr UINT16 LBN_SELCHANGE = 1;
constexpr UINT16 LBN_DBLCLK = 2;
constexpr UINT16 LBN_SELCANCEL = 3;
constexpr UINT16 LBN_SETFOCUS = 4;
constexpr UINT16 LBN_KILLFOCUS = 5;

// ---- ComboBox ----
constexpr UINT16 CB_GETEDITSEL = 0x0400;
constexpr UINT16 CB_LIMITTEXT = 0x0401;
constexpr UINT16 CB_SETEDITSEL = 0x0402;
constexpr UINT16 CB_ADDSTRING = 0x0403;
constexpr UINT16 CB_DELETESTRING = 0x0404;
constexpr UINT16 CB_GETCOUNT = 0x0406;
constexpr UINT16 CB_GETCURSEL = 0x0407;
constexpr UINT16 CB_GETLBTEXT = 0x0408;
constexpr UINT16 CB_GETLBTEXTLEN = 0x0409;
constexpr UINT16 CB_INSERTSTRING = 0x040A;
constexpr UINT16 CB_RESETCONTENT = 0x040B;
constexpr UINT16 CB_FINDSTRING = 0x040C;
constexpr UINT16 CB_SELECTSTRING = 0x040D;
constexpr UINT16 CB_SETCURSEL = 0x040E;
constexpr UINT16 CB_SHOWDROPDOWN = 0x040F;
constexpr UINT16 CB_GETITEMDATA = 0x0410;
constexpr UINT16 CB_SETITEMDATA = 0x0411;
constexpr UINT16 CB_GETDROPPEDCONTROLRECT = 0x0412;
constexpr UINT16 CB_SETITEMHEIGHT = 0x0413;
constexpr UINT16 CB_GETITEMHEIGHT = 0x0414;
constexpr UINT16 CB_GETDROPPEDSTATE = 0x0417;
constexpr UINT16 CB_FINDSTRINGEXACT = 0x0418;
constexpr INT16 CB_OKAY = 0;
constexpr INT16 CB_ERR = -1;
constexpr INT16 CB_ERRSPACE = -2;
constexpr INT16 CBN_ERRSPACE = -1;
constexpr UINT16 CBN_SELCHANGE = 1;
constexpr UINT16 CBN_DBLCLK = 2;
constexpr UINT16 CBN_SETFOCUS = 3;
constexpr UINT16 CBN_KILLFOCUS = 4;
constexpr UINT16 CBN_EDITCHANGE = 5;
constexpr UINT16 CBN_EDITUPDATE = 6;
constexpr UINT16 CBN_DROPDOWN = 7;
constexpr UINT16 CBN_CLOSEUP = 8;
constexpr WORD kComboEditId = 1001;  // the edit child of a CBS_DROPDOWN or CBS_SIMPLE combo

// ---- Scroll bars ----
constexpr INT16 SB_HORZ = 0;
constexpr INT16 SB_VERT = 1;
constexpr INT16 SB_CTL = 2;
constexpr INT16 SB_BOTH = 3;
constexpr UINT16 SB_LINEUP = 0;
constexpr UINT16 SB_LINELEFT = 0;
constexpr UINT16 SB_LINEDOWN = 1;
constexpr UINT16 SB_LINERIGHT = 1;
constexpr UINT16 SB_PAGEUP = 2;
constexpr UINT16 SB_PAGELEFT = 2;
constexpr UINT16 SB_PAGEDOWN = 3;
constexpr UINT16 SB_PAGERIGHT = 3;
constexpr UINT16 SB_THUMBPOSITION = 4;
constexpr UINT16 SB_THUMBTRACK = 5;
constexpr UINT16 SB_TOP = 6;
constexpr UINT16 SB_LEFT = 6;
constexpr UINT16 SB_BOTTOM = 7;
constexpr UINT16 SB_RIGHT = 7;
constexpr UINT16 SB_ENDSCROLL = 8;

// ---- WM_CTLCOLOR types (HIWORD of lParam) ----
constexpr UINT16 CTLCOLOR_MSGBOX = 0;
constexpr UINT16 CTLCOLOR_EDIT = 1;
constexpr UINT16 CTLCOLOR_LISTBOX = 2;
constexpr UINT16 CTLCOLOR_BTN = 3;
constexpr UINT16 CTLCOLOR_DLG = 4;
constexpr UINT16 CTLCOLOR_SCROLLBAR = 5;
constexpr UINT16 CTLCOLOR_STATIC = 6;

// ---- hit tests ----
constexpr INT16 HTERROR = -2;
constexpr INT16 HTTRANSPARENT = -1;
constexpr INT16 HTNOWHERE = 0;
constexpr INT16 HTCLIENT = 1;
constexpr INT16 HTCAPTION = 2;
constexpr INT16 HTSYSMENU = 3;
constexpr INT16 HTVSCROLL = 7;
constexpr INT16 HTHSCROLL = 6;

// ---- WM_GETDLGCODE ----
constexpr UINT16 DLGC_WANTARROWS = 0x0001;
constexpr UINT16 DLGC_WANTTAB = 0x0002;
constexpr UINT16 DLGC_WANTALLKEYS = 0x0004;
constexpr UINT16 DLGC_WANTMESSAGE = 0x0004;
constexpr UINT16 DLGC_HASSETSEL = 0x0008;
constexpr UINT16 DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT16 DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT16 DLGC_RADIOBUTTON = 0x0040;
constexpr UINT16 DLGC_WANTCHARS = 0x0080;
constexpr UINT16 DLGC_STATIC = 0x0100;
constexpr UINT16 DLGC_BUTTON = 0x2000;

// ---- owner draw ----
constexpr UINT16 ODT_MENU = 1;
constexpr UINT16 ODT_LISTBOX = 2;
constexpr UINT16 ODT_COMBOBOX = 3;
constexpr UINT16 ODT_BUTTON = 4;
constexpr UINT16 ODA_DRAWENTIRE = 1;
constexpr UINT16 ODA_SELECT = 2;
constexpr UINT16 ODA_FOCUS = 4;
constexpr UINT16 ODS_SELECTED = 0x0001;
constexpr UINT16 ODS_GRAYED = 0x0002;
constexpr UINT16 ODS_DISABLED = 0x0004;
constexpr UINT16 ODS_CHECKED = 0x0008;
constexpr UINT16 ODS_FOCUS = 0x0010;

// The records are valid only during the call that carries them.
struct DRAWITEMSTRUCT {
    UINT16 CtlType;
    UINT16 CtlID;
    UINT16 itemID;
    UINT16 itemAction;
    UINT16 itemState;
    HWND hwndItem;
    HDC hDC;
    GRECT rcItem;
    DWORD itemData;
};
struct MEASUREITEMSTRUCT {
    UINT16 CtlType;
    UINT16 CtlID;
    UINT16 itemID;
    UINT16 itemWidth;
    UINT16 itemHeight;
    DWORD itemData;
};
struct DELETEITEMSTRUCT {
    UINT16 CtlType;
    UINT16 CtlID;
    UINT16 itemID;
    HWND hwndItem;
    DWORD itemData;
};
struct COMPAREITEMSTRUCT {
    UINT16 CtlType;
    UINT16 CtlID;
    HWND hwndItem;
    UINT16 itemID1;
    DWORD itemData1;
    UINT16 itemID2;
    DWORD itemData2;
};

// WM_HELP's record (the 95 tree).
constexpr INT16 HELPINFO_WINDOW = 1;
constexpr INT16 HELPINFO_MENUITEM = 2;
struct HELPINFO {
    DWORD cbSize;
    INT32 iContextType;
    INT32 iCtrlId;
    HANDLE hItemHandle;
    DWORD dwContextId;
    face32::POINT MousePos;
};

// ---- mouse and keys ----
constexpr UINT16 MK_LBUTTON = 0x0001;
constexpr UINT16 MK_RBUTTON = 0x0002;
constexpr UINT16 MK_SHIFT = 0x0004;
constexpr UINT16 MK_CONTROL = 0x0008;
constexpr UINT16 MK_MBUTTON = 0x0010;

// ---- system commands ----
constexpr UINT16 SC_SIZE = 0xF000;
constexpr UINT16 SC_MOVE = 0xF010;
constexpr UINT16 SC_MINIMIZE = 0xF020;
constexpr UINT16 SC_MAXIMIZE = 0xF030;
constexpr UINT16 SC_NEXTWINDOW = 0xF040;
constexpr UINT16 SC_CLOSE = 0xF060;
constexpr UINT16 SC_RESTORE = 0xF120;
constexpr UINT16 SC_TASKLIST = 0xF130;

// ---- hooks ----
constexpr INT16 WH_MSGFILTER = -1;
constexpr INT16 MSGF_DIALOGBOX = 0;
constexpr INT16 MSGF_MENU = 2;

namespace face16 {
using DLGPROC = BOOL16 (*)(HWND, UINT16, UINT16, LPARAM);
using HOOKPROC = LRESULT (*)(INT16 code, UINT16 wParam, LPARAM lParam);

HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc);
HWND CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc,
                       LPARAM dwInitParam);
// The template's size is known only from its global block (or local block):
// a template outside one is read no further than its own fields say, up to
// 64 KB, and a damaged one fails instead of being overread.
HWND CreateDialogIndirect(HINSTANCE hInstance, const void* lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc);
HWND CreateDialogIndirectParam(HINSTANCE hInstance, const void* lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
// EndDialog's value; -1 for a missing or damaged template or a control that was not created.
INT16 DialogBox(HINSTANCE hInstance, LPCSTR lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc);
INT16 DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplate, HWND hwndParent, DLGPROC lpDialogFunc,
                     LPARAM dwInitParam);
// The template is a global block (as on Win16).
INT16 DialogBoxIndirect(HINSTANCE hInstance, HGLOBAL hDialogTemplate, HWND hwndParent, DLGPROC lpDialogFunc);
INT16 DialogBoxIndirectParam(HINSTANCE hInstance, HGLOBAL hDialogTemplate, HWND hwndParent, DLGPROC lpDialogFunc,
                             LPARAM dwInitParam);
// The dialog class procedure: custom dialog classes call it for what they do not handle.
LRESULT DefDlgProc(HWND hDlg, UINT16 msg, UINT16 wParam, LPARAM lParam);
BOOL16 IsDialogMessage(HWND hDlg, MSG* lpMsg);

HHOOK SetWindowsHookEx(INT16 idHook, HOOKPROC lpfn, HINSTANCE hInstance, HTASK hTask);
BOOL16 UnhookWindowsHookEx(HHOOK hHook);
LRESULT CallNextHookEx(HHOOK hHook, INT16 code, UINT16 wParam, LPARAM lParam);
BOOL16 CallMsgFilter(MSG* lpMsg, INT16 nCode);

INT16 TranslateAccelerator(HWND hwnd, HACCEL hAccel, MSG* lpMsg);
BOOL16 TrackPopupMenu(HMENU hMenu, UINT16 uFlags, INT16 x, INT16 y, INT16 nReserved, HWND hwnd, const RECT* lprc);
}  // namespace face16
namespace face32 {
// The 32-bit template form (DLGTEMPLATE) in a global block; the procedure is
// the dialog manager's one kind.
INT16 DialogBoxIndirectParam(HINSTANCE hInstance, HGLOBAL hDialogTemplate, HWND hwndParent, face16::DLGPROC lpDialogFunc,
                             LPARAM dwInitParam);
}  // namespace face32
using face16::CallMsgFilter;
using face16::CallNextHookEx;
using face16::CreateDialog;
using face16::CreateDialogIndirect;
using face16::CreateDialogIndirectParam;
using face16::CreateDialogParam;
using face16::DefDlgProc;
using face16::DialogBox;
using face16::DialogBoxIndirect;
using face16::DialogBoxIndirectParam;
using face16::DialogBoxParam;
using face16::IsDialogMessage;
using face16::SetWindowsHookEx;
using face16::TrackPopupMenu;
using face16::TranslateAccelerator;
using face16::UnhookWindowsHookEx;

BOOL16 EndDialog(HWND hDlg, INT16 nResult);
LONG GetDialogBaseUnits();  // MAKELONG(8, 16): the system font
void MapDialogRect(HWND hDlg, GRECT* lpRect);

LRESULT SendDlgItemMessage(HWND hDlg, INT16 nIDDlgItem, UINT16 msg, UINT16 wParam, LPARAM lParam);
void SetDlgItemText(HWND hDlg, INT16 nIDDlgItem, LPCSTR lpString);
INT16 GetDlgItemText(HWND hDlg, INT16 nIDDlgItem, LPSTR lpString, INT16 nMaxCount);
void SetDlgItemInt(HWND hDlg, INT16 nIDDlgItem, UINT16 uValue, BOOL16 bSigned);
// Leading and trailing blanks are allowed, nothing else; *lpTranslated FALSE
// (and 0) for text that is not a number or out of range.
UINT16 GetDlgItemInt(HWND hDlg, INT16 nIDDlgItem, BOOL16* lpTranslated, BOOL16 bSigned);
void CheckDlgButton(HWND hDlg, INT16 nIDButton, UINT16 uCheck);
UINT16 IsDlgButtonChecked(HWND hDlg, INT16 nIDButton);
void CheckRadioButton(HWND hDlg, INT16 nIDFirstButton, INT16 nIDLastButton, INT16 nIDCheckButton);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL16 bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL16 bPrevious);

// ---- scroll bars: SB_CTL on a scroll bar control, SB_HORZ/SB_VERT on a window's own ----
INT16 SetScrollPos(HWND hwnd, INT16 nBar, INT16 nPos, BOOL16 bRedraw);  // the previous position
INT16 GetScrollPos(HWND hwnd, INT16 nBar);
void SetScrollRange(HWND hwnd, INT16 nBar, INT16 nMinPos, INT16 nMaxPos, BOOL16 bRedraw);
void GetScrollRange(HWND hwnd, INT16 nBar, INT16* lpMinPos, INT16* lpMaxPos);
void ShowScrollBar(HWND hwnd, INT16 nBar, BOOL16 bShow);

// ---- menus ----
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL16 DestroyMenu(HMENU hMenu);
HMENU GetMenu(HWND hwnd);
BOOL16 SetMenu(HWND hwnd, HMENU hMenu);
void DrawMenuBar(HWND hwnd);
// bRevert FALSE: the window's own modifiable copy; TRUE: back to the default (returns 0).
HMENU GetSystemMenu(HWND hwnd, BOOL16 bRevert);
HMENU GetSubMenu(HMENU hMenu, INT16 nPos);
INT16 GetMenuItemCount(HMENU hMenu);
UINT16 GetMenuItemID(HMENU hMenu, INT16 nPos);
// Flags of the item (MF_GRAYED, MF_CHECKED, MF_POPUP with the count in the high byte, ...), or -1.
UINT16 GetMenuState(HMENU hMenu, UINT16 uId, UINT16 uFlags);
INT16 GetMenuString(HMENU hMenu, UINT16 uId, LPSTR lpString, INT16 nMaxCount, UINT16 uFlags);
BOOL16 AppendMenu(HMENU hMenu, UINT16 uFlags, UINT16 uIdNewItem, LPCSTR lpNewItem);
BOOL16 InsertMenu(HMENU hMenu, UINT16 uPosition, UINT16 uFlags, UINT16 uIdNewItem, LPCSTR lpNewItem);
BOOL16 ModifyMenu(HMENU hMenu, UINT16 uPosition, UINT16 uFlags, UINT16 uIdNewItem, LPCSTR lpNewItem);
BOOL16 DeleteMenu(HMENU hMenu, UINT16 uPosition, UINT16 uFlags);
BOOL16 RemoveMenu(HMENU hMenu, UINT16 uPosition, UINT16 uFlags);
// The previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED, MF_CHECKED/MF_UNCHECKED), or -1 for no such item.
INT16 EnableMenuItem(HMENU hMenu, UINT16 uIdEnableItem, UINT16 uEnable);
INT16 CheckMenuItem(HMENU hMenu, UINT16 uIdCheckItem, UINT16 uCheck);

}  // namespace win
