// The capture road: a document printed through GDI and the driver with text
// in the printer's resident fonts and in TrueType fonts, captured as
// `kit print --capture` writes its pages, and its printer data read back as
// `kit render` reads it: both agree by the reader's text rule.
#include "host/printkit/capture.h"
#include "host/printkit/printkit.h"
#include "host/reader/job.h"
#include "platform/gdi/gdi.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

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

    // Prints one page drawn by `draw` in mono raster mode; the job's bytes,
    // the capture's page written into `dir`.
    std::string Print(int resolution, void (*draw)(HDC), const fs::path& dir, kit::printkit::Capture& cap) {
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
    const fs::path dir = root() / "capture";
    fs::create_directories(dir);
    kit::printkit::Capture cap;
    const std::string job = Print(GetParam(), &DrawLines, dir, cap);
    ASSERT_FALSE(job.empty());
    ASSERT_EQ(cap.written().size(), 1u) << cap.error();
    const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
    ASSERT_TRUE(r.ok) << r.error.message;
    ASSERT_EQ(r.pages.size(), 1u);
    const reader::Page& page = r.pages[0];
    // Every line is device text: resident fonts and downloaded TrueType.
    EXPECT_GE(page.text_cells.size(), 16u);
    EXPECT_GT(r.summary.font_headers, 0);
    for (const auto& f : r.findings) EXPECT_TRUE(f.code.rfind("font", 0) != 0) << f.code << ": " << f.text;
    std::string error;
    const reader::PixelDiff d = reader::compare_with_capture(page, cap.written()[0].string(), nullptr, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(d.same) << reader::format_diff(d);
}

INSTANTIATE_TEST_SUITE_P(Mono, CaptureByResolution, ::testing::Values(300, 600),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
