// The control options dialog of the device page (template 5108): printer
// memory (read back from the printer on a bi-directional port), page
// protection, HP-GL/2, compression, TrueType handling.
#pragma once

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr int kOptionSnapshotBytes = 7;

// bHpgl2, bCompression, bTrueTypeMode, bPageProtect, bFontSubstitute, wMemoryMb.
void SaveOptionSnapshot(const PrivateDevMode& dm, BYTE* snapshot);
void RestoreOptionSnapshot(PrivateDevMode& dm, const BYTE* snapshot);

// The lists, each entry's value in its item data, the stored value selected.
void FillPageProtectCombo(win::HWND dialog, BYTE value, int memoryMb, const PrivateDevMode& dm);
void FillHpglCombo(win::HWND dialog, BYTE value);
void FillCompressionCombo(win::HWND dialog, BYTE value, const PrivateDevMode& dm);
void FillTrueTypeCombo(win::HWND dialog, BYTE value, const PrivateDevMode& dm);

win::BOOL16 CTRLOPTIONFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

}  // namespace morvexa
