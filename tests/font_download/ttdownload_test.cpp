// TrueType fonts as PCL soft fonts: the code-to-glyph lookup and the widths
// from the font's own tables, the download records and their IDs, and the
// format-15 header of a face the kit installs, checked by the reader's font
// checker.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/ttdownload.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/memory.h"
#include "tests/support/font_files.h"
#include "tests/driver_core/sink.h"
#include "tests/font_download/download_fixtures.h"
#include "tests/font_download/truetype_fixture.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

const std::string E = "\x1b";

void Put16(std::vector<BYTE>& v, unsigned x) {
    v.push_back(BYTE(x >> 8));
    v.push_back(BYTE(x));
}

// A 'cmap' with one platform-3 format-4 subtable of these segments (the
// final FFFFh segment added): start, end, delta, and glyph ids for a range.
struct Segment {
    unsigned start, end, delta;
    std::vector<unsigned> ids;  // non-empty: through idRangeOffset
};
std::vector<BYTE> Cmap(const std::vector<Segment>& given) {
    std::vector<Segment> segs = given;
    segs.push_back({0xFFFF, 0xFFFF, 1, {}});
    const unsigned n = static_cast<unsigned>(segs.size());
    std::vector<BYTE> sub;
    Put16(sub, 4);
    Put16(sub, 0);  // length, set below
    Put16(sub, 0);
    Put16(sub, 2 * n);
    Put16(sub, 0), Put16(sub, 0), Put16(sub, 0);
    for (const auto& s : segs) Put16(sub, s.end);
    Put16(sub, 0);
    for (const auto& s : segs) Put16(sub, s.start);
    for (const auto& s : segs) Put16(sub, s.delta);
    // idRangeOffset: from its own word to the segment's ids in glyphIdArray.
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < n; ++i) {
        if (segs[i].ids.empty()) {
            Put16(sub, 0);
            continue;
        }
        Put16(sub, 2 * (n - i) + 2 * static_cast<unsigned>(ids.size()));
        ids.insert(ids.end(), segs[i].ids.begin(), segs[i].ids.end());
    }
    for (unsigned g : ids) Put16(sub, g);
    sub[2] = BYTE(sub.size() >> 8), sub[3] = BYTE(sub.size());
    std::vector<BYTE> cmap;
    Put16(cmap, 0);
    Put16(cmap, 1);
    Put16(cmap, 3), Put16(cmap, 1);
    Put16(cmap, 0), Put16(cmap, 12);
    cmap.insert(cmap.end(), sub.begin(), sub.end());
    return cmap;
}

TEST(TrueTypeLookup, CodesFindTheirGlyphsByTheFormat4Rules) {
    SfntLookup text;
    text.cmap = Cmap({{0x20, 0x7E, static_cast<unsigned>(-29) & 0xFFFF, {}},
                      {0x80, 0x80, 0, {50}},
                      {0x2019, 0x201D, 0, {60, 61, 0, 62, 63}},
                      {0x2219, 0x2219, static_cast<unsigned>(70 - 0x2219) & 0xFFFF, {}}});
    text.subtable = FindPlatform3Subtable(text.cmap);
    ASSERT_EQ(text.subtable, 12u);
    SfntLookup symbol;
    symbol.cmap = Cmap({{0xF020, 0xF0FF, static_cast<unsigned>(3 - 0xF020) & 0xFFFF, {}}});
    symbol.subtable = FindPlatform3Subtable(symbol.cmap);
    struct Case {
        const SfntLookup* l;
        unsigned code, glyph;
    };
    for (const Case& c : {Case{&text, 'A', 'A' - 29}, Case{&text, ' ', 3}, Case{&text, 0x92, 60},  // U+2019
                          Case{&text, 0x94, 63},                                                    // U+201D
                          Case{&text, 0x93, 62}, Case{&text, 0xB7, 70},                             // U+2219
                          Case{&text, 0x80, 50},  // kept as 80h
                          Case{&text, 0x7F, 0}, Case{&text, 0, 0}, Case{&text, 0x10, 0},  // below the first start
                          Case{&text, 0xE9, 0},                                                    // no segment
                          Case{&symbol, 0x41, 0x41 - 0x20 + 3}, Case{&symbol, 0x20, 3}})
        EXPECT_EQ(CmapLookup(*c.l, c.code), c.glyph) << std::hex << c.code;
    // A glyph id the font does not have, and a subtable cut short: glyph 0.
    text.numGlyphs = 10;
    EXPECT_EQ(CmapLookup(text, 'A'), 0);
    SfntLookup cut = symbol;
    cut.cmap.resize(cut.cmap.size() - 6);
    EXPECT_EQ(CmapLookup(cut, 0x41), 0);
    // Without a platform-3 record there is no subtable.
    std::vector<BYTE> mac = text.cmap;
    mac[5] = 1;
    EXPECT_EQ(FindPlatform3Subtable(mac), 0u);
}

TEST(TrueTypeLookup, AdvancesAndScaledWidths) {
    SfntLookup l;
    l.cmap = Cmap({{0x20, 0x7E, static_cast<unsigned>(-0x20) & 0xFFFF, {}}});
    l.subtable = 12;
    // Glyphs 1..3 have metrics; later ones take the last advance.
    for (unsigned a : {500u, 1000u, 1229u}) Put16(l.hmtx, a), Put16(l.hmtx, 0);
    l.numberOfHMetrics = 3;
    l.unitsPerEm = 2048;
    l.em = QuarterPointEm(50, 300);
    EXPECT_EQ(l.em, 50);
    EXPECT_EQ(GlyphAdvance(l, 0x21), 1000u);
    EXPECT_EQ(GlyphAdvance(l, 0x7E), 1229u);
    EXPECT_EQ(ScaledGlyphWidth(l, 0x21), 24);  // 1000 x 50 / 2048 = 24.41
    EXPECT_EQ(ScaledGlyphWidth(l, 0x22), 30);  // 1229 x 50 / 2048 = 30.004
    l.unitsPerEm = 1000;
    EXPECT_EQ(ScaledGlyphWidth(l, 0x22), 61);  // 61.45
    EXPECT_EQ(QuarterPointEm(51, 300), 51);
    EXPECT_EQ(QuarterPointEm(42, 300), 42);
    l.unitsPerEm = 0;
    EXPECT_EQ(ScaledGlyphWidth(l, 0x22), 0);
}

// A TrueType font as the driver realizes it: a FONTINFO with the TrueType
// flag and its extension.
class TrueTypeDownload : public test::TrueTypeDownloadTest {
protected:
    using Font = test::TrueTypeFont;
    static Font Make(const char* face, int height, int width = 0) { return test::MakeTrueTypeFont(face, height, width); }
    std::string Out() { return test::TakeOutput(pdev); }
};

TEST_F(TrueTypeDownload, WidthsComeFromTheFontsOwnTables) {
    Font f = Make("Liberation Sans", -50);
    std::int16_t widths[224] = {};
    ASSERT_EQ(ReadTrueTypeWidths(f.bytes.data(), 32, 255, widths, &f.ext()), 1);
    // FreeType's advances of the same file, scaled as the printer scales.
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0, &face), 0);
    for (unsigned c : {unsigned{'H'}, unsigned{'i'}, unsigned{' '}, 0xE9u}) {
        FT_Fixed adv = 0;
        FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE, &adv);
        const long w = adv * 50 * 100 / face->units_per_EM;
        EXPECT_EQ(widths[c - 32], w / 100 + (w % 100 >= 50)) << c;
        if (c == ' ') {
            EXPECT_EQ(f.ext().wBreakAdvance, adv);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // Both height and width, or italic asked of an upright face: the engine measures.
    Font both = Make("Liberation Sans", -50, 20);
    EXPECT_EQ(ReadTrueTypeWidths(both.bytes.data(), 32, 255, widths, &both.ext()), 0);
    Font slanted = Make("DejaVu Sans", -50);  // no italic file in the tree
    slanted.ext().logFont.lfItalic = 1;
    EXPECT_EQ(ReadTrueTypeWidths(slanted.bytes.data(), 32, 255, widths, &slanted.ext()), 0);
}

TEST_F(TrueTypeDownload, TheOutlineHeaderPassesThePrintersChecks) {
    for (const char* face : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans"}) {
        Font f = Make(face, -50);
        f.ext().wDownloadId = 16385;
        const std::vector<BYTE> h = TrueTypeOutlineHeader(pdev, f.bytes.data(), &f.ext());
        ASSERT_GT(h.size(), 72u) << face;
        EXPECT_EQ(h[2], 15);
        std::string job = E + "E" + E + "*c16385D" + E + ")s" + std::to_string(h.size()) + "W" +
                          std::string(h.begin(), h.end()) + E + "E";
        const auto findings = reader::pclfonts::check_fonts(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        for (const auto& x : findings) ADD_FAILURE() << face << ": " << x.code << " " << x.text;
    }
    // A LOGFONT with height and width goes as bitmaps.
    Font both = Make("Liberation Sans", -50, 20);
    EXPECT_TRUE(TrueTypeOutlineHeader(pdev, both.bytes.data(), &both.ext()).empty());
}

// FreeType's unscaled outline of one glyph (composites flattened) and its advance.
struct Outline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Fixed advance = 0;
    bool operator==(const Outline& o) const {
        if (points.size() != o.points.size() || tags != o.tags || contours != o.contours || advance != o.advance)
            return false;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        return true;
    }
};
Outline OutlineOf(FT_Face face, unsigned gid) {
    Outline o;
    if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE) != 0) return o;
    const FT_Outline& ol = face->glyph->outline;
    o.points.assign(ol.points, ol.points + ol.n_points);
    o.tags.assign(ol.tags, ol.tags + ol.n_points);
    o.contours.assign(ol.contours, ol.contours + ol.n_contours);
    FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &o.advance);
    return o;
}

// The outline font the printer reassembles from what the driver sent for
// every character 32-255 equals the source font glyph by glyph: contours,
// points, on-curve tags and advances, composites included; the checker finds
// nothing in the stream.
TEST_F(TrueTypeDownload, TheReassembledOutlineFontEqualsTheSourceGlyphByGlyph) {
    // A fixture with a composite of a composite and a PCLT table, beside the kit's faces.
    kit::test::SfntSpec spec = kit::test::rect_font_spec("Chain Sans");
    spec.glyphs.push_back(kit::test::sfnt_composite(700, {{2, 0, 0}, {3, 300, 0}}));
    spec.glyphs.push_back(kit::test::sfnt_composite(900, {{28, 0, 0}, {4, 500, 100}}));
    spec.cmap.push_back({'a', 28});
    spec.cmap.push_back({'b', 29});
    spec.long_loca = true;
    const std::string chain = kit::test::make_sfnt(spec);
    plant(win::fonts::font_directory() + "\\CHAIN.TTF", chain);
    struct Case {
        const char* face;
        std::string file;
    };
    const std::string dir = win::fonts::font_directory() + "\\";
    for (const Case& c : {Case{"Liberation Sans", read_file(dir + "LIBSANS.TTF")}, Case{"DejaVu Sans", read_file(dir + "DJVSANS.TTF")},
                          Case{"Liberation Mono", read_file(dir + "LIBMONO.TTF")}, Case{"Chain Sans", chain}}) {
        if (pdev->text.hTrueTypeFonts) win::GlobalFree(pdev->text.hTrueTypeFonts);
        test::PrepareDownloads(pdev, 4000000);
        pdev->text.hTrueTypeFonts = 0;
        Out();
        Font f = Make(c.face, -50);
        std::vector<BYTE> codes;
        for (int k = 32; k < 256; ++k) codes.push_back(static_cast<BYTE>(k));
        SelectTrueTypeFont(pdev, f.bytes.data(), codes.data(), static_cast<std::int16_t>(codes.size()));
        ASSERT_TRUE(f.info().dfType & kFontTypeTtOutline) << c.face;
        const std::string sent = Out();
        // The budget: the header's segments, and each character's data with its 10 bytes.
        LONG charged = 0;
        for (std::size_t at = sent.find(E + "(s"); at != std::string::npos; at = sent.find(E + "(s", at + 1)) {
            std::size_t digits = 0;
            const long n = std::stol(sent.substr(at + 3), &digits);
            if (sent[at + 3 + digits] == 'W') charged += n;  // not the size command
        }
        const std::size_t h = sent.find(E + ")s");
        ASSERT_NE(h, std::string::npos);
        charged += std::stol(sent.substr(h + 3)) - 72;
        EXPECT_EQ(pdev->text.dwFontMemoryLeft, 4000000 - charged) << c.face;
        const std::string job = E + "E" + sent + E + "E";
        std::vector<reader::Finding> findings;
        reader::pclfonts::FontStore store;
        store.set_sink([&](std::size_t at, const std::string& code, const std::string& text) { findings.push_back({at, code, text}); });
        read_fonts(store, std::span(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        std::map<int, int> codeGlyph;
        const std::vector<std::uint8_t> rebuilt = store.truetype_file(16385, &codeGlyph);
        for (const auto& x : findings) ADD_FAILURE() << c.face << ": " << x.code << " " << x.text;
        ASSERT_FALSE(rebuilt.empty()) << c.face;

        FT_Library lib;
        FT_Init_FreeType(&lib);
        FT_Face src, back;
        ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(c.file.data()), static_cast<FT_Long>(c.file.size()), 0, &src), 0);
        ASSERT_EQ(FT_New_Memory_Face(lib, rebuilt.data(), static_cast<FT_Long>(rebuilt.size()), 0, &back), 0);
        int compared = 0, composites = 0;
        for (const auto& [code, gid] : codeGlyph) {
            if (code >= 0x20 && code < 0x7F) {
                EXPECT_EQ(static_cast<FT_UInt>(gid), FT_Get_Char_Index(src, static_cast<FT_ULong>(code))) << c.face << " " << code;
            }
            const Outline a = OutlineOf(src, static_cast<unsigned>(gid)), b = OutlineOf(back, static_cast<unsigned>(gid));
            EXPECT_TRUE(a == b) << c.face << ": glyph " << gid << " of code " << code;
            ++compared;
            if (FT_Load_Glyph(src, static_cast<FT_UInt>(gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0 &&
                src->glyph->format == FT_GLYPH_FORMAT_COMPOSITE)
                ++composites;
        }
        EXPECT_GE(compared, c.face == std::string("Chain Sans") ? 29 : 190) << c.face;
        EXPECT_GE(composites, 2) << c.face;
        FT_Done_Face(back);
        FT_Done_Face(src);
        FT_Done_FreeType(lib);
    }
}

// PCLT as stored in the font: big-endian, or with every number byte-swapped
// (its version then reads 00 00 01 00).
std::string Pclt(bool swapped) {
    std::string t(54, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            t[at + static_cast<std::size_t>(swapped ? k : bytes - 1 - k)] = static_cast<char>(v >> (8 * k));
    };
    put(0, 0x00010000, 4);
    put(4, 0x12345678, 4);  // font number
    put(8, 600, 2);          // pitch
    put(10, 480, 2);         // x-height
    put(14, 0x1A2B, 2);      // typeFamily
    put(16, 700, 2);         // cap height
    put(18, 277, 2);         // symbol set
    t[50] = 3;               // stroke weight
    t[52] = 7;               // serif style
    return t;
}

// The outline header of fixtures: PCLT in both byte orders (taken only with
// UsePCLT), names from platform 3 alone, no 'OS/2', and the fonts that go as
// bitmaps: a GT segment past 16 bits, no platform-3 cmap. (A font of
// unitsPerEm 0 never reaches the driver: the layer's registry leaves it out;
// the mutation loop sends such tables through the readers.)
TEST_F(TrueTypeDownload, TheOutlineHeaderOfFixturesTakesPcltAndNamesAndRefusesWhatCannotGo) {
    auto findings = [](const std::vector<BYTE>& h) {
        const std::string job = E + "E" + E + "*c16385D" + E + ")s" + std::to_string(h.size()) + "W" +
                                std::string(h.begin(), h.end()) + E + "E";
        return reader::pclfonts::check_fonts(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
    };
    const std::string macCmap = [] {
        std::string c = std::string("\0\0\0\1\0\1\0\0\0\0\0\x0C\0\0\x01\x06\0\0", 18);
        return c + std::string(256, '\x02');
    }();
    struct Case {
        const char* family;
        bool usePclt;
        int pclt;  // 0 none, 1 big-endian, 2 swapped
        bool platform1Names = true;
        std::vector<std::string> drop = {};
        std::map<std::string, std::string> replace = {};
        bool outline = true;
    };
    const std::string bigPrep(70000, '\x2C');
    const Case cases[] = {
        {"Pclt Big", true, 1},
        {"Pclt Swapped", true, 2},
        {"Pclt Unused", false, 1},
        {"Only Three", false, 0, false},
        {"No Panose", false, 0, true, {"OS/2"}},
        {"Big Prep", false, 0, true, {}, {{"prep", bigPrep}}, false},
        {"Mac Cmap", false, 0, true, {}, {{"cmap", macCmap}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        kit::test::SfntSpec spec = kit::test::rect_font_spec(c.family);
        spec.with_platform1_name = c.platform1Names;
        spec.drop_tables = c.drop;
        spec.override_tables = c.replace;
        if (c.pclt) spec.override_tables["PCLT"] = Pclt(c.pclt == 2);
        plant(win::fonts::font_directory() + "\\" + std::string(c.family).substr(0, 8) + ".TTF", kit::test::make_sfnt(spec));
        gModule.startup.tuning.UsePCLT = c.usePclt ? 1 : 0;
        Font f = Make(c.family, -50);
        f.ext().wBreakAdvance = 300;
        const std::vector<BYTE> h = TrueTypeOutlineHeader(pdev, f.bytes.data(), &f.ext());
        gModule.startup.tuning.UsePCLT = 0;
        if (!c.outline) {
            EXPECT_TRUE(h.empty());
            continue;
        }
        ASSERT_GT(h.size(), 72u);
        for (const auto& x : findings(h)) ADD_FAILURE() << x.code << " " << x.text;
        auto be16 = [&](std::size_t at) { return unsigned(h[at]) << 8 | h[at + 1]; };
        EXPECT_EQ(be16(64), 1000u);   // scale factor: unitsPerEm
        EXPECT_EQ(be16(66), 0xFF38u);  // -(1000 / 5)
        EXPECT_EQ(be16(68), 50u);
        const std::string name(reinterpret_cast<const char*>(&h[48]), 16);
        EXPECT_EQ(name.substr(0, std::strlen(c.family)), c.family);  // one byte per UTF-16 character
        EXPECT_EQ(h[72] == 'P' && h[73] == 'A', c.drop.empty());
        if (c.pclt && c.usePclt) {
            EXPECT_EQ(be16(44) << 16 | be16(46), 0x12345678u);
            EXPECT_EQ(be16(16), 600u);
            EXPECT_EQ(be16(20), 480u);
            EXPECT_EQ(be16(42), 700u);
            EXPECT_EQ(be16(14), 277u);
            EXPECT_EQ(h[25], 0x2B);
            EXPECT_EQ(h[26], 0x1A);
            EXPECT_EQ(h[24], 3);
            EXPECT_EQ(h[27], 7);
        } else {
            EXPECT_EQ(be16(14), 309u);  // 9U
            EXPECT_EQ(be16(16), 300u);  // the break character's advance
            EXPECT_EQ(be16(20), 36u);   // 3 x dfPoints
            EXPECT_EQ(be16(42), 58u);   // dfPixHeight
            EXPECT_EQ(h[25], 0xFF);
        }
    }
}

TEST_F(TrueTypeDownload, OneOutlineRecordServesEveryHeightButBitmapsHaveOneEach) {
    Font a = Make("Liberation Sans", -50), b = Make("Liberation Sans", -100);
    EXPECT_EQ(GetTrueTypeFontId(pdev, &a.ext()), 16385);
    EXPECT_EQ(GetTrueTypeFontId(pdev, &b.ext()), 16386);  // bitmap records are per height
    EXPECT_EQ(GetTrueTypeFontId(pdev, &a.ext()), 16385);
    // Once record 0 went as an outline font (its key's height 0) any height
    // whose width is 0 shares it.
    auto* r = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    r[0].key.lfHeight = 0;
    r[0].wLastPage = 1;
    r[1].wLastPage = 1;
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    Font c = Make("Liberation Sans", -75);
    EXPECT_EQ(GetTrueTypeFontId(pdev, &c.ext()), 16385);
    // At the ID limit the fonts of earlier pages go.
    pdev->page.wMaxSoftFonts = kFirstTrueTypeRecordId + 2;
    pdev->job.wPageNumber = 2;
    Font d = Make("Liberation Serif", -50);
    Out();
    EXPECT_EQ(GetTrueTypeFontId(pdev, &d.ext()), 16385);
    EXPECT_EQ(Out(), E + "*c16385D" + E + "*c2F" + E + "*c16386D" + E + "*c2F");
    // The overlay takes the low IDs: counted down from the last.
    pdev->mode.bOverlayFlags = 2;
    pdev->page.wMaxSoftFonts = 32767;
    EXPECT_EQ(TrueTypeFontId(pdev, 0), 32766);
}

// Every ID in use and every record used on this page: record 0 gives way,
// its font deleted first so that the new font goes with its own header.
TEST_F(TrueTypeDownload, WhenEveryRecordServesThisPageTheFirstGivesWayAfterItsFontIsDeleted) {
    pdev->page.wMaxSoftFonts = kFirstTrueTypeRecordId + 2;
    Font a = Make("Liberation Sans", -50), b = Make("Liberation Serif", -50), c = Make("Liberation Mono", -50);
    const BYTE text[] = {'A'};
    SelectTrueTypeFont(pdev, a.bytes.data(), text, 1);
    SelectTrueTypeFont(pdev, b.bytes.data(), text, 1);
    const LONG before = pdev->text.dwFontMemoryLeft;
    auto* r = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    const LONG first = static_cast<LONG>(r[0].dwMemory);
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    Out();
    SelectTrueTypeFont(pdev, c.bytes.data(), text, 1);
    const std::string out = Out();
    EXPECT_EQ(out.rfind(E + "*c16385D" + E + "*c2F", 0), 0u) << out.substr(0, 30);
    EXPECT_EQ(c.ext().wDownloadId, 16385);
    EXPECT_NE(out.find(E + "*c16385D" + E + ")s"), std::string::npos);  // its own header
    EXPECT_EQ(pdev->text.wNextTrueTypeId, kFirstTrueTypeRecordId + 2);
    r = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    EXPECT_STREQ(r[0].key.lfFaceName, "Liberation Mono");
    const LONG now = static_cast<LONG>(r[0].dwMemory);
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    // The old font's memory came back before the new one was charged.
    const std::string header = out.substr(out.find(E + ")s"));
    const LONG segments = std::stol(header.substr(3)) - 72;
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, before + first - segments - now);
}

TEST_F(TrueTypeDownload, TextWidthsTakeTheDefaultAndBreakCharacters) {
    Font f = Make("Liberation Sans", -50);
    f.info().dfType = static_cast<WORD>(f.info().dfType | kFontTypeTtWidths);
    f.info().dfFirstChar = 65;
    f.info().dfLastChar = 160;
    f.info().dfDefaultChar = 1;  // 'B'
    f.info().dfBreakChar = 2;    // 'C'
    for (int i = 0; i < 96; ++i) f.ext().aWidths[i] = static_cast<std::int16_t>(10 + i);
    f.ext().aWidths[160 - 65] = 0;
    const BYTE text[] = {'A', ' ', 160, 'C'};
    std::int16_t w[4] = {};
    EXPECT_EQ(TrueTypeTextWidth(f.bytes.data(), text, 4, w, pdev), 10 + 11 + 12 + 12);
    EXPECT_EQ(w[1], 11);  // outside the range: the default character
    EXPECT_EQ(w[2], 12);  // 160 without a width: the break character
}

}  // namespace
}  // namespace morvexa
