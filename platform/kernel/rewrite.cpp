/*
 * Reads a whole host file into a string, and replaces one by way of a temporary file in the same
 * directory, which keeps the rename within one directory. The order is fixed: write, set the mode,
 * sync, stamp the time, close, rename. A failure after the temporary file is made removes it
 * again.
 */
#include "platform/kernel/rewrite.h"

#include "platform/kernel/files.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/tree.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::files {

bool read_host_file(const std::filesystem::path& host, std::string& out) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only after the open succeeded: a missing file leaves the caller's string alone,
    // while a read error leaves the part read so far.
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Writes the new contents beside the old file and renames them over it.
bool replace_host_file(const dospath::Resolved& r, std::string_view contents) {
    namespace fs = std::filesystem;
    struct stat st{};
    bool existed = r.exists && ::stat(r.host.c_str(), &st) == 0;
    if (existed && (st.st_mode & 0222) == 0) return false;  // read-only, even for root
    mode_t mode = existed ? (st.st_mode & 07777u) : 0644u;
    fs::path dir = r.host.parent_path();
    fs::path temp;
    int fd = -1;
    static unsigned counter = 0;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        char name[40];
        std::snprintf(name, sizeof name, ".~ini%05u%04u.tmp", static_cast<unsigned>(::getpid() % 100000), ++counter % 10000);
        temp = dir / name;
        // O_EXCL makes a taken name fail with EEXIST, and the next counter value is tried. The
        // mode stays 0600 until fchmod() sets the final one, which the umask doesn't affect.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    long written = contents.empty() ? 0 : files::layer_write(fd, r.drive, r.dos, contents.data(), contents.size());
    bool ok = written == static_cast<long>(contents.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (ok) filetime::set_host(fd, filetime::now());
    // close() stands first so that the descriptor is released even when ok is already false; its
    // own error counts as a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), r.host.c_str()) != 0) {
        ::unlink(temp.c_str());
        if (written > 0) tree::give_drive_space(r.drive, static_cast<std::uint64_t>(written));
        files::note_write();
        return false;
    }
    if (existed) tree::give_drive_space(r.drive, static_cast<std::uint64_t>(st.st_size));
    files::note_write();
    return true;
}

}  // namespace win::files
