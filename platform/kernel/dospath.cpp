/*
 * Turns a DOS path into a host path in two stages and translates names between Windows-1252 and
 * UTF-8. parse works on the text alone: it picks the drive, puts a relative path behind that
 * drive's current directory, folds "." and "..", and builds the upper-case DOS form. resolve then
 * walks those components down from the drive's host root, lets find_entry choose the host entry
 * for each one, and checks symlinks with inside_tree. Drives and current directories are read from
 * tree on each call. Failures come back in Resolved::error, which has to be checked before host is
 * used.
 */
#include "platform/kernel/dospath.h"

#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <system_error>

namespace win::dospath {
namespace {

namespace fs = std::filesystem;

// Unicode of the Windows-1252 bytes 80h-9Fh; the five unassigned bytes keep
// their C1 code points so that every byte has a host spelling.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Appends one code point as one, two or three bytes. Three are enough for what to_host passes,
// since the largest value in kHigh is 2122h. The euro sign, 20ACh, becomes E2 82 AC.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Inverse of the mapping in to_host. Code points 80h-9Fh have no direct byte and must be found in
// kHigh: 20ACh is entry 0 and gives byte 80h, while code point 80h is in no entry and is refused.
bool cp1252_of(char32_t cp, BYTE& out) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<BYTE>(cp);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == cp) {
            out = static_cast<BYTE>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Keeps empty pieces: "\A\" gives "", "A" and "". Callers skip the empty ones, so doubled, leading
// and trailing separators do no harm.
std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : s) {
        if (ch == '\\' || ch == '/') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    parts.push_back(cur);
    return parts;
}

bool bad_name_char(BYTE c) {
    if (c < 0x20) return true;
    switch (c) {
        case '"': case '*': case '?': case '<': case '>': case '|': case ':':
            return true;
        default:
            return false;
    }
}

int drive_of(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// Compares whole components rather than characters, so /data/c2 does not count as inside /data/c.
// Both paths should be canonical already, because ".." and links are not interpreted here.
bool is_inside(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

}  // namespace

BYTE fold_upper(BYTE c) { return cp1252_upper(c); }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(fold_upper(static_cast<BYTE>(ch)));
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_upper(static_cast<BYTE>(a[i])) != fold_upper(static_cast<BYTE>(b[i]))) return false;
    }
    return true;
}

std::string to_host(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char ch : cp1252) {
        BYTE c = static_cast<BYTE>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c < 0xA0) {
            put_utf8(out, kHigh[c - 0x80]);
        } else {
            put_utf8(out, c);
        }
    }
    return out;
}

// Decodes one sequence at a time and gives up on a truncated sequence, a bad continuation byte or
// a character without a Windows-1252 byte. On false, cp1252 holds the part converted so far and
// must not be used as a name.
bool from_host(std::string_view utf8, std::string& cp1252) {
    cp1252.clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        BYTE c = static_cast<BYTE>(utf8[i]);
        char32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            return false;  // four-byte sequences have no Windows-1252 spelling
        }
        if (i + n > utf8.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            BYTE cc = static_cast<BYTE>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        BYTE out;
        if (!cp1252_of(cp, out)) return false;
        cp1252 += static_cast<char>(out);
        i += n;
    }
    return true;
}

bool is_device_name(std::string_view component) {
    std::string base = upper(component);
    // The colon, the extension and then trailing blanks are cut in this order, so "CON:",
    // "nul.txt" and "aux .txt" all count as devices.
    if (!base.empty() && base.back() == ':') base.pop_back();
    if (auto dot = base.find('.'); dot != std::string::npos) base.resize(dot);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (std::string_view d : kDevices) {
        if (base == d) return true;
    }
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9')
        return true;
    return false;
}

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool is_8dot3(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    // Everything after the first dot is the extension, and the character check on it refuses a
    // second dot: "A.B.C" gives the extension "B.C", short enough but still invalid.
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (char ch : name.substr(0, dot)) {
        if (bad_name_char(static_cast<BYTE>(ch)) || std::string_view(" +,;=[].").find(ch) != std::string_view::npos)
            return false;
    }
    for (char ch : ext) {
        if (bad_name_char(static_cast<BYTE>(ch)) || std::string_view(" +,;=[].").find(ch) != std::string_view::npos)
            return false;
    }
    return true;
}

bool is_bare_name(std::string_view path) {
    return path.find_first_of("\\/:") == std::string_view::npos;
}

Resolved parse(std::string_view dos_path) {
    Resolved r;
    if (dos_path.empty()) {
        r.error = ERR_FILE_NOT_FOUND;
        return r;
    }
    tree::CurrentDirectories& cur = tree::current_dirs();
    std::string_view rest = dos_path;
    int drive = drive_of(cur.drive);
    // A letter and colon choose the drive for this path only. The remainder may still be relative,
    // and is then joined to the named drive's own directory, not the current drive's.
    if (dos_path.size() >= 2 && dos_path[1] == ':' && drive_of(dos_path[0]) >= 0) {
        drive = drive_of(dos_path[0]);
        rest = dos_path.substr(2);
    }
    if (drive < 0) {
        r.error = ERR_INVALID_DRIVE;
        return r;
    }
    r.drive = static_cast<char>('A' + drive);

    std::vector<std::string> parts;
    // With D:'s current directory at \WORK, "D:X" starts from the part WORK and ends as D:\WORK\X.
    // "D:" alone has an empty rest and means D:\WORK itself.
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        for (std::string& p : split(cur.dir[static_cast<std::size_t>(drive)])) {
            if (!p.empty()) parts.push_back(p);
        }
    }
    std::vector<std::string> given = split(rest);
    for (std::size_t i = 0; i < given.size(); ++i) {
        std::string part = given[i];
        // The position chooses the error code: a bad final name is a missing file, a bad name
        // before it a missing path. A trailing separator adds an empty final piece, so in "CON\"
        // the name CON is not last and gives 3 instead of 5.
        bool last = i + 1 == given.size();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A root has no parent: ".." there stays at the root, as DOS does.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (is_device_name(part)) {
            r.error = last ? ERR_ACCESS_DENIED : ERR_PATH_NOT_FOUND;
            return r;
        }
        // DOS drops trailing dots and blanks of a name ("README." is README).
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        // A component of nothing but dots and blanks, such as "...", has been stripped to nothing
        // and counts as a bad name.
        bool bad = part.empty();
        for (char ch : part) bad = bad || bad_name_char(static_cast<BYTE>(ch));
        if (bad) {
            r.error = last ? ERR_FILE_NOT_FOUND : ERR_PATH_NOT_FOUND;
            return r;
        }
        parts.push_back(part);
    }

    r.dos = std::string{r.drive, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) r.dos += '\\';
        r.dos += upper(parts[i]);
    }
    // The limit covers the complete form with drive and root, so a short relative path can fail in
    // a deep current directory. On this error dos is already filled in, but parts stays empty.
    if (r.dos.size() > MAX_PATH_CHARS) {
        r.error = ERR_PATH_NOT_FOUND;
        return r;
    }
    r.parts = std::move(parts);
    return r;
}

std::string find_entry(const fs::path& host_dir, std::string_view name) {
    std::string exact = to_host(name);
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // present and its name is not treated as free.
    if (fs::symlink_status(host_dir / exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    std::string best;
    std::string cp;
    for (fs::directory_iterator it(host_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string host_name = it->path().filename().string();
        if (!from_host(host_name, cp) || !equal_nocase(cp, name)) continue;
        // Directory iteration has no fixed order, so the smallest host name wins to make the
        // answer repeatable. With "README" and "Readme" on the host, a lookup of "readme" gives
        // "README", as 'E' sorts before 'e'.
        if (best.empty() || host_name < best) best = host_name;
    }
    return best;
}

bool inside_tree(const fs::path& host) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(host, ec);
    if (ec) return false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto root = tree::drive_root(letter);
        if (!root) continue;
        // The roots are canonicalised too, since a root may itself be reached through a link and
        // would then never match the real path.
        fs::path real_root = fs::weakly_canonical(*root, ec);
        if (!ec && is_inside(real, real_root)) return true;
    }
    return false;
}

Resolved resolve(std::string_view dos_path) {
    Resolved r = parse(dos_path);
    if (r.error != 0) return r;
    auto root = tree::drive_root(r.drive);
    if (!root) {
        r.error = ERR_INVALID_DRIVE;
        return r;
    }
    if (!tree::drive_ready(r.drive)) {
        r.error = ERR_NOT_READY;
        return r;
    }
    fs::path host = *root;
    std::error_code ec;
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        bool last = i + 1 == r.parts.size();
        std::string entry = find_entry(host, r.parts[i]);
        if (entry.empty()) {
            if (!last) {
                r.error = ERR_PATH_NOT_FOUND;
                return r;
            }
            // A missing last component is not an error. host names where it would be created,
            // exists stays false, and the caller decides whether that is acceptable.
            r.host = host / to_host(r.parts[i]);
            return r;
        }
        host /= entry;
        fs::file_status st = fs::symlink_status(host, ec);
        if (fs::is_symlink(st) && !inside_tree(host)) {
            // A link that leaves the mapped drives is treated as unreadable.
            r.error = last ? ERR_ACCESS_DENIED : ERR_PATH_NOT_FOUND;
            return r;
        }
        // Unlike the status above, this follows links, so a link to a directory inside the mapped
        // drives can be walked through. The link check has to come first.
        bool dir = fs::is_directory(host, ec);
        if (!last && !dir) {
            r.error = ERR_PATH_NOT_FOUND;
            return r;
        }
        if (last) r.is_dir = dir;
    }
    // A drive root has no components, so the loop never ran and could not set is_dir.
    if (r.parts.empty()) r.is_dir = true;
    r.host = host;
    r.exists = true;
    return r;
}

}  // namespace win::dospath
