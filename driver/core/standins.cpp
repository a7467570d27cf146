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

// Replaced by the TrueType download: until then the engine measures.
std::int16_t ReadTrueTypeWidths(const void*, unsigned, unsigned, std::int16_t*, TrueTypeExtension*) { return 0; }

// ---- TrueType downloads: replaced by the TrueType download ----

void SelectTrueTypeFont(PDEVICE*, const void*, const BYTE*, std::int16_t) {}
std::int32_t TrueTypeTextWidth(const void* font, const BYTE* chars, std::int16_t count, std::int16_t* widths,
                               PDEVICE* pdev) {
    // Until the TrueType download measures with the font's own tables: the
    // widths the realized font holds.
    if (!font || !IsTrueTypeFont(font) || !widths || !chars) return 0;
    const std::int16_t* table = LockFontWidthTable(pdev, const_cast<void*>(font));
    std::int32_t sum = 0;
    for (std::int16_t i = 0; i < count; ++i) {
        widths[i] = FontCharWidth(pdev, font, table, chars[i]);
        sum += widths[i];
    }
    return sum;
}

}  // namespace morvexa
