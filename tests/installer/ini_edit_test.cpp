// SYSTEM.INI and WIN.INI edits: byte-exact results from before/after pairs,
// the numbered backups and what is recorded of them, the [DeleteIni] pass
// with its questions, the uninstall lines and ZANDRIS's printer lines.
#include "tests/installer/fixture.h"

#include "platform/module/module.h"

namespace installertest {
namespace {

namespace zw = installer::zandriw;

constexpr char kSys[] = "C:\\WINDOWS\\SYSTEM.INI";
constexpr char kWin[] = "C:\\WINDOWS\\WIN.INI";

// Calls the installer's functions directly instead of running the program, so SetUp fills in by
// hand the fields of the shared Installer object that they read: the instance, the directories,
// the private INI and the driver name.
class IniEditTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        const auto program = win::module::load_program("C:\\KIT\\DISK1\\ZANDRIW.EXE");
        ASSERT_GE(program, 32);
        zw::Installer& s = zw::I();
        // I() hands out one object shared by all tests, so it is reset first; otherwise the flags
        // and models of an earlier test would leak into this one.
        s = zw::Installer{};
        s.instance = win::module::add_instance(program);
        s.windows_dir = "C:\\WINDOWS";
        s.system_dir = "C:\\WINDOWS\\SYSTEM";
        s.private_ini = "C:\\WINDOWS\\VKINST.INI";
        s.reader.driver_name = "Varnock KT-9050K series";
    }
    void TearDown() override {
        zw::Installer& s = zw::I();
        // The INF text has to be freed here, since the next SetUp overwrites the whole object and
        // would lose the pointer.
        if (s.inf_text) setupinf::FreeInfText(s.inf_text);
        s.inf_text = nullptr;
        InstallerTest::TearDown();
    }
    // INSTALL.INF's working copy with the given sections.
    void Inf(const std::string& text) {
        plant("C:\\WINDOWS\\~VK00001.TXT", text);
        // The old pointer is overwritten without being freed, so a test that calls this more than
        // once must free the text itself first. A failed assertion below leaves only this helper;
        // the test goes on.
        zw::I().inf_text = setupinf::LoadInfFile("C:\\WINDOWS\\~VK00001.TXT");
        ASSERT_NE(zw::I().inf_text, nullptr);
    }
    // The chosen mark is the character '1' or '0', not a number. A name longer than the field is
    // cut.
    void Model(int m, const char* name, bool chosen) {
        auto& e = zw::I().reader.models[static_cast<std::size_t>(m)];
        std::snprintf(e.szName, sizeof e.szName, "%s", name);
        e.cChosen = chosen ? '1' : '0';
    }
};

// ---- the device line ------------------------------------------------------------

TEST_F(IniEditTest, DeviceLineGoesToTheTopOfItsSectionByteForByte) {
    // backup_recorded covers three things that must agree: the SYSTEM.B00 file, its BFileSysIni
    // record and bit 0 of ini_changed.
    struct Case {
        const char* name;
        const char* before;  // nullptr: no SYSTEM.INI
        const char* after;
        bool backup_recorded;
    };
    // In "line present" the match ignores case, blanks and a trailing comment. The new line goes
    // to the top, the first old one gets a semicolon, the second stays, and no backup is recorded.
    // A line that is already a comment does not count as present, so "foreign comments" is an
    // ordinary change. The inserted line takes the file's own line end, LF in an LF file.
    const Case cases[] = {
        {"plain", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=*vpd\r\n[x]\r\na=1\r\n",
         "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=bi-di.386\r\ndevice=*vpd\r\n[x]\r\na=1\r\n", true},
        {"line present", "[386Enh]\r\nkeyboard=*vkd\r\n  Device = BI-DI.386   ; old\r\ndevice=bi-di.386\r\n[x]\r\n",
         "[386Enh]\r\ndevice=bi-di.386\r\nkeyboard=*vkd\r\n;  Device = BI-DI.386   ; old\r\ndevice=bi-di.386\r\n[x]\r\n",
         false},
        {"blanks around the header", "; mine\r\n  [ 386enh ]  \r\nx=1", "; mine\r\n  [ 386enh ]  \r\ndevice=bi-di.386\r\nx=1",
         true},
        {"no [386Enh]", "[boot]\r\nshell=progman.exe\r\n", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=bi-di.386\r\n",
         true},
        {"no final line end", "[boot]\r\nshell=progman.exe", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\ndevice=bi-di.386\r\n",
         true},
        {"header last", "[boot]\r\n[386Enh]\r\n", "[boot]\r\n[386Enh]\r\ndevice=bi-di.386\r\n", true},
        {"header last without line end", "[boot]\r\n[386Enh]", "[boot]\r\n[386Enh]\r\ndevice=bi-di.386\r\n", true},
        {"LF only", "[386Enh]\nx=1\n[y]\nz=2\n", "[386Enh]\ndevice=bi-di.386\nx=1\n[y]\nz=2\n", true},
        {"foreign comments and a long line", "; top\r\n[386Enh]\r\n;device=bi-di.386\r\nlong=LONG\r\n",
         "; top\r\n[386Enh]\r\ndevice=bi-di.386\r\n;device=bi-di.386\r\nlong=LONG\r\n", true},
        {"no SYSTEM.INI", nullptr, "[386Enh]\r\ndevice=bi-di.386\r\n", false},
    };
    // Stands in for the word LONG in the table, giving a line of more than 300 characters that
    // must come through whole.
    const std::string long_value(300, 'v');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fix = [&](std::string t) {
            if (auto at = t.find("LONG"); at != std::string::npos) t.replace(at, 4, long_value);
            return t;
        };
        // Every case needs a clean start: a leftover SYSTEM.B00 would move the next backup to B01,
        // and a leftover VKINST.INI would still name the last one.
        remove(kSys);
        remove("C:\\WINDOWS\\SYSTEM.B00");
        remove("C:\\WINDOWS\\VKINST.INI");
        zw::I().ini_changed = 0;
        if (c.before) plant(kSys, fix(c.before));
        // The result is 1 for every case, also where no backup is recorded, so it does not tell
        // whether one was made.
        EXPECT_EQ(zw::AddSystemIniDevice(0, "bi-di.386"), 1);
        EXPECT_EQ(read_file(kSys), fix(c.after));
        EXPECT_EQ(PrivateIni("BFileSysIni"), c.backup_recorded ? "C:\\WINDOWS\\SYSTEM.B00" : "");
        EXPECT_EQ(file_exists("C:\\WINDOWS\\SYSTEM.B00"), c.backup_recorded);
        // The guard also keeps the null `before` of the last case away from fix, which would build
        // a string from it.
        if (c.backup_recorded) {
            EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.B00"), fix(c.before));
        }
        EXPECT_EQ(zw::I().ini_changed & 1, c.backup_recorded ? 1 : 0);
    }
    // The edit goes through a temporary file, which must be gone after all the cases.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VKINI.TMP"));
}

TEST_F(IniEditTest, FailedWriteLeavesSystemIniAsItWas) {
    const std::string before = "[386Enh]\r\nx=1\r\n";
    plant(kSys, before);
    // Every write fails from here on, so the new text cannot be completed; the original must
    // survive, with no backup on record.
    win::files::file_faults().write.fail_always();
    zw::AddSystemIniDevice(0, "bi-di.386");
    // The fault is lifted before the checks, so that they run on a working file system.
    win::files::file_faults() = {};
    EXPECT_EQ(read_file(kSys), before);
    EXPECT_EQ(PrivateIni("BFileSysIni"), "");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\~VKINI.TMP"));
}

// ---- numbered backups -------------------------------------------------------

TEST_F(IniEditTest, BackupTakesTheFirstFreeNumberAndReusesB00WhenAllAreTaken) {
    plant(kSys, "new");
    plant("C:\\WINDOWS\\SYSTEM.B00", "0");
    plant("C:\\WINDOWS\\SYSTEM.B01", "1");
    plant("C:\\WINDOWS\\SYSTEM.B03", "3");
    // B00, B01 and B03 are taken, so the gap at B02 is used rather than the number after the
    // highest.
    std::string name;
    EXPECT_EQ(zw::MakeNumberedBackup(kSys, name), 1);
    EXPECT_EQ(name, "C:\\WINDOWS\\SYSTEM.B02");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.B02"), "new");
    // Takes all hundred numbers from B00 to B99, including the B02 made above. With none free, the
    // next backup replaces B00 and its old content is lost.
    for (int n = 0; n < 100; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "B%02d", n);
        plant(std::string("C:\\WINDOWS\\SYSTEM.") + ext, "old");
    }
    EXPECT_EQ(zw::MakeNumberedBackup(kSys, name), 1);
    EXPECT_EQ(name, "C:\\WINDOWS\\SYSTEM.B00");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.B00"), "new");
    // A missing file: no backup, but the name it would have had.
    EXPECT_EQ(zw::MakeNumberedBackup("C:\\WINDOWS\\SYSTEM\\NONE.386", name), 0);
    // The name is filled in even though the result is 0, so a caller must go by the result and not
    // by whether the name is empty.
    EXPECT_EQ(name, "C:\\WINDOWS\\SYSTEM\\NONE.B00");
    // No extension: one is added, nothing of the name is overwritten.
    plant("C:\\WINDOWS\\SYSTEM\\PLAIN", "p");
    EXPECT_EQ(zw::MakeNumberedBackup("C:\\WINDOWS\\SYSTEM\\PLAIN", name), 1);
    EXPECT_EQ(name, "C:\\WINDOWS\\SYSTEM\\PLAIN.B00");
}

class DottedWindowsTest : public IniEditTest {
protected:
    // Moves Windows to a directory with a dot in its name. A search for the dot that did not stop
    // at the last backslash could cut C:\WIN.95\SYSTEM.INI at the wrong place.
    win::TreeOptions tree_options() const override {
        win::TreeOptions o = IniEditTest::tree_options();
        o.windows_dir = "C:\\WIN.95";
        o.system_dir = "C:\\WIN.95\\SYSTEM";
        return o;
    }
};

TEST_F(DottedWindowsTest, BackupNameIgnoresDotsOfTheWindowsDirectory) {
    plant("C:\\WIN.95\\SYSTEM.INI", "x");
    std::string name;
    EXPECT_EQ(zw::MakeNumberedBackup("C:\\WIN.95\\SYSTEM.INI", name), 1);
    EXPECT_EQ(name, "C:\\WIN.95\\SYSTEM.B00");
}

// ---- comment-out ------------------------------------------------------------

TEST_F(IniEditTest, CommentOutTableForOneLineOfValues) {
    // The digit before the colon in value_spec sets how much goes: with 0 only the value leaves
    // the comma list, with 1 the whole line is commented out.
    struct Case {
        const char* value_spec;
        const char* line;
        const char* result;  // what replaces the line
    };
    // With 0 the shortened line comes first and the old one follows as a comment:
    // device=*vpd,bi-di.386,other.386 becomes device=*vpd,other.386 plus the commented original.
    // If the value was the only one, just the comment remains. Names are compared without case and
    // without their directory, on either side: C:/x/BI-DI.386 matches bi-di.386, and
    // C:\OLD\bi-di.386 finds the bare name.
    const Case cases[] = {
        {"0:bi-di.386", "device=*vpd,bi-di.386,other.386", "device=*vpd,other.386\r\n;Removed by X: device=*vpd,bi-di.386,other.386"},
        {"1:bi-di.386", "device=*vpd,bi-di.386,other.386", ";Removed by X: device=*vpd,bi-di.386,other.386"},
        {"0:*vpd", "device=*vpd,bi-di.386,other.386", "device=bi-di.386,other.386\r\n;Removed by X: device=*vpd,bi-di.386,other.386"},
        {"0:other.386", "device=*vpd,bi-di.386,other.386", "device=*vpd,bi-di.386\r\n;Removed by X: device=*vpd,bi-di.386,other.386"},
        {"0:BI-DI.386", "Device=C:\\DRV\\bi-di.386", ";Removed by X: Device=C:\\DRV\\bi-di.386"},
        {"0:bi-di.386", "device=*vpd,C:/x/BI-DI.386,D:bi-di.386", "device=*vpd,D:bi-di.386\r\n;Removed by X: device=*vpd,C:/x/BI-DI.386,D:bi-di.386"},
        {"0:C:\\OLD\\bi-di.386", "device=a.386,bi-di.386", "device=a.386\r\n;Removed by X: device=a.386,bi-di.386"},
    };
    zw::I().ini_switch = "3";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value_spec + std::string(" / ") + k.line);
        // The same line stands twice in [386Enh] and once in [next], to show that neither a second
        // match nor another section is touched.
        const std::string before = std::string("[boot]\r\nx=1\r\n[386Enh]\r\nkeyboard=*vkd\r\n") + k.line +
                                   "\r\n" + k.line + "\r\n[next]\r\n" + k.line + "\r\n";
        plant("C:\\WINDOWS\\SYSTEM.B00", before);
        // The text is read from the backup and the result written to SYSTEM.INI, so the target
        // need not exist beforehand.
        remove(kSys);
        // The result has three values: 2 when the INI was written, 1 when nothing matched and the
        // target was left alone, 0 when the backup to read from is missing.
        EXPECT_EQ(zw::CommentOutIniEntry(0, "386Enh", "device", k.value_spec, "Removed by X:", "C:\\WINDOWS\\SYSTEM.B00", kSys), 2);
        // Only the first matching line of the section changes.
        EXPECT_EQ(read_file(kSys), std::string("[boot]\r\nx=1\r\n[386Enh]\r\nkeyboard=*vkd\r\n") + k.result + "\r\n" +
                                       k.line + "\r\n[next]\r\n" + k.line + "\r\n");
    }
    // No matching value: the INI is not rewritten.
    plant("C:\\WINDOWS\\SYSTEM.B00", "[386Enh]\ndevice=a.386\n");
    plant(kSys, "unchanged");
    EXPECT_EQ(zw::CommentOutIniEntry(0, "386Enh", "device", "0:bi-di.386", "c", "C:\\WINDOWS\\SYSTEM.B00", kSys), 1);
    EXPECT_EQ(read_file(kSys), "unchanged");
    EXPECT_EQ(zw::CommentOutIniEntry(0, "386Enh", "device", "0:a.386", "c", "C:\\WINDOWS\\NONE.B00", kSys), 0);
}

TEST_F(IniEditTest, CommentOutKeepsLfEndingsAndALastLineWithoutOne) {
    zw::I().ini_switch = "3";
    plant("C:\\WINDOWS\\SYSTEM.B00", "[386Enh]\nx=1\ndevice=*vpd,bi-di.386");
    EXPECT_EQ(zw::CommentOutIniEntry(0, "386Enh", "device", "0:bi-di.386", "R:", "C:\\WINDOWS\\SYSTEM.B00", kSys), 2);
    // The LF ends already in the file stay. The break added between the shortened line and its
    // comment is CR LF, and the last line still has no end.
    EXPECT_EQ(read_file(kSys), "[386Enh]\nx=1\ndevice=*vpd\r\n;R: device=*vpd,bi-di.386");
}

// ---- the [DeleteIni] pass -----------------------------------------------------

constexpr char kDeleteIni[] =
    "[DeleteIni]\r\nswitch=\"SWITCH\"\r\n"
    "20:SYSTEM.INI,386Enh,device,0:lxport.386,\"Removed by Varnock Printer Driver Setup:\"\r\n"
    "21:WIN.INI,windows,device,1:LXPRINT,\"Removed by Varnock Printer Driver Setup:\"\r\n"
    "[VxD]\r\n0:bi-di.386\r\n";
// The first line is the installer's own driver and the second holds the conflicting lxport.386, so
// the results show which of the two an answer removed.
constexpr char kSysBefore[] = "[386Enh]\r\ndevice=bi-di.386\r\ndevice=*vpd,lxport.386\r\n";
constexpr char kSysAfter[] =
    "[386Enh]\r\ndevice=bi-di.386\r\ndevice=*vpd\r\n;Removed by Varnock Printer Driver Setup: device=*vpd,lxport.386\r\n";
constexpr char kWinBefore[] = "[windows]\r\ndevice=Lumatek LX,LXPRINT,LPT1:\r\n";
// The WIN.INI entry has the digit 1, so the whole device line becomes a comment and no shortened
// line is left.
constexpr char kWinAfter[] = "[windows]\r\n;Removed by Varnock Printer Driver Setup: device=Lumatek LX,LXPRINT,LPT1:\r\n";

// Puts the digit and the printer names into the section. The search minds case, so it finds the
// placeholder SWITCH and not the key "switch" before it.
std::string WithSwitch(const std::string& sw) {
    std::string t = kDeleteIni;
    t.replace(t.find("SWITCH"), 6, sw);
    return t;
}

TEST_F(IniEditTest, DeleteIniSwitchesAskTellOrActSilently) {
    struct Case {
        const char* name;
        const char* sw;
        int language;
        win::INT16 answer;  // 0: no box
        const char* expect_name;
        const char* sys_after;
        const char* win_after;
    };
    // The outcome of a No: the installer's own bi-di.386 line is commented out and the other
    // printer's line stays. The string must outlive the table below, which keeps only its c_str().
    const std::string own_off = std::string("[386Enh]\r\n;Removed by Varnock Printer Driver Setup: device=bi-di.386\r\n") +
                                "device=*vpd,lxport.386\r\n";
    // The digit of the switch decides: 3 removes without a box, 5 asks and obeys the answer, 6
    // shows a box with OK and leaves WIN.INI alone, 0 changes nothing. The text after it is the
    // name shown, and its "or" is translated, "ou" in French.
    const Case cases[] = {
        {"3 silent", "3:Lumatek LX-300 or LX-310", 0, 0, nullptr, kSysAfter, kWinAfter},
        {"5 yes", "5:Lumatek LX-300 or LX-310", 0, win::IDYES, "Lumatek LX-300 or LX-310", kSysAfter, kWinAfter},
        {"5 yes, French", "5:Lumatek LX-300 or LX-310", 1, win::IDYES, "Lumatek LX-300 ou LX-310", kSysAfter, kWinAfter},
        {"5 no", "5:Lumatek LX-300 or LX-310", 0, win::IDNO, "Lumatek LX-300 or LX-310", own_off.c_str(), kWinBefore},
        {"6 tell", "6:Lumatek LX", 2, win::IDOK, "Lumatek LX", kSysAfter, kWinBefore},
        {"0 off", "0:Lumatek LX", 0, 0, nullptr, kSysBefore, kWinBefore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zw::Installer& s = zw::I();
        // Inf overwrites the pointer, so the text of the case before is freed here.
        if (s.inf_text) setupinf::FreeInfText(s.inf_text);
        Inf(WithSwitch(c.sw));
        s.language = c.language;
        // The state, flags and files are set back for each case, so that the restart and the
        // backup checked below can only come from this call.
        s.state = zw::kInstalled;
        s.ini_changed = 2;
        s.backup_sysini = s.backup_winini = false;
        for (const char* f : {"C:\\WINDOWS\\SYSTEM.B00", "C:\\WINDOWS\\SYSTEM.B01", "C:\\WINDOWS\\WIN.B00",
                              "C:\\WINDOWS\\VKINST.INI"})
            remove(f);
        plant(kSys, kSysBefore);
        plant(kWin, kWinBefore);
        // The list of prompts keeps growing over the cases, so the boxes of this one are counted
        // as a difference.
        const std::size_t boxes = win::user::Prompts().size();
        // The answer has to be queued before the call that opens the box. The pattern checks that
        // the translated name appears in its text.
        if (c.answer) ExpectBox(Match::Glob(std::string("*") + c.expect_name + "*"), Match::Any(), c.answer);
        // The result is 1 even with the switch at 0, where no file changes; the test without a
        // [DeleteIni] section gets 0.
        EXPECT_EQ(zw::RemoveConflictingIniEntries(0), 1);
        // No step may be left over, otherwise the expected box never came.
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        EXPECT_EQ(win::user::Prompts().size() - boxes, c.answer ? 1u : 0u);
        EXPECT_EQ(read_file(kSys), c.sys_after);
        EXPECT_EQ(read_file(kWin), c.win_after);
        const bool sys_changed = std::string(c.sys_after) != kSysBefore;
        EXPECT_EQ(PrivateIni("BFileSysIni"), sys_changed ? "C:\\WINDOWS\\SYSTEM.B00" : "");
        if (sys_changed) {
            EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.B00"), kSysBefore);
        }
        // The own-driver-off pass made a second SYSTEM.INI change only after a No.
        EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM.B01"));
        const bool win_changed = std::string(c.win_after) != kWinBefore;
        EXPECT_EQ(PrivateIni("BFileWinIni"), win_changed ? "C:\\WINDOWS\\WIN.B00" : "");
        EXPECT_EQ(file_exists("C:\\WINDOWS\\WIN.B00"), win_changed);
        // Only a Yes to the question asks for a restart, in either language. The silent removal,
        // the told one and the No all leave the state at kInstalled.
        EXPECT_EQ(s.state, std::string(c.name).starts_with("5 yes") ? zw::kRestart : zw::kInstalled);
        // The flag is down again at the end, even in the case where the No switched the own driver
        // off.
        EXPECT_FALSE(s.own_driver_off);
    }
}

TEST_F(IniEditTest, QuestionTextIsTheSevenPiecesWithTheNameThrice) {
    Inf(WithSwitch("5:A or B"));
    plant(kSys, kSysBefore);
    // A WIN.INI without a device line, so that only the SYSTEM.INI entry finds something to
    // remove.
    plant(kWin, "[windows]\r\n");
    zw::Installer& s = zw::I();
    s.language = 3;  // Dutch
    ExpectBox(Match::Any(), Match::Exact("Waarschuwing"), win::IDYES);
    zw::RemoveConflictingIniEntries(0);
    ASSERT_FALSE(win::user::Prompts().empty());
    const auto& box = win::user::Prompts().back();
    // Six language strings, 101 to 106, with the name set in after 101, 104 and 105. The name is
    // given as "A or B" and must appear in Dutch as "A of B".
    std::string want = zw::LoadLangString(101) + "A of B" + zw::LoadLangString(102) + zw::LoadLangString(103) +
                       zw::LoadLangString(104) + "A of B" + zw::LoadLangString(105) + "A of B" + zw::LoadLangString(106);
    EXPECT_EQ(box.text, want);
    // Guards the comparison above: if the strings failed to load, both sides could agree on empty
    // pieces.
    EXPECT_NE(zw::LoadLangString(101), "");
}

TEST_F(IniEditTest, SecondChangeOfOneKindDeletesItsOwnBackup) {
    // Two entries for the same file, each matching a line of its own, so one pass changes
    // SYSTEM.INI twice.
    Inf("[DeleteIni]\r\nswitch=\"3:X\"\r\n20:SYSTEM.INI,386Enh,device,0:a.386,\"R1\"\r\n"
        "20:SYSTEM.INI,386Enh,device,0:b.386,\"R2\"\r\n");
    plant(kSys, "[386Enh]\r\ndevice=a.386\r\ndevice=b.386\r\n");
    EXPECT_EQ(zw::RemoveConflictingIniEntries(0), 1);
    EXPECT_EQ(read_file(kSys), "[386Enh]\r\n;R1 device=a.386\r\n;R2 device=b.386\r\n");
    // The record stays with the first backup, which holds the file from before both changes. The
    // one made for the second change, B01, would contain a half-edited file and is deleted.
    EXPECT_EQ(PrivateIni("BFileSysIni"), "C:\\WINDOWS\\SYSTEM.B00");
    EXPECT_EQ(read_file("C:\\WINDOWS\\SYSTEM.B00"), "[386Enh]\r\ndevice=a.386\r\ndevice=b.386\r\n");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM.B01"));
}

TEST_F(IniEditTest, BadDeleteIniEntriesAreReportedAndTouchNothing) {
    // Another file than a plain .INI, a path, a comment with a line break, no value spec.
    Inf("[DeleteIni]\r\nswitch=\"3:X\"\r\n20:AUTOEXEC.BAT,boot,x,0:a.386,\"R\"\r\n"
        "20:..\\SYSTEM.INI,386Enh,device,0:a.386,\"R\"\r\n"
        "20:SYSTEM.INI.INI,386Enh,device,0:a.386,\"R\"\r\n"
        "20:SYSTEM.INI,386Enh,device,a.386,\"R\"\r\n");
    plant(kSys, "[386Enh]\r\ndevice=a.386\r\n");
    // Holds the very section, key and value that the first entry names, so a change would show if
    // the entry were carried out.
    plant("C:\\AUTOEXEC.BAT", "[boot]\r\nx=a.386\r\n");
    // One box for each of the four entries: a bad one does not end the pass. The third is refused
    // for its doubled extension, the fourth for lacking the digit and colon before the value.
    for (int i = 0; i < 4; ++i) ExpectBox(Match::Glob("*DeleteIni*"), Match::Any(), win::IDOK);
    zw::RemoveConflictingIniEntries(0);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(read_file(kSys), "[386Enh]\r\ndevice=a.386\r\n");
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), "[boot]\r\nx=a.386\r\n");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM.B00"));
}

TEST_F(IniEditTest, NoDeleteIniSectionDoesNothing) {
    Inf("[VxD]\r\n0:bi-di.386\r\n");
    plant(kSys, kSysBefore);
    // The result 0 tells a missing section apart from a pass that ran.
    EXPECT_EQ(zw::RemoveConflictingIniEntries(0), 0);
    EXPECT_EQ(read_file(kSys), kSysBefore);
}

// ---- uninstall and ZANDRIS's printer lines ----------------------------------------

TEST_F(IniEditTest, UninstallRemovesTheModelsWinIniLinesAndTheDeviceLine) {
    // How much an entry names sets what goes: a section alone is deleted whole, a section and key
    // lose that key, and with a value too the key is only emptied, and only if the value is the
    // same. Hence device= stays empty, while other= keeps "Someone else".
    Inf("[DEL.WIN.INI]\r\n\"Varnock KT-9050K series,LPT1\",,\r\ndevices,\"Varnock KT-9050K series\",\r\n"
        "windows,device,\"Varnock KT-9050K series,MORVEXA,LPT1:\"\r\nwindows,other,\"Varnock KT-9050K series\"\r\n"
        "[VxD]\r\n0:bi-di.386\r\n");
    Model(0, "Varnock KT-9050K series", true);
    plant(kWin,
          "[windows]\r\ndevice=Varnock KT-9050K series,MORVEXA,LPT1:\r\nother=Someone else\r\n"
          "[devices]\r\nVarnock KT-9050K series=MORVEXA,LPT1:\r\nLX=LX,LPT2:\r\n"
          "[Varnock KT-9050K series,LPT1]\r\nCopies=1\r\n");
    plant(kSys, "[386Enh]\r\ndevice=bi-di.386\r\n");
    // The second argument decides about the device line in SYSTEM.INI: with 1 it is commented out,
    // with 2 further down it stays.
    EXPECT_EQ(zw::UninstallIniEntries(0, 1), 1);
    EXPECT_EQ(read_file(kWin), "[windows]\r\ndevice=\r\nother=Someone else\r\n[devices]\r\nLX=LX,LPT2:\r\n");
    EXPECT_EQ(read_file(kSys), "[386Enh]\r\n;Removed by Varnock Printer Driver Uninstall: device=bi-di.386\r\n");
    EXPECT_EQ(PrivateIni("BFileSysIni"), "C:\\WINDOWS\\SYSTEM.B00");
    // With models left the device line stays.
    plant(kSys, "[386Enh]\r\ndevice=bi-di.386\r\n");
    zw::UninstallIniEntries(0, 2);
    EXPECT_EQ(read_file(kSys), "[386Enh]\r\ndevice=bi-di.386\r\n");
}

TEST_F(IniEditTest, ZandrisWritesTheChosenModelsLinesWithABackup) {
    Inf("[WIN.INI]\r\ndevices,\"Model A\",\"A,LPT1:\"\r\nPrinterPorts,\"Model A\",\"A,LPT1:,15,45\"\r\n"
        "windows,device,\"Model A,A,LPT1:\"\r\n"
        "devices,\"Model B\",\"B,LPT1:\"\r\nPrinterPorts,\"Model B\",\"B,LPT1:,15,45\"\r\nwindows,device,\"Model B,B,LPT1:\"\r\n");
    // Model A is known but not chosen, so none of its lines may appear in the result; only those
    // of Model B are written.
    Model(0, "Model A", false);
    Model(1, "Model B", true);
    // The default printer line already has the wanted value, so just the [devices] and
    // [PrinterPorts] lines are new.
    const std::string before = "[windows]\r\ndevice=Model B,B,LPT1:\r\n";
    plant(kWin, before);
    EXPECT_EQ(zw::WriteWinIniPrinterLines("WIN.INI"), 1);
    EXPECT_EQ(read_file(kWin), "[windows]\r\ndevice=Model B,B,LPT1:\r\n\r\n[devices]\r\nModel B=B,LPT1:\r\n\r\n"
                               "[PrinterPorts]\r\nModel B=B,LPT1:,15,45\r\n");
    EXPECT_EQ(PrivateIni("BFileWinIni"), "C:\\WINDOWS\\WIN.B00");
    EXPECT_EQ(read_file("C:\\WINDOWS\\WIN.B00"), before);
    // No working copy under the name WIN.B_0 may stay behind, whether or not the lines changed.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\WIN.B_0"));
    EXPECT_EQ(zw::I().state, zw::kRestart);
    // Nothing to change: no backup, result 0, state 5 all the same.
    remove("C:\\WINDOWS\\VKINST.INI");
    zw::I().state = zw::kInstalled;
    EXPECT_EQ(zw::WriteWinIniPrinterLines("WIN.INI"), 0);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\WIN.B01"));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\WIN.B_0"));
    EXPECT_EQ(PrivateIni("BFileWinIni"), "");
    EXPECT_EQ(zw::I().state, zw::kRestart);
}

}  // namespace
}  // namespace installertest
