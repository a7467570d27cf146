/*
 * Keeps one process-wide state of 26 drive slots, environment variables and current directories,
 * and answers path, drive and disk space questions from it. create() clears that state, maps C:,
 * settles the directory names and makes them on the host with make_directories(), which walks a
 * parsed DOS path part by part. Functions that take a drive letter turn it into a slot first, so a
 * character that is no letter gets a neutral answer or is ignored. Two hooks let another module
 * supply the current directories and the executable's directory, and they outlive a reset.
 */
#include "platform/kernel/tree.h"

#include "platform/kernel/dospath.h"
#include "platform/kernel/reset.h"

#include <cstring>
#include <map>
#include <system_error>

namespace win {
namespace tree {
namespace {

namespace fs = std::filesystem;

// An unmapped slot keeps the defaults, so drive_space() has an answer for it too. space_limited,
// not the figures in space, decides whether growth is charged.
struct Drive {
    bool mapped = false;
    bool removable = false;
    bool ready = true;
    fs::path root;
    bool space_limited = false;
    DriveSpace space;
};

struct TreeState {
    bool exists = false;
    TreeOptions options;
    std::array<Drive, 26> drives{};
    std::map<std::string, std::string> env;  // key: upper-case name
    CurrentDirectories process_dirs;
    CurrentDirsHook dirs_hook = nullptr;
    ExeDirHook exe_hook = nullptr;
};

// Constructed on the first call, so code that runs during the static initialisation of another
// file finds a complete state.
TreeState& state() {
    static TreeState s;
    return s;
}

// Assigns a fresh value to the same object, so references from options() or windows_dir() stay
// valid but show the defaults afterwards.
void reset_tree() {
    TreeState& s = state();
    CurrentDirsHook dirs_hook = s.dirs_hook;
    ExeDirHook exe_hook = s.exe_hook;
    s = TreeState{};
    // The hooks belong to the task system, which is reset by its own hook.
    s.dirs_hook = dirs_hook;
    s.exe_hook = exe_hook;
}
ResetRegistration reset_registration(&reset_tree);

// Gives 2 for 'c' and 'C', and -1 for anything outside the alphabet.
int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A';
}

// Non-null means only that the letter is valid; a caller that needs the host directory must also
// test mapped.
Drive* drive(char letter) {
    int i = drive_index(letter);
    return i < 0 ? nullptr : &state().drives[static_cast<std::size_t>(i)];
}

}  // namespace

// Directories made before a failing part stay on the disk. A path without parts succeeds with
// nothing made.
bool make_directories(std::string_view dos) {
    dospath::Resolved r = dospath::parse(dos);
    if (r.error != 0) return false;
    Drive* d = drive(r.drive);
    if (d == nullptr || !d->mapped) return false;
    fs::path host = d->root;
    for (const std::string& part : r.parts) {
        std::string found = dospath::find_entry(host, part);
        if (found.empty()) {
            host /= dospath::to_host(part);
            std::error_code ec;
            fs::create_directory(host, ec);
            if (ec) return false;
        } else {
            // Goes on with the host's own spelling, which may differ in case from the DOS name. A
            // plain file of that name ends the walk.
            host /= found;
            std::error_code ec;
            if (!fs::is_directory(host, ec)) return false;
        }
    }
    return true;
}

namespace {

// size counts the NUL: "C:\WINDOWS" has 10 characters, so a size of 11 copies it and returns 10,
// while a size of 10 returns 11.
UINT16 copy_directory(const std::string& dir, LPSTR buffer, UINT32 size) {
    std::size_t len = dir.size();
    if (buffer == nullptr || size <= len) return static_cast<UINT16>(len + 1);
    std::memcpy(buffer, dir.c_str(), len + 1);
    return static_cast<UINT16>(len);
}

// "C:\WINDOWS\" -> "C:\WINDOWS"; a root keeps its backslash.
std::string normal_dir(const std::string& dos) {
    // The empty string marks a path that does not parse; create() tests for it.
    dospath::Resolved r = dospath::parse(dos);
    return r.error == 0 ? r.dos : std::string();
}

}  // namespace

// The reset comes before the checks, so an earlier tree is gone even when this call fails. options
// is read after it and must not be the object that options() returns.
bool create(const fs::path& host_root, const TreeOptions& options) {
    reset_tree();
    std::error_code ec;
    if (!fs::is_directory(host_root, ec)) return false;
    TreeState& s = state();
    Drive& c = s.drives[2];
    c.mapped = true;
    c.root = fs::absolute(host_root, ec).lexically_normal();
    if (ec) return false;
    // lexically_normal leaves a trailing separator on "dir/"; the root must compare plainly.
    if (!c.root.has_filename()) c.root = c.root.parent_path();

    s.options = options;
    s.options.windows_dir = normal_dir(options.windows_dir.empty() ? "C:\\WINDOWS" : options.windows_dir);
    std::string system = options.system_dir.empty() ? s.options.windows_dir + "\\SYSTEM" : options.system_dir;
    s.options.system_dir = normal_dir(system);
    // A temp_dir that does not parse ends up empty as well, which gives a tree without TEMP
    // instead of a failure.
    s.options.temp_dir = options.temp_dir.empty() ? std::string() : normal_dir(options.temp_dir);
    if (s.options.windows_dir.empty() || s.options.system_dir.empty()) return false;
    s.exists = true;

    // Missing parents are made along the way, so the order of the list is free. A directory on
    // another drive fails here, because the reset left C: as the one mapped drive.
    std::vector<std::string> dirs{s.options.windows_dir, s.options.system_dir};
    if (!s.options.temp_dir.empty()) dirs.push_back(s.options.temp_dir);
    if (options.flavour == WindowsFlavour::Win95) {
        dirs.push_back(s.options.system_dir + "\\COLOR");
        dirs.push_back(s.options.windows_dir + "\\FONTS");
    }
    for (const std::string& d : dirs) {
        if (!make_directories(d)) {
            s.exists = false;
            return false;
        }
    }
    if (!s.options.temp_dir.empty()) set_env("TEMP", s.options.temp_dir);
    set_env("PATH", s.options.windows_dir);
    return true;
}

bool exists() { return state().exists; }
const TreeOptions& options() { return state().options; }
WindowsFlavour flavour() { return state().options.flavour; }
const std::string& windows_dir() { return state().options.windows_dir; }
const std::string& system_dir() { return state().options.system_dir; }

// The path is made absolute so that a later change of the host's working directory does not move
// the drive. Remapping replaces the whole slot, which also ends a space limit set for the previous
// disk.
bool map_drive(char letter, const fs::path& host_dir, bool removable) {
    Drive* d = drive(letter);
    std::error_code ec;
    if (d == nullptr || !fs::is_directory(host_dir, ec)) return false;
    fs::path root = fs::absolute(host_dir, ec).lexically_normal();
    if (ec) return false;
    // "/srv/a/" has no filename and becomes "/srv/a"; the parent of "/" is "/" itself, so a host
    // root survives.
    if (!root.has_filename()) root = root.parent_path();
    // A disk change keeps the ready state: a drive set not ready stays so until set_drive_ready()
    // is called. A first mapping starts ready.
    bool keep_ready = d->mapped ? d->ready : true;
    *d = Drive{};
    d->mapped = true;
    d->removable = removable;
    d->ready = keep_ready;
    d->root = root;
    return true;
}

void unmap_drive(char letter) {
    if (Drive* d = drive(letter)) *d = Drive{};
}

bool drive_mapped(char letter) {
    Drive* d = drive(letter);
    return d != nullptr && d->mapped;
}

bool drive_removable(char letter) {
    Drive* d = drive(letter);
    return d != nullptr && d->mapped && d->removable;
}

void set_drive_ready(char letter, bool ready) {
    // An unmapped slot counts as not removable, so this has an effect only after map_drive().
    if (Drive* d = drive(letter); d != nullptr && d->removable) d->ready = ready;
}

bool drive_ready(char letter) {
    Drive* d = drive(letter);
    return d != nullptr && d->mapped && d->ready;
}

std::optional<fs::path> drive_root(char letter) {
    Drive* d = drive(letter);
    if (d == nullptr || !d->mapped) return std::nullopt;
    return d->root;
}

// Call this after map_drive(), which would put the slot back to unlimited.
void set_drive_space(char letter, const DriveSpace& space) {
    if (Drive* d = drive(letter)) {
        d->space = space;
        d->space_limited = true;
    }
}

DriveSpace drive_space(char letter) {
    Drive* d = drive(letter);
    return d == nullptr ? DriveSpace{} : d->space;
}

bool drive_space_limited(char letter) {
    Drive* d = drive(letter);
    return d != nullptr && d->space_limited;
}

std::uint64_t take_drive_space(char letter, std::uint64_t wanted) {
    Drive* d = drive(letter);
    if (d == nullptr || !d->space_limited) return wanted;
    // With 100 bytes free, a request for 300 is granted 100 and leaves 0. Taking the smaller value
    // keeps the unsigned subtraction from wrapping.
    std::uint64_t granted = wanted < d->space.free_bytes ? wanted : d->space.free_bytes;
    d->space.free_bytes -= granted;
    return granted;
}

void give_drive_space(char letter, std::uint64_t bytes) {
    Drive* d = drive(letter);
    // Nothing is added on an unlimited drive, since take_drive_space() charged nothing there.
    // There is no upper bound on the sum.
    if (d != nullptr && d->space_limited) d->space.free_bytes += bytes;
}

void set_env(std::string_view name, std::string_view value) {
    std::string key = dospath::upper(name);
    if (value.empty()) {
        state().env.erase(key);
    } else {
        state().env[key] = std::string(value);
    }
}

std::optional<std::string> env(std::string_view name) {
    auto it = state().env.find(dospath::upper(name));
    if (it == state().env.end()) return std::nullopt;
    return it->second;
}

void set_current_dirs_hook(CurrentDirsHook hook) { state().dirs_hook = hook; }

// The hook is asked on each call, so it may return different storage from one call to the next.
// The reference is to live storage: writing through it changes the directory.
CurrentDirectories& current_dirs() {
    TreeState& s = state();
    return s.dirs_hook != nullptr ? s.dirs_hook() : s.process_dirs;
}

std::string current_directory(char drive_letter) {
    CurrentDirectories& cur = current_dirs();
    int i = drive_index(drive_letter == 0 ? cur.drive : drive_letter);
    if (i < 0) return std::string();
    std::string out{static_cast<char>('A' + i), ':', '\\'};
    // The stored form has no outer backslashes, so appending it fits both cases: "" gives "C:\"
    // and "WINDOWS" gives "C:\WINDOWS". Whether the drive is mapped is not checked.
    out += cur.dir[static_cast<std::size_t>(i)];
    return out;
}

void set_exe_dir_hook(ExeDirHook hook) { state().exe_hook = hook; }

std::string exe_directory() {
    ExeDirHook hook = state().exe_hook;
    return hook != nullptr ? hook() : std::string();
}

}  // namespace tree

UINT16 GetWindowsDirectory(LPSTR buffer, UINT32 size) { return tree::copy_directory(tree::windows_dir(), buffer, size); }
UINT16 GetSystemDirectory(LPSTR buffer, UINT32 size) { return tree::copy_directory(tree::system_dir(), buffer, size); }

}  // namespace win
