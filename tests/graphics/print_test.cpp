// The whole road: the test document printed through GDI and the driver as
// raster pages, read back by the printer-data reader, equals the bands the
// driver drew, in mono and in colour at 300 and 600 dpi.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <png.h>

#include "driver/graphics/dither_tables.h"
#include "host/printkit/printkit.h"
#include "host/reader/job.h"
#include "platform/gdi/gdi.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {
namespace {

using namespace win;

// The page as the driver drew it: three planes of device values (255 no ink)
// or one grey plane, assembled from the bands GDI hands out.
struct Capture {
    int width = 0, height = 0;
    bool colour = false;
    std::vector<std::uint8_t> planes[3];
    int bands = 0;
};

void OnBand(void* ctx, const BITMAP& band, const GRECT& rect) {
    auto& c = *static_cast<Capture*>(ctx);
    if (!band.bmBits) return;
    ++c.bands;
    c.colour = band.bmPlanes == 3;
    for (int by = 0; by < band.bmHeight && rect.top + by < rect.bottom && rect.top + by < c.height; ++by)
        for (int bx = 0; bx < band.bmWidth && rect.left + bx < rect.right && rect.left + bx < c.width; ++bx) {
            const std::size_t at = static_cast<std::size_t>(rect.top + by) * c.width + rect.left + bx;
            for (int k = 0; k < 3; ++k)
                c.planes[k][at] = c.colour ? bitmap_row(band, k, by)[bx] : (mono_get(bitmap_row(band, 0, by), bx) ? 255 : 0);
        }
}
void OnPage(void*, bool) {}

// Device-font text prints in the page's text-only pass, on top of the bands:
// where the reader drew its glyphs, the capture takes what was printed, so
// the bands are compared with the rest of the page. Returns the cells.
std::size_t TakeTextCells(const reader::Page& page, Capture& c) {
    for (const reader::Mark& m : page.text_cells)
        for (long y = std::max(0L, m.y0); y < std::min<long>(m.y1, c.height); ++y)
            for (long x = std::max(0L, m.x0); x < std::min<long>(m.x1, c.width); ++x) {
                const reader::Rgb p = page.raster.get(static_cast<int>(x), static_cast<int>(y));
                const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
                c.planes[0][at] = c.colour ? p.r : (p == reader::kBlack ? 0 : 255);
                c.planes[1][at] = c.colour ? p.g : c.planes[0][at];
                c.planes[2][at] = c.colour ? p.b : c.planes[0][at];
            }
    return page.text_cells.size();
}

class PrintTest : public kit::test::Windows95Test {
protected:
    void SetUp() override {
        Windows95Test::SetUp();
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    }

    // Prints page 1 of the test document (or what `draw` draws); the job's
    // bytes, the capture filled.
    std::string Print(bool colour, int resolution, Capture& cap, bool landscape = false,
                      void (*draw)(HDC, int) = &kit::printkit::draw_test_page) {
        const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
        EXPECT_GE(drv, 32);
        auto extDeviceMode = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE",
                                                                                        driver_sig::EXTDEVICEMODE);
        EXPECT_NE(extDeviceMode, nullptr);
        std::vector<BYTE> dm(407, 0);
        EXPECT_GE(extDeviceMode(0, drv, dm.data(), kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 0);
        auto put16 = [&](std::size_t at, int v) {
            dm[at] = static_cast<BYTE>(v & 0xFF);
            dm[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        };
        put16(60, colour ? 2 : 1);  // dmColor
        dm[41] = static_cast<BYTE>(dm[41] | 0x08);
        if (landscape) {
            put16(44, 2);  // dmOrientation
            dm[40] = static_cast<BYTE>(dm[40] | 0x01);
        }
        // 1200: the best quality, which prints mono pages in the 1200-dpi raster mode.
        put16(403, resolution == 300 ? -1 : resolution == 1200 ? -4 : -2);
        dm[155] = 0;  // raster pages
        if (noDeviceFonts) put16(316, 2);  // two pages a sheet print no device fonts
        const HDC dc = CreateDC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", dm.data());
        EXPECT_NE(dc, 0) << gdi::last_error();
        if (!dc) return {};
        cap.width = GetDeviceCaps(dc, HORZRES);
        cap.height = GetDeviceCaps(dc, VERTRES);
        for (auto& p : cap.planes) p.assign(static_cast<std::size_t>(cap.width) * cap.height, 255);
        gdi::BandObserver obs{&OnBand, &OnPage, &cap};
        gdi::set_band_observer(dc, &obs);
        DOCINFO di{sizeof(DOCINFO), "graphics", "C:\\TEMP\\GRAPHICS.PRN"};
        EXPECT_GT(StartDoc(dc, &di), 0);
        StartPage(dc);
        draw(dc, 0);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        FreeLibrary(drv);
        return read_file("C:\\TEMP\\GRAPHICS.PRN");
    }
    bool noDeviceFonts = false;
};

struct Config {
    bool colour;
    int resolution;
};

class PrintedPages : public PrintTest, public ::testing::WithParamInterface<Config> {};

TEST_P(PrintedPages, ReadBackEqualsTheBandsDrawn) {
    const Config c = GetParam();
    Capture cap;
    const std::string job = Print(c.colour, c.resolution, cap);
    ASSERT_FALSE(job.empty());
    ASSERT_GE(cap.bands, 1);
    ASSERT_EQ(cap.colour, c.colour);
    const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
    ASSERT_TRUE(r.ok) << r.error.message;
    ASSERT_EQ(r.pages.size(), 1u);
    const reader::Page& page = r.pages[0];
    EXPECT_EQ(page.raster_resolution, c.resolution);
    EXPECT_GT(TakeTextCells(page, cap), 0u);
    // The document drew something on every road: ink in the capture.
    std::size_t ink = 0;
    for (std::size_t i = 0; i < cap.planes[0].size(); i += 97) ink += cap.planes[0][i] != 255 || cap.planes[2][i] != 255;
    EXPECT_GT(ink, 1000u);

    if (!c.colour) {
        reader::Image want(cap.width, cap.height);
        for (int y = 0; y < cap.height; ++y)
            for (int x = 0; x < cap.width; ++x)
                if (cap.planes[0][static_cast<std::size_t>(y) * cap.width + x] == 0) want.set(x, y, reader::kBlack);
        const auto d = reader::compare_images(want, page.raster);
        EXPECT_TRUE(d.same) << reader::format_diff(d);
        return;
    }
    if (c.resolution == 300) {
        reader::PlaneCapture pc;
        pc.width = cap.width;
        pc.height = cap.height;
        pc.stride = static_cast<std::size_t>(cap.width);
        for (int k = 0; k < 3; ++k) pc.planes[k] = cap.planes[k].data();
        const auto d = reader::compare_dithered(pc, reader::dither_300dpi(), false, page.raster);
        EXPECT_TRUE(d.same) << reader::format_diff(d);
        return;
    }
    // 600 dpi: each plane has its own threshold pattern.
    std::size_t differ = 0;
    long fx = -1, fy = -1;
    for (int y = 0; y < cap.height; ++y)
        for (int x = 0; x < cap.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * cap.width + x;
            reader::Rgb want;
            std::uint8_t* ch[3] = {&want.r, &want.g, &want.b};
            for (int k = 0; k < 3; ++k) {
                const ThresholdPattern& p = PatternForType(k);
                const int col = (x + p.xOffset) % p.width, row = (y + p.yOffset) % p.height;
                *ch[k] = cap.planes[k][at] >= p.table[static_cast<std::size_t>(row) * p.width + col] ? 255 : 0;
            }
            if (!(want == page.raster.get(x, y)) && differ++ == 0) {
                fx = x;
                fy = y;
            }
        }
    EXPECT_EQ(differ, 0u) << "first at " << fx << "," << fy;
}

INSTANTIATE_TEST_SUITE_P(MonoAndColour, PrintedPages,
                         ::testing::Values(Config{false, 300}, Config{false, 600}, Config{true, 300},
                                           Config{true, 600}),
                         [](const auto& info) {
                             return std::string(info.param.colour ? "Colour" : "Mono") +
                                    std::to_string(info.param.resolution);
                         });

// Without device fonts (TrueType left to GDI): GDI's own font drawn into the
// bands, by the raster-font engine on colour pages and by GDI on mono ones;
// the text-only pass carries none of it.
void DrawGdiText(HDC dc, int) {
    LOGFONT lf{};
    lf.lfHeight = -80;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "Fixture Sans");
    const HFONT f = CreateFontIndirect(&lf);
    const HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 200, 300, "Printed by GDI", 14);
    SelectObject(dc, old);
    DeleteObject(f);
}

TEST_F(PrintTest, GdiFontsPrintInTheBandsOnly) {
    plant("C:\\WINDOWS\\FONTS\\FIXTURE.TTF", kit::test::make_sfnt(kit::test::rect_font_spec("Fixture Sans")));
    noDeviceFonts = true;
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "mono");
        Capture cap;
        const std::string job = Print(colour, 300, cap, false, &DrawGdiText);
        ASSERT_FALSE(job.empty());
        std::size_t ink = 0;
        for (std::size_t i = 0; i < cap.planes[0].size(); ++i) ink += cap.planes[0][i] != 255;
        EXPECT_GT(ink, 500u);
        EXPECT_EQ(job.find("Printed"), std::string::npos);
        const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_TRUE(r.pages[0].text_cells.empty());
    }
}

// One black rectangle in the last strip of a landscape page (the strip whose
// bitmap is narrower than the others and starts left of the page): the page
// reads back with the rectangle where it was drawn and nothing else on it.
void DrawOneRectangle(HDC dc, int) {
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    PatBlt(dc, static_cast<INT16>(w / 10), static_cast<INT16>(h / 3), static_cast<INT16>(w / 20),
           static_cast<INT16>(h / 10), BLACKNESS);
}

TEST_F(PrintTest, LandscapePageHoldsOnlyWhatWasDrawn) {
    for (const Config c : {Config{false, 300}, Config{false, 600}, Config{true, 300}, Config{true, 600}}) {
        SCOPED_TRACE(std::string(c.colour ? "colour " : "mono ") + std::to_string(c.resolution));
        Capture cap;
        const std::string job = Print(c.colour, c.resolution, cap, true, &DrawOneRectangle);
        ASSERT_FALSE(job.empty());
        ASSERT_GT(cap.width, cap.height);
        const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.pages.size(), 1u);
        const reader::Image& page = r.pages[0].raster;
        const int left = cap.width / 10, top = cap.height / 3;
        const int right = left + cap.width / 20, bottom = top + cap.height / 10;
        std::size_t stray = 0, missing = 0;
        long sx = -1, sy = -1;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                const bool inked = !(page.get(x, y) == reader::kWhite);
                if (inked && !inside && stray++ == 0) {
                    sx = x;
                    sy = y;
                }
                if (inside && !(page.get(x, y) == reader::kBlack)) ++missing;
            }
        EXPECT_EQ(stray, 0u) << "first at " << sx << "," << sy;
        EXPECT_EQ(missing, 0u);
    }
}

// The test page's tone as printed equals the tone the capture shows for it
// (the table's tone of every plane value), mono and colour at both
// resolutions: the means of 8 x 8 cells (16 x 16 at 600 dpi) differ by at
// most 24 levels in all but 0.5 % of the inked cells. At 300 dpi in colour the
// drawn values themselves would not do: the table's tone is what prints.
TEST_F(PrintTest, TonesAreWhatTheCaptureShows) {
    for (const Config c : {Config{false, 300}, Config{false, 600}, Config{true, 300}, Config{true, 600}}) {
        SCOPED_TRACE(std::string(c.colour ? "colour " : "mono ") + std::to_string(c.resolution));
        Capture cap;
        const std::string job = Print(c.colour, c.resolution, cap);
        ASSERT_FALSE(job.empty());
        const auto r =
            reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.pages.size(), 1u);
        const reader::Image& page = r.pages[0].raster;
        EXPECT_GT(TakeTextCells(r.pages[0], cap), 0u);
        const auto tone = kit::printkit::printed_tones(c.resolution);
        const int cell = c.resolution == 300 ? 8 : 16;
        const int area = cell * cell;
        std::size_t inked = 0, differ = 0, plain = 0;
        for (int cy = 0; cy + cell <= cap.height; cy += cell)
            for (int cx = 0; cx + cell <= cap.width; cx += cell) {
                int got[3] = {}, want[3] = {}, drawn[3] = {};
                for (int y = cy; y < cy + cell; ++y)
                    for (int x = cx; x < cx + cell; ++x) {
                        const reader::Rgb p = page.get(x, y);
                        got[0] += p.r;
                        got[1] += p.g;
                        got[2] += p.b;
                        for (int k = 0; k < 3; ++k) {
                            const std::uint8_t v = cap.planes[k][static_cast<std::size_t>(y) * cap.width + x];
                            want[k] += tone[v];
                            drawn[k] += v;
                        }
                    }
                bool ink = false, off = false, offPlain = false;
                for (int k = 0; k < 3; ++k) {
                    ink = ink || want[k] < 250 * area || got[k] < 250 * area;
                    off = off || std::abs(got[k] - want[k]) > 24 * area;
                    offPlain = offPlain || std::abs(got[k] - drawn[k]) > 24 * area;
                }
                inked += ink;
                differ += ink && off;
                plain += ink && offPlain;
            }
        ASSERT_GT(inked, 1000u);
        EXPECT_LE(differ * 1000, inked * 5) << differ << " of " << inked;
        if (c.colour && c.resolution == 300) {
            EXPECT_GT(plain * 10, inked) << plain << " of " << inked;
        }
    }
}

// A DIB on a landscape page in the 1200-dpi raster mode goes out as strips
// from the right, turned like the page's own, and reads back where it was
// stretched to (every block of the checker, nothing around it).
constexpr int kCheckerW = 6, kCheckerH = 4, kCheckerBlock = 60;
bool CheckerBlack(int i, int j) { return (i + j) % 2 == 0; }

void DrawChecker(HDC dc, int) {
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, kCheckerW, -kCheckerH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> bits(static_cast<std::size_t>(dib_row_bytes(kCheckerW, 24)) * kCheckerH);
    for (int y = 0; y < kCheckerH; ++y)
        for (int x = 0; x < kCheckerW; ++x)
            std::memset(bits.data() + static_cast<std::size_t>(y) * dib_row_bytes(kCheckerW, 24) + 3 * x,
                        CheckerBlack(x, y) ? 0 : 255, 3);
    StretchDIBits(dc, static_cast<INT16>(w / 5), static_cast<INT16>(h / 5), kCheckerW * kCheckerBlock,
                  kCheckerH * kCheckerBlock, 0, 0, kCheckerW, kCheckerH, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
}

TEST_F(PrintTest, DibOnALandscapePageInThe1200DpiModeLandsWhereItWasDrawn) {
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        Capture cap;
        const std::string job = Print(false, 1200, cap, landscape, &DrawChecker);
        ASSERT_FALSE(job.empty());
        ASSERT_NE(job.find("\x1b*b1027M"), std::string::npos);  // the 1200-dpi blocks
        const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << r.error.message;
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.summary.clipped_pixels, 0u);
        const reader::Image& page = r.pages[0].raster;
        const int left = cap.width / 5, top = cap.height / 5;
        std::size_t wrong = 0;
        long wx = -1, wy = -1;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int i = (x - left) / kCheckerBlock, j = (y - top) / kCheckerBlock;
                const int bx = (x - left) % kCheckerBlock, by = (y - top) % kCheckerBlock;
                const bool inside = x >= left && y >= top && i < kCheckerW && j < kCheckerH;
                // Edges may fall a dot either way between the two resolutions.
                if (inside && (bx < 2 || by < 2 || bx >= kCheckerBlock - 2 || by >= kCheckerBlock - 2)) continue;
                if (!inside && x >= left - 2 && y >= top - 2 && x < left + kCheckerW * kCheckerBlock + 2 &&
                    y < top + kCheckerH * kCheckerBlock + 2)
                    continue;
                const bool black = inside && CheckerBlack(i, j);
                if (!(page.get(x, y) == (black ? reader::kBlack : reader::kWhite)) && wrong++ == 0) wx = x, wy = y;
            }
        EXPECT_EQ(wrong, 0u) << "first at " << wx << "," << wy;
    }
}

// A picture printed with --document prints what a viewer shows on paper:
// transparent pixels as white, not as the colour stored under them, and
// partly covered ones blended with the paper; a damaged file is refused, and
// one too large to print is refused as such.
TEST(DocumentPicture, TransparencyPrintsAsThePaper) {
    struct Case {
        const char* what;
        png_uint_32 format;
        std::vector<std::uint8_t> pixel;  // one pixel in that format
        std::uint8_t r, g, b;
    };
    const Case cases[] = {
        {"transparent black", PNG_FORMAT_RGBA, {0, 0, 0, 0}, 255, 255, 255},
        {"half-covered red", PNG_FORMAT_RGBA, {255, 0, 0, 128}, 255, 127, 127},
        {"opaque colour", PNG_FORMAT_RGBA, {10, 200, 30, 255}, 10, 200, 30},
        {"transparent grey", PNG_FORMAT_GA, {0, 0}, 255, 255, 255},
        {"plain colour", PNG_FORMAT_RGB, {1, 2, 3}, 1, 2, 3},
    };
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kit-document-alpha.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        png_image im{};
        im.version = PNG_IMAGE_VERSION;
        im.width = 2;
        im.height = 1;
        im.format = c.format;
        std::vector<std::uint8_t> bytes(c.pixel);
        bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
        ASSERT_TRUE(png_image_write_to_file(&im, file.c_str(), 0, bytes.data(), 0, nullptr)) << im.message;
        kit::printkit::Image image;
        std::string error;
        ASSERT_TRUE(kit::printkit::read_png(file, image, error)) << error;
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.rgb.size(), 6u);
        EXPECT_EQ(image.rgb[3], c.r);
        EXPECT_EQ(image.rgb[4], c.g);
        EXPECT_EQ(image.rgb[5], c.b);
    }
    std::filesystem::resize_file(file, 40);
    kit::printkit::Image image;
    std::string error;
    EXPECT_FALSE(kit::printkit::read_png(file, image, error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    // Wider than the document limit: refused as too large, not as damaged.
    png_image wide{};
    wide.version = PNG_IMAGE_VERSION;
    wide.width = 20001;
    wide.height = 1;
    wide.format = PNG_FORMAT_GRAY;
    const std::vector<std::uint8_t> row(wide.width, 0);
    ASSERT_TRUE(png_image_write_to_file(&wide, file.c_str(), 0, row.data(), 0, nullptr)) << wide.message;
    EXPECT_FALSE(kit::printkit::read_png(file, image, error));
    EXPECT_NE(error.find("is too large to print"), std::string::npos) << error;
    std::filesystem::remove(file);
}

// GDI finds every graphics export by name, with its signature, at its ordinal.
TEST_F(PrintTest, TheDriverExportsTheGraphicsInterface) {
    const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
    ASSERT_GE(drv, 32);
    const struct {
        const char* name;
        const char* sig;
        WORD ordinal;
    } exports[] = {
        {"BITBLT", driver_sig::BITBLT, 1},           {"COLORINFO", driver_sig::COLORINFO, 2},
        {"ENUMOBJ", driver_sig::ENUMOBJ, 7},         {"OUTPUT", driver_sig::OUTPUT, 8},
        {"PIXEL", driver_sig::PIXEL, 9},             {"REALIZEOBJECT", driver_sig::REALIZEOBJECT, 10},
        {"SCANLR", driver_sig::SCANLR, 12},          {"DEVICEBITMAPBITS", driver_sig::DEVICEBITMAPBITS, 19},
        {"DEVICEBITMAP", "gdi:DEVICEBITMAP", 16},    {"FASTBORDER", "gdi:FASTBORDER", 17},
        {"SETATTRIBUTE", "gdi:SETATTRIBUTE", 18},
    };
    for (const auto& e : exports) {
        const FARPROC byName = module::get_proc_checked(drv, e.name, e.sig);
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(GetProcAddress(drv, MAKEINTRESOURCE(e.ordinal)), byName) << e.name;
    }
    FreeLibrary(drv);
}

}  // namespace
}  // namespace morvexa::test
