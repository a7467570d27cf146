// The installers on their trees: ZANDRIS on Windows 3.1, ZANDRIW on Windows
// 95, each started from a hard-disk copy of the disks (C:\KIT\DISK1, DISK2)
// with the program beside INSTALL.INF, the scripted user answering. Both
// programs' test targets use it (each sees its own build's namespace).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/layer.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"
#include "tools/szdd/szdd.h"

namespace installertest {

using win::user::Ctl;
using win::user::ExpectBox;
using win::user::Match;

// Which program runs, on which tree.
struct Program {
    const char* name;  // ZANDRIS or ZANDRIW
    bool win95;
    bool zandris() const { return name[6] == 'S'; }
};
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
constexpr Program kZandris{"ZANDRIS", false};
constexpr Program kZandriw{"ZANDRIW", true};

// The setup script of the test disks: two disks, the driver in the root.
constexpr char kInstallInf[] =
    "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
    "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[DISK2]\r\n\"Test disk #2\",DISK2.TAG\r\n"
    "[NEEDED.DiskSpace]\r\n10\r\n";

constexpr char kAskInstall[] = "Do you want to install the Varnock printer driver?\n";
constexpr char kFinished[] = "Printer driver installation is finished.";

class InstallerRun : public kit::test::WindowsTest {
protected:
    explicit InstallerRun(Program p) : program_(p) {}
    win::TreeOptions tree_options() const override {
        win::TreeOptions o;
        if (program_.win95) o.flavour = win::WindowsFlavour::Win95;
        return o;
    }
    void SetUp() override {
        WindowsTest::SetUp();
        win::user::SetFailureHandler([](const std::string&) {});
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::tree::make_directories("C:\\KIT\\DISK1") && win::tree::make_directories("C:\\KIT\\DISK2"));
        ASSERT_TRUE(win::module::install_embedded(std::string(program_.name) + ".EXE", "C:\\KIT\\DISK1"));
    }
    void TearDown() override {
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        WindowsTest::TearDown();
    }
    // A disk's file, plain or compressed as its '_' form.
    void DiskFile(int disk, const std::string& name, const std::string& bytes, bool compressed = false) {
        const std::string dir = "C:\\KIT\\DISK" + std::to_string(disk) + "\\";
        if (!compressed) return plant(dir + name, bytes);
        char replaced = 0;
        const std::string packed = kit::szdd::packed_name(name, &replaced);
        const auto data = kit::szdd::compress(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), replaced);
        plant(dir + packed, std::string(data.begin(), data.end()));
    }
    void Start(const std::string& args = "") const {
        const std::string cmd = "C:\\KIT\\DISK1\\" + std::string(program_.name) + ".EXE" + (args.empty() ? "" : " " + args);
        EXPECT_GE(win::WinExec(cmd.c_str(), win::SW_SHOWNORMAL), 32u);
    }
    void Run(const std::string& args = "") const {
        Start(args);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
    static std::string PrivateIni(const char* key) {
        char buffer[260] = {};
        win::GetPrivateProfileString("Install", key, "", buffer, sizeof buffer, "C:\\WINDOWS\\VKINST.INI");
        return buffer;
    }
    static std::string WinIni(const char* section, const char* key) {
        char buffer[260] = {};
        win::GetProfileString(section, key, "", buffer, sizeof buffer);
        return buffer;
    }
    Program program_;
};

}  // namespace installertest
