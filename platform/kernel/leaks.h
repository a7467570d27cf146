// Leak accounting. Every table of the layer that hands out resources a caller
// must give back (global and local blocks, selectors, files, GDI objects, ...)
// registers a lister; a test takes a snapshot before the code under test and
// asserts that nothing new is alive afterwards:
//
//     const auto before = win::leak_snapshot();
//     run_the_code();
//     EXPECT_TRUE(win::leak_diff(before, win::leak_snapshot()).empty())
//         << win::leak_report(win::leak_diff(before, win::leak_snapshot()));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win {

struct LiveResource {
    std::string kind;       // "global", "local", "selector", "file", ...
    WORD owner = 0;         // the module or task it was charged to (0: none)
    DWORD size = 0;         // bytes, where that means something
    std::uint64_t serial = 0;  // unique per resource over the whole run
    WORD handle = 0;        // the caller's handle, for the report
    std::string what;       // a short description (a file name, flags, ...)
};

using LeakLister = void (*)(std::vector<LiveResource>& out);

// Registers a lister (once per lister; typically from a static initialiser,
// through LeakRegistration).
void register_leak_lister(LeakLister lister);
struct LeakRegistration {
    explicit LeakRegistration(LeakLister lister) { register_leak_lister(lister); }
};

struct LeakSnapshot {
    std::vector<LiveResource> live;  // sorted by kind, then serial
};

LeakSnapshot leak_snapshot();
// Resources alive in `after` that were not alive in `before`.
std::vector<LiveResource> leak_diff(const LeakSnapshot& before, const LeakSnapshot& after);
// One line per resource, for a test's failure message.
std::string leak_report(const std::vector<LiveResource>& list);
// Live resources of one kind (and one owner, unless owner is 0xFFFF).
std::vector<LiveResource> leak_live(const std::string& kind, WORD owner = 0xFFFF);

}  // namespace win
