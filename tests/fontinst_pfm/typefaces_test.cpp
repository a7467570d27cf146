// Printer fonts of scalable typefaces through the engine stand-in: the PFM
// from the engine's segments, the font file, and every failure of a run.
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "platform/kernel/leaks.h"
#include "platform/module/registry.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/fontinst_pfm/typeface_fixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;
namespace pcleo = win::pcleo;

// Checks the printer font files of scalable typefaces on two levels. The TypefacePfm tests hand
// the segments of a generated typeface straight to the writer through Parts and take the resulting
// bytes apart with Split, while the engine tests drive the builders through the loaded PCLEO
// module and look at the files left on disk. Both levels draw on MakeTypeface, so the bytes from
// Parts also serve as the expected content of the file an engine run writes. The engine runs are
// further held to a balance: CGIFexit is counted per run, and allocation snapshots before and
// after must match, on success and on failure.
constexpr WORD kWN = SymbolCode('W', 'N');


// The pieces of one PFM, copied out by value so they outlive the byte string. The three strings
// keep their full field width with the padding zeros, so a comparison also covers the bytes behind
// the text.
struct Pfm {
    PFMHEADER h;
    PFMEXTENSION x;
    EXTTEXTMETRIC e;
    DRIVERINFO d;
    std::string face, device, select;
};
// Copies a structure out of the bytes at an offset. A copy is used rather than a pointer cast
// because offsets such as 117 are odd and would not suit the alignment of the type.
template <typename T>
T At(const std::string& b, size_t at) {
    T v{};
    // A value reaching past the end is recorded as a failure and comes back zeroed. ASSERT_LE
    // cannot be used here, since it needs a function returning void.
    EXPECT_LE(at + sizeof v, b.size());
    if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
// Follows the file's own offsets from the header to the extension, and from there to the metrics
// and driver data, so a wrong offset shows up as wrong fields and not only as a wrong number.
Pfm Split(const std::string& b) {
    Pfm p{};
    p.h = At<PFMHEADER>(b, 0);
    // Bit 0 of the pitch byte means proportional, and only then does a width table stand between
    // header and extension: one word per character and one closing word. For characters 0 to 255
    // that is 117 + 2 x 256 + 2 = 631; a fixed pitch font has its extension at 117.
    const size_t ext = (p.h.dfPitchAndFamily & 1) ? 117 + 2 * (p.h.dfLastChar - p.h.dfFirstChar + 1u) + 2 : 117;
    p.x = At<PFMEXTENSION>(b, ext);
    p.e = At<EXTTEXTMETRIC>(b, p.x.dfExtMetricsOffset);
    p.d = At<DRIVERINFO>(b, p.x.dfDriverInfo);
    p.face = b.substr(p.h.dfFace, 70);
    p.device = b.substr(p.h.dfDevice, 32);
    p.select = b.substr(p.d.epEscape, 32);
    return p;
}
// Fills a text with zeros to its field width. The text must not be longer than n: the subtraction
// is unsigned, and a wrapped count makes the string constructor throw.
std::string Padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), '\0'); }

// Runs the writer on generated segments without any engine and returns the PFM as a string. The
// face name and style flags are handed on only when the caller passes somewhere to put them.
std::string Parts(const SegmentSpec& spec, WORD code, std::string* face = nullptr, WORD* style = nullptr) {
    const pcleo::Typeface t = MakeTypeface(spec);
    const auto& s = t.segments;
    std::vector<BYTE> out;
    char f[70] = {};
    WORD st = 0;
    // Each segment goes in with its length, which the writer checks before it reads fields. The
    // literals are the lengths these tests treat as complete; shorter ones are tried in
    // SymbolSetsAndTheirRanges.
    EXPECT_TRUE(WriteTypefacePfmParts(&out, code, s.at(105).data(), 66, s.at(109).data(), 66, s.at(110).data(), 128,
                                      s.at(111).data(), 62, t.widths.data(), f, &st));
    if (face) *face = f;
    if (style) *style = st;
    return std::string(out.begin(), out.end());
}

// Pins the whole layout for a full 256 character range: 117 header, 514 widths, 30 extension, 70
// face, 32 device, 52 metrics, 22 driver data and 32 select string, 869 bytes together.
TEST(TypefacePfm, ProportionalFontFieldByField) {
    SegmentSpec spec;
    spec.posture = "1";
    spec.stroke = "11";  // stroke value 3: 700
    spec.structure = "01";
    spec.width = "2";
    spec.slant = 120;
    std::string face;
    WORD style = 0;
    const std::string b = Parts(spec, kWN, &face, &style);
    const Pfm p = Split(b);
    EXPECT_EQ(b.size(), 869u);
    EXPECT_EQ(p.h.dfVersion, 256);
    EXPECT_EQ(p.h.dfSize, 837u);  // the select string's offset
    EXPECT_EQ(std::string(p.h.dfCopyright, 26), "Copyright the type foundry");
    EXPECT_EQ(p.h.dfType, 128);
    EXPECT_EQ(p.h.dfPoints, 12);  // (96 + 4) / 8
    EXPECT_EQ(p.h.dfVertRes, 300);
    EXPECT_EQ(p.h.dfHorizRes, 300);
    EXPECT_EQ(p.h.dfAscent, 6614);
    EXPECT_EQ(p.h.dfInternalLeading, 0);
    EXPECT_EQ(p.h.dfExternalLeading, 1755);
    EXPECT_EQ(p.h.dfItalic, 1);
    EXPECT_EQ(p.h.dfWeight, 700);
    EXPECT_EQ(p.h.dfCharSet, 0);
    EXPECT_EQ(p.h.dfPixWidth, 0);
    EXPECT_EQ(p.h.dfPixHeight, 0);
    // 33 is 0x21: the low bit for proportional pitch, the high nibble for the swiss family.
    EXPECT_EQ(p.h.dfPitchAndFamily, 33);
    EXPECT_EQ(p.h.dfAvgWidth, 1500);  // the width of 'X'
    EXPECT_EQ(p.h.dfMaxWidth, 1500);
    EXPECT_EQ(p.h.dfFirstChar, 0);
    EXPECT_EQ(p.h.dfLastChar, 255);
    EXPECT_EQ(p.h.dfDefaultChar, 46);
    EXPECT_EQ(p.h.dfBreakChar, 32);
    EXPECT_EQ(p.h.dfFace, 661u);
    EXPECT_EQ(p.h.dfDevice, 731u);
    // The widths; a width of 0 from the space on is the space's width.
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 31), 0);
    // The fixture has no width for character 40, so the 1032 of the space (character 32) stands
    // in. Character 31 lies before the space and keeps its 0.
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 40), 1032);
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 65), 1065);
    // The closing word behind the widths of characters 0 to 255.
    EXPECT_EQ(At<WORD>(b, 117 + 2 * 256), 0);
    EXPECT_EQ(p.x.dfSizeFields, 30);
    EXPECT_EQ(p.x.dfExtMetricsOffset, 763u);
    EXPECT_EQ(p.x.dfExtentTable, 117u);
    EXPECT_EQ(p.x.dfPairKernTable, 0u);
    EXPECT_EQ(p.x.dfDriverInfo, 815u);
    EXPECT_EQ(p.face, Padded("Corvina (WN)", 70));
    EXPECT_EQ(face, "Corvina (WN)");
    EXPECT_EQ(p.device, Padded("PCL5 / HP LaserJet III", 32));
    EXPECT_EQ(p.e.etmSize, 52);
    // The 12 points in twentieths of a point: 12 x 20.
    EXPECT_EQ(p.e.etmPointSize, 240);
    EXPECT_EQ(p.e.etmOrientation, 0);
    EXPECT_EQ(p.e.etmMasterHeight, 50);  // (12 x 300 + 36) / 72
    // Same rounding as the line above: (4 x 300 + 36) / 72 = 1236 / 72, cut to 17. For 999 points
    // it is 299736 / 72 = 4163.
    EXPECT_EQ(p.e.etmMinScale, 17);      // 4 points
    EXPECT_EQ(p.e.etmMaxScale, 4163);    // 999 points
    EXPECT_EQ(p.e.etmMasterUnits, 8782);
    EXPECT_EQ(p.e.etmCapHeight, 6000);
    EXPECT_EQ(p.e.etmXHeight, 4200);
    EXPECT_EQ(p.e.etmLowerCaseAscent, 4200);
    EXPECT_EQ(p.e.etmLowerCaseDescent, 4200);
    // The spec's slant of 120 arrives divided by ten.
    EXPECT_EQ(p.e.etmSlant, 12);
    EXPECT_EQ(p.e.etmSuperScript, 1800);
    EXPECT_EQ(p.e.etmSubScript, -4200);
    EXPECT_EQ(p.e.etmSuperScriptSize, 8782);
    EXPECT_EQ(p.e.etmUnderlineOffset, -900);
    EXPECT_EQ(p.e.etmUnderlineWidth, 300);
    EXPECT_EQ(p.e.etmDoubleUpperUnderlineOffset, -900);
    EXPECT_EQ(p.e.etmDoubleLowerUnderlineOffset, -300);
    EXPECT_EQ(p.e.etmDoubleLowerUnderlineWidth, 300);
    EXPECT_EQ(p.e.etmStrikeOutOffset, 2100);
    EXPECT_EQ(p.e.etmStrikeOutWidth, 1050);
    EXPECT_EQ(p.d.epSize, 22);
    EXPECT_EQ(p.d.epVersion, 1);
    EXPECT_EQ(p.d.epMemUsage, 0u);
    EXPECT_EQ(p.d.epEscape, 837u);
    EXPECT_EQ(p.d.epSymbolSet, 17);
    // Style 1 x 32 + 2 x 4 + 1.
    EXPECT_EQ(p.select, Padded("\x1b(9U\x1b(s1p41s3b04148T\x1b(s#HEIGHTV", 32));
    // Bold follows from the weight of 700, italic from posture 1.
    EXPECT_EQ(style, TYPEFACE_BOLD | TYPEFACE_ITALIC);
}

// With one width for the whole font there is no width table, so everything behind the header moves
// up by 514 bytes: the face is at 117 + 30 = 147 instead of 661, and the file ends at 355.
TEST(TypefacePfm, FixedPitchFont) {
    SegmentSpec spec;
    spec.fixed = 1;
    spec.fallback_width = 2400;  // the word at 58 is 0
    spec.classification = "10";
    const std::string b = Parts(spec, kWN);
    const Pfm p = Split(b);
    EXPECT_EQ(b.size(), 355u);
    EXPECT_EQ(p.h.dfFace, 147u);
    EXPECT_EQ(p.h.dfDevice, 217u);
    EXPECT_EQ(p.x.dfExtMetricsOffset, 249u);
    EXPECT_EQ(p.x.dfDriverInfo, 301u);
    EXPECT_EQ(p.h.dfSize, 323u);
    EXPECT_EQ(p.d.epEscape, 323u);
    EXPECT_EQ(p.x.dfExtentTable, 0u);
    // 48 is 0x30: the modern family with the proportional bit clear.
    EXPECT_EQ(p.h.dfPitchAndFamily, 48);
    EXPECT_EQ(p.h.dfPixWidth, 2400);
    EXPECT_EQ(p.h.dfAvgWidth, 2400);
    EXPECT_EQ(p.h.dfMaxWidth, 2400);
    EXPECT_EQ(p.h.dfWeight, 400);
    EXPECT_EQ(p.h.dfItalic, 0);
    // A fixed font is selected by pitch, so the string says 0p and ends in the #PITCH placeholder
    // with H, where a proportional one says 1p and ends in #HEIGHT with V.
    EXPECT_EQ(p.select, Padded("\x1b(9U\x1b(s0p0s0b04148T\x1b(s#PITCHH", 32));
    // Once the segment carries a fixed width of its own, that one wins over the fallback of 2400.
    spec.fixed_width = 2000;
    EXPECT_EQ(Split(Parts(spec, kWN)).h.dfPixWidth, 2000);
}

// Symbol sets cover different character ranges, which changes the width table and every offset
// behind it.
TEST(TypefacePfm, SymbolSetsAndTheirRanges) {
    struct Case {
        char a, b;
        BYTE first, last;
        WORD kind;
        const char* command;
        DWORD face;
    };
    // The face offset follows from the range as 117 + 2 x count + 2 + 30. For P C, 1 to 254 is 254
    // characters, giving 657; for L G, 0 to 127 is 128 characters, giving 405.
    const Case cases[] = {
        {'L', 'G', 0, 127, 7, "1U", 405},  {'P', 'C', 1, 254, 17, "10U", 657}, {'R', '8', 0, 254, 17, "8U", 659},
        {'P', 'I', 0, 127, 16, "15U", 405}, {'P', 'B', 0, 248, 17, "6J", 647},  {'T', 'S', 0, 251, 17, "10J", 653},
        {'M', '8', 0, 254, 3, "8M", 659},  {'V', 'U', 0, 255, 17, "14J", 661},
    };
    for (const Case& c : cases) {
        const WORD code = SymbolCode(c.a, c.b);
        const Pfm p = Split(Parts(SegmentSpec{}, code));
        EXPECT_EQ(p.h.dfFirstChar, c.first) << c.a << c.b;
        EXPECT_EQ(p.h.dfLastChar, c.last) << c.a << c.b;
        EXPECT_EQ(p.h.dfFace, c.face) << c.a << c.b;
        EXPECT_EQ(p.d.epSymbolSet, c.kind) << c.a << c.b;
        // Default '.' and break ' ' relative to the first character.
        EXPECT_EQ(p.h.dfDefaultChar, 46 - c.first) << c.a << c.b;
        EXPECT_EQ(p.h.dfBreakChar, 32 - c.first) << c.a << c.b;
        EXPECT_TRUE(p.select.starts_with(std::string("\x1b(") + c.command + "\x1b(s")) << c.a << c.b;
        EXPECT_EQ(p.face.substr(0, 11), std::string("Corvina (") + c.a + c.b) << c.a << c.b;
    }
    // The screen-only code has no printer symbol set, so the lookup finds nothing and the writer
    // below must refuse it as well.
    EXPECT_EQ(FindTypefaceSymbolSet(kScreenOnlyCode), nullptr);
    EXPECT_EQ(TypefaceSymbolSetEntry(1)->code, kWN);
    EXPECT_EQ(TypefaceSymbolSetEntry(22)->code, SymbolCode('V', 'U'));
    // Entry 22 is the last one; an index past it answers null, which lets a caller walk the table
    // without knowing its size.
    EXPECT_EQ(TypefaceSymbolSetEntry(23), nullptr);
    std::vector<BYTE> out;
    const pcleo::Typeface t = MakeTypeface(SegmentSpec{});
    EXPECT_FALSE(WriteTypefacePfmParts(&out, kScreenOnlyCode, t.segments.at(105).data(), 66,
                                       t.segments.at(109).data(), 66, t.segments.at(110).data(), 128,
                                       t.segments.at(111).data(), 62, t.widths.data(), nullptr, nullptr));
    // Segments shorter than the fields read give no PFM.
    EXPECT_FALSE(WriteTypefacePfmParts(&out, kWN, t.segments.at(105).data(), 59, t.segments.at(109).data(), 66,
                                       t.segments.at(110).data(), 128, t.segments.at(111).data(), 62,
                                       t.widths.data(), nullptr, nullptr));
    // Here only segment 110 is cut, to 74 bytes, while the others keep their full length, so the
    // refusal can come from its own length check alone.
    EXPECT_FALSE(WriteTypefacePfmParts(&out, kWN, t.segments.at(105).data(), 66, t.segments.at(109).data(), 66,
                                       t.segments.at(110).data(), 74, t.segments.at(111).data(), 62,
                                       t.widths.data(), nullptr, nullptr));
}

// Varies one header field at a time and watches what the writer derives from it: weight and bold
// flag, family, italic flag and the typeface number of the select string.
TEST(TypefacePfm, HeaderFieldTables) {
    struct Stroke {
        const char* field;
        WORD weight;
    };
    // 08 is the normal weight of 400. A number outside the table such as 16 gives 0, and a
    // character that is no digit counts as 0, so x8 reads as 08.
    const Stroke strokes[] = {{"08", 400}, {"09", 500}, {"10", 600}, {"11", 700}, {"12", 750}, {"13", 800},
                              {"14", 850}, {"15", 900}, {"07", 350}, {"06", 300}, {"05", 250}, {"04", 200},
                              {"03", 150}, {"02", 100}, {"01", 50},  {"00", 0},   {"16", 0},   {"x8", 400}};
    for (const Stroke& s : strokes) {
        SegmentSpec spec;
        spec.stroke = s.field;
        WORD style = 0;
        const Pfm p = Split(Parts(spec, kWN, nullptr, &style));
        EXPECT_EQ(p.h.dfWeight, s.weight) << s.field;
        // Bold starts above 400, so 09 with its weight of 500 already counts.
        EXPECT_EQ((style & TYPEFACE_BOLD) != 0, s.weight > 400) << s.field;
    }
    // Each value is the family nibble plus the proportional bit: 33 is swiss, 17 roman, 65 script,
    // and 1 has no family, which is also where an unlisted class such as 99 ends up.
    const std::pair<const char*, int> families[] = {{"00", 33}, {"01", 33}, {"08", 33}, {"02", 17}, {"07", 17},
                                                    {"09", 65}, {"11", 65}, {"12", 1},  {"99", 1}};
    for (auto [k, family] : families) {
        SegmentSpec spec;
        spec.classification = k;
        EXPECT_EQ(Split(Parts(spec, kWN)).h.dfPitchAndFamily, family) << k;
    }
    for (const char* posture : {"1", "2"}) {
        SegmentSpec spec;
        spec.posture = posture;
        EXPECT_EQ(Split(Parts(spec, kWN)).h.dfItalic, 1) << posture;
    }
    // Postures 1 and 2 are italic, but 3 is not: the flag is no plain test for nonzero.
    SegmentSpec spec;
    spec.posture = "3";
    EXPECT_EQ(Split(Parts(spec, kWN)).h.dfItalic, 0);
    // Typeface digits become part of a printer command: only digits pass.
    spec.typeface = "4\x1b" "1x8";
    EXPECT_TRUE(Split(Parts(spec, kWN)).select.starts_with("\x1b(9U\x1b(s1p3s0b40108T"));
}

// The file name is built from letters inside segment 110, so these must not be able to form a
// path. Letters are raised to upper case, digits stay, and other characters such as dots, colons
// and backslashes become underscores.
TEST(TypefacePfm, NamesStayInsideTheFontDirectory) {
    const pcleo::Typeface t = MakeTypeface(SegmentSpec{});
    std::vector<BYTE> header = t.segments.at(110);
    char name[16];
    ASSERT_TRUE(PrinterFontName(header.data(), 128, kWN, "O.SFS", name, sizeof name));
    EXPECT_STREQ(name, "XYZ00WNO.SFS");
    const std::pair<std::string, const char*> cases[] = {
        {"abc", "ABC00WNO.PFM"}, {"..\\", "___00WNO.PFM"}, {"A:\x01", "A__00WNO.PFM"}, {"9z7", "9Z700WNO.PFM"}};
    for (const auto& [letters, expected] : cases) {
        // The three letters sit at 24, 25 and 27; byte 26 between them is not part of the name.
        header[24] = static_cast<BYTE>(letters[0]);
        header[25] = static_cast<BYTE>(letters[1]);
        header[27] = static_cast<BYTE>(letters[2]);
        ASSERT_TRUE(PrinterFontName(header.data(), 128, kWN, "O.PFM", name, sizeof name));
        EXPECT_STREQ(name, expected) << letters;
    }
    // Byte 27 is the last one needed, so 27 bytes are one too few and no name is made.
    EXPECT_FALSE(PrinterFontName(header.data(), 27, kWN, "O.PFM", name, sizeof name));
}

// The list is one memory block of records of varying length, each a fixed part of 162 bytes
// followed by the name and, if given, the file path. Sorting therefore means inserting bytes in
// the middle of the block, and reading means stepping by each record's length.
TEST(TypefaceList, RecordsStaySortedByName) {
    TypefaceList list{};
    BYTE entry[144] = {};
    const char* names[] = {"zeta", "Alpha", "beta", "ALPHA", "Gamma"};
    for (const char* n : names) {
        entry[0] = static_cast<BYTE>(n[0]);
        ASSERT_EQ(AddTypefaceRecord(&list, "C:\\TD\\TYPE\\X.TYP", n, 2, entry), 1);
    }
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.capacity, kTypefaceListFirstBytes);
    // A record that does not fit grows the block to exactly the size needed.
    const std::string long_name(900, 'y');
    ASSERT_EQ(AddTypefaceRecord(&list, nullptr, long_name.c_str(), 2, entry), 1);
    EXPECT_EQ(list.capacity, list.used);
    std::vector<std::string> order;
    const auto* base = static_cast<const BYTE*>(GlobalLock(list.block));
    size_t at = 0;
    for (WORD i = 0; i < list.count; ++i) {
        TypefaceRecord r;
        // Record lengths can be odd (Alpha takes 162 + 6 + 17 = 185), so later records start
        // unaligned and are copied out before use.
        std::memcpy(&r, base + at, sizeof r);
        EXPECT_EQ(r.kind, 2);
        EXPECT_EQ(r.use_count, 1);
        EXPECT_EQ(r.list_position, -1);
        EXPECT_EQ(r.name_offset, 162);
        const std::string name = reinterpret_cast<const char*>(base + at + r.name_offset);
        order.push_back(name.size() > 10 ? "long" : name);
        if (r.file_offset) {
            // The path follows directly behind the name's closing zero.
            EXPECT_EQ(r.file_offset, 162 + name.size() + 1);
            EXPECT_STREQ(reinterpret_cast<const char*>(base + at + r.file_offset), "C:\\TD\\TYPE\\X.TYP");
        }
        EXPECT_EQ(r.length, 162 + name.size() + 1 + (r.file_offset ? 17u : 0u));
        at += r.length;
    }
    GlobalUnlock(list.block);
    // The lengths must add up to exactly the bytes in use; a gap or an overlap between records
    // would show here.
    EXPECT_EQ(at, list.used);
    // Equal names (case-blind): the newer one goes first.
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA", "Alpha", "beta", "Gamma", "long", "zeta"}));
    FreeTypefaceList(&list);
    EXPECT_EQ(list.block, 0);
}

// Runs through the stand-in module file, as the installer loads it.
class EngineTest : public InstallerTest {
protected:
    // The module must be installed before it can be loaded. The snapshot comes last, so what the
    // module, the profile and the fixture typeface hold is not counted as a leak of the run under
    // test.
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
        engine_ = win::LoadLibrary("PCLEO.DLL");
        ASSERT_GE(engine_, 32);
        WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
        pcleo::add_typeface(4148, MakeTypeface(SegmentSpec{}));
        // Planting a file brings its directory into being, which the builders need as a target.
        plant("C:\\FONTS\\KEEP.TXT", "");
        before_ = win::leak_snapshot();
    }
    void TearDown() override {
        win::FreeLibrary(engine_);
        InstallerTest::TearDown();
    }
    std::string run_leaks() const { return win::leak_report(win::leak_diff(before_, win::leak_snapshot())); }
    // The path goes in as the target directory and comes back as the full file name, so it is set
    // afresh for each call and must have room for the longer text.
    INT16 build(char* path, BOOL16 check_only = FALSE, LONG typeface = 4148) {
        std::strcpy(path, "C:\\FONTS");
        char face[70];
        WORD style = 0;
        return BuildTypefacePfm(engine_, typeface, kWN, path, face, &style, check_only);
    }
    HINSTANCE engine_ = 0;
    win::LeakSnapshot before_;
};

// The counters add up over the whole test: one successful build, one check-only call and one for
// the unknown typeface 77 make three calls of CGIFexit.
TEST_F(EngineTest, BuildsThePfmInARunOfItsOwn) {
    char path[128];
    ASSERT_EQ(build(path), 1);
    EXPECT_STREQ(path, "C:\\FONTS\\XYZ00WNO.PFM");
    // The engine route must give the same bytes as the writer fed directly with the same segments.
    EXPECT_EQ(read_file(path), Parts(SegmentSpec{}, kWN));
    const pcleo::Config& c = pcleo::last_config();
    EXPECT_EQ(c.version, 750);
    EXPECT_EQ(c.mode, 2);
    EXPECT_NE(c.buffer, nullptr);
    EXPECT_EQ(c.buffer_size, 40960);
    EXPECT_EQ(c.kind, 3);
    EXPECT_STREQ(c.directory, "C:\\TD\\");
    EXPECT_STREQ(c.directory_as_read, "C:\\TD");
    const std::vector<BYTE>& ctx = pcleo::last_font_context();
    ASSERT_EQ(ctx.size(), pcleo::kFontContextSize);
    // The font context is raw bytes with the low byte first: the typeface number is at 0, and the
    // size 96 at 4 is in eighths of a point, so 12 points.
    EXPECT_EQ(ctx[0] | (ctx[1] << 8), 4148);
    EXPECT_EQ(ctx[4], 96);
    EXPECT_EQ(ctx[24] | (ctx[25] << 8), 3780);
    EXPECT_EQ(ctx[44], 'W');
    EXPECT_EQ(ctx[45], 'N');
    EXPECT_EQ(pcleo::calls("CGIFinit"), 1);
    EXPECT_EQ(pcleo::calls("CGIFexit"), 1);
    EXPECT_EQ(run_leaks(), "");

    // Check-only: the font header is there; nothing is written.
    DeleteDosFile(path);
    EXPECT_EQ(build(path, TRUE), 1);
    EXPECT_FALSE(file_exists("C:\\FONTS\\XYZ00WNO.PFM"));
    EXPECT_EQ(build(path, TRUE, 77), 0);
    EXPECT_EQ(pcleo::calls("CGIFexit"), 3);
    EXPECT_EQ(run_leaks(), "");
}

struct FailureCase {
    const char* what;
    const char* failing;  // an entry that answers 1
    const char* missing;  // an entry removed from the module
    int alloc_fail;       // the n-th GlobalAlloc of the run fails
    const char* target;
    bool short_segment;
    bool disk_full;       // the PFM's write stops after 100 bytes
};
// Each row breaks one step of a run. The allocation numbers depend on the order in which the
// builder allocates, so an allocation added or moved there shifts which step a row hits.
const FailureCase kFailures[] = {
    {"CGIFinit fails", "CGIFinit", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFconfig fails", "CGIFconfig", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFfund fails", "CGIFfund", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFenter fails", "CGIFenter", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFfont fails", "CGIFfont", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFsegments fails", "CGIFsegments", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFwidth fails", "CGIFwidth", nullptr, 0, "C:\\FONTS", false, false},
    {"CGIFwidth missing", nullptr, "CGIFwidth", 0, "C:\\FONTS", false, false},
    {"CGIFenter missing", nullptr, "CGIFenter", 0, "C:\\FONTS", false, false},
    {"no work buffer", nullptr, nullptr, 1, "C:\\FONTS", false, false},
    {"no fundamental buffer", nullptr, nullptr, 2, "C:\\FONTS", false, false},
    {"no segment block", nullptr, nullptr, 5, "C:\\FONTS", false, false},
    {"target cannot be created", nullptr, nullptr, 0, "C:\\MISSING", false, false},
    {"metrics segment too short", nullptr, nullptr, 0, "C:\\FONTS", true, false},
    {"the disk full under the PFM", nullptr, nullptr, 0, "C:\\FONTS", false, true},
};

// Takes its set-up from EngineTest, so each row starts with a loaded engine and its own leak
// snapshot.
class EngineFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EngineFailureTest, EndsTheRunAndLeavesNothing) {
    const FailureCase& c = GetParam();
    if (c.failing) pcleo::fail_entry(c.failing, 1);
    if (c.missing) win::module::remove_export("PCLEO", c.missing);
    if (c.short_segment) {
        pcleo::Typeface t = MakeTypeface(SegmentSpec{});
        // Replaces the registered typeface by one whose segment 105 ends before the fields the
        // writer reads; the engine itself succeeds and the refusal comes from the writer.
        t.segments[105].resize(40);
        pcleo::add_typeface(4148, t);
    }
    if (c.alloc_fail) win::memory_faults().global_alloc.fail_nth(static_cast<std::uint32_t>(c.alloc_fail));
    if (c.disk_full) {
        // The fault is tied to the PFM's name, so writes to other files do not use it up.
        win::files::file_faults().only_on("XYZ00WNO.PFM");
        win::files::file_faults().write.fail_nth(1);
        win::files::file_faults().short_count = 100;
    }
    char path[128];
    std::strcpy(path, c.target);
    char face[70];
    WORD style = 0;
    EXPECT_EQ(BuildTypefacePfm(engine_, 4148, kWN, path, face, &style, FALSE), 0);
    // Cleared at once, so that a fault not yet used cannot hit an allocation made by the checks
    // below.
    win::memory_faults().global_alloc.clear();
    if (c.disk_full) {
        // Shows that the fault really struck; otherwise the result of 0 could have another cause.
        EXPECT_EQ(win::files::file_faults().write.failures(), 1u);
    }
    win::files::file_faults() = win::files::FileFaults{};
    // A failed build leaves the caller's path as it was, so the directory can be used for another
    // try.
    EXPECT_STREQ(path, c.target);
    EXPECT_FALSE(file_exists(std::string(c.target) + "\\XYZ00WNO.PFM"));
    // The run is closed exactly once wherever it broke off, even when CGIFinit failed or an entry
    // was missing.
    EXPECT_EQ(pcleo::calls("CGIFexit"), 1);
    EXPECT_EQ(run_leaks(), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, EngineFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // spaces are dropped: CGIFinit fails becomes CGIFinitfails. The
                             // descriptions must stay distinct after that.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// An existing font file is taken as it is: the second call does not reach CGIFpcleo but still
// makes an engine run, so CGIFexit goes to 2 while CGIFpcleo stays at 1.
TEST_F(EngineTest, FontFileIsWrittenOnceAndReused) {
    char path[128];
    ASSERT_EQ(BuildPcleoFile(engine_, "C:\\FONTS", kWN, 4148, path, sizeof path), 1);
    EXPECT_STREQ(path, "C:\\FONTS\\XYZ00WNO.SFS");
    const std::vector<BYTE> bytes = pcleo::font_file_bytes(4148, kWN);
    EXPECT_EQ(read_file(path), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(pcleo::calls("CGIFpcleo"), 1);
    // The directory may end in a backslash; the resulting path is the same and gets no second one.
    ASSERT_EQ(BuildPcleoFile(engine_, "C:\\FONTS\\", kWN, 4148, path, sizeof path), 1);
    EXPECT_STREQ(path, "C:\\FONTS\\XYZ00WNO.SFS");
    EXPECT_EQ(pcleo::calls("CGIFpcleo"), 1);
    EXPECT_EQ(pcleo::calls("CGIFexit"), 2);

    // The file has to go first, or the next call would reuse it and never meet the failing entry.
    DeleteDosFile(path);
    pcleo::fail_entry("CGIFpcleo", 3);
    EXPECT_EQ(BuildPcleoFile(engine_, "C:\\FONTS", kWN, 4148, path, sizeof path), 0);
    EXPECT_FALSE(file_exists("C:\\FONTS\\XYZ00WNO.SFS"));
    EXPECT_EQ(BuildPcleoFile(engine_, "C:\\FONTS", kWN, 77, path, sizeof path), 0);
    EXPECT_EQ(pcleo::calls("CGIFexit"), 4);
    EXPECT_EQ(run_leaks(), "");
}

// Support needs both profile entries: the directory and a status other than -1. A missing status
// key counts as no support.
TEST_F(EngineTest, IntellifontSupportIsPresent) {
    struct Case {
        const char* support;  // null: no key
        const char* status;
        bool available;
    };
    const Case cases[] = {
        {"C:\\TD", "0", true},   {"C:\\TD", "", true},    {"C:\\TD", "-1", false},
        {"C:\\TD", nullptr, false}, {"", "0", false},       {nullptr, "0", false},
    };
    for (const Case& c : cases) {
        // A null value removes the key, so each case sets its full state and nothing carries over
        // from the one before.
        WriteProfileString("Intellifont", "SupportFiles", c.support);
        WriteProfileString("Intellifont", "ifwstatus", c.status);
        // Starts with a text no case expects, so the last check proves that the buffer is written
        // even when the answer is no.
        char directory[66] = "x";
        EXPECT_EQ(IsIntellifontAvailable(directory, sizeof directory) != 0, c.available)
            << (c.support ? c.support : "(none)") << " " << (c.status ? c.status : "(none)");
        EXPECT_STREQ(directory, c.support ? c.support : "");
    }
}

// Success means a complete copy. A failed one, whether the source is missing or a write breaks
// off, must leave no target file behind.
TEST_F(EngineTest, CopyingTypefaceFiles) {
    const std::string bytes(25000, 'T');
    plant("C:\\LIB\\4148.TYP", bytes);
    EXPECT_EQ(CopyTypefaceFile("C:\\LIB\\4148.TYP", "C:\\TYPE\\4148.TYP"), 0);  // no such directory
    plant("C:\\TYPE\\KEEP.TXT", "");
    EXPECT_EQ(CopyTypefaceFile("C:\\LIB\\4148.TYP", "C:\\TYPE\\4148.TYP"), 1);
    EXPECT_EQ(read_file("C:\\TYPE\\4148.TYP"), bytes);
    // One file under two spellings is not copied onto itself.
    EXPECT_EQ(CopyTypefaceFile("C:\\LIB\\4148.TYP", "c:\\lib\\..\\LIB\\4148.typ"), 1);
    EXPECT_EQ(read_file("C:\\LIB\\4148.TYP"), bytes);
    EXPECT_EQ(CopyTypefaceFile("C:\\LIB\\NONE.TYP", "C:\\TYPE\\NONE.TYP"), 0);
    EXPECT_FALSE(file_exists("C:\\TYPE\\NONE.TYP"));
    // The first write goes through and the second fails, so part of the 25000 bytes is already in
    // the target when the copy gives up and has to delete it.
    win::files::file_faults().write.fail_nth(2);
    EXPECT_EQ(CopyTypefaceFile("C:\\LIB\\4148.TYP", "C:\\TYPE\\SHORT.TYP"), 0);
    EXPECT_FALSE(file_exists("C:\\TYPE\\SHORT.TYP"));
}

}  // namespace
}  // namespace kit::test
