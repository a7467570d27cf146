// Helpers shared by the band engines' sources (not for callers outside them).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "driver/graphics/engine_device.h"
#include "platform/kernel/memory.h"

namespace morvexa {

// Decimal text of v at out (no NUL); returns its length.
int AppendDecimal(char* out, std::uint32_t v);
void SendLiteral(PDEVICE* pdev, const char* text);
// Any number of bytes, in PutBytes pieces.
void SendData(PDEVICE* pdev, const BYTE* data, std::uint32_t count);
// Raster start: ESC*r<w>s1A in HP-GL/2 mode when the width changed, else ESC*r1A.
void StartRaster(PDEVICE* pdev, std::int16_t width);
// ESC*b[<m>m]<n><term>, bLastMethod following.
void SendRowHead(PDEVICE* pdev, int method, std::uint32_t count, char term);
// Reverses the bytes of the row and the bits of every byte.
void ReverseRowBits(BYTE* row, std::uint32_t count);
// Band start: the cached coordinate along the row (X portrait, Y landscape)
// goes to 0, absolutely sent unless a reduced mirrored transparency keeps it
// in the cache only.
void ResetRowCursor(PDEVICE* pdev, bool landscape);

// The orientation the page had before OutputBand forced HP-GL/2 bands to
// portrait.
inline bool PageLandscape(const PDEVICE* pdev) { return pdev->engine.wBandMagic == kMagicLandscape; }
inline bool BandLandscape(const PDEVICE* pdev) { return pdev->wMagic == kMagicLandscape; }

// A locked global block owned by one engine call.
struct EngineBlock {
    win::HGLOBAL handle = 0;
    BYTE* bytes = nullptr;
    std::uint32_t size = 0;
    explicit EngineBlock(std::uint32_t bytesWanted, bool zero = false) {
        if (bytesWanted == 0) return;
        handle = win::GlobalAlloc(zero ? win::GHND : win::GMEM_MOVEABLE, bytesWanted);
        if (handle) bytes = static_cast<BYTE*>(win::GlobalLock(handle));
        if (bytes) size = bytesWanted;
    }
    ~EngineBlock() {
        if (!handle) return;
        if (bytes) win::GlobalUnlock(handle);
        win::GlobalFree(handle);
    }
    EngineBlock(const EngineBlock&) = delete;
    EngineBlock& operator=(const EngineBlock&) = delete;
    explicit operator bool() const { return bytes != nullptr; }
};

// The tuning key Use16x16Dither.
bool Use16x16Dither();

}  // namespace morvexa
