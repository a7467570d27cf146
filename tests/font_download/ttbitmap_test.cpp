// TrueType fonts downloaded as PCL bitmap fonts, end to end with a font the
// engine realized: SelectTrueTypeFont sends the bitmap header and the glyphs
// ENGINEGETGLYPHBMP renders, portrait and turned for landscape, in blocks of
// at most 16,384 bytes, each charged to the budget; what the printer takes in
// equals the engine's bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/fonts/ttdownload.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/engine.h"
#include "tests/font_download/download_fixtures.h"
#include "tests/font_download/truetype_fixture.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

const std::string E = "\x1b";

using test::EngineFont;

// The engine's own bitmap of a character: rows of (W + 7) / 8 bytes.
struct EngineGlyph {
    int width = 0, rows = 0, x = 0, y = 0;
    std::vector<std::uint8_t> bits;
};
EngineGlyph Render(void* font, unsigned code) {
    win::GLYPHBMPMETRICS m{};
    EngineGlyph g;
    const DWORD need = win::ENGINEGETGLYPHBMP(0, font, static_cast<WORD>(code), 1, nullptr, 0, &m);
    std::vector<std::uint8_t> buf(need);
    if (need == 0 || win::ENGINEGETGLYPHBMP(0, font, static_cast<WORD>(code), 1, buf.data(), need, &m) != need) return g;
    g.width = m.gbmWidth >> 16;
    g.rows = m.gbmHeight >> 16;
    g.x = m.gbmOriginX >> 16;
    g.y = m.gbmOriginY >> 16;
    const std::size_t padded = ((static_cast<std::size_t>(g.width) + 31) / 32) * 4, row = (static_cast<std::size_t>(g.width) + 7) / 8;
    for (int r = 0; r < g.rows; ++r) g.bits.insert(g.bits.end(), buf.begin() + static_cast<long>(r * padded), buf.begin() + static_cast<long>(r * padded + row));
    return g;
}

// A landscape character turned back: its row r is the source's column W - 1 - r.
std::vector<std::uint8_t> TurnBack(const reader::pclfonts::Glyph& g) {
    const int W = g.rows, H = g.width;
    const std::size_t inRow = (static_cast<std::size_t>(H) + 7) / 8, outRow = (static_cast<std::size_t>(W) + 7) / 8;
    std::vector<std::uint8_t> out(outRow * static_cast<std::size_t>(H), 0);
    for (int r = 0; r < W; ++r)
        for (int k = 0; k < H; ++k)
            if (g.bits[static_cast<std::size_t>(r) * inRow + static_cast<std::size_t>(k / 8)] & (0x80 >> (k % 8))) {
                const int x = W - 1 - r;
                out[static_cast<std::size_t>(k) * outRow + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
    return out;
}

class TrueTypeBitmaps : public test::TrueTypeDownloadTest {
protected:
    void SetUp() override {
        TrueTypeDownloadTest::SetUp();
        pdev->page.bTrueTypeMode = 2;
    }
    // Sends the string and returns what went out.
    std::string Select(EngineFont& f, const std::string& text) {
        SelectTrueTypeFont(pdev, f.font(), reinterpret_cast<const BYTE*>(text.data()), static_cast<std::int16_t>(text.size()));
        return test::TakeOutput(pdev);
    }
    TrueTypeDownloadRecord Record(int i) {
        TrueTypeDownloadRecord r;
        std::memcpy(&r, static_cast<const BYTE*>(win::GlobalLock(pdev->text.hTrueTypeFonts)) + i * sizeof r, sizeof r);
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
        return r;
    }
};

TEST_F(TrueTypeBitmaps, CharactersAreTheEnginesGlyphsPortraitAndLandscapeInBlocksChargedToTheBudget) {
    struct Case {
        bool landscape;
        int height;
        bool wideHeader;
    };
    // 'W' at 600 dots is about 70,000 bytes: five blocks.
    for (const Case c : {Case{false, -50, false}, Case{true, -50, true}, Case{false, -600, true}, Case{true, -600, false}}) {
        SCOPED_TRACE(testing::Message() << "landscape " << c.landscape << " height " << c.height);
        if (pdev->text.hTrueTypeFonts) win::GlobalFree(pdev->text.hTrueTypeFonts);
        pdev->text.hTrueTypeFonts = 0;
        test::PrepareDownloads(pdev, 4000000);
        pdev->wMagic = c.landscape ? kMagicLandscape : 0;
        pdev->mode.wModelFlags = static_cast<WORD>(c.wideHeader ? 0x40 : 0);
        EngineFont f("Liberation Sans", c.height);
        ASSERT_TRUE(f.ok());
        const std::string text = "AWgj \xE9W";
        const std::string out = Select(f, text);
        EXPECT_FALSE(f.info().dfType & kFontTypeTtOutline);
        EXPECT_EQ(out.rfind(E + "*c16385D" + E + (c.wideHeader ? ")s68W" : ")s64W"), 0), 0u) << out.substr(0, 20);
        EXPECT_EQ(out.find(E + "*c32E"), std::string::npos);  // the space never goes
        EXPECT_EQ(pdev->text.wTrueTypeHeight, 0);

        // Every block the stream holds, and what it charged.
        long blockBytes = 0;
        int continuations = 0;
        for (std::size_t at = out.find(E + "(s"); at != std::string::npos; at = out.find(E + "(s", at + 1)) {
            const long n = std::stol(out.substr(at + 3));
            const std::size_t w = out.find('W', at);
            const bool continuation = out[w + 2] == 1;
            EXPECT_LE(n - (continuation ? 2 : 16), 16384);
            blockBytes += n;
            continuations += continuation ? 1 : 0;
        }
        EXPECT_EQ(continuations > 0, c.height == -600) << continuations;
        const TrueTypeDownloadRecord r = Record(0);
        EXPECT_EQ(static_cast<long>(r.dwMemory), blockBytes);
        EXPECT_EQ(pdev->text.dwFontMemoryLeft, 4000000 - 64 - blockBytes);
        EXPECT_EQ(r.wLastPage, 1);
        EXPECT_EQ(r.key.lfOrientation, c.landscape ? 1 : 0);

        const std::string job = E + "E" + out + E + "E";
        std::vector<reader::Finding> findings;
        reader::pclfonts::FontStore store;
        store.set_sink([&](std::size_t at, const std::string& code, const std::string& t) { findings.push_back({at, code, t}); });
        read_fonts(store, std::span(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        for (const auto& x : findings) ADD_FAILURE() << x.code << " " << x.text;
        reader::pclfonts::Request req;
        req.soft_id = 16385;
        const win::FONTINFO fi = f.info();
        for (unsigned char code : std::string("AWgj\xE9")) {
            const EngineGlyph want = Render(f.font(), code);
            const reader::pclfonts::Glyph got = store.glyph(req, code, 300, 0);
            ASSERT_TRUE(got.ok) << code;
            EXPECT_EQ(got.advance, f.ext()->aWidths[code - fi.dfFirstChar]) << code;
            if (!c.landscape) {
                EXPECT_EQ(got.width, want.width) << code;
                EXPECT_EQ(got.rows, want.rows) << code;
                EXPECT_EQ(got.left, want.x) << code;
                EXPECT_EQ(got.top, want.y) << code;
                EXPECT_EQ(got.bits, want.bits) << code;
            } else {
                EXPECT_EQ(got.width, want.rows) << code;
                EXPECT_EQ(got.rows, want.width) << code;
                EXPECT_EQ(got.left, -want.y) << code;
                EXPECT_EQ(got.top, want.x + want.width - 1) << code;
                EXPECT_EQ(TurnBack(got), want.bits) << code;
            }
        }
        // The same string again sends only the selection.
        EXPECT_EQ(Select(f, text), "");
    }
}

TEST_F(TrueTypeBitmaps, OutlineRefusedFontsAndHeightsGoAsBitmapFontsOfTheirOwn) {
    pdev->page.bTrueTypeMode = 0;
    // Italic asked of a face the tree has no italic file of: the engine slants
    // it, so it goes as bitmaps.
    EngineFont slanted("DejaVu Sans", -50, true);
    ASSERT_TRUE(slanted.ok());
    const std::string out = Select(slanted, "Ab");
    EXPECT_EQ(out.rfind(E + "*c16385D" + E + ")s64W", 0), 0u);
    EXPECT_FALSE(slanted.info().dfType & kFontTypeTtOutline);
    EXPECT_NE(out.find(E + "*c65E" + E + "(s"), std::string::npos);
    // The upright face at two heights: one outline record with two size commands.
    EngineFont a("DejaVu Sans", -50), b("DejaVu Sans", -80);
    const std::string first = Select(a, "A"), second = Select(b, "A");
    EXPECT_TRUE(a.info().dfType & kFontTypeTtOutline);
    EXPECT_EQ(a.ext()->wDownloadId, 16386);
    EXPECT_EQ(b.ext()->wDownloadId, 16386);
    EXPECT_NE(first.find(E + "(s12.00V"), std::string::npos) << first.substr(0, 40);
    EXPECT_EQ(second.rfind(E + "(s19.25V", 0), 0u) << second.substr(0, 40);
    EXPECT_EQ(second.find(E + ")s"), std::string::npos);  // no second header
    // As bitmaps the two heights are two fonts, each with its header.
    pdev->page.bTrueTypeMode = 2;
    EngineFont c("Liberation Serif", -50), d("Liberation Serif", -80);
    Select(c, "A");
    const std::string fourth = Select(d, "A");
    EXPECT_EQ(c.ext()->wDownloadId, 16387);
    EXPECT_EQ(d.ext()->wDownloadId, 16388);
    EXPECT_NE(fourth.find(E + ")s"), std::string::npos);
}

// The glyph buffer lasts between strings but may be discarded meanwhile:
// the next character allocates it again. It stays between one and two times
// what a glyph needs.
TEST_F(TrueTypeBitmaps, TheDiscardedGlyphBufferIsMadeAgain) {
    EngineFont f("Liberation Sans", -50);
    ASSERT_TRUE(f.ok());
    const std::string first = Select(f, "AB");
    ASSERT_NE(pdev->owned.hGlyphBuffer, 0);
    EXPECT_GT(win::global_discard_all(), 0u);
    const std::string second = Select(f, "CD");
    EXPECT_NE(second.find(E + "*c67E"), std::string::npos);
    EXPECT_NE(second.find(E + "*c68E"), std::string::npos);
    ASSERT_NE(pdev->owned.hGlyphBuffer, 0);
    const win::FONTINFO fi = f.info();
    const DWORD formula = ((fi.dfPixHeight + 7u) & ~7u) * ((fi.dfMaxWidth * 3u / 2u + 31u) * 4u / 32u) + 8u;
    const DWORD size = win::GlobalSize(pdev->owned.hGlyphBuffer);
    EXPECT_GE(size, formula);
    EXPECT_LE(size, 2 * formula);
    // A face of tall glyphs beside it: the buffer grows to the engine's own size.
    EngineFont tall("Liberation Sans", -400);
    Select(tall, "W");
    EXPECT_GE(win::GlobalSize(pdev->owned.hGlyphBuffer), win::ENGINEGETGLYPHBMP(0, tall.font(), 'W', 1, nullptr, 0, nullptr));
}

}  // namespace
}  // namespace morvexa
