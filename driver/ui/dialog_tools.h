// Centring a dialog of the driver over the widest of its owners (the
// dialog font is ApplyDialogFont's, pages.h).
#pragma once

#include "platform/kernel/types.h"

namespace morvexa {

// Centred over the widest ancestor's client area (following the parents at
// most 31 times, else the direct parent), two fifths down its free height,
// kept on the screen; the visibility stays as it is.
void CenterDialog(win::HWND window);
win::HWND WidestAncestor(win::HWND window);

// A combo box's drop-down sized for `items` entries: items x (item height + 1)
// + the selection field's height + 1; with `capAtCount`, never more entries
// than the list holds.
void FitDropListHeight(win::HWND dialog, win::INT16 control, int items, bool capAtCount);

}  // namespace morvexa
