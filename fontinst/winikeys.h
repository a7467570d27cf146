// The soft-font and cartridge keys of a printer section in WIN.INI: the free
// font number, the installer's readers of the keys, the cartridge title, and
// the writers every road that installs, moves or saves a font goes through.
// Writers report whether WIN.INI was really written, so no caller can count a
// font that was not recorded.
#pragma once

#include "fontinst/state.h"

namespace feldrano {

// The smallest n >= 1 that no entry of the list uses as font id n or as
// cartridge id -(n + 100); 1 for no list, -1 when the block cannot be locked.
INT16 NextFontId(HGLOBAL list);

// The key-name block of a section (GetProfileString with no key), grown until
// the names fit: 0 when the section cannot be read (more than 19,456 bytes of
// names, or no memory).
struct SectionKeys {
    char section[64];
    DWORD cursor;  // offset in the names of the next name to look at
    DWORD size;    // bytes of the names area
};
static_assert(sizeof(SectionKeys) == 72);
HGLOBAL LoadSectionKeys(LPCSTR section);
inline LPSTR SectionKeyNames(SectionKeys* keys) { return reinterpret_cast<LPSTR>(keys) + sizeof(SectionKeys); }

// The number of the next SoftFont<n> (Cartridge<n>) key not yet returned,
// with its value in the buffer; -1 at the end. Names that stand earlier in
// the list (case-blind) and empty values are skipped.
INT16 NextInstalledSoftFont(HGLOBAL keys, LPSTR value, INT16 size);
INT16 NextInstalledCartridge(HGLOBAL keys, LPSTR value, INT16 size);

// The title of a PCM cartridge file (read through LZ expansion, so a
// compressed file serves): the bytes stored with the NUL, cut to size - 1 and
// always terminated; 0 on any failure.
INT16 ReadCartridgeTitle(LPCSTR path, LPSTR buffer, INT16 size);

// SoftFont<old> moves to SoftFont<new>: the new key is written first and the
// old one deleted only then. TRUE at once when old equals new; FALSE for a
// number below 1, an old key without value, or a write that failed (the old
// key is kept when the new one could not be written). `buffer` (or an own one
// when null) receives the value.
BOOL16 RenameFontKey(LPCSTR section, INT16 old_id, INT16 new_id, LPSTR buffer, INT16 size);
// Deletes the key only when it has a value; TRUE when the key is gone.
BOOL16 DeleteKeyIfSet(LPCSTR section, LPCSTR key);

// The key of one font:
// - a cartridge (id below 0): Cartridge<-id> = the PCM path (file 1);
// - a soft font without download file: SoftFont<id> = the PFM path;
// - a temporary soft font: SoftFont<id> = PFM path "," download path;
// - a permanent soft font: SoftFont<id> = the PFM path, and the key named by
//   that path = the download path.
// TRUE only when every key it writes was written.
BOOL16 WriteFontKey(LPCSTR section, INT16 id, LPCSTR file1_path, LPCSTR file0_path, BOOL16 permanent);
// "SoftFont" or "Cartridge" (from the language library) and the number.
void FormatFontKeyName(BOOL16 cartridge, INT16 number, LPSTR buffer, INT16 size);

}  // namespace feldrano
