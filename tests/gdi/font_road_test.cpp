// Fonts on printer and memory DCs: GDI's own font when the device does not
// realize one, the font questions (metrics, face, widths), enumeration over
// the device and the registry, justification and character extra.
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_font.h"
#include "platform/kernel/profile.h"
#include "tests/gdi/recording_driver.h"
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace win;

// Runs GDI's font calls on a printer DC served by a recording driver and on memory DCs, and
// compares what the driver logged or drew with what GDI answers. SetUp resets the driver's
// settings and log, which are shared between tests, installs it and plants a TrueType file. A test
// then sets the driver's behaviour, opens a DC, selects a font, and draws or asks. Page output is
// checked after EndPage, and fonts are selected out before they are deleted.
class FontRoad : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        rec::config() = rec::Config{};
        rec::clear();
        rec::install();
        plant("C:\\WINDOWS\\SYSTEM\\FIXTURE.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Fixture Sans")));
    }
    // The caller owns the DC and must delete it. A failure is reported with GDI's last error, and
    // the test goes on with a handle of 0.
    HDC open() {
        HDC dc = CreateDC("RECDRV", "Test Printer", "LPT1:", nullptr);
        EXPECT_NE(dc, 0) << gdi::last_error();
        return dc;
    }
    // A negative height asks for the em size rather than the cell height, so -50 means 50 pixels
    // per em. The zeroed structure and the limit of 31 characters keep the face name terminated.
    static HFONT font(const char* face, INT16 height) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = 400;
        std::strncpy(lf.lfFaceName, face, 31);
        return CreateFontIndirect(&lf);
    }
    // A memory DC on a 200 x 40 one-bit bitmap with the fixture face at 20 pixels.
    struct MemoryDc {
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bm = CreateBitmap(200, 40, 1, 1, nullptr);
        HFONT f = font("Fixture Sans", -20);
        // Members are initialised in the order they are declared, so the DC, bitmap and font must
        // stay above this line.
        HGDIOBJ oldBm = SelectObject(dc, bm), oldFont = SelectObject(dc, f);
        // The old objects go back first, so the bitmap and font are no longer in use when they are
        // deleted.
        ~MemoryDc() {
            SelectObject(dc, oldFont);
            SelectObject(dc, oldBm);
            DeleteDC(dc);
            DeleteObject(bm);
            DeleteObject(f);
        }
    };
};

TEST_F(FontRoad, ADeviceThatRefusesAFontDrawsGdisOwnImage) {
    rec::config().fontRefused = true;
    // The text cell takes rows 30 to 87 and fits the page. The letters' ink, 33 rows above the
    // baseline at 75, runs from 42 to 74 and is cut by the band edge at 64.
    rec::config().height = 90;
    HDC dc = open();
    DOCINFO di{sizeof(DOCINFO), "doc", nullptr};
    ASSERT_GT(StartDoc(dc, &di), 0);
    StartPage(dc);
    HFONT f = font("Fixture Sans", -50);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 3, 30, "CC", 2);  // across the band edges at 32 and 64
    ASSERT_GT(EndPage(dc), 0);
    const auto calls = rec::calls("EXTTEXTOUT");
    ASSERT_FALSE(calls.empty());

    // The same text by GDI itself on a memory bitmap of the page's size.
    HDC mem = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(96, 90, 1, 1, nullptr);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    // A new bitmap has no defined contents, so it is made white before the text is drawn.
    PatBlt(mem, 0, 0, 96, 90, WHITENESS);
    HGDIOBJ oldMemFont = SelectObject(mem, f);
    SetBkMode(mem, TRANSPARENT);
    TextOut(mem, 3, 30, "CC", 2);
    int ink = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 96; ++x) {
            const bool black = GetPixel(mem, static_cast<INT16>(x), static_cast<INT16>(y)) == 0;
            // Counting the ink keeps two blank pages from passing as equal. The driver's page
            // holds true for white, hence the negation in the comparison.
            ink += black;
            ASSERT_EQ(!rec::page()[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], black) << x << "," << y;
        }
    // 'C' at 50 ppem: x 100..180, y 0..660 units: 4 x 33 pixels each.
    EXPECT_EQ(ink, 2 * 4 * 33);

    // The questions about the font answer from GDI's image.
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // The unary plus makes a copy, so the macro does not bind a reference to the structure's
    // field.
    EXPECT_EQ(+tm.tmHeight, 45 + 13);  // ceil(900 x 50 / 1000) + ceil(250 x 50 / 1000)
    EXPECT_EQ(+tm.tmAscent, 45);
    // Neither the TrueType bit (04h) nor the device bit (08h) is set.
    EXPECT_EQ(tm.tmPitchAndFamily & 0x0C, 0);
    char face[40];
    // The count leaves out the terminating null: "Fixture Sans" has 12 characters.
    EXPECT_EQ(GetTextFace(dc, sizeof face, face), 12);
    EXPECT_STREQ(face, "Fixture Sans");
    INT16 w[3];
    ASSERT_TRUE(GetCharWidth(dc, 'A', 'C', w));
    EXPECT_EQ(w[0], 30);  // 600 units
    EXPECT_EQ(w[2], 32);  // 640 units
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "AC", 2)), 62);
    // The table tag is packed with its first letter in the low byte. A null buffer asks only for
    // the size, and a TrueType head table has 54 bytes.
    const DWORD head = 'h' | ('e' << 8) | ('a' << 16) | ('d' << 24);
    EXPECT_EQ(GetFontData(dc, head, 0, nullptr, 0), 54u);

    SelectObject(mem, oldMemFont);
    (void)oldBm;
    // The bitmap is still selected here; deleting the DC releases it, so the DeleteObject that
    // follows must succeed.
    DeleteDC(mem);
    EXPECT_TRUE(DeleteObject(bm));
    SelectObject(dc, old);
    EndDoc(dc);
    DeleteDC(dc);
    DeleteObject(f);
    // Comes last, when each handle has been given back, so anything still listed was left behind
    // by the calls under test.
    EXPECT_EQ(new_resources(), "");
}

TEST_F(FontRoad, JustificationAndCharacterExtraFillTheDrawMode) {
    MemoryDc m;
    const HDC mem = m.dc;
    const DWORD plain = GetTextExtent(mem, "A A A A", 7);
    ASSERT_EQ(SetTextJustification(mem, 10, 3), 1);
    // All 10 extra pixels arrive although 3 breaks do not divide them evenly.
    EXPECT_EQ(LOWORD(GetTextExtent(mem, "A A A A", 7)), LOWORD(plain) + 10);
    // Returns the previous extra. At 2 pixels for each of 7 characters, blanks included, the line
    // grows by 14.
    EXPECT_EQ(SetTextCharacterExtra(mem, 2), 0);
    EXPECT_EQ(LOWORD(GetTextExtent(mem, "A A A A", 7)), LOWORD(plain) + 10 + 14);
    EXPECT_EQ(SetTextCharacterExtra(mem, 0), 2);
    ASSERT_EQ(SetTextJustification(mem, 0, 0), 1);
    EXPECT_EQ(GetTextExtent(mem, "A A A A", 7), plain);

    // The device gets the fields: 10 over 3 breaks is 3 each, 1 left, error 1.
    HDC dc = open();
    DOCINFO di{sizeof(DOCINFO), "doc", nullptr};
    StartDoc(dc, &di);
    StartPage(dc);
    // Both are set before the font is selected, so the values have to survive the change of font.
    SetTextJustification(dc, 10, 3);
    SetTextCharacterExtra(dc, 1);
    HGDIOBJ old = SelectObject(dc, m.f);
    TextOut(dc, 0, 0, "a b c d", 7);
    EndPage(dc);
    const auto calls = rec::calls("EXTTEXTOUT");
    ASSERT_FALSE(calls.empty());
    const auto& a = calls.back().args;
    // Guards the range below, which skips four arguments and compares the six spacing values after
    // them.
    ASSERT_GE(a.size(), 10u);
    EXPECT_EQ(std::vector<long>(a.begin() + 4, a.end()), (std::vector<long>{10, 3, 1, 1, 3, 1}));
    SelectObject(dc, old);
    EndDoc(dc);
    DeleteDC(dc);
}

// ETO_CLIPPED keeps the text inside the call's rectangle, with or without
// ETO_OPAQUE; without a rectangle the options ask for nothing.
TEST_F(FontRoad, ClippedTextStaysInsideItsRectangle) {
    MemoryDc m;
    const HDC mem = m.dc;
    SetBkMode(mem, TRANSPARENT);
    // The ink of "ABCDEFG" drawn at (2, 10) with these options and rectangle.
    auto ink = [&](WORD options, const GRECT* rect) {
        PatBlt(mem, 0, 0, 200, 40, WHITENESS);
        ExtTextOut(mem, 2, 10, options, rect, "ABCDEFG", 7, nullptr);
        std::vector<std::pair<int, int>> out;
        // Pixels are gathered row by row in a fixed order, so the lists can be compared directly,
        // the filtered one included.
        for (INT16 y = 0; y < 40; ++y)
            for (INT16 x = 0; x < 200; ++x)
                if (GetPixel(mem, x, y) == 0) out.emplace_back(x, y);
        return out;
    };
    const auto plain = ink(0, nullptr);
    ASSERT_FALSE(plain.empty());
    // The rectangle has the bitmap's full height, so only its right edge at x = 40 can cut the
    // text.
    const GRECT left{0, 0, 40, 40};
    std::vector<std::pair<int, int>> inside;
    for (const auto& p : plain)
        if (p.first < 40) inside.push_back(p);
    // Some ink must lie beyond the edge, or the clipping check would prove nothing.
    ASSERT_LT(inside.size(), plain.size());
    EXPECT_EQ(ink(ETO_CLIPPED, &left), inside);
    EXPECT_EQ(ink(ETO_CLIPPED, nullptr), plain);
    EXPECT_EQ(ink(ETO_OPAQUE, nullptr), plain);
}

TEST_F(FontRoad, EnumerationGivesTheDevicesFacesThenTheRegistrysOthers) {
    plant("C:\\WINDOWS\\SYSTEM\\TESTR.FON", kit::test::make_fon({kit::test::make_fnt(kit::test::FntSpec{})}));
    WriteProfileString("fonts", "Test Raster 10 (VGA res)", "TESTR.FON");
    // "Fixture Sans" is also an installed TrueType face. It must be listed once, as the device's,
    // and not again from the registry.
    rec::config().deviceFaces = {"Rec Device", "Fixture Sans"};
    HDC dc = open();
    struct Seen {
        std::vector<std::pair<std::string, WORD>> faces;
    } seen;
    // The lambda captures nothing, so it can serve as a plain callback; results go through the
    // data pointer. Returning 1 continues the enumeration.
    auto cb = [](const LOGFONT* lf, const TEXTMETRIC*, WORD type, void* data) -> INT16 {
        static_cast<Seen*>(data)->faces.push_back({lf->lfFaceName, type});
        return 1;
    };
    EXPECT_EQ(EnumFonts(dc, nullptr, cb, &seen), 1);
    const std::vector<std::pair<std::string, WORD>> want = {
        {"Rec Device", DEVICE_FONTTYPE}, {"Fixture Sans", DEVICE_FONTTYPE}, {"Test Raster", RASTER_FONTTYPE}};
    EXPECT_EQ(seen.faces, want);
    seen.faces.clear();
    // With the device's faces gone, the same name now comes from the registry and is reported as
    // TrueType.
    rec::config().deviceFaces.clear();
    EXPECT_EQ(EnumFonts(dc, "Fixture Sans", cb, &seen), 1);
    ASSERT_EQ(seen.faces.size(), 1u);
    EXPECT_EQ(seen.faces[0].second, TRUETYPE_FONTTYPE);
    // A callback that stops ends the enumeration with 0.
    auto stop = [](const LOGFONT*, const TEXTMETRIC*, WORD, void*) -> INT16 { return 0; };
    EXPECT_EQ(EnumFonts(dc, nullptr, stop, nullptr), 0);
    DeleteDC(dc);
}

TEST_F(FontRoad, DeviceFontTextIsShownOnceInTheTextPassWithTheDriversWidths) {
    rec::config().deviceFont = true;
    HDC dc = open();
    struct Seen {
        std::vector<gdi::TextCall> calls;
    } seen;
    const gdi::TextObserver obs{[](void* ctx, const gdi::TextCall& t) { static_cast<Seen*>(ctx)->calls.push_back(t); },
                                &seen};
    gdi::set_text_observer(dc, &obs);
    DOCINFO di{sizeof(DOCINFO), "doc", nullptr};
    StartDoc(dc, &di);
    StartPage(dc);
    LOGFONT lf{};
    lf.lfHeight = -50;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextCharacterExtra(dc, 3);
    // These differ from the driver's own widths of 26, 20 and 21 ('a' % 7 is 6, 'b' % 7 is 0, 'c'
    // % 7 is 1), so the two lists cannot be mixed up unnoticed.
    const INT16 dx[3] = {30, 31, 32};
    ExtTextOut(dc, 10, 40, 0, nullptr, "abc", 3, dx);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(seen.calls.size(), 1u) << "once, in the text-only pass";
    const gdi::TextCall& t = seen.calls[0];
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 40);
    EXPECT_EQ(t.text, "abc");
    EXPECT_EQ(t.app_widths, (std::vector<INT16>{30, 31, 32}));
    EXPECT_EQ(t.dm.CharacterExtra, 3);
    // The driver's widths without the overhang of simulated bold.
    EXPECT_EQ(t.widths, (std::vector<INT16>{20 + 'a' % 7, 20 + 'b' % 7, 20 + 'c' % 7}));
    // The size is checked first because the next line reads the face name at byte 76 of the block.
    ASSERT_EQ(t.font.size(), rec::kFontSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.font.data()) + 76, "Arvel");
    // The logical font keeps the name the program asked for, while the realized one carries the
    // driver's.
    EXPECT_EQ(std::string(t.lf.lfFaceName), "Arial");
    // GDI's questions go to the driver's font too.
    char face[40];
    GetTextFace(dc, sizeof face, face);
    EXPECT_STREQ(face, "Arvel");
    INT16 w[2];
    ASSERT_TRUE(GetCharWidth(dc, 'a', 'b', w));
    // Here the overhang of 2 is included: 26 + 2 = 28 for 'a', unlike the 26 the observer was
    // given.
    EXPECT_EQ(w[0], 20 + 'a' % 7 + 2);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Bit 08h marks a device font.
    EXPECT_EQ(tm.tmPitchAndFamily & 0x08, 0x08);
    EXPECT_EQ(+tm.tmOverhang, 2);
    SelectObject(dc, old);
    EndDoc(dc);
    DeleteDC(dc);
    DeleteObject(f);
}

}  // namespace
