// The dialog manager: templates (bounded by their block), dialog creation in
// the platform's order, the dialog class procedure, modal loops, EndDialog,
// message-filter hooks and the dialog item functions.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "platform/dialog/internal.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/module/resource.h"
#include "platform/module/templates.h"

namespace win::dlg {

namespace {

// All the changeable state of the dialog manager, kept in one object so that a reset can replace
// it in one assignment.
struct Tables {
    std::map<HWND, std::unique_ptr<ControlState>> states;
    std::map<HWND, WindowBars> bars;
    std::map<INT16, HBRUSH> sys_brushes;
    // Set by create_from just around CreateWindowEx and taken by DefDlgProc at WM_NCCREATE,
    // because the create parameter is already used for the caller's own value.
    face16::DLGPROC pending_proc = nullptr;  // the procedure of the dialog being created
    struct Hook {
        HHOOK h;
        INT16 id;
        face16::HOOKPROC proc;
        // Zero makes the hook apply to every task.
        HTASK task;
    };
    // Newest first: call_filter runs from the front, and CallNextHookEx moves on towards older
    // hooks.
    std::vector<Hook> hooks;
};

// A local static is built on first use, so static initialisers in other files can call in here in
// any order.
Tables& T() {
    static Tables t;
    return t;
}

// Destroys every state object, so no pointer from StateOf outlives a reset.
void reset_tables() { T() = Tables{}; }
ResetRegistration reset_hook(&reset_tables);

}  // namespace

// The table keeps ownership. The pointer is good until SetState replaces the entry, DropState
// erases it or the tables are reset, so fetch it again after sending messages that may destroy the
// window.
ControlState* StateOf(HWND h) {
    auto it = T().states.find(h);
    return it == T().states.end() ? nullptr : it->second.get();
}
// An earlier state of the same window is destroyed by the assignment.
void SetState(HWND h, std::unique_ptr<ControlState> s) { T().states[h] = std::move(s); }
void DropState(HWND h) {
    T().states.erase(h);
    T().bars.erase(h);
}
// Creates a default entry on first access; the reference holds until DropState or a reset.
WindowBars& BarsOf(HWND h) { return T().bars[h]; }

LRESULT Send(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) { return face16::SendMessage(h, msg, wp, lp); }

// Only child windows report to a parent. The send is synchronous, so the parent may have destroyed
// ctl by the time this returns.
void Notify(HWND ctl, UINT16 code) {
    Window* w = FindWnd(ctl);
    if (!w || !(w->style & WS_CHILD)) return;
    Send(w->parent, WM_COMMAND, w->id, static_cast<LPARAM>(MAKELONG(ctl, code)));
}

DWORD StyleOf(HWND h) {
    Window* w = FindWnd(h);
    return w ? w->style : 0;
}

// The low four style bits hold the button type: a style ending in 0x09 is BS_AUTORADIOBUTTON.
UINT16 KindOf(HWND h) { return static_cast<UINT16>(StyleOf(h) & 0x0F); }

bool Visible(HWND h) { return IsWindowVisible(h) != 0; }

// The comparison ignores case, and an unknown window matches no name.
bool ClassIs(HWND h, const char* name) {
    Window* w = FindWnd(h);
    return w && w->cls && user::detail::EqualNoCase(w->cls->name, name);
}

COLORREF DialogFace() {
    // The 95 look paints dialogs in the button face; the 3.1 look in the window colour.
    return GetSysColor(COLOR_MENU) == GetSysColor(COLOR_BTNFACE) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
}

// Returns a cached brush that the caller must not delete. A negative colour asks for the dialog
// face, which is kept under key 1000, apart from the system colour indexes.
HBRUSH SysBrush(INT16 colour) {
    COLORREF c = colour < 0 ? DialogFace() : GetSysColor(colour);
    INT16 key = static_cast<INT16>(colour < 0 ? 1000 : colour);
    auto& m = T().sys_brushes;
    auto it = m.find(key);
    if (it != m.end()) {
        LOGBRUSH lb{};
        // The cached brush is reused only while GetObject can still read it and its colour
        // matches, so a changed system colour leads to a new brush.
        if (GetObject(it->second, 8, &lb) && lb.lbColor == c) return it->second;
        DeleteObject(it->second);
    }
    HBRUSH b = CreateSolidBrush(c);
    gdi::screen::KeepForLayer(b);
    m[key] = b;
    return b;
}

// Sets the text and background colours of the DC as a side effect; the brush comes from the
// SysBrush cache.
HBRUSH DefaultCtlColor(HDC dc, UINT16 type) {
    switch (type) {
        case CTLCOLOR_EDIT:
        case CTLCOLOR_LISTBOX:
        case CTLCOLOR_MSGBOX:
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return SysBrush(COLOR_WINDOW);
        case CTLCOLOR_SCROLLBAR:
            SetBkColor(dc, 0xFFFFFF);
            SetTextColor(dc, 0);
            return SysBrush(COLOR_SCROLLBAR);
        default:
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, DialogFace());
            return SysBrush(-1);
    }
}

// The parent gets the first say through WM_CTLCOLOR and may set the DC colours itself. An answer
// of 0, or a control with no parent to ask, falls back to the defaults.
HBRUSH CtlColor(HWND ctl, HDC dc, UINT16 type) {
    Window* w = FindWnd(ctl);
    HBRUSH b = 0;
    if (w && (w->style & WS_CHILD))
        b = static_cast<HBRUSH>(Send(w->parent, WM_CTLCOLOR, dc, static_cast<LPARAM>(MAKELONG(ctl, type))));
    return b ? b : DefaultCtlColor(dc, type);
}

HFONT FontOf(HWND h) { return static_cast<HFONT>(Send(h, WM_GETFONT, 0, 0)); }

GRECT Client(HWND h) {
    face16::RECT r{};
    face16::GetClientRect(h, &r);
    return r;
}

DialogState* DialogOf(HWND h) { return As<DialogState>(h); }

// Climbs from the parent of ctl and returns the nearest window with dialog state, so ctl itself is
// not considered. The climb ends with 0 at a window that is not a child.
HWND DialogParentOf(HWND ctl) {
    Window* w = FindWnd(ctl);
    while (w && (w->style & WS_CHILD)) {
        w = FindWnd(w->parent);
        if (w && DialogOf(w->hwnd)) return w->hwnd;
    }
    return 0;
}

char OemRoundTrip(char c) {
    // Characters of cp1252 that cp850 lacks come back as their nearest plain letter.
    static const char k80[33] = {'E', '?', ',', 'f', '"', '_', '+', '+', '^', '%', 'S', '<', 'O', '?', 'Z', '?',
                                 '?', '\'', '\'', '"', '"', '.', '-', '-', '~', 'T', 's', '>', 'o', '?', 'z', 'Y', 0};
    // A plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // test and the index.
    auto u = static_cast<unsigned char>(c);
    // The table starts at 0x80, so 0x80 gives 'E' and 0x99, entry 25, gives 'T'. 0x83 is passed
    // through unchanged.
    if (u >= 0x80 && u < 0xA0) return u == 0x83 ? c : k80[u - 0x80];
    if (u == 0xA6) return '|';
    return c;
}

}  // namespace win::dlg

namespace win {

using namespace dlg;

namespace {

// ---- templates ----

std::optional<module::DialogTemplate> parse_bounded(std::span<const BYTE> bytes) {
    // A null template pointer also arrives here as an empty span, and so fails like a damaged
    // template.
    if (bytes.empty()) return std::nullopt;
    return module::parse_dialog(bytes);
}

// A pointer's bytes as far as its block goes.
std::span<const BYTE> bytes_of_pointer(const void* p) {
    if (!p) return {};
    HGLOBAL h = 0;
    DWORD off = 0;
    if (global_block_of(p, &h, &off)) {
        DWORD size = GlobalSize(h);
        // Only the part of the block from p onwards counts: a 100-byte block with p at offset 40
        // leaves 60 bytes to parse.
        if (off >= size) return {};
        return std::span<const BYTE>(static_cast<const BYTE*>(p), size - off);
    }
    // Outside a global block nothing tells the size; the template's own fields
    // bound it, which the caller guarantees by building it in its own memory.
    return std::span<const BYTE>(static_cast<const BYTE*>(p), 0xFFFF);
}

struct CreateArgs {
    HINSTANCE inst = 0;
    HWND parent = 0;
    face16::DLGPROC proc = nullptr;
    LPARAM param = 0;
    bool modal = false;
};

// Horizontal dialog units are quarters of the base width: 50 units at a base of 8 make 100 pixels.
INT32 du_x(INT32 v, int bx) { return MulDiv(static_cast<INT16>(v), static_cast<INT16>(bx), 4); }
// Vertical units are eighths of the base height: 14 units at a base of 16 make 28 pixels.
INT32 du_y(INT32 v, int by) { return MulDiv(static_cast<INT16>(v), static_cast<INT16>(by), 8); }

// An ordinal travels as three bytes: 0xFF, then the low and high byte. Ordinal 0x0102 becomes FF
// 02 01.
std::string text_arg(const module::NameOrOrdinal& n) {
    if (n.kind == module::NameOrOrdinal::Kind::Ordinal) {
        std::string s;
        s += static_cast<char>(0xFF);
        s += static_cast<char>(n.ordinal & 0xFF);
        s += static_cast<char>(n.ordinal >> 8);
        return s;
    }
    return n.text;
}

// Creates the dialog and its controls in the platform's order; 0 on failure
// (*control_failed tells a control from the dialog itself).
HWND create_from(const module::DialogTemplate& t, const CreateArgs& a, bool* control_failed) {
    *control_failed = false;
    // Base units for a template without DS_SETFONT or without a face name; MapDialogRect and
    // GetDialogBaseUnits use the same pair.
    int bx = 8, by = 16;
    HFONT font = 0;
    if ((t.style & DS_SETFONT) && !t.face.empty()) {
        gdi::screen::DialogBaseUnits(t.face.c_str(), t.point_size, &bx, &by);
        font = gdi::screen::CachedFont(t.face.c_str(), t.point_size, FW_NORMAL);
    }
    DWORD style = t.style;
    INT32 x = du_x(t.x, bx), y = du_y(t.y, by), cx = du_x(t.cx, bx), cy = du_y(t.cy, by);
    if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && a.parent) {
        // x, y count from the owner's client area.
        face16::RECT pr{};
        face16::GetWindowRect(a.parent, &pr);
        x += pr.left;
        y += pr.top;
    }
    std::string cls = "#32770";
    if (t.class_name.kind == module::NameOrOrdinal::Kind::Text && !t.class_name.text.empty()) {
        cls = t.class_name.text;
        // Marked before the window is created, so the class already counts as a dialog class when
        // its first messages arrive.
        user::MarkDialogClass(cls.c_str(), a.inst);
    }
    std::string caption = t.caption.kind == module::NameOrOrdinal::Kind::Text ? t.caption.text : std::string();
    DWORD ex = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    T().pending_proc = a.proc;
    // WS_VISIBLE is held back so that the dialog stays hidden until its controls exist and
    // WM_INITDIALOG has run.
    HWND dlg = face16::CreateWindowEx(ex, cls.c_str(), caption.c_str(), style & ~WS_VISIBLE, static_cast<INT16>(x),
                                      static_cast<INT16>(y), static_cast<INT16>(cx), static_cast<INT16>(cy), a.parent, 0,
                                      a.inst, reinterpret_cast<LPVOID>(a.param));
    // If the class did not pass WM_NCCREATE to DefDlgProc, the procedure is still waiting here and
    // the next dialog would pick it up.
    T().pending_proc = nullptr;
    if (!dlg) {
        // Only a missing class is noted; a window procedure may also refuse creation, and that
        // passes silently.
        if (!user::detail::CoreFindClass(a.inst, cls.c_str()))
            diag_note("dialog: unknown dialog class \"" + cls + "\"");
        return 0;
    }
    DialogState* ds = DialogOf(dlg);
    if (!ds) {
        // A class of the program's own that does not call DefDlgProc for WM_NCCREATE.
        SetState(dlg, std::make_unique<DialogState>());
        ds = DialogOf(dlg);
        SetWindowLong(dlg, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(a.proc));
    }
    // Must be set before WM_INITDIALOG is sent, since EndDialog called from there chooses by it
    // between waking the loop and hiding the window.
    ds->modal = a.modal;
    ds->bx = bx;
    ds->by = by;
    if (font) Send(dlg, WM_SETFONT, font, FALSE);
    for (const module::DialogItem& it : t.items) {
        // An unknown class number yields an empty name, which the next check turns into a failure.
        std::string ccls = it.class_id ? module::predefined_class_name(it.class_id) ? module::predefined_class_name(it.class_id) : ""
                                       : it.class_name;
        if (ccls.empty() || !user::detail::CoreFindClass(a.inst, ccls.c_str())) {
            diag_note("dialog: control class \"" + ccls.substr(0, 64) + "\" is not registered");
            *control_failed = true;
            // Takes the controls made so far down with the dialog.
            DestroyWindow(dlg);
            return 0;
        }
        std::string text = text_arg(it.text);
        // A control without creation data gets null as its create parameter.
        LPVOID extra = it.extra.empty() ? nullptr : const_cast<BYTE*>(it.extra.data());
        HWND c = face16::CreateWindowEx(0, ccls.c_str(), text.c_str(), it.style | WS_CHILD, static_cast<INT16>(du_x(it.x, bx)),
                                        static_cast<INT16>(du_y(it.y, by)), static_cast<INT16>(du_x(it.cx, bx)),
                                        static_cast<INT16>(du_y(it.cy, by)), dlg, it.id, a.inst, extra);
        // Creating a control can send messages to the dialog, whose procedure may destroy it. That
        // ends creation without counting as a control failure.
        if (!IsWindow(dlg)) return 0;
        if (!c) {
            diag_note("dialog: control " + std::to_string(it.id) + " of class \"" + ccls.substr(0, 64) + "\" was not created");
            *control_failed = true;
            DestroyWindow(dlg);
            return 0;
        }
        if (font) Send(c, WM_SETFONT, font, FALSE);
    }
    std::vector<HWND> order = TabOrder(dlg);
    // Chosen before WM_INITDIALOG, which receives it in wParam. The handler may destroy or replace
    // controls, hence the second IsWindow test before the focus is set.
    HWND first = order.empty() ? 0 : order.front();
    LRESULT r = Send(dlg, WM_INITDIALOG, first, a.param);
    if (!IsWindow(dlg)) return 0;
    // A nonzero answer lets the manager set the focus; zero means the procedure has placed it
    // itself.
    if (r && first && IsWindow(first)) DialogFocus(dlg, first, false);
    // A modal dialog is shown by ModalLoop instead, and only if it has not already ended.
    if (!a.modal && (style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
    return IsWindow(dlg) ? dlg : 0;
}

HWND create_dialog(std::span<const BYTE> bytes, const CreateArgs& a, bool* failed_control) {
    auto t = parse_bounded(bytes);
    if (!t) {
        diag_note("dialog: the template is damaged or truncated");
        return 0;
    }
    return create_from(*t, a, failed_control);
}

std::span<const BYTE> template_bytes(HINSTANCE inst, LPCSTR name) {
    return module::resource_bytes(inst, name, MAKEINTRESOURCE(module::RT_DIALOG));
}

// Climbs out of child windows to the first window that is not a child, because that is the one a
// modal dialog must disable. An unknown window gives 0.
HWND top_owner(HWND h) {
    Window* w = FindWnd(h);
    while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
    return w ? w->hwnd : 0;
}

// True when a hook claims the message by returning nonzero; older hooks are then not called from
// here.
bool call_filter(face16::MSG* m, INT16 code) {
    HTASK task = GetCurrentTask();
    // Walks a copy, since a hook procedure may install or remove hooks while it runs.
    for (auto& h : std::vector<Tables::Hook>(T().hooks))
        if (h.id == WH_MSGFILTER && (h.task == 0 || h.task == task) && h.proc)
            if (h.proc(code, 0, reinterpret_cast<LPARAM>(m))) return true;
    return false;
}

// Returns -1 when no dialog could be made, which includes one destroyed during WM_INITDIALOG.
// Otherwise the result comes from ModalLoop.
INT16 run_modal(std::span<const BYTE> bytes, const CreateArgs& args) {
    // A capture held elsewhere ends when a modal dialog opens.
    if (HWND cap = GetCapture()) {
        Send(cap, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    CreateArgs a = args;
    a.modal = true;
    bool failed_control = false;
    // Taken before the dialog's first focus activates it.
    const HWND was_active = GetActiveWindow();
    HWND dlg = create_dialog(bytes, a, &failed_control);
    if (!dlg) return -1;
    return ModalLoop(dlg, a.parent, was_active);
}

// Check boxes, radio buttons and group boxes share the Button class, so the type bits decide.
bool is_push(HWND h) {
    if (!ClassIs(h, "Button")) return false;
    UINT16 k = KindOf(h);
    return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON;
}

// An id stored in the state wins over the button styles, because UpdateDefaultButton moves the
// default style around with the focus.
WORD find_default_id(HWND dlg) {
    DialogState* ds = DialogOf(dlg);
    if (ds && ds->defid) return ds->defid;
    // The deep search also meets buttons of nested dialogs; the DialogParentOf test drops them.
    for (HWND c : user::detail::ChildrenDeep(dlg))
        if (ClassIs(c, "Button") && KindOf(c) == BS_DEFPUSHBUTTON && DialogParentOf(c) == dlg)
            return static_cast<WORD>(GetDlgCtrlID(c));
    return 0;
}

}  // namespace

namespace dlg {

// Runs the dialog until EndDialog marks it, the window goes away or WM_QUIT arrives, then destroys
// it and gives activation back.
INT16 ModalLoop(HWND dlg, HWND parent, HWND was_active) {
    HWND owner = top_owner(parent);
    bool disabled = false;
    // Only an owner that was enabled is disabled and later enabled again. One already disabled,
    // say by an outer modal dialog, stays so.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled = true;
    }
    DialogState* ds = DialogOf(dlg);
    if (ds) ds->modal = true;
    // A dialog ended during WM_INITDIALOG is not shown, and the loop below is skipped for it.
    if (ds && !ds->ended) ShowWindow(dlg, SW_SHOWNORMAL);
    // The state is looked up anew each round, because a dispatched message may have destroyed the
    // window and its state.
    while (IsWindow(dlg) && (ds = DialogOf(dlg)) && !ds->ended) {
        face16::MSG m{};
        // No window filter is given, so other windows of the task keep getting their messages
        // while the dialog is up.
        if (!face16::GetMessage(&m, 0, 0, 0)) {
            // WM_QUIT ends the dialog and is left for the caller's own loop.
            if (!user::WindingDown()) PostQuitMessage(static_cast<INT16>(m.wParam));
            break;
        }
        if (call_filter(&m, MSGF_DIALOGBOX)) continue;
        // IsDialogMessage takes the dialog's own messages, keyboard navigation included; whatever
        // it declines is dispatched in the usual way.
        if (!IsWindow(dlg) || !face16::IsDialogMessage(dlg, &m)) {
            face16::TranslateMessage(&m);
            face16::DispatchMessage(&m);
        }
    }
    // Read before DestroyWindow, which frees the state. A dialog that went away without EndDialog,
    // or was cut short by WM_QUIT, gives IDCANCEL.
    INT16 result = (ds = DialogOf(dlg)) && ds->ended ? ds->result : IDCANCEL;
    // The owner is enabled again before the dialog goes, so activation returns to it.
    if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if ((owner && IsWindow(owner)) || was_active) user::ActivateAfterModal(owner, was_active);
    return result;
}

// Gives the default look to the focused push button, or to the button with the default id when the
// focus is elsewhere. With OK as default, tabbing to Cancel moves the thick border to Cancel;
// tabbing on to an edit field returns it to OK.
void UpdateDefaultButton(HWND dlg, HWND focus) {
    DialogState* ds = DialogOf(dlg);
    if (!ds) return;
    WORD defid = find_default_id(dlg);
    // Stored before any style changes, since a later search by style would find whichever button
    // has the border at that moment.
    if (!ds->defid) ds->defid = defid;
    bool focus_push = focus && is_push(focus);
    for (HWND c : user::detail::ChildrenDeep(dlg)) {
        if (!is_push(c)) continue;
        bool want = focus_push ? c == focus : GetDlgCtrlID(c) == defid && defid != 0;
        bool is = KindOf(c) == BS_DEFPUSHBUTTON;
        // Only buttons whose look differs get the message, which spares the others a redraw.
        if (want != is) Send(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Sets the focus, then lets the control's WM_GETDLGCODE answer decide what follows. Reaching a
// radio button by arrow key counts as clicking it.
void DialogFocus(HWND dlg, HWND ctl, bool by_arrow) {
    if (!ctl || !IsWindow(ctl)) return;
    SetFocus(ctl);
    UINT16 code = static_cast<UINT16>(Send(ctl, WM_GETDLGCODE, 0, 0));
    // Start 0 and end 0xFFFF select the whole text, so typing replaces it.
    if (code & DLGC_HASSETSEL) Send(ctl, EM_SETSEL, 0, static_cast<LPARAM>(MAKELONG(0, 0xFFFF)));
    if (by_arrow && (code & DLGC_RADIOBUTTON)) {
        // A plain BS_RADIOBUTTON is not checked here; its parent does that on BN_CLICKED.
        if (KindOf(ctl) == BS_AUTORADIOBUTTON) CheckAutoRadio(ctl);
        Notify(ctl, BN_CLICKED);
    }
    (void)dlg;
}

std::vector<HWND> TabOrder(HWND dlg) {
    // Every control of the dialog in z-order; a child dialog (a property page)
    // is walked into, as if its controls were the dialog's own.
    std::vector<HWND> out;
    std::function<void(HWND)> walk = [&](HWND p) {
        Window* w = FindWnd(p);
        if (!w) return;
        for (HWND c : w->children) {
            // A nested dialog is not a tab stop itself; its controls take its place in the order.
            if (DialogOf(c) || (StyleOf(c) & DS_CONTROL && ClassIs(c, "#32770"))) {
                // A hidden page is passed over once the dialog is on screen. During creation
                // nothing is visible yet, so the test is waived.
                if (Visible(c) || !IsWindowVisible(dlg)) walk(c);
                continue;
            }
            DWORD s = StyleOf(c);
            // While the dialog is still hidden the WS_VISIBLE test is waived too, which lets
            // create_from find a first control before anything is shown.
            if ((s & WS_TABSTOP) && !(s & WS_DISABLED) && ((s & WS_VISIBLE) || !IsWindowVisible(dlg))) out.push_back(c);
        }
    };
    walk(dlg);
    return out;
}

// Steps back through the siblings to the nearest one with WS_GROUP, or to the first child if none
// has it. With A and D starting groups in A B C D E, C leads to A and E to D.
HWND GroupFirst(HWND ctl) {
    Window* w = FindWnd(ctl);
    if (!w) return 0;
    Window* p = FindWnd(w->parent);
    if (!p) return ctl;
    auto pos = std::find(p->children.begin(), p->children.end(), ctl);
    while (pos != p->children.begin() && !(StyleOf(*pos) & WS_GROUP)) --pos;
    return *pos;
}

// Collects from the group's first control up to, but not including, the next WS_GROUP sibling: in
// A B C D E with A and D marked, C gives A, B, C. Hidden and disabled controls are included.
std::vector<HWND> GroupOf(HWND ctl) {
    std::vector<HWND> out;
    Window* w = FindWnd(ctl);
    if (!w) return out;
    Window* p = FindWnd(w->parent);
    if (!p) return {ctl};
    auto pos = std::find(p->children.begin(), p->children.end(), GroupFirst(ctl));
    for (auto it = pos; it != p->children.end(); ++it) {
        // The first control is exempt, since its own WS_GROUP would end the group at once.
        if (it != pos && (StyleOf(*it) & WS_GROUP)) break;
        out.push_back(*it);
    }
    return out;
}

// Checks btn and clears the other radio buttons of its group; controls of other kinds in the group
// are left alone.
void CheckAutoRadio(HWND btn) {
    for (HWND c : GroupOf(btn))
        if (ClassIs(c, "Button") && (KindOf(c) == BS_AUTORADIOBUTTON || KindOf(c) == BS_RADIOBUTTON))
            Send(c, BM_SETCHECK, c == btn ? 1 : 0, 0);
}

// Changes the check state first and notifies afterwards, so a BN_CLICKED handler reads the new
// state. Button types without automatic behaviour only notify.
void ClickButton(HWND btn) {
    if (!ClassIs(btn, "Button")) return;
    switch (KindOf(btn)) {
        // Any nonzero state clears the box.
        case BS_AUTOCHECKBOX: Send(btn, BM_SETCHECK, Send(btn, BM_GETCHECK, 0, 0) ? 0 : 1, 0); break;
        // Cycles 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 is 0.
        case BS_AUTO3STATE: Send(btn, BM_SETCHECK, static_cast<UINT16>((Send(btn, BM_GETCHECK, 0, 0) + 1) % 3), 0); break;
        case BS_AUTORADIOBUTTON: CheckAutoRadio(btn); break;
        default: break;
    }
    Notify(btn, BN_CLICKED);
}

}  // namespace dlg

namespace face16 {

HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc) {
    return CreateDialogParam(inst, name, parent, proc, 0);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    bool failed = false;
    return create_dialog(template_bytes(inst, name), CreateArgs{inst, parent, proc, param, false}, &failed);
}

HWND CreateDialogIndirect(HINSTANCE inst, const void* tmpl, HWND parent, DLGPROC proc) {
    return CreateDialogIndirectParam(inst, tmpl, parent, proc, 0);
}

HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    bool failed = false;
    return create_dialog(bytes_of_pointer(tmpl), CreateArgs{inst, parent, proc, param, false}, &failed);
}

INT16 DialogBox(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc) { return DialogBoxParam(inst, name, parent, proc, 0); }

INT16 DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    return run_modal(template_bytes(inst, name), CreateArgs{inst, parent, proc, param, true});
}

INT16 DialogBoxIndirect(HINSTANCE inst, HGLOBAL h, HWND parent, DLGPROC proc) {
    return DialogBoxIndirectParam(inst, h, parent, proc, 0);
}

INT16 DialogBoxIndirectParam(HINSTANCE inst, HGLOBAL h, HWND parent, DLGPROC proc, LPARAM param) {
    // The parse is bounded by the block: a template that claims more items than it holds fails.
    const void* p = GlobalLock(h);
    if (!p) return -1;
    std::span<const BYTE> bytes(static_cast<const BYTE*>(p), GlobalSize(h));
    // The dialog runs from a copy, so the block can be unlocked at once and the program may free
    // or change it while the dialog is open.
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    GlobalUnlock(h);
    return run_modal(copy, CreateArgs{inst, parent, proc, param, true});
}

}  // namespace face16

namespace face32 {

INT16 DialogBoxIndirectParam(HINSTANCE inst, HGLOBAL h, HWND parent, face16::DLGPROC proc, LPARAM param) {
    // The 32-bit template is read into the one template record, then run as
    // every other template is; a damaged one fails as a 16-bit one does.
    const void* p = GlobalLock(h);
    if (!p) return -1;
    auto parsed = module::parse_dialog32(std::span<const BYTE>(static_cast<const BYTE*>(p), GlobalSize(h)));
    GlobalUnlock(h);
    if (!parsed) return -1;
    // Written back as 16-bit template bytes, which run_modal parses again, so both kinds share one
    // creation path.
    auto bytes = module::build_dialog(*parsed);
    if (!bytes) return -1;
    return run_modal(*bytes, CreateArgs{inst, parent, proc, param, true});
}

}  // namespace face32

namespace face16 {

// The dialog procedure sees each message first, and the defaults below run only for what it leaves
// unhandled. WM_NCCREATE and WM_NCDESTROY bypass it, as they set up and tear down the state.
LRESULT DefDlgProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        if (!DialogOf(h)) SetState(h, std::make_unique<DialogState>());
        if (T().pending_proc) SetWindowLong(h, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(T().pending_proc));
        // Cleared as soon as it is taken, so a dialog created from inside this one does not
        // inherit the procedure.
        T().pending_proc = nullptr;
        return DefWindowProc(h, msg, wp, lp);
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLong(h, DWL_DLGPROC));
    if (proc && msg != WM_NCDESTROY) {
        // Cleared so that a result left by an earlier message is not returned for this one.
        SetWindowLong(h, DWL_MSGRESULT, 0);
        BOOL16 r = proc(h, msg, wp, lp);
        // The procedure may have destroyed the window, and then neither its extra bytes nor its
        // state can be read.
        if (!IsWindow(h)) return r;
        switch (msg) {
            case WM_CTLCOLOR:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_INITDIALOG:
            case 0x0037:  // WM_QUERYDRAGICON
                // For these messages the return value is itself the answer, such as a brush for
                // WM_CTLCOLOR. WM_INITDIALOG returns even zero, because create_from reads that as
                // "do not set the focus".
                if (r || msg == WM_INITDIALOG) return r;
                break;
            default:
                // For other messages nonzero only means handled; the real answer is what the
                // procedure stored in DWL_MSGRESULT, or 0 if it stored nothing.
                if (r) return GetWindowLong(h, DWL_MSGRESULT);
        }
    }
    DialogState* ds = DialogOf(h);
    switch (msg) {
        // Reached when there is no dialog procedure; TRUE makes create_from set the first focus.
        case WM_INITDIALOG: return TRUE;
        case WM_CTLCOLOR: return static_cast<LRESULT>(DefaultCtlColor(wp, HIWORD(lp)));
        case WM_ERASEBKGND: {
            HDC dc = wp;
            // The dialog asks itself, so its procedure can supply the background brush.
            HBRUSH b = static_cast<HBRUSH>(Send(h, WM_CTLCOLOR, dc, static_cast<LPARAM>(MAKELONG(h, CTLCOLOR_DLG))));
            GRECT r = Client(h);
            FillRect(dc, &r, b ? b : SysBrush(-1));
            return 1;
        }
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(h, IDCANCEL);
            // A disabled Cancel button means the dialog may not be closed now, so the request is
            // refused with a beep.
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            // Closing is only a posted Cancel command, sent even without a Cancel button; the
            // dialog procedure decides whether to end the dialog.
            face16::PostMessage(h, WM_COMMAND, IDCANCEL, static_cast<LPARAM>(MAKELONG(cancel, 0)));
            return 0;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off
            // before comparing.
            if ((wp & 0xFFF0) == SC_CLOSE) {
                if (SystemCloseGrayed(h)) return 0;
                Send(h, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wp == static_cast<UINT16>(VK_F4)) {
                // Alt+F4 takes the same route as the system menu: WM_SYSCOMMAND, then WM_CLOSE,
                // then the posted IDCANCEL.
                if (!SystemCloseGrayed(h)) Send(h, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            }
            return DefWindowProc(h, msg, wp, lp);
        case DM_GETDEFID: {
            WORD id = find_default_id(h);
            // The id is in the low word and DC_HASDEFID in the high word; 0 means the dialog has
            // no default.
            return id ? static_cast<LRESULT>(MAKELONG(id, DC_HASDEFID)) : 0;
        }
        case DM_SETDEFID:
            if (ds) {
                ds->defid = wp;
                // Focus outside the dialog is passed as 0, so the new default button gets the
                // border.
                UpdateDefaultButton(h, GetFocus() && IsChild(h, GetFocus()) ? GetFocus() : 0);
            }
            return TRUE;
        case WM_NEXTDLGCTL: {
            HWND target = 0;
            // A nonzero low word of lp makes wp a window handle; otherwise wp is a direction,
            // nonzero for backwards.
            if (LOWORD(lp)) target = wp;
            else target = GetNextDlgTabItem(h, GetFocus(), wp ? TRUE : FALSE);
            if (target) DialogFocus(h, target, false);
            return 0;
        }
        case WM_SETFOCUS: {
            // The saved window may have been destroyed since, so it is tested before use; failing
            // that, the first tab stop gets the focus.
            HWND to = ds && ds->saved_focus && IsWindow(ds->saved_focus) && IsChild(h, ds->saved_focus) ? ds->saved_focus : 0;
            if (!to) {
                auto order = TabOrder(h);
                if (!order.empty()) to = order.front();
            }
            if (to) DialogFocus(h, to, false);
            return 0;
        }
        case WM_ACTIVATE:
            // A zero low word means deactivation, when the focused control is remembered.
            // Activation puts the focus back with plain SetFocus, which does not select an edit
            // field's text again as DialogFocus would.
            if (ds && !LOWORD(wp)) {
                HWND f = GetFocus();
                if (f && IsChild(h, f)) ds->saved_focus = f;
            } else if (ds && ds->saved_focus && IsWindow(ds->saved_focus) && IsChild(h, ds->saved_focus)) {
                SetFocus(ds->saved_focus);
            }
            return 0;
        case WM_SETFONT:
            if (ds) ds->font = wp;
            return 0;
        case WM_GETFONT: return ds ? ds->font : 0;
        case WM_NCDESTROY: {
            // The default handling runs while the state still exists; ds is dead after DropState.
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            DropState(h);
            return r;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

HHOOK SetWindowsHookEx(INT16 id, HOOKPROC proc, HINSTANCE, HTASK task) {
    // Message filters are the one hook kind supported; any other id gets 0.
    if (id != WH_MSGFILTER || !proc) return 0;
    static int dummy;
    HHOOK h = handle_alloc(HandleKind::Hook, &dummy);
    if (!h) return 0;
    // Inserted at the front so the newest hook is asked first.
    T().hooks.insert(T().hooks.begin(), Tables::Hook{h, id, proc, task});
    return h;
}

BOOL16 UnhookWindowsHookEx(HHOOK h) {
    auto& v = T().hooks;
    auto it = std::find_if(v.begin(), v.end(), [h](const Tables::Hook& k) { return k.h == h; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    handle_free(h, HandleKind::Hook, "UnhookWindowsHookEx");
    return TRUE;
}

// Calls the next older message filter after h and returns its answer. Hooks beyond that one run
// only if it calls on in turn.
LRESULT CallNextHookEx(HHOOK h, INT16 code, UINT16 wp, LPARAM lp) {
    auto& v = T().hooks;
    auto it = std::find_if(v.begin(), v.end(), [h](const Tables::Hook& k) { return k.h == h; });
    if (it == v.end()) return 0;
    for (++it; it != v.end(); ++it)
        if (it->id == WH_MSGFILTER) return it->proc(code, wp, lp);
    return 0;
}

BOOL16 CallMsgFilter(MSG* m, INT16 code) { return m && call_filter(m, code) ? TRUE : FALSE; }

}  // namespace face16

// Only records the result. ModalLoop destroys a modal dialog once it sees the mark, so the caller
// can go on using the window; a modeless one is hidden and must be destroyed by its owner.
BOOL16 EndDialog(HWND h, INT16 result) {
    DialogState* ds = DialogOf(h);
    if (!ds) return FALSE;
    ds->ended = true;
    ds->result = result;
    // The modal loop may be waiting in GetMessage: a message wakes it.
    if (ds->modal) face16::PostMessage(h, WM_NULL, 0, 0);
    else ShowWindow(h, SW_HIDE);
    return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(8, 16); }

// Converts dialog units to pixels in place with the units the dialog was created with, or 8 by 16
// for any other window. At 8 by 16, left 4 becomes 8 and top 8 becomes 16.
void MapDialogRect(HWND h, GRECT* r) {
    DialogState* ds = DialogOf(h);
    if (!r) return;
    int bx = ds ? ds->bx : 8, by = ds ? ds->by : 16;
    r->left = MulDiv(r->left, static_cast<INT16>(bx), 4);
    r->right = MulDiv(r->right, static_cast<INT16>(bx), 4);
    r->top = MulDiv(r->top, static_cast<INT16>(by), 8);
    r->bottom = MulDiv(r->bottom, static_cast<INT16>(by), 8);
}

LRESULT SendDlgItemMessage(HWND h, INT16 id, UINT16 msg, UINT16 wp, LPARAM lp) {
    HWND c = GetDlgItem(h, id);
    return c ? Send(c, msg, wp, lp) : 0;
}

void SetDlgItemText(HWND h, INT16 id, LPCSTR s) {
    if (HWND c = GetDlgItem(h, id)) SetWindowText(c, s);
}

INT16 GetDlgItemText(HWND h, INT16 id, LPSTR s, INT16 n) {
    HWND c = GetDlgItem(h, id);
    if (!c) {
        // The buffer is emptied so that a caller who ignores the return value still finds a valid
        // string.
        if (s && n > 0) s[0] = 0;
        return 0;
    }
    return GetWindowText(c, s, n);
}

void SetDlgItemInt(HWND h, INT16 id, UINT16 v, BOOL16 is_signed) {
    char buf[16];
    // The cast picks the reading: 65535 is written as -1 when signed and as 65535 when not.
    if (is_signed) std::snprintf(buf, sizeof buf, "%d", static_cast<INT16>(v));
    else std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v));
    SetDlgItemText(h, id, buf);
}

// Accepts spaces, an optional minus if signed, digits and spaces, and nothing else: " 12 " gives
// 12, while "12a" and empty text fail. Since 0 is also a valid value, only ok tells failure apart.
UINT16 GetDlgItemInt(HWND h, INT16 id, BOOL16* ok, BOOL16 is_signed) {
    if (ok) *ok = FALSE;
    char buf[64] = {};
    if (!GetDlgItem(h, id)) return 0;
    GetDlgItemText(h, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ') ++p;
    bool neg = false;
    // For an unsigned read the minus stays in place and fails the digit test.
    if (is_signed && *p == '-') neg = true, ++p;
    if (!(*p >= '0' && *p <= '9')) return 0;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Stopping here keeps v from overflowing on long digit strings; the exact range is tested
        // after the sign is applied.
        if (v > 70000) return 0;
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (neg) v = -v;
    // Signed reading takes -32768 but not 32768; a negative value is returned as its 16-bit
    // pattern, -1 as 65535.
    if (is_signed ? (v < -32768 || v > 32767) : v > 65535) return 0;
    if (ok) *ok = TRUE;
    return static_cast<UINT16>(v);
}

void CheckDlgButton(HWND h, INT16 id, UINT16 check) { SendDlgItemMessage(h, id, BM_SETCHECK, check, 0); }

UINT16 IsDlgButtonChecked(HWND h, INT16 id) { return static_cast<UINT16>(SendDlgItemMessage(h, id, BM_GETCHECK, 0, 0)); }

// Checks the one button and clears the rest of the id range; gaps in the ids are skipped.
void CheckRadioButton(HWND h, INT16 first, INT16 last, INT16 check) {
    for (INT16 id = first; id <= last && id >= first; ++id) {
        if (HWND c = GetDlgItem(h, id)) Send(c, BM_SETCHECK, id == check ? 1 : 0, 0);
        // Stepping past 32767 would wrap the 16-bit id to a negative one.
        if (id == 32767) break;
    }
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL16 prev) {
    std::vector<HWND> order = TabOrder(dlg);
    if (order.empty()) return 0;
    auto pos = std::find(order.begin(), order.end(), ctl);
    // A control that is not a tab stop, or 0, starts from the near end: the first going forward,
    // the last going back.
    if (pos == order.end()) return prev ? order.back() : order.front();
    std::size_t i = static_cast<std::size_t>(pos - order.begin());
    std::size_t n = order.size();
    // Adding n before subtracting keeps the unsigned index from going below zero: with three
    // stops, back from 0 is (0 + 3 - 1) % 3 = 2.
    return order[prev ? (i + n - 1) % n : (i + 1) % n];
}

// The group comes from the siblings of ctl, so the dialog argument is not needed. Hidden and
// disabled members are skipped, and ctl itself is returned when none is usable.
HWND GetNextDlgGroupItem(HWND, HWND ctl, BOOL16 prev) {
    std::vector<HWND> g;
    for (HWND c : GroupOf(ctl)) {
        DWORD s = StyleOf(c);
        if ((s & WS_VISIBLE) && !(s & WS_DISABLED)) g.push_back(c);
    }
    if (g.empty()) return ctl;
    auto pos = std::find(g.begin(), g.end(), ctl);
    if (pos == g.end()) return g.front();
    std::size_t i = static_cast<std::size_t>(pos - g.begin()), n = g.size();
    return g[prev ? (i + n - 1) % n : (i + 1) % n];
}

}  // namespace win
