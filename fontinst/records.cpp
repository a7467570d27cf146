/*
 * Keeps reference-counted records of varying length in two movable global blocks: a directory of
 * slots indexed by record number, and a data block divided into rooms. Operations open a View,
 * work on slots and rooms through it and close it again. Rooms move when the store is compacted or
 * grown, so callers hold numbers and lock a record to get its address. Equal content is shared
 * through the use count, and a record whose count reaches zero is marked free with its bytes left
 * in place. Edits take a record apart and put the rebuilt content under the old number.
 */
#include "fontinst/records.h"

#include "fontinst/utils.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace feldrano {
namespace {

// The store's blocks as one operation sees them. Each operation locks both
// blocks once and unlocks them at its end; growth moves them, after which
// refresh() fetches the new addresses.
struct View {
    HGLOBAL dir = 0;
    HGLOBAL data_block = 0;
    // These addresses go stale when a block grows, and so does a RecordSlot reference taken from
    // them; take such references again after any call that may grow the store.
    RecordStoreHeader* header = nullptr;
    RecordSlot* slots = nullptr;
    BYTE* data = nullptr;
};

constexpr int kMaxReferenceDepth = 4;  // font -> screen font -> drive is the deepest real chain
// A directory file block gives at most 50 drives and one screen font, 51 in all, so this size
// holds the largest set that references() can return.
constexpr std::size_t kMaxReferences = 52;

// The first two bytes of a room repeat its record number, which is how compact() finds the slot
// that belongs to a room. They are copied bytewise because a room may start at an odd offset.
void set_room_number(const View& v, INT16 n) {
    const auto number = static_cast<WORD>(n);
    std::memcpy(v.data + v.slots[n].offset, &number, sizeof number);
}

bool create_store() {
    InstallerState& st = installer();
    const DWORD dir_bytes = sizeof(RecordStoreHeader) + kStoreFirstSlots * sizeof(RecordSlot);
    const HGLOBAL dir = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, dir_bytes);
    if (dir == 0) return false;
    const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kStoreFirstData);
    if (data == 0) {
        GlobalFree(dir);
        return false;
    }
    auto* header = static_cast<RecordStoreHeader*>(GlobalLock(dir));
    if (header == nullptr) {
        GlobalFree(data);
        GlobalFree(dir);
        return false;
    }
    header->data_block = data;
    header->data_address = nullptr;
    header->slot_count = kStoreFirstSlots;
    header->data_size = kStoreFirstData;
    RecordSlot* slots = StoreSlots(header);
    // One free room over the whole data block (its number word, 0, is there already).
    slots[0] = RecordSlot{RECORD_FREE, 0, static_cast<WORD>(kStoreFirstData), 0};
    // An offset of -1 marks a number without a room; a zeroed slot would look like a room at
    // offset 0.
    for (WORD i = 1; i < kStoreFirstSlots; ++i) slots[i] = RecordSlot{0, 0, 0, -1};
    GlobalUnlock(dir);
    // The handles are published last, so a failure above leaves st.store at 0 and the next
    // AddFontRecord tries again from the start.
    st.store = dir;
    st.store_data = data;
    return true;
}

// Locks both blocks or neither. A successful open needs one close, except in LockFontRecord, which
// may keep the locks for its caller.
bool open(View& v) {
    const InstallerState& st = installer();
    if (st.store == 0) return false;
    v.dir = st.store;
    v.data_block = st.store_data;
    v.header = static_cast<RecordStoreHeader*>(GlobalLock(v.dir));
    if (v.header == nullptr) return false;
    v.data = static_cast<BYTE*>(GlobalLock(v.data_block));
    if (v.data == nullptr) {
        GlobalUnlock(v.dir);
        return false;
    }
    v.slots = StoreSlots(v.header);
    return true;
}

void close(const View& v) {
    GlobalUnlock(v.data_block);
    GlobalUnlock(v.dir);
}

// New addresses after a block moved; the blocks keep their lock counts.
bool refresh(View& v) {
    // The lock is taken just to read the address and given back at once, so the lock held by the
    // view stays in force. With a standing lock the stored addresses are renewed too, since
    // UnlockFontRecord works from them.
    auto* header = static_cast<RecordStoreHeader*>(GlobalLock(v.dir));
    if (header == nullptr) return false;
    GlobalUnlock(v.dir);
    auto* data = static_cast<BYTE*>(GlobalLock(v.data_block));
    if (data == nullptr) return false;
    GlobalUnlock(v.data_block);
    v.header = header;
    v.slots = StoreSlots(header);
    v.data = data;
    InstallerState& st = installer();
    if (st.store_locks > 0) {
        st.store_address = reinterpret_cast<BYTE*>(header);
        header->data_address = data;
    }
    return true;
}

// A room exists for freed records too; is_live also rules those out. Use has_room when a freed
// record's slot is of interest, and is_live before touching its content.
bool has_room(const View& v, INT16 n) { return n >= 0 && n < v.header->slot_count && v.slots[n].offset != -1; }
bool is_live(const View& v, INT16 n) { return has_room(v, n) && (v.slots[n].kind & RECORD_FREE) == 0; }

bool grow_directory(View& v) {
    const DWORD count = v.header->slot_count + static_cast<DWORD>(kStoreSlotGrowth);
    if (count > 0x7FFF) return false;  // record numbers are 16-bit signed
    const DWORD bytes = sizeof(RecordStoreHeader) + count * sizeof(RecordSlot);
    if (GlobalReAlloc(v.dir, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) return false;
    // The slots must be reached through the new address before they are set, and slot_count rises
    // only after the added slots are marked unused.
    if (!refresh(v)) return false;
    for (DWORD i = v.header->slot_count; i < count; ++i) v.slots[i] = RecordSlot{0, 0, 0, -1};
    v.header->slot_count = static_cast<WORD>(count);
    return true;
}

bool grow_data(View& v, DWORD bytes) {
    if (GlobalReAlloc(v.data_block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) return false;
    // The directory did not move, so the header can take the new size now.
    v.header->data_size = bytes;
    return refresh(v);
}

// The rooms may end before the data block does, since a free room's size is capped at 0xFFFF and
// anything beyond it belongs to no room.
DWORD rooms_end(const View& v) {
    DWORD end = 0;
    for (WORD i = 0; i < v.header->slot_count; ++i) {
        if (v.slots[i].offset != -1) end = std::max(end, static_cast<DWORD>(v.slots[i].offset) + v.slots[i].size);
    }
    return end;
}

// Drops the free, unheld rooms and moves the others down, numbers kept.
// Returns the offset of the free area at the end.
DWORD compact(View& v) {
    const DWORD end = rooms_end(v);
    DWORD read = 0;
    DWORD write = 0;
    while (read < end) {
        WORD n;
        std::memcpy(&n, v.data + read, sizeof n);
        // A room must agree with its slot before it is moved. A size of 0 also stops the walk, as
        // `read` would never advance.
        if (n >= v.header->slot_count || v.slots[n].offset != static_cast<LONG>(read) || v.slots[n].size == 0) break;
        RecordSlot& s = v.slots[n];
        // Read before the slot is cleared below, because the step to the next room still needs it.
        const WORD size = s.size;
        if ((s.kind & RECORD_FREE) != 0 && s.use_count == 0) {
            s = RecordSlot{0, 0, 0, -1};
        } else {
            if (write != read) std::memmove(v.data + write, v.data + read, size);
            s.offset = static_cast<LONG>(write);
            write += size;
        }
        read += size;
    }
    std::memset(v.data + write, 0, v.header->data_size - write);
    ++installer().store_compactions;
    return write;
}

INT16 first_unused(const View& v) {
    for (WORD i = 0; i < v.header->slot_count; ++i) {
        if (v.slots[i].offset == -1) return static_cast<INT16>(i);
    }
    return -1;
}

// The work of AddFontRecord inside an open view. Every allocation comes
// before the first change, so a failure leaves the store as it was.
INT16 add_record(View& v, const void* content, WORD kind, WORD length) {
    kind = static_cast<WORD>(kind & ~RECORD_FREE);
    // The first two bytes are the place of the record number. They differ between equal records,
    // so they are left out of the comparison.
    const BYTE* body = static_cast<const BYTE*>(content) + 2;
    const std::size_t body_len = length - 2u;
    INT16 best = -1;
    DWORD unused = 0;
    DWORD reclaimable = 0;
    DWORD kept_bytes = 0;
    for (WORD i = 0; i < v.header->slot_count; ++i) {
        RecordSlot& s = v.slots[i];
        if (s.offset == -1) {
            ++unused;
            continue;
        }
        const bool free_room = (s.kind & RECORD_FREE) != 0 && s.use_count == 0;
        if (free_room) {
            ++reclaimable;
        } else {
            kept_bytes += s.size;
        }
        if (s.size < length) continue;
        if (free_room && (best < 0 || s.size < v.slots[best].size)) best = static_cast<INT16>(i);
        // An equal record is shared; a freed one whose bytes are still equal is revived.
        if ((kind & RECORD_NEVER_SHARE) == 0 && (s.kind & RECORD_NEVER_SHARE) == 0 &&
            (kind & s.kind & RECORD_KIND_MASK) != 0 && s.use_count < 0xFFFF &&
            std::memcmp(v.data + s.offset + 2, body, body_len) == 0) {
            ++s.use_count;
            s.kind = static_cast<WORD>(s.kind & ~RECORD_FREE);
            return static_cast<INT16>(i);
        }
    }
    const bool too_large = best >= 0 && v.slots[best].size > length + kSplitSlack;
    // A room that is too large can be used only if a slot is left for its remainder. With none
    // left, compaction is used to recover the numbers of free rooms.
    if (best < 0 || (unused == 0 && too_large)) {
        // The free end gets a slot and a split may need one more.
        if (unused + reclaimable < 2 && !grow_directory(v)) return -1;
        // What will be free once all reclaimable rooms are dropped. With 1000 bytes of data, 950
        // of them kept, a record of 100 finds 50 and the block has to grow.
        const DWORD free_after = v.header->data_size - kept_bytes;
        if (free_after < length) {
            const DWORD want = kept_bytes + std::max<DWORD>(length, kStoreDataGrowth);
            if (want > kGlobalMaxBytes || !grow_data(v, want)) return -1;
        }
        const DWORD free_at = compact(v);
        best = first_unused(v);
        // A slot's size is a WORD, so a larger free end is entered as 0xFFFF bytes. That still
        // holds any record, as `length` is a WORD too.
        const DWORD free_bytes = v.header->data_size - free_at;
        v.slots[best] = RecordSlot{RECORD_FREE, 0, static_cast<WORD>(std::min<DWORD>(free_bytes, 0xFFFF)),
                                   static_cast<LONG>(free_at)};
        set_room_number(v, best);
    }
    // Splits off the remainder under a number of its own. For a length of 60 in a room of 200 at
    // offset 500, the rest is 140 bytes at 560, provided 140 exceeds the slack; otherwise the room
    // keeps its full size.
    if (v.slots[best].size > length + kSplitSlack) {
        const INT16 rest = first_unused(v);
        v.slots[rest] = RecordSlot{RECORD_FREE, 0, static_cast<WORD>(v.slots[best].size - length),
                                   v.slots[best].offset + length};
        set_room_number(v, rest);
        v.slots[best].size = length;
    }
    RecordSlot& s = v.slots[best];
    s.kind = kind;
    s.use_count = 1;
    // Clearing the whole room first leaves no old bytes behind the content. The number goes in
    // last because the copy overwrites its place.
    std::memset(v.data + s.offset, 0, s.size);
    std::memcpy(v.data + s.offset, content, length);
    set_room_number(v, best);
    return best;
}

// The records a record holds: drives, screen fonts and directories.
std::size_t references(const View& v, INT16 n, INT16* out) {
    const RecordSlot& s = v.slots[n];
    const BYTE* room = v.data + s.offset;
    std::size_t count = 0;
    auto take = [&](INT16 r) {
        // -1 stands for no record. A record naming itself is skipped, so that release and
        // reference do not count it twice.
        if (r != -1 && r != n && count < kMaxReferences) out[count++] = r;
    };
    if ((s.kind & (RECORD_SOFT_FONT | RECORD_SCREEN_FONT)) != 0 && s.size >= sizeof(FontRecord)) {
        // Copied to a local because a room has no guaranteed alignment for the structure.
        FontRecord r;
        std::memcpy(&r, room, sizeof r);
        take(r.logical_drive);
        if ((s.kind & RECORD_SOFT_FONT) != 0) {
            take(r.screen_font);
            take(r.directory[0]);
        }
        take(r.directory[1]);
    } else if ((s.kind & RECORD_DIRECTORY_FILE_BLOCK) != 0 && s.size >= sizeof(DirectoryFileBlockRefs)) {
        DirectoryFileBlockRefs r;
        std::memcpy(&r, room, sizeof r);
        // The count comes from the record's own bytes, so it is brought into the range 0 to 50
        // before it drives the loop.
        const INT16 drives = std::clamp<INT16>(r.drive_count, 0, 50);
        for (INT16 i = 0; i < drives; ++i) take(r.drives[i]);
        take(r.screen_font);
    }
    return count;
}

// A holder of a record also counts as a holder of what it refers to, so one release takes one use
// from the whole chain. The depth limit ends the recursion even if records refer to each other in
// a circle.
void release(View& v, INT16 n, int depth) {
    if (!is_live(v, n) || v.slots[n].use_count == 0) return;
    if (depth < kMaxReferenceDepth) {
        INT16 refs[kMaxReferences];
        const std::size_t count = references(v, n, refs);
        for (std::size_t i = 0; i < count; ++i) release(v, refs[i], depth + 1);
    }
    RecordSlot& s = v.slots[n];
    // Only the flag changes: slot and bytes stay, so add_record can revive the record until the
    // room is reused or compacted away.
    if (--s.use_count == 0) s.kind |= RECORD_FREE;
}

// Mirrors release with the same depth limit, so that a reference and a later release change the
// same records. A full count stops before the nested records are touched.
void reference(View& v, INT16 n, int depth) {
    if (!is_live(v, n) || v.slots[n].use_count == 0xFFFF) return;
    if (depth < kMaxReferenceDepth) {
        INT16 refs[kMaxReferences];
        const std::size_t count = references(v, n, refs);
        for (std::size_t i = 0; i < count; ++i) reference(v, refs[i], depth + 1);
    }
    ++v.slots[n].use_count;
}

// A font or screen font record taken apart, to be built again with a change.
struct Parts {
    WORD kind = 0;
    WORD uses = 0;
    FontRecord head{};
    std::string description;
    std::string names[2];
    bool has[2] = {false, false};
};

// A text inside the room, up to its NUL or the room's end.
std::string room_text(const BYTE* room, std::size_t size, std::size_t at) {
    if (at >= size) return "";
    const char* p = reinterpret_cast<const char*>(room + at);
    return std::string(p, strnlen(p, size - at));
}

// Copies everything out and closes the view, so the parts stay valid however the store moves
// afterwards.
bool take_apart(INT16 n, Parts& p) {
    View v;
    if (!open(v)) return false;
    bool ok = is_live(v, n) && (v.slots[n].kind & (RECORD_SOFT_FONT | RECORD_SCREEN_FONT)) != 0 &&
              v.slots[n].size >= sizeof(FontRecord);
    if (ok) {
        const BYTE* room = v.data + v.slots[n].offset;
        const std::size_t size = v.slots[n].size;
        p.kind = v.slots[n].kind;
        p.uses = v.slots[n].use_count;
        std::memcpy(&p.head, room, sizeof p.head);
        p.description = room_text(room, size, sizeof(FontRecord));
        // Name offsets count from the end of the FontRecord. The description starts at 0 there,
        // which is why 0 can mean that there is no name.
        for (int k = 0; k < 2; ++k) {
            // A screen font's name-0 field holds its screen class, not a name.
            if (p.head.name[k] == 0 || (k == 0 && (p.kind & RECORD_SCREEN_FONT) != 0)) continue;
            p.has[k] = true;
            p.names[k] = room_text(room, size, sizeof(FontRecord) + p.head.name[k]);
        }
    }
    close(v);
    return ok;
}

// Lays out the description and then the names, working out new offsets. With the description
// "Roman" and the name "A.SFP", text holds 6 bytes when name 0 is added, so its offset is 6, and a
// second name would start at 12.
std::vector<BYTE> put_together(Parts p) {
    std::string text = p.description + '\0';
    for (int k = 0; k < 2; ++k) {
        if (!p.has[k]) {
            if (k == 1 || (p.kind & RECORD_SCREEN_FONT) == 0) p.head.name[k] = 0;
            continue;
        }
        p.head.name[k] = static_cast<WORD>(text.size());
        text += p.names[k] + '\0';
    }
    // Only a placeholder, as add_record writes the real number into the room.
    p.head.number = 0;
    std::vector<BYTE> out(sizeof(FontRecord) + text.size());
    std::memcpy(out.data(), &p.head, sizeof p.head);
    std::memcpy(out.data() + sizeof p.head, text.data(), text.size());
    return out;
}

// Where a path's name begins: behind its last '\' or ':' (0 for a bare name).
std::size_t name_start(LPCSTR path) {
    std::size_t split = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '\\' || path[i] == ':') split = i + 1;
    }
    return split;
}

// Two bytes for the number, the text and a NUL: "C:\" takes 6 bytes.
std::vector<BYTE> directory_content(std::string_view text) {
    std::vector<BYTE> content(2 + text.size() + 1, 0);
    std::memcpy(content.data() + 2, text.data(), text.size());
    return content;
}

// New content under a live number inside an open view; the old content's
// room is left free.
INT16 replace_in(View& v, INT16 number, const void* content, WORD kind, WORD length) {
    if (!is_live(v, number)) return -1;
    // Sharing is switched off because the swap below needs a room of its own; a shared result
    // could be another live record, or this same number.
    const INT16 added = add_record(v, content, static_cast<WORD>(kind | RECORD_NEVER_SHARE), length);
    if (added < 0) return -1;
    // The old number takes the new content's slot, and keeps its holders.
    const WORD uses = v.slots[number].use_count;
    std::swap(v.slots[number], v.slots[added]);
    v.slots[number].use_count = uses;
    v.slots[number].kind = static_cast<WORD>(v.slots[number].kind & ~RECORD_NEVER_SHARE);
    // After the swap both rooms still carry each other's number, and compact() would stop at the
    // first mismatch.
    set_room_number(v, number);
    set_room_number(v, added);
    v.slots[added].kind |= RECORD_FREE;
    v.slots[added].use_count = 0;
    return number;
}

// Builds the record again from its parts, with file `which` (-1: none) in
// the directory `dir_text` ("" for none). One view from the first change to
// the last, so a failure anywhere leaves records and holders as they were;
// the new directory gets as many holders as the record has, the old one
// loses as many.
BOOL16 rebuild(INT16 number, Parts p, int which, std::string_view dir_text) {
    View v;
    if (!open(v)) return FALSE;
    INT16 old_dir = -1;
    INT16 new_dir = -1;
    if (which >= 0) {
        old_dir = p.head.directory[which];
        if (!dir_text.empty()) {
            const std::vector<BYTE> dir = directory_content(dir_text);
            new_dir = dir.size() > 0xFFFF ? -1 : add_record(v, dir.data(), RECORD_DIRECTORY, static_cast<WORD>(dir.size()));
            if (new_dir < 0) {
                close(v);
                return FALSE;
            }
        }
        // An empty directory text leaves -1 here, so the file becomes a bare name.
        p.head.directory[which] = new_dir;
    }
    const std::vector<BYTE> content = put_together(p);
    const WORD kind = static_cast<WORD>(p.kind & ~(RECORD_FREE | RECORD_NEVER_SHARE));
    if (content.size() > 0xFFFF || replace_in(v, number, content.data(), kind, static_cast<WORD>(content.size())) < 0) {
        // Gives back the single use that add_record took for the new directory.
        if (new_dir >= 0) release(v, new_dir, 0);
        close(v);
        return FALSE;
    }
    // add_record already counted one use, so a record with 3 holders adds 2 here and takes 3 from
    // the old directory. Adding comes first: if both are the same directory, its count does not
    // reach zero on the way.
    for (WORD i = 1; new_dir >= 0 && i < p.uses; ++i) reference(v, new_dir, 0);
    for (WORD i = 0; old_dir >= 0 && i < p.uses; ++i) release(v, old_dir, 0);
    close(v);
    return TRUE;
}

}  // namespace

// The store is created on first use. The result may be the number of an existing equal record;
// either way the caller holds one use and gives it back with ReleaseFontRecord.
INT16 AddFontRecord(const void* content, WORD kind, WORD length) {
    if (content == nullptr || length < 2) return -1;
    if (installer().store == 0 && !create_store()) return -1;
    View v;
    if (!open(v)) return -1;
    const INT16 n = add_record(v, content, kind, length);
    close(v);
    return n;
}

// Returns the record's address in the data block, good until the matching unlock as long as
// nothing is added or replaced meanwhile: growth or compaction can move the room.
BYTE* LockFontRecord(INT16 number) {
    InstallerState& st = installer();
    View v;
    if (!open(v)) return nullptr;
    if (!is_live(v, number)) {
        close(v);
        return nullptr;
    }
    BYTE* room = v.data + v.slots[number].offset;
    // Nested locks share one pair of global locks. The first call leaves its view open for the
    // store, and later ones just count and close theirs.
    if (st.store_locks++ == 0) {
        // This view's locks stay as the store's until the last unlock.
        st.store_address = reinterpret_cast<BYTE*>(v.header);
        v.header->data_address = v.data;
    } else {
        close(v);
    }
    return room;
}

// Works from the stored header address without opening a view. A freed number is ignored and
// leaves the lock count as it is, so unlock a record before releasing its last use.
void UnlockFontRecord(INT16 number) {
    InstallerState& st = installer();
    if (st.store == 0 || st.store_locks == 0) return;
    auto* header = reinterpret_cast<RecordStoreHeader*>(st.store_address);
    const RecordSlot* slots = StoreSlots(header);
    if (number < 0 || number >= header->slot_count || slots[number].offset == -1 ||
        (slots[number].kind & RECORD_FREE) != 0)
        return;
    if (--st.store_locks == 0) {
        // The header lies in the block about to be unlocked, so it is written first.
        header->data_address = nullptr;
        st.store_address = nullptr;
        GlobalUnlock(st.store_data);
        GlobalUnlock(st.store);
    }
}

INT16 ReleaseFontRecord(INT16 number) {
    View v;
    if (!open(v)) return -1;
    INT16 result = -1;
    if (is_live(v, number) && v.slots[number].use_count > 0) {
        release(v, number, 0);
        result = number;
    }
    close(v);
    return result;
}

INT16 AddFontReference(INT16 number) {
    View v;
    if (!open(v)) return -1;
    INT16 result = -1;
    if (is_live(v, number)) {
        reference(v, number, 0);
        result = number;
    }
    close(v);
    return result;
}

// Answers for freed records as well, so a caller can see RECORD_FREE in the kind. It fails only
// for a number without a room or when the store cannot be opened.
BOOL16 GetFontRecordInfo(INT16 number, WORD* kind, WORD* use_count) {
    View v;
    if (!open(v)) return FALSE;
    const bool ok = has_room(v, number);
    if (ok) {
        if (kind != nullptr) *kind = v.slots[number].kind;
        if (use_count != nullptr) *use_count = v.slots[number].use_count;
    }
    close(v);
    return ok ? TRUE : FALSE;
}

// Joins directory and name. On failure a usable buffer holds an empty string; a path too long for
// it is refused, not cut. A screen font has no file 0, because take_apart never sets that name.
BOOL16 GetRecordPath(INT16 number, INT16 which, LPSTR buffer, INT16 size) {
    if (buffer == nullptr || size <= 0) return FALSE;
    buffer[0] = '\0';
    if (which != 0 && which != 1) return FALSE;
    Parts p;
    if (!take_apart(number, p) || !p.has[which]) return FALSE;
    std::string path;
    const INT16 dir = p.head.directory[which];
    if (dir != -1) {
        View v;
        if (!open(v)) return FALSE;
        const bool ok = is_live(v, dir) && (v.slots[dir].kind & RECORD_DIRECTORY) != 0;
        // The text starts behind the two bytes of the record number.
        if (ok) path = room_text(v.data + v.slots[dir].offset, v.slots[dir].size, 2);
        close(v);
        if (!ok) return FALSE;
    }
    path += p.names[which];
    if (path.size() + 1 > static_cast<std::size_t>(size)) return FALSE;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return TRUE;
}

// Uses the caller's buffer to build each path. The mark set at the end makes a second call for the
// same record return FALSE.
BOOL16 DeleteFontFiles(INT16 number, LPSTR buffer, INT16 size) {
    WORD kind = 0;
    WORD uses = 0;
    if (!GetFontRecordInfo(number, &kind, &uses)) return FALSE;
    // A font that another list still shows keeps its files.
    if ((kind & (RECORD_FREE | RECORD_FILES_DELETED)) != 0 || (kind & RECORD_SOFT_FONT) == 0 || uses >= 2) return FALSE;
    for (INT16 which : {INT16(1), INT16(0)}) {
        if (GetRecordPath(number, which, buffer, size)) DeleteDosFile(buffer);
    }
    View v;
    if (!open(v)) return FALSE;
    v.slots[number].kind |= RECORD_FILES_DELETED;
    close(v);
    return TRUE;
}

// `name` points into `path` and is valid only as long as that is. A bare name gives directory -1
// and adds no record; otherwise the caller holds one use of the directory.
BOOL16 AddDirectoryRecord(LPCSTR path, INT16* directory, LPCSTR* name) {
    const std::size_t split = name_start(path);
    *name = path + split;
    *directory = -1;
    if (split == 0) return TRUE;
    const std::vector<BYTE> content = directory_content(std::string_view(path, split));
    if (content.size() > 0xFFFF) return FALSE;
    const INT16 n = AddFontRecord(content.data(), RECORD_DIRECTORY, static_cast<WORD>(content.size()));
    if (n < 0) return FALSE;
    *directory = n;
    return TRUE;
}

BOOL16 SetRecordFile(INT16 number, INT16 which, LPCSTR path) {
    if ((which != 0 && which != 1) || path == nullptr) return FALSE;
    Parts p;
    if (!take_apart(number, p)) return FALSE;
    // In a screen font this field holds the screen class, and a name offset would overwrite it.
    if (which == 0 && (p.kind & RECORD_SCREEN_FONT) != 0) return FALSE;
    const std::size_t split = name_start(path);
    p.names[which] = path + split;
    p.has[which] = true;
    return rebuild(number, p, which, std::string_view(path, split));
}

BOOL16 SetRecordDescription(INT16 number, LPCSTR description) {
    if (description == nullptr) return FALSE;
    Parts p;
    if (!take_apart(number, p)) return FALSE;
    p.description = description;
    // With -1 no directory is exchanged, so the record keeps both of its directories and their use
    // counts.
    return rebuild(number, p, -1, "");
}

BOOL16 SetRecordDirectory(INT16 number, INT16 which, LPCSTR directory) {
    if ((which != 0 && which != 1) || directory == nullptr || directory[0] == '\0') return FALSE;
    Parts p;
    if (!take_apart(number, p) || !p.has[which]) return FALSE;
    // A directory record ends in '\' or ':', so a name can follow it as it stands.
    std::string text = directory;
    // "C:\FONTS" becomes "C:\FONTS\", while "C:" stays as it is and keeps its meaning of the
    // drive's current directory.
    if (text.back() != '\\' && text.back() != ':') text += '\\';
    return rebuild(number, p, which, text);
}

INT16 ReplaceFontRecord(INT16 number, const void* content, WORD kind, WORD length) {
    // A never-share kind is refused because replace_in clears that flag from the finished record.
    if ((kind & RECORD_NEVER_SHARE) != 0 || content == nullptr || length < 2) return -1;
    View v;
    if (!open(v)) return -1;
    const INT16 result = replace_in(v, number, content, kind, length);
    close(v);
    return result;
}

void FreeFontRecordStore() {
    InstallerState& st = installer();
    if (st.store == 0) return;
    // One unlock of each block is enough whatever the count, as nested locks hold a single pair.
    if (st.store_locks > 0) {
        GlobalUnlock(st.store_data);
        GlobalUnlock(st.store);
    }
    GlobalFree(st.store_data);
    GlobalFree(st.store);
    // With the handle at 0 the next AddFontRecord builds a new store; numbers from the old one
    // mean nothing in it.
    st.store = 0;
    st.store_data = 0;
    st.store_address = nullptr;
    st.store_locks = 0;
}

}  // namespace feldrano
