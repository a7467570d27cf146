// The kit installed from its disks onto a fresh Windows tree, printed
// through, and removed again, with the commands a person types: `kit run`
// of PERLOMA from drive A: (the installer's disk swap included), `kit print`
// through the printer the installer set up, `kit render` of the job, and the
// uninstall that the installation's Program Manager item starts. Each command
// is the `kit` program itself, run from a directory laid out as the
// repository is, so the scripts' disk paths hold as they are written.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string host_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- a tree's state, for comparing it before the installation and after
// the uninstall ----

// Every file of a tree by its path under the tree's root (upper case, '/'),
// with its bytes.
using TreeState = std::map<std::string, std::string>;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

TreeState TakeState(const fs::path& root) {
    TreeState state;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) state[upper(fs::relative(e.path(), root).generic_string())] = host_bytes(e.path());
    return state;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The entries of an INI file as "[section] key=value" (a line without '='
// stands whole for itself), and of the registry as "K path" and
// "V path\name type data": what can be compared entry by entry.
std::multiset<std::string> Entries(const std::string& path, const std::string& bytes) {
    std::multiset<std::string> out;
    std::string scope;
    const bool registry = path.size() >= 12 && path.compare(path.size() - 12, 12, "REGISTRY.DAT") == 0;
    for (const std::string& line : Lines(bytes)) {
        if (registry) {
            if (line.rfind("K ", 0) == 0) scope = line.substr(2);
            out.insert(line.rfind("V ", 0) == 0 ? "V " + scope + "\\" + line.substr(3) : line);
        } else if (line[0] == '[') {
            scope = line;
        } else {
            out.insert(scope + " " + line);
        }
    }
    return out;
}

bool ComparedByEntries(const std::string& path) {
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    return ext == ".INI" || path == "WINDOWS/REGISTRY.DAT";
}

// The differences from `before` to `after`, one a line: "added PATH",
// "removed PATH", "changed PATH" for files, and for INI files and the
// registry "PATH + ENTRY" / "PATH - ENTRY" per entry.
std::vector<std::string> Differences(const TreeState& before, const TreeState& after) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : after) {
        const auto it = before.find(path);
        if (it == before.end() && !ComparedByEntries(path)) out.push_back("added " + path);
        else if (ComparedByEntries(path)) {
            const auto a = Entries(path, it == before.end() ? std::string() : it->second);
            const auto b = Entries(path, bytes);
            for (const auto& e : b)
                if (a.count(e) < b.count(e)) out.push_back(path + " + " + e);
            for (const auto& e : a)
                if (b.count(e) < a.count(e)) out.push_back(path + " - " + e);
        } else if (it->second != bytes) {
            out.push_back("changed " + path);
        }
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) out.push_back("removed " + path);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The differences that no pattern of the list explains ('*' and '?' as in
// file names, any case).
std::vector<std::string> Unexplained(const std::vector<std::string>& differences,
                                     const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const std::string& d : differences) {
        bool ok = false;
        for (const std::string& p : expected) ok = ok || ::fnmatch(p.c_str(), d.c_str(), FNM_CASEFOLD) == 0;
        if (!ok) out.push_back(d);
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "  " + l + "\n";
    return s;
}

// The command of the uninstall item in the kit's program group file.
std::string UninstallItem(const fs::path& tree) {
    for (const std::string& line : Lines(host_bytes(tree / "WINDOWS" / "VKT9050K.GRP")))
        if (line.rfind("Item=Uninstall ", 0) == 0) {
            const std::size_t name_end = line.find('\t');
            if (name_end == std::string::npos) return {};
            return line.substr(name_end + 1, line.find('\t', name_end + 1) - name_end - 1);
        }
    return {};
}

// A work directory shaped like the repository root: the disks where the
// build makes them and the scripts where the sources keep them.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        work_ = fs::path(KIT_WORK_DIR) / info->name();
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::create_directories(work_ / "build" / "release", ec);
        fs::create_directories(work_ / "install", ec);
        fs::create_directory_symlink(KIT_DISKS_DIR, work_ / "build" / "release" / "kitdisks", ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::create_directory_symlink(fs::path(KIT_SOURCE_DIR) / "install" / "scripts", work_ / "install" / "scripts", ec);
        ASSERT_FALSE(ec) << ec.message();
        old_dir_ = fs::current_path();
        fs::current_path(work_);
        ::setenv("KIT_HOME", (work_ / "home").c_str(), 1);
        ::setenv("KIT_CLOCK", "virtual", 1);
    }
    void TearDown() override { fs::current_path(old_dir_); }

    // `kit ARGS...`: its exit status, its report in *out.
    static int Kit(const std::vector<std::string>& args, std::string* out) {
        std::vector<std::string> argv{KIT_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        out->clear();
        return kit::test::run_program(argv, out);
    }
    fs::path Tree(const char* name) const { return work_ / "home" / name; }

    fs::path work_, old_dir_;
};

// One installation road: the Windows version, its script and installer, and
// the files only its installer writes.
struct Road {
    const char* name;
    const char* flag;       // --win95 / --win31
    const char* tree;       // the tree under KIT_HOME
    const char* installer;  // what PERLOMA starts
    std::vector<const char*> files;
    std::vector<std::string> kept;  // differences an uninstall leaves, as patterns
};

void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

class InstallRoad : public EndToEnd, public ::testing::WithParamInterface<Road> {};

// PERLOMA starts the installer of the tree's Windows, which copies disk 1,
// asks for disk 2 for the fonts, declares the printer and makes the group;
// the job printed through the installed driver is the one the kit's own
// tree prints.
TEST_P(InstallRoad, InstallsFromTheDisksAndPrints) {
    const Road& r = GetParam();
    const std::string win = std::string(r.flag).substr(2);
    std::string report;
    ASSERT_EQ(Kit({"run", "--fresh", r.flag, "--drive", "A:=build/release/kitdisks/DISK1", "--script",
                   "install/scripts/install" + win.substr(3), "A:\\PERLOMA.exe"},
                  &report),
              0)
        << report;
    EXPECT_NE(report.find(std::string("WinExec \"C:\\\\WINDOWS\\\\SYSTEM\\\\") + r.installer + "\" by PERLOMA -> started"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"Insert the Varnock KT-9050K installation disk #2 into your disk drive.\" [OK] -> OK"),
              std::string::npos)
        << report;
    // Files of both disks and the printer's declaration; the disks untouched.
    std::vector<const char*> files{"C:\\WINDOWS\\SYSTEM\\MORVEXA.drv (", "C:\\WINDOWS\\VKT9050K.GRP (",
                                   "C:\\WINDOWS\\SYSTEM\\VKINST.IN2 (", "C:\\WINDOWS\\SYSTEM\\DEMO.prn ("};
    files.insert(files.end(), r.files.begin(), r.files.end());
    for (const char* f : files)
        EXPECT_NE(report.find(std::string("file written: ") + f), std::string::npos) << f << "\n" << report;
    EXPECT_EQ(report.find("file written: A:"), std::string::npos) << report;
    EXPECT_EQ(report.find("file deleted:"), std::string::npos) << report;
    const fs::path windows = Tree(r.tree) / "WINDOWS";
    EXPECT_FALSE(fs::exists(windows / "~VK00001.txt"));
    EXPECT_NE(host_bytes(windows / "WIN.INI").find("device=Varnock KT-9050K series,MORVEXA,LPT1:"), std::string::npos);
    EXPECT_EQ(UninstallItem(Tree(r.tree)), std::string("C:\\WINDOWS\\SYSTEM\\") + r.installer + " C:\\WINDOWS\\VKINST.INI");
    const std::string ini = host_bytes(windows / "VKINST.INI");
    EXPECT_NE(ini.find("DiskPath=A:\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("File0200="), std::string::npos) << "the fonts after the disk change\n" << ini;

    // Printed through the installed driver on the fixed clock, the test page
    // is byte for byte the one of the kit's own tree.
    ASSERT_EQ(Kit({"print", r.flag, "--out", "job.prn"}, &report), 0) << report;
    ASSERT_EQ(Kit({"render", "job.prn"}, &report), 0) << report;
    EXPECT_NE(report.find("pages: 1"), std::string::npos) << report;
    ::setenv("KIT_HOME", (work_ / "own").c_str(), 1);
    ASSERT_EQ(Kit({"print", r.flag, "--out", "own.prn"}, &report), 0) << report;
    EXPECT_TRUE(host_bytes(work_ / "job.prn") == host_bytes(work_ / "own.prn"));
}

// The installation, a print, and the uninstall that the group's item
// starts leave the tree as Windows alone had it, but for the listed
// differences: what the installation keeps on purpose and what printing
// leaves.
TEST_P(InstallRoad, DISABLED_UninstallLeavesTheTreeAsItWas) {
    const Road& r = GetParam();
    const std::string win = std::string(r.flag).substr(2);
    std::string report;
    ASSERT_EQ(Kit({"run", "--fresh", r.flag, "NOTEPAD.EXE"}, &report), 0) << report;
    const TreeState before = TakeState(Tree(r.tree));
    ASSERT_EQ(Kit({"run", "--fresh", r.flag, "--drive", "A:=build/release/kitdisks/DISK1", "--script",
                   "install/scripts/install" + win.substr(3), "A:\\PERLOMA.exe"},
                  &report),
              0)
        << report;
    ASSERT_EQ(Kit({"print", r.flag, "--out", "job.prn"}, &report), 0) << report;
    // The group item's command, word by word, is what the user starts.
    std::vector<std::string> run{"run", r.flag, "--script", "install/scripts/uninstall" + win.substr(3)};
    const std::string command = UninstallItem(Tree(r.tree));
    ASSERT_EQ(command, std::string("C:\\WINDOWS\\SYSTEM\\") + r.installer + " C:\\WINDOWS\\VKINST.INI");
    for (std::size_t at = 0; at < command.size();) {
        const std::size_t blank = std::min(command.find(' ', at), command.size());
        run.push_back(command.substr(at, blank - at));
        at = blank + 1;
    }
    ASSERT_EQ(Kit(run, &report), 0) << report;
    const std::vector<std::string> differences = Differences(before, TakeState(Tree(r.tree)));
    EXPECT_EQ(Unexplained(differences, r.kept), std::vector<std::string>{}) << "all differences:\n"
                                                                           << Joined(differences);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, InstallRoad,
    ::testing::Values(Road{"Windows95", "--win95", "tree-win95", "zandriw.exe",
                           {"C:\\WINDOWS\\FONTS\\DJVMONO.TTF (", "C:\\WINDOWS\\SYSTEM\\COLOR\\vkcl30dp.icm (",
                            "C:\\WINDOWS\\PRINTERS.DAT (", "C:\\WINDOWS\\SYSTEM\\lpt.vxz ("},
                           {}},
                      Road{"Windows31", "--win31", "tree-win31", "zandris.exe",
                           {"C:\\WINDOWS\\SYSTEM\\DJVMONO.FOT (", "C:\\WINDOWS\\SYSTEM\\vkcl30dp.icm (",
                            "C:\\WINDOWS\\WIN.B00 ("},
                           {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A fresh tree without the kit has no printer to print through, and
// `kit print` says so instead of setting up one of its own there.
TEST_F(EndToEnd, PrintingOnAFreshTreeWithoutThePrinterIsRefused) {
    std::string report;
    ASSERT_EQ(Kit({"run", "--fresh", "--win95", "NOTEPAD.EXE"}, &report), 0) << report;
    // Windows 95 comes with the registry its setup leaves.
    EXPECT_NE(host_bytes(Tree("tree-win95") / "WINDOWS" / "REGISTRY.DAT").find("V =ICMPath 1 "), std::string::npos);
    const fs::path win_ini = Tree("tree-win95") / "WINDOWS" / "WIN.INI";
    const std::string before = host_bytes(win_ini);
    EXPECT_EQ(Kit({"print", "--out", "job.prn"}, &report), 1);
    EXPECT_EQ(host_bytes(win_ini), before);
    EXPECT_FALSE(fs::exists(work_ / "job.prn"));
}

}  // namespace
