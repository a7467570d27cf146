// fontpkg OUTDIR: writes the sample font package's disks OUTDIR/DISK1 and
// OUTDIR/DISK2.
#include <cstdio>

#include "tools/fontpkg/package.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fontpkg OUTDIR\n");
        return 2;
    }
    if (!kit::fontpkg::WriteSamplePackage(argv[1])) {
        std::fprintf(stderr, "fontpkg: cannot write the package under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
