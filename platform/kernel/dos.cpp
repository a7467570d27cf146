/*
 * Provides DOS-style drive, directory and file calls on top of the tree, files and dospath
 * helpers; most return 0 or a DOS error code. A search runs in two stages: find_first collects and
 * sorts all matches at once, stores them in DosState under a new id and writes that id into the
 * caller's DTA. find_next reads the id back and hands out the next stored entry. The caller must
 * therefore keep the DTA's reserved bytes intact between the calls.
 */
#include "platform/kernel/dos.h"

#include "platform/kernel/dospath.h"
#include "platform/kernel/files.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace win::dos {
namespace {

namespace fs = std::filesystem;
using namespace dospath;

constexpr BYTE kMagic[4] = {'K', 'F', 'N', 'D'};
constexpr std::size_t kMaxSearches = 64;

struct Found {
    std::string name;  // DOS 8.3, upper case
    BYTE attrib;
    WORD time;
    WORD date;
    DWORD size;
};

struct Search {
    std::vector<Found> entries;
    // Index of the entry the next find_next call returns.
    std::size_t next = 0;
};

struct DosState {
    std::map<std::uint32_t, Search> searches;
    std::uint32_t last_id = 0;
};

DosState& state() {
    static DosState s;
    return s;
}

void reset_dos() {
    std::uint32_t id = state().last_id;  // ids are not reused, so an old DTA stays stale
    state() = DosState{};
    state().last_id = id;
}
ResetRegistration reset_registration(&reset_dos);

// The 11 characters of an FCB name: '*' fills its part with '?', blanks pad.
std::string fcb(std::string_view name) {
    std::string out(11, ' ');
    if (name == "." || name == "..") {
        out.replace(0, name.size(), name);
        return out;
    }
    std::size_t dot = name.find('.');
    auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (std::size_t k = i; k < width; ++k) out[at + k] = '?';
                return;
            }
            out[at + i] = static_cast<char>(fold_upper(static_cast<BYTE>(part[i])));
        }
    };
    fill(name.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
    return out;
}

// Both strings come from fcb() and are 11 characters long. A '?' also matches a padding blank, so
// "*.*" finds names without an extension, while "*" alone finds only those.
bool fcb_match(const std::string& pattern, const std::string& name) {
    for (std::size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

Found describe(const std::string& name, const fs::path& host, bool dir) {
    Found f{name, 0, 0, 0, 0};
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0) {
        // Read-only means that no one, neither owner, group nor others, has a write bit.
        if ((st.st_mode & 0222) == 0) f.attrib |= FA_RDONLY;
        // Sizes that do not fit 32 bits are reported as FFFFFFFFh, and directories as 0.
        if (!dir) f.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<DWORD>(st.st_size);
    }
    if (dir) f.attrib |= FA_DIREC;
    f.attrib = static_cast<BYTE>(f.attrib | files::stored_attributes(host));
    filetime::to_dos(filetime::of_host(host), &f.date, &f.time);
    return f;
}

// The reserved bytes hold the drive (1 = A) at 0, the marker at 1, the id at 5 and its check value
// at 9; find_next relies on this layout.
void fill(DTA* dta, std::uint32_t id, char drive, const Found& f) {
    std::memset(dta, 0, sizeof(DTA));
    dta->reserved[0] = static_cast<BYTE>(drive - 'A' + 1);
    std::memcpy(dta->reserved + 1, kMagic, 4);
    std::memcpy(dta->reserved + 5, &id, 4);
    std::uint32_t check = id ^ 0xA5C3E187u;
    std::memcpy(dta->reserved + 9, &check, 4);
    dta->attrib = f.attrib;
    dta->time = f.time;
    dta->date = f.date;
    dta->size = f.size;
    // Twelve characters are a full 8.3 name with its dot.
    std::memcpy(dta->name, f.name.data(), std::min<std::size_t>(f.name.size(), 12));
}

}  // namespace

DiskFree get_disk_free(BYTE drive) {
    // FFFFh in ax is the failure result, returned for a drive that is out of range, unmapped or
    // not ready.
    DiskFree out{0xFFFF, 0, 0, 0};
    // Here 0 is the current drive and 1 is A, whereas set_current_drive counts A as 0.
    char letter = drive == 0 ? tree::current_dirs().drive : static_cast<char>('A' + drive - 1);
    if (drive > 26 || !tree::drive_mapped(letter) || !tree::drive_ready(letter)) return out;
    tree::DriveSpace s = tree::drive_space(letter);
    std::uint64_t cluster = static_cast<std::uint64_t>(s.sectors_per_cluster) * s.bytes_per_sector;
    std::uint64_t free_clusters = cluster == 0 ? 0 : s.free_bytes / cluster;
    out.ax = s.sectors_per_cluster;
    // The count has to fit 16 bits, so 65,535 stands for that many free clusters or more.
    out.bx = static_cast<WORD>(std::min<std::uint64_t>(free_clusters, 0xFFFF));
    out.cx = s.bytes_per_sector;
    out.dx = s.total_clusters;
    return out;
}

WORD find_first(DTA* dta, LPCSTR pattern, WORD attributes) {
    if (dta == nullptr || pattern == nullptr) return ERR_FILE_NOT_FOUND;
    std::string_view p = pattern;
    // Splits the pattern after its last separator, or after the colon of "A:*.*". With neither,
    // the directory is "." and the whole pattern is the name.
    std::size_t sep = p.find_last_of("\\/");
    if (sep == std::string_view::npos && p.size() >= 2 && p[1] == ':') sep = 1;
    std::string dir_part = sep == std::string_view::npos ? std::string(".") : std::string(p.substr(0, sep + 1));
    if (dir_part.size() == 2 && dir_part[1] == ':') dir_part += '.';  // "A:*.*" is the current directory of A:
    std::string name = std::string(p.substr(sep == std::string_view::npos ? 0 : sep + 1));

    Resolved dir = resolve(dir_part);
    if (dir.error != 0) return dir.error == ERR_FILE_NOT_FOUND ? ERR_PATH_NOT_FOUND : dir.error;
    if (!dir.exists || !dir.is_dir) return ERR_PATH_NOT_FOUND;
    bool wild = has_wildcards(name);
    if (name.empty()) return ERR_NO_MORE_FILES;

    // Hidden, system and directory entries appear only if the caller asks for each such bit they
    // carry; other attributes, such as read-only, never exclude an entry. With attributes 0, a
    // subdirectory is skipped.
    const WORD hidden_bits = FA_HIDDEN | FA_SYSTEM | FA_DIREC;
    std::string want = fcb(name);
    std::vector<Found> found;
    auto consider = [&](const std::string& dos_name, const fs::path& host, bool is_dir) {
        if (!fcb_match(want, fcb(dos_name))) return;
        Found f = describe(dos_name, host, is_dir);
        if ((f.attrib & hidden_bits & ~attributes) != 0) return;
        found.push_back(f);
    };
    // A root directory has no parts, and so no "." and ".." entries.
    if (!dir.parts.empty()) {
        consider(".", dir.host, true);
        consider("..", dir.host.parent_path(), true);
    }
    std::vector<Found> named;
    std::error_code ec;
    std::string cp;
    // Sorting starts after these entries, so "." and ".." stay in front.
    std::size_t specials = found.size();
    for (fs::directory_iterator it(dir.host, ec), end; !ec && it != end; it.increment(ec)) {
        // Names that cannot be converted or are not 8.3 are left out of the listing.
        if (!from_host(it->path().filename().string(), cp) || !is_8dot3(cp)) continue;
        std::error_code e2;
        // Links that lead outside the tree are skipped.
        if (fs::is_symlink(it->symlink_status(e2)) && !inside_tree(it->path())) continue;
        bool is_dir = fs::is_directory(it->path(), e2);
        consider(upper(cp), it->path(), is_dir);
    }
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(specials), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    if (found.empty()) return wild ? ERR_NO_MORE_FILES : ERR_FILE_NOT_FOUND;

    DosState& s = state();
    // The map is ordered by id, so its first element has the lowest one; its DTA then gets
    // ERR_NO_MORE_FILES.
    if (s.searches.size() >= kMaxSearches) s.searches.erase(s.searches.begin());  // the oldest id
    std::uint32_t id = ++s.last_id;
    // Skips 0 when the counter wraps.
    if (id == 0) id = ++s.last_id;
    Search& search = s.searches[id];
    // The entries are a snapshot: files created or deleted later do not change what find_next
    // returns.
    search.entries = std::move(found);
    search.next = 1;
    fill(dta, id, dir.drive, search.entries[0]);
    return 0;
}

WORD find_next(DTA* dta) {
    if (dta == nullptr || std::memcmp(dta->reserved + 1, kMagic, 4) != 0) return ERR_NO_MORE_FILES;
    std::uint32_t id, check;
    std::memcpy(&id, dta->reserved + 5, 4);
    std::memcpy(&check, dta->reserved + 9, 4);
    auto& searches = state().searches;
    auto it = searches.find(id);
    // An id that does not agree with its check value, or whose search is finished, evicted or
    // reset, simply ends the search.
    if ((id ^ 0xA5C3E187u) != check || it == searches.end()) return ERR_NO_MORE_FILES;
    Search& search = it->second;
    if (search.next >= search.entries.size()) {
        searches.erase(it);
        return ERR_NO_MORE_FILES;
    }
    char drive = static_cast<char>('A' + dta->reserved[0] - 1);
    fill(dta, id, drive, search.entries[search.next++]);
    return 0;
}

WORD delete_file(LPCSTR path) {
    if (path == nullptr || has_wildcards(path)) return ERR_FILE_NOT_FOUND;
    return files::delete_file(path);
}

WORD rename_file(LPCSTR from, LPCSTR to) { return files::rename_file(from, to); }

WORD make_directory(LPCSTR path) {
    if (path == nullptr) return ERR_PATH_NOT_FOUND;
    Resolved r = resolve(path);
    if (r.error != 0) return r.error == ERR_FILE_NOT_FOUND ? ERR_PATH_NOT_FOUND : r.error;
    // The root counts as existing, and like any existing name it gives access denied.
    if (r.exists || r.parts.empty()) return ERR_ACCESS_DENIED;
    if (has_wildcards(r.parts.back())) return ERR_PATH_NOT_FOUND;
    std::error_code ec;
    // create_directory returns false without an error when the directory is already there, so both
    // results are tested.
    if (!fs::create_directory(r.host, ec) || ec) return ERR_ACCESS_DENIED;
    files::note_write();
    return 0;
}

WORD get_attributes(LPCSTR path, WORD* attributes) { return files::get_attributes(path, attributes); }
WORD set_attributes(LPCSTR path, WORD attributes) { return files::set_attributes(path, attributes); }

BYTE current_drive() { return static_cast<BYTE>(tree::current_dirs().drive - 'A'); }

WORD set_current_drive(BYTE drive) {
    char letter = static_cast<char>('A' + drive);
    if (drive >= 26 || !tree::drive_mapped(letter)) return ERR_INVALID_DRIVE;
    tree::current_dirs().drive = letter;
    return 0;
}

WORD set_current_directory(LPCSTR path) {
    if (path == nullptr) return ERR_PATH_NOT_FOUND;
    Resolved r = resolve(path);
    if (r.error != 0) return r.error == ERR_FILE_NOT_FOUND ? ERR_PATH_NOT_FOUND : r.error;
    if (!r.exists || !r.is_dir) return ERR_PATH_NOT_FOUND;
    std::string dir;
    for (const std::string& part : r.parts) {
        if (!dir.empty()) dir += '\\';
        dir += upper(part);
    }
    // Only the directory of the drive named in the path changes; the current drive stays. It is
    // stored in upper case without drive letter or leading backslash, and the root is an empty
    // string.
    tree::current_dirs().dir[static_cast<std::size_t>(r.drive - 'A')] = dir;
    return 0;
}

}  // namespace win::dos
