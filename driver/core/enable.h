// ENABLE and DISABLE: the two calls GDI makes for every device or information
// context (the GDIINFO capabilities, then the PDEVICE), the resolution of the
// user's settings into a print mode, and the colour state every entry point
// reloads.
#pragma once

#include <cstdint>

#include "driver/core/bandgeom.h"
#include "driver/core/devmode.h"
#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

constexpr std::int16_t kGdiInfoSize = 110;

// The print mode the settings resolve to (steps 2 to 12 of ENABLE); the
// settings record itself is changed along the way (a local copy, never stored).
struct ResolvedMode {
    std::int16_t quality;      // -1 draft to -4 best, after all rules
    std::int16_t qualityFlag;  // 1 when the quality resolved to -4 or -3
    std::int16_t resolution;   // what GDI sees: 300 or 600
    std::int16_t shift;        // GDI coordinates to dots
};

// Resolves `dm` in place. Tuning keys and the lock flags come from the module.
ResolvedMode ResolveSettings(PrivateDevMode& dm);

// Whether the printer's fonts can serve this page.
bool DeviceFontsUsable(const PrivateDevMode& dm);

// The 110-byte capabilities for these settings at `resolution`.
void FillGdiInfo(win::GDIINFO& info, PrivateDevMode& dm, std::int16_t resolution);

// The colour-table index (0 to 28) of a colour mode and a resolved quality.
std::int16_t ColorTableIndex(std::int16_t colorMode, std::int16_t quality, std::int16_t screening,
                             std::int16_t halftone);

// Usable soft-font memory in bytes for a printer memory in MB and a page
// protect setting; never negative.
LONG FontMemoryBudget(std::int16_t memoryMb, BYTE pageProtect);

// Copies the context's colour state into the module's current colour state.
void LoadDcColorState(const PDEVICE* pdev);

// What the band geometry reads of a context.
BandPage BandPageOf(const PDEVICE* pdev);

// The exports. lpDevInfo is a GDIINFO (style bit 0) or the PDEVICE GDI
// allocated with the size the first call announced.
std::int16_t ENABLE(void* lpDevInfo, WORD wStyle, const char* lpDestDevType, const char* lpOutputFile,
                    void* lpData);
std::int16_t DISABLE(void* pdev);

}  // namespace morvexa
