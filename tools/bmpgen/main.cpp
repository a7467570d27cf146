// kit_bmpgen OUTDIR [SHEET.png]: writes the pictures of MORVEXPX as OUTDIR/<id>.bmp
// and the BITMAP lines of its resource script as OUTDIR/morvexpx_bitmaps.rc;
// with a second argument also a contact sheet of all pictures for review.
#include "tools/bmpgen/bmpgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Through a temporary name, so a failed run leaves no half-written file.
bool write(const std::filesystem::path& p, const void* data, std::size_t size) {
    const std::filesystem::path tmp = p.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kit_bmpgen OUTDIR [SHEET.png]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    using namespace kit::bmpgen;
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    const auto& pictures = morvexpx_pictures();
    try {
        for (const Picture& p : pictures) {
            const auto bytes = bmp_file(draw(p));
            if (bytes.size() != 14 + dib_size(p.width, p.height, p.bits)) {
                std::fprintf(stderr, "kit_bmpgen: %u has the wrong size\n", p.id);
                return 1;
            }
            const fs::path file = out / (std::to_string(p.id) + ".bmp");
            if (!write(file, bytes.data(), bytes.size())) {
                std::fprintf(stderr, "kit_bmpgen: cannot write %s\n", file.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kit_bmpgen: %s\n", e.what());
        return 1;
    }
    const std::string lines = rc_lines(pictures);
    if (!write(out / "morvexpx_bitmaps.rc", lines.data(), lines.size())) {
        std::fprintf(stderr, "kit_bmpgen: cannot write the BITMAP lines\n");
        return 1;
    }
    if (argc == 3) {
        const auto png = contact_sheet_png(pictures);
        if (png.empty() || !write(argv[2], png.data(), png.size())) {
            std::fprintf(stderr, "kit_bmpgen: cannot write the contact sheet\n");
            return 1;
        }
    }
    return 0;
}
