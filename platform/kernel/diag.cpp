#include "platform/kernel/diag.h"

#include "platform/kernel/reset.h"

namespace win {

namespace {
std::vector<std::string>& notes() {
    static std::vector<std::string> list;
    return list;
}
// A runaway loop of bad calls must not eat the machine's memory.
constexpr std::size_t kMaxNotes = 4096;

void reset_diag() { notes().clear(); }
const ResetRegistration registration(&reset_diag);
}  // namespace

void diag_note(std::string text) {
    auto& list = notes();
    if (list.size() < kMaxNotes) list.push_back(std::move(text));
}

const std::vector<std::string>& diag_notes() { return notes(); }

bool diag_has(const std::string& part) {
    for (const auto& n : notes())
        if (n.find(part) != std::string::npos) return true;
    return false;
}

void diag_clear() { notes().clear(); }

}  // namespace win
