// The ListBox class (single, multiple and extended selection, sorted,
// owner-drawn fixed with and without strings, item data) and the list
// operations it shares with the ComboBox class.
//
// Programmatic selection (LB_SETSEL, LB_SETCURSEL, LB_SELECTSTRING) never
// notifies; clicks and keys send LBN_SELCHANGE and LBN_DBLCLK, with
// LBS_NOTIFY only. Sorted lists order by the cp1252 bytes after AnsiUpper,
// unsigned; an item equal to existing ones goes after them.
#include <algorithm>
#include <cstring>

#include "platform/dialog/internal.h"
#include "platform/kernel/inject.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"

namespace win::dlg {

namespace {

// Holds the single fault point that ListInsert asks. As a function-local static it is built on
// first use, so the reset hook and FailListInsertAt can reach it whatever the order of static
// initialisation.
FaultPoint& insert_fault() {
    static FaultPoint f;
    return f;
}
// Assigning a fresh FaultPoint disarms a failure that was set but not yet reached, so it can't
// leak past a reset.
void reset_fault() { insert_fault() = FaultPoint{}; }
ResetRegistration reset_hook(&reset_fault);

// At most this many items: indices stay positive 16-bit numbers.
constexpr std::size_t kMaxItems = 32767;

}  // namespace

// Compares byte by byte after AnsiUpper. The casts to unsigned char keep bytes from 0x80 up above
// ASCII, where a signed char would sort them first. When one text is a prefix of the other the
// shorter comes first: "ab" against "ABC" gives -1, and "ab" against "AB" gives 0.
int ListCompare(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(AnsiUpper(a[i])), y = static_cast<unsigned char>(AnsiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Inserts an item; the index, or LB_ERRSPACE. `at` -1 appends; `sorted` finds the place.
int ListInsert(ListData& l, int at, ListItem item, bool sorted, HWND owner, bool compare_items) {
    // The size is tested first, so a full list returns without asking the fault point.
    if (l.items.size() >= kMaxItems || insert_fault().hit()) return LB_ERRSPACE;
    std::size_t pos = l.items.size();
    if (sorted) {
        pos = 0;
        // A linear scan that stops at the first item greater than the new one. Adding "b" to "a",
        // "B", "c" passes "a" (-1) and "B" (0) and stops at "c", so the result is 2. It relies on
        // the items already being in order.
        while (pos < l.items.size()) {
            int c;
            if (compare_items) {
                // Looked up again on each round, because the parent's WM_COMPAREITEM handler runs
                // between rounds.
                Window* w = FindWnd(owner);
                COMPAREITEMSTRUCT ci{};
                ci.CtlType = ClassIs(owner, "ComboBox") ? ODT_COMBOBOX : ODT_LISTBOX;
                ci.CtlID = w ? w->id : 0;
                ci.hwndItem = owner;
                ci.itemID1 = static_cast<UINT16>(pos);
                ci.itemData1 = l.items[pos].data;
                // The new item has no index yet, so it goes out as 0xFFFF and only its data
                // identifies it to the parent.
                ci.itemID2 = 0xFFFF;
                ci.itemData2 = item.data;
                // The cast to INT16 keeps a negative 16-bit answer negative: 0xFFFF in the low
                // word becomes -1, not 65535, which would end the scan too early.
                c = static_cast<INT16>(Send(w ? w->parent : 0, WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
            } else {
                c = ListCompare(l.items[pos].text, item.text);
            }
            if (c > 0) break;
            ++pos;
        }
    } else if (at >= 0) {
        // An index equal to the size is allowed and appends. Beyond that the answer is LB_ERR, not
        // LB_ERRSPACE, so ListBoxProc sends no out-of-space notification for it.
        if (static_cast<std::size_t>(at) > l.items.size()) return LB_ERR;
        pos = static_cast<std::size_t>(at);
    }
    l.items.insert(l.items.begin() + static_cast<long>(pos), std::move(item));
    // Keeps the selection or caret on the same item: with cur 2, an insertion at 1 or 2 makes it
    // 3, and one at 3 leaves it. A cur of -1 is below any position and stays -1.
    if (l.cur >= static_cast<int>(pos)) ++l.cur;
    return static_cast<int>(pos);
}

LRESULT ListGetText(const ListData& l, int i, LPARAM buffer, bool hasStrings, LRESULT error) {
    if (i < 0 || i >= static_cast<int>(l.items.size()) || !buffer) return error;
    const ListItem& it = l.items[static_cast<std::size_t>(i)];
    if (!hasStrings) {
        // memcpy puts no alignment demand on the caller's buffer.
        std::memcpy(reinterpret_cast<void*>(buffer), &it.data, sizeof(DWORD));
        return sizeof(DWORD);
    }
    // The terminator is copied but not counted: "abc" writes 4 bytes and returns 3, so the buffer
    // needs one byte more than the text length.
    std::memcpy(reinterpret_cast<char*>(buffer), it.text.c_str(), it.text.size() + 1);
    return static_cast<LRESULT>(it.text.size());
}

// Searches in a circle starting behind `after`, so the item at `after` is tried last. With 5 items
// and `after` 3 the order is 4, 0, 1, 2, 3. An `after` of -1, or one out of range, starts at item
// 0. Without `exact` the text only has to be a prefix, and an empty text matches the first item
// tried.
int ListFind(const ListData& l, int after, const std::string& text, bool exact) {
    int n = static_cast<int>(l.items.size());
    if (n == 0) return LB_ERR;
    int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        const std::string& t = l.items[static_cast<std::size_t>(i)].text;
        // The length test comes first so that substr yields exactly as many characters as `text`
        // has; ListCompare then makes the prefix match ignore case.
        if (exact ? ListCompare(t, text) == 0
                  : (t.size() >= text.size() && ListCompare(t.substr(0, text.size()), text) == 0))
            return i;
    }
    return LB_ERR;
}

// Arms the fault point inside ListInsert, so an insertion into any list that goes through that
// routine counts, not just those of this class.
void FailListInsertAt(int nth) { insert_fault().fail_nth(nth, 1); }

namespace {

// Gives the window's state, creating it on first use, so a message that arrives before WM_CREATE
// already finds one. SetState takes ownership; the pointer returned here is only borrowed and dies
// with DropState.
ListBoxState* st(HWND h) {
    auto* s = As<ListBoxState>(h);
    if (!s) {
        SetState(h, std::make_unique<ListBoxState>());
        s = As<ListBoxState>(h);
    }
    return s;
}

DWORD style(HWND h) { return StyleOf(h); }
bool multi(HWND h) { return (style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool owner_draw(HWND h) { return (style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Decides whether the LPARAM of an insertion is a text pointer or a bare 32-bit value. An
// owner-drawn list without LBS_HASSTRINGS keeps only ListItem::data and leaves the text empty.
bool has_strings(HWND h) { return !owner_draw(h) || (style(h) & LBS_HASSTRINGS); }

// Counts whole rows only: a client height of 50 with items of 16 gives 3. Both lower bounds of 1
// matter: one prevents division by zero, the other keeps paging and scrolling moving in a very low
// window.
int visible_rows(HWND h, const ListBoxState* s) {
    GRECT r = Client(h);
    return std::max(1, (r.bottom - r.top) / std::max(1, s->list.item_height));
}

// Scrolls as little as possible. With 3 rows and top 0, item 5 makes top 3, so items 3 to 5 show;
// an item above the view becomes the top one.
void ensure_visible(HWND h, ListBoxState* s, int i) {
    int rows = visible_rows(h, s);
    if (i < s->list.top) s->list.top = i;
    else if (i >= s->list.top + rows) s->list.top = i - rows + 1;
    if (s->list.top < 0) s->list.top = 0;
}

// Does nothing while WM_SETREDRAW has drawing switched off; switching it on again invalidates the
// whole window, which picks up the changes made meanwhile. It uses As and not st, so it never
// creates state for a window that has none.
void redraw(HWND h) {
    if (ListBoxState* s = As<ListBoxState>(h); s && !s->redraw) return;
    InvalidateRect(h, nullptr, TRUE);
}

void notify(HWND h, UINT16 code) {
    if (style(h) & LBS_NOTIFY) Notify(h, code);
}

// Asks the parent for the row height of an LBS_OWNERDRAWFIXED list; other lists keep the height
// they have. The height is preset to 16, so a parent that doesn't fill it in leaves that value.
void measure(HWND h, ListBoxState* s) {
    Window* w = FindWnd(h);
    if (!w) return;
    if (style(h) & LBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mi{};
        mi.CtlType = ODT_LISTBOX;
        mi.CtlID = w->id;
        mi.itemID = 0;
        GRECT r = Client(h);
        mi.itemWidth = static_cast<UINT16>(r.right - r.left);
        mi.itemHeight = 16;
        Send(w->parent, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mi));
        s->list.item_height = std::max<int>(1, mi.itemHeight);
    }
}

// Turns a client y into an item index: with top 2 and height 16, y 40 gives 2 + 2 = 4. Below the
// last item the result is -1, which user_select rejects.
int item_from_y(HWND, ListBoxState* s, INT16 y) {
    int i = s->list.top + y / std::max(1, s->list.item_height);
    return (i >= 0 && i < static_cast<int>(s->list.items.size())) ? i : -1;
}

// Tells the parent of an owner-drawn list that an item is gone. Callers take the item out of the
// list first and pass their own copy, so a handler that queries the list no longer sees it.
void delete_item_message(HWND h, const ListItem& it, int index) {
    if (!owner_draw(h)) return;
    Window* w = FindWnd(h);
    DELETEITEMSTRUCT di{ODT_LISTBOX, w->id, static_cast<UINT16>(index), h, it.data};
    Send(w->parent, WM_DELETEITEM, w->id, reinterpret_cast<LPARAM>(&di));
}

// What a click or key does to the selection; true when it changed.
bool user_select(HWND h, ListBoxState* s, int i, bool toggle_key, bool shift, bool ctrl) {
    auto& items = s->list.items;
    if (i < 0 || i >= static_cast<int>(items.size())) return false;
    // This local hides the function st() for the rest of the body; here `st` means the style bits.
    DWORD st = style(h);
    bool changed = false;
    if (st & LBS_EXTENDEDSEL) {
        // Shift selects from the anchor to i and leaves the anchor alone, so the next Shift click
        // spans from the same place. With anchor 2, a click on 5 selects 2 to 5, and a following
        // one on 3 shrinks that to 2 to 3. With Ctrl as well, items outside the range keep their
        // state.
        if (shift && s->list.anchor >= 0) {
            int a = std::min(s->list.anchor, i), b = std::max(s->list.anchor, i);
            for (int k = 0; k < static_cast<int>(items.size()); ++k) {
                bool want = (k >= a && k <= b) || (ctrl && items[static_cast<std::size_t>(k)].sel);
                if (items[static_cast<std::size_t>(k)].sel != want) items[static_cast<std::size_t>(k)].sel = want, changed = true;
            }
        } else if (ctrl) {
            items[static_cast<std::size_t>(i)].sel = !items[static_cast<std::size_t>(i)].sel;
            s->list.anchor = i;
            changed = true;
        } else {
            for (int k = 0; k < static_cast<int>(items.size()); ++k) {
                bool want = k == i;
                if (items[static_cast<std::size_t>(k)].sel != want) items[static_cast<std::size_t>(k)].sel = want, changed = true;
            }
            s->list.anchor = i;
        }
        s->list.cur = i;
    } else if (st & LBS_MULTIPLESEL) {
        // Without toggle_key only the caret moves and the result stays false, so the caller sends
        // no LBN_SELCHANGE.
        if (toggle_key) {
            items[static_cast<std::size_t>(i)].sel = !items[static_cast<std::size_t>(i)].sel;
            changed = true;
        }
        s->list.cur = i;
    } else {
        // In a single-selection list cur itself is the selection; choosing the selected item again
        // is no change and isn't notified.
        if (s->list.cur != i) changed = true;
        s->list.cur = i;
    }
    ensure_visible(h, s, i);
    redraw(h);
    return changed;
}

void paint(HWND h, HDC dc) {
    Window* w = FindWnd(h);
    ListBoxState* s = st(h);
    GRECT r = Client(h);
    // Must come before the colours are read below: a parent answering WM_CTLCOLOR may set the text
    // and background colours in this DC.
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_LISTBOX);
    FillRect(dc, &r, bg);
    if (w->style & WS_BORDER) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HGDIOBJ oldf = s->font ? SelectObject(dc, s->font) : 0;
    int ih = s->list.item_height;
    int rows = visible_rows(h, s);
    COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    // Goes one row past the whole rows so that a partly visible last row is drawn too.
    for (int k = 0; k <= rows; ++k) {
        int i = s->list.top + k;
        if (i >= static_cast<int>(s->list.items.size())) break;
        const ListItem& it = s->list.items[static_cast<std::size_t>(i)];
        // Multiple and extended lists keep the selection in each item's flag, single ones only in
        // cur; reading the wrong one would highlight the caret instead of the selection.
        bool sel = multi(h) ? it.sel : i == s->list.cur;
        GRECT ir{static_cast<INT16>(r.left + 1), static_cast<INT16>(r.top + 1 + k * ih), static_cast<INT16>(r.right - 1),
                 static_cast<INT16>(r.top + 1 + (k + 1) * ih)};
        if (owner_draw(h)) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_LISTBOX;
            di.CtlID = w->id;
            di.itemID = static_cast<UINT16>(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = static_cast<UINT16>((sel ? ODS_SELECTED : 0) | (s->focus && i == s->list.cur ? ODS_FOCUS : 0));
            di.hwndItem = h;
            di.hDC = dc;
            di.rcItem = ir;
            di.itemData = it.data;
            Send(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&di));
            // The parent draws the whole item, including its selected and focus look, so the
            // standard drawing below is skipped.
            continue;
        }
        if (sel) {
            HBRUSH hb = SysBrush(COLOR_HIGHLIGHT);
            FillRect(dc, &ir, hb);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // Needed after a highlighted row, which left the highlight text colour in the DC.
            SetTextColor(dc, text);
        }
        // Lets the highlight or background fill show behind the letters.
        SetBkMode(dc, TRANSPARENT);
        GRECT tr = ir;
        tr.left += 2;
        DrawText(dc, it.text.c_str(), static_cast<INT16>(it.text.size()), &tr,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
        if (s->focus && i == s->list.cur) DrawFocusRect(dc, &ir);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    if (oldf) SelectObject(dc, oldf);
}

int selected_count(const ListBoxState* s) {
    int n = 0;
    for (auto& it : s->list.items) n += it.sel;
    return n;
}

}  // namespace

// The window procedure of the class. `items` refers into the state, while `count` is a snapshot
// from entry, so code that runs after an insertion or deletion must measure the list again.
// Handlers that send to the parent can find the list changed or destroyed when the call returns.
LRESULT ListBoxProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    ListBoxState* s = st(h);
    auto& items = s->list.items;
    int count = static_cast<int>(items.size());
    auto valid = [&](int i) { return i >= 0 && i < count; };
    switch (msg) {
        case WM_CREATE:
            s->list.item_height = 16;
            // An owner-drawn fixed list asks its parent now: before WM_INITDIALOG.
            measure(h, s);
            return 0;
        // Tells the dialog manager to leave arrow keys and characters to the list instead of using
        // them for navigation and mnemonics.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            ListItem it;
            if (has_strings(h)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
            else it.data = static_cast<DWORD>(lp);
            // Only LB_ADDSTRING sorts; LB_INSERTSTRING keeps to its index even in an LBS_SORT
            // list, and -1 there appends. A sorted list without strings has no text to compare, so
            // ListInsert asks the parent instead.
            bool sorted = msg == LB_ADDSTRING && (style(h) & LBS_SORT);
            int r = ListInsert(s->list, msg == LB_ADDSTRING ? -1 : static_cast<INT16>(wp), std::move(it), sorted, h,
                               sorted && !has_strings(h));
            // Calls Notify directly, so the parent hears of a failed insertion even without
            // LBS_NOTIFY.
            if (r == LB_ERRSPACE) Notify(h, static_cast<UINT16>(LBN_ERRSPACE));
            else redraw(h);
            return r;
        }
        case LB_DELETESTRING: {
            int i = static_cast<INT16>(wp);
            if (!valid(i)) return LB_ERR;
            // Copied before the erase, because WM_DELETEITEM still has to carry the item's data.
            ListItem gone = items[static_cast<std::size_t>(i)];
            items.erase(items.begin() + i);
            // Deleting the current item leaves none current; deleting one before it shifts the
            // index down, so cur 4 becomes 3 when item 2 goes.
            if (s->list.cur == i) s->list.cur = -1;
            else if (s->list.cur > i) --s->list.cur;
            delete_item_message(h, gone, i);
            redraw(h);
            // The state is looked up afresh because the WM_DELETEITEM handler may have destroyed
            // the list; then the answer is 0.
            return static_cast<LRESULT>(As<ListBoxState>(h) ? As<ListBoxState>(h)->list.items.size() : 0);
        }
        case LB_RESETCONTENT: {
            // The items are moved out and the list reset before the parent is told, so a handler
            // that queries the list finds it empty. The clear() is needed since a moved-from
            // vector has no guaranteed content.
            std::vector<ListItem> gone = std::move(items);
            items.clear();
            s->list.cur = -1;
            s->list.top = 0;
            s->list.anchor = -1;
            for (std::size_t i = 0; i < gone.size(); ++i) delete_item_message(h, gone[i], static_cast<int>(i));
            redraw(h);
            return 0;
        }
        case LB_SETSEL: {
            if (!multi(h)) return LB_ERR;
            INT16 i = static_cast<INT16>(LOWORD(lp));
            // An index of -1 sets or clears every item and leaves the caret where it is.
            if (i == -1) {
                for (auto& it : items) it.sel = wp != 0;
            } else {
                if (!valid(i)) return LB_ERR;
                items[static_cast<std::size_t>(i)].sel = wp != 0;
                s->list.cur = i;
            }
            redraw(h);
            return 0;
        }
        case LB_SETCURSEL: {
            if (multi(h)) return LB_ERR;
            INT16 i = static_cast<INT16>(wp);
            // Clearing the selection with -1 succeeds but still answers LB_ERR, the same value as
            // for a bad index.
            if (i == -1) {
                s->list.cur = -1;
                redraw(h);
                return LB_ERR;
            }
            if (!valid(i)) return LB_ERR;
            s->list.cur = i;
            ensure_visible(h, s, i);
            redraw(h);
            return i;
        }
        case LB_GETSEL: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i)) return LB_ERR;
            return multi(h) ? items[static_cast<std::size_t>(i)].sel : (i == s->list.cur ? 1 : 0);
        }
        // In a multiple or extended list this is the caret, not a selected item.
        case LB_GETCURSEL: return multi(h) ? s->list.cur : (valid(s->list.cur) ? s->list.cur : LB_ERR);
        case LB_GETTEXT: return ListGetText(s->list, static_cast<INT16>(wp), lp, has_strings(h), LB_ERR);
        case LB_GETTEXTLEN: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i)) return LB_ERR;
            // Without strings the length is that of the DWORD which LB_GETTEXT copies.
            return has_strings(h) ? static_cast<LRESULT>(items[static_cast<std::size_t>(i)].text.size()) : 4;
        }
        case LB_GETCOUNT: return count;
        case LB_SELECTSTRING: {
            if (multi(h)) return LB_ERR;
            int i = ListFind(s->list, static_cast<INT16>(wp), lp ? reinterpret_cast<const char*>(lp) : "", false);
            if (i < 0) return LB_ERR;
            s->list.cur = i;
            ensure_visible(h, s, i);
            redraw(h);
            return i;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            // A list without strings is searched by item data, from item 0 whatever wp says, and
            // both messages then behave alike.
            if (!has_strings(h)) {
                for (int i = 0; i < count; ++i)
                    if (items[static_cast<std::size_t>(i)].data == static_cast<DWORD>(lp)) return i;
                return LB_ERR;
            }
            return ListFind(s->list, static_cast<INT16>(wp), lp ? reinterpret_cast<const char*>(lp) : "",
                            msg == LB_FINDSTRINGEXACT);
        case LB_GETTOPINDEX: return s->list.top;
        case LB_SETTOPINDEX: {
            INT16 i = static_cast<INT16>(wp);
            // Index 0 is accepted for an empty list, so a program may reset the top without
            // checking the count.
            if (!valid(i) && !(i == 0 && count == 0)) return LB_ERR;
            s->list.top = i;
            redraw(h);
            return 0;
        }
        case LB_GETSELCOUNT: return multi(h) ? selected_count(s) : LB_ERR;
        case LB_GETSELITEMS: {
            if (!multi(h)) return LB_ERR;
            auto* out = reinterpret_cast<INT16*>(lp);
            int n = 0;
            // Stops after wp entries, the room in the caller's array. With a null array it only
            // counts, up to the same limit.
            for (int i = 0; i < count && n < static_cast<int>(wp); ++i)
                if (items[static_cast<std::size_t>(i)].sel) {
                    if (out) out[n] = static_cast<INT16>(i);
                    ++n;
                }
            return n;
        }
        case LB_SELITEMRANGE: {
            if (!multi(h)) return LB_ERR;
            int a = LOWORD(lp), b = HIWORD(lp);
            // The two ends may come in either order, and the part past the last item is ignored: 5
            // and 2 in a list of 4 touch items 2 and 3.
            for (int i = std::min(a, b); i <= std::max(a, b) && i < count; ++i) items[static_cast<std::size_t>(i)].sel = wp != 0;
            redraw(h);
            return 0;
        }
        case LB_GETITEMDATA: {
            INT16 i = static_cast<INT16>(wp);
            return valid(i) ? static_cast<LRESULT>(items[static_cast<std::size_t>(i)].data) : LB_ERR;
        }
        case LB_SETITEMDATA: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i)) return LB_ERR;
            items[static_cast<std::size_t>(i)].data = static_cast<DWORD>(lp);
            return 0;
        }
        case LB_GETITEMRECT: {
            INT16 i = static_cast<INT16>(wp);
            if (!valid(i) || !lp) return LB_ERR;
            GRECT r = Client(h);
            auto* out = reinterpret_cast<GRECT*>(lp);
            out->left = r.left;
            out->right = r.right;
            // Relative to the top item, so an item scrolled off above has a negative top: item 1
            // with top 3 and height 16 gives -32.
            out->top = static_cast<INT16>((i - s->list.top) * s->list.item_height);
            out->bottom = static_cast<INT16>(out->top + s->list.item_height);
            return 0;
        }
        case LB_SETCARETINDEX:
            if (!valid(static_cast<INT16>(wp))) return LB_ERR;
            // Caret and single selection share cur, so in a single-selection list this moves the
            // selection as well.
            s->list.cur = static_cast<INT16>(wp);
            redraw(h);
            return 0;
        case LB_GETCARETINDEX: return s->list.cur;
        case LB_SETITEMHEIGHT:
            s->list.item_height = std::max(1, static_cast<int>(LOWORD(lp)));
            redraw(h);
            return 0;
        case LB_GETITEMHEIGHT: return s->list.item_height;
        case LB_SETTABSTOPS: return TRUE;
        case WM_SETREDRAW:
            s->redraw = wp != 0;
            if (s->redraw) InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // Taking the focus runs handlers that may destroy the list, hence the IsWindow test
            // that follows.
            if (GetFocus() != h) SetFocus(h);
            if (!IsWindow(h)) return 0;
            int i = item_from_y(h, s, static_cast<INT16>(HIWORD(lp)));
            // The press before it has already selected the item, so a double click only notifies,
            // and only when it hits an item.
            if (msg == WM_LBUTTONDBLCLK) {
                if (i >= 0) notify(h, LBN_DBLCLK);
                return 0;
            }
            bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
            if (user_select(h, s, i, true, shift, ctrl)) notify(h, LBN_SELCHANGE);
            // The LBN_SELCHANGE handler may have destroyed the window, and the state with it; only
            // a live one takes the capture.
            if (IsWindow(h)) {
                SetCapture(h);
                s->captured = true;
            }
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            if (s->captured) {
                // Cleared before ReleaseCapture, so a message arriving during the release finds
                // nothing left to do. The capture is given up only if this window still holds it.
                s->captured = false;
                if (GetCapture() == h) ReleaseCapture();
            }
            return 0;
        case WM_KEYDOWN: {
            // With no current item (-1), Up and Down both lead to item 0. In an empty list some
            // keys compute -1 or 0, which the count test after the switch discards.
            int i = s->list.cur;
            int rows = visible_rows(h, s);
            switch (static_cast<INT16>(wp)) {
                case VK_UP: i = std::max(0, i - 1); break;
                case VK_DOWN: i = std::min(count - 1, i + 1); break;
                case VK_HOME: i = 0; break;
                case VK_END: i = count - 1; break;
                case VK_PRIOR: i = std::max(0, i - rows); break;
                case VK_NEXT: i = std::min(count - 1, i + rows); break;
                case VK_SPACE:
                    if (style(h) & LBS_MULTIPLESEL) {
                        if (user_select(h, s, std::max(0, i), true, false, false)) notify(h, LBN_SELCHANGE);
                    }
                    return 0;
                default: return 0;
            }
            if (count == 0) return 0;
            bool shift = GetKeyState(VK_SHIFT) < 0;
            // In an LBS_MULTIPLESEL list the keys only move the caret, through the comma
            // expression ending in false, and Space toggles. In the other kinds the selection
            // follows the caret, and Shift extends it in extended lists.
            bool changed = (style(h) & LBS_MULTIPLESEL) ? (s->list.cur = i, ensure_visible(h, s, i), redraw(h), false)
                                                        : user_select(h, s, i, false, shift, false);
            if (changed) notify(h, LBN_SELCHANGE);
            return 0;
        }
        case WM_CHAR: {
            // A letter selects the next item that starts with it.
            unsigned char ch = static_cast<unsigned char>(wp);
            if (ch <= ' ' || !has_strings(h)) return 0;
            // Starting behind the current item makes a repeated letter cycle: in "Bar", "Baz",
            // "Cat" with "Bar" current, "b" selects "Baz" and the next "b" wraps round to "Bar".
            int i = ListFind(s->list, s->list.cur, std::string(1, static_cast<char>(ch)), false);
            if (i >= 0 && user_select(h, s, i, false, false, false)) notify(h, LBN_SELCHANGE);
            return 0;
        }
        case WM_SETFOCUS:
            s->focus = true;
            redraw(h);
            notify(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            redraw(h);
            notify(h, LBN_KILLFOCUS);
            return 0;
        case WM_SETFONT: {
            s->font = wp;
            // The row height follows the font, except in a fixed owner-drawn list, whose height
            // came from WM_MEASUREITEM. With a font of 0 the DC's own font is measured.
            if (!(style(h) & LBS_OWNERDRAWFIXED)) {
                HDC dc = GetDC(h);
                if (wp) SelectObject(dc, wp);
                TEXTMETRIC tm{};
                GetTextMetrics(dc, &tm);
                ReleaseDC(h, dc);
                s->list.item_height = tm.tmHeight;
            }
            if (LOWORD(lp)) redraw(h);
            return 0;
        }
        case WM_GETFONT: return s->font;
        // Claims the background as erased; paint fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            face16::PAINTSTRUCT ps{};
            HDC dc = face16::BeginPaint(h, &ps);
            if (dc) paint(h, dc);
            face16::EndPaint(h, &ps);
            return 0;
        }
        case WM_NCDESTROY: {
            // Owner-drawn items are reported gone.
            std::vector<ListItem> gone = std::move(items);
            for (std::size_t i = 0; i < gone.size(); ++i) delete_item_message(h, gone[i], static_cast<int>(i));
            // Frees what s and items refer to, so neither may be used after this. It must follow
            // the WM_DELETEITEM loop, whose handlers may still send messages to this window and
            // would otherwise make st() create new state.
            DropState(h);
            return DefWindowProc(h, msg, wp, lp);
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace win::dlg
