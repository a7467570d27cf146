// The keyboard interface: Tab and arrows, radio groups, owner-drawn focus,
// the default push button, Enter and Esc, disabled targets, mnemonics.
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_EDIT;
using module::CLASS_STATIC;

namespace {

// The tests share one pattern: the script steps are queued first, run() then opens the dialog and
// the steps play in order while it waits, and the log is compared afterwards. The last step has to
// end the dialog, or run() would not return.
class KeyboardTest : public DialogTest {};

// Looked up at each call, from inside a script step, because the dialog exists only while run() is
// waiting.
HWND dlg() { return user::Resolve(user::Win()); }
// Queues a step, so the focus is read when the script gets there and not at this call. The step
// keeps the bare pointer, so the text must live until run() has played it; string literals do.
// With no focus the id is logged as 0.
void note_focus(const char* what) {
    user::ScriptCall(what, [what] {
        HWND f = GetFocus();
        Log().push_back(std::string(what) + " " + std::to_string(f ? GetDlgCtrlID(f) : 0));
    });
}

TEST_F(KeyboardTest, TabWrapsSkipsDisabledAndHiddenAndSelectsEdits) {
    auto hidden = item(CLASS_BUTTON, 12, WS_TABSTOP, 10, 70, 40, 14, "Hidden");
    // item() adds WS_VISIBLE to whatever style it is given, so the bit has to be cleared
    // afterwards.
    hidden.style &= ~WS_VISIBLE;
    auto t = dialog({item(CLASS_EDIT, 10, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 60, 12, "hello"),
                     item(CLASS_BUTTON, 11, WS_TABSTOP | WS_DISABLED, 10, 30, 40, 14, "Off"), hidden,
                     item(CLASS_STATIC, -1, 0, 10, 50, 40, 8, "Label"),
                     item(CLASS_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 10, 40, 14, "OK"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 30, 40, 14, "Cancel")});
    note_focus("start");
    user::ScriptPress(VK_TAB);
    note_focus("tab");
    user::ScriptPress(VK_TAB);
    note_focus("tab");
    user::ScriptPress(VK_TAB);
    note_focus("wrap");
    // EM_GETSEL returns the start in the low word and the end in the high word. Tabbing into the
    // edit selects all of "hello", hence "sel 0-5".
    user::ScriptCall("edit selection", [] {
        LRESULT sel = SendDlgItemMessage(dlg(), 10, EM_GETSEL, 0, 0);
        Log().push_back("sel " + std::to_string(LOWORD(sel)) + "-" + std::to_string(HIWORD(sel)));
    });
    // From the first tab stop, Shift+Tab wraps backwards to Cancel, id 2.
    user::ScriptPress(VK_TAB, user::kShift);
    note_focus("back");
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    std::vector<std::string> want = {"init", "start 10", "tab 1", "tab 2", "wrap 10", "sel 0-5", "back 2", cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
}

// Picture buttons as a radio group: owner-drawn, reached by the arrow keys.
BOOL16 PictureProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    // Action 4 is ODA_FOCUS and state 16 is ODS_FOCUS, so "action 4 state 16" is a button gaining
    // the focus and "action 4 state 0" one losing it.
    if (msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        Log().push_back("draw " + std::to_string(di->CtlID) + " action " + std::to_string(di->itemAction) + " state " +
                        std::to_string(di->itemState));
        return TRUE;
    }
    return LoggingProc(h, msg, wp, lp);
}

// WS_GROUP starts a new group at 20, 30 and Cancel, so the arrows circle within 20 to 22 and
// within 30 to 31.
TEST_F(KeyboardTest, ArrowsMoveInTheGroupClickRadiosAndGiveOwnerDrawnButtonsOdaFocus) {
    auto t = dialog({item(CLASS_BUTTON, 20, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 10, 10, 60, 12, "A"),
                     item(CLASS_BUTTON, 21, BS_AUTORADIOBUTTON, 10, 24, 60, 12, "B"),
                     item(CLASS_BUTTON, 22, BS_RADIOBUTTON, 10, 38, 60, 12, "C"),
                     item(CLASS_BUTTON, 30, WS_TABSTOP | WS_GROUP | BS_OWNERDRAW, 100, 10, 20, 20),
                     item(CLASS_BUTTON, 31, BS_OWNERDRAW, 130, 10, 20, 20),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP | WS_GROUP, 100, 60, 40, 14, "Cancel")});
    // Drops "init" and anything drawn while the dialog opened, so that the log holds only what the
    // keys cause.
    user::ScriptCall("start", [] { Log().clear(); });
    user::ScriptPress(VK_DOWN);
    user::ScriptPress(VK_DOWN);
    user::ScriptPress(VK_DOWN);  // wraps to A
    user::ScriptCall("checks", [] {
        HWND d = dlg();
        Log().push_back("checks " + std::to_string(IsDlgButtonChecked(d, 20)) + std::to_string(IsDlgButtonChecked(d, 21)) +
                        std::to_string(IsDlgButtonChecked(d, 22)));
        // Moves to the second group, which gives the first focus drawing, for 30.
        SetFocus(GetDlgItem(d, 30));
    });
    // Takes the focus from 30 to 31, which yields two drawings, the loss before the gain. No
    // command is expected for 31: unlike the radio buttons, an owner-drawn button is not clicked
    // by an arrow.
    user::ScriptPress(VK_RIGHT);
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, PictureProc), IDCANCEL);
    std::vector<std::string> want = {
        cmd(21, BN_CLICKED), cmd(22, BN_CLICKED), cmd(20, BN_CLICKED),
        // B was checked by its own arrow; C is a plain radio (the program checks it), A checks itself.
        "checks 100",
        "draw 30 action 4 state 16",  // focus gained
        "draw 30 action 4 state 0",   // lost to 31
        "draw 31 action 4 state 16", cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
}

TEST_F(KeyboardTest, DefaultButtonFollowsFocusAndEnterGoesToIt) {
    auto t = dialog({item(CLASS_EDIT, 10, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 60, 12),
                     item(CLASS_BUTTON, 40, WS_TABSTOP, 100, 10, 40, 14, "Other"),
                     item(CLASS_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 30, 40, 14, "OK"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    auto styles = [](const char* what) {
        user::ScriptCall(what, [what] {
            HWND d = dlg();
            // The low four bits of a button's style hold its type: 0 is a plain push button, 1 the
            // default one. The digits stand for 40, OK and Cancel in that order, so "010" means
            // that OK is the default.
            auto k = [&](INT16 id) { return std::to_string(GetWindowLong(GetDlgItem(d, id), GWL_STYLE) & 0xF); };
            Log().push_back(std::string(what) + " " + k(40) + k(IDOK) + k(IDCANCEL));
        });
    };
    user::ScriptCall("start", [] { Log().clear(); });
    styles("edit");
    user::ScriptPress(VK_TAB);
    styles("other");
    user::ScriptPress(VK_RETURN);  // the focused push button
    // LoggingProc does not end the dialog for id 40, so the script can go on. Back in the edit,
    // which is no push button, the default returns to OK.
    user::ScriptPress(VK_TAB, user::kShift);
    styles("edit again");
    user::ScriptCall("disable OK", [] { EnableWindow(GetDlgItem(dlg(), IDOK), FALSE); });
    user::ScriptPress(VK_RETURN);  // a disabled default does nothing
    user::ScriptCall("defid", [] {
        // Moves the default style to Cancel while the focus stays in the edit, so the last Enter
        // sends IDCANCEL and ends the dialog.
        SendMessage(dlg(), DM_SETDEFID, IDCANCEL, 0);
        LRESULT d = SendMessage(dlg(), DM_GETDEFID, 0, 0);
        Log().push_back("defid " + std::to_string(LOWORD(d)) + " " + std::to_string(HIWORD(d) == DC_HASDEFID));
    });
    styles("after DM_SETDEFID");
    user::ScriptPress(VK_RETURN);
    // Taken before the run so that only new beeps count. Exactly one is expected, and of the three
    // Enters the one on the disabled OK is the one that leaves no command.
    std::size_t beeps = user::Beeps().size();
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    std::vector<std::string> want = {"edit 010", "other 100", cmd(40, 0), "edit again 010", "defid 2 1",
                                     "after DM_SETDEFID 001", cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(user::Beeps().size(), beeps + 1);
}

TEST_F(KeyboardTest, EscAndCloseDoNothingWhileCancelIsDisabled) {
    auto t = dialog({item(CLASS_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 30, 40, 14, "OK"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP | WS_DISABLED, 100, 50, 40, 14, "Cancel")});
    user::ScriptPress(VK_ESCAPE);
    user::ScriptCall("close", [] { PostMessage(dlg(), WM_CLOSE, 0, 0); });
    // Reaches OK only if the dialog has survived both Esc and WM_CLOSE; otherwise run() would not
    // return IDOK.
    user::ScriptPress(VK_RETURN);
    EXPECT_EQ(run(t, LoggingProc), IDOK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"init", cmd(IDOK, 0)}));
}

TEST_F(KeyboardTest, MnemonicsFocusAfterALabelAndClickButtons) {
    auto t = dialog({item(CLASS_STATIC, -1, 0, 10, 10, 40, 8, "&Name"),
                     item(CLASS_EDIT, 10, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 60, 10, 60, 12),
                     item(CLASS_BUTTON, 50, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 30, 60, 12, "&Keep"),
                     item(CLASS_STATIC, -1, SS_NOPREFIX, 10, 50, 60, 8, "&Raw && ready"),
                     item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 50, 40, 14, "Cancel")});
    user::ScriptCall("start", [] {
        // Starts away from the edit, so that the move made by Alt+N shows in the log.
        SetFocus(GetDlgItem(dlg(), IDCANCEL));
        Log().clear();
    });
    user::ScriptPress('N', user::kAlt);
    note_focus("alt+n");
    user::ScriptType(user::Ctl(10), "k");  // the edit wants characters: typed, not a mnemonic
    user::ScriptCall("to cancel", [] { SetFocus(GetDlgItem(dlg(), IDCANCEL)); });
    user::ScriptPress('K');  // the focus (a button) does not want characters: the mnemonic
    user::ScriptPress('R', user::kAlt);  // SS_NOPREFIX: no mnemonic
    // The focus is still on check box 50, where 'K' put it. Had "&Raw" counted as a mnemonic, the
    // focus would have gone to the control after that label, Cancel, and the entry would read 2.
    note_focus("after r");
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    // 'K' goes into the edit; with the focus on a button it is the check box's mnemonic.
    std::vector<std::string> want = {"alt+n 10", cmd(10, EN_UPDATE), cmd(10, EN_CHANGE), cmd(50, BN_CLICKED), "after r 50",
                                     cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
}

}  // namespace
