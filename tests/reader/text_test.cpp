// Device-font text read back: a resident font by its characteristics, a
// bitmap soft font from its glyphs and a TrueType soft font reassembled from
// its download, each drawn into the page raster exactly where FreeType (or
// the downloaded bits) put the glyphs; and the font checker's findings.
#include "host/reader/job.h"
#include "host/reader/pcl_fonts.h"
#include "host/reader/printer_fonts.h"
#include "tests/fuzz/font_fuzz_body.h"
#include "tests/reader/job_bytes.h"
#include "tests/support/run_program.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using readertest::Bytes;
using readertest::Job;

const std::string kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

unsigned be16(const Bytes& b, std::size_t at) { return (unsigned(b[at]) << 8) | b[at + 1]; }
std::uint32_t be32(const Bytes& b, std::size_t at) { return (std::uint32_t(be16(b, at)) << 16) | be16(b, at + 2); }
void put16(Bytes& v, unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
void put32(Bytes& v, std::uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}

struct Sfnt {
    Bytes file;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> tables;
    explicit Sfnt(Bytes f) : file(std::move(f)) {
        for (unsigned i = 0; i < be16(file, 4); ++i) {
            const std::size_t e = 12 + 16 * i;
            tables[std::string(file.begin() + e, file.begin() + e + 4)] = {be32(file, e + 8), be32(file, e + 12)};
        }
    }
    Bytes table(const std::string& tag) const {
        auto it = tables.find(tag);
        if (it == tables.end()) return {};
        return Bytes(file.begin() + it->second.first, file.begin() + it->second.first + it->second.second);
    }
    Bytes glyph(unsigned gid) const {
        const Bytes head = table("head"), loca = table("loca"), glyf = table("glyf");
        const bool long_loca = be16(head, 50) != 0;
        const std::uint32_t a = long_loca ? be32(loca, 4 * gid) : 2 * be16(loca, 2 * gid);
        const std::uint32_t b = long_loca ? be32(loca, 4 * gid + 4) : 2 * be16(loca, 2 * gid + 2);
        return Bytes(glyf.begin() + a, glyf.begin() + b);
    }
};

std::uint32_t sum32(const Bytes& t) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < t.size(); i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < t.size() ? t[i + k] : 0);
        s += w;
    }
    return s;
}

// A format-15 header: 72 bytes, PA, GT (the font's tables), end, checksum.
Bytes format15_header(const Sfnt& f) {
    Bytes h(72, 0);
    h[1] = 72;
    h[2] = 15;
    h[3] = 2;
    h[13] = 1;
    const Bytes head = f.table("head");
    h[64] = head[18];
    h[65] = head[19];
    h[70] = 1;
    const char* order[] = {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"};
    std::vector<std::pair<std::string, Bytes>> present;
    for (const char* t : order)
        if (!f.table(t).empty()) present.push_back({t, f.table(t)});
    const unsigned count = unsigned(present.size()) + 1;
    Bytes gt;
    gt.insert(gt.end(), f.file.begin(), f.file.begin() + 12);
    gt[4] = std::uint8_t(count >> 8);
    gt[5] = std::uint8_t(count);
    gt[10] = gt[11] = 0;
    Bytes dir, data;
    dir.insert(dir.end(), {'g', 'd', 'i', 'r'});
    dir.resize(16, 0);
    std::size_t at = 12 + 16 * count;
    for (auto& [tag, bytes] : present) {
        Bytes padded = bytes;
        while (padded.size() % 4) padded.push_back(0);
        dir.insert(dir.end(), tag.begin(), tag.end());
        std::uint32_t s = sum32(padded);
        if (tag == "head") s -= be32(bytes, 8);
        put32(dir, s);
        put32(dir, std::uint32_t(at + data.size()));
        put32(dir, std::uint32_t(bytes.size()));
        data.insert(data.end(), padded.begin(), padded.end());
    }
    gt.insert(gt.end(), dir.begin(), dir.end());
    gt.insert(gt.end(), data.begin(), data.end());
    Bytes seg;
    const Bytes os2 = f.table("OS/2");
    seg.insert(seg.end(), {'P', 'A', 0, 10});
    seg.insert(seg.end(), os2.begin() + 32, os2.begin() + 42);
    seg.insert(seg.end(), {'G', 'T'});
    put16(seg, unsigned(gt.size()));
    seg.insert(seg.end(), gt.begin(), gt.end());
    seg.insert(seg.end(), {0xFF, 0xFF, 0, 0});
    seg.push_back(0);
    unsigned sum = 0;
    for (std::size_t k = 64; k < 72; ++k) sum += h[k];
    for (std::uint8_t b : seg) sum += b;
    seg.push_back(std::uint8_t(-int(sum & 0xFF)));
    h.insert(h.end(), seg.begin(), seg.end());
    return h;
}

Bytes format15_char(unsigned gid, const Bytes& glyf) {
    Bytes c = {15, 0, 2, 15};
    put16(c, unsigned(glyf.size()) + 4);
    put16(c, gid);
    c.insert(c.end(), glyf.begin(), glyf.end());
    c.push_back(0);
    unsigned sum = 0;
    for (std::size_t k = 4; k < c.size(); ++k) sum += c[k];
    c.push_back(std::uint8_t(-int(sum & 0xFF)));
    return c;
}

// A format-0 bitmap font header: baseline 12, pitch in quarter dots.
Bytes bitmap_font_header(unsigned pitch = 0) {
    Bytes h(64, 0);
    h[1] = 64;
    h[3] = 2;
    h[7] = 12;
    h[16] = std::uint8_t(pitch >> 8);
    h[17] = std::uint8_t(pitch);
    return h;
}

// A class-1 character 12 rows high: left offset `left`, `width` dots wide,
// advancing 12 dots, its rows given two bytes each.
Bytes bitmap_font_char(int left, int width, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& rows) {
    Bytes c = {4, 0, 14, 1, 0, 0, 0, std::uint8_t(left), 0, 12, 0, std::uint8_t(width), 0, 12, 0, 48};
    for (const auto& [a, b] : rows) c.insert(c.end(), {a, b});
    return c;
}

Job& payload(Job& j, const std::string& cmd, const Bytes& b) {
    j.esc(cmd + std::to_string(b.size()) + "W");
    return j.data(b);
}

// Bitmap soft font 5 with `glyph` as its 'A', selected.
Job& with_bitmap_font(Job& j, const Bytes& header, const Bytes& glyph) {
    j.esc("*c5D");
    payload(j, ")s", header);
    j.esc("*c65E");
    payload(j, "(s", glyph);
    return j.esc("(5X");
}

// What FreeType draws of a string at `em` pixels per em from (x, baseline).
struct Expect {
    std::set<std::pair<long, long>> ink;
    double x;
    Expect(const Bytes& file, const std::string& text, int em, double x0, long base, bool by_glyph_ids = false,
           const std::vector<unsigned>& ids = {}) {
        FT_Library lib;
        FT_Init_FreeType(&lib);
        FT_Face face;
        FT_New_Memory_Face(lib, file.data(), FT_Long(file.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
        x = x0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const FT_UInt gid = by_glyph_ids ? ids[i] : FT_Get_Char_Index(face, std::uint8_t(text[i]));
            FT_Fixed adv = 0;
            FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &adv);
            FT_Load_Glyph(face, gid, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
            const FT_Bitmap& bm = face->glyph->bitmap;
            for (unsigned y = 0; y < bm.rows; ++y)
                for (unsigned gx = 0; gx < bm.width; ++gx)
                    if ((bm.buffer[y * bm.pitch + gx / 8] >> (7 - gx % 8)) & 1)
                        ink.insert({long(std::floor(x)) + face->glyph->bitmap_left + long(gx),
                                    base - face->glyph->bitmap_top + long(y)});
            x += reader::pclfonts::scaled_advance(int(adv), em, face->units_per_EM);
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

std::set<std::pair<long, long>> ink_of(const reader::Image& im) {
    std::set<std::pair<long, long>> out;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!im.white_at(x, y)) out.insert({x, y});
    return out;
}

TEST(ReaderText, TheAdvanceRuleRoundsTheSizeToQuarterPoints) {
    EXPECT_EQ(reader::pclfonts::em_dots(12, 300), 50);
    EXPECT_EQ(reader::pclfonts::em_dots(10.12, 300), 42);  // 1012 -> 1000
    EXPECT_EQ(reader::pclfonts::em_dots(10.13, 300), 43);  // 1013 -> 1025
    EXPECT_EQ(reader::pclfonts::em_dots(12, 600), 100);
    EXPECT_EQ(reader::pclfonts::scaled_advance(1366, 50, 2048), 33);
    EXPECT_EQ(reader::pclfonts::scaled_advance(1024, 50, 2048), 25);
}

TEST(ReaderText, ResidentBitmapAndTrueTypeFontsDrawWhereTheirGlyphsFall) {
    const Bytes sans = read_file(kSans);
    ASSERT_FALSE(sans.empty()) << "fonts-liberation is needed";
    const Sfnt sfnt(sans);

    // The TrueType download of 'H' and 'g' (glyph ids from the font's own map).
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, sans.data(), FT_Long(sans.size()), 0, &face);
    const unsigned gH = FT_Get_Char_Index(face, 'H'), gg = FT_Get_Char_Index(face, 'g');
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // A bitmap soft font with one 10 x 12 glyph, left offset 2, top 12, 12 dots wide.
    const Bytes bitmap_header = bitmap_font_header();
    std::vector<std::pair<std::uint8_t, std::uint8_t>> rows;
    for (int row = 0; row < 12; ++row) rows.push_back({std::uint8_t(row % 2 ? 0xAA : 0xFF), std::uint8_t(row % 2 ? 0x80 : 0xC0)});
    const Bytes bitmap_char = bitmap_font_char(2, 10, rows);

    Job j;
    j.header();
    // Resident: 12-point proportional upright medium typeface 16602 (Liberation Sans).
    j.esc("(19U").esc("(s1p12v0s0b16602T").esc("*p100x200Y").raw("Hg");
    // Bitmap soft font 5.
    with_bitmap_font(j, bitmap_header, bitmap_char).esc("*p100x400Y").raw("AA");
    // TrueType soft font 7 at 12 points.
    j.esc("*c7D");
    payload(j, ")s", format15_header(sfnt));
    j.esc("*c72E");
    payload(j, "(s", format15_char(gH, sfnt.glyph(gH)));
    j.esc("*c103E");
    payload(j, "(s", format15_char(gg, sfnt.glyph(gg)));
    j.esc("(s12V").esc("(7X").esc("*p100x600Y").raw("Hg");
    j.raw("\f").trailer();

    const auto r = j.read();
    ASSERT_TRUE(r.ok) << r.error.message;
    for (const auto& f : r.findings) EXPECT_TRUE(f.code.rfind("font", 0) != 0) << f.code << ": " << f.text;
    ASSERT_EQ(r.pages.size(), 1u);
    const auto& page = r.pages[0];
    EXPECT_TRUE(page.marks.empty());

    std::set<std::pair<long, long>> want = Expect(sans, "Hg", 50, 100, 200).ink;
    // The bitmap glyph twice, 12 dots apart, at cursor + left offset, baseline - top offset.
    for (int n = 0; n < 2; ++n)
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 10; ++col)
                if (row % 2 == 0 || col % 2 == 0) want.insert({100 + 12 * n + 2 + col, 400 - 12 + row});
    for (const auto& p : Expect(sans, "Hg", 50, 100, 600, true, {gH, gg}).ink) want.insert(p);
    const auto got = ink_of(page.raster);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);

    EXPECT_TRUE(reader::pclfonts::check_fonts(j.span()).empty());

    // `kit render` of the job writes the page with that text.
    const fs::path dir = fs::temp_directory_path() / ("reader-render-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "job.prn", std::ios::binary)
        .write(reinterpret_cast<const char*>(j.span().data()), std::streamsize(j.span().size()));
    EXPECT_EQ(kit::test::run_program({KIT_BINARY, "render", (dir / "job.prn").string(), "--quiet", "--out",
                                      (dir / "pages").string()}),
              0);
    reader::Image png;
    std::string error;
    EXPECT_TRUE(reader::read_png((dir / "pages" / "page-1.png").string(), png, error)) << error;
    EXPECT_TRUE(ink_of(png) == want);
    fs::remove_all(dir);
}

// Resident fonts by characteristics: the exact row of a typeface, weight and
// style; a weight the typeface lacks takes its nearest row, and a typeface
// the printer lacks the nearest row of the same spacing, each with a
// font-substituted finding.
TEST(ReaderText, ResidentFontsAreSelectedByTheirCharacteristics) {
    struct Case {
        const char* select;
        const char* file;  // the row's file the text is drawn with
        bool substituted;
    };
    const std::string liberation = "/usr/share/fonts/truetype/liberation/", urw = "/usr/share/fonts/opentype/urw-base35/";
    const Case cases[] = {
        {"(s1p12v0s0b16602T", "LiberationSans-Regular.ttf", false},
        {"(s1p12v1s3b16602T", "LiberationSans-BoldItalic.ttf", false},
        {"(s1p12v0s3b4297T", "LiberationSansNarrow-Regular.ttf", true},   // no bold of it
        {"(s1p12v0s0b9999T", "NimbusRoman-Regular.otf", true},            // no such typeface
        {"(s0p10h0s0b9999T", "NimbusMonoPS-Regular.otf", true},           // ... of fixed spacing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Job j;
        j.header().esc("(19U").esc(c.select).esc("*p100x200Y").raw("Hg").raw("\f").trailer();
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << r.error.message;
        bool substituted = false;
        for (const auto& f : r.findings) substituted = substituted || f.code == "font-substituted";
        EXPECT_EQ(substituted, c.substituted);
        const std::string file = (std::string(c.file).ends_with(".otf") ? urw : liberation) + c.file;
        const Bytes bytes = read_file(file);
        ASSERT_FALSE(bytes.empty()) << file;
        // 12 points, or 10 per inch of a 600-unit advance: 50 dots to the em either way.
        EXPECT_TRUE(ink_of(r.pages[0].raster) == Expect(bytes, "Hg", 50, 100, 200).ink);
    }
}

// A bitmap soft font with a format-20 descriptor and a character sent in two
// blocks, printed as the secondary font between SO and SI inside a resident
// line; once deleted (ESC*c2F) it has no glyphs left and its character is a box.
TEST(ReaderText, ASoftFontInBlocksPrintsAsTheSecondaryFontUntilDeleted) {
    const Bytes sans = read_file(kSans);
    ASSERT_FALSE(sans.empty());
    Bytes header = bitmap_font_header();
    header[1] = 68;
    header[2] = 20;
    header.insert(header.end(), {0x01, 0x2C, 0x01, 0x2C});  // 300 x 300 dpi
    const Bytes whole = bitmap_font_char(0, 10, std::vector<std::pair<std::uint8_t, std::uint8_t>>(12, {0xFF, 0xC0}));
    const Bytes first(whole.begin(), whole.begin() + 16 + 6 * 2);
    Bytes more = {4, 1};
    more.insert(more.end(), whole.begin() + 16 + 6 * 2, whole.end());

    Job j;
    j.header().esc("(19U").esc("(s1p12v0s0b16602T").esc("*c5D");
    payload(j, ")s", header);
    j.esc("*c65E");
    payload(j, "(s", first);
    payload(j, "(s", more);
    j.esc(")5X").esc("*p100x200Y").raw("H\x0E" "A\x0F" "H");
    j.esc("*c5D").esc("*c2F").esc("*p100x400Y").raw("\x0E" "A\x0F").raw("\f").trailer();
    const auto r = j.read();
    ASSERT_TRUE(r.ok) << r.error.message;
    for (const auto& f : r.findings) EXPECT_TRUE(f.code.rfind("font", 0) != 0) << f.code << ": " << f.text;
    const Expect h(sans, "H", 50, 100, 200);
    std::set<std::pair<long, long>> want = h.ink;
    const long a = long(h.x);
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 10; ++col) want.insert({a + col, 200 - 12 + row});
    const Expect h2(sans, "H", 50, double(a + 12), 200);
    want.insert(h2.ink.begin(), h2.ink.end());
    EXPECT_TRUE(ink_of(r.pages[0].raster) == want);
    ASSERT_EQ(r.pages[0].marks.size(), 1u) << "the deleted font's character";
    EXPECT_EQ(r.pages[0].marks[0].kind, reader::Mark::TextBox);
}

// A bitmap font prints each of its dots as a square of the page's: a format-0
// font (300 dpi) twice as large on a 600-dpi page, advance included; a
// format-20 font made for 600 dpi dot for dot.
TEST(ReaderText, ABitmapFontIsEnlargedToThePagesResolution) {
    const Bytes glyph = bitmap_font_char(2, 10, std::vector<std::pair<std::uint8_t, std::uint8_t>>(12, {0xFF, 0xC0}));
    Bytes at600 = bitmap_font_header();
    at600[1] = 68;
    at600[2] = 20;
    at600.insert(at600.end(), {0x02, 0x58, 0x02, 0x58});
    for (const auto& [header, factor] : {std::pair{bitmap_font_header(), 2}, std::pair{at600, 1}}) {
        SCOPED_TRACE(factor);
        Job j;
        with_bitmap_font(j.header(600, "&l0o2a4d1e42F", 600), header, glyph).esc("*p100x400Y").raw("AA").raw("\f").trailer();
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << r.error.message;
        std::set<std::pair<long, long>> want;
        for (int n = 0; n < 2; ++n)
            for (int row = 0; row < 12 * factor; ++row)
                for (int col = 0; col < 10 * factor; ++col) want.insert({100 + 12 * factor * n + 2 * factor + col, 400 - 12 * factor + row});
        EXPECT_TRUE(ink_of(r.pages[0].raster) == want);
    }
}

// Under a logical operation each glyph dot is combined with the page under
// it (white is all ones): S & D prints the glyph as S does, not (S ^ D)
// twice at one place leaves the paper, and a glyph past the page's edge
// counts as clipped either way.
TEST(ReaderText, GlyphsCombineWithThePageUnderALogicalOperation) {
    const Bytes glyph = bitmap_font_char(2, 10, std::vector<std::pair<std::uint8_t, std::uint8_t>>(12, {0xFF, 0xC0}));
    const auto page_of = [&](const char* rop, int times) {
        Job j;
        with_bitmap_font(j.header(), bitmap_font_header(), glyph).esc(rop);
        for (int n = 0; n < times; ++n) j.esc("*p100x400Y").raw("A");
        j.esc("*p99999x400Y").raw("A").raw("\f").trailer();
        const auto r = j.read();
        EXPECT_TRUE(r.ok) << r.error.message;
        return r;
    };
    const auto plain = page_of("*l204O", 1), merged = page_of("*l136O", 1), twice = page_of("*l153O", 2);
    ASSERT_EQ(plain.pages.size(), 1u);
    EXPECT_EQ(ink_of(plain.pages[0].raster).size(), 120u);
    EXPECT_TRUE(ink_of(merged.pages[0].raster) == ink_of(plain.pages[0].raster));
    EXPECT_TRUE(ink_of(twice.pages[0].raster).empty());
    EXPECT_EQ(plain.summary.clipped_pixels, 120u);
    EXPECT_EQ(merged.summary.clipped_pixels, 120u);
    EXPECT_EQ(twice.summary.clipped_pixels, 120u);
}

// Drivers never download the space: it prints nothing and advances by the
// font's pitch (quarter dots of a bitmap font, design units of a TrueType one).
TEST(ReaderText, ASpaceNotDownloadedAdvancesByTheFontsPitch) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    const Bytes bitmap_header = bitmap_font_header(40);  // 10 dots
    const Bytes bitmap_char = bitmap_font_char(0, 8, std::vector<std::pair<std::uint8_t, std::uint8_t>>(6, {0xFF, 0xFF}));
    Bytes tt_header = format15_header(sfnt);
    tt_header[16] = 0x02;  // pitch 569 design units, Liberation Sans' space (outside the checksum)
    tt_header[17] = 0x39;
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, sfnt.file.data(), FT_Long(sfnt.file.size()), 0, &face);
    const unsigned gH = FT_Get_Char_Index(face, 'H');
    FT_Fixed adv = 0;
    FT_Get_Advance(face, gH, FT_LOAD_NO_SCALE, &adv);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    Job j;
    with_bitmap_font(j.header(), bitmap_header, bitmap_char).esc("*p100x300Y").raw("A A");
    j.esc("*c7D");
    payload(j, ")s", tt_header);
    j.esc("*c72E");
    payload(j, "(s", format15_char(gH, sfnt.glyph(gH)));
    j.esc("(s12V").esc("(7X").esc("*p100x600Y").raw("H H");
    j.raw("\f").trailer();
    const auto r = j.read();
    ASSERT_TRUE(r.ok) << r.error.message;
    const auto& page = r.pages[0];
    EXPECT_TRUE(page.marks.empty()) << "no box for the space";
    std::set<std::pair<long, long>> want;
    // 'A' advances 12 dots, the space 10.
    for (long x0 : {100L, 100L + 12 + 10})
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 8; ++col) want.insert({x0 + col, 300 - 12 + row});
    // 'H' advances by its 'hmtx' width, the space by the pitch, both at 50 dots to the em.
    const int second = 100 + reader::pclfonts::scaled_advance(int(adv), 50, 2048) + reader::pclfonts::scaled_advance(569, 50, 2048);
    const Expect h1(sfnt.file, "H", 50, 100, 600, true, {gH});
    const Expect h2(sfnt.file, "H", 50, second, 600, true, {gH});
    want.insert(h1.ink.begin(), h1.ink.end());
    want.insert(h2.ink.begin(), h2.ink.end());
    EXPECT_TRUE(ink_of(page.raster) == want);
}

// A print direction turns the characters and their advance about the cursor,
// which stays where it is on the page: an L-shaped bitmap glyph twice, a
// relative move of 30 dots along the writing, the glyph again, then back to
// direction 0 from where the turned run ended.
TEST(ReaderText, APrintDirectionTurnsTheWritingAboutTheCursor) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> rows(12, {0x80, 0x00});  // column 0
    rows[11] = {0xF8, 0x00};                                                     // and the bottom row, 5 wide
    const Bytes header = bitmap_font_header(), glyph = bitmap_font_char(2, 10, rows);
    // (a, b): along the writing and below the baseline, turned onto the page.
    auto turn = [](int degrees, long a, long b) -> std::pair<long, long> {
        switch (degrees) {
        case 90: return {b, -a};
        case 180: return {-a, -b};
        case 270: return {-b, a};
        default: return {a, b};
        }
    };
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        Job j;
        with_bitmap_font(j.header(), header, glyph).esc("*p1000x1000Y").esc("&a" + std::to_string(degrees) + "P").raw("AA").esc("&a+72H").raw("A");
        j.esc("&a0P").raw("A").raw("\f").trailer();
        const auto r = j.read();
        ASSERT_TRUE(r.ok) << r.error.message;
        std::set<std::pair<long, long>> want;
        auto glyph_at = [&](int dir, long px, long py) {
            for (int row = 0; row < 12; ++row)
                for (int col = 0; col < 5; ++col)
                    if (col == 0 || row == 11) {
                        const auto [dx, dy] = turn(dir, 2 + col, row - 12);
                        want.insert({px + dx, py + dy});
                    }
        };
        for (long along : {0L, 12L, 54L}) {
            const auto [dx, dy] = turn(degrees, along, 0);
            glyph_at(degrees, 1000 + dx, 1000 + dy);
        }
        const auto [ex, ey] = turn(degrees, 66, 0);
        glyph_at(0, 1000 + ex, 1000 + ey);
        EXPECT_TRUE(ink_of(r.pages[0].raster) == want);
    }
}

TEST(ReaderText, TheCheckerNamesTheByteOfABadChecksumAndOtherFaults) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    Bytes header = format15_header(sfnt);
    header.back() ^= 0x01;
    Bytes glyph = format15_char(3, sfnt.glyph(3));
    glyph.back() ^= 0x10;
    Job j;
    j.header();
    j.esc("*c9D").esc("*c65E");
    payload(j, "(s", format15_char(3, sfnt.glyph(3)));  // before its header
    j.esc("*c7D");
    const std::size_t header_at = j.bytes.size() + 1 + 2 + std::to_string(header.size()).size() + 1;
    payload(j, ")s", header);
    j.esc("*c65E");
    const std::size_t glyph_at = j.bytes.size() + 1 + 2 + std::to_string(glyph.size()).size() + 1;
    payload(j, "(s", glyph);
    j.esc("*c65E");
    payload(j, "(s", format15_char(3, sfnt.glyph(3)));  // again
    j.esc("*c66E");
    payload(j, "(s", format15_char(60000, {}));
    Bytes small(40, 0);
    small[1] = 40;
    j.esc("*c8D");
    payload(j, ")s", small);
    j.raw("\f").trailer();

    std::map<std::string, std::size_t> at;
    for (const auto& f : reader::pclfonts::check_fonts(j.span())) at.emplace(f.code, f.offset);
    ASSERT_TRUE(at.count("font-header-checksum"));
    EXPECT_EQ(at["font-header-checksum"], header_at + header.size() - 1);
    ASSERT_TRUE(at.count("font-char-checksum"));
    EXPECT_EQ(at["font-char-checksum"], glyph_at + glyph.size() - 1);
    EXPECT_TRUE(at.count("font-char-before-header"));
    EXPECT_TRUE(at.count("font-char-resent"));
    EXPECT_TRUE(at.count("font-glyph-id"));
    EXPECT_TRUE(at.count("font-descriptor-size"));
}

// Each fault of a font header is named at its byte: the descriptor's format,
// type and spacing, the 'gdir' entry first, a table's checksum and padding,
// and a segment running past the header.
TEST(ReaderText, TheCheckerNamesEachFaultOfAHeaderAtItsByte) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    const Bytes good = format15_header(sfnt);
    constexpr std::size_t kGt = 90;  // the GT segment's data: behind the PA segment and the GT segment's own 4 bytes
    const unsigned count = be16(good, kGt + 4);
    auto entry = [&](unsigned i) { return kGt + 12 + 16 * std::size_t(i); };
    // A table whose length leaves padding, for the padding case.
    std::size_t pad_at = 0;
    for (unsigned i = 1; i < count && !pad_at; ++i)
        if (be32(good, entry(i) + 12) % 4) pad_at = kGt + be32(good, entry(i) + 8) + be32(good, entry(i) + 12);
    ASSERT_NE(pad_at, 0u);
    struct Case {
        const char* code;
        std::size_t at;                      // the byte the finding names, from the header's start
        std::function<void(Bytes&)> mutate;  // the fault
    };
    const Case cases[] = {
        {"font-format", 2, [](Bytes& h) { h[2] = 7; }},
        {"font-type", 3, [](Bytes& h) { h[3] = 5; }},
        {"font-spacing", 13, [](Bytes& h) { h[13] = 2; }},
        {"font-gdir-first", entry(0), [&](Bytes& h) { h[entry(0)] = 'x'; }},
        {"font-table-checksum", entry(1) + 4, [&](Bytes& h) { h[kGt + be32(good, entry(1) + 8)] ^= 0x40; }},
        {"font-table-padding", pad_at, [&](Bytes& h) { h[pad_at] = 1; }},
        {"font-segment-size", 88, [](Bytes& h) { h[88] = h[89] = 0xFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Bytes header = good;
        c.mutate(header);
        Job j;
        j.header().esc("*c7D");
        const std::size_t header_at = j.bytes.size() + 1 + 2 + std::to_string(header.size()).size() + 1;
        payload(j, ")s", header);
        j.raw("\f").trailer();
        std::map<std::string, std::size_t> at;
        for (const auto& f : reader::pclfonts::check_fonts(j.span())) at.emplace(f.code, f.offset);
        ASSERT_TRUE(at.count(c.code));
        EXPECT_EQ(at[c.code], header_at + c.at);
    }
}

}  // namespace

namespace {

// Mutated font downloads through the checker and the reassembly: refused or
// read safely (the sanitizer build fails any read outside a payload).
TEST(ReaderTextFuzz, MutatedFontDownloadsAreCheckedSafely) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    Job seed;
    seed.header().esc("*c7D");
    payload(seed, ")s", format15_header(sfnt));
    for (unsigned gid : {3u, 40u, 41u}) {
        seed.esc("*c" + std::to_string(60 + gid) + "E");
        payload(seed, "(s", format15_char(gid, sfnt.glyph(gid)));
    }
    seed.esc("(s12V").esc("(7X").raw("abc\f").trailer();
    std::mt19937 rng(9050);
    const std::size_t start = 60;  // past the PJL lines: mutations reach the fonts
    for (int round = 0; round < 400; ++round) {
        Bytes b = seed.bytes;
        for (int k = 0; k < 1 + int(rng() % 6); ++k) {
            const std::size_t at = start + rng() % (b.size() - start);
            b[at] = std::uint8_t(rng());
        }
        (void)reader::pclfonts::check_fonts(readertest::span_of(b));
        (void)reader::read_job(readertest::span_of(b));
    }
}

// The font decoder on its own, as the libFuzzer target of tests/fuzz takes
// it: the downloads of a bitmap font and of a TrueType font as pieces (the
// header, then characters), mutated, through the checker and the reader.
TEST(ReaderTextFuzz, MutatedFontPiecesAreDecodedSafely) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    const Bytes bitmap_char = bitmap_font_char(2, 10, std::vector<std::pair<std::uint8_t, std::uint8_t>>(12, {0xF0, 0xC0}));
    const Bytes bitmap = kit::fuzz::pcl_font_input({bitmap_font_header(), bitmap_char, bitmap_char});
    const Bytes truetype = kit::fuzz::pcl_font_input(
        {format15_header(sfnt), format15_char(3, sfnt.glyph(3)), format15_char(40, sfnt.glyph(40))});
    // The seeds print their characters without a finding about the fonts.
    for (const Bytes* seed : {&bitmap, &truetype}) {
        const Bytes job = kit::fuzz::pcl_font_job(seed->data(), seed->size());
        const auto r = reader::read_job(readertest::span_of(job));
        ASSERT_TRUE(r.ok) << r.error.message;
        for (const auto& f : r.findings) EXPECT_TRUE(f.code.rfind("font", 0) != 0) << f.code << ": " << f.text;
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_FALSE(ink_of(r.pages[0].raster).empty());
    }
    const auto decode = [](const Bytes& f) { kit::fuzz::pcl_font(f.data(), f.size()); };
    kit::fuzz::mutate(bitmap, decode, 21, 4000);
    kit::fuzz::mutate(truetype, decode, 22, 1500);
}

}  // namespace

namespace {

// The capture's road for a resident font (the face its metrics carry, the
// widths the driver gives) against the read-back of the same line.
TEST(ReaderTextCapture, CaptureAndReadBackAgreeByTheTextRule) {
    Job j;
    j.header().esc("(19U").esc("(s1p12v0s0b16602T").esc("*p100x200Y").raw("Hello, World").raw("\f").trailer();
    const auto r = j.read();
    ASSERT_TRUE(r.ok);
    const reader::Page& page = r.pages[0];
    ASSERT_FALSE(page.text_cells.empty());

    reader::pclfonts::FontStore store;
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    const Bytes sans = read_file(kSans);
    FT_New_Memory_Face(lib, sans.data(), FT_Long(sans.size()), 0, &face);
    auto capture = [&](int shift) {
        reader::Image im(page.raster.width, page.raster.height);
        double x = 100 + shift;
        for (char c : std::string("Hello, World")) {
            const auto g = store.resident_by_face("Arvel", 400, false, 12, std::uint8_t(c), 300);
            reader::pclfonts::draw_glyph(im, g, x, 200, reader::kBlack);
            FT_Fixed adv = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, std::uint8_t(c)), FT_LOAD_NO_SCALE, &adv);
            x += reader::pclfonts::scaled_advance(int(adv), 50, 2048);  // the driver's GETCHARWIDTH
        }
        return im;
    };
    EXPECT_TRUE(reader::compare_text_page(capture(0), page).same);
    EXPECT_FALSE(reader::compare_text_page(capture(3), page).same);
    reader::Image stray = capture(0);
    stray.set(5, 5, reader::kBlack);  // outside the text: the exact rule
    EXPECT_FALSE(reader::compare_text_page(stray, page).same);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// The capture finds a resident font by the face and the dfWeight its metrics
// carry (400 + 100 x the stroke weight): in a family whose regular is a stroke
// above plain and whose bold is four, each weight keeps its own row.
TEST(ReaderTextCapture, AResidentFaceIsFoundByTheStrokeWeightItsMetricsGive) {
    reader::pclfonts::FontStore store;
    const struct {
        int dfWeight, stroke;
    } rows[] = {{500, 1}, {800, 4}, {400, 1}, {700, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dfWeight);
        const auto byFace = store.resident_by_face("Albren", row.dfWeight, false, 12, 'H', 300);
        reader::pclfonts::Request r;
        r.spacing = 1;
        r.typeface = 4362;
        r.weight = row.stroke;
        const auto bySelection = store.glyph(r, 'H', 300, 0);
        ASSERT_TRUE(byFace.ok);
        EXPECT_EQ(byFace.width, bySelection.width);
        EXPECT_EQ(byFace.bits, bySelection.bits);
    }
    EXPECT_NE(store.resident_by_face("Albren", 500, false, 12, 'H', 300).bits,
              store.resident_by_face("Albren", 800, false, 12, 'H', 300).bits);
}

}  // namespace

namespace {

TEST(ReaderTextInk, TextTakesWhiteAndShadedPatterns) {
    struct Case {
        const char* pattern;
        std::uint8_t value;
    };
    for (const Case& c : {Case{"", 0}, Case{"*c50G\x1b*v2T", 128}, Case{"*c25G\x1b*v130T", 192}}) {
        Job j;
        j.header();
        if (*c.pattern) j.esc(c.pattern);
        j.esc("(s0p10h12v0s0b4099T").esc("*p100x200Y").raw("M").raw("\f").trailer();
        const auto r = j.read();
        ASSERT_TRUE(r.ok);
        const auto& im = r.pages[0].raster;
        std::size_t n = 0;
        for (int y = 150; y < 210; ++y)
            for (int x = 100; x < 130; ++x)
                if (!im.white_at(x, y)) {
                    ++n;
                    EXPECT_EQ(im.get(x, y).r, c.value) << c.pattern;
                }
        EXPECT_GT(n, 20u) << c.pattern;
    }
}

}  // namespace

namespace {

TEST(ReaderTextComposite, ACompositeThatContainsItselfIsRefused) {
    const Sfnt sfnt(read_file(kSans));
    ASSERT_FALSE(sfnt.file.empty());
    // Glyph 5 made of glyph 6, and 6 of 5.
    auto composite = [](unsigned part) {
        Bytes g = {0xFF, 0xFF, 0, 0, 0, 0, 0, 100, 0, 100, 0, 3};
        put16(g, part);
        g.insert(g.end(), {0, 0, 0, 0});
        return g;
    };
    Job j;
    j.header().esc("*c7D");
    payload(j, ")s", format15_header(sfnt));
    j.esc("*c65E");
    payload(j, "(s", format15_char(5, composite(6)));
    j.esc("*c66E");
    payload(j, "(s", format15_char(6, composite(5)));
    j.esc("(s12V").esc("(7X").esc("*p100x200Y").raw("AB\f").trailer();
    const auto r = j.read();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.has_finding("font-composite"));
    EXPECT_EQ(r.pages[0].raster.ink_pixels(), 0u);
}

}  // namespace

namespace {

// Every resident text font carries Roman-8 as well as Windows 3.1 Latin 1:
// the same character, asked for by its code in either set, prints the same
// glyph, and Roman-8 is no unknown set.
TEST(ReaderTextSymbolSets, RomanEightCodesPrintTheirCharacters) {
    struct Case {
        std::uint8_t roman8;
        std::uint8_t latin1;  // the same character in Windows 3.1 Latin 1
    };
    const Case cases[] = {{0xC5, 0xE9},   // é
                          {0xDE, 0xDF},   // ß
                          {0xBB, 0xA3},   // £
                          {0xF6, 0x97},   // em dash
                          {0xD2, 0xD8},   // Ø
                          {0xB3, 0xB0},   // degree
                          {0x41, 0x41}};  // the lower half is ASCII
    auto page_of = [](const char* set, std::uint8_t code) {
        Job j;
        j.header().esc(set).esc("(s1p12v0s0b16602T").esc("*p100x200Y").raw(std::string(1, char(code))).raw("\f").trailer();
        return j.read();
    };
    for (const Case& c : cases) {
        const auto r8 = page_of("(8U", c.roman8);
        const auto l1 = page_of("(19U", c.latin1);
        ASSERT_TRUE(r8.ok && l1.ok);
        EXPECT_FALSE(r8.has_finding("symbol-set-unknown")) << int(c.roman8);
        const auto ink = ink_of(r8.pages.at(0).raster);
        EXPECT_FALSE(ink.empty()) << int(c.roman8);
        EXPECT_TRUE(ink == ink_of(l1.pages.at(0).raster)) << "Roman-8 code " << int(c.roman8);
    }
    // A set the fonts do not carry is still drawn, and said so.
    EXPECT_TRUE(page_of("(10U", 0x41).has_finding("symbol-set-unknown"));
}

}  // namespace
