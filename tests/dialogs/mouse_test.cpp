// Mouse routing: transparent statics and group boxes, WM_NCHITTEST on every
// move, double clicks with the keys held, capture and WM_CANCELMODE, and
// subclass chains.
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_STATIC;

namespace {

class MouseTest : public DialogTest {};

HWND dlg() { return user::Resolve(user::Win()); }

BOOL16 MouseProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_LBUTTONDBLCLK) {
        // The keys are read twice, from the message and from GetKeyState, whose result is negative
        // while a key is down. The mask drops the button bit, so Shift (4) and Ctrl (8) give 12.
        Log().push_back("dblclk keys " + std::to_string(wp & (MK_SHIFT | MK_CONTROL)) + " shift " +
                        std::to_string(GetKeyState(VK_SHIFT) < 0) + " ctrl " + std::to_string(GetKeyState(VK_CONTROL) < 0));
        return TRUE;
    }
    if (msg == WM_LBUTTONDOWN) {
        Log().push_back("down");
        return TRUE;
    }
    return LoggingProc(h, msg, wp, lp);
}

TEST_F(MouseTest, CtrlShiftDoubleClickOverAStaticReachesTheDialog) {
    auto t = dialog({item(CLASS_STATIC, 100, SS_LEFT, 10, 10, 80, 10, "Over here"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    // Drops what was logged while the dialog opened, so the expected list starts with the first
    // click.
    user::ScriptCall("start", [] { Log().clear(); });
    // The static lets the hit fall through to the dialog, which hears a plain press and then the
    // double click.
    user::ScriptDoubleClick(user::Ctl(100), user::kCtrl | user::kShift);
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, MouseProc), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"down", "dblclk keys 12 shift 1 ctrl 1", cmd(IDCANCEL, 0)}));
}

// Subclassed controls log their hit tests, then call the class procedure.
face16::WNDPROC g_button_class = nullptr;
// Every message must go on to the class procedure, or the button would stop painting and
// answering. g_button_class has to be filled before a control is switched to this procedure, since
// messages can arrive at once.
LRESULT HitLogger(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_NCHITTEST) Log().push_back("hit " + std::to_string(GetDlgCtrlID(h)));
    if (msg == WM_CANCELMODE) Log().push_back("cancelmode " + std::to_string(GetDlgCtrlID(h)));
    return CallWindowProc(g_button_class, h, msg, wp, lp);
}

TEST_F(MouseTest, EveryMoveHitTestsTheBoxThenTheRadioInside) {
    // The radio button (15 to 75 across, 20 to 32 down) lies inside the group box (5 to 125, 5 to
    // 65). The box comes first in the window order, is asked first and declares itself
    // transparent, so the radio is asked next.
    auto t = dialog({item(CLASS_BUTTON, 60, BS_GROUPBOX, 5, 5, 120, 60, "Group"),
                     item(CLASS_BUTTON, 61, WS_TABSTOP | BS_AUTORADIOBUTTON, 15, 20, 60, 12, "Radio"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 140, 50, 40, 14, "Cancel")});
    user::ScriptCall("subclass", [] {
        face16::WNDCLASS wc{};
        ASSERT_TRUE(face16::GetClassInfo(0, "Button", &wc));
        g_button_class = wc.lpfnWndProc;
        for (INT16 id : {60, 61}) {
            auto prev = reinterpret_cast<face16::WNDPROC>(
                SetWindowLong(GetDlgItem(dlg(), id), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HitLogger)));
            EXPECT_EQ(prev, g_button_class);  // the previous procedure is the class's
        }
        Log().clear();
    });
    user::ScriptMove(user::Ctl(61));
    // A second move over the same radio must repeat the whole search from the box, so the pair
    // "hit 60", "hit 61" appears twice.
    user::ScriptMove(user::Point(2, 2, "", 61));
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"hit 60", "hit 61", "hit 60", "hit 61", cmd(IDCANCEL, 0)}));
}

BOOL16 InnerProc(HWND h, UINT16 msg, UINT16, LPARAM) {
    // The command is posted, not sent, so it is handled when the inner dialog's own loop runs.
    // EndDialog then makes 5 the result logged as "inner 5".
    if (msg == WM_INITDIALOG) PostMessage(h, WM_COMMAND, IDCANCEL, 0);
    if (msg == WM_COMMAND) EndDialog(h, 5);
    return msg == WM_INITDIALOG;
}

TEST_F(MouseTest, AHeldPressIsCancelledWhenAModalDialogOpens) {
    auto t = dialog({item(CLASS_BUTTON, 70, WS_TABSTOP, 10, 10, 40, 14, "Press"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    user::ScriptCall("subclass", [] {
        face16::WNDCLASS wc{};
        face16::GetClassInfo(0, "Button", &wc);
        g_button_class = wc.lpfnWndProc;
        SetWindowLong(GetDlgItem(dlg(), 70), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HitLogger));
    });
    user::ScriptMove(user::Ctl(70));
    user::ScriptCall("press", [] {
        face16::RECT r{};
        face16::GetWindowRect(GetDlgItem(dlg(), 70), &r);
        // A press without a release leaves the button holding the capture, which the next step
        // needs. The rectangle is in screen coordinates, and 3 pixels in from its corner lands on
        // the button.
        user::MouseInput(WM_LBUTTONDOWN, r.left + 3, r.top + 3, 0);
    });
    user::ScriptCall("another dialog", [] {
        Log().push_back("capture " + std::to_string(GetDlgCtrlID(GetCapture())));
        auto inner = dialog({});
        HGLOBAL h = block_of(inner);
        // Opens a second modal dialog from within a script step. The window with the capture gets
        // WM_CANCELMODE and lets go, so GetCapture gives 0 afterwards. The template block stays
        // allocated until the call returns.
        Log().push_back("inner " + std::to_string(DialogBoxIndirectParam(0x100, h, dlg(), InnerProc, 0)));
        GlobalFree(h);
        Log().push_back("capture after " + std::to_string(GetCapture()));
    });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    std::vector<std::string> log;
    // The number of hit tests does not matter here, so lines that begin with "hit" are left out
    // before comparing.
    for (auto& l : Log())
        if (l.rfind("hit", 0) != 0) log.push_back(l);
    EXPECT_EQ(log, (std::vector<std::string>{"init", "capture 70", "cancelmode 70", "inner 5", "capture after 0", cmd(IDCANCEL, 0)}));
}

TEST_F(MouseTest, AClickOnADisabledOwnerOnlyBeeps) {
    face16::WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT16 m, UINT16 w, LPARAM l) -> LRESULT {
        if (m == WM_LBUTTONDOWN) Log().push_back("owner down");
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "Owner";
    wc.hInstance = 0x100;
    ASSERT_NE(face16::RegisterClass(&wc), 0);
    HWND owner = face16::CreateWindow("Owner", "Main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0x100, nullptr);
    auto t = dialog({item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    // Counted beforehand so that the test measures one new beep, whatever the list already holds.
    std::size_t beeps = user::Beeps().size();
    user::ScriptClick(user::Point(590, 390, "Main"));
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc, 0, owner), IDCANCEL);
    EXPECT_EQ(user::Beeps().size(), beeps + 1);
    // The modal dialog disables its owner while open and must enable it again when it ends.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "owner down"), 0);
    DestroyWindow(owner);
}

}  // namespace

namespace {

// Uses the Windows 95 fixture because WM_HELP and WM_CONTEXTMENU belong to that version.
class Help95Test : public Dialog95Test {};

BOOL16 HelpProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_HELP) {
        auto* hi = reinterpret_cast<const HELPINFO*>(lp);
        // F1 reports the control with the focus. The check box is the first tab stop, so the id is
        // 42. For WM_CONTEXTMENU the window clicked comes in wp instead.
        Log().push_back("help " + std::to_string(hi->iCtrlId));
        return TRUE;
    }
    if (msg == WM_CONTEXTMENU) {
        Log().push_back("contextmenu " + std::to_string(GetDlgCtrlID(wp)));
        return TRUE;
    }
    return LoggingProc(h, msg, wp, lp);
}

TEST_F(Help95Test, F1SendsWmHelpAndARightClickWmContextMenu) {
    auto t = dialog({item(module::CLASS_BUTTON, 42, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10, 60, 12, "Option"),
                     item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    user::ScriptPress(VK_F1);
    user::ScriptRightClick(user::Ctl(42));
    // A step that waits for a condition: here it already holds.
    user::ScriptWaitUntil("the option is unchecked", [] { return IsDlgButtonChecked(dlg(), 42) == 0; });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, HelpProc), IDCANCEL);
    // No command from 42 appears: a right click asks for a context menu and leaves the check box
    // unchecked.
    EXPECT_EQ(Log(), (std::vector<std::string>{"init", "help 42", "contextmenu 42", cmd(IDCANCEL, 0)}));
}

}  // namespace
