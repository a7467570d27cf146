// ZANDRIW against the layer's Windows 95 spooler: the logged registration
// calls field by field, the second name of a printer, the ECP ports and the
// colour profile directory from the registry, and the port-driver swap.
#include "tests/installer/fixture.h"

#include "platform/advapi/registry.h"
#include "platform/kernel/files.h"
#include "platform/kernel/filetime.h"
#include "platform/module/module.h"
#include "platform/winspool/winspool.h"

namespace installertest {
namespace {

namespace zw = installer::zandriw;
using win::user::Ctl;

// The tests below look mainly at the spooler's log. This text tells them that the run came to its
// good end.
constexpr char kFinished[] = "Printer driver installation is finished.";
constexpr char kAskInstall[] = "Do you want to install the Varnock printer driver?\n";

// In NEWNAME.DAT,OLDNAME.DAT the first name is the target and the second the file on the disk,
// while the disk number is looked up under the target name. The script names a help file and a
// language monitor but no data or configuration file, so the registration has to fill those in.
constexpr char kSpoolerOem[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nHelpFile=MORVEXA.HLP\r\nLanguageMonitor=\"VK Monitor\",VKMON.DLL\r\n"
    "CopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nVKMON.DLL\r\nVKCL30DP.icm\r\nNEWNAME.DAT,OLDNAME.DAT\r\nDEMO.prn\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nVKMON.DLL=1\r\nVKCL30DP.icm=1\r\nNEWNAME.DAT=1\r\nDEMO.prn=1\r\n";

// Checks the registration through the spooler's call log, in which each call is one line of text
// with its fields and its result. Comparing whole lines also catches a field that nobody thought
// of checking.
class SpoolerSetupTest : public InstallerTest {
protected:
    void Disks() {
        StandardDisks(kSpoolerOem);
        // Each file holds its own name as content. The renamed file is planted as OLDNAME.DAT,
        // since that is the name the installer must look for on the disk.
        for (const char* f : {"VKMON.DLL", "VKCL30DP.icm", "OLDNAME.DAT", "DEMO.prn"}) DiskFile(1, f, f);
    }
    // Returns the log lines that begin with the prefix, in call order. The prefix needs care:
    // "AddPrinter" would also catch AddPrinterDriver, so the tests ask for "AddPrinter(" with the
    // bracket.
    static std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : win::winspool::call_log())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // Gives the line without its result. The caller adds " -> 1" for success or " -> 0 (code)" for
    // a failure, so one text serves both outcomes.
    static std::string PrinterLine(const std::string& name) {
        return "AddPrinter(2) pName=(null) pPrinterName=" + name +
               " pPortName=LPT1: pDriverName=Varnock KT-9050K series pPrintProcessor=WinPrint pDatatype=RAW "
               "Attributes=2052 Priority=1 DefaultPriority=1 pShareName=(null) pComment=(null) pLocation=(null) "
               "pSepFile=(null) pParameters=(null) StartTime=0 UntilTime=0";
    }
};

// On a system without this driver the order of events is simple: no name is asked for, and the
// model's own name becomes the printer's name.
TEST_F(SpoolerSetupTest, FirstInstallRegistersMonitorDriverAndPrinter) {
    Disks();
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(Calls("AddPrintProcessor"), std::vector<std::string>{});  // WinPrint is the system's own
    EXPECT_EQ(Calls("AddMonitor"), std::vector<std::string>{"AddMonitor(2) pName=(null) pMonitorName=VK Monitor "
                                                            "pEnvironment=Windows 4.0 pDLLName=VKMON.DLL -> 1"});
    // The data and configuration files fall back to the driver file because the script names
    // neither. The dependent files carry target names: NEWNAME.DAT and not OLDNAME.DAT, and the
    // profile with its Color directory in front.
    EXPECT_EQ(Calls("AddPrinterDriver"),
              std::vector<std::string>{
                  "AddPrinterDriver(3) pName=(null) cVersion=1024 pDriverName=Varnock KT-9050K series "
                  "pEnvironment=Windows 4.0 pDriverPath=MORVEXA.drv pDataFile=MORVEXA.drv pConfigFile=MORVEXA.drv "
                  "pHelpFile=MORVEXA.HLP pDependentFiles=[MORVEXA.drv|VKMON.DLL|Color\\VKCL30DP.icm|NEWNAME.DAT|DEMO.prn] "
                  "pMonitorName=VK Monitor pDefaultDataType=RAW -> 1"});
    EXPECT_EQ(Calls("AddPrinter("), std::vector<std::string>{PrinterLine("Varnock KT-9050K series") + " -> 1"});
    // The profile went to the registry's colour directory; WIN.INI names the printer.
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\SYSTEM\\COLOR\\VKCL30DP.ICM"));
    // WIN.INI wants the driver without its extension, so MORVEXA.drv becomes MORVEXA between the
    // printer's name and its port.
    EXPECT_EQ(ini().find("device=Varnock KT-9050K series,MORVEXA,LPT1:") != std::string::npos, true) << ini();
    char buf[64] = {};
    // The path is kept under the QS-7100 heading although the installed model is a KT-9050K, so
    // the section does not follow the model.
    win::GetProfileString("Varnock QS-7100 series", "ICMPath", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\SYSTEM\\COLOR");
}

// The first run registers the driver. That is what makes the second run ask for a printer name
// before it copies, instead of after a failed AddPrinter.
TEST_F(SpoolerSetupTest, SecondInstallAsksForAFreeNameBeforeCopying) {
    Disks();
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    // A printer already holds the first proposal.
    {
        win::PRINTER_INFO_2 p{};
        // The model name has 23 characters and " (Copy 2)" has 9, together 32. One letter is cut
        // from the name to stay within 31, which gives "serie" for "series".
        std::string name = "Varnock KT-9050K serie (Copy 2)", port = "LPT2:", driver = "Varnock KT-9050K series";
        p.pPrinterName = name.data();
        p.pPortName = port.data();
        p.pDriverName = driver.data();
        const auto h = win::AddPrinter(nullptr, 2, reinterpret_cast<const win::BYTE*>(&p));
        ASSERT_NE(h, 0);
        win::ClosePrinter(h);
    }
    // Drops the first run's calls and the test's own AddPrinter, so that the checks at the end see
    // the second run alone.
    win::winspool::clear_call_log();
    win::user::ScriptClick(Ctl(1));  // MODE_INSTALL: install again
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    // PRINTERNAME: a taken name warns and the dialog stays; an empty one cannot be confirmed.
    win::user::ScriptType(Ctl(1006), "varnock kt-9050k series");
    // The name was typed in small letters and is still found to be taken, so the comparison
    // ignores case.
    win::user::ScriptClick(Ctl(1));
    // The box style is given as well here, so the warning must come with the stop sign and a
    // single OK button.
    ExpectBox(Match::Exact("Another printer already has this name.Use a different name"), Match::Exact("Warning"),
              win::MB_OK | win::MB_ICONSTOP, win::IDOK);
    win::user::ScriptType(Ctl(1006), "");
    win::user::ScriptPress(win::VK_DELETE);
    win::user::ScriptClick(Ctl(1));  // disabled while the name is empty
    win::user::ScriptType(Ctl(1006), "Office colour");
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // There is one AddPrinter call and it succeeds, because the name was settled before the
    // spooler was asked.
    EXPECT_EQ(Calls("AddPrinter("), std::vector<std::string>{PrinterLine("Office colour") + " -> 1"});
    // The monitor was there already: its second add fails unreported.
    ASSERT_EQ(Calls("AddMonitor").size(), 1u);
    // 3006 is the Win32 code for a print monitor that is already installed. The run still ends
    // with the normal closing box.
    EXPECT_NE(Calls("AddMonitor")[0].find("-> 0 (3006)"), std::string::npos);
}

// Here the name clash comes to light in AddPrinter itself. The program must then ask for another
// name and repeat the call, without giving up the files it has copied.
TEST_F(SpoolerSetupTest, TakenPrinterNameAfterTheCopyAsksOnceAndAddsAgain) {
    Disks();
    // Another driver's printer has the model's name; the driver itself is new.
    plant("C:\\WINDOWS\\SYSTEM\\OTHER.DRV", "x");
    std::string other = "Other", file = "OTHER.DRV", name = "Varnock KT-9050K series", port = "LPT1:";
    win::DRIVER_INFO_3 d{};
    d.pName = other.data();
    // One file serves as driver, data and configuration file. The structure holds bare pointers,
    // so the strings must outlive the call.
    d.pDriverPath = d.pDataFile = d.pConfigFile = file.data();
    ASSERT_EQ(win::AddPrinterDriver(nullptr, 3, reinterpret_cast<const win::BYTE*>(&d)), 1);
    win::PRINTER_INFO_2 p{};
    p.pPrinterName = name.data();
    p.pPortName = port.data();
    p.pDriverName = other.data();
    win::ClosePrinter(win::AddPrinter(nullptr, 2, reinterpret_cast<const win::BYTE*>(&p)));
    // The printer set up above went through the same log and would otherwise be counted among the
    // installer's calls.
    win::winspool::clear_call_log();

    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    // Cancel asks; No shows the dialog again, where the proposal is taken.
    win::user::ScriptClick(Ctl(2));
    ExpectBox(Match::Any(), Match::Any(), win::IDNO);
    // The proposal is accepted unchanged, so the name in the second AddPrinter line below is the
    // program's own.
    win::user::ScriptClick(Ctl(1));
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // The failed call comes first with 1802, the Win32 code for a printer that already exists, and
    // then one successful call with the proposed name. A third line would mean that the program
    // had tried again without asking.
    EXPECT_EQ(Calls("AddPrinter("),
              (std::vector<std::string>{PrinterLine("Varnock KT-9050K series") + " -> 0 (1802)",
                                        PrinterLine("Varnock KT-9050K serie (Copy 2)") + " -> 1"}));
}

TEST_F(SpoolerSetupTest, ProposalsCountUpAndKeepWithinThirtyOneCharacters) {
    auto& s = zw::I();
    // I() hands out the state shared by the program's functions. It is set back to its start
    // values because this test calls them directly, without the program's own start.
    s = zw::Installer{};
    // The name is taken by value because the spooler structure wants pointers to writable
    // characters.
    auto add = [](std::string name) {
        std::string port = "LPT1:", driver = "D";
        win::PRINTER_INFO_2 p{};
        p.pPrinterName = name.data();
        p.pPortName = port.data();
        p.pDriverName = driver.data();
        win::ClosePrinter(win::AddPrinter(nullptr, 2, reinterpret_cast<const win::BYTE*>(&p)));
    };
    plant("C:\\WINDOWS\\SYSTEM\\D.DRV", "x");
    std::string dn = "D", df = "D.DRV";
    win::DRIVER_INFO_3 d{};
    d.pName = dn.data();
    d.pDriverPath = d.pDataFile = d.pConfigFile = df.data();
    ASSERT_EQ(win::AddPrinterDriver(nullptr, 3, reinterpret_cast<const win::BYTE*>(&d)), 1);
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // 22 letters and the 9 characters of " (Copy 2)" make 31, the longest name allowed, so this is
    // exactly the first proposal for the 30-letter driver name.
    add(thirty.substr(0, 22) + " (Copy 2)");
    for (int i = 0; i < 100; ++i) add("Filler " + std::to_string(i));  // more than a fixed block's hundred
    // Added last, behind 101 other printers. A search that stopped after a hundred entries would
    // miss it and propose a name that is taken.
    add(thirty.substr(0, 22) + " (Copy 3)");
    EXPECT_EQ(zw::IsPrinterNameUsed(thirty.substr(0, 22) + " (copy 3)"), 1);
    EXPECT_EQ(zw::IsPrinterNameUsed("Filler 99"), 1);
    // The bare 30-letter name is free although two printers begin with its first 22 letters, so
    // whole names are compared and not beginnings.
    EXPECT_EQ(zw::IsPrinterNameUsed(thirty), 0);
    EXPECT_EQ(zw::IsPrinterDriverRegistered("d"), 1);
    EXPECT_EQ(zw::IsPrinterDriverRegistered("E"), 0);
    // The dialog proposes the first free copy name, cut to 31 characters.
    s.instance = win::module::add_instance(win::module::load_program("C:\\KIT\\DISK1\\ZANDRIW.EXE"));
    s.reader.driver_name = thirty;
    int asked = -1;
    // AskPrinterName does not return until the dialog is closed. It is therefore run as a script
    // step, so that the click queued after it can reach the open dialog.
    win::user::ScriptCall("ask", [&] { asked = zw::AskPrinterName(0); });
    win::user::ScriptClick(Ctl(1));
    win::user::RunScript();
    EXPECT_EQ(asked, 1);
    // Copies 2 and 3 are taken, so the count goes on to 4. The 30-letter name is cut to 22 to
    // leave room for the ending.
    EXPECT_EQ(s.printer_name, thirty.substr(0, 22) + " (Copy 4)");
    EXPECT_EQ(s.printer_name.size(), 31u);
}

TEST_F(SpoolerSetupTest, CommaFieldsAndDriverKeyItems) {
    struct Case {
        const char* text;
        int n;
        bool found;
        const char* field;
    };
    // Fields count from 1, and a comma inside quotes does not divide them. An empty text still has
    // one field, which is empty, and x,,y has an empty second field. Asking for field 3 of two is
    // the case that is not found.
    const Case cases[] = {{"\"VK Monitor\",VKMON.DLL", 1, true, "VK Monitor"}, {"\"VK Monitor\",VKMON.DLL", 2, true, "VKMON.DLL"},
                          {"\"VK Monitor\",VKMON.DLL", 3, false, ""},         {"\"a,b\",c", 1, true, "a,b"},
                          {"", 1, true, ""},                                 {"x,,y", 2, true, ""}};
    for (const auto& c : cases) {
        // The old content shows that the output is written in each case: a field that is not found
        // leaves an empty string and not "junk".
        std::string out = "junk";
        EXPECT_EQ(zw::GetCommaField(c.text, c.n, out), c.found) << c.text << " " << c.n;
        EXPECT_EQ(out, c.field) << c.text << " " << c.n;
    }
    // The length is passed because the text contains zero bytes, at the first of which a plain C
    // string would end. An entry is its number, a zero, the text, a zero and a carriage return.
    std::string list("0\0MORVEXA.drv\0\r1\0\0\r2\0HLP\0\r3\0M,F\0\r4\0\0\r5\0\0\r\x1A", 41);
    list.resize(setupinf::kDriverKeyListBytes, '\0');
    EXPECT_STREQ(zw::GetDriverKeyItem(list.data(), 0), "MORVEXA.drv");
    // Item 1 is there but empty and gives an empty string. An item that is not in the list gives a
    // null pointer, as number 6 does below, so callers can tell the two apart.
    EXPECT_STREQ(zw::GetDriverKeyItem(list.data(), 1), "");
    EXPECT_STREQ(zw::GetDriverKeyItem(list.data(), 3), "M,F");
    EXPECT_EQ(zw::GetDriverKeyItem(list.data(), 6), nullptr);
    // A block without its end mark is not read past its end.
    std::string broken(setupinf::kDriverKeyListBytes, 'x');
    EXPECT_EQ(zw::GetDriverKeyItem(broken.data(), 2), nullptr);
}

TEST_F(SpoolerSetupTest, EcpPortsAndColourDirectoryFromTheRegistry) {
    auto& s = zw::I();
    s = zw::Installer{};
    // Set by hand because the functions are called without the program's start.
    s.system_dir = "C:\\WINDOWS\\SYSTEM";
    struct Port {
        const char* key;
        const char* name;
    };
    // LPT1 (seeded) and LPT3 from the BIOS keys; ECP2 lies behind eight other sub-keys.
    win::reg::seed_string("Enum\\BIOS\\*CPQA0E0\\01", "PortName", "LPT3");
    // Sub-keys 0 to 7 hold a serial port, so the search has to go past eight entries that are no
    // printer port before it reaches the ninth.
    for (int i = 0; i < 8; ++i) win::reg::seed_string("Enum\\BIOS\\*PNP0401\\" + std::to_string(i), "PortName", "COM1");
    win::reg::seed_string("Enum\\BIOS\\*PNP0401\\8", "PortName", "ECP2");
    // The result has one bit for each port: 1 for LPT1 and 4 for LPT3 make 5. The bit with value
    // 2, for LPT2, stays clear, in line with the three entries checked below.
    EXPECT_EQ(zw::DetectEcpPorts(0), 5);
    char buf[16];
    for (const Port& p : {Port{"LPT1", "1"}, Port{"LPT2", "0"}, Port{"LPT3", "1"}}) {
        win::GetProfileString("Varnock QS-7100 series", p.key, "", buf, sizeof buf);
        EXPECT_STREQ(buf, p.name) << p.key;
    }
    // The colour profile directory: present, relative, missing, not there.
    struct Icm {
        const char* value;  // nullptr: the value is deleted
        const char* taken;
    };
    // A path is taken when it is absolute and the directory exists. A relative path, a missing
    // directory and a missing value all give an empty string.
    const Icm icms[] = {{"C:\\WINDOWS\\SYSTEM\\COLOR", "C:\\WINDOWS\\SYSTEM\\COLOR"},
                        {"..\\..\\ELSEWHERE", ""},
                        {"C:\\NO\\SUCH\\DIR", ""},
                        {nullptr, ""}};
    for (const auto& c : icms) {
        if (c.value) {
            win::reg::seed_string("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "ICMPath", c.value);
        } else {
            win::HKEY k = 0;
            // An earlier round has written the value, so it must really be deleted here. Leaving
            // out the seeding would test the old value again.
            win::RegOpenKey(win::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", &k);
            win::RegDeleteValue(k, "ICMPath");
            win::RegCloseKey(k);
        }
        // Filled beforehand so that a refused path is seen to clear the string and not just leave
        // it untouched.
        std::string path = "junk";
        zw::ReadIcmPath(path);
        EXPECT_EQ(path, c.taken) << (c.value ? c.value : "(none)");
    }
}

// lpt.bz: an LE driver whose first two bytes are "BZ".
std::string LptBz() {
    std::string b(0x80, '\0');
    b[0] = 'B';
    b[1] = 'Z';
    // Offset 0x3C of a DOS header holds the position of the new header, here 0x40, where the
    // letters LE follow. These are the marks by which the file is known as a driver; the rest is
    // zero.
    b[0x3C] = 0x40;
    b[0x40] = 'L';
    b[0x41] = 'E';
    return b;
}

TEST_F(SpoolerSetupTest, PortDriverIsReplacedOnlyForItsOneVersion) {
    auto& s = zw::I();
    s = zw::Installer{};
    s.system_dir = "C:\\WINDOWS\\SYSTEM";
    const std::string vxd = "C:\\WINDOWS\\SYSTEM\\LPT.VXD", vxz = "C:\\WINDOWS\\SYSTEM\\LPT.VXZ",
                      bz = "C:\\WINDOWS\\SYSTEM\\LPT.BZ";
    const std::string original = read_file(vxd);
    std::string v951 = original;
    // The stand-in's fixed version 4.0.0.950 made 951 (the least significant word).
    const std::string sig("\xBD\x04\xEF\xFE", 4);
    // The four bytes are the signature at the start of the fixed version block, in little-endian
    // order. The low half of the file version lies 12 bytes further on, with the build number in
    // its lower word.
    const auto at = v951.find(sig);
    ASSERT_NE(at, std::string::npos);
    // 950 is 0x3B6 and 951 is 0x3B7, so changing the low byte from B6 to B7 is enough. The check
    // makes sure that the right byte was found before it is changed.
    ASSERT_EQ(static_cast<unsigned char>(v951[at + 12]), 950 & 0xFF);
    v951[at + 12] = static_cast<char>(951 & 0xFF);
    struct Case {
        const char* what;
        std::string vxd;
        bool bz;
        bool replaced;
    };
    // In each of the first three cases one condition for the swap is missing: the build number,
    // the version block, or the new driver. The last case has them all and is the one that
    // replaces.
    const Case cases[] = {{"951", v951, true, false},
                          {"no version", "MZ plain bytes", true, false},
                          {"no lpt.bz", original, false, false},
                          {"950 with lpt.bz", original, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant(vxd, c.vxd);
        // Cleared in each round, so that a saved copy found afterwards was made in this round.
        remove(vxz);
        if (c.bz) plant(bz, LptBz());
        else remove(bz);
        EXPECT_EQ(zw::ReplaceLptDriver(0), c.replaced ? 1 : 0);
        // A refusal must leave no trace: the driver is unchanged byte for byte, and no saved copy
        // appears.
        if (!c.replaced) {
            EXPECT_EQ(read_file(vxd), c.vxd);
            EXPECT_FALSE(file_exists(vxz));
            continue;
        }
        // The installed driver is lpt.bz with its first byte turned from B to M, which makes the
        // usual MZ mark. The other bytes are copied as they are.
        std::string want = LptBz();
        want[0] = 'M';
        EXPECT_EQ(read_file(vxd), want);
        EXPECT_EQ(read_file(vxz), original);
        // The replaced driver carries a fixed file time, not the moment of the copy.
        EXPECT_EQ(win::filetime::of_host(host_path(vxd)), 0x01BAD719EA8EDE00ull);
        EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\~VKLPT.TMP"));
    }
    // A second run with the original back keeps the saved copy as it is.
    plant(vxz, "the only copy");
    plant(vxd, original);
    EXPECT_EQ(zw::ReplaceLptDriver(0), 1);
    // The driver is swapped again, but an existing saved copy is not overwritten. Otherwise a
    // later run could put a changed driver in the place of the original.
    EXPECT_EQ(read_file(vxz), "the only copy");
    // A bad lpt.bz (no LE header) leaves the system's driver alone.
    plant(vxd, original);
    // The text begins with BZ but has just 19 bytes, so it ends before offset 0x3C, where the
    // position of the LE header would stand.
    plant(bz, "BZ and nothing else");
    EXPECT_EQ(zw::ReplaceLptDriver(0), 0);
    EXPECT_EQ(read_file(vxd), original);
    // The temporary file is gone after a refusal too, as it is after a successful swap.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\~VKLPT.TMP"));
}

}  // namespace
}  // namespace installertest
