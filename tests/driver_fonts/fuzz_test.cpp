// Seeded mutations of the files the font list reads from outside: soft-font
// PFMs, cartridge PCMs and the cache file. Each must give a list (the font
// skipped, or the summary rebuilt), never a read outside the bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/fonts/fontcache.h"
#include "platform/kernel/memory.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {
namespace {

using kit::test::FieldValues;

class FontFuzz : public FontListTest {
protected:
    // Applies one to six edits to its own copy: a random byte, 0xFF, a cut or a zero byte. A cut
    // at position 0 empties the string, and the loop must then end because the next position is
    // taken modulo the length.
    static std::string Mutate(std::string s, std::mt19937& rng) {
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < edits && !s.empty(); ++i) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = static_cast<char>(rng()); break;
            case 1: s[at] = static_cast<char>(0xFF); break;
            case 2: s.resize(at); break;
            default: s[at] = 0; break;
            }
        }
        return s;
    }
};

TEST_F(FontFuzz, MutatedMetricsFiles) {
    kit::test::PfmSpec spec;
    spec.header = {{"dfPitchAndFamily", 0x21}, {"dfFirstChar", 32}, {"dfLastChar", 126}};
    spec.etm = FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 999}};
    spec.driver_info = FieldValues{{"epSymbolSet", 20}};
    spec.select = "\x1B(8U\x1B(s3T";
    const std::string pfm = kit::test::build_pfm(spec);
    kit::test::PcmSpec pcm;
    pcm.pfms = {pfm, pfm};
    const std::string cart = kit::test::build_pcm(pcm);
    // The cartridge is used only because its number, 3, is also entered in the settings below.
    PortSection({{"SoftFont1", "C:\\F\\A.PFM"}, {"Cartridge3", "C:\\F\\C.PCM"}});
    PrivateDevMode dm = Settings();
    dm.wCartridgeCount = 1;
    dm.wCartridge[0] = 3;
    // The fixed seed makes each round repeatable, so the round number printed on failure is enough
    // to find the input again. Adding or reordering draws changes all later rounds.
    std::mt19937 rng(9050);
    for (int i = 0; i < 300; ++i) {
        plant("C:\\F\\A.PFM", Mutate(pfm, rng));
        plant("C:\\F\\C.PCM", Mutate(cart, rng));
        const std::string block = Build(dm);
        ASSERT_FALSE(block.empty()) << i;
        // The 68 entries that need neither file must survive any damage. The soft font can add one
        // and the cartridge two, which makes 71 at most.
        ASSERT_GE(Header(block).nFonts, 68) << i;
        ASSERT_LE(Header(block).nFonts, 71) << i;
    }
}

TEST_F(FontFuzz, MutatedCacheFiles) {
    const PrivateDevMode dm = Settings();
    // A zeroed device block that serves only to hold the summary handle between the two calls.
    std::vector<char> pdev(sizeof(PDEVICE), 0);
    auto* p = reinterpret_cast<PDEVICE*>(pdev.data());
    p->owned.hFontSummary = GetFontSummary(driver_, &dm, "x", "LPT1:");
    ReleaseFontSummary(p);
    // Read after a first list has been built, so the mutations start from a cache file the driver
    // wrote itself.
    const std::string good = read_file("C:\\WINDOWS\\FS5LPT1.PCL");
    std::mt19937 rng(50);
    for (int i = 0; i < 300; ++i) {
        plant("C:\\WINDOWS\\FS5LPT1.PCL", Mutate(good, rng));
        p->owned.hFontSummary = GetFontSummary(driver_, &dm, "x", "LPT1:");
        // A damaged cache must still lead to a summary, so a zero handle is a failure in every
        // round.
        ASSERT_NE(p->owned.hFontSummary, 0) << i;
        const auto* h = static_cast<const FontSummaryHeader*>(win::GlobalLock(p->owned.hFontSummary));
        ASSERT_LE(h->nFonts, kMaxFontEntries);
        win::GlobalUnlock(p->owned.hFontSummary);
        // Each round gets its own summary, and releasing it makes the next call start from the
        // newly planted file.
        ReleaseFontSummary(p);
    }
}

}  // namespace
}  // namespace morvexa::test
