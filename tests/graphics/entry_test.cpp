// The graphics entry points: roads, band translation, flags, results and
// refusals.
#include "driver/graphics/colormap.h"
#include "driver/graphics/screen_matrices.h"
#include "tests/graphics/gfx_fixture.h"

namespace morvexa::test {
namespace {

class Entry : public GfxTest {
protected:
    PhysColor Red() const { return MapColorToPhys(0x0000FF); }
};

// Which routine draws a blit, seen by what lands in the band.
TEST_F(Entry, BlitRoads) {
    DRAWMODE dm = Mode();
    // Colour band: PATCOPY is a row fill with the brush, DSTINVERT the general blit.
    PDEVICE& colour = Device(32, 8, true);
    std::vector<BYTE> red = Brush(&colour, win::BS_SOLID, 0x0000FF);
    EXPECT_EQ(BITBLT(&colour, 2, 1, nullptr, 0, 0, 5, 2, win::PATCOPY, red.data(), &dm), 1);
    EXPECT_EQ(BITBLT(&colour, 4, 2, nullptr, 0, 0, 5, 2, win::DSTINVERT, nullptr, &dm), 1);
    BITMAP& cb = BandOfDevice(colour);
    EXPECT_EQ(RefRow(cb, 0, 1)[2], BYTE(Red()));
    EXPECT_EQ(RefRow(cb, 0, 2)[4], BYTE(~Red()));
    EXPECT_EQ(RefRow(cb, 0, 3)[8], 0x00);
    EXPECT_EQ(RefRow(cb, 0, 1)[7], 0xFF);

    // Mono band with myScan: a pattern brush's PATCOPY goes to the one-bit
    // filler (the driver's dither of the brush colour); WHITENESS and solid
    // brushes go to GDI.
    gModule.startup.tuning.myScan = 1;
    PDEVICE& mono = Device(64, 16, false);
    BITMAP& mb = BandOfDevice(mono);
    Fill(mb, 0x00);
    BITMAP& pat = Bitmap(8, 8, 1, 1, 0xFF);
    std::vector<BYTE> grey = Brush(&mono, win::BS_PATTERN, 0x808080, 0, 0xFFFFFF, &pat);
    EXPECT_EQ(BITBLT(&mono, 0, 0, nullptr, 0, 0, 32, 2, win::PATCOPY, grey.data(), &dm), 1);
    EXPECT_EQ(RefRow(mb, 0, 0)[0], dither::kBrushSets[0][32][0]);
    EXPECT_EQ(RefRow(mb, 0, 1)[3], dither::kBrushSets[0][32][1]);
    EXPECT_EQ(BITBLT(&mono, 0, 4, nullptr, 0, 0, 64, 1, win::WHITENESS, grey.data(), &dm), 1);
    EXPECT_EQ(RefRow(mb, 0, 4)[5], 0xFF);
    std::vector<BYTE> white = Brush(&mono, win::BS_SOLID, 0xFFFFFF);
    EXPECT_EQ(BITBLT(&mono, 0, 5, nullptr, 0, 0, 64, 1, win::PATCOPY, white.data(), &dm), 1);
    EXPECT_EQ(RefRow(mb, 0, 5)[5], 0xFF);
    // Without myScan GDI paints the pattern itself: white.
    gModule.startup.tuning.myScan = 0;
    EXPECT_EQ(BITBLT(&mono, 0, 6, nullptr, 0, 0, 64, 1, win::PATCOPY, grey.data(), &dm), 1);
    EXPECT_EQ(RefRow(mb, 0, 6)[0], 0xFF);
    // A hatched brush has no dither: GDI draws it even with myScan.
    gModule.startup.tuning.myScan = 1;
    std::vector<BYTE> hatch = Brush(&mono, win::BS_HATCHED, 0, win::HS_HORIZONTAL);
    EXPECT_EQ(BITBLT(&mono, 0, 8, nullptr, 0, 0, 64, 8, win::PATCOPY, hatch.data(), &dm), 1);
    EXPECT_EQ(RefRow(mb, 0, 11)[2], 0xFF);
    EXPECT_EQ(RefRow(mb, 0, 12)[2], 0x00);

    // A 3 x 8 memory bitmap is drawn by the renderer whatever context called
    // last; a 1-bit one on the colour road goes to GDI.
    gColor.current.dc.wColor = 1;
    BITMAP& mem = Bitmap(16, 4, 3, 8, 0xFF);
    std::vector<BYTE> redMem = Brush(&mem, win::BS_SOLID, 0x0000FF);
    EXPECT_EQ(BITBLT(&mem, 0, 0, nullptr, 0, 0, 16, 4, win::PATCOPY, redMem.data(), &dm), 1);
    EXPECT_EQ(RefRow(mem, 0, 3)[15], BYTE(Red()));
    gColor.current.dc.wColor = 2;
    BITMAP& mem1 = Bitmap(16, 4, 1, 1, 0xFF);
    EXPECT_EQ(BITBLT(&mem1, 0, 0, nullptr, 0, 0, 8, 1, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(RefRow(mem1, 0, 0)[0], 0x00);
    // A destination without bits: 0.
    BITMAP none{};
    EXPECT_EQ(BITBLT(&none, 0, 0, nullptr, 0, 0, 8, 1, win::BLACKNESS, nullptr, &dm), 0);
}

TEST_F(Entry, BandTranslationFlagsAndPasses) {
    DRAWMODE dm = Mode();
    PDEVICE& dev = Device(32, 8, true);
    dev.band.yBandOrigin = 96;
    dev.band.xBandOrigin = 4;
    BITMAP& band = BandOfDevice(dev);
    EXPECT_EQ(BITBLT(&dev, 6, 98, nullptr, 0, 0, 1, 1, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(RefRow(band, 0, 2)[2], 0x00);
    EXPECT_EQ(dev.job.bBandFlags, kBandFlagDrawn | kBandFlagBandDrawn);
    // Far-away coordinates stay far away: no 16-bit wrap into the band.
    EXPECT_EQ(BITBLT(&dev, -32767, -32767, nullptr, 0, 0, 32767, 100, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(BITBLT(&dev, 32767, 32767, nullptr, 0, 0, 10, 10, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(BITBLT(&dev, 10, 100, nullptr, 0, 0, 0, 3, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(PIXEL(&dev, 5, -32768 + 96 - 96, 0, &dm), 1u);
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) drawn += RefRow(band, 1, y)[x] == 0;
    EXPECT_EQ(drawn, 1);
    // The text-only pass: 1 at once, no flags.
    dev.job.bBandFlags = 0;
    dev.band.wBandIndex = static_cast<INT16>(dev.band.cBands + 1);
    EXPECT_EQ(BITBLT(&dev, 6, 99, nullptr, 0, 0, 1, 1, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(PIXEL(&dev, 6, 99, 0, &dm), 1u);
    EXPECT_EQ(dev.job.bBandFlags, 0);
    const GPOINT rec[2] = {{0, 99}, {4, 10}};
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, 2, const_cast<GPOINT*>(rec), nullptr, nullptr, &dm, nullptr), 1);
    EXPECT_EQ(dev.job.bBandFlags, kBandFlagDrawn);
    // Draft: BITBLT, PIXEL and SCANLR report success, OUTPUT 0; nothing drawn.
    dev.band.wBandIndex = 0;
    dev.job.bBandFlags = kBandFlagDraft;
    EXPECT_EQ(BITBLT(&dev, 6, 99, nullptr, 0, 0, 1, 1, win::BLACKNESS, nullptr, &dm), 1);
    EXPECT_EQ(PIXEL(&dev, 6, 99, 0, &dm), 1u);
    EXPECT_EQ(SCANLR(&dev, 6, 99, 0, 0), 1);
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, 2, const_cast<GPOINT*>(rec), nullptr, nullptr, &dm, nullptr), 0);
    EXPECT_EQ(dev.job.bBandFlags, kBandFlagDraft | kBandFlagDrawn);
    EXPECT_EQ(RefRow(band, 0, 3)[2], 0xFF);
}

TEST_F(Entry, OutputRoadsAndTheirResults) {
    DRAWMODE dm = Mode();
    PDEVICE& colour = Device(64, 16, true);
    PDEVICE& mono = Device(64, 16, false);
    std::vector<BYTE> cpen = Pen(&colour, win::PS_SOLID, 1, 0);
    std::vector<BYTE> mpen = Pen(&mono, win::PS_SOLID, 1, 0);
    GPOINT rect[2] = {{2, 2}, {10, 10}};
    // Origin 0: every style reaches the drawing routine.
    EXPECT_EQ(OUTPUT(&colour, win::OS_RECTANGLE, 2, rect, cpen.data(), nullptr, &dm, nullptr), -1);
    EXPECT_EQ(OUTPUT(&mono, win::OS_RECTANGLE, 2, rect, mpen.data(), nullptr, &dm, nullptr), 1);
    EXPECT_FALSE(RefBit(BandOfDevice(mono), 2, 2));
    EXPECT_EQ(OUTPUT(&colour, win::OS_BEGINNSCAN, 0, nullptr, nullptr, nullptr, &dm, nullptr), 1);
    // A band origin: scanlines are translated (the span words by x), other
    // figures go back to GDI.
    colour.band.yBandOrigin = 96;
    colour.band.xBandOrigin = 8;
    EXPECT_EQ(OUTPUT(&colour, win::OS_RECTANGLE, 2, rect, cpen.data(), nullptr, &dm, nullptr), -1);
    GPOINT scan[3] = {{1234, 100}, {10, 14}, {20, 21}};
    EXPECT_EQ(OUTPUT(&colour, win::OS_SCANLINES, 3, scan, cpen.data(), nullptr, &dm, nullptr), 1);
    BITMAP& cb = BandOfDevice(colour);
    EXPECT_EQ(RefRow(cb, 0, 4)[1], 0xFF);
    const BYTE ink = BYTE(MapColorToPhys(0));
    EXPECT_EQ(RefRow(cb, 0, 4)[2], ink);
    EXPECT_EQ(RefRow(cb, 0, 4)[5], ink);
    EXPECT_EQ(RefRow(cb, 0, 4)[6], 0xFF);
    EXPECT_EQ(RefRow(cb, 0, 4)[12], ink);
    EXPECT_EQ(scan[0].y, 100);  // the caller's points are not touched
    // A black hollow brush (0101h) draws nothing.
    std::vector<BYTE> hollow = Brush(&colour, win::BS_HOLLOW, 0);
    GPOINT scan2[2] = {{0, 101}, {0, 60}};
    EXPECT_EQ(OUTPUT(&colour, win::OS_SCANLINES, 2, scan2, nullptr, hollow.data(), &dm, nullptr), 1);
    EXPECT_EQ(RefRow(cb, 1, 5)[30], 0xFF);
    // A band without bits: 0.
    PDEVICE& empty = Device(8, 8, true);
    empty.band.bmBand.bmBits = nullptr;
    EXPECT_EQ(OUTPUT(&empty, win::OS_SCANLINES, 2, scan2, cpen.data(), nullptr, &dm, nullptr), 0);
}

TEST_F(Entry, PointBufferGrowsAndSurvivesFailure) {
    DRAWMODE dm = Mode();
    PDEVICE& dev = Device(64, 16, true);
    dev.band.yBandOrigin = 32;
    std::vector<BYTE> pen = Pen(&dev, win::PS_SOLID, 1, 0);
    std::vector<GPOINT> pts(200, GPOINT{1, 33});
    pts[0] = GPOINT{0, 33};
    const win::HGLOBAL before = dev.owned.hPoints;
    win::memory_faults().global_realloc.fail_nth(1);
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, 200, pts.data(), pen.data(), nullptr, &dm, nullptr), 0);
    EXPECT_EQ(dev.owned.hPoints, before);
    EXPECT_EQ(dev.owned.cPointsMax, 128);
    win::memory_faults().global_realloc.clear();
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, 200, pts.data(), pen.data(), nullptr, &dm, nullptr), 1);
    EXPECT_EQ(dev.owned.cPointsMax, 200);
    EXPECT_GE(win::GlobalSize(dev.owned.hPoints), 800u);
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, -1, pts.data(), pen.data(), nullptr, &dm, nullptr), 0);
    win::memory_faults().global_lock.fail_nth(1);
    EXPECT_EQ(OUTPUT(&dev, win::OS_SCANLINES, 2, pts.data(), pen.data(), nullptr, &dm, nullptr), 0);
    win::memory_faults().global_lock.clear();
}

// Polylines of 0, 1 and 16,000 points, on both roads, in the first band and
// in a later one (a 16-bit buffer size would wrap at 16,384 points).
TEST_F(Entry, PolylinesOfAnyLength) {
    DRAWMODE dm = Mode();
    for (bool colour : {true, false}) {
        for (INT16 origin : {INT16(0), INT16(16)}) {
            PDEVICE& dev = Device(64, 16, colour);
            dev.band.yBandOrigin = origin;
            std::vector<BYTE> pen = Pen(&dev, win::PS_SOLID, 1, 0);
            std::vector<GPOINT> pts(16000);
            for (std::size_t i = 0; i < pts.size(); ++i)
                pts[i] = GPOINT{static_cast<INT16>((i * 7) % 70 - 3), static_cast<INT16>(origin + (i * 13) % 20 - 2)};
            for (INT16 n : {INT16(0), INT16(1), INT16(16000)}) {
                const INT16 r = OUTPUT(&dev, win::OS_POLYLINE, n, pts.data(), pen.data(), nullptr, &dm, nullptr);
                if (colour || n == 16000) {
                    EXPECT_EQ(r, colour ? -1 : 1) << n;
                }
            }
            EXPECT_GE(dev.owned.cPointsMax, 16000);
        }
    }
}

TEST_F(Entry, PixelRoads) {
    gModule.startup.tuning.UsemyPixcel = 1;
    PDEVICE& mono = Device(16, 4, false);
    BITMAP& mb = BandOfDevice(mono);
    // The own 1-bit write: every Rop2 over P and D.
    for (int index = 0; index < 16; ++index)
        for (int P = 0; P < 2; ++P)
            for (int D = 0; D < 2; ++D) {
                RefRow(mb, 0, 1)[0] = D ? 0xFF : 0x00;
                DRAWMODE dm = Mode(static_cast<INT16>(index + 1));
                ASSERT_EQ(PIXEL(&mono, 3, 1, P ? 0x00FFFFFFu : 0x00FFFF00u, &dm), 1u);
                ASSERT_EQ(RefBit(mb, 3, 1), ((index >> (2 * P + D)) & 1) != 0) << index << P << D;
                ASSERT_EQ(RefRow(mb, 0, 1)[0] & ~0x10, D ? 0xEF : 0x00);
            }
    DRAWMODE copy = Mode();
    Fill(mb, 0xFF);
    EXPECT_EQ(PIXEL(&mono, 16, 0, 0, &copy), 1u);
    EXPECT_EQ(PIXEL(&mono, 0, 4, 0, &copy), 1u);
    EXPECT_EQ(PIXEL(&mono, -1, 0, 0, &copy), 1u);
    EXPECT_EQ(RefRow(mb, 0, 0)[0], 0xFF);
    // A read goes to GDI: FFFFh sign-extended for white.
    EXPECT_EQ(PIXEL(&mono, 2, 2, 0, nullptr), 0xFFFFFFFFu);
    // No bits: 80000000h.
    mono.band.bmBand.bmBits = nullptr;
    EXPECT_EQ(PIXEL(&mono, 2, 2, 0, &copy), kPixelFailed);
    BITMAP none{};
    EXPECT_EQ(PIXEL(&none, 0, 0, 0, nullptr), kPixelFailed);
    // The colour band: the renderer's results.
    PDEVICE& colour = Device(16, 4, true);
    EXPECT_EQ(PIXEL(&colour, 1, 1, 0x00102030, &copy), 0u);
    EXPECT_EQ(PIXEL(&colour, 1, 1, 0, nullptr), 0x00102030u);
    EXPECT_EQ(PIXEL(&colour, 99, 1, 0, nullptr), kPixelFailed);
    EXPECT_EQ(SCANLR(&colour, 0, 1, 0x00FFFFFF, 0), 1);
    EXPECT_EQ(SCANLR(&colour, 0, 1, 0x00102030, 1), 1);
    EXPECT_EQ(SCANLR(&colour, 16, 1, 0x00102030, 1), kScanOutside);
}

// The last strips of a landscape page are read as wide as their rows, and
// the width is put back after the call.
TEST_F(Entry, LandscapeStripsWidenForTheCall) {
    PDEVICE& colour = Device(15, 4, true);  // 16 bytes a row
    colour.wMagic = kMagicLandscape;
    colour.band.wBandIndex = colour.band.cBands;
    DRAWMODE dm = Mode();
    EXPECT_EQ(PIXEL(&colour, 15, 0, 0x00000000, &dm), 0u);
    EXPECT_EQ(RefRow(BandOfDevice(colour), 0, 0)[15], 0x00);
    EXPECT_EQ(SCANLR(&colour, 14, 0, 0x00FFFFFF, 0), 15);
    EXPECT_EQ(colour.band.bmBand.bmWidth, 15);
    colour.band.wBandIndex = 0;
    EXPECT_EQ(PIXEL(&colour, 15, 0, 0, nullptr), kPixelFailed);
    PDEVICE& mono = Device(20, 4, false);  // 4 bytes a row: 32 pixels
    mono.wMagic = kMagicLandscape;
    mono.band.wBandIndex = mono.band.cBands;
    gModule.startup.tuning.UsemyPixcel = 1;
    EXPECT_EQ(PIXEL(&mono, 31, 0, 0, &dm), 1u);
    EXPECT_FALSE(RefBit(BandOfDevice(mono), 31, 0));
    EXPECT_EQ(mono.band.bmBand.bmWidth, 20);
}

TEST_F(Entry, ColorInfo) {
    PDEVICE& mono = Device(16, 4, false);
    DWORD phys = 0xAB000000u;
    EXPECT_EQ(COLORINFO(&mono, 0x0000FF, &phys), 0x004F4F4Fu);
    EXPECT_EQ(phys & 0x00FFFFFFu, 0x004F4F4Fu);
    EXPECT_EQ(phys >> 24, 0u);  // byte 3 as GDI's function left it
    EXPECT_EQ(COLORINFO(&mono, 0x00FFFFFF, nullptr), 0x00FFFFFFu);
    PDEVICE& colour = Device(16, 4, true);
    EXPECT_EQ(COLORINFO(&colour, 0x00336699, &phys), 0x00336699u);
    EXPECT_EQ(phys, ColorInfoMatched(0x00336699));
    EXPECT_EQ(COLORINFO(&colour, 0x00336699, nullptr), ColorInfoPlain(0x00336699));
}

struct EnumLog {
    std::vector<std::vector<BYTE>> objects;
    int stopAt = -1;
    std::size_t size = sizeof(win::LOGPEN);  // what the callback may read
};
INT16 Collect(void* obj, void* data) {
    auto& log = *static_cast<EnumLog*>(data);
    log.objects.emplace_back(static_cast<BYTE*>(obj), static_cast<BYTE*>(obj) + log.size);
    return static_cast<int>(log.objects.size()) == log.stopAt ? 0 : 1;
}

TEST_F(Entry, EnumObj) {
    PDEVICE& dev = Device(16, 4, true);
    EnumLog pens;
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_PEN, &Collect, &pens), 1);
    ASSERT_EQ(pens.objects.size(), 11u);
    win::LOGPEN p;
    std::memcpy(&p, pens.objects[3].data(), sizeof p);
    EXPECT_EQ(p.lopnStyle, 1);
    EXPECT_EQ(DWORD{p.lopnColor}, 0u);
    std::memcpy(&p, pens.objects[10].data(), sizeof p);
    EXPECT_EQ(p.lopnStyle, win::PS_NULL);
    EnumLog brushes{{}, -1, sizeof(win::LOGBRUSH)};
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_BRUSH, &Collect, &brushes), 1);
    ASSERT_EQ(brushes.objects.size(), 15u);
    win::LOGBRUSH b;
    std::memcpy(&b, brushes.objects[8].data(), sizeof b);  // white hatches 0-5, then black
    EXPECT_EQ(b.lbStyle, win::BS_HATCHED);
    EXPECT_EQ(DWORD{b.lbColor}, 0u);
    EXPECT_EQ(b.lbHatch, 0);
    std::memcpy(&b, brushes.objects[14].data(), sizeof b);
    EXPECT_EQ(b.lbStyle, win::BS_HOLLOW);
    // A 0 stops the enumeration, except from the last object.
    EnumLog stop{{}, 3};
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_PEN, &Collect, &stop), 0);
    EXPECT_EQ(stop.objects.size(), 3u);
    EnumLog last{{}, 15, sizeof(win::LOGBRUSH)};
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_BRUSH, &Collect, &last), 1);
    EnumLog other;
    EXPECT_EQ(ENUMOBJ(&dev, 3, &Collect, &other), 1);
    EXPECT_TRUE(other.objects.empty());
    dev.page.bHpgl2 = 1;
    EnumLog hp, hb{{}, -1, sizeof(win::LOGBRUSH)};
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_PEN, &Collect, &hp), 1);
    EXPECT_EQ(ENUMOBJ(&dev, win::OBJ_BRUSH, &Collect, &hb), 1);
    EXPECT_EQ(hp.objects.size(), 2u);
    EXPECT_EQ(hb.objects.size(), 2u);
}

TEST_F(Entry, LightTextOnAPatternBecomesDark) {
    gModule.startup.tuning.ConvNwBkColor = 1;
    PDEVICE& mono = Device(16, 4, false);
    BITMAP& pat = Bitmap(8, 8, 1, 1, 0xAA);
    std::vector<BYTE> brush = Brush(&mono, win::BS_PATTERN, 0, 0, 0xFFFFFF, &pat);
    DRAWMODE dm = Mode(win::R2_COPYPEN, 0x00800000, 0x00E0E0E0);
    EXPECT_EQ(BITBLT(&mono, 0, 0, nullptr, 0, 0, 8, 1, win::PATCOPY, brush.data(), &dm), 1);
    EXPECT_EQ(dm.TextColor, 0x00202020u);
    DRAWMODE onWhite = Mode(win::R2_COPYPEN, 0x00FFFFFF, 0x00E0E0E0);
    BITBLT(&mono, 0, 0, nullptr, 0, 0, 8, 1, win::PATCOPY, brush.data(), &onWhite);
    EXPECT_EQ(onWhite.TextColor, 0x00E0E0E0u);
}

// The printer itself as the source: its band, in band coordinates; a vector
// page or a band without bits gives 0.
TEST_F(Entry, ThePrinterAsTheSource) {
    PDEVICE& dev = Device(16, 8, true);
    dev.band.yBandOrigin = 40;
    BITMAP& band = BandOfDevice(dev);
    for (int k = 0; k < 3; ++k) RefRow(band, k, 2)[3] = 0x42;
    BITMAP& mem = Bitmap(8, 8, 3, 8, 0xFF);
    DRAWMODE dm = Mode();
    EXPECT_EQ(BITBLT(&mem, 0, 0, &dev, 3, 42, 1, 1, win::SRCCOPY, nullptr, &dm), 1);
    EXPECT_EQ(RefRow(mem, 1, 0)[0], 0x42);
    EXPECT_EQ(BITBLT(&mem, 0, 0, &dev, -100, -100, 1000, 1000, win::SRCCOPY, nullptr, &dm), 1);
    dev.page.bHpgl2 = 1;
    EXPECT_EQ(BITBLT(&mem, 0, 0, &dev, 3, 42, 1, 1, win::SRCCOPY, nullptr, &dm), 0);
}

TEST_F(Entry, UnsupportedExportsLoadTheColourStateAndRefuse) {
    PDEVICE& mono = Device(16, 4, false);
    gColor.current.dc.wColor = 2;
    EXPECT_EQ(DEVICEBITMAP(&mono, 0, nullptr, nullptr), 0);
    EXPECT_EQ(gColor.current.dc.wColor, 1);
    gColor.current.dc.wColor = 2;
    EXPECT_EQ(FASTBORDER(nullptr, 1, 1, win::PATCOPY, &mono, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(gColor.current.dc.wColor, 1);
    gColor.current.dc.wColor = 2;
    EXPECT_EQ(SETATTRIBUTE(&mono, 0, 0, 0), 0);
    EXPECT_EQ(gColor.current.dc.wColor, 1);
}

}  // namespace
}  // namespace morvexa::test
