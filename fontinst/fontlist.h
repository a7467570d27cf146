// The font lists of the main dialog: the FontList block behind each list box
// (entries in the box's order, each naming a record of the font store), the
// texts of the entries, the owner-drawn items with their icons, the installed
// fonts of a port read from WIN.INI, the selection and the Permanent /
// Temporary buttons.
#pragma once

#include "fontinst/installer.h"

namespace feldrano {

constexpr WORD kFirstListCapacity = 100;
constexpr WORD kListGrowth = 50;  // entries; 500 bytes

// The two forms of an entry's text.
enum class TextForm { List, Status };

// The texts FormatFontListText uses, loaded once per dialog.
struct ListLabels {
    char id_is[12];
    char portrait[32];
    char landscape[32];
    char typeface_mark[32];
    char cartridge_mark[32];
};
ListLabels& list_labels();
void LoadListLabels();

// Adds an entry (and its item) at the index the sorted box gives; the block,
// made or grown as needed, or 0 when it cannot be (an earlier block is then
// freed when growth failed). `scroll` (may be null) follows the new item.
HGLOBAL InsertFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 font_id, INT16 record, BYTE flags,
                           LPSTR text, INT16 size, INT16* scroll);
// Puts another record into entry `index` (its old record released) and
// returns the entry's font id; -1 when the entry does not exist.
INT16 ReplaceFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 index, INT16 record, BYTE flags,
                          LPSTR text, INT16 size);
// A font record (kind 10h, or 210h for a cartridge) with its description,
// orientation, files (either may be null or empty) and the logical drive and
// screen font it lies on and goes with (-1 none; each gets a holder); -1 on
// failure, the directories it took given back.
INT16 MakeFontRecord(LPCSTR description, BYTE orientation, BYTE cartridge, LPCSTR file0, LPCSTR file1,
                     INT16 logical_drive = -1, INT16 screen_font = -1);
// Takes entry `index` out of the block and its item out of the box; the
// record keeps its holder (the caller releases it or hands it on).
BOOL16 DeleteFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 index);
// Another entry whose font has the same PFM or download path (case-blind), or -1.
INT16 FindSameFiles(HGLOBAL list, INT16 record, LPSTR buffer, INT16 size);
void FormatFontListText(LPSTR buffer, INT16 size, TextForm form, const FontListEntry& entry, INT16 record);

// The face, size and orientation a PFM file gives; false when it cannot be read.
struct PfmSummary {
    char description[128];
    BYTE orientation;  // 0 both, 1 portrait, 2 landscape
};
BOOL16 ReadPfmSummary(LPCSTR path, PfmSummary* summary);
BOOL16 ParsePfmSummary(const BYTE* bytes, DWORD size, PfmSummary* summary);
// " 10pt bold italic" from the metrics.
void FormatSizeAndStyle(LPSTR buffer, INT16 size, INT16 pix_height, INT16 internal_leading, INT16 weight,
                        BOOL16 italic);
// 30 characters or more keep 27 and get "..".
void ShortenForDisplay(LPSTR text);

HGLOBAL LoadInstalledFonts(HWND dialog, INT16 list_id, LPCSTR module_name, LPCSTR port);
WORD ApplySelection(HWND dialog, INT16 list_id, WORD mode_flags, BOOL16 shift_ctrl, HGLOBAL list);
void SetPermanentState(HWND dialog, INT16 radio_id, HGLOBAL list);
void AddNoFontsItem(HWND dialog, INT16 list_id);
void DrawFontListItem(const DRAWITEMSTRUCT* item);
// Releases every entry's record and frees the block.
void FreeFontList(HGLOBAL list);
// The caption id of a list for the current printer type; 0 when there is none.
WORD ListCaptionId(BOOL16 right);
// The dialog procedure of dialog 17, which asks for a font's download file.
BOOL16 NODLDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
// Dialog 17 for a font record: IDOK when the record got the download file
// named in it.
INT16 RunNoDownloadDialog(HWND owner, INT16 record);
// Dialog 17's proposal for a PFM path: the character before the '.' moves to
// the third place of the extension, 'N' takes its place and the extension
// starts with "US". Empty when the name has no usable '.'.
void ProposeDownloadName(LPCSTR pfm_path, LPSTR buffer, INT16 size);

}  // namespace feldrano
