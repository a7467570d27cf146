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
#include "platform/kernel/types.h"

namespace morvexa {

// ---- device-mode functions (settings user interface) ----
constexpr win::WORD DM_UPDATE = 1;
constexpr win::WORD DM_COPY = 2;
constexpr win::WORD DM_PROMPT = 4;
constexpr win::WORD DM_MODIFY = 8;
// wMode 0: the record size (407). Otherwise the printer's record (the valid
// environment record under <device>,<port>, else the stored settings),
// modified by a valid input record of this driver (DM_MODIFY: the public
// fields its dmFields names and the private part), the administrator lock's
// restrictions applied, copied out with DM_COPY. 1, or a negative failure.
std::int16_t EXTDEVICEMODE(win::HWND hWnd, win::HINSTANCE hDriver, PrivateDevMode* out, const char* device,
                           const char* port, const PrivateDevMode* in, const char* profile, win::WORD wMode);

// ---- font summary (device font list) ----
// The shared font summary for these settings: a handle, 0 when none.
win::HANDLE GetFontSummary(win::HINSTANCE instance, const PrivateDevMode* settings, const char* device,
                           const char* port);
std::int16_t ReleaseFontSummary(PDEVICE* pdev);
// Soft-font download state of the job (STARTDOC).
void ResetFontDownloadState(PDEVICE* pdev);
LONG SumPermanentFontMemory(PDEVICE* pdev);
// Font metric tables of the escapes 256, 258, 259 (kind 2, 3, 4).
std::int16_t GetFontMetricsTable(PDEVICE* pdev, const void* font, void* out, std::int16_t kind);
// Selects a PCL colour for the following text or rules.
void SelectPclColor(PDEVICE* pdev, win::DWORD color, std::int16_t logical);


}  // namespace morvexa

