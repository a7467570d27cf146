// The look and placement helpers every settings dialog shares: the grey
// dialogs of Windows 3.1 and the menu-coloured ones of Windows 95, centring
// over the widest ancestor, and the drop-down height of a list.
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/strings.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"

namespace morvexa {

using namespace win;

namespace {

// Gives dialogs their background and their place on the screen, and answers the messages of a few
// small boxes. Colour and brush follow the same Windows 95 flag, so text drawn in a control
// matches the area around it. Placement works in screen coordinates: the ancestors are measured,
// the widest becomes the area to centre over, and the result is held on the screen before it is
// turned into a child's coordinates. The flag and the brushes are read from gModule.startup, which
// must be filled before a dialog paints.
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
// Bounds the climb through the parents, so that the loop in WidestAncestor ends whatever the chain
// looks like.
constexpr int kMaxAncestors = 31;

struct ScreenRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

ScreenRect WindowRectOf(HWND hwnd) {
    face16::RECT r{};
    face16::GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
}

// A window's client area on the screen: the layer's frames have the same
// border on every side below any caption.
ScreenRect ClientRectOnScreen(HWND hwnd) {
    const ScreenRect outer = WindowRectOf(hwnd);
    face16::RECT client{};
    face16::GetClientRect(hwnd, &client);
    // Half the width the client area lacks is one side's border. With an outer width of 408 and a
    // client width of 400 it is 4. The top is then counted up from the bottom edge, so a caption
    // of any height drops out of the sum.
    const int border = (outer.Width() - (client.right - client.left)) / 2;
    const int top = outer.bottom - border - (client.bottom - client.top);
    return {outer.left + border, top, outer.right - border, outer.bottom - border};
}

}  // namespace

COLORREF DialogBackgroundColour() {
    return gModule.startup.gIsWindows95 ? GetSysColor(COLOR_MENU) : kLightGrey;
}

HBRUSH DialogBackgroundBrush() {
    return gModule.startup.gIsWindows95 ? gModule.startup.gMenuBrush : gModule.startup.gGreyBrush;
}

// A result of 0 leaves the control to its default colours. Edit fields and scroll bars get that
// answer in every case, list boxes unless the caller asks for them too. The text background is set
// along with the brush, or the text would stand on patches of another colour.
HBRUSH HandleCtlColor(LPARAM typeAndControl, HDC dc, bool listBoxesToo) {
    const UINT16 type = HIWORD(typeAndControl);
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_SCROLLBAR) return 0;
    if (type == CTLCOLOR_LISTBOX && !listBoxesToo) return 0;
    SetBkColor(dc, DialogBackgroundColour());
    return DialogBackgroundBrush();
}

void EraseDialogBackground(HDC dc) {
    // Fills just the clip box, the part that needs painting, and not the whole client area.
    GRECT box{};
    GetClipBox(dc, &box);
    FillRect(dc, &box, DialogBackgroundBrush());
}

HWND WidestAncestor(HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    HWND widest = 0;
    // Starting below zero lets even an ancestor of no width count. The strict comparison below
    // keeps the nearer of two equally wide ancestors.
    int width = -1;
    HWND up = parent;
    for (int i = 0; up != 0 && i < kMaxAncestors; ++i, up = GetParent(up)) {
        const int w = WindowRectOf(up).Width();
        if (w > width) {
            width = w;
            widest = up;
        }
    }
    return widest != 0 ? widest : parent;
}

void CenterDialog(HWND hwnd) {
    const ScreenRect me = WindowRectOf(hwnd);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const HWND over = WidestAncestor(hwnd);
    const ScreenRect area = over != 0 ? ClientRectOnScreen(over) : ScreenRect{0, 0, screenW, screenH};
    // Centres across but sits a little high: a dialog of 300 by 200 over an area of 640 by 480 at
    // the origin gets x = 340 / 2 = 170 and y = 280 * 2 / 5 = 112.
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) * 2 / 5;
    // The right and bottom edges are corrected before the left and top ones, so a dialog larger
    // than the screen ends at 0 and keeps its upper left corner in view.
    if (x + me.Width() > screenW) x = screenW - me.Width();
    if (y + me.Height() > screenH) y = screenH - me.Height();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // A child dialog moves in its parent's client coordinates.
    if (const HWND parent = GetParent(hwnd); parent != 0 && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) {
        const ScreenRect pc = ClientRectOnScreen(parent);
        x -= pc.left;
        y -= pc.top;
    }
    SetWindowPos(hwnd, 0, static_cast<INT16>(x), static_cast<INT16>(y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets the height of the whole combo box, field and dropped list together, and keeps its width. A
// missing control is passed over.
void FitDropListHeight(HWND dialog, WORD control, int items, bool capAtCount) {
    const HWND combo = GetDlgItem(dialog, control);
    if (combo == 0) return;
    int n = items;
    if (capAtCount) {
        const int count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
        // A negative count is an error answer and must not shrink the list.
        if (count >= 0 && n > count) n = count;
    }
    if (n < 0) n = 0;
    const int itemHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // Index -1 asks for the height of the field itself, not of a list item.
    const int fieldHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<UINT16>(-1), 0));
    // One pixel is added per item and one for the field: 5 items of 16 with a field of 18 give 5 *
    // 17 + 18 + 1 = 104.
    const int height = n * (itemHeight + 1) + fieldHeight + 1;
    const ScreenRect r = WindowRectOf(combo);
    SetWindowPos(combo, 0, 0, 0, static_cast<INT16>(r.Width()), static_cast<INT16>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace morvexa

namespace morvexa {

using namespace win;

namespace {

constexpr WORD kVpdCheckBox = 82;
constexpr INT16 kVpdChecked = 64;
constexpr UINT16 kNameText = 20, kTitleText = 129, kVersionText = 361;

}  // namespace

// Ends with kVpdChecked if the box was ticked at OK. OK without the tick and Cancel both end with
// 0, so the caller cannot tell them apart.
BOOL16 VPDDLGFN(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: CenterDialog(dialog); return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK) {
                EndDialog(dialog, IsDlgButtonChecked(dialog, kVpdCheckBox) ? kVpdChecked : 0);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// lParam names what the box is about; any command closes it.
BOOL16 ABOUTDLGFN(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            CenterDialog(dialog);
            const char* name = reinterpret_cast<const char*>(lParam);
            SetDlgItemText(dialog, kNameText, name != nullptr ? name : "");
            char title[2 * kUiSlotSize] = {};
            lstrcpyn(title, LoadUiString(1151, 0), sizeof title);
            const int used = lstrlen(title);
            // The second text goes on right behind the first. The length passed counts the
            // terminator, so what is left of the buffer is its exact limit.
            lstrcpyn(title + used, LoadUiString(390, 1), static_cast<INT16>(sizeof title - used));
            SetDlgItemText(dialog, kTitleText, title);
            char version[kUiSlotSize] = {};
            LoadString(gModule.startup.gInstance, kVersionText, version, sizeof version);
            SetDlgItemText(dialog, kVersionText, version);
            return TRUE;
        }
        case WM_COMMAND: EndDialog(dialog, static_cast<INT16>(wParam)); return TRUE;
        default: return FALSE;
    }
}

BOOL16 DEFAULTSETFN(HWND, UINT16, UINT16, LPARAM) { return TRUE; }

}  // namespace morvexa
