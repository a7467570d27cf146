// GDI's drawing into 1-bit bitmaps: the DM functions drivers fall back on for
// every surface that is not of their own format (the mono band above all).
#include "platform/gdi/dm.h"

#include "platform/gdi/scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace win {
namespace gdi {

namespace {

// Holds each value from 0 to 63 once, so a strict "less than level" test turns on exactly `level`
// of the 64 pixels.
constexpr BYTE kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Masking k with 7 also handles negative origins: -1 becomes 7, which is a rotation left by one.
BYTE ror8(BYTE v, int k) {
    k &= 7;
    return k == 0 ? v : static_cast<BYTE>((v >> k) | (v << (8 - k)));
}

// Answers are whole bytes of ones or zeros, so callers can use one as eight equal pixels or as a
// bit mask.
BYTE mono_of_logical(COLORREF c) { return luminance(c) >= 128 ? 0xFF : 0x00; }
BYTE mono_of_phys(PHYSCOLOR c) { return phys_is_white(c) ? 0xFF : 0x00; }

// Drivers embed GDI's objects at any offset of their own (a pen after 25
// bytes), so they are read by copy, never through a typed pointer.
template <class T>
bool load(const void* p, T& out) {
    if (!p) return false;
    std::memcpy(&out, p, sizeof out);
    return true;
}

// Gatekeeper of the drawing entry points. Null means the target is not a 1-bit memory bitmap with
// bits, and each caller turns that into a return of 0. The first word is tested before the block
// is treated as a BITMAP, because a device block has another layout.
BITMAP* mono_dest(void* dev) {
    if (!is_memory_bitmap(dev)) return nullptr;
    auto* bm = static_cast<BITMAP*>(dev);
    if (!bm->bmBits || !is_mono_bitmap(bm)) return nullptr;
    return bm;
}

// Writes `value` through the mask into bytes [x0, x1) pixels of a 1-bit row,
// combining with the old pixels by a binary raster operation.
void rop2_span(BYTE* row, int x0, int x1, INT16 rop2, BYTE pen, BYTE writeMask) {
    // Clipping can hand over empty or reversed spans; they must stop here, before x1 - 1 is used
    // to find the last byte.
    if (x1 <= x0) return;
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    for (int b = b0; b <= b1; ++b) {
        BYTE m = writeMask;
        // The edge masks keep neighbouring pixels intact. For x0 = 3 and x1 = 13, byte 0 gets 1Fh
        // (pixels 3 to 7) and byte 1 gets F8h (pixels 8 to 12). A span within one byte takes both
        // masks.
        if (b == b0) m &= static_cast<BYTE>(0xFF >> (x0 & 7));
        if (b == b1) m &= static_cast<BYTE>(0xFF << (7 - ((x1 - 1) & 7)));
        const BYTE d = row[b];
        // The operation is worked out for all eight pixels, then only the masked bits are taken
        // from it.
        const BYTE n = rop2_apply(rop2, pen, d);
        row[b] = static_cast<BYTE>((d & ~m) | (n & m));
    }
}

// Ternary operation on bytes by its minterms.
struct Rop3Terms {
    BYTE index;
    // Bit `sel` of the index says whether the result is 1 for that combination of inputs, with P
    // worth 4, S worth 2 and D worth 1. Index CCh has bits 2, 3, 6 and 7 set, just those with S =
    // 1, so the result is the source.
    BYTE apply(BYTE p, BYTE s, BYTE d) const {
        BYTE out = 0;
        for (int sel = 0; sel < 8; ++sel) {
            if (!((index >> sel) & 1)) continue;
            out |= static_cast<BYTE>(((sel & 4) ? p : ~p) & ((sel & 2) ? s : ~s) & ((sel & 1) ? d : ~d));
        }
        return out;
    }
};

}  // namespace

void dither_rows(int grey, BYTE rows[8]) {
    // Adding 127 rounds to nearest: grey 0 gives level 0 (all black), 128 gives 32 (half the
    // pixels) and 255 gives 64 (all white).
    const int level = (std::clamp(grey, 0, 255) * 64 + 127) / 255;  // 0..64
    for (int y = 0; y < 8; ++y) {
        BYTE r = 0;
        for (int x = 0; x < 8; ++x)
            if (kBayer8[y][x] < level) r |= static_cast<BYTE>(0x80 >> x);
        rows[y] = r;
    }
}

void rotate_pattern(const BYTE in[8], GPOINT origin, BYTE out[8]) {
    // With origin (3, 2), input row 0 lands in output row 2 and its leftmost bit 80h moves to 10h.
    // Both directions wrap modulo 8, so the pattern still tiles.
    for (int r = 0; r < 8; ++r) out[(r + origin.y) & 7] = ror8(in[r], origin.x);
}

bool color_pixel_white(const BITMAP& bm, int x, int y) {
    // The weights add up to 16, so the shift by 4 brings the sum back to 0..255. Full green alone
    // gives 143 and counts as white; full red alone gives 79 and counts as black. x and y must
    // already be inside the bitmap.
    const int r = bitmap_row(bm, 0, y)[x], g = bitmap_row(bm, 1, y)[x], b = bitmap_row(bm, 2, y)[x];
    return ((5 * r + 9 * g + 2 * b) >> 4) >= 128;
}

BYTE brush_row(const DmBrush& brush, const DRAWMODE* dm, int y, BYTE* mask) {
    // The pattern was rotated to its origin at realization, so the destination row alone picks the
    // byte.
    BYTE p = brush.pattern[y & 7];
    // One bits take the background colour and zero bits the text colour. Without a draw mode these
    // default to white and black, which leaves the pattern as it is.
    if (brush.flags & kDmBrushDrawTimeColor) {
        const BYTE bk = dm ? mono_of_phys(dm->bkColor) : 0xFF;
        const BYTE tx = dm ? mono_of_phys(dm->TextColor) : 0x00;
        p = static_cast<BYTE>((p & bk) | (~p & tx));
    }
    if (mask) {
        *mask = 0xFF;
        // Only a transparent hatch narrows the mask; the gaps between its lines then keep the
        // destination's pixels.
        if ((brush.flags & kDmBrushHatched) && dm && dm->bkMode == TRANSPARENT) *mask = brush.mask[y & 7];
    }
    return p;
}

}  // namespace gdi

using gdi::DmBrush;
using gdi::DmPen;

// Returns 0 when the destination, source or brush cannot be used, and 1 both after drawing and
// when nothing is left to draw. Source rows are first shifted into the destination's byte
// alignment, so the final loop can combine pattern, source and destination a byte at a time.
INT16 DMBITBLT(void* lpDestDev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
               INT16 yExt, DWORD Rop3, void* lpPBrush, DRAWMODE* lpDrawMode) {
    BITMAP* d = gdi::mono_dest(lpDestDev);
    if (!d) return 0;
    const bool needS = rop3_uses_source(Rop3), needP = rop3_uses_pattern(Rop3);
    const BITMAP* s = nullptr;
    if (needS) {
        if (!gdi::is_memory_bitmap(lpSrcDev)) return 0;  // no source, or a device
        s = static_cast<const BITMAP*>(lpSrcDev);
        if (!s->bmBits || !(gdi::is_mono_bitmap(s) || gdi::is_color_bitmap(s))) return 0;
    }
    DmBrush brushCopy{};
    const DmBrush* brush = gdi::load(lpPBrush, brushCopy) ? &brushCopy : nullptr;
    if (needP && !brush) return 0;
    // A hollow brush has no pattern to offer, so the blit succeeds without touching the
    // destination.
    if (needP && (brush->flags & gdi::kDmBrushHollow)) return 1;

    int dx = DestX, dy = DestY, sx = SrcX, sy = SrcY, w = xExt, h = yExt;
    // A start of -5 with extent 20 becomes start 0 and extent 15, and the other bitmap's start
    // moves on by 5. The extent can end up zero or negative.
    auto clipAxis = [](int& a, int& b, int& ext, int limitA) {  // clip a to [0, limitA), moving b alike
        if (a < 0) {
            b -= a;
            ext += a;
            a = 0;
        }
        if (a + ext > limitA) ext = limitA - a;
    };
    clipAxis(dx, sx, w, d->bmWidth);
    clipAxis(dy, sy, h, d->bmHeight);
    if (needS) {
        // The second pass works on the source start the first pass may have moved. It can only
        // push the destination start forward while shortening the extent by the same amount, so
        // the destination stays within its limits.
        clipAxis(sx, dx, w, s->bmWidth);
        clipAxis(sy, dy, h, s->bmHeight);
    }
    // Must come before the byte counts and buffer sizes below, which assume a positive width and
    // height.
    if (w <= 0 || h <= 0) return 1;

    const int b0 = dx >> 3, b1 = (dx + w - 1) >> 3, nbytes = b1 - b0 + 1;
    const int off = sx - dx;  // source pixel of dest pixel x is x + off
    auto sourceRow = [&](int y, BYTE* out) {  // y: dest row
        const int srcY = y - dy + sy;
        if (gdi::is_mono_bitmap(s)) {
            const BYTE* row = bitmap_row(*s, 0, srcY);
            const int rowBytes = static_cast<WORD>(s->bmWidthBytes);
            for (int k = 0; k < nbytes; ++k) {
                const int sp = (b0 + k) * 8 + off;
                // Division rounding down, needed because the first destination byte may begin left
                // of the blit. For sp = -3 this gives byte -1 and shift 5.
                const int sb = sp >= 0 ? sp >> 3 : -((-sp + 7) >> 3);
                const int shift = sp - sb * 8;
                // Bytes beyond either end of the row read as 0. Bits taken from there fall outside
                // the clipped blit and are masked off when written.
                const unsigned hi = (sb >= 0 && sb < rowBytes) ? row[sb] : 0;
                const unsigned lo = (sb + 1 >= 0 && sb + 1 < rowBytes) ? row[sb + 1] : 0;
                // Takes eight pixels out of a 16-bit window. With hi = 1Fh, lo = E0h and shift 3,
                // 1FE0h becomes FF00h and the result is FFh.
                out[k] = static_cast<BYTE>((((hi << 8) | lo) << shift) >> 8);
            }
        } else {
            // A colour source is 1 where its pixel is the background colour.
            const PHYSCOLOR bk = lpDrawMode ? lpDrawMode->bkColor : kPhysWhite;
            const BYTE* p0 = bitmap_row(*s, 0, srcY);
            const BYTE* p1 = bitmap_row(*s, 1, srcY);
            const BYTE* p2 = bitmap_row(*s, 2, srcY);
            // Pixels are only ORed in below, and the buffer may still hold the previous row.
            std::memset(out, 0, static_cast<std::size_t>(nbytes));
            for (int x = dx; x < dx + w; ++x) {
                const int px = x + off;
                if (p0[px] == (bk & 0xFF) && p1[px] == ((bk >> 8) & 0xFF) && p2[px] == ((bk >> 16) & 0xFF))
                    out[(x >> 3) - b0] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
        }
    };

    // A blit of a bitmap onto itself reads an untouched copy of the source.
    std::vector<BYTE> copy;
    // Compares the bits and not the headers, so two BITMAPs sharing one buffer count as the same.
    // All rows are captured before the first write, so overlap in either direction does no harm.
    const bool same = needS && s->bmBits == d->bmBits;
    if (same) {
        copy.resize(static_cast<std::size_t>(nbytes) * static_cast<std::size_t>(h));
        for (int r = 0; r < h; ++r) sourceRow(dy + r, copy.data() + static_cast<std::size_t>(r) * nbytes);
    }
    // Stays zero when the operation has no source, since the loop below still reads a source byte
    // whose value cannot affect the result.
    std::vector<BYTE> srow(static_cast<std::size_t>(nbytes), 0);
    const gdi::Rop3Terms terms{rop3_index(Rop3)};
    // Same edge masks as in rop2_span; a blit that fits in one byte has both applied.
    const BYTE headMask = static_cast<BYTE>(0xFF >> (dx & 7));
    const BYTE tailMask = static_cast<BYTE>(0xFF << (7 - ((dx + w - 1) & 7)));
    for (int r = 0; r < h; ++r) {
        const int y = dy + r;
        const BYTE* sr = srow.data();
        if (same) {
            sr = copy.data() + static_cast<std::size_t>(r) * nbytes;
        } else if (needS) {
            sourceRow(y, srow.data());
        }
        // No mask is requested, so a hatched brush is opaque here even in TRANSPARENT mode.
        const BYTE p = needP ? gdi::brush_row(*brush, lpDrawMode, y, nullptr) : 0;
        BYTE* row = bitmap_row(*d, 0, y) + b0;
        for (int k = 0; k < nbytes; ++k) {
            BYTE m = 0xFF;
            if (k == 0) m &= headMask;
            if (k == nbytes - 1) m &= tailMask;
            const BYTE n = terms.apply(p, sr[k], row[k]);
            row[k] = static_cast<BYTE>((row[k] & ~m) | (n & m));
        }
    }
    return 1;
}

namespace {

// Right and bottom are exclusive. The rectangle may be empty or reversed, which the fill code
// tolerates.
struct Clip {
    int l, t, r, b;
};

Clip clip_of(const BITMAP* bm, const GRECT* clip) {
    Clip c{0, 0, bm->bmWidth, bm->bmHeight};
    if (clip) {
        c.l = std::max<int>(c.l, clip->left);
        c.t = std::max<int>(c.t, clip->top);
        c.r = std::min<int>(c.r, clip->right);
        c.b = std::min<int>(c.b, clip->bottom);
    }
    return c;
}

// Fills the spans of one row with a brush (or a plain colour when brush is null).
void fill_row(BITMAP* bm, int y, const gdi::Row& spans, const Clip& c, const DmBrush* brush, BYTE colour,
              const DRAWMODE* dm) {
    // Rejects the row before its address is computed, so y may lie outside the bitmap.
    if (y < c.t || y >= c.b) return;
    BYTE mask = 0xFF;
    const BYTE p = brush ? gdi::brush_row(*brush, dm, y, &mask) : colour;
    const INT16 rop2 = dm ? dm->Rop2 : R2_COPYPEN;
    BYTE* row = bitmap_row(*bm, 0, y);
    for (const gdi::Span& s : spans) {
        gdi::rop2_span(row, std::max(s.x0, c.l), std::min(s.x1, c.r), rop2, p, mask);
    }
}

void fill_rows(BITMAP* bm, const gdi::Rows& rows, const Clip& c, const DmBrush* brush, BYTE colour,
               const DRAWMODE* dm) {
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        fill_row(bm, rows.y0 + static_cast<int>(i), rows.rows[i], c, brush, colour, dm);
}

}  // namespace

// Returns 1 when handled, 0 on bad input and -1 for styles or pens it declines to draw.
INT16 DMOUTPUT(void* lpDestDev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
               DRAWMODE* lpDrawMode, GRECT* lpClipRect) {
    // Answered before the destination is examined, so these brackets succeed for any device.
    if (style == OS_BEGINNSCAN || style == OS_ENDNSCAN) return 1;
    BITMAP* bm = gdi::mono_dest(lpDestDev);
    if (!bm) return 0;
    DmPen penCopy{};
    DmBrush brushCopy{};
    const DmPen* pen = gdi::load(lpPPen, penCopy) ? &penCopy : nullptr;
    const DmBrush* brush = gdi::load(lpPBrush, brushCopy) ? &brushCopy : nullptr;
    const Clip c = clip_of(bm, lpClipRect);
    switch (style) {
        case OS_SCANLINES: {
            if (!lpPoints || count < 1) return 0;
            if (brush && (brush->flags & gdi::kDmBrushHollow)) return 1;
            if (!brush && (!pen || pen->style == PS_NULL)) return 0;
            gdi::Row spans;
            // The first point only supplies the row, in y. Every later point is a span, with its
            // start in x and its exclusive end in y.
            for (int i = 1; i < count; ++i) spans.push_back(gdi::Span{lpPoints[i].x, lpPoints[i].y});
            fill_row(bm, lpPoints[0].y, spans, c, brush, pen ? gdi::mono_of_phys(pen->color) : 0, lpDrawMode);
            return 1;
        }
        case OS_POLYLINE:
        case OS_RECTANGLE: {
            if (!lpPoints) return 0;
            // Wide and broken pens are declined before any pixel changes, so the caller is not
            // left with a half-drawn figure.
            if (pen && pen->style != PS_NULL && (pen->width > 1 || (pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME)))
                return -1;
            gdi::ScanPen sp;
            sp.style = pen ? pen->style : PS_NULL;
            sp.width = pen ? pen->width : 0;
            const bool fill = style == OS_RECTANGLE && brush && !(brush->flags & gdi::kDmBrushHollow);
            gdi::FigureSpans fig;
            // An empty clip may have its bottom above its top; the max keeps the scan range from
            // running backwards.
            if (!gdi::scan_figure(style, lpPoints, count, sp, fill, gdi::LineAspect{}, c.t, std::max(c.t, c.b), fig))
                return 0;
            // Interior before border, so the pen is combined last wherever the two share a pixel.
            if (fill) fill_rows(bm, fig.interior, c, brush, 0, lpDrawMode);
            if (pen && pen->style != PS_NULL) fill_rows(bm, fig.border, c, nullptr, gdi::mono_of_phys(pen->color), lpDrawMode);
            return 1;
        }
        default:
            return -1;
    }
}

// A null draw mode makes this a read: -1 for a white pixel, 0 for a black one, 8000h outside the
// bitmap. With a draw mode it writes, and a point outside is quietly accepted.
INT16 DMPIXEL(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, DRAWMODE* lpDrawMode) {
    BITMAP* bm = gdi::mono_dest(lpDestDev);
    if (!bm) return 0;
    if (x < 0 || y < 0 || x >= bm->bmWidth || y >= bm->bmHeight) return lpDrawMode ? 1 : static_cast<INT16>(0x8000);
    BYTE* row = bitmap_row(*bm, 0, y);
    if (!lpDrawMode) return mono_get(row, x) ? static_cast<INT16>(-1) : 0;
    gdi::rop2_span(row, x, x + 1, lpDrawMode->Rop2, gdi::mono_of_phys(color), 0xFF);
    return 1;
}

// Style bit 0 set looks for a pixel equal to the colour, clear for one that differs; bit 1 set
// searches left instead of right. The start pixel itself is tested. No match gives -1, and a start
// outside the bitmap gives 8000h.
INT16 DMSCANLR(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, INT16 style) {
    BITMAP* bm = gdi::mono_dest(lpDestDev);
    if (!bm) return 0;
    if (x < 0 || y < 0 || x >= bm->bmWidth || y >= bm->bmHeight) return static_cast<INT16>(0x8000);
    const BYTE* row = bitmap_row(*bm, 0, y);
    const bool white = phys_is_white(color), wantEqual = (style & 1) != 0;
    auto hit = [&](int px) { return (mono_get(row, px) == white) == wantEqual; };
    if (style & 2) {
        for (int px = x; px >= 0; --px)
            if (hit(px)) return static_cast<INT16>(px);
        return -1;
    }
    // The search runs through the row's padding bits, but a hit there is reported as -1, like no
    // hit at all.
    const int end = static_cast<WORD>(bm->bmWidthBytes) * 8;
    for (int px = x; px < end; ++px) {
        if (hit(px)) return px < bm->bmWidth ? static_cast<INT16>(px) : static_cast<INT16>(-1);
    }
    return -1;
}

// Works both ways: with an output pointer it maps a logical colour to physical black or white,
// without one it maps a physical colour back to logical.
DWORD DMCOLORINFO(void*, DWORD colorIn, PHYSCOLOR* lpPColor) {
    if (lpPColor) {
        const PHYSCOLOR p = luminance(colorIn) >= 128 ? kPhysWhite : kPhysBlack;
        *lpPColor = p;
        return p;
    }
    return phys_is_white(colorIn) ? 0x00FFFFFF : 0;
}

DWORD DMREALIZEOBJECT(void* lpDestDev, INT16 style, void* lpLogObj, void* lpPhysObj, void* lpXformOrOrigin) {
    // Must precede the test for negative styles, because deleting a font goes to the font code as
    // well.
    if (style == OBJ_FONT || style == -OBJ_FONT)
        return gdi::realize_gdi_font(lpDestDev, style, lpLogObj, lpPhysObj, lpXformOrOrigin);
    // Deleting a pen or brush needs no work: the object lies wholly in the caller's block.
    if (style < 0) return 1;
    // A null output is a size query, answered before the logical object is looked at, so that may
    // be null too.
    if (!lpPhysObj) {
        switch (style) {
            case OBJ_PEN:
                return sizeof(DmPen);
            case OBJ_BRUSH:
                return sizeof(DmBrush);
            default:
                return 0;
        }
    }
    if (!lpLogObj) return 0;
    if (style == OBJ_PEN) {
        LOGPEN lp;
        std::memcpy(&lp, lpLogObj, sizeof lp);
        DmPen pen{lp.lopnStyle, lp.lopnWidth.x, gdi::mono_of_logical(lp.lopnColor) ? kPhysWhite : kPhysBlack};
        std::memcpy(lpPhysObj, &pen, sizeof pen);
        return 1;
    }
    if (style != OBJ_BRUSH) return 0;
    const auto* block = static_cast<const LOGBRUSHBLOCK*>(lpLogObj);
    LOGBRUSH lb;
    std::memcpy(&lb, &block->brush, sizeof lb);
    DmBrush b{};
    b.style = lb.lbStyle;
    b.origin = brush_origin_of(lpXformOrOrigin);
    b.color = gdi::mono_of_logical(lb.lbColor) ? kPhysWhite : kPhysBlack;
    b.bkColor = gdi::mono_of_logical(lb.lbBkColor) ? kPhysWhite : kPhysBlack;
    BYTE rows[8] = {};
    BYTE mask[8] = {};
    switch (lb.lbStyle) {
        case BS_SOLID:
            gdi::dither_rows(luminance(lb.lbColor), rows);
            break;
        case BS_HOLLOW:
            b.flags |= gdi::kDmBrushHollow;
            break;
        case BS_HATCHED: {
            // Checked before the value is used as a table index.
            if (lb.lbHatch < HS_HORIZONTAL || lb.lbHatch > HS_DIAGCROSS) return 0;
            const BYTE fg = gdi::mono_of_logical(lb.lbColor), bg = gdi::mono_of_logical(lb.lbBkColor);
            for (int r = 0; r < 8; ++r) {
                // The table has zeros on the hatch lines, so it is inverted to give 1 on a line.
                // Line pixels then take the brush colour and the rest its background.
                const BYTE line = static_cast<BYTE>(~kHatchRows[lb.lbHatch][r]);
                rows[r] = static_cast<BYTE>((line & fg) | (~line & bg));
                mask[r] = line;
            }
            b.flags |= gdi::kDmBrushHatched;
            break;
        }
        case BS_PATTERN: {
            const BITMAP* pat = block->lpPattern;
            if (!pat || !pat->bmBits || pat->bmWidth <= 0 || pat->bmHeight <= 0) return 0;
            const bool mono = gdi::is_mono_bitmap(pat);
            if (!mono && !gdi::is_color_bitmap(pat)) return 0;
            for (int r = 0; r < 8; ++r) {
                // Small patterns repeat and large ones give only their top left 8x8 pixels. At a
                // width of 5, columns 5 to 7 repeat columns 0 to 2.
                const int y = r % pat->bmHeight;
                BYTE v = 0;
                for (int x = 0; x < 8; ++x) {
                    const int px = x % pat->bmWidth;
                    const bool white = mono ? mono_get(bitmap_row(*pat, 0, y), px) : gdi::color_pixel_white(*pat, px, y);
                    if (white) v |= static_cast<BYTE>(0x80 >> x);
                }
                rows[r] = v;
            }
            // Mono patterns keep their raw bits, as their colours are only known from the draw
            // mode in brush_row; colour patterns were already reduced to black and white here.
            if (mono) b.flags |= gdi::kDmBrushDrawTimeColor;
            break;
        }
        default:
            return 0;
    }
    // Pattern and mask turn by the same origin, or the transparent hatch mask would no longer
    // match its lines.
    gdi::rotate_pattern(rows, b.origin, b.pattern);
    gdi::rotate_pattern(mask, b.origin, b.mask);
    std::memcpy(lpPhysObj, &b, sizeof b);
    return 1;
}

}  // namespace win
