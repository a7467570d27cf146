/*
 * The selection of a picture group is kept in the WS_TABSTOP style bit of its controls: one
 * routine sets that bit across a range of ids and the other looks for it. Ids without a control
 * are passed over, so a range may have gaps.
 */
#include "driver/ui/picture_group.h"

#include "platform/include/winres.h"

namespace morvexa {

void SelectPictureInGroup(win::HWND dialog, win::WORD first, win::WORD last, win::WORD selected) {
    for (win::WORD id = first; id <= last; ++id) {
        const win::HWND picture = win::GetDlgItem(dialog, static_cast<win::INT16>(id));
        if (!picture) continue;
        const auto style = static_cast<win::DWORD>(win::GetWindowLong(picture, win::GWL_STYLE));
        // A selected id outside first..last clears the bit everywhere, and SelectedPictureOf then
        // returns 0.
        const win::DWORD wanted = id == selected ? (style | win::WS_TABSTOP) : (style & ~win::WS_TABSTOP);
        if (wanted == style) continue;
        win::SetWindowLong(picture, win::GWL_STYLE, static_cast<win::LONG_PTR>(wanted));
        win::InvalidateRect(picture, nullptr, win::FALSE);
    }
}

win::WORD SelectedPictureOf(win::HWND dialog, win::WORD first, win::WORD last) {
    for (win::WORD id = first; id <= last; ++id) {
        const win::HWND picture = win::GetDlgItem(dialog, static_cast<win::INT16>(id));
        if (picture && (static_cast<win::DWORD>(win::GetWindowLong(picture, win::GWL_STYLE)) & win::WS_TABSTOP))
            return id;
    }
    return 0;
}

}  // namespace morvexa
