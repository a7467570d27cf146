#include "platform/kernel/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/diag.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/reset.h"
#include "tests/kernel/fresh_layer.h"

namespace {

using namespace win;

using Memory = FreshLayer;

TEST_F(Memory, HugeBlocksKeepThe64KSegmentArithmetic) {
    const DWORD sizes[] = {65'536, 65'537, 3 * 65'536 + 100, 1'000'000};
    for (DWORD size : sizes) {
        SCOPED_TRACE(size);
        const HGLOBAL h = GlobalAlloc(GHND, size);
        ASSERT_GE(h, 32);
        EXPECT_EQ(GlobalSize(h), size);
        auto* base = static_cast<BYTE*>(GlobalLock(h));
        ASSERT_NE(base, nullptr);
        const DWORD segments = (size + 65'535) / 65'536;
        for (DWORD s = 0; s < segments; ++s) {
            // The last byte of each whole segment, and the first of each one:
            // the sanitizers see any address outside the block.
            const DWORD last = s + 1 < segments ? 0xFFFF : (size - 1) % 65'536;
            BYTE* first = huge_segment(base, s * kSelectorIncrement);
            BYTE* end = huge_segment(base, s * kSelectorIncrement, last);
            EXPECT_EQ(first, base + s * 65'536);
            EXPECT_EQ(*first, 0);
            *first = static_cast<BYTE>(s + 1);
            *end = static_cast<BYTE>(0x80 + s);
            HGLOBAL owner = 0;
            DWORD offset = 0;
            ASSERT_TRUE(global_block_of(end, &owner, &offset));
            EXPECT_EQ(owner, h);
            EXPECT_EQ(offset, s * 65'536 + last);
            EXPECT_EQ(GlobalHandle(first), h);
        }
        if (size > 65'537) {
            EXPECT_EQ(base[65'536], 2);
        }
        EXPECT_EQ(GlobalUnlock(h), 0);
        EXPECT_EQ(GlobalFree(h), 0);
    }
    static_assert(kSelectorIncrement != 0);
    EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, kGlobalMaxBytes + 1));
}

TEST_F(Memory, ReAllocKeepsTheHandleMovesAndKeepsContents) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[0], kFreshFill);  // no GMEM_ZEROINIT: not zeros by luck
    for (int i = 0; i < 100; ++i) p[i] = static_cast<BYTE>(i);
    // Grown while locked: same handle, new address, old bytes kept, growth zeroed.
    EXPECT_EQ(GlobalReAlloc(h, 70'000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* q = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_NE(q, p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i);
    EXPECT_EQ(q[100], 0);
    EXPECT_EQ(q[69'999], 0);
    EXPECT_EQ(GlobalSize(h), 70'000u);
    EXPECT_EQ(GlobalHandle(p), 0);  // the old address is no block's any more
    // Shrunk: the prefix survives.
    EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), h);
    auto* r = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(r[9], 9);
    EXPECT_EQ(GlobalSize(h), 10u);
    EXPECT_EQ(GlobalUnlock(h), 2);
    EXPECT_EQ(GlobalUnlock(h), 1);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(Memory, DiscardedBlocksLockAsNullAndRevive) {
    const HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 300);
    const HGLOBAL held = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 300);
    const HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 300);
    ASSERT_TRUE(d && held && kept);
    EXPECT_EQ(GlobalFlags(d), GMEM_DISCARDABLE);
    ASSERT_NE(GlobalLock(held), nullptr);
    EXPECT_EQ(global_discard_all(), 1u);

    EXPECT_EQ(GlobalLock(d), nullptr);
    EXPECT_EQ(GlobalSize(d), 0u);
    EXPECT_EQ(GlobalFlags(d), GMEM_DISCARDABLE | GMEM_DISCARDED);
    EXPECT_NE(GlobalLock(held), nullptr);  // locked: not discarded
    EXPECT_NE(GlobalLock(kept), nullptr);  // not discardable

    // The handle stays valid and ReAlloc revives it.
    EXPECT_EQ(GlobalReAlloc(d, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), d);
    EXPECT_EQ(GlobalSize(d), 64u);
    auto* p = static_cast<BYTE*>(GlobalLock(d));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0);
    GlobalUnlock(d);

    // GMEM_MODIFY changes the flags only; a discardable block can be made
    // permanent and back.
    EXPECT_EQ(GlobalReAlloc(d, 0, GMEM_MODIFY), d);
    EXPECT_EQ(GlobalFlags(d), 0);
    EXPECT_EQ(global_discard_all(), 0u);
    EXPECT_EQ(GlobalReAlloc(d, 0, GMEM_MODIFY | GMEM_DISCARDABLE), d);
    EXPECT_EQ(GlobalSize(d), 64u);
    // GlobalDiscard of one block; a locked one refuses.
    EXPECT_EQ(GlobalDiscard(d), d);
    EXPECT_EQ(GlobalSize(d), 0u);
    EXPECT_EQ(GlobalDiscard(held), 0);
    // A fixed block cannot become discardable.
    const HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
    EXPECT_EQ(GlobalReAlloc(f, 0, GMEM_MODIFY | GMEM_DISCARDABLE), f);
    EXPECT_EQ(GlobalFlags(f), 0);
    for (HGLOBAL h : {d, held, kept, f}) EXPECT_EQ(GlobalFree(h), 0);
    // A moveable block of 0 bytes starts discarded; a fixed one is refused.
    const HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_EQ(GlobalFlags(empty) & GMEM_DISCARDED, GMEM_DISCARDED);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), 0);
    GlobalFree(empty);
}

// What an ENABLE-like routine does: three blocks, any of which may fail,
// and on failure it gives back what it got.
int allocate_three(HGLOBAL out[3]) {
    const DWORD sizes[3] = {4'000, 100'000, 16};
    for (int i = 0; i < 3; ++i) {
        out[i] = GlobalAlloc(GHND, sizes[i]);
        if (!out[i] || !GlobalLock(out[i])) {
            for (int j = 0; j <= i; ++j)
                if (out[j]) GlobalFree(out[j]);
            return -5;
        }
    }
    return 1;
}

TEST_F(Memory, InjectedFailuresLeaveNoLeakAndAForgottenBlockShows) {
    struct Row {
        const char* what;
        void (*arm)();
    };
    const Row rows[] = {
        {"2nd alloc", [] { memory_faults().alloc.fail_nth(2); }},
        {"3rd GlobalAlloc", [] { memory_faults().global_alloc.fail_nth(3); }},
        {"size >= 64K", [] { memory_faults().fail_at_least = 65'536; }},
        {"2nd lock", [] { memory_faults().global_lock.fail_nth(2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        memory_faults().clear();
        const LeakSnapshot before = leak_snapshot();
        row.arm();
        HGLOBAL blocks[3] = {};
        EXPECT_EQ(allocate_three(blocks), -5);
        const auto diff = leak_diff(before, leak_snapshot());
        EXPECT_TRUE(diff.empty()) << leak_report(diff);
    }
    memory_faults().clear();

    // Unarmed, the routine succeeds; forgetting one block shows in the diff
    // with its owner and size.
    const LeakSnapshot before = leak_snapshot();
    HGLOBAL blocks[3] = {};
    {
        MemoryOwnerScope owner(0x1234);
        ASSERT_EQ(allocate_three(blocks), 1);
    }
    GlobalFree(blocks[0]);
    GlobalFree(blocks[2]);
    const auto diff = leak_diff(before, leak_snapshot());
    ASSERT_EQ(diff.size(), 1u) << leak_report(diff);
    EXPECT_EQ(diff[0].kind, "global");
    EXPECT_EQ(diff[0].handle, blocks[1]);
    EXPECT_EQ(diff[0].owner, 0x1234);
    EXPECT_EQ(diff[0].size, 100'000u);
    EXPECT_EQ(memory_faults().alloc.failures(), 0u);
}

TEST_F(Memory, AFailedReAllocLeavesTheBlockAsItWas) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::memset(GlobalLock(h), 'x', 16);
    GlobalUnlock(h);
    memory_faults().global_realloc.fail_nth(1);
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), 0);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(static_cast<char*>(GlobalLock(h))[15], 'x');
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);  // only the first failed
    GlobalFree(h);
}

TEST_F(Memory, LocksFreesAndBadHandles) {
    const HGLOBAL fixed = GlobalAlloc(GPTR, 10);
    void* p = GlobalLock(fixed);
    EXPECT_EQ(GlobalLock(fixed), p);  // fixed: same address, no count
    EXPECT_EQ(GlobalFlags(fixed) & GMEM_LOCKCOUNT, 0);
    EXPECT_EQ(GlobalUnlock(fixed), 0);

    const HGLOBAL m = GlobalAlloc(GHND, 10);
    GlobalLock(m);
    diag_clear();
    EXPECT_EQ(GlobalFree(m), 0);  // freed although locked, and noted
    EXPECT_TRUE(diag_has("freed while locked"));
    // Stale and wrong-kind handles fail and are noted.
    diag_clear();
    EXPECT_EQ(GlobalLock(m), nullptr);
    EXPECT_EQ(GlobalSize(m), 0u);
    EXPECT_EQ(GlobalFree(m), m);
    EXPECT_TRUE(diag_has("freed or never allocated"));
    EXPECT_EQ(LocalLock(fixed), nullptr);
    EXPECT_TRUE(diag_has("(a global handle)"));
    EXPECT_EQ(GlobalFree(5), 5);
    EXPECT_TRUE(diag_has("not a handle"));
    // A freed value is not handed out again soon.
    const HGLOBAL next = GlobalAlloc(GHND, 1);
    EXPECT_NE(next, m);
    EXPECT_EQ(handle_kind(next), HandleKind::Global);
    GlobalFree(next);
    GlobalFree(fixed);
}

TEST_F(Memory, LocalHeapsBelongToTheirModules) {
    const HLOCAL a = LocalAlloc(LHND, 100);
    HLOCAL b = 0;
    {
        LocalHeapScope heap(0x0200);
        b = LocalAlloc(LMEM_MOVEABLE, 200);
        ASSERT_GE(b, 32);
        char* p = static_cast<char*>(LocalLock(b));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(LocalHandle(p + 150), b);
        EXPECT_EQ(GlobalHandle(p), 0);
        EXPECT_EQ(LocalFlags(b) & LMEM_LOCKCOUNT, 1);
        EXPECT_EQ(LocalUnlock(b), 0);
        // One heap holds at most a data segment's worth.
        EXPECT_EQ(LocalAlloc(LMEM_FIXED, memory_config().local_heap_bytes), 0);
        EXPECT_EQ(LocalAlloc(LMEM_FIXED, 0x10000), 0);
        EXPECT_EQ(LocalCompact(0), memory_config().local_heap_bytes - 200);
        EXPECT_EQ(LocalReAlloc(b, 300, LMEM_MOVEABLE | LMEM_ZEROINIT), b);
        EXPECT_EQ(LocalSize(b), 300);
    }
    ASSERT_EQ(leak_live("local", 0x0200).size(), 1u);
    // The module is unloaded: its heap goes with its blocks, the other stays.
    local_heap_destroy(0x0200);
    EXPECT_TRUE(leak_live("local", 0x0200).empty());
    EXPECT_EQ(LocalSize(b), 0);
    EXPECT_EQ(LocalSize(a), 100);
    EXPECT_EQ(LocalFree(a), 0);
    memory_faults().local_alloc.fail_nth(1);
    EXPECT_EQ(LocalAlloc(LPTR, 4), 0);
}

TEST_F(Memory, SegmentCallsAreNoOpsAndSelectorsAreCounted) {
    EXPECT_NE(LockData(0), 0);
    UnlockData(0);
    EXPECT_NE(LockSegment(0xFFFF), 0);
    UnlockSegment(0xFFFF);
    const LeakSnapshot before = leak_snapshot();
    const WORD s1 = AllocSelector(0);
    const WORD s2 = AllocSelector(s1);
    EXPECT_NE(s1, 0);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(leak_diff(before, leak_snapshot()).size(), 2u);
    EXPECT_EQ(FreeSelector(s1), 0);
    EXPECT_EQ(FreeSelector(s1), s1);
    EXPECT_EQ(FreeSelector(s2), 0);
    EXPECT_TRUE(leak_diff(before, leak_snapshot()).empty());
}

TEST_F(Memory, ResetFreesEverything) {
    GlobalAlloc(GHND, 1000);
    LocalAlloc(LHND, 10);
    AllocSelector(0);
    reset_layer();
    EXPECT_TRUE(leak_snapshot().live.empty());
    EXPECT_EQ(global_live_bytes(), 0u);
}

// What winds down at a reset (the tasks, still inside their dialogs) comes
// before the memory goes: such code writes its results into its blocks on
// the way out.
HGLOBAL g_kept = 0;
std::string g_seen_at_wind_down;
void ReadKeptBlock() {
    if (g_kept == 0) return;
    const char* p = static_cast<const char*>(GlobalLock(g_kept));
    g_seen_at_wind_down = p ? p : "(gone)";
    GlobalUnlock(g_kept);
    g_kept = 0;
}

TEST_F(Memory, ResetWindsDownBeforeTheMemoryGoes) {
    g_kept = GlobalAlloc(GHND, 16);
    std::strcpy(static_cast<char*>(GlobalLock(g_kept)), "kept");
    GlobalUnlock(g_kept);
    register_wind_down_hook(&ReadKeptBlock);
    reset_layer();
    EXPECT_EQ(g_seen_at_wind_down, "kept");
    EXPECT_TRUE(leak_snapshot().live.empty());
}

}  // namespace
