// Whole-file reads and rewrites of the layer's own stores (profile files, the
// printer data): the new contents go to a temporary file beside the old one,
// which is renamed over it, so a failed write leaves the old file as it was.
#pragma once

#include "platform/kernel/dospath.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace win::files {

// The whole host file; false when it cannot be opened or read.
bool read_host_file(const std::filesystem::path& host, std::string& out);

// Replaces the file `r` names (made when missing) with `contents`, through the
// layer's write checks (injected faults, free space). False for a read-only
// file or any failed write; the old file is then unchanged.
bool replace_host_file(const dospath::Resolved& r, std::string_view contents);

}  // namespace win::files
