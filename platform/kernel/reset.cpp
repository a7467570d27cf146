#include "platform/kernel/reset.h"

#include <algorithm>
#include <vector>

namespace win {

namespace {
std::vector<ResetHook>& hooks() {
    static std::vector<ResetHook> list;  // built on first use: static initialisers call us
    return list;
}
}  // namespace

void register_reset_hook(ResetHook hook) {
    auto& list = hooks();
    if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

void reset_layer() {
    for (ResetHook hook : hooks()) hook();
}

}  // namespace win
