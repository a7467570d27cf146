// The driver's physical pens and brushes (what REALIZEOBJECT builds): the band
// renderer's part first, then what the entry points need beside it, then
// GDI's own realization of the same object, which GDI's drawing functions
// use for every bitmap that is not of the driver's format (the mono band).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/graphics/band_render.h"

namespace morvexa {

#pragma pack(push, 1)
// PhysicalPen: BandPen, the logical pen as the application gave it (LOGPEN
// with the colour's top byte cleared and the two words after it; the join
// byte is at offset 17), two spare bytes, then GDI's pen.
struct PhysicalPen {
    BandPen band;
    BYTE abLogPen[16];
    BYTE abSpare[2];
};
static_assert(sizeof(PhysicalPen) == 25 && offsetof(PhysicalPen, abLogPen) == 7);
constexpr std::size_t kPenJoinOffset = 17;

// PhysicalBrush: BandBrush, the 16 x 16 mono dither, the first byte of the
// first 8 rows of a pattern brush's bitmap, the solid flag and the logical
// brush (16 bytes), then GDI's brush.
struct PhysicalBrush {
    BandBrush band;
    BYTE abDither[32];
    BYTE abPatternRows[8];
    WORD fSolid;
    BYTE abLogBrush[16];  // LOGBRUSH (12 bytes) and 4 zero bytes
};
static_assert(sizeof(PhysicalBrush) == 324);
static_assert(offsetof(PhysicalBrush, abDither) == 266 && offsetof(PhysicalBrush, abPatternRows) == 298 &&
              offsetof(PhysicalBrush, fSolid) == 306 && offsetof(PhysicalBrush, abLogBrush) == 308);
#pragma pack(pop)

constexpr std::size_t kGdiPenOffset = sizeof(PhysicalPen);      // 25
constexpr std::size_t kGdiBrushOffset = sizeof(PhysicalBrush);  // 324

inline void* GdiPenPart(void* pen) { return pen ? static_cast<BYTE*>(pen) + kGdiPenOffset : nullptr; }
inline void* GdiBrushPart(void* brush) { return brush ? static_cast<BYTE*>(brush) + kGdiBrushOffset : nullptr; }

// The logical brush style kept in the copy.
WORD StoredBrushStyle(const PhysicalBrush& b);

// REALIZEOBJECT: with a null physical object the size GDI allocates, else
// non-zero on success. Styles 1 pen, 2 brush, 3 font, negative: delete.
DWORD REALIZEOBJECT(void* lpDestDev, INT16 style, void* lpLogObj, void* lpPhysObj, void* lpXformOrOrigin);

// The brush's 16 x 16 one-bit grey dither for `grey` on `dev`.
void BuildBrushDither(const void* dev, int grey, BYTE out[32]);

// grey + contrast, spread from 128 by the brightness, clamped to 0..255.
int AdjustGrey(int grey);

}  // namespace morvexa
