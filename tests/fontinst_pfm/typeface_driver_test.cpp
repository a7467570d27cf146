// The whole road of a scalable typeface as far as the printer: a generated
// library through the loader into the screen library, from there through the
// engine stand-in (which reads that library) into a PFM and a font file, and
// that soft font in the kit's driver's font list.
#include "driver/fonts/fontdata.h"
#include "driver/fonts/fontlist.h"
#include "driver/ui/devmode_fns.h"
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "platform/kernel/memory.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/typeface_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;

class TypefaceDriverTest : public InstallerTest {};

// Each stage takes what the one before left on disk or in the profile: index, screen library, PFM
// and font file, port section, font list. The ASSERTs stop at the first broken stage, since later
// ones would have nothing to work on.
TEST_F(TypefaceDriverTest, TheDriverListsThePrinterFontOfALibraryTypeface) {
    for (const auto& [name, bytes] : LibraryFiles({Library{}})) plant("C:\\LIB\\" + name, bytes);
    for (const char* dir : {"C:\\TD", "C:\\TYPE", "C:\\FONTS"}) plant(std::string(dir) + "\\KEEP", "");
    // There is room for a single entry, so n goes in as 1.
    INT16 n = 1;
    TypefaceLibraryEntry e{};
    ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, &e), 0);
    ASSERT_EQ(RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0), 0);
    // Names the directory the typeface was just registered in, which is how the engine finds the
    // library. It must be set before the build calls below.
    WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
    ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
    const HINSTANCE engine = win::LoadLibrary("PCLEO.DLL");
    // LoadLibrary reports failure as a value below 32, not as zero.
    ASSERT_GE(engine, 32);
    // pfm goes in holding the target directory and is used afterwards as the PFM's path in the
    // SoftFont1 key.
    char pfm[128] = "C:\\FONTS", face[70], sfs[128];
    WORD style = 0;
    const WORD wn = SymbolCode('W', 'N');
    ASSERT_EQ(BuildTypefacePfm(engine, e.number, wn, pfm, face, &style, FALSE), 1);
    ASSERT_EQ(BuildPcleoFile(engine, "C:\\FONTS", wn, e.number, sfs, sizeof sfs), 1);
    // The engine can go now, because the driver works from the written files.
    win::FreeLibrary(engine);

    // The soft font in the driver's port section, as the installer writes it.
    WriteProfileString("MORVEXA,LPT1", "SoftFont1", (std::string(pfm) + "," + sfs).c_str());
    // The key count must agree with the keys written. The section name must match the one put in
    // the request below.
    WriteProfileString("MORVEXA,LPT1", "SoftFonts", "1");
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));
    const HINSTANCE driver = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(driver, 32);
    morvexa::PrivateDevMode dm{};
    // DM_COPY has the driver fill dm, which BuildFontList then takes as its input.
    ASSERT_EQ(morvexa::EXTDEVICEMODE(0, 0, &dm, "Varnock KT-9050K series", "LPT1:", nullptr, nullptr, morvexa::DM_COPY), 1);
    // GHND gives zeroed, movable memory: fields not set here are zero, and a pointer needs
    // GlobalLock first.
    const HANDLE request = GlobalAlloc(GHND, sizeof(morvexa::FontListRequest));
    auto* r = static_cast<morvexa::FontListRequest*>(GlobalLock(request));
    std::strcpy(r->szSection, "MORVEXA,LPT1");
    r->nSoftFonts = 1;
    GlobalUnlock(request);
    std::int16_t code = 0;
    const HANDLE list = morvexa::BuildFontList(&dm, request, "LPT1:", driver, &code);
    ASSERT_NE(list, 0) << code;
    const auto* block = static_cast<const char*>(GlobalLock(list));
    // The block holds a header, then nFonts entries, then a pool of strings that the entries refer
    // to by offset.
    const auto& header = *reinterpret_cast<const morvexa::FontSummaryHeader*>(block);
    std::vector<morvexa::FontEntry> entries(static_cast<size_t>(header.nFonts));
    std::memcpy(entries.data(), block + sizeof header, entries.size() * sizeof(morvexa::FontEntry));
    // Points into the locked block itself, unlike the copied entries, so the list must stay locked
    // until the names are checked.
    const char* pool = block + sizeof header + entries.size() * sizeof(morvexa::FontEntry);
    int found = 0;
    for (const morvexa::FontEntry& f : entries) {
        // Key 1 stands for SoftFont1. Entries with other keys are passed over, so the list may
        // hold further fonts.
        if (f.iSoftFontKey != 1) continue;
        ++found;
        EXPECT_STREQ(pool + f.offFace, "Corvina (WN)");
        // The profile key holds a full path, but the list is expected to give the bare file name.
        EXPECT_STREQ(pool + f.offPfmName, "XYZ00WNO.PFM");
        EXPECT_STREQ(pool + f.offDownloadName, "XYZ00WNO.SFS");
        EXPECT_EQ(f.pfm.dfPoints, 12);
    }
    // Catches a font that is missing, which would skip the checks in the loop, as well as one
    // listed twice.
    EXPECT_EQ(found, 1);
    GlobalUnlock(list);
    GlobalFree(list);
    win::FreeLibrary(driver);
}

}  // namespace
}  // namespace kit::test
