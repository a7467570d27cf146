// The engine on the band of a real colour context: CreateDC on the kit's
// tree at 300 and 600 dpi, the font image GDI realizes from a .FON of the
// tree, text drawn into each band as it is handed out, and the page the band
// observer assembles equal to FreeType's rendering of the same file.
#include "driver/fonts/band_text.h"
#include "driver/graphics/band_render.h"
#include "host/printkit/printkit.h"
#include "tests/support/font_files.h"
#include "tests/support/windows_test.h"
#include "tests/support/winfnt_oracle.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// Column 0 is inked in every row, so each glyph starts with an upright bar that shows a wrong pen
// position. The seed shifts the rest of the pattern from one character to the next: with seed 65,
// x = 1 and y = 0 give 68, a multiple of 4, and so ink.
kit::test::FntGlyph bars(int width, int height, int seed) {
    kit::test::FntGlyph g;
    g.width = width;
    g.rows.assign(height, std::string(width, '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x * 3 + y + seed) % 4 == 0 || x == 0) g.rows[y][x] = '#';
    return g;
}

// The state handed to the observer through its context pointer: the text to draw, and the page put
// together from the bands. The font pointer refers into a locked block that the test owns, so that
// block must stay locked until printing is over.
struct Page {
    int width = 0, height = 0;
    std::vector<BYTE> plane0;
    const FONTINFO* font = nullptr;
    std::string text;
    int x = 0, y = 0;
    int bands = 0;
    bool colour = false;
};

// Draws the text into the band just handed out, copies the result into the page and then restores
// the band. The same text is drawn again for each band, and the clip keeps just the part that
// falls in it.
void OnBand(void* ctx, const BITMAP& band, const GRECT& rect) {
    Page& p = *static_cast<Page*>(ctx);
    // A band without bits is neither drawn nor counted.
    if (!band.bmBits) return;
    ++p.bands;
    p.colour = band.bmPlanes == 3;
    morvexa::BandBitmap bm = morvexa::BandOf(band);
    bm.bmType = 0;  // as text output sets it around the call
    // The band is the driver's: it is put back as it was once captured.
    const std::vector<BYTE> saved(bm.bmBits, bm.bmBits + morvexa::BandBufferSize(bm));
    DRAWMODE dm{};
    dm.bkMode = 1;
    dm.TextColor = 0x000000;
    const GRECT clip{0, 0, static_cast<INT16>(band.bmWidth), static_cast<INT16>(band.bmHeight)};
    // Page coordinates less the band's origin give band coordinates. For text at row 80 and a band
    // starting at row 96 the top is -16, so the first 16 rows are cut and the other 24 of the 40
    // are drawn.
    morvexa::BandStrBlt(bm, static_cast<INT16>(p.x - rect.left), static_cast<INT16>(p.y - rect.top), &clip,
                        reinterpret_cast<const BYTE*>(p.text.data()), static_cast<INT16>(p.text.size()), p.font, &dm,
                        nullptr);
    // The copy stops at the band's bitmap, at its rectangle and at the page, whichever ends first,
    // so a short last band cannot write past the page. Only plane 0 is kept, since black text
    // gives the same value in each plane.
    for (int by = 0; by < band.bmHeight && rect.top + by < rect.bottom && rect.top + by < p.height; ++by)
        for (int bx = 0; bx < band.bmWidth && rect.left + bx < rect.right && rect.left + bx < p.width; ++bx)
            p.plane0[static_cast<std::size_t>(rect.top + by) * p.width + rect.left + bx] = bitmap_row(band, 0, by)[bx];
    std::memcpy(bm.bmBits, saved.data(), saved.size());
}
void OnPage(void*, bool) {}

class BandContext : public kit::test::Windows95Test, public ::testing::WithParamInterface<int> {
protected:
    // The driver and the files installed beside it must lie in the system directory before the
    // test loads the driver by name.
    void SetUp() override {
        Windows95Test::SetUp();
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    }
};

TEST_P(BandContext, TextInGdisRasterFontOnTheBandIsWhatTheOracleGives) {
    const int dpi = GetParam();
    kit::test::FntSpec spec;
    spec.face = "Band Raster";
    spec.pix_height = 40;
    spec.ascent = 32;
    spec.resolution = dpi;
    spec.points = 7;
    // Widths run from 10 to 24 pixels; 'A', code 65, is 15 wide. Glyphs are stored from the first
    // character on, so a later lookup subtracts that character from the code.
    for (int c = spec.first; c <= spec.last; ++c) spec.glyphs.push_back(bars(10 + c % 15, 40, c));
    const std::string fon = kit::test::make_fon({kit::test::make_fnt(spec)}, "BANDRAST", "FONTRES 100,96,96 : Band Raster");
    plant("C:\\WINDOWS\\FONTS\\BANDRAST.FON", fon);
    WriteProfileString("fonts", "Band Raster 7 (Printer res)", "BANDRAST.FON");

    // GDI's image of the face for a 3-plane destination, in its block.
    std::vector<BYTE> bits(16 * 4 * 3, 0xFF);
    BITMAP colourBm{0, 16, 4, 16, 3, 8, bits.data(), 64, nullptr, 0, 0, 0};
    // The record points at itself, so it must stay where it is while GDI uses it.
    colourBm.bmlpPDevice = &colourBm;
    LOGFONT lf{};
    lf.lfHeight = 40;
    std::strcpy(lf.lfFaceName, "Band Raster");
    TEXTXFORM xf{};
    engine::ResolutionScope at(dpi);
    // Called without an output buffer, this returns the size to allocate; the second call fills
    // the block and must report the same size. More than 148 bytes means that there is something
    // beyond the header.
    const DWORD size = DMREALIZEOBJECT(&colourBm, OBJ_FONT, &lf, nullptr, &xf);
    ASSERT_GT(size, 148u);
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    BYTE* img = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_EQ(DMREALIZEOBJECT(&colourBm, OBJ_FONT, &lf, img, &xf), size);
    // The version is stored low byte first. 0x300 is the form wanted for the 3-plane destination.
    ASSERT_EQ(img[0] | img[1] << 8, 0x300);

    const HINSTANCE drv = LoadLibrary("MORVEXA.DRV");
    // On 16-bit Windows a result below 32 is an error code and not a handle.
    ASSERT_GE(drv, 32);
    auto extDeviceMode =
        module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    ASSERT_NE(extDeviceMode, nullptr);
    std::vector<BYTE> dm(407, 0);
    ASSERT_GE(extDeviceMode(0, drv, dm.data(), kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 0);
    dm[60] = 2;  // dmColor: colour
    dm[61] = 0;
    // Marks the colour field as one that has been set, in the second byte of the field mask.
    dm[41] = static_cast<BYTE>(dm[41] | 0x08);
    // The resolution is given as a negative 16-bit choice, stored low byte first: -2 for 600 dpi
    // becomes the bytes FE and FF.
    const int q = dpi == 300 ? -1 : -2;
    dm[403] = static_cast<BYTE>(q & 0xFF);
    dm[404] = static_cast<BYTE>((q >> 8) & 0xFF);
    dm[155] = 0;
    const HDC dc = CreateDC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", dm.data());
    ASSERT_NE(dc, 0) << gdi::last_error();
    Page page;
    page.width = GetDeviceCaps(dc, HORZRES);
    page.height = GetDeviceCaps(dc, VERTRES);
    // The page starts as 255, so a part that no band covers counts as bare paper, and missing text
    // shows as a difference.
    page.plane0.assign(static_cast<std::size_t>(page.width) * page.height, 255);
    page.font = reinterpret_cast<const FONTINFO*>(img + kFontInfoOffset);
    page.text = "Banded AWgj text";
    page.x = 200;
    page.y = 80;  // 96-row bands: the text crosses a band edge
    // The observer and the page live on the stack and are used through pointers, so they must
    // outlast the device context, which is deleted below before either goes away.
    gdi::BandObserver obs{&OnBand, &OnPage, &page};
    gdi::set_band_observer(dc, &obs);
    DOCINFO di{sizeof(DOCINFO), "text", "C:\\TEMP\\TEXT.PRN"};
    ASSERT_GT(StartDoc(dc, &di), 0);
    StartPage(dc);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    FreeLibrary(drv);
    // These two guards show that the run took the intended path: three planes, and more than one
    // band.
    ASSERT_TRUE(page.colour);
    ASSERT_GT(page.bands, 1);

    // Each pen position is the sum of the widths before it, counted from the start of the text;
    // the oracle adds the page position.
    std::vector<int> pens;
    int pen = 0;
    for (char c : page.text) {
        pens.push_back(pen);
        pen += spec.glyphs[static_cast<BYTE>(c) - spec.first].width;
    }
    const std::vector<bool> ink =
        kit::test::winfnt_ink(fon, 0, page.text, pens, page.x, page.y, page.width, page.height);
    int differ = 0, inked = 0, got_ink = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const bool want = ink[static_cast<std::size_t>(y) * page.width + x];
            // Black text gives exactly 0 in plane 0, so other values, near black included, count
            // as no ink.
            const bool got = page.plane0[static_cast<std::size_t>(y) * page.width + x] == 0;
            inked += want;
            got_ink += got;
            differ += want != got;
        }
    // Two blank pages would also be equal, so a fair amount of ink is asked for first.
    EXPECT_GT(inked, 200);
    EXPECT_EQ(differ, 0) << "ink wanted " << inked << ", drawn " << got_ink;
    GlobalUnlock(h);
    GlobalFree(h);
}

INSTANTIATE_TEST_SUITE_P(Dpi, BandContext, ::testing::Values(300, 600));

}  // namespace
