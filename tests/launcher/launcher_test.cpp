// PERLOMA from a disk in drive A:, started as the user starts it, with a
// probe program standing for the installer: which installer it copies and
// starts, what it hands on, and what it leaves behind when it cannot.
#include "install/launcher/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/module/container.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"
#include "tools/szdd/szdd.h"

namespace {

using win::user::ExpectBox;
using win::user::Match;

constexpr char kHandshake[] = "C:\\WINDOWS\\~VK00001.TXT";
constexpr char kPrivateIni[] = "C:\\WINDOWS\\VKINST.INI";
constexpr char kBaseInf[] = "[PRIVATE.INI]\r\nVKINST.INI\r\n[OEM.INF]\r\nOEMSETUP.INF\r\n";

// What the installer sees when the launcher starts it: its command line and
// the handshake file, which it reads and deletes as the installers do.
struct ProbeStart {
    std::string command_line;
    std::string handshake;
    bool had_handshake = false;
};
std::vector<ProbeStart>& probe_starts() {
    static std::vector<ProbeStart> v;
    return v;
}

win::INT16 ProbeMain(win::HINSTANCE, win::HINSTANCE, win::LPSTR command_line, win::INT16) {
    ProbeStart s;
    s.command_line = command_line ? command_line : "";
    const win::HFILE f = win::_lopen(kHandshake, win::OF_READ);
    if (f != win::HFILE_ERROR) {
        char buffer[300] = {};
        const win::UINT16 n = win::_lread(f, buffer, sizeof buffer);
        win::_lclose(f);
        s.had_handshake = true;
        s.handshake.assign(buffer, n);
        win::OFSTRUCT of{};
        win::OpenFile(kHandshake, &of, win::OF_DELETE);
    }
    probe_starts().push_back(s);
    return 0;
}

const win::module::CodeDescriptor kProbe{
    .link = "PROBE", .kind = win::module::CodeKind::Program, .win_main = &ProbeMain};
const win::module::CodeRegistration probe_registration(kProbe);

std::string ProbeModule() {
    const auto bytes =
        win::module::build_container({"PROBE", win::module::ModuleKind::Program, "PROBE", ""}, {});
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string Compressed(const std::string& name, const std::string& bytes, std::string* packed_name) {
    char replaced = 0;
    *packed_name = kit::szdd::packed_name(name, &replaced);
    const auto data = kit::szdd::compress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), replaced);
    return std::string(data.begin(), data.end());
}

class LauncherTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        probe_starts().clear();
        win::user::SetFailureHandler([](const std::string&) {});
        map_drive('A', true);
        ASSERT_TRUE(win::module::install_embedded("PERLOMA.EXE", "A:\\"));
    }
    void TearDown() override {
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        WindowsTest::TearDown();
    }
    void Windows95() { win::set_windows_version(win::WindowsVersion::Win95); }
    // The installer on the disk, plain or as its '_' form.
    void DiskInstaller(const std::string& name, const std::string& bytes, bool compressed) {
        if (!compressed) return plant("A:\\" + name, bytes);
        std::string packed;
        const std::string data = Compressed(name, bytes, &packed);
        plant("A:\\" + packed, data);
    }
    void Run(const std::string& args = "") {
        const std::string cmd = args.empty() ? "A:\\PERLOMA.EXE" : "A:\\PERLOMA.EXE " + args;
        EXPECT_GE(win::WinExec(cmd.c_str(), win::SW_SHOWNORMAL), 32u);
        win::user::RunScript();
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
    static std::string PrivateIni(const char* key) {
        char buffer[260] = {};
        win::GetPrivateProfileString("Install", key, "", buffer, sizeof buffer, kPrivateIni);
        return buffer;
    }
    // The commands the launcher gave WinExec.
    static std::vector<std::string> Started() {
        std::vector<std::string> out;
        for (const auto& e : win::user::ExecCalls())
            if (e.caller == "PERLOMA") out.push_back(e.command);
        return out;
    }
};

// The installer for each Windows, named by the setup script or by default,
// found plain or compressed, lands in the system directory and runs with the
// launcher's command line and the handshake.
struct ChoiceCase {
    const char* name;
    bool win95;
    const char* sections;    // INSTALL.INF after the base sections
    const char* disk_name;   // the installer's file on the disk
    bool compressed;
    const char* args;        // the launcher's command line
    const char* started;     // what WinExec was given
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LauncherChoice : public LauncherTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LauncherChoice, CopiesStartsAndHandsOn) {
    const ChoiceCase& c = GetParam();
    if (c.win95) Windows95();
    plant("A:\\INSTALL.INF", std::string(kBaseInf) + c.sections);
    const std::string probe = ProbeModule();
    DiskInstaller(c.disk_name, probe, c.compressed);
    Run(c.args);
    ASSERT_EQ(Started(), std::vector<std::string>{c.started});
    ASSERT_EQ(probe_starts().size(), 1u);
    EXPECT_EQ(probe_starts()[0].command_line, c.args);
    // The handshake: the private INI's path as bare bytes.
    EXPECT_TRUE(probe_starts()[0].had_handshake);
    EXPECT_EQ(probe_starts()[0].handshake, "C:\\WINDOWS\\VKINST.INI");
    const std::string target = std::string(c.started).substr(0, std::string(c.started).find(' '));
    EXPECT_EQ(read_file(target), probe) << "expanded into the system directory";
    EXPECT_EQ(PrivateIni("DiskPath"), "A:");
    EXPECT_EQ(PrivateIni("DrvPath"), "C:\\WINDOWS\\SYSTEM");
    EXPECT_TRUE(win::user::Prompts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherChoice,
    ::testing::Values(
        ChoiceCase{"Packed32BitFromTheScript", true, "[EXECUTE32]\r\nINST32\r\n", "INST32.exe", true, "/ND", "C:\\WINDOWS\\SYSTEM\\INST32.exe /ND"},
        ChoiceCase{"Plain32BitFromTheScript", true, "[EXECUTE32]\r\nINST32\r\n", "INST32.exe", false, "", "C:\\WINDOWS\\SYSTEM\\INST32.exe"},
        ChoiceCase{"Default32Bit", true, "[EXECUTE]\r\nINST16\r\n", "zandriw.exe", true, "", "C:\\WINDOWS\\SYSTEM\\zandriw.exe"},
        ChoiceCase{"Default16Bit", false, "", "zandris.exe", true, "/ND", "C:\\WINDOWS\\SYSTEM\\zandris.exe /ND"},
        ChoiceCase{"Named16BitFoundCaseBlind", false, "[EXECUTE32]\r\nINST32\r\n[EXECUTE]\r\nzandris\r\n", "ZANDRIS.EXE", false, "a b",
                   "C:\\WINDOWS\\SYSTEM\\zandris.exe a b"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name from the setup script that is not a plain base name of the disk's
// own directory falls back to the default installer.
TEST_F(LauncherTest, HostileInstallerNamesFallBackToTheDefault) {
    Windows95();
    DiskInstaller("zandriw.exe", ProbeModule(), true);
    const char* kLines[] = {"..\\..\\EVIL",     "C:EVIL",  "\"EV IL\"", "EVIL.BAT", "TOOLONGNAME",
                            "*",               "EV?L",    "A/B",      "\"\""};
    for (const char* line : kLines) {
        SCOPED_TRACE(line);
        probe_starts().clear();
        plant("A:\\INSTALL.INF", std::string(kBaseInf) + "[EXECUTE32]\r\n" + line + "\r\n");
        const std::size_t before = Started().size();
        Run();
        const std::vector<std::string> started = Started();
        ASSERT_EQ(started.size(), before + 1);
        EXPECT_EQ(started.back(), "C:\\WINDOWS\\SYSTEM\\zandriw.exe");
        EXPECT_EQ(probe_starts().size(), 1u);
    }
    EXPECT_EQ(launcher::InstallerFileName("INST32", "x"), "INST32.exe");
    EXPECT_EQ(launcher::InstallerFileName("A1_$~-", "x"), "A1_$~-.exe");
}

// The messages follow WIN.INI [intl] sLanguage by its first two characters,
// compared exactly.
TEST_F(LauncherTest, MessagesFollowTheLanguageOfWinIni) {
    plant("A:\\INSTALL.INF", kBaseInf);
    struct Case {
        const char* intl;  // WIN.INI's [intl] section, or none
        const char* text;
        const char* caption;
    } kCases[] = {
        {"sLanguage=deu", "A:\\zandris.exe wurde nicht gefunden.", "Varnock-Treiberinstallation"},
        {"sLanguage=DEU", "A:\\zandris.exe is not found.", "Varnock Driver Installation"},
        {nullptr, "A:\\zandris.exe is not found.", "Varnock Driver Installation"},
        {"sLanguage=fra", "A:\\zandris.exe est introuvable.", "Installation du pilote Varnock"},
        {"sLanguage=sve", "A:\\zandris.exe hittades inte.", "Varnock drivrutinsinstallation"},
        {"sLanguage=d", "A:\\zandris.exe is not found.", "Varnock Driver Installation"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.intl ? c.intl : "no key");
        plant("C:\\WINDOWS\\WIN.INI", c.intl ? std::string("[intl]\r\n") + c.intl + "\r\n" : std::string());
        ExpectBox(Match::Exact(c.text), Match::Exact(c.caption), win::MB_OK | win::MB_ICONSTOP, win::IDOK);
        Run();
    }
    EXPECT_EQ(launcher::TextOffsetOf("no"), 4000);
    EXPECT_EQ(launcher::TextOffsetOf("nl"), 3000);
}

// A launcher or an installer already running: text 134, and nothing else.
TEST_F(LauncherTest, SecondStartWhileOneRunsDoesNothing) {
    plant("A:\\INSTALL.INF", kBaseInf);
    DiskInstaller("zandris.exe", ProbeModule(), false);
    for (const char* cls : {"WLInstallWClass", "WLSetupWClass"}) {
        SCOPED_TRACE(cls);
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &win::DefWindowProc;
        wc.lpszClassName = cls;
        ASSERT_NE(win::RegisterClass(&wc), 0);
        const win::HWND other = win::CreateWindow(cls, "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ExpectBox(Match::Exact("The Installer is already running."), Match::Exact("Warning"),
                  win::MB_OK | win::MB_SYSTEMMODAL | win::MB_ICONINFORMATION, win::IDOK);
        Run();
        win::DestroyWindow(other);
        win::UnregisterClass(cls, 0);
        EXPECT_TRUE(Started().empty());
        EXPECT_FALSE(file_exists(kHandshake));
        EXPECT_FALSE(file_exists(kPrivateIni));
    }
}

// Every way the launch can fail: one box, no installer started, and no
// handshake file left for a later start to take.
struct FailureCase {
    const char* name;
    const char* inf;        // INSTALL.INF's bytes, or none
    int installer;          // 0 none, 1 the probe compressed, 2 the probe cut short, 3 not a module
    const char* text;
    const char* caption;
    bool disk_path;         // DiskPath was written
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LauncherFailure : public LauncherTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LauncherFailure, EndsWithOneBoxAndStartsNothing) {
    const FailureCase& c = GetParam();
    Windows95();
    if (c.inf) plant("A:\\INSTALL.INF", c.inf);
    // An installer of an earlier kit in the system directory must not run
    // in place of the one on the disk.
    const std::string probe = ProbeModule();
    plant("C:\\WINDOWS\\SYSTEM\\zandriw.exe", probe);
    std::string packed;
    const std::string data = Compressed("zandriw.exe", probe, &packed);
    if (c.installer == 1) plant("A:\\" + packed, data);
    if (c.installer == 2) plant("A:\\" + packed, data.substr(0, data.size() / 2));
    if (c.installer == 3) plant("A:\\zandriw.exe", "not a program of the kit");
    ExpectBox(Match::Exact(c.text), Match::Exact(c.caption), win::IDOK);
    Run();
    EXPECT_TRUE(probe_starts().empty());
    EXPECT_FALSE(file_exists(kHandshake));
    EXPECT_EQ(!PrivateIni("DiskPath").empty(), c.disk_path);
    if (c.installer == 2) {
        EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\zandriw.exe")) << "the partial copy";
    }
    if (c.installer == 3) {
        ASSERT_EQ(Started().size(), 1u);  // tried, and refused by the loader
    } else {
        EXPECT_TRUE(Started().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherFailure,
    ::testing::Values(
        FailureCase{"NoSetupScript", nullptr, 1, "INSTALL.INF is not found.", "Varnock Driver Installation", false},
        FailureCase{"EmptySetupScript", "", 1, "Cannot read the information file.", "Warning", false},
        FailureCase{"NoPrivateIni", "[OEM.INF]\r\nOEMSETUP.INF\r\n", 1, "Cannot read the information file.",
                    "Warning", false},
        FailureCase{"PrivateIniOutsideWindows", "[PRIVATE.INI]\r\n..\\AUTOEXEC.BAT\r\n", 1,
                    "Cannot read the information file.", "Warning", false},
        FailureCase{"MissingInstaller", kBaseInf, 0, "A:\\zandriw.exe is not found.", "Varnock Driver Installation",
                    true},
        FailureCase{"TruncatedInstaller", kBaseInf, 2, "Not enough memory to run the Installation program.", "Warning",
                    true},
        FailureCase{"InstallerWillNotStart", kBaseInf, 3, "Not enough memory to run the Installation program.",
                    "Warning", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line goes to the installer unchanged; one longer than a
// program's command tail cannot, and the launcher says so.
TEST_F(LauncherTest, OverlongCommandLineFailsWithTheMemoryText) {
    plant("A:\\INSTALL.INF", kBaseInf);
    DiskInstaller("zandris.exe", ProbeModule(), false);
    const win::HMODULE program = win::module::load_program("A:\\PERLOMA.EXE");
    ASSERT_GE(program, 32u);
    const win::HINSTANCE instance = win::module::add_instance(program);
    ASSERT_NE(instance, 0u);
    static std::string tail;
    tail = std::string(128, 'x');
    ExpectBox(Match::Exact("Not enough memory to run the Installation program."), Match::Exact("Warning"), win::IDOK);
    // Started as a program is, with a tail no WinExec could give it.
    win::user::StartHostTask("PERLOMA", [instance](win::HINSTANCE) {
        return launcher::LauncherWinMain(instance, tail.data(), win::SW_SHOWNORMAL);
    });
    win::user::RunScript();
    win::module::remove_instance(instance);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_TRUE(probe_starts().empty());
    EXPECT_FALSE(file_exists(kHandshake));
}

// Nothing calls it, but it must say the right thing when something does.
TEST_F(LauncherTest, DirectoryFailureNamesThePath) {
    plant("C:\\WINDOWS\\WIN.INI", "[intl]\r\nsLanguage=nld\r\n");
    const win::HMODULE program = win::module::load_program("A:\\PERLOMA.EXE");
    ASSERT_GE(program, 32u);
    const win::HINSTANCE instance = win::module::add_instance(program);
    launcher::Launcher l;
    l.instance = instance;
    l.text_offset = 3000;
    ExpectBox(Match::Exact("De map kan niet worden gemaakt.\nControleer de padnaam C:\\VARNOCK op uw schijf."),
              Match::Exact("Waarschuwing"), win::IDOK);
    launcher::ReportDirectoryFailure(l, 0, "C:\\VARNOCK");
    win::module::remove_instance(instance);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

}  // namespace
