// The two settings hosts driven by real input through the driver's exports:
// the Windows 3.1 frame (tabs, OK, Cancel, close, Default, Help, its place on
// the screen) and the Windows 95 sheet (Apply, Cancel, the DBCS page, a
// missing COMMCTRL.DLL, the AddPage road), and ADVANCEDSETUPDIALOG.
#include <cstring>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/ui/pages.h"
#include "driver/ui/settings_ui.h"
#include "platform/commctrl/commctrl.h"
#include "platform/user/user.h"
#include "tests/settings_ui/fixture.h"

namespace morvexa::test {
namespace {

using namespace win::user;
using win::HWND;

// Queues a script of input, calls one of the driver's exports, which plays the script in the
// windows it opens, and then checks the result, the record copied out and what was stored. Steps
// look into the driver through its global settings state, reached by Frame(); the page windows and
// the edited record belong to the open dialog, so they are touched inside ScriptCall steps.
// Lambdas may capture locals by reference because the call returns after the script has run. A
// script that opens the settings must end by closing them, and the fixture fails a test that
// leaves steps unplayed.
SettingsFrameState& Frame() { return gModule.settings.frame; }

// The page (1 to 4) whose window is visible; 0 when none or several are.
int VisiblePage() {
    int shown = 0;
    // A second visible page turns the number into -1, which stays because it is non-zero: pages 1
    // and 3 together give 1, then -1, and the caller gets 0.
    for (int i = 0; i < kPageCount; ++i)
        if (Frame().pages[i] != 0 && win::IsWindowVisible(Frame().pages[i])) shown = shown ? -1 : i + 1;
    return shown < 0 ? 0 : shown;
}

// The record the open settings edit, whichever host shows them.
PrivateDevMode& Edited() { return *PageSettingsOf(Frame().currentPage).record; }

// ---- Windows 3.1: the frame ----

TEST_F(SettingsUi31, TabsFollowClicksArrowKeysAndAccelerators) {
    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    // Each step starts from the page the one before it reached, so the order counts. The last
    // click uses page 4's own tab control because the left arrow has wrapped from page 1 to page
    // 4.
    const std::vector<Step> steps = {
        {"click the second tab", [] { ScriptClick(Ctl(morvexlx::IDC_P1_TAB2)); }, 2},
        {"right arrow on the tabs", [] { ScriptPress(win::VK_RIGHT); }, 3},
        {"Ctrl+Tab", [] { ScriptPress(win::VK_TAB, kCtrl); }, 4},
        {"Ctrl+Shift+Tab", [] { ScriptPress(win::VK_TAB, kCtrl | kShift); }, 3},
        {"Ctrl+1", [] { ScriptPress('1', kCtrl); }, 1},
        {"left arrow wraps round the row", [] { ScriptPress(win::VK_LEFT); }, 4},
        {"click the third tab", [] { ScriptClick(Ctl(morvexlx::IDC_P4_TAB3)); }, 3},
    };
    std::vector<std::string> seen;
    const SettingsRun run = Open([&] {
        for (const Step& s : steps) {
            s.act();
            // The act has only queued its input, so the look at the page is queued behind it; done
            // directly, it would come before the window exists.
            ScriptCall(s.what, [&seen, &s] {
                seen.push_back(std::string(s.what) + " -> " + std::to_string(VisiblePage()) + " tab " +
                               std::to_string(Frame().currentTab));
            });
        }
        ScriptClick(Ctl(morvexlx::IDC_P3_CANCEL));
    });
    std::vector<std::string> want;
    for (const Step& s : steps)
        want.push_back(std::string(s.what) + " -> " + std::to_string(s.page) + " tab " +
                       std::to_string(morvexlx::IDC_TAB_PAPER + s.page - 1));
    EXPECT_EQ(seen, want);
    EXPECT_EQ(run.result, win::IDCANCEL);
}

TEST_F(SettingsUi31, OkHandsBackTheQualityCollateAndCopyRule) {
    struct Case {
        std::int16_t copies;
        WORD bits;
        std::int16_t handling;
    };
    // Bits 1 with several copies go out as 5, which is 1 with 4 added. With a single copy the 1
    // stays as it is, and with bit 2 set nothing is added either, so 3 copies with bits 3 give 3.
    for (const Case c : {Case{3, 1, 5}, Case{3, 3, 3}, Case{1, 1, 1}, Case{3, 0, 0}, Case{2, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << c.copies << " copies, bits " << c.bits);
        const SettingsRun run = Open([&] {
            // The values go straight into the record, past the controls, so the test is about what
            // closing with OK does to them: the quality -2 moves to wBaseQuality while
            // dmPrintQuality becomes -4, and dmCollate is cleared.
            ScriptCall("the user edits", [&] {
                Edited().dmCopies = c.copies;
                Edited().dmPrintQuality = -2;
                Edited().dmCollate = 1;
                *PageSettingsOf(Frame().currentPage).copyBits = c.bits;
            });
            ScriptClick(Ctl(morvexlx::IDC_P1_OK));
        });
        EXPECT_EQ(run.result, win::IDOK);
        EXPECT_EQ(V(run.record.dmPrintQuality), -4);
        EXPECT_EQ(V(run.record.wBaseQuality), -2);
        EXPECT_EQ(V(run.record.dmCollate), 0);
        EXPECT_EQ(V(run.record.wCopyHandling), c.handling);
        EXPECT_EQ(V(run.record.dmCopies), c.copies);
    }
}

TEST_F(SettingsUi31, CancelAndCloseGiveBackTheStartingRecordAndCloseTheHelp) {
    const PrivateDevMode start = Current();
    struct Case {
        const char* what;
        std::function<void()> close;
        bool helpQuit;
    };
    // These ways of closing must leave the same record and result. HELP_QUIT is expected where
    // Help was opened first, so helpQuit is true for the last row alone.
    const std::vector<Case> cases = {
        {"Cancel", [] { ScriptClick(Ctl(morvexlx::IDC_P1_CANCEL)); }, false},
        {"close box", [] { ScriptCloseBox(""); }, false},
        {"Escape", [] { ScriptPress(win::VK_ESCAPE); }, false},
        {"Help, then the close box",
         [] {
             ScriptClick(Ctl(morvexlx::IDC_P1_HELP));
             ScriptCloseBox("");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of help calls keeps growing over the runs, so those of this run are the ones
        // from this index on.
        const std::size_t helpBefore = HelpCalls().size();
        const SettingsRun run = Open([&] {
            // The 9 gets into the edited record and must reach neither the caller's record nor
            // WIN.INI.
            ScriptCall("the user edits", [] { Edited().dmCopies = 9; });
            c.close();
        });
        EXPECT_EQ(run.result, win::IDCANCEL);
        EXPECT_EQ(V(run.record.dmCopies), V(start.dmCopies));
        EXPECT_TRUE(run.changedLines.empty());
        std::vector<win::UINT16> help;
        for (std::size_t i = helpBefore; i < HelpCalls().size(); ++i) help.push_back(HelpCalls()[i].command);
        if (c.helpQuit)
            EXPECT_EQ(help, (std::vector<win::UINT16>{win::HELP_CONTEXT, win::HELP_QUIT}));
        else
            EXPECT_TRUE(help.empty());
    }
}

// What the current page hears: its WM_COMMAND ids.
std::vector<WORD> g_pageCommands;
// Holds the window procedure that PageSpy stands in front of. A plain callback cannot capture it,
// so it is kept at file scope.
win::LONG_PTR g_pageProc = 0;
// Notes the WM_COMMAND ids and hands every message on to the saved procedure, so the page behaves
// as usual while it is watched.
win::LRESULT PageSpy(HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_COMMAND) g_pageCommands.push_back(static_cast<WORD>(wp));
    return win::CallWindowProc(reinterpret_cast<win::WNDPROC>(g_pageProc), h, msg, wp, lp);
}

TEST_F(SettingsUi31, DefaultReachesTheCurrentPageAndBecomesItsDefaultButton) {
    g_pageCommands.clear();
    int focus = 0;
    win::LRESULT defId = 0;
    const SettingsRun run = Open([&] {
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB3));
        // The page is hooked from a step because its window exists while the settings are open;
        // index 2 is page 3, brought to the front by the tab click.
        ScriptCall("spy on page 3", [] {
            g_pageProc = win::SetWindowLong(Frame().pages[2], win::GWL_WNDPROC,
                                            reinterpret_cast<win::LONG_PTR>(&PageSpy));
        });
        ScriptClick(Ctl(morvexlx::IDC_P3_DEFAULT));
        ScriptCall("look", [&] {
            focus = win::GetDlgCtrlID(win::GetFocus());
            // DM_GETDEFID answers with the button's id in the low word and a flag in the high
            // word, hence the LOWORD in the check below.
            defId = win::SendMessage(Frame().pages[2], win::DM_GETDEFID, 0, 0);
        });
        ScriptClick(Ctl(morvexlx::IDC_P3_CANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    EXPECT_NE(std::find(g_pageCommands.begin(), g_pageCommands.end(), morvexlx::CMD_PAGE_DEFAULT), g_pageCommands.end());
    EXPECT_EQ(focus, morvexlx::IDC_P3_DEFAULT);
    EXPECT_EQ(win::LOWORD(defId), morvexlx::IDC_P3_DEFAULT);
}

TEST_F(SettingsUi31, AFrameWiderThanTheScreenStartsAtMostFiftyPixelsLeftOfIt) {
    int frameWidth = 0;
    Open([&] {
        ScriptCall("measure", [&] {
            win::face16::RECT r{};
            win::face16::GetWindowRect(Frame().frame, &r);
            frameWidth = r.right - r.left;
        });
        ScriptClick(Ctl(morvexlx::IDC_P1_CANCEL));
    });
    ASSERT_GT(frameWidth, 100);
    // Centring gives -20 for a screen 40 pixels narrower than the frame, and -100 for one 200
    // narrower, which is held at -50.
    for (int screen : {frameWidth - 40, frameWidth - 200, 100}) {
        SCOPED_TRACE(screen);
        SetSystemMetric(win::SM_CXSCREEN, static_cast<win::INT16>(screen));
        // The formula below gives no positive value here, so a measure step that did not run would
        // show.
        int left = 1000;
        Open([&] {
            ScriptCall("measure", [&] {
                win::face16::RECT r{};
                win::face16::GetWindowRect(Frame().frame, &r);
                left = r.left;
            });
            ScriptClick(Ctl(morvexlx::IDC_P1_CANCEL));
        });
        EXPECT_EQ(left, std::max((screen - frameWidth) / 2, -50));
    }
}

TEST_F(SettingsUi31, WithoutTheLanguageLibraryTheSettingsCancelAndStoreNothing) {
    // The language library's handle is part of the driver's start-up state, so the driver is freed
    // before the file goes and then loaded again without it. The new handle goes back into
    // driver_, which TearDown frees.
    win::FreeLibrary(this->driver_);
    this->remove("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL");
    this->driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(this->driver_, 32);
    const PrivateDevMode start = Current();
    PrivateDevMode in = start;
    in.dmFields = DM_COPIES;
    in.dmCopies = 7;
    // Passing a record makes Open add DM_MODIFY, and dmFields names the copies, so the 7 is
    // offered for merging; the starting count must come back instead. No script is given because
    // no window is to open.
    const SettingsRun run = Open(nullptr, &in);
    EXPECT_EQ(run.result, win::IDCANCEL);
    EXPECT_EQ(V(run.record.dmCopies), V(start.dmCopies));
    EXPECT_TRUE(run.changedLines.empty());
}

TEST_F(SettingsUi31, TheCaptionNamesThePrinterAndItsPortAndAboutShowsTheVersion) {
    std::string caption, version, date;
    int aboutResult = 0;
    Open([&] {
        ScriptCall("read the caption", [&] {
            char text[256] = {};
            win::GetWindowText(Frame().frame, text, sizeof text);
            caption = text;
        });
        ScriptClick(Ctl(morvexlx::IDC_P1_ABOUT));
        ScriptCall("read the About box", [&] {
            // Resolve(Win()) finds the window in front: the About box here, and the frame again
            // once OK has closed the box.
            const HWND box = Resolve(Win());
            char text[128] = {};
            win::GetWindowText(win::GetDlgItem(box, morvexlx::IDC_AB_NAME), text, sizeof text);
            version = text;
            win::GetWindowText(win::GetDlgItem(box, morvexlx::IDC_AB_COPYRIGHT), text, sizeof text);
            date = text;
        });
        ScriptClick(Ctl(win::IDOK));
        ScriptCall("back in the frame", [&] { aboutResult = Resolve(Win()) == Frame().frame; });
        ScriptClick(Ctl(morvexlx::IDC_P1_CANCEL));
    });
    // The caption is string 22101, the printer's name, string 22102 and the port, in that order.
    // Both texts are read from the library itself, so a change of their wording does not fail the
    // test.
    char before[128] = {}, between[128] = {};
    win::LoadString(gModule.startup.gLanguageLibrary, 22101, before, sizeof before);
    win::LoadString(gModule.startup.gLanguageLibrary, 22102, between, sizeof between);
    EXPECT_EQ(caption, std::string(before) + kDevice + between + kPort);
    EXPECT_EQ(version, "Version 1.0.9 for Windows 3.1 && Windows95");
    EXPECT_EQ(date, "25 Jun 98");
    EXPECT_EQ(aboutResult, 1);
}

// Texts of the language library at their longest (255 bytes): the caption
// keeps what fits its 255 characters, the hint line what fits a string slot.
TEST_F(SettingsUi31, LongestTextsAreCutToTheirBuffers) {
    win::FreeLibrary(this->driver_);
    std::string lib = this->read_file("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL");
    const std::string longest(255, 'x');
    for (WORD id : {WORD{22101}, WORD{22102}, WORD{22003}}) {
        // Each pass changes the image that the pass before left in lib, so the three long texts
        // end up together in one library.
        const auto changed = win::module::with_string(
            std::span(reinterpret_cast<const BYTE*>(lib.data()), lib.size()), id, longest);
        ASSERT_TRUE(changed);
        lib.assign(changed->begin(), changed->end());
    }
    this->plant("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL", lib);
    this->driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(this->driver_, 32);
    std::string caption, hint;
    Open([&] {
        ScriptMove(Ctl(morvexlx::IDC_P1_PAPER));
        ScriptCall("read", [&] {
            // Larger than the 255 characters expected, so a cut seen here is the driver's and not
            // this buffer's.
            char text[512] = {};
            win::GetWindowText(Frame().frame, text, sizeof text);
            caption = text;
            win::GetWindowText(win::GetDlgItem(Frame().pages[0], morvexlx::IDC_HINT), text, sizeof text);
            hint = text;
        });
        ScriptClick(Ctl(morvexlx::IDC_P1_CANCEL));
    });
    // The first text fills 223 characters, and the printer's name with the second text would take
    // the caption well past 255, so it ends there.
    EXPECT_EQ(caption.size(), 255u);
    EXPECT_EQ(caption.substr(0, 223), longest.substr(0, 223)) << "a string slot holds 223 characters";
    EXPECT_EQ(hint, std::string(223, 'x'));
}

// OK with bi-directional mode newly switched on adds the port driver line
// (once the user agrees); OK with it on from the start leaves SYSTEM.INI.
TEST_F(SettingsUi31, OkAddsThePortDriverLineOnlyWhenBidiIsNewlyOn) {
    this->plant("C:\\WINDOWS\\SYSTEM.INI", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\n");
    const SettingsRun first = Open([] {
        ScriptCall("bi-di on", [] { Edited().bBidi = 1; });
        ScriptClick(Ctl(morvexlx::IDC_P1_OK));
        ExpectBox(Match::Any(), Match::Any(), win::IDYES);  // add the line?
        ExpectBox(Match::Any(), Match::Any(), win::IDOK);   // restart Windows for it
    });
    EXPECT_EQ(first.result, win::IDOK);
    EXPECT_EQ(V(first.record.bBidi), 1);
    const std::string added = this->read_file("C:\\WINDOWS\\SYSTEM.INI");
    EXPECT_EQ(added, "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=bi-di.386\r\n\r\n");
    // The first OK left bi-directional mode on, so this run opens with it set. No box is expected,
    // and the file must match to the byte, without a second device line.
    const SettingsRun again = Open([] { ScriptClick(Ctl(morvexlx::IDC_P1_OK)); });
    EXPECT_EQ(again.result, win::IDOK);
    EXPECT_EQ(this->read_file("C:\\WINDOWS\\SYSTEM.INI"), added);
}

// ---- Windows 95: the sheet ----

void EditAndMarkChanged(std::int16_t copies) {
    // A property sheet enables Apply once a page reports a change. A direct write to the record
    // reports none, so the page is marked by hand.
    ScriptCall("the user edits", [copies] {
        Edited().dmCopies = copies;
        Edited().dmPrintQuality = -2;
        MarkPageChanged(Frame().currentPage, 1);
    });
}

TEST_F(SettingsUi95, ApplyThenCancelKeepsTheAppliedRecord) {
    const SettingsRun run = Open([] {
        EditAndMarkChanged(4);
        ScriptClick(Ctl(win::ID_APPLY_NOW));
        // This edit comes after Apply, so Cancel drops the 7 and keeps the 4. The result is IDOK
        // although the sheet was cancelled, because settings had been applied.
        EditAndMarkChanged(7);
        ScriptClick(Ctl(win::IDCANCEL));
    });
    EXPECT_EQ(run.result, win::IDOK);
    EXPECT_EQ(V(run.record.dmCopies), 4);
    EXPECT_EQ(V(run.record.dmPrintQuality), -4);
    EXPECT_EQ(V(run.record.wBaseQuality), -2);
    ASSERT_TRUE(run.printerData);
    EXPECT_EQ(V(run.printerData->dmCopies), 4);
    EXPECT_EQ(V(run.printerData->dmPrintQuality), -4);
}

TEST_F(SettingsUi95, CancelAloneIsCancelWithTheStartingRecord) {
    const PrivateDevMode start = Current();
    const SettingsRun run = Open([] {
        EditAndMarkChanged(7);
        ScriptClick(Ctl(win::IDCANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    EXPECT_EQ(V(run.record.dmCopies), V(start.dmCopies));
    ASSERT_TRUE(run.printerData);
    EXPECT_EQ(V(run.printerData->dmCopies), V(start.dmCopies));
}

TEST_F(SettingsUi95, ADoubleByteSystemGetsItsOwnPaperPage) {
    int width[2] = {};
    for (int dbcs : {0, 1}) {
        // The metric must be set before the settings open, since it decides which paper page is
        // built; its value, 0 or 1, also serves as the index into width.
        SetSystemMetric(win::SM_DBCSENABLED, static_cast<win::INT16>(dbcs));
        Open([&] {
            ScriptCall("measure", [&] {
                win::face16::RECT r{};
                win::face16::GetWindowRect(Frame().currentPage, &r);
                width[dbcs] = r.right - r.left;
            });
            ScriptClick(Ctl(win::IDCANCEL));
        });
    }
    EXPECT_GT(width[0], 0);
    EXPECT_GT(width[1], width[0]) << "template 5112 is set in a larger font";
}

TEST_F(SettingsUi95, WithoutCommctrlNothingIsStoredOrCopied) {
    const PrivateDevMode start = Current();
    this->remove("C:\\WINDOWS\\SYSTEM\\COMMCTRL.DLL");
    PrivateDevMode in = start;
    in.dmFields = DM_COPIES;
    in.dmCopies = 7;
    const SettingsRun run = Open(nullptr, &in);
    // Here a sheet that cannot open gives -1, not the IDCANCEL of the Windows 3.1 frame, and the
    // caller's record is left alone: dmSize keeps the zero it started with.
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(V(run.record.dmSize), 0) << "nothing copied out";
    ASSERT_TRUE(run.printerData);
    EXPECT_TRUE(ToBytes(*run.printerData) == ToBytes(*PrinterData()));
    EXPECT_EQ(V(run.printerData->dmCopies), V(start.dmCopies));
}

std::vector<win::HANDLE> g_pages;
// Plays the host's side of the AddPage callback: it collects the page handles in order and returns
// TRUE to accept each. The 77 given to the export must arrive unchanged.
win::BOOL16 TakePage(win::HANDLE page, win::LPARAM lParam) {
    EXPECT_EQ(lParam, 77);
    g_pages.push_back(page);
    return win::TRUE;
}

TEST_F(SettingsUi95, TheAddPageRoadHandsOutFourPagesAndFinishesOnTheRelease) {
    Current();
    auto* propSheet = Export<std::remove_pointer_t<win::ExtDeviceModePropSheetProc>>(
        "EXTDEVICEMODEPROPSHEET", win::driver_sig::EXTDEVICEMODEPROPSHEET);
    ASSERT_NE(propSheet, nullptr);
    struct Case {
        const char* what;
        bool show;
    };
    for (const Case c : {Case{"shown, edited, OK", true}, Case{"destroyed unseen", false}}) {
        SCOPED_TRACE(c.what);
        // Read anew for each case: the first one leaves 5 copies, so the second expects 5 and not
        // the count the test began with.
        const std::int16_t before = V(PrinterData()->dmCopies);
        g_pages.clear();
        EXPECT_EQ(propSheet(0, this->driver_, kDevice, kPort, 0, TakePage, 77), 1);
        ASSERT_EQ(g_pages.size(), 4u);
        if (c.show) {
            EditAndMarkChanged(5);
            ScriptClick(Ctl(win::IDOK));
            win::PROPSHEETHEADER h{};
            h.dwSize = win::kPropSheetHeaderSize16;
            h.nPages = 4;
            h.phpage = g_pages.data();
            h.pszCaption = "Printer";
            // Closing the sheet destroys its pages, so this branch releases none itself. The other
            // branch destroys them by hand, like a host that collects pages and then does not show
            // them.
            EXPECT_EQ(win::commctrl::PropertySheet(&h), 1);
        } else {
            for (win::HANDLE p : g_pages) win::commctrl::DestroyPropertySheetPage(p);
        }
        ASSERT_TRUE(PrinterData());
        EXPECT_EQ(V(PrinterData()->dmCopies), c.show ? 5 : before);
        EXPECT_EQ(V(PrinterData()->dmPrintQuality), -4);
    }
}

TEST_F(SettingsUi95, HelpForTheSheetAndItsControls) {
    const std::size_t first = HelpCalls().size();
    Open([] {
        ScriptClick(Ctl(win::IDHELP));          // PSN_HELP: the page's context
        // The click gives the control the focus, so that F1 asks about it.
        ScriptClick(Ctl(morvexlx::IDC_P1_COPIES));
        ScriptPress(win::VK_F1);                // WM_HELP for the control
        ScriptRightClick(Ctl(morvexlx::IDC_P1_PAPER));  // WM_CONTEXTMENU
        ScriptClick(Ctl(win::IDCANCEL));        // PSN_RESET closes the help
    });
    std::vector<DWORD> pairs;
    // The map is a flat list of id and context pairs closed by a pair of zeros; a single zero
    // within a pair does not end it.
    for (const DWORD* p = HelpIdMap; p[0] != 0 || p[1] != 0; p += 2) pairs.insert(pairs.end(), {p[0], p[1]});
    std::vector<std::string> seen;
    for (std::size_t i = first; i < HelpCalls().size(); ++i) {
        const HelpRecord& h = HelpCalls()[i];
        std::string line = h.file + " " + std::to_string(h.command);
        if (h.command == win::HELP_CONTEXT) line += " " + std::to_string(h.data);
        if (h.command == win::HELP_WM_HELP || h.command == win::HELP_CONTEXTMENU) {
            std::vector<DWORD> got;
            for (const auto& [id, context] : h.ids) got.insert(got.end(), {id, context});
            line += got == pairs ? " map" : " other ids";
        }
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"morvexa.hlp 1 33", "morvexa.hlp 12 map", "morvexa.hlp 10 map",
                                              "morvexa.hlp 2"}));
}

TEST_F(SettingsUi95, WithoutTheLanguageLibraryNothingIsStored) {
    const PrivateDevMode start = Current();
    win::FreeLibrary(this->driver_);
    this->remove("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL");
    this->driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(this->driver_, 32);
    const auto saved = ToBytes(*PrinterData());
    PrivateDevMode in = start;
    in.dmFields = DM_COPIES;
    in.dmCopies = 7;
    const SettingsRun run = Open(nullptr, &in);
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(V(run.record.dmSize), 0);
    EXPECT_TRUE(ToBytes(*run.printerData) == saved);
}

// ---- ADVANCEDSETUPDIALOG ----

template <class Fixture>
void RefusesBadRecords(Fixture& f) {
    auto* advanced = f.template Export<std::remove_pointer_t<win::AdvancedSetupDialogProc>>(
        "ADVANCEDSETUPDIALOG", win::driver_sig::ADVANCEDSETUPDIALOG);
    ASSERT_NE(advanced, nullptr);
    PrivateDevMode good = f.Current();
    PrivateDevMode old = good;
    old.dmSpecVersion = 0x0200;
    // The two calls that are given this record must leave it alone, which the zero dmSize at the
    // end confirms.
    PrivateDevMode out{};
    EXPECT_EQ(advanced(0, 0, nullptr, &out), -1);
    EXPECT_EQ(advanced(0, 0, &good, nullptr), -1);
    EXPECT_EQ(advanced(0, 0, &old, &out), -1);
    EXPECT_EQ(V(out.dmSize), 0);
}

TEST_F(SettingsUi31, AdvancedSetupRefusesNullOldAndBusyCalls) {
    RefusesBadRecords(*this);
    auto* advanced = Export<std::remove_pointer_t<win::AdvancedSetupDialogProc>>("ADVANCEDSETUPDIALOG",
                                                                               win::driver_sig::ADVANCEDSETUPDIALOG);
    PrivateDevMode in = Current(), out{};
    // A non-zero flag stands for settings that are already open, and as the record is a good one
    // the call is refused for that alone. The flag lives in the driver's global state, so it is
    // set back to 0.
    gModule.settings.gSettingsBusy = DM_PROMPT;
    EXPECT_EQ(advanced(0, 0, &in, &out), -1);
    gModule.settings.gSettingsBusy = 0;
}

TEST_F(SettingsUi95, AdvancedSetupRefusesNullAndOldRecords) { RefusesBadRecords(*this); }

// A 68-byte record of the public fields only, on the heap so that reading
// past it is caught: its public fields are merged into the printer's
// defaults, and nothing of the stored settings changes.
template <class Fixture>
void TakesAPublicOnlyRecord(Fixture& f, WORD okButton) {
    auto* advanced = f.template Export<std::remove_pointer_t<win::AdvancedSetupDialogProc>>(
        "ADVANCEDSETUPDIALOG", win::driver_sig::ADVANCEDSETUPDIALOG);
    ASSERT_NE(advanced, nullptr);
    const std::string iniBefore = f.Ini();
    PrivateDevMode pub{};
    SetText(pub.dmDeviceName, kDevice);
    pub.dmSpecVersion = 0x0300;
    // A size of 68 with dmDriverExtra left at 0 announces the public part alone, and the heap copy
    // below is cut to exactly that.
    pub.dmSize = 68;
    pub.dmFields = DM_COPIES;
    pub.dmCopies = 3;
    const DevModeBytes all = ToBytes(pub);
    std::vector<BYTE> in(all.begin(), all.begin() + 68);
    PrivateDevMode out{};
    // The frame and the sheet have different ids for their OK buttons, so the calling test names
    // the one to click.
    ScriptClick(Ctl(okButton));
    EXPECT_EQ(advanced(0, 0, in.data(), &out), win::IDOK);
    EXPECT_TRUE(IsValidDevMode(out));
    EXPECT_EQ(V(out.dmCopies), 3);
    EXPECT_EQ(f.Ini(), iniBefore);
}

// Another driver's record: its own private part follows the public one and
// is read no further than its sizes; its public fields are kept.
TEST_F(SettingsUi31, AdvancedSetupTakesAnotherDriversRecord) {
    auto* advanced = Export<std::remove_pointer_t<win::AdvancedSetupDialogProc>>("ADVANCEDSETUPDIALOG",
                                                                               win::driver_sig::ADVANCEDSETUPDIALOG);
    PrivateDevMode pub{};
    SetText(pub.dmDeviceName, kDevice);
    pub.dmSpecVersion = 0x030A;
    pub.dmDriverVersion = 0x0100;
    // 68 public bytes and 20 private ones make the 88 that the buffer is resized to below.
    pub.dmSize = 68;
    pub.dmDriverExtra = 20;
    pub.dmFields = DM_COPIES | DM_ORIENTATION;
    pub.dmCopies = 4;
    pub.dmOrientation = 2;
    const DevModeBytes all = ToBytes(pub);
    std::vector<BYTE> in(all.begin(), all.begin() + 68);
    in.resize(88, 0xEE);  // the other driver's own bytes
    PrivateDevMode out{};
    ScriptClick(Ctl(morvexlx::IDC_P1_OK));
    EXPECT_EQ(advanced(0, 0, in.data(), &out), win::IDOK);
    EXPECT_TRUE(IsValidDevMode(out));
    // The record handed back carries this driver's version, not the 0x0100 given, while the copies
    // and the orientation, both named in dmFields, come through.
    EXPECT_EQ(V(out.dmDriverVersion), kDriverVersion);
    EXPECT_EQ(V(out.dmCopies), 4);
    EXPECT_EQ(V(out.dmOrientation), 2);
}

TEST_F(SettingsUi31, AdvancedSetupTakesAPublicOnlyRecord) { TakesAPublicOnlyRecord(*this, morvexlx::IDC_P1_OK); }
TEST_F(SettingsUi95, AdvancedSetupTakesAPublicOnlyRecord) { TakesAPublicOnlyRecord(*this, win::IDOK); }

}  // namespace
}  // namespace morvexa::test
