// The font-key rule both programs share, and the font-file fixtures the
// font tests stand on: a fixture that lies about its layout would make every
// test built on it meaningless.
#include "platform/include/fontmetrics.h"
#include "platform/include/softfont_keys.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/pcl_softfont.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kit::test;
using win::fontkeys::cartridge_key_number;
using win::fontkeys::soft_font_key_number;

// A key name is the word in either case followed only by decimal digits. The result is the number
// from 1 to 32767, and -1 means the name is no such key: leading zeros pass (0012 gives 12), while
// 0, 32768, a sign, a space or a trailing letter fails.
TEST(FontKeys, OnlyTheWordAndDigitsNameAFontKey) {
    const struct {
        const char* name;
        int soft;
        int cartridge;
    } cases[] = {
        {"SoftFont1", 1, -1},        {"softfont7", 7, -1},         {"SOFTFONT0012", 12, -1},
        {"SoftFonts", -1, -1},       {"SoftFontX2", -1, -1},       {"SoftFont7a", -1, -1},
        {"SoftFont 7", -1, -1},      {"SoftFont0", -1, -1},        {"SoftFont99999999999", -1, -1},
        {"SoftFont32767", 32767, -1}, {"SoftFont32768", -1, -1},   {"SoftFont", -1, -1},
        {"SoftFon7", -1, -1},        {"Cartridge105", -1, 105},    {"cartridge5", -1, 5},
        {"Cartridges", -1, -1},      {"Cartridge-5", -1, -1},      {"", -1, -1},
    };
    // Each name goes through both parsers, so a valid name of one kind must also be refused by the
    // other.
    for (const auto& c : cases) {
        EXPECT_EQ(soft_font_key_number(c.name), c.soft) << c.name;
        EXPECT_EQ(cartridge_key_number(c.name), c.cartridge) << c.name;
    }
}

// Reads four bytes in host order through memcpy, since an offset in the file need not be aligned.
// There is no bounds check: at + 4 must not exceed the size.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(FontFiles, APfmChainsItsOffsetsAndDumpsBack) {
    PfmSpec spec;
    spec.header = {{"dfPitchAndFamily", 0x21}, {"dfFirstChar", 32}, {"dfLastChar", 34}, {"dfWeight", 700}};
    // Codes 32 to 34 need three widths; the fourth is the extra entry behind dfLastChar, which the
    // dump shows as width[35].
    spec.widths = {10, 11, 12, 13};
    spec.etm = FieldValues{{"etmOrientation", 2}};
    spec.driver_info = FieldValues{{"epSymbolSet", 5}};
    spec.select = "\x1B(8U";
    const std::string pfm = build_pfm(spec);
    win::PFMHEADER h;
    std::memcpy(&h, pfm.data(), sizeof h);
    // The unary plus gives EXPECT_EQ a copied value, because it takes references and a field of a
    // packed struct cannot be bound to one.
    EXPECT_EQ(+h.dfSize, pfm.size());
    win::PFMEXTENSION x;
    std::memcpy(&x, pfm.data() + 117 + 8, sizeof x);  // behind four widths
    // Offsets count from the start of the file: 117 header bytes, 8 of widths and 30 of extension
    // put the metrics at 155, and their 52 bytes put the face name at 207.
    EXPECT_EQ(+x.dfExtMetricsOffset, 117u + 8 + 30);
    EXPECT_EQ(+h.dfFace, x.dfExtMetricsOffset + 52);
    EXPECT_STREQ(pfm.data() + h.dfFace, "Test Roman");
    EXPECT_STREQ(pfm.data() + h.dfDevice, "PCL / KT-9050K");
    EXPECT_EQ(u32(pfm, x.dfDriverInfo + 8), x.dfDriverInfo + 22);  // the select string follows DRIVERINFO
    const std::string dump = dump_pfm(pfm);
    for (const char* line : {"dfWeight = 700\n", "width[34] = 12\n", "width[35] = 13\n", "etmOrientation = 2\n",
                             "epSymbolSet = 5\n", "face = \"Test Roman\"\n", "select = \"\\x1B(8U\"\n"}) {
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
    }
    // Forced values win over the computed chain; a cut file says where it stops.
    spec.header["dfFace"] = 9999;
    EXPECT_NE(dump_pfm(build_pfm(spec)).find("face: offset 9999 outside the file"), std::string::npos);
    // Bytes 0 to 103 remain, one short of the last byte of dfDevice.
    EXPECT_NE(dump_pfm(pfm.substr(0, 104)).find("truncated: header.dfDevice needs bytes 101..104, the file has 104"),
              std::string::npos);
}

TEST(FontFiles, APcmChainsPfmsAndTheDumpStopsAtALinkThatDoesNotAdvance) {
    PcmSpec spec;
    spec.title = "Forms Cartridge";
    PfmSpec a;
    a.face = "Alpha";
    PfmSpec b;
    b.face = "Beta";
    spec.pfms = {build_pfm(a), build_pfm(b)};
    const std::string pcm = build_pcm(spec);
    EXPECT_EQ(u32(pcm, 4), pcm.size());
    EXPECT_EQ(u32(pcm, 8), 16u);
    // The title starts at 16 and takes 15 characters and a NUL, so the first PFM starts at 32.
    EXPECT_EQ(u32(pcm, 12), 16u + 16);
    const std::string dump = dump_pcm(pcm);
    EXPECT_NE(dump.find("title = \"Forms Cartridge\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("--- pfm 1 at"), std::string::npos) << dump;
    EXPECT_NE(dump.find("face = \"Beta\""), std::string::npos) << dump;
    PfmSpec stuck;
    // With a size of 0 the next PFM would start where this one does, so the walk must end instead
    // of looping.
    stuck.header["dfSize"] = 0;
    spec.pfms = {build_pfm(stuck)};
    EXPECT_NE(dump_pcm(build_pcm(spec)).find("chain stops"), std::string::npos);
    spec.title_nul = false;
    spec.pfms.clear();
    EXPECT_NE(dump_pcm(build_pcm(spec)).find("(no NUL before the end)"), std::string::npos);
}

TEST(FontFiles, ASoftFontCarriesItsDescriptorAndCharacters) {
    SoftFontSpec spec;
    spec.font_id = 5;
    spec.descriptor_size = 130;
    spec.notice = "Copyright test";
    spec.glyphs = rectangle_glyphs('A', 'B');
    spec.block_bytes = 40;
    const std::string f = build_soft_font(spec);
    ASSERT_EQ(f.rfind("\x1B*c5D\x1B)s130W", 0), 0u);
    const std::string d = f.substr(std::strlen("\x1B*c5D\x1B)s130W"), 130);
    // The size is stored high byte first. The casts matter where char is signed: 130 is 82h, which
    // would otherwise read as -126.
    EXPECT_EQ(static_cast<unsigned char>(d[0]) << 8 | static_cast<unsigned char>(d[1]), 130);
    EXPECT_EQ(d.substr(67, 14), "Copyright test");
    EXPECT_EQ(d.substr(48, 8), "TESTFONT");
    // 'A' (65): width 6 + 65 % 17 = 20, so 3 bytes a row, 40 rows: one block of 40 raster bytes and two continuations.
    const std::size_t a = f.find("\x1B*c65E\x1B(s56W");
    // The 56 bytes are 16 of header and 40 of raster; each continuation has 2 and 40, hence 42.
    // The matched text is 12 bytes long, so a + 12 is the first data byte.
    ASSERT_NE(a, std::string::npos);
    EXPECT_EQ(f[a + 12], 4);   // character format
    EXPECT_EQ(f[a + 14], 14);  // descriptor size
    EXPECT_NE(f.find("\x1B(s42W\x04\x01", a), std::string::npos);
    EXPECT_NE(f.find("\x1B*c66E"), std::string::npos);
    spec.descriptor_size = 40;
    // Only the count in the command changes; it no longer follows the descriptor size of 40.
    spec.stated_descriptor_bytes = 1u << 30;
    EXPECT_EQ(build_soft_font(spec).rfind("\x1B*c5D\x1B)s1073741824W", 0), 0u);
}

}  // namespace
