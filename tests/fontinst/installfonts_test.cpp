// Installing source fonts through the main dialog with scripted input only:
// Add Fonts on a package, the fonts selected, Add; disk swaps remap the
// removable drive; state from WIN.INI, the files and the lists.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/registry.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"
#include "tests/support/szdd.h"
#include "tests/fontinst_pfm/tfm_writer.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;
namespace fs = std::filesystem;

// Each test plants a font package, queues a complete user session and then runs it with call().
// add_all queues the steps up to the start of the copy and finish queues the final snapshot and
// Cancel, so expected message boxes and disk swaps must be queued between the two. Nothing happens
// on screen until call(), and variables captured by queued steps have to live until it returns.
// The results are then read from WIN.INI, the target files and the snapshot. A test that runs
// several sessions clears the script between them.
constexpr char kMain[] = "Varnock Font Installer";

// Only the height varies, which gives each font its own bytes and lets a copied file be told from
// another.
std::string soft_font(int height) {
    kit::test::SoftFontSpec s;
    s.descriptor_size = 64;
    s.baseline = 39;
    s.cell_height = 50;
    s.spacing = 0;
    s.pitch = 120;
    s.height = static_cast<std::uint16_t>(height);
    s.typeface = 5;
    s.glyphs = kit::test::rectangle_glyphs('A', 'Z');
    return kit::test::build_soft_font(s);
}

std::string pfm(const std::string& face, int pix) { return kit::test::face_pfm(face, pix); }

// Copies of the window contents, taken while the main dialog is open; its controls can't be asked
// after call().
struct Seen {
    std::vector<std::string> left, right;
    std::string status;
};

class InstallFontsTest : public kit::test::InstallerTest {
protected:
    void SetUp() override {
        // The base fixture comes first: it sets up the tree into which the library is installed
        // and the drive mapped.
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        disk1_ = map_drive('A', true);
        // A host directory beside the one for C:, not mapped to a drive letter yet. Tests fill it
        // through the host file system and map it as A: when the disk is to be changed.
        disk2_ = base_dir() / "disk2";
        fs::create_directories(disk2_);
        // Creates the font directory, so that accepting the proposed path finds it there.
        plant("C:\\VKFONTS\\KEEP", "");
    }
    fs::path base_dir() const { return host_path("C:\\").parent_path(); }
    INT16 call() { return call_installer(); }
    static std::vector<std::string> items(HWND d, INT16 id) { return kit::test::ListBoxItems(d, id); }
    // Only queues the reading; out is filled during call() and must still exist then.
    void snapshot(Seen* out) {
        u::ScriptCall("read", [out] {
            HWND d = FindWindow(nullptr, kMain);
            out->left = items(d, feldlex::IDC_LEFT_LIST);
            out->right = items(d, feldlex::IDC_RIGHT_LIST);
            char t[256] = "";
            GetDlgItemText(d, feldlex::IDC_STATUS, t, sizeof t);
            out->status = t;
        });
    }
    // Add Fonts on `source`, every listed font selected, Add, the font
    // directory accepted as proposed.
    void add_all(const std::string& source, const std::vector<std::string>& listed) {
        u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));
        u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), source);
        u::ScriptClick(u::Ctl(IDOK));
        // The first pick is a plain click that starts a new selection, and the later ones hold
        // Ctrl to extend it.
        for (std::size_t i = 0; i < listed.size(); ++i)
            u::ScriptSelect(u::Ctl(feldlex::IDC_RIGHT_LIST, kMain), listed[i], i ? u::kCtrl : 0);
        u::ScriptClick(u::Ctl(feldlex::IDC_MOVE, kMain));
        u::ScriptClick(u::Ctl(IDOK));  // dialog 8 with C:\VKFONTS
    }
    // Has to be the last thing queued, because Cancel closes the main dialog and lets call()
    // return.
    void finish(Seen* seen) {
        snapshot(seen);
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    }
    // The section is built from the module and port that call_installer passes by default. A
    // missing key reads as an empty string.
    std::string key(const std::string& name) {
        char v[256] = "";
        GetProfileString("MORVEXA,LPT1", name.c_str(), "", v, sizeof v);
        return v;
    }
    fs::path disk1_, disk2_;
};

// An AutoFont package: GLUE.TXT lists a cartridge, which is listed and
// installed as a PCM built from its TFM metrics; a PCL font of the list is
// offered in typeface mode only.
TEST_F(InstallFontsTest, AutoFontCartridgesAreBuiltFromTheirMetrics) {
    // UNIV.TFM and UNIVBI.SFS are named but not planted, so the cartridge must be listed and
    // installed without them.
    plant("C:\\SRC\\GLUE.TXT",
          "[Cartridge]\r\n{ TMSCART Times Cartridge }\r\n/class B\r\nFONT\r\n/class B\r\n/orient P\r\n"
          "/symset 8U\r\n/symset 10U\r\n/ptsize 10 12\r\n/tfm TMS.TFM\r\n[PCL fonts]\r\n{O}\r\nFONT Corvina\r\n"
          "/symset 9U\r\n/weight 180\r\n/slant 1\r\n/tfm UNIV.TFM\r\n/font file UNIVBI.SFS\r\n/resource 40000\r\n");
    kit::test::TfmWriter tms = kit::test::Corvina(false);
    tms.ratio(406, 1000, 72307);
    // Supplies the symbol set 8U that the cartridge entry asks for.
    tms.symbol_set("Roman-8", "8U", {0, 1, 2, 3});
    plant("C:\\SRC\\TMS.TFM", tms.bytes());
    // The byte \xA9 precedes a cartridge's name, where soft fonts are listed with two spaces.
    add_all("C:\\SRC", {"\xA9 Times Cartridge"});
    Seen seen;
    finish(&seen);
    EXPECT_EQ(call(), 1);
    // The file name is CRT followed by the first five letters of TMSCART, which fills the eight
    // characters of a DOS name.
    EXPECT_EQ(key("Cartridge101"), "C:\\VKFONTS\\CRTTMSCA.PCM") << ini();
    const std::string pcm = read_file("C:\\VKFONTS\\CRTTMSCA.PCM");
    // Without this check a file shorter than 16 bytes would make substr throw instead of failing
    // with a clear message.
    ASSERT_GE(pcm.size(), 16u);
    // The name has 15 letters, so the 16 bytes compared include its terminating NUL.
    EXPECT_EQ(pcm.substr(16, 16), std::string("Times Cartridge") + '\0');
    EXPECT_EQ(seen.left, std::vector<std::string>{"\xA9 Times Cartridge"});
    EXPECT_EQ(seen.right, std::vector<std::string>{});
}

TEST_F(InstallFontsTest, DiskByDiskWithOnePromptPerMissingDisk) {
    plant("A:\\DISK1.LBL", "");
    // The number before a file name refers to the DRIVE line with the label file of that disk.
    // Times 12 stands first but lies on disk two, while Times 10 can be copied from the disk
    // already inserted. Times 14 names no PFM.
    plant("A:\\FINSTALL.DIR",
          "DRIVE 1 = DISK1.LBL, Disk one\r\n"
          "DRIVE 2 = DISK2.LBL, Disk two\r\n"
          "FAMILY \"Times\" {\r\n"
          "  \"Times 12\" = P, 2:TR120RPN.USP, 2:TR120RPN.PFM\r\n"
          "  \"Times 10\" = P, 1:TR100RPN.USP, 1:TR100RPN.PFM\r\n"
          "  \"Times 14\" = P, 2:TR140RPN.USP\r\n"
          "}\r\n");
    plant("A:\\TR100RPN.USP", soft_font(167));
    plant("A:\\TR100RPN.PFM", pfm("Tms Rmn", 42));
    // The second disk, compressed copies among its files.
    const std::string f12 = soft_font(200), f14 = soft_font(233);
    {
        // Writes to the host directory because A: still shows disk one; binary mode keeps line-end
        // translation out of the font data.
        auto put = [&](const char* name, const std::string& bytes) {
            std::ofstream(disk2_ / name, std::ios::binary) << bytes;
        };
        put("DISK2.LBL", "");
        // The compressed copy keeps its plain .USP name, so the name gives no hint that it has to
        // be expanded.
        put("TR120RPN.USP", kit::test::szdd_compress(f12));
        put("TR120RPN.PFM", pfm("Tms Rmn", 50));
        put("TR140RPN.USP", f14);
    }
    add_all("A:\\", {"  Times 10", "  Times 12", "  Times 14"});
    u::ExpectBox(u::Match::Exact("Please insert Disk two into drive A"), u::Match::Exact("Change disks"),
                 MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK);  // the disk is still the first: asked again
    // Runs ahead of the second OK, so the drive holds disk two when that answer is given. Times 12
    // and Times 14 both come from it, and no third prompt is queued.
    u::ScriptCall("disk two in", [this] { tree::map_drive('A', disk2_, true); });
    u::ExpectBox(u::Match::Exact("Please insert Disk two into drive A"), u::Match::Exact("Change disks"), IDOK);
    Seen seen;
    finish(&seen);
    EXPECT_EQ(call(), 1);
    // The key names the PFM before the download file, the reverse of the order in FINSTALL.DIR.
    EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP");
    EXPECT_EQ(key("SoftFont2"), "C:\\VKFONTS\\TR120RPN.PFM,C:\\VKFONTS\\TR120RPN.USP");
    EXPECT_EQ(read_file("C:\\VKFONTS\\TR120RPN.USP"), f12);  // expanded
    // Without PFM one was built from the download file beside it.
    const std::string third = key("SoftFont3");
    // The name of the built PFM is left open: the value is split at its comma and the front part
    // only has to be an existing file. An empty key would make substr throw.
    EXPECT_EQ(third.substr(third.find(',')), ",C:\\VKFONTS\\TR140RPN.USP");
    EXPECT_TRUE(file_exists(third.substr(0, third.find(','))));
    EXPECT_EQ(seen.right, std::vector<std::string>{});
    EXPECT_EQ(seen.left.size(), 3u);
    EXPECT_EQ(key("sfdir"), "C:\\VKFONTS");
}

TEST_F(InstallFontsTest, SameFileCopiesNothingAndAnInstalledFontIsReplacedOnlyAfterYes) {
    // Heights 42 and 43 both round to 10pt, yet the bytes differ, so the file content shows which
    // PFM is in place.
    const std::string usp = soft_font(167), old_pfm = pfm("Tms Rmn", 42);
    plant("C:\\VKFONTS\\TR100RPN.USP", usp);
    plant("C:\\VKFONTS\\TR100RPN.PFM", old_pfm);
    plant("C:\\VKFONTS\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"Times 10\" = P, TR100RPN.USP, TR100RPN.PFM\r\n}\r\n");
    // The same files under the source's own directory: nothing is copied.
    add_all("C:\\VKFONTS", {"  Times 10"});
    Seen seen;
    finish(&seen);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP");
    EXPECT_EQ(read_file("C:\\VKFONTS\\TR100RPN.PFM"), old_pfm);
    // Steps left from one session would otherwise be played into the next.
    u::ClearScript();

    // The installed font again from a disk: one question for both files.
    plant("A:\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"Times 10\" = P, TR100RPN.USP, TR100RPN.PFM\r\n}\r\n");
    plant("A:\\TR100RPN.USP", usp);
    plant("A:\\TR100RPN.PFM", pfm("Tms Rmn", 43));
    struct Case {
        INT16 answer;
        std::string pfm_after;
        std::vector<std::string> right, left;
    };
    // No has to come first, as it leaves the installed font for the Yes case to replace. After No
    // the left list shows the name read from the old PFM and the package font stays on the right;
    // after Yes the left entry carries the package's name.
    for (const Case& c : std::vector<Case>{{IDNO, old_pfm, {"  Times 10"}, {"  Tms Rmn  10pt"}},
                                           {IDYES, pfm("Tms Rmn", 43), {}, {"  Times 10"}}}) {
        SCOPED_TRACE(c.answer);
        add_all("A:\\", {"  Times 10"});
        u::ExpectBox(u::Match::Exact("Replace existing fonts with the same names?"), u::Match::Exact(kMain),
                     MB_YESNO | MB_ICONQUESTION, c.answer);
        Seen s;
        finish(&s);
        call();
        u::ClearScript();
        EXPECT_EQ(read_file("C:\\VKFONTS\\TR100RPN.PFM"), c.pfm_after);
        EXPECT_EQ(s.right, c.right);
        EXPECT_EQ(s.left, c.left);
        // Replacing reuses the font's own key; a second entry for the same files would turn up as
        // SoftFont2.
        EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP");
        EXPECT_EQ(key("SoftFont2"), "");
    }
}

TEST_F(InstallFontsTest, DiskSpaceDecidesBeforeTheCopy) {
    plant("A:\\FINSTALL.DIR",
          "FAMILY \"F\" {\r\n  \"One\" = P, ONE.USP, ONE.PFM\r\n  \"Two\" = P, TWO.USP, TWO.PFM\r\n}\r\n");
    plant("A:\\ONE.USP", std::string(1000, 'x'));
    plant("A:\\ONE.PFM", pfm("One", 42));
    plant("A:\\TWO.USP", std::string(1000, 'y'));
    plant("A:\\TWO.PFM", pfm("Two", 42));
    struct Case {
        const char* what;
        // With 512-byte clusters, 16000 of them make 8,192,000 bytes, or 8,000 KB.
        WORD total_clusters;
        std::uint64_t free_bytes;
        // Queues the boxes that this amount of free space is expected to raise.
        std::function<void()> boxes;
        int installed;
    };
    // ONE.USP alone, at 1,000 bytes, would fit into 3,000, yet the run stops at it with nothing
    // installed. 800 KB free of 8,000 KB is 10 percent, so the dialog shows 90 percent used. 1100
    // * 1024 = 1,126,400 bytes lies above 1 MB and raises no question.
    const std::vector<Case> cases = {
        {"3,000 bytes free: stop", 16000, 3000,
         [] {
             u::ExpectBox(u::Match::Exact("Not enough disk space to copy A:\\ONE.USP"), u::Match::Exact(kMain),
                          MB_OK | MB_ICONSTOP, IDOK);
         },
         0},
        {"800 KB free of 8,000 KB: dialog 14 once", 16000, 800 * 1024,
         [] {
             u::ScriptCall("percent", [] {
                 char t[16] = "";
                 GetDlgItemText(GetActiveWindow(), feldlex::IDC_DISK_PERCENT, t, sizeof t);
                 EXPECT_STREQ(t, "90");
             });
             // One OK for two fonts: a second warning would find no answer in the script.
             u::ScriptClick(u::Ctl(IDOK));
         },
         2},
        {"more than 1 MB free: no question", 16000, 1100 * 1024, [] {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys and files of the previous case have to go, or its fonts would count as installed
        // and bring up the replace question.
        remove("C:\\WINDOWS\\WIN.INI");
        // The check skips files that the stopped case never created.
        for (const char* f : {"ONE.USP", "ONE.PFM", "TWO.USP", "TWO.PFM"})
            if (file_exists(std::string("C:\\VKFONTS\\") + f)) remove(std::string("C:\\VKFONTS\\") + f);
        tree::set_drive_space('C', tree::DriveSpace{1, 512, c.total_clusters, c.free_bytes});
        add_all("A:\\", {"  One", "  Two"});
        c.boxes();
        Seen s;
        finish(&s);
        call();
        // Shows that the expected box or dialog really appeared, including the step that checks
        // the percentage.
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        EXPECT_EQ(key("SoftFont1").empty(), c.installed < 1);
        EXPECT_EQ(key("SoftFont2").empty(), c.installed < 2);
        EXPECT_EQ(file_exists("C:\\VKFONTS\\ONE.USP"), c.installed > 0);
    }
}

TEST_F(InstallFontsTest, ACorruptCompressedFontLeavesNoCopyAndNoKey) {
    // The padding gives the stream length, and cutting it in half keeps the header at its front.
    // The file is still recognised as compressed and fails only during expansion, when the target
    // has been started.
    std::string cut = kit::test::szdd_compress(soft_font(167) + std::string(5000, 'z'));
    cut.resize(cut.size() / 2);
    plant("A:\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"Cut\" = P, CUT.USP, CUT.PFM\r\n}\r\n");
    plant("A:\\CUT.USP", cut);
    plant("A:\\CUT.PFM", pfm("Cut", 42));
    add_all("A:\\", {"  Cut"});
    u::ExpectBox(u::Match::Exact("Cannot write C:\\VKFONTS\\CUT.USP"), u::Match::Exact("File not copied"), IDOK);
    Seen s;
    finish(&s);
    // Nothing was installed, so the result is 0 where successful runs give 1.
    EXPECT_EQ(call(), 0);
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\CUT.USP"));
    // The PFM is intact on the disk, but without its download file it must not be left behind
    // either.
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\CUT.PFM"));
    EXPECT_EQ(key("SoftFont1"), "");
    EXPECT_EQ(s.right, std::vector<std::string>{"  Cut"});
}

TEST_F(InstallFontsTest, ScreenFontsGoIntoTheSystemDirectoryButNeverOverAnotherFile) {
    // The 96:96 line gives the family a screen font, which comes along when a printer font of that
    // family is added.
    plant("A:\\FINSTALL.DIR",
          "FAMILY \"F\" {\r\n  96:96 = VGA fonts, VGAFONT.FON\r\n  \"Times 10\" = P, TR100RPN.USP, TR100RPN.PFM\r\n}\r\n");
    plant("A:\\TR100RPN.USP", soft_font(167));
    plant("A:\\TR100RPN.PFM", pfm("Tms Rmn", 42));
    plant("A:\\VGAFONT.FON", "screen font");
    add_all("A:\\", {"  Times 10"});
    u::ScriptClick(u::Ctl(IDOK));  // dialog 13
    Seen s;
    finish(&s);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VGAFONT.FON"), "screen font");
    char v[64] = "";
    GetProfileString("fonts", "VGA fonts", "", v, sizeof v);
    EXPECT_STREQ(v, "VGAFONT.FON");
    EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP");
    u::ClearScript();

    // Another package's screen font of the same file name is refused; its
    // printer font is still installed.
    WriteProfileString("fonts", "VGA fonts", nullptr);
    plant("A:\\TR100RPN.PFM", pfm("Tms Rmn", 43));
    // The key for VGAFONT.FON was deleted just above while the file stays in the system directory,
    // so the refusal rests on the existing file alone.
    plant("A:\\FINSTALL.DIR",
          "FAMILY \"F\" {\r\n  96:96 = Other fonts, VGAFONT.FON\r\n  \"Times 11\" = P, TR110RPN.USP, TR110RPN.PFM\r\n}\r\n");
    plant("A:\\TR110RPN.USP", soft_font(180));
    plant("A:\\TR110RPN.PFM", pfm("Tms Rmn", 46));
    add_all("A:\\", {"  Times 11"});
    // No replace question is offered for a screen font; after this message the run goes on to the
    // printer font.
    u::ExpectBox(u::Match::Exact("Cannot write C:\\WINDOWS\\SYSTEM\\VGAFONT.FON"), u::Match::Exact("File not copied"),
                 IDOK);
    Seen again;
    finish(&again);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VGAFONT.FON"), "screen font");
    // A refused file must not be registered, or [fonts] would name another package's font under
    // this title.
    GetProfileString("fonts", "Other fonts", "", v, sizeof v);
    EXPECT_STREQ(v, "");
    EXPECT_EQ(key("SoftFont2"), "C:\\VKFONTS\\TR110RPN.PFM,C:\\VKFONTS\\TR110RPN.USP");
    u::ClearScript();

    // The package's screen font that [fonts] names already is not loaded
    // again, and no notice says it was.
    WriteProfileString("fonts", "VGA fonts", "VGAFONT.FON");
    plant("A:\\FINSTALL.DIR",
          "FAMILY \"F\" {\r\n  96:96 = VGA fonts, VGAFONT.FON\r\n  \"Times 12\" = P, TR120RPN.USP, TR120RPN.PFM\r\n}\r\n");
    plant("A:\\TR120RPN.USP", soft_font(200));
    plant("A:\\TR120RPN.PFM", pfm("Tms Rmn", 50));
    add_all("A:\\", {"  Times 12"});
    // Starts as true so that a step that never ran fails the test instead of passing unnoticed.
    bool notice = true;
    // The notice has an empty caption and the main dialog does not, so a search for an empty title
    // tells whether it is open.
    u::ScriptCall("no dialog 13", [&] { notice = FindWindow(nullptr, "") != 0; });
    Seen third;
    finish(&third);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(notice);
    EXPECT_EQ(key("SoftFont3"), "C:\\VKFONTS\\TR120RPN.PFM,C:\\VKFONTS\\TR120RPN.USP");
}

TEST_F(InstallFontsTest, TheFiveHundredFirstFontStopsTheRunWithDialogFifteen) {
    plant("C:\\VKFONTS\\ONE.PFM", pfm("One", 42));
    std::vector<kit::test::IniKey> keys;
    // All 500 entries share one PFM, which keeps the tree small while filling every number up to
    // the limit.
    for (int i = 1; i <= 500; ++i) keys.push_back({"SoftFont" + std::to_string(i), "C:\\VKFONTS\\ONE.PFM,C:\\VKFONTS\\F.USP"});
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", keys));
    plant("A:\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"New\" = P, NEW.USP, NEW.PFM\r\n}\r\n");
    plant("A:\\NEW.USP", soft_font(167));
    plant("A:\\NEW.PFM", pfm("New", 42));
    add_all("A:\\", {"  New"});
    // Starts as false, the opposite of what is expected, so that it can only become true if the
    // step runs and finds the dialog.
    bool limit = false;
    u::ScriptCall("dialog 15", [&] { limit = FindWindow(nullptr, "") != 0; });
    // Closes dialog 15, after which the main dialog takes the snapshot and Cancel as usual.
    u::ScriptClick(u::Ctl(IDOK));
    Seen s;
    finish(&s);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_TRUE(limit);
    // The limit must leave neither a key nor a copied file, and the font stays in the right list.
    EXPECT_EQ(key("SoftFont501"), "");
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\NEW.USP"));
    EXPECT_EQ(s.right, std::vector<std::string>{"  New"});
}

}  // namespace
