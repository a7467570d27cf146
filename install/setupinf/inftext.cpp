// Loading a setup file into its line block, the current-text slot and the
// lookups of sections and keys: the part of the reader the launcher carries.
#include "install/setupinf/setupinf.h"

#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/user/user.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace setupinf {
namespace {

struct ReaderState {
    InfReader fallback;
    std::map<win::HTASK, InfReader*> bound;
};

ReaderState& state() {
    static ReaderState s;
    return s;
}

// "Windows restarted": every text block went with the local heaps.
void reset_reader() {
    state().fallback = InfReader{};
    state().bound.clear();
}
win::ResetRegistration reset_hook(&reset_reader);

constexpr std::size_t kReadChunk = 1024;

bool same_name_char(char a, char b) { return (static_cast<BYTE>(a) | 0x20) == (static_cast<BYTE>(b) | 0x20); }

// The name matches the text's beginning over the name's length.
bool name_prefix(const char* text, const char* name, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == '\0' || !same_name_char(text[i], name[i])) return false;
    return true;
}

// The first line of a block: leading NULs (a comment or blank lines before
// the first line) are stepped over.
LPSTR first_line(LPSTR text) {
    if (text == nullptr || text == InfEmptyFile()) return nullptr;
    while (*text == '\0') ++text;
    return *text == '\x1A' ? nullptr : text;
}

// The line after `line` in the whole text, headers included.
LPSTR next_any_line(LPSTR line) {
    line += std::strlen(line) + 1;
    while (*line == '\0') ++line;
    return *line == '\x1A' ? nullptr : line;
}

LPSTR resolve_text(LPSTR text) {
    if (text == nullptr) text = CurrentInfReader().current;
    if (text == InfEmptyFile()) return nullptr;
    return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value part of a key's line, or none.
const char* key_value_start(const char* line, const char* key) {
    const std::size_t n = std::strlen(key);
    if (!name_prefix(line, key, n)) return nullptr;
    const char* p = line + n;
    while (is_blank(*p)) ++p;
    return *p == '=' ? p + 1 : nullptr;
}

std::string shaped_value(const char* v) {
    bool quoted = false;
    bool verbatim = false;
    for (const char* p = v; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        else if (!quoted && (*p == '=' || *p == ',')) verbatim = true;
    }
    if (verbatim) return v;
    const char* b = v;
    const char* e = v + std::strlen(v);
    while (b < e && (is_blank(*b) || *b == '"')) ++b;
    while (e > b && (is_blank(e[-1]) || e[-1] == '"')) --e;
    return std::string(b, e);
}

void copy_out(const std::string& s, LPSTR out, int size) {
    if (out == nullptr || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

// Reads the file through a 1,024-byte buffer and calls f(byte) for each byte.
template <class F>
bool for_each_byte(HFILE file, char* buffer, F&& f) {
    if (win::_llseek(file, 0, 0) != 0) return false;
    for (;;) {
        const std::int64_t got = win::files::read(file, buffer, kReadChunk);
        if (got < 0) return false;
        if (got == 0) return true;
        for (std::int64_t i = 0; i < got; ++i) f(buffer[i]);
    }
}

}  // namespace

InfReader& CurrentInfReader() {
    auto& s = state();
    if (!s.bound.empty()) {
        const auto it = s.bound.find(win::GetCurrentTask());
        if (it != s.bound.end()) return *it->second;
    }
    return s.fallback;
}

void BindInfReader(InfReader* reader) {
    if (reader == nullptr) return UnbindInfReader();
    state().bound[win::GetCurrentTask()] = reader;
}

void UnbindInfReader() { state().bound.erase(win::GetCurrentTask()); }

bool IsPlainFileName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<BYTE>(*p);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

LPSTR InfEmptyFile() { return reinterpret_cast<LPSTR>(~std::uintptr_t{0}); }

LPSTR LoadInfText(HFILE file) {
    const win::LONG length = win::_llseek(file, 0, 2);
    if (length < 0) return nullptr;
    // The block format counts with 16 bits: a longer file is unreadable rather
    // than read as the part its length wraps to.
    if (length == 0 || static_cast<unsigned long>(length) > kMaxInfFileBytes) return InfEmptyFile();

    const HLOCAL hbuf = win::LocalAlloc(win::LMEM_FIXED, kReadChunk);
    if (hbuf == 0) return nullptr;
    char* buffer = static_cast<char*>(win::LocalLock(hbuf));

    // Worst case: the file, one NUL per section header, the three end bytes.
    std::size_t headers = 0;
    if (!for_each_byte(file, buffer, [&](char c) { headers += c == '['; })) {
        win::LocalFree(hbuf);
        return nullptr;
    }
    const std::size_t room = static_cast<std::size_t>(length) + headers + 3;
    const HLOCAL hblock = win::LocalAlloc(win::LMEM_FIXED, static_cast<win::DWORD>(room));
    if (hblock == 0) {
        win::LocalFree(hbuf);
        return nullptr;
    }
    char* const block = static_cast<char*>(win::LocalLock(hblock));
    std::size_t at = 0;
    bool quoted = false;
    bool comment = false;
    bool after_lf = false;  // skipping the blanks and line ends after a line feed
    auto put = [&](char c) {
        if (at < room) block[at++] = c;
    };
    auto line_end = [&](char next) {
        if (next != ';') {
            put('\0');
            if (next == '[') put('\0');
        }
    };
    const bool read = for_each_byte(file, buffer, [&](char c) {
        // The block cannot carry NUL or 1Ah; a DOS end-of-file mark included,
        // they are dropped so no lookup stops early.
        if (c == '\0' || c == '\x1A') return;
        if (after_lf) {
            if (is_blank(c) || c == '\r' || c == '\n') return;
            after_lf = false;
            line_end(c);
        }
        if (c == '\n') {
            comment = false;
            quoted = false;
            after_lf = true;
            return;
        }
        if (comment) return;
        switch (c) {
        case ' ':
        case '\t':
            if (quoted) put(c);
            break;
        case '\r': break;
        case '"':
            quoted = !quoted;
            put(c);
            break;
        case ';': comment = true; break;
        default: put(c); break;
        }
    });
    win::LocalFree(hbuf);
    if (!read) {
        win::LocalFree(hblock);
        return nullptr;
    }
    if (after_lf) line_end('\0');
    put('\0');
    put('\0');
    put('\x1A');
    return block;
}

LPSTR LoadInfFile(LPCSTR path) {
    win::OFSTRUCT of{};
    const HFILE file = win::OpenFile(path, &of, win::OF_READ);
    if (file == win::HFILE_ERROR) return nullptr;
    LPSTR text = LoadInfText(file);
    win::_lclose(file);
    InfReader& r = CurrentInfReader();
    if (text != nullptr && text != InfEmptyFile() && r.current == nullptr) r.current = text;
    return text;
}

void FreeInfText(LPSTR text) {
    InfReader& r = CurrentInfReader();
    if (text == nullptr) text = r.current;
    if (text == nullptr || text == InfEmptyFile()) return;
    if (text == r.current) r.current = nullptr;
    if (const HLOCAL h = win::LocalHandle(text)) win::LocalFree(h);
}

LPSTR FindInfSection(LPSTR text, LPCSTR section) {
    text = resolve_text(text);
    if (text == nullptr || section == nullptr) return nullptr;
    const std::size_t n = std::strlen(section);
    for (LPSTR line = first_line(text); line != nullptr; line = next_any_line(line)) {
        if (line[0] != '[' || !name_prefix(line + 1, section, n) || line[1 + n] != ']') continue;
        // A header followed by another header or by the end is no section.
        LPSTR body = line + std::strlen(line) + 1;
        return *body == '\0' ? nullptr : body;
    }
    return nullptr;
}

LPSTR NextInfLine(LPSTR line) {
    if (line == nullptr) return nullptr;
    line += std::strlen(line) + 1;
    return *line == '\0' ? nullptr : line;
}

INT16 CountInfLines(LPSTR line) {
    INT16 n = 0;
    for (; line != nullptr; line = NextInfLine(line)) ++n;
    return n;
}

bool FindInfKeyValue(LPSTR text, LPCSTR section, LPCSTR key, std::string& value) {
    value.clear();
    if (key == nullptr) return false;
    for (LPSTR line = FindInfSection(text, section); line != nullptr; line = NextInfLine(line)) {
        if (const char* v = key_value_start(line, key)) {
            value = shaped_value(v);
            return true;
        }
    }
    return false;
}

BOOL16 GetSectionKeyValue(LPSTR text, LPCSTR section, LPCSTR key, LPSTR out, int size) {
    std::string value;
    const bool found = FindInfKeyValue(text, section, key, value);
    copy_out(value, out, size);
    return found ? 1 : 0;
}

BOOL16 GetInfKeyValue(LPCSTR section_key, LPSTR out, int size) {
    copy_out("", out, size);
    if (section_key == nullptr) return 0;
    const char* dot = std::strrchr(section_key, '.');
    if (dot == nullptr) return 0;
    const std::string section(section_key, dot);
    return GetSectionKeyValue(nullptr, section.c_str(), dot + 1, out, size);
}

}  // namespace setupinf
