// PERLOMA, the setup launcher on the first installation disk: a small 16-bit
// program that picks the installer suiting the running Windows (ZANDRIS below
// 3.95, ZANDRIW from 3.95 on), copies it into the system directory (expanding
// a compressed one), leaves the private INI's path for it in the handshake
// file, records the installation source in the private INI and starts it with
// its own command line. Then it ends; the installer does the rest.
#pragma once

#include "install/setupinf/setupinf.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

#include <string>

namespace launcher {

using namespace win;

// ---- texts: ids below 125 and 401..404 are language-free ----------------------
enum Text : WORD {
    kTxtInstallInf = 11,
    kTxtPrivateIni = 37,
    kTxtHandshake = 51,
    kTxtNoDir = 125,
    kTxtFullPath = 126,
    kTxtCannotRead = 131,
    kTxtNotFound = 132,
    kTxtNoMemory = 133,
    kTxtRunning = 134,
    kTxtCaption = 161,
    kTxtWarning = 163,
    kTxtCheckThe = 313,
    kTxtPathInDisk = 314,
    kTxtExecute = 401,
    kTxtDefault16 = 402,
    kTxtExecute32 = 403,
    kTxtDefault32 = 404,
};

constexpr UINT16 kMsgLaunch = 400;
constexpr char kLauncherClass[] = "WLSetupWClass";
constexpr char kInstallerClass[] = "WLInstallWClass";
// Texts are loaded into buffers of this size, as the launcher always did.
constexpr int kTextBuffer = 128;
// Windows 3.95 (major and minor together) is the first version ZANDRIW serves.
constexpr WORD kFirst32BitVersion = 0x035F;

// One launch: what the steps hand each other.
struct Launcher {
    HINSTANCE instance = 0;
    HWND window = 0;
    std::string command_line;
    int text_offset = 0;  // 1,000 x the language number
    std::string windows_dir, system_dir, own_dir;
    std::string private_ini, handshake;
    std::string installer_name;  // "zandriw.exe", or [EXECUTE32]'s base name and ".exe"
    std::string source;          // own directory, '\' and the installer's name
    LPSTR setup_text = nullptr;  // INSTALL.INF
    setupinf::InfReader reader;
};

// Program entry: the message loop's exit code.
INT16 LauncherWinMain(HINSTANCE instance, LPSTR command_line, INT16 show);
// The directories, INSTALL.INF, the handshake file, DiskPath, the installer's
// choice and the window class: the class's registration, 0 to end.
ATOM PrepareInstallerLaunch(Launcher& l);
// Creates the full-screen window and sends it message 400.
HWND CreateLauncherWindow(Launcher& l, INT16 show);
// Message 400 copies and starts the installer; WM_DESTROY ends the loop.
LRESULT LauncherWndProc(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam);
// The message for a directory that cannot be made (texts 125, 313, the path,
// 314). No step of the launcher makes a directory, so nothing calls it.
void ReportDirectoryFailure(const Launcher& l, HWND owner, LPCSTR path);

// 1,000 x the language of WIN.INI [intl] sLanguage's first two characters:
// "fr" 1, "de" 2, "nl" 3, "no" 4, "sv" 5 (exact, lower case), else 0.
int TextOffsetOf(const char* language);
// A text of the launcher's table; messages (125 and up, below 401) in the
// launch's language.
std::string LauncherText(const Launcher& l, WORD id);
// The installer's file name from the first line of [EXECUTE]/[EXECUTE32]:
// that line and ".exe" when it is a plain DOS base name (1 to 8 characters,
// no blank, dot, path or wildcard), else the default.
std::string InstallerFileName(const char* first_line, const std::string& fallback);

}  // namespace launcher
