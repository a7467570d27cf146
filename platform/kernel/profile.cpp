/*
 * Reads and edits INI files through the profile calls. A call resolves the file name, loads and
 * parses the bytes, and searches the resulting lines for a section and key. Lines hold offsets
 * into the file's bytes, so a write can splice in or cut out whole lines and keep the rest as it
 * was, comments included. The new contents then replace the file in one call. Parses are cached by
 * host path and reused only while the bytes are the same.
 */
#include "platform/kernel/profile.h"

#include "platform/kernel/dospath.h"
#include "platform/kernel/files.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/rewrite.h"
#include "platform/kernel/tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

using dospath::equal_nocase;

// Other covers blank lines, comments, lines without '=' and everything before the first section
// header.
enum class Kind { Other, Section, Key };

// One line of the file: text [begin, end), its line end [end, next).
struct Line {
    // Offsets, not pointers or views, so they stay right when the Parsed that holds the bytes is
    // moved into the cache.
    std::size_t begin = 0, end = 0, next = 0;
    Kind kind = Kind::Other;
    std::size_t name_begin = 0, name_end = 0;    // section or key name, trimmed
    std::size_t value_begin = 0, value_end = 0;  // value, trimmed, quotes removed
    bool blank = true;                           // only blanks and tabs
};

// The views from name() and value() point into bytes and last only as long as this object stays in
// place.
struct Parsed {
    std::string bytes;
    std::size_t body_end = 0;  // a final 1Ah lies after the body
    std::vector<Line> lines;

    std::string_view name(const Line& l) const { return std::string_view(bytes).substr(l.name_begin, l.name_end - l.name_begin); }
    std::string_view value(const Line& l) const {
        return std::string_view(bytes).substr(l.value_begin, l.value_end - l.value_begin);
    }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void trim(const std::string& s, std::size_t& b, std::size_t& e) {
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
}

// Splits the text into lines that cover the whole body without gaps, which the writers rely on
// when they copy ranges back. No line is rejected: one that is neither header nor key stays as
// Other.
Parsed parse(std::string bytes) {
    Parsed p;
    p.bytes = std::move(bytes);
    const std::string& s = p.bytes;
    p.body_end = s.size();
    if (!s.empty() && s.back() == '\x1A') --p.body_end;
    bool in_section = false;
    std::size_t i = 0;
    while (i < p.body_end) {
        Line l;
        l.begin = i;
        while (i < p.body_end && s[i] != '\r' && s[i] != '\n') ++i;
        l.end = i;
        // CR LF counts as one line end, and so does a lone CR or a lone LF. At the end of the body
        // there may be none, which leaves next equal to end.
        if (i < p.body_end && s[i] == '\r') ++i;
        if (i < p.body_end && s[i] == '\n' && (i == l.end || s[i - 1] == '\r')) ++i;
        l.next = i;

        std::size_t b = l.begin, e = l.end;
        trim(s, b, e);
        l.blank = b == e;
        if (b < e && s[b] == '[') {
            std::size_t close = s.find(']', b + 1);
            // The search for ']' runs through the whole file, so a hit beyond this line counts as
            // missing. Then the name runs to the end of the line: "[fonts" names the section
            // fonts. Text after the ']' is ignored.
            std::size_t nb = b + 1, ne = close == std::string::npos || close > e ? e : close;
            trim(s, nb, ne);
            l.kind = Kind::Section;
            l.name_begin = nb;
            l.name_end = ne;
            in_section = true;
        } else if (in_section && b < e && s[b] != ';') {
            // The first '=' splits the line, so "a=b=c" is key a with value b=c. The bound keeps
            // out an '=' from a later line.
            std::size_t eq = s.find('=', b);
            if (eq != std::string::npos && eq < e) {
                std::size_t kb = b, ke = eq, vb = eq + 1, ve = e;
                trim(s, kb, ke);
                trim(s, vb, ve);
                // One pair of matching quotes around the value is not part of it.
                if (ve - vb >= 2 && (s[vb] == '"' || s[vb] == '\'') && s[ve - 1] == s[vb]) {
                    ++vb;
                    --ve;
                }
                // Set only once an '=' was found on this line.
                l.kind = Kind::Key;
                l.name_begin = kb;
                l.name_end = ke;
                l.value_begin = vb;
                l.value_end = ve;
            }
        }
        p.lines.push_back(l);
    }
    return p;
}

// ---- Files and the parse cache ----------------------------------------------

struct ProfileState {
    std::map<std::string, Parsed> cache;  // host path -> the last parse of it
};

ProfileState& state() {
    static ProfileState s;
    return s;
}

void reset_profile() { state() = ProfileState{}; }
ResetRegistration reset_registration(&reset_profile);

// A null name means WIN.INI, and a name without a path is looked for in the Windows directory.
// Empty names, a missing tree, unresolvable paths and directories give nullopt. A file that does
// not exist yet still gives a result, since a write may create it.
std::optional<dospath::Resolved> profile_file(LPCSTR file) {
    std::string name = file == nullptr ? std::string("WIN.INI") : std::string(file);
    if (name.empty() || !tree::exists()) return std::nullopt;
    if (dospath::is_bare_name(name)) name = tree::windows_dir() + "\\" + name;
    dospath::Resolved r = dospath::resolve(name);
    if (r.error != 0 || r.is_dir) return std::nullopt;
    return r;
}

// The file as it is now; a missing or unreadable file is empty. Every call
// reads the bytes (raw appends and rewrites by other code must show at once,
// even when size and time do not change); only the parse is kept while the
// bytes stay the same.
const Parsed& load(const dospath::Resolved& r) {
    // Lets the function return a reference even when there is nothing to read. References into the
    // cache hold only until a later load, drop_cache or reset removes the entry.
    static const Parsed kEmpty;
    std::string bytes;
    if (!r.exists || !files::read_host_file(r.host, bytes)) return kEmpty;
    auto& cache = state().cache;
    std::string key = r.host.string();
    auto it = cache.find(key);
    if (it != cache.end() && it->second.bytes == bytes) return it->second;
    // Needed because emplace leaves an existing entry alone, and the stale parse would be
    // returned.
    if (it != cache.end()) cache.erase(it);
    // Keeps the cache at 32 files at most by emptying it whole; the cost is only a new parse.
    if (cache.size() >= 32) cache.clear();
    return cache.emplace(key, parse(std::move(bytes))).first->second;
}

// Callers' names match after the same trimming as the file's.
std::string_view trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::string_view();
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// ---- Reading ------------------------------------------------------------

const Line* find_section(const Parsed& p, std::string_view section, std::size_t from = 0) {
    section = trimmed(section);
    for (std::size_t i = from; i < p.lines.size(); ++i) {
        if (p.lines[i].kind == Kind::Section && equal_nocase(p.name(p.lines[i]), section)) return &p.lines[i];
    }
    return nullptr;
}

// Lines of the section whose header is `header`: (header, next header).
std::pair<std::size_t, std::size_t> section_range(const Parsed& p, const Line* header) {
    std::size_t first = static_cast<std::size_t>(header - p.lines.data());
    std::size_t last = first + 1;
    while (last < p.lines.size() && p.lines[last].kind != Kind::Section) ++last;
    return {first, last};
}

// Looks in this one section only, and the first of several equal keys wins.
const Line* find_key(const Parsed& p, const Line* header, std::string_view key) {
    key = trimmed(key);
    auto [first, last] = section_range(p, header);
    for (std::size_t i = first + 1; i < last; ++i) {
        if (p.lines[i].kind == Kind::Key && equal_nocase(p.name(p.lines[i]), key)) return &p.lines[i];
    }
    return nullptr;
}

// Needs size of at least 1, which get_string checks. With "hello" and size 4 it stores "hel" and a
// NUL and returns 3.
INT32 copy_text(std::string_view text, LPSTR buffer, INT32 size) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<INT32>(n);
}

// Callers detect a cut list by the zero bytes left in their cleared buffer,
// so only the bytes of the list and its NULs are written.
INT32 copy_list(const std::vector<std::string_view>& names, LPSTR buffer, INT32 size) {
    std::string flat;
    for (std::string_view n : names) {
        flat.append(n);
        flat.push_back('\0');
    }
    std::size_t n = static_cast<std::size_t>(size);
    // The extra byte is the NUL that ends the list. Names ab and c make 5 bytes with their NULs
    // and need 6; with size 5 the cut below keeps the first 3 bytes, adds two NULs and returns 3.
    if (flat.size() + 1 <= n) {
        std::memcpy(buffer, flat.data(), flat.size());
        buffer[flat.size()] = '\0';
        // An empty list still ends in two NULs where there is room.
        if (flat.empty() && n >= 2) buffer[1] = '\0';
        return static_cast<INT32>(flat.size());
    }
    // A one-byte buffer has no room for the closing pair, and n - 2 would wrap.
    if (n < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, flat.data(), n - 2);
    buffer[n - 2] = '\0';
    buffer[n - 1] = '\0';
    return static_cast<INT32>(n - 2);
}

// ---- Writing --------------------------------------------------------------

bool refused_section(std::string_view s) { return s.find_first_of("]\r\n") != std::string_view::npos; }

// Refuses keys that would read back as something else: '=' would end the name early, a line break
// would split the line, and a leading ';' or '[' would make a comment or a header.
bool refused_key(std::string_view k) {
    if (k.find_first_of("=\r\n") != std::string_view::npos) return true;
    std::size_t b = k.find_first_not_of(" \t");
    return b != std::string_view::npos && (k[b] == ';' || k[b] == '[');
}

bool refused_value(std::string_view v) { return v.find_first_of("\r\n") != std::string_view::npos; }

// Expects one drop entry per line. Whatever lies after the body, the final 1Ah, is kept.
std::string without_lines(const Parsed& p, const std::vector<bool>& drop) {
    std::string out;
    out.reserve(p.bytes.size());
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        if (!drop[i]) out.append(p.bytes, p.lines[i].begin, p.lines[i].next - p.lines[i].begin);
    }
    out.append(p.bytes, p.body_end, std::string::npos);
    return out;
}

// Builds the new contents for one of three cases: replace the key's line, add a line to an
// existing section, or append a new section.
std::string with_value(const Parsed& p, std::string_view section, std::string_view key, std::string_view value) {
    const std::string& s = p.bytes;
    std::string line = std::string(key) + "=" + std::string(value);
    const Line* header = find_section(p, section);
    if (header != nullptr) {
        if (const Line* k = find_key(p, header, key)) {
            // Keep the spelling the file already has for the key.
            return s.substr(0, k->begin) + std::string(p.name(*k)) + "=" + std::string(value) + s.substr(k->end);
        }
        auto [first, last] = section_range(p, header);
        // Finds the last line with text, starting from the header in case the section is empty.
        // The new key goes right after it, so blank lines before the next section stay below.
        std::size_t at = first;
        for (std::size_t i = first; i < last; ++i) {
            if (!p.lines[i].blank) at = i;
        }
        const Line& after = p.lines[at];
        // A last line without a line end needs one first, or the new key would be joined to it.
        std::string insert = after.next == after.end ? "\r\n" : "";
        insert += line + "\r\n";
        return s.substr(0, after.next) + insert + s.substr(after.next);
    }
    // A new section goes to the end with a blank line before it. After "x=1" without a line end,
    // one CR LF closes that line and a second makes the blank one; if the last line is already
    // blank, no other is added.
    std::string insert;
    if (!p.lines.empty()) {
        const Line& tail = p.lines.back();
        if (tail.next == tail.end) insert += "\r\n";
        if (!tail.blank) insert += "\r\n";
    }
    insert += "[" + std::string(section) + "]\r\n" + line + "\r\n";
    // Inserted at body_end, so a final 1Ah stays last.
    return s.substr(0, p.body_end) + insert + s.substr(p.body_end);
}

}  // namespace

namespace profile {

std::int32_t get_int(LPCSTR section, LPCSTR key, std::int32_t def, LPCSTR file) {
    if (section == nullptr || key == nullptr) return def;
    auto r = profile_file(file);
    if (!r) return def;
    const Parsed& p = load(*r);
    const Line* header = find_section(p, section);
    const Line* k = header == nullptr ? nullptr : find_key(p, header, key);
    if (k == nullptr) return def;
    // A present key is a number, never the default: 4.110-style presence tests rely on it.
    std::string_view v = p.value(*k);
    // The value is already trimmed, but blanks inside removed quotes are still there, as in " 12"
    // with its quotes.
    std::size_t i = 0;
    while (i < v.size() && is_blank(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    std::uint32_t n = 0;
    // Stops at the first character that is not a digit, so "12px" gives 12 and "abc" gives 0.
    // Unsigned arithmetic makes large numbers wrap: 4294967295 comes out as -1.
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<std::uint32_t>(v[i] - '0');
    if (negative) n = 0u - n;
    return static_cast<std::int32_t>(n);
}

// A null section lists the section names, a null key lists the keys of one section, and otherwise
// one value is copied. The default is used only in the last form; a missing file or section gives
// an empty list in the others.
INT32 get_string(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size, LPCSTR file) {
    if (buffer == nullptr || size <= 0) return 0;
    auto r = profile_file(file);
    static const Parsed kEmpty;
    const Parsed& p = r ? load(*r) : kEmpty;
    if (section == nullptr) {
        std::vector<std::string_view> names;
        for (const Line& l : p.lines) {
            if (l.kind == Kind::Section) names.push_back(p.name(l));
        }
        return copy_list(names, buffer, size);
    }
    const Line* header = find_section(p, section);
    if (key == nullptr) {
        std::vector<std::string_view> names;
        if (header != nullptr) {
            auto [first, last] = section_range(p, header);
            for (std::size_t i = first + 1; i < last; ++i) {
                const Line& l = p.lines[i];
                // A line such as "=x" has an empty name, which would look like the end of the
                // list.
                if (l.kind == Kind::Key && l.name_end > l.name_begin) names.push_back(p.name(l));
            }
        }
        return copy_list(names, buffer, size);
    }
    const Line* k = header == nullptr ? nullptr : find_key(p, header, key);
    // A key that is present but empty gives an empty string, not the default.
    if (k != nullptr) return copy_text(p.value(*k), buffer, size);
    return copy_text(def == nullptr ? "" : def, buffer, size);
}

// Sets a value when key and value are both given. A null value deletes the key, and a null key
// deletes the whole section. Names and values are checked before the file is looked at, so a
// refused call changes nothing.
BOOL16 write_string(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    // With all three null there is nothing to flush, as each write goes to the file at once.
    if (section == nullptr) return key == nullptr && value == nullptr ? TRUE : FALSE;
    if (refused_section(section) || (key != nullptr && refused_key(key)) || (value != nullptr && refused_value(value)))
        return FALSE;
    auto r = profile_file(file);
    if (!r) return FALSE;
    const Parsed& p = load(*r);
    std::string contents;
    if (key != nullptr && value != nullptr) {
        contents = with_value(p, trimmed(section), trimmed(key), value);
    } else {
        if (!r->exists) return TRUE;  // nothing to delete, and no file to make for it
        std::vector<bool> drop(p.lines.size(), false);
        // Deletion goes through every section of this name and every equal key. Reads take the
        // first match, so a duplicate left behind would show up as the value after the delete.
        for (const Line* h = find_section(p, section); h != nullptr;) {
            auto [first, last] = section_range(p, h);
            for (std::size_t i = first; i < last; ++i) {
                const Line& l = p.lines[i];
                if (key == nullptr || (l.kind == Kind::Key && equal_nocase(p.name(l), trimmed(key)))) drop[i] = true;
            }
            h = find_section(p, section, last);
        }
        contents = without_lines(p, drop);
    }
    // The cache is not updated here; the next load sees different bytes and parses again.
    return files::replace_host_file(*r, contents) ? TRUE : FALSE;
}

void drop_cache() { state().cache.clear(); }

}  // namespace profile

INT32 GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size) {
    return profile::get_string(section, key, def, buffer, size, nullptr);
}
INT32 GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size, LPCSTR file) {
    return profile::get_string(section, key, def, buffer, size, file);
}
BOOL16 WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return profile::write_string(section, key, value, nullptr);
}
BOOL16 WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    return profile::write_string(section, key, value, file);
}

}  // namespace win
