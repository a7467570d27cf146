// The screen side of GDI on small memory surfaces: exact pixels of figures,
// the 256 ternary operations, colour <-> mono blits, objects and their
// selection, fonts and text layout.
#include <algorithm>
#include <tuple>

#include "platform/gdiscreen/screen.h"
#include "tests/dialogs/fixture.h"

using namespace win;

namespace {

class ScreenGdiTest : public kit::test::WindowsTest {
protected:
    // A memory DC with a fresh bitmap selected (24-bit unless mono).
    // Memory DCs compatible with the screen (CreateCompatibleDC(0) is GDI's device-less one).
    HDC screen() {
        if (!screen_) screen_ = GetDC(0);
        return screen_;
    }
    HDC surface(int w, int h, bool mono = false) {
        HDC dc = CreateCompatibleDC(screen());
        HBITMAP bm = CreateBitmap(static_cast<INT16>(w), static_cast<INT16>(h), 1, mono ? 1 : 24, nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        bitmaps_.push_back({dc, bm, old});
        return dc;
    }
    void TearDown() override {
        for (auto& [dc, bm, old] : bitmaps_) {
            SelectObject(dc, old);
            EXPECT_TRUE(DeleteObject(bm));
            EXPECT_TRUE(DeleteDC(dc));
        }
        if (screen_) ReleaseDC(0, screen_);
        EXPECT_EQ(gdi::screen::LiveDcs(), 0u);
        EXPECT_EQ(gdi::screen::LiveObjects(), 0u) << "a GDI object was left";
        WindowsTest::TearDown();
    }
    // The surface as rows of '#' (not white) and '.' (white).
    std::string rows(HDC dc, int w, int h) {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) out += GetPixel(dc, static_cast<INT16>(x), static_cast<INT16>(y)) == 0xFFFFFF ? '.' : '#';
            out += '\n';
        }
        return out;
    }
    void white(HDC dc, int w, int h) { PatBlt(dc, 0, 0, static_cast<INT16>(w), static_cast<INT16>(h), WHITENESS); }
    std::vector<std::tuple<HDC, HBITMAP, HGDIOBJ>> bitmaps_;
    HDC screen_ = 0;
};

TEST_F(ScreenGdiTest, FiguresCoverTheirBoxAndLinesLeaveOutTheLastPoint) {
    HDC dc = surface(8, 6);
    white(dc, 8, 6);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 1, 1, 6, 5);
    EXPECT_EQ(rows(dc, 8, 6), "........\n.#####..\n.#...#..\n.#...#..\n.#####..\n........\n");
    white(dc, 8, 6);
    MoveTo(dc, 0, 0);
    LineTo(dc, 4, 0);
    LineTo(dc, 4, 3);
    // (0,0)-(4,0) draws x 0..3; (4,0)-(4,3) draws y 0..2.
    EXPECT_EQ(rows(dc, 8, 6), "#####...\n....#...\n....#...\n........\n........\n........\n");
    // FillRect with a brush, FrameRect, and DrawFocusRect twice leaving nothing.
    white(dc, 8, 6);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    GRECT r{2, 1, 5, 3};
    FillRect(dc, &r, black);
    EXPECT_EQ(rows(dc, 8, 6), "........\n..###...\n..###...\n........\n........\n........\n");
    GRECT f{0, 0, 8, 6};
    std::string before = rows(dc, 8, 6);
    DrawFocusRect(dc, &f);
    EXPECT_NE(rows(dc, 8, 6), before);
    DrawFocusRect(dc, &f);
    EXPECT_EQ(rows(dc, 8, 6), before);
    InvertRect(dc, &r);
    EXPECT_EQ(rows(dc, 8, 6), std::string("........\n") + "........\n........\n........\n........\n........\n");
}

TEST_F(ScreenGdiTest, EveryTernaryOperationYieldsItsIndex) {
    // P = F0h, S = CCh, D = AAh in every colour byte: the result is the operation's index.
    HDC src = surface(1, 1);
    HDC dst = surface(1, 1);
    SetPixel(src, 0, 0, 0xCCCCCC);
    HBRUSH p = CreateSolidBrush(0xF0F0F0);
    HGDIOBJ old = SelectObject(dst, p);
    int wrong = 0;
    for (DWORD i = 0; i < 256; ++i) {
        SetPixel(dst, 0, 0, 0xAAAAAA);
        BitBlt(dst, 0, 0, 1, 1, src, 0, 0, i << 16);
        if (GetPixel(dst, 0, 0) != i * 0x010101) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    SelectObject(dst, old);
    DeleteObject(p);
}

TEST_F(ScreenGdiTest, ColourAndMonoBlitsUseTheBackgroundAndTextColours) {
    HDC colour = surface(4, 1);
    HDC mono = surface(4, 1, true);
    const DWORD px[4] = {0xC0C0C0, 0x000080, 0xC0C0C0, 0xFFFFFF};
    for (int x = 0; x < 4; ++x) SetPixel(colour, static_cast<INT16>(x), 0, px[x]);
    // To 1 bit: the source's background colour becomes 1 (white), the rest 0.
    SetBkColor(colour, 0xC0C0C0);
    BitBlt(mono, 0, 0, 4, 1, colour, 0, 0, SRCCOPY);
    EXPECT_EQ(rows(mono, 4, 1), ".#.#\n");
    // From 1 bit: 1 becomes the destination's background colour, 0 its text colour.
    SetBkColor(colour, 0x00FF00);
    SetTextColor(colour, 0x0000FF);
    BitBlt(colour, 0, 0, 4, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(colour, 0, 0), 0x00FF00u);
    EXPECT_EQ(GetPixel(colour, 1, 0), 0x0000FFu);
    // A logo mask: SRCAND, then MERGEPAINT.
    for (int x = 0; x < 4; ++x) SetPixel(colour, static_cast<INT16>(x), 0, 0x808080);
    SetBkColor(colour, 0xFFFFFF);
    SetTextColor(colour, 0);
    BitBlt(colour, 0, 0, 4, 1, mono, 0, 0, SRCAND);
    EXPECT_EQ(GetPixel(colour, 0, 0), 0x808080u);
    EXPECT_EQ(GetPixel(colour, 1, 0), 0u);
    BitBlt(colour, 0, 0, 4, 1, mono, 0, 0, MERGEPAINT);
    EXPECT_EQ(GetPixel(colour, 0, 0), 0x808080u);
    EXPECT_EQ(GetPixel(colour, 1, 0), 0xFFFFFFu);
}

TEST_F(ScreenGdiTest, ObjectsStockDeletionAndOneDcPerBitmap) {
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // ignored
    EXPECT_NE(GetStockObject(BLACK_PEN), 0);
    HDC dc = surface(2, 2);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x123456);
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_FALSE(DeleteObject(pen));  // selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(pen));
    HDC other = CreateCompatibleDC(screen());
    EXPECT_EQ(SelectObject(other, std::get<1>(bitmaps_.back())), 0);  // already in dc
    DeleteDC(other);
    LOGPEN lp{};
    HPEN p2 = CreatePen(PS_DASH, 3, 0xABCDEF);
    EXPECT_EQ(GetObject(p2, sizeof lp, &lp), static_cast<INT16>(sizeof lp));
    // Packed fields are copied before they are compared.
    WORD style = lp.lopnStyle;
    INT16 width = lp.lopnWidth.x;
    DWORD colour = lp.lopnColor;
    EXPECT_EQ(style, PS_DASH);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(colour, 0xABCDEFu);
    DeleteObject(p2);
}

TEST_F(ScreenGdiTest, FontsTakeTheLayersMetrics) {
    struct Case {
        const char* face;
        INT16 height;
        int cell, avg;
    } cases[] = {{"System", 0, 16, 8}, {"Helv", -11, 13, 6}, {"Helv", -13, 16, 7}, {"MS Sans Serif", -11, 13, 6}};
    HDC dc = surface(4, 4);
    for (const Case& c : cases) {
        HFONT f = CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.cell) << c.face << " " << c.height;
        EXPECT_EQ(tm.tmAveCharWidth, c.avg) << c.face << " " << c.height;
        EXPECT_EQ(HIWORD(GetTextExtent(dc, "Abc", 3)), c.cell);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    // Points to pixels: 8 pt is 11 pixels of em at 96 dpi.
    EXPECT_EQ(-MulDiv(8, 96, 72), -11);
}

TEST_F(ScreenGdiTest, DrawTextShowsOneAmpersandForTwoAndBreaksWords) {
    HDC dc = surface(200, 100);
    GRECT r{0, 0, 200, 100};
    DrawText(dc, "A&&B", 4, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, LOWORD(GetTextExtent(dc, "A&B", 3)));
    GRECT r2{0, 0, 200, 100};
    DrawText(dc, "A&&B", 4, &r2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r2.right, LOWORD(GetTextExtent(dc, "A&&B", 4)));
    // Word breaks: a narrow rectangle gives one line per word.
    GRECT r3{0, 0, static_cast<INT16>(LOWORD(GetTextExtent(dc, "three", 5)) + 1), 100};
    EXPECT_EQ(DrawText(dc, "one two three", 13, &r3, DT_CALCRECT | DT_WORDBREAK), 3 * 16);
    // Clipped opaque text stays inside its rectangle.
    PatBlt(dc, 0, 0, 200, 100, WHITENESS);
    SetBkColor(dc, 0x000000);
    GRECT box{10, 10, 20, 20};
    ExtTextOut(dc, 5, 5, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWW", 4, nullptr);
    EXPECT_EQ(GetPixel(dc, 15, 15), 0u);
    EXPECT_EQ(GetPixel(dc, 25, 15), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 15, 25), 0xFFFFFFu);
}

// Justification, the character extra and the caller's widths place screen
// text as they do printer text: in the extent, in the ink, and in the current
// position, where the error term spreads a remainder over successive calls.
TEST_F(ScreenGdiTest, JustificationAndCharacterExtraPlaceScreenText) {
    HDC mem = surface(200, 20);
    for (HDC dc : {screen(), mem}) {
        const int plain = LOWORD(GetTextExtent(dc, "A A A A", 7));
        ASSERT_EQ(SetTextJustification(dc, 10, 3), 1);
        EXPECT_EQ(LOWORD(GetTextExtent(dc, "A A A A", 7)), plain + 10);
        EXPECT_EQ(SetTextCharacterExtra(dc, 2), 0);
        EXPECT_EQ(LOWORD(GetTextExtent(dc, "A A A A", 7)), plain + 10 + 7 * 2);
        EXPECT_EQ(SetTextCharacterExtra(dc, 0), 2);
        ASSERT_EQ(SetTextJustification(dc, 0, 0), 1);
        EXPECT_EQ(LOWORD(GetTextExtent(dc, "A A A A", 7)), plain);
    }
    // The rightmost ink of "I I" moves by the whole extra.
    SetBkMode(mem, TRANSPARENT);
    auto right_ink = [&] {
        white(mem, 200, 20);
        TextOut(mem, 0, 0, "I I", 3);
        int right = -1;
        for (INT16 y = 0; y < 20; ++y)
            for (INT16 x = 0; x < 200; ++x)
                if (GetPixel(mem, x, y) != 0xFFFFFF) right = std::max<int>(right, x);
        return right;
    };
    const int ink = right_ink();
    ASSERT_GE(ink, 0);
    SetTextJustification(mem, 9, 1);
    EXPECT_EQ(right_ink(), ink + 9);
    SetTextJustification(mem, 0, 0);
    SetTextCharacterExtra(mem, 4);
    EXPECT_EQ(right_ink(), ink + 2 * 4);
    SetTextCharacterExtra(mem, 0);

    // 2 dots over 3 breaks, one break per call: 1, 1, then 0.
    SetTextAlign(mem, TA_UPDATECP);
    auto advance = [&](auto draw) {
        MoveTo(mem, 0, 0);
        draw();
        return static_cast<int>(LOWORD(MoveTo(mem, 0, 0)));
    };
    const int space = LOWORD(GetTextExtent(mem, " ", 1));
    SetTextJustification(mem, 2, 3);
    std::vector<int> steps;
    for (int i = 0; i < 3; ++i) steps.push_back(advance([&] { TextOut(mem, 0, 0, " ", 1); }) - space);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 0}));
    // The caller's widths replace every other rule.
    const INT16 dx[3] = {5, 7, 9};
    EXPECT_EQ(advance([&] { ExtTextOut(mem, 0, 0, 0, nullptr, "a b", 3, dx); }), 21);
    SetTextJustification(mem, 0, 0);
    SetTextAlign(mem, 0);
}

TEST_F(ScreenGdiTest, DisplayCapsFollowTheMode) {
    HDC dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    gdi::screen::SetDisplayMode(gdi::screen::DisplayMode::palette256);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 20);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    gdi::screen::SetDisplayMode(gdi::screen::DisplayMode::colors16);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
    gdi::screen::SetDisplayMode(gdi::screen::DisplayMode::truecolor);
    ReleaseDC(0, dc);
}

}  // namespace

// MM_TEXT maps points one to one; a brush has nothing to unrealize.
TEST_F(ScreenGdiTest, TextMappingModeAndUnrealizeObject) {
    HDC dc = surface(4, 4);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    GPOINT p[2] = {{3, -7}, {120, 45}};
    EXPECT_TRUE(DPtoLP(dc, p, 2));
    EXPECT_TRUE(LPtoDP(dc, p, 2));
    EXPECT_EQ(p[0].x, 3);
    EXPECT_EQ(p[0].y, -7);
    EXPECT_EQ(p[1].x, 120);
    EXPECT_FALSE(DPtoLP(0, p, 2));
    EXPECT_FALSE(LPtoDP(dc, p, -1));
    EXPECT_EQ(GetMapMode(0), 0);
    HBRUSH b = CreateSolidBrush(0x00FF00);
    EXPECT_TRUE(UnrealizeObject(b));
    EXPECT_TRUE(UnrealizeObject(GetStockObject(LTGRAY_BRUSH)));
    DeleteObject(b);
    EXPECT_FALSE(UnrealizeObject(b));
    EXPECT_FALSE(UnrealizeObject(0));
}

// DefWindowProc erases with the class brush: a brush of the program's own, a
// system colour given as COLOR_ + 1, or nothing when the class has none.
LRESULT PlainProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) { return DefWindowProc(h, msg, wp, lp); }

TEST_F(ScreenGdiTest, TheClassBrushErasesTheBackground) {
    const HBRUSH own = CreateSolidBrush(RGB(1, 2, 3));
    const struct {
        const char* cls;
        HBRUSH brush;
        DWORD colour;  // at the window's centre after a repaint over a marked surface
    } rows[] = {{"OwnBrush", own, RGB(1, 2, 3)},
                {"SysBrush", static_cast<HBRUSH>(COLOR_WINDOW + 1), GetSysColor(COLOR_WINDOW)},
                {"NoBrush", 0, RGB(9, 9, 9)}};
    for (const auto& r : rows) {
        WNDCLASS wc{};
        wc.lpfnWndProc = &PlainProc;
        wc.hInstance = 0x0100;
        wc.hbrBackground = r.brush;
        wc.lpszClassName = r.cls;
        ASSERT_NE(RegisterClass(&wc), 0);
        const HWND h = CreateWindow(r.cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0x0100, nullptr);
        gdi::screen::Surface* s = gdi::screen::WindowSurface(h);
        ASSERT_NE(s, nullptr);
        for (DWORD& px : s->px) px = RGB(9, 9, 9);
        s = gdi::screen::RepaintWindow(h);
        EXPECT_EQ(s->at(s->width / 2, s->height / 2), r.colour) << r.cls;
        DestroyWindow(h);
    }
    DeleteObject(own);
}
