// Accelerators and menus: the modifier table, ASCII entries, a disabled
// button's command, the system menu's copy and its greyed SC_CLOSE.
#include "platform/module/container.h"
#include "platform/module/resource.h"
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;

namespace {

// Supplies the library that two of the three tests load their accelerator table or menu from. The
// tests queue Script steps first, and the steps play once the dialog or window is running, so what
// they do shows in the log compared at the end.
class MenuTest : public DialogTest {
protected:
    // A library whose resources hold an accelerator table and a menu.
    HINSTANCE load_resources() {
        // Entries with FVIRTKEY compare virtual-key codes and the exact Ctrl, Shift and Alt state.
        // The last entry has no flags, so it compares the typed character: 'q' gives 121 and 'Q'
        // gives nothing.
        std::vector<module::Accelerator> acc = {{FVIRTKEY | FCONTROL, 'N', 118},
                                                {FVIRTKEY, VK_F3, 119},
                                                {FVIRTKEY | FSHIFT | FALT, VK_F5, 120},
                                                {0, 'q', 121}};
        std::vector<module::MenuItem> menu = {
            {module::MENU_POPUP, 0, "&File", {{0, 301, "&Open", {}}, {MF_GRAYED, 302, "&Save", {}}}}};
        module::ModuleInfo info{"RESLIB", module::ModuleKind::Library, "", ""};
        std::vector<module::BuildResource> res;
        // Resource types 9 and 4 are the standard numbers for accelerators and menus. The names
        // must match the later loads: "KEYS" as a string, and "#1" as MAKEINTRESOURCE(1).
        res.push_back({*module::ResName::parse("#9"), *module::ResName::parse("KEYS"), module::build_accelerators(acc)});
        res.push_back({*module::ResName::parse("#4"), *module::ResName::parse("#1"), module::build_menu(menu)});
        auto bytes = module::build_container(info, res);
        EXPECT_TRUE(bytes.has_value());
        plant("C:\\WINDOWS\\RESLIB.DLL", std::string(bytes->begin(), bytes->end()));
        HINSTANCE h = LoadLibrary("RESLIB.DLL");
        // Win16 reports a failed load as a value below 32. EXPECT is used because ASSERT cannot
        // return from a function that has a result.
        EXPECT_GE(h, 32);
        return h;
    }
};

HWND dlg() { return user::Resolve(user::Win()); }
// Global because a hook procedure takes no context argument. It must be set before the dialog
// runs.
HACCEL g_accel = 0;

// The program's own loop step: accelerators before the dialog.
LRESULT Filter(INT16 code, UINT16, LPARAM lp) {
    auto* m = reinterpret_cast<face16::MSG*>(lp);
    // TRUE tells the dialog loop that the message is used up, so a matched key is not handled a
    // second time as dialog input. Other filter codes, such as those from a menu loop, pass
    // through.
    if (code == MSGF_DIALOGBOX && TranslateAccelerator(dlg(), g_accel, m)) return TRUE;
    return FALSE;
}

TEST_F(MenuTest, AcceleratorsMatchModifiersExactlyAndReachDisabledButtons) {
    HINSTANCE lib = load_resources();
    g_accel = LoadAccelerators(lib, "KEYS");
    ASSERT_NE(g_accel, 0);
    HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, Filter, 0, GetCurrentTask());
    auto t = dialog({item(CLASS_BUTTON, 118, WS_TABSTOP | WS_DISABLED, 10, 10, 40, 14, "New"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    user::ScriptPress('N', user::kCtrl);                  // 118, though its button is disabled
    user::ScriptPress('N', user::kCtrl | user::kShift);   // Shift is not in the entry: nothing
    user::ScriptPress(VK_F3);                             // 119
    user::ScriptPress(VK_F5, user::kShift | user::kAlt);  // 120 (a system key)
    user::ScriptPress(VK_F5, user::kShift);               // no Alt: nothing
    user::ScriptType(user::Ctl(IDCANCEL), "qQ");          // 121 for 'q' only
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, [](HWND h, UINT16 msg, UINT16 wp, LPARAM lp) -> BOOL16 {
                  // Accelerator commands are taken here with the high word of lp, which is 1 for
                  // an accelerator and 0 for a menu or button. That is why the log wants cmd(118,
                  // 1) but cmd(IDCANCEL, 0).
                  if (msg == WM_COMMAND && wp >= 118 && wp <= 121) {
                      Log().push_back(cmd(wp, HIWORD(lp)));
                      return TRUE;
                  }
                  return LoggingProc(h, msg, wp, lp);
              }),
              IDCANCEL);
    // The hook goes before the library, because Filter uses a table that was loaded from it.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(Log(), (std::vector<std::string>{"init", cmd(118, 1), cmd(119, 1), cmd(120, 1), cmd(121, 1), cmd(IDCANCEL, 0)}));
    FreeLibrary(lib);
}

BOOL16 SysMenuProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            // FALSE asks for the window's own copy of the system menu, so the changes below stay
            // with this dialog. A later call with FALSE returns the same copy, which the "ungrey"
            // step relies on.
            HMENU sys = GetSystemMenu(h, FALSE);
            Log().push_back("append " + std::to_string(AppendMenu(sys, MF_STRING, 101, "&About")));
            // EnableMenuItem returns the state before the call: 0 the first time, then 1
            // (MF_GRAYED) when repeated, and -1 for an item that does not exist, such as 999.
            Log().push_back("grey " + std::to_string(EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED)));
            Log().push_back("grey again " + std::to_string(EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED)));
            Log().push_back("check " + std::to_string(CheckMenuItem(sys, 101, MF_BYCOMMAND | MF_CHECKED)));
            Log().push_back("missing " + std::to_string(EnableMenuItem(sys, 999, MF_BYCOMMAND)));
            return TRUE;
        }
        // FALSE lets default handling go on. SC_CLOSE (61536) must pass through here to become
        // WM_CLOSE, and that in turn becomes the IDCANCEL command that ends the dialog.
        case WM_SYSCOMMAND: Log().push_back("syscommand " + std::to_string(wp)); return FALSE;
        case WM_CLOSE: Log().push_back("close"); return FALSE;
        default: return LoggingProc(h, msg, wp, lp);
    }
}

TEST_F(MenuTest, GreyedCloseDoesNothingAndAppendedItemsComeAsSysCommands) {
    auto t = dialog({item(CLASS_BUTTON, IDOK, WS_TABSTOP, 100, 50, 40, 14, "OK")});
    user::ScriptCloseBox("Test");
    user::ScriptPress(VK_F4, user::kAlt);
    // The close box, Alt+F4 and this pick all meet a greyed SC_CLOSE, so none of the three leaves
    // a line in the log.
    user::ScriptMenu("Test", SC_CLOSE, true);
    user::ScriptMenu("Test", 101, true);
    user::ScriptCall("ungrey", [] { EnableMenuItem(GetSystemMenu(dlg(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED); });
    user::ScriptCloseBox("Test");
    EXPECT_EQ(run(t, SysMenuProc), IDCANCEL);
    std::vector<std::string> want = {"append 1",      "grey 0",  "grey again 1", "check 0",          "missing -1",
                                     "syscommand 101", "syscommand 61536", "close", cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
}

TEST_F(MenuTest, MenuBarPicksSendInitMessagesAndSkipGreyedItems) {
    HINSTANCE lib = load_resources();
    HMENU menu = LoadMenu(lib, MAKEINTRESOURCE(1));
    ASSERT_NE(menu, 0);
    face16::WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT16 m, UINT16 w, LPARAM l) -> LRESULT {
        if (m == WM_INITMENU) Log().push_back("initmenu");
        if (m == WM_INITMENUPOPUP) Log().push_back("initpopup " + std::to_string(LOWORD(l)));
        if (m == WM_COMMAND) Log().push_back(cmd(w, HIWORD(l)));
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "Frame";
    wc.hInstance = 0x100;
    ASSERT_NE(face16::RegisterClass(&wc), 0);
    HWND frame = face16::CreateWindow("Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, menu, 0x100, nullptr);
    EXPECT_EQ(GetMenu(frame), menu);
    EXPECT_EQ(GetMenuState(menu, 302, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Picking the greyed 302 still opens the menu, giving "initmenu" and "initpopup 0", but no
    // command follows. Picking 301 gives the same two lines and then cmd(301, 0).
    user::ScriptMenu("Frame", 302);
    user::ScriptMenu("Frame", 301);
    // No modal loop runs in this test, so the script is played by hand and the queue is then
    // drained, letting posted messages reach the window procedure before the log is compared.
    user::RunScript();
    face16::MSG m{};
    while (face16::PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) face16::DispatchMessage(&m);
    EXPECT_EQ(Log(), (std::vector<std::string>{"initmenu", "initpopup 0", "initmenu", "initpopup 0", cmd(301, 0)}));
    DestroyWindow(frame);
    DestroyMenu(menu);
    FreeLibrary(lib);
}

}  // namespace
