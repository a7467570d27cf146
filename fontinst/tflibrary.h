// The typeface library files of the scalable-typeface road: a source
// library's index FONTINDX.FI (or, without one, the typeface files scanned
// into libinfo.dsc), the typeface files' tables, and the screen library in
// the support-files directory (if.dsc, the descriptions sorted by name, and
// if.fnt, the records and paths). Every routine answers a result code, 0 for
// success. All these files come from disks, so every count, offset and size
// is checked against the bytes read before it is used.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstddef>

namespace feldrano {

using namespace win;

#pragma pack(push, 1)
struct TypefaceLibraryEntry {
    LONG number;
    LONG second;  // from the library index; 0 for typefaces found by scanning files
    LONG size;
    char name[51];
    char path[81];
};
#pragma pack(pop)
static_assert(sizeof(TypefaceLibraryEntry) == 144);
static_assert(offsetof(TypefaceLibraryEntry, name) == 12 && offsetof(TypefaceLibraryEntry, path) == 63);

// One typeface of a typeface file's table.
struct TypefaceTableRecord {
    LONG number;
    LONG offset;  // of its data in the file
    WORD size;    // from the table
    WORD type_class;  // 0-3
    char name[51];
};

constexpr INT16 kMaxTableRecords = 32;
constexpr INT16 kMaxIndexEntries = 32;

// `count` 0 asks for the count only; else that many entries are filled.
INT16 ReadFontIndex(LPCSTR directory, INT16* count, TypefaceLibraryEntry* entries);
INT16 ScanTypefaceFiles(LPCSTR directory, INT16* count, TypefaceLibraryEntry* entries);
INT16 ReadScreenLibrary(INT16* count, TypefaceLibraryEntry* entries, LPCSTR support_directory);
INT16 ReadTypefaceFileTable(LPCSTR path, TypefaceTableRecord* records, INT16 room, INT16* count);
// kind 0 the screen library (if.dsc, if.fnt), 1 the second library (hq3.dsc,
// hq3.fnt, numbers negated). `registered`, when given, receives the entry as
// the screen library holds it (second number 0, the path and size of the
// file in the typeface directory), which is what removes it again.
INT16 RegisterTypeface(const TypefaceLibraryEntry* entry, LPCSTR typeface_directory, LPCSTR support_directory,
                       INT16 kind, TypefaceLibraryEntry* registered = nullptr);
INT16 AddToScreenLibrary(const TypefaceLibraryEntry* entry, LPCSTR support_directory, INT16 kind);
INT16 RemoveTypeface(const TypefaceLibraryEntry* entry, LPCSTR support_directory, BOOL16 delete_file);

// The class of a typeface from the digits of its vendor record: A from byte
// 31, B from bytes 19-20, C from byte 17.
WORD TypefaceClass(int digit31, int number19, int digit17);

}  // namespace feldrano
