// The raster-font text engine: GDI's own raster fonts drawn into the
// driver's bitmaps (the colour band, 3 x 8-bit memory bitmaps, and the 1-bit
// bitmaps GDI also hands us), with ExtTextOut's layout: character and break
// extras, the caller's width array, clipping, the opaque rectangle, opaque or
// transparent background, simulated bold, and the measuring form.
//
// Two engines sit behind one entry, chosen by the font's dfVersion: A reads
// the 2.0 glyph table (4-byte entries), B the 3.0 table (6-byte entries, and
// 16-bit glyph indexes for dfType 20h fonts, and simulated bold). The layout
// and the pixel writers are shared; the writer follows the destination's
// format, so neither engine can write 8-bit pixels into a 1-bit bitmap.
#pragma once

#include <cstdint>

#include "driver/core/bandgeom.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

// Results besides 0 (drawn) and the measured extent.
constexpr DWORD kTextCannotRun = 0x80000000u;  // no stack room, wrong font format, unusable destination
constexpr DWORD kTextInvisible = 0x40000000u;  // engine B: nothing visible, nothing to fill
constexpr WORD kTextOpaqueFill = 2;            // options: fill the opaque rectangle
constexpr WORD kTextOpaqueClip = 4;            // options: clip the text to the opaque rectangle

// Stack room each engine reserves, and what B keeps free above the limit
// while it builds its work list.
constexpr WORD kStackRoomA = 156;
constexpr WORD kStackRoomB = 178;
constexpr WORD kStackKeepB = 200;

// count < 0 measures -count characters: width in the low word (7FFFh on
// 16-bit overflow), dfPixHeight in the high word, and the final BreakErr
// written into *dm. count > 0 draws and never writes *dm.
DWORD BandExtTextOut(const BandBitmap& dest, win::INT16 x, win::INT16 y, const win::GRECT* clip, const BYTE* str,
                     win::INT16 count, const win::FONTINFO* font, win::DRAWMODE* dm, const win::TEXTXFORM* xform,
                     const win::INT16* widths, const win::GRECT* opaque, WORD options);

DWORD BandStrBlt(const BandBitmap& dest, win::INT16 x, win::INT16 y, const win::GRECT* clip, const BYTE* str,
                 win::INT16 count, const win::FONTINFO* font, win::DRAWMODE* dm, const win::TEXTXFORM* xform);

// How glyph strips become pixels: Groups (the default) combines the strips
// over each 8-pixel group with a combiner for their count and writes the
// group at once; Strips, the general path, draws strip by strip. Both give
// the same pixels; tests and benchmarks compare them.
enum class BandTextCombiners { Groups, Strips };
void SetBandTextCombiners(BandTextCombiners which);

// 1 when all `count` bytes are 0.
win::INT16 IsBlankBits(const BYTE* bytes, WORD count);

}  // namespace morvexa
