// The printer's resident fonts: one row per resident font id 1-72, the face
// its metrics carry and the free font file the reader draws it with, so the
// widths the driver's metrics give (generated from the same files) are the
// widths the page shows. Plain constants, no layer headers: the metrics
// generator, the reader and the capture all read this table.
//
// Face names are the kit's own. Rows of one typeface differ only in weight,
// style and, where the design has a narrow cut, the file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kit::printer_fonts {

enum class Spacing : std::uint8_t { Proportional, Fixed };

struct ResidentFont {
    int id;                    // the PFM resource id
    int typeface;              // PCL typeface number
    int weight;                // PCL stroke weight (-7..7)
    int style;                 // PCL style: 0 upright, 1 italic, 4 condensed, 5 condensed italic
    Spacing spacing;
    std::string_view symbol_set;  // "19U", "19M", "579L", "0O", "1O", "0N"
    int fixed_height_x100;     // the template's fixed height in hundredths of a point, 0 scalable
    int fixed_pitch_x100;      // the template's fixed pitch in hundredths, 0 none
    std::string_view face;     // the face name the font's metrics carry
    std::string_view file;     // the free font file it is drawn with
    int units_per_em;          // of that file
};

// Package directories of the files.
constexpr std::string_view kUrwDir = "/usr/share/fonts/opentype/urw-base35/";
constexpr std::string_view kLiberationDir = "/usr/share/fonts/truetype/liberation/";
constexpr std::string_view kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// Directory of a row's file: URW files end in .otf, the others name their family.
constexpr std::string_view file_directory(std::string_view file) {
    if (file.ends_with(".otf")) return kUrwDir;
    if (file.starts_with("Liberation")) return kLiberationDir;
    return kDejaVuDir;
}

using S = Spacing;
constexpr std::array<ResidentFont, 72> kResidentFonts = {{
    {1, 4143, -3, 0, S::Proportional, "19U", 0, 0, "Kelvar", "URWGothic-Book.otf", 1000},
    {2, 4143, 2, 0, S::Proportional, "19U", 0, 0, "Kelvar", "URWGothic-Demi.otf", 1000},
    {3, 4143, -3, 1, S::Proportional, "19U", 0, 0, "Kelvar", "URWGothic-BookOblique.otf", 1000},
    {4, 4143, 2, 1, S::Proportional, "19U", 0, 0, "Kelvar", "URWGothic-DemiOblique.otf", 1000},
    {5, 4101, 0, 0, S::Proportional, "19U", 0, 0, "Serano", "NimbusRoman-Regular.otf", 1000},
    {6, 4101, 3, 0, S::Proportional, "19U", 0, 0, "Serano", "NimbusRoman-Bold.otf", 1000},
    {7, 4101, 0, 1, S::Proportional, "19U", 0, 0, "Serano", "NimbusRoman-Italic.otf", 1000},
    {8, 4101, 3, 1, S::Proportional, "19U", 0, 0, "Serano", "NimbusRoman-BoldItalic.otf", 1000},
    {9, 4148, 0, 0, S::Proportional, "19U", 0, 0, "Unova", "NimbusSans-Regular.otf", 1000},
    {10, 4148, 3, 0, S::Proportional, "19U", 0, 0, "Unova", "NimbusSans-Bold.otf", 1000},
    {11, 4148, 0, 1, S::Proportional, "19U", 0, 0, "Unova", "NimbusSans-Italic.otf", 1000},
    {12, 4148, 3, 1, S::Proportional, "19U", 0, 0, "Unova", "NimbusSans-BoldItalic.otf", 1000},
    {13, 4099, 0, 0, S::Fixed, "19U", 0, 0, "Typewrite", "NimbusMonoPS-Regular.otf", 1000},
    {14, 4099, 3, 0, S::Fixed, "19U", 0, 0, "Typewrite", "NimbusMonoPS-Bold.otf", 1000},
    {15, 4099, 0, 1, S::Fixed, "19U", 0, 0, "Typewrite", "NimbusMonoPS-Italic.otf", 1000},
    {16, 4099, 3, 1, S::Fixed, "19U", 0, 0, "Typewrite", "NimbusMonoPS-BoldItalic.otf", 1000},
    {17, 155, 0, 0, S::Proportional, "19U", 0, 0, "Scholia", "C059-Roman.otf", 1000},
    {18, 155, 3, 0, S::Proportional, "19U", 0, 0, "Scholia", "C059-Bold.otf", 1000},
    {19, 155, 0, 1, S::Proportional, "19U", 0, 0, "Scholia", "C059-Italic.otf", 1000},
    {20, 155, 3, 1, S::Proportional, "19U", 0, 0, "Scholia", "C059-BdIta.otf", 1000},
    {21, 159, 0, 1, S::Proportional, "19U", 0, 0, "Calligra", "Z003-MediumItalic.otf", 1000},
    {22, 157, 0, 0, S::Proportional, "19U", 0, 0, "Palina", "P052-Roman.otf", 1000},
    {23, 157, 3, 0, S::Proportional, "19U", 0, 0, "Palina", "P052-Bold.otf", 1000},
    {24, 157, 0, 1, S::Proportional, "19U", 0, 0, "Palina", "P052-Italic.otf", 1000},
    {25, 157, 3, 1, S::Proportional, "19U", 0, 0, "Palina", "P052-BoldItalic.otf", 1000},
    {26, 158, 0, 0, S::Proportional, "19U", 0, 0, "Bookhand", "URWBookman-Light.otf", 1000},
    {27, 158, 3, 0, S::Proportional, "19U", 0, 0, "Bookhand", "URWBookman-Demi.otf", 1000},
    {28, 158, 0, 1, S::Proportional, "19U", 0, 0, "Bookhand", "URWBookman-LightItalic.otf", 1000},
    {29, 158, 3, 1, S::Proportional, "19U", 0, 0, "Bookhand", "URWBookman-DemiItalic.otf", 1000},
    {30, 4362, 1, 0, S::Proportional, "19U", 0, 0, "Albren", "DejaVuSans.ttf", 2048},
    {31, 4362, 4, 0, S::Proportional, "19U", 0, 0, "Albren", "DejaVuSans-Bold.ttf", 2048},
    {32, 4168, 0, 0, S::Proportional, "19U", 0, 0, "Garnet", "DejaVuSerif.ttf", 2048},
    {33, 4168, 3, 0, S::Proportional, "19U", 0, 0, "Garnet", "DejaVuSerif-Bold.ttf", 2048},
    {34, 4168, 0, 1, S::Proportional, "19U", 0, 0, "Garnet", "DejaVuSerif-Italic.ttf", 2048},
    {35, 4140, 3, 4, S::Proportional, "19U", 0, 0, "Crescent Script", "Z003-MediumItalic.otf", 1000},
    {36, 4116, 0, 1, S::Proportional, "19U", 0, 0, "Marisol", "Z003-MediumItalic.otf", 1000},
    {37, 4197, 0, 0, S::Proportional, "19U", 0, 0, "Omara", "DejaVuSansCondensed.ttf", 2048},
    {38, 4197, 3, 0, S::Proportional, "19U", 0, 0, "Omara", "DejaVuSansCondensed-Bold.ttf", 2048},
    {39, 4197, 0, 1, S::Proportional, "19U", 0, 0, "Omara", "DejaVuSansCondensed-Oblique.ttf", 2048},
    {40, 4197, 3, 1, S::Proportional, "19U", 0, 0, "Omara", "DejaVuSansCondensed-BoldOblique.ttf", 2048},
    {41, 4102, 0, 0, S::Fixed, "19U", 0, 0, "Gothica Mono", "DejaVuSansMono.ttf", 2048},
    {42, 4102, 3, 0, S::Fixed, "19U", 0, 0, "Gothica Mono", "DejaVuSansMono-Bold.ttf", 2048},
    {43, 4102, 0, 1, S::Fixed, "19U", 0, 0, "Gothica Mono", "DejaVuSansMono-Oblique.ttf", 2048},
    {44, 4297, 0, 0, S::Proportional, "19U", 0, 0, "Albion", "LiberationSansNarrow-Regular.ttf", 2048},
    {45, 4113, 0, 0, S::Proportional, "19U", 0, 0, "Clarion", "DejaVuSerifCondensed.ttf", 2048},
    {46, 4113, 3, 0, S::Proportional, "19U", 0, 0, "Clarion", "DejaVuSerifCondensed-Bold.ttf", 2048},
    {47, 4113, 0, 1, S::Proportional, "19U", 0, 0, "Clarion", "DejaVuSerifCondensed-Italic.ttf", 2048},
    {48, 4113, 3, 1, S::Proportional, "19U", 0, 0, "Clarion", "DejaVuSerifCondensed-BoldItalic.ttf", 2048},
    {49, 4148, 0, 4, S::Proportional, "19U", 0, 0, "Unova", "NimbusSansNarrow-Regular.otf", 1000},
    {50, 4148, 3, 4, S::Proportional, "19U", 0, 0, "Unova", "NimbusSansNarrow-Bold.otf", 1000},
    {51, 4148, 0, 5, S::Proportional, "19U", 0, 0, "Unova", "NimbusSansNarrow-Oblique.otf", 1000},
    {52, 4148, 3, 5, S::Proportional, "19U", 0, 0, "Unova", "NimbusSansNarrow-BoldOblique.otf", 1000},
    {53, 16602, 0, 0, S::Proportional, "19U", 0, 0, "Arvel", "LiberationSans-Regular.ttf", 2048},
    {54, 16602, 3, 0, S::Proportional, "19U", 0, 0, "Arvel", "LiberationSans-Bold.ttf", 2048},
    {55, 16602, 0, 1, S::Proportional, "19U", 0, 0, "Arvel", "LiberationSans-Italic.ttf", 2048},
    {56, 16602, 3, 1, S::Proportional, "19U", 0, 0, "Arvel", "LiberationSans-BoldItalic.ttf", 2048},
    {57, 16901, 0, 0, S::Proportional, "19U", 0, 0, "Timbrel", "LiberationSerif-Regular.ttf", 2048},
    {58, 16901, 3, 0, S::Proportional, "19U", 0, 0, "Timbrel", "LiberationSerif-Bold.ttf", 2048},
    {59, 16901, 0, 1, S::Proportional, "19U", 0, 0, "Timbrel", "LiberationSerif-Italic.ttf", 2048},
    {60, 16901, 3, 1, S::Proportional, "19U", 0, 0, "Timbrel", "LiberationSerif-BoldItalic.ttf", 2048},
    {61, 16686, 0, 0, S::Proportional, "19M", 0, 0, "Symbolix", "StandardSymbolsPS.otf", 1000},
    {62, 31402, 0, 0, S::Proportional, "579L", 0, 0, "Dingwell", "D050000L.otf", 1000},
    {63, 104, 0, 0, S::Fixed, "0O", 1200, 1000, "Ledger", "NimbusMonoPS-Regular.otf", 1000},
    {64, 110, 0, 0, S::Fixed, "1O", 1200, 1000, "Ledger Alt", "DejaVuSansMono.ttf", 2048},
    {65, 134, 3, 0, S::Proportional, "19U", 0, 0, "Tessera", "NimbusSans-Bold.otf", 1000},
    {66, 132, 3, 0, S::Proportional, "19U", 0, 0, "Robusta", "NimbusRoman-Bold.otf", 1000},
    {67, 133, 5, 0, S::Proportional, "19U", 0, 0, "Brava", "URWBookman-Demi.otf", 1000},
    {68, 135, 0, 0, S::Proportional, "19U", 0, 0, "Centra", "C059-Roman.otf", 1000},
    {69, 130, 0, 0, S::Fixed, "0N", 850, 1666, "Linewriter", "LiberationMono-Regular.ttf", 2048},
    {70, 130, 0, 1, S::Fixed, "0N", 850, 1666, "Linewriter", "LiberationMono-Italic.ttf", 2048},
    {71, 130, 3, 0, S::Fixed, "0N", 850, 1666, "Linewriter", "LiberationMono-Bold.ttf", 2048},
    {72, 130, 3, 1, S::Fixed, "0N", 850, 1666, "Linewriter", "LiberationMono-BoldItalic.ttf", 2048},
}};

// The row of a resident font id, or nullptr.
constexpr const ResidentFont* resident_font(int id) {
    for (const auto& r : kResidentFonts)
        if (r.id == id) return &r;
    return nullptr;
}

// The faces Windows 3.1 and 95 applications commonly ask for by name, and the
// free face of the tree that stands in for each (WIN.INI [FontSubstitutes]).
// The driver's face substitution table takes the requested names from here.
struct FaceAlias {
    std::string_view alias;
    std::string_view face;
};
constexpr std::array<FaceAlias, 6> kFaceAliases = {{
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
}};

}  // namespace kit::printer_fonts
