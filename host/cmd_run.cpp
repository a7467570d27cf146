// `kit run`: a program of the kit, or a library's entry, under a script (host/run).
#include <cstdio>

#include "host/command.h"
#include "host/run/run.h"

namespace {
int run_command(const std::vector<std::string>& args) { return kit::run::main(args, stdout, stderr); }
kit::KitCommand command("run", "run a program of the kit, or a library's entry, under a script of user input",
                        &run_command);
}  // namespace
