// File, settings-key and environment routines of the driver.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

// Size of the keys Get/SetDeviceEnvironment form.
constexpr int kDevicePortKeySize = 120;

// key = name "," port, the port cut at its first "." and without one trailing
// ":" ("Printer", "\\SERVER\QUEUE.1" -> "Printer,\\SERVER\QUEUE"; "COM1:" ->
// "Printer,COM1"). When name, comma, port and NUL do not fit in size, key is
// the name alone (cut to size - 1). Every settings section, soft-font section
// and environment key of the driver is formed here. Returns the key's length.
std::int16_t MakeDevicePortKey(const char* name, const char* port, char* key, win::WORD size);

// Opens a file as named (OpenFile with style); when that fails, the name's last
// component (after its last "\" or ":") in the directory of the driver's own
// module file. 0 when that path would exceed 128 characters, else what
// OpenFile returned (HFILE_ERROR when both failed).
win::HFILE OpenDriverFile(const char* name, win::WORD style);

// The environment under MakeDevicePortKey(name, port) with a 120-byte key.
std::int16_t SetDeviceEnvironment(const char* name, const void* data, win::WORD count, const char* port);
std::int16_t GetDeviceEnvironment(const char* name, void* data, win::WORD count, const char* port);

}  // namespace morvexa
