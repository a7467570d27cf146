// PFMs built from PCL download files: goldens byte for byte, the descriptor
// tables, the name search and reuse of identical files, bad input.
#include "fontinst/download_pfm.h"
#include "fontinst/records.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/dos.h"
#include "platform/module/resource.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace kit::test {
namespace {

using namespace feldrano;

// Shared setup for the tests that need the translation tables or a build area. SetUp loads
// PFMXLAT.DLL into own_instance, which LoadTranslationTable later reads from, and gives each test
// a fresh area_. read_full fills area_ from raw bytes, while BuildPfmFromDownloadFile takes the
// same area_ together with a record made by record_for.
class PfmBuildTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("PFMXLAT.DLL", "C:\\WINDOWS\\SYSTEM"));
        installer().own_instance = win::LoadLibrary("PFMXLAT.DLL");
        // Win16 LoadLibrary reports failure as a value below 32 rather than as null, hence the
        // comparison.
        ASSERT_GE(installer().own_instance, 32);
        // Type 0 accepts the header format that build_soft_font writes. WhatIsADownloadFile
        // switches the type midway, so it is set again before each test.
        installer().printer_type = 0;
        area_ = std::make_unique<PfmBuildArea>();
        // Directory that receives the built PFM. It matches where the tests plant their files, and
        // one test points it at a missing directory to force a failure.
        std::strcpy(area_->target_directory, "C:\\FONTS");
    }
    void TearDown() override {
        // The record store and the library go before the base class tears down the installer they
        // were set up on.
        FreeFontRecordStore();
        win::FreeLibrary(installer().own_instance);
        installer().own_instance = 0;
        InstallerTest::TearDown();
    }
    // Adds a soft font record for the download file at path and returns its index. File slot 0
    // holds the download file; a successful build puts the PFM's path in slot 1, which the tests
    // read back with GetRecordPath.
    INT16 record_for(const std::string& path) {
        FontRecord r{};
        // Drive, screen font and directories start at -1 instead of the 0 that the initialiser
        // gives; SetRecordFile then supplies the path.
        r.logical_drive = r.screen_font = -1;
        r.directory[0] = r.directory[1] = -1;
        std::string content(reinterpret_cast<const char*>(&r), sizeof r);
        // The record's bytes are followed directly by the name with its terminating NUL, and the
        // size passed on counts that NUL.
        content += std::string("Font") + '\0';
        const INT16 f = AddFontRecord(content.data(), RECORD_SOFT_FONT, static_cast<WORD>(content.size()));
        EXPECT_GE(f, 0);
        EXPECT_TRUE(SetRecordFile(f, 0, path.c_str()));
        return f;
    }
    // Reads a planted file in full mode.
    bool read_full(const std::string& bytes) {
        plant("C:\\FONTS\\IN.USP", bytes);
        win::OFSTRUCT of{};
        const win::HFILE in = installer().lz_open_file("C:\\FONTS\\IN.USP", &of, win::OF_READ);
        EXPECT_GE(in, 0);
        // FALSE selects full mode: header, widths, metrics, driver information, face and stats all
        // go into area_, where the caller inspects them after this returns true. A later read
        // overwrites them.
        const bool ok = ReadDownloadFontHeader(in, FALSE, &area_->header, area_->widths, &area_->etm,
                                               &area_->driver_info, area_->face, sizeof area_->face, area_->buffer,
                                               sizeof area_->buffer, &area_->stats) != 0;
        installer().lz_close(in);
        return ok;
    }
    // Quick mode gets null for the outputs and a small local buffer, so the answer is just whether
    // the file looks like a usable download font. area_ is left alone.
    bool read_quick(const std::string& bytes) {
        plant("C:\\FONTS\\IN.USP", bytes);
        win::OFSTRUCT of{};
        const win::HFILE in = installer().lz_open_file("C:\\FONTS\\IN.USP", &of, win::OF_READ);
        BYTE buffer[256];
        const bool ok = ReadDownloadFontHeader(in, TRUE, nullptr, nullptr, nullptr, nullptr, nullptr, 0, buffer,
                                               sizeof buffer) != 0;
        installer().lz_close(in);
        return ok;
    }
    std::unique_ptr<PfmBuildArea> area_;
};

// The fixed-pitch Courier of the toolkit: 10 points, Roman-8, codes 32-126.
SoftFontSpec Courier10() {
    // PCL states pitch and height in quarter dots at 300 dpi. A pitch of 120 is 30 dots, or 10
    // characters per inch; a height of 167 is 41.75 dots, or 10 points. CourierGolden depends on
    // these numbers, so a change here must be carried over there.
    SoftFontSpec s;
    s.descriptor_size = 127;
    s.font_type = 1;
    s.baseline = 39;
    s.cell_width = 30;
    s.cell_height = 50;
    s.spacing = 0;
    s.symbol_set = 277;
    s.pitch = 120;
    s.height = 167;
    s.typeface = 3;
    s.notice = "Copyright test fonts";
    // Codes 32 to 126 give 95 glyphs, the count the tests expect in stats. delta_x is in quarter
    // dots too: 120 / 4 = 30, the cell width.
    for (int c = 32; c <= 126; ++c) {
        SoftFontGlyph g;
        g.code = static_cast<std::uint8_t>(c);
        g.width = 24;
        g.top = 39;
        g.height = 39;
        g.delta_x = 120;
        // These shapes feed the extended metrics. '_' at top -6 and height 3 gives the underline
        // offset and width, '-' at 18 with height 3 agrees with a strikeout offset of 18 - 3 = 15,
        // the x top gives an x height of 28, and 'p' reaches down to 28 - 39 = -11, a descent of
        // 11.
        if (c == '-') g.top = 18, g.height = 3;
        if (c == '_') g.top = -6, g.height = 3;
        if (c == 'p') g.top = 28;
        if (c == 'x') g.top = 28;
        s.glyphs.push_back(g);
    }
    return s;
}

// The expected file, assembled independently of the writer: header, widths,
// extension, face, device, metrics, driver information.
struct Golden {
    // The structures start zeroed, so a field that a test leaves unset is expected to be zero in
    // the file.
    PFMHEADER h{};
    std::vector<WORD> widths;
    EXTTEXTMETRIC e{};
    DRIVERINFO d{};
    std::string face;
    // Must equal the device name in the PFM under test, since its length shifts the offsets that
    // follow it.
    std::string device = "Varnock PCL-HPGL/2";
    // Fills in the offsets and sizes in h and e before joining the parts, so the caller sets just
    // the content. The offsets are chained: for Courier without widths dfFace is 117 + 30 = 147,
    // dfDevice 147 + 8 = 155, the metrics start at 155 + 19 = 174, the driver information at 226,
    // and the file ends at 248.
    std::string bytes() {
        PFMEXTENSION x{};
        h.dfFace = static_cast<DWORD>(117 + 30 + widths.size() * 2);
        h.dfDevice = static_cast<DWORD>(h.dfFace + face.size() + 1);
        x.dfSizeFields = 30;
        x.dfExtMetricsOffset = static_cast<DWORD>(h.dfDevice + device.size() + 1);
        x.dfDriverInfo = x.dfExtMetricsOffset + 52;
        h.dfSize = x.dfDriverInfo + 22;
        e.etmSize = 52;
        // The structures are copied as raw memory, so they must be packed: 117 bytes for the
        // header and 30 for the extension, as the constants above assume.
        std::string out(reinterpret_cast<const char*>(&h), sizeof h);
        out.append(reinterpret_cast<const char*>(widths.data()), widths.size() * 2);
        out.append(reinterpret_cast<const char*>(&x), sizeof x);
        // Both strings keep their NUL, which the + 1 in dfDevice and dfExtMetricsOffset accounts
        // for.
        out += face + '\0' + device + '\0';
        out.append(reinterpret_cast<const char*>(&e), sizeof e);
        out.append(reinterpret_cast<const char*>(&d), sizeof d);
        return out;
    }
};

// Expected values for Courier10. The widths stay empty because a fixed-pitch font carries its one
// width in dfPixWidth.
Golden CourierGolden() {
    Golden g;
    g.h.dfVersion = 0x0100;
    // Copies exactly the 20 characters of the notice; the rest of the field stays zero from the
    // initialiser.
    std::memcpy(g.h.dfCopyright, "Copyright test fonts", 20);
    g.h.dfType = 0x80;
    g.h.dfPoints = 10;
    g.h.dfVertRes = g.h.dfHorizRes = 300;
    g.h.dfAscent = 39;
    g.h.dfInternalLeading = 8;
    g.h.dfExternalLeading = 2;
    g.h.dfWeight = 400;
    g.h.dfPixWidth = 30;
    g.h.dfPixHeight = 50;
    g.h.dfPitchAndFamily = 0x30;
    g.h.dfAvgWidth = 30;
    g.h.dfMaxWidth = 30;
    g.h.dfFirstChar = 32;
    // The font stops at 126, yet the last code is 0xAD: the soft hyphen translates to '-', which
    // exists. Higher ANSI codes translate to Roman-8 codes above 126, for which this font has no
    // glyph.
    g.h.dfLastChar = 0xAD;
    // Default and break characters are stored relative to dfFirstChar: 32 + 95 is 127, and 32 + 0
    // is the space.
    g.h.dfDefaultChar = 95;
    g.h.dfBreakChar = 0;
    // Cell height in twentieths of a point: 50 * 1440 / 300 = 240.
    g.e.etmPointSize = 240;
    g.e.etmOrientation = 1;
    g.e.etmMasterHeight = g.e.etmMinScale = g.e.etmMaxScale = g.e.etmMasterUnits = 50;
    g.e.etmCapHeight = 31;
    g.e.etmXHeight = 28;
    g.e.etmLowerCaseAscent = 39;
    g.e.etmLowerCaseDescent = 11;
    g.e.etmSuperScript = 3;
    g.e.etmSubScript = -11;
    g.e.etmSuperScriptSize = g.e.etmSubScriptSize = 50;
    g.e.etmUnderlineOffset = -6;
    g.e.etmUnderlineWidth = 3;
    g.e.etmDoubleUpperUnderlineOffset = 0;
    g.e.etmDoubleLowerUnderlineOffset = -6;
    g.e.etmDoubleUpperUnderlineWidth = g.e.etmDoubleLowerUnderlineWidth = 3;
    g.e.etmStrikeOutOffset = 15;
    g.e.etmStrikeOutWidth = 3;
    g.d.epSize = 22;
    g.d.epVersion = 1;
    // The width sum is 95 * 30 = 2850 dots, which rounds up to 357 bytes a row; 50 rows make
    // 17850, and the fixed 63 on top gives 17913.
    g.d.epMemUsage = 17913;
    g.d.epSymbolSet = 1;
    g.face = "Courier";
    return g;
}

// The PFM name takes TR from the download file, P for portrait, and ends in the position the name
// search reached, here 0. The dumps appear just in the failure message; the comparison itself is
// byte for byte.
TEST_F(PfmBuildTest, FixedPitchRoman8FontGivesTheGoldenPfm) {
    plant("C:\\FONTS\\TR100RPN.USP", build_soft_font(Courier10()));
    const INT16 f = record_for("C:\\FONTS\\TR100RPN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), f));
    EXPECT_EQ(area_->stats.count, 95);
    char path[128];
    ASSERT_TRUE(GetRecordPath(f, 1, path, sizeof path));
    EXPECT_STREQ(path, "C:\\FONTS\\TRPR0100.PFM");
    const std::string got = read_file("C:\\FONTS\\TRPR0100.PFM");
    const std::string want = CourierGolden().bytes();
    ASSERT_EQ(want.size(), 248u);
    EXPECT_EQ(got, want) << dump_pfm(got) << "---- expected\n" << dump_pfm(want);
}

TEST_F(PfmBuildTest, VariablePitchWidthTableReachesTheTranslatedCodes) {
    // The second pass leaves out the glyph above 126, so the last character falls back from 0xE9
    // to 0xAD and the width table shrinks with it.
    for (bool with_c5 : {true, false}) {
        SCOPED_TRACE(with_c5);
        SoftFontSpec s = Courier10();
        s.spacing = 1;
        s.notice.clear();
        // Widths vary with the code so that a table shifted by one entry shows up. '-' is 45, and
        // 45 % 7 = 3, so its width is 13 dots, stored as 52 quarter dots.
        for (auto& g : s.glyphs) g.delta_x = static_cast<std::int16_t>(4 * (10 + g.code % 7));
        if (with_c5) {
            SoftFontGlyph e;
            e.code = 0xC5;  // é in Roman-8
            e.delta_x = 4 * 23;
            s.glyphs.push_back(e);
        }
        ASSERT_TRUE(read_full(build_soft_font(s)));
        const PFMHEADER& h = area_->header;
        // The low bit marks variable pitch here, with the Modern family unchanged in the high
        // bits, and dfPixWidth must drop to 0.
        EXPECT_EQ(h.dfPitchAndFamily, 0x31);
        EXPECT_EQ(h.dfPixWidth, 0);
        EXPECT_EQ(h.dfFirstChar, 32);
        EXPECT_EQ(h.dfLastChar, with_c5 ? 0xE9 : 0xAD);
        if (with_c5) {
            EXPECT_EQ(area_->widths[0xE9], 23);
        }
        EXPECT_EQ(area_->widths[0xAD], area_->widths['-']);  // soft hyphen prints as '-'
        EXPECT_EQ(area_->widths[0xA0], area_->widths[' ']);
        LONG sum = 0;
        for (int c = 32; c <= 126; ++c) sum += 10 + c % 7;
        if (with_c5) sum += 23;
        // The sum counts glyphs in the file, not ANSI codes: '-' counts once though 0xAD uses it
        // as well. Without 0xC5 it is 1238, with it 1261.
        EXPECT_EQ(area_->stats.width_sum, sum);
        // 1238 dots round up to 155 bytes a row, so 50 * 155 + 63 = 7813; with the extra glyph it
        // is 50 * 158 + 63 = 7963.
        EXPECT_EQ(area_->driver_info.epMemUsage, static_cast<DWORD>(50 * ((sum + 7) / 8) + 63));

        // The writer's table: last - first + 2 words from dfFirstChar.
        plant("C:\\FONTS\\V.PFM", "");
        win::OFSTRUCT of{};
        const win::HFILE out = win::OpenFile("C:\\FONTS\\V.PFM", &of, win::OF_CREATE | win::OF_WRITE);
        // Replaces the face that read_full left in area_. The face follows the width table, so its
        // length does not affect dfFace.
        std::strcpy(area_->face, "Var");
        const LONG n = WritePfmFile(out, &area_->header, area_->widths, &area_->extension, &area_->etm,
                                    &area_->driver_info, area_->face, "Varnock PCL-HPGL/2");
        win::_lclose(out);
        const std::string got = read_file("C:\\FONTS\\V.PFM");
        EXPECT_EQ(n, static_cast<LONG>(got.size()));
        // One word per code from 32 to the last, plus a closing zero word: 0xAD gives 173 - 32 + 2
        // = 143 words, 0xE9 gives 203. dfFace then lands at 147 + 286 = 433 or 147 + 406 = 553.
        const int words = h.dfLastChar - 32 + 2;
        EXPECT_EQ(area_->header.dfFace, static_cast<DWORD>(147 + 2 * words));
        WORD at_e9 = 0;
        // The table directly follows the 117-byte header and is indexed from dfFirstChar. memcpy
        // avoids reading a WORD through an unaligned pointer.
        if (with_c5) std::memcpy(&at_e9, got.data() + 117 + 2 * (0xE9 - 32), 2);
        if (with_c5) {
            EXPECT_EQ(at_e9, 23);
        }
        // Starts at 1 so that the zero checked below must have come from the file.
        WORD last = 1;
        std::memcpy(&last, got.data() + 117 + 2 * (words - 1), 2);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(area_->header.dfSize, got.size());
    }
}

// Checks values that depend on size and orientation. A height of 1200 quarter dots is 300 dots,
// one inch or 72 points, while the metrics' point size follows the cell height: 310 * 1440 / 300 =
// 1488.
TEST_F(PfmBuildTest, LargeAndLandscapeFonts) {
    SoftFontSpec big = Courier10();
    big.height = 1200;  // 72 points
    big.cell_height = 310;
    big.baseline = 240;
    ASSERT_TRUE(read_full(build_soft_font(big)));
    EXPECT_EQ(area_->header.dfPoints, 72);
    EXPECT_EQ(area_->etm.etmPointSize, 310 * 1440 / 300);

    SoftFontSpec land = Courier10();
    land.orientation = 1;
    for (auto& g : land.glyphs) {
        g.orientation = 1;
        // Distinct values for left and width, so that a reader still using top and height (-6 and
        // 3) would fail the two underline checks.
        if (g.code == '_') g.left = 7, g.width = 5;
    }
    ASSERT_TRUE(read_full(build_soft_font(land)));
    EXPECT_EQ(area_->etm.etmOrientation, 2);
    // A landscape character's metrics come from its left offset and width.
    EXPECT_EQ(area_->etm.etmUnderlineOffset, 7);
    EXPECT_EQ(area_->etm.etmUnderlineWidth, 5);
    plant("C:\\FONTS\\TR100RLN.USP", build_soft_font(land));
    const INT16 f = record_for("C:\\FONTS\\TR100RLN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), f));
    // The landscape font gets L as the third letter of its name where the portrait one gets P.
    EXPECT_TRUE(file_exists("C:\\FONTS\\TRLR0100.PFM"));
}

// Covers the whole range from -7 to 7 and one step beyond each end, where the weight is 0. The
// steps are not symmetric: -1 and 0 share 400, but 1 and 2 have 500 and 600 to themselves.
TEST(PfmTables, StrokeWeights) {
    const std::pair<int, WORD> cases[] = {{-8, 0},   {-7, 100}, {-6, 100}, {-5, 200}, {-4, 200}, {-3, 300},
                                          {-2, 300}, {-1, 400}, {0, 400},  {1, 500},  {2, 600},  {3, 700},
                                          {4, 700},  {5, 800},  {6, 800},  {7, 900},  {8, 0}};
    for (auto [stroke, weight] : cases) EXPECT_EQ(WeightOfStroke(static_cast<INT16>(stroke)), weight) << stroke;
}

// PCL packs a symbol set as number * 32 + letter - 64, so Roman-8, 8U, is 8 * 32 + 21 = 277. The
// kind later selects the translation table. An unlisted set such as 999 falls back on the font
// type: kind 17 for type 1, which passes codes through, and kind 16 for type 0, whose table has no
// translations.
TEST(PfmTables, SymbolSets) {
    struct Case {
        WORD value;
        BYTE font_type;
        WORD kind;
        BYTE char_set;
        WORD suffix;
    };
    const Case cases[] = {{2, 1, 16, 182, 303},  {14, 1, 18, 0, 0},   {21, 0, 4, 0, 0},     {53, 1, 16, 185, 305},
                          {145, 1, 16, 183, 304}, {269, 1, 17, 180, 301}, {277, 1, 1, 0, 0}, {369, 1, 18, 0, 0},
                          {501, 1, 17, 181, 302}, {529, 1, 19, 186, 0},  {999, 1, 17, 0, 0},  {999, 0, 16, 0, 0}};
    for (const Case& c : cases) {
        const SymbolSetInfo s = SymbolSetOf(c.value, c.font_type);
        EXPECT_EQ(s.kind, c.kind) << c.value;
        EXPECT_EQ(s.char_set, c.char_set) << c.value;
        EXPECT_EQ(s.suffix_string, c.suffix) << c.value;
    }
}

// TypefaceFace writes the face and returns the family bits. For a typeface it doesn't know, such
// as 28, it returns 0 and an empty face, the case that makes the build ask the user in the next
// test.
TEST_F(PfmBuildTest, TypefacesAndTheirFamilies) {
    char face[80];
    EXPECT_EQ(TypefaceFace(5, face, sizeof face), 0x10);
    EXPECT_STREQ(face, "Tms Rmn");
    EXPECT_EQ(TypefaceFace(3, face, sizeof face), 0x30);
    EXPECT_STREQ(face, "Courier");
    EXPECT_EQ(TypefaceFace(28, face, sizeof face), 0);
    EXPECT_STREQ(face, "");
    const std::pair<char, BYTE> letters[] = {{'D', 0x50}, {'M', 0x30}, {'R', 0x10}, {'S', 0x40}, {'W', 0x20}, {'X', 0}};
    for (auto [l, f] : letters) EXPECT_EQ(FamilyOfLetter(l), f) << l;

    // A symbol set with a suffix names it behind the face.
    SoftFontSpec math = Courier10();
    // Set 269 has suffix string 301 and character set 180 in the table above, and both must reach
    // the result of a full read.
    math.symbol_set = 269;
    ASSERT_TRUE(read_full(build_soft_font(math)));
    EXPECT_STREQ(area_->face, "Courier (Math8)");
    EXPECT_EQ(area_->header.dfCharSet, 180);
}

// The steps are queued before the build because the dialog runs inside BuildPfmFromDownloadFile;
// they are consumed in order while it is open.
TEST_F(PfmBuildTest, UnknownTypefaceAsksAndCancelEndsTheRun) {
    SoftFontSpec s = Courier10();
    s.typeface = 28;
    plant("C:\\FONTS\\UNKNOWN.USP", build_soft_font(s));
    const INT16 f = record_for("C:\\FONTS\\UNKNOWN.USP");
    namespace u = win::user;
    // Dialog 7 offers the file's name and no "don't care"; Cancel ends the run.
    u::ScriptCall("dialog 7", [] {
        const HWND d = win::FindWindow(nullptr, "Edit");
        // A failing ASSERT leaves just this lambda, so the queued Cancel still closes the dialog.
        ASSERT_NE(d, 0);
        char text[64] = "";
        win::GetDlgItemText(d, feldlex::IDC_FONT_FILE_TEXT, text, sizeof text);
        EXPECT_STREQ(text, "UNKNOWN.USP");
        EXPECT_FALSE(win::IsWindowVisible(win::GetDlgItem(d, feldlex::IDC_DONT_CARE)));
        EXPECT_FALSE(win::IsWindowVisible(win::GetDlgItem(d, feldlex::IDC_NEXT)));
        EXPECT_TRUE(win::IsDlgButtonChecked(d, feldlex::IDC_ROMAN));
    });
    u::ScriptClick(u::Ctl(IDCANCEL, "Edit"));
    EXPECT_FALSE(BuildPfmFromDownloadFile(0, area_.get(), f));
    EXPECT_TRUE(area_->cancel_run);
    EXPECT_FALSE(file_exists("C:\\FONTS\\UNPR0100.PFM"));

    // A name and family typed with "apply to all": the face, family and
    // description are taken, and the next unknown font is not asked again.
    area_->cancel_run = FALSE;
    // The first OK comes with no face name yet: it must raise the message box and leave the dialog
    // open for the steps that follow.
    u::ScriptClick(u::Ctl(IDOK, "Edit"));
    u::ExpectBox(u::Match::Exact("Please enter a face name."), u::Match::Exact("Missing face name"), IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_FACE_NAME, "Edit"), "Vendor Gothic");
    u::ScriptClick(u::Ctl(feldlex::IDC_SWISS, "Edit"));
    u::ScriptClick(u::Ctl(feldlex::IDC_APPLY_ALL, "Edit"));
    u::ScriptClick(u::Ctl(IDOK, "Edit"));
    const INT16 g = record_for("C:\\FONTS\\UNKNOWN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), g));
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_STREQ(area_->face, "Vendor Gothic");
    EXPECT_EQ(area_->header.dfPitchAndFamily & 0xF0, 0x20);
    // No steps are left in the script, so this build can get its face only from the answer given
    // before.
    const INT16 h = record_for("C:\\FONTS\\UNKNOWN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), h));
    EXPECT_STREQ(area_->face, "Vendor Gothic");
}

// The last character of the name runs through 0-9 and then A-Z, 36 in all. Planting 35 of them
// leaves Z as the one free name.
TEST_F(PfmBuildTest, NameSearchTakesZAndFailsAtThirtySix) {
    plant("C:\\FONTS\\TR100RPN.USP", build_soft_font(Courier10()));
    const INT16 f = record_for("C:\\FONTS\\TR100RPN.USP");
    const std::string taken = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY";
    // The content "x" differs from any real PFM, so none of these files can be taken for an
    // identical one and reused.
    for (char c : taken) plant(std::string("C:\\FONTS\\TRPR010") + c + ".PFM", "x");
    // Hidden, system and read-only files must count as taken too; a search that overlooked them
    // would return one of these names instead of Z.
    win::dos::set_attributes("C:\\FONTS\\TRPR0103.PFM", 0x02);  // hidden
    win::dos::set_attributes("C:\\FONTS\\TRPR0104.PFM", 0x04);  // system
    set_read_only("C:\\FONTS\\TRPR0105.PFM");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), f));
    char path[128];
    ASSERT_TRUE(GetRecordPath(f, 1, path, sizeof path));
    EXPECT_STREQ(path, "C:\\FONTS\\TRPR010Z.PFM");

    // With all 36 taken nothing is built, and the failure is reported.
    win::user::ExpectBox(win::user::Match::Exact("Failed to build PFM file"), win::user::Match::Exact("Cannot add file"),
                         win::MB_OKCANCEL, win::IDOK);
    // TRPR010Z.PFM now holds the PFM of this very font, yet the build is still expected to fail:
    // an identical file does not help once no name is free.
    const INT16 g = record_for("C:\\FONTS\\TR100RPN.USP");
    EXPECT_FALSE(BuildPfmFromDownloadFile(0, area_.get(), g));
    // OK in the failure box gives up this one font and lets the run go on; Cancel would set
    // cancel_run.
    EXPECT_FALSE(area_->cancel_run);
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

// The second record must point at the first PFM, with no TRPR0101.PFM left behind. Reuse goes by
// content, not by name, as the second half shows.
TEST_F(PfmBuildTest, BuildingTwiceLeavesOnePfm) {
    plant("C:\\FONTS\\TR100RPN.USP", build_soft_font(Courier10()));
    const INT16 f = record_for("C:\\FONTS\\TR100RPN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), f));
    const INT16 g = record_for("C:\\FONTS\\TR100RPN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), g));
    char path[128];
    ASSERT_TRUE(GetRecordPath(g, 1, path, sizeof path));
    EXPECT_STREQ(path, "C:\\FONTS\\TRPR0100.PFM");
    EXPECT_FALSE(file_exists("C:\\FONTS\\TRPR0101.PFM"));

    // A different font of the same stem is kept beside it.
    SoftFontSpec other = Courier10();
    // The notice ends up in dfCopyright, so this alone makes the PFM differ from TRPR0100.PFM.
    other.notice = "Another notice";
    plant("C:\\FONTS\\TR100RPN.USP", build_soft_font(other));
    const INT16 h = record_for("C:\\FONTS\\TR100RPN.USP");
    ASSERT_TRUE(BuildPfmFromDownloadFile(0, area_.get(), h));
    EXPECT_TRUE(file_exists("C:\\FONTS\\TRPR0101.PFM"));
}

// Two failures at different stages: the first while reading the characters, the second when the
// output is created. Both show the same box, answered with Cancel and then with OK.
TEST_F(PfmBuildTest, FailedBuildLeavesNoFileAndCancelEndsTheRun) {
    std::string cut = build_soft_font(Courier10());
    cut.resize(cut.size() - 10);  // inside the last character
    plant("C:\\FONTS\\TR100RPN.USP", cut);
    const INT16 f = record_for("C:\\FONTS\\TR100RPN.USP");
    win::user::ExpectBox(win::user::Match::Exact("Failed to build PFM file"), win::user::Match::Exact("Cannot add file"),
                         win::MB_OKCANCEL, win::IDCANCEL);
    EXPECT_FALSE(BuildPfmFromDownloadFile(0, area_.get(), f));
    EXPECT_TRUE(area_->cancel_run);
    // The header of the cut file is intact and the error comes late, so this makes sure no partial
    // PFM stays on disk.
    EXPECT_FALSE(file_exists("C:\\FONTS\\TRPR0100.PFM"));

    // A target that cannot be created.
    area_->cancel_run = FALSE;
    plant("C:\\FONTS\\TR100RPN.USP", build_soft_font(Courier10()));
    std::strcpy(area_->target_directory, "C:\\MISSING");
    win::user::ExpectBox(win::user::Match::Exact("Failed to build PFM file"), win::user::Match::Exact("Cannot add file"),
                         win::MB_OKCANCEL, win::IDOK);
    EXPECT_FALSE(BuildPfmFromDownloadFile(0, area_.get(), f));
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
}

// Runs the same bytes through both modes. Quick mode judges the start of the file, so a font cut
// inside a character passes it and fails full mode; no case here passes full mode but fails quick.
TEST_F(PfmBuildTest, WhatIsADownloadFile) {
    const std::string good = build_soft_font(Courier10());
    SoftFontSpec with_id = Courier10();
    with_id.font_id = 5;
    SoftFontSpec short_desc = Courier10();
    short_desc.descriptor_size = 10;
    SoftFontSpec huge = Courier10();
    // Larger than a signed 32-bit value can hold, so a count read into a LONG would turn negative.
    // The twenty-digit case below overflows even 64 bits.
    huge.stated_descriptor_bytes = 4000000000u;
    SoftFontSpec junk = Courier10();
    junk.junk = "garbage\x1B&l0O";
    SoftFontSpec blocks = Courier10();
    // Splits characters into blocks of 20 bytes, so a glyph's raster is spread over several
    // commands.
    blocks.block_bytes = 20;
    struct Case {
        const char* what;
        std::string bytes;
        bool quick;
        bool full;
    };
    const Case cases[] = {
        {"whole font", good, true, true},
        {"font ID first", build_soft_font(with_id), false, false},
        {"descriptor of 10 bytes", build_soft_font(short_desc), false, false},
        {"huge descriptor count", build_soft_font(huge), false, false},
        {"twenty-digit count", "\x1B)s99999999999999999999W" + good.substr(good.find('W') + 1), false, false},
        {"cut in the header", good.substr(0, 60), false, false},
        {"cut in a character", good.substr(0, good.size() - 3), true, false},
        {"junk after the header", build_soft_font(junk), true, true},
        {"continuation blocks", build_soft_font(blocks), true, true},
        {"empty", "", false, false},
        {"text", "Hello", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_quick(c.bytes), c.quick);
        EXPECT_EQ(read_full(c.bytes), c.full);
    }
    // Continuation blocks are raster, not characters.
    ASSERT_TRUE(read_full(build_soft_font(blocks)));
    // The count stays at 95 and the width at 30; counting continuation blocks as characters would
    // raise the first and could disturb the second.
    EXPECT_EQ(area_->stats.count, 95);
    EXPECT_EQ(area_->header.dfPixWidth, 30);

    // Header format 5 belongs to the other printers.
    std::string f5 = good;
    // The descriptor starts right after the 'W' that ends its command: two bytes of size, then the
    // format at offset 2, hence + 3.
    f5[f5.find('W') + 3] = 5;
    EXPECT_FALSE(read_quick(f5));
    // Printer type 1 takes the format that type 0 has just refused, and type 3 refuses even the
    // ordinary font, so the same bytes can change their answer with the printer.
    installer().printer_type = 1;
    EXPECT_TRUE(read_quick(f5));
    installer().printer_type = 3;
    EXPECT_FALSE(read_quick(good));
}

// Damages a good font in random ways and checks that both modes return instead of crashing. The
// seed is fixed and mt19937 gives the same sequence everywhere, so a failing round can be
// repeated.
TEST_F(PfmBuildTest, MutatedDownloadFilesFailCleanly) {
    const std::string good = build_soft_font(Courier10());
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        std::string m = good;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < edits; ++i) {
            const std::size_t at = rng() % m.size();
            // Overwrites one byte, removes up to 40, or inserts up to 8 copies of one digit.
            // Digits landing in a decimal count make it far too large. erase stops at the end of
            // the string by itself.
            switch (rng() % 3) {
            case 0: m[at] = static_cast<char>(rng()); break;
            case 1: m.erase(at, 1 + rng() % 40); break;
            default: m.insert(at, std::string(1 + rng() % 8, static_cast<char>('0' + rng() % 10))); break;
            }
            // The next edit takes rng() % m.size(), which would divide by zero on an empty string.
            if (m.empty()) m = "x";
        }
        read_quick(m);
        // Damaged input may still be accepted, and then the character range must be in order: the
        // width table's length is computed from last minus first.
        if (read_full(m)) {
            EXPECT_GE(area_->header.dfLastChar, area_->header.dfFirstChar);
        }
    }
}

// Each pair is a kind and the table it should load. A few bytes are enough to tell the tables
// apart; the next test checks the first two in full.
TEST_F(PfmBuildTest, TranslationTablesTellingRows) {
    const BYTE* t = nullptr;
    const std::pair<INT16, int> kinds[] = {{4, 1}, {1, 2}, {2, 4}, {3, 4}, {17, 4}, {18, 5}, {19, 6}, {0, 3}, {16, 3}};
    for (auto [kind, id] : kinds) {
        const win::HGLOBAL h = LoadTranslationTable(installer().own_instance, &t, kind);
        ASSERT_NE(h, 0) << kind;
        // A table covers ANSI codes 128 to 255 with two bytes each: the printer code and a second
        // one struck over it, 0x7F standing for none. 0xE9 is therefore at (233 - 128) * 2 = 210.
        const int e9 = (0xE9 - 128) * 2;
        switch (id) {
        case 1: EXPECT_EQ(t[e9], 'e'); EXPECT_EQ(t[e9 + 1], 0x27); break;
        case 2: EXPECT_EQ(t[e9], 0xC5); EXPECT_EQ(t[e9 + 1], 0x7F); break;
        case 3:
            for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], 0x7F) << i;
            break;
        default:
            for (int c = 128; c < 256; ++c) {
                EXPECT_EQ(t[(c - 128) * 2], c);
                EXPECT_EQ(t[(c - 128) * 2 + 1], 0x7F);
            }
        }
        // Freed after the checks, because t points into the loaded resource.
        win::FreeResource(h);
    }
}

// Tables 1 and 2 walked row by row against the published sets, written
// here independently of the table source: a typo there fails its row.
TEST_F(PfmBuildTest, TranslationTablesMatchThePublishedSets) {
    // Roman-8: ANSI code, printer code; every other code has none.
    const std::pair<int, int> roman8[] = {
        {0xA0, 0x20}, {0xA1, 0xB8}, {0xA2, 0xBF}, {0xA3, 0xBB}, {0xA4, 0xBA}, {0xA5, 0xBC}, {0xA6, 0x7C}, {0xA7, 0xBD},
        {0xA8, 0xAB}, {0xAA, 0xF9}, {0xAB, 0xFB}, {0xAD, 0x2D}, {0xAF, 0xB0}, {0xB0, 0xB3}, {0xB1, 0xFE}, {0xB4, 0xA8},
        {0xB5, 0xF3}, {0xB6, 0xF4}, {0xB7, 0xF2}, {0xBA, 0xFA}, {0xBB, 0xFD}, {0xBC, 0xF7}, {0xBD, 0xF8}, {0xBE, 0xF5},
        {0xBF, 0xB9}, {0xC0, 0xA1}, {0xC1, 0xE0}, {0xC2, 0xA2}, {0xC3, 0xE1}, {0xC4, 0xD8}, {0xC5, 0xD0}, {0xC6, 0xD3},
        {0xC7, 0xB4}, {0xC8, 0xA3}, {0xC9, 0xDC}, {0xCA, 0xA4}, {0xCB, 0xA5}, {0xCC, 0xE6}, {0xCD, 0xE5}, {0xCE, 0xA6},
        {0xCF, 0xA7}, {0xD0, 0xE3}, {0xD1, 0xB6}, {0xD2, 0xE8}, {0xD3, 0xE7}, {0xD4, 0xDF}, {0xD5, 0xE9}, {0xD6, 0xDA},
        {0xD8, 0xD2}, {0xD9, 0xAD}, {0xDA, 0xED}, {0xDB, 0xAE}, {0xDC, 0xDB}, {0xDD, 0xB1}, {0xDE, 0xF0}, {0xDF, 0xDE},
        {0xE0, 0xC8}, {0xE1, 0xC4}, {0xE2, 0xC0}, {0xE3, 0xE2}, {0xE4, 0xCC}, {0xE5, 0xD4}, {0xE6, 0xD7}, {0xE7, 0xB5},
        {0xE8, 0xC9}, {0xE9, 0xC5}, {0xEA, 0xC1}, {0xEB, 0xCD}, {0xEC, 0xD9}, {0xED, 0xD5}, {0xEE, 0xD1}, {0xEF, 0xDD},
        {0xF0, 0xE4}, {0xF1, 0xB7}, {0xF2, 0xCA}, {0xF3, 0xC6}, {0xF4, 0xC2}, {0xF5, 0xEA}, {0xF6, 0xCE}, {0xF8, 0xD6},
        {0xF9, 0xCB}, {0xFA, 0xC7}, {0xFB, 0xC3}, {0xFC, 0xCF}, {0xFD, 0xB2}, {0xFE, 0xF1}, {0xFF, 0xEF}, {0x83, 0xBE},
        {0x8A, 0xEB}, {0x91, 0x60}, {0x92, 0x27}, {0x93, 0x22}, {0x94, 0x22}, {0x96, 0x2D}, {0x97, 0xF6}, {0x9A, 0xEC},
        {0x9F, 0xEE}};
    // Indexed by the full ANSI code, unlike the resource, which starts at 128; the rows below 128
    // are not compared.
    int want2[256][2];
    // 0x7F in both columns is the default, so a code absent from the list above is checked too:
    // the table must have no translation for it.
    for (auto& row : want2) row[0] = row[1] = 0x7F;
    for (auto [a, p] : roman8) want2[a][0] = p;

    // ASCII: a base letter and the accent struck over it.
    int want1[256][2];
    for (auto& row : want1) row[0] = row[1] = 0x7F;
    const char* accents = "'`^\"~,";  // acute, grave, circumflex, diaeresis, tilde, cedilla
    struct Letter {
        int ansi;
        char base;
        int accent;  // index into accents
    };
    const Letter letters[] = {
        {0xC0, 'A', 1}, {0xC1, 'A', 0}, {0xC2, 'A', 2}, {0xC3, 'A', 4}, {0xC4, 'A', 3}, {0xC7, 'C', 5}, {0xC8, 'E', 1},
        {0xC9, 'E', 0}, {0xCA, 'E', 2}, {0xCB, 'E', 3}, {0xCC, 'I', 1}, {0xCD, 'I', 0}, {0xCE, 'I', 2}, {0xCF, 'I', 3},
        {0xD1, 'N', 4}, {0xD2, 'O', 1}, {0xD3, 'O', 0}, {0xD4, 'O', 2}, {0xD5, 'O', 4}, {0xD6, 'O', 3}, {0xD9, 'U', 1},
        {0xDA, 'U', 0}, {0xDB, 'U', 2}, {0xDC, 'U', 3}, {0xDD, 'Y', 0}, {0xE0, 'a', 1}, {0xE1, 'a', 0}, {0xE2, 'a', 2},
        {0xE3, 'a', 4}, {0xE4, 'a', 3}, {0xE7, 'c', 5}, {0xE8, 'e', 1}, {0xE9, 'e', 0}, {0xEA, 'e', 2}, {0xEB, 'e', 3},
        {0xEC, 'i', 1}, {0xED, 'i', 0}, {0xEE, 'i', 2}, {0xEF, 'i', 3}, {0xF1, 'n', 4}, {0xF2, 'o', 1}, {0xF3, 'o', 0},
        {0xF4, 'o', 2}, {0xF5, 'o', 4}, {0xF6, 'o', 3}, {0xF9, 'u', 1}, {0xFA, 'u', 0}, {0xFB, 'u', 2}, {0xFC, 'u', 3},
        {0xFD, 'y', 0}, {0xFF, 'y', 3}, {0x9F, 'Y', 3}};
    for (const Letter& l : letters) {
        // For 0xE9 this gives 'e' and accents[0], the apostrophe 0x27, the same pair the previous
        // test expects.
        want1[l.ansi][0] = l.base;
        want1[l.ansi][1] = accents[l.accent];
    }
    // The slash is not among the accents, so the two letters with a stroke are set by hand.
    want1[0xD8][0] = 'O', want1[0xD8][1] = '/';
    want1[0xF8][0] = 'o', want1[0xF8][1] = '/';
    const std::pair<int, char> signs[] = {{0xA0, ' '}, {0xAD, '-'}, {0x96, '-'}, {0x97, '-'}, {0xA6, '|'}, {0x91, '`'},
                                          {0x92, '\''}, {0xB4, '\''}, {0x93, '"'}, {0x94, '"'}, {0xD7, 'x'}};
    // Signs replace the first byte and leave the second at 0x7F, since nothing is struck over
    // them.
    for (auto [a, c] : signs) want1[a][0] = c;

    // Kind 4 loads table 1 and kind 1 loads table 2, so the numbers of kind and table cross over
    // here.
    for (auto [kind, want] : {std::pair<INT16, int (*)[2]>{4, want1}, {1, want2}}) {
        const BYTE* t = nullptr;
        const win::HGLOBAL h = LoadTranslationTable(installer().own_instance, &t, kind);
        ASSERT_NE(h, 0);
        for (int c = 128; c < 256; ++c) {
            EXPECT_EQ(t[(c - 128) * 2], want[c][0]) << "table of kind " << kind << ", ANSI " << std::hex << c;
            EXPECT_EQ(t[(c - 128) * 2 + 1], want[c][1]) << "table of kind " << kind << ", ANSI " << std::hex << c;
        }
        win::FreeResource(h);
    }
}

}  // namespace
}  // namespace kit::test
