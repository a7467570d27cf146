// The ComboBox class: simple, drop-down (with a real child "Edit", id 1001)
// and drop-down list, sorted, item data.
//
// The window's height in the template is the height with the list dropped;
// the window itself is the closed field (GetWindowRect), and grows to the
// dropped height while the list is down. CB_GETITEMHEIGHT(-1) is the field,
// (0) an item. CB_SETCURSEL and CB_SELECTSTRING never notify; a pick in the
// list or an arrow key in a closed list sends CBN_SELCHANGE; typing in the
// edit sends CBN_EDITUPDATE and CBN_EDITCHANGE.
#include <algorithm>
#include <cstring>

#include "platform/dialog/internal.h"

namespace win::dlg {

namespace {

// Keeps a list of items and a current index for each combo box and mirrors the current item's text
// into the field, which is either a child edit or the window's own text. Clicks, arrow keys and
// typed letters go through pick, which updates the field before it notifies; the CB_ messages set
// the index directly. Opening and closing go through drop, which resizes this same window, so the
// list is painted and hit-tested below field_height. The quiet flag holds back the edit's change
// notifications while the combo itself sets the text.
ComboState* st(HWND h) {
    auto* s = As<ComboState>(h);
    if (!s) {
        SetState(h, std::make_unique<ComboState>());
        s = As<ComboState>(h);
    }
    return s;
}

// The low two style bits hold a number, not separate flags, so they must be compared as a whole.
UINT16 kind(HWND h) { return static_cast<UINT16>(StyleOf(h) & 3); }
bool owner_draw(HWND h) { return (StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// This decides what an add message's lParam means: a text pointer, or for an owner-drawn list
// without strings a plain value kept as the item's data.
bool has_strings(HWND h) { return !owner_draw(h) || (StyleOf(h) & CBS_HASSTRINGS); }

// An index outside the list gives an empty field. The text is copied first, so the list may change
// while the edit handles its new text.
void set_field_text(HWND h, ComboState* s) {
    std::string t = s->list.cur >= 0 && s->list.cur < static_cast<int>(s->list.items.size())
                        ? s->list.items[static_cast<std::size_t>(s->list.cur)].text
                        : std::string();
    if (s->edit) {
        s->quiet = true;
        SetWindowText(s->edit, t.c_str());
        // Setting the text runs the edit's handlers, which may have destroyed the combo. The state
        // is looked up again because s would then point to freed memory.
        if (As<ComboState>(h)) s->quiet = false;
    } else if (Window* w = FindWnd(h)) {
        w->text = t;
    }
    InvalidateRect(h, nullptr, TRUE);
}

void set_height(HWND h, int height) {
    face16::RECT r{};
    Window* w = FindWnd(h);
    if (!w) return;
    // The new size needs a width too, so the present one is worked out from the window's
    // rectangle; the position arguments are ignored because of SWP_NOMOVE.
    SetWindowPos(h, 0, 0, 0, w->rect.right - w->rect.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    (void)r;
}

// The user flag tells a click or key from CB_SHOWDROPDOWN, which sends no notifications.
// CBN_DROPDOWN goes out before the window grows, so a program can still fill the list in its
// handler, or destroy the combo, hence the check after it.
void drop(HWND h, ComboState* s, bool on, bool user) {
    if (kind(h) == CBS_SIMPLE || s->dropped == on) return;
    if (on && user) Notify(h, CBN_DROPDOWN);
    if (!IsWindow(h)) return;
    s->dropped = on;
    // The open height is never below the field: 100 with a field of 22 opens to 100, while a
    // template height of 12 stays at 22.
    set_height(h, on ? std::max(s->dropped_height, s->field_height) : s->field_height);
    if (!on && user) Notify(h, CBN_CLOSEUP);
    InvalidateRect(h, nullptr, TRUE);
}

// The field is set before CBN_SELCHANGE, so the handler reads the new text. Picking the current
// item again sends no change but still closes the list. An index outside the list, such as -1 from
// a click below the last item, does nothing and leaves the list open.
void pick(HWND h, ComboState* s, int i, bool close) {
    if (i < 0 || i >= static_cast<int>(s->list.items.size())) return;
    bool changed = s->list.cur != i;
    s->list.cur = i;
    set_field_text(h, s);
    if (changed) Notify(h, CBN_SELCHANGE);
    if (close && IsWindow(h)) drop(h, s, false, true);
}

void paint(HWND h, HDC dc) {
    Window* w = FindWnd(h);
    ComboState* s = st(h);
    GRECT r = Client(h);
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_EDIT);
    HGDIOBJ oldf = s->font ? SelectObject(dc, s->font) : 0;
    GRECT field{r.left, r.top, r.right, static_cast<INT16>(r.top + s->field_height)};
    // A simple combo has no arrow, and the zero width also gives the text the whole field.
    int arrow = kind(h) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    FillRect(dc, &field, bg);
    FrameRect(dc, &field, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (arrow) {
        GRECT a{static_cast<INT16>(field.right - arrow), field.top, field.right, field.bottom};
        FillRect(dc, &a, SysBrush(COLOR_BTNFACE));
        FrameRect(dc, &a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
        // The arrow is 8 wide and 4 high around the centre of its box: a box from 84 to 100 with a
        // height of 22 gives the points 88,9, 96,9 and 92,13.
        GPOINT tri[3] = {{static_cast<INT16>(cx - 4), static_cast<INT16>(cy - 2)},
                         {static_cast<INT16>(cx + 4), static_cast<INT16>(cy - 2)},
                         {static_cast<INT16>(cx), static_cast<INT16>(cy + 2)}};
        HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
    }
    // With an edit, the child window shows the text. Otherwise it is drawn here, and DT_NOPREFIX
    // keeps an & in it as a plain character.
    if (!s->edit) {
        SetBkMode(dc, TRANSPARENT);
        GRECT t{static_cast<INT16>(field.left + 3), field.top, static_cast<INT16>(field.right - arrow - 2), field.bottom};
        if (s->focus) {
            GRECT hl{static_cast<INT16>(field.left + 2), static_cast<INT16>(field.top + 2),
                     static_cast<INT16>(field.right - arrow - 2), static_cast<INT16>(field.bottom - 2)};
            FillRect(dc, &hl, SysBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        DrawText(dc, w->text.c_str(), static_cast<INT16>(w->text.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (s->dropped || kind(h) == CBS_SIMPLE) {
        GRECT lr{r.left, static_cast<INT16>(field.bottom), r.right, r.bottom};
        FillRect(dc, &lr, bg);
        FrameRect(dc, &lr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        int ih = s->list.item_height;
        COLORREF text = GetTextColor(dc);
        for (int k = 0;; ++k) {
            int i = s->list.top + k;
            int y = lr.top + 1 + k * ih;
            // Only whole rows are drawn. With a field of 22, a window height of 100 and rows of
            // 16, the rows start at 23, 39, 55 and 71; a fifth would end at 103 and stops the
            // loop.
            if (i >= static_cast<int>(s->list.items.size()) || y + ih > lr.bottom) break;
            GRECT ir{static_cast<INT16>(lr.left + 1), static_cast<INT16>(y), static_cast<INT16>(lr.right - 1),
                     static_cast<INT16>(y + ih)};
            const ListItem& it = s->list.items[static_cast<std::size_t>(i)];
            // The parent draws the row into the same DC, selected or not, and gets the item's data
            // along with its index.
            if (owner_draw(h)) {
                DRAWITEMSTRUCT di{ODT_COMBOBOX, w->id, static_cast<UINT16>(i), ODA_DRAWENTIRE,
                                  static_cast<UINT16>(i == s->list.cur ? ODS_SELECTED : 0), h, dc, ir, it.data};
                Send(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&di));
                continue;
            }
            if (i == s->list.cur) {
                FillRect(dc, &ir, SysBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, text);
            }
            SetBkMode(dc, TRANSPARENT);
            ir.left += 2;
            DrawText(dc, it.text.c_str(), static_cast<INT16>(it.text.size()), &ir, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        }
        SetTextColor(dc, text);
    }
    if (oldf) SelectObject(dc, oldf);
}

// The list starts one pixel below the field because of its frame. With a field of 22 and rows of
// 16, y = 22 is the frame and gives -1, and y = 39 gives the second visible row. The divisor is
// kept at 1 or more.
int item_at(HWND, ComboState* s, INT16 y) {
    int ly = y - s->field_height - 1;
    if (ly < 0) return -1;
    int i = s->list.top + ly / std::max(1, s->list.item_height);
    return i < static_cast<int>(s->list.items.size()) ? i : -1;
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    ComboState* s = st(h);
    auto& items = s->list.items;
    // This is the count when the message arrives. Code that adds or removes items must ask
    // items.size() afterwards, as items refers to the live list.
    int count = static_cast<int>(items.size());
    auto valid = [&](int i) { return i >= 0 && i < count; };
    switch (msg) {
        case WM_CREATE: {
            Window* w = FindWnd(h);
            s->list.item_height = 16;
            s->field_height = s->list.item_height + 6;
            // The full height must be saved before set_height shrinks the window to the field at
            // the end of this case.
            s->dropped_height = w->rect.bottom - w->rect.top;
            if (StyleOf(h) & CBS_OWNERDRAWFIXED) {
                // The parent may change the proposed height of 16. An answer of 0 is raised to 1,
                // and the field is made 6 higher than an item.
                MEASUREITEMSTRUCT mi{ODT_COMBOBOX, w->id, 0, 0, 16, 0};
                Send(w->parent, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mi));
                s->list.item_height = std::max<int>(1, mi.itemHeight);
                s->field_height = s->list.item_height + 6;
            }
            if (kind(h) != CBS_DROPDOWNLIST) {
                DWORD es = WS_CHILD | WS_VISIBLE | ((StyleOf(h) & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
                // The edit leaves the border and the arrow free: in a window 100 wide with an
                // arrow of 16 it starts at 1 and is 83 wide, so it ends at 84, where the arrow
                // begins.
                s->edit = face16::CreateWindow("Edit", w->text.c_str(), es, 1, 1, static_cast<INT16>(w->rect.right - w->rect.left - (kind(h) == CBS_SIMPLE ? 2 : GetSystemMetrics(SM_CXVSCROLL) + 1)),
                                               static_cast<INT16>(s->field_height - 2), h, kComboEditId, w->hInstance, nullptr);
            } else {
                // Without an edit the window text is the text of the chosen item, and nothing is
                // chosen yet, so the template's text goes.
                w->text.clear();
            }
            if (kind(h) != CBS_SIMPLE) set_height(h, s->field_height);
            return 0;
        }
        // Arrow keys and characters are claimed, or the dialog would use them to move between
        // controls and for mnemonics.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_COMMAND:
            // The edit's notifications become the combo's; anything else (a
            // subclassed edit's own commands) is ignored.
            if (s->edit && static_cast<HWND>(LOWORD(lp)) == s->edit && !s->quiet) {
                if (HIWORD(lp) == EN_UPDATE) Notify(h, CBN_EDITUPDATE);
                else if (HIWORD(lp) == EN_CHANGE) Notify(h, CBN_EDITCHANGE);
            }
            return 0;
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            ListItem it;
            if (has_strings(h)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
            else it.data = static_cast<DWORD>(lp);
            // Only CB_ADDSTRING sorts; CB_INSERTSTRING keeps the position asked for. The last
            // argument of ListInsert marks a sorted list without strings, where there is no text
            // to compare.
            bool sorted = msg == CB_ADDSTRING && (StyleOf(h) & CBS_SORT);
            int r = ListInsert(s->list, msg == CB_ADDSTRING ? -1 : static_cast<INT16>(wp), std::move(it), sorted, h,
                               sorted && !has_strings(h));
            if (r == LB_ERRSPACE) {
                Notify(h, static_cast<UINT16>(CBN_ERRSPACE));
                return CB_ERRSPACE;
            }
            InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case CB_DELETESTRING: {
            int i = static_cast<INT16>(wp);
            if (!valid(i)) return CB_ERR;
            items.erase(items.begin() + i);
            // The index follows its item: with item 3 current, deleting item 1 makes it 2.
            // Deleting the current item leaves none chosen.
            if (s->list.cur == i) s->list.cur = -1;
            else if (s->list.cur > i) --s->list.cur;
            InvalidateRect(h, nullptr, TRUE);
            // The answer is the number of items left, so it is taken from the list and not from
            // count.
            return static_cast<LRESULT>(items.size());
        }
        case CB_RESETCONTENT:
            items.clear();
            s->list.cur = -1;
            s->list.top = 0;
            set_field_text(h, s);
            return CB_OKAY;
        case CB_GETCOUNT: return count;
        case CB_GETCURSEL: return valid(s->list.cur) ? s->list.cur : CB_ERR;
        case CB_SETCURSEL: {
            INT16 i = static_cast<INT16>(wp);
            // An index outside the list, such as -1, clears the choice and the field; the answer
            // is then CB_ERR although the message did its work.
            s->list.cur = valid(i) ? i : -1;
            set_field_text(h, s);
            return valid(i) ? i : CB_ERR;
        }
        case CB_SELECTSTRING: {
            int i = ListFind(s->list, static_cast<INT16>(wp), lp ? reinterpret_cast<const char*>(lp) : "", false);
            // A failed search leaves the current item and the field as they were.
            if (i < 0) return CB_ERR;
            s->list.cur = i;
            set_field_text(h, s);
            return i;
        }
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return ListFind(s->list, static_cast<INT16>(wp), lp ? reinterpret_cast<const char*>(lp) : "",
                            msg == CB_FINDSTRINGEXACT);
        case CB_GETLBTEXT: return ListGetText(s->list, static_cast<INT16>(wp), lp, has_strings(h), CB_ERR);
        case CB_GETLBTEXTLEN: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i)) return CB_ERR;
            return static_cast<LRESULT>(items[static_cast<std::size_t>(i)].text.size());
        }
        case CB_GETITEMDATA: {
            INT16 i = static_cast<INT16>(wp);
            return valid(i) ? static_cast<LRESULT>(items[static_cast<std::size_t>(i)].data) : CB_ERR;
        }
        case CB_SETITEMDATA: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i)) return CB_ERR;
            items[static_cast<std::size_t>(i)].data = static_cast<DWORD>(lp);
            return CB_OKAY;
        }
        case CB_GETITEMHEIGHT: return static_cast<INT16>(wp) == -1 ? s->field_height : s->list.item_height;
        case CB_SETITEMHEIGHT:
            // The low word -1 means the field, other values the items. Heights are at least 1.
            // While the list is down the window keeps its size, and a new field height takes
            // effect when it closes.
            if (static_cast<INT16>(wp) == -1) s->field_height = std::max(1, static_cast<int>(LOWORD(lp)));
            else s->list.item_height = std::max(1, static_cast<int>(LOWORD(lp)));
            if (!s->dropped && kind(h) != CBS_SIMPLE) set_height(h, s->field_height);
            return CB_OKAY;
        case CB_SHOWDROPDOWN: drop(h, s, wp != 0, false); return TRUE;
        case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
        // The answer is the rectangle with the list down even while it is closed: a window at top
        // 50 with a dropped height of 100 gives a bottom of 150.
        case CB_GETDROPPEDCONTROLRECT: {
            if (!lp) return CB_ERR;
            face16::RECT r{};
            face16::GetWindowRect(h, &r);
            auto* out = reinterpret_cast<GRECT*>(lp);
            *out = GRECT{r.left, static_cast<INT16>(r.top), r.right, static_cast<INT16>(r.top + std::max(s->dropped_height, s->field_height))};
            return CB_OKAY;
        }
        case CB_LIMITTEXT:
            if (s->edit) Send(s->edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_GETEDITSEL: return s->edit ? Send(s->edit, EM_GETSEL, 0, 0) : CB_ERR;
        // The range is passed on in lParam, start in the low word and end in the high word.
        case CB_SETEDITSEL: return s->edit ? Send(s->edit, EM_SETSEL, 0, lp) : CB_ERR;
        case WM_SETTEXT: {
            if (s->edit) {
                // The edit would otherwise report this change as if the user had typed it.
                s->quiet = true;
                SetWindowText(s->edit, lp ? reinterpret_cast<const char*>(lp) : "");
                if (As<ComboState>(h)) s->quiet = false;
            }
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_GETTEXT:
            // What the user has typed is in the edit, so it answers for the text; the window's own
            // copy may be older.
            if (s->edit) return Send(s->edit, WM_GETTEXT, wp, lp);
            return DefWindowProc(h, msg, wp, lp);
        case WM_GETTEXTLENGTH:
            if (s->edit) return Send(s->edit, WM_GETTEXTLENGTH, wp, lp);
            return DefWindowProc(h, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            INT16 y = static_cast<INT16>(HIWORD(lp));
            if (s->dropped || kind(h) == CBS_SIMPLE) {
                // Below the field the click picks an item, which also closes a drop-down list. On
                // the field it closes an open list, and a simple combo has nothing to close.
                if (y >= s->field_height) {
                    int i = item_at(h, s, y);
                    pick(h, s, i, kind(h) != CBS_SIMPLE);
                    if (msg == WM_LBUTTONDBLCLK && kind(h) == CBS_SIMPLE) Notify(h, CBN_DBLCLK);
                    return 0;
                }
                if (kind(h) != CBS_SIMPLE) drop(h, s, false, true);
                return 0;
            }
            // Focus in the child edit counts as the combo's own, so it is not moved away. The
            // check that follows is needed because moving the focus can run code that destroys the
            // combo.
            if (GetFocus() != h && !(s->edit && GetFocus() == s->edit)) SetFocus(h);
            if (IsWindow(h)) drop(h, s, true, true);
            return 0;
        }
        case WM_KEYDOWN: {
            INT16 vk = static_cast<INT16>(wp);
            // GetKeyState is negative while the key is down, so Alt with an arrow toggles the list
            // just as F4 does, and does not move the choice.
            if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && GetKeyState(VK_MENU) < 0)) {
                drop(h, s, !s->dropped, true);
                return 0;
            }
            int i = s->list.cur;
            switch (vk) {
                case VK_UP: i = std::max(0, i - 1); break;
                // The index stops at the ends. With nothing chosen, -1, both Up and Down give 0;
                // at the last item Down gives the same index, and pick sends no change. An empty
                // list is kept from pick by the count test below.
                case VK_DOWN: i = std::min(count - 1, i + 1); break;
                case VK_HOME: i = 0; break;
                case VK_END: i = count - 1; break;
                case VK_RETURN:
                    if (s->dropped) drop(h, s, false, true);
                    return 0;
                case VK_ESCAPE:
                    if (s->dropped) drop(h, s, false, true);
                    return 0;
                default: return 0;
            }
            if (count > 0) pick(h, s, i, false);
            return 0;
        }
        case WM_CHAR: {
            if (s->edit) return Send(s->edit, WM_CHAR, wp, lp);
            unsigned char ch = static_cast<unsigned char>(wp);
            // Control characters and the space do not search. A hit goes through pick, so a letter
            // that finds the current item again sends no CBN_SELCHANGE.
            if (ch <= ' ') return 0;
            int i = ListFind(s->list, s->list.cur, std::string(1, static_cast<char>(ch)), false);
            if (i >= 0) pick(h, s, i, false);
            return 0;
        }
        case WM_SETFOCUS:
            s->focus = true;
            if (s->edit) {
                // Handing the focus on makes the combo lose it again at once; WM_KILLFOCUS knows
                // this case by wp and returns early, so the focus flag stays set and no
                // CBN_KILLFOCUS goes out.
                SetFocus(s->edit);
                Send(s->edit, EM_SETSEL, 0, static_cast<LPARAM>(MAKELONG(0, 0xFFFF)));
            }
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (s->edit && wp == s->edit) return 0;
            s->focus = false;
            // The list closes first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
            if (s->dropped) drop(h, s, false, true);
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, CBN_KILLFOCUS);
            return 0;
        case WM_CANCELMODE:
            if (s->dropped) drop(h, s, false, true);
            return 0;
        case WM_SETFONT: {
            s->font = wp;
            if (s->edit) Send(s->edit, WM_SETFONT, wp, lp);
            // A fixed owner-drawn combo keeps its measured heights. For the others the font sets
            // them: a text height of 13 gives items of 13, a field of 19 and an edit of 17.
            if (!(StyleOf(h) & CBS_OWNERDRAWFIXED)) {
                HDC dc = GetDC(h);
                if (wp) SelectObject(dc, wp);
                TEXTMETRIC tm{};
                GetTextMetrics(dc, &tm);
                ReleaseDC(h, dc);
                s->list.item_height = tm.tmHeight;
                s->field_height = tm.tmHeight + 6;
                if (s->edit) {
                    Window* e = FindWnd(s->edit);
                    e->rect.bottom = e->rect.top + s->field_height - 2;
                }
                if (!s->dropped && kind(h) != CBS_SIMPLE) set_height(h, s->field_height);
            }
            return 0;
        }
        case WM_GETFONT: return s->font;
        // Painting fills the field and the visible list itself, so erasing first would only add
        // flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            face16::PAINTSTRUCT ps{};
            HDC dc = face16::BeginPaint(h, &ps);
            if (dc) paint(h, dc);
            face16::EndPaint(h, &ps);
            return 0;
        }
        case WM_NCDESTROY:
            // This frees the state, so s and items must not be used after it.
            DropState(h);
            return DefWindowProc(h, msg, wp, lp);
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace win::dlg
