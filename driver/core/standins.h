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

// ---- font downloads and metrics ----
// Soft-font download state of the job (STARTDOC).
void ResetFontDownloadState(PDEVICE* pdev);
LONG SumPermanentFontMemory(PDEVICE* pdev);
// Marks the summary's font `index` as used by the job (download ages).
void UpdateSoftFontLru(PDEVICE* pdev, void* summary, std::int16_t index);
// Selects a PCL colour for the following text or rules.
void SelectPclColor(PDEVICE* pdev, win::DWORD color, std::int16_t logical);


}  // namespace morvexa

