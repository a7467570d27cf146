/*
 * Borrows the screen's device context to read its raster capability bits, answering 0 when none is
 * available.
 */
#include "driver/core/layer.h"

#include "platform/gdiscreen/screen.h"

namespace morvexa::layer {

WORD GetScreenRasterCaps() {
    const HDC dc = win::GetDC(0);
    if (!dc) return 0;
    const WORD caps = static_cast<WORD>(win::GetDeviceCaps(dc, RASTERCAPS));
    win::ReleaseDC(0, dc);
    return caps;
}

}  // namespace morvexa::layer
