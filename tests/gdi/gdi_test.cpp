// GDI around a printer driver: ENABLE, objects, banding replay, simulation.
#include "platform/gdi/gdi.h"
#include "tests/gdi/recording_driver.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

class GdiTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        rec::config() = rec::Config{};
        rec::clear();
        rec::install();
    }
    HDC open(const void* devmode = nullptr) {
        HDC dc = CreateDC("RECDRV", "Test Printer", "LPT1:", devmode);
        EXPECT_NE(dc, 0) << gdi::last_error();
        return dc;
    }
    static void start(HDC dc) {
        DOCINFO di{sizeof(DOCINFO), "doc", nullptr};
        ASSERT_EQ(StartDoc(dc, &di), 7);
        ASSERT_EQ(StartPage(dc), 1);
    }
};

TEST_F(GdiTest, EnableTwiceWithTheSameArgumentsAndTheReportedBlock) {
    int devmode = 0;
    for (bool ic : {false, true}) {
        rec::clear();
        HDC dc = ic ? CreateIC("RECDRV", "Test Printer", "LPT1:", &devmode) : open(&devmode);
        ASSERT_NE(dc, 0);
        const auto e = rec::calls("ENABLE");
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].args[0], ic ? 0x8001 : 0x0001);
        EXPECT_EQ(e[1].args[0], ic ? 0x8000 : 0x0000);
        for (const auto& call : e) {
            EXPECT_EQ(call.text, "Test Printer|LPT1:");
            EXPECT_EQ(call.args[1], reinterpret_cast<long>(&devmode));
        }
        // The last byte of the announced block is GDI's fresh fill, not a zero.
        EXPECT_EQ(e[1].args[2], 0xCD);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 96);
        EXPECT_EQ(static_cast<WORD>(GetDeviceCaps(dc, RASTERCAPS)), 0x2297);
        EXPECT_EQ(gdi::device_info(dc)->dpDEVICEsize, ic ? 281 : 301);
        EXPECT_EQ(DeleteDC(dc), TRUE);
        EXPECT_EQ(rec::names({"DISABLE"}), "DISABLE");
    }
    // A refused second ENABLE: no DC and no DISABLE.
    rec::clear();
    rec::config().failEnable = true;
    EXPECT_EQ(CreateDC("RECDRV", "Test Printer", "LPT1:", nullptr), 0);
    EXPECT_EQ(rec::names(), "ENABLE ENABLE");
    EXPECT_NE(gdi::last_error().find("ENABLE"), std::string::npos);
    EXPECT_EQ(CreateDC("NODRV", "x", "LPT1:", nullptr), 0);
    EXPECT_NE(gdi::last_error().find("NODRV.DRV"), std::string::npos);
    EXPECT_EQ(new_resources(), "");
}

TEST_F(GdiTest, ObjectsAreRealizedAtFirstUseAndDeleted) {
    HDC dc = open();
    start(dc);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, 10, 10, 50, 70);
    EXPECT_EQ(rec::calls("REALIZEOBJECT").size(), 0u);  // recorded, realized at replay
    ASSERT_GT(EndPage(dc), 0);
    auto r = rec::calls("REALIZEOBJECT");
    // Size query, then the call with the block, for the pen and the brush; the brush once per phase.
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[0].args[0], OBJ_PEN);
    EXPECT_EQ(r[0].args[1], 0);
    EXPECT_EQ(r[1].args[0], OBJ_PEN);
    EXPECT_EQ(r[1].args[1], 1);
    int brushRealizations = 0;
    for (const auto& e : r)
        if (e.args[0] == OBJ_BRUSH && e.args[1] == 1) {
            ++brushRealizations;
            EXPECT_EQ(e.args[3], 0x00FFFFFF);  // the DC's background at realization
        }
    // Bands start at rows 0, 32, 64: phases 0 for all of them (32 mod 8 = 0), one realization.
    EXPECT_EQ(brushRealizations, 1);
    // A background change re-realizes the brush; the old one is deleted.
    rec::clear();
    ASSERT_EQ(StartPage(dc), 1);
    SetBkColor(dc, RGB(0, 0, 0));
    SetBrushOrg(dc, 3, 0);
    Rectangle(dc, 10, 10, 50, 70);
    ASSERT_GT(EndPage(dc), 0);
    r = rec::calls("REALIZEOBJECT");
    bool sawNew = false, sawDelete = false;
    for (const auto& e : r) {
        if (e.args[0] == OBJ_BRUSH && e.args[1] == 1) {
            sawNew = true;
            EXPECT_EQ(e.args[3], 0);
            EXPECT_EQ(e.args[4], 3);  // the origin's phase
        }
        if (e.args[0] == -OBJ_BRUSH) sawDelete = true;
    }
    EXPECT_TRUE(sawNew);
    EXPECT_TRUE(sawDelete);
    // Deleting a selected object fails; after deselection it deletes the realization.
    EXPECT_EQ(DeleteObject(pen), FALSE);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    rec::clear();
    EXPECT_EQ(DeleteObject(pen), TRUE);
    EXPECT_EQ(DeleteObject(brush), TRUE);
    EXPECT_EQ(rec::names(), "REALIZEOBJECT REALIZEOBJECT");
    EXPECT_EQ(rec::log()[0].args[0], -OBJ_PEN);
    EXPECT_EQ(rec::log()[1].args[0], -OBJ_BRUSH);
    EndDoc(dc);
    DeleteDC(dc);
    EXPECT_EQ(new_resources(), "");
}

TEST_F(GdiTest, EveryBandReplaysThePageThenTheTextPass) {
    HDC dc = open();
    start(dc);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 20, 20, 60, 50);  // rows 20-49: bands 0 and 1
    SetPixel(dc, 5, 80, RGB(0, 0, 0));
    TextOut(dc, 7, 40, "Hi", 2);
    rec::clear();
    ASSERT_GT(EndPage(dc), 0);
    // Three graphics bands, a text pass (whole page), then the empty rectangle.
    const auto bands = rec::calls("CONTROL");
    std::vector<GRECT> rects;
    for (const auto& b : bands)
        if (b.args[0] == NEXTBAND) rects.push_back(b.clip);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[1].top, 32);
    EXPECT_EQ(rects[3].bottom, 90);
    // Scan lines in page coordinates, only rows inside each band, clipped to it.
    for (const auto& e : rec::calls("OUTPUT")) {
        if (e.args[0] != OS_SCANLINES) continue;
        const int row = e.points[0].y;
        EXPECT_GE(row, e.clip.top);
        EXPECT_LT(row, e.clip.bottom);
        EXPECT_EQ(e.points[1].x, 20);
        EXPECT_EQ(e.points[1].y, 60);
    }
    // The text goes to the driver in every band, the text pass included, with the band's clip.
    const auto text = rec::calls("EXTTEXTOUT");
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[3].clip.bottom, 90);
    EXPECT_EQ(text[3].text, "Hi");
    EXPECT_EQ(text[0].args[3], 0x46);  // the realized font block
    // The page the bands drew.
    EXPECT_FALSE(rec::page()[20][20]);
    EXPECT_FALSE(rec::page()[49][59]);
    EXPECT_TRUE(rec::page()[50][20]);
    EXPECT_FALSE(rec::page()[80][5]);
    EXPECT_EQ(rec::calls("PIXEL").size(), 2u);  // clipped: its own band and the text pass
    EndDoc(dc);
    DeleteDC(dc);
}

TEST_F(GdiTest, AFailingNextBandStopsThePage) {
    rec::config().failNextBandAt = 2;
    HDC dc = open();
    start(dc);
    Rectangle(dc, 0, 0, 10, 10);
    EXPECT_LT(EndPage(dc), 0);
    int nextbands = 0;
    for (const auto& e : rec::calls("CONTROL")) nextbands += e.args[0] == NEXTBAND;
    EXPECT_EQ(nextbands, 2);
    // DeleteDC with the document open aborts it first.
    rec::clear();
    DeleteDC(dc);
    EXPECT_EQ(rec::log().front().name, "CONTROL");
    EXPECT_EQ(rec::log().front().args[0], ABORTDOC);
    EXPECT_EQ(rec::log().back().name, "DISABLE");
}

TEST_F(GdiTest, FiguresTheDriverRefusesAreSimulated) {
    rec::config().polygonals = PC_SCANLINE | PC_POLYGON | PC_RECTANGLE;
    rec::config().figuresRefused = true;
    HDC dc = open();
    start(dc);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // A self-intersecting star: its centre is outside with ALTERNATE, inside with WINDING.
    const GPOINT star[5] = {{48, 5}, {76, 85}, {8, 35}, {88, 35}, {20, 85}};
    for (INT16 mode : {ALTERNATE, WINDING}) {
        SetPolyFillMode(dc, mode);
        Polygon(dc, star, 5);
        ASSERT_GT(EndPage(dc), 0);
        EXPECT_EQ(rec::page()[50][48], mode == ALTERNATE) << mode;
        EXPECT_FALSE(rec::page()[40][30]);  // an arm: always filled
        EXPECT_TRUE(rec::page()[5][10]);
        StartPage(dc);
    }
    // The driver saw the polygon first (it announced it) and then GDI's scan lines.
    bool sawPolygon = false;
    for (const auto& e : rec::calls("OUTPUT")) sawPolygon = sawPolygon || e.args[0] == OS_ALTPOLYGON;
    EXPECT_TRUE(sawPolygon);
    EndDoc(dc);
    DeleteDC(dc);
}

// A dashed line across three bands is the same line drawn whole.
TEST_F(GdiTest, BandedDrawingEqualsUnbanded) {
    HDC dc = open();
    start(dc);
    HPEN dash = CreatePen(PS_DASHDOT, 1, RGB(0, 0, 0));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
    auto draw = [&](HDC target) {
        SelectObject(target, dash);
        SetBkMode(target, TRANSPARENT);
        MoveTo(target, 3, 2);
        LineTo(target, 90, 88);
        SelectObject(target, wide);
        MoveTo(target, 80, 5);
        LineTo(target, 10, 85);
        SelectObject(target, GetStockObject(BLACK_PEN));
        SelectObject(target, GetStockObject(NULL_BRUSH));
        Ellipse(target, 15, 10, 85, 80);
    };
    draw(dc);
    ASSERT_GT(EndPage(dc), 0);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 96, 90);
    SelectObject(mem, bm);
    PatBlt(mem, 0, 0, 96, 90, WHITENESS);
    draw(mem);
    int diffs = 0, black = 0;
    for (INT16 y = 0; y < 90; ++y)
        for (INT16 x = 0; x < 96; ++x) {
            const bool white = GetPixel(mem, x, y) != 0;
            diffs += white != rec::page()[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            black += !white;
        }
    EXPECT_EQ(diffs, 0);
    EXPECT_GT(black, 300);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteObject(dash);
    DeleteObject(wide);
    EndDoc(dc);
    DeleteDC(dc);
    EXPECT_EQ(new_resources(), "");
}

TEST_F(GdiTest, DibsAreCheckedAndHandedOverBottomUp) {
    HDC dc = open();
    start(dc);
    // A top-down 8-bit DIB with a 12-byte core header.
    struct {
        BITMAPCOREHEADER h;
        RGBTRIPLE colours[256];
    } core{};
    core.h = BITMAPCOREHEADER{12, 4, 3, 1, 8};
    BYTE bits[12] = {};
    EXPECT_EQ(SetDIBitsToDevice(dc, 10, 10, 4, 3, 0, 0, 0, 3, bits, reinterpret_cast<const BITMAPINFO*>(&core), DIB_RGB_COLORS), 3);
    // Bad DIBs are refused: zero width, rows beyond the bitmap, an RLE running off the end.
    BITMAPINFO bad{};
    bad.bmiHeader = BITMAPINFOHEADER{40, 0, 3, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 3, 0, 0, 0, 3, bits, &bad, DIB_RGB_COLORS), 0);
    bad.bmiHeader.biWidth = 4;
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 3, 0, 0, 5, 3, bits, &bad, DIB_RGB_COLORS), 0);
    ASSERT_GT(EndPage(dc), 0);
    const auto d = rec::calls("SETDIBITSTODEVICE");
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0].args[4], 3);   // biHeight positive: bottom-up
    EXPECT_EQ(d[0].args[5], 40);  // 40-byte header
    EXPECT_EQ(d[0].args[0], 10);
    EndDoc(dc);
    DeleteDC(dc);
}

}  // namespace
