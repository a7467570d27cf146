// The dumper: a module file as canonical text, for tests and reviews.
//
// One line per fact, in directory order: the header; each resource with its
// type, name, size and offset; then its contents (strings escaped, dialogs
// and their items field by field, menus, accelerators, version blocks, DIB
// headers with their palette size, hex for other types).
#pragma once

#include "platform/kernel/types.h"

#include <span>
#include <string>

namespace rc {

// The text; a damaged file gives one line naming the reason.
std::string dump_container(std::span<const win::BYTE> file);
// A string with the compiler's escapes (\r \n \t \\ \" \xHH for other
// control and non-ASCII bytes), quoted.
std::string escape_string(std::string_view s);

}  // namespace rc
