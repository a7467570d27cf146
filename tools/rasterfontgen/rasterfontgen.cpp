// rasterfontgen OUTDIR: makes the raster-font libraries every tree of the kit
// gets (host/fonts/tree_fonts.h, kRasterFonts) and a C++ source that embeds
// them:
//   OUTDIR/<name>.FON     one NE font library per row, FNT 3.0 images
//   OUTDIR/raster_fonts.cpp
// Each size is the row's TrueType face realized by the layer's engine at
// -(points x resolution / 72) pixels and rasterised into a raster image, so
// the glyphs are FreeType's hinted mono rendering of the free font. A row
// whose source file is not on this machine is left out with a warning; the
// tree then goes without it and says so.
#include "host/fonts/tree_fonts.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/gdi/gdi_font.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/tree.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace win;
using kit::tree_fonts::RasterFont;

// Exits without unwinding, so a failed run leaves the scratch tree behind; make_tree clears it the
// next time.
[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "rasterfontgen: %s\n", why.c_str());
    std::exit(1);
}

// A scratch tree whose font directory holds the DejaVu files.
void make_tree(const fs::path& root) {
    std::error_code ec;
    // Clears what an earlier run left. A directory that does not exist is not an error here.
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    TreeOptions o;
    o.flavour = WindowsFlavour::Win95;
    if (!tree::create(root, o)) die("cannot make a scratch tree at " + root.string());
    for (const auto& f : kit::tree_fonts::kTreeFonts) {
        if (!f.source.starts_with("DejaVu")) continue;
        // The font directory is a DOS path inside the scratch tree; resolve turns it into the host
        // path that the copy needs.
        const dospath::Resolved r = dospath::resolve(fonts::font_directory() + "\\" + std::string(f.dos_name));
        if (r.error != dospath::ERR_NONE) die("cannot place " + std::string(f.dos_name));
        // A failed copy is deliberately not fatal: the face is then absent from the registry,
        // source_face returns null and main skips the row with a warning.
        fs::copy_file(kit::tree_fonts::source_path(f), r.host, fs::copy_options::overwrite_existing, ec);
    }
}

// The registry's face of a row's source file.
const fonts::Face* source_face(const RasterFont& row) {
    // Two steps: the row's source gives the DOS name under which make_tree stored the file, and
    // that name, compared without case, picks the TrueType face. The result points into the
    // registry and is not owned by the caller.
    for (const auto& f : kit::tree_fonts::kTreeFonts)
        if (f.source == row.source)
            for (const fonts::Face& face : fonts::registry().faces)
                if (face.kind == fonts::FaceKind::TrueType && dospath::equal_nocase(face.host.filename().string(), f.dos_name))
                    return &face;
    return nullptr;
}

std::string size_list(const RasterFont& row) {
    // Zeros are unused slots, so 8, 10, 12, 0 gives "8,10,12".
    std::string s;
    for (int p : row.points)
        if (p) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
}

// Builds one FNT image for each point size and packs them into a single library. Any size that
// fails ends the program, so a library is not written with a size missing.
std::vector<BYTE> make_library(const RasterFont& row, const fonts::Face& face) {
    std::vector<std::vector<BYTE>> images;
    for (int points : row.points) {
        if (!points) break;
        LOGFONT lf{};
        // Adding 36, half of 72, rounds to the nearest pixel: 10 points at 96 dpi give (960 + 36)
        // / 72 = 13. The minus sign asks GDI for character height instead of cell height.
        lf.lfHeight = static_cast<INT16>(-((points * row.resolution + 36) / 72));
        lf.lfWeight = static_cast<INT16>(row.weight);
        // lf starts zeroed and the last byte is not copied over, so a long family name is cut but
        // still terminated.
        std::strncpy(lf.lfFaceName, face.family.c_str(), sizeof lf.lfFaceName - 1);
        const std::vector<BYTE> drawn = gdifont::engine_image(lf, row.resolution);
        if (drawn.empty()) die("the engine cannot realize " + face.family);
        FNTHEADER30 h{};
        std::memcpy(&h, drawn.data(), sizeof h);
        std::memset(h.dfCopyright, 0, sizeof h.dfCopyright);
        std::memcpy(h.dfCopyright, row.copyright.data(), std::min(row.copyright.size(), sizeof h.dfCopyright));
        // The nominal size is stored because it cannot be recovered from the rounded pixel height:
        // 13 pixels at 96 dpi are 9.75 points, not 10.
        h.info.dfPoints = static_cast<WORD>(points);
        h.info.dfWeight = static_cast<WORD>(row.weight);
        std::vector<BYTE> image = fontfile::write_fnt(h, row.face, fontfile::fnt_cells(drawn));
        if (image.empty() || !fontfile::check_fnt(image)) die("cannot write " + std::string(row.face) + " " + std::to_string(points));
        images.push_back(std::move(image));
    }
    // The part before the dot; a name without a dot is used whole.
    const std::string module(row.dos_name.substr(0, row.dos_name.find('.')));
    // For a face X at 96 dpi with sizes 8 and 10 this reads "FONTRES 100,96,96 : X 8,10".
    const std::string description = "FONTRES 100," + std::to_string(row.resolution) + "," +
                                    std::to_string(row.resolution) + " : " + std::string(row.face) + " " +
                                    size_list(row);
    return fontfile::write_fon(images, module, description);
}

void write_file(const fs::path& p, const std::string& bytes) {
    const fs::path tmp = p.string() + ".tmp";
    {
        // The inner block destroys the stream, and so closes the file, before it is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) die("cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) die("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) die("usage: rasterfontgen OUTDIR");
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    const fs::path scratch = out / "scratch-tree";
    // Has to run before the loop, since source_face finds a font by the name it was copied under.
    make_tree(scratch);

    std::ostringstream cpp;
    cpp << "// Made by rasterfontgen from host/fonts/tree_fonts.h and the kit's DejaVu files.\n"
           "#include \"host/fonts/tree_fonts.h\"\n\nnamespace kit::tree_fonts {\nnamespace {\n\n";
    // A name's index here is also the number in its array identifier. Skipped rows use up no
    // number: if the second of three rows is missing, the first is k0 and the third k1.
    std::vector<std::string> made;
    for (const RasterFont& row : kit::tree_fonts::kRasterFonts) {
        const fonts::Face* face = source_face(row);
        if (!face) {
            std::fprintf(stderr, "rasterfontgen: warning: %s%s is missing; %s is left out\n",
                         std::string(kit::tree_fonts::kDejaVu).c_str(), std::string(row.source).c_str(),
                         std::string(row.dos_name).c_str());
            continue;
        }
        const std::vector<BYTE> fon = make_library(row, *face);
        write_file(out / std::string(row.dos_name), std::string(fon.begin(), fon.end()));
        const std::string ident = "k" + std::to_string(made.size());
        cpp << "const unsigned char " << ident << "[] = {";
        // Starts a new line before each 24th value; the trailing comma is legal in the
        // initializer.
        for (std::size_t i = 0; i < fon.size(); ++i) cpp << (i % 24 ? "" : "\n") << static_cast<unsigned>(fon[i]) << ',';
        cpp << "\n};\n";
        made.push_back(std::string(row.dos_name));
    }
    // The generated source includes just tree_fonts.h, so that header has to bring in std::array,
    // std::span and std::string_view.
    cpp << "\nstruct File {\n    std::string_view name;\n    std::span<const unsigned char> bytes;\n};\n"
        << "const std::array<File, " << made.size() << "> kFiles = {{\n";
    for (std::size_t i = 0; i < made.size(); ++i) cpp << "    {\"" << made[i] << "\", k" << i << "},\n";
    // The generated lookup compares names exactly, case included, and returns an empty span for a
    // font that was left out.
    cpp << "}};\n\n}  // namespace\n\n"
           "std::span<const unsigned char> raster_file(std::string_view dos_name) {\n"
           "    for (const File& f : kFiles)\n"
           "        if (f.name == dos_name) return f.bytes;\n"
           "    return {};\n}\n\n}  // namespace kit::tree_fonts\n";
    write_file(out / "raster_fonts.cpp", cpp.str());
    fs::remove_all(scratch, ec);
    return 0;
}
