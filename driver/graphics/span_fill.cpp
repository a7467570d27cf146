// The one-bit span filler (span_fill.h).
//
// The band's 1-bit rows are worked a 16-pixel word at a time, the left byte
// first (so the word is big-endian in memory: a little-endian load would swap
// the pixels). The operation's truth table is folded with the row's pattern
// word into two words once per row: what a white and what a black
// destination pixel become. Equal words mean the result does not depend on
// the destination, and whole words are stored; a uniform pattern reduces the
// operation to black, white, invert or keep, and "keep" draws nothing.
#include "driver/graphics/span_fill.h"

#include <algorithm>

namespace morvexa {

namespace {

using i32 = std::int32_t;

void StoreWord(BYTE* row, i32 w, WORD value, WORD mask) {
    BYTE* p = row + 2 * w;
    const BYTE hiMask = static_cast<BYTE>(mask >> 8), loMask = static_cast<BYTE>(mask);
    // Only bytes with pixels in the span are touched: a row of an odd byte
    // count never has its last word's second byte written.
    if (hiMask) p[0] = static_cast<BYTE>((p[0] & ~hiMask) | ((value >> 8) & hiMask));
    if (loMask) p[1] = static_cast<BYTE>((p[1] & ~loMask) | (value & loMask));
}

WORD LoadWord(const BYTE* row, i32 w, WORD mask) {
    const BYTE* p = row + 2 * w;
    WORD v = 0;
    if (mask >> 8) v = static_cast<WORD>(p[0] << 8);
    if (mask & 0xFF) v = static_cast<WORD>(v | p[1]);
    return v;
}

}  // namespace

INT16 FillScanlineSpans(const BandBitmap& dest, std::int32_t count, const win::GPOINT* points, const BYTE* dither,
                        const win::DRAWMODE* dm) {
    if (!points || count < 2 || !dm) return 1;
    const int index = (dm->Rop2 - 1) & 15;
    if (index == win::R2_NOP - 1) return 1;
    if (dest.bmPlanes != 1 || dest.bmBitsPixel != 1 || !dest.bmBits || dest.bmWidth <= 0 || dest.bmHeight <= 0 ||
        dest.bmWidthBytes <= 0 || static_cast<i32>(dest.bmWidthBytes) * 8 < dest.bmWidth ||
        (dest.bmSegmentIndex != 0 && dest.bmScanSegment == 0))
        return 1;
    const i32 y = points[0].y;
    if (y < 0 || y >= dest.bmHeight) return 1;
    BYTE* row = BandRowPtr(dest, 0, y);

    // R2_BLACK, R2_NOT, R2_NOP and R2_WHITE do not read the pattern.
    const bool readsPattern = !(index == 0 || index == 5 || index == 10 || index == 15);
    WORD pat = 0;
    if (readsPattern && dither) pat = static_cast<WORD>((dither[2 * (y & 15)] << 8) | dither[2 * (y & 15) + 1]);

    auto bitMask = [index](int bit) { return static_cast<WORD>(((index >> bit) & 1) ? 0xFFFF : 0); };
    // new bit = bit (2P + D) of the index
    const WORD onWhite = static_cast<WORD>((~pat & bitMask(1)) | (pat & bitMask(3)));
    const WORD onBlack = static_cast<WORD>((~pat & bitMask(0)) | (pat & bitMask(2)));
    if (onWhite == 0xFFFF && onBlack == 0) return 1;  // reduces to "keep"
    const bool constant = onWhite == onBlack;

    for (i32 i = 1; i < count; ++i) {
        const i32 x1 = std::max<i32>(points[i].x, 0);
        const i32 x2 = std::min<i32>(points[i].y, dest.bmWidth);
        if (x2 <= x1) continue;
        const i32 w1 = x1 >> 4, w2 = (x2 - 1) >> 4;
        const WORD left = static_cast<WORD>(0xFFFF >> (x1 & 15));
        const WORD right = static_cast<WORD>(0xFFFF << (15 - ((x2 - 1) & 15)));
        for (i32 w = w1; w <= w2; ++w) {
            WORD m = 0xFFFF;
            if (w == w1) m &= left;
            if (w == w2) m &= right;
            if (constant) {
                StoreWord(row, w, onWhite, m);
            } else {
                const WORD d = LoadWord(row, w, m);
                StoreWord(row, w, static_cast<WORD>((d & onWhite) | (~d & onBlack)), m);
            }
        }
    }
    return 1;
}

}  // namespace morvexa
