// What the vector output reads of the driver's physical pens and brushes
// (physobj.h): the logical pen and brush as the application gave them, the
// Windows 95 join byte, the pattern rows and the colour pattern's planes.
#include <cstring>

#include "driver/graphics/hpgl.h"
#include "driver/graphics/physobj.h"

namespace morvexa {

bool PenOf(const void* physPen, HpglPen& out) {
    out = HpglPen{};
    if (physPen == nullptr) return false;
    const auto& pp = *static_cast<const PhysicalPen*>(physPen);
    win::LOGPEN lp;
    std::memcpy(&lp, pp.abLogPen, sizeof lp);
    out.style = lp.lopnStyle <= win::PS_NULL ? lp.lopnStyle : win::PS_SOLID;
    out.width = lp.lopnWidth.x < 0 ? static_cast<std::int16_t>(-lp.lopnWidth.x) : lp.lopnWidth.x;
    out.color = lp.lopnColor & 0x00FFFFFF;
    out.join = static_cast<const BYTE*>(physPen)[kPenJoinOffset];
    return true;
}

bool BrushOf(const void* physBrush, HpglBrush& out) {
    out = HpglBrush{};
    if (physBrush == nullptr) return false;
    const auto& pb = *static_cast<const PhysicalBrush*>(physBrush);
    win::LOGBRUSH lb;
    std::memcpy(&lb, pb.abLogBrush, sizeof lb);
    out.style = lb.lbStyle <= win::BS_PATTERN ? lb.lbStyle : win::BS_SOLID;
    out.color = lb.lbColor;
    out.hatch = lb.lbHatch;
    out.bkColor = lb.lbBkColor & 0x00FFFFFF;
    std::memcpy(out.rows, pb.abPatternRows, sizeof out.rows);
    std::memcpy(out.planes, pb.band.abPlanes, sizeof out.planes);
    return true;
}

}  // namespace morvexa
