// Font realization: the penalty of a candidate, the mapping of requests onto
// device and TrueType fonts (an engine of known answers stands in for the
// layer's), the bytes of a realized device font, its rules, the TrueType
// result and the enumeration of device fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontmap.h"
#include "driver/fonts/fontmetrics.h"
#include "driver/fonts/physfont.h"
#include "driver/graphics/physobj.h"
#include "platform/gdi/bitmap.h"
#include "platform/kernel/memory.h"
#include "tests/driver_fonts/context.h"

namespace morvexa::test {
namespace {

using kit::test::FieldValues;
using kit::test::PfmSpec;

// The expected values fix how the penalty adds up: another character set costs 16384, a face
// mismatch 8192, the wrong pitch 2048, a differing family 1024 and a differing slant 16, while
// height, width and weight cost in proportion to the difference. The base candidate fits the plain
// request exactly, so nearly every row shows one term by itself.
TEST(FontMatchPenalty, Checkpoints) {
    FontEntryPfm base{};
    base.dfVertRes = base.dfHorizRes = 300;
    // With a cell of 50 dots and a leading of 8 the em is 42, which is why a request of -42 costs
    // nothing: 42 + 8 = 50.
    base.dfInternalLeading = 8;
    base.dfPixHeight = 50;
    base.dfPitchAndFamily = 0x21;  // swiss, variable
    base.dfAvgWidth = 20;
    base.dfWeight = 400;
    // Rows are filled by position and may stop early, leaving the defaults for the rest. A new
    // member therefore belongs at the end, since one put in the middle would shift the values of
    // every row.
    struct Case {
        const char* what;
        const char* face;  // the request's
        int height, width, pitchAndFamily, charSet, italic, weight;
        const char* candidate;
        int res = 300;
        bool scalable = false;
        // The sum is abandoned once it passes this value. In the row with 100, the character set
        // alone gives 16384, and that is returned without the 16 for italic and the 9 for weight.
        std::uint32_t cutOff = kNoCutOff;
        std::uint32_t expected = 0;
        int candidatePitch = 0x21;
        int candidateRes = 300;
    };
    // Height is charged by direction. A request of 48 against 50 costs 2 * 16 = 32 and one of 53
    // costs 3 * 8 = 24, so a candidate too tall is twice as bad as one too short. Height 0 becomes
    // an em of 50 dots plus 8 of leading, 58 in all, which leaves the candidate 8 dots short at 8
    // each. At 600 dpi the candidate counts as 100 dots with a leading of 16, so -84 fits: 84 + 16
    // = 100.
    const Case cases[] = {
        {"the same font", "Unova", 50, 0, 0, 0, 0, 400, "Unova"},
        {"another character set", "Unova", 50, 0, 0, 1, 0, 400, "Unova", 300, false, kNoCutOff, 16384},
        {"fixed pitch asked of a variable font", "Unova", 50, 0, 1, 0, 0, 400, "Unova", 300, false, kNoCutOff, 2048},
        {"both families given and differing", "Unova", 50, 0, 0x12, 0, 0, 400, "Unova", 300, false, kNoCutOff, 1024},
        {"faces that are aliases in the family", "Arial", 50, 0, 0x20, 0, 0, 400, "Unova", 300, false, kNoCutOff, 1},
        {"faces that are not", "Times New Roman", 50, 0, 0x20, 0, 0, 400, "Unova", 300, false, kNoCutOff, 8192},
        {"aliases only within the asked family", "Arial", 50, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 8192},
        {"no face asked", "", 50, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 8192},
        {"no face, fixed pitch: the default fixed face", "", 50, 0, 1, 0, 0, 400, "Typewrite", 300, false, kNoCutOff,
         0, 0x30},
        {"no face, fixed pitch: another face", "", 50, 0, 1, 0, 0, 400, "Unova", 300, false, kNoCutOff, 8192 + 2048},
        {"two dots short", "Unova", 48, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 32},
        {"three dots tall", "Unova", 53, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 24},
        {"an em height adds the leading", "Unova", -42, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 0},
        {"height 0 is 12 points", "Unova", 0, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 8 * 8},
        {"a 300-dpi font at 600 dpi counts double", "Unova", -84, 0, 0, 0, 0, 400, "Unova", 600, false, kNoCutOff, 0},
        {"a scalable font has every height", "Unova", 99, 0, 0, 0, 0, 400, "Unova", 300, true, kNoCutOff, 0},
        {"width difference", "Unova", 50, 25, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, 5},
        {"no width difference for scalable fonts", "Unova", 50, 25, 0, 0, 0, 400, "Unova", 300, true, kNoCutOff, 0},
        {"italic differs", "Unova", 50, 0, 0, 0, 1, 400, "Unova", 300, false, kNoCutOff, 16},
        {"bold asked of a regular font", "Unova", 50, 0, 0, 0, 0, 700, "Unova", 300, false, kNoCutOff, 9},
        {"stops as soon as the cut-off is passed", "Unova", 50, 0, 0, 1, 1, 700, "Unova", 300, false, 100, 16384},
        {"a candidate without a resolution", "Unova", 50, 0, 0, 0, 0, 400, "Unova", 300, false, kNoCutOff, kNoCutOff,
         0x21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontEntryPfm cand = base;
        cand.dfPitchAndFamily = static_cast<std::uint8_t>(c.candidatePitch);
        // Only the vertical resolution varies between rows. At 0 the candidate's height cannot be
        // related to the request, and the answer must be kNoCutOff instead of a sum.
        cand.dfVertRes = static_cast<std::uint16_t>(c.candidateRes);
        win::LOGFONT lf{};
        lf.lfHeight = static_cast<win::INT16>(c.height);
        lf.lfWidth = static_cast<win::INT16>(c.width);
        lf.lfPitchAndFamily = static_cast<win::BYTE>(c.pitchAndFamily);
        lf.lfCharSet = static_cast<win::BYTE>(c.charSet);
        lf.lfItalic = static_cast<win::BYTE>(c.italic);
        // A difference of 300 in weight costs 300 / 32, cut to 9, so weight decides only between
        // fonts that are otherwise nearly equal.
        lf.lfWeight = static_cast<win::INT16>(c.weight);
        // The structure was zeroed, so copying at most 31 characters leaves the name terminated.
        std::strncpy(lf.lfFaceName, c.face, 31);
        EXPECT_EQ(FontMatchPenalty(cand, lf, c.candidate, c.cutOff, c.scalable, c.res), c.expected);
    }
}

class FontMapping : public FontContextTest {
protected:
    // Valid only for a device result. A TrueType result has the engine's own bytes after the
    // common header, and the device fields would read as nonsense.
    static const PhysicalFont& Pf(const void* p) { return *static_cast<const PhysicalFont*>(p); }
    // The name is found through dfFace, which in a device font is an offset into the block, so it
    // has to be resolved against the font p. This works for both kinds of result.
    static std::string Face(const void* p) {
        char face[33] = {};
        const win::FONTINFO& fi = *static_cast<const win::FONTINFO*>(p);
        win::font_far_string(p, fi.dfFace, face, sizeof face);
        return face;
    }
};

// Each row first gets a TrueType candidate from the engine and then the decision between it and
// the best device entry. The rows vary the two switches that tip that decision, substitution and
// the model flags, along with the properties of the request that overrule them.
TEST_F(FontMapping, RequestsMapOntoDeviceAndTrueTypeFonts) {
    // The engine realizes these faces, any other as its first one.
    FakeEngine::faces = {"Liberation Sans", "Times New Roman"};
    struct Case {
        const char* what;
        win::LOGFONT lf;
        int substitute;     // PDEVICE.bFontSubstitute
        WORD modelFlags;
        bool trueType;      // the result
        const char* face;   // the face it answers
        // Null in the TrueType rows, which is fine because it is read only in the branch for
        // device results.
        const char* entry;  // a device result's entry face
    };
    win::LOGFONT esc450 = Lf("Unova", -50), esc900 = Lf("Unova", -50);
    esc450.lfEscapement = 450;
    esc900.lfEscapement = 900;
    // Substitution is on for this row and the next, so without the italic or the width the device
    // font would be expected to win.
    win::LOGFONT italic = Lf("Albion", -50);  // a resident face without an italic
    italic.lfItalic = 1;
    win::LOGFONT sized = Lf("Unova", -50);
    sized.lfWidth = 20;
    const Case cases[] = {
        {"substitution on: the resident face, under the asked name", Lf("Times New Roman", -50), 1, 0x40, false,
         "Times New Roman", "Timbrel"},
        {"substitution off: the TrueType font of that face", Lf("Times New Roman", -50), 0, 0x40, true,
         "Times New Roman", nullptr},
        {"substitution off, no TrueType face of that name", Lf("Helvetica", -50), 0, 0x40, false, "Helvetica",
         "Unova"},
        {"a TrueType face close enough and of the asked name", Lf("Liberation Sans", -50), 0, 0x40, true,
         "Liberation Sans", nullptr},
        {"a resident face asked by name", Lf("Garnet", -50), 0, 0x40, false, "Garnet", "Garnet"},
        {"escapement 450 is always TrueType", esc450, 1, 0x40, true, "Liberation Sans", nullptr},
        {"escapement 900 on this model: a device font", esc900, 1, 0x40, false, "Unova", "Unova"},
        {"escapement 900 on a model that cannot rotate", esc900, 1, 0x00, true, "Liberation Sans", nullptr},
        {"italic asked and the device font is upright: TrueType stays", italic, 1, 0x40, true, "Liberation Sans",
         nullptr},
        {"height and width of a scalable font: TrueType stays", sized, 1, 0x40, true, "Liberation Sans", nullptr},
    };
    PDEVICE& pdev = Context();
    FakeEngine::Install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One device context serves all rows, so both switches must be set each time or a row
        // would inherit them from the one before.
        pdev.mode.bFontSubstitute = static_cast<BYTE>(c.substitute);
        pdev.mode.wModelFlags = c.modelFlags;
        // The counter is static and shared by all rows. Without the reset, the check for exactly
        // one release would depend on the order of the table.
        FakeEngine::deleted = 0;
        DWORD size = 0;
        void* f = Realize(pdev, c.lf, nullptr, &size);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(IsTrueTypeFont(f), c.trueType);
        EXPECT_EQ(Face(f), c.face);
        if (c.trueType) {
            // The engine's 96 bytes come first and the driver's extension of 608 follows, 704 in
            // all.
            EXPECT_EQ(size, 96u + 608u);
            EXPECT_EQ(FakeEngine::deleted, 0);
        } else {
            EXPECT_EQ(size, 109u);
            EXPECT_EQ(FakeEngine::deleted, 1) << "the TrueType candidate is released";
            // The name offsets are compared, not the indexes, so that any entry sharing the face's
            // stored name is accepted, whichever of its styles was chosen.
            EXPECT_EQ(Entry(pdev, Pf(f).iFontEntry).offFace, Entry(pdev, IndexOf(pdev, c.entry)).offFace);
        }
    }
}

TEST_F(FontMapping, WithoutTrueTypeTiesGoToTheEarlierEntryAndHeightZeroIsTwelvePoints) {
    // Two identical files give two entries with equal penalties, so only their order in the list
    // can decide between them.
    const std::string twin = kit::test::build_pfm([] {
        PfmSpec s;
        s.face = "Soft Twin";
        return s;
    }());
    PlantSoftFonts({{twin}, {twin}});
    for (const int res : {300, 600}) {
        SCOPED_TRACE(res);
        PDEVICE& pdev = Context(res);
        FakeEngine::Install();
        // With the engine failing there is no TrueType candidate, and the result shows the choice
        // among device entries alone.
        FakeEngine::fail = true;
        const int first = IndexOf(pdev, "Soft Twin");
        // The font is made for 300 dpi and its 50 dots count double at 600, hence the request for
        // 100 there.
        EXPECT_EQ(Pf(Realize(pdev, Lf("Soft Twin", res == 600 ? 100 : 50))).iFontEntry, first);
        // No face: every scalable resident font is as far; the first wins.
        EXPECT_EQ(Pf(Realize(pdev, Lf("", -50))).iFontEntry, 0);
        const PhysicalFont& garnet = Pf(Realize(pdev, Lf("Garnet", 0)));
        EXPECT_EQ(garnet.info.dfPoints, 12);
        // Twelve points are a sixth of an inch: 50 dots at 300 dpi and 100 at 600.
        EXPECT_EQ(garnet.wCellHeight, res / 6);
        // Fixed sizes are not used on a page printed two-up.
        pdev.page.wPagesPerSheet = 2;
        EXPECT_NE(Pf(Realize(pdev, Lf("Soft Twin", 50))).iFontEntry, first);
        pdev.page.wPagesPerSheet = 1;
    }
}

// The steps share one context and build on each other: each changes a mode or flag left by the
// step before, so they cannot be reordered freely. A result of 0, or a null font, means that the
// driver refuses the request.
TEST_F(FontMapping, TrueTypeLeftToGdiAndOtherRefusals) {
    PDEVICE& pdev = Context();
    FakeEngine::faces = {"Unova"};
    FakeEngine::Install();
    win::LOGFONT esc450 = Lf("Unova", -50);
    esc450.lfEscapement = 450;
    pdev.page.bTrueTypeMode = 1;
    EXPECT_EQ(Realize(pdev, esc450), nullptr) << "GDI draws rotated TrueType text itself";
    // Refusing the request does not excuse the driver from releasing the font the engine had
    // already realized.
    EXPECT_EQ(FakeEngine::deleted, 1);
    pdev.mode.wModelFlags = 0;  // mode 1 on another model: no TrueType realized at all
    // With no output buffer the call only reports the size needed. The 109 bytes show that a
    // device font is chosen, in spite of the escapement of 450.
    EXPECT_EQ(RealizeFont(&pdev, &esc450, nullptr, nullptr), 109u);
    pdev.page.bTrueTypeMode = 0;
    pdev.mode.wModelFlags = 0x40;
    FakeEngine::Install(200);
    // The extension adds 608 bytes to whatever the engine reports, here 200 + 608 = 808. The size
    // is therefore not tied to the 96 bytes of the other tests.
    EXPECT_EQ(RealizeFont(&pdev, &esc450, nullptr, nullptr), 808u) << "the engine's size plus the extension";
    win::LOGFONT symbolic = Lf("Unova", -50);
    symbolic.lfCharSet = 255;
    EXPECT_EQ(RealizeFont(&pdev, &symbolic, nullptr, nullptr), 0u);
    pdev.page.bDeviceFonts = 0;
    // The same request succeeded two steps earlier, so the 0 comes from bDeviceFonts alone, and it
    // covers TrueType results too.
    EXPECT_EQ(RealizeFont(&pdev, &esc450, nullptr, nullptr), 0u);
}

TEST_F(FontMapping, TheTrueTypeResultCarriesItsExtension) {
    PDEVICE& pdev = Context();
    FakeEngine::faces = {"Unova"};
    FakeEngine::Install();
    win::LOGFONT lf = Lf("Unova", -50, 700);
    // The escapement of 450 forces the TrueType result even though a resident face has the same
    // name.
    lf.lfEscapement = 450;
    lf.lfUnderline = 1;
    win::TEXTXFORM x{};
    void* f = Realize(pdev, lf, &x);
    ASSERT_NE(f, nullptr);
    const auto& fi = *static_cast<const win::FONTINFO*>(f);
    EXPECT_EQ(fi.dfType & kFontTypeTrueType, kFontTypeTrueType);
    const TrueTypeExtension* ext = TrueTypeExtensionOf(f);
    // The extension must start right behind the engine's 96 bytes, because callers find it from
    // the font pointer alone.
    ASSERT_EQ(reinterpret_cast<const BYTE*>(ext), static_cast<const BYTE*>(f) + 96);
    EXPECT_EQ(win::HIWORD(fi.dfBitsOffset), win::GlobalHandle(f)) << "a far pointer into the font's own block";
    // The request is kept byte for byte in the extension, so it can be consulted after the
    // caller's LOGFONT is gone.
    EXPECT_EQ(std::memcmp(&ext->logFont, &lf, sizeof lf), 0);
    // The rules from its header: 58-dot cell, ascent 46.
    EXPECT_EQ(ext->wUnderlinePos, 46 + 3);
    // For the 58-dot cell, (90 * 58 + 2047) / 2048 gives 3, and (80 * 58 + 2047) / 2048 gives the
    // same 3 as the distance below the baseline. The strike-out lies (3 * 46 + 5) / 10 = 14 dots
    // above it.
    EXPECT_EQ(ext->wUnderlineWidth, 3);
    EXPECT_EQ(ext->wStrikeOutPos, 46 - 14);
    const FontRules r = FontRuleValues(f);
    EXPECT_EQ(r.strikeOutWidth, 3);
    // The transform: escapement and underline as asked, simulated bold.
    EXPECT_EQ(x.txfEscapement, 450);
    EXPECT_EQ(x.txfUnderline, 1);
    EXPECT_EQ(x.txfWeight, 700);
    // Simulated bold widens the glyphs: the em is 58 - 8 = 50 dots, and 50 / 42 + 1 makes 2.
    EXPECT_EQ(x.txfOverhang, (58 - 8) / 42 + 1);
    // Its widths come from the engine once, then from the extension.
    std::int16_t* w = LockFontWidthTable(&pdev, f);
    ASSERT_EQ(w, ext->aWidths);
    // The table starts at character 32, so the letter A, 65, is element 33.
    EXPECT_EQ(w[65 - 32], 20);
    EXPECT_NE(fi.dfType & kFontTypeTtWidths, 0);
    // The flag set by the first call marks the widths as present, so this second call must not ask
    // the engine again.
    LockFontWidthTable(&pdev, f);
    EXPECT_EQ(FakeEngine::widthCalls, 1);
    // Deleting it releases the engine's font.
    EXPECT_EQ(REALIZEOBJECT(&pdev, -win::OBJ_FONT, f, f, nullptr), 1u);
    EXPECT_EQ(FakeEngine::deleted, 1);
}

TEST_F(FontMapping, ADeviceFontsBytesAtAnEmAndACellHeight) {
    PDEVICE& pdev = Context();
    const int index = IndexOf(pdev, "Garnet");
    const FontEntry e = Entry(pdev, index);
    ASSERT_EQ(e.wMasterUnits, 2048);
    const int mu = 2048, il = e.pfm.dfInternalLeading;
    // Rounds halves upward, so 2.5 becomes 3. The expected values depend on this choice, since a
    // plain cast would cut 24.9 to 24.
    auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    for (const int height : {-50, 50}) {
        SCOPED_TRACE(height);
        gModule.startup.tuning.DisableResPFM = 0x4D;  // rules without metrics: their own test
        win::TEXTXFORM x{};
        void* f = Realize(pdev, Lf("Garnet", height), &x);
        ASSERT_NE(f, nullptr);
        // The whole structure is compared with memcmp below, so it starts zeroed. Fields not set
        // here, and the bytes behind the face name, must be zero in the realized font as well.
        PhysicalFont want{};
        // The entry's design metrics are the starting point. Fields that depend on size or
        // resolution are overwritten below, and the others must pass through unchanged.
        std::memcpy(&want.info, &e.pfm, sizeof e.pfm);
        want.info.dfVertRes = want.info.dfHorizRes = 300;
        // A positive height is the cell itself. A negative one is the em, and the cell grows by
        // the leading: with a leading of 256 units, 50 * 2048 / 1792 gives 57 dots. Ascent and
        // widths scale by 50 / 2048 in both cases, while the internal leading and the underline
        // follow the cell.
        const int pix = height > 0 ? 50 : 50 * mu / (mu - il);
        want.info.dfPixHeight = static_cast<WORD>(pix);
        want.info.dfPixWidth = 0;
        want.info.dfPoints = 12;
        want.info.dfAscent = static_cast<WORD>(round(e.pfm.dfAscent * 50.0 / mu));
        want.info.dfExternalLeading = static_cast<WORD>(round(e.pfm.dfExternalLeading * 50.0 / mu));
        want.info.dfInternalLeading = static_cast<WORD>(round(il * static_cast<double>(pix) / mu));
        // Integer form of rounding to the nearest dot: a width of 1010 units gives (101000 + 2048)
        // / 4096 = 25, where 1010 * 50 / 2048 is 24.66.
        want.info.dfAvgWidth = static_cast<WORD>((2 * e.pfm.dfAvgWidth * 50 + mu) / (2 * mu));
        want.info.dfMaxWidth = static_cast<WORD>((2 * e.pfm.dfMaxWidth * 50 + mu) / (2 * mu));
        // The offset of the name within the font's 109 bytes, which leaves 33 for the face and its
        // terminator.
        want.info.dfFace = 76;
        const int ascent = want.info.dfAscent;
        // The division rounds up, and at least one dot is kept so that the rule never falls onto
        // the baseline. For a cell of 50 the distance is (4000 + 2047) / 2048 = 2 and the width
        // (4500 + 2047) / 2048 = 3.
        want.wUnderlinePos = static_cast<std::int16_t>(ascent + std::max(1, (80 * pix + 2047) / 2048));
        want.wUnderlineWidth = want.wStrikeOutWidth = static_cast<std::int16_t>(std::max(1, (90 * pix + 2047) / 2048));
        // Three tenths of the ascent, rounded: with an ascent of 40 the line lies (120 + 5) / 10 =
        // 12 dots above the baseline, at 28.
        want.wStrikeOutPos = static_cast<std::int16_t>(ascent - (3 * ascent + 5) / 10);
        want.iFontEntry = static_cast<std::int16_t>(index);
        want.wSymbolSetKind = 20;
        want.fScalable = 1;
        want.wMasterUnits = 2048;
        want.wCellHeight = 50;
        std::strcpy(want.szFace, "Garnet");
        EXPECT_EQ(std::memcmp(f, &want, sizeof want), 0);
        const PhysicalFont& got = Pf(f);
        // These repeat parts of the byte comparison, which can only say that something differs, so
        // that a failure names the field.
        EXPECT_EQ(got.info.dfPixHeight, want.info.dfPixHeight);
        EXPECT_EQ(got.info.dfAscent, want.info.dfAscent);
        EXPECT_EQ(got.info.dfAvgWidth, want.info.dfAvgWidth);
        EXPECT_EQ(got.wUnderlinePos, want.wUnderlinePos);
        EXPECT_EQ(got.wStrikeOutPos, want.wStrikeOutPos);
        EXPECT_EQ(x.txfHeight, pix);
        EXPECT_EQ(x.txfAccelerator, 1);
    }
}

TEST_F(FontMapping, RulePositionsWithAndWithoutExtendedMetrics) {
    PlantSoftFonts({{kit::test::build_pfm([] {
        PfmSpec s;
        s.face = "Soft Plain";  // no EXTTEXTMETRIC
        return s;
    }())}});
    for (const int res : {300, 600}) {
        SCOPED_TRACE(res);
        PDEVICE& pdev = Context(res);
        // The smallest rule width and underline distance in dots, doubled at 600 dpi to keep the
        // same size on paper.
        const int m = res == 600 ? 2 : 1;
        void* f = Realize(pdev, Lf("Garnet", -res / 6));
        win::EXTTEXTMETRIC etm{};
        ASSERT_EQ(GetFontMetricsTable(&pdev, f, &etm, 2), 52);
        const PhysicalFont& g = Pf(f);
        const int h = g.wCellHeight, mu = etm.etmMasterUnits, ascent = g.info.dfAscent;
        EXPECT_EQ(mu, 1024);
        // Rounds toward the larger value for either sign: 5 / 4 gives 2 and -5 / 4 gives -1.
        // Adding b - 1 to a negative dividend would not be needed, as truncation already rounds it
        // up.
        auto ceilDiv = [](int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
        // Positions count downward from the top of the cell while the metric's offset counts
        // upward from the baseline, hence the change of sign. An offset of -100 at a height of 50
        // gives 5000 / 1024, rounded up to 5 dots below the baseline.
        EXPECT_EQ(g.wUnderlinePos, ascent + std::max(ceilDiv(-etm.etmUnderlineOffset * h, mu), m));
        EXPECT_EQ(g.wUnderlineWidth, std::max(ceilDiv(etm.etmUnderlineWidth * h, mu), m));
        EXPECT_EQ(g.wStrikeOutPos, ascent - static_cast<int>(std::lround(etm.etmStrikeOutOffset * h / double(mu))));
        EXPECT_EQ(g.wStrikeOutWidth, std::max(ceilDiv(etm.etmStrikeOutWidth * h, mu), m));
        // A fixed-size font without extended metrics: from its cell.
        const PhysicalFont& p = Pf(Realize(pdev, Lf("Soft Plain", res / 6)));
        const int pix = p.info.dfPixHeight, pa = p.info.dfAscent;
        EXPECT_EQ(pix, res / 6);
        EXPECT_EQ(p.wUnderlinePos, pa + std::max((80 * pix + 2047) / 2048, m));
        EXPECT_EQ(p.wUnderlineWidth, std::max((90 * pix + 2047) / 2048, m));
        EXPECT_EQ(p.wStrikeOutPos, pa - (3 * pa + 5) / 10);
        EXPECT_GT(p.wStrikeOutPos, 0) << "between the top of the cell and the baseline";
        EXPECT_LT(p.wStrikeOutPos, pa);
    }
}

// The same entry point also accepts a memory bitmap as its device. It then answers a fixed font
// header of 43 bytes, with none of the driver's own fields behind it.
TEST_F(FontMapping, TheMemoryBitmapFont) {
    win::gdi::OwnedBitmap bm;
    ASSERT_TRUE(win::gdi::alloc_bitmap(bm, 8, 8, 1, 1, nullptr));
    win::LOGFONT lf = Lf("Garnet", -50);
    EXPECT_EQ(REALIZEOBJECT(&bm.bm, win::OBJ_FONT, &lf, nullptr, nullptr), 43u);
    // The buffer has exactly the reported size and is filled with a pattern, so a byte that the
    // call leaves unwritten shows up in the comparison.
    std::vector<BYTE> font(43, 0xCD);
    win::TEXTXFORM x{};
    // Set to a wrong value beforehand to prove that the call stores 0 and does not merely leave
    // the field alone.
    x.txfOverhang = 9;
    EXPECT_EQ(REALIZEOBJECT(&bm.bm, win::OBJ_FONT, &lf, font.data(), &x), 43u);
    win::FONTINFO want{};
    want.dfType = 0x80;
    want.dfPoints = 12;
    want.dfVertRes = want.dfHorizRes = 300;
    want.dfWeight = 400;
    want.dfPixWidth = 30;
    want.dfPixHeight = 50;
    want.dfPitchAndFamily = 0x30;
    want.dfAvgWidth = want.dfMaxWidth = 30;
    want.dfFirstChar = 32;
    want.dfLastChar = 255;
    EXPECT_EQ(std::memcmp(font.data(), &want, 43), 0);
    EXPECT_EQ(x.txfHeight, 50);
    EXPECT_EQ(x.txfWidth, 30);
    EXPECT_EQ(x.txfWeight, 400);
    EXPECT_EQ(x.txfOverhang, 0);
    win::gdi::free_bitmap(bm);
}

struct Reported {
    std::string face;
    int height;
    WORD type;
    int pitchAndFamily;
};
win::INT16 Collect(const win::LOGFONT* lf, const win::TEXTMETRIC* tm, WORD type, void* data) {
    auto* v = static_cast<std::vector<Reported>*>(data);
    v->push_back({lf->lfFaceName, tm->tmHeight, type, lf->lfPitchAndFamily});
    // Stops a runaway enumeration. The callback's 0 becomes the result of ENUMDFONTS, so the
    // checks for 1 would then fail instead of the test running on.
    return v->size() >= 1000 ? 0 : 1;
}
win::INT16 StopAtOnce(const win::LOGFONT*, const win::TEXTMETRIC*, WORD, void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

TEST_F(FontMapping, EnumeratingDeviceFonts) {
    PlantSoftFonts({{kit::test::build_pfm([] {
        PfmSpec s;
        s.face = "Soft Plain";
        return s;
    }())}});
    PDEVICE& pdev = Context();
    FakeEngine::faces = {"Liberation Sans", "Liberation Serif"};
    FakeEngine::Install();
    std::vector<Reported> all;
    EXPECT_EQ(ENUMDFONTS(&pdev, nullptr, &Collect, &all), 1);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].type, win::TRUETYPE_FONTTYPE);
    EXPECT_EQ(all[1].type, win::TRUETYPE_FONTTYPE);
    std::vector<std::string> devices;
    // The first two reports are the engine's faces, checked above, so the device faces start at 2.
    for (std::size_t i = 2; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].face);
        for (const std::string& d : devices) EXPECT_NE(d, all[i].face) << "each face once";
        devices.push_back(all[i].face);
        // Scalable faces at 42 dots; fixed sizes at their own height.
        EXPECT_TRUE(all[i].type == 2 || all[i].type == 3);
        if (all[i].type == 2) {
            EXPECT_EQ(all[i].height, 42);
        }
        if (all[i].face == "Soft Plain") {
            EXPECT_EQ(all[i].height, 50);
        }
    }
    EXPECT_NE(std::find(devices.begin(), devices.end(), "Garnet"), devices.end());
    EXPECT_NE(std::find(devices.begin(), devices.end(), "Soft Plain"), devices.end());

    std::vector<Reported> garnet;
    // The name is given in lower case on purpose: faces must be matched without regard to case.
    EXPECT_EQ(ENUMDFONTS(&pdev, "garnet", &Collect, &garnet), 1);
    std::vector<int> heights;
    for (const Reported& r : garnet)
        if (r.face == "Garnet") heights.push_back(r.height);
    // Each of the face's styles at 42 dots and at the ten heights.
    const int styles = static_cast<int>(heights.size()) / 11;
    ASSERT_GE(styles, 1);
    // The division above drops a remainder, so this is the check that the reports really come in
    // groups of 11.
    ASSERT_EQ(heights.size(), static_cast<std::size_t>(11 * styles));
    // The order counts. 42 dots come first, as in the enumeration of all faces, and the ten
    // heights follow in rising order, from 25 dots (6 points at 300 dpi) to 200 (48 points).
    const std::vector<int> one = {42, 25, 33, 46, 50, 58, 75, 100, 125, 150, 200};
    EXPECT_EQ(std::vector<int>(heights.begin(), heights.begin() + 11), one);
    // In a LOGFONT variable pitch is 2, whereas the font metrics mark it with a low bit of 1, so
    // the driver has to convert it.
    EXPECT_EQ(garnet.front().pitchAndFamily & 0x0F, 2) << "variable pitch";

    int calls = 0;
    // Without engine faces the first report is a device face, so the stop is tested in the
    // enumeration of the device's own fonts.
    FakeEngine::faces = {};
    FakeEngine::Install();
    EXPECT_EQ(ENUMDFONTS(&pdev, nullptr, &StopAtOnce, &calls), 0);
    EXPECT_EQ(calls, 1);
    // Fixed sizes are not offered on a page printed two-up.
    pdev.page.wPagesPerSheet = 2;
    std::vector<Reported> twoUp;
    // Having nothing to report is not a stop, so the result is still 1.
    EXPECT_EQ(ENUMDFONTS(&pdev, "Soft Plain", &Collect, &twoUp), 1);
    EXPECT_TRUE(twoUp.empty());
}

}  // namespace
}  // namespace morvexa::test
