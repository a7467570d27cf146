// `kit run FELDRANO.DLL!InstallSoftFont` as a user runs it: a tree whose
// port section names soft fonts and a cartridge, a script that reaches the
// main dialog's lists, the first-permanent notice, the download-file question
// and About, each taken as a picture.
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
#include "tests/support/fontmetrics_files.h"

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

}  // namespace
