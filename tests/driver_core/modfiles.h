// Module files for the driver's start-up tests: stand-in system files with a
// version, USER.EXE with its string 514, the language library, the driver.
#pragma once

#include <map>
#include <string>

#include "platform/kernel/types.h"
#include "platform/module/container.h"

namespace morvexa::test {

struct ModuleSpec {
    std::string name;  // module name
    win::module::ModuleKind kind = win::module::ModuleKind::Library;
    std::string codeLink;                     // "" for resources only
    std::map<win::UINT16, std::string> strings;  // string table
    win::DWORD versionMS = 0;                 // 0: no version information
    std::size_t fixedLength = 52;             // a damaged fixed block has another length
};

// The module file's bytes.
std::string ModuleBytes(const ModuleSpec& spec);

// Version words "major.minor" as GetFileVersionMS gives them.
constexpr win::DWORD Version(win::WORD major, win::WORD minor) { return win::MAKELONG(minor, major); }

}  // namespace morvexa::test
