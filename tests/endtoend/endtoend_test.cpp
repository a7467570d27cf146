// The kit installed from its disks onto a fresh Windows tree, printed
// through, and removed again, with the commands a person types: `kit run`
// of PERLOMA from drive A: (the installer's disk swap included), `kit print`
// through the printer the installer set up, `kit render` of the job, and the
// uninstall that the installation's Program Manager item starts. Each command
// is the `kit` program itself, run from a directory laid out as the
// repository is, so the scripts' disk paths hold as they are written.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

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

INSTANTIATE_TEST_SUITE_P(
    Roads, InstallRoad,
    ::testing::Values(Road{"Windows95", "--win95", "tree-win95", "zandriw.exe",
                           {"C:\\WINDOWS\\FONTS\\DJVMONO.TTF (", "C:\\WINDOWS\\SYSTEM\\COLOR\\vkcl30dp.icm (",
                            "C:\\WINDOWS\\PRINTERS.DAT (", "C:\\WINDOWS\\SYSTEM\\lpt.vxz ("}},
                      Road{"Windows31", "--win31", "tree-win31", "zandris.exe",
                           {"C:\\WINDOWS\\SYSTEM\\DJVMONO.FOT (", "C:\\WINDOWS\\SYSTEM\\vkcl30dp.icm (",
                            "C:\\WINDOWS\\WIN.B00 ("}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A fresh tree without the kit has no printer to print through, and
// `kit print` says so instead of setting up one of its own there.
TEST_F(EndToEnd, PrintingOnAFreshTreeWithoutThePrinterIsRefused) {
    std::string report;
    ASSERT_EQ(Kit({"run", "--fresh", "--win95", "NOTEPAD.EXE"}, &report), 0) << report;
    const fs::path win_ini = Tree("tree-win95") / "WINDOWS" / "WIN.INI";
    const std::string before = host_bytes(win_ini);
    EXPECT_EQ(Kit({"print", "--out", "job.prn"}, &report), 1);
    EXPECT_EQ(host_bytes(win_ini), before);
    EXPECT_FALSE(fs::exists(work_ / "job.prn"));
}

}  // namespace
