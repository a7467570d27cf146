/*
 * Carries two pointer-wide DDE values through one lParam by keeping them in a heap pair whose
 * handle travels in their place. PackDDElParam makes the pair, UnpackDDElParam reads it without
 * consuming it, and FreeDDElParam ends it. The three share one list of live handles, which the
 * reset hook empties and the leak report walks. RepackPostedDde builds on them when a posted
 * message crosses between faces.
 */
#include "platform/user/dde.h"

#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/reset.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace win {
namespace {

struct Pair {
    std::uintptr_t low = 0, high = 0;
};

std::vector<HANDLE>& pairs() {
    static std::vector<HANDLE> v;
    return v;
}

void reset_pairs() {
    for (HANDLE h : pairs()) delete handle_object<Pair>(h, HandleKind::Other);
    pairs().clear();
}
ResetRegistration reset_registration(&reset_pairs);

void list_pairs(std::vector<LiveResource>& out) {
    for (HANDLE h : pairs()) {
        LiveResource r;
        r.kind = "dde-lparam";
        r.handle = h;
        r.serial = h;
        r.what = "packed DDE lParam";
        out.push_back(std::move(r));
    }
}
LeakRegistration leak_registration(&list_pairs);

bool packs(UINT32 msg) {
    return msg == WM_DDE_ACK || msg == WM_DDE_ADVISE || msg == WM_DDE_DATA || msg == WM_DDE_POKE;
}

// Only handles still in the list are accepted, so one already freed, or of another owner, gives
// null.
Pair* find_pair(LPARAM lp) {
    const auto h = static_cast<std::uintptr_t>(lp);
    // Tested before the cast to HANDLE, so that 0x10005 cannot be cut down to 5 and match a live
    // pair.
    if (h > 0xFFFF) return nullptr;
    if (std::find(pairs().begin(), pairs().end(), static_cast<HANDLE>(h)) == pairs().end()) return nullptr;
    return static_cast<Pair*>(handle_peek(static_cast<HANDLE>(h), HandleKind::Other));
}

}  // namespace

namespace face32 {

LPARAM PackDDElParam(UINT32 msg, std::uintptr_t low, std::uintptr_t high) {
    if (msg == WM_DDE_EXECUTE) return static_cast<LPARAM>(high);
    if (!packs(msg)) return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
    auto* p = new Pair{low, high};
    const HANDLE h = handle_alloc(HandleKind::Other, p);
    // No handle was given, so nothing else owns the pair; 0 tells the caller that packing failed.
    if (h == 0) {
        delete p;
        return 0;
    }
    pairs().push_back(h);
    return static_cast<LPARAM>(h);
}

INT32 UnpackDDElParam(UINT32 msg, LPARAM lParam, std::uintptr_t* low, std::uintptr_t* high) {
    std::uintptr_t l = 0, h = 0;
    if (msg == WM_DDE_EXECUTE) {
        h = static_cast<std::uintptr_t>(lParam);
    } else if (!packs(msg)) {
        l = LOWORD(static_cast<DWORD>(lParam));
        h = HIWORD(static_cast<DWORD>(lParam));
    } else {
        const Pair* p = find_pair(lParam);
        // The outputs stay untouched on failure.
        if (p == nullptr) return 0;
        l = p->low;
        h = p->high;
    }
    if (low) *low = l;
    if (high) *high = h;
    return 1;
}

INT32 FreeDDElParam(UINT32 msg, LPARAM lParam) {
    // These messages own no pair, so there is nothing to free and the call succeeds.
    if (!packs(msg)) return 1;
    Pair* p = find_pair(lParam);
    if (p == nullptr) return 0;
    const auto h = static_cast<HANDLE>(lParam);
    delete p;
    handle_free(h, HandleKind::Other, "FreeDDElParam");
    // Dropping the handle here makes a second free return 0 and keeps reset_pairs from deleting
    // the pair again.
    pairs().erase(std::find(pairs().begin(), pairs().end(), h));
    return 1;
}

}  // namespace face32

namespace user::detail {

void RepackPostedDde(std::uint32_t msg, LPARAM& lp, bool from16, bool to16) {
    if (from16 == to16) return;
    const auto v = static_cast<DWORD>(lp);
    if (from16) {
        // The handle is in the high word: 0x12340000 becomes 0x1234. For an acknowledgement,
        // 0x12348000 is packed as low 0x8000, high 0x1234.
        if (msg == WM_DDE_EXECUTE) lp = HIWORD(v);
        else if (packs(msg)) lp = face32::PackDDElParam(msg, LOWORD(v), HIWORD(v));
        return;
    }
    if (msg == WM_DDE_EXECUTE) {
        lp = static_cast<LPARAM>(MAKELONG(0, static_cast<WORD>(v)));
    } else if (packs(msg)) {
        // The 16-bit receiver has no way to free the pair: it goes here.
        std::uintptr_t low = 0, high = 0;
        // Values are copied out before the free; an unknown handle leaves both at 0, so the
        // receiver gets lParam 0.
        if (face32::UnpackDDElParam(msg, lp, &low, &high)) face32::FreeDDElParam(msg, lp);
        lp = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
    }
}

}  // namespace user::detail
}  // namespace win
