// Property sheets of COMMCTRL.DLL, loaded by name as programs load it: lazy
// pages, the KILLACTIVE veto, PSN_APPLY to created pages only, RESET, the
// Apply button, release callbacks, record sizes.
#include "platform/commctrl/commctrl.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;
using module::CLASS_BUTTON;
using module::CLASS_EDIT;

namespace {

// The sheet functions as found in the loaded library. The pointers are good only while h stays
// loaded, so nothing may call them after TearDown.
struct Lib {
    HINSTANCE h = 0;
    PropertySheetProc sheet = nullptr;
    CreatePropertySheetPageProc create = nullptr;
    DestroyPropertySheetPageProc destroy = nullptr;
};

bool g_veto = false;     // page 0 refuses to be left
int g_apply_answer = 0;  // what page 1 answers PSN_APPLY

std::string code_name(UINT16 c) {
    switch (c) {
        case PSN_SETACTIVE: return "setactive";
        case PSN_KILLACTIVE: return "killactive";
        case PSN_APPLY: return "apply";
        case PSN_RESET: return "reset";
        case PSN_HELP: return "help";
        // A code with no name is logged as its number, so an unexpected notification shows up as a
        // mismatch.
        default: return std::to_string(c);
    }
}

BOOL16 PageProc(HWND h, UINT16 msg, UINT16, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* p = reinterpret_cast<const PROPSHEETPAGE*>(lp);
            Log().push_back("init page " + std::to_string(p->lParam));
            // Only WM_INITDIALOG carries the page record, so its lParam, the page's index, is kept
            // in the window. The WM_NOTIFY branch reads it back to know which page is speaking.
            SetWindowLong(h, DWL_USER, p->lParam);
            return TRUE;
        }
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<const NMHDR*>(lp);
            LONG_PTR page = GetWindowLong(h, DWL_USER);
            // idFrom is expected to be 0. Any other value adds a suffix that makes the log
            // comparison fail.
            Log().push_back(code_name(nm->code) + " " + std::to_string(page) + (nm->idFrom == 0 ? "" : " idFrom?"));
            LONG_PTR answer = 0;
            if (nm->code == PSN_KILLACTIVE && page == 0 && g_veto) answer = TRUE;
            if (nm->code == PSN_APPLY && page == 1) answer = g_apply_answer;
            // A dialog procedure's return value says only whether it handled the message, so the
            // real answer goes through DWL_MSGRESULT. Writing it each time, 0 included, keeps an
            // earlier refusal from being read again.
            SetWindowLong(h, DWL_MSGRESULT, answer);
            return TRUE;
        }
        case WM_COMMAND:
            // Typing in the page's edit reports the page as changed to the sheet, its parent,
            // which enables Apply.
            if (HIWORD(lp) == EN_CHANGE) SendMessage(GetParent(h), PSM_CHANGED, h, 0);
            return TRUE;
        default: return FALSE;
    }
}

std::vector<std::string> g_released;
UINT16 Release(HWND, UINT16 msg, PROPSHEETPAGE* p) {
    // Releases go to a list of their own, so the tests can check them apart from the
    // notifications. The nonzero result matters for the create callback, where 0 would refuse the
    // page.
    if (msg == PSPCB_RELEASE) g_released.push_back("release " + std::to_string(p->lParam));
    return 1;
}

class SheetTest : public Dialog95Test {
protected:
    void SetUp() override {
        Dialog95Test::SetUp();
        ASSERT_TRUE(module::install_system_files());
        lib.h = LoadLibrary("COMMCTRL.DLL");
        ASSERT_GE(lib.h, 32);
        lib.sheet = module::get_proc<INT16(const PROPSHEETHEADER*)>(lib.h, "PropertySheet", commctrl_sig::PropertySheet);
        lib.create = module::get_proc<HPROPSHEETPAGE(const PROPSHEETPAGE*)>(lib.h, "CreatePropertySheetPage",
                                                                             commctrl_sig::CreatePropertySheetPage);
        lib.destroy = module::get_proc<BOOL16(HPROPSHEETPAGE)>(lib.h, "DestroyPropertySheetPage",
                                                               commctrl_sig::DestroyPropertySheetPage);
        ASSERT_TRUE(lib.sheet && lib.create && lib.destroy);
        auto t = dialog({item(CLASS_EDIT, 100, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 80, 12)}, "Page");
        // A page lives inside the sheet, so its template must be a child window. The captions set
        // in the loop become the tab labels, and the three blocks differ in nothing else.
        t.style = WS_CHILD | DS_SETFONT;
        for (int i = 0; i < 3; ++i) {
            t.caption = module::NameOrOrdinal::of("Tab " + std::to_string(i));
            blocks[i] = block_of(t);
        }
        // These are globals and outlive a test, so each test starts by clearing what the last one
        // left.
        g_veto = false;
        g_apply_answer = 0;
        g_released.clear();
    }
    void TearDown() override {
        // The page records point into these blocks, so they are freed after the test body, when
        // its sheets have closed. The fixture's base is torn down last.
        for (HGLOBAL b : blocks) GlobalFree(b);
        if (lib.h >= 32) FreeLibrary(lib.h);
        Dialog95Test::TearDown();
    }
    PROPSHEETPAGE page(int i) {
        PROPSHEETPAGE p{};
        p.dwSize = kPropSheetPageSize16;
        // The first flag makes the sheet take the template from pResource in memory instead of
        // loading it by name. The second makes it call pfnCallback.
        p.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
        p.hInstance = 0x100;
        p.pResource = GlobalLock(blocks[i]);
        GlobalUnlock(blocks[i]);
        p.pfnDlgProc = PageProc;
        p.lParam = i;
        p.pfnCallback = Release;
        return p;
    }
    INT16 show(std::vector<PROPSHEETPAGE>& pages) {
        PROPSHEETHEADER ph{};
        ph.dwSize = kPropSheetHeaderSize16;
        // The first flag says ppsp holds an array of page records. The second adds "Properties" to
        // the caption, so the window is "Printer Properties", the title the scripts look for.
        ph.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
        ph.pszCaption = "Printer";
        ph.nPages = static_cast<UINT16>(pages.size());
        ph.ppsp = pages.data();
        return lib.sheet(&ph);
    }
    Lib lib;
    HGLOBAL blocks[3] = {};
};

HWND sheet() { return user::Resolve(user::Win("Printer Properties")); }

TEST_F(SheetTest, PagesAreCreatedLazilyTheVetoKeepsAPageAndOnlyCreatedPagesApply) {
    std::vector<PROPSHEETPAGE> pages = {page(0), page(1), page(2)};
    user::ScriptCall("veto on", [] {
        // Nothing has been typed yet, so Apply is disabled here. It is enabled in the later step,
        // after the edit has sent EN_CHANGE.
        Log().push_back("apply enabled " + std::to_string(IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW))));
        g_veto = true;
    });
    user::ScriptSheetTab("Printer Properties", 1);
    user::ScriptCall("veto off", [] {
        Log().push_back(user::DumpWindows(sheet()).find("\"Tab 1\" (not created)") != std::string::npos ? "tab 1 not created" : "tab 1 created");
        g_veto = false;
    });
    user::ScriptSheetTab("Printer Properties", 1);
    user::ScriptType(user::Ctl(100, "Printer Properties"), "x");  // the page marks the sheet changed
    user::ScriptCall("apply state", [] {
        Log().push_back("apply enabled " + std::to_string(IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW))));
    });
    // Enter works as OK: the active page 1 is asked to let go, then pages 0 and 1 apply. Page 2
    // was never shown, so it has no window to notify, yet its record is still released.
    user::ScriptPress(VK_RETURN);
    EXPECT_EQ(show(pages), 1);
    std::vector<std::string> want = {"init page 0", "setactive 0", "apply enabled 0",
                                     "killactive 0",  // vetoed: page 1 is not created
                                     "tab 1 not created", "killactive 0", "init page 1", "setactive 1", "apply enabled 1",
                                     "killactive 1", "apply 0", "apply 1"};
    EXPECT_EQ(Log(), want);
    // Every page is released once, the unshown one too.
    EXPECT_EQ(g_released, (std::vector<std::string>{"release 0", "release 1", "release 2"}));
}

TEST_F(SheetTest, AnInvalidApplyKeepsTheSheetAndCancelResetsCreatedPages) {
    std::vector<PROPSHEETPAGE> pages = {page(0), page(1), page(2)};
    g_apply_answer = PSNRET_INVALID;
    // Visiting page 1 and going back creates it while leaving page 0 active. The refusal therefore
    // comes from a page out of sight, and the sheet must bring it forward, seen as the second
    // "setactive 1".
    user::ScriptSheetTab("Printer Properties", 1);
    user::ScriptSheetTab("Printer Properties", 0);
    user::ScriptPress(VK_RETURN);  // page 1 refuses: the sheet stays, on page 1
    user::ScriptCall("still open", [] { Log().push_back(sheet() ? "open" : "closed"); });
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(show(pages), 0);
    std::vector<std::string> want = {"init page 0", "setactive 0", "killactive 0", "init page 1", "setactive 1",
                                     "killactive 1", "setactive 0", "killactive 0", "apply 0", "apply 1",
                                     "setactive 1", "open", "reset 0", "reset 1"};
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(g_released.size(), 3u);
}

TEST_F(SheetTest, BadRecordsFailAndPageHandlesAreAccepted) {
    std::vector<PROPSHEETPAGE> pages = {page(0)};
    // A size other than the expected one is refused by both entry points, each with its own
    // failure value: -1 from the sheet and 0 from the page maker.
    pages[0].dwSize = 40;
    EXPECT_EQ(show(pages), -1);
    EXPECT_EQ(lib.create(&pages[0]), 0);
    // The page record is made valid again, so the next failure can come only from the header's
    // size.
    pages[0].dwSize = kPropSheetPageSize16;
    PROPSHEETHEADER ph{};
    ph.dwSize = 36;
    ph.nPages = 1;
    ph.ppsp = pages.data();
    ph.dwFlags = PSH_PROPSHEETPAGE;
    EXPECT_EQ(lib.sheet(&ph), -1);
    // Handles made first, as EXTDEVICEMODEPROPSHEET's caller passes them.
    HPROPSHEETPAGE hp[2] = {lib.create(&pages[0]), 0};
    PROPSHEETPAGE second = page(1);
    hp[1] = lib.create(&second);
    ASSERT_TRUE(hp[0] && hp[1]);
    ph.dwSize = kPropSheetHeaderSize16;
    // Without PSH_PROPSHEETPAGE the sheet reads phpage as an array of handles instead of page
    // records.
    ph.dwFlags = 0;
    ph.pszCaption = "Printer";
    ph.phpage = hp;
    ph.nPages = 2;
    user::ScriptPress(VK_ESCAPE);
    EXPECT_EQ(lib.sheet(&ph), 0);
    // Two releases and no more: the refused calls above released nothing.
    EXPECT_EQ(g_released, (std::vector<std::string>{"release 0", "release 1"}));
    EXPECT_FALSE(lib.destroy(hp[0]));  // the sheet destroyed them
}

class SheetOn31Test : public DialogTest {};

TEST_F(SheetOn31Test, CommctrlIsAbsentOnWindows31) {
    // The system files must install first, so that the failed load below comes from the Windows
    // version and not from a missing setup.
    ASSERT_TRUE(module::install_system_files());
    EXPECT_LT(LoadLibrary("COMMCTRL.DLL"), 32);
}

}  // namespace
