// The control options dialog on a work block, by real input: the page
// protection table, the memory limits on OK, the colour compression list,
// HP-GL/2 and TrueType, Default, and the memory read-back from the
// simulated printer on LPT1 with its reply, its silence and its missing key.
#include "driver/core/modstate.h"
#include "driver/core/statuslink.h"
#include "driver/ui/ctrl_options.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/atoms.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/vpd/vpd.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/settings_ui/dialog_block_fixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace morvexa;
using namespace morvexlx;
using user::Ctl;
using user::Match;

// The title picks out the options dialog even while a message box is open above it.
constexpr const char* kOptions = "Device Options";

HWND Options() { return user::Resolve(user::Win(kOptions)); }

// Reads the combo box entry by entry in list order. CB_GETLBTEXT takes no buffer size, so an entry
// must fit in 79 characters.
std::vector<std::string> Items(WORD list) {
    std::vector<std::string> out;
    const HWND d = Options();
    const int n = static_cast<int>(SendDlgItemMessage(d, static_cast<INT16>(list), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char b[80] = {};
        SendDlgItemMessage(d, static_cast<INT16>(list), CB_GETLBTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(b));
        out.push_back(b);
    }
    return out;
}
int Selection(WORD list) {
    return static_cast<int>(SendDlgItemMessage(Options(), static_cast<INT16>(list), CB_GETCURSEL, 0, 0));
}
bool Enabled(WORD id) { return IsWindowEnabled(GetDlgItem(Options(), static_cast<INT16>(id))); }

class OptionsTest : public settingstest::SettingsDialogTest {
protected:
    void SetUp() override {
        // The base comes first: it provides the work block that the lines below fill in.
        SettingsDialogTest::SetUp();
        std::strcpy(block_->tables.portText, "LPT1:");
        std::strcpy(Dm().dmDeviceName, "Varnock KT-9050K series");
        Dm().wModelFlags = 0x40;
        Dm().wResolution = 600;
        // 32 MB lies inside the allowed range and equals neither limit, so later tests can tell an
        // untouched value from a corrected one.
        Dm().wMemoryMb = 32;
        Dm().dmColor = DMCOLOR_MONOCHROME;
    }
    // Runs the dialog modally and plays the queued script meanwhile, so each test queues its steps
    // before calling this.
    INT16 Run() { return RunDialog(DLG_CONTROL_OPTIONS, CTRLOPTIONFN); }
};

TEST_F(OptionsTest, PageProtectionFollowsMemoryResolutionAndTheTuningKey) {
    struct Case {
        int enable, memory, resolution;
        std::vector<std::string> items;
    };
    const std::vector<std::string> full = {"AUTO", "LETTER", "A4", "LEGAL", "OFF"};
    const std::vector<std::string> letter = {"AUTO", "LETTER", "A4", "OFF"};
    const std::vector<std::string> none = {"AUTO", "OFF"};
    // The memory needed grows with the resolution. At 300 dpi 8 MB gives the full list and 4 MB
    // drops LEGAL; at 600 dpi the same lists take 24 and 16 MB, and 15 leaves only AUTO and OFF.
    // With the key at 0 even 112 MB offers no paper size.
    const Case cases[] = {
        {1, 8, 300, full}, {1, 4, 300, letter}, {1, 2, 300, none},  {0, 8, 300, none}, {0, 112, 600, none},
        {1, 24, 600, full}, {1, 16, 600, letter}, {1, 15, 600, none},
    };
    user::ScriptCall("lists", [&] {
        for (const Case& c : cases) {
            gModule.startup.tuning.EnableProtect = static_cast<std::int16_t>(c.enable);
            // Works on a copy, so the resolutions tried here never reach the block behind the open
            // dialog.
            PrivateDevMode dm = Dm();
            dm.wResolution = static_cast<INT>(c.resolution);
            FillPageProtectCombo(Options(), 4, c.memory, dm);
            EXPECT_EQ(Items(IDC_CO_LIST1), c.items) << c.enable << " " << c.memory << " " << c.resolution;
            // The 4 passed in selects LEGAL, index 3 of the full list. The shorter lists do not
            // have it, and the selection falls back to AUTO at index 0.
            EXPECT_EQ(Selection(IDC_CO_LIST1), c.items.size() == 5 ? 3 : 0);
        }
    });
    user::ScriptClick(Ctl(IDC_CO_CANCEL, kOptions));
    EXPECT_EQ(Run(), IDCANCEL);
}

TEST_F(OptionsTest, MemoryOutsideItsRangeIsCorrectedWithABox) {
    struct Case {
        const char* typed;
        int stored;
        bool box;
    };
    // The range is 16 to 112, and a number outside it moves to the nearer limit. "x" ends as 16
    // without a box; the round before stored 64, so the 16 is no leftover.
    for (const Case& c : {Case{"113", 112, true}, Case{"15", 16, true}, Case{"64", 64, false}, Case{"x", 16, false}}) {
        // The field shows the stored value on opening, and typing would add to it.
        user::ScriptCall("clear", [] { SetDlgItemText(Options(), IDC_CO_MEMORY, ""); });
        user::ScriptType(Ctl(IDC_CO_MEMORY, kOptions), c.typed);
        user::ScriptClick(Ctl(IDC_CO_OK, kOptions));
        if (c.box) {
            user::ExpectBox(Match::Exact("The value is outside the allowed range. Please enter it again."),
                            Match::Exact("Printer memory"), MB_ICONERROR, IDOK);
            // After the box the dialog is still open with the corrected number in the field and
            // the focus on it, so a second OK is needed to close it.
            user::ScriptCall("corrected", [&] {
                char b[8] = {};
                GetDlgItemText(Options(), IDC_CO_MEMORY, b, sizeof b);
                EXPECT_EQ(std::atoi(b), c.stored) << c.typed;
                EXPECT_EQ(GetFocus(), GetDlgItem(Options(), IDC_CO_MEMORY));
            });
            user::ScriptClick(Ctl(IDC_CO_OK, kOptions));
        }
        EXPECT_EQ(Run(), IDOK) << c.typed;
        // An empty script proves that the box and the second click really took place and the
        // dialog did not close early.
        EXPECT_EQ(user::ScriptStepsLeft(), 0u) << c.typed;
        EXPECT_EQ(Dm().wMemoryMb, c.stored) << c.typed;
    }
}

TEST_F(OptionsTest, ColourCompressionHpglAndTrueTypeLists) {
    Dm().dmColor = DMCOLOR_COLOR;
    Dm().bCompression = 1;
    Dm().bHpgl2 = 0;
    Dm().bTrueTypeMode = 1;
    user::ScriptCall("init", [this] {
        EXPECT_EQ(Items(IDC_CO_LIST3), (std::vector<std::string>{"None", "TIFF", "Delta row", "Best"}));
        EXPECT_EQ(Selection(IDC_CO_LIST3), 3);
        EXPECT_EQ(Dm().bCompression, 9) << "a stored 1 is shown and kept as 9 in colour";
        EXPECT_EQ(Items(IDC_CO_LIST4).size(), 3u);
    });
    user::ScriptSelectIndex(Ctl(IDC_CO_LIST3, kOptions), 1);
    // The block changes as soon as an entry is selected, not only on OK. The stored number is not
    // the index: TIFF at index 1 is kept as 2, Best at index 3 as 9.
    user::ScriptCall("index 1", [this] { EXPECT_EQ(Dm().bCompression, 2); });
    user::ScriptSelect(Ctl(IDC_CO_LIST2, kOptions), "Vector (HP-GL/2)");
    // Turning HP-GL/2 on shortens the TrueType list from three entries to two. The mode 1 set
    // above is no longer offered and falls back to 0.
    user::ScriptCall("HP-GL/2 on", [this] {
        EXPECT_EQ(Items(IDC_CO_LIST4),
                  (std::vector<std::string>{"Download as outline soft font", "Download as bitmap soft font"}));
        EXPECT_EQ(Dm().bTrueTypeMode, 0);
        EXPECT_EQ(Selection(IDC_CO_LIST4), 0);
    });
    user::ScriptSelectIndex(Ctl(IDC_CO_LIST4, kOptions), 1);
    // In the short list index 1 stands for mode 2, so the index must not be stored as it is.
    user::ScriptCall("TrueType", [this] { EXPECT_EQ(Dm().bTrueTypeMode, 2); });
    // Default has to undo each choice made above; the 16 MB also replaces the 32 from SetUp.
    user::ScriptClick(Ctl(IDC_CO_DEFAULT, kOptions));
    user::ScriptClick(Ctl(IDC_CO_OK, kOptions));
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Dm().bPageProtect, 0);
    EXPECT_EQ(Dm().wMemoryMb, 16);
    EXPECT_EQ(Dm().bHpgl2, 1);
    EXPECT_EQ(Dm().bCompression, 9);
    EXPECT_EQ(Dm().bTrueTypeMode, 0);
    EXPECT_EQ(Dm().bFontSubstitute, 1);
}

class ReadBackTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        vpd::set_loaded(true);
        Dm().bBidi = 3;
    }
    // The global atom exists for as long as the memory query holds its session, so finding it
    // shows the session from outside the dialog.
    static bool SessionHeld() { return GlobalFindAtom(kMemoryAtomName) != 0; }
};

TEST_F(ReadBackTest, ThePrintersMemoryIsShownAndSurvivesCancel) {
    // The printer reports bytes: 64 shifted left by 20 is 67108864, which the dialog shows as 64
    // MB.
    vpd::setup(1).memory_installed = 64u << 20;
    BYTE snapshot[kOptionSnapshotBytes];
    // Taken while the memory is still 32, so a restore that brought the old amount back would show
    // at the end.
    SaveOptionSnapshot(Dm(), snapshot);
    block_->optionSnapshot[0] = 0;  // the device page keeps the snapshot in the block
    std::memcpy(block_->optionSnapshot, snapshot, sizeof snapshot);
    user::ScriptCall("asked", [this] {
        EXPECT_TRUE(SessionHeld());
        EXPECT_EQ(block_->queryRunning, 1);
        EXPECT_TRUE(Dm().bQueryFlags & 0x80);
    });
    user::ScriptWait(3000);
    // Once the printer has answered, the amount is no longer the user's to edit: the field, its
    // spin and its label are disabled and the session is given up.
    user::ScriptCall("answered", [this] {
        EXPECT_EQ(Dm().wMemoryMb, 64);
        EXPECT_FALSE(Enabled(IDC_CO_MEMORY));
        EXPECT_FALSE(Enabled(IDC_CO_MEMORY_SPIN));
        EXPECT_FALSE(Enabled(IDC_CO_MEMORY_LABEL));
        EXPECT_EQ(block_->queryRunning, 0);
        EXPECT_FALSE(SessionHeld());
    });
    user::ScriptClick(Ctl(IDC_CO_CANCEL, kOptions));
    EXPECT_EQ(Run(), IDCANCEL);
    // Plays the caller's part after Cancel. The other options go back to the snapshot, but the
    // printer's 64 MB must stay.
    RestoreOptionSnapshot(Dm(), block_->optionSnapshot);
    EXPECT_EQ(Dm().wMemoryMb, 64);
}

TEST_F(ReadBackTest, SilenceTimesOutAndAReplyWithoutTheKeyEndsAtOnce) {
    struct Case {
        const char* what;
        bool silent;
        std::optional<std::string> memory;
        DWORD wait;
        int expected;
    };
    // An answer without a usable number leaves the 32 MB as they were. A number outside the range
    // is limited: the huge one to 112, and 1024 bytes to 16.
    const Case cases[] = {
        {"silent", true, std::nullopt, 10500, 32},
        {"without the key", false, std::string(), 1500, 32},
        {"junk", false, std::string("lots"), 1500, 32},
        {"huge", false, std::string("99999999999"), 1500, 112},
        {"tiny", false, std::string("1024"), 1500, 16},
    };
    for (const Case& c : cases) {
        // The block lives through all the rounds, so the 112 of one case would otherwise carry
        // over into the next.
        Dm().wMemoryMb = 32;
        vpd::setup(1).no_answer = c.silent;
        vpd::setup(1).memory_text = c.memory;
        // The silent case is checked twice: still waiting at 9000 ms, over by 10500. The second
        // wait is therefore only 10500 - 9000 = 1500 ms.
        if (c.silent) {
            user::ScriptWait(9000);
            user::ScriptCall("still waiting", [&] { EXPECT_TRUE(SessionHeld()) << c.what; });
        }
        user::ScriptWait(c.wait - (c.silent ? 9000 : 0));
        user::ScriptCall("over", [&] {
            EXPECT_FALSE(SessionHeld()) << c.what;
            EXPECT_EQ(block_->queryRunning, 0) << c.what;
            // An expected 32 marks the cases without a usable answer; only there does the field
            // stay open for typing.
            EXPECT_EQ(Enabled(IDC_CO_MEMORY), c.expected == 32) << c.what;
        });
        user::ScriptClick(Ctl(IDC_CO_OK, kOptions));
        EXPECT_EQ(Run(), IDOK) << c.what;
        EXPECT_EQ(Dm().wMemoryMb, c.expected) << c.what;
        EXPECT_EQ(user::ScriptStepsLeft(), 0u) << c.what;
    }
}

TEST_F(ReadBackTest, EndingTheDialogEndsARunningQuery) {
    vpd::setup(1).no_answer = true;
    user::ScriptCall("asked", [] { EXPECT_TRUE(SessionHeld()); });
    // Closes the dialog while the printer is still silent, so the query can only end because the
    // dialog does.
    user::ScriptCloseBox(kOptions);
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_FALSE(SessionHeld());
    EXPECT_EQ(block_->queryRunning, 0);
    // Without the port driver nothing is asked and the flag says so.
    vpd::set_loaded(false);
    // Set by hand as if left from an earlier query, so that its clearing can be seen after the
    // run.
    Dm().bQueryFlags = 0x80;
    user::ScriptCall("not asked", [this] {
        EXPECT_FALSE(SessionHeld());
        EXPECT_TRUE(Enabled(IDC_CO_MEMORY));
    });
    user::ScriptClick(Ctl(IDC_CO_CANCEL, kOptions));
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(Dm().bQueryFlags & 0x80, 0);
}

}  // namespace
