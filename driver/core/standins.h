// Routines of later parts of the driver that ENABLE, the escapes and the spool
// job call, with their real signatures. standins.cpp holds definitions that do
// the least their callers rely on; each is replaced by the part named on it,
// which deletes its entry here.
#pragma once

#include <cstdint>

#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/pdevice.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "platform/kernel/types.h"

namespace morvexa {

// ---- font downloads and metrics ----
// The driver TrueType font and the characters in the printer, and selected.
void SelectTrueTypeFont(PDEVICE* pdev, const void* font, const BYTE* chars, std::int16_t count);
// The font's widths of the characters into `widths` (dots); their sum, 0 for
// a font that is not a driver TrueType font.
std::int32_t TrueTypeTextWidth(const void* font, const BYTE* chars, std::int16_t count, std::int16_t* widths,
                               PDEVICE* pdev);


}  // namespace morvexa

