// The reference for raster-font text: FreeType's Windows-font driver renders
// the glyphs of one face of a .FON (or .FNT) file, and they are placed at the
// pen positions a text engine laid out. An error in the engine's reading of
// the in-memory image and in the layout shows as a difference.
#pragma once

#include <string>
#include <vector>

namespace kit::test {

// Ink of `text` drawn from pen positions `pens` (relative to x0) with the
// top of the cell at y0, in a w x h plane (row-major, true = ink). Codes
// outside the face's range take its default character, as GDI's engines do.
// pixel_height 0 takes the face's one size.
std::vector<bool> winfnt_ink(const std::string& file, int face_index, const std::string& text,
                             const std::vector<int>& pens, int x0, int y0, int w, int h, int pixel_height = 0);

}  // namespace kit::test
