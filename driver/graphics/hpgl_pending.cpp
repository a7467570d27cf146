// PENDING: a weak stand-in for BlitToBand of the graphics entry points (see
// hpgl_pending.h). It copies a source bitmap of the destination's format
// (one plane of 1 bit, or three planes of 8 bits; a one-bit source onto
// three planes as black and white) with SRCCOPY or NOTSRCCOPY, which is what
// the tiles ask of it; anything else draws nothing and answers 0.
#include "driver/graphics/hpgl_pending.h"

#include "driver/core/bandgeom.h"

namespace morvexa {

__attribute__((weak)) win::INT16 BlitToBand(void* dest, std::int32_t DestX, std::int32_t DestY, void* lpSrcDev,
                                            std::int32_t SrcX, std::int32_t SrcY, std::int32_t xExt,
                                            std::int32_t yExt, win::DWORD Rop3, void*, win::DRAWMODE*,
                                            win::INT16) {
    if (dest == nullptr || lpSrcDev == nullptr) return 0;
    if (Rop3 != win::SRCCOPY && Rop3 != win::NOTSRCCOPY) return 0;
    const BandBitmap& d = *static_cast<const BandBitmap*>(dest);
    win::BITMAP sb;
    sb = *static_cast<const win::BITMAP*>(lpSrcDev);
    if (sb.bmType != 0 || sb.bmBits == nullptr || d.bmBits == nullptr) return 0;
    const bool invert = Rop3 == win::NOTSRCCOPY;
    const bool srcMono = sb.bmPlanes == 1 && sb.bmBitsPixel == 1;
    const bool dstMono = d.bmPlanes == 1 && d.bmBitsPixel == 1;
    if (!srcMono && !(sb.bmPlanes == 3 && sb.bmBitsPixel == 8)) return 0;
    if (dstMono && !srcMono) return 0;
    for (std::int32_t y = 0; y < yExt; ++y) {
        const std::int32_t dy = DestY + y, sy = SrcY + y;
        if (dy < 0 || dy >= d.bmHeight || sy < 0 || sy >= sb.bmHeight) continue;
        for (std::int32_t x = 0; x < xExt; ++x) {
            const std::int32_t dx = DestX + x, sx = SrcX + x;
            if (dx < 0 || dx >= d.bmWidth || sx < 0 || sx >= sb.bmWidth) continue;
            if (srcMono) {
                const bool white = win::mono_get(win::bitmap_row(sb, 0, sy), sx) != invert;
                if (dstMono) {
                    win::mono_put(BandRowPtr(d, 0, dy), dx, white);
                } else {
                    for (int k = 0; k < 3; ++k) BandRowPtr(d, k, dy)[dx] = white ? 0xFF : 0x00;
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    const BYTE v = win::bitmap_row(sb, k, sy)[sx];
                    BandRowPtr(d, k, dy)[dx] = invert ? static_cast<BYTE>(~v) : v;
                }
            }
        }
    }
    return 1;
}

}  // namespace morvexa
