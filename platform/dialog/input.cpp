// Mouse and key input as the system routes it, the scripted user's actions
// built on it, and the window-tree dump.
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/dialog/internal.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"

namespace win::dlg {
// Turns mouse and key events into queued window messages, and builds scripted user actions from
// them. MouseInput picks its target by capture or hit test and KeyInput by focus; both end in
// post_input, which appends to the input queue of the window's task. The Script functions only
// hand steps to ScriptCall, and each step looks up its window with Resolve when it runs, so a
// script can name windows that do not exist yet. InputState carries held buttons and the last
// press from one event to the next. DumpWindows prints the window tree as text.
bool ScrollPartPoint(HWND h, UINT16 code, INT16 pos, INT16* x, INT16* y);
void FailListInsertAt(int nth);
// Returns a reference to the one stored function, so a caller can install its own by assignment.
// It starts empty, which is why DumpWindows tests it before the call.
std::function<std::string(HWND)>& ExtraDescriber() {
    static std::function<std::string(HWND)> f;
    return f;
}
}  // namespace win::dlg

namespace win::user {

using namespace dlg;
using detail::Point32;
using detail::Rect32;

namespace {

// left and right are the buttons held now. The last_ fields describe the previous press for the
// double-click test and count only while have_last is set.
struct InputState {
    bool left = false, right = false;
    HWND last_down = 0;
    UINT16 last_button = 0;
    DWORD last_time = 0;
    Point32 last_pt{};
    bool have_last = false;
};

InputState& IS() {
    static InputState s;
    return s;
}
void reset_input() { IS() = InputState{}; }
// Registering the hook at start-up lets a reset drop held buttons and a remembered press, so they
// cannot leak into the next run.
ResetRegistration reset_hook(&reset_input);

// The right and bottom edges are outside: a window from 10 to 20 contains 10 but not 20, so of two
// windows side by side only one matches. A window without a rectangle contains nothing.
bool contains(HWND h, INT32 x, INT32 y) {
    Rect32 r{};
    if (!detail::CoreWindowRect(h, &r)) return false;
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Candidates for the hit test at a point: inside each visible child (top of
// the z-order first) its own candidates, then the child; the parent last.
void candidates(HWND parent, INT32 x, INT32 y, std::vector<HWND>& out) {
    Window* p = FindWnd(parent);
    if (!p) return;
    for (HWND c : p->children) {
        Window* w = FindWnd(c);
        // A child that is hidden or not under the point is skipped with all its descendants.
        if (!w || !(w->style & WS_VISIBLE) || !contains(c, x, y)) continue;
        if (w->style & WS_DISABLED) continue;  // a disabled control takes no input: what lies beneath does
        candidates(c, x, y, out);
        out.push_back(c);
    }
}

// Queues the message and returns; the window procedure runs only when the task fetches it. The
// entry is stamped with the current time and cursor position, so the cursor must be set before the
// call. Without a window or a task the input is dropped.
void post_input(HWND target, UINT16 msg, UINT16 wp, LPARAM lp) {
    Window* w = FindWnd(target);
    if (!w || !w->task) return;
    detail::QueuedMessage q{target, msg, wp, lp, detail::Now(), detail::CoreCursor(), detail::Face::win16};
    w->task->input.push_back(q);
}

// Reads the held buttons from InputState, which MouseInput updates first: a left press thus
// carries MK_LBUTTON itself, and its release no longer does.
UINT16 mk_flags(int mods) {
    auto& s = IS();
    return static_cast<UINT16>((s.left ? MK_LBUTTON : 0) | (s.right ? MK_RBUTTON : 0) | ((mods & kShift) ? MK_SHIFT : 0) |
                               ((mods & kCtrl) ? MK_CONTROL : 0));
}

// Sets all three modifier keys, down or up, so hold_mods(0) releases whatever was held.
void hold_mods(int mods) {
    SetKeyDown(VK_SHIFT, (mods & kShift) != 0);
    SetKeyDown(VK_CONTROL, (mods & kCtrl) != 0);
    SetKeyDown(VK_MENU, (mods & kAlt) != 0);
}

// Takes the first visible match in the order of TopLevelWindows. Disabled windows count too, so
// that MouseInput can beep at them instead of reaching the window beneath.
HWND top_level_at(INT32 x, INT32 y) {
    for (HWND h : detail::TopLevelWindows()) {
        Window* w = FindWnd(h);
        if (w && (w->style & WS_VISIBLE) && contains(h, x, y)) return h;
    }
    return 0;
}

// Climbs through the parents until a window without WS_CHILD; gives 0 if a window on the way is
// gone.
HWND top_of(HWND h) {
    Window* w = FindWnd(h);
    while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
    return w ? w->hwnd : 0;
}

}  // namespace

void MouseInput(UINT16 msg, INT32 x, INT32 y, int mods) {
    auto& s = IS();
    SetCursorPos(x, y);
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
    if (msg == WM_LBUTTONDOWN) s.left = true;
    if (msg == WM_RBUTTONDOWN) s.right = true;
    if (msg == WM_LBUTTONUP) s.left = false;
    if (msg == WM_RBUTTONUP) s.right = false;
    // With a capture the hit test, the disabled check and the activation are skipped: the holder
    // gets the event as a client message wherever the pointer is, so its client coordinates may be
    // negative.
    HWND target = GetCapture();
    INT16 ht = HTCLIENT;
    LPARAM screen = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (!target) {
        HWND top = top_level_at(x, y);
        if (!top) return;
        if (!IsWindowEnabled(top)) {
            // A window disabled by a modal dialog: a press only beeps.
            if (down) MessageBeep(0);
            return;
        }
        std::vector<HWND> list;
        // The list runs from the innermost control outward, with the top-level window last as the
        // fallback.
        candidates(top, x, y, list);
        list.push_back(top);
        for (HWND c : list) {
            LRESULT r = face16::SendMessage(c, WM_NCHITTEST, 0, screen);
            // The window may have been destroyed by its own hit-test handler. One that answers
            // HTTRANSPARENT passes the point on to the next candidate.
            if (!IsWindow(c)) continue;
            if (static_cast<INT16>(r) == HTTRANSPARENT) continue;
            target = c;
            ht = static_cast<INT16>(r);
            break;
        }
        if (!target) return;
        // The low word is the hit code and the high word the mouse message. It is sent, not
        // posted, so the handler runs here and may destroy the target; hence the check after it.
        face16::SendMessage(target, WM_SETCURSOR, target, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(ht), msg)));
        if (!IsWindow(target)) return;
        // Only a press activates the window, and it does so before the press is queued, so the
        // handler of the press finds its window active.
        if (down && GetActiveWindow() != top) SetActiveWindow(top);
    }
    if (!IsWindow(target)) return;
    // A second press within the double-click time and distance, on a class
    // that asks for double clicks, is a double click.
    UINT16 m = msg;
    if (down) {
        DWORD now = detail::Now();
        Window* w = FindWnd(target);
        // Presses at 1000 and 1400 ms, 3 pixels apart on the same window with the same button,
        // make a double click. The unsigned difference stays right when the clock wraps.
        bool dbl = s.have_last && s.last_down == target && s.last_button == msg && now - s.last_time <= 500 &&
                   std::abs(s.last_pt.x - x) <= 4 && std::abs(s.last_pt.y - y) <= 4 && w && (w->cls->style & CS_DBLCLKS);
        if (dbl) {
            m = msg == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
            // Forgetting the press makes a third quick one a plain press again, not a second
            // double click.
            s.have_last = false;
        } else {
            s.have_last = true;
            s.last_down = target;
            s.last_button = msg;
            s.last_time = now;
            s.last_pt = Point32{x, y};
        }
    }
    if (ht != HTCLIENT) {
        // The non-client messages lie in the same order as the client ones but start at 0x00A0:
        // WM_LBUTTONDOWN, 0x0201, becomes 0x00A1. They carry the hit code and screen coordinates.
        post_input(target, static_cast<UINT16>(m - WM_MOUSEMOVE + 0x00A0), static_cast<UINT16>(ht), screen);
        return;
    }
    Rect32 r{};
    detail::CoreWindowRect(target, &r);
    // Client coordinates are offsets from the corner of the window's rectangle: x = 120 in a
    // window whose left edge is at 100 gives 20.
    LPARAM client = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x - r.left), static_cast<WORD>(y - r.top)));
    post_input(target, m, mk_flags(mods), client);
    if (msg == WM_RBUTTONUP && tree::flavour() == WindowsFlavour::Win95) {
        // The 95 tree asks the window for its context menu after a right click.
        HWND to = DialogParentOf(target);
        if (!to) to = top_of(target);
        // Queued behind the button release, so the window handles that first. wp names the window
        // clicked, while the message goes to its dialog or, failing that, its top-level window.
        post_input(to, WM_CONTEXTMENU, target, screen);
    }
}

// The key state is set before the message is queued, so code that asks GetKeyState while handling
// it sees the key and the modifiers as they are in this event.
void KeyInput(INT16 vk, bool down, int mods) {
    hold_mods(mods);
    SetKeyDown(vk, down);
    HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!target) return;
    bool alt = (mods & kAlt) != 0;
    // Keys pressed with Alt, and F10 even without it, go as system keys, which the default
    // handling uses for menus.
    UINT16 msg = alt || vk == VK_F10 ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // Bit 0 is a repeat count of 1, bit 29 says that Alt is down, and bits 30 and 31 mark a
    // release. Letting a key go with Alt held gives 0xE0000001.
    DWORD lp = 1u | (alt ? 0x20000000u : 0u) | (down ? 0u : 0xC0000000u);
    post_input(target, msg, static_cast<UINT16>(vk), static_cast<LPARAM>(lp));
}

// An empty window name means the active window or, if that is missing or hidden, the first visible
// top-level one. A name matches the exact window text or, ignoring case, the class name. Gives 0
// if nothing matches.
HWND Resolve(const Target& t) {
    HWND top = 0;
    if (t.window.empty()) {
        top = GetActiveWindow();
        if (!top || !IsWindowVisible(top))
            for (HWND h : detail::TopLevelWindows())
                if (IsWindowVisible(h)) {
                    top = h;
                    break;
                }
    } else {
        for (HWND h : detail::TopLevelWindows()) {
            Window* w = FindWnd(h);
            if (w && (w->text == t.window || detail::EqualNoCase(w->cls->name, t.window))) {
                top = h;
                break;
            }
        }
    }
    // A negative id asks for the window itself. Otherwise the controls at any depth are searched,
    // comparing ids as signed 16-bit values: 40000 is looked for as -25536.
    if (!top || t.id < 0) return top;
    for (HWND c : detail::ChildrenDeep(top))
        if (GetDlgCtrlID(c) == static_cast<INT16>(t.id)) return c;
    return 0;
}

namespace {

std::string describe(const Target& t) {
    std::string s = t.window.empty() ? "the active window" : "\"" + t.window + "\"";
    if (t.id >= 0) s = "control " + std::to_string(t.id) + " of " + s;
    return s;
}

// Where a step clicks: a window and a point in its client area, found when the step runs.
using Locate = std::function<bool(HWND*, INT16*, INT16*)>;

Locate locate_target(const Target& t) {
    // The target is captured by value because the step runs after the caller's Target may be gone.
    // Without a given point the centre is used: a control of 80 by 20 is clicked at 40, 10.
    return [t](HWND* h, INT16* x, INT16* y) {
        *h = Resolve(t);
        if (!*h) return false;
        if (t.at_point) {
            *x = t.x, *y = t.y;
        } else {
            Rect32 r{};
            detail::CoreWindowRect(*h, &r);
            *x = static_cast<INT16>((r.right - r.left) / 2);
            *y = static_cast<INT16>((r.bottom - r.top) / 2);
        }
        return true;
    };
}

// ok starts false, so later steps of an action do nothing if the first one found no window.
struct Spot {
    bool ok = false;
    INT32 x = 0, y = 0;
};

// The screen point of a located target (kept for the later steps of one action).
void locate_now(const Locate& loc, const std::string& what, Spot* spot) {
    HWND h = 0;
    INT16 x = 0, y = 0;
    if (!loc(&h, &x, &y)) {
        ReportFailure("the script's " + what + " finds no such window");
        spot->ok = false;
        return;
    }
    Rect32 r{};
    detail::CoreWindowRect(h, &r);
    spot->ok = true;
    spot->x = r.left + x;
    spot->y = r.top + y;
}

// The steps share one Spot through the shared pointer, as each lambda holds its own copy of what
// it captures. The point is found once, in the move step, so press and release hit the same screen
// position even if the window moves in between.
void click_steps(Locate loc, std::string what, int mods, bool dbl, bool right) {
    auto spot = std::make_shared<Spot>();
    UINT16 dn = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    ScriptCall(what + ": move", [=] {
        locate_now(loc, what, spot.get());
        if (!spot->ok) return;
        hold_mods(mods);
        MouseInput(WM_MOUSEMOVE, spot->x, spot->y, mods);
    });
    // A double click is just two presses and releases; MouseInput recognises the second press by
    // its time and distance, so a class without CS_DBLCLKS gets two plain clicks.
    for (int k = 0; k < (dbl ? 2 : 1); ++k) {
        ScriptCall(what + ": press", [=] {
            if (spot->ok) MouseInput(dn, spot->x, spot->y, mods);
        });
        ScriptCall(what + ": release", [=] {
            if (spot->ok) MouseInput(up, spot->x, spot->y, mods);
            if (k == (dbl ? 1 : 0) && mods == 0) hold_mods(0);
        });
    }
    // Held keys go up only once the release was handled: a button acts on the
    // release and may read them then.
    if (mods != 0) ScriptCall(what + ": keys up", [] { hold_mods(0); });
}

// cp1252 characters that have a key (letters, digits, space): the key with
// Shift as needed. Others go as WM_CHAR.
bool key_of(unsigned char c, INT16* vk, bool* shift) {
    // The key code of a letter is its capital's character code: "a", 97, becomes 65 without Shift,
    // and "A" is the same key with Shift. The comma expressions fill both results and then return
    // true.
    if (c >= 'a' && c <= 'z') return *vk = static_cast<INT16>(c - 32), *shift = false, true;
    if (c >= 'A' && c <= 'Z') return *vk = static_cast<INT16>(c), *shift = true, true;
    if (c >= '0' && c <= '9') return *vk = static_cast<INT16>(c), *shift = false, true;
    if (c == ' ') return *vk = VK_SPACE, *shift = false, true;
    return false;
}

}  // namespace

void ScriptMove(const Target& t, int mods) {
    Locate loc = locate_target(t);
    std::string what = "move to " + describe(t);
    ScriptCall(what, [=] {
        Spot s;
        locate_now(loc, what, &s);
        if (s.ok) MouseInput(WM_MOUSEMOVE, s.x, s.y, mods);
    });
}

void ScriptClick(const Target& t, int mods) { click_steps(locate_target(t), "click on " + describe(t), mods, false, false); }
void ScriptDoubleClick(const Target& t, int mods) {
    click_steps(locate_target(t), "double click on " + describe(t), mods, true, false);
}
void ScriptRightClick(const Target& t, int mods) {
    click_steps(locate_target(t), "right click on " + describe(t), mods, false, true);
}

// Press and release are separate steps, so the program can handle the first before the second
// comes. KeyInput holds the modifiers again for the release, so they are let go after it.
void ScriptPress(INT16 vk, int mods) {
    ScriptCall("key " + std::to_string(vk) + " down", [=] { KeyInput(vk, true, mods); });
    ScriptCall("key " + std::to_string(vk) + " up", [=] {
        KeyInput(vk, false, mods);
        hold_mods(0);
    });
}

void ScriptType(const Target& t, const std::string& text) {
    ScriptCall("focus " + describe(t) + " for typing", [=] {
        HWND h = Resolve(t);
        if (!h) {
            ReportFailure("the script types into " + describe(t) + ", which does not exist");
            return;
        }
        // Inside a dialog the focus goes through DialogFocus, so the dialog can take part in the
        // change; other windows get it directly.
        if (HWND dlg = DialogParentOf(h)) DialogFocus(dlg, h, false);
        else SetFocus(h);
    });
    // Each step sends its character to the window that has the focus when it runs. If a handler
    // moves the focus while typing, the rest of the text follows it.
    for (unsigned char c : text) {
        // The press and the release are separate steps, so the key state
        // (Shift) holds while the press is translated.
        INT16 vk = 0;
        bool shift = false;
        if (!key_of(c, &vk, &shift)) {
            ScriptCall(std::string("type '") + static_cast<char>(c) + "'", [=] {
                // No key stands for this character here, so the finished WM_CHAR is queued without
                // any key messages. It is dropped if nothing has the focus.
                if (HWND f = GetFocus()) post_input(f, WM_CHAR, c, 1);
            });
            continue;
        }
        ScriptCall(std::string("type '") + static_cast<char>(c) + "' down", [=] { KeyInput(vk, true, shift ? kShift : 0); });
        ScriptCall(std::string("type '") + static_cast<char>(c) + "' up", [=] {
            KeyInput(vk, false, shift ? kShift : 0);
            hold_mods(0);
        });
    }
}

namespace {

// The client point of item i of a list box (scrolled into view first, as a user would).
bool list_item_point(HWND h, int i, INT16* x, INT16* y) {
    LRESULT n = face16::SendMessage(h, LB_GETCOUNT, 0, 0);
    // A failed LB_GETCOUNT gives a negative count, which this test turns away along with indexes
    // past the end.
    if (i < 0 || i >= n) return false;
    int top = static_cast<int>(face16::SendMessage(h, LB_GETTOPINDEX, 0, 0));
    // The height is at least 1, as the row count below divides by it.
    int ih = std::max<int>(1, static_cast<int>(face16::SendMessage(h, LB_GETITEMHEIGHT, 0, 0)));
    GRECT r = Client(h);
    int rows = std::max(1, (r.bottom - r.top) / ih);
    // With 16-pixel items in a client height of 100, 6 rows fit: from top index 2, items 2 to 7
    // are in view. Item 5 then lies at y = 3 * 16 + 8 = 56, the middle of its row.
    if (i < top || i >= top + rows) {
        face16::SendMessage(h, LB_SETTOPINDEX, static_cast<UINT16>(i), 0);
        top = i;
    }
    *x = static_cast<INT16>((r.right - r.left) / 2);
    *y = static_cast<INT16>((i - top) * ih + ih / 2);
    return true;
}

// A start of -1 searches the whole list from its first item. The result is cut to a signed 16-bit
// number so that "not found" arrives as -1, which select_steps tests for.
int find_item(HWND h, const std::string& item, bool combo) {
    UINT16 msg = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
    return static_cast<INT16>(face16::SendMessage(h, msg, static_cast<UINT16>(-1), reinterpret_cast<LPARAM>(item.c_str())));
}

void select_steps(const Target& t, std::function<int(HWND, bool)> index, std::string what, int mods) {
    // A drop-down combo is opened by a click on its field first.
    auto is_dropdown = [t]() {
        HWND h = Resolve(t);
        // The low two bits of the style hold the kind of combo. A simple one shows its list
        // permanently and needs no opening.
        return h && ClassIs(h, "ComboBox") && (StyleOf(h) & 3) != CBS_SIMPLE;
    };
    ScriptCall(what + ": open", [=] {
        HWND h = Resolve(t);
        if (!h) {
            ReportFailure("the script's " + what + " finds no such control");
            return;
        }
        // A list that is already down is left alone, as a click on the field would close it.
        if (is_dropdown() && !face16::SendMessage(h, CB_GETDROPPEDSTATE, 0, 0)) {
            Rect32 r{};
            detail::CoreWindowRect(h, &r);
            INT32 x = r.right - 4, y = r.top + 4;
            MouseInput(WM_MOUSEMOVE, x, y, 0);
            MouseInput(WM_LBUTTONDOWN, x, y, 0);
        }
    });
    ScriptCall(what + ": release", [=] {
        HWND h = Resolve(t);
        if (h && is_dropdown()) {
            Rect32 r{};
            detail::CoreWindowRect(h, &r);
            MouseInput(WM_LBUTTONUP, r.right - 4, r.top + 4, 0);
        }
    });
    // This runs in the move step of click_steps, after the opening steps. The item is therefore
    // looked up in the contents the list has by then, which matters if it is filled on opening. A
    // negative index makes the step report a failure.
    Locate loc = [=](HWND* h, INT16* x, INT16* y) {
        *h = Resolve(t);
        if (!*h) return false;
        bool combo = ClassIs(*h, "ComboBox");
        int i = index(*h, combo);
        if (i < 0) return false;
        if (!combo) return list_item_point(*h, i, x, y);
        // Index -1 asks for the height of the field, index 0 for that of a list item. The list
        // starts one pixel below the field: with a field of 20 and items of 16, item 2 is clicked
        // at 20 + 1 + 32 + 8 = 61.
        int field = static_cast<INT16>(face16::SendMessage(*h, CB_GETITEMHEIGHT, static_cast<UINT16>(-1), 0));
        int ih = static_cast<INT16>(face16::SendMessage(*h, CB_GETITEMHEIGHT, 0, 0));
        Rect32 r{};
        detail::CoreWindowRect(*h, &r);
        *x = static_cast<INT16>((r.right - r.left) / 2);
        *y = static_cast<INT16>(field + 1 + i * ih + ih / 2);
        return true;
    };
    click_steps(loc, what, mods, false, false);
}

}  // namespace

void ScriptSelect(const Target& t, const std::string& item, int mods) {
    // The text is captured by copy and turned into an index only when the step runs.
    select_steps(t, [item](HWND h, bool combo) { return find_item(h, item, combo); },
                 "select \"" + item + "\" in " + describe(t), mods);
}

void ScriptSelectIndex(const Target& t, int index, int mods) {
    select_steps(t, [index](HWND, bool) { return index; }, "select item " + std::to_string(index) + " in " + describe(t), mods);
}

void ScriptScroll(const Target& t, UINT16 code, INT16 pos) {
    std::string what = "scroll " + describe(t);
    // spot is where the button goes down and target where a thumb drag ends; both are worked out
    // in the press step and read by the later ones.
    auto spot = std::make_shared<Spot>();
    auto target = std::make_shared<Spot>();
    ScriptCall(what + ": press", [=] {
        HWND h = Resolve(t);
        INT16 x = 0, y = 0, tx = 0, ty = 0;
        // Both thumb codes begin with a press on the thumb. The other codes press their own part
        // of the bar and release there, without a drag.
        UINT16 press = code == SB_THUMBPOSITION || code == SB_THUMBTRACK ? SB_THUMBTRACK : code;
        if (!h || !ScrollPartPoint(h, press, pos, &x, &y)) {
            ReportFailure("the script's " + what + " finds no scroll bar part there");
            return;
        }
        Rect32 r{};
        detail::CoreWindowRect(h, &r);
        spot->ok = true;
        spot->x = r.left + x;
        spot->y = r.top + y;
        // This second call gets the end point of the drag. It is taken before the press, while the
        // thumb has not moved yet.
        ScrollPartPoint(h, 0xFFFF, pos, &tx, &ty);
        target->x = r.left + tx;
        target->y = r.top + ty;
        MouseInput(WM_MOUSEMOVE, spot->x, spot->y, 0);
        MouseInput(WM_LBUTTONDOWN, spot->x, spot->y, 0);
    });
    if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
        ScriptCall(what + ": drag", [=] {
            if (spot->ok) MouseInput(WM_MOUSEMOVE, target->x, target->y, 0);
        });
    ScriptCall(what + ": release", [=] {
        if (!spot->ok) return;
        // A drag is let go where it ended; any other part is released where it was pressed.
        bool drag = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
        MouseInput(WM_LBUTTONUP, drag ? target->x : spot->x, drag ? target->y : spot->y, 0);
    });
}

namespace {
// The popup that holds a command, and its position, searched depth first.
bool find_popup(HMENU menu, UINT16 id, HMENU* popup, INT16* pos) {
    INT16 n = GetMenuItemCount(menu);
    for (INT16 i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            if (find_popup(sub, id, popup, pos)) {
                // Set while the recursion unwinds: the innermost level writes first and the outer
                // ones find popup filled, so the result is the menu that directly holds the
                // command and its position in its own parent. A command that sits on the starting
                // menu leaves popup at 0.
                if (!*popup) *popup = sub, *pos = i;
                return true;
            }
        } else if (GetMenuItemID(menu, i) == id) {
            return true;
        }
    }
    return false;
}
}  // namespace

void ScriptMenu(const std::string& window, UINT16 id, bool system_menu) {
    ScriptCall("menu pick " + std::to_string(id), [=] {
        HWND h = Resolve(Win(window));
        if (!h) {
            ReportFailure("the script picks a menu item of \"" + window + "\", which does not exist");
            return;
        }
        HMENU menu = system_menu ? GetSystemMenu(h, FALSE) : GetMenu(h);
        if (!menu) {
            ReportFailure("the script picks a menu item, but the window has no menu");
            return;
        }
        // Both init messages are sent before the item's state is read, because programs grey,
        // enable or add items in these handlers. The order is that of a real menu: first the whole
        // menu, then the popup that opens.
        face16::SendMessage(h, WM_INITMENU, menu, 0);
        HMENU popup = 0;
        INT16 pos = 0;
        find_popup(menu, id, &popup, &pos);
        // The low word is the popup's position and the high word tells whether it belongs to the
        // system menu. A command without a popup passes the menu itself.
        face16::SendMessage(h, WM_INITMENUPOPUP, popup ? popup : menu,
                            static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pos), system_menu ? 1 : 0)));
        UINT16 state = GetMenuState(menu, id, MF_BYCOMMAND);
        if (state == 0xFFFF) {
            ReportFailure("the script picks menu item " + std::to_string(id) + ", which the menu does not have");
            return;
        }
        if (state & (MF_GRAYED | MF_DISABLED)) return;  // a greyed item does nothing
        // Posted, not sent, so the step ends before the command runs; a command that opens a modal
        // dialog would otherwise hold the script inside this step.
        face16::PostMessage(h, system_menu ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    });
}

void ScriptCloseBox(const std::string& window) {
    ScriptCall("close box of \"" + window + "\"", [=] {
        HWND h = Resolve(Win(window));
        if (!h) {
            ReportFailure("the script closes \"" + window + "\", which does not exist");
            return;
        }
        // A greyed Close item makes the close box dead, as for a user: nothing is posted and no
        // failure is reported.
        if (SystemCloseGrayed(h)) return;
        face16::PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
}

void ScriptSheetTab(const std::string& window, int index) {
    // Takes the first tab control found below the window and the centre of the tab's rectangle:
    // edges at 10 and 60 give x = 35. With no tab control, or no such tab, it returns false and
    // click_steps reports the failure.
    Locate loc = [=](HWND* h, INT16* x, INT16* y) {
        HWND top = Resolve(Win(window));
        if (!top) return false;
        for (HWND c : detail::ChildrenDeep(top))
            if (ClassIs(c, "SysTabControl")) {
                GRECT r{};
                if (!face16::SendMessage(c, 0x130A /* TCM_GETITEMRECT */, static_cast<UINT16>(index), reinterpret_cast<LPARAM>(&r)))
                    return false;
                *h = c;
                *x = static_cast<INT16>((r.left + r.right) / 2);
                *y = static_cast<INT16>((r.top + r.bottom) / 2);
                return true;
            }
        return false;
    };
    click_steps(loc, "sheet tab " + std::to_string(index) + " of \"" + window + "\"", 0, false, false);
}

void ScriptWaitUntil(std::string what, std::function<bool()> done) {
    ScriptCall("wait until " + what, [=] {
        // The condition is tested before the clock moves, so one that already holds costs no time.
        if (done()) return;
        // Not yet: the same step again, after the next timer.
        bool any = false;
        DWORD due = detail::NextTimerDue(&any);
        // With no timer pending, moving the clock would trigger nothing, so the wait fails here
        // instead of repeating forever.
        if (!any) {
            ReportFailure("the script waits until " + what + ", which never comes");
            return;
        }
        detail::AdvanceClock(due - detail::Now());
        detail::ScriptRepeatStep();
    });
}

void ScriptWait(DWORD ms) {
    // The step comes back until its time is up, each time moving on no further
    // than the next timer, so that every timer due meanwhile fires, in order:
    // on the virtual clock by moving the clock, on the real one by sleeping.
    auto deadline = std::make_shared<std::optional<DWORD>>();
    ScriptCall("wait " + std::to_string(ms) + " ms", [=] {
        DWORD now = detail::Now();
        if (!*deadline) *deadline = now + ms;
        // The signed difference survives a wrap of the clock: now 0xFFFFFFF0 plus 32 ms gives the
        // deadline 0x10, and 32 are left. It also means that ms must stay below 2^31, or the wait
        // would end at once.
        auto left = static_cast<std::int32_t>(**deadline - now);
        if (left <= 0) {
            deadline->reset();  // the same step may run again (a repeated script)
            return;
        }
        bool any = false;
        DWORD due = detail::NextTimerDue(&any);
        std::int32_t step = left;
        // With 500 ms left and a timer due in 120, the step is 120. An overdue timer gives 0: the
        // clock stays put and the repeated step leaves room for it to fire.
        if (any) step = std::clamp(static_cast<std::int32_t>(due - now), 0, left);
        if (clock_mode() == ClockMode::Virtual) {
            if (step > 0) detail::AdvanceClock(static_cast<DWORD>(step));
        } else {
            // At least 1 ms, so the loop does not spin, and at most 250, so a timer set meanwhile
            // is soon noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(step, 1, 250)));
        }
        detail::ScriptRepeatStep();
    });
}

void FailListInsert(int nth) { FailListInsertAt(nth); }

// Writes one line for each window, its children below it, two spaces deeper per level. A window
// handle limits the dump to that window and its descendants; 0 dumps all top-level windows.
std::string DumpWindows(HWND only) {
    std::string out;
    char buf[200];
    // A std::function, because the lambda calls itself for the children; it captures by reference
    // and is used only within this call.
    std::function<void(HWND, int)> one = [&](HWND h, int depth) {
        Window* w = FindWnd(h);
        if (!w) return;
        Rect32 r{};
        detail::CoreWindowRect(h, &r);
        std::string text;
        for (unsigned char c : w->text) {
            // Control characters, bytes from 0x7F up, quotes and backslashes are written as hex,
            // so 0xE9 becomes \xE9. The dump stays plain ASCII on single lines, and a quote in the
            // text cannot be taken for its end.
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", c);
                text += b;
            } else {
                text += static_cast<char>(c);
            }
        }
        // Only a child has a control id; other windows print 0. The id is shown as a signed 16-bit
        // number, so 65535 appears as -1.
        std::snprintf(buf, sizeof buf, "%*s%s id %d \"", depth * 2, "", w->cls->name.c_str(),
                      (w->style & WS_CHILD) ? static_cast<int>(static_cast<INT16>(w->id)) : 0);
        out += buf;
        // The text is appended on its own, not formatted through buf, so a long one is not cut at
        // the buffer's 200 bytes.
        out += text;
        std::snprintf(buf, sizeof buf, "\" style %08X [%d,%d %dx%d]", w->style, r.left, r.top, r.right - r.left, r.bottom - r.top);
        out += buf;
        if (!(w->style & WS_VISIBLE)) out += " hidden";
        if (w->style & WS_DISABLED) out += " disabled";
        if (GetFocus() == h) out += " focus";
        if ((w->style & WS_CHILD) && (w->style & WS_TABSTOP)) out += " tabstop";
        if ((w->style & WS_CHILD) && (w->style & WS_GROUP)) out += " group";
        out += DescribeControl(h);
        if (ExtraDescriber()) out += ExtraDescriber()(h);
        out += "\n";
        for (HWND c : w->children) one(c, depth + 1);
    };
    if (only) one(only, 0);
    else
        for (HWND h : detail::TopLevelWindows()) one(h, 0);
    return out;
}

}  // namespace win::user
