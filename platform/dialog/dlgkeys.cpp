// IsDialogMessage: the keyboard interface of dialogs (Tab and arrows, Enter
// and Esc with the default push button, mnemonics, F1 on the 95 tree), and
// the dispatch of every other message of the dialog and its descendants.
#include <algorithm>
#include <cstring>

#include "platform/dialog/internal.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"

namespace win {

using namespace dlg;

namespace {

UINT16 dlg_code(HWND h, face16::MSG* m) {
    return static_cast<UINT16>(face16::SendMessage(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m)));
}

void command(HWND dlg, INT16 id, HWND ctl) {
    face16::SendMessage(dlg, WM_COMMAND, static_cast<UINT16>(id), static_cast<LPARAM>(MAKELONG(ctl, BN_CLICKED)));
}

// The mnemonic of a control's text: the character after a single '&'.
char mnemonic_of(HWND h) {
    Window* w = FindWnd(h);
    if (!w) return 0;
    if (ClassIs(h, "Static") && (w->style & SS_NOPREFIX)) return 0;
    const std::string& t = w->text;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return AnsiUpper(t[i + 1]);
    }
    return 0;
}

// Every control in the dialog's z-order, child dialogs flattened.
std::vector<HWND> all_controls(HWND dlg) {
    std::vector<HWND> out;
    std::function<void(HWND)> walk = [&](HWND p) {
        Window* w = FindWnd(p);
        if (!w) return;
        for (HWND c : w->children) {
            if (DialogOf(c)) {
                if (Visible(c)) walk(c);
                continue;
            }
            out.push_back(c);
        }
    };
    walk(dlg);
    return out;
}

bool do_mnemonic(HWND dlg, char ch) {
    char want = AnsiUpper(ch);
    if (!want) return false;
    std::vector<HWND> all = all_controls(dlg);
    // Start after the focus, so a repeated letter cycles.
    HWND focus = GetFocus();
    auto start = std::find(all.begin(), all.end(), focus);
    std::size_t n = all.size();
    std::size_t first = start == all.end() ? 0 : static_cast<std::size_t>(start - all.begin()) + 1;
    for (std::size_t k = 0; k < n; ++k) {
        HWND c = all[(first + k) % n];
        DWORD s = StyleOf(c);
        if (!(s & WS_VISIBLE) || (s & WS_DISABLED)) continue;
        if (mnemonic_of(c) != want) continue;
        if (ClassIs(c, "Static") || (ClassIs(c, "Button") && KindOf(c) == BS_GROUPBOX)) {
            // A label gives the focus to the next control that can take it.
            Window* w = FindWnd(c);
            Window* p = w ? FindWnd(w->parent) : nullptr;
            if (!p) return true;
            auto pos = std::find(p->children.begin(), p->children.end(), c);
            for (auto it = pos + 1; it != p->children.end(); ++it) {
                DWORD ks = StyleOf(*it);
                if ((ks & WS_TABSTOP) && (ks & WS_VISIBLE) && !(ks & WS_DISABLED)) {
                    DialogFocus(dlg, *it, false);
                    break;
                }
            }
            return true;
        }
        if (ClassIs(c, "Button")) {
            UINT16 code = dlg_code(c, nullptr);
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                command(dlg, static_cast<INT16>(GetDlgCtrlID(c)), c);
            } else {
                DialogFocus(dlg, c, false);
                ClickButton(c);
            }
            return true;
        }
        DialogFocus(dlg, c, false);
        return true;
    }
    return false;
}

void tab(HWND dlg, bool back) {
    HWND next = GetNextDlgTabItem(dlg, GetFocus(), back ? TRUE : FALSE);
    if (next) DialogFocus(dlg, next, false);
}

void arrow(HWND dlg, bool back) {
    HWND focus = GetFocus();
    if (!focus) return;
    HWND next = GetNextDlgGroupItem(dlg, focus, back ? TRUE : FALSE);
    if (next && next != focus) DialogFocus(dlg, next, true);
}

void enter(HWND dlg, HWND focus, UINT16 focus_code) {
    INT16 id = IDOK;
    HWND ctl = 0;
    if (focus && (focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        ctl = focus;
        id = static_cast<INT16>(GetDlgCtrlID(focus));
    } else {
        LRESULT d = face16::SendMessage(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(d) == DC_HASDEFID) id = static_cast<INT16>(LOWORD(d));
        ctl = GetDlgItem(dlg, id);
    }
    // A disabled default does nothing.
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    command(dlg, id, ctl);
}

void escape(HWND dlg) {
    HWND ctl = GetDlgItem(dlg, IDCANCEL);
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    command(dlg, IDCANCEL, ctl);
}

void help(HWND dlg, HWND focus) {
    HELPINFO hi{};
    hi.cbSize = sizeof(HELPINFO);
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = focus ? GetDlgCtrlID(focus) : 0;
    hi.hItemHandle = focus ? focus : dlg;
    face16::POINT p{};
    face16::GetCursorPos(&p);
    hi.MousePos = face32::POINT{p.x, p.y};
    // The focus passes WM_HELP up to its own dialog (a property sheet's page
    // for the page's controls), as the default window procedure does.
    HWND to = dlg;
    for (HWND up = focus ? GetParent(focus) : 0; up != 0 && up != dlg && IsChild(dlg, up); up = GetParent(up)) {
        char cls[16] = {};
        GetClassName(up, cls, sizeof cls);
        if (std::strcmp(cls, "#32770") == 0) {
            to = up;
            break;
        }
    }
    face16::SendMessage(to, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

}  // namespace

namespace face16 {

BOOL16 IsDialogMessage(HWND dlg, MSG* m) {
    if (!m || !IsWindow(dlg)) return FALSE;
    if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
    // The innermost dialog that holds the message's window handles its keys:
    // a property sheet's page belongs to the sheet.
    bool key = m->message == WM_KEYDOWN || m->message == WM_CHAR || m->message == WM_SYSCHAR;
    if (key) {
        HWND target = m->hwnd;
        UINT16 code = dlg_code(target, m);
        bool all = (code & DLGC_WANTALLKEYS) != 0;
        if (m->message == WM_KEYDOWN) {
            bool shift = GetKeyState(VK_SHIFT) < 0;
            bool ctrl = GetKeyState(VK_CONTROL) < 0;
            switch (static_cast<INT16>(m->wParam)) {
                case VK_TAB:
                    if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
                    if (ctrl) break;  // Ctrl+Tab: the sheet's own key
                    tab(dlg, shift);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                    if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
                    arrow(dlg, m->wParam == static_cast<UINT16>(VK_LEFT) || m->wParam == static_cast<UINT16>(VK_UP));
                    return TRUE;
                case VK_RETURN:
                    if (all) break;
                    enter(dlg, GetFocus(), GetFocus() == target ? code : dlg_code(GetFocus(), nullptr));
                    return TRUE;
                case VK_ESCAPE:
                    if (all) break;
                    escape(dlg);
                    return TRUE;
                case VK_F1:
                    if (tree::flavour() == WindowsFlavour::Win95) {
                        help(dlg, GetFocus());
                        return TRUE;
                    }
                    break;
                default: break;
            }
        } else if (m->message == WM_SYSCHAR) {
            if (do_mnemonic(dlg, static_cast<char>(m->wParam))) return TRUE;
        } else if (m->message == WM_CHAR) {
            if (!(code & DLGC_WANTCHARS) && static_cast<unsigned char>(m->wParam) > ' ' &&
                do_mnemonic(dlg, static_cast<char>(m->wParam)))
                return TRUE;
        }
    }
    // Everything else of the dialog is dispatched here, once.
    TranslateMessage(m);
    DispatchMessage(m);
    return TRUE;
}

}  // namespace face16
}  // namespace win
