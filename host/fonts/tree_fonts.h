// The fonts every tree of the kit gets: the free TrueType files of the
// packages `./kit` installs, copied into the tree's font directory under 8.3
// names, with their WIN.INI [fonts] lines and the [FontSubstitutes] aliases
// of the faces applications commonly ask for; and the raster fonts of
// Windows' own faces (MS Sans Serif, Courier, Small Fonts, System, Fixedsys),
// which the build makes from the DejaVu files (tools/rasterfontgen).
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit::tree_fonts {

struct TreeFont {
    std::string_view dos_name;  // in the font directory
    std::string_view source;    // the package's file
    std::string_view key;       // the WIN.INI [fonts] key
};

constexpr std::string_view kLib = "/usr/share/fonts/truetype/liberation/";
constexpr std::string_view kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Sources are relative to the directory the row's family lives in (kLib for
// Liberation*, kDejaVu for DejaVu*).
constexpr std::array<TreeFont, 22> kTreeFonts = {{
    {"LIBSANS.TTF", "LiberationSans-Regular.ttf", "Liberation Sans (TrueType)"},
    {"LIBSANSB.TTF", "LiberationSans-Bold.ttf", "Liberation Sans Bold (TrueType)"},
    {"LIBSANSI.TTF", "LiberationSans-Italic.ttf", "Liberation Sans Italic (TrueType)"},
    {"LIBSANSZ.TTF", "LiberationSans-BoldItalic.ttf", "Liberation Sans Bold Italic (TrueType)"},
    {"LIBSERF.TTF", "LiberationSerif-Regular.ttf", "Liberation Serif (TrueType)"},
    {"LIBSERFB.TTF", "LiberationSerif-Bold.ttf", "Liberation Serif Bold (TrueType)"},
    {"LIBSERFI.TTF", "LiberationSerif-Italic.ttf", "Liberation Serif Italic (TrueType)"},
    {"LIBSERFZ.TTF", "LiberationSerif-BoldItalic.ttf", "Liberation Serif Bold Italic (TrueType)"},
    {"LIBMONO.TTF", "LiberationMono-Regular.ttf", "Liberation Mono (TrueType)"},
    {"LIBMONOB.TTF", "LiberationMono-Bold.ttf", "Liberation Mono Bold (TrueType)"},
    {"LIBMONOI.TTF", "LiberationMono-Italic.ttf", "Liberation Mono Italic (TrueType)"},
    {"LIBMONOZ.TTF", "LiberationMono-BoldItalic.ttf", "Liberation Mono Bold Italic (TrueType)"},
    {"LIBNARR.TTF", "LiberationSansNarrow-Regular.ttf", "Liberation Sans Narrow (TrueType)"},
    {"LIBNARRB.TTF", "LiberationSansNarrow-Bold.ttf", "Liberation Sans Narrow Bold (TrueType)"},
    {"LIBNARRI.TTF", "LiberationSansNarrow-Italic.ttf", "Liberation Sans Narrow Italic (TrueType)"},
    {"LIBNARRZ.TTF", "LiberationSansNarrow-BoldItalic.ttf", "Liberation Sans Narrow Bold Italic (TrueType)"},
    {"DJVSANS.TTF", "DejaVuSans.ttf", "DejaVu Sans (TrueType)"},
    {"DJVSANSB.TTF", "DejaVuSans-Bold.ttf", "DejaVu Sans Bold (TrueType)"},
    {"DJVMONO.TTF", "DejaVuSansMono.ttf", "DejaVu Sans Mono (TrueType)"},
    {"DJVMONOB.TTF", "DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono Bold (TrueType)"},
    {"DJVSERF.TTF", "DejaVuSerif.ttf", "DejaVu Serif (TrueType)"},
    {"DJVSERFB.TTF", "DejaVuSerif-Bold.ttf", "DejaVu Serif Bold (TrueType)"},
}};

inline std::string source_path(const TreeFont& f) {
    return std::string(f.source.starts_with("DejaVu") ? kDejaVu : kLib) + std::string(f.source);
}

// One raster-font library: the face at each of its point sizes, drawn from a
// TrueType face of the tree at one resolution.
struct RasterFont {
    std::string_view dos_name;     // in the font directory
    std::string_view key;          // the WIN.INI [fonts] key
    std::string_view face;         // the face name the images carry
    std::string_view source;       // kTreeFonts' file whose face is rasterised
    int weight = 400;
    int resolution = 96;
    std::array<int, 6> points{};   // the sizes, 0 after the last
    std::string_view copyright;    // the source font's notice, kept with the images
};

constexpr std::string_view kDejaVuNotice = "Copyright (c) 2003 by Bitstream, Inc.; DejaVu changes";

constexpr std::array<RasterFont, 6> kRasterFonts = {{
    {"SSERIFE.FON", "MS Sans Serif 8,10,12 (VGA res)", "MS Sans Serif", "DejaVuSans.ttf", 400, 96, {8, 10, 12},
     kDejaVuNotice},
    {"SSERIFF.FON", "MS Sans Serif 8,10,12 (8514/a res)", "MS Sans Serif", "DejaVuSans.ttf", 400, 120, {8, 10, 12},
     kDejaVuNotice},
    {"COURE.FON", "Courier 10,12,15 (VGA res)", "Courier", "DejaVuSansMono.ttf", 400, 96, {10, 12, 15},
     kDejaVuNotice},
    {"SMALLE.FON", "Small Fonts (VGA res)", "Small Fonts", "DejaVuSans.ttf", 400, 96, {2, 3, 4, 5, 6, 7},
     kDejaVuNotice},
    {"VGASYS.FON", "System (VGA res)", "System", "DejaVuSans-Bold.ttf", 700, 96, {10}, kDejaVuNotice},
    {"VGAFIX.FON", "Fixedsys (VGA res)", "Fixedsys", "DejaVuSansMono.ttf", 400, 96, {9}, kDejaVuNotice},
}};

// The library the build made for a row; empty when its source font was
// missing from the build machine.
std::span<const unsigned char> raster_file(std::string_view dos_name);

// Copies the files into the current tree's font directory (no links: a link
// out of the tree is refused by the layer) and writes their WIN.INI lines and
// the aliases, and writes the raster libraries beside them with their
// [fonts] lines. Files the packages did not provide are left out; their
// package paths are added to `missing`. The packages' paths are taken under
// `packages` (the host's root, unless a test stands in for the host). False
// when the tree could not be written at all.
bool install(std::vector<std::string>* missing = nullptr, const std::filesystem::path& packages = "/");

// Tells the user which files `install` left out, one line each.
void report_missing(const std::vector<std::string>& missing, std::FILE* to = stderr);

}  // namespace kit::tree_fonts
