/*
 * Fills the current Windows tree with fonts: TrueType files copied from the host, raster libraries
 * written from memory, then the face aliases. Each file's DOS path is resolved to a host path
 * first, and its WIN.INI line is written only once the file is in place, so a failed copy adds no
 * [fonts] entry. Missing sources are collected for report_missing and do not make the result
 * false.
 */
#include "host/fonts/tree_fonts.h"

#include "host/reader/printer_fonts.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/tree.h"

#include <filesystem>
#include <fstream>

namespace kit::tree_fonts {
namespace fs = std::filesystem;

// One failed copy or profile write is enough for false, but the loops carry on, so the tree may
// then be partly filled.
bool install(std::vector<std::string>* missing, const fs::path& packages) {
    if (!win::tree::exists()) return false;
    const bool win95 = win::tree::flavour() == win::WindowsFlavour::Win95;
    const std::string dir = win95 ? win::tree::windows_dir() + "\\FONTS" : win::tree::system_dir();
    if (!win::tree::make_directories(dir)) return false;
    bool ok = true;
    for (const TreeFont& f : kTreeFonts) {
        // relative_path drops the leading "/"; joining an absolute path would discard `packages`
        // altogether.
        const fs::path src = packages / fs::path(source_path(f)).relative_path();
        std::error_code ec;
        if (!fs::is_regular_file(src, ec)) {
            if (missing) missing->push_back(src.string());
            continue;
        }
        const std::string dos = dir + "\\" + std::string(f.dos_name);
        const win::dospath::Resolved r = win::dospath::resolve(dos);
        if (r.error != win::dospath::ERR_NONE) {
            ok = false;
            continue;
        }
        fs::copy_file(src, r.host, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ok = false;
            continue;
        }
        // 3.1 names files of the system directory bare; 95 keeps them in FONTS.
        const std::string value(f.dos_name);
        // The call stands before `&& ok`, so an earlier failure does not skip it.
        ok = win::WriteProfileString("fonts", std::string(f.key).c_str(), value.c_str()) && ok;
    }
    for (const RasterFont& f : kRasterFonts) {
        const std::span<const unsigned char> bytes = raster_file(f.dos_name);
        if (bytes.empty()) {
            if (missing) missing->push_back(std::string(f.dos_name) + " (made from " + std::string(kDejaVu) + std::string(f.source) + ")");
            continue;
        }
        const win::dospath::Resolved r = win::dospath::resolve(dir + "\\" + std::string(f.dos_name));
        std::ofstream out;
        if (r.error == win::dospath::ERR_NONE) out.open(r.host, std::ios::binary | std::ios::trunc);
        // When the path did not resolve, the stream was never opened and this write fails, so the
        // one check below covers both cases. Closing before that check flushes the data, which
        // brings out late errors such as a full disk.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            ok = false;
            continue;
        }
        const std::string value(f.dos_name);
        ok = win::WriteProfileString("fonts", std::string(f.key).c_str(), value.c_str()) && ok;
    }
    for (const auto& a : kit::printer_fonts::kFaceAliases)
        ok = win::WriteProfileString("FontSubstitutes", std::string(a.alias).c_str(), std::string(a.face).c_str()) &&
             ok;
    return ok;
}

void report_missing(const std::vector<std::string>& missing, std::FILE* to) {
    for (const std::string& m : missing) std::fprintf(to, "kit: font file %s is missing; its font is left out\n", m.c_str());
}

}  // namespace kit::tree_fonts
