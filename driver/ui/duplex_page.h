// The duplex page (CHILDPROC4, templates 5116 and 5117): the driver's manual
// duplex, its binding layout and the binding offset in millimetres or inches.
#pragma once

#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// bDuplex: kDuplexManual and the layout in kDuplexPictureMask (copies.h,
// where the job reads them); bBinding bit 0 (inches) and bit 1 (offset on).
constexpr BYTE kBindingInches = 0x01;
constexpr BYTE kBindingOffsetOn = 0x02;
constexpr std::int16_t kBindingOffsetMax = 2032;    // tenths of a millimetre
constexpr std::int16_t kBindingOffsetMaxIn = 800;   // hundredths of an inch

// Layout := id - 142 (the other bits of bDuplex kept); the picture becomes
// the selected one of its group.
void SelectBindingLayout(win::HWND page, win::WORD id, PrivateDevMode* record);
// Statics 102 and 103: 0 and the largest offset in the unit.
void ShowBindingLimits(win::HWND page, int unit);

}  // namespace morvexa
