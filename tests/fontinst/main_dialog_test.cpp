// The installer's entry and its main dialog, driven through the library's
// export as the driver calls it, with scripted user input only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/include/winres.h"
#include "platform/kernel/profile.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"

namespace {

using namespace win;
using namespace feldrano;
using kit::test::IniKey;
using kit::test::PfmSpec;
namespace u = win::user;

// Checks what the installer's export returns and what its main dialog shows, with planted fonts
// and WIN.INI sections. A test plants its files and queues its script steps, then makes the call,
// which runs the dialog until a queued step or a failure ends it; the expectations come
// afterwards. Steps run in the order they were queued, so what a window shows is read by a step
// and kept in locals that outlive the call. The installer's own state is reached through
// installer(), which some tests read and others set. The item metrics are also tested directly,
// without a dialog.
constexpr char kMain[] = "Varnock Font Installer";

class MainDialogTest : public kit::test::InstallerTest {
protected:
    // The library is put into the system directory, where call() finds it by its bare name. The
    // ASSERT ends the test here on failure, as call() would have nothing to load.
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
    }
    // Loads the library by name and calls its export as the driver does.
    INT16 call(const char* module_name = "MORVEXA", const char* port = "LPT1", INT16 counter = 0, INT16 type = 0) {
        const HINSTANCE lib = LoadLibrary("FELDRANO.DLL");
        EXPECT_GE(lib, 32);
        // LoadLibrary reports an error as a value below 32, so a test for zero would not do. The
        // -100 lies outside the results expected here, which run from -2 to 7, so a failed load
        // cannot pass for an answer of the installer.
        if (lib < 32) return -100;
        auto* entry = module::get_proc<std::remove_pointer_t<InstallSoftFontProc>>(lib, "INSTALLSOFTFONT",
                                                                                  kInstallSoftFontSignature);
        EXPECT_NE(entry, nullptr);
        const INT16 r = entry ? entry(0, module_name, port, 0, counter, type) : -100;
        // Released after the entry has returned, because the code that runs lies in this library;
        // r keeps the result across the release.
        FreeLibrary(lib);
        return r;
    }
    // A PFM of a face, height in pixels, weight, italic and orientation (0 both).
    void pfm(const std::string& dos, const std::string& face, int pix, int weight = 400, int italic = 0,
             int orientation = 0, bool variable = false) {
        PfmSpec s;
        s.face = face;
        // With an internal leading of 0 the whole pixel height counts as the size: 42 is listed as
        // 10pt and 50 as 12pt.
        s.header = {{"dfPixHeight", pix}, {"dfInternalLeading", 0}, {"dfWeight", weight}, {"dfItalic", italic},
                    {"dfPitchAndFamily", variable ? 1 : 0}, {"dfFirstChar", 32}, {"dfLastChar", 126}};
        s.etm = kit::test::FieldValues{{"etmOrientation", orientation}};
        plant(dos, kit::test::build_pfm(s));
    }
    // The planted file holds this one section. A test that needs two sections joins their texts
    // and plants WIN.INI itself.
    void win_ini(const std::vector<IniKey>& keys, const char* section = "MORVEXA,LPT1") {
        plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section(section, keys));
    }
    // What the dialog shows, read at the time the step runs.
    void snapshot(std::string* out) {
        // The pointer is written later, while call() runs, so the string behind it must live until
        // the call returns. A second snapshot into the same string replaces the first text.
        u::ScriptCall("dump", [out] { *out = u::DumpWindows(); });
    }
    // Has to be queued before call(), which does not return while the dialog is open.
    void exit_dialog() { u::ScriptClick(u::Ctl(IDCANCEL, kMain)); }
};

TEST_F(MainDialogTest, LzExpandMissingGivesMinusOneAndNoDialog) {
    FreeLzExpand();  // the fixture's own hold on the library
    module::remove_code("LZEXPAND");
    // The counter of 3 plays no part in the result, and no box is shown: the caller learns of the
    // failure from the number alone.
    EXPECT_EQ(call("MORVEXA", "LPT1", 3), -1);
    EXPECT_TRUE(u::Prompts().empty());
}

TEST_F(MainDialogTest, AMissingLzEntryGivesMinusTwoAndFreesTheLibrary) {
    // The fixture's hold has to go first. With it in place the module would stay loaded, and the
    // zero handle checked below could not show that the installer released its own.
    FreeLzExpand();
    module::remove_export("LZEXPAND", "LZSeek");
    EXPECT_EQ(call("MORVEXA", "LPT1", 3), -2);
    EXPECT_EQ(GetModuleHandle("LZEXPAND"), 0);
    EXPECT_TRUE(u::Prompts().empty());
}

// No raise gives 0, and one raise gives 1 from both start values tried, 0 and 7200. After two
// raises the result is the raised counter itself: 5 + 2 = 7.
TEST_F(MainDialogTest, ResultFollowsTheChangeCounter) {
    struct Case {
        const char* what;
        std::function<void()> before;
        INT16 counter;
        int bumps;
        INT16 expected;
        bool dialog;
    };
    const std::vector<Case> cases = {
        {"no change, counter 12", [] {}, 12, 0, 0, true},
        {"7200 raised once", [] {}, 7200, 1, 1, true},
        {"0 raised once", [] {}, 0, 1, 1, true},
        {"5 raised twice", [] {}, 5, 2, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        bool opened = false;
        if (c.dialog) {
            // Runs while the dialog is open, so FindWindow can find it and the raises fall between
            // the start and the end of the call.
            u::ScriptCall("bump", [&] {
                opened = FindWindow(nullptr, kMain) != 0;
                for (int i = 0; i < c.bumps; ++i) BumpChangeCounter();
            });
            exit_dialog();
        }
        EXPECT_EQ(call("MORVEXA", "LPT1", c.counter), c.expected);
        EXPECT_EQ(opened, c.dialog);
        EXPECT_TRUE(u::Prompts().empty());
        // Drops any step a failed case has left queued, which would otherwise act on the dialog of
        // the next case.
        u::ClearScript();
    }
}

TEST_F(MainDialogTest, ModuleAndPortArguments) {
    struct Case {
        const char* module;
        const char* port;
        const char* module_name;
        const char* about;
    };
    // The text after the percent sign becomes the about class, cut to 15 characters: of the
    // letters A to Q, the last two, P and Q, are lost. A colon or an extension after the port name
    // is dropped, so the three cases share one section.
    for (const Case& c : {Case{"MORVEXA%ABCDEFGHIJKLMNOPQ", "LPT1", "MORVEXA", "ABCDEFGHIJKLMNO"},
                          Case{"MORVEXA", "LPT1:", "MORVEXA", ""}, Case{"MORVEXA", "LPT1.DOS", "MORVEXA", ""}}) {
        SCOPED_TRACE(c.module + std::string(" ") + c.port);
        std::string module, about, section;
        // Copied while the dialog is open, so the checks do not depend on what the installer's
        // fields hold once the call has returned.
        u::ScriptCall("read", [&] {
            module = installer().module_name;
            about = installer().about_class;
            section = installer().section;
        });
        exit_dialog();
        EXPECT_EQ(call(c.module, c.port), 0);
        EXPECT_EQ(module, c.module_name);
        EXPECT_EQ(about, c.about);
        EXPECT_EQ(section, "MORVEXA,LPT1");
    }
}

TEST_F(MainDialogTest, MissingTemplateShowsTheMemoryBoxWithBuiltInTexts) {
    // FELDLEXA's handle below 32: no string and no template can be had.
    u::ScriptCall("no language library", [] {});
    u::ExpectBox(u::Match::Exact("Not enough memory to bring up dialog box"), u::Match::Exact(kMain), IDOK);
    // A handle of 0 leaves no string table to read, so the expected box text and title must come
    // from the code itself. The call goes straight to InstallSoftFont, with this field set just
    // before it.
    installer().language_library = 0;
    EXPECT_EQ(InstallSoftFont(0, "MORVEXA", "LPT1", 0, 9, 0), 0);
    ASSERT_EQ(u::Prompts().size(), 1u);
    // Masked, because the style may carry other bits, such as those for the buttons.
    EXPECT_EQ(u::Prompts()[0].style & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
}

TEST_F(MainDialogTest, InstalledFontsAreListedWithTheirTexts) {
    pfm("C:\\VKFONTS\\A.PFM", "Courier", 42);
    pfm("C:\\VKFONTS\\B.PFM", "Tms Rmn", 50, 700, 1, 2, true);
    kit::test::PcmSpec pcm;
    pcm.title = "Title";
    plant("C:\\VKFONTS\\C.PCM", kit::test::build_pcm(pcm));
    // A.PFM has its download file under a key of its own and is listed with a star, as permanent;
    // B.PFM has it after a comma and is listed without one, as temporary. MISSING.PFM is not
    // planted and SoftFont8 is empty: neither may put an item between Courier and Title in the
    // expected text.
    win_ini({{"SoftFont5", "C:\\VKFONTS\\A.PFM"},
             {"C:\\VKFONTS\\A.PFM", "C:\\VKFONTS\\A.SFP"},
             {"SoftFont6", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.SFP"},
             {"SoftFont7", "C:\\VKFONTS\\MISSING.PFM"},
             {"SoftFont8", ""},
             {"Cartridge1", "C:\\VKFONTS\\C.PCM"}});
    std::string listed, status_a, status_b, status_c;
    snapshot(&listed);
    // Looks the window up at each use, since the dialog's handle exists only while the call is
    // running.
    auto status = [](std::string* out) {
        char text[300];
        GetDlgItemText(FindWindow(nullptr, kMain), feldlex::IDC_STATUS, text, sizeof text);
        *out = text;
    };
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "* Courier  10pt");
    u::ScriptCall("status", [&] { status(&status_a); });
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Tms Rmn  12pt bold italic landscape");
    u::ScriptCall("status", [&] { status(&status_b); });
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "\xA9 Title");
    u::ScriptCall("status", [&] { status(&status_c); });
    exit_dialog();
    // The port holds a permanent font: the exit asks for the download options
    // (Cancel keeps the dialog).
    u::ScriptClick(u::Ctl(IDCANCEL, "Download options"));
    // The cancelled options left the dialog open, so it takes a second exit; OK in the options
    // then lets the call return.
    exit_dialog();
    u::ScriptClick(u::Ctl(IDOK, "Download options"));
    EXPECT_EQ(call(), 0);
    // Temporary fonts first, then permanent ones, then cartridges.
    EXPECT_NE(listed.find("\"  Tms Rmn  12pt bold italic landscape\", \"* Courier  10pt\", \"\\xA9 Title\""),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("Static id 100 \"Varnock &KT-670 on LPT1\""), std::string::npos) << listed;
    // The id is the number in the key, 5 from SoftFont5. Orientation 0 yields both words, while
    // the 2 of B.PFM yields landscape alone, which moves from the item's text into the brackets.
    EXPECT_EQ(status_a, "* Courier  10pt [id=5, portrait, landscape, A.SFP]");
    EXPECT_EQ(status_b, "  Tms Rmn  12pt bold italic [id=6, landscape, B.SFP]");
    EXPECT_EQ(status_c, "\xA9 Title [cartridge]");
    EXPECT_EQ(leaks(), "");
}

TEST_F(MainDialogTest, ScalableTypefacesOfTheScreenLibraryComeFirst) {
    // The screen library: two typefaces and the screen file, which is never listed.
    auto entry = [](long number, const std::string& name, const std::string& path) {
        // A record has a fixed length of 144 bytes: the number at 0 with its low byte first (5002
        // is 8A 13 00 00), the name at 12 and the path at 63. Each replace overwrites as many
        // bytes as it writes, so the length stays, and the zeros left over end the strings. A name
        // must stay below 51 characters to keep its final zero ahead of the path.
        std::string e(144, '\0');
        for (int i = 0; i < 4; ++i) e[static_cast<size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
        e.replace(12, name.size(), name);
        e.replace(63, path.size(), path);
        return e;
    };
    // Zeta has the lower number but stands last, so a list ordered by number would fail the check
    // below. The screen file sits between the two, so skipping it must not end the reading.
    plant("C:\\TD\\if.dsc", entry(5002, "Alpha", "C:\\TD\\TYPE\\5002.TYP") + entry(9, "Screen", "C:\\TD\\screen.tys") +
                                    entry(5001, "Zeta", "C:\\TD\\TYPE\\5001.TYP"));
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("Intellifont", {{"SupportFiles", "C:\\TD"}, {"ifwstatus", "0"}}) +
                                         kit::test::ini_section("HPPCL5A,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM"}}));
    pfm("C:\\VKFONTS\\A.PFM", "Courier", 42);
    std::string listed, status;
    snapshot(&listed);
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "\xB7 Zeta");
    u::ScriptCall("status", [&] {
        char text[300];
        GetDlgItemText(FindWindow(nullptr, kMain), feldlex::IDC_STATUS, text, sizeof text);
        status = text;
    });
    exit_dialog();
    EXPECT_EQ(call("HPPCL5A", "LPT1"), 0);
    // The brackets enclose the whole list: the soft font first, then the two typefaces, with
    // nothing before, between or after them.
    EXPECT_NE(listed.find("[\"* Courier  10pt\", \"\\xB7 Alpha\", \"\\xB7 Zeta\"]"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Screen"), std::string::npos) << listed;
    EXPECT_EQ(status, "\xB7 Zeta [scalable typeface]");
    char count[8];
    GetProfileString("HPPCL5A,LPT1", "IfwFonts", "", count, sizeof count);
    // The count written to the port's section is that of the listed typefaces: three records less
    // the screen file.
    EXPECT_STREQ(count, "2");
    EXPECT_EQ(leaks(), "");
    // Without the support files nothing of the library is listed.
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("HPPCL5A,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM"}}));
    // The library's file is still planted; what has gone from WIN.INI is the section that pointed
    // to it. The new dump replaces the first one, so the old text cannot decide the check.
    snapshot(&listed);
    exit_dialog();
    EXPECT_EQ(call("HPPCL5A", "LPT1"), 0);
    EXPECT_EQ(listed.find("Alpha"), std::string::npos) << listed;
}

TEST_F(MainDialogTest, APortWithoutFontsShowsTheNoFontsItem) {
    std::string listed;
    snapshot(&listed);
    exit_dialog();
    EXPECT_EQ(call(), 0);
    // The item stands in the list like a font would, and the underscore is part of its text.
    EXPECT_NE(listed.find("\"_No fonts installed\""), std::string::npos) << listed;
}

TEST_F(MainDialogTest, NoRoomInAListEndsTheDialogAtOnce) {
    pfm("C:\\VKFONTS\\A.PFM", "Courier", 42);
    win_ini({{"SoftFont5", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.SFP"}});
    // No exit is queued, since the dialog must close by itself after the box. The check that no
    // steps are left proves that the box did appear.
    u::FailListInsert(1);
    u::ExpectBox(u::Match::Exact("Not enough memory to bring up dialog box"), u::Match::Any(), IDOK);
    EXPECT_EQ(call("MORVEXA", "LPT1", 4), 0);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
}

TEST_F(MainDialogTest, HelpIsOpenedAndClosedAgain) {
    u::ScriptClick(u::Ctl(feldlex::IDC_HELP, kMain));
    exit_dialog();
    EXPECT_EQ(call(), 0);
    // Help is clicked once, so the second call, HELP_QUIT, comes from the installer without the
    // user asking for it. ASSERT guards the indexing that follows.
    ASSERT_EQ(u::HelpCalls().size(), 2u);
    EXPECT_EQ(u::HelpCalls()[0].file, "feldras.hlp");
    EXPECT_EQ(u::HelpCalls()[0].command, HELP_INDEX);
    EXPECT_EQ(u::HelpCalls()[1].command, HELP_QUIT);
}

TEST_F(MainDialogTest, ExitDuringALongOperationOnlyStopsIt) {
    bool stopped = false, dialog_alive = false;
    u::ScriptCall("long operation", [&] {
        HWND dialog = FindWindow(nullptr, kMain);
        BeginLongOperation(dialog);
        // Exit (now "Cancel") pressed while the operation runs.
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        // The posted exit is handled inside the yield, which ends the loop by returning false. The
        // limit of 100 keeps a stop that never comes from hanging the test.
        for (int i = 0; i < 100 && YieldLongOperation(dialog); ++i) {
        }
        // Read before EndLongOperation, so that a cleared flag is owed to the exit that was
        // pressed and not to the regular end.
        stopped = (installer().run_flags & RUN_LONG_OPERATION) == 0;
        EndLongOperation(dialog);
        dialog_alive = IsWindow(dialog);
    });
    // The first exit was used up by the long operation, so the dialog needs another one to close.
    exit_dialog();
    EXPECT_EQ(call(), 0);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(dialog_alive);
}

TEST_F(MainDialogTest, CartridgeOnlyNoteStaysUntilTheFirstSelection) {
    char status[200] = "";
    // No selection is scripted before or after this step, so it reads the text the dialog put
    // there at its start.
    u::ScriptCall("status", [&] { GetDlgItemText(FindWindow(nullptr, kMain), feldlex::IDC_STATUS, status, 200); });
    exit_dialog();
    char note[200];
    LoadString(installer().language_library, feldlex::IDS_CARTRIDGE_ONLY, note, sizeof note);
    EXPECT_EQ(call("MORVEXA", "LPT1", 0, kCartridgeOnlyType), 0);
    EXPECT_STREQ(status, note);
}

TEST_F(MainDialogTest, ButtonStatesFollowSelectionAndMode) {
    struct Case {
        WORD mode;
        INT16 port_mode;
        bool move, copy, del, edit;
        const char* arrow;
    };
    // Without a selection the four buttons are off. A left selection at port mode 0 cannot be
    // moved or copied and shows no arrow, but can be deleted. A cartridge or typeface turns Edit
    // off. A selected source font on the right can be moved, even at port mode 0, but not copied,
    // deleted or edited.
    const std::vector<Case> cases = {
        {MODE_SELECTION_LEFT, 1, true, true, true, true, "===>"},
        {MODE_SELECTION_LEFT | MODE_CARTRIDGE_SELECTED, 1, true, true, true, false, "===>"},
        {MODE_SELECTION_LEFT, 0, false, false, true, true, ""},
        {MODE_SELECTION_LEFT | MODE_TYPEFACE_SELECTED, 0, false, false, true, false, ""},
        {MODE_SELECTION_RIGHT, 1, true, true, true, true, "<==="},
        {MODE_SELECTION_RIGHT | MODE_SOURCE_FONTS, 0, true, false, false, false, "<==="},
        {0, 0, false, false, false, false, ""},
        {MODE_SOURCE_FONTS, 0, false, false, false, false, ""},
    };
    std::vector<std::string> seen;
    u::ScriptCall("table", [&] {
        HWND dialog = FindWindow(nullptr, kMain);
        for (const Case& c : cases) {
            installer().mode_flags = c.mode;
            installer().port_mode = c.port_mode;
            UpdateDialogButtons(dialog);
            char arrow[16];
            GetDlgItemText(dialog, feldlex::IDC_ARROW, arrow, sizeof arrow);
            // The != 0 turns the BOOL results into plain bools, so that memcmp can compare the
            // arrays byte by byte.
            const bool got[4] = {IsWindowEnabled(GetDlgItem(dialog, feldlex::IDC_MOVE)) != 0,
                                 IsWindowEnabled(GetDlgItem(dialog, feldlex::IDC_COPY)) != 0,
                                 IsWindowEnabled(GetDlgItem(dialog, feldlex::IDC_DELETE)) != 0,
                                 IsWindowEnabled(GetDlgItem(dialog, feldlex::IDC_EDIT_FONTS)) != 0};
            const bool want[4] = {c.move, c.copy, c.del, c.edit};
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << "mode " << c.mode << " port " << c.port_mode;
            EXPECT_STREQ(arrow, c.arrow) << "mode " << c.mode;
        }
        // The table has overwritten live state of an open dialog; it is put back so that the exit
        // does not act on the last row.
        installer().mode_flags = 0;
        installer().port_mode = 0;
    });
    exit_dialog();
    EXPECT_EQ(call(), 0);
}

TEST(ListItemMetrics, FollowTheTextHeight) {
    struct Case {
        INT16 height, leading;
        bool icons;
        INT16 series, item_height, icon_area, printer_left, cartridge_left, top;
    };
    // Icon sizes of each series: printer w x h, cartridge w x h.
    auto sizes = [](INT16 series, INT16* pw, INT16* ph, INT16* cw, INT16* ch) {
        switch (series) {
        case 24: *pw = 18, *ph = 18, *cw = 25, *ch = 18; break;
        case 20: *pw = 14, *ph = 14, *cw = 18, *ch = 14; break;
        case 16: *pw = 12, *ph = 12, *cw = 16, *ch = 12; break;
        // Covers series 8 and 12, which share one set of sizes.
        default: *pw = 10, *ph = 10, *cw = 13, *ch = 10; break;
        }
    };
    // The series is the largest of 8, 12, 16, 20 and 24 not above the text height: 13 gives 12 and
    // 30 gives 24. The printer icon is centred on the cartridge icon, whose left edge is 2: at
    // series 24 that is 2 + (25 - 18) / 2 = 5. The last case repeats height 16 without icons, and
    // the area shrinks from 22 to 15.
    for (const Case& c : {Case{8, 0, true, 8, 11, 20, 3, 2, 0}, Case{13, 1, true, 12, 14, 20, 3, 2, 1},
                          Case{16, 0, true, 16, 16, 22, 4, 2, 2}, Case{20, 2, true, 20, 22, 24, 4, 2, 3},
                          Case{30, 0, true, 24, 30, 28, 5, 2, 4}, Case{16, 0, false, 16, 16, 15, 2, 2, 2}}) {
        SCOPED_TRACE(c.height);
        INT16 pw = 0, ph = 0, cw = 0, ch = 0;
        // Asked first with zero sizes, because the icon sizes depend on the series. The second
        // call must then give the same series with the real sizes.
        const ListItemMetrics series = ComputeItemMetrics(c.height, c.leading, 9, 0, 0, 0, 0);
        if (c.icons) sizes(series.series, &pw, &ph, &cw, &ch);
        const ListItemMetrics m = ComputeItemMetrics(c.height, c.leading, 9, pw, ph, cw, ch);
        EXPECT_EQ(m.series, c.series);
        EXPECT_EQ(m.item_height, c.item_height);
        EXPECT_EQ(m.icon_area, c.icon_area);
        EXPECT_EQ(m.printer_left, c.printer_left);
        EXPECT_EQ(m.cartridge_left, c.cartridge_left);
        EXPECT_EQ(m.icon_top, c.top);
    }
    // The last digit counts down the series, 0 for 24, 2 for 16 and 3 for 8; the second argument
    // chooses between the 300 and 400 ranges.
    EXPECT_EQ(IconIdForSeries(16, FALSE), 302);
    EXPECT_EQ(IconIdForSeries(8, TRUE), 403);
    EXPECT_EQ(IconIdForSeries(24, TRUE), 400);
}

TEST_F(MainDialogTest, TheDialogGetsIconsAtTheSystemFont) {
    ListItemMetrics seen{};
    // Copied while the dialog is open, when its icons are loaded. The values expected below match
    // the row for height 16 with icons in the table above.
    u::ScriptCall("metrics", [&] { seen = list_metrics(); });
    exit_dialog();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(seen.series, 16);
    EXPECT_EQ(seen.item_height, 16);
    EXPECT_NE(seen.printer_icon, 0);
    EXPECT_NE(seen.cartridge_icon, 0);
    EXPECT_EQ(seen.icon_area, 22);
}

}  // namespace
