// COMMCTRL.DLL of the Windows 95 tree: property sheets and the tab control
// they use. Programs reach it as on Windows: LoadLibrary("COMMCTRL.DLL") and
// GetProcAddress of "PropertySheet", "CreatePropertySheetPage",
// "DestroyPropertySheetPage", and ordinal 17 (InitCommonControls, no effect).
// On the 3.1 tree the file does not exist, so the load fails.
//
// The records are native structs in the 16-bit field order; their dwSize
// must be the 16-bit sizes, 38 (page) and 34 (header).
#pragma once

#include "platform/dialog/dialog.h"

namespace win {

using HPROPSHEETPAGE = HANDLE;

constexpr UINT16 WM_NOTIFY = 0x004E;

struct NMHDR {
    HWND hwndFrom;
    UINT16 idFrom;
    UINT16 code;
};

struct PROPSHEETPAGE;
using LPFNPSPCALLBACK = UINT16 (*)(HWND hwnd, UINT16 uMsg, PROPSHEETPAGE* ppsp);

struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCSTR pszTemplate;
        const void* pResource;  // PSP_DLGINDIRECT
    };
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszTitle;
    face16::DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACK pfnCallback;
    UINT16* pcRefParent;
};
constexpr DWORD kPropSheetPageSize16 = 38;

using PFNPROPSHEETCALLBACK = void (*)(HWND hwnd, UINT16 uMsg, LPARAM lParam);

struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszCaption;
    UINT16 nPages;
    union {
        UINT16 nStartPage;
        LPCSTR pStartPage;
    };
    union {
        const PROPSHEETPAGE* ppsp;  // PSH_PROPSHEETPAGE
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
};
constexpr DWORD kPropSheetHeaderSize16 = 34;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;
constexpr DWORD PSP_USEHICON = 0x0002;
constexpr DWORD PSP_USEICONID = 0x0004;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_HASHELP = 0x0020;
constexpr DWORD PSP_USEREFPARENT = 0x0040;
constexpr DWORD PSP_USECALLBACK = 0x0080;
constexpr UINT16 PSPCB_RELEASE = 1;
constexpr UINT16 PSPCB_CREATE = 2;

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPTITLE = 0x0001;
constexpr DWORD PSH_USEHICON = 0x0002;
constexpr DWORD PSH_USEICONID = 0x0004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_HASHELP = 0x0200;

constexpr UINT16 PSN_SETACTIVE = static_cast<UINT16>(-200);
constexpr UINT16 PSN_KILLACTIVE = static_cast<UINT16>(-201);
constexpr UINT16 PSN_APPLY = static_cast<UINT16>(-202);
constexpr UINT16 PSN_RESET = static_cast<UINT16>(-203);
constexpr UINT16 PSN_HELP = static_cast<UINT16>(-205);
constexpr INT16 PSNRET_NOERROR = 0;
constexpr INT16 PSNRET_INVALID = 1;
constexpr INT16 PSNRET_INVALID_NOCHANGEPAGE = 2;

constexpr UINT16 PSM_SETCURSEL = 0x0465;
constexpr UINT16 PSM_REMOVEPAGE = 0x0466;
constexpr UINT16 PSM_ADDPAGE = 0x0467;
constexpr UINT16 PSM_CHANGED = 0x0468;
constexpr UINT16 PSM_CANCELTOCLOSE = 0x046B;
constexpr UINT16 PSM_UNCHANGED = 0x046D;
constexpr UINT16 PSM_APPLY = 0x046E;
constexpr UINT16 PSM_PRESSBUTTON = 0x0471;
constexpr UINT16 PSM_GETCURRENTPAGEHWND = 0x0476;
constexpr UINT16 PSBTN_OK = 3;
constexpr UINT16 PSBTN_APPLYNOW = 4;
constexpr UINT16 PSBTN_CANCEL = 5;
constexpr UINT16 PSBTN_HELP = 6;
constexpr INT16 ID_APPLY_NOW = 0x3021;
constexpr INT16 IDHELP = 9;
constexpr WORD kSheetTabId = 0x3020;

// The tab control ("SysTabControl").
constexpr UINT16 TCM_FIRST = 0x1300;
constexpr UINT16 TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT16 TCM_INSERTITEM = TCM_FIRST + 7;
constexpr UINT16 TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT16 TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT16 TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT16 TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT16 TCN_SELCHANGE = static_cast<UINT16>(-551);
constexpr UINT16 TCN_SELCHANGING = static_cast<UINT16>(-552);
constexpr UINT16 TCIF_TEXT = 0x0001;
struct TC_ITEM {
    UINT16 mask;
    UINT16 lpReserved1;
    UINT16 lpReserved2;
    LPSTR pszText;
    INT16 cchTextMax;
    INT16 iImage;
    LPARAM lParam;
};

// The exports (what GetProcAddress hands out) and their signature tags.
using PropertySheetProc = INT16 (*)(const PROPSHEETHEADER*);
using CreatePropertySheetPageProc = HPROPSHEETPAGE (*)(const PROPSHEETPAGE*);
using DestroyPropertySheetPageProc = BOOL16 (*)(HPROPSHEETPAGE);
using InitCommonControlsProc = void (*)();
namespace commctrl_sig {
constexpr const char* PropertySheet = "commctrl:PropertySheet";
constexpr const char* CreatePropertySheetPage = "commctrl:CreatePropertySheetPage";
constexpr const char* DestroyPropertySheetPage = "commctrl:DestroyPropertySheetPage";
constexpr const char* InitCommonControls = "commctrl:InitCommonControls";
}  // namespace commctrl_sig

// The functions themselves (the library's code; programs call them through the exports).
namespace commctrl {
// 1 after an apply, 0 without, -1 for bad arguments (dwSize, no pages, a bad page handle).
INT16 PropertySheet(const PROPSHEETHEADER* header);
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page);  // 0 for dwSize other than 38
BOOL16 DestroyPropertySheetPage(HPROPSHEETPAGE page);
void InitCommonControls();
}  // namespace commctrl

}  // namespace win
