/*
 * Turns a paper code and the page settings of a PrivateDevMode into page geometry in dots, using a
 * table resource of sets and records measured at 300 dpi. FindPaperFormat takes the set from dm,
 * finds an entry by paper bit and a record by orientation, then applies N-up, or poster and scale.
 * On the way it stores sheet, tile and cell sizes in dm; ScaleLength reads them back, so its N-up
 * factor holds only after a successful lookup with the same settings. PaperTableView checks bounds
 * anew on each read and keeps no state. The overloads taking a module lock the resource for one
 * call and hand its bytes to the overloads that do the work.
 */
#include "driver/core/paper.h"

#include "driver/core/modstate.h"
#include "platform/kernel/strings.h"
#include "platform/module/resource.h"

#include <cstdint>
#include <cstring>

namespace morvexa {

namespace {

// Each row has a single bit of its own, so a table entry can cover several papers by combining
// bits. A new row needs an unused bit.
struct PaperBit {
    INT code;
    WORD bit;
    WORD nameId;
};

// The lookup's mapping of paper codes to paper bits, and the language string
// of each paper's name.
constexpr PaperBit kPaperBits[] = {
    {1, 0x0001, 1120},   {5, 0x0002, 1121},   {7, 0x0004, 1122},   {9, 0x0008, 1123},
    {34, 0x0010, 1124},  {11, 0x0020, 1125},  {37, 0x0040, 1126},  {20, 0x0080, 1127},
    {27, 0x0100, 1128},  {28, 0x0200, 1129},  {257, 0x0400, 1130}, {258, 0x0800, 1131},
    {30, 0x1000, 1132},  {13, 0x4000, 1133},  {262, 0x8000, 1134},
};

// The same bit as code 262 in the rows above. Custom sizes look for entries whose whole bit word
// equals it, so an entry that shares the bit with others is not a candidate.
constexpr WORD kUserPaperBit = 0x8000;

using win::MulDiv;

// Fixed-width little-endian reads: the image comes from a resource and may be
// short or damaged; every read below is bounds-checked by its caller.
template <typename T>
T ReadAt(std::span<const BYTE> bytes, std::size_t offset) {
    // Copied rather than cast, because an offset from the resource need not be aligned for T.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The 64-bit sum keeps a huge 32-bit offset from wrapping round to a small one. A range that ends
// exactly at the last byte fits.
bool Fits(std::span<const BYTE> bytes, std::uint64_t offset, std::uint64_t size) {
    return offset + size <= bytes.size();
}

// The six geometry words, scaled by num/den in 32 bits (the N-up cells).
void ScaleSixWords(PaperRecord& r, const PaperRecord& from, std::int32_t num, std::int32_t den) {
    // Sheet size and offsets only; the callers set the printable size themselves from the fitted
    // cell. The product needs 32 bits: 2550 x 1522 is already 3881100. den must not be 0, which
    // both callers ensure by refusing a printable size of 0 or less.
    r.cxPaper = static_cast<INT>(std::int32_t{from.cxPaper} * num / den);
    r.cyPaper = static_cast<INT>(std::int32_t{from.cyPaper} * num / den);
    r.xOffset = static_cast<INT>(std::int32_t{from.xOffset} * num / den);
    r.yOffset = static_cast<INT>(std::int32_t{from.yOffset} * num / den);
}

// Called before scale or poster touch the record, so these words describe the physical sheet.
// factor is 1 at 300 dpi and 2 at 600: a width of 2550 becomes 5100.
void CopySixWords(BandPaperRecord& out, const PaperRecord& r, std::int32_t factor) {
    out.cxSheet = static_cast<INT>(r.cxPaper * factor);
    out.cySheet = static_cast<INT>(r.cyPaper * factor);
    out.cxSheetPrintable = static_cast<INT>(r.cxPrintable * factor);
    out.cySheetPrintable = static_cast<INT>(r.cyPrintable * factor);
    out.xSheetOffset = static_cast<INT>(r.xOffset * factor);
    out.ySheetOffset = static_cast<INT>(r.yOffset * factor);
}

// A user-defined size becomes the candidate record with the size x by y: the
// printable area grows or shrinks with the sheet.
void ResizeRecord(PaperRecord& r, std::int32_t x, std::int32_t y) {
    // The printable size must change first, as the difference needs the old sheet size. Sheet
    // 2550, printable 2400 and x = 2400 give a printable width of 2250; the offsets stay.
    r.cxPrintable = static_cast<INT>(r.cxPrintable + (x - r.cxPaper));
    r.cyPrintable = static_cast<INT>(r.cyPrintable + (y - r.cyPaper));
    r.cxPaper = static_cast<INT>(x);
    r.cyPaper = static_cast<INT>(y);
}

bool FitsInt16(std::int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

// 0 means an unknown code; no row has it as its bit.
WORD PaperLookupBit(INT code) {
    for (const PaperBit& p : kPaperBits) {
        if (p.code == code) return p.bit;
    }
    return 0;
}

// Code 258 has a bit but reports none here. FindPaperFormat uses PaperLookupBit instead and can
// still resolve it.
WORD PaperCodeToMask(INT code) { return code == 258 ? 0 : PaperLookupBit(code); }

// Expects exactly one bit; 0, a combined mask or an unlisted bit falls back to the first row's
// name.
WORD PaperMaskToNameId(WORD bit) {
    for (const PaperBit& p : kPaperBits) {
        if (p.bit == bit) return p.nameId;
    }
    return 1120;
}

// Sets beyond kPaperSetsUsed are neither required nor read, but every declared record must be
// present.
std::optional<PaperTableHeader> PaperTableView::Header() const {
    if (!Fits(bytes, 0, sizeof(PaperTableHeader))) return std::nullopt;
    PaperTableHeader h = ReadAt<PaperTableHeader>(bytes, 0);
    // The whole declared data must be there: a truncated copy is a short read,
    // not a table with fewer papers.
    const std::uint64_t sets = h.cSets < kPaperSetsUsed ? h.cSets : kPaperSetsUsed;
    if (!Fits(bytes, h.dwSetOffset, sets * sizeof(PaperSet))) return std::nullopt;
    if (!Fits(bytes, h.dwRecordOffset, std::uint64_t{h.cRecords} * sizeof(PaperRecord)))
        return std::nullopt;
    return h;
}

std::optional<PaperSet> PaperTableView::Set(INT index) const {
    const auto h = Header();
    if (!h || index < 0 || index >= kPaperSetsUsed || index >= h->cSets) return std::nullopt;
    const std::uint64_t at = h->dwSetOffset + std::uint64_t{sizeof(PaperSet)} * index;
    if (!Fits(bytes, at, sizeof(PaperSet))) return std::nullopt;
    PaperSet set = ReadAt<PaperSet>(bytes, at);
    // Callers loop up to cEntries over the fixed entries array, so a larger count has to be
    // refused here.
    if (set.cEntries > kPaperSetEntries) return std::nullopt;
    return set;
}

std::optional<PaperRecord> PaperTableView::Record(WORD index) const {
    const auto h = Header();
    if (!h || index >= h->cRecords) return std::nullopt;
    const std::uint64_t at = h->dwRecordOffset + std::uint64_t{sizeof(PaperRecord)} * index;
    if (!Fits(bytes, at, sizeof(PaperRecord))) return std::nullopt;
    return ReadAt<PaperRecord>(bytes, at);
}

// False means only that the header is too short. A set that cannot be read leaves its mask
// untouched, so the caller must initialize both masks.
bool GetPaperMasks(std::span<const BYTE> table, WORD masks[2]) {
    if (!Fits(table, 0, sizeof(PaperTableHeader))) return false;
    const auto h = ReadAt<PaperTableHeader>(table, 0);
    if (h.dwSetOffset != sizeof(PaperTableHeader)) return true;
    const PaperTableView view{table};
    for (INT i = 0; i < kPaperSetsUsed; ++i) {
        const auto set = view.Set(i);
        if (!set) continue;
        WORD mask = 0;
        for (WORD e = 0; e < set->cEntries; ++e) mask |= set->entries[e].wPaperBit;
        masks[i] = mask;
    }
    return true;
}

// Also normalizes dm: an odd page count becomes 1, and a scale outside 50 to 99 becomes 100. N-up
// wins over poster, and poster over scale; they are not combined. With scale 75, a length of 300
// gives 225.
INT ScaleLength(PrivateDevMode& dm, INT a) {
    if (dm.wPagesPerSheet != 1 && dm.wPagesPerSheet != 2 && dm.wPagesPerSheet != 4)
        dm.wPagesPerSheet = 1;
    if (dm.wPagesPerSheet == 2 || dm.wPagesPerSheet == 4) {
        // A 2-up cell holds a page of the other orientation, whose width matches this sheet's
        // height. With cell width 1617 and sheet height 3300, 300 becomes 147.
        const INT den = dm.wPagesPerSheet == 2 ? dm.wPaperHeightDots : dm.wPaperWidthDots;
        if (den == 0) return a;  // no cell computed yet: the page is unscaled
        return static_cast<INT>(std::int32_t{a} * dm.wNupCellWidth / den);
    }
    if (dm.wPosterFactor > 1) return static_cast<INT>(a * dm.wPosterFactor);
    if (dm.wScale < 50 || dm.wScale >= 100) dm.wScale = 100;
    return static_cast<INT>(std::int32_t{a} * dm.wScale / 100);
}

// out.rec is written only on success, but dm and the sheet words of out may already have changed
// when a later step returns false.
bool FindPaperFormat(std::span<const BYTE> table, BandPaperRecord& out, PrivateDevMode& dm,
                     WORD code) {
    // The top bit is a request flag and the low 15 bits are the paper: 0x8009 is paper 9 with the
    // sheet words wanted.
    const bool wantSheetWords = (code & 0x8000) != 0;
    const INT paper = static_cast<INT>(code & 0x7FFF);
    const PaperTableView view{table};
    const auto set = view.Set(dm.wPaperSet);
    if (!set) return false;

    const bool landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
    // The printer has 300 and 600 dpi; the fine mono mode prints at 300.
    const std::int32_t r = (dm.wResolution == 600 && dm.wMonoFine == 0) ? 600 : 300;
    const INT pages = (dm.wPagesPerSheet == 2 || dm.wPagesPerSheet == 4) ? dm.wPagesPerSheet : 1;

    PaperRecord rec{};
    PaperRecord other{};
    auto pick = [&](const PaperSetEntry& e, bool land) { return land ? e.wLandscape : e.wPortrait; };

    if (paper == DMPAPER_USER) {
        if (dm.wUserPaperWidth < 1 || dm.wUserPaperLength < 1) return false;
        // Tenths of a millimetre to hundredths of an inch, then times 3 for 300 dpi dots: 2100
        // gives 827, then 2481.
        const std::int32_t w = std::int32_t{MulDiv(dm.wUserPaperWidth, 100, 254)} * 3;
        const std::int32_t l = std::int32_t{MulDiv(dm.wUserPaperLength, 100, 254)} * 3;
        const std::int32_t x = landscape ? l : w;
        const std::int32_t y = landscape ? w : l;
        const PaperSetEntry* chosen = nullptr;
        for (WORD i = 0; i < set->cEntries; ++i) {
            const PaperSetEntry& e = set->entries[i];
            if (e.wPaperBit != kUserPaperBit) continue;
            const auto cand = view.Record(pick(e, landscape));
            if (!cand) return false;
            if (cand->dxUserMargin != 0 || cand->dyUserMargin != 0) continue;
            if (cand->cxPaper < x || cand->cyPaper < y) continue;
            // Among the sheets large enough in both directions, the one smallest across its width
            // wins; rec holds the best so far, and on a tie the earlier entry stays.
            const INT key = landscape ? cand->cyPaper : cand->cxPaper;
            if (chosen == nullptr || key < (landscape ? rec.cyPaper : rec.cxPaper)) {
                rec = *cand;
                chosen = &e;
            }
        }
        if (chosen == nullptr) return false;
        if (landscape) {
            // Both margins are in 1/720 inch. Dividing by 600 instead of 300 halves the spare
            // width, which centres it: 300 spare dots give 360. They must be taken before
            // ResizeRecord overwrites the candidate's size.
            const INT top = MulDiv(static_cast<INT>(x - rec.cxPaper), 720, 300);
            const INT left = MulDiv(static_cast<INT>(rec.cyPaper - y), 720, 600);
            if (top <= -10000 || left >= 10000) return false;
            rec.dxUserMargin = top;
            rec.dyUserMargin = left;
        } else {
            const INT top = MulDiv(static_cast<INT>(y - rec.cyPaper), 720, 300);
            const INT left = MulDiv(static_cast<INT>(rec.cxPaper - x), 720, 600);
            if (top <= -10000 || left >= 10000) return false;
            rec.dyUserMargin = left;
        }
        ResizeRecord(rec, x, y);
        if (pages == 2) {
            const auto o = view.Record(pick(*chosen, !landscape));
            if (!o) return false;
            other = *o;
            ResizeRecord(other, y, x);
        }
    } else {
        const WORD bit = PaperLookupBit(paper);
        if (bit == 0) return false;
        const PaperSetEntry* found = nullptr;
        for (WORD i = 0; i < set->cEntries && found == nullptr; ++i) {
            // The first entry containing the bit wins, so the order of entries in the table
            // matters.
            if ((set->entries[i].wPaperBit & bit) != 0) found = &set->entries[i];
        }
        if (found == nullptr) return false;
        const auto got = view.Record(pick(*found, landscape));
        if (!got) return false;
        rec = *got;
        if (pages == 2) {
            const auto o = view.Record(pick(*found, !landscape));
            if (!o) return false;
            other = *o;
        }
    }

    // The N-up branches overwrite rec with the cell, and the cell's origin is later measured
    // against these sheet offsets.
    const INT savedX = rec.xOffset;
    const INT savedY = rec.yOffset;
    dm.wPaperWidthDots = rec.cxPaper;
    dm.wPaperHeightDots = rec.cyPaper;
    dm.wTileWidth = rec.cxPrintable;
    dm.wTileHeight = rec.cyPrintable;

    if (pages == 2) {
        // The cell is the other orientation's page scaled to half the sheet;
        // the sheet keeps its own page command, PJL name and margins.
        if (other.cxPrintable <= 0 || other.cyPrintable <= 0) return false;
        std::int32_t s = 0;
        std::int32_t d = 0;
        if (landscape) {
            // 100/141 is about one over the square root of 2, the shrink of a 2-up page. With
            // sheet width 3300 and printable 3150 by 2400, a is 106 and s is 1522; the other page,
            // 2400 by 3150, then gives d = 1997, which fits. Otherwise the height is the limit and
            // s follows from it.
            const std::int32_t a = MulDiv(static_cast<INT>(dm.wPaperWidthDots - dm.wTileWidth), 100, 141);
            s = (dm.wTileWidth - a) >> 1;
            d = other.cyPrintable * s / other.cxPrintable;
            if (d > dm.wTileHeight) {
                d = dm.wTileHeight;
                s = other.cxPrintable * d / other.cyPrintable;
            }
            dm.wTileWidth = static_cast<INT>(dm.wTileWidth / 2);
        } else {
            const std::int32_t a = MulDiv(static_cast<INT>(dm.wPaperHeightDots - dm.wTileHeight), 100, 141);
            d = (dm.wTileHeight - a) >> 1;
            s = other.cxPrintable * d / other.cyPrintable;
            if (s > dm.wTileWidth) {
                s = dm.wTileWidth;
                d = other.cyPrintable * s / other.cxPrintable;
            }
            dm.wTileHeight = static_cast<INT>(dm.wTileHeight / 2);
        }
        ScaleSixWords(rec, other, s, other.cxPrintable);
        rec.cxPrintable = static_cast<INT>(s);
        rec.cyPrintable = static_cast<INT>(d);
        dm.wNupCellWidth = rec.cxPaper;
        dm.wNupCellHeight = rec.cyPaper;
    } else if (pages == 4) {
        if (rec.cxPrintable <= 0 || rec.cyPrintable <= 0) return false;
        dm.wTileWidth = static_cast<INT>(dm.wTileWidth / 2);
        dm.wTileHeight = static_cast<INT>(dm.wTileHeight / 2);
        const std::int32_t pcx = rec.cxPrintable;
        const std::int32_t pcy = rec.cyPrintable;
        // Half the margin is kept free between the cells: sheet 2550 by 3300 with printable 2400
        // by 3150 gives s = 1162, d = 1525 and a limit e of 1537, so the width decides.
        std::int32_t s = (pcx - (rec.cxPaper - pcx) / 2) / 2;
        std::int32_t d = pcy * s / pcx;
        const std::int32_t e = (pcy - (rec.cyPaper - pcy) / 2) / 2;
        if (d > e) {
            d = e;
            s = pcx * e / pcy;
        }
        const PaperRecord from = rec;
        ScaleSixWords(rec, from, s, pcx);
        rec.cxPrintable = static_cast<INT>(s);
        rec.cyPrintable = static_cast<INT>(d);
        dm.wNupCellWidth = rec.cxPaper;
        dm.wNupCellHeight = rec.cyPaper;
    }

    if (pages == 1) {
        const std::int32_t tw = std::int32_t{dm.wTileWidth} * r / 300;
        const std::int32_t th = std::int32_t{dm.wTileHeight} * r / 300;
        dm.wTileWidth = static_cast<INT>(tw);
        dm.wTileHeight = static_cast<INT>(th);
        if (wantSheetWords) CopySixWords(out, rec, r / 300);
        // In 32 bits: a poster multiplies the page beyond 16 bits; such a
        // page has no geometry here (ENABLE drops to 300 dpi before that).
        const std::int32_t g = ScaleLength(dm, static_cast<INT>(r));
        const std::int32_t sizes[4] = {(rec.cxPaper * g + 299) / 300, (rec.cyPaper * g + 299) / 300,
                                       (rec.cxPrintable * g + 299) / 300,
                                       (rec.cyPrintable * g + 299) / 300};
        const std::int32_t xo = rec.xOffset * g / 300;
        const std::int32_t yo = rec.yOffset * g / 300;
        for (std::int32_t v : sizes) {
            // A height of 3300 at 600 dpi with poster factor 5 would be 33000, past the 16-bit
            // limit, and is refused.
            if (!FitsInt16(v)) return false;
        }
        rec.cxPaper = static_cast<INT>(sizes[0]);
        rec.cyPaper = static_cast<INT>(sizes[1]);
        rec.cxPrintable = static_cast<INT>(sizes[2]);
        rec.cyPrintable = static_cast<INT>(sizes[3]);
        rec.xOffset = static_cast<INT>(xo);
        rec.yOffset = static_cast<INT>(yo);
    } else {
        const std::int32_t f = r / 300;
        if (wantSheetWords) {
            // In landscape the origin counts from the opposite edge, hence the sheet width less
            // the cell width.
            const std::int32_t ox = landscape
                                        ? rec.xOffset + dm.wPaperWidthDots - rec.cxPaper - savedX
                                        : savedX - rec.xOffset;
            const std::int32_t oy = savedY - rec.yOffset;
            out.cxSheet = out.cySheet = out.cxSheetPrintable = out.cySheetPrintable = 0;
            out.xNupOrigin = static_cast<INT>(ox * f);
            out.yNupOrigin = static_cast<INT>(oy * f);
        }
        // Tile and record move to the device resolution, but the sheet and cell sizes in dm stay
        // at 300 dpi; ScaleLength only uses their ratio.
        dm.wTileWidth = static_cast<INT>(dm.wTileWidth * f);
        dm.wTileHeight = static_cast<INT>(dm.wTileHeight * f);
        rec.cxPaper = static_cast<INT>(rec.cxPaper * f);
        rec.cyPaper = static_cast<INT>(rec.cyPaper * f);
        rec.cxPrintable = static_cast<INT>(rec.cxPrintable * f);
        rec.cyPrintable = static_cast<INT>(rec.cyPrintable * f);
        rec.xOffset = static_cast<INT>(rec.xOffset * f);
        rec.yOffset = static_cast<INT>(rec.yOffset * f);
    }
    out.rec = rec;
    return true;
}

namespace {

// Resource 258/1 of a module, loaded and locked for the length of one call.
struct PaperTableLock {
    win::HGLOBAL h = 0;
    std::span<const BYTE> bytes;

    // Each early return leaves bytes empty, which the table readers report as a failed lookup.
    explicit PaperTableLock(win::HINSTANCE instance) {
        const win::HRSRC r = win::FindResource(instance, win::MAKEINTRESOURCE(kPaperTableId),
                                               win::MAKEINTRESOURCE(kPaperTableType));
        if (r == 0) return;
        h = win::LoadResource(instance, r);
        if (h == 0) return;
        const void* p = win::LockResource(h);
        if (p != nullptr) bytes = {static_cast<const BYTE*>(p), win::SizeofResource(instance, r)};
    }
    ~PaperTableLock() {
        if (h == 0) return;
        // Unlocking comes before freeing, and only if the constructor got data; h alone shows that
        // there is a resource to free.
        if (!bytes.empty()) win::UnlockResource(h);
        win::FreeResource(h);
    }
    // A copy would release the same handle twice.
    PaperTableLock(const PaperTableLock&) = delete;
    PaperTableLock& operator=(const PaperTableLock&) = delete;
};

}  // namespace

bool FindPaperFormat(BandPaperRecord& out, win::HINSTANCE instance, PrivateDevMode& dm, WORD code) {
    const PaperTableLock table(instance);
    // The record is copied into out, so nothing points into the resource once the lock ends.
    return FindPaperFormat(table.bytes, out, dm, code);
}

bool GetPaperMasks(win::HINSTANCE instance, WORD masks[2]) {
    const PaperTableLock table(instance);
    return GetPaperMasks(table.bytes, masks);
}

// Depends on gInstance having been set in the shared module state beforehand.
bool GetDriverPaperMasks(WORD masks[2]) { return GetPaperMasks(gModule.startup.gInstance, masks); }

}  // namespace morvexa
