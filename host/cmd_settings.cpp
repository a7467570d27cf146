// `kit settings`: the printer's settings opened on the kit's default tree as
// the Control Panel opens them (EXTDEVICEMODE with DM_UPDATE | DM_COPY |
// DM_PROMPT), driven by a script; what the script confirms is stored, so a
// following `kit print` prints with it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/printkit/printkit.h"
#include "host/run/run.h"

namespace {

namespace fs = std::filesystem;

const char* kHelp =
    "usage: kit settings --script FILE [OPTIONS]\n"
    "\n"
    "Opens the printer's settings on the kit's default tree as the Control Panel\n"
    "does (the driver's EXTDEVICEMODE with DM_UPDATE | DM_COPY | DM_PROMPT), runs\n"
    "the script of user input on them (the language of kit run --script), and\n"
    "keeps what the script confirms: in WIN.INI on Windows 3.1, in the printer\n"
    "data on 95, where a following `kit print` finds it. Prints the result\n"
    "(IDOK or IDCANCEL) and the WIN.INI keys that changed.\n"
    "\n"
    "options:\n"
    "  --win95 | --win31      the tree's Windows version (default --win95)\n"
    "  --port P               the printer's port (default LPT1:)\n"
    "  --script FILE          user input, one action a line (see kit run --help)\n"
    "  --shots DIR            where the script's `shot NAME` lines write NAME.png\n"
    "  --answer fail|default  a message box the script does not answer: fail (the\n"
    "                         default) or take its default button\n"
    "\n"
    "exit status: as kit run (0 ended with the script done, 1 failed, 2 usage,\n"
    "3 the script ended while the settings still wait for input)\n";

// Returns the usage status, so that a caller can report and leave in one statement.
int usage_error(const std::string& msg) {
    std::fprintf(stderr, "kit settings: %s\n(kit settings --help for the options)\n", msg.c_str());
    return kit::run::kUsage;
}

// WIN.INI as "[section] key" -> value.
std::map<std::string, std::string> read_keys(const fs::path& file) {
    // A file that cannot be opened gives an empty map, the same as an empty file. A key that
    // occurs twice in a section keeps its last value.
    std::map<std::string, std::string> keys;
    std::ifstream in(file, std::ios::binary);
    std::string section, line;
    while (std::getline(in, line)) {
        // Binary mode keeps the CR of each CR LF line end, and getline removes only the LF. Left
        // in place, the CR would become part of every value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Keeps the brackets and drops whatever follows them. A heading without "]" makes find
            // return npos, and npos + 1 is 0, so the section becomes empty.
            section = line.substr(0, line.find(']') + 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line.front() == ';') continue;
        // Splits at the first "=", so a value may contain more of them. Under [windows],
        // "device=A,B,C" is stored as "[windows] device" -> "A,B,C".
        keys[section + " " + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Wraps one run of the driver's entry between two readings of WIN.INI and reports the difference.
// The run's own status is what the command returns.
int run_settings(const std::vector<std::string>& args) {
    bool win31 = false;
    std::string port = "LPT1:", script, shots, answer;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves `i` onto it, so the loop does not see it
        // again. At the end of the list it returns false and leaves `out` alone. `a` still refers
        // to the option afterwards.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--win31") {
            win31 = true;
        } else if (a == "--win95") {
            win31 = false;
        } else if (a == "--port") {
            if (!value(&port) || port.empty()) return usage_error("--port needs a port");
        } else if (a == "--script") {
            if (!value(&script)) return usage_error("--script needs a file");
        } else if (a == "--shots") {
            if (!value(&shots)) return usage_error("--shots needs a directory");
        } else if (a == "--answer") {
            if (!value(&answer) || (answer != "fail" && answer != "default"))
                return usage_error("--answer is fail or default");
        } else {
            return usage_error("unknown option " + a);
        }
    }
    if (script.empty()) return usage_error("--script is needed: the settings wait for the user");

    // The tree as kit run opens it, made first so that only the settings'
    // own changes show.
    std::string error;
    if (!kit::printkit::open_default_tree(kit::kit_home(), win31, "LPT1:", error)) {
        std::fprintf(stderr, "kit settings: %s\n", error.c_str());
        return kit::run::kFailed;
    }
    // The host path of the chosen tree's WIN.INI; the first reading has to come after the tree is
    // opened and before the run.
    const fs::path winIni = fs::path(kit::kit_home()) / (win31 ? "tree-win31" : "tree-win95") / "WINDOWS" / "WIN.INI";
    const auto before = read_keys(winIni);
    // An argument list in the form `kit run` takes: the library and its entry, then the entry's
    // own arguments, then options. "7" is DM_UPDATE (1) | DM_COPY (2) | DM_PROMPT (4).
    std::vector<std::string> run = {"MORVEXA.DRV!ExtDeviceMode", kit::printkit::kDeviceName, port, "7",
                                    "--script", script};
    // Passes the tree choice on, since the run has to work on the same tree whose WIN.INI is
    // compared.
    if (win31) run.push_back("--win31");
    if (!shots.empty()) run.insert(run.end(), {"--shots", shots});
    if (!answer.empty()) run.insert(run.end(), {"--answer", answer});
    const int status = kit::run::main(run, stdout, stderr);
    // Only a usage error skips the comparison. A run that failed or is still waiting for input may
    // have changed keys already, so those are listed too.
    if (status == kit::run::kUsage) return status;

    const auto after = read_keys(winIni);
    std::vector<std::string> changed;
    // Collects new and altered keys with their new value; the loop after it adds the keys that
    // vanished. If device goes from A to B under [windows], the entry is "[windows] device=B".
    // Both maps are sorted, so the order is the same from run to run.
    for (const auto& [key, v] : after) {
        auto it = before.find(key);
        if (it == before.end() || it->second != v) changed.push_back(key + "=" + v);
    }
    for (const auto& [key, v] : before)
        if (after.find(key) == after.end()) changed.push_back(key + " removed");
    // Covers WIN.INI alone. On the Windows 95 tree the settings go to the printer data, so "none"
    // does not mean that nothing was stored.
    std::printf("WIN.INI keys changed:%s\n", changed.empty() ? " none" : "");
    for (const std::string& c : changed) std::printf("  %s\n", c.c_str());
    return status;
}

kit::KitCommand command("settings", "the printer's settings opened and driven by a script; what it confirms is stored",
                        &run_settings);

}  // namespace
