// The kit's program groups: ZANDRIW (32-bit) talks DDE with the tree's
// 16-bit Program Manager; the commands it receives are compared byte for
// byte, and the conversation's failures end the step cleanly.
#include "tests/installer/fixture.h"

#include <algorithm>

#include "platform/module/module.h"
#include "platform/progman/progman.h"
#include "platform/user/dde.h"

namespace installertest {
namespace {

namespace zw = installer::zandriw;
namespace pm = win::progman;

constexpr char kFinished[] = "Printer driver installation is finished.";
// Compared as an exact match, so the newline at the end counts.
constexpr char kAskInstall[] = "Do you want to install the Varnock printer driver?\n";

// Each item line tries one rule. "Read Me" has a program and an icon that do not exist, and is
// still added with both left blank; "Gone" has a missing argument file and is dropped. The name
// with brackets and a comma must be sent in quotes, and the one with "]" is refused. Only the
// first group names a group file.
constexpr char kGroupsOem[] =
    "[Manufacturer]\r\n\"Varnock (English)\"=VARNOCK\r\n"
    "[VARNOCK]\r\n\"Varnock KT-9050K series\"=KT9050K\r\n"
    "[KT9050K]\r\nDriverFile=MORVEXA.drv\r\nCopyFiles=KT.FILES\r\n"
    "[KT.FILES]\r\nMORVEXA.drv\r\nTINTAROL.exe\r\n"
    "[SourceDisksFiles]\r\nMORVEXA.drv=1\r\nTINTAROL.exe=2\r\n"
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\ngroup=Varnock_Extras.ENU\r\n"
    "[PROGMAN.GROUPS]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\ngroup=Varnock_Extras.ENU\r\n"
    "[Varnock_KT-9050K.ENU]\r\n"
    "\"Monitor Calibration\",3:..\\TINTAROL.EXE\r\n"
    "\"Uninstall Varnock KT-9050K\",6:..\\zandriw.exe,2:..\\VKINST.INI\r\n"
    "\"Read Me\",3:..\\MISSING.EXE,7:..\\C:\\DOCS\\README.TXT,3:..\\NOICON.ICO,2\r\n"
    "\"Gone\",3:..\\TINTAROL.EXE,3:..\\NOFILE.TXT\r\n"
    "[Varnock_Extras.ENU]\r\n"
    "\"Status (LPT1), colour\",3:..\\MORVEXA.drv,,3:..\\MORVEXA.drv,1\r\n"
    "\"Bad ]name\",3:..\\MORVEXA.drv\r\n";

// Underscores in the section names become spaces and the language suffix goes. Each additem
// follows a replaceitem of the same name, so an older item gives way to the new one. The groups
// are shown again in reverse order at the end, which leaves the first one in front of the
// minimized second.
constexpr char kFirstRun[] =
    "[deletegroup(Varnock KT-9050K)]\n"
    "[creategroup(Varnock KT-9050K,C:\\WINDOWS\\VKT9050K.GRP)]\n"
    "[showgroup(Varnock KT-9050K,1)]\n"
    "[replaceitem(Monitor Calibration)]\n"
    "[additem(C:\\WINDOWS\\SYSTEM\\TINTAROL.EXE ,Monitor Calibration,,0)]\n"
    "[replaceitem(Uninstall Varnock KT-9050K)]\n"
    "[additem(C:\\WINDOWS\\SYSTEM\\zandriw.exe C:\\WINDOWS\\VKINST.INI,Uninstall Varnock KT-9050K,,0)]\n"
    "[replaceitem(Read Me)]\n"
    "[additem( C:\\DOCS\\README.TXT,Read Me,,2)]\n"
    "[deletegroup(Varnock Extras)]\n"
    "[creategroup(Varnock Extras)]\n"
    "[showgroup(Varnock Extras,1)]\n"
    "[replaceitem(\"Status (LPT1), colour\")]\n"
    "[additem(C:\\WINDOWS\\SYSTEM\\MORVEXA.drv ,\"Status (LPT1), colour\",C:\\WINDOWS\\SYSTEM\\MORVEXA.drv,1)]\n"
    "[showgroup(Varnock Extras,2)]\n"
    "[showgroup(Varnock KT-9050K,1)]\n"
    "[exitprogman(1)]\n";

// Offers two ways in. Disks() and Install() drive the whole installer through scripted answers,
// while Direct() and Undirect() prepare and release the installer's shared record so that a test
// can call one routine by itself.
class ProgmanTest : public InstallerTest {
protected:
    // The installer's record for calling its routines directly.
    void Direct() {
        auto& s = zw::I();
        // The record outlives a test, so it is reset before use; otherwise values from an earlier
        // run would carry over.
        s = zw::Installer{};
        s.instance = win::module::add_instance(win::module::load_program("C:\\KIT\\DISK1\\ZANDRIW.EXE"));
        s.windows_dir = "C:\\WINDOWS";
        s.system_dir = "C:\\WINDOWS\\SYSTEM";
        // The file has to be planted before the next line loads it.
        plant("C:\\WINDOWS\\OEM.TXT", kGroupsOem);
        s.driver_text = setupinf::LoadInfFile("C:\\WINDOWS\\OEM.TXT");
    }
    // Counterpart of Direct(), to be called once for each call of it. Clearing the pointer keeps
    // the shared record from referring to freed text.
    void Undirect() {
        auto& s = zw::I();
        setupinf::FreeInfText(s.driver_text);
        s.driver_text = nullptr;
    }
    void Disks() {
        StandardDisks(kGroupsOem);
        // The Uninstall item's command is expected to name this path.
        plant("C:\\WINDOWS\\SYSTEM\\ZANDRIW.EXE", "installer");
    }
    // The commands Program Manager received, one a line.
    static std::string Commands() {
        // Takes the log since the last clear_log(), drops the 8 characters of "execute " and ends
        // each command with a newline, the form kFirstRun has.
        std::string out;
        for (const auto& l : pm::log())
            if (l.rfind("execute ", 0) == 0) out += l.substr(8) + "\n";
        return out;
    }
    // Window events and the ends of the conversation, in order.
    static std::vector<std::string> Events() {
        // The deletegroup prefix stops before the closing bracket, and a deletion of the second
        // group is not listed.
        std::vector<std::string> out;
        for (const auto& l : pm::log())
            if (l.rfind("enable", 0) == 0 || l == "terminate" || l == "execute [exitprogman(1)]" ||
                l.rfind("execute [deletegroup(Varnock KT", 0) == 0)
                out.push_back(l);
        return out;
    }
    // Needs Disks() and a running Program Manager. The boxes are queued before Run() in the order
    // they appear, and a count of 0 steps left shows that each one was met.
    void Install() {
        ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
        // The bad item name is refused, the rest goes on.
        ExpectBox(Match::Glob("*Varnock_Extras.ENU*"), Match::Any(), win::IDOK);
        ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
        Run("");
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
};

TEST_F(ProgmanTest, GroupsAreMadeWithTheExactCommandsInOrder) {
    Disks();
    ASSERT_TRUE(pm::start());
    Install();
    EXPECT_EQ(Commands(), kFirstRun);
    // The window is disabled before the first group is deleted and enabled again before the
    // conversation ends. The list holds just one such pair, although two groups are deleted.
    EXPECT_EQ(Events(), (std::vector<std::string>{"enable 0", "execute [deletegroup(Varnock KT-9050K)]", "enable 1",
                                                  "execute [exitprogman(1)]", "terminate"}));
    // Program Manager's own record: the group file in the Windows directory.
    const auto groups = pm::groups();
    // Stops the test here on a wrong count, since the lines below index both groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Varnock KT-9050K");
    EXPECT_EQ(groups[0].file, "C:\\WINDOWS\\VKT9050K.GRP");
    EXPECT_EQ(groups[0].items.size(), 3u);
    EXPECT_EQ(groups[1].shown, 2);  // minimized
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\VKT9050K.GRP"));
    EXPECT_EQ(win::GlobalFindAtom("PROGMAN"), 0);  // every atom of the conversation deleted

    // A second install: the group file exists, so no group is deleted first.
    pm::clear_log();
    // Install() does not fit a second run: two more dialogs come up, and their clicks must be
    // queued in their places among the boxes.
    win::user::ScriptClick(win::user::Ctl(1));  // MODE_INSTALL: install again
    ExpectBox(Match::Exact(kAskInstall), Match::Exact("Question"), win::IDYES);
    win::user::ScriptClick(win::user::Ctl(1));  // PRINTERNAME: the proposed second name
    ExpectBox(Match::Glob("*Varnock_Extras.ENU*"), Match::Any(), win::IDOK);
    ExpectBox(Match::Exact(kFinished), Match::Any(), win::IDOK);
    Run("");
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    // Searched without a group name, so a deletion of either group would fail this. The
    // creategroup command is still sent, with the same file.
    EXPECT_EQ(Commands().find("[deletegroup("), std::string::npos);
    EXPECT_NE(Commands().find("[creategroup(Varnock KT-9050K,C:\\WINDOWS\\VKT9050K.GRP)]"), std::string::npos);
}

TEST_F(ProgmanTest, UninstallDeletesTheGroupsWithAFile) {
    Disks();
    ASSERT_TRUE(pm::start());
    Install();
    pm::clear_log();
    // Comes after Install(), so that the routine below starts from a fresh record and not from
    // what the full run left in it.
    Direct();
    auto& s = zw::I();
    EXPECT_EQ(zw::DeleteProgmanGroups(0), 1);
    // The second group has no file in its entry and gets no command. The form with ",0" differs
    // from the one sent while installing.
    EXPECT_EQ(Commands(), "[deletegroup(Varnock KT-9050K,0)]\n[exitprogman(1)]\n");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\VKT9050K.GRP"));
    // No section for the language: nothing is sent.
    pm::clear_log();
    // The text still has a [PROGMAN.GROUPS] section without a suffix, and the result of 0 shows
    // that it does not stand in for the missing one.
    s.language_code = "DEU";
    EXPECT_EQ(zw::DeleteProgmanGroups(0), 0);
    EXPECT_EQ(Commands(), "");
    Undirect();
}

TEST_F(ProgmanTest, ConversationFailuresEndTheStep) {
    struct Case {
        const char* what;
        bool start;
        pm::Mode mode;
        int result;
    };
    // The order matters: the first case needs Program Manager not to be running, and once the
    // second has started it, it stays up for the third.
    const Case cases[] = {
        {"no Program Manager", false, pm::Mode::normal, 0},
        {"refusing", true, pm::Mode::refusing, 1},  // refusals are not reported
        {"mute", true, pm::Mode::mute, 0},          // ends after the deadline
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.start) {
            pm::set_mode(c.mode);
            // Starts it only if no window is found, since a second copy would answer the
            // conversation too.
            if (!win::FindWindow("Progman", nullptr)) {
                ASSERT_TRUE(pm::start());
            }
        }
        pm::clear_log();
        Direct();
        // A value the routine is not expected to return, so a call that did not run cannot pass
        // for a result of 0.
        int result = -1;
        // Only queued here and run by RunScript(), so the box and the clock steps added below can
        // take effect while the routine waits.
        win::user::ScriptCall("groups", [&] { result = zw::CreateProgmanGroups(0); });
        // Only this case gets as far as the bad item name: without a server nothing is sent, and a
        // mute one holds up the first command.
        if (c.mode == pm::Mode::refusing) ExpectBox(Match::Glob("*Varnock_Extras.ENU*"), Match::Any(), win::IDOK);
        // A mute server: the client's timer runs out over 15 periods of 2 s.
        if (c.mode == pm::Mode::mute)
            for (int i = 0; i < 15; ++i) win::user::ScriptAdvance(2000);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        EXPECT_EQ(result, c.result);
        if (c.mode == pm::Mode::mute) {
            EXPECT_EQ(Commands(), "[deletegroup(Varnock KT-9050K)]\n");  // the first command waited in vain
        }
        Undirect();
    }
}

TEST_F(ProgmanTest, SecondAnsweringServerIsToldToTerminate) {
    ASSERT_TRUE(pm::start());
    // WinExec reports failure by values below 32.
    ASSERT_TRUE(win::WinExec("C:\\WINDOWS\\PROGMAN.EXE", win::SW_SHOWNORMAL) >= 32);  // a second one
    // Lets the second copy handle its messages before the conversation is opened.
    win::user::Pump();
    Direct();
    // Cleared after both copies have started, so the counts below cover this conversation alone.
    pm::clear_log();
    int result = -1;
    win::user::ScriptCall("groups", [&] { result = zw::CreateProgmanGroups(0); });
    ExpectBox(Match::Glob("*Varnock_Extras.ENU*"), Match::Any(), win::IDOK);
    win::user::RunScript();
    EXPECT_EQ(result, 1);
    // One server took every command; the other only the terminate.
    const auto& log = pm::log();
    ASSERT_FALSE(log.empty());
    const auto first_execute = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("execute", 0) == 0; });
    // find() returns the end of its range when nothing matches, so this requires a terminate
    // before the first command: the spare server is let go before any work is sent.
    EXPECT_NE(std::find(log.begin(), first_execute, std::string("terminate")), first_execute);
    const std::string commands = Commands();
    EXPECT_EQ(commands.rfind("[deletegroup(Varnock KT-9050K)]\n", 0), 0u) << commands;
    EXPECT_TRUE(commands.ends_with("[exitprogman(1)]\n")) << commands;
    // One for the spare server at the start, one for the chosen server after its last command.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("terminate")), 2);
    Undirect();
}

TEST(DdeParams, PackUnpackAndFreeByMessage) {
    using namespace win;
    // packed marks the messages whose two values go into a block that has to be freed; for the
    // others there is nothing to release.
    struct Case {
        UINT32 msg;
        bool packed;
    };
    for (const Case c : {Case{WM_DDE_ACK, true}, Case{WM_DDE_DATA, true}, Case{WM_DDE_POKE, true},
                         Case{WM_DDE_ADVISE, true}, Case{WM_DDE_EXECUTE, false}, Case{WM_DDE_INITIATE, false}}) {
        SCOPED_TRACE(c.msg);
        // 0x8000 has its top bit set, so a low value that was sign-extended on the way would show
        // up below.
        const LPARAM lp = face32::PackDDElParam(c.msg, 0x8000, 0x1234);
        std::uintptr_t lo = 0, hi = 0;
        EXPECT_EQ(face32::UnpackDDElParam(c.msg, lp, &lo, &hi), 1);
        EXPECT_EQ(hi, 0x1234u);
        // WM_DDE_EXECUTE carries the high value alone, as the parameter itself, so the low value
        // is lost and not compared.
        if (c.msg != WM_DDE_EXECUTE) {
            EXPECT_EQ(lo, 0x8000u);
        }
        if (c.msg == WM_DDE_EXECUTE) {
            EXPECT_EQ(lp, 0x1234);
        }
        // Succeeds for the unpacked messages as well, so a caller need not tell the kinds apart.
        EXPECT_EQ(face32::FreeDDElParam(c.msg, lp), 1);
        // Once freed, the parameter must be refused by both calls and not read or released a
        // second time.
        if (c.packed) {
            EXPECT_EQ(face32::UnpackDDElParam(c.msg, lp, &lo, &hi), 0);  // freed
            EXPECT_EQ(face32::FreeDDElParam(c.msg, lp), 0);
        }
    }
}

}  // namespace
}  // namespace installertest
