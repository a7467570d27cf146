// SYSTEM.INI editing for the bi-directional port driver: the line
// device=bi-di.386 added to [386Enh] or commented out.
//
// Every rewrite copies SYSTEM.INI to SYSTEM.B95 first (expanding a compressed
// file) and then writes the new text from that copy into a temporary file of
// the Windows directory, which takes SYSTEM.INI's place only when every byte
// reached the disk. Lines are handled whole, whatever their length, and
// written back byte for byte with the line end they had (CR LF, LF or CR).
#include <cstring>
#include <string>

#include "driver/core/uihooks.h"
#include "driver/ui/settings_ui.h"
#include "platform/include/winres.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

constexpr win::UINT16 kAskAddDriver = 444;
constexpr win::UINT16 kAskRemoveDriver = 445;
constexpr win::UINT16 kRestartNeeded = 446;
constexpr win::UINT16 kIniNotChanged = 447;
constexpr win::UINT16 kCaption = 1154;
constexpr win::UINT16 kAskStyle = win::MB_TASKMODAL | win::MB_ICONINFORMATION | win::MB_YESNO;
constexpr int kPathSize = 144;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameText(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The line without its line end.
std::string Body(const std::string& line) {
    std::size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    return line.substr(0, n);
}

bool EndsLine(const std::string& line) {
    return !line.empty() && (line.back() == '\n' || line.back() == '\r');
}

std::size_t FirstNonBlank(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// "[name]" after optional blanks, the name compared case-blind.
bool IsHeaderOf(const std::string& line, const char* section) {
    const std::size_t i = FirstNonBlank(line);
    if (i >= line.size() || line[i] != '[') return false;
    const std::size_t close = line.find(']', i + 1);
    if (close == std::string::npos) return false;
    return SameText(line.substr(i + 1, close - i - 1), section);
}

bool StartsSection(const std::string& line) {
    const std::size_t i = FirstNonBlank(line);
    return i < line.size() && line[i] == '[';
}

// name=value as the line says it: blanks before the name and after '='
// skipped, a blank ends the name and the value.
std::string NormalisedPair(const std::string& line) {
    const std::string s = Body(line);
    std::size_t i = FirstNonBlank(s);
    std::string out;
    while (i < s.size() && !IsBlank(s[i]) && s[i] != '=') out += s[i++];
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') return out;
    out += s[i++];
    while (i < s.size() && IsBlank(s[i])) ++i;
    while (i < s.size() && !IsBlank(s[i])) out += s[i++];
    return out;
}

std::string Pair(const char* key, const char* value) { return std::string(key) + "=" + value; }

// ---- line sources: the backup read from its file, or from memory ----

// Lines of the backup, each up to and including its line end (LF, CR LF,
// or a CR alone); the last may have none.
struct LineSource {
    virtual ~LineSource() = default;
    virtual bool Next(std::string& line) = 0;
};

struct MemoryLines : LineSource {
    const char* p;
    const char* end;
    bool Next(std::string& line) override {
        line.clear();
        char piece[257];
        while (p < end) {
            const std::int16_t n = CopyBufferLine(piece, sizeof piece, p, end);
            line.append(piece, static_cast<std::size_t>(n));
            if (EndsLine(line)) break;
        }
        return !line.empty();
    }
};

struct FileLines : LineSource {
    win::HFILE file;
    bool Next(std::string& line) override {
        line.clear();
        char piece[257];
        for (;;) {
            const std::int16_t n = ReadFileLine(piece, sizeof piece, file);
            if (n <= 0) break;
            line.append(piece, static_cast<std::size_t>(n));
            if (EndsLine(line)) break;
        }
        return !line.empty();
    }
};

// ---- the new file, written beside SYSTEM.INI ----

struct IniWriter {
    win::HFILE file = win::HFILE_ERROR;
    char tempName[kPathSize] = {};
    bool ok = false;
    bool endsWithLineEnd = true;

    // A name of the Windows directory that no file has yet.
    bool Open() {
        char dir[kPathSize];
        win::GetWindowsDirectory(dir, sizeof dir);
        for (unsigned n = 1; n < 0x10000; ++n) {
            char name[16];
            std::strcpy(name, "\\~SYS0000.TMP");
            static const char kHex[] = "0123456789ABCDEF";
            for (int d = 0; d < 4; ++d) name[8 - d] = kHex[(n >> (4 * d)) & 0xF];
            if (std::strlen(dir) + std::strlen(name) >= sizeof tempName) return false;
            std::strcpy(tempName, dir);
            std::strcat(tempName, name);
            win::OFSTRUCT of{};
            if (win::OpenFile(tempName, &of, win::OF_EXIST) != win::HFILE_ERROR) continue;
            file = win::_lcreat(tempName, 0);
            ok = file != win::HFILE_ERROR;
            return ok;
        }
        return false;
    }
    void Put(const char* bytes, std::size_t n) {
        while (ok && n > 0) {
            const auto chunk = static_cast<win::UINT16>(n > 0x4000 ? 0x4000 : n);
            if (win::face16::_lwrite(file, bytes, chunk) != chunk) ok = false;
            bytes += chunk;
            n -= chunk;
        }
    }
    void Put(const std::string& s) {
        if (s.empty()) return;
        Put(s.data(), s.size());
        endsWithLineEnd = EndsLine(s);
    }
    // Text appended after the last line starts a line of its own.
    void PutAfterLast(const std::string& s) {
        if (!endsWithLineEnd) Put(std::string("\r\n"));
        Put(s);
    }
    // Closes the file and puts it in place of `target`, or removes it.
    bool Replace(const char* target) {
        if (file != win::HFILE_ERROR && win::_lclose(file) != 0) ok = false;
        file = win::HFILE_ERROR;
        if (ok) ok = ReplaceFile(target);
        if (!ok) win::dos::delete_file(tempName);
        return ok;
    }
    void Discard() {
        ok = false;
        Replace(nullptr);
    }

private:
    // The old file steps aside under a name of its own first, so that
    // SYSTEM.INI is never missing: a failed rename puts it back.
    bool ReplaceFile(const char* target) {
        if (target == nullptr) return false;
        win::WORD attributes = 0;
        if (win::dos::get_attributes(target, &attributes) != 0 || (attributes & win::FA_RDONLY) != 0) return false;
        char aside[kPathSize];
        std::strcpy(aside, tempName);
        aside[std::strlen(aside) - 3] = 'O';
        aside[std::strlen(aside) - 2] = 'L';
        aside[std::strlen(aside) - 1] = 'D';
        win::dos::delete_file(aside);
        if (win::dos::rename_file(target, aside) != 0) return false;
        if (win::dos::rename_file(tempName, target) != 0) {
            win::dos::rename_file(aside, target);
            return false;
        }
        win::dos::set_attributes(target, attributes);
        win::dos::delete_file(aside);
        return true;
    }
};

void WindowsPath(const char* name, char (&out)[kPathSize]) {
    win::GetWindowsDirectory(out, kPathSize);
    const std::size_t used = std::strlen(out);
    win::lstrcpyn(out + used, "\\", static_cast<std::int16_t>(kPathSize - used));
    win::lstrcpyn(out + used + 1, name, static_cast<std::int16_t>(kPathSize - used - 1));
}

bool FileExists(const char* path) {
    win::OFSTRUCT of{};
    return win::OpenFile(path, &of, win::OF_EXIST) != win::HFILE_ERROR;
}

// The value part of a key line split into items (',' and blanks separate
// them): the line without the item `value`, one separator next to it taken
// along. Empty when the item is not there; `others` tells whether the line
// holds other items.
std::string WithoutItem(const std::string& line, std::size_t valueStart, const char* value, bool& found,
                        bool& others) {
    found = false;
    others = false;
    const std::string body = Body(line);
    auto isSep = [](char c) { return c == ',' || IsBlank(c); };
    std::size_t hitStart = 0, hitEnd = 0;
    for (std::size_t i = valueStart; i < body.size();) {
        if (isSep(body[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < body.size() && !isSep(body[j])) ++j;
        if (!found && SameText(body.substr(i, j - i), value)) {
            found = true;
            hitStart = i;
            hitEnd = j;
        } else {
            others = true;
        }
        i = j;
    }
    if (!found || !others) return {};
    if (hitEnd < body.size())
        ++hitEnd;  // the separator after the item
    else if (hitStart > valueStart)
        --hitStart;  // the last item takes the one before it
    return line.substr(0, hitStart) + line.substr(hitEnd);
}

// The one editing algorithm over the backup's lines.
bool CommentOutLines(LineSource& lines, IniWriter& out, const char* section, const char* key, const char* value,
                     const char* comment) {
    bool inSection = false, searching = true, changed = false;
    std::string line;
    while (lines.Next(line)) {
        if (searching && !inSection) {
            inSection = IsHeaderOf(line, section);
        } else if (searching) {
            if (StartsSection(line)) {
                searching = false;
            } else {
                const std::size_t eq = line.find('=');
                std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
                const std::size_t b = FirstNonBlank(name);
                std::size_t e = name.size();
                while (e > b && IsBlank(name[e - 1])) --e;
                name = name.substr(b, e - b);
                bool found = false, others = false;
                const std::string rest =
                    eq == std::string::npos ? std::string() : WithoutItem(line, eq + 1, value, found, others);
                if (found && SameText(name, key)) {
                    if (others) out.Put(rest);
                    out.Put(std::string(";") + comment + " ");
                    out.Put(line);
                    changed = true;
                    searching = false;
                    continue;
                }
            }
        }
        out.Put(line);
    }
    return changed;
}

// Shows that SYSTEM.INI was left as it was.
void ReportIniFailure(win::HWND hWnd) {
    win::MessageBox(hWnd, LoadUiString(kIniNotChanged, 0), LoadUiString(kCaption, 1), win::MB_ICONWARNING);
}

}  // namespace

// ---- readers ----

std::int16_t ReadFileLine(char* buffer, std::int16_t size, win::HFILE file) {
    if (size < 1) return 0;
    buffer[0] = '\0';
    if (size < 2) return 0;
    // One read of the most a piece can hold; what lies past the line end is
    // given back to the file.
    const auto want = static_cast<win::UINT16>(size - 1);
    const win::UINT16 got = win::face16::_lread(file, buffer, want);
    if (got == static_cast<win::UINT16>(win::HFILE_ERROR) || got == 0) return 0;
    std::int16_t n = 0;
    while (n < got) {
        const char c = buffer[n++];
        if (c == '\n') break;
        if (c != '\r') continue;
        if (n < got) {
            if (buffer[n] == '\n') ++n;
        } else if (got == want && n > 1) {
            --n;  // no room to see whether an LF follows: the CR starts the next piece
        }
        break;
    }
    if (n < got) win::_llseek(file, static_cast<win::LONG>(n) - got, 1);
    buffer[n] = '\0';
    return n;
}

std::int32_t ReadFileChunks(win::HFILE file, char* buffer, std::int32_t size) {
    std::int32_t got = 0;
    while (got < size) {
        const auto want = static_cast<win::UINT16>(size - got > 0x4000 ? 0x4000 : size - got);
        const win::UINT16 n = win::face16::_lread(file, buffer + got, want);
        if (n == static_cast<win::UINT16>(win::HFILE_ERROR)) return 0;
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::int16_t CopyBufferLine(char* buffer, std::int16_t size, const char*& p, const char* end) {
    std::int16_t n = 0;
    while (n < size - 1 && p < end) {
        const char c = *p;
        if (c == '\r' && n > 0 && n + 2 > size - 1) break;  // CR LF starts the next piece
        ++p;
        buffer[n++] = c;
        if (c == '\n') break;
        if (c == '\r') {
            if (p < end && *p == '\n' && n < size - 1) buffer[n++] = *p++;
            break;
        }
    }
    buffer[n] = '\0';
    return n;
}

// ---- names and the backup ----

void MakeBackupName(const char* name, char* output) {
    win::lstrcpyn(output, name, kPathSize - 4);
    const std::size_t len = std::strlen(output);
    std::size_t dot = len;
    for (std::size_t i = len; i > 0 && len - i < 4; --i) {
        if (output[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    std::strcpy(output + dot, ".B95");
}

std::int16_t BackupIniFile(const char* file, char* backupName) {
    MakeBackupName(file, backupName);
    win::OFSTRUCT of{};
    const win::HFILE source = win::LZOpenFile(file, &of, win::OF_READ);
    if (source < 0) return 0;
    win::OFSTRUCT ofBackup{};
    const win::HFILE dest = win::OpenFile(backupName, &ofBackup, win::OF_CREATE | win::OF_WRITE);
    if (dest == win::HFILE_ERROR) {
        win::LZClose(source);
        return 0;
    }
    const win::LONG copied = win::LZCopy(source, dest);
    win::LZClose(source);
    const bool closed = win::_lclose(dest) == 0;
    if (copied < 0 || !closed) {
        win::dos::delete_file(backupName);
        return 0;
    }
    return 1;
}

// ---- the editors ----

std::int16_t FindIniKeyValue(const char* section, const char* key, const char* value, const char* file) {
    win::OFSTRUCT of{};
    const win::HFILE f = win::OpenFile(file, &of, win::OF_READ);
    if (f == win::HFILE_ERROR) return 0;
    FileLines lines;
    lines.file = f;
    const std::string wanted = Pair(key, value);
    bool inSection = false, found = false;
    std::string line;
    while (!found && lines.Next(line)) {
        if (!inSection)
            inSection = IsHeaderOf(line, section);
        else if (StartsSection(line))
            break;
        else
            found = SameText(NormalisedPair(line), wanted.c_str());
    }
    win::_lclose(f);
    return found ? 1 : 0;
}

std::int16_t InsertIniLine(const char* section, const char* key, const char* value, const char* backup,
                           const char* target) {
    win::OFSTRUCT of{};
    const win::HFILE f = win::OpenFile(backup, &of, win::OF_READ);
    if (f == win::HFILE_ERROR) return 0;
    IniWriter out;
    if (!out.Open()) {
        win::_lclose(f);
        return 0;
    }
    FileLines lines;
    lines.file = f;
    const std::string added = Pair(key, value) + "\r\n";
    enum { before, afterHeader, inside, after } state = before;
    bool commented = false;
    std::string line, held;
    while (lines.Next(line)) {
        // An end-of-file mark stays the file's last byte.
        if (Body(line).find_first_not_of('\x1A') == std::string::npos && Body(line).size() == line.size()) {
            held += line;
            continue;
        }
        if (!held.empty()) {
            out.Put(held);
            held.clear();
        }
        switch (state) {
        case before:
            if (IsHeaderOf(line, section)) state = afterHeader;
            break;
        case afterHeader:
            out.PutAfterLast(added);
            state = inside;
            [[fallthrough]];
        case inside:
            if (StartsSection(line)) {
                state = after;
            } else if (!commented && SameText(NormalisedPair(line), Pair(key, value).c_str())) {
                out.Put(std::string(";"));
                commented = true;
            }
            break;
        case after: break;
        }
        out.Put(line);
    }
    win::_lclose(f);
    if (state == before)
        out.PutAfterLast(std::string("[") + section + "]\r\n" + added);
    else if (state == afterHeader)
        out.PutAfterLast(added + "\r\n");
    out.Put(held);
    return out.Replace(target) ? 1 : 0;
}

namespace {

std::int16_t CommentOutIniLineBuffered(const char* backup, const char* target, const char* section,
                                       const char* key, const char* value, const char* comment, bool& changed) {
    win::OFSTRUCT of{};
    const win::HFILE f = win::OpenFile(backup, &of, win::OF_READ);
    if (f == win::HFILE_ERROR) return -1;
    const win::LONG size = win::_llseek(f, 0, 2);
    win::_llseek(f, 0, 0);
    const win::HGLOBAL h = size >= 0 ? win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<win::DWORD>(size) + 1) : 0;
    char* text = h != 0 ? static_cast<char*>(win::GlobalLock(h)) : nullptr;
    if (text == nullptr) {
        if (h != 0) win::GlobalFree(h);
        win::_lclose(f);
        return -1;  // no memory: the line form does the work
    }
    const std::int32_t got = ReadFileChunks(f, text, size);
    win::_lclose(f);
    std::int16_t result = 0;
    IniWriter out;
    if ((got == size) && out.Open()) {
        MemoryLines lines;
        lines.p = text;
        lines.end = text + got;
        changed = CommentOutLines(lines, out, section, key, value, comment);
        if (changed)
            result = out.Replace(target) ? 1 : 0;
        else
            out.Discard();
    }
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return result;
}

std::int16_t CommentOutIniLine(const char* backup, const char* target, const char* section, const char* key,
                               const char* value, const char* comment, bool& changed) {
    win::OFSTRUCT of{};
    const win::HFILE f = win::OpenFile(backup, &of, win::OF_READ);
    if (f == win::HFILE_ERROR) return 0;
    IniWriter out;
    std::int16_t result = 0;
    if (out.Open()) {
        FileLines lines;
        lines.file = f;
        changed = CommentOutLines(lines, out, section, key, value, comment);
        if (changed)
            result = out.Replace(target) ? 1 : 0;
        else
            out.Discard();
    }
    win::_lclose(f);
    return result;
}

}  // namespace

std::int16_t CommentOutSystemIniLine(const char* fileName, const char* section, const char* key,
                                     const char* value, const char* comment) {
    char path[kPathSize];
    WindowsPath(fileName, path);
    char backup[kPathSize];
    if (!FileExists(path) || BackupIniFile(path, backup) == 0) return 0;
    bool changed = false;
    std::int16_t result = CommentOutIniLineBuffered(backup, path, section, key, value, comment, changed);
    if (result < 0) result = CommentOutIniLine(backup, path, section, key, value, comment, changed);
    // The backup is kept whenever SYSTEM.INI changed, so it stays the way back.
    if (result != 1) win::dos::delete_file(backup);
    return result == 1 ? 1 : 0;
}

std::int16_t AddBidiDeviceLine(win::HWND hWnd, const char* value) {
    char path[kPathSize];
    WindowsPath("SYSTEM.INI", path);
    if (!FileExists(path)) {
        win::WritePrivateProfileString("386Enh", "device", value, path);
        return 1;
    }
    if (FindIniKeyValue("386Enh", "device", value, path)) return 1;
    if (win::MessageBox(hWnd, LoadUiString(kAskAddDriver, 0), "", kAskStyle) == win::IDNO) return 0;
    char backup[kPathSize];
    bool added = false;
    if (BackupIniFile(path, backup) != 0) {
        added = InsertIniLine("386Enh", "device", value, backup, path) != 0;
        if (!added) win::dos::delete_file(backup);
    }
    if (!added) {
        ReportIniFailure(hWnd);
        return 0;
    }
    win::MessageBox(hWnd, LoadUiString(kRestartNeeded, 0), "", win::MB_TASKMODAL | win::MB_ICONINFORMATION);
    return 2;
}

std::int16_t RemoveSystemIniDevice(win::HWND hWnd, const char* value) {
    char path[kPathSize];
    WindowsPath("SYSTEM.INI", path);
    if (!FindIniKeyValue("386Enh", "device", value, path)) return 0;
    if (win::MessageBox(hWnd, LoadUiString(kAskRemoveDriver, 0), "", kAskStyle) == win::IDNO) return 0;
    if (CommentOutSystemIniLine("SYSTEM.INI", "386Enh", "device", value, "Removed by Varnock Driver:") == 1)
        return 1;
    ReportIniFailure(hWnd);
    return 0;
}

}  // namespace morvexa
