/*
 * Builds a SoftFont either from a text source or from a font face rendered through FreeType, then
 * derives the download bytes and a matching PFM from it. softfont_main parses the arguments, picks
 * one of the two inputs and sends the pair of files to a plain directory or to install_soft_font.
 * Installing writes through the platform's DOS file and profile calls, so a tree must be open
 * before it runs. The metrics in the PFM and the memory figure both rest on advances, which
 * reduces the glyph list to one width per code. Failures come back as false with a message in the
 * caller's error string.
 */
#include "tools/fontfiles/softfont_tool.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/include/softfont_keys.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "tools/fontfiles/fontmetrics_files.h"

namespace kit::fontfiles {
namespace {

// The printer's symbol sets the PFM names (value = number x 32 + letter - 64):
// the symbol-set kind of DRIVERINFO and dfCharSet.
struct SymbolSet {
    std::uint16_t value, kind;
    std::uint8_t char_set;
};
// For example 277 is 8 x 32 + 21, and 21 is the letter U, so the entry is 8U.
constexpr SymbolSet kSymbolSets[] = {{2, 16, 182},   {14, 18, 0},   {21, 4, 0},    {53, 16, 185}, {145, 16, 183},
                                     {269, 17, 180}, {277, 1, 0},   {369, 18, 0},  {501, 17, 181}, {529, 19, 186}};

// A set missing from the table keeps its value and gets kind 16 for font type 0 and 17 for the
// others, with character set 0.
SymbolSet symbol_set_of(const SoftFontSpec& s) {
    for (const SymbolSet& x : kSymbolSets)
        if (x.value == s.symbol_set) return x;
    return {s.symbol_set, static_cast<std::uint16_t>(s.font_type != 0 ? 17 : 16), 0};
}

// Strokes run from -7 to 7 and index the table from 0: stroke 0 gives 400 and stroke 3 gives 700.
// Anything outside that range gives 0.
int weight_of_stroke(int stroke) {
    static constexpr int kWeights[] = {100, 100, 200, 200, 300, 300, 400, 400, 500, 600, 700, 700, 800, 800, 900};
    return stroke >= -7 && stroke <= 7 ? kWeights[stroke + 7] : 0;
}

// Advance in dots of each character; a compound character advances as its
// widest component.
std::map<int, int> advances(const SoftFontSpec& s) {
    std::map<int, int> w;
    // Quarter dots become whole dots, so 88 gives 22, and a negative advance counts as 0. When a
    // code appears twice, the later bitmap replaces the earlier width.
    for (const SoftFontGlyph& g : s.glyphs)
        if (g.components.empty()) w[g.code] = std::max(0, g.delta_x / 4);
    // A second pass, so a compound may name bitmap characters that come after it in the list.
    // Components without a known width add nothing, and a compound with none known gets 0.
    for (const SoftFontGlyph& g : s.glyphs) {
        if (g.components.empty()) continue;
        int widest = 0;
        for (std::uint16_t part : g.components)
            if (auto it = w.find(part); it != w.end()) widest = std::max(widest, it->second);
        w[g.code] = widest;
    }
    return w;
}

// Base 0 lets the text be decimal, hex with 0x or octal with a leading 0, so "010" is 8. The whole
// text must be consumed. On failure out is left alone, which lets callers keep a default in it.
bool parse_int(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A descriptor field of the source's `set` line by its name.
bool set_field(SoftFontSpec& s, const std::string& name, const std::string& value) {
    long v = 0;
    if (name == "name") {
        // Taken before the number check, as this is the one field that holds text. The source line
        // was split at blanks, so a name given this way has no spaces.
        s.name = value;
        return true;
    }
    // The range spans both signed and unsigned 16-bit values, so a negative stroke_weight passes;
    // the casts below then keep the low bits, turning -1 into 65535 for a 16-bit field.
    if (!parse_int(value, -32768, 65535, v)) return false;
    const auto u16 = static_cast<std::uint16_t>(v);
    const auto u8 = static_cast<std::uint8_t>(v);
    if (name == "descriptor_size") s.descriptor_size = u16;
    else if (name == "header_format") s.header_format = u8;
    else if (name == "resolution") s.resolution = u16;
    else if (name == "font_type") s.font_type = u8;
    else if (name == "baseline") s.baseline = u16;
    else if (name == "cell_width") s.cell_width = u16;
    else if (name == "cell_height") s.cell_height = u16;
    else if (name == "orientation") s.orientation = u8;
    else if (name == "spacing") s.spacing = u8;
    else if (name == "symbol_set") s.symbol_set = u16;
    else if (name == "pitch") s.pitch = u16;
    else if (name == "height") s.height = u16;
    else if (name == "style") s.style = u8;
    else if (name == "stroke_weight") s.stroke_weight = static_cast<std::int8_t>(v);
    else if (name == "typeface") s.typeface = u8;
    else if (name == "first_code") s.first_code = u16;
    else if (name == "last_code") s.last_code = u16;
    else return false;
    return true;
}

// A line that is empty or all blanks gives an empty vector, which callers must test before they
// look at the first word.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// A line of '#' alone also counts as a row, although elsewhere in a source a leading '#' starts a
// comment. A blank line or an indented one is not a row and so ends a bitmap.
bool is_row(const std::string& line) {
    return !line.empty() && line.find_first_not_of("#.") == std::string::npos;
}

// Rows of '#' and '.' into bitmap bytes, bit 7 leftmost.
std::string pack_rows(const std::vector<std::string>& rows, std::size_t width) {
    // The width must be at least that of the longest row, or bits would land in the next row or
    // past the end. Shorter rows stay blank on the right. With a width of 4, "#..#" packs to the
    // byte 0x90.
    const std::size_t row = (width + 7) / 8;
    std::string bits(row * rows.size(), '\0');
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') bits[y * row + x / 8] = static_cast<char>(bits[y * row + x / 8] | (0x80 >> (x % 8)));
    return bits;
}

// Changes the letters a to z and no others, so the result does not depend on the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Success means that every byte was written. The handle is closed after a short write too, and the
// incomplete file stays in place.
bool write_dos_file(const std::string& path, const std::string& bytes) {
    const win::HFILE f = win::_lcreat(path.c_str(), 0);
    if (f == win::HFILE_ERROR) return false;
    const bool ok = win::files::write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
                    static_cast<std::int64_t>(bytes.size());
    win::_lclose(f);
    return ok;
}

}  // namespace

// Reckons the characters as if set side by side in one bitmap of the cell height, plus a fixed 63
// bytes. Advances summing to 100 dots in a cell 50 high give 50 x 13 + 63 = 713. The sum is 64-bit
// because large cells can pass 32 bits; the result is capped instead of wrapping.
std::uint32_t soft_font_memory(const SoftFontSpec& spec) {
    std::uint64_t sum = 0;
    for (const auto& [code, w] : advances(spec)) sum += static_cast<std::uint64_t>(w);
    const std::uint64_t m = std::uint64_t{spec.cell_height} * ((sum + 7) / 8) + 63;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m, 0xFFFFFFFFu));
}

// Derives every PFM field from the spec and its advances and leaves the offsets to build_pfm.
// Widths are in dots, while pitch, height and delta_x in the spec are in quarter dots.
std::string soft_font_pfm(const SoftFont& font) {
    const SoftFontSpec& s = font.spec;
    const std::map<int, int> w = advances(s);
    int lowest = 255, highest = 0, max_width = 0;
    long sum = 0;
    bool differ = false;
    for (const auto& [code, width] : w) {
        if (code > 255) continue;
        lowest = std::min(lowest, code);
        highest = std::max(highest, code);
        max_width = std::max(max_width, width);
        sum += width;
        differ = differ || width != w.begin()->second;
    }
    // The range is stretched down to the space, because the break character below is stored
    // relative to the first one and must not go negative. A font whose codes are 65 to 90 is
    // described as 32 to 90.
    lowest = std::min(lowest, 32);
    // Without glyphs highest is still 0; this gives a one-character range at 32.
    if (highest < lowest) highest = lowest;
    const SymbolSet set = symbol_set_of(s);
    const int count = static_cast<int>(w.size());
    // Differing advances make the font variable even when its spacing field says fixed, since a
    // single dfPixWidth could not describe it.
    const bool variable = differ || s.spacing != 0;
    const int pitch = s.pitch / 4;
    PfmSpec p;
    p.face = font.face;
    p.device = "Varnock PCL-HPGL/2";
    // With the default height of 160 quarter dots, baseline 40 and cell height 50, the integer
    // arithmetic gives 160 x 72 / 1200 = 9 points, an internal leading of 50 - 40 = 10 and an
    // external leading of 0. The default and break characters are offsets from dfFirstChar: 95 and
    // 0 when it is 32.
    p.header = {{"dfType", 0x80},
                {"dfPoints", std::int64_t{s.height} * 72 / 1200},
                {"dfVertRes", s.resolution},
                {"dfHorizRes", s.resolution},
                {"dfAscent", s.baseline},
                {"dfInternalLeading", std::int64_t{s.cell_height} - (s.height + 2) / 4},
                {"dfExternalLeading", std::int64_t{s.height} / 4 - s.baseline},
                {"dfItalic", s.style == 1 ? 1 : 0},
                {"dfWeight", weight_of_stroke(s.stroke_weight)},
                {"dfCharSet", set.char_set},
                {"dfPixWidth", variable ? 0 : pitch},
                {"dfPixHeight", s.cell_height},
                {"dfPitchAndFamily", (font.family & 0xF0) | (variable ? 1 : 0)},
                {"dfAvgWidth", count > 0 ? sum / count : pitch},
                {"dfMaxWidth", max_width},
                {"dfFirstChar", lowest},
                {"dfLastChar", highest},
                {"dfDefaultChar", std::max(0, 127 - lowest)},
                {"dfBreakChar", 32 - lowest}};
    p.copyright = s.notice;
    if (variable) {
        // Runs one past the last character because the table holds dfLastChar - dfFirstChar + 2
        // words. A range of 32 to 126 gives 96 entries, the last of them 0. Codes inside the range
        // without a glyph get width 0 as well.
        for (int c = lowest; c <= highest + 1; ++c) {
            const auto it = w.find(c);
            p.widths.push_back(static_cast<std::uint16_t>(it == w.end() ? 0 : it->second));
        }
    }
    const std::int64_t cell = s.cell_height;
    // A cell of 50 dots at 300 dots per inch gives 50 x 1440 / 300 = 240. The lower bound of 1
    // keeps a resolution of 0 from dividing by zero. A font that is not scalable has equal scale
    // limits, both the cell height.
    p.etm = FieldValues{{"etmPointSize", cell * 1440 / std::max<int>(1, s.resolution)},
                        {"etmOrientation", s.orientation == 0 ? 1 : 2},
                        {"etmMasterHeight", cell},
                        {"etmMinScale", font.scalable ? 1 : cell},
                        {"etmMaxScale", font.scalable ? 999 : cell},
                        {"etmMasterUnits", cell},
                        {"etmCapHeight", (s.height + 2) / 4 + std::int64_t{s.baseline} - cell},
                        {"etmSuperScriptSize", cell},
                        {"etmSubScriptSize", cell}};
    p.driver_info = FieldValues{{"epVersion", 1}, {"epMemUsage", soft_font_memory(s)}, {"epSymbolSet", set.kind}};
    return build_pfm(p);
}

SoftFontFiles soft_font_files(const SoftFont& font) { return {build_soft_font(font.spec), soft_font_pfm(font)}; }

// Reads the source line by line into a local font and assigns out at the very end, so a failed
// parse leaves the caller's font as it was. Items take effect in the order they stand.
bool soft_font_from_source(const std::string& text, SoftFont& out, std::string& error) {
    SoftFont f;
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Sources with CR LF endings need this: a trailing CR would stop is_row from recognising a
        // bitmap row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // Returns false so that a caller can report and leave in one statement; lines are counted from
    // 1 in the message.
    auto fail = [&](std::size_t i, const std::string& what) {
        error = "line " + std::to_string(i + 1) + ": " + what;
        return false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = words(lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "face") {
            f.face = lines[i].substr(lines[i].find("face") + 5);
        } else if (w[0] == "scalable") {
            f.scalable = true;
        } else if (w[0] == "family") {
            long v = 0;
            if (w.size() != 2 || !parse_int(w[1], 0, 255, v)) return fail(i, "family takes a number");
            f.family = static_cast<std::uint8_t>(v);
        } else if (w[0] == "set") {
            for (std::size_t k = 1; k < w.size(); ++k) {
                const auto eq = w[k].find('=');
                if (eq == std::string::npos || !set_field(f.spec, w[k].substr(0, eq), w[k].substr(eq + 1)))
                    return fail(i, "not a descriptor field: " + w[k]);
            }
        } else if (w[0] == "char") {
            long code = 0;
            if (w.size() < 2 || !parse_int(w[1], 0, 255, code)) return fail(i, "char takes a code 0-255");
            SoftFontGlyph g;
            g.code = static_cast<std::uint8_t>(code);
            // The top offset defaults to the baseline known at this point, so a `set baseline=`
            // line affects the characters after it and not those before. An advance of -1 marks
            // one not given.
            long left = 0, top = f.spec.baseline, advance = -1;
            for (std::size_t k = 2; k < w.size(); ++k) {
                const auto eq = w[k].find('=');
                // A word without '=' yields an empty key, which matches no field and so is refused
                // before its value is parsed.
                const std::string key = w[k].substr(0, eq == std::string::npos ? 0 : eq);
                long* field = key == "left" ? &left : key == "top" ? &top : key == "advance" ? &advance : nullptr;
                if (!field || !parse_int(w[k].substr(eq + 1), -32768, 32767, *field))
                    return fail(i, "not a character field: " + w[k]);
            }
            std::vector<std::string> rows;
            while (i + 1 < lines.size() && is_row(lines[i + 1])) rows.push_back(lines[++i]);
            std::size_t width = 0;
            // The longest row sets the width; pack_rows pads the others.
            for (const std::string& r : rows) width = std::max(width, r.size());
            if (rows.empty() || width == 0) return fail(i, "a character needs rows of '#' and '.'");
            g.left = static_cast<std::int16_t>(left);
            g.top = static_cast<std::int16_t>(top);
            g.width = static_cast<std::uint16_t>(width);
            g.height = static_cast<std::uint16_t>(rows.size());
            // A missing or negative advance becomes the width plus one dot: 20 columns give 4 x 21
            // = 84 quarter dots.
            g.delta_x = static_cast<std::int16_t>(4 * (advance < 0 ? static_cast<long>(width) + 1 : advance));
            g.raster = pack_rows(rows, width);
            f.spec.glyphs.push_back(g);
        } else if (w[0] == "compound") {
            long code = 0;
            // At least one component is required, because an empty list would make build_soft_font
            // treat the glyph as a bitmap. Whether the components exist in the font is not
            // checked.
            if (w.size() < 3 || !parse_int(w[1], 0, 255, code)) return fail(i, "compound takes a code and its parts");
            SoftFontGlyph g;
            g.code = static_cast<std::uint8_t>(code);
            for (std::size_t k = 2; k < w.size(); ++k) {
                long part = 0;
                if (!parse_int(w[k], 0, 65535, part)) return fail(i, "not a component code: " + w[k]);
                g.components.push_back(static_cast<std::uint16_t>(part));
            }
            f.spec.glyphs.push_back(g);
        } else {
            return fail(i, "unknown item: " + w[0]);
        }
    }
    if (f.spec.glyphs.empty()) {
        error = "the source has no character";
        return false;
    }
    out = std::move(f);
    return true;
}

// Renders each requested code to a one-bit bitmap and collects the glyphs with metrics taken from
// the face. As with the text source, out changes on success alone.
bool soft_font_from_face(const FaceRequest& r, SoftFont& out, std::string& error) {
    if (r.first < 0 || r.last > 255 || r.first > r.last || r.resolution <= 0 || r.points <= 0) {
        error = "codes must lie in 0-255, the size and resolution above 0";
        return false;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    // A loop that runs once: each break jumps to the common cleanup below, so the face and the
    // library are released on failure too.
    do {
        if (FT_New_Face(lib, r.path.c_str(), r.face_index, &face) != 0) {
            error = "FreeType cannot read " + r.path;
            break;
        }
        // A bitmap face has one charmap of its own codes, which FreeType does
        // not select by itself.
        if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
        if (FT_IS_SCALABLE(face)) {
            // FreeType takes the size in 64ths of a point, so 12 points is passed as 768.
            if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(r.points * 64)), r.resolution,
                                 r.resolution) != 0) {
                error = "the face cannot take that size";
                break;
            }
        } else {
            // A bitmap face: its strike nearest the asked height.
            const long want = std::lround(r.points * r.resolution / 72.0);
            // Stays at -1 when the face has no strikes. The comparison is strict, so of two
            // equally near strikes the earlier one wins.
            int best = -1;
            for (int i = 0; i < face->num_fixed_sizes; ++i)
                if (best < 0 || std::labs(face->available_sizes[i].height - want) <
                                    std::labs(face->available_sizes[best].height - want))
                    best = i;
            if (best < 0 || FT_Select_Size(face, best) != 0) {
                error = "the bitmap face has no size";
                break;
            }
        }
        SoftFont f;
        SoftFontSpec& s = f.spec;
        const FT_Size_Metrics& m = face->size->metrics;
        // These metrics are in 64ths of a pixel. The descender is normally negative, below the
        // baseline, so its sign is turned to let the cell height be a plain sum.
        const long ascent = m.ascender >> 6, descent = -(m.descender >> 6);
        s.header_format = static_cast<std::uint8_t>(r.header_format == 20 ? 20 : 0);
        // Format 20 needs 68 bytes, or build_soft_font would cut off the resolution at 64 to 67.
        s.descriptor_size = s.header_format == 20 ? 68 : 64;
        s.resolution = static_cast<std::uint16_t>(r.resolution);
        s.baseline = static_cast<std::uint16_t>(std::max(0L, ascent));
        s.cell_height = static_cast<std::uint16_t>(std::max(1L, ascent + descent));
        s.spacing = FT_IS_FIXED_WIDTH(face) ? 0 : 1;
        // The inverse of the dfPoints formula in soft_font_pfm: 12 points gives 200 quarter dots,
        // and 200 x 72 / 1200 is 12 again.
        s.height = static_cast<std::uint16_t>(std::lround(r.points * 1200 / 72));
        s.typeface = 0;
        s.symbol_set = 277;  // 8U: codes up to 126 are ASCII
        s.stroke_weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 3 : 0;
        s.style = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
        s.name = face->family_name ? face->family_name : "";
        long widest = 0;
        for (int code = r.first; code <= r.last; ++code) {
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
            // Index 0 means the face maps no glyph to the code, and the code is left out. The
            // space goes on regardless, since the pitch below is taken from it.
            if (index == 0 && code != 32) continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& b = g->bitmap;
            SoftFontGlyph out_g;
            out_g.code = static_cast<std::uint8_t>(code);
            // The advance comes in 64ths of a pixel: 1280 is 20 dots, stored as 80 quarter dots.
            out_g.delta_x = static_cast<std::int16_t>(4 * (g->advance.x >> 6));
            widest = std::max(widest, static_cast<long>(g->advance.x >> 6));
            if (b.width == 0 || b.rows == 0 || b.pixel_mode != FT_PIXEL_MODE_MONO) {
                // No ink (the space): one blank pixel keeps the character.
                out_g.width = out_g.height = 1;
                out_g.top = 0;
                out_g.raster = std::string(1, '\0');
            } else {
                out_g.left = static_cast<std::int16_t>(g->bitmap_left);
                out_g.top = static_cast<std::int16_t>(g->bitmap_top);
                out_g.width = static_cast<std::uint16_t>(b.width);
                out_g.height = static_cast<std::uint16_t>(b.rows);
                // FreeType may pad its rows, so b.pitch can exceed the packed row length. Copying
                // row by row drops the padding that build_soft_font does not expect.
                const std::size_t row = (b.width + 7) / 8;
                out_g.raster.assign(row * b.rows, '\0');
                for (unsigned y = 0; y < b.rows; ++y)
                    std::memcpy(&out_g.raster[y * row], b.buffer + static_cast<long>(y) * b.pitch, row);
            }
            s.glyphs.push_back(out_g);
        }
        if (s.glyphs.empty()) {
            error = "the face has none of the codes";
            break;
        }
        s.cell_width = static_cast<std::uint16_t>(widest);
        const auto space = std::find_if(s.glyphs.begin(), s.glyphs.end(), [](const SoftFontGlyph& g) { return g.code == 32; });
        // The space's delta_x is already in quarter dots, while widest is in dots and needs the
        // factor. The fallback serves a code range without 32.
        s.pitch = static_cast<std::uint16_t>(space != s.glyphs.end() ? space->delta_x : 4 * widest);
        f.face = face->family_name ? face->family_name : "Soft Font";
        if (face->style_name && std::strcmp(face->style_name, "Regular") != 0) f.face += std::string(" ") + face->style_name;
        // Uses the upper four bits, the part soft_font_pfm keeps; it sets bit 0 itself from the
        // spacing and widths.
        f.family = FT_IS_FIXED_WIDTH(face) ? 0x30 : 0x10;
        out = std::move(f);
        ok = true;
    } while (false);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

bool install_soft_font(const SoftFontFiles& files, const std::string& port, const std::string& stem,
                       const std::string& dos_dir, int id, Installed& out, std::string& error) {
    if (stem.empty() || stem.size() > 8 || stem.find_first_of("\\/:.*? ") != std::string::npos) {
        error = "the name must be a DOS file name of at most 8 characters without extension";
        return false;
    }
    std::string p = port;
    // The ending and the colon are dropped, so "LPT1.DOS" and "LPT1:" both lead to the section for
    // LPT1.
    if (const auto dot = p.find('.'); dot != std::string::npos) p.resize(dot);
    if (!p.empty() && p.back() == ':') p.pop_back();
    const std::string section = "MORVEXA," + p;
    if (id == 0) {
        // The lowest font number no key of the section uses.
        char keys[8192] = {};
        // With a null key the call returns the names of the section's keys, each ended by a NUL,
        // and n is the length of that list.
        const win::INT32 n = win::GetProfileString(section.c_str(), nullptr, "", keys, sizeof keys);
        // One slot for each non-negative 16-bit value, so a key number can index it without a
        // further bound check.
        std::vector<bool> used(32768, false);
        for (win::INT32 at = 0; at < n && keys[at];) {
            const std::string name = keys + at;
            const std::int16_t k = win::fontkeys::soft_font_key_number(name);
            if (k > 0) used[static_cast<std::size_t>(k)] = true;
            // Steps over the name and its NUL to the next key.
            at += static_cast<win::INT32>(name.size()) + 1;
        }
        // When every number is taken the loop ends at 32768, which the range check below turns
        // into an error. The same check catches an unsuitable id from the caller.
        for (id = 1; id < 32768 && used[static_cast<std::size_t>(id)]; ++id) {
        }
    }
    if (id < 1 || id > 32767) {
        error = "no free soft-font number";
        return false;
    }
    if (!win::tree::make_directories(dos_dir)) {
        error = "cannot make " + dos_dir + " in the tree";
        return false;
    }
    const std::string base = dos_dir + (dos_dir.back() == '\\' ? "" : "\\") + upper(stem);
    out.id = id;
    out.download_path = base + ".SFP";
    out.pfm_path = base + ".PFM";
    if (!write_dos_file(out.download_path, files.download) || !write_dos_file(out.pfm_path, files.pfm)) {
        error = "cannot write the font files into " + dos_dir;
        return false;
    }
    const std::string key = "SoftFont" + std::to_string(id);
    const std::string value = out.pfm_path + "," + out.download_path;
    int count = win::GetProfileInt(section.c_str(), "SoftFonts", 0);
    char had[4] = {};
    // Asked before the key is written, as afterwards it would be found in any case. Installing
    // again under the same number therefore leaves the count unchanged. The tiny buffer is enough
    // because it matters only whether a value exists.
    if (win::GetProfileString(section.c_str(), key.c_str(), "", had, sizeof had) == 0) ++count;
    if (!win::WriteProfileString(section.c_str(), key.c_str(), value.c_str()) ||
        !win::WriteProfileString(section.c_str(), "SoftFonts", std::to_string(count).c_str())) {
        error = "cannot write WIN.INI";
        return false;
    }
    return true;
}

// Returns 0 on success or after help, 1 when the work fails and 2 for wrong arguments. The
// arguments start at index 0, without a program name.
int softfont_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const TreeOpener& open_tree) {
    std::string tree, port = "LPT1", stem, dir = "C:\\PCLFONTS", source, face_name, out_dir;
    FaceRequest face;
    long id = 0;
    auto usage = [&](const std::string& why) {
        // The help text is recognised by its opening words and goes to out; other reasons go to
        // err. The help branch ignores the 2 returned here and returns 0.
        std::fprintf(why.rfind("a PCL", 0) == 0 ? out : err,
                     "softfont: %s\n"
                     "usage: softfont (--source FILE | --face FILE [--index K] [--points P] [--dpi R]\n"
                     "                 [--codes A-B] [--format 0|20]) [--face-name NAME]\n"
                     "                [--name STEM] [--port PORT] [--id N] [--dir DOSDIR] [--tree DIR | --out DIR]\n"
                     "(kit softfont without --tree or --out: the kit's --win95 (default) or --win31 tree)\n",
                     why.c_str());
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It fails when the option stands last.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            usage("a PCL soft font and its PFM, into a tree or a directory");
            return 0;
        } else if (a == "--tree") {
            if (!value(tree)) return usage("--tree needs a directory");
        } else if (a == "--out") {
            if (!value(out_dir)) return usage("--out needs a directory");
        } else if (a == "--port") {
            if (!value(port)) return usage("--port needs a port");
        } else if (a == "--name") {
            if (!value(stem)) return usage("--name needs a file stem");
        } else if (a == "--dir") {
            if (!value(dir)) return usage("--dir needs a DOS directory");
        } else if (a == "--source") {
            if (!value(source)) return usage("--source needs a file");
        } else if (a == "--face") {
            if (!value(face.path)) return usage("--face needs a font file");
        } else if (a == "--face-name") {
            if (!value(face_name)) return usage("--face-name needs a name");
        } else if (a == "--id") {
            if (!value(v) || !parse_int(v, 1, 32767, id)) return usage("--id takes 1-32767");
        } else if (a == "--index") {
            if (!value(v) || !parse_int(v, 0, 1000, n)) return usage("--index takes a face number");
            face.face_index = static_cast<int>(n);
        } else if (a == "--points") {
            // Text without a leading number becomes 0 in atof and is refused with the sizes that
            // are not positive.
            if (!value(v) || (face.points = std::atof(v.c_str())) <= 0 || face.points > 999) return usage("--points takes a size");
        } else if (a == "--dpi") {
            if (!value(v) || !parse_int(v, 75, 1200, n)) return usage("--dpi takes 75-1200");
            face.resolution = static_cast<int>(n);
        } else if (a == "--format") {
            if (!value(v) || (v != "0" && v != "20")) return usage("--format takes 0 or 20");
            face.header_format = v == "20" ? 20 : 0;
        } else if (a == "--codes") {
            long lo = 0, hi = 0;
            // The first code is parsed before the last and serves as its lower bound, so 90-65 is
            // refused while 65-90 passes.
            const auto dash = value(v) ? v.find('-') : std::string::npos;
            if (dash == std::string::npos || !parse_int(v.substr(0, dash), 0, 255, lo) ||
                !parse_int(v.substr(dash + 1), lo, 255, hi))
                return usage("--codes takes FIRST-LAST within 0-255");
            face.first = static_cast<int>(lo);
            face.last = static_cast<int>(hi);
        } else {
            return usage("unknown argument " + a);
        }
    }
    // The two tests are equal when both inputs are given and when neither is, so this demands
    // exactly one.
    if (source.empty() == face.path.empty()) return usage("give one of --source and --face");
    SoftFont font;
    std::string error;
    if (!source.empty()) {
        std::ifstream in(source, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // An empty file passes this check, because copying nothing sets the failure state of text
        // and not of in; the parser then reports that the source has no character.
        if (!in) return std::fprintf(err, "softfont: cannot read %s\n", source.c_str()), 1;
        if (!soft_font_from_source(text.str(), font, error)) return std::fprintf(err, "softfont: %s: %s\n", source.c_str(), error.c_str()), 1;
    } else if (!soft_font_from_face(face, font, error)) {
        return std::fprintf(err, "softfont: %s\n", error.c_str()), 1;
    }
    if (!face_name.empty()) font.face = face_name;
    if (stem.empty()) {
        // Keeps the first 8 letters and digits of the input's file name, so my-font_12pt.ttf
        // becomes myfont12 and later MYFONT12.
        const std::string from = std::filesystem::path(source.empty() ? face.path : source).stem().string();
        for (char c : from)
            if (stem.size() < 8 && std::isalnum(static_cast<unsigned char>(c))) stem += c;
        if (stem.empty()) stem = "SOFTFONT";
    }
    const SoftFontFiles files = soft_font_files(font);
    // This route needs no tree and makes no WIN.INI entry; it comes first, so --out wins when
    // --tree is given as well.
    if (!out_dir.empty()) {
        const std::filesystem::path d = out_dir;
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        std::ofstream(d / (upper(stem) + ".SFP"), std::ios::binary) << files.download;
        std::ofstream(d / (upper(stem) + ".PFM"), std::ios::binary) << files.pfm;
        std::fprintf(out, "%s\n%s\n", (d / (upper(stem) + ".SFP")).c_str(), (d / (upper(stem) + ".PFM")).c_str());
        return 0;
    }
    if (!tree.empty()) {
        // Without --tree the caller's opener supplies the tree. If there is no opener, error is
        // still empty and the message asks for --tree or --out.
        if (!win::tree::create(tree)) return std::fprintf(err, "softfont: %s is not a Windows tree\n", tree.c_str()), 1;
    } else if (!open_tree || !open_tree(error)) {
        return std::fprintf(err, "softfont: %s\n", error.empty() ? "no tree given (--tree or --out)" : error.c_str()), 1;
    }
    Installed done;
    // The id is still 0 when --id was not given, which makes the installer choose one; done.id
    // holds the number used.
    if (!install_soft_font(files, port, stem, dir, static_cast<int>(id), done, error))
        return std::fprintf(err, "softfont: %s\n", error.c_str()), 1;
    std::fprintf(out, "SoftFont%d=%s,%s\n", done.id, done.pfm_path.c_str(), done.download_path.c_str());
    return 0;
}

}  // namespace kit::fontfiles
