// GDI's own physical pens and brushes (what DMREALIZEOBJECT makes) and the
// helpers the DM functions share with GDI's memory bitmaps.
//
// Drivers only size these (DMREALIZEOBJECT with no output) and pass them back;
// their layout is GDI's.
#pragma once

#include "platform/gdi/gdidefs.h"

namespace win::gdi {

struct DmPen {
    WORD style;
    INT16 width;
    PHYSCOLOR color;  // 00FFFFFFh white or 0
};

constexpr WORD kDmBrushDrawTimeColor = 0x0001;  // pattern from a 1-bit bitmap: 1 -> bkColor, 0 -> TextColor
constexpr WORD kDmBrushHatched = 0x0002;        // mask marks the hatch lines
constexpr WORD kDmBrushHollow = 0x0004;

struct DmBrush {
    WORD style;           // BS_
    WORD flags;
    BYTE pattern[8];      // 1-bit rows rotated to the brush origin, 1 = white
    BYTE mask[8];         // hatched: 1 on hatch-line pixels
    PHYSCOLOR color;      // mono colour of the brush
    PHYSCOLOR bkColor;    // mono background at realization
    GPOINT origin;
};

// An 8x8 ordered dither of a grey level, white where the threshold is below it.
void dither_rows(int grey, BYTE rows[8]);
// Rotates 8 pattern rows so pattern pixel (0, 0) lands on the origin.
void rotate_pattern(const BYTE in[8], GPOINT origin, BYTE out[8]);

// Is this block a memory bitmap (first word 0), and a 1-bit one?
inline bool is_memory_bitmap(const void* dev) { return dev && *static_cast<const WORD*>(dev) == 0; }
inline bool is_mono_bitmap(const BITMAP* bm) { return bm->bmPlanes == 1 && bm->bmBitsPixel == 1; }
inline bool is_color_bitmap(const BITMAP* bm) { return bm->bmPlanes == 3 && bm->bmBitsPixel == 8; }

// The mono value (white?) of a pixel of a 3x8 bitmap, by the luminance of its planes.
bool color_pixel_white(const BITMAP& bm, int x, int y);

// The row P of an 8x8 brush at row y for a 1-bit surface, with the draw mode's
// colours applied to patterns that take them at draw time. `mask` gets the
// bits a TRANSPARENT hatched brush may write (FFh otherwise).
BYTE brush_row(const DmBrush& brush, const DRAWMODE* dm, int y, BYTE* mask);

// DMREALIZEOBJECT's font style: GDI's own raster image for the LOGFONT at
// the realization's resolution (size query, fill, -3 frees nothing: the
// image lives in the caller's block).
DWORD realize_gdi_font(void* lpDestDev, INT16 style, const void* lpLogObj, void* lpPhysObj, void* lpXform);

// SetTextJustification's fields: `extra` dots over `count` break characters
// (BreakExtra each, the remainder by the error term starting at 1); a count
// or extra of 0 clears them.
inline void set_justification(DRAWMODE& dm, INT16 extra, INT16 count) {
    const bool none = count <= 0 || extra == 0;
    dm.TBreakExtra = none ? 0 : extra;
    dm.BreakExtra = none ? 0 : static_cast<INT16>(extra / count);
    dm.BreakRem = none ? 0 : static_cast<INT16>(extra % count);
    dm.BreakCount = none ? 0 : count;
    dm.BreakErr = 1;
}

// What a break character adds to its advance: BreakExtra, and one dot more
// (or less, for a negative extra) each time the error term runs out, so the
// remainder spreads over the breaks and over successive calls.
inline int break_advance(const DRAWMODE& dm, INT16& err) {
    if (dm.TBreakExtra == 0) return 0;
    int adv = dm.BreakExtra;
    if (dm.BreakRem != 0) {
        err = static_cast<INT16>(err - (dm.BreakRem > 0 ? dm.BreakRem : -dm.BreakRem));
        if (err <= 0) {
            err = static_cast<INT16>(err + dm.BreakCount);
            adv += dm.BreakRem > 0 ? 1 : -1;
        }
    }
    return adv;
}

}  // namespace win::gdi
