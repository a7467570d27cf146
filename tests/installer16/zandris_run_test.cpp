// ZANDRIS on the Windows 3.1 tree, end to end: the driver's files, the
// printer declared by the [WIN.INI] lines with their backup, the program
// groups with the main window minimized meanwhile, the TrueType font through
// its .FOT file, and the restart after the working copies are gone.
#include "tests/installer/program_fixture.h"

#include <chrono>
#include <filesystem>
#include <regex>

#include "platform/dialog/dialog.h"
#include "platform/gdi/font_registry.h"
#include "platform/progman/progman.h"
#include "platform/user/exitwin.h"
#include "tests/support/font_files.h"

namespace installertest {
namespace {

namespace pm = win::progman;

constexpr char kInstallInf[] =
    "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
    "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[DISK2]\r\n\"Test disk #2\",FONTS.TT_\r\n"
    "[NEEDED.DiskSpace]\r\n10\r\n[InstVersion]\r\n1.00\r\n"
    "[TRUETYPEFONTS]\r\nFONTLIST=Kit_Sans\r\n[NEEDED.SPACE]\r\nKit_Sans=40,0,0\r\n"
    "[Kit_Sans.TrueType]\r\nfont=2:KITSANS.TTF,\"0:Kit Sans\"\r\n"
    "[WIN.INI]\r\n"
    "devices,\"Varnock KT-9050K series\",\"MORVEXA,LPT1:\"\r\n"
    "PrinterPorts,\"Varnock KT-9050K series\",\"MORVEXA,LPT1:,15,45\"\r\n"
    "windows,device,\"Varnock KT-9050K series,MORVEXA,LPT1:\"\r\n";

constexpr char kOemSetup[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=1\r\n"
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[PROGMAN.GROUPS]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[Varnock_KT-9050K.ENU]\r\n\"Uninstall Varnock KT-9050K\",6:..\\zandris.exe,2:..\\VKINST.INI\r\n";

constexpr char kWinIniChanged[] = " WIN.INI file was changed!\nBackup file was saved as WIN.B00!";

class ZandrisRun : public InstallerRun {
protected:
    ZandrisRun() : InstallerRun(kZandris) {}
    void Disks(const std::string& inf = kInstallInf, const std::string& oem = kOemSetup) {
        plant("C:\\WINDOWS\\SYSTEM\\ZANDRIS.EXE", "the installer as the launcher leaves it");
        DiskFile(1, "INSTALL.INF", inf);
        DiskFile(1, "OEMSETUP.INF", oem);
        DiskFile(1, "DISK1.TAG", "");
        DiskFile(2, "FONTS.TT_", "");
        DiskFile(1, "MORVEXA.drv", std::string(3000, 'M'), true);
        DiskFile(1, "TINTAROL.exe", "tintarol program bytes");
        DiskFile(1, "VKSTATUS.exe", "status program bytes");
        DiskFile(2, "KITSANS.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Kit Sans")), true);
    }
    // The font step: Yes, the font directory C:\VKFONTS, Continue; what the
    // directory dialog proposed lands in `proposal`.
    static void AnswerFonts(std::string* proposal = nullptr) {
        ExpectBox(Match::Exact("Do you want to install TrueType-compatible fonts?\n"), Match::Exact("Question"), win::IDYES);
        if (proposal)
            win::user::ScriptCall("proposal", [proposal] {
                char text[128] = {};
                win::GetDlgItemText(win::FindWindow(nullptr, "Select Path Name"), 117, text, sizeof text);
                *proposal = text;
            });
        win::user::ScriptType(Ctl(117), "C:\\VKFONTS");
        win::user::ScriptClick(Ctl(1));
        win::user::ScriptClick(Ctl(1));
    }
};

struct AtExit {
    bool inf_copy = true, driver_copy = true;
    int calls = 0;
};

TEST_F(ZandrisRun, InstallsEndToEndAndRestartsWindowsAfterTheWorkingCopiesAreGone) {
    Disks();
    plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\nload=\r\n[devices]\r\n");
    const std::string win_ini_before = read_file("C:\\WINDOWS\\WIN.INI");
    ASSERT_TRUE(pm::start());
    // Whether the installer's main window was an icon while Program Manager
    // took each command.
    std::vector<bool> iconic;
    pm::set_log_observer(
        [](const std::string& line, void* c) {
            if (line.rfind("execute ", 0) == 0)
                static_cast<std::vector<bool>*>(c)->push_back(
                    win::IsIconic(win::FindWindow("WLInstallWClass", nullptr)) != 0);
        },
        &iconic);
    AtExit at_exit;
    win::user::SetExitObserver(
        [](const win::user::ExitRequest&, void* c) {
            auto* a = static_cast<AtExit*>(c);
            win::OFSTRUCT of{};
            a->inf_copy = win::OpenFile("C:\\WINDOWS\\~VK00001.TXT", &of, win::OF_EXIST) != win::HFILE_ERROR;
            a->driver_copy = win::OpenFile("C:\\WINDOWS\\~VK00002.TXT", &of, win::OF_EXIST) != win::HFILE_ERROR;
            ++a->calls;
        },
        &at_exit);
    bool restored = false;

    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    std::string proposal;
    AnswerFonts(&proposal);
    win::user::ScriptCall("main window restored", [&] {
        const win::HWND main = win::FindWindow("WLInstallWClass", nullptr);
        restored = main != 0 && !win::IsIconic(main);
    });
    ExpectBox(Match::Exact(kWinIniChanged), Match::Exact("Note"), win::IDOK);
    win::user::ScriptClick(Ctl(1020));  // the restart dialog: Restart Windows
    Run();

    // The driver's files, recorded.
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
    EXPECT_EQ(PrivateIni("File0101"), "C:\\WINDOWS\\SYSTEM\\TINTAROL.exe");
    // The printer: the [WIN.INI] lines, from a numbered backup; the B_0 copy gone.
    EXPECT_EQ(WinIni("devices", "Varnock KT-9050K series"), "MORVEXA,LPT1:");
    EXPECT_EQ(WinIni("PrinterPorts", "Varnock KT-9050K series"), "MORVEXA,LPT1:,15,45");
    EXPECT_EQ(WinIni("windows", "device"), "Varnock KT-9050K series,MORVEXA,LPT1:");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\WIN.B_0"));
    EXPECT_EQ(PrivateIni("BFileWinIni"), "C:\\WINDOWS\\WIN.B00");
    // The backup is WIN.INI as it stood before the printer lines (the font
    // line was written by the font step before them).
    const std::string backup = read_file("C:\\WINDOWS\\WIN.B00");
    EXPECT_NE(backup.find("Kit Sans (TrueType)=KITSANS.FOT"), std::string::npos);
    EXPECT_EQ(backup.find("MORVEXA"), std::string::npos);
    // The font: copied, its .FOT in the system directory, WIN.INI [fonts] and
    // the font table (the font directory C:\VKFONTS is no font directory of the tree).
    EXPECT_TRUE(file_exists("C:\\VKFONTS\\KITSANS.TTF"));
    EXPECT_EQ(win::fonts::read_font_resource("C:\\WINDOWS\\SYSTEM\\KITSANS.FOT"), "C:\\VKFONTS\\KITSANS.TTF");
    EXPECT_EQ(WinIni("fonts", "Kit Sans (TrueType)"), "KITSANS.FOT");
    bool in_table = false;
    for (const auto& f : win::fonts::registry().faces) in_table |= f.family == "Kit Sans";
    EXPECT_TRUE(in_table);
    EXPECT_EQ(PrivateIni("FontPath"), "C:\\VKFONTS");
    EXPECT_EQ(proposal, "C:\\WINDOWS\\SYSTEM");  // the private INI's font path (none yet: the system directory)
    // The group, its uninstall item naming ZANDRIS; the main window an icon
    // during the conversation and restored after it.
    const auto groups = pm::groups();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].items.size(), 1u);
    EXPECT_EQ(groups[0].items[0].command, "C:\\WINDOWS\\SYSTEM\\zandris.exe C:\\WINDOWS\\VKINST.INI");
    ASSERT_FALSE(iconic.empty());
    EXPECT_EQ(std::count(iconic.begin(), iconic.end(), true), static_cast<long>(iconic.size()));
    EXPECT_TRUE(restored);
    // ExitWindows 42h, once, when the working copies were deleted already.
    const auto& exits = win::user::ExitRequests();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_FALSE(exits[0].face32);
    EXPECT_EQ(exits[0].flags, win::EW_RESTARTWINDOWS);
    EXPECT_EQ(exits[0].reserved, 0u);
    EXPECT_EQ(at_exit.calls, 1);
    EXPECT_FALSE(at_exit.inf_copy);
    EXPECT_FALSE(at_exit.driver_copy);
    // The saved copies stay for the uninstall.
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VKINST.IN2"), kOemSetup);
    EXPECT_NE(win_ini_before, read_file("C:\\WINDOWS\\WIN.INI"));
}

// Without Program Manager the user is told the groups were not made; the
// run goes on to the fonts and the finish.
TEST_F(ZandrisRun, NoProgramManagerIsToldAndTheRunGoesOn) {
    Disks();
    ASSERT_EQ(win::FindWindow("Progman", nullptr), 0);
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact("Program Manager is not running. The program groups were not created."), Match::Exact("Note"),
              win::MB_OK | win::MB_ICONEXCLAMATION, win::IDOK);
    ExpectBox(Match::Exact("Do you want to install TrueType-compatible fonts?\n"), Match::Exact("Question"), win::IDNO);
    win::user::ScriptClick(Ctl(1021));  // Return to current Windows
    Run();
    EXPECT_EQ(WinIni("windows", "device"), "Varnock KT-9050K series,MORVEXA,LPT1:");
    EXPECT_TRUE(win::user::ExitRequests().empty());
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
}

// Two language lines: the language dialog from ZANDRIS's 16-bit in-memory
// template, its button texts in the default line's language; German chosen,
// the rest of the run speaks German.
TEST_F(ZandrisRun, LanguageDialogFromTheSixteenBitTemplate) {
    constexpr char kTwoLanguages[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n\"Varnock (Deutsch)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n[KT.FILES]\r\nMORVEXA.drv\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\n";
    Disks(std::string(kInstallInf).substr(0, std::string(kInstallInf).find("[TRUETYPEFONTS]")), kTwoLanguages);
    std::string ok_text, question;
    win::user::ScriptCall("the dialog", [&] {
        const win::HWND dlg = win::FindWindow(nullptr, "Select Language");
        char text[64] = {};
        win::GetDlgItemText(dlg, 1, text, sizeof text);
        ok_text = text;
        win::GetDlgItemText(dlg, 4, text, sizeof text);
        question = text;
    });
    win::user::ScriptClick(Ctl(21));
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact("Wollen Sie den Varnock-Druckertreiber installieren?\n"), Match::Any(), win::IDYES);
    ExpectBox(Match::Glob("Die Installation des Treibers*abgeschlossen."), Match::Any(), win::IDOK);
    Run();
    EXPECT_EQ(ok_text, "OK");
    EXPECT_EQ(question, "Welche Sprache wollen Sie installieren?");
    EXPECT_EQ(PrivateIni("Language"), "2");
}

// A newer driver file in the system directory: VER_CHECK shows both files'
// dates and times, which ZANDRIS builds from their DOS dates; keeping the
// installed file keeps the driver's other files too.
TEST_F(ZandrisRun, VersionCheckShowsTheDosDatesAndKeepsTheNewerFile) {
    Disks(std::string(kInstallInf).substr(0, std::string(kInstallInf).find("[TRUETYPEFONTS]")));
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "newer driver");
    namespace fs = std::filesystem;
    fs::last_write_time(host_path("C:\\KIT\\DISK1\\MORVEXA.DR_"), fs::file_time_type::clock::now() - std::chrono::hours(48));
    std::string text;
    win::user::ScriptClick(Ctl(1));  // MODE_INSTALL: the driver is there, install again
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    win::user::ScriptCall("VER_CHECK", [&] {
        char buffer[512] = {};
        win::GetDlgItemText(win::FindWindow(nullptr, "Version Check"), 120, buffer, sizeof buffer);
        text = buffer;
    });
    win::user::ScriptClick(Ctl(2));  // keep the installed file
    ExpectBox(Match::Glob("Program Manager is not running.*"), Match::Any(), win::IDOK);
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run();
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), "newer driver");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"));
    // "      NAME already exists!!!\nDo you want to replace:\n     " then each
    // file's "ddd MMM d  HH:mm:ss yyyy", a line feed and a blank.
    const std::string head = "      MORVEXA.drv already exists!!!\nDo you want to replace:\n     ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::regex date("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                          "[0-9]{1,2}  [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    const std::string installed = text.substr(head.size(), text.find('\n', head.size()) - head.size());
    EXPECT_TRUE(std::regex_match(installed, date)) << installed;
    const std::string with = "\nwith:\n     ";
    const auto at = text.find(with);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string disk = text.substr(at + with.size(), text.find('\n', at + with.size()) - at - with.size());
    EXPECT_TRUE(std::regex_match(disk, date)) << disk;
    EXPECT_NE(installed, disk);  // two days apart
}

// [WIN95SETUP] "1" makes ZANDRIS read the "31" model lists, whatever Windows
// says; [LanguageMonitor] in INSTALL.INF the "31" file lists first, falling
// back to the plain ones.
TEST_F(ZandrisRun, ThirtyOneSectionsAreReadWhereInstallInfSaysSo) {
    constexpr char kOem31[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
        "[VARNOCK31]\r\n\"Varnock KT-9050K 3.1\"=KT9050K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES,KT.MORE\r\n"
        "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\n[KT.FILES31]\r\nMORVEXA.drv\r\nVKSTATUS.exe\r\n"
        "[KT.MORE]\r\nTINTAROL.exe\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=1\r\nVKSTATUS.exe=1\r\n";
    struct Case {
        const char* what;
        const char* extra;
        const char* driver_name;
        bool status, tintarol;
    };
    const Case cases[] = {
        {"plain", "", "Varnock KT-9050K series", false, true},
        {"31 model list", "[WIN95SETUP]\r\n1\r\n", "Varnock KT-9050K 3.1", false, true},
        {"31 file lists", "[LanguageMonitor]\r\n31\r\n", "Varnock KT-9050K series", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inf = std::string(
            "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
            "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[NEEDED.DiskSpace]\r\n10\r\n") + c.extra;
        Disks(inf, kOem31);
        for (const char* f : {"MORVEXA.DRV", "TINTAROL.EXE", "VKSTATUS.EXE"}) remove(std::string("C:\\WINDOWS\\SYSTEM\\") + f);
        remove("C:\\WINDOWS\\VKINST.INI");
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
        ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
        Run();
        EXPECT_EQ(PrivateIni("DriverName"), c.driver_name);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\VKSTATUS.EXE"), c.status);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), c.tintarol);
    }
}

// With more than one model: SELECTDRV with multiple selection when
// [VERSION_TYPE] is "1" (every chosen model's files), else SELECTDRV2 with
// one; OK follows the selection only with [WIN95SETUP] "1".
TEST_F(ZandrisRun, ModelChoiceBySelectDrvOrSelectDrv2) {
    constexpr char kTwoModels[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n\"Varnock KT-9060K series\"=KT9060K\r\n"
        "[VARNOCK31]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n\"Varnock KT-9060K series\"=KT9060K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n[KT.FILES]\r\nMORVEXA.drv\r\n"
        "[KT9060K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT60.FILES\r\n[KT60.FILES]\r\nVKSTATUS.exe\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nVKSTATUS.exe=1\r\n";
    struct Case {
        const char* what;
        const char* flags;
        std::vector<int> clicks;  // list items clicked, in order
        bool ok_after_first_click;
        bool first, second;       // the models installed
    };
    const Case cases[] = {
        // The first is selected when the list opens.
        {"multiple, both", "[VERSION_TYPE]\r\n1\r\n", {1}, true, true, true},
        {"multiple, the first taken away", "[VERSION_TYPE]\r\n1\r\n", {0, 1}, true, false, true},
        {"multiple, OK follows", "[VERSION_TYPE]\r\n1\r\n[WIN95SETUP]\r\n1\r\n", {0, 1}, false, false, true},
        {"single", "", {1}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"MORVEXA.DRV", "VKSTATUS.EXE"}) remove(std::string("C:\\WINDOWS\\SYSTEM\\") + f);
        Disks(std::string("[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
                          "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[NEEDED.DiskSpace]\r\n10\r\n") +
                  c.flags,
              kTwoModels);
        bool ok_enabled = false;
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
        for (std::size_t k = 0; k < c.clicks.size(); ++k) {
            win::user::ScriptSelectIndex(Ctl(119), c.clicks[k]);
            if (k == 0)
                win::user::ScriptCall("OK state", [&] {
                    const win::HWND dlg = win::FindWindow(nullptr, "Select Driver");
                    ok_enabled = win::IsWindowEnabled(win::GetDlgItem(dlg, 1)) != 0;
                });
        }
        win::user::ScriptClick(Ctl(1));
        ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
        Run();
        EXPECT_EQ(ok_enabled, c.ok_after_first_click);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), c.first);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\VKSTATUS.EXE"), c.second);
    }
}

}  // namespace
}  // namespace installertest
