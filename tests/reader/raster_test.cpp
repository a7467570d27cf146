#include "host/reader/raster.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

namespace {

using readertest::Bytes;
using readertest::Job;
using readertest::span_of;

Bytes repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes seq(std::size_t n, std::uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(first + i);
    return b;
}
// `width` bytes of `seed` with `part` written at `at`.
Bytes with(Bytes base, std::size_t at, const Bytes& part) {
    std::copy(part.begin(), part.end(), base.begin() + long(at));
    return base;
}

// Hand fixtures written from the encoding rules, so that the driver's
// encoders and these decoders do not share a misreading.
TEST(ReaderRaster, HandFixturesDecodeToTheirRows) {
    struct Case {
        const char* name;
        const char* method;
        Bytes data;
        std::size_t width;
        Bytes seed;
        Bytes expected;
    };
    const Bytes seed60 = repeat(60, 0x11);
    std::vector<Case> cases = {
        {"PackBits 130 equal bytes", "2", {0x82, 0xAB, 0x02, 0xAB, 0xAB, 0xAB}, 130, {}, repeat(130, 0xAB)},
        {"PackBits literal of 4", "2", {0x03, 1, 1, 1, 2}, 4, {}, {1, 1, 1, 2}},
        {"PackBits ignores the seed", "2", {0x00, 7}, 3, {9, 9, 9}, {7, 0, 0}},
        {"unencoded, short row zero-filled", "0", {5, 6}, 4, {9, 9, 9, 9}, {5, 6, 0, 0}},
        {"delta: 9 bytes at 40", "3", concat({{0xFF, 0x09}, seq(8, 1), {0x00, 9}}), 60, seed60,
         with(seed60, 40, seq(9, 1))},
        {"delta: offset field at its maximum", "3", {0x1F, 0x00, 0x77}, 40, {}, with(repeat(40, 0), 31, {0x77})},
        {"delta: offsets add up", "3", {0x02, 0xA, 0x01, 0xB}, 6, repeat(6, 1), {1, 1, 0xA, 1, 0xB, 1}},
        {"delta: 255 extension continues", "3", {0x1F, 0xFF, 0x01, 0x55}, 300, {},
         with(repeat(300, 0), 287, {0x55})},
        {"replacement: offset 20", "9", {0x78, 0x05, 0x42}, 30, {}, with(repeat(30, 0), 20, {0x42})},
        {"replacement: run of 40 at 0", "9", {0x9F, 0x07, 0x3C}, 50, repeat(50, 1),
         with(repeat(50, 1), 0, repeat(40, 0x3C))},
        {"replacement: offset field at its maximum", "9", {0x78, 0x00, 0x42}, 20, {}, with(repeat(20, 0), 15, {0x42})},
        {"replacement: literal of 8", "9", concat({{0x07, 0x00}, seq(8, 1)}), 8, {}, seq(8, 1)},
        {"replacement: run offset 3 + ext", "9", {0xE0, 0x02, 0x66}, 8, {}, {0, 0, 0, 0, 0, 0x66, 0x66, 0}},
        {"replacement: two commands, offsets relative", "9", {0x08, 0xA, 0x08, 0xB}, 5, {}, {0, 0xA, 0, 0xB, 0}},
        {"run-length pairs", "1", {2, 0xF0, 0, 0x0F}, 5, {}, {0xF0, 0xF0, 0xF0, 0x0F, 0}},
        {"zero bytes under 0: blank", "0", {}, 3, {1, 2, 3}, {0, 0, 0}},
        {"zero bytes under 9: the seed", "9", {}, 3, {1, 2, 3}, {1, 2, 3}},
        {"data beyond the width dropped", "0", {1, 2, 3, 4}, 2, {}, {1, 2}},
    };
    for (const auto& c : cases) {
        auto r = reader::decode_row(c.method, span_of(c.data), c.width, span_of(c.seed));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.notes.error.message;
        EXPECT_EQ(r.row, c.expected) << c.name;
    }
}

TEST(ReaderRaster, FormsTheDriverNeverSendsAreFindings) {
    struct Case {
        Bytes data;
        const char* code;
    };
    const Case cases[] = {
        {{0x80, 0x00, 0x01}, "packbits-noop"},
        {{0xFE, 0x01}, "packbits-short-run"},
        {{0x81, 0x01}, "packbits-128"},
        {concat({{0x7F}, repeat(128, 1)}), "packbits-128"},
    };
    for (const auto& c : cases) {
        auto r = reader::decode_row("2", span_of(c.data), 200);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.notes.findings.size(), 1u) << c.code;
        EXPECT_EQ(r.notes.findings[0].code, c.code);
    }
    // Forms that depend on the colour space, read from whole jobs.
    Bytes commands;
    for (int i = 0; i < 255; ++i) commands.insert(commands.end(), {0x00, 0x11});
    struct JobCase {
        const char* setup;
        Bytes colour;
        const char* method;
        Bytes row;
        const char* code;
    };
    const std::vector<JobCase> jobs = {
        {"*r1A", {}, "1", {0, 0xFF}, "method-1"},
        {"*r1A", {}, "9", {0x81, 0xAA}, "m9-short-run"},
        {"*r1A", {}, "9", {0x78, 255, 255, 255, 255, 255, 0, 0x42}, "m9-extension"},
        {"*r100s1A", {0, 3, 8, 8, 8, 8}, "9", commands, "m9-commands"},
        {"*r1A", {0, 2, 8, 1, 1, 1}, "0", {0xFF}, "short-colour-row"},
    };
    for (const auto& c : jobs) {
        Job j;
        j.header();
        if (!c.colour.empty()) j.esc("*v6W").data(c.colour);
        j.esc(c.setup).esc(std::string("*b") + c.method + "m" + std::to_string(c.row.size()) + "W").data(c.row);
        j.esc("*rB").raw("\f").trailer();
        auto r = j.read();
        ASSERT_TRUE(r.ok) << c.code << ": " << reader::format_error(r.error);
        EXPECT_TRUE(r.has_finding(c.code)) << c.code;
    }
    // 24-bit rows may use runs of 2 and many commands below the limit.
    Job ok;
    ok.header().esc("*v6W").data({0, 3, 8, 8, 8, 8}).esc("*r2s1A").esc("*b9m2W").data({0x84, 0x10}).esc("*rB");
    auto r = ok.raw("\f").trailer().read();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.findings.empty()) << r.findings[0].code;
}

TEST(ReaderRaster, RowDataCutInsideACommandIsAnError) {
    struct Case {
        const char* method;
        Bytes data;
    };
    const Case cases[] = {
        {"2", {0x05, 1, 2}}, {"2", {0xFD}}, {"3", {0x1F}}, {"3", {0x20, 1}}, {"3", {0x1F, 0xFF}},
        {"9", {0x78}},       {"9", {0x9F}}, {"9", {0x80}}, {"9", {0x07, 0x00, 1}}, {"1", {3}},
    };
    for (const auto& c : cases) {
        auto r = reader::decode_row(c.method, span_of(c.data), 64);
        EXPECT_FALSE(r.ok) << "method " << c.method << " data of " << c.data.size() << " bytes";
        EXPECT_FALSE(r.notes.error.message.empty());
    }
}

TEST(ReaderRaster, TheMethodTableKnowsTheBuiltInMethods) {
    for (const char* key : {"0", "1", "2", "3", "5", "9"}) EXPECT_NE(reader::find_method(key), nullptr) << key;
    EXPECT_EQ(reader::find_method("1026.5"), nullptr);
    EXPECT_NE(reader::find_method("09"), nullptr);
    EXPECT_TRUE(reader::find_method("5")->transfer != nullptr);
    EXPECT_TRUE(reader::find_method("5")->mono_only);
}

// Seeds as the printer keeps them, read from whole jobs. Page pixels are
// 300 units at 300 dpi, so one raster pixel is one page pixel.
struct Pixels {
    reader::JobResult r;
    bool black(int x, int y) const { return r.pages.at(0).raster.get(x, y) == reader::kBlack; }
    // The first `bits` pixels of page row y from x as a bit string.
    std::string bits(int x, int y, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += black(x + i, y) ? '1' : '0';
        return s;
    }
};

Pixels read(Job j) {
    Pixels p{j.trailer().read()};
    EXPECT_TRUE(p.r.ok) << reader::format_error(p.r.error);
    EXPECT_EQ(p.r.page_count, 1);
    return p;
}

TEST(ReaderRaster, SeedsAreZeroedByYOffsetAndRasterStartOnly) {
    auto page = [](std::string_view between) {
        Job j;
        j.header().esc("*p0x0Y").esc("*r16s1A").esc("*b0m2W").data({0xFF, 0xFF});
        j.raw(between);
        // Delta: only byte 1 changes, to 0Fh.
        j.esc("*b3m2W").data({0x01, 0x0F}).esc("*rB").raw("\f");
        return read(std::move(j));
    };
    // Straight after the first row the seed holds FF FF.
    EXPECT_EQ(page("").bits(0, 1, 16), "1111111100001111");
    // ESC*b#Y zeroes it (and skips one row).
    Job y;
    y.esc("*b1Y");
    auto after_y = page(std::string(y.bytes.begin(), y.bytes.end()));
    EXPECT_EQ(after_y.bits(0, 2, 16), "0000000000001111");
    EXPECT_EQ(after_y.bits(0, 1, 16), "0000000000000000");
    // A new raster start zeroes it too; the cursor had moved down one row.
    Job restart;
    restart.esc("*rB").esc("*r1A");
    EXPECT_EQ(page(std::string(restart.bytes.begin(), restart.bytes.end())).bits(0, 1, 16), "0000000000001111");
}

TEST(ReaderRaster, EveryPlaneKeepsItsOwnSeed) {
    Job j;
    j.header().esc("*v6W").data({0, 2, 8, 1, 1, 1}).esc("*p0x0Y").esc("*r8s1A");
    // Row 0, unencoded: R F0, G 0F, B FF. Row 1, delta with no changes: the seeds again.
    j.esc("*b0m1v").data({0xF0}).raw("1v").data({0x0F}).raw("1W").data({0xFF});
    j.esc("*b3m0v0v0W").esc("*rB").raw("\f");
    auto p = read(std::move(j));
    const auto& im = p.r.pages[0].raster;
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(im.get(0, y), (reader::Rgb{255, 0, 255})) << y;
        EXPECT_EQ(im.get(7, y), (reader::Rgb{0, 255, 255})) << y;
    }
    EXPECT_FALSE(p.r.has_finding("missing-plane"));
}

TEST(ReaderRaster, ZeroByteRowsAreBlankUnderZeroAndTheSeedUnderNine) {
    auto second_row = [](const char* method) {
        Job j;
        j.header().esc("*p0x0Y").esc("*r8s1A").esc("*b0m1W").data({0xAA});
        j.esc(std::string("*b") + method + "m0W").esc("*rB").raw("\f");
        return read(std::move(j)).bits(0, 1, 8);
    };
    EXPECT_EQ(second_row("0"), "00000000");
    EXPECT_EQ(second_row("2"), "00000000");
    EXPECT_EQ(second_row("3"), "10101010");
    EXPECT_EQ(second_row("9"), "10101010");
}

TEST(ReaderRaster, AdaptiveRecordsAndTheSeedAcrossTransfers) {
    Job j;
    j.header().esc("*p0x0Y").esc("*r16s1A");
    // One transfer: unencoded row, 2 blank rows, PackBits row, delta row.
    Bytes t1 = {0, 0, 2, 0xF0, 0x0F, 4, 0, 2, 2, 0, 2, 0x00, 0xFF, 3, 0, 2, 0x01, 0x3C};
    j.esc("*b5m" + std::to_string(t1.size()) + "W").data(t1);
    // A second transfer that starts with a delta record: the printer still
    // holds the last row as seed (the split fault shows here).
    Bytes t2 = {3, 0, 2, 0x00, 0x00};
    j.esc("*b" + std::to_string(t2.size()) + "W").data(t2).esc("*rB").raw("\f");
    auto p = read(std::move(j));
    EXPECT_EQ(p.bits(0, 0, 16), "1111000000001111");
    EXPECT_EQ(p.bits(0, 1, 16), "0000000000000000");
    EXPECT_EQ(p.bits(0, 2, 16), "0000000000000000");
    EXPECT_EQ(p.bits(0, 3, 16), "1111111100000000");  // FF then zero: the seed was cleared by type 4
    EXPECT_EQ(p.bits(0, 4, 16), "1111111100111100");
    EXPECT_EQ(p.bits(0, 5, 16), "0000000000111100");
    EXPECT_EQ(p.r.summary.raster_bytes.at("5"), t1.size() + t2.size());
}

TEST(ReaderRaster, AdaptiveRecordsRunningPastTheTransferAreErrors) {
    for (Bytes t : {Bytes{0, 0, 5, 1, 2}, Bytes{2, 0}, Bytes{7, 0, 0}, Bytes{2, 0, 2, 0x05, 1}}) {
        Job j;
        j.header().esc("*r1A").esc("*b5m" + std::to_string(t.size()) + "W").data(t).esc("*rB").raw("\f").trailer();
        auto r = j.read();
        EXPECT_FALSE(r.ok) << "transfer of " << t.size() << " bytes";
        EXPECT_GE(r.error.offset, r.error.command_offset);
    }
}

}  // namespace

namespace {

TEST(ReaderRaster, PixelRowsOfKindThreeDecodeBytewiseWithOneSeed) {
    // The kind-3 sequence: PackBits first, then an unchanged row under 9, then
    // the zero-byte row that repeats the seed.
    Job j;
    j.header().esc("*v6W").data({0, 3, 8, 8, 8, 8}).esc("*p0x0Y").esc("*r2s1A");
    j.esc("*b2m7W").data({0x05, 0x10, 0x20, 0x30, 0xFF, 0x00, 0x80});
    j.esc("*b9m0W").esc("*b0W").esc("*b3m2W").data({0x00, 0x99}).esc("*rB").raw("\f");
    auto p = read(std::move(j));
    const auto& im = p.r.pages[0].raster;
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(im.get(0, y), (reader::Rgb{0x10, 0x20, 0x30})) << y;
        EXPECT_EQ(im.get(1, y), (reader::Rgb{0xFF, 0x00, 0x80})) << y;
    }
    EXPECT_EQ(im.get(0, 3), (reader::Rgb{0x99, 0x20, 0x30}));
    EXPECT_EQ(im.depth, 8);
}

TEST(ReaderRaster, SourceTransparencyDecidesWhetherWhitePixelsPaint) {
    auto second_pass = [](const char* mode) {
        Job j;
        j.header().esc("*p0x0Y").esc("*r8s1A").row({0xFF}).esc("*rB");
        j.esc(mode).esc("*p0x0Y").esc("*r1A").row({0x0F}).esc("*rB").raw("\f");
        return read(std::move(j)).bits(0, 0, 8);
    };
    EXPECT_EQ(second_pass("*v0N"), "11111111");
    EXPECT_EQ(second_pass("*v1N"), "00001111");
}

TEST(ReaderRaster, LogicalOperationsOtherThanCopyAreFlaggedWhenRowsPaint) {
    for (int rop : {204, 252, 90}) {
        Job j;
        j.header().esc("*l" + std::to_string(rop) + "O").esc("*r1A").row({0x80}).esc("*rB").raw("\f");
        auto p = read(std::move(j));
        EXPECT_EQ(p.r.has_finding("raster-rop"), rop == 90) << rop;
    }
}

TEST(ReaderRaster, RowsAreCombinedWithThePageByTheLogicalOperation) {
    // Page 11110000, source 11001100 (1 = ink), both opaque; the operation
    // works on colours, white being all ones, so "D or S" keeps ink only
    // where both have it. Texture: the black foreground unless set.
    struct Case {
        const char* setup;
        const char* want;
    };
    const Case cases[] = {
        {"*l204O", "11001100"},          // S
        {"*l238O", "11000000"},          // D or S
        {"*l136O", "11111100"},          // D and S
        {"*l102O", "11000011"},          // D xor S
        {"*l85O", "00001111"},           // not D
        {"*l240O", "11111111"},          // T
        {"*l252O", "11001100"},          // T or S, black T: S
        {"*v1T*v1O*l252O", "00000000"},  // white opaque texture: all white
        {"*v1T*v1O*l240O", "00000000"},
        // A transparent white texture leaves the page alone under the ink.
        {"*v1T*v0O*l252O", "11000000"},
    };
    for (const Case& c : cases) {
        Job j;
        j.header().esc("*p0x0Y").esc("*r8s1A").row({0xF0}).esc("*rB");
        j.esc("*v1N");
        // Each '*' starts a command of its own.
        for (std::string_view rest = c.setup; !rest.empty();) {
            const std::size_t next = rest.find('*', 1);
            j.esc(rest.substr(0, next));
            rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
        }
        j.esc("*p0x0Y").esc("*r1A").row({0xCC}).esc("*rB").raw("\f");
        EXPECT_EQ(read(std::move(j)).bits(0, 0, 8), c.want) << c.setup;
    }
}

// A method that a later part adds: it registers itself and paints at the
// positions its own framing carries, with no change to the reader.
void decode_test_blocks(reader::TransferContext& ctx) {
    for (std::size_t i = 0; i + 1 < ctx.data.size(); i += 2) ctx.paint(ctx.data[i], ctx.data[i + 1], 0, 0, 0);
}
const reader::RasterMethodRegistrar test_method({"4242.1", "test blocks", nullptr, decode_test_blocks, true, false});

TEST(ReaderRaster, MethodsRegisteredElsewhereAreDecodedThroughTheTable) {
    Job j;
    j.header().esc("*r1A").esc("*b4242.10m4W").data({5, 6, 7, 8}).esc("*rB").raw("\f");
    auto p = read(std::move(j));
    EXPECT_TRUE(p.black(5, 6));
    EXPECT_TRUE(p.black(7, 8));
    EXPECT_EQ(p.r.summary.raster_bytes.at("4242.1"), 4u);
    EXPECT_TRUE(p.r.has_finding("method-4242.1"));
}

}  // namespace

namespace {

TEST(ReaderRaster, AdaptiveCopiesBeyondThePageAreCountedNotPainted) {
    Job j;
    j.header().esc("*p0x0Y").esc("*r8s1A").esc("*b5m7W").data({0, 0, 1, 0xFF, 5, 0xFF, 0xFF}).esc("*rB").raw("\f");
    auto p = read(std::move(j));
    EXPECT_TRUE(p.r.has_finding("adaptive-type-5"));
    EXPECT_EQ(p.r.pages[0].raster.ink_pixels(), 3382u * 8);
    EXPECT_EQ(p.r.summary.clipped_pixels, (65536u - 3382u) * 8);
    EXPECT_EQ(p.r.pages[0].raster_rows, 65536u);

    // A source height stops them as well.
    Job h;
    h.header().esc("*p0x0Y").esc("*r8s3t1A").esc("*b5m7W").data({0, 0, 1, 0xFF, 5, 0, 10}).esc("*rB").raw("\f");
    auto q = read(std::move(h));
    EXPECT_TRUE(q.r.has_finding("raster-beyond-height"));
    EXPECT_EQ(q.r.pages[0].raster.ink_pixels(), 3u * 8);
}

}  // namespace
