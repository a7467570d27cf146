// The kit's generated colour profiles: readable by a standard colour engine,
// which computes from them what the driver reads out of them.
#include "driver/graphics/colortable.h"
#include "tools/iccgen/icc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Last: it defines TRUE and FALSE as macros.
#include <lcms2.h>

using morvexa::BYTE;

namespace {

// A file that can't be opened gives an empty vector and no error, so callers must check the size
// or the content.
std::vector<BYTE> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// These are the staged files of the kit, found through a path that the build passes in as a macro.
const std::filesystem::path kColorDir = std::filesystem::path(KIT_STAGE_DIR) / "SYSTEM" / "COLOR";

TEST(KitProfiles, StandardEngineAgreesWithTheDriversReadingAtTheNodes) {
    for (const auto& kp : kit::icc::KitProfiles()) {
        SCOPED_TRACE(kp.file);
        const auto bytes = ReadFile(kColorDir / kp.file);
        // Comes before the reading below, so that a missing or cut-off file stops the test here.
        ASSERT_GT(bytes.size(), 16323u);
        std::vector<BYTE> clut(morvexa::kLutBytes);
        ASSERT_EQ(morvexa::ReadProfileClut(bytes, clut.data()), 1);

        cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
        cmsHPROFILE prn = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        ASSERT_NE(prn, nullptr);
        EXPECT_EQ(cmsGetDeviceClass(prn), cmsSigOutputClass);
        EXPECT_EQ(cmsGetColorSpace(prn), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(prn), cmsSigLabData);
        // The two flags keep the engine from caching results and from replacing the profile's
        // tables with a resampled version, which would blur the comparison at the nodes.
        cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, prn, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(t, nullptr);
        int worst = 0;
        for (int l = 0; l < 17; l += 2)
            for (int a = 0; a < 17; a += 3)
                for (int b = 0; b < 17; b += 3) {
                    // Turns node numbers into Lab values: 100 / 16 = 6.25 for L* and 255 / 16 =
                    // 15.9375 for a and b. Node 16 is L* 100, and node 8 is 127.5 - 128 = -0.5,
                    // the node next to neutral.
                    cmsCIELab in{6.25 * l, 15.9375 * a - 128, 15.9375 * b - 128};
                    BYTE out[3];
                    cmsDoTransform(t, &in, out, 1);
                    const BYTE* want = clut.data() + morvexa::GridOffset(l, a, b);
                    // Keeps only the largest difference, so a bad profile gives one failure and
                    // not hundreds.
                    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(out[k]) - int(want[k])));
                }
        EXPECT_LE(worst, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(prn);
        cmsCloseProfile(lab);

        // Paper white is no ink; the neutral axis gains ink as L* falls and stays near neutral.
        const BYTE* white = clut.data() + morvexa::GridOffset(16, 8, 8);
        EXPECT_EQ(white[0], 255);
        EXPECT_EQ(white[1], 255);
        EXPECT_EQ(white[2], 255);
        int last = 0;
        for (int l = 16; l >= 0; --l) {
            const BYTE* p = clut.data() + morvexa::GridOffset(l, 8, 8);
            const int ink = 3 * 255 - (p[0] + p[1] + p[2]);
            // Ink is counted as the distance from white, 765 minus the three bytes. A drop of 3
            // from one node to the next is tolerated, one step for each channel.
            EXPECT_GE(ink, last - 3) << "L node " << l;
            last = ink;
        }
    }
}

TEST(KitProfiles, GenerationIsDeterministic) {
    const auto& kp = kit::icc::KitProfiles()[0];
    kit::icc::Lut8Profile p;
    p.description = kp.description;
    p.copyright = "Colour profile of the KT-9050K printer-driver kit; free to copy with the kit.";
    kit::icc::BuildTables(kp.model, p);
    EXPECT_EQ(kit::icc::WriteProfile(p), ReadFile(kColorDir / kp.file));
    // This file lies one level above the profiles, in SYSTEM.
    EXPECT_EQ(kit::icc::DefaultPrimariesFile(), ReadFile(kColorDir.parent_path() / "tintarpp.dat"));
    // The primaries file holds the defaults, so it changes nothing.
    const auto m = morvexa::MatrixFromPrimariesFile(kit::icc::DefaultPrimariesFile());
    const auto d = morvexa::DefaultMonitorMatrix();
    EXPECT_EQ(std::memcmp(m.m, d.m, sizeof m.m), 0);
}

}  // namespace
