// The soft-font tool: a PCL bitmap soft font made from a readable source or
// from a font file FreeType reads (a TrueType face rendered at a size, or a
// bitmap face at one of its sizes), with the PFM the driver reads for it, put
// into a Windows tree with the keys of the printer's section that name it.
//
// Readable source, one item a line ('#' starts a comment line):
//   face Test Bitmap                 the PFM's face name
//   set cell_height=14 baseline=11   descriptor fields (names as in SoftFontSpec)
//   char 65 left=0 top=11 advance=9  a character, its rows follow: '#' ink, '.' none
//   ..##..
//   compound 200 65 66               a class-4 compound character of these codes
// The character's width is its longest row, its height the number of rows;
// `advance` is in dots (delta X in quarter dots is 4 times it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/fontfiles/pcl_softfont.h"

namespace kit::fontfiles {

struct SoftFont {
    SoftFontSpec spec;
    std::string face = "Soft Font";
    std::uint8_t family = 0x10;  // FF_ROMAN; the pitch bit is the writer's
    bool scalable = false;       // the PFM's scale range differs (etmMinScale != etmMaxScale)
};

// The two files of an installed soft font.
struct SoftFontFiles {
    std::string download;  // the PCL download file
    std::string pfm;
};

// Printer memory the font takes: dfPixHeight x ((sum of widths + 7) / 8) + 63,
// what the PFM's DRIVERINFO carries.
std::uint32_t soft_font_memory(const SoftFontSpec& spec);

// Both files of a font.
SoftFontFiles soft_font_files(const SoftFont& font);
std::string soft_font_pfm(const SoftFont& font);

// A font from the readable source; false with a message naming the line.
bool soft_font_from_source(const std::string& text, SoftFont& out, std::string& error);

// A font from a file FreeType reads: a scalable face at `points` and
// `resolution`, a bitmap face at its size nearest that height; the codes
// first..last as the face maps them (Unicode = code; a bitmap face its own
// codes), rendered mono.
struct FaceRequest {
    std::string path;
    int face_index = 0;
    double points = 12;
    int resolution = 300;
    int first = 32, last = 126;
    int header_format = 0;  // 0, or 20 (the resolution in the descriptor)
};
bool soft_font_from_face(const FaceRequest& request, SoftFont& out, std::string& error);

// Puts the files into the current Windows tree (directory `dos_dir`, names
// <stem>.SFP and <stem>.PFM) and names them in the printer's section of
// WIN.INI ("MORVEXA,<port>" without the colon): SoftFont<id> and the count
// SoftFonts. id 0 takes the lowest number not in use. Returns the id, 0 with
// a message.
struct Installed {
    int id = 0;
    std::string download_path, pfm_path;  // DOS paths
};
bool install_soft_font(const SoftFontFiles& files, const std::string& port, const std::string& stem,
                       const std::string& dos_dir, int id, Installed& out, std::string& error);

// The command line: `softfont [--tree DIR] [--port P] [--id N] [--name STEM]
// [--dir DOSDIR] (--source FILE | --face FILE [--index K] [--points P] [--dpi R]
// [--codes A-B] [--format 0|20]) [--face-name NAME] [--out DIR]`. With --out the
// two files are written there and no tree is touched; otherwise the tree is
// --tree (its C: directory), or what `open_tree` opens when given (the kit's
// default tree). 0 on success.
using TreeOpener = std::function<bool(std::string& error)>;
int softfont_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const TreeOpener& open_tree);

}  // namespace kit::fontfiles
