/*
 * Runs the message frame for pages that edit the record, together with the look and focus
 * behaviour of owner-drawn pictures. DispatchPageMessage offers a message to HandlePageConventions
 * first, since on Windows 95 that stores the work block PageSettingsOf later reads, and then
 * passes the record to the page's init or command function. Drawing goes through HandleDialogLook,
 * which can turn a focus change into a click command sent back to the same dialog. A group's
 * selection is kept in the WS_TABSTOP style of its pictures, which SelectPictureInGroup writes and
 * SelectedPictureOf reads.
 */
#include "driver/ui/page_parts.h"

#include "driver/ui/controls.h"
#include "driver/ui/pages.h"
#include "driver/ui/toolkit.h"
#include "platform/include/winres.h"

namespace morvexa {

bool DispatchPageMessage(const PageParts& parts, win::HWND page, win::UINT16 msg, win::UINT16 wParam,
                         win::LPARAM lParam, win::BOOL16* answer) {
    if (HandlePageConventions(page, parts.number, msg, wParam, lParam, answer)) return true;
    *answer = win::TRUE;
    switch (msg) {
        case win::WM_INITDIALOG:
            if (PrivateDevMode* r = PageSettingsOf(page).record) parts.init(page, *r);
            // Comes after init, so that on pages 1 to 3 a change mark set while the controls were
            // being filled is cleared again. It runs even when there is no record and init was
            // skipped.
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
        case win::WM_DRAWITEM: return HandleDialogLook(page, msg, wParam, lParam, PageSettingsOf(page).block, answer);
        default: *answer = win::FALSE; return false;
    }
}

namespace {
constexpr char kQuietFocus[] = "MorvexaQuietFocus";
}  // namespace

void FocusQuietly(win::HWND dialog, win::HWND control) {
    // The property lasts just for the SetFocus call: a draw request that arrives inside that call
    // finds it in HandleDialogLook, which then sends no click.
    win::SetProp(dialog, kQuietFocus, 1);
    win::SetFocus(control);
    win::RemoveProp(dialog, kQuietFocus);
}

bool HandleDialogLook(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam, void* block,
                      win::BOOL16* answer) {
    switch (msg) {
        case win::WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
            *answer = win::TRUE;
            if (item && DrawPictureButton(item, dialog, block) && !win::GetProp(dialog, kQuietFocus))
                win::SendMessage(dialog, win::WM_COMMAND, item->CtlID,
                                 win::MAKELONG(static_cast<win::WORD>(item->hwndItem), win::BN_CLICKED));
            return true;
        }
        case win::WM_ERASEBKGND:
            EraseDialogBackground(static_cast<win::HDC>(wParam));
            *answer = win::TRUE;
            return true;
        case win::WM_CTLCOLOR: {
            const win::HBRUSH brush = HandleCtlColor(lParam, static_cast<win::HDC>(wParam), false);
            if (brush == 0) return false;
            *answer = static_cast<win::BOOL16>(brush);
            return true;
        }
        default: return false;
    }
}

void SelectPictureInGroup(win::HWND dialog, win::WORD first, win::WORD last, win::WORD selected) {
    for (win::WORD id = first; id <= last; ++id) {
        const win::HWND picture = win::GetDlgItem(dialog, static_cast<win::INT16>(id));
        if (!picture) continue;
        const auto style = static_cast<win::DWORD>(win::GetWindowLong(picture, win::GWL_STYLE));
        // With the group 10 to 12, 10 selected before and 11 now, 10 loses the style, 11 gains it
        // and both are repainted, while 12 is left alone. A `selected` outside the group clears
        // them all.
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
