// `kit run`: starts a program of a Windows tree by its file name, or calls a
// library's entry as its caller would, feeds it a script of user input (the
// language of `kit shot --script`, platform/dialog/shot.h), and reports what a
// user would have seen: message boxes and their answers, files written,
// programs started, help asked for, pictures taken.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/types.h"

namespace kit::run {

// Exit statuses.
constexpr int kEnded = 0;         // the program ended (or the entry returned) with the script done
constexpr int kFailed = 1;        // it could not start, the script failed, or a box had no answer
constexpr int kUsage = 2;         // bad options or a script line that cannot be read
constexpr int kStillWaiting = 3;  // the script ended while the program still waited for input

extern const char* const kHelp;

// `kit run ARGS...` (the words after "run"): the report on `out`, errors and
// the window tree on `err`. Returns one of the statuses above.
int main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// Writes a top-level window, repainted whole with its frame, as a PNG (a
// temporary file renamed over). False with a message.
bool write_window_png(win::HWND window, int scale, const std::filesystem::path& file, std::string* error);

// The window tree (every top-level window, or `top`'s with its descendants)
// followed by the message boxes and other questions still waiting for an
// answer (over that window), with their texts and buttons: what the user
// sees when a run stops.
std::string dump_windows(win::HWND top = 0);
// How a run ends whose script leaves a question waiting for an answer, said
// the same by every command that runs a script: "WHAT waits for an answer to
// the message box "Caption": "text" [OK], which the script does not give".
// Empty when none waits.
std::string left_unanswered(const std::string& what);

// Makes the directory the pictures go to and checks that they can be
// written there; false with the reason.
bool prepare_shots_dir(const std::filesystem::path& dir, std::string* error);

// ---- Library entries ----
// A library's entry is called through a caller that knows its arguments: what
// its callers pass for the ones the command line omits, how text and numbers
// of the command line become its arguments, and what its result means. A
// caller registers itself from a static in its own file of host/run:
//
//     kit::run::EntryCaller reg{"FELDRANO", "InstallSoftFont", "[PORT]", &call_install_soft_font};
struct EntryCall {
    win::HINSTANCE library = 0;
    win::HWND owner = 0;            // the small owner window, the entry's first argument
    std::vector<std::string> args;  // the command line's words after MODULE!Export
};
// Calls the entry; *result is what it returned, said plainly. False with
// *error for arguments it cannot take (nothing is called then).
using CallEntry = bool (*)(const EntryCall& call, std::string* result, std::string* error);

struct EntryCaller {
    const char* link;         // the module's code link ("MORVEXA"), compared case-blind
    const char* export_name;  // the export's name, compared case-blind
    const char* args_help;    // the command-line words it takes, for --help and errors
    CallEntry call;
    EntryCaller(const char* link, const char* export_name, const char* args_help, CallEntry call);
};
const EntryCaller* find_entry_caller(std::string_view link, std::string_view export_name);
const std::vector<const EntryCaller*>& entry_callers();

// Helpers for callers: a decimal number in [lo, hi], false when it is not one.
bool parse_number(const std::string& text, long lo, long hi, long* out);

}  // namespace kit::run
