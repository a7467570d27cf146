// Templates and creation: dialog units, the creation order, damaged and
// hostile templates, oversized dialogs and lists, runaway recursion.
#include "platform/kernel/diag.h"
#include "platform/module/resource.h"
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_COMBOBOX;
using module::CLASS_EDIT;
using module::CLASS_LISTBOX;

namespace {

class TemplateTest : public DialogTest {};

// Looks the dialog up at the moment of the call. The scripted steps depend on that, because they
// are queued before run creates the window.
HWND dlg() { return user::Resolve(user::Win()); }

// Logs the creation messages together with the state seen at that moment and hands the rest to
// LoggingProc, so the log shows the order in which the dialog is built.
BOOL16 OrderProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: Log().push_back("create, controls " + std::to_string(GetWindow(h, GW_CHILD) != 0)); return FALSE;
        case WM_SETFONT: Log().push_back("setfont"); return FALSE;
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            Log().push_back("measure " + std::to_string(mi->CtlID));
            // The test reads this 21 back through LB_GETITEMHEIGHT, which shows that the list kept
            // its owner's answer.
            mi->itemHeight = 21;
            return TRUE;
        }
        case WM_INITDIALOG:
            // wp is the control due to get the focus and lp the value given at creation. The list,
            // 80, has no WS_TABSTOP, so the edit, 81, is expected here.
            Log().push_back("init focus-to " + std::to_string(GetDlgCtrlID(wp)) + " param " + std::to_string(lp) +
                            " visible " + std::to_string(IsWindowVisible(h)));
            // TRUE leaves the dialog manager to set the focus to the control in wp.
            return TRUE;
        default: return LoggingProc(h, msg, wp, lp);
    }
}

TEST_F(TemplateTest, CreationOrderAndDialogUnits) {
    auto t = dialog({item(CLASS_LISTBOX, 80, WS_BORDER | LBS_OWNERDRAWFIXED, 10, 20, 40, 12),
                     item(CLASS_EDIT, 81, WS_TABSTOP | WS_BORDER, 10, 40, 40, 12),
                     item(CLASS_COMBOBOX, 82, WS_TABSTOP | CBS_DROPDOWN, 60, 40, 60, 80)});
    // Queued before run, which does not return until the dialog has ended; the step itself runs
    // while the dialog is up.
    user::ScriptCall("geometry", [] {
        HWND d = dlg();
        // Helv 8: base units 6 x 13. x = MulDiv(10, 6, 4) = 15, y = MulDiv(20, 13, 8) = 33 (32.5 rounds up).
        face16::RECT r{}, dr{};
        face16::GetWindowRect(GetDlgItem(d, 80), &r);
        face16::GetWindowRect(d, &dr);
        // The size is scaled on its own, not as a difference of edges: 40 * 6 / 4 = 60 wide and 12
        // * 13 / 8 = 19.5, rounded up to 20, high.
        Log().push_back("list " + std::to_string(r.left - dr.left) + "," + std::to_string(r.top - dr.top) + " " +
                        std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        GRECT m{10, 20, 50, 32};
        // Here each edge is converted by itself. Bottom 32 gives 32 * 13 / 8 = 52 and top 20 gives
        // 33, so the mapped rectangle is 19 high where the list of the same units is 20.
        MapDialogRect(d, &m);
        Log().push_back("map " + std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," +
                        std::to_string(m.bottom));
        Log().push_back("item height " + std::to_string(SendDlgItemMessage(d, 80, LB_GETITEMHEIGHT, 0, 0)));
        HWND combo = GetDlgItem(d, 82);
        face16::GetWindowRect(combo, &r);
        // Index -1 asks for the height of the selection field rather than of a list item. A closed
        // combo box must be exactly that high, whatever height its template gives.
        LRESULT field = SendMessage(combo, CB_GETITEMHEIGHT, static_cast<UINT16>(-1), 0);
        Log().push_back("combo closed " + std::to_string(r.bottom - r.top == field) + " edit " +
                        std::to_string(GetDlgCtrlID(GetWindow(combo, GW_CHILD))));
        // The template height of 80 units counts for the dropped state: 80 * 13 / 8 = 130.
        face16::RECT dropped{};
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        Log().push_back("dropped height " + std::to_string(dropped.bottom - dropped.top));
    });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, OrderProc, 77), IDCANCEL);
    std::vector<std::string> want = {"create, controls 0", "setfont", "measure 80", "init focus-to 81 param 77 visible 0",
                                     "list 15,33 60x20", "map 15,33,75,52", "item height 21", "combo closed 1 edit 1001",
                                     "dropped height 130", cmd(IDCANCEL, 0)};
    EXPECT_EQ(Log(), want);
}

TEST_F(TemplateTest, DamagedAndHostileTemplatesFailCleanly) {
    // An item count of 255 with the data of 3 items.
    auto t = dialog({item(CLASS_BUTTON, 1, 0, 0, 0, 10, 10, "a"), item(CLASS_BUTTON, 2, 0, 0, 0, 10, 10, "b"),
                     item(CLASS_BUTTON, 3, 0, 0, 0, 10, 10, "c")});
    auto bytes = *module::build_dialog(t);
    bytes[4] = 255;  // the count byte after the style
    HGLOBAL h = block_of(bytes);
    // The modal call reports failure as -1 and the modeless one as 0. The modal call takes the
    // global handle, the modeless one a pointer, hence the lock around the block in the second
    // call.
    EXPECT_EQ(DialogBoxIndirectParam(0x100, h, 0, LoggingProc, 0), -1);
    EXPECT_EQ(CreateDialogIndirectParam(0x100, GlobalLock(h), 0, LoggingProc, 0), 0);
    GlobalUnlock(h);
    GlobalFree(h);
    // A control class name of 300 characters: no such class.
    module::DialogItem odd;
    odd.class_name = std::string(300, 'K');
    odd.id = 5;
    odd.style = WS_CHILD | WS_VISIBLE;
    EXPECT_EQ(run(dialog({odd}), LoggingProc), -1);
    EXPECT_TRUE(diag_has("is not registered"));
    // A missing template.
    EXPECT_EQ(DialogBox(0x100, MAKEINTRESOURCE(999), 0, LoggingProc), -1);
    // Covers all the attempts above: none got as far as a message that LoggingProc records, such
    // as the init message.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(FindWindow(nullptr, "Test"), 0);  // nothing left behind
}

// With base units of 6 x 13 the button lies at 4500, 4875 in a dialog 6000 wide. The scripted
// click must still reach it and end the dialog with IDOK.
TEST_F(TemplateTest, ADialogLargerThanTheScreenWorks) {
    auto t = dialog({item(CLASS_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 3000, 3000, 40, 14, "OK")});
    t.cx = 4000;
    t.cy = 3100;
    user::ScriptClick(user::Ctl(IDOK));
    EXPECT_EQ(run(t, LoggingProc), IDOK);
}

TEST_F(TemplateTest, AListOfFortyThousandItemsEndsWithErrspace) {
    auto t = dialog({item(CLASS_LISTBOX, 90, WS_BORDER | LBS_NOTIFY, 10, 10, 80, 60)});
    user::ScriptCall("fill", [] {
        HWND list = GetDlgItem(dlg(), 90);
        int added = 0, errspace = 0;
        for (int i = 0; i < 40000; ++i) {
            LRESULT r = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
            // Other error codes would land in neither counter, and the two would then no longer
            // add up to 40000.
            if (r >= 0) ++added;
            else if (r == LB_ERRSPACE) ++errspace;
        }
        Log().push_back("added " + std::to_string(added) + " errspace " + std::to_string(errspace) + " count " +
                        std::to_string(SendMessage(list, LB_GETCOUNT, 0, 0)));
    });
    user::ScriptSelectIndex(user::Ctl(90), 32000);
    user::ScriptPress(VK_ESCAPE);
    // Static, so that the lambda needs no capture and still converts to a plain dialog procedure.
    // It is cleared by hand because it outlives one run of the test.
    static int errspace_notes;
    errspace_notes = 0;
    auto proc = [](HWND h, UINT16 msg, UINT16 wp, LPARAM lp) -> BOOL16 {
        // The notification code is negative, so the high word must be made signed before the
        // comparison. Swallowing the message here keeps thousands of identical entries out of the
        // log.
        if (msg == WM_COMMAND && static_cast<INT16>(HIWORD(lp)) == LBN_ERRSPACE) return ++errspace_notes, TRUE;
        return LoggingProc(h, msg, wp, lp);
    };
    EXPECT_EQ(run(t, proc), IDCANCEL);
    // The list holds 32767 items, the largest signed 16-bit value, so 40000 - 32767 = 7233
    // additions are refused, each with one notification.
    EXPECT_EQ(Log(), (std::vector<std::string>{"init", "added 32767 errspace 7233 count 32767", cmd(90, LBN_SETFOCUS), cmd(90, LBN_SELCHANGE),
                                               cmd(IDCANCEL, 0)}));
    EXPECT_EQ(errspace_notes, 7233);
}

// Each message sends the next from inside its own handling, so no level returns before the deeper
// ones have. The bound on wp would end the chain after 1001 levels by itself.
BOOL16 RecurseProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_USER + 7) {
        if (wp < 1000) SendMessage(h, WM_USER + 7, static_cast<UINT16>(wp + 1), 0);
        return TRUE;
    }
    return LoggingProc(h, msg, wp, lp);
}

TEST_F(TemplateTest, SendMessageRecursionAThousandDeepFailsCleanly) {
    auto t = dialog({item(CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 10, 10, 40, 14, "Cancel")});
    user::ScriptCall("recurse", [] { SendMessage(dlg(), WM_USER + 7, 0, 0); });
    INT16 r = run(t, RecurseProc);
    auto f = failures();
    // One entry only, although many nested calls unwind. The assertion is fatal because f[0] is
    // read next.
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("SendMessage nested deeper"), std::string::npos);
    EXPECT_EQ(r, IDCANCEL);  // the session winds down: the dialog ends
    EXPECT_EQ(FindWindow(nullptr, "Test"), 0);
}

TEST_F(TemplateTest, InjectedListFailureReturnsErrspace) {
    auto t = dialog({item(CLASS_LISTBOX, 90, WS_BORDER, 10, 10, 80, 60), item(CLASS_COMBOBOX, 91, CBS_DROPDOWNLIST, 10, 80, 80, 60)});
    user::ScriptCall("fill", [] {
        // The second insertion from here fails. The results are 0, -2, 1: "c" gets index 1 because
        // "b" was never inserted.
        user::FailListInsert(2);
        HWND d = dlg();
        std::string r;
        for (const char* s : {"a", "b", "c"})
            r += std::to_string(SendDlgItemMessage(d, 90, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))) + " ";
        Log().push_back(r);
        user::FailListInsert(1);
        Log().push_back(std::to_string(SendDlgItemMessage(d, 91, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"))));
    });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(run(t, LoggingProc), IDCANCEL);
    // Each notification is sent during the failing call, so it stands in the log before the string
    // of results, which is pushed afterwards.
    EXPECT_EQ(Log(), (std::vector<std::string>{"init", cmd(90, static_cast<UINT16>(LBN_ERRSPACE)), "0 -2 1 ",
                                               cmd(91, static_cast<UINT16>(CBN_ERRSPACE)), "-2", cmd(IDCANCEL, 0)}));
}

TEST_F(TemplateTest, SortedListsOrderByUpperCaseBytesEqualItemsLast) {
    auto t = dialog({item(CLASS_LISTBOX, 90, WS_BORDER | LBS_SORT, 10, 10, 80, 60)});
    user::ScriptCall("fill", [] {
        HWND list = GetDlgItem(dlg(), 90);
        // "a" and "A" compare equal, and "a" is added later, so it must follow. The two high bytes
        // sort as unsigned values, after the letters.
        for (const char* s : {"b", "\xB7mark", "A", "*star", " blank", "a", "\xA9"}) {
            // In a sorted list the returned index is the place the string took, not the order of
            // adding, so the item data must use it.
            LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendMessage(list, LB_SETITEMDATA, static_cast<UINT16>(at), at + 100);
        }
        std::string order;
        for (int i = 0; i < 7; ++i) {
            char buf[32];
            SendMessage(list, LB_GETTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(buf));
            order += std::string(buf) + "|";
        }
        Log().push_back(order);
    });
    user::ScriptPress(VK_ESCAPE);
    run(t, LoggingProc);
    // Entry 0 is the init message and entry 1 the joined order, so both must exist before the next
    // line indexes the log.
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[1], " blank|*star|A|a|b|\xA9|\xB7mark|");
}

}  // namespace
