// The band renderer: everything GDI cannot draw itself into the driver's own
// bitmap format, 3 planes of 8 bits (plane 0 device red, 1 green, 2 blue; 255
// is no ink). That is the colour band and every memory bitmap an application
// makes compatible with the printer.
//
// Layouts (the platform BITMAP header): a small bitmap keeps its planes one
// after another; a huge one (over 64 KB) keeps whole scan lines per 64 KB
// segment with the three plane rows of one scan line side by side. Rows are
// found only through BandRowPtr (bandgeom.h).
//
// Every routine clips to the bitmap: GDI clips to the band, but the band
// origin is subtracted from 16-bit coordinates, and memory bitmaps are sized
// by the application, so nothing here trusts a coordinate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/bandgeom.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

using win::BOOL16;
using win::DRAWMODE;
using win::INT16;
using win::GPOINT;
using win::GRECT;

#pragma pack(push, 1)
// The renderer's pen: the first 7 bytes of PhysicalPen.
struct BandPen {
    DWORD dwPhysColor;  // bytes 0-2 the plane values
    WORD wStyle;        // 0..5 after realization
    BYTE bStyleMask;    // dash mask: FFh, EEh, AAh, 9Ch, EAh, 00h
};
static_assert(sizeof(BandPen) == 7);

// The renderer's brush: the first 266 bytes of PhysicalBrush.
struct BandBrush {
    BYTE abPlanes[4][8][8];  // planes 0-2 colour values, plane 3 grey; [plane][row][column]
    BYTE abMask[8];          // bit 7 first; 1 marks a foreground pixel
    WORD wKind;
};
static_assert(sizeof(BandBrush) == 266);
static_assert(offsetof(BandBrush, abMask) == 256 && offsetof(BandBrush, wKind) == 264);
#pragma pack(pop)

// BandBrush.wKind values. REALIZEOBJECT adds kKindGreyBit to a brush whose
// colour bytes are equal; every kind test masks it off (BrushKind).
constexpr WORD kKindSolid = 0x0000;
constexpr WORD kKindHollow = 0x0001;
constexpr WORD kKindHatched = 0x0002;
constexpr WORD kKindPattern = 0x0003;       // from a 3-plane 8-bit bitmap
constexpr WORD kKindPatternMono = 0x8003;   // from a 1-bit bitmap (3 x 1 too): coloured at draw time
constexpr WORD kKindPatternBytes = 0xC003;  // from a 1-plane 8-bit bitmap: coloured at draw time
constexpr WORD kKindPm5 = 0x5A00;           // painted through GDI's brush (Pm5PdevicePattern)
constexpr WORD kKindGreyBit = 0x0100;

constexpr WORD BrushKind(const BandBrush& b) { return static_cast<WORD>(b.wKind & ~kKindGreyBit); }

// Sizes RealizeBandObject reports.
constexpr INT16 kBandPenSize = sizeof(BandPen);
constexpr INT16 kBandBrushSize = sizeof(BandBrush);

// The PIXEL / BandPixel failure value.
constexpr DWORD kPixelFailed = 0x80000000u;
// BandScanLR results.
constexpr INT16 kScanOutside = static_cast<INT16>(0x8000);
constexpr INT16 kScanNone = static_cast<INT16>(0xFFFF);

// A copy of a platform BITMAP header in the band's form (the two records
// have one layout; the copy keeps the renderer on one row-address function).
BandBitmap BandOf(const win::BITMAP& bm);
inline bool IsColorBitmap(const BandBitmap& bm) { return bm.bmPlanes == 3 && bm.bmBitsPixel == 8; }
inline bool IsMonoBitmap(const BandBitmap& bm) { return bm.bmPlanes == 1 && bm.bmBitsPixel == 1; }
// A bitmap the renderer may address: bits, positive size, and a huge layout
// that names its rows per segment.
bool IsDrawable(const BandBitmap& bm);

// RealizeBandObject (dev, style, in, out, origin): style 1 pen (in: LOGPEN),
// 2 brush (in: LOGBRUSHBLOCK); a negative style 1; a font or any other style
// 0. Without `out` the size: 7, 266, 0. Else fills `out`: 1, or 0 for a
// pattern brush without a readable bitmap. origin: x low word, y high word.
INT16 RealizeBandObject(const void* dev, INT16 style, const void* in, void* out, DWORD origin);

// Colours a pattern brush from the draw mode (kinds 8003h and C003h; writes
// into the brush). The blit and the scanline fill do it first.
void ColorBandBrush(BandBrush& brush, const DRAWMODE* dm);

// Clips a blit to the destination's width and height in 32 bits, moving the
// source origin with the destination; false when nothing is left to draw.
bool ClipBlitToDest(std::int32_t width, std::int32_t height, std::int32_t& DestX, std::int32_t& DestY,
                    std::int32_t& SrcX, std::int32_t& SrcY, std::int32_t& xExt, std::int32_t& yExt);

// BitBlt with every ternary operation onto a 3-plane 8-bit destination from
// a 3-plane 8-bit or 1-bit source (or none): 1, or 0 when it cannot draw.
INT16 BandBitBlt(const BandBitmap& dest, std::int32_t DestX, std::int32_t DestY, const BandBitmap* src,
                 std::int32_t SrcX, std::int32_t SrcY, std::int32_t xExt, std::int32_t yExt, DWORD Rop3,
                 BandBrush* brush, const DRAWMODE* dm);

// OS_SCANLINES fill with the 16 binary operations: 1, or 0.
INT16 BandOutputScanlines(const BandBitmap& dest, INT16 style, std::int32_t count, const GPOINT* points,
                          const BandPen* pen, BandBrush* brush, const DRAWMODE* dm, const GRECT* clip);

// Without a draw mode: the pixel's PhysColor (byte 3 0); with one: writes it
// by the draw mode's Rop2 and returns 0. Outside the bitmap: 1 for a write,
// 80000000h for a read. Stack failure 80000000h.
DWORD BandPixel(const BandBitmap& dest, std::int32_t x, std::int32_t y, DWORD color, const DRAWMODE* dm);

// style bit 0: look for `color` (else for the first other pixel); bit 1:
// scan left. The x found, FFFFh none, 8000h for a start outside.
INT16 BandScanLR(const BandBitmap& dest, std::int32_t x, std::int32_t y, DWORD color, INT16 style);

// The grey of the text engine and COLORINFO: (5 R + 9 G + 2 B) >> 4.
constexpr BYTE RgbToGrey16(BYTE r, BYTE g, BYTE b) { return static_cast<BYTE>((5 * r + 9 * g + 2 * b) >> 4); }

// Reserves `bytes` of the task's stack for a work area: false when the
// stack has no room left above its limit (the caller then draws nothing).
bool CheckStackRoom(WORD bytes);

// The 16 binary operations on plane bytes (index Rop2 - 1).
BYTE Rop2Byte(int index, BYTE p, BYTE d);

}  // namespace morvexa
