// The paper page (CHILDPROC1, templates 5102, 5109 and 5112): paper size and
// description, orientation, copies and the driver's copy handling, source,
// media type, pages per sheet and scaling with posters of n x n sheets; the
// free percentage (CHGSIZEPROC, template 5105), the user paper size dialog
// and, by a hidden gesture, the special settings.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// One paper the page may offer: its name, its code and its bit in the masks
// of the paper sets.
struct PaperChoice {
    WORD nameId;
    INT code;
    WORD bit;
};
inline constexpr PaperChoice kPaperChoices[12] = {
    {1120, 1, 0x0001},  {1121, 5, 0x0002},  {1122, 7, 0x0004},   {1123, 9, 0x0008},
    {1125, 11, 0x0020}, {1124, 34, 0x0010}, {1127, 20, 0x0080},  {1128, 27, 0x0100},
    {1129, 28, 0x0200}, {1126, 37, 0x0040}, {1133, 13, 0x4000},  {1134, DMPAPER_USER, 0x8000},
};

// The largest poster factor for the record's paper: 1 under the lock's
// no-poster restriction or for a paper the table lacks.
INT MaxPosterFactor(const PrivateDevMode& record);
void FillScalingCombo(win::HWND page, PrivateDevMode& record);
// Fills list 10101 with the papers of `mask`; returns the table index selected
// (the record's paper, else the first offered; -1 when none is).
int FillPaperCombo(win::HWND page, const PrivateDevMode& record, WORD mask);
void FillMediaTypeCombo(win::HWND page, win::UINT16 control);
void ShowPaperDescription(win::HWND page, int index);
void SelectOrientation(win::HWND page, PrivateDevMode& record, win::WORD id);
void SelectSource(win::HWND page, PrivateDevMode& record, win::WORD id);
void UpdateCopyControls(win::HWND page, PrivateDevMode& record);
void ShowColorLockMessage(win::HWND window);

win::BOOL16 CHGSIZEPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

}  // namespace morvexa
