// The uninstall: which models are installed, the user's choice among them,
// their printers and printer drivers, and, with the last model, the driver's
// files, the language monitor, the colour profiles, the program groups, the
// setup-file copies and the private INI.
//
// Only what the installation recorded is deleted: a file named by the
// spooler (or the setup file) goes only when it lies in the system directory
// (a plain name, or "Color\" and a plain name) and the private INI holds it as
// one of the copy's targets. Anything else is kept.
#include "install/installer/installer.h"

#include <algorithm>
#include <cstring>

#include "platform/advapi/icm.h"
#include "platform/advapi/registry.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/module/module.h"
#include "platform/winspool/winspool.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

namespace {

using setupinf::CopyFileRecord;

constexpr char kEnvironment[] = "Windows 4.0";
constexpr DWORD kPrinterBlock = 51200, kDriverBlock = 1024;
constexpr DWORD kMaxPrinters = 100;
constexpr WORD kExit = 118;
constexpr WORD kTxtCannotRemove = 136, kTxtWaitInUse = 137;
constexpr WORD kTxtListOfPrinters = 191, kTxtSelectDriver = 193, kTxtUninstall = 231, kTxtSelectUninstall = 235;
// ZANDRIS has no dialog of its own for the uninstall: it offers the models
// in its multiple-choice model list.
constexpr const char* kUninstallDialog = kZandris ? "SELECTDRV" : "SELECTDRVMULTI";

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lstrcmpi(a.c_str(), b.c_str()) == 0;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && lstrcmpi(s.c_str() + s.size() - n, tail) == 0;
}

std::string FilePart(const std::string& path) {
    const auto at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

int ModelCount() {
    int n = 0;
    while (n < setupinf::kMaxModels && I().reader.models[static_cast<std::size_t>(n)].szName[0] != '\0') ++n;
    return n;
}

// The local printers at level 2, at most the first hundred of them.
struct PrinterList {
    std::vector<BYTE> block;
    DWORD count = 0;
    const PRINTER_INFO_2& operator[](DWORD i) const { return reinterpret_cast<const PRINTER_INFO_2*>(block.data())[i]; }
};

PrinterList LocalPrinters() {
    PrinterList list;
    list.block = EnumerateAll(kPrinterBlock, list.count, [](BYTE* b, DWORD size, DWORD* needed, DWORD* returned) {
        return EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, b, size, needed, returned) != 0;
    });
    list.count = std::min(list.count, kMaxPrinters);
    return list;
}

bool UsesDriver(const PRINTER_INFO_2& p, const char* model) {
    return p.pDriverName != nullptr && lstrcmpi(p.pDriverName, model) == 0;
}

// Every full path the private INI records as a target of the copy
// (File%02d%02d keys).
std::vector<std::string> RecordedTargets() {
    const std::string& ini = I().private_ini;
    std::vector<char> keys(32768);
    const INT16 n = GetPrivateProfileString("Install", nullptr, "", keys.data(), static_cast<INT16>(keys.size() - 1),
                                            ini.c_str());
    std::vector<std::string> out;
    for (const char* k = keys.data(); k < keys.data() + std::max<INT16>(n, 0) && *k; k += std::strlen(k) + 1) {
        const std::string key = k;
        bool file_key = key.size() == 8 && lstrcmpi(key.substr(0, 4).c_str(), "File") == 0;
        for (std::size_t i = 4; file_key && i < 8; ++i) file_key = key[i] >= '0' && key[i] <= '9';
        if (!file_key) continue;
        char value[300] = {};
        GetPrivateProfileString("Install", key.c_str(), "", value, sizeof value, ini.c_str());
        if (value[0] != '\0') out.emplace_back(value);
    }
    return out;
}

// The full path of a name relative to the system directory when it may be
// deleted: a plain name or "Color\" and a plain name, recorded as a target.
std::string DeletablePath(const std::string& name, const std::vector<std::string>& recorded) {
    std::string plain = name;
    if (plain.size() > 6 && lstrcmpi(plain.substr(0, 6).c_str(), "Color\\") == 0) plain = plain.substr(6);
    if (!setupinf::IsPlainFileName(plain.c_str())) return {};
    const std::string path = I().system_dir + "\\" + name;
    for (const auto& r : recorded)
        if (EqualNoCase(r, path)) return path;
    return {};
}

// A record of the uninstall's list: the full path, type '1' to delete, '0'
// to keep.
void PutRecord(CopyFileRecord& r, const std::string& path, bool remove) {
    r = CopyFileRecord{};
    r.bType = static_cast<BYTE>(remove ? setupinf::kTypeSystem : setupinf::kTypeSkip);
    r.cDisk = '1';
    r.cColon = ':';
    const std::size_t n = std::min<std::size_t>(path.size(), setupinf::kSourceNameMax);
    std::memcpy(r.szName, path.data(), n);
    r.szName[n] = '\0';
    if (path.size() > setupinf::kSourceNameMax) r.bType = static_cast<BYTE>(setupinf::kTypeSkip);
}

// The file is held: opened by another program (32-bit) or loaded as a module
// from that very path (16-bit).
bool FileHeld(const std::string& path) {
    const std::string relative = path.substr(std::min(path.size(), I().system_dir.size() + 1));
    if (!kZandris) return setupinf::IsFileInUse(relative.c_str()) != 0;
    const HMODULE module = GetModuleHandle(FilePart(path).c_str());
    if (module == 0) return false;
    char loaded[260] = {};
    GetModuleFileName(module, loaded, sizeof loaded);
    return EqualNoCase(loaded, path);
}

// The Plug and Play key the parallel-port enumerator made for the model.
const char* PnpKey(const char* model) {
    if (std::strcmp(model, "Varnock QS-7100 series") == 0) return "Enum\\LPTENUM\\VARNOCKQS-7100_SERIE5F02";
    if (std::strcmp(model, "Varnock QS-7400 series") == 0) return "Enum\\LPTENUM\\VARNOCKQS-7400_SERIE3A91";
    return "Enum\\LPTENUM\\VarnockKT-9050K0D7E";
}

void DeletePnpKeys() {
    for (const auto& m : I().reader.models) {
        if (m.szName[0] == '\0') break;
        if (m.cChosen != '1') continue;
        HKEY key = 0;
        if (RegOpenKey(HKEY_LOCAL_MACHINE, PnpKey(m.szName), &key) != 0) continue;
        RegCloseKey(key);
        RegDeleteKey(HKEY_LOCAL_MACHINE, PnpKey(m.szName));
    }
}

// ZANDRIS: the first chosen model's files from the driver setup file, in the
// uninstall's form (the names they were copied under).
int ReadChosenModelFiles(HWND hwnd) {
    Installer& s = I();
    const std::vector<std::string> recorded = RecordedTargets();
    LPSTR manu = setupinf::FindInfSection(s.driver_text, "Manufacturer");
    int first = -1;
    for (int m = 0; m < ModelCount() && first < 0; ++m)
        if (s.reader.models[static_cast<std::size_t>(m)].cChosen == '1') first = m;
    if (manu == nullptr || first < 0) return 0;
    // The builders' own in-use test speaks of installing: the uninstall
    // makes its own.
    s.reader.uninstall = true;
    const BOOL16 read = setupinf::ReadModelSection(hwnd, manu, s.language_line, first);
    s.reader.uninstall = false;
    if (!read) return 0;
    const char* next_target = s.reader.target_names ? static_cast<const char*>(LocalLock(s.reader.target_names)) : nullptr;
    const int count = setupinf::FileRecordCount();
    for (int i = 0; i < count; ++i) {
        CopyFileRecord& r = s.reader.files[static_cast<std::size_t>(i)];
        const char type = setupinf::record_type(r);
        std::string name = r.szName;
        if (type == setupinf::kTypeRenamed && next_target && *next_target) {
            name = next_target;
            next_target += std::strlen(next_target) + 1;
        }
        const std::string path = DeletablePath(name, recorded);
        PutRecord(r, path.empty() ? s.system_dir + "\\" + name : path, type != setupinf::kTypeSkip && !path.empty());
    }
    if (s.reader.target_names) LocalUnlock(s.reader.target_names);
    return 1;
}

}  // namespace

int GetLanguageMonitorField(std::string& out, int field) {
    out.clear();
    std::string value;
    if (!setupinf::FindInfKeyValue(I().driver_text, "Printer1", "LanguageMonitor", value)) return 0;
    return setupinf::InfField(value.c_str(), field, out) && !out.empty() ? 1 : 0;
}

int MarkInstalledModels(int models) {
    Installer& s = I();
    models = std::clamp(models, 0, setupinf::kMaxModels);
    for (int m = 0; m < models; ++m) s.reader.models[static_cast<std::size_t>(m)].cChosen = '0';
    int installed = 0;
    if (kSpooler) {
        const PrinterList printers = LocalPrinters();
        for (int m = 0; m < models; ++m) {
            auto& model = s.reader.models[static_cast<std::size_t>(m)];
            for (DWORD p = 0; p < printers.count && model.cChosen != '1'; ++p)
                if (UsesDriver(printers[p], model.szName)) model.cChosen = '1';
            if (model.cChosen == '1') ++installed;
        }
    } else {
        // Windows 3.1 knows its printers by their WIN.INI [Devices] lines.
        for (int m = 0; m < models; ++m) {
            auto& model = s.reader.models[static_cast<std::size_t>(m)];
            char value[256] = {};
            GetProfileString("Devices", model.szName, "None", value, sizeof value);
            if (std::strcmp(value, "None") != 0) {
                model.cChosen = '1';
                ++installed;
            }
        }
    }
    if (installed == 0 && models > 0) {
        s.reader.models[0].cChosen = '1';
        installed = 1;
    }
    return std::max(installed, 1);
}

BOOL16 SelectDriver2(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            HookF3(dlg);
            SetWindowText(dlg, LoadLangString(kTxtSelectDriver).c_str());
            SetDlgItemText(dlg, 146, LoadLangString(kTxtListOfPrinters).c_str());
            SetDlgItemText(dlg, 147, LoadLangString(kTxtSelectUninstall).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtUninstall).c_str());
            SetDlgItemText(dlg, kExit, LoadLangString(kTxtCancel).c_str());
            for (const auto& m : s.reader.models) {
                if (m.szName[0] == '\0') break;
                if (m.cChosen == '1') SendDlgItemMessage(dlg, 119, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.szName));
            }
            if (ModelListIsMultiple(dlg)) SendDlgItemMessage(dlg, 119, LB_SETSEL, TRUE, 0);
            else SendDlgItemMessage(dlg, 119, LB_SETCURSEL, 0, 0);
            EnableWindow(GetDlgItem(dlg, IDOK), !ModelChoice(dlg).empty());
            return TRUE;
        case WM_COMMAND: {
            if (wParam == 119 && HIWORD(lParam) == LBN_SELCHANGE) {
                EnableWindow(GetDlgItem(dlg, IDOK), !ModelChoice(dlg).empty());
                return TRUE;
            }
            if (wParam == IDOK) {
                const std::vector<int> chosen = ModelChoice(dlg);
                if (chosen.empty()) return TRUE;
                // List item k is the k-th installed model in table order.
                int item = 0;
                for (auto& m : s.reader.models) {
                    if (m.szName[0] == '\0') break;
                    if (m.cChosen != '1') continue;
                    m.cChosen = std::find(chosen.begin(), chosen.end(), item) != chosen.end() ? '1' : '0';
                    ++item;
                }
                EndHookedDialog(dlg, IDOK);
                return TRUE;
            }
            if (wParam == kExit || wParam == IDCANCEL) {
                ExitOnConfirm(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

int CollectPrinterDriverFiles(int model) {
    Installer& s = I();
    const char* name = s.reader.models[static_cast<std::size_t>(model)].szName;
    const PrinterList printers = LocalPrinters();
    for (DWORD p = 0; p < printers.count; ++p) {
        if (!UsesDriver(printers[p], name)) continue;
        HPRINTER printer = 0;
        if (!OpenPrinter(printers[p].pPrinterName, &printer, nullptr)) return 1;
        DWORD unused = 0;
        const std::vector<BYTE> block =
            EnumerateAll(kDriverBlock, unused, [&](BYTE* b, DWORD size, DWORD* needed, DWORD* returned) {
                *returned = 1;
                return GetPrinterDriver(printer, kEnvironment, 3, b, size, needed) != 0;
            });
        ClosePrinter(printer);
        if (block.empty() || unused == 0) return 1;
        const auto* info = reinterpret_cast<const DRIVER_INFO_3*>(block.data());
        // A later model's list replaces an earlier one's: the models share
        // the driver's files.
        auto& files = s.reader.files;
        files = {};
        const std::vector<std::string> recorded = RecordedTargets();
        int count = 0;
        for (const char* d = info->pDependentFiles; d && *d && count < setupinf::kMaxFileRecords; d += std::strlen(d) + 1) {
            const std::string path = DeletablePath(d, recorded);
            PutRecord(files[static_cast<std::size_t>(count++)], path.empty() ? std::string(d) : path, !path.empty());
        }
        return 1;
    }
    return 1;
}

int DeleteFileList(HWND hwnd, bool with_callback) {
    Installer& s = I();
    auto& files = s.reader.files;
    const int count = setupinf::FileRecordCount();
    int work = 0;
    for (int i = 0; i < count; ++i)
        if (setupinf::record_type(files[static_cast<std::size_t>(i)]) != setupinf::kTypeSkip) ++work;
    if (kZandris && count == 0) s.state = kNotRemoved;
    if (work == 0) return 1;
    auto callback = [&](int kind, int value) {
        if (with_callback) CopyProgressCallback(hwnd, kind, value, s.current_file.c_str());
    };
    if (s.progress) SendMessage(s.progress, WM_USER, static_cast<WPARAM>(work), 0);
    callback(5, 0);
    for (int i = 0; i < count; ++i) {
        const CopyFileRecord& r = files[static_cast<std::size_t>(i)];
        if (setupinf::record_type(r) == setupinf::kTypeSkip) continue;
        char key[16];
        wsprintf(key, "File%02d%02d", s.disk_counter, i);
        WritePrivateProfileString("Install", key, nullptr, s.private_ini.c_str());
        const std::string name = FilePart(r.szName);
        s.current_file = name.size() > 40 ? name.substr(0, 40) : name;
        callback(2, 0);
        callback(2, 100);
        dos::delete_file(r.szName);
    }
    callback(6, 0);
    return 1;
}

void DeletePrintersOfModel(int model) {
    const char* name = I().reader.models[static_cast<std::size_t>(model)].szName;
    const PrinterList printers = LocalPrinters();
    for (DWORD p = 0; p < printers.count; ++p) {
        if (!UsesDriver(printers[p], name)) continue;
        HPRINTER printer = 0;
        if (!OpenPrinter(printers[p].pPrinterName, &printer, nullptr)) continue;
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    DeletePrinterDriver(nullptr, kEnvironment, name);
}

void DeleteLanguageMonitor() {
    Installer& s = I();
    std::string monitor;
    if (!GetLanguageMonitorField(monitor, 1)) return;
    // Its file goes only once the spooler has let the monitor go.
    if (!DeleteMonitor(nullptr, kEnvironment, monitor.c_str())) return;
    if (!s.monitor_file.empty()) dos::delete_file(s.monitor_file.c_str());
}

int UninstallDriverFiles(HWND main) {
    Installer& s = I();
    int marked = 0;
    for (int m = 0; m < ModelCount(); ++m)
        if (s.reader.models[static_cast<std::size_t>(m)].cChosen == '1') ++marked;
    setupinf::ResetFileList();
    if (kSpooler) {
        for (int m = 0; m < ModelCount(); ++m) {
            if (s.reader.models[static_cast<std::size_t>(m)].cChosen != '1') continue;
            if (!CollectPrinterDriverFiles(m)) {
                s.state = kNotRemoved;
                return 0;
            }
        }
    } else if (!ReadChosenModelFiles(main)) {
        s.state = kNotRemoved;
        return 0;
    }
    // Models stay installed: they need every file.
    if (marked < s.installed_models) {
        s.state = kRemoved;
        return 2;
    }

    // The monitor's file goes with the monitor, after the spooler let it go.
    s.monitor_file.clear();
    auto& files = s.reader.files;
    const int count = setupinf::FileRecordCount();
    std::string monitor_file;
    if (kSpooler && GetLanguageMonitorField(monitor_file, 2)) {
        const std::string path = s.system_dir + "\\" + monitor_file;
        for (int i = 0; i < count; ++i)
            if (EqualNoCase(files[static_cast<std::size_t>(i)].szName, path))
                setupinf::set_record_type(files[static_cast<std::size_t>(i)], setupinf::kTypeSkip);
        s.monitor_file = DeletablePath(monitor_file, RecordedTargets());
    }
    if (!FileExists(s.inf_work)) {
        Box(main, "INSTALL.INF" + LoadLangString(kTxtNotFound), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Nothing is touched while one of the files is held.
    for (int i = 0; i < count; ++i) {
        const CopyFileRecord& r = files[static_cast<std::size_t>(i)];
        if (setupinf::record_type(r) == setupinf::kTypeSkip || !FileHeld(r.szName)) continue;
        Box(main, LoadLangString(kTxtCannotRemove) + LoadLangString(kTxtWaitInUse), kTxtWarning,
            MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (kColourProfiles)
        for (int i = 0; i < count; ++i) {
            const CopyFileRecord& r = files[static_cast<std::size_t>(i)];
            if (setupinf::record_type(r) != setupinf::kTypeSkip && EndsWithNoCase(r.szName, ".icm"))
                UpdateICMRegKey(0, nullptr, r.szName, ICM_DELETEPROFILE);
        }

    const HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
    s.state = kRemoved;
    OpenCopyProgress(main);
    DeleteFileList(main, true);
    CloseCopyProgress(main);
    SetCursor(old);
    return 1;
}

int UninstallDriver(HWND main) {
    Installer& s = I();
    MakeCurrent(s.driver_text);
    LPSTR manu = setupinf::FindInfSection(s.driver_text, "Manufacturer");
    if (manu == nullptr) {
        Box(main, LoadLangString(kTxtNoMemory), kTxtCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    setupinf::ResetFileList();
    const int models = setupinf::FillModelTable(main, manu, s.language_line);
    if (models < 1) return 0;
    s.installed_models = MarkInstalledModels(models);
    if (DialogBox(s.instance, kUninstallDialog, main, &SelectDriver2) != IDOK) return 0;

    const int files = UninstallDriverFiles(main);
    if (files == 0) {
        s.state = kNotRemoved;
        return 0;
    }
    MakeCurrent(s.inf_text);
    UninstallIniEntries(main, files);
    MakeCurrent(s.driver_text);
    if (kSpooler)
        for (int m = 0; m < ModelCount(); ++m)
            if (s.reader.models[static_cast<std::size_t>(m)].cChosen == '1') DeletePrintersOfModel(m);
    if (files == 1) {
        if (kSpooler) DeleteLanguageMonitor();
        if (setupinf::FindInfSection(s.driver_text, ("PROGMAN.GROUPS." + s.language_code).c_str()) != nullptr &&
            !DeleteProgmanGroups(main) && !kZandris) {
            // The copies and the private INI stay, so the uninstall can be
            // started again from the group's item (ZANDRIS goes on).
            s.state = kNotRemoved;
            return 0;
        }
        DeleteInfCopies(true);
    }
    if (kPlugAndPlayKeys) DeletePnpKeys();
    return 1;
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
