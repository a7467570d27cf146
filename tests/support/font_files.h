// Font files made by tests: raster fonts (.FNT images and .FON libraries) and
// TrueType files with simple glyphs, built from a readable description so a
// test shows exactly what a font holds. The writers can also break what they
// write (a table cut short, offsets past the end), for the parsers' refusals.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::test {

// ---- raster fonts ----

// One glyph: its advance width and rows of '#' (ink) and anything else
// (blank), top row first; missing rows and columns are blank.
struct FntGlyph {
    int width = 0;
    std::vector<std::string> rows;
};

struct FntSpec {
    int version = 0x300;  // 0x200 or 0x300
    std::string face = "Test Raster";
    std::string copyright = "Test font";
    int points = 10;
    int resolution = 96;  // both directions
    int pix_height = 13;
    int ascent = 10;
    int internal_leading = 0;
    int external_leading = 0;
    int weight = 400;
    bool italic = false;
    int charset = 0;
    int pix_width = 0;               // 0: variable pitch
    int pitch_and_family = 0x21;     // the family nibble, bit 0 set for variable pitch
    int first = 32;
    int last = 126;
    int default_char = 0;            // relative to first
    int break_char = 0;              // relative to first
    std::vector<FntGlyph> glyphs;    // first..last; missing ones are blank of width `missing_width`
    int missing_width = 4;
};

// The image as a .FNT file holds it: header, glyph table (last - first + 2
// entries, the last a blank one of 8 pixels), the glyph bits in column strips
// and the face name. Glyph offsets and dfBitsOffset count from the start.
std::string make_fnt(const FntSpec& spec);

// A .FON library: a minimal NE module whose resource table holds an
// RT_FONTDIR and one RT_FONT per image (ordinals 1..n).
std::string make_fon(const std::vector<std::string>& fnt_images, std::string_view module_name = "TESTFONT",
                     std::string_view description = "FONTRES 100,96,96 : Test Raster");

// Glyph helpers.
FntGlyph rect_glyph(int width, int height, int left, int top, int right, int bottom);  // ink [left,right) x [top,bottom)

// ---- TrueType files ----

struct SfntComponent {
    int glyph = 0;
    int dx = 0;
    int dy = 0;
};

// One glyph in font units: a filled rectangle, a composite of other glyphs,
// empty, or raw 'glyf' bytes (for broken data).
struct SfntGlyph {
    enum class Kind { Empty, Rect, Composite, Raw } kind = Kind::Empty;
    int advance = 500;
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // Rect
    std::vector<SfntComponent> components;           // Composite
    std::string raw;                                 // Raw
};
SfntGlyph sfnt_rect(int advance, int x_min, int y_min, int x_max, int y_max);
SfntGlyph sfnt_composite(int advance, std::vector<SfntComponent> parts);

struct SfntPclt {
    std::uint32_t font_number = 0;
    int pitch = 0;
    int x_height = 0;
    int style = 0;
    int type_family = 0;
    int cap_height = 0;
    int symbol_set = 0;
    int stroke_weight = 0;
    int serif_style = 0;
};

struct SfntSpec {
    std::string family = "Test Sans";
    std::string subfamily = "Regular";
    int units_per_em = 1000;
    int weight_class = 400;
    bool italic = false;
    bool bold = false;
    bool fixed_pitch = false;
    int ascender = 800, descender = -200, line_gap = 90;  // hhea
    int win_ascent = 900, win_descent = 250;              // OS/2
    int avg_char_width = 500;
    int panose_family = 2;     // bFamilyType
    int panose_serif = 11;     // bSerifStyle: 11 normal sans, 2..10 serifs
    int panose_proportion = 3; // 9 monospaced
    bool symbol = false;       // cmap (3,0) with codes F000h + byte instead of (3,1)
    std::vector<SfntGlyph> glyphs;                    // glyph 0 is .notdef
    std::vector<std::pair<std::uint32_t, int>> cmap;  // code -> glyph
    std::optional<SfntPclt> pclt;
    bool long_loca = false;
    bool with_platform1_name = true;
    // Tables replaced (bytes as given, checksums recomputed) or left out.
    std::map<std::string, std::string> override_tables;
    std::vector<std::string> drop_tables;
};

// A complete TrueType file: head, hhea, maxp, OS/2, hmtx, cmap, loca, glyf,
// name, post and PCLT when asked, tables in tag order, checksums right.
std::string make_sfnt(const SfntSpec& spec);
// A spec with .notdef, space and the rectangles of 'A'..'Z' (each its own
// shape so glyph mix-ups show), mapped through cp1252 codes 20h..5Ah.
SfntSpec rect_font_spec(std::string family = "Test Sans");

// The byte range of a table in a file make_sfnt wrote ({0, 0} when absent).
std::pair<std::uint32_t, std::uint32_t> sfnt_table_range(std::string_view file, std::string_view tag);

}  // namespace kit::test
