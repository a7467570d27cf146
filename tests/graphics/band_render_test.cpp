// The band renderer on 3-plane 8-bit bitmaps: raster operations, objects,
// clipping, scans and the huge layout.
#include <array>

#include "driver/graphics/colormap.h"
#include "tests/graphics/gfx_fixture.h"

namespace morvexa::test {
namespace {

using win::rop2_apply;
using win::rop3_apply;

// Every plane holds the same byte, so the pattern operand is v whatever the row, column or origin,
// and the full mask leaves no pixel out.
BandBrush UniformBrush(BYTE v, WORD kind = kKindPattern) {
    BandBrush b{};
    std::memset(b.abPlanes, v, sizeof b.abPlanes);
    std::memset(b.abMask, 0xFF, sizeof b.abMask);
    b.wKind = kind;
    return b;
}

class BandRender : public GfxTest {};

// P = F0h, S = CCh, D = AAh: every ternary operation's result byte is its own
// index. A run of 13 bytes from x = 3 covers the word loop, the byte tail and
// the pattern phase; the bytes around it stay as they were.
TEST_F(BandRender, EveryTernaryOperationGivesItsIndex) {
    struct Case {
        const char* what;
        int width, height;
        bool monoSource;
        int sourceFill;  // 3 x 8: the byte; 1-bit: FFh or 00h
        // Each 1-bit case sets one colour to CCh and the other to 0, so taking the wrong one
        // changes S and with it the result.
        DWORD bk, text;
    };
    const Case cases[] = {
        {"small, 3x8 source", 32, 256, false, 0xCC, 0xFFFFFF, 0},
        {"huge, 3x8 source", 4800, 256, false, 0xCC, 0xFFFFFF, 0},
        {"1-bit source of ones takes bkColor", 32, 256, true, 0xFF, 0xCCCCCC, 0},
        {"1-bit source of zeros takes TextColor", 32, 256, true, 0x00, 0, 0xCCCCCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BITMAP& dst = Bitmap(c.width, c.height, 3, 8, 0xAA);
        BITMAP& src = c.monoSource ? Bitmap(c.width, c.height, 1, 1, c.sourceFill) : Bitmap(c.width, c.height, 3, 8, c.sourceFill);
        // The wide case must really get the segmented layout, otherwise it would only repeat the
        // small one.
        if (!c.monoSource && c.width > 1000) {
            ASSERT_NE(dst.bmSegmentIndex, 0);
        }
        // Together the three operand bytes run through all eight combinations of P, S and D: bit 7
        // has 1, 1, 1, bit 5 has 1, 0, 1 and bit 0 has 0, 0, 0. A ternary operation's index is its
        // truth table in that same order, which is why result and index agree.
        BandBrush brush = UniformBrush(0xF0);
        const DRAWMODE dm = Mode(win::R2_COPYPEN, c.bk, c.text);
        const BandBitmap d = BandOf(dst), s = BandOf(src);
        for (int i = 0; i < 256; ++i) {
            // One row per operation, so D is still the fresh AAh fill each time and no result
            // feeds into the next operation.
            const int y = i;
            // The operation index sits in bits 16 to 23 of the raster operation code. Source
            // column 5 goes to target column 3, so the two sides are not aligned alike.
            ASSERT_EQ(BandBitBlt(d, 3, y, &s, 5, y, 13, 1, static_cast<DWORD>(i) << 16, &brush, &dm), 1) << i;
            for (int k = 0; k < 3; ++k) {
                const BYTE* row = RefRow(dst, k, y);
                for (int x = 0; x < 20; ++x) ASSERT_EQ(row[x], (x >= 3 && x < 16) ? i : 0xAA) << "op " << i << " x " << x;
            }
        }
    }
}

// A 1-bit source row of mixed bits: 1 bits take bkColor's byte, 0 bits
// TextColor's, per plane.
TEST_F(BandRender, MixedOneBitSourceFollowsTheBitFormula) {
    BITMAP& dst = Bitmap(40, 256, 3, 8, 0xAA);
    // The source has a single row; every blit reads row 0 again while the target row moves on with
    // the operation.
    BITMAP& src = Bitmap(40, 1, 1, 1, 0);
    const BYTE bits[5] = {0xB5, 0x3C, 0x81, 0xFF, 0x0F};
    std::memcpy(RefRow(src, 0, 0), bits, sizeof bits);
    BandBrush brush = UniformBrush(0xF0);
    const DWORD bk = 0x00CCCCCC, text = 0x00333333;
    const DRAWMODE dm = Mode(win::R2_COPYPEN, bk, text);
    const BandBitmap d = BandOf(dst), s = BandOf(src);
    for (int i = 0; i < 256; ++i) {
        // Starting at source column 1 puts the source bits out of step with the target, and the
        // last column read, 37, lies in the middle of the fifth byte.
        ASSERT_EQ(BandBitBlt(d, 0, i, &s, 1, 0, 37, 1, static_cast<DWORD>(i) << 16, &brush, &dm), 1);
        for (int x = 0; x < 37; ++x) {
            // B5h is 10110101 in binary, so target pixel 0 reads the 0 in column 1 and gets 33h,
            // and pixel 1 reads the 1 in column 2 and gets CCh.
            const BYTE sv = RefBit(src, x + 1, 0) ? 0xCC : 0x33;
            ASSERT_EQ(RefRow(dst, 1, i)[x], rop3_apply(static_cast<BYTE>(i), 0xF0, sv, 0xAA)) << i << " " << x;
        }
    }
}

// The 16 binary operations through the scanline fill and the pixel, with
// P = CCh and D = AAh, against the bit rule and the byte formulas.
TEST_F(BandRender, SixteenBinaryOperations) {
    // Written out by hand, so both library functions are checked against something independent of
    // them. Entry i belongs to R2 code i + 1, since those codes start at 1: entry 12 returns P,
    // and R2_COPYPEN is 13.
    const auto formulas = std::array<BYTE (*)(BYTE, BYTE), 16>{
        [](BYTE, BYTE) -> BYTE { return 0; },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(~(p | d)); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(~p & d); },
        [](BYTE p, BYTE) -> BYTE { return static_cast<BYTE>(~p); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(p & ~d); },
        [](BYTE, BYTE d) -> BYTE { return static_cast<BYTE>(~d); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(p ^ d); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(~(p & d)); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(p & d); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(~(p ^ d)); },
        [](BYTE, BYTE d) -> BYTE { return d; },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(~p | d); },
        [](BYTE p, BYTE) -> BYTE { return p; },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(p | ~d); },
        [](BYTE p, BYTE d) -> BYTE { return static_cast<BYTE>(p | d); },
        [](BYTE, BYTE) -> BYTE { return 0xFF; },
    };
    BITMAP& dst = Bitmap(24, 32, 3, 8, 0xAA);
    const BandBitmap d = BandOf(dst);
    BandBrush brush = UniformBrush(0xCC);
    for (int i = 0; i < 16; ++i) {
        const BYTE want = formulas[i](0xCC, 0xAA);
        // rop2_apply takes the code counted from 1 and Rop2Byte the index counted from 0, so i + 1
        // here and i on the next line name the same operation.
        ASSERT_EQ(want, rop2_apply(static_cast<INT16>(i + 1), 0xCC, 0xAA));
        ASSERT_EQ(Rop2Byte(i, 0xCC, 0xAA), want);
        const DRAWMODE dm = Mode(static_cast<INT16>(i + 1));
        // The first point holds the row in y. Each later point is a span with its start included
        // and its end excluded, so {1, 11} paints columns 1 to 10 and leaves 11 and 12 as a gap.
        const GPOINT rec[3] = {{0, static_cast<INT16>(i)}, {1, 11}, {13, 23}};
        ASSERT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 3, rec, nullptr, &brush, &dm, nullptr), 1);
        // Pixels go to rows 16 to 31, clear of the scan-line rows 0 to 15. A successful write
        // returns 0.
        ASSERT_EQ(BandPixel(d, 5, 16 + i, 0x00CCCCCC, &dm), 0u);
        for (int k = 0; k < 3; ++k) {
            for (int x = 0; x < 24; ++x) {
                const bool in = (x >= 1 && x < 11) || (x >= 13 && x < 23);
                ASSERT_EQ(RefRow(dst, k, i)[x], in ? want : 0xAA) << i << " " << x;
                ASSERT_EQ(RefRow(dst, k, 16 + i)[x], x == 5 ? want : 0xAA);
            }
        }
        // Without a DRAWMODE the call reads instead of writing. The three planes come back packed
        // in one value, so equal bytes in each plane give want times 010101h.
        EXPECT_EQ(BandPixel(d, 5, 16 + i, 0, nullptr), DWORD{want} * 0x010101u);
    }
}

TEST_F(BandRender, PenRealization) {
    struct Case {
        WORD style;
        INT16 width;
        WORD wantStyle;
        BYTE wantMask;
    };
    // In this table dash and dot survive only at widths 0 and 1 and become solid when wider,
    // whereas PS_NULL stays null at width 5. Every solid result has the full mask FFh.
    const Case cases[] = {
        {win::PS_SOLID, 1, 0, 0xFF}, {win::PS_DASH, 1, 1, 0xEE},       {win::PS_DOT, 0, 2, 0xAA},
        {win::PS_DASHDOT, 1, 3, 0x9C}, {win::PS_DASHDOTDOT, 1, 4, 0xEA}, {win::PS_NULL, 1, 5, 0x00},
        {win::PS_DASH, 3, 0, 0xFF},  {win::PS_DOT, 5, 0, 0xFF},          {win::PS_NULL, 5, 5, 0x00},
        {win::PS_INSIDEFRAME, 1, 0, 0xFF},
    };
    // A null block asks for the size. The pen needs 4 bytes of colour, 2 of style and 1 of mask,
    // which makes 7.
    EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_PEN, nullptr, nullptr, 0), 7);
    // Four planes of 64 bytes, an 8-byte mask and a 2-byte kind add up to 266.
    EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_BRUSH, nullptr, nullptr, 0), 266);
    EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_FONT, nullptr, nullptr, 0), 0);
    // A negative type is a delete request and answers 1 even without an object, whereas the
    // unknown type on the next line answers 0.
    EXPECT_EQ(RealizeBandObject(nullptr, -win::OBJ_PEN, nullptr, nullptr, 0), 1);
    EXPECT_EQ(RealizeBandObject(nullptr, 7, nullptr, nullptr, 0), 0);
    for (const Case& c : cases) {
        const win::LOGPEN lp{c.style, {c.width, 0}, 0x000000FF};
        BandPen pen{};
        ASSERT_EQ(RealizeBandObject(nullptr, win::OBJ_PEN, &lp, &pen, 0), 1);
        EXPECT_EQ(pen.wStyle, c.wantStyle) << c.style << "/" << c.width;
        EXPECT_EQ(pen.bStyleMask, c.wantMask) << c.style << "/" << c.width;
        EXPECT_EQ(pen.dwPhysColor, MapColorToPhys(0xFF));
    }
}

TEST_F(BandRender, BrushRealization) {
    auto realize = [](WORD style, DWORD color, INT16 hatch, DWORD bk, const BITMAP* pat = nullptr, DWORD origin = 0) {
        win::LOGBRUSHBLOCK lb{};
        lb.brush = win::LOGBRUSH{style, color, hatch, bk};
        lb.lpPattern = pat;
        BandBrush b{};
        // Overwrites the zeroed brush with a marker byte, so that parts the realization leaves
        // alone can be recognized; the hollow case depends on it.
        std::memset(&b, 0x5C, sizeof b);
        EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_BRUSH, &lb, &b, origin), 1);
        return b;
    };
    const DWORD red = 0x0000FF;
    const PhysColor pred = MapColorToPhys(red);
    // Solid red: the mapped bytes in planes 0-2, its grey in plane 3.
    BandBrush solid = realize(win::BS_SOLID, red, 0, 0);
    EXPECT_EQ(solid.wKind, kKindSolid);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Plane k takes byte k of the mapped colour, counted from the lowest.
            for (int k = 0; k < 3; ++k) ASSERT_EQ(solid.abPlanes[k][r][c], BYTE(pred >> (8 * k)));
            ASSERT_EQ(solid.abPlanes[3][r][c], RgbToGrey(255, 0, 0));
        }
    // Unknown hatches and styles are solid.
    EXPECT_EQ(realize(win::BS_HATCHED, red, 6, 0).wKind, kKindSolid);
    EXPECT_EQ(realize(9, red, 0, 0).wKind, kKindSolid);
    // Hollow: kind 1, the planes untouched.
    BandBrush hollow = realize(win::BS_HOLLOW, red, 0, 0);
    EXPECT_EQ(hollow.wKind, kKindHollow);
    EXPECT_EQ(hollow.abPlanes[1][4][4], 0x5C);
    // Hatched: line pixels take the mapped colour, the others the background
    // bytes as they are; the mask marks the lines.
    for (INT16 h = 0; h < 6; ++h) {
        BandBrush b = realize(win::BS_HATCHED, red, h, 0x00123456);
        EXPECT_EQ(b.wKind, kKindHatched);
        for (int r = 0; r < 8; ++r) {
            // kHatchRows has 0 bits where a line runs, so the mask, which has 1 bits there, is its
            // complement.
            ASSERT_EQ(b.abMask[r], BYTE(~win::kHatchRows[h][r]));
            for (int c = 0; c < 8; ++c) {
                const bool line = !(win::kHatchRows[h][r] & (0x80 >> c));
                // Background 123456h puts 56h in plane 0, 34h in plane 1 and 12h in plane 2; only
                // line pixels go through the colour mapping.
                ASSERT_EQ(b.abPlanes[0][r][c], line ? BYTE(pred) : 0x56);
                ASSERT_EQ(b.abPlanes[2][r][c], line ? BYTE(pred >> 16) : 0x12);
                ASSERT_EQ(b.abPlanes[3][r][c], line ? RgbToGrey(255, 0, 0) : RgbToGrey(0x56, 0x34, 0x12));
            }
        }
    }
    // Origin (3, 5): pattern pixel (0, 0) lands on row 5, column 3 of every
    // plane and of the mask.
    BandBrush diag = realize(win::BS_HATCHED, red, win::HS_FDIAGONAL, 0xFFFFFF, nullptr, 0x00050003);
    // The origin packs x in the low word and y in the high word, so 00050003h means column 3, row
    // 5. From there the diagonal moves one column right with each row, which is why row 6 has its
    // line pixel in column 4.
    EXPECT_TRUE(diag.abMask[5] & (0x80 >> 3));
    EXPECT_FALSE(diag.abMask[5] & (0x80 >> 4));
    EXPECT_TRUE(diag.abMask[6] & (0x80 >> 4));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(diag.abPlanes[k][5][3], BYTE(pred >> (8 * k)));
    EXPECT_EQ(diag.abPlanes[0][5][4], 0xFF);
}

TEST_F(BandRender, PatternBrushKinds) {
    // 1 plane of 1 bit, 8 x 8: bits -> FFh / 00h in all planes, kind 8003h.
    BITMAP& mono = Bitmap(8, 8, 1, 1, 0);
    // Row y sets pixel y alone, a diagonal from the top left. In row 3, column 3 is therefore set
    // and column 4 is clear, which the checks on m use.
    for (int y = 0; y < 8; ++y) RefRow(mono, 0, y)[0] = static_cast<BYTE>(0x80 >> y);
    // 3 x 8: the bytes, plane 3 their grey.
    BITMAP& colour = Bitmap(8, 8, 3, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Plane 0 varies with the column and plane 1 with the row, so swapped axes or planes
            // would show: row 2, column 5 must give 150 and 60.
            RefRow(colour, 0, y)[x] = static_cast<BYTE>(x * 30);
            RefRow(colour, 1, y)[x] = static_cast<BYTE>(y * 30);
            RefRow(colour, 2, y)[x] = 7;
        }
    // 3 planes of 1 bit and 1 plane of 8 bits: headers over plain memory.
    std::vector<BYTE> bits3(3 * 2 * 8, 0);
    BITMAP three{};
    three.bmWidth = 8;
    three.bmHeight = 8;
    // Bitmap rows are padded to whole words, so 8 one-bit pixels still take 2 bytes. Eight rows
    // make 16 bytes per plane, and plane k starts at k * 16.
    three.bmWidthBytes = 2;
    three.bmPlanes = 3;
    three.bmBitsPixel = 1;
    three.bmBits = bits3.data();
    three.bmWidthPlanes = 16;
    for (int y = 0; y < 8; ++y) {
        // The three bytes share only their top bit: F0h & CCh & AAh = 80h. Plane 3 of the brush is
        // thus FFh in column 0 only, while plane 0 is FFh in columns 0 to 3.
        bits3[0 * 16 + y * 2] = 0xF0;
        bits3[1 * 16 + y * 2] = 0xCC;
        bits3[2 * 16 + y * 2] = 0xAA;
    }
    std::vector<BYTE> bits8(8 * 8);
    for (int i = 0; i < 64; ++i) bits8[i] = static_cast<BYTE>(i * 3);
    // Starts as a copy, so width and height stay 8; every field that depends on the pixel format
    // has to be set again below.
    BITMAP eight = three;
    eight.bmPlanes = 1;
    eight.bmBitsPixel = 8;
    eight.bmWidthBytes = 8;
    eight.bmWidthPlanes = 64;
    eight.bmBits = bits8.data();

    auto realize = [](const BITMAP* pat) {
        win::LOGBRUSHBLOCK lb{};
        lb.brush = win::LOGBRUSH{win::BS_PATTERN, 0, 0, 0xFFFFFF};
        lb.lpPattern = pat;
        BandBrush b{};
        EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_BRUSH, &lb, &b, 0), 1);
        return b;
    };
    BandBrush m = realize(&mono);
    EXPECT_EQ(m.wKind, kKindPatternMono);
    EXPECT_EQ(m.abPlanes[2][3][3], 0xFF);
    EXPECT_EQ(m.abPlanes[2][3][4], 0x00);
    EXPECT_EQ(m.abPlanes[3][3][3], 0xFF);
    BandBrush c = realize(&colour);
    EXPECT_EQ(c.wKind, kKindPattern);
    EXPECT_EQ(c.abPlanes[0][2][5], 150);
    EXPECT_EQ(c.abPlanes[1][2][5], 60);
    EXPECT_EQ(c.abPlanes[3][2][5], RgbToGrey(150, 60, 7));
    BandBrush t = realize(&three);
    EXPECT_EQ(t.wKind, kKindPatternMono);
    for (int x = 0; x < 8; ++x) {
        const BYTE bit = static_cast<BYTE>(0x80 >> x);
        EXPECT_EQ(t.abPlanes[0][1][x], (0xF0 & bit) ? 0xFF : 0);
        EXPECT_EQ(t.abPlanes[3][1][x], (0xF0 & 0xCC & 0xAA & bit) ? 0xFF : 0);
    }
    BandBrush e = realize(&eight);
    EXPECT_EQ(e.wKind, kKindPatternBytes);
    // Row 2, column 3 is pixel 19 with the value 19 * 3 = 57, and the single 8-bit plane is
    // repeated in all four planes.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.abPlanes[k][2][3], BYTE((2 * 8 + 3) * 3));
    for (BYTE v : m.abMask) EXPECT_EQ(v, 0xFF);

    // Draw-time colouring of the 1-bit kinds writes into the brush.
    const DRAWMODE dm = Mode(win::R2_COPYPEN, 0x00112233, 0x00445566);
    ColorBandBrush(m, &dm);
    EXPECT_EQ(m.abPlanes[0][3][3], 0x33);  // plane 3 FFh: bkColor
    EXPECT_EQ(m.abPlanes[0][3][4], 0x66);  // else TextColor
    ColorBandBrush(e, &dm);  // C003h: the bits of each row's first grey byte
    // Pixel 16 starts row 2 and held 16 * 3 = 48, or 30h, so columns 2 and 3 take bkColor and the
    // other six TextColor. Reading it only now also requires plane 3 to survive the colouring.
    const BYTE first = e.abPlanes[3][2][0];
    for (int x = 0; x < 8; ++x) EXPECT_EQ(e.abPlanes[1][2][x], (first & (0x80 >> x)) ? 0x22 : 0x55);

    // A 1 x 1 pattern bitmap repeats over the 8 x 8 brush; a pattern without
    // bits realizes nothing.
    BITMAP& dot = Bitmap(1, 1, 1, 1, 0x80);
    BandBrush one = realize(&dot);
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(one.abPlanes[0][r][x], 0xFF);
    win::LOGBRUSHBLOCK none{};
    none.brush = win::LOGBRUSH{win::BS_PATTERN, 0, 0, 0};
    BandBrush b{};
    EXPECT_EQ(RealizeBandObject(nullptr, win::OBJ_BRUSH, &none, &b, 0), 0);
}

// A hatched brush in transparent mode writes only its lines; opaque, every pixel.
TEST_F(BandRender, HatchedScanlinesTransparentAndOpaque) {
    win::LOGBRUSHBLOCK lb{};
    lb.brush = win::LOGBRUSH{win::BS_HATCHED, 0, win::HS_VERTICAL, 0xFFFFFF};
    BandBrush brush{};
    ASSERT_EQ(RealizeBandObject(nullptr, win::OBJ_BRUSH, &lb, &brush, 0), 1);
    for (INT16 mode : {win::TRANSPARENT, win::OPAQUE}) {
        // Each mode starts from a fresh 80h fill, so pixels skipped in transparent mode can be
        // told from painted ones.
        BITMAP& dst = Bitmap(16, 1, 3, 8, 0x80);
        const DRAWMODE dm = Mode(win::R2_COPYPEN, win::kPhysWhite, 0, mode);
        const GPOINT rec[2] = {{0, 0}, {0, 16}};
        ASSERT_EQ(BandOutputScanlines(BandOf(dst), win::OS_SCANLINES, 2, rec, nullptr, &brush, &dm, nullptr), 1);
        for (int x = 0; x < 16; ++x) {
            // With the origin at 0 the vertical hatch occupies column 4 of every 8, here columns 4
            // and 12.
            const bool line = (x & 7) == 4;
            const BYTE want = line ? BYTE(MapColorToPhys(0)) : BYTE(mode == win::OPAQUE ? 0xFF : 0x80);
            ASSERT_EQ(RefRow(dst, 0, 0)[x], want) << mode << " " << x;
        }
    }
}

TEST_F(BandRender, ScanlineRefusalsAndRulings) {
    BITMAP& dst = Bitmap(16, 2, 3, 8, 0x80);
    BITMAP& mono = Bitmap(16, 2, 1, 1, 0);
    const BandBitmap d = BandOf(dst);
    const GPOINT rec[2] = {{0, 0}, {0, 16}};
    DRAWMODE dm = Mode();
    BandBrush hollow = UniformBrush(0, kKindHollow | kKindGreyBit);  // a black hollow brush: 0101h
    BandBrush odd = UniformBrush(0, 0x0004);
    BandPen nullPen{0, win::PS_NULL, 0};
    // A result of 0 means refused and 1 means handled, even if nothing is painted. Another output
    // style, a mono target, an unknown brush kind and a null pen without a brush are refused,
    // whereas the hollow brush counts as handled.
    EXPECT_EQ(BandOutputScanlines(d, win::OS_POLYLINE, 2, rec, nullptr, &hollow, &dm, nullptr), 0);
    EXPECT_EQ(BandOutputScanlines(BandOf(mono), win::OS_SCANLINES, 2, rec, nullptr, nullptr, &dm, nullptr), 0);
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec, nullptr, &hollow, &dm, nullptr), 1);
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec, nullptr, &odd, &dm, nullptr), 0);
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec, &nullPen, nullptr, &dm, nullptr), 0);
    // None of the calls so far may have changed the row, the accepted hollow one included.
    EXPECT_EQ(RefRow(dst, 0, 0)[3], 0x80);
    // Neither brush nor pen: only the operations that ignore the pattern paint.
    dm.Rop2 = win::R2_COPYPEN;
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec, nullptr, nullptr, &dm, nullptr), 1);
    EXPECT_EQ(RefRow(dst, 0, 0)[3], 0x80);
    dm.Rop2 = win::R2_WHITE;
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec, nullptr, nullptr, &dm, nullptr), 1);
    EXPECT_EQ(RefRow(dst, 2, 0)[15], 0xFF);
    // A pen's colour forms a uniform pattern.
    BandPen pen{0x00102030, win::PS_SOLID, 0xFF};
    dm.Rop2 = win::R2_COPYPEN;
    const GPOINT rec1[2] = {{0, 1}, {2, 4}};
    EXPECT_EQ(BandOutputScanlines(d, win::OS_SCANLINES, 2, rec1, &pen, nullptr, &dm, nullptr), 1);
    // Plane 0 gets the lowest byte of 102030h and plane 2 the highest. The span {2, 4} ends before
    // column 4, which keeps its 80h.
    EXPECT_EQ(RefRow(dst, 0, 1)[2], 0x30);
    EXPECT_EQ(RefRow(dst, 2, 1)[3], 0x10);
    EXPECT_EQ(RefRow(dst, 2, 1)[4], 0x80);
}

TEST_F(BandRender, BlitSourceClippingAndRefusals) {
    BITMAP& dst = Bitmap(32, 4, 3, 8, 0x11);
    BITMAP& src = Bitmap(16, 4, 3, 8, 0);
    // Column x holds x + 1, so each copied byte tells which source column it came from.
    for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 3; ++k) RefRow(src, k, 0)[x] = static_cast<BYTE>(x + 1);
    const BandBitmap d = BandOf(dst), s = BandOf(src);
    const DRAWMODE dm = Mode();
    // SrcX -4: the source from column 0 lands at DestX + 4, xExt - 4 columns.
    ASSERT_EQ(BandBitBlt(d, 10, 0, &s, -4, 0, 10, 1, win::SRCCOPY, nullptr, &dm), 1);
    // Target columns 10 to 13 would need source columns -4 to -1 and stay as they were. Column 14
    // gets source column 0 with the value 1, and column 19 gets column 5 with the value 6.
    for (int x = 0; x < 32; ++x) EXPECT_EQ(RefRow(dst, 0, 0)[x], (x >= 14 && x < 20) ? x - 13 : 0x11) << x;
    // An extent past the source's width is cut to it.
    ASSERT_EQ(BandBitBlt(d, 0, 1, &s, 12, 0, 10, 1, win::SRCCOPY, nullptr, &dm), 1);
    // Only source columns 12 to 15 exist, so four columns are copied and the last one holds 16.
    EXPECT_EQ(RefRow(dst, 1, 1)[3], 16);
    EXPECT_EQ(RefRow(dst, 1, 1)[4], 0x11);
    // Missing operands: 0, nothing drawn; empty after clipping: 1.
    BandBrush hollow = UniformBrush(0, kKindHollow);
    EXPECT_EQ(BandBitBlt(d, 0, 2, nullptr, 0, 0, 4, 1, win::SRCCOPY, nullptr, &dm), 0);
    EXPECT_EQ(BandBitBlt(d, 0, 2, nullptr, 0, 0, 4, 1, win::PATINVERT, &hollow, &dm), 0);
    EXPECT_EQ(BandBitBlt(d, 0, 2, nullptr, 0, 0, 4, 1, win::PATINVERT, nullptr, &dm), 0);
    // Source column 20 lies beyond the width of 16, so clipping leaves no columns; the next call
    // has an extent of 0 to begin with.
    EXPECT_EQ(BandBitBlt(d, 0, 2, &s, 20, 0, 4, 1, win::SRCCOPY, nullptr, &dm), 1);
    EXPECT_EQ(BandBitBlt(d, 0, 2, &s, 0, 0, 0, 1, win::SRCCOPY, nullptr, &dm), 1);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(RefRow(dst, 0, 2)[x], 0x11);
    // DSTINVERT needs neither.
    EXPECT_EQ(BandBitBlt(d, 0, 3, nullptr, 0, 0, 2, 1, win::DSTINVERT, nullptr, &dm), 1);
    EXPECT_EQ(RefRow(dst, 2, 3)[1], 0xEE);
}

// A blit inside one bitmap that overlaps itself, down-right and up-left, in
// both layouts, against a copy made first.
TEST_F(BandRender, OverlappingBlitInsideOneBitmap) {
    // 40 columns use the plain layout and 4800 the segmented one; only the first 40 columns are
    // filled and compared.
    for (int width : {40, 4800}) {
        for (int dir : {1, -1}) {
            BITMAP& bm = Bitmap(width, 20, 3, 8, 0);
            for (int y = 0; y < 20; ++y)
                for (int k = 0; k < 3; ++k)
                    for (int x = 0; x < 40; ++x) RefRow(bm, k, y)[x] = static_cast<BYTE>(y * 40 + x + k);
            // Snapshot ordered by plane, row and column: the byte for plane k, row y, column x is
            // at (k * 20 + y) * 40 + x. It restores the bitmap before each operation and supplies
            // the expected values.
            std::vector<BYTE> before(3 * 20 * 40);
            for (int y = 0; y < 20; ++y)
                for (int k = 0; k < 3; ++k) std::memcpy(&before[(k * 20 + y) * 40], RefRow(bm, k, y), 40);
            // Direction 1 shifts the block by 3 columns and 3 rows down-right, -1 by the same
            // amount up-left. A copy that ran in the wrong order would read source pixels it had
            // already overwritten.
            const int sx = dir > 0 ? 2 : 5, sy = dir > 0 ? 1 : 4, dx = dir > 0 ? 5 : 2, dy = dir > 0 ? 4 : 1;
            const BandBitmap b = BandOf(bm);
            for (DWORD rop : {win::SRCCOPY, win::SRCINVERT}) {
                for (int y = 0; y < 20; ++y)
                    for (int k = 0; k < 3; ++k) std::memcpy(RefRow(bm, k, y), &before[(k * 20 + y) * 40], 40);
                const DRAWMODE dm = Mode();
                ASSERT_EQ(BandBitBlt(b, dx, dy, &b, sx, sy, 30, 14, rop, nullptr, &dm), 1);
                for (int y = 0; y < 14; ++y)
                    for (int x = 0; x < 30; ++x)
                        for (int k = 0; k < 3; ++k) {
                            const BYTE s = before[(k * 20 + sy + y) * 40 + sx + x];
                            // SRCINVERT combines the source with the target as it was before the
                            // blit, so this operand comes from the snapshot too.
                            const BYTE d = before[(k * 20 + dy + y) * 40 + dx + x];
                            ASSERT_EQ(RefRow(bm, k, dy + y)[dx + x], rop == win::SRCCOPY ? s : BYTE(s ^ d))
                                << width << " " << dir << " " << x << "," << y;
                        }
            }
        }
    }
}

// Rows of a huge bitmap across a segment boundary: what the renderer writes is
// where the reference accessor finds it, and the fill bytes stay untouched.
TEST_F(BandRender, HugeRowsAcrossSegments) {
    BITMAP& bm = Bitmap(4800, 12, 3, 8, 0xFF);
    // A row of three planes takes 3 * 4800 = 14400 bytes. Four rows make 57600, a fifth would not
    // fit into 65536, and the 7936 bytes left over are the fill.
    ASSERT_EQ(bm.bmScanSegment, 4);
    ASSERT_EQ(bm.bmFillBytes, 7936);
    // The fill begins right after the four rows of the first segment; the marker written there
    // reveals any row that runs on into it.
    BYTE* fill = bm.bmBits + 4 * 14400;
    std::memset(fill, 0x5A, bm.bmFillBytes);
    const BandBitmap b = BandOf(bm);
    BandBrush brush = UniformBrush(0x40);
    const DRAWMODE dm = Mode();
    // Rows 2 to 6 straddle the boundary between rows 3 and 4. Each span starts one column further
    // right than the last, so a row written to the wrong place is noticed.
    for (int y = 2; y < 7; ++y) {
        const GPOINT rec[2] = {{0, static_cast<INT16>(y)}, {static_cast<INT16>(4700 + y), 4800}};
        ASSERT_EQ(BandOutputScanlines(b, win::OS_SCANLINES, 2, rec, nullptr, &brush, &dm, nullptr), 1);
    }
    // Inverts the last ten columns of rows 3 and 4, the last row of one segment and the first of
    // the next.
    ASSERT_EQ(BandBitBlt(b, 4790, 3, nullptr, 0, 0, 10, 2, win::DSTINVERT, nullptr, &dm), 1);
    ASSERT_EQ(BandPixel(b, 4799, 4, 0x00010203, &dm), 0u);
    for (int y = 0; y < 12; ++y)
        for (int k = 0; k < 3; ++k) {
            const BYTE* row = RefRow(bm, k, y);
            for (int x = 4690; x < 4800; ++x) {
                // The three steps must follow the order of the drawing calls. In row 4, column
                // 4799 goes from FFh to 40h, then BFh, and finally to 3 - k, because 010203h has 3
                // in plane 0 and 1 in plane 2.
                BYTE want = (y >= 2 && y < 7 && x >= 4700 + y) ? 0x40 : 0xFF;
                if ((y == 3 || y == 4) && x >= 4790) want = static_cast<BYTE>(~want);
                if (y == 4 && x == 4799) want = static_cast<BYTE>(3 - k);
                ASSERT_EQ(row[x], want) << y << " " << k << " " << x;
            }
        }
    for (int i = 0; i < bm.bmFillBytes; ++i) ASSERT_EQ(fill[i], 0x5A) << i;
    EXPECT_EQ(BandPixel(b, 4799, 4, 0, nullptr), 0x00010203u);
}

// Far-away coordinates, negative positions, spans past the row: everything
// outside the bitmap is clipped (the sanitizer build checks every byte).
TEST_F(BandRender, ClippingAtEveryEdge) {
    BITMAP& bm = Bitmap(30, 10, 3, 8, 0xFF);
    const BandBitmap b = BandOf(bm);
    BandBrush brush = UniformBrush(0x00);
    BITMAP& src = Bitmap(64, 64, 3, 8, 0x00);
    const BandBitmap s = BandOf(src);
    const DRAWMODE dm = Mode();
    struct Blit {
        std::int32_t x, y, w, h;
    };
    // The first covers columns -5 to 2, of which 0 to 2 remain; the third covers rows -3 to 0, of
    // which row 0 remains. The fifth ends just before column 0 and draws nothing. The last needs
    // more than 16 bits and reaches columns 0 and 1 with the brush only, as the source has no
    // columns that far right.
    const Blit blits[] = {{-5, 2, 8, 1}, {27, 3, 10, 1}, {4, -3, 1, 4}, {5, 8, 1, 9},
                          {-32767, -32767, 32767, 32767}, {32767, 32767, 10, 10}, {-40000, 0, 40002, 1}};
    for (const Blit& c : blits) {
        EXPECT_EQ(BandBitBlt(b, c.x, c.y, &s, 0, 0, c.w, c.h, win::SRCCOPY, nullptr, &dm), 1);
        EXPECT_EQ(BandBitBlt(b, c.x, c.y, nullptr, 0, 0, c.w, c.h, win::PATCOPY, &brush, &dm), 1);
    }
    // Of the three spans on row 5 the first ends far left of the bitmap, the second leaves columns
    // 0 and 1, and the third columns 28 and 29.
    const GPOINT rec[4] = {{0, 5}, {-32767, -32000}, {-5, 2}, {28, 32767}};
    EXPECT_EQ(BandOutputScanlines(b, win::OS_SCANLINES, 4, rec, nullptr, &brush, &dm, nullptr), 1);
    // Rows just outside and at the limits of 16 bits: the call still reports 1 although there is
    // nothing to paint.
    for (INT16 y : {INT16(-1), INT16(10), INT16(32767), INT16(-32768)}) {
        const GPOINT out[2] = {{0, y}, {0, 30}};
        EXPECT_EQ(BandOutputScanlines(b, win::OS_SCANLINES, 2, out, nullptr, &brush, &dm, nullptr), 1);
    }
    // Writing outside the bitmap returns 1, in contrast to 0 for a pixel that was set, while
    // reading outside returns kPixelFailed.
    EXPECT_EQ(BandPixel(b, 30, 0, 0, &dm), 1u);
    EXPECT_EQ(BandPixel(b, 0, 10, 0, nullptr), kPixelFailed);
    EXPECT_EQ(BandPixel(b, -1, 0, 0, nullptr), kPixelFailed);
    // The edges that were reached, and nothing beyond them.
    EXPECT_EQ(RefRow(bm, 0, 2)[0], 0);
    EXPECT_EQ(RefRow(bm, 0, 2)[2], 0);
    EXPECT_EQ(RefRow(bm, 0, 2)[3], 0xFF);
    EXPECT_EQ(RefRow(bm, 1, 3)[29], 0);
    EXPECT_EQ(RefRow(bm, 1, 0)[4], 0);
    EXPECT_EQ(RefRow(bm, 2, 9)[5], 0);
    EXPECT_EQ(RefRow(bm, 0, 5)[1], 0);
    EXPECT_EQ(RefRow(bm, 0, 5)[2], 0xFF);
    EXPECT_EQ(RefRow(bm, 0, 5)[27], 0xFF);
    EXPECT_EQ(RefRow(bm, 0, 5)[28], 0);
}

TEST_F(BandRender, ScanLeftAndRight) {
    BITMAP& bm = Bitmap(15, 2, 3, 8, 0xFF);  // rows of 16 bytes: pixel 15 is padding
    const BandBitmap b = BandOf(bm);
    // In row 0 only column 6 differs from white, and only in plane 1, so that pixel is exactly
    // FF00FFh. Row 1 differs only in its padding byte.
    RefRow(bm, 1, 0)[6] = 0x00;
    RefRow(bm, 0, 1)[15] = 0x00;
    EXPECT_EQ(BandScanLR(b, 15, 0, 0xFFFFFF, 0), kScanOutside);
    EXPECT_EQ(BandScanLR(b, 0, 2, 0xFFFFFF, 0), kScanOutside);
    EXPECT_EQ(BandScanLR(b, -1, 0, 0xFFFFFF, 0), kScanOutside);
    // In the last argument bit 1 selects scanning to the left and bit 0 searching for an equal
    // pixel instead of a differing one. The start pixel is tested as well, which is why the final
    // call returns its own start, 3.
    EXPECT_EQ(BandScanLR(b, 0, 0, 0xFFFFFF, 0), 6);   // right, first differing
    EXPECT_EQ(BandScanLR(b, 7, 0, 0xFFFFFF, 0), kScanNone);
    EXPECT_EQ(BandScanLR(b, 14, 0, 0xFF00FF, 3), 6);  // left, first equal
    EXPECT_EQ(BandScanLR(b, 5, 0, 0xFF00FF, 3), kScanNone);
    EXPECT_EQ(BandScanLR(b, 10, 0, 0xFFFFFF, 2), 6);  // left, first differing
    EXPECT_EQ(BandScanLR(b, 0, 1, 0xFFFFFF, 0), kScanNone);  // found only in the padding
    EXPECT_EQ(BandScanLR(b, 3, 0, 0xFFFFFF, 1), 3);
}

TEST_F(BandRender, NoStackRoomDrawsNothing) {
    BITMAP& bm = Bitmap(16, 2, 3, 8, 0xFF);
    const BandBitmap b = BandOf(bm);
    BandBrush brush = UniformBrush(0);
    const DRAWMODE dm = Mode();
    const GPOINT rec[2] = {{0, 0}, {0, 16}};
    // With no budget each call must give up before it draws and return its own failure value: 0
    // for scan lines and blits, kPixelFailed for pixels.
    layer::SetStackBudget(0);
    EXPECT_EQ(BandOutputScanlines(b, win::OS_SCANLINES, 2, rec, nullptr, &brush, &dm, nullptr), 0);
    EXPECT_EQ(BandBitBlt(b, 0, 0, nullptr, 0, 0, 16, 2, win::PATCOPY, &brush, &dm), 0);
    EXPECT_EQ(BandPixel(b, 0, 0, 0, &dm), kPixelFailed);
    EXPECT_EQ(BandPixel(b, 0, 0, 0, nullptr), kPixelFailed);
    layer::SetStackBudget(200);  // the scanlines fit, the blit's second reservation not
    EXPECT_EQ(BandBitBlt(b, 0, 0, nullptr, 0, 0, 16, 2, win::DSTINVERT, nullptr, &dm), 0);
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(RefRow(bm, k, 0)[x], 0xFF);
    // Comes after the check for untouched rows, because under the same budget this call does paint
    // row 0.
    EXPECT_EQ(BandOutputScanlines(b, win::OS_SCANLINES, 2, rec, nullptr, &brush, &dm, nullptr), 1);
    EXPECT_EQ(RefRow(bm, 0, 0)[0], 0);
    // Lifts the limit again, so the small budget does not carry over into later tests.
    layer::SetStackBudget(0xFFFFFFFFu);
}

}  // namespace
}  // namespace morvexa::test
