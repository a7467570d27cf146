// ZANDRIW's registration with the Windows 95 spooler (print processor,
// language monitor, printer driver and one printer on LPT1:, with a second
// name when the first is taken) and the replacement of the system's parallel
// port driver of one exact version.
#include "install/installer/installer.h"

#include "platform/dialog/dialog.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/ver/ver.h"
#include "platform/winspool/winspool.h"

#include <cstring>
#include <vector>

namespace installer {
// Reads driver names from the locked key list, hands them to the spooler in a fixed order, and
// swaps lpt.vxd for a packed replacement. CreatePrinter runs from print processor through language
// monitor and driver to printer, since later entries refer to earlier ones by name. The name
// dialog receives its proposal through g_proposal and leaves its answer in the installer's
// printer_name. IsPrinterDriverRegistered clears that answer, so it has to run before
// AskPrinterName, not after it. ReplaceLptDriver stands apart and works on files in the system
// directory alone.
inline namespace KIT_INSTALLER_NS {

namespace {

// Used for both the enumeration and the registrations, so that a driver added here is found again
// by IsPrinterDriverRegistered.
constexpr char kEnvironment[] = "Windows 4.0";
// Counts characters without the ending NUL. The dialog's edit field is limited to it and its
// buffers are two bytes longer.
constexpr std::size_t kPrinterNameMax = 31;
constexpr DWORD kPrinterBlock = 25600, kDriverBlock = 12800;

// The comparison ignores case. An entry without a name matches nothing.
bool same_name(const char* a, const std::string& b) { return a != nullptr && lstrcmpi(a, b.c_str()) == 0; }

// The proposal " (Copy n)" after the driver name, within 31 characters.
std::string CopyName(const std::string& driver, int n) {
    // The longest suffix, " (Copy 99)", takes 10 characters and the NUL.
    char suffix[16];
    wsprintf(suffix, " (Copy %d)", n);
    // The driver name is cut, not the number: " (Copy 2)" takes 9 characters and leaves 22, so a
    // 25-character driver name loses its last 3 and the result is exactly 31 long.
    const std::size_t room = kPrinterNameMax - std::strlen(suffix);
    return driver.substr(0, std::min(driver.size(), room)) + suffix;
}

// Counting starts at 2 because the driver's own name stands for the first printer. Each try asks
// the spooler again through IsPrinterNameUsed.
std::string ProposeName(const std::string& driver) {
    std::string name;
    for (int n = 2; n <= 99; ++n) {
        name = CopyName(driver, n);
        if (!IsPrinterNameUsed(name)) break;
    }
    return name;  // all taken: the last one, for the user to change
}

// Carries the proposed name from AskPrinterName to WM_INITDIALOG, as the DialogBox call passes no
// parameter.
std::string g_proposal;

// Field n (1 = first) of a key-list item, or nothing.
bool ItemField(const char* item, int n, std::string& out) { return item && GetCommaField(item, n, out); }

// Names from setup data that reach the spooler are plain file or key names.
bool PlainItem(const char* item) {
    // A missing or empty item passes; CreatePrinter then uses its default or leaves the part out.
    if (item == nullptr || *item == '\0') return true;
    // The loop ends when GetCommaField finds no further field. In "a.dll,,b.dll" the empty second
    // field is passed over and the third is still tested.
    for (int n = 1;; ++n) {
        std::string f;
        if (!GetCommaField(item, n, f)) return true;
        if (!f.empty() && !setupinf::IsPlainFileName(f.c_str())) return false;
    }
}

}  // namespace

// Returns a pointer into the caller's list, not a copy, so it is good only while the block stays
// locked. Null means that the item is absent or the list is damaged.
const char* GetDriverKeyItem(const char* list, int item) {
    if (list == nullptr) return nullptr;
    // Items "n\0value\0\r", the list ended by 1Ah, within its block.
    const char* end = list + setupinf::kDriverKeyListBytes;
    // A step needs the digit, its NUL and at least one value byte inside the block; a list without
    // its end mark therefore stops at the block's end.
    for (const char* p = list; p + 2 < end && *p != '\x1A';) {
        const char digit = *p;
        const char* value = p + 2;
        const char* nul = static_cast<const char*>(std::memchr(value, '\0', static_cast<std::size_t>(end - value)));
        // A value that runs to the end of the block without a NUL is not handed out, since a
        // caller would read past the block.
        if (nul == nullptr) return nullptr;
        // One character is compared, so item numbers run from 0 to 9.
        if (digit == '0' + item) return value;
        p = nul + 1;
        if (p < end && *p == '\r') ++p;
    }
    return nullptr;
}

// Fields count from 1, quotes are dropped and a comma between quotes belongs to the field. For
// a,"b,c" field 2 is b,c and field 3 gives false. The output is cleared first, so it is empty
// after a failure.
bool GetCommaField(const char* text, int n, std::string& out) {
    out.clear();
    if (text == nullptr || n < 1) return false;
    int index = 1;
    bool quoted = false;
    std::string field;
    for (const char* p = text;; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        // The NUL ends the text even inside an open quote, so an unpaired quote cannot carry the
        // loop past the end.
        if (*p == '\0' || (*p == ',' && !quoted)) {
            if (index == n) {
                out = field;
                // A field may be empty and still exist: "a," has an empty field 2 and returns
                // true.
                return true;
            }
            if (*p == '\0') return false;
            ++index;
            field.clear();
            continue;
        }
        field += *p;
    }
}

int IsPrinterDriverRegistered(const std::string& driver_name) {
    // Forgets a name chosen earlier, so CreatePrinter falls back to the driver's name unless
    // AskPrinterName sets a new one.
    I().printer_name.clear();
    DWORD count = 0;
    const auto block = EnumerateAll(kDriverBlock, count, [](BYTE* b, DWORD size, DWORD* needed, DWORD* returned) {
        return EnumPrinterDrivers(nullptr, kEnvironment, 1, b, size, needed, returned) != 0;
    });
    for (DWORD i = 0; i < count; ++i) {
        DRIVER_INFO_1 d;
        // The block is plain bytes, so the record is copied out instead of being read through a
        // cast pointer. Its name pointer still leads into the enumeration data, so the block must
        // live through the comparison.
        std::memcpy(&d, block.data() + i * sizeof d, sizeof d);
        if (same_name(d.pName, driver_name)) return 1;
    }
    return 0;
}

// Looks at local printers only. The match ignores case, so "zandriw" counts as taken when
// "ZANDRIW" exists.
int IsPrinterNameUsed(const std::string& name) {
    DWORD count = 0;
    const auto block = EnumerateAll(kPrinterBlock, count, [](BYTE* b, DWORD size, DWORD* needed, DWORD* returned) {
        return EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 5, b, size, needed, returned) != 0;
    });
    for (DWORD i = 0; i < count; ++i) {
        PRINTER_INFO_5 p;
        std::memcpy(&p, block.data() + i * sizeof p, sizeof p);
        if (same_name(p.pPrinterName, name)) return 1;
    }
    return 0;
}

// Ends with 1 once printer_name holds an unused name, or with 2 on cancel without touching it.
// AskPrinterName relies on these two values.
BOOL16 PrinterNameDlgProc(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetWindowText(dlg, LoadLangString(226).c_str());
            SetDlgItemText(dlg, 2107, I().reader.driver_name.c_str());
            SetDlgItemText(dlg, 151, LoadLangString(224).c_str());
            SetDlgItemText(dlg, 152, LoadLangString(225).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, IDCANCEL, LoadLangString(kTxtCancel).c_str());
            SendDlgItemMessage(dlg, 1006, EM_LIMITTEXT, kPrinterNameMax, 0);
            SetDlgItemText(dlg, 1006, g_proposal.c_str());
            EnableWindow(GetDlgItem(dlg, IDOK), g_proposal.empty() ? FALSE : TRUE);
            return TRUE;
        case WM_COMMAND:
            // The 16-bit wParam holds the control's number alone; any notification from the edit
            // field lands here and simply tests the text again.
            if (wParam == 1006) {
                // An empty name would make the printer fail to be added unreported.
                char text[kPrinterNameMax + 2] = {};
                GetDlgItemText(dlg, 1006, text, sizeof text);
                EnableWindow(GetDlgItem(dlg, IDOK), text[0] != '\0' ? TRUE : FALSE);
                return TRUE;
            }
            if (wParam == IDOK) {
                char text[kPrinterNameMax + 2] = {};
                GetDlgItemText(dlg, 1006, text, sizeof text);
                if (text[0] == '\0') return TRUE;
                if (IsPrinterNameUsed(text)) {
                    MessageBox(dlg, "Another printer already has this name.Use a different name", "Warning",
                               MB_OK | MB_ICONSTOP);
                    return TRUE;
                }
                // Stored only after the empty and duplicate tests, so a caller that gets 1 can use
                // the name as it is.
                I().printer_name = text;
                EndDialog(dlg, 1);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dlg, 2);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

int AskPrinterName(HWND hwnd) {
    Installer& s = I();
    g_proposal = ProposeName(s.reader.driver_name);
    for (;;) {
        // Any result other than 1, a dialog that could not be opened included, leads to the cancel
        // question. Answering No opens the dialog again.
        if (DialogBox(s.instance, "PRINTERNAME", hwnd, &PrinterNameDlgProc) == 1) return 1;
        if (ConfirmCancel(hwnd) == IDYES) return 0;
        // A name accepted in an earlier dialog takes the place of the generated proposal.
        if (!s.printer_name.empty()) g_proposal = s.printer_name;
    }
}

// Returns 0 when the key list is missing or refused, or when the user gives up the name dialog;
// DriverStep turns that into the failed state. A spooler call that is refused still returns 1.
int CreatePrinter(HWND hwnd) {
    Installer& s = I();
    const char* list = s.reader.driver_keys ? static_cast<const char*>(LocalLock(s.reader.driver_keys)) : nullptr;
    if (list == nullptr) return 0;
    // Unlocks on each way out. The item pointers lead into the locked block, so it must stay
    // locked until the function ends.
    struct Unlock {
        HLOCAL h;
        ~Unlock() { LocalUnlock(h); }
    } unlock{s.reader.driver_keys};
    // Item 0 is the driver file, 1 the data type, 2 the help file, 3 the language monitor and 5
    // the print processor; item 4 is not used here.
    const char* items[6];
    for (int i = 0; i < 6; ++i) items[i] = GetDriverKeyItem(list, i);
    // These items carry names that reach the spooler. They are all tested before the first
    // registration, so a bad list leaves nothing half registered.
    for (int i : {0, 2, 3, 5})
        if (!PlainItem(items[i])) {
            setupinf::ReportInfError(hwnd, "DriverKeyList");
            return 0;
        }
    auto text = [&](int i) { return std::string(items[i] ? items[i] : ""); };

    // 1. The print processor.
    std::string processor = "WinPrint", processor_file;
    if (!text(5).empty()) {
        // The item reads "name,file". With no item 5 the processor stays WinPrint, which Windows
        // brings itself and which is therefore not added.
        ItemField(items[5], 1, processor);
        ItemField(items[5], 2, processor_file);
        if (lstrcmpi(processor.c_str(), "WinPrint") != 0)
            AddPrintProcessor(nullptr, kEnvironment, processor_file.c_str(), processor.c_str());
    }
    // 2. Every record of the file list, copied or not.
    std::string dependent;
    const char* next_target = s.reader.target_names ? static_cast<const char*>(LocalLock(s.reader.target_names)) : nullptr;
    // The target names stand one after another, each ended by a NUL, in the order of the renamed
    // records. The cursor moves only on such a record, which keeps list and records in step; once
    // it meets an empty name, the records' own names are used.
    const char* target = next_target;
    for (int i = 0; i < setupinf::FileRecordCount(); ++i) {
        const auto& r = s.reader.files[static_cast<std::size_t>(i)];
        const char type = setupinf::record_type(r);
        if (type == setupinf::kTypeProfile) {
            dependent += std::string("Color\\") + r.szName;
        } else if (type == setupinf::kTypeRenamed && target && *target) {
            dependent += target;
            target += std::strlen(target) + 1;
        } else {
            dependent += r.szName;
        }
        dependent += '\0';
    }
    // The second NUL closes the list the spooler expects, as in "A.DRV\0Color\B.ICM\0\0".
    dependent += '\0';
    if (next_target) LocalUnlock(s.reader.target_names);
    // 3. The language monitor.
    std::string monitor;
    if (!text(3).empty()) {
        std::string file;
        ItemField(items[3], 1, monitor);
        ItemField(items[3], 2, file);
        MONITOR_INFO_2 m{monitor.data(), const_cast<LPSTR>(kEnvironment), file.data()};
        AddMonitor(nullptr, 2, reinterpret_cast<const BYTE*>(&m));
    }
    // 4. The printer driver.
    std::string driver_file = text(0), help = text(2), datatype = text(1).empty() ? "RAW" : text(1);
    std::string driver_name = s.reader.driver_name;
    DRIVER_INFO_3 d{};
    d.cVersion = 0x400;
    d.pName = driver_name.data();
    d.pEnvironment = const_cast<LPSTR>(kEnvironment);
    // One file serves as driver, data file and configuration file.
    d.pDriverPath = d.pDataFile = d.pConfigFile = driver_file.data();
    d.pHelpFile = help.data();
    d.pDependentFiles = dependent.data();
    d.pMonitorName = monitor.empty() ? nullptr : monitor.data();
    d.pDefaultDataType = datatype.data();
    // The driver must be known before the printer, which names it in pDriverName.
    if (!AddPrinterDriver(nullptr, 3, reinterpret_cast<const BYTE*>(&d))) return 1;
    // 5. The printer, under its chosen name or the driver's.
    auto add = [&](std::string name) {
        PRINTER_INFO_2 p{};
        std::string port = "LPT1:";
        p.pPrinterName = name.data();
        p.pPortName = port.data();
        p.pDriverName = driver_name.data();
        p.pPrintProcessor = processor.data();
        p.pDatatype = datatype.data();
        p.Attributes = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_ENABLE_BIDI;
        p.Priority = p.DefaultPriority = 1;
        const HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
        const HPRINTER h = AddPrinter(nullptr, 2, reinterpret_cast<const BYTE*>(&p));
        SetCursor(old);
        if (h) ClosePrinter(h);
        return h != 0;
    };
    if (add(s.printer_name.empty() ? driver_name : s.printer_name)) return 1;
    // 6. The name is taken: the user chooses another.
    if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return 1;
    if (!AskPrinterName(hwnd)) return 0;
    add(s.printer_name);
    return 1;
}

// ---- the parallel-port driver ------------------------------------------------

namespace {

// "%d.%d.%d.%d" of a file's fixed version, empty without one.
std::string FileVersion(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfo(path.c_str(), handle, size, info.data())) return {};
    LPVOID value = nullptr;
    UINT16 length = 0;
    // The query "\\" asks for the fixed block; a shorter one is refused before the copy below
    // reads its full size.
    if (!VerQueryValue(info.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return {};
    VS_FIXEDFILEINFO f;
    std::memcpy(&f, value, sizeof f);
    char text[48];
    wsprintf(text, "%d.%d.%d.%d", static_cast<int>(HIWORD(f.dwFileVersionMS)), static_cast<int>(LOWORD(f.dwFileVersionMS)),
             static_cast<int>(HIWORD(f.dwFileVersionLS)), static_cast<int>(LOWORD(f.dwFileVersionLS)));
    return text;
}

// Writes "MZ" over the first two bytes, checks the LE header behind 3Ch and
// stamps the driver's fixed time; false when any of it fails.
bool FinishPortDriver(const std::string& path) {
    const HFILE f = _lopen(path.c_str(), OF_READWRITE);
    if (f == HFILE_ERROR) return false;
    bool ok = _lwrite(f, "MZ", static_cast<UINT16>(2)) == 2;
    BYTE header[0x40] = {};
    if (ok) ok = _llseek(f, 0, 0) == 0 && _lread(f, header, static_cast<UINT16>(sizeof header)) == sizeof header;
    if (ok) {
        // The offset is stored low byte first, so the bytes 80 00 00 00 mean 80h.
        const DWORD le = header[0x3C] | header[0x3D] << 8 | static_cast<DWORD>(header[0x3E]) << 16 |
                         static_cast<DWORD>(header[0x3F]) << 24;
        char sig[2] = {};
        // The LE header must lie behind the 40h bytes just read, and the seek must arrive exactly
        // there before the signature counts.
        ok = le >= 0x40 && _llseek(f, static_cast<LONG>(le), 0) == static_cast<LONG>(le) &&
             _lread(f, sig, static_cast<UINT16>(2)) == 2 && sig[0] == 'L' && sig[1] == 'E';
    }
    // 31 December 1995, 00:50:01 UTC: the time the system's own copy carries.
    const FILETIME time{0xEA8EDE00u, 0x01BAD719u};
    // Stamped last, after the write, because writing would set a new time.
    if (ok) ok = SetFileTime(f, nullptr, nullptr, &time) != 0;
    _lclose(f);
    return ok;
}

}  // namespace

int ReplaceLptDriver(HWND) {
    const std::string dir = I().system_dir;
    const std::string bz = dir + "\\lpt.bz", vxd = dir + "\\lpt.vxd", vxz = dir + "\\lpt.vxz",
                      temp = dir + "\\~VKLPT.TMP";
    if (!FileExists(bz) || FileVersion(vxd) != "4.0.0.950") return 0;
    // The saved original is never replaced: it may be the only copy left.
    if (!FileExists(vxz) && !ExpandCopy(vxd, vxz)) return 0;
    // The new driver is made whole beside the old one before it takes its place.
    dos::delete_file(temp.c_str());
    if (!ExpandCopy(bz, temp) || !FinishPortDriver(temp)) {
        dos::delete_file(temp.c_str());
        return 0;
    }
    // The old file has to go first, as the rename needs the name free. Zero means success for both
    // calls.
    if (dos::delete_file(vxd.c_str()) != 0) {
        dos::delete_file(temp.c_str());
        return 0;
    }
    if (dos::rename_file(temp.c_str(), vxd.c_str()) != 0) {
        // By now the old driver is deleted, so it is expanded back from the saved lpt.vxz.
        ExpandCopy(vxz, vxd);
        dos::delete_file(temp.c_str());
        return 0;
    }
    return 1;
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
