// The roads of the main dialog, each defined with its part: adding
// (addfonts.cpp, installfonts.cpp), moving (ports.cpp), editing
// (editfonts.cpp), deleting (removefonts.cpp) and saving (savefonts.cpp);
// the scalable typefaces' are in typefaces.h.
#pragma once

#include "fontinst/installer.h"

namespace feldrano {

// Add Fonts (addfonts.cpp): the source fonts listed in the right list; 0 when none.
HGLOBAL AddFontsFromSource(HWND dialog, BOOL16 shift_ctrl, INT16* count);
// Each returns the number of fonts it acted on.
INT16 InstallSelectedFonts(HWND dialog);
INT16 TransferFontsBetweenPorts(HWND dialog, BOOL16 to_other_port, BOOL16 move);
INT16 EditFonts(HWND dialog, INT16 list_id);
INT16 RemoveFonts(HWND dialog, INT16 list_id);
// The other port chosen, false on cancel.
BOOL16 ChooseOtherPort(HWND dialog, LPSTR port, INT16 size);
// The exit road of one list; false when the user cancelled one of its dialogs.
BOOL16 SaveFontList(HWND dialog, HGLOBAL list, LPCSTR port, BOOL16 offer_directory_file);

}  // namespace feldrano
