// Reading font files the layer did not write: TrueType (sfnt) tables and
// raster fonts (.FON libraries, .FNT images). Every read is bounded by the
// bytes given; a file that does not hold together is refused with a reason,
// a single glyph whose bits lie outside its image draws blank.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win::fontfile {

using Bytes = std::span<const BYTE>;

// ---- sfnt ----

inline constexpr std::uint32_t tag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<BYTE>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<BYTE>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<BYTE>(t[2])) << 8) | static_cast<BYTE>(t[3]);
}

struct SfntTable {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The table directory; false when the file is not an sfnt or a table lies
// (partly) outside it.
bool sfnt_tables(Bytes file, std::vector<SfntTable>& out, std::string* why = nullptr);
// A table's bytes, empty when absent.
Bytes sfnt_table(Bytes file, const std::vector<SfntTable>& tables, std::uint32_t tag);

// What the registry knows of a TrueType face.
struct SfntFace {
    std::string family;      // 'name' ID 1, Windows-1252
    int weight = 400;        // OS/2 usWeightClass
    bool italic = false;
    bool fixed_pitch = false;
    bool symbol = false;     // has a (3,0) cmap
    BYTE charset = 0;        // 2 for symbol faces
    BYTE family_bits = 0;    // 10h roman .. 50h decorative
    int units_per_em = 0;
    int first_char = 32;     // OS/2 usFirstCharIndex
};
bool read_sfnt_face(Bytes file, SfntFace& out, std::string* why = nullptr);

// ---- raster fonts ----

// Checks a raster-font image (2.0 or 3.0): header, version, sizes, the glyph
// table and the face name inside the image.
bool check_fnt(Bytes image, std::string* why = nullptr);
// The images of a .FON (the RT_FONT resources of its NE resource table) or
// of a bare .FNT; each checked. False when the file yields none.
bool raster_images(Bytes file, std::vector<Bytes>& out, std::string* why = nullptr);
// The header of a checked image.
FONTINFO fnt_info(Bytes image);
std::string fnt_face(Bytes image);

// A glyph of a checked image: its width and bits (column strips of
// dfPixHeight bytes), or width only and null bits when they lie outside.
struct FntGlyphRef {
    int width = 0;
    const BYTE* bits = nullptr;
    DWORD offset = 0;
};
FntGlyphRef fnt_glyph(Bytes image, int index);  // index 0 = dfFirstChar; last+1 the blank entry

// The same font in the other format: glyph table, header size and offsets
// rewritten, bits and face copied. A 2.0 image is refused (empty) when a
// glyph offset does not fit in 16 bits.
std::vector<BYTE> convert_fnt(Bytes image, WORD version);

// ---- ink past the cell ----
//
// A raster glyph is cut to its cell: its advance across, the font's height
// down. A glyph of a TrueType face can reach past its advance (the top of a
// slanted or italic letter, an 'f'), before its origin (a 'j') or, rounded
// at a size, a row above or below the cell (an accent on a capital); GDI's
// image of such a face keeps, right after the image (at dfSize, inside the
// same block), the whole of those glyphs: an ink table. A box's columns
// start `left` pixels from the glyph's origin (negative: before it) and are
// strips of the table's rows, which start `top` rows from the cell's top
// (0 or above it) and cover the cell; a glyph whose ink lies in its cell has
// no entry. The text engines draw the ink where a glyph has it, and lay out,
// measure and fill by the cells, so widths and heights stay the cells'.
//
// Layout: "INKT", WORD entries, WORD rows, INT16 top, WORD 0, then per glyph
// from dfFirstChar INT16 left, WORD width, DWORD offset of its strips from
// the table's start (0: no entry), then the strips.

struct FntInkBox {
    int left = 0;                // first column from the origin
    int width = 0;               // 0: the glyph has no entry
    std::vector<BYTE> strips;    // (width + 7) / 8 strips of the table's rows
};
// The table of `boxes` (one per glyph; empty when none has an entry).
std::vector<BYTE> write_ink_table(const std::vector<FntInkBox>& boxes, int rows, int top);

struct FntInkRef {
    int left = 0;
    int width = 0;
    DWORD offset = 0;  // of the strips from the start of the block
};
// The ink table in the block of a checked image, if it holds one that fits.
class FntInkTable {
public:
    FntInkTable() = default;
    explicit FntInkTable(Bytes block);
    bool empty() const { return entries_ == 0; }
    // The ink box of a glyph (index 0 = dfFirstChar); false when it has
    // none and its cell holds all its ink.
    bool box(int index, FntInkRef& out) const;
    // The furthest any box starts before its origin (0 or less).
    int min_left() const { return min_left_; }
    // The boxes' rows: their first from the cell's top (0 or less), and how many.
    int top() const { return top_; }
    int rows() const { return rows_; }

private:
    Bytes block_;
    std::size_t at_ = 0;  // the table's start in the block
    int entries_ = 0;
    int rows_ = 0;
    int top_ = 0;
    int min_left_ = 0;
};

// ---- writing raster fonts ----

// One character of an image being written: its width and its bits as column
// strips of dfPixHeight bytes each ((width + 7) / 8 strips, top row first,
// bit 7 leftmost); strips shorter than that are padded blank. A cell without
// bits (a glyph whose bits lay outside the image it came from) keeps its
// width and gets offset 0, so it stays blank and costs no bytes.
struct FntCell {
    int width = 0;
    std::vector<BYTE> strips;
    bool without_bits = false;
};

// A whole image in the format head.dfVersion names (2.0 or 3.0): the header as
// given with dfSize, dfFace, dfBitsOffset, dfBitsPointer and dfDevice set by
// the writer (and the 3.0 flags when the head has none), the glyph table, the
// bits and the face name. `cells` covers dfFirstChar..dfLastChar, optionally
// followed by the blank entry; without it a blank cell 8 pixels wide is
// added. Empty when the cells do not fit the range or a 2.0 offset would
// pass 64 KB. Header values are written as given, sound or not.
std::vector<BYTE> write_fnt(const FNTHEADER30& head, std::string_view face, const std::vector<FntCell>& cells);

// The cells of a checked image, the blank entry last (a glyph whose bits lie
// outside the image with no bits); empty for an image that does not hold
// together.
std::vector<FntCell> fnt_cells(Bytes image);

// A font library: a minimal NE module without code whose resource table
// holds an RT_FONTDIR and one RT_FONT per image (ordinals 1..n), aligned to
// 16 bytes, with the module name and the description ("FONTRES 100,96,96 :
// Face 8,10,12") in its name tables.
std::vector<BYTE> write_fon(const std::vector<std::vector<BYTE>>& images, std::string_view module_name,
                            std::string_view description);

// The TEXTMETRIC a FONTINFO describes (pitch and family as the font has
// them; the caller adds the device and TrueType bits).
TEXTMETRIC text_metrics(const FONTINFO& fi);

}  // namespace win::fontfile
