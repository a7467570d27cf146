// The font directory file of a font package: the parser that lists the
// package's fonts, cartridges, disks and matching screen fonts in the right
// list (errors reported line by line into an error file when asked), the
// writer that records the fonts of a port in the same form, and dialog 19,
// which asks for the written file's name.
#pragma once

#include "fontinst/installer.h"

namespace feldrano {

// Parses the open LZ file (closed by the caller) into a new right list. The
// directory file's name gives the directory that relative file names and
// logical drives start from and the caption of the error notice; the error
// file is created at the first error when `report` is on. Returns the list (0
// when nothing was listed or the parse was aborted) and the count.
HGLOBAL ParseDirectoryFile(HWND dialog, INT16 list_id, HFILE file, LPCSTR directory_file, LPCSTR error_file,
                           BOOL16 report, INT16* count);

// Writes the soft fonts (id 0 and above) and cartridges of `list` as a
// directory file for `port`; a box says so when the file cannot be created.
BOOL16 WriteDirectoryFile(HWND dialog, LPCSTR file_name, HGLOBAL list, LPCSTR port);

// The resolution class of a ratio horizontal:vertical: 2, 4 or 8; 0 when the
// horizontal value is not above 0.
INT16 ScreenClass(LONG horizontal, LONG vertical);

// Dialog 19: proposes FINSTALL.DIR in the directory of `batch_file`; TRUE and
// the chosen name on OK (an existing file only after the replace question),
// FALSE and an empty name on Cancel.
BOOL16 AskDirectoryFileName(HWND owner, LPCSTR batch_file, LPSTR name, INT16 size);
BOOL16 DIRDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

}  // namespace feldrano
