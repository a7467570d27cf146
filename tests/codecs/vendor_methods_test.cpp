// The printer's own methods: the word codec, the block headers, the plane
// codecs A and B, the ink planes, method 1025 and the set-bit lister.
#include <gtest/gtest.h>

#include <random>

#include "driver/graphics/compress_vendor.h"
#include "tests/codecs/fixtures.h"

using namespace codectest;
using namespace morvexa;

namespace {

Bytes Words(std::size_t n, std::uint8_t b0, std::uint8_t b1) {
    Bytes r;
    for (std::size_t i = 0; i < n; ++i) {
        r.push_back(b0);
        r.push_back(b1);
    }
    return r;
}

// Multiplying by 7 walks through 256 different low bytes before repeating, and the high byte steps
// up every 256 words. Neighbouring words therefore always differ, so with no seed a row of these
// leaves the encoder nothing but literals.
Bytes DistinctWords(std::size_t n) {
    Bytes r;
    for (std::size_t i = 0; i < n; ++i) {
        r.push_back(static_cast<std::uint8_t>(0x10 + (i >> 8)));
        r.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    }
    return r;
}

// Codes one row into a buffer of exactly WordRowBound bytes and trims it to the length used. A
// null seed means there is no previous row to copy from. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Bytes CodeWords(const Bytes& row, const Bytes* seed) {
    Bytes out(WordRowBound(row.size()));
    const std::size_t n = EncodeWordRow(row.data(), row.size(), seed ? seed->data() : nullptr, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

// The first byte selects the token. Below 80h is a literal with its count shifted left by four, so
// one word is 00 10. 80h holds a 13-bit count and then the word. A0h holds a repeated nibble and a
// 9-bit count: 300 words of 7777 give A0h + (7 << 1) + 1 = AF, then 2C. C0h holds a count up to 31
// and a repeated byte. E0h copies from the seed with a 13-bit count.
TEST(WordCodec, ExactBytes) {
    const Bytes seed40 = DistinctWords(40);
    const Bytes seedOne = Hex("12 34");
    struct Case {
        const char* name;
        Bytes row;
        const Bytes* seed;
        Bytes out;
    } cases[] = {
        {"row equal to its seed", seed40, &seed40, Hex("E0 28")},
        {"40 zero words", Words(40, 0, 0), nullptr, Hex("A0 28")},
        {"20 words 12 34", Words(20, 0x12, 0x34), nullptr, Hex("80 14 12 34")},
        {"3 words 5555", Words(3, 0x55, 0x55), nullptr, Hex("C3 55")},
        {"last single word", Hex("12 34"), nullptr, Hex("00 10 12 34")},
        {"last single word of equal bytes", Hex("33 33"), nullptr, Hex("C1 33")},
        {"last single word equal to its seed", Hex("12 34"), &seedOne, Hex("E0 01")},
        {"last single word against a different seed", Hex("12 34"), &seed40, Hex("00 10 12 34")},
        {"300 words 7777", Words(300, 0x77, 0x77), nullptr, Hex("AF 2C")},
        {"run then a single word", Cat({Words(3, 0x55, 0x55), Hex("12 34")}), nullptr, Hex("C3 55 00 10 12 34")},
        {"literal until three equal words", Cat({Hex("12 34 56 78"), Words(3, 0x99, 0x99)}), nullptr,
         Hex("00 20 12 34 56 78 C3 99")},
        {"two equal words inside a literal stay", Hex("12 34 56 78 56 78 9A BC"), nullptr,
         Hex("00 40 12 34 56 78 56 78 9A BC")},
        {"9,000 equal words split", Words(9000, 0x12, 0x34), nullptr, Hex("9F FF 12 34 83 29 12 34")},
        {"600 zero words take the 80h form", Words(600, 0, 0), nullptr, Hex("82 58 00 00")},
        {"32 words 1111 take the A0h form", Words(32, 0x11, 0x11), nullptr, Hex("A2 20")},
        {"31 words 1111 take the C0h form", Words(31, 0x11, 0x11), nullptr, Hex("DF 11")},
    };
    // The last cases sit on the limits of the forms. 31 is the largest count C0h can hold, 600
    // words exceed the 511 of the A0h form, and 9,000 words split into 8,191 (9F FF) and 809 (83
    // 29).
    for (const Case& c : cases) EXPECT_EQ(CodeWords(c.row, c.seed), c.out) << c.name;

    // Every word here is the same and also equals the seed, so a run and a seed copy would both
    // fit. The copy must win: it takes four bytes for 8,191 + 809 words, where two run tokens
    // would take eight.
    const Bytes seed9000 = Words(9000, 0x12, 0x35);
    EXPECT_EQ(CodeWords(seed9000, &seed9000), Hex("FF FF E3 29"));
    const Bytes lit = CodeWords(DistinctWords(2100), nullptr);
    // A literal count has 11 bits, so 2,100 words split into 2,047 and 53. The heads are 2047 << 4
    // = 7F F0 and 53 << 4 = 03 50, each followed by its words.
    ASSERT_EQ(lit.size(), 2 + 2 * 2047 + 2 + 2 * 53u);
    EXPECT_EQ(lit[0], 0x7F);
    EXPECT_EQ(lit[1], 0xF0);
    EXPECT_EQ(lit[2 + 2 * 2047], 0x03);
    EXPECT_EQ(lit[3 + 2 * 2047], 0x50);
}

// The bytes a row is coded as, from bit positions: row bit b lands on coded
// bit 8 * lead + shift + b (shift 8 counts as 0).
Bytes Prepared(const Bytes& row, int shift, int lead, std::size_t coded) {
    // A slow model that moves one bit at a time, so that it shares no byte-shifting shortcuts with
    // the encoder it is compared against. Bits that receive no row bit stay zero.
    Bytes out(coded, 0);
    const long s = (shift == 8) ? 0 : shift;
    for (std::size_t b = 0; b < 8 * row.size(); ++b) {
        if (!((row[b / 8] >> (7 - b % 8)) & 1)) continue;
        // With shift 3 and lead 1, row bit 0 goes to 8 + 3 + 0 = 11, which is mask 10h of byte 1.
        // With lead -1 and the same shift, bits 0 to 4 get negative positions and are dropped, as
        // are bits past the coded length.
        const long pos = 8L * lead + s + static_cast<long>(b);
        if (pos >= 0 && pos < static_cast<long>(8 * coded)) out[pos / 8] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
    }
    return out;
}

// Token kinds by first byte, for checks on a row's coded form.
bool HasSeedCopy(const Bytes& d, std::size_t words) {
    // Walks the tokens by their lengths, because a payload byte of E0h or more inside a literal
    // must not be taken for a seed copy. It stops once the row's word count is reached.
    std::size_t k = 0;
    std::size_t decoded = 0;
    while (decoded < words && k + 2 <= d.size()) {
        const std::uint8_t b0 = d[k];
        if (b0 >= 0xE0) return true;
        std::size_t n;
        if (b0 < 0x80) {
            // The head 00 20 gives 2 words, so the next token starts 2 + 4 = 6 bytes further on.
            n = static_cast<std::size_t>((b0 << 8 | d[k + 1]) >> 4);
            k += 2 + 2 * n;
        } else if (b0 < 0xA0) {
            n = static_cast<std::size_t>((b0 - 0x80) << 8 | d[k + 1]);
            k += 4;
        } else if (b0 < 0xC0) {
            // Bit 0 of the head is bit 8 of the count, while the bits above it carry the repeated
            // nibble. AF 2C therefore yields 256 + 44 = 300 words.
            n = static_cast<std::size_t>((b0 & 1) << 8 | d[k + 1]);
            k += 2;
        } else {
            n = b0 - 0xC0u;
            k += 2;
        }
        decoded += n;
    }
    return false;
}

// Each block of twelve rows goes through one WordStream and is decoded the way a printer would do
// it, with the previously decoded row as seed. An error in the seed the encoder keeps would show
// up as a wrong row later in the block.
TEST(WordCodec, BlocksRoundTripOverShiftsAndLeadingZeros) {
    std::mt19937 rng(99);
    for (int shift = 0; shift <= 8; ++shift) {
        for (int lead = -1; lead <= 3; ++lead) {
            // A lead of -1 relies on a shift of 1 to 7 to carry the first byte's low bits into the
            // next coded byte. At shift 0 the framing below would also turn -1 into a huge
            // unsigned count of zeros.
            if (lead == -1 && (shift == 0 || shift == 8)) continue;
            for (std::size_t rowBytes : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{585}}) {
                // Coded length: the row with its leading zeros and shifted-out
                // byte, sometimes cut, rounded up to words.
                std::size_t coded = rowBytes + static_cast<std::size_t>(std::max(lead, 0)) + (shift % 8 ? 1 : 0);
                // Seven row bytes with shift 3 and lead 2 need 7 + 2 + 1 = 10. With lead -1 the
                // same row needs 7 + 1 - 1 = 7, which is rounded up to 8 because the codec works
                // in whole words.
                if (lead < 0) coded -= 1;
                if (rowBytes > 8 && rng() % 2) coded -= 1;
                coded = (coded + 1) & ~std::size_t{1};
                if (coded == 0) coded = 2;
                const std::size_t padded = coded + 8;
                Bytes work0(padded), work1(padded);
                WordStream stream;
                stream.work[0] = work0;
                stream.work[1] = work1;
                // Starts a new block, so the first row coded afterwards may not refer to any
                // earlier one. The work buffers must outlive the stream's use of them, which is
                // why they are declared in the same scope.
                WordStreamBegin(stream);
                Bytes base = MakeRow(rng, static_cast<RowKind>(rng() % 4), rowBytes);
                Bytes printerSeed;
                std::vector<Bytes> band;  // rows must stay put for shift 0
                // Rows 4 and 9 are the unchanged base, and the others are perturbed copies of it.
                // Successive rows thus share much of their content, which gives the seed copies
                // something to find.
                for (int r = 0; r < 12; ++r) band.push_back(r % 5 == 4 ? base : Perturb(rng, base, r % 3 ? 5 : 60));
                for (int r = 0; r < 12; ++r) {
                    Bytes& row = band[r];
                    // For shift 3 the mask is 07h. The five high bits, which would land before the
                    // coded row, are cleared, and the three low bits that land on coded bits 0 to
                    // 2 are kept.
                    if (lead == -1) row[0] &= static_cast<std::uint8_t>((1u << shift) - 1);  // shifts wholly out
                    if (shift == 0) {
                        // In place: the band holds the leading zeros and the tail.
                        Bytes framed = Cat({Bytes(static_cast<std::size_t>(lead), 0), row, Bytes(coded, 0)});
                        // A full coded length of zeros was appended first, so this cut always
                        // leaves exactly that many bytes, whether the row was shortened or needed
                        // padding.
                        framed.resize(coded);
                        row = framed;
                    }
                    const Bytes want = shift == 0 ? row : Prepared(row, shift, lead, coded);
                    Bytes out(WordRowBound(coded));
                    const std::size_t n = EncodeWordStream(stream, row, shift, lead, coded, out);
                    ASSERT_NE(n, kNoRoom);
                    ASSERT_LE(n, WordRowBound(coded));
                    out.resize(n);
                    if (r == 0) {
                        ASSERT_FALSE(HasSeedCopy(out, coded / 2)) << "a block's first row has no seed";
                    }
                    std::size_t k = 0;
                    Bytes decoded;
                    ASSERT_TRUE(DecodeWordRow(out, k, coded / 2, r ? &printerSeed : nullptr, decoded));
                    // The decoder must stop exactly where the encoder did. Comparing the rows
                    // alone would miss surplus bytes at the end, which would be read as the start
                    // of the next row.
                    ASSERT_EQ(k, out.size());
                    ASSERT_EQ(decoded, want) << "shift " << shift << " lead " << lead << " row " << r;
                    printerSeed = decoded;
                }
            }
        }
    }
}

TEST(WordCodec, WorstCaseRowsStayWithinTheBound) {
    // Literals broken by runs of two and by seed copies, over and over.
    std::vector<std::pair<Bytes, Bytes>> rows;
    // In each group of four words the second and fourth equal the seed and the first and third do
    // not, while the last two equal each other. Literals, one-word copies and runs of two compete
    // at every step, where token heads cost the most.
    Bytes row, seed;
    for (int i = 0; i < 500; ++i) {
        const std::uint8_t k = static_cast<std::uint8_t>(i);
        row.insert(row.end(), {0x10, k, 0x20, k, 0x30, k, 0x30, k});
        seed.insert(seed.end(), {0x11, k, 0x20, k, 0x31, k, 0x30, k});
    }
    rows.push_back({row, seed});
    Bytes alt, altSeed;
    for (int i = 0; i < 700; ++i) {
        const std::uint8_t k = static_cast<std::uint8_t>(i * 3);
        alt.insert(alt.end(), {k, 0x01});
        // Only the words with odd i match the seed, so one-word matches alternate with one-word
        // differences.
        altSeed.insert(altSeed.end(), {static_cast<std::uint8_t>(i % 2 ? k : k ^ 1), 0x01});
    }
    rows.push_back({alt, altSeed});
    std::mt19937 rng(4);
    for (int t = 0; t < 200; ++t) {
        Bytes r(2 * (1 + rng() % 300)), s(r.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            // Three possible byte values make equal neighbours, equal-byte words and zero words
            // frequent, and half of the seed bytes are taken straight from the row. Random bytes
            // over the full range would give almost only literals.
            r[i] = static_cast<std::uint8_t>(rng() % 3);
            s[i] = rng() % 2 ? r[i] : static_cast<std::uint8_t>(rng() % 3);
        }
        rows.push_back({r, s});
    }
    for (const auto& [r, s] : rows) {
        // Every pair is coded with and without its seed, because both ways must keep to the same
        // bound. The cast gives both list entries one type, which the loop needs to deduce its
        // range.
        for (const Bytes* sp : {&s, static_cast<const Bytes*>(nullptr)}) {
            const Bytes out = CodeWords(r, sp);
            ASSERT_LE(out.size(), WordRowBound(r.size()));
            std::size_t k = 0;
            Bytes decoded;
            ASSERT_TRUE(DecodeWordRow(out, k, r.size() / 2, sp, decoded));
            ASSERT_EQ(decoded, r);
            ASSERT_EQ(k, out.size());
        }
    }
    // The bound is also the least room accepted for this row: with one byte less the encoder
    // reports kNoRoom.
    Bytes tooSmall(WordRowBound(row.size()) - 1);
    EXPECT_EQ(EncodeWordRow(row.data(), row.size(), nullptr, tooSmall), kNoRoom);
}

TEST(BlockHeaders, BigEndianFields) {
    Bytes h(9);
    // The first field is the data length plus the 7 header bytes that follow it, 1234h + 7 =
    // 123Bh. The remaining fields follow unchanged, each with its high byte first.
    ASSERT_EQ(WriteBlockHeader9(h, 0x1234, 0x0120, 0x0304, 128, 0x0102), 9u);
    EXPECT_EQ(h, Hex("12 3B 01 20 03 04 80 01 02"));
    // FFF9h + 7 is 10000h, one more than the 16-bit field can hold, so the writer reports 0 bytes.
    EXPECT_EQ(WriteBlockHeader9(h, 0xFFFF - 6, 0, 0, 1, 1), 0u);  // length field would overflow

    Bytes g(13);
    // The length is 100h + 200h + 300h + 11 = 60Bh. The last two fields place the second and third
    // parts: 100h + 4 = 104h and 100h + 200h + 4 = 304h, where 4 is also the size of those two
    // fields together.
    ASSERT_EQ(WriteBlockHeader2048(g, 0x100, 0x200, 0x300, 0x40, 0x1234, 32, 0x125), 13u);
    EXPECT_EQ(g, Hex("06 0B 00 40 12 34 20 01 25 01 04 03 04"));
    // Counts above 32,767 are fine as long as they fit 16 bits unsigned.
    ASSERT_EQ(WriteBlockHeader2048(g, 20000, 20000, 20000, 0, 0, 32, 293), 13u);
    EXPECT_EQ(g[0], (11 + 60000) >> 8);
    // The three lengths add up to 90,000. Each fits 16 bits alone, so the sum has to be checked at
    // a wider size than the field.
    EXPECT_EQ(WriteBlockHeader2048(g, 30000, 30000, 30000, 0, 0, 32, 1), 0u);
}

// Codes one row with codec B or A into a buffer of the plane bound. With group set, a two-byte
// marker comes before the tokens, 00 09 for A and 00 0B for B, and the tokens themselves stay the
// same.
Bytes Plane(bool b, const Bytes& row, bool group) {
    Bytes out(PlaneRowBound(row.size()));
    const std::size_t n = b ? EncodePlaneB(row, group, out) : EncodePlaneA(row, group, out);
    EXPECT_NE(n, kNoRoom);
    out.resize(n);
    return out;
}

// A unit is 5 bytes or 10 pixels in codec A, and 3 bytes or 6 pixels in codec B. The top three
// bits of an A code are half the level of the partial pixel: level 8 in a1 gives 4, and 4 << 7 is
// the 200h in 248h. A lone B code is sent with 80h added to its high byte, so C90h becomes 8C 90.
TEST(PlaneCodecs, GivenFixtures) {
    const Bytes a1 = Hex("EE E8 00 00 00");
    const Bytes a2 = Hex("E6 00 00 00 EE");
    const Bytes a3 = Hex("00 00 A0 00 00");
    EXPECT_EQ(PlaneUnitCodeA(a1.data()), 0x248);
    EXPECT_EQ(PlaneUnitCodeA(a2.data()), 0x1B9);
    EXPECT_EQ(PlaneUnitCodeA(a3.data()), 0x284);
    EXPECT_EQ(Plane(false, Cat({a1, a2}), false), Hex("C2 48 C1 B9"));
    EXPECT_EQ(Plane(false, Cat({a3, a3, a3, a3, a3, a3}), false), Hex("CE 84"));
    EXPECT_EQ(Plane(false, Cat({a1, a2}), true), Hex("00 09 C2 48 C1 B9"));

    const Bytes b1 = Hex("EE 40 E0");
    const Bytes b2 = Hex("06 00 0C");
    EXPECT_EQ(PlaneUnitCodeB(b1.data()), 0xC90);
    EXPECT_EQ(PlaneUnitCodeB(b2.data()), 0x14CE);
    EXPECT_EQ(Plane(true, Cat({b1, b2}), true), Hex("00 0B 8C 90 94 CE"));
}

// The repeat count i counts double units, so 14 equal units are i = 7. Codec A packs it above a
// 10-bit code: C0h + (7 << 2) + 2 = DE, then 48. That leaves three bits, so i = 14 takes two
// tokens, and i = 15 is sent as 8Fh with the raw unit. Codec B puts i above a half code: C000h +
// (3 << 7) + 30h = C1 B0.
TEST(PlaneCodecs, RepeatsAndWordRuns) {
    const Bytes a = Hex("EE E8 00 00 00");  // codable, code 248h
    const Bytes rawA = Hex("12 34 56 78 9A");  // no code
    auto rep = [](const Bytes& u, std::size_t units) {
        Bytes r;
        for (std::size_t i = 0; i < units; ++i) r.insert(r.end(), u.begin(), u.end());
        return r;
    };
    struct Case {
        const char* name;
        bool b;
        Bytes row;
        Bytes out;
    } cases[] = {
        {"A zero row", false, Bytes(20, 0), Hex("A0 0A")},
        {"A full row", false, Bytes(20, 0xEE), Hex("B0 0A")},
        {"B zero row", true, Bytes(12, 0), Hex("A0 06")},
        {"A code repeat i=1", false, rep(a, 2), Hex("C6 48")},
        {"A code repeat i=7", false, rep(a, 14), Hex("DE 48")},
        {"A code repeat i=14", false, rep(a, 28), Hex("DE 48 DE 48")},
        {"A repeat i=15 by unit", false, rep(a, 30), Cat({Hex("8F"), a})},
        {"A repeat i=32", false, rep(a, 64), Cat({Hex("9F"), a, Hex("81"), a})},
        {"A uncodable repeat", false, rep(rawA, 4), Cat({Hex("82"), rawA})},
        {"B equal halves with full pixels", true, rep(Hex("EE 0E E0"), 6), Hex("C1 B0")},
        {"B repeat i=31", true, rep(Hex("EE 0E E0"), 62), Hex("CF B0")},
        {"B repeat i=32", true, rep(Hex("EE 0E E0"), 64), Hex("CF B0 C0 B0")},
        {"B equal halves without full pixels use D0h", true, rep(Hex("20 02 00"), 2), Hex("D1 20 02 00")},
        {"B repeat i=16 by unit", true, rep(Hex("12 34 56"), 32), Hex("DF 12 34 56 D1 12 34 56")},
        {"A tail shorter than a double unit", false, Hex("12 34"), Hex("00 10 12 34")},
        {"zero words inside a literal", false, Cat({Hex("12 34 56 78 00 00 00 00 00 00 11 22 33 44"), Bytes(6, 0x44)}),
         Hex("00 20 12 34 56 78 A0 03 00 50 11 22 33 44 44 44 44 44 44 44")},
    };
    // The last case shows that these codecs break a literal for the three zero words (A0 03) but
    // leave the repeated 44 44 words inside it, unlike the word codec, which would code them as a
    // run.
    for (const Case& c : cases) EXPECT_EQ(Plane(c.b, c.row, false), c.out) << c.name;
}

TEST(PlaneCodecs, UnitCodesDecodeToTheirUnits) {
    // Codec A: every code of the code space decodes to a unit that codes back
    // to it (but for the aliases of the empty unit and the unused level 7).
    int codesA = 0;
    for (int code = 0; code < 1024; ++code) {
        // The low seven bits select one of 100 pixel forms and the bits above give half the
        // partial level. The next line skips the first ten forms at level 0, since they have no
        // ink and would code back as 0.
        if ((code & 0x7F) >= 100 || (code >> 7) == 7) continue;
        if ((code & 0x7F) < 10 && (code >> 7) == 0 && code != 0) continue;
        std::uint8_t px[10];
        DecodeUnitA(code, px);
        Bytes unit;
        PutPixels(unit, px, 10);
        ASSERT_EQ(PlaneUnitCodeA(unit.data()), code) << std::hex << code;
        ++codesA;
    }
    // The empty unit counts once, the first ten forms have levels 1 to 6, and the other ninety
    // have levels 0 to 6: 1 + 60 + 630 = 691.
    EXPECT_EQ(codesA, 1 + 10 * 6 + 90 * 7);
    // Codec B: every unit over a mixed alphabet; a code always decodes back.
    const std::uint8_t alphabet[] = {0, 2, 5, 6, 14};
    int codable = 0;
    // Reads n as six base-5 digits, one per pixel, so 5^6 = 15,625 steps visit every unit over the
    // alphabet. Level 5 is included because, being odd, it has no code.
    for (int n = 0; n < 15625; ++n) {
        std::uint8_t px[6];
        int v = n;
        for (auto& p : px) {
            p = alphabet[v % 5];
            v /= 5;
        }
        Bytes unit;
        PutPixels(unit, px, 6);
        const int code = PlaneUnitCodeB(unit.data());
        if (code < 0) continue;
        ++codable;
        std::uint8_t back[6];
        DecodeUnitB(code, back);
        ASSERT_EQ(Bytes(back, back + 6), Bytes(px, px + 6)) << std::hex << code;
    }
    // Halves with full pixels: 1 full (3 places, no partial or the next one at
    // level 2 or 6) 9, 2 full 9, 3 full 1 = 19; without: empty or one partial 7.
    // Units: 19 x 19 + 7 x 7 + 19 (second half only) + 19 (first half only).
    EXPECT_EQ(codable, 19 * 19 + 7 * 7 + 19 + 19);
    // Half forms without a code: the partial pixel is not the one after the full one.
    EXPECT_EQ(PlaneHalfCodeB(0, 4, 14), -1);
    EXPECT_EQ(PlaneHalfCodeB(4, 14, 0), -1);
    EXPECT_EQ(PlaneHalfCodeB(14, 0, 4), -1);
    // The low three bits are half the partial level and the form sits above them: level 4 directly
    // after one full pixel gives (4 << 3) | 2.
    EXPECT_EQ(PlaneHalfCodeB(14, 4, 0), (4 << 3) | 2);
    EXPECT_EQ(PlaneHalfCodeB(14, 14, 6), (6 << 3) | 3);
    // Odd partial levels have no code in either codec.
    EXPECT_EQ(PlaneUnitCodeA(Hex("EE E3 00 00 00").data()), -1);
    EXPECT_EQ(PlaneUnitCodeB(Hex("01 00 00").data()), -1);
}

TEST(PlaneCodecs, RowsRoundTripLosslessly) {
    std::mt19937 rng(17);
    // Zero and full appear more than once so that codable units turn up by chance, while the odd
    // levels 1, 7 and 13 force rows onto the raw forms.
    const std::uint8_t levels[] = {0, 0, 0, 14, 14, 2, 4, 6, 8, 10, 12, 1, 7, 13};
    for (bool b : {false, true}) {
        for (std::size_t rowBytes : {std::size_t{2}, std::size_t{4}, std::size_t{10}, std::size_t{30},
                                     std::size_t{586}, std::size_t{2 * 4676}, std::size_t{16384}}) {
            Bytes out;
            std::vector<Bytes> rows;
            for (int r = 0; r < 8; ++r) {
                Bytes row(rowBytes);
                std::size_t i = 0;
                while (i < rowBytes) {
                    // The four kinds of stretch are empty, full, random pixels, and a copy of the
                    // bytes one double unit back, which is 6 bytes in codec B and 10 in codec A.
                    // The last kind is what produces the repeat tokens.
                    const int kind = static_cast<int>(rng() % 4);
                    const std::size_t len = 1 + rng() % 40;
                    for (std::size_t k = 0; k < len && i < rowBytes; ++k, ++i) {
                        if (kind == 0) row[i] = 0;
                        else if (kind == 1) row[i] = 0xEE;
                        else if (kind == 2) row[i] = static_cast<std::uint8_t>(levels[rng() % 14] << 4 | levels[rng() % 14]);
                        else row[i] = i >= 10 ? row[i - (b ? 6 : 10)] : 0x2E;
                    }
                }
                const Bytes coded = Plane(b, row, r % 4 == 0);
                ASSERT_LE(coded.size(), PlaneRowBound(rowBytes));
                out.insert(out.end(), coded.begin(), coded.end());
                rows.push_back(row);
            }
            std::size_t k = 0;
            // All eight rows are read from one joined buffer with a running position, so a row
            // that consumes too few or too many bytes upsets the row after it. The group flag must
            // follow the same r % 4 pattern as on coding.
            for (int r = 0; r < 8; ++r) {
                Bytes decoded;
                ASSERT_TRUE(DecodePlaneRow(out, k, rowBytes, b, r % 4 == 0, decoded)) << b << " " << rowBytes << " " << r;
                ASSERT_EQ(decoded, rows[r]);
            }
            EXPECT_EQ(k, out.size());
        }
    }
}

// The codec depends on ink and depth. Four-bit cyan and magenta use codec A and four-bit yellow
// uses B, while black and all one-bit planes use the word codec. Plane codecs mark the first row
// of a block with the group bytes; the word codec codes that row without a seed.
TEST(InkPlanes, CodecByInkAndModeWithGroupsAndSeeds) {
    std::mt19937 rng(23);
    const std::size_t rowBytes = 38;  // four-bit rows of 76 pixels; one-bit rows of 304
    for (bool fourBit : {true, false}) {
        for (Ink ink : {Ink::Cyan, Ink::Magenta, Ink::Yellow, Ink::Black}) {
            Bytes data(8 * InkRowBound(rowBytes));
            Bytes w0(rowBytes + 2), w1(rowBytes + 2);
            InkPlane plane;
            plane.data = data;
            plane.words.work[0] = w0;
            plane.words.work[1] = w1;
            InkPlaneBegin(plane);
            std::vector<Bytes> rows;
            Bytes row = MakeRow(rng, RowKind::Runs, rowBytes);
            for (int r = 0; r < 8; ++r) {
                // Beginning again restarts the length at zero as well as the seed and grouping,
                // which is why the second check can decode its four rows from the start of the
                // buffer.
                if (r == 4) InkPlaneBegin(plane);  // a new block after four rows
                Bytes scratch = Perturb(rng, row, 10);
                for (auto& v : scratch)
                    if (fourBit) v = static_cast<std::uint8_t>(std::min(v >> 4, 14) << 4 | std::min(v & 15, 14));
                ASSERT_TRUE(EncodePlaneRow(plane, ink, fourBit, scratch));
                rows.push_back(scratch);
                // Overwriting the row proves that the plane keeps no reference to the caller's
                // bytes. If it did, the next row would be coded against a seed of 77h and decode
                // wrongly.
                scratch.assign(rowBytes, 0x77);  // the caller reuses its buffer at once
                if (r == 3 || r == 7) {
                    const Bytes coded(data.begin(), data.begin() + static_cast<long>(plane.length));
                    std::size_t k = 0;
                    Bytes seed;
                    for (int i = 0; i < 4; ++i) {
                        Bytes decoded;
                        if (fourBit && ink != Ink::Black) {
                            ASSERT_TRUE(DecodePlaneRow(coded, k, rowBytes, ink == Ink::Yellow, i == 0, decoded));
                        } else {
                            ASSERT_TRUE(DecodeWordRow(coded, k, rowBytes / 2, i ? &seed : nullptr, decoded));
                        }
                        ASSERT_EQ(decoded, rows[r - 3 + i]) << "ink " << int(ink) << " four-bit " << fourBit;
                        seed = decoded;
                    }
                    ASSERT_EQ(k, coded.size());
                }
            }
            // A full data buffer refuses the row whole.
            plane.length = data.size() - 3;
            // Three free bytes cannot hold the row. The length must come back unchanged, so that
            // the data already in the block remains usable.
            EXPECT_FALSE(EncodePlaneRow(plane, ink, fourBit, row));
            EXPECT_EQ(plane.length, data.size() - 3);
        }
    }
}

// Method 1025 decoded into rows of `width` pixels, 1 = black.
bool Decode1025(const Bytes& d, std::vector<Bytes>& rows, std::uint16_t& width) {
    // The ten header bytes end with width and row count, high byte first, and at least the end
    // mark FEh must follow. The decoder returns false for malformed input instead of reading past
    // the buffer.
    if (d.size() < 11 || d[0] != 'B' || d[1] != 'B' || d[2] != 6 || d[3] || d[4] || d[5]) return false;
    width = static_cast<std::uint16_t>(d[6] << 8 | d[7]);
    const std::size_t count = static_cast<std::size_t>(d[8] << 8 | d[9]);
    const std::size_t bytes = (width + 7) / 8;
    std::size_t k = 10;
    Bytes row(bytes, 0);
    for (;;) {
        if (k >= d.size()) return false;
        const std::uint8_t b = d[k++];
        if (b == 0xFE) break;
        // DFh adds c white rows and E0h repeats the previous row c times. DFh also clears the kept
        // row, so an E0h straight after it repeats white.
        if (b == 0xDF || b == 0xE0) {
            if (k >= d.size()) return false;
            const std::uint8_t c = d[k++];
            if (b == 0xDF) row.assign(bytes, 0);
            for (int i = 0; i < c; ++i) rows.push_back(row);
            continue;
        }
        row.assign(bytes, 0);
        std::size_t x = 0;
        bool black = false;
        // The byte just read was already the first run length of a row, so it is handed back to
        // the run loop.
        --k;
        for (;;) {
            if (k >= d.size()) return false;
            std::size_t len = d[k++];
            if (len == 0xFF) break;
            if (len >= 0x80) {
                if (len >= 0xDF || k >= d.size()) return false;
                // 300 is coded as 81 2C: (129 - 127) << 7 is 256, plus 44. The largest run is
                // 12,287, so a longer one needs a zero-length run of the other colour in between,
                // because the colour flips after each length.
                len = (len - 127) << 7 | d[k++];
            }
            if (x + len > width) return false;
            if (black)
                for (std::size_t i = x; i < x + len; ++i) row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
            x += len;
            black = !black;
        }
        rows.push_back(row);
    }
    // Both checks matter: bytes after the end mark and a row count that disagrees with the header
    // each count as a failure.
    return k == d.size() && rows.size() == count;
}

TEST(UnusedCoders, RunLength1025RoundTrip) {
    for (std::uint16_t width : {std::uint16_t{1}, std::uint16_t{13}, std::uint16_t{300}, std::uint16_t{32767}}) {
        const std::size_t bytes = (width + 7) / 8;
        std::vector<Bytes> rows;
        std::mt19937 rng(width);
        Bytes mark(bytes, 0);
        // A black first pixel means the row must open with a white run of length zero, since rows
        // start in white.
        mark[0] = 0x80;
        rows.push_back(Bytes(bytes, 0));                // white rows first
        rows.push_back(Bytes(bytes, 0));
        rows.push_back(mark);
        rows.push_back(mark);                           // repeats
        rows.push_back(mark);
        Bytes black(bytes, 0xFF);
        // For width 13 the shift is 5 and the low byte of FF00h >> 5 is F8h, which keeps the five
        // pixels in use. The decoder leaves padding bits at zero, so stray ones here would fail
        // the comparison.
        if (width % 8) black.back() = static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        rows.push_back(black);                          // one run over the whole width
        rows.push_back(MakeRow(rng, RowKind::Random, bytes));
        if (width % 8) rows.back().back() &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        // A count byte reaches only 255, so 300 white rows need at least two tokens.
        for (int i = 0; i < 300; ++i) rows.push_back(Bytes(bytes, 0));  // more than 255 white rows
        Bytes flat;
        for (const Bytes& r : rows) flat.insert(flat.end(), r.begin(), r.end());
        Bytes out(RunLength1025Bound(width, static_cast<std::uint16_t>(rows.size())));
        const std::size_t n = EncodeRunLength1025(flat.data(), bytes, width, static_cast<std::uint16_t>(rows.size()), out);
        ASSERT_NE(n, kNoRoom);
        out.resize(n);
        std::vector<Bytes> decoded;
        std::uint16_t w = 0;
        ASSERT_TRUE(Decode1025(out, decoded, w)) << width;
        EXPECT_EQ(w, width);
        EXPECT_EQ(decoded, rows);
    }
}

TEST(UnusedCoders, SetBitList) {
    Bytes row(40);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 29);
    Bytes out(SetBitListBound(row.size()));
    const std::size_t n = EncodeSetBitList(row, out);
    ASSERT_NE(n, kNoRoom);
    out.resize(n);
    // The first byte, 20h, is the size of a group of 32 row bytes; the other 8 come later. Each
    // row byte is then a count of set bits followed by their positions, with 0 as the highest bit.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Hex("20 00 04 03 04 05"));  // 00h; 1Dh = bits 3 4 5 7
    Bytes back;
    for (std::size_t k = 0; k < out.size();) {
        const std::size_t len = out[k++];
        for (std::size_t j = 0; j < len; ++j) {
            std::uint8_t b = 0;
            const std::size_t c = out[k++];
            for (std::size_t i = 0; i < c; ++i) b |= static_cast<std::uint8_t>(0x80 >> out[k++]);
            back.push_back(b);
        }
    }
    EXPECT_EQ(back, row);
}

}  // namespace
