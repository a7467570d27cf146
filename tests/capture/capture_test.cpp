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
#include "platform/gdi/gdi.h"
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
                      int truetype_mode = 0) {
        const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
        EXPECT_GE(drv, 32);
        auto extDeviceMode = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE",
                                                                                        driver_sig::EXTDEVICEMODE);
        std::vector<BYTE> dm(407, 0);
        EXPECT_GE(extDeviceMode(0, drv, dm.data(), kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 0);
        dm[60] = 1;  // dmColor: mono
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
                         int truetype_mode = 0, std::string* printed = nullptr) {
        const fs::path dir = root() / "capture";
        fs::create_directories(dir);
        const std::string job = Print(resolution, draw, dir, cap, truetype_mode);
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

void DrawBold(HDC dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const int height = (12 * dpi + 36) / 72;
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t r = 0; r < std::size(kBoldRoads); ++r)
        for (std::size_t d = 0; d < std::size(kBoldDirections); ++d)
            for (const bool bold : {false, true}) {
                LOGFONT lf{};
                lf.lfHeight = static_cast<INT16>(-height);
                lf.lfWeight = static_cast<INT16>(bold ? 700 : 400);
                lf.lfEscapement = lf.lfOrientation = static_cast<INT16>(kBoldDirections[d]);
                std::strncpy(lf.lfFaceName, kBoldRoads[r], sizeof lf.lfFaceName - 1);
                const HFONT f = CreateFontIndirect(&lf);
                const HGDIOBJ old = SelectObject(dc, f);
                TEXTMETRIC tm{};
                GetTextMetrics(dc, &tm);
                if (bold && d == 0) gOverhang[r] = tm.tmOverhang;
                const GRECT c = BoldCell(dpi, r, d, bold);
                TextOut(dc, static_cast<INT16>((c.left + c.right) / 2), static_cast<INT16>((c.top + c.bottom) / 2),
                        kBoldWord, static_cast<INT16>(std::strlen(kBoldWord)));
                SelectObject(dc, old);
                DeleteObject(f);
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
