// Subcommands of the `kit` program. Each lives in a file of its own and
// registers itself with a static KitCommand, so adding one touches no other file.
#pragma once

#include <string>
#include <vector>

namespace kit {

using CommandMain = int (*)(const std::vector<std::string>& args);

struct KitCommand {
    const char* name;
    const char* summary;  // one line for `kit --help`
    CommandMain run;
    KitCommand(const char* name, const char* summary, CommandMain run);
};

const std::vector<const KitCommand*>& commands();

// Where the kit keeps its own state (the default Windows tree): $KIT_HOME, else
// ./.kit under the directory the command runs in.
std::string kit_home();

}  // namespace kit
