#include "platform/gdi/font_files.h"

#include <algorithm>
#include <cstring>

namespace win::fontfile {
namespace {

std::uint32_t be16(Bytes b, std::size_t at) {
    return at + 2 <= b.size() ? (static_cast<std::uint32_t>(b[at]) << 8) | b[at + 1] : 0;
}
std::uint32_t be32(Bytes b, std::size_t at) {
    return at + 4 <= b.size() ? (be16(b, at) << 16) | be16(b, at + 2) : 0;
}
std::uint32_t le16(Bytes b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) : 0;
}
std::uint32_t le32(Bytes b, std::size_t at) {
    return at + 4 <= b.size() ? le16(b, at) | (le16(b, at + 2) << 16) : 0;
}
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Windows-1252 of a Unicode character, '?' where it has none (the family
// names of the tree's fonts are ASCII).
char to_ansi(std::uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    return '?';
}

std::string name_string(Bytes name, int want_id) {
    const std::uint32_t count = be16(name, 2);
    const std::uint32_t storage = be16(name, 4);
    std::string mac;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t r = 6 + 12 * static_cast<std::size_t>(i);
        if (r + 12 > name.size()) break;
        const std::uint32_t platform = be16(name, r), language = be16(name, r + 4), id = be16(name, r + 6);
        const std::uint32_t length = be16(name, r + 8), offset = be16(name, r + 10);
        if (static_cast<int>(id) != want_id) continue;
        const std::size_t at = static_cast<std::size_t>(storage) + offset;
        if (at > name.size() || length > name.size() - at) continue;
        if (platform == 3 && (language & 0x3FF) == 0x09) {
            std::string s;
            for (std::uint32_t k = 0; k + 1 < length; k += 2) s.push_back(to_ansi(be16(name, at + k)));
            return s;
        }
        if (platform == 1 && mac.empty()) mac.assign(reinterpret_cast<const char*>(name.data() + at), length);
    }
    return mac;
}

// Family nibble from the PANOSE bytes.
BYTE panose_family(Bytes os2, bool fixed) {
    if (fixed) return 0x30;
    if (os2.size() < 42) return 0x00;
    const BYTE kind = os2[32], serif = os2[33];
    if (kind == 3) return 0x40;
    if (kind == 4 || kind == 5) return 0x50;
    if (kind == 2) return (serif >= 11 && serif <= 13) ? 0x20 : 0x10;
    return 0x00;
}

}  // namespace

bool sfnt_tables(Bytes file, std::vector<SfntTable>& out, std::string* why) {
    out.clear();
    if (file.size() < 12) return fail(why, "shorter than an sfnt header");
    const std::uint32_t version = be32(file, 0);
    if (version != 0x00010000 && version != tag("true")) return fail(why, "not a TrueType file");
    const std::uint32_t count = be16(file, 4);
    if (12 + 16 * static_cast<std::size_t>(count) > file.size()) return fail(why, "table directory past the end");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 12 + 16 * static_cast<std::size_t>(i);
        SfntTable t{be32(file, e), be32(file, e + 8), be32(file, e + 12)};
        if (t.offset > file.size() || t.length > file.size() - t.offset) return fail(why, "a table past the end");
        out.push_back(t);
    }
    return true;
}

Bytes sfnt_table(Bytes file, const std::vector<SfntTable>& tables, std::uint32_t t) {
    for (const auto& e : tables)
        if (e.tag == t) return file.subspan(e.offset, e.length);
    return {};
}

bool read_sfnt_face(Bytes file, SfntFace& out, std::string* why) {
    std::vector<SfntTable> tables;
    if (!sfnt_tables(file, tables, why)) return false;
    const Bytes head = sfnt_table(file, tables, tag("head"));
    const Bytes name = sfnt_table(file, tables, tag("name"));
    const Bytes cmap = sfnt_table(file, tables, tag("cmap"));
    const Bytes os2 = sfnt_table(file, tables, tag("OS/2"));
    const Bytes post = sfnt_table(file, tables, tag("post"));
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
    out.weight = (mac_style & 1) ? 700 : 400;
    if (os2.size() >= 68) {
        if (const std::uint32_t w = be16(os2, 4); w >= 1 && w <= 1000) out.weight = static_cast<int>(w);
        out.italic = (be16(os2, 62) & 1) != 0;
        out.first_char = static_cast<int>(be16(os2, 64));
    }
    out.fixed_pitch = post.size() >= 16 && be32(post, 12) != 0;
    const std::uint32_t subtables = be16(cmap, 2);
    for (std::uint32_t i = 0; i < subtables && 4 + 8 * static_cast<std::size_t>(i) + 8 <= cmap.size(); ++i)
        if (be16(cmap, 4 + 8 * i) == 3 && be16(cmap, 6 + 8 * i) == 0) out.symbol = true;
    out.charset = out.symbol ? 2 : 0;
    out.family_bits = panose_family(os2, out.fixed_pitch);
    return true;
}

// ---- raster fonts ----

namespace {

struct Layout {
    bool v3 = false;
    std::size_t header = 0;
    std::size_t entry = 0;
    int count = 0;  // characters; the table has count + 1 entries
    DWORD size = 0; // the image's own size (dfSize, never past the bytes)
};

bool layout_of(Bytes image, Layout& l, std::string* why) {
    if (image.size() < sizeof(FNTHEADER20)) return fail(why, "shorter than a font header");
    const std::uint32_t version = le16(image, 0);
    if (version != FNT_VERSION_20 && version != FNT_VERSION_30) return fail(why, "not a 2.0 or 3.0 raster font");
    l.v3 = version == FNT_VERSION_30;
    l.header = l.v3 ? sizeof(FNTHEADER30) : sizeof(FNTHEADER20);
    l.entry = l.v3 ? sizeof(GLYPHENTRY30) : sizeof(GLYPHENTRY20);
    l.size = std::min<DWORD>(le32(image, 2), static_cast<DWORD>(image.size()));
    if (l.size < l.header) return fail(why, "dfSize smaller than the header");
    FONTINFO f;
    std::memcpy(&f, image.data() + kFontInfoOffset, sizeof f);
    if (f.dfType & 1) return fail(why, "a vector font");
    if (f.dfPixHeight == 0) return fail(why, "dfPixHeight 0");
    if (f.dfLastChar < f.dfFirstChar) return fail(why, "dfLastChar below dfFirstChar");
    l.count = f.dfLastChar - f.dfFirstChar + 1;
    if (l.header + l.entry * static_cast<std::size_t>(l.count + 1) > l.size) return fail(why, "glyph table past the end");
    return true;
}

}  // namespace

bool check_fnt(Bytes image, std::string* why) {
    Layout l;
    if (!layout_of(image, l, why)) return false;
    const DWORD face = le32(image, kFontInfoOffset + offsetof(FONTINFO, dfFace));
    if (face >= l.size) return fail(why, "face name past the end");
    const BYTE* p = image.data() + face;
    if (!std::memchr(p, 0, l.size - face)) return fail(why, "face name without its end");
    return true;
}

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
    for (DWORD i = face; i < l.size && image[i] != 0 && s.size() < 31; ++i) s.push_back(static_cast<char>(image[i]));
    return s;
}

FntGlyphRef fnt_glyph(Bytes image, int index) {
    Layout l;
    FntGlyphRef g;
    if (!layout_of(image, l, nullptr) || index < 0 || index > l.count) return g;
    const std::size_t e = l.header + l.entry * static_cast<std::size_t>(index);
    g.width = static_cast<int>(le16(image, e));
    g.offset = l.v3 ? le32(image, e + 2) : le16(image, e + 2);
    const FONTINFO f = fnt_info(image);
    const std::uint64_t strips = (static_cast<std::uint64_t>(g.width) + 7) / 8;
    const std::uint64_t end = static_cast<std::uint64_t>(g.offset) + strips * f.dfPixHeight;
    if (g.offset >= l.header && end <= l.size) g.bits = image.data() + g.offset;
    return g;
}

bool raster_images(Bytes file, std::vector<Bytes>& out, std::string* why) {
    out.clear();
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        const std::uint32_t ne = le32(file, 0x3C);
        if (ne >= file.size() || file.size() - ne < 0x40 || file[ne] != 'N' || file[ne + 1] != 'E')
            return fail(why, "not an NE library");
        std::size_t at = ne + le16(file, ne + 0x24);
        if (at + 2 > file.size()) return fail(why, "resource table past the end");
        const std::uint32_t shift = le16(file, at);
        if (shift > 16) return fail(why, "bad resource alignment");
        at += 2;
        // At most a few thousand types: a table that never ends is cut at the file's end.
        while (at + 2 <= file.size()) {
            const std::uint32_t type = le16(file, at);
            if (type == 0) break;
            if (at + 8 > file.size()) return fail(why, "resource table past the end");
            const std::uint32_t count = le16(file, at + 2);
            at += 8;
            if (at + 12 * static_cast<std::size_t>(count) > file.size()) return fail(why, "resource table past the end");
            for (std::uint32_t i = 0; i < count && type == 0x8008; ++i) {
                const std::size_t r = at + 12 * static_cast<std::size_t>(i);
                const std::uint64_t offset = static_cast<std::uint64_t>(le16(file, r)) << shift;
                const std::uint64_t length = static_cast<std::uint64_t>(le16(file, r + 2)) << shift;
                if (offset >= file.size()) continue;
                const Bytes img = file.subspan(offset, std::min<std::uint64_t>(length, file.size() - offset));
                if (check_fnt(img, why)) out.push_back(img.first(std::min<std::size_t>(img.size(), le32(img, 2))));
            }
            at += 12 * static_cast<std::size_t>(count);
        }
        if (out.empty()) return why && !why->empty() ? false : fail(why, "no fonts in the library");
        return true;
    }
    if (!check_fnt(file, why)) return false;
    out.push_back(file.first(std::min<std::size_t>(file.size(), le32(file, 2))));
    return true;
}

std::vector<BYTE> convert_fnt(Bytes image, WORD version) {
    Layout l;
    if (!layout_of(image, l, nullptr) || (version != FNT_VERSION_20 && version != FNT_VERSION_30)) return {};
    const bool to3 = version == FNT_VERSION_30;
    const std::size_t header = to3 ? sizeof(FNTHEADER30) : sizeof(FNTHEADER20);
    const std::size_t entry = to3 ? sizeof(GLYPHENTRY30) : sizeof(GLYPHENTRY20);
    const std::size_t table_end = header + entry * static_cast<std::size_t>(l.count + 1);
    const FONTINFO f = fnt_info(image);

    // Bits of every glyph in order, then the face name.
    std::vector<BYTE> out(table_end, 0);
    std::vector<std::pair<int, DWORD>> entries;
    for (int i = 0; i <= l.count; ++i) {
        const FntGlyphRef g = fnt_glyph(image, i);
        const std::size_t n = ((static_cast<std::size_t>(g.width) + 7) / 8) * f.dfPixHeight;
        const std::size_t at = out.size();
        if (!to3 && at + n > 0x10000) return {};
        if (g.bits) out.insert(out.end(), g.bits, g.bits + n);
        else out.insert(out.end(), n, 0);  // a glyph outside its image stays blank
        entries.push_back({g.width, static_cast<DWORD>(at)});
    }
    const std::size_t face_at = out.size();
    const std::string face = fnt_face(image);
    out.insert(out.end(), face.begin(), face.end());
    out.push_back(0);

    FNTHEADER30 h{};
    std::memcpy(&h, image.data(), std::min(l.header, sizeof h));
    h.dfVersion = version;
    h.dfSize = static_cast<DWORD>(out.size());
    h.info.dfFace = static_cast<DWORD>(face_at);
    h.info.dfBitsOffset = static_cast<DWORD>(table_end);
    h.info.dfBitsPointer = 0;
    h.info.dfDevice = 0;
    if (to3 && !l.v3) {
        h.dfFlags = DFF_1COLOR | (f.dfPixWidth ? DFF_FIXED : DFF_PROPORTIONAL);
        h.dfAspace = h.dfBspace = h.dfCspace = 0;
        h.dfColorPointer = 0;
        std::memset(h.dfReserved1, 0, sizeof h.dfReserved1);
    }
    std::memcpy(out.data(), &h, header);
    for (int i = 0; i <= l.count; ++i) {
        BYTE* e = out.data() + header + entry * static_cast<std::size_t>(i);
        const WORD w = static_cast<WORD>(entries[i].first);
        std::memcpy(e, &w, 2);
        if (to3) std::memcpy(e + 2, &entries[i].second, 4);
        else {
            const WORD o = static_cast<WORD>(entries[i].second);
            std::memcpy(e + 2, &o, 2);
        }
    }
    return out;
}

TEXTMETRIC text_metrics(const FONTINFO& fi) {
    TEXTMETRIC tm{};
    tm.tmHeight = static_cast<INT16>(fi.dfPixHeight);
    tm.tmAscent = static_cast<INT16>(fi.dfAscent);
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
    tm.tmDefaultChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfDefaultChar);
    tm.tmBreakChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
    tm.tmPitchAndFamily = fi.dfPitchAndFamily;
    tm.tmCharSet = fi.dfCharSet;
    tm.tmDigitizedAspectX = static_cast<INT16>(fi.dfHorizRes);
    tm.tmDigitizedAspectY = static_cast<INT16>(fi.dfVertRes);
    return tm;
}

}  // namespace win::fontfile
