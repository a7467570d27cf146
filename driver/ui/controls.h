// The driver's own control classes (a bevelled frame panel, a spin control, a
// stretched-bitmap control) and the subclassing of the standard controls that
// makes every control of the driver's dialogs report when it gets the focus
// or the mouse (command 91 to its parent). Registered and prepared at start-up
// (uihooks.h); the dialogs call SUBCLASSCHILDWNDPROC over their children.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// Frame panel instance, in the local heap for the window's life.
struct FramePanel {
    win::HWND owner;
    win::DWORD style;        // bits 0 and 1 both set: bit 1 is cleared
    std::int16_t numbers[3]; // the first is the bevel width
    win::BYTE state;
    win::LONG colours[5];    // -1: the default of the slot
    char text[256];
};

// Spin control instance (same lifetime).
struct SpinControl {
    win::HWND owner;
    win::DWORD style;  // bit 0 vertical, 2 stop at the limits silently, 3 range in the text, 4 reversed
    std::int16_t minimum, maximum, position;
    win::WORD state;   // bit 0 disabled, 1 hidden, 2 pointer outside the pressed half, 3/4 half pressed
    win::LONG colours[5];
};

// The spin's private messages, WM_USER + n.
enum : win::UINT16 {
    SPM_SETOWNER = win::WM_USER + 1,
    SPM_GETOWNER = win::WM_USER + 2,
    SPM_GETRANGE = win::WM_USER + 4,
    SPM_SETPOS = win::WM_USER + 5,
    SPM_GETPOS = win::WM_USER + 6,
    SPM_SETSTOP = win::WM_USER + 7,
    SPM_GETSTOP = win::WM_USER + 8,
    SPM_SETREVERSE = win::WM_USER + 9,
    SPM_GETREVERSE = win::WM_USER + 10,
    SPM_SETCOLOUR = win::WM_USER + 11,
    SPM_GETCOLOUR = win::WM_USER + 12,
};

constexpr win::UINT16 kSpinFirstTimer = 500;   // 400 ms after the press
constexpr win::UINT16 kSpinRepeatTimer = 501;  // then every 50 ms
constexpr win::UINT16 kControlNoticeCommand = 91;

win::LRESULT FRAMEWNDPROC(win::HWND, win::UINT16, win::UINT16, win::LPARAM);
win::LRESULT MICROSCROLLWNDPROC(win::HWND, win::UINT16, win::UINT16, win::LPARAM);
win::LRESULT BITMAPCLASSWNDFN(win::HWND, win::UINT16, win::UINT16, win::LPARAM);
win::BOOL16 SUBCLASSCHILDWNDPROC(win::HWND child, win::LPARAM);

// Reads "a,b,c" (three decimal numbers that fit 16 bits, separated by
// commas); false for anything else.
bool ParseNumberTriple(const char* text, std::int16_t out[3]);

// Where the bitmap control draws a bw x bh bitmap in a cw x ch client area:
// the aspect ratio kept, the axis with the smaller scale filled, the other
// centred.
win::GRECT FitKeepingAspect(int cw, int ch, int bw, int bh);

// The hint line: the string of a control (0: none, a blank line), with the
// variants of 10233 and 10240 and the orientation-dependent 144 and 147;
// ShowControlHint shows it in static 65 of the dialog when it differs from
// the state (bit 15 of the state is kept) and returns the new state.
win::WORD HintStringFor(win::WORD control, win::WORD variant, bool portrait);
win::WORD ShowControlHint(win::HWND dialog, win::HWND control, win::WORD state, win::WORD variant);

// The instance of a frame panel or a spin window (null for other windows).
const FramePanel* FramePanelOf(win::HWND);
const SpinControl* SpinOf(win::HWND);

}  // namespace morvexa
