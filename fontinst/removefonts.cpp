// Deleting the selected fonts of a list: their keys, optionally their files
// (never files another port's section still names), their entries.
#include <cstring>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// Deletes the entries selected in one of the two font lists, together with their profile keys and,
// when the user answers Yes, their files. RemoveFonts collects the selection first and then works
// through it from the bottom up. A typeface goes through remove_typeface, which takes it out of
// the screen library and the installed typeface block; any other font loses its keys here, and its
// files only if held_elsewhere finds no other port of the driver naming them. The record is
// released last, because its description and paths are read from it on the way.
constexpr char kIfwFonts[] = "IfwFonts";

// The NUL-separated names GetProfileString gives for a null section or key.
std::vector<std::string> names(LPCSTR section) {
    // A result that reaches the buffer size less 2 is taken as cut off and read again into a
    // buffer twice as large: with 4096 bytes, 4093 is accepted and 4094 is not.
    std::vector<char> buffer(4096);
    for (;;) {
        const INT16 n = GetProfileString(section, nullptr, "", buffer.data(), static_cast<INT16>(buffer.size()));
        if (n < static_cast<INT16>(buffer.size()) - 2 || buffer.size() >= 32000) {
            std::vector<std::string> out;
            // The list ends with an empty name, so a first byte of 0 gives an empty vector.
            for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) out.emplace_back(p);
            return out;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The text is taken as a comma-separated list and each part is compared whole, ignoring case, so
// "A.PFM,B.SFP" names B.SFP but not SFP. An empty path matches nothing; otherwise an empty value
// would count as naming a file the record does not have.
bool names_file(const std::string& text, const std::string& path) {
    if (path.empty()) return false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (lstrcmpi(part.c_str(), path.c_str()) == 0) return true;
        if (comma == std::string::npos) return false;
        at = comma + 1;
    }
}

// Whether another port of the same driver still names one of the files: the
// use count only knows the lists on the screen.
bool held_elsewhere(const std::string& section, const std::string paths[2]) {
    // The driver part, up to and including the comma, is what sections of the same driver share:
    // "DRIVER,LPT1" gives the prefix "DRIVER,". A section without a comma has no sibling ports to
    // search.
    const std::size_t comma = section.find(',');
    if (comma == std::string::npos) return false;
    const std::string prefix = section.substr(0, comma + 1);
    for (const std::string& other : names(nullptr)) {
        if (other.size() <= prefix.size() || lstrcmpi(other.substr(0, prefix.size()).c_str(), prefix.c_str()) != 0 ||
            lstrcmpi(other.c_str(), section.c_str()) == 0)
            continue;
        // Both sides of each entry are searched, since a path can be the key itself as well as
        // part of the value; RemoveFonts deletes a key named by file 1 for the same reason.
        for (const std::string& key : names(other.c_str())) {
            char value[256] = "";
            GetProfileString(other.c_str(), key.c_str(), "", value, sizeof value);
            for (int k = 0; k < 2; ++k)
                if (names_file(key, paths[k]) || names_file(value, paths[k])) return true;
        }
    }
    return false;
}

// Takes a listed typeface out of the screen library (its file deleted too
// when `delete_file`) and out of the installed typeface list; false when it
// is not there.
bool remove_typeface(INT16 record, BOOL16 delete_file) {
    InstallerState& st = installer();
    auto* room = reinterpret_cast<FontRecord*>(LockFontRecord(record));
    if (!room) return false;
    // The name is copied while the record is locked, as the address in the room must not be used
    // after the unlock.
    const std::string name = RecordDescription(room);
    UnlockFontRecord(record);
    TypefaceList& list = st.installed_typefaces;
    auto* base = list.block ? static_cast<BYTE*>(GlobalLock(list.block)) : nullptr;
    if (!base) return false;
    bool removed = false;
    std::size_t at = 0;
    // The typeface records lie end to end and differ in length, so each one is reached by adding
    // up the lengths of those before it.
    for (WORD k = 0; k < list.count; ++k) {
        auto* t = reinterpret_cast<TypefaceRecord*>(base + at);
        const WORD length = t->length;
        if (t->name_offset && name == reinterpret_cast<const char*>(base + at + t->name_offset)) {
            TypefaceLibraryEntry entry;
            std::memcpy(&entry, t->entry, sizeof entry);
            char support[66] = "";
            IsIntellifontAvailable(support, sizeof support);
            removed = RemoveTypeface(&entry, support, delete_file) == 0;
            if (removed) {
                // Closes the gap by moving the tail down: with 300 bytes used and a 40-byte record
                // at 100, the 160 bytes from 140 move to 100 and 260 remain in use. This happens
                // only after the library has given the typeface up, so a failed removal leaves the
                // list unchanged.
                std::memmove(base + at, base + at + length, list.used - at - length);
                list.used = static_cast<WORD>(list.used - length);
                --list.count;
            }
            break;
        }
        at += length;
    }
    GlobalUnlock(list.block);
    return removed;
}

}  // namespace

// Returns the number of entries removed, 0 on cancel. No removes keys and entries but keeps the
// files; Yes deletes the files as well.
INT16 RemoveFonts(HWND dialog, INT16 list_id) {
    InstallerState& st = installer();
    const INT16 answer = MessageBox(dialog, TextOf(IDS_REMOVE_FILES).c_str(), TextOf(IDS_REMOVE_FONTS).c_str(),
                                    MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL) return 0;
    const bool right = list_id == IDC_RIGHT_LIST;
    HGLOBAL& list = right ? st.right_list : st.left_list;
    char section[64];
    if (MakeSectionName(st.module_name, right ? st.other_port : st.port, section, sizeof section) <= 0) return 0;
    // The selection is noted before anything is deleted, and then cleared in the list box, because
    // deletions shift the indexes.
    std::vector<INT16> selected;
    const INT16 items = static_cast<INT16>(SendDlgItemMessage(dialog, list_id, LB_GETCOUNT, 0, 0));
    for (INT16 i = 0; i < items; ++i)
        if (SendDlgItemMessage(dialog, list_id, LB_GETSEL, static_cast<UINT16>(i), 0) > 0) selected.push_back(i);
    SendDlgItemMessage(dialog, list_id, LB_SETSEL, FALSE, -1);
    BeginLongOperation(dialog);
    INT16 removed = 0, typefaces = 0;
    // From the last selected entry up, so the indexes before it stay.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const INT16 index = *it;
        // The block is locked just long enough to copy one entry, so it is not held locked here
        // while the list item is deleted.
        auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr);
        if (!h) break;
        const bool exists = index < h->count;
        const FontListEntry e = exists ? ListEntries(h)[index] : FontListEntry{};
        GlobalUnlock(list);
        if (!exists) continue;
        if (e.flags & ENTRY_TYPEFACE) {
            // A typeface leaves the screen library, with its file on Yes.
            if (!remove_typeface(e.record, answer == IDYES)) continue;
            DeleteFontListItem(dialog, list, list_id, index);
            ReleaseFontRecord(e.record);
            ++typefaces;
            ++removed;
            // Stopping here keeps what is already removed; the refresh, the change counter and the
            // typeface count below still run.
            if (!YieldLongOperation(dialog)) break;
            continue;
        }
        char text[256];
        FormatFontListText(text, sizeof text, TextForm::List, e, e.record);
        SetDlgItemText(dialog, IDC_STATUS, (TextOf(IDS_REMOVING) + text).c_str());
        char key[40];
        // A negative id is passed as a flag and its absolute value: -3 becomes true and 3.
        FormatFontKeyName(e.font_id < 0, static_cast<INT16>(e.font_id < 0 ? -e.font_id : e.font_id), key, sizeof key);
        DeleteKeyIfSet(section, key);
        std::string paths[2];
        char path[128];
        for (int k = 0; k < 2; ++k)
            if (GetRecordPath(e.record, static_cast<INT16>(k), path, sizeof path)) paths[k] = path;
        if (!paths[1].empty()) DeleteKeyIfSet(section, paths[1].c_str());
        // This must come before the release below, since DeleteFontFiles finds the files through
        // the record. It also declines when the record has two or more holders, which covers the
        // lists that held_elsewhere does not look at.
        if (answer == IDYES && !held_elsewhere(section, paths)) DeleteFontFiles(e.record, path, sizeof path);
        DeleteFontListItem(dialog, list, list_id, index);
        ReleaseFontRecord(e.record);
        ++removed;
        if (!YieldLongOperation(dialog)) break;
    }
    SendDlgItemMessage(dialog, list_id, LB_SETTOPINDEX, 0, 0);
    InvalidateRect(GetDlgItem(dialog, list_id), nullptr, TRUE);
    EndLongOperation(dialog);
    BumpChangeCounter();
    // Less the typefaces removed; it never goes below 0.
    const INT16 ifw = static_cast<INT16>(GetProfileInt(section, kIfwFonts, 0) - typefaces);
    WriteProfileString(section, kIfwFonts, std::to_string(ifw > 0 ? ifw : 0).c_str());
    return removed;
}

}  // namespace feldrano
