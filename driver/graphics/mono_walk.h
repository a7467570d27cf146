// The cursor bookkeeping of the mono engines (internal to driver/graphics).
#pragma once

#include <cstdint>

#include "driver/core/bandgeom.h"
#include "driver/core/pdevice.h"

namespace morvexa {

struct MonoWalk {
    PDEVICE* pdev;
    BandBitmap& bm;
    bool landscape = false;
    int shift = 0;
    std::uint32_t rowBytes = 0;      // bytes of each row the engine sends from
    std::uint32_t fullRowBytes = 0;
    std::int32_t whites = 0;         // white rows not yet crossed
    bool synced = false;             // the cursor along the row was sent this band

    explicit MonoWalk(PDEVICE* p);
    // A relative move of `rows` raster rows down the page (toward -X in landscape).
    void MoveDown(std::int32_t rows);
    // Puts the cursor along the row at `position` (a relative move), or sends
    // the +0 synchronising move once per band when it is there already.
    void MoveAlong(std::int16_t position);
    std::int16_t Along() const;
    // Ends raster graphics and crosses pending white rows with one move.
    void CrossWhites();
};

}  // namespace morvexa
