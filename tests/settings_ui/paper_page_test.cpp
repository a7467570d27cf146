// The paper page through real input on the Windows 3.1 template: the
// scaling list and posters, copies and the copy handling, pages per sheet,
// the free percentage, the user paper size, the lock's restrictions,
// Default and the hidden gesture.
#include "driver/ui/paper_page.h"

#include <string>
#include <vector>

#include "driver/core/settings.h"
#include "driver/ui/pages.h"
#include "tests/settings_ui/dialog_fixture.h"

namespace {

using namespace win;
using namespace morvexa;
using user::Ctl;
using user::Match;

// Tests the page procedure CHILDPROC1 on template 5102 by queueing a script of user input and then
// running the page modally. Each test first prepares the record and queues every step, and RunPage
// then plays the steps until the click on 10128 closes the page. Notes queued between the steps
// read the controls and the record while the page is open and add a line to the shared log. After
// RunPage returns, the test compares the log with the expected lines and checks what is left in
// the record.
constexpr char kFrame[] = "Settings";

class PaperPageTest : public settingstest::PageHost31Test {
protected:
    // The base set-up has to come first, because the lines after it fill its record and its
    // block_. Paper 9 is the A4 that the first test's opening note shows.
    void SetUp() override {
        PageHost31Test::SetUp();
        FillDefaultDevMode("Varnock KT-9050K series", record());
        FillPaperMasks(block_->tables.paperMasks);
        record().dmPaperSize = 9;
        record().dmCopies = 1;
        record().bAutoSource = 1;
    }
    // Text the keyboard could not give (past the field's limit), as typed.
    static void Put(int id, std::string text) {
        // SetWindowText leaves the edit's modify flag clear, so the flag is set by hand to make
        // the text count as typed. The notification is packed the Win16 way: the control ID in
        // wParam, the edit's handle and EN_CHANGE together in lParam.
        user::ScriptCall("put", [id, text] {
            const HWND edit = Control(id);
            SetFocus(edit);
            SetWindowText(edit, text.c_str());
            SendMessage(edit, EM_SETMODIFY, 1, 0);
            SendMessage(GetParent(edit), WM_COMMAND, static_cast<UINT16>(id), MAKELONG(edit, EN_CHANGE));
        });
    }
    // Both arguments are captured by value and fn runs when its step is reached, so it sees the
    // state at that point of the script and not the state while queueing.
    void Note(std::string what, std::function<std::string()> fn) {
        user::ScriptCall(what, [what, fn] { dlgtest::Log().push_back(what + ": " + fn()); });
    }
    // Queue this straight after the input that raises the box; it answers with OK so that the
    // script can go on.
    static void CopiesRefused() {
        user::ExpectBox(Match::Exact("The value is outside the allowed range. Please enter it again."),
                        Match::Exact("Copies"), MB_ICONERROR, IDOK);
    }
    static std::string Count(int id) { return std::to_string(SendMessage(Control(id), CB_GETCOUNT, 0, 0)); }
};

TEST_F(PaperPageTest, PostersScalingCopiesAndLayouts) {
    record().dmCopies = 3;
    record().wCopyHandling = 1;
    Note("opened", [this] {
        return Count(10117) + " items, max " + std::to_string(record().wMaxPoster) + ", " + Text(10116) + ", " +
               Text(10101) + " " + Text(10103);
    });
    // Item 5 is poster factor 2, shown as 400%. With 13 items the last index is 12, which fits
    // factor 9, the maximum noted on opening.
    user::ScriptSelectIndex(Ctl(10117, kFrame), 5);
    Note("item 5", [this] { return std::to_string(record().wPosterFactor) + " " + Text(10116); });
    // A refused 0 puts the old number back: the note reads 3 from the field and 3 from the record.
    Type(10108, "0");
    CopiesRefused();
    Note("0", [this] { return Text(10108) + " " + std::to_string(record().dmCopies); });
    Put(10108, "1000");
    CopiesRefused();
    // One copy leaves nothing to collate: the copy handling drops to 0 and check box 10109 is
    // disabled. Typing 2 afterwards brings back handling 1 with the box checked.
    Type(10108, "1");
    Note("one copy", [this] {
        return std::to_string(record().wCopyHandling) + " collate " + (IsWindowEnabled(Control(10109)) ? "on" : "off");
    });
    Type(10108, "2");
    Note("two copies", [this] {
        return std::to_string(record().wCopyHandling) + " checked " +
               std::to_string(SendMessage(Control(10109), BM_GETCHECK, 0, 0));
    });
    // Two or four pages per sheet disable the scaling list. The click on 10113 enables it again,
    // which the selections in the loop below need.
    Click(10114);
    Note("2 per sheet", [] { return std::string(IsWindowEnabled(Control(10117)) ? "enabled" : "disabled"); });
    Click(10115);
    Note("4 per sheet", [] { return std::string(IsWindowEnabled(Control(10117)) ? "enabled" : "disabled"); });
    Click(10113);
    Note("1 per sheet", [] { return std::string(IsWindowEnabled(Control(10117)) ? "enabled" : "disabled"); });
    // The free percentage: 24 and 101 are refused silently, 60 is taken.
    for (const char* percent : {"24", "101", "60"}) {
        user::ScriptSelectIndex(Ctl(10117, kFrame), 4);  // away first: picking the item shown is no change
        user::ScriptSelectIndex(Ctl(10117, kFrame), 0);
        // Item 0 opens a second dialog, "Scaling". A refused 24 or 101 leaves the 100% that item 4
        // had just set, while 60 ends in both wScale and the text.
        user::ScriptType(Ctl(10410, "Scaling"), percent);
        user::ScriptClick(Ctl(IDOK, "Scaling"));
        Note(std::string("free ") + percent, [this] { return std::to_string(record().wScale) + " " + Text(10116); });
    }
    Click(10128);
    // All steps must be queued by now, since this call returns once the page has closed.
    EXPECT_EQ(RunPage(5102, &CHILDPROC1), IDCANCEL);
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{
                                  "opened: 13 items, max 9, 100%, A4 210 x 297 mm A4",
                                  "item 5: 2 400%",
                                  "0: 3 3",
                                  "one copy: 0 collate off",
                                  "two copies: 1 checked 1",
                                  "2 per sheet: disabled",
                                  "4 per sheet: disabled",
                                  "1 per sheet: enabled",
                                  "free 24: 100 100%",
                                  "free 101: 100 100%",
                                  "free 60: 60 60%",
                              }));
    EXPECT_EQ(record().dmCopies, 2);
    EXPECT_EQ(record().wPagesPerSheet, 1);
    EXPECT_EQ(record().wPosterFactor, 0);
    EXPECT_EQ(gModule.settings.frame.page1CopyBits, 1);
}

TEST_F(PaperPageTest, UserSizeDefaultAndTheHiddenGesture) {
    // Default reads the country to choose the paper, so this must be written before the page runs:
    // paper 9 goes in and paper 1 comes out.
    WriteProfileString("intl", "iCountry", "1");
    record().dmPaperSize = 9;
    user::ScriptSelect(Ctl(10101, kFrame), "User-defined size");
    Note("user size", [] { return std::string(user::Resolve(user::Win("User Paper Size")) ? "open" : "closed"); });
    user::ScriptClick(Ctl(IDCANCEL, "User Paper Size"));
    user::ScriptDoubleClick(Ctl(10100, kFrame));  // no keys held: nothing
    Note("plain", [] { return std::string(user::Resolve(user::Win("Special Setting")) ? "open" : "closed"); });
    user::ScriptDoubleClick(Ctl(10100, kFrame), user::kCtrl | user::kShift);
    Note("ctrl shift", [] { return std::string(user::Resolve(user::Win("Special Setting")) ? "open" : "closed"); });
    user::ScriptClick(Ctl(1, "Special Setting"));
    // Command 12000 goes to the parent of 10101, which is the page itself, and resets the record
    // to the values checked at the end.
    user::ScriptCall("default", [] { SendMessage(GetParent(Control(10101)), WM_COMMAND, 12000, 0); });
    Click(10128);
    EXPECT_EQ(RunPage(5102, &CHILDPROC1), IDCANCEL);
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{"user size: open", "plain: closed", "ctrl shift: open"}));
    EXPECT_EQ(record().dmPaperSize, 1) << "a Letter country";
    EXPECT_EQ(record().dmCopies, 1);
    EXPECT_EQ(record().dmDefaultSource, 7);
    EXPECT_EQ(record().wScale, 100);
    EXPECT_EQ(record().wPosterFactor, 1);
    EXPECT_EQ(record().wMediaType, 1);
}

TEST_F(PaperPageTest, TheLockHoldsOneCopyAndNoPosters) {
    // The flags must be set before the page opens, because opening it already applies them: 4
    // copies and poster factor 3 become 1 and 1, and the scaling list shrinks from 13 items to 5.
    gModule.adminLock.gLockFlags = 0x83;
    record().dmCopies = 4;
    record().wPosterFactor = 3;
    Note("opened", [this] {
        return Count(10117) + " items " + Text(10108) + " " + std::to_string(record().dmCopies) + " poster " +
               std::to_string(record().wPosterFactor);
    });
    user::ScriptClick(Ctl(10108, kFrame));
    user::ExpectBox(Match::Exact("The administrator has locked this setting."), Match::Exact("Administrator lock"),
                    IDOK);
    // The spin has a position on the screen only while the page is open, so its rectangle is read
    // inside a step. Three pixels above the bottom edge falls in its lower half.
    user::ScriptCall("spin", [] {
        const HWND spin = Control(10123);
        face16::RECT r{};
        GetWindowRect(spin, &r);
        user::MouseInput(WM_LBUTTONDOWN, (r.left + r.right) / 2, r.bottom - 3, 0);
        user::MouseInput(WM_LBUTTONUP, (r.left + r.right) / 2, r.bottom - 3, 0);
    });
    user::ExpectBox(Match::Exact("The administrator has locked this setting."), Match::Any(), IDOK);
    Note("after", [this] { return Text(10108) + " " + std::to_string(record().dmCopies); });
    Click(10128);
    EXPECT_EQ(RunPage(5102, &CHILDPROC1), IDCANCEL);
    // The flags live in gModule and not in the fixture, so they are cleared by hand once the page
    // has closed.
    gModule.adminLock.gLockFlags = 0;
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{"opened: 5 items 1 1 poster 1", "after: 1 1"}));
}

}  // namespace
