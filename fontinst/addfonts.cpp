/*
 * Fills the installer's right list with the fonts found in a source directory, and asks for the
 * directories that installed files go to. AddFontsFromSource runs the source dialog, then hands a
 * directory file it could open to ParseDirectoryFile, or else lets ScanSourceDirectory walk the
 * source file by file. A file that is recognised there becomes a font record, which list_scanned
 * puts into the list. The target dialogs share one procedure, which passes their fields to
 * CheckTargetDirectory before OK is accepted. The dialog procedures reach their data through
 * g_source and g_target, which are set only while a dialog runs.
 */
#include "fontinst/addfonts.h"

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/autofont.h"
#include "fontinst/dirfile.h"
#include "fontinst/download_pfm.h"
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/typefaces.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

#include <filesystem>

namespace feldrano {

using namespace feldlex;

namespace {

void warn(HWND dialog, WORD text, WORD caption) {
    MessageBox(dialog, TextOf(text).c_str(), TextOf(caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Works on its by-value copy, so the caller's string keeps its case.
std::string upper(std::string s) {
    AnsiUpper(s.data());
    return s;
}

// `name` in `directory`: its own directory part replaced.
std::string in_directory(const std::string& directory, const std::string& name) {
    // The path is built in 128 bytes, so a name longer than 127 characters is cut before its
    // directory is replaced. When PathReplaceDir fails, the caller gets the name back as given,
    // without the directory.
    char path[128];
    std::strncpy(path, name.c_str(), sizeof path - 1);
    path[sizeof path - 1] = 0;
    if (!PathReplaceDir(directory.c_str(), path, sizeof path, FALSE)) return name;
    return path;
}

// Whether two DOS paths name one host file (both must exist).
bool same_file(const std::string& a, const std::string& b) {
    const dospath::Resolved ra = dospath::resolve(a), rb = dospath::resolve(b);
    // A path that does not resolve or does not exist yet counts as different, so an error file
    // still to be created passes. Comparing host files catches two spellings of one file that a
    // text comparison misses.
    if (ra.error != 0 || rb.error != 0 || !ra.exists || !rb.exists) return false;
    std::error_code ec;
    return std::filesystem::equivalent(ra.host, rb.host, ec) && !ec;
}

// What the source dialogs were given and answer.
struct SourceDialog {
    bool with_directory_file;  // dialog 4
    std::string source;
    std::string directory_file;
    std::string error_file;
    // Stays true for dialog 3, which has no such box; AddFontsFromSource therefore combines it
    // with with_directory_file before asking for a report.
    bool report = true;
};
// Points at a local of AddFontsFromSource while its RunDialog call lasts and is null otherwise,
// which ADDDLGFN checks before using it.
SourceDialog* g_source = nullptr;

std::string item_text(HWND dialog, INT16 id) {
    char text[128] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return upper(text);
}

// The checks of the OK button; false keeps the dialog.
bool accept_source(HWND dialog, SourceDialog& d) {
    const std::string source = item_text(dialog, IDC_SOURCE);
    if (source.empty()) {
        warn(dialog, IDS_ENTER_PATH, IDS_INVALID_FILE_DRIVE);
        return false;
    }
    // Cut to 63 characters here, before the directory file's path is built from it, so both use
    // the same directory.
    d.source = source.substr(0, 63);
    if (!d.with_directory_file) return true;
    const std::string name = item_text(dialog, IDC_DIRFILE);
    if (name.empty()) {
        warn(dialog, IDS_ENTER_DIRFILE, IDS_INVALID_FILE_DRIVE);
        return false;
    }
    // The directory file is looked for in the source directory, even when the user typed another
    // directory in front of its name.
    d.directory_file = in_directory(d.source, name);
    // The error file's name is checked below only when a report is wanted; with the box clear it
    // may be empty.
    d.report = IsDlgButtonChecked(dialog, IDC_REPORT_ERRORS) != 0;
    d.error_file = item_text(dialog, IDC_ERROR_FILE).substr(0, 89);
    // An error file that is the directory file would be emptied by its creation.
    if (d.report && (d.error_file.empty() || lstrcmpi(d.error_file.c_str(), d.directory_file.c_str()) == 0 ||
                     same_file(d.error_file, d.directory_file))) {
        warn(dialog, IDS_ENTER_ERROR_FILE, IDS_INVALID_FILE_DRIVE);
        return false;
    }
    return true;
}

// The directory file of the source, opened through LZ: FINSTALL.DIR (or
// dialog 4's name), then from dialog 3 SFINSTAL.DIR. -1 when none opens.
HFILE open_directory_file(const SourceDialog& d, std::string* name) {
    InstallerState& st = installer();
    if (!st.lz_open_file) return -1;
    // Dialog 4 fills only the first slot, with the user's file; dialog 3 fills both. The empty
    // slot is skipped, and the first name that opens is returned through `name`, which is left
    // alone when none does.
    std::string names[2];
    names[0] = d.with_directory_file ? d.directory_file : in_directory(d.source, TextOf(IDS_FILE_FINSTALL_DIR));
    if (!d.with_directory_file) names[1] = in_directory(d.source, TextOf(IDS_FILE_SFINSTAL_DIR));
    for (const std::string& n : names) {
        if (n.empty()) continue;
        OFSTRUCT of{};
        const HFILE file = st.lz_open_file(n.c_str(), &of, OF_READ);
        if (file >= 0) {
            *name = n;
            return file;
        }
    }
    return -1;
}

void set_status(HWND dialog, const std::string& text) { SetDlgItemText(dialog, IDC_STATUS, text.c_str()); }

// The record and list entry of one scanned file; false when the list could
// not take it (the scan ends with what it has).
bool list_scanned(HWND dialog, INT16 list_id, HGLOBAL* list, INT16* count, INT16 record, BYTE flags) {
    if (record < 0) return false;
    char text[256];
    HGLOBAL grown = InsertFontListItem(dialog, *list, list_id, -1, record, flags, text, sizeof text, nullptr);
    if (!grown) {
        // Without a list entry nothing would refer to the record any more, so it is released here
        // and callers must not release it again.
        ReleaseFontRecord(record);
        *list = 0;
        return false;
    }
    *list = grown;
    ++*count;
    return true;
}

// The items of GLUE.TXT: its cartridges of kind 2 unless the printer is
// cartridge-only, its PCL fonts and scalable cartridges in typeface mode only
// (a font's file 0 is its font file, in the source directory unless the list
// names a path). False when the list could not take an item.
bool list_glue_items(HWND dialog, INT16 list_id, HGLOBAL* list, INT16* found, const std::string& directory,
                     const std::string& path) {
    const InstallerState& st = installer();
    // A GLUE.TXT that gives no data is no failure: true lets the scan go on with the next file.
    if (!LoadGlueData(path.c_str())) return true;
    const INT16 total = static_cast<INT16>(st.glue_cartridges + st.glue_fonts);
    std::vector<GlueItem> items(static_cast<std::size_t>(total));
    // The items are copied out so that the global block is not kept locked while records are made
    // and the list box is filled.
    if (const void* p = GlobalLock(st.glue_items)) {
        std::memcpy(items.data(), p, items.size() * sizeof(GlueItem));
        GlobalUnlock(st.glue_items);
    }
    const bool typeface_mode = IsTypefaceRoad() != 0;
    for (const GlueItem& item : items) {
        INT16 record = -1;
        BYTE flags = 0;
        // Reads as two cases: a GLUE_CARTRIDGE item depends only on cartridge_only, whatever the
        // mode, and any other item passes here only as a scalable cartridge in typeface mode. PCL
        // fonts fall through to the next branch.
        if (item.kind == GLUE_CARTRIDGE ? !st.cartridge_only : item.kind == GLUE_SCALABLE_CARTRIDGE && typeface_mode) {
            record = MakeFontRecord(item.name, 0, 1, nullptr, nullptr);
            flags = ENTRY_PERMANENT | ENTRY_CARTRIDGE;
        } else if (item.kind == GLUE_PCL_FONT && typeface_mode) {
            char description[96];
            GlueFontDescription(&item, description, sizeof description);
            // A colon or backslash marks a name with its own path, which must bypass in_directory
            // because that would replace the path. A bare file name gets the source directory.
            const std::string file = std::strpbrk(item.file, ":\\") ? std::string(item.file) : in_directory(directory, item.file);
            record = MakeFontRecord(description, 0, 0, file.c_str(), nullptr);
        } else {
            continue;
        }
        // A record of -1 also makes list_scanned answer false, so a record that could not be made
        // ends the listing just as a list that cannot take it does.
        if (!list_scanned(dialog, list_id, list, found, record, flags)) return false;
    }
    return true;
}

// A download file's record: face (or the file's name) with size and style.
INT16 download_record(LPCSTR path, LPCSTR file_name) {
    // Returns -1 when the file does not open or its header is not accepted; the scan takes that as
    // "not a font" and moves on. The file is closed before the result is tested, so both outcomes
    // release it.
    InstallerState& st = installer();
    OFSTRUCT of{};
    const HFILE file = st.lz_open_file(path, &of, OF_READ);
    if (file < 0) return -1;
    PFMHEADER header{};
    EXTTEXTMETRIC etm{};
    DRIVERINFO info{};
    WORD widths[256] = {};
    char face[80] = "";
    BYTE descriptor[512];
    const BOOL16 ok = ReadDownloadFontHeader(file, TRUE, &header, widths, &etm, &info, face, sizeof face, descriptor,
                                             sizeof descriptor);
    st.lz_close(file);
    if (!ok) return -1;
    // Twelve characters hold a full DOS name: 8 for the name, 1 for the dot and 3 for the
    // extension.
    std::string description = face[0] ? std::string(face) : std::string(file_name).substr(0, 12);
    char style[64];
    const WORD pix = header.dfPixHeight, leading = header.dfInternalLeading, weight = header.dfWeight;
    FormatSizeAndStyle(style, sizeof style, static_cast<INT16>(pix), static_cast<INT16>(leading),
                       static_cast<INT16>(weight), header.dfItalic != 0);
    description += style;
    const INT16 orientation = etm.etmOrientation;
    // Only orientations 1 and 2 are kept; any other value is recorded as 0.
    return MakeFontRecord(description.c_str(), orientation == 1 || orientation == 2 ? static_cast<BYTE>(orientation) : 0,
                          0, path, nullptr);
}

}  // namespace

// Serves both source dialogs, with the fields chosen by with_directory_file. OK closes the dialog
// only after accept_source has stored the answers in the SourceDialog, so the caller can read them
// once RunDialog returns IDOK. A refused OK still returns TRUE, as the message was handled, and
// the dialog stays open.
BOOL16 ADDDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    SourceDialog* d = g_source;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        if (!d) return TRUE;
        SetDlgItemText(dialog, IDC_SOURCE, d->source.c_str());
        if (d->with_directory_file) {
            SetDlgItemText(dialog, IDC_DIRFILE, d->directory_file.c_str());
            CheckDlgButton(dialog, IDC_REPORT_ERRORS, d->report ? 1 : 0);
            SetDlgItemText(dialog, IDC_ERROR_FILE, d->error_file.c_str());
        } else {
            const std::string line = TextOf(IDS_FILES_FOR_PORT) + installer().caption_port;
            // A line of more than 80 characters is not shown at all, and the template's own text
            // remains.
            if (line.size() <= 80) SetDlgItemText(dialog, IDC_PORT_LINE, line.c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (wparam == IDC_REPORT_ERRORS) {
            // The procedure flips the box itself, so the control must not be one that also toggles
            // on its own: the two changes would cancel out.
            CheckDlgButton(dialog, IDC_REPORT_ERRORS, IsDlgButtonChecked(dialog, IDC_REPORT_ERRORS) ? 0 : 1);
            return TRUE;
        }
        if (wparam == IDOK) {
            if (d && accept_source(dialog, *d)) EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (wparam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Returns the list, or 0 with a count of 0 when the user cancels. The early returns all come
// before redrawing is turned off, so they have nothing to restore.
HGLOBAL AddFontsFromSource(HWND dialog, BOOL16 shift_ctrl, INT16* count) {
    if (count) *count = 0;
    InstallerState& st = installer();
    SourceDialog d;
    d.with_directory_file = shift_ctrl != 0;
    d.source = TextOf(IDS_DRIVE_A_ROOT);
    d.directory_file = TextOf(IDS_FILE_FINSTALL_DIR);
    d.error_file = TextOf(IDS_FILE_FINSTALL_ERR);
    g_source = &d;
    const INT16 answer = RunDialog(st.language_library, d.with_directory_file ? DLG_ADD_FONTS_DIRFILE : DLG_ADD_FONTS,
                                   dialog, ADDDLGFN);
    g_source = nullptr;
    if (answer != IDOK) return 0;
    // Must be stored before the loop below, because LabelFilePresent searches in source_directory.
    std::strncpy(st.source_directory, d.source.c_str(), sizeof st.source_directory - 1);
    st.source_directory[sizeof st.source_directory - 1] = 0;

    std::string directory_file;
    HFILE file = open_directory_file(d, &directory_file);
    char label[128];
    // A package disk without its directory file: the user decides.
    while (file < 0 && LabelFilePresent(-1, label, sizeof label)) {
        const INT16 choice = RunDialog(st.language_library, DLG_NO_DIRFILE, dialog, GENERICWNDPROC);
        if (choice == IDC_CONTINUE) break;
        if (choice != IDOK) return 0;
        file = open_directory_file(d, &directory_file);
    }

    // Redrawing stays off while entries are added one by one, and is turned on again after the
    // list is complete.
    SendDlgItemMessage(dialog, IDC_RIGHT_LIST, WM_SETREDRAW, FALSE, 0);
    const HCURSOR old = SetCursor(LoadCursor(0, win::IDC_WAIT));
    INT16 found = 0;
    HGLOBAL list = 0;
    if (file >= 0) {
        list = ParseDirectoryFile(dialog, IDC_RIGHT_LIST, file, directory_file.c_str(), d.error_file.c_str(),
                                  d.with_directory_file && d.report, &found);
        st.lz_close(file);
    } else {
        list = ScanSourceDirectory(dialog, IDC_RIGHT_LIST, d.source.c_str(), &found);
    }
    // The caption changes only when something was found; otherwise the right list keeps the
    // caption it had.
    if (list && found > 0) {
        char caption[128];
        std::strncpy(caption, (TextOf(IDS_SOURCE_CAPTION) + d.source).c_str(), sizeof caption - 1);
        caption[sizeof caption - 1] = 0;
        ShortenForDisplay(caption);
        SetDlgItemText(dialog, IDC_RIGHT_CAPTION, caption);
    }
    // SetCursor returns null when no cursor was shown before; the arrow stands in then.
    SetCursor(old ? old : LoadCursor(0, win::IDC_ARROW));
    SendDlgItemMessage(dialog, IDC_RIGHT_LIST, WM_SETREDRAW, TRUE, 0);
    if (count) *count = found;
    return list;
}

// Tries each file as GLUE.TXT, then as a cartridge, then as a download font. A failed insertion or
// a stop from YieldLongOperation only leaves the loop: the code after it still runs, so
// EndLongOperation always matches BeginLongOperation.
HGLOBAL ScanSourceDirectory(HWND dialog, INT16 list_id, LPCSTR source, INT16* count) {
    if (count) *count = 0;
    const InstallerState& st = installer();
    const std::string directory = source ? source : "";
    // Only a path with a drive is taken, as in "A:\"; a null source becomes empty text and is
    // refused here as well.
    if (directory.find(':') == std::string::npos) {
        set_status(dialog, TextOf(IDS_COMPLETE_PATH));
        return 0;
    }
    const std::string pattern = in_directory(directory, TextOf(IDS_PATTERN_ALL));
    dos::DTA find{};
    const WORD first = FindFirstFile(&find, pattern.c_str(), 0x01);
    if (first != 0) {
        // DOS code 18 means no more files: the directory was reached but nothing in it matched.
        // Other codes are shown as a missing directory.
        set_status(dialog, TextOf(first == 18 ? IDS_NO_COMPATIBLE_FONTS : IDS_NO_SUCH_DIRECTORY));
        return 0;
    }
    BeginLongOperation(dialog);
    const std::string scanning = TextOf(IDS_SCANNING);
    HGLOBAL list = 0;
    INT16 found = 0;
    for (WORD r = first; r == 0; r = FindNextFile(&find)) {
        const std::string name = find.name;
        set_status(dialog, scanning + name);
        const std::string path = in_directory(directory, name);
        char title[128];
        INT16 record = -1;
        BYTE flags = 0;
        // Tested first, so that GLUE.TXT is never tried as a cartridge or a download file. It
        // lists its own items and leaves `record` at -1, which skips the insertion below.
        if (lstrcmpi(name.c_str(), "GLUE.TXT") == 0) {
            set_status(dialog, scanning + TextOf(IDS_AUTOFONT_FILES));
            if (!list_glue_items(dialog, list_id, &list, &found, directory, path)) break;
        } else if (ReadCartridgeTitle(path.c_str(), title, sizeof title) > 0) {
            record = MakeFontRecord(title, 0, 1, nullptr, path.c_str());
            flags = ENTRY_PERMANENT | ENTRY_CARTRIDGE;
        } else if (!st.cartridge_only) {
            record = download_record(path.c_str(), name.c_str());
        }
        // Files that gave no record must be passed over here, since list_scanned answers false for
        // -1 and would end the scan at the first unrelated file.
        if (record >= 0 && !list_scanned(dialog, list_id, &list, &found, record, flags)) break;
        if (!YieldLongOperation(dialog)) break;
    }
    // The typeface road lists the source's typeface libraries too.
    if (IsTypefaceRoad() && IsIntellifontAvailable()) {
        // What an earlier scan left in source_typefaces is released before this source's typefaces
        // are listed.
        FreeTypefaceList(&installer().source_typefaces);
        ListSourceTypefaces(dialog, directory.c_str(), list_id, &list, &found);
    }
    EndLongOperation(dialog);
    set_status(dialog, found == 0 ? TextOf(IDS_NO_COMPATIBLE_FONTS) : std::string());
    // An empty list is freed so that a scan without finds returns 0 and the caller has nothing to
    // release.
    if (found == 0 && list) {
        FreeFontList(list);
        list = 0;
    }
    if (count) *count = found;
    return list;
}

// Looks in source_directory for a label file: any that matches the label pattern when
// logical_drive is negative, else the one named in that font record. The buffer is emptied first
// and receives the path before the search, so it also holds the path when the answer is FALSE
// because the file is absent.
BOOL16 LabelFilePresent(INT16 logical_drive, LPSTR buffer, INT16 size) {
    if (!buffer || size <= 0) return FALSE;
    buffer[0] = 0;
    std::string label = TextOf(IDS_PATTERN_LBL);
    if (logical_drive >= 0) {
        BYTE* room = LockFontRecord(logical_drive);
        if (!room) return FALSE;
        // Behind the number: drive number, label offset, description offset, id text.
        const WORD at = static_cast<WORD>(room[4] | room[5] << 8);
        label = reinterpret_cast<LPCSTR>(room + 8 + at);
        UnlockFontRecord(logical_drive);
    }
    const std::string path = in_directory(installer().source_directory, label);
    // Equality fails too, because the terminating zero needs a byte: a 128-byte buffer takes at
    // most 127 characters.
    if (path.size() >= static_cast<std::size_t>(size)) return FALSE;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    dos::DTA find{};
    return FindFirstFile(&find, buffer, 0x01) == 0 ? TRUE : FALSE;
}

void ShowFontLimit(HWND dialog) { RunDialog(installer().language_library, DLG_FONT_LIMIT, dialog, GENERICWNDPROC); }

// Answers TRUE when the directory exists or the user agreed to create it and that worked. The path
// is only read here; the text with the added backslash serves the search alone.
BOOL16 CheckTargetDirectory(HWND dialog, LPSTR path, INT16 size) {
    if (!path || size <= 0) return FALSE;
    const std::string given = path;
    const bool drive = given.size() >= 2 && given[1] == ':' &&
                       ((given[0] >= 'A' && given[0] <= 'Z') || (given[0] >= 'a' && given[0] <= 'z'));
    if (!drive || given.find("\\\\") != std::string::npos) {
        warn(dialog, IDS_COMPLETE_PATH, IDS_TITLE);
        return FALSE;
    }
    std::string with_slash = given;
    if (with_slash.back() != '\\' && with_slash.size() + 1 < static_cast<std::size_t>(size)) with_slash += '\\';
    dos::DTA find{};
    const WORD r = FindFirstFile(&find, (with_slash + TextOf(IDS_PATTERN_ALL)).c_str(), 0x01);
    // An empty directory answers 18 and is as good a target as one with files.
    if (r == 0 || r == 18) return TRUE;
    // Three characters are a bare root such as "C:\", which cannot be created, so the drive is
    // reported as invalid instead of offering to make it.
    if (given.size() == 3) {
        const std::string text = TextOf(IDS_DRIVE) + given + TextOf(IDS_DRIVE_INVALID);
        MessageBox(dialog, text.c_str(), TextOf(IDS_TITLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const std::string question = TextOf(IDS_CREATE_DIRECTORY) + given + TextOf(IDS_QUESTION_MARK);
    if (MessageBox(dialog, question.c_str(), TextOf(IDS_TITLE).c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return FALSE;
    // Every missing level, from the deepest existing one down.
    std::string target = given;
    while (target.size() > 3 && target.back() == '\\') target.pop_back();
    // Starts behind "C:\" and stops at each backslash and at the end. For "C:\FONTS\SOFT" the
    // levels are "C:\FONTS" at 8 and "C:\FONTS\SOFT" at 13. The order matters, because a directory
    // can be made only inside one that exists.
    for (std::size_t at = 3; at <= target.size(); ++at) {
        if (at != target.size() && target[at] != '\\') continue;
        const std::string level = target.substr(0, at);
        dos::DTA probe{};
        const WORD found = FindFirstFile(&probe, (level + "\\" + TextOf(IDS_PATTERN_ALL)).c_str(), 0x01);
        if (found == 0 || found == 18) continue;
        if (MakeDosDirectory(level.c_str()) != 0) {
            warn(dialog, IDS_CANNOT_CREATE_DIRECTORY, IDS_TITLE);
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

// One target directory of dialogs 8, 22 and 23: its edit, its buffer, and
// the section key that proposes it and keeps it.
struct TargetField {
    INT16 edit;
    // Belongs to the caller of the Ask functions; it carries the proposal into the dialog and the
    // answer out.
    LPSTR buffer;
    INT16 size;
    WORD key, fallback;  // string ids
};
struct TargetDialog {
    TargetField fields[2];
    // How many of the fields are in use. With 1 the second is zeroed and must not be touched, so
    // loops run to this count.
    int count;
};
// Set by ask_targets around RunDialog; target_dialog accepts OK only while it is set.
TargetDialog* g_target = nullptr;

// The three dialogs share one procedure: each field is upper-cased and
// checked (or created) in turn; the first that fails keeps the dialog.
BOOL16 target_dialog(HWND dialog, UINT16 message, UINT16 wparam) {
    TargetDialog* d = g_target;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        for (int i = 0; d && i < d->count; ++i) SetDlgItemText(dialog, d->fields[i].edit, d->fields[i].buffer);
        return TRUE;
    case WM_COMMAND:
        if (wparam == IDOK && d) {
            for (int i = 0; i < d->count; ++i) {
                TargetField& f = d->fields[i];
                // The caller's buffer is overwritten even if the check then fails. That does no
                // harm to the result, because the dialog stays open and a later Cancel empties the
                // buffer.
                GetDlgItemText(dialog, f.edit, f.buffer, f.size);
                AnsiUpper(f.buffer);
                if (!CheckTargetDirectory(dialog, f.buffer, f.size)) {
                    // Puts the user back in the refused field. Fields before it have passed and
                    // are read and checked again on the next OK.
                    SetFocus(GetDlgItem(dialog, f.edit));
                    return TRUE;
                }
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (wparam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Proposes each field from its key (else its default), runs the dialog and
// writes the keys on OK; every buffer is emptied on Cancel.
BOOL16 ask_targets(HWND dialog, WORD template_id, DLGPROC proc, TargetDialog& d, LPCSTR section) {
    for (int i = 0; i < d.count; ++i) {
        TargetField& f = d.fields[i];
        // Tested before the dialog opens, so the procedure can write to the buffers without checks
        // of its own.
        if (!f.buffer || f.size <= 0) return FALSE;
        GetProfileString(section, TextOf(f.key).c_str(), TextOf(f.fallback).c_str(), f.buffer, f.size);
    }
    g_target = &d;
    const INT16 r = RunDialog(installer().language_library, template_id, dialog, proc);
    g_target = nullptr;
    // Anything but IDOK counts as Cancel, so a caller can tell from the empty buffer as well as
    // from FALSE.
    if (r != IDOK) {
        for (int i = 0; i < d.count; ++i) d.fields[i].buffer[0] = 0;
        return FALSE;
    }
    // Reached only after every field passed its check, so a refused path never becomes the next
    // proposal.
    for (int i = 0; i < d.count; ++i) WriteProfileString(section, TextOf(d.fields[i].key).c_str(), d.fields[i].buffer);
    return TRUE;
}

}  // namespace

// These three differ only in name, one for each template; the fields come from g_target.
BOOL16 TDIRDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) { return target_dialog(dialog, message, wparam); }
BOOL16 TDESTDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) { return target_dialog(dialog, message, wparam); }
BOOL16 BDESTDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) { return target_dialog(dialog, message, wparam); }

// The section is the caller's choice, so proposals are kept separately for each section passed in.
BOOL16 AskFontDirectory(HWND dialog, LPSTR buffer, INT16 size, LPCSTR section) {
    TargetDialog d{{{IDC_FONT_DIR, buffer, size, IDS_KEY_SFDIR, IDS_DEFAULT_FONT_DIR}}, 1};
    return ask_targets(dialog, DLG_FONT_DIR, TDIRDLGFN, d, section);
}

BOOL16 AskTypefaceDirectory(HWND dialog, LPSTR buffer, INT16 size, LPCSTR section) {
    TargetDialog d{{{IDC_TYPEFACE_DIR, buffer, size, IDS_KEY_TYPDIR, IDS_DEFAULT_TYPEFACE_DIR}}, 1};
    return ask_targets(dialog, DLG_TYPEFACE_DIR, TDESTDLGFN, d, section);
}

BOOL16 AskBothDirectories(HWND dialog, LPSTR typeface_dir, INT16 typeface_size, LPSTR font_dir, INT16 font_size,
                          LPCSTR section) {
    // The typeface directory comes first, so it is checked, and created if need be, before the
    // font directory. Both keys are the ones the single dialogs use, so within one section an
    // answer given there is proposed here too.
    TargetDialog d{{{IDC_BOTH_TYPEFACE_DIR, typeface_dir, typeface_size, IDS_KEY_TYPDIR, IDS_DEFAULT_TYPEFACE_DIR},
                    {IDC_BOTH_FONT_DIR, font_dir, font_size, IDS_KEY_SFDIR, IDS_DEFAULT_FONT_DIR}},
                   2};
    return ask_targets(dialog, DLG_BOTH_DIRS, BDESTDLGFN, d, section);
}

void ShowTypefaceLimit(HWND dialog) {
    RunDialog(installer().language_library, DLG_TYPEFACE_LIMIT, dialog, GENERICWNDPROC);
}

}  // namespace feldrano
