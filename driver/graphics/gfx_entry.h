// The graphics entry points of MORVEXA and their three roads:
//   1. the driver's own device in HP-GL/2 mode: vector commands at once;
//   2. the driver's own device in raster mode: the current band, with
//      band-relative coordinates;
//   3. a memory bitmap (first word 0).
// Inside roads 2 and 3 the destination's format decides: a 3-plane 8-bit
// bitmap is drawn by the band renderer (band_render.h); a 1-bit one (the mono
// band) by GDI's DM functions, except pattern fills, which the one-bit span
// filler draws when the tuning key myScan is set (span_fill.h).
//
// Every export first loads the context's colour state. A 3-plane 8-bit
// destination always takes the colour road; other destinations follow the
// colour word of the device (or, for a memory bitmap, of the context that
// last loaded the colour state).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

using win::BOOL16;
using win::DRAWMODE;
using win::INT16;
using win::GPOINT;
using win::GRECT;

// ---- exports ----
INT16 BITBLT(void* lpDestDev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
             INT16 yExt, DWORD Rop3, void* lpPBrush, DRAWMODE* lpDrawMode);
INT16 OUTPUT(void* lpDestDev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
             DRAWMODE* lpDrawMode, GRECT* lpClipRect);
DWORD PIXEL(void* lpDestDev, INT16 x, INT16 y, DWORD PhysColor, DRAWMODE* lpDrawMode);
INT16 SCANLR(void* lpDestDev, INT16 x, INT16 y, DWORD PhysColor, INT16 style);
DWORD COLORINFO(void* lpDestDev, DWORD ColorIn, DWORD* lpPColor);
INT16 ENUMOBJ(void* lpDestDev, INT16 style, win::EnumObjCallback lpCallback, void* lpClientData);
INT16 DEVICEBITMAP(void* lpDestDev, INT16 command, win::BITMAP* lpBitmap, BYTE* lpBits);
INT16 FASTBORDER(GRECT* lpRect, INT16 width, INT16 depth, DWORD Rop3, void* lpDestDev, void* lpPBrush,
                 DRAWMODE* lpDrawMode, GRECT* lpClipRect);
INT16 SETATTRIBUTE(void* lpDestDev, INT16 StateNum, INT16 Index, INT16 Attribute);
// DEVICEBITMAPBITS is with the other DIB exports (dib.h).

// Signature tags of the exports GDI has no tag for yet.
namespace sig {
constexpr const char* DEVICEBITMAP = "gdi:DEVICEBITMAP";
constexpr const char* FASTBORDER = "gdi:FASTBORDER";
constexpr const char* SETATTRIBUTE = "gdi:SETATTRIBUTE";
}  // namespace sig

// ---- for the other graphics and text parts ----

// Is `dev` one of the driver's own devices (first word non-zero)?
inline bool IsDevice(const void* dev) { return dev && *static_cast<const WORD*>(dev) != 0; }

// Copies the context's colour state into the module copy (devices only).
void LoadCallColorState(const void* dev);

// A device becomes its band with band-relative coordinates: sets band flag
// bit 6, 0 in draft mode (draw nothing), else bit 2 and 1. A memory bitmap
// is left as it is (1). Coordinates are 32-bit: the origin is never
// subtracted in 16 bits.
INT16 TranslateToBand(void*& dev, std::int32_t* x, std::int32_t* y);

// BitBlt onto a band or memory bitmap header `dest`; colourWord 2 is the
// colour road. 0 when the destination has no bits. Text output fills its
// rectangles through it; the HP-GL/2 tiles render through it.
INT16 BlitToBand(void* dest, std::int32_t DestX, std::int32_t DestY, void* lpSrcDev, std::int32_t SrcX,
                 std::int32_t SrcY, std::int32_t xExt, std::int32_t yExt, DWORD Rop3, void* lpPBrush,
                 DRAWMODE* lpDrawMode, INT16 colourWord);

// The ROP2 code (1..16) of a ternary operation that reads only the pattern
// and the destination, 0 for any other; the mono road also leaves out 00h
// and FFh.
INT16 Rop3ToRop2(DWORD Rop3, bool mono);

// Pattern-only BitBlt as one scanline fill per row.
INT16 PatBltRows(void* dest, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, void* lpPBrush,
                 INT16 code, const DRAWMODE* lpDrawMode, INT16 colourWord);

// A brush of kind 5A00h takes no ink where its grey plane is set and the
// draw mode's text colour elsewhere.
void ColorizeBrushPattern(void* lpPBrush, const DRAWMODE* lpDrawMode);

INT16 OutputToBand(void* dev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
                   DRAWMODE* lpDrawMode, GRECT* lpClipRect);

}  // namespace morvexa
