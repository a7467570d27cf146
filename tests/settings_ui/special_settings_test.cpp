// The hidden special settings dialog: its value rules (stepping, parsing),
// its template built in memory, and the dialog itself driven by clicks over
// WIN.INI and the running driver's tuning variables.
#include "driver/ui/special_settings.h"

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "platform/kernel/memory.h"
#include "platform/module/templates.h"
#include "tests/settings_ui/dialog_fixture.h"

namespace {

using namespace win;
using namespace morvexa;

// Tests the hidden dialog from its parts up to the whole: text parsing, the stepping of one value,
// the section names, the template built in memory, and then the dialog driven by queued input. The
// fixture joins the table entries to its own TuningVars, so the stepping tests do not touch the
// running driver's variables. The dialog tests work on gModule.startup.tuning and WIN.INI instead.
// There the steps are queued before ShowSpecialSettingsDialog plays them, and the log and both
// stores are compared afterwards.
int IndexOf(const char* key) {
    for (int i = 0; i < kTuningKeyCount; ++i)
        if (std::strcmp(kTuningKeys[static_cast<std::size_t>(i)].key, key) == 0) return i;
    return -1;
}

TEST(SpecialSettingValues, ParsingTypedAndStoredText) {
    // The result is 1 for a number, 0 for invalid text and -1 for no value, which covers empty
    // text, blanks and NotDef. An x starts a hexadecimal number in either case, and x12345 is
    // refused for its five digits. Signed values reach down to -32768, and unsigned ones go up to
    // 65535.
    const struct {
        const char* text;
        bool isSigned;
        int result;
        std::int32_t value;
    } cases[] = {
        {"x1F", false, 1, 0x1F},  {"  X001f", false, 1, 0x1F}, {"x12345", false, 0, 0}, {"12", false, 1, 12},
        {"-3", true, 1, -3},      {"-3", false, 0, 0},         {"NotDef", false, -1, 0}, {"", false, -1, 0},
        {"   ", false, -1, 0},    {"abc", false, 0, 0},        {"x", false, 0, 0},      {"-32769", true, 0, 0},
        {"-32768", true, 1, -32768}, {"65535", false, 1, 65535}, {"65536", false, 0, 0}, {"1e3", false, 0, 0},
        {"-0", true, 1, 0},       {"12 ", false, 1, 12},       {"0x0081", false, 1, 0x81},
    };
    for (const auto& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(ParseEditText(c.text, &v, c.isSigned), c.result) << '"' << c.text << '"';
        // The value is compared only after a successful parse, since the other results promise no
        // number.
        if (c.result == 1) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    std::int32_t v = 0;
    // Blanks and several zeros may stand before the x. Without an x the text is not hexadecimal,
    // so "12" gives 0 here although ParseEditText takes it as decimal.
    EXPECT_EQ(ParseHexValue(&v, "  00x8f"), 1);
    EXPECT_EQ(v, 0x8F);
    EXPECT_EQ(ParseHexValue(&v, "12"), 0);
}

class SpecialSettingsTest : public settingstest::DriverDialogTest {
protected:
    void SetUp() override {
        settingstest::DriverDialogTest::SetUp();
        param_.deviceName = "Varnock KT-9050K series";
        param_.deviceCopy = "Varnock KT-9050K series";
        param_.port = "LPT1:";
        // The entries refer to vars_ from here on, so a test can change a variable later and the
        // stepping will see it.
        BuildSpecialSettingTable(param_.entries, &vars_);
    }
    // One step from WIN.INI's value (no dialog).
    std::string Step(const char* key, const char* stored, int step, int* valid = nullptr) {
        // A null value makes WriteProfileString delete the key, which is how the cases marked
        // absent are set up.
        WriteProfileString(kTuningSection, key, stored);
        char text[kSettingTextSize];
        const int r = StepSettingValue(0, 0, param_.entries[IndexOf(key)], &param_, step, text);
        if (valid) *valid = r;
        // The text is used only when the call reports success; otherwise the word "invalid" stands
        // in for it.
        return r ? std::string(text) : std::string("invalid");
    }
    TuningVars vars_{};
    SpecialSettingsParam param_{};
};

TEST_F(SpecialSettingsTest, SteppingFollowsEachKeysRule) {
    // Step 1 moves forward, -1 moves back and 0 just checks the stored value. The lists wrap, so
    // x008F goes on to x0000 and back again. A value outside the list, such as x0010, is invalid
    // at step 0 but moves to the first value at step 1. An absent key at step 0 is valid and gives
    // empty text.
    const struct {
        const char* key;
        const char* stored;  // nullptr: absent
        int step;
        const char* want;
    } cases[] = {
        {"AutoWakeUp", "x0080", 1, "x0081"},  {"AutoWakeUp", "x0081", 1, "x0082"},
        {"AutoWakeUp", "x0082", 1, "x0083"},  {"AutoWakeUp", "x0083", 1, "x0084"},
        {"AutoWakeUp", "x008F", 1, "x0000"},  {"AutoWakeUp", "x0000", -1, "x008F"},
        {"AutoWakeUp", "x0010", 1, "x0000"},  {"AutoWakeUp", "x0010", 0, "invalid"},
        {"AutoWakeUp", "x0081", 0, "x0081"},  {"ModifyNullColumn", "3", 1, "0"},
        {"W95PenModify", "2", 1, "0"},        {"W95PenModify", "0", -1, "2"},
        {"myScan", "5", 1, "0"},              {"myScan", "5", 0, "invalid"},
        {"myScan", nullptr, 0, ""},           {"DisableResPFM", "x00FF", 1, "x0000"},
        // A list key stored as text reads as the integer read takes it.
        {"myScan", "x", 0, "0"},              {"myScan", "x12345", 0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Step(c.key, c.stored, c.step), c.want) << c.key << " " << (c.stored ? c.stored : "absent") << " " << c.step;

    // An absent key steps from the driver's own value.
    vars_.W95PenModify = 1;
    // The variable holds 1, so one step forward gives 2.
    EXPECT_EQ(Step("W95PenModify", nullptr, 1), "2");
}

TEST_F(SpecialSettingsTest, RangesAndTheOtherSectionKinds) {
    std::int16_t level = 0;
    // The limits are kept as WORDs, so -2 is stored as 0xFFFE and the signed flag makes it read as
    // -2 again. The entry allows -2 to 3.
    SpecialSettingEntry range{"Level", nullptr, &level, static_cast<WORD>(-2), 3, nullptr, kSettingSigned,
                              kSettingRangeRule};
    param_.entries[0] = range;
    // Stepping wraps at both ends: 3 goes to -2 and -2 goes to 3. A stored 9 is brought back to
    // the upper limit 3 by a step forward, while step 0 reports it as invalid.
    const struct {
        const char* stored;
        int step;
        const char* want;
    } cases[] = {{"3", 1, "-2"}, {"-2", -1, "3"}, {"9", 1, "3"}, {"9", 0, "invalid"}, {"-1", 1, "0"}};
    for (const auto& c : cases) {
        WriteProfileString(kTuningSection, "Level", c.stored);
        char text[kSettingTextSize];
        const int r = StepSettingValue(0, 0, param_.entries[0], &param_, c.step, text);
        EXPECT_EQ(r ? std::string(text) : "invalid", c.want) << c.stored << " " << c.step;
    }

    // Kind 0 uses the device name without its last word "series"; the device kinds keep the full
    // name. The port is added without its colon, so "LPT1:" becomes "LPT1".
    const struct {
        BYTE kind;
        const char* port;
        const char* section;
    } sections[] = {
        {0, "LPT1:", "Varnock KT-9050K"},
        {kSectionDevicePort, "LPT1:", "Varnock KT-9050K series,LPT1"},
        {kSectionOwn, "LPT1:", "Extras"},
        {kSectionDeviceOwn, "LPT1:", "Varnock KT-9050K series,Extras"},
        {kSectionDeviceCopy, "LPT1:", "Varnock KT-9050K series"},
    };
    for (const auto& s : sections) {
        // The section kind sits in the upper four bits of the flags byte, the same byte that holds
        // kSettingSigned in the entry above.
        SpecialSettingEntry e{"Key", "Extras", nullptr, 0, 0, nullptr, static_cast<BYTE>(s.kind << 4), 0};
        char out[80];
        param_.port = s.port;
        GetTuningKeySection(&param_, e, out);
        EXPECT_STREQ(out, s.section) << int{s.kind};
    }
}

TEST_F(SpecialSettingsTest, TheTemplateParsesBackToItsThirteenItems) {
    const HGLOBAL block = BuildSpecialSettingsTemplate();
    ASSERT_NE(block, 0);
    // The block is locked just for the parsing and freed at once. The parsed result is read after
    // that, so it must not point into the block.
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    auto t = module::parse_dialog({bytes, GlobalSize(block)});
    GlobalUnlock(block);
    GlobalFree(block);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->caption, module::NameOrOrdinal::of(std::string("Special Setting")));
    EXPECT_EQ(t->face, "Helv");
    EXPECT_EQ(t->point_size, 10);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{3, 37, 210, 100}));
    EXPECT_EQ(t->style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
    std::vector<std::string> items;
    for (const auto& it : t->items)
        items.push_back(std::to_string(it.id) + " " +
                        (it.class_id ? std::to_string(it.class_id) : it.class_name) + " " + it.text.text);
    // The second number is the standard control class: 128 a button, 129 an edit field, 130 a
    // static text and 133 a combo box. The spin has its own class and appears by name. The order
    // counts too, because the style checks below pick items by index.
    EXPECT_EQ(items, (std::vector<std::string>{
                         "256 130 Setting &List :", "257 133 ", "258 130 Current Value :", "259 130 ",
                         "260 130 INI File Value :", "261 130 ", "262 130 Change &Value :", "263 129 ",
                         "264 KT9050KMUScroll ", "265 128 &Set", "266 128 &Default", "1 128 &Close",
                         "267 128 &All Default"}));
    // CBS_SORT puts the keys in alphabetical order, on which the click test relies when it opens
    // the list and types letters.
    EXPECT_EQ(t->items[1].style, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP);
    EXPECT_EQ(t->items[11].style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);

    // A block too small for the items gives no template; the cursor never
    // passes the end of what it was given.
    EXPECT_EQ(BuildSpecialSettingsTemplate(60), 0);
    // The cursor may use 30 of the 40 bytes, and the last ten keep the 0xEE pattern as a guard. In
    // the Win16 layout the first item takes 22 bytes: 14 fixed, 5 for "Helv", 2 for "x" and 1 for
    // the extra data count. The 8 bytes left cannot hold the second item, so it must fail without
    // writing past the end.
    BYTE small[40];
    std::memset(small, 0xEE, sizeof small);
    TemplateCursor cursor{small, small + 30, false};
    EXPECT_TRUE(AddTemplateItem(cursor, 1, "Helv", 0, 0, 10, 10, 10, 0, 0, "x"));
    EXPECT_FALSE(AddTemplateItem(cursor, 0x80, nullptr, 0, 0, 10, 10, 1, 0, 0, "a longer text than fits"));
    for (int i = 30; i < 40; ++i) EXPECT_EQ(small[i], 0xEE);
}

// Finds the dialog by its title on each call, so it has to run in a step while the dialog is open.
std::string Text(int id) {
    char text[256] = {};
    GetDlgItemText(user::Resolve(user::Win("Special Setting")), static_cast<INT16>(id), text, sizeof text);
    return text;
}

// The spin's upper (first) or lower half.
void ClickSpin(bool upper) {
    // The rectangle is read inside the step because the spin exists only while the dialog is
    // shown. Two pixels below the top edge hits the upper half, three above the bottom edge the
    // lower.
    user::ScriptCall("spin", [upper] {
        const HWND spin = GetDlgItem(user::Resolve(user::Win("Special Setting")), 264);
        face16::RECT r{};
        GetWindowRect(spin, &r);
        const INT32 x = (r.left + r.right) / 2, y = upper ? r.top + 2 : r.bottom - 3;
        user::MouseInput(WM_LBUTTONDOWN, x, y, 0);
        user::MouseInput(WM_LBUTTONUP, x, y, 0);
    });
}

void Note(const char* what, std::vector<int> ids) {
    // Captures the label and the IDs by value, because the step runs after this function has
    // returned.
    user::ScriptCall(what, [what, ids] {
        std::string s = what;
        for (int id : ids) s += " [" + Text(id) + "]";
        dlgtest::Log().push_back(s);
    });
}

TEST_F(SpecialSettingsTest, SetDefaultAllDefaultAndCloseThroughClicks) {
    WriteProfileString(kTuningSection, "AutoWakeUp", "x0080");
    WriteProfileString(kTuningSection, "myScan", "0");
    WriteProfileString(kTuningSection, "LogData", std::string(200, '7').c_str());
    // The variable in use differs from the stored x0080, so the "auto" note can tell the current
    // value, x0000, from the INI value.
    gModule.startup.tuning.AutoWakeUp = 0;

    Note("first", {257, 259, 261, 263});  // sorted case-blind: AmiStretchDIB first
    user::ScriptSelect(user::Ctl(257, "Special Setting"), "AutoWakeUp");
    Note("auto", {259, 261, 263});
    // The upper half moves x0080 to x0081. The two lower clicks then pass x0080 and reach x000F,
    // the value before it in the key's list.
    ClickSpin(true);
    Note("up", {263});
    ClickSpin(false);
    ClickSpin(false);
    Note("down twice", {263});
    // The fifth digit makes the text invalid, so Set shows the box and the dialog stays open for
    // the corrected entry.
    user::ScriptType(user::Ctl(263, "Special Setting"), "x00801");  // five digits
    user::ScriptClick(user::Ctl(265, "Special Setting"));
    user::ExpectBox(user::Match::Exact("Please enter a valid number."), user::Match::Exact("Varnock KT-9050K"),
                    IDOK);
    user::ScriptType(user::Ctl(263, "Special Setting"), "x0081");
    user::ScriptClick(user::Ctl(265, "Special Setting"));
    Note("set", {261, 263});
    user::ScriptType(user::Ctl(257, "Special Setting"), "L");  // far down the list: by its letter
    Note("long", {261});
    user::ScriptClick(user::Ctl(265, "Special Setting"));  // 200 digits: not a number
    user::ExpectBox(user::Match::Any(), user::Match::Any(), IDOK);
    user::ScriptType(user::Ctl(257, "Special Setting"), "mmm");  // ModifyNullColumn, MonoFineMode, myScan
    // Setting NotDef deletes the key: the INI field then reads NotDef and the value field is
    // empty.
    user::ScriptCall("notdef", [] { SetDlgItemText(user::Resolve(user::Win("Special Setting")), 263, "NotDef"); });
    user::ScriptClick(user::Ctl(265, "Special Setting"));
    Note("deleted", {261, 263});
    user::ScriptSelect(user::Ctl(257, "Special Setting"), "AutoWakeUp");
    user::ScriptClick(user::Ctl(1, "Special Setting"));

    // Plays all the steps queued above and returns after the click on Close.
    ShowSpecialSettingsDialog(0, nullptr, "Varnock KT-9050K series", "LPT1:");
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{
                                  "first [AmiStretchDIB] [1] [NotDef] []",
                                  "auto [x0000] [x0080] [x0080]",
                                  "up [x0081]",
                                  "down twice [x000F]",
                                  "set [x0081] [x0081]",
                                  "long [" + std::string(200, '7') + "]",
                                  "deleted [NotDef] []",
                              }));
    char text[64];
    GetProfileString(kTuningSection, "AutoWakeUp", "", text, sizeof text);
    EXPECT_STREQ(text, "x0081");
    // The default text "absent" comes back only if the key is gone, which an empty default could
    // not tell from an empty value.
    GetProfileString(kTuningSection, "myScan", "absent", text, sizeof text);
    EXPECT_STREQ(text, "absent");
    EXPECT_EQ(gModule.startup.tuning.AutoWakeUp, 0x81) << "Close makes the value effective";
    EXPECT_EQ(gModule.startup.tuning.myScan, 1) << "a deleted key keeps the value in use";

    // Default deletes the selected key; Cancel leaves the variables as they
    // are; All Default deletes every key.
    WriteProfileString(kTuningSection, "ROP90PP", "2");
    // The variable differs from the stored 2, so a dialog that loaded WIN.INI on Cancel would be
    // caught by the check below.
    gModule.startup.tuning.ROP90PP = 1;
    user::ScriptSelect(user::Ctl(257, "Special Setting"), "AutoWakeUp");
    user::ScriptClick(user::Ctl(266, "Special Setting"));
    Note("default", {261});
    // Escape cancels the dialog. The key that Default deleted stays deleted, and the variables are
    // not reloaded.
    user::ScriptPress(VK_ESCAPE);
    // The first run's notes are dropped here. The queued "default" note is not affected, as it is
    // written while the next run is under way.
    dlgtest::Log().clear();
    ShowSpecialSettingsDialog(0, nullptr, "Varnock KT-9050K series", "LPT1:");
    EXPECT_EQ(dlgtest::Log(), (std::vector<std::string>{"default [NotDef]"}));
    EXPECT_EQ(ini().find("AutoWakeUp"), std::string::npos);
    EXPECT_NE(ini().find("ROP90PP=2"), std::string::npos);
    EXPECT_EQ(gModule.startup.tuning.ROP90PP, 1);

    // All Default removes every key, the 200-digit LogData too. Close then finds no ROP90PP in
    // WIN.INI, and its variable stays at 1.
    user::ScriptClick(user::Ctl(267, "Special Setting"));
    user::ScriptClick(user::Ctl(1, "Special Setting"));
    ShowSpecialSettingsDialog(0, nullptr, "Varnock KT-9050K series", "LPT1:");
    EXPECT_EQ(ini().find("ROP90PP"), std::string::npos);
    EXPECT_EQ(ini().find("LogData"), std::string::npos);
    EXPECT_EQ(gModule.startup.tuning.ROP90PP, 1);
}

TEST_F(SpecialSettingsTest, NoBlockForTheTemplateShowsNothing) {
    // Every global allocation fails from here, so no block can be had for the template. The fault
    // is cleared before the checks, which expect neither a message box nor an open dialog.
    memory_faults().global_alloc.fail_always();
    ShowSpecialSettingsDialog(0, nullptr, "", "");
    memory_faults().global_alloc.clear();
    EXPECT_TRUE(user::Prompts().empty());
    EXPECT_EQ(user::Resolve(user::Win("Special Setting")), 0);
}

}  // namespace
