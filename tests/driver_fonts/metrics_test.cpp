// Widths and metrics of realized device fonts: ScaleWidth, GETCHARWIDTH on
// resident and soft fonts, the cached width tables (discarded, shared by
// contexts of two resolutions), the metric escapes and the selection string
// of a soft font, and metrics files that lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/control.h"
#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontmetrics.h"
#include "driver/fonts/physfont.h"
#include "platform/include/fontmetrics.h"
#include "platform/kernel/memory.h"
#include "platform/module/resource.h"
#include "tests/driver_fonts/context.h"

namespace morvexa::test {
namespace {

using kit::test::FieldValues;
using kit::test::PfmSpec;

// Widths of a test soft font: c - 20 for every code, 0 for 160 and 128..159.
std::vector<std::uint16_t> TestWidths(int first, int last) {
    // The vector ends up with last - first + 2 entries, because the loop also runs for last + 1. A
    // PFM width table carries that extra entry behind the last character, and ResidentTable counts
    // it the same way: 32 to 255 gives 225 entries, not 224.
    std::vector<std::uint16_t> w;
    for (int c = first; c <= last + 1; ++c)
        w.push_back(static_cast<std::uint16_t>(c == 160 || (c >= 128 && c <= 159) ? 0 : c - 20));
    return w;
}

// A proportional, non-scalable soft font of the symbol-set kind.
PfmSpec ProportionalSoft(const std::string& face, int kind, int last = 255) {
    // A font built here has its widths in dots. Codes 128 to 160 have a table entry of 0, which
    // the special-character test uses to see what stands in for an empty character.
    PfmSpec s;
    s.face = face;
    // dfDefaultChar is stored relative to the first character, so '?' (63) goes in as 31 in a font
    // that starts at 32. The low bit of dfPitchAndFamily marks the font as proportional, which
    // makes its width table count.
    s.header = {{"dfPitchAndFamily", 0x11}, {"dfLastChar", last}, {"dfDefaultChar", '?' - 32}};
    s.widths = TestWidths(32, last);
    // Master units of 0 and a scale range of 1 to 1 keep the font at its one size.
    s.etm = FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 1}, {"etmMasterUnits", 0}};
    s.driver_info = FieldValues{{"epSymbolSet", kind}};
    return s;
}

// A scalable proportional soft font in `mu` units to the em (widths c x 10).
PfmSpec ScalableSoft(const std::string& face, int mu) {
    PfmSpec s;
    s.face = face;
    // The cell is the em plus a fifth of it as internal leading. For mu 1000 that is a dfPixHeight
    // of 1200 with 200 of leading, so cell less leading gives back exactly mu.
    s.header = {{"dfPitchAndFamily", 0x21}, {"dfPixHeight", mu + mu / 5}, {"dfInternalLeading", mu / 5},
                {"dfAscent", mu}, {"dfAvgWidth", mu / 2}, {"dfMaxWidth", mu}};
    // The loop ends at 256 to supply the extra entry behind character 255. 'A' gets 650, a number
    // the tests below count on.
    for (int c = 32; c <= 256; ++c) s.widths.push_back(static_cast<std::uint16_t>(c * 10));
    s.etm = FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 999}, {"etmMasterUnits", mu},
                        {"etmUnderlineOffset", -mu / 10}, {"etmUnderlineWidth", mu / 20},
                        {"etmStrikeOutOffset", mu / 4}, {"etmStrikeOutWidth", mu / 20}};
    s.driver_info = FieldValues{{"epSymbolSet", 17}};
    return s;
}

// Packs each kern pair as it lies in a PFM: two little-endian words, the pair with the first
// character in its low byte, then the signed amount. An amount of -120 becomes the bytes 88 FF.
std::string Pairs(const std::vector<std::pair<int, int>>& pairs) {
    std::string out;
    for (auto [pair, amount] : pairs) {
        out.push_back(static_cast<char>(pair & 0xFF));
        out.push_back(static_cast<char>(pair >> 8));
        out.push_back(static_cast<char>(amount & 0xFF));
        out.push_back(static_cast<char>((amount >> 8) & 0xFF));
    }
    return out;
}

// Rounds halves towards positive infinity, for negative values too: 2.5 gives 3 and -2.5 gives -2.
// ScaleWidth differs here, since it mirrors its rounding for negative amounts.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Shares two ways to get at widths: through the driver's GETCHARWIDTH, and straight from the PFM
// resource, so that expected values do not pass through the code under test.
class FontWidths : public FontContextTest {
protected:
    // The widths GETCHARWIDTH gives for first..last.
    std::vector<win::INT16> Widths(PDEVICE& pdev, void* font, int first, int last, win::TEXTXFORM* x = nullptr) {
        // Every slot starts at -1, a value no expected width has, so a character the driver skips
        // shows up in the comparison.
        std::vector<win::INT16> w(static_cast<std::size_t>(last - first + 1), -1);
        win::DRAWMODE dm{};
        EXPECT_EQ(GETCHARWIDTH(&pdev, w.data(), static_cast<WORD>(first), static_cast<WORD>(last), font, &dm, x), 1);
        return w;
    }
    // The width table of a resident font's PFM resource, read here.
    std::vector<std::int16_t> ResidentTable(int id) {
        // The resource is looked up in the driver module by its number and by type 259, without
        // going through the driver's font summary or its cached width tables.
        const auto bytes = win::module::resource_bytes(driver_, win::MAKEINTRESOURCE(static_cast<WORD>(id)),
                                                       win::rt(259));
        win::PFMHEADER h;
        std::memcpy(&h, bytes.data(), sizeof h);
        // One more than the number of characters, for the entry behind dfLastChar. The offset of
        // the extension below depends on it: 117 header bytes, then two bytes for each entry.
        const int count = h.dfLastChar - h.dfFirstChar + 2;
        win::PFMEXTENSION x;
        std::memcpy(&x, bytes.data() + 117 + 2 * count, sizeof x);
        std::vector<std::int16_t> t(static_cast<std::size_t>(count));
        // The numbers are taken from dfExtentTable and not from the table behind the header. They
        // are in the font's master units, unscaled, and are copied bytewise because the offset
        // need not be aligned.
        std::memcpy(t.data(), bytes.data() + x.dfExtentTable, 2 * t.size());
        return t;
    }
};

TEST(ScaleWidth, RoundsTheEmToAQuarterPointAndTheWidthHalfUp) {
    struct Case {
        int value, mu, height, res, expected;
    };
    // At height 50 and 300 dpi the em is 50 * 7200 / 300 = 1200 hundredths of a point, already a
    // whole quarter point, so the first rows are plain ratios: 4554 * 50 / 8782 = 25.93 gives 26,
    // 7806 gives 44.44 and so 44, 4391 gives 25. Where value equals mu, the result is the em
    // itself.
    const Case cases[] = {
        {4554, 8782, 50, 300, 26}, {7806, 8782, 50, 300, 44}, {4391, 8782, 50, 300, 25},
        // h 51 at 300: 1224 hundredths become 1225, E 51; h 42: 1008 become 1000, E 42.
        {1000, 1000, 51, 300, 51}, {1000, 1000, 42, 300, 42}, {1000, 1000, 100, 600, 100},
        // Half up; kern amounts mirror the rounding.
        {1, 100, 50, 300, 1}, {-1, 100, 50, 300, -1}, {-4554, 8782, 50, 300, -26}, {0, 2048, 50, 300, 0},
        // Nothing to scale from.
        {500, 0, 50, 300, 0}, {500, 2048, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.mu) + " h" + std::to_string(c.height));
        EXPECT_EQ(ScaleWidth(c.value, c.mu, c.height, c.res), c.expected);
    }
}

TEST_F(FontWidths, AProportionalResidentFontAtTwelvePointsAndTheOverhangInBothPaths) {
    PDEVICE& pdev = Context();
    // A negative height asks for the em, a positive one for the whole cell, as in any LOGFONT. The
    // scalable fonts are mostly asked for by em, the fixed-size ones by cell.
    void* garnet = Realize(pdev, Lf("Garnet", -50));
    ASSERT_NE(garnet, nullptr);
    const auto* pf = static_cast<const PhysicalFont*>(garnet);
    // The expected widths below are worked out with 2048 written in, so a font with other units
    // has to stop the test here.
    ASSERT_EQ(pf->wMasterUnits, 2048);
    const std::vector<std::int16_t> table = ResidentTable(32);  // Garnet's PFM
    win::TEXTXFORM bold{};
    bold.txfWeight = 700;
    // The overhang alone should widen the characters; the weight of 700 adds nothing further to
    // the expected numbers.
    bold.txfOverhang = 2;
    const auto plain = Widths(pdev, garnet, 65, 70);
    const auto heavy = Widths(pdev, garnet, 65, 70, &bold);
    for (int c = 65; c <= 70; ++c) {
        // The printer sets a 12-point em of 50 dots: (2wE + upm) / 2upm.
        const int expected = (2 * table[c - 32] * 50 + 2048) / (2 * 2048);
        // The integer formula rounds half up. A table width of 1000 would give (100000 + 2048) /
        // 4096 = 24, as 1000 * 50 / 2048 is 24.41.
        EXPECT_EQ(plain[c - 65], expected) << "character " << c;
        EXPECT_EQ(heavy[c - 65], expected + 2) << "character " << c;
    }
    // The fixed-pitch path: every character the average width, plus the overhang.
    void* mono = Realize(pdev, Lf("Typewrite", -50));
    ASSERT_NE(mono, nullptr);
    const int avg = static_cast<const win::FONTINFO*>(mono)->dfAvgWidth;
    // Without this, a font realized with an average width of 0 would pass the two loops below with
    // nothing measured.
    EXPECT_GT(avg, 0);
    for (win::INT16 w : Widths(pdev, mono, 60, 62, &bold)) EXPECT_EQ(w, avg + 2);
    for (win::INT16 w : Widths(pdev, mono, 60, 62)) EXPECT_EQ(w, avg);
}

TEST_F(FontWidths, SpecialCharactersOfSoftFonts) {
    // The first font stops at 200, so that code 250 lies past its last character while 160 is
    // still inside it. The second runs to 255 and differs in its symbol-set kind.
    PlantSoftFonts({{kit::test::build_pfm(ProportionalSoft("Soft Ansi", 17, 200))},
                    {kit::test::build_pfm(ProportionalSoft("Soft Twenty", 20))}});
    PDEVICE& pdev = Context();
    void* ansi = Realize(pdev, Lf("Soft Ansi", 50));
    void* twenty = Realize(pdev, Lf("Soft Twenty", 50));
    ASSERT_NE(ansi, nullptr);
    ASSERT_NE(twenty, nullptr);
    // The kind decides how the codes from 128 up are measured, so the kind 20 rows mean nothing
    // unless it survived realization.
    ASSERT_EQ(static_cast<const PhysicalFont*>(twenty)->wSymbolSetKind, 20);
    struct Case {
        const char* what;
        void* font;
        bool charSet;
        int ch, expected;
    };
    // The rows without SETCHARSET give table widths as dots. With it, kind 17 takes a fixed share
    // of the 50-dot em for three codes, such as 7806 * 50 / 8782 = 44.4 for 151, although the
    // font's own entry there is 0. Kind 20 stays with its own table: 151 is empty and falls back
    // to the space, 12 dots.
    const Case cases[] = {
        {"160 without a width measures like the space", ansi, false, 160, 32 - 20},
        {"a code past dfLastChar takes the default character", ansi, false, 250, '?' - 20},
        {"a plain code its table width", ansi, false, 65, 65 - 20},
        {"after SETCHARSET 151 is 7806/8782 of the em", ansi, true, 151, 44},
        {"after SETCHARSET 147 is 4554/8782", ansi, true, 147, 26},
        {"after SETCHARSET 149 is 4391/8782", ansi, true, 149, 25},
        {"kind 20 measures its own 151 after SETCHARSET (empty: the space)", twenty, true, 151, 32 - 20},
        {"kind 20: 128 is as wide as the digit zero", twenty, false, 128, '0' - 20},
        {"kind 20: an empty 130 measures like the space", twenty, false, 130, 32 - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is set directly in the context, and for every row, so that no row inherits the
        // state of the one before.
        pdev.text.bCharSetFlag = c.charSet ? 1 : 0;
        EXPECT_EQ(Widths(pdev, c.font, c.ch, c.ch)[0], c.expected);
    }
}

TEST_F(FontWidths, ADiscardedTableIsReadAgainWithTheSameWidths) {
    PlantSoftFonts({{kit::test::build_pfm(ProportionalSoft("Soft Ansi", 17))}});
    PDEVICE& pdev = Context();
    void* font = Realize(pdev, Lf("Soft Ansi", 50));
    ASSERT_NE(font, nullptr);
    // This first measurement also makes sure that the width table is loaded, which the handle
    // check below relies on.
    const auto before = Widths(pdev, font, 32, 255);
    const int index = static_cast<const PhysicalFont*>(font)->iFontEntry;
    const win::HANDLE table = Entry(pdev, index).hWidthTable;
    ASSERT_NE(table, 0);
    win::global_discard_all();
    // Confirms that the table really went. If it had stayed in memory, the later widths would
    // prove nothing about reading it again.
    EXPECT_TRUE(win::GlobalFlags(table) & win::GMEM_DISCARDED);
    // The metrics file is read again: change it to show it is.
    remove("C:\\PCLFONTS\\SOFT1.PFM");
    // A file that cannot be read does not fail the call: all 224 codes from 32 to 255 get the
    // average width of 30 instead.
    EXPECT_EQ(Widths(pdev, font, 32, 255), std::vector<win::INT16>(224, 30)) << "without its file: the average width";
    PlantSoftFonts({{kit::test::build_pfm(ProportionalSoft("Soft Ansi", 17))}});
    // The same realized font recovers as soon as the file is back, so the average widths handed
    // out in between must not be kept as if they were the table.
    EXPECT_EQ(Widths(pdev, font, 32, 255), before);
    // The handle is taken from the entry again, so the check holds whether the reload refilled the
    // old block or put another in its place.
    EXPECT_FALSE(win::GlobalFlags(Entry(pdev, index).hWidthTable) & win::GMEM_DISCARDED);
}

TEST_F(FontWidths, ContextsOfTwoResolutionsSharingOneSummaryEachGetTheirOwnWidths) {
    PlantSoftFonts({{kit::test::build_pfm(ProportionalSoft("Soft Ansi", 17))}});
    // Both loading orders are tried, because a shared table scaled for the context that loaded it
    // would come out wrong only in the other one.
    for (const bool fineFirst : {true, false}) {
        SCOPED_TRACE(fineFirst ? "600 dpi loads the table" : "300 dpi loads the table");
        PDEVICE& coarse = Context(300);
        PDEVICE& fine = Context(600, &coarse);
        void* f300 = Realize(coarse, Lf("Soft Ansi", 50));
        // 100 dots at 600 dpi is the same physical size as 50 at 300, so the one fixed-size font
        // serves both contexts, doubled in the finer one.
        void* f600 = Realize(fine, Lf("Soft Ansi", 100));
        ASSERT_NE(f300, nullptr);
        ASSERT_NE(f600, nullptr);
        EXPECT_EQ(static_cast<const win::FONTINFO*>(f600)->dfPixHeight, 100);
        const auto w600 = fineFirst ? Widths(fine, f600, 65, 70) : std::vector<win::INT16>{};
        const auto w300 = Widths(coarse, f300, 65, 70);
        // Measured once more after the 300 dpi context has used the shared table, to show that
        // neither context's use changes what the other reads. For 'A' the widths are 45 and 90.
        const auto again600 = Widths(fine, f600, 65, 70);
        for (int c = 65; c <= 70; ++c) {
            EXPECT_EQ(w300[c - 65], c - 20);
            EXPECT_EQ(again600[c - 65], 2 * (c - 20));
            if (fineFirst) {
                EXPECT_EQ(w600[c - 65], 2 * (c - 20));
            }
        }
        // A scalable resident font measures at each context's em.
        void* g300 = Realize(coarse, Lf("Garnet", -50));
        void* g600 = Realize(fine, Lf("Garnet", -100));
        const std::vector<std::int16_t> table = ResidentTable(32);
        // Both ems are 12 points, but the expected width is worked out at each resolution by
        // itself. Doubling the 300 dpi result would double its rounding error as well.
        EXPECT_EQ(Widths(fine, g600, 65, 65)[0], ScaleWidth(table[65 - 32], 2048, 100, 600));
        EXPECT_EQ(Widths(coarse, g300, 65, 65)[0], ScaleWidth(table[65 - 32], 2048, 50, 300));
        // The summaries are released while the contexts still exist, and before the next pass,
        // which needs to load the table in the other order. The references coarse and fine are
        // dead after the clear.
        for (auto& p : contexts_) ReleaseFontSummary(p.get());
        contexts_.clear();
    }
}

class FontMetricEscapes : public FontContextTest {
protected:
    // Sends a metric escape through CONTROL as an application would, with the font wrapped in an
    // EXTTEXTDATA. The result is a count of pairs or tracks, or the size of the metrics, and 0
    // where there is nothing to give.
    std::int16_t Escape(PDEVICE& pdev, std::int16_t escape, void* font, void* out) {
        EXTTEXTDATA data{};
        data.nSize = sizeof data;
        data.lpFont = font;
        return CONTROL(&pdev, escape, &data, out);
    }
};

TEST_F(FontMetricEscapes, KerningPairsSortedAndScaledTracksScaled) {
    PfmSpec plain = ScalableSoft("Soft Plain", 1000);
    PfmSpec kerned = ScalableSoft("Soft Kerned", 1000);
    (*kerned.etm)["etmKernPairs"] = 3;
    PfmSpec lying = ScalableSoft("Soft Lying", 1000);
    (*lying.etm)["etmKernPairs"] = 40;  // three in the file
    // This font is not scalable, so its kern amounts have to come back unchanged, unlike those of
    // the fonts above.
    PfmSpec fixed = ProportionalSoft("Soft Fixed Size", 17);
    (*fixed.etm)["etmKernPairs"] = 2;
    PfmSpec tracked = ScalableSoft("Soft Tracked", 1000);
    (*tracked.etm)["etmKernTracks"] = 1;
    // The pair words are 0x4156, 0x5641 and 0x6154, already in ascending order.
    const std::string three = Pairs({{'V' | 'A' << 8, -120}, {'A' | 'V' << 8, -100}, {'T' | 'a' << 8, 60}});
    std::string track(10, '\0');
    // In file order: degree, smallest size and its amount, largest size and its amount.
    const std::int16_t t[5] = {1, 10, -100, 72, -200};
    std::memcpy(track.data(), t, sizeof t);
    PlantSoftFonts({{kit::test::build_pfm(plain)},
                    {WithTrailer(kerned, "dfPairKernTable", three)},
                    {WithTrailer(lying, "dfPairKernTable", three)},
                    {WithTrailer(fixed, "dfPairKernTable", Pairs({{'b' | 'a' << 8, 5}, {'a' | 'b' << 8, -7}}))},
                    {WithTrailer(tracked, "dfTrackKernTable", track)}});
    PDEVICE& pdev = Context();
    KernPair out[64] = {};
    EXPECT_EQ(Escape(pdev, win::GETPAIRKERNTABLE, Realize(pdev, Lf("Soft Plain", -50)), out), 0);
    for (const char* face : {"Soft Kerned", "Soft Lying"}) {
        SCOPED_TRACE(face);
        // The fill pattern makes a write past the third pair visible, which matters most for the
        // font that claims 40.
        std::memset(out, 0x5A, sizeof out);
        ASSERT_EQ(Escape(pdev, win::GETPAIRKERNTABLE, Realize(pdev, Lf(face, -50)), out), 3);
        // Sorted by the pair word (second character high), the amounts at a
        // 50-dot em of 1000 units.
        EXPECT_EQ(out[0].wPair, 'V' | 'A' << 8);
        // -120 * 50 / 1000 is -6; the other two amounts scale to -5 and 3 in the same way.
        EXPECT_EQ(out[0].iAmount, -6);
        EXPECT_EQ(out[1].wPair, 'A' | 'V' << 8);
        EXPECT_EQ(out[1].iAmount, -5);
        EXPECT_EQ(out[2].wPair, 'T' | 'a' << 8);
        EXPECT_EQ(out[2].iAmount, 3);
        EXPECT_EQ(out[3].wPair, 0x5A5A) << "nothing written past the pairs the file holds";
    }
    ASSERT_EQ(Escape(pdev, win::GETPAIRKERNTABLE, Realize(pdev, Lf("Soft Fixed Size", 50)), out), 2);
    EXPECT_EQ(out[0].iAmount, 5) << "a fixed-size font's amounts are dots already";
    EXPECT_EQ(out[1].iAmount, -7);
    KernTrack tracks[2] = {};
    ASSERT_EQ(Escape(pdev, win::GETTRACKKERNTABLE, Realize(pdev, Lf("Soft Tracked", -50)), tracks), 1);
    // The size limits of a track are passed on as they are. Only the amounts are scaled to the em:
    // -100 becomes -5 and -200 becomes -10.
    EXPECT_EQ(tracks[0].iMinSize, 10);
    EXPECT_EQ(tracks[0].iMinAmount, -5);
    EXPECT_EQ(tracks[0].iMaxAmount, -10);
}

TEST_F(FontMetricEscapes, ExtendedMetricsFollowTheSettingBits) {
    PDEVICE& pdev = Context();
    void* garnet = Realize(pdev, Lf("Garnet", -50));
    ASSERT_NE(garnet, nullptr);
    win::EXTTEXTMETRIC etm{};
    // 76 sets bits 6, 3 and 2. The metrics then come in units of 1024 to the em and do not depend
    // on the size of the realized font.
    gModule.startup.tuning.DisableResPFM = 76;
    ASSERT_EQ(Escape(pdev, win::GETEXTENDEDTEXTMETRICS, garnet, &etm), 52);
    EXPECT_EQ(etm.etmUnderlineOffset, -40);
    EXPECT_EQ(etm.etmUnderlineWidth, 45);
    EXPECT_EQ(etm.etmSuperScriptSize, 624);
    EXPECT_EQ(etm.etmMasterUnits, 1024);
    EXPECT_EQ(etm.etmMasterHeight, 2048) << "bit 2 leaves the master height alone";

    // The keys are given in units twice as fine as the reported ones: -100 comes back as -50 and
    // 300 as 150.
    PortSection({{"PFMUnderPos", "-100"}, {"PFMSuperPos", "300"}}, "Varnock KT-9050K");
    gModule.startup.tuning.DisableResPFM = 0x54;
    ASSERT_EQ(Escape(pdev, win::GETEXTENDEDTEXTMETRICS, garnet, &etm), 52);
    EXPECT_EQ(etm.etmUnderlineOffset, -50);
    EXPECT_EQ(etm.etmSuperScript, 150);
    EXPECT_EQ(etm.etmUnderlineWidth, 45) << "a key not given keeps its default";

    // Bits 6 and 2 clear: dots of the 50-dot em, the PFM's own values.
    gModule.startup.tuning.DisableResPFM = 0;
    win::EXTTEXTMETRIC own{};
    // Reads the unscaled metrics of the same font for comparison. The summary has to stay locked
    // during the read, and is unlocked before the next escape.
    ASSERT_EQ(ReadPfmSection(LockFontSummary(&pdev), static_cast<PhysicalFont*>(garnet)->iFontEntry, &own, 2), 52);
    UnlockFontSummary(&pdev);
    ASSERT_EQ(Escape(pdev, win::GETEXTENDEDTEXTMETRICS, garnet, &etm), 52);
    EXPECT_EQ(etm.etmMasterUnits, 50);
    EXPECT_EQ(etm.etmUnderlineOffset, Round(own.etmUnderlineOffset * 50 / 2048.0));

    // With bit 1 alone the escape reports nothing at all, even for a font that has metrics.
    gModule.startup.tuning.DisableResPFM = 0x02;
    EXPECT_EQ(Escape(pdev, win::GETEXTENDEDTEXTMETRICS, garnet, &etm), 0);
}

TEST_F(FontMetricEscapes, SelectionStringsOfSoftFonts) {
    // The second member asks for a download file beside the metrics file. The scalable font goes
    // without one, which the rows below tell apart.
    PlantSoftFonts({{kit::test::build_pfm(ProportionalSoft("Soft In Printer", 17)), true},
                    {kit::test::build_pfm(ProportionalSoft("Soft Not Loaded", 17)), true},
                    {kit::test::build_pfm(ScalableSoft("Soft Scalable", 1000))}});
    PDEVICE& pdev = Context();
    const int loaded = IndexOf(pdev, "Soft In Printer");
    const int waiting = IndexOf(pdev, "Soft Not Loaded");
    const int scalable = IndexOf(pdev, "Soft Scalable");
    {
        FontEntry* e = SummaryEntries(LockFontSummary(&pdev));
        // A nonzero age stands for a font that is already in the printer. The second font is left
        // as it is, and so counts as still to be loaded.
        e[loaded].iLruAge = 3;
        UnlockFontSummary(&pdev);
    }
    char buffer[64];
    struct Case {
        const char* what;
        int index, which, size, height, result;
        std::string text;
    };
    const std::string soft1 = std::string("\x1B(0") + "1X";
    // 50 dots at 300 dpi are 12 points, hence s12.00V, and the IDs follow the order of planting. A
    // buffer too small is treated in two ways: a face is cut, with 5 bytes holding "Soft" and its
    // NUL, but a selection of 5 characters plus NUL is refused whole, as half a command would be
    // of no use to the printer.
    const Case cases[] = {
        {"a soft font in the printer is selected by its ID", loaded, 1, 64, 50, 1, soft1},
        {"one still to be loaded has no selection yet", waiting, 1, 64, 50, 0, ""},
        {"a scalable one without a download file: size, then ID", scalable, 1, 64, 50, 1,
         "\x1B(s12.00V\x1B(03X"},
        {"the face", loaded, 0, 64, 0, 1, "Soft In Printer"},
        {"the face cut to the buffer", loaded, 0, 5, 0, 1, "Soft"},
        {"the metrics file's name", loaded, 2, 64, 0, 1, "SOFT1.PFM"},
        {"the download file's name", loaded, 3, 64, 0, 1, "SOFT1.SFP"},
        {"a resident font has no download file", IndexOf(pdev, "Garnet"), 3, 64, 0, 0, ""},
        {"an index past the fonts", 999, 0, 64, 0, 0, ""},
        {"a selection that does not fit", loaded, 1, 5, 50, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the buffer full of 'x', the rows that expect an empty string show that a failing
        // call still writes the NUL.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetFontCommandString(&pdev, buffer, static_cast<std::int16_t>(c.size),
                                       static_cast<std::int16_t>(c.which), static_cast<std::int16_t>(c.index),
                                       static_cast<std::int16_t>(c.height)),
                  c.result);
        EXPECT_EQ(std::string(buffer), c.text);
    }
    // Handing out a selection marks the font as used: youngest in the
    // printer, then a step older once another font was handed out.
    EXPECT_EQ(Entry(pdev, loaded).iLruAge, 1);
    EXPECT_EQ(Entry(pdev, loaded).fDownloaded, 1);
}

TEST_F(FontMetricEscapes, MetricsFilesThatLie) {
    PfmSpec noUnits = ScalableSoft("Soft No Units", 1000);
    (*noUnits.etm)["etmMasterUnits"] = 0;
    PfmSpec noRes = ProportionalSoft("Soft No Resolution", 17);
    noRes.header["dfVertRes"] = 0;
    PfmSpec allLeading = ScalableSoft("Soft All Leading", 1000);
    // Makes the leading as large as the em of 1000 units, so that their difference is 0.
    allLeading.header["dfInternalLeading"] = 1000;
    PfmSpec noExtent = ScalableSoft("Soft No Extent", 1000);  // dfExtentTable 0: the table at 117
    PfmSpec pastEnd = ScalableSoft("Soft Pairs Past End", 1000);
    (*pastEnd.etm)["etmKernPairs"] = 30000;
    PlantSoftFonts({{kit::test::build_pfm(noUnits)},
                    {kit::test::build_pfm(noRes)},
                    {kit::test::build_pfm(allLeading)},
                    {kit::test::build_pfm(noExtent)},
                    {WithTrailer(pastEnd, "dfPairKernTable", Pairs({{'A' | 'V' << 8, -100}}))}});
    PDEVICE& pdev = Context();

    // Master units 0: not scalable, so nothing divides by them (its numbers
    // are then taken as dots: asked at its own cell height).
    void* f = Realize(pdev, Lf("Soft No Units", 1200));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(static_cast<const PhysicalFont*>(f)->szFace), "Soft No Units");
    EXPECT_EQ(static_cast<const PhysicalFont*>(f)->fScalable, 0);
    win::INT16 w[3];
    win::DRAWMODE dm{};
    EXPECT_EQ(GETCHARWIDTH(&pdev, w, 65, 67, f, &dm, nullptr), 1);
    // 'A' is 65 * 10 in the table and comes back unscaled.
    EXPECT_EQ(w[0], 650) << "the table's own numbers";

    // dfVertRes 0: never chosen.
    f = Realize(pdev, Lf("Soft No Resolution", 50));
    // The request is still met, by some other font, so a bad file costs the application its face
    // but not its text.
    ASSERT_NE(f, nullptr);
    EXPECT_NE(static_cast<const PhysicalFont*>(f)->iFontEntry, IndexOf(pdev, "Soft No Resolution"));

    // Master units equal to the internal leading: the cell height stands.
    f = Realize(pdev, Lf("Soft All Leading", -50));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<const win::FONTINFO*>(f)->dfPixHeight, 50);

    // No extent table: the widths behind the header.
    f = Realize(pdev, Lf("Soft No Extent", -50));
    EXPECT_EQ(GETCHARWIDTH(&pdev, w, 65, 65, f, &dm, nullptr), 1);
    // 650 * 50 / 1000 is 32.5, which rounds up to 33.
    EXPECT_EQ(w[0], ScaleWidth(650, 1000, 50, 300));

    // A pair count past the file: only the pair it holds.
    KernPair pairs[4] = {};
    f = Realize(pdev, Lf("Soft Pairs Past End", -50));
    // The array has room for four pairs while the file claims 30000, so the count must be limited
    // by the file's real length before anything is copied out.
    EXPECT_EQ(GetFontMetricsTable(&pdev, f, pairs, 3), 1);

    // A face without its NUL is read to its 32 bytes.
    win::LOGFONT lf = Lf("", -50);
    // Overwrites the terminator too, so a reader that looks for a NUL would run on into whatever
    // follows the name.
    std::memset(lf.lfFaceName, 'G', sizeof lf.lfFaceName);
    EXPECT_NE(Realize(pdev, lf), nullptr);

    // A stale font whose entry is past the summary's.
    PhysicalFont stale{};
    stale.info.dfType = kFontTypeDevice;
    // Marked proportional, so that measuring goes for the width table and meets the bad index,
    // rather than taking the fixed-pitch path.
    stale.info.dfPitchAndFamily = 0x21;
    stale.info.dfAvgWidth = 17;
    stale.iFontEntry = 999;
    EXPECT_EQ(LockFontWidthTable(&pdev, &stale), nullptr);
    EXPECT_EQ(GetFontMetricsTable(&pdev, &stale, pairs, 3), 0);
    // Measuring succeeds even though the table lookup has just failed.
    EXPECT_EQ(GETCHARWIDTH(&pdev, w, 65, 65, &stale, &dm, nullptr), 1);
    EXPECT_EQ(w[0], 17) << "without a table or a cell width: the average width";
    EXPECT_EQ(pdev.owned.lpFontSummary, nullptr) << "the summary is not left locked";
}

}  // namespace
}  // namespace morvexa::test
