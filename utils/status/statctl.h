// The status window's control library: `bClass`, a picture control that
// scales a bitmap resource to its size keeping the proportions, and `VkTac`, a
// static control with 3-D frames, embossed or engraved text, icons and
// pictures, whose colours the parent sets for every paint.
//
// A `VkTac` keeps its per-window attributes in a 12-byte block under the
// window property "ATTR"; every getter hands a field back and clears it, so
// what the parent sets lasts one paint. The controls share a table of 43
// default attributes, filled when the first control is created and released
// (objects deleted, entries zeroed) with the last.
//
// Everything here belongs to the program instance that uses the library (its
// data segment): two programs, or two instances of one, keep their own
// reference count, default table and library instance.
#pragma once

#include <cstddef>

#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace statctl {

using win::BOOL16;
using win::COLORREF;
using win::DWORD;
using win::HBITMAP;
using win::HBRUSH;
using win::HDC;
using win::HFONT;
using win::HGDIOBJ;
using win::HINSTANCE;
using win::HWND;
using win::INT16;
using win::LPARAM;
using win::LRESULT;
using win::UINT16;
using win::WORD;
using win::WPARAM;

constexpr char ATTRPROP[] = "ATTR";
constexpr char kBitmapClass[] = "bClass";
constexpr char kStaticClass[] = "VkTac";

// The colour request a `VkTac` sends its parent at every paint: wParam the
// control, lParam 0. A parent's handler may call CPSETCTLFONT/CPSETCTLBRUSH.
constexpr UINT16 kColourRequest = 4032;
constexpr DWORD kNoColour = 0xFF000000u;

// The attribute block of one `VkTac` control.
#pragma pack(push, 1)
struct CtlAttributes {
    WORD bitmap;        // picture or icon to draw instead of the default
    WORD font;          // font to use instead of the control's own
    DWORD textColour;   // kNoColour: none set
    WORD brush;         // background brush to use instead of the default
    WORD acknowledged;  // 1: the parent answered WM_CTLCOLOR itself
};
#pragma pack(pop)
static_assert(sizeof(CtlAttributes) == 12);
static_assert(offsetof(CtlAttributes, bitmap) == 0);
static_assert(offsetof(CtlAttributes, font) == 2);
static_assert(offsetof(CtlAttributes, textColour) == 4);
static_assert(offsetof(CtlAttributes, brush) == 8);
static_assert(offsetof(CtlAttributes, acknowledged) == 10);

// The default table.
constexpr int kDefaults = 43;
constexpr int kDefLightEdge = 0;
constexpr int kDefDarkEdge = 1;
constexpr int kDefBrush = 34;
constexpr int kDefPicture = 35;
constexpr int kDefIcon = 36;
constexpr int kDefFont = 37;
constexpr int kDefTextColour = 38;
constexpr int kDefHighlight = 39;

// `VkTac` styles (low 16 bits of the window style).
constexpr WORD kKindMask = 0x000F;
constexpr WORD kKindPicture = 0x000D;
constexpr WORD kKindIcon = 0x0003;
constexpr WORD kCentre = 0x0001;
constexpr WORD kRight = 0x0002;
constexpr WORD kNoWrap = 0x000C;
constexpr WORD kEmbossed = 0x0010;
constexpr WORD kEngraved = 0x0020;
constexpr WORD kNoPrefix = 0x0080;
constexpr WORD kBlackFrame = 0x0100;
constexpr WORD kSunken = 0x0200;
constexpr WORD kRaised = 0x0400;
constexpr WORD kBottom = 0x0800;
constexpr WORD kVCentre = 0x1000;
constexpr WORD kSingleLine = 0x2000;
constexpr WORD kExpandTabs = 0x4000;

// ---- registration ----
// Registers `bClass` while this instance's library instance is still 0, then
// records the instance. TRUE when the class is usable.
BOOL16 FREGISTERBITMAPCONTROL(HINSTANCE instance);
// Records the instance and registers `VkTac`.
BOOL16 REGISTERCPCLASS(HINSTANCE instance);
// A second instance of a program skips the registrations (the classes are
// the module's already) but must still load its resources from itself.
void CPSETLIBRARYINSTANCE(HINSTANCE instance);
HINSTANCE CPGETLIBRARYINSTANCE();

// ---- attribute blocks ----
BOOL16 REGISTERATTR(HWND control);
void UNREGISTERATTR(HWND control);
// Font and 32-bit text colour; 0 when the control has no block, else 1.
BOOL16 CPSETCTLFONT(HWND control, HFONT font, COLORREF colour);
BOOL16 CPSETCTLBRUSH(HWND control, HBRUSH brush);
BOOL16 CPACKCTLCOLOR(HWND control);
// Each returns its field and clears it (0 without a block).
HFONT CPGETCTLFONT(HWND control);
COLORREF CPGETCTLFONTCOLOR(HWND control);
HBITMAP CPGETCTLBITMAP(HWND control);
HBRUSH CPGETCTLBRUSH(HWND control);
WORD CPGETACKCTLCOLOR(HWND control);

// ---- default table ----
DWORD CPGETDEFAULT(INT16 index);  // 0 for an index outside the table
// Deletes the old object of an entry that holds one, then stores the value.
void CPSETDEFAULT(INT16 index, DWORD value);
void CPREGISTERDEFAULTS();
void CPRELEASEDEFAULTS();
int CPDEFAULTSCOUNT();  // registrations held now
bool CPDEFAULTHOLDSOBJECT(INT16 index);

// ---- drawing helpers ----
void RELEASERESOURCE(HGDIOBJ object);
// A frame `width` pixels wide inside `rect`: sunken is grey top and left,
// white bottom and right; raised the reverse.
void CPDRAW3DFRAME(HDC hdc, const win::GRECT* rect, INT16 width, BOOL16 raised);
// A groove `width` pixels wide across the middle of `rect`: dark then light.
void CPDRAWGROOVE(HDC hdc, const win::GRECT* rect, INT16 width, BOOL16 vertical);
// Copies the whole bitmap to (x, y) in the context's mapping mode.
void DRAWBITMAP(HDC hdc, HBITMAP bitmap, INT16 x, INT16 y);
// 1: at least 480 lines and more than 15 colours; 2: at least 480 lines and
// fewer; 3: exactly 350 lines; else 0.
INT16 CPGETDISPLAYTYPE();

// ---- window procedures ----
LRESULT BITMAPCLASSWNDFN(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp);
LRESULT CPSTATICWNDFN(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp);

// The instance's library state is dropped (its program ended).
void CpInstanceEnd(HINSTANCE instance);

}  // namespace statctl
