/*
 * Gathers live resources from the registered lister functions into one sorted snapshot, and
 * compares, prints or filters such lists. It keeps no record of resources itself: each snapshot
 * asks the listers afresh.
 */
#include "platform/kernel/leaks.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace win {

namespace {
// A function-local static, so listers registered by static initialisers in other files find the
// vector already built.
std::vector<LeakLister>& listers() {
    static std::vector<LeakLister> list;
    return list;
}

bool before(const LiveResource& a, const LiveResource& b) {
    return std::tie(a.kind, a.serial) < std::tie(b.kind, b.serial);
}
}  // namespace

void register_leak_lister(LeakLister lister) {
    auto& list = listers();
    if (std::find(list.begin(), list.end(), lister) == list.end()) list.push_back(lister);
}

LeakSnapshot leak_snapshot() {
    LeakSnapshot snap;
    for (LeakLister lister : listers()) lister(snap.live);
    std::sort(snap.live.begin(), snap.live.end(), before);
    return snap;
}

// Matches on kind and serial, not on the handle, because a handle value can be given out again.
// Resources freed between the snapshots are not reported.
std::vector<LiveResource> leak_diff(const LeakSnapshot& before_snap, const LeakSnapshot& after_snap) {
    std::set<std::pair<std::string, std::uint64_t>> old;
    for (const auto& r : before_snap.live) old.emplace(r.kind, r.serial);
    std::vector<LiveResource> out;
    for (const auto& r : after_snap.live)
        if (!old.count({r.kind, r.serial})) out.push_back(r);
    return out;
}

std::string leak_report(const std::vector<LiveResource>& list) {
    std::string text;
    for (const auto& r : list) {
        text += r.kind + " handle " + std::to_string(r.handle) + " owner " + std::to_string(r.owner) + " size " +
                std::to_string(r.size);
        if (!r.what.empty()) text += " (" + r.what + ")";
        text += '\n';
    }
    return text;
}

// The snapshot is a temporary held by the loop, so matches can be moved out of it.
std::vector<LiveResource> leak_live(const std::string& kind, WORD owner) {
    std::vector<LiveResource> out;
    for (auto& r : leak_snapshot().live)
        if (r.kind == kind && (owner == 0xFFFF || r.owner == owner)) out.push_back(std::move(r));
    return out;
}

}  // namespace win
