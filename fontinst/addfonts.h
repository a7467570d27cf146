// Add Fonts: the source dialogs (3, and 4 with a directory file and an error
// file in the Shift+Ctrl form), the choice between a package's directory file
// and a scan of the source's files, and the checks of a target directory.
#pragma once

#include "fontinst/installer.h"

namespace feldrano {

// AddFontsFromSource itself is declared with the main dialog's roads
// (roads.h).

// Lists the download files and PCM cartridge files of `source` in the right
// list; the list (0 when none) and the count.
HGLOBAL ScanSourceDirectory(HWND dialog, INT16 list_id, LPCSTR source, INT16* count);
// TRUE when the path names an existing directory or one created after the
// user agreed (every missing level).
BOOL16 CheckTargetDirectory(HWND dialog, LPSTR path, INT16 size);
// Dialog 8: the soft-font target directory, proposed from the section's sfdir
// key (else C:\VKFONTS), checked and written back; empty when cancelled.
BOOL16 AskFontDirectory(HWND dialog, LPSTR buffer, INT16 size, LPCSTR section);
// Dialog 23: the typeface (scalable screen font) directory from the typdir
// key (else the language library's default), checked and written back like dialog 8.
BOOL16 AskTypefaceDirectory(HWND dialog, LPSTR buffer, INT16 size, LPCSTR section);
// Dialog 22: both the typeface directory (typdir) and the font directory
// (sfdir) at once.
BOOL16 AskBothDirectories(HWND dialog, LPSTR typeface_dir, INT16 typeface_size, LPSTR font_dir, INT16 font_size,
                          LPCSTR section);
// Whether the source directory holds the label file of a logical drive
// record, or with -1 any "*.LBL" file.
BOOL16 LabelFilePresent(INT16 logical_drive, LPSTR buffer, INT16 size);
// Dialog 15, the font limit notice.
void ShowFontLimit(HWND dialog);
// Dialog 24, the notice of a source with more than 250 typeface files.
void ShowTypefaceLimit(HWND dialog);
BOOL16 ADDDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
BOOL16 TDIRDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
BOOL16 TDESTDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
BOOL16 BDESTDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

}  // namespace feldrano
