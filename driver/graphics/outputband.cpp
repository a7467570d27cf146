// The band dispatch: which engine sends a finished band.
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"

namespace morvexa {

std::int16_t GetColorKind(const PDEVICE* pdev) {
    if (pdev->colorState.wColor != 2) return 0;
    if (pdev->page.wScreening == 0) return 1;
    return pdev->page.bHpgl2 ? 3 : 2;
}

namespace {

int SendBand(PDEVICE* pdev) {
    if (pdev->colorState.wColor == 2) {
        int result = kEngineSent;
        if (pdev->mode.bCompression == 1) result = OutputCmyBand2048(pdev);
        else if (GetColorKind(pdev) == 2) result = OutputCmykBand(pdev);
        else return OutputRgbBand(pdev);
        // No work memory for the printer's own methods: the band still goes
        // out, as dithered planes.
        if (result == kEngineNoMemory) result = OutputRgbBand(pdev);
        return result;
    }
    int result;
    if (pdev->mode.wRas1200 == 1200) {
        result = OutputMonoBandVendor(pdev);
    } else {
        switch (pdev->mode.bCompression) {
        case 0: return OutputMonoBandSegments(pdev);
        case 1: result = OutputMonoBandVendor(pdev); break;
        case 2: result = OutputMonoBandAdaptive(pdev); break;
        // 3, 4 and 9; ENABLE turns every other setting into 9, so a band is
        // never dropped for a method the printer lacks.
        default: result = OutputMonoBandRows(pdev); break;
        }
    }
    // No work memory: the plain engine needs nothing but the band.
    if (result == kEngineNoMemory) result = OutputMonoBandSegments(pdev);
    return result;
}

}  // namespace

void OutputBand(PDEVICE* pdev) {
    // The band's raster is drawn in the colour selected here: black, or on an
    // HP-GL/2 page white (bit 15 of the operation word) or the colour already
    // selected (bit 14).
    const bool hpgl2 = pdev->page.bHpgl2 != 0;
    if (hpgl2) PutBytes(pdev, nullptr, 0);
    const WORD op = static_cast<WORD>(pdev->hpgl.wOperation);
    if (!hpgl2) SelectPclColor(pdev, 0, 0);
    else if (op & 0x8000) SelectPclColor(pdev, 0x00FFFFFFu, 0);
    else if ((op & 0x4000) == 0) SelectPclColor(pdev, 0, 0);
    PutBytes(pdev, nullptr, 0);
    const WORD magic = pdev->wMagic;
    pdev->engine.wBandMagic = magic;
    if (pdev->page.bHpgl2) pdev->wMagic = kMagicPortrait;
    SendBand(pdev);
    pdev->wMagic = magic;
}

void AnchorVectorBand(PDEVICE* pdev, std::int16_t x, std::int16_t y) {
    pdev->engine.xVectorBand = x;
    pdev->engine.yVectorBand = y;
    pdev->engine.wVectorMagic = pdev->wMagic;
    pdev->stream.xCursor = 0;
    pdev->stream.yCursor = 0;
}

bool Use16x16Dither() { return gModule.startup.tuning.Use16x16Dither != 0; }

}  // namespace morvexa
