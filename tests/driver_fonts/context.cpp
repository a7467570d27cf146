/*
 * Builds the surroundings a font realization test needs: device blocks holding a font summary,
 * global blocks for the realized fonts, and a TrueType engine that answers by fixed arithmetic.
 * Soft fonts go into the port's section before the first context, because building a context's
 * list takes that section as input. Contexts and blocks pile up in the fixture's two vectors and
 * stay valid until TearDown. The engine's settings and counters are static, so they outlive a test
 * unless Install and Remove reset them.
 */
#include "tests/driver_fonts/context.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "platform/kernel/memory.h"

namespace morvexa::test {

namespace {

// Follows the two-call protocol: a null font asks for the size, and a second call fills the block.
// The size query succeeds even with fail set, so a test can reach the case where the size is known
// but the realization gives 0.
win::DWORD FakeRealize(const win::LOGFONT* lf, win::TEXTXFORM* xform, void* font) {
    if (font == nullptr) return static_cast<win::DWORD>(FakeEngine::size);
    if (FakeEngine::fail || lf == nullptr) return 0;
    // An unknown face falls back to the first one, so faces must not be empty. The comparison
    // stops at 32 characters because lfFaceName may be full and carry no NUL.
    std::string face = FakeEngine::faces.front();
    for (const std::string& f : FakeEngine::faces)
        if (strncasecmp(f.c_str(), lf->lfFaceName, 32) == 0) face = f;
    auto* bytes = static_cast<win::BYTE*>(font);
    std::memset(bytes, 0, static_cast<std::size_t>(FakeEngine::size));
    win::FONTINFO fi{};
    const int h = lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight;
    fi.dfPoints = 12;
    fi.dfVertRes = fi.dfHorizRes = 300;
    // A negative height excludes the internal leading, a positive one includes it: -50 gives 58
    // pixels with an ascent of 46, while 50 gives 50 with an ascent of 40.
    fi.dfPixHeight = static_cast<win::WORD>(lf->lfHeight < 0 ? h + 8 : h);
    fi.dfInternalLeading = 8;
    fi.dfAscent = static_cast<win::WORD>(fi.dfPixHeight * 4 / 5);
    fi.dfWeight = 400;  // one regular style of every face
    fi.dfItalic = lf->lfItalic;
    fi.dfPitchAndFamily = 0x21;
    fi.dfAvgWidth = 20;
    fi.dfMaxWidth = 40;
    fi.dfFirstChar = 32;
    fi.dfLastChar = 255;
    fi.dfFace = 60;
    std::memcpy(bytes, &fi, sizeof fi);
    // The name goes where dfFace points and strncpy fills 32 bytes, up to offset 92, so size must
    // be at least that.
    std::strncpy(reinterpret_cast<char*>(bytes + 60), face.c_str(), 32);
    if (xform != nullptr) *xform = win::TEXTXFORM{};
    ++FakeEngine::realized;
    return static_cast<win::DWORD>(FakeEngine::size);
}

win::INT16 FakeDelete(void*) {
    ++FakeEngine::deleted;
    return 1;
}

// A null face reports the whole list. The name is recorded before the callback runs, so a face
// whose callback stops the enumeration still appears in enumerated. With no match the result stays
// 1.
win::INT16 FakeEnumerate(const char* face, win::EnumFontsCallback callback, void* data) {
    win::INT16 result = 1;
    for (const std::string& f : FakeEngine::faces) {
        if (face != nullptr && strcasecmp(face, f.c_str()) != 0) continue;
        win::LOGFONT lf{};
        std::strncpy(lf.lfFaceName, f.c_str(), 31);
        win::TEXTMETRIC tm{};
        FakeEngine::enumerated.push_back(f);
        result = callback(&lf, &tm, win::TRUETYPE_FONTTYPE, data);
        if (result == 0) return 0;
    }
    return result;
}

win::INT16 FakeWidths(void*, win::WORD first, win::WORD last, win::INT16* widths) {
    ++FakeEngine::widthCalls;
    // Both ends are included, and width follows the character code: 65 gives 20, 66 gives 21, 69
    // gives 24. The counter is wider than WORD, so a last of 65535 still ends the loop.
    for (unsigned c = first; c <= last; ++c) widths[c - first] = static_cast<win::INT16>(20 + c % 5);
    return 1;
}

const TrueTypeEngine kFake{&FakeRealize, &FakeDelete, &FakeEnumerate, &FakeWidths};

}  // namespace

// Leaves faces alone, so a test may set them before or after this call; Remove puts the default
// list back.
void FakeEngine::Install(int s) {
    size = s;
    realized = deleted = widthCalls = 0;
    fail = false;
    enumerated.clear();
    gModule.fonts.engine = &kFake;
}

void FakeEngine::Remove() {
    gModule.fonts.engine = nullptr;
    faces = {"Liberation Sans"};
}

std::string WithTrailer(kit::test::PfmSpec spec, const char* field, const std::string& records) {
    // The PFM is built once just to learn its length, which is where the records will start: for
    // 700 bytes the field becomes 700. This holds as long as setting the field does not change the
    // length.
    const std::size_t at = kit::test::build_pfm(spec).size();
    spec.extension[field] = static_cast<std::int64_t>(at);
    return kit::test::build_pfm(spec) + records;
}

void FontContextTest::SetUp() {
    FontListTest::SetUp();
    gModule.startup.tuning.DisableResPFM = 0x4C;
}

// Summaries are released and blocks freed before the base TearDown unloads the driver. The unlock
// pairs with the lock Realize leaves on its blocks.
void FontContextTest::TearDown() {
    for (auto& p : contexts_) ReleaseFontSummary(p.get());
    contexts_.clear();
    for (win::HGLOBAL h : blocks_) {
        win::GlobalUnlock(h);
        win::GlobalFree(h);
    }
    blocks_.clear();
    FakeEngine::Remove();
    FontListTest::TearDown();
}

// Key and file numbers start at 1, so fonts[0] becomes SoftFont1 with SOFT1.PFM, followed by a
// comma and SOFT1.SFP when it has a download file.
void FontContextTest::PlantSoftFonts(const std::vector<SoftFont>& fonts) {
    std::vector<kit::test::IniKey> keys{{"SoftFonts", std::to_string(fonts.size())}};
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string pfm = "C:\\PCLFONTS\\SOFT" + n + ".PFM";
        plant(pfm, fonts[i].pfm);
        std::string value = pfm;
        if (fonts[i].download) {
            const std::string dl = "C:\\PCLFONTS\\SOFT" + n + ".SFP";
            plant(dl, "download");
            value += "," + dl;
        }
        keys.push_back({"SoftFont" + n, value});
    }
    PortSection(keys);
}

PDEVICE& FontContextTest::Context(int resolution, PDEVICE* share) {
    auto pdev = std::make_unique<PDEVICE>();
    pdev->wMagic = kMagicPortrait;
    pdev->page.bDeviceFonts = 1;
    pdev->page.wPagesPerSheet = 1;
    pdev->mode.wScale = 100;
    pdev->mode.wResolution = static_cast<WORD>(resolution);
    pdev->mode.wModelFlags = 0x40;
    if (share != nullptr) {
        pdev->owned.hFontSummary = share->owned.hFontSummary;
        auto* h = static_cast<FontSummaryHeader*>(win::GlobalLock(share->owned.hFontSummary));
        // Sharing bypasses BuildFontList, so the count is raised by hand; TearDown releases the
        // summary once per context, this one included.
        ++h->wRefCount;
        win::GlobalUnlock(share->owned.hFontSummary);
    } else {
        const PrivateDevMode dm = Settings();
        win::HANDLE list = BuildFontList(&dm, Request("LPT1:", 30), "LPT1:", driver_);
        EXPECT_NE(list, 0);
        pdev->owned.hFontSummary = list;
    }
    contexts_.push_back(std::move(pdev));
    // The vector holds pointers, so this reference survives later calls that make the vector grow.
    return *contexts_.back();
}

int FontContextTest::IndexOf(PDEVICE& pdev, const char* face) {
    const void* s = LockFontSummary(&pdev);
    int found = -1;
    const int n = static_cast<const FontSummaryHeader*>(s)->nFonts;
    for (int i = 0; i < n && found < 0; ++i)
        if (strcasecmp(SummaryPool(s) + SummaryEntries(const_cast<void*>(s))[i].offFace, face) == 0) found = i;
    UnlockFontSummary(&pdev);
    return found;
}

// Returns a copy, which stays usable after the unlock. The index is not checked, so a -1 from
// IndexOf must not be passed on.
FontEntry FontContextTest::Entry(PDEVICE& pdev, int index) {
    void* s = LockFontSummary(&pdev);
    const FontEntry e = SummaryEntries(s)[index];
    UnlockFontSummary(&pdev);
    return e;
}

void* FontContextTest::Realize(PDEVICE& pdev, const win::LOGFONT& lf, win::TEXTXFORM* xform, DWORD* size) {
    win::TEXTXFORM own{};
    const DWORD need = RealizeFont(&pdev, &lf, nullptr, xform != nullptr ? xform : &own);
    if (size != nullptr) *size = 0;
    if (need == 0) return nullptr;
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, need);
    void* p = win::GlobalLock(h);
    // Recorded before the second call, so the block is freed in TearDown even when that call gives
    // 0.
    blocks_.push_back(h);
    const DWORD got = RealizeFont(&pdev, &lf, p, xform != nullptr ? xform : &own);
    if (size != nullptr) *size = got;
    return got != 0 ? p : nullptr;
}

win::LOGFONT FontContextTest::Lf(const char* face, int height, int weight, int pitchAndFamily) {
    win::LOGFONT lf{};
    lf.lfHeight = static_cast<win::INT16>(height);
    lf.lfWeight = static_cast<win::INT16>(weight);
    lf.lfPitchAndFamily = static_cast<win::BYTE>(pitchAndFamily);
    // A face of 32 or more characters fills the field without a NUL; a shorter one is ended by the
    // zeroed structure.
    std::memcpy(lf.lfFaceName, face, std::min(std::strlen(face), sizeof lf.lfFaceName));
    return lf;
}

}  // namespace morvexa::test
