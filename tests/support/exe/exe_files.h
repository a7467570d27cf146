// Executables of the platform's own formats for tests and for the kit's
// build: NE (16-bit), PE (32-bit) and LE (virtual device driver) files that
// carry a version resource, laid out as the platform's linkers lay them out
// far enough for version tools (and Debian's wrestool) to read them.
#pragma once

#include "platform/ver/ver.h"

#include <vector>

namespace kit::test {

// A further resource of a file: a numeric type and id with its bytes.
struct ExeResource {
    win::WORD type = 0;
    win::WORD id = 1;
    std::vector<win::BYTE> data;
};

// A 16-bit library with the tree as its RT_VERSION resource (16-bit block).
std::vector<win::BYTE> write_ne(const win::ver::VerNode& root, const std::vector<ExeResource>& extra = {});
// A 32-bit library with the tree as its RT_VERSION resource (32-bit block).
std::vector<win::BYTE> write_pe(const win::ver::VerNode& root, const std::vector<ExeResource>& extra = {});
// A virtual device driver whose Windows resource is the tree (16-bit block).
// The format has room for that one resource only.
std::vector<win::BYTE> write_le(const win::ver::VerNode& root, win::WORD device_id = 0);

// A version tree as resource scripts make it: the fixed block of the given
// versions and file type, and a US English/1252 StringFileInfo with the texts.
win::ver::VerNode version_tree(win::DWORD file_ms, win::DWORD file_ls, win::DWORD file_type,
                               const std::vector<std::pair<std::string, std::string>>& strings);

}  // namespace kit::test
