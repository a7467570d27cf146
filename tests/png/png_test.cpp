#include "host/png/png.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using kit::png::Picture;
using kit::png::ReadError;
using kit::png::ReadFailure;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kit_png_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// A PNG of any kind written by libpng itself, so that the reader meets files
// as other programs make them: `samples` are the packed rows as the file holds
// them (big-endian 16-bit samples, sub-byte ones MSB first).
struct Fixture {
    int width = 1, height = 1;
    int colour = PNG_COLOR_TYPE_GRAY, depth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> samples;
    std::vector<png_color> palette = {};
    std::vector<png_byte> palette_alpha = {};  // tRNS of a palette
    const png_color_16* transparent = nullptr;  // tRNS colour of grey and RGB
    double gamma = 0;                           // a gAMA chunk when set
};

void write_fixture(const fs::path& file, const Fixture& fx) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp ps = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(ps);
    png_init_io(ps, f);
    png_set_IHDR(ps, info, png_uint_32(fx.width), png_uint_32(fx.height), fx.depth, fx.colour,
                 fx.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!fx.palette.empty()) png_set_PLTE(ps, info, fx.palette.data(), int(fx.palette.size()));
    if (!fx.palette_alpha.empty()) png_set_tRNS(ps, info, fx.palette_alpha.data(), int(fx.palette_alpha.size()), nullptr);
    if (fx.transparent) png_set_tRNS(ps, info, nullptr, 0, fx.transparent);
    if (fx.gamma > 0) png_set_gAMA(ps, info, fx.gamma);
    png_write_info(ps, info);
    const std::size_t stride = fx.samples.size() / std::size_t(fx.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < fx.height; ++y) rows.push_back(const_cast<png_bytep>(fx.samples.data() + y * stride));
    png_write_image(ps, rows.data());
    png_write_end(ps, nullptr);
    png_destroy_write_struct(&ps, &info);
    std::fclose(f);
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every kind a PNG may take reads as 8-bit RGB on white paper: expanded bit
// depths, the high byte of 16-bit samples, palettes, the three forms of
// transparency (blended with the paper by coverage), Adam7 interlace, and
// stored values whatever gamma the file declares.
TEST(PngRead, EveryKindReadsAsRgbOnThePaper) {
    const png_color_16 grey77{0, 0, 0, 0, 77};
    const png_color_16 rgb123{0, 1, 2, 3, 0};
    const std::vector<png_color> pal = {{0, 0, 0}, {255, 0, 0}, {10, 20, 30}, {200, 100, 50}};
    struct Case {
        const char* what;
        Fixture fx;
        std::vector<std::uint8_t> rgb;  // expected, pixel by pixel
    };
    const Case cases[] = {
        {"grey 1-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0x40}}, {0, 0, 0, 255, 255, 255}},
        {"grey 2-bit", {3, 1, PNG_COLOR_TYPE_GRAY, 2, false, {0x1B}}, {0, 0, 0, 85, 85, 85, 170, 170, 170}},
        {"grey 4-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {0x5F}}, {85, 85, 85, 255, 255, 255}},
        {"grey 16-bit keeps the high byte", {1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x12, 0xAB}}, {0x12, 0x12, 0x12}},
        {"grey with a transparent value", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {77, 10}, {}, {}, &grey77},
         {255, 255, 255, 10, 10, 10}},
        {"grey and alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {0, 128, 0, 0}}, {127, 127, 127, 255, 255, 255}},
        {"grey and alpha, 16-bit", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {0, 0, 0x80, 0x00}}, {127, 127, 127}},
        {"colour 16-bit", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {1, 2, 0xFF, 0, 0x80, 0x80}}, {1, 255, 128}},
        {"colour with a transparent value", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}, {}, {}, &rgb123},
         {255, 255, 255, 4, 5, 6}},
        {"colour and alpha", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 0, 0, 128, 10, 200, 30, 255}},
         {255, 127, 127, 10, 200, 30}},
        {"colour and alpha, 16-bit", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {0, 0, 0, 0, 0, 0, 0, 0}}, {255, 255, 255}},
        {"palette 2-bit", {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0xE4}, pal},
         {200, 100, 50, 10, 20, 30, 255, 0, 0, 0, 0, 0}},
        {"palette 8-bit with coverage", {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 3}, pal, {0, 128}},
         {255, 255, 255, 255, 127, 127, 200, 100, 50}},
        {"gamma declared, values kept", {1, 1, PNG_COLOR_TYPE_RGB, 8, false, {60, 120, 180}, {}, {}, nullptr, 1.0 / 1.8},
         {60, 120, 180}},
    };
    const fs::path file = scratch("kind.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_fixture(file, c.fx);
        Picture p;
        ReadError why;
        ASSERT_TRUE(kit::png::read(file, p, {}, why)) << why.detail;
        EXPECT_EQ(p.width, c.fx.width);
        EXPECT_EQ(p.height, c.fx.height);
        EXPECT_EQ(p.rgb, c.rgb);
    }
    // Adam7 spreads a picture over seven passes: read back, it is the same
    // picture as the plain file of the same samples.
    Fixture plain{11, 9, PNG_COLOR_TYPE_RGB, 8, false, {}};
    for (int i = 0; i < 11 * 9 * 3; ++i) plain.samples.push_back(std::uint8_t(i * 7));
    Fixture adam7 = plain;
    adam7.interlaced = true;
    Picture a, b;
    ReadError why;
    write_fixture(file, plain);
    ASSERT_TRUE(kit::png::read(file, a, {}, why)) << why.detail;
    write_fixture(file, adam7);
    ASSERT_TRUE(kit::png::read(file, b, {}, why)) << why.detail;
    EXPECT_EQ(a.rgb, plain.samples);
    EXPECT_EQ(b.rgb, plain.samples);
    fs::remove_all(file.parent_path());
}

// What cannot be read is refused with the reason a caller words for its
// user: a file that is not a PNG (however short), one damaged after its
// signature, one beyond the caller's limits, one that is missing.
TEST(PngRead, RefusesWhatItCannotRead) {
    const fs::path good = scratch("good.png");
    Fixture fx{5, 4, PNG_COLOR_TYPE_RGB, 8, false, {}};
    for (int i = 0; i < 5 * 4 * 3; ++i) fx.samples.push_back(std::uint8_t(i * 13));
    write_fixture(good, fx);
    const std::vector<std::uint8_t> png = bytes_of(good);
    auto damaged = [&](std::size_t at) {
        std::vector<std::uint8_t> b = png;
        b[at] ^= 0x20;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        kit::png::Limits limits;
        ReadFailure failure;
    };
    const std::string text = "plain text, not a picture\n";
    const Case cases[] = {
        {"text", {text.begin(), text.end()}, {}, ReadFailure::NotPng},
        {"empty", {}, {}, ReadFailure::NotPng},
        {"half a signature", {png.begin(), png.begin() + 4}, {}, ReadFailure::NotPng},
        {"signature only", {png.begin(), png.begin() + 8}, {}, ReadFailure::Damaged},
        {"header's checksum", damaged(29), {}, ReadFailure::Damaged},
        {"cut in the image data", {png.begin(), png.end() - 20}, {}, ReadFailure::Damaged},
        {"wider than the limit", png, {4, 0}, ReadFailure::TooLarge},
        {"more bytes than the limit", png, {0, 5 * 4 * 4 - 1}, ReadFailure::TooLarge},
        {"at the limits", png, {5, 5 * 4 * 4}, ReadFailure::None},
    };
    const fs::path file = scratch("bad.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        Picture p;
        ReadError why;
        EXPECT_EQ(kit::png::read(file, p, c.limits, why), c.failure == ReadFailure::None);
        EXPECT_EQ(why.failure, c.failure) << why.detail;
        if (c.failure != ReadFailure::None) {
            EXPECT_FALSE(why.detail.empty());
        }
    }
    Picture p;
    ReadError why;
    EXPECT_FALSE(kit::png::read(scratch("missing.png"), p, {}, why));
    EXPECT_EQ(why.failure, ReadFailure::CannotOpen);
    fs::remove_all(file.parent_path());
}

// A written picture reads back as it was; a file that cannot be made leaves
// nothing behind, and an empty picture is refused before a file is made.
TEST(PngWrite, WritesWhatReadsBackAndLeavesNothingOnFailure) {
    Picture in{7, 3, {}};
    for (int i = 0; i < 7 * 3 * 3; ++i) in.rgb.push_back(std::uint8_t(255 - i * 5));
    const fs::path file = scratch("out.png");
    std::string error;
    ASSERT_TRUE(kit::png::write(file, in, error)) << error;
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    Picture back;
    ReadError why;
    ASSERT_TRUE(kit::png::read(file, back, {}, why)) << why.detail;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.rgb, in.rgb);

    const fs::path nowhere = file.parent_path() / "missing" / "x.png";
    EXPECT_FALSE(kit::png::write(nowhere, in, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_FALSE(kit::png::write(file.parent_path() / "empty.png", Picture{}, error));
    EXPECT_FALSE(fs::exists(file.parent_path() / "empty.png.tmp"));
    fs::remove_all(file.parent_path());
}

}  // namespace
