#include "host/reader/pcl_fonts.h"

#include "host/reader/printer_fonts.h"
#include "host/reader/tokens.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <string_view>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

namespace reader::pclfonts {
namespace {

unsigned be16(ByteSpan b, std::size_t at) { return at + 2 <= b.size() ? (unsigned(b[at]) << 8) | b[at + 1] : 0; }
int sbe16(ByteSpan b, std::size_t at) { return std::int16_t(be16(b, at)); }
std::uint32_t be32(ByteSpan b, std::size_t at) {
    return at + 4 <= b.size() ? (std::uint32_t(be16(b, at)) << 16) | be16(b, at + 2) : 0;
}
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}
std::uint32_t table_sum(ByteSpan b) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < b.size() ? b[i + k] : 0);
        s += w;
    }
    return s;
}

// Windows-1252 to Unicode (the bytes it leaves undefined keep their code).
FT_ULong unicode_1252(std::uint8_t c) {
    static constexpr std::uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
}

// Roman-8 to Unicode: the lower half is ASCII and A0h-FFh the set's own
// extension; FFh, which the set leaves undefined, has no glyph.
FT_ULong unicode_roman8(std::uint8_t c) {
    static constexpr std::uint16_t kA0[96] = {
        0x00A0, 0x00C0, 0x00C2, 0x00C8, 0x00CA, 0x00CB, 0x00CE, 0x00CF,  // A0h: nbsp À Â È Ê Ë Î Ï
        0x00B4, 0x02CB, 0x02C6, 0x00A8, 0x02DC, 0x00D9, 0x00DB, 0x20A4,  // A8h: acute grave circumflex diaeresis tilde Ù Û lira
        0x00AF, 0x00DD, 0x00FD, 0x00B0, 0x00C7, 0x00E7, 0x00D1, 0x00F1,  // B0h: macron Ý ý degree Ç ç Ñ ñ
        0x00A1, 0x00BF, 0x00A4, 0x00A3, 0x00A5, 0x00A7, 0x0192, 0x00A2,  // B8h: ¡ ¿ currency £ ¥ § florin ¢
        0x00E2, 0x00EA, 0x00F4, 0x00FB, 0x00E1, 0x00E9, 0x00F3, 0x00FA,  // C0h: â ê ô û á é ó ú
        0x00E0, 0x00E8, 0x00F2, 0x00F9, 0x00E4, 0x00EB, 0x00F6, 0x00FC,  // C8h: à è ò ù ä ë ö ü
        0x00C5, 0x00EE, 0x00D8, 0x00C6, 0x00E5, 0x00ED, 0x00F8, 0x00E6,  // D0h: Å î Ø Æ å í ø æ
        0x00C4, 0x00EC, 0x00D6, 0x00DC, 0x00C9, 0x00EF, 0x00DF, 0x00D4,  // D8h: Ä ì Ö Ü É ï ß Ô
        0x00C1, 0x00C3, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00CC, 0x00D3,  // E0h: Á Ã ã Ð ð Í Ì Ó
        0x00D2, 0x00D5, 0x00F5, 0x0160, 0x0161, 0x00DA, 0x0178, 0x00FF,  // E8h: Ò Õ õ Š š Ú Ÿ ÿ
        0x00DE, 0x00FE, 0x00B7, 0x00B5, 0x00B6, 0x00BE, 0x2014, 0x00BC,  // F0h: Þ þ middle dot µ ¶ ¾ em dash ¼
        0x00BD, 0x00AA, 0x00BA, 0x00AB, 0x25A0, 0x00BB, 0x00B1, 0x0000,  // F8h: ½ ª º « solid square » ± (undefined)
    };
    return c >= 0xA0 ? kA0[c - 0xA0] : c;
}

// The text symbol sets every resident text font carries, and how a code of
// each becomes the Unicode character the font file maps.
bool is_text_set(std::string_view set) { return set == "19U" || set == "8U" || set == "0N"; }
FT_ULong unicode_of(std::string_view set, std::uint8_t c) {
    if (set == "0N") return c;
    if (set == "8U") return unicode_roman8(c);
    return unicode_1252(c);
}

}  // namespace

int em_dots(double height_pt, int resolution) {
    std::int32_t p = std::int32_t(std::lround(height_pt * 100));
    const std::int32_t r = p % 25;
    p = p - r + (r > 12 ? 25 : 0);
    return (resolution * p / 72 + 50) / 100;
}

int scaled_advance(int design_width, int em, int units_per_em) {
    if (units_per_em <= 0) return 0;
    return int((2LL * design_width * em + units_per_em) / (2LL * units_per_em));
}

// A font file FreeType reads (a resident font's file, or a reassembled one).
struct FontStore::Face {
    std::vector<std::uint8_t> bytes;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

struct FontStore::Soft {
    std::size_t header_offset = 0;
    int format = -1;
    bool truetype = false;
    int spacing = 1;
    int baseline = 0;
    int pitch = 0;                 // the space's advance: quarter dots, or design units (format 15)
    int resolution = 300;          // of a bitmap font's dots: format 20 states it, others are 300 dpi
    std::map<int, Glyph> bitmaps;  // by code
    std::map<std::pair<int, int>, Glyph> enlarged;  // bitmaps by code and factor, for finer pages
    // Drops the enlarged copies of one character, whose bitmap is replaced.
    void forget_enlarged(int code) { enlarged.erase(enlarged.lower_bound({code, 0}), enlarged.lower_bound({code + 1, 0})); }
    int pending_code = -1;         // a bitmap character awaiting continuation blocks
    std::size_t pending_need = 0;
    std::set<int> codes;           // characters sent
    // format 15
    std::map<std::uint32_t, std::vector<std::uint8_t>> tables;  // from the GT segment
    std::map<int, std::vector<std::uint8_t>> glyphs;            // 'glyf' data by glyph id
    std::map<int, int> code_glyph;
    int num_glyphs = 0;
    int upm = 0;
    bool dirty = true;
    bool broken = false;
    std::unique_ptr<Face> file;
};

FontStore::FontStore() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) lib_ = lib;
}
FontStore::~FontStore() {
    soft_.clear();
    faces_.clear();
    if (lib_) FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

void FontStore::reset() {
    glyph_cache_.clear();
    unknown_set_flagged_ = false;
    soft_.clear();
    current_id_ = current_code_ = 0;
    substituted_flagged_ = false;
}

void FontStore::finding(std::size_t offset, const std::string& code, const std::string& text) {
    if (sink_) sink_(offset, code, text);
}

bool FontStore::has_font(int id) const { return soft_.count(id) != 0; }

void FontStore::control(int what) {
    // 0 all, 1 temporary, 2 the current id, 3 its current character.
    glyph_cache_.clear();
    if (what == 0 || what == 1) soft_.clear();
    else if (what == 2) soft_.erase(current_id_);
    else if (what == 3)
        if (auto it = soft_.find(current_id_); it != soft_.end())
            it->second->bitmaps.erase(current_code_), it->second->forget_enlarged(current_code_);
}

void FontStore::header(ByteSpan p, std::size_t offset) {
    auto s = std::make_unique<Soft>();
    s->header_offset = offset;
    const unsigned size = be16(p, 0);
    const int format = p.size() > 2 ? p[2] : -1;
    const int type = p.size() > 3 ? p[3] : -1;
    s->format = format;
    const unsigned minimum = format == 20 ? 68 : format == 15 ? 72 : 64;
    if (p.size() < 4 || size < minimum)
        finding(offset, "font-descriptor-size",
                "font header descriptor size " + std::to_string(size) + " below " + std::to_string(minimum));
    if (size > p.size()) finding(offset, "font-descriptor-size", "descriptor size past the header's data");
    if (format != 0 && format != 20 && format != 15 && format != 10 && format != 11 && format != 16)
        finding(offset + 2, "font-format", "font header format " + std::to_string(format) + " out of range");
    if (type < 0 || type > 2) finding(offset + 3, "font-type", "font type " + std::to_string(type) + " out of range");
    if (p.size() > 13 && p[13] > 1) finding(offset + 13, "font-spacing", "spacing " + std::to_string(p[13]) + " out of range");
    s->spacing = p.size() > 13 ? p[13] : 1;
    s->baseline = int(be16(p, 6));
    s->pitch = int(be16(p, 16));
    if (format == 20 && size >= 68 && p.size() >= 68 && be16(p, 64) > 0) s->resolution = int(be16(p, 64));
    s->truetype = format == 15;
    if (s->truetype && size >= 72 && size <= p.size()) {
        s->upm = int(be16(p, 64));
        check_truetype_header(*s, p, offset);
    }
    glyph_cache_.clear();
    soft_[current_id_] = std::move(s);
}

// The segments of a format-15 header: PA, GT (the font's tables), end; then
// a reserved byte and the checksum of bytes 64-71 and the segments.
void FontStore::check_truetype_header(Soft& s, ByteSpan p, std::size_t offset) {
    std::size_t at = be16(p, 0);
    bool ended = false;
    while (at + 4 <= p.size()) {
        const unsigned id = be16(p, at), n = be16(p, at + 2);
        if (id == 0xFFFF) {
            at += 4;
            ended = true;
            break;
        }
        if (at + 4 + n > p.size()) {
            finding(offset + at + 2, "font-segment-size", "segment size past the header's data");
            s.broken = true;
            return;
        }
        const ByteSpan seg = p.subspan(at + 4, n);
        if (id == 0x4754) {  // "GT"
            const unsigned count = be16(seg, 4);
            if (12 + 16ull * count > seg.size()) {
                finding(offset + at + 8, "font-table-directory", "table directory past the segment");
                s.broken = true;
                return;
            }
            for (unsigned i = 0; i < count; ++i) {
                const std::size_t e = 12 + 16 * std::size_t(i);
                const std::uint32_t tag = be32(seg, e), sum = be32(seg, e + 4), to = be32(seg, e + 8),
                                    len = be32(seg, e + 12);
                const std::size_t where = offset + at + 4 + e;
                if (i == 0 && tag != 0x67646972) finding(where, "font-gdir-first", "the first table entry is not 'gdir'");
                if (tag == 0x67646972) continue;
                const std::uint64_t padded = (std::uint64_t(len) + 3) & ~3ull;
                if (to > seg.size() || padded > seg.size() - to) {
                    finding(where + 8, "font-table-range", "table outside the GT segment");
                    s.broken = true;
                    continue;
                }
                const ByteSpan t = seg.subspan(to, std::size_t(padded));
                for (std::size_t k = len; k < padded; ++k)
                    if (t[k] != 0) {
                        finding(offset + at + 4 + to + k, "font-table-padding", "table padding not zero");
                        break;
                    }
                // 'head' carries checkSumAdjustment, which its checksum leaves out.
                std::uint32_t want = table_sum(t);
                if (tag == 0x68656164 && len >= 12) want -= be32(t, 8);
                if (want != sum) finding(where + 4, "font-table-checksum", "table checksum does not match its data");
                s.tables[tag] = std::vector<std::uint8_t>(t.begin(), t.begin() + len);
            }
        }
        at += 4 + n;
    }
    if (!ended || at + 2 > p.size()) {
        finding(offset + std::min(at, p.size()), "font-segment-end", "no end segment and checksum");
        s.broken = true;
        return;
    }
    unsigned sum = 0;
    for (std::size_t k = 64; k < 72; ++k) sum += p[k];
    for (std::size_t k = be16(p, 0); k <= at + 1; ++k) sum += p[k];
    if ((sum & 0xFF) != 0) finding(offset + at + 1, "font-header-checksum", "header checksum does not match");
    if (auto m = s.tables.find(0x6D617870); m != s.tables.end()) s.num_glyphs = int(be16(m->second, 4));
}

void FontStore::character(ByteSpan p, std::size_t offset) {
    auto it = soft_.find(current_id_);
    if (it == soft_.end()) {
        finding(offset, "font-char-before-header",
                "character for font " + std::to_string(current_id_) + " before its header");
        return;
    }
    Soft& s = *it->second;
    // The character's bitmap changes: a new character or a continuation.
    s.forget_enlarged(current_code_);
    s.forget_enlarged(s.pending_code);
    if (p.size() < 4) {
        finding(offset, "font-descriptor-size", "character descriptor cut short");
        return;
    }
    const int format = p[0], continuation = p[1];
    if (format == 4 && continuation == 1) {  // more rows of the character in progress
        auto g = s.bitmaps.find(s.pending_code);
        if (s.pending_code < 0 || g == s.bitmaps.end()) {
            finding(offset, "font-continuation", "continuation block without a character");
            return;
        }
        const std::size_t n = std::min(p.size() - 2, s.pending_need);
        g->second.bits.insert(g->second.bits.end(), p.begin() + 2, p.begin() + 2 + std::ptrdiff_t(n));
        s.pending_need -= n;
        return;
    }
    const int code = current_code_;
    if (code < 256 && !s.codes.insert(code).second)
        finding(offset, "font-char-resent", "character " + std::to_string(code) + " sent twice");
    if (format == 4) {
        const unsigned dsize = p[2];
        if (dsize < 14 || p.size() < 2 + dsize) {
            finding(offset + 2, "font-descriptor-size", "character descriptor size " + std::to_string(dsize) + " below 14");
            return;
        }
        Glyph g;
        g.left = sbe16(p, 6);
        g.top = sbe16(p, 8);
        g.width = int(be16(p, 10));
        g.rows = int(be16(p, 12));
        g.advance = sbe16(p, 14) / 4.0;
        g.ok = true;
        g.orientation = p[4];
        const std::size_t need = std::size_t((g.width + 7) / 8) * std::size_t(g.rows);
        const std::size_t start = 2 + dsize;
        const std::size_t n = std::min(need, p.size() - start);
        g.bits.assign(p.begin() + std::ptrdiff_t(start), p.begin() + std::ptrdiff_t(start + n));
        s.pending_code = code;
        s.pending_need = need - n;
        s.bitmaps[code] = std::move(g);
        return;
    }
    if (format == 15) {
        if (p[2] != 2 || p[3] != 15) finding(offset + 2, "font-descriptor-size", "class-15 descriptor not 2 bytes of class 15");
        const unsigned size = be16(p, 4);
        if (size < 4 || 4 + std::size_t(size) + 2 > p.size() + 2 || 6 + std::size_t(size) > p.size() + 2) {
            finding(offset + 4, "font-char-size", "character data size past the data");
            return;
        }
        const int gid = int(be16(p, 6));
        const std::size_t n = size - 4;
        if (8 + n + 2 > p.size()) {
            finding(offset + 4, "font-char-size", "character data size past the data");
            return;
        }
        unsigned sum = 0;
        for (std::size_t k = 4; k < 8 + n; ++k) sum += p[k];
        sum += p[8 + n + 1];
        if ((sum & 0xFF) != 0) finding(offset + 8 + n + 1, "font-char-checksum", "character checksum does not match");
        if (s.num_glyphs && gid >= s.num_glyphs)
            finding(offset + 6, "font-glyph-id", "glyph id " + std::to_string(gid) + " not below numGlyphs");
        s.glyphs[gid] = std::vector<std::uint8_t>(p.begin() + 8, p.begin() + 8 + std::ptrdiff_t(n));
        if (code < 256) s.code_glyph[code] = gid;
        s.dirty = true;
        return;
    }
    finding(offset, "font-format", "character format " + std::to_string(format) + " not read");
}

FontStore::Face* FontStore::face_file(const std::string& path) {
    auto it = faces_.find(path);
    if (it != faces_.end()) return it->second.get();
    auto f = std::make_unique<Face>();
    std::ifstream in(path, std::ios::binary);
    f->bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!lib_ || f->bytes.empty() ||
        FT_New_Memory_Face(static_cast<FT_Library>(lib_), f->bytes.data(), FT_Long(f->bytes.size()), 0, &f->face) != 0)
        f->face = nullptr;
    return faces_.emplace(path, std::move(f)).first->second.get();
}

namespace {

// A glyph as FreeType renders it in mono at `em` pixels per em.
Glyph render(FT_Face face, FT_UInt gid, int em, int units_per_em, double fixed_advance) {
    Glyph g;
    if (!face || em <= 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) return g;
    FT_Fixed design = 0;
    FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &design);
    g.advance = fixed_advance > 0 ? fixed_advance : scaled_advance(int(design), em, units_per_em);
    g.ok = true;
    if (FT_Load_Glyph(face, gid, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return g;
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0) return g;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return g;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    const std::size_t rb = (bm.width + 7) / 8;
    g.bits.resize(rb * bm.rows);
    for (unsigned y = 0; y < bm.rows; ++y) std::memcpy(g.bits.data() + y * rb, bm.buffer + y * bm.pitch, rb);
    return g;
}

}  // namespace

Glyph FontStore::cached(void* face, unsigned gid, int em, int units_per_em, double fixed_advance) {
    const auto key = std::make_tuple(face, gid, em, static_cast<long long>(std::llround(fixed_advance * 1024)));
    auto it = glyph_cache_.find(key);
    if (it != glyph_cache_.end()) return it->second;
    Glyph g = render(static_cast<FT_Face>(face), gid, em, units_per_em, fixed_advance);
    if (glyph_cache_.size() > 20000) glyph_cache_.clear();
    return glyph_cache_.emplace(key, std::move(g)).first->second;
}

Glyph FontStore::resident_glyph(const Request& r, std::uint8_t code, int resolution, std::size_t offset) {
    using namespace kit::printer_fonts;
    const ResidentFont* best = nullptr;
    long best_score = 0;
    bool exact = false;
    for (const ResidentFont& f : kResidentFonts) {
        const bool fixed = f.spacing == Spacing::Fixed;
        // Priority: symbol set, spacing, typeface, then the nearest style and weight.
        const bool carries = f.symbol_set == r.symbol_set || (is_text_set(f.symbol_set) && is_text_set(r.symbol_set));
        long score = (carries ? 0 : 1L << 24) + ((fixed == (r.spacing == 0)) ? 0 : 1L << 20) +
                     (f.typeface == r.typeface ? 0 : 1L << 16) + std::abs(f.style - r.style) * 64 +
                     std::abs(f.weight - r.weight);
        if (!best || score < best_score) {
            best = &f;
            best_score = score;
        }
        exact = exact || (f.typeface == r.typeface && f.weight == r.weight && f.style == r.style);
    }
    if (!best) return {};
    if (!exact && !substituted_flagged_) {
        substituted_flagged_ = true;
        finding(offset, "font-substituted", "no resident font of typeface " + std::to_string(r.typeface) +
                                                " in that weight and style; " + std::string(best->face) + " printed");
    }
    Face* face = face_file(std::string(file_directory(best->file)) + std::string(best->file));
    if (!face || !face->face) return {};
    FT_Face ft = face->face;
    FT_UInt gid = 0;
    const bool symbol = best->symbol_set == "19M" || best->symbol_set == "579L";
    if (symbol) {
        // The symbol files' own map, by the byte.
        if (ft->num_charmaps > 0) FT_Set_Charmap(ft, ft->charmaps[0]);
        gid = FT_Get_Char_Index(ft, code);
    } else {
        if (!is_text_set(r.symbol_set) && !unknown_set_flagged_) {
            unknown_set_flagged_ = true;
            finding(offset, "symbol-set-unknown", "symbol set " + r.symbol_set + " drawn as Windows 3.1 Latin 1 (19U)");
        }
        FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
        gid = FT_Get_Char_Index(ft, unicode_of(r.symbol_set, code));
    }
    const bool fixed = best->spacing == Spacing::Fixed;
    if (fixed) {
        // The em whose monospace advance is the pitch; the cursor keeps the fraction.
        const double pitch = best->fixed_pitch_x100 ? best->fixed_pitch_x100 / 100.0 : r.pitch;
        const double advance = resolution / std::max(pitch, 0.1);
        FT_Fixed mono = 0;
        FT_Get_Advance(ft, FT_Get_Char_Index(ft, ' '), FT_LOAD_NO_SCALE, &mono);
        const int em = mono > 0 ? int(std::lround(advance * best->units_per_em / double(mono))) : em_dots(r.height, resolution);
        return cached(ft, gid, em, best->units_per_em, advance);
    }
    const double height = best->fixed_height_x100 ? best->fixed_height_x100 / 100.0 : r.height;
    return cached(ft, gid, em_dots(height, resolution), best->units_per_em, 0);
}

// Rebuilds the soft TrueType font as a file FreeType reads: the header's
// tables, 'glyf' and a long 'loca' from the glyphs by id.
bool FontStore::build_sfnt(Soft& s) {
    if (!s.dirty) return s.file && s.file->face;
    s.dirty = false;
    glyph_cache_.clear();  // the old face's glyphs go with it
    s.file.reset();
    if (s.broken || !s.tables.count(0x68656164) || !s.tables.count(0x6D617870) || s.num_glyphs <= 0) return false;
    // Composite glyphs: every component must be there, no cycles, depth 8.
    std::function<bool(int, int)> walk = [&](int gid, int depth) -> bool {
        if (depth > 8) return false;
        auto g = s.glyphs.find(gid);
        if (g == s.glyphs.end()) return true;  // an empty glyph
        const ByteSpan d(g->second);
        if (d.size() < 10 || sbe16(d, 0) >= 0) return true;
        std::size_t at = 10;
        for (int k = 0; k < 64 && at + 4 <= d.size(); ++k) {
            const unsigned flags = be16(d, at);
            const int comp = int(be16(d, at + 2));
            if (comp >= s.num_glyphs || !walk(comp, depth + 1)) return false;
            at += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8) at += 2;
            else if (flags & 0x40) at += 4;
            else if (flags & 0x80) at += 8;
            if (!(flags & 0x20)) break;
        }
        return true;
    };
    for (const auto& [gid, data] : s.glyphs)
        if (!walk(gid, 0)) {
            finding(s.header_offset, "font-composite", "composite glyph " + std::to_string(gid) +
                                                           " refers to a missing glyph, itself or nests deeper than 8");
            return false;
        }
    std::map<std::uint32_t, std::vector<std::uint8_t>> t = s.tables;
    std::vector<std::uint8_t> glyf, loca;
    for (int gid = 0; gid <= s.num_glyphs; ++gid) {
        put32(loca, std::uint32_t(glyf.size()));
        if (gid == s.num_glyphs) break;
        if (auto g = s.glyphs.find(gid); g != s.glyphs.end()) {
            glyf.insert(glyf.end(), g->second.begin(), g->second.end());
            while (glyf.size() % 4) glyf.push_back(0);
        }
    }
    t[0x676C7966] = glyf;
    t[0x6C6F6361] = loca;
    auto& head = t[0x68656164];
    if (head.size() >= 52) head[50] = 0, head[51] = 1;  // long offsets
    if (!t.count(0x706F7374)) {  // 'post' format 3
        std::vector<std::uint8_t> post;
        put32(post, 0x00030000);
        post.resize(32, 0);
        t[0x706F7374] = post;
    }
    std::vector<std::uint8_t> out;
    put32(out, 0x00010000);
    put16(out, unsigned(t.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    std::size_t data_at = 12 + 16 * t.size();
    std::vector<std::uint8_t> data;
    for (const auto& [tag, bytes] : t) {
        put32(out, tag);
        std::vector<std::uint8_t> padded = bytes;
        while (padded.size() % 4) padded.push_back(0);
        put32(out, table_sum(padded));
        put32(out, std::uint32_t(data_at + data.size()));
        put32(out, std::uint32_t(bytes.size()));
        data.insert(data.end(), padded.begin(), padded.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    s.file = std::make_unique<Face>();
    s.file->bytes = std::move(out);
    if (!lib_ || FT_New_Memory_Face(static_cast<FT_Library>(lib_), s.file->bytes.data(), FT_Long(s.file->bytes.size()),
                                    0, &s.file->face) != 0) {
        s.file->face = nullptr;
        finding(s.header_offset, "font-unreadable", "the downloaded TrueType font does not load");
        return false;
    }
    return true;
}

std::vector<std::uint8_t> FontStore::truetype_file(int id, std::map<int, int>* code_glyph) {
    auto it = soft_.find(id);
    if (it == soft_.end() || !it->second->truetype || !build_sfnt(*it->second)) return {};
    if (code_glyph) *code_glyph = it->second->code_glyph;
    return it->second->file->bytes;
}

Glyph FontStore::soft_glyph(Soft& s, const Request& r, std::uint8_t code, int resolution) {
    // A bitmap font made for a coarser resolution prints each of its dots as
    // a square of the page's (a 300-dpi font on a 600-dpi page twice as large).
    const int factor = !s.truetype && s.resolution > 0 && resolution > s.resolution && resolution % s.resolution == 0
                           ? resolution / s.resolution
                           : 1;
    // A space that was not downloaded (drivers leave it out) prints nothing
    // and advances by the font's pitch.
    const bool defined = s.truetype ? s.code_glyph.count(code) != 0 : s.bitmaps.count(code) != 0;
    if (!defined && code == ' ') {
        Glyph g;
        g.ok = true;
        g.advance = s.truetype ? scaled_advance(s.pitch, em_dots(r.height, resolution), s.upm) : s.pitch / 4.0 * factor;
        return g;
    }
    if (!s.truetype) {
        auto g = s.bitmaps.find(code);
        if (g == s.bitmaps.end()) return {};
        if (factor == 1) return g->second;
        auto e = s.enlarged.find({code, factor});
        if (e == s.enlarged.end()) e = s.enlarged.emplace(std::make_pair(code, factor), enlarged(g->second, factor)).first;
        return e->second;
    }
    auto gid = s.code_glyph.find(code);
    if (gid == s.code_glyph.end() || !build_sfnt(s)) return {};
    return cached(s.file->face, FT_UInt(gid->second), em_dots(r.height, resolution), s.upm, 0);
}

Glyph FontStore::glyph(const Request& r, std::uint8_t code, int resolution, std::size_t offset) {
    if (r.soft_id >= 0) {
        auto it = soft_.find(r.soft_id);
        if (it != soft_.end()) return soft_glyph(*it->second, r, code, resolution);
        return {};
    }
    return resident_glyph(r, code, resolution, offset);
}

Glyph FontStore::resident_by_face(const std::string& face, int weight, bool italic, double height_pt,
                                  std::uint8_t code, int resolution, double pitch) {
    using namespace kit::printer_fonts;
    const ResidentFont* best = nullptr;
    int best_score = 0;
    // The stroke weight the face's metrics say (dfWeight = 400 + 100 x stroke
    // weight): a family whose regular is a stroke heavier than plain (a
    // medium regular beside its bold) still keeps its two weights apart.
    const int want_weight = ((weight > 0 ? weight : 400) - 400 + (weight >= 400 ? 50 : -50)) / 100;
    for (const ResidentFont& f : kResidentFonts) {
        if (f.face != face) continue;
        const int score = std::abs(f.weight - want_weight) * 4 + (((f.style & 1) != 0) != italic ? 1 : 0) +
                          (f.style >= 4 ? 8 : 0);
        if (!best || score < best_score) best = &f, best_score = score;
    }
    if (!best) return {};
    Request r;
    r.symbol_set = std::string(best->symbol_set);
    r.spacing = best->spacing == Spacing::Fixed ? 0 : 1;
    r.height = height_pt;
    r.pitch = best->fixed_pitch_x100 ? best->fixed_pitch_x100 / 100.0 : pitch > 0 ? pitch : 10;
    r.style = best->style;
    r.weight = best->weight;
    r.typeface = best->typeface;
    return resident_glyph(r, code, resolution, 0);
}

namespace {
// The rows a glyph has bits for: a downloaded character may claim a size far
// beyond its data, and those rows are blank.
int rows_with_bits(const Glyph& g) {
    const std::size_t inRow = std::size_t((std::max(g.width, 0) + 7) / 8);
    return inRow ? int(std::min<std::size_t>(std::size_t(std::max(g.rows, 0)), g.bits.size() / inRow)) : 0;
}
}  // namespace

Glyph enlarged(const Glyph& g, int factor) {
    Glyph e = g;
    const int rows = rows_with_bits(g);
    e.left = g.left * factor, e.top = g.top * factor;
    e.width = rows ? g.width * factor : 0, e.rows = rows * factor;
    e.advance = g.advance * factor;
    const std::size_t inRow = std::size_t((std::max(g.width, 0) + 7) / 8), outRow = std::size_t((e.width + 7) / 8);
    e.bits.assign(outRow * std::size_t(e.rows), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < g.width; ++c) {
            const std::size_t at = std::size_t(r) * inRow + std::size_t(c / 8);
            if (at >= g.bits.size() || !(g.bits[at] & (0x80 >> (c % 8)))) continue;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const int x = c * factor + dx;
                    e.bits[std::size_t(r * factor + dy) * outRow + std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
                }
        }
    return e;
}

Glyph turned(const Glyph& glyph, int degrees) {
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn != 90 && turn != 180 && turn != 270) return glyph;
    // Only the rows with bits are turned (the rest are blank), so the turned
    // glyph is no larger than its data.
    Glyph g = glyph;
    g.rows = rows_with_bits(glyph);
    if (g.rows == 0) g.width = 0;
    Glyph t = g;
    const bool across = turn != 180;  // a quarter turn swaps width and rows
    t.width = across ? g.rows : g.width;
    t.rows = across ? g.width : g.rows;
    // Ink at column c, row r of `g` lies (left + c) along the writing and
    // (r - top) below the baseline; the turn maps those onto the page.
    if (turn == 90) t.left = -g.top, t.top = g.left + g.width - 1;
    if (turn == 180) t.left = -(g.left + g.width - 1), t.top = g.rows - 1 - g.top;
    if (turn == 270) t.left = g.top - g.rows + 1, t.top = -g.left;
    const std::size_t inRow = std::size_t((std::max(g.width, 0) + 7) / 8), outRow = std::size_t((std::max(t.width, 0) + 7) / 8);
    t.bits.assign(outRow * std::size_t(std::max(t.rows, 0)), 0);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) {
            const std::size_t at = std::size_t(r) * inRow + std::size_t(c / 8);
            if (at >= g.bits.size() || !(g.bits[at] & (0x80 >> (c % 8)))) continue;
            int tc = c, tr = r;
            if (turn == 90) tc = r, tr = g.width - 1 - c;
            if (turn == 180) tc = g.width - 1 - c, tr = g.rows - 1 - r;
            if (turn == 270) tc = g.rows - 1 - r, tr = c;
            t.bits[std::size_t(tr) * outRow + std::size_t(tc / 8)] |= std::uint8_t(0x80 >> (tc % 8));
        }
    return t;
}

Glyph upright(const Glyph& l) {
    Glyph g = turned(l, 270);
    g.orientation = 0;
    return g;
}

void draw_glyph(Image& image, const Glyph& g, double x, long baseline, Rgb ink, std::size_t* clipped) {
    paint_glyph(image, g, x, baseline, [&](int px, int py) { image.set(px, py, ink); }, clipped);
}

std::vector<Finding> check_fonts(ByteSpan job) {
    std::vector<Finding> out;
    FontStore store;
    store.set_sink([&](std::size_t at, const std::string& code, const std::string& text) {
        out.push_back({at, code, text});
    });
    read_fonts(store, job);
    return out;
}

namespace {

// The font commands of PCL data into a store. A download file is PCL from
// its first byte (no job around it), and its own font IDs and controls are
// not the store's: the caller names the ID.
bool feed_fonts(FontStore& store, ByteSpan data, Context start, bool ids) {
    Tokenizer t{data, 0, start};
    Token k;
    ReadError error;
    Next n;
    while ((n = next_token(t, k, error)) == Next::Token) {
        if (k.kind != TokenKind::Pcl) continue;
        for (const PclGroup& g : k.groups) {
            const char L = g.upper();
            if (k.param == '*' && k.group == 'c') {
                if (L == 'D' && ids) store.font_id(g.as_int());
                if (L == 'E') store.char_code(g.as_int());
                if (L == 'F' && ids) store.control(g.as_int());
            }
            if ((k.param == ')' || k.param == '(') && k.group == 's' && L == 'W') {
                const ByteSpan p = data.subspan(g.payload_offset, g.payload_length);
                if (k.param == ')') store.header(p, g.payload_offset);
                else store.character(p, g.payload_offset);
            }
        }
    }
    return n == Next::End;
}

}  // namespace

void read_fonts(FontStore& store, ByteSpan job) { feed_fonts(store, job, Context::Start, true); }

bool load_download(FontStore& store, int id, ByteSpan file) {
    store.font_id(id);
    return feed_fonts(store, file, Context::Pcl, false) && store.has_font(id);
}

}  // namespace reader::pclfonts
