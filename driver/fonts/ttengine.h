// The platform's TrueType engine as font realization, enumeration and the
// width routines reach it: one table of its entry points. The module's table
// is the layer's engine unless a test puts another in
// (gModule.fonts.engine), so realization can be shown against an engine of
// known answers and sizes.
#pragma once

#include "platform/gdi/gdidefs.h"

namespace morvexa {

struct TrueTypeEngine {
    win::DWORD (*realize)(const win::LOGFONT* lf, win::TEXTXFORM* xform, void* font);
    win::INT16 (*destroy)(void* font);
    win::INT16 (*enumerate)(const char* face, win::EnumFontsCallback callback, void* data);
    win::INT16 (*charWidths)(void* font, win::WORD first, win::WORD last, win::INT16* widths);
};

// The engine in use.
const TrueTypeEngine& Engine();

// The platform renders TrueType: a Windows version with a minor number (3.1
// and later) whose rasterizer reports TrueType enabled.
bool TrueTypeEnabled();

}  // namespace morvexa
