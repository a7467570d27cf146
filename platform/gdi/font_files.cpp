/*
 * Parses TrueType tables and raster font images out of byte spans, and builds raster images, ink
 * tables and NE font libraries as new byte vectors. The raster readers each run layout_of on the
 * image they get, so no parse state passes between calls and a refused image gives an empty or
 * false result. Converting goes through cells: fnt_cells unpacks the glyphs, and write_fnt lays
 * them out again under the other header. Spans and bit pointers handed out by the readers point
 * into the caller's bytes, which must outlive them. The writers append the variable parts first
 * and fill in offsets afterwards, when the positions are known.
 */
#include "platform/gdi/font_files.h"

#include <algorithm>
#include <cstring>

namespace win::fontfile {
namespace {

// A read that would pass the end gives 0, not an error, so a caller for whom 0 is a valid value
// must test the size first. The bytes 01 02 give 0x0102.
std::uint32_t be16(Bytes b, std::size_t at) {
    return at + 2 <= b.size() ? (static_cast<std::uint32_t>(b[at]) << 8) | b[at + 1] : 0;
}
std::uint32_t be32(Bytes b, std::size_t at) {
    return at + 4 <= b.size() ? (be16(b, at) << 16) | be16(b, at + 2) : 0;
}
std::uint32_t le16(Bytes b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) : 0;
}
// Raster and NE data are little-endian, sfnt data big-endian: the bytes 76 00 00 00 give 0x76 here
// and 0x76000000 from be32.
std::uint32_t le32(Bytes b, std::size_t at) {
    return at + 4 <= b.size() ? le16(b, at) | (le16(b, at + 2) << 16) : 0;
}
// Returns false on every path so that a check can end in `return fail(...)`. A null `why` drops
// the text; nothing here clears the string on success.
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Windows-1252 of a Unicode character, '?' where it has none (the family
// names of the tree's fonts are ASCII).
char to_ansi(std::uint32_t u) {
    // 0xA0 to 0xFF have the same values in Unicode and Windows-1252, so a plain cast converts
    // them.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    return '?';
}

// Looks through the records in order: the first usable English Windows string is returned at once,
// while the first non-empty Macintosh string is only remembered and serves if no Windows one turns
// up. An empty result means that neither was found.
std::string name_string(Bytes name, int want_id) {
    const std::uint32_t count = be16(name, 2);
    const std::uint32_t storage = be16(name, 4);
    std::string mac;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header, so record 2 starts at byte 30. The loop ends
        // at the first record that does not fit, whatever the count claims.
        const std::size_t r = 6 + 12 * static_cast<std::size_t>(i);
        if (r + 12 > name.size()) break;
        const std::uint32_t platform = be16(name, r), language = be16(name, r + 4), id = be16(name, r + 6);
        const std::uint32_t length = be16(name, r + 8), offset = be16(name, r + 10);
        if (static_cast<int>(id) != want_id) continue;
        const std::size_t at = static_cast<std::size_t>(storage) + offset;
        // `at` is compared first so that the subtraction cannot wrap. A string outside the table
        // costs only its own record; later ones can still match.
        if (at > name.size() || length > name.size() - at) continue;
        // The low ten bits are the primary language, so US English (0x409) and British English
        // (0x809) both pass.
        if (platform == 3 && (language & 0x3FF) == 0x09) {
            std::string s;
            // The string is UTF-16, high byte first. An odd last byte is dropped, and each half of
            // a surrogate pair becomes its own '?'.
            for (std::uint32_t k = 0; k + 1 < length; k += 2) s.push_back(to_ansi(be16(name, at + k)));
            return s;
        }
        if (platform == 1 && mac.empty()) mac.assign(reinterpret_cast<const char*>(name.data() + at), length);
    }
    return mac;
}

// Family nibble from the PANOSE bytes.
BYTE panose_family(Bytes os2, bool fixed) {
    // Fixed pitch outranks PANOSE, so a monospaced face gets 30h even if its serif byte says sans.
    if (fixed) return 0x30;
    // The ten PANOSE bytes sit at 32 to 41 of the table, hence the 42.
    if (os2.size() < 42) return 0x00;
    const BYTE kind = os2[32], serif = os2[33];
    if (kind == 3) return 0x40;
    if (kind == 4 || kind == 5) return 0x50;
    // Serif styles 11 to 13 are the sans ones: kind 2 with serif 11 gives 20h, with serif 4 it
    // gives 10h.
    if (kind == 2) return (serif >= 11 && serif <= 13) ? 0x20 : 0x10;
    return 0x00;
}

}  // namespace

// Bounds each directory entry here, which is what lets sfnt_table cut spans without checking
// again. After a failure `out` may still hold the entries that passed before the bad one.
bool sfnt_tables(Bytes file, std::vector<SfntTable>& out, std::string* why) {
    out.clear();
    if (file.size() < 12) return fail(why, "shorter than an sfnt header");
    const std::uint32_t version = be32(file, 0);
    // Only version 1.0 and 'true' are taken, so OpenType files tagged 'OTTO' and 'ttcf'
    // collections stop here.
    if (version != 0x00010000 && version != tag("true")) return fail(why, "not a TrueType file");
    const std::uint32_t count = be16(file, 4);
    // The count is 16 bits wide, so the sum cannot overflow. Ten tables need 12 + 160 = 172 bytes.
    if (12 + 16 * static_cast<std::size_t>(count) > file.size()) return fail(why, "table directory past the end");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 12 + 16 * static_cast<std::size_t>(i);
        // The checksum at e + 4 is skipped and not verified.
        SfntTable t{be32(file, e), be32(file, e + 8), be32(file, e + 12)};
        // The offset test comes first: with an offset past the end, the subtraction would wrap to
        // a huge size and let the length through.
        if (t.offset > file.size() || t.length > file.size() - t.offset) return fail(why, "a table past the end");
        out.push_back(t);
    }
    return true;
}

// `tables` must come from a successful sfnt_tables call on this same file, since subspan does no
// bounds check. The first entry wins if a tag occurs twice.
Bytes sfnt_table(Bytes file, const std::vector<SfntTable>& tables, std::uint32_t t) {
    for (const auto& e : tables)
        if (e.tag == t) return file.subspan(e.offset, e.length);
    return {};
}

// `out` stays untouched until the required tables are found; a later failure leaves it partly
// filled, so use it only after true.
bool read_sfnt_face(Bytes file, SfntFace& out, std::string* why) {
    std::vector<SfntTable> tables;
    if (!sfnt_tables(file, tables, why)) return false;
    const Bytes head = sfnt_table(file, tables, tag("head"));
    const Bytes name = sfnt_table(file, tables, tag("name"));
    const Bytes cmap = sfnt_table(file, tables, tag("cmap"));
    const Bytes os2 = sfnt_table(file, tables, tag("OS/2"));
    const Bytes post = sfnt_table(file, tables, tag("post"));
    // 54 bytes cover both fields read below, unitsPerEm at 18 and macStyle at 44. A missing 'name'
    // table needs no test of its own: it reads as zero records and ends at the empty family.
    if (head.size() < 54) return fail(why, "no 'head' table");
    if (cmap.size() < 4) return fail(why, "no 'cmap' table");
    if (sfnt_table(file, tables, tag("glyf")).empty() || sfnt_table(file, tables, tag("loca")).empty())
        return fail(why, "no TrueType outlines");
    out = SfntFace{};
    out.units_per_em = static_cast<int>(be16(head, 18));
    if (out.units_per_em < 16 || out.units_per_em > 16384) return fail(why, "bad unitsPerEm");
    out.family = name_string(name, 1);
    if (out.family.empty()) return fail(why, "no family name");
    const std::uint32_t mac_style = be16(head, 44);
    out.italic = (mac_style & 2) != 0;
    // A first guess from the two style bits, which stands when the OS/2 table is absent or too
    // short.
    out.weight = (mac_style & 1) ? 700 : 400;
    if (os2.size() >= 68) {
        // A weight outside 1 to 1000 is ignored: a bold face with weight 0 keeps the 700 from
        // macStyle.
        if (const std::uint32_t w = be16(os2, 4); w >= 1 && w <= 1000) out.weight = static_cast<int>(w);
        out.italic = (be16(os2, 62) & 1) != 0;
        out.first_char = static_cast<int>(be16(os2, 64));
    }
    out.fixed_pitch = post.size() >= 16 && be32(post, 12) != 0;
    const std::uint32_t subtables = be16(cmap, 2);
    // Encoding records are 8 bytes each from byte 4. The second condition stops at the table's end
    // if the count claims more.
    for (std::uint32_t i = 0; i < subtables && 4 + 8 * static_cast<std::size_t>(i) + 8 <= cmap.size(); ++i)
        if (be16(cmap, 4 + 8 * i) == 3 && be16(cmap, 6 + 8 * i) == 0) out.symbol = true;
    out.charset = out.symbol ? 2 : 0;
    // Needs fixed_pitch set above, because it overrides the PANOSE bytes.
    out.family_bits = panose_family(os2, out.fixed_pitch);
    return true;
}

// ---- raster fonts ----

namespace {

// Meaningful only after layout_of has returned true; a failed call can leave it half filled.
struct Layout {
    bool v3 = false;
    std::size_t header = 0;
    std::size_t entry = 0;
    int count = 0;  // characters; the table has count + 1 entries
    DWORD size = 0; // the image's own size (dfSize, never past the bytes)
};

// The common gate of the raster readers. Once it passes, the header and the whole glyph table lie
// inside `size`, so entries can be read by index; glyph bits and the face name are not checked
// here and need their own bounds.
bool layout_of(Bytes image, Layout& l, std::string* why) {
    if (image.size() < sizeof(FNTHEADER20)) return fail(why, "shorter than a font header");
    const std::uint32_t version = le16(image, 0);
    if (version != FNT_VERSION_20 && version != FNT_VERSION_30) return fail(why, "not a 2.0 or 3.0 raster font");
    l.v3 = version == FNT_VERSION_30;
    l.header = l.v3 ? sizeof(FNTHEADER30) : sizeof(FNTHEADER20);
    l.entry = l.v3 ? sizeof(GLYPHENTRY30) : sizeof(GLYPHENTRY20);
    // dfSize may claim more than there is, so the smaller value bounds the reads. When it claims
    // less, the bytes after it (an ink table, padding) do not count as image.
    l.size = std::min<DWORD>(le32(image, 2), static_cast<DWORD>(image.size()));
    if (l.size < l.header) return fail(why, "dfSize smaller than the header");
    // Copied out because a span into a file promises no alignment for the struct.
    FONTINFO f;
    std::memcpy(&f, image.data() + kFontInfoOffset, sizeof f);
    if (f.dfType & 1) return fail(why, "a vector font");
    if (f.dfPixHeight == 0) return fail(why, "dfPixHeight 0");
    if (f.dfLastChar < f.dfFirstChar) return fail(why, "dfLastChar below dfFirstChar");
    // Both ends are bytes and ordered by the test above, so this is 1 to 256. The range 32 to 255
    // gives 224 characters and 225 table entries.
    l.count = f.dfLastChar - f.dfFirstChar + 1;
    if (l.header + l.entry * static_cast<std::size_t>(l.count + 1) > l.size) return fail(why, "glyph table past the end");
    return true;
}

}  // namespace

// Adds the face name to what layout_of checks: it must start and end with its zero inside the
// image.
bool check_fnt(Bytes image, std::string* why) {
    Layout l;
    if (!layout_of(image, l, why)) return false;
    const DWORD face = le32(image, kFontInfoOffset + offsetof(FONTINFO, dfFace));
    if (face >= l.size) return fail(why, "face name past the end");
    const BYTE* p = image.data() + face;
    // The test above keeps `size - face` at least 1, so the search has a valid range.
    if (!std::memchr(p, 0, l.size - face)) return fail(why, "face name without its end");
    return true;
}

// Checks only that the bytes are there. An image too short gives an all-zero FONTINFO, not an
// error.
FONTINFO fnt_info(Bytes image) {
    FONTINFO f{};
    if (image.size() >= kFontInfoOffset + sizeof f) std::memcpy(&f, image.data() + kFontInfoOffset, sizeof f);
    return f;
}

std::string fnt_face(Bytes image) {
    Layout l;
    if (!layout_of(image, l, nullptr)) return {};
    const DWORD face = le32(image, kFontInfoOffset + offsetof(FONTINFO, dfFace));
    std::string s;
    // Stops at 31 characters, which with the ending zero fill a LOGFONT face name. The size bound
    // also ends a name that has no zero.
    for (DWORD i = face; i < l.size && image[i] != 0 && s.size() < 31; ++i) s.push_back(static_cast<char>(image[i]));
    return s;
}

FntGlyphRef fnt_glyph(Bytes image, int index) {
    Layout l;
    FntGlyphRef g;
    // `index == l.count` is allowed: it is the blank entry after the last character.
    if (!layout_of(image, l, nullptr) || index < 0 || index > l.count) return g;
    const std::size_t e = l.header + l.entry * static_cast<std::size_t>(index);
    g.width = static_cast<int>(le16(image, e));
    g.offset = l.v3 ? le32(image, e + 2) : le16(image, e + 2);
    const FONTINFO f = fnt_info(image);
    // Done in 64 bits so that a large offset plus the bits cannot wrap past the test below. A
    // glyph 10 wide and 16 high takes 2 strips of 16, or 32 bytes.
    const std::uint64_t strips = (static_cast<std::uint64_t>(g.width) + 7) / 8;
    const std::uint64_t end = static_cast<std::uint64_t>(g.offset) + strips * f.dfPixHeight;
    // An offset inside the header counts as no bits, which is how the offset 0 from write_fnt
    // reads back as a blank glyph. The width is reported either way.
    if (g.offset >= l.header && end <= l.size) g.bits = image.data() + g.offset;
    return g;
}

// An 'MZ' file is walked as an NE library, and images that fail their check are left out; any
// other file must be one sound image. The spans in `out` are views of `file`.
bool raster_images(Bytes file, std::vector<Bytes>& out, std::string* why) {
    out.clear();
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        // In a file too short to hold this field the offset reads as 0, and the size test below
        // then refuses it.
        const std::uint32_t ne = le32(file, 0x3C);
        if (ne >= file.size() || file.size() - ne < 0x40 || file[ne] != 'N' || file[ne + 1] != 'E')
            return fail(why, "not an NE library");
        // The field counts from the NE header, not from the start of the file.
        std::size_t at = ne + le16(file, ne + 0x24);
        if (at + 2 > file.size()) return fail(why, "resource table past the end");
        const std::uint32_t shift = le16(file, at);
        // With a shift of at most 16, a 16-bit value shifted still fits in 32 bits.
        if (shift > 16) return fail(why, "bad resource alignment");
        at += 2;
        // At most a few thousand types: a table that never ends is cut at the file's end.
        while (at + 2 <= file.size()) {
            const std::uint32_t type = le16(file, at);
            if (type == 0) break;
            if (at + 8 > file.size()) return fail(why, "resource table past the end");
            const std::uint32_t count = le16(file, at + 2);
            // Each type block is an 8-byte head followed by 12 bytes per resource.
            at += 8;
            if (at + 12 * static_cast<std::size_t>(count) > file.size()) return fail(why, "resource table past the end");
            // The high bit marks an integer type, and 8 is RT_FONT. Other types run no pass of
            // this loop but are still stepped over after it.
            for (std::uint32_t i = 0; i < count && type == 0x8008; ++i) {
                const std::size_t r = at + 12 * static_cast<std::size_t>(i);
                // Starts and lengths are in units of 1 << shift: 0x20 with shift 4 is byte 512.
                const std::uint64_t offset = static_cast<std::uint64_t>(le16(file, r)) << shift;
                const std::uint64_t length = static_cast<std::uint64_t>(le16(file, r + 2)) << shift;
                if (offset >= file.size()) continue;
                const Bytes img = file.subspan(offset, std::min<std::uint64_t>(length, file.size() - offset));
                // A refused image writes its reason to `why` even when others succeed, so text
                // there does not by itself mean failure. Cutting to dfSize drops the padding that
                // alignment adds to the resource length.
                if (check_fnt(img, why)) out.push_back(img.first(std::min<std::size_t>(img.size(), le32(img, 2))));
            }
            at += 12 * static_cast<std::size_t>(count);
        }
        // Text already in `why`, such as the reason of the last image refused, is kept because it
        // says more than the general message.
        if (out.empty()) return why && !why->empty() ? false : fail(why, "no fonts in the library");
        return true;
    }
    if (!check_fnt(file, why)) return false;
    out.push_back(file.first(std::min<std::size_t>(file.size(), le32(file, 2))));
    return true;
}

namespace {
constexpr BYTE kInkSignature[4] = {'I', 'N', 'K', 'T'};
constexpr std::size_t kInkHead = 12, kInkEntry = 8;
}  // namespace

// Builds head, entries and strips in one vector, with offsets counted from its start so that the
// table can be appended to any image.
std::vector<BYTE> write_ink_table(const std::vector<FntInkBox>& boxes, int rows, int top) {
    const bool any = std::any_of(boxes.begin(), boxes.end(), [](const FntInkBox& b) { return b.width > 0; });
    // The limits keep each head value within its 16-bit field; outside them the result is empty.
    if (!any || rows <= 0 || boxes.size() > 0xFFFF || rows > 0x7FFF || top > 0 || top < -0x7FFF) return {};
    // The zero fill matters: a glyph skipped below keeps offset 0, which box() reads as no entry.
    std::vector<BYTE> out(kInkHead + kInkEntry * boxes.size(), 0);
    std::memcpy(out.data(), kInkSignature, 4);
    const WORD n = static_cast<WORD>(boxes.size()), h = static_cast<WORD>(rows);
    const INT16 t = static_cast<INT16>(top);
    // memcpy stores the host's byte order, which must be little-endian to match the le16 reads in
    // FntInkTable.
    std::memcpy(out.data() + 4, &n, 2);
    std::memcpy(out.data() + 6, &h, 2);
    std::memcpy(out.data() + 8, &t, 2);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const FntInkBox& b = boxes[i];
        if (b.width <= 0) continue;
        const INT16 left = static_cast<INT16>(std::clamp(b.left, -0x8000, 0x7FFF));
        // Capped at the largest width that box() accepts. The strips run left to right, so the cap
        // cuts at the right.
        const WORD width = static_cast<WORD>(std::min(b.width, 0x7FFF));
        const DWORD at = static_cast<DWORD>(out.size());
        const std::size_t size = ((static_cast<std::size_t>(width) + 7) / 8) * static_cast<std::size_t>(rows);
        // Copies at most what the box needs; the resize then pads missing rows blank. Width 10
        // with 18 rows needs 2 * 18 = 36 bytes.
        out.insert(out.end(), b.strips.begin(), b.strips.begin() + static_cast<std::ptrdiff_t>(std::min(size, b.strips.size())));
        out.resize(at + size, 0);
        // Taken only after the insert and resize, which may move the vector's storage.
        BYTE* e = out.data() + kInkHead + kInkEntry * i;
        std::memcpy(e, &left, 2);
        std::memcpy(e + 2, &width, 2);
        std::memcpy(e + 4, &at, 4);
    }
    return out;
}

// Each early return leaves the object as empty as a default one, so a block without a table needs
// no special handling. The block is kept as a span, not copied, and must stay in place while the
// object is used.
FntInkTable::FntInkTable(Bytes block) {
    Layout l;
    if (!layout_of(block, l, nullptr)) return;
    // The unclamped dfSize, since the table starts just where the image ends. Passing only the
    // image without the bytes after it therefore finds no table.
    const std::size_t at = le32(block, 2);
    if (at < l.header || at + kInkHead > block.size() || std::memcmp(block.data() + at, kInkSignature, 4) != 0) return;
    const FONTINFO f = fnt_info(block);
    const int entries = static_cast<int>(le16(block, at + 4)), rows = static_cast<int>(le16(block, at + 6));
    // The cast brings the sign back: 0xFFFE becomes -2. With top -2 and a cell 16 high, at least
    // 18 rows are needed to cover it.
    const int top = static_cast<INT16>(le16(block, at + 8));
    // Rows that do not cover the cell, or a table past the block, are none.
    if (top > 0 || rows > 0x7FFF || top + rows < f.dfPixHeight || entries > l.count ||
        at + kInkHead + kInkEntry * static_cast<std::size_t>(entries) > block.size())
        return;
    block_ = block;
    at_ = at;
    entries_ = entries;
    rows_ = rows;
    top_ = top;
    // Calls box(), so the members above must be set first. Boxes it refuses do not count, and
    // starting from 0 keeps the result at 0 or less.
    for (int i = 0; i < entries; ++i) {
        FntInkRef r;
        if (box(i, r)) min_left_ = std::min(min_left_, r.left);
    }
}

// Leaves `out` unchanged when it returns false. The strips are checked here for each glyph, so one
// bad entry does not discard the table.
bool FntInkTable::box(int index, FntInkRef& out) const {
    if (index < 0 || index >= entries_) return false;
    const std::size_t e = at_ + kInkHead + kInkEntry * static_cast<std::size_t>(index);
    const DWORD offset = le32(block_, e + 4);
    const int width = static_cast<int>(le16(block_, e + 2));
    if (offset == 0 || width == 0 || width > 0x7FFF) return false;
    // Strips that would pass the block make no box: the cell is drawn.
    const std::uint64_t end = at_ + static_cast<std::uint64_t>(offset) +
                              (static_cast<std::uint64_t>(width) + 7) / 8 * static_cast<std::uint64_t>(rows_);
    if (offset < kInkHead || end > block_.size()) return false;
    out.left = static_cast<INT16>(le16(block_, e));
    out.width = width;
    // Stored from the table's start, returned from the block's: a table at 1000 with strips at 52
    // gives 1052.
    out.offset = static_cast<DWORD>(at_ + offset);
    return true;
}

std::vector<FntCell> fnt_cells(Bytes image) {
    Layout l;
    std::vector<FntCell> cells;
    if (!layout_of(image, l, nullptr)) return cells;
    const FONTINFO f = fnt_info(image);
    // Runs to `count` inclusive to take the blank entry along, which write_fnt accepts as the
    // optional extra cell.
    for (int i = 0; i <= l.count; ++i) {
        const FntGlyphRef g = fnt_glyph(image, i);
        FntCell c;
        c.width = g.width;
        if (g.bits) c.strips.assign(g.bits, g.bits + ((static_cast<std::size_t>(g.width) + 7) / 8) * f.dfPixHeight);
        else c.without_bits = true;  // a crafted width and height must not make a huge blank
        cells.push_back(std::move(c));
    }
    return cells;
}

// Asking for the version the image already has is allowed and lays it out afresh. Only the image
// is carried over, so an ink table behind it is not in the result.
std::vector<BYTE> convert_fnt(Bytes image, WORD version) {
    Layout l;
    if (!layout_of(image, l, nullptr) || (version != FNT_VERSION_20 && version != FNT_VERSION_30)) return {};
    const std::vector<FntCell> cells = fnt_cells(image);
    FNTHEADER30 h{};
    // Copies just the source's own header size, since a 2.0 header is followed directly by its
    // glyph table.
    std::memcpy(&h, image.data(), std::min(l.header, sizeof h));
    h.dfVersion = version;
    if (!l.v3) {  // a 2.0 header has no 3.0 fields: the writer fills the flags
        h.dfFlags = 0;
        h.dfAspace = h.dfBspace = h.dfCspace = 0;
        h.dfColorPointer = 0;
        std::memset(h.dfReserved1, 0, sizeof h.dfReserved1);
    }
    return write_fnt(h, fnt_face(image), cells);
}

// Reserves header and glyph table as zeros, appends bits and face name, then writes the reserved
// part once the offsets are known.
std::vector<BYTE> write_fnt(const FNTHEADER30& head, std::string_view face, const std::vector<FntCell>& cells) {
    const bool v3 = head.dfVersion == FNT_VERSION_30;
    if (!v3 && head.dfVersion != FNT_VERSION_20) return {};
    const FONTINFO& fi = head.info;
    // dfLastChar below dfFirstChar (a damaged font, for the readers' tests)
    // gets the blank entry alone.
    const std::size_t count =
        fi.dfLastChar < fi.dfFirstChar ? 0 : static_cast<std::size_t>(fi.dfLastChar - fi.dfFirstChar + 1);
    if (cells.size() != count && cells.size() != count + 1) return {};
    const std::size_t header = v3 ? sizeof(FNTHEADER30) : sizeof(FNTHEADER20);
    const std::size_t entry = v3 ? sizeof(GLYPHENTRY30) : sizeof(GLYPHENTRY20);
    const std::size_t table_end = header + entry * (count + 1);

    std::vector<BYTE> out(table_end, 0);
    std::vector<std::pair<int, DWORD>> entries;
    FntCell blank;
    blank.width = 8;
    for (std::size_t i = 0; i <= count; ++i) {
        // The blank stands in only at the last index, when the caller gave no blank entry.
        const FntCell& c = i < cells.size() ? cells[i] : blank;
        const int width = std::clamp(c.width, 0, 0x7FFF);
        if (c.without_bits) {
            entries.push_back({width, 0});
            continue;
        }
        const std::size_t n = ((static_cast<std::size_t>(width) + 7) / 8) * fi.dfPixHeight;
        const std::size_t at = out.size();
        // The 2.0 table holds 16-bit offsets, so the bits must end by 64 KB: at 0xFFF0, 16 bytes
        // pass and 17 do not. The face name comes later and is not held to this, its offset being
        // a DWORD.
        if (!v3 && at + n > 0x10000) return {};
        out.insert(out.end(), c.strips.begin(), c.strips.begin() + static_cast<std::ptrdiff_t>(std::min(n, c.strips.size())));
        out.resize(at + n, 0);
        entries.push_back({width, static_cast<DWORD>(at)});
    }
    const std::size_t face_at = out.size();
    out.insert(out.end(), face.begin(), face.end());
    out.push_back(0);

    // Filled in on a copy and only now, because dfSize needs the finished length.
    FNTHEADER30 h = head;
    h.dfSize = static_cast<DWORD>(out.size());
    h.info.dfFace = static_cast<DWORD>(face_at);
    h.info.dfBitsOffset = static_cast<DWORD>(table_end);
    h.info.dfBitsPointer = 0;
    h.info.dfDevice = 0;
    // Flags given by the caller are kept. A dfPixWidth of 0 means that widths vary, hence
    // proportional.
    if (v3 && h.dfFlags == 0) h.dfFlags = DFF_1COLOR | (fi.dfPixWidth ? DFF_FIXED : DFF_PROPORTIONAL);
    // Only `header` bytes are copied: for 2.0 the longer struct would run over the glyph table.
    std::memcpy(out.data(), &h, header);
    for (std::size_t i = 0; i <= count; ++i) {
        BYTE* e = out.data() + header + entry * i;
        const WORD w = static_cast<WORD>(entries[i].first);
        std::memcpy(e, &w, 2);
        if (v3) std::memcpy(e + 2, &entries[i].second, 4);
        else {
            const WORD o = static_cast<WORD>(entries[i].second);
            std::memcpy(e + 2, &o, 2);
        }
    }
    return out;
}

namespace {

// Low byte first, whatever the host's order; bits above 16 are dropped.
void app16(std::vector<BYTE>& v, unsigned x) {
    v.push_back(static_cast<BYTE>(x));
    v.push_back(static_cast<BYTE>(x >> 8));
}
// Overwrites in place and does not grow the vector, so both bytes must already exist.
void set16(std::vector<BYTE>& v, std::size_t at, unsigned x) {
    v[at] = static_cast<BYTE>(x);
    v[at + 1] = static_cast<BYTE>(x >> 8);
}

}  // namespace

// The file runs headers, resource table, name tables, then the aligned resources. The resource
// table goes in with empty entries, which `place` fills once it knows where each resource landed.
std::vector<BYTE> write_fon(const std::vector<std::vector<BYTE>>& images, std::string_view module_name,
                            std::string_view description) {
    constexpr unsigned kShift = 4;  // resources aligned to 16 bytes
    constexpr std::size_t kNe = 0x40;
    const std::size_t n = images.size();
    // Both strings are stored behind a one-byte length, so 255 is the most they can hold.
    module_name = module_name.substr(0, 255);
    description = description.substr(0, 255);

    // The font directory: a count, then per font its ordinal, the first 113
    // bytes of its header, an empty device name and the face name.
    std::vector<BYTE> dir;
    app16(dir, static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; ++i) {
        app16(dir, static_cast<unsigned>(i + 1));
        const std::vector<BYTE>& img = images[i];
        const std::size_t head = std::min<std::size_t>(113, img.size());
        dir.insert(dir.end(), img.begin(), img.begin() + static_cast<std::ptrdiff_t>(head));
        // An image shorter than 113 bytes is padded, so that the names after it stay at their
        // fixed distance.
        dir.resize(dir.size() + (113 - head), 0);
        dir.push_back(0);
        const std::string face = fnt_face(img);
        dir.insert(dir.end(), face.begin(), face.end());
        dir.push_back(0);
    }

    std::vector<BYTE> rsrc;
    app16(rsrc, kShift);
    // Position of the directory's entry within rsrc, past the 8-byte type head: 2 + 8 = 10. The
    // first font entry comes to 22 + 8 = 30 in the same way.
    const std::size_t dir_info = rsrc.size() + 8;
    app16(rsrc, 0x8007);
    app16(rsrc, 1);
    rsrc.resize(rsrc.size() + 4 + 12, 0);
    const std::size_t font_info = rsrc.size() + 8;
    app16(rsrc, 0x8008);
    app16(rsrc, static_cast<unsigned>(n));
    rsrc.resize(rsrc.size() + 4 + 12 * n, 0);
    app16(rsrc, 0);    // end of types
    rsrc.push_back(0); // no resource names

    std::vector<BYTE> resident{static_cast<BYTE>(module_name.size())};
    resident.insert(resident.end(), module_name.begin(), module_name.end());
    // Ordinal 0 for the name, and the zero byte after it ends the table.
    app16(resident, 0);
    resident.push_back(0);
    std::vector<BYTE> nonresident{static_cast<BYTE>(description.size())};
    nonresident.insert(nonresident.end(), description.begin(), description.end());
    app16(nonresident, 0);
    nonresident.push_back(0);

    std::vector<BYTE> out(kNe + 0x40, 0);
    out[0] = 'M';
    out[1] = 'Z';
    set16(out, 0x3C, kNe);
    const std::size_t rsrc_at = out.size();
    out.insert(out.end(), rsrc.begin(), rsrc.end());
    const std::size_t resident_at = out.size();
    out.insert(out.end(), resident.begin(), resident.end());
    const std::size_t imports_at = out.size();
    out.push_back(0);
    const std::size_t entry_at = out.size();
    out.resize(out.size() + 2, 0);
    const std::size_t nonresident_at = out.size();
    out.insert(out.end(), nonresident.begin(), nonresident.end());

    auto align = [&] { out.resize((out.size() + 15) & ~std::size_t{15}, 0); };
    // `info` is relative to the resource table. Aligning before taking `at` makes the shift exact,
    // and the length is rounded up: 100 bytes become 7 units, or 112. The start is a WORD of
    // 16-byte units, so it can name offsets up to 0xFFFF0.
    auto place = [&](std::size_t info, const std::vector<BYTE>& data, unsigned id) {
        align();
        const std::size_t at = out.size();
        out.insert(out.end(), data.begin(), data.end());
        const std::size_t p = rsrc_at + info;
        set16(out, p, static_cast<unsigned>(at >> kShift));
        set16(out, p + 2, static_cast<unsigned>((data.size() + 15) >> kShift));
        set16(out, p + 4, 0x0C30);  // moveable, shareable, discardable
        set16(out, p + 6, 0x8000 | id);
    };
    place(dir_info, dir, 1);
    // The ordinals i + 1 must match those written into the directory above.
    for (std::size_t i = 0; i < n; ++i) place(font_info + 12 * i, images[i], static_cast<unsigned>(i + 1));
    // Pads the last resource, whose rounded-up length would otherwise reach past the file's end.
    align();

    out[kNe] = 'N';
    out[kNe + 1] = 'E';
    out[kNe + 2] = 5;
    // Table offsets in this header count from the header itself, hence the `- kNe`.
    set16(out, kNe + 0x04, static_cast<unsigned>(entry_at - kNe));
    set16(out, kNe + 0x06, 2);
    set16(out, kNe + 0x0C, 0x8000);  // a library
    set16(out, kNe + 0x20, static_cast<unsigned>(nonresident.size()));
    set16(out, kNe + 0x22, static_cast<unsigned>(rsrc_at - kNe));  // no segments
    set16(out, kNe + 0x24, static_cast<unsigned>(rsrc_at - kNe));
    set16(out, kNe + 0x26, static_cast<unsigned>(resident_at - kNe));
    set16(out, kNe + 0x28, static_cast<unsigned>(imports_at - kNe));
    set16(out, kNe + 0x2A, static_cast<unsigned>(imports_at - kNe));
    // Unlike its neighbours, this one counts from the start of the file.
    set16(out, kNe + 0x2C, static_cast<unsigned>(nonresident_at));
    set16(out, kNe + 0x32, kShift);
    out[kNe + 0x36] = 2;  // Windows
    set16(out, kNe + 0x3E, 0x030A);
    return out;
}

TEXTMETRIC text_metrics(const FONTINFO& fi) {
    TEXTMETRIC tm{};
    tm.tmHeight = static_cast<INT16>(fi.dfPixHeight);
    tm.tmAscent = static_cast<INT16>(fi.dfAscent);
    // FONTINFO has no descent of its own here, so it is what the ascent leaves: height 16 and
    // ascent 13 give 3.
    tm.tmDescent = static_cast<INT16>(fi.dfPixHeight - fi.dfAscent);
    tm.tmInternalLeading = static_cast<INT16>(fi.dfInternalLeading);
    tm.tmExternalLeading = static_cast<INT16>(fi.dfExternalLeading);
    tm.tmAveCharWidth = static_cast<INT16>(fi.dfAvgWidth);
    tm.tmMaxCharWidth = static_cast<INT16>(fi.dfMaxWidth);
    tm.tmWeight = static_cast<INT16>(fi.dfWeight);
    tm.tmItalic = fi.dfItalic;
    tm.tmUnderlined = fi.dfUnderline;
    tm.tmStruckOut = fi.dfStrikeOut;
    tm.tmFirstChar = fi.dfFirstChar;
    tm.tmLastChar = fi.dfLastChar;
    // The font stores this and the break character relative to dfFirstChar: with first 32, a
    // stored 96 means character 128 and a stored 0 means the space.
    tm.tmDefaultChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfDefaultChar);
    tm.tmBreakChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
    tm.tmPitchAndFamily = fi.dfPitchAndFamily;
    tm.tmCharSet = fi.dfCharSet;
    tm.tmDigitizedAspectX = static_cast<INT16>(fi.dfHorizRes);
    tm.tmDigitizedAspectY = static_cast<INT16>(fi.dfVertRes);
    return tm;
}

}  // namespace win::fontfile
