// BITBLT on a vector page: rectangle fills and raster tiles.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/physobj.h"
#include "platform/kernel/memory.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

// A physical brush as REALIZEOBJECT lays it out: a solid black one.
std::vector<BYTE> SolidBrushRecord() {
    std::vector<BYTE> b(324 + 64, 0);
    return b;  // style 0 (solid), colour 0 at offset 308
}

// A one-bit source over `bits`, rows of (width + 15) / 16 words.
win::BITMAP MonoSource(std::vector<BYTE>& bits, INT16 width, INT16 height) {
    win::BITMAP src{};
    src.bmWidth = width;
    src.bmHeight = height;
    src.bmWidthBytes = static_cast<INT16>((width + 15) / 16 * 2);
    src.bmPlanes = 1;
    src.bmBitsPixel = 1;
    src.bmBits = bits.data();
    src.bmWidthPlanes = static_cast<DWORD>(bits.size());
    return src;
}

class HpglTiles : public HpglTest {
protected:
    win::DRAWMODE dm_{};
    void SetUp() override {
        HpglTest::SetUp();
        dm_.Rop2 = win::R2_COPYPEN;
        dm_.LTextColor = 0;
        dm_.LbkColor = 0xFFFFFF;
    }
};

TEST_F(HpglTiles, PatternCopiesAreRectangleFills) {
    PDEVICE* p = Device(1);
    auto brush = SolidBrushRecord();
    EXPECT_EQ(HpglBitBlt(p, 10, 20, nullptr, 0, 0, 30, 40, win::PATCOPY, brush.data(), &dm_, 1), 1);
    EXPECT_EQ(HpglBitBlt(p, 10, 20, nullptr, 0, 0, 30, 40, win::PATCOPY, brush.data(), &dm_, 1), 1);
    EXPECT_EQ(Text(Take()), "ESC*l240O ESC%0B PE =<10,3130 PP1 FT RR30,-40 PE =<10,3130 RR30,-40");
    // PATINVERT is a rectangle fill only while ROP90PP is 2.
    gModule.startup.tuning.ROP90PP = 2;
    EXPECT_EQ(HpglBitBlt(p, 0, 0, nullptr, 0, 0, 5, 5, win::PATINVERT, brush.data(), &dm_, 1), 1);
    EXPECT_EQ(Text(Take()), "ESC%0A ESC*l90O ESC%0B PE =<0,3150 RR5,-5");
    // Without a brush nothing is filled.
    EXPECT_EQ(HpglBitBlt(p, 0, 0, nullptr, 0, 0, 5, 5, win::PATCOPY, nullptr, &dm_, 1), 0);
}

TEST_F(HpglTiles, SourceCopiesGoOutAsRasterAtTheirPlace) {
    PDEVICE* p = Device(1);
    // A 100 x 50 one-bit source with a diagonal band.
    std::vector<BYTE> bits(14 * 50, 0xFF);
    win::BITMAP src = MonoSource(bits, 100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = y; x < y + 20; ++x) win::mono_put(&bits[static_cast<std::size_t>(y) * 14], x, false);
    const auto before = new_resources();
    EXPECT_EQ(HpglBitBlt(p, 200, 300, &src, 0, 0, 100, 50, win::SRCCOPY, nullptr, &dm_, 1), 1);
    EXPECT_EQ(p->owned.hTiles, 0);
    EXPECT_EQ(p->hpgl.cTiles, 0);
    EXPECT_EQ(p->stream.xCursor, 200);
    EXPECT_EQ(p->stream.yCursor, 350);
    EXPECT_EQ(new_resources(), before);
    const std::string bytes = Take();
    EXPECT_EQ(bytes.rfind("\x1B*l204O", 0), 0u) << Text(bytes);
    EXPECT_NE(bytes.find("\x1B*p200x300Y"), std::string::npos) << Text(bytes);
    const reader::Page page = ReadPage(PageJob(p, bytes));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(page.raster.get(200 + x, 300 + y).white(), win::mono_get(&bits[std::size_t(y) * 14], x))
                << x << "," << y;
    // White text on black takes the source inverted.
    dm_.LTextColor = 0xFFFFFF;
    dm_.LbkColor = 0;
    EXPECT_EQ(HpglBitBlt(p, 0, 0, &src, 0, 0, 100, 50, win::SRCCOPY, nullptr, &dm_, 1), 1);
    const reader::Page inverted = ReadPage(PageJob(p, Take()));
    EXPECT_FALSE(inverted.raster.get(50, 10).white());
    EXPECT_TRUE(inverted.raster.get(15, 10).white());
}

// A tile under an operation that takes the brush is combined with the brush's
// colour, which the printer forgets at the colour set-up that starts the
// tile's raster: the colour must reach it after that set-up, every time.
TEST_F(HpglTiles, TilesUnderABrushOperationPrintInTheBrushColour) {
    PDEVICE* p = Device(2);
    PhysicalBrush brush{};
    const win::LOGBRUSH green{win::BS_SOLID, 0x008000, 0, 0xFFFFFF};
    std::memcpy(brush.abLogBrush, &green, sizeof green);
    // 32 x 16, the left half white, the right half black.
    std::vector<BYTE> bits(4 * 16, 0xFF);
    for (int y = 0; y < 16; ++y) bits[std::size_t(y) * 4 + 2] = bits[std::size_t(y) * 4 + 3] = 0;
    win::BITMAP src = MonoSource(bits, 32, 16);
    dm_.bkColor = 0xFFFFFF;
    p->stream.bPclState = 0;  // the page's first operation: opaque source and pattern go out
    std::string bytes;
    for (INT16 x : {100, 200}) {
        EXPECT_EQ(HpglBitBlt(p, x, 50, &src, 0, 0, 32, 16, win::MERGECOPY, &brush, &dm_, 2), 1);
        bytes += Take();
    }
    // Text in the same colour after the tiles selects it again.
    SelectPclColor(p, 0x008000, 1);
    const std::string text = Take();
    EXPECT_NE(text.find("\x1B*v9S"), std::string::npos) << Text(text);
    const reader::Page page = ReadPage(PageJob(p, bytes));
    for (int x : {100, 200}) {
        const reader::Rgb lit = page.raster.get(x + 8, 58), dark = page.raster.get(x + 24, 58);
        EXPECT_TRUE(lit.g > 100 && lit.r < 80 && lit.b < 80) << x << ": " << int(lit.r) << "," << int(lit.g) << "," << int(lit.b);
        EXPECT_TRUE(dark.r == 0 && dark.g == 0 && dark.b == 0) << x;
    }
}

TEST_F(HpglTiles, NoMemorySendsNothing) {
    PDEVICE* p = Device(2);
    std::vector<BYTE> bits(8 * 8, 0);
    win::BITMAP src = MonoSource(bits, 64, 8);
    const auto before = new_resources();
    for (int n : {1, 2}) {
        win::memory_faults().alloc.fail_nth(static_cast<std::uint32_t>(n));
        EXPECT_EQ(HpglBitBlt(p, 0, 0, &src, 0, 0, 64, 8, win::SRCCOPY, nullptr, &dm_, 2), 0) << n;
        win::memory_faults().alloc.clear();
        EXPECT_EQ(Take(), "") << n;
        EXPECT_EQ(p->hpgl.cTiles, 0);
        EXPECT_EQ(new_resources(), before);
    }
}

}  // namespace
}  // namespace morvexa::test
