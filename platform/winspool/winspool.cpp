/*
 * Keeps printers, printer drivers, monitors and print processors as registry keys and serves the
 * print API on them, so that what an Add call stores is what a later Enum, Open or Get call reads
 * back. Each API function builds a Call, checks its arguments in a fixed order and ends in
 * Call::done, which sets the last error on failure and logs the call. Enumerations go through
 * pack, which measures the whole answer before Packer touches the caller's buffer. The shared
 * State holds only the log, the injected failures and the open handles. A driver must be added
 * before a printer that names it, and can be deleted only after that printer.
 */
#include "platform/winspool/winspool.h"

#include "platform/advapi/registry.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/spooler/printerdata.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace win {
namespace {

// The one environment environment_ok accepts by name, and also the text that driver records report
// back in pEnvironment.
constexpr char kEnvironment[] = "Windows 4.0";
constexpr char kDriversKey[] = "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers";
constexpr char kProcessorsKey[] =
    "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Print Processors";
constexpr char kMonitorsKey[] = "System\\CurrentControlSet\\Control\\Print\\Monitors";
constexpr char kPrintersKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers";
// In milliseconds, the unit of PRINTER_INFO_5. They match the 15 and 45 seconds that AddPrinter
// writes to the PrinterPorts section, so change both places together.
constexpr DWORD kNotSelectedTimeout = 15000, kRetryTimeout = 45000;

// State of the whole process, put back to empty by reset_winspool. The registry records are not
// part of it.
struct State {
    std::vector<std::string> log;
    // Pending failures by bare function name, such as AddMonitor, without the level that the log
    // line shows in brackets.
    std::map<std::string, DWORD> failures;
    // The handles new_handle gave out and ClosePrinter has not yet taken back. Being in this list
    // is what makes a handle valid for printer_of.
    std::vector<HANDLE> printers;
};
State& state() {
    static State s;
    return s;
}

// What an open printer handle refers to: just the stored name. The printer's settings are read
// from the registry on each use, so a handle can outlive the printer it names.
struct PrinterHandle {
    std::string name;
};

// The objects are reached through the handles in the list, so they must be deleted before the list
// is replaced by an empty one.
void reset_winspool() {
    for (HANDLE h : state().printers) delete handle_object<PrinterHandle>(h, HandleKind::Other);
    state() = State{};
}
// A static object, so the reset function is registered during program start without any call from
// elsewhere.
ResetRegistration reset_registration(&reset_winspool);

// Reports printer handles that are still open, each with the name of its printer, so that a
// missing ClosePrinter can be traced.
void list_printers(std::vector<LiveResource>& out) {
    for (HANDLE h : state().printers) {
        LiveResource r;
        r.kind = "printer";
        r.handle = h;
        r.serial = h;
        // If the handle no longer leads to an object, the entry is still listed, only without a
        // name.
        if (auto* p = static_cast<PrinterHandle*>(handle_peek(h, HandleKind::Other))) r.what = p->name;
        out.push_back(std::move(r));
    }
}
LeakRegistration leak_registration(&list_printers);

// For values that are stored or compared: null counts as an empty string. For the log use shown,
// which keeps the two apart.
std::string str(LPCSTR s) { return s ? std::string(s) : std::string(); }
std::string shown(LPCSTR s) { return s ? std::string(s) : std::string("(null)"); }

// Compares names without regard to case, by code page 1252, so accented letters match too. The
// casts to BYTE keep characters above 127 from turning into negative values.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp1252_lower(static_cast<BYTE>(a[i])) != cp1252_lower(static_cast<BYTE>(b[i]))) return false;
    return true;
}

// A call's log line and its answer.
struct Call {
    std::string line;
    explicit Call(std::string name) : line(std::move(name)) {}
    // Appends one argument and returns the call itself, so that fields can be chained. OpenPrinter
    // on a printer A gives the line "OpenPrinter pPrinterName=A -> 1".
    Call& field(const char* name, const std::string& value) {
        line += std::string(" ") + name + "=" + value;
        return *this;
    }
    // Takes raw pointers, null included. Without this overload a null argument would be turned
    // into a std::string, which is undefined behaviour.
    Call& field(const char* name, LPCSTR value) { return field(name, shown(value)); }
    Call& field(const char* name, DWORD value) { return field(name, std::to_string(value)); }
    // An injected failure of this call: its code, else 0.
    DWORD injected(const std::string& call) {
        auto& f = state().failures;
        const auto it = f.find(call);
        if (it == f.end()) return 0;
        const DWORD e = it->second;
        // Removed on first use, so an injected failure hits one call and the next one of the same
        // name runs normally.
        f.erase(it);
        return e;
    }
    // Ends the call and must run once on each path, since a call that skips it leaves no log line.
    // The error counts only when ok is false, so callers can pass the code for a possible failure
    // along with a computed result. On success the last error stays as it was. A failure with code
    // 5 logs " -> 0 (5)".
    INT32 done(bool ok, DWORD error = 0) {
        if (!ok) SetLastError(error);
        line += ok ? " -> 1" : " -> 0 (" + std::to_string(error) + ")";
        state().log.push_back(line);
        return ok ? 1 : 0;
    }
};

// One registry write per call, however many values it sets.
struct Batch {
    // True until the batch has been ended, so that begin_batch and end_batch stay paired one to
    // one.
    bool open = true;
    Batch() { reg::begin_batch(); }
    // Covers the early returns: a function that leaves before its own finish still closes the
    // batch, but the result is dropped here.
    ~Batch() { finish(); }
    // Writes the call's changes; false when they could not be kept.
    bool finish() {
        if (!open) return true;
        // Cleared before end_batch, so the destructor that runs after an explicit finish does not
        // end the batch a second time.
        open = false;
        return reg::end_batch();
    }
};

// A null environment means the default one. Any other text than kEnvironment, apart from case, is
// refused.
bool environment_ok(LPCSTR env) { return env == nullptr || same(env, kEnvironment); }

// ---- registry helpers ----------------------------------------------------------

HKEY open(const std::string& path, bool create) {
    HKEY k = 0;
    const LONG r = create ? RegCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), &k)
                          : RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), &k);
    return r == 0 ? k : 0;
}

void set_string(HKEY k, const char* name, const std::string& v) {
    // The size includes the closing NUL, as REG_SZ data expects.
    RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
}
void set_dword(HKEY k, const char* name, DWORD v) {
    RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}
void set_bytes(HKEY k, const char* name, const std::string& v) {
    RegSetValueEx(k, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(v.data()), static_cast<DWORD>(v.size()));
}

// Asks for the size first and then for the data. A value that is missing, empty or unreadable
// gives an empty string, so callers cannot tell these apart. NUL bytes inside the data are kept,
// which the dependent file list needs.
std::string get_bytes(HKEY k, const char* name) {
    DWORD size = 0;
    if (RegQueryValueEx(k, name, nullptr, nullptr, nullptr, &size) != 0) return {};
    std::string v(size, '\0');
    if (size && RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(v.data()), &size) != 0) return {};
    return v;
}
std::string get_string(HKEY k, const char* name) {
    std::string v = get_bytes(k, name);
    // Drops the NUL that set_string stored, and whatever follows it. Without this, comparisons by
    // same would fail on the length.
    if (const auto nul = v.find('\0'); nul != std::string::npos) v.resize(nul);
    return v;
}
DWORD get_dword(HKEY k, const char* name) {
    // Starts at 0, which is the answer for a value that does not exist.
    DWORD v = 0, size = 4;
    RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    return v;
}

// The names of a key's sub-keys, in their order.
std::vector<std::string> sub_keys(const std::string& path) {
    std::vector<std::string> out;
    HKEY k = open(path, false);
    if (!k) return out;
    // Names that pass key_name_ok have at most 255 characters, so they fit here with their NUL.
    char name[256];
    // The first index that gives an error ends the list. Nothing may add or delete sub-keys during
    // the loop, or the indexes would shift.
    for (DWORD i = 0; RegEnumKey(k, i, name, sizeof name) == 0; ++i) out.emplace_back(name);
    RegCloseKey(k);
    return out;
}

// The stored spelling of a sub-key's name (case-blind lookup), if any.
std::optional<std::string> stored_name(const std::string& parent, const std::string& name) {
    // A linear search over the names, so each lookup enumerates the parent key. Callers use the
    // returned spelling from here on, which keeps the case the name was first added with.
    for (const auto& n : sub_keys(parent))
        if (same(n, name)) return n;
    return std::nullopt;
}

// Looks only in the system directory, whatever path the name carries: "A:\SETUP\X.DLL" is checked
// as X.DLL there. The file must therefore be copied before the Add call. A name that ends in a
// separator leaves nothing to look for and fails.
bool system_file_exists(const std::string& name) {
    if (name.empty()) return false;
    const auto at = name.find_last_of("\\:/");
    const std::string plain = at == std::string::npos ? name : name.substr(at + 1);
    if (plain.empty()) return false;
    const auto r = dospath::resolve(tree::system_dir() + "\\" + plain);
    return r.error == 0 && r.exists && !r.is_dir;
}

// A plain name that may become a registry key: not empty, no '\'.
bool key_name_ok(const std::string& n) { return !n.empty() && n.size() < 256 && n.find('\\') == std::string::npos; }

// ---- packing -----------------------------------------------------------------

// Records at the start of the block, their strings from its end backwards.
class Packer {
public:
    // The write position starts one past the end of the block. With a size of 100, a first string
    // "LPT1:" takes 6 bytes with its NUL and lands at offset 94.
    Packer(BYTE* block, DWORD size) : block_(block), end_(size) {}
    // The strings of one record, measured first.
    static DWORD measure(const std::vector<std::string>& strings) {
        DWORD n = 0;
        for (const auto& s : strings) n += static_cast<DWORD>(s.size() + 1);
        return n;
    }
    LPSTR put(const std::string& s) { return put_bytes(s.c_str(), s.size() + 1); }
    LPSTR put_bytes(const char* data, std::size_t n) {
        // There is no range check here. The position is unsigned and would wrap round, so the
        // block must have been sized with measure beforehand, as pack does.
        end_ -= static_cast<DWORD>(n);
        std::memcpy(block_ + end_, data, n);
        return reinterpret_cast<LPSTR>(block_ + end_);
    }

private:
    BYTE* block_;
    DWORD end_;
};

// Copies the record as bytes, because the caller's buffer is a plain BYTE block that need not be
// aligned for Record.
template <class Record>
void store_record(BYTE* block, std::size_t index, const Record& r) {
    std::memcpy(block + index * sizeof(Record), &r, sizeof(Record));
}

// The common frame of an enumeration: size check, then the records.
template <class Record, class Item, class Fill>
INT32 pack(Call& call, const std::vector<Item>& items, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned,
           DWORD (*strings)(const Item&), Fill fill) {
    // The total covers records and strings of all items. Two items whose strings measure 8 and 10
    // bytes need 2 * sizeof(Record) + 18.
    DWORD need = 0;
    for (const auto& it : items) need += static_cast<DWORD>(sizeof(Record)) + strings(it);
    // Set before any check can fail, so a caller may pass an empty buffer first, read the size and
    // call again.
    if (needed) *needed = need;
    if (returned) *returned = 0;
    call.field("cbBuf", size).field("needed", need);
    if (needed == nullptr || returned == nullptr) return call.done(false, ERROR_INVALID_PARAMETER);
    // An empty result needs 0 bytes and succeeds even with a null buffer. Otherwise it is all or
    // nothing: a buffer that is too small gets no records at all.
    if (size < need || (need > 0 && buffer == nullptr)) return call.done(false, ERROR_INSUFFICIENT_BUFFER);
    Packer p(buffer, size);
    // The fill function must put exactly the strings that the measuring function counted for the
    // same item. One string more would run down into the records at the start of the block.
    for (std::size_t i = 0; i < items.size(); ++i) store_record(buffer, i, fill(p, items[i]));
    *returned = static_cast<DWORD>(items.size());
    call.field("returned", *returned);
    return call.done(true);
}

// ---- the stored records -------------------------------------------------------

struct Driver {
    // The dependent member differs from the others: it holds a whole list with the NULs between
    // its items, not one string.
    std::string name, driver, data, config, help, dependent, monitor, datatype;
    DWORD version = 0;
};

// Finds a driver without regard to case. Nothing is returned when the key is missing or cannot be
// opened; a missing value inside the key only leaves its member empty or 0.
std::optional<Driver> load_driver(const std::string& name) {
    const auto stored = stored_name(kDriversKey, name);
    if (!stored) return std::nullopt;
    HKEY k = open(std::string(kDriversKey) + "\\" + *stored, false);
    if (!k) return std::nullopt;
    Driver d;
    // The name is that of the key, in its stored spelling.
    d.name = *stored;
    d.driver = get_string(k, "Driver");
    d.data = get_string(k, "Data File");
    d.config = get_string(k, "Configuration File");
    d.help = get_string(k, "Help File");
    // Read as bytes, because get_string would cut the list after its first file.
    d.dependent = get_bytes(k, "Dependent Files");
    d.monitor = get_string(k, "Monitor");
    d.datatype = get_string(k, "Datatype");
    d.version = get_dword(k, "Version");
    RegCloseKey(k);
    return d;
}

struct Printer {
    std::string name, port, driver, processor, datatype, share, comment, location, sepfile, parameters;
    DWORD attributes = 0, priority = 0, default_priority = 0, start = 0, until = 0;
};

// The counterpart of the writes in AddPrinter: the value names must match there and here, since a
// name that differs reads silently as empty or 0.
std::optional<Printer> load_printer(const std::string& name) {
    const auto stored = stored_name(kPrintersKey, name);
    if (!stored) return std::nullopt;
    HKEY k = open(std::string(kPrintersKey) + "\\" + *stored, false);
    if (!k) return std::nullopt;
    Printer p;
    p.name = *stored;
    p.port = get_string(k, "Port");
    p.driver = get_string(k, "Printer Driver");
    p.processor = get_string(k, "Print Processor");
    p.datatype = get_string(k, "Datatype");
    p.share = get_string(k, "Share Name");
    p.comment = get_string(k, "Description");
    p.location = get_string(k, "Location");
    p.sepfile = get_string(k, "Separator File");
    p.parameters = get_string(k, "Parameters");
    p.attributes = get_dword(k, "Attributes");
    p.priority = get_dword(k, "Priority");
    p.default_priority = get_dword(k, "Default Priority");
    p.start = get_dword(k, "StartTime");
    p.until = get_dword(k, "UntilTime");
    RegCloseKey(k);
    return p;
}

std::vector<Printer> all_printers() {
    std::vector<Printer> out;
    // A key that cannot be loaded is left out of the list without an error.
    for (const auto& n : sub_keys(kPrintersKey))
        if (auto p = load_printer(n)) out.push_back(*p);
    return out;
}

// "MORVEXA" of "MORVEXA.DRV" (or of a path to it).
std::string file_base(const std::string& path) {
    const auto at = path.find_last_of("\\:/");
    std::string name = at == std::string::npos ? path : path.substr(at + 1);
    // Cuts at the last dot only, and leaves a name without a dot unchanged.
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

// Copies a list of strings that ends with an empty one, including its closing NUL. Files A and B
// become the 5 bytes A, NUL, B, NUL, NUL. A null list and an empty list both become a single NUL,
// so the result is never without its terminator.
std::string multi_sz(LPCSTR list) {
    std::string out;
    if (list == nullptr) return std::string(1, '\0');
    for (const char* p = list; *p; p += std::strlen(p) + 1) {
        out += p;
        out += '\0';
    }
    out += '\0';
    return out;
}

// The log form of such a list: A and B show as "[A|B]", an empty list as "[]". It relies on each
// item having its NUL, as multi_sz guarantees.
std::string shown_list(const std::string& list) {
    std::string out;
    for (std::size_t at = 0; at < list.size() && list[at] != '\0';) {
        const auto end = list.find('\0', at);
        if (!out.empty()) out += '|';
        out += list.substr(at, end - at);
        at = end + 1;
    }
    return "[" + out + "]";
}

// Makes an open handle for a printer name. The object belongs to the handle until ClosePrinter or
// a reset deletes it; if no handle can be had, it is deleted at once and the result is 0.
HPRINTER new_handle(const std::string& name) {
    auto* p = new PrinterHandle{name};
    const HANDLE h = handle_alloc(HandleKind::Other, p);
    if (h == 0) {
        delete p;
        return 0;
    }
    state().printers.push_back(h);
    return h;
}

PrinterHandle* printer_of(HPRINTER h) {
    auto& list = state().printers;
    // Checked before the cast, because the handle kind is a general one and does not prove that
    // the object is a PrinterHandle. Handles made elsewhere, closed ones and 0 all give null.
    if (std::find(list.begin(), list.end(), h) == list.end()) return nullptr;
    return static_cast<PrinterHandle*>(handle_peek(h, HandleKind::Other));
}

}  // namespace

INT32 AddPrintProcessor(LPCSTR server, LPCSTR environment, LPCSTR path_name, LPCSTR processor_name) {
    Batch batch;
    Call c("AddPrintProcessor");
    c.field("pName", server).field("pEnvironment", environment).field("pPathName", path_name)
        .field("pPrintProcessorName", processor_name);
    // Comes before the argument checks, so a failure set by fail_next wins over any error in the
    // arguments.
    if (const DWORD e = c.injected("AddPrintProcessor")) return c.done(false, e);
    if (!environment_ok(environment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    const std::string name = str(processor_name);
    if (!key_name_ok(name) || path_name == nullptr) return c.done(false, ERROR_INVALID_PARAMETER);
    if (!system_file_exists(path_name)) return c.done(false, ERROR_FILE_NOT_FOUND);
    // WinPrint counts as installed although it has no key of its own; AddPrinter treats it the
    // same way.
    if (same(name, "WinPrint") || stored_name(kProcessorsKey, name))
        return c.done(false, ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
    HKEY k = open(std::string(kProcessorsKey) + "\\" + name, true);
    if (!k) return c.done(false, ERROR_WRITE_FAULT);
    set_string(k, "Driver", path_name);
    RegCloseKey(k);
    // Ended explicitly, since only this way can a failed write reach the caller. The result is
    // known before done logs it.
    return c.done(batch.finish(), ERROR_WRITE_FAULT);
}

INT32 AddMonitor(LPCSTR server, DWORD level, const BYTE* info) {
    Batch batch;
    Call c("AddMonitor(" + std::to_string(level) + ")");
    c.field("pName", server);
    // The level says which structure info points at, so it must be checked before anything is
    // read. A wrong level also leaves an injected failure pending for the next call.
    if (level != 2) return c.done(false, ERROR_INVALID_LEVEL);
    if (info == nullptr) return c.done(false, ERROR_INVALID_PARAMETER);
    MONITOR_INFO_2 m;
    // Copied out, because info is a byte pointer with no promise of alignment. The strings still
    // belong to the caller.
    std::memcpy(&m, info, sizeof m);
    c.field("pMonitorName", m.pName).field("pEnvironment", m.pEnvironment).field("pDLLName", m.pDLLName);
    if (const DWORD e = c.injected("AddMonitor")) return c.done(false, e);
    if (!environment_ok(m.pEnvironment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    const std::string name = str(m.pName);
    if (!key_name_ok(name) || m.pDLLName == nullptr) return c.done(false, ERROR_INVALID_PARAMETER);
    if (!system_file_exists(m.pDLLName)) return c.done(false, ERROR_FILE_NOT_FOUND);
    if (stored_name(kMonitorsKey, name)) return c.done(false, ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    HKEY k = open(std::string(kMonitorsKey) + "\\" + name, true);
    if (!k) return c.done(false, ERROR_WRITE_FAULT);
    set_string(k, "Driver", m.pDLLName);
    RegCloseKey(k);
    return c.done(batch.finish(), ERROR_WRITE_FAULT);
}

INT32 AddPrinterDriver(LPCSTR server, DWORD level, const BYTE* info) {
    Batch batch;
    Call c("AddPrinterDriver(" + std::to_string(level) + ")");
    c.field("pName", server);
    if (level != 3) return c.done(false, ERROR_INVALID_LEVEL);
    if (info == nullptr) return c.done(false, ERROR_INVALID_PARAMETER);
    DRIVER_INFO_3 d;
    std::memcpy(&d, info, sizeof d);
    // Made before the checks, because the log line shows the list even when the call fails.
    const std::string deps = multi_sz(d.pDependentFiles);
    c.field("cVersion", d.cVersion).field("pDriverName", d.pName).field("pEnvironment", d.pEnvironment)
        .field("pDriverPath", d.pDriverPath).field("pDataFile", d.pDataFile).field("pConfigFile", d.pConfigFile)
        .field("pHelpFile", d.pHelpFile).field("pDependentFiles", shown_list(deps))
        .field("pMonitorName", d.pMonitorName).field("pDefaultDataType", d.pDefaultDataType);
    if (const DWORD e = c.injected("AddPrinterDriver")) return c.done(false, e);
    if (!environment_ok(d.pEnvironment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    const std::string name = str(d.pName);
    if (!key_name_ok(name)) return c.done(false, ERROR_INVALID_PARAMETER);
    // Driver, data and configuration file are required and must exist. The help file and the
    // dependent files are stored without a check.
    for (LPCSTR f : {d.pDriverPath, d.pDataFile, d.pConfigFile})
        if (f == nullptr || !system_file_exists(f)) return c.done(false, ERROR_FILE_NOT_FOUND);
    // A second add of the same name replaces the driver's record.
    const std::string path = std::string(kDriversKey) + "\\" + stored_name(kDriversKey, name).value_or(name);
    // The path uses the stored spelling if the driver is known: adding "foo" after "FOO" opens the
    // FOO key again. All values below are written each time, so nothing of the earlier record
    // remains.
    HKEY k = open(path, true);
    if (!k) return c.done(false, ERROR_WRITE_FAULT);
    set_string(k, "Driver", str(d.pDriverPath));
    set_string(k, "Data File", str(d.pDataFile));
    set_string(k, "Configuration File", str(d.pConfigFile));
    set_string(k, "Help File", str(d.pHelpFile));
    // Stored with its exact length, so that all the NULs of the list survive.
    set_bytes(k, "Dependent Files", deps);
    set_string(k, "Monitor", str(d.pMonitorName));
    set_string(k, "Datatype", str(d.pDefaultDataType));
    set_dword(k, "Version", d.cVersion);
    RegCloseKey(k);
    return c.done(batch.finish(), ERROR_WRITE_FAULT);
}

HPRINTER AddPrinter(LPCSTR server, DWORD level, const BYTE* info) {
    Batch batch;
    Call c("AddPrinter(" + std::to_string(level) + ")");
    c.field("pName", server);
    // The comma expression runs done for its log line and last error, then gives the null handle
    // that this function returns on failure.
    if (level != 2) return c.done(false, ERROR_INVALID_LEVEL), HPRINTER(0);
    if (info == nullptr) return c.done(false, ERROR_INVALID_PARAMETER), HPRINTER(0);
    PRINTER_INFO_2 p;
    std::memcpy(&p, info, sizeof p);
    c.field("pPrinterName", p.pPrinterName).field("pPortName", p.pPortName).field("pDriverName", p.pDriverName)
        .field("pPrintProcessor", p.pPrintProcessor).field("pDatatype", p.pDatatype)
        .field("Attributes", p.Attributes).field("Priority", p.Priority).field("DefaultPriority", p.DefaultPriority)
        .field("pShareName", p.pShareName).field("pComment", p.pComment).field("pLocation", p.pLocation)
        .field("pSepFile", p.pSepFile).field("pParameters", p.pParameters)
        .field("StartTime", p.StartTime).field("UntilTime", p.UntilTime);
    auto fail = [&](DWORD e) {
        c.done(false, e);
        return HPRINTER(0);
    };
    if (const DWORD e = c.injected("AddPrinter")) return fail(e);
    const std::string name = str(p.pPrinterName);
    // A comma or an equals sign would break the profile entries written below, where the name is a
    // key and also the first part of a comma-separated value. A missing port is reported with the
    // same error.
    if (!key_name_ok(name) || name.find_first_of(",=") != std::string::npos || p.pPortName == nullptr)
        return fail(ERROR_INVALID_PRINTER_NAME);
    if (stored_name(kPrintersKey, name)) return fail(ERROR_PRINTER_ALREADY_EXISTS);
    // The whole record is loaded, not just checked, because the driver's stored name and file name
    // are needed further down.
    const auto driver = load_driver(str(p.pDriverName));
    if (!driver) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    const std::string processor = p.pPrintProcessor ? p.pPrintProcessor : "WinPrint";
    if (!same(processor, "WinPrint") && !stored_name(kProcessorsKey, processor))
        return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
    HKEY k = open(std::string(kPrintersKey) + "\\" + name, true);
    if (!k) return fail(ERROR_WRITE_FAULT);
    set_string(k, "Name", name);
    set_string(k, "Port", p.pPortName);
    // The stored spelling is written, not the caller's.
    set_string(k, "Printer Driver", driver->name);
    set_string(k, "Print Processor", processor);
    set_string(k, "Datatype", p.pDatatype ? p.pDatatype : "RAW");
    set_string(k, "Share Name", str(p.pShareName));
    set_string(k, "Description", str(p.pComment));
    set_string(k, "Location", str(p.pLocation));
    set_string(k, "Separator File", str(p.pSepFile));
    set_string(k, "Parameters", str(p.pParameters));
    // The local bit is added whatever the caller passed; the other bits are kept as given.
    set_dword(k, "Attributes", p.Attributes | PRINTER_ATTRIBUTE_LOCAL);
    set_dword(k, "Priority", p.Priority);
    set_dword(k, "Default Priority", p.DefaultPriority);
    set_dword(k, "StartTime", p.StartTime);
    set_dword(k, "UntilTime", p.UntilTime);
    RegCloseKey(k);
    // The registry must be kept first. If that fails, the profile and the spooler have not been
    // told of the printer.
    if (!batch.finish()) return fail(ERROR_WRITE_FAULT);
    // What 16-bit programs read of the printer, as Windows 95 keeps it.
    const std::string base = file_base(driver->driver), port = p.pPortName;
    // For a driver file FOO.DRV on LPT1: the value is "FOO,LPT1:", and the PrinterPorts entry is
    // the same with ",15,45" added.
    WriteProfileString("devices", name.c_str(), (base + "," + port).c_str());
    WriteProfileString("PrinterPorts", name.c_str(), (base + "," + port + ",15,45").c_str());
    if (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT)
        WriteProfileString("windows", "device", (name + "," + base + "," + port).c_str());
    // From here the spooler knows the printer too; DeletePrinter takes it out again.
    spool::AddPrinter(name, driver->name);
    // The caller gets an open handle and has to give it to ClosePrinter, just like one from
    // OpenPrinter.
    const HPRINTER h = new_handle(name);
    c.done(true);
    return h;
}

// Lists the printers at level 1, 2 or 5. The name argument is only logged and does not narrow the
// list.
INT32 EnumPrinters(DWORD flags, LPCSTR name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    Call c("EnumPrinters(" + std::to_string(level) + ")");
    c.field("Flags", flags).field("Name", name);
    if (const DWORD e = c.injected("EnumPrinters")) return c.done(false, e);
    std::vector<Printer> printers;
    // Without the local flag the list stays empty, and the call then succeeds with 0 records.
    if (flags & PRINTER_ENUM_LOCAL) printers = all_printers();
    switch (level) {
        case 1:
            // The plus sign turns the measuring lambda into a plain function pointer, which pack
            // needs to deduce its item type. A printer P with driver D and no comment measures 5 +
            // 2 + 1 = 8 bytes: "P,D,", "P" and an empty string, each with its NUL.
            return pack<PRINTER_INFO_1>(
                c, printers, buffer, size, needed, returned,
                +[](const Printer& p) { return Packer::measure({p.name + "," + p.driver + ",", p.name, p.comment}); },
                [](Packer& k, const Printer& p) {
                    PRINTER_INFO_1 r{};
                    r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8
                    r.pDescription = k.put(p.name + "," + p.driver + ",");
                    r.pName = k.put(p.name);
                    r.pComment = k.put(p.comment);
                    return r;
                });
        case 2:
            return pack<PRINTER_INFO_2>(
                c, printers, buffer, size, needed, returned,
                +[](const Printer& p) {
                    return Packer::measure({p.name, p.share, p.port, p.driver, p.comment, p.location, p.sepfile,
                                            p.processor, p.datatype, p.parameters});
                },
                [](Packer& k, const Printer& p) {
                    // Starts as all zero, so members that are not set below reach the caller as
                    // null or 0.
                    PRINTER_INFO_2 r{};
                    r.pPrinterName = k.put(p.name);
                    r.pShareName = k.put(p.share);
                    r.pPortName = k.put(p.port);
                    r.pDriverName = k.put(p.driver);
                    r.pComment = k.put(p.comment);
                    r.pLocation = k.put(p.location);
                    r.pSepFile = k.put(p.sepfile);
                    r.pPrintProcessor = k.put(p.processor);
                    r.pDatatype = k.put(p.datatype);
                    r.pParameters = k.put(p.parameters);
                    r.Attributes = p.attributes;
                    r.Priority = p.priority;
                    r.DefaultPriority = p.default_priority;
                    r.StartTime = p.start;
                    r.UntilTime = p.until;
                    return r;
                });
        case 5:
            return pack<PRINTER_INFO_5>(
                c, printers, buffer, size, needed, returned,
                +[](const Printer& p) { return Packer::measure({p.name, p.port}); },
                [](Packer& k, const Printer& p) {
                    PRINTER_INFO_5 r{};
                    r.pPrinterName = k.put(p.name);
                    r.pPortName = k.put(p.port);
                    r.Attributes = p.attributes;
                    // Fixed values, the same for each printer; they are not read from the
                    // registry.
                    r.DeviceNotSelectedTimeout = kNotSelectedTimeout;
                    r.TransmissionRetryTimeout = kRetryTimeout;
                    return r;
                });
        default: return c.done(false, ERROR_INVALID_LEVEL);
    }
}

namespace {

// The dependent list is added by its plain size, because it already contains its NULs. Keep this
// sum in step with fill_driver3, which puts the same strings.
DWORD driver_strings(const Driver& d) {
    return Packer::measure({d.name, kEnvironment, d.driver, d.data, d.config, d.help, d.monitor, d.datatype}) +
           static_cast<DWORD>(d.dependent.size());
}

DRIVER_INFO_3 fill_driver3(Packer& k, const Driver& d) {
    DRIVER_INFO_3 r{};
    r.cVersion = d.version;
    r.pName = k.put(d.name);
    r.pEnvironment = k.put(kEnvironment);
    r.pDriverPath = k.put(d.driver);
    r.pDataFile = k.put(d.data);
    r.pConfigFile = k.put(d.config);
    r.pHelpFile = k.put(d.help);
    // Copies the whole list; put would stop at the first NUL and lose the other files.
    r.pDependentFiles = k.put_bytes(d.dependent.data(), d.dependent.size());
    r.pMonitorName = k.put(d.monitor);
    r.pDefaultDataType = k.put(d.datatype);
    return r;
}

}  // namespace

// Lists the installed drivers at level 1, names only, or level 3, the full record. The level is
// looked at last, so a wrong one is reported only after the environment has been accepted.
INT32 EnumPrinterDrivers(LPCSTR server, LPCSTR environment, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                         DWORD* returned) {
    Call c("EnumPrinterDrivers(" + std::to_string(level) + ")");
    c.field("pName", server).field("pEnvironment", environment);
    if (const DWORD e = c.injected("EnumPrinterDrivers")) return c.done(false, e);
    if (!environment_ok(environment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    std::vector<Driver> drivers;
    for (const auto& n : sub_keys(kDriversKey))
        if (auto d = load_driver(n)) drivers.push_back(*d);
    if (level == 1)
        return pack<DRIVER_INFO_1>(
            c, drivers, buffer, size, needed, returned, +[](const Driver& d) { return Packer::measure({d.name}); },
            [](Packer& k, const Driver& d) { return DRIVER_INFO_1{k.put(d.name)}; });
    if (level == 3) return pack<DRIVER_INFO_3>(c, drivers, buffer, size, needed, returned, &driver_strings, &fill_driver3);
    return c.done(false, ERROR_INVALID_LEVEL);
}

INT32 OpenPrinter(LPCSTR name, HPRINTER* printer, const PRINTER_DEFAULTS*) {
    Call c("OpenPrinter");
    c.field("pPrinterName", name);
    // Cleared before any check, so the caller sees 0 after a failure, an injected one included.
    if (printer) *printer = 0;
    if (const DWORD e = c.injected("OpenPrinter")) return c.done(false, e);
    if (printer == nullptr) return c.done(false, ERROR_INVALID_PARAMETER);
    // A null name is refused like an unknown one. The handle then carries the stored spelling
    // rather than the caller's.
    const auto p = name ? load_printer(name) : std::nullopt;
    if (!p) return c.done(false, ERROR_INVALID_PRINTER_NAME);
    *printer = new_handle(p->name);
    // The error is used only if no handle could be allocated.
    return c.done(*printer != 0, ERROR_NOT_ENOUGH_MEMORY);
}

INT32 GetPrinterDriver(HPRINTER printer, LPCSTR environment, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    Call c("GetPrinterDriver(" + std::to_string(level) + ")");
    c.field("pEnvironment", environment);
    if (const DWORD e = c.injected("GetPrinterDriver")) return c.done(false, e);
    PrinterHandle* h = printer_of(printer);
    if (h == nullptr) return c.done(false, ERROR_INVALID_HANDLE);
    if (!environment_ok(environment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    if (level != 3) return c.done(false, ERROR_INVALID_LEVEL);
    // Goes from the handle's name to the printer and from there to its driver, both read afresh.
    // If the printer has been deleted since the handle was opened, this ends in the unknown driver
    // error.
    const auto p = load_printer(h->name);
    const auto d = p ? load_driver(p->driver) : std::nullopt;
    if (!d) return c.done(false, ERROR_UNKNOWN_PRINTER_DRIVER);
    // This function has no such output of its own, but pack refuses a null pointer for it.
    DWORD returned = 0;
    return pack<DRIVER_INFO_3>(c, std::vector<Driver>{*d}, buffer, size, needed, &returned, &driver_strings,
                               &fill_driver3);
}

// Removes the printer but leaves the handle open, so ClosePrinter is still due. A second delete
// through the same handle fails with an invalid printer name.
INT32 DeletePrinter(HPRINTER printer) {
    Call c("DeletePrinter");
    if (const DWORD e = c.injected("DeletePrinter")) return c.done(false, e);
    PrinterHandle* h = printer_of(printer);
    if (h == nullptr) return c.done(false, ERROR_INVALID_HANDLE);
    c.field("pPrinterName", h->name);
    const auto stored = stored_name(kPrintersKey, h->name);
    if (!stored) return c.done(false, ERROR_INVALID_PRINTER_NAME);
    HKEY k = open(kPrintersKey, false);
    const bool ok = k && RegDeleteKey(k, stored->c_str()) == 0;
    if (k) RegCloseKey(k);
    // The registry key goes first. If it cannot be deleted, the profile entries and the spooler's
    // printer stay as they are.
    if (!ok) return c.done(false, ERROR_WRITE_FAULT);
    // A null value deletes the entry from its section.
    WriteProfileString("devices", stored->c_str(), nullptr);
    WriteProfileString("PrinterPorts", stored->c_str(), nullptr);
    char device[256] = {};
    GetProfileString("windows", "device", "", device, sizeof device);
    const std::string d = device;
    // The default printer is stored as "name,driver,port", so the text up to the first comma is
    // its name. The default is cleared only if it was this printer; no other one is chosen in its
    // place.
    if (same(d.substr(0, d.find(',')), *stored)) WriteProfileString("windows", "device", nullptr);
    spool::RemovePrinter(*stored);
    return c.done(true);
}

INT32 DeletePrinterDriver(LPCSTR server, LPCSTR environment, LPCSTR driver_name) {
    Call c("DeletePrinterDriver");
    c.field("pName", server).field("pEnvironment", environment).field("pDriverName", driver_name);
    if (const DWORD e = c.injected("DeletePrinterDriver")) return c.done(false, e);
    if (!environment_ok(environment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    const auto stored = driver_name ? stored_name(kDriversKey, driver_name) : std::nullopt;
    if (!stored) return c.done(false, ERROR_UNKNOWN_PRINTER_DRIVER);
    // A driver stays as long as any printer names it, so the printers have to be deleted first.
    // Only the registry record is removed, not the driver's files.
    for (const auto& p : all_printers())
        if (same(p.driver, *stored)) return c.done(false, ERROR_PRINTER_DRIVER_IN_USE);
    HKEY k = open(kDriversKey, false);
    const bool ok = k && RegDeleteKey(k, stored->c_str()) == 0;
    if (k) RegCloseKey(k);
    return c.done(ok, ERROR_WRITE_FAULT);
}

// Removes the monitor's registry key, found without regard to case. The DLL itself is not touched.
INT32 DeleteMonitor(LPCSTR server, LPCSTR environment, LPCSTR monitor_name) {
    Call c("DeleteMonitor");
    c.field("pName", server).field("pEnvironment", environment).field("pMonitorName", monitor_name);
    if (const DWORD e = c.injected("DeleteMonitor")) return c.done(false, e);
    if (!environment_ok(environment)) return c.done(false, ERROR_INVALID_ENVIRONMENT);
    const auto stored = monitor_name ? stored_name(kMonitorsKey, monitor_name) : std::nullopt;
    if (!stored) return c.done(false, ERROR_UNKNOWN_PRINT_MONITOR);
    HKEY k = open(kMonitorsKey, false);
    const bool ok = k && RegDeleteKey(k, stored->c_str()) == 0;
    if (k) RegCloseKey(k);
    return c.done(ok, ERROR_WRITE_FAULT);
}

INT32 ClosePrinter(HPRINTER printer) {
    Call c("ClosePrinter");
    auto& list = state().printers;
    const auto it = std::find(list.begin(), list.end(), printer);
    if (it == list.end()) return c.done(false, ERROR_INVALID_HANDLE);
    // The object is fetched through the handle, so it has to be deleted before the handle is
    // freed. The list entry goes last; nothing in between changes the list, so the iterator is
    // still good.
    delete handle_object<PrinterHandle>(printer, HandleKind::Other, "ClosePrinter");
    handle_free(printer, HandleKind::Other, "ClosePrinter");
    list.erase(it);
    return c.done(true);
}

namespace winspool {

// A reference to the live log: it grows with later calls and is emptied by clear_call_log or a
// reset. Copy it to keep a snapshot.
const std::vector<std::string>& call_log() { return state().log; }
// Pending failures and open handles are not affected.
void clear_call_log() { state().log.clear(); }
// One failure can wait per function name, and a second one for the same name replaces the first.
// The error must not be 0, because injected returns 0 for no failure.
void fail_next(const std::string& call, DWORD error) { state().failures[call] = error; }

}  // namespace winspool
}  // namespace win
