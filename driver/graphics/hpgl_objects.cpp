// What the vector output reads of the driver's physical pens and brushes.
//
// PENDING: the physical pen and brush records belong to REALIZEOBJECT
// (driver/graphics/physobj.h, being built beside this). Until that header
// is in the tree the two readers take the records by their fixed layout,
// which physobj.h pins with static_asserts:
//   PhysicalPen   (25 bytes): band pen 0-6, the logical pen as given 7-22
//                 (LOGPEN 10 bytes, then the Windows 95 join byte at 17)
//   PhysicalBrush (324 bytes): band brush 0-265 (plane values [4][8][8],
//                 mask, kind), dither 266-297, pattern rows 298-305, solid
//                 flag 306, the logical brush 308-323 (LOGBRUSH 12 bytes)
// Once physobj.h lands these offsets become its members.
#include <cstring>

#include "driver/graphics/hpgl.h"

namespace morvexa {

namespace {

constexpr std::size_t kPenLogPen = 7;
constexpr std::size_t kPenJoin = 17;
constexpr std::size_t kBrushPlanes = 0;
constexpr std::size_t kBrushRows = 298;
constexpr std::size_t kBrushLogBrush = 308;

}  // namespace

bool PenOf(const void* physPen, HpglPen& out) {
    out = HpglPen{};
    if (physPen == nullptr) return false;
    const auto* b = static_cast<const BYTE*>(physPen);
    win::LOGPEN lp;
    std::memcpy(&lp, b + kPenLogPen, sizeof lp);
    out.style = lp.lopnStyle <= win::PS_NULL ? lp.lopnStyle : win::PS_SOLID;
    out.width = lp.lopnWidth.x < 0 ? static_cast<std::int16_t>(-lp.lopnWidth.x) : lp.lopnWidth.x;
    out.color = lp.lopnColor & 0x00FFFFFF;
    out.join = b[kPenJoin];
    return true;
}

bool BrushOf(const void* physBrush, HpglBrush& out) {
    out = HpglBrush{};
    if (physBrush == nullptr) return false;
    const auto* b = static_cast<const BYTE*>(physBrush);
    win::LOGBRUSH lb;
    std::memcpy(&lb, b + kBrushLogBrush, sizeof lb);
    out.style = lb.lbStyle <= win::BS_PATTERN ? lb.lbStyle : win::BS_SOLID;
    out.color = lb.lbColor;
    out.hatch = lb.lbHatch;
    out.bkColor = lb.lbBkColor & 0x00FFFFFF;
    std::memcpy(out.rows, b + kBrushRows, sizeof out.rows);
    std::memcpy(out.planes, b + kBrushPlanes, sizeof out.planes);
    return true;
}

}  // namespace morvexa
