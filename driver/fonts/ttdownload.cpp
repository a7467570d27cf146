// TrueType download and widths (ttdownload.h).
#include "driver/fonts/ttdownload.h"

#include <algorithm>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/stream.h"
#include "driver/fonts/fontcache.h"
#include "driver/graphics/raster_rows.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/memory.h"

namespace morvexa {

namespace {

// Puts TrueType fonts into a PCL printer and works out their text widths. SelectTrueTypeFont
// drives the download: TrueTypeRecordOf finds or makes the font's record, a new record gets a
// header (scalable outlines where TrueTypeOutlineHeader can build one, otherwise bitmaps), the
// font is selected, and the characters of the string not yet sent follow. A record's index gives
// the printer font ID, its bit array tells which characters were sent, and its last page decides
// whether it may be deleted when memory or IDs run out. The width functions read the font's own
// tables through a screen context and share the cmap lookup with the outline path.
unsigned Be16(const BYTE* p) { return unsigned(p[0]) << 8 | p[1]; }
std::uint32_t Be32(const BYTE* p) { return std::uint32_t(Be16(p)) << 16 | Be16(p + 2); }
void PutBe16(std::vector<BYTE>& v, unsigned x) {
    v.push_back(BYTE(x >> 8));
    v.push_back(BYTE(x));
}
void PutBe32(std::vector<BYTE>& v, std::uint32_t x) {
    PutBe16(v, x >> 16);
    PutBe16(v, x & 0xFFFF);
}
void SetBe16(BYTE* p, unsigned x) {
    p[0] = BYTE(x >> 8);
    p[1] = BYTE(x);
}

// The count sent with a block is a signed 16-bit value. A first block is this plus a 16-byte
// descriptor, 16400 bytes in all, which stays well below 32767.
constexpr std::size_t kBitmapBlock = 16384;
constexpr std::size_t kRecordBlockMin = 920;
constexpr int kCompositeDepth = 8;
// Largest data a PCL value count can announce.
constexpr std::size_t kPclCountLimit = 32767;

// Returns a snapshot, copied so that the font block needs no particular alignment. Later changes
// through SetType do not show in a copy taken earlier.
win::FONTINFO Info(const void* font) {
    win::FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    return fi;
}
// Changes dfType in the font block itself, so the state outlives the current call. A bit given in
// both masks ends up cleared, because the clear is applied last.
void SetType(void* font, WORD set, WORD clear) {
    auto* fi = static_cast<win::FONTINFO*>(font);
    WORD t = fi->dfType;
    t = static_cast<WORD>((t | set) & ~clear);
    fi->dfType = t;
}

// A screen context with the LOGFONT's font selected, for GetFontData.
class FontContext {
public:
    // Each step depends on the one before it, so a failure leaves the later handles at 0. Callers
    // have to ask ok() before reading tables through dc().
    explicit FontContext(const win::LOGFONT& lf) {
        hdc_ = win::GetDC(0);
        if (!hdc_) return;
        font_ = win::CreateFontIndirect(&lf);
        if (font_) old_ = win::SelectObject(hdc_, font_);
    }
    // Undoes the constructor in reverse. The old font goes back into the context first, since a
    // GDI font should not be deleted while it is selected.
    ~FontContext() {
        if (hdc_ && old_) win::SelectObject(hdc_, old_);
        if (font_) win::DeleteObject(font_);
        if (hdc_) win::ReleaseDC(0, hdc_);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;
    bool ok() const { return hdc_ && font_ && old_; }
    win::HDC dc() const { return hdc_; }
    // A table the font lacks gives 0, the same as an empty one, so callers need a single test.
    DWORD Size(DWORD tag) const {
        const DWORD n = win::GetFontData(hdc_, tag, 0, nullptr, 0);
        return n == win::GDI_ERROR ? 0 : n;
    }

private:
    win::HDC hdc_ = 0;
    win::HFONT font_ = 0;
    win::HGDIOBJ old_ = 0;
};

// Italic asked of a face whose 'OS/2' says it is upright: the engine slants
// it, so only bitmaps show it.
bool SimulatedItalic(const FontContext& ctx, const win::LOGFONT& lf) {
    if (!lf.lfItalic) return false;
    std::vector<BYTE> os2;
    // The 64 bytes asked for just reach the 16-bit selection flags at offset 62, whose bit 0 means
    // italic. A font with no 'OS/2' table, or a shorter one, is not counted as simulated.
    const BYTE* p = ReadFontTable(ctx.dc(), os2, FontTag("OS/2"), 64);
    return p && (Be16(p + 62) & 1) == 0;
}

// The em height in pixels. A negative lfHeight already is the em height, so -50 gives 50;
// otherwise the internal leading comes off the cell height, so 57 pixels with 7 of leading also
// give 50.
std::int32_t EmOf(const win::LOGFONT& lf, const win::FONTINFO& fi) {
    return lf.lfHeight < 0 ? -std::int32_t{lf.lfHeight}
                           : std::int32_t{fi.dfPixHeight} - std::int32_t{fi.dfInternalLeading};
}

// Reads 'cmap', 'hmtx', 'hhea', 'head' and 'maxp' into a lookup; false when
// the font lacks what the widths need.
bool LoadLookup(const FontContext& ctx, SfntLookup& l) {
    std::vector<BYTE> head, hhea, maxp;
    const BYTE* h = ReadFontTable(ctx.dc(), head, FontTag("head"), 54);
    // unitsPerEm is a divisor later on, so a font that states 0 is refused here. The em field of
    // the lookup is not filled in by this function: the caller must set it before asking for
    // scaled widths.
    if (!h || Be16(h + 18) == 0) return false;
    l.unitsPerEm = Be16(h + 18);
    const BYTE* hh = ReadFontTable(ctx.dc(), hhea, FontTag("hhea"), 36);
    if (!hh || Be16(hh + 34) == 0) return false;
    l.numberOfHMetrics = Be16(hh + 34);
    // 'maxp' is optional here. Without it numGlyphs keeps its earlier value, and CmapLookup takes
    // 0 to mean that glyph numbers are not checked against a limit.
    if (const BYTE* m = ReadFontTable(ctx.dc(), maxp, FontTag("maxp"), 6)) l.numGlyphs = Be16(m + 4);
    if (!ReadFontTable(ctx.dc(), l.cmap, FontTag("cmap"), 4)) return false;
    l.subtable = FindPlatform3Subtable(l.cmap);
    if (l.subtable == 0) return false;
    const DWORD hmtxSize = ctx.Size(FontTag("hmtx"));
    // Each full metric takes 4 bytes: advance, then left side bearing. A table shorter than 'hhea'
    // promises is accepted as far as it goes, because GlyphAdvance also bounds its index by the
    // bytes really held.
    const DWORD want = std::min<DWORD>(hmtxSize, 4 * DWORD{l.numberOfHMetrics});
    if (want < 4 || !ReadFontTable(ctx.dc(), l.hmtx, FontTag("hmtx"), want)) return false;
    l.hmtx.resize(want);
    return true;
}

// The record block holds `records` records; grown zero-filled. False when it
// cannot be had.
bool EnsureRecords(PDEVICE* pdev, int records) {
    const DWORD need = std::max<DWORD>(static_cast<DWORD>(records) * sizeof(TrueTypeDownloadRecord), kRecordBlockMin);
    win::HGLOBAL h = pdev->text.hTrueTypeFonts;
    if (h && win::GlobalSize(h) >= need) return true;
    // GHND memory is zeroed, which is what makes the added records count as free for IsFree. If
    // the allocation fails, the old block and its handle stay as they were.
    const win::HGLOBAL grown = win::GlobalAlloc(win::GHND, need);
    if (!grown) return false;
    if (h) {
        const void* from = win::GlobalLock(h);
        void* to = win::GlobalLock(grown);
        if (from && to) std::memcpy(to, from, std::min<DWORD>(win::GlobalSize(h), need));
        if (from) win::GlobalUnlock(h);
        if (to) win::GlobalUnlock(grown);
        win::GlobalFree(h);
    }
    pdev->text.hTrueTypeFonts = grown;
    return true;
}

// IDs are handed out upwards from kFirstTrueTypeRecordId, so the distance from there to the next
// ID is the number of records in use or freed. The lower bound of 0 covers a counter that still
// lies below the first ID.
int RecordCount(const PDEVICE* pdev) { return std::max(0, pdev->text.wNextTrueTypeId - kFirstTrueTypeRecordId); }

bool SameFace(const win::LOGFONT& a, const win::LOGFONT& b) {
    return std::strncmp(reinterpret_cast<const char*>(a.lfFaceName), reinterpret_cast<const char*>(b.lfFaceName),
                        sizeof a.lfFaceName) == 0;
}
// A page of 0 alone is not enough: a record just made by TrueTypeRecordOf also has page 0 until
// its characters are sent, but its key is already filled in.
bool IsFree(const TrueTypeDownloadRecord& r) {
    static const win::LOGFONT zero{};
    return r.wLastPage == 0 && std::memcmp(&r.key, &zero, sizeof zero) == 0;
}

// Deletes record i from the printer: its ID, the delete command, its memory
// back, the record zeroed.
void DeleteRecord(PDEVICE* pdev, TrueTypeDownloadRecord* records, int i) {
    // The ID comes from the record's index, so records must keep their places in the block.
    // Deleting one leaves a zeroed gap and does not move the others down.
    const std::int16_t id = TrueTypeFontId(pdev, i);
    SendEscape(pdev, '*', 'c', 'D', id);
    PutBytes(pdev, "\x1B*c2F", 5);
    pdev->text.dwFontMemoryLeft += Capped(records[i].dwMemory, 0x3FFFFFFF);
    // The memory has to be credited before this line, since zeroing the record also wipes
    // dwMemory. The bits of the characters sent go too, so a font reusing this place starts with
    // none.
    std::memset(&records[i], 0, sizeof records[i]);
    // The printer no longer has the selected font. With -1 here, the next SelectTrueTypeFont sends
    // its selection again even if the same ID is given to a new font.
    if (pdev->text.wCurTrueTypeId == id) pdev->text.wCurTrueTypeId = -1;
}

// Deletes fonts from the printer when fewer than `bytes` are left; true
// when it had to.
bool EnsureFontMemory(PDEVICE* pdev, LONG bytes) {
    if (pdev->text.dwFontMemoryLeft >= bytes) return false;
    void* summary = LockFontSummary(pdev);
    EvictFont(pdev, summary, bytes);
    UnlockFontSummary(pdev);
    return true;
}

// The memory check before a character: the font being sent counts as used on
// this page, so it stays, and its ID is sent again after a deletion.
void CheckMemory(PDEVICE* pdev, TrueTypeDownloadRecord* record, LONG bytes, std::int16_t id) {
    if (pdev->text.dwFontMemoryLeft >= bytes) return;
    // EvictTrueTypeFonts passes over records used on the current page. A new record still has page
    // 0, and an older one may carry an earlier page, which would make it a candidate in the middle
    // of its own download.
    record->wLastPage = pdev->job.wPageNumber;
    EnsureFontMemory(pdev, bytes);
    // Each deletion in DeleteRecord makes the deleted font's ID the current one. Without this line
    // the next character would be loaded under that ID.
    SendEscape(pdev, '*', 'c', 'D', id);
}

// One bit for each character code, 16 to a word. Code 65 is word 65 / 16 = 4, bit 65 % 16 = 1. The
// index is not checked, so c must be a byte value.
void SetSent(TrueTypeDownloadRecord& r, unsigned c) { r.abSent[c / 16] = static_cast<WORD>(r.abSent[c / 16] | (1u << (c % 16))); }
bool Sent(const TrueTypeDownloadRecord& r, unsigned c) { return (r.abSent[c / 16] >> (c % 16)) & 1; }

// The glyph buffer of the context, at least `need` bytes (kept when at most
// twice that); null when it cannot be had.
BYTE* LockGlyphBuffer(PDEVICE* pdev, DWORD need) {
    win::HGLOBAL h = pdev->owned.hGlyphBuffer;
    if (h) {
        const DWORD have = win::GlobalSize(h);
        // A buffer between need and twice need is used as it is, which spares a reallocation for
        // most glyphs of similar size. For a need of 600 bytes, one of 1000 stays, while 500 grows
        // and 1300 shrinks.
        if (have < need || have > 2 * need) {
            const win::HGLOBAL again = win::GlobalReAlloc(h, need, win::GMEM_MOVEABLE);
            if (!again) {
                win::GlobalFree(h);
                pdev->owned.hGlyphBuffer = 0;
                return nullptr;
            }
            h = pdev->owned.hGlyphBuffer = again;
        }
        if (void* p = win::GlobalLock(h)) return static_cast<BYTE*>(p);
        // Discarded since the last call: allocated again below.
        win::GlobalFree(h);
        pdev->owned.hGlyphBuffer = 0;
    }
    h = win::GlobalAlloc(win::GMEM_MOVEABLE, need);
    if (!h) return nullptr;
    pdev->owned.hGlyphBuffer = h;
    return static_cast<BYTE*>(win::GlobalLock(h));
}
void ReleaseGlyphBuffer(PDEVICE* pdev) {
    if (!pdev->owned.hGlyphBuffer) return;
    win::GlobalUnlock(pdev->owned.hGlyphBuffer);
    // Kept between strings, but the memory may be reclaimed meanwhile.
    win::GlobalReAlloc(pdev->owned.hGlyphBuffer, 0, win::GMEM_MODIFY | win::GMEM_DISCARDABLE);
}

// The glyph a character prints with: itself inside the font's range, else
// the default character.
unsigned GlyphCode(const win::FONTINFO& fi, unsigned c) {
    // dfDefaultChar is counted from dfFirstChar, not from 0. With a range of 32 to 255 and a
    // default of 95, code 10 prints as 32 + 95 = 127.
    return c >= fi.dfFirstChar && c <= fi.dfLastChar ? c : unsigned{fi.dfFirstChar} + fi.dfDefaultChar;
}

// The 'loca' table with what is needed to read it. longForm and glyphs come from 'head' and 'maxp'
// by way of the font's extension, and must be set before Find is called.
struct Loca {
    std::vector<BYTE> bytes;
    bool longForm = false;
    unsigned glyphs = 0;
    // Offset and length of glyph g in 'glyf'; false when 'loca' lacks it.
    bool Find(unsigned g, std::uint32_t& offset, std::uint32_t& length) const {
        if (g >= glyphs) return false;
        const std::size_t w = longForm ? 4 : 2;
        // The length of a glyph is the distance to the next entry, so entries g and g + 1 must
        // both be present. For glyph 3 in the short form that takes (3 + 2) * 2 = 10 bytes.
        if ((g + 2) * w > bytes.size()) return false;
        std::uint32_t a, b;
        if (longForm) {
            a = Be32(&bytes[g * 4]);
            b = Be32(&bytes[g * 4 + 4]);
        } else {
            // The short form stores half the offset, so entries 100 and 130 mean offset 200 and
            // length 60.
            a = Be16(&bytes[g * 2]) * 2u;
            b = Be16(&bytes[g * 2 + 2]) * 2u;
        }
        if (b < a) return false;
        offset = a;
        length = b - a;
        return true;
    }
};

// One glyph's 'glyf' data as a class-15 character under `code`, then its
// components (composites) under 256, nested at most kCompositeDepth deep.
bool SendGlyph(PDEVICE* pdev, const FontContext& ctx, const Loca& loca, DWORD glyfSize, TrueTypeDownloadRecord* record,
               std::int16_t id, unsigned glyph, unsigned code, int depth) {
    std::uint32_t offset = 0, length = 0;
    if (!loca.Find(glyph, offset, length)) return false;
    // An empty outline is normal for blank glyphs. There is nothing to send, but it counts as
    // success so that a composite goes on to its next component.
    if (length == 0) return true;
    if (offset > glyfSize || length > glyfSize - offset) return false;  // 'loca' past 'glyf'
    // A character's data must fit the PCL count: marked sent, skipped.
    if (length + 10 > kPclCountLimit) return true;
    std::vector<BYTE> data(length);
    if (win::GetFontData(ctx.dc(), FontTag("glyf"), offset, data.data(), length) != length) return false;
    // Room is made before the character code is sent, because a deletion sends escapes of its own
    // and must not fall between the code and the data it belongs to.
    CheckMemory(pdev, record, static_cast<LONG>(length), id);
    SendEscape(pdev, '*', 'c', 'E', static_cast<std::int16_t>(code));
    SendEscape(pdev, '(', 's', 'W', static_cast<std::int16_t>(length + 10));
    // The 10 bytes beyond the glyph are these four, the 16-bit size, the 16-bit glyph number, the
    // zero byte and the checksum. The size field counts itself, the glyph number and the glyph
    // data, hence length + 4.
    std::vector<BYTE> c = {15, 0, 2, 15};
    PutBe16(c, length + 4);
    PutBe16(c, glyph);
    c.insert(c.end(), data.begin(), data.end());
    c.push_back(0);
    // The sum starts after the first four bytes, at the size field. Storing its negative makes
    // everything from there through the checksum add up to 0 modulo 256: a sum of 0x35 is followed
    // by 0xCB.
    const BYTE sum = ByteSum(c.data() + 4, c.size() - 4, 0);
    c.push_back(static_cast<BYTE>(-sum));
    PutBytes(pdev, c.data(), static_cast<WORD>(c.size()));
    pdev->text.dwFontMemoryLeft -= static_cast<LONG>(length + 10);
    record->dwMemory += length + 10;
    // The first word of a glyph is its contour count, and a negative one marks a composite. The 10
    // bytes are the glyph header, after which the component entries begin.
    if (length < 10 || static_cast<std::int16_t>(Be16(data.data())) >= 0) return true;
    // Stops a glyph that names itself, directly or through others, from recursing without end. The
    // glyph at the limit has been sent, but its components are not followed.
    if (depth >= kCompositeDepth) return true;
    // Composite: walk the component entries inside the glyph's own data.
    std::size_t at = 10;
    for (;;) {
        if (at + 4 > length) return true;
        const unsigned flags = Be16(&data[at]);
        const unsigned part = Be16(&data[at + 2]);
        if (!SendGlyph(pdev, ctx, loca, glyfSize, record, id, part, 256, depth + 1)) return false;
        // Flags, glyph number and two byte-sized arguments make 6 bytes; the flags tell what is
        // added. With flags 0x0021 the arguments are words and more follows, so the step is 8 and
        // the next entry after offset 10 is at 18.
        std::size_t step = 6;
        if (flags & 0x0001) step += 2;       // ARG_1_AND_2_ARE_WORDS
        if (flags & 0x0008) step += 2;       // WE_HAVE_A_SCALE
        else if (flags & 0x0040) step += 4;  // WE_HAVE_AN_X_AND_Y_SCALE
        else if (flags & 0x0080) step += 8;  // WE_HAVE_A_TWO_BY_TWO
        if (!(flags & 0x0020)) return true;  // MORE_COMPONENTS
        at += step;
    }
}

// The bitmap of one glyph as the descriptor and blocks of a class-1
// character; false when the glyph has no bits.
bool RenderBitmapChar(PDEVICE* pdev, void* font, const win::FONTINFO& fi, const TrueTypeExtension* ext,
                      unsigned glyph, unsigned code, std::vector<BYTE>& descriptor, std::vector<BYTE>& bits) {
    // A first estimate from the font's metrics with half again the maximum width. For a height of
    // 50 and a width of 40 it is 56 * 11 + 8 = 624 bytes.
    const DWORD formula = ((fi.dfPixHeight + 7u) & ~7u) * ((fi.dfMaxWidth * 3u / 2u + 31u) * 4u / 32u) + 8u;
    win::GLYPHBMPMETRICS m{};
    const DWORD asked = win::ENGINEGETGLYPHBMP(pdev->job.hdc, font, static_cast<WORD>(glyph), 1, nullptr, 0, &m);
    // A tall accent or swash may not fit the formula: the engine's own size wins.
    const DWORD need = std::max(formula, asked == win::GDI_ERROR ? 0 : asked);
    BYTE* buf = LockGlyphBuffer(pdev, need);
    if (!buf) return false;
    win::ENGINESETFONTCONTEXT(font, 0);
    const DWORD got = win::ENGINEGETGLYPHBMP(pdev->job.hdc, font, static_cast<WORD>(glyph), 1, buf, need, &m);
    const int W = m.gbmWidth >> 16, H = m.gbmHeight >> 16;
    if (got == win::GDI_ERROR || got == 0 || W <= 0 || H <= 0) {
        win::GlobalUnlock(pdev->owned.hGlyphBuffer);
        return false;
    }
    // The engine pads each row to 32 bits, while the printer takes rows padded to whole bytes. A
    // width of 35 pixels is 8 bytes in the buffer and 5 in the character.
    const std::size_t padded = ((static_cast<std::size_t>(W) + 31) / 32) * 4, row = (static_cast<std::size_t>(W) + 7) / 8;
    // The metrics and the byte count come back separately. The copy below trusts W and H, so they
    // are first checked against the bytes really delivered.
    if (padded * static_cast<std::size_t>(H) > got) {
        win::GlobalUnlock(pdev->owned.hGlyphBuffer);
        return false;
    }
    std::vector<BYTE> packed(row * static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y) std::memcpy(&packed[y * row], buf + y * padded, row);
    win::GlobalUnlock(pdev->owned.hGlyphBuffer);

    // The advance is stored in quarter dots, so a width of 12 becomes 48. Outside the font's range
    // the default character's width is taken, matching the glyph that GlyphCode picks.
    const std::int16_t deltaX = static_cast<std::int16_t>(std::clamp(4 * std::int32_t{ext->aWidths[code >= fi.dfFirstChar && code <= fi.dfLastChar ? code - fi.dfFirstChar : fi.dfDefaultChar]}, -32768, 32767));
    std::int32_t left, top, width, height;
    const bool landscape = IsLandscape(pdev);
    if (!landscape) {
        left = m.gbmOriginX >> 16;
        top = m.gbmOriginY >> 16;
        width = W;
        height = H;
        bits = std::move(packed);
    } else {
        // Turned by 90 degrees: byte columns from the last to the first, each
        // giving 8 rows; the first row is the rightmost pixel column.
        const std::size_t outRow = (static_cast<std::size_t>(H) + 7) / 8;
        // Every byte column turns into 8 rows, padding bits included, so the buffer holds row * 8
        // rows. The rows that come only from padding are cut off further down.
        std::vector<BYTE> turned(row * 8 * outRow);
        for (std::size_t col = 0; col < row; ++col) {
            BandColumn column{packed.data() + (row - 1 - col), static_cast<std::uint32_t>(row), 0, 0};
            RotateColumnToPlanes(0, static_cast<std::uint32_t>(H), column, &turned[col * 8 * outRow], outRow);
        }
        // The padding lies at the right end of each source row, and the right end becomes the top
        // after the turn. At a width of 35 there are 40 turned rows, of which the first (8 - 3) %
        // 8 = 5 are padding and are skipped.
        const std::size_t skip = static_cast<std::size_t>((8 - W % 8) % 8);
        bits.assign(turned.begin() + static_cast<std::ptrdiff_t>(skip * outRow),
                    turned.begin() + static_cast<std::ptrdiff_t>((skip + static_cast<std::size_t>(W)) * outRow));
        // Origins are 16.16 fixed point. Adding 0xFFFF before the shift rounds up, and the minus
        // then turns that into rounding down: an origin of 20.5 gives 21 and then -21.
        left = -((m.gbmOriginY + 0xFFFF) >> 16);  // -y rounded down
        // The rightmost pixel column has become the top row, so its position gives the top offset.
        // An origin of 2 and a width of 35 put it at 36.
        top = (m.gbmOriginX >> 16) + W - 1;
        width = H;
        height = W;
    }
    descriptor.assign(16, 0);
    descriptor[0] = 4;
    descriptor[2] = 14;
    descriptor[3] = 1;
    descriptor[4] = landscape ? 1 : 0;
    // The offsets can be negative. They are held to the signed 16-bit range first and then stored
    // as two's complement, high byte first.
    SetBe16(&descriptor[6], static_cast<unsigned>(static_cast<std::uint16_t>(std::clamp(left, -32768, 32767))));
    SetBe16(&descriptor[8], static_cast<unsigned>(static_cast<std::uint16_t>(std::clamp(top, -32768, 32767))));
    SetBe16(&descriptor[10], static_cast<unsigned>(width));
    SetBe16(&descriptor[12], static_cast<unsigned>(height));
    SetBe16(&descriptor[14], static_cast<std::uint16_t>(deltaX));
    return true;
}

}  // namespace

// ---- tables ----

const BYTE* ReadFontTable(win::HDC hdc, std::vector<BYTE>& buffer, DWORD tag, DWORD size) {
    const DWORD have = win::GetFontData(hdc, tag, 0, nullptr, 0);
    // size is the least the caller can work with, and 0 accepts any table that is not empty.
    // Callers rely on this for the fixed offsets they read afterwards, without checking the length
    // again.
    if (have == win::GDI_ERROR || have == 0 || have < size) return nullptr;
    // The whole table (tag 0, the whole file, only as far as asked).
    const DWORD n = tag == 0 && size != 0 ? size : have;
    buffer.assign(n, 0);
    // The pointer returned below points into the caller's buffer, so it is valid only as long as
    // that vector is neither changed nor destroyed.
    if (win::GetFontData(hdc, tag, 0, buffer.data(), n) != n) return nullptr;
    return buffer.data();
}

// Adds the data as big-endian 32-bit words modulo 2^32, with missing bytes at the end taken as 0.
// The five bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
std::uint32_t TableChecksum(const BYTE* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < length ? data[i + k] : 0);
        sum += w;
    }
    return sum;
}

// The start value lets one sum run over separate pieces. TrueTypeOutlineHeader uses it to join the
// last bytes of the descriptor with the segments.
BYTE ByteSum(const BYTE* bytes, std::size_t count, BYTE start) {
    unsigned s = start;
    for (std::size_t i = 0; i < count; ++i) s += bytes[i];
    return static_cast<BYTE>(s);
}

// Returns the subtable's offset inside 'cmap', or 0 for none; 0 cannot be a real offset, as the
// table's own header lies there. The first platform 3 record decides: if its offset leaves no room
// for 6 bytes, later records are not tried.
std::size_t FindPlatform3Subtable(const std::vector<BYTE>& cmap) {
    if (cmap.size() < 4) return 0;
    const unsigned n = Be16(&cmap[2]);
    for (unsigned i = 0; i < n && 4 + 8 * (i + 1) <= cmap.size(); ++i) {
        const BYTE* r = &cmap[4 + 8 * i];
        if (Be16(r) != 3) continue;
        const std::uint32_t off = Be32(r + 4);
        if (off == 0 || off + 6 > cmap.size()) return 0;
        return off;
    }
    return 0;
}

// Turns a character code into a glyph number, with 0 for anything missing or malformed. Glyph 0 is
// the font's own missing-character glyph, so callers can use the result without a separate test.
WORD CmapLookup(const SfntLookup& l, unsigned code) {
    const std::vector<BYTE>& t = l.cmap;
    const std::size_t s = l.subtable;
    if (s == 0 || s + 6 > t.size()) return 0;
    auto result = [&](unsigned g) -> WORD { return l.numGlyphs && g >= l.numGlyphs ? 0 : static_cast<WORD>(g); };
    if (Be16(&t[s]) != 4) {
        // Another format is read as format 0: a byte per code.
        return s + 6 + code < t.size() ? result(t[s + 6 + code]) : 0;
    }
    // The length a subtable states may run past the table, so the smaller of the two is used. The
    // array bounds below are checked against it.
    const std::size_t length = std::min<std::size_t>(Be16(&t[s + 2]), t.size() - s);
    if (length < 16) return 0;
    const unsigned segs = Be16(&t[s + 6]) / 2;
    // The four parallel arrays of format 4, each with one word per segment. The extra 2 skips the
    // reserved word between the end codes and the start codes.
    const std::size_t ends = s + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                      ranges = deltas + 2 * segs;
    if (segs == 0 || ranges + 2 * segs > s + length) return 0;
    // The high byte of the first start code tells the two kinds of font apart. If it is 0xF020,
    // code 0x41 is looked up as 0xF041; if it is 0x0020, the code is treated as Latin text
    // instead.
    if (const unsigned high = Be16(&t[starts]) >> 8; high != 0) {
        code += high << 8;  // a symbol font's codes lie in its own page
    } else {
        if (code == 0x7F) return 0;
        // Windows 3.1 Latin 1 above 7Fh, as that system had it.
        static constexpr std::uint16_t k80[32] = {0x80,   0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x8E,   0x8F,
                                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x9E,   0x0178};
        // Unicode places these characters elsewhere, so the code must be replaced before the
        // segment search. Code 0x93 takes entry 0x13 and becomes 0x201C, the left double quotation
        // mark.
        if (code >= 0x80 && code < 0xA0) code = k80[code - 0x80];
        else if (code == 0xB7) code = 0x2219;
    }
    if (code == 0) return 0;
    // Segments are sorted by end code, so the first one whose end reaches the code is the only
    // candidate. If it starts above the code, the character falls in a gap and the search is over.
    for (unsigned i = 0; i < segs; ++i) {
        const unsigned end = Be16(&t[ends + 2 * i]);
        if (end < code) continue;
        const unsigned start = Be16(&t[starts + 2 * i]);
        if (end == 0xFFFF || start > code) return 0;
        const unsigned delta = Be16(&t[deltas + 2 * i]);
        const unsigned range = Be16(&t[ranges + 2 * i]);
        // The sum is taken modulo 65536, which lets delta act as a negative number. For code 0x41
        // and delta 0xFFE3 it is 0x10024, cut to 0x24, glyph 36.
        if (range == 0) return result((code + delta) & 0xFFFF);
        // The range offset counts from the position of its own word, not from the start of the
        // subtable. That is why ranges + 2 * i is part of the address; code - start then picks the
        // word in the glyph array.
        const std::size_t at = ranges + 2 * i + range + 2 * std::size_t{code - start};
        if (at + 2 > s + length) return 0;
        const unsigned g = Be16(&t[at]);
        // A 0 in the glyph array means missing and must not have delta added, or it would turn
        // into some unrelated glyph.
        return g == 0 ? 0 : result((g + delta) & 0xFFFF);
    }
    return 0;
}

// The advance in font units, not yet scaled, or 0 when no metrics were loaded. A character the
// font lacks gets the advance of glyph 0.
WORD GlyphAdvance(const SfntLookup& l, unsigned code) {
    const unsigned n = std::min<unsigned>(l.numberOfHMetrics, static_cast<unsigned>(l.hmtx.size() / 4));
    if (n == 0) return 0;
    // Glyphs past the last full metric share its advance, as in monospaced fonts, where 'hmtx' may
    // hold a single entry. With 3 metrics, glyph 40 uses entry 2.
    const unsigned g = std::min<unsigned>(CmapLookup(l, code), n - 1);
    return static_cast<WORD>(Be16(&l.hmtx[4 * g]));
}

// Passes the height through RoundToQuarter and converts the result back to whole pixels, rounded
// to nearest. If that result is 1200 at a resolution of 300, then 300 * 1200 / 72 = 5000, and
// (5000 + 50) / 100 = 50.
std::int32_t QuarterPointEm(std::int32_t height, std::int32_t resolution) {
    if (resolution <= 0) return 0;
    return (resolution * RoundToQuarter(height, resolution) / 72 + 50) / 100;
}

// Scales in hundredths of a pixel and rounds at the end. An advance of 1139 with an em of 50 and
// 2048 units gives 2780 hundredths, hence 28. The 64-bit product cannot overflow, and the result
// is capped at 32767.
std::int16_t ScaledGlyphWidth(const SfntLookup& l, unsigned code) {
    if (l.unitsPerEm == 0) return 0;
    const std::int64_t w = std::int64_t{GlyphAdvance(l, code)} * l.em * 100 / l.unitsPerEm;
    return static_cast<std::int16_t>(std::min<std::int64_t>(w / 100 + (w % 100 >= 50 ? 1 : 0), 32767));
}

// ---- widths ----

std::int16_t ReadTrueTypeWidths(const void* font, unsigned first, unsigned last, std::int16_t* widths,
                                TrueTypeExtension* ext) {
    if (!font || !widths || !ext || last < first) return 0;
    win::LOGFONT lf;
    std::memcpy(&lf, &ext->logFont, sizeof lf);
    // A height together with a width asks for a stretched font, which scaling by the em alone
    // cannot describe. TrueTypeOutlineHeader refuses the same case, so widths and outlines agree
    // on it. The result 0 tells the caller that nothing was written to widths.
    if (lf.lfHeight != 0 && lf.lfWidth != 0) return 0;
    FontContext ctx(lf);
    if (!ctx.ok() || SimulatedItalic(ctx, lf)) return 0;
    SfntLookup l;
    if (!LoadLookup(ctx, l)) return 0;
    const win::FONTINFO fi = Info(font);
    l.em = QuarterPointEm(EmOf(lf, fi), fi.dfVertRes);
    // Kept in font units, unlike the widths below, because the outline header stores it beside
    // unitsPerEm. TrueTypeOutlineHeader reads it from the extension, so it has to be in place
    // before that header is built.
    ext->wBreakAdvance = static_cast<std::int16_t>(GlyphAdvance(l, unsigned{fi.dfFirstChar} + fi.dfBreakChar));
    // Holds the output to 256 entries however large the range asked for is.
    last = std::min(last, first + 255);
    for (unsigned c = first; c <= last; ++c) widths[c - first] = ScaledGlyphWidth(l, c);
    return 1;
}

// Fills widths with one entry per character and returns their sum, or 0 when the input is unusable
// or the font has no width table. The table is indexed from dfFirstChar, so codes are made
// relative before the lookup.
std::int32_t TrueTypeTextWidth(const void* font, const BYTE* chars, std::int16_t count, std::int16_t* widths,
                               PDEVICE* pdev) {
    if (!font || !IsTrueTypeFont(font) || !chars || !widths || count <= 0) return 0;
    const std::int16_t* table = LockFontWidthTable(pdev, const_cast<void*>(font));
    if (!table) return 0;
    const win::FONTINFO fi = Info(font);
    const unsigned span = fi.dfLastChar >= fi.dfFirstChar ? unsigned{fi.dfLastChar} - fi.dfFirstChar : 0;
    auto at = [&](unsigned rel) -> std::int16_t { return rel <= span ? table[rel] : 0; };
    std::int32_t sum = 0;
    for (std::int16_t i = 0; i < count; ++i) {
        const unsigned c = chars[i];
        std::int16_t w;
        // Code 160 is the no-break space. When the table gives it no width, it takes that of the
        // break character, so that it does not collapse to nothing in a line.
        if (c < fi.dfFirstChar || c > fi.dfLastChar) w = at(fi.dfDefaultChar);
        else if ((w = at(c - fi.dfFirstChar)) == 0 && c == 160) w = at(fi.dfBreakChar);
        widths[i] = w;
        sum += w;
    }
    return sum;
}

// ---- records ----

std::int16_t GetTrueTypeFontId(PDEVICE* pdev, TrueTypeExtension* ext) {
    // This is more than a query: a font without a record gets one, which can delete other fonts
    // from the printer. The answer is 0 when there is no record to be had.
    const int record = TrueTypeRecordOf(pdev, ext);
    return record < 0 ? 0 : TrueTypeFontId(pdev, record);
}

// Returns the index of the record that serves this font, making one if needed, or -1 when the
// record block cannot be had. A new record has wLastPage 0, by which SelectTrueTypeFont knows that
// the header has still to be sent.
int TrueTypeRecordOf(PDEVICE* pdev, TrueTypeExtension* ext) {
    // Asks for one record more than are in use, so a new one fits without growing the block later.
    // This must come before the lock, because growing moves the records to another handle.
    if (!EnsureRecords(pdev, pdev->text.wNextTrueTypeId - (kFirstTrueTypeRecordId - 1))) return -1;
    auto* records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    if (!records) return -1;
    win::LOGFONT want;
    std::memcpy(&want, &ext->logFont, sizeof want);
    const std::int16_t orientation = IsLandscape(pdev) ? 1 : 0;
    const int n = RecordCount(pdev);
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i) {
        const TrueTypeDownloadRecord& r = records[i];
        if (IsFree(r)) continue;
        const win::LOGFONT& k = r.key;
        // A key with a height is a bitmap font and fits one size and one orientation. A key with
        // height 0 is an outline, which serves every size and both orientations as long as the
        // font is not stretched.
        const bool size = k.lfHeight != 0
                              ? k.lfHeight == want.lfHeight && k.lfWidth == want.lfWidth && k.lfOrientation == orientation
                              : want.lfHeight == 0 || want.lfWidth == 0;
        if (size && k.lfItalic == want.lfItalic && k.lfWeight == want.lfWeight &&
            k.lfPitchAndFamily == want.lfPitchAndFamily && SameFace(k, want))
            found = i;
    }
    if (found < 0) {
        if (pdev->text.wNextTrueTypeId >= pdev->page.wMaxSoftFonts) {
            found = EvictTrueTypeFonts(pdev);
            if (found < 0) {
                // Every record serves this page: the first one gives way, its
                // font deleted so the new one gets its own header.
                found = 0;
                if (!IsFree(records[0])) DeleteRecord(pdev, records, 0);
            }
        } else {
            found = n;
            ++pdev->text.wNextTrueTypeId;
        }
        TrueTypeDownloadRecord& r = records[found];
        std::memset(&r, 0, sizeof r);
        r.key = want;
        r.key.lfOrientation = orientation;
        // Forces the size escape to be sent again once the new font is selected as an outline.
        pdev->text.wTrueTypeHeight = 0;
    }
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    return found;
}

// Deletes every font last used on a page other than the current one, not just as many as are
// needed. Returns the lowest index freed, which TrueTypeRecordOf reuses at once, or -1 if nothing
// could go.
int EvictTrueTypeFonts(PDEVICE* pdev) {
    if (!pdev->text.hTrueTypeFonts) return -1;
    auto* records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    if (!records) return -1;
    const int n = std::min<int>(RecordCount(pdev),
                                static_cast<int>(win::GlobalSize(pdev->text.hTrueTypeFonts) / sizeof(TrueTypeDownloadRecord)));
    int first = -1;
    for (int i = 0; i < n; ++i) {
        // Page 0 covers both free records and one just made whose header is being built. Fonts of
        // the current page stay, since text already sent for that page depends on them.
        if (records[i].wLastPage == 0 || records[i].wLastPage == pdev->job.wPageNumber) continue;
        DeleteRecord(pdev, records, i);
        if (first < 0) first = i;
    }
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    return first;
}


// ---- headers ----

void SendTrueTypeBitmapHeader(PDEVICE* pdev, void* font, TrueTypeExtension* ext) {
    const win::FONTINFO fi = Info(font);
    // Room for the characters is estimated ahead from the square of the height. This has to
    // precede the ID escape below, as deleting a font makes another ID current.
    EnsureFontMemory(pdev, static_cast<LONG>(std::int32_t{fi.dfPixHeight} * fi.dfPixHeight * 32));
    pdev->text.dwFontMemoryLeft -= 64;
    const bool wide = (pdev->mode.wModelFlags & 0x40) != 0;
    std::vector<BYTE> h(wide ? 68 : 64, 0);
    SetBe16(&h[0], static_cast<unsigned>(h.size()));
    // Models with flag 0x40 get the longer header, whose last four bytes give the resolution for
    // both directions.
    h[2] = wide ? 20 : 0;
    h[3] = 2;
    SetBe16(&h[6], fi.dfAscent);
    SetBe16(&h[8], fi.dfMaxWidth);
    SetBe16(&h[10], fi.dfPixHeight + 2u);
    h[12] = IsLandscape(pdev) ? 1 : 0;
    h[13] = 1;
    // A symbol set is coded as its number times 32 plus the letter's code less 64, so 9U is 9 * 32
    // + (85 - 64) = 309.
    SetBe16(&h[14], 309);  // 9U
    const unsigned breakRel = fi.dfBreakChar;
    SetBe16(&h[16], static_cast<unsigned>(4 * (breakRel < 256 ? ext->aWidths[breakRel] : 0)) & 0xFFFF);
    SetBe16(&h[18], 4u * fi.dfPoints);
    SetBe16(&h[20], 3u * fi.dfPoints);
    h[25] = 0xFE;
    SetBe16(&h[38], fi.dfLastChar);
    // The face name, at most 14 characters and a NUL.
    const char* face = reinterpret_cast<const char*>(ext->logFont.lfFaceName);
    const std::size_t len = strnlen(face, 14);
    std::memcpy(&h[48], face, len);
    if (wide) {
        SetBe16(&h[64], static_cast<unsigned>(pdev->mode.wResolution));
        SetBe16(&h[66], static_cast<unsigned>(pdev->mode.wResolution));
    }
    SendEscape(pdev, '*', 'c', 'D', ext->wDownloadId);
    // The printer takes exactly this many bytes as data. If the count and the bytes that follow
    // differed, header bytes would be read as commands or commands as header.
    SendEscape(pdev, ')', 's', 'W', static_cast<std::int16_t>(h.size()));
    PutBytes(pdev, h.data(), static_cast<WORD>(h.size()));
    SetType(font, kFontTypeTtHeaderSent, 0);
}

// Builds the whole header in memory and sends nothing. An empty result means that the font cannot
// go as outlines, and SelectTrueTypeFont then falls back to bitmaps. facts may be null; it is
// filled only when the header succeeds.
std::vector<BYTE> TrueTypeOutlineHeader(PDEVICE*, const void* font, const TrueTypeExtension* ext,
                                        TrueTypeExtension* facts) {
    win::LOGFONT lf;
    std::memcpy(&lf, &ext->logFont, sizeof lf);
    if (lf.lfHeight != 0 && lf.lfWidth != 0) return {};
    FontContext ctx(lf);
    if (!ctx.ok()) return {};

    // The tables that go with the font, in this order, as far as it has them.
    static constexpr DWORD kTables[] = {FontTag("cvt "), FontTag("fpgm"), FontTag("head"), FontTag("hhea"),
                                        FontTag("hmtx"), FontTag("maxp"), FontTag("prep")};
    struct Table {
        DWORD tag;
        std::vector<BYTE> data;
    };
    std::vector<Table> tables;
    std::size_t total = 0;
    for (const DWORD tag : kTables) {
        Table t{tag, {}};
        if (!ReadFontTable(ctx.dc(), t.data, tag, 0)) continue;
        // Tables are laid out on 4-byte boundaries, so the padded size counts: 54 bytes take up
        // 56.
        total += (t.data.size() + 3) & ~std::size_t{3};
        tables.push_back(std::move(t));
    }
    if (tables.empty()) return {};
    // One more than the tables found, for the 'gdir' entry that has no data here. With all seven
    // tables the count is 8, and the table data starts 12 + 16 * 8 = 140 bytes into the segment.
    const unsigned count = static_cast<unsigned>(tables.size()) + 1;
    const std::size_t gtSize = 12 + 16 * std::size_t{count} + total;
    if (gtSize > 0xFFFF) return {};  // a GT segment's size is 16 bits

    std::vector<BYTE> head, maxp, pclt, os2, name, offsetTable;
    const BYTE* hd = ReadFontTable(ctx.dc(), head, FontTag("head"), 54);
    const BYTE* mx = ReadFontTable(ctx.dc(), maxp, FontTag("maxp"), 32);
    if (!hd || !mx || Be16(hd + 18) == 0) return {};
    const unsigned upm = Be16(hd + 18);
    if (!ReadFontTable(ctx.dc(), offsetTable, 0, 12)) return {};
    // No platform-3 encoding: the characters could not be looked up.
    std::vector<BYTE> cmap;
    if (!ReadFontTable(ctx.dc(), cmap, FontTag("cmap"), 4) || FindPlatform3Subtable(cmap) == 0) return {};
    const BYTE* o2 = ReadFontTable(ctx.dc(), os2, FontTag("OS/2"), 78);
    // The engine would slant an upright face by itself, but the printer would draw its outlines
    // upright. Such a font has to go as bitmaps.
    if (lf.lfItalic && o2 && (Be16(o2 + 62) & 1) == 0) return {};

    const win::FONTINFO fi = Info(font);
    std::vector<BYTE> h(72, 0);
    SetBe16(&h[0], 72);
    h[2] = 15;
    h[3] = 2;
    // The bounds are signed, yet unsigned subtraction cut to 16 bits is still right. For xMin
    // -100, read as 65436, and xMax 2000 the result is 2100.
    SetBe16(&h[8], (Be16(hd + 40) - Be16(hd + 36)) & 0xFFFF);   // xMax - xMin
    SetBe16(&h[10], (Be16(hd + 42) - Be16(hd + 38)) & 0xFFFF);  // yMax - yMin
    h[13] = 1;
    SetBe16(&h[14], 309);
    SetBe16(&h[16], static_cast<unsigned>(ext->wBreakAdvance) & 0xFFFF);
    SetBe16(&h[20], (fi.dfPoints * 3u) & 0xFFFF);
    h[25] = 0xFF;
    SetBe16(&h[38], 255);
    SetBe16(&h[42], fi.dfPixHeight);
    // When this table is read, its values replace the estimates set above, so this block must come
    // after them.
    const BYTE* pc = gModule.startup.tuning.UsePCLT ? ReadFontTable(ctx.dc(), pclt, FontTag("PCLT"), 54) : nullptr;
    if (pc) {
        // A table stored in the other byte order has its version as 00 00 01 00.
        const bool swapped = pc[0] == 0 && pc[1] == 0 && pc[2] == 1 && pc[3] == 0;
        auto u16 = [&](int at) { return swapped ? unsigned(pc[at + 1]) << 8 | pc[at] : Be16(pc + at); };
        auto u32 = [&](int at) {
            return swapped ? std::uint32_t(pc[at + 3]) << 24 | std::uint32_t(pc[at + 2]) << 16 |
                                 std::uint32_t(pc[at + 1]) << 8 | pc[at]
                           : Be32(pc + at);
        };
        const std::uint32_t number = u32(4);
        h[44] = BYTE(number >> 24), h[45] = BYTE(number >> 16), h[46] = BYTE(number >> 8), h[47] = BYTE(number);
        SetBe16(&h[16], u16(8));   // pitch
        SetBe16(&h[20], u16(10));  // x-height
        SetBe16(&h[42], u16(16));  // cap height
        SetBe16(&h[14], u16(18));  // symbol set
        // The typeface number is split with its low byte first, at 25, and its high byte at 26,
        // unlike the 16-bit fields around it.
        const unsigned family = u16(14);
        h[25] = BYTE(family);
        h[26] = BYTE(family >> 8);
        h[24] = pc[50];
        h[27] = pc[52];
    }
    // The font name: name ID 4, then 1, then 3; platform 1 preferred, else the
    // last record of the ID. Platforms 0 and 3 store UTF-16: one byte each.
    if (const BYTE* nm = ReadFontTable(ctx.dc(), name, FontTag("name"), 6)) {
        const unsigned records = Be16(nm + 2), strings = Be16(nm + 4);
        bool named = false, anyRecord = false;
        for (unsigned id : {4u, 1u, 3u}) {
            int pick = -1;
            for (unsigned i = 0; i < records && 6 + 12 * (i + 1) <= name.size(); ++i) {
                const BYTE* r = &name[6 + 12 * i];
                if (Be16(r + 6) != id) continue;
                if (pick < 0 || Be16(&name[6 + 12 * pick]) != 1) pick = static_cast<int>(i);
                if (Be16(r) == 1) break;
            }
            if (pick < 0) continue;
            anyRecord = true;
            const BYTE* r = &name[6 + 12 * pick];
            const unsigned platform = Be16(r), length = Be16(r + 8), offset = Be16(r + 10);
            const std::size_t from = std::size_t{strings} + offset;
            std::string text;
            if (from + length <= name.size()) {
                if (platform == 0 || platform == 3) {
                    for (unsigned k = 0; k + 1 < length && text.size() < 16; k += 2)
                        text += name[from + k] == 0 ? static_cast<char>(name[from + k + 1]) : '?';
                } else {
                    text.assign(reinterpret_cast<const char*>(&name[from]), std::min<unsigned>(length, 16));
                }
            }
            std::memcpy(&h[48], text.data(), std::min<std::size_t>(text.size(), 16));
            named = true;
            break;
        }
        if (!named && !anyRecord) std::memcpy(&h[48], lf.lfFaceName, std::min<std::size_t>(strnlen(reinterpret_cast<const char*>(lf.lfFaceName), 32), 16));
    }
    SetBe16(&h[64], upm);
    // Underline position and thickness as fractions of the em. For 2048 units they are -409,
    // stored as 0xFE67, and 102.
    SetBe16(&h[66], static_cast<unsigned>(-static_cast<int>(upm / 5)) & 0xFFFF);
    SetBe16(&h[68], upm / 20);
    h[70] = 1;

    std::vector<BYTE> seg;
    if (o2) {
        seg.push_back('P'), seg.push_back('A');
        PutBe16(seg, 10);
        // The ten PANOSE bytes of 'OS/2'. Without that table, or with one shorter than 78 bytes,
        // the segment is left out entirely.
        seg.insert(seg.end(), o2 + 32, o2 + 42);
    }
    seg.push_back('G'), seg.push_back('T');
    PutBe16(seg, static_cast<unsigned>(gtSize));
    const std::size_t gt = seg.size();
    seg.insert(seg.end(), offsetTable.begin(), offsetTable.begin() + 12);
    // numTables counts the directory as sent; searchRange and entrySelector
    // stay as the font has them, rangeShift is 0.
    SetBe16(&seg[gt + 4], count);
    seg[gt + 10] = seg[gt + 11] = 0;
    // The directory: 'gdir' first (all zero), then each table present.
    seg.push_back('g'), seg.push_back('d'), seg.push_back('i'), seg.push_back('r');
    seg.insert(seg.end(), 12, 0);
    // Offsets count from the start of the segment's data, where the 12-byte offset table stands,
    // and not from the start of the header.
    std::uint32_t offset = 12 + 16 * count;
    for (const Table& t : tables) {
        for (int k = 0; k < 4; ++k) seg.push_back(BYTE(t.tag >> (8 * k)));
        // As in the font's own directory, 'head' is summed without its
        // checkSumAdjustment, which depends on the whole file.
        std::uint32_t sum = TableChecksum(t.data.data(), t.data.size());
        // The adjustment is the aligned word at offset 8, so taking it off the sum gives the same
        // result as summing the table with zeros there.
        if (t.tag == FontTag("head") && t.data.size() >= 12) sum -= Be32(&t.data[8]);
        PutBe32(seg, sum);
        PutBe32(seg, offset);
        // The directory states the true length, while the offset moves on by the padded one. The
        // loop below has to pad in the same way, or the later offsets would point to the wrong
        // place.
        PutBe32(seg, static_cast<std::uint32_t>(t.data.size()));
        offset += static_cast<std::uint32_t>((t.data.size() + 3) & ~std::size_t{3});
    }
    for (const Table& t : tables) {
        seg.insert(seg.end(), t.data.begin(), t.data.end());
        seg.insert(seg.end(), ((t.data.size() + 3) & ~std::size_t{3}) - t.data.size(), 0);
    }
    seg.push_back(0xFF), seg.push_back(0xFF), seg.push_back(0), seg.push_back(0);  // end segment
    seg.push_back(0);                                                               // reserved
    // The checksum covers the descriptor from byte 64 on and all segments, and its negative brings
    // the total to 0 modulo 256. Bytes 64 to 71 must therefore be final before this point.
    const BYTE sum = ByteSum(seg.data(), seg.size(), ByteSum(&h[64], 8, 0));
    seg.push_back(static_cast<BYTE>(-sum));
    if (72 + seg.size() > kPclCountLimit) return {};  // the descriptor count is a PCL value
    h.insert(h.end(), seg.begin(), seg.end());
    if (facts) {
        facts->fLongLoca = static_cast<std::int16_t>(Be16(hd + 50));
        facts->wGlyphCount = static_cast<std::int16_t>(Be16(mx + 4));
    }
    return h;
}

// Sends the outline header under ext's download ID, or returns 0 having sent nothing, which leaves
// the caller free to send a bitmap header under the same ID.
std::int16_t BuildTrueTypeFontHeader(PDEVICE* pdev, void* font, TrueTypeExtension* ext) {
    // The header build also gives the 'loca' form and glyph count the
    // characters need later.
    const std::vector<BYTE> h = TrueTypeOutlineHeader(pdev, font, ext, ext);
    if (h.empty()) return 0;
    const LONG segments = static_cast<LONG>(h.size() - 72);
    // The ID escape follows this call for a reason: any font deleted here leaves its own ID
    // current at the printer.
    EnsureFontMemory(pdev, segments);
    pdev->text.dwFontMemoryLeft -= segments;
    SendEscape(pdev, '*', 'c', 'D', ext->wDownloadId);
    SendEscape(pdev, ')', 's', 'W', static_cast<std::int16_t>(h.size()));
    PutBytes(pdev, h.data(), static_cast<WORD>(h.size()));
    SetType(font, kFontTypeTtHeaderSent, 0);
    return 1;
}

// ---- characters ----

void DownloadTrueTypeBitmaps(PDEVICE* pdev, void* font, TrueTypeExtension* ext, int index, const BYTE* chars,
                             std::int16_t count) {
    const win::FONTINFO fi = Info(font);
    const std::int16_t id = ext->wDownloadId;
    std::vector<BYTE> descriptor, bits;
    for (std::int16_t i = 0; i < count; ++i) {
        const unsigned c = chars[i];
        auto* records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
        if (!records) return;
        TrueTypeDownloadRecord& r = records[index];
        const bool skip = c == ' ' || Sent(r, c);
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
        if (skip) continue;
        // A glyph without a bitmap is not marked as sent, so it is tried again the next time the
        // character occurs.
        if (!RenderBitmapChar(pdev, font, fi, ext, GlyphCode(fi, c), c, descriptor, bits)) continue;
        records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
        if (!records) return;
        TrueTypeDownloadRecord& rec = records[index];
        CheckMemory(pdev, &rec, static_cast<LONG>(bits.size()), id);
        SendEscape(pdev, '*', 'c', 'E', static_cast<std::int16_t>(c));
        std::size_t at = 0;
        bool first = true;
        do {
            // Each block has its own count and its own head: 16 bytes of descriptor first, then 2
            // bytes for a continuation. 20000 bytes of bits go out as 16384 + 16 = 16400 and then
            // 3616 + 2 = 3618.
            const std::size_t n = std::min(kBitmapBlock, bits.size() - at);
            const std::size_t head = first ? 16 : 2;
            SendEscape(pdev, '(', 's', 'W', static_cast<std::int16_t>(head + n));
            if (first) {
                PutBytes(pdev, descriptor.data(), 16);
            } else {
                const BYTE cont[2] = {4, 1};
                PutBytes(pdev, cont, 2);
            }
            PutBytes(pdev, bits.data() + at, static_cast<WORD>(n));
            pdev->text.dwFontMemoryLeft -= static_cast<LONG>(head + n);
            rec.dwMemory += static_cast<DWORD>(head + n);
            at += n;
            first = false;
        } while (at < bits.size());
        SetSent(rec, c);
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    }
    ReleaseGlyphBuffer(pdev);
}

// Sends the outlines that the record does not list as sent. It relies on SelectTrueTypeFont having
// filled in the extension's glyph count and 'loca' form and having made the font's ID current.
void SendTrueTypeOutlines(PDEVICE* pdev, void* font, TrueTypeExtension* ext, int index, const BYTE* chars,
                          std::int16_t count) {
    win::LOGFONT lf;
    std::memcpy(&lf, &ext->logFont, sizeof lf);
    FontContext ctx(lf);
    SfntLookup l;
    Loca loca;
    const bool ready = ctx.ok() && ReadFontTable(ctx.dc(), l.cmap, FontTag("cmap"), 4) &&
                       (l.subtable = FindPlatform3Subtable(l.cmap)) != 0;
    const std::uint16_t glyphCount = static_cast<std::uint16_t>(ext->wGlyphCount);
    l.numGlyphs = glyphCount;
    loca.longForm = ext->fLongLoca != 0;
    loca.glyphs = glyphCount;
    // 'loca' holds one entry more than there are glyphs, to give the last one its length. 100
    // glyphs in the short form need 101 * 2 = 202 bytes, and a shorter table is refused.
    const DWORD locaSize = (DWORD{glyphCount} + 1) * (loca.longForm ? 4u : 2u);
    const bool haveLoca = ready && ReadFontTable(ctx.dc(), loca.bytes, FontTag("loca"), locaSize);
    const DWORD glyfSize = ready ? ctx.Size(FontTag("glyf")) : 0;
    const win::FONTINFO fi = Info(font);
    for (std::int16_t i = 0; i < count; ++i) {
        const unsigned c = chars[i];
        auto* records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
        if (!records) return;
        TrueTypeDownloadRecord& r = records[index];
        if (!Sent(r, c)) {
            if (c != ' ' && haveLoca) {
                // The outline is looked up for the character that will print, but it is sent under
                // the original code c. A code outside the font's range thus shows the default
                // character.
                const unsigned glyph = CmapLookup(l, GlyphCode(fi, c));
                SendGlyph(pdev, ctx, loca, glyfSize, &r, ext->wDownloadId, glyph, c, 0);
            }
            SetSent(r, c);  // also for the space and a glyph that failed
        }
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    }
}

// Makes the font ready for printing a string. The order matters: record, header, size, selection,
// characters, and last the page mark. When no record can be had, it returns with download ID 0 and
// nothing sent.
void SelectTrueTypeFont(PDEVICE* pdev, const void* constFont, const BYTE* chars, std::int16_t count) {
    void* font = const_cast<void*>(constFont);
    TrueTypeExtension* ext = font ? TrueTypeExtensionOf(font) : nullptr;
    if (!ext || (count > 0 && !chars)) return;
    SetType(font, kFontTypeTtSelected, 0);
    const int index = TrueTypeRecordOf(pdev, ext);
    ext->wDownloadId = index < 0 ? 0 : TrueTypeFontId(pdev, index);
    if (index < 0) return;
    auto lockRecord = [&]() -> TrueTypeDownloadRecord* {
        auto* records = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
        return records ? &records[index] : nullptr;
    };
    TrueTypeDownloadRecord* r = lockRecord();
    if (!r) return;
    // These two values belong to the font in the printer, and another font object may have caused
    // the download. They are copied from the record because the outline path reads them from the
    // extension.
    ext->wGlyphCount = static_cast<std::int16_t>(r->wGlyphCount);
    ext->fLongLoca = static_cast<std::int16_t>(r->fLongLoca);
    const bool fresh = r->wLastPage == 0;
    bool outline = r->key.lfHeight == 0;
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    if (fresh) {
        SetType(font, 0, kFontTypeTtHeaderSent);
        pdev->text.wCurFont = -1;
        // Any mode other than 0 rules out outlines, and the header is then not even tried.
        // Otherwise the success of the build decides between the two forms.
        outline = pdev->page.bTrueTypeMode == 0 && BuildTrueTypeFontHeader(pdev, font, ext);
        r = lockRecord();
        if (!r) return;
        if (outline) {
            r->wGlyphCount = static_cast<WORD>(ext->wGlyphCount);
            r->fLongLoca = static_cast<WORD>(ext->fLongLoca);
            // Height 0 is what marks a record as an outline. From now on TrueTypeRecordOf matches
            // it for other sizes of the face too, and the test above recognises it on the next
            // call.
            r->key.lfHeight = 0;
        }
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
        if (!outline) SendTrueTypeBitmapHeader(pdev, font, ext);
    } else {
        SetType(font, kFontTypeTtHeaderSent, 0);
    }
    SetType(font, outline ? kFontTypeTtOutline : 0, outline ? 0 : kFontTypeTtOutline);

    const win::FONTINFO fi = Info(font);
    if (outline) {
        win::LOGFONT lf;
        std::memcpy(&lf, &ext->logFont, sizeof lf);
        const std::int16_t h = static_cast<std::int16_t>(EmOf(lf, fi));
        // One outline font serves many sizes, so the size is sent separately and only when it
        // changes. Clearing wCurTrueTypeId makes the font be selected again after it.
        if (h != pdev->text.wTrueTypeHeight) {
            pdev->text.wTrueTypeHeight = h;
            pdev->text.wCurFont = -1;
            char size[32];
            const int n = FormatFontSizeEscape(size, 1, h, static_cast<std::int16_t>(pdev->mode.wResolution), 0, 0);
            PutBytes(pdev, size, static_cast<WORD>(n));
            pdev->text.wCurTrueTypeId = -1;
        }
    } else {
        // Bitmaps carry their own size. With 0 remembered here, the next outline font sends its
        // size again.
        pdev->text.wTrueTypeHeight = 0;
    }
    if (ext->wDownloadId != pdev->text.wCurTrueTypeId) {
        char select[32];
        // The first escape selects the font for printing; the second makes its ID the one that the
        // character downloads below go to.
        int n = FormatEscape(select, '(', '0', 'X', ext->wDownloadId);
        n += FormatEscape(select + n, '*', 'c', 'D', ext->wDownloadId);
        PutBytes(pdev, select, static_cast<WORD>(n));
        pdev->text.wCurFont = -1;
        pdev->text.wCurTrueTypeId = ext->wDownloadId;
    }
    if (outline) SendTrueTypeOutlines(pdev, font, ext, index, chars, count);
    else DownloadTrueTypeBitmaps(pdev, font, ext, index, chars, count);
    // The page is written last, after the characters. It marks the header as sent for later calls
    // and keeps EvictTrueTypeFonts from deleting the font while this page is being made.
    if ((r = lockRecord()) != nullptr) {
        r->wLastPage = pdev->job.wPageNumber;
        win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    }
}

}  // namespace morvexa
