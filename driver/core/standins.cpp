// Stand-ins with the real signatures of routines later parts of the driver
// own (see standins.h). Each does the least its callers rely on; the part
// named above each group replaces it and deletes it here.
#include "driver/core/standins.h"

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"
#include "platform/kernel/memory.h"

namespace morvexa {

// ---- font downloads and metrics ----

void ResetFontDownloadState(PDEVICE*) {}
LONG SumPermanentFontMemory(PDEVICE*) { return 0; }
// Replaced by the TrueType download: until then the engine measures.
std::int16_t ReadTrueTypeWidths(const void*, unsigned, unsigned, std::int16_t*, TrueTypeExtension*) { return 0; }

// The used font becomes the youngest in the printer; every other font in the
// printer with a download file ages by one.
void UpdateSoftFontLru(PDEVICE* pdev, void* summary, std::int16_t index) {
    if (summary == nullptr) return;
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    FontEntry* e = SummaryEntries(summary);
    for (std::int16_t i = 0; i < h->nFonts; ++i) {
        if (e[i].offDownloadName < 0) continue;
        if (i == index) {
            e[i].iLruAge = 0;
            if (e[i].fDownloaded == 0) {
                e[i].fDownloaded = 1;
                ++pdev->text.cSoftFontsLoaded;
            }
        } else if (e[i].iLruAge != -1) {
            e[i].iLruAge = static_cast<std::int16_t>(e[i].iLruAge + 1);
        }
    }
}
void SelectPclColor(PDEVICE*, win::DWORD, std::int16_t) {}

}  // namespace morvexa
