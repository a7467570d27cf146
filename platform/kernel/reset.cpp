/*
 * Keeps registered function pointers in three lists, in order of registration and without
 * duplicates, and walks them when the layer is reset or a test ends.
 */
#include "platform/kernel/reset.h"

#include <algorithm>
#include <vector>

namespace win {

namespace {
std::vector<ResetHook>& hooks() {
    static std::vector<ResetHook> list;  // built on first use: static initialisers call us
    return list;
}
std::vector<ResetHook>& wind_down_hooks() {
    static std::vector<ResetHook> list;
    return list;
}
void add_once(std::vector<ResetHook>& list, ResetHook hook) {
    if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}
}  // namespace

void register_reset_hook(ResetHook hook) { add_once(hooks(), hook); }
void register_wind_down_hook(ResetHook hook) { add_once(wind_down_hooks(), hook); }

void reset_layer() {
    // Both loops walk the live vectors, so a hook must not register another one of its kind:
    // push_back may move the elements away under the iteration.
    for (ResetHook hook : wind_down_hooks()) hook();
    for (ResetHook hook : hooks()) hook();
}

namespace {
std::vector<EndCheck>& checks() {
    static std::vector<EndCheck> list;
    return list;
}
}  // namespace

void register_end_check(EndCheck check) {
    auto& list = checks();
    if (std::find(list.begin(), list.end(), check) == list.end()) list.push_back(check);
}

std::string run_end_checks() {
    std::string out;
    // A check that holds adds "", so an empty result means that none had anything to report.
    for (EndCheck check : checks()) out += check();
    return out;
}

}  // namespace win
