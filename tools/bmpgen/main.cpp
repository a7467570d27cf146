// kit_bmpgen OUTDIR [SHEET.png]: writes the pictures of MORVEXPX as OUTDIR/<id>.bmp
// and the BITMAP lines of its resource script as OUTDIR/morvexpx_bitmaps.rc;
// with a second argument also a contact sheet of all pictures for review.
#include "host/png/png.h"
#include "tools/bmpgen/bmpgen.h"

#include <cstdio>
#include <filesystem>
#include <string>

using kit::bmpgen::write_file;

// The work runs in a fixed order: the bitmaps, the resource lines, then the optional sheet. The
// first failure ends the run with 1, and files written before it stay in OUTDIR; a wrong argument
// count gives 2.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kit_bmpgen OUTDIR [SHEET.png]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    using namespace kit::bmpgen;
    const fs::path out = argv[1];
    std::error_code ec;
    // Passing ec makes a file system error come back as a value, not as an exception outside the
    // try block. A folder that could not be made shows up at the first write_file().
    fs::create_directories(out, ec);
    const auto& pictures = morvexpx_pictures();
    try {
        for (const Picture& p : pictures) {
            const auto bytes = bmp_file(draw(p));
            // The 14 bytes are the BMP file header in front of the DIB. The check ties the drawn
            // picture to the width, height and depth of its table row.
            if (bytes.size() != 14 + dib_size(p.width, p.height, p.bits)) {
                std::fprintf(stderr, "kit_bmpgen: %u has the wrong size\n", p.id);
                return 1;
            }
            const fs::path file = out / (std::to_string(p.id) + ".bmp");
            if (!write_file(file.string(), bytes.data(), bytes.size())) {
                std::fprintf(stderr, "kit_bmpgen: cannot write %s\n", file.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kit_bmpgen: %s\n", e.what());
        return 1;
    }
    const std::string lines = rc_lines(pictures);
    if (!write_file((out / "morvexpx_bitmaps.rc").string(), lines.data(), lines.size())) {
        std::fprintf(stderr, "kit_bmpgen: cannot write the BITMAP lines\n");
        return 1;
    }
    // contact_sheet() draws the pictures again from the table and does not read the files back.
    if (argc == 3) {
        std::string error;
        if (!kit::png::write(argv[2], contact_sheet(pictures), error)) {
            std::fprintf(stderr, "kit_bmpgen: cannot write the contact sheet: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
