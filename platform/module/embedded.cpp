/*
 * Keeps a list of module files compiled into the binary and copies them into the Windows tree on
 * request. Registration stores pointers, so an EmbeddedFile must outlive the list.
 * install_embedded picks an entry by name and variant, completes the DOS path and passes the bytes
 * to write_tree_file.
 */
#include "platform/module/embedded.h"

#include "platform/kernel/files.h"
#include "platform/module/container.h"

#include <algorithm>

namespace win::module {

namespace {
std::vector<const EmbeddedFile*>& files() {
    // Built on first use, so a registration works whatever order the static initialisers of
    // different source files run in.
    static std::vector<const EmbeddedFile*> list;  // filled by static initialisers
    return list;
}
}  // namespace

void register_embedded(const EmbeddedFile* file) {
    if (file != nullptr) files().push_back(file);
}

const EmbeddedFile* find_embedded(std::string_view file_name, std::string_view variant) {
    const EmbeddedFile* fallback = nullptr;
    for (const EmbeddedFile* f : files()) {
        if (!equal_ci(f->file_name, file_name)) continue;
        if (equal_ci(f->variant, variant)) return f;
        if (*f->variant == '\0') fallback = f;
    }
    return fallback;
}

std::vector<const EmbeddedFile*> embedded_files() { return files(); }

bool write_tree_file(const char* dos_path, std::span<const BYTE> bytes) {
    const HFILE f = _lcreat(dos_path, 0);
    if (f == HFILE_ERROR) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // Chunks of at most 32768 keep the count within UINT16: 70000 bytes go out as 32768, 32768
        // and 4464.
        const auto n = static_cast<UINT16>(std::min<std::size_t>(bytes.size() - done, 32768));
        ok = _lwrite(f, bytes.data() + done, n) == n;
        done += n;
    }
    return _lclose(f) == 0 && ok;
}

bool install_embedded(std::string_view file_name, std::string_view dos_dir, std::string_view variant) {
    const EmbeddedFile* f = find_embedded(file_name, variant);
    if (f == nullptr) return false;
    std::string path(dos_dir);
    if (path.empty() || path.back() != '\\') path += '\\';
    path += f->file_name;
    return write_tree_file(path.c_str(), std::span<const BYTE>(f->data, f->size));
}

}  // namespace win::module
