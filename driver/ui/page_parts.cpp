#include "driver/ui/page_parts.h"

#include "driver/ui/controls.h"
#include "driver/ui/pages.h"
#include "platform/include/winres.h"

namespace morvexa {

bool DispatchPageMessage(const PageParts& parts, win::HWND page, win::UINT16 msg, win::UINT16 wParam,
                         win::LPARAM lParam, win::BOOL16* answer) {
    if (HandlePageConventions(page, parts.number, msg, wParam, lParam, answer)) return true;
    *answer = win::TRUE;
    switch (msg) {
        case win::WM_INITDIALOG:
            if (PrivateDevMode* r = PageSettingsOf(page).record) parts.init(page, *r);
            FinishPageInit(page, parts.number);
            return true;
        case win::WM_COMMAND: {
            if (wParam == kControlNoticeCommand) {
                ShowPageHint(page, parts.number, static_cast<win::HWND>(win::LOWORD(lParam)), 0);
                return true;
            }
            PrivateDevMode* r = PageSettingsOf(page).record;
            if (!r) {
                *answer = win::FALSE;
                return true;
            }
            parts.command(page, *r, wParam, win::HIWORD(lParam));
            return true;
        }
        default: *answer = win::FALSE; return false;
    }
}

void SelectPictureInGroup(win::HWND dialog, win::WORD first, win::WORD last, win::WORD selected) {
    for (win::WORD id = first; id <= last; ++id) {
        const win::HWND picture = win::GetDlgItem(dialog, static_cast<win::INT16>(id));
        if (!picture) continue;
        const auto style = static_cast<win::DWORD>(win::GetWindowLong(picture, win::GWL_STYLE));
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
