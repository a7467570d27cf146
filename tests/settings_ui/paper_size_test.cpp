// The user paper size dialog through real input: its limits in both units,
// the unit switch, the named sizes in <device>,Paper (Save, Delete, choosing
// one, names and values that do not belong there) and what OK and Cancel
// leave in the record. Also the number texts it shares with the duplex page.
#include "driver/ui/paper_size.h"

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/numtext.h"
#include "driver/ui/settings_ui.h"
#include "tests/settings_ui/dialog_fixture.h"

namespace {

using namespace win;
using namespace morvexa;
using user::Ctl;
using user::Match;

// Checks the number conversions on their own and then the user paper size dialog as a whole. The
// dialog tests fill record_ and WIN.INI, queue their input and notes, and call Run, which shows
// the dialog on record_ and plays the script. A result of 1 means OK and 2 means Cancel. Notes
// read the fields while the dialog is open and collect in the shared log, while record_ and the
// profile text are checked after it has closed. Sizes are held in tenths of a millimetre whichever
// unit is shown.
constexpr char kDevice[] = "Varnock KT-9050K series";
// Must stay kDevice followed by ",Paper", since the dialog finds its named sizes through the
// device name that SetUp copies into the record.
constexpr char kSection[] = "Varnock KT-9050K series,Paper";
constexpr char kTitle[] = "User Paper Size";

// Unit 0 counts tenths of a millimetre and prints one decimal; unit 1 counts hundredths of an inch
// and prints two. So 1000 reads "100.0" in the first, and 394 reads "3.94" in the second.
TEST(NumberFields, TextsAndConversionsOfBothUnits) {
    const struct {
        std::int32_t value;
        int unit;
        const char* text;
    } shown[] = {{1000, 0, "100.0"}, {2032, 0, "203.2"}, {0, 0, "0.0"}, {394, 1, "3.94"}, {800, 1, "8.00"}, {0, 1, "0.00"}};
    for (const auto& c : shown) {
        char text[kNumTextMax];
        FixedDecimalsToText(c.value, text, c.unit);
        EXPECT_STREQ(text, c.text);
    }
    // The result is rounded to the nearest hundredth of an inch: 1000 tenths are 3.937 inches and
    // give 394, and 50 tenths are 0.197 inches and give 20.
    const struct {
        std::int32_t tenths, inches;
    } conversions[] = {{1000, 394}, {2032, 800}, {2159, 850}, {3556, 1400}, {2100, 827}, {50, 20}, {0, 0}};
    for (const auto& c : conversions) EXPECT_EQ(TenthsMmToInches(c.tenths), c.inches) << c.tenths;
    // Going back does not always return the first number: 394 hundredths are 1000.76 tenths and
    // round to 1001, although 394 came from 1000. The unit switch test below depends on this
    // difference.
    const struct {
        std::int32_t inches, tenths;
    } back[] = {{800, 2032}, {394, 1001}, {20, 51}, {850, 2159}, {0, 0}};
    for (const auto& c : back) EXPECT_EQ(InchesToTenthsMm(c.inches), c.tenths) << c.inches;
}

class PaperSizeTest : public settingstest::DriverDialogTest {
protected:
    void SetUp() override {
        settingstest::DriverDialogTest::SetUp();
        // Clearing the record also leaves szUserPaperName empty, so a test starts with an unnamed
        // size of 100.0 x 210.0 mm.
        std::memset(&record_, 0, sizeof record_);
        std::memcpy(record_.dmDeviceName, kDevice, sizeof kDevice);
        record_.wUserPaperWidth = 1000;
        record_.wUserPaperLength = 2100;
        record_.wUserPaperUnit = 0;
        block_ = std::make_unique<SettingsWorkBlock31>();
    }
    // The dialog works on record_ itself, so a test that runs it again starts from what the last
    // run left, unless it sets the fields anew.
    std::int16_t Run() { return ShowPaperSizeDialog(0, &record_, block_.get()); }
    std::string Name() const { return std::string(record_.szUserPaperName); }
    // The window is looked up by its title at the time of the call, so this works only from a step
    // that runs while the dialog is open.
    static std::string Text(int id) {
        char text[256] = {};
        GetDlgItemText(user::Resolve(user::Win(kTitle)), static_cast<INT16>(id), text, sizeof text);
        return text;
    }
    // The labels and IDs are copied into the step, and the texts are read when the script reaches
    // it.
    static void Note(std::string what, std::vector<int> ids) {
        user::ScriptCall(what, [what, ids] {
            std::string s = what;
            for (int id : ids) s += " [" + Text(id) + "]";
            dlgtest::Log().push_back(s);
        });
    }
    static void Type(int id, const std::string& text) { user::ScriptType(Ctl(id, kTitle), text); }
    static void Click(int id) { user::ScriptClick(Ctl(id, kTitle)); }
    static void Put(int id, std::string text) {
        user::ScriptCall("put", [id, text] { SetDlgItemText(user::Resolve(user::Win(kTitle)), static_cast<INT16>(id), text.c_str()); });
    }
    PrivateDevMode record_{};
    std::unique_ptr<SettingsWorkBlock31> block_;
};

TEST_F(PaperSizeTest, LimitsOfBothUnitsAndTypedTextThatIsNoNumber) {
    const std::string width = "The paper width is outside the range this printer accepts.";
    const std::string length = "The value is outside the allowed range. Please enter it again.";
    // In millimetres the width runs from 100.0 to 215.9 and the length from 210.0 to 355.6, both
    // ends included. In inches 3.93 is 998 tenths and too small, while 3.94 is 1001 tenths, is
    // accepted and is stored as 1001. Text that is no plain number gets the same refusal as a
    // width out of range.
    const struct {
        int unit;
        std::string width, length;
        const char* refusal;  // nullptr: OK ends the dialog
        INT stored;           // the width stored
    } cases[] = {
        {0, "99.9", "297.0", width.c_str(), 0},
        {0, "215.9", "297.0", nullptr, 2159},
        {0, "216.0", "297.0", width.c_str(), 0},
        {0, "210.0", "209.9", length.c_str(), 0},
        {0, "210.0", "355.6", nullptr, 2100},
        {1, "3.93", "11.00", width.c_str(), 0},
        {1, "3.94", "11.00", nullptr, 1001},
        {0, "100", "210", nullptr, 1000},  // fewer decimals are fine
        {0, std::string(300, '1'), "297.0", width.c_str(), 0},
        {0, "12a", "297.0", width.c_str(), 0},
        {0, "-0", "297.0", width.c_str(), 0},
        {0, "1e3", "297.0", width.c_str(), 0},
        {0, "150." + std::string(99, '0'), "297.0", width.c_str(), 0},
        {0, "", "297.0", width.c_str(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width + " x " + c.length + (c.unit ? " in" : " mm"));
        record_.wUserPaperUnit = static_cast<INT>(c.unit);
        // No case stores 1500, so finding it afterwards proves that a refused width did not reach
        // the record.
        record_.wUserPaperWidth = 1500;
        Put(106, c.width);  // typed as a user would not: 300 characters pass the field's own limits
        // Setting the text from the program leaves the modify flag clear; this marks the field as
        // edited, as typing would have done.
        user::ScriptCall("modified", [] {
            SendDlgItemMessage(user::Resolve(user::Win(kTitle)), 106, EM_SETMODIFY, 1, 0);
        });
        Type(107, c.length);
        Click(IDOK);
        // A refusal keeps the dialog open, so the script must answer the box and then cancel to
        // end the run.
        if (c.refusal) {
            user::ExpectBox(Match::Exact(c.refusal), Match::Exact("Invalid value"), IDOK);
            Click(IDCANCEL);
        }
        EXPECT_EQ(Run(), c.refusal ? 2 : 1);
        EXPECT_EQ(record_.wUserPaperWidth, c.refusal ? 1500 : c.stored);
        // Leftover steps would mean that the dialog ended sooner than expected, and they would run
        // into the next case.
        EXPECT_EQ(user::ScriptStepsLeft(), 0u);
    }
}

TEST_F(PaperSizeTest, TheUnitSwitchShowsTheStoredSizeWithoutDrift) {
    // Fields 102 to 105 show the limits: smallest and largest width, then smallest and largest
    // length. They change with the unit too.
    Note("mm", {106, 107, 102, 103, 104, 105});
    Click(101);
    Note("in", {106, 107, 102, 103, 104, 105});
    // Even passes choose millimetres and odd ones inches, so the tenth click, with i at 9, ends in
    // inches and the next note reads 3.94. If each switch converted the shown text, 100.0 would
    // come back as 100.1 and 210.0 as 210.1.
    for (int i = 0; i < 10; ++i) Click(i % 2 ? 101 : 100);
    Note("ten switches", {106});
    Click(100);
    Note("back", {106, 107});
    Click(101);
    // 8.00 inches are 2032 tenths, so the switch back to millimetres shows 203.2.
    Type(106, "8.00");  // typed in inches, stored in tenths of a millimetre
    Click(100);
    Note("typed", {106});
    // 300 mm is over the 215.9 limit. The switch checks the field first, so the box appears and
    // radio 100 stays checked.
    Type(106, "300");
    Click(101);  // refused: the unit stays
    user::ExpectBox(Match::Exact("The paper width is outside the range this printer accepts."), Match::Any(), IDOK);
    user::ScriptCall("radio", [] {
        dlgtest::Log().push_back("radio " + std::to_string(IsDlgButtonChecked(user::Resolve(user::Win(kTitle)), 100)));
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{
                                  "mm [100.0] [210.0] [100.0] [215.9] [210.0] [355.6]",
                                  "in [3.94] [8.27] [3.94] [8.50] [8.27] [14.00]",
                                  "ten switches [3.94]",
                                  "back [100.0] [210.0]",
                                  "typed [203.2]",
                                  "radio 1",
                              }));
    EXPECT_EQ(record_.wUserPaperWidth, 1000) << "Cancel restores the numbers";
}

// The hint line speaks of the control under the mouse, in this dialog's words.
TEST_F(PaperSizeTest, TheHintLineDescribesThePaperSizeControls) {
    const struct {
        int control;
        const char* hint;
    } cases[] = {
        {100, "Shows and enters the paper size in millimetres."},
        {101, "Shows and enters the paper size in inches."},
        {106, "Sets the width of your own paper size."},
        {107, "Sets the length of your own paper size."},
        {108, "Chooses a paper size saved under a name, or types a name for this one."},
        {110, "Saves this paper size under the name."},
        {111, "Deletes the paper size of the chosen name."},
    };
    WriteProfileString(kSection, "Photo", "1016,2540,1");
    user::ScriptSelect(Ctl(108, kTitle), "Photo");  // so that Save and Delete are enabled
    for (const auto& c : cases) {
        user::ScriptMove(Ctl(c.control, kTitle));
        Note("hint " + std::to_string(c.control), {65});
    }
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 2);
    std::vector<std::string> want;
    for (const auto& c : cases) want.push_back("hint " + std::to_string(c.control) + " [" + c.hint + "]");
    EXPECT_EQ(dlgtest::Log(), want);
}

TEST_F(PaperSizeTest, SaveSelectDeleteAndWhatOkLeaves) {
    // The value holds width, length and unit. The numbers stay in tenths of a millimetre even when
    // the unit is inches: 1016 is shown as 4.00 and 2540 as 10.00.
    WriteProfileString(kSection, "Photo", "1016,2540,1");
    Type(106, "120.0");
    Type(107, "250.0");
    // The blanks around the name are dropped, so both the field and the profile key read "Card".
    Type(108, "  Card  ");
    Click(110);
    Note("saved", {108});
    Click(IDOK);
    EXPECT_EQ(Run(), 1);
    char value[64];
    GetProfileString(kSection, "Card", "", value, sizeof value);
    EXPECT_STREQ(value, "1200,2500,0");
    EXPECT_EQ(Name(), "Card");
    EXPECT_EQ(record_.wUserPaperWidth, 1200);
    EXPECT_EQ(record_.wUserPaperLength, 2500);

    // Choosing a name shows its size in its unit; a size that then differs
    // from the stored one leaves an unnamed size.
    user::ScriptSelect(Ctl(108, kTitle), "Photo");
    Note("photo", {106, 107, 102});
    // 5.00 inches are 1270 tenths and no longer match Photo's 1016, so OK stores the new width
    // with an empty name. The unit stays 1, as Photo set it.
    Type(106, "5.00");
    Click(IDOK);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(record_.wUserPaperWidth, 1270);
    EXPECT_EQ(record_.wUserPaperLength, 2540);
    EXPECT_EQ(record_.wUserPaperUnit, 1);

    // Cancel puts numbers and name back.
    std::strcpy(record_.szUserPaperName, "Card");
    record_.wUserPaperWidth = 1200;
    record_.wUserPaperLength = 2500;
    record_.wUserPaperUnit = 0;
    // Choosing Photo loads its numbers and its inch unit, so this shows that Cancel restores the
    // unit as well as the size and the name.
    user::ScriptSelect(Ctl(108, kTitle), "Photo");
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Name(), "Card");
    EXPECT_EQ(record_.wUserPaperWidth, 1200);
    EXPECT_EQ(record_.wUserPaperUnit, 0);

    // Delete removes the selected name.
    Note("opened", {108});
    // Photo is then the one name left in the list, Save is disabled, and the OK that follows
    // leaves the record without a name.
    Click(111);
    user::ScriptCall("after delete", [] {
        const HWND d = user::Resolve(user::Win(kTitle));
        dlgtest::Log().push_back("count " + std::to_string(SendDlgItemMessage(d, 108, CB_GETCOUNT, 0, 0)) + " save " +
                                 std::to_string(IsWindowEnabled(GetDlgItem(d, 110))));
    });
    Click(IDOK);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ini().find("Card="), std::string::npos);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(dlgtest::Log(),
              (std::vector<std::string>{"saved [Card]", "photo [4.00] [10.00] [3.94]", "opened [Card]", "count 1 save 0"}));
}

TEST_F(PaperSizeTest, NamesThatWouldChangeWinIniAreRefused) {
    WriteProfileString(kSection, "Card", "1200,2500,0");
    const std::string before = ini();
    // Each name would be read differently from WIN.INI: an equals sign ends the key early, a
    // leading semicolon makes a comment, a leading bracket starts a section, and a line break
    // splits the entry in two.
    const char* names[] = {"A=B", ";Card", "[Card", "Two\r\nLines"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Type(108, "X");  // a typed name enables Save
        Put(108, name);
        Click(110);
        user::ExpectBox(Match::Glob("A paper name must not*"), Match::Exact("Invalid value"), IDOK);
        Click(IDCANCEL);
        EXPECT_EQ(Run(), 2);
        // The whole file is compared, so a refused name may not alter even one character of it.
        EXPECT_EQ(ini(), before);
    }
}

TEST_F(PaperSizeTest, AStrangeSectionNeverHidesOrBreaksTheNamedSizes) {
    // One good size is followed by an entry without a name, one that is no number, one with two
    // values and one far out of range with unit 9.
    std::string section = "[Varnock KT-9050K series,Paper]\r\nCard=1200,2500,0\r\n=1000,2100,0\r\nBad=abc\r\n"
                          "Short=1,2\r\nHuge=99999,99999,9\r\n";
    // The section grows past 5000 characters, which takes 239 further names, so that reading it
    // has to cope with a long list.
    for (int i = 0; section.size() < 5000; ++i) section += "Size" + std::to_string(i) + "=1000,2100,0\r\n";
    plant("C:\\WINDOWS\\WIN.INI", section);
    // Differs from the sizes in the section, so 150.0 in the "short" note can come only from the
    // record.
    record_.wUserPaperWidth = 1500;
    user::ScriptCall("listed", [] {
        const HWND d = user::Resolve(user::Win(kTitle));
        const auto count = SendDlgItemMessage(d, 108, CB_GETCOUNT, 0, 0);
        char first[64] = {};
        SendDlgItemMessage(d, 108, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
        // The exact count is left open: 11 to 299 entries log as "many". The first entry must be
        // Card, the section's first key.
        dlgtest::Log().push_back(std::string(first) + " " + (count > 10 && count < 300 ? "many" : std::to_string(count)));
    });
    user::ScriptSelect(Ctl(108, kTitle), "Short");  // not a size: the snapshot's numbers, no name
    Note("short", {106});
    user::ScriptSelect(Ctl(108, kTitle), "Card");
    Note("card", {106});
    Click(IDOK);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Name(), "Card");
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{"Card many", "short [150.0]", "card [120.0]"}));
}

}  // namespace
