// Font realization (REALIZEOBJECT styles 3 and -3) and ENUMDFONTS.
//
// A LOGFONT becomes either a device font of the font summary (a resident,
// cartridge or soft font, as a 109-byte PhysicalFont) or a TrueType font the
// platform's engine realizes (its header and the driver's extension). The
// TrueType font is realized first when it can be, as the candidate every
// device font must beat; a few rules force it (rotated text the printer
// cannot set, faces the application must get exactly).
#include "driver/fonts/fontmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/facetables.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontmetrics.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/ttengine.h"
#include "driver/graphics/gfx_entry.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/system.h"

namespace morvexa {

namespace {

constexpr WORD kModelFlagOrientation = 0x20;  // rotated text: no device font beside TrueType
constexpr WORD kModelFlagRotates = 0x40;      // the printer sets text at multiples of 900
constexpr int kFaceMax = 32;
// With the NUL, a face cut here still fits the 32 bytes of lfFaceName in the enumeration's
// LOGFONT.
constexpr int kEnumFaceMax = 30;

// The engine in use while gModule.fonts.engine is null; Engine() makes that choice on each call,
// so an engine set there later takes effect at once.
const TrueTypeEngine kLayerEngine{&win::ENGINEREALIZEFONT, &win::ENGINEDELETEFONT, &win::ENGINEENUMERATEFONT,
                                  &win::ENGINEGETCHARWIDTH};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A face copied to at most kFaceMax characters and a NUL.
void CopyFace(char* out, const char* in, std::size_t max = kFaceMax) {
    // A null source leaves n at 0 and gives an empty string. The buffer must hold max + 1 bytes; a
    // source without a NUL is read for max characters and no further.
    std::size_t n = 0;
    if (in != nullptr)
        while (n < max && in[n] != '\0') ++n;
    if (n > 0) std::memcpy(out, in, n);
    out[n] = '\0';
}

// Rounds halves away from zero: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5 gives -3. A div of zero
// or less returns v unscaled. The doubled product has to fit 32 bits.
std::int32_t RoundMulDiv(std::int32_t v, std::int32_t mul, std::int32_t div) {
    if (div <= 0) return v;
    const std::int32_t num = v * mul;
    return num >= 0 ? (num * 2 + div) / (2 * div) : -((-num * 2 + div) / (2 * div));
}

// Rounded up, for the rule thicknesses and distances (div > 0).
std::int32_t CeilDiv(std::int32_t num, std::int32_t div) {
    // Integer division drops the fraction, which already rounds a negative quotient up: -7 / 2
    // gives -3, while 7 / 2 needs the added div - 1 to give 4.
    return num >= 0 ? (num + div - 1) / div : -((-num) / div);
}

// The 12-point em of a zero lfHeight, in dots.
std::int16_t DefaultHeight(int resolution) { return static_cast<std::int16_t>(resolution * 50 / 300); }

// An unset resolution counts as 300, so callers can divide by the result.
int Resolution(const PDEVICE* pdev) { return pdev->mode.wResolution != 0 ? pdev->mode.wResolution : 300; }

// Non-scalable fonts are used as they are only on one-up pages at full
// size: scaled pages would scale their fixed sizes.
bool FixedSizesUsable(const PDEVICE* pdev) {
    return pdev->page.wPagesPerSheet == 1 && pdev->mode.wScale == 100 && pdev->mode.wResolution != 150 &&
           pdev->band.wPosterTiles <= 0;
}

// The TrueType size of this call: 0 when TrueType is not realized.
win::WORD TrueTypeSize(const PDEVICE* pdev) {
    win::WORD size = 0;
    // In mode 1 the TrueType result is left to GDI. On a printer that rotates text the size is
    // still worked out, because RealizeFont then realizes a candidate to compare with the device
    // fonts and returns 0 if it wins.
    const bool leftToGdi = pdev->page.bTrueTypeMode == 1 && !(pdev->mode.wModelFlags & kModelFlagRotates);
    if (!leftToGdi && TrueTypeEnabled() && Engine().realize != nullptr) {
        const win::DWORD s = Engine().realize(nullptr, nullptr, nullptr);
        // Header and extension together must fit a 16-bit size; a larger sum counts as no
        // TrueType.
        if (s > 0 && s + kTrueTypeExtensionSize <= 0xFFFF) size = static_cast<win::WORD>(s);
    }
    gModule.fonts.wTrueTypeSize = size;
    return size;
}

// The rules of a font without extended metrics, from its header.
FontRules RulesWithoutMetrics(const win::FONTINFO& fi, int m) {
    // For a cell of 50 dots with an ascent of 40 and m = 1, the underline lies at 40 + 2 = 42 and
    // is 3 dots thick, and the strikeout lies at 40 - 12 = 28. Positions count downwards from the
    // top of the cell.
    const std::int32_t pix = fi.dfPixHeight, ascent = fi.dfAscent;
    FontRules r;
    r.underlinePos = static_cast<std::int16_t>(ascent + std::max(CeilDiv(80 * pix, 2048), m));
    r.underlineWidth = static_cast<std::int16_t>(std::max(CeilDiv(90 * pix, 2048), m));
    // Three tenths of the ascent above the baseline: through lower-case
    // letters, below the capitals' middle.
    r.strikeOutPos = static_cast<std::int16_t>(ascent - (ascent * 3 + 5) / 10);
    r.strikeOutWidth = r.underlineWidth;
    return r;
}

// One dot for each 300 dpi, rounded up: 1 at 300 and 2 at 600, so rules keep their visible
// thickness on finer printers.
int MinimumRule(int resolution) { return (2 * resolution + 599) / 600; }

// The rules of a realized device font (its fields filled): from its
// extended metrics unless the settings say not to.
FontRules DeviceRules(PDEVICE* pdev, PhysicalFont* pf) {
    const int m = MinimumRule(Resolution(pdev));
    const std::int16_t bits = gModule.startup.tuning.DisableResPFM;
    win::EXTTEXTMETRIC etm{};
    // A table of any other length counts as missing, so the values below are read only from a
    // complete record.
    if ((bits & 0x01) || GetFontMetricsTable(pdev, pf, &etm, kPfmExtTextMetric) != sizeof etm)
        return RulesWithoutMetrics(pf->info, m);
    const std::int32_t ascent = pf->info.dfAscent;
    const std::int32_t uo = etm.etmUnderlineOffset, uw = etm.etmUnderlineWidth;
    const std::int32_t so = etm.etmStrikeOutOffset, sw = etm.etmStrikeOutWidth;
    FontRules r;
    // With this bit the metrics are taken in master units and scaled to the cell height; without
    // it they are used as dots.
    if (bits & 0x04) {
        const std::int32_t h = pf->wCellHeight, mu = etm.etmMasterUnits;
        if (mu <= 0) return RulesWithoutMetrics(pf->info, m);
        // The offset is negated because positions here grow downwards. With uo = -100, a cell
        // height of 50 and 1000 master units the underline lies 5 dots below the baseline; m keeps
        // it from touching the baseline when the result is smaller.
        r.underlinePos = static_cast<std::int16_t>(ascent + std::max(CeilDiv(-uo * h, mu), m));
        r.underlineWidth = static_cast<std::int16_t>(std::max(CeilDiv(uw * h, mu), m));
        r.strikeOutPos = static_cast<std::int16_t>(ascent - RoundMulDiv(so, h, mu));
        r.strikeOutWidth = static_cast<std::int16_t>(std::max(CeilDiv(sw * h, mu), m));
    } else {
        r.underlinePos = static_cast<std::int16_t>(ascent + std::max(-uo, m));
        r.underlineWidth = static_cast<std::int16_t>(std::max(uw, m));
        r.strikeOutPos = static_cast<std::int16_t>(ascent - so);
        r.strikeOutWidth = static_cast<std::int16_t>(std::max(sw, m));
    }
    return r;
}

// The memory-bitmap font: the driver's one fixed font for bitmaps.
DWORD RealizeMemoryFont(void* phys, win::TEXTXFORM* xform) {
    // A null buffer is the size query. The real call writes exactly that many bytes, so a buffer
    // of the reported size is enough.
    if (phys == nullptr) return win::kFontInfoThroughFace;
    win::FONTINFO fi{};
    fi.dfType = kFontTypeDevice;
    fi.dfPoints = 12;
    fi.dfVertRes = fi.dfHorizRes = 300;
    fi.dfWeight = 400;
    fi.dfPixWidth = 30;
    fi.dfPixHeight = 50;
    fi.dfPitchAndFamily = 0x30;
    fi.dfAvgWidth = fi.dfMaxWidth = 30;
    fi.dfFirstChar = 32;
    fi.dfLastChar = 255;
    std::memcpy(phys, &fi, win::kFontInfoThroughFace);
    if (xform != nullptr) {
        *xform = win::TEXTXFORM{};
        xform->txfHeight = 50;
        xform->txfWidth = 30;
        xform->txfWeight = 400;
    }
    return win::kFontInfoThroughFace;
}

// The face of a realized TrueType font, as the engine names it.
void EngineFace(const void* font, char* out) {
    win::FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    // Emptied first so that out is a valid string whatever the lookup copies. The buffer needs
    // kFaceMax + 1 bytes.
    out[0] = '\0';
    win::font_far_string(font, fi.dfFace, out, kFaceMax + 1);
    out[kFaceMax] = '\0';
}

// Can the block GDI gave hold `bytes`? (A font outside any global block,
// as in a caller's own buffer, is taken at its word.)
bool BlockHolds(const void* font, std::size_t bytes) {
    win::HGLOBAL h = 0;
    win::DWORD off = 0;
    if (!win::global_block_of(font, &h, &off)) return true;
    // The font may start inside its block, so its offset counts too: 200 bytes at offset 16 need a
    // block of at least 216.
    return win::GlobalSize(h) >= off + bytes;
}

// A fixed-size font's metrics are in 300-dpi dots: at 600 dpi they double.
void DoubleFixedSize(win::FONTINFO& fi) {
    // Only the dot measures change; the point size and the resolution fields keep their values.
    fi.dfPixHeight = static_cast<WORD>(fi.dfPixHeight * 2);
    fi.dfAscent = static_cast<WORD>(fi.dfAscent * 2);
    fi.dfInternalLeading = static_cast<WORD>(fi.dfInternalLeading * 2);
    fi.dfExternalLeading = static_cast<WORD>(fi.dfExternalLeading * 2);
    fi.dfAvgWidth = static_cast<WORD>(fi.dfAvgWidth * 2);
    fi.dfMaxWidth = static_cast<WORD>(fi.dfMaxWidth * 2);
    fi.dfPixWidth = static_cast<WORD>(fi.dfPixWidth * 2);
}

// The metrics of an entry as the enumeration reports them: at `height` dots
// for a scalable design, else at its own size (doubled at 600 dpi).
win::FONTINFO EnumMetrics(const FontEntry& e, int height, int resolution) {
    win::FONTINFO fi{};
    CopyEntryToFontInfo(e, &fi);
    if (EntryScalable(e)) {
        const std::int32_t mu = e.wMasterUnits;
        // Points and widths are worked out at the entry's own resolution, with the printer's as
        // the substitute for a zero, which would otherwise be divided by.
        const int res = fi.dfVertRes != 0 ? fi.dfVertRes : resolution;
        fi.dfPixHeight = static_cast<WORD>(height);
        fi.dfPoints = static_cast<WORD>(height * 72 / res);
        // An ascent of 750 in 1000 master units becomes 38 at 50 dots (37.5 rounded up).
        fi.dfAscent = static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(fi.dfAscent), height, mu));
        fi.dfInternalLeading =
            static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(fi.dfInternalLeading), height, mu));
        fi.dfExternalLeading =
            static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(fi.dfExternalLeading), height, mu));
        fi.dfAvgWidth = static_cast<WORD>(ScaleWidth(static_cast<std::int16_t>(fi.dfAvgWidth), mu, height, res));
        fi.dfMaxWidth = static_cast<WORD>(ScaleWidth(static_cast<std::int16_t>(fi.dfMaxWidth), mu, height, res));
    } else if (resolution == 600) {
        DoubleFixedSize(fi);
    }
    return fi;
}

}  // namespace

// ---- the engine ----

const TrueTypeEngine& Engine() { return gModule.fonts.engine != nullptr ? *gModule.fonts.engine : kLayerEngine; }

bool TrueTypeEnabled() {
    // TrueType came with 3.1: a version without a minor number has none.
    const win::DWORD version = win::face16::GetVersion();
    // The second byte of the version is the minor number: 3.10 has 10 there, 3.0 has 0.
    if (((version >> 8) & 0xFF) == 0) return false;
    win::RASTERIZER_STATUS status{};
    if (!win::GetRasterizerCaps(&status, sizeof status)) return false;
    return (status.wFlags & win::TT_ENABLED) != 0;
}

// ---- realized fonts ----

TrueTypeExtension* TrueTypeExtensionOf(void* font) {
    return const_cast<TrueTypeExtension*>(TrueTypeExtensionOf(static_cast<const void*>(font)));
}

// Works on a font RealizeFont has finished, since that is where dfBitsOffset is pointed at the
// extension. A block the engine has only just filled has no such address yet.
const TrueTypeExtension* TrueTypeExtensionOf(const void* font) {
    if (font == nullptr || !IsTrueTypeFont(font)) return nullptr;
    win::FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    return reinterpret_cast<const TrueTypeExtension*>(
        win::font_far_address(font, fi.dfBitsOffset, static_cast<win::DWORD>(kTrueTypeExtensionSize)));
}

// The same four values live in two places: in the extension of a TrueType font and in the
// PhysicalFont itself. A font that is not TrueType is read as a PhysicalFont, so it must be one; a
// missing extension gives default rules.
FontRules FontRuleValues(const void* font) {
    if (IsTrueTypeFont(font)) {
        const TrueTypeExtension* ext = TrueTypeExtensionOf(font);
        if (ext == nullptr) return FontRules{};
        return FontRules{ext->wUnderlinePos, ext->wUnderlineWidth, ext->wStrikeOutPos, ext->wStrikeOutWidth};
    }
    const auto* pf = static_cast<const PhysicalFont*>(font);
    return FontRules{pf->wUnderlinePos, pf->wUnderlineWidth, pf->wStrikeOutPos, pf->wStrikeOutWidth};
}

// ---- matching ----

bool SameFace(const char* a, const char* b) {
    // A null name matches nothing, not even another null, but two empty names match. Case is
    // ignored for A to Z only, and names equal through all 32 characters match without a NUL.
    if (a == nullptr || b == nullptr) return false;
    for (int i = 0; i < kFaceMax; ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

bool IsDefaultFixedFace(const char* face) {
    char want[kFaceMax + 1];
    // SameFace reads up to a NUL, so the constant is copied into a buffer that is sure to end in
    // one.
    CopyFace(want, kDefaultFixedFace.data(), std::min<std::size_t>(kDefaultFixedFace.size(), kFaceMax));
    return SameFace(face, want);
}

const char* FaceSubstitute(const char* face) {
    // Searched from the end, so a later entry wins over an earlier one for the same face. Testing
    // before the decrement keeps the unsigned index from wrapping at zero.
    for (std::size_t i = kFaceSubstitutionCount; i-- > 0;) {
        const FaceSubstitution& s = kFaceSubstitutions[i];
        if (SameFace(face, s.requested.data())) return s.printer.data();
    }
    return nullptr;
}

bool IsFaceAlias(const win::LOGFONT& lf, const char* face) {
    // Two names are aliases when the table puts both in one group under the family the request
    // gives. Group 0 stands for not found, so an entry numbered 0 could not match. A request
    // without a family finds only entries whose family is 0.
    const std::uint8_t family = lf.lfPitchAndFamily & 0xF0;
    int wanted = 0, candidate = 0;
    for (const FaceAliasEntry& a : kFaceAliases) {
        if (a.family != family) continue;
        if (SameFace(lf.lfFaceName, a.name.data())) wanted = a.group;
        if (SameFace(face, a.name.data())) candidate = a.group;
        if (wanted != 0 && wanted == candidate) return true;
    }
    return false;
}

// Adds up a charge for each mismatch; lower is better. Charset costs 16384, face 8192, pitch 2048
// and family 1024, so these normally outweigh size, slant and weight. Once the sum passes cutOff
// the partial sum is returned: it is then only a lower bound, which is enough for a caller that
// accepts results below the cut-off.
std::uint32_t FontMatchPenalty(const FontEntryPfm& c, const win::LOGFONT& lf, const char* face,
                               std::uint32_t cutOff, bool scalable, int resolution) {
    const int vertRes = c.dfVertRes, horizRes = c.dfHorizRes;
    // Both resolutions are divisors below, so a font without them gets the worst score instead.
    if (vertRes == 0 || horizRes == 0) return kNoCutOff;
    std::uint32_t sum = 0;
    auto add = [&](std::uint32_t v) {
        sum += v;
        return sum > cutOff;
    };
    if (lf.lfCharSet != c.dfCharSet && add(16384)) return sum;
    const int askedPitch = lf.lfPitchAndFamily & 0x03;
    if (askedPitch != 0) {
        const bool askedVariable = askedPitch == 2;
        // The two records code pitch differently: a LOGFONT asks for fixed with 1 and variable
        // with 2, while in the font header any nonzero low bits mean variable.
        const bool variable = (c.dfPitchAndFamily & 0x03) != 0;
        if (askedVariable != variable && add(2048)) return sum;
    }
    // A value above 15 has a family in its high bits; when either side has none, no charge is
    // made.
    if (lf.lfPitchAndFamily > 15 && c.dfPitchAndFamily > 15 &&
        (lf.lfPitchAndFamily & 0xF0) != (c.dfPitchAndFamily & 0xF0) && add(1024))
        return sum;
    const bool noWanted = lf.lfFaceName[0] == '\0';
    const bool noFace = face == nullptr || face[0] == '\0';
    if (noWanted || noFace) {
        // A request with no face and no family but fixed pitch accepts the default fixed face
        // without a charge. Other comparisons with an empty name cost as much as a wrong face.
        const bool fixedDefault = noWanted && (lf.lfPitchAndFamily & 0xF3) == 1 && IsDefaultFixedFace(face);
        if (!fixedDefault && add(8192)) return sum;
    } else if (!SameFace(lf.lfFaceName, face)) {
        // The single point for an alias lets the exact face win when all else is equal.
        if (add(IsFaceAlias(lf, face) ? 1 : 8192)) return sum;
    }
    const int factor = resolution / vertRes;
    std::int32_t wanted = lf.lfHeight != 0 ? lf.lfHeight : -DefaultHeight(resolution);
    // A negative lfHeight excludes internal leading, so the leading is added before comparing
    // cells. For -50 at 600 dpi and a 300-dpi font of height 30 with leading 5, wanted is 50 + 2 *
    // 5 = 60 and the font gives 2 * 30 = 60: no charge.
    if (wanted < 0) wanted = -wanted + factor * static_cast<std::int32_t>(c.dfInternalLeading);
    const std::int32_t d = scalable ? 0 : wanted - factor * static_cast<std::int32_t>(c.dfPixHeight);
    // Too tall costs twice as much as too small: for a wanted height of 60, a 64-dot font costs 64
    // and a 56-dot font 32. Scalable fonts pay nothing, as they can be set at the height asked
    // for.
    if (add(static_cast<std::uint32_t>(d <= 0 ? -16 * d : 8 * d))) return sum;
    if (lf.lfWidth != 0 && c.dfAvgWidth != 0 && !scalable) {
        const std::int32_t w = lf.lfWidth - static_cast<std::int32_t>(c.dfAvgWidth) * (resolution / horizRes);
        if (add(static_cast<std::uint32_t>(w < 0 ? -w : w))) return sum;
    }
    if ((lf.lfItalic & 1) != (c.dfItalic & 1) && add(16)) return sum;
    const std::int32_t weight = lf.lfWeight, own = c.dfWeight;
    // A weight of 0 on either side means no preference. Asking 700 of a 400 font costs 300 / 32 =
    // 9, less than a wrong slant.
    if (weight != 0 && own != 0 && weight != own) add(static_cast<std::uint32_t>(std::abs(weight - own) / 32));
    return sum;
}

void CopyEntryToFontInfo(const FontEntry& e, win::FONTINFO* fi) {
    static_assert(sizeof(FontEntryPfm) == offsetof(win::FONTINFO, dfBreakChar) + 1,
                  "the PFM header fields lead FONTINFO in the same order");
    // Only the fields up to dfBreakChar are written; the rest of the FONTINFO, dfFace among them,
    // stays as the caller had it, so callers start from a zeroed record.
    std::memcpy(fi, &e.pfm, sizeof e.pfm);
}

void FillFontRecords(int kind, const win::FONTINFO& fi, const char* face, const win::LOGFONT* lf, int resolution,
                     bool device, void* out) {
    // RealizeFont passes its transform pointer straight on, and that may be null. Each record is
    // built in a local and copied out whole.
    if (out == nullptr) return;
    if (kind == kFillLogFont) {
        win::LOGFONT r{};
        r.lfHeight = static_cast<win::INT16>(fi.dfPixHeight);
        r.lfWidth = static_cast<win::INT16>(fi.dfAvgWidth);
        r.lfWeight = static_cast<win::INT16>(fi.dfWeight);
        r.lfItalic = fi.dfItalic;
        r.lfUnderline = fi.dfUnderline;
        r.lfStrikeOut = fi.dfStrikeOut;
        r.lfCharSet = fi.dfCharSet;
        r.lfOutPrecision = 2;
        r.lfClipPrecision = 1;
        // Back from the header's coding to that of a LOGFONT: nonzero low bits become 2
        // (variable), zero becomes 1 (fixed), and the family is kept.
        r.lfPitchAndFamily =
            static_cast<BYTE>(((fi.dfPitchAndFamily & 0x0F) != 0 ? 2 : 1) | (fi.dfPitchAndFamily & 0xF0));
        CopyFace(r.lfFaceName, face, kEnumFaceMax);
        std::memcpy(out, &r, sizeof r);
    } else if (kind == kFillTextMetric) {
        win::TEXTMETRIC t{};
        t.tmHeight = static_cast<win::INT16>(fi.dfPixHeight);
        t.tmAscent = static_cast<win::INT16>(fi.dfAscent);
        t.tmDescent = static_cast<win::INT16>(fi.dfPixHeight - fi.dfAscent);
        t.tmInternalLeading = static_cast<win::INT16>(fi.dfInternalLeading);
        t.tmExternalLeading = static_cast<win::INT16>(fi.dfExternalLeading);
        t.tmAveCharWidth = static_cast<win::INT16>(fi.dfAvgWidth);
        t.tmMaxCharWidth = static_cast<win::INT16>(fi.dfMaxWidth);
        t.tmWeight = static_cast<win::INT16>(fi.dfWeight);
        t.tmItalic = fi.dfItalic;
        t.tmUnderlined = fi.dfUnderline;
        t.tmStruckOut = fi.dfStrikeOut;
        t.tmFirstChar = fi.dfFirstChar;
        t.tmLastChar = fi.dfLastChar;
        // The header counts the default and break characters from dfFirstChar, the TEXTMETRIC
        // needs character codes: a first character of 32 and a break of 0 give 32, the space.
        t.tmDefaultChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfDefaultChar);
        t.tmBreakChar = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
        t.tmPitchAndFamily = fi.dfPitchAndFamily;
        t.tmCharSet = fi.dfCharSet;
        t.tmDigitizedAspectX = t.tmDigitizedAspectY = static_cast<win::INT16>(resolution);
        std::memcpy(out, &t, sizeof t);
    } else if (kind == kFillTextXform) {
        win::TEXTXFORM x{};
        x.txfHeight = static_cast<win::INT16>(fi.dfPixHeight);
        x.txfWidth = static_cast<win::INT16>(fi.dfAvgWidth);
        x.txfWeight = static_cast<win::INT16>(fi.dfWeight);
        x.txfItalic = fi.dfItalic;
        x.txfOutPrecision = 2;
        x.txfClipPrecision = 1;
        x.txfAccelerator = device ? 1 : 0;
        // Without a LOGFONT the rotation, underline and strikeout fields stay zero.
        if (lf != nullptr) {
            x.txfEscapement = lf->lfEscapement;
            x.txfOrientation = lf->lfOrientation;
            x.txfUnderline = lf->lfUnderline;
            x.txfStrikeOut = lf->lfStrikeOut;
            // Bold a regular font by striking it again a little to the right.
            if (lf->lfWeight >= 700 && fi.dfWeight <= 400) {
                x.txfWeight = 700;
                // The shift grows with the character height: a cell of 50 with leading 8 gives 42
                // / 42 + 1 = 2 dots, and the + 1 keeps it at one dot or more for small fonts.
                x.txfOverhang = static_cast<win::INT16>((fi.dfPixHeight - fi.dfInternalLeading) / 42 + 1);
            }
        }
        std::memcpy(out, &x, sizeof x);
    }
}

// ---- REALIZEOBJECT for fonts ----

DWORD RealizeFont(void* lpDestDev, const void* lpLogFont, void* lpPhysFont, void* lpTextXform) {
    // Returns 0 to leave the font to GDI, the buffer size when lpPhysFont is null, and otherwise
    // the size of the font written. The TrueType candidate occupies the caller's buffer during the
    // search, so it is destroyed before a device font is written there. Every return after
    // LockFontSummary has to unlock the summary first.
    auto* xform = static_cast<win::TEXTXFORM*>(lpTextXform);
    if (lpDestDev == nullptr || lpLogFont == nullptr) return 0;
    if (!IsDevice(lpDestDev)) return RealizeMemoryFont(lpPhysFont, xform);
    auto* pdev = static_cast<PDEVICE*>(lpDestDev);
    win::LOGFONT lf;
    std::memcpy(&lf, lpLogFont, sizeof lf);
    // The face as GDI compares it, whether or not the application ended it
    // (every compare reads at most its 32 bytes).
    char want[kFaceMax + 1];
    CopyFace(want, lf.lfFaceName);
    if (!pdev->page.bDeviceFonts || lf.lfCharSet == 255) return 0;
    void* summary = LockFontSummary(pdev);
    const std::int16_t nFonts = summary != nullptr ? static_cast<const FontSummaryHeader*>(summary)->nFonts : 0;
    if (nFonts <= 0) {
        UnlockFontSummary(pdev);
        return 0;
    }
    const win::WORD ttSize = TrueTypeSize(pdev);
    const DWORD ttTotal = ttSize != 0 ? ttSize + kTrueTypeExtensionSize : 0;
    if (lpPhysFont == nullptr) {
        UnlockFontSummary(pdev);
        // Which kind of font will win is not known at the size query, so the answer covers the
        // larger of the two.
        return std::max<DWORD>(kPhysicalFontSize, ttTotal);
    }
    const int res = Resolution(pdev);
    const WORD flags = pdev->mode.wModelFlags;
    const std::int16_t bits = gModule.startup.tuning.DisableResPFM;
    auto* bytes = static_cast<BYTE*>(lpPhysFont);

    // The TrueType candidate.
    bool tt = false;
    std::uint32_t ttPenalty = kNoCutOff;
    char ttFace[kFaceMax + 1] = {};
    // TrueType may have become available after the size query, when only a device font's size was
    // reported. A block too small for header and extension gets no candidate, and the choice is
    // then among device fonts.
    if (ttSize != 0 && BlockHolds(lpPhysFont, ttTotal)) {
        std::memset(lpPhysFont, 0, ttTotal);
        const bool rotated = lf.lfEscapement != 0 || lf.lfOrientation != 0;
        // A zero height skips the engine and goes to a device font at the default size. Rotated
        // text skips it too while a coordinate shift is set.
        if (lf.lfHeight != 0 && (pdev->band.wCoordShift == 0 || !rotated))
            tt = Engine().realize(&lf, xform, lpPhysFont) != 0;
        if (tt) {
            EngineFace(lpPhysFont, ttFace);
            FontEntryPfm own;
            std::memcpy(&own, lpPhysFont, sizeof own);
            // The engine's header already has its final size, so it is scored as a fixed-size
            // font, with its height and width counted. No cut-off applies, because the full sum is
            // needed as the mark for the device fonts to beat.
            ttPenalty = FontMatchPenalty(own, lf, ttFace, kNoCutOff, false, res);
        }
    }
    // Clearing tt prevents a second destroy and makes the later choices see no candidate.
    auto dropTrueType = [&] {
        if (tt && Engine().destroy != nullptr) Engine().destroy(lpPhysFont);
        tt = false;
    };
    // For use while the summary is still locked; the TrueType branch further down has already
    // unlocked it and returns 0 by itself.
    auto leftToGdi = [&] {
        dropTrueType();
        UnlockFontSummary(pdev);
        return DWORD{0};
    };

    // Rotations the printer cannot set, and rules the settings leave to
    // TrueType, force the TrueType font.
    const std::int16_t escapement = lf.lfEscapement;
    // Escapement is in tenths of a degree. At 450 the TrueType font is forced on a printer without
    // HP-GL/2; at 900 it is forced only if the printer lacks the rotation flag. Without a
    // candidate nothing is forced, and a device font serves even then.
    bool forced = tt && ((escapement != 0 && !pdev->page.bHpgl2 &&
                          (escapement % 900 != 0 || !(flags & kModelFlagRotates))) ||
                         ((bits & 0x01) && (lf.lfUnderline || lf.lfStrikeOut)));
    if (forced && pdev->page.bTrueTypeMode == 1) return leftToGdi();

    // Faces applications ask for that a resident face prints for.
    const char* printerFace = nullptr;
    // A device font must score strictly below this, so a tie goes to TrueType.
    std::uint32_t cutOff = tt ? ttPenalty : kNoCutOff;
    if (!forced && (flags & kModelFlagRotates)) {
        printerFace = FaceSubstitute(want);
        if (printerFace != nullptr) {
            // With substitution on, the fixed cut-off replaces the TrueType score, so even a
            // perfect TrueType match does not keep the printer's face out. With it off, a TrueType
            // font of exactly the requested name is forced.
            if (pdev->mode.bFontSubstitute)
                cutOff = kSubstituteCutOff;
            else if (tt && SameFace(ttFace, want))
                forced = true;
        } else if (tt && ttPenalty < 100 && SameFace(ttFace, want)) {
            // A score under 100 rules out the charset, pitch and family charges, so this is the
            // requested face at nearly the requested size and weight.
            forced = true;
        }
        if (forced && pdev->page.bTrueTypeMode == 1) return leftToGdi();
    }

    // The device font search, for the printer face after a substitution.
    int best = -1;
    const FontEntry* entries = SummaryEntries(summary);
    const char* pool = SummaryPool(summary);
    // When the search is skipped best stays -1, and the decision below then takes the TrueType
    // font.
    if (!forced && !((flags & kModelFlagOrientation) && lf.lfOrientation != 0 && tt)) {
        win::LOGFONT search = lf;
        if (printerFace != nullptr) {
            // CopyFace writes no further than the NUL, so the old name is cleared first. The limit
            // of 31 characters keeps the NUL inside the 32-byte field. The original lf keeps the
            // requested face.
            std::memset(search.lfFaceName, 0, sizeof search.lfFaceName);
            CopyFace(search.lfFaceName, printerFace, kFaceMax - 1);
        }
        const bool fixedSizes = FixedSizesUsable(pdev);
        for (int i = 0; i < nFonts; ++i) {
            const FontEntry& e = entries[i];
            const bool scalable = EntryScalable(e);
            if (!scalable && !fixedSizes) continue;
            const std::uint32_t p = FontMatchPenalty(e.pfm, search, pool + e.offFace, cutOff, scalable, res);
            // Strictly lower, so the first of equal entries wins. Each new best lowers the
            // cut-off, which also lets the scoring of later entries stop sooner.
            if (p < cutOff) {
                best = i;
                cutOff = p;
            }
        }
    }

    // The decision.
    bool useTrueType = forced;
    bool carryRequested = false;
    if (!forced) {
        if (best >= 0) {
            const FontEntry& e = entries[best];
            const char* face = pool + e.offFace;
            // Two cases the score does not settle: an italic request where the device font is
            // upright costs only 16 points, and a scalable font pays nothing for a width it may
            // not match.
            const bool trueTypeStays =
                tt && ((lf.lfItalic != 0 && e.pfm.dfItalic == 0) ||
                       (EntryScalable(e) && lf.lfHeight != 0 && lf.lfWidth != 0));
            // The search may end on a face that is neither the substitute nor the one asked for.
            // TrueType is then preferred, and without it the device font is used under its own
            // name.
            if (printerFace != nullptr && !SameFace(face, printerFace) && !SameFace(face, want)) {
                useTrueType = tt;
            } else {
                carryRequested = printerFace != nullptr;
                useTrueType = trueTypeStays;
            }
        } else {
            useTrueType = tt;
            // The first entry is the last resort when there is no TrueType either; it exists
            // because an empty summary has already returned.
            best = 0;
        }
    }

    if (useTrueType) {
        // Nothing from the summary is read after this on the TrueType path.
        UnlockFontSummary(pdev);
        if (pdev->page.bTrueTypeMode == 1) {
            dropTrueType();
            return 0;
        }
        win::FONTINFO fi;
        std::memcpy(&fi, lpPhysFont, sizeof fi);
        fi.dfType = static_cast<WORD>(fi.dfType | kFontTypeTrueType);
        // Far pointers in the font's own block, so they survive a copy of
        // the block's handle (the selector) and say where the extension is.
        if (const win::DWORD face = win::font_far_pointer(bytes + (fi.dfFace & 0xFFFF)); face != 0) fi.dfFace = face;
        const win::DWORD ext = win::font_far_pointer(bytes + ttSize);
        // When no far pointer can be made, as for a buffer outside any global block, the plain
        // offset from the start of the font is stored.
        fi.dfBitsOffset = ext != 0 ? ext : ttSize;
        std::memcpy(lpPhysFont, &fi, sizeof fi);
        auto* x = reinterpret_cast<TrueTypeExtension*>(bytes + ttSize);
        std::memcpy(&x->logFont, lpLogFont, sizeof x->logFont);
        // The engine's header holds its own data where a device font keeps
        // its rules: the rules go into the extension.
        const FontRules r = RulesWithoutMetrics(fi, MinimumRule(res));
        x->wUnderlinePos = r.underlinePos;
        x->wUnderlineWidth = r.underlineWidth;
        x->wStrikeOutPos = r.strikeOutPos;
        x->wStrikeOutWidth = r.strikeOutWidth;
        // Replaces the transform the engine filled, so both kinds of font report theirs by the
        // same rules, simulated bold included.
        FillFontRecords(kFillTextXform, fi, ttFace, &lf, res, false, xform);
        return ttTotal;
    }
    dropTrueType();

    // The device font.
    const FontEntry e = entries[best];
    // Built in a local from a copy of the entry, so these values stay good after the summary is
    // unlocked.
    PhysicalFont pf{};
    CopyEntryToFontInfo(e, &pf.info);
    // Whatever the metrics file says, this is a device font and none of the
    // driver's TrueType flags.
    pf.info.dfType = static_cast<WORD>((pf.info.dfType & 0x00FF) | kFontTypeDevice);
    pf.iFontEntry = static_cast<std::int16_t>(best);
    const bool scalable = EntryScalable(e);
    pf.fScalable = scalable ? 1 : 0;
    pf.wMasterUnits = e.wMasterUnits;
    win::FONTINFO& fi = pf.info;
    if (scalable) {
        const std::int32_t mu = e.wMasterUnits;
        fi.dfVertRes = fi.dfHorizRes = static_cast<WORD>(res);
        const std::int32_t height = lf.lfHeight != 0 ? lf.lfHeight : -DefaultHeight(res);
        const std::int32_t cell = height < 0 ? -height : height;
        pf.wCellHeight = static_cast<std::int16_t>(cell);
        fi.dfPixWidth = static_cast<WORD>(lf.lfWidth);
        const std::int32_t body = mu - static_cast<std::int16_t>(e.pfm.dfInternalLeading);
        // A positive height is the whole cell. A negative one is the characters alone and is
        // enlarged by the leading: -100 with 1000 master units and leading 200 gives 100 * 1000 /
        // 800 = 125 dots. The internal leading, scaled by that pix, is 25, and 125 - 25 is the 100
        // asked for.
        const std::int32_t pix = height > 0 ? height : (body > 0 ? cell * mu / body : cell);
        fi.dfPixHeight = static_cast<WORD>(pix);
        fi.dfPoints = static_cast<WORD>(cell * 72 / res);
        fi.dfAscent = static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(e.pfm.dfAscent), cell, mu));
        fi.dfExternalLeading =
            static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(e.pfm.dfExternalLeading), cell, mu));
        fi.dfInternalLeading =
            static_cast<WORD>(RoundMulDiv(static_cast<std::int16_t>(e.pfm.dfInternalLeading), pix, mu));
        fi.dfAvgWidth = static_cast<WORD>(ScaleWidth(static_cast<std::int16_t>(e.pfm.dfAvgWidth), mu, cell, res));
        fi.dfMaxWidth = static_cast<WORD>(ScaleWidth(static_cast<std::int16_t>(e.pfm.dfMaxWidth), mu, cell, res));
    } else {
        if (res == 600) DoubleFixedSize(fi);
        pf.wCellHeight = static_cast<std::int16_t>(fi.dfPixHeight);
    }
    // After a substitution the application sees the face and family it asked for, while the pitch
    // stays that of the font that really prints.
    if (carryRequested) {
        CopyFace(pf.szFace, want);
        fi.dfPitchAndFamily = static_cast<BYTE>((fi.dfPitchAndFamily & 0x0F) | (lf.lfPitchAndFamily & 0xF0));
    } else {
        CopyFace(pf.szFace, pool + e.offFace);
    }
    // An offset, not an address, so the font stays valid when its block is copied or moved.
    fi.dfFace = kPhysicalFontFaceOffset;
    pf.wSymbolSetKind = e.wSymbolSetKind;
    pf.fPcmFlag10 = e.fPcmFlag10;
    pf.fPcmFlag20 = e.fPcmFlag20;
    pf.fSoftFont = e.offPfmName >= 0 ? 1 : 0;
    // The face name above was the last thing read from the pool; those pointers must not be used
    // from here on.
    UnlockFontSummary(pdev);

    // Written twice: DeviceRules looks up the metrics through the font in the caller's buffer and
    // needs its header and cell height there first. The second copy adds the rules it returns.
    std::memcpy(lpPhysFont, &pf, sizeof pf);
    const FontRules r = DeviceRules(pdev, static_cast<PhysicalFont*>(lpPhysFont));
    pf.wUnderlinePos = r.underlinePos;
    pf.wUnderlineWidth = r.underlineWidth;
    pf.wStrikeOutPos = r.strikeOutPos;
    pf.wStrikeOutWidth = r.strikeOutWidth;
    std::memcpy(lpPhysFont, &pf, sizeof pf);
    FillFontRecords(kFillTextXform, pf.info, pf.szFace, &lf, res, true, xform);
    return kPhysicalFontSize;
}

DWORD DeleteFont(void* lpDestDev, void* lpPhysFont) {
    // Device fonts hold nothing of the engine's, so there is nothing to release. The result is 1
    // on every path.
    if (lpPhysFont == nullptr || !IsDevice(lpDestDev) || !IsTrueTypeFont(lpPhysFont)) return 1;
    const auto* pdev = static_cast<const PDEVICE*>(lpDestDev);
    // In mode 1 RealizeFont destroys its candidate itself and returns no TrueType font, so the
    // engine is not called.
    if (TrueTypeEnabled() && pdev->page.bTrueTypeMode != 1 && Engine().destroy != nullptr)
        Engine().destroy(lpPhysFont);
    return 1;
}

// ---- ENUMDFONTS ----

win::INT16 ENUMDFONTS(void* lpDestDev, const char* lpFaceName, win::EnumFontsCallback callback, void* lpClientData) {
    LoadCallColorState(lpDestDev);
    if (!IsDevice(lpDestDev)) return 1;
    auto* pdev = static_cast<PDEVICE*>(lpDestDev);
    if (!pdev->page.bDeviceFonts || callback == nullptr) return 1;
    char named[kFaceMax + 1];
    // A null or empty name asks for one report of each face; a given name asks for the sizes of
    // that face.
    CopyFace(named, lpFaceName);
    const bool byFace = named[0] != '\0';
    if (TrueTypeEnabled() && pdev->page.bTrueTypeMode != 1 && Engine().enumerate != nullptr) {
        // A zero means the callback wants no more, so the device fonts are not reported either.
        if (Engine().enumerate(byFace ? named : nullptr, callback, lpClientData) == 0) return 0;
    }
    const void* summary = LockFontSummary(pdev);
    if (summary == nullptr) return 1;
    const int n = static_cast<const FontSummaryHeader*>(summary)->nFonts;
    const int res = Resolution(pdev);
    const bool fixedSizes = FixedSizesUsable(pdev);
    std::vector<char> reported(static_cast<std::size_t>(std::max(n, 0)), 0);
    // Each report works on copies: the callback may run anything, even
    // realize fonts of this context, which unlocks and relocks the summary.
    auto report = [&](const FontEntry& e, const char* face, int height, win::WORD type) {
        const win::FONTINFO fi = EnumMetrics(e, height, res);
        win::LOGFONT lf;
        win::TEXTMETRIC tm;
        FillFontRecords(kFillLogFont, fi, face, nullptr, res, true, &lf);
        FillFontRecords(kFillTextMetric, fi, face, nullptr, res, true, &tm);
        return callback(&lf, &tm, type, lpClientData) != 0;
    };
    for (int i = 0; i < n; ++i) {
        // Locked again on each round, with the pointers below derived anew, because the callback
        // of the round before may have unlocked the summary.
        summary = LockFontSummary(pdev);
        if (summary == nullptr) return 1;
        const FontEntry* entries = SummaryEntries(const_cast<void*>(summary));
        const char* pool = SummaryPool(summary);
        const FontEntry e = entries[i];
        char face[kFaceMax + 1];
        CopyFace(face, pool + e.offFace);
        if (byFace) {
            if (!SameFace(face, named)) continue;
        } else {
            bool seen = false;
            // Only entries really reported count as seen. A fixed-size entry skipped on a scaled
            // page thus does not hide a later scalable entry of the same face.
            for (int j = 0; j < i && !seen; ++j) seen = reported[j] && SameFace(pool + entries[j].offFace, face);
            if (seen) continue;
        }
        const bool scalable = EntryScalable(e);
        if (!scalable && !fixedSizes) continue;
        reported[static_cast<std::size_t>(i)] = 1;
        const win::WORD type = scalable ? win::DEVICE_FONTTYPE : win::DEVICE_FONTTYPE | win::RASTER_FONTTYPE;
        // A fixed-size font ignores the height and reports its own size. A scalable one asked for
        // by name is then reported at each listed height as well, until the callback returns 0.
        bool go = report(e, face, kEnumHeight, type);
        if (scalable && byFace)
            for (std::size_t h = 0; go && h < std::size(kEnumHeights); ++h)
                go = report(e, face, kEnumHeights[h], win::DEVICE_FONTTYPE);
        if (!go) {
            UnlockFontSummary(pdev);
            return 0;
        }
    }
    UnlockFontSummary(pdev);
    return 1;
}

}  // namespace morvexa
