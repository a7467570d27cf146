// The setup launcher's run: checks, the handshake file, the installer's
// choice, its copy into the system directory and its start.
#include "install/launcher/launcher.h"

#include <cstring>
#include <map>

#include "platform/include/winres.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"

namespace launcher {

namespace {

// Every running launcher's state, by instance (a second start refuses
// itself before it touches the first one's).
std::map<HINSTANCE, Launcher*>& launches() {
    static std::map<HINSTANCE, Launcher*> m;
    return m;
}

// The window is tied to its launch only through the instance handle. Null means that no launch is
// registered for it, and the window procedure then ignores kMsgLaunch.
Launcher* LaunchOf(HWND hwnd) {
    const auto it = launches().find(static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE)));
    return it == launches().end() ? nullptr : it->second;
}

// OF_EXIST opens the file and closes it again, so there is no handle to release. A file that
// cannot be opened counts as missing.
bool Exists(const std::string& path) {
    OFSTRUCT of{};
    return OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

void Delete(const std::string& path) {
    OFSTRUCT of{};
    OpenFile(path.c_str(), &of, OF_DELETE);
}

int Box(const Launcher& l, HWND owner, const std::string& text, WORD caption, UINT16 style) {
    return MessageBox(owner, text.c_str(), LauncherText(l, caption).c_str(), style);
}

// The launcher leaves the handshake file only for an installer it started:
// a later direct start of an installer would otherwise take it for its own.
void DropHandshake(Launcher& l) {
    // Clearing the path makes a second call do nothing, and a call before the path is set does
    // nothing either, so a failure branch may call this without checking.
    if (!l.handshake.empty()) Delete(l.handshake);
    l.handshake.clear();
}

// The result has no trailing backslash, so callers add their own: "A:\SETUP\X.EXE" gives
// "A:\SETUP" and "A:\X.EXE" gives "A:". A path without a backslash gives an empty string.
std::string Directory(const std::string& path) {
    const auto at = path.find_last_of('\\');
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// Expands (or copies) the installer into the system directory. A copy that
// fails half-way is deleted, so no partial or older installer is left to start.
bool CopyInstaller(const std::string& source, const std::string& target) {
    OFSTRUCT of{};
    const HFILE in = LZOpenFile(source.c_str(), &of, OF_READ);
    if (in < 0) return false;
    const HFILE out = _lcreat(target.c_str(), 0);
    // LZCopy reports errors as negative values and copies a file that is not compressed as it is,
    // so both forms of the installer take this path.
    const bool ok = out != HFILE_ERROR && LZCopy(in, out) >= 0;
    if (out != HFILE_ERROR) _lclose(out);
    LZClose(in);
    // The delete comes after both handles are closed, because a target that is still open may
    // refuse to go.
    if (!ok) Delete(target);
    return ok;
}

// Runs inside the SendMessage of CreateLauncherWindow. Each way out ends in DestroyWindow, whose
// WM_DESTROY posts the quit message for the loop in LauncherWinMain. The failure branches drop the
// handshake file first; a successful start leaves it for the installer.
void Launch(Launcher& l, HWND hwnd) {
    // The search changes a copy, so the not-found message can still name the .exe form held in
    // l.source.
    std::string found = l.source;
    if (!Exists(found)) {
        found.back() = '_';  // the compressed form: zandriw.ex_
        if (!Exists(found)) {
            DropHandshake(l);
            Box(l, hwnd, l.source + LauncherText(l, kTxtNotFound), kTxtCaption, MB_OK | MB_ICONSTOP);
            DestroyWindow(hwnd);
            return;
        }
    }
    WritePrivateProfileString("Install", "DrvPath", l.system_dir.c_str(), l.private_ini.c_str());
    // The target keeps the .exe name even when the source is the .ex_ form, so the expanded file
    // starts under its plain name.
    const std::string target = l.system_dir + "\\" + l.installer_name;
    if (!CopyInstaller(found, target)) {
        DropHandshake(l);
        Box(l, hwnd, LauncherText(l, kTxtNoMemory), kTxtWarning, MB_OK | MB_ICONSTOP);
        DestroyWindow(hwnd);
        return;
    }
    const std::string command = l.command_line.empty() ? target : target + " " + l.command_line;
    // WinExec returns a value above 31 on success; smaller values are error codes.
    if (WinExec(command.c_str(), SW_SHOWNORMAL) < 32) {
        DropHandshake(l);
        Box(l, hwnd, LauncherText(l, kTxtNoMemory), kTxtWarning, MB_OK | MB_ICONSTOP);
    }
    DestroyWindow(hwnd);
}

}  // namespace

int TextOffsetOf(const char* language) {
    static constexpr const char* kCodes[] = {"fr", "de", "nl", "no", "sv"};
    for (int n = 0; n < 5; ++n)
        if (std::strcmp(language, kCodes[n]) == 0) return 1000 * (n + 1);
    return 0;
}

std::string LauncherText(const Launcher& l, WORD id) {
    // Only ids 125 to 400 move by the language offset. For "de" the offset is 2000, so text 132 is
    // loaded as 2132, while 51 and 401 stay as they are.
    const bool per_language = id >= kTxtNoDir && id < kTxtExecute;
    const WORD real = per_language ? static_cast<WORD>(id + l.text_offset) : id;
    // The zeroed buffer turns a missing string into an empty text; a longer one is cut to 127
    // characters.
    char buffer[kTextBuffer] = {};
    LoadString(l.instance, real, buffer, kTextBuffer);
    return buffer;
}

std::string InstallerFileName(const char* first_line, const std::string& fallback) {
    // The name decides which file goes into the system directory and runs:
    // only a DOS base name of the disk's own directory is taken.
    static constexpr char kAllowed[] = "_^$~!#%&-{}@'()`";
    const std::size_t n = first_line ? std::strlen(first_line) : 0;
    // A null line has length 0 and falls back too. "SETUP16" becomes "SETUP16.exe"; "setup.exe"
    // has nine characters and is refused here, while "a.b" passes the length test and fails at the
    // dot.
    if (n < 1 || n > 8) return fallback;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(first_line[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::strchr(kAllowed, c) != nullptr;
        if (!ok) return fallback;
    }
    return std::string(first_line) + ".exe";
}

void ReportDirectoryFailure(const Launcher& l, HWND owner, LPCSTR path) {
    const std::string text = LauncherText(l, kTxtNoDir) + LauncherText(l, kTxtCheckThe) + (path ? path : "") +
                             LauncherText(l, kTxtPathInDisk);
    Box(l, owner, text, kTxtWarning, MB_OK | MB_ICONSTOP);
}

// The directories come first because every later path is built from them. Failures before the
// handshake file is created simply return 0; from then on a failure must also drop it.
ATOM PrepareInstallerLaunch(Launcher& l) {
    char buffer[260] = {};
    GetWindowsDirectory(buffer, sizeof buffer);
    l.windows_dir = buffer;
    GetSystemDirectory(buffer, sizeof buffer);
    l.system_dir = buffer;
    GetModuleFileName(l.instance, buffer, sizeof buffer);
    l.own_dir = Directory(buffer);

    const std::string inf_name = LauncherText(l, kTxtInstallInf);
    const std::string inf = l.own_dir + "\\" + inf_name;
    if (!Exists(inf)) {
        Box(l, 0, inf_name + LauncherText(l, kTxtNotFound), kTxtCaption, MB_OK | MB_ICONSTOP);
        return 0;
    }
    l.setup_text = setupinf::LoadInfFile(inf.c_str());
    if (l.setup_text == nullptr || l.setup_text == setupinf::InfEmptyFile()) {
        const WORD why = l.setup_text == nullptr ? kTxtNoMemory : kTxtCannotRead;
        // The empty-file marker must not reach FreeInfText, which LauncherWinMain calls for any
        // setup_text that is not null.
        l.setup_text = nullptr;
        Box(l, 0, LauncherText(l, why), kTxtWarning, MB_OK | MB_ICONSTOP);
        return 0;
    }

    // The installers cannot run without their private INI: a setup script
    // that names none (or names a path instead of a file of the Windows
    // directory) cannot be installed from.
    const LPSTR ini = setupinf::FindInfSection(l.setup_text, LauncherText(l, kTxtPrivateIni).c_str());
    if (ini == nullptr || !setupinf::IsPlainFileName(ini)) {
        Box(l, 0, LauncherText(l, kTxtCannotRead), kTxtWarning, MB_OK | MB_ICONSTOP);
        return 0;
    }
    l.private_ini = l.windows_dir + "\\" + ini;
    l.handshake = l.windows_dir + "\\" + LauncherText(l, kTxtHandshake);
    const HFILE h = _lcreat(l.handshake.c_str(), 0);
    if (h != HFILE_ERROR) {
        // Bare text, no terminator: the installer takes the whole file.
        _lwrite(h, l.private_ini.data(), static_cast<UINT16>(l.private_ini.size()));
        _lclose(h);
    }
    WritePrivateProfileString("Install", "DiskPath", l.own_dir.c_str(), l.private_ini.c_str());

    const WORD v = LOWORD(GetVersion());
    // GetVersion holds the major number in the low byte, so the bytes are swapped to make versions
    // comparable: 3.10 arrives as 0x0A03 and becomes 0x030A, below 0x035F, while 4.0 becomes
    // 0x0400, above it.
    const WORD version = static_cast<WORD>((v & 0xFF) << 8 | (v >> 8));
    const bool win16 = version < kFirst32BitVersion;
    const std::string section = LauncherText(l, win16 ? kTxtExecute : kTxtExecute32);
    const std::string fallback = LauncherText(l, win16 ? kTxtDefault16 : kTxtDefault32);
    const LPSTR execute = setupinf::FindInfSection(l.setup_text, section.c_str());
    l.installer_name = execute ? InstallerFileName(execute, fallback) : fallback;
    l.source = l.own_dir + "\\" + l.installer_name;

    WNDCLASS wc{};
    wc.lpfnWndProc = &LauncherWndProc;
    wc.hInstance = l.instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kLauncherClass;
    const ATOM atom = RegisterClass(&wc);
    if (atom == 0) DropHandshake(l);
    return atom;
}

HWND CreateLauncherWindow(Launcher& l, INT16 show) {
    l.window = CreateWindow(kLauncherClass, LauncherText(l, kTxtCaption).c_str(), WS_POPUP | WS_MAXIMIZE | WS_BORDER,
                            0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0, l.instance,
                            nullptr);
    if (l.window == 0) {
        DropHandshake(l);
        return 0;
    }
    ShowWindow(l.window, show);
    // SendMessage returns only after Launch has run and destroyed the window. The handle returned
    // below then merely tells LauncherWinMain to enter its loop and collect the waiting quit
    // message.
    SendMessage(l.window, kMsgLaunch, 0, 0);
    return l.window;
}

LRESULT LauncherWndProc(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case kMsgLaunch:
            if (Launcher* l = LaunchOf(hwnd)) Launch(*l, hwnd);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

INT16 LauncherWinMain(HINSTANCE instance, LPSTR command_line, INT16 show) {
    Launcher l;
    l.instance = instance;
    l.command_line = command_line ? command_line : "";
    char language[3] = {};
    // The three-byte buffer cuts the value to two characters: "deu" arrives as "de". Without an
    // entry, "enu" gives "en" and so offset 0.
    GetProfileString("intl", "sLanguage", "enu", language, sizeof language);
    l.text_offset = TextOffsetOf(language);
    // The instance and the text offset are already set because this message needs them. Nothing is
    // registered or bound yet, so leaving here needs no cleanup.
    if (FindWindow(kLauncherClass, nullptr) != 0 || FindWindow(kInstallerClass, nullptr) != 0) {
        Box(l, 0, LauncherText(l, kTxtRunning), kTxtWarning, MB_OK | MB_SYSTEMMODAL | MB_ICONINFORMATION);
        return 0;
    }
    // The map holds a bare pointer to this stack object, so the entry has to be erased before the
    // function returns.
    launches()[instance] = &l;
    setupinf::BindInfReader(&l.reader);
    INT16 code = 0;
    if (PrepareInstallerLaunch(l) != 0 && CreateLauncherWindow(l, show) != 0) {
        MSG m;
        while (GetMessage(&m, 0, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        code = static_cast<INT16>(m.wParam);
    }
    // This teardown also runs when the preparation or the window failed. The text is freed while
    // the reader is still bound, and the class goes only after its window is gone.
    if (l.setup_text != nullptr) setupinf::FreeInfText(l.setup_text);
    UnregisterClass(kLauncherClass, instance);
    setupinf::UnbindInfReader();
    launches().erase(instance);
    return code;
}

namespace {

INT16 WINMAIN(HINSTANCE instance, HINSTANCE, LPSTR command_line, INT16 show) {
    return LauncherWinMain(instance, command_line, show);
}

void reset_state() { launches().clear(); }

const module::CodeDescriptor kCode{
    .link = "PERLOMA", .kind = module::CodeKind::Program, .win_main = &WINMAIN, .reset = &reset_state};
const module::CodeRegistration registration(kCode);

}  // namespace

}  // namespace launcher
