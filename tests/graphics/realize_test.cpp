// REALIZEOBJECT's pens and brushes, the brush dithers and the halftone
// resources of the driver.
#include <bit>

#include "driver/graphics/colormap.h"
#include "driver/graphics/halftone.h"
#include "driver/graphics/screen_matrices.h"
#include "platform/gdi/dm.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/graphics/gfx_fixture.h"

namespace morvexa::test {
namespace {

// Realizes pens and brushes on a small device and compares the bytes of the records, then checks
// the dither rows built for given grey levels and the halftone cache they can be copied from. A
// null output pointer asks REALIZEOBJECT for the size, and a second call with a buffer that large
// writes the object. The tests steer the driver through shared state, the tuning keys, the colour
// settings and the device's page and mode fields, so these must be set before the call that reads
// them.
class Realize : public GfxTest {};

TEST_F(Realize, PensAsTheyPrint) {
    PDEVICE& dev = Device(16, 4, true);
    struct Case {
        const char* what;
        std::int16_t key;
        INT16 width;
        // Colours have red in the low byte, so 0xFF0000 is blue. The second value is the colour
        // left after the tuning key's rule, before it is mapped to the device.
        DWORD color, printed;
    };
    const Case cases[] = {
        {"1-dot blue prints black", 0, 1, 0xFF0000, 0},
        {"1-dot white stays white", 0, 1, 0xFFFFFF, 0xFFFFFF},
        {"0-dot green prints black", 0, 0, 0x00FF00, 0},
        {"3-dot blue keeps its colour", 0, 3, 0xFF0000, 0xFF0000},
        {"key 2: 3-dot red prints black", 2, 3, 0x0000FF, 0},
        {"key 1: light grey becomes 7E7E7Eh", 1, 3, 0xC8C8C8, 0x7E7E7E},
        {"key 1: dark grey stays", 1, 3, 0x3C3C3C, 0x3C3C3C},
        {"key 1: white is left alone", 1, 3, 0xFFFFFF, 0xFFFFFF},
        {"key 1: red becomes its grey", 1, 3, 0x0000FF, 0x4F4F4F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gModule.startup.tuning.W95PenModify = c.key;
        win::LOGPENBLOCK lp{};
        // The top byte is filled on purpose: ABFF0000h goes in and the stored pen must hold
        // 00FF0000h.
        lp.pen = win::LOGPEN{win::PS_DASH, {c.width, 0}, c.color | 0xAB000000u};
        lp.bJoin = win::PS_JOIN_ROUND_BYTE;
        const DWORD size = REALIZEOBJECT(&dev, win::OBJ_PEN, &lp, nullptr, nullptr);
        ASSERT_EQ(size, sizeof(win::gdi::DmPen) + 25);
        // The fill value is not zero, so a byte the driver leaves unwritten shows up in the checks
        // for 0 below.
        std::vector<BYTE> obj(size, 0xCD);
        ASSERT_EQ(REALIZEOBJECT(&dev, win::OBJ_PEN, &lp, obj.data(), nullptr), 1u);
        const auto& pen = *reinterpret_cast<PhysicalPen*>(obj.data());
        EXPECT_EQ(pen.band.dwPhysColor, MapColorToPhys(c.printed));
        // GDI's part got the same pen: black or white on a 1-bit surface.
        win::gdi::DmPen dm;
        // Copied out instead of cast, because an offset into a byte buffer need not be aligned for
        // the structure.
        std::memcpy(&dm, obj.data() + kGdiPenOffset, sizeof dm);
        // The changed colour decides, not the one asked for: C8C8C8h under key 1 prints as
        // 7E7E7Eh, 126 of 255, and so falls on the black side of 128.
        EXPECT_EQ(dm.color, win::luminance(c.printed) >= 128 ? win::kPhysWhite : win::kPhysBlack);
        // The stored copy is the application's pen, top colour byte cleared,
        // the join byte at 17.
        win::LOGPEN stored;
        std::memcpy(&stored, pen.abLogPen, sizeof stored);
        EXPECT_EQ(DWORD{stored.lopnColor}, c.color);
        // The width is stored as given, 0 included, even where the colour rule turned the pen
        // black.
        EXPECT_EQ(stored.lopnWidth.x, c.width);
        EXPECT_EQ(obj[kPenJoinOffset], win::PS_JOIN_ROUND_BYTE);
        EXPECT_EQ(obj[23], 0);
        EXPECT_EQ(obj[24], 0);
    }
}

TEST_F(Realize, BrushRecordAndSizes) {
    PDEVICE& dev = Device(16, 4, true);
    const DWORD dmSize = sizeof(win::gdi::DmBrush);
    win::LOGBRUSHBLOCK lb{};
    lb.brush = win::LOGBRUSH{win::BS_SOLID, 0xAB0000FF, 0, 0xCDFFFFFF};
    // The driver's own parts take 266 and 58 bytes around the size of GDI's brush; a caller that
    // allocates less would have its buffer overrun.
    EXPECT_EQ(REALIZEOBJECT(&dev, win::OBJ_BRUSH, &lb, nullptr, nullptr), 266 + dmSize + 58);
    std::vector<BYTE> solid = Brush(&dev, win::BS_SOLID, 0xAB0000FF, 0, 0xCDFFFFFF);
    PhysicalBrush& s = Phys(solid);
    EXPECT_EQ(s.fSolid, 1);
    EXPECT_EQ(s.band.wKind, kKindSolid);
    win::LOGBRUSH stored;
    std::memcpy(&stored, s.abLogBrush, sizeof stored);
    EXPECT_EQ(DWORD{stored.lbColor}, 0x0000FFu);
    EXPECT_EQ(DWORD{stored.lbBkColor}, 0xFFFFFFu);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(s.abLogBrush[i], 0);
    // Equal colour bytes mark a grey brush; every kind test ignores the mark.
    std::vector<BYTE> black = Brush(&dev, win::BS_SOLID, 0);
    // Black has the bytes 0, 0, 0, so the grey mark is added to the kind. The red brush above has
    // FFh, 0, 0 and keeps the bare kind. Code that compares wKind directly would miss the marked
    // brushes; BrushKind takes the mark off first.
    EXPECT_EQ(Phys(black).band.wKind, kKindSolid | kKindGreyBit);
    std::vector<BYTE> hollow = Brush(&dev, win::BS_HOLLOW, 0);
    EXPECT_EQ(Phys(hollow).band.wKind, kKindHollow | kKindGreyBit);
    EXPECT_EQ(BrushKind(Phys(hollow).band), kKindHollow);
    std::vector<BYTE> hatched = Brush(&dev, win::BS_HATCHED, 0x0000FF, win::HS_CROSS);
    EXPECT_EQ(Phys(hatched).fSolid, 0);
    EXPECT_EQ(Phys(hatched).band.wKind, kKindHatched);
    // Deletion: GDI's part goes to GDI, 1.
    EXPECT_EQ(REALIZEOBJECT(&dev, -win::OBJ_BRUSH, &lb, solid.data(), nullptr), 1u);
    // A negative object number asks for deletion. Pens and fonts answer 1 too, with no logical
    // object given.
    EXPECT_EQ(REALIZEOBJECT(&dev, -win::OBJ_PEN, nullptr, solid.data(), nullptr), 1u);
    EXPECT_EQ(REALIZEOBJECT(&dev, -win::OBJ_FONT, nullptr, solid.data(), nullptr), 1u);
    // Fonts are not realized here: even the size query gives 0.
    EXPECT_EQ(REALIZEOBJECT(&dev, win::OBJ_FONT, nullptr, nullptr, nullptr), 0u);
}

TEST_F(Realize, PatternBrushes) {
    PDEVICE& dev = Device(16, 4, true);
    // A 1 x 1 bitmap: every pattern row is its first byte, the stored colour
    // the background with white stored as 0.
    BITMAP& dot = Bitmap(1, 1, 1, 1, 0x80);
    // The text colour 123456h does not reach the record. The background FFFFFFh takes its place
    // and, being white, is stored as 0, while the grey 808080h below is stored unchanged.
    std::vector<BYTE> one = Brush(&dev, win::BS_PATTERN, 0x123456, 0, 0xFFFFFF, &dot);
    PhysicalBrush& p = Phys(one);
    EXPECT_EQ(p.band.wKind, kKindPatternMono);
    EXPECT_EQ(p.fSolid, 0);
    for (BYTE r : p.abPatternRows) EXPECT_EQ(r, 0x80);
    win::LOGBRUSH stored;
    std::memcpy(&stored, p.abLogBrush, sizeof stored);
    EXPECT_EQ(DWORD{stored.lbColor}, 0u);
    std::vector<BYTE> onGrey = Brush(&dev, win::BS_PATTERN, 0, 0, 0x808080, &dot);
    std::memcpy(&stored, Phys(onGrey).abLogBrush, sizeof stored);
    EXPECT_EQ(DWORD{stored.lbColor}, 0x808080u);
    BITMAP& colour = Bitmap(8, 8, 3, 8, 0x40);
    std::vector<BYTE> c = Brush(&dev, win::BS_PATTERN, 0, 0, 0, &colour);
    std::memcpy(&stored, Phys(c).abLogBrush, sizeof stored);
    // For a colour bitmap the stored value is all ones, which no background with a cleared top
    // byte can equal.
    EXPECT_EQ(DWORD{stored.lbColor}, 0xFFFFFFFFu);

    // Pm5PdevicePattern: GDI paints the pattern; its rows become the mask,
    // the pattern rows, the dither and the grey plane, kind 5A00h.
    gModule.startup.tuning.Pm5PdevicePattern = 1;
    BITMAP& pat = Bitmap(8, 8, 1, 1, 0);
    const BYTE rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
    for (int y = 0; y < 8; ++y) RefRow(pat, 0, y)[0] = rows[y];
    std::vector<BYTE> pm5 = Brush(&dev, win::BS_PATTERN, 0, 0, 0xFFFFFF, &pat);
    PhysicalBrush& q = Phys(pm5);
    EXPECT_EQ(q.band.wKind, kKindPm5);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(q.band.abMask[r], rows[r]);
        EXPECT_EQ(q.abPatternRows[r], rows[r]);
        // Each pattern bit becomes a whole byte of the fourth plane: row 0 is 81h, so columns 0
        // and 7 hold FFh and columns 1 to 6 hold 0.
        for (int c2 = 0; c2 < 8; ++c2) EXPECT_EQ(q.band.abPlanes[3][r][c2], (rows[r] & (0x80 >> c2)) ? 0xFF : 0);
    }
    // The dither is 16 rows of two bytes, so the 8 x 8 pattern is laid twice across and twice
    // down: row 9 is pattern row 1, 42h in both bytes.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(q.abDither[2 * i], rows[i % 8]);
        EXPECT_EQ(q.abDither[2 * i + 1], rows[i % 8]);
    }
    // At draw time the grey plane picks no ink or the text colour.
    const DRAWMODE dm = Mode(win::R2_COPYPEN, win::kPhysWhite, 0x00332211);
    ColorizeBrushPattern(pm5.data(), &dm);
    // Row 0, column 0 has grey FFh and stays without ink. Column 1 has grey 0 and takes the text
    // colour 332211h, its low byte 11h in plane 0 and its high byte 33h in plane 2.
    EXPECT_EQ(q.band.abPlanes[0][0][0], 0xFF);
    EXPECT_EQ(q.band.abPlanes[0][0][1], 0x11);
    EXPECT_EQ(q.band.abPlanes[2][0][1], 0x33);
}

// Takes the left byte of the first eight rows. That stands for the whole dither only when the
// right bytes and rows 8 to 15 repeat it, which the caller has to check separately.
std::array<BYTE, 8> Rows(const BYTE d[32]) {
    std::array<BYTE, 8> r{};
    for (int i = 0; i < 8; ++i) r[i] = d[2 * i];
    return r;
}

TEST_F(Realize, BrushDithersAndAdjustGrey) {
    PDEVICE& dev = Device(16, 4, false);
    using R = std::array<BYTE, 8>;
    struct Golden {
        int set, level;
        R rows;
    };
    const Golden golden[] = {
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 1, {0x04, 0, 0, 0, 0x40, 0, 0, 0}},
        {0, 32, {0x1E, 0x1E, 0x1E, 0xE1, 0xE1, 0xE1, 0xE1, 0x1F}},
        {0, 62, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}},
        {0, 63, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1, 1, {0x0C, 0x08, 0, 0, 0xC0, 0, 0, 0}},
        {1, 32, {0x1F, 0x1F, 0xFF, 0xF3, 0xF1, 0xF1, 0xFF, 0x3F}},
        {1, 63, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Golden& g : golden) {
        dev.page.bMonoDither = static_cast<BYTE>(g.set);
        BYTE d[32];
        // Four neighbouring greys share a level and this picks the highest of them: level 32 is
        // tested with 131, and level 63 with 255.
        BuildBrushDither(&dev, g.level * 4 + 3, d);
        EXPECT_EQ(Rows(d), g.rows) << g.set << " " << g.level;
        for (int i = 0; i < 16; ++i) ASSERT_EQ(d[2 * i], d[2 * i + 1]);
        for (int i = 8; i < 16; ++i) ASSERT_EQ(d[2 * i], d[2 * (i - 8)]);
    }
    // AdjustGrey: contrast shifts, brightness spreads from 128 (toward zero), clamped.
    struct Adjust {
        std::int16_t contrast, brightness;
        int grey, want;
    };
    const Adjust adjust[] = {{0, 0, 77, 77},     {10, 64, 200, 251}, {10, 64, 10, 0},     {-1, 1, 128, 127},
                             {0, -1, 0, 1},      {50, 0, 255, 255},  {0, 127, 129, 129},  {0, 128, 64, 0},
                             {0, -128, 255, 128}};
    for (const Adjust& a : adjust) {
        gColor.current.dc.wContrast = a.contrast;
        gColor.current.dc.wBrightness = a.brightness;
        // Grey 200 with contrast 10 and brightness 64: 200 + 10 = 210, which is 82 above 128; 82 *
        // 64 / 128 = 41 is added, giving 251. Grey 128 with -1 and 1 gives 127, since -1 / 128
        // rounds to 0; rounding down would give 126.
        EXPECT_EQ(AdjustGrey(a.grey), a.want) << a.contrast << " " << a.brightness << " " << a.grey;
    }
    // The colour settings are shared, so they go back to neutral before the bitmap dithers are
    // built.
    gColor.current.dc.wContrast = gColor.current.dc.wBrightness = 0;
    // Memory bitmaps: their own table, white only at 255.
    BITMAP& mem = Bitmap(8, 8, 1, 1, 0);
    BYTE d[32];
    BuildBrushDither(&mem, 255, d);
    for (BYTE b : d) EXPECT_EQ(b, 0xFF);
    BuildBrushDither(&mem, 254, d);
    // Grey 254 must stop at the last table entry, short of full white. Grey 100 below gives the
    // rows of level 24, where the device's steps of four would give 25.
    EXPECT_EQ(Rows(d), dither::kMemoryPatterns[31]);
    EXPECT_NE(Rows(d), (R{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    BuildBrushDither(&mem, 100, d);
    EXPECT_EQ(Rows(d), dither::kBrushSets[0][24]);
}

// The halftone screens as the driver's module carries them, and the 600-dpi
// brush dither taken from them.
TEST_F(Realize, HalftoneResourcesAndTheCache) {
    ASSERT_TRUE(win::module::install_system_files());
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    const win::HINSTANCE drv = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(drv, 32);
    // The level t at which pixel x, y first turns white.
    struct Threshold {
        int x, y, t;
    };
    const struct {
        WORD id;
        Threshold spots[3];
    } screens[] = {
        {256, {{0, 0, 159}, {2, 1, 31}, {15, 15, 16 * 12 + 4 * 2 + 2}}},
        {272, {{2, 5, 3}, {0, 8, 132}, {1, 1, 4 * 63 + 3}}},
    };
    for (const auto& s : screens) {
        LoadHalftonePattern(s.id, dither::kHalftoneBytes);
        ASSERT_EQ(HalftoneCacheId(), s.id);
        const BYTE* p = HalftoneCache();
        // A level takes 32 bytes, two for each of 16 rows, with the leftmost pixel in the top bit.
        // Level 3, x 10, y 2 is byte 96 + 4 + 1 = 101, mask 20h.
        auto white = [&](int level, int x, int y) { return (p[level * 32 + y * 2 + x / 8] & (0x80 >> (x % 8))) != 0; };
        // One more white pixel at every level (thresholds 1 to 255, the
        // lowest two at 1), each keeping the white of the levels below.
        for (int level = 0; level < 256; ++level) {
            int count = 0;
            for (int i = 0; i < 32; ++i) count += std::popcount(static_cast<unsigned>(p[level * 32 + i]));
            // Level 0 has no white, level 1 has two pixels because two thresholds share it, and
            // level 255 has all 256.
            ASSERT_EQ(count, level == 0 ? 0 : level + 1) << s.id << " " << level;
            for (int i = 0; level > 0 && i < 32; ++i)
                ASSERT_EQ(p[level * 32 + i] & p[(level - 1) * 32 + i], p[(level - 1) * 32 + i]);
        }
        for (const Threshold& t : s.spots) {
            EXPECT_FALSE(white(t.t - 1, t.x, t.y)) << s.id << " " << t.x << "," << t.y;
            EXPECT_TRUE(white(t.t, t.x, t.y)) << s.id << " " << t.x << "," << t.y;
        }
    }
    // A missing resource keeps what the cache holds.
    LoadHalftonePattern(300, 32);
    EXPECT_EQ(HalftoneCacheId(), 272);

    // 600 dpi with Use600Brush: level L of the screen of bMonoDither.
    PDEVICE& dev = Device(16, 4, false);
    dev.mode.wResolution = 600;
    gModule.startup.tuning.Use600Brush = 1;
    BYTE d[32];
    BuildBrushDither(&dev, 100, d);
    // The cache held 272 until now, so the build itself loaded the screen it needed. The grey is
    // used undivided as the level: 100 starts at byte 3200.
    EXPECT_EQ(HalftoneCacheId(), 256);
    EXPECT_EQ(std::memcmp(d, HalftoneCache() + 100 * 32, 32), 0);
    dev.page.bMonoDither = 1;
    BuildBrushDither(&dev, 7, d);
    EXPECT_EQ(HalftoneCacheId(), 272);
    EXPECT_EQ(std::memcmp(d, HalftoneCache() + 7 * 32, 32), 0);
    gModule.startup.tuning.Use600Brush = 0;
    BuildBrushDither(&dev, 128, d);
    // With the key off, the same 600-dpi device goes back to the small tables, where 128 / 4 is
    // level 32.
    EXPECT_EQ(Rows(d), dither::kBrushSets[1][32]);
    win::FreeLibrary(drv);
}

}  // namespace
}  // namespace morvexa::test
