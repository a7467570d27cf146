// Picture buttons that act as radio buttons: the selected picture of a group
// is its only tab stop (the arrow keys move among a group's pictures, and the
// toolkit draws the raised frame on the tab stop).
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// Makes `selected` the one tab stop among the controls first..last of the
// dialog and repaints those whose state changed.
void SelectPictureInGroup(win::HWND dialog, win::WORD first, win::WORD last, win::WORD selected);
// The selected picture of the group (its tab stop), or 0.
win::WORD SelectedPictureOf(win::HWND dialog, win::WORD first, win::WORD last);

}  // namespace morvexa
