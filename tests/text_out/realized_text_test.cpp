// EXTTEXTOUT on a context made by ENABLE with fonts its REALIZEOBJECT
// realized from the kit's tree: the resident faces of the driver and the
// soft and cartridge fonts installed for the port (a Roman-8 font, a 7-bit
// one, a cartridge font of kind 18 and a kind-20 font). The expected bytes
// are worked out from the realized font's own metrics (ascent, widths, cell
// height), so the table checks the text engine against the fonts it really
// meets, selection strings with their #HEIGHT and #PITCH fields included.
// Whole pages, band by band, read back: opaque text on a mono page and
// labels at 45 degrees on an HP-GL/2 page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/ttdownload.h"
#include "host/fonts/tree_fonts.h"
#include "platform/gdi/engine.h"
#include "driver/core/stream.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/physobj.h"
#include "host/printkit/printkit.h"
#include "host/reader/job.h"
#include "host/reader/pcl_fonts.h"
#include "platform/kernel/memory.h"
#include "tests/driver_core/sink.h"
#include "tests/driver_job/fixture.h"
#include "tests/support/fontmetrics_files.h"
#include "host/reader/tokens.h"

namespace morvexa::test {
namespace {

using win::INT16;

const std::string E = "\x1b";

// A PFM of a fixed-size font of the port (no download file: a font that
// stays in the printer), its kind in DRIVERINFO's symbol set and its
// selection string there.
std::string FixedPfm(const std::string& face, int kind, const std::string& select, bool etm = true,
                     int transFlags = 0) {
    kit::test::PfmSpec spec;
    spec.face = face;
    spec.header = {{"dfPixHeight", 50}, {"dfAscent", 40}, {"dfPixWidth", 30}, {"dfAvgWidth", 30},
                   {"dfMaxWidth", 30},  {"dfFirstChar", 32}, {"dfLastChar", 255},
                   {"dfPitchAndFamily", 0x30}};
    if (etm) spec.etm = kit::test::FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 1}};
    spec.driver_info = kit::test::FieldValues{{"epSymbolSet", kind}, {"epTransLast", transFlags}};
    spec.select = select;
    return kit::test::build_pfm(spec);
}

class RealizedText : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        gModule.startup.gInstance = driver_;
        // The port's own fonts, as the font installer leaves them.
        plant("C:\\PCLFONTS\\ROMAN8.PFM", FixedPfm("Roman Eight", 1, E + "(8U" + E + "(s0p10h12v0s0b3T"));
        plant("C:\\PCLFONTS\\SEVEN.PFM", FixedPfm("Seven Bit", 4, E + "(0U" + E + "(s0p10h12v0s0b3T"));
        plant("C:\\PCLFONTS\\K20.PFM", FixedPfm("Kind Twenty", 20, E + "(10U" + E + "(s0p10h12v0s0b3T"));
        // A soft font whose download file has gone missing.
        plant("C:\\PCLFONTS\\GONE.PFM", FixedPfm("Gone Soft", 1, ""));
        kit::test::PcmSpec pcm;
        pcm.pfms = {FixedPfm("Cart Eighteen", 18, E + "(8M" + E + "(s0p10h12v0s0b5T", false, 0x20)};
        plant("C:\\PCLFONTS\\CART.PCM", kit::test::build_pcm(pcm));
        const std::string win = file_exists("C:\\WINDOWS\\WIN.INI") ? read_file("C:\\WINDOWS\\WIN.INI") : "";
        plant("C:\\WINDOWS\\WIN.INI",
              win + kit::test::ini_section("MORVEXA,LPT1", {{"SoftFonts", "4"},
                                                            {"SoftFont1", "C:\\PCLFONTS\\ROMAN8.PFM"},
                                                            {"SoftFont2", "C:\\PCLFONTS\\SEVEN.PFM"},
                                                            {"SoftFont3", "C:\\PCLFONTS\\K20.PFM"},
                                                            {"SoftFont5", "C:\\PCLFONTS\\GONE.PFM,C:\\PCLFONTS\\GONE.SFP"},
                                                            {"Cartridge4", "C:\\PCLFONTS\\CART.PCM"}}) +
                  kit::test::ini_section(std::string(kDevice) + ",LPT1", {{"CartCount", "1"}, {"CartSlot1", "4"}}));
        PrivateDevMode dm300 = Settings();
        dm300.wBaseQuality = -1;  // draft: 300 dpi
        dc = Create("LPT1:", &dm300);
        ASSERT_NE(dc, nullptr);
        ASSERT_EQ(dc->pdev()->mode.wResolution, 300);
        pdev = dc->pdev();
    }
    void TearDown() override {
        ResetStreamHooks();
        for (win::HGLOBAL h : blocks) win::GlobalFree(h);
        Delete(dc);
        DriverTest::TearDown();
    }
    // The page's text-only pass of a fresh page on the recording sink.
    void FreshPage() {
        InstallSink();
        pdev->stream.hJob = 7;
        pdev->stream.wOutStatus = 1;
        pdev->stream.cbOutBuf = 0;
        pdev->stream.xCursor = pdev->stream.yCursor = -1;
        pdev->stream.bPclState = 0;
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->band.wBandIndex = static_cast<WORD>(pdev->band.cBands + 1);
        pdev->text.wCurFont = -1;
        pdev->text.wCurFontSize = 0;
        pdev->text.wLastRop = -1;
        pdev->text.wCurTrueTypeId = -1;
        pdev->text.wMoveRemainder = 0;
        pdev->text.bCharSetFlag = 0;
        pdev->text.wJustifyMode = 0;
        pdev->hpgl.bLastGrey = 0;
        pdev->hpgl.bColorDirty = 0;
    }
    std::string Out() { return Spooled() + Buffered(*pdev); }
    // A context of its own for whole pages, 300 dpi monochrome, raster or
    // HP-GL/2: Realize and Text use it until Drop gives it back.
    std::unique_ptr<Dc> Mono300(bool hpgl2) {
        PrivateDevMode settings = Settings();
        settings.wBaseQuality = -1;
        settings.dmColor = 1;
        settings.bHpgl2 = hpgl2 ? 1 : 0;
        std::unique_ptr<Dc> d = Create("LPT1:", &settings);
        if (d) pdev = d->pdev();
        return d;
    }
    void Drop(std::unique_ptr<Dc>& d) {
        pdev = dc->pdev();
        Delete(d);
    }
    // REALIZEOBJECT(font) as GDI runs it: the size, a global block, the call.
    const PhysicalFont* Realize(const char* face, int height, int weight = 400, int pitch = 0, bool italic = false) {
        win::LOGFONT lf{};
        lf.lfItalic = italic ? 1 : 0;
        lf.lfHeight = static_cast<INT16>(height);
        lf.lfWeight = static_cast<INT16>(weight);
        lf.lfPitchAndFamily = static_cast<win::BYTE>(pitch);
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
        xf = {};
        const DWORD size = REALIZEOBJECT(pdev, win::OBJ_FONT, &lf, nullptr, &xf);
        if (size == 0) return nullptr;
        const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, size);
        blocks.push_back(h);
        void* p = win::GlobalLock(h);
        if (REALIZEOBJECT(pdev, win::OBJ_FONT, &lf, p, &xf) == 0) return nullptr;
        return static_cast<const PhysicalFont*>(p);
    }
    DWORD Text(const PhysicalFont* f, INT16 x, INT16 y, const std::string& s, const win::GRECT* clip = nullptr) {
        return EXTTEXTOUT(pdev, x, y, const_cast<win::GRECT*>(clip), s.data(), static_cast<INT16>(s.size()),
                          const_cast<PhysicalFont*>(f), &dm, &xf, nullptr, nullptr, 0);
    }
    // GETCHARWIDTH of one character: the advance the printer gives it.
    std::int16_t Width(const PhysicalFont* f, unsigned char c) {
        INT16 w = 0;
        EXPECT_EQ(GETCHARWIDTH(pdev, &w, c, c, const_cast<PhysicalFont*>(f), &dm, &xf), 1);
        return w;
    }
    static std::string Cursor(std::int16_t x, std::int16_t y, std::int16_t cacheX = -1, std::int16_t cacheY = -1) {
        return CursorBytes(x, y, cacheX, cacheY);
    }
    static std::string Move(int n) { return n == 0 ? "" : E + "&a" + (n > 0 ? "+" : "") + std::to_string(n) + "H"; }
    bool ReadsBack() {
        const std::string job = "\x1B" "E\x1B&u300D\x1B&l0o2a4d1e42F" + Out() + "\x0C\x1B" "E";
        const auto span = reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size());
        const auto r = reader::read_job(span);
        EXPECT_TRUE(r.ok) << r.error.message;
        EXPECT_TRUE(reader::pclfonts::check_fonts(span).empty());
        return r.ok;
    }

    std::unique_ptr<Dc> dc;
    PDEVICE* pdev = nullptr;
    win::DRAWMODE dm{};
    win::TEXTXFORM xf{};
    const win::GRECT* clip = nullptr;
    std::vector<win::HGLOBAL> blocks;
};

TEST_F(RealizedText, TheFontsComeFromTheTree) {
    struct Case {
        const char* face;
        int height;
        std::int16_t kind, scalable, soft, pcm20;
    };
    // Arvel: a scalable resident face of Windows Latin 1 (kind 20);
    // Typewrite: a fixed-pitch scalable one; then the port's fonts by their
    // DRIVERINFO.
    const std::vector<Case> cases = {
        {"Arvel", -50, 20, 1, 0, 0},      {"Typewrite", -42, 20, 1, 0, 0}, {"Roman Eight", 50, 1, 0, 1, 0},
        {"Seven Bit", 50, 4, 0, 1, 0},   {"Cart Eighteen", 50, 18, 0, 1, 1}, {"Kind Twenty", 50, 20, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const PhysicalFont* f = Realize(c.face, c.height);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->info.dfType, kFontTypeDevice);
        EXPECT_STREQ(reinterpret_cast<const char*>(f) + (f->info.dfFace & 0xFFFF), c.face);
        EXPECT_EQ(f->wSymbolSetKind, c.kind);
        EXPECT_EQ(f->fScalable, c.scalable);
        EXPECT_EQ(f->fSoftFont, c.soft);
        EXPECT_EQ(f->fPcmFlag20, c.pcm20);
    }
}

// Every byte of the text-only pass for one string in a realized font.
TEST_F(RealizedText, GoldenStreams) {
    const PhysicalFont* arvel = Realize("Arvel", -50);
    const PhysicalFont* mono = Realize("Typewrite", -42);
    const PhysicalFont* roman8 = Realize("Roman Eight", 50);
    const PhysicalFont* seven = Realize("Seven Bit", 50);
    const PhysicalFont* cart = Realize("Cart Eighteen", 50);
    const PhysicalFont* gone = Realize("Gone Soft", 50);
    ASSERT_TRUE(arvel && mono && roman8 && seven && cart && gone);
    const int asc = arvel->info.dfAscent;
    // The scalable face at 50 dots (12 points at 300 dpi), its #HEIGHT field
    // filled; Typewrite's #PITCH is 300 x 100 / dfAvgWidth characters per inch.
    ASSERT_EQ(arvel->wCellHeight, 50);
    const std::string arvelSelect = E + "(19U" + E + "(s16602t0b0s12.00v1P";
    const int pitch100 = 300 * 100 / mono->info.dfAvgWidth;
    char pitch[16];
    std::snprintf(pitch, sizeof pitch, "%d.%02d", pitch100 / 100, pitch100 % 100);
    const std::string monoSelect = E + "(19U" + E + "(s4099t0b0s" + pitch + "h0P";
    const std::string roman8Select = E + "(8U" + E + "(s0p10h12v0s0b3T";
    const std::string at8 = Cursor(100, static_cast<std::int16_t>(200 + roman8->info.dfAscent));
    const std::string start = E + "*l252O" + E + "*v1O";
    const std::int16_t wA = Width(arvel, 'A'), wB = Width(arvel, 'B'), wC = Width(arvel, 'C');
    ASSERT_GT(wA, 0);
    const win::GRECT cut{0, 0, static_cast<INT16>(100 + wA + wB + wC - 1), 3000};  // C ends one dot past
    struct Case {
        const char* name;
        const PhysicalFont* font;
        std::string text;
        std::function<void()> setup;
        std::string bytes;
    };
    const std::string at = Cursor(100, static_cast<std::int16_t>(200 + asc));
    // The fraction of relative moves carries (fifths of a decipoint): 12 a dot at 300 dpi.
    auto moves = [](std::initializer_list<int> dots) {
        std::vector<std::string> out;
        int rem = 0;
        for (const int d : dots) {
            const int v = d * 12 + rem;
            const int n = v > 0 ? (v + 4) / 5 : v / 5;
            rem = v - 5 * n;
            out.push_back(Move(n));
        }
        return out;
    };
    const auto draw = moves({4, 3, 3});
    const auto all = moves({3, 4, 3});
    const std::vector<Case> cases = {
        {"plain", arvel, "AB", nullptr, start + arvelSelect + at + "AB"},
        {"cut at the clip's right edge", arvel, "ABC", [&] { clip = &cut; }, start + arvelSelect + at + "AB"},
        {"900", arvel, "AB", [&] { xf.txfOrientation = 900; },
         start + arvelSelect + Cursor(static_cast<std::int16_t>(100 + asc), 200) + E + "&a90P" + "AB" + E + "&a0P"},
        // After SETCHARSET the quotes of an ANSI font that is not Windows
        // Latin 1 itself come from the secondary font, each wrapped on its
        // own; the secondary (a soft font of fixed pitch) follows the primary.
        {"a after SETCHARSET", roman8, "\x93" "a\x94",
         [&] {
             std::int16_t on = 1;
             dc->Escape(win::SETCHARSET, &on);
         },
         start + roman8Select + E + ")8U" + E + ")s0p10h12v0s0b3T" + E + ")7J" + E + ")s1p4101T" + E + ")s12.00V" + at8 +
             "\x0E\xB0\x0F" "a" "\x0E\xB1\x0F"},
        {"bold with overhang 2", arvel, "AB",
         [&] {
             xf.txfWeight = 700;
             xf.txfOverhang = 2;
         },
         start + arvelSelect + Cursor(101, static_cast<std::int16_t>(200 + asc)) + "AB" +
             Cursor(102, static_cast<std::int16_t>(200 + asc), static_cast<std::int16_t>(101 + wA + wB),
                    static_cast<std::int16_t>(200 + asc)) +
             "AB" +
             Cursor(100, static_cast<std::int16_t>(200 + asc), static_cast<std::int16_t>(102 + wA + wB),
                    static_cast<std::int16_t>(200 + asc)) +
             "AB"},
        // BreakExtra 10 over 3 breaks with GDI's BreakErr 1: 4, 3 and 3 dots.
        {"breaks from the draw mode", arvel, "a b c d",
         [&] {
             dm.TBreakExtra = 10;
             dm.BreakExtra = 3;
             dm.BreakRem = 1;
             dm.BreakErr = 1;
             dm.BreakCount = 3;
         },
         start + arvelSelect + at + "a " + draw[0] + "b " + draw[1] + "c " + draw[2] + "d"},
        // SETALLJUSTVALUES: its own accumulator gives 3, 4 and 3.
        {"breaks after SETALLJUSTVALUES", arvel, "a b c d",
         [&] {
             ALLJUSTVALUES v{0, 0, 10, 3};
             EXTTEXTDATA d{sizeof(EXTTEXTDATA), &v, arvel, &xf, &dm};
             dc->Escape(win::SETALLJUSTVALUES, &d);
         },
         start + arvelSelect + at + "a " + all[0] + "b " + all[1] + "c " + all[2] + "d"},
        {"fixed pitch", mono, "AB", nullptr, start + monoSelect + Cursor(100, static_cast<std::int16_t>(200 + mono->info.dfAscent)) + "AB"},
        // É (C9h) through table 2 as Roman-8's code; through table 1 as E with the accent struck over.
        {"E acute through table 2", roman8, "\xC9", nullptr,
         start + roman8Select + at8 + "\xDC"},
        {"E acute through table 1", seven, "\xC9", nullptr,
         start + E + "(0U" + E + "(s0p10h12v0s0b3T" + Cursor(100, static_cast<std::int16_t>(200 + seven->info.dfAscent)) +
             "E" + E + "&f0S\x08'" + E + "&f1S"},
        // A cartridge font of kind 18 prints the single quotes through the
        // secondary font, each wrapped on its own.
        {"quotes of a kind-18 cartridge font", cart, "\x91x\x92", nullptr,
         start + E + "(8M" + E + "(s0p10h12v0s0b5T" + Cursor(100, static_cast<std::int16_t>(200 + cart->info.dfAscent)) +
             "\x0E\x91\x0F" "x" "\x0E\x92\x0F"},
        // The font's ID goes out, the file does not open: the text prints in
        // the printer's Courier.
        {"fallback after a failed download", gone, "AB", nullptr,
         start + E + "*c5D" + E + "(8U" + E + "(s3ts10hbP" + Cursor(100, static_cast<std::int16_t>(200 + gone->info.dfAscent)) + "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshPage();
        dm = {};
        dm.bkMode = 1;
        xf = {};
        clip = nullptr;
        if (c.setup) c.setup();
        Text(c.font, 100, 200, c.text, clip);
        EXPECT_EQ(Out(), c.bytes);
        ReadsBack();
    }
    // The cursor cache after 900 keeps the end position in y.
    FreshPage();
    dm = {};
    dm.bkMode = 1;
    xf = {};
    xf.txfOrientation = 900;
    Text(arvel, 100, 200, "AB");
    EXPECT_EQ(pdev->stream.yCursor, 200 - wA - wB);
}

// Opaque text on a mono page, band by band as GDI prints it: each graphics
// band gets the text's cell box (the realized face's widths by its cell
// height) painted in the background colour and no byte of output; the text
// itself goes out in the text-only pass. Read back, the page holds one black
// box of exactly that size, with the two characters drawn inside it.
TEST_F(RealizedText, OpaqueTextPaintsOnlyItsBoxIntoTheGraphicsBands) {
    std::unique_ptr<Dc> mono = Mono300(false);
    ASSERT_NE(mono, nullptr);
    PDEVICE* const page = pdev;
    ASSERT_EQ(page->page.bHpgl2, 0);
    const PhysicalFont* arvel = Realize("Arvel", -50);
    ASSERT_NE(arvel, nullptr);
    const int width = Width(arvel, 'A') + Width(arvel, 'B'), height = arvel->wCellHeight;
    constexpr int kX = 100, kY = 200;
    char doc[] = "opaque";
    ASSERT_GT(mono->Escape(win::STARTDOC, doc), 0);
    int graphicsBands = 0, boxBands = 0;
    std::size_t textPassBytes = 0;
    const std::int16_t r = PrintBands(*mono, [&](int band) {
        dm = {};
        dm.bkMode = win::OPAQUE;  // black on black
        xf = {};
        const std::size_t before = page->stream.cbOutBuf;
        const DWORD extent = Text(arvel, kX, kY, "AB");
        EXPECT_EQ(extent, win::MAKELONG(width, height)) << band;
        if (band > page->band.cBands) {
            textPassBytes = page->stream.cbOutBuf - before;
            return;
        }
        ++graphicsBands;
        EXPECT_EQ(page->stream.cbOutBuf, before) << "band " << band;
        const BandBitmap& bm = page->band.bmBand;
        ASSERT_EQ(bm.bmBitsPixel, 1);
        bool any = false;
        for (int y = 0; y < bm.bmHeight; ++y) {
            const BYTE* row = BandRowPtr(bm, 0, y);
            const int py = y + page->band.yBandOrigin;
            for (int x = 0; x < bm.bmWidth; ++x) {
                const int px = x + page->band.xBandOrigin;
                const bool ink = (row[x / 8] & (0x80 >> (x % 8))) == 0;
                const bool inBox = px >= kX && px < kX + width && py >= kY && py < kY + height;
                if (ink != inBox) {
                    ADD_FAILURE() << "band " << band << " pixel " << px << "," << py << (ink ? " inked" : " blank");
                    return;
                }
                any = any || ink;
            }
        }
        boxBands += any;
    });
    EXPECT_EQ(r, 1);
    EXPECT_GE(graphicsBands, 1);
    EXPECT_GE(boxBands, 1);
    EXPECT_GT(textPassBytes, 0u);
    ASSERT_EQ(mono->Escape(win::ENDDOC), 1);
    const std::string job = LastJob();
    EXPECT_NE(job.find("AB"), std::string::npos);
    const auto read = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
    ASSERT_TRUE(read.ok) << read.error.message;
    ASSERT_EQ(read.pages.size(), 1u);
    const reader::Image& img = read.pages[0].raster;
    long x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    std::size_t ink = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (!img.white_at(x, y)) {
                ++ink;
                x0 = std::min<long>(x0, x), y0 = std::min<long>(y0, y);
                x1 = std::max<long>(x1, x), y1 = std::max<long>(y1, y);
            }
    EXPECT_EQ(x1 - x0 + 1, width);
    EXPECT_EQ(y1 - y0 + 1, height);
    EXPECT_EQ(ink, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));  // solid
    ASSERT_FALSE(read.pages[0].text_cells.empty());
    for (const reader::Mark& m : read.pages[0].text_cells) {
        EXPECT_GE(m.x0, x0 - 1);
        EXPECT_LE(m.x1, x1 + 2);
        EXPECT_GE(m.y0, y0 - 1);
        EXPECT_LE(m.y1, y1 + 2);
    }
    Drop(mono);
}

// Text at 45 degrees on an HP-GL/2 page goes out as labels in the realized
// face's own size: the face as temporary font 15, the grey of the text, the
// proportional face by its height ("SD4" in points: 50 dots are 12 points)
// or the fixed-pitch one by its pitch ("SD3" with 300 x 100 / dfAvgWidth),
// the symbol set of Windows Latin 1 (19U: 19 x 32 + 21); then the start of
// the baseline (x + ascent sin 45, y + ascent cos 45), HP-GL/2 entered at that
// point, the direction (the run and rise of 45 degrees) and one label a
// character. Read back, each label starts at the point the text engine set.
TEST_F(RealizedText, LabelsAt450OnAnHpgl2Page) {
    std::unique_ptr<Dc> vectors = Mono300(true);
    ASSERT_NE(vectors, nullptr);
    ASSERT_EQ(pdev->page.bHpgl2, 1);
    struct Case {
        const char* face;
        int height;
        bool fixed;
    };
    // Where each label box of the read-back page lies against the cursor
    // the bytes set: the same for both faces.
    std::vector<std::pair<long, long>> offsets;
    for (const Case& c : {Case{"Arvel", -50, false}, Case{"Typewrite", -42, true}}) {
        SCOPED_TRACE(c.face);
        const PhysicalFont* f = Realize(c.face, c.height);
        ASSERT_NE(f, nullptr);
        char size[16];
        if (c.fixed) {
            const int pitch100 = 300 * 100 / f->info.dfAvgWidth;
            std::snprintf(size, sizeof size, "%d.%02d", pitch100 / 100, pitch100 % 100);
        } else {
            ASSERT_EQ(f->wCellHeight, 50);
            std::snprintf(size, sizeof size, "12.00");
        }
        const std::string select = E + "(19U" + E + (c.fixed ? "(s4099t0b0s" + std::string(size) + "h0P"
                                                             : std::string("(s16602t0b0s12.00v1P"));
        const int asc = f->info.dfAscent, along = (asc * 707 + 500) / 1000;
        const auto x = static_cast<std::int16_t>(100 + along), y = static_cast<std::int16_t>(200 + along);
        const std::string want = select + E + "*c15d6F" + E + "%0BFT130,100CF2FI15" + (c.fixed ? "SD3," : "SD4,") +
                                 size + "SD1,629" + E + "%0A" + Cursor(x, y) + E + "%1BDI707,707LBA\x03LBB\x03" + E +
                                 "%0A";
        char doc[] = "labels";
        ASSERT_GT(vectors->Escape(win::STARTDOC, doc), 0);
        const std::int16_t r = PrintBands(*vectors, [&](int) {
            dm = {};
            dm.bkMode = win::TRANSPARENT;
            xf = {};
            xf.txfOrientation = 450;
            xf.txfEscapement = 450;
            Text(f, 100, 200, "AB");
        });
        EXPECT_EQ(r, 1);
        ASSERT_EQ(vectors->Escape(win::ENDDOC), 1);
        const std::string job = LastJob();
        EXPECT_NE(job.find(want), std::string::npos)
            << reader::printable(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()), 4000);
        const auto span = reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size());
        const auto read = reader::read_job(span);
        ASSERT_TRUE(read.ok) << read.error.message;
        EXPECT_TRUE(read.findings.empty()) << read.findings.front().code << ": " << read.findings.front().text;
        ASSERT_EQ(read.pages.size(), 1u);
        std::vector<reader::Mark> labels;
        for (const reader::Mark& m : read.pages[0].marks)
            if (m.kind == reader::Mark::TextBox) labels.push_back(m);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[1].x0, labels[0].x1);  // B follows A
        offsets.emplace_back(labels[0].x0 - x, labels[0].y1 - y);
    }
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets[0], offsets[1]);
    Drop(vectors);
}

// A TrueType face the printer has no face for, realized through the engine:
// its header and characters go first, then the text as one run of bytes. On
// Windows 95, when the font's own widths would run past the clip GDI gave,
// each character carries the engine's width as the extra against the font's.
TEST_F(RealizedText, TrueTypeTextAndTheWindows95WidthRoad) {
    ASSERT_TRUE(kit::tree_fonts::install());
    // At 30 dots the engine's hinted advances differ from the font's for a
    // few of these characters.
    const std::string s = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct Case {
        const char* name;
        bool windows95;
        bool shortRoom;
    };
    for (const Case c : {Case{"Windows 3.1", false, true}, Case{"Windows 95, room enough", true, false},
                         Case{"Windows 95, room too short", true, true}}) {
        SCOPED_TRACE(c.name);
        FreshPage();
        dm = {};
        dm.bkMode = 1;
        gModule.startup.gIsWindows95 = c.windows95 ? 1 : 0;
        const PhysicalFont* tt = Realize("Liberation Sans Narrow", -30, 400, 0, true);
        ASSERT_NE(tt, nullptr);
        ASSERT_NE(tt->info.dfType & kFontTypeTrueType, 0);
        // The font's widths (what the printer advances) and the engine's.
        std::vector<std::int16_t> own(s.size()), eng(s.size());
        const auto* bytes = reinterpret_cast<const BYTE*>(s.data());
        const std::int32_t sum = TrueTypeTextWidth(tt, bytes, static_cast<std::int16_t>(s.size()), own.data(), pdev);
        ASSERT_EQ(win::ENGINEGETCHARWIDTHSTR(const_cast<PhysicalFont*>(tt), s.data(), static_cast<INT16>(s.size()),
                                             eng.data()), 1);
        std::int32_t engSum = 0, differ = 0;
        for (std::size_t i = 0; i < s.size(); ++i) engSum += eng[i], differ += eng[i] != own[i];
        ASSERT_GT(differ, 0) << "the engine hints every width as the font has it";
        // The clip ends one dot short of the font's widths, or far beyond them.
        const std::int32_t room = c.shortRoom ? sum - 1 : sum + 100;
        const win::GRECT clip{0, 0, static_cast<INT16>(100 + room), 3000};
        Text(tt, 100, 200, s, &clip);
        const std::string out = Out();
        // The text after the downloads: the cursor, then the characters, each
        // after the extra of the one before it (fifths of a decipoint carried);
        // a character that would end past the clip ends the line.
        const std::size_t at = out.rfind(E + "*p");
        ASSERT_NE(at, std::string::npos) << out;
        std::string want = Cursor(100, static_cast<std::int16_t>(200 + tt->info.dfAscent));
        const bool engineWidths = c.windows95 && sum > room;
        std::int32_t rem = 0, u = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (u + own[i] > room) break;
            if (i > 0 && engineWidths && eng[i - 1] != own[i - 1]) {
                const int v = (eng[i - 1] - own[i - 1]) * 12 + rem;
                const int n = v > 0 ? (v + 4) / 5 : v / 5;
                rem = v - 5 * n;
                want += Move(n);
            }
            u += engineWidths ? eng[i] : own[i];
            want += s[i];
        }
        EXPECT_EQ(reader::printable(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(out.data()) + at, out.size() - at)),
                  reader::printable(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(want.data()), want.size())));
        EXPECT_NE(out.find(E + "*c16385D"), std::string::npos);
        ReadsBack();
    }
    gModule.startup.gIsWindows95 = 0;
}

}  // namespace
}  // namespace morvexa::test
