// The dialog toolkit every settings dialog shares: the look of the dialogs
// on each system, centring and drop-down sizing, and the owner-drawn picture
// buttons whose pictures come from the bitmap library.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/types.h"

namespace morvexa {

// ---- the look ----

// The dialogs' background: the menu colour on Windows 95, light grey on 3.1.
win::COLORREF DialogBackgroundColour();
win::HBRUSH DialogBackgroundBrush();

// WM_CTLCOLOR (typeAndControl: its lParam): 0 for the default (edits,
// scroll bars, and list boxes unless asked), else the background brush with
// that colour set as the DC's background colour.
win::HBRUSH HandleCtlColor(win::LPARAM typeAndControl, win::HDC dc, bool listBoxesToo);
// Fills the DC's clip box with the background.
void EraseDialogBackground(win::HDC dc);

// ---- placement ----

// The widest of at most 31 ancestors (the parent when there are none).
win::HWND WidestAncestor(win::HWND hwnd);
// Centred horizontally over the widest ancestor's client area (or the
// screen), at 2/5 of the free height, kept on the screen; size, order and
// visibility unchanged.
void CenterDialog(win::HWND hwnd);
// The drop-down of a combo box shows `items` items (at most its count when
// capAtCount): n x (item height + 1) + selection field height + 1.
void FitDropListHeight(win::HWND dialog, win::WORD control, int items, bool capAtCount);

// ---- exported dialog procedures without a user in the system ----

// Exported by name with this tag (a 16-bit dialog procedure).
namespace sig {
constexpr const char* DIALOG_PROCEDURE = "user:DLGPROC";
}  // namespace sig
win::BOOL16 VPDDLGFN(win::HWND, win::UINT16, win::UINT16, win::LPARAM);
win::BOOL16 ABOUTDLGFN(win::HWND, win::UINT16, win::UINT16, win::LPARAM);
win::BOOL16 DEFAULTSETFN(win::HWND, win::UINT16, win::UINT16, win::LPARAM);

}  // namespace morvexa

namespace morvexa {

// ---- picture buttons ----

// What a picture depends on besides its control: the record, the page-1
// copy bits, whether the button is pressed, and the lock's monochrome
// restriction.
struct PictureState {
    const PrivateDevMode* record;  // null: pictures that depend on it show their first form
    win::WORD copyBits;
    bool pressed;
    bool monochromeLock;
};

// The bitmap of the bitmap library a picture button shows (0: none).
win::WORD PictureFor(win::WORD control, const PictureState& state);

// Draws an owner-drawn picture button of a settings dialog (WM_DRAWITEM):
// the picture, its focus frame and its selection frame. `block` is the work
// block of the dialog (null for dialogs that have none). Returns true when
// the button just got the keyboard focus: the dialog then acts as if it was
// clicked, so the arrow keys move the selection like radio buttons.
bool DrawPictureButton(const win::DRAWITEMSTRUCT* item, win::HWND dialog, void* block);
// The focus frame round a picture: dotted black while focused, else rubbed
// out in the background colour; drawn on the dialog around the control.
void DrawPictureFocus(win::HWND dialog, win::WORD id, bool focused);
// The selection frame round a picture: raised for the selected picture of
// its group, flat otherwise (none for the pictures that stand alone).
void DrawPictureFrame(win::HWND dialog, win::WORD id, bool raised);
// Paints the menu colour over every pixel of `key` colour of the bitmap
// selected into `dc` (through a one-bit mask of the key colour).
void MakeBitmapBackground(win::HDC dc, win::HBITMAP bitmap, win::COLORREF key);

}  // namespace morvexa
