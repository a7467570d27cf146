// The face tables' contents. Each alias group gathers, for one design, the
// resident face (or faces) of the printer and the faces applications of
// Windows 3.1 and 95 ask for that share its design and widths closely enough
// that one may print for the other: the Windows raster and TrueType faces,
// the free faces of the kit's font packages and their common older names.
#include "driver/fonts/facetables.h"

#include <cstring>

namespace morvexa {

namespace {
// Holds two constant tables of typeface names and packs the first, the alias rows, into one flat
// byte block for callers that read raw bytes. The rows are the single source: the block's size is
// summed from them at compile time, and the constructor writes the same rows in the same order at
// run time. The size sum and the constructor each spell out the row layout, so a change to one
// must be made in the other. The substitution pairs stay out of the block and are read only as an
// array.
constexpr std::uint8_t R = kFamilyRoman, W = kFamilySwiss, M = kFamilyModern, S = kFamilyScript;
}

// Rows of a group share one family and stand together, with group numbers running from 1 to 22.
// The row count is fixed by kFaceAliasCount, so a new row needs that constant raised too: too many
// rows fail to compile, but too few compile and leave default rows at the end, which the packed
// block would then carry as well.
constexpr std::array<FaceAliasEntry, kFaceAliasCount> kFaceAliases = {{
    // 1: transitional roman
    {R, 1, "Serano"}, {R, 1, "Timbrel"}, {R, 1, "Robusta"}, {R, 1, "Times New Roman"}, {R, 1, "Times"},
    {R, 1, "Tms Rmn"}, {R, 1, "Times Roman"}, {R, 1, "Liberation Serif"}, {R, 1, "Nimbus Roman"},
    {R, 1, "Nimbus Roman No9 L"}, {R, 1, "MS Serif"}, {R, 1, "Roman"}, {R, 1, "Times New Roman PS"},
    {R, 1, "Thorndale"}, {R, 1, "Tinos"}, {R, 1, "TeX Gyre Termes"},
    // 2: schoolbook
    {R, 2, "Scholia"}, {R, 2, "Centra"}, {R, 2, "Century Schoolbook"}, {R, 2, "New Century Schoolbook"},
    {R, 2, "Century"}, {R, 2, "C059"}, {R, 2, "Century Schoolbook L"}, {R, 2, "TeX Gyre Schola"},
    // 3: old style
    {R, 3, "Palina"}, {R, 3, "Book Antiqua"}, {R, 3, "Palatino Linotype"}, {R, 3, "P052"},
    {R, 3, "URW Palladio L"}, {R, 3, "Garamond"}, {R, 3, "TeX Gyre Pagella"},
    // 4: bookman
    {R, 4, "Bookhand"}, {R, 4, "Brava"}, {R, 4, "Bookman Old Style"}, {R, 4, "URW Bookman"},
    {R, 4, "URW Bookman L"}, {R, 4, "TeX Gyre Bonum"},
    // 5: condensed slab
    {R, 5, "Clarion"}, {R, 5, "DejaVu Serif Condensed"}, {R, 5, "Bitstream Vera Serif Condensed"},
    // 6: modern roman
    {R, 6, "Garnet"}, {R, 6, "DejaVu Serif"}, {R, 6, "Bitstream Vera Serif"}, {R, 6, "Georgia"},
    // 7: symbols
    {R, 7, "Symbolix"}, {R, 7, "Symbol"}, {R, 7, "Standard Symbols PS"}, {R, 7, "Standard Symbols L"},
    // 8: dingbats
    {R, 8, "Dingwell"}, {R, 8, "Wingdings"}, {R, 8, "D050000L"}, {R, 8, "Dingbats"},
    {R, 8, "Monotype Sorts"},
    // 9: grotesque sans
    {W, 9, "Unova"}, {W, 9, "Arvel"}, {W, 9, "Arial"}, {W, 9, "Helvetica"}, {W, 9, "Helv"},
    {W, 9, "MS Sans Serif"}, {W, 9, "Liberation Sans"}, {W, 9, "Nimbus Sans"}, {W, 9, "Nimbus Sans L"},
    {W, 9, "Swiss"}, {W, 9, "Small Fonts"}, {W, 9, "Arial MT"}, {W, 9, "Microsoft Sans Serif"},
    {W, 9, "Albany"}, {W, 9, "Arimo"}, {W, 9, "TeX Gyre Heros"},
    // 10: narrow grotesque
    {W, 10, "Albion"}, {W, 10, "Arial Narrow"}, {W, 10, "Liberation Sans Narrow"},
    {W, 10, "Nimbus Sans Narrow"}, {W, 10, "Helvetica Narrow"},
    // 11: geometric sans
    {W, 11, "Kelvar"}, {W, 11, "Century Gothic"}, {W, 11, "URW Gothic"}, {W, 11, "URW Gothic L"}, {W, 11, "TeX Gyre Adventor"},
    // 12: humanist sans
    {W, 12, "Albren"}, {W, 12, "DejaVu Sans"}, {W, 12, "Bitstream Vera Sans"}, {W, 12, "Verdana"},
    {W, 12, "Tahoma"}, {W, 12, "Lucida Sans Unicode"}, {W, 12, "Lucida Sans"}, {W, 12, "Trebuchet MS"},
    // 13: condensed humanist sans
    {W, 13, "Omara"}, {W, 13, "DejaVu Sans Condensed"}, {W, 13, "Bitstream Vera Sans Condensed"},
    {W, 13, "Arial Condensed"},
    // 14: heavy display sans
    {W, 14, "Tessera"}, {W, 14, "Arial Black"}, {W, 14, "Impact"}, {W, 14, "Haettenschweiler"},
    {W, 14, "Franklin Gothic Heavy"},
    // 15: typewriter
    {M, 15, "Typewrite"}, {M, 15, "Courier New"}, {M, 15, "Courier"}, {M, 15, "Liberation Mono"},
    {M, 15, "Nimbus Mono PS"}, {M, 15, "Nimbus Mono L"}, {M, 15, "Modern"}, {M, 15, "Courier New PS"},
    {M, 15, "Cumberland"}, {M, 15, "Cousine"}, {M, 15, "TeX Gyre Cursor"},
    // 16: gothic monospace
    {M, 16, "Gothica Mono"}, {M, 16, "DejaVu Sans Mono"}, {M, 16, "Bitstream Vera Sans Mono"},
    {M, 16, "Lucida Console"}, {M, 16, "Andale Mono"},
    // 17: typewriter ledger (7-bit sets)
    {M, 17, "Ledger"}, {M, 17, "Courier 10"},
    // 18: gothic ledger (7-bit sets)
    {M, 18, "Ledger Alt"}, {M, 18, "Fixedsys"},
    // 19: line printer
    {M, 19, "Linewriter"}, {M, 19, "Terminal"}, {M, 19, "Line Printer"}, {M, 19, "System"},
    // 20: chancery
    {S, 20, "Calligra"}, {S, 20, "Monotype Corsiva"}, {S, 20, "Z003"}, {S, 20, "URW Chancery L"},
    {S, 20, "Script"}, {S, 20, "Chancery"}, {S, 20, "TeX Gyre Chorus"},
    // 21: formal script
    {S, 21, "Crescent Script"}, {S, 21, "Brush Script MT"}, {S, 21, "Script MT Bold"},
    {S, 21, "Vivaldi"},
    // 22: calligraphic
    {S, 22, "Marisol"}, {S, 22, "Lucida Handwriting"}, {S, 22, "Lucida Calligraphy"},
    {S, 22, "Freestyle Script"}, {S, 22, "Matura MT Script Capitals"},
}};

// Finer than the alias groups, since a pair names one exact face. Group 1 holds several
// candidates, yet "Times New Roman" goes to "Timbrel" while "Times" goes to "Serano". Both names
// of each pair also appear in kFaceAliases under the same group, which is worth keeping when a
// pair is added. No left-hand name occurs twice.
constexpr std::array<FaceSubstitution, kFaceSubstitutionCount> kFaceSubstitutions = {{
    {"Arial", "Arvel"}, {"Helvetica", "Unova"}, {"Helv", "Unova"}, {"MS Sans Serif", "Unova"},
    {"Liberation Sans", "Arvel"}, {"Nimbus Sans", "Unova"}, {"Arial Narrow", "Albion"},
    {"Liberation Sans Narrow", "Albion"}, {"Nimbus Sans Narrow", "Albion"}, {"Arial Black", "Tessera"},
    {"Times New Roman", "Timbrel"}, {"Times", "Serano"}, {"Tms Rmn", "Serano"}, {"MS Serif", "Serano"},
    {"Liberation Serif", "Timbrel"}, {"Nimbus Roman", "Serano"}, {"Courier New", "Typewrite"},
    {"Courier", "Typewrite"}, {"Liberation Mono", "Typewrite"}, {"Nimbus Mono PS", "Typewrite"},
    {"Lucida Console", "Gothica Mono"}, {"DejaVu Sans Mono", "Gothica Mono"}, {"DejaVu Sans", "Albren"},
    {"DejaVu Sans Condensed", "Omara"}, {"DejaVu Serif", "Garnet"}, {"DejaVu Serif Condensed", "Clarion"},
    {"Verdana", "Albren"}, {"Tahoma", "Albren"}, {"Lucida Sans Unicode", "Albren"},
    {"Century Gothic", "Kelvar"}, {"URW Gothic", "Kelvar"}, {"Century Schoolbook", "Scholia"},
    {"New Century Schoolbook", "Scholia"}, {"C059", "Scholia"}, {"Book Antiqua", "Palina"},
    {"P052", "Palina"}, {"Bookman Old Style", "Bookhand"}, {"URW Bookman", "Bookhand"},
    {"Monotype Corsiva", "Calligra"}, {"Z003", "Calligra"}, {"Symbol", "Symbolix"},
    {"Standard Symbols PS", "Symbolix"}, {"Wingdings", "Dingwell"}, {"D050000L", "Dingwell"},
    {"Georgia", "Garnet"}, {"Garamond", "Palina"}, {"Brush Script MT", "Crescent Script"},
}};

namespace {

// Must stay constexpr because it gives the array bound in Image.
constexpr std::size_t ImageSize() {
    // Starts at the offset of the first row, which has to equal 1 + kDefaultFaceField, where the
    // constructor's cursor stands after the leading fields; otherwise the sum and the writes
    // disagree.
    std::size_t n = kFaceAliasFirstEntry;
    // Two bytes for family and group, the name, and one for its terminator: "Serano" takes 2 + 6 +
    // 1 = 9 bytes.
    for (const auto& e : kFaceAliases) n += 2 + e.name.size() + 1;
    return n;
}

struct Image {
    // The zero fill is relied on: it supplies the terminator after each name and the padding
    // behind the default face.
    std::array<std::uint8_t, ImageSize()> bytes{};
    Image() {
        std::size_t at = 0;
        // The count is a single byte, so more than 255 rows would be cut off here without an
        // error.
        bytes[at++] = static_cast<std::uint8_t>(kFaceAliasCount);
        std::memcpy(&bytes[at], kDefaultFixedFace.data(), kDefaultFixedFace.size());
        // Advances by the whole field, not the name's length, so the rows begin at a fixed offset.
        // The name must be shorter than the field to keep a zero behind it.
        at += kDefaultFaceField;
        // Rows vary in length, so a reader cannot index them; it walks from the first, stepping 2
        // + name length + 1 bytes, as many times as the count byte says.
        for (const auto& e : kFaceAliases) {
            bytes[at++] = e.family;
            bytes[at++] = e.group;
            std::memcpy(&bytes[at], e.name.data(), e.name.size());
            // Steps over the terminator without writing it.
            at += e.name.size() + 1;
        }
    }
};

}  // namespace

// The block is built on the first call and kept until the program ends. Later calls return the
// same pointer, which the caller must not free.
const std::uint8_t* FaceAliasImage() {
    static const Image image;
    return image.bytes.data();
}

// Needs no earlier call to FaceAliasImage, as the size comes from the table alone.
std::size_t FaceAliasImageSize() { return ImageSize(); }

}  // namespace morvexa
