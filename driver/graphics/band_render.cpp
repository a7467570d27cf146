// The band renderer for 3-plane 8-bit bitmaps (band_render.h).
//
// Raster operations are not dispatched by code: a binary operation is four
// bits and a ternary one eight bits of a truth table, and every routine turns
// those bits into all-ones/all-zeros masks once per call. The inner loops then
// evaluate the table bitwise on 8 pixels (one 64-bit word) at a time, so every
// one of the 16 or 256 operations runs the same code at the same speed, and
// SRCCOPY is a plain copy.
#include "driver/graphics/band_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "driver/graphics/colormap.h"
#include "driver/graphics/gfx_pending.h"

namespace morvexa {

// The band header and the platform's bitmap header are one layout.
static_assert(sizeof(BandBitmap) == sizeof(win::BITMAP));
// Equal sizes would not catch two fields trading places, so these offsets are pinned one by one as
// well.
static_assert(offsetof(BandBitmap, bmWidthBytes) == offsetof(win::BITMAP, bmWidthBytes));
static_assert(offsetof(BandBitmap, bmBits) == offsetof(win::BITMAP, bmBits));
static_assert(offsetof(BandBitmap, bmWidthPlanes) == offsetof(win::BITMAP, bmWidthPlanes));
static_assert(offsetof(BandBitmap, bmSegmentIndex) == offsetof(win::BITMAP, bmSegmentIndex));
static_assert(offsetof(BandBitmap, bmFillBytes) == offsetof(win::BITMAP, bmFillBytes));

namespace {

using i32 = std::int32_t;
using u64 = std::uint64_t;

// Plane k takes byte k of a colour, counted from the low end: 0x00332211 gives 0x11 for plane 0,
// 0x22 for plane 1 and 0x33 for plane 2.
constexpr BYTE ColorByte(DWORD c, int k) { return static_cast<BYTE>(c >> (8 * k)); }

// Eight pixels' bytes from one byte of 1-bit pixels: bit 7 (the leftmost
// pixel) becomes the byte at the lowest address.
constexpr std::array<u64, 256> MakeBitExpansion() {
    // Entry 0x81 becomes 0xFF000000000000FF. Shifting by 8 * i puts pixel i at address i only
    // where the low byte is stored first, which is the order Load64 and Store64 then work in.
    std::array<u64, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i)
            if (v & (0x80 >> i)) t[v] |= u64{0xFF} << (8 * i);
    return t;
}
constexpr auto kExpand = MakeBitExpansion();

// The cast back to T matters for BYTE: ~ promotes its operand to int, and the result has to be
// narrowed again.
template <class T>
constexpr T AllOnesIf(bool b) {
    return b ? static_cast<T>(~T{0}) : T{0};
}

// A binary operation as masks: new = bit (2P + D) of the index.
template <class T>
struct Rop2Masks {
    // Indexed by 2P + D, so m[0] and m[1] answer for P = 0, m[2] and m[3] for P = 1.
    T m[4];
    explicit constexpr Rop2Masks(int index) : m{} {
        for (int i = 0; i < 4; ++i) m[i] = AllOnesIf<T>(((index >> i) & 1) != 0);
    }
    // hi is the result wherever D is 1 and lo wherever D is 0; the last line picks between them
    // bit by bit. Index 12 (binary 1100) sets m[2] and m[3], so both hi and lo reduce to p, a
    // plain pattern copy.
    constexpr T Apply(T p, T d) const {
        const T hi = static_cast<T>((~p & m[1]) | (p & m[3]));
        const T lo = static_cast<T>((~p & m[0]) | (p & m[2]));
        return static_cast<T>((d & hi) | (~d & lo));
    }
};

// A ternary operation as masks: new = bit (4P + 2S + D) of the index.
template <class T>
struct Rop3Masks {
    // Indexed by 4P + 2S + D. Index 0xCC sets entries 2, 3, 6 and 7, exactly those with S = 1, so
    // the result is the source.
    T m[8];
    explicit constexpr Rop3Masks(int index) : m{} {
        for (int i = 0; i < 8; ++i) m[i] = AllOnesIf<T>(((index >> i) & 1) != 0);
    }
    constexpr T Apply(T p, T s, T d) const {
        const T np = static_cast<T>(~p), ns = static_cast<T>(~s);
        // These four split the bit positions by their P and S values. Every position is set in
        // exactly one of them, so the OR below selects a single table entry per bit.
        const T a = np & ns, b = np & s, c = p & ns, e = p & s;
        const T hi = static_cast<T>((a & m[1]) | (b & m[3]) | (c & m[5]) | (e & m[7]));
        const T lo = static_cast<T>((a & m[0]) | (b & m[2]) | (c & m[4]) | (e & m[6]));
        return static_cast<T>((d & hi) | (~d & lo));
    }
};

// memcpy lets the word start at any address; a blit begins at whatever column DestX names, not at
// a multiple of 8.
u64 Load64(const BYTE* p) {
    u64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store64(BYTE* p, u64 v) { std::memcpy(p, &v, sizeof v); }

// The 8 pattern bytes seen from a run that starts at column x: byte i is
// pattern column (x + i) mod 8.
u64 PatternWord(const BYTE pattern[8], i32 x) {
    // From x = 3 the bytes are columns 3, 4, 5, 6, 7, 0, 1, 2. Moving on by 8 pixels gives the
    // same word again, so one word serves a whole row.
    BYTE rotated[8];
    for (int i = 0; i < 8; ++i) rotated[i] = pattern[(x + i) & 7];
    return Load64(rotated);
}

// With the leftmost pixel in the high bit, rotating right by k moves column c to (c + k) mod 8:
// 0x80 turned by 3 is 0x10, column 0 moved to column 3.
BYTE Ror8(BYTE v, int k) {
    k &= 7;
    return k == 0 ? v : static_cast<BYTE>((v >> k) | (v << (8 - k)));
}

// The % operator keeps the sign of its left operand, so -3 % 8 is -3; adding 8 and reducing again
// gives 5, a usable pattern column.
int Mod8(int v) { return ((v % 8) + 8) % 8; }

// --- realization ---

void RealizePen(const win::LOGPEN& lp, BandPen& out) {
    // A null pen stays null at any width. Wide pens and styles beyond PS_NULL become solid, which
    // also keeps the index into kStyleMasks at or below PS_NULL.
    WORD style = lp.lopnStyle;
    if (style != win::PS_NULL && (lp.lopnWidth.x >= 2 || style > win::PS_NULL)) style = win::PS_SOLID;
    out.dwPhysColor = MapColorToPhys(lp.lopnColor & 0x00FFFFFFu);
    out.wStyle = style;
    out.bStyleMask = win::kStyleMasks[style];
}

void FillPlane(BandBrush& b, int k, BYTE v) { std::memset(b.abPlanes[k], v, sizeof b.abPlanes[k]); }

// The top-left 8 x 8 pixels of a pattern bitmap into the planes; a bitmap
// smaller than 8 x 8 repeats. The kind, or 0 for a bitmap it cannot read.
WORD ReadPatternBitmap(const win::BITMAP* bitmap, BandBrush& raw) {
    if (!bitmap) return 0;
    const BandBitmap pb = BandOf(*bitmap);
    // Past this test width and height are positive, which the remainders by w and h below depend
    // on.
    if (!IsDrawable(pb)) return 0;
    const int w = pb.bmWidth, h = pb.bmHeight;
    const bool oneBit = pb.bmBitsPixel == 1, eightBit = pb.bmBitsPixel == 8;
    if (oneBit && pb.bmPlanes != 1 && pb.bmPlanes != 3) return 0;
    if (!oneBit && !eightBit) return 0;
    if (oneBit && static_cast<i32>(pb.bmWidthBytes) * 8 < w) return 0;
    if (eightBit && pb.bmWidthBytes < w) return 0;
    for (int r = 0; r < 8; ++r) {
        // Repeats a short bitmap downwards: with h = 3 the eight pattern rows read bitmap rows 0,
        // 1, 2, 0, 1, 2, 0, 1. Columns repeat the same way through w.
        const int y = r % h;
        for (int c = 0; c < 8; ++c) {
            const int x = c % w;
            if (oneBit) {
                // Ends as 0xFF only if the pixel's bit is set in all three planes. It goes to
                // plane 3, where ColorBandBrush tests for exactly 0xFF to choose the background
                // colour.
                BYTE all = 0xFF;
                for (int k = 0; k < 3; ++k) {
                    const int plane = pb.bmPlanes == 3 ? k : 0;
                    const BYTE v = (BandRowPtr(pb, plane, y)[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
                    raw.abPlanes[k][r][c] = v;
                    all &= v;
                }
                raw.abPlanes[3][r][c] = all;
            } else if (pb.bmPlanes == 3) {
                const BYTE v0 = BandRowPtr(pb, 0, y)[x], v1 = BandRowPtr(pb, 1, y)[x], v2 = BandRowPtr(pb, 2, y)[x];
                raw.abPlanes[0][r][c] = v0;
                raw.abPlanes[1][r][c] = v1;
                raw.abPlanes[2][r][c] = v2;
                raw.abPlanes[3][r][c] = RgbToGrey(v0, v1, v2);
            } else {
                // An 8-bit bitmap without three planes is read from its first plane alone, and its
                // byte is repeated in all four brush planes. ColorBandBrush later takes its bits
                // from plane 3.
                const BYTE v = BandRowPtr(pb, 0, y)[x];
                for (int k = 0; k < 4; ++k) raw.abPlanes[k][r][c] = v;
            }
        }
    }
    // The kind decides what happens at drawing time: ColorBandBrush recolours the mono and byte
    // kinds from the DRAWMODE, while a three-plane 8-bit pattern keeps the colours read here.
    if (oneBit) return kKindPatternMono;
    return pb.bmPlanes == 3 ? kKindPattern : kKindPatternBytes;
}

// The pattern is first built in raw with its corner at (0, 0), then written to out shifted by the
// origin. A pattern bitmap that cannot be read returns 0 before out is touched.
INT16 RealizeBrush(const win::LOGBRUSHBLOCK& block, BandBrush& out, DWORD origin) {
    const win::LOGBRUSH& lb = block.brush;
    WORD style = lb.lbStyle > win::BS_PATTERN ? win::BS_SOLID : lb.lbStyle;
    // lbHatch selects the row table kHatchRows below, so an out-of-range hatch is turned into a
    // solid brush before it can index it.
    if (style == win::BS_HATCHED && (lb.lbHatch < 0 || lb.lbHatch > win::HS_DIAGCROSS)) style = win::BS_SOLID;
    const DWORD rgb = lb.lbColor & 0x00FFFFFFu;

    // A hollow brush gets only its mask and kind; the planes of out keep whatever they held.
    // Callers must therefore test the kind before reading the planes.
    if (style == win::BS_HOLLOW) {
        std::memset(out.abMask, 0xFF, sizeof out.abMask);
        out.wKind = kKindHollow;
        return 1;
    }

    BandBrush raw{};
    std::memset(raw.abMask, 0xFF, sizeof raw.abMask);
    WORD kind = kKindSolid;
    if (style == win::BS_SOLID) {
        const PhysColor phys = MapColorToPhys(rgb);
        for (int k = 0; k < 3; ++k) FillPlane(raw, k, ColorByte(phys, k));
        // The grey plane is computed from the logical colour, not from the mapped one that fills
        // planes 0 to 2.
        FillPlane(raw, 3, RgbToGrey(RgbRed(rgb), RgbGreen(rgb), RgbBlue(rgb)));
    } else if (style == win::BS_HATCHED) {
        const PhysColor fore = MapColorToPhys(rgb);
        // The background is the logical background colour taken as plane
        // bytes without mapping: that is how the hatched brushes have always
        // printed, and documents rely on the light backgrounds it gives.
        const DWORD back = lb.lbBkColor;
        const BYTE foreGrey = RgbToGrey(RgbRed(rgb), RgbGreen(rgb), RgbBlue(rgb));
        const BYTE backGrey = RgbToGrey(ColorByte(back, 0), ColorByte(back, 1), ColorByte(back, 2));
        const BYTE* rows = win::kHatchRows[lb.lbHatch];
        for (int r = 0; r < 8; ++r) {
            // In the hatch table a 0 bit is a line pixel. Inverted, a set mask bit means "line",
            // so a transparent fill through this mask paints the lines and leaves the gaps alone.
            raw.abMask[r] = static_cast<BYTE>(~rows[r]);
            for (int c = 0; c < 8; ++c) {
                const bool line = (rows[r] & (0x80 >> c)) == 0;
                for (int k = 0; k < 3; ++k) raw.abPlanes[k][r][c] = line ? ColorByte(fore, k) : ColorByte(back, k);
                raw.abPlanes[3][r][c] = line ? foreGrey : backGrey;
            }
        }
        kind = kKindHatched;
    } else {
        kind = ReadPatternBitmap(block.lpPattern, raw);
        if (kind == 0) return 0;
    }

    // The origin holds signed x in its low word and signed y in its high word. A low word of
    // 0xFFFD is -3 and gives ox = 5.
    const int ox = Mod8(static_cast<INT16>(win::LOWORD(origin)));
    const int oy = Mod8(static_cast<INT16>(win::HIWORD(origin)));
    // Shifting here once lets the drawing code index the brush by device coordinates mod 8 without
    // knowing the origin. With ox = 5, raw column 0 lands in column 5 and raw column 3 wraps to
    // column 0.
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) out.abPlanes[k][(r + oy) & 7][(c + ox) & 7] = raw.abPlanes[k][r][c];
    // The mask rows must turn by the same ox and oy as the planes, or a transparent hatch would
    // let through gap pixels instead of line pixels.
    for (int r = 0; r < 8; ++r) out.abMask[(r + oy) & 7] = Ror8(raw.abMask[r], ox);
    out.wKind = kind;
    return 1;
}

// One row of an OS_SCANLINES span fill: pixels [x1, x2) of one plane row,
// writing only where the pattern mask has a bit.
void FillSpan(BYTE* row, i32 x1, i32 x2, const BYTE pattern[8], BYTE mask, const Rop2Masks<u64>& op64,
              const Rop2Masks<BYTE>& op8) {
    // Works in three steps: single pixels up to a multiple of 8, whole words, then the remaining
    // pixels. The span 5 to 20 does 5-7 singly, 8-15 as one word and 16-19 singly. x1 must not be
    // negative and x2 must lie within the row; the caller clamps both.
    i32 x = x1;
    while (x < x2 && (x & 7) != 0) {
        if (mask & (0x80 >> (x & 7))) row[x] = op8.Apply(pattern[x & 7], row[x]);
        ++x;
    }
    // The loop above may also have stopped because it reached x2, but then this test fails.
    // Inside, x is therefore aligned and the pattern can be loaded without rotation.
    if (x + 8 <= x2) {
        const u64 p = Load64(pattern);  // x is a multiple of 8 here
        // One mask bit per pixel becomes one full byte per pixel, so the store below can mix old
        // and new pixels without a branch; bytes under a clear bit are written back unchanged.
        const u64 m = kExpand[mask];
        for (; x + 8 <= x2; x += 8) {
            const u64 d = Load64(row + x);
            Store64(row + x, (d & ~m) | (op64.Apply(p, d) & m));
        }
    }
    for (; x < x2; ++x)
        if (mask & (0x80 >> (x & 7))) row[x] = op8.Apply(pattern[x & 7], row[x]);
}

}  // namespace

// Cutting at the left or top advances the source start by the same amount, so the remaining pixels
// keep their partners: DestX = -3, SrcX = 0, xExt = 10 become 0, 3 and 7. The right and bottom
// only shorten the extents. False means nothing is left; the arguments have been changed even
// then.
bool ClipBlitToDest(i32 width, i32 height, i32& DestX, i32& DestY, i32& SrcX, i32& SrcY, i32& xExt, i32& yExt) {
    if (DestX < 0) {
        xExt += DestX;
        SrcX -= DestX;
        DestX = 0;
    }
    if (DestY < 0) {
        yExt += DestY;
        SrcY -= DestY;
        DestY = 0;
    }
    xExt = std::min<i32>(xExt, width - DestX);
    yExt = std::min<i32>(yExt, height - DestY);
    return xExt > 0 && yExt > 0;
}

// Copies the header only. The result refers to the same pixel memory, so drawing through it
// changes the platform's bitmap.
BandBitmap BandOf(const win::BITMAP& bm) {
    BandBitmap b{};
    b.bmType = bm.bmType;
    b.bmWidth = bm.bmWidth;
    b.bmHeight = bm.bmHeight;
    b.bmWidthBytes = bm.bmWidthBytes;
    b.bmPlanes = bm.bmPlanes;
    b.bmBitsPixel = bm.bmBitsPixel;
    b.bmBits = bm.bmBits;
    b.bmWidthPlanes = bm.bmWidthPlanes;
    b.bmlpPDevice = bm.bmlpPDevice;
    b.bmSegmentIndex = bm.bmSegmentIndex;
    b.bmScanSegment = bm.bmScanSegment;
    b.bmFillBytes = bm.bmFillBytes;
    return b;
}

bool IsDrawable(const BandBitmap& bm) {
    if (!bm.bmBits || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidthBytes <= 0 || bm.bmPlanes == 0) return false;
    if (bm.bmSegmentIndex != 0 && bm.bmScanSegment == 0) return false;
    const i32 bitsPerRow = static_cast<i32>(bm.bmWidthBytes) * 8;
    // One plane's row must hold the full width: 100 one-bit pixels fit in 13 bytes (104 bits) but
    // not in 12 (96). A pixel depth of 0 is counted as 1.
    return static_cast<i32>(bm.bmWidth) * std::max<i32>(bm.bmBitsPixel, 1) <= bitsPerRow;
}

BYTE Rop2Byte(int index, BYTE p, BYTE d) { return Rop2Masks<BYTE>(index & 15).Apply(p, d); }

bool CheckStackRoom(WORD bytes) { return layer::StackBytesFree() >= bytes; }

// A null out asks for the size to allocate, and that is answered before in is looked at. A
// negative style, a request to delete, succeeds with nothing to do, since realized pens and
// brushes are written wholly into the caller's buffer.
INT16 RealizeBandObject(const void* dev, INT16 style, const void* in, void* out, DWORD origin) {
    (void)dev;  // the band and memory bitmaps realize alike
    if (style < 0) return 1;
    if (style == win::OBJ_PEN) {
        if (!out) return kBandPenSize;
        if (!in) return 0;
        RealizePen(*static_cast<const win::LOGPEN*>(in), *static_cast<BandPen*>(out));
        return 1;
    }
    if (style == win::OBJ_BRUSH) {
        if (!out) return kBandBrushSize;
        if (!in) return 0;
        return RealizeBrush(*static_cast<const win::LOGBRUSHBLOCK*>(in), *static_cast<BandBrush*>(out), origin);
    }
    return 0;
}

// Rewrites planes 0 to 2 in place and leaves plane 3 and the kind alone. Since plane 3 is what it
// reads, the same brush can be coloured again on a later call with other text and background
// colours.
void ColorBandBrush(BandBrush& brush, const DRAWMODE* dm) {
    if (!dm) return;
    const WORD kind = BrushKind(brush);
    if (kind != kKindPatternMono && kind != kKindPatternBytes) return;
    for (int r = 0; r < 8; ++r) {
        // For the byte kind, this first grey byte of the row supplies all eight pixels as bits:
        // 0xA0 makes columns 0 and 2 background and the others text colour.
        const BYTE firstGrey = brush.abPlanes[3][r][0];
        for (int c = 0; c < 8; ++c) {
            const bool back = kind == kKindPatternMono ? brush.abPlanes[3][r][c] == 0xFF
                                                       : (firstGrey & (0x80 >> c)) != 0;
            const DWORD color = back ? dm->bkColor : dm->TextColor;
            for (int k = 0; k < 3; ++k) brush.abPlanes[k][r][c] = ColorByte(color, k);
        }
    }
}

// points[0].y is the row; every later point is one span, with its start in x and its exclusive end
// in y. A brush takes precedence over a pen. The result is 0 for a request that is refused and 1
// otherwise, including when nothing falls inside the bitmap.
INT16 BandOutputScanlines(const BandBitmap& dest, INT16 style, std::int32_t count, const GPOINT* points,
                          const BandPen* pen, BandBrush* brush, const DRAWMODE* dm, const GRECT* clip) {
    (void)clip;  // GDI clipped the spans; the bitmap bounds are enforced below
    if (style != win::OS_SCANLINES || !IsColorBitmap(dest) || !IsDrawable(dest)) return 0;
    if (!CheckStackRoom(66)) return 0;
    // Rop2 codes count from 1 while the truth table counts from 0: R2_COPYPEN is 13 and gives
    // index 12. The mask keeps any other value within the 16 operations.
    const int index = ((dm ? dm->Rop2 : win::R2_COPYPEN) - 1) & 15;

    BYTE uniform[3][8];
    bool transparentHatch = false;
    if (brush) {
        const WORD kind = BrushKind(*brush);
        if (kind == kKindHollow) return 1;
        if ((kind & 0xFF) > 3) return 0;
        ColorBandBrush(*brush, dm);
        // Without a DRAWMODE the hatch is painted opaque, background included.
        transparentHatch = kind == kKindHatched && dm && dm->bkMode == win::TRANSPARENT;
    } else if (pen) {
        if (pen->wStyle == win::PS_NULL) return 0;
        // Eight equal bytes make a flat colour look like a pattern row, so FillSpan needs no
        // separate case for pens.
        for (int k = 0; k < 3; ++k) std::memset(uniform[k], ColorByte(pen->dwPhysColor, k), 8);
    } else {
        // Neither brush nor pen (BLACKNESS or WHITENESS turned into a row
        // fill): the operations that do not read the pattern still paint.
        if (index != 0 && index != 5 && index != 10 && index != 15) return 1;
        // The value is irrelevant: in indexes 0, 5, 10 and 15 the two bits for P = 0 equal the two
        // for P = 1. Index 5 (binary 0101), for example, inverts D whatever P is.
        for (int k = 0; k < 3; ++k) std::memset(uniform[k], 0, 8);
    }
    // The first point carries only the row, so fewer than two points means no spans.
    if (!points || count < 2) return 1;
    const i32 y = points[0].y;
    if (y < 0 || y >= dest.bmHeight) return 1;

    const Rop2Masks<u64> op64(index);
    const Rop2Masks<BYTE> op8(index);
    const BYTE mask = transparentHatch ? brush->abMask[y & 7] : 0xFF;
    BYTE* rows[3];
    const BYTE* pattern[3];
    for (int k = 0; k < 3; ++k) {
        rows[k] = BandRowPtr(dest, k, y);
        pattern[k] = brush ? brush->abPlanes[k][y & 7] : uniform[k];
    }
    for (i32 i = 1; i < count; ++i) {
        // FillSpan does no bounds checks of its own. On a bitmap 10 wide, the span -4 to 12 is cut
        // to 0 to 10.
        const i32 x1 = std::max<i32>(points[i].x, 0);
        const i32 x2 = std::min<i32>(points[i].y, dest.bmWidth);
        if (x2 <= x1) continue;
        for (int k = 0; k < 3; ++k) FillSpan(rows[k], x1, x2, pattern[k], mask, op64, op8);
    }
    return 1;
}

INT16 BandBitBlt(const BandBitmap& dest, std::int32_t DestX, std::int32_t DestY, const BandBitmap* src,
                 std::int32_t SrcX, std::int32_t SrcY, std::int32_t xExt, std::int32_t yExt, DWORD Rop3,
                 BandBrush* brush, const DRAWMODE* dm) {
    if (!IsColorBitmap(dest) || !IsDrawable(dest)) return 0;
    if (!CheckStackRoom(112)) return 0;
    // Must come before the rows are drawn, because mono and byte patterns get their colours for
    // this DRAWMODE only here.
    if (brush) ColorBandBrush(*brush, dm);
    const BYTE index = win::rop3_index(Rop3);
    const bool useS = win::rop3_uses_source(Rop3);
    const bool useP = win::rop3_uses_pattern(Rop3);
    if (useS && (!src || !IsDrawable(*src))) return 0;
    if (useP && (!brush || BrushKind(*brush) == kKindHollow)) return 0;
    if (useS && !IsColorBitmap(*src) && !IsMonoBitmap(*src)) return 0;

    if (useS) {
        // Source columns left of the bitmap do not exist, so the blit starts later on both sides:
        // SrcX = -2 shortens xExt by 2 and moves DestX right by 2.
        if (SrcX < 0) {
            xExt += SrcX;
            DestX -= SrcX;
            SrcX = 0;
        }
        if (SrcY < 0) {
            yExt += SrcY;
            DestY -= SrcY;
            SrcY = 0;
        }
        xExt = std::min<i32>(xExt, src->bmWidth - SrcX);
        yExt = std::min<i32>(yExt, src->bmHeight - SrcY);
    }
    // Runs after the source clip because that one may have moved DestX or DestY. It cannot undo
    // the source bounds: whatever it adds to SrcX it also takes from xExt, so the right edge in
    // the source never grows. An empty result counts as success.
    if (!ClipBlitToDest(dest.bmWidth, dest.bmHeight, DestX, DestY, SrcX, SrcY, xExt, yExt)) return 1;
    if (!CheckStackRoom(1032)) return 0;

    // Operands resolved once: the source kind and its colours, the order,
    // and whether the source shares the destination's memory.
    const bool monoSrc = useS && IsMonoBitmap(*src);
    const bool sameBits = useS && src->bmBits == dest.bmBits;
    // When the source lies above the destination in the same bitmap, going top down would
    // overwrite rows still to be read. With SrcY = 0, DestY = 2 and yExt = 5, row 4 goes first, to
    // destination row 6.
    const bool bottomUp = useS && SrcY < DestY;
    // A mono source is excluded even for SRCCOPY, since its bits still have to be turned into
    // colours.
    const bool copy = index == 0xCC && useS && !monoSrc;
    const DWORD back = dm ? dm->bkColor : win::kPhysWhite;
    const DWORD fore = dm ? dm->TextColor : win::kPhysBlack;
    const Rop3Masks<u64> op64(index);
    const Rop3Masks<BYTE> op8(index);
    static constexpr BYTE kNoPattern[8] = {};
    // Within one bitmap the row being written may be the row being read, shifted sideways. Working
    // from a copy keeps later words from reading pixels already changed. The plain copy needs
    // none, as memmove handles overlap.
    std::vector<BYTE> rowCopy(sameBits && !copy ? static_cast<std::size_t>(xExt) : 0);

    for (i32 j = 0; j < yExt; ++j) {
        const i32 row = bottomUp ? yExt - 1 - j : j;
        const i32 dy = DestY + row;
        for (int k = 0; k < 3; ++k) {
            BYTE* d = BandRowPtr(dest, k, dy) + DestX;
            if (copy) {
                std::memmove(d, BandRowPtr(*src, k, SrcY + row) + SrcX, static_cast<std::size_t>(xExt));
                continue;
            }
            // Chosen by the destination row, not by the row within the blit, so adjoining blits
            // with one brush continue the same pattern.
            const BYTE* pat = useP ? brush->abPlanes[k][dy & 7] : kNoPattern;
            const u64 p64 = PatternWord(pat, DestX);
            const BYTE* s = nullptr;
            const BYTE* bits = nullptr;
            if (useS && !monoSrc) {
                s = BandRowPtr(*src, k, SrcY + row) + SrcX;
                if (sameBits) {
                    std::memcpy(rowCopy.data(), s, static_cast<std::size_t>(xExt));
                    s = rowCopy.data();
                }
            } else if (monoSrc) {
                bits = BandRowPtr(*src, 0, SrcY + row);
            }
            const BYTE sBack = ColorByte(back, k), sFore = ColorByte(fore, k);
            // Multiplying by 0x0101010101010101 repeats a byte eight times: 0x3C becomes
            // 0x3C3C3C3C3C3C3C3C.
            const u64 back64 = u64{0x0101010101010101} * sBack, fore64 = u64{0x0101010101010101} * sFore;
            i32 x = 0;
            for (; x + 8 <= xExt; x += 8) {
                u64 s64 = 0;
                if (s) {
                    s64 = Load64(s + x);
                } else if (bits) {
                    // Gathers eight source bits that may straddle two bytes. At sx = 3 they are
                    // the low 5 bits of b[0] and the top 3 of b[1]. When sx is a multiple of 8,
                    // b[1] is not read, because it could lie past the end of the row.
                    const i32 sx = SrcX + x;
                    const int shift = sx & 7;
                    const BYTE* b = bits + (sx >> 3);
                    const BYTE eight =
                        shift == 0 ? b[0] : static_cast<BYTE>((b[0] << shift) | (b[1] >> (8 - shift)));
                    const u64 m = kExpand[eight];
                    // Set bits take the background colour and clear bits the text colour; the
                    // single-pixel loop below keeps to the same rule.
                    s64 = (m & back64) | (~m & fore64);
                }
                Store64(d + x, op64.Apply(p64, s64, Load64(d + x)));
            }
            // Finishes the last 0 to 7 pixels. The pattern is indexed by absolute column here,
            // which matches the rotated word used above.
            for (; x < xExt; ++x) {
                BYTE sv = 0;
                if (s) {
                    sv = s[x];
                } else if (bits) {
                    const i32 sx = SrcX + x;
                    sv = (bits[sx >> 3] & (0x80 >> (sx & 7))) ? sBack : sFore;
                }
                d[x] = op8.Apply(pat[(DestX + x) & 7], sv, d[x]);
            }
        }
    }
    return 1;
}

// Without a DRAWMODE this reads the pixel; with one it combines color into it through Rop2 and
// returns 0. A point outside the bitmap gives kPixelFailed when reading and 1 when writing.
DWORD BandPixel(const BandBitmap& dest, std::int32_t x, std::int32_t y, DWORD color, const DRAWMODE* dm) {
    if (!CheckStackRoom(6)) return kPixelFailed;
    if (!IsColorBitmap(dest) || !IsDrawable(dest) || x < 0 || y < 0 || x >= dest.bmWidth || y >= dest.bmHeight)
        return dm ? 1 : kPixelFailed;
    if (!dm) {
        DWORD c = 0;
        // Plane 0 goes into the low byte, the reverse of ColorByte: plane values 0x11, 0x22, 0x33
        // return 0x00332211.
        for (int k = 0; k < 3; ++k) c |= DWORD{BandRowPtr(dest, k, y)[x]} << (8 * k);
        return c;
    }
    const int index = (dm->Rop2 - 1) & 15;
    for (int k = 0; k < 3; ++k) {
        BYTE* p = BandRowPtr(dest, k, y) + x;
        *p = Rop2Byte(index, ColorByte(color, k), *p);
    }
    return 0;
}

INT16 BandScanLR(const BandBitmap& dest, std::int32_t x, std::int32_t y, DWORD color, INT16 style) {
    if (!IsColorBitmap(dest) || !IsDrawable(dest) || x < 0 || y < 0 || y >= dest.bmHeight || x >= dest.bmWidth)
        return kScanOutside;
    const BYTE* rows[3] = {BandRowPtr(dest, 0, y), BandRowPtr(dest, 1, y), BandRowPtr(dest, 2, y)};
    // Bit 0 of style chooses between stopping at the first pixel of the given colour and stopping
    // at the first that differs; bit 1 chooses a scan to the left. The start pixel itself is
    // tested too.
    const bool wantEqual = (style & 1) != 0;
    auto hit = [&](i32 i) {
        const bool equal =
            rows[0][i] == ColorByte(color, 0) && rows[1][i] == ColorByte(color, 1) && rows[2][i] == ColorByte(color, 2);
        return equal == wantEqual;
    };
    if (style & 2) {
        for (i32 i = x; i >= 0; --i)
            if (hit(i)) return static_cast<INT16>(i);
        return kScanNone;
    }
    // A right scan runs to the end of the row's bytes; what it finds in the
    // row's padding is no pixel.
    for (i32 i = x; i < dest.bmWidthBytes; ++i)
        if (hit(i)) return i >= dest.bmWidth ? kScanNone : static_cast<INT16>(i);
    return kScanNone;
}

}  // namespace morvexa
