// Seeded mutation loops over the font readers: raster libraries and images,
// and TrueType files as the registry reads them (the bodies the libFuzzer
// targets of tests/fuzz run). Every input is copied to a buffer of exactly
// its size, so the sanitizer build fails on any read past it.
#include "tests/support/font_files.h"

#include "tests/fuzz/font_fuzz_body.h"

#include <gtest/gtest.h>


namespace {

using namespace win;

void read_raster(const std::vector<BYTE>& f) { kit::fuzz::raster_font(f.data(), f.size()); }
void read_sfnt(const std::vector<BYTE>& f) { kit::fuzz::sfnt_font(f.data(), f.size()); }

template <typename Read>
void mutate(const std::string& seed_text, Read read, unsigned seed) {
    kit::fuzz::mutate(std::vector<BYTE>(seed_text.begin(), seed_text.end()),
                      [&](const std::vector<BYTE>& f) { read(f); }, seed, 6000);
}

TEST(FontFuzz, MutatedRasterFontsAreRefusedOrReadSafely) {
    kit::test::FntSpec s;
    s.first = 'A';
    s.last = 'D';
    s.pix_height = 7;
    s.glyphs = {kit::test::rect_glyph(9, 7, 1, 1, 8, 6), kit::test::rect_glyph(3, 7, 0, 0, 3, 7)};
    const std::string v3 = kit::test::make_fnt(s);
    s.version = 0x200;
    const std::string v2 = kit::test::make_fnt(s);
    mutate(v3, read_raster, 1);
    mutate(v2, read_raster, 2);
    mutate(kit::test::make_fon({v3, v2}), read_raster, 3);
}

TEST(FontFuzz, MutatedTrueTypeFilesAreRefusedOrReadSafely) {
    auto spec = kit::test::rect_font_spec();
    spec.pclt = kit::test::SfntPclt{};
    mutate(kit::test::make_sfnt(spec), read_sfnt, 4);
}

}  // namespace
