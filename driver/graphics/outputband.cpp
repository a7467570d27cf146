// The band dispatch: which engine sends a finished band.
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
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
    // PENDING: the raster colour (black, or the HP-GL/2 side's white or
    // unchanged colour) is selected here once the text colour code that owns
    // that state exists; until then the stream is only brought to the page's
    // state, so the band's bytes follow the page header.
    PutBytes(pdev, nullptr, 0);
    const WORD magic = pdev->wMagic;
    pdev->engine.wBandMagic = magic;
    if (pdev->page.bHpgl2) pdev->wMagic = kMagicPortrait;
    SendBand(pdev);
    pdev->wMagic = magic;
}

bool Use16x16Dither() { return gModule.startup.tuning.Use16x16Dither != 0; }

}  // namespace morvexa
