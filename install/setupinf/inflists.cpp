// Fields of a line and the lists the installer builds from the driver setup
// file: the model table, the file list with its target-name list, and the
// driver key list of the 32-bit build.
#include "install/setupinf/setupinf.h"

#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace setupinf {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, so the result does not depend on the locale; other characters must
// match exactly.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Without a text source the messages still appear, only with empty wording.
std::string text_of(WORD id) {
    const InfReader& r = CurrentInfReader();
    return r.text ? r.text(id) : std::string();
}

void show_no_memory(HWND hwnd) { win::MessageBox(hwnd, text_of(kTextNoMemory).c_str(), "Error", win::MB_OK | win::MB_ICONSTOP); }

// The text after the first '.' of a name ("" without one).
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The line, or none, `count` lines further in its section.
LPSTR skip_lines(LPSTR line, int count) {
    // A null line passes straight through, so ReadModelSection can hand in the result of
    // model_list unchecked.
    for (int i = 0; i < count && line != nullptr; ++i) line = NextInfLine(line);
    return line;
}

// The model-list section of the language line; ZANDRIS reads the "31"
// variants when INSTALL.INF says [WIN95SETUP] "1".
LPSTR model_list(LPSTR manufacturer, int language_line) {
    LPSTR line = skip_lines(manufacturer, language_line);
    std::string section;
    if (line == nullptr || !InfField(line, 1, section)) return nullptr;
    const InfReader& r = CurrentInfReader();
    // A language line "English=Models" leads to [Models], or to [Models31] when both conditions
    // hold. There is no way back to the plain section if the "31" one is missing.
    if (r.build == InfBuild::win16 && r.win95_setup) section += "31";
    return FindInfSection(nullptr, section.c_str());
}

// The file is held: by an open that another program denies (32-bit), or by a
// loaded module of that name (16-bit).
bool in_use(const std::string& name) {
    if (CurrentInfReader().build == InfBuild::win16) return win::GetModuleHandle(name.c_str()) != 0;
    return IsFileInUse(name.c_str()) != 0;
}

// Room for `more` bytes behind the target-name list's last name; the offset
// of its terminating empty name, or -1 when memory is short.
long reserve_target_names(std::size_t more, std::size_t initial) {
    InfReader& r = CurrentInfReader();
    if (r.target_names == 0) {
        // LHND zero-fills the block, so two fresh bytes already read as an empty list.
        r.target_names = win::LocalAlloc(win::LHND, static_cast<win::DWORD>(std::max<std::size_t>(initial, 2)));
        if (r.target_names == 0) return -1;
    }
    const std::size_t size = win::LocalSize(r.target_names);
    const char* p = static_cast<const char*>(win::LocalLock(r.target_names));
    // Names lie one behind the other, each with its terminator, and an empty name ends the list:
    // "A.DRV\0B.DLL\0\0" gives end = 12.
    std::size_t end = 0;
    while (end < size && p[end] != '\0') end += std::strlen(p + end) + 1;
    win::LocalUnlock(r.target_names);
    // The 2 covers the new name's terminator and the empty name behind it. With end = 12 and a
    // name of 5 characters, 19 bytes are needed; a smaller block grows to 19 plus kTargetNameRoom.
    if (end + more + 2 > size) {
        // Later renamed sections append to the same list: it grows instead of
        // running past the room the first one reserved.
        const std::size_t want = end + more + 2 + kTargetNameRoom;
        if (want > 0xFFFF) return -1;
        // The handle may change, so the stored one is replaced, but only on success: after a
        // failure the old block and its names remain valid.
        const HLOCAL h = win::LocalReAlloc(r.target_names, static_cast<win::DWORD>(want),
                                           win::LMEM_MOVEABLE | win::LMEM_ZEROINIT);
        if (h == 0) return -1;
        r.target_names = h;
    }
    return static_cast<long>(end);
}

bool append_target_name(const std::string& name) {
    // Must come before the lock below, since growing the list may move the block. An initial size
    // of 0 is enough, as the reserve step enlarges the block when the name does not fit.
    const long end = reserve_target_names(name.size(), 0);
    if (end < 0) return false;
    InfReader& r = CurrentInfReader();
    char* p = static_cast<char*>(win::LocalLock(r.target_names));
    std::memcpy(p + end, name.c_str(), name.size() + 1);
    p[end + static_cast<long>(name.size()) + 1] = '\0';
    win::LocalUnlock(r.target_names);
    return true;
}

// Writes one record for each key in table order: digit, zero, value, zero, carriage return. A
// HelpFile of "X.HLP" becomes "2\0X.HLP\0\r". The lookup's result is ignored, so a missing key is
// no error and its record is still written.
bool build_driver_keys(HWND hwnd, const std::string& install) {
    static constexpr const char* kKeys[] = {"DriverFile",      "DefaultDataType", "HelpFile",
                                            "LanguageMonitor", "PortMonitor",     "PrintProcessor"};
    std::string list;
    for (int i = 0; i < 6; ++i) {
        std::string value;
        FindInfKeyValue(nullptr, install.c_str(), kKeys[i], value);
        list += static_cast<char>('0' + i);
        list += '\0';
        list += value;
        list += '\0';
        list += '\r';
    }
    list += '\x1A';
    // Checked before the old block is freed, so a list that is too long leaves the previous one in
    // place.
    if (list.size() > kDriverKeyListBytes) {
        ReportInfError(hwnd, install.c_str());
        return false;
    }
    InfReader& r = CurrentInfReader();
    if (r.driver_keys != 0) r.driver_keys = win::LocalFree(r.driver_keys);
    r.driver_keys = win::LocalAlloc(win::LHND, kDriverKeyListBytes);
    if (r.driver_keys == 0) {
        show_no_memory(hwnd);
        return false;
    }
    std::memcpy(win::LocalLock(r.driver_keys), list.data(), list.size());
    win::LocalUnlock(r.driver_keys);
    return true;
}

}  // namespace

// Field 0 is the key and exists only when the first unquoted separator is '='; the numbered fields
// then start behind it. The line Name=a,"b,c" has the fields Name, a and b,c, whereas x,y has no
// field 0 and x is its field 1.
bool InfField(LPCSTR line, int n, std::string& out) {
    out.clear();
    if (line == nullptr || n < 0) return false;
    // The first separator decides where field 0 and the numbered fields are.
    const char* first_sep = nullptr;
    bool quoted = false;
    for (const char* p = line; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        else if (!quoted && (*p == '=' || *p == ',')) {
            first_sep = p;
            break;
        }
    }
    const bool has_key = first_sep != nullptr && *first_sep == '=';
    const char* begin;
    int index;
    if (n == 0) {
        if (!has_key) return false;
        begin = line;
        index = 0;
    } else {
        begin = has_key ? first_sep + 1 : line;
        index = 1;
    }
    const char* p = begin;
    quoted = false;
    // Step to the start of field n.
    while (index < n) {
        for (;; ++p) {
            // This separates a missing field from an empty one: "a," has an empty field 2 and
            // returns true, but field 3 returns false. By the same rule an empty line still has an
            // empty field 1.
            if (*p == '\0') return false;
            if (*p == '"') quoted = !quoted;
            else if (!quoted && (*p == '=' || *p == ',')) break;
        }
        ++p;
        ++index;
    }
    std::string field;
    for (; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;  // quotes only protect separators
        }
        if (!quoted && (*p == '=' || *p == ',')) break;
        field += *p;
    }
    // Trimming comes after the quotes are removed, so blanks at the ends go even when they were
    // quoted.
    std::size_t b = 0, e = field.size();
    while (b < e && is_blank(field[b])) ++b;
    while (e > b && is_blank(field[e - 1])) --e;
    out = field.substr(b, e - b);
    return true;
}

BOOL16 GetInfField(LPCSTR line, int n, LPSTR out, int size) {
    std::string field;
    const bool found = InfField(line, n, field);
    if (out != nullptr && size > 0) {
        // One byte is kept for the terminator: with size 4, "ABCDE" arrives as "ABC". The return
        // value tells only whether the field exists, not whether it was cut.
        const std::size_t k = std::min<std::size_t>(field.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(out, field.data(), k);
        out[k] = '\0';
    }
    return found ? 1 : 0;
}

void ReportInfError(HWND hwnd, LPCSTR name) {
    std::string text = text_of(kTextCannotRead);
    if (name != nullptr) {
        text += "\n strings = ";
        text += name;
    }
    win::MessageBox(hwnd, text.c_str(), "Error", win::MB_OK | win::MB_ICONSTOP);
}

// Entry i comes from line i of the model section, the same counting that ReadModelSection uses for
// its model argument. Skipping or sorting lines here would make the two disagree.
INT16 FillModelTable(HWND hwnd, LPSTR manufacturer, int language_line) {
    InfReader& r = CurrentInfReader();
    r.models = {};
    LPSTR line = model_list(manufacturer, language_line);
    if (line == nullptr) {
        ReportInfError(hwnd, nullptr);
        return 0;
    }
    INT16 count = 0;
    // Lines beyond kMaxModels are left out without a message.
    for (; line != nullptr && count < kMaxModels; line = NextInfLine(line)) {
        std::string name;
        InfField(line, 0, name);
        // A name that is too long empties the whole table instead of being cut, and the check also
        // keeps the copy below within szName.
        if (name.size() > kModelNameMax) {
            ReportInfError(hwnd, name.c_str());
            r.models = {};
            return 0;
        }
        InstallModelEntry& e = r.models[static_cast<std::size_t>(count++)];
        std::memcpy(e.szName, name.c_str(), name.size() + 1);
        e.cChosen = '0';
    }
    return count;
}

BOOL16 ReadModelSection(HWND hwnd, LPSTR manufacturer, int language_line, int model) {
    InfReader& r = CurrentInfReader();
    LPSTR line = skip_lines(model_list(manufacturer, language_line), model);
    if (line == nullptr) {
        ReportInfError(hwnd, nullptr);
        return 0;
    }
    std::string name, install;
    InfField(line, 0, name);
    InfField(line, 1, install);
    if (name.size() > kModelNameMax) {
        ReportInfError(hwnd, name.c_str());
        return 0;
    }
    if (!r.private_ini.empty())
        win::WritePrivateProfileString("Install", "DriverName", name.c_str(), r.private_ini.c_str());
    r.driver_name = name;
    if (FindInfSection(nullptr, install.c_str()) == nullptr) {
        ReportInfError(hwnd, nullptr);
        return 0;
    }
    std::string copy_files;
    if (!FindInfKeyValue(nullptr, install.c_str(), "CopyFiles", copy_files)) {
        ReportInfError(hwnd, install.c_str());
        return 0;
    }
    // Only the 32-bit build needs the driver keys; build_driver_keys has already shown its own
    // message when it fails.
    if (r.build == InfBuild::win32 && !build_driver_keys(hwnd, install)) return 0;
    int position = 0;
    // Fields count from 1, and the first missing one ends the loop. The position starts at 0 and
    // is the list's place in CopyFiles, on which the silent-mode rules of AddCopyFilesSection
    // depend.
    for (int k = 1;; ++k) {
        std::string list;
        if (!InfField(copy_files.c_str(), k, list)) break;
        if (!AddCopyFilesSection(hwnd, list.c_str(), position++)) return 0;
    }
    return 1;
}

BOOL16 AddCopyFilesSection(HWND hwnd, LPCSTR section, int position) {
    InfReader& r = CurrentInfReader();
    LPSTR line = nullptr;
    if (r.build == InfBuild::win16 && r.language_monitor_31 && section != nullptr)
        line = FindInfSection(nullptr, (std::string(section) + "31").c_str());
    // Reached with a null line when no "31" variant was wanted or when the section has none, so
    // the plain section serves both cases.
    if (line == nullptr) line = FindInfSection(nullptr, section);
    if (line == nullptr) {
        ReportInfError(hwnd, section);
        return 0;
    }
    std::string monitor_file;
    {
        std::string monitor;
        if (FindInfKeyValue(nullptr, "Printer1", "LanguageMonitor", monitor)) InfField(monitor.c_str(), 2, monitor_file);
    }
    // Only the first line is tested for a comma; if it has one, room for all lines is taken at
    // once. When a rename turns up only further down, append_target_name still allocates and grows
    // the list itself.
    if (std::strchr(line, ',') != nullptr &&
        reserve_target_names(0, static_cast<std::size_t>(kTargetNameRoom) * CountInfLines(line)) < 0) {
        show_no_memory(hwnd);
        return 0;
    }
    if (FindInfSection(nullptr, "SourceDisksFiles") == nullptr) {
        ReportInfError(hwnd, nullptr);
        return 0;
    }
    const bool win32 = r.build == InfBuild::win32;
    // New records go behind those of earlier lists, since ReadModelSection calls this once per
    // list. ResetFileList is what starts a fresh table.
    int count = FileRecordCount();
    for (; line != nullptr; line = NextInfLine(line)) {
        std::string target, source;
        InfField(line, 1, target);
        // A second field means a rename: for "A.DLL,B.DLL" the record holds B.DLL and the
        // target-name list gets A.DLL.
        const bool renamed = InfField(line, 2, source);
        if (!renamed) source = target;
        // Names from the setup file become paths later: only plain names.
        for (const std::string* n : {&target, &source})
            if (!IsPlainFileName(n->c_str())) {
                ReportInfError(hwnd, n->c_str());
                return 0;
            }
        std::string disk;
        if (!FindInfKeyValue(nullptr, "SourceDisksFiles", target.c_str(), disk)) {
            ReportInfError(hwnd, target.c_str());
            return 0;
        }
        // Both limits are checked before anything is stored, so the copy into szName and the index
        // of the new record stay in range.
        if (source.size() > kSourceNameMax || count >= kMaxFileRecords) {
            ReportInfError(hwnd, source.c_str());
            return 0;
        }
        const std::string_view ext = extension_of(target);
        if (win32 && r.silent) {
            // The driver proper is in place already: from the first list only
            // the port driver, from the third only the libraries.
            if (position == 0 && ext != "386") {
                if (ext == "drv" && in_use(target)) {
                    win::MessageBox(hwnd, text_of(kTextSilentEnglishOnly).c_str(), "", win::MB_OK);
                    return 0;
                }
                continue;
            }
            if (position == 2 && !iequal(ext, "dll")) continue;
        }
        // The extension may replace this type further down. The date flag is combined with it by
        // OR, so the type proper has to be read through a mask.
        BYTE type = static_cast<BYTE>(renamed ? kTypeRenamed : kTypeSystem);
        if (ext == "drv" || ext == "exe") {
            if (ext == "drv") type |= kDateFlag;
            // A driver or program in use ends the whole list, silently in silent mode. An
            // uninstall skips the test.
            if (!r.uninstall && in_use(target)) {
                if (!r.silent) {
                    const std::string text = text_of(kTextDriverInUse) + text_of(kTextWaitInUse);
                    win::MessageBox(hwnd, text.c_str(), text_of(kTextWarning).c_str(),
                                    win::MB_OK | win::MB_ICONEXCLAMATION);
                }
                return 0;
            }
        } else if (ext == "386") {
            type = static_cast<BYTE>((r.vxd_setinf_off ? kTypePlain : kTypeVxd) | kDateFlag);
        } else if (ext == "prn") {
            type = kTypeSkip;  // print files go only with the demo step
        } else if (win32 && iequal(ext, "dll")) {
            // A language monitor that is in use does not stop the run, unlike a driver or program:
            // its record is only marked kTypeSkip.
            if (!monitor_file.empty() && iequal(target, monitor_file) && in_use(target)) type = kTypeSkip;
        } else if (win32 && iequal(ext, "icm")) {
            type = kTypeProfile;
        }
        // A source name listed earlier, also by a previous section, is marked kTypeSkip. That
        // happens before the rename test, so a repeated file adds no second target name.
        for (int i = 0; i < count; ++i)
            if (std::strcmp(r.files[static_cast<std::size_t>(i)].szName, source.c_str()) == 0) {
                type = kTypeSkip;
                break;
            }
        // The mask removes the date flag, which a renamed .drv carries as well. Records hold no
        // index into the name list: the n-th renamed record belongs to the n-th name, so both must
        // be added in the same order.
        if ((type & 0x7F) == kTypeRenamed && !append_target_name(target)) {
            show_no_memory(hwnd);
            return 0;
        }
        CopyFileRecord& rec = r.files[static_cast<std::size_t>(count++)];
        rec = CopyFileRecord{};
        rec.bType = type;
        rec.cDisk = disk.empty() ? '\0' : disk[0];
        rec.cColon = ':';
        std::memcpy(rec.szName, source.c_str(), source.size() + 1);
    }
    // A zero type ends the table. A full table has no such record, which is why FileRecordCount
    // also stops at kMaxFileRecords.
    if (count < kMaxFileRecords) r.files[static_cast<std::size_t>(count)] = CopyFileRecord{};
    return 1;
}

BOOL16 IsFileInUse(LPCSTR name) {
    char dir[144];
    win::GetSystemDirectory(dir, sizeof dir);
    const std::string path = std::string(dir) + "\\" + (name ? name : "");
    win::OFSTRUCT of{};
    // An exclusive open fails while another program holds the file. If it succeeds, the file is
    // closed at once, so the test itself does not block it.
    const HFILE f = win::OpenFile(path.c_str(), &of, win::OF_READ | win::OF_SHARE_EXCLUSIVE);
    if (f != win::HFILE_ERROR) {
        win::_lclose(f);
        return 0;
    }
    // 0x20 is the sharing violation. Other errors, such as a missing file, count as not in use.
    return of.nErrCode == 0x20 ? 1 : 0;
}

void ResetFileList() {
    InfReader& r = CurrentInfReader();
    r.files = {};
    // LocalFree returns 0 on success, so the assignment also clears the handle. Records and names
    // are dropped together because they are matched by order alone.
    if (r.target_names != 0) r.target_names = win::LocalFree(r.target_names);
}

int FileRecordCount() {
    const InfReader& r = CurrentInfReader();
    int n = 0;
    while (n < kMaxFileRecords && r.files[static_cast<std::size_t>(n)].bType != 0) ++n;
    return n;
}

}  // namespace setupinf
