// Seeded mutation loops over the font readers: raster libraries and images,
// and TrueType files as the registry reads them. Every input is copied to a
// buffer of exactly its size, so the sanitizer build fails on any read past it.
#include "tests/support/font_files.h"

#include "platform/gdi/font_files.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace win;

void read_raster(const std::vector<BYTE>& f) {
    std::vector<fontfile::Bytes> images;
    if (!fontfile::raster_images(f, images)) return;
    for (const auto& img : images) {
        const FONTINFO info = fontfile::fnt_info(img);
        (void)fontfile::fnt_face(img);
        unsigned sum = 0;
        for (int i = 0; i <= info.dfLastChar - info.dfFirstChar + 1; ++i) {
            const auto g = fontfile::fnt_glyph(img, i);
            if (g.bits)
                for (int k = 0; k < ((g.width + 7) / 8) * info.dfPixHeight; ++k) sum += g.bits[k];
        }
        (void)sum;
        (void)fontfile::convert_fnt(img, FNT_VERSION_20);
        (void)fontfile::convert_fnt(img, FNT_VERSION_30);
    }
}

void read_sfnt(const std::vector<BYTE>& f) {
    fontfile::SfntFace face;
    (void)fontfile::read_sfnt_face(f, face);
}

template <typename Read>
void mutate(const std::string& seed_text, Read read, unsigned seed) {
    const std::vector<BYTE> seed_bytes(seed_text.begin(), seed_text.end());
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const std::uint32_t nasty[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0xFFFF, 0x10000, 0xFFFFFFFFu};
    read(seed_bytes);
    for (int round = 0; round < 6000; ++round) {
        std::vector<BYTE> f = seed_bytes;
        const int edits = 1 + static_cast<int>(pick(4));
        for (int k = 0; k < edits && !f.empty(); ++k) {
            switch (pick(4)) {
            case 0: f[pick(f.size())] ^= static_cast<BYTE>(1u << pick(8)); break;
            case 1: f[pick(f.size())] = static_cast<BYTE>(rng()); break;
            case 2: {
                const std::size_t at = pick(f.size());
                const std::uint32_t v = nasty[pick(std::size(nasty))];
                for (std::size_t i = 0; i < 4 && at + i < f.size(); ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
                break;
            }
            case 3: f.resize(pick(f.size() + 1)); break;
            }
        }
        std::vector<BYTE> exact(f.begin(), f.end());
        read(exact);
    }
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
