// DOS paths onto the Windows tree.
//
// A DOS path names a drive (optional), uses '\' or '/', and is relative to the
// current drive and directory unless it starts at a root. Each component is
// looked up case-blind in its host directory, the host entry of exactly the
// same spelling first; a name that does not exist yet keeps the caller's
// spelling, so new files look on the host the way the program wrote them.
// ".." stops at the root and a symlink never leads out of the mapped drives.
// Device names are not files. Names are Windows-1252 inside the layer and
// UTF-8 on the host.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win::dospath {

// DOS error codes the layer reports.
constexpr WORD ERR_NONE = 0;
constexpr WORD ERR_FILE_NOT_FOUND = 2;
constexpr WORD ERR_PATH_NOT_FOUND = 3;
constexpr WORD ERR_TOO_MANY_OPEN = 4;
constexpr WORD ERR_ACCESS_DENIED = 5;
constexpr WORD ERR_INVALID_DRIVE = 15;
constexpr WORD ERR_NOT_SAME_DEVICE = 0x11;
constexpr WORD ERR_NO_MORE_FILES = 18;
constexpr WORD ERR_NOT_READY = 21;
constexpr WORD ERR_SHARING = 0x20;

constexpr std::size_t MAX_PATH_CHARS = 127;  // a full DOS path longer than this fails

struct Resolved {
    WORD error = ERR_NONE;
    char drive = 0;                   // 'A'..'Z'
    std::string dos;                  // full DOS path, upper-case: "C:\WINDOWS\WIN.INI", "C:\"
    std::vector<std::string> parts;   // components below the root in the caller's spelling
    std::filesystem::path host;       // the host entry; the last component may not exist
    bool exists = false;
    bool is_dir = false;
};

// Resolves a DOS path. error is 0 when every directory on the way exists (the
// last component may be missing: see `exists`), 3 when a directory is
// missing, 5 for a device name, 15 for an unmapped drive, 21 for a removable
// drive that is not ready, 3 for a path over 127 characters or a bad name.
Resolved resolve(std::string_view dos_path);

// Only the lexical part: drive, components and the full DOS form, no host
// lookups (OF_PARSE).
Resolved parse(std::string_view dos_path);

// Looks `name` (Windows-1252) up in a host directory: the entry of the same
// spelling first, then the first case-blind match in name order. Returns the
// host entry name, or "" when there is none.
std::string find_entry(const std::filesystem::path& host_dir, std::string_view name);

bool is_device_name(std::string_view component);
bool has_wildcards(std::string_view name);
bool is_8dot3(std::string_view name);    // a valid short DOS name ("." and ".." are not)
bool is_bare_name(std::string_view path);  // no drive and no directory part

// Windows-1252 case folding, the same as AnsiUpper's.
BYTE fold_upper(BYTE c);
std::string upper(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);

// Windows-1252 bytes to UTF-8 and back. from_host gives false for a host name
// that has no Windows-1252 spelling (such names cannot be reached by DOS paths).
std::string to_host(std::string_view cp1252);
bool from_host(std::string_view utf8, std::string& cp1252);

// True when the host path lies inside one of the mapped drive roots after
// every symlink is followed.
bool inside_tree(const std::filesystem::path& host);

}  // namespace win::dospath
