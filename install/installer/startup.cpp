// Start-up, the main window and its chain of steps (400 driver, 405 demo,
// 403 fonts, 404 finish), the finish and restart, and the clean-up at exit.
#include "install/installer/installer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/kernel/wsprintf.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"

namespace installer {
// Runs the installer from program entry to clean-up, with all state in one Installer object
// reached through I(). InstallerWinMain binds the setup reader to that object, InitInstaller fills
// it from INSTALL.INF and the private INI, and CreateMainWindow starts the driver step. The steps
// do not call each other: they post the next message, so each returns to the window procedure
// first, and a failure can jump straight to the finish. FinishStep destroys the window, which ends
// the message loop and lets the clean-up run. MakeCurrent switches the reader between the
// INSTALL.INF text and the driver's setup text as the steps need them.
inline namespace KIT_INSTALLER_NS {

namespace {

// Holds the state behind a pointer, so that each run can start with a fresh object and reset_state
// can drop it.
std::unique_ptr<Installer>& instance_slot() {
    static std::unique_ptr<Installer> p;
    return p;
}

std::string trim_backslashes(std::string s) {
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    // "C:\WINDOWS\" becomes "C:\WINDOWS", but "C:\" keeps its backslash: "C:" alone would mean the
    // drive's current directory.
    if (s.size() > 1 && s.back() == '\\' && !(s.size() == 3 && s[1] == ':')) s.pop_back();
    return s;
}

std::string file_part(const std::string& path) {
    // The colon counts as a separator too, so "A:X.INF" gives "X.INF".
    const auto at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Gives the section's first line, or an empty string when the section is missing; callers use it
// both for names and for "1" switches.
std::string first_line(LPSTR text, const char* section) {
    LPSTR line = setupinf::FindInfSection(text, section);
    return line ? std::string(line) : std::string();
}

std::string field(LPCSTR line, int n) {
    std::string out;
    if (line) setupinf::InfField(line, n, out);
    return out;
}

bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lstrcmpi(a.c_str(), b.c_str()) == 0;
}

std::string inf_text_for_reader(WORD id) { return LoadLangString(id); }

// The result is dropped on purpose, as the file is often not there.
void DeleteQuietly(const std::string& path) { dos::delete_file(path.c_str()); }

// Loads a setup file: the text, or 0 after the box that says why.
LPSTR LoadSetupText(const std::string& path, WORD caption) {
    // The loader has two failure values: null, and a shared marker for a file without text. Both
    // come back as null here, so callers test one value.
    LPSTR text = setupinf::LoadInfFile(path.c_str());
    if (text == nullptr) {
        Box(0, LoadLangString(kTxtNoMemory), caption, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    if (text == setupinf::InfEmptyFile()) {
        Box(0, LoadLangString(kTxtCannotRead), caption, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    return text;
}

void FreeText(LPSTR& text) {
    // The empty-file marker is not an allocated text and must not be freed.
    if (text != nullptr && text != setupinf::InfEmptyFile()) {
        // The reader may still point at this text; the pointer is dropped before the memory goes.
        if (I().reader.current == text) I().reader.current = nullptr;
        setupinf::FreeInfText(text);
    }
    text = nullptr;
}

// Posting queues the next step until the current one has returned; sending would nest the steps
// inside each other.
void Post(UINT16 msg) { PostMessage(I().main, msg, 0, 0); }

// Named in the private INI's saved copies: the INI's name with its last
// character replaced.
std::string SavedCopyName(char last) {
    // With a private INI "C:\WINDOWS\SAMPLE.INI", '1' gives "SAMPLE.IN1" in the system directory.
    // RestoreSavedInfs builds the same names to check a saved INI, so the two must change
    // together.
    std::string name = file_part(I().private_ini);
    if (!name.empty()) name.back() = last;
    return I().system_dir + "\\" + name;
}

}  // namespace

// Creates the object on first use, so a call before InstallerWinMain finds default values instead
// of a null pointer.
Installer& I() {
    auto& p = instance_slot();
    if (!p) p = std::make_unique<Installer>();
    return *p;
}

bool FileExists(const std::string& path) {
    OFSTRUCT of{};
    return !path.empty() && OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

std::string DirectoryOf(const std::string& path) {
    const auto at = path.find_last_of('\\');
    if (at == std::string::npos) return {};
    // "C:\SETUP.EXE" gives "C:\" and "C:\DISK\SETUP.EXE" gives "C:\DISK". A path without a
    // backslash gives an empty string.
    return at == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, at);
}

std::string LoadLangString(WORD id) {
    const int language = std::clamp(I().language, 0, 5);
    // Each language has its texts 1000 apart: number 226 in language 2 is 2226. Numbers below 100
    // are the same for all languages.
    const WORD real = id >= 100 ? static_cast<WORD>(id + 1000 * language) : id;
    char buffer[256] = {};
    // A text missing in the chosen language falls back to the one of language 0. The buffer cuts a
    // text at 255 characters.
    if (LoadString(I().instance, real, buffer, sizeof buffer) <= 0 && real != id)
        LoadString(I().instance, id, buffer, sizeof buffer);
    return buffer;
}

int Box(HWND owner, const std::string& text, WORD caption, UINT16 style) {
    const std::string cap = caption == 0 ? std::string() : LoadLangString(caption);
    return MessageBox(owner, text.c_str(), cap.c_str(), style);
}

void MakeCurrent(LPSTR text) { I().reader.current = text; }

bool IsNoDriverRun() { return kNoDriverRun && I().command_line == "/ND"; }

// Any command line other than "/ND" is taken as the path of a saved INI, unless the run is silent.
bool IsSavedIniCommand() {
    const auto& c = I().command_line;
    return !I().silent && !c.empty() && c != "/ND";
}

int ConfirmCancel(HWND owner) {
    const WORD text = I().state <= 3 ? kTxtCancelAsk : kTxtFinishAsk;
    // No is the default button, so a stray Enter does not end the installation.
    return Box(owner, LoadLangString(text), kTxtCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
}

void PlaceDialog(HWND dialog) {
    RECT r{};
    GetWindowRect(dialog, &r);
    const INT w = r.right - r.left, h = r.bottom - r.top;
    const INT sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const INT x = (sw - w) / 2;
    // On screens under 1000 pixels wide the dialog sits at two thirds of the free height, not in
    // the middle: 300 lines on a 480-line screen give y = 120 instead of 90.
    const INT y = sw >= 1000 ? (sh - h) / 2 : (sh - h) / 3 * 2;
    SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---- working and saved copies ----------------------------------------------

int CopySetupFile(const std::string& source, const std::string& target) {
    if (!ExpandCopy(source, target)) {
        Box(0, "INSTALL.INF" + LoadLangString(kTxtNotFound), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

void SaveInfCopies() {
    Installer& s = I();
    const std::string one = SavedCopyName('1'), two = SavedCopyName('2');
    const std::string driver = IsNoDriverRun() ? s.source_path + "\\" + file_part(s.driver_inf) : s.driver_inf;
    // The path goes into the private INI only after the copy has succeeded, so an entry written
    // here names a finished file. RestoreSavedInfs reads both entries in a later run.
    if (CopySetupFile(s.inf_work, one)) WritePrivateProfileString("Install", "inf1", one.c_str(), s.private_ini.c_str());
    if (CopySetupFile(driver, two)) WritePrivateProfileString("Install", "inf2", two.c_str(), s.private_ini.c_str());
}

void DeleteInfCopies(bool all) {
    Installer& s = I();
    // The generic names in the system directory are removed only when this
    // run put them there: they may belong to another installation.
    if (s.restored_copies) {
        // The driver setup file's path has become its working copy's by
        // now: the name restored is the one to delete.
        if (!s.restored_driver_inf.empty()) DeleteQuietly(s.restored_driver_inf);
        DeleteQuietly(s.system_dir + "\\INSTALL.INF");
        // Cleared so that a second call does not delete these names again.
        s.restored_copies = false;
        s.restored_driver_inf.clear();
    }
    // The saved copies and the private INI are what a later removal starts from; the clean-up at
    // exit passes false and keeps them.
    if (all) {
        DeleteQuietly(SavedCopyName('1'));
        DeleteQuietly(SavedCopyName('2'));
        DeleteQuietly(s.private_ini);
    }
}

void DeleteWorkingCopies() {
    const Installer& s = I();
    DeleteQuietly(s.windows_dir + "\\" + kWorkInf);
    DeleteQuietly(s.windows_dir + "\\" + kWorkDriverInf);
}

namespace {

// Copies a saved setup file to its working name, refusing to overwrite a
// different file of that name.
bool RestoreOne(const std::string& saved, const std::string& target) {
    if (FileExists(target)) {
        // Both files are expanded before the comparison, so a packed and an unpacked copy of the
        // same text count as equal. An equal file is left as it is and reported as success.
        std::vector<BYTE> a, b;
        if (!lz::expand_file(saved.c_str(), a) || !lz::expand_file(target.c_str(), b) || a != b) return false;
        return true;
    }
    OFSTRUCT of{};
    const HFILE in = LZOpenFile(saved.c_str(), &of, OF_READ);
    if (in < 0) return false;
    const HFILE out = _lcreat(target.c_str(), 0);
    bool ok = out != HFILE_ERROR && LZCopy(in, out) >= 0;
    if (out != HFILE_ERROR) _lclose(out);
    LZClose(in);
    // A partly written target is removed. It did not exist on entry, so nothing older is lost.
    if (!ok) DeleteQuietly(target);
    return ok;
}

}  // namespace

// Brings back the two setup files named in a saved INI and switches the run to removal by setting
// mode 1. INSTALL.INF comes first because its OEM.INF section gives the name under which the
// second file is restored. A refusal at any point shows one box and returns 0.
int RestoreSavedInfs(const std::string& saved_ini) {
    Installer& s = I();
    char inf1[260] = {}, inf2[260] = {};
    GetPrivateProfileString("Install", "Inf1", "ERROR", inf1, sizeof inf1, saved_ini.c_str());
    GetPrivateProfileString("Install", "Inf2", "ERROR", inf2, sizeof inf2, saved_ini.c_str());
    for (const char* p : {inf1, inf2}) {
        // "ERROR" is the default for a missing entry, not a path, so it gets no box of its own
        // here.
        if (std::strcmp(p, "ERROR") != 0 && !FileExists(p)) Box(0, p, kTxtWarning, MB_OK | MB_ICONSTOP);
    }
    // Only the names the installer itself gives its saved copies are
    // accepted: a saved INI must not steer the copy to other files.
    std::string ini_name = file_part(saved_ini);
    auto expected = [&](char last) {
        std::string n = ini_name;
        if (!n.empty()) n.back() = last;
        return s.system_dir + "\\" + n;
    };
    bool ok = equal_nocase(inf1, expected('1')) && equal_nocase(inf2, expected('2')) && FileExists(inf1) &&
              FileExists(inf2);
    if (ok) {
        const std::string inf = s.system_dir + "\\INSTALL.INF";
        ok = RestoreOne(inf1, inf);
        if (ok) {
            // Set right after the first file, before the second is tried, so the clean-up at exit
            // also removes INSTALL.INF when a later check fails.
            s.restored_copies = true;
            LPSTR text = setupinf::LoadInfFile(inf.c_str());
            // The name is appended to the system directory below, so it must be a plain file name
            // without a path.
            const std::string drv = text && text != setupinf::InfEmptyFile() ? first_line(text, "OEM.INF") : "";
            if (text && text != setupinf::InfEmptyFile()) setupinf::FreeInfText(text);
            if (text == nullptr || drv.empty() || !setupinf::IsPlainFileName(drv.c_str())) ok = false;
            else {
                s.driver_inf = s.system_dir + "\\" + drv;
                ok = RestoreOne(inf2, s.driver_inf);
                if (ok) s.restored_driver_inf = s.driver_inf;
            }
        }
    }
    if (!ok) {
        Box(0, LoadLangString(kTxtCannotRead), kTxtWarning, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    s.mode = 1;
    return 1;
}

// Follows the setup file from Manufacturer to its model list and on to the install section, then
// looks in the system directory for the file on that section's first line. It also sets the
// reader's driver_name, and driver_inf when that is still empty. Needs inf_text and source_path to
// be set.
int IsDriverInstalled() {
    Installer& s = I();
    const std::string name = first_line(s.inf_text, "OEM.INF");
    const std::string path = s.source_path + "\\" + name;
    if (name.empty() || !setupinf::IsPlainFileName(name.c_str()) || !FileExists(path)) {
        Box(0, "OEMSETUP.INF" + LoadLangString(kTxtNotFound), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (s.driver_inf.empty()) s.driver_inf = path;
    LPSTR text = setupinf::LoadInfFile(path.c_str());
    if (text == nullptr || text == setupinf::InfEmptyFile()) return 0;
    int result = 0;
    // Stays true when any link of the chain is missing, which brings the box at the end; a driver
    // that is merely not installed gives 0 without it.
    bool missing = true;
    if (LPSTR manu = setupinf::FindInfSection(text, "Manufacturer")) {
        const std::string list = field(manu, 1);
        if (LPSTR models = setupinf::FindInfSection(text, list.c_str())) {
            s.reader.driver_name = field(models, 0);
            const std::string section = field(models, 1);
            if (LPSTR inst = setupinf::FindInfSection(text, section.c_str())) {
                std::string line = inst;
                const auto eq = line.find('=');
                // Both "key=FILE.DRV" and a bare "FILE.DRV" are understood.
                const std::string file = eq == std::string::npos ? line : line.substr(eq + 1);
                missing = false;
                result = setupinf::IsPlainFileName(file.c_str()) && FileExists(s.system_dir + "\\" + file) ? 1 : 0;
            }
        }
    }
    if (I().reader.current == text) I().reader.current = nullptr;
    setupinf::FreeInfText(text);
    if (missing) Box(0, LoadLangString(kTxtNoMemory), kTxtCaption, MB_OK | MB_ICONINFORMATION);
    return result;
}

// ---- start-up ---------------------------------------------------------------

namespace {

bool ReadHandshake(const std::string& path, std::string& out) {
    const HFILE f = _lopen(path.c_str(), OF_READ);
    if (f == HFILE_ERROR) return false;
    char buffer[kHandshakeMax + 2] = {};
    // One byte more than the limit is asked for, so a file that is too long shows itself by its
    // count and is refused instead of being cut.
    const UINT16 n = _lread(f, buffer, static_cast<UINT16>(kHandshakeMax + 1));
    _lclose(f);
    // The file is removed whether or not its content is accepted. Its name is also that of the
    // working INSTALL.INF, which InitInstaller writes later.
    DeleteQuietly(path);
    if (n == 0 || n == static_cast<UINT16>(-1) || n > kHandshakeMax) return false;
    out.assign(buffer, n);
    // A NUL inside would make the path shorter for the system calls than for the string
    // comparisons.
    return out.find('\0') == std::string::npos;
}

void HandshakeFailed() {
    Box(0, LoadLangString(kTxtHandshake), kTxtCannotRun, MB_OK | MB_ICONSTOP);
}

}  // namespace

// Sets up directories, private INI, INSTALL.INF and its switches, in that order, because each is
// found through the one before. Returns 0 after a failure; InstallerWinMain then skips the window
// but still cleans up.
int InitInstaller() {
    Installer& s = I();
    char buffer[260] = {};
    GetWindowsDirectory(buffer, sizeof buffer);
    s.windows_dir = trim_backslashes(buffer);
    GetSystemDirectory(buffer, sizeof buffer);
    s.system_dir = trim_backslashes(buffer);
    GetModuleFileName(s.instance, buffer, sizeof buffer);
    s.own_dir = DirectoryOf(buffer);

    const std::string handshake = s.windows_dir + "\\" + kWorkInf;
    // The presence of this file tells a start by the launcher from a direct start. It must be
    // tested before the working copy is written under the same name.
    const bool launched = FileExists(handshake);
    if (!launched) {
        if (IsSavedIniCommand()) {
            if (!RestoreSavedInfs(s.command_line)) return 0;
        }
        const std::string inf = s.own_dir + "\\INSTALL.INF";
        if (!FileExists(inf)) {
            Box(0, "INSTALL.INF" + LoadLangString(kTxtNotFound), kTxtCaption, MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        LPSTR text = LoadSetupText(inf, kTxtWarning);
        if (text == nullptr) return 0;
        s.private_ini = s.windows_dir + "\\" + first_line(text, "PRIVATE.INI");
        // This text served only to name the private INI; the one used from here on is loaded from
        // the working copy.
        FreeText(text);
    } else {
        std::string path;
        if (!ReadHandshake(handshake, path)) {
            HandshakeFailed();
            return 0;
        }
        s.private_ini = path;
    }

    // Points into private_ini, so that string must not be changed while the pointer is in use.
    const char* ini = s.private_ini.c_str();
    GetPrivateProfileString("Install", "FontPath", s.system_dir.c_str(), buffer, sizeof buffer, ini);
    s.font_path = trim_backslashes(buffer);
    s.language = GetPrivateProfileInt("Install", "Language", static_cast<INT16>(0), ini);
    // An INI value outside 0 to 5 falls back to language 0.
    if (s.language < 0 || s.language > 5) s.language = 0;
    s.language_code = LoadLangString(static_cast<WORD>(kTxtLanguageCode + s.language));

    GetPrivateProfileString("Install", "DiskPath", s.own_dir.c_str(), buffer, sizeof buffer, ini);
    // A run from a saved INI ignores the recorded DiskPath and takes its files from the program's
    // own directory.
    s.source_path = IsSavedIniCommand() ? s.own_dir : std::string(buffer);
    s.source_path = trim_backslashes(s.source_path);
    {
        // The launcher's directory must be a directory; else the program's own.
        dos::DTA dta{};
        const std::string probe = s.source_path + "\\*.*";
        // DOS error 3 means that the path does not exist. Other results, such as a directory
        // without files, keep the path.
        if (dos::find_first(&dta, probe.c_str(), 0) == 3) s.source_path = s.own_dir;
    }

    s.inf_work = s.windows_dir + "\\" + kWorkInf;
    if (!CopySetupFile(s.source_path + "\\INSTALL.INF", s.inf_work)) return 0;
    s.inf_text = LoadSetupText(s.inf_work, kTxtWarning);
    if (s.inf_text == nullptr) return 0;
    MakeCurrent(s.inf_text);

    // The handshake names the private INI; it must be the one INSTALL.INF names.
    const std::string own_ini = first_line(s.inf_text, "PRIVATE.INI");
    if (launched && (!setupinf::IsPlainFileName(own_ini.c_str()) ||
                     !equal_nocase(s.private_ini, s.windows_dir + "\\" + own_ini))) {
        HandshakeFailed();
        return 0;
    }

    std::string value;
    if (setupinf::FindInfSection(s.inf_text, "PRINTERDRIVER")) {
        s.driver_offered = true;
        setupinf::FindInfKeyValue(s.inf_text, "PRINTERDRIVER", "PATH", value);
        // The path must stay below the source directory: no drive, no leading backslash and no
        // ".." part. The added backslashes let one search catch ".." at either end: "..\X" becomes
        // "\..\X\", while "A..B" passes.
        const bool safe = value.find(':') == std::string::npos && (value.empty() || value[0] != '\\') &&
                          ("\\" + value + "\\").find("\\..\\") == std::string::npos;
        if (!safe) {
            setupinf::ReportInfError(0, "PRINTERDRIVER");
            value.clear();
        }
        s.driver_path = value.empty() ? s.source_path : s.source_path + "\\" + value;
    } else {
        s.driver_path = s.source_path;
    }
    value.clear();
    s.fonts_offered = setupinf::FindInfKeyValue(s.inf_text, "TRUETYPEFONTS", "FONTLIST", value);
    s.demo_offered = setupinf::FindInfSection(s.inf_text, "DEMOFILE") != nullptr;
    // The section needs a second line before its switches are read.
    if (LPSTR vxd = setupinf::FindInfSection(s.inf_text, "VxD"); vxd && setupinf::NextInfLine(vxd)) {
        const std::string disk_inf = s.source_path + "\\INSTALL.INF";
        GetPrivateProfileString("VxD", "message", "", buffer, sizeof buffer, disk_inf.c_str());
        s.vxd_message = lstrcmpi(buffer, "TRUE") == 0;
        GetPrivateProfileString("VxD", "setinf", "", buffer, sizeof buffer, disk_inf.c_str());
        s.vxd_setinf_off = std::strcmp(buffer, "0") == 0;
    }
    s.delete_installer = first_line(s.inf_text, "DEL.INST") == "1";
    const std::string reboot = first_line(s.inf_text, "REBOOTSYSTEM");
    s.reboot_kind = reboot == "1" ? 1 : reboot == "2" ? 2 : 0;
    s.version_text = first_line(s.inf_text, "InstVersion");
    s.win95_line = first_line(s.inf_text, "WIN95SETUP") == "1";
    if (s.win95_line && !kZandris) {
        const DWORD v = GetVersion();
        // The major version is in the low byte and the minor in the next. Windows 95 reports 3.95
        // to 16-bit programs and passes; 3.10 does not.
        const int major = static_cast<int>(v & 0xFF), minor = static_cast<int>((v >> 8) & 0xFF);
        s.win95_setup = major > 3 || (major == 3 && minor > 89);
    }
    // ZANDRIS reads the "31" model lists and file lists where INSTALL.INF says so.
    s.reader.win95_setup = kZandris && s.win95_line;
    s.reader.language_monitor_31 = kZandris && setupinf::FindInfSection(s.inf_text, "LanguageMonitor") != nullptr;
    s.short_versions = first_line(s.inf_text, "VERSION_TYPE") == "1";
    const std::string ecp = first_line(s.inf_text, "CheckECP");
    s.check_ecp = !ecp.empty() && ecp[0] != '0';

    // The reader holds its own copies, so they are handed over only after the values above are
    // final.
    s.reader.silent = s.silent;
    s.reader.vxd_setinf_off = s.vxd_setinf_off;
    s.reader.private_ini = s.private_ini;
    // Mode 1 comes from RestoreSavedInfs: a removal takes the driver as installed without looking
    // for it.
    if (s.mode == 1) s.installed = true;
    else if (kInstalledTestAtStart) s.installed = IsDriverInstalled() == 1;

    MakeCurrent(s.inf_text);
    if (!IsNoDriverRun()) {
        if (s.check_ecp && kWin32Build) DetectEcpPorts(0);
    } else {
        s.driver_text = setupinf::LoadInfFile(s.driver_inf.c_str());
        // The empty-file marker becomes null, so later code has one value to test.
        if (s.driver_text == setupinf::InfEmptyFile()) s.driver_text = nullptr;
        MakeCurrent(s.driver_text);
    }
    if (kWin32Build) {
        ReadIcmPath(s.icm_dir);
        WriteIcmPath(s.icm_dir);
    }

    WNDCLASS wc{};
    wc.lpfnWndProc = &MainWndProc;
    wc.hInstance = s.instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainClass;
    // The class has to exist before CreateMainWindow uses it.
    RegisterClass(&wc);
    RegisterCopyClasses(s.instance);
    return 1;
}

HWND CreateMainWindow(INT16 show) {
    Installer& s = I();
    const INT w = GetSystemMetrics(SM_CXSCREEN) - kMainWindowShrink, h = GetSystemMetrics(SM_CYSCREEN) - kMainWindowShrink;
    s.main = CreateWindow(kMainClass, "Varnock Driver Installation", WS_POPUP | WS_MAXIMIZE | WS_BORDER, 0, 0, w, h, 0,
                          0, s.instance, nullptr);
    if (s.main == 0) return 0;
    ShowWindow(s.main, show);
    UpdateWindow(s.main);
    // Sent, not posted: the whole driver step runs before this function returns. What it posts
    // waits in the queue until the message loop starts. In a /ND run the timer set in WM_CREATE
    // starts the step instead.
    if (!IsNoDriverRun()) SendMessage(s.main, kMsgStart, 0, 0);
    return s.main;
}

// ---- the steps ----------------------------------------------------------------

namespace {

// Decides between removal and installation, asks for language and model, gathers the file records,
// copies them and registers the printer. Each way out posts the next step, except where the finish
// is already posted or the window is destroyed.
void DriverStep() {
    Installer& s = I();
    if (s.win95_setup) return Post(kMsgFonts);
    if (IsNoDriverRun()) {
        char buffer[8] = {};
        const std::string qs = s.windows_dir + "\\qs7100.ini";
        GetPrivateProfileString("Install", "Language", "0", buffer, sizeof buffer, qs.c_str());
        // Exactly one digit from 0 to 5 is accepted; "10" or an empty value gives language 0.
        s.language = buffer[0] >= '0' && buffer[0] <= '5' && buffer[1] == '\0' ? buffer[0] - '0' : 0;
        CreateProgmanGroups(s.main);
        SaveInfCopies();
        return Post(kMsgFonts);
    }
    const std::string name = first_line(s.inf_text, "OEM.INF");
    const std::string disk = s.source_path + "\\" + name;
    if (name.empty() || !setupinf::IsPlainFileName(name.c_str()) || !FileExists(disk)) {
        Box(s.main, name + LoadLangString(kTxtNotFound), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return Post(kMsgFinish);
    }
    const std::string work = s.windows_dir + "\\" + kWorkDriverInf;
    if (!CopySetupFile(disk, work)) return Post(kMsgFinish);
    // From here on driver_inf is the working copy in the Windows directory; DeleteWorkingCopies
    // removes it at exit.
    s.driver_inf = work;
    FreeText(s.driver_text);
    s.driver_text = setupinf::LoadInfFile(work.c_str());
    if (s.driver_text == nullptr || s.driver_text == setupinf::InfEmptyFile()) {
        s.driver_text = nullptr;
        Box(s.main, LoadLangString(kTxtNoMemory), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return Post(kMsgFinish);
    }
    MakeCurrent(s.driver_text);
    if (!kInstalledTestAtStart && s.mode != 1) s.installed = IsDriverInstalled() == 1;
    s.groups = setupinf::FindInfSection(s.driver_text, ("PROGMAN.GROUPS." + s.language_code).c_str()) != nullptr;

    LPSTR manu = setupinf::FindInfSection(s.driver_text, "Manufacturer");
    s.language_line = 0;
    if (manu && setupinf::CountInfLines(manu) >= 2) {
        if (ShowLanguageDialog(s.main, manu, s.language_line) < 1) {
            if (s.silent) Box(s.main, LoadLangString(kTxtSilentEnglish), 0, MB_OK);
            return Post(kMsgFinish);
        }
    }
    s.language_code = LoadLangString(static_cast<WORD>(kTxtLanguageCode + s.language));
    // InitInstaller reads this entry, so the next run starts in the chosen language.
    WritePrivateProfileString("Install", "Language", std::to_string(s.language).c_str(), s.private_ini.c_str());
    MakeCurrent(s.inf_text);

    if (s.installed && !s.silent) {
        // Cancelling asks for confirmation, and No brings the dialog back.
        for (;;) {
            if (DialogBox(s.instance, "MODE_INSTALL", s.main, &ModeInstall) == IDOK) break;
            if (ConfirmCancel(s.main) == IDYES) return Post(kMsgFinish);
        }
    }
    // A removal never reaches the copying below.
    if (s.mode == 1) {
        UninstallDriver(s.main);
        return Post(kMsgFinish);
    }
    if (!s.driver_offered) return Post(kMsgFonts);
    s.needed_kb = first_line(s.inf_text, "NEEDED.DiskSpace");
    if (s.needed_kb.empty()) s.needed_kb = "1";
    if (!s.silent) {
        // No to the driver still offers the demo page, while too little disk space below goes
        // straight to the fonts.
        if (Box(s.main, LoadLangString(kTxtAskInstall), kTxtQuestion, MB_YESNO | MB_ICONQUESTION) == IDNO)
            return Post(kMsgDemo);
        if (!CheckDiskSpace(s.main, false, 0)) return Post(kMsgFonts);
    }

    MakeCurrent(s.driver_text);
    s.reader.text = &inf_text_for_reader;
    // Empties the records before the chosen models are read, so nothing from an earlier list is
    // copied.
    setupinf::ResetFileList();
    manu = setupinf::FindInfSection(s.driver_text, "Manufacturer");
    if (manu == nullptr) {
        Box(s.main, LoadLangString(kTxtNoMemory), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return Post(kMsgFinish);
    }
    int models = setupinf::FillModelTable(s.main, manu, s.language_line);
    if (s.silent && models > 1) {
        // A silent run cannot ask, so it takes the first model and blanks the second entry.
        models = 1;
        s.reader.models[1].szName[0] = '\0';
    }
    if (models < 1) return Post(kMsgFinish);
    if (models == 1) s.reader.models[0].cChosen = '1';
    else {
        // ZANDRIS: multiple choice with [VERSION_TYPE] "1", else one model.
        const char* dialog = kZandris && !s.short_versions ? "SELECTDRV2" : "SELECTDRV";
        if (DialogBox(s.instance, dialog, s.main, &SelectDriver) != IDOK) return Post(kMsgFinish);
    }
    for (int m = 0; m < models; ++m) {
        if (s.reader.models[m].cChosen != '1') continue;
        // Overwritten for each chosen model, so the name that stays, and is later registered, is
        // that of the last one.
        s.reader.driver_name = s.reader.models[m].szName;
        if (!setupinf::ReadModelSection(s.main, manu, s.language_line, m)) return Post(kMsgFinish);
    }

    if (!s.silent) {
        const int count = setupinf::FileRecordCount();
        for (int i = 0; i < count; ++i) {
            auto& r = s.reader.files[static_cast<std::size_t>(i)];
            if (!setupinf::date_flag(r)) continue;
            if (CheckFileVersion(s.main, i)) continue;
            const std::string n = r.szName;
            // The length test keeps the pointer to the last four characters inside the string.
            const bool vxd = n.size() > 4 && lstrcmpi(n.c_str() + n.size() - 4, ".386") == 0;
            if (vxd) setupinf::set_record_type(r, setupinf::kTypeSkip);
            else
                for (int k = 0; k < count; ++k) {
                    // When a file other than a .386 is to be kept, all the files that are not .386
                    // are skipped with it, so the driver's files are replaced together or not at
                    // all. A .386 is skipped alone.
                    auto& o = s.reader.files[static_cast<std::size_t>(k)];
                    const std::string on = o.szName;
                    if (!(on.size() > 4 && lstrcmpi(on.c_str() + on.size() - 4, ".386") == 0))
                        setupinf::set_record_type(o, setupinf::kTypeSkip);
                }
        }
        // A driver that is already registered means another printer may use its name, so the user
        // picks one before anything is copied. Giving up here leaves the system as it was.
        if (kSpooler && IsPrinterDriverRegistered(s.reader.driver_name) && !AskPrinterName(s.main))
            return Post(kMsgFinish);
    }

    SortRecordsByDisk();
    MakeCurrent(s.inf_text);
    SetCapture(s.main);
    const HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
    // Set before the copy, so that a state set while copying is not overwritten afterwards.
    s.state = kInstalled;
    OpenCopyProgress(s.main);
    const int copied = CopyFileList(s.main, true);
    CloseCopyProgress(s.main);
    if (!copied) s.state = kFailed;

    MakeCurrent(s.driver_text);
    // The printer is created only now because the spooler registration names files that must
    // already be in place.
    if (copied) {
        if (s.silent) InvalidateRect(s.main, nullptr, TRUE);
        // ZANDRIS declares the printer by its WIN.INI lines at the finish.
        else if (kSpooler && !CreatePrinter(s.main)) s.state = kFailed;
    }
    SetCursor(old);
    ReleaseCapture();

    if (s.driver_offered && s.state >= kInstalled && s.groups) {
        if (FindWindow("Progman", nullptr)) {
            // A failure here ends the program at once, without the finish messages.
            if (!CreateProgmanGroups(s.main)) {
                DestroyWindow(s.main);
                return;
            }
        } else if constexpr (kNoProgmanBox) {
            Box(s.main, LoadLangString(kTxtNoProgman), kTxtNote, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    if (s.state == kFailed) {
        // The flag keeps a second finish from being queued when one was posted during the copy.
        if (!s.finish_posted) Post(kMsgFinish);
        return;
    }
    // Bit 2 tells FinishStep to do its WIN.INI work.
    s.ini_changed |= 2;
    if constexpr (kLptDriverStep) ReplaceLptDriver(s.main);
    // Reached only after a successful installation, so the saved setup files belong to a driver
    // that is there.
    SaveInfCopies();
    Post(kMsgDemo);
    SendMessage(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(s.reader.driver_name.c_str()));
}

// Copies one demo page through the same file list and copy code as the driver. The page is the
// first .prn record of the driver's list, or the DEMOFILE entry when no list was read.
void DemoStep() {
    Installer& s = I();
    if (!s.demo_offered) return Post(kMsgFonts);
    if (Box(s.main, LoadLangString(kTxtAskDemo), kTxtQuestion, MB_YESNO | MB_ICONQUESTION) == IDNO) return Post(kMsgFonts);
    s.needed_kb = "400";
    if (!CheckDiskSpace(s.main, false, 0)) return Post(kMsgFonts);
    auto& files = s.reader.files;
    const int count = setupinf::FileRecordCount();
    if (count > 0) {
        int prn = -1;
        for (int i = 0; i < count && prn < 0; ++i) {
            const std::string n = files[static_cast<std::size_t>(i)].szName;
            if (n.size() > 4 && lstrcmpi(n.c_str() + n.size() - 4, ".prn") == 0) prn = i;
        }
        if (prn < 0) return Post(kMsgFonts);  // nothing to offer
        files[0] = files[static_cast<std::size_t>(prn)];
    } else {
        std::string value;
        setupinf::FindInfKeyValue(s.inf_text, "DEMOFILE", "file", value);
        // The value must look like "1:DEMO.PRN": a disk digit from 1 to 9, a colon and a plain
        // file name. The length is tested here because the strcpy below has no limit of its own.
        if (value.size() < 3 || value[0] < '1' || value[0] > '9' || value[1] != ':' ||
            !setupinf::IsPlainFileName(value.c_str() + 2) || value.size() - 2 > setupinf::kSourceNameMax) {
            setupinf::ReportInfError(s.main, "DEMOFILE");
            return Post(kMsgFonts);
        }
        files[0] = {};
        files[0].cDisk = value[0];
        files[0].cColon = ':';
        std::strcpy(files[0].szName, value.c_str() + 2);
    }
    // The record may come from the driver's list with another type, such as the skip mark, so it
    // is set to a plain copy.
    files[0].bType = static_cast<BYTE>(setupinf::kTypePlain);
    // The blank second record ends the list after one file.
    files[1] = {};
    // A restart that the driver already needs is not forgotten.
    if (s.state != kRestart) s.state = kInstalled;
    MakeCurrent(s.inf_text);
    OpenCopyProgress(s.main);
    CopyFileList(s.main, true);
    CloseCopyProgress(s.main);
    // A failed copy has set state 1; a question the user cancelled has
    // posted the finish, and the driver installed before it stays installed.
    if (s.finish_posted) return;
    Post(s.state == kFailed ? kMsgFinish : kMsgFonts);
}

// Does the last INI work, tells the user what changed and how the run ended, then destroys the
// window. In ini_changed, bit 2 stands for WIN.INI and bit 1 for SYSTEM.INI.
void FinishStep() {
    Installer& s = I();
    MakeCurrent(s.inf_text);
    char buffer[260] = {};
    if (s.ini_changed & 2) {
        if constexpr (kWinIniPrinterLines) WriteWinIniPrinterLines("WIN.INI");
        if (s.state >= kInstalled) RemoveConflictingIniEntries(s.main);
        GetPrivateProfileString("Install", "BFileWinIni", "", buffer, sizeof buffer, s.private_ini.c_str());
        // The box appears only when the private INI names a backup file and the backup switch is
        // set.
        if (buffer[0] != '\0' && s.backup_winini) {
            char text[512];
            wsprintf(text, LoadLangString(kTxtWinIniChanged).c_str(), (file_part(buffer) + "!").c_str());
            Box(s.main, text, kTxtNote, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    if (s.ini_changed & 1) {
        GetPrivateProfileString("Install", "BFileSysIni", "", buffer, sizeof buffer, s.private_ini.c_str());
        if (buffer[0] != '\0' && s.backup_sysini) {
            char text[512];
            wsprintf(text, LoadLangString(kTxtSysIniChanged).c_str(), (file_part(buffer) + "!").c_str());
            Box(s.main, text, kTxtNote, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    // A global atom outlives the program that made it. It is deleted here so that the next run
    // does not find it again.
    if (const ATOM a = kAtomTest ? GlobalFindAtom("bi-di.386") : 0; a != 0) {
        if (s.silent || s.command_line == "/ND") s.state = kRestart;
        GlobalDeleteAtom(a);
    }
    if (s.state == kRestart && s.vxd_message) {
        std::string text;
        // Joined from three resources, since LoadLangString returns at most 255 characters.
        for (WORD id = kTxtVxdFirst; id < kTxtVxdFirst + 3; ++id) text += LoadLangString(id);
        Box(s.main, text, kTxtNote, MB_OK | MB_ICONEXCLAMATION);
    }
    if (s.win95_setup) {
        std::string text;
        for (WORD id = kTxtWin95First; id < kTxtWin95First + 4; ++id) text += LoadLangString(id);
        Box(s.main, text, kTxtNote, MB_OK | MB_ICONEXCLAMATION);
    } else {
        char text[512];
        auto say = [&](WORD id, UINT16 icon, WORD caption = kTxtCaption) {
            // Each of these texts takes one string argument, filled with "Printer".
            wsprintf(text, LoadLangString(id).c_str(), "Printer");
            Box(s.main, text, caption, static_cast<UINT16>(MB_OK | icon));
        };
        switch (s.state) {
            case kFailed: say(kTxtFailed, MB_ICONSTOP); break;
            case kNotRemoved: say(kTxtNotRemoved, MB_ICONSTOP); break;
            case kRemoved:
                say(kTxtRemoved, MB_ICONINFORMATION);
                // Without a reboot kind in INSTALL.INF, builds that know this switch show a plain
                // box; otherwise the restart dialog opens.
                if (!kRestartKind || s.reboot_kind != 0) ShowRestartDialog(s.main);
                else Box(s.main, LoadLangString(kTxtRestartUninstalled), kTxtCaption, MB_OK | MB_ICONEXCLAMATION);
                break;
            case kInstalled: say(kTxtFinished, MB_ICONINFORMATION); break;
            case kRestart:
                if (!kRestartKind || s.reboot_kind != 0) ShowRestartDialog(s.main);
                else Box(s.main, LoadLangString(kTxtRestartNeeded), kTxtCaption, MB_OK | MB_ICONEXCLAMATION);
                break;
            default: break;
        }
    }
    // Leads through WM_DESTROY to PostQuitMessage, which ends the loop in InstallerWinMain.
    DestroyWindow(s.main);
}

}  // namespace

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_CREATE:
            // Set here because messages already arrive before CreateWindow returns its handle.
            s.main = hwnd;
            if (IsNoDriverRun()) SetTimer(hwnd, 1, 2000, nullptr);
            return 0;
        case WM_TIMER:
            // The timer would fire again after two seconds and start the steps a second time, so
            // it is stopped first.
            KillTimer(hwnd, 1);
            PostMessage(hwnd, kMsgStart, 0, 0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(hwnd, &ps);
            PaintMainWindow(hwnd, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case kMsgStart: DriverStep(); return 0;
        case kMsgDemo: DemoStep(); return 0;
        case kMsgFonts:
            FontStep(hwnd);
            // The font step may already have posted the finish; a second one would run on a
            // destroyed window.
            if (!s.finish_posted) PostMessage(hwnd, kMsgFinish, 0, 0);
            return 0;
        case kMsgFinish: FinishStep(); return 0;
        case WM_DESTROY:
            // The target names are needed until CreatePrinter has read them, so they are freed
            // with the window. The zero prevents a second free.
            if (s.reader.target_names != 0) {
                LocalFree(s.reader.target_names);
                s.reader.target_names = 0;
            }
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

MainBands MainWindowBands(int client_height) {
    MainBands b;
    // A height of 480 gives bands of 1 * 2 + 2 = 4 lines and a first blue of 2 * 120 = 240. The
    // band is at least 2 lines high, so the division below and the paint loop always have a usable
    // step.
    b.height = client_height / 255 * 2 + 2;
    b.first_blue = 2 * (client_height / b.height);
    return b;
}

void PaintMainWindow(HWND hwnd, HDC dc) {
    if (dc == 0) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const MainBands b = MainWindowBands(rc.bottom);
    int blue = b.first_blue;
    // Each band is two shades darker than the one above: at 480 lines the 120 bands run from 240
    // down to 2.
    for (int y = 0; y < rc.bottom; y += b.height, blue -= 2) {
        const HBRUSH brush = CreateSolidBrush(RGB(0, 0, std::clamp(blue, 0, 255)));
        const GRECT band{0, static_cast<INT16>(y), static_cast<INT16>(rc.right), static_cast<INT16>(y + b.height)};
        FillRect(dc, &band, brush);
        // A brush is made for each band and must be given back, or repeated painting would use up
        // GDI memory.
        DeleteObject(brush);
    }
    // The layout is 638 pixels wide and centred; a client width of 800 puts its left edge at 81.
    const int left = (rc.right - 638) / 2;
    if (!I().version_text.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOut(dc, static_cast<INT16>(left + 520), 120, kVersionText, static_cast<INT16>(sizeof kVersionText - 1));
    }
    if (const HBITMAP logo = LoadBitmap(I().instance, MAKEINTRESOURCE(500))) {
        const HDC mem = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(mem, logo);
        const int y = rc.bottom <= 480 ? 15 : 44;
        // The first copy darkens the background where the logo is black. The second, 5 pixels up
        // and left, turns those pixels white, which leaves a white logo with a shadow. White parts
        // of the bitmap change nothing in either copy.
        BitBlt(dc, static_cast<INT16>(left + 70), static_cast<INT16>(y), 519, 102, mem, 0, 0, SRCAND);
        BitBlt(dc, static_cast<INT16>(left + 65), static_cast<INT16>(y - 5), 519, 102, mem, 0, 0, MERGEPAINT);
        // The bitmap must be out of the memory context before it can be deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(logo);
    }
}

// ---- entry and exit -------------------------------------------------------------

INT16 InstallerWinMain(HINSTANCE instance, LPSTR command_line, INT16 show) {
    // A second copy only says that the installer runs. The state is the
    // running copy's (its windows work on it), so this copy touches none of
    // it: its texts are the English ones of its own instance.
    if (FindWindow(kMainClass, nullptr) != 0) {
        char text[256] = {}, caption[256] = {};
        LoadString(instance, kTxtRunning, text, sizeof text);
        LoadString(instance, kTxtWarning, caption, sizeof caption);
        MessageBox(0, text, caption, MB_OK | MB_SYSTEMMODAL | MB_ICONINFORMATION);
        return 0;
    }
    // Starts each run from default values, even if an earlier call of I() had already made an
    // object.
    instance_slot() = std::make_unique<Installer>();
    Installer& s = I();
    s.instance = instance;
    s.command_line = command_line ? command_line : "";
    s.silent = kSilentRun && s.command_line == "/1";
    // Must come before the first setup text is read, as InitInstaller does at once.
    setupinf::BindInfReader(&s.reader);
    s.reader.build = kWin32Build ? setupinf::InfBuild::win32 : setupinf::InfBuild::win16;
    s.reader.text = &inf_text_for_reader;
    INT16 code = 0;
    if (InitInstaller() && CreateMainWindow(show)) {
        MSG m;
        while (GetMessage(&m, 0, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        code = static_cast<INT16>(m.wParam);
    }
    // Clean-up at exit: the working copies go, the saved ones stay.
    FreeText(s.inf_text);
    FreeText(s.driver_text);
    if (s.delete_installer)
        for (const char* name : kDeleteInstFiles) DeleteQuietly(s.system_dir + "\\" + name);
    // An empty directory would turn the names below into paths in the root of the current drive.
    if (!s.windows_dir.empty()) {
        DeleteWorkingCopies();
        DeleteInfCopies(false);
    }
    setupinf::UnbindInfReader();
    return code;
}

namespace {

INT16 WINMAIN(HINSTANCE instance, HINSTANCE, LPSTR command_line, INT16 show) {
    return InstallerWinMain(instance, command_line, show);
}

// Drops all state, so the next I() starts with a new object.
void reset_state() { instance_slot().reset(); }

const module::CodeDescriptor kCode{
    .link = KIT_INSTALLER_LINK, .kind = module::CodeKind::Program, .win_main = &WINMAIN, .reset = &reset_state};
// The constructor of this static object registers the program, so nothing in this code has to call
// it.
const module::CodeRegistration registration(kCode);

}  // namespace

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
