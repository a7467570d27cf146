// Add Fonts through the main dialog with scripted input only: the source
// dialogs and their checks, the directory file before the scan, dialog 16 on
// a package disk without one, the scan of a source's files, and the checks of
// a target directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fontinst/addfonts.h"
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/module/registry.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;

// FindWindow and the scripted controls look the main dialog up by this exact caption, and the
// question boxes raised over it are expected to carry the same text.
constexpr char kMain[] = "Varnock Font Installer";

// The scans below expect this font to be listed as "Tms Rmn  10pt", so any change to these header
// values has to be weighed against that text.
kit::test::SoftFontSpec Times10() {
    kit::test::SoftFontSpec s;
    s.descriptor_size = 64;
    s.baseline = 39;
    s.cell_height = 50;
    s.spacing = 0;
    s.pitch = 120;
    s.height = 167;
    s.typeface = 5;
    s.glyphs = kit::test::rectangle_glyphs('A', 'C');
    return s;
}

// A copy of what the dialog showed at one moment, taken while it was still open. The add_button
// text tells the two states apart: "Close &Drive" while a source is listed, "&Add Fonts..."
// otherwise.
struct Shown {
    std::vector<std::string> items;
    std::string caption, status, add_button;
};

// Tests queue every scripted step first and only then run the dialog through call(), which works
// through the queue. A step queued after call() would come too late for that dialog.
class AddFontsTest : public kit::test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        map_drive('A', true);
    }
    // The type defaults to 0; the cartridge-only case passes kCartridgeOnlyType instead, which
    // changes what the same source directory lists.
    INT16 call(INT16 type = 0) { return call_installer("MORVEXA", "LPT1", 0, type); }
    // This only queues the reading. The target must stay alive until the dialog has run, and it
    // should be a fresh one, because items are appended to the vector and not replaced.
    void snapshot(Shown* out) {
        u::ScriptCall("read", [out] {
            HWND d = FindWindow(nullptr, kMain);
            // LB_GETCOUNT reports failure as a negative number, in which case the loop adds
            // nothing and the items stay empty.
            const int n = static_cast<int>(SendDlgItemMessage(d, feldlex::IDC_RIGHT_LIST, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char t[256] = "";
                SendDlgItemMessage(d, feldlex::IDC_RIGHT_LIST, LB_GETTEXT, static_cast<UINT16>(i),
                                   reinterpret_cast<LPARAM>(t));
                out->items.push_back(t);
            }
            char t[256] = "";
            GetDlgItemText(d, feldlex::IDC_RIGHT_CAPTION, t, sizeof t);
            out->caption = t;
            GetDlgItemText(d, feldlex::IDC_STATUS, t, sizeof t);
            out->status = t;
            GetDlgItemText(d, feldlex::IDC_ADD_FONTS, t, sizeof t);
            out->add_button = t;
        });
    }
    // Empties an edit of the dialog that is open then.
    void clear(INT16 id) {
        // The window is looked up when the step runs, not when it is queued, so the call may stand
        // before the dialog exists.
        u::ScriptCall("clear", [id] { SetDlgItemText(FindWindow(nullptr, "Add Fonts"), id, ""); });
    }
    // Add Fonts with dialog 3 on `source`.
    void add_fonts(const std::string& source) {
        u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));
        u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), source);
        u::ScriptClick(u::Ctl(IDOK));
    }
    // One whole session: open the source, copy what is shown, leave the main dialog by Cancel,
    // then start it. Without the queued Cancel nothing would close the dialog. Clearing the script
    // afterwards keeps steps that one case did not use from reaching the next.
    Shown run(const std::string& source, INT16 type = 0) {
        add_fonts(source);
        Shown s;
        snapshot(&s);
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        EXPECT_EQ(call(type), 0);
        u::ClearScript();
        return s;
    }
};

TEST_F(AddFontsTest, ScanningASourceListsDownloadAndCartridgeFiles) {
    kit::test::PcmSpec pcm;
    pcm.title = "Forms Cartridge";
    plant("C:\\SRC\\TR100RPN.USP", kit::test::build_soft_font(Times10()));
    plant("C:\\SRC\\FORMS.PCM", kit::test::build_pcm(pcm));
    kit::test::PfmSpec lone;
    lone.face = "Lone";
    plant("C:\\SRC\\LONE.PFM", kit::test::build_pfm(lone));
    plant("C:\\SRC\\README.TXT", "not a font");
    // The file sits one level down, so C:\EMPTY exists but holds a subdirectory and no files of
    // its own. That separates "no fonts found" from "no such directory".
    plant("C:\\EMPTY\\SUB\\X", "");
    struct Case {
        const char* what;
        std::string source;
        INT16 type;
        std::vector<std::string> items;
        std::string status;
    };
    // The first two cases read the same directory and differ only in the type, which drops the
    // download font and leaves the cartridge. The last three list nothing, each with its own
    // status text.
    const std::vector<Case> cases = {
        {"a download file and a PCM; a lone PFM is not listed", "c:\\src", 0,
         {"  Tms Rmn  10pt", "\xA9 Forms Cartridge"}, ""},
        {"cartridge-only: the PCM only", "C:\\SRC", kCartridgeOnlyType, {"\xA9 Forms Cartridge"}, ""},
        {"no files", "C:\\EMPTY", 0, {},
         "No fonts compatible with this printer found. See Help:Compatible Fonts/Typefaces."},
        {"no such directory", "C:\\NONE", 0, {},
         "The drive\\directory you specified does not exist or is not a directory."},
        {"no drive", "SRC", 0, {}, "Please specify the complete path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown s = run(c.source, c.type);
        EXPECT_EQ(s.items, c.items);
        if (!c.items.empty()) {
            // substr(0, 0) yields an empty string, so the expected text is plainly "&Source:
            // C:\SRC". It fits both listing cases, and for the typed "c:\src" it also shows that
            // the path appears in upper case.
            EXPECT_EQ(s.caption, "&Source: " + c.source.substr(0, 0) + "C:\\SRC");
            EXPECT_EQ(s.add_button, "Close &Drive");
        } else {
            // The status text is compared only where nothing is listed; the empty status of the
            // two listing cases is a filler and is not checked.
            EXPECT_EQ(s.status, c.status);
            EXPECT_EQ(s.add_button, "&Add Fonts...");
        }
    }
    EXPECT_EQ(leaks(), "");
}

TEST_F(AddFontsTest, TheDirectoryFileComesBeforeTheScanAndFinstallBeforeSfinstal) {
    plant("A:\\TR100RPN.USP", kit::test::build_soft_font(Times10()));
    plant("A:\\SFINSTAL.DIR", "FAMILY \"S\" {\r\n  \"From sfinstal\" = P, TR100RPN.USP\r\n}\r\n");
    // A scan of this disk would give "  Tms Rmn  10pt", so the name taken from the file shows that
    // the directory file was used.
    EXPECT_EQ(run("A:\\").items, std::vector<std::string>{"  From sfinstal"});
    plant("A:\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"From finstall\" = P, TR100RPN.USP\r\n}\r\n");
    // SFINSTAL.DIR is still on the disk in this run, hence the other name can only come from
    // precedence between the two files.
    EXPECT_EQ(run("A:\\").items, std::vector<std::string>{"  From finstall"});
}

TEST_F(AddFontsTest, APackageDiskWithoutDirectoryFileAsksWithDialogSixteen) {
    struct Case {
        const char* what;
        INT16 answer;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"OK after the right disk went in", IDOK, {"  Packaged"}},
        {"Continue scans the disk", feldlex::IDC_CONTINUE, {"  Tms Rmn  10pt"}},
        {"Cancel lists nothing", IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The OK round leaves FINSTALL.DIR on A:, and with that file in place dialog 16 would have
        // no reason to appear. The drive is therefore mapped again before each round plants its
        // files.
        const auto disk = map_drive('A', true);
        // The label file makes this a package disk. Without one, a source lacking a directory file
        // is scanned with no question asked, as the C:\SRC cases show.
        plant("A:\\LABEL1.LBL", "");
        plant("A:\\TR100RPN.USP", kit::test::build_soft_font(Times10()));
        add_fonts("A:\\");
        if (c.answer == IDOK) {
            // The second disk: the same label, now with the directory file.
            u::ScriptCall("swap", [this] {
                // The file is planted by a script step that runs after the source was opened and
                // before OK is clicked. It is absent at the first look and present at the second,
                // like a changed disk.
                plant("A:\\FINSTALL.DIR", "FAMILY \"F\" {\r\n  \"Packaged\" = P, TR100RPN.USP\r\n}\r\n");
            });
        }
        // The answer is itself the id of the button to click in dialog 16, so one line serves all
        // three cases.
        u::ScriptClick(u::Ctl(c.answer));
        Shown s;
        snapshot(&s);
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        EXPECT_EQ(call(), 0);
        u::ClearScript();
        EXPECT_EQ(s.items, c.items);
    }
}

TEST_F(AddFontsTest, DialogFourChecksItsEntriesAndReportsErrors) {
    plant("A:\\PKG.DIR", "FAMILY \"F\" {\r\n  \"A\" = X, A.SFP\r\n  \"B\" = P, B.SFP\r\n}\r\n");
    // Shift and Ctrl held during the click bring up dialog 4, which has fields for the directory
    // file and the error file, in place of dialog 3.
    u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain), u::kShift | u::kCtrl);
    const std::string caption = "Invalid file\\drive";
    // Each refused OK leaves the dialog open with the other entries intact, so from here on only
    // the field in question is emptied or retyped before the next OK. The checks run in the order
    // source, directory file, error file.
    clear(feldlex::IDC_SOURCE);
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Please enter a drive or path."), u::Match::Exact(caption), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), "a:\\");
    clear(feldlex::IDC_DIRFILE);
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Please enter a directory file."), u::Match::Exact(caption), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_DIRFILE), "c:\\other\\pkg.dir");  // its directory becomes the source's
    clear(feldlex::IDC_ERROR_FILE);
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Please enter an error file name."), u::Match::Exact(caption), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_ERROR_FILE), "a:\\pkg.dir");  // would empty the directory file
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Please enter an error file name."), u::Match::Exact(caption), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_ERROR_FILE), "c:\\pkg.err");
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Glob("aspect ratio=*"), u::Match::Any(), IDOK);
    // The caption names A:\PKG.DIR although c:\other\pkg.dir was typed: only the file name was
    // kept and joined to the source.
    u::ExpectBox(u::Match::Exact("Some syntax errors were found while parsing the directory file, they were written "
                                 "to C:\\PKG.ERR"),
                 u::Match::Exact("A:\\PKG.DIR"), IDOK);
    Shown s;
    snapshot(&s);
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(s.items, std::vector<std::string>{"  B"});
    EXPECT_EQ(read_file("C:\\PKG.ERR"), "Line 2: around char 10: Invalid orientation\r\n");
    // The directory file still begins with its first word, so refusing it as the error file
    // happened before anything was opened for writing.
    EXPECT_EQ(read_file("A:\\PKG.DIR").substr(0, 6), "FAMILY");
}

TEST_F(AddFontsTest, TargetDirectoriesAreCheckedOrCreated) {
    // Planting a file creates its directory, which gives the "existing" case its target and the
    // "one level created" case its parent.
    plant("C:\\NEW\\KEEP", "");
    // The script queues the boxes a path is expected to raise; an empty function stands for none.
    // An empty exists means that no directory is looked for afterwards.
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> script;
        BOOL16 result;
        std::string exists;  // a directory that must exist afterwards
    };
    const std::vector<Case> cases = {
        {"existing", "C:\\NEW", [] {}, TRUE, "C:\\NEW"},
        {"one level created", "C:\\NEW\\FONTS",
         [] { u::ExpectBox(u::Match::Exact("Create directory C:\\NEW\\FONTS?"), u::Match::Exact(kMain), IDOK); },
         TRUE, "C:\\NEW\\FONTS"},
        {"nested levels created", "C:\\A1\\B2\\C3",
         [] { u::ExpectBox(u::Match::Exact("Create directory C:\\A1\\B2\\C3?"), u::Match::Any(), IDOK); }, TRUE,
         "C:\\A1\\B2\\C3"},
        {"creation refused", "C:\\NO",
         [] { u::ExpectBox(u::Match::Exact("Create directory C:\\NO?"), u::Match::Any(), IDCANCEL); }, FALSE, ""},
        {"no drive",
         "FONTS", [] { u::ExpectBox(u::Match::Exact("Please specify the complete path."), u::Match::Any(), IDOK); },
         FALSE, ""},
        {"double backslash", "C:\\A\\\\B",
         [] { u::ExpectBox(u::Match::Exact("Please specify the complete path."), u::Match::Any(), IDOK); }, FALSE,
         ""},
        {"invalid drive", "Q:\\",
         [] {
             u::ExpectBox(u::Match::Exact("Drive Q:\\ is invalid or does not contain a floppy disk."), u::Match::Any(),
                          IDOK);
         },
         FALSE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        char path[128];
        // The function takes a writable buffer with its size, so the constant path of the case is
        // copied first. The paths here are far shorter than the 128 bytes.
        std::strcpy(path, c.path.c_str());
        EXPECT_EQ(CheckTargetDirectory(0, path, sizeof path), c.result);
        // A box that was expected but did not appear would remain queued, so the zero proves that
        // the question was really asked.
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        if (!c.exists.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(host_path(c.exists)));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(host_path("C:\\NO")));
}

TEST_F(AddFontsTest, DialogEightProposesTheSectionsDirectoryAndWritesIt) {
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", {{"sfdir", "C:\\MYFONTS"}}));
    plant("C:\\MYFONTS\\X", "");
    char dir[128] = "";
    std::string proposed;
    // Queued before the typing step, so it catches the proposal while the edit still holds it. The
    // lambda writes to a local by reference, which works because AskFontDirectory runs the script
    // within this test.
    u::ScriptCall("read", [&] {
        char t[128] = "";
        GetDlgItemText(GetActiveWindow(), feldlex::IDC_FONT_DIR, t, sizeof t);
        proposed = t;
    });
    // C:\OTHER does not exist yet, so OK leads to the creation question. The result and the key
    // then both hold the path in upper case.
    u::ScriptType(u::Ctl(feldlex::IDC_FONT_DIR), "c:\\other");
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Create directory C:\\OTHER?"), u::Match::Any(), IDOK);
    EXPECT_TRUE(AskFontDirectory(0, dir, sizeof dir, "MORVEXA,LPT1"));
    EXPECT_EQ(proposed, "C:\\MYFONTS");
    EXPECT_STREQ(dir, "C:\\OTHER");
    char key[128];
    GetProfileString("MORVEXA,LPT1", "sfdir", "", key, sizeof key);
    EXPECT_STREQ(key, "C:\\OTHER");
    u::ClearScript();
    u::ScriptClick(u::Ctl(IDCANCEL));
    // The buffer still holds C:\OTHER from the first call, so the empty string afterwards shows
    // that Cancel clears it.
    EXPECT_FALSE(AskFontDirectory(0, dir, sizeof dir, "MORVEXA,LPT2"));
    EXPECT_STREQ(dir, "");
}

// Dialogs 23 and 22 for the typeface road: proposed from typdir (else the
// library's default) and sfdir, both checked in turn, the keys written on
// OK; the first directory that fails keeps the dialog. Dialog 24 is a notice.
TEST_F(AddFontsTest, TypefaceDirectoryDialogsProposeCheckAndWriteTheirKeys) {
    // The section has sfdir but no typdir, so the first dialog has to fall back to the default
    // C:\TD\TYPE.
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", {{"sfdir", "C:\\MYFONTS"}}));
    plant("C:\\MYFONTS\\X", "");
    plant("C:\\TF\\X", "");
    auto edit_text = [](INT16 id) {
        char t[128] = "";
        GetDlgItemText(GetActiveWindow(), id, t, sizeof t);
        return std::string(t);
    };
    std::string proposed;
    char typdir[128] = "";
    u::ScriptCall("read", [&] { proposed = edit_text(feldlex::IDC_TYPEFACE_DIR); });
    u::ScriptType(u::Ctl(feldlex::IDC_TYPEFACE_DIR), "c:\\tf");
    u::ScriptClick(u::Ctl(IDOK));
    EXPECT_TRUE(AskTypefaceDirectory(0, typdir, sizeof typdir, "MORVEXA,LPT1"));
    EXPECT_EQ(proposed, "C:\\TD\\TYPE");
    EXPECT_STREQ(typdir, "C:\\TF");
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);

    // Both at once: a bad font directory keeps the dialog until it is mended.
    char fontdir[128] = "";
    std::string proposed_font;
    // By now the first dialog has written typdir, so both proposals come from the profile: C:\TF
    // and C:\MYFONTS.
    u::ScriptCall("read", [&] {
        proposed = edit_text(feldlex::IDC_BOTH_TYPEFACE_DIR);
        proposed_font = edit_text(feldlex::IDC_BOTH_FONT_DIR);
    });
    // The typeface directory C:\TF exists and passes without a box; the font directory then fails.
    // Only that field is retyped, and the second OK checks both again.
    u::ScriptType(u::Ctl(feldlex::IDC_BOTH_FONT_DIR), "nodrive");
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("Please specify the complete path."), u::Match::Any(), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_BOTH_FONT_DIR), "c:\\myfonts");
    u::ScriptClick(u::Ctl(IDOK));
    EXPECT_TRUE(AskBothDirectories(0, typdir, sizeof typdir, fontdir, sizeof fontdir, "MORVEXA,LPT1"));
    EXPECT_EQ(proposed, "C:\\TF");
    EXPECT_EQ(proposed_font, "C:\\MYFONTS");
    EXPECT_STREQ(fontdir, "C:\\MYFONTS");
    char key[128];
    GetProfileString("MORVEXA,LPT1", "typdir", "", key, sizeof key);
    EXPECT_STREQ(key, "C:\\TF");
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);

    // Cancel empties both and writes nothing.
    u::ScriptClick(u::Ctl(IDCANCEL));
    EXPECT_FALSE(AskBothDirectories(0, typdir, sizeof typdir, fontdir, sizeof fontdir, "MORVEXA,LPT2"));
    EXPECT_STREQ(typdir, "");
    EXPECT_STREQ(fontdir, "");
    // The default "none" comes back only if the key is missing, which tells "not written" from
    // "written empty".
    GetProfileString("MORVEXA,LPT2", "typdir", "none", key, sizeof key);
    EXPECT_STREQ(key, "none");

    // The notice needs a single OK. If it did not open, the click would stay queued and the count
    // below would not be zero.
    u::ScriptClick(u::Ctl(IDOK));
    ShowTypefaceLimit(0);
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
}

}  // namespace
