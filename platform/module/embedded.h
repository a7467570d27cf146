// Module files compiled into the binary: the resource compiler also writes
// each container as a C++ array that registers itself here (kit_resources in
// cmake/Kit.cmake), so tests and the `kit` command can put module files into a
// fresh Windows tree without the build directory.
#pragma once

#include "platform/kernel/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win::module {

struct EmbeddedFile {
    const char* file_name;  // the Windows name, e.g. "MORVEXLX.DLL"
    const char* variant;    // "" or a build variant, e.g. "win31" / "win95" for the stand-ins
    const BYTE* data;
    std::size_t size;
};

void register_embedded(const EmbeddedFile* file);
struct EmbeddedRegistration {
    explicit EmbeddedRegistration(const EmbeddedFile& file) { register_embedded(&file); }
};

// The file of that name (case-blind) and variant; a file built without a
// variant serves every variant. nullptr when not linked in.
const EmbeddedFile* find_embedded(std::string_view file_name, std::string_view variant = "");
std::vector<const EmbeddedFile*> embedded_files();

// Writes bytes as a file of the tree (a full DOS path), through the layer's
// file functions. False when it cannot be written.
bool write_tree_file(const char* dos_path, std::span<const BYTE> bytes);

// Writes an embedded file into a directory of the tree (a DOS path such as
// "C:\\WINDOWS\\SYSTEM") under its Windows name. False when the file is not
// linked in or cannot be written.
bool install_embedded(std::string_view file_name, std::string_view dos_dir, std::string_view variant = "");

}  // namespace win::module
