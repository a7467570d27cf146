/*
 * Builds bitmap fonts and TrueType fonts as byte strings from small descriptions. For bitmap
 * fonts, glyphs drawn as rows of characters are packed into column strips and passed with a filled
 * header to the platform's font writer, and the resulting images can then be wrapped into a font
 * library. For TrueType, each table is assembled by appending big-endian values and kept in a map
 * by tag. Overrides and removals are applied to that map before the directory, checksums and table
 * data are written. A small reader finds a table again through the directory of a finished file.
 */
#include "tests/support/font_files.h"

#include "platform/gdi/font_files.h"
#include "platform/gdi/gdidefs.h"

#include <algorithm>
#include <cstring>

namespace kit::test {
namespace {

// Big-endian, for the sfnt tables.
void be16(std::string& s, unsigned v) {
    // Only the low 16 bits are kept, so a negative value cast to unsigned comes out in two's
    // complement: -100 becomes FF 9C.
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
void be32(std::string& s, std::uint32_t v) {
    be16(s, v >> 16);
    be16(s, v & 0xFFFF);
}
void setbe32(std::string& s, std::size_t at, std::uint32_t v) {
    // Overwrites four existing bytes, unlike the appending helpers, so at + 4 must not pass the
    // end of the string.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
std::uint32_t getbe32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    // The cast to unsigned char keeps bytes from 80h up from being sign-extended into the higher
    // bits.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// searchRange, entrySelector and rangeShift of `count` entries of `size` bytes.
void binary_search_fields(std::string& s, unsigned count, unsigned size) {
    // Finds the largest power of two not above count, which must be at least 1. Ten entries of 16
    // bytes give search 8 and selector 3, so 128, 3 and 32 are written.
    unsigned search = 1, selector = 0;
    while (search * 2 <= count) {
        search *= 2;
        ++selector;
    }
    be16(s, search * size);
    be16(s, selector);
    be16(s, (count - search) * size);
}

// Anything beyond the drawn rows counts as blank, so a glyph may have fewer or shorter rows than
// its cell. Coordinates must not be negative, as only the upper bounds are tested.
bool ink(const FntGlyph& g, int x, int y) {
    return y < static_cast<int>(g.rows.size()) && x < static_cast<int>(g.rows[y].size()) && g.rows[y][x] == '#';
}

}  // namespace

// The right and bottom edges are exclusive and the rectangle is clipped to the cell: left 1 and
// right 3 ink columns 1 and 2.
FntGlyph rect_glyph(int width, int height, int left, int top, int right, int bottom) {
    FntGlyph g;
    g.width = width;
    g.rows.assign(height, std::string(width, '.'));
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x) g.rows[y][x] = '#';
    return g;
}

// Makes one cell for each code from first to last inclusive. If last lies below first the count is
// not positive, no cells are made and the average width falls back to 0.
std::string make_fnt(const FntSpec& spec) {
    const int count = spec.last - spec.first + 1;
    std::vector<win::fontfile::FntCell> cells;
    int max_width = 0;
    long sum_width = 0;
    for (int i = 0; i < std::max(count, 0); ++i) {
        FntGlyph g;
        // Codes beyond the supplied glyphs get blank cells, as wide as the fixed pitch or, in a
        // proportional font, as the spec's missing width.
        if (i < static_cast<int>(spec.glyphs.size())) g = spec.glyphs[i];
        else g.width = spec.pix_width ? spec.pix_width : spec.missing_width;
        win::fontfile::FntCell c;
        c.width = g.width;
        const int strips = (g.width + 7) / 8;
        // Bytes run down a strip eight pixels wide before the next strip starts, as FNT bitmaps
        // are stored. A glyph 10 wide and 12 high has 2 strips and so 24 bytes, the first 12
        // holding columns 0 to 7.
        for (int s = 0; s < strips; ++s)
            for (int y = 0; y < spec.pix_height; ++y) {
                unsigned char b = 0;
                // The leftmost pixel is the high bit. The width test leaves the unused bits of the
                // last strip clear even if a row is drawn wider than the glyph.
                for (int k = 0; k < 8; ++k)
                    if (s * 8 + k < g.width && ink(g, s * 8 + k, y)) b |= static_cast<unsigned char>(0x80 >> k);
                c.strips.push_back(b);
            }
        cells.push_back(std::move(c));
        max_width = std::max(max_width, g.width);
        sum_width += g.width;
    }

    win::FNTHEADER30 h{};
    h.dfVersion = static_cast<win::WORD>(spec.version);
    std::memcpy(h.dfCopyright, spec.copyright.data(), std::min(spec.copyright.size(), sizeof h.dfCopyright));
    win::FONTINFO& f = h.info;
    f.dfType = 0;
    f.dfPoints = static_cast<win::WORD>(spec.points);
    f.dfVertRes = f.dfHorizRes = static_cast<win::WORD>(spec.resolution);
    f.dfAscent = static_cast<win::WORD>(spec.ascent);
    f.dfInternalLeading = static_cast<win::WORD>(spec.internal_leading);
    f.dfExternalLeading = static_cast<win::WORD>(spec.external_leading);
    f.dfItalic = spec.italic ? 1 : 0;
    f.dfWeight = static_cast<win::WORD>(spec.weight);
    f.dfCharSet = static_cast<win::BYTE>(spec.charset);
    f.dfPixWidth = static_cast<win::WORD>(spec.pix_width);
    f.dfPixHeight = static_cast<win::WORD>(spec.pix_height);
    f.dfPitchAndFamily = static_cast<win::BYTE>(spec.pitch_and_family);
    // A fixed-pitch font reports its pitch; otherwise this is the mean cell width, rounded down.
    f.dfAvgWidth = static_cast<win::WORD>(spec.pix_width ? spec.pix_width : (count > 0 ? sum_width / count : 0));
    f.dfMaxWidth = static_cast<win::WORD>(max_width);
    f.dfFirstChar = static_cast<win::BYTE>(spec.first);
    f.dfLastChar = static_cast<win::BYTE>(spec.last);
    f.dfDefaultChar = static_cast<win::BYTE>(spec.default_char);
    f.dfBreakChar = static_cast<win::BYTE>(spec.break_char);
    // Rounds the widest glyph up to whole 16-bit words, in bytes: 10 pixels give 2 and 17 give 4.
    f.dfWidthBytes = static_cast<win::WORD>(((max_width + 15) / 16) * 2);
    const std::vector<win::BYTE> image = win::fontfile::write_fnt(h, spec.face, cells);
    return std::string(image.begin(), image.end());
}

std::string make_fon(const std::vector<std::string>& fnt_images, std::string_view module_name,
                     std::string_view description) {
    std::vector<std::vector<win::BYTE>> images;
    for (const std::string& s : fnt_images) images.emplace_back(s.begin(), s.end());
    const std::vector<win::BYTE> fon = win::fontfile::write_fon(images, module_name, description);
    return std::string(fon.begin(), fon.end());
}

// ---- TrueType ----

SfntGlyph sfnt_rect(int advance, int x_min, int y_min, int x_max, int y_max) {
    SfntGlyph g;
    g.kind = SfntGlyph::Kind::Rect;
    g.advance = advance;
    g.x_min = x_min;
    g.y_min = y_min;
    g.x_max = x_max;
    g.y_max = y_max;
    return g;
}

SfntGlyph sfnt_composite(int advance, std::vector<SfntComponent> parts) {
    SfntGlyph g;
    g.kind = SfntGlyph::Kind::Composite;
    g.advance = advance;
    g.components = std::move(parts);
    return g;
}

namespace {

// A bounding box that grows with each added rectangle. The empty flag makes the first one replace
// the zeros instead of merging with them; otherwise a glyph starting at x 100 would report x_min
// 0.
struct Box {
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    bool empty = true;
    void add(int a, int b, int c, int d) {
        if (empty) {
            *this = Box{a, b, c, d, false};
            return;
        }
        x_min = std::min(x_min, a);
        y_min = std::min(y_min, b);
        x_max = std::max(x_max, c);
        y_max = std::max(y_max, d);
    }
};

// Composites are resolved by recursion, shifting each part's box by its offset. An index out of
// range yields an empty box, and the depth limit ends the recursion when composites refer to each
// other in a circle. Raw outlines are not parsed, so they have an empty box as well.
Box glyph_box(const SfntSpec& spec, int index, int depth = 0) {
    Box b;
    if (index < 0 || index >= static_cast<int>(spec.glyphs.size()) || depth > 8) return b;
    const SfntGlyph& g = spec.glyphs[index];
    if (g.kind == SfntGlyph::Kind::Rect) b.add(g.x_min, g.y_min, g.x_max, g.y_max);
    if (g.kind == SfntGlyph::Kind::Composite)
        for (const auto& c : g.components) {
            const Box p = glyph_box(spec, c.glyph, depth + 1);
            if (!p.empty) b.add(p.x_min + c.dx, p.y_min + c.dy, p.x_max + c.dx, p.y_max + c.dy);
        }
    return b;
}

// Returns one glyph's bytes for the glyf table. An empty glyph yields no bytes, which the loca
// table expresses as two equal offsets. The index must be valid, as it is not checked here.
std::string glyf_data(const SfntSpec& spec, int index) {
    const SfntGlyph& g = spec.glyphs[index];
    std::string s;
    switch (g.kind) {
    case SfntGlyph::Kind::Empty:
        break;
    case SfntGlyph::Kind::Raw:
        s = g.raw;
        break;
    case SfntGlyph::Kind::Rect: {
        // One contour, followed by the bounding box.
        be16(s, 1);
        be16(s, static_cast<unsigned>(g.x_min));
        be16(s, static_cast<unsigned>(g.y_min));
        be16(s, static_cast<unsigned>(g.x_max));
        be16(s, static_cast<unsigned>(g.y_max));
        be16(s, 3);  // last point of the contour
        be16(s, 0);  // no instructions
        s.append(4, '\x01');  // on-curve, 16-bit deltas
        // Clockwise: up the left edge, along the top, down the right edge.
        const int xs[4] = {g.x_min, g.x_min, g.x_max, g.x_max};
        const int ys[4] = {g.y_min, g.y_max, g.y_max, g.y_min};
        // Coordinates are stored as differences from the previous point, starting at the origin,
        // with all x values before all y values. For x 100 to 400 and y 0 to 700 the x deltas are
        // 100, 0, 300, 0 and the y deltas 0, 700, 0, -700.
        int px = 0, py = 0;
        for (int x : xs) {
            be16(s, static_cast<unsigned>(x - px));
            px = x;
        }
        for (int y : ys) {
            be16(s, static_cast<unsigned>(y - py));
            py = y;
        }
        break;
    }
    case SfntGlyph::Kind::Composite: {
        const Box b = glyph_box(spec, index);
        // A contour count of -1 marks a composite glyph.
        be16(s, 0xFFFF);
        be16(s, static_cast<unsigned>(b.x_min));
        be16(s, static_cast<unsigned>(b.y_min));
        be16(s, static_cast<unsigned>(b.x_max));
        be16(s, static_cast<unsigned>(b.y_max));
        for (std::size_t i = 0; i < g.components.size(); ++i) {
            unsigned flags = 0x0001 | 0x0002;  // word arguments, x/y offsets
            // Says that another component follows. It must stay clear on the last one, or a reader
            // would take the bytes after it for a further component.
            if (i + 1 < g.components.size()) flags |= 0x0020;
            be16(s, flags);
            be16(s, static_cast<unsigned>(g.components[i].glyph));
            be16(s, static_cast<unsigned>(g.components[i].dx));
            be16(s, static_cast<unsigned>(g.components[i].dy));
        }
        break;
    }
    }
    while (s.size() % 4) s.push_back('\0');
    return s;
}

// Writes the family, subfamily, full and PostScript names. The full name leaves out "Regular", and
// the PostScript name is the full name without spaces: "Demo" with "Bold" gives "Demo Bold" and
// "DemoBold".
std::string name_table(const SfntSpec& spec) {
    const std::string full = spec.subfamily == "Regular" ? spec.family : spec.family + " " + spec.subfamily;
    std::string ps;
    for (char c : full)
        if (c != ' ') ps.push_back(c);
    struct Rec {
        unsigned platform, encoding, language, id;
        std::string bytes;
    };
    std::vector<Rec> recs;
    // Puts a zero byte before each char, which is big-endian UTF-16 for ASCII text. Multi-byte
    // sequences are not decoded.
    auto utf16 = [](const std::string& t) {
        std::string o;
        for (char c : t) {
            o.push_back('\0');
            o.push_back(c);
        }
        return o;
    };
    const std::string names[] = {spec.family, spec.subfamily, full, ps};
    const unsigned ids[] = {1, 2, 4, 6};
    // Platform 1 records go first because name records are sorted by platform, then by encoding,
    // language and id.
    if (spec.with_platform1_name)
        for (int i = 0; i < 4; ++i) recs.push_back({1, 0, 0, ids[i], names[i]});
    for (int i = 0; i < 4; ++i) recs.push_back({3, spec.symbol ? 0u : 1u, 0x409, ids[i], utf16(names[i])});
    std::string t;
    be16(t, 0);
    be16(t, static_cast<unsigned>(recs.size()));
    // Strings start after the 6-byte header and the 12-byte records: at 54 for four records, at
    // 102 for eight. Each record's offset counts from there, so it is taken before its string is
    // appended.
    be16(t, static_cast<unsigned>(6 + 12 * recs.size()));
    std::string storage;
    for (const auto& r : recs) {
        be16(t, r.platform);
        be16(t, r.encoding);
        be16(t, r.language);
        be16(t, r.id);
        be16(t, static_cast<unsigned>(r.bytes.size()));
        be16(t, static_cast<unsigned>(storage.size()));
        storage += r.bytes;
    }
    return t + storage;
}

// Writes a single format 4 subtable, which holds 16-bit codes. It works on a sorted copy because
// the format requires ascending end codes, so the spec may list its codes in any order.
std::string cmap_table(const SfntSpec& spec) {
    auto codes = spec.cmap;
    std::sort(codes.begin(), codes.end());
    // One segment per code (the lookup needs nothing cleverer), then FFFFh.
    const unsigned segs = static_cast<unsigned>(codes.size() + 1);
    std::string sub;
    be16(sub, 4);
    be16(sub, 0);  // length, set below
    be16(sub, 0);
    be16(sub, segs * 2);
    binary_search_fields(sub, segs, 2);
    for (const auto& c : codes) be16(sub, c.first);
    be16(sub, 0xFFFF);
    be16(sub, 0);
    for (const auto& c : codes) be16(sub, c.first);
    be16(sub, 0xFFFF);
    // A lookup adds this delta to the code modulo 65536. 'A' (65) mapped to glyph 2 stores 2 - 65
    // = FFC1h, and 65 + FFC1h wraps round to 2.
    for (const auto& c : codes) be16(sub, (static_cast<unsigned>(c.second) - c.first) & 0xFFFF);
    // Takes the closing code FFFFh to glyph 0. The zero range offsets that follow tell the reader
    // to use the deltas alone.
    be16(sub, 1);
    for (std::size_t i = 0; i < segs; ++i) be16(sub, 0);
    sub[2] = static_cast<char>((sub.size() >> 8) & 0xFF);
    sub[3] = static_cast<char>(sub.size() & 0xFF);
    std::string t;
    be16(t, 0);
    be16(t, 1);
    be16(t, 3);
    // Encoding 0 is symbol and 1 is Unicode. The Windows name records make the same choice, and
    // the two should stay in step.
    be16(t, spec.symbol ? 0 : 1);
    be32(t, 12);
    return t + sub;
}

}  // namespace

// Collects all tables in a map first and lays out the file last, because offsets and checksums
// depend on the final set of tables. The map also keeps the tags sorted, as the directory
// requires.
std::string make_sfnt(const SfntSpec& spec) {
    const int n = static_cast<int>(spec.glyphs.size());
    std::map<std::string, std::string> t;

    std::string glyf, loca;
    std::vector<std::uint32_t> offsets;
    Box all;
    int max_adv = 0, min_lsb = 0x7FFF, max_points = 0;
    bool first_box = true;
    // Records where each glyph starts while measuring the whole font. The end offset pushed after
    // the loop makes n + 1 entries, so that a glyph's length is the next offset minus its own.
    for (int i = 0; i < n; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
        glyf += glyf_data(spec, i);
        const Box b = glyph_box(spec, i);
        if (!b.empty) {
            all.add(b.x_min, b.y_min, b.x_max, b.y_max);
            min_lsb = std::min(min_lsb, b.x_min);
            first_box = false;
        }
        max_adv = std::max(max_adv, spec.glyphs[i].advance);
        if (spec.glyphs[i].kind == SfntGlyph::Kind::Rect) max_points = 4;
    }
    // With no outlines measured, the starting value 7FFFh must not reach the hhea table.
    if (first_box) min_lsb = 0;
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    for (std::uint32_t o : offsets) {
        // The short form stores half the offset in 16 bits. The format field near the end of the
        // head table has to match this choice.
        if (spec.long_loca) be32(loca, o);
        else be16(loca, o / 2);
    }
    t["glyf"] = glyf;
    t["loca"] = loca;

    std::string head;
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);  // checkSumAdjustment
    be32(head, 0x5F0F3CF5);
    be16(head, 0x000B);
    be16(head, static_cast<unsigned>(spec.units_per_em));
    // Creation and modification times stay zero, so the same spec gives the same bytes on each
    // run.
    head.append(16, '\0');
    be16(head, static_cast<unsigned>(all.x_min));
    be16(head, static_cast<unsigned>(all.y_min));
    be16(head, static_cast<unsigned>(all.x_max));
    be16(head, static_cast<unsigned>(all.y_max));
    be16(head, (spec.bold ? 1u : 0u) | (spec.italic ? 2u : 0u));
    be16(head, 8);
    be16(head, 2);
    be16(head, spec.long_loca ? 1 : 0);
    be16(head, 0);
    t["head"] = head;

    std::string hhea;
    be32(hhea, 0x00010000);
    be16(hhea, static_cast<unsigned>(spec.ascender));
    be16(hhea, static_cast<unsigned>(spec.descender));
    be16(hhea, static_cast<unsigned>(spec.line_gap));
    be16(hhea, static_cast<unsigned>(max_adv));
    be16(hhea, static_cast<unsigned>(min_lsb));
    be16(hhea, 0);
    be16(hhea, static_cast<unsigned>(all.x_max));
    be16(hhea, 1);
    be16(hhea, 0);
    be16(hhea, 0);
    hhea.append(8, '\0');
    be16(hhea, 0);
    // As many metrics as glyphs, so the hmtx table needs a full advance and bearing pair for each
    // one.
    be16(hhea, static_cast<unsigned>(n));
    t["hhea"] = hhea;

    std::string hmtx;
    for (int i = 0; i < n; ++i) {
        be16(hmtx, static_cast<unsigned>(spec.glyphs[i].advance));
        const Box b = glyph_box(spec, i);
        // The left side bearing is the box's left edge; glyphs without a measured box, raw ones
        // included, get 0.
        be16(hmtx, static_cast<unsigned>(b.empty ? 0 : b.x_min));
    }
    t["hmtx"] = hmtx;

    std::string maxp;
    be32(maxp, 0x00010000);
    be16(maxp, static_cast<unsigned>(n));
    be16(maxp, static_cast<unsigned>(max_points));
    be16(maxp, 1);
    be16(maxp, 8);
    be16(maxp, 2);
    be16(maxp, 2);
    maxp.append(12, '\0');
    be16(maxp, 4);
    be16(maxp, 2);
    t["maxp"] = maxp;

    std::string os2;
    be16(os2, 4);
    be16(os2, static_cast<unsigned>(spec.avg_char_width));
    be16(os2, static_cast<unsigned>(spec.weight_class));
    be16(os2, 5);
    be16(os2, 0);
    os2.append(20, '\0');  // sub/superscript, strike-out
    be16(os2, 0);          // sFamilyClass
    const unsigned char panose[10] = {static_cast<unsigned char>(spec.panose_family),
                                      static_cast<unsigned char>(spec.panose_serif),
                                      static_cast<unsigned char>(spec.bold ? 8 : 6),
                                      static_cast<unsigned char>(spec.panose_proportion),
                                      0, 0, 0, 0, 0, 0};
    os2.append(reinterpret_cast<const char*>(panose), 10);
    os2.append(16, '\0');
    os2 += "TEST";
    // Bit 0 is italic, bit 5 bold, and bit 6 regular, which is set only when neither of the others
    // is. The style bits in the head table come from the same two flags.
    unsigned fs = spec.italic ? 1u : 0u;
    if (spec.bold) fs |= 0x20;
    if (!spec.italic && !spec.bold) fs |= 0x40;
    be16(os2, fs);
    unsigned first_code = 0xFFFF, last_code = 0;
    for (const auto& c : spec.cmap) {
        first_code = std::min<unsigned>(first_code, c.first);
        last_code = std::max<unsigned>(last_code, c.first);
    }
    // Without codes the minimum would remain FFFFh, so the space is given as first character.
    if (spec.cmap.empty()) first_code = 0x20;
    be16(os2, first_code);
    be16(os2, last_code);
    be16(os2, static_cast<unsigned>(spec.ascender));
    be16(os2, static_cast<unsigned>(spec.descender));
    be16(os2, static_cast<unsigned>(spec.line_gap));
    be16(os2, static_cast<unsigned>(spec.win_ascent));
    be16(os2, static_cast<unsigned>(spec.win_descent));
    // Bit 31 declares the symbol character set, bit 0 Latin 1.
    be32(os2, spec.symbol ? 0x80000000u : 1u);
    be32(os2, 0);
    be16(os2, 500);
    be16(os2, 700);
    be16(os2, 0);
    be16(os2, 32);
    be16(os2, 1);
    t["OS/2"] = os2;

    std::string post;
    be32(post, 0x00030000);
    be32(post, 0);
    be16(post, static_cast<unsigned>(-100) & 0xFFFF);
    be16(post, 50);
    be32(post, spec.fixed_pitch ? 1 : 0);
    post.append(16, '\0');
    t["post"] = post;

    t["name"] = name_table(spec);
    t["cmap"] = cmap_table(spec);

    if (spec.pclt) {
        const SfntPclt& p = *spec.pclt;
        std::string pc;
        be32(pc, 0x00010000);
        be32(pc, p.font_number);
        be16(pc, static_cast<unsigned>(p.pitch));
        be16(pc, static_cast<unsigned>(p.x_height));
        be16(pc, static_cast<unsigned>(p.style));
        be16(pc, static_cast<unsigned>(p.type_family));
        be16(pc, static_cast<unsigned>(p.cap_height));
        be16(pc, static_cast<unsigned>(p.symbol_set));
        // The typeface field is exactly 16 characters: longer names are cut and shorter ones
        // padded with spaces.
        std::string face = spec.family.substr(0, 16);
        face.resize(16, ' ');
        pc += face;
        pc.append(8, '\0');
        pc.append(6, '\0');
        pc.push_back(static_cast<char>(p.stroke_weight));
        pc.push_back('\0');
        pc.push_back(static_cast<char>(p.serif_style));
        pc.push_back('\0');
        t["PCLT"] = pc;
    }
    // Overrides come after all generated tables, so they can replace one or add a new tag; nothing
    // derived from the old bytes is recomputed. Drops come last, so a tag in both lists ends up
    // absent.
    for (const auto& [tag, bytes] : spec.override_tables) t[tag] = bytes;
    for (const auto& tag : spec.drop_tables) t.erase(tag);

    const unsigned num = static_cast<unsigned>(t.size());
    std::string out;
    be32(out, 0x00010000);
    be16(out, num);
    binary_search_fields(out, num, 16);
    // Table data starts behind the 12-byte header and the 16-byte directory entries; ten tables
    // put it at 172.
    std::size_t data_at = 12 + 16 * static_cast<std::size_t>(num);
    std::string data;
    std::size_t head_at = 0;
    for (const auto& [tag, bytes] : t) {
        std::string padded = bytes;
        while (padded.size() % 4) padded.push_back('\0');
        // The checksum is the wrapping sum of big-endian words, which needs the padded bytes,
        // while the directory records the unpadded length.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < padded.size(); i += 4) sum += getbe32(padded, i);
        std::string tag4 = tag;
        tag4.resize(4, ' ');
        out += tag4;
        be32(out, sum);
        be32(out, static_cast<std::uint32_t>(data_at + data.size()));
        be32(out, static_cast<std::uint32_t>(bytes.size()));
        if (tag == "head") head_at = data_at + data.size();
        data += padded;
    }
    out += data;
    // An offset of 0 means that there is no head table, since data never starts before byte 12.
    // Testing it first also keeps t["head"] from creating an entry. The size test makes sure that
    // bytes 8 to 11 exist.
    if (head_at && t["head"].size() >= 12) {
        std::uint32_t sum = 0;
        std::string padded = out;
        while (padded.size() % 4) padded.push_back('\0');
        for (std::size_t i = 0; i < padded.size(); i += 4) sum += getbe32(padded, i);
        // The sum is taken while the adjustment field is still zero, so storing the difference
        // brings the whole file's sum to B1B0AFBAh.
        setbe32(out, head_at + 8, 0xB1B0AFBAu - sum);
    }
    return out;
}

// Glyph 0 is .notdef, 1 the space and 2 to 27 the letters A to Z. Each letter has its own right
// edge, so that no two share a box: 'C' (i = 2) has advance 640, x from 100 to 180 and top 660.
SfntSpec rect_font_spec(std::string family) {
    SfntSpec s;
    s.family = std::move(family);
    s.glyphs.push_back(sfnt_rect(500, 100, 0, 400, 700));  // .notdef
    SfntGlyph space;
    space.advance = 300;
    s.glyphs.push_back(space);
    s.cmap.push_back({0x20, 1});
    for (int i = 0; i < 26; ++i) {
        // Edges on multiples of 20 units: whole pixels at 50 pixels per em.
        s.glyphs.push_back(sfnt_rect(600 + 20 * (i % 5), 100, 0, 140 + 20 * i, 700 - 20 * (i % 7)));
        s.cmap.push_back({static_cast<std::uint32_t>('A' + i), 2 + i});
    }
    return s;
}

// Returns the offset and length as the directory states them, or {0, 0} if the tag is absent or
// the directory is cut short. The comparison covers four characters, so shorter tags must be given
// with their padding spaces.
std::pair<std::uint32_t, std::uint32_t> sfnt_table_range(std::string_view file, std::string_view tag) {
    if (file.size() < 12) return {0, 0};
    const unsigned num = (static_cast<unsigned char>(file[4]) << 8) | static_cast<unsigned char>(file[5]);
    for (unsigned i = 0; i < num; ++i) {
        const std::size_t e = 12 + 16 * static_cast<std::size_t>(i);
        if (e + 16 > file.size()) break;
        if (file.substr(e, 4) == tag) return {getbe32(file, e + 8), getbe32(file, e + 12)};
    }
    return {0, 0};
}

}  // namespace kit::test
