// Profile (INI) files: WIN.INI through GetProfile*/WriteProfile*, any file
// through the Private variants.
//
// Reads see the file as it is on disk: every call reads the bytes, and only
// the parse of unchanged bytes is reused. Writes change only the bytes they must (comments, blank lines, order,
// case, LF or CR LF and foreign lines stay), go to a temporary file in the same
// directory that is renamed over the old one, and return TRUE only when the
// file was written. Names that would change the file's structure are refused.
#pragma once

#include "platform/kernel/types.h"

namespace win {

namespace profile {
// The work behind the calls below. file nullptr means WIN.INI; a name without
// a directory lies in the Windows directory.
// A present key's number: blanks, '+' or '-', decimal digits up to the first
// non-digit, 0 without digits, kept to 32 bits. A missing key gives `def`.
std::int32_t get_int(LPCSTR section, LPCSTR key, std::int32_t def, LPCSTR file);
INT32 get_string(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size, LPCSTR file);
BOOL16 write_string(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Drops every cached parse (the layer's reset does this too).
void drop_cache();
}  // namespace profile

// section NULL: the section names; key NULL: the key names of the first
// section of that name; both as NUL-separated lists with one more NUL. A list
// that does not fit holds whole names while they fit, the last one cut, and
// NULs at buffer[size-2] and buffer[size-1]; the result is then size-2.
// Nothing after the terminating NULs is written.
INT32 GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size);
INT32 GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, INT32 size, LPCSTR file);
// value NULL deletes the key (every line of it); key NULL deletes the section
// (every one of that name); section NULL returns FALSE unless all three are
// NULL (a flush, TRUE).
BOOL16 WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL16 WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// GetProfileInt: the 16-bit face answers the low 16 bits ("65535" is -1).
namespace face16 {
inline INT16 GetProfileInt(LPCSTR section, LPCSTR key, INT16 def) {
    return static_cast<INT16>(profile::get_int(section, key, def, nullptr));
}
inline INT16 GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT16 def, LPCSTR file) {
    return static_cast<INT16>(profile::get_int(section, key, def, file));
}
}  // namespace face16
namespace face32 {
inline INT32 GetProfileInt(LPCSTR section, LPCSTR key, INT32 def) { return profile::get_int(section, key, def, nullptr); }
inline INT32 GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT32 def, LPCSTR file) {
    return profile::get_int(section, key, def, file);
}
}  // namespace face32

}  // namespace win
