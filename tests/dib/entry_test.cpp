// The DIB exports and their band work: placement, clipping, stretching,
// flipping and mirroring, banding, DEVICEBITMAPBITS, the per-band road.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/graphics/dib.h"
#include "tests/dib/dib_fixture.h"

namespace morvexa::test {
namespace {

// An asymmetric 24-bit picture: colour (x * 20, y * 30, 7).
std::uint32_t Asym(int x, int y) { return (std::uint32_t((x * 20) & 0xFF) << 16) | (std::uint32_t((y * 30) & 0xFF) << 8) | 7u; }
// The struct twin of Asym, so expected pixels can be compared with what DevicePixel returns; both
// formulas have to change together. The mask makes values wrap: x = 12 gives red 240, while x = 13
// gives 260 and so 4.
Rgb AsymRgb(int x, int y) { return {std::uint8_t((x * 20) & 0xFF), std::uint8_t((y * 30) & 0xFF), 7}; }
// What a band pixel must still read where nothing was drawn; the tests compare the surroundings of
// a picture with it to catch stray writes.
const Rgb kWhite{255, 255, 255};

using DibEntryTest = DibTest;

// Draws a whole DIB into a band that does not start at the top of the page. The call takes page
// coordinates and the band is addressed from its own origin, so a page row is lowered by the
// band's origin before it is looked up.
TEST_F(DibEntryTest, SetDibLandsBottomUpAtBandRelativeRows) {
    Dib d = MakeDib(24, 4, 3, {}, Asym);
    // A yOrigin of 100 makes this band page rows 100 to 119; page row 105 is therefore band row
    // 105 - 100 = 5.
    Device dev = MakeDevice(true, 40, 20, 0, 100);
    // The DIB's top-left at (10, 105): band row 5.
    EXPECT_EQ(SETDIBITSTODEVICE(dev.pdev.get(), 10, 105, 0, 3, nullptr, nullptr, d.bits(), d.info(), nullptr), 3);
    // Walks the full 40 x 20 band and not just the picture, so a row or column written outside it
    // fails as well.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The picture is 4 x 3 and starts at column 10, band row 5: columns 10 to 13 and rows
            // 5 to 7 hold it, with AsymRgb counted from its own top-left.
            const bool in = x >= 10 && x < 14 && y >= 5 && y < 8;
            EXPECT_EQ(DevicePixel(dev, x, y), in ? AsymRgb(x - 10, y - 5) : kWhite) << x << "," << y;
        }
    EXPECT_TRUE(dev.pdev->job.bBandFlags & 0x40);
    EXPECT_TRUE(dev.pdev->job.bBandFlags & kBandFlagBandDrawn);
}

// Fixes the return values when little or nothing can be drawn. An empty row range or a clip that
// excludes the DIB gives 0, a band or pass that has no use for the DIB gives 1, a null device
// gives -1, and otherwise the count of rows taken is returned.
TEST_F(DibEntryTest, SetDibResultsForNothingToDraw) {
    Dib d = MakeDib(24, 4, 3, {}, Asym);
    Device dev = MakeDevice(true, 40, 20);
    // This clip begins at column 30 while the DIB covers columns 0 to 3, so the two do not meet.
    win::GRECT away{30, 0, 40, 20};
    // In the last row the scan count is far too large: starting at row 1 of a 3-row DIB leaves 3 -
    // 1 = 2 rows, and 2 is the result. The row before it puts the DIB at y = 50, below the 20 rows
    // of the band, and that yields 1, not 0.
    struct { const char* what; WORD iScan, cScans; win::GRECT* clip; INT16 x, y; INT16 result; } cases[] = {
        {"no rows", 0, 0, nullptr, 0, 0, 0},
        {"start past the DIB", 3, 2, nullptr, 0, 0, 0},
        {"outside the clip", 0, 3, &away, 0, 0, 0},
        {"a band the DIB misses", 0, 3, nullptr, 0, 50, 1},
        {"more rows than the DIB", 1, 60000, nullptr, 0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SETDIBITSTODEVICE(dev.pdev.get(), c.x, c.y, c.iScan, c.cScans, c.clip, nullptr, d.bits(), d.info(),
                                    nullptr),
                  c.result)
            << c.what;
    // Draft: 1, nothing drawn. The text-only pass of a raster page: 1.
    dev.pdev->job.bBandFlags = kBandFlagDraft;
    EXPECT_EQ(SETDIBITSTODEVICE(dev.pdev.get(), 0, 0, 0, 3, nullptr, nullptr, d.bits(), d.info(), nullptr), 1);
    // The draft flag alone already gives 1, so it is cleared first; otherwise the next check would
    // pass without reaching the band index.
    dev.pdev->job.bBandFlags = 0;
    // An index one past cBands stands for the text-only pass, in which a raster page draws no DIB.
    dev.pdev->band.wBandIndex = dev.pdev->band.cBands + 1;
    EXPECT_EQ(SETDIBITSTODEVICE(dev.pdev.get(), 0, 0, 0, 3, nullptr, nullptr, d.bits(), d.info(), nullptr), 1);
    EXPECT_EQ(SETDIBITSTODEVICE(nullptr, 0, 0, 0, 3, nullptr, nullptr, d.bits(), d.info(), nullptr), -1);
}

// Checks scaling and the sign conventions of both rectangles. Each case gives signed extents and a
// function that maps a destination pixel back to the source pixel it should show; a case runs on a
// fresh device so that no earlier picture shows through.
TEST_F(DibEntryTest, StretchDoublesHalvesFlipsAndMirrors) {
    Dib d = MakeDib(24, 5, 4, {}, Asym);
    struct Case {
        const char* what;
        int dx, dy, dxe, dye, sxe, sye;
        // Worked example for the flipped case: the extent is -4 and the origin row 4, so rows 3
        // down to 0 are covered, and destination row 0 shows source row 3 - 0 = 3.
        std::function<Rgb(int x, int y)> want;  // destination pixel inside the rectangle
        int w, h;
    } cases[] = {
        {"x2", 0, 0, 10, 8, 5, 4, [](int x, int y) { return AsymRgb(x / 2, y / 2); }, 10, 8},
        {"flipped", 0, 0, 5, -4, 5, 4, [](int x, int y) { return AsymRgb(x, 3 - y); }, 5, 4},
        {"mirrored", 0, 0, -5, 4, 5, 4, [](int x, int y) { return AsymRgb(4 - x, y); }, 5, 4},
        {"both source signs", 0, 0, 5, 4, -5, -4, [](int x, int y) { return AsymRgb(4 - x, 3 - y); }, 5, 4},
    };
    for (const auto& c : cases) {
        Device dev = MakeDevice(true, 16, 12);
        // Negative extents put the origin at the other corner.
        const int ox = c.dxe < 0 ? c.w : 0, oy = c.dye < 0 ? c.h : 0;
        // A negative source extent is read backwards from its origin, so the origin must be the
        // far corner: 5 for the width and 4 for the height of this DIB.
        const int sx = c.sxe < 0 ? 5 : 0, sy = c.sye < 0 ? 4 : 0;
        ASSERT_GT(DRVSTRETCHDIBITS(dev.pdev.get(), 0, static_cast<INT16>(c.dx + ox), static_cast<INT16>(c.dy + oy),
                                   static_cast<INT16>(c.dxe), static_cast<INT16>(c.dye), static_cast<INT16>(sx),
                                   static_cast<INT16>(sy), static_cast<INT16>(c.sxe), static_cast<INT16>(c.sye),
                                   d.bits(), d.info(), nullptr, 0x00CC0020, nullptr, nullptr, nullptr),
                  0)
            << c.what;
        // The area outside w x h must stay white, which also shows that a negative extent did not
        // draw to the wrong side of its origin.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(DevicePixel(dev, x, y), x < c.w && y < c.h ? c.want(x, y) : kWhite) << c.what << " " << x << "," << y;
    }
    // Halving a 20 x 20 keeps every second row and column.
    Dib big = MakeDib(24, 10, 8, {}, Asym);
    Device dev = MakeDevice(true, 8, 8);
    DRVSTRETCHDIBITS(dev.pdev.get(), 0, 0, 0, 5, 4, 0, 0, 10, 8, big.bits(), big.info(), nullptr, 0x00CC0020, nullptr,
                     nullptr, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const Rgb p = DevicePixel(dev, x, y);
            // When two source pixels compete for one destination pixel the test does not fix which
            // one wins on either axis. For destination (1, 1) the source pixels (2, 2), (3, 3),
            // (3, 2) and (2, 3) are accepted, but no blend of them.
            EXPECT_TRUE(p == AsymRgb(2 * x, 2 * y) || p == AsymRgb(2 * x + 1, 2 * y + 1) ||
                        p == AsymRgb(2 * x + 1, 2 * y) || p == AsymRgb(2 * x, 2 * y + 1))
                << x << "," << y;
        }
    // Another raster operation on a raster page: GDI's work.
    EXPECT_EQ(DRVSTRETCHDIBITS(dev.pdev.get(), 0, 0, 0, 5, 4, 0, 0, 10, 8, big.bits(), big.info(), nullptr, 0x00EE0086,
                               nullptr, nullptr, nullptr),
              -1);
    // The same call as the halving above except for the second argument, 1 in place of 0; that
    // alone makes it answer -1.
    EXPECT_EQ(DRVSTRETCHDIBITS(dev.pdev.get(), 1, 0, 0, 5, 4, 0, 0, 10, 8, big.bits(), big.info(), nullptr, 0x00CC0020,
                               nullptr, nullptr, nullptr),
              -1);
}

// A stretch drawn band by band equals the same stretch in one band, for two
// band heights, with clipping at the band edges.
TEST_F(DibEntryTest, BandedStretchEqualsTheUnbandedOne) {
    // 7 x 5 pixels stretched to 37 x 27 is no whole-number scale, so the rounding has to come from
    // page positions. If it restarted in each band, the rows would shift at the band edges.
    Dib d = MakeDib(24, 7, 5, {}, Asym);
    // The clip starts at (3, 2) and the picture at (1, 1), so its first two columns and its first
    // row are cut away.
    win::GRECT clip{3, 2, 40, 29};
    Device whole = MakeDevice(true, 48, 32);
    StretchDibToBand(whole.pdev.get(), 1, 1, 37, 27, 0, 0, 7, 5, d.bits(), d.info(), &clip, 0);
    // Height 8 divides the 32 rows evenly. Height 5 does not: its last band starts at row 30 and
    // reaches past the page, which is why the comparison also stops at top + y < 32.
    for (int bandH : {5, 8}) {
        for (int top = 0; top < 32; top += bandH) {
            // A new device for each band, so the result can depend only on the band's origin and
            // not on anything left by the band before.
            Device band = MakeDevice(true, 48, bandH, 0, top);
            StretchDibToBand(band.pdev.get(), 1, 1, 37, 27, 0, 0, 7, 5, d.bits(), d.info(), &clip, 0);
            for (int y = 0; y < bandH && top + y < 32; ++y)
                for (int x = 0; x < 48; ++x)
                    ASSERT_EQ(DevicePixel(band, x, y), DevicePixel(whole, x, top + y)) << bandH << " " << x << "," << top + y;
        }
    }
}

// With AmiStretchDIB set, a source height of 0 is taken as the full height of the DIB: 4 rows go
// in, 4 is returned, and stretched to 8 rows they put source row 3 on rows 6 and 7.
TEST_F(DibEntryTest, AmiStretchTakesTheWholeHeight) {
    Dib d = MakeDib(24, 2, 4, {}, Asym);
    // The switch sits in the module-wide startup data and not on the device, so it has to be set
    // before the stretch is called.
    gModule.startup.tuning.AmiStretchDIB = 1;
    Device dev = MakeDevice(true, 4, 8);
    EXPECT_EQ(StretchDibToBand(dev.pdev.get(), 0, 0, 2, 8, 0, 0, 2, 0, d.bits(), d.info(), nullptr, 0), 4);
    EXPECT_EQ(DevicePixel(dev, 1, 7), AsymRgb(1, 3));
}

// Moves pixels between a memory bitmap and DIBs. The second argument gives the direction: 1 fills
// the DIB from the bitmap, 0 fills the bitmap from the DIB.
TEST_F(DibEntryTest, DeviceBitmapBitsGetAndSet) {
    Memory m = MakeMemory(true, 4, 2);
    // Plane values per pixel; (200, 100, 30) at (0, 0).
    auto set = [&](int x, int y, Rgb c) {
        win::bitmap_row(m.bm, 0, y)[x] = c.r;
        win::bitmap_row(m.bm, 1, y)[x] = c.g;
        win::bitmap_row(m.bm, 2, y)[x] = c.b;
    };
    set(0, 0, {200, 100, 30});
    set(1, 0, {255, 0, 0});
    Dib d8 = MakeDib(8, 4, 2, std::vector<Rgb>(256), [](int, int) { return 0u; });
    ASSERT_EQ(DEVICEBITMAPBITS(&m.bm, 1, 0, 2, d8.bits(), d8.info(), nullptr, nullptr), 2);
    // Reading into 8 bits also rewrites the colour count: 216 is 6 x 6 x 6. The indices below fit
    // six levels per colour, red counting by 1 and green by 6: (200, 100, 30) has levels 4, 2 and
    // 0, so 4 + 2 * 6 = 16, and full red is 5.
    EXPECT_EQ(d8.header().biClrUsed, 216u);
    EXPECT_EQ(d8.bits()[DibStride(4, 8)], 16);  // top row is DIB row 1
    EXPECT_EQ(d8.bits()[DibStride(4, 8) + 1], 5);
    Dib d4 = MakeDib(4, 4, 2, std::vector<Rgb>(16), [](int, int) { return 0u; });
    ASSERT_EQ(DEVICEBITMAPBITS(&m.bm, 1, 0, 2, d4.bits(), d4.info(), nullptr, nullptr), 2);
    EXPECT_EQ(d4.header().biClrUsed, 8u);
    // In a 4-bit DIB the left pixel is the high half of the byte, hence the shift.
    EXPECT_EQ(d4.bits()[DibStride(4, 4)] >> 4, 1);  // (200, 100, 30): red only
    // Compressed DIBs are GDI's to read.
    d8.header().biCompression = 1;
    EXPECT_EQ(DEVICEBITMAPBITS(&m.bm, 1, 0, 2, d8.bits(), d8.info(), nullptr, nullptr), -1);
    // Round trip through 24 bits on a page without matching.
    Dib d24 = MakeDib(24, 4, 2, {}, Asym);
    Memory back = MakeMemory(true, 4, 2);
    ASSERT_EQ(DEVICEBITMAPBITS(&back.bm, 0, 0, 2, d24.bits(), d24.info(), nullptr, nullptr), 2);
    Dib out = MakeDib(24, 4, 2, {}, [](int, int) { return 0u; });
    ASSERT_EQ(DEVICEBITMAPBITS(&back.bm, 1, 0, 2, out.bits(), out.info(), nullptr, nullptr), 2);
    // Compares the complete DIB, header included, so reading back must leave the 24-bit header as
    // MakeDib wrote it. A row is 4 * 3 = 12 bytes and needs no padding that could differ.
    EXPECT_EQ(out.data, d24.data);
    // Row ranges past the bitmap move only the rows there are.
    EXPECT_EQ(DEVICEBITMAPBITS(&back.bm, 0, 1, 50, d24.bits(), d24.info(), nullptr, nullptr), 1);
    // A start row beyond the two rows of the bitmap is answered with 0 rows, not with an error.
    EXPECT_EQ(DEVICEBITMAPBITS(&back.bm, 0, 5, 1, d24.bits(), d24.info(), nullptr, nullptr), 0);
}

// The bmlpPDevice links are followed from bitmap to bitmap until a device is found. A ring of two
// bitmaps must end in a null result and not in an endless walk, while a device two links away is
// still found.
TEST_F(DibEntryTest, OwnerChainIsBounded) {
    Memory a = MakeMemory(true, 2, 2), b = MakeMemory(true, 2, 2);
    a.bm.bmlpPDevice = &b.bm;
    b.bm.bmlpPDevice = &a.bm;
    EXPECT_EQ(OwningDevice(&a.bm), nullptr);
    Device dev = MakeDevice(true, 2, 2);
    b.bm.bmlpPDevice = dev.pdev.get();
    EXPECT_EQ(OwningDevice(&a.bm), dev.pdev.get());
}

TEST_F(DibEntryTest, HugeAndHostileDibsStayInside) {
    // 65,536 rows of one pixel: only what the band shows is drawn.
    Dib tall = MakeDib(8, 1, 65536, {{9, 9, 9}}, [](int, int) { return 0u; });
    Device dev = MakeDevice(true, 8, 8);
    // Placed at row -32768, the DIB begins far above the band and ends far below it. The result is
    // the 8 rows the band can show, although 65535 were offered.
    EXPECT_EQ(SETDIBITSTODEVICE(dev.pdev.get(), 0, -32768, 0, 65535, nullptr, nullptr, tall.bits(), tall.info(), nullptr), 8);
    // biSizeImage shorter than the rows: rows past it are left alone.
    Dib shorter = MakeDib(24, 4, 4, {}, Asym);
    // Room for two of the four rows. Rows are stored bottom-up, so these are the picture's rows 3
    // and 2; row 0 lies past the stated size and its place stays white.
    shorter.header().biSizeImage = static_cast<DWORD>(DibStride(4, 24) * 2);
    Device dev2 = MakeDevice(true, 4, 4);
    SETDIBITSTODEVICE(dev2.pdev.get(), 0, 0, 0, 4, nullptr, nullptr, shorter.bits(), shorter.info(), nullptr);
    EXPECT_EQ(DevicePixel(dev2, 0, 0), kWhite);
    EXPECT_EQ(DevicePixel(dev2, 1, 3), AsymRgb(1, 3));
}

// On the direct raster road the device's band geometry is changed for the duration of the call.
// The test takes it before and after and wants both copies equal, so text that follows is placed
// as before.
TEST_F(DibEntryTest, DirectRasterRoadRestoresTheGeometry) {
    Dib d = MakeDib(24, 30, 20, {}, Asym);
    Device dev = MakeDevice(false, 64, 32);
    PDEVICE* p = dev.pdev.get();
    p->page.wDirectRaster = 0xC0;
    p->band.wBandIndex = p->band.cBands + 1;  // the text-only pass
    // Set before the first snapshot, so a nonzero paper offset is part of what has to come back.
    p->rcPaper.xOffset = 5;
    SavedBandGeometry before;
    SaveBandGeometry(p, before);
    const INT16 rows = SETDIBITSTODEVICE(p, 10, 10, 0, 20, nullptr, nullptr, d.bits(), d.info(), nullptr);
    EXPECT_EQ(rows, 20);
    SavedBandGeometry after;
    SaveBandGeometry(p, after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    const std::string out = Sent(p);
    // The DIB goes out through raster method 1024, the one the TIFF tests in send_test.cpp take
    // apart.
    EXPECT_NE(out.find("\033*b1024M"), std::string::npos);
    // In another band of a raster page: nothing.
    p->band.wBandIndex = 1;
    EXPECT_EQ(SETDIBITSTODEVICE(p, 10, 10, 0, 20, nullptr, nullptr, d.bits(), d.info(), nullptr), 1);
}

TEST_F(DibEntryTest, HpglBandRoadSendsTheBandBetweenLogicalOperations) {
    Dib d = MakeDib(24, 30, 20, {}, Asym);
    Device dev = MakeDevice(true, 64, 32);
    PDEVICE* p = dev.pdev.get();
    p->page.bHpgl2 = 1;
    // A value different from the 204 used for the picture, so the closing command shows that the
    // earlier operation was put back.
    p->text.wLastRop = 252;
    SavedBandGeometry before;
    SaveBandGeometry(p, before);
    EXPECT_EQ(SETDIBITSTODEVICE(p, 10, 10, 0, 20, nullptr, nullptr, d.bits(), d.info(), nullptr), 20);
    const std::string out = Sent(p);
    // The last 252 command is searched from the end, because what counts is the state the printer
    // is left in after the picture.
    const auto a = out.find("\033*l204O"), n = out.find("\033*v1N"), b = out.rfind("\033*l252O");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(n, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(out.find("\033*v1N", n + 1), std::string::npos);
    SavedBandGeometry after;
    SaveBandGeometry(p, after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// With wRas1200 at 600 the call works on altered geometry and must undo this afterwards, in
// portrait and in landscape.
TEST_F(DibEntryTest, FineModeDoublingIsRestored) {
    Dib d = MakeDib(1, 16, 16, {{0, 0, 0}, {255, 255, 255}}, [](int x, int y) { return (x ^ y) & 1u; });
    for (bool landscape : {false, true}) {
        Device dev = MakeDevice(false, 64, 32);
        PDEVICE* p = dev.pdev.get();
        p->wMagic = landscape ? kMagicLandscape : kMagicPortrait;
        p->mode.wRas1200 = 600;
        p->band.wBandIndex = p->band.cBands + 1;
        // Width and height differ, so a swap of the two that is not undone would show in the
        // snapshot.
        p->rcPaper.cxPaper = 100;
        p->rcPaper.cyPaper = 200;
        SavedBandGeometry before;
        SaveBandGeometry(p, before);
        EXPECT_GT(DRVSTRETCHDIBITS(p, 0, 4, 4, 16, 16, 0, 0, 16, 16, d.bits(), d.info(), nullptr, 0x00CC0020, nullptr,
                                   nullptr, nullptr),
                  0);
        SavedBandGeometry after;
        SaveBandGeometry(p, after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << landscape;
        // Resolution mode and orientation are checked one by one, besides the geometry snapshot.
        EXPECT_EQ(p->mode.wRas1200, 600);
        EXPECT_EQ(p->wMagic, landscape ? kMagicLandscape : kMagicPortrait);
    }
}

}  // namespace
}  // namespace morvexa::test
