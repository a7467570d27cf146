// PENDING: the band engines' dispatch and buffer functions, until the band
// engines land with driver/graphics/engines.h; then this file and
// standin_engines.cpp are deleted and the job code includes engines.h.
// Real signatures; the least behaviour: no band is sent, nothing allocated.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

// Sends the finished band with the engine chosen for the page.
void OutputBand(PDEVICE* pdev);
// 0 on success, -1 after freeing all on failure.
std::int16_t AllocSeedRowBuffers(PDEVICE* pdev);
void FreeSeedRowBuffers(PDEVICE* pdev);
void FreeRowBuffers(PDEVICE* pdev);
void AllocColorPlaneBuffers(PDEVICE* pdev);
void ShowNotEnoughMemory();
// 0 mono page; 1 colour dithered by the driver; 2 the driver's CMYK
// screening; 3 24-bit pixels screened by the printer (HP-GL/2 mode).
std::int16_t GetColorKind(const PDEVICE* pdev);

}  // namespace morvexa
