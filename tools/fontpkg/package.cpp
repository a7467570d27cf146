#include "tools/fontpkg/package.h"

#include <fstream>

#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"
#include "tools/szdd/szdd.h"

namespace kit::fontpkg {

namespace {

// One soft font of the package: its download file and, when `pfm`, the
// metrics file the package brings for it (else the installer builds one).
struct FontSource {
    int disk;
    const char* base;  // file name without extension
    const char* face;
    int typeface;      // PCL typeface number of the descriptor
    int height;        // quarter dots
    int pixels;        // the PFM's dfPixHeight
    bool pfm;
    bool compressed;
};

constexpr FontSource kFonts[] = {
    {1, "TR100RPN", "Tms Rmn", 5, 167, 42, true, true},
    {1, "TR120RPN", "Tms Rmn", 5, 200, 50, false, false},
    {2, "HV100RPN", "Helv", 4, 167, 42, true, true},
};

// The directory file: the disks, the family with its screen font line and
// three fonts (one without PFM), and the cartridge block.
constexpr char kDirectoryFile[] =
    "/* Varnock sample font package, two disks */\r\n"
    "PACKAGE\r\n"
    "DRIVE 1 = DISK1.LBL, Disk one\r\n"
    "DRIVE 2 = DISK2.LBL, Disk two\r\n"
    "FAMILY \"Varnock Sample\" {\r\n"
    "  96:96 = Varnock sample screen font, 1:VKSAMPLE.FON\r\n"
    "  \"Tms Rmn 10pt\" = P, 1:TR100RPN.USP, 1:TR100RPN.PFM\r\n"
    "  \"Tms Rmn 12pt\" = P, 1:TR120RPN.USP\r\n"
    "  \"Helv 10pt\" = PL, 2:HV100RPN.USP, 2:HV100RPN.PFM\r\n"
    "}\r\n"
    "CARTRIDGE {\r\n"
    "  \"Sample Cartridge\" = 1:SAMPLE.PCM\r\n"
    "}\r\n";

std::string soft_font(const FontSource& f) {
    test::SoftFontSpec s;
    s.descriptor_size = 64;
    s.baseline = 39;
    s.cell_height = 50;
    s.spacing = 0;
    s.pitch = 120;
    s.height = static_cast<std::uint16_t>(f.height);
    s.typeface = static_cast<std::uint8_t>(f.typeface);
    s.name = f.base;
    s.glyphs = test::rectangle_glyphs('A', 'Z');
    return test::build_soft_font(s);
}

std::string pfm(const char* face, int pixels) {
    test::PfmSpec s;
    s.face = face;
    s.header = {{"dfPixHeight", pixels}, {"dfInternalLeading", 0}, {"dfWeight", 400}, {"dfPitchAndFamily", 0},
                {"dfFirstChar", 32}, {"dfLastChar", 126}};
    return test::build_pfm(s);
}

PackageFile file(int disk, std::string name, std::string bytes, bool compressed) {
    PackageFile f{disk, std::move(name), bytes, bytes, compressed};
    if (compressed) {
        char replaced = 0;
        szdd::packed_name(f.name, &replaced);
        const auto packed = szdd::compress(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), replaced);
        // Stored under its own name: the directory file names it so, and the
        // LZ functions expand it on reading.
        f.bytes.assign(packed.begin(), packed.end());
    }
    return f;
}

}  // namespace

std::vector<PackageFile> SamplePackage() {
    std::vector<PackageFile> files;
    files.push_back(file(1, "DISK1.LBL", "Varnock sample package, disk one\r\n", false));
    files.push_back(file(1, "FINSTALL.DIR", kDirectoryFile, false));
    files.push_back(file(1, "VKSAMPLE.FON", "Varnock sample screen font\r\n", false));
    test::PcmSpec cartridge;
    cartridge.title = "Sample Cartridge";
    cartridge.pfms = {pfm("Sample Gothic", 42)};
    files.push_back(file(1, "SAMPLE.PCM", test::build_pcm(cartridge), false));
    files.push_back(file(2, "DISK2.LBL", "Varnock sample package, disk two\r\n", false));
    for (const FontSource& f : kFonts) {
        const std::string base = f.base;
        files.push_back(file(f.disk, base + ".USP", soft_font(f), f.compressed));
        if (f.pfm) files.push_back(file(f.disk, base + ".PFM", pfm(f.face, f.pixels), f.compressed));
    }
    return files;
}

bool WriteSamplePackage(const std::filesystem::path& out) {
    std::error_code ec;
    for (int disk : {1, 2}) std::filesystem::create_directories(out / ("DISK" + std::to_string(disk)), ec);
    for (const PackageFile& f : SamplePackage()) {
        std::ofstream o(out / ("DISK" + std::to_string(f.disk)) / f.name, std::ios::binary | std::ios::trunc);
        o.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        if (!o) return false;
    }
    return true;
}

}  // namespace kit::fontpkg
