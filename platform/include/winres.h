// The 16-bit window, control, menu, accelerator and version constants that
// resource scripts and the layer share. The resource compiler reads this very
// file (#include "platform/include/winres.h" in a script), taking each
// `constexpr TYPE NAME = value;` line as a definition, so a style bit cannot
// mean one thing in a compiled dialog and another at run time. Keep to that
// form: one constant per line, values made of numbers, earlier names and '|'.
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace win {
#endif

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The WS_ values other than the WS_EX_ ones leave the low 16 bits zero. Control classes put their
// own styles there, so WS_CHILD | WS_TABSTOP and an ES_ or BS_ value fit in one DWORD.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. A nonzero test also passes for a window that has only a
// border, so compare (style & WS_CAPTION) with WS_CAPTION itself.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. On a dialog's controls
// these bits steer keyboard movement; on a captioned window they ask for the two boxes.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TILED = WS_OVERLAPPED;
constexpr DWORD WS_ICONIC = WS_MINIMIZE;
constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing, being zero: an overlapped window is recognised
// by the absence of WS_POPUP and WS_CHILD.
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Comes to 0x80880000. It has WS_BORDER but not WS_DLGFRAME, so WS_CAPTION must be added before
// the system menu shows.
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
// Extended styles go in a DWORD of their own. Mixed into the ordinary style, WS_EX_DLGMODALFRAME
// would read as ES_CENTER or BS_DEFPUSHBUTTON.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

// Dialog styles
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_LOCALEDIT = 0x0020;
// Changes the template's layout as well as the look: with this bit set, a point size and face name
// follow the caption, and a reader that ignores it loses its place.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CONTEXTHELP = 0x2000;

// Edit control styles
constexpr DWORD ES_LEFT = 0x0000;
// Alignment is a value in the low two bits. ES_LEFT is zero, so left alignment can only be found
// by masking, not by testing a bit.
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Button styles
constexpr DWORD BS_PUSHBUTTON = 0x0000;
// The button kinds up to BS_OWNERDRAW are numbers in the low four bits, not flags: BS_AUTOCHECKBOX
// (3) has the bits of BS_DEFPUSHBUTTON and BS_CHECKBOX. Mask with 0x000F and compare; never OR two
// kinds together.
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_USERBUTTON = 0x0008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
// Lies outside the four kind bits, so it does combine: a check box with its text on the left is
// 0x0022.
constexpr DWORD BS_LEFTTEXT = 0x0020;

// Static control styles
constexpr DWORD SS_LEFT = 0x0000;
// Static kinds are also numbers, so SS_ICON (3) is not SS_CENTER with SS_RIGHT.
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_SIMPLE = 0x000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
// A true flag, added to a text kind so that '&' is drawn as itself instead of underlining the next
// letter.
constexpr DWORD SS_NOPREFIX = 0x0080;

// List box styles
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
// Matters for the owner-drawn styles: without it the list keeps only the caller's 32-bit value for
// an item, not a copy of its text.
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
// Comes to 0x00A00003, list box bits below and window bits above. It uses WS_VSCROLL and
// WS_BORDER, so it must stay after the window styles.
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

// Combo box styles
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
// The three combo kinds are numbers in the low two bits; this one equals CBS_SIMPLE |
// CBS_DROPDOWN, so mask with 0x0003 before comparing.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;

// Scroll bar styles
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD SBS_TOPALIGN = 0x0002;
// The same bit as SBS_TOPALIGN. SBS_VERT decides which edge is meant, and with SBS_SIZEBOX the bit
// means the top left corner instead.
constexpr DWORD SBS_LEFTALIGN = 0x0002;
constexpr DWORD SBS_BOTTOMALIGN = 0x0004;
constexpr DWORD SBS_RIGHTALIGN = 0x0004;
constexpr DWORD SBS_SIZEBOXTOPLEFTALIGN = 0x0002;
constexpr DWORD SBS_SIZEBOXBOTTOMRIGHTALIGN = 0x0004;
constexpr DWORD SBS_SIZEBOX = 0x0008;

// Menu item flags (menu templates and the menu calls)
constexpr WORD MF_INSERT = 0x0000;
// MF_CHANGE, MF_APPEND and MF_DELETE are operations for the ChangeMenu call, and their values
// return below as item flags: 0x0080 is MF_HILITE, 0x0100 MF_OWNERDRAW, 0x0200 MF_USECHECKBITMAPS.
// The call in use decides the meaning.
constexpr WORD MF_CHANGE = 0x0080;
constexpr WORD MF_APPEND = 0x0100;
constexpr WORD MF_DELETE = 0x0200;
constexpr WORD MF_REMOVE = 0x1000;
constexpr WORD MF_BYCOMMAND = 0x0000;
constexpr WORD MF_BYPOSITION = 0x0400;
constexpr WORD MF_SEPARATOR = 0x0800;
// Zero, like MF_BYCOMMAND, MF_UNCHECKED, MF_STRING and MF_UNHILITE: these name defaults and cannot
// be tested with '&'. An item is enabled when neither MF_GRAYED nor MF_DISABLED is set.
constexpr WORD MF_ENABLED = 0x0000;
constexpr WORD MF_GRAYED = 0x0001;
constexpr WORD MF_DISABLED = 0x0002;
constexpr WORD MF_UNCHECKED = 0x0000;
constexpr WORD MF_CHECKED = 0x0008;
constexpr WORD MF_USECHECKBITMAPS = 0x0200;
constexpr WORD MF_STRING = 0x0000;
constexpr WORD MF_BITMAP = 0x0004;
constexpr WORD MF_OWNERDRAW = 0x0100;
// In a menu template an item with this flag carries no command id; its text is followed directly
// by the items of its submenu.
constexpr WORD MF_POPUP = 0x0010;
constexpr WORD MF_MENUBARBREAK = 0x0020;
constexpr WORD MF_MENUBREAK = 0x0040;
constexpr WORD MF_UNHILITE = 0x0000;
constexpr WORD MF_HILITE = 0x0080;
constexpr WORD MF_SYSMENU = 0x2000;
constexpr WORD MF_HELP = 0x4000;
constexpr WORD MF_MOUSESELECT = 0x8000;
// Has a meaning only in templates, where it marks the last item of a menu level. It is the
// MF_HILITE bit, so strip it before using template flags as item state.
constexpr WORD MF_END = 0x0080;

// Accelerator flags (the 0x80 'last entry' bit is the template's, not a flag)
constexpr BYTE FVIRTKEY = 0x01;
// FVIRTKEY makes the entry's key a VK_ code; without it the key is a character code. Ctrl with a
// virtual key is FVIRTKEY | FCONTROL, 0x09.
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Dialog box command ids
constexpr INT16 IDOK = 1;
// The dialog manager also sends this id when Esc is pressed, so a dialog can receive it without
// having a Cancel button.
constexpr INT16 IDCANCEL = 2;
constexpr INT16 IDABORT = 3;
constexpr INT16 IDRETRY = 4;
constexpr INT16 IDIGNORE = 5;
constexpr INT16 IDYES = 6;
constexpr INT16 IDNO = 7;

// Virtual keys (letters and digits are their ASCII codes)
constexpr INT16 VK_LBUTTON = 0x01;
constexpr INT16 VK_RBUTTON = 0x02;
constexpr INT16 VK_CANCEL = 0x03;
constexpr INT16 VK_MBUTTON = 0x04;
constexpr INT16 VK_BACK = 0x08;
constexpr INT16 VK_TAB = 0x09;
constexpr INT16 VK_CLEAR = 0x0C;
constexpr INT16 VK_RETURN = 0x0D;
constexpr INT16 VK_SHIFT = 0x10;
constexpr INT16 VK_CONTROL = 0x11;
constexpr INT16 VK_MENU = 0x12;
constexpr INT16 VK_PAUSE = 0x13;
constexpr INT16 VK_CAPITAL = 0x14;
constexpr INT16 VK_ESCAPE = 0x1B;
constexpr INT16 VK_SPACE = 0x20;
// From here codes coincide with punctuation characters: VK_LEFT is '%' and VK_DELETE is '.'. A
// character code must not be passed where a virtual key is expected.
constexpr INT16 VK_PRIOR = 0x21;
constexpr INT16 VK_NEXT = 0x22;
constexpr INT16 VK_END = 0x23;
constexpr INT16 VK_HOME = 0x24;
constexpr INT16 VK_LEFT = 0x25;
constexpr INT16 VK_UP = 0x26;
constexpr INT16 VK_RIGHT = 0x27;
constexpr INT16 VK_DOWN = 0x28;
constexpr INT16 VK_SELECT = 0x29;
constexpr INT16 VK_PRINT = 0x2A;
constexpr INT16 VK_EXECUTE = 0x2B;
constexpr INT16 VK_SNAPSHOT = 0x2C;
constexpr INT16 VK_INSERT = 0x2D;
constexpr INT16 VK_DELETE = 0x2E;
constexpr INT16 VK_HELP = 0x2F;
// Keypad digits run in order, so code - VK_NUMPAD0 is the digit. They overlap lower-case ASCII
// ('a' is 0x61, VK_NUMPAD1), which is why letter keys use the upper-case codes.
constexpr INT16 VK_NUMPAD0 = 0x60;
constexpr INT16 VK_NUMPAD1 = 0x61;
constexpr INT16 VK_NUMPAD2 = 0x62;
constexpr INT16 VK_NUMPAD3 = 0x63;
constexpr INT16 VK_NUMPAD4 = 0x64;
constexpr INT16 VK_NUMPAD5 = 0x65;
constexpr INT16 VK_NUMPAD6 = 0x66;
constexpr INT16 VK_NUMPAD7 = 0x67;
constexpr INT16 VK_NUMPAD8 = 0x68;
constexpr INT16 VK_NUMPAD9 = 0x69;
constexpr INT16 VK_MULTIPLY = 0x6A;
constexpr INT16 VK_ADD = 0x6B;
constexpr INT16 VK_SEPARATOR = 0x6C;
constexpr INT16 VK_SUBTRACT = 0x6D;
constexpr INT16 VK_DECIMAL = 0x6E;
constexpr INT16 VK_DIVIDE = 0x6F;
// Function keys are consecutive: Fn is VK_F1 + n - 1, so F10 is 0x70 + 9 = 0x79.
constexpr INT16 VK_F1 = 0x70;
constexpr INT16 VK_F2 = 0x71;
constexpr INT16 VK_F3 = 0x72;
constexpr INT16 VK_F4 = 0x73;
constexpr INT16 VK_F5 = 0x74;
constexpr INT16 VK_F6 = 0x75;
constexpr INT16 VK_F7 = 0x76;
constexpr INT16 VK_F8 = 0x77;
constexpr INT16 VK_F9 = 0x78;
constexpr INT16 VK_F10 = 0x79;
constexpr INT16 VK_F11 = 0x7A;
constexpr INT16 VK_F12 = 0x7B;
constexpr INT16 VK_F13 = 0x7C;
constexpr INT16 VK_F14 = 0x7D;
constexpr INT16 VK_F15 = 0x7E;
constexpr INT16 VK_F16 = 0x7F;
constexpr INT16 VK_NUMLOCK = 0x90;
constexpr INT16 VK_SCROLL = 0x91;

// Version information (VS_FIXEDFILEINFO)
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
// The OR of the six VS_FF_ flags below, 0x01 to 0x20; a new flag would have to widen it.
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VS_FF_DEBUG = 0x00000001;
constexpr DWORD VS_FF_PRERELEASE = 0x00000002;
constexpr DWORD VS_FF_PATCHED = 0x00000004;
constexpr DWORD VS_FF_PRIVATEBUILD = 0x00000008;
constexpr DWORD VS_FF_INFOINFERRED = 0x00000010;
constexpr DWORD VS_FF_SPECIALBUILD = 0x00000020;
constexpr DWORD VOS_UNKNOWN = 0x00000000;
// The high word names the operating system and the low word the windowing layer, so VOS_DOS with
// VOS__WINDOWS16 gives VOS_DOS_WINDOWS16, 0x00010001.
constexpr DWORD VOS_DOS = 0x00010000;
constexpr DWORD VOS_OS216 = 0x00020000;
constexpr DWORD VOS_OS232 = 0x00030000;
constexpr DWORD VOS_NT = 0x00040000;
constexpr DWORD VOS__BASE = 0x00000000;
constexpr DWORD VOS__WINDOWS16 = 0x00000001;
constexpr DWORD VOS__PM16 = 0x00000002;
constexpr DWORD VOS__PM32 = 0x00000003;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VOS_DOS_WINDOWS16 = 0x00010001;
constexpr DWORD VOS_DOS_WINDOWS32 = 0x00010004;
constexpr DWORD VFT_UNKNOWN = 0x00000000;
constexpr DWORD VFT_APP = 0x00000001;
constexpr DWORD VFT_DLL = 0x00000002;
constexpr DWORD VFT_DRV = 0x00000003;
constexpr DWORD VFT_FONT = 0x00000004;
constexpr DWORD VFT_VXD = 0x00000005;
constexpr DWORD VFT_STATIC_LIB = 0x00000007;
constexpr DWORD VFT2_UNKNOWN = 0x00000000;
constexpr DWORD VFT2_DRV_PRINTER = 0x00000001;
constexpr DWORD VFT2_DRV_KEYBOARD = 0x00000002;
constexpr DWORD VFT2_DRV_LANGUAGE = 0x00000003;
constexpr DWORD VFT2_DRV_DISPLAY = 0x00000004;
constexpr DWORD VFT2_DRV_MOUSE = 0x00000005;
constexpr DWORD VFT2_DRV_NETWORK = 0x00000006;
constexpr DWORD VFT2_DRV_SYSTEM = 0x00000007;
constexpr DWORD VFT2_DRV_INSTALLABLE = 0x00000008;
constexpr DWORD VFT2_DRV_SOUND = 0x00000009;
constexpr DWORD VFT2_DRV_COMM = 0x0000000A;
// Subtypes are read together with the file type: 1 is a raster font under VFT_FONT but a printer
// driver under VFT_DRV.
constexpr DWORD VFT2_FONT_RASTER = 0x00000001;
constexpr DWORD VFT2_FONT_VECTOR = 0x00000002;
constexpr DWORD VFT2_FONT_TRUETYPE = 0x00000003;

#ifndef RC_INVOKED
}  // namespace win
#endif
