// `kit run FELDRANO.DLL!InstallSoftFont` as a user runs it: a tree whose
// port section names soft fonts and a cartridge, a script that reaches the
// main dialog's lists, the first-permanent notice, the download-file question
// and About, each taken as a picture; the sample package from two disks; and
// a scalable typeface from a typeface library on drive A: (`--pcleo`),
// installed and removed again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/core/devmode.h"
#include "host/printkit/printkit.h"
#include "host/run/run.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/module.h"
#include "platform/kernel/reset.h"
#include "tests/support/kit_home.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/golden.h"
#include "tests/support/typeface_library.h"
#include "tools/fontpkg/package.h"

namespace {

namespace fs = std::filesystem;

using Result = kit::test::KitRunResult;

class InstallerRunTest : public kit::test::KitHomeTest {
protected:
    void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    Result run(std::vector<std::string> args, const std::string& script) {
        write(base_ / "script.txt", script);
        args.push_back("--script");
        args.push_back((base_ / "script.txt").string());
        return kit::test::run_kit(args);
    }
};

TEST_F(InstallerRunTest, ShowsTheSeededPortAndItsDialogs) {
    const std::string entry = "FELDRANO.DLL!InstallSoftFont";
    // The first run makes the tree.
    Result first = run({entry}, "click 2\n");
    ASSERT_EQ(first.status, kit::run::kEnded) << first.out << first.err;
    EXPECT_NE(first.out.find("returned 0"), std::string::npos) << first.out;
    // Called as the driver's font dialog calls it: the printer type of the
    // kit's model (flag 40h) picks the list captions; a type given on the
    // command line is taken as it stands.
    Result asked = run({entry}, "");
    EXPECT_EQ(asked.status, kit::run::kStillWaiting);
    EXPECT_NE(asked.err.find("Static id 100 \"V&arnock Printer on LPT1\""), std::string::npos) << asked.err;
    asked = run({entry, "MORVEXA", "LPT1:", "0", "0", "0"}, "");
    EXPECT_NE(asked.err.find("Static id 100 \"Varnock &KT-670 on LPT1\""), std::string::npos) << asked.err;

    kit::test::PfmSpec pfm;
    pfm.face = "Courier";
    pfm.header = {{"dfPixHeight", 42}, {"dfInternalLeading", 0}};
    pfm.etm = kit::test::FieldValues{{"etmOrientation", 1}};
    write(tree() / "VKFONTS" / "A.PFM", kit::test::build_pfm(pfm));
    pfm.face = "Tms Rmn";
    write(tree() / "VKFONTS" / "B.PFM", kit::test::build_pfm(pfm));
    kit::test::PcmSpec pcm;
    pcm.title = "Forms Cartridge";
    write(tree() / "VKFONTS" / "C.PCM", kit::test::build_pcm(pcm));
    const fs::path win_ini = tree() / "WINDOWS" / "WIN.INI";
    write(win_ini, read(win_ini) + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM"},
                                                                           {"SoftFont2", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.SFP"},
                                                                           {"Cartridge1", "C:\\VKFONTS\\C.PCM"}}));

    const fs::path shots = base_ / "shots";
    Result r = run({entry, "MORVEXA", "LPT1:", "0", "0", "0", "--shots", shots.string()},
                   "shot lists\n"
                   "selectindex 103 1\n"
                   "click 110\n"
                   "shot first-permanent\n"
                   "click 1\n"
                   "click 111\n"
                   "shot no-download-file\n"
                   "click 2\n"
                   "click 203\n"
                   "shot about\n"
                   "click 1\n"
                   "click 2\n"
                   // The port holds a permanent font: Exit asks for the download options.
                   "shot download-options\n"
                   "click 1\n");
    EXPECT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    EXPECT_NE(r.out.find("returned 0"), std::string::npos) << r.out;
    for (const char* name : {"lists", "first-permanent", "no-download-file", "about", "download-options"}) {
        const std::string png = read(shots / (std::string(name) + ".png"));
        EXPECT_EQ(png.substr(0, 4), "\x89PNG") << name;
    }
}

// The kit's tree lists the ports Windows Setup lists, so the fonts of a port
// can be copied to another: dialog 5 offers every port but the current one.
TEST_F(InstallerRunTest, TheTreesPortsAreOfferedForCopying) {
    Result r = run({"FELDRANO.DLL!InstallSoftFont", "MORVEXA", "LPT1"}, "click 202\n");
    EXPECT_EQ(r.status, kit::run::kStillWaiting) << r.out << r.err;
    EXPECT_EQ(r.out.find("There are no other ports."), std::string::npos) << r.out;
    const std::size_t list = r.err.find("ListBox id 161");
    ASSERT_NE(list, std::string::npos) << r.err;
    const std::string items = r.err.substr(list, r.err.find('\n', list) - list);
    for (const char* port : {"\"LPT2:\"", "\"LPT3:\"", "\"COM1:\"", "\"FILE:\""})
        EXPECT_NE(items.find(port), std::string::npos) << port << " in " << items;
    EXPECT_EQ(items.find("LPT1"), std::string::npos) << items;
}

// The result goes where the driver's font dialog puts it, into the printer's
// settings: the next run starts from it, and the driver's record carries it,
// so its font list is built anew rather than taken from the summary of the
// fonts as they were. A run given its own counter keeps nothing.
TEST_F(InstallerRunTest, TheChangeCounterIsKeptInThePrintersSettings) {
    const std::string entry = "FELDRANO.DLL!InstallSoftFont";
    ASSERT_EQ(run({entry}, "click 2\n").status, kit::run::kEnded);  // makes the tree
    kit::test::PfmSpec pfm;
    pfm.face = "Courier";
    pfm.header = {{"dfPixHeight", 42}, {"dfInternalLeading", 0}};
    for (const char* name : {"A.PFM", "B.PFM", "C.PFM"}) write(tree() / "VKFONTS" / name, kit::test::build_pfm(pfm));
    const fs::path win_ini = tree() / "WINDOWS" / "WIN.INI";
    write(win_ini, read(win_ini) + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.SFP"},
                                                                           {"SoftFont2", "C:\\VKFONTS\\B.PFM,C:\\VKFONTS\\B.SFP"},
                                                                           {"SoftFont3", "C:\\VKFONTS\\C.PFM,C:\\VKFONTS\\C.SFP"}}));
    const std::string remove_one = "selectindex 103 0\nclick 107\nanswer IDNO\nclick 2\n";
    Result r = run({entry, "MORVEXA", "LPT1"}, remove_one);
    ASSERT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    EXPECT_NE(r.out.find("returned 1 "), std::string::npos) << r.out;
    EXPECT_NE(read(win_ini).find("FontChangeCount=1\r\n"), std::string::npos) << read(win_ini);
    {
        using namespace win;
        std::string error;
        ASSERT_TRUE(kit::printkit::open_default_tree(base_ / "home", /*win31=*/false, "LPT1:", error)) << error;
        const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
        ASSERT_GE(drv, 32);
        auto ext = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
        ASSERT_NE(ext, nullptr);
        morvexa::PrivateDevMode dm{};
        ASSERT_EQ(ext(0, drv, &dm, kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 1);
        EXPECT_EQ(dm.wFontChangeCount, 1);
        FreeLibrary(drv);
        reset_layer();
    }
    r = run({entry, "MORVEXA", "LPT1"}, remove_one);
    ASSERT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    EXPECT_NE(r.out.find("returned 2 "), std::string::npos) << r.out;
    r = run({entry, "MORVEXA", "LPT1", "0", "7", "0"}, remove_one);
    ASSERT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    EXPECT_NE(r.out.find("returned 8 "), std::string::npos) << r.out;
    EXPECT_NE(read(win_ini).find("FontChangeCount=2\r\n"), std::string::npos) << read(win_ini);
}

// The sample package as a user installs it: Add Fonts from disk one, every
// font and the cartridge selected, C:\VKFONTS created, disk two put in when
// asked, the matching screen font noted; one font made permanent; Exit with
// both download options. The batch file, the job the printer received,
// AUTOEXEC.BAT and WIN.INI are as the exit road writes them, the installed
// copies are the package's expanded bytes, and a second run lists the same.
TEST_F(InstallerRunTest, TheSamplePackageFromTwoDisksIsInstalledAndDownloadedAtExit) {
    const fs::path pkg = base_ / "pkg";
    ASSERT_TRUE(kit::fontpkg::WriteSamplePackage(pkg));
    const std::string entry = "FELDRANO.DLL!InstallSoftFont";
    const fs::path shots = base_ / "shots";
    Result r = run({entry, "MORVEXA", "LPT1", "--drive", "A:=" + (pkg / "DISK1").string(), "--shots", shots.string()},
                   "click 114\n"
                   "shot add-fonts\n"  // dialog 3
                   "click 1\n"
                   "selectindex 104 0\n"
                   "selectindex 104 1 ctrl\n"
                   "selectindex 104 2 ctrl\n"
                   "selectindex 104 3 ctrl\n"
                   "click 105\n"
                   "click 1\n"  // dialog 8: C:\VKFONTS
                   "answer IDOK Create directory C:\\VKFONTS?\n"
                   "disk A: " + (pkg / "DISK2").string() + "\n"
                   "answer IDOK Please insert Disk two into drive A\n"
                   "click 1\n"  // dialog 13, the screen fonts
                   "selectindex 103 1\n"
                   "click 110\n"
                   "click 1\n"  // the first-permanent notice
                   "click 2\n"
                   "shot download-options\n"  // dialog 9
                   "click 1\n");
    ASSERT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    EXPECT_NE(r.out.find("returned 2"), std::string::npos) << r.out;
    for (const char* name : {"add-fonts", "download-options"})
        EXPECT_EQ(read(shots / (std::string(name) + ".png")).substr(0, 4), "\x89PNG") << name;

    // The copies hold the expanded bytes.
    std::string tr100;
    for (const kit::fontpkg::PackageFile& f : kit::fontpkg::SamplePackage()) {
        if (f.name == "TR100RPN.USP") tr100 = f.expanded;
        if (f.name.find(".USP") != std::string::npos || f.name == "TR100RPN.PFM" || f.name == "SAMPLE.PCM") {
            EXPECT_EQ(read(tree() / "VKFONTS" / f.name), f.expanded) << f.name;
        }
    }
    EXPECT_EQ(read(tree() / "WINDOWS" / "SYSTEM" / "VKSAMPLE.FON"), "Varnock sample screen font\r\n");
    EXPECT_EQ(read(tree() / "VKFONTS" / "SFLPT1.BAT"),
              "rem Varnock PCL -- Downloading fonts\r\n"
              "echo off\r\n"
              "C:\\VKFONTS\\PCLSF0YN.EXE LPT1\r\n"
              "if ERRORLEVEL 1 goto nodownload\r\n"
              "echo \x1B" "E\x1B*c0F > LPT1\r\n"
              "echo \x1B(s3t0b0s12v10h0P\x1B&a0c0RPermanently downloaded font(s):\x1B&l2D > %tmp%\\pcl3.tmp\r\n"
              "echo \x1B*c1D > %tmp%\\pcl1.tmp\r\n"
              "echo \x1B*c1d5F > %tmp%\\pcl2.tmp\r\n"
              "echo \x1B(1X* Tms Rmn 10pt >> %tmp%\\pcl3.tmp\r\n"
              "copy %tmp%\\pcl1.tmp+C:\\VKFONTS\\TR100RPN.USP/b+%tmp%\\pcl2.tmp/a LPT1/b\r\n"
              "echo \f >> %tmp%\\pcl3.tmp\r\n"
              "copy %tmp%\\pcl3.tmp LPT1\r\n"
              "erase %tmp%\\pcl1.tmp\r\n"
              "erase %tmp%\\pcl2.tmp\r\n"
              "erase %tmp%\\pcl3.tmp\r\n"
              ":nodownload\r\n");
    EXPECT_EQ(read(tree() / "WINDOWS" / "PRINTER1.PRN"),
              "\x1B" "E\x1B*c0F\x1B*c1D" + tr100 + "\x1B*c1d5F"
              "\x1B(s3t0b0s12v10h0P\x1B&a0c0RPermanently downloaded font(s):\x1B&l2D\r\n\x1B(1X* Tms Rmn 10pt\r\n\f");
    EXPECT_EQ(read(tree() / "AUTOEXEC.BAT"),
              "\r\nrem The Windows Varnock PCL font installer added the next line\r\n"
              "command /c C:\\VKFONTS\\SFLPT1.BAT\r\n");
    const std::string ini = read(tree() / "WINDOWS" / "WIN.INI");
    const std::size_t at = ini.find("[MORVEXA,LPT1]\r\n");
    ASSERT_NE(at, std::string::npos) << ini;
    const std::size_t end = ini.find("\r\n[", at);
    EXPECT_EQ(ini.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at),
              "[MORVEXA,LPT1]\r\n"
              "sfdir=C:\\VKFONTS\r\n"
              "SoftFont1=C:\\VKFONTS\\TR100RPN.PFM\r\n"
              "SoftFont2=C:\\VKFONTS\\TRPR0120.PFM,C:\\VKFONTS\\TR120RPN.USP\r\n"
              "Cartridge103=C:\\VKFONTS\\SAMPLE.PCM\r\n"
              "SoftFont4=C:\\VKFONTS\\HV100RPN.PFM,C:\\VKFONTS\\HV100RPN.USP\r\n"
              "sfdlstyle=48\r\n"
              "sfdlbat=C:\\VKFONTS\\SFLPT1.BAT\r\n"
              "C:\\VKFONTS\\TR100RPN.PFM=C:\\VKFONTS\\TR100RPN.USP\r\n"
              "SoftFonts=4\r\n"
              "FontChangeCount=2\r\n");
    EXPECT_NE(ini.find("Varnock sample screen font=VKSAMPLE.FON\r\n"), std::string::npos);

    // Reopened: the same fonts, now described from their PFMs, the permanent
    // one marked; dialog 9's Cancel keeps the main dialog open.
    Result again = run({entry, "MORVEXA", "LPT1"}, "click 2\nclick 2\n");
    EXPECT_EQ(again.status, kit::run::kStillWaiting) << again.out << again.err;
    EXPECT_NE(again.err.find(R"(items 4 ["  Helv  10pt", "  Tms Rmn  12pt", "* Tms Rmn  10pt", "\xA9 Sample Cartridge"])"),
              std::string::npos)
        << again.err;
}

// Dialogs reached by scripts, each taken as a picture: Add Fonts with its
// directory file (4, Shift and Ctrl held), the missing directory file of a
// package disk (16), another port (5), Edit (6) and the nearly full disk (14).
TEST_F(InstallerRunTest, ScriptsReachTheInstallersDialogs) {
    const fs::path pkg = base_ / "pkg";
    ASSERT_TRUE(kit::fontpkg::WriteSamplePackage(pkg));
    const std::string entry = "FELDRANO.DLL!InstallSoftFont";
    ASSERT_EQ(run({entry}, "click 2\n").status, kit::run::kEnded);  // makes the tree
    kit::test::PfmSpec pfm;
    pfm.face = "Courier";
    pfm.header = {{"dfPixHeight", 42}, {"dfInternalLeading", 0}};
    write(tree() / "VKFONTS" / "A.PFM", kit::test::build_pfm(pfm));
    const fs::path win_ini = tree() / "WINDOWS" / "WIN.INI";
    write(win_ini, read(win_ini) + kit::test::ini_section("ports", {{"LPT1:", ""}, {"LPT2:", ""}, {"FILE:", ""}}) +
                       kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.SFP"}}));
    const fs::path shots = base_ / "shots";
    struct Case {
        const char* shot;
        std::vector<std::string> options;
        std::string script;
    };
    const Case cases[] = {
        {"dialog-4", {}, "click 114 shift ctrl\nshot dialog-4\nclick 2\nclick 2\n"},
        {"dialog-16", {"--drive", "A:=" + (pkg / "DISK2").string()}, "click 114\nclick 1\nshot dialog-16\nclick 2\nclick 2\n"},
        {"dialog-5", {}, "click 202\nshot dialog-5\nclick 2\nclick 2\n"},
        {"dialog-6", {}, "selectindex 103 0\nclick 108\nshot dialog-6\nclick 2\nclick 2\n"},
        {"dialog-14",
         {"--drive", "A:=" + (pkg / "DISK1").string(), "--space", "C:=800/8000"},
         "click 114\nclick 1\nselectindex 104 1\nclick 105\nclick 1\nshot dialog-14\nclick 2\nclick 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::vector<std::string> args = {entry, "MORVEXA", "LPT1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("--shots");
        args.push_back(shots.string());
        Result r = run(args, c.script);
        EXPECT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
        EXPECT_EQ(read(shots / (std::string(c.shot) + ".png")).substr(0, 4), "\x89PNG");
    }
}

// A typeface library (FONTINDX.FI and a typeface's attribute and character
// files) on drive A:, installed with the engine stand-in as a user of a
// scalable-font printer does: Add Fonts on A:, the typeface chosen, the
// Windows set in dialog 21, the directories of dialog 22. The loader's .typ
// file and the screen library (if.fnt, if.dsc) are as the goldens show, the
// printer font's PFM and font file are in the font directory and the port
// names them; IfwFonts counts the typeface. A second run deletes the typeface
// with its file: the screen library is empty again, IfwFonts back to 0.
TEST_F(InstallerRunTest, AScalableTypefaceFromALibraryIsInstalledAndRemoved) {
    const fs::path lib = base_ / "typefaces";
    kit::test::Library corvina;
    corvina.fifth = 5;
    for (const auto& [name, bytes] : kit::test::LibraryFiles({corvina})) write(lib / name, bytes);
    const std::string entry = "FELDRANO.DLL!InstallSoftFont";
    const fs::path shots = base_ / "shots";
    Result r = run({"--pcleo", entry, "HPPCL5A", "LPT1:", "--drive", "A:=" + lib.string(), "--shots", shots.string()},
                   "click 114\n"  // Add Fonts: dialog 3, drive A:
                   "click 1\n"
                   "selectindex 104 0\n"
                   "click 105\n"  // Add: dialog 21
                   "shot symbol-sets\n"
                   "selectindex 251 1\n"
                   "click 1\n"
                   "shot directories\n"  // dialog 22
                   "click 1\n"
                   "answer IDOK Create directory C:\\TD\\TYPE?\n"
                   "answer IDOK Create directory C:\\VKFONTS?\n"
                   "click 2\n");
    ASSERT_EQ(r.status, kit::run::kEnded) << r.out << r.err;
    for (const char* name : {"symbol-sets", "directories"})
        EXPECT_EQ(read(shots / (std::string(name) + ".png")).substr(0, 4), "\x89PNG") << name;
    const std::string golden = TYPEFACE_RUN_GOLDEN_DIR;
    kit::test::ExpectGolden(golden, "installed_typ.txt", kit::test::DumpTypefaceFile(read(tree() / "TD" / "TYPE" / "4148.typ")));
    kit::test::ExpectGolden(golden, "installed_fnt.txt", kit::test::DumpFontFile(read(tree() / "TD" / "if.fnt")));
    kit::test::ExpectGolden(golden, "installed_dsc.txt", kit::test::DumpDescriptionFile(read(tree() / "TD" / "if.dsc")));
    EXPECT_EQ(read(tree() / "VKFONTS" / "XYZ00WNO.PFM").size(), 869u);  // proportional, 0-255
    EXPECT_EQ(read(tree() / "VKFONTS" / "XYZ00WNO.SFS").substr(0, 23), "KIT SCALABLE FONT 4148 ");
    const std::string ini = read(tree() / "WINDOWS" / "WIN.INI");
    EXPECT_NE(ini.find("SoftFont1=C:\\VKFONTS\\XYZ00WNO.PFM,C:\\VKFONTS\\XYZ00WNO.SFS\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SoftFonts=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("IfwFonts=1\r\n"), std::string::npos) << ini;

    // The typeface deleted with its file.
    Result again = run({"--pcleo", entry, "HPPCL5A", "LPT1:"},
                       "select 103 \xB7 Corvina\n"
                       "click 107\n"
                       "answer IDYES\n"
                       "click 2\n");
    ASSERT_EQ(again.status, kit::run::kEnded) << again.out << again.err;
    EXPECT_EQ(read(tree() / "TD" / "if.fnt"), "");
    EXPECT_EQ(read(tree() / "TD" / "if.dsc"), "");
    EXPECT_TRUE(fs::exists(tree() / "TD" / "if.fnt"));
    EXPECT_FALSE(fs::exists(tree() / "TD" / "TYPE" / "4148.typ"));
    EXPECT_NE(read(tree() / "WINDOWS" / "WIN.INI").find("IfwFonts=0\r\n"), std::string::npos);
    // The printer font is a soft font of its own and stays.
    EXPECT_TRUE(fs::exists(tree() / "VKFONTS" / "XYZ00WNO.PFM"));
}

}  // namespace
