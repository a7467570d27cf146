// kit_iccgen OUTDIR: writes the kit's colour profiles into OUTDIR/COLOR and the
// monitor primaries file into OUTDIR (both stand in the system directory).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/iccgen/icc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_iccgen OUTDIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    std::error_code ec;
    // An error here is not tested: a missing directory shows up when the first profile cannot be
    // opened.
    fs::create_directories(out / "COLOR", ec);
    // Writes under a temporary name in the same directory and renames it, so a reader never sees a
    // half-written file at the final path.
    auto write = [](const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        const fs::path tmp = p.string() + ".tmp";
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the test because buffered bytes may fail only on the flush, and the rename
        // needs the complete file.
        f.close();
        if (!f) return false;
        std::error_code e;
        fs::rename(tmp, p, e);
        return !e;
    };
    // The first failure ends the run; profiles already renamed stay in place.
    for (const auto& kp : kit::icc::KitProfiles()) {
        kit::icc::Lut8Profile p;
        p.description = kp.description;
        p.copyright = "Colour profile of the KT-9050K printer-driver kit; free to copy with the kit.";
        kit::icc::BuildTables(kp.model, p);
        if (!write(out / "COLOR" / kp.file, kit::icc::WriteProfile(p))) {
            std::fprintf(stderr, "kit_iccgen: cannot write %s\n", kp.file);
            return 1;
        }
    }
    if (!write(out / "tintarpp.dat", kit::icc::DefaultPrimariesFile())) {
        std::fprintf(stderr, "kit_iccgen: cannot write tintarpp.dat\n");
        return 1;
    }
    return 0;
}
