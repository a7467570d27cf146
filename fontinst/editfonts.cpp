// Edit: the selected fonts of a list one after the other in dialog 6 (modal
// for one font, modeless from font to font when more follow), the name and
// family written into the PFM, the font id and permanence into the entry.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fontinst/download_pfm.h"
#include "fontinst/editfonts.h"
#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/files.h"
#include "platform/kernel/strings.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// Smallest PFM accepted here, and the lowest offset a face may have. Files that pass this size
// test can be read at the fixed offsets below without further bounds checks.
constexpr DWORD kPfmHeader = 119;
constexpr std::size_t kMaxOldFace = 136;
constexpr DWORD kPitchAndFamily = 90;
constexpr DWORD kFaceOffset = 105;
constexpr DWORD kSizeOffset = 2;

// Little-endian read. Each char passes through BYTE first, since a plain char of 0x80 or more
// would sign-extend and flood the higher bytes; the top byte is shifted as a DWORD for the same
// reason. The caller must have checked that at + 3 lies inside b.
DWORD get32(const std::string& b, DWORD at) {
    return static_cast<DWORD>(static_cast<BYTE>(b[at]) | static_cast<BYTE>(b[at + 1]) << 8 |
                              static_cast<BYTE>(b[at + 2]) << 16) |
           static_cast<DWORD>(static_cast<BYTE>(b[at + 3])) << 24;
}
void put32(std::string& b, DWORD at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Appends the file to *out in blocks. A block shorter than 1024 marks the end, so a 2048-byte file
// takes a third read that returns 0.
bool read_file(LPCSTR path, std::string* out) {
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) return false;
    char block[1024];
    for (;;) {
        const UINT16 n = _lread(file, block, sizeof block);
        if (n == static_cast<UINT16>(HFILE_ERROR)) break;
        out->append(block, n);
        if (n < sizeof block) break;
    }
    _lclose(file);
    return true;
}

// The old face of a PFM whose header, face and size lie inside the file.
bool old_face(const std::string& b, std::string* face) {
    // Must come before get32, which does not check its offsets.
    if (b.size() < kPfmHeader) return false;
    const DWORD at = get32(b, kFaceOffset), size = get32(b, kSizeOffset);
    // The face has to start after the header and inside the file. The recorded size may be smaller
    // than the real one, so bytes after the recorded end are tolerated, but a file shorter than it
    // claims is refused.
    if (at + 1 > b.size() || at < kPfmHeader || size > b.size()) return false;
    const std::size_t end = b.find('\0', at);
    if (end == std::string::npos || end - at > kMaxOldFace) return false;
    *face = b.substr(at, end - at);
    return true;
}

}  // namespace

// Fills family, name and size_style of the work from the PFM; the other fields remain the
// caller's. All checks come first, so a FALSE leaves *work unchanged. The 127-character limit
// matches the 128-byte buffers that the dialog code reads the name into.
BOOL16 ReadPfmForEdit(LPCSTR path, EditWork* work) {
    std::string bytes;
    std::string face;
    if (!read_file(path, &bytes) || !old_face(bytes, &face) || face.empty() || face.size() > 127) return FALSE;
    // The high nibble is the family, the low one the pitch bits, which WritePfmEdit preserves.
    work->family = static_cast<BYTE>(static_cast<BYTE>(bytes[kPitchAndFamily]) & 0xF0);
    work->name = face;
    PfmSummary summary{};
    char style[128] = "";
    // Words at odd offsets are put together from bytes: the header is packed, with the pixel
    // height at 88, internal leading at 76, weight at 83 and the italic flag at 80.
    const WORD pix = static_cast<WORD>(static_cast<BYTE>(bytes[88]) | static_cast<BYTE>(bytes[89]) << 8);
    const WORD leading = static_cast<WORD>(static_cast<BYTE>(bytes[76]) | static_cast<BYTE>(bytes[77]) << 8);
    const WORD weight = static_cast<WORD>(static_cast<BYTE>(bytes[83]) | static_cast<BYTE>(bytes[84]) << 8);
    FormatSizeAndStyle(style, sizeof style, static_cast<INT16>(pix), static_cast<INT16>(leading),
                       static_cast<INT16>(weight), bytes[80] != 0);
    (void)summary;
    work->size_style = style;
    return TRUE;
}

// Edits the whole PFM in memory, then writes it over the existing file. The family byte changes in
// place; a new name may move the face and change the recorded size, so both header fields have to
// stay in step with the bytes.
BOOL16 WritePfmEdit(LPCSTR path, const std::string& name, BYTE family) {
    std::string b;
    std::string face;
    if (name.empty() || !read_file(path, &b) || !old_face(b, &face)) return FALSE;
    b[kPitchAndFamily] = static_cast<char>((static_cast<BYTE>(b[kPitchAndFamily]) & 0x0F) | (family & 0xF0));
    // The comparison ignores case: a name that differs from the old one just in capitals leaves
    // the face bytes as they are, and the family alone is updated.
    if (lstrcmpi(face.c_str(), name.c_str()) != 0) {
        const DWORD at = get32(b, kFaceOffset), size = get32(b, kSizeOffset);
        // Example: a face at 600 with 7 characters and a size of 608 ends the file, as 600 + 7 + 1
        // = 608. A 12-character name then gives a size of 613, and the face offset stays 600.
        if (at + face.size() + 1 == size) {
            // The face ends the file: the new one takes its place and ends it.
            b.resize(at);
            b += name;
            b += '\0';
            put32(b, kSizeOffset, static_cast<DWORD>(b.size()));
        } else if (name.size() < face.size()) {
            // Other data follows the face, so nothing may shift. The shorter name and its
            // terminator fit into the old space, and offset and size remain valid.
            std::memcpy(b.data() + at, name.c_str(), name.size() + 1);
        } else {
            // The name does not go into the old place, so it is appended and the face offset
            // redirected. With a size of 700 and 12 characters the face moves to 700 and the size
            // becomes 713. Cutting to the recorded size first makes that offset exact even if
            // stray bytes followed. The next edit of this file finds the face at the end and takes
            // the first branch.
            b.resize(size);
            b += name;
            b += '\0';
            put32(b, kFaceOffset, size);
            put32(b, kSizeOffset, static_cast<DWORD>(b.size()));
        }
    }
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READWRITE);
    if (file == HFILE_ERROR) return FALSE;
    bool ok = true;
    for (std::size_t at = 0; at < b.size() && ok;) {
        // _lwrite takes a 16-bit count, so larger files go out in pieces of at most 16 KB. A short
        // write ends the loop as a failure.
        const UINT16 n = static_cast<UINT16>(std::min<std::size_t>(b.size() - at, 0x4000));
        ok = _lwrite(file, b.data() + at, n) == n;
        at += n;
    }
    // A zero-byte write sets the size to the position: a shorter file is cut.
    if (ok) ok = _lwrite(file, b.data(), 0) == 0;
    // A failed close also counts as a failed edit, even when the writes succeeded.
    if (_lclose(file) != 0) ok = false;
    return ok ? TRUE : FALSE;
}

namespace {

// The dialog procedure gets no pointer of its own, so the font being edited reaches it through
// g_edit, which must be set before the dialog is created. g_edit_window outlives a single
// ShowEditDialog call, so that one modeless window can serve several fonts.
EditWork* g_edit = nullptr;
HWND g_edit_window = 0;
// Text for DUPIDDLGFN, set by accept just before that dialog runs.
std::string g_duplicate;

// The order carries meaning: element i stands for family (i + 1) << 4, and the last one for family
// 0. radio_of and family_of both depend on it.
const INT16 kFamilyRadios[] = {IDC_ROMAN, IDC_SWISS, IDC_MODERN, IDC_SCRIPT, IDC_DECORATIVE, IDC_DONT_CARE};

// An unknown font has no "don't care": Roman stands for it.
INT16 radio_of(BYTE family, bool unknown) {
    // Example: 0x30 gives 3 and so the third radio, Modern; 0x60 gives 6, which is outside the
    // table's five families and takes the fallback.
    const BYTE f = static_cast<BYTE>(family >> 4);
    return f >= 1 && f <= 5 ? kFamilyRadios[f - 1] : unknown ? IDC_ROMAN : IDC_DONT_CARE;
}
BYTE family_of(INT16 radio) {
    for (int i = 0; i < 5; ++i)
        if (kFamilyRadios[i] == radio) return static_cast<BYTE>((i + 1) << 4);
    return 0;
}

// Takes name and permanence from the controls rather than from the work, so the line follows the
// user's typing before anything is accepted. The two-character mark keeps the name in the same
// column either way.
void show_description(HWND dialog, const EditWork& w) {
    char name[128] = "";
    GetDlgItemText(dialog, IDC_FACE_NAME, name, sizeof name);
    const bool permanent = IsDlgButtonChecked(dialog, IDC_EDIT_PERMANENT) != 0;
    SetDlgItemText(dialog, IDC_DESCRIPTION, ((permanent ? "* " : "  ") + std::string(name) + w.size_style).c_str());
}

// Serves both a new dialog and the modeless window that is reused for the next font, so each
// control must be reset here, including those the previous font left changed.
void fill(HWND dialog, EditWork& w) {
    SetDlgItemText(dialog, IDC_FONT_FILE_TEXT, w.font_file.c_str());
    SetDlgItemText(dialog, IDC_FACE_NAME, w.name.c_str());
    // Selects the whole name, so that typing replaces it.
    SendDlgItemMessage(dialog, IDC_FACE_NAME, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
    CheckRadioButton(dialog, IDC_ROMAN, IDC_DONT_CARE, radio_of(w.family, w.unknown));
    CheckDlgButton(dialog, IDC_APPLY_ALL, 0);
    if (w.unknown) {
        // One font is asked at a time; "apply to all" serves the rest of the
        // run, and there is no other font to go on to.
        ShowWindow(GetDlgItem(dialog, IDC_DONT_CARE), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_NEXT), SW_HIDE);
    } else {
        SetDlgItemInt(dialog, IDC_FONT_ID, static_cast<UINT16>(w.font_id), FALSE);
        CheckRadioButton(dialog, IDC_EDIT_PERMANENT, IDC_EDIT_TEMPORARY,
                         w.permanent ? IDC_EDIT_PERMANENT : IDC_EDIT_TEMPORARY);
        EnableWindow(GetDlgItem(dialog, IDC_APPLY_ALL), w.more);
        ShowWindow(GetDlgItem(dialog, IDC_NEXT), w.more ? SW_SHOW : SW_HIDE);
    }
    // Comes last because setting the name can already trigger EN_CHANGE, at a time when the
    // permanence buttons may still show the previous font's state.
    show_description(dialog, w);
}

// The checks of OK; false keeps the dialog.
bool accept(HWND dialog, EditWork& w) {
    BOOL16 translated = FALSE;
    // An unknown font has no id yet, so its stored value passes through unchanged, which also
    // skips the duplicate search below. The signed read lets a negative entry be recognised and
    // refused.
    const INT16 id = w.unknown ? w.font_id : static_cast<INT16>(GetDlgItemInt(dialog, IDC_FONT_ID, &translated, TRUE));
    if (!w.unknown && (!translated || id <= 0)) {
        MessageBox(dialog, TextOf(IDS_ID_ABOVE_ZERO).c_str(), TextOf(IDS_INVALID_ID).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    char name[128] = "";
    GetDlgItemText(dialog, IDC_FACE_NAME, name, sizeof name);
    if (!name[0]) {
        MessageBox(dialog, TextOf(IDS_ENTER_FACE).c_str(), TextOf(IDS_MISSING_FACE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Another entry of the list with this id gives way, when the user agrees.
    if (id != w.font_id) {
        auto* h = static_cast<FontListHeader*>(w.list ? GlobalLock(w.list) : nullptr);
        INT16 other = -1;
        FontListEntry e{};
        // Stops at the first other entry with this id; the edited entry itself is passed over. The
        // match is copied, since the pointer into the list is no longer usable after the unlock.
        for (INT16 i = 0; h && i < h->count && other < 0; ++i)
            if (i != w.index && ListEntries(h)[i].font_id == id) other = i, e = ListEntries(h)[i];
        if (h) GlobalUnlock(w.list);
        if (other >= 0) {
            char text[256];
            FormatFontListText(text, sizeof text, TextForm::List, e, e.record);
            g_duplicate = text;
            if (RunDialog(installer().language_library, DLG_DUPLICATE_ID, dialog, DUPIDDLGFN) != IDOK) return false;
            const INT16 fresh = NextFontId(w.list);
            // The other entry's key moves from the wanted id to a fresh one, which frees the id
            // for the rename in update_entry. The list entry follows after the key has moved, so a
            // failure here leaves the list as it was.
            if (fresh < 0 || !RenameFontKey(w.section.c_str(), id, fresh, nullptr, 0)) return false;
            if (auto* hh = static_cast<FontListHeader*>(GlobalLock(w.list))) {
                ListEntries(hh)[other].font_id = fresh;
                ListEntries(hh)[other].flags |= ENTRY_CHANGED;
                GlobalUnlock(w.list);
            }
        }
    }
    // Kept apart from font_id: the entry and its key change later, in update_entry, once the PFM
    // has been written.
    w.font_id_new = id;
    w.name = name;
    w.permanent = IsDlgButtonChecked(dialog, IDC_EDIT_PERMANENT) != 0;
    // Stays 0 when the "don't care" button is the one checked, as family_of returns 0 for it.
    w.family = 0;
    for (INT16 r : kFamilyRadios)
        if (IsDlgButtonChecked(dialog, r)) w.family = family_of(r);
    w.apply_all = IsDlgButtonChecked(dialog, IDC_APPLY_ALL) != 0;
    return true;
}

// Ends one font's turn. Setting result is what stops the message loop in ShowEditDialog. The
// modeless window stays open while more fonts follow, and goes away on Cancel, after the last
// font, or when "apply to all" makes further questions needless.
void finish(HWND dialog, EditWork& w, INT16 result) {
    w.result = result;
    if (result != IDOK) w.apply_all = false;
    if (w.modeless) {
        if (result == IDCANCEL || !w.more || w.apply_all) {
            DestroyWindow(dialog);
            g_edit_window = 0;
        }
    } else {
        EndDialog(dialog, result);
    }
}

}  // namespace

BOOL16 DUPIDDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterDialog(dialog);
        SetDlgItemText(dialog, IDC_DUPLICATE_FONT, g_duplicate.c_str());
        return TRUE;
    }
    if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
        EndDialog(dialog, static_cast<INT16>(wparam));
        return TRUE;
    }
    return FALSE;
}

BOOL16 EDITDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam) {
    EditWork* w = g_edit;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        if (w) fill(dialog, *w);
        return TRUE;
    case WM_COMMAND: {
        // Commands that arrive while no font is being edited are ignored.
        if (!w) return FALSE;
        const UINT16 code = static_cast<UINT16>(HIWORD(lparam));
        if (wparam == IDC_FACE_NAME && code == EN_CHANGE) {
            show_description(dialog, *w);
            return TRUE;
        }
        if (wparam == IDC_EDIT_PERMANENT || wparam == IDC_EDIT_TEMPORARY) {
            CheckRadioButton(dialog, IDC_EDIT_PERMANENT, IDC_EDIT_TEMPORARY, static_cast<INT16>(wparam));
            show_description(dialog, *w);
            return TRUE;
        }
        // Relies on the family button ids being consecutive, with Roman the lowest and "don't
        // care" the highest; CheckRadioButton clears the same range.
        if (wparam >= IDC_ROMAN && wparam <= IDC_DONT_CARE) {
            CheckRadioButton(dialog, IDC_ROMAN, IDC_DONT_CARE, static_cast<INT16>(wparam));
            return TRUE;
        }
        if (wparam == IDC_APPLY_ALL) {
            CheckDlgButton(dialog, IDC_APPLY_ALL, IsDlgButtonChecked(dialog, IDC_APPLY_ALL) ? 0 : 1);
            return TRUE;
        }
        if (wparam == IDOK) {
            // When accept refuses the input the dialog simply stays up with what the user typed.
            if (accept(dialog, *w)) finish(dialog, *w, IDOK);
            return TRUE;
        }
        // Neither choice stores the controls. EditFonts goes on to the next font after Next and
        // stops after Cancel.
        if (wparam == IDC_NEXT || wparam == IDCANCEL) {
            CheckDlgButton(dialog, IDC_APPLY_ALL, 0);
            finish(dialog, *w, static_cast<INT16>(wparam));
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

INT16 ShowEditDialog(HWND owner, EditWork* work) {
    g_edit = work;
    // Zero means undecided; the loop below runs until finish stores a button id.
    work->result = 0;
    const HINSTANCE language = installer().language_library;
    // A single font gets a modal dialog. With three fonts the first opens the modeless window, the
    // second refills it, and the third, though nothing follows it, still uses it because the
    // window exists.
    work->modeless = !work->unknown && (work->more || g_edit_window != 0);
    if (!work->modeless) {
        const INT16 r = RunDialog(language, work->unknown ? DLG_EDIT_UNKNOWN : DLG_EDIT, owner, EDITDLGFN);
        g_edit = nullptr;
        return r;
    }
    if (!g_edit_window) {
        // WM_INITDIALOG arrives during this call and fills the controls through g_edit.
        g_edit_window = CreateDialog(language, MAKEINTRESOURCE(DLG_EDIT), owner, EDITDLGFN);
        if (!g_edit_window) return -1;
        ShowWindow(g_edit_window, SW_SHOW);
    } else {
        fill(g_edit_window, *work);
    }
    // The caller's loop until OK, Next or Cancel.
    MSG msg;
    while (work->result == 0 && GetMessage(&msg, 0, 0, 0)) {
        if (!g_edit_window || !IsDialogMessage(g_edit_window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    g_edit = nullptr;
    return work->result;
}

// name is both input and output: it proposes a face and receives the chosen one, cut to name_size
// - 1 characters and terminated. On anything but OK, a dialog that failed to open included, the
// result is IDCANCEL and the outputs keep their values.
INT16 AskUnknownFont(HWND dialog, LPCSTR proposed_file, LPCSTR size_and_style, LPSTR name, INT16 name_size,
                     BYTE* family, BOOL16* apply_all) {
    if (!name || name_size <= 0) return IDCANCEL;
    EditWork w;
    w.unknown = true;
    // Twelve characters hold a full 8.3 file name: 8 + 1 + 3.
    w.font_file = proposed_file ? std::string(proposed_file).substr(0, 12) : std::string();
    w.size_style = size_and_style ? size_and_style : "";
    w.name = name;
    const INT16 r = ShowEditDialog(dialog, &w);
    if (r != IDOK) return IDCANCEL;
    // The face takes at most 79 characters.
    const std::size_t n = std::min<std::size_t>({w.name.size(), static_cast<std::size_t>(name_size - 1), 79});
    std::memcpy(name, w.name.data(), n);
    name[n] = 0;
    if (family) *family = w.family;
    if (apply_all) *apply_all = w.apply_all ? TRUE : FALSE;
    return IDOK;
}

void CloseEditDialog() {
    if (g_edit_window) DestroyWindow(g_edit_window);
    g_edit_window = 0;
}

namespace {

// The entry takes the edited name, id and permanence; both lists show it anew.
void update_entry(HWND dialog, INT16 list_id, EditWork& w, INT16 record) {
    SetRecordDescription(record, (w.name + w.size_style).c_str());
    auto* h = static_cast<FontListHeader*>(GlobalLock(w.list));
    if (!h) return;
    FontListEntry& e = ListEntries(h)[w.index];
    // The key is renamed first and the entry takes the new id on success, so the two keep agreeing
    // when the rename fails.
    if (w.font_id_new != e.font_id && RenameFontKey(w.section.c_str(), e.font_id, w.font_id_new, nullptr, 0)) {
        e.font_id = w.font_id_new;
        e.flags |= ENTRY_CHANGED;
    }
    e.flags = static_cast<BYTE>(w.permanent ? (e.flags | ENTRY_PERMANENT) : (e.flags & ~ENTRY_PERMANENT));
    // e points into the locked block, so the flags are copied before the unlock.
    const BYTE flags = e.flags;
    GlobalUnlock(w.list);
    char text[256];
    AddFontReference(record);  // the re-formed item keeps the entry's holder
    ReplaceFontListItem(dialog, w.list, list_id, w.index, record, flags, text, sizeof text);
    // The same record on the other side shows the new name with its own mark.
    const INT16 other_id = list_id == IDC_LEFT_LIST ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
    HGLOBAL other = list_id == IDC_LEFT_LIST ? installer().right_list : installer().left_list;
    if (auto* o = static_cast<FontListHeader*>(other ? GlobalLock(other) : nullptr)) {
        INT16 at = -1;
        BYTE other_flags = 0;
        for (INT16 i = 0; i < o->count && at < 0; ++i)
            if (ListEntries(o)[i].record == record) at = i, other_flags = ListEntries(o)[i].flags;
        GlobalUnlock(other);
        if (at >= 0) {
            AddFontReference(record);
            ReplaceFontListItem(dialog, other, other_id, at, record, other_flags, text, sizeof text);
        }
    }
}

}  // namespace

INT16 EditFonts(HWND dialog, INT16 list_id) {
    InstallerState& st = installer();
    const bool right = list_id == IDC_RIGHT_LIST;
    HGLOBAL list = right ? st.right_list : st.left_list;
    char section[64];
    if (!list || MakeSectionName(st.module_name, right ? st.other_port : st.port, section, sizeof section) <= 0) return 0;
    // The selection is gathered before the loop, because update_entry replaces list items while
    // the loop is still running.
    std::vector<INT16> selected;
    const INT16 items = static_cast<INT16>(SendDlgItemMessage(dialog, list_id, LB_GETCOUNT, 0, 0));
    for (INT16 i = 0; i < items; ++i)
        if (SendDlgItemMessage(dialog, list_id, LB_GETSEL, static_cast<UINT16>(i), 0) > 0) selected.push_back(i);
    EditWork w;
    w.list = list;
    w.section = section;
    bool apply_all = false;
    std::string all_name;
    BYTE all_family = 0;
    INT16 edited = 0;
    for (std::size_t k = 0; k < selected.size(); ++k) {
        auto* h = static_cast<FontListHeader*>(GlobalLock(list));
        if (!h) break;
        const bool inside = selected[k] < h->count;
        // Working on a copy means the list is not held locked while dialogs run.
        const FontListEntry e = inside ? ListEntries(h)[selected[k]] : FontListEntry{};
        GlobalUnlock(list);
        if (!inside) continue;
        if (e.flags & ENTRY_TYPEFACE) {
            MessageBox(dialog, TextOf(IDS_SCALABLE_NOT_EDITABLE).c_str(), nullptr, MB_OK);
            continue;
        }
        char pfm[128] = "", download[128] = "";
        // Cartridge fonts, entries without an id and records without a PFM (file 1) are passed
        // over silently.
        if ((e.flags & ENTRY_CARTRIDGE) || e.font_id < 0 || !GetRecordPath(e.record, 1, pfm, sizeof pfm)) continue;
        SetDlgItemText(dialog, IDC_STATUS, (TextOf(IDS_EDITING) + pfm).c_str());
        w.index = selected[k];
        // Both ids start equal, so a font that "apply to all" carries past the dialog keeps its
        // own id and no key is renamed.
        w.font_id = w.font_id_new = e.font_id;
        w.permanent = (e.flags & ENTRY_PERMANENT) != 0;
        w.font_file.clear();
        if (GetRecordPath(e.record, 0, download, sizeof download)) {
            const char* name = std::strrchr(download, '\\');
            w.font_file = std::string(name ? name + 1 : download).substr(0, 12);
        }
        // Runs under "apply to all" as well: name and family are then overwritten, but the size
        // and style text must be this font's own.
        if (!ReadPfmForEdit(pfm, &w)) continue;
        if (apply_all) {
            w.name = all_name;
            w.family = all_family;
        } else {
            // Counts selected items, editable or not.
            w.more = k + 1 < selected.size();
            const INT16 r = ShowEditDialog(dialog, &w);
            if (r == IDCANCEL || r < 0) break;
            if (r != IDOK) continue;
            if (w.apply_all) {
                apply_all = true;
                all_name = w.name;
                all_family = w.family;
            }
        }
        // The PFM comes first: if it cannot be written, the entry, its key and the description
        // stay unchanged.
        if (!WritePfmEdit(pfm, w.name, w.family)) {
            MessageBox(dialog, TextOf(IDS_EDIT_NOT_WRITTEN).c_str(), TextOf(IDS_CANNOT_EDIT).c_str(),
                       MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        update_entry(dialog, list_id, w, e.record);
        ++edited;
    }
    // Needed when the window was left open for a font that then got skipped, for example when a
    // cartridge font is the last one selected.
    CloseEditDialog();
    SetDlgItemText(dialog, IDC_STATUS, "");
    InvalidateRect(GetDlgItem(dialog, IDC_LEFT_LIST), nullptr, TRUE);
    InvalidateRect(GetDlgItem(dialog, IDC_RIGHT_LIST), nullptr, TRUE);
    BumpChangeCounter();
    return edited;
}

}  // namespace feldrano
