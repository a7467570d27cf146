// Activation and focus around modal boxes and dialogs: the window that was
// active gets the activation back when the box or dialog ends (its owner, an
// enabled window it owns while the owner is held down, or the window active
// before), and a dialog that gets it back puts its focus where it was; the
// focus set into another top-level window activates that window first; the
// history of focus changes.
#include "platform/commctrl/commctrl.h"
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_EDIT;

namespace {

class ActivationTest : public DialogTest {};

constexpr WORD kOpenBox = 100;
constexpr WORD kOpenDialog = 101;
constexpr WORD kOpenSheet = 102;

HWND gMain = 0;      // a main window, held down by the outer dialog
HWND gBoxOwner = 0;  // whom the box or the inner dialog names as owner

module::DialogTemplate inner_dialog() {
    return dialog({item(CLASS_EDIT, 20, WS_TABSTOP | WS_BORDER, 10, 10, 60, 12, "inner"),
                   item(CLASS_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 10, 40, 14, "OK")},
                  "Inner");
}

BOOL16 OuterProc(HWND h, UINT16 msg, UINT16 wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND:
            if (wp == kOpenBox) {
                MessageBox(gBoxOwner == 1 ? h : gBoxOwner, "Over the dialog", "Box", MB_OK);
                Log().push_back("box done");
            } else if (wp == kOpenDialog) {
                HGLOBAL t = block_of(inner_dialog());
                DialogBoxIndirect(0x0100, t, gBoxOwner == 1 ? h : gBoxOwner, &LoggingProc);
                GlobalFree(t);
                Log().push_back("dialog done");
            } else if (wp == kOpenSheet) {
                // A property sheet of one page, the inner dialog's controls.
                module::DialogTemplate page = inner_dialog();
                page.style = WS_CHILD | DS_SETFONT;
                page.items.pop_back();
                HGLOBAL t = block_of(page);
                PROPSHEETPAGE p{};
                p.dwSize = kPropSheetPageSize16;
                p.dwFlags = PSP_DLGINDIRECT;
                p.hInstance = 0x0100;
                p.pResource = GlobalLock(t);
                p.pfnDlgProc = &LoggingProc;
                PROPSHEETHEADER ph{};
                ph.dwSize = kPropSheetHeaderSize16;
                ph.dwFlags = PSH_PROPSHEETPAGE;
                ph.hwndParent = gBoxOwner == 1 ? h : gBoxOwner;
                ph.pszCaption = "Inner";
                ph.nPages = 1;
                ph.ppsp = &p;
                commctrl::PropertySheet(&ph);
                GlobalUnlock(t);
                GlobalFree(t);
                Log().push_back("sheet done");
            } else if (wp == IDCANCEL) {
                EndDialog(h, IDCANCEL);
            }
            return TRUE;
        default: return FALSE;
    }
}

// Which control of which window: "outer 11", "main", "none", ...
std::string where(HWND outer, HWND w) {
    if (w == 0) return "none";
    if (w == outer) return "outer";
    if (w == gMain) return "main";
    if (IsChild(outer, w)) return "outer " + std::to_string(GetDlgCtrlID(w));
    return "other";
}

TEST_F(ActivationTest, TheDialogUnderABoxOrADialogGetsItsActivationAndFocusBack) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "ActivationMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    gMain = CreateWindow("ActivationMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(gMain, 0);
    struct Case {
        const char* name;
        HWND owner;  // 1: the outer dialog itself
        WORD open;
    };
    // The owner held down: the main window, disabled by the outer dialog that
    // it owns, passes the activation to it; no owner: the window that was
    // active before takes it back.
    const Case cases[] = {
        {"box owned by the dialog", 1, kOpenBox},
        {"box owned by the held-down main window", gMain, kOpenBox},
        {"box without an owner", 0, kOpenBox},
        {"dialog owned by the dialog", 1, kOpenDialog},
        {"dialog owned by the held-down main window", gMain, kOpenDialog},
        {"dialog without an owner", 0, kOpenDialog},
        {"sheet owned by the dialog", 1, kOpenSheet},
        {"sheet without an owner", 0, kOpenSheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        gBoxOwner = c.owner;
        std::string during, after;
        std::size_t history_at = 0;
        auto t = dialog({item(CLASS_EDIT, 10, WS_TABSTOP | WS_BORDER, 10, 10, 60, 12, "first"),
                         item(CLASS_EDIT, 11, WS_TABSTOP | WS_BORDER, 10, 30, 60, 12, "second"),
                         item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 10, 40, 14, "Cancel")});
        user::ScriptPress(VK_TAB);  // the focus on the second edit
        user::ScriptCall("open", [&] {
            history_at = user::FocusHistory().size();
            PostMessage(user::Resolve(user::Win("Test")), WM_COMMAND, c.open, 0);
        });
        user::ScriptCall("during", [&] {
            during = where(user::Resolve(user::Win("Test")), GetFocus()) + " / " +
                     where(user::Resolve(user::Win("Test")), GetActiveWindow());
        });
        if (c.open == kOpenBox) user::ExpectBox(user::Match::Exact("Over the dialog"), user::Match::Exact("Box"), IDOK);
        else user::ScriptClick(user::Ctl(IDOK, "Inner"));
        user::ScriptCall("after", [&] {
            const HWND outer = user::Resolve(user::Win("Test"));
            after = where(outer, GetFocus()) + " / " + where(outer, GetActiveWindow());
            // The change that gave the focus back is in the history, after
            // the focus had left the dialog.
            const auto& h = user::FocusHistory();
            bool left = false, back = false;
            for (std::size_t i = history_at; i < h.size(); ++i) {
                if (h[i].active != outer) left = true;
                else if (left && h[i].focus == GetDlgItem(outer, 11)) back = true;
            }
            EXPECT_TRUE(left && back);
        });
        user::ScriptClick(user::Ctl(IDCANCEL, "Test"));
        EXPECT_EQ(run(t, &OuterProc, 0, gMain), IDCANCEL);
        EXPECT_EQ(user::ScriptStepsLeft(), 0u);
        // A box is no window of the session: the focus is nowhere while it is up.
        EXPECT_EQ(during, c.open == kOpenBox ? "none / none" : "other / other");
        EXPECT_EQ(after, "outer 11 / outer");
        EXPECT_EQ(Log().back(), c.open == kOpenBox ? "box done" : c.open == kOpenDialog ? "dialog done" : "sheet done");
    }
    // The outer dialog gone, the main window that it held down is active
    // again, and a plain window that is activated takes the focus.
    EXPECT_EQ(GetActiveWindow(), gMain);
    EXPECT_EQ(GetFocus(), gMain);
    DestroyWindow(gMain);
    gMain = 0;
}

// A plain window takes the focus when it is activated, by a call or a click,
// but not as an icon.
TEST_F(ActivationTest, APlainWindowActivatedTakesTheFocusUnlessMinimized) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "ActivationPlain";
    ASSERT_NE(RegisterClass(&wc), 0);
    const HWND a = CreateWindow("ActivationPlain", "A", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    const HWND b = CreateWindow("ActivationPlain", "B", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    ASSERT_TRUE(a && b);
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), a);
    SendMessage(b, WM_ACTIVATE, 2 /* WA_CLICKACTIVE */, 0);
    EXPECT_EQ(GetFocus(), b);
    SetActiveWindow(b);
    ShowWindow(a, SW_MINIMIZE);
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_NE(GetFocus(), a);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(ActivationTest, FocusInAnotherTopLevelWindowActivatesItFirst) {
    auto t = dialog({item(CLASS_EDIT, 10, WS_TABSTOP | WS_BORDER, 10, 10, 60, 12, "a"),
                     item(CLASS_EDIT, 11, WS_TABSTOP | WS_BORDER, 10, 30, 60, 12, "b")});
    auto make = [&](const char* caption) {
        t.caption = module::NameOrOrdinal::of(caption);
        t.style |= WS_VISIBLE;
        HGLOBAL h = block_of(t);
        HWND d = CreateDialogIndirect(0x0100, GlobalLock(h), 0, &LoggingProc);
        GlobalUnlock(h);
        GlobalFree(h);
        return d;
    };
    const HWND a = make("A");
    const HWND b = make("B");
    ASSERT_TRUE(a && b);
    SetFocus(GetDlgItem(a, 11));
    EXPECT_EQ(GetActiveWindow(), a);
    // Into B: B becomes active; A, still holding its focus when it heard of
    // it, keeps the second edit for later.
    SetFocus(GetDlgItem(b, 10));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), GetDlgItem(b, 10));
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), GetDlgItem(a, 11));
    // The focus on a top-level window itself activates it as well.
    SetFocus(b);
    EXPECT_EQ(GetActiveWindow(), b);
    DestroyWindow(a);
    DestroyWindow(b);
}

}  // namespace
