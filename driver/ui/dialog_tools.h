// What every dialog of the driver does when it opens: centre itself over the
// widest of its owners and take the driver's dialog font.
#pragma once

#include "platform/kernel/types.h"

namespace morvexa {

// Centred over the widest ancestor's client area (following the parents at
// most 31 times, else the direct parent), two fifths down its free height,
// kept on the screen; the visibility stays as it is.
void CenterDialog(win::HWND window);
win::HWND WidestAncestor(win::HWND window);

// WM_SETFONT with the driver's dialog font to every child.
void ApplyDialogFont(win::HWND window);

}  // namespace morvexa
