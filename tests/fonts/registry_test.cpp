// The tree's font registry and the raster-font reader: what faces a tree
// offers, which file a LOGFONT resolves to, and the refusal of font files
// that do not hold together.
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"

#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace win;
using kit::test::FntSpec;

// The zeroed structure supplies the terminating NUL, since strncpy copies at most one byte less
// than the field holds. The negative height asks for a character height instead of a cell height.
LOGFONT logfont(const char* face, INT16 weight = 400, bool italic = false, BYTE pitch_family = 0, BYTE charset = 0) {
    LOGFONT lf{};
    lf.lfHeight = -20;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfPitchAndFamily = pitch_family;
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

// Passes on the string's own storage, so the string must outlive whatever still reads through the
// result. A temporary serves only within the expression that makes it.
fontfile::Bytes bytes_of(const std::string& s) {
    return {reinterpret_cast<const BYTE*>(s.data()), s.size()};
}

// Leaves the flavour at its default and asks only for the kit's fonts, which this tree keeps in
// the system directory.
class FontRegistry31 : public kit::test::WindowsTest {
protected:
    TreeOptions tree_options() const override {
        TreeOptions o;
        o.fonts = true;
        return o;
    }
};
class FontRegistry95 : public kit::test::WindowsTest {
protected:
    TreeOptions tree_options() const override {
        TreeOptions o;
        o.flavour = WindowsFlavour::Win95;
        o.fonts = true;
        return o;
    }
};

// Runs the same requests against either flavour, as only the directory differs. Weight 600 takes
// the bold file and 300 the regular one. When no name matches, the family bits choose (0x10 serif,
// 0x30 mono), as does the fixed pitch bit 0x01, and with neither the sans face is used.
void expect_resolutions(const std::string& dir) {
    struct Case {
        LOGFONT lf;
        const char* file;
        const char* reported;
    };
    const Case cases[] = {
        {logfont("Liberation Sans"), "LIBSANS.TTF", "Liberation Sans"},
        {logfont("liberation sans", 700), "LIBSANSB.TTF", "Liberation Sans"},
        {logfont("Arial", 700, true), "LIBSANSZ.TTF", "Arial"},
        {logfont("Times New Roman", 400, true), "LIBSERFI.TTF", "Times New Roman"},
        {logfont("Courier New", 600), "LIBMONOB.TTF", "Courier New"},
        {logfont("Liberation Serif", 300), "LIBSERF.TTF", "Liberation Serif"},
        {logfont("No Such Face"), "LIBSANS.TTF", "Liberation Sans"},
        {logfont("", 400, false, 0x10), "LIBSERF.TTF", "Liberation Serif"},
        {logfont("", 400, false, 0x01), "LIBMONO.TTF", "Liberation Mono"},
        {logfont("No Such Face", 700, false, 0x30), "LIBMONOB.TTF", "Liberation Mono"},
        {logfont("DejaVu Sans Mono"), "DJVMONO.TTF", "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        const fonts::Match m = fonts::match_truetype(c.lf);
        ASSERT_NE(m.face, nullptr) << c.lf.lfFaceName;
        EXPECT_EQ(m.face->dos_path, dir + "\\" + c.file) << c.lf.lfFaceName << " " << c.lf.lfWeight;
        EXPECT_EQ(m.face_name, c.reported);
    }
}

TEST_F(FontRegistry31, TheKitsFacesResolveFromTheSystemDirectory) {
    const fonts::Registry& reg = fonts::registry();
    int liberation_sans = 0;
    for (const fonts::Face& f : reg.faces)
        if (f.family == "Liberation Sans") {
            ++liberation_sans;
            // The mask keeps the family bits and bit 0x01. In text metrics that bit means variable
            // pitch when set, the reverse of its meaning in a LOGFONT request.
            EXPECT_EQ(f.pitch_and_family & 0xF1, 0x21) << "swiss, variable pitch";
        }
    // One face each for regular, bold, italic and bold italic.
    EXPECT_EQ(liberation_sans, 4);
    expect_resolutions("C:\\WINDOWS\\SYSTEM");
    RASTERIZER_STATUS rs{};
    ASSERT_TRUE(GetRasterizerCaps(&rs, sizeof rs));
    // The unary plus gives gtest a promoted copy of the field, where the plain name would bind a
    // reference to it.
    EXPECT_EQ(+rs.nSize, 6);
    EXPECT_EQ(+rs.wFlags, TT_AVAILABLE | TT_ENABLED);
    // Four bytes cannot hold the six-byte structure, so the call fails instead of filling part of
    // it.
    EXPECT_FALSE(GetRasterizerCaps(&rs, 4));

    // The setting is honoured at the next call, with no restart. The call itself still succeeds,
    // but both flags are gone even though the faces remain on disk.
    WriteProfileString("TrueType", "TTEnable", "0");
    ASSERT_TRUE(GetRasterizerCaps(&rs, sizeof rs));
    EXPECT_EQ(+rs.wFlags, 0);
}

TEST_F(FontRegistry95, TheKitsFacesResolveFromTheFontsDirectory) {
    expect_resolutions("C:\\WINDOWS\\FONTS");
    for (const fonts::Face& f : fonts::registry().faces)
        if (f.family == "Liberation Mono") {
            EXPECT_TRUE(f.fixed_pitch);
            // Fixed pitch leaves bit 0x01 clear in the metrics value, so only the modern family
            // bits remain.
            EXPECT_EQ(f.pitch_and_family, 0x30);
        }
}

class FontRegistry : public kit::test::WindowsTest {};

TEST_F(FontRegistry, UnnamedSymbolAndRasterFilesAreFacesOfTheirOwn) {
    auto sym = kit::test::rect_font_spec("Test Dingbats");
    // Symbol fonts map their characters in the private range at 0xF000, hence 0xF020 and 0xF047
    // where a text font would have 0x20 and 0x47.
    sym.symbol = true;
    sym.cmap = {{0xF047, 2}, {0xF020, 1}};
    plant("C:\\WINDOWS\\SYSTEM\\DINGS.TTF", kit::test::make_sfnt(sym));
    plant("C:\\WINDOWS\\SYSTEM\\PLAIN.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Test Sans")));

    FntSpec small, large;
    // Both images carry the same face name, so the registry holds them as two sizes of one face
    // and not as two faces.
    small.face = large.face = "Test Raster";
    small.pix_height = 10;
    large.pix_height = 16;
    small.points = 8;
    large.points = 12;
    plant("C:\\WINDOWS\\SYSTEM\\TESTR.FON", kit::test::make_fon({kit::test::make_fnt(small), kit::test::make_fnt(large)}));
    // The raster library is named in the [fonts] section, while the two TrueType files above are
    // found in the system directory without a line.
    WriteProfileString("fonts", "Test Raster 8,12 (VGA res)", "TESTR.FON");

    // Nobody has this name, so character set 2, the symbol set, decides the match.
    const fonts::Match m = fonts::match_truetype(logfont("Wingless", 400, false, 0, 2));
    ASSERT_NE(m.face, nullptr);
    EXPECT_EQ(m.face->family, "Test Dingbats");
    EXPECT_TRUE(m.face->symbol);
    EXPECT_EQ(m.face->charset, 2);
    // Without the kit's faces, a name nobody has gets the first plain face.
    EXPECT_EQ(fonts::match_truetype(logfont("Wingless")).face->family, "Test Sans");

    const fonts::Face* r = fonts::match_raster(logfont("test raster"));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->sizes.size(), 2u);
    // A height of 13 lies midway between the two sizes and gets the smaller. Requests above or
    // below both sizes get the nearest end: 40 gives 16 and 4 gives 10.
    EXPECT_EQ(fonts::raster_size_for(*r, 13)->pix_height, 10);
    EXPECT_EQ(fonts::raster_size_for(*r, 40)->pix_height, 16);
    EXPECT_EQ(fonts::raster_size_for(*r, 4)->pix_height, 10);
    // The raster lookup does not fall back to a TrueType face, even when the name matches one
    // exactly.
    EXPECT_EQ(fonts::match_raster(logfont("Test Sans")), nullptr);
}

TEST_F(FontRegistry, BadFilesAndPathsOutOfTheTreeAreLeftOut) {
    std::string ttf = kit::test::make_sfnt(kit::test::rect_font_spec("Cut Sans"));
    // Half a file keeps a believable start, so the refusal has to come from checking the tables
    // against the file's size.
    plant("C:\\WINDOWS\\SYSTEM\\CUT.TTF", ttf.substr(0, ttf.size() / 2));
    plant("C:\\WINDOWS\\SYSTEM\\JUNK.FON", "MZ not a library at all");
    plant("C:\\OUTSIDE.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Far Sans")));
    WriteProfileString("fonts", "Junk", "JUNK.FON");
    // The path climbs above the root of the tree, so it must be dropped before a host file of that
    // name could be opened.
    WriteProfileString("fonts", "Escape", "..\\..\\..\\..\\..\\..\\etc\\fonts.ttf");
    WriteProfileString("fonts", "Missing", "D:\\NONE.TTF");
    WriteProfileString("fonts", "Far Sans (TrueType)", "C:\\OUTSIDE.TTF");

    const fonts::Registry& reg = fonts::registry();
    // Asserted before faces[0] is read, since an empty registry would make that access invalid.
    ASSERT_EQ(reg.faces.size(), 1u);
    EXPECT_EQ(reg.faces[0].family, "Far Sans");  // a path inside the tree is fine anywhere
    EXPECT_TRUE(diag_has("CUT.TTF left out"));
    EXPECT_TRUE(diag_has("JUNK.FON left out"));
    EXPECT_TRUE(diag_has("Escape="));
    RASTERIZER_STATUS rs{};
    // A null value deletes the key. That takes away the only usable face, so the available flag
    // drops while the enabled flag, which follows the setting, stays.
    WriteProfileString("fonts", "Far Sans (TrueType)", nullptr);
    GetRasterizerCaps(&rs, sizeof rs);
    EXPECT_EQ(+rs.wFlags, TT_ENABLED);
}

// ---- the raster-font reader ----

FntSpec three_glyphs(int version) {
    FntSpec s;
    s.version = version;
    s.first = 'a';
    s.last = 'c';
    s.pix_height = 9;
    // Widths 3, 12 and 17 need one, two and three bytes per row, so each strip count is covered.
    // The last glyph's only ink is in column 16, the single pixel used in its third byte.
    s.glyphs = {kit::test::rect_glyph(3, 9, 0, 0, 3, 9), kit::test::rect_glyph(12, 9, 2, 1, 11, 8),
                kit::test::rect_glyph(17, 9, 16, 0, 17, 9)};
    return s;
}

TEST(RasterFontReader, ConvertsBetweenTheTwoFormatsKeepingEveryGlyph) {
    for (int version : {0x200, 0x300}) {
        const std::string img = kit::test::make_fnt(three_glyphs(version));
        ASSERT_TRUE(fontfile::check_fnt(bytes_of(img)));
        // Converts to whichever format the image is not in; the result's first two bytes, low byte
        // first, hold its version.
        const WORD other = version == 0x200 ? FNT_VERSION_30 : FNT_VERSION_20;
        const std::vector<BYTE> conv = fontfile::convert_fnt(bytes_of(img), other);
        ASSERT_FALSE(conv.empty());
        ASSERT_TRUE(fontfile::check_fnt(conv));
        EXPECT_EQ(conv[0] | (conv[1] << 8), other);
        EXPECT_EQ(fontfile::fnt_face(conv), "Test Raster");
        // Indices 0 to 2 are 'a' to 'c', and 3 is the extra entry that closes the glyph table,
        // which has to survive conversion as well.
        for (int i = 0; i <= 3; ++i) {
            const auto a = fontfile::fnt_glyph(bytes_of(img), i);
            const auto b = fontfile::fnt_glyph(conv, i);
            ASSERT_TRUE(a.bits && b.bits);
            ASSERT_EQ(a.width, b.width);
            // Rows are padded to whole bytes: the 12-wide glyph compares 2 * 9 = 18 bytes and the
            // 17-wide one 3 * 9 = 27.
            EXPECT_EQ(std::memcmp(a.bits, b.bits, ((a.width + 7) / 8) * 9), 0) << i;
        }
        // Back again gives the original bytes.
        const std::vector<BYTE> back = fontfile::convert_fnt(conv, static_cast<WORD>(version));
        EXPECT_EQ(std::string(back.begin(), back.end()), img);
    }
    // A 2.0 image holds 64 KB of offsets at most.
    FntSpec big;
    // A width of 17 takes 3 bytes a row, so a glyph of 255 rows takes 765 bytes and 256 of them
    // 195,840, far more than a 16-bit offset can reach. The conversion answers with an empty
    // vector instead of wrapped offsets.
    big.version = 0x300;
    big.pix_height = 255;
    big.first = 0;
    big.last = 255;
    big.missing_width = 17;
    EXPECT_TRUE(fontfile::convert_fnt(bytes_of(kit::test::make_fnt(big)), FNT_VERSION_20).empty());
}

TEST(RasterFontReader, RefusesImagesThatDoNotHoldTogether) {
    const std::string good = kit::test::make_fnt(three_glyphs(0x300));
    // Overwrites bytes in a fresh copy of the good image, so each case differs from a valid font
    // in one place only.
    auto patched = [&](std::size_t at, std::initializer_list<int> bytes) {
        std::string s = good;
        std::size_t i = at;
        for (int b : bytes) s[i++] = static_cast<char>(b);
        return s;
    };
    const std::size_t fi = kFontInfoOffset;
    struct Case {
        std::string image;
        const char* why;
    };
    // The 'Z' case puts the last character below the first, which is 'a'. Writing 150 at offset 2
    // shrinks the size the image declares until the glyph table no longer fits.
    const Case cases[] = {
        {good.substr(0, 100), "shorter"},
        {patched(0, {0x00, 0x01}), "not a 2.0"},
        {patched(fi + offsetof(FONTINFO, dfPixHeight), {0, 0}), "dfPixHeight 0"},
        {patched(fi + offsetof(FONTINFO, dfLastChar), {'Z'}), "dfLastChar"},
        {patched(fi + offsetof(FONTINFO, dfType), {1}), "vector"},
        {patched(fi + offsetof(FONTINFO, dfFace), {0xFF, 0xFF, 0, 0}), "face name"},
        {patched(2, {150, 0, 0, 0}), "glyph table"},
        {good.substr(0, good.size() - 1), "face name without"},
    };
    for (const Case& c : cases) {
        std::string why;
        std::string image = c.image;
        // With the old size left in place, the cut image would be shorter than it declares and
        // could be refused for that. Rewriting the size lets the check get as far as the missing
        // NUL.
        if (std::string(c.why) == "face name without") {  // dfSize kept honest, the NUL cut
            const DWORD n = static_cast<DWORD>(image.size());
            std::memcpy(image.data() + 2, &n, 4);
        }
        EXPECT_FALSE(fontfile::check_fnt(bytes_of(image), &why)) << c.why;
        // The reason has to match too, so that a case refused by some other check does not pass
        // unnoticed.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // A glyph whose bits run past the image: the font stays, the glyph is blank.
    std::string bad = good;
    // An entry of the 3.0 table is six bytes, a two-byte width and then a four-byte offset, so
    // adding 6 steps over the entry of 'a'. The two writes below make the offset's low word
    // 0xFFF0, far past this small image.
    const std::size_t entry1 = sizeof(FNTHEADER30) + 6;
    bad[entry1 + 2] = static_cast<char>(0xF0);
    bad[entry1 + 3] = static_cast<char>(0xFF);
    ASSERT_TRUE(fontfile::check_fnt(bytes_of(bad)));
    EXPECT_EQ(fontfile::fnt_glyph(bytes_of(bad), 1).bits, nullptr);
    EXPECT_EQ(fontfile::fnt_glyph(bytes_of(bad), 1).width, 12);
    EXPECT_NE(fontfile::fnt_glyph(bytes_of(bad), 0).bits, nullptr);
    // An index beyond the table gives an empty glyph of width 0, unlike a damaged entry, which
    // keeps its width and loses only its bits.
    EXPECT_EQ(fontfile::fnt_glyph(bytes_of(bad), 5).width, 0);
}

TEST(RasterFontReader, ReadsTheImagesOfALibraryAndRefusesBrokenTables) {
    const std::string a = kit::test::make_fnt(three_glyphs(0x300));
    const std::string b = kit::test::make_fnt(three_glyphs(0x200));
    const std::string fon = kit::test::make_fon({a, b});
    std::vector<fontfile::Bytes> images;
    ASSERT_TRUE(fontfile::raster_images(bytes_of(fon), images));
    ASSERT_EQ(images.size(), 2u);
    // The comparison covers the length as well, so padding that aligns resources within the
    // library must not be counted as part of an image.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images[1].data()), images[1].size()), b);

    std::string why;
    std::string cut = fon;
    cut[0x3C] = static_cast<char>(0xF0);  // the NE header past the end
    EXPECT_FALSE(fontfile::raster_images(bytes_of(cut), images, &why));
    std::string shift = fon;
    // The NE header is at 0x40, and its field at 0x24 gives the resource table's offset from that
    // header. The table begins with the alignment shift. Only the low byte of the field is read,
    // which suffices while the table starts within 256 bytes of the header.
    shift[0x40 + (static_cast<unsigned char>(fon[0x40 + 0x24]))] = 40;  // alignment shift 40
    EXPECT_FALSE(fontfile::raster_images(bytes_of(shift), images, &why));
    EXPECT_FALSE(fontfile::raster_images(bytes_of(fon.substr(0, 0xA0)), images, &why));
}

}  // namespace

namespace {

// A font resource file stands for the TrueType file it names: the table
// finds the face through it (from WIN.INI [fonts] or AddFontResource), and
// the file is refused when it would replace another or name nothing.
TEST_F(FontRegistry31, FontResourceFileBringsItsTrueTypeFace) {
    plant("C:\\VKFONTS\\KITSANS.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Kit Sans")));
    plant("C:\\VKFONTS\\NOTAFONT.TTF", "plain text");
    const char* fot = "C:\\WINDOWS\\SYSTEM\\KITSANS.FOT";
    // Asks the registry afresh on each call, so a face added in between is seen, and accepts the
    // family only when it comes from the planted path.
    auto has_face = [] {
        for (const auto& f : fonts::registry().faces)
            if (f.family == "Kit Sans") return f.dos_path == "C:\\VKFONTS\\KITSANS.TTF";
        return false;
    };
    EXPECT_FALSE(has_face());  // outside the font directory and unnamed

    struct Refusal {
        const char* what;
        const char* ttf;
        const char* path;
    };
    for (const Refusal r : {Refusal{"missing file", "C:\\VKFONTS\\NONE.TTF", nullptr},
                            Refusal{"not TrueType", "C:\\VKFONTS\\NOTAFONT.TTF", nullptr},
                            Refusal{"bare name, no path", "KITSANS.TTF", nullptr}}) {
        EXPECT_FALSE(CreateScalableFontResource(0, fot, r.ttf, r.path)) << r.what;
        // A refusal must leave no file behind, or the successful call further down would itself be
        // refused for finding one there.
        EXPECT_FALSE(file_exists(fot)) << r.what;
    }
    // The directory and the bare name are joined with a backslash, and the full path is what the
    // resource file stores on its second line.
    ASSERT_TRUE(CreateScalableFontResource(0, fot, "KITSANS.TTF", "C:\\VKFONTS"));
    EXPECT_EQ(read_file(fot), "KIT FONT RESOURCE 1\r\nC:\\VKFONTS\\KITSANS.TTF\r\n");
    EXPECT_FALSE(CreateScalableFontResource(0, fot, "C:\\VKFONTS\\KITSANS.TTF", nullptr));  // never over a file
    // The refused second call left the first file's content as it was.
    EXPECT_EQ(fonts::read_font_resource(fot), "C:\\VKFONTS\\KITSANS.TTF");

    // Added for the session: the face is there, a second add brings nothing.
    EXPECT_EQ(AddFontResource(fot), 1);
    EXPECT_TRUE(has_face());
    EXPECT_EQ(AddFontResource(fot), 0);
    EXPECT_EQ(AddFontResource("C:\\VKFONTS\\NOTAFONT.TTF"), 0);

    // The WIN.INI line brings a face by the bare name of its .FOT in the font
    // directory (the system directory on Windows 3.1), as after a restart.
    plant("C:\\VKFONTS\\KITMONO.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Kit Mono")));
    ASSERT_TRUE(CreateScalableFontResource(0, "C:\\WINDOWS\\SYSTEM\\KITMONO.FOT", "C:\\VKFONTS\\KITMONO.TTF", nullptr));
    auto has_mono = [] {
        for (const auto& f : fonts::registry().faces)
            if (f.family == "Kit Mono") return true;
        return false;
    };
    // Being in the system directory is not enough for a .FOT: its face appears only once a [fonts]
    // line names it.
    EXPECT_FALSE(has_mono());
    WriteProfileString("fonts", "Kit Mono (TrueType)", "KITMONO.FOT");
    EXPECT_TRUE(has_mono());
    // A .FOT that is no font resource file, or names a file gone, brings nothing.
    plant("C:\\WINDOWS\\SYSTEM\\BROKEN.FOT", "KIT FONT RESOURCE 1\r\nC:\\VKFONTS\\GONE.TTF\r\n");
    // Here the signature is right but the named file does not exist; in the next check the file
    // exists but has no signature. Both give an empty path.
    EXPECT_EQ(fonts::read_font_resource("C:\\WINDOWS\\SYSTEM\\BROKEN.FOT"), "");
    EXPECT_EQ(fonts::read_font_resource("C:\\VKFONTS\\KITSANS.TTF"), "");
}

}  // namespace
