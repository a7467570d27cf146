// Tagged font metrics (TFM) files: the metrics that AutoFont packages carry in
// place of PFMs. The reader takes the first font of the file and checks every
// count and offset against the file, since the file comes from outside.
#pragma once

#include "platform/kernel/kernel.h"

#include <vector>

namespace feldrano {

using namespace win;

struct TfmRatio {
    DWORD numerator;
    DWORD denominator;
};

struct TfmSymbolSet {
    char name[32];
    char designator[8];    // "9U"
    std::vector<INT16> map;  // glyph index per character code; -1 none
};

struct TfmFont {
    char notice[61];
    WORD glyph_count;
    std::vector<WORD> widths;  // glyph_count widths
    std::vector<TfmSymbolSet> symbol_sets;
    TfmRatio scale;        // A
    TfmRatio point_size;
    TfmRatio master_units;
    TfmRatio average_width;
    BYTE style;
    BYTE stroke_weight;
    WORD fixed_pitch;  // 0: proportional
    INT16 slant;
    BYTE width_class;
    BYTE family_class;
    char face[51];
    WORD max_width;
    INT16 leading;
    INT16 cap_height;
    INT16 x_height;
    INT16 lower_ascent;
    INT16 lower_descent;
    INT16 underline_offset;
    INT16 underline_width;
    LONG typeface;
};

struct TfmData {
    WORD byte_order;  // 'II' (4949h) or 'MM' (4D4Dh); 0 when nothing was read
    INT16 font_count;
    std::vector<TfmFont> fonts;  // the first font of the file, when it is valid
};

// Fills the holder from the file; FALSE, the holder empty, when the file is no
// TFM or its first font is invalid.
BOOL16 ReadTfmFile(TfmData* tfm, LPCSTR path);
// The same from bytes in memory.
BOOL16 ParseTfm(TfmData* tfm, const BYTE* bytes, DWORD size);
void FreeTfmData(TfmData* tfm);

}  // namespace feldrano
