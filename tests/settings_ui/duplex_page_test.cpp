// The duplex page through real input on the Windows 3.1 template: the
// binding pictures, the enabling rules, the offset field in both units and
// its limits, Default, and records that hold values the page does not show.
#include "driver/ui/duplex_page.h"

#include <string>
#include <vector>

#include "driver/ui/pages.h"
#include "tests/settings_ui/dialog_fixture.h"

namespace {

using namespace win;
using namespace morvexa;
using user::Ctl;
using user::Match;

// Queues clicks, typing and state notes as a script, then runs template 5116 with CHILDPROC4 in a
// modal frame, where the queue plays out; until RunPage is called no input reaches the page. The
// page works on the fixture's record while it is open, so a note can pair what the controls show
// with what the record holds at that moment. Click(10820), the page's Cancel, has to be the last
// step because it ends the modal run.
constexpr char kFrame[] = "Settings";

class DuplexPageTest : public settingstest::PageHost31Test {
protected:
    static bool Enabled(int id) { return IsWindowEnabled(user::Resolve(Ctl(id, kFrame))); }
    static bool Checked(int id) { return SendMessage(user::Resolve(Ctl(id, kFrame)), BM_GETCHECK, 0, 0) != 0; }
    // The state of the page's controls: duplex, margin, the enabled ones,
    // the selected picture, the offset and limits, the checked unit.
    static std::string State() {
        std::string s = std::string(Checked(140) ? "duplex" : "single") + (Checked(119) ? " margin" : "");
        s += " enabled";
        for (int id : {119, 121, 10830, 10831})
            if (Enabled(id)) s += " " + std::to_string(id);
        // The selected picture is told by its WS_TABSTOP style. The expected lines name one
        // picture apiece, so a second one with the style would fail the comparison.
        for (int id = 142; id <= 147; ++id)
            if (GetWindowLong(user::Resolve(Ctl(id, kFrame)), GWL_STYLE) & WS_TABSTOP) s += " picture " + std::to_string(id);
        s += " [" + Text(121) + "] [" + Text(102) + "-" + Text(103) + "] " + (Checked(10831) ? "in" : "mm");
        return s;
    }
    void Note(std::string what) {
        // The step runs inside RunPage, after this call has returned, so the label is captured by
        // value; the controls and the record are read at that later time.
        user::ScriptCall(what, [this, what] {
            dlgtest::Log().push_back(what + ": " + State() + " record " + std::to_string(record().bDuplex) + "/" +
                                     std::to_string(record().bBinding) + "/" + std::to_string(record().wBindingOffset));
        });
    }
    static void Refused() {
        user::ExpectBox(Match::Exact("Please enter a valid number."), Match::Exact("Invalid value"), IDOK);
    }
};

TEST_F(DuplexPageTest, PicturesOffsetUnitsAndDefault) {
    record().wBindingOffset = 0;
    Note("opened");
    Click(144);  // duplex off: the picture switches it on
    Note("picture");
    Click(119);
    Note("margin");
    // 203.3 mm is 2033 tenths, one above the limit of 2032. After the box the field stands at
    // 203.0 and the record at 2030, the value before the last digit.
    Type(121, "203.3");
    Refused();
    Note("203.3");
    Type(121, "203.2");
    Note("203.2");
    Click(10831);
    Note("inches");
    // Even steps pick millimetres and odd ones inches, so the tenth click ends on inches. The
    // record keeps tenths of a millimetre in either unit and stays at 2032, so converting back and
    // forth adds up no rounding.
    for (int i = 0; i < 10; ++i) Click(i % 2 ? 10831 : 10830);
    Note("ten switches");
    Type(121, "8.01");
    Refused();
    // 4 in is 4 x 254 = 1016 tenths of a millimetre, shown as 101.6 once the unit is switched;
    // bBinding goes from 3 to 2 with the unit.
    Type(121, "4");
    Click(10830);
    Note("typed 4 in");
    // Switching duplex off takes 8 from bDuplex, 10 to 2, and leaves the picture, the margin and
    // the offset in the record; their controls are merely disabled.
    Click(140);
    Note("duplex off");
    // The frame's Default (from the page's button 10821) sends the page 12000.
    user::ScriptCall("default", [] { SendMessage(GetParent(user::Resolve(Ctl(140, kFrame))), WM_COMMAND, 12000, 0); });
    Note("default");
    Click(10820);
    // Starting from 0 shows that the run itself wrote the 1 expected below, the public value for
    // one-sided printing.
    record().dmDuplex = 0;
    EXPECT_EQ(RunPage(5116, &CHILDPROC4), IDCANCEL);
    EXPECT_EQ(dlgtest::Log(),
              (std::vector<std::string>{
                  "opened: single enabled picture 142 [0.0] [0.0-203.2] mm record 0/0/0",
                  "picture: duplex enabled 119 picture 144 [0.0] [0.0-203.2] mm record 10/0/0",
                  "margin: duplex margin enabled 119 121 10830 10831 picture 144 [0.0] [0.0-203.2] mm record 10/2/0",
                  "203.3: duplex margin enabled 119 121 10830 10831 picture 144 [203.0] [0.0-203.2] mm record 10/2/2030",
                  "203.2: duplex margin enabled 119 121 10830 10831 picture 144 [203.2] [0.0-203.2] mm record 10/2/2032",
                  "inches: duplex margin enabled 119 121 10830 10831 picture 144 [8.00] [0.00-8.00] in record 10/3/2032",
                  "ten switches: duplex margin enabled 119 121 10830 10831 picture 144 [8.00] [0.00-8.00] in record 10/3/2032",
                  "typed 4 in: duplex margin enabled 119 121 10830 10831 picture 144 [101.6] [0.0-203.2] mm record 10/2/1016",
                  "duplex off: single margin enabled picture 144 [101.6] [0.0-203.2] mm record 2/2/1016",
                  "default: single enabled picture 142 [0.0] [0.0-203.2] mm record 0/0/0",
              }));
    EXPECT_EQ(record().dmDuplex, 1);
}

TEST_F(DuplexPageTest, StoredValuesThePageDoesNotShow) {
    // The low three bits of bDuplex choose the picture, counted from 142: 0x85 gives 5 and picture
    // 147, while 0x0E gives 6, which has no picture, so 142 shows and the byte stays. Offsets of
    // -5 and 2033 lie outside 0 to 2032 and become 0, not the nearest limit.
    const struct {
        BYTE duplex;
        INT offset;
        const char* state;
        BYTE duplexAfter;
        INT offsetAfter;
    } cases[] = {
        {0, -5, "single enabled picture 142 [0.0] [0.0-203.2] mm", 0, 0},
        {0, 2033, "single enabled picture 142 [0.0] [0.0-203.2] mm", 0, 0},
        {0x85, 100, "single enabled picture 147 [10.0] [0.0-203.2] mm", 0x85, 100},  // merged: bits kept
        {0x0E, 100, "duplex enabled 119 picture 142 [10.0] [0.0-203.2] mm", 0x0E, 100},
    };
    for (const auto& c : cases) {
        dlgtest::Log().clear();
        record().bDuplex = c.duplex;
        record().bBinding = 0;
        record().wBindingOffset = c.offset;
        user::ScriptCall("note", [] { dlgtest::Log().push_back(State()); });
        Click(10820);
        EXPECT_EQ(RunPage(5116, &CHILDPROC4), IDCANCEL);
        EXPECT_EQ(dlgtest::Log(), std::vector<std::string>{c.state}) << int{c.duplex} << " " << c.offset;
        EXPECT_EQ(record().bDuplex, c.duplexAfter);
        EXPECT_EQ(record().wBindingOffset, c.offsetAfter);
    }
}

TEST_F(DuplexPageTest, TextThatIsNoNumberIsRefusedWithABox) {
    record().bDuplex = kDuplexManual;
    record().bBinding = kBindingOffsetOn;
    record().wBindingOffset = 50;
    // Worth 5 as a number, "5." with 99 zeros is refused all the same, so the check does not go by
    // value alone.
    const std::string texts[] = {std::string(300, '9'), "12a", "1e3", "5." + std::string(99, '0'), "abc"};
    for (const auto& t : texts) {
        user::ScriptCall("put", [t] {
            const HWND edit = user::Resolve(Ctl(121, kFrame));
            SetFocus(edit);
            SetWindowText(edit, t.c_str());  // as pasted: past the typing limits
        });
        // SetWindowText does not count as the user's edit, so the modified flag is set by hand.
        user::ScriptCall("typed", [] { SendMessage(user::Resolve(Ctl(121, kFrame)), EM_SETMODIFY, 1, 0); });
        Type(121, "");  // no keys: only the focus
        // Sends the notice in its 16-bit form: the id in wParam, the control in the low word of
        // lParam and EN_CHANGE in the high word.
        user::ScriptCall("change", [] {
            const HWND edit = user::Resolve(Ctl(121, kFrame));
            SendMessage(GetParent(edit), WM_COMMAND, 121, MAKELONG(edit, EN_CHANGE));
        });
        Refused();
    }
    Type(121, "-0");  // zero written oddly is still zero
    Note("minus zero");
    Click(10820);
    EXPECT_EQ(RunPage(5116, &CHILDPROC4), IDCANCEL);
    EXPECT_EQ(record().wBindingOffset, 0);
}

}  // namespace
