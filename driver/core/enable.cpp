// ENABLE, DISABLE and the resolution of the settings into a print mode.
//
// The steps of the resolution depend on each other in their order (a later
// rule reads what an earlier one decided), so they stay in one function in
// the order they take effect.
#include "driver/core/enable.h"

#include <cstring>

#include "driver/core/farmem.h"
#include "driver/core/job.h"
#include "driver/core/layer.h"
#include "driver/core/modelrow.h"
#include "driver/core/modstate.h"
#include "driver/core/paper.h"
#include "driver/graphics/engines.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/fonts/fontcache.h"
#include "driver/ui/devmode_fns.h"
#include "driver/graphics/hpgl.h"
#include "driver/core/uihooks.h"
#include "driver/graphics/colortable.h"
#include "platform/kernel/memory.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

// The other lock bits count only while this one is set.
constexpr BYTE kLockActive = 0x80;
constexpr BYTE kLockOneCopy = 0x01;
constexpr BYTE kLockNoPosters = 0x02;
constexpr BYTE kLockMonoOnly = 0x04;

constexpr WORD kHalftone256 = 256;
constexpr WORD kHalftone257 = 257;
constexpr WORD kHalftone259 = 259;

const TuningVars& Tuning() { return gModule.startup.tuning; }

bool ColorPage(const PrivateDevMode& dm) { return dm.dmColor == DMCOLOR_COLOR; }
bool NupPage(const PrivateDevMode& dm) { return dm.wPagesPerSheet == 2 || dm.wPagesPerSheet == 4; }
bool CustomColorMode(const PrivateDevMode& dm) { return (dm.wColorMode & 0x80) != 0; }

// Replaces the low word only; the high word of dwColorHalftone keeps what it held.
void SetColorHalftone(PrivateDevMode& dm, WORD h) {
    dm.dwColorHalftone = (dm.dwColorHalftone & 0xFFFF0000u) | h;
}

// Colour matching 1, the five adjustments 0 and the two halftones, in the
// standard colour mode only (neither custom nor the preset 127).
void StandardColorSettings(PrivateDevMode& dm, WORD colorHalftone, WORD monoHalftone) {
    if (CustomColorMode(dm) || dm.wColorMode == 127) return;
    dm.wColorMatching = 1;
    dm.cContrast = dm.cBrightness = dm.cRedGreen = dm.cYellowBlue = dm.cSaturation = 0;
    SetColorHalftone(dm, colorHalftone);
    dm.wMonoHalftone = monoHalftone;
}

// Printer screening (and fine mono turned into screening) leaves no room for
// the printer's fonts on the page: raster compression 0, TrueType to GDI.
void ScreeningTakesFonts(PrivateDevMode& dm) {
    dm.bCompression = 0;
    dm.bTrueTypeMode = 1;
    dm.bFontSubstitute = 0;
}

}  // namespace

// True when the page can use the printer's own fonts; one disqualifying setting is enough.
// ResolveSettings, FillGdiInfo and EnablePdevice all ask it, so a new rule here changes the
// settings, the reported capabilities and the context together. The scale test works before and
// after the conversion to a linear factor, since an area of 100 percent is also 100 linear.
bool DeviceFontsUsable(const PrivateDevMode& dm) {
    if (dm.wMediaType == 256) return false;
    if (win::GetSystemMetrics(win::SM_DBCSENABLED) != 0) return false;
    if (dm.wPosterFactor > 1) return false;
    if (ColorPage(dm) && dm.bCompression == 1) return false;
    if (ColorPage(dm) && dm.wScreening != 0 && dm.bHpgl2 == 0) return false;
    if (dm.wPagesPerSheet != 1) return false;
    if (dm.wScale != 100) return false;
    if (dm.bDuplex & 0x08) return false;
    if (dm.wCopyHandling & 0x03) return false;
    return true;
}

// Rewrites dm in place and returns the values that have no field in the record. It must run once
// per merged record: a second run would take the root of the scale again (50 becomes 70, then 83)
// and turn a two-page sheet back to its first orientation.
ResolvedMode ResolveSettings(PrivateDevMode& dm) {
    ResolvedMode r{};
    const TuningVars& t = Tuning();

    // 2. The scale is a percentage of the page area; the page needs the
    // linear factor.
    {
        std::int32_t area = dm.wScale;
        if (area < 0) area = 0;
        // Integer square root of area * 100, rounded down: an area of 50 percent gives 5000 and so
        // 70 percent linear. The result is held to 50 to 100, so areas below 25 percent print as
        // 25 would and enlargements print at full size.
        std::int32_t lin = 0;
        while ((lin + 1) * (lin + 1) <= area * 100) ++lin;
        if (lin < 50) lin = 50;
        if (lin > 100) lin = 100;
        dm.wScale = static_cast<INT>(lin);
    }

    // 3. The administrator lock.
    if (!gModule.adminLock.bLockLoaded) LoadAdminLock();
    const BYTE lock = gModule.adminLock.gLockFlags;
    // The lock is applied to the merged settings before the quality is worked out, so a copy
    // count, colour or poster factor chosen by the application is replaced before the later steps
    // read it.
    if (lock & kLockActive) {
        if (lock & kLockOneCopy) dm.dmCopies = 1;
        if (lock & kLockMonoOnly) dm.dmColor = DMCOLOR_MONOCHROME;
        if (lock & kLockNoPosters) dm.wPosterFactor = 1;
    }

    // 4. Manual duplex: no posters, the manual feed tray.
    bool duplexLowersBest = false;
    if (dm.bDuplex & 0x08) {
        dm.wPosterFactor = 1;
        dm.dmDefaultSource = 1;
        // Noted here and applied in step 5, because the quality is not known yet. With this set,
        // best quality falls to -2, which prints at 600 dpi without screening or fine mono.
        duplexLowersBest = (dm.bBinding & 0x02) != 0 && (ColorPage(dm) || t.MonoFineMode == 1);
    }

    // 5. The quality, -1 draft to -4 best.
    std::int16_t q;
    // The preset ignores the requested quality and fixes every colour setting itself.
    // StandardColorSettings skips mode 127, so the matching, adjustments and mono halftone set
    // here survive step 6. The mode number must therefore stay 127 until step 8.
    if (dm.wColorMode == 127) {
        q = -4;
        dm.dmColor = DMCOLOR_COLOR;
        dm.wColorMatching = 0;
        dm.wResolution = 600;
        dm.wRas1200 = 0;
        dm.wScreening = 1;
        dm.wMonoFine = 0;
        dm.cContrast = dm.cBrightness = dm.cRedGreen = dm.cYellowBlue = dm.cSaturation = 0;
        SetColorHalftone(dm, kHalftone256);
        dm.wMonoHalftone = kHalftone257;
        dm.bRetMono = dm.bRetColor = 0;
        dm.bTonerSave = 0;
        dm.bSpecialColor = 0;
    } else {
        // wBaseQuality shifts the request: a base of -4 leaves dmPrintQuality as it is, while a
        // base of -3 moves -4 to -3. Sums of 0 or more become draft, so with a base of -4 a
        // dots-per-inch value such as 600 also ends as -1.
        q = static_cast<std::int16_t>(dm.dmPrintQuality + (dm.wBaseQuality + 4));
        if (q >= 0) q = -1;
        if (duplexLowersBest && q == -4) q = -2;
    }
    if (NupPage(dm) && q == -4) q = -2;
    // These two lines must keep their order. A requested -3 is folded into -2 first; the next line
    // then uses -3 anew to mark a monochrome page of best quality without fine mono, which step 6
    // prints at 600 by 1200.
    if (q == -3) q = -2;
    if (!ColorPage(dm) && t.MonoFineMode != 1 && q == -4) q = -3;

    // 6. Apply the quality.
    const bool color = ColorPage(dm);
    switch (q) {
    case -4:
        dm.wResolution = 600;
        dm.wRas1200 = 0;
        if (color) {
            // The low bits are kept because ColorTableIndex reads bit 0: the preset's 1 becomes
            // 0x81 and selects the tables from 25 on instead of those from 21.
            dm.wScreening = static_cast<INT>(dm.wScreening | 0x80);
            dm.wMonoFine = 0;
            SetColorHalftone(dm, kHalftone256);
            StandardColorSettings(dm, kHalftone259, kHalftone257);
        } else {
            // With bHpgl2 cleared, step 7 finds wMonoFine set, moves 0xC0 into wScreening and
            // makes the page a colour page. Step 11 then sees a screened raster page and turns the
            // device fonts off.
            dm.bHpgl2 = 0;
            dm.wMonoFine = 0xC0;
            dm.wScreening = 0;
            StandardColorSettings(dm, kHalftone256, kHalftone257);
        }
        r.qualityFlag = 1;
        break;
    case -3:
        if (color) {
            dm.wResolution = 600;
            dm.wRas1200 = 0;
            SetColorHalftone(dm, kHalftone256);
            StandardColorSettings(dm, kHalftone259, kHalftone257);
        } else {
            dm.wResolution = 600;
            dm.wRas1200 = 600;
            if (dm.bCompression == 1) dm.bCompression = 3;
            dm.bHpgl2 = 0;
            StandardColorSettings(dm, kHalftone256, kHalftone257);
            // The page goes back to best quality, so r.quality and the colour table choice see -4;
            // the difference from fine mono is carried by wRas1200 alone.
            q = -4;
        }
        dm.wMonoFine = 0;
        dm.wScreening = 0;
        r.qualityFlag = 1;
        break;
    default:
        // Draft prints at 300 dpi; -2 prints at 600. The 300 set here is also what EnableSettings
        // falls back to when a poster does not fit.
        dm.wResolution = q == -1 ? 300 : 600;
        dm.wRas1200 = 0;
        dm.wMonoFine = 0;
        dm.wScreening = 0;
        if (color) SetColorHalftone(dm, kHalftone256);
        StandardColorSettings(dm, kHalftone256, kHalftone257);
        r.qualityFlag = 0;
        break;
    }

    // 7. Printer screening takes over the fonts.
    if (ColorPage(dm)) {
        // A colour page has no fine mono, so the field is cleared before step 12 and EnablePdevice
        // read it.
        dm.wMonoFine = 0;
        if (dm.wScreening != 0 && dm.bHpgl2 == 0) ScreeningTakesFonts(dm);
    } else if (dm.wMonoFine != 0 && dm.bHpgl2 == 0) {
        // A fine-mono raster page prints as a colour page screened black only.
        dm.dmColor = DMCOLOR_COLOR;
        dm.wScreening = dm.wMonoFine;
        dm.wMonoFine = 0;
        ScreeningTakesFonts(dm);
    }

    // 8. The preset colour mode is the first custom mode from here on.
    if (dm.wColorMode == 127) dm.wColorMode = 129;

    // 9. Reduced and poster pages are raster pages.
    if (dm.wPagesPerSheet == 1 && (dm.wScale != 100 || dm.wPosterFactor > 1)) {
        // Device fonts and HP-GL/2 are dropped for a page that is scaled or spread over sheets.
        // Compression 1 becomes 9 here for monochrome pages as well; the line after this block
        // does the same for colour pages of whatever layout.
        dm.bHpgl2 = 0;
        dm.bTrueTypeMode = 1;
        if (dm.bCompression == 1) dm.bCompression = 9;
    }
    if (ColorPage(dm) && dm.bCompression == 1) dm.bCompression = 9;

    // 10. Two pages per sheet lie side by side on a turned sheet.
    if (dm.wPagesPerSheet == 2)
        dm.dmOrientation = dm.dmOrientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;

    // 11. Fonts, pages per sheet and HP-GL/2.
    if (!DeviceFontsUsable(dm)) {
        // Runs after the compression changes above, since DeviceFontsUsable rejects a colour page
        // with compression 1, and that value has already been replaced by 9.
        dm.bTrueTypeMode = 1;
        dm.bFontSubstitute = 0;
        dm.bHpgl2 = 0;
        dm.wMonoFine = 0;
    }
    if (NupPage(dm)) {
        dm.bHpgl2 = 0;
        dm.bTrueTypeMode = 1;
        dm.bFontSubstitute = 0;
    }
    // Value 1 leaves TrueType to GDI, which an HP-GL/2 page does not use; the blocks above have
    // already cleared bHpgl2 wherever 1 was forced.
    if (dm.bHpgl2 != 0 && dm.bTrueTypeMode == 1) dm.bTrueTypeMode = 0;

    // Compression settings the engines have no method for would drop the
    // page's raster; they print with the best method instead.
    if (dm.bCompression > 4 && dm.bCompression != 9) dm.bCompression = 9;

    // 12. The resolution GDI sees.
    if ((dm.wModelFlags & kModelFlagHpgl2) == 0) dm.bHpgl2 = 0;
    if (dm.wResolution == 600 && dm.wMonoFine != 0) {
        r.resolution = 300;
        r.shift = 0;
    } else {
        r.resolution = dm.wResolution;
        r.shift = dm.wResolutionShift;
    }
    // An HP-GL/2 page works in unshifted coordinates. This must follow the model check above,
    // which may just have cleared bHpgl2.
    if (dm.bHpgl2 != 0) r.shift = 0;
    r.quality = q;
    return r;
}

// Picks a table number from blocks that start at 0 (draft), 7 (normal), 14 (-3), and 21 or 25
// (best). Custom modes 129 to 131 add 1 to 3, and halftone 259 adds 3 more outside best quality:
// mode 130 at -2 with 259 gives 7 + 2 + 3 = 12, and mode 129 at -4 with screening 0x81 gives 26.
// Standard mode takes the start of its block and ignores the halftone.
std::int16_t ColorTableIndex(std::int16_t colorMode, std::int16_t quality, std::int16_t screening,
                             std::int16_t halftone) {
    const bool fourBit = (screening & 1) != 0;
    const bool h259 = halftone == 259;
    int row = 0;  // standard
    if (colorMode >= 129 && colorMode <= 131) row = colorMode - 128;
    if (quality == -4) return static_cast<std::int16_t>(row == 0 ? (fourBit ? 25 : 21) : (fourBit ? 25 : 21) + row);
    if (row == 0) return quality == -3 ? 14 : quality == -1 ? 0 : 7;
    const int base = quality == -3 ? 14 : quality == -1 ? 0 : 7;
    return static_cast<std::int16_t>(base + row + (h259 ? 3 : 0));
}

// Returns the bytes left for downloaded fonts. At 4 MB the formula gives 3535 KB; page protection
// 2 takes 869, leaving 2666 KB or 2729984 bytes. The fixed 29995 is the formula's value for 32 MB,
// so larger memories add nothing. A negative remainder counts as 0.
LONG FontMemoryBudget(std::int16_t memoryMb, BYTE pageProtect) {
    const std::int32_t kb = memoryMb >= 33 ? 29995 : std::int32_t{memoryMb} * 945 - 245;
    std::int32_t reserve = 0;
    if (pageProtect == 2 || pageProtect == 3) reserve = 869;
    if (pageProtect == 4) reserve = 1068;
    const std::int32_t left = kb - reserve;
    return left > 0 ? left * 1024 : 0;
}

// Fills the capability record from settings that are already resolved. It starts by clearing the
// whole record, so fields the caller sets itself must be written afterwards, as EnableGdiInfo
// does.
void FillGdiInfo(win::GDIINFO& g, PrivateDevMode& dm, std::int16_t resolution) {
    const TuningVars& t = Tuning();
    g = win::GDIINFO{};
    g.dpVersion = 0x0400;
    g.dpTechnology = win::DT_RASPRINTER;
    g.dpBitsPixel = 8;
    g.dpPlanes = 3;
    g.dpNumBrushes = 17;
    g.dpNumPens = 2;
    g.dpNumFonts = 4;
    g.dpNumColors = 8;
    g.dpPolygonals = 8;
    g.dpText = 9;
    g.dpRaster = 0x2297;
    g.dpAspectX = 300;
    g.dpAspectY = 300;
    g.dpAspectXY = 424;
    g.dpStyleLen = 848;
    g.dpMLoWin = {254, 254};
    g.dpMHiWin = {2540, 2540};
    g.dpELoWin = {100, 100};
    g.dpEHiWin = {1000, 1000};
    g.dpTwpWin = {1440, 1440};
    g.dpDCManage = 1;
    g.dpCaps1 = 8;

    const std::int16_t s = ScaleLength(dm, resolution);
    // One logical inch is s dots on both axes. The y extent is negative because the metric and
    // English mapping modes count upwards while device rows count downwards.
    const win::GPOINT vpt{s, static_cast<std::int16_t>(-s)};
    g.dpMLoVpt = g.dpMHiVpt = g.dpELoVpt = g.dpEHiVpt = g.dpTwpVpt = vpt;
    g.dpLogPixelsX = g.dpLogPixelsY = s;

    if (dm.bHpgl2 != 0) {
        g.dpNumBrushes = 2;
        g.dpNumPens = 2;
        g.dpText = 0x19;
        g.dpCurves = 0x01FF;
        g.dpLines = 0x00F2;
        g.dpPolygonals = 0x00FF;
        g.dpRaster = 0x2295;
        if (t.GL2Banding != 0) g.dpRaster |= win::RC_BANDING;
    } else {
        g.dpNumBrushes = 17;
        g.dpNumPens = 2;
        g.dpText = 9;
        g.dpCurves = 0;
        g.dpLines = 0;
        g.dpPolygonals = 8;
        g.dpRaster = 0x2287;
    }
    // Comes after the HP-GL/2 branch because it overrides the dpText set there.
    if (!DeviceFontsUsable(dm)) {
        g.dpNumFonts = 0;
        g.dpText = 0;
    } else {
        g.dpRaster |= win::RC_GDI20_OUTPUT;
    }
    if (t.UseExtTextOut != 0) g.dpRaster |= win::RC_GDI20_OUTPUT;
    // A setting of 1 removes the capability from every page, 0 from monochrome pages only; other
    // values leave it in place.
    if (t.SetDiBitmap == 1 || (t.SetDiBitmap == 0 && !ColorPage(dm)))
        g.dpRaster = static_cast<WORD>(g.dpRaster & ~win::RC_DI_BITMAP);
    if (layer::GetScreenRasterCaps() & win::RC_BITMAP64) g.dpRaster |= 0x0408;

    if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
        win::GPOINT* pairs[10] = {&g.dpMLoWin, &g.dpMLoVpt, &g.dpMHiWin, &g.dpMHiVpt, &g.dpELoWin,
                                  &g.dpELoVpt, &g.dpEHiWin, &g.dpEHiVpt, &g.dpTwpWin, &g.dpTwpVpt};
        for (win::GPOINT* p : pairs) {
            const std::int16_t x = p->x, y = p->y;
            // A plain swap would turn the viewport (300, -300) into (-300, 300) and flip both
            // axes. Negating both parts keeps the minus sign on y, so the pair stays (300, -300).
            // Window pairs are positive and are simply swapped.
            if (y >= 0)
                *p = {y, x};
            else
                *p = {static_cast<std::int16_t>(-y), static_cast<std::int16_t>(-x)};
        }
    }
    if (dm.bTrueTypeMode == 1)
        g.dpCaps1 |= win::C1_GDI_TRUETYPE;
    else if ((t.DisableResPFM & 0x20) == 0)
        g.dpText |= win::TC_UA_ABLE | win::TC_SO_ABLE;
}

// Makes this context's colour settings the current ones. A zero wMagic marks a block that was not
// set up, since EnablePdevice clears the block and stores a nonzero mark later; DISABLE applies
// the same test.
void LoadDcColorState(const PDEVICE* pdev) {
    if (pdev == nullptr || pdev->wMagic == 0) return;
    LoadColorState(pdev->colorState, pdev->page.bSpecialColor);
}

// Gathers the page properties the band set-up needs. It reads the context, not the settings
// record, so EnablePdevice may call it only after the final resolution, compression, screening and
// HP-GL/2 values are stored there.
BandPage BandPageOf(const PDEVICE* pdev) {
    BandPage p;
    p.landscape = IsLandscape(pdev);
    p.color = IsColorPage(pdev);
    p.colorKind = GetColorKind(pdev);
    p.pagesPerSheet = pdev->page.wPagesPerSheet;
    p.scale = pdev->mode.wScale;
    p.mediaType = pdev->page.wMediaType;
    p.hpgl2 = pdev->page.bHpgl2 != 0;
    p.compression = pdev->mode.bCompression;
    p.screening = pdev->page.wScreening;
    p.resolution = static_cast<INT>(pdev->mode.wResolution);
    p.ras1200 = pdev->mode.wRas1200;
    return p;
}

namespace {

// Steps 1 to 13, shared by both calls: the merged and resolved settings and
// the page geometry.
bool EnableSettings(const char* device, const char* output, void* lpData, PrivateDevMode& dm,
                    ResolvedMode& mode, BandPaperRecord& paper) {
    if (EXTDEVICEMODE(0, 0, &dm, device, output, static_cast<const PrivateDevMode*>(lpData), nullptr,
                      DM_COPY | DM_MODIFY) < 0)
        return false;
    mode = ResolveSettings(dm);
    // 13. The page geometry.
    PrivateDevMode tried = dm;
    // The search works on a copy, so its changes reach dm only when it succeeds, and the poster
    // retry below starts from the resolved settings.
    if (FindPaperFormat(paper, gModule.startup.gInstance, tried,
                        static_cast<WORD>(static_cast<WORD>(dm.dmPaperSize) | 0x8000))) {
        dm = tried;
        return true;
    }
    // A poster at 600 dpi whose sheet passes 16-bit page coordinates prints
    // at 300 dpi, as the draft quality would.
    if (dm.wPagesPerSheet == 1 && dm.wPosterFactor > 1 && dm.wResolution == 600) {
        // The record and the mode change together: EnablePdevice takes the resolution from dm,
        // while FillGdiInfo is given mode.resolution. Changing one alone would make the two ENABLE
        // calls describe different pages.
        dm.wResolution = 300;
        dm.wRas1200 = 0;
        mode.quality = -1;
        mode.qualityFlag = 0;
        mode.resolution = 300;
        if (FindPaperFormat(paper, gModule.startup.gInstance, dm,
                            static_cast<WORD>(static_cast<WORD>(dm.dmPaperSize) | 0x8000)))
            return true;
    }
    return false;
}

std::int16_t EnableGdiInfo(win::GDIINFO& g, WORD wStyle, PrivateDevMode& dm, const ResolvedMode& mode,
                           const BandPaperRecord& paper) {
    FillGdiInfo(g, dm, mode.resolution);
    // Tells GDI how large a block to allocate. EnablePdevice clears exactly this many bytes for
    // the same style, so both places must choose the size alike.
    g.dpDEVICEsize = static_cast<WORD>((wStyle & win::ENABLE_INFO_CONTEXT) ? kPdeviceSizeIc : kPdeviceSizeDc);
    const std::int32_t r = ScaleLength(dm, mode.resolution);
    const std::int32_t cx = paper.rec.cxPrintable, cy = paper.rec.cyPrintable;
    if (r != 0) {
        // Dots become tenths of a millimetre and then whole millimetres: 2400 dots at 300 dpi give
        // 2032 and so 203. The product is formed in 32 bits, because 2400 * 254 already passes the
        // 16-bit range.
        g.dpHorzSize = static_cast<std::int16_t>((cx * 254 / r) / 10);
        g.dpVertSize = static_cast<std::int16_t>((cy * 254 / r) / 10);
    }
    g.dpHorzRes = static_cast<std::int16_t>(cx);
    g.dpVertRes = static_cast<std::int16_t>(cy);
    if (dm.bHpgl2 != 0) g.dpClip = 1;
    // Replaces the colour values from FillGdiInfo. A fine-mono page that step 7 turned into a
    // colour page does not come here and is reported as colour.
    if (dm.dmColor == DMCOLOR_MONOCHROME) {
        g.dpBitsPixel = 1;
        g.dpPlanes = 1;
        g.dpNumColors = 2;
        g.dpClip = 1;
    }
    return kGdiInfoSize;
}

// The contexts share one selector: the first allocates it and the last one to go frees it. Each
// successful EnablePdevice leaves one count, which DISABLE takes back.
void CountContext() {
    auto& e = gModule.enable;
    if (e.cContexts++ == 0) e.wSharedSelector = win::AllocSelector(0);
}

void UncountContext() {
    auto& e = gModule.enable;
    // A call without a matching count is ignored, so the counter cannot fall below zero and upset
    // the next first allocation.
    if (e.cContexts <= 0) return;
    if (--e.cContexts == 0 && e.wSharedSelector != 0) {
        win::FreeSelector(e.wSharedSelector);
        e.wSharedSelector = 0;
    }
}

bool StartsWithNetworkPath(const char* s) {
    // The second character is read only when the first is a slash, so an empty name is not read
    // past its NUL.
    return s != nullptr && ((s[0] == '/' && s[1] == '/') || (s[0] == '\\' && s[1] == '\\'));
}

// Builds the context from the resolved settings and returns 1, or 0 when the font summary cannot
// be had. Order matters: later parts read fields stored earlier, and the band header and colour
// state are set up only once the context's values are final.
std::int16_t EnablePdevice(PDEVICE* pdev, WORD wStyle, const char* device, const char* output,
                           PrivateDevMode& dm, const ResolvedMode& mode, const BandPaperRecord& paper) {
    // The whole block GDI allocated for this style starts zeroed, the seed
    // row of a device context included.
    const std::size_t size = (wStyle & win::ENABLE_INFO_CONTEXT) ? kPdeviceSizeIc : kPdeviceSizeDc;
    std::memset(static_cast<void*>(pdev), 0, size);

    const bool modelHpgl = (dm.wModelFlags & kModelFlagHpgl2) != 0;
    const bool onePage = dm.wPagesPerSheet == 1;
    const bool poster = onePage && dm.wPosterFactor > 1;
    const bool fontsUsable = DeviceFontsUsable(dm);

    // The paper record: a poster page is the whole physical sheet.
    pdev->rcPaper = paper.rec;
    if (poster) {
        pdev->rcPaper.cxPaper = paper.cxSheet;
        pdev->rcPaper.cyPaper = paper.cySheet;
        pdev->rcPaper.cxPrintable = paper.cxSheetPrintable;
        pdev->rcPaper.cyPrintable = paper.cySheetPrintable;
        pdev->rcPaper.xOffset = paper.xSheetOffset;
        pdev->rcPaper.yOffset = paper.ySheetOffset;
    }
    // Other layouts keep the zero origin left by the clearing above.
    if (NupPage(dm)) {
        pdev->page.xNupOrigin = paper.xNupOrigin;
        pdev->page.yNupOrigin = paper.yNupOrigin;
    }
    pdev->page.wPaperWidthDots = dm.wPaperWidthDots;
    pdev->page.wPaperHeightDots = dm.wPaperHeightDots;

    pdev->band.wBandHeight = 96;
    // Bit 7 of bSleepMinutes turns learning off. Where it stays on, bit 7 of bSleepLearning
    // records that the output is a network path.
    pdev->mode.bSleepLearning = (dm.bSleepMinutes & 0x80) ? 0 : dm.bSleepLearning;
    if (pdev->mode.bSleepLearning != 0 && StartsWithNetworkPath(output)) pdev->mode.bSleepLearning |= 0x80;
    // Holds the factor less one, so a 2 by 2 poster stores 1 and 0 means no poster.
    pdev->band.wPosterTiles = poster ? static_cast<INT>(dm.wPosterFactor - 1) : 0;
    pdev->band.wTileWidth = dm.wTileWidth;
    pdev->band.wTileHeight = dm.wTileHeight;
    pdev->band.wCoordShift = mode.shift;

    pdev->bandMem.cbMonoRow =
        (dm.wModelCaps & 0x0800) ? CalcRowBufferSize(pdev->rcPaper, mode.shift, dm) : 0;
    pdev->page.wCopies = ClampCopies(dm.dmCopies);
    pdev->mode.bCopyMode = static_cast<BYTE>(dm.wCopyHandling & 0xFF);
    pdev->page.bDeviceFonts = fontsUsable ? 1 : 0;
    pdev->page.wMediaType = dm.wMediaType;

    // The colour state.
    DcColorState& cs = pdev->colorState;
    // Matching 1 maps to 0, 3 to 1 and the rest to 2. The preset arrives as mode 129 with matching
    // 0, so it gets 2 here and no system colour matching below, which needs bit 1 of
    // wColorMatching.
    cs.wMatching = dm.wColorMatching == 1 ? 0 : dm.wColorMatching == 3 ? 1 : 2;
    cs.wSystemIcm = (CustomColorMode(dm) && (dm.wColorMatching & 0x02)) ? 1 : 0;
    pdev->mode.wHalftone = static_cast<std::int16_t>(dm.dwColorHalftone & 0xFFFF);
    cs.wColorTable = ColorTableIndex(dm.wColorMode, mode.quality, dm.wScreening, pdev->mode.wHalftone);
    cs.wContrast = dm.cContrast;
    cs.wBrightness = dm.cBrightness;
    cs.wRedGreen = dm.cRedGreen;
    cs.wYellowBlue = dm.cYellowBlue;
    cs.wSaturation = dm.cSaturation;
    cs.wColor = dm.dmColor;
    cs.wMediaType = dm.wMediaType;
    pdev->job.wColorSubMode = 0;
    pdev->page.bAutoSource = dm.bAutoSource;
    pdev->page.bSpecialColor = dm.bSpecialColor;
    const BYTE ret = ColorPage(dm) ? dm.bRetColor : dm.bRetMono;
    pdev->mode.bRet = ret <= 4 ? ret : 0;  // no RET value above 4: RET off

    pdev->wMagic = dm.dmOrientation == DMORIENT_LANDSCAPE ? kMagicLandscape : kMagicPortrait;
    pdev->wMagicCopy = pdev->wMagic;

    pdev->text.dwFontMemory = FontMemoryBudget(dm.wMemoryMb, dm.bPageProtect);
    pdev->text.dwFontMemoryLeft = pdev->text.dwFontMemory;
    pdev->text.wCurTrueTypeId = -1;
    pdev->text.wNextTrueTypeId = 0x4000;
    // Fonts are checked again on the final record, because step 12 may have cleared bHpgl2 after
    // step 11 asked.
    pdev->page.bTrueTypeMode = fontsUsable ? dm.bTrueTypeMode : 1;
    pdev->mode.bFontSubstitute = fontsUsable ? dm.bFontSubstitute : 0;
    pdev->page.bMonoDither = dm.wMonoHalftone == 256 ? 0 : 1;

    pdev->page.wPaperSource = dm.dmDefaultSource;
    pdev->page.wPaperSize = dm.dmPaperSize;
    pdev->page.wMaxSoftFonts = dm.wMaxSoftFonts;
    pdev->page.wMaxSoftFontsPerPage = dm.wMaxSoftFontsPerPage;
    pdev->mode.wModelCaps = dm.wModelCaps;
    pdev->mode.wModelFlags = dm.wModelFlags;
    pdev->page.wWhiteTextThreshold = dm.wWhiteTextThreshold;
    pdev->mode.wResolution = static_cast<WORD>(dm.wResolution);
    pdev->mode.wRas1200 = dm.wRas1200;
    pdev->page.wPagesPerSheet = dm.wPagesPerSheet;
    pdev->mode.wScale = dm.wScale;
    pdev->mode.bBidi = dm.bBidi;
    pdev->mode.bTonerSave = dm.bTonerSave;
    pdev->mode.bSleepMinutes = dm.bSleepMinutes;
    pdev->job.bDuplex = dm.bDuplex;
    if (dm.bDuplex & 0x08) {
        // Only the offset bit is taken from bBinding; the shift's own state bits in bJobFlags
        // start at 0.
        pdev->job.bJobFlags = static_cast<BYTE>(dm.bBinding & kJobBindingOffset);
        if (pdev->job.bJobFlags & kJobBindingOffset) pdev->job.wBindingOffset = dm.wBindingOffset;
    }
    pdev->mode.bOverlayFlags = dm.bOverlayFlags;
    pdev->mode.bOverlayPage = dm.bOverlayPage;
    pdev->mode.wOverlayMacroId = dm.wOverlayMacroId;

    pdev->page.bHpgl2 = modelHpgl ? dm.bHpgl2 : 0;
    pdev->mode.bPageProtect = dm.bPageProtect;

    pdev->owned.hPoints = win::GlobalAlloc(win::GMEM_MOVEABLE, 512);
    // 512 bytes hold 128 points of 4 bytes. A failed allocation does not fail the call; the
    // capacity of 0 records it.
    pdev->owned.cPointsMax = pdev->owned.hPoints != 0 ? 128 : 0;

    BYTE compression = dm.bCompression;
    // Method 1 is kept only for unshifted coordinates; a nonzero shift changes it to 3.
    if (compression == 1 && (mode.shift != 0 || (modelHpgl && dm.wResolution == 600 && dm.wMonoFine != 0)))
        compression = 3;
    pdev->mode.bCompression = compression;

    CopyStringN(pdev->mode.szOverlayTitle, dm.szOverlayTitle, sizeof pdev->mode.szOverlayTitle);
    // A model without the HP-GL/2 flag is held to 300 dpi and GDI's TrueType whatever the settings
    // say. This has to precede the resolution tests below and the copy into the colour state.
    if (!modelHpgl) {
        pdev->page.wDirectRaster = 0;
        pdev->page.bHpgl2 = 0;
        pdev->mode.wResolution = 300;
        pdev->mode.bFontSubstitute = 0;
        pdev->page.bTrueTypeMode = 1;
    }
    if (ColorPage(dm)) {
        pdev->page.wDirectRaster = dm.wMonoFine;
        pdev->page.wScreening = dm.wScreening;
    } else if (pdev->mode.wResolution == 600) {
        pdev->page.wDirectRaster = dm.wMonoFine;
        if (pdev->page.wDirectRaster != 0) pdev->mode.wResolution = 300;
    } else {
        pdev->page.wDirectRaster = 0;
    }
    // Copied last, so the colour state holds the resolution after the model and raster rules have
    // changed it.
    cs.wResolution = static_cast<std::int16_t>(pdev->mode.wResolution);

    CopyStringN(pdev->page.szOutput, output != nullptr ? output : "", sizeof pdev->page.szOutput);
    CopyStringN(pdev->page.szDevice, device != nullptr ? device : "", sizeof pdev->page.szDevice);

    // The band header for the page; its memory comes with the first band.
    SetupBandBitmap(pdev->band, BandPageOf(pdev), pdev->rcPaper, mode.shift, false);

    // The tone curves of this context's colour settings, and a colour table
    // built anew at the next colour mapping.
    LoadDcColorState(pdev);
    // The curves are loaded after LoadDcColorState has made this context's settings current; in
    // the other order they would come from the previous context's settings.
    LoadToneCurves();
    ForceColorLutRebuild();

    CountContext();
    pdev->owned.hFontSummary = GetFontSummary(gModule.startup.gInstance, &dm, device, output);
    if (pdev->owned.hFontSummary == 0) {
        // Undo what this call took: the context is not created.
        win::GlobalFree(pdev->owned.hPoints);
        pdev->owned.hPoints = 0;
        pdev->owned.cPointsMax = 0;
        UncountContext();
        return 0;
    }
    // Allocated after the font summary, so the failure path above has no row buffer to free. A
    // size of 0 means that the model needs none.
    if (!ColorPage(dm) && pdev->bandMem.cbMonoRow != 0)
        pdev->bandMem.hMonoRow = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, pdev->bandMem.cbMonoRow);
    // This flag is global, so the context enabled last decides it.
    gColor.qualityFlag = mode.qualityFlag;
    return 1;
}

}  // namespace

// GDI calls this twice: with ENABLE_GDIINFO for the capability record, answered with its size,
// then to fill the block of the announced size, answered with 1. Both calls resolve the settings
// from the beginning, so equal arguments lead to equal pages. 0 means failure.
std::int16_t ENABLE(void* lpDevInfo, WORD wStyle, const char* lpDestDevType, const char* lpOutputFile,
                    void* lpData) {
    if (lpDevInfo == nullptr) return 0;
    PrivateDevMode dm{};
    ResolvedMode mode{};
    BandPaperRecord paper{};
    if (!EnableSettings(lpDestDevType, lpOutputFile, lpData, dm, mode, paper)) return 0;
    if (wStyle & win::ENABLE_GDIINFO)
        return EnableGdiInfo(*static_cast<win::GDIINFO*>(lpDevInfo), wStyle, dm, mode, paper);
    return EnablePdevice(static_cast<PDEVICE*>(lpDevInfo), wStyle, lpDestDevType, lpOutputFile, dm, mode, paper);
}

std::int16_t DISABLE(void* lpDevice) {
    auto* pdev = static_cast<PDEVICE*>(lpDevice);
    // A block that was not set up holds nothing to release, and returning here also leaves the
    // context count alone.
    if (pdev == nullptr || pdev->wMagic == 0) return 1;
    // A context deleted in mid-job takes its job with it, as ABORTDOC would.
    AbandonJobOf(pdev);
    // The job is ended first, while the buffers released from here on still exist. Handles freed
    // directly are set to 0 so that a later test does not take them for live memory.
    FreeSeedRowBuffers(pdev);
    FreeRowBuffers(pdev);
    FreeColorLut();
    if (pdev->owned.hTextWidths != 0) win::GlobalFree(pdev->owned.hTextWidths);
    pdev->owned.hTextWidths = 0;
    if (pdev->owned.hGlyphBuffer != 0) win::GlobalFree(pdev->owned.hGlyphBuffer);
    pdev->owned.hGlyphBuffer = 0;
    FreeBandMemory(pdev->band, pdev->bandMem);
    if (pdev->owned.hPoints != 0) win::GlobalFree(pdev->owned.hPoints);
    pdev->owned.hPoints = 0;
    pdev->owned.cPointsMax = 0;
    if (pdev->owned.hTiles != 0) FreeHpglRasterTiles(pdev);
    // Gives back the count taken in EnablePdevice; the last context also frees the shared
    // selector.
    UncountContext();
    ReleaseFontSummary(pdev);
    return 1;
}

}  // namespace morvexa
