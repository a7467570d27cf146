// Deleting fonts through the main dialog: the question, the keys, the files
// only when no other port of the driver still names them.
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

// The main dialog's caption, by which the script steps and FindWindow find it.
constexpr char kMain[] = "Varnock Font Installer";

class RemoveFontsTest : public kit::test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        for (const char* f : {"A", "B"}) {
            plant(std::string("C:\\VKFONTS\\") + f + ".PFM", kit::test::face_pfm(std::string("Face ") + f, 42));
            plant(std::string("C:\\VKFONTS\\") + f + ".USP", "font");
        }
    }
    // The default is empty, so an empty result means the key is gone from the section.
    std::string key(const char* section, const char* name) {
        char v[256] = "";
        GetProfileString(section, name, "", v, sizeof v);
        return v;
    }
};

TEST_F(RemoveFontsTest, KeysGoAndFilesOnlyWhenNoOtherPortNamesThem) {
    struct Case {
        const char* what;
        INT16 answer;
        bool other_port_holds_a;
        bool a_files_left, b_files_left;
        // Whether the keys go; it also decides the return value and what is left in the list.
        bool removed;
    };
    const std::vector<Case> cases = {
        {"Yes deletes the files", IDYES, false, false, false, true},
        {"Yes keeps files another port names", IDYES, true, true, false, true},
        {"No keeps every file", IDNO, false, true, true, true},
        {"Cancel does nothing", IDCANCEL, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"A", "B"}) {
            // Planted again for each case, because an earlier case may have deleted them.
            plant(std::string("C:\\VKFONTS\\") + f + ".PFM", kit::test::face_pfm(std::string("Face ") + f, 42));
            plant(std::string("C:\\VKFONTS\\") + f + ".USP", "font");
        }
        // Font A has its download file in its SoftFont value. Font B names its download file under
        // a key made of its PFM path, which is what marks it permanent, shown as "*" in the list.
        // Removing B must take both keys.
        std::string ini = kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.USP"},
                                                                   {"SoftFont2", "C:\\VKFONTS\\B.PFM"},
                                                                   {"C:\\VKFONTS\\B.PFM", "C:\\VKFONTS\\B.USP"}});
        if (c.other_port_holds_a)
            ini += kit::test::ini_section("MORVEXA,LPT2", {{"SoftFont7", "c:\\vkfonts\\a.pfm,C:\\VKFONTS\\A.USP"}});
        plant("C:\\WINDOWS\\WIN.INI", ini);
        // The steps are only queued here and run once call_installer opens the dialog, so their
        // order is the order of the user's actions.
        u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face A  10pt");
        // Ctrl adds this row to the selection; both fonts go in one removal with a single
        // question.
        u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "* Face B  10pt", u::kCtrl);
        u::ScriptClick(u::Ctl(feldlex::IDC_DELETE, kMain));
        u::ExpectBox(u::Match::Exact("Remove corresponding font file(s) from disk?"), u::Match::Exact("Remove fonts"),
                     MB_YESNOCANCEL | MB_ICONEXCLAMATION, c.answer);
        std::vector<std::string> left;
        // The list exists only while the dialog is open, so its rows are copied out by a step
        // between the deletion and the close, and checked after the call.
        u::ScriptCall("read", [&] {
            HWND d = FindWindow(nullptr, kMain);
            const int n = static_cast<int>(SendDlgItemMessage(d, feldlex::IDC_LEFT_LIST, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char t[128] = "";
                SendDlgItemMessage(d, feldlex::IDC_LEFT_LIST, LB_GETTEXT, static_cast<UINT16>(i),
                                   reinterpret_cast<LPARAM>(t));
                left.push_back(t);
            }
        });
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        if (!c.removed) u::ScriptClick(u::Ctl(IDOK, "Download options"));  // the permanent font is still there
        // 1 reports a change of the port's fonts; after Cancel it stays 0.
        EXPECT_EQ(call_installer(), c.removed ? 1 : 0);
        // Steps left over would mean that an expected box or dialog never came up.
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        EXPECT_EQ(key("MORVEXA,LPT1", "SoftFont1").empty(), c.removed);
        EXPECT_EQ(key("MORVEXA,LPT1", "SoftFont2").empty(), c.removed);
        EXPECT_EQ(key("MORVEXA,LPT1", "C:\\VKFONTS\\B.PFM").empty(), c.removed);
        // With Yes and LPT2 naming A, both files of A stay while both of B go.
        EXPECT_EQ(file_exists("C:\\VKFONTS\\A.PFM"), c.a_files_left);
        EXPECT_EQ(file_exists("C:\\VKFONTS\\A.USP"), c.a_files_left);
        EXPECT_EQ(file_exists("C:\\VKFONTS\\B.PFM"), c.b_files_left);
        EXPECT_EQ(file_exists("C:\\VKFONTS\\B.USP"), c.b_files_left);
        if (c.removed) {
            EXPECT_EQ(key("MORVEXA,LPT1", "IfwFonts"), "0");
            EXPECT_EQ(key("MORVEXA,LPT1", "SoftFonts"), "0");
            // The emptied list holds one row of notice text. Its first character is skipped, so
            // only the wording is compared.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].substr(1), "No fonts installed");
        }
    }
}

}  // namespace
