// Edit: dialog 6 over the selected fonts of a list, the PFM's face and
// family rewritten, the entry's id and permanence changed (EditFonts itself
// is declared with the main dialog's roads in roads.h).
#pragma once

#include "fontinst/installer.h"

#include <string>

namespace feldrano {

// What the edit dialog shows and answers for one font.
struct EditWork {
    HGLOBAL list = 0;
    std::string section;
    INT16 index = -1;
    INT16 font_id = 0;
    INT16 font_id_new = 0;
    bool permanent = false;
    bool more = false;       // further selected fonts follow
    bool modeless = false;
    bool apply_all = false;
    BYTE family = 0;         // high nibble of dfPitchAndFamily
    std::string name;        // the face
    std::string size_style;  // " 10pt bold"
    std::string font_file;   // the download file's name, 12 characters at most
    INT16 result = 0;        // IDOK, IDC_NEXT or IDCANCEL once answered
    bool unknown = false;    // dialog 7: name and family of a font whose face is unknown
};

// The family, face (1 to 127 characters) and size text of a PFM; FALSE when
// its header, face or size lie outside the file.
BOOL16 ReadPfmForEdit(LPCSTR path, EditWork* work);
// The new family, and the new face when it differs case-blind: in place of
// an old face that ends the file, over a longer old face, else appended at
// dfSize. Nothing is written unless the header, face and size lie inside the
// file.
BOOL16 WritePfmEdit(LPCSTR path, const std::string& name, BYTE family);
// Dialog 6: modal for a lone font, else modeless and kept open from font to
// font (the caller's loop runs until OK, Next or Cancel). Dialog 7, the
// unknown-font form, when `work->unknown` is set (always modal).
INT16 ShowEditDialog(HWND owner, EditWork* work);
void CloseEditDialog();
BOOL16 EDITDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
BOOL16 DUPIDDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

}  // namespace feldrano
