// The cartridge, soft-font and overlay dialog on a work block, by real input:
// the cartridge selection rules, the table from the driver's list and the
// port's Cartridge<n> keys, the font installer (a double with the real
// signature and export), the macro ids read back from the simulated printer
// and their parser, and the OK checks of the overlay.
#include "driver/core/statuslink.h"
#include "driver/ui/cartridges.h"
#include "platform/include/softfont_installer.h"
#include "platform/kernel/atoms.h"
#include "platform/module/container.h"
#include "platform/module/registry.h"
#include "platform/vpd/vpd.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/settings_ui/dialog_block_fixture.h"
#include "tests/support/fontmetrics_files.h"

#include <string>
#include <vector>

namespace {

using namespace win;
using namespace morvexa;
using namespace morvexlx;
using user::Ctl;
using user::Match;

// Ctl() and Win() find the dialog by this caption, so a changed title in the dialog resource has
// to be followed here.
constexpr const char* kCards = "Cartridges, Fonts and Overlays";

// ---- the font installer's double ----
struct InstallCall {
    std::string module, port;
    INT16 shiftCtrl, counter, type;
};
// Shared between the double, which adds a call, and the tests, which read them. It lives for the
// whole program, so a test that counts calls has to clear it first; SetUp() does that, and the
// installer test does it again for each case.
std::vector<InstallCall>& Calls() {
    static std::vector<InstallCall> calls;
    return calls;
}
// What the double returns next. Handing out a reference lets a test set it with Answer() = n
// before the dialog runs.
INT16& Answer() {
    static INT16 answer = 0;
    return answer;
}
// Installs nothing: it notes the arguments and gives back the planned answer. The two strings are
// copied into std::string, so the record stays valid after the caller's buffers are gone.
INT16 DoubleInstallSoftFont(HWND, LPCSTR module, LPCSTR port, INT16 shiftCtrl, INT16 counter, INT16 type) {
    Calls().push_back({module, port, shiftCtrl, counter, type});
    return Answer();
}
// Ties the double to the contract's function type: if that type changes, the build stops here
// instead of the call going wrong at run time.
static_assert(std::is_same_v<decltype(&DoubleInstallSoftFont), contract::InstallSoftFontProc>);
const module::Export kExports[] = {
    {3, "INSTALLSOFTFONT", module::proc(&DoubleInstallSoftFont), contract::kInstallSoftFontSignature}};
// The link name is what joins a planted file to this code: ModuleFile("FELDRANOTEST") writes the
// same name into the container. The exports, this descriptor and the registration are initialised
// in the order they are defined, so keep that order.
const module::CodeDescriptor kDouble{.link = "FELDRANOTEST", .kind = module::CodeKind::Library, .exports = kExports};
const module::CodeRegistration kDoubleRegistration(kDouble);

// Builds the bytes of a library file named FELDRANO whose code is looked up under the given link
// name. If the container cannot be built the result is an empty string, and plant() then gets an
// empty file.
std::string ModuleFile(const char* link) {
    const auto bytes = module::build_container({"FELDRANO", module::ModuleKind::Library, link, ""}, {});
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Looks the window up anew at each call, so it is of use just while the dialog is open, that is
// inside a script step.
HWND Cards() { return user::Resolve(user::Win(kCards)); }
// Reads the selected rows from the list box itself, in rising order, so the order in which rows
// were clicked does not show. The test is for more than 0 because LB_GETSEL answers LB_ERR, which
// is -1, for a bad row.
std::vector<int> Chosen() {
    std::vector<int> out;
    const HWND list = GetDlgItem(Cards(), IDC_CT_LIST);
    const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (SendMessage(list, LB_GETSEL, static_cast<UINT16>(i), 0) > 0) out.push_back(i);
    return out;
}

class CardsTest : public settingstest::SettingsDialogTest {
protected:
    // The base comes first, since the lines after it write into the block. The port text carries a
    // suffix on purpose: the tests expect "LPT1" in the profile section and in the installer's
    // port argument, so the dialog has to cut ".DOS" off.
    void SetUp() override {
        SettingsDialogTest::SetUp();
        Calls().clear();
        Answer() = 0;
        std::strcpy(block_->tables.portText, "LPT1.DOS");
        std::strcpy(Dm().dmDeviceName, "Varnock KT-9050K series");
        Dm().wModelFlags = 0x40;
        Dm().bOverlayPage = 1;
        block_->updateFlag = 1;
    }
    // Does not return until the dialog ends, so a test queues its script steps first and calls
    // this afterwards; the steps play while it runs. The result is the id of the button that ended
    // the dialog.
    INT16 Run() { return RunDialog(DLG_CARTRIDGES, CARDDLGFN); }
    // n cartridges installed for the port as Cartridge<k> keys with PCM files.
    void InstallCartridges(int n) {
        // Keys count from 1: k = 1 gives Cartridge1=C:\WINDOWS\SYSTEM\C1.PCM, a file whose title
        // is "Cartridge 1". The section name is the driver and the port without its suffix.
        for (int k = 1; k <= n; ++k) {
            const std::string file = "C:\\WINDOWS\\SYSTEM\\C" + std::to_string(k) + ".PCM";
            kit::test::PcmSpec pcm;
            pcm.title = "Cartridge " + std::to_string(k);
            plant(file, kit::test::build_pcm(pcm));
            WriteProfileString("MORVEXA,LPT1", ("Cartridge" + std::to_string(k)).c_str(), file.c_str());
        }
    }
};

// One more kind of entry than the keys has to fit: row 0 is "(None)", rows 1 to 3 come from the
// driver's list, and key k lands in row k + 3 with number -k. With 49 rows the last is key 45, so
// two of the 47 find no room and the box appears.
TEST_F(CardsTest, TheTableHoldsTheDriversListAndThePortsKeys) {
    InstallCartridges(47);
    // Queued ahead of the table check, because the box comes up while the table is being filled,
    // before the dialog can be used.
    user::ExpectBox(Match::Exact("The list cannot hold more entries."), Match::Exact("Fonts"), IDOK);
    user::ScriptCall("table", [this] {
        const SettingsTables& t = block_->tables;
        EXPECT_EQ(t.cartridgeTableCount, 49);
        EXPECT_EQ(CartridgeEntryAt(t, 0).number, 0);
        EXPECT_STREQ(CartridgeEntryAt(t, 0).title, "(None)");
        EXPECT_EQ(CartridgeEntryAt(t, 1).number, -19);
        EXPECT_EQ(CartridgeEntryAt(t, 4).number, -1);
        EXPECT_STREQ(CartridgeEntryAt(t, 4).title, "Cartridge 1");
        EXPECT_EQ(CartridgeEntryAt(t, 48).number, -45);
        EXPECT_EQ(CartridgeEntryAt(t, 48).one, 1);
        EXPECT_EQ(SendDlgItemMessage(Cards(), IDC_CT_LIST, LB_GETCOUNT, 0, 0), 49);
    });
    user::ScriptClick(Ctl(IDCANCEL, kCards));
    EXPECT_EQ(Run(), IDCANCEL);
    // A leftover step would mean that the expected box or a later step never had its turn.
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
}

TEST_F(CardsTest, SelectionRules) {
    // The driver's list gives entries 1 to 3 (ids 19, 20, 21); the model holds 2.
    Dm().wCartridgeCount = 1;
    // Number -20 is row 2 of the list, which is why the first note expects {2}.
    Dm().wCartridge[0] = -20;
    Dm().wCartridgeOn[0] = 1;
    std::strcpy(Dm().szOverlayTitle, "");
    const user::Target list = Ctl(IDC_CT_LIST, kCards);
    std::vector<std::vector<int>> seen;
    // Clicks apart in time, so that none is taken for a double click.
    auto note = [&] {
        // The step runs later, inside Run(). It holds a reference to the local list of results,
        // which is still alive then because Run() is called from the same function.
        user::ScriptCall("note", [&] { seen.push_back(Chosen()); });
        user::ScriptWait(1000);
    };
    note();
    user::ScriptSelectIndex(list, 3);  // a second cartridge
    note();
    user::ScriptSelectIndex(list, 1);  // a third: the first chosen goes
    note();
    // The next click goes by a point near the top edge of the list, so row 0 must be the first
    // visible row; otherwise the click would hit a cartridge.
    user::ScriptCall("scroll up", [] { SendDlgItemMessage(Cards(), IDC_CT_LIST, LB_SETTOPINDEX, 0, 0); });
    user::ScriptClick(user::Point(20, 3, kCards, IDC_CT_LIST));  // no cartridge (the top row): alone
    note();
    user::ScriptSelectIndex(list, 1);  // a cartridge again: no-cartridge goes
    note();
    user::ScriptSelectIndex(list, 1);  // deselected: back to no cartridge
    note();
    user::ScriptSelectIndex(list, 2);
    user::ScriptClick(Ctl(IDOK, kCards));
    EXPECT_EQ(Run(), IDOK);
    // With room for two, {2} grows to {2, 3}; row 1 then pushes out row 2, the older choice, and
    // leaves {1, 3}. Row 0 clears the others, row 1 clears row 0, and deselecting row 1 leaves
    // nothing, so row 0 comes back by itself.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2}, {2, 3}, {1, 3}, {0}, {1}, {0}}));
    EXPECT_EQ(Dm().wCartridgeCount, 1);
    EXPECT_EQ(Dm().wCartridge[0], -20);
    EXPECT_EQ(Dm().wCartridgeOn[0], 1);
}

// Works in two parts: the slot limit is tried on a copy of the settings by calling the fill
// function directly, then a real click followed by Cancel shows that the block's own settings are
// unchanged.
TEST_F(CardsTest, EightSlotsAtMostAndCancelKeepsTheSlots) {
    InstallCartridges(10);
    Dm().wCartridgeCount = 2;
    Dm().wCartridge[0] = -19;
    Dm().wCartridge[1] = 0;  // the no-cartridge entry beside a cartridge: dropped at the first fill
    Dm().wCartridgeOn[0] = Dm().wCartridgeOn[1] = 1;
    const PrivateDevMode before = Dm();
    user::ScriptCall("eight", [this] {
        const PageSettings s = SettingsOfBlock(block_.get());
        // A copy, so that the fills below cannot disturb the slots which the final comparison with
        // Cancel looks at.
        PrivateDevMode work = Dm();
        const HWND list = GetDlgItem(Cards(), IDC_CT_LIST);
        EXPECT_EQ(work.wCartridgeCount, 2);
        FillCartridgeList(Cards(), list, s, work, 8);  // first fill of this copy
        EXPECT_EQ(work.wCartridgeCount, 1);
        // Rows 4 to 12 are nine choices on top of -19 in row 1, which makes ten for eight slots.
        // LB_SETSEL takes the state in wParam and the row in the low word of lParam.
        for (int i = 4; i < 13; ++i) SendMessage(list, LB_SETSEL, TRUE, MAKELONG(static_cast<WORD>(i), 0));
        *s.cartridgeListFilled = 1;
        // This fill goes from the list to the slots: the two choices too many are dropped from the
        // copy and also deselected in the list, so both sides end with eight.
        FillCartridgeList(Cards(), list, s, work, 8);
        EXPECT_EQ(work.wCartridgeCount, 8);
        EXPECT_NE(work.wCartridge[0], -19) << "the oldest slot made room";
        EXPECT_EQ(Chosen().size(), 8u);
    });
    user::ScriptSelectIndex(Ctl(IDC_CT_LIST, kCards), 2);
    user::ScriptClick(Ctl(IDCANCEL, kCards));
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &Dm(), sizeof before), 0) << "Cancel leaves slots and title as they were";
}

TEST_F(CardsTest, TheFontInstallerIsCalledFromTheDriversOwnDirectory) {
    plant("C:\\WINDOWS\\SYSTEM\\FELDRANO.DLL", ModuleFile("FELDRANOTEST"));
    // A library of that name in the current directory is never taken.
    plant("C:\\FELDRANO.DLL", ModuleFile("NOSUCHCODE"));
    // A start value unlike any of the answers below, so that a kept counter and a replaced one can
    // be told apart.
    Dm().wFontChangeCount = 12;
    struct Case {
        INT16 answer;
        int mods;
        const char* box;
        bool cancelEnabled;
    };
    // An answer of 0 means nothing changed, a negative one brings the box, and both leave Cancel
    // usable. A positive answer becomes the new change counter and takes Cancel away.
    const Case cases[] = {
        {0, 0, nullptr, true},
        {-1, 0, "The font installer (FELDRANO.DLL) cannot be loaded.", true},
        {-2, 0, "The font installer (FELDRANO.DLL) cannot be loaded.", true},
        {7, user::kShift | user::kCtrl, nullptr, false},
        {30000, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        Calls().clear();
        Answer() = c.answer;
        // Read afresh for each case because a positive answer stays in the settings: the first
        // four calls are given 12, the fifth is given 7.
        const INT16 counterBefore = static_cast<INT16>(Dm().wFontChangeCount);
        if (c.mods == 0) {
            user::ScriptClick(Ctl(IDC_CT_FONTS, kCards));
        } else {
            // The scripted user lets go of the keys before the button's
            // command is read, so the command comes while they are held.
            user::ScriptCall("click with Shift and Ctrl held", [] {
                user::SetKeyDown(VK_SHIFT, true);
                user::SetKeyDown(VK_CONTROL, true);
                // A 16-bit WM_COMMAND: the control id goes in wParam, the control's window in the
                // low word of lParam and the notification in the high word. Being sent and not
                // posted, it is handled before the keys are released.
                SendMessage(Cards(), WM_COMMAND, IDC_CT_FONTS, MAKELONG(GetDlgItem(Cards(), IDC_CT_FONTS), BN_CLICKED));
                user::SetKeyDown(VK_SHIFT, false);
                user::SetKeyDown(VK_CONTROL, false);
            });
        }
        // Queued after the click, since the box is the dialog's reply to it.
        if (c.box) user::ExpectBox(Match::Exact(c.box), Match::Exact("Fonts"), IDOK);
        user::ScriptCall("after", [&] {
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(Cards(), IDCANCEL)) != 0, c.cancelEnabled) << c.answer;
            // The Close item of the system menu has to follow the Cancel button, or the dialog
            // could still be left that way.
            const INT16 state = GetMenuState(GetSystemMenu(Cards(), FALSE), SC_CLOSE, MF_BYCOMMAND);
            EXPECT_EQ((state & MF_GRAYED) != 0, !c.cancelEnabled) << c.answer;
        });
        if (c.cancelEnabled) {
            user::ScriptClick(Ctl(IDCANCEL, kCards));
        } else {
            user::ScriptPress(VK_ESCAPE);  // nothing: the changes cannot be cancelled
            user::ScriptCloseBox(kCards);
            user::ScriptClick(Ctl(IDOK, kCards));
        }
        // If Escape or the close box had ended the dialog in a positive case, this result would
        // not be IDOK.
        EXPECT_EQ(Run(), c.cancelEnabled ? IDCANCEL : IDOK) << c.answer;
        EXPECT_EQ(user::ScriptStepsLeft(), 0u) << c.answer;
        // Stops the test here if no call was noted, as the next line reads the first element.
        // Negative answers count as calls too: there the box follows from the returned value,
        // although the library was loaded.
        ASSERT_EQ(Calls().size(), 1u) << c.answer;
        const InstallCall& call = Calls()[0];
        EXPECT_EQ(call.module, "MORVEXA");
        EXPECT_EQ(call.port, "LPT1");
        EXPECT_EQ(call.shiftCtrl, c.mods ? 1 : 0);
        EXPECT_EQ(call.counter, counterBefore);
        EXPECT_EQ(call.type, 4);
        EXPECT_EQ(Dm().wFontChangeCount, c.answer > 0 ? c.answer : counterBefore);
    }
    // Without the library: its box, and nothing is called.
    remove("C:\\WINDOWS\\SYSTEM\\FELDRANO.DLL");
    Calls().clear();
    // The file in the current directory is still in place, so the box also shows that the search
    // does not fall back to it.
    user::ScriptClick(Ctl(IDC_CT_FONTS, kCards));
    user::ExpectBox(Match::Exact("The font installer (FELDRANO.DLL) cannot be loaded."), Match::Exact("Fonts"), IDOK);
    user::ScriptClick(Ctl(IDCANCEL, kCards));
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CardsTest, MacroIdReplies) {
    struct Case {
        const char* reply;
        std::vector<WORD> ids;
    };
    // The prefix IDLIST= is seven characters long, so the table below passes the text from offset
    // 7, where the opening quote stands. Forty ids are sent and the first 32 are expected.
    std::string forty = "IDLIST=\"";
    for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + (i < 40 ? "," : "\"");
    std::vector<WORD> first32;
    for (int i = 1; i <= 32; ++i) first32.push_back(static_cast<WORD>(i));
    // The zero byte ends the text before its closing quote, so this counts as an unfinished reply
    // and gives no ids, not even 4 and 5.
    const std::string nul = std::string("\"4,5") + '\0' + ",6\"";
    // Ids are taken just from a complete quoted list. A value too large becomes 32767, as 40000
    // does; characters that are not digits are passed over, so "1a2" reads as 12; and items
    // without a digit are skipped. The table keeps plain pointers, so the strings above must
    // outlive the run.
    const Case cases[] = {
        {"\"1,5,20\"\r\n\f", {1, 5, 20}},
        {"1,5,20\r\n", {}},
        {"\"1,5,20", {}},
        {forty.c_str() + 7, first32},
        {"\"40000,7,99999999\"", {32767, 7, 32767}},
        {"\"1a2,x,,3 \"", {12, 3}},
        {nul.c_str(), {}},
        {"\"\"", {}},
    };
    user::ScriptCall("parse", [&] {
        for (const Case& c : cases) {
            WORD ids[32] = {};
            const int n = ParseMacroIdList(Cards(), c.reply, ids, 5);
            EXPECT_EQ(std::vector<WORD>(ids, ids + n), c.ids) << c.reply;
            // The parser also fills the combo box. The count has to match after each reply in
            // turn, so it must empty the box first; otherwise entries would pile up.
            EXPECT_EQ(SendDlgItemMessage(Cards(), IDC_CT_OVERLAY_FILE, CB_GETCOUNT, 0, 0), n) << c.reply;
        }
    });
    user::ScriptClick(Ctl(IDCANCEL, kCards));
    EXPECT_EQ(Run(), IDCANCEL);
}

class CardsReadBackTest : public CardsTest {
protected:
    // Replaces the port text set by the base class, so the order matters. The port is now a plain
    // "LPT1:", and the simulated printer is switched on to answer the dialog's question for macro
    // ids.
    void SetUp() override {
        CardsTest::SetUp();
        std::strcpy(block_->tables.portText, "LPT1:");
        vpd::set_loaded(true);
        Dm().bBidi = 3;
    }
};

// Each row opens the dialog anew, waits for the ids, fills in id and page, and presses OK. A row
// that is refused leaves the dialog open and needs Cancel to end it.
TEST_F(CardsReadBackTest, TheOkChecksOfTheOverlay) {
    // The printer holds macros 1, 5 and 20.
    struct Case {
        const char* what;
        BYTE flags;
        const char* id;
        const char* page;
        const char* box;     // the first box OK shows, or null
        INT16 boxAnswer;
        bool ends;
        int storedId;
    };
    // Flag 0x20 calls a macro and 0x02 records one, so the same id can be right for one and
    // refused for the other: 6 is unknown to a call but new to a recording. The page is checked in
    // the rows that also have 0x10.
    const Case cases[] = {
        {"call a held macro", 0x20, "5", "1", nullptr, 0, true, 5},
        {"call an unknown one", 0x20, "6", "1", "The printer holds no macro with this ID.", IDOK, false, 0},
        {"not a number", 0x20, "x5", "1", "Please enter a valid number.", IDOK, false, 0},
        {"record a new one", 0x02, "6", "1", "Record the next job as a new macro with this ID?", IDOK, true, 6},
        {"record over a held one, cancelled", 0x02, "20", "1",
         "The printer already holds a macro with this ID. Overwrite it?", IDCANCEL, false, 0},
        {"call on page 0", 0x30, "1", "0", "The page number must be from 1 to 255.", IDOK, false, 0},
        {"call on page 255", 0x30, "1", "255", nullptr, 0, true, 1},
    };
    for (const Case& c : cases) {
        Dm().bOverlayFlags = c.flags;
        // Cleared for each row, so that an id stored by an earlier row cannot pass for this one's.
        Dm().wOverlayMacroId = 0;
        Dm().bOverlayPage = 1;
        // Gives the read-back time to finish before the next step looks at its result.
        user::ScriptWait(1500);
        user::ScriptCall("ids read", [&] {
            EXPECT_EQ(*SettingsOfBlock(block_.get()).macroIdCount, 3) << c.what;
            // GlobalFindAtom gives 0 for a name that is not in the table: no such atom may remain
            // once the ids are in.
            EXPECT_EQ(GlobalFindAtom(kMemoryAtomName), 0) << c.what;
            SetDlgItemText(Cards(), IDC_CT_OVERLAY_FILE, c.id);
            SetDlgItemText(Cards(), IDC_CT_EDIT, c.page);
        });
        user::ScriptClick(Ctl(IDOK, kCards));
        if (c.box) user::ExpectBox(Match::Exact(c.box), Match::Any(), c.boxAnswer);
        if (!c.ends) user::ScriptClick(Ctl(IDCANCEL, kCards));
        EXPECT_EQ(Run(), c.ends ? IDOK : IDCANCEL) << c.what;
        EXPECT_EQ(user::ScriptStepsLeft(), 0u) << c.what;
        if (c.ends) {
            EXPECT_EQ(Dm().wOverlayMacroId, c.storedId) << c.what;
        }
        // Of the rows that end with OK, just the last has 0x10 set, which is why 255 can stand
        // here as a fixed value.
        if (c.ends && (c.flags & 0x10)) {
            EXPECT_EQ(Dm().bOverlayPage, 255) << c.what;
        }
    }
    // A printer without macros: calling is refused and switched off.
    vpd::setup(1).macros.clear();
    Dm().bOverlayFlags = 0x20;
    user::ScriptWait(1500);
    user::ScriptClick(Ctl(IDOK, kCards));
    user::ExpectBox(Match::Exact("The printer reported no macros."), Match::Any(), IDOK);
    user::ScriptCall("switched off", [] { EXPECT_FALSE(IsDlgButtonChecked(Cards(), IDC_CT_CHECK2)); });
    // The second OK goes through because the refusal has cleared the check box, so there is no
    // macro call left to check, and the stored flags lose 0x20.
    user::ScriptClick(Ctl(IDOK, kCards));
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Dm().bOverlayFlags & 0x20, 0);
}

}  // namespace
