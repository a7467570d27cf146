// COMMCTRL.DLL: modal property sheets (tabs, OK, Cancel, Apply, Help), pages
// created at their first activation, the PSN_ notifications with the
// KILLACTIVE and APPLY vetoes, PSM_CHANGED/UNCHANGED, the release callbacks,
// and the tab control the sheet uses.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/commctrl/commctrl.h"
#include "platform/dialog/internal.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/reset.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"
#include "platform/module/templates.h"

namespace win::dlg {
// Returned by reference so that Install, at the end of this namespace, can read the describer
// already in place and put its own function over it.
std::function<std::string(HWND)>& ExtraDescriber();
}

namespace win::commctrl {

namespace {

using dlg::FindWnd;
using dlg::Send;
using dlg::Window;

// ---- the tab control ----

struct TabState : dlg::ControlState {
    // The tab labels in display order; a tab is known by its index here alone, and the sheet keeps
    // its page list in the same order.
    std::vector<std::string> tabs;
    int cur = 0;
};

// The state is made at the first message that needs it, so callers need no null check. The pointer
// holds until DropState, which TabProc calls at WM_NCDESTROY.
TabState* tab_state(HWND h) {
    auto* s = dlg::As<TabState>(h);
    if (!s) {
        dlg::SetState(h, std::make_unique<TabState>());
        s = dlg::As<TabState>(h);
    }
    return s;
}

// Nothing is cached: the widths of all tabs up to i are measured and added up at each call, so hit
// testing and painting agree as long as both come here. With labels 40 pixels wide and 13 high,
// tab 0 is left 2, top 2, right 54, bottom 21, and tab 1 starts at x 54.
GRECT tab_rect(HWND h, TabState* s, int i) {
    HDC dc = GetDC(h);
    // The label must be measured in the font WM_PAINT draws it with, or the frames would not fit
    // the text.
    if (s->font) SelectObject(dc, s->font);
    int x = 2;
    GRECT r{};
    for (int k = 0; k <= i && k < static_cast<int>(s->tabs.size()); ++k) {
        DWORD ext = GetTextExtent(dc, s->tabs[static_cast<std::size_t>(k)].c_str(),
                                  static_cast<INT16>(s->tabs[static_cast<std::size_t>(k)].size()));
        int w = LOWORD(ext) + 12;
        r = GRECT{static_cast<INT16>(x), 2, static_cast<INT16>(x + w), static_cast<INT16>(2 + HIWORD(ext) + 6)};
        x += w;
    }
    ReleaseDC(h, dc);
    return r;
}

// The record lives on the stack, which is enough because Send returns after the parent has handled
// it. A window that is not found answers 0, which the caller of TCN_SELCHANGING reads as consent.
LRESULT notify_parent(HWND h, UINT16 code) {
    Window* w = FindWnd(h);
    NMHDR nm{h, w ? w->id : static_cast<UINT16>(0), code};
    return w ? Send(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&nm)) : 0;
}

LRESULT TabProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    TabState* s = tab_state(h);
    switch (msg) {
        case TCM_INSERTITEM: {
            auto* it = reinterpret_cast<const TC_ITEM*>(lp);
            std::string t = it && (it->mask & TCIF_TEXT) && it->pszText ? it->pszText : "";
            // An index past the end appends: inserting at 5 with two tabs puts the label at 2, and
            // 2 is the answer.
            std::size_t at = std::min<std::size_t>(wp, s->tabs.size());
            s->tabs.insert(s->tabs.begin() + static_cast<long>(at), t);
            InvalidateRect(h, nullptr, TRUE);
            return static_cast<LRESULT>(at);
        }
        case TCM_DELETEALLITEMS: s->tabs.clear(); return TRUE;
        case TCM_GETITEMCOUNT: return static_cast<LRESULT>(s->tabs.size());
        case TCM_GETCURSEL: return s->cur;
        // Answers the earlier selection and leaves it as it was when the index is out of range. No
        // notification goes to the parent, so show_page can set the tab without starting another
        // page change.
        case TCM_SETCURSEL: {
            int old = s->cur;
            if (wp < s->tabs.size()) s->cur = wp;
            InvalidateRect(h, nullptr, TRUE);
            return old;
        }
        case TCM_GETITEMRECT: {
            if (wp >= s->tabs.size() || !lp) return FALSE;
            *reinterpret_cast<GRECT*>(lp) = tab_rect(h, s, wp);
            return TRUE;
        }
        // Asks the dialog's keyboard handling to leave the arrow keys to this control.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDBLCLK:  // a second click soon after is a click on a tab too
        case WM_LBUTTONDOWN: {
            INT16 x = static_cast<INT16>(LOWORD(lp)), y = static_cast<INT16>(HIWORD(lp));
            for (int i = 0; i < static_cast<int>(s->tabs.size()); ++i) {
                GRECT r = tab_rect(h, s, i);
                // Right and bottom are exclusive, so a click on the shared x of two neighbours
                // belongs to the right-hand one.
                if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
                // A click on the current tab ends here, so the page is not asked to let go of
                // itself.
                if (i == s->cur) return 0;
                // The parent may refuse the change (the page's veto).
                if (notify_parent(h, TCN_SELCHANGING)) return 0;
                // The parent's handler ran arbitrary page code and may have destroyed this window,
                // and its state with it; s must not be touched then.
                if (!IsWindow(h)) return 0;
                // The selection is stored before TCN_SELCHANGE, because the sheet answers that
                // code by asking for TCM_GETCURSEL.
                s->cur = i;
                InvalidateRect(h, nullptr, TRUE);
                notify_parent(h, TCN_SELCHANGE);
                return 0;
            }
            return 0;
        }
        case WM_SETFONT: s->font = wp; return 0;
        case WM_GETFONT: return s->font;
        // Claims the erase as done; WM_PAINT fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            face16::PAINTSTRUCT ps{};
            HDC dc = face16::BeginPaint(h, &ps);
            if (dc) {
                GRECT c = dlg::Client(h);
                FillRect(dc, &c, dlg::CtlColor(h, dc, CTLCOLOR_DLG));
                HGDIOBJ of = s->font ? SelectObject(dc, s->font) : 0;
                SetBkMode(dc, TRANSPARENT);
                int th = 0;
                for (int i = 0; i < static_cast<int>(s->tabs.size()); ++i) {
                    GRECT r = tab_rect(h, s, i);
                    // The current tab is drawn two pixels taller at the top. The change is to the
                    // local copy, so the clickable area stays the one tab_rect gives.
                    if (i == s->cur) r.top -= 2;
                    th = std::max<int>(th, r.bottom);
                    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                    const std::string& t = s->tabs[static_cast<std::size_t>(i)];
                    DrawText(dc, t.c_str(), static_cast<INT16>(t.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                }
                // The body frame starts at the lowest tab bottom and runs to the client edge; with
                // no tabs th stays 0 and the frame takes the whole client area.
                GRECT body{c.left, static_cast<INT16>(th), c.right, c.bottom};
                FrameRect(dc, &body, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                // The old font goes back before EndPaint, so the control's font is not left
                // selected in the context.
                if (of) SelectObject(dc, of);
            }
            face16::EndPaint(h, &ps);
            return 0;
        }
        case WM_NCDESTROY:
            // After this call s points at freed state, so the rest of the case uses the window
            // handle alone.
            dlg::DropState(h);
            return DefWindowProc(h, msg, wp, lp);
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

// ---- pages and sheets ----

struct Page {
    PROPSHEETPAGE copy{};  // the sheet's copy: what WM_INITDIALOG's lParam points at
    HWND hwnd = 0;
    std::string title;
    // Set just before the PSPCB_RELEASE callback, so that a callback which releases the same page
    // again does not get called a second time.
    bool released = false;
};

// Lives on the stack of PropertySheet for the length of the modal loop. cur is -1 until the first
// page is shown, changed holds the windows of pages with unsaved edits without duplicates, and
// applied stays true once an apply has succeeded.
struct Sheet {
    HWND hwnd = 0;
    std::vector<HPROPSHEETPAGE> pages;
    int cur = -1;
    std::vector<HWND> changed;
    bool applied = false;
    DWORD flags = 0;
};

// Pages are owned here and go when their entry is erased; sheets are borrowed pointers, so
// PropertySheet has to take its entry out before its local record ends.
struct Tables {
    std::map<HPROPSHEETPAGE, std::unique_ptr<Page>> pages;
    std::map<HWND, Sheet*> sheets;
};

Tables& T() {
    static Tables t;
    return t;
}
// Drops the page records without running their release callbacks.
void reset_tables() { T() = Tables{}; }
ResetRegistration reset_hook(&reset_tables);

// The lookup goes through the table and not through the handle's own pointer, so a handle that was
// released gives null here.
Page* page_of(HPROPSHEETPAGE h) {
    auto it = T().pages.find(h);
    return it == T().pages.end() ? nullptr : it->second.get();
}

Sheet* sheet_of(HWND h) {
    auto it = T().sheets.find(h);
    return it == T().sheets.end() ? nullptr : it->second;
}

std::span<const BYTE> page_template(const PROPSHEETPAGE& p) {
    if (p.dwFlags & PSP_DLGINDIRECT) {
        if (!p.pResource) return {};
        HGLOBAL h = 0;
        DWORD off = 0;
        // For a template inside a global block the length is what remains after the pointer: 200
        // bytes into a block of 1000 gives a span of 800. A pointer at or past the block's end
        // gives an empty span, which parse_page turns into no template.
        if (global_block_of(p.pResource, &h, &off)) {
            DWORD size = GlobalSize(h);
            return off < size ? std::span<const BYTE>(static_cast<const BYTE*>(p.pResource), size - off) : std::span<const BYTE>{};
        }
        return std::span<const BYTE>(static_cast<const BYTE*>(p.pResource), 0xFFFF);
    }
    return module::resource_bytes(p.hInstance, p.pszTemplate, MAKEINTRESOURCE(module::RT_DIALOG));
}

std::optional<module::DialogTemplate> parse_page(const PROPSHEETPAGE& p) {
    auto bytes = page_template(p);
    if (bytes.empty()) return std::nullopt;
    return module::parse_dialog(bytes);
}

// The page sees the sheet as the sender with id 0. The answer is the page's verdict, whose meaning
// depends on the code: nonzero refuses PSN_KILLACTIVE, while PSN_APPLY has its own PSNRET_ values.
LRESULT notify(Sheet* s, HWND page, UINT16 code) {
    PSHNOTIFY n{{s->hwnd, 0, code}, 0};
    return Send(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Insets the tab control by 4 pixels at the sides and bottom and by 28 at the top for the row of
// tabs. PropertySheet adds room for the same margins to the largest page, so the numbers in both
// places must change together.
GRECT page_area(Sheet* s) {
    GRECT tr{};
    HWND tab = GetDlgItem(s->hwnd, static_cast<INT16>(kSheetTabId));
    face16::RECT r{};
    face16::GetWindowRect(tab, &r);
    face16::RECT d{};
    face16::GetWindowRect(s->hwnd, &d);
    tr = GRECT{static_cast<INT16>(r.left - d.left + 4), static_cast<INT16>(r.top - d.top + 28),
               static_cast<INT16>(r.right - d.left - 4), static_cast<INT16>(r.bottom - d.top - 4)};
    return tr;
}

// Makes the page's window once, and again if it was destroyed in the meantime. False means there
// is nothing to show: the handle is gone, the callback refused, the template cannot be read or the
// dialog could not be made.
bool create_page(Sheet* s, int i) {
    Page* p = page_of(s->pages[static_cast<std::size_t>(i)]);
    if (!p) return false;
    if (p->hwnd && IsWindow(p->hwnd)) return true;
    // A zero answer to PSPCB_CREATE refuses the page before its template is read, so the callback
    // can still alter the record, which is passed by pointer.
    if ((p->copy.dwFlags & PSP_USECALLBACK) && p->copy.pfnCallback &&
        !p->copy.pfnCallback(0, PSPCB_CREATE, &p->copy))
        return false;
    auto t = parse_page(p->copy);
    if (!t) return false;
    // A page is a child dialog inside the sheet, whatever its template says.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD | DS_CONTROL;
    GRECT a = page_area(s);
    // The template's position is in dialog units that depend on the page's own font. It is zeroed
    // here, and the page is placed in pixels once it exists.
    t->x = t->y = 0;
    auto bytes = module::build_dialog(*t);
    if (!bytes) return false;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes->size()));
    if (!h) return false;
    std::memcpy(GlobalLock(h), bytes->data(), bytes->size());
    HWND page = face16::CreateDialogIndirectParam(p->copy.hInstance, GlobalLock(h), s->hwnd, p->copy.pfnDlgProc,
                                                  reinterpret_cast<LPARAM>(&p->copy));
    // Two unlocks for the two GlobalLock calls above, so the lock count is back at zero before the
    // block is freed.
    GlobalUnlock(h);
    GlobalUnlock(h);
    GlobalFree(h);
    if (!page) return false;
    // Above the tab control that frames it: the page is what is painted and
    // what the mouse reaches over the tab's body.
    SetWindowPos(page, HWND_TOP, a.left, a.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Stored after creation, so while the page handles WM_INITDIALOG page_hwnd still answers 0 for
    // it and notifications from the sheet pass it by.
    p->hwnd = page;
    return true;
}

// Answers 0 for an index out of range, a page not yet created and a window already destroyed. The
// range check also covers the starting value -1 of s->cur, so callers can pass it unchecked.
HWND page_hwnd(Sheet* s, int i) {
    if (i < 0 || i >= static_cast<int>(s->pages.size())) return 0;
    Page* p = page_of(s->pages[static_cast<std::size_t>(i)]);
    return p && IsWindow(p->hwnd) ? p->hwnd : 0;
}

// The current page may refuse to be left (PSN_KILLACTIVE answers TRUE).
bool page_lets_go(Sheet* s) {
    // With no current page, as before the first one is shown, there is nobody to ask and the
    // change goes ahead.
    HWND cur = page_hwnd(s, s->cur);
    return !cur || !notify(s, cur, PSN_KILLACTIVE);
}

// Does not ask the old page for leave; callers that move the user away from a page call
// page_lets_go first. If the page cannot be created, the sheet keeps the page it has.
void show_page(Sheet* s, int i) {
    if (!create_page(s, i)) return;
    HWND now = page_hwnd(s, i);
    // Sent while the page is still hidden, so it can fill its controls before it is seen. s->cur
    // still names the old page at this moment.
    notify(s, now, PSN_SETACTIVE);
    HWND old = page_hwnd(s, s->cur);
    if (old && old != now) ShowWindow(old, SW_HIDE);
    ShowWindow(now, SW_SHOWNA);
    s->cur = i;
    if (HWND tab = GetDlgItem(s->hwnd, static_cast<INT16>(kSheetTabId))) Send(tab, TCM_SETCURSEL, static_cast<UINT16>(i), 0);
    auto order = dlg::TabOrder(now);
    HWND f = GetFocus();
    // Focus stays where it is when it is on a visible control of the sheet, such as the tab
    // control. If it was in the page just hidden, or outside the sheet, it goes to the first
    // control in the new page's tab order.
    if (!f || !IsChild(s->hwnd, f) || !IsWindowVisible(f)) {
        if (!order.empty()) dlg::DialogFocus(s->hwnd, order.front(), false);
    }
}

void update_apply(Sheet* s) {
    if (HWND apply = GetDlgItem(s->hwnd, ID_APPLY_NOW)) EnableWindow(apply, s->changed.empty() ? FALSE : TRUE);
}

// OK and Apply: the current page lets go, then every created page applies in order.
bool apply_all(Sheet* s) {
    if (!page_lets_go(s)) return false;
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) {
        HWND p = page_hwnd(s, i);
        if (!p) continue;  // never shown: never applied
        LRESULT r = notify(s, p, PSN_APPLY);
        // Pages before the refusing one have already applied by now and are not rolled back.
        // PSNRET_INVALID also brings the refusing page to the front, while the NOCHANGEPAGE form
        // leaves the view alone.
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID && i != s->cur) show_page(s, i);
            return false;
        }
    }
    s->applied = true;
    s->changed.clear();
    update_apply(s);
    return true;
}

void reset_all(Sheet* s) {
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i)
        if (HWND p = page_hwnd(s, i)) notify(s, p, PSN_RESET);
}

BOOL16 SheetProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    Sheet* s = sheet_of(h);
    if (!s) return FALSE;
    switch (msg) {
        // FALSE tells the dialog manager that focus is not to be set for it; show_page does that
        // once there is a page to receive it.
        case WM_INITDIALOG: return FALSE;
        case WM_COMMAND:
            switch (static_cast<INT16>(wp)) {
                case IDOK:
                    if (apply_all(s)) EndDialog(h, s->applied ? 1 : 0);
                    return TRUE;
                case ID_APPLY_NOW: apply_all(s); return TRUE;
                case IDCANCEL:
                    reset_all(s);
                    // Cancel after a successful Apply still ends with 1, because changes were made
                    // that the caller may have to act on.
                    EndDialog(h, s->applied ? 1 : 0);
                    return TRUE;
                case IDHELP:
                    if (HWND p = page_hwnd(s, s->cur)) notify(s, p, PSN_HELP);
                    return TRUE;
                default: return FALSE;
            }
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<const NMHDR*>(lp);
            if (!nm || nm->idFrom != kSheetTabId) return FALSE;
            if (nm->code == TCN_SELCHANGING) {
                // A dialog procedure's own return value says only that the message was handled;
                // the real answer travels in DWL_MSGRESULT. 1 here makes the tab control drop the
                // click.
                SetWindowLong(h, DWL_MSGRESULT, page_lets_go(s) ? 0 : 1);
                return TRUE;
            }
            if (nm->code == TCN_SELCHANGE) {
                int i = static_cast<int>(Send(nm->hwndFrom, TCM_GETCURSEL, 0, 0));
                show_page(s, i);
                return TRUE;
            }
            return FALSE;
        }
        case PSM_SETCURSEL: {
            int i = wp;
            // A page handle in lp takes precedence over the index in wp; a handle that is not in
            // this sheet leaves the current page alone.
            if (lp) {
                auto it = std::find(s->pages.begin(), s->pages.end(), static_cast<HPROPSHEETPAGE>(lp));
                if (it == s->pages.end()) return TRUE;
                i = static_cast<int>(it - s->pages.begin());
            }
            if (i < 0 || i >= static_cast<int>(s->pages.size()) || i == s->cur) return TRUE;
            if (page_lets_go(s)) show_page(s, i);
            return TRUE;
        }
        case PSM_CHANGED:
            // A page may report a change at every keystroke, so its window is listed once. Apply
            // stays enabled until each listed page has withdrawn its change or an apply has
            // succeeded.
            if (std::find(s->changed.begin(), s->changed.end(), wp) == s->changed.end()) s->changed.push_back(wp);
            update_apply(s);
            return TRUE;
        case PSM_UNCHANGED:
            s->changed.erase(std::remove(s->changed.begin(), s->changed.end(), wp), s->changed.end());
            update_apply(s);
            return TRUE;
        case PSM_APPLY: SetWindowLong(h, DWL_MSGRESULT, apply_all(s) ? 1 : 0); return TRUE;
        case PSM_PRESSBUTTON: {
            static const INT16 ids[] = {0, 0, 0, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
            // Posted and not sent, so a page that presses a button from inside its own handler
            // returns before the sheet acts on it, which may be to close. A wp of 3 posts IDOK; 0
            // to 2 and values past the table do nothing.
            if (wp < 7 && ids[wp]) face16::PostMessage(h, WM_COMMAND, static_cast<UINT16>(ids[wp]), 0);
            return TRUE;
        }
        case PSM_GETCURRENTPAGEHWND: SetWindowLong(h, DWL_MSGRESULT, page_hwnd(s, s->cur)); return TRUE;
        case PSM_CANCELTOCLOSE:
            if (HWND c = GetDlgItem(h, IDCANCEL)) SetWindowText(c, "Close");
            return TRUE;
        default: return FALSE;
    }
}

// The order matters: the window goes first, since its lParam record is p->copy, then the callback
// sees that record for the last time, and then the erase frees it. Unknown handles are ignored.
void release(HPROPSHEETPAGE h) {
    Page* p = page_of(h);
    if (!p) return;
    if (p->hwnd && IsWindow(p->hwnd)) DestroyWindow(p->hwnd);
    if (!p->released && (p->copy.dwFlags & PSP_USECALLBACK) && p->copy.pfnCallback) {
        p->released = true;
        p->copy.pfnCallback(0, PSPCB_RELEASE, &p->copy);
    }
    T().pages.erase(h);
    handle_free(h, HandleKind::Other, "DestroyPropertySheetPage");
}

std::string page_title(const PROPSHEETPAGE& p) {
    // The title from the record wins, as a string resource or as text. Without PSP_USETITLE the
    // caption of the page's template is used, and a template without a text caption gives an empty
    // label.
    if ((p.dwFlags & PSP_USETITLE) && p.pszTitle) {
        if (IS_INTRESOURCE(p.pszTitle)) {
            char buf[256] = {};
            LoadString(p.hInstance, static_cast<UINT16>(reinterpret_cast<std::uintptr_t>(p.pszTitle)), buf, sizeof buf);
            return buf;
        }
        return p.pszTitle;
    }
    auto t = parse_page(p);
    return t && t->caption.kind == module::NameOrOrdinal::Kind::Text ? t->caption.text : std::string();
}

std::string describe_sheet(HWND h) {
    Sheet* s = sheet_of(h);
    // Windows that are no sheet add nothing, so this can be appended to any window's description.
    // A sheet reads, for example: sheet pages 2 [*"General", "Advanced" (not created)] changed 0.
    if (!s) return {};
    std::string out = " sheet pages " + std::to_string(s->pages.size()) + " [";
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        Page* p = page_of(s->pages[i]);
        if (i) out += ", ";
        out += std::string(static_cast<int>(i) == s->cur ? "*" : "") + "\"" + (p ? p->title : "?") + "\"" +
               (p && p->hwnd ? "" : " (not created)");
    }
    out += "] changed " + std::to_string(s->changed.size());
    return out;
}

struct Install {
    Install() {
        face16::WNDCLASS wc{};
        wc.lpfnWndProc = &TabProc;
        wc.lpszClassName = "SysTabControl";
        // Without this style the second of two quick clicks would arrive as a plain button-down
        // and not as the WM_LBUTTONDBLCLK that TabProc also handles.
        wc.style = CS_DBLCLKS;
        user::RegisterSystemClass(wc);
        // The earlier describer is captured by value and called first, so its text is kept when
        // this one replaces it.
        auto prev = dlg::ExtraDescriber();
        dlg::ExtraDescriber() = [prev](HWND h) { return (prev ? prev(h) : std::string()) + describe_sheet(h); };
    }
} install;

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* psp) {
    if (!psp || psp->dwSize != kPropSheetPageSize16) return 0;
    auto p = std::make_unique<Page>();
    // Copies the record but not what its pointers lead to: a template given by pointer must stay
    // valid until the page is first shown. The title is turned into an owned string below.
    p->copy = *psp;
    HPROPSHEETPAGE h = handle_alloc(HandleKind::Other, p.get());
    if (!h) return 0;
    p->title = page_title(p->copy);
    T().pages[h] = std::move(p);
    return h;
}

BOOL16 DestroyPropertySheetPage(HPROPSHEETPAGE h) {
    if (!page_of(h)) return FALSE;
    release(h);
    return TRUE;
}

void InitCommonControls() {}

INT16 PropertySheet(const PROPSHEETHEADER* ph) {
    // A wrong record size, no pages or no page list answers -1 before anything is created, so no
    // page handle of the caller is released.
    if (!ph || ph->dwSize != kPropSheetHeaderSize16 || ph->nPages == 0 || !ph->ppsp) return -1;
    Sheet sheet;
    sheet.flags = ph->dwFlags;
    // The pages: copies of the records, or the caller's handles.
    std::vector<HPROPSHEETPAGE> made;
    // Undoes the pages made from records in this call; handles the caller passed in are left to
    // the caller.
    auto fail = [&]() -> INT16 {
        for (HPROPSHEETPAGE h : made) release(h);
        return -1;
    };
    for (UINT16 i = 0; i < ph->nPages; ++i) {
        if (ph->dwFlags & PSH_PROPSHEETPAGE) {
            HPROPSHEETPAGE h = CreatePropertySheetPage(&ph->ppsp[i]);
            if (!h) return fail();
            made.push_back(h);
            sheet.pages.push_back(h);
        } else {
            if (!page_of(ph->phpage[i])) return fail();
            sheet.pages.push_back(ph->phpage[i]);
        }
    }
    // The sheet's size: the largest page, in its own dialog units, plus the buttons.
    int bx = 8, by = 16, w = 0, hgt = 0;
    bool help = (ph->dwFlags & PSH_HASHELP) != 0;
    for (HPROPSHEETPAGE h : sheet.pages) {
        Page* p = page_of(h);
        auto t = parse_page(p->copy);
        if (!t) {
            for (HPROPSHEETPAGE k : sheet.pages) release(k);
            return -1;
        }
        // Each page's size is in units of its own font, so the largest is found in pixels. At a
        // base of 8 by 16, a page 200 by 100 units needs 400 by 200 pixels.
        if (t->style & DS_SETFONT) gdi::screen::DialogBaseUnits(t->face.c_str(), t->point_size, &bx, &by);
        w = std::max<int>(w, MulDiv(t->cx, static_cast<INT16>(bx), 4));
        hgt = std::max<int>(hgt, MulDiv(t->cy, static_cast<INT16>(by), 8));
        if (p->copy.dwFlags & PSP_HASHELP) help = true;
    }
    std::string caption = ph->pszCaption && !IS_INTRESOURCE(ph->pszCaption) ? ph->pszCaption : "";
    if (ph->pszCaption && IS_INTRESOURCE(ph->pszCaption)) {
        char buf[256] = {};
        LoadString(ph->hInstance, static_cast<UINT16>(reinterpret_cast<std::uintptr_t>(ph->pszCaption)), buf, sizeof buf);
        caption = buf;
    }
    if (ph->dwFlags & PSH_PROPTITLE) caption += " Properties";
    // The sheet as a dialog template of pixels-equivalent units (system font: 4 x 8 per unit pair).
    int cx = w + 16, cy = hgt + 28 + 8;
    module::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = module::NameOrOrdinal::of(caption);
    // Converts pixels to dialog units rounding up, so nothing comes out smaller than asked: a
    // button 75 by 23 pixels becomes 38 by 12 units, which is 76 by 24 pixels at a base of 8 by
    // 16.
    auto du = [](int px, int base, int n) { return static_cast<INT16>((px * n + base - 1) / base); };
    int btn_w = 75, btn_h = 23, gap = 6;
    int total_h = cy + gap + btn_h + gap;
    t.cx = du(cx + 8, 8, 4);
    t.cy = du(total_h, 16, 8);
    t.x = 20, t.y = 20;
    auto add = [&](BYTE cls, WORD id, DWORD style, int x, int y, int wd, int ht, std::string text) {
        module::DialogItem it;
        it.class_id = cls;
        it.id = id;
        it.style = style | WS_CHILD | WS_VISIBLE;
        it.x = du(x, 8, 4), it.y = du(y, 16, 8), it.cx = du(wd, 8, 4), it.cy = du(ht, 16, 8);
        it.text = module::NameOrOrdinal::of(std::move(text));
        t.items.push_back(std::move(it));
    };
    {
        module::DialogItem tab;
        tab.class_name = "SysTabControl";
        tab.id = kSheetTabId;
        tab.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        tab.x = du(4, 8, 4), tab.y = du(4, 16, 8), tab.cx = du(cx, 8, 4), tab.cy = du(cy, 16, 8);
        t.items.push_back(tab);
    }
    std::vector<std::pair<WORD, std::string>> buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    if (!(ph->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({static_cast<WORD>(ID_APPLY_NOW), "&Apply"});
    if (help) buttons.push_back({static_cast<WORD>(IDHELP), "Help"});
    // Lines the buttons up with the right edge of the tab control. With cx 416 and three buttons
    // the first starts at 420 - 243 + 6 = 183, and the third ends at 345 + 75 = 420.
    int x = cx + 4 - static_cast<int>(buttons.size()) * (btn_w + gap) + gap;
    for (auto& [id, text] : buttons) {
        // Apply starts disabled, as no page has reported a change yet; update_apply enables it.
        DWORD st = WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (id == ID_APPLY_NOW ? WS_DISABLED : 0);
        add(module::CLASS_BUTTON, id, st, x, cy + gap + 4, btn_w, btn_h, text);
        x += btn_w + gap;
    }
    auto bytes = module::build_dialog(t);
    if (!bytes) {
        for (HPROPSHEETPAGE k : sheet.pages) release(k);
        return -1;
    }
    HGLOBAL hb = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes->size()));
    std::memcpy(GlobalLock(hb), bytes->data(), bytes->size());
    // The sheet's record is found by its window from the first message on.
    static Sheet* creating = nullptr;
    creating = &sheet;
    auto proc = [](HWND h, UINT16 msg, UINT16 wp, LPARAM lp) -> BOOL16 {
        // The procedure captures nothing so that it can serve as a plain function pointer, hence
        // the static for handing over the record. The first message binds the window to it.
        if (!sheet_of(h) && creating) {
            creating->hwnd = h;
            T().sheets[h] = creating;
        }
        return SheetProc(h, msg, wp, lp);
    };
    // Taken before the sheet's first focus activates it, so the activation
    // goes back there when the sheet ends.
    const HWND was_active = GetActiveWindow();
    HWND dlg = face16::CreateDialogIndirectParam(ph->hInstance, GlobalLock(hb), ph->hwndParent, proc, 0);
    GlobalUnlock(hb);
    GlobalUnlock(hb);
    GlobalFree(hb);
    // Cleared so that no later window can be bound to this call's local record.
    creating = nullptr;
    INT16 result = -1;
    if (dlg) {
        sheet.hwnd = dlg;
        T().sheets[dlg] = &sheet;
        HWND tab = GetDlgItem(dlg, static_cast<INT16>(kSheetTabId));
        for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
            Page* p = page_of(sheet.pages[i]);
            // The cast is harmless to the title, because TCM_INSERTITEM copies the text into the
            // control's own string.
            TC_ITEM ti{TCIF_TEXT, 0, 0, const_cast<char*>(p->title.c_str()), 0, -1, 0};
            Send(tab, TCM_INSERTITEM, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(&ti));
        }
        int start = (ph->dwFlags & PSH_USEPSTARTPAGE) ? 0 : std::min<int>(ph->nStartPage, static_cast<int>(sheet.pages.size()) - 1);
        show_page(&sheet, start);
        result = dlg::ModalLoop(dlg, ph->hwndParent, was_active);
        // The answer is whether anything was applied, whichever button closed the sheet.
        result = sheet.applied ? 1 : 0;
    }
    // The record is local to this call, so its pointer must leave the table before the return. The
    // releases that follow take in the caller's handles too, which are therefore spent once the
    // sheet has run.
    T().sheets.erase(dlg);
    // Every page goes, shown or not, with its release callback.
    for (HPROPSHEETPAGE h : sheet.pages) release(h);
    return result;
}

}  // namespace win::commctrl

namespace {

using namespace win;

const module::Export kExports[] = {
    {17, "InitCommonControls", module::proc(&commctrl::InitCommonControls), commctrl_sig::InitCommonControls},
    {18, "CreatePropertySheetPage", module::proc(&commctrl::CreatePropertySheetPage), commctrl_sig::CreatePropertySheetPage},
    {19, "DestroyPropertySheetPage", module::proc(&commctrl::DestroyPropertySheetPage), commctrl_sig::DestroyPropertySheetPage},
    {20, "PropertySheet", module::proc(&commctrl::PropertySheet), commctrl_sig::PropertySheet},
};
const module::CodeDescriptor kCode{.link = "COMMCTRL", .kind = module::CodeKind::Library, .exports = kExports};
// A static object, so the library's four exports are registered during start-up, before any call
// can look them up by ordinal or name.
module::CodeRegistration reg(kCode);

}  // namespace
