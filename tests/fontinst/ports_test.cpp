// Copy Fonts to New Port through the main dialog with scripted input only:
// dialog 5's choice, a move with its new id on the target, a copy with the
// replace question, and the ports on offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"

namespace {

using namespace win;
namespace u = win::user;

// Drives the transfer of fonts between two ports and checks the outcome in WIN.INI. Each test
// plants a [ports] list with the sections it needs, queues the clicks, and then lets
// call_installer() run the dialogs through them. The main dialog opens the port dialog, whose
// choice decides where a later move or copy goes. The profile keys are read after the call has
// returned, and the returned number tells how often the change counter was raised.
constexpr char kMain[] = "Varnock Font Installer";
constexpr char kChoose[] = "Copy Fonts to New Port";

class PortsTest : public kit::test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        // The four faces differ in name alone, so a test can tell the fonts apart by their list
        // texts, such as "Face A  10pt".
        for (const char* f : {"A", "B", "C", "D"})
            plant(std::string("C:\\VKFONTS\\") + f + ".PFM", kit::test::face_pfm(std::string("Face ") + f, 42));
    }
    // A missing key and an empty one both come back as an empty string, so a check against ""
    // means that no font is recorded there.
    std::string key(const char* section, const char* name) {
        char v[256] = "";
        GetProfileString(section, name, "", v, sizeof v);
        return v;
    }
    // Gives three fixed ports and, after them, count made-up ones named from PORT0: upwards.
    std::string ports(int count = 0) {
        std::vector<kit::test::IniKey> keys = {{"LPT1:", ""}, {"LPT2:", ""}, {"FILE:", ""}};
        for (int i = 0; i < count; ++i) keys.push_back({"PORT" + std::to_string(i) + ":", ""});
        return kit::test::ini_section("ports", keys);
    }
    // Queues the steps without running them. The button comes first because the list it selects
    // from belongs to the dialog that the button opens.
    void choose(const std::string& port) {
        u::ScriptClick(u::Ctl(feldlex::IDC_COPY_PORT, kMain));
        u::ScriptSelect(u::Ctl(feldlex::IDC_PORT_LIST, kChoose), port);
        u::ScriptClick(u::Ctl(IDOK, kChoose));
    }
};

TEST_F(PortsTest, AMoveTakesTheNextFreeIdOnTheTargetAndLeavesNothingBehind) {
    plant("C:\\WINDOWS\\WIN.INI",
          ports() + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont3", "C:\\VKFONTS\\A.PFM"},
                                                           {"C:\\VKFONTS\\A.PFM", "C:\\VKFONTS\\A.USP"}}) +
              kit::test::ini_section("MORVEXA,LPT2", {{"SoftFont1", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.USP"},
                                                      {"SoftFont2", "C:\\VKFONTS\\C.PFM,C:\\VKFONTS\\C.USP"},
                                                      {"SoftFont3", "C:\\VKFONTS\\D.PFM,C:\\VKFONTS\\D.USP"}}));
    std::vector<std::string> offered;
    // Queued by hand instead of through choose(), because the list has to be read between the
    // opening of the dialog and the selection.
    u::ScriptClick(u::Ctl(feldlex::IDC_COPY_PORT, kMain));
    u::ScriptCall("offered", [&] {
        HWND d = FindWindow(nullptr, kChoose);
        const int n = static_cast<int>(SendDlgItemMessage(d, feldlex::IDC_PORT_LIST, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char t[64] = "";
            SendDlgItemMessage(d, feldlex::IDC_PORT_LIST, LB_GETTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(t));
            offered.push_back(t);
        }
    });
    u::ScriptSelect(u::Ctl(feldlex::IDC_PORT_LIST, kChoose), "LPT2:");
    u::ScriptClick(u::Ctl(IDOK, kChoose));
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "* Face A  10pt");
    u::ScriptClick(u::Ctl(feldlex::IDC_MOVE, kMain));
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 2);  // two raises for a move
    // LPT1: is missing from the offer, being the port the fonts come from.
    EXPECT_EQ(offered, (std::vector<std::string>{"LPT2:", "FILE:"}));  // in [ports] order
    // Ids 1 to 3 are taken on LPT2, so the font that was 3 on LPT1 becomes 4. The source had the
    // download file under a separate key; the target gets both paths in one value, and the two
    // source keys must both go.
    EXPECT_EQ(key("MORVEXA,LPT2", "SoftFont4"), "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP");
    EXPECT_EQ(key("MORVEXA,LPT1", "SoftFont3"), "");
    EXPECT_EQ(key("MORVEXA,LPT1", "C:\\VKFONTS\\A.PFM"), "");
    // The counts follow the move: 3 + 1 on the target and 1 - 1 on the source.
    EXPECT_EQ(key("MORVEXA,LPT2", "SoftFonts"), "4");
    EXPECT_EQ(key("MORVEXA,LPT1", "SoftFonts"), "0");
}

TEST_F(PortsTest, ACopyAsksOnceBeforeReplacingAndKeepsTheSource) {
    plant("C:\\WINDOWS\\WIN.INI",
          ports() + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP"},
                                                           {"SoftFont2", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.USP"}}) +
              kit::test::ini_section("MORVEXA,LPT2", {{"SoftFont6", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP"},
                                                      {"SoftFont7", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.USP"}}));
    choose("LPT2:");
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face A  10pt");
    // Ctrl adds Face B to the selection; a plain click would drop Face A, and the copy would then
    // carry one font.
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face B  10pt", u::kCtrl);
    u::ScriptClick(u::Ctl(feldlex::IDC_COPY, kMain));
    // Two fonts clash but one box is expected, so the single answer has to cover both. The steps
    // left are checked later to prove that the box came.
    u::ExpectBox(u::Match::Exact("Replace existing fonts with the same names?"), u::Match::Exact(kMain), IDYES);
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 1);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    // The target ids stay; the source keeps its fonts.
    EXPECT_EQ(key("MORVEXA,LPT2", "SoftFont6"), "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP");
    EXPECT_EQ(key("MORVEXA,LPT2", "SoftFont7"), "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.USP");
    // Id 1 is free on the target, and a copy added beside the old entry could have landed there.
    // Empty means that the fonts were replaced under 6 and 7 instead.
    EXPECT_EQ(key("MORVEXA,LPT2", "SoftFont1"), "");
    EXPECT_EQ(key("MORVEXA,LPT1", "SoftFont1"), "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP");
    EXPECT_EQ(key("MORVEXA,LPT1", "SoftFont2"), "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.USP");
}

TEST_F(PortsTest, ThePortsOnOffer) {
    // Only the current port under its spellings: the box, no dialog.
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("ports", {{"LPT1:", ""}, {"LPT1.DOS", ""}}));
    // LPT1: and LPT1.DOS count as one port, so nothing remains to choose from and the click leads
    // straight to the box.
    u::ScriptClick(u::Ctl(feldlex::IDC_COPY_PORT, kMain));
    u::ExpectBox(u::Match::Exact("There are no other ports."), u::Match::Exact("Cannot copy between ports"), IDOK);
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 0);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    // Starts the second part with an empty script, so that a step left by the first cannot act on
    // its dialogs.
    u::ClearScript();
    // A hundred ports: the first 64 others are offered; Cancel keeps the dialog as it was.
    plant("C:\\WINDOWS\\WIN.INI", ports(100));
    // No list count can be -1, so the value shows whether the counting step ran at all.
    int offered = -1;
    u::ScriptClick(u::Ctl(feldlex::IDC_COPY_PORT, kMain));
    u::ScriptCall("count", [&] {
        offered = static_cast<int>(
            SendDlgItemMessage(FindWindow(nullptr, kChoose), feldlex::IDC_PORT_LIST, LB_GETCOUNT, 0, 0));
    });
    u::ScriptClick(u::Ctl(IDCANCEL, kChoose));
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 0);
    // There are 3 + 100 ports in the section, 102 without the current one, and the offer stops at
    // 64. Cancelling raises no counter, hence the result of 0.
    EXPECT_EQ(offered, 64);
}

}  // namespace
