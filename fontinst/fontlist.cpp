/*
 * Fills, changes and draws the two font list boxes of a dialog. Beside each box stands a movable
 * global block of entries in which entry i describes box item i, so a change to one must be made
 * at the same index in the other. Loading walks the keys of a profile section, turns font files
 * into counted records and inserts them; selection and the permanence radios then work on the
 * entries' flags and the block's focus index. The first character of an item's text carries its
 * kind, and drawing relies on that text alone. List pointers are good only between lock and
 * unlock, so code that shows dialogs or sends messages works on copies of entries.
 */
#include "fontinst/fontlist.h"

#include <cstring>

#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

ListLabels gLabels{};
ListItemMetrics gMetrics{};

// Dialog 17's font and the download file chosen in it.
struct NoDownloadDialog {
    INT16 record = -1;
    char path[128] = "";
};
NoDownloadDialog gNoDownload;

// Forgets the bitmap handles in the metrics without deleting them; deleting is the work of
// FreeListMetrics.
void reset_list_state() {
    gLabels = ListLabels{};
    gMetrics = ListItemMetrics{};
    gNoDownload = NoDownloadDialog{};
}
ResetRegistration reset_registration(&reset_list_state);

// Appends `text` when it fits whole behind the buffer's text.
bool append(LPSTR buffer, INT16 size, LPCSTR text) {
    // `size` counts the terminator: 4 characters in a buffer of 10 leave room for 5 more. On false
    // the buffer is unchanged.
    const std::size_t have = std::strlen(buffer), add = std::strlen(text);
    if (have + add + 1 > static_cast<std::size_t>(size)) return false;
    std::memcpy(buffer + have, text, add + 1);
    return true;
}

WORD le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD le32(const BYTE* p) {
    // The top byte is widened before its shift, since a value of 128 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
}

HWND list_box(HWND dialog, INT16 id) { return GetDlgItem(dialog, id); }

// Gives null for a zero handle as well as for a failed lock, so callers need one test. A non-null
// result must be paired with GlobalUnlock.
FontListHeader* lock_list(HGLOBAL list) { return list ? static_cast<FontListHeader*>(GlobalLock(list)) : nullptr; }

BOOL16 is_right(INT16 list_id) { return list_id == IDC_RIGHT_LIST; }

void set_status(HWND dialog, LPCSTR text) { SetDlgItemText(dialog, IDC_STATUS, text); }

// The radios of a list, cleared and disabled.
void clear_list_radios(HWND dialog, INT16 list_id) {
    // The permanent radio's id is followed directly by that of its temporary partner; show_focus
    // and SetPermanentState count on the same order.
    const INT16 first = is_right(list_id) ? IDC_RIGHT_PERMANENT : IDC_LEFT_PERMANENT;
    for (INT16 id = first; id <= first + 1; ++id) {
        CheckDlgButton(dialog, id, 0);
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    }
}

// The record's description and orientation.
bool record_facts(INT16 record, LPSTR description, INT16 size, BYTE* orientation) {
    BYTE* room = LockFontRecord(record);
    if (!room) return false;
    auto* r = reinterpret_cast<FontRecord*>(room);
    // strncpy adds no terminator to a description that fills the room, hence the one set by hand.
    // When the record cannot be locked, neither output is touched, so callers give them their
    // defaults beforehand.
    std::strncpy(description, RecordDescription(r), static_cast<std::size_t>(size - 1));
    description[size - 1] = 0;
    *orientation = r->orientation;
    UnlockFontRecord(record);
    return true;
}

LPCSTR name_part(LPCSTR path) {
    // The result points into `path`: "C:\FONTS\A.PFM" gives "A.PFM", and a path that ends in a
    // backslash gives an empty name.
    LPCSTR name = path;
    for (LPCSTR p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

// Re-forms entry `index`'s item text in place: deleted and inserted at the
// same index (which may leave the box out of its sorted order).
void reform_item(HWND dialog, INT16 list_id, INT16 index, const FontListEntry& entry) {
    char text[256];
    FormatFontListText(text, sizeof text, TextForm::List, entry, entry.record);
    // LB_INSERTSTRING does not sort, unlike LB_ADDSTRING, so the item keeps its index and still
    // matches its entry. The new item comes in unselected; a caller that wants the selection kept
    // must set it again.
    SendDlgItemMessage(dialog, list_id, LB_DELETESTRING, static_cast<UINT16>(index), 0);
    SendDlgItemMessage(dialog, list_id, LB_INSERTSTRING, static_cast<UINT16>(index), reinterpret_cast<LPARAM>(text));
}

void show_focus(HWND dialog, INT16 list_id, const FontListEntry& entry, BOOL16 radios) {
    char text[300];
    FormatFontListText(text, sizeof text, TextForm::Status, entry, entry.record);
    set_status(dialog, text);
    const INT16 first = is_right(list_id) ? IDC_RIGHT_PERMANENT : IDC_LEFT_PERMANENT;
    EnableWindow(GetDlgItem(dialog, first), radios);
    EnableWindow(GetDlgItem(dialog, first + 1), radios);
    CheckRadioButton(dialog, first, first + 1, (entry.flags & ENTRY_PERMANENT) ? first : first + 1);
}

BOOL16 NOTICEDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam) {
    // The help button opens a second dialog on top of the notice, which stays open; other messages
    // take the generic path.
    if (message == WM_COMMAND && wparam == IDC_NOTICE_HELP) {
        RunDialog(installer().language_library, DLG_PERMANENT_HELP, dialog, &GENERICWNDPROC);
        return TRUE;
    }
    return GENERICWNDPROC(dialog, message, wparam, lparam);
}

}  // namespace

// Builds the record in a local buffer as a FontRecord followed by its zero-ended texts: the
// description, then the names of the given files. The directories are counted records of their
// own, referenced through `directory`. Slot 0 takes the download file and slot 1 the metrics or
// cartridge file, as LoadInstalledFonts passes them. The result is the record's number, or
// negative with the directory references given back.
INT16 MakeFontRecord(LPCSTR description, BYTE orientation, BYTE cartridge, LPCSTR file0, LPCSTR file1,
                     INT16 logical_drive, INT16 screen_font) {
    FontRecord r{};
    r.orientation = orientation;
    r.cartridge_mark = cartridge;
    r.logical_drive = logical_drive;
    r.screen_font = screen_font;
    r.directory[0] = r.directory[1] = -1;
    LPCSTR names[2] = {nullptr, nullptr};
    LPCSTR paths[2] = {file0, file1};
    for (int k = 0; k < 2; ++k) {
        if (!paths[k] || !paths[k][0]) continue;
        if (!AddDirectoryRecord(paths[k], &r.directory[k], &names[k])) {
            // The first path already took a directory reference, which would be lost if the second
            // path failed without this release.
            if (k == 1 && r.directory[0] >= 0) ReleaseFontRecord(r.directory[0]);
            return -1;
        }
    }
    char content[sizeof(FontRecord) + 128 + 2 * 128 + 3];
    std::size_t at = sizeof(FontRecord);
    auto put = [&](LPCSTR text) {
        // At most 127 characters and a terminator are stored per text, so the three texts fit the
        // 3 * 128 bytes reserved for them.
        const std::size_t n = strnlen(text, 127);
        std::memcpy(content + at, text, n);
        content[at + n] = 0;
        at += n + 1;
    };
    put(description);
    for (int k = 0; k < 2; ++k) {
        if (!names[k]) continue;
        // Offsets count from the end of the FontRecord. A description of 7 characters takes bytes
        // 0 to 7, so the first file name starts at 8; the offset of a slot without a file stays 0.
        r.name[k] = static_cast<WORD>(at - sizeof(FontRecord));
        put(names[k]);
    }
    // Copied last, because the name offsets in `r` are known only once the texts have been placed.
    std::memcpy(content, &r, sizeof r);
    const WORD kind = cartridge ? static_cast<WORD>(RECORD_SOFT_FONT | RECORD_CARTRIDGE) : RECORD_SOFT_FONT;
    const INT16 n = AddFontRecord(content, kind, static_cast<WORD>(at));
    if (n < 0) {
        for (int k = 0; k < 2; ++k)
            if (r.directory[k] >= 0) ReleaseFontRecord(r.directory[k]);
        return n;
    }
    // The new holder holds what the record names.
    if (logical_drive >= 0) AddFontReference(logical_drive);
    if (screen_font >= 0) AddFontReference(screen_font);
    return n;
}


ListLabels& list_labels() { return gLabels; }
ListItemMetrics& list_metrics() { return gMetrics; }

// Must run before status texts are formatted, since FormatFontListText takes its labels from
// gLabels.
void LoadListLabels() {
    LoadText(IDS_ID_IS, gLabels.id_is, 12);
    LoadText(IDS_PORTRAIT, gLabels.portrait, sizeof gLabels.portrait);
    LoadText(IDS_LANDSCAPE, gLabels.landscape, sizeof gLabels.landscape);
    LoadText(IDS_TYPEFACE_MARK, gLabels.typeface_mark, sizeof gLabels.typeface_mark);
    LoadText(IDS_CARTRIDGE_MARK, gLabels.cartridge_mark, sizeof gLabels.cartridge_mark);
}

// Builds the text of an item or of the status line. Both start with a mark and a blank, followed
// by the record's description; the status form adds the id, orientations and download file name in
// brackets. A record that cannot be locked gives an empty description.
void FormatFontListText(LPSTR buffer, INT16 size, TextForm form, const FontListEntry& entry, INT16 record) {
    // The mark, the blank and the terminator need three bytes.
    if (size < 3) {
        if (size > 0) buffer[0] = 0;
        return;
    }
    const bool permanent = (entry.flags & ENTRY_PERMANENT) != 0;
    const bool cartridge = (entry.flags & ENTRY_CARTRIDGE) != 0;
    const bool typeface = (entry.flags & ENTRY_TYPEFACE) != 0;
    // DrawFontListItem chooses the icon and the text column from this character, so a new mark
    // must be handled there too.
    buffer[0] = permanent ? (cartridge ? '\xA9' : '*') : (typeface ? '\xB7' : ' ');
    buffer[1] = ' ';
    buffer[2] = 0;
    char description[128] = "";
    BYTE orientation = 0;
    record_facts(record, description, sizeof description, &orientation);
    append(buffer, size, description);
    if (cartridge || typeface) {
        // Cartridges and typefaces end here, without id, orientation or file name.
        if (form == TextForm::Status) append(buffer, size, cartridge ? gLabels.cartridge_mark : gLabels.typeface_mark);
        return;
    }
    if (form == TextForm::List) {
        // The list names just the landscape orientation; portrait fonts and those of orientation 0
        // get no addition.
        if (orientation == 2) {
            if (append(buffer, size, " ")) append(buffer, size, gLabels.landscape);
        }
        return;
    }
    // The pieces inside the brackets, joined by ", ", each only when it fits.
    if (!append(buffer, size, " [")) return;
    bool first = true;
    // `first` changes only when a piece went in, so a first piece that did not fit leaves no stray
    // comma before the next.
    auto piece = [&](LPCSTR a, LPCSTR b) {
        // All of the piece or none of it.
        const std::size_t have = std::strlen(buffer);
        const bool fits = (first || append(buffer, size, ", ")) && append(buffer, size, a) && append(buffer, size, b);
        if (fits) {
            first = false;
        } else {
            // Cuts off whatever was added before the failure, the comma included.
            buffer[have] = 0;
        }
    };
    if (entry.font_id >= 0) {
        char number[8];
        FormatInt(entry.font_id, number);
        piece(gLabels.id_is, number);
    }
    // Orientation 0 stands for both, so such a font shows the portrait and the landscape label.
    if (orientation == 0 || orientation == 1) piece(gLabels.portrait, "");
    if (orientation == 0 || orientation == 2) piece(gLabels.landscape, "");
    char path[256];
    if (GetRecordPath(record, 0, path, sizeof path)) piece(name_part(path), "");
    append(buffer, size, "]");
}

void FormatSizeAndStyle(LPSTR buffer, INT16 size, INT16 pix_height, INT16 internal_leading, INT16 weight,
                        BOOL16 italic) {
    // Writes the point size, then the bold and italic words where they apply. A part that does not
    // fit is left out whole.
    if (size <= 0) return;
    buffer[0] = 0;
    // Pixels at 300 to the inch become points at 72 to the inch, with 150 added to round to
    // nearest. A height of 50 with a leading of 8 gives (42 * 72 + 150) / 300 = 10.
    const INT32 points = ((static_cast<INT32>(pix_height) - internal_leading) * 72 + 150) / 300;
    char number[16];
    char digits[12];
    FormatLong(points, digits);
    std::size_t n = std::strlen(digits);
    std::size_t at = 0;
    number[at++] = ' ';
    // Pads to three places behind the first blank: 8 becomes "   8" and 10 becomes "  10". Sizes
    // of one face so sort by value in the box, which compares text.
    for (; n < 3; ++n) number[at++] = ' ';
    std::strcpy(number + at, digits);
    append(buffer, size, number);
    char text[64];
    LoadText(IDS_POINTS, text, sizeof text);
    append(buffer, size, text);
    if (weight > 400) {
        LoadText(IDS_BOLD, text, sizeof text);
        append(buffer, size, text);
    }
    if (italic) {
        LoadText(IDS_ITALIC, text, sizeof text);
        append(buffer, size, text);
    }
}

// Takes the facts for a list item from the first `size` bytes of a PFM. Offsets read from the file
// are checked against `size` before use. On FALSE the summary is untouched, as the first write to
// it comes after the last failing test.
BOOL16 ParsePfmSummary(const BYTE* p, DWORD size, PfmSummary* s) {
    constexpr DWORD kHeader = 117;
    if (size < kHeader + 2) return FALSE;
    const INT16 internal_leading = static_cast<INT16>(le16(p + 76));
    const BOOL16 italic = p[80] != 0;
    const INT16 weight = static_cast<INT16>(le16(p + 83));
    const INT16 pix_height = static_cast<INT16>(le16(p + 88));
    const bool variable = (p[90] & 1) != 0;
    const BYTE first = p[95], last = p[96];
    const DWORD face = le32(p + 105);
    if (face >= size) return FALSE;
    DWORD extension = kHeader;
    if (variable) {
        if (last < first) return FALSE;
        // A proportional font has a width table between header and extension, with one word per
        // character and one more. Characters 32 to 255 take 2 * (223 + 2) = 450 bytes, so the
        // extension starts at 117 + 450 = 567.
        extension = kHeader + 2 * (static_cast<DWORD>(last - first) + 2);
    }
    // The extension is read up to its sixth byte, where the offset of the extended metrics ends.
    if (extension + 6 > size) return FALSE;
    const DWORD etm = le32(p + extension + 2);
    s->orientation = 0;
    // Extended metrics are optional: without them, or with an offset outside the data, the
    // orientation stays 0. Testing `etm < size` first keeps the subtraction from wrapping, and
    // comparing the difference avoids an overflow in etm + 6.
    if (etm != 0 && etm < size && size - etm >= 6) {
        const WORD o = le16(p + etm + 4);
        // Values above 2 are unknown to the formatting code and count as 0.
        s->orientation = o <= 2 ? static_cast<BYTE>(o) : 0;
    }
    char name[128];
    DWORD n = 0;
    while (n < 127 && face + n < size && p[face + n]) name[n] = static_cast<char>(p[face + n]), ++n;
    name[n] = 0;
    // An empty face name gets a substitute text, so that the item is not a bare size.
    if (n == 0) LoadText(IDS_NO_NAME, name, sizeof name);
    std::strcpy(s->description, name);
    char style[64];
    FormatSizeAndStyle(style, sizeof style, pix_height, internal_leading, weight, italic);
    append(s->description, sizeof s->description, style);
    return TRUE;
}

// Reads the start of the file in pieces of at most 4096 bytes and hands it to ParsePfmSummary.
// FALSE covers a file that cannot be opened, a failed allocation and a malformed header.
BOOL16 ReadPfmSummary(LPCSTR path, PfmSummary* summary) {
    OFSTRUCT of{};
    const HFILE file = OpenFileOrModuleDir(path, &of, OF_READ);
    if (file == HFILE_ERROR) return FALSE;
    // Enough for the header, a full width table, the extension and the face.
    constexpr DWORD kMost = 8192;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kMost);
    BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    BOOL16 ok = FALSE;
    if (bytes) {
        DWORD got = 0;
        while (got < kMost) {
            const UINT16 n = _lread(file, bytes + got, static_cast<UINT16>(kMost - got > 4096 ? 4096 : kMost - got));
            // End of file and a read error both end the loop. What arrived until then is still
            // parsed, and the parser's checks against `got` decide whether it is enough.
            if (n == 0 || n == static_cast<UINT16>(HFILE_ERROR)) break;
            got += n;
        }
        ok = ParsePfmSummary(bytes, got, summary);
        GlobalUnlock(block);
    }
    if (block) GlobalFree(block);
    _lclose(file);
    return ok;
}

void ShortenForDisplay(LPSTR text) {
    // A text of 30 or more characters becomes its first 27 and two dots, 29 in all; one of 29
    // stays as it is.
    if (std::strlen(text) >= 30) std::strcpy(text + 27, "..");
}

// Types 0 and 1 share their captions, and a type without a case of its own takes the general pair.
WORD ListCaptionId(BOOL16 right) {
    switch (installer().printer_type) {
    case 0:
    case 1: return right ? IDS_CAPTION_TYPE0_RIGHT : IDS_CAPTION_TYPE0_LEFT;
    case 4: return right ? IDS_CAPTION_TYPE4_RIGHT : IDS_CAPTION_TYPE4_LEFT;
    case 5: return right ? IDS_CAPTION_TYPE5_RIGHT : IDS_CAPTION_TYPE5_LEFT;
    case 2: return right ? IDS_CAPTION_TYPE2_RIGHT : IDS_CAPTION_TYPE2_LEFT;
    default: return right ? IDS_CAPTION_OTHER_RIGHT : IDS_CAPTION_OTHER_LEFT;
    }
}

// Adds an item to the box and its entry at the same index, creating the block when `list` is 0.
// Growing can move the block, so the caller must go on with the returned handle and drop the old
// one, also when 0 comes back. `text` is a work buffer that receives the item text. The record's
// reference passes to the list on success; after 0 the caller still has to release it.
HGLOBAL InsertFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 font_id, INT16 record, BYTE flags,
                           LPSTR text, INT16 size, INT16* scroll) {
    if (!list) {
        list = GlobalAlloc(GHND, sizeof(FontListHeader) + kFirstListCapacity * sizeof(FontListEntry));
        FontListHeader* h = lock_list(list);
        if (!h) {
            if (list) GlobalFree(list);
            return 0;
        }
        h->capacity = kFirstListCapacity;
        h->count = 0;
        h->focus = -1;
        GlobalUnlock(list);
    }
    FontListHeader* h = lock_list(list);
    if (!h) return 0;
    // Room for one more entry is made before the box is touched, so the shift below cannot run
    // past the block.
    if (h->count >= h->capacity) {
        const WORD capacity = static_cast<WORD>(h->capacity + kListGrowth);
        GlobalUnlock(list);
        HGLOBAL grown = GlobalReAlloc(list, sizeof(FontListHeader) + DWORD{capacity} * sizeof(FontListEntry),
                                      GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!grown) {
            // After a failed GlobalReAlloc the old block still exists and has to be freed here,
            // because the caller gets 0.
            GlobalFree(list);
            return 0;
        }
        list = grown;
        h = lock_list(list);
        if (!h) return 0;
        h->capacity = capacity;
    }
    // The current and the initial flags start out equal; SetPermanentState later compares the two
    // to notice a change.
    FontListEntry entry{flags, flags, 0, font_id, record, 0};
    FormatFontListText(text, size, TextForm::List, entry, record);
    // No pointer into the block is kept over the message; it is locked afresh afterwards.
    GlobalUnlock(list);
    // The box sorts; where it put the item is where the entry goes.
    LRESULT at = SendDlgItemMessage(dialog, list_id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    h = lock_list(list);
    if (!h) return 0;
    // LB_ERR and LB_ERRSPACE are negative. Then, or when the box reports an index past the
    // entries, the entry goes to the end.
    if (at < 0 || at > h->count) at = h->count;
    FontListEntry* e = ListEntries(h);
    // With 5 entries and a new one at 2, entries 2 to 4 move to 3 to 5.
    std::memmove(e + at + 1, e + at, (h->count - static_cast<std::size_t>(at)) * sizeof(FontListEntry));
    e[at] = entry;
    ++h->count;
    GlobalUnlock(list);
    // Bulk loading passes null and skips this. Otherwise the box is taken to show eight rows, and
    // it scrolls only if the item is out of view: with top 0, item 12 sets the top to 5 and
    // appears in the last row.
    if (scroll) {
        const INT16 index = static_cast<INT16>(at);
        const INT16 top = static_cast<INT16>(SendDlgItemMessage(dialog, list_id, LB_GETTOPINDEX, 0, 0));
        if (index < top || index > top + 7) {
            const INT16 want = index > 7 ? static_cast<INT16>(index - 7) : 0;
            SendDlgItemMessage(dialog, list_id, LB_SETTOPINDEX, static_cast<UINT16>(want), 0);
        }
        *scroll = index;
    }
    return list;
}

// Puts another record under an existing entry and returns the entry's font id, which stays the
// same. The old record is released and the new one's reference passes to the list. A bad index or
// a failed lock gives -1, and `record` then stays with the caller.
INT16 ReplaceFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 index, INT16 record, BYTE flags, LPSTR,
                          INT16) {
    FontListHeader* h = lock_list(list);
    if (!h) return -1;
    if (index < 0 || index >= h->count) {
        GlobalUnlock(list);
        return -1;
    }
    FontListEntry& e = ListEntries(h)[index];
    ReleaseFontRecord(e.record);
    e.record = record;
    e.flags = flags;
    // `e` points into the block and is not valid after the unlock, so the item is formed again
    // from a copy.
    const FontListEntry copy = e;
    GlobalUnlock(list);
    reform_item(dialog, list_id, index, copy);
    SendDlgItemMessage(dialog, list_id, LB_SETTOPINDEX, static_cast<UINT16>(index > 7 ? index - 7 : 0), 0);
    return copy.font_id;
}

// Removes the entry and its box item. Unlike FreeFontList it does not release the entry's record,
// so that reference outlives the entry.
BOOL16 DeleteFontListItem(HWND dialog, HGLOBAL list, INT16 list_id, INT16 index) {
    FontListHeader* h = lock_list(list);
    if (!h) return FALSE;
    const bool ok = index >= 0 && index < h->count;
    if (ok) {
        FontListEntry* e = ListEntries(h);
        std::memmove(e + index, e + index + 1, (h->count - index - 1) * sizeof(FontListEntry));
        --h->count;
        // `count` is already lowered here: with 4 entries left, a focus of 4 would lie behind the
        // last and becomes -1.
        if (h->focus >= h->count) h->focus = -1;
    }
    GlobalUnlock(list);
    if (ok) SendDlgItemMessage(dialog, list_id, LB_DELETESTRING, static_cast<UINT16>(index), 0);
    return ok ? TRUE : FALSE;
}

// Looks for another entry that names the same file in the same slot, download against download and
// metrics against metrics, ignoring case. `buffer` is the work space for the other paths; on
// success it holds the path that matched, because both loops stop at once. Without a match the
// result is -1.
INT16 FindSameFiles(HGLOBAL list, INT16 record, LPSTR buffer, INT16 size) {
    char mine[2][256];
    for (INT16 k = 0; k < 2; ++k)
        if (!GetRecordPath(record, k, mine[k], sizeof mine[k])) mine[k][0] = 0;
    FontListHeader* h = lock_list(list);
    if (!h) return -1;
    INT16 found = -1;
    for (INT16 i = 0; i < h->count && found < 0; ++i) {
        const INT16 other = ListEntries(h)[i].record;
        if (other == record) continue;
        for (INT16 k = 0; k < 2 && found < 0; ++k) {
            // A slot empty on either side is passed over, so two fonts without a download file do
            // not count as equal.
            if (!mine[k][0] || !GetRecordPath(other, k, buffer, size)) continue;
            if (lstrcmpi(mine[k], buffer) == 0) found = i;
        }
    }
    GlobalUnlock(list);
    return found;
}

void AddNoFontsItem(HWND dialog, INT16 list_id) {
    // The '_' tells DrawFontListItem to draw the rest as plain text without an icon. No entry
    // belongs to this item, which is why LoadInstalledFonts disables the box and returns 0 with
    // it.
    char text[128] = "_";
    LoadText(IDS_NO_FONTS, text + 1, sizeof text - 1);
    // Index -1 puts the string at the end without sorting.
    SendDlgItemMessage(dialog, list_id, LB_INSERTSTRING, static_cast<UINT16>(-1), reinterpret_cast<LPARAM>(text));
}

void FreeFontList(HGLOBAL list) {
    FontListHeader* h = lock_list(list);
    if (h) {
        // Each entry holds one reference to its record, which must be given back before the block
        // with the record numbers is gone.
        for (INT16 i = 0; i < h->count; ++i) ReleaseFontRecord(ListEntries(h)[i].record);
        GlobalUnlock(list);
    }
    if (list) GlobalFree(list);
}

// Fills one box from the profile section for the module and port: typefaces first where they
// apply, then soft fonts, then cartridges. Entries whose file cannot be read are skipped. The
// caller owns the returned list and frees it with FreeFontList; 0 means that the box shows the "no
// fonts" item and is disabled. An earlier list is not freed here, although the box is emptied.
HGLOBAL LoadInstalledFonts(HWND dialog, INT16 list_id, LPCSTR module_name, LPCSTR port) {
    InstallerState& st = installer();
    const INT16 caption_id = is_right(list_id) ? IDC_RIGHT_CAPTION : IDC_LEFT_CAPTION;
    char section[64];
    MakeSectionName(module_name, port, section, sizeof section);
    char caption[128];
    HGLOBAL list = 0;
    if (LoadText(ListCaptionId(is_right(list_id)), caption, sizeof caption) > 0) {
        // Keeps the joined caption below 64 characters, well inside its buffer; otherwise the port
        // is left off.
        if (std::strlen(caption) + std::strlen(port) < 64) std::strcat(caption, port);
        ShortenForDisplay(caption);
        SetDlgItemText(dialog, caption_id, caption);
        SendDlgItemMessage(dialog, list_id, LB_RESETCONTENT, 0, 0);
        if (IsTypefaceRoad(module_name) && IsIntellifontAvailable())
            ListInstalledTypefaces(dialog, list_id, &list);
        HGLOBAL keys = LoadSectionKeys(section);
        if (keys && !st.cartridge_only) {
            char status[128];
            LoadText(IDS_SCANNING_SOFT_FONTS, status, sizeof status);
            set_status(dialog, status);
            const HCURSOR old = SetCursor(LoadCursor(0, win::IDC_WAIT));
            // Stops a repaint after each insertion; drawing is turned on again behind the loop,
            // which its early exit by `break` also reaches.
            SendDlgItemMessage(dialog, list_id, WM_SETREDRAW, FALSE, 0);
            char value[256], download[256], text[256];
            INT16 done = 0;
            for (INT16 n; (n = NextInstalledSoftFont(keys, value, sizeof value)) >= 0;) {
                // The value is "metrics file,download file" for a temporary font and the metrics
                // file alone for a permanent one. "A.PFM,A.USP" gives a temporary font with A.USP
                // as its download file.
                char* comma = std::strchr(value, ',');
                bool permanent = comma == nullptr;
                if (comma) {
                    *comma = 0;
                    std::strcpy(download, comma + 1);
                } else {
                    // A permanent font's download file is looked up in the same section with the
                    // metrics path as key. Without such a key `download` is empty, and
                    // SetPermanentState asks for the file if the font is to become temporary.
                    GetProfileString(section, value, "", download, sizeof download);
                }
                AnsiUpper(value);
                AnsiUpper(download);
                PfmSummary summary{};
                if (!value[0] || !ReadPfmSummary(value, &summary)) continue;
                const INT16 record = MakeFontRecord(summary.description, summary.orientation, 0, download, value);
                if (record < 0) continue;
                HGLOBAL grown = InsertFontListItem(dialog, list, list_id, n, record,
                                                   permanent ? ENTRY_PERMANENT : 0, text, sizeof text, nullptr);
                if (!grown) {
                    // The insertion failed, so the record was not taken over and `list` no longer
                    // names a usable block.
                    ReleaseFontRecord(record);
                    list = 0;
                    break;
                }
                list = grown;
                // One dot per ten fonts shows progress, as long as the status buffer has room.
                if (++done % 10 == 0 && std::strlen(status) + 2 < sizeof status) {
                    std::strcat(status, ".");
                    set_status(dialog, status);
                }
            }
            SendDlgItemMessage(dialog, list_id, WM_SETREDRAW, TRUE, 0);
            SetCursor(old ? old : LoadCursor(0, win::IDC_ARROW));
        }
        if (keys) {
            char value[256], title[128], text[256];
            // The cartridges: the names read again from the first.
            if (auto* k = static_cast<SectionKeys*>(GlobalLock(keys))) {
                k->cursor = 0;
                GlobalUnlock(keys);
            }
            for (INT16 n; (n = NextInstalledCartridge(keys, value, sizeof value)) >= 0;) {
                AnsiUpper(value);
                if (ReadCartridgeTitle(value, title, sizeof title) <= 0) continue;
                // The cartridge file goes to slot 1, as a PFM does; slot 0 stays empty since there
                // is nothing to download.
                const INT16 record = MakeFontRecord(title, 0, 1, nullptr, value);
                if (record < 0) continue;
                // The number is negated to keep cartridges apart from soft fonts: cartridge 2 is
                // stored with the font id -2.
                HGLOBAL grown = InsertFontListItem(dialog, list, list_id, static_cast<INT16>(-n), record,
                                                   ENTRY_PERMANENT | ENTRY_CARTRIDGE, text, sizeof text, nullptr);
                if (!grown) {
                    ReleaseFontRecord(record);
                    list = 0;
                    break;
                }
                list = grown;
            }
        }
        if (keys) GlobalFree(keys);
    } else {
        SetDlgItemText(dialog, caption_id, "");
        SendDlgItemMessage(dialog, list_id, LB_RESETCONTENT, 0, 0);
    }
    FontListHeader* h = lock_list(list);
    const bool any = h && h->count > 0;
    if (h) GlobalUnlock(list);
    if (any) {
        SendDlgItemMessage(dialog, list_id, LB_SETTOPINDEX, 0, 0);
        EnableWindow(list_box(dialog, list_id), TRUE);
    } else {
        // A block without entries is freed too, so a caller can take a non-zero handle to mean at
        // least one font.
        if (list) FreeFontList(list);
        list = 0;
        EnableWindow(list_box(dialog, list_id), FALSE);
        AddNoFontsItem(dialog, list_id);
    }
    InvalidateRect(list_box(dialog, list_id), nullptr, TRUE);
    SetCursor(LoadCursor(0, win::IDC_ARROW));
    return list;
}

// Brings the entries, the radios and the status line in step with what the box shows as selected,
// and returns the new mode bits. Just one side can hold a selection: taking it here clears the
// other. `shift_ctrl` selects the whole list and leaves no focus.
WORD ApplySelection(HWND dialog, INT16 list_id, WORD mode, BOOL16 shift_ctrl, HGLOBAL list) {
    InstallerState& st = installer();
    const BOOL16 right = is_right(list_id);
    const INT16 other_id = right ? IDC_LEFT_LIST : IDC_RIGHT_LIST;
    HGLOBAL other = right ? st.left_list : st.right_list;
    const WORD mine_bit = right ? MODE_SELECTION_RIGHT : MODE_SELECTION_LEFT;
    const WORD other_bit = right ? MODE_SELECTION_LEFT : MODE_SELECTION_RIGHT;
    // With LB_SETSEL an item number of -1 addresses the whole box.
    if (shift_ctrl) SendDlgItemMessage(dialog, list_id, LB_SETSEL, TRUE, -1);
    if (mode & other_bit) {
        SendDlgItemMessage(dialog, other_id, LB_SETSEL, FALSE, -1);
        if (FontListHeader* oh = lock_list(other)) {
            for (INT16 i = 0; i < oh->count; ++i) ListEntries(oh)[i].flags &= static_cast<BYTE>(~ENTRY_SELECTED);
            oh->focus = -1;
            GlobalUnlock(other);
        }
        clear_list_radios(dialog, other_id);
    }
    // The cartridge and typeface bits are cleared first because the loop below sets them again
    // from the present selection.
    mode = static_cast<WORD>((mode & ~(other_bit | MODE_CARTRIDGE_SELECTED | MODE_TYPEFACE_SELECTED)) | mine_bit);
    FontListHeader* h = lock_list(list);
    INT16 newly = -1, only = -1, selected = 0;
    if (h) {
        FontListEntry* e = ListEntries(h);
        for (INT16 i = 0; i < h->count; ++i) {
            // LB_GETSEL gives a negative value on error, which counts as not selected.
            const bool sel = SendDlgItemMessage(dialog, list_id, LB_GETSEL, static_cast<UINT16>(i), 0) > 0;
            // Compares the box with the flags of the previous call, so this test has to come
            // before the flag is set below.
            if (sel && !(e[i].flags & ENTRY_SELECTED)) newly = i;
            if (sel) {
                e[i].flags |= ENTRY_SELECTED;
                only = i;
                ++selected;
                if (e[i].flags & ENTRY_CARTRIDGE) mode |= MODE_CARTRIDGE_SELECTED;
                if (e[i].flags & ENTRY_TYPEFACE) mode |= MODE_TYPEFACE_SELECTED;
            } else {
                e[i].flags &= static_cast<BYTE>(~ENTRY_SELECTED);
            }
        }
        // The focus goes to a newly selected item, else to the sole one left. With items 2 and 5
        // selected, deselecting 5 moves it to 2; with two still selected after a deselection there
        // is none.
        INT16 focus = newly >= 0 ? newly : (selected == 1 ? only : -1);
        if (shift_ctrl) focus = -1;
        h->focus = focus;
    }
    const INT16 focus = h ? h->focus : -1;
    const FontListEntry focus_entry = focus >= 0 ? ListEntries(h)[focus] : FontListEntry{};
    if (h) GlobalUnlock(list);
    if (focus >= 0) {
        const bool special = (mode & (MODE_CARTRIDGE_SELECTED | MODE_TYPEFACE_SELECTED)) != 0;
        // The permanence radios work only while no cartridge or typeface is selected and, on the
        // right side, only in port mode.
        show_focus(dialog, list_id, focus_entry, !special && (!right || st.port_mode));
    } else {
        set_status(dialog, "");
        clear_list_radios(dialog, list_id);
        // Without a focus there may still be several items selected, so the side's bit goes only
        // when the count is 0.
        if (selected == 0) mode = static_cast<WORD>(mode & ~mine_bit);
    }
    return mode;
}

// Derives a likely download file name from the metrics path: the last letter of the stem moves to
// the end of the extension and an N takes its place. "C:\F\TR10.PFM" gives "C:\F\TR1N.US0". The
// buffer is left empty when the name has no stem or extension, or the result would not fit.
void ProposeDownloadName(LPCSTR pfm_path, LPSTR buffer, INT16 size) {
    buffer[0] = 0;
    LPCSTR name = name_part(pfm_path);
    // Searched in the name part alone, so a dot in a directory name is not taken for the
    // extension.
    LPCSTR dot = std::strrchr(name, '.');
    if (!dot || dot == name) return;
    const std::size_t stem = static_cast<std::size_t>(dot - pfm_path);  // up to the '.'
    if (stem + 5 >= static_cast<std::size_t>(size)) return;
    std::memcpy(buffer, pfm_path, stem);
    const char moved = buffer[stem - 1];
    buffer[stem - 1] = 'N';
    buffer[stem] = '.';
    buffer[stem + 1] = 'U';
    buffer[stem + 2] = 'S';
    buffer[stem + 3] = moved;
    buffer[stem + 4] = 0;
}

// The procedure of the dialog that asks for a font's missing download file. It reads the record
// number from gNoDownload and leaves the chosen path there.
BOOL16 NODLDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        CenterDialog(dialog);
        char description[128] = "", pfm[256] = "", proposal[256];
        BYTE orientation;
        record_facts(gNoDownload.record, description, sizeof description, &orientation);
        GetRecordPath(gNoDownload.record, 1, pfm, sizeof pfm);
        ProposeDownloadName(pfm, proposal, sizeof proposal);
        SetDlgItemText(dialog, IDC_UNKNOWN_NAME, description);
        SetDlgItemText(dialog, IDC_UNKNOWN_PFM, pfm);
        SetDlgItemText(dialog, IDC_UNKNOWN_FILE, proposal);
        return TRUE;
    }
    case WM_COMMAND:
        if (wparam == IDOK) {
            char typed[128];
            GetDlgItemText(dialog, IDC_UNKNOWN_FILE, typed, sizeof typed);
            OFSTRUCT of{};
            // OF_EXIST just tests for the file and closes it again. The path kept is the full one
            // from the OFSTRUCT, so it does not depend on the current directory.
            if (typed[0] && OpenFile(typed, &of, OF_EXIST) != HFILE_ERROR) {
                std::strcpy(gNoDownload.path, of.szPathName);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            char text[300], caption[64];
            if (typed[0]) {
                std::strcpy(text, typed);
            } else {
                LoadText(IDS_FILE, text, sizeof text);
            }
            char tail[200];
            LoadText(IDS_FILE_NOT_FOUND, tail, sizeof tail);
            append(text, sizeof text, tail);
            LoadText(IDS_TITLE, caption, sizeof caption);
            MessageBox(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION);
            // The dialog stays open after the message, so the user can correct the name or cancel.
            return TRUE;
        }
        if (wparam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Record and path travel through gNoDownload because the dialog procedure is given no data of its
// own. The record changes only after OK, and IDOK is returned only if SetRecordFile took the path.
INT16 RunNoDownloadDialog(HWND owner, INT16 record) {
    gNoDownload = NoDownloadDialog{};
    gNoDownload.record = record;
    const INT16 r = RunDialog(installer().language_library, DLG_NO_DOWNLOAD_FILE, owner, &NODLDLGFN);
    if (r != IDOK) return r;
    return SetRecordFile(record, 0, gNoDownload.path) ? IDOK : IDCANCEL;
}

// Carries out a click on a permanence radio for the entry in focus. The click is a wish: a
// cartridge stays permanent, and a font without a download file becomes temporary only once a file
// has been given.
void SetPermanentState(HWND dialog, INT16 radio_id, HGLOBAL list) {
    InstallerState& st = installer();
    const INT16 list_id = radio_id >= IDC_RIGHT_PERMANENT ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
    const INT16 first = list_id == IDC_RIGHT_LIST ? IDC_RIGHT_PERMANENT : IDC_LEFT_PERMANENT;
    const bool permanent = radio_id == first;
    // Posted as 1 here and as 0 on both ways out, so the dialog's message loop sees the pair
    // around this work; a new early return must post the 0 as well.
    PostMessage(dialog, WM_COMMAND, CMD_RADIO_BUSY, 1);
    if (permanent && !(st.run_flags & RUN_PERMANENT_NOTICE)) {
        // Set before the notice runs, so it appears once while the flag stands.
        st.run_flags |= RUN_PERMANENT_NOTICE;
        RunDialog(st.language_library, DLG_FIRST_PERMANENT, dialog, &NOTICEDLGFN);
    }
    FontListHeader* h = lock_list(list);
    if (!h || h->focus < 0 || h->focus >= h->count) {
        if (h) GlobalUnlock(list);
        PostMessage(dialog, WM_COMMAND, CMD_RADIO_BUSY, 0);
        return;
    }
    const INT16 index = h->focus;
    FontListEntry entry = ListEntries(h)[index];
    // The block must not stay locked while the file dialog below runs; the entry is worked on as a
    // copy and looked up again by its index.
    GlobalUnlock(list);
    bool make_permanent = permanent;
    if (entry.flags & ENTRY_CARTRIDGE) make_permanent = true;
    char path[256];
    if (!make_permanent && !(entry.flags & ENTRY_CARTRIDGE) && !GetRecordPath(entry.record, 0, path, sizeof path)) {
        // Without a file to download the font cannot be temporary, so cancelling turns the wish
        // back to permanent.
        if (RunNoDownloadDialog(dialog, entry.record) != IDOK) make_permanent = true;
    }
    h = lock_list(list);
    if (h && index < h->count) {
        FontListEntry& e = ListEntries(h)[index];
        e.flags = static_cast<BYTE>(make_permanent ? (e.flags | ENTRY_PERMANENT) : (e.flags & ~ENTRY_PERMANENT));
        // Compared with the state in which the font was listed, not with that before this click.
        if ((e.flags & ENTRY_PERMANENT) != (e.initial_flags & ENTRY_PERMANENT)) {
            e.flags |= ENTRY_CHANGED;
        }
        entry = e;
    }
    if (h) GlobalUnlock(list);
    reform_item(dialog, list_id, index, entry);
    // Forming the item again lost its selection.
    SendDlgItemMessage(dialog, list_id, LB_SETSEL, TRUE, index);
    // Sets the radio from the final flags, which also corrects the one clicked when the wish was
    // turned back.
    show_focus(dialog, list_id, entry, TRUE);
    PostMessage(dialog, WM_COMMAND, CMD_RADIO_BUSY, 0);
}

// Computes row height and columns from the text and bitmap sizes. A text height of 18 gives series
// 16 and icon top 2. With a 20 by 15 printer and a 26 by 13 cartridge the row is 18 high, the text
// starts at 30, the printer at 2 + 6 / 2 = 5 and the cartridge at 2, so both icons share a centre.
ListItemMetrics ComputeItemMetrics(INT16 text_height, INT16 external_leading, INT16 star_width, INT16 pw, INT16 ph,
                                   INT16 cw, INT16 ch) {
    ListItemMetrics m{};
    m.series = text_height >= 24 ? 24 : text_height >= 20 ? 20 : text_height >= 16 ? 16 : text_height >= 12 ? 12 : 8;
    m.icon_top = m.series == 24 ? 4 : m.series == 20 ? 3 : m.series == 16 ? 2 : m.series == 12 ? 1 : 0;
    const INT16 tallest = ph > ch ? ph : ch;
    const INT16 text = static_cast<INT16>(text_height + external_leading);
    // The row is at least one pixel higher than the taller icon, even when the text is smaller.
    m.item_height = text > tallest + 1 ? text : static_cast<INT16>(tallest + 1);
    m.star_width = star_width;
    m.icon_area = pw > 0 ? static_cast<INT16>(pw + 10) : 15;
    m.printer_left = static_cast<INT16>(2 + (pw < cw ? (cw - pw) / 2 : 0));
    m.cartridge_left = static_cast<INT16>(2 + (cw < pw ? (pw - cw) / 2 : 0));
    return m;
}

WORD IconIdForSeries(INT16 series, BOOL16 cartridge) {
    const WORD base = cartridge ? 400 : 300;
    // Series 12 and 8 share the last bitmap: a cartridge in series 16 gives 402, in series 12 or 8
    // it gives 403.
    return static_cast<WORD>(base + (series == 24 ? 0 : series == 20 ? 1 : series == 16 ? 2 : 3));
}

// Measures the parent's font and loads the icons that match it. The bitmaps are then owned by
// gMetrics; FreeListMetrics must run before a second call, which would overwrite their handles.
void PrepareListMetrics(HWND parent) {
    HDC dc = GetDC(parent);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const INT16 star = static_cast<INT16>(LOWORD(GetTextExtent(dc, "* ", 2)));
    ReleaseDC(parent, dc);
    // The first pass, without bitmap sizes, serves to find the series that names the bitmaps; the
    // second uses their real sizes.
    const ListItemMetrics series = ComputeItemMetrics(tm.tmHeight, tm.tmExternalLeading, star, 0, 0, 0, 0);
    const HINSTANCE own = installer().own_instance;
    // Instance values below 32 are error codes and not modules. A bitmap that is not loaded counts
    // as 0 by 0, and its icon is not drawn.
    HBITMAP printer = own >= 32 ? LoadBitmap(own, MAKEINTRESOURCE(IconIdForSeries(series.series, FALSE))) : 0;
    HBITMAP cartridge = own >= 32 ? LoadBitmap(own, MAKEINTRESOURCE(IconIdForSeries(series.series, TRUE))) : 0;
    BITMAP pb{}, cb{};
    if (printer) GetObject(printer, sizeof pb, &pb);
    if (cartridge) GetObject(cartridge, sizeof cb, &cb);
    gMetrics = ComputeItemMetrics(tm.tmHeight, tm.tmExternalLeading, star, pb.bmWidth, pb.bmHeight, cb.bmWidth,
                                  cb.bmHeight);
    gMetrics.printer_icon = printer;
    gMetrics.cartridge_icon = cartridge;
}

void FreeListMetrics() {
    if (gMetrics.printer_icon) DeleteObject(gMetrics.printer_icon);
    if (gMetrics.cartridge_icon) DeleteObject(gMetrics.cartridge_icon);
    // Zeroed so that a second call deletes nothing and later drawing goes without icons.
    gMetrics.printer_icon = gMetrics.cartridge_icon = 0;
}

// Paints one row of either list from its text and gMetrics, so PrepareListMetrics must have run
// for the columns to be right.
void DrawFontListItem(const DRAWITEMSTRUCT* d) {
    if (!d || (d->CtlID != IDC_LEFT_LIST && d->CtlID != IDC_RIGHT_LIST)) return;
    // A change of the keyboard focus alone draws nothing.
    if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    if (d->itemID == static_cast<UINT16>(-1)) return;
    char text[300] = "";
    // LB_GETTEXT takes no buffer size, so the length is asked first. With a text that is too long
    // only the background is painted.
    const LRESULT len = SendMessage(d->hwndItem, LB_GETTEXTLEN, d->itemID, 0);
    if (len > 0 && len < static_cast<LRESULT>(sizeof text))
        SendMessage(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(d->hDC, &d->rcItem, brush);
    DeleteObject(brush);
    SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const ListItemMetrics& m = gMetrics;
    const char lead = text[0];
    const INT16 x = d->rcItem.left;
    HBITMAP icon = 0;
    INT16 icon_left = 0;
    if (lead == 0 || lead == '_') {
        if (lead) TextOut(d->hDC, x, d->rcItem.top, text + 1, static_cast<INT16>(std::strlen(text + 1)));
    } else if (lead == ' ' || lead == '\xA9') {
        // Skips the mark and the blank, but does not step over the terminator of a text of one
        // character.
        const char* rest = text[1] ? text + 2 : text + 1;
        TextOut(d->hDC, static_cast<INT16>(x + m.icon_area + m.star_width), d->rcItem.top, rest,
                static_cast<INT16>(std::strlen(rest)));
    } else {
        TextOut(d->hDC, static_cast<INT16>(x + m.icon_area), d->rcItem.top, text, static_cast<INT16>(std::strlen(text)));
    }
    if (lead == '\xA9') {
        icon = m.cartridge_icon, icon_left = m.cartridge_left;
    } else if (lead != 0 && lead != '_') {
        icon = m.printer_icon, icon_left = m.printer_left;
    }
    if (icon) {
        BITMAP b{};
        GetObject(icon, sizeof b, &b);
        HDC mem = CreateCompatibleDC(d->hDC);
        HGDIOBJ old = SelectObject(mem, icon);
        BitBlt(d->hDC, static_cast<INT16>(x + icon_left), static_cast<INT16>(d->rcItem.top + m.icon_top), b.bmWidth,
               b.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory DC before that is deleted; it belongs to gMetrics and
        // is used again for the next row.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
}

}  // namespace feldrano
