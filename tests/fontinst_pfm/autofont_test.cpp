// AutoFont support: GLUE.TXT as the packages write it, the PFMs and PCMs
// built from tagged font metrics, and bad lists and metrics.
#include "fontinst/autofont.h"
#include "fontinst/records.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/user/layer.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/fontinst_pfm/tfm_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;

// The list of a package with one cartridge and one PCL font, as the
// packages write it.
const char kGlue[] =
    "[Cartridge]\r\n"
    "{ TMSCART Times Cartridge }\r\n"
    "/class B\r\n"
    "FONT\r\n"
    "/class B\r\n"
    "/orient P\r\n"
    "/symset 8U\r\n"
    "/symset 10U\r\n"
    "/ptsize 10 12\r\n"
    "/tfm TMS.TFM\r\n"
    "[PCL fonts]\r\n"
    "{O}\r\n"
    "FONT Corvina\r\n"
    "/symset 9U\r\n"
    "/weight 180\r\n"
    "/slant 1\r\n"
    "/tfm UNIV.TFM\r\n"
    "/font file UNIVBI.SFS\r\n"
    "/resource 40000\r\n";

// A proportional font with the ratios of real metrics: A = 1000/72307
// (points to inches), 8782 master units, 12 points.
TfmWriter Metrics(bool big) {
    TfmWriter w = Corvina(big);
    w.ratio(406, 1000, 72307);
    w.ratio(407, 12, 1);
    w.ratio(408, 8782, 1);
    w.number(422, 17, 1200);  // leading: external leading 200
    w.number(424, 17, 4000);
    w.number(427, 17, 6400);
    // The tag holds an unsigned word, so the negative underline offset is stored as its two's
    // complement and must come back as -700.
    w.number(429, 17, static_cast<std::uint16_t>(-700));
    w.number(430, 17, 400);
    return w;
}

// A refused parse fails the test but still returns the zeroed structure, so the caller goes on
// with whatever was filled in.
TfmData Parsed(const std::string& bytes) {
    TfmData t{};
    EXPECT_TRUE(ParseTfm(&t, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    return t;
}

// Builds with a fixed memory use of 40000 and orientation 1. A null size asks for a scalable font,
// a text for one of that point size.
std::string Pfm(const TfmData& t, const char* size, const char* set, BOOL16 typeface_mode = FALSE) {
    std::vector<BYTE> out;
    EXPECT_TRUE(BuildAutoFontPfm(&t, 40000, size, set, 1, typeface_mode, &out));
    return std::string(out.begin(), out.end());
}

// Copies a value out of the bytes instead of casting a pointer, because the structures sit at odd
// offsets such as 117. A read past the end fails the test and yields zeros.
template <typename T>
T At(const std::string& bytes, size_t at) {
    T v{};
    EXPECT_LE(at + sizeof v, bytes.size());
    if (at + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

struct Parts {
    PFMHEADER h;
    PFMEXTENSION x;
    EXTTEXTMETRIC e;
    DRIVERINFO d;
    std::string face, device, select;
};
Parts Split(const std::string& b) {
    Parts p{};
    p.h = At<PFMHEADER>(b, 0);
    // Bit 0 of dfPitchAndFamily marks a proportional font, whose width table of last + 2 words
    // lies between the 117-byte header and the extension. A fixed-pitch font has no table, so its
    // extension follows the header at once.
    const size_t ext = (p.h.dfPitchAndFamily & 1) ? 117 + 2 * (p.h.dfLastChar + 2u) : 117;
    p.x = At<PFMEXTENSION>(b, ext);
    // From here on the file's own offsets are followed, all counted from the start of the PFM, so
    // a wrong offset shows up as wrong contents in the part it leads to.
    p.e = At<EXTTEXTMETRIC>(b, p.x.dfExtMetricsOffset);
    p.d = At<DRIVERINFO>(b, p.x.dfDriverInfo);
    p.face = b.c_str() + p.h.dfFace;
    p.device = b.c_str() + p.h.dfDevice;
    p.select = b.c_str() + p.d.epEscape;
    return p;
}

// The expected offsets follow one layout: header to 117, seven width words to 131, the 30-byte
// extension to 161, the device name to 184, the face name to 197, the text metrics to 249, the
// driver information to 271, then the select string. A change in the length of one part moves all
// that follow it.
TEST(AutoFontPfm, ScalableProportionalFontFieldByField) {
    const TfmData t = Parsed(Metrics(false).bytes());
    const std::string b = Pfm(t, nullptr, "9U");
    const Parts p = Split(b);
    EXPECT_EQ(p.h.dfVersion, 0x0100);
    EXPECT_EQ(p.h.dfSize, b.size());
    EXPECT_STREQ(p.h.dfCopyright, "Copyright type foundry");
    EXPECT_EQ(p.h.dfType, 0x80);
    EXPECT_EQ(p.h.dfPoints, 12);
    EXPECT_EQ(p.h.dfVertRes, 300);
    EXPECT_EQ(p.h.dfHorizRes, 300);
    // The exact value is 6025.58; the fraction is dropped, not rounded.
    EXPECT_EQ(p.h.dfAscent, 6025);  // 6000 x 72307 / (72 x 1000)
    EXPECT_EQ(p.h.dfInternalLeading, 0);
    EXPECT_EQ(p.h.dfExternalLeading, 200);
    EXPECT_EQ(p.h.dfItalic, 1);
    // The metrics' stroke weight of 180 lies in the band from 171 to 204, which maps to 700.
    EXPECT_EQ(p.h.dfWeight, 700);
    EXPECT_EQ(p.h.dfCharSet, 0);
    EXPECT_EQ(p.h.dfPixWidth, 0);
    EXPECT_EQ(p.h.dfPixHeight, 0);
    EXPECT_EQ(p.h.dfPitchAndFamily, 0x21);
    EXPECT_EQ(p.h.dfAvgWidth, 4400);
    EXPECT_EQ(p.h.dfFirstChar, 0);
    EXPECT_EQ(p.h.dfLastChar, 5);  // the map's length - 1
    EXPECT_EQ(p.h.dfDefaultChar, 127);
    EXPECT_EQ(p.h.dfBreakChar, 32);
    // 117 for the header, 2 x (last + 2) for the widths and 30 for the extension add up to 151 + 2
    // x last, which is 161 here.
    EXPECT_EQ(p.h.dfDevice, 151u + 2 * 5);
    // The device name takes 22 characters and a NUL.
    EXPECT_EQ(p.h.dfFace, 161u + 23);
    // last + 2 words from code 0; codes without glyph and the last word 0.
    const std::vector<WORD> widths = {2500, 3000, 3500, 4000, 0, 0, 0};
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(At<WORD>(b, 117 + 2 * i), widths[i]) << i;
    EXPECT_EQ(p.device, "PCL5 / HP LaserJet III");
    EXPECT_EQ(p.face, "Corvina (WN)");
    EXPECT_EQ(p.x.dfSizeFields, 30);
    EXPECT_EQ(p.x.dfExtMetricsOffset, 184u + 13);
    EXPECT_EQ(p.x.dfExtentTable, 117u);
    EXPECT_EQ(p.x.dfDriverInfo, 197u + 52);
    EXPECT_EQ(p.e.etmSize, 52);
    // In twentieths of a point: 12 x 20.
    EXPECT_EQ(p.e.etmPointSize, 240);
    EXPECT_EQ(p.e.etmOrientation, 1);
    EXPECT_EQ(p.e.etmMasterHeight, 49);  // 300 x 1000 x 12 / 72307
    EXPECT_EQ(p.e.etmMinScale, 16);
    EXPECT_EQ(p.e.etmMaxScale, 4144);
    EXPECT_EQ(p.e.etmMasterUnits, 8782);
    EXPECT_EQ(p.e.etmCapHeight, 6000);
    EXPECT_EQ(p.e.etmXHeight, 4000);
    EXPECT_EQ(p.e.etmLowerCaseAscent, 6400);
    EXPECT_EQ(p.e.etmLowerCaseDescent, -1900);
    EXPECT_EQ(p.e.etmSlant, -12);
    EXPECT_EQ(p.e.etmSuperScript, 2000);
    EXPECT_EQ(p.e.etmSubScript, 1900);
    EXPECT_EQ(p.e.etmSuperScriptSize, 8782);
    EXPECT_EQ(p.e.etmSubScriptSize, 8782);
    EXPECT_EQ(p.e.etmUnderlineOffset, -700);
    EXPECT_EQ(p.e.etmUnderlineWidth, 400);
    EXPECT_EQ(p.e.etmDoubleUpperUnderlineOffset, -700);
    EXPECT_EQ(p.e.etmDoubleLowerUnderlineOffset, 100);
    EXPECT_EQ(p.e.etmDoubleUpperUnderlineWidth, 400);
    EXPECT_EQ(p.e.etmDoubleLowerUnderlineWidth, 400);
    EXPECT_EQ(p.e.etmStrikeOutOffset, 2000);
    EXPECT_EQ(p.e.etmStrikeOutWidth, 1000);
    EXPECT_EQ(p.e.etmKernPairs, 0);
    EXPECT_EQ(p.d.epSize, 22);
    EXPECT_EQ(p.d.epVersion, 1);
    EXPECT_EQ(p.d.epMemUsage, 40000u);
    EXPECT_EQ(p.d.epEscape, 249u + 22);
    // The same number that SymbolSetKind gives for 9U.
    EXPECT_EQ(p.d.epSymbolSet, 17);
    EXPECT_EQ(p.d.epTransOffset, 0u);
    // Structure 4 x 32, width code 4 x 4, slanted; stroke 180 / 17 - 7; the
    // typeface's low byte (4148 = 1034h).
    EXPECT_EQ(p.select, "\x1b(9U\x1b(s1p145s3b52T\x1b(s#HEIGHTV");
    // The select string and its NUL are the last thing in the file, after the 22 bytes of driver
    // information that start at 249.
    EXPECT_EQ(b.size(), 271 + p.select.size() + 1);

    // Both byte orders of one font give the same bytes; typeface mode keeps
    // the whole typeface number.
    EXPECT_EQ(Pfm(Parsed(Metrics(true).bytes()), nullptr, "9U"), b);
    // Only the number before the T differs: 4148 in full instead of its low byte, 52.
    EXPECT_EQ(Split(Pfm(t, nullptr, "9U", TRUE)).select, "\x1b(9U\x1b(s1p145s3b4148T\x1b(s#HEIGHTV");
}

TEST(AutoFontPfm, PointSizeTexts) {
    const TfmData t = Parsed(Metrics(false).bytes());
    struct Case {
        const char* text;
        int points, twips, pix_height;
        const char* select_end;
    };
    // Twips come from the exact text, pixels from the whole points. For 10.5 that is 10.5 x 20 =
    // 210 twips, but 11 points and 11 x 300 / 72 = 45 pixels, cut from 45.8. For 8.49 the first
    // decimal is 4, so the points stay 8, and 169.8 twips are cut to 169.
    const Case cases[] = {
        {"10.5", 11, 210, 45, "52T\x1b(s10.5V"},  // first decimal above 4 rounds the points up
        {"12", 12, 240, 50, "52T\x1b(s12V"},
        {"10.25", 10, 205, 41, "52T\x1b(s10.25V"},
        {"8.49 12", 8, 169, 33, "52T\x1b(s8.49V"},  // the text up to its first blank
    };
    for (const Case& c : cases) {
        const std::string b = Pfm(t, c.text, "9U");
        const Parts p = Split(b);
        EXPECT_EQ(p.h.dfPoints, c.points) << c.text;
        EXPECT_EQ(p.e.etmPointSize, c.twips) << c.text;
        EXPECT_EQ(p.h.dfPixHeight, c.pix_height) << c.text;
        EXPECT_EQ(p.e.etmMasterHeight, c.pix_height) << c.text;
        // A font of fixed size is measured in device pixels already, so its master units equal its
        // height and nothing is left to scale.
        EXPECT_EQ(p.e.etmMasterUnits, c.pix_height) << c.text;
        // There is no extent table to point to, although the pixel widths still stand at 117.
        EXPECT_EQ(p.x.dfExtentTable, 0u) << c.text;
        EXPECT_TRUE(p.select.ends_with(c.select_end)) << c.text << ": " << p.select;
        EXPECT_EQ(p.h.dfSize, b.size());
    }
    // Scaled: value x 11 x 300 x (1000 / 72307) / 8782.
    const Parts p = Split(Pfm(t, "10.5", "9U"));
    // The factor is 11 x 300 x 1000 / 72307 = 45.64 pixels per 8782 units, so 6025 becomes 31.3
    // and is cut to 31.
    EXPECT_EQ(p.h.dfAscent, 31);           // 6025
    EXPECT_EQ(p.h.dfAvgWidth, 22);         // 4400
    EXPECT_EQ(p.e.etmCapHeight, 31);       // 6000
    EXPECT_EQ(p.e.etmXHeight, 20);         // 4000
    // Cut towards zero: -1900 scales to -9.87 and gives -9, not -10.
    EXPECT_EQ(p.e.etmLowerCaseDescent, -9);
    EXPECT_EQ(p.e.etmSlant, -12);          // an angle, not a length
    EXPECT_EQ(At<WORD>(Pfm(t, "10.5", "9U"), 117), 12);  // 2500
}

TEST(AutoFontPfm, FixedPitchFonts) {
    TfmWriter w = Metrics(false);
    // 100 x 72307 x 8782 / (12 x 1000 x 5265) = 1005.06 hundredths.
    w.number(412, 3, 5265);
    w.number(420, 3, 5265);
    const TfmData t = Parsed(w.bytes());
    const Parts scalable = Split(Pfm(t, nullptr, "9U"));
    // Bit 0 is clear, so no width table is written and the parts move up: the device name starts
    // at 117 + 30 = 147 and the face 23 bytes later at 170.
    EXPECT_EQ(scalable.h.dfPitchAndFamily, 0x30);
    EXPECT_EQ(scalable.h.dfPixWidth, 5265);
    EXPECT_EQ(scalable.h.dfDevice, 147u);
    EXPECT_EQ(scalable.h.dfFace, 170u);
    EXPECT_EQ(scalable.x.dfExtentTable, 0u);
    // A scalable fixed-pitch font leaves its pitch open in the select string, where a proportional
    // one leaves its height open. Once a size is given, both height and pitch are written out, the
    // pitch cut to two decimals: 1005.06 hundredths become 10.05.
    EXPECT_EQ(scalable.select, "\x1b(9U\x1b(s0p145s3b52T\x1b(s#PITCHH");
    const Parts sized = Split(Pfm(t, "12", "9U"));
    EXPECT_EQ(sized.select, "\x1b(9U\x1b(s0p145s3b52T\x1b(s12v10.05H");
    EXPECT_EQ(sized.h.dfPixWidth, 29);  // 5265 scaled to 12 points
    EXPECT_EQ(sized.h.dfMaxWidth, 29);
}

TEST(AutoFontPfm, SymbolSetsAndLastCharacter) {
    // 300 glyphs mapped in 8U: the set ends at 254, a table of 256 words.
    TfmWriter w = Metrics(false);
    w.number(403, 4, 300);
    std::vector<std::uint16_t> widths(300), map(300);
    // Glyph i is 1000 + i wide and the map is the identity, so a width read back tells which code
    // it belongs to: 1254 can only be code 254.
    for (std::uint16_t i = 0; i < 300; ++i) widths[i] = static_cast<std::uint16_t>(1000 + i), map[i] = i;
    w.words(433, widths);
    w.symbol_set("Roman-8", "8U", map);
    w.symbol_set("Desktop", "10L", {0, 1});
    const TfmData t = Parsed(w.bytes());
    const std::string b = Pfm(t, nullptr, "8U");
    const Parts p = Split(b);
    EXPECT_EQ(p.h.dfLastChar, 254);
    EXPECT_EQ(p.h.dfDevice, 151u + 2 * 254);
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 254), 1254);
    // The map has a glyph of width 1255 for this code, but the set ends at 254. The last word of
    // the table is the closing zero, not a character.
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 255), 0);
    EXPECT_EQ(p.x.dfExtMetricsOffset - p.h.dfFace, std::strlen("Corvina (R8)") + 1);
    EXPECT_EQ(p.face, "Corvina (R8)");
    // An unknown set falls back to 10L, and without 10L to the first set,
    // whose designator the select string then names.
    EXPECT_EQ(Split(Pfm(t, nullptr, "7J")).face, "Corvina (DS)");
    EXPECT_TRUE(Split(Pfm(t, nullptr, "7J")).select.starts_with("\x1b(10L\x1b"));
    // These metrics carry neither 8U nor 10L, which leaves 9U as the first set.
    EXPECT_TRUE(Split(Pfm(Parsed(Metrics(false).bytes()), nullptr, "8U")).select.starts_with("\x1b(9U\x1b"));
}

TEST(AutoFontPfm, TfmsThatGiveNoPfm) {
    // Built from nothing but the ratios, so that the missing symbol set is what stops the build.
    TfmWriter no_sets(false);
    no_sets.ratio(406, 1000, 72307);
    no_sets.ratio(407, 12, 1);
    no_sets.ratio(408, 8782, 1);
    no_sets.ratio(419, 4400, 1);
    TfmWriter empty_map = Metrics(false);
    empty_map.symbol_set("Empty", "8U", {});
    // The master units are the divisor when metrics are scaled to a size, so this case needs a
    // size text to reach the division.
    TfmWriter no_units = Metrics(false);
    no_units.ratio(408, 0, 1);
    TfmWriter huge_pitch = Metrics(false);  // more than 32 bits of hundredths
    // Tag 412 is the divisor of the pitch. With 1 there and a ratio of 1 / 4294967295, the pitch
    // in hundredths runs to about 14 digits.
    huge_pitch.number(412, 3, 1);
    huge_pitch.ratio(406, 1, 0xFFFFFFFFu);
    struct Case {
        const char* what;
        std::string bytes;
        const char* size;
        const char* set = "9U";
    };
    const Case cases[] = {
        {"no symbol set", no_sets.bytes(), nullptr},
        {"an empty glyph map", empty_map.bytes(), nullptr, "8U"},
        {"no master units to scale by", no_units.bytes(), "10"},
        {"a pitch beyond 32 bits", huge_pitch.bytes(), "10"},
    };
    for (const Case& c : cases) {
        TfmData t{};
        // The result is ignored on purpose: whether the parser already objects or not, the builder
        // must refuse what it is handed.
        ParseTfm(&t, reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()));
        std::vector<BYTE> out;
        EXPECT_FALSE(BuildAutoFontPfm(&t, 0, c.size, c.set, 1, FALSE, &out)) << c.what;
    }
    // Data that was never parsed, all zero, must be refused as well.
    TfmData none{};
    std::vector<BYTE> out;
    EXPECT_FALSE(BuildAutoFontPfm(&none, 0, nullptr, "9U", 1, FALSE, &out));
}

TEST(AutoFontTables, Rows) {
    struct Weight {
        LONG weight;
        const char* suffix;
        WORD pfm_weight;
    };
    // The rows are the first and last values of each band, so a limit moved by one fails on one
    // side or the other. The suffix and the PFM weight come from two functions, which have to keep
    // the same bands.
    const Weight weights[] = {{0, " Utn", 50},   {17, " Utn", 50},  {18, " Xtn", 100}, {51, " Tn", 150},
                              {52, " Xl", 200},  {85, " Lt", 250},  {86, " Dl", 300},  {119, " Sl", 350},
                              {120, "", 400},    {136, "", 400},    {137, " Sb", 500}, {170, " Db", 600},
                              {171, " Bd", 700}, {204, " Xb", 750}, {205, " Blk", 800}, {238, " Xbl", 850},
                              {239, " UBl", 900}, {255, " UBl", 900}};
    for (const Weight& w : weights) {
        EXPECT_STREQ(GlueWeightSuffix(w.weight), w.suffix) << w.weight;
        EXPECT_EQ(AutoFontWeight(static_cast<BYTE>(w.weight)), w.pfm_weight) << w.weight;
    }
    // Outside 0 to 255 the two ends differ: too large a weight gets no suffix, a negative one
    // counts as the lightest.
    EXPECT_STREQ(GlueWeightSuffix(256), "");
    EXPECT_STREQ(GlueWeightSuffix(-5), " Utn");

    // Bit 0 is set in each row because these fonts are proportional; the high digit is the family,
    // and class 255 has none.
    const std::pair<int, int> families[] = {{0, 0x11},    {1, 0x21},   {36, 0x21},  {37, 0x11},  {149, 0x11},
                                            {150, 0x41},  {151, 0x21}, {169, 0x21}, {170, 0x41}, {254, 0x41},
                                            {255, 0x01}};
    for (auto [cls, expected] : families) EXPECT_EQ(AutoFontPitchAndFamily(FALSE, static_cast<BYTE>(cls)), expected) << cls;
    // Fixed pitch overrides the typeface class: class 1 gives 0x21 when proportional.
    EXPECT_EQ(AutoFontPitchAndFamily(TRUE, 1), 0x30);

    // The code goes into the select string times 4, as in the 4 x 4 part of 145 above.
    const std::pair<int, int> widths[] = {{0, 4},   {20, 4},  {21, 3},  {47, 3},  {48, 2},  {74, 2}, {75, 1},
                                          {128, 1}, {129, 0}, {155, 0}, {156, 6}, {209, 6}, {210, 7}, {255, 7}};
    for (auto [cls, code] : widths) EXPECT_EQ(AutoFontWidthCode(static_cast<BYTE>(cls)), code) << cls;

    struct Set {
        const char* designator;
        INT16 map_length, last;
        const char* code;
        WORD kind;
    };
    // The last character is the smaller of the set's own limit and the map's length less one: 8U
    // stops at 254 with 300 entries, but at 199 with 200. For 0U the limit of 127 decides although
    // the map has 256 entries.
    const Set sets[] = {{"0U", 256, 127, "US", 16}, {"1U", 256, 127, "LG", 7},  {"15U", 256, 127, "PI", 16},
                        {"5M", 256, 254, "MS", 6},  {"7J", 256, 254, "DT", 17}, {"8M", 256, 254, "M8", 3},
                        {"8U", 300, 254, "R8", 17}, {"8U", 200, 199, "R8", 17}, {"10U", 256, 254, "PC", 17},
                        {"11U", 256, 254, "PD", 17}, {"12U", 256, 254, "PM", 17}, {"6J", 256, 248, "PB", 17},
                        {"10J", 256, 251, "TS", 17}, {"9U", 224, 223, "WN", 17}, {"0N", 256, 255, "E1", 17},
                        {"6M", 256, 255, "VM", 17}, {"9L", 256, 255, "DV", 17}, {"10L", 256, 255, "DS", 17},
                        {"11L", 256, 255, "D1", 17}, {"12L", 256, 255, "D2", 17}, {"13J", 256, 255, "VI", 17},
                        {"13L", 256, 255, "D3", 17}, {"14J", 256, 255, "VU", 17}, {"19U", 256, 255, "UD", 17}};
    for (const Set& s : sets) {
        EXPECT_EQ(AutoFontLastChar(s.designator, s.map_length), s.last) << s.designator;
        EXPECT_STREQ(SymbolSetCode(s.designator), s.code) << s.designator;
        EXPECT_EQ(SymbolSetKind(s.designator), s.kind) << s.designator;
    }
}

// GLUE.TXT read from the tree as the scan reads it, and the builds.
class AutoFontTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        area_ = std::make_unique<PfmBuildArea>();
        std::strcpy(area_->target_directory, "C:\\FONTS");
        // Planting an empty file brings the target directory into being, so that the builds can
        // create their files in it.
        plant("C:\\FONTS\\KEEP.TXT", "");
    }
    void TearDown() override {
        // The glue data and the record store live outside the test object, so they are released
        // here, before the base class tears down.
        FreeGlueData();
        FreeFontRecordStore();
        InstallerTest::TearDown();
    }
    // Returns copies of the items, since the block is freed before the return. The block holds c
    // cartridges and n fonts, hence c + n entries; a null block gives an empty vector.
    std::vector<GlueItem> items(const std::string& text, INT16* cartridges = nullptr) {
        plant("C:\\PKG\\GLUE.TXT", text);
        OFSTRUCT of{};
        const HFILE f = OpenFile("C:\\PKG\\GLUE.TXT", &of, OF_READ);
        INT16 c = 0, n = 0;
        const HGLOBAL block = ReadGlueFile(f, &c, &n);
        _lclose(f);
        std::vector<GlueItem> out;
        if (block) {
            const auto* p = static_cast<const GlueItem*>(GlobalLock(block));
            out.assign(p, p + c + n);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        if (cartridges) *cartridges = c;
        return out;
    }
    // Reads the fonts of the one cartridge with this short name. The fonts returned are plain
    // copies whose symbol_sets handles are no longer valid after FreeGlueCartridge, so the
    // designators have to be taken through sets.
    std::vector<GlueCartridgeFont> cartridge(const std::string& text, const char* name,
                                             std::vector<std::string>* sets = nullptr) {
        plant("C:\\PKG\\GLUE.TXT", text);
        OFSTRUCT of{};
        const HFILE f = OpenFile("C:\\PKG\\GLUE.TXT", &of, OF_READ);
        INT16 n = 0;
        const HGLOBAL block = ReadGlueCartridge(f, name, &n);
        _lclose(f);
        std::vector<GlueCartridgeFont> out;
        if (block) {
            const auto* p = static_cast<const GlueCartridgeFont*>(GlobalLock(block));
            out.assign(p, p + n);
            for (const auto& font : out) {
                if (!sets || !font.symbol_sets) continue;
                const char* s = static_cast<const char*>(GlobalLock(font.symbol_sets));
                // The designators lie in slots of four bytes: up to three characters and the NUL.
                for (WORD i = 0; i < font.symbol_set_count; ++i) sets->emplace_back(s + 4 * i);
                GlobalUnlock(font.symbol_sets);
            }
            GlobalUnlock(block);
            // The count is needed because each font owns a block of symbol sets besides the block
            // it lies in.
            FreeGlueCartridge(block, n);
        }
        return out;
    }
    // Adds an installer record: the fixed structure followed directly by the description and its
    // NUL. File slot 0 takes the font's source file; slot 1 stays empty until a build fills it
    // with the path of the metrics.
    INT16 record(const std::string& description, const char* file0, bool is_cartridge) {
        FontRecord r{};
        r.cartridge_mark = is_cartridge ? 1 : 0;
        r.logical_drive = r.screen_font = -1;
        r.directory[0] = r.directory[1] = -1;
        std::string content(reinterpret_cast<const char*>(&r), sizeof r);
        content += description + '\0';
        // A cartridge carries both bits, so a check for RECORD_SOFT_FONT alone matches it too.
        const WORD kind = is_cartridge ? RECORD_SOFT_FONT | RECORD_CARTRIDGE : RECORD_SOFT_FONT;
        const INT16 n = AddFontRecord(content.data(), kind, static_cast<WORD>(content.size()));
        EXPECT_GE(n, 0);
        if (file0) {
            EXPECT_TRUE(SetRecordFile(n, 0, file0));
        }
        return n;
    }
    // The package: GLUE.TXT with a bitmap cartridge and a PCL font.
    void plant_package(const std::string& glue = kGlue) {
        plant("C:\\PKG\\GLUE.TXT", glue);
        // The cartridge's metrics are big-endian and the PCL font's little-endian, so the builds
        // go through both byte orders.
        TfmWriter tms = Metrics(true);
        tms.symbol_set("Roman-8", "8U", {0, 1, 2, 3});
        tms.symbol_set("PC-8", "10U", {3, 2, 1});
        plant("C:\\PKG\\TMS.TFM", tms.bytes());
        plant("C:\\PKG\\UNIV.TFM", Metrics(false).bytes());
        ASSERT_TRUE(LoadGlueData("C:\\PKG\\GLUE.TXT"));
    }
    std::string file1(INT16 r) {
        char path[128];
        return GetRecordPath(r, 1, path, sizeof path) ? path : "";
    }
    std::unique_ptr<PfmBuildArea> area_;
};

TEST_F(AutoFontTest, ReadsThePackagesList) {
    INT16 cartridges = 0;
    const std::vector<GlueItem> all = items(kGlue, &cartridges);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(cartridges, 1);
    EXPECT_EQ(all[0].kind, GLUE_CARTRIDGE);
    EXPECT_STREQ(all[0].file, "TMSCART");
    EXPECT_STREQ(all[0].name, "Times Cartridge");
    EXPECT_EQ(all[1].kind, GLUE_PCL_FONT);
    EXPECT_STREQ(all[1].name, "Corvina");
    EXPECT_STREQ(all[1].symbol_set, "9U");
    // The weight of 180 from the list, turned into its suffix by the same band that gives 700 in
    // the PFM.
    EXPECT_STREQ(all[1].weight_suffix, " Bd");
    EXPECT_STREQ(all[1].italic, " italic");
    EXPECT_STREQ(all[1].file, "UNIVBI.SFS");
    EXPECT_STREQ(all[1].tfm, "UNIV.TFM");
    // More than a signed 16-bit number can hold.
    EXPECT_EQ(all[1].resource, 40000);
    char description[96];
    GlueFontDescription(&all[1], description, sizeof description);
    // Made of name, weight suffix, symbol set code and slant. BuildAutoFontMetrics looks for a
    // record's font by this text, so a change in its form cuts the link to records already
    // described.
    EXPECT_STREQ(description, "Corvina Bd (WN) italic");

    std::vector<std::string> sets;
    const std::vector<GlueCartridgeFont> fonts = cartridge(kGlue, "TMSCART", &sets);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].class_letter, 'B');
    EXPECT_EQ(fonts[0].orientation, 1);
    EXPECT_EQ(sets, (std::vector<std::string>{"8U", "10U"}));
    // The sizes stay one text and are only counted here; they are split when the PCM is built.
    EXPECT_EQ(fonts[0].size_count, 2);
    EXPECT_STREQ(fonts[0].sizes, "10 12");
    EXPECT_STREQ(fonts[0].tfm, "TMS.TFM");
    EXPECT_TRUE(cartridge(kGlue, "OTHER").empty());
}

TEST_F(AutoFontTest, ListsThatAreShortOfAnItem) {
    // The name field holds 50 bytes, so 49 characters and the NUL just fit and 50 do not.
    const std::string name49(49, 'N'), name50(50, 'N');
    const std::string font_lines = "/tfm A.TFM\r\n/font file A.SFS\r\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<WORD> kinds;
    };
    // An incomplete or oversized item stays in the list as GLUE_UNUSABLE instead of vanishing or
    // being cut. A cartridge is scalable only if /class O comes before its first FONT line; after
    // it, the class belongs to that font. In the long-line case, the semicolon and 98 letters fill
    // the 99 characters, so FONT Hidden falls into the discarded rest.
    const Case cases[] = {
        {"no section", "FONT Corvina\r\n" + font_lines, {}},
        {"empty", "", {}},
        {"a font without TFM", "[PCL fonts]\r\nFONT A\r\n/font file A.SFS\r\n", {GLUE_UNUSABLE}},
        {"a font without font file", "[PCL fonts]\r\nFONT A\r\n/tfm A.TFM\r\n", {GLUE_UNUSABLE}},
        {"a name that fills its field", "[PCL fonts]\r\nFONT " + name49 + "\r\n" + font_lines, {GLUE_PCL_FONT}},
        {"a name longer than its field", "[PCL fonts]\r\nFONT " + name50 + "\r\n" + font_lines, {GLUE_UNUSABLE}},
        {"a font file longer than its field",
         "[PCL fonts]\r\nFONT A\r\n/tfm A.TFM\r\n/font file " + std::string(78, 'F') + "\r\n", {GLUE_UNUSABLE}},
        {"a symbol set longer than its field", "[PCL fonts]\r\nFONT A\r\n/symset 100UX\r\n" + font_lines,
         {GLUE_UNUSABLE}},
        {"a cartridge without title", "[Cartridge]\r\n{ SHORT }\r\n", {GLUE_UNUSABLE}},
        {"a scalable cartridge", "[Cartridge]\r\n{ SC Scalable }\r\n/class O\r\nFONT\r\n/class B\r\n",
         {GLUE_SCALABLE_CARTRIDGE}},
        {"the cartridge's class before its first font",
         "[Cartridge]\r\n{ SC Bitmap ; note\r\nFONT\r\n/class O\r\n", {GLUE_CARTRIDGE}},
        // 10,000 characters: the line is cut at 99 and its rest is no line.
        {"a long line", "[PCL fonts]\r\n;" + std::string(98, 'x') + "FONT Hidden\r\n" + std::string(10000, ' ') +
                            "\r\nFONT A\r\n" + font_lines,
         {GLUE_PCL_FONT}},
        {"a long font line", "[PCL fonts]\r\nFONT " + std::string(10000, 'L') + "\r\n" + font_lines,
         {GLUE_UNUSABLE}},
        {"keywords as written", "[pcl fonts]\r\nFONT A\r\n" + font_lines, {}},
        {"comments and blanks", "  ; list\r\n\r\n[PCL fonts]   \r\n  FONT A ; comment\r\n" + font_lines,
         {GLUE_PCL_FONT}},
        {"the next section ends a section", "[PCL fonts]\r\n[Other]\r\nFONT A\r\n" + font_lines, {}},
    };
    for (const Case& c : cases) {
        std::vector<WORD> kinds;
        for (const GlueItem& item : items(c.text)) {
            kinds.push_back(item.kind);
            EXPECT_LT(std::strlen(item.name), sizeof item.name) << c.what;
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
    }
    EXPECT_STREQ(items("[PCL fonts]\r\n  FONT A ; comment\r\n" + font_lines)[0].name, "A");
}

TEST_F(AutoFontTest, BuildsThePclFontsPfm) {
    plant_package();
    const INT16 r = record("Corvina Bd (WN) italic", "C:\\PKG\\UNIVBI.SFS", false);
    // The builder answers 0 when it made the metrics, 1 when the list does not describe the
    // record, and -1 when the build failed.
    ASSERT_EQ(BuildAutoFontMetrics(0, area_.get(), r, FALSE, FALSE), 0);
    // The name comes from the font file, with the extension changed and the target directory in
    // front.
    EXPECT_EQ(file1(r), "C:\\FONTS\\UNIVBI.PFM");
    TfmData t = Parsed(Metrics(false).bytes());
    std::vector<BYTE> expected;
    // Same metrics, with the 40000 from the /resource line, the 9U from /symset and no point size,
    // since the list gives none. The orientation is 0 here because the font has no /orient line.
    ASSERT_TRUE(BuildAutoFontPfm(&t, 40000, nullptr, "9U", 0, FALSE, &expected));
    EXPECT_EQ(read_file("C:\\FONTS\\UNIVBI.PFM"), std::string(expected.begin(), expected.end()));

    // Not described: the download file's road builds it.
    const INT16 other = record("Corvina Bd (WN)", "C:\\PKG\\UNIVBI.SFS", false);
    EXPECT_EQ(BuildAutoFontMetrics(0, area_.get(), other, FALSE, FALSE), 1);
    // The description fits but the file name is another one, and both have to match.
    const INT16 elsewhere = record("Corvina Bd (WN) italic", "C:\\PKG\\UNIVB.SFS", false);
    EXPECT_EQ(BuildAutoFontMetrics(0, area_.get(), elsewhere, FALSE, FALSE), 1);
    // Without a loaded list even the record that was built before counts as not described.
    FreeGlueData();
    EXPECT_EQ(BuildAutoFontMetrics(0, area_.get(), r, FALSE, FALSE), 1);
}

TEST_F(AutoFontTest, BuildsTheCartridgesPcm) {
    plant_package();
    const INT16 r = record("Times Cartridge", nullptr, true);
    ASSERT_EQ(BuildAutoFontMetrics(0, area_.get(), r, TRUE, FALSE), 0);
    // CRT and the first five characters of the short name TMSCART make the eight characters of a
    // DOS name.
    EXPECT_EQ(file1(r), "C:\\FONTS\\CRTTMSCA.PCM");
    const std::string pcm = read_file("C:\\FONTS\\CRTTMSCA.PCM");
    const PCMHEADER h = At<PCMHEADER>(pcm, 0);
    EXPECT_EQ(h.pcmMagic, kPcmMagic);
    EXPECT_EQ(h.pcmVersion, kPcmVersion);
    EXPECT_EQ(h.pcmSize, pcm.size());
    EXPECT_EQ(h.pcmTitle, 16u);
    EXPECT_EQ(h.pcmPFMList, 16u + 16);  // "Times Cartridge" and its NUL
    char title[64];
    EXPECT_GT(ReadCartridgeTitle("C:\\FONTS\\CRTTMSCA.PCM", title, sizeof title), 0);
    EXPECT_STREQ(title, "Times Cartridge");
    // Every symbol set with every size, chained by dfSize to the patched end.
    struct Want {
        const char* set;
        int points;
    };
    // The symbol sets form the outer loop and the sizes the inner one, both in the order of the
    // list.
    const Want want[] = {{"8U", 10}, {"8U", 12}, {"10U", 10}, {"10U", 12}};
    size_t at = h.pcmPFMList;
    for (const Want& w : want) {
        ASSERT_LT(at, pcm.size());
        // dfSize stands at offset 2 of a PFM, after the version word. It is the only link to the
        // next one, so a wrong size would derail the rest of the walk.
        const std::string one = pcm.substr(at, At<DWORD>(pcm, at + 2));
        const Parts p = Split(one);
        EXPECT_EQ(p.h.dfPoints, w.points);
        EXPECT_EQ(p.e.etmOrientation, 1);
        EXPECT_EQ(p.d.epMemUsage, 0u);
        // The escape character after the designator makes sure that the whole designator is
        // compared, not just its beginning.
        EXPECT_TRUE(p.select.starts_with(std::string("\x1b(") + w.set + "\x1b")) << p.select;
        at += p.h.dfSize;
    }
    EXPECT_EQ(at, pcm.size());
}

TEST_F(AutoFontTest, FailedBuildsLeaveNoFile) {
    // Puts a second cartridge in front, whose short name holds two dots and a backslash. The rest
    // of the list follows without its first heading, so both cartridges stand in one section.
    const std::string glue = "[Cartridge]\r\n{ ..\\T Path Cartridge }\r\n/class B\r\nFONT\r\n/symset 8U\r\n"
                             "/ptsize 10\r\n/tfm TMS.TFM\r\n" +
                             std::string(kGlue).substr(std::strlen("[Cartridge]\r\n"));
    struct Case {
        const char* what;
        const char* description;
        bool is_cartridge;
        const char* tfm;      // planted over UNIV.TFM / TMS.TFM; null: deleted
        const char* target;
        const char* left;     // a file that must not exist afterwards
    };
    const Case cases[] = {
        {"missing TFM", "Corvina Bd (WN) italic", false, nullptr, "C:\\FONTS", "C:\\FONTS\\UNIVBI.PFM"},
        {"invalid TFM", "Corvina Bd (WN) italic", false, "II", "C:\\FONTS", "C:\\FONTS\\UNIVBI.PFM"},
        {"target cannot be created", "Corvina Bd (WN) italic", false, "", "C:\\MISSING", "C:\\MISSING\\UNIVBI.PFM"},
        {"cartridge with an invalid TFM", "Times Cartridge", true, "MM\0", "C:\\FONTS", "C:\\FONTS\\CRTTMSCA.PCM"},
    };
    for (const Case& c : cases) {
        // Planted anew each time, because the case before may have deleted or overwritten a TFM.
        plant_package();
        const char* tfm = c.is_cartridge ? "C:\\PKG\\TMS.TFM" : "C:\\PKG\\UNIV.TFM";
        if (!c.tfm) {
            DeleteDosFile(tfm);
        } else if (c.tfm[0]) {
            plant(tfm, c.tfm);
        }
        std::strcpy(area_->target_directory, c.target);
        // The failed case before left this TRUE, which would make the check below pass by itself.
        area_->cancel_run = FALSE;
        // The failure is reported in a box, answered here with Cancel; that answer is what sets
        // cancel_run. The check of the remaining script steps at the end of the loop proves that
        // the box was shown.
        win::user::ExpectBox(win::user::Match::Exact("Failed to build PFM file"),
                             win::user::Match::Exact("Cannot add file"), win::MB_OKCANCEL, win::IDCANCEL);
        const INT16 r = record(c.description, c.is_cartridge ? nullptr : "C:\\PKG\\UNIVBI.SFS", c.is_cartridge);
        EXPECT_EQ(BuildAutoFontMetrics(0, area_.get(), r, c.is_cartridge, FALSE), -1) << c.what;
        EXPECT_TRUE(area_->cancel_run) << c.what;
        EXPECT_FALSE(file_exists(c.left)) << c.what;
        // A failed build must not leave a path in the record either, or a later step would install
        // metrics that do not exist.
        EXPECT_EQ(file1(r), "") << c.what;
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u) << c.what;
    }
    // A short name with path characters stays a plain name in the target.
    plant_package(glue);
    std::strcpy(area_->target_directory, "C:\\FONTS");
    const INT16 r = record("Path Cartridge", nullptr, true);
    ASSERT_EQ(BuildAutoFontMetrics(0, area_.get(), r, TRUE, FALSE), 0);
    // Each dot and the backslash become an underscore, so the file cannot land outside the target
    // directory.
    EXPECT_EQ(file1(r), "C:\\FONTS\\CRT___T.PCM");
}

TEST_F(AutoFontTest, MutatedListsStayInsideTheirFields) {
    // A fixed seed keeps the 300 rounds the same from run to run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const std::string seed = kGlue;
    const char* pieces[] = {" ", "\r\n", "{", "}", ";", "FONT", "/symset", "/ptsize", "[Cartridge]", "\\"};
    for (int round = 0; round < 300; ++round) {
        std::string m = seed;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 6); i < n; ++i) {
            // The text cannot run empty here: six edits remove at most 6 x 19 = 114 characters,
            // less than the list has, so the modulus is never 0.
            const size_t at = rng() % m.size();
            switch (rng() % 4) {
            case 0: m[at] = static_cast<char>(rng()); break;
            case 1: m.insert(at, pieces[rng() % std::size(pieces)]); break;
            // Up to 299 letters in a row, longer than the item fields and the 99 characters kept
            // of a line.
            case 2: m.insert(at, std::string(rng() % 300, static_cast<char>('A' + rng() % 26))); break;
            default: m.erase(at, rng() % 20); break;
            }
        }
        for (const GlueItem& item : items(m)) {
            // strnlen stops at the field's end, so a missing NUL shows as a length equal to the
            // size instead of a read into the next field.
            EXPECT_LT(strnlen(item.name, sizeof item.name), sizeof item.name);
            EXPECT_LT(strnlen(item.file, sizeof item.file), sizeof item.file);
            EXPECT_LT(strnlen(item.tfm, sizeof item.tfm), sizeof item.tfm);
        }
        for (const GlueCartridgeFont& font : cartridge(m, "TMSCART"))
            EXPECT_LT(strnlen(font.sizes, sizeof font.sizes), sizeof font.sizes);
    }
    // Checked once after all rounds: blocks made for broken lists have to be released as well.
    EXPECT_EQ(leaks(), "");
}

}  // namespace
}  // namespace kit::test
