// CONTROL: QUERYESCSUPPORT and every escape of the driver.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

// Escape records the driver reads (the platform's layouts).
#pragma pack(push, 2)
struct ALLJUSTVALUES {
    std::int16_t nCharExtra;
    std::int16_t nCharCount;
    std::int16_t nBreakExtra;
    std::int16_t nBreakCount;
};
struct BININFO {
    std::int16_t BinNumber;  // the current bin's list index
    std::int16_t NumOfBins;
    std::int16_t Reserved[4];
};
struct DRAWPATRECT {
    win::GPOINT ptPosition;
    win::GPOINT ptSize;
    WORD wStyle;
    WORD wPattern;
};
#pragma pack(pop)
static_assert(sizeof(ALLJUSTVALUES) == 8 && sizeof(BININFO) == 12 && sizeof(DRAWPATRECT) == 12);

// Native: it carries pointers.
struct EXTTEXTDATA {
    std::int16_t nSize;
    ALLJUSTVALUES* lpInData;
    const void* lpFont;  // the physical font: dfType word at 0, dfCharSet byte at 19
    win::TEXTXFORM* lpXForm;
    win::DRAWMODE* lpDrawMode;
};

// Escapes past the platform's list.
constexpr std::int16_t kEscHpglFirst = 4096;
constexpr std::int16_t kEscHpglLast = 4109;
constexpr int kBinNameSize = 24;

std::int16_t CONTROL(void* pdev, std::int16_t escape, void* lpInData, void* lpOutData);
std::int16_t ProcessEscape(PDEVICE* pdev, std::int16_t escape, void* lpInData, void* lpOutData);
std::int16_t QueryEscSupport(const PDEVICE* pdev, std::int16_t escape);

// Stores a changed orientation (kind 1) or default source (kind 2) in the
// printer's settings and tells every top-level window.
win::LRESULT ChangeStoredSetting(PDEVICE* pdev, std::int16_t kind, std::int16_t value);
// names: WORD[count] list indexes, then char[count][24]; binInfo and numbers
// may be null. 1 for a count of at least 1, else 0.
std::int16_t GetPaperBinNames(PDEVICE* pdev, void* names, BININFO* binInfo, std::int16_t* numbers,
                              std::int16_t count);
// step: quotient, remainder, error term, divisor, counter.
void InitJustifyStep(std::int16_t* step, std::int16_t extra, std::int16_t count);

}  // namespace morvexa
