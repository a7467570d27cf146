// Forms of the roads that adding, moving, editing, saving and the scalable
// typefaces will take, each with the signature its own routine keeps: they
// act on nothing and report that nothing was done, so the main dialog runs
// whole in the meantime.
#include "fontinst/standins.h"

#include "fontinst/fontlist.h"

namespace feldrano {

// To be replaced by moving, copying, editing and removing.
INT16 TransferFontsBetweenPorts(HWND, BOOL16, BOOL16) { return 0; }
INT16 EditFonts(HWND, INT16) { return 0; }
INT16 RemoveFonts(HWND, INT16) { return 0; }
BOOL16 ChooseOtherPort(HWND, LPSTR port, INT16 size) {
    if (port && size > 0) port[0] = 0;
    return FALSE;
}

// To be replaced by the exit road: nothing is written; the dialog
// frees the list and its records when it ends.
BOOL16 SaveFontList(HWND, HGLOBAL, LPCSTR, BOOL16) { return TRUE; }

// To be replaced by the scalable typefaces.
BOOL16 IsIntellifontAvailable() { return FALSE; }
INT16 ListInstalledTypefaces(HWND, INT16, HGLOBAL*) { return 0; }
INT16 InstallTypefaces(HWND) { return 0; }

}  // namespace feldrano
