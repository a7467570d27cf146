/*
 * Works out how a bitmap's rows lie in memory and gives bitmaps that memory. alloc_bitmap has
 * layout_bitmap fill the header, takes the block's size from bitmap_bytes, then allocates and
 * locks it; free_bitmap undoes both. A bmSegmentIndex or bmScanSegment of 0 marks the small planar
 * layout, and bitmap_bytes goes by that mark, so the layout fields must be filled before it is
 * called.
 */
#include "platform/gdi/bitmap.h"

#include "platform/kernel/memory.h"

namespace win::gdi {

INT32 bitmap_width_bytes(int width, int planes, int bitsPixel) {
    if (planes == 3 && bitsPixel == 8) return ((width + 1) / 2) * 2;
    return ((width + 15) / 16) * 2;
}

bool layout_bitmap(BITMAP& bm, int width, int height, int planes, int bitsPixel) {
    const bool mono = planes == 1 && bitsPixel == 1, colour = planes == 3 && bitsPixel == 8;
    if (!mono && !colour) return false;
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
    const INT32 wb = bitmap_width_bytes(width, planes, bitsPixel);
    const DWORD scan = static_cast<DWORD>(planes) * static_cast<DWORD>(wb);
    if (wb > 0x7FFF || scan > kSegmentSize) return false;  // a scan line must fit in a segment
    bm.bmWidth = static_cast<INT16>(width);
    bm.bmHeight = static_cast<INT16>(height);
    bm.bmWidthBytes = static_cast<INT16>(wb);
    bm.bmPlanes = static_cast<BYTE>(planes);
    bm.bmBitsPixel = static_cast<BYTE>(bitsPixel);
    bm.bmWidthPlanes = static_cast<DWORD>(wb) * static_cast<DWORD>(height);
    const std::uint64_t total = static_cast<std::uint64_t>(scan) * static_cast<std::uint64_t>(height);
    if (total <= kSegmentSize) {
        bm.bmSegmentIndex = 0;
        bm.bmScanSegment = 0;
        bm.bmFillBytes = 0;
        return true;
    }
    // A 3 x 8 bitmap 2400 pixels wide has scan lines of 7200 bytes: 9 fit in 65536, which leaves
    // 736 fill bytes.
    const DWORD perSegment = kSegmentSize / scan;
    bm.bmSegmentIndex = kSelectorIncrement;
    bm.bmScanSegment = static_cast<WORD>(perSegment);
    bm.bmFillBytes = static_cast<WORD>(kSegmentSize - perSegment * scan);
    return bitmap_bytes(bm) <= kGlobalMaxBytes;
}

DWORD bitmap_bytes(const BITMAP& bm) {
    const DWORD scan = static_cast<DWORD>(bm.bmPlanes) * static_cast<WORD>(bm.bmWidthBytes);
    if (bm.bmSegmentIndex == 0 || bm.bmScanSegment == 0) return scan * static_cast<DWORD>(bm.bmHeight);
    const DWORD h = static_cast<DWORD>(bm.bmHeight);
    // For 20 such rows, full = 19 / 9 = 2 and the span is 2 x 65536 + 2 x 7200 = 145472. Dividing
    // h - 1 keeps the fill bytes of the last segment out of the sum.
    const DWORD full = (h - 1) / bm.bmScanSegment;  // segments before the last
    return full * kSegmentSize + (h - full * bm.bmScanSegment) * scan;
}

bool alloc_bitmap(OwnedBitmap& out, int width, int height, int planes, int bitsPixel, void* pdevice) {
    out = OwnedBitmap{};
    if (!layout_bitmap(out.bm, width, height, planes, bitsPixel)) return false;
    out.hBits = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bitmap_bytes(out.bm));
    if (!out.hBits) return false;
    out.bm.bmBits = static_cast<BYTE*>(GlobalLock(out.hBits));
    if (!out.bm.bmBits) {
        GlobalFree(out.hBits);
        out.hBits = 0;
        return false;
    }
    out.bm.bmType = 0;
    // Without a device the header points at itself, so the OwnedBitmap must stay where it is from
    // here on.
    out.bm.bmlpPDevice = pdevice ? pdevice : &out.bm;
    return true;
}

void free_bitmap(OwnedBitmap& b) {
    if (b.hBits) {
        GlobalUnlock(b.hBits);
        GlobalFree(b.hBits);
    }
    b = OwnedBitmap{};
}

}  // namespace win::gdi
