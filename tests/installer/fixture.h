// The installer on a fresh Windows 95 tree: the kit's disk as a directory
// under the tree (C:\KIT\DISK1, DISK2), the installer beside INSTALL.INF,
// the scripted user answering its boxes and dialogs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/installer/installer.h"
#include "tests/installer/program_fixture.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"
#include "tools/szdd/szdd.h"

namespace installertest {

// The disk numbers under [SourceDisksFiles] must agree with where StandardDisks puts the files:
// the driver on disk 1, the program on disk 2.
constexpr char kOemSetup[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=2\r\n";

class InstallerTest : public InstallerRun {
protected:
    InstallerTest() : InstallerRun(kZandriw) {}

    // A test can pass its own OEMSETUP.INF text; the rest of both disks stays the same. The tag
    // files are empty, one per disk.
    void StandardDisks(const std::string& oem = kOemSetup) {
        DiskFile(1, "INSTALL.INF", kInstallInf);
        DiskFile(1, "OEMSETUP.INF", oem);
        DiskFile(1, "DISK1.TAG", "");
        DiskFile(2, "DISK2.TAG", "");
        DiskFile(1, "MORVEXA.drv", std::string(3000, 'M'), true);
        DiskFile(2, "TINTAROL.exe", "tintarol program bytes");
    }

    // Scripted answers must be queued before this call, because RunScript plays them here. WinExec
    // reports failure with a value below 32. The returned string is always empty, so results are
    // read from the files and prompts instead.
    static std::string Run(const std::string& args) {
        const std::string cmd = "C:\\KIT\\DISK1\\ZANDRIW.EXE " + args;
        EXPECT_GE(win::WinExec(cmd.c_str(), win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        return {};
    }
    // Texts of the prompts recorded so far, in the order in which they appeared.
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const auto& p : win::user::Prompts()) out.push_back(p.text);
        return out;
    }
};

}  // namespace installertest
