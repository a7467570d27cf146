// Where the band engines find a context's band, paper record and page memory.
//
// The engines reach these three records only through the accessors below, so
// that the one place that knows where the PDEVICE keeps them is this file's
// implementation.
#pragma once

#include "driver/core/bandgeom.h"
#include "driver/core/paper.h"
#include "driver/core/pdevice.h"

namespace morvexa {

BandGeometry& DeviceGeometry(PDEVICE* pdev);
BandMemory& DeviceBandMemory(PDEVICE* pdev);
const PaperRecord& DevicePaper(const PDEVICE* pdev);
inline BandBitmap& DeviceBand(PDEVICE* pdev) { return DeviceGeometry(pdev).bmBand; }

// PENDING: until the PDEVICE embeds BandGeometry, BandMemory and rcPaper
// (the ENABLE/spool-job restructuring), a context's records are linked here
// by whoever set the context up (ENABLE's stand-in, tests). Removed when the
// PDEVICE holds them itself.
void LinkDeviceBand(PDEVICE* pdev, BandGeometry* geometry, BandMemory* memory, PaperRecord* paper);
void UnlinkDeviceBand(PDEVICE* pdev);

}  // namespace morvexa
