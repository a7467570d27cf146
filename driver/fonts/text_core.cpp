// The printer-font text engine.
#include "driver/fonts/textout.h"

namespace morvexa {

DWORD PrinterFontText(PDEVICE*, win::INT16, win::INT16, const win::GRECT*, const BYTE*, win::INT16,
                      const win::FONTINFO*, win::DRAWMODE*, win::TEXTXFORM*, win::INT16*, const win::GRECT*, WORD) {
    // Printer fonts are not realized yet: GDI draws every font itself.
    return 0x80000000u;
}

}  // namespace morvexa
