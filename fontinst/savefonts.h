// The exit road of a port's list (SaveFontList, declared with the main
// dialog's roads in roads.h) and its pieces: the batch file's name, the
// yes/no program beside it, AUTOEXEC.BAT's call line and dialog 9.
#pragma once

#include "fontinst/fontlist.h"
#include "fontinst/installer.h"

#include <string>
#include <vector>

namespace feldrano {

// "SF", the port's last part (at most 6 characters), ".BAT"; SFNONE without
// port. FALSE for a buffer below 13 characters.
BOOL16 MakeBatchName(LPCSTR port, LPSTR buffer, INT16 size);
// PCLSF0YN.EXE beside the batch file, written from the language library
// once; its path, or empty when it cannot be had.
std::string ExtractYesNoProgram(const std::string& batch_path);
// The call of the batch file in AUTOEXEC.BAT made active (style bit 20h) or
// inactive in place, or appended once.
BOOL16 UpdateAutoexecBat(HWND dialog, const std::string& batch_path, BYTE style);
// The sort key of a download file for printer types 1 and 2: the big-endian
// word at bytes 74-75 of its ESC ")s<n>W" descriptor (divided by 1,000 when
// the descriptor's byte 2 is 5); 0 for any other file or a shorter descriptor.
WORD DownloadSortKey(LPCSTR path);
// For printer types 1 and 2 the entries in download order, largest key
// first and stable; any other type leaves them as they are.
void OrderForPrinterType(std::vector<FontListEntry>& entries, INT16 printer_type);
BOOL16 DLDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

}  // namespace feldrano
