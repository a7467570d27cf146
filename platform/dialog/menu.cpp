// Menus (menu bars, popups, the system menu of each window) and accelerator
// tables.
//
// A menu loaded from a resource is the loader's record until first used;
// then it becomes a menu of this table under the same handle. GetSystemMenu
// gives each window its own modifiable copy of the default system menu; the
// state calls return the previous state. TranslateAccelerator matches
// FVIRTKEY entries against WM_KEYDOWN/WM_SYSKEYDOWN with exactly the message's
// Shift, Ctrl and Alt, other entries against WM_CHAR case-exact, and sends
// WM_COMMAND(id, MAKELONG(0, 1)) whatever the state of a control with that id.
#include <algorithm>
#include <cstring>

#include "platform/dialog/internal.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/reset.h"
#include "platform/module/resource.h"
#include "platform/module/templates.h"

namespace win::dlg {

namespace {

// Keeps menus as lists of items in one table keyed by handle, along with the menu bar and the
// system menu of windows. find() turns a handle into its Menu, adopting a loaded resource when
// first asked for it, and item() builds on that to locate one entry by position or by command. A
// popup item holds only the handle of its submenu, so each level is looked up again in the same
// table. Accelerators stand apart: TranslateAccelerator parses its table from the resource at each
// call and keeps nothing.
struct MenuItem {
    UINT16 flags = 0;  // MF_ state and kind bits
    // Stays 0 for a popup item, whose submenu is named by sub instead.
    UINT16 id = 0;
    std::string text;
    // Nonzero marks a popup item: the lookups test this field and not MF_POPUP.
    HMENU sub = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

struct Tables {
    // Each Menu lives on the heap behind its pointer, so a Menu* stays good while other menus are
    // added or removed. It dies when its own entry is erased.
    std::map<HMENU, std::unique_ptr<Menu>> menus;
    std::map<HWND, HMENU> system;  // each window's own copy
    std::map<HWND, HMENU> bars;    // menus of top-level windows (set or from the class)
};

// Built at first use, so code that runs during static initialisation can already call it.
Tables& T() {
    static Tables t;
    return t;
}
void reset_tables() { T() = Tables{}; }
ResetRegistration reset_hook(&reset_tables);

// The handle is allocated while the local pointer still owns the menu, so a failed allocation
// frees the menu and returns 0 with the table unchanged.
HMENU add_menu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    HMENU h = handle_alloc(HandleKind::Menu, m.get());
    if (!h) return 0;
    T().menus[h] = std::move(m);
    return h;
}

// Copies parsed resource items into m, making a new popup menu for each nested list and recursing
// into it. m stays valid through the recursion, though the table grows, because menus do not move
// on the heap.
void fill(Menu* m, const std::vector<module::MenuItem>& items) {
    for (const auto& it : items) {
        MenuItem mi;
        // The end mark only tells where a list stops in the resource; here the vector's length
        // does that, so the bit is not kept as item state.
        mi.flags = static_cast<UINT16>(it.flags & ~module::MENU_END);
        mi.text = it.text;
        if (it.flags & module::MENU_POPUP) {
            mi.sub = add_menu(true);
            fill(T().menus[mi.sub].get(), it.children);
        } else {
            mi.id = it.id;
            // A resource entry with neither id nor text is a separator. Without the flag, item()
            // would take it for the command 0.
            if (it.id == 0 && it.text.empty()) mi.flags |= MF_SEPARATOR;
        }
        m->items.push_back(std::move(mi));
    }
}

// Returns null for a handle that is neither in the table nor a loaded menu that parses. Otherwise
// the pointer is owned by the table and lasts until destroy() or a reset.
Menu* find(HMENU h) {
    auto it = T().menus.find(h);
    if (it != T().menus.end()) return it->second.get();
    // A menu the loader made from a resource: it becomes ours.
    if (const auto* bytes = module::resource_object(h, module::ObjectKind::Menu)) {
        auto items = module::parse_menu(*bytes);
        if (!items) return nullptr;
        auto m = std::make_unique<Menu>();
        Menu* p = m.get();
        T().menus[h] = std::move(m);
        fill(p, *items);
        return p;
    }
    return nullptr;
}

// The item by command (searching popups) or by position.
MenuItem* item(HMENU h, UINT16 id, UINT16 flags, Menu** owner = nullptr) {
    // By position only h's own items count. By command the search goes depth first in item order,
    // and a popup item never matches itself, only what lies inside it. The result points into a
    // vector, so it is dead once that menu gains or loses an item; owner receives the menu that
    // really holds it, which may be a nested popup.
    Menu* m = find(h);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (id >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        return &m->items[id];
    }
    for (auto& it : m->items) {
        if (it.sub) {
            if (MenuItem* r = item(it.sub, id, flags, owner)) return r;
        } else if (it.id == id && !(it.flags & MF_SEPARATOR)) {
            if (owner) *owner = m;
            return &it;
        }
    }
    return nullptr;
}

// Destroys the menu and its whole tree of submenus. A handle not in the table may still be a
// loaded menu nobody has used yet, so it is passed to the loader.
void destroy(HMENU h) {
    auto it = T().menus.find(h);
    if (it == T().menus.end()) {
        module::destroy_resource_object(h, module::ObjectKind::Menu);
        return;
    }
    // Taken before the erase, which frees the items that hold these handles.
    std::vector<HMENU> subs;
    for (auto& i : it->second->items)
        if (i.sub) subs.push_back(i.sub);
    T().menus.erase(it);
    // The handle of a loaded menu goes back through the loader; handle_free is only for handles
    // that add_menu() allocated.
    if (!module::destroy_resource_object(h, module::ObjectKind::Menu)) handle_free(h, HandleKind::Menu, "DestroyMenu");
    for (HMENU s : subs) destroy(s);
}

HMENU default_system_menu() {
    HMENU h = add_menu(true);
    Menu* m = find(h);
    m->items = {{0, SC_RESTORE, "&Restore", 0},  {0, SC_MOVE, "&Move", 0},         {0, SC_SIZE, "&Size", 0},
                {0, SC_MINIMIZE, "Mi&nimize", 0}, {0, SC_MAXIMIZE, "Ma&ximize", 0}, {MF_SEPARATOR, 0, "", 0},
                {0, SC_CLOSE, "&Close\tAlt+F4", 0}};
    return h;
}

// Shared by append, insert and modify. With insert false, pos names the item to overwrite, and the
// old item is replaced as a whole: flags, id, text and submenu.
bool set_item(HMENU h, UINT16 pos, UINT16 flags, UINT16 id, LPCSTR text, bool insert) {
    Menu* m = find(h);
    if (!m) return false;
    MenuItem mi;
    // Only state and kind bits are stored. MF_BYPOSITION says how to read pos and must not end up
    // in the item, where GetMenuState would return it.
    mi.flags = static_cast<UINT16>(flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK |
                                            MF_MENUBARBREAK | MF_HELP | MF_BITMAP | MF_OWNERDRAW));
    // With MF_POPUP the id argument carries the handle of the submenu.
    if (flags & MF_POPUP) mi.sub = id;
    else mi.id = id;
    // For a bitmap or owner-drawn item the argument is not a string pointer, so it must not be
    // read as one.
    if (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) mi.text = text;
    if (!insert) {
        MenuItem* it = item(h, pos, flags);
        if (!it) return false;
        *it = mi;
        return true;
    }
    // Position FFFFh appends, whatever the flags say; AppendMenu relies on it.
    if (pos == 0xFFFF) {
        m->items.push_back(mi);
        return true;
    }
    if (flags & MF_BYPOSITION) {
        // A position past the end is pulled back to the end: 9 in a menu of 3 items inserts at
        // index 3.
        m->items.insert(m->items.begin() + std::min<std::size_t>(pos, m->items.size()), mi);
        return true;
    }
    // An insert by command looks only at this menu's direct items, unlike item(), and puts the new
    // one before the match.
    for (std::size_t i = 0; i < m->items.size(); ++i)
        if (!m->items[i].sub && m->items[i].id == pos) {
            m->items.insert(m->items.begin() + static_cast<long>(i), mi);
            return true;
        }
    return false;
}

}  // namespace

// A window that never asked for its own copy has the default menu, where Close is enabled. In a
// copy, a deleted Close item counts as grayed too.
bool SystemCloseGrayed(HWND h) {
    auto it = T().system.find(h);
    if (it == T().system.end()) return false;
    MenuItem* mi = item(it->second, SC_CLOSE, MF_BYCOMMAND);
    return !mi || (mi->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace win::dlg

namespace win {

using namespace dlg;

HMENU CreateMenu() { return add_menu(false); }
HMENU CreatePopupMenu() { return add_menu(true); }

BOOL16 DestroyMenu(HMENU h) {
    if (!find(h)) return FALSE;
    destroy(h);
    return TRUE;
}

// For a child window w->id is a control id and not a menu, so children are turned away first. A
// menu found in the window or its class is remembered in bars; a failure is not, so the next call
// tries again.
HMENU GetMenu(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    if (!w || (w->style & WS_CHILD)) return 0;
    auto it = T().bars.find(hwnd);
    if (it != T().bars.end()) return it->second;
    HMENU m = w->id;
    if (!m && w->cls && w->cls->has_menu_name) {
        const std::string& n = w->cls->menu_name;
        // A class menu name such as "#12" stands for the resource number 12, while other names are
        // passed as strings.
        LPCSTR name = n.size() > 1 && n[0] == '#' ? MAKEINTRESOURCE(static_cast<WORD>(std::stoi(n.substr(1)))) : n.c_str();
        m = LoadMenu(w->hInstance, name);
    }
    if (m) T().bars[hwnd] = m;
    return m;
}

BOOL16 SetMenu(HWND hwnd, HMENU m) {
    Window* w = FindWnd(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (m && !find(m)) return FALSE;
    // A zero menu is stored as well, so that GetMenu finds the entry and does not fall back to the
    // class menu.
    T().bars[hwnd] = m;
    w->id = m;
    return TRUE;
}

void DrawMenuBar(HWND) {}

HMENU GetSystemMenu(HWND hwnd, BOOL16 revert) {
    if (!IsWindow(hwnd)) return 0;
    auto it = T().system.find(hwnd);
    // Reverting only drops the copy and returns 0. The next call without revert builds a fresh
    // default menu.
    if (revert) {
        if (it != T().system.end()) {
            destroy(it->second);
            T().system.erase(it);
        }
        return 0;
    }
    // The program may have destroyed its copy with DestroyMenu, so the stored handle is looked up
    // before it is handed out again.
    if (it != T().system.end() && find(it->second)) return it->second;
    HMENU h = default_system_menu();
    T().system[hwnd] = h;
    return h;
}

HMENU GetSubMenu(HMENU h, INT16 pos) {
    Menu* m = find(h);
    if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return 0;
    return m->items[static_cast<std::size_t>(pos)].sub;
}

INT16 GetMenuItemCount(HMENU h) {
    Menu* m = find(h);
    return m ? static_cast<INT16>(m->items.size()) : -1;
}

// FFFFh stands for both a bad position and a popup item; a separator from a resource gives 0.
UINT16 GetMenuItemID(HMENU h, INT16 pos) {
    Menu* m = find(h);
    if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return 0xFFFF;
    const auto& it = m->items[static_cast<std::size_t>(pos)];
    return it.sub ? 0xFFFF : it.id;
}

UINT16 GetMenuState(HMENU h, UINT16 id, UINT16 flags) {
    MenuItem* it = item(h, id, flags);
    if (!it) return 0xFFFF;
    if (it->sub) {
        Menu* s = find(it->sub);
        // A popup reports its item count in the high byte: 5 items and no state bits give 0510h,
        // where 10h is MF_POPUP.
        return static_cast<UINT16>((s ? s->items.size() : 0) << 8 | (it->flags & 0xFF) | MF_POPUP);
    }
    return it->flags;
}

INT16 GetMenuString(HMENU h, UINT16 id, LPSTR out, INT16 n, UINT16 flags) {
    MenuItem* it = item(h, id, flags);
    if (!it || !out || n <= 0) return 0;
    // n counts the terminating zero: with n = 5, "&Restore" is copied as "&Res" and 4 is returned.
    std::size_t k = std::min<std::size_t>(it->text.size(), static_cast<std::size_t>(n - 1));
    std::memcpy(out, it->text.data(), k);
    out[k] = 0;
    return static_cast<INT16>(k);
}

BOOL16 AppendMenu(HMENU h, UINT16 flags, UINT16 id, LPCSTR text) {
    return set_item(h, 0xFFFF, flags, id, text, true) ? TRUE : FALSE;
}

BOOL16 InsertMenu(HMENU h, UINT16 pos, UINT16 flags, UINT16 id, LPCSTR text) {
    return set_item(h, pos, flags, id, text, true) ? TRUE : FALSE;
}

BOOL16 ModifyMenu(HMENU h, UINT16 pos, UINT16 flags, UINT16 id, LPCSTR text) {
    return set_item(h, pos, flags, id, text, false) ? TRUE : FALSE;
}

// Takes the item out but leaves its submenu alive, so the program can attach it elsewhere.
// DeleteMenu destroys the submenu too.
BOOL16 RemoveMenu(HMENU h, UINT16 pos, UINT16 flags) {
    Menu* owner = nullptr;
    MenuItem* it = item(h, pos, flags, &owner);
    if (!it || !owner) return FALSE;
    owner->items.erase(owner->items.begin() + (it - owner->items.data()));
    return TRUE;
}

BOOL16 DeleteMenu(HMENU h, UINT16 pos, UINT16 flags) {
    Menu* owner = nullptr;
    MenuItem* it = item(h, pos, flags, &owner);
    if (!it || !owner) return FALSE;
    // Read before the erase, after which the item pointer is no longer valid.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + (it - owner->items.data()));
    if (sub) destroy(sub);
    return TRUE;
}

// The same argument carries the lookup mode and the new state: 0401h grays an item by position. An
// item with flags 0008h then becomes 0009h and the call returns 0, its earlier gray and disabled
// bits.
INT16 EnableMenuItem(HMENU h, UINT16 id, UINT16 how) {
    MenuItem* it = item(h, id, how);
    if (!it) return -1;
    INT16 old = static_cast<INT16>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = static_cast<UINT16>((it->flags & ~(MF_GRAYED | MF_DISABLED)) | (how & (MF_GRAYED | MF_DISABLED)));
    return old;
}

INT16 CheckMenuItem(HMENU h, UINT16 id, UINT16 how) {
    MenuItem* it = item(h, id, how);
    if (!it) return -1;
    INT16 old = static_cast<INT16>(it->flags & MF_CHECKED);
    it->flags = static_cast<UINT16>((it->flags & ~MF_CHECKED) | (how & MF_CHECKED));
    return old;
}

namespace face16 {

BOOL16 TrackPopupMenu(HMENU h, UINT16, INT16, INT16, INT16, HWND hwnd, const RECT*) {
    // The popup opens and closes again: a pick comes from the script's menu step.
    if (!find(h) || !IsWindow(hwnd)) return FALSE;
    face16::SendMessage(hwnd, WM_INITMENUPOPUP, h, 0);
    return TRUE;
}

INT16 TranslateAccelerator(HWND hwnd, HACCEL h, MSG* m) {
    if (!m || !IsWindow(hwnd)) return 0;
    const auto* bytes = module::resource_object(h, module::ObjectKind::Accelerators);
    if (!bytes) return 0;
    auto table = module::parse_accelerators(*bytes);
    if (!table) return 0;
    bool keydown = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
    bool ch = m->message == WM_CHAR || m->message == WM_SYSCHAR;
    if (!keydown && !ch) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // The two SYS messages count as Alt held, without asking the key state.
    bool alt = m->message == WM_SYSKEYDOWN || m->message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
    for (const auto& a : *table) {
        bool virt = (a.flags & FVIRTKEY) != 0;
        bool hit = false;
        if (virt && keydown) {
            hit = a.key == m->wParam && ((a.flags & FSHIFT) != 0) == shift && ((a.flags & FCONTROL) != 0) == ctrl &&
                  ((a.flags & FALT) != 0) == alt;
        } else if (!virt && ch) {
            hit = a.key == m->wParam && ((a.flags & FALT) != 0) == (m->message == WM_SYSCHAR);
        }
        if (!hit) continue;
        // The first matching entry wins and ends the search. The 1 returned tells the message loop
        // that the message is used up.
        face16::SendMessage(hwnd, WM_COMMAND, a.command, static_cast<LPARAM>(MAKELONG(0, 1)));
        return 1;
    }
    return 0;
}

}  // namespace face16
}  // namespace win
