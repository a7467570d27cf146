// Seeded mutation loops over the download readers: soft-font download files
// (flipped bits, huge and negative numbers, commands put in or cut out, cut
// files) and TrueType files (table bytes, table lengths cut in the
// directory). Under the sanitizer build any read or write outside a buffer
// fails the run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/font_download/fuzz_rig.h"
#include "tests/support/font_files.h"
#include "tests/support/pcl_softfont.h"

namespace morvexa {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> SoftFontSeeds() {
    using kit::test::SoftFontGlyph;
    kit::test::SoftFontSpec scalable;
    scalable.descriptor_size = 80;
    scalable.last_code = 300;
    scalable.glyphs = kit::test::rectangle_glyphs('A', 'H', 12);
    scalable.block_bytes = 7;
    // Compounds that strain the part walk: 'x' is plain, 'y' nests 'x' and names code 299, which
    // is within last_code but too big for a one-byte character code, and 'z' names itself, so a
    // reader that followed parts without a limit would never finish.
    for (auto [code, parts] : {std::pair<int, std::vector<std::uint16_t>>{'x', {'A', 'B'}},
                               {'y', {'x', 'C', 299}},
                               {'z', {'y', 'z'}}}) {
        SoftFontGlyph g;
        g.code = static_cast<std::uint8_t>(code);
        g.components = parts;
        scalable.glyphs.push_back(g);
    }
    kit::test::SoftFontSpec shortDescriptor;
    shortDescriptor.descriptor_size = 30;
    shortDescriptor.glyphs = kit::test::rectangle_glyphs('0', '9', 10);
    shortDescriptor.junk = "\x1B*p100X\x1B(8U";
    return {AsBytes(kit::test::build_soft_font(scalable)), AsBytes(kit::test::build_soft_font(shortDescriptor))};
}

TEST(DownloadFuzz, MutatedDownloadFilesAreSentOrRefusedSafely) {
    const std::vector<Bytes> seeds = SoftFontSeeds();
    fuzz::DownloadRig rig;
    // The seed is fixed and the standard defines this generator's sequence, so a rerun of the same
    // build makes the same mutations and a failing round comes back.
    std::mt19937 rng(26);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    // Values at the edges of a byte and of 16 bits, one too big for 64 bits, a negative one and a
    // fraction.
    static const char* const kNumbers[] = {"0", "3", "65", "255", "256", "500", "32767", "65535", "99999999999999999999", "-5", "1.5"};
    // The first three stop before their number, which case 3 adds with a final letter; the others
    // are already whole. "\x1B" "E" is split because E is a hex digit and would be read as part of
    // the escape.
    static const char* const kCommands[] = {"\x1B*c", "\x1B(s", "\x1B)s", "\x1B*c2F", "\x1B" "E", "\x1B&f0S", "\x1B(s4W"};
    int sent = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes f = seeds[pick(seeds.size())];
        const int edits = 1 + static_cast<int>(pick(4));
        // An earlier edit may have emptied the file, and the cases that index f need at least one
        // byte.
        for (int k = 0; k < edits && !f.empty(); ++k) {
            switch (pick(6)) {
            case 0: f[pick(f.size())] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
            case 1: f[pick(f.size())] = static_cast<std::uint8_t>(rng()); break;
            case 2: {
                // A number where the file has digits.
                std::size_t at = pick(f.size());
                while (at < f.size() && !(f[at] >= '0' && f[at] <= '9')) ++at;
                std::size_t end = at;
                while (end < f.size() && f[end] >= '0' && f[end] <= '9') ++end;
                const std::string n = kNumbers[pick(std::size(kNumbers))];
                // Replaces the digits from at to end. A pick that lands inside a number changes
                // only its tail: on the 4 of "64", "500" gives "6500". With no digit ahead, at
                // equals the size and the number is appended.
                if (at < f.size()) f.erase(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(end));
                f.insert(f.begin() + static_cast<long>(std::min(at, f.size())), n.begin(), n.end());
                break;
            }
            case 3: {
                // For example ESC ( s, 32767 and W announce far more data than the file may still
                // hold.
                const std::string c = std::string(kCommands[pick(std::size(kCommands))]) + kNumbers[pick(std::size(kNumbers))] +
                                      "EWD"[pick(3)];
                f.insert(f.begin() + static_cast<long>(pick(f.size() + 1)), c.begin(), c.end());
                break;
            }
            case 4: f.resize(pick(f.size() + 1)); break;
            case 5: {
                const std::size_t at = pick(f.size());
                // Removes 1 to 40 bytes, fewer at the end of the file.
                f.erase(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(std::min(f.size(), at + 1 + pick(40))));
                break;
            }
            }
        }
        sent += rig.soft_font(f.data(), f.size());
    }
    // The loop must have reached the character copies, not only the refusals.
    EXPECT_GT(sent, 1000);
}

Bytes TrueTypeSeed(bool longLoca, bool symbol) {
    kit::test::SfntSpec s = kit::test::rect_font_spec(fuzz::DownloadRig::kFace);
    s.long_loca = longLoca;
    s.symbol = symbol;
    if (symbol) {
        // Moves the codes to the range symbol fonts use, so 0x41 becomes 0xF041; the reference
        // makes the change in the spec itself.
        for (auto& [code, glyph] : s.cmap) code += 0xF000;
    }
    // Composites, one of them nested.
    s.glyphs.push_back(kit::test::sfnt_composite(700, {{2, 0, 0}, {3, 300, 0}}));
    s.glyphs.push_back(kit::test::sfnt_composite(900, {{28, 0, 0}, {4, 500, 100}}));
    // 28 and 29 are the indexes of the two composites just appended, which holds only while
    // rect_font_spec supplies exactly 28 glyphs. The second composite uses glyph 28, the first
    // one, as a part.
    s.cmap.push_back({symbol ? 0xF061u : 0x61u, 28});
    s.cmap.push_back({symbol ? 0xF062u : 0x62u, 29});
    kit::test::SfntPclt pclt;
    pclt.font_number = 1234;
    pclt.symbol_set = 277;
    s.pclt = pclt;
    return AsBytes(kit::test::make_sfnt(s));
}

TEST(DownloadFuzz, MutatedTrueTypeTablesAreMeasuredAndSentSafely) {
    const std::vector<Bytes> seeds = {TrueTypeSeed(false, false), TrueTypeSeed(true, false), TrueTypeSeed(false, true)};
    fuzz::DownloadRig rig;
    ASSERT_TRUE(rig.truetype(seeds[0].data(), seeds[0].size()));  // the seed itself goes as an outline font
    std::mt19937 rng(27);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    static const char* const kTables[] = {"cmap", "hmtx", "hhea", "head", "maxp", "loca", "glyf", "name", "OS/2", "PCLT", "cvt ", "prep"};
    static const std::uint16_t kNasty[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    int headers = 0;
#ifdef KIT_SANITIZE
    const int rounds = 60;  // each round reads the font file many times over
#else
    const int rounds = 250;
#endif
    for (int round = 0; round < rounds; ++round) {
        Bytes f = seeds[pick(seeds.size())];
        // A copy taken before the edits, so table ranges still come from the seed's directory
        // after case 3 has shortened a length in f.
        const std::string view(f.begin(), f.end());
        const int edits = 1 + static_cast<int>(pick(3));
        for (int k = 0; k < edits; ++k) {
            const auto [offset, length] = kit::test::sfnt_table_range(view, kTables[pick(std::size(kTables))]);
            // Without a length there is no byte of this table to change; the edit is dropped but
            // still counts.
            if (length == 0 || offset + length > f.size()) continue;
            const std::size_t at = offset + pick(length);
            switch (pick(4)) {
            case 0: f[at] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
            case 1: f[at] = static_cast<std::uint8_t>(rng()); break;
            case 2:
                if (at + 1 < offset + length) {
                    const std::uint16_t v = kNasty[pick(std::size(kNasty))];
                    f[at] = static_cast<std::uint8_t>(v >> 8);
                    f[at + 1] = static_cast<std::uint8_t>(v);
                }
                break;
            case 3: {
                // The directory says the table is shorter than it is.
                const unsigned tables = static_cast<unsigned>(f[4] << 8 | f[5]);
                // An sfnt directory starts at byte 12 with 16 bytes per table, the length in the
                // last four: entry 2 has it at 12 + 32 + 12 = 56. This table is picked apart from
                // the one above.
                const std::size_t e = 12 + 16 * pick(tables) + 12;
                if (e + 4 <= f.size()) {
                    const std::uint32_t had = static_cast<std::uint32_t>(f[e] << 24 | f[e + 1] << 16 | f[e + 2] << 8 | f[e + 3]);
                    // From 0 to the present length, so a repeated cut never makes a table longer.
                    const std::uint32_t cut = static_cast<std::uint32_t>(pick(had + 1));
                    for (int b = 0; b < 4; ++b) f[e + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(cut >> (24 - 8 * b));
                }
                break;
            }
            }
        }
        headers += rig.truetype(f.data(), f.size()) ? 1 : 0;
    }
    // Over 50 of 250 rounds, or 12 of 60, must still build an outline header; otherwise the loop
    // would mostly exercise early refusals.
    EXPECT_GT(headers, rounds / 5);
}

}  // namespace
}  // namespace morvexa
