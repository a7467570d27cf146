// Global and local memory.
//
// Blocks are host allocations behind 16-bit handles (handles.h). A locked
// block's address is a native pointer; GlobalReAlloc always moves a block, so
// an address kept across it is stale in every build and the sanitizers see
// its use. Blocks over 64 KB are "huge": contiguous, segment s of the block at
// base + s * 65,536, so the 64 KB segment arithmetic of 16-bit code holds.
//
// Every block is charged to the current owner (a module or task, set by the
// loader) and listed for leak accounting (leaks.h) as "global" or "local".
// Failures can be injected per call (memory_faults()).
#pragma once

#include <cstdint>

#include "platform/kernel/inject.h"
#include "platform/kernel/types.h"

namespace win {

// ---- flags ---------------------------------------------------------------

constexpr WORD GMEM_FIXED = 0x0000;
constexpr WORD GMEM_MOVEABLE = 0x0002;
constexpr WORD GMEM_NOCOMPACT = 0x0010;
constexpr WORD GMEM_NODISCARD = 0x0020;
constexpr WORD GMEM_ZEROINIT = 0x0040;
constexpr WORD GMEM_MODIFY = 0x0080;
constexpr WORD GMEM_DISCARDABLE = 0x0100;
constexpr WORD GMEM_NOT_BANKED = 0x1000;
constexpr WORD GMEM_SHARE = 0x2000;
constexpr WORD GMEM_DDESHARE = 0x2000;
constexpr WORD GMEM_NOTIFY = 0x4000;
constexpr WORD GMEM_LOWER = GMEM_NOT_BANKED;
constexpr WORD GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr WORD GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags() results.
constexpr WORD GMEM_DISCARDED = 0x4000;
constexpr WORD GMEM_LOCKCOUNT = 0x00FF;

constexpr WORD LMEM_FIXED = 0x0000;
constexpr WORD LMEM_MOVEABLE = 0x0002;
constexpr WORD LMEM_NOCOMPACT = 0x0010;
constexpr WORD LMEM_NODISCARD = 0x0020;
constexpr WORD LMEM_ZEROINIT = 0x0040;
constexpr WORD LMEM_MODIFY = 0x0080;
constexpr WORD LMEM_DISCARDABLE = 0x0F00;
constexpr WORD LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr WORD LPTR = LMEM_FIXED | LMEM_ZEROINIT;
// LocalFlags() results.
constexpr WORD LMEM_DISCARDED = 0x4000;
constexpr WORD LMEM_LOCKCOUNT = 0x00FF;

// ---- limits and the huge-block arithmetic ---------------------------------

// The largest global block of 386 enhanced mode: 16 MB less one segment.
constexpr DWORD kGlobalMaxBytes = 0x00FF0000;
constexpr DWORD kSegmentBytes = 0x10000;
// What 16-bit code adds to a huge block's selector to reach its next 64 KB
// segment; BITMAP.bmSegmentIndex carries it.
constexpr WORD kSelectorIncrement = 8;
// Bytes that are not zero-initialised are filled with this, so code that
// forgets GMEM_ZEROINIT does not get zeros by luck.
constexpr BYTE kFreshFill = 0xCD;

// Address of segment `selector_advance / kSelectorIncrement` of a huge block
// (the selector arithmetic of bmSegmentIndex), plus an offset in it.
inline LPBYTE huge_segment(LPVOID base, DWORD selector_advance, DWORD offset = 0) {
    return static_cast<LPBYTE>(base) + static_cast<std::uint64_t>(selector_advance / kSelectorIncrement) * kSegmentBytes +
           offset;
}

// ---- global memory -----------------------------------------------------------

HGLOBAL GlobalAlloc(WORD flags, DWORD bytes);
// Keeps the handle; the block moves. bytes 0 with GMEM_MOVEABLE discards an
// unlocked moveable block; a discarded block is revived with the new size.
// GMEM_MODIFY changes GMEM_DISCARDABLE (and fixed to moveable) only.
HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, WORD flags);
// 0 on success; the handle when it is not a live global handle. A locked
// block is freed too, and the diagnostics note it.
HGLOBAL GlobalFree(HGLOBAL h);
// nullptr for a discarded block, a bad handle or an injected failure.
LPVOID GlobalLock(HGLOBAL h);
// The remaining lock count (0 for fixed blocks and unlocked ones).
BOOL16 GlobalUnlock(HGLOBAL h);
// The exact requested size; 0 for a discarded block or a bad handle.
DWORD GlobalSize(HGLOBAL h);
// Lock count (low byte), GMEM_DISCARDABLE, GMEM_DISCARDED.
WORD GlobalFlags(HGLOBAL h);
// The block that holds the address (anywhere inside it), or 0.
HGLOBAL GlobalHandle(LPCVOID p);
HGLOBAL GlobalDiscard(HGLOBAL h);
DWORD GlobalCompact(DWORD wanted);
// Copies across 64 KB segments; regions may not overlap (as on Windows).
void hmemcpy(LPVOID dst, LPCVOID src, LONG count);

// The block and offset of a far pointer (16-bit code's "the segment of this
// pointer"). False when the address is in no live global block.
bool global_block_of(LPCVOID p, HGLOBAL* h, DWORD* offset);

// Test hook: discards every unlocked discardable block, as the memory manager
// does under pressure. Returns how many it discarded.
std::size_t global_discard_all();

// ---- local memory --------------------------------------------------------------

// Each module has its own local heap, named by the module's handle (0 is the
// heap of code that runs outside any module, such as a test). The loader
// selects the heap of the module whose code runs.
WORD local_heap_current();
void local_heap_select(WORD heap);
// The module was unloaded: its heap, every block in it and its local atom
// table are gone.
void local_heap_destroy(WORD heap);
struct LocalHeapScope {
    explicit LocalHeapScope(WORD heap) : saved(local_heap_current()) { local_heap_select(heap); }
    ~LocalHeapScope() { local_heap_select(saved); }
    LocalHeapScope(const LocalHeapScope&) = delete;
    LocalHeapScope& operator=(const LocalHeapScope&) = delete;
    WORD saved;
};

HLOCAL LocalAlloc(WORD flags, DWORD bytes);
HLOCAL LocalReAlloc(HLOCAL h, DWORD bytes, WORD flags);
HLOCAL LocalFree(HLOCAL h);
LPVOID LocalLock(HLOCAL h);
BOOL16 LocalUnlock(HLOCAL h);
WORD LocalSize(HLOCAL h);
WORD LocalFlags(HLOCAL h);
HLOCAL LocalHandle(LPCVOID p);
// The largest block the current heap can still give.
WORD LocalCompact(WORD wanted);
BOOL16 LocalInit(WORD segment, WORD start, WORD end);

// ---- segments and selectors (no-ops that keep the calls honest) -----------------

HGLOBAL LockSegment(WORD segment);  // segment 0xFFFF: the data segment
void UnlockSegment(WORD segment);
HGLOBAL LockData(INT16 dummy);
void UnlockData(INT16 dummy);
// A fresh selector value per call (a counter); listed as "selector" for leak
// accounting until freed.
WORD AllocSelector(WORD template_selector);
// 0 on success, the selector when it was not allocated.
WORD FreeSelector(WORD selector);

// ---- owners, configuration, failures -----------------------------------------------

// The module or task new blocks are charged to.
WORD memory_owner();
void memory_set_owner(WORD owner);
struct MemoryOwnerScope {
    explicit MemoryOwnerScope(WORD owner) : saved(memory_owner()) { memory_set_owner(owner); }
    ~MemoryOwnerScope() { memory_set_owner(saved); }
    MemoryOwnerScope(const MemoryOwnerScope&) = delete;
    MemoryOwnerScope& operator=(const MemoryOwnerScope&) = delete;
    WORD saved;
};

struct MemoryFaults {
    FaultPoint alloc;           // counts every GlobalAlloc, GlobalReAlloc, LocalAlloc and LocalReAlloc
    FaultPoint global_alloc;    // GlobalAlloc only
    FaultPoint global_realloc;  // GlobalReAlloc (that allocates) only
    FaultPoint local_alloc;     // LocalAlloc only
    FaultPoint local_realloc;   // LocalReAlloc (that allocates) only
    FaultPoint global_lock;     // GlobalLock of a live, present block
    DWORD fail_at_least = 0;    // every allocation of this many bytes or more fails (0: off)
    void clear() { *this = MemoryFaults{}; }
};
MemoryFaults& memory_faults();

struct MemoryConfig {
    // Bytes one local heap can hold (a data segment less its stack and data).
    DWORD local_heap_bytes = 0xF000;
};
MemoryConfig& memory_config();

// Live bytes in global blocks (all owners), for tests and GetFreeSpace users.
DWORD global_live_bytes();

}  // namespace win
