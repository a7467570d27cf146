// Characters, relative moves and the translation tables of text output.
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/hpgl.h"
#include "platform/module/resource.h"

namespace morvexa {

namespace {

constexpr WORD kTranslationType = 257;

}  // namespace

void MoveRelativeX(PDEVICE* pdev, std::int32_t dots) {
    // A dot is 12 fifths of a decipoint at 300 dpi, 6 at 600 dpi.
    const std::int64_t perDot = pdev->mode.wResolution == 600 ? 6 : 12;
    const std::int64_t v = std::int64_t{dots} * perDot + pdev->text.wMoveRemainder;
    // Rounded up, so the carried fraction is 0 or negative.
    const std::int64_t n = v > 0 ? (v + 4) / 5 : v / 5;
    pdev->text.wMoveRemainder = static_cast<std::int16_t>(v - 5 * n);
    if (n == 0) return;
    const KeepPosition keep(pdev);
    SendEscapeSigned(pdev, '&', 'a', 'H', static_cast<std::int16_t>(std::clamp<std::int64_t>(n, -32768, 32767)));
}

void OutputChar(PDEVICE* pdev, BYTE c, BYTE overstrike, const CharOut& how) {
    if (c == 160 && how.noWidthOf160) c = ' ';
    if (how.label) {
        SendGl2LabelChar(pdev, c);
        return;
    }
    PutBytes(pdev, &c, 1);
    if (overstrike == 0) return;
    // The accent is struck over the letter and the cursor put back where the
    // letter left it.
    const BYTE strike[] = {0x1B, '&', 'f', '0', 'S', 0x08, overstrike, 0x1B, '&', 'f', '1', 'S'};
    PutBytes(pdev, strike, sizeof strike);
}

WORD TranslationTableId(std::int16_t kind) {
    switch (kind) {
    case 19: return 7;
    case 1: return 2;
    case 4: return 1;
    case 18: return 5;
    default: return 3;
    }
}

bool LoadTranslationTable(win::HINSTANCE driver, TranslationTable* out, std::int16_t kind) {
    const win::HRSRC r = win::FindResource(driver, win::MAKEINTRESOURCE(TranslationTableId(kind)),
                                           win::MAKEINTRESOURCE(kTranslationType));
    if (r == 0 || win::SizeofResource(driver, r) < sizeof(TranslationTable)) return false;
    const win::HGLOBAL h = win::LoadResource(driver, r);
    if (h == 0) return false;
    const void* p = win::LockResource(h);
    if (p) {
        std::memcpy(out, p, sizeof(TranslationTable));
        win::UnlockResource(h);
    }
    win::FreeResource(h);
    return p != nullptr;
}

}  // namespace morvexa

namespace morvexa {

bool DownloadMapHasChar(const BYTE* map, DWORD size, WORD code) {
    if (!map || size < sizeof(SoftFontDownloadMap)) return false;
    WORD last = 0;
    std::memcpy(&last, map, 2);
    if (code > last) return true;
    const DWORD at = 2 + DWORD{code} / 16 * 2;
    if (at + 2 > size) return false;
    WORD bits = 0;
    std::memcpy(&bits, map + at, 2);
    return (bits >> (code % 16)) & 1;
}

}  // namespace morvexa
