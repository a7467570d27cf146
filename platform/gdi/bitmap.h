// GDI's memory bitmaps: the header layouts (small and huge) and their memory.
//
// A bitmap whose planes x bmWidthBytes x height fits in 64 KB is planar:
// plane k at bmBits + k x bmWidthPlanes. A larger one keeps the layout of the
// 16-bit segments: whole scan lines per 64 KB segment, the plane rows of one
// scan line side by side, fill bytes at each segment's end (never written).
// bitmap_row() in gdidefs.h is the one function that finds a row.
#pragma once

#include "platform/gdi/gdidefs.h"

namespace win::gdi {

// Bytes of one plane row: 3 x 8 rounds to even, 1-bit to whole words.
INT32 bitmap_width_bytes(int width, int planes, int bitsPixel);

// Fills the header's layout fields for width x height (bmBits, bmlpPDevice and
// bmType untouched). False for formats other than 1 x 1 and 3 x 8, for sizes
// out of range, and when one scan line does not fit in a segment.
bool layout_bitmap(BITMAP& bm, int width, int height, int planes, int bitsPixel);

// Bytes a laid-out bitmap's memory spans.
DWORD bitmap_bytes(const BITMAP& bm);

// A bitmap with its own memory (a global block, locked for its lifetime).
struct OwnedBitmap {
    BITMAP bm{};
    HGLOBAL hBits = 0;
};
// Lays out and allocates (zero-filled: black for 1-bit, full ink for 3 x 8).
bool alloc_bitmap(OwnedBitmap& out, int width, int height, int planes, int bitsPixel, void* pdevice);
void free_bitmap(OwnedBitmap& b);

}  // namespace win::gdi
