// The dialog layer's shared records: per-window control state, the dialog
// state, notifications and colours, shared by the controls, the dialog
// manager, the input router and the dump.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/user/internal.h"

namespace win::dlg {

using user::detail::FindWnd;
using user::detail::Window;

// State a control keeps beside its window (freed at WM_NCDESTROY).
struct ControlState {
    virtual ~ControlState() = default;
    HFONT font = 0;
};

ControlState* StateOf(HWND h);
void SetState(HWND h, std::unique_ptr<ControlState> s);
void DropState(HWND h);

// The messages every standard control answers alike: its font (WM_SETFONT
// keeps it and redraws when asked, WM_GETFONT gives it), no background erase of
// its own, WM_PAINT through the control's paint routine, and its state dropped
// at WM_NCDESTROY. True when `msg` was one of them, with the result set.
bool CommonControlMessage(HWND h, UINT16 msg, UINT16 wp, LPARAM lp, ControlState* s, void (*paint)(HWND, HDC),
                          LRESULT& result);
template <class T>
T* As(HWND h) {
    return dynamic_cast<T*>(StateOf(h));
}

struct DialogState : ControlState {
    bool modal = false;
    bool ended = false;
    INT16 result = 0;
    WORD defid = 0;
    HWND saved_focus = 0;
    int bx = 8, by = 16;  // base units of the dialog font
    bool own_font = false;
};

struct ButtonState : ControlState {
    UINT16 check = 0;
    bool pushed = false;
    bool focus = false;
    bool captured = false;
};

struct ListItem {
    std::string text;
    DWORD data = 0;
    bool sel = false;
};

// The list of a list box or combo box: items, selection, caret, top index.
struct ListData {
    std::vector<ListItem> items;
    int cur = -1;     // selection (single) or caret (multiple)
    int anchor = -1;  // extended selection's anchor
    int top = 0;
    int item_height = 16;
};

// The list routines list boxes and combo boxes share (listbox.cpp).
int ListInsert(ListData& l, int at, ListItem item, bool sorted, HWND owner, bool compare_items);
int ListFind(const ListData& l, int after, const std::string& text, bool exact);
// LB_GETTEXT / CB_GETLBTEXT: item i's text into the caller's buffer (sized with
// the ...TEXTLEN message), or its item data without LBS_HASSTRINGS; `error`
// for a bad index or no buffer.
LRESULT ListGetText(const ListData& l, int i, LPARAM buffer, bool hasStrings, LRESULT error);

struct ListBoxState : ControlState {
    ListData list;
    bool redraw = true;
    bool focus = false;
    bool captured = false;
};

struct ComboState : ControlState {
    ListData list;
    HWND edit = 0;
    bool dropped = false;
    int dropped_height = 0;  // the window height of the template: the list dropped
    int field_height = 0;
    bool quiet = false;      // the combo itself sets the edit's text: no CBN_EDIT*
    bool focus = false;
};

struct EditState : ControlState {
    std::string text;
    int sel_start = 0, sel_end = 0;  // sel_end is the caret
    bool modified = false;
    int limit = 30000;
    char password = 0;
    bool focus = false;
    bool captured = false;
    int scroll = 0;  // first visible character of a single-line edit
};

struct StaticState : ControlState {
    HICON icon = 0;
};

struct ScrollState : ControlState {
    INT16 min = 0, max = 100, pos = 0;
    bool focus = false;
    bool captured = false;
    UINT16 pressed = 0xFFFF;  // the SB_ code of the part being held
    bool tracking = false;
};

// A window's own scroll bars (WS_HSCROLL / WS_VSCROLL).
struct WindowBars {
    INT16 min[2] = {0, 0}, max[2] = {100, 100}, pos[2] = {0, 0};
    bool shown[2] = {true, true};
};
WindowBars& BarsOf(HWND h);

// ---- helpers ----
LRESULT Send(HWND h, UINT16 msg, UINT16 wp, LPARAM lp);
void Notify(HWND ctl, UINT16 code);  // WM_COMMAND(id, MAKELONG(ctl, code)) to the parent
UINT16 KindOf(HWND h);               // style & 0x0F (buttons), & 0x1F (statics)
DWORD StyleOf(HWND h);
bool Visible(HWND h);  // the window and its ancestors
bool ClassIs(HWND h, const char* name);
// The brush a control paints with: WM_CTLCOLOR to the parent, else the layer's default.
HBRUSH CtlColor(HWND ctl, HDC dc, UINT16 type);
HBRUSH DefaultCtlColor(HDC dc, UINT16 type);
HBRUSH SysBrush(INT16 colour);  // the layer's brush of a system colour
COLORREF DialogFace();          // the dialog background colour of the tree's look
HFONT FontOf(HWND h);           // WM_GETFONT, else 0 (the system font)
GRECT Client(HWND h);

// ---- dialog manager ----
// The modal loop of DialogBox: disables the owner (the top-level ancestor of
// `parent`), runs until EndDialog, enables the owner, destroys the dialog.
INT16 ModalLoop(HWND dlg, HWND parent, HWND was_active = 0);
DialogState* DialogOf(HWND h);  // the dialog state of a dialog window, else nullptr
HWND DialogParentOf(HWND ctl);  // the nearest ancestor that is a dialog
// Focus moved to `focus` inside dialog `dlg`: push buttons take and give the default look.
void UpdateDefaultButton(HWND dlg, HWND focus);
// Focus as the keyboard interface gives it: edits select all, radio buttons are clicked.
void DialogFocus(HWND dlg, HWND ctl, bool by_arrow);
// A click as the keyboard or a mnemonic makes it: automatic kinds toggle, then BN_CLICKED.
void ClickButton(HWND btn);
// Checks an automatic radio button and unchecks the others of its group.
void CheckAutoRadio(HWND btn);
std::vector<HWND> TabOrder(HWND dlg);  // every control that can take the focus, flattening child dialogs
HWND GroupFirst(HWND ctl);
std::vector<HWND> GroupOf(HWND ctl);

// ---- menus (menu.cpp) ----
bool SystemCloseGrayed(HWND hwnd);

// ---- controls: registration and description for the dump ----
void RegisterControls();
std::string DescribeControl(HWND h);

// ---- text conversion of ES_OEMCONVERT ----
char OemRoundTrip(char c);

}  // namespace win::dlg
