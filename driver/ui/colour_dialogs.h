// The graphics page's two dialogs: the colour adjustment with its live
// preview (template 5106) and the one-colour mode (template 5130). Both take
// the settings' work block as their parameter.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr int kColourSnapshotBytes = 21;

// The fields the colour adjustment edits, kept while it runs so that Cancel
// puts back every byte: wColorMode, wColorMatching, the five adjustments,
// dwColorHalftone, wMonoHalftone, bRetMono, bRetColor, wMonoFine, wScreening.
void SaveColorSnapshot(const PrivateDevMode& dm, BYTE* snapshot);
void RestoreColorSnapshot(PrivateDevMode& dm, const BYTE* snapshot);

// The RET list (strings 21010 to 21014, values 0 to 4 by index).
void FillRetCombo(win::HWND dialog, win::INT16 control);

// The preview's colour table: each entry (blue, green, red, reserved) of
// `in` adjusted by the record's balance, saturation, contrast and
// brightness (balance and saturation count as 0 in monochrome).
void AdjustPreviewColours(const BYTE* in, BYTE* out, int count, const PrivateDevMode& dm, bool monochrome);

// bSingleChannel := 3, 4 or 5 by picture 10245, 10246 or 10247; the high
// byte (bSingleChannelOn) stays.
void SelectSingleChannel(win::HWND dialog, win::WORD picture, PrivateDevMode& dm);

win::BOOL16 CUSTOMSETTING(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
win::BOOL16 SELCOLORMODE(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

}  // namespace morvexa
