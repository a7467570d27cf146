// `kit softfont`: a PCL soft font made by the project's soft-font tool and
// installed on the printer's port of the kit's default tree (or of --tree).
#include <cstdio>

#include "host/command.h"
#include "host/printkit/printkit.h"
#include "tools/fontfiles/softfont_tool.h"

namespace {

int run_softfont(const std::vector<std::string>& args) {
    bool win31 = false;
    std::string port = "LPT1";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--win31" || args[i] == "--win95") {
            win31 = args[i] == "--win31";
            continue;
        }
        if (args[i] == "--port" && i + 1 < args.size()) port = args[i + 1];
        rest.push_back(args[i]);
    }
    return kit::fontfiles::softfont_main(rest, stdout, stderr, [&](std::string& error) {
        return kit::printkit::open_default_tree(kit::kit_home(), win31, port, error);
    });
}

kit::KitCommand command("softfont",
                        "make a PCL soft font (from a readable source or a font file) and install it on the "
                        "printer's port (--win31/--win95 tree)",
                        &run_softfont);

}  // namespace
