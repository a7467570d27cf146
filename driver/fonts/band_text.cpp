#include "driver/fonts/band_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/graphics/band_render.h"
#include "driver/graphics/gfx_pending.h"
#include "platform/gdi/font_files.h"
#include "platform/kernel/memory.h"

namespace morvexa {

using win::DRAWMODE;
using win::FONTINFO;
using win::GRECT;
using win::INT16;
using i32 = std::int32_t;

namespace {

// The image is packed and comes from a file: every field is read with byte
// loads at its offset from the block start, never through the record.
WORD rd16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD rd32(const BYTE* p) { return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24; }

constexpr i32 kMax16 = 0x7FFF;

// The font as the engine reads it, bounded by its global block.
struct Font {
    const BYTE* base = nullptr;
    DWORD size = 0;
    bool v30 = false;       // engine B
    bool wide = false;      // dfType 20h in engine B: 16-bit glyph indexes
    int height = 0;         // dfPixHeight
    int pixWidth = 0;       // 0: proportional
    int maxWidth = 0;
    int first = 0, last = 0, deflt = 0, brk = 0;
    int chars = 0;          // last - first + 1 (the null entry after them is never read)
    int weight = 0;
    win::fontfile::FntInkTable ink;  // GDI's TrueType images: glyphs wider than their cells

    const BYTE* entry(int g) const { return base + (v30 ? 148 + 6 * g : 118 + 4 * g); }
    int width(int g) const { return rd16(entry(g)); }
    DWORD offset(int g) const { return v30 ? rd32(entry(g) + 2) : rd16(entry(g) + 2); }
    // The glyph's bits when they lie inside the block; a glyph that points
    // outside is drawn blank and keeps its advance.
    bool bitsInside(int g) const {
        const std::uint64_t strips = (static_cast<std::uint64_t>(width(g)) + 7) / 8;
        return offset(g) + strips * static_cast<std::uint64_t>(height) <= size;
    }
};

// Opens the image the FONTINFO belongs to: 0 or kTextCannotRun. The glyph
// table must lie inside the block; nothing later reads outside it.
DWORD OpenFont(const FONTINFO* fi, Font& f) {
    win::HGLOBAL h = 0;
    DWORD off = 0;
    if (!fi || !win::global_block_of(fi, &h, &off) || off != win::kFontInfoOffset) return kTextCannotRun;
    f.base = reinterpret_cast<const BYTE*>(fi) - win::kFontInfoOffset;
    f.size = win::GlobalSize(h);
    if (f.size < 118) return kTextCannotRun;
    const WORD version = rd16(f.base);
    if (version <= 0x200) {
        if (version != 0x200) return kTextCannotRun;
    } else {
        if (version < 0x300 || f.size < 148) return kTextCannotRun;
        f.v30 = true;
    }
    const BYTE* b = f.base;
    f.height = rd16(b + 88);
    f.pixWidth = rd16(b + 86);
    f.maxWidth = rd16(b + 93);
    f.first = b[95];
    f.last = b[96];
    f.deflt = b[97];
    f.brk = b[98];
    f.weight = rd16(b + 83);
    f.wide = f.v30 && (rd16(b + 66) & 0x20) != 0;
    if (f.last < f.first) return kTextCannotRun;
    f.chars = f.last - f.first + 1;
    const std::uint64_t tableEnd = (f.v30 ? 148u : 118u) + static_cast<std::uint64_t>(f.chars + 1) * (f.v30 ? 6 : 4);
    if (tableEnd > f.size) return kTextCannotRun;
    // A default character outside the table falls back to the first one.
    if (f.deflt >= f.chars) f.deflt = 0;
    f.ink = win::fontfile::FntInkTable(win::fontfile::Bytes(f.base, f.size));
    return 0;
}

// The layout of one call: the variant is chosen once, then every character
// gets its glyph and its advance.
struct Layout {
    enum Variant { Plain, Extras, Free } variant = Plain;  // Free: width array or negative extras
    const Font* f = nullptr;
    const BYTE* str = nullptr;
    int count = 0;
    const INT16* widths = nullptr;
    i32 charExtra = 0, breakExtra = 0, breakRem = 0, breakCount = 0;
    i32 breakErr = 0;  // running value

    // Glyph index and whether the character is a break.
    void glyph(int i, int& g, bool& isBreak) const {
        if (f->wide) {
            const int idx = rd16(str + 2 * i);
            g = idx < f->chars ? idx : f->deflt;
            isBreak = g == f->brk;
            return;
        }
        const int c = str[i];
        if (c < f->first || c > f->last) {
            g = f->deflt;
            isBreak = f->brk == f->deflt;
        } else {
            g = c - f->first;
            isBreak = g == f->brk;
        }
    }

    i32 advance(int i, int g, bool isBreak) {
        if (widths) {
            const i32 a = widths[i];
            return (a < 0 && i != count - 1) ? 0 : a;
        }
        i32 a = f->width(g);
        if (variant == Plain) return a;
        a += charExtra;
        if (isBreak) {
            a += breakExtra;
            if (breakRem > 0) {
                breakErr -= breakRem;
                if (breakErr <= 0) {
                    breakErr += breakCount;
                    ++a;
                }
            } else if (breakRem < 0) {
                breakErr += breakRem;
                if (breakErr <= 0) {
                    breakErr += breakCount;
                    --a;
                }
            }
        }
        return a;
    }

    // Walks the string: fn(glyph, pen x relative to the start) returns false
    // to end the layout. Returns false when a position overflowed 16 bits.
    template <class Fn>
    bool walk(Fn&& fn, i32* endPen = nullptr) {
        i32 pen = 0;
        bool fits = true;
        for (int i = 0; i < count; ++i) {
            int g;
            bool isBreak;
            glyph(i, g, isBreak);
            if (!fn(g, pen)) break;
            pen += advance(i, g, isBreak);
            if (pen > kMax16 || pen < -kMax16) {
                fits = false;
                pen = std::clamp(pen, -kMax16, kMax16);
            }
        }
        if (endPen) *endPen = pen;
        return fits;
    }
};

Layout MakeLayout(const Font& f, const DRAWMODE& dm, const BYTE* str, int count, const INT16* widths, bool bold) {
    Layout l;
    l.f = &f;
    l.str = str;
    l.count = count;
    l.widths = widths;
    l.charExtra = dm.CharacterExtra + (bold && !widths ? 1 : 0);
    if (dm.TBreakExtra != 0) {
        l.breakExtra = dm.BreakExtra;
        l.breakRem = dm.BreakRem;
        l.breakCount = dm.BreakCount;
    }
    l.breakErr = dm.BreakErr;
    if (widths || l.charExtra < 0 || l.breakExtra < 0 || l.breakRem < 0)
        l.variant = Layout::Free;
    else if (l.charExtra || l.breakExtra || l.breakRem)
        l.variant = Layout::Extras;
    return l;
}

// The horizontal span the laid-out text covers relative to its start (the
// glyphs' full widths and the pen after every character).
struct Extent {
    i32 left = 0, right = 0;
    bool fits = true;
};

Extent Measure(Layout l, i32* breakErrOut) {
    Extent e;
    const Font& f = *l.f;
    if (f.pixWidth && !l.widths && l.breakExtra == 0 && l.breakRem == 0) {
        // Fixed pitch: no walk through the glyph table.
        const std::int64_t w = static_cast<std::int64_t>(l.count) * (f.pixWidth + l.charExtra);
        e.fits = w <= kMax16 && w >= -kMax16;
        e.right = static_cast<i32>(std::clamp<std::int64_t>(w, 0, kMax16));
        if (breakErrOut) *breakErrOut = l.breakErr;
        return e;
    }
    i32 end = 0;
    e.fits = l.walk(
        [&](int g, i32 pen) {
            e.left = std::min(e.left, pen);
            e.right = std::max(e.right, pen + f.width(g));
            return true;
        },
        &end);
    e.left = std::min(e.left, end);
    e.right = std::max(e.right, end);
    if (breakErrOut) *breakErrOut = l.breakErr;
    return e;
}

// ---- pixel writers ----

// How colours reach the destination's planes: 3 x 8-bit, one 8-bit plane
// (grey), 3 x 1-bit, one 1-bit plane.
struct Writer {
    int planes = 0;
    bool eightBit = false;
    BYTE text[3] = {};
    BYTE back[3] = {};
};

bool MakeWriter(const BandBitmap& d, const DRAWMODE& dm, Writer& w) {
    auto bytes = [](DWORD c, int k) { return static_cast<BYTE>(c >> (8 * k)); };
    if (d.bmBitsPixel == 8) {
        w.eightBit = true;
        w.planes = d.bmPlanes == 3 ? 3 : 1;
        for (int k = 0; k < 3; ++k) {
            w.text[k] = bytes(dm.TextColor, k);
            w.back[k] = bytes(dm.bkColor, k);
        }
        if (w.planes == 1) {
            w.text[0] = static_cast<BYTE>(255 - RgbToGrey16(w.text[0], w.text[1], w.text[2]));
            w.back[0] = static_cast<BYTE>(255 - RgbToGrey16(w.back[0], w.back[1], w.back[2]));
        }
        return true;
    }
    if (d.bmBitsPixel == 1) {
        w.planes = d.bmPlanes == 3 ? 3 : 1;
        for (int k = 0; k < 3; ++k) {
            w.text[k] = w.planes == 3 ? bytes(dm.TextColor, k) == 0xFF : win::phys_is_white(dm.TextColor);
            w.back[k] = w.planes == 3 ? bytes(dm.bkColor, k) == 0xFF : win::phys_is_white(dm.bkColor);
        }
        return true;
    }
    return false;
}

struct Box {
    i32 l = 0, t = 0, r = 0, b = 0;
    bool empty() const { return l >= r || t >= b; }
};
Box Intersect(Box a, Box b) { return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)}; }
Box BoxOf(const GRECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Fills a rectangle (inside the bitmap) with the given plane values.
void FillBox(const BandBitmap& d, const Writer& w, const BYTE* colour, Box b) {
    if (b.empty()) return;
    for (i32 y = b.t; y < b.b; ++y)
        for (int k = 0; k < w.planes; ++k) {
            BYTE* row = BandRowPtr(d, k, y);
            if (w.eightBit) {
                std::memset(row + b.l, colour[k], static_cast<std::size_t>(b.r - b.l));
                continue;
            }
            for (i32 x = b.l; x < b.r;) {
                const int bit = x & 7;
                const int n = std::min<i32>(8 - bit, b.r - x);
                const BYTE m = static_cast<BYTE>((0xFF >> bit) & (0xFF << (8 - bit - n)));
                BYTE& p = row[x >> 3];
                p = colour[k] ? static_cast<BYTE>(p | m) : static_cast<BYTE>(p & ~m);
                x += n;
            }
        }
}

// Fills `fill` except the part `hole` covers.
void FillAround(const BandBitmap& d, const Writer& w, const BYTE* colour, Box fill, Box hole) {
    hole = Intersect(hole, fill);
    if (hole.empty()) return FillBox(d, w, colour, fill);
    FillBox(d, w, colour, {fill.l, fill.t, fill.r, hole.t});
    FillBox(d, w, colour, {fill.l, hole.b, fill.r, fill.b});
    FillBox(d, w, colour, {fill.l, hole.t, hole.l, hole.b});
    FillBox(d, w, colour, {hole.r, hole.t, fill.r, hole.b});
}

// One 8-pixel-wide piece of a glyph at its place: bits at bitsOffset in the
// font, `w` pixels, left edge at x (text-relative coordinates made absolute).
struct Strip {
    DWORD bits;
    INT16 x;
    BYTE w;
    BYTE pad;
};
static_assert(sizeof(Strip) == 8);

constexpr int kRunMax = 32;

// The general path: draws the set bits of a run of strips in the text
// colour strip by strip: each strip's row byte, masked to its width, is
// shifted into place; with bold its bits b become b | b >> 1 (bold of a
// union is the union of the bolds, so strips and runs can be drawn one by
// one).
void DrawRunStrips(const BandBitmap& d, const Writer& w, const Font& f, const Strip* s, int n, i32 y0, int rows,
                   Box clip, bool bold) {
    const i32 top = std::max(y0, clip.t), bottom = std::min<i32>(y0 + rows, clip.b);
    if (top >= bottom) return;
    // Per strip, once: the width mask of its bits and the clip mask of the 9
    // pixels it may touch (bit 15 = its left pixel).
    unsigned clipMask[kRunMax];
    for (int i = 0; i < n; ++i) {
        unsigned m = 0;
        for (int p = 0; p < 9; ++p) {
            const i32 px = s[i].x + p;
            if (px >= clip.l && px < clip.r) m |= 0x8000u >> p;
        }
        clipMask[i] = m;
    }
    for (i32 y = top; y < bottom; ++y) {
        BYTE* rows[3];
        for (int k = 0; k < w.planes; ++k) rows[k] = BandRowPtr(d, k, y);
        const DWORD r = static_cast<DWORD>(y - y0);
        for (int i = 0; i < n; ++i) {
            const BYTE widthMask = static_cast<BYTE>(0xFF00 >> s[i].w);
            unsigned v = static_cast<unsigned>(f.base[s[i].bits + r] & widthMask) << 8;
            if (!v) continue;
            if (bold) v |= v >> 1;
            v &= clipMask[i];
            const i32 x = s[i].x;
            if (w.eightBit) {
                while (v) {
                    const int p = std::countl_zero(static_cast<std::uint16_t>(v));
                    v &= ~(0x8000u >> p);
                    for (int k = 0; k < w.planes; ++k) rows[k][x + p] = w.text[k];
                }
                continue;
            }
            if (!v) continue;
            // 1-bit planes: the 9 bits over at most two destination bytes
            // (x may be below 0 only for pixels the clip mask removed).
            const i32 first = x + std::countl_zero(static_cast<std::uint16_t>(v));
            const i32 byte = first >> 3;
            const unsigned at = static_cast<unsigned>(first - x);  // bits before the first set one
            const unsigned bitsFrom = (v << at) & 0xFFFFu;      // first set pixel at bit 15
            const unsigned spread = bitsFrom >> (first & 7);      // aligned to its byte
            const BYTE m0 = static_cast<BYTE>(spread >> 8), m1 = static_cast<BYTE>(spread);
            for (int k = 0; k < w.planes; ++k) {
                BYTE* row = rows[k];
                if (w.text[k]) {
                    row[byte] = static_cast<BYTE>(row[byte] | m0);
                    if (m1) row[byte + 1] = static_cast<BYTE>(row[byte + 1] | m1);
                } else {
                    row[byte] = static_cast<BYTE>(row[byte] & ~m0);
                    if (m1) row[byte + 1] = static_cast<BYTE>(row[byte + 1] & ~m1);
                }
            }
        }
    }
}


// ---- the specialised path: 8-pixel groups ----
//
// A run's strips are cut into pieces, one per destination group of 8 pixels
// a strip covers (a strip not on a group boundary covers two). The pieces of
// a group are the same on every row, so they are found once per run; each
// row then combines a group's pieces with the combiner for their count (one
// to four, which is what text without overlaps has) or the general loop,
// applies bold with the carry from the group before, masks the clip and
// writes the 8 pixels at once.

// One piece: the strip's row bytes, its width mask, and where they land:
// (byte << 8 >> shift) >> select, select 8 for the group the strip starts in
// and 0 for the next.
struct Piece {
    const BYTE* bits;
    BYTE mask;
    BYTE shift;
    BYTE select;
    unsigned at(DWORD r) const { return ((static_cast<unsigned>(bits[r] & mask) << 8 >> shift) >> select) & 0xFF; }
};
struct Group {
    i32 index;   // destination group: pixels 8 x index .. 8 x index + 7
    BYTE first;  // its pieces
    BYTE count;
    BYTE clip;   // the pixels of the group inside the clip
};

template <int K>
unsigned CombineK(const Piece* p, DWORD r) {
    unsigned v = p[0].at(r);
    if constexpr (K > 1) v |= p[1].at(r);
    if constexpr (K > 2) v |= p[2].at(r);
    if constexpr (K > 3) v |= p[3].at(r);
    return v;
}
unsigned CombineAny(const Piece* p, int n, DWORD r) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v |= p[i].at(r);
    return v;
}

i32 FloorDiv8(i32 x) { return x >= 0 ? x / 8 : -((7 - x) / 8); }

// The 8 plane bytes of a group: byte j is 0xFF where bit 7 - j of the group is set.
constexpr std::uint64_t Spread(unsigned v) {
    std::uint64_t m = 0;
    for (int j = 0; j < 8; ++j)
        if (v & (0x80u >> j)) m |= std::uint64_t{0xFF} << (8 * j);
    return m;
}
struct SpreadTable {
    std::uint64_t of[256];
    constexpr SpreadTable() : of() {
        for (unsigned v = 0; v < 256; ++v) of[v] = Spread(v);
    }
};
constexpr SpreadTable kSpread;

void DrawRunGroups(const BandBitmap& d, const Writer& w, const Font& f, const Strip* s, int n, i32 y0, int rows,
                   Box clip, bool bold) {
    const i32 top = std::max(y0, clip.t), bottom = std::min<i32>(y0 + rows, clip.b);
    if (top >= bottom) return;
    // The pieces by group, in group order (strips mostly come left to right:
    // insertion keeps that cheap).
    struct Keyed {
        i32 group;
        Piece piece;
    };
    Keyed keyed[2 * kRunMax];
    int pieces = 0;
    auto add = [&](i32 g, const Piece& p) {
        int at = pieces++;
        while (at > 0 && keyed[at - 1].group > g) {
            keyed[at] = keyed[at - 1];
            --at;
        }
        keyed[at] = {g, p};
    };
    for (int i = 0; i < n; ++i) {
        const i32 g = FloorDiv8(s[i].x);
        const BYTE shift = static_cast<BYTE>(s[i].x - 8 * g);
        const BYTE mask = static_cast<BYTE>(0xFF00 >> s[i].w);
        const BYTE* bits = f.base + s[i].bits;
        add(g, {bits, mask, shift, 8});
        if (shift != 0 && shift + s[i].w > 8) add(g + 1, {bits, mask, shift, 0});
    }
    Piece piece[2 * kRunMax];
    Group groups[4 * kRunMax];
    int ngroups = 0;
    auto clipOf = [&](i32 g) {
        unsigned m = 0;
        for (int p = 0; p < 8; ++p) {
            const i32 px = 8 * g + p;
            if (px >= clip.l && px < clip.r) m |= 0x80u >> p;
        }
        return static_cast<BYTE>(m);
    };
    for (int i = 0; i < pieces;) {
        const i32 g = keyed[i].group;
        const int from = i;
        for (; i < pieces && keyed[i].group == g; ++i) piece[i] = keyed[i].piece;
        groups[ngroups++] = {g, static_cast<BYTE>(from), static_cast<BYTE>(i - from), clipOf(g)};
        // Bold carries the last pixel of a group into the next one.
        if (bold && (i == pieces || keyed[i].group != g + 1)) groups[ngroups++] = {g + 1, 0, 0, clipOf(g + 1)};
    }
    for (i32 y = top; y < bottom; ++y) {
        BYTE* rows[3];
        for (int k = 0; k < w.planes; ++k) rows[k] = BandRowPtr(d, k, y);
        const DWORD r = static_cast<DWORD>(y - y0);
        unsigned carry = 0;
        i32 previous = 0;
        for (int gi = 0; gi < ngroups; ++gi) {
            const Group& g = groups[gi];
            const Piece* p = piece + g.first;
            unsigned v;
            switch (g.count) {
            case 0: v = 0; break;
            case 1: v = CombineK<1>(p, r); break;
            case 2: v = CombineK<2>(p, r); break;
            case 3: v = CombineK<3>(p, r); break;
            case 4: v = CombineK<4>(p, r); break;
            default: v = CombineAny(p, g.count, r); break;
            }
            if (bold) {
                const unsigned in = gi > 0 && previous == g.index - 1 ? carry : 0;
                carry = v & 1;
                v = v | v >> 1 | in << 7;
            }
            previous = g.index;
            v &= g.clip;
            if (!v) continue;
            const i32 x0 = 8 * g.index;
            if (!w.eightBit) {
                // 1-bit planes: a group is one destination byte.
                for (int k = 0; k < w.planes; ++k) {
                    BYTE& b = rows[k][g.index];
                    b = w.text[k] ? static_cast<BYTE>(b | v) : static_cast<BYTE>(b & ~v);
                }
                continue;
            }
            if (x0 >= 0 && x0 + 8 <= d.bmWidthBytes) {
                const std::uint64_t m = kSpread.of[v];
                for (int k = 0; k < w.planes; ++k) {
                    std::uint64_t cur;
                    std::memcpy(&cur, rows[k] + x0, 8);
                    cur = (cur & ~m) | (w.text[k] * 0x0101010101010101ull & m);
                    std::memcpy(rows[k] + x0, &cur, 8);
                }
                continue;
            }
            for (int p8 = 0; p8 < 8; ++p8)
                if (v & (0x80u >> p8))
                    for (int k = 0; k < w.planes; ++k) rows[k][x0 + p8] = w.text[k];
        }
    }
}

BandTextCombiners gCombiners = BandTextCombiners::Groups;

}  // namespace

DWORD BandExtTextOut(const BandBitmap& dest, INT16 x, INT16 y, const GRECT* clip, const BYTE* str, INT16 count,
                     const FONTINFO* font, DRAWMODE* dm, const win::TEXTXFORM* xform, const INT16* widths,
                     const GRECT* opaque, WORD options) {
    // The engine is known from the version before anything else is read.
    win::HGLOBAL h = 0;
    DWORD off = 0;
    const bool inBlock = font && win::global_block_of(font, &h, &off) && off == win::kFontInfoOffset;
    const bool engineB = inBlock && rd16(reinterpret_cast<const BYTE*>(font) - win::kFontInfoOffset) > 0x200;
    if (!CheckStackRoom(engineB ? kStackRoomB : kStackRoomA)) return kTextCannotRun;
    Font f;
    if (OpenFont(font, f) != 0 || !dm) return kTextCannotRun;
    const bool bold = f.v30 && xform && xform->txfWeight >= 700 && f.weight < 700;

    if (count < 0) {
        const int n = -static_cast<int>(count);
        if (!str && n) return kTextCannotRun;
        Layout l = MakeLayout(f, *dm, str, n, widths, bold);
        i32 breakErr = l.breakErr;
        const Extent e = Measure(l, &breakErr);
        dm->BreakErr = static_cast<INT16>(breakErr);
        const i32 width = e.fits ? std::clamp(e.right, 0, kMax16) : kMax16;
        return static_cast<DWORD>(width) | static_cast<DWORD>(f.height) << 16;
    }

    Writer w;
    if (!IsDrawable(dest) || !MakeWriter(dest, *dm, w)) return kTextCannotRun;
    const Box bitmap{0, 0, dest.bmWidth, dest.bmHeight};
    Box clipBox = clip ? BoxOf(*clip) : bitmap;
    Box fill{0, 0, 0, 0};
    if (options & (kTextOpaqueFill | kTextOpaqueClip)) {
        if (!opaque) return 0;
        const Box o = BoxOf(*opaque);
        if (options & kTextOpaqueClip) {
            clipBox = Intersect(clipBox, o);
            if (clipBox.empty()) return 0;
        }
        if (options & kTextOpaqueFill) fill = Intersect(o, clipBox);
    }
    // A clip larger than the bitmap must not reach past it.
    clipBox = Intersect(clipBox, bitmap);
    fill = Intersect(fill, bitmap);

    const int n = count;
    if (n && !str) return kTextCannotRun;
    Layout l = MakeLayout(f, *dm, str, n, widths, bold);
    const Extent e = n ? Measure(l, nullptr) : Extent{};
    // The text box: what the laid-out text covers (bold's extra column
    // included through CharacterExtra), inside the clip.
    const Box textBox{x + e.left, y, x + e.right, y + f.height};
    const Box visible = Intersect(textBox, clipBox);
    const bool opaqueText = dm->bkMode == 2;
    // Ink past the cells can show where the cells do not.
    const bool inkOnly = visible.empty() && !f.ink.empty();
    if (visible.empty() && !inkOnly) {
        if (fill.empty()) return f.v30 ? kTextInvisible : 0;
        FillBox(dest, w, w.back, fill);
        return 0;
    }
    FillAround(dest, w, w.back, fill, opaqueText ? visible : Box{});
    // Opaque text paints its whole box first; the glyphs are then drawn
    // transparently, so overlapping glyphs keep each other's bits.
    if (opaqueText) FillBox(dest, w, w.back, visible);

    // The work list, built in runs that fit the stack room left.
    const std::uint32_t room = layer::StackBytesFree();
    const std::uint32_t keep = f.v30 ? kStackKeepB : 0;
    int runMax = room > keep ? static_cast<int>(std::min<std::uint32_t>((room - keep) / sizeof(Strip), kRunMax)) : 1;
    runMax = std::max(runMax, 1);
    Strip work[kRunMax];
    int used = 0;
    const auto draw = gCombiners == BandTextCombiners::Strips ? DrawRunStrips : DrawRunGroups;
    const i32 extraCol = bold ? 1 : 0;
    // Ink a glyph has past its cell is drawn wherever the clip lets it, on
    // the ink table's rows; its own run list, so cells keep to the text box.
    const i32 inkTop = y + f.ink.top();
    const int inkRows = f.ink.rows();
    const Box inkClip = Intersect(clipBox, Box{-kMax16 - 1, inkTop, kMax16 + 1, inkTop + inkRows});
    const bool inkBoxes = !f.ink.empty() && !inkClip.empty();
    Strip inkWork[kRunMax];
    int inkUsed = 0;
    bool inkQueued = false;
    // Strips of one glyph's columns from gx, `gw` wide, bits at `bits` in
    // strips of `rows`, that reach into `area`, queued on `list`.
    auto queue = [&](i32 gx, int gw, DWORD bits, const Box& area, Strip* list, int& n, i32 y0, int rows) {
        for (int s = 0; s * 8 < gw; ++s) {
            const i32 sx = gx + 8 * s;
            const int sw = std::min(8, gw - 8 * s);
            if (sx + sw + extraCol <= area.l) continue;  // leading strips left of the clip
            if (sx >= area.r) break;
            list[n++] = {bits + static_cast<DWORD>(s) * static_cast<DWORD>(rows), static_cast<INT16>(sx),
                         static_cast<BYTE>(sw), 0};
            if (list == inkWork) inkQueued = true;
            if (n == runMax) {
                draw(dest, w, f, list, n, y0, rows, area, bold);
                n = 0;
            }
        }
    };
    // The layout ends where no later glyph can reach the area drawn.
    const i32 right = inkBoxes ? std::max(visible.r, inkClip.r) : visible.r;
    const i32 reachBack = inkBoxes ? f.ink.min_left() : 0;
    l.walk([&](int g, i32 pen) {
        const i32 gx = x + pen;
        if (gx + reachBack >= right) return l.variant == Layout::Free;
        win::fontfile::FntInkRef ink;
        if (inkBoxes && f.ink.box(g, ink)) {
            queue(gx + ink.left, ink.width, ink.offset, inkClip, inkWork, inkUsed, inkTop, inkRows);
            return true;
        }
        const int gw = f.width(g);
        if (inkOnly || gx >= visible.r || gx + gw + extraCol <= visible.l || gw == 0 || !f.bitsInside(g)) return true;
        queue(gx, gw, f.offset(g), visible, work, used, y, f.height);
        return true;
    });
    if (used) draw(dest, w, f, work, used, y, f.height, visible, bold);
    if (inkUsed) draw(dest, w, f, inkWork, inkUsed, inkTop, inkRows, inkClip, bold);
    if (inkOnly && !inkQueued && fill.empty()) return f.v30 ? kTextInvisible : 0;
    return 0;
}

DWORD BandStrBlt(const BandBitmap& dest, INT16 x, INT16 y, const GRECT* clip, const BYTE* str, INT16 count,
                 const FONTINFO* font, DRAWMODE* dm, const win::TEXTXFORM* xform) {
    return BandExtTextOut(dest, x, y, clip, str, count, font, dm, xform, nullptr, nullptr, 0);
}

void SetBandTextCombiners(BandTextCombiners which) { gCombiners = which; }

INT16 IsBlankBits(const BYTE* bytes, WORD count) {
    if (!bytes) return 1;
    for (WORD i = 0; i < count; ++i)
        if (bytes[i]) return 0;
    return 1;
}

}  // namespace morvexa
