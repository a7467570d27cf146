// SYSTEM.INI and WIN.INI edits of the installers: every change is preceded by
// a numbered backup (.B00 to .B99) and rewritten from that backup as text, so
// comments, order, foreign lines and line endings stay as the user had them.
// The new text goes to a temporary file in the same directory that replaces
// the INI only once it is whole; a failure leaves the old INI.
#include "install/installer/installer.h"

#include "platform/dialog/dialog.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/lzexpand/lzexpand.h"

#include <cstring>
#include <string_view>

namespace installer {
// Turns sections of the setup file into edits of the Windows INI files. A text edit backs the INI
// up, reads the bytes, cuts them into lines that are views into that one string, copies the lines
// with the change into a new text and swaps it in. RemoveConflictingIniEntries and
// UninstallIniEntries feed ProcessEntry, which calls CommentOutIniEntry, which in turn asks
// through AskRemoval. They share the Installer record: ini_switch has to be set before
// ProcessEntry runs, and the answer to a question changes it for the entries that follow.
// Per-model WIN.INI values go through the Windows profile functions instead of the text edit.
inline namespace KIT_INSTALLER_NS {

namespace {

// Goes between the ';' and the old text of the installer's own device line; [DeleteIni] entries
// bring their comment in field 5.
constexpr char kDeleteIniComment[] = "Removed by Varnock Printer Driver Setup:";
constexpr char kUninstallComment[] = "Removed by Varnock Printer Driver Uninstall:";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// lstrcmpi needs terminated strings and a view has no terminator, hence the copies; the length
// test comes first and rules out most pairs cheaply.
bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lstrcmpi(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

// The part after the last '\', ':' or '/'.
std::string_view name_part(std::string_view path) {
    const auto at = path.find_last_of("\\:/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// One line of a text: its bytes without the line end, and the line end
// ("\r\n", "\n" or nothing for a last line without one).
struct Line {
    // Both views point into the text that was split, and `end` starts where `text` stops. whole()
    // relies on that adjacency, and the split text must outlive the lines.
    std::string_view text, end;
    std::string_view whole() const { return {text.data(), text.size() + end.size()}; }
};

// Splits after every LF; lines of any length.
std::vector<Line> split_lines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lf = bytes.find('\n', at);
        const std::size_t stop = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::string_view whole = bytes.substr(at, stop - at);
        std::size_t text_len = whole.size();
        // The LF goes before the CR: "a\r\n" shrinks from 3 to 2 to 1, giving "a" and "\r\n". A
        // last line that ends in a lone CR has that CR as its line end.
        if (text_len > 0 && whole[text_len - 1] == '\n') --text_len;
        if (text_len > 0 && whole[text_len - 1] == '\r') --text_len;
        lines.push_back({whole.substr(0, text_len), whole.substr(text_len)});
        at = stop;
    }
    return lines;
}

// A section header "[name]" with blanks allowed around the line and the name.
bool header_name(std::string_view text, std::string_view& name) {
    text = trim(text);
    if (text.size() < 2 || text.front() != '[') return false;
    // The first ']' closes the name and whatever follows is ignored, so "[386Enh] ; note" is still
    // the header of 386Enh. "[]" is a header with an empty name.
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(text.substr(1, close - 1));
    return true;
}

bool is_header(std::string_view text) {
    std::string_view name;
    return header_name(text, name);
}

bool is_header_of(std::string_view text, std::string_view section) {
    std::string_view name;
    return header_name(text, name) && equal_nocase(name, section);
}

// The line end new lines take: the one of the line they follow, so an
// LF-only file stays LF-only; CR LF when that line has none.
std::string_view end_for(const Line& neighbour) { return neighbour.end.empty() ? "\r\n" : neighbour.end; }

// On a read error the result is false and `out` may hold the part read so far, so callers must
// drop it.
bool read_whole(const std::string& path, std::string& out) {
    out.clear();
    const HFILE f = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    if (f == HFILE_ERROR) return false;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        auto n = _lread(f, chunk, static_cast<UINT16>(sizeof chunk));
        // The error value is converted to the return type of _lread before the comparison, because
        // the two types can differ in width and sign.
        if (n == static_cast<decltype(n)>(HFILE_ERROR)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(chunk, n);
    }
    _lclose(f);
    return ok;
}

// Writes `bytes` to a temporary file beside `path` and puts it in the old
// file's place; false (and the old file kept) on any failure.
bool replace_file(const std::string& path, std::string_view bytes) {
    // The temporary file lies in the INI's own directory so that the rename stays on one drive.
    const std::string temp = DirectoryOf(path) + "\\~VKINI.TMP";
    dos::delete_file(temp.c_str());
    const HFILE f = _lcreat(temp.c_str(), 0);
    if (f == HFILE_ERROR) return false;
    bool ok = true;
    std::size_t at = 0;
    while (ok && at < bytes.size()) {
        // The count is a UINT16, so the text goes out in pieces of at most 16,384 bytes; 40,000
        // bytes become 16,384, 16,384 and 7,232.
        const UINT16 n = static_cast<UINT16>(std::min<std::size_t>(bytes.size() - at, 16384));
        // A short count, as on a full disk, is a failure too and ends the loop before the old INI
        // is touched.
        ok = _lwrite(f, bytes.data() + at, n) == n;
        at += n;
    }
    _lclose(f);
    // A DOS rename does not replace an existing name, so the old file has to go first, and it goes
    // only after all the writes reported their full count.
    if (ok && FileExists(path)) ok = dos::delete_file(path.c_str()) == 0;
    if (ok) ok = dos::rename_file(temp.c_str(), path.c_str()) == 0;
    if (!ok) dos::delete_file(temp.c_str());
    return ok;
}

// The backup names of a file: its name with the extension replaced by "B"
// and `number` in two digits. A name without '.' gets the extension added.
std::string backup_name(const std::string& path, const char* extension) {
    const auto slash = path.find_last_of("\\:");
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    // A dot that belongs to a directory does not count: "C:\WIN.X\FILE" becomes
    // "C:\WIN.X\FILE.B00", while "C:\WINDOWS\SYSTEM.INI" becomes "C:\WINDOWS\SYSTEM.B00".
    const std::string stem = dot == std::string::npos || dot < name_at ? path : path.substr(0, dot);
    return stem + "." + extension;
}

std::string numbered_name(const std::string& path, int number) {
    // Room for "B99" and its terminating zero, so `number` has to stay within 0 to 99.
    char ext[4];
    wsprintf(ext, "B%02d", number);
    return backup_name(path, ext);
}

// The numbered backup of `path` made from `source`'s bytes (the file itself,
// or an earlier copy of it).
int BackupFrom(const std::string& path, const std::string& source, std::string& backup) {
    // Takes the first free number, so a gap left by a deleted backup is filled again: with .B00
    // and .B02 present the next one is .B01.
    int number = 0;
    for (; number < 100; ++number)
        if (!FileExists(numbered_name(path, number))) break;
    if (number == 100) number = 0;  // all taken: the oldest name is reused
    backup = numbered_name(path, number);
    if (!FileExists(source)) return 0;
    return ExpandCopy(source, backup) ? 1 : 0;
}

// Stores the backup's name in the private INI and notes the change in this run's record: value 1
// in ini_changed for SYSTEM.INI, 2 for WIN.INI. A later call for the same INI overwrites the
// stored name.
void RecordBackup(bool win_ini, const std::string& backup) {
    Installer& s = I();
    WritePrivateProfileString("Install", win_ini ? "BFileWinIni" : "BFileSysIni", backup.c_str(),
                              s.private_ini.c_str());
    s.ini_changed |= win_ini ? 2 : 1;
    (win_ini ? s.backup_winini : s.backup_sysini) = true;
}

// A missing line gives an empty field, as `out` is then left untouched.
std::string field_of(LPCSTR line, int n) {
    std::string out;
    if (line) setupinf::InfField(line, n, out);
    return out;
}

// The other driver's name as the question shows it: outside English the
// first " or " becomes the language's word.
std::string translated_name(std::string name) {
    static const char* const words[] = {nullptr, " ou ", " oder ", " of ", " eller ", " eller "};
    const int language = I().language;
    // Keeps the index inside words[], and language 0, whose entry is null, never reaches the
    // replacement. With language 2 "A or B" becomes "A oder B".
    if (language < 1 || language > 5) return name;
    if (const auto at = name.find(" or "); at != std::string::npos) name.replace(at, 4, words[language]);
    return name;
}

// Asks or tells about the other driver; false when the user keeps it.
bool AskRemoval(HWND hwnd) {
    Installer& s = I();
    // Skips the digit and the colon of a text like "5:Other driver". The name is a copy because
    // ini_switch is overwritten below.
    const std::string name = translated_name(s.ini_switch.size() > 2 ? s.ini_switch.substr(2) : std::string());
    auto t = [](WORD id) { return LoadLangString(id); };
    if (s.ini_switch[0] == '5') {
        const std::string text =
            t(101) + name + t(102) + t(103) + t(104) + name + t(105) + name + t(106);
        if (Box(hwnd, text, kTxtWarning, MB_YESNO | MB_ICONEXCLAMATION) == IDNO) {
            // "0" makes RemoveConflictingIniEntries skip entries up to the next switch line, and
            // own_driver_off tells it to comment out the installer's own device line after the
            // pass.
            s.ini_switch = "0";
            s.own_driver_off = true;
            return false;
        }
        // With "3" the later entries of this group are commented out without another question.
        s.ini_switch = "3";
        s.state = kRestart;
    } else if (s.ini_switch[0] == '6') {
        char formatted[512];
        wsprintf(formatted, t(111).c_str(), s.reader.driver_name.c_str());
        const std::string text = t(107) + name + t(108) + t(109) + name + t(110) + name + formatted + t(112) + name +
                                 t(113) + name + t(114);
        Box(hwnd, text, kTxtWarning, MB_OK | MB_ICONEXCLAMATION);
        // The current line is still commented out, since the result is true; the entries after it
        // are skipped until the next switch line.
        s.ini_switch = "0";
    }
    return true;
}

// The [DeleteIni] file spec "DK:NAME.INI": the INI's path, or empty when the
// spec is not a plain INI name in the Windows or system directory.
std::string IniPathOf(const std::string& spec) {
    // The first digit picks the directory ('2' Windows, another one system) and the second the
    // kind of INI ('1' is treated as WIN.INI, '0' as SYSTEM.INI). "20:SYSTEM.INI" is thus
    // SYSTEM.INI in the Windows directory.
    if (spec.size() < 4 || spec[2] != ':' || (spec[1] != '0' && spec[1] != '1')) return {};
    const std::string name = spec.substr(3);
    // At least one character must precede ".INI", and the first dot must be that of the extension:
    // in "A.B.INI" it is at 1 instead of 3, so the name is refused.
    if (!setupinf::IsPlainFileName(name.c_str()) || name.size() < 5 ||
        lstrcmpi(name.c_str() + name.size() - 4, ".INI") != 0 || name.find('.') != name.size() - 4)
        return {};
    return (spec[0] == '2' ? I().windows_dir : I().system_dir) + "\\" + name;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// One [DeleteIni] entry (or the installer's own device line).
void ProcessEntry(HWND hwnd, const std::string& spec, const std::string& section, const std::string& key,
                  const std::string& value_spec, const std::string& comment) {
    const std::string ini = IniPathOf(spec);
    // A line break in the comment would end the commented line early and turn the rest into a live
    // line. The value must read "m:value", a mode character, a colon and at least one more
    // character.
    if (ini.empty() || HasLineBreak(comment) || value_spec.size() < 3 || value_spec[1] != ':') {
        setupinf::ReportInfError(hwnd, "DeleteIni");
        return;
    }
    if (!FileExists(ini)) return;
    std::string backup;
    if (!MakeNumberedBackup(ini, backup)) return;
    const bool win_ini = spec[1] == '1';
    const int done = CommentOutIniEntry(hwnd, section, key, value_spec, comment, backup, ini);
    // The backup is kept when a line was commented out and this run has recorded none yet for that
    // INI. The first recorded one holds the older state, so later ones are deleted.
    if (done == 2 && !(win_ini ? I().backup_winini : I().backup_sysini)) RecordBackup(win_ini, backup);
    else dos::delete_file(backup.c_str());
}

// Procedure of the modeless dialog shown during the [DeleteIni] pass; it sets the texts and leaves
// the other messages to the default handling.
BOOL16 WaitingProc(HWND dlg, UINT16 msg, UINT16, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    PlaceDialog(dlg);
    SetWindowText(dlg, LoadLangString(211).c_str());
    SetDlgItemText(dlg, 148, LoadLangString(212).c_str());
    return TRUE;
}

}  // namespace

bool ExpandCopy(const std::string& source, const std::string& target) {
    OFSTRUCT of{};
    const HFILE in = LZOpenFile(source.c_str(), &of, OF_READ);
    if (in < 0) return false;
    const HFILE out = _lcreat(target.c_str(), 0);
    bool ok = out != HFILE_ERROR;
    if (ok) {
        // LZCopy copies a file that is not compressed unchanged, so this routine also serves for
        // plain INI backups. Its errors are negative.
        ok = LZCopy(in, out) >= 0;
        _lclose(out);
    }
    LZClose(in);
    // When the target could not be created, nothing of ours is there, and a file already of that
    // name is left alone.
    if (!ok && out != HFILE_ERROR) dos::delete_file(target.c_str());
    return ok;
}

int MakeNumberedBackup(const std::string& path, std::string& backup) { return BackupFrom(path, path, backup); }

int AddIniLineAtTop(const std::string& ini, const std::string& section, const std::string& key,
                    const std::string& value, bool win_ini) {
    if (!FileExists(ini)) {
        WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), ini.c_str());
        return 1;
    }
    std::string backup, old;
    // From here on a failure gives up the edit, yet the result is still 1; callers cannot tell
    // from it whether the line was added.
    if (!MakeNumberedBackup(ini, backup)) return 1;
    if (!read_whole(backup, old)) {
        dos::delete_file(backup.c_str());
        return 1;
    }
    const std::string wanted = key + "=" + value;
    const auto lines = split_lines(old);
    std::string out;
    out.reserve(old.size() + wanted.size() + 8);
    // Copies the lines before the section unchanged. If `i` reaches the end, the section is
    // missing and is appended below.
    std::size_t i = 0;
    while (i < lines.size() && !is_header_of(lines[i].text, section)) out += lines[i++].whole();
    bool identical = false;
    if (i == lines.size()) {
        const std::string_view end = lines.empty() ? "\r\n" : end_for(lines.back());
        // A last line without a line end gets one first, or the new header would be glued to it.
        if (!lines.empty() && lines.back().end.empty()) out += end;
        out += "[" + section + "]";
        out += end;
        out += wanted;
        out += end;
    } else {
        const Line& header = lines[i++];
        out += header.text;
        const std::string_view end = end_for(header);
        out += end;
        out += wanted;
        out += end;
        // Looks through the section for the line that equals the new one. A line already commented
        // out has the ';' in its key and so does not match.
        for (; i < lines.size() && !is_header(lines[i].text); ++i) {
            // The line as key=value without blanks, the value up to its first blank.
            std::string_view t = trim(lines[i].text);
            std::string compact;
            const auto eq = t.find('=');
            if (eq != std::string_view::npos) {
                std::string_view v = trim(t.substr(eq + 1));
                // "device = vkd.386 ; x" is compared as "device=vkd.386". With no blank in the
                // value, find_first_of gives npos and min falls back to the full length.
                v = v.substr(0, std::min(v.find_first_of(" \t"), v.size()));
                compact = std::string(trim(t.substr(0, eq))) + "=" + std::string(v);
            }
            if (!identical && equal_nocase(compact, wanted)) {
                identical = true;
                out += ';';
            }
            out += lines[i].whole();
            if (identical) {
                ++i;
                break;
            }
        }
        for (; i < lines.size(); ++i) out += lines[i].whole();
    }
    if (!replace_file(ini, out)) {
        dos::delete_file(backup.c_str());
        return 1;
    }
    // An identical line only moved to the top, so the settings are the same as before and there is
    // nothing worth restoring.
    if (identical) dos::delete_file(backup.c_str());
    else RecordBackup(win_ini, backup);
    return 1;
}

// [386Enh] may hold many device= lines. WritePrivateProfileString would overwrite an existing one,
// so the line is inserted as text.
int AddSystemIniDevice(HWND, const std::string& file) {
    return AddIniLineAtTop(I().windows_dir + "\\SYSTEM.INI", "386Enh", "device", file, false);
}

#if !KIT_FACE32
int RegistIniPass(HWND hwnd) {
    Installer& s = I();
    LPSTR line = setupinf::FindInfSection(s.inf_text, "RegistIni");
    if (line == nullptr) return 0;
    for (; line != nullptr; line = setupinf::NextInfLine(line)) {
        const std::string spec = field_of(line, 1), section = field_of(line, 2), key = field_of(line, 3),
                          value = field_of(line, 4);
        // The same file-spec rule as [DeleteIni]: only plain .INI names in
        // the Windows or system directory; no line breaks or brackets in
        // what becomes a line of the file.
        const std::string ini = IniPathOf(spec);
        // A key with '=' would be read back as another key: "a=b" with value "c" gives the line
        // "a=b=c", which is key "a" with value "b=c".
        const bool safe = !ini.empty() && !section.empty() && !key.empty() &&
                          (section + key + value).find_first_of("\r\n[]") == std::string::npos &&
                          key.find('=') == std::string::npos;
        if (!safe) {
            setupinf::ReportInfError(hwnd, "RegistIni");
            continue;
        }
        // Every line goes directly below its header, so two lines for one section end up in the
        // reverse of their setup file order.
        AddIniLineAtTop(ini, section, key, value, spec[1] == '1');
    }
    return 1;
}
#endif

// The new INI text is built from `backup` alone, so the INI must not change between the making of
// that backup and this call, or the change is lost.
int CommentOutIniEntry(HWND hwnd, const std::string& section, const std::string& key, const std::string& value_spec,
                       const std::string& comment, const std::string& backup, const std::string& ini) {
    std::string old;
    if (!read_whole(backup, old)) return 0;
    // Mode '1' comments out the whole line even if it lists several values; with another mode the
    // remaining values stay in force on a line of their own.
    const char mode = value_spec.empty() ? '0' : value_spec[0];
    // Only file names are compared: "0:C:\X\vkd.386" looks for "vkd.386" and finds it whatever
    // directory the INI line gives.
    const std::string_view wanted = name_part(value_spec.size() > 2 ? std::string_view(value_spec).substr(2) : "");
    const auto lines = split_lines(old);
    std::string out;
    out.reserve(old.size() + comment.size() + 64);
    std::size_t i = 0;
    while (i < lines.size() && !is_header_of(lines[i].text, section)) out += lines[i++].whole();
    bool commented = false;
    if (i < lines.size()) out += lines[i++].whole();
    for (; i < lines.size() && !is_header(lines[i].text); ++i) {
        const Line& line = lines[i];
        const std::string_view t = line.text;
        const auto eq = t.find('=');
        if (eq == std::string_view::npos || !equal_nocase(trim(t.substr(0, eq)), key)) {
            out += line.whole();
            continue;
        }
        // The values: [begin, end) of each, between the commas.
        std::vector<std::pair<std::size_t, std::size_t>> values;
        // For "device=a,b" the '=' is at 6, so the values are [7, 8) and [9, 10). The offsets are
        // into the line, as the erase below needs them.
        for (std::size_t b = eq + 1;;) {
            const auto c = t.find(',', b);
            const std::size_t e = c == std::string_view::npos ? t.size() : c;
            values.emplace_back(b, e);
            if (c == std::string_view::npos) break;
            b = c + 1;
        }
        // The number of values stands for "no match", since it is one past the last valid index.
        std::size_t match = values.size();
        for (std::size_t v = 0; v < values.size() && match == values.size(); ++v) {
            const std::string_view value = trim(t.substr(values[v].first, values[v].second - values[v].first));
            if (!wanted.empty() && equal_nocase(name_part(value), wanted)) match = v;
        }
        if (match == values.size()) {
            out += line.whole();
            continue;
        }
        // The user keeps the other driver: the line stays, the search ends, and the caller gets 1
        // because nothing was commented out.
        if (!AskRemoval(hwnd)) {
            out += line.whole();
            ++i;
            break;
        }
        if (values.size() > 1 && mode != '1') {
            // Without the matched value and one comma next to it: the one
            // after it, or the one before the last value.
            std::string reduced(t);
            // In "device=a,b,c" with b matched, the 2 characters from 9 go and "device=a,c"
            // remains. With c matched there is no following comma, so the 2 from 10 go, leaving
            // "device=a,b".
            if (match + 1 < values.size()) reduced.erase(values[match].first, values[match + 1].first - values[match].first);
            else reduced.erase(values[match - 1].second, values[match].second - values[match - 1].second);
            out += reduced;
            // The shortened line needs a line end even when the original was the last line without
            // one, because the commented original follows it.
            out += end_for(line);
        }
        out += ';';
        out += comment;
        out += ' ';
        out += line.whole();
        commented = true;
        ++i;
        // One call comments out one line at most; further matches in the section stay as they are.
        break;
    }
    for (; i < lines.size(); ++i) out += lines[i].whole();
    if (!commented) return 1;
    return replace_file(ini, out) ? 2 : 1;
}

int RemoveConflictingIniEntries(HWND hwnd) {
    Installer& s = I();
    LPSTR line = setupinf::FindInfSection(s.inf_text, "DeleteIni");
    if (line == nullptr) return 0;
    // Keeps the user from working in the main window during the pass; each way out of the loop
    // leads to the matching call at the end.
    EnableWindow(hwnd, FALSE);
    const HWND waiting = CreateDialog(s.instance, "WAITING", hwnd, &WaitingProc);
    s.ini_switch = "0";
    for (; line != nullptr; line = setupinf::NextInfLine(line)) {
        // Lines starting with '2' are entries. Any other line is a switch line whose first field
        // holds for the entries after it, and an entry must follow it directly.
        if (line[0] != '2') {
            s.ini_switch = field_of(line, 1);
            if (s.ini_switch.empty()) s.ini_switch = "0";
            line = setupinf::NextInfLine(line);
            // A switch line at the end of the section has no entry; leaving here keeps the loop
            // step from running on a null line.
            if (line == nullptr) break;
        }
        if (s.ini_switch[0] == '0') continue;
        ProcessEntry(hwnd, field_of(line, 1), field_of(line, 2), field_of(line, 3), field_of(line, 4),
                     field_of(line, 5));
        if (waiting) {
            // This loop dispatches no messages itself, so the waiting dialog is painted directly.
            UpdateWindow(waiting);
            SetFocus(waiting);
        }
    }
    if (s.own_driver_off) {
        if (LPSTR vxd = setupinf::FindInfSection(s.inf_text, "VxD"); vxd != nullptr) {
            // The user has just answered, so "3" lets the own device line be commented out without
            // a new question. The [VxD] line serves as the value and must have the "m:value" form.
            s.ini_switch = "3";
            ProcessEntry(hwnd, "20:SYSTEM.INI", "386Enh", "device", vxd, kDeleteIniComment);
        }
        s.own_driver_off = false;
    }
    // The main window is enabled before the dialog goes; otherwise Windows could activate another
    // program's window.
    EnableWindow(hwnd, TRUE);
    if (waiting) DestroyWindow(waiting);
    return 1;
}

int UninstallIniEntries(HWND hwnd, int remaining) {
    Installer& s = I();
    const bool none_left = remaining <= 1;
    int result = 0;
    LPSTR first = setupinf::FindInfSection(s.inf_text, "DEL.WIN.INI");
    if (first != nullptr && FileExists(s.windows_dir + "\\WIN.INI")) {
        result = 1;
        for (const auto& model : s.reader.models) {
            const std::string name = model.szName;
            if (name.empty()) break;
            if (model.cChosen != '1') continue;
            // True when the text starts with the model's name, ignoring case.
            auto begins = [&](const std::string& t) {
                return t.size() >= name.size() && lstrcmpi(t.substr(0, name.size()).c_str(), name.c_str()) == 0;
            };
            for (LPSTR line = first; line != nullptr; line = setupinf::NextInfLine(line)) {
                const std::string section = field_of(line, 1), key = field_of(line, 2);
                std::string value = field_of(line, 3);
                const bool had_value = !value.empty();
                if (had_value) {
                    char current[256] = {};
                    // "123" stands for a missing key: such a line is skipped, so no new key is
                    // created.
                    GetProfileString(section.c_str(), key.c_str(), "123", current, sizeof current);
                    if (std::strcmp(current, "123") == 0) continue;
                    // An empty value marks a setting that still equals the setup file's, which
                    // passes the test below; a changed one is kept as it stands in WIN.INI.
                    value = lstrcmpi(current, value.c_str()) == 0 ? std::string() : std::string(current);
                }
                if (!(begins(section) || begins(key) || value.empty() || begins(value))) continue;
                // Without a value field the null deletes the key, and a null key deletes the whole
                // section. A value equal to the setup file's is replaced by an empty one, and a
                // changed one is written back as read.
                WriteProfileString(section.empty() ? nullptr : section.c_str(), key.empty() ? nullptr : key.c_str(),
                                   had_value ? value.c_str() : nullptr);
            }
        }
    }
    // The device line serves all models, so it stays as long as another model remains.
    if (none_left && FileExists(s.windows_dir + "\\SYSTEM.INI")) {
        if (LPSTR vxd = setupinf::FindInfSection(s.inf_text, "VxD"); vxd != nullptr) {
            s.ini_switch = "3";
            ProcessEntry(hwnd, "20:SYSTEM.INI", "386Enh", "device", vxd, kUninstallComment);
            result = 1;
        }
    }
    return result;
}

int WriteWinIniPrinterLines(const char* section) {
    Installer& s = I();
    LPSTR first = setupinf::FindInfSection(s.inf_text, section);
    if (first == nullptr) return 0;
    // A restart is called for as soon as the section exists, even if each value turns out to be in
    // place already.
    s.state = kRestart;
    const std::string ini = s.windows_dir + "\\WIN.INI";
    // The profile functions write straight into WIN.INI, so its old state is saved first, under a
    // name outside the .B00 to .B99 series.
    const std::string copy = backup_name(ini, "B_0");
    const bool had_ini = FileExists(ini) && ExpandCopy(ini, copy);
    bool written = false;
    LPSTR line = first;
    for (const auto& model : s.reader.models) {
        if (model.szName[0] == '\0') break;
        for (int k = 0; k < 3 && line != nullptr; ++k, line = setupinf::NextInfLine(line)) {
            if (model.cChosen != '1') continue;
            const std::string sec = field_of(line, 1), key = field_of(line, 2), value = field_of(line, 3);
            char current[256] = {};
            GetProfileString(sec.c_str(), key.c_str(), "None", current, sizeof current);
            if (lstrcmpi(current, value.c_str()) == 0) continue;
            WriteProfileString(sec.c_str(), key.c_str(), value.c_str());
            written = true;
        }
    }
    int result = 0;
    if (written && had_ini) {
        // WIN.INI has changed by now, so the numbered backup is made from the earlier copy.
        // Without a change no number is used up.
        std::string backup;
        if (BackupFrom(ini, copy, backup)) {
            RecordBackup(true, backup);
            result = 1;
        }
    }
    if (had_ini) dos::delete_file(copy.c_str());
    return result;
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
