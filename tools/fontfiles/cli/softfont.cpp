// softfont: a PCL soft font from a readable source or a font file, with its
// PFM, into a Windows tree (--tree) or a directory (--out).
#include "tools/fontfiles/softfont_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kit::fontfiles::softfont_main(args, stdout, stderr, nullptr);
}
