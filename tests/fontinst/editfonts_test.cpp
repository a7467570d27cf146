// Edit: the three ways a new face goes into a PFM, refused files left as they
// were, and dialog 6 over several fonts with "apply to all".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/editfonts.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;

constexpr char kMain[] = "Varnock Font Installer";

// Reads four bytes, low byte first. Each goes through uint8_t because a signed char above 0x7F
// would smear ones over the higher bytes, and the top byte is widened before its shift to stay out
// of an int's sign bit. The caller keeps at + 3 inside the string.
std::uint32_t get32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
// Overwrites four bytes in place, low byte first, and never grows the string: 0x105 is stored as
// 05 01 00 00.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// Follows the offset stored at byte 105 and reads up to the NUL; the offset must lie within the
// string.
std::string face_at(const std::string& b) { return std::string(b.c_str() + get32(b, 105)); }

class EditFontsTest : public kit::test::InstallerTest {};

TEST_F(EditFontsTest, TheNewFaceGoesInPlaceOverOrBehind) {
    // The face last in the file, as the PFMs built from download files have it.
    std::string plain = kit::test::face_pfm("Courier", 42);
    // "Courier" and its NUL take 8 bytes, so this cuts off whatever followed the face and makes it
    // the end of the file.
    plain.resize(get32(plain, 105) + 8);
    // The size at offset 2 has to follow the cut, since a stored size beyond the real one is
    // refused, as size_out shows below.
    put32(plain, 2, static_cast<std::uint32_t>(plain.size()));
    // The face in the middle: data of the file's own behind it.
    std::string middle = plain + std::string(10, '\x55');
    // The stored size now covers the ten extra bytes, which makes them part of the file that an
    // edit may not overwrite.
    put32(middle, 2, static_cast<std::uint32_t>(middle.size()));
    struct Case {
        const char* what;
        std::string bytes, name;
        // At the end of the file the face is resized in place: "Courier New" needs 12 bytes with
        // its NUL instead of 8, so +4, and "Cour" needs 5, so -3. In the middle a shorter name
        // fits the old room and changes nothing, while "Courier Wide" is appended with its NUL, 13
        // bytes.
        long size_change;    // of the file and of dfSize
        bool face_moves;     // dfFace becomes the old dfSize
    };
    const std::vector<Case> cases = {
        {"face ends the file, longer name", plain, "Courier New", 4, false},
        {"face ends the file, shorter name", plain, "Cour", -3, false},
        {"face in the middle, shorter name", middle, "Cour", 0, false},
        {"face in the middle, longer name", middle, "Courier Wide", 13, true},
        {"same name in other case: only the family", plain, "COURIER", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant("C:\\F\\X.PFM", c.bytes);
        ASSERT_TRUE(WritePfmEdit("C:\\F\\X.PFM", c.name, 0x30));
        const std::string after = read_file("C:\\F\\X.PFM");
        EXPECT_EQ(static_cast<long>(after.size()), static_cast<long>(c.bytes.size()) + c.size_change);
        EXPECT_EQ(get32(after, 2), after.size());
        // Names that differ only in case count as equal, so the old spelling "Courier" stays in
        // the file.
        EXPECT_EQ(face_at(after), c.name == "COURIER" ? "Courier" : c.name);
        // An appended face begins where the file used to end, which is the old value at offset 2.
        EXPECT_EQ(get32(after, 105), c.face_moves ? get32(c.bytes, 2) : get32(c.bytes, 105));
        // Byte 90 holds the family in its high four bits and the pitch in the low four; an edit
        // replaces the first and must keep the second.
        EXPECT_EQ(static_cast<std::uint8_t>(after[90]) & 0xF0, 0x30);
        EXPECT_EQ(static_cast<std::uint8_t>(after[90]) & 0x0F, static_cast<std::uint8_t>(c.bytes[90]) & 0x0F);
    }
    // Faces and sizes outside the file, and a file too short for a header:
    // refused before anything is written.
    std::string face_out = plain, size_out = plain;
    put32(face_out, 105, static_cast<std::uint32_t>(plain.size() + 5));
    put32(size_out, 2, static_cast<std::uint32_t>(plain.size() + 1));
    // The whole content is compared after each refusal, so a header changed before the check
    // failed would show.
    for (const std::string& bad : {face_out, size_out, plain.substr(0, 118)}) {
        plant("C:\\F\\BAD.PFM", bad);
        EXPECT_FALSE(WritePfmEdit("C:\\F\\BAD.PFM", "Other", 0x10));
        EXPECT_EQ(read_file("C:\\F\\BAD.PFM"), bad);
    }
}

TEST_F(EditFontsTest, ApplyToAllWritesTheLaterFontsWithoutTheDialog) {
    ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
    std::vector<kit::test::IniKey> keys;
    // All three PFMs have height 42 and therefore list as 10pt. Each key's value names the PFM
    // first and the download file second.
    for (int i = 1; i <= 3; ++i) {
        const std::string pfm = "C:\\VKFONTS\\F" + std::to_string(i) + ".PFM";
        plant(pfm, kit::test::face_pfm("Face" + std::to_string(i), 42));
        keys.push_back({"SoftFont" + std::to_string(i), pfm + ",C:\\VKFONTS\\F" + std::to_string(i) + ".USP"});
    }
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", keys));
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face1  10pt");
    // Ctrl adds to the selection; a plain click would drop Face1 again.
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face2  10pt", u::kCtrl);
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face3  10pt", u::kCtrl);
    u::ScriptClick(u::Ctl(feldlex::IDC_EDIT_FONTS, kMain));
    std::string description;
    u::ScriptType(u::Ctl(feldlex::IDC_FACE_NAME, "Edit"), "Shared");
    // Queued between the typing and the OK, so it proves that the description follows the typed
    // name before anything is confirmed.
    u::ScriptCall("description", [&] {
        char t[128] = "";
        GetDlgItemText(FindWindow(nullptr, "Edit"), feldlex::IDC_DESCRIPTION, t, sizeof t);
        description = t;
    });
    u::ScriptClick(u::Ctl(feldlex::IDC_SWISS, "Edit"));
    u::ScriptClick(u::Ctl(feldlex::IDC_APPLY_ALL, "Edit"));
    // A single OK serves all three fonts; no later step addresses the Edit dialog.
    u::ScriptClick(u::Ctl(IDOK, "Edit"));
    std::vector<std::string> left;
    bool edit_gone = false;
    // The list has to be read before the Cancel step below, as the window is gone once
    // call_installer returns.
    u::ScriptCall("read", [&] {
        HWND d = FindWindow(nullptr, kMain);
        edit_gone = FindWindow(nullptr, "Edit") == 0;
        const int n = static_cast<int>(SendDlgItemMessage(d, feldlex::IDC_LEFT_LIST, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char t[128] = "";
            SendDlgItemMessage(d, feldlex::IDC_LEFT_LIST, LB_GETTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(t));
            left.push_back(t);
        }
    });
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 1);
    // A dialog that never opened would leave its steps in the queue, so zero shows that the
    // session ran to its end.
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_EQ(description, "  Shared  10pt");
    EXPECT_TRUE(edit_gone);
    EXPECT_EQ(left, (std::vector<std::string>{"  Shared  10pt", "  Shared  10pt", "  Shared  10pt"}));
    for (int i = 1; i <= 3; ++i) {
        const std::string b = read_file("C:\\VKFONTS\\F" + std::to_string(i) + ".PFM");
        EXPECT_EQ(face_at(b), "Shared");
        // The Swiss button stands for family 0x20, which must reach the two later files as well as
        // the one shown in the dialog.
        EXPECT_EQ(static_cast<std::uint8_t>(b[90]) & 0xF0, 0x20);
    }
}

TEST_F(EditFontsTest, ANewIdTakenByAnotherFontMovesThatFontAfterDialogEighteen) {
    ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
    for (int i = 1; i <= 2; ++i)
        plant("C:\\VKFONTS\\F" + std::to_string(i) + ".PFM", kit::test::face_pfm("Face" + std::to_string(i), 42));
    plant("C:\\WINDOWS\\WIN.INI",
          kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\F1.PFM,C:\\VKFONTS\\F1.USP"},
                                                  {"SoftFont2", "C:\\VKFONTS\\F2.PFM,C:\\VKFONTS\\F2.USP"}}));
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), "  Face1  10pt");
    u::ScriptClick(u::Ctl(feldlex::IDC_EDIT_FONTS, kMain));
    // Zero is refused with a message, and the Edit dialog stays open for the second attempt.
    u::ScriptType(u::Ctl(feldlex::IDC_FONT_ID, "Edit"), "0");
    u::ScriptClick(u::Ctl(IDOK, "Edit"));
    u::ExpectBox(u::Match::Exact("The ID must be greater than zero."), u::Match::Exact("Invalid ID value"), IDOK);
    // ID 2 belongs to Face2 as SoftFont2, which brings up the duplicate dialog.
    u::ScriptType(u::Ctl(feldlex::IDC_FONT_ID, "Edit"), "2");
    u::ScriptClick(u::Ctl(IDOK, "Edit"));
    std::string other;
    u::ScriptCall("dialog 18", [&] {
        char t[128] = "";
        GetDlgItemText(GetActiveWindow(), feldlex::IDC_DUPLICATE_FONT, t, sizeof t);
        other = t;
    });
    u::ScriptClick(u::Ctl(IDOK));
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 1);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_EQ(other, "  Face2  10pt");
    // GetProfileString fills in the default "" for a missing key, so an empty result below means
    // that the key is gone.
    char v[128];
    GetProfileString("MORVEXA,LPT1", "SoftFont2", "", v, sizeof v);
    // Face1 takes number 2, Face2 moves on to the free number 3, and number 1 is vacated. Both
    // file pairs travel unchanged.
    EXPECT_STREQ(v, "C:\\VKFONTS\\F1.PFM,C:\\VKFONTS\\F1.USP");
    GetProfileString("MORVEXA,LPT1", "SoftFont3", "", v, sizeof v);
    EXPECT_STREQ(v, "C:\\VKFONTS\\F2.PFM,C:\\VKFONTS\\F2.USP");
    GetProfileString("MORVEXA,LPT1", "SoftFont1", "", v, sizeof v);
    EXPECT_STREQ(v, "");
}

}  // namespace
