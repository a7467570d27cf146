// Window classes and windows: the records, creation and destruction, words
// and longs, text, z-order, visibility, focus and the update state.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/kernel/handles.h"
#include "platform/kernel/reset.h"
#include "platform/module/module.h"
#include "platform/user/internal.h"

namespace win::user::detail {

void SetIdentity(Task* task);
ATOM UserAtom(const std::string& name, bool add);

namespace {

struct WindowTables {
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> top;  // top-level windows, z-order, top first
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::vector<std::pair<std::string, ATOM>> atoms;  // the user atom table: class names, messages
    HWND focus = 0;
    HWND active = 0;
    HWND capture = 0;
    HWND sysmodal = 0;
    std::vector<FocusRecord> history;
    bool system_ready = false;
    PaintDcProvider paint_dc = nullptr;
    EraseProvider erase = nullptr;
};

WindowTables& W() {
    static WindowTables w;
    return w;
}

// System classes as registered: they outlive a layer reset, so a module that
// replaced a procedure at start-up keeps it in every test.
struct SystemClassDef {
    face16::WNDCLASS wc{};
    std::string name;
    bool dialog = false;
};
std::vector<SystemClassDef>& system_defs() {
    static std::vector<SystemClassDef> defs;
    return defs;
}

void instantiate_system_class(const SystemClassDef& d);
void register_default_system_classes();

void ensure_system() {
    if (W().system_ready) return;
    W().system_ready = true;
    register_default_system_classes();
    for (auto& d : system_defs()) instantiate_system_class(d);
}

// Window handles come from the layer's one handle table, so a stale or
// foreign handle never names a window.
HWND alloc_hwnd(Window* w) { return handle_alloc(HandleKind::Window, w); }

// The module a class of this instance belongs to: every instance of a program
// shares its module's classes.
std::string module_key(HINSTANCE instance) {
    if (HMODULE m = module::module_of(instance)) return "#m" + std::to_string(m);
    return "#i" + std::to_string(instance);
}

bool is_int_atom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

std::string class_name_of(LPCSTR name) {
    if (!name) return {};
    if (is_int_atom(name)) {
        ATOM a = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
        for (auto& [n, v] : W().atoms)
            if (v == a) return n;
        return "#" + std::to_string(a);
    }
    return name;
}

WindowClass* lookup_class(const std::string& name, HINSTANCE instance) {
    ensure_system();
    auto& w = W();
    std::string key = module_key(instance);
    for (auto& c : w.classes)
        if (!c->system && !(c->style & CS_GLOBALCLASS) && EqualNoCase(c->name, name) &&
            c->module_key == key)
            return c.get();
    for (auto& c : w.classes)
        if (!c->system && (c->style & CS_GLOBALCLASS) && EqualNoCase(c->name, name)) return c.get();
    for (auto& c : w.classes)
        if (c->system && EqualNoCase(c->name, name)) return c.get();
    return nullptr;
}

void unlink(Window* win) {
    auto& w = W();
    auto drop = [&](std::vector<HWND>& v) { v.erase(std::remove(v.begin(), v.end(), win->hwnd), v.end()); };
    if (win->style & WS_CHILD) {
        if (Window* p = FindWnd(win->parent)) drop(p->children);
    } else {
        drop(w.top);
    }
}

void link_top(Window* win, bool at_top) {
    auto& w = W();
    // Topmost windows stay above the others.
    auto pos = w.top.begin();
    if (at_top) {
        if (!win->topmost)
            while (pos != w.top.end() && FindWnd(*pos) && FindWnd(*pos)->topmost) ++pos;
    } else {
        pos = w.top.end();
        if (win->topmost)
            pos = std::find_if(w.top.begin(), w.top.end(), [](HWND h) { return !FindWnd(h) || !FindWnd(h)->topmost; });
    }
    w.top.insert(pos, win->hwnd);
}

LRESULT send(Window* win, UINT msg, std::uintptr_t wp, LPARAM lp) { return SendTo(win, msg, wp, lp, Face::win16); }

// The history keeps the latest changes; an interactive session may run long.
void note_focus() {
    auto& w = W();
    if (w.history.size() >= 20000) w.history.erase(w.history.begin(), w.history.begin() + 10000);
    w.history.push_back({w.focus, w.active, EventNumber()});
}

HWND top_level_of(HWND h) {
    Window* w = FindWnd(h);
    while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
    return w ? w->hwnd : 0;
}

void set_visible(Window* win, bool on) {
    bool now = (win->style & WS_VISIBLE) != 0;
    if (now == on) return;
    send(win, WM_SHOWWINDOW, on ? 1 : 0, 0);
    if (!FindWnd(win->hwnd)) return;
    if (on) {
        win->style |= WS_VISIBLE;
        CoreInvalidate(win->hwnd, nullptr, true);
    } else {
        win->style &= ~WS_VISIBLE;
    }
}

void send_destroy(HWND h) {
    Window* win = FindWnd(h);
    if (!win) return;
    send(win, WM_DESTROY, 0, 0);
    std::vector<HWND> kids = win->children;
    for (HWND c : kids) send_destroy(c);
}

void send_ncdestroy_and_free(HWND h) {
    Window* win = FindWnd(h);
    if (!win) return;
    std::vector<HWND> kids = win->children;
    for (HWND c : kids) send_ncdestroy_and_free(c);
    send(win, WM_NCDESTROY, 0, 0);
    auto& w = W();
    KillWindowTimers(h);
    for (Task* t : LiveTasks()) {
        auto drop = [h](std::deque<QueuedMessage>& q) {
            q.erase(std::remove_if(q.begin(), q.end(), [h](const QueuedMessage& m) { return m.hwnd == h; }), q.end());
        };
        drop(t->posted);
        drop(t->input);
    }
    if (w.focus == h || w.active == h) {
        if (w.focus == h) w.focus = 0;
        if (w.active == h) w.active = 0;
        note_focus();
    }
    if (w.capture == h) w.capture = 0;
    if (w.sysmodal == h) w.sysmodal = 0;
    unlink(win);
    if (win->cls) --win->cls->windows;
    // Quietly: during a layer reset the handle table may have been cleared first.
    if (handle_peek(h, HandleKind::Window) == win) handle_free(h, HandleKind::Window, "DestroyWindow");
    w.windows.erase(h);
}

std::uint32_t read_le(const std::vector<BYTE>& b, std::size_t off, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b[off + i]) << (8 * i);
    return v;
}
void write_le(std::vector<BYTE>& b, std::size_t off, std::size_t n, std::uint32_t v) {
    for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<BYTE>(v >> (8 * i));
}
bool in_extra(const std::vector<BYTE>& b, INT off, std::size_t n) {
    return off >= 0 && static_cast<std::size_t>(off) + n <= b.size();
}

void reset_windows() {
    auto& w = W();
    w.windows.clear();
    w.top.clear();
    w.classes.clear();
    w.atoms.clear();
    w.focus = w.active = w.capture = w.sysmodal = 0;
    w.history.clear();
    w.system_ready = false;
}

LRESULT placeholder_proc(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) { return CoreDefWindowProc(hwnd, msg, wp, lp); }

void add_default(const char* name, UINT style, INT extra, bool dialog) {
    for (auto& d : system_defs())
        if (EqualNoCase(d.name, name)) return;
    SystemClassDef d;
    d.name = name;
    d.wc.style = style | CS_GLOBALCLASS;
    d.wc.lpfnWndProc = placeholder_proc;
    d.wc.cbWndExtra = extra;
    d.dialog = dialog;
    system_defs().push_back(d);
}

void register_default_system_classes() {
    // The controls module replaces these procedures; the classes exist from the
    // start because libraries look them up (GetClassInfo) when they load.
    for (const char* n : {"Button", "ComboBox", "Edit", "ListBox", "ScrollBar", "Static", "MDIClient"})
        add_default(n, 0, 0, false);
    add_default("#32770", CS_SAVEBITS, DLGWINDOWEXTRA, true);
}

void instantiate_system_class(const SystemClassDef& d) {
    auto& cl = W().classes;
    WindowClass* c = nullptr;
    for (auto& k : cl)
        if (k->system && EqualNoCase(k->name, d.name)) c = k.get();
    if (!c) {
        cl.push_back(std::make_unique<WindowClass>());
        c = cl.back().get();
        c->name = d.name;
        c->atom = UserAtom(d.name, true);
        c->system = true;
    }
    c->style = d.wc.style | CS_GLOBALCLASS;
    c->proc = Proc{Face::win16, d.wc.lpfnWndProc, nullptr};
    c->cbClsExtra = d.wc.cbClsExtra;
    c->cbWndExtra = d.wc.cbWndExtra;
    c->hCursor = d.wc.hCursor;
    c->hIcon = d.wc.hIcon;
    c->hbrBackground = d.wc.hbrBackground;
    c->dialog = d.dialog;
    c->extra.assign(static_cast<std::size_t>(std::max<INT>(0, d.wc.cbClsExtra)), 0);
}

}  // namespace

ATOM UserAtom(const std::string& name, bool add) {
    auto& w = W();
    for (auto& [n, v] : w.atoms)
        if (EqualNoCase(n, name)) return v;
    if (!add) return 0;
    if (w.atoms.size() >= 0x3FFF) return 0;
    ATOM a = static_cast<ATOM>(0xC000 + w.atoms.size());
    w.atoms.emplace_back(name, a);
    return a;
}

Window* FindWnd(HWND hwnd) {
    auto& w = W();
    auto it = w.windows.find(hwnd);
    return it == w.windows.end() ? nullptr : it->second.get();
}

std::vector<HWND> TopLevelWindows() { return W().top; }

void DestroyTaskState(Task* task) {
    SetIdentity(task);
    std::vector<HWND> mine;
    for (HWND h : W().top)
        if (Window* win = FindWnd(h); win && win->task == task) mine.push_back(h);
    for (HWND h : mine) DestroyWindow(h);
    // Child windows of this task under another task's parent go too.
    std::vector<HWND> rest;
    for (auto& [h, win] : W().windows)
        if (win->task == task) rest.push_back(h);
    for (HWND h : rest) DestroyWindow(h);
    ReleaseTaskPorts(task->htask);
    task->timers.clear();
    task->posted.clear();
    task->input.clear();
    // A program's classes go with its last instance.
    bool other = false;
    for (Task* t : LiveTasks())
        if (t != task && t->module == task->module) other = true;
    if (!other && !task->host) {
        std::string key = module_key(task->instance);
        auto& cl = W().classes;
        cl.erase(std::remove_if(cl.begin(), cl.end(),
                                [&](auto& c) { return !c->system && c->windows == 0 && c->module_key == key; }),
                 cl.end());
    }
}

void ResetWindowState() { reset_windows(); }

PaintDcProvider& PaintProvider() { return W().paint_dc; }
EraseProvider& BackgroundEraser() { return W().erase; }


WindowClass* CoreFindClass(HINSTANCE hInstance, LPCSTR name) { return lookup_class(class_name_of(name), hInstance); }

ATOM CoreRegisterClass(const ClassSpec& wc) {
    ensure_system();
    if (!wc.name || !wc.proc || wc.cbWndExtra < 0 || wc.cbClsExtra < 0 || wc.cbWndExtra > 0x7FFF ||
        wc.cbClsExtra > 0x7FFF)
        return 0;
    std::string name = class_name_of(wc.name);
    if (name.empty() || name.size() > 255) return 0;
    // A name already visible to this module cannot be registered again.
    if (lookup_class(name, wc.hInstance)) return 0;
    if (wc.style & CS_GLOBALCLASS)
        for (auto& c : W().classes)
            if (!c->system && (c->style & CS_GLOBALCLASS) && EqualNoCase(c->name, name)) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->atom = UserAtom(name, true);
    c->style = static_cast<UINT16>(wc.style);
    c->proc = wc.proc;
    c->cbClsExtra = static_cast<INT16>(wc.cbClsExtra);
    c->cbWndExtra = static_cast<INT16>(wc.cbWndExtra);
    c->hInstance = wc.hInstance;
    c->module_key = module_key(wc.hInstance);
    c->hIcon = wc.hIcon;
    c->hCursor = wc.hCursor;
    c->hbrBackground = wc.hbrBackground;
    if (wc.menu) {
        c->has_menu_name = true;
        c->menu_name = is_int_atom(wc.menu) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(wc.menu))
                                            : std::string(wc.menu);
    }
    c->extra.assign(static_cast<std::size_t>(wc.cbClsExtra), 0);
    ATOM atom = c->atom;
    W().classes.push_back(std::move(c));
    return atom;
}

namespace {

template <class CS>
CS make_create_struct(LPVOID param, HINSTANCE inst, HMENU menu, HWND parent, INT32 x, INT32 y, INT32 cx, INT32 cy,
                      DWORD style, LPCSTR name, LPCSTR cls, DWORD exstyle) {
    using I = decltype(CS::cx);
    return CS{param, inst, menu, parent, static_cast<I>(cy), static_cast<I>(cx), static_cast<I>(y), static_cast<I>(x),
              static_cast<LONG>(style), name, cls, exstyle};
}

}  // namespace

HWND CoreCreateWindow(DWORD exstyle, LPCSTR clsname, LPCSTR name, DWORD style, INT32 x, INT32 y, INT32 cx, INT32 cy,
                      HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    WindowClass* c = lookup_class(class_name_of(clsname), inst);
    if (!c) return 0;
    Window* pw = parent ? FindWnd(parent) : nullptr;
    if ((style & WS_CHILD) && !pw) return 0;
    if (parent && !pw) return 0;
    auto win = std::make_unique<Window>();
    Window* w = win.get();
    HWND h = alloc_hwnd(w);
    if (!h) return 0;
    w->hwnd = h;
    w->cls = c;
    w->style = style & ~WS_VISIBLE;
    w->exstyle = exstyle;
    w->task = CurrentTask();
    w->hInstance = inst;
    w->proc = c->proc;
    w->text = name ? name : "";
    w->extra.assign(static_cast<std::size_t>(c->cbWndExtra), 0);
    w->topmost = (exstyle & WS_EX_TOPMOST) != 0;
    bool child = (style & WS_CHILD) != 0;
    if (child) {
        w->parent = parent;
    } else if (pw) {
        // The parent of a top-level window is its owner, and the owner is always top-level.
        while (pw && (pw->style & WS_CHILD)) pw = FindWnd(pw->parent);
        w->owner = pw ? pw->hwnd : 0;
    }
    w->id = menu;
    INT32 sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    if (x == kUseDefault) x = 0, y = child ? y : 0;
    if (y == kUseDefault) y = 0;
    if (cx == kUseDefault) cx = child ? 0 : sx * 3 / 4, cy = child ? cy : sy * 3 / 4;
    if (cy == kUseDefault) cy = child ? 0 : sy * 3 / 4;
    w->rect = Rect32{x, y, x + cx, y + cy};
    W().windows[h] = std::move(win);
    ++c->windows;
    if (child)
        pw->children.push_back(h);
    else
        link_top(w, true);

    // The creation record in the window's own face.
    auto cs16 = make_create_struct<face16::CREATESTRUCT>(param, inst, menu, parent, x, y, cx, cy, style, name, clsname, exstyle);
    auto cs32 = make_create_struct<face32::CREATESTRUCT>(param, inst, menu, parent, x, y, cx, cy, style, name, clsname, exstyle);
    LPARAM lcs = w->proc.face == Face::win16 ? reinterpret_cast<LPARAM>(&cs16) : reinterpret_cast<LPARAM>(&cs32);
    Face own = w->proc.face;
    if (!SendTo(w, WM_NCCREATE, 0, lcs, own)) {
        if (FindWnd(h)) send_ncdestroy_and_free(h);
        return 0;
    }
    if (!FindWnd(h)) return 0;
    w->created = true;
    if (SendTo(w, WM_CREATE, 0, lcs, own) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (!FindWnd(h)) return 0;
    send(w, WM_SIZE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(cx), static_cast<WORD>(cy))));
    send(w, WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
    if (child && !(exstyle & WS_EX_NOPARENTNOTIFY))
        if (Window* p = FindWnd(parent)) send(p, WM_PARENTNOTIFY, WM_CREATE, static_cast<LPARAM>(MAKELONG(h, w->id)));
    if (!FindWnd(h)) return 0;
    if (style & WS_VISIBLE) set_visible(w, true);
    return FindWnd(h) ? h : 0;
}

BOOL16 CoreEnum(const std::vector<HWND>& windows, const std::function<bool(HWND)>& fn) {
    for (HWND h : windows)
        if (FindWnd(h) && !fn(h)) return FALSE;
    return TRUE;
}

std::vector<HWND> ChildrenDeep(HWND parent) {
    std::vector<HWND> out;
    std::function<void(HWND)> walk = [&](HWND h) {
        Window* p = FindWnd(h);
        if (!p) return;
        for (HWND c : p->children) {
            out.push_back(c);
            walk(c);
        }
    };
    walk(parent);
    return out;
}

std::vector<HWND> TaskTopWindows(HTASK task) {
    std::vector<HWND> out;
    for (HWND h : W().top)
        if (Window* w = FindWnd(h); w && w->task && w->task->htask == task) out.push_back(h);
    return out;
}

bool CoreWindowRect(HWND hwnd, Rect32* r) {
    Window* w = FindWnd(hwnd);
    if (!w || !r) return false;
    Rect32 out = w->rect;
    for (Window* p = (w->style & WS_CHILD) ? FindWnd(w->parent) : nullptr; p;
         p = (p->style & WS_CHILD) ? FindWnd(p->parent) : nullptr) {
        out.left += p->rect.left;
        out.right += p->rect.left;
        out.top += p->rect.top;
        out.bottom += p->rect.top;
    }
    *r = out;
    return true;
}

bool CoreClientRect(HWND hwnd, Rect32* r) {
    Window* w = FindWnd(hwnd);
    if (!w || !r) return false;
    *r = Rect32{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return true;
}

void CoreInvalidate(HWND hwnd, const Rect32* r, bool erase) {
    Window* w = FindWnd(hwnd);
    if (!w) return;
    Rect32 client;
    CoreClientRect(hwnd, &client);
    Rect32 add = r ? *r : client;
    if (!w->needs_paint) {
        w->update = add;
    } else {
        w->update.left = std::min(w->update.left, add.left);
        w->update.top = std::min(w->update.top, add.top);
        w->update.right = std::max(w->update.right, add.right);
        w->update.bottom = std::max(w->update.bottom, add.bottom);
    }
    w->needs_paint = true;
    if (erase) w->erase_pending = true;
}

void CoreValidate(HWND hwnd) {
    if (Window* w = FindWnd(hwnd)) w->needs_paint = w->erase_pending = false;
}

bool CoreUpdateRect(HWND hwnd, Rect32* r) {
    Window* w = FindWnd(hwnd);
    if (!w || !w->needs_paint) {
        if (r) *r = Rect32{0, 0, 0, 0};
        return false;
    }
    if (r) *r = w->update;
    return true;
}

HDC CoreBeginPaint(HWND hwnd, Rect32* paint, bool* erase_out) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    *paint = w->needs_paint ? w->update : Rect32{0, 0, 0, 0};
    bool erase = w->erase_pending;
    w->needs_paint = false;
    w->erase_pending = false;
    HDC dc = PaintProvider() ? PaintProvider()(hwnd, true) : 0;
    *erase_out = erase;
    if (erase && send(w, WM_ERASEBKGND, dc, 0)) *erase_out = false;
    return dc;
}

void CoreEndPaint(HWND hwnd) {
    if (PaintProvider() && FindWnd(hwnd)) PaintProvider()(hwnd, false);
}

}  // namespace win::user::detail

namespace win {

using namespace user::detail;

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance) {
    ensure_system();
    std::string name = class_name_of(lpClassName);
    auto& cl = W().classes;
    std::string key = module_key(hInstance);
    for (auto it = cl.begin(); it != cl.end(); ++it) {
        WindowClass* c = it->get();
        if (c->system || !EqualNoCase(c->name, name) || c->module_key != key) continue;
        if (c->windows > 0) return FALSE;  // windows of the class still live
        cl.erase(it);
        return TRUE;
    }
    return FALSE;
}

INT16 GetClassName(HWND hwnd, LPSTR buf, INT32 max) {
    Window* w = FindWnd(hwnd);
    if (!w || !buf || max <= 0) return 0;
    std::size_t n = std::min<std::size_t>(w->cls->name.size(), static_cast<std::size_t>(max - 1));
    std::memcpy(buf, w->cls->name.data(), n);
    buf[n] = 0;
    return static_cast<INT>(n);
}

WORD GetClassWord(HWND hwnd, INT idx) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    switch (idx) {
        case GCW_HBRBACKGROUND: return c->hbrBackground;
        case GCW_HCURSOR: return c->hCursor;
        case GCW_HICON: return c->hIcon;
        case GCW_STYLE: return c->style;
        case GCW_CBWNDEXTRA: return static_cast<WORD>(c->cbWndExtra);
        case GCW_CBCLSEXTRA: return static_cast<WORD>(c->cbClsExtra);
        case GCW_ATOM: return c->atom;
        default: return in_extra(c->extra, idx, 2) ? static_cast<WORD>(read_le(c->extra, idx, 2)) : 0;
    }
}

WORD SetClassWord(HWND hwnd, INT idx, WORD v) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    WORD old = GetClassWord(hwnd, idx);
    switch (idx) {
        case GCW_HBRBACKGROUND: c->hbrBackground = v; break;
        case GCW_HCURSOR: c->hCursor = v; break;
        case GCW_HICON: c->hIcon = v; break;
        case GCW_STYLE: c->style = v; break;
        default:
            if (!in_extra(c->extra, idx, 2)) return 0;
            write_le(c->extra, idx, 2, v);
    }
    return old;
}

LONG_PTR GetClassLong(HWND hwnd, INT idx) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    if (idx == GCL_WNDPROC) return w->cls->proc.as_long();
    if (!in_extra(w->cls->extra, idx, 4)) return 0;
    return static_cast<LONG>(read_le(w->cls->extra, idx, 4));
}

LONG_PTR SetClassLong(HWND hwnd, INT idx, LONG_PTR v) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetClassLong(hwnd, idx);
    if (idx == GCL_WNDPROC) {
        w->cls->proc = Proc::from_long(w->cls->proc.face, v);
        return old;
    }
    if (!in_extra(w->cls->extra, idx, 4)) return 0;
    write_le(w->cls->extra, idx, 4, static_cast<std::uint32_t>(v));
    return old;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    for (HWND t : W().top)
        if (Window* o = FindWnd(t); o && o->owner == hwnd) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    if (!FindWnd(hwnd)) return TRUE;
    if (w->style & WS_VISIBLE) {
        send(w, WM_SHOWWINDOW, 0, 0);
        if (Window* still = FindWnd(hwnd)) still->style &= ~WS_VISIBLE;
    }
    if ((w->style & WS_CHILD) && !(w->exstyle & WS_EX_NOPARENTNOTIFY))
        if (Window* p = FindWnd(w->parent)) send(p, WM_PARENTNOTIFY, WM_DESTROY, static_cast<LPARAM>(MAKELONG(hwnd, w->id)));
    send_destroy(hwnd);
    send_ncdestroy_and_free(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWnd(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = FindWnd(hwnd);
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent) return TRUE;
        w = FindWnd(w->parent);
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD)) return TRUE;
        w = FindWnd(w->parent);
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = FindWnd(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        send(w, WM_ENABLE, 1, 0);
    } else if (!enable && !was_disabled) {
        w->style |= WS_DISABLED;
        if (W().focus == hwnd || IsChild(hwnd, W().focus)) SetFocus(0);
        if (Window* still = FindWnd(hwnd)) send(still, WM_ENABLE, 0, 0);
    }
    return was_disabled;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w && w->maximized ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, INT cmd) {
    Window* w = FindWnd(hwnd);
    if (!w) return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool activate = false;
    switch (cmd) {
        case SW_HIDE: set_visible(w, false); return was;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w->minimized = true;
            w->maximized = false;
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            activate = cmd == SW_SHOWMINIMIZED;
            break;
        case SW_SHOWMAXIMIZED:
            w->maximized = true;
            w->minimized = false;
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            activate = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            w->minimized = w->maximized = false;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            activate = true;
            break;
        case SW_SHOW: activate = true; break;
        case SW_SHOWNOACTIVATE:
            w->minimized = w->maximized = false;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            break;
        case SW_SHOWNA: break;
        default: return was;
    }
    if (cmd != SW_MINIMIZE) set_visible(w, true);
    if (!FindWnd(hwnd)) return was;
    if (activate && !(w->style & WS_CHILD)) SetActiveWindow(hwnd);
    return was;
}

BOOL16 SetWindowPos(HWND hwnd, HWND after, INT32 x, INT32 y, INT32 cx, INT32 cy, UINT16 flags) {
    Window* w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        bool child = (w->style & WS_CHILD) != 0;
        std::vector<HWND>* list = child ? &FindWnd(w->parent)->children : &W().top;
        if (!child && after == HWND_TOPMOST) w->topmost = true, w->exstyle |= WS_EX_TOPMOST;
        if (!child && after == HWND_NOTOPMOST) w->topmost = false, w->exstyle &= ~WS_EX_TOPMOST;
        list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            if (child) list->insert(list->begin(), hwnd);
            else link_top(w, true);
        } else if (after == HWND_BOTTOM) {
            if (child) list->push_back(hwnd);
            else link_top(w, false);
        } else {
            auto pos = std::find(list->begin(), list->end(), after);
            list->insert(pos == list->end() ? list->begin() : pos + 1, hwnd);
        }
    }
    Rect32 old = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        INT32 wdt = w->rect.right - w->rect.left, hgt = w->rect.bottom - w->rect.top;
        w->rect = Rect32{x, y, x + wdt, y + hgt};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (flags & SWP_SHOWWINDOW) set_visible(w, true);
    if (flags & SWP_HIDEWINDOW) set_visible(w, false);
    if (!FindWnd(hwnd)) return TRUE;
    if (old.left != w->rect.left || old.top != w->rect.top)
        send(w, WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top))));
    if (FindWnd(hwnd) && (old.right - old.left != w->rect.right - w->rect.left || old.bottom - old.top != w->rect.bottom - w->rect.top))
        send(w, WM_SIZE, 0,
             static_cast<LPARAM>(MAKELONG(static_cast<WORD>(w->rect.right - w->rect.left),
                                          static_cast<WORD>(w->rect.bottom - w->rect.top))));
    if (!(flags & SWP_NOACTIVATE) && !(flags & SWP_NOZORDER) && FindWnd(hwnd) && !(w->style & WS_CHILD) &&
        (w->style & WS_VISIBLE))
        SetActiveWindow(hwnd);
    return TRUE;
}

BOOL16 MoveWindow(HWND hwnd, INT32 x, INT32 y, INT32 cx, INT32 cy, BOOL16 repaint) {
    if (!SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
    if (repaint) CoreInvalidate(hwnd, nullptr, true);
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND GetParent(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND parent) {
    Window* w = FindWnd(child);
    Window* p = FindWnd(parent);
    if (!w || !(w->style & WS_CHILD) || !p || child == parent || IsChild(child, parent)) return 0;
    HWND old = w->parent;
    unlink(w);
    w->parent = parent;
    p->children.insert(p->children.begin(), child);
    return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    const std::vector<HWND>& list = (w->style & WS_CHILD) ? FindWnd(w->parent)->children : W().top;
    if (list.empty()) return 0;
    auto pos = std::find(list.begin(), list.end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST: return list.front();
        case GW_HWNDLAST: return list.back();
        case GW_HWNDNEXT: return (pos == list.end() || pos + 1 == list.end()) ? 0 : *(pos + 1);
        case GW_HWNDPREV: return (pos == list.begin() || pos == list.end()) ? 0 : *(pos - 1);
        default: return 0;
    }
}

HWND GetDesktopWindow() { return 0; }

HTASK GetWindowTask(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w && w->task ? w->task->htask : 0;
}

HWND FindWindow(LPCSTR cls, LPCSTR title) {
    std::string want_cls = cls ? class_name_of(cls) : std::string();
    for (HWND h : W().top) {
        Window* w = FindWnd(h);
        if (!w) continue;
        if (cls && !EqualNoCase(w->cls->name, want_cls)) continue;
        if (title && !EqualNoCase(w->text, title)) continue;
        return h;
    }
    return 0;
}

HWND GetDlgItem(HWND dlg, INT id) {
    Window* w = FindWnd(dlg);
    if (!w) return 0;
    for (HWND c : w->children)
        if (Window* k = FindWnd(c); k && k->id == static_cast<WORD>(id)) return c;
    return 0;
}

INT GetDlgCtrlID(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w && (w->style & WS_CHILD) ? static_cast<INT>(w->id) : 0;
}

INT16 GetWindowText(HWND hwnd, LPSTR buf, INT32 max) {
    Window* w = FindWnd(hwnd);
    if (!w || !buf || max <= 0) return 0;
    buf[0] = 0;
    // A 16-bit window procedure sees at most a 16-bit buffer size.
    auto size = static_cast<std::uintptr_t>(std::min<INT32>(max, 0xFFFF));
    return static_cast<INT16>(send(w, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buf)));
}

INT GetWindowTextLength(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    return w ? static_cast<INT>(send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

void SetWindowText(HWND hwnd, LPCSTR s) {
    if (Window* w = FindWnd(hwnd)) send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s ? s : ""));
}

WORD GetWindowWord(HWND hwnd, INT idx) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    switch (idx) {
        case GWW_HINSTANCE: return w->hInstance;
        case GWW_HWNDPARENT: return GetParent(hwnd);
        case GWW_ID: return w->id;
        default: return in_extra(w->extra, idx, 2) ? static_cast<WORD>(read_le(w->extra, idx, 2)) : 0;
    }
}

WORD SetWindowWord(HWND hwnd, INT idx, WORD v) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    WORD old = GetWindowWord(hwnd, idx);
    switch (idx) {
        case GWW_HINSTANCE: w->hInstance = v; break;
        case GWW_ID: w->id = v; break;
        case GWW_HWNDPARENT: return 0;
        default:
            if (!in_extra(w->extra, idx, 2)) return 0;
            write_le(w->extra, idx, 2, v);
    }
    return old;
}

namespace {
int dlg_slot(const Window* w, INT idx) {
    if (!w->cls->dialog) return -1;
    switch (idx) {
        case DWL_MSGRESULT: return 0;
        case DWL_DLGPROC: return 1;
        case DWL_USER: return 2;
        default: return -1;
    }
}
}  // namespace

LONG_PTR GetWindowLong(HWND hwnd, INT idx) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    if (int slot = dlg_slot(w, idx); slot >= 0) return w->dlg_longs[slot];
    switch (idx) {
        case GWL_WNDPROC: return w->proc.as_long();
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
        default: return in_extra(w->extra, idx, 4) ? static_cast<LONG>(read_le(w->extra, idx, 4)) : 0;
    }
}

LONG_PTR SetWindowLong(HWND hwnd, INT idx, LONG_PTR v) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLong(hwnd, idx);
    if (int slot = dlg_slot(w, idx); slot >= 0) {
        w->dlg_longs[slot] = v;
        return old;
    }
    switch (idx) {
        case GWL_WNDPROC: w->proc = Proc::from_long(w->proc.face, v); break;
        case GWL_STYLE: w->style = static_cast<DWORD>(v); break;
        case GWL_EXSTYLE: w->exstyle = static_cast<DWORD>(v); break;
        default:
            if (!in_extra(w->extra, idx, 4)) return 0;
            write_le(w->extra, idx, 4, static_cast<std::uint32_t>(v));
    }
    return old;
}

namespace {
std::string prop_key(LPCSTR s) {
    if (is_int_atom(s)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(s));
    return Upper(s);
}
}  // namespace

BOOL SetProp(HWND hwnd, LPCSTR s, HANDLE data) {
    Window* w = FindWnd(hwnd);
    if (!w || !s) return FALSE;
    std::string key = prop_key(s);
    for (auto& [k, v] : w->props)
        if (k == key) {
            v = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR s) {
    Window* w = FindWnd(hwnd);
    if (!w || !s) return 0;
    std::string key = prop_key(s);
    for (auto& [k, v] : w->props)
        if (k == key) return v;
    return 0;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR s) {
    Window* w = FindWnd(hwnd);
    if (!w || !s) return 0;
    std::string key = prop_key(s);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return 0;
}

HWND SetFocus(HWND hwnd) {
    auto& t = W();
    const HWND was = t.focus;
    if (hwnd && !FindWnd(hwnd)) return 0;
    if (was == hwnd) return was;
    // The focus in another top-level window activates that window first: the
    // window that loses the activation still holds its focus when it hears of
    // it, so a dialog can keep the control to give it back later.
    if (const HWND top = top_level_of(hwnd); top && top != t.active) {
        SetActiveWindow(top);
        if (!FindWnd(hwnd)) return 0;
    }
    const HWND prev = t.focus;
    if (prev == hwnd) return was;
    t.focus = hwnd;
    note_focus();
    if (Window* p = FindWnd(prev)) send(p, WM_KILLFOCUS, hwnd, 0);
    if (Window* n = FindWnd(hwnd); n && t.focus == hwnd) send(n, WM_SETFOCUS, prev, 0);
    return was;
}

HWND GetFocus() { return W().focus; }

HWND SetActiveWindow(HWND hwnd) {
    auto& t = W();
    HWND prev = t.active;
    Window* w = FindWnd(hwnd);
    if (!w || (w->style & WS_CHILD) || prev == hwnd) return prev;
    t.active = hwnd;
    note_focus();
    if (Window* p = FindWnd(prev)) send(p, WM_ACTIVATE, 0, static_cast<LPARAM>(MAKELONG(hwnd, 0)));
    if (FindWnd(hwnd)) send(w, WM_ACTIVATE, 1, static_cast<LPARAM>(MAKELONG(prev, 0)));
    return prev;
}

HWND GetActiveWindow() { return W().active; }

// The layer runs no other application that a system-modal window could shut
// out; it keeps the window so that callers and tests can see it was asked.
HWND SetSysModalWindow(HWND hwnd) {
    HWND prev = W().sysmodal;
    W().sysmodal = FindWnd(hwnd) ? hwnd : 0;
    return prev;
}

HWND GetSysModalWindow() { return W().sysmodal; }

HWND SetCapture(HWND hwnd) {
    HWND prev = W().capture;
    W().capture = FindWnd(hwnd) ? hwnd : 0;
    return prev;
}

void ReleaseCapture() { W().capture = 0; }

HWND GetCapture() { return W().capture; }

void UpdateWindow(HWND hwnd) {
    Window* w = FindWnd(hwnd);
    if (w && w->needs_paint && IsWindowVisible(hwnd)) send(w, WM_PAINT, 0, 0);
}

}  // namespace win

namespace win::user {

ATOM RegisterSystemClass(const face16::WNDCLASS& wc) {
    using namespace detail;
    if (!wc.lpszClassName || !wc.lpfnWndProc) return 0;
    std::string name = wc.lpszClassName;
    SystemClassDef* def = nullptr;
    for (auto& d : system_defs())
        if (EqualNoCase(d.name, name)) def = &d;
    if (!def) {
        system_defs().push_back({});
        def = &system_defs().back();
        def->name = name;
    }
    def->wc = wc;
    def->wc.lpszClassName = nullptr;
    if (!W().system_ready) return UserAtom(name, true);
    instantiate_system_class(*def);
    return UserAtom(name, true);
}

bool ClassAvailable(HINSTANCE instance, LPCSTR class_name) {
    return class_name != nullptr && detail::CoreFindClass(instance, class_name) != nullptr;
}

void MarkDialogClass(LPCSTR class_name, HINSTANCE hInstance) {
    for (auto& d : detail::system_defs())
        if (class_name && !detail::is_int_atom(class_name) && detail::EqualNoCase(d.name, class_name)) d.dialog = true;
    if (detail::WindowClass* c = detail::lookup_class(detail::class_name_of(class_name), hInstance)) c->dialog = true;
}

void SetPaintDcProvider(PaintDcProvider provider) { detail::PaintProvider() = provider; }
void SetEraseProvider(EraseProvider provider) { detail::BackgroundEraser() = provider; }

HWND DeactivateForBox() {
    using namespace detail;
    auto& t = W();
    const HWND prev = t.active;
    if (prev) {
        t.active = 0;
        note_focus();
        if (Window* p = FindWnd(prev)) send(p, WM_ACTIVATE, 0, 0);
    }
    SetFocus(0);
    return prev;
}

void ActivateAfterModal(HWND owner, HWND was_active) {
    using namespace detail;
    const HWND top = top_level_of(owner);
    HWND next = top && IsWindowEnabled(top) ? top : 0;
    if (top && !next)
        for (HWND h : TopLevelWindows())
            if (h != top && IsWindowVisible(h) && IsWindowEnabled(h) && GetWindow(h, GW_OWNER) == top) {
                next = h;
                break;
            }
    if (!next && was_active && FindWnd(was_active) && IsWindowVisible(was_active) && IsWindowEnabled(was_active))
        next = was_active;
    if (!next) next = top;
    if (next) SetActiveWindow(next);
}

const std::vector<FocusRecord>& FocusHistory() { return detail::W().history; }

}  // namespace win::user
