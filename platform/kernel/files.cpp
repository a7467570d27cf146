/*
 * Implements the Windows file calls and the DOS file services on host descriptors. A name goes
 * through resolve, then the injected open faults, then open_resolved, which checks attributes and
 * sharing and fills a slot in the handle table; reads, writes, seeks and closes find that slot
 * again through lookup. Handles, holds, hidden/system/archive attributes, the last error, the
 * write epoch and the faults share one FilesState. File growth is charged to the drive through
 * tree before the bytes are written, and truncating or deleting gives the space back, so each new
 * path that changes a file's size must keep that balance.
 */
#include "platform/kernel/files.h"

#include "platform/kernel/diag.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

namespace fs = std::filesystem;
using namespace dospath;

constexpr HFILE kFirstHandle = 5;  // 0-4 are the DOS standard handles

// One slot of the handle table. A slot with used false is free, and its other fields mean nothing.
struct Handle {
    bool used = false;
    int fd = -1;
    std::string dos;
    fs::path host;
    char drive = 0;
    UINT16 style = 0;
    std::uint64_t serial = 0;
    // Device and inode identify the file itself, so sharing checks still match when two paths lead
    // to the same file.
    dev_t dev = 0;
    ino_t ino = 0;
    // Set by creation and by write calls; _lclose then stamps the file with the layer clock.
    // SetFileTime clears it to keep the time it has set.
    bool dirty = false;
};

// A claim on a file without a descriptor. It takes part in the sharing, delete and rename checks
// just as an open handle does.
struct Hold {
    dev_t dev;
    ino_t ino;
    UINT16 style;
};

struct FilesState {
    std::vector<Handle> handles;
    std::uint64_t serial = 0;  // of the last handle opened, for leak reports
    std::vector<Hold> holds;
    std::map<std::string, WORD> attributes;  // host path -> hidden/system/archive
    WORD last_error = 0;
    std::uint64_t epoch = 0;
    files::FileFaults faults;
};

// Built on first use, so the registrations below and callers in other files' static initialisers
// find a constructed object whatever the initialisation order.
FilesState& state() {
    static FilesState s;
    return s;
}

// Closes what is still open before the table is dropped; otherwise the descriptors would leak.
// Holds, stored attributes and faults go too. The serial carries on, so handles opened after a
// reset never repeat an earlier number.
void reset_files() {
    FilesState& s = state();
    for (Handle& h : s.handles) {
        if (h.used) ::close(h.fd);
    }
    std::uint64_t epoch = s.epoch;  // caches elsewhere compare it: never go back
    std::uint64_t serial = s.serial;
    s = FilesState{};
    s.epoch = epoch + 1;
    s.serial = serial;
}
ResetRegistration reset_registration(&reset_files);

void list_open_files(std::vector<LiveResource>& out) {
    for (const Handle& h : state().handles) {
        if (!h.used) continue;
        LiveResource res;
        res.kind = "file";
        res.serial = h.serial;
        // The handle number is the slot's position plus 5, so slot 0 is reported as handle 5.
        res.handle = static_cast<WORD>(kFirstHandle + (&h - state().handles.data()));
        res.what = h.dos;
        out.push_back(res);
    }
}
LeakRegistration leak_registration(&list_open_files);

// Records the error and returns HFILE_ERROR, so a call can fail in one statement. Calls that
// signal failure with 0 write "fail(x), 0" instead.
HFILE fail(WORD error) {
    state().last_error = error;
    return HFILE_ERROR;
}

// Maps a handle number to its slot, or null for a number out of range or already closed. The
// pointer is good only until the next open, because new_slot may grow the vector and move its
// elements.
Handle* lookup(HFILE file) {
    FilesState& s = state();
    std::size_t i = static_cast<std::size_t>(file - kFirstHandle);
    if (file < kFirstHandle || i >= s.handles.size() || !s.handles[i].used) {
        diag_note("file: bad handle " + std::to_string(file));
        return nullptr;
    }
    return &s.handles[i];
}

bool reads(UINT16 style) { return (style & 3) == OF_READ || (style & 3) == OF_READWRITE; }
bool writes(UINT16 style) { return (style & 3) == OF_WRITE || (style & 3) == OF_READWRITE; }

// Access that an open with this share mode denies to every other open.
// Compatibility mode denies nothing: all tasks live in one process here.
unsigned denied(UINT16 style) {
    switch (style & 0x70) {
        case OF_SHARE_EXCLUSIVE: return 3;
        case OF_SHARE_DENY_WRITE: return 2;
        case OF_SHARE_DENY_READ: return 1;
        default: return 0;
    }
}
// Uses the same bits as denied: 1 for reading, 2 for writing. That lets conflicts test the two
// with a plain AND.
unsigned access_bits(UINT16 style) { return (reads(style) ? 1u : 0u) | (writes(style) ? 2u : 0u); }
// Sharing must hold in both directions. An existing deny-write open (2) refuses a new writer (2)
// but admits a reader (1); a new deny-write open is likewise refused while a writer exists.
bool conflicts(UINT16 existing, UINT16 wanted) {
    return (denied(existing) & access_bits(wanted)) != 0 || (denied(wanted) & access_bits(existing)) != 0;
}

bool is_open(dev_t dev, ino_t ino) {
    for (const Handle& h : state().handles) {
        if (h.used && h.dev == dev && h.ino == ino) return true;
    }
    for (const Hold& h : state().holds) {
        if (h.dev == dev && h.ino == ino) return true;
    }
    return false;
}

bool share_conflict(dev_t dev, ino_t ino, UINT16 style) {
    for (const Handle& h : state().handles) {
        if (h.used && h.dev == dev && h.ino == ino && conflicts(h.style, style)) return true;
    }
    for (const Hold& h : state().holds) {
        if (h.dev == dev && h.ino == ino && conflicts(h.style, style)) return true;
    }
    return false;
}

// A file is read-only when no write bit is set for owner, group or others. This mode is the one
// place the DOS read-only attribute is kept; the attributes map holds only the other three.
bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Normalises the text of the path so that one file keeps one key. Storing, finding and erasing
// attributes must all use it.
std::string attr_key(const fs::path& host) { return host.lexically_normal().string(); }

// A fault's file name (upper-case) against a file's full DOS path: the same
// path, or a bare name equal to the path's last part.
bool name_matches(const std::string& pattern, std::string_view dos) {
    if (pattern == dos) return true;
    if (!is_bare_name(pattern)) return false;
    const std::size_t slash = dos.find_last_of('\\');
    return dos.substr(slash == std::string_view::npos ? 0 : slash + 1) == pattern;
}

// Asks a read, write or seek fault point about a call on the file `dos`;
// calls on other files than the one the faults are narrowed to do not count.
bool fault_hits(FaultPoint& point, std::string_view dos) {
    // The name is tested before hit() is called, so calls on other files do not use up a countdown
    // in the fault point.
    const std::string& only = state().faults.only;
    if (!only.empty() && !name_matches(only, dos)) return false;
    return point.hit();
}

bool injected_open_failure(const Resolved& r, std::string_view given, WORD* error) {
    // The name as given is compared as well as the resolved path, because a path that failed to
    // parse has no DOS form to match.
    std::string as_given = upper(given);
    for (const files::FileFaults::FailOpen& f : state().faults.open_failures) {
        if (name_matches(f.name, r.dos) || f.name == as_given) {
            *error = f.error;
            return true;
        }
    }
    return false;
}

// Picks the lowest free number, or HFILE_ERROR when max_open handles are in use or the number
// would pass 7FFFh. The slot is not marked used here; a caller that fails afterwards has nothing
// to undo.
HFILE new_slot() {
    FilesState& s = state();
    std::size_t used = 0;
    for (const Handle& h : s.handles) used += h.used ? 1 : 0;
    if (used >= s.faults.max_open) return HFILE_ERROR;
    for (std::size_t i = 0; i < s.handles.size(); ++i) {
        const auto h = static_cast<HFILE>(kFirstHandle + i);
        if (!s.handles[i].used && !files::is_lz_number(h)) return h;
    }
    // The LZ numbers stay as never-used slots, so lookups of them fail too.
    while (files::is_lz_number(static_cast<HFILE>(kFirstHandle + s.handles.size()))) s.handles.emplace_back();
    if (s.handles.size() + kFirstHandle > 0x7FFF) return HFILE_ERROR;
    s.handles.emplace_back();
    return static_cast<HFILE>(kFirstHandle + s.handles.size() - 1);
}

WORD errno_to_dos(int e) {
    switch (e) {
        case ENOENT: return ERR_FILE_NOT_FOUND;
        case ENOTDIR: return ERR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERR_TOO_MANY_OPEN;
        default: return ERR_ACCESS_DENIED;
    }
}

// Opens a resolved file. create: make or truncate it, read-write, with the
// given DOS attributes.
HFILE open_resolved(const Resolved& r, UINT16 style, bool create, WORD attributes) {
    FilesState& s = state();
    if ((style & 3) == 3) return fail(12);  // invalid access code
    if (r.is_dir) return fail(ERR_ACCESS_DENIED);
    if (!create && !r.exists) return fail(ERR_FILE_NOT_FOUND);
    // Creation forces read-write access but keeps the share bits, so the conflict check below sees
    // the access the handle will really have.
    if (create) style = static_cast<UINT16>((style & ~3u) | OF_READWRITE);

    struct stat st{};
    bool existed = r.exists && ::stat(r.host.c_str(), &st) == 0;
    if (existed) {
        // Both refusals come before the open, since O_TRUNC would already have emptied the file by
        // the time a later check failed.
        if (read_only(st) && (create || writes(style))) return fail(ERR_ACCESS_DENIED);
        if (share_conflict(st.st_dev, st.st_ino, style)) return fail(ERR_SHARING);
    }
    HFILE h = new_slot();
    if (h == HFILE_ERROR) return fail(ERR_TOO_MANY_OPEN);

    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        flags |= writes(style) ? (reads(style) ? O_RDWR : O_WRONLY) : O_RDONLY;
    }
    int fd = ::open(r.host.c_str(), flags, 0644);
    if (fd < 0) return fail(errno_to_dos(errno));
    struct stat now{};
    ::fstat(fd, &now);

    if (create) {
        // Truncation freed the old contents, so their size goes back to the drive. The new
        // contents are charged as they are written.
        if (existed) tree::give_drive_space(r.drive, static_cast<std::uint64_t>(st.st_size));
        // The attributes given now replace those of the old file. Without the erase, a hidden file
        // created again as normal would stay hidden.
        s.attributes.erase(attr_key(r.host));
        WORD kept = attributes & (FA_HIDDEN | FA_SYSTEM | FA_ARCH);
        if (kept != 0) s.attributes[attr_key(r.host)] = kept;
        // A file created read-only stays writable through this handle, as on DOS.
        if ((attributes & FA_RDONLY) != 0) ::fchmod(fd, now.st_mode & ~0222u & 07777u);
        files::note_write();
    }
    // The slot is filled only after the host open has succeeded, so a failed open leaves no
    // half-used handle.
    Handle& slot = s.handles[static_cast<std::size_t>(h - kFirstHandle)];
    slot = Handle{};
    slot.used = true;
    slot.fd = fd;
    slot.dos = r.dos;
    slot.host = r.host;
    slot.drive = r.drive;
    slot.style = style;
    slot.dev = now.st_dev;
    slot.ino = now.st_ino;
    // A created file is stamped at close even if nothing is ever written to it.
    slot.dirty = create;
    slot.serial = ++s.serial;
    s.last_error = 0;
    return h;
}

WORD delete_resolved(const Resolved& r) {
    if (r.error != 0) return r.error;
    if (!r.exists) return ERR_FILE_NOT_FOUND;
    if (r.is_dir) return ERR_ACCESS_DENIED;
    struct stat st{};
    // The size has to be read before the unlink, as it is what goes back to the drive afterwards.
    // Device and inode serve the open-file check.
    if (::stat(r.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
    if (read_only(st) || is_open(st.st_dev, st.st_ino)) return ERR_ACCESS_DENIED;
    if (::unlink(r.host.c_str()) != 0) return errno_to_dos(errno);
    state().attributes.erase(attr_key(r.host));
    tree::give_drive_space(r.drive, static_cast<std::uint64_t>(st.st_size));
    files::note_write();
    return 0;
}

WORD rename_resolved(std::string_view from, std::string_view to) {
    if (has_wildcards(from)) return ERR_FILE_NOT_FOUND;
    if (has_wildcards(to)) return ERR_PATH_NOT_FOUND;
    Resolved src = resolve(from);
    if (src.error != 0) return src.error;
    if (!src.exists) return ERR_FILE_NOT_FOUND;
    // The target's drive is compared from the text alone first, so a move across drives gives 11h
    // even when the target directory is missing or its drive is unmapped.
    Resolved drive_only = parse(to);
    if (drive_only.error == 0 && drive_only.drive != src.drive) return ERR_NOT_SAME_DEVICE;
    Resolved dst = resolve(to);
    if (dst.error != 0) return dst.error;
    if (dst.drive != src.drive) return ERR_NOT_SAME_DEVICE;
    // The target lookup is case-blind, so changing only the case of a name finds the source itself
    // and is refused with 5. Drive roots cannot be renamed or replaced.
    if (dst.exists || src.parts.empty() || dst.parts.empty()) return ERR_ACCESS_DENIED;
    struct stat st{};
    if (::stat(src.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
    if (is_open(st.st_dev, st.st_ino)) return ERR_ACCESS_DENIED;
    if (::rename(src.host.c_str(), dst.host.c_str()) != 0) return errno == ENOENT ? ERR_PATH_NOT_FOUND : ERR_ACCESS_DENIED;
    auto& attributes = state().attributes;
    // Stored attributes are keyed by host path, so they have to move with the file or the new name
    // would lose them.
    auto it = attributes.find(attr_key(src.host));
    if (it != attributes.end()) {
        WORD kept = it->second;
        attributes.erase(it);
        attributes[attr_key(dst.host)] = kept;
    }
    files::note_write();
    return 0;
}

std::string join_dos(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '\\') out += '\\';
    out += name;
    return out;
}

// The places a bare name is looked for, in order.
std::vector<std::string> search_dirs() {
    std::vector<std::string> dirs{tree::current_directory(), tree::windows_dir(), tree::system_dir()};
    std::string exe = tree::exe_directory();
    if (!exe.empty()) dirs.push_back(exe);
    if (auto path = tree::env("PATH")) {
        std::string cur;
        // The added semicolon flushes the last entry. "C:\DOS;;D:\BIN" gives two directories, as
        // the empty entry is skipped.
        for (char ch : *path + ";") {
            if (ch == ';') {
                if (!cur.empty()) dirs.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
    }
    return dirs;
}

void set_path_name(OFSTRUCT* of, const std::string& dos) {
    std::size_t n = std::min(dos.size(), sizeof(of->szPathName) - 1);
    std::memcpy(of->szPathName, dos.data(), n);
    of->szPathName[n] = '\0';
}

// Repeats after short writes and interrupted calls until all bytes are out; -1 means a host error.
long write_all(int fd, const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

}  // namespace

// Finds a file by name and then parses, deletes, tests, creates or opens it according to the style
// bits. Failures put the same code in nErrCode and in the last error. OF_PARSE returns 0 and
// OF_DELETE returns 1, neither of them a handle.
HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT16 style) {
    if (of == nullptr) return fail(ERR_FILE_NOT_FOUND);
    std::string given;
    if ((style & OF_REOPEN) != 0) {
        // The path comes from the structure itself, so it has to be copied out before
        // set_path_name overwrites it. strnlen guards against a buffer without a terminator.
        given.assign(of->szPathName, strnlen(of->szPathName, sizeof(of->szPathName)));
    } else if (name != nullptr) {
        given = name;
    }
    of->cBytes = sizeof(OFSTRUCT);
    of->nErrCode = 0;
    auto failed = [of](WORD error) {
        of->nErrCode = error;
        return fail(error);
    };

    if ((style & OF_PARSE) != 0) {
        Resolved r = parse(given);
        if (r.error != 0) return failed(r.error);
        of->fFixedDisk = tree::drive_removable(r.drive) ? 0 : 1;
        set_path_name(of, r.dos);
        return 0;
    }

    bool create = (style & OF_CREATE) != 0;
    Resolved r;
    // Only a bare name is searched for. A new file always goes to the current directory, even if a
    // file of that name exists further along the search path.
    if (create || !is_bare_name(given)) {
        r = resolve(given);
    } else if (is_device_name(given)) {
        return failed(ERR_ACCESS_DENIED);
    } else {
        bool found = false;
        Resolved first;
        for (const std::string& dir : search_dirs()) {
            Resolved c = resolve(join_dos(dir, given));
            // Remembers the first candidate with a DOS form, normally the one in the current
            // directory, so a failed search reports that path and its error.
            if (first.dos.empty() && !c.dos.empty()) first = c;
            if (c.error == 0 && c.exists && !c.is_dir) {
                r = c;
                found = true;
                break;
            }
        }
        if (!found) {
            r = first;
            if (r.error == 0) r.error = r.is_dir ? ERR_ACCESS_DENIED : ERR_FILE_NOT_FOUND;
        }
    }
    of->fFixedDisk = tree::drive_removable(r.drive) ? 0 : 1;
    if (!r.dos.empty()) set_path_name(of, r.dos);
    WORD injected;
    // Tested before the real error, so a fault can also replace the result for a file that does
    // not exist. It covers OF_DELETE as well.
    if (injected_open_failure(r, given, &injected)) return failed(injected);
    if (r.error != 0) return failed(r.error);

    if ((style & OF_DELETE) != 0) {
        WORD e = delete_resolved(r);
        if (e != 0) return failed(e);
        state().last_error = 0;
        return 1;
    }
    HFILE h = open_resolved(r, style, create, FA_NORMAL);
    if (h == HFILE_ERROR) return failed(state().last_error);
    struct stat st{};
    Handle* slot = lookup(h);
    WORD date = 0, time = 0;
    if (!create && ::fstat(slot->fd, &st) == 0) filetime::to_dos(filetime::of_host(slot->host), &date, &time);
    if (create) filetime::to_dos(filetime::now(), &date, &time);
    // DOS order: the time goes in the first two reserved bytes and the date in the next two. A
    // created file reports the layer clock, an existing one its host time.
    std::memcpy(of->reserved, &time, 2);
    std::memcpy(of->reserved + 2, &date, 2);
    // The file was opened only to prove that it can be. The number returned is already closed and
    // tells success from HFILE_ERROR, nothing more.
    if ((style & OF_EXIST) != 0) _lclose(h);
    return h;
}

HFILE _lopen(LPCSTR path, INT16 mode) {
    std::string given = path != nullptr ? path : "";
    Resolved r = resolve(given);
    WORD injected;
    if (injected_open_failure(r, given, &injected)) return fail(injected);
    if (r.error != 0) return fail(r.error);
    // The mask keeps the access bits (0-1) and the share bits (4-6) and drops everything else, so
    // OpenFile's action flags have no effect here.
    return open_resolved(r, static_cast<UINT16>(mode & 0x73), false, FA_NORMAL);
}

HFILE _lcreat(LPCSTR path, INT16 attribute) {
    std::string given = path != nullptr ? path : "";
    Resolved r = resolve(given);
    WORD injected;
    if (injected_open_failure(r, given, &injected)) return fail(injected);
    if (r.error != 0) return fail(r.error);
    return open_resolved(r, OF_READWRITE, true, static_cast<WORD>(attribute));
}

// Reads until count bytes have arrived or the file ends, so a short result means end of file.
// Returns the byte count, or HFILE_ERROR with the last error set.
std::int64_t files::read(HFILE file, void* buffer, std::uint32_t count) {
    FilesState& s = state();
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6);  // invalid handle
    if (!reads(h->style)) return fail(ERR_ACCESS_DENIED);
    if (fault_hits(s.faults.read, h->dos)) return fail(ERR_ACCESS_DENIED);
    if (count > 0 && buffer == nullptr) return fail(ERR_ACCESS_DENIED);
    char* p = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(h->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ERR_ACCESS_DENIED);
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    s.last_error = 0;
    return done;
}

std::int64_t files::write(HFILE file, const void* buffer, std::uint32_t count) {
    FilesState& s = state();
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6);
    if (!writes(h->style)) return fail(ERR_ACCESS_DENIED);
    // Set before anything can fail, so even a refused write leads to a new time stamp at close.
    h->dirty = true;
    if (count == 0) {
        // DOS: a write of no bytes makes the position the end of the file.
        // It is a write like any other: it can fail, and a full disk cannot
        // grow the file (shrinking it needs no space). A failed one leaves
        // the file and the drive's free space as they were.
        bool disk_full = false;
        // A negative short_count makes the fault a plain write error. Otherwise it plays a full
        // disk, which here matters only if the file would grow.
        if (fault_hits(s.faults.write, h->dos)) {
            if (s.faults.short_count < 0) return fail(ERR_ACCESS_DENIED);
            disk_full = true;
        }
        off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
        struct stat st{};
        if (pos < 0 || ::fstat(h->fd, &st) != 0) return fail(ERR_ACCESS_DENIED);
        std::uint64_t taken = 0;
        if (pos > st.st_size) {
            if (disk_full) return fail(ERR_ACCESS_DENIED);
            // With a size of 100 and the position at 150, the file grows by 50 bytes, and all 50
            // must be granted. A partial grant is handed back, because the new end cannot be met
            // halfway.
            const std::uint64_t want = static_cast<std::uint64_t>(pos - st.st_size);
            taken = tree::take_drive_space(h->drive, want);
            if (taken < want) {
                tree::give_drive_space(h->drive, taken);
                return fail(ERR_ACCESS_DENIED);
            }
        }
        if (::ftruncate(h->fd, pos) != 0) {
            tree::give_drive_space(h->drive, taken);
            return fail(ERR_ACCESS_DENIED);
        }
        // Space is returned only after the truncation has succeeded, so a failure cannot credit
        // the drive with bytes still in use.
        if (pos < st.st_size) tree::give_drive_space(h->drive, static_cast<std::uint64_t>(st.st_size - pos));
        files::note_write();
        s.last_error = 0;
        return 0;
    }
    if (buffer == nullptr) return fail(ERR_ACCESS_DENIED);
    // A result below count is still a success here. Callers detect a full disk by comparing the
    // two.
    long n = files::layer_write(h->fd, h->drive, h->dos, buffer, count);
    if (n < 0) return fail(ERR_ACCESS_DENIED);
    s.last_error = 0;
    return n;
}

// Works out the absolute position first, then moves. With a size of 100, origin 2 and offset -10
// give 90. The 64-bit sum cannot overflow, and the 7FFFFFFFh limit keeps the result within a LONG.
LONG _llseek(HFILE file, LONG offset, INT16 origin) {
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6);
    if (fault_hits(state().faults.seek, h->dos)) return fail(0x19);  // seek error
    std::int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = ::lseek(h->fd, 0, SEEK_CUR); break;
        case 2: {
            struct stat st{};
            if (::fstat(h->fd, &st) != 0) return fail(ERR_ACCESS_DENIED);
            base = st.st_size;
            break;
        }
        default: return fail(1);  // invalid function
    }
    std::int64_t pos = base + offset;
    // A position before the start is refused and the old one kept; past the end is allowed.
    if (pos < 0 || pos > 0x7FFFFFFF) return fail(0x19);  // seek error
    if (::lseek(h->fd, static_cast<off_t>(pos), SEEK_SET) < 0) return fail(0x19);
    state().last_error = 0;
    return static_cast<LONG>(pos);
}

// Clearing the slot frees its number for the next open and makes a second close fail with 6. The
// time has to be stamped while the descriptor is still open.
HFILE _lclose(HFILE file) {
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6);
    // Written files carry the layer clock's time, so DOS dates are the same on every run.
    if (h->dirty) filetime::set_host(h->fd, filetime::now());
    ::close(h->fd);
    *h = Handle{};
    state().last_error = 0;
    return 0;
}

// The host's single time goes to each output that is not null, split into low and high 32-bit
// halves. Returns 1, or 0 with the last error set.
INT32 GetFileTime(HFILE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6), 0;
    const filetime::Ticks t = filetime::of_host(h->host);
    const FILETIME ft{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
    for (FILETIME* out : {creation, access, write})
        if (out) *out = ft;
    state().last_error = 0;
    return 1;
}

INT32 SetFileTime(HFILE file, const FILETIME*, const FILETIME*, const FILETIME* write) {
    Handle* h = lookup(file);
    if (h == nullptr) return fail(6), 0;
    // The host keeps one time: the last write. Creation and access times are
    // not kept, so setting them changes nothing.
    if (write != nullptr) {
        const filetime::Ticks t = (static_cast<filetime::Ticks>(write->dwHighDateTime) << 32) | write->dwLowDateTime;
        if (!filetime::set_host(h->fd, t)) return fail(5), 0;
        // A later write sets the flag again, so the time must be set after the last write to
        // survive the close.
        h->dirty = false;  // the time set stays when the file is closed
        files::note_write();
    }
    state().last_error = 0;
    return 1;
}

// Returns the number used in the name, or 0 on failure. A nonzero unique only builds the name,
// without creating or checking for a file; with 0 an empty file is created to reserve it.
UINT16 GetTempFileName(BYTE drive, LPCSTR prefix, UINT16 unique, LPSTR buffer) {
    std::string dir;
    if ((drive & TF_FORCEDRIVE) != 0) {
        // The low seven bits of drive are the drive letter.
        dir = tree::current_directory(static_cast<char>(drive & 0x7F));
    } else {
        if (auto temp = tree::env("TEMP")) {
            Resolved t = resolve(*temp);
            if (t.error == 0 && t.exists && t.is_dir) dir = t.dos;
        }
        if (dir.empty()) dir = tree::windows_dir();
    }
    // Three prefix characters, the tilde and four hex digits fill the eight allowed: prefix
    // "ABCDE" with number 1Fh gives "~ABC001F.TMP".
    std::string pre = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string();
    auto make_name = [&](UINT16 number) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(number));
        return join_dos(dir, "~" + pre + hex + ".TMP");
    };
    auto give = [&](const std::string& dos) {
        if (buffer != nullptr) {
            std::size_t n = std::min<std::size_t>(dos.size(), 127);
            std::memcpy(buffer, dos.data(), n);
            buffer[n] = '\0';
        }
    };
    if (unique != 0) {
        Resolved r = parse(make_name(unique));
        if (r.error != 0) return 0;
        give(r.dos);
        return unique;
    }
    auto number = static_cast<UINT16>((filetime::now() / 10000) & 0xFFFF);
    // Zero would read as failure, so the count wraps from FFFFh to 1. The 65535 tries visit each
    // nonzero number once.
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        if (number == 0) number = 1;
        Resolved r = resolve(make_name(number));
        if (r.error != 0) {
            fail(r.error);
            return 0;
        }
        // Temporary names are easy to guess: create exclusively, owner-only,
        // and take the next number when the name is taken.
        int fd = ::open(r.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            filetime::set_host(fd, filetime::now());
            ::close(fd);
            files::note_write();
            give(r.dos);
            return number;
        }
        // Only a taken name is worth another try; any other error would come back for the next
        // number too.
        if (errno != EEXIST) {
            fail(errno_to_dos(errno));
            return 0;
        }
        number = static_cast<UINT16>(number + 1);
    }
    fail(ERR_ACCESS_DENIED);
    return 0;
}

namespace files {

WORD last_error() { return state().last_error; }

// Combines three sources: the stored bits, read-only from the host mode, and the directory bit
// from the lookup. The error is only returned; last_error stays as it was.
WORD get_attributes(LPCSTR dos_path, WORD* attributes) {
    Resolved r = resolve(dos_path != nullptr ? dos_path : "");
    if (r.error != 0) return r.error;
    if (!r.exists) return ERR_FILE_NOT_FOUND;
    struct stat st{};
    if (::stat(r.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
    WORD a = stored_attributes(r.host);
    if (read_only(st)) a |= FA_RDONLY;
    if (r.is_dir) a |= FA_DIREC;
    if (attributes != nullptr) *attributes = a;
    return 0;
}

WORD set_attributes(LPCSTR dos_path, WORD attributes) {
    Resolved r = resolve(dos_path != nullptr ? dos_path : "");
    if (r.error != 0) return r.error;
    if (!r.exists) return ERR_FILE_NOT_FOUND;
    if ((attributes & (FA_LABEL | FA_DIREC)) != 0) return ERR_ACCESS_DENIED;
    struct stat st{};
    if (::stat(r.host.c_str(), &st) != 0) return ERR_FILE_NOT_FOUND;
    mode_t mode = st.st_mode & 07777u;
    // Setting read-only removes all write bits, while clearing it restores the owner's alone,
    // which is enough for read_only to report false.
    mode = (attributes & FA_RDONLY) != 0 ? (mode & ~0222u) : (mode | 0200u);
    if (::chmod(r.host.c_str(), mode) != 0) return ERR_ACCESS_DENIED;
    WORD kept = attributes & (FA_HIDDEN | FA_SYSTEM | FA_ARCH);
    if (kept != 0) {
        state().attributes[attr_key(r.host)] = kept;
    } else {
        state().attributes.erase(attr_key(r.host));
    }
    return 0;
}

WORD stored_attributes(const fs::path& host) {
    auto it = state().attributes.find(attr_key(host));
    return it == state().attributes.end() ? 0 : it->second;
}

void forget_attributes(const fs::path& host) { state().attributes.erase(attr_key(host)); }

WORD delete_file(LPCSTR dos_path) {
    WORD e = delete_resolved(resolve(dos_path != nullptr ? dos_path : ""));
    state().last_error = e;
    return e;
}

WORD rename_file(LPCSTR from, LPCSTR to) {
    WORD e = from == nullptr || to == nullptr ? ERR_FILE_NOT_FOUND : rename_resolved(from, to);
    state().last_error = e;
    return e;
}

std::uint64_t write_epoch() { return state().epoch; }
void note_write() { ++state().epoch; }

// Adds a hold without checking for conflicts with existing opens. False means that the file could
// not be found.
bool hold_file(LPCSTR dos_path, UINT16 style) {
    Resolved r = resolve(dos_path != nullptr ? dos_path : "");
    struct stat st{};
    if (r.error != 0 || !r.exists || ::stat(r.host.c_str(), &st) != 0) return false;
    state().holds.push_back(Hold{st.st_dev, st.st_ino, style});
    return true;
}

void release_file(LPCSTR dos_path) {
    Resolved r = resolve(dos_path != nullptr ? dos_path : "");
    struct stat st{};
    if (r.error != 0 || !r.exists || ::stat(r.host.c_str(), &st) != 0) return;
    auto& holds = state().holds;
    // Drops all holds on the file, however many times it was held.
    std::erase_if(holds, [&](const Hold& h) { return h.dev == st.st_dev && h.ino == st.st_ino; });
}

// Writes at the descriptor's position and charges the drive for growth only, so overwriting
// existing bytes costs nothing. Returns the bytes written, possibly fewer than count, or -1.
long layer_write(int fd, char drive, std::string_view dos, const void* data, std::size_t count) {
    FilesState& s = state();
    std::size_t want = count;
    if (fault_hits(s.faults.write, dos)) {
        if (s.faults.short_count < 0) return -1;
        want = std::min(want, static_cast<std::size_t>(s.faults.short_count));
    }
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    struct stat st{};
    if (pos < 0 || ::fstat(fd, &st) != 0) return -1;
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t start = static_cast<std::uint64_t>(pos);
    std::uint64_t end = start + want;
    // Size 100, position 90 and 50 bytes give an end of 140 and a growth of 40. If the drive
    // grants 10, the end is capped at 110, so 20 bytes are written: 10 over old data and 10 new.
    std::uint64_t growth = end > size ? end - size : 0;
    std::uint64_t granted = tree::take_drive_space(drive, growth);
    if (granted < growth) {
        // The drive is full: write what fits, like DOS does, and return the short count.
        std::uint64_t max_end = size + granted;
        want = max_end > start ? static_cast<std::size_t>(max_end - start) : 0;
        std::uint64_t used = start + want > size ? start + want - size : 0;
        tree::give_drive_space(drive, granted - used);
        granted = used;
    }
    long n = want == 0 ? 0 : write_all(fd, data, want);
    if (n < 0) {
        // Nothing is recorded as written, so the whole charge goes back to the drive.
        tree::give_drive_space(drive, granted);
        return -1;
    }
    note_write();
    return n;
}

std::vector<std::string> open_handles() {
    std::vector<std::string> out;
    for (const Handle& h : state().handles) {
        if (h.used) out.push_back(h.dos);
    }
    return out;
}

std::size_t open_handle_count() { return open_handles().size(); }

FileFaults& file_faults() { return state().faults; }

namespace {
// A fault's file name as the faults compare it: upper-case, a path made full.
std::string fault_name(std::string_view name) {
    std::string n = upper(name);
    // A bare name stays bare and matches that name in any directory. A path is completed with the
    // drive and directory current at this moment, so later directory changes do not affect the
    // fault.
    if (!is_bare_name(n)) {
        Resolved r = parse(n);
        if (r.error == 0) n = r.dos;
    }
    return n;
}
}  // namespace

void FileFaults::fail_open(std::string_view name, WORD error_code) {
    open_failures.push_back(FailOpen{fault_name(name), error_code});
}

// An empty name lifts the restriction, and read, write and seek faults then apply to every file
// again.
void FileFaults::only_on(std::string_view name) { only = name.empty() ? std::string() : fault_name(name); }

}  // namespace files
}  // namespace win
