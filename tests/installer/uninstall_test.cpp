// The uninstall on one Windows 95 tree that persists across program starts:
// install runs of ZANDRIW from the disks, then the uninstall runs that the
// program group's item starts (the installer in the system directory with
// the saved private INI), as the user answers them.
#include "tests/installer/fixture.h"

#include <algorithm>
#include <functional>

#include "platform/advapi/icm.h"
#include "platform/advapi/registry.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/files.h"
#include "platform/module/module.h"
#include "platform/progman/progman.h"
#include "platform/winspool/winspool.h"

namespace installertest {
namespace {

namespace pm = win::progman;
using win::user::Ctl;

constexpr char kFinished[] = "Printer driver installation is finished.";
// Match::Exact compares the whole text, so the newline at the end belongs to the expected
// question; the same holds for the two exclamation marks of the restart text further down.
constexpr char kAskInstall[] = "Do you want to install the Varnock printer driver?\n";
constexpr char kRemoved[] = "Printer driver has been removed from your system.";
constexpr char kNotRemoved[] = "Printer driver has not been removed from your system.";
constexpr char kRestartUninstalled[] = "You must restart Windows so that the uninstalled programs can take effect !!";
constexpr char kCaption[] = "Varnock Driver Installation";
constexpr char kInUse[] =
    "This driver cannot be removed because it is currently being used by Windows.\n\n"
    "Wait until Windows is finished using the driver, or close the application that is using the driver, and then "
    "try again.";

// The three names follow the order of [VARNOCK] in kOem, and that order gives the list index: 0 is
// kModelA, 1 is kModelB, 2 is kModelC. Install(1) therefore has to leave a printer using kModelB.
// Reordering the setup script means changing the indexes in the tests too.
constexpr char kModelA[] = "Varnock KT-9040K series";
constexpr char kModelB[] = "Varnock KT-9050K series";
constexpr char kModelC[] = "Varnock KT-9060K series";
constexpr char kPnpKey[] = "Enum\\LPTENUM\\VarnockKT-9050K0D7E";
// Ends in a backslash so that a driver name can be appended directly, as AddDependentFiles does.
constexpr char kDriversKey[] = "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers\\";

// The [DEL.WIN.INI] line names a WIN.INI section and the key to take out of it at uninstall. The
// first test writes exactly that line beforehand and checks that it has gone, so section and key
// must stay the same in both places.
constexpr char kInstall[] =
    "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
    "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[DISK2]\r\n\"Test disk #2\",DISK2.TAG\r\n"
    "[NEEDED.DiskSpace]\r\n10\r\n"
    "[DEL.WIN.INI]\r\nVarnockKit,\"Varnock KT-9050K series\",\r\n";

// Three models sharing one driver, a language monitor, a colour profile and
// a program group whose item starts the uninstall.
constexpr char kOem[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9040K series\"=KT\r\n\"Varnock KT-9050K series\"=KT\r\n"
    "\"Varnock KT-9060K series\"=KT\r\n"
    "[KT]\r\nDriverFile=MORVEXA.drv\r\nLanguageMonitor=\"VK Monitor,VKMON.DLL\"\r\nCopyFiles=KT.FILES,KT.DATA\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\nVKMON.DLL\r\n"
    "[KT.DATA]\r\nvkcl30dp.icm\r\n"
    "[Printer1]\r\nLanguageMonitor=\"VK Monitor,VKMON.DLL\"\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=2\r\nVKMON.DLL=1\r\nvkcl30dp.icm=1\r\n"
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[PROGMAN.GROUPS]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[Varnock_KT-9050K.ENU]\r\n\"Uninstall Varnock KT-9050K\",6:..\\zandriw.exe,2:..\\VKINST.INI\r\n";

// The positions matter. Install looks for entry 0 to tell whether an earlier run has happened, and
// the test without a printer expects entries 0, 1 and 3 to stay while entry 2, the monitor's file,
// goes.
constexpr const char* kKitFiles[] = {"C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE",
                                     "C:\\WINDOWS\\SYSTEM\\VKMON.DLL", "C:\\WINDOWS\\SYSTEM\\COLOR\\vkcl30dp.icm"};
constexpr char kProfile[] = "C:\\WINDOWS\\SYSTEM\\COLOR\\vkcl30dp.icm";

// The uninstall's model list as it shows.
std::function<void()> ReadList(std::vector<std::string>& out) {
    // Calling ReadList only builds the function; calling the result queues the step, and the list
    // is read later, while the script runs. The vector is held by reference, so it must outlive
    // that run. Names are appended, so a vector used for a second run has to be cleared first.
    return [&out] {
        win::user::ScriptCall("read the list", [&out] {
            // Looked up inside the step because the dialog with this list is not open yet when the
            // script is being written.
            const win::HWND list = win::user::Resolve(Ctl(119));
            const auto n = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
            for (int i = 0; i < n; ++i) {
                // LB_GETTEXT is given no buffer size, so a listed name must fit in 127 characters
                // plus the ending zero. The model names here have 23.
                char text[128] = {};
                win::SendMessage(list, win::LB_GETTEXT, static_cast<win::WPARAM>(i), reinterpret_cast<win::LPARAM>(text));
                out.emplace_back(text);
            }
        });
    };
}
// Toggles items of a multiple-choice list (a click each).
std::function<void()> Toggle(std::vector<int> items) {
    return [items] {
        // A click flips an item, so the result depends on what was selected before. With item 0
        // preselected, {0, 1} switches item 0 off and item 1 on, which leaves only the second
        // model chosen; {0} alone leaves nothing chosen.
        for (int i : items) win::user::ScriptSelectIndex(Ctl(119), i);
    };
}

// Each helper that runs the program works the same way: it queues the expected answers in the
// order the dialogs appear, starts the program, then requires the queue to be empty. What one run
// leaves on the tree is the starting point of the next run in the same test.
class UninstallTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        plant("C:\\WINDOWS\\SYSTEM.INI", "[386Enh]\r\ndevice=*vpd\r\n");
        // The launcher leaves the installer in the system directory, where
        // the group's item starts it.
        ASSERT_TRUE(win::module::install_embedded("ZANDRIW.EXE", "C:\\WINDOWS\\SYSTEM"));
        // The disk number given to DiskFile has to agree with [SourceDisksFiles] in kOem:
        // TINTAROL.exe is listed for disk 2, the other three files for disk 1. The tag names have
        // to agree with [DISK1] and [DISK2] in kInstall.
        DiskFile(1, "INSTALL.INF", kInstall);
        DiskFile(1, "OEMSETUP.INF", kOem);
        DiskFile(1, "DISK1.TAG", "");
        DiskFile(2, "DISK2.TAG", "");
        DiskFile(1, "MORVEXA.drv", std::string(3000, 'M'), true);
        DiskFile(2, "TINTAROL.exe", "tintarol program bytes");
        DiskFile(1, "VKMON.DLL", "language monitor");
        DiskFile(1, "vkcl30dp.icm", "colour profile");
    }

    // One install run choosing the model at `index` of the model list; the
    // runs after the first are asked for the mode first.
    void Install(int index) {
        // Decided while the script is written, before the run can copy anything. A first run has
        // no driver file and gets no extra click; a later run needs the click, or every following
        // step would meet the wrong dialog.
        if (file_exists(kKitFiles[0])) win::user::ScriptClick(Ctl(1));  // MODE_INSTALL: install again
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
        win::user::ScriptSelectIndex(Ctl(119), index);
        win::user::ScriptClick(Ctl(1));
        ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
        Run("");
        // A step left over means that an expected box or dialog never came. An ASSERT in a helper
        // leaves only the helper, so the calling test goes on after a failure here.
        ASSERT_EQ(win::user::ScriptStepsLeft(), 0u);
    }

    // The group item's command: MODE_INSTALL (uninstall preselected), then
    // SELECTDRVMULTI, where `choose` toggles items and reads the list.
    void Uninstall(const std::function<void()>& choose, const std::function<void()>& answers) {
        // Both callbacks are called now, while the script is being written, so they must queue
        // steps and not touch a dialog themselves. An empty `choose` accepts the models that the
        // dialog has preselected.
        win::user::ScriptClick(Ctl(1));
        choose();
        win::user::ScriptClick(Ctl(1));
        answers();
        // WinExec reports success with a value above 31; smaller values are error codes. The
        // queued steps are played by RunScript after the start.
        EXPECT_GE(win::WinExec("C:\\WINDOWS\\SYSTEM\\zandriw.exe C:\\WINDOWS\\VKINST.INI", win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
    // Queues the two boxes of a successful uninstall in the order they must appear: the result
    // first, then the request to restart.
    static void Removed() {
        ExpectBox(Match::Exact(kRemoved), Match::Exact(kCaption), win::IDOK);
        ExpectBox(Match::Exact(kRestartUninstalled), Match::Exact(kCaption), win::IDOK);
    }
    // A refused or incomplete uninstall ends with this single box. If a restart request followed
    // it, no step would be there to answer it.
    static void NotRemoved() { ExpectBox(Match::Exact(kNotRemoved), Match::Exact(kCaption), win::IDOK); }


    static std::vector<std::string> PrinterDrivers() {
        std::vector<std::string> out;
        // The structures and the strings they point to both lie in this block, so each name is
        // copied into a std::string before the block is released.
        std::vector<win::BYTE> block(8192);
        win::DWORD needed = 0, returned = 0;
        win::EnumPrinterDrivers(nullptr, "Windows 4.0", 1, block.data(), 8192, &needed, &returned);
        for (win::DWORD i = 0; i < returned; ++i)
            out.emplace_back(reinterpret_cast<const win::DRIVER_INFO_1*>(block.data())[i].pName);
        return out;
    }
    // Returns the driver name of each local printer, not the printer's own name. Comparing this
    // with PrinterDrivers tells a printer that was removed from a driver that was removed: a
    // driver can stay installed with no printer using it.
    static std::vector<std::string> PrinterDriversOfPrinters() {
        std::vector<std::string> out;
        std::vector<win::BYTE> block(16384);
        win::DWORD needed = 0, returned = 0;
        win::EnumPrinters(win::PRINTER_ENUM_LOCAL, nullptr, 2, block.data(), 16384, &needed, &returned);
        for (win::DWORD i = 0; i < returned; ++i)
            out.emplace_back(reinterpret_cast<const win::PRINTER_INFO_2*>(block.data())[i].pDriverName);
        return out;
    }
    // RegOpenKey opens an existing key and creates nothing, so asking does not change the answer
    // of a later check.
    static bool KeyExists(const char* path) {
        win::HKEY k = 0;
        if (win::RegOpenKey(win::HKEY_LOCAL_MACHINE, path, &k) != 0) return false;
        win::RegCloseKey(k);
        return true;
    }
    // ICM_QUERYPROFILE only asks whether the profile is registered; it neither adds nor removes
    // it.
    static bool ProfileRegistered() { return win::UpdateICMRegKey(0, nullptr, kProfile, win::ICM_QUERYPROFILE) != 0; }
    // The enumerator's key of the printer, with a sub-key of its own.
    static void SeedPnpKey() {
        // The value is written one level below kPnpKey, so the key to be removed is not empty. The
        // uninstall has to take the sub-key away as well, which the first test checks separately.
        ASSERT_TRUE(win::reg::seed_string(std::string(kPnpKey) + "\\0000", "DeviceDesc", "Varnock KT-9050K"));
    }
    // Adds names to the dependent files the spooler keeps for a driver.
    static void AddDependentFiles(const std::string& driver, const std::vector<std::string>& names) {
        // The value is a list of names that each end in a zero, with one more zero closing the
        // list. New names must go before that closing zero, otherwise a reader would stop ahead of
        // them.
        win::HKEY k = 0;
        ASSERT_EQ(win::RegOpenKey(win::HKEY_LOCAL_MACHINE, (kDriversKey + driver).c_str(), &k), 0);
        win::DWORD size = 0;
        // The first query passes no buffer and only fetches the size; the second reads exactly
        // that many bytes.
        ASSERT_EQ(win::RegQueryValueEx(k, "Dependent Files", nullptr, nullptr, nullptr, &size), 0);
        std::string list(size, '\0');
        ASSERT_EQ(win::RegQueryValueEx(k, "Dependent Files", nullptr, nullptr, reinterpret_cast<win::BYTE*>(list.data()), &size), 0);
        list.pop_back();  // the empty name that ends the list
        // Adding the character '\0' keeps a zero byte inside the string. For example, "A.DRV" is
        // stored in 7 bytes; dropping the closing zero leaves 6, adding "B.DLL" makes 12, and the
        // new closing zero makes 13.
        for (const auto& n : names) list += n + '\0';
        list += '\0';
        // The length comes from size(), which counts the zeros inside the list. A length found by
        // looking for the first zero would cut the list after its first name.
        win::RegSetValueEx(k, "Dependent Files", 0, win::REG_BINARY, reinterpret_cast<const win::BYTE*>(list.data()),
                           static_cast<win::DWORD>(list.size()));
        win::RegCloseKey(k);
    }
    // Expects one answer for all four files. Tests in which some stay and others go check the
    // files one by one.
    void ExpectKitFiles(bool present) {
        for (const char* f : kKitFiles) EXPECT_EQ(file_exists(f), present) << f;
    }
    // The private INI and the two saved setup copies are one record: a later uninstall needs the
    // INI to find the copies, so the tests expect the three to stay or go together.
    void ExpectRecordKept(bool kept) {
        EXPECT_EQ(file_exists("C:\\WINDOWS\\VKINST.INI"), kept);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\VKINST.IN1"), kept);
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM\\VKINST.IN2"), kept);
    }
};

// Follows shared parts through two uninstalls: they must survive while another model still uses
// them and go with the last one. The state left by the first uninstall is the input of the second.
TEST_F(UninstallTest, OneModelThenTheLastAreRemovedAcrossProgramStarts) {
    // Program Manager has to be running before the install, because the install creates the group
    // whose removal is checked later.
    ASSERT_TRUE(pm::start());
    Install(1);
    Install(2);
    SeedPnpKey();
    // Written by the test, not by the install, to give the [DEL.WIN.INI] entry of kInstall
    // something to delete.
    win::WriteProfileString("VarnockKit", kModelB, "kit line");
    ASSERT_EQ(PrinterDriversOfPrinters(), (std::vector<std::string>{kModelB, kModelC}));
    EXPECT_TRUE(ProfileRegistered());

    // One of the two: its printer and driver go, everything shared stays.
    std::vector<std::string> shown;
    // The list shows kModelB and kModelC with the first preselected. Toggling both leaves kModelC
    // chosen, so kModelB is the one that remains. The list is read before the toggles, though they
    // change only the selection and not the names.
    Uninstall([&] { ReadList(shown)(); Toggle({0, 1})(); }, [] { Removed(); });
    EXPECT_EQ(shown, (std::vector<std::string>{kModelB, kModelC}));
    EXPECT_EQ(PrinterDriversOfPrinters(), (std::vector<std::string>{kModelB}));
    EXPECT_EQ(PrinterDrivers(), (std::vector<std::string>{kModelB}));
    ExpectKitFiles(true);
    ExpectRecordKept(true);
    EXPECT_TRUE(ProfileRegistered());
    EXPECT_EQ(pm::groups().size(), 1u);
    // Every model but the two QS ones has the one enumerator key: it goes
    // with any of them.
    EXPECT_FALSE(KeyExists(kPnpKey));
    // Put back because the first uninstall has just removed it; without this the check after the
    // second uninstall would prove nothing.
    SeedPnpKey();

    // The last one: the files, the monitor before its file, the profile,
    // the group, the saved copies, the private INI and the PnP key.
    win::winspool::clear_call_log();
    // Both logs are emptied here so that the searches below find only what this last uninstall
    // did.
    pm::clear_log();
    shown.clear();
    Uninstall(ReadList(shown), [] { Removed(); });
    EXPECT_EQ(shown, (std::vector<std::string>{kModelB}));
    EXPECT_TRUE(PrinterDriversOfPrinters().empty());
    EXPECT_TRUE(PrinterDrivers().empty());
    ExpectKitFiles(false);
    ExpectRecordKept(false);
    EXPECT_FALSE(ProfileRegistered());
    EXPECT_TRUE(pm::groups().empty());
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\VKT9050K.GRP"));
    const auto& commands = pm::log();
    // The group's title comes from the section name in kOem: "Varnock_KT-9050K.ENU" loses its
    // ".ENU" ending and has the underscore turned into a space.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "execute [deletegroup(Varnock KT-9050K,0)]"), commands.end());
    EXPECT_FALSE(KeyExists(kPnpKey));
    EXPECT_FALSE(KeyExists("Enum\\LPTENUM\\VarnockKT-9050K0D7E\\0000"));
    char line[32] = {};
    // GetProfileString returns the number of characters copied. The default "gone" gives 4, so 4
    // means the key is missing; the line written above, "kit line", would have given 8.
    EXPECT_EQ(win::GetProfileString("VarnockKit", kModelB, "gone", line, sizeof line), 4);
    bool monitor_deleted = false;
    // Keeps the outcome of the last DeleteMonitor call in the log, where a line ending in "-> 1"
    // counts as success. If no such call was logged, the flag stays false and the check fails.
    for (const auto& l : win::winspool::call_log())
        if (l.rfind("DeleteMonitor", 0) == 0) monitor_deleted = l.ends_with("-> 1");
    EXPECT_TRUE(monitor_deleted);
    // The working copies went with the run; the installer itself stays.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\INSTALL.INF"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\OEMSETUP.INF"));
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\SYSTEM\\zandriw.exe"));
}

// Shows that leaving the model dialog by either way asks first and changes nothing. The script is
// written out here because Uninstall would click OK after the choice, and OK is disabled in this
// case.
TEST_F(UninstallTest, NothingChosenKeepsOkGreyAndF3OrExitAsksToCancel) {
    ASSERT_TRUE(pm::start());
    Install(1);
    // Starts as true so that the check below also fails if the step that reads the button never
    // runs.
    bool ok_enabled = true;
    win::user::ScriptClick(Ctl(1));  // MODE_INSTALL
    Toggle({0})();                   // the only model taken out of the choice
    win::user::ScriptCall("OK", [&] { ok_enabled = win::IsWindowEnabled(win::user::Resolve(Ctl(1))) != 0; });
    // Answering No must return to the same dialog: the next step clicks a button in it, gets the
    // same question again, and only the Yes ends the run.
    win::user::ScriptPress(win::VK_F3);
    ExpectBox(Match::Exact("Do you really want to cancel the installation?"), Match::Exact(kCaption), win::IDNO);
    win::user::ScriptClick(Ctl(118));
    ExpectBox(Match::Exact("Do you really want to cancel the installation?"), Match::Exact(kCaption), win::IDYES);
    EXPECT_GE(win::WinExec("C:\\WINDOWS\\SYSTEM\\zandriw.exe C:\\WINDOWS\\VKINST.INI", win::SW_SHOWNORMAL), 32u);
    win::user::RunScript();
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(ok_enabled);
    ExpectKitFiles(true);
    ExpectRecordKept(true);
    EXPECT_EQ(PrinterDriversOfPrinters(), (std::vector<std::string>{kModelB}));
}

// The file held open is the second in [KT.FILES], after the driver. Finding the driver still there
// shows that the check for use covers the files before the first one is deleted.
TEST_F(UninstallTest, FileInUseStopsBeforeAnythingIsDeleted) {
    ASSERT_TRUE(pm::start());
    Install(1);
    win::OFSTRUCT of{};
    // OF_SHARE_EXCLUSIVE refuses other opens of the file while this handle is held, which is how
    // the test plays a program that is using it.
    const win::HFILE held = win::OpenFile("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE", &of, win::OF_READ | win::OF_SHARE_EXCLUSIVE);
    ASSERT_NE(held, win::HFILE_ERROR);
    Uninstall([] {}, [] {
        ExpectBox(Match::Exact(kInUse), Match::Exact("Warning"), win::IDOK);
        NotRemoved();
    });
    win::_lclose(held);
    ExpectKitFiles(true);
    ExpectRecordKept(true);
    EXPECT_TRUE(ProfileRegistered());
    EXPECT_EQ(PrinterDriversOfPrinters(), (std::vector<std::string>{kModelB}));
    EXPECT_EQ(pm::groups().size(), 1u);
    // The list of installed files inside the private INI must be intact too, not just the INI file
    // itself, so that the uninstall can be tried again.
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
}

// With no printer left, the uninstall cannot tell which model was installed and offers the first
// one of the setup script. That is why kModelA is shown although Install(1) chose kModelB.
TEST_F(UninstallTest, WithoutAPrinterTheFirstModelIsOffered) {
    ASSERT_TRUE(pm::start());
    Install(1);
    win::HPRINTER printer = 0;
    ASSERT_TRUE(win::OpenPrinter(kModelB, &printer, nullptr));
    // Deleting needs the open handle, and the handle still has to be closed afterwards.
    ASSERT_TRUE(win::DeletePrinter(printer));
    win::ClosePrinter(printer);
    std::vector<std::string> shown;
    Uninstall(ReadList(shown), [] { Removed(); });
    EXPECT_EQ(shown, (std::vector<std::string>{kModelA}));
    // No printer names the driver's files: they stay; the monitor went with
    // its file, and the record goes.
    for (const char* f : {kKitFiles[0], kKitFiles[1], kKitFiles[3]}) EXPECT_TRUE(file_exists(f)) << f;
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\VKMON.DLL"));
    ExpectRecordKept(false);
}

// A failing group step comes after the files and the printer have gone, so the run reports failure
// but must keep the private INI and the saved copies. The second run works from those.
TEST_F(UninstallTest, FailedProgramManagerStepKeepsTheCopiesForAnotherTry) {
    Install(1);  // no Program Manager: no group either
    Uninstall([] {}, [] { NotRemoved(); });
    ExpectKitFiles(false);
    ExpectRecordKept(true);
    EXPECT_TRUE(PrinterDriversOfPrinters().empty());
    // Program Manager is back: the group's item does the rest.
    ASSERT_TRUE(pm::start());
    std::vector<std::string> shown;
    Uninstall(ReadList(shown), [] { Removed(); });
    // The first run already removed the printer, so the fallback seen in the previous test applies
    // again and the first model is offered.
    EXPECT_EQ(shown, (std::vector<std::string>{kModelA}));
    ExpectRecordKept(false);
}

TEST_F(UninstallTest, MonitorFileStaysWhileTheMonitorCannotBeDeleted) {
    ASSERT_TRUE(pm::start());
    Install(1);
    // Makes the next DeleteMonitor call fail. The monitor then stays registered and still needs
    // its DLL, so that one file must remain while the rest of the uninstall goes on and reports
    // success.
    win::winspool::fail_next("DeleteMonitor", 5);
    Uninstall([] {}, [] { Removed(); });
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\SYSTEM\\VKMON.DLL"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"));
    ExpectRecordKept(false);
}

// Extra names are put into the driver's registry entry after the install, so the private INI does
// not list them. The uninstall must not delete a file merely because the spooler's entry names it.
TEST_F(UninstallTest, OnlyTheRecordedFilesOfTheSystemDirectoryAreDeleted) {
    ASSERT_TRUE(pm::start());
    Install(1);
    plant("C:\\AUTOEXEC.BAT", "@echo off\r\n");
    plant("C:\\WINDOWS\\SYSTEM\\FOREIGN.DLL", "another program's library");
    plant("C:\\WINDOWS\\SYSTEM\\COLOR\\FOREIGN.ICM", "another profile");
    plant("C:\\WINDOWS\\SYSTEM\\SUB\\X.DLL", "x");
    // The names try different ways to reach a file the install did not copy: a step up out of the
    // directory, a full path, a step up through Color, plain names beside the kit's files, and a
    // sub-directory. The last one leads back to the kit's own driver, so it is absent from the
    // list of files that must stay.
    const std::vector<std::string> foreign = {"..\\WIN.INI",       "C:\\AUTOEXEC.BAT", "Color\\..\\..\\SYSTEM.INI",
                                              "FOREIGN.DLL",       "Color\\FOREIGN.ICM", "SUB\\X.DLL",
                                              "..\\SYSTEM\\MORVEXA.DRV"};
    AddDependentFiles(kModelB, foreign);
    Uninstall([] {}, [] { Removed(); });
    ExpectKitFiles(false);
    for (const char* kept : {"C:\\AUTOEXEC.BAT", "C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM.INI",
                             "C:\\WINDOWS\\SYSTEM\\FOREIGN.DLL", "C:\\WINDOWS\\SYSTEM\\COLOR\\FOREIGN.ICM",
                             "C:\\WINDOWS\\SYSTEM\\SUB\\X.DLL"})
        EXPECT_TRUE(file_exists(kept)) << kept;
}

// The saved INI names the setup copies the uninstall works from. Each case changes those names,
// and the run must then stop with a warning before it removes a file or a printer.
TEST_F(UninstallTest, SavedIniNamingOtherSetupCopiesIsRefused) {
    struct Case {
        const char* what;
        // A null pointer here makes WritePrivateProfileString delete the key, which is how the
        // last case gets an INI without either name.
        const char* inf1;
        const char* inf2;
        // True when a box showing the path of the missing file comes before the general refusal;
        // the other cases get the refusal alone.
        bool missing_box;
    };
    const Case cases[] = {
        {"Inf1 is another file", "C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM\\VKINST.IN2", false},
        {"Inf2 is another file", "C:\\WINDOWS\\SYSTEM\\VKINST.IN1", "C:\\WINDOWS\\SYSTEM.INI", false},
        {"Inf2 is missing", "C:\\WINDOWS\\SYSTEM\\VKINST.IN1", "C:\\WINDOWS\\SYSTEM\\GONE.IN2", true},
        {"no Inf keys", nullptr, nullptr, false},
    };
    ASSERT_TRUE(pm::start());
    Install(1);
    // Read once and written back at the start of each case, so that the names changed for one case
    // do not reach the next.
    const std::string record = read_file("C:\\WINDOWS\\VKINST.INI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant("C:\\WINDOWS\\VKINST.INI", record);
        win::WritePrivateProfileString("Install", "inf1", c.inf1, "C:\\WINDOWS\\VKINST.INI");
        win::WritePrivateProfileString("Install", "inf2", c.inf2, "C:\\WINDOWS\\VKINST.INI");
        if (c.missing_box) ExpectBox(Match::Exact(c.inf2), Match::Exact("Warning"), win::IDOK);
        ExpectBox(Match::Exact("Cannot read the information file."), Match::Exact("Warning"), win::IDOK);
        EXPECT_GE(win::WinExec("C:\\WINDOWS\\SYSTEM\\zandriw.exe C:\\WINDOWS\\VKINST.INI", win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        ExpectKitFiles(true);
        // These two files are what the first two cases name in place of a setup copy, so they are
        // checked for having survived.
        EXPECT_TRUE(file_exists("C:\\WINDOWS\\WIN.INI"));
        EXPECT_TRUE(file_exists("C:\\WINDOWS\\SYSTEM.INI"));
        EXPECT_EQ(PrinterDriversOfPrinters(), (std::vector<std::string>{kModelB}));
    }
}

// ZANDRIS on the tree an installation left: the files, the private INI with
// its saved copies, WIN.INI [Devices] naming the printer and the group file.
constexpr char kInstall16[] =
    "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
    "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[REBOOTSYSTEM]\r\n1\r\n"
    "[DEL.WIN.INI]\r\ndevices,\"Varnock KT-9050K series\",\r\n";

// NOTMINE.DLL is listed here for copying but is not among the files recorded in the planted
// private INI. The difference shows which of the two lists decides what is deleted.
constexpr char kOem16[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9040K series\"=KT\r\n\"Varnock KT-9050K series\"=KT\r\n"
    "\"Varnock KT-9060K series\"=KT\r\n"
    "[KT]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES,KT.MORE\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\nVKMON.DLL\r\n"
    "[KT.MORE]\r\nVKLANG.DLL,VKLANGB.DLL\r\nNOTMINE.DLL\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=1\r\nVKMON.DLL=1\r\nVKLANG.DLL=1\r\nNOTMINE.DLL=1\r\n"
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[Varnock_KT-9050K.ENU]\r\n\"Uninstall Varnock KT-9050K\",6:..\\zandris.exe,2:..\\VKINST.INI\r\n";

// No install is run here. SetUp writes the files, the record and the WIN.INI lines that an install
// would leave, so the setup copies, the File entries and the planted files must be kept in step by
// hand.
class ZandrisUninstallTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("ZANDRIS.EXE", "C:\\WINDOWS\\SYSTEM"));
        plant("C:\\WINDOWS\\SYSTEM\\VKINST.IN1", kInstall16);
        plant("C:\\WINDOWS\\SYSTEM\\VKINST.IN2", kOem16);
        // File0100 to File0103 name the four files the uninstall may delete, and inf1 and inf2
        // point to the two copies planted just above.
        plant("C:\\WINDOWS\\VKINST.INI",
              "[Install]\r\nLanguage=0\r\nDriverName=Varnock KT-9050K series\r\n"
              "inf1=C:\\WINDOWS\\SYSTEM\\VKINST.IN1\r\ninf2=C:\\WINDOWS\\SYSTEM\\VKINST.IN2\r\n"
              "File0100=C:\\WINDOWS\\SYSTEM\\MORVEXA.drv\r\nFile0101=C:\\WINDOWS\\SYSTEM\\TINTAROL.exe\r\n"
              "File0102=C:\\WINDOWS\\SYSTEM\\VKMON.DLL\r\nFile0103=C:\\WINDOWS\\SYSTEM\\VKLANG.DLL\r\n");
        plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "driver");
        plant("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE", "calibration");
        // Gets the contents of a real library because one test loads this file with LoadLibrary,
        // which plain text would not allow.
        plant("C:\\WINDOWS\\SYSTEM\\VKMON.DLL", read_file("C:\\WINDOWS\\SYSTEM\\LZEXPAND.DLL"));
        plant("C:\\WINDOWS\\SYSTEM\\VKLANG.DLL", "language library");
        plant("C:\\WINDOWS\\SYSTEM\\NOTMINE.DLL", "a file the installation did not copy");
        plant("C:\\WINDOWS\\VKT9050K.GRP", "group");
        // A line for a model that is not connected to a printer. The uninstall must leave this
        // model out of its list and show only the one with a driver and a port.
        win::WriteProfileString("Devices", kModelA, "None");
        win::WriteProfileString("Devices", kModelB, "MORVEXA,LPT1:");
    }
    // Accepts the preselected model and always records the list. `shown` is filled while RunScript
    // plays the steps, so it can be read only after this returns.
    void Uninstall(std::vector<std::string>& shown, const std::function<void()>& answers) {
        win::user::ScriptClick(Ctl(1));  // MODE_INSTALL
        ReadList(shown)();
        win::user::ScriptClick(Ctl(1));
        answers();
        EXPECT_GE(win::WinExec("C:\\WINDOWS\\SYSTEM\\zandris.exe C:\\WINDOWS\\VKINST.INI", win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
};

// Program Manager is deliberately not running. Where ZANDRIW keeps its record after a failed group
// step, ZANDRIS is expected to report success and delete the record, leaving only the group file
// behind.
TEST_F(ZandrisUninstallTest, DevicesLinesTellTheInstalledModelsAndAFailedGroupStepDoesNotStop) {
    std::vector<std::string> shown;
    Uninstall(shown, [] {
        ExpectBox(Match::Exact(kRemoved), Match::Exact(kCaption), win::IDOK);
        win::user::ScriptClick(Ctl(1021));  // the restart dialog: return to Windows
    });
    EXPECT_EQ(shown, (std::vector<std::string>{kModelB}));  // "None" is no printer
    for (const char* gone : {"C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE",
                             "C:\\WINDOWS\\SYSTEM\\VKMON.DLL", "C:\\WINDOWS\\SYSTEM\\VKLANG.DLL"})
        EXPECT_FALSE(file_exists(gone)) << gone;
    // Present in the directory and named by kOem16, yet it must stay, because the private INI has
    // no File entry for it.
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\SYSTEM\\NOTMINE.DLL"));
    // No Program Manager answered, yet the record and its copies are gone.
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\VKT9050K.GRP"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\VKINST.INI"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\VKINST.IN1"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\VKINST.IN2"));
    char value[32] = {};
    EXPECT_EQ(win::GetProfileString("Devices", kModelB, "gone", value, sizeof value), 4);
}

// A module in memory must stop the uninstall just as an open file does. VKMON.DLL is recorded
// third, so the driver recorded before it shows that nothing was deleted ahead of the check.
TEST_F(ZandrisUninstallTest, LoadedModuleOfAFileStopsTheUninstall) {
    const win::HINSTANCE loaded = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\VKMON.DLL");
    // LoadLibrary, like WinExec, signals errors by values below 32.
    ASSERT_GE(loaded, 32);
    std::vector<std::string> shown;
    Uninstall(shown, [] {
        ExpectBox(Match::Exact(kInUse), Match::Exact("Warning"), win::IDOK);
        ExpectBox(Match::Exact(kNotRemoved), Match::Exact(kCaption), win::IDOK);
    });
    win::FreeLibrary(loaded);
    for (const char* kept : {"C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM\\VKMON.DLL",
                             "C:\\WINDOWS\\VKINST.INI", "C:\\WINDOWS\\SYSTEM\\VKINST.IN1"})
        EXPECT_TRUE(file_exists(kept)) << kept;
}

// ZANDRIS on a Windows 3.1 tree: an install run from the disks declares the
// printer by its WIN.INI lines, and the group's item removes it again.
constexpr char kInstall31[] =
    "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n[PRINTERDRIVER]\r\nPATH=\r\n"
    "[DISK1]\r\n\"Test disk #1\",DISK1.TAG\r\n[REBOOTSYSTEM]\r\n1\r\n"
    "[WIN.INI]\r\n"
    "devices,\"Varnock KT-9040K series\",\"MORVEXA,LPT1:\"\r\nPrinterPorts,\"Varnock KT-9040K series\",\"MORVEXA,LPT1:,15,45\"\r\n"
    "windows,device,\"Varnock KT-9040K series,MORVEXA,LPT1:\"\r\n"
    "devices,\"Varnock KT-9050K series\",\"MORVEXA,LPT1:\"\r\nPrinterPorts,\"Varnock KT-9050K series\",\"MORVEXA,LPT1:,15,45\"\r\n"
    "windows,device,\"Varnock KT-9050K series,MORVEXA,LPT1:\"\r\n"
    "[DEL.WIN.INI]\r\ndevices,\"Varnock KT-9050K series\",\r\nPrinterPorts,\"Varnock KT-9050K series\",\r\n";

// "VKLANG.DLL,VKLANGB.DLL" gives the installed name first and the name on the disk second. The
// disk therefore holds VKLANGB.DLL, while the test looks for VKLANG.DLL in the system directory.
constexpr char kOem31[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9040K series\"=KT\r\n\"Varnock KT-9050K series\"=KT\r\n"
    "[KT]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\nVKLANG.DLL,VKLANGB.DLL\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=1\r\nVKLANG.DLL=1\r\n"
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[PROGMAN.GROUPS]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\n"
    "[Varnock_KT-9050K.ENU]\r\n\"Uninstall Varnock KT-9050K\",6:..\\zandris.exe,2:..\\VKINST.INI\r\n";

class Zandris31Test : public InstallerTest {
protected:
    win::TreeOptions tree_options() const override { return {}; }  // Windows 3.1
    void SetUp() override {
        InstallerTest::SetUp();
        // Needed in two places: the install is started from the first disk, and the group's item
        // starts the copy in the system directory.
        ASSERT_TRUE(win::module::install_embedded("ZANDRIS.EXE", "C:\\KIT\\DISK1"));
        ASSERT_TRUE(win::module::install_embedded("ZANDRIS.EXE", "C:\\WINDOWS\\SYSTEM"));
        DiskFile(1, "INSTALL.INF", kInstall31);
        DiskFile(1, "OEMSETUP.INF", kOem31);
        DiskFile(1, "DISK1.TAG", "");
        DiskFile(1, "MORVEXA.drv", std::string(3000, 'M'), true);
        DiskFile(1, "TINTAROL.exe", "tintarol program bytes");
        DiskFile(1, "VKLANGB.DLL", "language library");
    }
    // Takes the full command line and serves both the install and the uninstall. The answers must
    // be queued before the call, because the script is played in here.
    static void Start(const char* command) {
        EXPECT_GE(win::WinExec(command, win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
};

TEST_F(Zandris31Test, InstallRunDeclaresThePrinterAndTheGroupItemRemovesIt) {
    ASSERT_TRUE(pm::start());
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    Toggle({0, 1})();  // SELECTDRV: the second model only
    win::user::ScriptClick(Ctl(1));
    win::user::ScriptClick(Ctl(1021));  // the restart dialog: return to Windows
    Start("C:\\KIT\\DISK1\\ZANDRIS.EXE");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VKLANG.DLL"), "language library");
    char value[64] = {};
    // The empty default makes a missing line differ from the expected driver and port, so the
    // comparison fails if the install did not write it.
    win::GetProfileString("devices", kModelB, "", value, sizeof value);
    EXPECT_STREQ(value, "MORVEXA,LPT1:");
    // kInstall31 holds lines for both models, but only those of the chosen one may be written. The
    // default "None" coming back shows that kModelA has no line.
    win::GetProfileString("devices", kModelA, "None", value, sizeof value);
    EXPECT_STREQ(value, "None");
    ASSERT_EQ(pm::groups().size(), 1u);

    std::vector<std::string> shown;
    win::user::ScriptClick(Ctl(1));  // MODE_INSTALL: uninstall, as the saved INI says
    ReadList(shown)();
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kRemoved), Match::Exact(kCaption), win::IDOK);
    win::user::ScriptClick(Ctl(1021));
    Start("C:\\WINDOWS\\SYSTEM\\zandris.exe C:\\WINDOWS\\VKINST.INI");
    // The list is built from what the install run wrote, so only the model declared in [devices]
    // is offered, although the setup script names two.
    EXPECT_EQ(shown, (std::vector<std::string>{kModelB}));
    for (const char* gone : {"C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE",
                             "C:\\WINDOWS\\SYSTEM\\VKLANG.DLL", "C:\\WINDOWS\\VKINST.INI",
                             "C:\\WINDOWS\\SYSTEM\\VKINST.IN1", "C:\\WINDOWS\\SYSTEM\\VKINST.IN2",
                             "C:\\WINDOWS\\VKT9050K.GRP"})
        EXPECT_FALSE(file_exists(gone)) << gone;
    EXPECT_TRUE(pm::groups().empty());
    EXPECT_EQ(win::GetProfileString("devices", kModelB, "gone", value, sizeof value), 4);
    // [DEL.WIN.INI] names the model in both sections, so both lines must have gone; as before, 4
    // is the length of the default "gone".
    EXPECT_EQ(win::GetProfileString("PrinterPorts", kModelB, "gone", value, sizeof value), 4);
}

}  // namespace
}  // namespace installertest
