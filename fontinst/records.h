// The font record store: every font, directory path, logical drive, screen
// font and directory-file block the installer keeps is a variable-length
// record in one store, addressed by a record number (its slot's index) that
// stays valid while the record lives, across compaction and growth. Equal
// records are shared by a use count.
//
// Two moveable global blocks: the directory (a header and 10-byte slots) and
// the data block (the rooms of all records, one after the other). Every room
// begins with its slot's number; the record's content follows. A record
// address is valid only until the next call that may add a record.
#pragma once

#include "fontinst/state.h"

#include <cstddef>

namespace feldrano {

// Kind flags of a slot.
constexpr WORD RECORD_FREE = 0x0001;
constexpr WORD RECORD_NEVER_SHARE = 0x0002;
constexpr WORD RECORD_KIND_MASK = 0x01F0;
constexpr WORD RECORD_SOFT_FONT = 0x0010;
constexpr WORD RECORD_DIRECTORY = 0x0020;
constexpr WORD RECORD_LOGICAL_DRIVE = 0x0040;
constexpr WORD RECORD_SCREEN_FONT = 0x0080;
constexpr WORD RECORD_DIRECTORY_FILE_BLOCK = 0x0100;
constexpr WORD RECORD_CARTRIDGE = 0x0200;  // with RECORD_SOFT_FONT
constexpr WORD RECORD_FILES_DELETED = 0x1000;

constexpr WORD kStoreFirstSlots = 80;
constexpr WORD kStoreSlotGrowth = 80;
constexpr DWORD kStoreFirstData = 1024;
constexpr DWORD kStoreDataGrowth = 1024;
constexpr WORD kSplitSlack = 20;  // a room this much larger than wanted is not split

#pragma pack(push, 1)
struct RecordSlot {
    WORD kind;
    WORD use_count;  // holders; 0 for a free record
    WORD size;       // bytes of its room
    LONG offset;     // of the room in the data block; -1 for a slot without room
};
#pragma pack(pop)
static_assert(sizeof(RecordSlot) == 10);

// The directory block's header; the slots follow it.
struct RecordStoreHeader {
    HGLOBAL data_block;
    BYTE* data_address;  // while the store is locked; null otherwise
    WORD slot_count;
    DWORD data_size;
};
inline RecordSlot* StoreSlots(RecordStoreHeader* header) {
    return reinterpret_cast<RecordSlot*>(reinterpret_cast<BYTE*>(header) + sizeof(RecordStoreHeader));
}

// Content of a font record (kinds 10h and 210h) and of a screen font record
// (kind 80h, where logical drive is -1, the two words behind the screen font
// hold the aspect ratio, name 0 the screen class), behind the record number;
// the description text follows, then the file names.
#pragma pack(push, 1)
struct FontRecord {
    INT16 number;  // the record number (a placeholder when adding)
    BYTE orientation;     // 0 both, 1 portrait, 2 landscape
    BYTE cartridge_mark;  // 1 for a cartridge
    INT16 logical_drive;  // record numbers; -1 none
    INT16 screen_font;
    INT16 directory[2];   // directory record of file 0 and file 1; -1 none
    WORD name[2];         // offset of the file's name from the description's first byte; 0 none
};
#pragma pack(pop)
static_assert(sizeof(FontRecord) == 16);
inline LPSTR RecordDescription(FontRecord* r) { return reinterpret_cast<LPSTR>(r) + sizeof(FontRecord); }

// The references of a directory-file block (kind 100h), at the start of its
// content, which the store follows when holders come and go; the saved parser
// context follows them.
#pragma pack(push, 1)
struct DirectoryFileBlockRefs {
    INT16 number;
    INT16 drive_count;
    INT16 drives[50];
    INT16 screen_font;
};
#pragma pack(pop)

// The record number, or -1 (the store is then exactly as it was). The content
// begins with a 2-byte placeholder for the number, which `length` counts.
INT16 AddFontRecord(const void* content, WORD kind, WORD length);
// The room's address (its record number first), or null for a number out of
// range, a free slot or one without room. Each successful lock raises the
// store's lock count; the blocks stay locked until it is back at 0.
BYTE* LockFontRecord(INT16 number);
void UnlockFontRecord(INT16 number);
// Drops one holder, and first one holder of every record it references.
// Returns the number, or -1 for a number that names no held record.
INT16 ReleaseFontRecord(INT16 number);
// Adds one holder, and one of every record it references.
INT16 AddFontReference(INT16 number);
// The kind flags and use count of a record; FALSE for an invalid number.
BOOL16 GetFontRecordInfo(INT16 number, WORD* kind, WORD* use_count);

// The complete path of file 0 or 1 of a font or screen font record; FALSE
// (and an empty buffer) when the record or the file is missing or the buffer
// too small.
BOOL16 GetRecordPath(INT16 number, INT16 which, LPSTR buffer, INT16 size);
// Deletes file 1 and file 0 of a soft font or cartridge held fewer than twice
// and not deleted before, then marks it; TRUE when it did.
BOOL16 DeleteFontFiles(INT16 number, LPSTR buffer, INT16 size);
// The path is split at its last '\' or ':' into a shared directory record
// (-1 when there is none) and the name behind it. FALSE when the directory
// record cannot be added.
BOOL16 AddDirectoryRecord(LPCSTR path, INT16* directory, LPCSTR* name);
// Rebuild the record with file `which` set to `path`, with a new description,
// or with file `which` in another directory; the number and other fields stay
// and the directories get as many holders as the record has. FALSE, nothing
// changed, on failure.
BOOL16 SetRecordFile(INT16 number, INT16 which, LPCSTR path);
BOOL16 SetRecordDescription(INT16 number, LPCSTR description);
BOOL16 SetRecordDirectory(INT16 number, INT16 which, LPCSTR directory);
// New content under the same number; the old content's room is freed. -1 for
// a kind with the never-share bit or an invalid number.
INT16 ReplaceFontRecord(INT16 number, const void* content, WORD kind, WORD length);
void FreeFontRecordStore();

}  // namespace feldrano
