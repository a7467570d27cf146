// Device fonts as applications see them through GDI on the kit's tree: the
// layer's TrueType engine over the kit's fonts, the driver's generated
// resident metrics, printer information contexts of the installed driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "driver/fonts/physfont.h"
#include "driver/ui/devmode_fns.h"
#include "host/printkit/printkit.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {
namespace {

// Keeps every context and font a test creates until the end, so the tests can select and replace
// fonts without cleaning up, even when an assertion leaves them early.
class GdiDeviceFonts : public FontListTest {
protected:
    win::TreeOptions tree_options() const override {
        win::TreeOptions o;
        o.fonts = true;
        return o;
    }
    void TearDown() override {
        // The contexts go first because they still have the fonts selected, and GDI does not
        // delete a selected object. The tree itself is taken down last.
        for (win::HDC dc : dcs_) win::DeleteDC(dc);
        for (win::HFONT f : fonts_) win::DeleteObject(f);
        FontListTest::TearDown();
    }
    win::HDC Ic(int resolution = 300, int substitute = 1, int hpgl2 = 1) {
        PrivateDevMode dm{};
        // DM_COPY fills the structure with the driver's complete settings. The three fields under
        // test are changed only afterwards, since the call would overwrite them.
        EXPECT_EQ(EXTDEVICEMODE(0, driver_, &dm, kit::printkit::kDeviceName, "LPT1:", nullptr, nullptr, DM_COPY), 1);
        dm.wResolution = static_cast<WORD>(resolution);
        dm.bFontSubstitute = static_cast<BYTE>(substitute);
        dm.bHpgl2 = static_cast<BYTE>(hpgl2);
        const win::HDC dc = win::CreateIC(kit::printkit::kDriverName, kit::printkit::kDeviceName, "LPT1:", &dm);
        EXPECT_NE(dc, 0);
        dcs_.push_back(dc);
        return dc;
    }
    void Select(win::HDC dc, const char* face, int height, int escapement = 0) {
        win::LOGFONT lf{};
        lf.lfHeight = static_cast<win::INT16>(height);
        lf.lfEscapement = static_cast<win::INT16>(escapement);
        lf.lfWeight = 400;
        // The zeroed LOGFONT keeps the name terminated after at most 31 characters.
        std::strncpy(lf.lfFaceName, face, 31);
        const win::HFONT f = win::CreateFontIndirect(&lf);
        fonts_.push_back(f);
        win::SelectObject(dc, f);
    }
    static std::string Face(win::HDC dc) {
        char face[64] = {};
        win::GetTextFace(dc, sizeof face, face);
        return face;
    }
    std::vector<win::HDC> dcs_;
    std::vector<win::HFONT> fonts_;
};

struct Report {
    std::string face;
    WORD type;
};
win::INT16 Collect(const win::LOGFONT* lf, const win::TEXTMETRIC*, WORD type, void* data) {
    static_cast<std::vector<Report>*>(data)->push_back({lf->lfFaceName, type});
    return 1;
}

TEST_F(GdiDeviceFonts, EnumFontsReportsTheEnginesFacesThenEachDeviceFaceOnce) {
    const win::HDC dc = Ic();
    std::vector<Report> all;
    ASSERT_NE(win::EnumFonts(dc, nullptr, &Collect, &all), 0);
    // Starts at the end of the list, so if no device face is reported the later loops have nothing
    // to visit and the check for Garnet fails.
    std::size_t firstDevice = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].type != win::TRUETYPE_FONTTYPE) {
            firstDevice = i;
            break;
        }
    ASSERT_GT(firstDevice, 0u) << "TrueType faces first";
    // GDI's own raster faces of the tree follow the device's.
    std::size_t firstRaster = all.size();
    for (std::size_t i = firstDevice; i < all.size(); ++i)
        if (all[i].type == win::RASTER_FONTTYPE) {
            firstRaster = i;
            break;
        }
    for (std::size_t i = firstRaster; i < all.size(); ++i) EXPECT_EQ(all[i].type, win::RASTER_FONTTYPE) << all[i].face;
    bool garnet = false;
    for (std::size_t i = firstDevice; i < firstRaster; ++i) {
        SCOPED_TRACE(all[i].face);
        EXPECT_TRUE(all[i].type & win::DEVICE_FONTTYPE);
        for (std::size_t j = firstDevice; j < i; ++j) EXPECT_NE(all[j].face, all[i].face);
        garnet = garnet || all[i].face == "Garnet";
    }
    EXPECT_TRUE(garnet);

    std::vector<Report> one;
    ASSERT_NE(win::EnumFonts(dc, "Garnet", &Collect, &one), 0);
    int reports = 0;
    for (const Report& r : one) reports += r.face == "Garnet" && r.type == win::DEVICE_FONTTYPE;
    // Zero is also a multiple of 11, so the next check is needed to prove that the face was
    // reported at all.
    EXPECT_EQ(reports % 11, 0);
    EXPECT_GE(reports, 11) << "each style at 42 dots and the ten heights";
}

TEST_F(GdiDeviceFonts, TheSerifApplicationFaceWithSubstitutionPrintsInItsResidentFace) {
    const win::HDC on = Ic(300, 1);
    Select(on, "Times New Roman", -50);
    win::TEXTMETRIC tm{};
    ASSERT_TRUE(win::GetTextMetrics(on, &tm));
    // In tmPitchAndFamily the bit 0x08 marks a device font and 0x04 a TrueType font. Both are
    // checked because the face name is the same either way.
    EXPECT_TRUE(tm.tmPitchAndFamily & 0x08) << "a device font";
    EXPECT_FALSE(tm.tmPitchAndFamily & 0x04) << "not TrueType";
    EXPECT_EQ(Face(on), "Times New Roman") << "under the name the application asked for";

    // Without substitution the kit's TrueType face of that name is used.
    const win::HDC off = Ic(300, 0);
    Select(off, "Times New Roman", -50);
    ASSERT_TRUE(win::GetTextMetrics(off, &tm));
    EXPECT_TRUE(tm.tmPitchAndFamily & 0x04) << "TrueType";
}

// Checks the widths GDI reports against two sources: the design widths in the driver's resource,
// scaled here, and the advance the reader's printer fonts give for the same character. If they
// disagreed, text would be laid out differently from how it prints.
TEST_F(GdiDeviceFonts, AResidentFaceMeasuresAsThePrinterSetsIt) {
    reader::pclfonts::FontStore printer;
    for (const int res : {300, 600}) {
        SCOPED_TRACE(res);
        const win::HDC dc = Ic(res);
        // A sixth of the resolution is 12 points, the size passed to the printer's font store
        // below.
        Select(dc, "Garnet", -res / 6);
        win::INT16 w[6] = {};
        ASSERT_TRUE(win::GetCharWidth(dc, 65, 70, w));
        // The resident PFM's widths (Garnet is resource 32).
        const auto pfm = win::module::resource_bytes(driver_, win::MAKEINTRESOURCE(32), win::rt(259));
        // The width table follows 117 bytes of header and must hold 225 entries of two bytes, 567
        // bytes in all.
        ASSERT_GT(pfm.size(), 117u + 2 * 225u);
        for (int c = 65; c <= 70; ++c) {
            std::int16_t design;
            // The table starts with character 32, so A is read at 117 + 2 * 33 = 183. That offset
            // is odd, hence the copy instead of a cast to a 16-bit pointer.
            std::memcpy(&design, pfm.data() + 117 + 2 * (c - 32), 2);
            EXPECT_EQ(w[c - 65], ScaleWidth(design, 2048, res / 6, res)) << "character " << c;
            const auto g = printer.resident_by_face("Garnet", 400, false, 12.0, static_cast<std::uint8_t>(c), res);
            ASSERT_TRUE(g.ok);
            EXPECT_EQ(w[c - 65], static_cast<int>(g.advance)) << "character " << c;
        }
    }
}

TEST_F(GdiDeviceFonts, TheSansApplicationFaceAtEscapement450IsTrueType) {
    // In PCL: HP-GL/2 labels set text at any angle.
    const win::HDC dc = Ic(300, 1, 0);
    // Substitution is on, which would normally give a resident face, so it is the angle that
    // forces TrueType here.
    Select(dc, "Arial", -50, 450);
    win::TEXTMETRIC tm{};
    ASSERT_TRUE(win::GetTextMetrics(dc, &tm));
    EXPECT_TRUE(tm.tmPitchAndFamily & 0x04);
    // Only the escapement changes, on the same context, so the different result is due to the
    // angle alone.
    Select(dc, "Arial", -50, 900);
    ASSERT_TRUE(win::GetTextMetrics(dc, &tm));
    EXPECT_FALSE(tm.tmPitchAndFamily & 0x04) << "this model sets device fonts at 900";
}

}  // namespace
}  // namespace morvexa::test
