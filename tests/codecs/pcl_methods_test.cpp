// PCL methods 2, 3, 5 and 9: exact bytes, the method choice, bounds and round
// trips through the independent decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "driver/graphics/compress_pcl.h"
#include "tests/codecs/fixtures.h"

using namespace codectest;
using namespace morvexa;

namespace {

// Allocates the worst case PackBitsBound gives, then cuts the buffer to the returned count, so
// comparisons see only written bytes. `baseline` picks the second encoder entry point, which must
// give the same output.
Bytes Pack(const Bytes& src, bool baseline = false) {
    Bytes out(PackBitsBound(src.size()));
    const std::size_t n = baseline ? PackBitsEncodeBaseline(src, out) : PackBitsEncode(src, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

Bytes Delta(const Bytes& row, const Bytes& seed) {
    Bytes out(DeltaRowBound(row.size()));
    const std::size_t n = EncodeDeltaRow(row, seed, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

// The mono encoder takes the row XORed with its seed, next to the row itself: a zero in `x` means
// unchanged, so 5A over 00 gives 5A and 5A over 5A gives 00. The seed must be at least as long as
// the row; the exact-byte cases pass 400 bytes for rows of 50.
Bytes Mono9(const Bytes& row, const Bytes& seed) {
    Bytes x = seed;
    for (std::size_t i = 0; i < row.size(); ++i) x[i] ^= row[i];
    Bytes out(ReplacementDeltaRowBound(row.size()));
    const std::size_t n = EncodeReplacementDeltaRow(x, row, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

// The seed is taken by value, so the caller's row stays as it was whatever the encoder does with
// its own. The first byte of the result is the command count, not a command.
Bytes Rgb9(const Bytes& row, Bytes seed) {
    Bytes out(RgbReplacementDeltaRowBound(row.size()));
    const std::size_t n = EncodeRgbReplacementDeltaRow(row, seed, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

// Counts up from `from` and wraps at 256. From the default 1, up to 255 bytes are both distinct
// and non-zero, so each also differs from an all-zero seed.
Bytes Distinct(std::size_t n, std::uint8_t from = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i);
    return b;
}

// A literal's control byte is its length minus 1, a run's is 1 minus its length as a signed byte.
// 130 equal bytes give a run of 127, 1 - 127 = -126 = 82, and the 3 left are too few for a run, so
// they follow as literal 02.
TEST(PackBits, ExactBytes) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"empty", {}, {}},
        {"single byte", Hex("5A"), Hex("00 5A")},
        {"130 equal: run of 127 then literal of 3", Repeat(130, 0xAA), Hex("82 AA 02 AA AA AA")},
        {"three equal stay literal", Hex("01 01 01 02"), Hex("03 01 01 01 02")},
        {"run then single", Cat({Repeat(5, 0x07), Hex("09")}), Hex("FC 07 00 09")},
        {"run of 4", Repeat(4, 0xAA), Hex("FD AA")},
        {"run of 2 is a literal", Repeat(2, 0xAA), Hex("01 AA AA")},
        {"127 equal", Repeat(127, 0), Hex("82 00")},
        {"128 equal", Repeat(128, 0), Hex("82 00 00 00")},
        {"129 equal", Repeat(129, 0), Hex("82 00 01 00 00")},
        {"literal stops before 4 equal", Hex("01 02 03 03 03 03"), Hex("01 01 02 FD 03")},
        {"3 left after a literal stays in it", Hex("01 02 03 03 03"), Hex("04 01 02 03 03 03")},
        {"128 distinct: 127 then 1", Distinct(128), Cat({Hex("7E"), Distinct(127), Hex("00 80")})},
    };
    for (const Case& c : cases) EXPECT_EQ(Pack(c.in), c.out) << c.name;
}

// Literals of 1 to 127 bytes use controls 00 to 7E, and runs of 4 to 127 use FD down to 82. The
// five values checked here would mean a stretch of 128, a run of 2 or 3, or 80, which neither form
// reaches.
TEST(PackBits, NeverEmitsReservedControls) {
    std::mt19937 rng(7);
    for (int t = 0; t < 300; ++t) {
        const Bytes row = MakeRow(rng, static_cast<RowKind>(t % 5), 1 + t * 7);
        const Bytes enc = Pack(row);
        for (std::size_t k = 0; k < enc.size();) {
            const std::uint8_t c = enc[k];
            ASSERT_TRUE(c != 0x7F && c != 0x80 && c != 0x81 && c != 0xFE && c != 0xFF) << "control " << int(c);
            // A literal takes its control byte plus c + 1 data bytes, a run its control byte plus
            // one value.
            k += c < 0x80 ? c + 2u : 2u;
        }
    }
}

// Plain readings of the rules, a byte at a time: the fast encoders must give
// exactly their bytes.
Bytes PlainPackBits(const Bytes& p) {
    Bytes out;
    std::size_t i = 0;
    const std::size_t n = p.size();
    // The length test comes first, so the comparisons never read past the row. Fewer than four
    // equal bytes never open a run.
    auto four = [&](std::size_t k) { return k + 4 <= n && p[k] == p[k + 1] && p[k] == p[k + 2] && p[k] == p[k + 3]; };
    while (i < n) {
        // Both kinds of stretch stop at 127 bytes. What is left is judged afresh from `j`, which
        // is why 129 zeros end in a literal of 2 and not in a second run.
        const std::size_t lim = std::min(n, i + 127);
        std::size_t j = i + 1;
        if (four(i)) {
            while (j < lim && p[j] == p[i]) ++j;
            // A run of 4 gives 1 - 4 = -3, stored as FD.
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(j - i)));
            out.push_back(p[i]);
        } else {
            while (j < lim && !four(j)) ++j;
            out.push_back(static_cast<std::uint8_t>(j - i - 1));
            out.insert(out.end(), p.begin() + static_cast<long>(i), p.begin() + static_cast<long>(j));
        }
        i = j;
    }
    return out;
}

// Writes FF for each full 255 and then one byte below 255, even when that is zero: 255 gives FF
// 00, 0 gives 00. The closing byte is what ends the extension, so it can't be left out.
void PlainExtension(Bytes& out, std::size_t v) {
    for (; v >= 255; v -= 255) out.push_back(0xFF);
    out.push_back(static_cast<std::uint8_t>(v));
}

// Finds each stretch of bytes that differ from the seed, then splits it into runs and literals.
// Only the first command of a stretch carries an offset, counted from the end of the stretch
// before. Equal bytes at the row's end produce no output.
Bytes PlainMono9(const Bytes& row, const Bytes& seed) {
    Bytes out;
    const std::size_t n = row.size();
    std::size_t pos = 0, i = 0;
    while (true) {
        while (i < n && row[i] == seed[i]) ++i;
        if (i >= n) break;
        std::size_t end = i;
        while (end < n && row[end] != seed[end]) ++end;
        std::size_t offset = i - pos;
        // Bounded by the end of the stretch, not of the row: equal bytes beyond it already match
        // their seed and belong to no command.
        auto four = [&](std::size_t k) {
            return k + 4 <= end && row[k] == row[k + 1] && row[k] == row[k + 2] && row[k] == row[k + 3];
        };
        while (i < end) {
            std::size_t j = i + 1;
            if (four(i)) {
                while (j < end && row[j] == row[i]) ++j;
                const std::size_t c = j - i - 2;
                // Run command: top bit set, two bits of offset, five bits of length minus 2. A
                // field at its maximum announces an extension, so a run of 40 at offset 0 has c =
                // 38 and gives 9F, then 38 - 31 = 07, then the value.
                out.push_back(static_cast<std::uint8_t>(0x80 | std::min<std::size_t>(offset, 3) << 5 | std::min<std::size_t>(c, 31)));
                if (offset >= 3) PlainExtension(out, offset - 3);
                if (c >= 31) PlainExtension(out, c - 31);
                out.push_back(row[i]);
            } else {
                while (j < end && !four(j)) ++j;
                const std::size_t c = j - i - 1;
                // Literal command: four bits of offset and three bits of length minus 1. One byte
                // at offset 20 gives 15 << 3 = 78, then 20 - 15 = 05. The offset's extension goes
                // before the length's, in both command forms.
                out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(offset, 15) << 3 | std::min<std::size_t>(c, 7)));
                if (offset >= 15) PlainExtension(out, offset - 15);
                if (c >= 7) PlainExtension(out, c - 7);
                out.insert(out.end(), row.begin() + static_cast<long>(i), row.begin() + static_cast<long>(j));
            }
            // The next command of this stretch starts right where this one ended.
            offset = 0;
            i = j;
        }
        pos = end;
    }
    return out;
}

// Rows of stretches whose lengths sit at the rules' edges (3 and 4 equal
// bytes, 127 and 128, a run's rest of 1 to 3), at every alignment to the
// encoders' 8- and 64-byte steps.
Bytes EdgeRow(std::mt19937& rng, std::size_t n) {
    static const std::size_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 126, 127, 128, 129, 130, 131, 254, 255, 300};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLengths) - 1);
    std::uniform_int_distribution<int> value(0, 3);
    Bytes row;
    while (row.size() < n) {
        const std::size_t len = kLengths[pick(rng)];
        const int kind = value(rng);
        // Fills a stretch with zeros, FF, the low byte of its length, or fresh noise. The listed
        // lengths all have different low bytes, so two stretches of the third kind join only if
        // their lengths are equal. The last stretch is cut at the row's width.
        for (std::size_t k = 0; k < len && row.size() < n; ++k)
            row.push_back(kind == 0 ? 0 : kind == 1 ? 0xFF : kind == 2 ? static_cast<std::uint8_t>(len) : static_cast<std::uint8_t>(rng()));
    }
    return row;
}

TEST(Encoders, EqualThePlainReadingOfTheRules) {
    std::mt19937 rng(99);
    for (std::size_t n : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 200, 586, 1048, 2600, 5000, 40000}) {
        for (int t = 0; t < 12; ++t) {
            const Bytes row = t < 6 ? EdgeRow(rng, n) : MakeRow(rng, static_cast<RowKind>(t % 5), n);
            // A zero seed leaves long changed stretches, which exercises the length extensions. A
            // perturbed copy of the row leaves short changes far apart, which exercises the
            // offsets.
            const Bytes seed = t % 3 == 0 ? Bytes(n, 0) : Perturb(rng, row, 3 + t);
            const Bytes packed = PlainPackBits(row);
            ASSERT_EQ(Pack(row), packed) << "width " << n << ", row " << t;
            ASSERT_EQ(Pack(row, true), packed) << "baseline path, width " << n << ", row " << t;
            ASSERT_EQ(Mono9(row, seed), PlainMono9(row, seed)) << "width " << n << ", row " << t;
        }
    }
}

// The control byte holds length minus 1 in its top three bits and the offset in the lower five, so
// a command replaces at most 8 bytes. Nine bytes at 40 give 7 << 5 | 31 = FF, extension 40 - 31 =
// 09 and 8 bytes, then 00 for the ninth. Offset 286 leaves 255 after the field, hence FF 00.
TEST(DeltaRow, ExactBytes) {
    const Bytes seed(400, 0);
    struct Case {
        const char* name;
        Bytes row;
        Bytes out;
    } cases[] = {
        {"unchanged row gives nothing", Bytes(60, 0), {}},
        {"nine at 40: 8 then 1", Changed(60, 40, Distinct(9)), Cat({Hex("FF 09"), Distinct(8), Hex("00 09")})},
        {"offset 30 fits the field", Changed(60, 30, Hex("77")), Hex("1E 77")},
        {"offset 31 needs a 00 extension", Changed(60, 31, Hex("77")), Hex("1F 00 77")},
        {"offset 286", Changed(300, 286, Hex("77")), Hex("1F FF 00 77")},
        {"offset 285", Changed(300, 285, Hex("77")), Hex("1F FE 77")},
        {"offset counts from the previous end", Changed(10, 0, Hex("11 00 22")), Hex("00 11 01 22")},
        {"last byte only", Changed(5, 4, Hex("33")), Hex("04 33")},
    };
    for (const Case& c : cases) EXPECT_EQ(Delta(c.row, seed), c.out) << c.name;
}

// The cases sit on both sides of each field's limit: offset 15 and length 8 for literals, offset 3
// and length 33 for runs. Each of these just fills its field, so an extension of 00 must follow.
TEST(ReplacementDelta, MonoExactBytes) {
    const Bytes seed(400, 0);
    struct Case {
        const char* name;
        Bytes row;
        Bytes out;
    } cases[] = {
        {"unchanged row gives nothing", Bytes(50, 0), {}},
        {"one change at 20", Changed(50, 20, Hex("5A")), Hex("78 05 5A")},
        {"run of 40 at 0", Changed(50, 0, Repeat(40, 0x3C)), Hex("9F 07 3C")},
        {"literal at offset 15 needs 00", Changed(50, 15, Hex("5A")), Hex("78 00 5A")},
        {"literal at offset 14", Changed(50, 14, Hex("5A")), Hex("70 5A")},
        {"literal of 7", Changed(50, 0, Distinct(7)), Cat({Hex("06"), Distinct(7)})},
        {"literal of 8 needs 00", Changed(50, 0, Distinct(8)), Cat({Hex("07 00"), Distinct(8)})},
        {"run at offset 2", Changed(50, 2, Repeat(4, 9)), Hex("C2 09")},
        {"run at offset 3 needs 00", Changed(50, 3, Repeat(4, 9)), Hex("E2 00 09")},
        {"run of 33 needs 00", Changed(50, 0, Repeat(33, 9)), Hex("9F 00 09")},
        {"three equal stay literal", Changed(50, 0, Repeat(3, 9)), Hex("02 09 09 09")},
        {"run then literal, offset only on the first",
         Changed(50, 1, Hex("04 04 04 04 06")), Hex("A2 04 00 06")},
        {"offset after the previous stretch", Changed(50, 0, Hex("01 00 00 02")), Hex("00 01 10 02")},
        {"long offset 15 + 255 + 5", Changed(300, 275, Hex("5A")), Hex("78 FF 05 5A")},
    };
    for (const Case& c : cases) EXPECT_EQ(Mono9(c.row, seed), c.out) << c.name;
}

TEST(ReplacementDelta, RgbCountsCommandsAndRunsPairs) {
    const Bytes seed(64, 0);
    // An empty row gives the marker FF alone, while an unchanged row gives a count of zero
    // commands.
    EXPECT_EQ(Rgb9({}, {}), Hex("FF"));
    EXPECT_EQ(Rgb9(Bytes(12, 0), seed), Hex("00"));
    // Pairs are runs in 24-bit rows; the single byte between them a literal.
    EXPECT_EQ(Rgb9(Changed(12, 0, Hex("AA AA 01 BB BB")), seed), Hex("03 80 AA 00 01 80 BB"));
    // Offset 8 fits the four-bit field of a literal: 8 << 3 = 40.
    EXPECT_EQ(Rgb9(Changed(12, 20 - 12, Hex("AA")), seed), Hex("01 40 AA"));
}

TEST(ReplacementDelta, RgbStopsAt254Commands) {
    // 400 separate changes: 253 commands, then the rest of the row as one literal.
    const std::size_t n = 3 * 400;
    Bytes row(n, 0);
    // Two unchanged bytes separate neighbouring changes, so no two share a command. The `| 1`
    // keeps the value non-zero after the cast, also at i = 256; a zero would match the seed and
    // drop a change.
    for (std::size_t i = 0; i < 400; ++i) row[3 * i + 1] = static_cast<std::uint8_t>(i | 1);
    const Bytes seed(n, 0);
    const Bytes out = Rgb9(row, seed);
    ASSERT_EQ(out[0], 254);
    Bytes decoded(n, 0);
    // The count byte is taken off the data and passed on its own, so the decoder must rebuild the
    // row from exactly that many commands.
    EXPECT_TRUE(DecodeReplacementDelta(Bytes(out.begin() + 1, out.end()), decoded, out[0]));
    EXPECT_EQ(decoded, row);
}

// A count must be above q, not equal to it: 5 qualifies, 4 does not. With 9 allowed, either count
// is enough for method 9. Below that, seed matches win over repeats, so {3, 5, 5} gives 3 and {3,
// 4, 5} gives 2. At highest 2 the seed matches no longer matter, even when all 16 bytes match.
TEST(ChooseRowMethod, ThresholdsAndXoredSeed) {
    // 16 bytes, q = 4. `same` bytes equal their seed, `rep` equal their left
    // neighbour (built so the two counts are independent).
    struct Case {
        int highest;
        int same;
        int rep;
        int method;
    } cases[] = {
        {9, 5, 0, 9}, {9, 4, 0, 0}, {9, 0, 5, 9}, {9, 0, 4, 0},
        {3, 5, 5, 3}, {3, 4, 4, 0}, {3, 4, 5, 2}, {3, 0, 4, 0}, {8, 6, 6, 3},
        {2, 16, 4, 0}, {2, 16, 5, 2}, {0, 0, 9, 2},
    };
    for (const Case& c : cases) {
        // Repeats at the row start, seed matches at the row end.
        Bytes row(16);
        // Rises by 3 up to 61 without wrapping, so no byte equals its left neighbour until the
        // next loop makes exactly `rep` of them do so.
        for (int i = 0; i < 16; ++i) row[i] = static_cast<std::uint8_t>(0x10 + 3 * i);
        for (int i = 1; i <= c.rep; ++i) row[i] = row[0];
        Bytes seed(16);
        // Flipping the top bit makes every seed byte differ from the finished row; the next loop
        // then restores exactly `same` matches. The row must be complete before this.
        for (int i = 0; i < 16; ++i) seed[i] = static_cast<std::uint8_t>(row[i] ^ 0x80);
        for (int i = 0; i < c.same; ++i) seed[15 - i] = row[15 - i];
        const Bytes before = seed;
        EXPECT_EQ(ChooseRowMethod(row, seed, c.highest), c.method)
            << "highest " << c.highest << " same " << c.same << " rep " << c.rep;
        // Whatever method is chosen, the seed comes back XORed in place with the row. That is the
        // form EncodeReplacementDeltaRow takes as its first argument.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(seed[i], before[i] ^ row[i]);
    }
}

TEST(Encoders, RefuseOutputBelowTheBound) {
    const Bytes row = Distinct(200);
    Bytes seed(200, 0);
    Bytes small(PackBitsBound(200) - 1, 0xCC);
    EXPECT_EQ(PackBitsEncode(row, small), kNoRoom);
    small.assign(DeltaRowBound(200) - 1, 0xCC);
    EXPECT_EQ(EncodeDeltaRow(row, seed, small), kNoRoom);
    small.assign(ReplacementDeltaRowBound(200) - 1, 0xCC);
    // With an all-zero seed the XORed row is the row itself, so it serves as both arguments.
    EXPECT_EQ(EncodeReplacementDeltaRow(row, row, small), kNoRoom);
    small.assign(RgbReplacementDeltaRowBound(200) - 1, 0xCC);
    EXPECT_EQ(EncodeRgbReplacementDeltaRow(row, seed, small), kNoRoom);
    // A refusal writes nothing, not even a partial command.
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xCC; }));
}

// Adversarial rows for the bounds: every pattern that makes a command cost
// more than its bytes.
std::vector<Bytes> WorstRows(std::size_t n) {
    std::vector<Bytes> rows;
    Bytes r(n);
    // The step 37 is odd, so values repeat only after 256 bytes and neighbours always differ.
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(i * 37 + 1);
    rows.push_back(r);                                                    // all different
    rows.push_back(Bytes(n, 0xFF));                                       // all equal
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 2) ? 0 : 0x55;       // alternate with white
    rows.push_back(r);
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 9 == 8) ? 0 : static_cast<std::uint8_t>(i | 1);
    rows.push_back(r);                                                    // 8 changed, 1 same
    // For 24-bit rows a pair is already a run: 80 77 for two bytes and 00 plus the value for the
    // single one, so 4 bytes out for 3 in.
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 3 == 2) ? static_cast<std::uint8_t>(i | 1) : 0x77;
    rows.push_back(r);                                                    // pair, single, pair, ...
    // Offset 15 just fills the literal's field, so each lone change costs three bytes: 78 00 42.
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 16 == 15) ? 0x42 : 0;
    rows.push_back(r);                                                    // offsets at 15
    // The same edge for method 3, whose offset field is full at 31: 1F 00 42.
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 32 == 31) ? 0x42 : 0;
    rows.push_back(r);                                                    // offsets at 31
    for (std::size_t i = 0; i < n; ++i) r[i] = (i % 5 < 4) ? 0x66 : static_cast<std::uint8_t>(i | 1);
    rows.push_back(r);                                                    // run 4, single
    return rows;
}

// Each width gets the worst rows over a white seed, then for every row kind a near copy of the
// seed, an unrelated row and the seed itself, which leaves nothing to encode.
TEST(Encoders, RoundTripWithinBounds) {
    std::mt19937 rng(2024);
    std::vector<std::size_t> widths = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 127, 128, 129, 255, 256, 586, 1048, 4096};
    for (std::size_t n : widths) {
        std::vector<std::pair<Bytes, Bytes>> pairs;  // (row, seed)
        for (const Bytes& w : WorstRows(n)) pairs.push_back({w, Bytes(n, 0)});
        for (int kind = 0; kind < 5; ++kind) {
            const Bytes seed = MakeRow(rng, static_cast<RowKind>(kind), n);
            pairs.push_back({Perturb(rng, seed, 10), seed});
            pairs.push_back({MakeRow(rng, static_cast<RowKind>(kind), n), seed});
            pairs.push_back({seed, seed});
        }
        for (const auto& [row, seed] : pairs) {
            Bytes decoded;
            const Bytes p = Pack(row);
            ASSERT_LE(p.size(), PackBitsBound(n));
            ASSERT_TRUE(DecodePackBits(p, n, decoded));
            ASSERT_EQ(decoded, row) << "method 2, width " << n;

            const Bytes d = Delta(row, seed);
            ASSERT_LE(d.size(), DeltaRowBound(n));
            // The delta decoders patch a row in place, so the buffer must start as the seed.
            // PackBits needs no seed and gets the width instead.
            decoded = seed;
            ASSERT_TRUE(DecodeDeltaRow(d, decoded));
            ASSERT_EQ(decoded, row) << "method 3, width " << n;

            const Bytes m = Mono9(row, seed);
            ASSERT_LE(m.size(), ReplacementDeltaRowBound(n));
            decoded = seed;
            ASSERT_TRUE(DecodeReplacementDelta(m, decoded));
            ASSERT_EQ(decoded, row) << "mono method 9, width " << n;

            const Bytes c = Rgb9(row, seed);
            ASSERT_LE(c.size(), RgbReplacementDeltaRowBound(n));
            // A row of width 0 is only the marker FF, which is not a command count.
            if (n == 0) continue;
            ASSERT_LE(c[0], 254);
            decoded = seed;
            ASSERT_TRUE(DecodeReplacementDelta(Bytes(c.begin() + 1, c.end()), decoded, c[0]));
            ASSERT_EQ(decoded, row) << "24-bit method 9, width " << n;
        }
    }
}

TEST(Encoders, WholeColourRowsAtMaximumWidth) {
    // 24-bit rows of a 32,767-pixel band and of a 600-dpi A4 row.
    std::mt19937 rng(5);
    // The larger row has 98,301 bytes, more than 16 bits can count. At 3 percent even the smaller
    // one has about 420 changes, so the limit of 254 commands comes into play.
    for (std::size_t n : {std::size_t{3 * 4676}, std::size_t{3 * 32767}}) {
        const Bytes seed = MakeRow(rng, RowKind::Runs, n);
        const Bytes row = Perturb(rng, seed, 3);
        Bytes decoded = seed;
        const Bytes c = Rgb9(row, seed);
        ASSERT_TRUE(DecodeReplacementDelta(Bytes(c.begin() + 1, c.end()), decoded, c[0]));
        EXPECT_EQ(decoded, row);
        decoded = seed;
        ASSERT_TRUE(DecodeDeltaRow(Delta(row, seed), decoded));
        EXPECT_EQ(decoded, row);
    }
}

// Method 5 blocks decoded record by record, each row the seed of the next.
bool DecodeAdaptive(const Bytes& block, std::size_t rowBytes, Bytes& seed, std::vector<Bytes>& rows) {
    for (std::size_t k = 0; k < block.size();) {
        // Each record starts with a type byte and a 16-bit big-endian length.
        if (k + 3 > block.size()) return false;
        const std::uint8_t type = block[k];
        const std::size_t len = static_cast<std::size_t>(block[k + 1] << 8 | block[k + 2]);
        k += 3;
        // Here the length counts white rows and no data follows, so it must be handled before the
        // check against the block's end. White rows also turn the seed white for the next delta.
        if (type == 4) {
            for (std::size_t i = 0; i < len; ++i) rows.push_back(Bytes(rowBytes, 0));
            seed.assign(rowBytes, 0);
            continue;
        }
        if (k + len > block.size()) return false;
        const Bytes data(block.begin() + static_cast<long>(k), block.begin() + static_cast<long>(k + len));
        k += len;
        Bytes row;
        if (type == 0) {
            if (len > rowBytes) return false;
            // A raw record may stop at the row's last mark; the rest of the row is white.
            row = data;
            row.resize(rowBytes, 0);
        } else if (type == 2) {
            if (!DecodePackBits(data, rowBytes, row)) return false;
        } else if (type == 3) {
            row = seed;
            if (!DecodeDeltaRow(data, row)) return false;
        } else {
            return false;
        }
        rows.push_back(row);
        // The seed is the whole decoded row, padding included, and the reference carries it into
        // the next block.
        seed = row;
    }
    return true;
}

TEST(Adaptive, BlocksDecodeToTheRowsAndSeedsNeverDrift) {
    const std::size_t width = 300;
    std::mt19937 rng(11);
    std::vector<Bytes> band;
    Bytes prev = MakeRow(rng, RowKind::Dense, width);
    for (int y = 0; y < 400; ++y) {
        Bytes row;
        switch (y % 10) {
            case 3: case 4: row.assign(width, 0); break;                       // white rows
            // Clearing the tail tests that the old bytes beyond the shorter row's end do not
            // survive in either seed.
            case 6: row = prev; std::fill(row.begin() + 120, row.end(), 0); break;  // long, then a shorter similar row
            case 8: row = MakeRow(rng, RowKind::Random, width); break;
            default: row = Perturb(rng, prev, 4); break;
        }
        band.push_back(row);
        // After white rows the next row still resembles the last marked one, although the seed is
        // white by then.
        if (row != Bytes(width, 0)) prev = row;
    }
    Bytes buffer(2000);  // small blocks, so the block is sent many times
    Bytes seed(width);
    AdaptiveBlock block{buffer, seed};
    AdaptiveBlockBegin(block);
    std::vector<Bytes> decoded;
    // Kept by the decoder alone and carried over every send, so any difference from the encoder's
    // own seed shows up as a wrong row.
    Bytes printerSeed(width, 0);
    int sends = 0;
    bool sawDelta = false;
    auto send = [&] {
        const Bytes bytes(buffer.begin(), buffer.begin() + static_cast<long>(block.length));
        for (std::size_t k = 0; k < bytes.size();) {
            sawDelta |= bytes[k] == kAdaptiveDelta;
            // The length of a white record counts rows, so only its three header bytes are
            // skipped.
            k += bytes[k] == kAdaptiveWhite ? 3 : 3 + (bytes[k + 1] << 8 | bytes[k + 2]);
        }
        ASSERT_TRUE(DecodeAdaptive(bytes, width, printerSeed, decoded));
        ++sends;
        AdaptiveBlockBegin(block);
    };
    // Consecutive white rows are only counted here and go out as one record before the next marked
    // row, which keeps the band in order.
    std::uint32_t whites = 0;
    for (const Bytes& row : band) {
        const std::size_t trimmed = TrimLength(row);
        if (trimmed == 0) {
            ++whites;
            continue;
        }
        if (whites) {
            if (!AdaptiveAppendWhiteRows(block, whites)) {
                send();
                ASSERT_TRUE(AdaptiveAppendWhiteRows(block, whites));
            }
            whites = 0;
        }
        // A refused append leaves the block as it was, so the same row can be offered again after
        // sending and must then fit the empty block.
        if (!AdaptiveAppendRow(block, row, trimmed)) {
            send();
            ASSERT_TRUE(AdaptiveAppendRow(block, row, trimmed));
        }
        if (AdaptiveBlockShouldSend(block, trimmed)) send();
    }
    // The loop writes white rows only when a marked row follows, so a count left over at the
    // band's end goes out here.
    if (whites) {
        ASSERT_TRUE(AdaptiveAppendWhiteRows(block, whites));
    }
    send();
    EXPECT_GT(sends, 5);
    EXPECT_TRUE(sawDelta);
    ASSERT_EQ(decoded.size(), band.size());
    for (std::size_t y = 0; y < band.size(); ++y) ASSERT_EQ(decoded[y], band[y]) << "row " << y;
}

TEST(Adaptive, RecordLayoutAndFlushRule) {
    Bytes buffer(kAdaptiveBlockBytes);
    Bytes seed(16);
    AdaptiveBlock block{buffer, seed};
    AdaptiveBlockBegin(block);
    ASSERT_TRUE(AdaptiveAppendWhiteRows(block, 0x1234));
    // Seven of the ten bytes equal their left neighbour and none matches the white seed, so
    // PackBits is expected. Its data is 5 bytes: 1 - 8 = F9 with AA, then 01 with the last two.
    const Bytes row = Cat({Repeat(8, 0xAA), Hex("01 02")});
    ASSERT_TRUE(AdaptiveAppendRow(block, row, row.size()));
    // White rows, then the row as PackBits with a big-endian length.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(block.length)),
              Hex("04 12 34 02 00 05 F9 AA 01 01 02"));
    // The same row again: all bytes equal their seed, a delta record of nothing.
    const std::size_t before = block.length;
    ASSERT_TRUE(AdaptiveAppendRow(block, row, row.size()));
    EXPECT_EQ(Bytes(buffer.begin() + static_cast<long>(before), buffer.begin() + static_cast<long>(block.length)),
              Hex("03 00 00"));
    // Leaves 15 bytes free: enough to go on after a row of 9 trimmed bytes, but not after one of
    // 10.
    block.length = kAdaptiveBlockBytes + 1 - 16;
    EXPECT_TRUE(AdaptiveBlockShouldSend(block, 10));
    EXPECT_FALSE(AdaptiveBlockShouldSend(block, 9));
    // A record that might not fit is refused whole.
    block.length = kAdaptiveBlockBytes - 5;
    const Bytes seedBefore = seed;
    // The row equals its seed and would need only the 3 bytes of an empty delta record, yet 5 free
    // bytes are not enough: room is judged before encoding, not by the final size. Length and seed
    // must stay unchanged so that the caller can send and retry.
    EXPECT_FALSE(AdaptiveAppendRow(block, row, row.size()));
    EXPECT_EQ(block.length, kAdaptiveBlockBytes - 5);
    EXPECT_EQ(seed, seedBefore);
}

}  // namespace
