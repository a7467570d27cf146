// Where the band engines find a context's band, paper record and page memory.
#pragma once

#include "driver/core/bandgeom.h"
#include "driver/core/paper.h"
#include "driver/core/pdevice.h"

namespace morvexa {

inline BandGeometry& DeviceGeometry(PDEVICE* pdev) { return pdev->band; }
inline BandMemory& DeviceBandMemory(PDEVICE* pdev) { return pdev->bandMem; }
inline const PaperRecord& DevicePaper(const PDEVICE* pdev) { return pdev->rcPaper; }
inline BandBitmap& DeviceBand(PDEVICE* pdev) { return pdev->band.bmBand; }

}  // namespace morvexa
