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

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

class KitRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "kit-run-test-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        base_ = buf.data();
        ::setenv("KIT_HOME", (base_ / "home").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KIT_HOME");
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = base_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path tree() const { return base_ / "home" / "tree-win95"; }

    Result run(std::vector<std::string> args, const std::string& script = {}) {
        if (!script.empty()) {
            args.push_back("--script");
            args.push_back(write("script.txt", script).string());
        }
        Result r;
        char *out = nullptr, *err = nullptr;
        std::size_t nout = 0, nerr = 0;
        std::FILE* fo = ::open_memstream(&out, &nout);
        std::FILE* fe = ::open_memstream(&err, &nerr);
        r.status = kit::run::main(args, fo, fe);
        std::fclose(fo);
        std::fclose(fe);
        r.out.assign(out, nout);
        r.err.assign(err, nerr);
        std::free(out);
        std::free(err);
        return r;
    }

    fs::path base_;
};

TEST_F(KitRunTest, RunsTheTestProgramUnderAScriptAndReportsWhatAUserSaw) {
    fs::path shots = base_ / "shots";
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
    EXPECT_EQ(r.out,
              "kit run: LAYERTST.EXE hello world (Windows 95 tree " + tree().string() + ")\n"
              "message box \"Layer test\": \"Saved C:\\\\WINDOWS\\\\LAYERTST.TXT.\" [OK] -> OK\n"
              "message box \"Layer test\": \"Quit the layer test?\" [Yes No] -> No\n"
              "message box \"Layer test\": \"Quit the layer test?\" [Yes No] -> Yes\n"
              "WinExec \"NOTEPAD.EXE C:\\\\WINDOWS\\\\LAYERTST.TXT\" by LAYERTST -> started\n"
              "WinHelp \"LAYERTST.HLP\" HELP_CONTENTS\n"
              "file written: C:\\WINDOWS\\LAYERTST.TXT (62 bytes, new)\n"
              "picture: " + (shots / "main.png").string() + "\n"
              "LAYERTST ended (exit code 0)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read(tree() / "WINDOWS" / "LAYERTST.TXT"), "Layer test\r\nCommand line: hello world\r\nTicks: 3\r\nName: Alice\r\n");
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
        if (c.tree) {
            EXPECT_NE(r.err.find("\"Layer test\""), std::string::npos) << "the window tree comes with it:\n" << r.err;
        }
    }
    // The dialog left open is in the tree, with its controls.
    Result r = run({"LAYERTST.EXE"}, "menu 202\ntype 101 Bob\n");
    EXPECT_NE(r.err.find("Edit id 101 \"Bob\""), std::string::npos) << r.err;
}

TEST_F(KitRunTest, DisksGoInAndOutOfDriveA) {
    fs::path one = write("disk1/DISK.ID", "Disk one\r\n").parent_path();
    fs::path two = write("disk2/DISK.ID", "Disk two\r\n").parent_path();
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
    Result r = run({"NOTEPAD.EXE", "README.TXT", "--fresh"});
    ASSERT_EQ(r.status, kit::run::kEnded) << r.err;
    EXPECT_NE(r.out.find("NOTEPAD ended (exit code 0)"), std::string::npos);
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "NOTEPAD.EXE"));
    EXPECT_TRUE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "USER.EXE"));
    EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "LAYERTST.EXE"));
    EXPECT_FALSE(fs::exists(tree() / "WINDOWS" / "SYSTEM" / "MORVEXA.DRV"));
    // A later run without --fresh takes that tree as it stands.
    r = run({"LAYERTST.EXE"});
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_NE(r.err.find("cannot start LAYERTST.EXE: error 2: file not found"), std::string::npos) << r.err;
    // A directory that is not a tree of the kit is never replaced.
    write("home/tree-win31/notes.txt", "mine");
    r = run({"NOTEPAD.EXE", "--fresh", "--win31"});
    EXPECT_EQ(r.status, kit::run::kFailed);
    EXPECT_EQ(read(base_ / "home" / "tree-win31" / "notes.txt"), "mine");
}

TEST_F(KitRunTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"LAYERTST.EXE", "--clock", "sometimes"},
        {"LAYERTST.EXE", "--drive", "C:=" + base_.string()},
        {"LAYERTST.EXE", "--drive", "A:" + base_.string()},
        {"LAYERTST.EXE", "--drive", "A:=/no/such/directory"},
        {"LAYERTST.EXE", "--bogus"},
    };
    for (const auto& args : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, kit::run::kUsage) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.err.find("kit run --help"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(base_ / "home")) << "nothing is made before the options are right";
    Result help = run({"--help"});
    EXPECT_EQ(help.status, kit::run::kEnded);
    EXPECT_NE(help.out.find("usage: kit run PROGRAM"), std::string::npos);
}

}  // namespace
