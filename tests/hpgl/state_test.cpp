// Pens, fills and the logical operation: state goes out only when it changes.
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

// Members not set here keep HpglPen's own defaults. Colours are Windows COLORREF values with red
// in the low byte, so 0x0000FF is red.
HpglPen Pen(std::int16_t width, DWORD colour = 0, WORD style = win::PS_SOLID) {
    HpglPen p;
    p.width = width;
    p.color = colour;
    p.style = style;
    return p;
}

HpglBrush Solid(DWORD colour) {
    HpglBrush b;
    b.color = colour;
    return b;
}

// A cross hatch in `colour` on a white brush background.
HpglBrush CrossHatch(DWORD colour) {
    HpglBrush b = Solid(colour);
    b.style = win::BS_HATCHED;
    b.hatch = win::HS_CROSS;
    b.bkColor = 0xFFFFFF;
    return b;
}

TEST_F(HpglTest, ColourPensGoOutOnce) {
    PDEVICE* p = Device(2);
    // The first pen of a page: line attributes, colour, line type, width.
    SelectHpglPen(p, Pen(1), false);
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,4 LA2,1 LA3,5 PP0 SP0 SV LT PW0,0");
    // A colour picked by SV on pen 0 leaves 0x8000 in wPen, not a pen number; compare the 11 that
    // a two-colour pattern leaves there.
    EXPECT_EQ(p->hpgl.wPen, static_cast<std::int16_t>(0x8000));
    SelectHpglPen(p, Pen(1), false);
    EXPECT_EQ(Take(), "");
    SelectHpglPen(p, Pen(3), false);
    // Widths go out in millimetres: 3 dots at 300 dpi are 3 * 25.4 / 300 = 0.254. A width of 1
    // goes out as 0 instead.
    EXPECT_EQ(Text(Take()), "LT PW0.254,0");
    SelectHpglPen(p, Pen(1), false);
    EXPECT_EQ(Text(Take()), "LT PW0,0");
    // White, and a dashed pen; a closed figure sends the line type again.
    SelectHpglPen(p, Pen(1, 0xFFFFFF, win::PS_DASH), false);
    EXPECT_EQ(Text(Take()), "PP0 SP0 SV1,0 LT-1,9.262");
    SelectHpglPen(p, Pen(1, 0xFFFFFF, win::PS_DASH), true);
    // Only the closed-figure flag differs from the call before, so the line type changes from -1
    // to 1 while colour and width stay unsent.
    EXPECT_EQ(Text(Take()), "LT1,9.262");
    // PCL in between: the line attributes and the pen go out again.
    SendEscape(p, '*', 'p', 'X', 5);
    // Drops what the escape itself produced, so that the next comparison holds the pen's commands
    // alone.
    Take();
    SelectHpglPen(p, Pen(1, 0xFFFFFF, win::PS_DASH), false);
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,4 LA2,1 LA3,5 PP0 SP0 SV1,0 LT-1,9.262 PW0,0");
}

TEST_F(HpglTest, MonoPensAndGreys) {
    PDEVICE* p = Device(1);
    SelectHpglPen(p, Pen(4, 0x808080), false);
    // On a mono page the colour becomes a grey percentage: 0x80 of 0xFF is about 50, hence
    // SV130,50. The width 4 * 25.4 / 300 = 0.33866 is cut, not rounded, to four decimals.
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,4 LA2,1 LA3,5 PP0 SV130,50 LT PW0.3386,1");
    SelectHpglPen(p, Pen(1, 0x808080, win::PS_DOT), false);
    EXPECT_EQ(Text(Take()), "LT2,9.262 PW0,1");
    SelectHpglPen(p, Pen(0, 0x808080, win::PS_DOT), false);  // width 0 counts as 1
    EXPECT_EQ(Take(), "");
    // A new page forgets everything.
    BeginHpglPage(p, 0);
    SelectHpglPen(p, Pen(1, 0x808080, win::PS_DOT), false);
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,4 LA2,1 LA3,5 PP0 SV130,50 LT2,9.262 PW0,1");
}

TEST_F(HpglTest, SolidFillsGreyWhiteBlack) {
    PDEVICE* p = Device(1);
    // The order of the entries matters: they run on one device without a reset, so each starts
    // from the fill the last one left. The second black expects nothing because the first has
    // already set it.
    const struct {
        DWORD colour;
        const char* text;
    } cases[] = {{0x808080, "PP1 FT130,50"}, {0xFFFFFF, "PP1 FT10,0"}, {0, "PP1 FT"}, {0, ""}};
    for (const auto& c : cases) {
        const HpglBrush b = Solid(c.colour);
        EXPECT_EQ(SelectHpglAreaFill(p, &b, nullptr, 0), 0);
        // The last argument is the pass. A solid fill is complete after pass 0, so pass 1 answers
        // 0 and adds no output.
        EXPECT_EQ(SelectHpglAreaFill(p, &b, nullptr, 1), 0);
        const std::string got = Text(Take());
        // Cuts off whatever precedes the first PP, such as the switch to HP-GL/2 in the first
        // case. Without a PP the whole text is compared, so the empty case really demands no
        // output.
        EXPECT_EQ(got.substr(got.find("PP") == std::string::npos ? 0 : got.find("PP")), c.text);
    }
    // Colour page: the eight pure colours are palette pens; black selects pen 0.
    p = Device(2);
    gColor.current.dc.wMatching = 1;  // colours as they are
    const HpglBrush red = Solid(0x0000FF);
    SelectHpglAreaFill(p, &red, nullptr, 0);
    EXPECT_EQ(Text(Take()), "ESC%0B PP1 SP1 FT");
    const HpglBrush black = Solid(0);
    SelectHpglAreaFill(p, &black, nullptr, 0);
    EXPECT_EQ(Text(Take()), "PP1 FT SP0");
}

TEST_F(HpglTest, HatchesFillTwice) {
    PDEVICE* p = Device(1);
    HpglBrush b = CrossHatch(0);
    win::DRAWMODE dm{};
    dm.bkMode = win::TRANSPARENT;
    // Transparent: the hatch lines alone, in one pass.
    EXPECT_EQ(SelectHpglAreaFill(p, &b, &dm, 0), 0);
    // Hatch lines are drawn with the pen, so the line attributes, pen colour and width go out
    // before the fill type.
    EXPECT_EQ(Text(Take()), "ESC%0B LA1,4 LA2,1 LA3,5 PP0 SV LT PW0,1 FT4,20,0");
    EXPECT_EQ(SelectHpglAreaFill(p, &b, &dm, 1), 0);
    EXPECT_EQ(Take(), "");
    // Opaque: the background first, then the hatch (another kind) once more.
    dm.bkMode = win::OPAQUE;
    EXPECT_EQ(SelectHpglAreaFill(p, &b, &dm, 0), 0);
    // The answer 1 in pass 1 tells the caller to fill the figure a second time; the transparent
    // hatch above answered 0 there.
    EXPECT_EQ(SelectHpglAreaFill(p, &b, &dm, 1), 1);
    EXPECT_EQ(Text(Take()), "PP1 FT10,0 FT4,20,0");
    // Fill type and angle, indexed by the Windows HS_ values 0 to 5: horizontal, vertical, the two
    // diagonals, cross and diagonal cross. FT3 draws parallel lines and FT4 crossed ones.
    const int angles[6][2] = {{3, 0}, {3, 90}, {3, 135}, {3, 45}, {4, 0}, {4, 45}};
    for (std::int16_t h = 0; h < 6; ++h) {
        b.hatch = h;
        SelectHpglAreaFill(p, &b, &dm, 0);
        SelectHpglAreaFill(p, &b, &dm, 1);
        const std::string t = Text(Take());
        EXPECT_NE(t.find("FT" + std::to_string(angles[h][0]) + ",20," + std::to_string(angles[h][1])),
                  std::string::npos)
            << h << ": " << t;
    }
}

TEST_F(HpglTest, AnOpaqueHatchOnAColourPageHasTheBackgroundColourBetweenItsLines) {
    // The gaps take the draw mode's background colour, as GDI and the band
    // paint them, never its text colour (black by default: a solid block).
    PDEVICE* p = Device(2);
    HpglBrush b = CrossHatch(0x0000FF);
    win::DRAWMODE dm{};
    dm.bkMode = win::OPAQUE;
    dm.bkColor = 0x00C08040;
    dm.TextColor = 0;
    EXPECT_EQ(SelectHpglAreaFill(p, &b, &dm, 0), 0);
    // Pen 8 is redefined with the background colour: 0x00C08040 has red 0x40 = 64, green 0x80 =
    // 128 and blue 0xC0 = 192. The hatch itself belongs to pass 1, which is not run here.
    EXPECT_EQ(Text(Take()), "ESC%0B PP1 PC8,64,128,192 SP8 FT");
}

// Builds a pattern brush from up to eight row bytes, the leftmost pixel in the high bit. The three
// colour planes are filled from the same bits, so a set bit is white and a clear one black until a
// test changes a plane.
HpglBrush Pattern(std::initializer_list<BYTE> rows, DWORD colour = 0x00FF0000) {
    HpglBrush b;
    b.style = win::BS_PATTERN;
    b.color = colour;
    int r = 0;
    for (BYTE v : rows) b.rows[r++] = v;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) b.planes[k][y][x] = (b.rows[y] & (0x80 >> x)) ? 0xFF : 0x00;
    return b;
}

// The pixel list of an RF command for a checkerboard whose every dot is `twice` device dots wide
// and high. With twice = 2 it has 16 x 16 entries, and the first row starts set, set, clear,
// clear. Each entry brings its own leading comma.
std::string OneBitRows(const std::string& set, const std::string& clear, int twice) {
    std::string s;
    for (int r = 0; r < 8 * twice; ++r)
        for (int c = 0; c < 8 * twice; ++c) s += "," + (((r / twice) + (c / twice)) % 2 == 0 ? set : clear);
    return s;
}

TEST_F(HpglTest, UserPatternsOnlyWhenChanged) {
    const auto checker = Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    for (int res : {300, 600}) {
        PDEVICE* p = Device(1, res);
        EXPECT_EQ(SelectHpglAreaFill(p, &checker, nullptr, 0), 0);
        const int k = res / 300;
        // The 8 x 8 pattern is doubled to 16 x 16 at 600 dpi, so that it keeps its printed size.
        // Set bits are white and map to pen 0, clear bits to pen 1.
        const std::string rf = "RF8," + std::to_string(8 * k) + "," + std::to_string(8 * k) + OneBitRows("0", "1", k);
        EXPECT_EQ(Take(), "\x1B%0BPP1" + rf + "FT11,8") << res;
        EXPECT_EQ(SelectHpglAreaFill(p, &checker, nullptr, 0), 0);
        // The printer still holds the pattern as fill 8, so the second selection names it without
        // sending the RF again.
        EXPECT_EQ(Take(), "PP1FT11,8");
    }
    // Uniform patterns are solid fills.
    PDEVICE* p = Device(1);
    const auto white = Pattern({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    SelectHpglAreaFill(p, &white, nullptr, 0);
    EXPECT_EQ(Text(Take()), "ESC%0B PP1 FT10,0");
}

TEST_F(HpglTest, MultiColourPatternSentAgainAfterTwoColour) {
    PDEVICE* p = Device(2);
    win::DRAWMODE dm{};
    dm.bkColor = 0xFFFFFF;
    dm.TextColor = 0;
    auto multi = Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (!(multi.rows[y] & (0x80 >> x))) multi.planes[0][y][x] = 0xFF;  // red where clear
    const auto two = Pattern({0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F});
    SelectHpglAreaFill(p, &multi, &dm, 0);
    const std::string first = Take();
    // Row 0 is 0xAA: its set pixels are white and use pen 7, its clear ones red and use pen 10,
    // which gives 7,10,7,10.
    EXPECT_NE(first.find("RF8,8,8,7,10,7,10"), std::string::npos);
    EXPECT_NE(first.find("PC10,255,0,0FT11,8"), std::string::npos) << first;
    SelectHpglAreaFill(p, &two, &dm, 0);
    // Both patterns share fill number 8, so the two-colour one overwrites the other's definition
    // and the third selection has to send it anew.
    EXPECT_EQ(Text(Take()).substr(0, 10), "PP1 RF8,8,");
    SelectHpglAreaFill(p, &multi, &dm, 0);
    EXPECT_NE(Take().find("RF8,8,8,7,10"), std::string::npos);  // pens 10 and 11 were redefined
    SelectHpglAreaFill(p, &two, &dm, 0);
    const std::string twoAgain = Take();
    EXPECT_NE(twoAgain.find("FT11,8PC10,255,255,255;PC11,0,0,0;SP11"), std::string::npos) << twoAgain;
    EXPECT_EQ(p->hpgl.wPen, 11);
}

TEST_F(HpglTest, LogicalOperationMapAndOncePerPage) {
    // For code r, take n = r - 1: its upper two bits count 80 each and its lower two 5 each. Code
    // 6 gives n = 5, thus 80 + 5 = 85; code 13 gives n = 12, thus 3 * 80 = 240.
    const int map[16] = {0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
    for (std::int16_t r = 1; r <= 16; ++r) EXPECT_EQ(Rop2ToRop3Index(r), map[r - 1]);
    PDEVICE* p = Device(1);
    p->stream.bPclState = 0;  // text cleared the transparency mode
    SendHpglRop2(p, win::R2_BLACK);  // a first R2_BLACK is sent
    SendHpglRop2(p, win::R2_BLACK);
    SendHpglRop2(p, win::R2_COPYPEN);
    SendHpglRop2(p, win::R2_COPYPEN);
    // Operation 0 must not be taken for "nothing sent yet". The transparency mode follows the
    // first operation once and is not repeated with the second.
    EXPECT_EQ(Take(), "\x1B*l0O\x1B*v1N\x1B*l240O");
}

TEST_F(HpglTest, LabelsOnlyForSlantedText) {
    PDEVICE* p = Device(2);
    // Angles are in tenths of a degree. The upright 900 needs no label, while 450 is slanted and
    // does.
    BeginGl2Label(p, 1, "12.00", 6, 900);
    EXPECT_EQ(Take(), "");
    BeginGl2Label(p, 1, "12.00", 6, 450);
    SetGl2LabelDirection(p, 450);
    SendGl2LabelChar(p, 'A');
    // 45 degrees become DI707,707, the cosine and sine times 1000. The byte 3 ends the label text.
    EXPECT_EQ(Take(), "\x1B*c15d6F\x1B%0BSP9;FI15SD4,12.00SD1,1DI707,707LBA\x03");
    BeginGl2Label(p, 1, "12.00", 6, 0);
    // A horizontal text after a slanted one only has to put the label direction back.
    EXPECT_EQ(Take(), "DI1,0");
    SetGl2LabelDirection(p, 1800);
    EXPECT_EQ(Take(), "DI-1000,0");
    // The value is scaled in thousandths, and halves round away from zero: 15 * 500 / 1000 = 7.5
    // gives 8, and -7.5 gives -8.
    EXPECT_EQ(ScaleGl2Value(15, 500), 8);
    EXPECT_EQ(ScaleGl2Value(-15, 500), -8);
    EXPECT_EQ(Gl2SymbolSetValue(20), 629);
    EXPECT_EQ(Gl2SymbolSetValue(17), 0);
}

}  // namespace
}  // namespace morvexa::test
