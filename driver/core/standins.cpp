// Stand-ins with the real signatures of routines later parts of the driver
// own (see standins.h). Each does the least its callers rely on; the part
// named above each group replaces it and deletes it here.
#include "driver/core/standins.h"

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/memory.h"

namespace morvexa {

// ---- font downloads and metrics ----

void ResetFontDownloadState(PDEVICE*) {}
LONG SumPermanentFontMemory(PDEVICE*) { return 0; }
std::int16_t GetFontMetricsTable(PDEVICE*, const void*, void*, std::int16_t) { return 0; }

// ---- soft-font and TrueType downloads: replaced by the download parts ----

std::int16_t DownloadSoftFont(PDEVICE*, std::int16_t, std::int16_t, const BYTE*, std::int16_t) { return 0; }
void SelectTrueTypeFont(PDEVICE*, const void*, const BYTE*, std::int16_t) {}
std::int32_t TrueTypeTextWidth(const void* font, const BYTE*, std::int16_t count, std::int16_t* widths, PDEVICE*) {
    // Until the TrueType download reads the font's own widths: the average.
    const auto* fi = static_cast<const win::FONTINFO*>(font);
    if (!fi || (fi->dfType & 0x0100) == 0 || !widths) return 0;
    std::int32_t sum = 0;
    for (std::int16_t i = 0; i < count; ++i) {
        widths[i] = static_cast<std::int16_t>(fi->dfAvgWidth);
        sum += widths[i];
    }
    return sum;
}

// ---- administrator lock: replaced by the lock dialog's part ----

std::int16_t LoadAdminLock() {
    gModule.adminLock.gLockFlags = 0;
    gModule.adminLock.bLockLoaded = 1;
    return 0;
}

}  // namespace morvexa
