// AutoFont support files: the GLUE.TXT list of a package's PCL fonts and font
// cartridges, and the PFMs and PCM cartridge files built for them from their
// tagged font metrics. GLUE.TXT and the TFMs come from the package's disk, so
// every text goes into its fixed field only when it fits, and every name that
// becomes part of a path is reduced to a plain file name first.
#pragma once

#include "fontinst/download_pfm.h"
#include "fontinst/tfm.h"

#include <cstddef>
#include <vector>

namespace feldrano {

// Kinds of a GLUE.TXT item.
constexpr WORD GLUE_UNUSABLE = 0;
constexpr WORD GLUE_PCL_FONT = 1;
constexpr WORD GLUE_CARTRIDGE = 2;
constexpr WORD GLUE_SCALABLE_CARTRIDGE = 3;  // its "/class" begins with 'O'

#pragma pack(push, 1)
struct GlueItem {
    WORD kind;
    LONG resource;        // "/resource": the printer memory the font takes
    char name[50];        // the cartridge's title, or the FONT name
    char symbol_set[4];
    char weight_suffix[11];
    char italic[8];       // " italic" when "/slant" is not 0
    char file[78];        // the cartridge's short name, or the "/font file" path
    char tfm[79];
};
struct GlueCartridgeFont {
    char class_letter;
    WORD orientation;          // 1 portrait, 2 landscape
    HGLOBAL symbol_sets;       // 4 bytes a set, NUL-padded designators
    WORD symbol_set_count;
    WORD size_count;
    char sizes[50];            // "/ptsize": sizes separated by blanks
    char tfm[77];
};
#pragma pack(pop)
static_assert(sizeof(GlueItem) == 236);
static_assert(sizeof(GlueCartridgeFont) == 136);

// The items of an open GLUE.TXT, cartridges first, in a global block; 0 when
// it lists none or cannot be read whole.
HGLOBAL ReadGlueFile(HFILE file, INT16* cartridges, INT16* fonts);
// The fonts of the cartridge with the short name, in a global block; 0 when
// the file has no such cartridge or it has no font. FreeGlueCartridge frees
// the block and every symbol-set list in it.
HGLOBAL ReadGlueCartridge(HFILE file, LPCSTR short_name, INT16* count);
void FreeGlueCartridge(HGLOBAL fonts, INT16 count);

// The GLUE.TXT data of the current source (installer().glue_*): loaded by the
// scan of a source directory, freed when the source is closed.
BOOL16 LoadGlueData(LPCSTR path);
void FreeGlueData();

// The texts the items carry.
LPCSTR GlueWeightSuffix(LONG weight);
// The description the font lists show for a PCL font item: name, weight
// suffix, " (WN)" and the italic text.
void GlueFontDescription(const GlueItem* item, LPSTR buffer, INT16 size);

// 0 when GLUE.TXT describes the record's font and its PFM (a PCL font) or PCM
// (a cartridge) was built in area->target_directory and made the record's
// file 1; 1 when GLUE.TXT does not describe the font; -1 when it does but a
// TFM is invalid or a file could not be created or written (nothing is left
// behind, and the user was told).
INT16 BuildAutoFontMetrics(HWND dialog, PfmBuildArea* area, INT16 record, BOOL16 cartridge, BOOL16 typeface_mode);

// Appends one PFM of the TFM's first font at the file's position: with a
// point-size text ("10.5"; the text up to its first blank counts) a bitmap
// size, without one a scalable font. The new end, or -1 when the TFM cannot
// give a PFM or the write failed.
LONG WriteAutoFontPfm(const TfmData* tfm, HFILE file, LONG printer_memory, LPCSTR point_size, LPCSTR symbol_set,
                      INT16 orientation, BOOL16 typeface_mode);
// The same PFM as bytes; false when the TFM cannot give one.
BOOL16 BuildAutoFontPfm(const TfmData* tfm, LONG printer_memory, LPCSTR point_size, LPCSTR symbol_set,
                        INT16 orientation, BOOL16 typeface_mode, std::vector<BYTE>* pfm);

// The tables of the PFM build.
WORD AutoFontWeight(BYTE stroke_weight);
BYTE AutoFontPitchAndFamily(BOOL16 fixed_pitch, BYTE family_class);
INT16 AutoFontWidthCode(BYTE width_class);
// The last character of a symbol set whose glyph map has `map_length` codes.
INT16 AutoFontLastChar(LPCSTR designator, INT16 map_length);
LPCSTR SymbolSetCode(LPCSTR designator);  // "9U" -> "WN"
WORD SymbolSetKind(LPCSTR designator);   // the DRIVERINFO kind

}  // namespace feldrano
