/*
 * Places dialogs over their owners and sizes combo box drop-downs from the control's own
 * measurements. CenterDialog gets its reference window from WidestAncestor and falls back to the
 * whole screen when there is no parent. No state is kept between calls.
 */
#include "driver/ui/dialog_tools.h"

#include "platform/dialog/dialog.h"
#include "platform/user/user.h"

namespace morvexa {

// The comparison is strict, so of equally wide ancestors the nearest wins; without a parent the
// result is 0.
win::HWND WidestAncestor(win::HWND window) {
    const win::HWND parent = win::GetParent(window);
    win::HWND widest = parent;
    int widestWidth = -1;
    int levels = 0;
    for (win::HWND w = parent; w != 0; w = win::GetParent(w)) {
        if (++levels >= 32) return parent;
        win::face16::RECT r{};
        win::GetWindowRect(w, &r);
        if (r.right - r.left > widestWidth) {
            widestWidth = r.right - r.left;
            widest = w;
        }
    }
    return widest;
}

void CenterDialog(win::HWND window) {
    win::face16::RECT own{};
    win::GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int screenW = win::GetSystemMetrics(win::SM_CXSCREEN);
    const int screenH = win::GetSystemMetrics(win::SM_CYSCREEN);
    int areaLeft = 0, areaTop = 0, areaW = screenW, areaH = screenH;
    if (const win::HWND over = WidestAncestor(window); over != 0) {
        // The client area lies inside the frame's borders, below its caption.
        win::face16::RECT client{}, outer{};
        win::GetClientRect(over, &client);
        win::GetWindowRect(over, &outer);
        areaW = client.right - client.left;
        areaH = client.bottom - client.top;
        // Half the width difference is one side border, taken as the bottom border too: 400
        // outside and 392 inside give 4.
        const int border = ((outer.right - outer.left) - areaW) / 2;
        areaLeft = outer.left + border;
        areaTop = outer.bottom - border - areaH;
    }
    int x = areaLeft + (areaW - width) / 2;
    // With 100 pixels of free height, 40 go above the dialog and 60 below.
    int y = areaTop + (areaH - height) * 2 / 5;
    // Right and bottom are corrected first, so a dialog larger than the screen ends at 0 and keeps
    // its top left corner visible.
    if (x + width > screenW) x = screenW - width;
    if (y + height > screenH) y = screenH - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    win::MoveWindow(window, x, y, width, height, win::IsWindowVisible(window));
}

void FitDropListHeight(win::HWND dialog, win::INT16 control, int items, bool capAtCount) {
    const win::HWND combo = win::GetDlgItem(dialog, control);
    if (combo == 0) return;
    if (capAtCount) {
        const int count = static_cast<int>(win::SendMessage(combo, win::CB_GETCOUNT, 0, 0));
        // A negative count is an error reply and leaves `items` alone.
        if (count >= 0 && count < items) items = count;
    }
    const int item = static_cast<int>(win::SendMessage(combo, win::CB_GETITEMHEIGHT, 0, 0));
    // Index -1 asks for the selection field's height instead of a list item's.
    const int field = static_cast<int>(win::SendMessage(combo, win::CB_GETITEMHEIGHT, static_cast<win::UINT16>(-1), 0));
    if (item <= 0 || field <= 0) return;
    win::face16::RECT r{};
    win::GetWindowRect(combo, &r);
    win::SetWindowPos(combo, 0, 0, 0, r.right - r.left, items * (item + 1) + field + 1,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

}  // namespace morvexa
