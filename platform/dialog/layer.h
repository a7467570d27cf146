// The scripted user of the dialog layer and the window-tree dump.
//
// Actions are real input: each becomes script steps (platform/user/layer.h)
// that run when every task waits, and each step puts mouse or key messages
// into the input queue of the task that owns the window under the point (or
// the focus). Mouse messages are routed as the system routes them: under
// capture to the capture window; else WM_NCHITTEST goes to the topmost visible
// window under the point, and a window answering HTTRANSPARENT (statics and
// group boxes) passes it to the sibling below, then to the parent; the first
// other answer gets WM_SETCURSOR and the message, in client coordinates with
// the MK_ flags. A press then a release are separate steps, so a control sees
// its own capture before the release is routed.
#pragma once

#include <functional>
#include <string>

#include "platform/user/layer.h"

namespace win::user {

// A window or control named at the time the step runs: a top-level window by
// title or class ("" = the active window, else the topmost visible one), then
// a control by id among its descendants (-1 = the window itself), or a point
// in the window's client area.
struct Target {
    std::string window;
    INT32 id = -1;
    bool at_point = false;
    INT16 x = 0, y = 0;
};
inline Target Ctl(INT32 id, std::string window = {}) { return Target{std::move(window), id, false, 0, 0}; }
inline Target Win(std::string window = {}) { return Target{std::move(window), -1, false, 0, 0}; }
inline Target Point(INT16 x, INT16 y, std::string window = {}, INT32 id = -1) {
    return Target{std::move(window), id, true, x, y};
}
HWND Resolve(const Target& target);

constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

void ScriptMove(const Target& target, int mods = 0);
void ScriptClick(const Target& target, int mods = 0);
void ScriptDoubleClick(const Target& target, int mods = 0);
void ScriptRightClick(const Target& target, int mods = 0);
// A key pressed and released (with modifiers held meanwhile) at the focus window.
void ScriptPress(INT16 vk, int mods = 0);
// Focus to the control as Tab gives it, then each character as keys (letters,
// digits, space, and the characters of the key map) or as WM_CHAR (the rest).
void ScriptType(const Target& target, const std::string& text);
// Picks an item of a list box or combo box as a user does (clicks: a combo
// is dropped first); by text (exact) or by index.
void ScriptSelect(const Target& target, const std::string& item, int mods = 0);
void ScriptSelectIndex(const Target& target, int index, int mods = 0);
// Clicks the part of a scroll bar control that gives this SB_ code
// (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN) or drags its thumb to `pos`
// (SB_THUMBPOSITION).
void ScriptScroll(const Target& target, UINT16 code, INT16 pos = 0);
// A menu pick: WM_INITMENU, WM_INITMENUPOPUP, then WM_COMMAND (WM_SYSCOMMAND
// for the system menu) unless the item is greyed or disabled.
void ScriptMenu(const std::string& window, UINT16 id, bool system_menu = false);
// The close box of a window's caption (nothing when SC_CLOSE is greyed).
void ScriptCloseBox(const std::string& window);
// A tab of a property sheet, clicked.
void ScriptSheetTab(const std::string& window, int index);
// A step that waits: runs when `done` holds; while it does not, time passes to
// the next timer (a condition that can never hold fails the session).
void ScriptWaitUntil(std::string what, std::function<bool()> done);
// Time passes, and every timer due meanwhile fires, in order: on the virtual
// clock the clock moves on from timer to timer; on the real clock the step
// really waits that long.
void ScriptWait(DWORD ms);

// The same input at once, from inside a step or a test on the host task
// (screen coordinates).
void MouseInput(UINT16 msg, INT32 x, INT32 y, int mods);
void KeyInput(INT16 vk, bool down, int mods);

// A text dump of the window tree (every top-level window, or one and its
// descendants): class, id, text (\xHH beyond ASCII), style, rectangle (screen),
// states, and what each control holds (list items and selection, edit text,
// selection and modified flag, scroll range and position, sheet pages).
std::string DumpWindows(HWND top = 0);

// Set the next ListBox/ComboBox insertion to fail with LB_ERRSPACE (n-th from now, 1 = next).
void FailListInsert(int nth);

}  // namespace win::user
