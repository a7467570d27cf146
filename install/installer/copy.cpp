// The copy engine: the file list walked disk by disk, files expanded into
// place and recorded in the private INI, dates checked before a driver file
// is replaced, fonts and colour profiles registered; its progress dialog and
// the dialogs of the font step.
#include "install/installer/installer.h"

#include <algorithm>
#include <cstring>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/errormode.h"
#include "platform/kernel/files.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/system.h"
#include "platform/kernel/wsprintf.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/resource.h"
#include "platform/ver/ver.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

namespace {

using setupinf::CopyFileRecord;

// A null line, as from a section that was not found, yields an empty string instead of reaching
// the INF parser.
std::string Field(LPCSTR line, int n) {
    std::string out;
    if (line) setupinf::InfField(line, n, out);
    return out;
}

// Swaps the last character for '_', the usual naming of a compressed file: "SAMPLE.DRV" becomes
// "SAMPLE.DR_". An empty name is left alone, since back() on it would be undefined.
std::string Underscored(std::string name) {
    if (!name.empty()) name.back() = '_';
    return name;
}

// The part after the last dot, without the dot; a name with no dot yields an empty string.
std::string Extension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The key is the prefix, then the disk counter and the position as two digits each: prefix "File",
// counter 1 and position 3 give "File0103".
void WriteInstallKey(const char* prefix, int position, const std::string& value) {
    const char* ini = I().private_ini.c_str();
    char key[32];
    // A later step copies its records from position 0 again (the demo file
    // after the driver's files on the same disk): a key that records another
    // file keeps it, and this file takes the next free number, so the
    // uninstall still finds every file the installation copied.
    const bool keep_others = std::strcmp(prefix, "File") == 0;
    for (int p = position; p < 100; ++p) {
        wsprintf(key, "%s%02d%02d", prefix, I().disk_counter, p);
        // Prefixes other than "File" are written straight to their own position, replacing what
        // the key held.
        if (!keep_others) break;
        char held[300] = {};
        // The empty default makes an absent key read as free. The comparison ignores case, so
        // copying the same file again reuses its key instead of taking a second one.
        GetPrivateProfileString("Install", key, "", held, sizeof held, ini);
        if (held[0] == '\0' || lstrcmpi(held, value.c_str()) == 0) break;
    }
    WritePrivateProfileString("Install", key, value.c_str(), ini);
}

bool IsDirectory(const std::string& path) {
    const auto r = dospath::resolve(path);
    return r.error == 0 && r.exists && r.is_dir;
}

// The disk's file of a record in a directory, plain then in its '_' form.
std::string FindSource(const std::string& dir, const std::string& name) {
    // The plain name wins when both forms are on the disk. An empty result means neither exists,
    // and callers test for that.
    if (FileExists(dir + "\\" + name)) return dir + "\\" + name;
    const std::string u = dir + "\\" + Underscored(name);
    return FileExists(u) ? u : std::string();
}

// Where step c looks: the chosen directory when there is one, else the driver path.
std::string LocateDiskFile(const CopyFileRecord& r) {
    Installer& s = I();
    const std::string name = r.szName;
    // A record of this type is looked for first in the language's subdirectory of the driver path.
    // When it is not there, the search falls through to the common directory below.
    if (setupinf::record_type(r) == setupinf::kTypeLanguageDir) {
        std::string f = FindSource(s.driver_path + "\\" + s.language_code, name);
        if (!f.empty()) return f;
    }
    return FindSource(s.chosen_source.empty() ? s.driver_path : s.chosen_source, name);
}

bool SelectDriveLoop(HWND hwnd, const std::string& tag, int disk);

// ZANDRIS gives the focus back to the copy dialog after each disk question.
void RefocusCopyDialog() {
    // Decided at compile time. The handle is zero when no copy dialog is open, and then the focus
    // stays where it is.
    if constexpr (kRefocusCopyDialog) {
        if (I().copy_dialog != 0) SetFocus(I().copy_dialog);
    }
}

// Makes disk n available: 1, or 0 when the run stops.
int ChangeDisk(HWND hwnd, int disk) {
    Installer& s = I();
    char section[16];
    wsprintf(section, "DISK%d", disk);
    // The section's line describes the disk: field 1 is the label shown to the user, field 2 the
    // tag, a file whose presence proves that the disk is in.
    LPSTR line = setupinf::FindInfSection(s.inf_text, section);
    if (line == nullptr) return 0;
    const std::string tag = Field(line, 2);
    // The tag gets appended to directory names below, so it must be a bare file name; anything
    // else is reported and ends the run.
    if (!setupinf::IsPlainFileName(tag.c_str())) {
        setupinf::ReportInfError(hwnd, section);
        return 0;
    }
    // Disks laid out as numbered directories need no question: from C:\KIT1 the next one tried is
    // C:\KIT2. The digit stops at 8 because adding one to '9' would give ':'.
    auto ends_in_digit = [](const std::string& p) { return !p.empty() && p.back() >= '1' && p.back() <= '8'; };
    // Setting bit 0x20 lowers the drive letter, so "A:" and "a:" both match. Paths on drive A skip
    // the directory stepping.
    const bool on_a = s.source_path.size() >= 2 && (s.source_path[0] | 0x20) == 'a' && s.source_path[1] == ':';
    if (!on_a && ends_in_digit(s.source_path) && ends_in_digit(s.driver_path)) {
        std::string next = s.source_path;
        next.back() = static_cast<char>(next.back() + 1);
        // Both paths move on together, and only if the tag is really there; otherwise they stay as
        // they were and the user is asked.
        if (FileExists(next + "\\" + tag)) {
            s.source_path = next;
            s.driver_path.back() = static_cast<char>(s.driver_path.back() + 1);
        }
    }
    if (!FileExists(s.source_path + "\\" + tag)) {
        MessageBeep(0);
        // The prompt names the disk.
        std::string label = Field(line, 1);
        // For a language other than 0 the label's leading word is replaced, and the text from the
        // character before '#' is kept: "Disk #2" with language 2 becomes "diskette #2". A label
        // without '#' is appended whole. The clamp keeps the index inside the table.
        if (s.language != 0) {
            static constexpr const char* kWord[] = {"", "disquette", "diskette", "diskette", "disketten", "disketten"};
            const auto hash = label.find('#');
            label = std::string(kWord[std::clamp(s.language, 0, 5)]) +
                    (hash == std::string::npos ? label : label.substr(hash == 0 ? 0 : hash - 1));
        }
        Box(hwnd, LoadLangString(kTxtInsert) + label + LoadLangString(kTxtIntoDrive), kTxtCaption, MB_OK);
        RefocusCopyDialog();
        // Reset before the question, so that SelectDriveLoop proposes drive A unless the user has
        // already chosen a directory. When a disk is found, the loop overwrites both paths.
        s.source_path = "A:\\";
        s.driver_path = "A:\\";
        const bool found = SelectDriveLoop(hwnd, tag, disk);
        RefocusCopyDialog();
        if (!found) return 0;
    }
    // The counter is part of the keys WriteInstallKey builds, so it must advance before files of
    // the new disk are recorded. current_disk spares the following records of the same disk
    // another change.
    ++s.disk_counter;
    s.current_disk = disk;
    return 1;
}

// ---- SELECTDRIVE ----------------------------------------------------------------

struct SelectDriveArgs {
    std::string tag;
    int disk = 0;
    std::string proposal;
    std::string entered;
};
// Carries the arguments into SelectDrvProc, which dereferences it on every message. It must
// therefore be set before DialogBox and stay valid until that call returns.
SelectDriveArgs* g_select = nullptr;

// Ends with 1 after storing an existing directory in the arguments, or with 0 on Cancel. It
// doesn't look for the tag file; SelectDriveLoop does that with the path it gets back.
BOOL16 SelectDrvProc(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    SelectDriveArgs& a = *g_select;
    // A tag ending in "tt_", the underscored form of a TrueType file, switches the dialog to the
    // wording for fonts.
    const bool fonts = lstrcmpi(Extension(a.tag).c_str(), "tt_") == 0;
    switch (msg) {
        case WM_INITDIALOG: {
            PlaceDialog(dlg);
            // The limit of 260 characters fits the 262-byte buffer read on OK, terminator
            // included.
            SendDlgItemMessage(dlg, 650, EM_LIMITTEXT, 260, 0);
            SetWindowText(dlg, LoadLangString(fonts ? kTxtFontsCaption : kTxtCaption).c_str());
            SetDlgItemText(dlg, 153, LoadLangString(fonts ? 227 : 236).c_str());
            char text[300];
            wsprintf(text, LoadLangString(228).c_str(), a.disk);
            SetDlgItemText(dlg, 154, text);
            SetDlgItemText(dlg, 155, LoadLangString(229).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, IDCANCEL, LoadLangString(kTxtCancel).c_str());
            SetDlgItemText(dlg, 650, a.proposal.c_str());
            return TRUE;
        }
        case WM_COMMAND:
            if (wParam == IDOK) {
                char text[262] = {};
                GetDlgItemText(dlg, 650, text, sizeof text);
                std::string path = text;
                // Asks for a full path with drive and root, so "A:" is refused while "A:\" passes
                // if the drive can be read. After the message the dialog stays open for another
                // try.
                if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || !IsDirectory(path)) {
                    Box(dlg, LoadLangString(kTxtPathMissing), kTxtNote, MB_OK | MB_ICONEXCLAMATION);
                    return TRUE;
                }
                a.entered = path;
                EndDialog(dlg, 1);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dlg, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// Repeats the question until the tag file is found or the user cancels. Drive A is tried first
// without asking, so a disk that is already in shows no dialog.
bool SelectDriveLoop(HWND hwnd, const std::string& tag, int disk) {
    Installer& s = I();
    const std::string old = s.chosen_source.empty() ? s.source_path : s.chosen_source;
    SelectDriveArgs a{tag, disk, "A:\\", {}};
    std::string trying = "A:\\";
    bool first = true;
    // A root such as "A:\" already ends in a backslash; other paths need one before the tag.
    while (!FileExists((trying.back() == '\\' ? trying : trying + "\\") + tag)) {
        // The first failure is the silent look at drive A, so the error message waits until a path
        // typed by the user has failed.
        if (!first) {
            const bool fonts = lstrcmpi(Extension(tag).c_str(), "tt_") == 0;
            Box(hwnd, LoadLangString(fonts ? kTxtFontFileMissing : kTxtFileNotFound), kTxtNote, MB_OK | MB_ICONEXCLAMATION);
            RefocusCopyDialog();
        }
        // The first proposal is the directory in use before the question, later ones are the
        // user's last entry, ready to be corrected.
        a.proposal = first ? old : trying;
        if (a.proposal.size() > 3 && a.proposal.back() == '\\') a.proposal.pop_back();
        first = false;
        g_select = &a;
        const INT16 r = DialogBox(s.instance, "SELECTDRIVE", hwnd, &SelectDrvProc);
        g_select = nullptr;
        RefocusCopyDialog();
        if (r != 1) return false;
        // Trailing backslashes are trimmed, but never below three characters: "C:\KIT\" becomes
        // "C:\KIT", while "A:\" stays, because "A:" alone would mean the current directory of that
        // drive.
        trying = a.entered;
        while (trying.size() > 3 && trying.back() == '\\') trying.pop_back();
    }
    if (trying.size() > 3 && trying.back() == '\\') trying.pop_back();
    // All three must agree: LocateDiskFile prefers chosen_source, language files are searched
    // under driver_path, and ChangeDisk looks for the next disk from source_path.
    s.source_path = s.driver_path = s.chosen_source = trying;
    return true;
}

// ---- VER_CHECK ------------------------------------------------------------------

std::string VersionText(const std::string& path) {
    // Reads the fixed version block of a file. Each failure, including a file with no version
    // resource, gives an empty string, so the caller's text simply lacks the version.
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfo(path.c_str(), handle, size, block.data())) return {};
    void* value = nullptr;
    UINT16 len = 0;
    // "\\" selects the root block. The length is checked because the result is read as a whole
    // VS_FIXEDFILEINFO.
    if (!VerQueryValue(block.data(), "\\", &value, &len) || len < sizeof(VS_FIXEDFILEINFO)) return {};
    const auto* fi = static_cast<const VS_FIXEDFILEINFO*>(value);
    char text[64];
    // The short form prints the two words of the low half. The long form has no dot before its
    // third number, so 3, 1 and 0 read as "3.10".
    if (I().short_versions)
        wsprintf(text, "%d.%d", static_cast<int>(HIWORD(fi->dwFileVersionLS)), static_cast<int>(LOWORD(fi->dwFileVersionLS)));
    else
        wsprintf(text, "%d.%d%d", static_cast<int>(HIWORD(fi->dwFileVersionMS)), static_cast<int>(LOWORD(fi->dwFileVersionMS)),
                 static_cast<int>(HIWORD(fi->dwFileVersionLS)));
    return LoadLangString(kTxtVer) + text;
}

// Zero stands for a file that doesn't resolve or exist, and so compares as older than any real
// time.
filetime::Ticks WriteTime(const std::string& path) {
    const auto r = dospath::resolve(path);
    return r.error == 0 && r.exists ? filetime::of_host(r.host) : 0;
}

// "ddd MMM d " " " "HH':'mm':'ss" " " "yyyy" of a file time, in local time.
std::string TimeText(filetime::Ticks t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // FILETIME holds the 64-bit count as two 32-bit halves. It has to be converted to local time
    // before it is broken into fields, or the hours shown would be UTC.
    FILETIME utc{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)}, local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
    char text[64];
    // wMonth runs from 1 to 12, and adding 11 modulo 12 turns it into an index: 1 gives 0 (Jan),
    // 12 gives 11 (Dec). The modulo also keeps an odd value inside the table.
    wsprintf(text, "%s %s %d  %02d:%02d:%02d %d", kDays[st.wDayOfWeek % 7], kMonths[(st.wMonth + 11) % 12],
             static_cast<int>(st.wDay), static_cast<int>(st.wHour), static_cast<int>(st.wMinute),
             static_cast<int>(st.wSecond), static_cast<int>(st.wYear));
    return text;
}

// Filled by CheckFileVersion just before it opens the VER_CHECK dialog, which reads it while
// initialising.
std::string g_ver_text;

// ZANDRIS: the same text built by hand from the file's DOS date and time
// (local already), with English names; Windows 3.1 has no locale formatting.
std::string DosTimeText(const std::string& path) {
    dos::DTA dta{};
    // A nonzero result means no matching file, and the empty string lets the caller leave the date
    // out.
    if (dos::find_first(&dta, path.c_str(), 0) != 0) return {};
    const WORD date = dta.date, time = dta.time;
    return DosDateTimeText(date, time);
}

// Shows the prepared text and ends with the id of the button pressed, which CheckFileVersion
// compares with IDOK.
BOOL16 VerCheck(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetWindowText(dlg, LoadLangString(kTxtVersionCheck).c_str());
            SetDlgItemText(dlg, 120, g_ver_text.c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, IDCANCEL, LoadLangString(kTxtCancel).c_str());
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK || wParam == IDCANCEL) {
                EndDialog(dlg, static_cast<INT16>(wParam));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// Unpacks the two 16-bit words of a DOS directory entry and works out the weekday itself, since
// DOS doesn't store it.
std::string DosDateTimeText(WORD date, WORD time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The date packs the year since 1980 in the top 7 bits, the month in 4 and the day in 5:
    // 0x1C61 is 14, 3 and 1, so 1 March 1994.
    const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
    // The month field can hold 0 and 13 to 15, which would index outside both month tables. Such a
    // date yields an empty string.
    if (month < 1 || month > 12 || day < 1) return {};
    // Day of the week of the Gregorian date (0 = Sunday).
    static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, which puts the leap day at the end of the
    // counted year.
    const int y = month < 3 ? year - 1 : year;
    // For 1 March 1994 the sum is 1994 + 498 - 19 + 4 + 2 + 1 = 2480, which leaves 2 modulo 7:
    // Tuesday.
    const int weekday = (y + y / 4 - y / 100 + y / 400 + kMonthOffset[month - 1] + day) % 7;
    char text[64];
    // The hour is in the top 5 bits, the minute in the next 6, and the seconds are stored in steps
    // of two, hence the doubling. 0x6000 is 12:00:00.
    wsprintf(text, "%s %s %d  %02d:%02d:%02d %d", kDays[weekday], kMonths[month - 1], day, time >> 11,
             (time >> 5) & 63, (time & 31) * 2, year);
    return text;
}

// Builds one message that sets the installed file against the disk's file, each described by its
// date and then its version. A part that can't be read is left out.
std::string VerCheckText(const std::string& name, const std::string& installed, const std::string& disk) {
    auto describe = [](const std::string& path) {
        std::string out;
        if constexpr (kZandris) {
            if (const std::string t = DosTimeText(path); !t.empty()) out += t + "\n ";
        } else if (const auto t = WriteTime(path); t != 0) {
            out += TimeText(t) + "\n ";
        }
        return out + VersionText(path);
    };
    std::string text = "      " + name + LoadLangString(kTxtExists) + describe(installed) + LoadLangString(kTxtWith) +
                       describe(disk);
    // Language 2 needs closing words after the second description, so they can't be part of the
    // text in the middle.
    if (I().language == 2) text += LoadLangString(kTxtGermanTail);
    return text + "\n\n";
}

// Strictly later: files with equal times are replaced without a question, and so is an installed
// file whose time can't be read.
bool IsInstalledFileNewer(const std::string& installed, const std::string& disk) {
    return WriteTime(installed) > WriteTime(disk);
}

// Returns 1 when the file may be copied and 0 when the user keeps the installed one. It asks only
// if the record carries the date flag and the installed file is newer.
int CheckFileVersion(HWND hwnd, int position) {
    Installer& s = I();
    CopyFileRecord& r = s.reader.files[static_cast<std::size_t>(position)];
    if (!setupinf::date_flag(r)) return 1;
    const std::string disk = LocateDiskFile(r);
    // A file of a disk that is not in yet keeps its flag: it is checked once
    // its disk is in.
    if (disk.empty()) return 1;
    // Cleared once the disk's file has been found, so a later call for the same record doesn't ask
    // again.
    setupinf::clear_date_flag(r);
    const std::string installed = s.system_dir + "\\" + r.szName;
    if (!FileExists(installed) || !IsInstalledFileNewer(installed, disk)) return 1;
    g_ver_text = VerCheckText(r.szName, installed, disk);
    return DialogBox(s.instance, "VER_CHECK", hwnd, &VerCheck) == IDOK ? 1 : 0;
}

// Groups the records by disk digit, so that CopyFileList meets each disk's files in one run.
// Within a disk the records keep their order.
void SortRecordsByDisk() {
    auto& files = I().reader.files;
    const int count = setupinf::FileRecordCount();
    // The records are copied aside first, because the loop writes into the same array it takes
    // them from.
    std::vector<CopyFileRecord> aside(files.begin(), files.begin() + count);
    std::size_t out = 0;
    for (char d = '1'; d <= '9'; ++d)
        for (const auto& r : aside)
            if (r.cDisk == d) files[out++] = r;
    // Records whose disk is not '1' to '9' are not carried over. Clearing the tail keeps leftovers
    // of the old order from appearing twice.
    for (std::size_t i = out; i < files.size(); ++i) files[i] = {};
}

// Returns 1 if the drive has the needed space and, when write_test is set, accepts a new file.
// Otherwise it tells the user why and returns 0.
int CheckDiskSpace(HWND hwnd, bool write_test, int selector) {
    Installer& s = I();
    const std::string& base = selector == 1 ? s.font_path : s.windows_dir;
    // Clearing bit 0x20 makes the letter upper case, which the subtraction below relies on. An
    // empty path falls back to drive C.
    const char letter = static_cast<char>(base.empty() ? 'C' : base[0] & ~0x20);
    const std::string drive(1, letter);
    // Makes an unready drive come back as a failed call instead of a system error box. The
    // previous mode is put back at the end, which every branch reaches.
    const UINT16 previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    // DOS numbers drives from 1 here, so 'C' becomes 3; 0 would mean the current drive.
    const dos::DiskFree f = dos::get_disk_free(static_cast<BYTE>(letter - 'A' + 1));
    int result = 1;
    // DOS reports an invalid drive with 0xFFFF in AX. On success AX is sectors per cluster, BX
    // free clusters and CX bytes per sector: 4 x 2000 x 512 bytes are 4000 KB.
    if (f.ax == 0xFFFF) {
        Box(hwnd, LoadLangString(kTxtDrive) + drive + LoadLangString(kTxtInvalidDrive), kTxtWarning, MB_OK | MB_ICONSTOP);
        result = 0;
    } else {
        // 64 bits: a large drive's product would wrap.
        const std::uint64_t free_kb = std::uint64_t{f.bx} * f.ax * f.cx / 1024;
        // Text that is empty or doesn't start with a number converts to 0, and then the space test
        // passes.
        const std::uint64_t needed = std::strtoull(s.needed_kb.c_str(), nullptr, 10);
        if (free_kb < needed) {
            Box(hwnd, LoadLangString(kTxtNeeds) + s.needed_kb + LoadLangString(kTxtNeedsTail), kTxtWarning,
                MB_OK | MB_ICONEXCLAMATION);
            result = 0;
        } else if (write_test) {
            // Free space says nothing about write protection, so a small file is created and
            // removed again to find out.
            const std::string probe = base + "\\TEMP$$$$.$$$";
            const HFILE h = _lcreat(probe.c_str(), 0);
            if (h == HFILE_ERROR) {
                Box(hwnd, LoadLangString(kTxtDrive) + drive + LoadLangString(kTxtReadOnlyDrive), kTxtWarning,
                    MB_OK | MB_ICONSTOP);
                result = 0;
            } else {
                _lclose(h);
                dos::delete_file(probe.c_str());
            }
        }
    }
    SetErrorMode(previous);
    return result;
}

// Creates each missing level of a path in turn. It returns 0 for a path without drive and root, or
// at the first level that can't be made; levels made before that remain.
int CreatePathDirectories(HWND, const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return 0;
    std::string at = path.substr(0, 2);
    // Starts behind "C:\" and adds one part per round: for C:\WINDOWS\SYSTEM it checks C:\WINDOWS,
    // then C:\WINDOWS\SYSTEM.
    std::size_t pos = 3;
    while (pos <= path.size()) {
        const auto next = path.find('\\', pos);
        const std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Doubled or trailing backslashes give empty parts, which are passed over. A bare root
        // therefore succeeds without creating a thing.
        if (!part.empty()) {
            at += "\\" + part;
            if (!IsDirectory(at) && dos::make_directory(at.c_str()) != 0) return 0;
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return 1;
}

// ---- the list -------------------------------------------------------------------

namespace {


// LZCopy expands a compressed source and copies a plain one as it is, so both forms FindSource
// returns go through here.
bool CopyOne(const std::string& source, const std::string& target) {
    OFSTRUCT of{};
    const HFILE in = LZOpenFile(source.c_str(), &of, OF_READ);
    // LZOpenFile reports errors as negative values, and there are several, so the sign is tested
    // rather than one constant.
    if (in < 0) return false;
    const HFILE out = _lcreat(target.c_str(), 0);
    if (out == HFILE_ERROR) {
        LZClose(in);
        return false;
    }
    const LONG n = LZCopy(in, out);
    _lclose(out);
    LZClose(in);
    // A negative count is an LZEXPAND error code. The half-written target is removed, which works
    // because both handles are already closed.
    if (n < 0) {
        dos::delete_file(target.c_str());
        return false;
    }
    return true;
}

std::string g_confirm_name;
// True when another TrueType record comes later in the list. Without one, the button that stops
// further questions has no use and is greyed.
bool g_font_follows = false;

// The button id is the answer CopyFileList acts on: 1 replaces the font, 1004 replaces it and
// stops asking, 4 keeps the existing file and 2 cancels.
BOOL16 ConfirmDlgProc(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetWindowText(dlg, LoadLangString(223).c_str());
            SetDlgItemText(dlg, 2106, g_confirm_name.c_str());
            SetDlgItemText(dlg, 149, LoadLangString(218).c_str());
            SetDlgItemText(dlg, 150, LoadLangString(219).c_str());
            SetDlgItemText(dlg, 1, LoadLangString(220).c_str());
            SetDlgItemText(dlg, 1004, LoadLangString(221).c_str());
            SetDlgItemText(dlg, 4, LoadLangString(222).c_str());
            SetDlgItemText(dlg, 2, LoadLangString(kTxtCancel).c_str());
            EnableWindow(GetDlgItem(dlg, 1004), g_font_follows);
            return TRUE;
        case WM_COMMAND:
            if (wParam == 1 || wParam == 1004 || wParam == 4 || wParam == 2) {
                EndDialog(dlg, static_cast<INT16>(wParam));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

void CopyProgressCallback(HWND hwnd, int kind, int value, LPCSTR name) {
    Installer& s = I();
    // Static because kind 5 saves the error mode in one call and kind 6 restores it in another.
    // The two must come as a pair, in that order.
    static UINT16 saved_mode = 0;
    switch (kind) {
        case 1: {
            char text[300];
            wsprintf(text, LoadLangString(kTxtFailed).c_str(), s.reader.driver_name.c_str());
            Box(hwnd, text, kTxtCaption, MB_OK);
            break;
        }
        case 2:
            // Message 4 makes the name bar draw current_file at once, so that field has to be set
            // before this call.
            if (value == 0 && s.name_bar) SendMessage(s.name_bar, 4, 0, 0);
            // Moves the bar on by one file; its range was set to the number of records to copy.
            if (value == 100 && s.progress) SendMessage(s.progress, WM_USER + 4, 1, 0);
            break;
        case 4: break;
        case 5: saved_mode = SetErrorMode(SEM_FAILCRITICALERRORS); break;
        case 6: SetErrorMode(saved_mode); break;
        case 7: Box(hwnd, LoadLangString(kTxtNotFound), kTxtCaption, MB_OK); break;
        default: break;
    }
    (void)name;
}

// Works through the sorted records: change disk, check the date, find source and target, settle
// questions, record, copy, register. Returns 1 when the list is done and 0 when it stops early.
// Files already copied stay in place.
int CopyFileList(HWND hwnd, bool with_callback) {
    Installer& s = I();
    auto& files = s.reader.files;
    auto callback = [&](int kind, int value) {
        if (with_callback) CopyProgressCallback(hwnd, kind, value, s.current_file.c_str());
    };
    const int count = std::min(setupinf::FileRecordCount(), setupinf::kMaxFileRecords);
    int work = 0;
    // Counts the records not marked as skipped; the bar is scaled to that number.
    for (int i = 0; i < count; ++i)
        if (setupinf::record_type(files[static_cast<std::size_t>(i)]) != setupinf::kTypeSkip) ++work;
    if (s.progress) SendMessage(s.progress, WM_USER, static_cast<WPARAM>(work), 0);
    callback(5, 0);
    const char* next_target = nullptr;
    // The block holds names one after another, each ended by a zero byte, with an empty name as
    // the end. It stays locked while next_target points into it.
    if (s.reader.target_names) next_target = static_cast<const char*>(LocalLock(s.reader.target_names));
    int result = 1;
    // Two ways to stop: with true the main window is sent the finish message and finish_posted
    // notes it; with false the state becomes failed.
    auto stop = [&](bool post) {
        result = 0;
        if (post) {
            PostMessage(s.main, kMsgFinish, 0, 0);
            s.finish_posted = true;
        } else {
            s.state = kFailed;
        }
    };

    for (int i = 0; i < count && result; ++i) {
        CopyFileRecord& r = files[static_cast<std::size_t>(i)];
        const char type = setupinf::record_type(r);
        // Other types outside the known range are passed over as well.
        if (type == setupinf::kTypeSkip || type > kLastRecordType || type < setupinf::kTypeSkip) continue;
        const int disk = r.cDisk - '0';
        if (disk != s.current_disk) {
            // cDisk is a character; anything but '1' to '9' ends the run before a disk is asked
            // for.
            if (disk < 1 || disk > 9 || !ChangeDisk(hwnd, disk)) {
                stop(true);
                break;
            }
        }
        // Comes after the disk change, because the check needs the disk's file. A file the user
        // keeps is marked as skipped, so it isn't offered again.
        if (setupinf::date_flag(r) && !CheckFileVersion(hwnd, i)) {
            setupinf::set_record_type(r, setupinf::kTypeSkip);
            continue;
        }
        const std::string name = r.szName;
        const std::string source = LocateDiskFile(r);
        if (source.empty()) {
            stop(false);
            break;
        }
        std::string dir = s.system_dir;
        if (type == setupinf::kTypeTrueType) dir = s.font_path;
        else if (type == setupinf::kTypeProfile && !s.icm_dir.empty()) dir = s.icm_dir;
        // A driver of this type is loaded from SYSTEM.INI at startup, so it is entered there and
        // Windows has to be restarted.
        if (type == setupinf::kTypeVxd) {
            AddSystemIniDevice(hwnd, name);
            s.state = kRestart;
        }
        if (!CreatePathDirectories(hwnd, dir)) {
            stop(false);
            break;
        }
        std::string target_name = name;
        // Renamed records take the next name from the block, so the block's order must match the
        // list. When it runs out, the record keeps its own name.
        if (type == setupinf::kTypeRenamed && next_target && *next_target) {
            target_name = next_target;
            next_target += std::strlen(next_target) + 1;
        }
        const std::string target = dir + "\\" + target_name;
        // The backup has to be made before the probe below, which would already empty the existing
        // file.
        if (type == setupinf::kTypeVxd) {
            std::string backup;
            MakeNumberedBackup(target, backup);
            WriteInstallKey("BFile", i, backup);
        }

        std::string face;
        // A TrueType record has its face name in the szName of the record behind it. The last
        // record has none and leaves the face empty.
        if (type == setupinf::kTypeTrueType && i + 1 < count) face = files[static_cast<std::size_t>(i + 1)].szName;
        if (type == setupinf::kTypeTrueType && kFontRegistry) {
            // 1 means the face is already registered: OK leaves it and goes on with the next
            // record, Cancel ends the run. A negative result ends it too.
            const int found = FontRegistryLookup(face + " (TrueType)");
            if (found == 1) {
                char text[400];
                wsprintf(text, LoadLangString(kTxtFontInstalled).c_str(), (face + " (TrueType)").c_str());
                if (Box(hwnd, text, kTxtNote, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) continue;
                stop(true);
                break;
            }
            if (found < 0) {
                stop(true);
                break;
            }
            if (s.ask_replace && FileExists(target)) {
                g_confirm_name = target_name;
                g_font_follows = false;
                for (int k = i + 1; k < count; ++k)
                    g_font_follows |= setupinf::record_type(files[static_cast<std::size_t>(k)]) == setupinf::kTypeTrueType;
                INT16 answer;
                // Cancel must be confirmed; if the user takes it back, the same dialog opens
                // again.
                for (;;) {
                    answer = DialogBox(s.instance, "CONFIRMDLG", hwnd, &ConfirmDlgProc);
                    if (answer != 2) break;
                    if (ConfirmCancel(hwnd) == IDYES) break;
                }
                if (answer == 2) {
                    stop(true);
                    break;
                }
                // Replaces this font and suppresses the question for the rest of the run.
                if (answer == 1004) s.ask_replace = false;
                if (answer == 4) {
                    // The kept file isn't copied, but outside the default font directory it is
                    // still registered under its full path.
                    if (!s.default_font_dir) RegisterFont(target, face);
                    continue;
                }
            }
        }

        // Creating the target shows that it can be written before it is recorded. This truncates
        // an existing file, so every question and backup must come first.
        const HFILE probe = _lcreat(target.c_str(), 0);
        if (probe == HFILE_ERROR) {
            stop(false);
            break;
        }
        _lclose(probe);
        // Written before the copy, so the private INI already names the file while it is being
        // expanded.
        WriteInstallKey("File", i, target);
        // TextBarProc draws exactly 40 characters, so longer names are cut to that.
        s.current_file = target_name.size() > 40 ? target_name.substr(0, 40) : target_name;
        callback(2, 0);
        callback(2, 100);
        if (!CopyOne(source, target)) {
            dos::delete_file(target.c_str());
            stop(false);
            break;
        }
        // Registration waits until the file is complete, since it is the finished target that is
        // handed over.
        if (type == setupinf::kTypeTrueType) RegisterFont(target, face);
        if (type == setupinf::kTypeProfile && kColourProfiles) RegisterProfile(target);
    }
    // Every way out of the loop is a break or its normal end, so the unlock and the restored error
    // mode below are always reached.
    if (next_target) LocalUnlock(s.reader.target_names);
    callback(6, 0);
    return result;
}

// ---- the copy dialog and its bars --------------------------------------------------

namespace {

BOOL16 Going(HWND dlg, UINT16 msg, UINT16, LPARAM) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG: {
            PlaceDialog(dlg);
            RECT rc{};
            GetClientRect(dlg, &rc);
            const INT w = rc.right, h = rc.bottom;
            // The bar takes four fifths of the width, centred, and a fifth of the height. A client
            // area of 300 x 150 gives a 240 x 30 bar at x 30, y 66.
            const INT bw = w * 4 / 5, bh = h / 5;
            s.progress = CreateWindow("probar", "", WS_CHILD | WS_VISIBLE, (w - bw) / 2, (h - bh) / 3 * 5 / 3, bw, bh, dlg,
                                      0, s.instance, nullptr);
            // A starting range of 100 at position 0; CopyFileList replaces the range with its own
            // count.
            SendMessage(s.progress, WM_USER, 100, 0);
            SendMessage(s.progress, WM_USER + 2, 0, 0);
            s.name_bar = CreateWindow("text", "", WS_CHILD | WS_VISIBLE, 0, 0, w, h / 3, dlg, 0, s.instance, nullptr);
            // The name bar's window procedure answers this message by showing itself without
            // taking the activation.
            SendMessage(s.name_bar, WM_ACTIVATE, 1, 0);
            if (s.mode == 1) SetWindowText(dlg, (LoadLangString(kTxtDeleting) + "...").c_str());
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

// Disabling the main window makes this modeless dialog behave like a modal one while the copy code
// keeps running. CloseCopyProgress must follow, or the main window stays disabled.
void OpenCopyProgress(HWND main) {
    Installer& s = I();
    EnableWindow(main, FALSE);
    s.bold = CreateFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    s.copy_dialog = CreateDialog(s.instance, "COPYING", main, &Going);
}

void CloseCopyProgress(HWND main) {
    Installer& s = I();
    // Enabled before the dialog is destroyed; otherwise Windows could hand the activation to
    // another application's window.
    EnableWindow(main, TRUE);
    if (s.copy_dialog) DestroyWindow(s.copy_dialog);
    // The bars are children and go with the dialog. Zeroed handles make CopyFileList and the
    // callback skip their messages.
    s.copy_dialog = s.progress = s.name_bar = 0;
    // Deleted after the windows are gone, as the name bar draws with this font.
    if (s.bold) DeleteObject(s.bold);
    s.bold = 0;
}

ProgressFill ProgressBarFill(int range, int position, int inner_right) {
    ProgressFill f;
    // Avoids a division by zero for an empty list. As a result, position 0 of range 0 shows 0% and
    // isn't full.
    if (range == 0) range = 1;
    f.full = position == range;
    // 32 bits: 140 x 250 overflows the 16-bit product.
    const std::int32_t fill = static_cast<std::int32_t>(position) * inner_right / range + 1;
    // The added pixel is capped at the inner width: position 1 of 4 over 200 pixels gives 51, and
    // position 4 gives 201, cut to 200.
    f.width = std::min(fill, static_cast<std::int32_t>(inner_right));
    char text[16];
    wsprintf(text, "%3d%%", static_cast<int>(static_cast<std::int32_t>(position) * 100 / range));
    f.text = text;
    return f;
}

namespace {

// Keeps its state in the window's extra bytes, range in word 0 and position in word 2. WM_USER
// sets the range, WM_USER + 2 the position, and WM_USER + 4 adds to the position.
LRESULT ProBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            SetWindowWord(hwnd, 0, 100);
            SetWindowWord(hwnd, 2, 0);
            return 0;
        case WM_USER:
            SetWindowWord(hwnd, 0, static_cast<WORD>(wParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            return 0;
        case WM_USER + 2:
            SetWindowWord(hwnd, 2, static_cast<WORD>(wParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            return 0;
        case WM_USER + 4:
            SetWindowWord(hwnd, 2, static_cast<WORD>(GetWindowWord(hwnd, 2) + wParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            // UpdateWindow paints inside the SendMessage call, so the bar moves although the copy
            // loop isn't fetching messages at that moment.
            UpdateWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(hwnd, &ps);
            if (dc) {
                RECT rc{};
                GetClientRect(hwnd, &rc);
                const GRECT frame{0, 0, static_cast<INT16>(rc.right), static_cast<INT16>(rc.bottom)};
                FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                // The inner width leaves out one pixel on each side for the black frame.
                const ProgressFill f = ProgressBarFill(GetWindowWord(hwnd, 0), GetWindowWord(hwnd, 2), rc.right - 2);
                // The two rectangles meet at 1 + width. The same text is drawn at the same spot
                // into both with swapped colours, each clipped to its part, so the digits change
                // colour exactly at the edge of the fill.
                const GRECT done{1, 1, static_cast<INT16>(1 + f.width), static_cast<INT16>(rc.bottom - 1)};
                const GRECT rest{static_cast<INT16>(1 + f.width), 1, static_cast<INT16>(rc.right - 1),
                                 static_cast<INT16>(rc.bottom - 1)};
                const INT16 x = static_cast<INT16>(rc.right / 2 - 12), y = static_cast<INT16>(rc.bottom / 2 - 6);
                SetTextColor(dc, RGB(255, 255, 255));
                SetBkColor(dc, RGB(0, 0, 255));
                ExtTextOut(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &done, f.text.c_str(), static_cast<INT16>(f.text.size()), nullptr);
                SetTextColor(dc, RGB(0, 0, 255));
                SetBkColor(dc, RGB(255, 255, 255));
                ExtTextOut(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &rest, f.text.c_str(), static_cast<INT16>(f.text.size()), nullptr);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Draws the action word and the current file name. Message 4 does so immediately on a plain device
// context; WM_PAINT redraws the same when the window is uncovered.
LRESULT TextBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_PAINT:
        case 4: {
            PAINTSTRUCT ps;
            const HDC dc = msg == WM_PAINT ? BeginPaint(hwnd, &ps) : GetDC(hwnd);
            if (dc) {
                const std::string word = LoadLangString(s.mode == 1 ? kTxtDeleting : kTxtCopying);
                std::string name = s.current_file;
                // Filled with blanks to the fixed 40 characters passed to TextOut, so a short name
                // also paints background behind itself.
                name.resize(40, ' ');
                const HGDIOBJ old = s.bold ? SelectObject(dc, s.bold) : 0;
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                TextOut(dc, 40, 20, word.c_str(), static_cast<INT16>(word.size()));
                // The name starts 8 pixels per character of the word further right: a word of 7
                // letters puts it at 96.
                TextOut(dc, static_cast<INT16>(40 + 8 * word.size()), 20, name.c_str(), 40);
                if (old) SelectObject(dc, old);
            }
            // Each way of getting the device context has its own release; only EndPaint belongs to
            // BeginPaint.
            if (msg == WM_PAINT) EndPaint(hwnd, &ps);
            else ReleaseDC(hwnd, dc);
            return 0;
        }
        case WM_ACTIVATE: ShowWindow(hwnd, SW_SHOWNA); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Dispatches the messages waiting in the queue so the windows keep responding, then returns TRUE,
// the answer that lets a print job go on.
BOOL16 AbortProc() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return TRUE;
}

// Has to run before OpenCopyProgress, whose dialog creates windows of both classes.
void RegisterCopyClasses(HINSTANCE instance) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    // Four bytes hold the two words ProBarProc keeps for range and position.
    wc.cbWndExtra = 4;
    wc.lpfnWndProc = &ProBarProc;
    wc.lpszClassName = "probar";
    RegisterClass(&wc);
    // The structure is reused: the second class differs only in window procedure and name, and
    // gets the same extra bytes.
    wc.lpfnWndProc = &TextBarProc;
    wc.lpszClassName = "text";
    RegisterClass(&wc);
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
