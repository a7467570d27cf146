// EXTTEXTOUT for printer fonts on a recording sink: the page's text-only
// pass of a device context, one table of strings and the bytes they must
// give (clip cuts, directions, the secondary font after SETCHARSET, bold
// passes, justification from the draw mode and from SETALLJUSTVALUES,
// translation with overstrike, rules), and hostile input that must neither
// wrap a command nor read outside a buffer. The opaque box of the graphics
// bands and the HP-GL/2 labels run on realized fonts (realized_text_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/core/control.h"
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/colormap.h"
#include "host/reader/job.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/driver_core/sink.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

using win::GRECT;
using win::INT16;

const std::string E = "\x1b";
constexpr int kAscent = 40, kCell = 50, kPitch = 30;

// A fixed-pitch device font of 30-dot characters, 50 high, ascent 40.
PhysicalFont MakeFont(std::int16_t kind = 17, bool scalable = false) {
    PhysicalFont f{};
    f.info.dfType = kFontTypeDevice;
    f.info.dfVertRes = f.info.dfHorizRes = 300;
    f.info.dfAscent = kAscent;
    f.info.dfWeight = 400;
    f.info.dfPixWidth = kPitch;
    f.info.dfPixHeight = kCell;
    f.info.dfAvgWidth = kPitch;
    f.info.dfMaxWidth = kPitch;
    f.info.dfFirstChar = 32;
    f.info.dfLastChar = 255;
    f.info.dfDefaultChar = 0;
    f.info.dfBreakChar = 0;
    f.iFontEntry = 0;
    f.wSymbolSetKind = kind;
    f.fScalable = scalable ? 1 : 0;
    f.wCellHeight = kCell;
    f.wUnderlinePos = 45;
    f.wUnderlineWidth = 3;
    f.wStrikeOutPos = 25;
    f.wStrikeOutWidth = 2;
    return f;
}

class TextCore : public kit::test::WindowsTest {
public:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
        driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        ASSERT_GE(driver_, 32);
        savedInstance_ = gModule.startup.gInstance;
        gModule.startup.gInstance = driver_;
        test::InstallSink();
        Fresh();
    }
    void TearDown() override {
        ResetStreamHooks();
        if (summary) win::GlobalFree(summary);
        gModule.startup.gInstance = savedInstance_;
        if (pdev && pdev->owned.hTextWidths) win::GlobalFree(pdev->owned.hTextWidths);
        if (driver_ >= 32) win::FreeLibrary(driver_);
        WindowsTest::TearDown();
    }
    // A device in its page's text-only pass, as the page start leaves it.
    void Fresh(bool colour = false, WORD resolution = 300) {
        if (pdev && pdev->owned.hTextWidths) win::GlobalFree(pdev->owned.hTextWidths);
        if (summary) win::GlobalFree(summary);
        summary = 0;
        pdev = test::NewDevice();
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->mode.wResolution = resolution;
        pdev->colorState.wColor = colour ? 2 : 0;
        pdev->rcPaper.cxPrintable = 2400;
        pdev->rcPaper.cyPrintable = 3200;
        pdev->band.cBands = 3;
        pdev->band.wBandIndex = 4;
        pdev->page.wWhiteTextThreshold = 255;
        pdev->page.bDeviceFonts = 1;
        pdev->text.wCurFont = -1;
        pdev->text.wLastRop = -1;
        pdev->text.wCurTrueTypeId = -1;
        pdev->hpgl.wLabelDirSent = -1;
        test::TheSink().spoolWrites.clear();
    }
    std::string Out() { return test::Spooled() + test::Buffered(*pdev); }
    DWORD Text(INT16 x, INT16 y, const std::string& s, const GRECT* clip = nullptr, INT16* widths = nullptr,
               GRECT* opaque = nullptr, WORD options = 0) {
        return EXTTEXTOUT(pdev, x, y, const_cast<GRECT*>(clip), s.data(), static_cast<INT16>(s.size()), &font, &dm,
                          &xf, widths, opaque, options);
    }
    // What MoveCursor sends from the cursor cache (x, y) for the point.
    static std::string Cursor(std::int16_t x, std::int16_t y, std::int16_t cacheX = -1, std::int16_t cacheY = -1) {
        return test::CursorBytes(x, y, cacheX, cacheY);
    }
    // A font summary of one soft font with a download file and no
    // characters in the printer yet.
    void SoftFontSummary() {
        const DWORD size = sizeof(FontSummaryHeader) + sizeof(FontEntry) + 16;
        summary = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, size);
        auto* b = static_cast<BYTE*>(win::GlobalLock(summary));
        auto* h = reinterpret_cast<FontSummaryHeader*>(b);
        h->nFonts = 1;
        FontEntry e{};
        e.iResidentPfm = -1;
        e.iSoftFontKey = 3;
        e.offFace = e.offSelect = 0xFFFF;
        e.offPfmDir = e.offDownloadDir = e.offPfmName = -1;
        e.offDownloadName = 0;
        e.iLruAge = -1;
        std::memcpy(b + sizeof(FontSummaryHeader), &e, sizeof e);
        win::GlobalUnlock(summary);
        pdev->owned.hFontSummary = summary;
    }
    static std::string Move(int n) { return E + "&a" + (n >= 0 ? "+" : "") + std::to_string(n) + "H"; }

    win::HINSTANCE driver_ = 0, savedInstance_ = 0;
    PDEVICE* pdev = nullptr;
    const GRECT* clip = nullptr;
    std::vector<INT16> widths;
    GRECT below{0, 3000, 2400, 3200};
    win::HGLOBAL summary = 0;
    PhysicalFont font = MakeFont();
    win::DRAWMODE dm{};
    win::TEXTXFORM xf{};
};

// Every byte of the text-only pass for one string.
TEST_F(TextCore, GoldenStreams) {
    // The first string of a fresh page: the logical operation, the pattern
    // transparency of the colour, then the text.
    const std::string start = E + "*l252O" + E + "*v1O";
    const std::string at = Cursor(100, 200 + kAscent);
    struct Case {
        const char* name;
        std::string text;
        std::function<void(TextCore&)> setup;
        std::string bytes;
        DWORD extent;  // 0: not checked
    };
    const GRECT cutRight{0, 0, 175, 3000}, cutLeft{125, 0, 2400, 3000};
    const std::vector<Case> cases = {
        {"plain", "AB", nullptr, start + at + "AB", win::MAKELONG(60, kCell)},
        // C would end at 190, past the clip's right edge at 175.
        {"cut at the clip's right edge", "ABC", [&](TextCore& t) { t.clip = &cutRight; }, start + at + "AB",
         win::MAKELONG(90, kCell)},
        // A starts left of the clip: skipped, and its advance kept.
        {"skipped at the left", "ABC", [&](TextCore& t) { t.clip = &cutLeft; },
         start + Cursor(130, 200 + kAscent) + "BC", 0},
        {"900", "AB", [](TextCore& t) { t.xf.txfOrientation = 900; },
         start + Cursor(100 + kAscent, 200) + E + "&a90P" + "AB" + E + "&a0P", 0},
        {"1800", "AB", [](TextCore& t) { t.xf.txfOrientation = 1800; },
         start + Cursor(100, 200 - kAscent) + E + "&a180P" + "AB" + E + "&a0P", 0},
        {"2700", "AB", [](TextCore& t) { t.xf.txfOrientation = -900; },
         start + Cursor(100 - kAscent, 200) + E + "&a270P" + "AB" + E + "&a0P", 0},
        // After SETCHARSET the quotes come from the secondary font, each
        // wrapped on its own; the secondary is selected with the font.
        {"a after SETCHARSET", "\x93" "a\x94", [](TextCore& t) { t.pdev->text.bCharSetFlag = 1; },
         start + E + ")7J" + E + ")s1p4101T" + E + ")s12.00V" + at + "\x0E\xB0\x0F" "a" "\x0E\xB1\x0F", 0},
        // Overhang 2: the bold passes at x + 1 and x + 2, the main pass last.
        {"bold with overhang 2", "AB",
         [](TextCore& t) {
             t.xf.txfWeight = 700;
             t.xf.txfOverhang = 2;
         },
         start + Cursor(101, 240) + "AB" + Cursor(102, 240, 161, 240) + "AB" + Cursor(100, 240, 162, 240) + "AB",
         win::MAKELONG(62, kCell)},
        // BreakExtra 10 over 3 breaks with GDI's BreakErr 1: 4, 3, 3 dots,
        // sent in decipoints with the fraction carried: 48/5 -> 10 (-2),
        // 34/5 -> 7 (-1), 35/5 -> 7.
        {"breaks from the draw mode", "a b c d",
         [](TextCore& t) {
             t.dm.TBreakExtra = 10;
             t.dm.BreakExtra = 3;
             t.dm.BreakRem = 1;
             t.dm.BreakErr = 1;
             t.dm.BreakCount = 3;
         },
         start + at + "a " + Move(10) + "b " + Move(7) + "c " + Move(7) + "d", win::MAKELONG(7 * 30 + 10, kCell)},
        // SETALLJUSTVALUES' accumulator: 3, 4, 3 (36/5 -> 8 (-4), 44/5 -> 9 (-1), 35/5 -> 7).
        {"breaks after SETALLJUSTVALUES", "a b c d",
         [](TextCore& t) {
             InitJustifyStep(t.pdev->text.justifyBreak, 10, 3);
             InitJustifyStep(t.pdev->text.justifyChar, 0, 0);
             t.pdev->text.wJustifyMode = 1;
         },
         start + at + "a " + Move(8) + "b " + Move(9) + "c " + Move(7) + "d", 0},
        // The application's widths: A takes 40 dots, so B goes 10 further.
        {"application widths", "AB", [](TextCore& t) { t.widths = {40, 20}; },
         start + at + "A" + Move(24) + "B", win::MAKELONG(60, kCell)},
        // E8h in a Roman-8 (kind 1) and in a 7-bit (kind 4) font.
        {"e grave through table 2", "\xE8", [](TextCore& t) { t.font = MakeFont(1); }, start + at + "\xC9", 0},
        {"e grave through table 1", "\xE8", [](TextCore& t) { t.font = MakeFont(4); },
         start + at + "e" + E + "&f0S\x08`" + E + "&f1S", 0},
        {"E acute through table 1", "\xC9", [](TextCore& t) { t.font = MakeFont(4); },
         start + at + "E" + E + "&f0S\x08'" + E + "&f1S", 0},
        // A scalable Roman-8 font is not translated.
        {"scalable kind 1 untranslated", "\xE8", [](TextCore& t) { t.font = MakeFont(1, true); },
         start + at + "\xE8", 0},
        // Outside dfFirstChar..dfLastChar: the default character; 160 stays.
        {"default character", std::string("\x10", 1), nullptr, start + at + " ", 0},
        {"underline and strike-out", "AB",
         [](TextCore& t) {
             t.xf.txfUnderline = 1;
             t.xf.txfStrikeOut = 1;
         },
         start + at + "AB" + E + "&f0S" + E + "*p-60X" + E + "*p+5Y" + E + "*c60a3B" + E + "*c0P" + E + "&f1S" + E +
             "&f0S" + E + "*p-60X" + E + "*p-15Y" + E + "*c60a2B" + E + "*c0P" + E + "&f1S",
         0},
        // A raster page prints other directions unrotated from the start
        // point of the baseline: (x + 40 sin 45, y + 40 cos 45).
        {"450 on a raster page", "AB", [](TextCore& t) { t.xf.txfOrientation = 450; },
         start + Cursor(128, 228) + "AB", 0},
        // The baseline move for 30 degrees: 40 sin 30 = 20 across x, 40 cos
        // 30 = 35 down (the cosine would give 35 across and 20 down).
        {"300 on a raster page", "AB", [](TextCore& t) { t.xf.txfOrientation = 300; },
         start + Cursor(120, 235) + "AB", 0},
        {"grey text on a mono page", "AB", [](TextCore& t) { t.dm.LTextColor = 0x808080; },
         E + "*l252O" + E + "*v1O" + E + "*c50G" + E + "*v130T" + at + "AB", 0},
        // A soft font whose characters are not in the printer: the download
        // fails, and the text prints in the printer's Courier.
        {"fallback after a failed download", "AB",
         [](TextCore& t) {
             t.font.fSoftFont = 1;
             t.SoftFontSummary();
         },
         start + E + "(8U" + E + "(s3ts10hbP" + at + "AB", 0},
        {"nothing within the clip", "AB", [](TextCore& t) { t.clip = &t.below; }, E + "*l252O", 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        font = MakeFont();
        dm = {};
        dm.bkMode = 1;
        xf = {};
        clip = nullptr;
        widths.clear();
        if (c.setup) c.setup(*this);
        const DWORD r = Text(100, 200, c.text, clip, widths.empty() ? nullptr : widths.data());
        EXPECT_EQ(Out(), c.bytes);
        if (std::string(c.name).starts_with("fallback")) {
            EXPECT_EQ(pdev->text.bDownloadFailed, 1);
        }
        if (c.extent) {
            EXPECT_EQ(r, c.extent);
        }
    }
}

TEST_F(TextCore, CursorCacheAfterTheString) {
    struct Case {
        INT16 orientation;
        std::int16_t x, y;
    };
    const std::vector<Case> cases = {{0, 160, 240}, {900, 140, 140}, {1800, 40, 160}, {2700, 60, 260}};
    for (const Case& c : cases) {
        Fresh();
        dm = {};
        dm.bkMode = 1;
        xf = {};
        xf.txfOrientation = c.orientation;
        pdev->text.wMoveRemainder = -3;
        Text(100, 200, "AB");
        EXPECT_EQ(pdev->stream.xCursor, c.x) << c.orientation;
        EXPECT_EQ(pdev->stream.yCursor, c.y) << c.orientation;
        EXPECT_EQ(pdev->text.wMoveRemainder, 0);
    }
}

TEST_F(TextCore, OpaqueTextFillsItsBoxBeforeTheBoldPasses) {
    dm = {};
    dm.bkMode = 2;
    dm.LbkColor = 0xFFFFFF;
    xf.txfWeight = 700;
    xf.txfOverhang = 1;
    Text(100, 200, "AB");
    const std::string out = Out();
    const std::size_t fill = out.find(E + "*c61a50b1P");
    const std::size_t first = out.find("AB");
    ASSERT_NE(fill, std::string::npos) << out;
    EXPECT_LT(fill, first);
    EXPECT_NE(out.find("AB", first + 2), std::string::npos);
}

TEST_F(TextCore, MissingTranslationTableSendsNoCharacter) {
    gModule.startup.gInstance = 0;
    font = MakeFont(4);
    dm.bkMode = 1;
    EXPECT_EQ(Text(100, 200, "A\xE8"), 0x80000000u);
    EXPECT_EQ(Out(), E + "*l252O");
}

TEST_F(TextCore, ExtentQueryHandsBackTheJustification) {
    dm.TBreakExtra = 10;
    dm.BreakExtra = 3;
    dm.BreakRem = 1;
    dm.BreakErr = 1;
    dm.BreakCount = 3;
    // Two breaks: the error goes 1 -> 0 (+3: one dot more) -> 2.
    const std::string s = "a b c";
    const DWORD r = EXTTEXTOUT(pdev, 0, 0, nullptr, s.data(), static_cast<INT16>(-5), &font, &dm, &xf, nullptr,
                               nullptr, 0);
    EXPECT_EQ(win::LOWORD(r), 5 * 30 + 4 + 3);
    EXPECT_EQ(dm.BreakErr, 2);
    EXPECT_EQ(Out(), "");
    // A graphics band lays out without writing anything back.
    dm.BreakErr = 1;
    pdev->band.wBandIndex = 1;
    Text(0, 0, s);
    EXPECT_EQ(dm.BreakErr, 1);
}

TEST_F(TextCore, EachKindReadsItsTranslationTable) {
    struct Case {
        std::int16_t kind;
        BYTE c, code, over;
    };
    const std::vector<Case> cases = {
        {1, 0xC0, 0xA1, 0}, {1, 0xC1, 0xE0, 0},   {1, 0xE8, 0xC9, 0},   {1, 0x91, 0x60, 0},   {1, 0x92, 0x27, 0},
        {1, 0x85, 127, 0},  {4, 0xE8, 0x65, 0x60}, {4, 0xE9, 0x65, 0x27}, {4, 0xC7, 0x43, 0x2C}, {4, 0x91, 0x60, 0},
        {19, 0xE8, 0x65, 0xA9}, {18, 0xA0, 0xA0, 0}, {18, 0xFF, 0xFF, 0}, {18, 0x91, 127, 0}, {20, 0xC0, 127, 0},
        {25, 0xE8, 127, 0}, {0, 0xE8, 127, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int{c.c});
        TranslationTable t{};
        ASSERT_TRUE(LoadTranslationTable(driver_, &t, c.kind));
        EXPECT_EQ(t.pairs[c.c - 0x80][0], c.code);
        EXPECT_EQ(t.pairs[c.c - 0x80][1], c.over);
    }
    // A module without the tables (the language library has none).
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    const win::HINSTANCE lib = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL");
    ASSERT_GE(lib, 32);
    TranslationTable t{};
    EXPECT_FALSE(LoadTranslationTable(lib, &t, 1));
    win::FreeLibrary(lib);
}


// The stream as a page of a job, for the reader.
reader::JobResult ReadBack(const std::string& text, const PDEVICE* pdev) {
    // A page left in HP-GL/2 goes back to PCL before its end, as the page end does.
    const std::string back = pdev->stream.bCurLanguage == kLangHpgl2 ? "\x1B%0A" : "";
    const std::string job = "\x1B" "E\x1B&u300D\x1B&l0o2a4d1e42F" + text + back + "\x0C\x1B" "E";
    return reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
}

// Black, red, then black text on a colour page after a band's raster start
// (a new palette): each string prints in its own colour.
TEST_F(TextCore, ColourTextKeepsItsColourAfterTheRasterPalette) {
    Fresh(true);
    dm = {};
    dm.bkMode = 1;
    const std::string rasterStart = std::string("\x1B*v6W\0\x03\x08\x08\x08\x08", 11);
    PutBytes(pdev, rasterStart.data(), static_cast<WORD>(rasterStart.size()));
    const DWORD colours[3] = {0x000000, 0x0000FF, 0x000000};
    for (int i = 0; i < 3; ++i) {
        dm.LTextColor = colours[i];
        Text(static_cast<INT16>(100 + 200 * i), 200, "M");
    }
    const auto job = ReadBack(Out(), pdev);
    ASSERT_TRUE(job.ok) << job.error.message;
    ASSERT_EQ(job.pages.size(), 1u);
    const reader::Image& page = job.pages[0].raster;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PhysColor p = MapRgbToDevice(colours[i], kMapKeepBlack);
        const reader::Rgb want{static_cast<std::uint8_t>(p & 0xFF), static_cast<std::uint8_t>((p >> 8) & 0xFF),
                               static_cast<std::uint8_t>((p >> 16) & 0xFF)};
        std::size_t ink = 0, right = 0;
        for (int y = 150; y < 260; ++y)
            for (int x = 100 + 200 * i; x < 190 + 200 * i; ++x) {
                const reader::Rgb c = page.get(x, y);
                if (c == reader::kWhite) continue;
                ++ink;
                right += c == want;
            }
        EXPECT_GT(ink, 20u);
        EXPECT_EQ(right, ink);
    }
}

// Hostile strings, positions and rectangles: every stream reads back
// without an error, and no command carries a wrapped number.
TEST_F(TextCore, BadInputNeverWrapsOrReadsOutside) {
    struct Case {
        INT16 x, y;
        GRECT clip, opaque;
        WORD options;
        INT16 count;
    };
    const std::vector<Case> cases = {
        {32767, 32767, {0, 0, 2400, 3200}, {0, 0, 0, 0}, 0, 5},
        {-32768, -32768, {-32768, -32768, 32767, 32767}, {-32768, -32768, 32767, 32767}, 6, 5},
        {100, 100, {500, 500, 10, 10}, {500, 500, 10, 10}, 6, 3},  // inverted
        {32000, 100, {0, 0, 32767, 3200}, {0, 0, 0, 0}, 0, 200},
        {100, 100, {0, 0, 2400, 3200}, {0, 0, 0, 0}, 0, 0},
        {100, 100, {0, 0, 2400, 3200}, {0, 0, 0, 0}, 0, 1},
    };
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    std::vector<INT16> extreme(256);
    for (std::size_t i = 0; i < extreme.size(); ++i) extreme[i] = i % 2 ? 32767 : -32768;
    for (const std::int16_t kind : {std::int16_t{1}, std::int16_t{4}, std::int16_t{16}, std::int16_t{17},
                                    std::int16_t{18}, std::int16_t{19}, std::int16_t{20}}) {
        for (const Case& c : cases) {
            for (const bool appWidths : {false, true}) {
                Fresh();
                font = MakeFont(kind);
                font.fPcmFlag20 = 1;
                pdev->text.bCharSetFlag = 1;
                dm = {};
                dm.bkMode = 2;
                xf = {};
                xf.txfUnderline = 1;
                GRECT clip = c.clip, opaque = c.opaque;
                const INT16 n = std::min<INT16>(c.count, 256);
                EXTTEXTOUT(pdev, c.x, c.y, &clip, all.data(), n, &font, &dm, &xf, appWidths ? extreme.data() : nullptr,
                           &opaque, c.options);
                const auto job = ReadBack(Out(), pdev);
                EXPECT_TRUE(job.ok) << kind << " " << c.x << " " << job.error.message;
            }
        }
    }
    // The counts of an extent query.
    for (const INT16 n : {INT16{-1}, INT16{-32768}}) {
        Fresh();
        std::string big(32768, 'A');
        EXPECT_NE(EXTTEXTOUT(pdev, 0, 0, nullptr, big.data(), n, &font, &dm, &xf, nullptr, nullptr, 0), 0x80000000u);
    }
    Fresh();
    std::string big(32767, 'A');
    EXTTEXTOUT(pdev, 0, 0, nullptr, big.data(), 32767, &font, &dm, &xf, nullptr, nullptr, 0);
    EXPECT_TRUE(ReadBack(Out(), pdev).ok);
}

TEST_F(TextCore, SeededStringsReadBackWithoutError) {
    std::mt19937 rng(20261227);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        Fresh(pick(0, 1) == 1, pick(0, 1) ? 600 : 300);
        pdev->page.bHpgl2 = static_cast<BYTE>(pick(0, 4) == 0);
        if (pdev->page.bHpgl2) pdev->band.wBandIndex = pdev->band.cBands = 2;
        static constexpr std::int16_t kKinds[] = {1, 4, 16, 17, 18, 19, 20};
        font = MakeFont(kKinds[pick(0, 6)], pick(0, 1) == 1);
        font.fPcmFlag10 = static_cast<std::int16_t>(pick(0, 1));
        pdev->text.bCharSetFlag = static_cast<BYTE>(pick(0, 1));
        dm = {};
        dm.bkMode = static_cast<INT16>(pick(1, 2));
        dm.LTextColor = static_cast<DWORD>(pick(0, 0xFFFFFF));
        dm.TBreakExtra = static_cast<INT16>(pick(-50, 50));
        dm.BreakExtra = static_cast<INT16>(pick(-10, 10));
        dm.BreakRem = static_cast<INT16>(pick(0, 5));
        dm.BreakErr = static_cast<INT16>(pick(-5, 5));
        dm.BreakCount = static_cast<INT16>(pick(0, 6));
        dm.CharacterExtra = static_cast<INT16>(pick(-5, 5));
        xf = {};
        static constexpr INT16 kDirections[] = {0, 900, 1800, 2700, 450, 3599, -900, 300};
        xf.txfOrientation = kDirections[pick(0, 7)];
        xf.txfWeight = static_cast<INT16>(pick(0, 1) ? 700 : 400);
        xf.txfOverhang = static_cast<INT16>(pick(0, 3));
        xf.txfUnderline = static_cast<BYTE>(pick(0, 1));
        const int n = pick(0, 40);
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(pick(0, 255)));
        std::vector<INT16> w(static_cast<std::size_t>(n));
        for (auto& v : w) v = static_cast<INT16>(pick(-100, 100));
        GRECT clip{static_cast<INT16>(pick(-100, 2400)), static_cast<INT16>(pick(-100, 3200)),
                   static_cast<INT16>(pick(-100, 2600)), static_cast<INT16>(pick(-100, 3400))};
        GRECT opaque{static_cast<INT16>(pick(-100, 2400)), static_cast<INT16>(pick(-100, 3200)),
                     static_cast<INT16>(pick(-100, 2600)), static_cast<INT16>(pick(-100, 3400))};
        const WORD options = static_cast<WORD>(pick(0, 6) & 6);
        EXTTEXTOUT(pdev, static_cast<INT16>(pick(-200, 2600)), static_cast<INT16>(pick(-200, 3400)),
                   pick(0, 3) ? &clip : nullptr, s.data(), static_cast<INT16>(n), &font, &dm, &xf,
                   pick(0, 1) ? w.data() : nullptr, pick(0, 1) ? &opaque : nullptr, options);
        const auto job = ReadBack(Out(), pdev);
        EXPECT_TRUE(job.ok) << "round " << round << ": " << job.error.message;
    }
}

}  // namespace
}  // namespace morvexa
