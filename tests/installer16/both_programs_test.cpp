// What ZANDRIW and ZANDRIS share, run over both programs (each on its own
// Windows), and the few places where the same input is meant to part them.
#include "tests/installer/program_fixture.h"

#include <algorithm>

#include "platform/user/exitwin.h"

namespace installertest {
namespace {

constexpr char kOemSetup[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nbi-di.386\r\nTINTAROL.exe\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nbi-di.386=1\r\nTINTAROL.exe=2\r\n";

class BothPrograms : public InstallerRun, public ::testing::WithParamInterface<Program> {
protected:
    BothPrograms() : InstallerRun(GetParam()) {}
    void Disks(const std::string& oem = kOemSetup) {
        DiskFile(1, "INSTALL.INF", kInstallInf);
        DiskFile(1, "OEMSETUP.INF", oem);
        DiskFile(1, "DISK1.TAG", "");
        DiskFile(2, "DISK2.TAG", "");
        DiskFile(1, "MORVEXA.drv", std::string(3000, 'M'), true);
        DiskFile(1, "bi-di.386", "port driver bytes", true);
        DiskFile(2, "TINTAROL.exe", "tintarol program bytes");
    }
};

// The copy, disk by disk, with the port driver's SYSTEM.INI line; the
// records and the saved copies; the working copies gone. A port driver needs
// a restart: ZANDRIW without [REBOOTSYSTEM] only says so, ZANDRIS always
// offers its restart dialog.
TEST_P(BothPrograms, InstallsDiskByDiskAndAsksForTheRestart) {
    Disks();
    plant("C:\\WINDOWS\\SYSTEM.INI", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=*vpd\r\n");
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(" SYSTEM.INI file was changed!\nBackup file was saved as SYSTEM.B00!"), Match::Exact("Note"),
              win::IDOK);
    if (program_.zandris()) win::user::ScriptClick(Ctl(1021));  // Return to current Windows
    else
        ExpectBox(Match::Exact("You must restart Windows so that the installed programs can take effect !!"),
                  Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run();
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), "tintarol program bytes");
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
    EXPECT_EQ(PrivateIni("File0101"), "C:\\WINDOWS\\SYSTEM\\bi-di.386");
    EXPECT_EQ(PrivateIni("BFile0101"), "C:\\WINDOWS\\SYSTEM\\bi-di.B00");
    EXPECT_EQ(PrivateIni("File0202"), "C:\\WINDOWS\\SYSTEM\\TINTAROL.exe");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.INI"),
              "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=bi-di.386\r\ndevice=*vpd\r\n");
    EXPECT_EQ(PrivateIni("BFileSysIni"), "C:\\WINDOWS\\SYSTEM.B00");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VKINST.IN2"), kOemSetup);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00002.TXT"));
    EXPECT_TRUE(win::user::ExitRequests().empty());
}

TEST_P(BothPrograms, BrokenHandshakeAndASecondInstallerEndTheRun) {
    Disks();
    plant("C:\\WINDOWS\\~VK00001.TXT", "");
    ExpectBox(Match::Glob("Make sure that:*"), Match::Exact("Cannot run the Installation program."), win::IDOK);
    Run();
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\VKINST.INI"));

    // Another installer's main window is there.
    win::WNDCLASS wc{};
    wc.lpfnWndProc = &win::DefWindowProc;
    wc.lpszClassName = "WLInstallWClass";
    ASSERT_NE(win::RegisterClass(&wc), 0);
    const win::HWND other = win::CreateWindow("WLInstallWClass", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ExpectBox(Match::Exact("The Installer is already running."), Match::Exact("Warning"), win::IDOK);
    Run();
    win::DestroyWindow(other);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
}

// "/ND": ZANDRIW skips the driver step after a 2 s pause and keeps the setup
// copies for the uninstall; for ZANDRIS it only says the command line is no
// saved private INI, so the driver step starts at once.
TEST_P(BothPrograms, NoDriverCommandLine) {
    Disks();
    if (program_.zandris()) {
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDNO);
    } else {
        win::user::ScriptAdvance(1999);
        win::user::ScriptCall("before the pause ends", [] { EXPECT_TRUE(win::user::Prompts().empty()); });
        win::user::ScriptAdvance(1);
    }
    Run("/ND");
    EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\VKINST.IN1"), !program_.zandris());
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"));
    EXPECT_EQ(win::user::Prompts().size(), program_.zandris() ? 1u : 0u);
}

// [DEL.INST] "1": at exit each program deletes the files it names (ZANDRIS
// names files this kit never copies: nothing else goes). The main window
// covers the screen (ZANDRIW's is one pixel short each way).
TEST_P(BothPrograms, OwnFilesGoAtExitAndTheMainWindowCoversTheScreen) {
    Disks();
    DiskFile(1, "INSTALL.INF", std::string(kInstallInf) + "[DEL.INST]\r\n1\r\n");
    const char* names[] = {"zandriw.exe", "zandriw.dll", "zandrix.exe", "perloma.dll", "zandris.exe"};
    for (const char* n : names) plant(std::string("C:\\WINDOWS\\SYSTEM\\") + n, n);
    win::RECT rect{};
    // Taken while the first question is open.
    win::user::ScriptCall("main window", [&] { win::GetWindowRect(win::FindWindow("WLInstallWClass", nullptr), &rect); });
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDNO);
    Run();
    const int short_by = program_.zandris() ? 0 : 1;
    EXPECT_EQ(rect.right - rect.left, win::GetSystemMetrics(win::SM_CXSCREEN) - short_by);
    EXPECT_EQ(rect.bottom - rect.top, win::GetSystemMetrics(win::SM_CYSCREEN) - short_by);
    const std::vector<std::string> gone = program_.zandris() ? std::vector<std::string>{"zandrix.exe", "perloma.dll"}
                                                             : std::vector<std::string>{"zandriw.exe", "zandriw.dll"};
    for (const char* n : names)
        EXPECT_EQ(file_exists(std::string("C:\\WINDOWS\\SYSTEM\\") + n),
                  std::find(gone.begin(), gone.end(), n) == gone.end())
            << n;
}

// A chosen model whose name ends in "600" is told about the printer memory
// it needs; the other is not.
TEST_P(BothPrograms, ChosenSixHundredDpiModelIsWarned) {
    constexpr char kModels[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n\"Varnock KT-9050K 600\"=KT9050K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n[KT.FILES]\r\nMORVEXA.drv\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\n";
    Disks(kModels);
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    win::user::ScriptSelectIndex(Ctl(119), 1);
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact("A 600 dpi printer needs 6 MB of printer memory.\nPrinting at 600 dpi with less memory may "
                           "fail.\nCheck the memory of your printer."),
              Match::Exact("Note"), win::MB_OK | win::MB_ICONEXCLAMATION, win::IDOK);
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run();
    EXPECT_EQ(PrivateIni("DriverName"), "Varnock KT-9050K 600");
}

// A disk that is not where the setup script says: the disk question, a
// directory without the disk's tag file ("File not found"), then the right
// one. ZANDRIS gives the focus back to its copy dialog after each box and
// each SelectDrive dialog; ZANDRIW leaves it where the layer puts it (the copy
// dialog is active again, but it had no focus to put back), so the next box or
// dialog is the next to take it. The run as one line: B a box put, S the focus
// in SelectDrive, C the focus in the copy dialog.
TEST_P(BothPrograms, FocusGoesBackToTheCopyDialogAfterEachDiskQuestion) {
    constexpr char kTwoDisks[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
        "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=2\r\n";
    Disks(kTwoDisks);
    remove("C:\\KIT\\DISK2\\DISK2.TAG");
    remove("C:\\KIT\\DISK2\\TINTAROL.exe");
    plant("C:\\OTHER\\DISK2.TAG", "");
    plant("C:\\OTHER\\TINTAROL.exe", "tintarol program bytes");
    std::vector<win::HWND> copy;  // the copy dialog and its bars
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    win::user::ScriptCall("copy dialog", [&] {
        const win::HWND d = win::FindWindow("#32770", nullptr);
        for (win::HWND c = d ? win::GetWindow(d, win::GW_CHILD) : 0; c != 0; c = win::GetWindow(c, win::GW_HWNDNEXT))
            copy.push_back(c);
        copy.push_back(d);
    });
    ExpectBox(Match::Exact("Insert the Test disk #2 into your disk drive."), Match::Any(), win::IDOK);
    win::user::ScriptType(Ctl(650), "C:\\KIT");
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Glob("File not found.*"), Match::Any(), win::IDOK);
    win::user::ScriptType(Ctl(650), "C:\\OTHER");
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run();
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), "tintarol program bytes");
    ASSERT_FALSE(copy.empty());
    ASSERT_NE(copy.back(), 0);
    const auto& prompts = win::user::Prompts();
    ASSERT_EQ(prompts.size(), 4u);
    const std::uint64_t from = prompts[1].seq, to = prompts[3].seq;  // the disk question to the finish
    std::string line;
    auto add = [&line](char c) {
        if (line.empty() || line.back() != c) line += c;
    };
    std::size_t p = 1;
    for (const win::user::FocusRecord& f : win::user::FocusHistory()) {
        if (f.seq < from || f.seq > to) continue;
        for (; p < 3 && prompts[p].seq < f.seq; ++p) line += 'B';
        if (f.focus != 0) add(std::find(copy.begin(), copy.end(), f.focus) != copy.end() ? 'C' : 'S');
    }
    for (; p < 3; ++p) line += 'B';
    EXPECT_EQ(line, program_.zandris() ? "BCSCBCSC" : "BSBS");
}

// The second disk is not in and the user cancels SelectDrive when the fonts
// or the demo print file ask for it: they are left out, but the driver
// installed before them stays installed, and the finish says so once, also
// while its box stays open a while (its message loop runs what is posted
// meanwhile).
class CancelledSecondDisk : public BothPrograms {
protected:
    void Check(const std::string& inf, const char* question, bool fonts) {
        // The demo print file lies on disk 2 (the driver step leaves it out).
        constexpr char kDriverAndDemo[] =
            "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
            "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
            "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
            "[KT.FILES]\r\nMORVEXA.drv\r\nDEMO.prn\r\n[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nDEMO.prn=2\r\n";
        Disks(kDriverAndDemo);
        DiskFile(1, "INSTALL.INF", inf);
        DiskFile(2, "DEMO.prn", "demo page");
        remove("C:\\KIT\\DISK2\\DISK2.TAG");
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
        ExpectBox(Match::Exact(question), Match::Exact("Question"), win::IDYES);
        if (fonts) {
            win::user::ScriptClick(Ctl(1));  // DIRECTORY as proposed
            win::user::ScriptClick(Ctl(1));  // FONT: Continue
        }
        ExpectBox(Match::Exact("Insert the Test disk #2 into your disk drive."), Match::Any(), win::IDOK);
        win::user::ScriptClick(Ctl(2));  // SELECTDRIVE: Cancel
        win::user::ScriptAdvance(500);
        ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
        Run();
        EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
        EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\DEMO.PRN"));
        const auto& prompts = win::user::Prompts();
        EXPECT_EQ(std::count_if(prompts.begin(), prompts.end(),
                                [](const auto& p) { return p.text.find("Printer driver") == 0; }),
                  1);
        EXPECT_FALSE(win::FindWindow("WLInstallWClass", nullptr));
    }
};

TEST_P(CancelledSecondDisk, OfTheFonts) {
    Check(std::string(kInstallInf) +
              "[TRUETYPEFONTS]\r\nFONTLIST=Kit_Sans\r\n[NEEDED.SPACE]\r\nKit_Sans=40,0,0\r\n"
              "[Kit_Sans.TrueType]\r\nfont=2:KITSANS.TTF,\"0:Kit Sans\"\r\n",
          "Do you want to install TrueType-compatible fonts?\n", true);
}

TEST_P(CancelledSecondDisk, OfTheDemoFile) {
    Check(std::string(kInstallInf) + "[DEMOFILE]\r\nfile=2:DEMO.prn\r\n", "Do you want to install the Demo file?\n",
          false);
}

INSTANTIATE_TEST_SUITE_P(Programs, CancelledSecondDisk, ::testing::Values(kZandris, kZandriw),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Programs, BothPrograms, ::testing::Values(kZandris, kZandriw),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace installertest
