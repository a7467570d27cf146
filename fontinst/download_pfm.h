// Printer font metrics from PCL download files: the reader of a bitmap soft
// font's commands (quick mode only classifies a file, full mode accounts for
// every character), and the builder that writes the PFM the driver reads for
// a soft font that came without one.
#pragma once

#include "platform/include/fontmetrics.h"
#include "platform/kernel/kernel.h"

namespace feldrano {

using namespace win;

// What the reader gathers about the characters of a download file.
struct CharacterStatistics {
    LONG count;
    LONG width_sum;
    LONG max_width;
    LONG first_width;
    LONG previous_width;
    BOOL16 widths_differ;
    INT16 lowest;   // 255 before the first character
    INT16 highest;
};

// The part of the installation work area that building PFMs uses: the PFM
// being assembled, the target directory and the new file's path, and the
// answer to the unknown-font question, which holds for the rest of the run
// when "apply to all" was chosen.
struct PfmBuildArea {
    PFMHEADER header;
    WORD widths[256];  // indexed by ANSI code
    PFMEXTENSION extension;
    EXTTEXTMETRIC etm;
    DRIVERINFO driver_info;
    char face[80];
    char device[64];
    CharacterStatistics stats;
    char target_directory[128];
    char pfm_path[128];
    BOOL16 unknown_apply_all;
    char unknown_name[80];
    BYTE unknown_family;
    BOOL16 cancel_run;  // set when the user ended the installation run
    BYTE buffer[1024];  // descriptors, and the blocks compared by ReuseIdenticalPfm
};

// Reads a download file opened through the installer's LZ functions. Quick:
// true once a complete font header of an accepted format was read. Full: true
// when the whole file was read and the PFM parts are filled. Any output may
// be null (quick mode needs none).
BOOL16 ReadDownloadFontHeader(HFILE file, BOOL16 quick, PFMHEADER* header, WORD* widths, EXTTEXTMETRIC* etm,
                              DRIVERINFO* driver_info, LPSTR face, INT16 face_size, BYTE* descriptor,
                              INT16 buffer_size, CharacterStatistics* stats = nullptr);

// Writes the PFM of a record whose download file (file 0) was just copied
// into area->target_directory, and makes it the record's file 1.
BOOL16 BuildPfmFromDownloadFile(HWND dialog, PfmBuildArea* area, INT16 record);

// Creates the next free PFM name of the record's font in the target
// directory; its handle, or -1. The path is left in area->pfm_path.
HFILE MakePfmName(PfmBuildArea* area, INT16 record);

// The bytes written (dfSize on success).
LONG WritePfmFile(HFILE file, PFMHEADER* header, const WORD* widths, PFMEXTENSION* extension, EXTTEXTMETRIC* etm,
                  const DRIVERINFO* driver_info, LPCSTR face, LPCSTR device);

// When an older PFM of the same stem has the same bytes, the new file is
// deleted and `path` names the older one; TRUE then.
BOOL16 ReuseIdenticalPfm(LPSTR path, BYTE* buffer, INT16 size);

// The translation table of a symbol-set kind from the module's resources of
// type 257: the locked resource's handle (free it with FreeResource), 0 when
// missing.
HGLOBAL LoadTranslationTable(HINSTANCE instance, const BYTE** table, INT16 kind);

// The descriptor tables the reader uses.
struct SymbolSetInfo {
    WORD kind;
    BYTE char_set;
    WORD suffix_string;  // 0 for none
};
SymbolSetInfo SymbolSetOf(WORD symbol_set, BYTE font_type);
WORD WeightOfStroke(INT16 stroke);
BYTE FamilyOfLetter(char letter);
// The face of PCL typeface n from the language library and its family; an
// empty face for an unknown typeface.
BYTE TypefaceFace(INT16 typeface, LPSTR face, INT16 size);

// The box of a PFM that could not be built (OK/Cancel; Cancel ends the run).
void ReportPfmFailure(HWND dialog, PfmBuildArea* area);

// Dialog 7 (editfonts.cpp): the name and family of a font whose face is
// unknown; IDOK or IDCANCEL (which cancels the run).
INT16 AskUnknownFont(HWND dialog, LPCSTR proposed_file, LPCSTR size_and_style, LPSTR name, INT16 name_size,
                     BYTE* family, BOOL16* apply_all);

}  // namespace feldrano
