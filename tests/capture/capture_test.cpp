// The capture road: a document printed through GDI and the driver with text
// in the printer's resident fonts and in TrueType fonts, captured as
// `kit print --capture` writes its pages, and its printer data read back as
// `kit render` reads it: both agree by the reader's text rule.
#include "host/printkit/capture.h"
#include "host/printkit/printkit.h"
#include "host/reader/job.h"
#include "host/reader/image.h"
#include "tests/support/font_files.h"
#include "tools/fontfiles/softfont_tool.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace {

using namespace win;
namespace fs = std::filesystem;

class CaptureRoad : public kit::test::Windows95FontsTest {
protected:
    void SetUp() override {
        Windows95FontsTest::SetUp();
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));
    }

    // Prints one page drawn by `draw` in mono raster mode, TrueType fonts
    // downloaded as outlines (mode 0) or bitmaps (2); the job's bytes, the
    // capture's page written into `dir`.
    std::string Print(int resolution, void (*draw)(HDC), const fs::path& dir, kit::printkit::Capture& cap,
                      int truetype_mode = 0, bool colour = false) {
        const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
        EXPECT_GE(drv, 32);
        auto extDeviceMode = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE",
                                                                                        driver_sig::EXTDEVICEMODE);
        std::vector<BYTE> dm(407, 0);
        EXPECT_GE(extDeviceMode(0, drv, dm.data(), kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 0);
        dm[60] = colour ? 2 : 1;  // dmColor
        dm[61] = 0;
        dm[41] = static_cast<BYTE>(dm[41] | 0x08);
        const INT16 quality = resolution == 300 ? -1 : -2;
        std::memcpy(&dm[403], &quality, 2);
        dm[155] = 0;  // raster pages
        dm[235] = static_cast<BYTE>(truetype_mode);
        const HDC dc = CreateDC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", dm.data());
        EXPECT_NE(dc, 0) << gdi::last_error();
        if (!dc) return {};
        cap.attach(dc, dir);
        DOCINFO di{sizeof(DOCINFO), "capture", "C:\\TEMP\\CAPTURE.PRN"};
        EXPECT_GT(StartDoc(dc, &di), 0);
        StartPage(dc);
        draw(dc);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        FreeLibrary(drv);
        return read_file("C:\\TEMP\\CAPTURE.PRN");
    }

    // Prints `draw` with a capture and reads the job back: one page, no font
    // findings, and the capture equals the read-back by the text rule.
    void PrintAndCompare(int resolution, void (*draw)(HDC), kit::printkit::Capture& cap, reader::JobResult& r,
                         int truetype_mode = 0, std::string* printed = nullptr, bool colour = false) {
        const fs::path dir = root() / "capture";
        fs::create_directories(dir);
        const std::string job = Print(resolution, draw, dir, cap, truetype_mode, colour);
        if (printed) *printed = job;
        ASSERT_FALSE(job.empty());
        ASSERT_EQ(cap.written().size(), 1u) << cap.error();
        r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.pages.size(), 1u);
        for (const auto& f : r.findings) EXPECT_TRUE(f.code.rfind("font", 0) != 0) << f.code << ": " << f.text;
        std::string error;
        const reader::PixelDiff d = reader::compare_with_capture(r.pages[0], cap.written()[0].string(), nullptr, error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(d.same) << reader::format_diff(d);
    }
};

HFONT Font(const char* face, int height, int weight = 400, bool italic = false, int width = 0) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(height);
    lf.lfWidth = static_cast<INT16>(width);
    lf.lfWeight = static_cast<INT16>(weight);
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

// Lines in resident faces (fixed and proportional, by the driver's own face
// names and by faces it prints in resident ones, a fixed-pitch one at a pitch
// of its size) and in TrueType faces of the tree (a width of their own keeps
// them TrueType: the driver downloads them as soft fonts), with
// justification, character extra and a width array.
void DrawLines(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    struct Line {
        const char* face;
        int points, weight;
        bool italic;
        int width;  // in hundredths of the height; 0 the face's own
        const char* text;
    };
    const Line lines[] = {
        {"Typewrite", 12, 400, false, 0, "Resident fixed pitch: 0123456789"},
        {"Unova", 14, 700, false, 0, "Resident proportional, bold"},
        {"Arial", 10, 400, false, 0, "A face the driver prints as a resident one"},
        {"Liberation Serif", 16, 400, false, 40, "TrueType serif, downloaded"},
        {"Liberation Sans", 11, 400, true, 55, "TrueType sans, italic: Wg&Qy"},
        {"Liberation Serif", 13, 400, true, 0, "A TrueType face in a resident one, italic"},
        {"DejaVu Sans Mono", 13, 400, true, 0, "Fixed pitch at 9.09 per inch"},
    };
    SetBkMode(dc, TRANSPARENT);
    int y = dpi / 2;
    for (const Line& l : lines) {
        const int height = (l.points * dpi + 36) / 72;
        const HFONT f = Font(l.face, -height, l.weight, l.italic, height * l.width / 100);
        const HGDIOBJ old = SelectObject(dc, f);
        TextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(y), l.text, static_cast<INT16>(std::strlen(l.text)));
        y += dpi / 3;
        // The same text spread over a wider line, then with extra between characters.
        SetTextJustification(dc, static_cast<INT16>(dpi / 4), 3);
        TextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(y), "one two three four", 18);
        SetTextJustification(dc, 0, 0);
        y += dpi / 3;
        SetTextCharacterExtra(dc, static_cast<INT16>(dpi / 100));
        TextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(y), "spaced out", 10);
        SetTextCharacterExtra(dc, 0);
        y += dpi / 3;
        SelectObject(dc, old);
        DeleteObject(f);
    }
    // A width array: every character in a cell of its own.
    const HFONT f = Font("Liberation Mono", -(12 * dpi + 36) / 72, 400, false, (12 * dpi + 36) / 72 / 2);
    const HGDIOBJ old = SelectObject(dc, f);
    INT16 dx[8];
    for (INT16& d : dx) d = static_cast<INT16>(dpi / 5);
    ExtTextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(y), 0, nullptr, "CELLWISE", 8, dx);
    SelectObject(dc, old);
    DeleteObject(f);
}

class CaptureByResolution : public CaptureRoad, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureByResolution, TheCaptureAndTheReadBackOfTheJobAgree) {
    kit::printkit::Capture cap;
    reader::JobResult r;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(GetParam(), &DrawLines, cap, r));
    // Every line is device text: resident fonts and downloaded TrueType.
    EXPECT_GE(r.pages[0].text_cells.size(), 16u);
    EXPECT_GT(r.summary.font_headers, 0);
}

INSTANTIATE_TEST_SUITE_P(Mono, CaptureByResolution, ::testing::Values(300, 600),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace

namespace {

// Simulated bold: a regular font asked bold prints once more for each dot of
// its overhang, one dot further right each time. Each road the driver prints
// device text on (a resident face that has no bold, the port's bitmap soft
// font, a downloaded TrueType face without a bold style) writes one word
// plain and bold in each direction, each word alone in a cell of an inch.
constexpr const char* kBoldRoads[] = {"Albion", "Kestrel Soft", "Rect Sans"};
constexpr int kBoldDirections[] = {0, 900, 1800, 2700};
constexpr const char* kBoldWord = "HOBS";
int gOverhang[std::size(kBoldRoads)];  // the overhang each road's bold font reported

// The cell of (road, direction, bold): two rows per road, two directions a row.
GRECT BoldCell(int dpi, std::size_t road, std::size_t direction, bool bold) {
    const int col = static_cast<int>(direction % 2) * 2 + (bold ? 1 : 0);
    const int row = static_cast<int>(road * 2 + direction / 2);
    const int left = dpi / 2 + col * dpi, top = dpi / 2 + row * dpi;
    return GRECT{static_cast<INT16>(left), static_cast<INT16>(top), static_cast<INT16>(left + dpi),
                 static_cast<INT16>(top + dpi)};
}

// Writes kBoldWord from the centre of `cell` in a font of the face, the
// height in dots, the weight and the style, in `direction`; the metrics GDI
// gave for the font.
TEXTMETRIC WordInCell(HDC dc, const char* face, int height, int weight, bool italic, int direction,
                      const GRECT& cell) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-height);
    lf.lfWeight = static_cast<INT16>(weight);
    lf.lfItalic = italic ? 1 : 0;
    lf.lfEscapement = lf.lfOrientation = static_cast<INT16>(direction);
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    const HFONT f = CreateFontIndirect(&lf);
    const HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    TextOut(dc, static_cast<INT16>((cell.left + cell.right) / 2), static_cast<INT16>((cell.top + cell.bottom) / 2),
            kBoldWord, static_cast<INT16>(std::strlen(kBoldWord)));
    SelectObject(dc, old);
    DeleteObject(f);
    return tm;
}

void DrawBold(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const int height = (12 * dpi + 36) / 72;
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t r = 0; r < std::size(kBoldRoads); ++r)
        for (std::size_t d = 0; d < std::size(kBoldDirections); ++d)
            for (const bool bold : {false, true}) {
                const TEXTMETRIC tm = WordInCell(dc, kBoldRoads[r], height, bold ? 700 : 400, false,
                                                 kBoldDirections[d], BoldCell(dpi, r, d, bold));
                if (bold && d == 0) gOverhang[r] = tm.tmOverhang;
            }
}

// The box around the ink of `im` inside `cell`; empty (left > right) without ink.
GRECT InkBox(const reader::Image& im, const GRECT& cell) {
    GRECT box{cell.right, cell.bottom, cell.left, cell.top};
    for (int y = cell.top; y < cell.bottom && y < im.height; ++y)
        for (int x = cell.left; x < cell.right && x < im.width; ++x) {
            if (im.get(x, y).white()) continue;
            box.left = std::min<INT16>(box.left, static_cast<INT16>(x));
            box.right = std::max<INT16>(box.right, static_cast<INT16>(x + 1));
            box.top = std::min<INT16>(box.top, static_cast<INT16>(y));
            box.bottom = std::max<INT16>(box.bottom, static_cast<INT16>(y + 1));
        }
    return box;
}

struct BoldPrint {
    int resolution;
    int truetype_mode;  // 0 outlines, 2 bitmaps
};
class CaptureBold : public CaptureRoad, public ::testing::WithParamInterface<BoldPrint> {};

TEST_P(CaptureBold, SimulatedBoldPrintsAsCapturedAndWiderByTheOverhang) {
    // The soft font as the font installer records it for the port, from a
    // regular face at 300 dpi (which a 600-dpi page prints twice as large); a
    // TrueType face with no bold style in the tree.
    kit::fontfiles::SoftFont soft;
    std::string error;
    kit::fontfiles::FaceRequest req;
    req.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(kit::fontfiles::soft_font_from_face(req, soft, error)) << error;
    soft.face = "Kestrel Soft";
    kit::fontfiles::Installed installed;
    ASSERT_TRUE(kit::fontfiles::install_soft_font(kit::fontfiles::soft_font_files(soft), "LPT1", "KESTREL",
                                                  "C:\\PCLFONTS", 1, installed, error))
        << error;
    plant("C:\\WINDOWS\\FONTS\\RECTSANS.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Rect Sans")));
    ASSERT_TRUE(WriteProfileString("fonts", "Rect Sans (TrueType)", "RECTSANS.TTF"));

    kit::printkit::Capture cap;
    reader::JobResult r;
    const int dpi = GetParam().resolution;
    std::string job;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(dpi, &DrawBold, cap, r, GetParam().truetype_mode, &job));
    // A TrueType face as bitmaps has a 68-byte header of its own (the soft font's has 64).
    EXPECT_EQ(job.find("\x1B)s68W") != std::string::npos, GetParam().truetype_mode == 2);
    const reader::Page& page = r.pages[0];
    EXPECT_GE(r.summary.font_headers, 2) << "the soft font and the TrueType face are downloaded";

    reader::Image captured;
    ASSERT_TRUE(reader::read_png(cap.written()[0].string(), captured, error)) << error;
    for (std::size_t road = 0; road < std::size(kBoldRoads); ++road) {
        EXPECT_GT(gOverhang[road], 0) << kBoldRoads[road] << " is not bolded by the driver";
        for (std::size_t dn = 0; dn < std::size(kBoldDirections); ++dn)
            for (const reader::Image* im : std::array<const reader::Image*, 2>{&page.raster, &captured}) {
                SCOPED_TRACE(std::string(kBoldRoads[road]) + " at " + std::to_string(kBoldDirections[dn]) +
                             (im == &captured ? ", captured" : ", read back"));
                const GRECT plainCell = BoldCell(dpi, road, dn, false), boldCell = BoldCell(dpi, road, dn, true);
                const GRECT plain = InkBox(*im, plainCell), bold = InkBox(*im, boldCell);
                ASSERT_LT(plain.left, plain.right);
                // The bold word is the plain one struck again up to the overhang further right.
                EXPECT_EQ(bold.left - boldCell.left, plain.left - plainCell.left);
                EXPECT_EQ(bold.right - bold.left, plain.right - plain.left + gOverhang[road]);
                EXPECT_EQ(bold.top, plain.top);
                EXPECT_EQ(bold.bottom, plain.bottom);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Mono, CaptureBold, ::testing::Values(BoldPrint{300, 0}, BoldPrint{600, 0}, BoldPrint{300, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.resolution) +
                                    (info.param.truetype_mode == 2 ? "Bitmaps" : "Outlines");
                         });

}  // namespace

namespace {

// Italic asked of TrueType faces with no italic style (the rectangle face and
// the tree's DejaVu Sans): the engine leans the upright face, the driver
// prints it from the engine's bitmaps, and the capture draws the same glyphs.
// Each face writes one word upright, italic, bold and bold italic (the
// rectangle face has no bold either: the driver strikes it again; DejaVu Sans
// leans its bold style, and upright it prints in the resident face drawn from
// the same files) in each direction, each word alone in a cell of an inch: a
// row per face and direction, a column per style.
constexpr const char* kItalicFaces[] = {"Rect Sans", "DejaVu Sans"};
enum ItalicStyle { kUpright, kItalic, kBold, kBoldItalic, kItalicStyles };

GRECT ItalicCell(int dpi, std::size_t face, std::size_t direction, int style) {
    const int left = dpi / 2 + style * dpi, top = dpi / 2 + static_cast<int>(face * 4 + direction) * dpi;
    return GRECT{static_cast<INT16>(left), static_cast<INT16>(top), static_cast<INT16>(left + dpi),
                 static_cast<INT16>(top + dpi)};
}

bool gItalicReported = true;  // every italic font said so in its metrics

void DrawItalic(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const int height = (10 * dpi + 36) / 72;
    SetBkMode(dc, TRANSPARENT);
    gItalicReported = true;
    for (std::size_t f = 0; f < std::size(kItalicFaces); ++f)
        for (std::size_t d = 0; d < std::size(kBoldDirections); ++d)
            for (int style = 0; style < kItalicStyles; ++style) {
                const bool italic = style == kItalic || style == kBoldItalic;
                const TEXTMETRIC tm = WordInCell(dc, kItalicFaces[f], height, style >= kBold ? 700 : 400, italic,
                                                 kBoldDirections[d], ItalicCell(dpi, f, d, style));
                if (italic && !tm.tmItalic) gItalicReported = false;
            }
}

class CaptureItalic : public CaptureRoad, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureItalic, AnUprightFaceAskedItalicPrintsLeaningAsCaptured) {
    plant("C:\\WINDOWS\\FONTS\\RECTSANS.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Rect Sans")));
    ASSERT_TRUE(WriteProfileString("fonts", "Rect Sans (TrueType)", "RECTSANS.TTF"));
    kit::printkit::Capture cap;
    reader::JobResult r;
    const int dpi = GetParam();
    std::string job;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(dpi, &DrawItalic, cap, r, 0, &job));
    // TrueType goes as outlines, but a face that has to lean goes as the
    // engine's bitmaps (a 68-byte bitmap header).
    EXPECT_NE(job.find("\x1B)s68W"), std::string::npos);
    EXPECT_TRUE(gItalicReported);

    std::string error;
    reader::Image captured;
    ASSERT_TRUE(reader::read_png(cap.written()[0].string(), captured, error)) << error;
    for (std::size_t f = 0; f < std::size(kItalicFaces); ++f)
        for (std::size_t dn = 0; dn < std::size(kBoldDirections); ++dn)
            for (const reader::Image* im : std::array<const reader::Image*, 2>{&r.pages[0].raster, &captured}) {
                SCOPED_TRACE(std::string(kItalicFaces[f]) + " at " + std::to_string(kBoldDirections[dn]) +
                             (im == &captured ? ", captured" : ", read back"));
                GRECT box[kItalicStyles];
                for (int style = 0; style < kItalicStyles; ++style) {
                    box[style] = InkBox(*im, ItalicCell(dpi, f, dn, style));
                    ASSERT_LT(box[style].left, box[style].right) << style;
                }
                // Along the writing a word grows by the lean of its height
                // (0.2126 of it where the outermost ink lies at the top; less
                // for a round or slanted last stroke); across it keeps its
                // rows. Bold and italic together: the bold word leans alike.
                auto along = [&](const GRECT& b) { return dn % 2 == 0 ? b.right - b.left : b.bottom - b.top; };
                auto across = [&](const GRECT& b) { return dn % 2 == 0 ? b.bottom - b.top : b.right - b.left; };
                for (const auto& [upright, italic] : {std::pair{kUpright, kItalic}, std::pair{kBold, kBoldItalic}}) {
                    const int lean = along(box[italic]) - along(box[upright]), rows = across(box[upright]);
                    EXPECT_EQ(across(box[italic]), rows) << italic;
                    EXPECT_GE(lean * 100, rows * 10) << italic << ": " << lean << " of " << rows;
                    EXPECT_LE(lean * 100, rows * 25) << italic << ": " << lean << " of " << rows;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Mono, CaptureItalic, ::testing::Values(300, 600),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace

namespace {

// Clipping as the driver prints it: ETO_CLIPPED ends a line before the first
// character that would pass its rectangle's right edge and skips those that
// start left of it; a line whose cell lies wholly below the clip is not
// printed, one that reaches into it prints whole.
void DrawClipped(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const HFONT f = Font("Albion", -(12 * dpi + 36) / 72);
    const HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    const char text[] = "CLIPPED IN THE MIDDLE";
    const INT16 n = static_cast<INT16>(std::strlen(text));
    const GRECT ends{0, 0, static_cast<INT16>(dpi), static_cast<INT16>(dpi)};
    ExtTextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(dpi / 2), ETO_CLIPPED, &ends, text, n, nullptr);
    const GRECT starts{static_cast<INT16>(dpi), static_cast<INT16>(dpi), static_cast<INT16>(4 * dpi),
                       static_cast<INT16>(2 * dpi)};
    ExtTextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(dpi + dpi / 4), ETO_CLIPPED, &starts, text, n,
               nullptr);
    IntersectClipRect(dc, 0, 0, static_cast<INT16>(GetDeviceCaps(dc, HORZRES)), static_cast<INT16>(3 * dpi));
    TextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(3 * dpi - dpi / 20), text, n);
    TextOut(dc, static_cast<INT16>(4 * dpi), static_cast<INT16>(3 * dpi), text, n);
    SelectObject(dc, old);
    DeleteObject(f);
}

TEST_F(CaptureRoad, ClippedLinesPrintAsCaptured) {
    kit::printkit::Capture cap;
    reader::JobResult r;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(300, &DrawClipped, cap, r));
    const reader::Image& page = r.pages[0].raster;
    auto ink = [&](int left, int top, int right, int bottom) {
        return InkBox(page, GRECT{static_cast<INT16>(left), static_cast<INT16>(top), static_cast<INT16>(right),
                                  static_cast<INT16>(bottom)});
    };
    const GRECT ends = ink(0, 100, 1500, 250), starts = ink(0, 325, 1500, 550);
    ASSERT_LT(ends.left, ends.right);
    EXPECT_LT(ends.left, 150 + 5) << "the first character is printed";
    EXPECT_LE(ends.right, 300);
    EXPECT_GE(starts.left, 300);
    EXPECT_GT(starts.right, 600);
    const GRECT reaching = ink(0, 800, 1200, 1000), away = ink(1200, 800, 2400, 1000);
    EXPECT_GT(reaching.bottom, 900) << "a line reaching into the clip prints whole";
    EXPECT_GT(away.left, away.right) << "a line below the clip is not printed";
}

}  // namespace

namespace {

// Opaque text in simulated bold: the background box is as wide as the extent
// the application is given, bold overhang included, both where the graphics
// bands paint it (what the capture shows) and where the text pass fills it
// in PCL. A plain word and the same word bold, black on a black background,
// so that the box is what the page shows of them.
constexpr const char* kOpaqueWord = "HOBS";
GRECT gOpaqueBox[2];  // per word (plain, bold): (x, y) to the extent GDI returned
int gOpaqueOverhang;

void DrawOpaqueBold(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(0, 0, 0));
    const INT16 n = static_cast<INT16>(std::strlen(kOpaqueWord));
    for (const bool bold : {false, true}) {
        const HFONT f = Font("Albion", -(12 * dpi + 36) / 72, bold ? 700 : 400);
        const HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        if (bold) gOpaqueOverhang = tm.tmOverhang;
        const DWORD extent = GetTextExtent(dc, kOpaqueWord, n);
        const INT16 x = static_cast<INT16>(dpi), y = static_cast<INT16>(dpi * (bold ? 2 : 1));
        gOpaqueBox[bold] = GRECT{x, y, static_cast<INT16>(x + LOWORD(extent)), static_cast<INT16>(y + HIWORD(extent))};
        TextOut(dc, x, y, kOpaqueWord, n);
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

TEST_F(CaptureRoad, AnOpaqueBoldStringsBoxCoversItsOverhangInBothPasses) {
    kit::printkit::Capture cap;
    reader::JobResult r;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(300, &DrawOpaqueBold, cap, r));
    reader::Image captured;
    std::string error;
    ASSERT_TRUE(reader::read_png(cap.written()[0].string(), captured, error)) << error;
    ASSERT_GT(gOpaqueOverhang, 0) << "Albion is not bolded by the driver";
    EXPECT_EQ(gOpaqueBox[1].right - gOpaqueBox[1].left, gOpaqueBox[0].right - gOpaqueBox[0].left + gOpaqueOverhang);
    const reader::Page& page = r.pages[0];
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "plain");
        const GRECT want = gOpaqueBox[bold];
        const GRECT around{static_cast<INT16>(want.left - 50), static_cast<INT16>(want.top - 50),
                           static_cast<INT16>(want.right + 50), static_cast<INT16>(want.bottom + 50)};
        const GRECT drawn = InkBox(captured, around), printed = InkBox(page.raster, around);
        EXPECT_EQ(drawn.left, want.left);
        EXPECT_EQ(drawn.right, want.right);
        EXPECT_EQ(drawn.top, want.top);
        EXPECT_EQ(drawn.bottom, want.bottom);
        EXPECT_EQ(printed.left, drawn.left);
        EXPECT_EQ(printed.right, drawn.right);
        // The text pass's fill: the same box once more.
        const auto fill = std::find_if(page.marks.begin(), page.marks.end(), [&](const reader::Mark& m) {
            return m.kind == reader::Mark::Rect && m.y0 == want.top && m.x0 == want.left;
        });
        ASSERT_NE(fill, page.marks.end());
        EXPECT_EQ(fill->x1, want.right);
        EXPECT_EQ(fill->y1, want.bottom);
        EXPECT_EQ(fill->colour, reader::kBlack);
    }
}

}  // namespace

namespace {

// TrueType printed as graphics (left to GDI: its image of the face drawn
// into the bands, by GDI on mono pages and by the driver's raster-font
// engine on colour ones) and drawn into memory DCs at 96 dpi (one of no
// device, which GDI draws, and one of the screen): a glyph keeps all its ink
// where it leans past its advance (the slanted top of an italic asked of an
// upright face, the hook of an 'f', the rectangle face's 'Z'), starts before
// its origin ('j') or, rounded at a size, rises above its cell (an accent).
// Each road draws an italic line and an upright one (in the rectangle face,
// which no resident face prints for); every pixel of them and of the rows
// around them is the engine's own unclipped glyphs at their pens.
struct GraphicsLine {
    const char* face;
    bool italic;
    const char* text;
};
constexpr GraphicsLine kGraphicsLines[] = {
    {"DejaVu Sans", true, "Tidy fjord lilt \xC0\xC5"},
    {"Rect Sans", false, "TIDY FJORD ZAZ"},
};

LOGFONT GraphicsFont(int dpi, const GraphicsLine& line) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-(11 * dpi + 36) / 72);
    lf.lfWeight = 400;
    lf.lfItalic = line.italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, line.face, sizeof lf.lfFaceName - 1);
    return lf;
}

// Where each road draws its lines.
int GraphicsLineY(int dpi, std::size_t line) { return dpi / 2 + static_cast<int>(line) * dpi / 3; }

// A line's ink as the engine's glyphs give it, set from the cell's top left
// by their advances or the DC's widths, with rows above and below the cell;
// `cut` counts the pixels outside their own glyph's cell.
struct LineInk {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<bool> on;
    int cut = 0;
    bool at(int px, int py) const {
        px -= left, py -= top;
        return px >= 0 && py >= 0 && px < width && py < height && on[static_cast<std::size_t>(py * width + px)];
    }
};

LineInk EngineLine(int dpi, std::size_t line, const INT16* widths = nullptr) {
    LineInk ink;
    const LOGFONT lf = GraphicsFont(dpi, kGraphicsLines[line]);
    engine::ResolutionScope at(dpi);
    BYTE font[kEngineFontSize];
    if (!ENGINEREALIZEFONT(&lf, nullptr, font)) return ink;
    FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    const int x = dpi / 2;
    // The cell's rows and a margin above and below, for ink past them.
    const int margin = dpi / 20;
    ink.left = x - dpi / 4;
    ink.top = GraphicsLineY(dpi, line) - margin;
    ink.width = dpi * 4;
    ink.height = fi.dfPixHeight + 2 * margin;
    ink.on.assign(static_cast<std::size_t>(ink.width) * ink.height, false);
    int pen = x;
    for (const char* p = kGraphicsLines[line].text; *p; ++p) {
        const int advance = widths ? widths[static_cast<BYTE>(*p)] : 0;
        engine::Glyph g;
        if (!engine::glyph(font, static_cast<BYTE>(*p), g)) continue;
        const int rb = (g.width + 7) / 8;
        for (int gy = 0; gy < g.rows; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                if (!((g.bits[static_cast<std::size_t>(gy * rb + gx / 8)] >> (7 - gx % 8)) & 1)) continue;
                const int px = pen + g.left + gx - ink.left, py = margin + fi.dfAscent - g.top + gy;
                if (px < 0 || px >= ink.width || py < 0 || py >= ink.height) continue;
                ink.on[static_cast<std::size_t>(py * ink.width + px)] = true;
                if (g.left + gx < 0 || g.left + gx >= g.advance || py < margin || py >= margin + fi.dfPixHeight)
                    ++ink.cut;
            }
        pen += widths ? advance : g.advance;
    }
    ENGINEDELETEFONT(font);
    return ink;
}

// The pixels of the line's box where `black` and the engine's ink differ:
// their count and the first few.
template <class Black>
std::string InkDiff(const LineInk& ink, Black black) {
    if (!ink.width) return "no engine font";
    int bad = 0;
    std::string first;
    for (int py = ink.top; py < ink.top + ink.height; ++py)
        for (int px = ink.left; px < ink.left + ink.width; ++px)
            if (black(px, py) != ink.at(px, py) && ++bad <= 4)
                first += " (" + std::to_string(px) + "," + std::to_string(py) + (ink.at(px, py) ? " lost)" : " extra)");
    return bad ? std::to_string(bad) + " pixels differ:" + first : "";
}

void DrawLinesOn(HDC dc, int dpi) {
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t line = 0; line < std::size(kGraphicsLines); ++line) {
        const LOGFONT lf = GraphicsFont(dpi, kGraphicsLines[line]);
        const HFONT f = CreateFontIndirect(&lf);
        const HGDIOBJ old = SelectObject(dc, f);
        const char* text = kGraphicsLines[line].text;
        TextOut(dc, static_cast<INT16>(dpi / 2), static_cast<INT16>(GraphicsLineY(dpi, line)), text,
                static_cast<INT16>(std::strlen(text)));
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

// A memory DC's lines against the engine's glyphs at 96 dpi: one of no
// device (a 1-bit bitmap) or of the screen (a bitmap of the screen's).
std::vector<std::string> MemoryDiffs(HDC parent) {
    const int dpi = 96;
    const HDC mem = CreateCompatibleDC(parent);
    const int w = dpi * 5, h = dpi * 2;
    const HBITMAP bm = parent ? CreateCompatibleBitmap(parent, static_cast<INT16>(w), static_cast<INT16>(h))
                              : CreateBitmap(static_cast<INT16>(w), static_cast<INT16>(h), 1, 1, nullptr);
    const HGDIOBJ oldBm = SelectObject(mem, bm);
    PatBlt(mem, 0, 0, static_cast<INT16>(w), static_cast<INT16>(h), WHITENESS);
    DrawLinesOn(mem, dpi);
    std::vector<std::string> diffs;
    for (std::size_t line = 0; line < std::size(kGraphicsLines); ++line) {
        // The pens as the DC lays the line out.
        const LOGFONT lf = GraphicsFont(dpi, kGraphicsLines[line]);
        const HFONT f = CreateFontIndirect(&lf);
        const HGDIOBJ old = SelectObject(mem, f);
        INT16 widths[256] = {};
        GetCharWidth(mem, 0, 255, widths);
        SelectObject(mem, old);
        DeleteObject(f);
        diffs.push_back(InkDiff(EngineLine(dpi, line, widths), [&](int px, int py) {
            return (GetPixel(mem, static_cast<INT16>(px), static_cast<INT16>(py)) & 0xFFFFFF) == 0;
        }));
    }
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
    return diffs;
}

void DrawGraphicsLines(HDC dc) { DrawLinesOn(dc, GetDeviceCaps(dc, LOGPIXELSY)); }

struct GraphicsPrint {
    int resolution;
    bool colour;
};
class CaptureGraphicsText : public CaptureRoad, public ::testing::WithParamInterface<GraphicsPrint> {};

TEST_P(CaptureGraphicsText, GlyphsKeepTheInkTheirCellsCutOnEveryRoad) {
    plant("C:\\WINDOWS\\FONTS\\RECTSANS.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Rect Sans")));
    ASSERT_TRUE(WriteProfileString("fonts", "Rect Sans (TrueType)", "RECTSANS.TTF"));
    const int dpi = GetParam().resolution;
    kit::printkit::Capture cap;
    reader::JobResult r;
    std::string job;
    ASSERT_NO_FATAL_FAILURE(PrintAndCompare(dpi, &DrawGraphicsLines, cap, r, 1, &job, GetParam().colour));
    EXPECT_TRUE(r.pages[0].text_cells.empty()) << "every line is graphics";
    const std::vector<std::string> memory = MemoryDiffs(0);
    const HDC screen = GetDC(0);
    const std::vector<std::string> screen_memory = MemoryDiffs(screen);
    ReleaseDC(0, screen);

    const reader::Image& page = r.pages[0].raster;
    for (std::size_t line = 0; line < std::size(kGraphicsLines); ++line) {
        SCOPED_TRACE(std::string(kGraphicsLines[line].face) + (kGraphicsLines[line].italic ? " italic" : " upright"));
        const LineInk ink = EngineLine(dpi, line);
        // The italic line leans past its cells on every row but the lowest ones.
        if (kGraphicsLines[line].italic) {
            EXPECT_GT(ink.cut, ink.height);
        }
        EXPECT_EQ(InkDiff(ink, [&](int px, int py) { return page.contains(px, py) && !page.get(px, py).white(); }),
                  "")
            << "printed";
        EXPECT_EQ(memory[line], "") << "memory DC";
        EXPECT_EQ(screen_memory[line], "") << "memory DC of the screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Graphics, CaptureGraphicsText,
                         ::testing::Values(GraphicsPrint{300, false}, GraphicsPrint{600, false},
                                           GraphicsPrint{300, true}, GraphicsPrint{600, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.resolution) + (info.param.colour ? "Colour" : "Mono");
                         });

}  // namespace
