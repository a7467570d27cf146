// BITBLT on a vector page: rectangle fills and raster tiles.
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "platform/kernel/memory.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

// A physical brush as REALIZEOBJECT lays it out: a solid black one.
std::vector<BYTE> SolidBrushRecord() {
    std::vector<BYTE> b(324 + 64, 0);
    return b;  // style 0 (solid), colour 0 at offset 308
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
    win::BITMAP src{};
    src.bmWidth = 100;
    src.bmHeight = 50;
    src.bmWidthBytes = 14;
    src.bmPlanes = 1;
    src.bmBitsPixel = 1;
    src.bmBits = bits.data();
    src.bmWidthPlanes = static_cast<DWORD>(bits.size());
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

TEST_F(HpglTiles, NoMemorySendsNothing) {
    PDEVICE* p = Device(2);
    std::vector<BYTE> bits(8 * 8, 0);
    win::BITMAP src{};
    src.bmWidth = 64;
    src.bmHeight = 8;
    src.bmWidthBytes = 8;
    src.bmPlanes = 1;
    src.bmBitsPixel = 1;
    src.bmBits = bits.data();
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
