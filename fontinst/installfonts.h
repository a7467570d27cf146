// Installing the selected source fonts of the right list on the port (the
// Add button): InstallSelectedFonts itself is declared with the main
// dialog's roads (roads.h).
#pragma once

#include "fontinst/installer.h"

#include <string>

namespace feldrano {

struct InstallRun;

// The first time in a run (answer -1) asks "Replace existing fonts with the
// same names?"; TRUE for yes.
BOOL16 AskReplace(HWND dialog, INT16* answer);
// Whether a file of `file_size` bytes may be copied to `target`: a stop box
// when the disk lacks the size plus 4 KB, dialog 14 once per run when less
// than 1 MB is free on a disk half full or more.
BOOL16 CheckDiskSpace(HWND dialog, BOOL16* warned, DWORD file_size, LPCSTR source, LPCSTR target);
// Copies file `which` of `record` (expanded) into `directory`: 0 failure, 1
// copied, 2 the source is the target.
INT16 CopyFontFile(InstallRun& run, const std::string& directory, INT16 which, INT16 record, INT16 logical_drive);
void DeleteCopiedFile(InstallRun& run, INT16 which);
// 0 failure, 1 or 2 as CopyFontFile, 3 already installed.
INT16 InstallScreenFont(InstallRun& run, INT16 screen_font, INT16 logical_drive);
BOOL16 DUDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

}  // namespace feldrano
