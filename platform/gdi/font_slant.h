// The slant an upright TrueType face takes when italic is asked of it and its
// family has no italic style: the outline is sheared after hinting, before it
// is rendered, so the advance stays and the baseline does not move. The
// engine and the screen's glyphs take it from here, so a slanted line looks
// the same on the screen, in GDI's images and on the printed page.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace win::fonts {

// x moves right by 0.2126 of the height above the baseline (tan 12 degrees,
// the slant of common oblique faces), 16.16.
constexpr FT_Fixed kItalicShear = 0x366A;

// Shears a loaded outline glyph in place; false for a glyph that is no outline.
inline bool slant_glyph(FT_GlyphSlot slot) {
    if (!slot || slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
    return true;
}

}  // namespace win::fonts
