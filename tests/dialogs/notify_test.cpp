// Notifications: what the parent hears for programmatic changes (nothing)
// and for a user's actions, through the queue and IsDialogMessage.
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_COMBOBOX;
using module::CLASS_EDIT;
using module::CLASS_LISTBOX;
using module::CLASS_SCROLLBAR;
using module::CLASS_STATIC;

namespace {

std::string note(UINT16 id, UINT16 code) { return cmd(id, code); }

BOOL16 EditProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            Log().push_back("init");
            // Setting the text sends EN_UPDATE and EN_CHANGE before the call returns, so both
            // stand in the log ahead of "modify 0". The flag stays clear because the program made
            // the change, not the user.
            SetDlgItemText(h, 101, "abc");
            Log().push_back("modify " + std::to_string(SendDlgItemMessage(h, 101, EM_GETMODIFY, 0, 0)));
            return TRUE;
        case WM_COMMAND:
            Log().push_back(cmd(wp, HIWORD(lp)));
            // The id of the button becomes the dialog's result. Other commands are logged and the
            // dialog stays open.
            if (wp == IDOK || wp == IDCANCEL) EndDialog(h, static_cast<INT16>(wp));
            return TRUE;
        default: return FALSE;
    }
}

class NotifyTest : public DialogTest {};

TEST_F(NotifyTest, EditTypingAndSetTextNotifyAndTheModifiedFlagFollows) {
    auto t = dialog({item(CLASS_EDIT, 101, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 100, 12)});
    // The dialog selects the edit's text when it gives it the first focus, so typing replaces
    // "abc" with "x". That is what makes the later SetDlgItemText a call with equal text.
    user::ScriptType(user::Ctl(101), "x");
    user::ScriptCall("check", [] {
        HWND d = user::Resolve(user::Win());
        Log().push_back("modify " + std::to_string(SendDlgItemMessage(d, 101, EM_GETMODIFY, 0, 0)));
        // Equal text notifies too, and clears the flag.
        SetDlgItemText(d, 101, "x");
        Log().push_back("modify " + std::to_string(SendDlgItemMessage(d, 101, EM_GETMODIFY, 0, 0)));
    });
    // Enter with the edit focused and no default button: IDOK.
    user::ScriptPress(VK_RETURN);
    EXPECT_EQ(run(t, EditProc), IDOK);
    // Three rounds of EN_UPDATE and EN_CHANGE: from WM_INITDIALOG (flag 0), from typing (flag 1)
    // and from setting equal text (flag 0 again). EN_SETFOCUS falls between the first two because
    // the focus is given after WM_INITDIALOG returns TRUE.
    std::vector<std::string> want = {"init", note(101, EN_UPDATE), note(101, EN_CHANGE), "modify 0",
                                     note(101, EN_SETFOCUS), note(101, EN_UPDATE), note(101, EN_CHANGE), "modify 1",
                                     note(101, EN_UPDATE), note(101, EN_CHANGE), "modify 0", note(IDOK, 0)};
    EXPECT_EQ(Log(), want);
}

TEST_F(NotifyTest, LimitAndFieldWidthRefuseTypingOnly) {
    auto t = dialog({item(CLASS_EDIT, 101, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 100, 12),
                     item(CLASS_EDIT, 102, WS_BORDER | WS_TABSTOP, 10, 30, 20, 12)});
    std::string text101, text102;
    // With a limit of 3, "abcd" keeps "abc" and the refused "d" accounts for the single EN_MAXTEXT
    // counted below. Field 102 gets no limit, so its width alone stops the typing.
    user::ScriptCall("limit", [] { SendDlgItemMessage(user::Resolve(user::Win()), 101, EM_LIMITTEXT, 3, 0); });
    user::ScriptType(user::Ctl(101), "abcd");
    user::ScriptType(user::Ctl(102), "wwwwwwwwww");
    // The lambda writes to locals by reference, which works because run returns before they go out
    // of scope. Both texts are read before the program overwrites field 101.
    user::ScriptCall("read", [&] {
        HWND d = user::Resolve(user::Win());
        char buf[64];
        GetDlgItemText(d, 101, buf, sizeof buf);
        text101 = buf;
        GetDlgItemText(d, 102, buf, sizeof buf);
        text102 = buf;
        // The limit is for typing: a program may set more.
        SetDlgItemText(d, 101, "longer than three");
        GetDlgItemText(d, 101, buf, sizeof buf);
        Log().push_back(buf);
    });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    EXPECT_EQ(text101, "abc");
    EXPECT_FALSE(text102.empty());
    EXPECT_LT(text102.size(), 10u);  // a 20-unit field without ES_AUTOHSCROLL holds a few W's only
    int maxtext = 0;
    // Counts field 101 alone, so notifications from the narrow field cannot change the number.
    for (auto& l : Log()) maxtext += l == note(101, EN_MAXTEXT);
    EXPECT_EQ(maxtext, 1);
    EXPECT_NE(std::find(Log().begin(), Log().end(), "longer than three"), Log().end());
}

TEST_F(NotifyTest, ProgrammaticChangesNeverNotifyUserActionsDo) {
    auto t = dialog({item(CLASS_LISTBOX, 201, WS_BORDER | WS_TABSTOP | LBS_NOTIFY, 10, 10, 60, 40),
                     item(CLASS_LISTBOX, 202, WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL, 80, 10, 60, 40),
                     item(CLASS_COMBOBOX, 203, WS_TABSTOP | CBS_DROPDOWNLIST, 10, 60, 60, 60),
                     item(CLASS_BUTTON, 204, WS_TABSTOP | BS_AUTOCHECKBOX, 80, 60, 60, 12, "Check"),
                     item(CLASS_SCROLLBAR, 205, SBS_HORZ, 10, 100, 100, 10)});
    user::ScriptCall("program", [] {
        HWND d = user::Resolve(user::Win());
        for (const char* s : {"one", "two", "three"}) {
            SendDlgItemMessage(d, 201, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendDlgItemMessage(d, 202, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendDlgItemMessage(d, 203, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        SendDlgItemMessage(d, 201, LB_SETCURSEL, 1, 0);
        // LB_SETSEL takes the item index in the low word of lp, so this selects "three" in the
        // multiple-selection list.
        SendDlgItemMessage(d, 202, LB_SETSEL, TRUE, MAKELONG(2, 0));
        SendDlgItemMessage(d, 203, CB_SETCURSEL, 1, 0);
        // A start index of -1 searches from the top. The prefix "thr" finds "three", moving the
        // combo from index 1 to 2, so the user's later pick of "one" is a real change.
        SendDlgItemMessage(d, 203, CB_SELECTSTRING, static_cast<UINT16>(-1), reinterpret_cast<LPARAM>("thr"));
        CheckDlgButton(d, 204, 1);
        SetScrollRange(GetDlgItem(d, 205), SB_CTL, -50, 50, FALSE);
        // A negative position shows whether the sign survives the 16-bit fields of the scroll
        // message.
        SetScrollPos(GetDlgItem(d, 205), SB_CTL, -20, TRUE);
        Log().push_back("programmatic done");
    });
    user::ScriptSelect(user::Ctl(201), "three");
    user::ScriptSelect(user::Ctl(203), "one");
    user::ScriptClick(user::Ctl(204));
    user::ScriptScroll(user::Ctl(205), SB_LINEDOWN);
    user::ScriptCall("read", [] {
        HWND d = user::Resolve(user::Win());
        Log().push_back("list " + std::to_string(SendDlgItemMessage(d, 201, LB_GETCURSEL, 0, 0)) + " combo " +
                        std::to_string(SendDlgItemMessage(d, 203, CB_GETCURSEL, 0, 0)) + " check " +
                        std::to_string(IsDlgButtonChecked(d, 204)) + " pos " +
                        std::to_string(GetScrollPos(GetDlgItem(d, 205), SB_CTL)));
    });
    user::ScriptPress(VK_ESCAPE);
    std::vector<std::string> scrolls;
    // A lambda used as a dialog procedure cannot capture, so it reaches the local vector through
    // this static pointer. It must be set before run is called.
    static std::vector<std::string>* sink;
    sink = &scrolls;
    auto proc = [](HWND h, UINT16 msg, UINT16 wp, LPARAM lp) -> BOOL16 {
        if (msg == WM_HSCROLL) {
            // The position travels as an unsigned word. Without the cast to INT16, -20 would be
            // logged as 65516.
            sink->push_back(std::to_string(wp) + ":" + std::to_string(static_cast<INT16>(LOWORD(lp))) +
                            (static_cast<HWND>(HIWORD(lp)) == GetDlgItem(h, 205) ? "" : " wrong hwnd"));
            return TRUE;
        }
        // Focus notices are swallowed to keep the log to the user's actions. List boxes and combo
        // boxes number them differently (4 and 5 against 3 and 4), hence the separate test for
        // 203. The button is left out because those numbers mean other things for it.
        if (msg == WM_COMMAND && (HIWORD(lp) == LBN_SETFOCUS || HIWORD(lp) == LBN_KILLFOCUS) && wp != 204) return TRUE;
        if (msg == WM_COMMAND && wp == 203 && (HIWORD(lp) == CBN_SETFOCUS || HIWORD(lp) == CBN_KILLFOCUS)) return TRUE;
        return LoggingProc(h, msg, wp, lp);
    };
    EXPECT_EQ(run(t, proc), IDCANCEL);
    // Nothing stands between "init" and "programmatic done": the messages that filled, selected
    // and checked sent no notification. The click then unchecks the box the program had checked,
    // so "check 0" is expected.
    std::vector<std::string> want = {"init",
                                     "programmatic done",
                                     note(201, LBN_SELCHANGE),
                                     note(203, CBN_DROPDOWN),
                                     note(203, CBN_SELCHANGE),
                                     note(203, CBN_CLOSEUP),
                                     note(204, BN_CLICKED),
                                     "list 2 combo 0 check 0 pos -20",
                                     note(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
    // The scroll bar leaves its thumb alone: the parent hears the line and the end, with the signed position.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"1:-20", "8:-20"}));
}

}  // namespace
