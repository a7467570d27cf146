// GDI's own fonts: raster-font images GDI realizes when a device does not
// realize a font itself (and for memory bitmaps), drawn by DMEXTTEXTOUT.
//
// An image is a whole raster font (2.0 or 3.0 header, glyph table, bits,
// face) at the start of a global block, so its FONTINFO lies at offset 66 of
// the block and its 32-bit offsets count in the block's segment. It comes
// from a raster face of the registry when the LOGFONT names one, else from
// the TrueType face the engine realizes, rasterised at the resolution the
// realization runs at.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <span>
#include <vector>

namespace win::gdifont {

// The image for a LOGFONT: 3.0 for 3-plane 8-bit destinations, 2.0 for 1-bit
// ones while every glyph offset fits in 16 bits, 3.0 otherwise; a TrueType
// face's image is followed by its ink table when it has one. Empty when
// the tree has no face to make it from. The transform is filled as GDI
// realizes it (simulated bold as an overhang of 1 when the face is lighter
// than the request).
std::vector<BYTE> build_image(const LOGFONT& lf, int resolution, bool three_plane, TEXTXFORM* xform);

// The TrueType face the engine realizes for a LOGFONT, rasterised at a
// resolution into a 3.0 image of dfFirstChar..dfLastChar (each glyph cut to
// its advance and the cell), and into `ink` the ink table of the glyphs the
// cells cut (font_files.h; empty when none is cut). Empty when the tree has
// no TrueType face.
std::vector<BYTE> engine_image(const LOGFONT& lf, int resolution, std::vector<BYTE>* ink = nullptr);

// The image a FONTINFO pointer belongs to: the pointer must be offset 66 of a
// live global block holding a well-formed image. Empty otherwise.
std::span<const BYTE> image_of_font(const void* font);

// Points dfBitsPointer of an image at the start of a global block at its bits
// (selector = the block).
void set_bits_pointer(BYTE* image_in_block);

}  // namespace win::gdifont
