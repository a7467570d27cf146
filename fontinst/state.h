// The installer's module-wide state: one InstallSoftFont call runs at a time,
// so everything a call needs across its dialogs lives in one record, put back
// to its load-time values when the library is unloaded (or the layer reset).
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/lzexpand/lzexpand.h"

#include <cstddef>

namespace feldrano {

using namespace win;

// Run flags.
constexpr BYTE RUN_LONG_OPERATION = 0x01;
constexpr BYTE RUN_CHANGED = 0x02;
constexpr BYTE RUN_PERMANENT_NOTICE = 0x04;

// Mode flags, low byte; the high byte is recomputed at each selection change.
constexpr WORD MODE_OTHER_PORT = 0x0001;
constexpr WORD MODE_SOURCE_FONTS = 0x0002;
constexpr WORD MODE_SELECTION_RIGHT = 0x0004;
constexpr WORD MODE_SELECTION_LEFT = 0x0040;
constexpr WORD MODE_CARTRIDGE_SELECTED = 0x0100;
constexpr WORD MODE_TYPEFACE_SELECTED = 0x0200;

// A typeface list (installed or source typefaces): a moveable block of
// variable-length typeface records sorted by name, and its header.
struct TypefaceList {
    HGLOBAL block;
    WORD capacity;  // bytes
    WORD used;
    WORD count;
};

struct InstallerState {
    HINSTANCE own_instance;
    HINSTANCE language_library;
    char module_name[32];
    char about_class[16];
    char port[128];          // names the current port for the key writers
    char caption_port[128];  // the same, as caption text
    char section[64];
    INT16 printer_type;
    INT16 cartridge_only;
    INT16 change_counter;
    BYTE run_flags;
    WORD mode_flags;
    HGLOBAL left_list;
    HGLOBAL right_list;
    INT16 port_mode;
    char other_port[128];
    INT16 radio_busy;
    INT16 help_opened;
    INT16 typefaces_changed;
    // The current source directory of Add Fonts, which PathReplaceDir takes
    // when it is given no directory.
    char source_directory[128];
    // The GLUE.TXT data of the current source: its items (cartridges first)
    // and the file's path, which the cartridges' fonts are read from again.
    HGLOBAL glue_items;
    INT16 glue_cartridges;
    INT16 glue_fonts;
    char glue_path[128];
    TypefaceList installed_typefaces;
    TypefaceList source_typefaces;
    // The symbol-set dialog's answer: the code ("00" screen fonts only).
    WORD symbol_set_code;
    BOOL16 screen_only;

    // lzexpand.dll, loaded by name for each call, and its entry points.
    HINSTANCE lz_library;
    LZOpenFileProc lz_open_file;
    LZInitProc lz_init;
    LZReadProc lz_read;
    LZSeekProc lz_seek;
    LZCloseProc lz_close;

    // The font record store: its directory block, that block's address while
    // the store is locked, and the lock count.
    HGLOBAL store;
    HGLOBAL store_data;  // the data block (its handle stays across growth)
    BYTE* store_address;
    INT16 store_locks;
    DWORD store_compactions;  // how often the data block was compacted
};

InstallerState& installer();
void ResetInstallerState();

// Loads "lzexpand.dll" and looks up its five entry points by name: 0, or -1
// when the library cannot be loaded, -2 when an entry point is missing (the
// library is freed again). FreeLzExpand releases it.
INT16 LoadLzExpand();
void FreeLzExpand();

// FontList, the block behind each list box of the main dialog: a header and
// 10-byte entries in the list box's order.
struct FontListHeader {
    WORD capacity;  // entries that fit
    WORD count;     // entries in use
    INT16 focus;    // entry shown in the status line; -1 none
};
struct FontListEntry {
    WORD initial_flags;  // the flags given when the entry was made
    BYTE flags;
    BYTE spare;
    INT16 font_id;  // n of SoftFont<n>; minus the n of Cartridge<n>; -1 for a new source font
    INT16 record;   // record number in the font record store
    WORD sort_key;
};
static_assert(sizeof(FontListHeader) == 6);
static_assert(sizeof(FontListEntry) == 10);
static_assert(offsetof(FontListEntry, flags) == 2 && offsetof(FontListEntry, font_id) == 4);
static_assert(offsetof(FontListEntry, record) == 6 && offsetof(FontListEntry, sort_key) == 8);

constexpr BYTE ENTRY_PERMANENT = 0x01;
constexpr BYTE ENTRY_SELECTED = 0x02;
constexpr BYTE ENTRY_CHANGED = 0x04;
constexpr BYTE ENTRY_CARTRIDGE = 0x08;
constexpr BYTE ENTRY_TYPEFACE = 0x10;

inline FontListEntry* ListEntries(FontListHeader* list) {
    return reinterpret_cast<FontListEntry*>(reinterpret_cast<BYTE*>(list) + sizeof(FontListHeader));
}

// The entries in use of a list block (0 without one), and a copy of entry
// `index` (false past the end).
inline WORD FontListCount(HGLOBAL list) {
    auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr);
    if (!h) return 0;
    const WORD n = h->count;
    GlobalUnlock(list);
    return n;
}
inline bool FontListEntryAt(HGLOBAL list, INT16 index, FontListEntry* out) {
    auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr);
    if (!h) return false;
    const bool ok = index >= 0 && index < h->count;
    if (ok) *out = ListEntries(h)[index];
    GlobalUnlock(list);
    return ok;
}

}  // namespace feldrano
