// PENDING stand-ins for GDI's objects (see layer_pending.h): each answers as a Windows
// without that piece would.
#include "driver/core/layer_pending.h"

namespace morvexa::layer {

HGDIOBJ GetStockObject(INT16) { return 0; }
HBRUSH CreateSolidBrush(COLORREF) { return 0; }
HFONT CreateFontIndirect(const LOGFONT*) { return 0; }
BOOL16 DeleteObject(HGDIOBJ) { return 0; }

WORD GetScreenRasterCaps() { return 0x0008 | 0x0001 | 0x0080 | 0x0200 | 0x0800; }

}  // namespace morvexa::layer
