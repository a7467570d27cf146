/*
 * Collects diagnostic notes and debugger output in two separate in-memory lists, which stay
 * readable until a reset empties both; diag_clear empties only the notes.
 */
#include "platform/kernel/diag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/reset.h"

namespace win {

namespace {
std::vector<std::string>& notes() {
    static std::vector<std::string> list;
    return list;
}
// A runaway loop of bad calls must not eat the machine's memory.
constexpr std::size_t kMaxNotes = 4096;

std::vector<std::string>& debug_texts() {
    static std::vector<std::string> list;
    return list;
}

void reset_diag() {
    notes().clear();
    debug_texts().clear();
}
const ResetRegistration registration(&reset_diag);
}  // namespace

void diag_note(std::string text) {
    // Once the list is full new notes are dropped, so the earliest ones survive.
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

void OutputDebugString(LPCSTR text) {
    if (text == nullptr) return;
    auto& list = debug_texts();
    if (list.size() < kMaxNotes) list.emplace_back(text);
    // The environment is read once, at the first call with a text; changing the variable later has
    // no effect.
    static const bool echo = [] {
        const char* v = std::getenv("KIT_DEBUG_OUTPUT");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    if (echo) std::fputs(text, stderr);
}

const std::vector<std::string>& debug_output() { return debug_texts(); }

}  // namespace win
