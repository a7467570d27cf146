// Widths and metrics of realized fonts: GETCHARWIDTH, the cached width
// tables of the font summary, the metric tables of the escapes and the PCL
// selection string of a device font.
//
// Every read of a font's metrics goes through one bounded source (the
// driver's resource of a resident font, or the metrics file of a soft or
// cartridge font from the PFM's position in it), so an offset or a count
// past the data gives nothing instead of bytes from elsewhere.
#include "driver/fonts/fontmetrics.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/standins.h"
#include "driver/core/stream.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontlist.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/ttengine.h"
#include "driver/graphics/gfx_entry.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/module/resource.h"

namespace morvexa {

namespace {

constexpr std::uint32_t kPfmHeaderBytes = sizeof(win::PFMHEADER);  // 117
constexpr std::uint16_t kSpecialUnits = 8782;                      // em of the SETCHARSET widths
constexpr std::int16_t kSymbolSetKind20 = 20;

// ---- bounded PFM source ----

class PfmSource {
public:
    PfmSource() = default;
    PfmSource(const PfmSource&) = delete;
    PfmSource& operator=(const PfmSource&) = delete;
    ~PfmSource() {
        if (file_ > 0) win::_lclose(file_);
    }

    // The font's metrics: the resident resource, else its metrics file.
    bool Open(const void* summary, int index) {
        const FontEntry* e = SummaryEntry(const_cast<void*>(summary), index);
        if (e == nullptr) return false;
        const std::int16_t resident = e->iResidentPfm;
        if (resident > 0) {
            data_ = win::module::resource_bytes(gModule.startup.gInstance,
                                                win::MAKEINTRESOURCE(static_cast<win::WORD>(resident)),
                                                win::rt(kResidentPfmType));
            return !data_.empty();
        }
        char path[260];
        if (BuildFontFilePath(summary, index, path, sizeof path, 1) <= 0) return false;
        const win::HFILE h = OpenDriverFile(path, win::OF_READ);
        if (h <= 0) return false;
        file_ = h;
        base_ = e->dwPfmOffset;
        const LONG end = win::_llseek(file_, 0, 2);
        size_ = end > 0 && static_cast<std::uint32_t>(end) > base_ ? static_cast<std::uint32_t>(end) - base_ : 0;
        return size_ > 0;
    }

    std::uint32_t Size() const { return file_ > 0 ? size_ : static_cast<std::uint32_t>(data_.size()); }

    // True when all n bytes at off were read.
    bool Read(std::uint32_t off, void* out, std::uint32_t n) {
        if (off > Size() || n > Size() - off) return false;
        if (n == 0) return true;
        if (file_ <= 0) {
            std::memcpy(out, data_.data() + off, n);
            return true;
        }
        if (win::_llseek(file_, static_cast<LONG>(base_ + off), 0) != static_cast<LONG>(base_ + off)) return false;
        return win::_lread(file_, out, static_cast<win::UINT32>(n)) == n;
    }

private:
    std::span<const win::BYTE> data_;
    win::HFILE file_ = 0;
    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;
};

// What every section read needs: the header, the extension behind the
// header (and behind the width table of a variable-pitch font) and the
// extended text metrics when the font has them.
struct PfmLayout {
    win::PFMHEADER header{};
    win::PFMEXTENSION ext{};
    win::EXTTEXTMETRIC etm{};
    bool hasEtm = false;
    std::uint32_t widthCount = 0;  // dfLastChar - dfFirstChar + 2
    bool variable = false;
};

bool ReadLayout(PfmSource& src, PfmLayout& l) {
    if (!src.Read(0, &l.header, sizeof l.header)) return false;
    const unsigned first = l.header.dfFirstChar, last = l.header.dfLastChar;
    if (last < first) return false;
    l.widthCount = last - first + 2;
    l.variable = (l.header.dfPitchAndFamily & 1) != 0;
    const std::uint32_t extAt = kPfmHeaderBytes + (l.variable ? 2 * l.widthCount : 0);
    if (!src.Read(extAt, &l.ext, sizeof l.ext)) return false;
    const std::uint32_t etmAt = l.ext.dfExtMetricsOffset;
    l.hasEtm = etmAt != 0 && src.Read(etmAt, &l.etm, sizeof l.etm);
    return true;
}

std::int32_t ReadSection(PfmSource& src, const FontEntry& e, void* buffer, std::int16_t kind) {
    PfmLayout l;
    if (buffer == nullptr || !ReadLayout(src, l)) return 0;
    switch (kind) {
        case kPfmWidths: {
            // A scalable font's widths are its extent table; without one (and
            // for every other font) the table behind the header, which only
            // a variable-pitch font has.
            std::uint32_t at = EntryScalable(e) ? l.ext.dfExtentTable : 0;
            if (at == 0) {
                if (!l.variable) return 0;
                at = kPfmHeaderBytes;
            }
            const std::uint32_t bytes = 2 * l.widthCount;
            return src.Read(at, buffer, bytes) ? static_cast<std::int32_t>(bytes) : 0;
        }
        case kPfmExtTextMetric:
            if (!l.hasEtm) return 0;
            std::memcpy(buffer, &l.etm, sizeof l.etm);
            return sizeof l.etm;
        case kPfmKernPairs:
        case kPfmKernTracks: {
            if (!l.hasEtm) return 0;
            const bool pairs = kind == kPfmKernPairs;
            const std::uint32_t at = pairs ? l.ext.dfPairKernTable : l.ext.dfTrackKernTable;
            const std::uint32_t size = pairs ? sizeof(KernPair) : sizeof(KernTrack);
            std::uint32_t count = pairs ? l.etm.etmKernPairs : l.etm.etmKernTracks;
            if (at == 0 || count == 0 || at >= src.Size()) return 0;
            // Only the records the file really holds, and never more than a
            // caller's buffer can be expected to take.
            count = std::min({count, (src.Size() - at) / size, kMaxKernRecords});
            if (count == 0 || !src.Read(at, buffer, count * size)) return 0;
            return pairs ? static_cast<std::int32_t>(count) : static_cast<std::int32_t>(count * size);
        }
        default:
            return 0;
    }
}

// Sections of an entry from the source its kind has.
std::int32_t EntrySection(const void* summary, int index, void* buffer, std::int16_t kind) {
    const FontEntry* e = SummaryEntry(const_cast<void*>(summary), index);
    if (e == nullptr) return 0;
    PfmSource src;
    if (!src.Open(summary, index)) return 0;
    return ReadSection(src, *e, buffer, kind);
}

std::int32_t RoundDiv(std::int32_t num, std::int32_t den) {
    // Half away from zero; den > 0.
    return num >= 0 ? (num * 2 + den) / (2 * den) : -((-num * 2 + den) / (2 * den));
}

// v x mul / div rounded half away from zero, in 32 bits.
std::int16_t MulDivRound(std::int32_t v, std::int32_t mul, std::int32_t div) {
    if (div <= 0) return static_cast<std::int16_t>(v);
    return static_cast<std::int16_t>(RoundDiv(v * mul, div));
}

const win::FONTINFO& Info(const void* font) { return *static_cast<const win::FONTINFO*>(font); }

std::int16_t Overhang(const void* font, const win::TEXTXFORM* xform) {
    if (xform == nullptr) return 0;
    const win::WORD weight = Info(font).dfWeight;
    const std::int16_t want = xform->txfWeight;
    return weight < static_cast<win::WORD>(want) && want > 0 ? xform->txfOverhang : 0;
}

// The one width of a fixed-pitch font, and of a font whose table cannot be
// read: a proportional font has no cell width, so it measures at its average.
std::int16_t FixedWidth(const void* font) {
    const win::FONTINFO& fi = Info(font);
    const bool scalable = !IsTrueTypeFont(font) && static_cast<const PhysicalFont*>(font)->fScalable != 0;
    const win::WORD pix = fi.dfPixWidth;
    return static_cast<std::int16_t>(IsTrueTypeFont(font) || scalable || pix == 0 ? fi.dfAvgWidth : pix);
}

// The resolution the widths of a realized font are scaled to.
std::int32_t FontResolution(const PDEVICE* pdev, const win::FONTINFO& fi) {
    return fi.dfVertRes != 0 ? fi.dfVertRes : pdev->mode.wResolution;
}

}  // namespace

// ---- the summary's entries ----

FontEntry* SummaryEntry(void* summary, int index) {
    if (summary == nullptr) return nullptr;
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    const std::int16_t n = h->nFonts;
    if (index < 0 || index >= n) return nullptr;
    return SummaryEntries(summary) + index;
}

bool EntryScalable(const FontEntry& e) { return e.fScalable != 0 && e.wMasterUnits > 0; }

std::int16_t BuildFontFilePath(const void* summary, int index, char* buffer, int size, int which) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    const FontEntry* e = SummaryEntry(const_cast<void*>(summary), index);
    if (e == nullptr) return 0;
    const std::int16_t dirOff = which == 1 ? e->offPfmDir : e->offDownloadDir;
    const std::int16_t nameOff = which == 1 ? e->offPfmName : e->offDownloadName;
    if (nameOff < 0) return 0;
    const char* pool = SummaryPool(summary);
    const std::size_t dirLen = dirOff >= 0 ? std::strlen(pool + dirOff) : 0;
    const std::size_t nameLen = std::strlen(pool + nameOff);
    const std::size_t room = static_cast<std::size_t>(size);
    std::size_t n = 0;
    if (dirLen < room) {
        std::memcpy(buffer, pool + dirOff, dirLen);
        n = dirLen;
    }
    if (n + nameLen + 1 > room) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer + n, pool + nameOff, nameLen + 1);
    return static_cast<std::int16_t>(n + nameLen);
}

std::int32_t ReadPfmSection(const void* summary, int index, void* buffer, std::int16_t kind) {
    return EntrySection(summary, index, buffer, kind);
}

std::int16_t* LoadFontWidthTable(void* summary, int index) {
    FontEntry* e = SummaryEntry(summary, index);
    if (e == nullptr) return nullptr;
    if (e->hWidthTable != 0) win::GlobalFree(e->hWidthTable);
    e->hWidthTable = 0;
    const unsigned first = e->pfm.dfFirstChar, last = e->pfm.dfLastChar;
    if (last < first) return nullptr;
    const std::uint32_t count = last - first + 2;
    const win::HGLOBAL h =
        win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DISCARDABLE | win::GMEM_SHARE | win::GMEM_ZEROINIT, 2 * count);
    auto* table = h != 0 ? static_cast<std::int16_t*>(win::GlobalLock(h)) : nullptr;
    if (table == nullptr || EntrySection(summary, index, table, kPfmWidths) != static_cast<std::int32_t>(2 * count)) {
        if (table != nullptr) win::GlobalUnlock(h);
        if (h != 0) win::GlobalFree(h);
        return nullptr;
    }
    // The printer's kind-20 sets print the euro sign at 128 as wide as the
    // digits.
    if (e->wSymbolSetKind == kSymbolSetKind20 && first <= 48 && last >= 128) table[128 - first] = table[48 - first];
    e->hWidthTable = h;
    return table;
}

void SortKernPairs(KernPair* pairs, std::int32_t count) {
    if (pairs == nullptr || count <= 1) return;
    std::sort(pairs, pairs + count, [](const KernPair& a, const KernPair& b) {
        const std::uint16_t x = a.wPair, y = b.wPair;
        return x < y;
    });
}

// ---- widths ----

std::int16_t ScaleWidth(std::int32_t value, std::int32_t masterUnits, std::int32_t height, std::int32_t resolution) {
    if (masterUnits <= 0 || resolution <= 0) return 0;
    // The em height in hundredths of a point, to the nearest quarter point,
    // then back in dots: the size the printer really sets the font at.
    std::int32_t p = height * 7200 / resolution;
    const std::int32_t q = p % 25;
    p -= q;
    if (q >= 13) p += 25;
    const std::int32_t em = (resolution * p / 72 + 50) / 100;
    return static_cast<std::int16_t>(RoundDiv(value * em, masterUnits));
}

std::int16_t* LockFontWidthTable(PDEVICE* pdev, void* font) {
    if (pdev == nullptr || font == nullptr) return nullptr;
    win::FONTINFO& fi = *static_cast<win::FONTINFO*>(font);
    if (IsTrueTypeFont(font)) {
        TrueTypeExtension* ext = TrueTypeExtensionOf(font);
        if (ext == nullptr) return nullptr;
        if (fi.dfType & kFontTypeTtWidths) return ext->aWidths;
        if (!TrueTypeEnabled()) return nullptr;
        const unsigned first = fi.dfFirstChar, last = fi.dfLastChar;
        if (last < first) return nullptr;
        bool filled = pdev->page.bTrueTypeMode == 0 && ReadTrueTypeWidths(font, first, last, ext->aWidths, ext) != 0;
        if (!filled) {
            const auto charWidths = Engine().charWidths;
            filled = charWidths != nullptr && charWidths(font, static_cast<win::WORD>(first),
                                                         static_cast<win::WORD>(last), ext->aWidths) != 0;
        }
        if (!filled) return nullptr;
        fi.dfType |= kFontTypeTtWidths;
        return ext->aWidths;
    }
    void* summary = LockFontSummary(pdev);
    FontEntry* e = SummaryEntry(summary, static_cast<const PhysicalFont*>(font)->iFontEntry);
    if (e == nullptr) {
        UnlockFontSummary(pdev);
        return nullptr;
    }
    if (e->hWidthTable != 0) {
        // A discarded table no longer locks: it is read again below.
        if (auto* table = static_cast<std::int16_t*>(win::GlobalLock(e->hWidthTable))) return table;
    }
    std::int16_t* table = LoadFontWidthTable(summary, static_cast<const PhysicalFont*>(font)->iFontEntry);
    if (table == nullptr) UnlockFontSummary(pdev);
    return table;
}

void UnlockFontWidthTable(PDEVICE* pdev, std::int16_t fontIndex) {
    if (pdev == nullptr) return;
    if (const FontEntry* e = SummaryEntry(pdev->owned.lpFontSummary, fontIndex)) {
        const win::HANDLE h = e->hWidthTable;
        if (h != 0) win::GlobalUnlock(h);
    }
    UnlockFontSummary(pdev);
}

std::int16_t FontCharWidth(const PDEVICE* pdev, const void* font, const std::int16_t* table, unsigned ch) {
    if (table == nullptr) return FixedWidth(font);
    const win::FONTINFO& fi = Info(font);
    const bool trueType = IsTrueTypeFont(font);
    const auto* pf = static_cast<const PhysicalFont*>(font);
    const unsigned first = fi.dfFirstChar, last = fi.dfLastChar;
    auto tableWidth = [&](unsigned c) -> std::int16_t {
        return c >= first && c <= last ? table[c - first] : 0;
    };
    if (ch < first || ch > last) {
        ch = first + fi.dfDefaultChar;
        if (ch > last) return FixedWidth(font);
    }
    std::int16_t w = tableWidth(ch);
    const std::int16_t kind = trueType ? 0 : pf->wSymbolSetKind;
    if (!trueType && pdev->text.bCharSetFlag && ch >= 147 && ch <= 151 && fi.dfCharSet == 0 &&
        kind != kSymbolSetKind20) {
        // The typographic quotes and dashes print from the secondary font,
        // whose widths in 8,782ths of the em are fixed.
        static constexpr std::int16_t kSpecial[5] = {4554, 4554, 4391, 4391, 7806};
        return ScaleWidth(kSpecial[ch - 147], kSpecialUnits, pf->wCellHeight, FontResolution(pdev, fi));
    }
    if (ch == 160 && w == 0)
        w = tableWidth(32);
    else if (!trueType && kind == kSymbolSetKind20 && ch >= 128 && ch <= 159 && w == 0)
        w = tableWidth(32);
    if (trueType) return w;
    if (pf->fScalable != 0) return ScaleWidth(w, pf->wMasterUnits, pf->wCellHeight, FontResolution(pdev, fi));
    // Non-scalable tables are kept in 300-dpi dots for every context.
    return pdev->mode.wResolution == 600 ? static_cast<std::int16_t>(w * 2) : w;
}

bool FontCharWidths(PDEVICE* pdev, void* font, unsigned first, unsigned last, std::int16_t* out) {
    if (pdev == nullptr || font == nullptr || out == nullptr || last < first) return false;
    const bool variable = (Info(font).dfPitchAndFamily & 1) != 0;
    const std::int16_t* table = variable ? LockFontWidthTable(pdev, font) : nullptr;
    for (unsigned c = first; c <= last; ++c) out[c - first] = FontCharWidth(pdev, font, table, c);
    if (table != nullptr && !IsTrueTypeFont(font))
        UnlockFontWidthTable(pdev, static_cast<const PhysicalFont*>(font)->iFontEntry);
    return table != nullptr;
}

win::INT16 GETCHARWIDTH(void* lpDestDev, win::INT16* lpBuffer, WORD first, WORD last, void* lpFont,
                        win::DRAWMODE* lpDrawMode, win::TEXTXFORM* lpXform) {
    LoadCallColorState(lpDestDev);
    if (lpBuffer == nullptr) return 0;
    auto* pdev = static_cast<PDEVICE*>(lpDestDev);
    if (!IsDevice(lpDestDev) || !pdev->page.bDeviceFonts) {
        void* dm = IsDevice(lpDestDev) ? static_cast<void*>(&pdev->band.bmBand) : lpDestDev;
        return win::DMGETCHARWIDTH(dm, lpBuffer, first, last, lpFont, lpDrawMode, lpXform);
    }
    if (lpFont == nullptr || last < first) return 0;
    const std::int16_t overhang = Overhang(lpFont, lpXform);
    FontCharWidths(pdev, lpFont, first, last, lpBuffer);
    for (unsigned c = first; c <= last; ++c) lpBuffer[c - first] = static_cast<win::INT16>(lpBuffer[c - first] + overhang);
    return 1;
}

// ---- metric tables of the escapes ----

std::int16_t GetFontMetricsTable(PDEVICE* pdev, const void* font, void* out, std::int16_t kind) {
    if (pdev == nullptr || font == nullptr || out == nullptr || IsTrueTypeFont(font)) return 0;
    if (kind < kPfmExtTextMetric || kind > kPfmKernTracks) return 0;
    const auto* pf = static_cast<const PhysicalFont*>(font);
    void* summary = LockFontSummary(pdev);
    const FontEntry* e = SummaryEntry(summary, pf->iFontEntry);
    if (e == nullptr) {
        UnlockFontSummary(pdev);
        return 0;
    }
    const FontEntry entry = *e;
    const std::int32_t got = EntrySection(summary, pf->iFontEntry, out, kind);
    UnlockFontSummary(pdev);
    if (got <= 0) return 0;

    const bool scalable = EntryScalable(entry);
    const std::int32_t res = FontResolution(pdev, pf->info);
    auto scale = [&](std::int16_t v) { return ScaleWidth(v, pf->wMasterUnits, pf->wCellHeight, res); };
    if (kind == kPfmKernPairs) {
        auto* pairs = static_cast<KernPair*>(out);
        SortKernPairs(pairs, got);
        if (scalable)
            for (std::int32_t i = 0; i < got; ++i) pairs[i].iAmount = scale(pairs[i].iAmount);
        return static_cast<std::int16_t>(got);
    }
    if (kind == kPfmKernTracks) {
        const std::int32_t n = got / static_cast<std::int32_t>(sizeof(KernTrack));
        auto* tracks = static_cast<KernTrack*>(out);
        if (scalable)
            for (std::int32_t i = 0; i < n; ++i) {
                tracks[i].iMinAmount = scale(tracks[i].iMinAmount);
                tracks[i].iMaxAmount = scale(tracks[i].iMaxAmount);
            }
        return static_cast<std::int16_t>(n);
    }

    // The extended text metrics of a scalable font, for the size it was
    // realized at.
    if (!scalable) return sizeof(win::EXTTEXTMETRIC);
    win::EXTTEXTMETRIC etm;
    std::memcpy(&etm, out, sizeof etm);
    const std::int16_t bits = gModule.startup.tuning.DisableResPFM;
    const std::int32_t mu = entry.wMasterUnits;
    auto S = [&](std::int32_t v) { return MulDivRound(v, mu, 2048); };
    const int source = bits & 0x18;
    if (source == 0x08 || source == 0x10) {
        auto value = [&](const char* key, std::int16_t fallback) -> std::int16_t {
            if (source == 0x08) return fallback;
            return static_cast<std::int16_t>(win::GetProfileInt(kTuningSection, key, fallback));
        };
        etm.etmUnderlineOffset = S(value("PFMUnderPos", -80));
        etm.etmDoubleUpperUnderlineOffset = etm.etmUnderlineOffset;
        etm.etmUnderlineWidth = S(value("PFMUnderWidth", 90));
        etm.etmStrikeOutWidth = etm.etmUnderlineWidth;
        etm.etmDoubleLowerUnderlineOffset = S(value("PFMDUnderPos", -240));
        etm.etmDoubleUpperUnderlineWidth = S(value("PFMDUnderWidth", 90));
        etm.etmDoubleLowerUnderlineWidth = etm.etmDoubleUpperUnderlineWidth;
        etm.etmSuperScript = S(value("PFMSuperPos", 440));
        etm.etmSubScript = S(value("PFMSubPos", -440));
        etm.etmSuperScriptSize = S(value("PFMScriptSize", 1248));
        etm.etmSubScriptSize = etm.etmSuperScriptSize;
    }
    if ((bits & 0x44) != 0x04) {
        const std::int32_t t = (bits & 0x40) ? 1024 : pf->wCellHeight;
        auto T = [&](std::int16_t v) { return MulDivRound(v, t, mu); };
        etm.etmCapHeight = T(etm.etmCapHeight);
        etm.etmXHeight = T(etm.etmXHeight);
        etm.etmLowerCaseAscent = T(etm.etmLowerCaseAscent);
        etm.etmLowerCaseDescent = T(etm.etmLowerCaseDescent);
        // Every field from the superscript offset to the strike-out width.
        for (std::size_t at = offsetof(win::EXTTEXTMETRIC, etmSuperScript);
             at <= offsetof(win::EXTTEXTMETRIC, etmStrikeOutWidth); at += 2) {
            std::int16_t v;
            std::memcpy(&v, reinterpret_cast<const char*>(&etm) + at, 2);
            v = T(v);
            std::memcpy(reinterpret_cast<char*>(&etm) + at, &v, 2);
        }
        if (!(bits & 0x04)) {
            // A scalable entry's metrics are at the context's resolution.
            const std::int32_t from = res;
            etm.etmMasterHeight = MulDivRound(etm.etmMasterHeight, pdev->mode.wResolution, from);
            etm.etmMinScale = MulDivRound(etm.etmMinScale, pdev->mode.wResolution, from);
            etm.etmMaxScale = MulDivRound(etm.etmMaxScale, pdev->mode.wResolution, from);
        }
        etm.etmMasterUnits = static_cast<std::int16_t>(t);
    }
    std::memcpy(out, &etm, sizeof etm);
    return sizeof(win::EXTTEXTMETRIC);
}

// ---- the strings of a device font ----

std::int16_t GetFontCommandString(PDEVICE* pdev, char* buffer, std::int16_t size, std::int16_t which,
                                  std::int16_t fontIndex, std::int16_t height) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    if (pdev == nullptr || which < kFontStringFace || which > kFontStringDownloadName) return 0;
    void* summary = LockFontSummary(pdev);
    const FontEntry* e = SummaryEntry(summary, fontIndex);
    if (e == nullptr) {
        UnlockFontSummary(pdev);
        return 0;
    }
    const std::int16_t offsets[4] = {static_cast<std::int16_t>(e->offFace), e->offSelect, e->offPfmName,
                                     e->offDownloadName};
    const std::int16_t off = offsets[which];
    std::int16_t result = 0;
    if (off >= 0) {
        std::strncpy(buffer, SummaryPool(summary) + off, static_cast<std::size_t>(size));
        buffer[size - 1] = '\0';
        result = 1;
    } else if (which == kFontStringSelect && e->iSoftFontKey >= 1 && (e->offDownloadName < 0 || e->iLruAge != -1)) {
        // A soft font in the printer (or one the printer has without a
        // download file) is selected by its font ID, a scalable one after
        // its size.
        char text[2 * kEscapeMax + 16];
        int n = 0;
        if (EntryScalable(*e)) {
            // The em height is in the context's dots, which is what a
            // scalable entry's resolution stands for once realized.
            n = FormatFontSizeEscape(text, e->pfm.dfPitchAndFamily, height,
                                     static_cast<std::int16_t>(pdev->mode.wResolution),
                                     static_cast<std::int16_t>(e->pfm.dfAvgWidth), e->wMasterUnits);
        }
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "\x1B(0%dX",
                           static_cast<int>(e->iSoftFontKey));
        if (n < size) {
            std::memcpy(buffer, text, static_cast<std::size_t>(n) + 1);
            UpdateSoftFontLru(pdev, summary, fontIndex);
            result = 1;
        }
    }
    UnlockFontSummary(pdev);
    return result;
}

}  // namespace morvexa
