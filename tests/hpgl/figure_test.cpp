// Figures as HP-GL/2 commands, and read back into page images.
#include <cmath>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

using win::GPOINT;

HpglPen BlackPen(WORD style = win::PS_SOLID) {
    HpglPen p;
    p.style = style;
    return p;
}

HpglBrush Brush(WORD style, DWORD colour = 0) {
    HpglBrush b;
    b.style = style;
    b.color = colour;
    return b;
}

win::DRAWMODE CopyPen() {
    win::DRAWMODE dm{};
    dm.Rop2 = win::R2_COPYPEN;
    dm.bkMode = win::TRANSPARENT;
    dm.bkColor = 0xFFFFFF;
    return dm;
}

class HpglFigures : public HpglTest {
protected:
    std::string Out(std::int16_t style, std::vector<GPOINT> pts, const HpglPen* pen, const HpglBrush* brush,
                    const win::GRECT* clip = nullptr) {
        const win::DRAWMODE dm = CopyPen();
        EXPECT_EQ(HpglOutputWith(p_, style, static_cast<INT16>(pts.size()), pts.data(), pen, brush, &dm, clip), 1);
        return Text(Take());
    }
    void SetUp() override {
        HpglTest::SetUp();
        p_ = Device(1);
        // The logical operation and its mode are not what these tests look at.
        p_->text.wLastRop = 240;
    }
    PDEVICE* p_ = nullptr;
};

TEST_F(HpglFigures, RectanglesEndTheirMoveAndPaintOnlyWhatIsThere) {
    const HpglPen pen = BlackPen();
    const HpglBrush solid = Brush(win::BS_SOLID), hollow = Brush(win::BS_HOLLOW);
    // Width 0 is sent as 1; the height goes down the page.
    EXPECT_EQ(Out(win::OS_RECTANGLE, {{100, 200}, {100, 250}}, nullptr, &solid),
              "ESC%0B PE =<100,2950 PP1 FT RR1,-50");
    EXPECT_EQ(Out(win::OS_RECTANGLE, {{100, 200}, {150, 250}}, &pen, &hollow),
              "PE =<100,2950 PP1 FT LA1,4 LA2,1 LA3,5 PP0 SV LT PW0,1 ER50,-50");
    EXPECT_EQ(Out(win::OS_RECTANGLE, {{100, 200}, {150, 250}}, nullptr, &solid), "PE =<100,2950 PP1 FT RR50,-50");
    // A clip rectangle opens the window; no clip closes it.
    const win::GRECT clip{0, 0, 1000, 1000};
    EXPECT_EQ(Out(win::OS_RECTANGLE, {{0, 0}, {10, 10}}, nullptr, &solid, &clip),
              "IW0,3150,1000,2150 PE =<0,3150 RR10,-10");
    EXPECT_EQ(Out(win::OS_RECTANGLE, {{0, 0}, {10, 10}}, nullptr, &solid), "IW PE =<0,3150 RR10,-10");
}

TEST_F(HpglFigures, PolylinesAbsoluteThenRelative) {
    const HpglPen pen = BlackPen();
    EXPECT_EQ(Out(win::OS_POLYLINE, {{10, 20}, {30, 20}, {30, 50}}, &pen, nullptr),
              "ESC%0B LA1,4 LA2,4 LA3,5 PP0 SV LT PW0,1 PE =<10,3130 20,0 0,-30");
    // Bezier mode: three points make a segment, two a segment with the first
    // control point repeated, one a straight segment.
    std::int16_t two = 2;
    HandleHpglEscape(p_, 4104, &two, nullptr);
    EXPECT_EQ(Out(win::OS_POLYLINE, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, &pen, nullptr),
              "PE =<0,3150 PD BR1,-1,2,-2,3,-3,1,-1,1,-1,2,-2 PU");
    EXPECT_EQ(Out(win::OS_POLYLINE, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, &pen, nullptr),
              "PE =<0,3150 PD BR1,-1,2,-2,3,-3,0,0,1,-1,1,-1 PU");
}

TEST_F(HpglFigures, NestedScansMakeOnePolyline) {
    const HpglBrush solid = Brush(win::BS_SOLID);
    const win::DRAWMODE dm = CopyPen();
    HpglOutputWith(p_, win::OS_BEGINNSCAN, 0, nullptr, nullptr, &solid, &dm, nullptr);
    const GPOINT row1[] = {{3, 10}, {5, 8}, {12, 20}};
    const GPOINT row2[] = {{2, 11}, {5, 9}};
    HpglOutputWith(p_, win::OS_SCANLINES, 3, row1, nullptr, &solid, &dm, nullptr);
    HpglOutputWith(p_, win::OS_SCANLINES, 2, row2, nullptr, &solid, &dm, nullptr);
    HpglOutputWith(p_, win::OS_ENDNSCAN, 0, nullptr, nullptr, &solid, &dm, nullptr);
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,1 LA2,1 LA3,5 PP0 SV LT PW0,1 PE =<5,3140 3,0 <4,0 8,0 =<5,3139 4,0");
}

TEST_F(HpglFigures, CurvesWithEmptyBoxesSendNothingAndCentredRadialsAreRectangles) {
    const HpglPen pen = BlackPen();
    const HpglBrush solid = Brush(win::BS_SOLID);
    EXPECT_EQ(Out(win::OS_ELLIPSE, {{10, 10}, {10, 50}}, &pen, &solid), "");
    EXPECT_EQ(Out(win::OS_PIE, {{10, 10}, {50, 10}, {0, 0}, {5, 5}}, &pen, &solid), "");
    // Chord of the box (0,0)-(100,60) with its end radial at the centre (50,30).
    EXPECT_EQ(Out(win::OS_CHORD, {{0, 0}, {100, 60}, {80, 10}, {50, 30}}, nullptr, &solid),
              "ESC%0B PE =<50,3140 PP1 FT RR30,-20");
    EXPECT_EQ(Out(win::OS_ELLIPSE, {{0, 0}, {300, 150}}, nullptr, &solid),
              "IP0,10668,1016,10160 SC0,2,0,2 PU1,1 PM0 CI1 PM2 IP0,0,1016,1016 SC0,300,0,300 FP1");
}

TEST_F(HpglFigures, HugeAndExtremeInputStaysValid) {
    const HpglPen pen = BlackPen();
    std::vector<GPOINT> many;
    for (int i = 0; i < 16000; ++i) many.push_back({static_cast<INT16>(i % 2000), static_cast<INT16>(i / 8)});
    const win::DRAWMODE dm = CopyPen();
    EXPECT_EQ(HpglOutputWith(p_, win::OS_POLYLINE, 16000, many.data(), &pen, nullptr, &dm, nullptr), 1);
    const std::string bytes = Take();
    const auto lines = Lines(bytes);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, 2), "PE");
    EXPECT_EQ(std::count(lines.back().begin(), lines.back().end(), ' '), 16000);
    // The corners of the coordinate range: H - y and the deltas leave 16 bits.
    const std::string far =
        Out(win::OS_POLYLINE, {{-32767, -32767}, {32767, 32767}, {-32767, 32767}}, &pen, nullptr);
    EXPECT_EQ(far, "PE =<-32767,35917 65534,-65534 -65534,0");
}

TEST_F(HpglFigures, ShapesReadBackAsTheirGeometry) {
    const HpglBrush solid = Brush(win::BS_SOLID);
    const HpglPen pen = BlackPen();
    const win::DRAWMODE dm = CopyPen();
    BeginHpglPage(p_, 1);
    auto draw = [&](std::int16_t style, std::vector<GPOINT> pts, const HpglPen* pp) {
        HpglOutputWith(p_, style, static_cast<INT16>(pts.size()), pts.data(), pp, &solid, &dm, nullptr);
    };
    draw(win::OS_RECTANGLE, {{100, 100}, {200, 150}}, nullptr);
    draw(win::OS_ELLIPSE, {{300, 100}, {500, 200}}, nullptr);
    draw(win::OS_PIE, {{600, 100}, {800, 300}, {800, 200}, {700, 100}}, nullptr);  // the upper right quarter
    draw(win::OS_CHORD, {{900, 100}, {1100, 300}, {1100, 200}, {900, 200}}, nullptr);  // the upper half
    draw(win::OS_ROUNDRECT, {{1200, 100}, {1400, 200}, {40, 20}}, nullptr);
    draw(win::OS_ARC, {{100, 400}, {300, 600}, {300, 500}, {100, 500}}, &pen);  // upper half circle
    const reader::Page page = ReadPage(PageJob(p_, Take()));
    const reader::Image& im = page.raster;
    ASSERT_GT(im.width, 0);
    auto inked = [&](int x, int y) { return !im.get(x, y).white(); };
    auto count = [&](int x0, int y0, int x1, int y1) {
        std::size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += inked(x, y);
        return n;
    };
    // The rectangle exactly: GDI's interior (100..199, 100..149).
    EXPECT_EQ(count(90, 90, 210, 160), 100u * 50u);
    EXPECT_TRUE(inked(100, 100) && inked(199, 149) && !inked(200, 150) && !inked(99, 100));
    // The ellipse: pi a b within one percent, centre inked, box corners not.
    EXPECT_NEAR(double(count(290, 90, 510, 210)), 3.14159265 * 100 * 50, 3.14159265 * 100 * 50 * 0.01);
    EXPECT_TRUE(inked(400, 150) && !inked(302, 102));
    // The pie: a quarter of the disc, on the upper right.
    EXPECT_NEAR(double(count(590, 90, 810, 310)), 3.14159265 * 100 * 100 / 4, 200);
    EXPECT_TRUE(inked(740, 160) && !inked(660, 160) && !inked(740, 240));
    // The chord: the upper half of the disc.
    EXPECT_NEAR(double(count(890, 90, 1110, 310)), 3.14159265 * 100 * 100 / 2, 300);
    EXPECT_TRUE(inked(1000, 150) && !inked(1000, 250));
    // The round rectangle: the box less four elliptic corners of 20 x 10.
    const double rr = 200.0 * 100 - (4 - 3.14159265) * 20 * 10;
    EXPECT_NEAR(double(count(1190, 90, 1410, 210)), rr, 150);
    EXPECT_TRUE(inked(1300, 101) && inked(1201, 150) && !inked(1201, 101));
    // The arc: a thin upper half circle.
    EXPECT_TRUE(inked(200, 400) && !inked(200, 599) && !inked(200, 500));
    EXPECT_NEAR(double(count(90, 390, 310, 610)), 3.14159265 * 100, 60);
}

}  // namespace
}  // namespace morvexa::test
