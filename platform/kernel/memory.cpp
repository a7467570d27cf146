/*
 * Implements global and local memory over malloc. Both families run through the same do_* helpers,
 * told apart by a bool that picks the flags, limit, fault point and handle kind. One Memory object
 * holds the state: it owns each Block under its serial, while the handle table and by_address only
 * point at it, so an allocation or a free must update them all. Byte totals are kept by account,
 * which callers feed with the live size before and after a change.
 */
#include "platform/kernel/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/kernel/atoms.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/reset.h"

namespace win {

namespace {

// Owns its bytes and frees them when destroyed, hence no copying. It lives behind a unique_ptr, so
// its address stays fixed while the handle table and by_address refer to it.
struct Block {
    BYTE* data = nullptr;  // null while discarded (or moveable of size 0)
    DWORD size = 0;
    bool moveable = false;
    bool discardable = false;
    bool discarded = false;
    bool local = false;
    WORD locks = 0;
    WORD flags = 0;  // as allocated, for the leak report
    WORD owner = 0;  // module or task; for local blocks the heap
    std::uint64_t serial = 0;
    HANDLE handle = 0;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(data); }
};

struct Heap {
    DWORD used = 0;
};

struct Memory {
    std::map<std::uint64_t, std::unique_ptr<Block>> blocks;  // by serial
    // Ordered by start address, which lets containing() find the block around an interior pointer.
    // Discarded blocks have no entry.
    std::map<const BYTE*, Block*> by_address;                // live data
    std::map<WORD, Heap> heaps;
    // Selector serials come from the same counter as block serials.
    std::map<WORD, std::uint64_t> selectors;  // selector -> serial
    std::uint64_t next_serial = 1;
    WORD next_selector = 0x1007;
    WORD owner = 0;
    WORD heap = 0;
    DWORD global_bytes = 0;
    MemoryFaults faults;
    MemoryConfig config;
};

Memory& mem() {
    static Memory m;
    return m;
}

// Drops the address entry while the pointer is still known, then frees the bytes. Size, the
// discarded flag and the totals are left to the caller, which must read the old size first.
void release_data(Memory& m, Block& b) {
    if (!b.data) return;
    m.by_address.erase(b.data);
    std::free(b.data);
    b.data = nullptr;
}

// Everything goes back to its defaults, including the selected heap, the owner, armed faults and
// the configuration.
void reset_memory() {
    auto& m = mem();
    for (auto& [serial, block] : m.blocks) release_data(m, *block);
    m = Memory{};
}

const ResetRegistration registration(&reset_memory);

void list_live(std::vector<LiveResource>& out) {
    const auto& m = mem();
    for (const auto& [serial, b] : m.blocks) {
        LiveResource r;
        r.kind = b->local ? "local" : "global";
        r.owner = b->owner;
        // A discarded block is still listed, with size 0, because its handle still has to be
        // freed.
        r.size = b->data ? b->size : 0;
        r.serial = serial;
        r.handle = b->handle;
        r.what = "flags " + std::to_string(b->flags) + (b->discarded ? ", discarded" : "") +
                 (b->locks ? ", locked " + std::to_string(b->locks) : "");
        out.push_back(std::move(r));
    }
    for (const auto& [sel, serial] : m.selectors) {
        LiveResource r;
        r.kind = "selector";
        r.serial = serial;
        r.handle = sel;
        out.push_back(std::move(r));
    }
}

const LeakRegistration leak_registration(&list_live);

HandleKind kind_of(bool local) { return local ? HandleKind::Local : HandleKind::Global; }

Block* find(HANDLE h, bool local, const char* caller) { return handle_object<Block>(h, kind_of(local), caller); }

// The one place allocation failures are decided: injected ones first, then
// real limits, then the host.
bool injected_failure(Memory& m, FaultPoint& specific, DWORD bytes) {
    // Both counters see every call, so "the n-th allocation" counts the same
    // whichever other points are armed.
    const bool any = m.faults.alloc.hit();
    const bool one = specific.hit();
    // The threshold is inclusive: with fail_at_least 4096, a request for 4096 bytes fails and one
    // for 4095 passes.
    const bool big = m.faults.fail_at_least != 0 && bytes >= m.faults.fail_at_least;
    return any || one || big;
}

BYTE* new_data(DWORD bytes, bool zero) {
    auto* p = static_cast<BYTE*>(std::malloc(bytes));
    if (p) std::memset(p, zero ? 0 : kFreshFill, bytes);
    return p;
}

// Expects the block to hold no data, so a reallocation calls release_data first. It also brings a
// discarded block back to life.
void attach(Memory& m, Block& b, BYTE* data, DWORD size) {
    b.data = data;
    b.size = size;
    b.discarded = false;
    m.by_address[data] = &b;
}

DWORD limit_of(bool local) { return local ? 0xFFFFu : kGlobalMaxBytes; }

// Tests the heap's total as it would be after the change, in 64 bits so the sum can't wrap. With
// the default limit 0xF000, used 0xE000 and a block growing from 0x1000 to 0x3000, the total would
// be 0x10000, so it is refused. Global blocks have no such budget.
bool heap_room(Memory& m, const Block& b, DWORD new_size) {
    if (!b.local) return true;
    const Heap& heap = m.heaps[b.owner];
    const DWORD old = b.data ? b.size : 0;
    return static_cast<std::uint64_t>(heap.used) - old + new_size <= m.config.local_heap_bytes;
}

// Takes live sizes, so a discarded block counts as 0 on either side. Local bytes are charged to
// the block's own heap, whichever heap is selected now.
void account(Memory& m, const Block& b, DWORD old_live, DWORD new_live) {
    if (b.local) {
        Heap& heap = m.heaps[b.owner];
        heap.used = heap.used - old_live + new_live;
    } else {
        m.global_bytes = m.global_bytes - old_live + new_live;
    }
}

// Returns 0 on every failure and leaves no block, handle or charge behind. Fault points are asked
// before the size checks, so a request that is refused for its size still counts as a call.
HANDLE do_alloc(bool local, WORD flags, DWORD bytes) {
    auto& m = mem();
    FaultPoint& point = local ? m.faults.local_alloc : m.faults.global_alloc;
    if (injected_failure(m, point, bytes)) return 0;
    // A discardable flag alone makes the block moveable, which keeps the rule that only moveable
    // blocks are discardable. The local mask covers several bits, and one of them is enough.
    const bool moveable = (flags & GMEM_MOVEABLE) != 0 || (flags & (local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE)) != 0;
    if (bytes > limit_of(local) || (bytes == 0 && !moveable)) return 0;

    auto block = std::make_unique<Block>();
    Block& b = *block;
    b.local = local;
    b.moveable = moveable;
    b.discardable = (flags & (local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE)) != 0;
    b.flags = flags;
    b.owner = local ? m.heap : m.owner;
    // Reads local and owner from the block, so those fields must be filled in before this call.
    if (!heap_room(m, b, bytes)) return 0;
    if (bytes == 0) {
        // A moveable block of no bytes starts out discarded, as on Windows.
        b.discarded = true;
    } else {
        BYTE* data = new_data(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (!data) return 0;
        attach(m, b, data, bytes);
        account(m, b, 0, bytes);
    }
    // The table gets the raw pointer before the map takes ownership below. Moving the unique_ptr
    // does not move the Block, so the pointer stays good.
    b.handle = handle_alloc(kind_of(local), &b);
    if (!b.handle) {
        // Undoes the charge while b.data still tells whether one was made. The Block itself goes
        // with the unique_ptr on return.
        account(m, b, b.data ? bytes : 0, 0);
        release_data(m, b);
        return 0;
    }
    b.serial = m.next_serial++;
    m.blocks.emplace(b.serial, std::move(block));
    return b.handle;
}

// Does one of three things: changes flags, discards, or moves the data to a new place. The handle
// stays the same, and on a 0 return the block is as it was, because old data is released only once
// the new copy is complete.
HANDLE do_realloc(bool local, HANDLE h, DWORD bytes, WORD flags, const char* caller) {
    auto& m = mem();
    Block* b = find(h, local, caller);
    if (!b) return 0;
    // With this flag the byte count is ignored and no fault point is asked.
    if (flags & GMEM_MODIFY) {
        if (flags & GMEM_MOVEABLE) b->moveable = true;
        // Only a moveable block can be discarded.
        if (b->moveable) b->discardable = (flags & (local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE)) != 0;
        return h;
    }
    if (bytes == 0) {
        if (!b->moveable || b->locks != 0 || !(flags & GMEM_MOVEABLE)) return 0;
        // The charge is removed first, since release_data clears the pointer that this test reads.
        account(m, *b, b->data ? b->size : 0, 0);
        release_data(m, *b);
        b->discarded = true;
        b->size = 0;
        return h;
    }
    // Reached only by calls that allocate, so flag changes and discards don't shift the count of
    // an armed n-th failure.
    FaultPoint& point = local ? m.faults.local_realloc : m.faults.global_realloc;
    if (injected_failure(m, point, bytes)) return 0;
    if (bytes > limit_of(local) || !heap_room(m, *b, bytes)) return 0;
    // A new place every time: an address kept across the call is stale in
    // every build, not only when the heap happens to be crowded.
    BYTE* data = new_data(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return 0;
    // Zero for a discarded block, so reviving it copies nothing. Growing 100 bytes to 300 copies
    // 100 and leaves 200 with the fill from new_data; shrinking to 50 copies 50.
    const DWORD old_live = b->data ? b->size : 0;
    if (b->data) std::memcpy(data, b->data, old_live < bytes ? old_live : bytes);
    release_data(m, *b);
    attach(m, *b, data, bytes);
    account(m, *b, old_live, bytes);
    return h;
}

HANDLE do_free(bool local, HANDLE h, const char* caller) {
    auto& m = mem();
    Block* b = find(h, local, caller);
    if (!b) return h;
    if (b->locks != 0)
        diag_note(std::string(caller) + ": block " + std::to_string(h) + " freed while locked " +
                  std::to_string(b->locks) + " times");
    account(m, *b, b->data ? b->size : 0, 0);
    release_data(m, *b);
    // The handle must go before the map entry, whose removal destroys the Block it points to.
    handle_free(h, kind_of(local), caller);
    m.blocks.erase(b->serial);
    return 0;
}

// Only moveable blocks count locks, and the count stops at 0xFFFF instead of wrapping to 0. A
// fixed block just gives its address.
LPVOID do_lock(bool local, HANDLE h, const char* caller) {
    auto& m = mem();
    Block* b = find(h, local, caller);
    if (!b || !b->data) return nullptr;
    if (!local && m.faults.global_lock.hit()) return nullptr;
    if (b->moveable && b->locks < 0xFFFF) ++b->locks;
    return b->data;
}

// Returns the locks that remain: a block locked twice gives 1, then 0. An extra unlock also gives
// 0 and does not go below it.
BOOL16 do_unlock(bool local, HANDLE h, const char* caller) {
    Block* b = find(h, local, caller);
    if (!b || !b->moveable || b->locks == 0) return 0;
    --b->locks;
    return static_cast<BOOL16>(b->locks);
}

WORD do_flags(bool local, HANDLE h, const char* caller) {
    Block* b = find(h, local, caller);
    if (!b) return 0;
    // The count has only the low byte here, so 300 locks are shown as 255 and don't spill into the
    // flag bits.
    WORD f = static_cast<WORD>(b->locks < 0xFF ? b->locks : 0xFF);
    if (b->discardable) f |= local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE;
    if (b->discarded) f |= GMEM_DISCARDED;
    return f;
}

// Finds the last block that starts at or before the address, then checks its end. For a 16-byte
// block at 1000, address 1015 is inside and 1016 is not. The result may be global or local, so
// callers check which.
Block* containing(LPCVOID p) {
    auto& m = mem();
    const auto* q = static_cast<const BYTE*>(p);
    auto it = m.by_address.upper_bound(q);
    if (it == m.by_address.begin()) return nullptr;
    --it;
    Block* b = it->second;
    return q < b->data + b->size ? b : nullptr;
}

}  // namespace

// ---- global -----------------------------------------------------------------------

HGLOBAL GlobalAlloc(WORD flags, DWORD bytes) { return do_alloc(false, flags, bytes); }
HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, WORD flags) { return do_realloc(false, h, bytes, flags, "GlobalReAlloc"); }
HGLOBAL GlobalFree(HGLOBAL h) { return do_free(false, h, "GlobalFree"); }
LPVOID GlobalLock(HGLOBAL h) { return do_lock(false, h, "GlobalLock"); }
BOOL16 GlobalUnlock(HGLOBAL h) { return do_unlock(false, h, "GlobalUnlock"); }
WORD GlobalFlags(HGLOBAL h) { return do_flags(false, h, "GlobalFlags"); }

DWORD GlobalSize(HGLOBAL h) {
    Block* b = find(h, false, "GlobalSize");
    return b && b->data ? b->size : 0;
}

HGLOBAL GlobalHandle(LPCVOID p) {
    Block* b = containing(p);
    return b && !b->local ? b->handle : 0;
}

// Follows the zero-byte path of do_realloc: a fixed or locked block gives 0, and the discardable
// flag is not needed.
HGLOBAL GlobalDiscard(HGLOBAL h) { return GlobalReAlloc(h, 0, GMEM_MOVEABLE); }

DWORD GlobalCompact(DWORD) { return kGlobalMaxBytes; }

void hmemcpy(LPVOID dst, LPCVOID src, LONG count) {
    if (count > 0) std::memcpy(dst, src, static_cast<std::size_t>(count));
}

// Either output pointer may be null, and neither is written when the result is false.
bool global_block_of(LPCVOID p, HGLOBAL* h, DWORD* offset) {
    Block* b = containing(p);
    if (!b || b->local) return false;
    if (h) *h = b->handle;
    if (offset) *offset = static_cast<DWORD>(static_cast<const BYTE*>(p) - b->data);
    return true;
}

std::size_t global_discard_all() {
    auto& m = mem();
    std::size_t count = 0;
    for (auto& [serial, b] : m.blocks) {
        if (b->local || !b->discardable || b->locks != 0 || !b->data) continue;
        // Must run before the size is cleared below, or the bytes would stay in the total.
        account(m, *b, b->size, 0);
        release_data(m, *b);
        b->discarded = true;
        b->size = 0;
        ++count;
    }
    return count;
}

DWORD global_live_bytes() { return mem().global_bytes; }

// ---- local --------------------------------------------------------------------------

WORD local_heap_current() { return mem().heap; }
// Affects later allocations only; existing blocks remember their heap and can be used or freed
// while another is selected.
void local_heap_select(WORD heap) { mem().heap = heap; }

// Blocks are not uncharged one by one, because the heap's total is erased with it. Locked blocks
// go too, without a diagnostic note.
void local_heap_destroy(WORD heap) {
    auto& m = mem();
    for (auto it = m.blocks.begin(); it != m.blocks.end();) {
        Block& b = *it->second;
        if (b.local && b.owner == heap) {
            release_data(m, b);
            handle_free(b.handle, HandleKind::Local, "local_heap_destroy");
            it = m.blocks.erase(it);
        } else {
            ++it;
        }
    }
    m.heaps.erase(heap);
    local_atoms_destroy(heap);  // the local atom table lives in the heap
}

HLOCAL LocalAlloc(WORD flags, DWORD bytes) { return do_alloc(true, flags, bytes); }
HLOCAL LocalReAlloc(HLOCAL h, DWORD bytes, WORD flags) { return do_realloc(true, h, bytes, flags, "LocalReAlloc"); }
HLOCAL LocalFree(HLOCAL h) { return do_free(true, h, "LocalFree"); }
LPVOID LocalLock(HLOCAL h) { return do_lock(true, h, "LocalLock"); }
BOOL16 LocalUnlock(HLOCAL h) { return do_unlock(true, h, "LocalUnlock"); }
WORD LocalFlags(HLOCAL h) { return do_flags(true, h, "LocalFlags"); }

WORD LocalSize(HLOCAL h) {
    Block* b = find(h, true, "LocalSize");
    return b && b->data ? static_cast<WORD>(b->size) : 0;
}

HLOCAL LocalHandle(LPCVOID p) {
    Block* b = containing(p);
    return b && b->local ? b->handle : 0;
}

WORD LocalCompact(WORD) {
    auto& m = mem();
    const DWORD used = m.heaps[m.heap].used;
    // The comparison guards against unsigned wrap when the limit has been lowered below what is in
    // use.
    const DWORD free = used < m.config.local_heap_bytes ? m.config.local_heap_bytes - used : 0;
    return static_cast<WORD>(free > 0xFFFF ? 0xFFFF : free);
}

BOOL16 LocalInit(WORD, WORD, WORD) {
    auto& m = mem();
    // The lookup itself creates the heap entry with nothing used; an existing heap keeps its
    // total.
    m.heaps[m.heap];
    return 1;
}

// ---- segments and selectors ----------------------------------------------------------

namespace {
// What LockSegment(-1) answers: the data segment is never a table handle.
constexpr HGLOBAL kDataSegment = 0x0017;
}  // namespace

HGLOBAL LockSegment(WORD segment) { return segment == 0xFFFF ? kDataSegment : segment; }
void UnlockSegment(WORD) {}
HGLOBAL LockData(INT16) { return LockSegment(0xFFFF); }
void UnlockData(INT16) { UnlockSegment(0xFFFF); }

// Values run 0x1007, 0x100F and so on up to 0xFFF7, then start over, so 0xFFFF is never given out.
// The number of tries exceeds the number of values, so 0 means all of them are taken.
WORD AllocSelector(WORD) {
    auto& m = mem();
    // Selectors step by 8 (the descriptor index); the low bits say "LDT, ring 3".
    for (int tries = 0; tries < 0x2000; ++tries) {
        const WORD sel = m.next_selector;
        m.next_selector = static_cast<WORD>(sel >= 0xFFF7 ? 0x1007 : sel + 8);
        if (!m.selectors.count(sel)) {
            m.selectors.emplace(sel, m.next_serial++);
            return sel;
        }
    }
    return 0;
}

WORD FreeSelector(WORD selector) { return mem().selectors.erase(selector) ? 0 : selector; }

// ---- owners, configuration -------------------------------------------------------------

WORD memory_owner() { return mem().owner; }
// Charges later global blocks; local blocks are charged to the selected heap instead.
void memory_set_owner(WORD owner) { mem().owner = owner; }
// The reference outlives a reset, which overwrites the object in place and so disarms the faults.
MemoryFaults& memory_faults() { return mem().faults; }
MemoryConfig& memory_config() { return mem().config; }

}  // namespace win
