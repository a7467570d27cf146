// What the pages that edit the record alike share: the message frame of a
// page procedure, and picture buttons that act as radio buttons (the
// selected picture of a group is its only tab stop: the arrow keys move
// among a group's pictures, and the toolkit draws the raised frame on it).
#pragma once

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// A page's own parts: filling its controls from the record at
// WM_INITDIALOG, and its commands (id, notification code).
struct PageParts {
    int number;
    void (*init)(win::HWND page, PrivateDevMode& record);
    void (*command)(win::HWND page, PrivateDevMode& record, win::UINT16 id, win::UINT16 code);
};
// The conventions of every page (pages.h), then WM_INITDIALOG, the hint
// notice and the commands through `parts`. False for a message the page
// procedure goes on with; *answer is its result otherwise.
bool DispatchPageMessage(const PageParts& parts, win::HWND page, win::UINT16 msg, win::UINT16 wParam,
                         win::LPARAM lParam, win::BOOL16* answer);

// What the sub-dialogs of the pages and the prompts do alike: the dialogs'
// background and control colours, and their owner-drawn pictures (a
// picture that gets the keyboard focus acts as clicked). False for another
// message; *answer is the dialog procedure's result otherwise.
// Gives a control the focus without a picture acting as clicked (a page
// resetting itself puts the focus on its first picture).
void FocusQuietly(win::HWND dialog, win::HWND control);
bool HandleDialogLook(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam, void* block,
                      win::BOOL16* answer);

// Makes `selected` the one tab stop among the controls first..last of the
// dialog and repaints those whose state changed.
void SelectPictureInGroup(win::HWND dialog, win::WORD first, win::WORD last, win::WORD selected);
// The selected picture of the group (its tab stop), or 0.
win::WORD SelectedPictureOf(win::HWND dialog, win::WORD first, win::WORD last);

}  // namespace morvexa
