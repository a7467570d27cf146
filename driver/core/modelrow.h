// The model table: string resources of the driver from id 600 on, one row per
// model ("%" ends the table). A row's first character is its field separator;
// each field ends with it: name, default memory in KB, memory text,
// capability word, flag word, first resident font, resident font count, soft
// fonts per job and per page, cartridge slots, paper set.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace morvexa {

constexpr win::UINT kModelRowBase = 600;
constexpr int kModelRowTextSize = 256;

// wModelFlags bits.
constexpr win::WORD kModelFlagPjl = 0x10;
constexpr win::WORD kModelFlagNoPageProtect = 0x20;
constexpr win::WORD kModelFlagHpgl2 = 0x40;  // HP-GL/2, and memory given in MB

struct ModelRow {
    char szModelName[42];
    win::WORD wDefaultMemoryKb;
    char szMemoryText[20];
    win::WORD wModelCaps;
    win::WORD wModelFlags;
    win::WORD wFirstResidentFont;
    win::WORD wResidentFontCount;
    win::WORD wMaxSoftFonts;
    win::WORD wMaxSoftFontsPerPage;
    win::WORD wMaxCartridges;
    win::WORD wRowNumber;  // set by the cartridge dialog, not by the row text
    win::WORD wPaperSet;
};

// The number in the field at p: its decimal digits up to the separator, any
// other character skipped; saturates at 65,535 (the widest field is a word).
// p is left after the separator, or at the NUL when the field has none.
win::WORD ParseNumberField(const char*& p, char separator);

// Parses a row text; false when the text is empty, the name is empty or the
// text ends before the last field's separator.
bool ParseModelRow(const char* text, ModelRow& row);
// The name field of a row text, at most 41 characters ("" when none).
void ExtractModelName(const char* text, char* name, std::size_t size);

// String 600 + row of the driver's own module; false when missing or bad.
bool ReadModelRow(win::INT row, ModelRow& out);
// 1 when name equals row 0's model name, case-blind.
bool IsModelInTable(const char* name);

// Case-blind comparison of the model names (the platform's lstrcmpi order).
bool SameModelName(const char* a, const char* b);

}  // namespace morvexa
