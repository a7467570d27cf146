/*
 * Turns a tagged metrics file into a TfmData holding its first font. ReadTfmFile collects the file
 * in blocks and hands the bytes to ParseTfm, which takes the byte order from the first two bytes,
 * walks the chain of directories and lets ReadFont decode the first one. TfmBytes is the view they
 * share; its number and text reads do not check bounds, so a range must pass inside() or Locate()
 * first. The holder is emptied at the start and filled only after the font has decoded completely.
 */
#include "fontinst/tfm.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace feldrano {
namespace {

// Ends the walk along the directory chain, so font_count stays at 64 or below.
constexpr int kMaxDirectories = 64;
constexpr DWORD kMaxFileBytes = 16u << 20;  // far above any real metrics file

class TfmBytes {
public:
    TfmBytes(const BYTE* bytes, DWORD size, bool big) : b_(bytes), size_(size), big_(big) {}
    // Subtracts instead of adding, so a huge offset or count cannot wrap round. With size 100,
    // offset 90 and count 10 pass, while count 11 fails.
    bool inside(DWORD at, DWORD count) const { return at <= size_ && count <= size_ - at; }
    // Builds the value from its most significant byte down, which in a little-endian file is the
    // last one. Bytes 34h 12h with width 2 give 1234h there and 3412h in a big-endian file.
    DWORD u(DWORD at, int width) const {
        DWORD v = 0;
        for (int i = 0; i < width; ++i) {
            const BYTE byte = b_[at + static_cast<DWORD>(big_ ? i : width - 1 - i)];
            v = (v << 8) | byte;
        }
        return v;
    }
    DWORD u32(DWORD at) const { return u(at, 4); }
    WORD u16(DWORD at) const { return static_cast<WORD>(u(at, 2)); }
    // Text of at most count bytes, ending early at a NUL, into a bounded field.
    void text(DWORD at, DWORD count, char* out, size_t size) const {
        // The n + 1 test keeps the last byte of the field for the NUL, so size must be at least 1.
        size_t n = 0;
        for (DWORD i = 0; i < count && n + 1 < size && b_[at + i]; ++i) out[n++] = static_cast<char>(b_[at + i]);
        out[n] = 0;
    }
    // A NUL-ended text starting at `at`, bounded by the file and the field.
    bool cstring(DWORD at, char* out, size_t size) const {
        if (at >= size_) return false;
        text(at, size_ - at, out, size);
        return true;
    }
    const BYTE* data() const { return b_; }

private:
    const BYTE* b_;
    DWORD size_;
    bool big_;
};

// A result of 0 marks an unknown type, and Locate then refuses the entry. Type 5 takes 8 bytes
// because it is a pair of DWORDs, as ReadRatio reads it.
int TypeSize(WORD type) {
    switch (type) {
    case 1:
    case 2:
    case 16: return 1;
    case 3:
    case 17: return 2;
    case 4:
    case 18: return 4;
    case 5: return 8;
    default: return 0;
    }
}

struct Entry {
    WORD tag;
    WORD type;
    DWORD count;
    DWORD at;  // where the value lies: inside the entry or at its offset
    int size;  // bytes of one value
};

// The value's place, or false when it does not lie inside the file.
bool Locate(const TfmBytes& f, DWORD entry, Entry* e) {
    e->tag = f.u16(entry);
    e->type = f.u16(entry + 2);
    e->count = f.u32(entry + 4);
    e->size = TypeSize(e->type);
    if (e->size == 0) return false;
    // Multiplied in 64 bits, since 20000001h values of 8 bytes would wrap to 8 in 32 bits and pass
    // the range check.
    const std::uint64_t bytes = static_cast<std::uint64_t>(e->count) * static_cast<std::uint64_t>(e->size);
    if (bytes > 0xFFFFFFFFu) return false;
    // Up to four bytes of value lie in the entry itself, and more lie at the offset stored there.
    // Two WORDs stay inside, three are stored elsewhere.
    e->at = bytes <= 4 ? entry + 8 : f.u32(entry + 8);
    return f.inside(e->at, static_cast<DWORD>(bytes));
}

LONG Number(const TfmBytes& f, const Entry& e) {
    // Locate accepts an entry with no values, so there may be nothing to read here.
    if (e.count == 0) return 0;
    const int width = std::min(e.size, 4);
    const DWORD v = f.u(e.at, width);
    // Types 16 to 18 are signed.
    if (e.type >= 16 && width < 4) {
        // Flipping the sign bit and subtracting it extends the sign. For one byte FFh, sign is
        // 80h, the flip gives 7Fh, and 127 - 128 is -1. Four-byte values need only the cast below.
        const DWORD sign = 1u << (width * 8 - 1);
        return static_cast<LONG>(v ^ sign) - static_cast<LONG>(sign);
    }
    return static_cast<LONG>(v);
}

// Each record takes 14 bytes: three offsets and a WORD giving the map's length. Bytes left over
// are ignored, so 30 bytes give two records. One record pointing outside the file fails the whole
// font.
bool ReadSymbolSets(const TfmBytes& f, const Entry& e, TfmFont* font) {
    const DWORD records = e.count * static_cast<DWORD>(e.size) / 14;
    for (DWORD r = 0; r < records; ++r) {
        const DWORD at = e.at + r * 14;
        TfmSymbolSet set{};
        const DWORD name = f.u32(at);
        const DWORD designator = f.u32(at + 4);
        const DWORD map = f.u32(at + 8);
        const WORD length = f.u16(at + 12);
        if (!f.cstring(name, set.name, sizeof set.name)) return false;
        if (!f.cstring(designator, set.designator, sizeof set.designator)) return false;
        if (!f.inside(map, static_cast<DWORD>(length) * 2)) return false;
        set.map.resize(length);
        for (WORD i = 0; i < length; ++i) {
            const WORD glyph = f.u16(map + static_cast<DWORD>(i) * 2);
            // With 200 glyphs, index 199 is kept and 200 becomes -1, the mark for no glyph.
            set.map[i] = glyph < font->glyph_count ? static_cast<INT16>(glyph) : -1;
        }
        font->symbol_sets.push_back(std::move(set));
    }
    return true;
}

bool ReadRatio(const TfmBytes& f, const Entry& e, TfmRatio* r) {
    // The type test guarantees the 8 bytes read below, because Locate has checked count times 8
    // bytes.
    if (e.type != 5 || e.count < 1) return false;
    r->numerator = f.u32(e.at);
    r->denominator = f.u32(e.at + 4);
    return true;
}

// The tags of one directory; false when a value the PFM needs is unusable.
bool ReadFont(const TfmBytes& f, DWORD directory, WORD count, TfmFont* font) {
    // The glyph count first: the maps and widths are checked against it.
    for (WORD i = 0; i < count; ++i) {
        Entry e{};
        // Entries of 12 bytes follow the directory's count WORD, so the third one starts at
        // directory + 26. An entry whose value cannot be located is skipped and does not fail the
        // font.
        if (!Locate(f, directory + 2 + static_cast<DWORD>(i) * 12, &e)) continue;
        if (e.tag == 403) {
            const LONG n = Number(f, e);
            font->glyph_count = static_cast<WORD>(std::clamp<LONG>(n, 0, 0xFFFF));
        }
    }
    // Sized before the second pass because tag 433 writes into it by index. Glyphs without a width
    // keep 0.
    font->widths.assign(font->glyph_count, 0);
    for (WORD i = 0; i < count; ++i) {
        Entry e{};
        if (!Locate(f, directory + 2 + static_cast<DWORD>(i) * 12, &e)) continue;
        const LONG n = Number(f, e);
        switch (e.tag) {
        case 401: f.text(e.at, e.count * static_cast<DWORD>(e.size), font->notice, sizeof font->notice); break;
        case 404:
            if (!ReadSymbolSets(f, e, font)) return false;
            break;
        case 406:
            if (!ReadRatio(f, e, &font->scale)) return false;
            break;
        case 407:
            if (!ReadRatio(f, e, &font->point_size)) return false;
            break;
        case 408:
            if (!ReadRatio(f, e, &font->master_units)) return false;
            break;
        case 419:
            if (!ReadRatio(f, e, &font->average_width)) return false;
            break;
        case 410: font->style = static_cast<BYTE>(n); break;
        case 411: font->stroke_weight = static_cast<BYTE>(n); break;
        case 412: font->fixed_pitch = static_cast<WORD>(n); break;
        case 413: font->slant = static_cast<INT16>(n); break;
        case 414: font->width_class = static_cast<BYTE>(n); break;
        case 415: font->family_class = static_cast<BYTE>(n); break;
        case 417: f.text(e.at, e.count * static_cast<DWORD>(e.size), font->face, sizeof font->face); break;
        case 420: font->max_width = static_cast<WORD>(n); break;
        case 422: font->leading = static_cast<INT16>(n); break;
        case 423: font->cap_height = static_cast<INT16>(n); break;
        case 424: font->x_height = static_cast<INT16>(n); break;
        case 427: font->lower_ascent = static_cast<INT16>(n); break;
        case 428: font->lower_descent = static_cast<INT16>(n); break;
        case 429: font->underline_offset = static_cast<INT16>(n); break;
        case 430: font->underline_width = static_cast<INT16>(n); break;
        case 433: {
            // Surplus widths are dropped. If 100 widths come for 120 glyphs, the last 20 stay 0.
            const DWORD k = std::min<DWORD>(e.count, font->glyph_count);
            for (DWORD g = 0; g < k; ++g) font->widths[g] = static_cast<WORD>(f.u(e.at + g * static_cast<DWORD>(e.size), std::min(e.size, 2)));
            break;
        }
        case 442: {
            char digits[16];
            f.text(e.at, e.count * static_cast<DWORD>(e.size), digits, sizeof digits);
            LONG v = 0;
            // Takes the leading digits and stops at the first other character. The cap applies at
            // each step, so v * 10 cannot overflow a LONG however many digits follow.
            for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) v = std::min<LONG>(v * 10 + (*p - '0'), 0xFFFFFF);
            font->typeface = v;
            break;
        }
        default: break;
        }
    }
    // The ratios every PFM divides by, and the A numerator the ascent divides by.
    if (font->scale.denominator == 0 || font->scale.numerator == 0) return false;
    // A ratio whose tag was absent still has the zeros ParseTfm started with, so a missing
    // denominator fails just as a zero one does.
    if (font->point_size.denominator == 0 || font->master_units.denominator == 0) return false;
    if (font->average_width.denominator == 0) return false;
    if (font->fixed_pitch != 0 && font->point_size.numerator == 0) return false;
    return true;
}

}  // namespace

void FreeTfmData(TfmData* tfm) {
    tfm->byte_order = 0;
    tfm->font_count = 0;
    tfm->fonts.clear();
    tfm->fonts.shrink_to_fit();
}

BOOL16 ParseTfm(TfmData* tfm, const BYTE* bytes, DWORD size) {
    FreeTfmData(tfm);
    if (size < 8) return FALSE;
    // Both marks consist of two equal bytes, so they can be tested before the byte order is known.
    const WORD order = static_cast<WORD>(bytes[0] | (bytes[1] << 8));
    if (order != 0x4949 && order != 0x4D4D) return FALSE;
    const TfmBytes f(bytes, size, order == 0x4D4D);
    // Count the directories of the chain, each checked whole inside the file.
    std::set<DWORD> seen;
    DWORD at = f.u32(4);
    DWORD first = 0;
    WORD first_count = 0;
    INT16 fonts = 0;
    // An offset seen before ends the walk, so a chain that points back to itself cannot loop. The
    // directories counted up to then still stand.
    while (at != 0 && fonts < kMaxDirectories && seen.insert(at).second) {
        if (!f.inside(at, 2)) return FALSE;
        const WORD count = f.u16(at);
        // The 6 bytes are the count WORD in front and the DWORD offset of the next directory
        // behind the entries. Ten entries need 126 bytes, with the next offset at at + 122.
        if (!f.inside(at, static_cast<DWORD>(count) * 12 + 6)) return FALSE;
        if (fonts == 0) first = at, first_count = count;
        ++fonts;
        at = f.u32(at + 2 + static_cast<DWORD>(count) * 12);
    }
    if (fonts == 0) return FALSE;
    TfmFont font{};
    if (!ReadFont(f, first, first_count, &font)) return FALSE;
    tfm->byte_order = order;
    tfm->font_count = fonts;
    tfm->fonts.push_back(std::move(font));
    return TRUE;
}

BOOL16 ReadTfmFile(TfmData* tfm, LPCSTR path) {
    FreeTfmData(tfm);
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file < 0) return FALSE;
    std::vector<BYTE> bytes;
    BYTE block[4096];
    bool ok = true;
    for (;;) {
        const UINT16 n = _lread(file, block, static_cast<UINT16>(sizeof block));
        // FFFFh is the error answer of _lread. The size is tested before the block is added, so
        // the total also fits the DWORD passed to ParseTfm.
        if (n == 0xFFFF || bytes.size() + n > kMaxFileBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), block, block + n);
        // A block that is not full marks the end. A file of exactly 8192 bytes therefore takes a
        // third read, which returns 0.
        if (n < sizeof block) break;
    }
    _lclose(file);
    if (!ok) return FALSE;
    // An empty file gets as far as this call, and ParseTfm refuses it by its size before touching
    // the pointer.
    return ParseTfm(tfm, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace feldrano
