// `kit run` as a user runs it: the layer's test program under scripts (boxes,
// files, programs started, help, disks, timers, pictures), the script's
// errors, a fresh tree, and a library's entry in its owner window.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/run/run.h"
#include "tests/support/kit_home.h"
#include "platform/module/container.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/user/user.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// A library whose entry asks the user, and the caller `kit run` calls it with:
// TESTASK.DLL!Ask [QUESTION].
INT16 Ask(HWND owner, LPCSTR question) { return MessageBox(owner, question, "Test library", MB_YESNO | MB_ICONQUESTION); }
// The signature text must match the one given to get_proc below. The name is exported in capitals
// and asked for as "Ask", so the lookup cannot depend on case.
const module::Export kAskExports[] = {{2, "ASK", module::proc(&Ask), "test:Ask"}};
const module::CodeDescriptor kAskCode{.link = "TESTASK", .kind = module::CodeKind::Library, .exports = kAskExports};
// Registers the code during static initialization, before a test runs. The library file that goes
// with it is built later, in the test that calls it, under the same name TESTASK.
module::CodeRegistration ask_registration(kAskCode);

// Turns the command line's arguments into the typed call. On success the result text follows
// "returned" in the output; on false the error text is reported as a usage error.
bool call_ask(const kit::run::EntryCall& call, std::string* result, std::string* error) {
    // Checked before the entry is called, so a wrong command line opens no box.
    if (call.args.size() > 1) {
        *error = "one question at most";
        return false;
    }
    auto* ask = module::get_proc<INT16(HWND, LPCSTR)>(call.library, "Ask", "test:Ask");
    *result = std::to_string(ask(call.owner, call.args.empty() ? "Go on?" : call.args[0].c_str()));
    return true;
}
// The third field is the argument summary that a usage error prints after "it takes".
kit::run::EntryCaller ask_caller{"TESTASK", "Ask", "[QUESTION]", &call_ask};

using Result = kit::test::KitRunResult;

class KitRunTest : public kit::test::KitHomeTest {
protected:

    // The name may contain directories, which are made as needed. Binary mode keeps \r\n as
    // written, and the temporary stream is closed at the end of its statement, so the file is
    // complete when the path is returned.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = base_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // An empty script adds no --script option at all. Otherwise the text replaces script.txt from
    // the run before; that file name is also what the script errors quote.
    Result run(std::vector<std::string> args, const std::string& script = {}) {
        if (!script.empty()) {
            args.push_back("--script");
            args.push_back(write("script.txt", script).string());
        }
        return kit::test::run_kit(args);
    }

};

TEST_F(KitRunTest, RunsTheTestProgramUnderAScriptAndReportsWhatAUserSaw) {
    fs::path shots = base_ / "shots";
    // An answer line follows the step that opens its box, and its text is matched with * as a
    // wildcard. The name is typed and the dialog closed before the wait, and Save comes after it,
    // so the saved file can show both the name and the three ticks.
    Result r = run({"LAYERTST.EXE", "hello", "world", "--shots", shots.string()},
                   "menu 202          # File > Dialog...\n"
                   "type 101 Alice\n"
                   "click 1\n"
                   "wait 3000         # three ticks of its timer\n"
                   "shot main\n"
                   "menu 200          # Save\n"
                   "answer IDOK Saved*LAYERTST.TXT.\n"
                   "menu 201          # Open in Notepad\n"
                   "menu 300          # Help > Contents\n"
                   "close\n"
                   "answer IDNO       # not yet\n"
                   "menu 204          # Exit\n"
                   "answer IDYES\n");
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    // Boxes and started programs appear in the order they happened, while files and pictures are
    // listed at the end: the picture was taken before Save but comes after it here. Backslashes
    // are doubled inside quoted text and single in the file line.
    EXPECT_EQ(r.out,
              "kit run: LAYERTST.EXE hello world (Windows 95 tree " + tree().string() + ")\n"
              "message box \"Layer test\": \"Saved C:\\\\WINDOWS\\\\LAYERTST.TXT.\" [OK] -> OK\n"
              "WinExec \"NOTEPAD.EXE C:\\\\WINDOWS\\\\LAYERTST.TXT\" by LAYERTST -> started\n"
              "WinHelp \"LAYERTST.HLP\" HELP_CONTENTS\n"
              "message box \"Layer test\": \"Quit the layer test?\" [Yes No] -> No\n"
              "message box \"Layer test\": \"Quit the layer test?\" [Yes No] -> Yes\n"
              "file written: C:\\WINDOWS\\LAYERTST.TXT (62 bytes, new)\n"
              "picture: " + (shots / "main.png").string() + "\n"
              "LAYERTST ended (exit code 0)\n");
    EXPECT_EQ(r.err, "");
    // With each \r\n as two bytes the lines take 12, 27, 10 and 13 bytes, which make the 62
    // reported above.
    EXPECT_EQ(read(tree() / "WINDOWS" / "LAYERTST.TXT"), "Layer test\r\nCommand line: hello world\r\nTicks: 3\r\nName: Alice\r\n");
    // The eight bytes that open a PNG file; the \r\n in them would not survive a text-mode write.
    EXPECT_EQ(read(shots / "main.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(fs::exists(shots / "last.png")) << "no window was left for the last state";
}

TEST_F(KitRunTest, ScriptErrorsEndTheRunClearly) {
    struct Case {
        const char* script;
        int status;
        const char* says;  // in the error output
        bool tree;         // the window tree comes with it
    };
    const Case cases[] = {
        {"menu 200\nfrobnicate 3\n", kit::run::kUsage, "script.txt: line 2: unknown action \"frobnicate\"", false},
        {"shot ../elsewhere\n", kit::run::kUsage, "line 1: a picture name is needed", false},
        {"answer IDMAYBE\n", kit::run::kUsage, "line 1: an answer is needed", false},
        {"menu 99999\n", kit::run::kUsage, "line 1: a menu id (0 to 65535) is needed", false},
        {"menu 200 twice\n", kit::run::kUsage, "line 1: after the menu id only \"system\" may follow", false},
        {"close now\n", kit::run::kUsage, "line 1: \"close\" takes nothing after it", false},
        {"scroll 5 thumb far\n", kit::run::kUsage, "line 1: the scroll position is a number from -32768 to 32767", false},
        {"answer file\n", kit::run::kUsage, "line 1: a DOS path or \"cancel\" is needed after \"file\"", false},
        {"answer dialog 5101 IDYES\n", kit::run::kUsage, "line 1: \"answer dialog\" takes a template id and IDOK or IDCANCEL", false},
        {"disk A: /no/such/directory\n", kit::run::kUsage, "line 1: /no/such/directory is not a directory", false},
        {"click 999\n", kit::run::kFailed, "the script's click on control 999 of the active window finds no such window", true},
        {"menu 200\n", kit::run::kFailed,
         "LAYERTST.EXE waits for an answer to the message box \"Layer test\": \"Saved C:\\\\WINDOWS\\\\LAYERTST.TXT.\" [OK], which the "
         "script does not give", true},
        {"menu 200\nanswer IDYES\n", kit::run::kFailed, "the box does not offer the script's answer IDYES", true},
        {"answer IDOK\n", kit::run::kFailed, "answers a prompt, but none is open", true},
        {"menu 204\nanswer IDYES\nmenu 200\n", kit::run::kFailed, "LAYERTST.EXE ended before the script did (1 steps left)", false},
        {"menu 202\n", kit::run::kStillWaiting, "the script ended; LAYERTST still waits for input", true},
    };
    for (const Case& c : cases) {
        Result r = run({"LAYERTST.EXE"}, c.script);
        EXPECT_EQ(r.status, c.status) << c.script << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << "\n" << r.err;
        // The flag only asks for the tree where it is true; a case with false does not check that
        // it is absent.
        if (c.tree) {
            EXPECT_NE(r.err.find("\"Layer test\""), std::string::npos) << "the window tree comes with it:\n" << r.err;
        }
    }
    // The dialog left open is in the tree, with its controls; so is a box
    // left unanswered, with its text and buttons, over its owner.
    Result r = run({"LAYERTST.EXE"}, "menu 202\ntype 101 Bob\n");
    EXPECT_NE(r.err.find("Edit id 101 \"Bob\""), std::string::npos) << r.err;
    Result box = run({"LAYERTST.EXE"}, "menu 200\n");
    // Needed before the substr below, which throws when the heading is not found.
    ASSERT_NE(box.err.find("Windows:\n"), std::string::npos) << box.err;
    // The search starts at the heading because the error message before it quotes the same box
    // text.
    EXPECT_NE(box.err.substr(box.err.find("Windows:\n"))
                  .find("The message box \"Layer test\": \"Saved C:\\\\WINDOWS\\\\LAYERTST.TXT.\" [OK], over \"Layer test\", "
                        "waiting for an answer\n"),
              std::string::npos)
        << box.err;
}

TEST_F(KitRunTest, DisksGoInAndOutOfDriveA) {
    // The marker file is written one level down, and its parent directory is what serves as the
    // disk.
    fs::path one = write("disk1/DISK.ID", "Disk one\r\n").parent_path();
    fs::path two = write("disk2/DISK.ID", "Disk two\r\n").parent_path();
    // With the drive empty, each Retry brings the prompt back, so two answers leave a third prompt
    // open. The second disk goes in while that one waits, and the next Retry finds it.
    Result r = run({"LAYERTST.EXE", "--drive", "A:=" + one.string()},
                   "menu 203\n"
                   "answer IDOK *\"Disk one\".\n"
                   "disk A: none\n"
                   "menu 203\n"
                   "answer IDRETRY Please insert*\n"
                   "answer IDRETRY Please insert*\n"
                   "disk A: " + two.string() + "\n"
                   "answer IDRETRY\n"
                   "answer IDOK *\"Disk two\".\n"
                   "close\nanswer IDYES\n");
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("\"Please insert the disk in drive A:.\" [Retry Cancel] -> Retry\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"The disk in drive A: is \\\"Disk two\\\".\" [OK] -> OK\n"), std::string::npos) << r.out;
}

TEST_F(KitRunTest, AFreshTreeHoldsWindowsAndItsStandInsOnly) {
    // The kit's default tree first, with the kit in it.
    ASSERT_EQ(run({"NOTEPAD.EXE"}).status, kit::run::kEnded);
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "LAYERTST.EXE"));
    // The editors where Windows keeps them, as the diagnostics program starts them.
    for (const char* program : {"NOTEPAD.EXE", "WRITE.EXE"}) {
        // Being in one directory is not enough: a second copy in SYSTEM would also be a failure.
        EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / program)) << program;
        EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / program)) << program;
    }
    // The option replaces the tree made above, so what the kit had put there must be gone
    // afterwards.
    Result r = run({"NOTEPAD.EXE", "README.TXT", "--fresh"});
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("NOTEPAD ended (exit code 0)"), std::string::npos);
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "NOTEPAD.EXE"));
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "USER.EXE"));
    EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "LAYERTST.EXE"));
    EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "MORVEXA.DRV"));
    EXPECT_NE(read(tree() / "WINDOWS" / "WIN.INI").find("Liberation Sans (TrueType)"), std::string::npos) << "Windows has its fonts";
    // A later run without --fresh takes that tree as it stands.
    r = run({"LAYERTST.EXE"});
    // The missing program is not put back: a tree that exists is not filled again, and the start
    // fails with error 2.
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_NE(r.err.find("cannot start LAYERTST.EXE: error 2: file not found"), std::string::npos) << r.err;
    // A program on a disk runs in it, as an installer starts from its disk.
    const module::EmbeddedFile* prog = module::find_embedded("LAYERTST.EXE");
    ASSERT_NE(prog, nullptr);
    // The embedded program is written out as a file on the disk, since the fresh tree no longer
    // has a copy to start.
    fs::path disk = write("disk1/LAYERTST.EXE", std::string(reinterpret_cast<const char*>(prog->data), prog->size)).parent_path();
    r = run({"A:\\LAYERTST.EXE", "from the disk", "--drive", "A:=" + disk.string()}, "menu 200\nanswer IDOK\nclose\nanswer IDYES\n");
    EXPECT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("file written: C:\\WINDOWS\\LAYERTST.TXT (58 bytes, new)"), std::string::npos) << r.out;
    // A directory that is not a tree of the kit is never replaced.
    write("home/tree-win31/notes.txt", "mine");
    // --win31 selects the tree-win31 directory, which now exists with only the user's note in it.
    // The run must fail and leave the note, even though --fresh asks for a new tree.
    r = run({"NOTEPAD.EXE", "--fresh", "--win31"});
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_EQ(read(base_ / "home" / "tree-win31" / "notes.txt"), "mine");
}

TEST_F(KitRunTest, CallsALibraryEntryAsItsCallersDo) {
    // The arguments are device, port and mode. Mode 2 is DM_COPY, which fills a record without
    // asking the user, so no script is needed.
    Result r = run({"MORVEXA.DRV!ExtDeviceMode", "Varnock KT-9050K series", "LPT1:", "2"});
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("MORVEXA.DRV!ExtDeviceMode returned 1 (IDOK)\n"), std::string::npos) << r.out;
    // Print Setup's own call asks the user for the settings.
    r = run({"MORVEXA.DRV!ExtDeviceMode"}, "click 1\n");  // the sheet's OK
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("MORVEXA.DRV!ExtDeviceMode returned 1 (IDOK)\n"), std::string::npos) << r.out;
    // The same call without a script leaves the sheet open, which counts as still waiting and not
    // as a failure.
    r = run({"MORVEXA.DRV!ExtDeviceMode"});
    EXPECT_EQ(r.status, kit::run::kStillWaiting);
    EXPECT_NE(r.err.find("the script ended; MORVEXA.DRV!ExtDeviceMode still waits for input"), std::string::npos)
        << r.err;
    // Mode 0 asks for the size of the record, so the number returned is a byte count and not a
    // button.
    r = run({"MORVEXA.DRV!ExtDeviceMode", "Varnock KT-9050K series", "LPT1:", "0"});
    EXPECT_NE(r.out.find("returned 407 (the size of its record)"), std::string::npos) << r.out;
    r = run({"MORVEXA.DRV!ExtDeviceMode", "Varnock KT-9050K series", "LPT1:", "many"});
    EXPECT_EQ(r.status, kit::run::kUsage);
    EXPECT_NE(r.err.find("MODE is a number from 0 to 65535 (it takes [DEVICE [PORT [MODE]]])"), std::string::npos) << r.err;
    // An entry that is exported but has no registered caller gets a different message from a name
    // that is not exported, as in the last call below.
    r = run({"MORVEXA.DRV!Enable"});
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_NE(r.err.find("MORVEXA.DRV exports Enable, but kit run does not know how its callers call it"), std::string::npos) << r.err;
    r = run({"MORVEXA.DRV!NoSuchEntry"});
    EXPECT_NE(r.err.find("MORVEXA.DRV has no entry NoSuchEntry"), std::string::npos) << r.err;
}

TEST_F(KitRunTest, AnEntryWaitsInItsOwnersTaskAsAProgramDoes) {
    // The tree has to be made first: writing the library before it would leave a directory that
    // holds nothing but that file.
    ASSERT_EQ(run({"NOTEPAD.EXE"}).status, kit::run::kEnded);  // the default tree, made
    // The container is built with no contents of its own; the code that runs is the one registered
    // under TESTASK at the top.
    auto file = module::build_container(module::ModuleInfo{"TESTASK", module::ModuleKind::Library, "TESTASK", ""}, {});
    ASSERT_TRUE(file.has_value());
    write("home/tree-win95/WINDOWS/SYSTEM/TESTASK.DLL", std::string(file->begin(), file->end()));
    fs::path shots = base_ / "shots";
    Result r = run({"TESTASK.DLL!Ask", "Print it?", "--shots", shots.string()}, "shot asking\nanswer IDYES Print*\n");
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("message box \"Test library\": \"Print it?\" [Yes No] -> Yes\n"), std::string::npos) << r.out;
    // 6 is IDYES, passed back from the message box through the entry and its caller.
    EXPECT_NE(r.out.find("TESTASK.DLL!Ask returned 6\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(shots / "asking.png")) << "the owner window, under the box";
    // Without an argument the caller supplies "Go on?", and without a script that box stays
    // unanswered, so the run fails instead of counting as still waiting.
    r = run({"TESTASK.DLL!Ask"});
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_NE(r.err.find("waits for an answer to the message box \"Test library\": \"Go on?\" [Yes No]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KitRunOwner"), std::string::npos) << "the owner window is in the tree:\n" << r.err;
    r = run({"TESTASK.DLL!Ask", "one", "two"});
    EXPECT_EQ(r.status, kit::run::kUsage);
    EXPECT_NE(r.err.find("TESTASK.DLL!Ask one two: one question at most (it takes [QUESTION])"), std::string::npos) << r.err;
}

TEST_F(KitRunTest, TheTypefaceEngineStandInComesWithItsOption) {
    // A fresh tree made without the option shows that the engine's file comes from --pcleo and was
    // not there before.
    ASSERT_EQ(run({"NOTEPAD.EXE", "--fresh"}).status, kit::run::kEnded);
    EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "PCLEO.DLL"));
    Result r = run({"NOTEPAD.EXE", "--pcleo"});
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "PCLEO.DLL"));
    EXPECT_TRUE(fs::is_directory(tree() / "TD"));
    const std::string ini = read(tree() / "WINDOWS" / "WIN.INI");
    // The three lines are matched as one piece, so their order and line ends count too.
    EXPECT_NE(ini.find("[Intellifont]\r\nSupportFiles=C:\\TD\r\nifwstatus=0\r\n"), std::string::npos) << ini;
    // A second run keeps what is there: a run a user can repeat.
    r = run({"NOTEPAD.EXE", "--pcleo"});
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    // The whole file is compared, so a section added twice or a value rewritten in another form
    // would show.
    EXPECT_EQ(read(tree() / "WINDOWS" / "WIN.INI"), ini);
}

TEST_F(KitRunTest, UsageErrors) {
    // In order: no program, an unknown clock mode, a drive the option does not take, a missing
    // equals sign, a directory that does not exist, an unknown option, an empty entry name, and a
    // picture directory placed under a plain file, where none can be made.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"LAYERTST.EXE", "--clock", "sometimes"},
        {"LAYERTST.EXE", "--drive", "C:=" + base_.string()},
        {"LAYERTST.EXE", "--drive", "A:" + base_.string()},
        {"LAYERTST.EXE", "--drive", "A:=/no/such/directory"},
        {"LAYERTST.EXE", "--bogus"},
        {"MORVEXA.DRV!"},
        {"LAYERTST.EXE", "--shots", (write("plain.txt", "not a directory") / "pictures").string()},
    };
    for (const auto& args : cases) {
        Result r = run(args);
        // back() on an empty list is undefined, and the first case has no arguments.
        EXPECT_EQ(r.status, kit::run::kUsage) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.err.find("kit run --help"), std::string::npos);
    }
    // The plain file above lies next to the home directory, not in it, so it does not disturb this
    // check.
    EXPECT_FALSE(fs::exists(base_ / "home")) << "nothing is made before the options are right";
    // Help that was asked for goes to the normal output and ends as a success, while the errors
    // above only point to it.
    Result help = run({"--help"});
    EXPECT_EQ(help.status, kit::run::kEnded);
    EXPECT_NE(help.out.find("usage: kit run PROGRAM"), std::string::npos);
}

}  // namespace
