// The DOS services the kit calls through INT 21h, as one interface: free disk
// space (36h), find first and next (4Eh/4Fh), delete (41h), make directory
// (39h), rename (56h), attributes (43h), the current drive and directory
// (0Eh, 19h, 3Bh).
// Results are DOS error codes: 0 for success.
#pragma once

#include "platform/kernel/types.h"

namespace win::dos {

#pragma pack(push, 1)
// The disk transfer area that find first and next fill. The first 21 bytes are
// DOS's own; here they carry the drive and a search id that the layer checks,
// while the search state itself stays in the layer.
struct DTA {
    BYTE reserved[21];
    BYTE attrib;
    WORD time;
    WORD date;
    DWORD size;
    char name[13];  // 8.3, upper case, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(DTA) == 43);
static_assert(offsetof(DTA, attrib) == 21);
static_assert(offsetof(DTA, time) == 22);
static_assert(offsetof(DTA, date) == 24);
static_assert(offsetof(DTA, size) == 26);
static_assert(offsetof(DTA, name) == 30);

// 36h. drive: 0 the current drive, 1 A:, 2 B:, ... The registers as DOS
// leaves them; ax is FFFFh for an invalid (or not ready) drive.
struct DiskFree {
    WORD ax;  // sectors per cluster
    WORD bx;  // free clusters
    WORD cx;  // bytes per sector
    WORD dx;  // total clusters
};
DiskFree get_disk_free(BYTE drive);

// 4Eh. Normal and read-only files always; the hidden (2) and system attributes (4) and
// directories (10h) only when asked. Names in name order, "." and ".." in
// subdirectories; host names that are not 8.3 are skipped. Errors: 3 for a
// missing directory, 2 when an exact name is not found, 18 when a wildcard
// matches nothing.
WORD find_first(DTA* dta, LPCSTR pattern, WORD attributes);
// 4Fh: the next entry, 18 after the last (and for a DTA the layer does not know).
WORD find_next(DTA* dta);

// 41h: 5 for a read-only file, a directory or an open file.
WORD delete_file(LPCSTR path);
// 56h: renames or moves a file (or a directory) within one drive. 2 when the
// source is missing, 3 when a directory of either path is missing, 5 when the
// target exists (read-only or not) or the source is open, 11h across drives.
// Savers write a temporary file and rename it in place of the old one.
WORD rename_file(LPCSTR from, LPCSTR to);
// 39h, one level: 3 when the parent is missing, 5 when the name exists.
WORD make_directory(LPCSTR path);

// 43h.
WORD get_attributes(LPCSTR path, WORD* attributes);
WORD set_attributes(LPCSTR path, WORD attributes);

// 19h / 0Eh: drives numbered from 0 = A:. 3Bh: the current directory of the
// path's drive.
BYTE current_drive();
WORD set_current_drive(BYTE drive);
WORD set_current_directory(LPCSTR path);

}  // namespace win::dos
