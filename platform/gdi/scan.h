// GDI's one scan converter: every figure GDI simulates for a driver, and the
// figures DMOUTPUT draws itself, become rows of pixel spans here.
//
// Results depend only on the figure and the absolute row, never on the rows
// asked for, so a figure drawn band by band is the figure drawn whole: no
// seams at band edges, and a dashed line keeps its phase across them.
//
// Pixel rules:
// - box figures cover [left, right) x [top, bottom); the pen's outline runs
//   through the corner pixels (left, top) and (right-1, bottom-1);
// - polygons by pixel centre (vertices on pixel corners), even-odd or winding;
// - ellipses by pixel centre inside the box's ellipse;
// - thin lines by Bresenham, a polyline's last point excluded; lines of width
//   2 and more are filled with round ends and joins;
// - pen styles are the dash masks, one bit per dpStyleLen of travel (aspect X
//   per horizontal step, Y per vertical, XY per diagonal), phase from the
//   first point;
// - the interior of a figure is its region less its border.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <vector>

namespace win::gdi {

struct Span {
    int x0;  // first pixel
    int x1;  // pixel after the last
};
using Row = std::vector<Span>;  // sorted, disjoint, not touching

// Rows y0 .. y0 + rows.size() - 1.
struct Rows {
    int y0 = 0;
    std::vector<Row> rows;
    void reset(int first, int last) {  // [first, last)
        y0 = first;
        rows.assign(last > first ? static_cast<std::size_t>(last - first) : 0, Row{});
    }
    bool has(int y) const { return y >= y0 && y < y0 + static_cast<int>(rows.size()); }
    Row& at(int y) { return rows[static_cast<std::size_t>(y - y0)]; }
    void add(int y, int x0, int x1) {
        if (has(y) && x1 > x0) at(y).push_back(Span{x0, x1});
    }
    // Sorts and merges every row's spans.
    void normalize();
    bool empty() const;
};

// Removes b's pixels from a (both normalized, same rows).
void subtract(Rows& a, const Rows& b);
// Keeps only [x0, x1) of every row.
void clip_x(Rows& a, int x0, int x1);

struct ScanPen {
    INT16 style = PS_SOLID;  // PS_NULL: no border
    int width = 1;           // 0 and 1: thin
};

struct LineAspect {
    int x = 1, y = 1, xy = 1;  // dpAspectX, Y, XY
    int styleLen = 1;          // dpStyleLen
};

// What a figure draws in rows [y0, y1).
struct FigureSpans {
    Rows border;    // drawn with the pen
    Rows gaps;      // the off dashes of a styled pen (the background colour when OPAQUE)
    Rows interior;  // drawn with the brush
};

// Which figures the converter knows.
bool scan_supports(INT16 style);

// Converts one OUTPUT figure. `hasBrush` false leaves the interior empty.
// Returns false for styles it does not know (and for malformed point counts).
bool scan_figure(INT16 style, const GPOINT* points, int count, const ScanPen& pen, bool hasBrush,
                 const LineAspect& aspect, int y0, int y1, FigureSpans& out);

// The rows a figure can touch (for skipping figures that miss a band).
bool figure_rows(INT16 style, const GPOINT* points, int count, const ScanPen& pen, int& top, int& bottom);

}  // namespace win::gdi
