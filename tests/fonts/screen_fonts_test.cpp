// Fonts on screen DCs: the authored faces keep the layer's metrics, every
// other face has the engine's, and GetFontData reads the file the engine uses.
#include "tests/support/windows_test.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace win;

// Compares two routes to the same font: the GDI calls a program makes through an HFONT selected
// into a DC, and the engine called directly with the same LOGFONT. The fixture switches on the
// tree's fonts, and the tests then ask for faces by name. The first two tests select a font before
// they measure or draw, and put the DC's first object back before the fonts are deleted. The last
// one selects nothing and drives EnumFonts with callbacks that keep their results behind the data
// pointer.
class ScreenFonts : public kit::test::WindowsTest {
protected:
    TreeOptions tree_options() const override {
        TreeOptions o;
        o.fonts = true;
        return o;
    }
};

// A negative height asks for the em, a positive one for the whole cell. Fields not set here stay
// zero, so the font is upright. At most 31 characters of the name are copied, which leaves the
// zeroed last byte as terminator.
LOGFONT lf_of(const char* face, INT16 height, INT16 weight = 400) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, 31);
    return lf;
}

TEST_F(ScreenFonts, OtherFacesHaveTheEnginesMetricsAndData) {
    HDC dc = GetDC(0);
    const LOGFONT lf = lf_of("Arial", -20, 700);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    BYTE engine_font[kEngineFontSize];
    ASSERT_EQ(ENGINEREALIZEFONT(&lf, nullptr, engine_font), kEngineFontSize);
    FONTINFO fi;
    // The realized font begins with a FONTINFO. Copying it out avoids reading the struct through a
    // byte array that need not be aligned for it.
    std::memcpy(&fi, engine_font, sizeof fi);
    // Both ends of the range count: 26 widths for 'a' to 'z'.
    INT16 w['z' - 'a' + 1];
    ENGINEGETCHARWIDTH(engine_font, 'a', 'z', w);
    ENGINEDELETEFONT(engine_font);
    // The unary plus makes an int temporary, so the macro's reference parameters do not bind to a
    // struct member that may be unaligned.
    EXPECT_EQ(+tm.tmHeight, +fi.dfPixHeight);
    EXPECT_EQ(+tm.tmAscent, +fi.dfAscent);
    EXPECT_EQ(+tm.tmAveCharWidth, +fi.dfAvgWidth);
    EXPECT_EQ(+tm.tmWeight, 700);
    // The mask drops bits 1 and 3. What stays is 0x20 for swiss, 0x04 for TrueType and 0x01, which
    // in a TEXTMETRIC means variable pitch.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF5, 0x25) << "swiss, variable pitch, TrueType";
    int sum = 0;
    for (INT16 x : w) sum += x;
    // The low word is the width. It equals the plain sum only while nothing is added between or
    // after the characters.
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "abcdefghijklmnopqrstuvwxyz", 26)), sum);
    char face[40];
    EXPECT_EQ(GetTextFace(dc, sizeof face, face), 5);
    EXPECT_STREQ(face, "Arial");

    // 'head' of the same file, in the size form, then read.
    const DWORD head = 'h' | ('e' << 8) | ('a' << 16) | ('d' << 24);
    // Without a buffer the call returns the table's length. The tag has 'h' in its low byte, the
    // order GetFontData takes.
    ASSERT_EQ(GetFontData(dc, head, 0, nullptr, 0), 54u);
    std::vector<BYTE> a(54), b(54);
    EXPECT_EQ(GetFontData(dc, head, 0, a.data(), 54), 54u);
    EXPECT_EQ(engine::font_data(lf, head, 0, b.data(), 54), 54u);
    EXPECT_EQ(a, b);
    // Offset 99 lies beyond the 54 bytes, so the read must fail and not return a short count.
    EXPECT_EQ(GetFontData(dc, head, 99, a.data(), 4), GDI_ERROR);

    // An authored face keeps the layer's own metrics.
    const LOGFONT helv = lf_of("Helv", -11);
    HFONT hf = CreateFontIndirect(&helv);
    // This returns the Arial font and the result is dropped; old still holds the object the DC
    // came with, which goes back at the end.
    SelectObject(dc, hf);
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // The request was an 11 pixel em; tmHeight is the whole cell.
    EXPECT_EQ(+tm.tmHeight, 13);
    EXPECT_EQ(tm.tmPitchAndFamily & 0x04, 0);
    GetTextFace(dc, sizeof face, face);
    EXPECT_STREQ(face, "Helv");
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteObject(hf);
    ReleaseDC(0, dc);
}

// Draws nothing itself, so the dark pixels counted later come from TextOut.
LRESULT PlainProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) { return DefWindowProc(h, msg, wp, lp); }

// Italic asked of an upright face: the screen says italic, measures the
// upright advances and draws the glyphs the engine leans, where it puts them.
TEST_F(ScreenFonts, AnUprightFaceAskedItalicLeansAsTheEnginesGlyphs) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.hInstance = 0x0100;
    wc.lpszClassName = "ItalicText";
    ASSERT_NE(RegisterClass(&wc), 0);
    constexpr int W = 300, H = 60, X = 10, Y = 8;
    // A popup without border or caption has its client area at the window's corner, so DC and
    // surface coordinates agree.
    const HWND wnd = CreateWindow("ItalicText", "", WS_POPUP | WS_VISIBLE, 0, 0, W, H, 0, 0, 0x0100, nullptr);
    const HDC dc = GetDC(wnd);
    LOGFONT lf = lf_of("DejaVu Sans", -30);
    const HFONT upright = CreateFontIndirect(&lf);
    // Only this field changes between the two fonts, and lf stays italic for the engine's own
    // realization below.
    lf.lfItalic = 1;
    const HFONT italic = CreateFontIndirect(&lf);
    const char text[] = "Hold fly";
    const INT16 n = static_cast<INT16>(std::strlen(text));
    const HGDIOBJ old = SelectObject(dc, upright);
    const DWORD upright_extent = GetTextExtent(dc, text, n);
    SelectObject(dc, italic);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(+tm.tmItalic, 1);
    EXPECT_EQ(+tm.tmOverhang, 0);
    EXPECT_EQ(GetTextExtent(dc, text, n), upright_extent);
    gdi::screen::Surface* s = gdi::screen::WindowSurface(wnd);
    ASSERT_NE(s, nullptr);
    for (DWORD& px : s->px) px = RGB(255, 255, 255);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOut(dc, X, Y, text, n);

    // The engine's glyphs of the same font at the screen's resolution.
    std::vector<bool> want(static_cast<std::size_t>(W) * H, false);
    {
        engine::ResolutionScope at(96);
        BYTE font[kEngineFontSize];
        ASSERT_EQ(ENGINEREALIZEFONT(&lf, nullptr, font), kEngineFontSize);
        // Shows that the lean is made by the engine and does not come from an italic font file.
        EXPECT_TRUE(engine::slanted(font));
        FONTINFO fi;
        std::memcpy(&fi, font, sizeof fi);
        int pen = X;
        for (char c : std::string(text)) {
            engine::Glyph g;
            ASSERT_TRUE(engine::glyph(font, static_cast<BYTE>(c), g));
            // Rows are padded to whole bytes: a glyph 11 pixels wide takes 2 bytes a row. Within a
            // byte the leftmost pixel is the highest bit, so column 10 is bit 5 of the second
            // byte.
            const int rb = (g.width + 7) / 8;
            for (int gy = 0; gy < g.rows; ++gy)
                for (int gx = 0; gx < g.width; ++gx)
                    if ((g.bits[static_cast<std::size_t>(gy * rb + gx / 8)] >> (7 - gx % 8)) & 1) {
                        // The baseline is at Y plus the ascent, and top counts upwards from it.
                        // With an ascent of 28 and a top of 22, row 0 lands at 8 + 28 - 22 = 14.
                        const int x = pen + g.left + gx, y = Y + fi.dfAscent - g.top + gy;
                        if (x >= 0 && x < W && y >= 0 && y < H) want[static_cast<std::size_t>(y) * W + x] = true;
                    }
            pen += g.advance;
        }
        ENGINEDELETEFONT(font);
    }
    const kit::test::InkCount count =
        kit::test::CountInk(W, H, want, [&](int x, int y) { return s->at(x, y) == RGB(0, 0, 0); });
    // Two blank pictures would also agree, so a minimum of ink is required.
    EXPECT_GT(count.ink, 200);
    EXPECT_EQ(count.differ, 0);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
    DeleteObject(upright);
    DeleteObject(italic);
}

}  // namespace

namespace {

// EnumFonts on a display DC: without a face, each face of the registry once
// (TrueType families and aliases, raster faces), with a face every style or
// size of it; a callback's 0 ends it with 0.
TEST_F(ScreenFonts, EnumerationListsEachFaceOnceAndAFacesSizes) {
    HDC dc = GetDC(0);
    using Seen = std::vector<std::pair<std::string, WORD>>;
    // Captures nothing, which lets it convert to a plain callback pointer; the list travels
    // through data.
    auto collect = [](const LOGFONT* lf, const TEXTMETRIC*, WORD type, void* data) -> INT16 {
        static_cast<Seen*>(data)->push_back({lf->lfFaceName, type});
        return 1;
    };
    Seen all;
    EXPECT_EQ(EnumFonts(dc, nullptr, collect, &all), 1);
    std::map<std::string, int> times;
    std::map<std::string, WORD> type;
    for (const auto& [face, t] : all) ++times[face], type[face] = t;
    for (const auto& [face, n] : times) EXPECT_EQ(n, 1) << face;
    // A face that was not listed would be inserted here with type 0 and fail the comparison.
    EXPECT_EQ(type["Liberation Sans"], TRUETYPE_FONTTYPE);
    EXPECT_EQ(type["Arial"], TRUETYPE_FONTTYPE) << "an alias of the tree";
    EXPECT_EQ(type["MS Sans Serif"], RASTER_FONTTYPE);
    EXPECT_EQ(type["Courier"], RASTER_FONTTYPE);

    Seen sizes;
    EXPECT_EQ(EnumFonts(dc, "MS Sans Serif", collect, &sizes), 1);
    EXPECT_GE(sizes.size(), 3u) << "8, 10 and 12 points";
    Seen styles;
    EXPECT_EQ(EnumFonts(dc, "Liberation Sans", collect, &styles), 1);
    EXPECT_EQ(styles.size(), 4u);
    auto stop = [](const LOGFONT*, const TEXTMETRIC*, WORD, void* data) -> INT16 {
        ++*static_cast<int*>(data);
        return 0;
    };
    int calls = 0;
    // The result is the last callback's value, and the count shows that no call followed the first
    // 0.
    EXPECT_EQ(EnumFonts(dc, nullptr, stop, &calls), 0);
    EXPECT_EQ(calls, 1);
    ReleaseDC(0, dc);
}

}  // namespace
