// The `kit` command: print through the driver, read printer data back, run the
// kit's programs in a Windows tree. `./kit` at the repository root builds it.
#include "host/command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {
// A function-local static is built on first use, so commands in other files can register during
// static initialisation, whatever order the files are initialised in.
std::vector<const KitCommand*>& registry() {
    static std::vector<const KitCommand*> list;
    return list;
}
}  // namespace

// Stores the object's address and the caller's string pointers, so a command and its texts must
// live as long as the program.
KitCommand::KitCommand(const char* n, const char* s, CommandMain r) : name(n), summary(s), run(r) {
    registry().push_back(this);
}

const std::vector<const KitCommand*>& commands() {
    auto& list = registry();
    // Registration order across files is not fixed; sorting by name gives the help a steady order.
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return std::strcmp(a->name, b->name) < 0; });
    return list;
}

}  // namespace kit

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kit COMMAND [OPTIONS]\n"
                 "\n"
                 "The KT-9050K printer-driver kit on its own Windows layer.\n"
                 "\n"
                 "commands:\n"
                 "  test                run every test (the ./kit script handles it: installs,\n"
                 "                      builds both configurations and runs CTest)\n");
    // The 19-column name field lines up with the "test" entry typed out above.
    for (const auto* c : kit::commands()) std::fprintf(to, "  %-19s %s\n", c->name, c->summary);
    std::fprintf(to, "\n`kit COMMAND --help` describes a command's options.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        usage(stdout);
        return 0;
    }
    for (const auto* c : kit::commands()) {
        if (cmd == c->name) {
            // Drops the program and command names: `kit render a.prn --quiet` passes {"a.prn",
            // "--quiet"}. The command's result becomes the exit status.
            std::vector<std::string> args(argv + 2, argv + argc);
            return c->run(args);
        }
    }
    std::fprintf(stderr, "kit: unknown command '%s' (see kit --help)\n", cmd.c_str());
    return 2;
}
