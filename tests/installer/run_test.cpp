// ZANDRIW runs on the Windows 95 tree, started from a hard-disk copy of the
// disks, answered by the scripted user.
#include "tests/installer/fixture.h"

#include "platform/kernel/files.h"
#include "platform/include/winres.h"
#include "platform/kernel/tree.h"

namespace installertest {
namespace {

// Match::Exact compares the whole text, so a changed letter or full stop in the program's message
// fails the tests that expect this box.
constexpr char kFinished[] = "Printer driver installation is finished.";
// The newline at the end belongs to the text the box is given. Without it the exact match would
// not hold.
constexpr char kAskInstall[] = "Do you want to install the Varnock printer driver?\n";

// The lists name the files in the disk order 1, 2, 1, because VKSTATUS.exe of disk 1 comes last. A
// program that copied in list order would go back to disk 1, so this script shows whether the
// files are sorted by disk first.
constexpr char kTwoLists[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.DRIVER,KT.PROGRAMS\r\n"
    "[KT.DRIVER]\r\nMORVEXA.drv\r\n[KT.PROGRAMS]\r\nTINTAROL.exe\r\nVKSTATUS.exe\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=2\r\nVKSTATUS.exe=1\r\n";

using RunTest = InstallerTest;

// The boxes are queued before Run because the program goes through its whole course inside that
// call. What it left on the tree is read afterwards.
TEST_F(RunTest, InstallsDiskByDiskAndRecordsEveryFile) {
    StandardDisks(kTwoLists);
    // kTwoLists names VKSTATUS.exe on disk 1, so the test adds that file to the standard set
    // itself.
    DiskFile(1, "VKSTATUS.exe", "status program");
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("");
    // A step left over would mean that an expected box did not come up, which the file checks
    // below could not show.
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // NAME.DR_ was expanded into NAME.DRV.
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), "tintarol program bytes");
    // Sorted by disk: disk 1's two files, then disk 2's after one change.
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
    // The key is the disk in two digits and then a running index in two digits. The name keeps the
    // spelling of the setup script, while the file checks above use capitals.
    EXPECT_EQ(PrivateIni("File0101"), "C:\\WINDOWS\\SYSTEM\\VKSTATUS.exe");
    // The index runs on over the disk change: the third file is 02 under disk 02, giving File0202,
    // not File0200.
    EXPECT_EQ(PrivateIni("File0202"), "C:\\WINDOWS\\SYSTEM\\TINTAROL.exe");
    // The working copies are gone, the saved ones stay and are recorded.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00002.TXT"));
    // The saved setup scripts get keys of their own, apart from the FileNNNN records of the copied
    // files.
    EXPECT_EQ(PrivateIni("inf1"), "C:\\WINDOWS\\SYSTEM\\VKINST.IN1");
    // The second saved script must equal the text given to StandardDisks byte for byte, so saving
    // it may not rewrite line ends or sections.
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\VKINST.IN2"), kTwoLists);
    EXPECT_EQ(PrivateIni("Language"), "0");
}

// The demo step numbers its one record from 0 under the same disk counter as
// the driver step: its key must not replace the driver's, or the uninstall
// would not know the driver's file.
TEST_F(RunTest, TheDemoFileIsRecordedBesideTheDriversFiles) {
    // DEMO.prn stands in the driver's own file list and is also the demo file of the setup script
    // below, so the driver step and the demo step both deal with it on disk 1.
    constexpr char kOneDisk[] =
        "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
        "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
        "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
        "[KT.FILES]\r\nMORVEXA.drv\r\nDEMO.prn\r\n"
        "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nDEMO.prn=1\r\n";
    StandardDisks(kOneDisk);
    // Planted after StandardDisks, so that the setup script with the extra [DEMOFILE] section is
    // the one on the disk. Its value gives the disk number before the colon and the file name
    // after it.
    DiskFile(1, "INSTALL.INF", std::string(kInstallInf) + "[DEMOFILE]\r\nfile=1:DEMO.prn\r\n");
    DiskFile(1, "DEMO.prn", "demo page");
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact("Do you want to install the Demo file?\n"), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\DEMO.PRN"), "demo page");
    // Disk 1 with the demo step's index 0 would also give File0100. This record still naming the
    // driver shows that the demo's record did not take its place.
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
    EXPECT_EQ(PrivateIni("File0101"), "C:\\WINDOWS\\SYSTEM\\DEMO.prn");
}

// With /1 neither the install question nor a disk request is scripted. The closing box still comes
// and has to be answered.
TEST_F(RunTest, SilentRunAsksNothingAndTakesOnlyWhatTheSilentRuleKeeps) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("/1");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"));  // the driver proper stays as it is
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), "tintarol program bytes");
    // The closing box is the single prompt of the whole run. The count would show a question that
    // the script's own steps do not mention.
    EXPECT_EQ(win::user::Prompts().size(), 1u);
}

// A silent run over a driver that Windows holds ends with the program's own
// note that the English driver is in place, without a caption.
TEST_F(RunTest, SilentRunOverAHeldDriverSaysTheEnglishDriverIsInstalled) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "the driver in use");
    win::OFSTRUCT of{};
    // The exclusive share mode keeps the driver from being opened by others, which is how the
    // program meets a driver in use. The handle has to stay open for the whole run.
    const win::HFILE held = win::OpenFile("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", &of, win::OF_READ | win::OF_SHARE_EXCLUSIVE);
    ASSERT_NE(held, win::HFILE_ERROR);
    ExpectBox(Match::Exact("The English driver has been installed.\nTo select another language, please reinstall the "
                           "driver by using 'Add Printer' in 'Control Panel'."),
              Match::Exact(""), win::IDOK);
    Run("/1");
    // Closed after Run and not before, since the driver would otherwise be free again when the
    // installer tries it.
    win::_lclose(held);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // Nothing holds TINTAROL.EXE, yet it is not installed: the held driver ends the silent run
    // before the other files are put in place.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"));
}

// A disk file that breaks off must end in the failure box and must not leave a half-written driver
// for Windows to load.
TEST_F(RunTest, TruncatedDiskFileLeavesNoTargetAndFails) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    // The compressed driver cut in its middle.
    const std::string packed = read_file("C:\\KIT\\DISK1\\MORVEXA.DR_");
    // Twenty bytes keep the whole 14-byte SZDD header and 6 bytes of packed data. The file is
    // therefore still recognised as compressed and still announces its full length of 3000 bytes,
    // and the error shows up in the middle of the expansion.
    plant("C:\\KIT\\DISK1\\MORVEXA.DR_", packed.substr(0, 20));
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact("Printer driver installation has failed."), Match::Exact("Varnock Driver Installation"),
              win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"));
}

// A handshake file that exists but is empty is refused, unlike a missing one, with which the tests
// above start normally.
TEST_F(RunTest, EmptyHandshakeFileEndsTheRunAndGoes) {
    StandardDisks();
    plant("C:\\WINDOWS\\~VK00001.TXT", "");
    // The glob checks the beginning of the longer text. The exact caption is what tells this
    // refusal from other boxes.
    ExpectBox(Match::Glob("Make sure that:*"), Match::Exact("Cannot run the Installation program."), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // The refused handshake file is removed as well. If it stayed, the next start would meet it
    // and be refused again.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
}

TEST_F(RunTest, HandshakeNamingAnotherIniIsRefused) {
    StandardDisks();
    plant("C:\\WINDOWS\\~VK00001.TXT", "C:\\WINDOWS\\OTHER.INI");
    // The other INI has a proper [Install] section with a real disk path, so the refusal rests on
    // the file's name and not on what is in it.
    plant("C:\\WINDOWS\\OTHER.INI", "[Install]\r\nDiskPath=C:\\KIT\\DISK1\r\n");
    const std::string other = read_file("C:\\WINDOWS\\OTHER.INI");
    ExpectBox(Match::Glob("Make sure that:*"), Match::Exact("Cannot run the Installation program."), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // Comparing with the text read before the run shows that the refused file was not written to.
    EXPECT_EQ(read_file("C:\\WINDOWS\\OTHER.INI"), other);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\VKINST.INI"));
}

TEST_F(RunTest, OverlongHandshakeIsRefused) {
    StandardDisks();
    // The path is 203 characters long: three for the drive and root, then 200 letters. It must end
    // in the same refusal box as the other bad handshakes.
    plant("C:\\WINDOWS\\~VK00001.TXT", "C:\\" + std::string(200, 'A'));
    ExpectBox(Match::Glob("Make sure that:*"), Match::Exact("Cannot run the Installation program."), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

TEST_F(RunTest, LauncherHandshakeIsUsedAndDiskPathFollowed) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    // This handshake names the installer's own INI in the Windows directory, the name that is
    // accepted, so the run goes on with the settings planted in the next line.
    plant("C:\\WINDOWS\\~VK00001.TXT", "C:\\WINDOWS\\VKINST.INI");
    // The disk path ends in a backslash here, so the program has to join file names to it without
    // relying on a path that lacks one.
    plant("C:\\WINDOWS\\VKINST.INI", "[Install]\r\nDiskPath=C:\\KIT\\DISK1\\\r\nLanguage=9\r\n");
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("/1");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(PrivateIni("Language"), "0");  // 9 is no language: English
    // The index is 01 here and 02 in the run with questions, because the silent run leaves out the
    // driver and one number fewer is used before disk 2.
    EXPECT_EQ(PrivateIni("File0201"), "C:\\WINDOWS\\SYSTEM\\TINTAROL.exe");
}

// A bare window of the installer's class is enough to count as a running copy. No second program
// has to be started for this test.
TEST_F(RunTest, SecondInstallerIsRefused) {
    StandardDisks();
    win::face32::WNDCLASS wc{};
    wc.lpfnWndProc = &win::face32::DefWindowProc;
    wc.lpszClassName = "WLInstallWClass";
    ASSERT_NE(win::face32::RegisterClass(&wc), 0);
    const win::HWND other = win::face32::CreateWindow("WLInstallWClass", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ExpectBox(Match::Exact("The Installer is already running."), Match::Exact("Warning"), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // The window must live until Run is over, since the installer looks for it while starting.
    win::DestroyWindow(other);
}

// A second copy started while the first one asks its first question only says
// that the installer runs: the state stays the first copy's, which goes on
// and installs.
TEST_F(RunTest, SecondInstallerLeavesTheFirstOnesStateAlone) {
    StandardDisks();
    // The call is the first step of the script, so it runs once the first copy is waiting for an
    // answer. The second copy's warning is therefore queued before the first copy's question.
    win::user::ScriptCall("a second copy", [] {
        // WinExec reports success with a value above 31. The second copy starts properly and then
        // refuses by itself, so its start counts as a success too.
        EXPECT_GE(win::WinExec("C:\\KIT\\DISK1\\ZANDRIW.EXE /ND", win::SW_SHOWNORMAL), 32u);
    });
    ExpectBox(Match::Exact("The Installer is already running."), Match::Exact("Warning"), win::IDOK);
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"), std::string(3000, 'M'));
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
}

}  // namespace
}  // namespace installertest

namespace installertest {
namespace {

using win::user::Ctl;

// Both model names lead to the same section, so either choice installs the same driver, and the
// test can pick the second entry and still check the usual record.
constexpr char kTwoModels[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n\"Varnock KT-9060K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\n";

using DialogRunTest = InstallerTest;

// The disk box, the path dialog and its note come in turns, so the steps below must stand in
// exactly the order in which the program shows them.
TEST_F(DialogRunTest, MissingDiskIsAskedForAndTypedPathsAreChecked) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    // Disk 2 is not beside disk 1: it sits in C:\OTHER.
    remove("C:\\KIT\\DISK2\\DISK2.TAG");
    remove("C:\\KIT\\DISK2\\TINTAROL.exe");
    // The tag file is empty: a disk is recognised by the file being there, not by what is in it.
    plant("C:\\OTHER\\DISK2.TAG", "");
    plant("C:\\OTHER\\TINTAROL.exe", "tintarol program bytes");
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    // The name in the box is the title that the setup script gives the disk in its [DISK2]
    // section.
    ExpectBox(Match::Exact("Insert the Test disk #2 into your disk drive."), Match::Exact("Varnock Driver Installation"),
              win::IDOK);
    // SELECTDRIVE: a path that is no directory, then the right one.
    win::user::ScriptType(Ctl(650), "C:\\NOWHERE");
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Glob("This path does not exist.*"), Match::Exact("Note"), win::IDOK);
    // The dialog is still open after the note, so a new path can be typed at once without a second
    // disk request.
    win::user::ScriptType(Ctl(650), "C:\\OTHER");
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kFinished), Match::Exact("Varnock Driver Installation"), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"), "tintarol program bytes");
    // The key still says disk 02 although the file came from C:\OTHER. The number follows the
    // setup script, not the directory.
    EXPECT_EQ(PrivateIni("File0202"), "C:\\WINDOWS\\SYSTEM\\TINTAROL.exe");
}

TEST_F(DialogRunTest, CancelledDiskEndsWithTheFailure) {
    StandardDisks(kTwoLists);
    DiskFile(1, "VKSTATUS.exe", "status program");
    // TINTAROL.exe itself stays in DISK2. The missing tag alone makes the program ask for the
    // disk.
    remove("C:\\KIT\\DISK2\\DISK2.TAG");
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Glob("Insert the *"), Match::Any(), win::IDOK);
    // Control 2 is Cancel. It leads straight to the failure box, with no question in between.
    win::user::ScriptClick(Ctl(2));
    ExpectBox(Match::Exact("Printer driver installation has failed."), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE"));
}

TEST_F(DialogRunTest, F3InTheModelListAsksToCancel) {
    StandardDisks(kTwoModels);
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    // The key is sent while the model list is open. Answering No to the question must bring the
    // user back to that list with the run intact.
    win::user::ScriptPress(win::VK_F3);
    ExpectBox(Match::Exact("Do you really want to cancel the installation?"), Match::Exact("Varnock Driver Installation"),
              win::IDNO);
    // The index counts from 0, so 1 is the second model, KT-9060K.
    win::user::ScriptSelectIndex(Ctl(119), 1);
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(PrivateIni("File0100"), "C:\\WINDOWS\\SYSTEM\\MORVEXA.drv");
}

}  // namespace
}  // namespace installertest

namespace installertest {
namespace {

using ZandrisTest = InstallerTest;

// The 16-bit build starts from the same source: its start-up refuses a
// broken handshake the same way.
TEST_F(ZandrisTest, SixteenBitBuildStartsAndRefusesAnEmptyHandshake) {
    // ZANDRIS.EXE is put on the disk by the test itself and started by its full path, because this
    // test does not go through Run.
    ASSERT_TRUE(win::module::install_embedded("ZANDRIS.EXE", "C:\\KIT\\DISK1"));
    StandardDisks();
    plant("C:\\WINDOWS\\~VK00001.TXT", "");
    ExpectBox(Match::Glob("Make sure that:*"), Match::Exact("Cannot run the Installation program."), win::IDOK);
    EXPECT_GE(win::WinExec("C:\\KIT\\DISK1\\ZANDRIS.EXE", win::SW_SHOWNORMAL), 32u);
    // WinExec starts the program, and RunScript then answers its boxes. The box must already be
    // queued at that point.
    win::user::RunScript();
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VK00001.TXT"));
}

}  // namespace
}  // namespace installertest
