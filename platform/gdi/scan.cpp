/*
 * Turns a drawing figure into horizontal pixel spans, half-open in x and grouped by row, for the
 * rows y0 up to but not including y1. A caller can ask figure_rows for the rows a figure may
 * touch, then scan_figure fills three sets: pen border, dash gaps and brush interior. Curved
 * shapes other than full ellipses become point lists that feed both the polygon filler and the pen
 * tracer. Helpers append spans in whatever order they find them, so rows must be normalized before
 * they serve as the second operand of subtract. The final subtractions leave no pixel in two sets.
 */
#include "platform/gdi/scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace win::gdi {

// Sorts each row by start and merges spans in place, with w marking the last merged span. Spans
// that merely touch are joined too, so [0,3) and [3,5) become [0,5). Later steps rely on this:
// outline_of would otherwise see a false edge at the seam.
void Rows::normalize() {
    for (Row& r : rows) {
        // Also keeps an empty row empty, since the resize below would give it one default span.
        if (r.size() < 2) continue;
        std::sort(r.begin(), r.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        std::size_t w = 0;
        for (std::size_t i = 1; i < r.size(); ++i) {
            if (r[i].x0 <= r[w].x1) {
                r[w].x1 = std::max(r[w].x1, r[i].x1);
            } else {
                r[++w] = r[i];
            }
        }
        r.resize(w + 1);
    }
}

bool Rows::empty() const {
    for (const Row& r : rows)
        if (!r.empty()) return false;
    return true;
}

// Removes b's pixels from a, row by row, matching rows by absolute y because the two may start at
// different y0. Rows that b lacks stay as they are. The rows of b must be sorted by x0, as the
// inner loop stops at the first cut beyond the span; those of a need no order.
void subtract(Rows& a, const Rows& b) {
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        const int y = a.y0 + static_cast<int>(i);
        if (!b.has(y)) continue;
        const Row& cut = b.rows[static_cast<std::size_t>(y - b.y0)];
        if (cut.empty()) continue;
        Row out;
        for (Span s : a.rows[i]) {
            // x is the start of the part not yet decided. For span [2,10) and cut [4,6), [2,4) is
            // emitted, x moves to 6, and the tail [6,10) follows after the loop.
            int x = s.x0;
            for (const Span& c : cut) {
                if (c.x1 <= x) continue;
                if (c.x0 >= s.x1) break;
                if (c.x0 > x) out.push_back(Span{x, c.x0});
                x = std::max(x, c.x1);
                if (x >= s.x1) break;
            }
            if (x < s.x1) out.push_back(Span{x, s.x1});
        }
        a.rows[i] = std::move(out);
    }
}

// Trims spans to [x0, x1) and drops those left with no width. Row order is preserved, so
// normalized rows stay normalized.
void clip_x(Rows& a, int x0, int x1) {
    for (Row& r : a.rows) {
        Row out;
        for (Span s : r) {
            const int l = std::max(s.x0, x0), h = std::min(s.x1, x1);
            if (l < h) out.push_back(Span{l, h});
        }
        r = std::move(out);
    }
}

namespace {

// ---- thin lines ----

struct StyleWalk {
    BYTE mask = 0xFF;
    bool styled = false;
    DWORD travel = 0;
    LineAspect aspect;
    bool on() const {
        if (!styled) return true;
        // Each mask bit lasts styleLen units of travel, read from the high bit down and repeating
        // after eight. With styleLen 3 and travel 7, idx is 2 and bit 5 decides. The max keeps a
        // zero length from dividing by zero.
        const DWORD idx = (travel / static_cast<DWORD>(std::max(aspect.styleLen, 1))) & 7;
        return ((mask >> (7 - idx)) & 1) != 0;
    }
};

// Bresenham from a to b without b.
void thin_segment(GPOINT a, GPOINT b, StyleWalk& walk, Rows& on, Rows& off) {
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx - dy;
    while (x != b.x || y != b.y) {
        (walk.on() ? on : off).add(y, x, x + 1);
        // Both tests must use the error from before either step; that is what allows a single
        // diagonal move.
        const int e2 = 2 * err;
        bool stepX = false, stepY = false;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
            stepX = true;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
            stepY = true;
        }
        walk.travel += static_cast<DWORD>(stepX && stepY ? walk.aspect.xy : stepX ? walk.aspect.x : walk.aspect.y);
    }
}

void thin_polyline(const std::vector<GPOINT>& pts, bool closed, const ScanPen& pen, const LineAspect& aspect,
                   Rows& on, Rows& off) {
    // One walk serves all segments, so dashes continue around corners instead of restarting at
    // each vertex.
    StyleWalk walk;
    walk.aspect = aspect;
    // The range check also guards the table index; styles outside it are drawn solid.
    if (pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT) {
        walk.styled = true;
        walk.mask = kStyleMasks[pen.style];
    }
    const std::size_t n = pts.size();
    if (n == 1) {
        // A single point draws nothing (its last point is excluded).
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) thin_segment(pts[i], pts[i + 1], walk, on, off);
    // Two points are not closed, since the extra segment would only retrace the line.
    if (closed && n > 2) thin_segment(pts[n - 1], pts[0], walk, on, off);
}

// ---- wide lines: the union of capsules around each segment ----

struct Range {
    double lo = 1, hi = 0;
    bool ok() const { return lo <= hi; }
    void join(Range r) {
        if (!r.ok()) return;
        if (!ok()) {
            *this = r;
        } else {
            lo = std::min(lo, r.lo);
            hi = std::max(hi, r.hi);
        }
    }
};

// x with c1 * x + c0 in [lo, hi]
Range linear_range(double c1, double c0, double lo, double hi) {
    // With almost no slope the value does not depend on x, so either every x qualifies, shown by
    // the huge bounds, or none does. This happens for segments that are exactly horizontal or
    // vertical.
    if (std::abs(c1) < 1e-12) return (c0 >= lo && c0 <= hi) ? Range{-1e18, 1e18} : Range{};
    double a = (lo - c0) / c1, b = (hi - c0) / c1;
    // A negative slope reverses the order of the two solutions.
    if (a > b) std::swap(a, b);
    return Range{a, b};
}

Range intersect(Range a, Range b) { return Range{std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// Finds where row y crosses a capsule: the two end discs joined with the rectangle between them.
// The rectangle is the set of points whose position along the segment (t) and distance across it
// (s) are both in range. A capsule is convex, so the hull is exact: from (0,0) to (10,0) with
// radius 2, row 0 gives [-2,2], [8,12] and [0,10], hence [-2,12].
Range capsule_row(GPOINT a, GPOINT b, double r, double y) {
    Range out;
    const double r2 = r * r;
    for (GPOINT p : {a, b}) {
        const double dy = y - p.y;
        if (dy * dy <= r2) {
            const double h = std::sqrt(r2 - dy * dy);
            out.join(Range{p.x - h, p.x + h});
        }
    }
    const double dx = b.x - a.x, dyv = b.y - a.y;
    const double len2 = dx * dx + dyv * dyv;
    // A segment of zero length has no direction to divide by and is just a disc.
    if (len2 > 0) {
        const double len = std::sqrt(len2);
        // t = ((x - ax) dx + (y - ay) dy) / len2 in [0, 1]
        const Range t = linear_range(dx / len2, ((-a.x) * dx + (y - a.y) * dyv) / len2, 0, 1);
        // s = ((x - ax) dy - (y - ay) dx) / len in [-r, r]
        const Range s = linear_range(dyv / len, ((-a.x) * dyv - (y - a.y) * dx) / len, -r, r);
        out.join(intersect(t, s));
    }
    return out;
}

// Spans of neighbouring segments overlap at the joints and are merged later by normalize. Dash
// styles play no part here, so wide pens leave the gaps set untouched.
void wide_polyline(const std::vector<GPOINT>& pts, bool closed, int width, Rows& out) {
    const double r = width / 2.0;
    const int reach = static_cast<int>(std::ceil(r)) + 1;
    std::vector<std::pair<GPOINT, GPOINT>> segs;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) segs.emplace_back(pts[i], pts[i + 1]);
    if (closed && pts.size() > 2) segs.emplace_back(pts.back(), pts.front());
    // A lone point becomes a zero-length segment and so a round dot, whereas thin_polyline draws
    // nothing for it.
    if (pts.size() == 1) segs.emplace_back(pts[0], pts[0]);
    for (auto [a, b] : segs) {
        const int top = std::max(out.y0, std::min<int>(a.y, b.y) - reach);
        const int bot = std::min<int>(out.y0 + static_cast<int>(out.rows.size()), std::max<int>(a.y, b.y) + reach + 1);
        for (int y = top; y < bot; ++y) {
            // A hair inside the radius, so an even width covers exactly width pixels across.
            const Range rg = capsule_row(a, b, r - 1e-7, y);
            if (!rg.ok()) continue;
            // Here pixels are tested at whole x, unlike in the region fillers, which test at x +
            // 0.5. A range from 3.5 to 6.5 covers 4, 5 and 6, stored as [4,7).
            out.add(y, static_cast<int>(std::ceil(rg.lo)), static_cast<int>(std::floor(rg.hi)) + 1);
        }
    }
}

void pen_path(const std::vector<GPOINT>& pts, bool closed, const ScanPen& pen, const LineAspect& aspect,
              FigureSpans& out) {
    if (pen.style == PS_NULL) return;
    if (pen.width >= 2) {
        wide_polyline(pts, closed, pen.width, out.border);
    } else {
        thin_polyline(pts, closed, pen, aspect, out.border, out.gaps);
    }
}

// ---- regions ----

void ellipse_region(double l, double t, double r, double b, Rows& out) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, a = (r - l) / 2, bb = (b - t) / 2;
    if (a <= 0 || bb <= 0) return;
    const int y1 = out.y0 + static_cast<int>(out.rows.size());
    for (int y = std::max(out.y0, static_cast<int>(std::floor(t))); y < std::min(y1, static_cast<int>(std::ceil(b))); ++y) {
        const double dy = (y + 0.5 - cy) / bb;
        if (dy * dy > 1) continue;
        const double h = a * std::sqrt(1 - dy * dy);
        out.add(y, static_cast<int>(std::ceil(cx - h - 0.5)), static_cast<int>(std::floor(cx + h - 0.5)) + 1);
    }
}

// Scanline fill, with each row sampled at its middle. Vertices have whole coordinates, so a sample
// never hits one and horizontal edges can be skipped. The path is closed implicitly from the last
// point to the first.
void polygon_region(const std::vector<GPOINT>& pts, bool winding, Rows& out) {
    const std::size_t n = pts.size();
    if (n < 3) return;
    int top = pts[0].y, bot = pts[0].y;
    for (GPOINT p : pts) {
        top = std::min<int>(top, p.y);
        bot = std::max<int>(bot, p.y);
    }
    const int y1 = out.y0 + static_cast<int>(out.rows.size());
    std::vector<std::pair<double, int>> xs;
    for (int y = std::max(out.y0, top); y < std::min(y1, bot); ++y) {
        const double yc = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const GPOINT a = pts[i], b = pts[(i + 1) % n];
            if (a.y == b.y) continue;
            const bool down = a.y < b.y;
            const double lo = down ? a.y : b.y, hi = down ? b.y : a.y;
            if (yc < lo || yc >= hi) continue;
            const double x = a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
            xs.emplace_back(x, down ? 1 : -1);
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            // After crossing i is added, wind describes the stretch up to crossing i + 1. Where a
            // shape overlaps itself in the same direction, wind is 2 and winding mode fills it,
            // while alternate mode leaves a hole.
            const bool inside = winding ? wind != 0 : (i % 2) == 0;
            if (!inside) continue;
            // Both ends round the same way, so stretches that share a crossing neither overlap nor
            // leave a gap. Crossings at 2.0 and 5.0 give [2,5).
            out.add(y, static_cast<int>(std::ceil(xs[i].first - 0.5)), static_cast<int>(std::ceil(xs[i + 1].first - 0.5)));
        }
    }
}

// The 4-connected outline of a region, for rows of `out`; `region` covers one row more on each side.
void outline_of(const Rows& region, Rows& out) {
    const int y1 = out.y0 + static_cast<int>(out.rows.size());
    auto row = [&](int y) -> const Row* {
        return region.has(y) ? &region.rows[static_cast<std::size_t>(y - region.y0)] : nullptr;
    };
    for (int y = out.y0; y < y1; ++y) {
        const Row* cur = row(y);
        if (!cur) continue;
        for (Span s : *cur) {
            // Pixels of the span whose neighbours above and below are both inside stay inner.
            Rows tmp;
            tmp.reset(0, 1);
            tmp.add(0, s.x0, s.x1);
            Rows inner;
            inner.reset(0, 1);
            // Spans of one or two pixels have no inner part and are outline entirely.
            if (s.x1 - s.x0 > 2) inner.add(0, s.x0 + 1, s.x1 - 1);
            for (int ny : {y - 1, y + 1}) {
                Rows nb;
                nb.reset(0, 1);
                if (const Row* r = row(ny)) {
                    for (Span q : *r) nb.add(0, q.x0, q.x1);
                }
                // inner = inner & nb  ==  inner - (inner - nb)
                Rows notNb = inner;
                subtract(notNb, nb);
                subtract(inner, notNb);
            }
            subtract(tmp, inner);
            for (Span q : tmp.rows[0]) out.add(y, q.x0, q.x1);
        }
    }
}

GPOINT pt(double x, double y) {
    return GPOINT{static_cast<INT16>(std::lround(x)), static_cast<INT16>(std::lround(y))};
}

// Counter-clockwise (on the page) from the start radial to the end radial.
std::vector<GPOINT> arc_points(GRECT box, GPOINT start, GPOINT end) {
    const double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
    const double a = (box.right - box.left - 1) / 2.0, b = (box.bottom - box.top - 1) / 2.0;
    const double a0 = std::atan2(-(start.y - cy), start.x - cx);
    double a1 = std::atan2(-(end.y - cy), end.x - cx);
    // Equal start and end directions give a full turn, not an empty arc.
    if (a1 <= a0) a1 += 2 * std::numbers::pi;
    const double sweep = a1 - a0;
    // Aims at about one point per three pixels of arc: half a turn at radius 30 takes 32 steps.
    const int steps = std::max(4, static_cast<int>(std::ceil(sweep * std::max(std::max(a, b), 1.0) / 3.0)));
    std::vector<GPOINT> out;
    for (int i = 0; i <= steps; ++i) {
        const double ang = a0 + sweep * i / steps;
        out.push_back(pt(cx + a * std::cos(ang), cy - b * std::sin(ang)));
    }
    return out;
}

// Emits four quarter arcs in counter-clockwise order from the right side; the straight sides come
// from joining the end of one arc to the start of the next. Corner sizes are limited to the box,
// so opposite arcs can meet but not cross.
std::vector<GPOINT> roundrect_points(GRECT box, int ew, int eh) {
    const double rx = std::min(ew, box.right - box.left) / 2.0, ry = std::min(eh, box.bottom - box.top) / 2.0;
    std::vector<GPOINT> out;
    const int steps = std::max(2, static_cast<int>(std::ceil(std::max(rx, ry) / 2.0)));
    struct Corner {
        double cx, cy, from;
    };
    const Corner corners[4] = {
        {box.right - rx, box.top + ry, 0},
        {box.left + rx, box.top + ry, std::numbers::pi / 2},
        {box.left + rx, box.bottom - ry, std::numbers::pi},
        {box.right - rx, box.bottom - ry, 3 * std::numbers::pi / 2},
    };
    for (const Corner& c : corners) {
        for (int i = 0; i <= steps; ++i) {
            const double ang = c.from + (std::numbers::pi / 2) * i / steps;
            out.push_back(pt(c.cx + rx * std::cos(ang), c.cy - ry * std::sin(ang)));
        }
    }
    return out;
}

// Accepts the two corners in either order.
GRECT box_of(const GPOINT* p) {
    GRECT r{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::max(p[0].y, p[1].y)};
    return r;
}

int min_points(INT16 style) {
    switch (style) {
        case OS_RECTANGLE:
        case OS_ELLIPSE:
        case OS_CIRCLE:
            return 2;
        case OS_ROUNDRECT:
            return 3;
        case OS_ARC:
        case OS_PIE:
        case OS_CHORD:
            return 4;
        case OS_POLYLINE:
            return 1;
        case OS_ALTPOLYGON:
        case OS_WINDPOLYGON:
            return 2;
        default:
            // A count no caller can reach marks an unsupported style; scan_supports tests for this
            // value.
            return 1 << 30;
    }
}

}  // namespace

bool scan_supports(INT16 style) { return min_points(style) < (1 << 30); }

// Gives a generous band of rows, top inclusive and bottom exclusive, and leaves both untouched on
// failure. For y from 10 to 20 and a solid pen of width 5, reach is 4 and the band is 6 to 25.
bool figure_rows(INT16 style, const GPOINT* points, int count, const ScanPen& pen, int& top, int& bottom) {
    if (!scan_supports(style) || count < min_points(style)) return false;
    // Box figures are bounded by their first two points; the others hold radials or corner sizes
    // and must not widen the band.
    const int n = (style == OS_POLYLINE || style == OS_ALTPOLYGON || style == OS_WINDPOLYGON) ? count : 2;
    top = points[0].y;
    bottom = points[0].y;
    for (int i = 0; i < n; ++i) {
        top = std::min<int>(top, points[i].y);
        bottom = std::max<int>(bottom, points[i].y);
    }
    const int reach = pen.style == PS_NULL ? 1 : pen.width / 2 + 2;
    top -= reach;
    bottom += reach + 1;
    return true;
}

bool scan_figure(INT16 style, const GPOINT* p, int count, const ScanPen& penIn, bool hasBrush,
                 const LineAspect& aspect, int y0, int y1, FigureSpans& out) {
    out.border.reset(y0, y1);
    out.gaps.reset(y0, y1);
    out.interior.reset(y0, y1);
    if (!scan_supports(style) || count < min_points(style)) return false;
    ScanPen pen = penIn;
    // The pen is drawn as solid, while penIn keeps the original style so the rectangle and ellipse
    // cases can still pull the border inwards.
    if (pen.style == PS_INSIDEFRAME) pen.style = PS_SOLID;
    Rows region;
    region.reset(y0, y1);
    switch (style) {
        case OS_POLYLINE:
            pen_path(std::vector<GPOINT>(p, p + count), false, pen, aspect, out);
            hasBrush = false;
            break;
        case OS_ALTPOLYGON:
        case OS_WINDPOLYGON: {
            std::vector<GPOINT> pts(p, p + count);
            // The closing edge is added by the fill and pen code, so a repeated first point is
            // redundant.
            if (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
            polygon_region(pts, style == OS_WINDPOLYGON, region);
            pen_path(pts, true, pen, aspect, out);
            break;
        }
        case OS_RECTANGLE: {
            GRECT b = box_of(p);
            for (int y = y0; y < y1; ++y)
                if (y >= b.top && y < b.bottom) region.add(y, b.left, b.right);
            if (penIn.style == PS_INSIDEFRAME && pen.width >= 2) {
                // Moves the pen's centre line inwards while region keeps the full box. With width
                // 5 and a box from 0 to 10, the line runs at 2 and 7 and the stroke covers 0 to 9.
                const int in = pen.width / 2;
                b = GRECT{static_cast<INT16>(b.left + in), static_cast<INT16>(b.top + in),
                          static_cast<INT16>(b.right - in), static_cast<INT16>(b.bottom - in)};
            }
            if (b.right > b.left && b.bottom > b.top) {
                // Lines run through pixels, so the far sides use the last pixel inside the
                // exclusive edges.
                const INT16 r = static_cast<INT16>(b.right - 1), bt = static_cast<INT16>(b.bottom - 1);
                std::vector<GPOINT> corners{{b.left, b.top}, {r, b.top}, {r, bt}, {b.left, bt}};
                if (r == b.left || bt == b.top) corners.push_back(corners.front());
                pen_path(corners, true, pen, aspect, out);
            }
            break;
        }
        case OS_ELLIPSE:
        case OS_CIRCLE: {
            GRECT b = box_of(p);
            ellipse_region(b.left, b.top, b.right, b.bottom, region);
            if (pen.style != PS_NULL) {
                // How far the ring extends beyond the box: half the width normally, nothing for an
                // inside frame.
                double inset = penIn.style == PS_INSIDEFRAME ? 0 : pen.width / 2;
                const int w = std::max(pen.width, 1);
                if (w <= 1) {
                    // A thin border is taken from the filled shape itself, so it matches the
                    // fill's edge exactly. Dash styles have no effect on it.
                    Rows wide;
                    wide.reset(y0 - 1, y1 + 1);
                    ellipse_region(b.left, b.top, b.right, b.bottom, wide);
                    wide.normalize();
                    outline_of(wide, out.border);
                } else {
                    Rows outer, inner;
                    outer.reset(y0, y1);
                    inner.reset(y0, y1);
                    // The ring is a larger ellipse minus a smaller one. For width 5 and a box from
                    // 0 to 20, the outer box is -2 to 22 and the inner 3 to 17.
                    ellipse_region(b.left - inset, b.top - inset, b.right + inset, b.bottom + inset, outer);
                    ellipse_region(b.left - inset + w, b.top - inset + w, b.right + inset - w, b.bottom + inset - w, inner);
                    outer.normalize();
                    inner.normalize();
                    subtract(outer, inner);
                    for (std::size_t i = 0; i < outer.rows.size(); ++i)
                        for (Span s : outer.rows[i]) out.border.add(y0 + static_cast<int>(i), s.x0, s.x1);
                }
            }
            break;
        }
        case OS_ROUNDRECT: {
            const GRECT b = box_of(p);
            // The third point holds the corner ellipse's width and height, not a position.
            const auto pts = roundrect_points(b, p[2].x, p[2].y);
            polygon_region(pts, false, region);
            pen_path(pts, true, pen, aspect, out);
            break;
        }
        case OS_ARC:
        case OS_PIE:
        case OS_CHORD: {
            const GRECT b = box_of(p);
            auto pts = arc_points(b, p[2], p[3]);
            if (style == OS_ARC) {
                pen_path(pts, false, pen, aspect, out);
                hasBrush = false;
            } else {
                if (style == OS_PIE) {
                    // The centre joins both ends of the arc, making a wedge; a chord is closed
                    // straight from end to start.
                    pts.push_back(pt((b.left + b.right - 1) / 2.0, (b.top + b.bottom - 1) / 2.0));
                }
                polygon_region(pts, false, region);
                pen_path(pts, true, pen, aspect, out);
            }
            break;
        }
        default:
            return false;
    }
    out.border.normalize();
    out.gaps.normalize();
    // Where a dashed line crosses itself, a drawn dash wins over a gap. The border has to be
    // normalized first because it is the operand being removed.
    subtract(out.gaps, out.border);
    if (hasBrush) {
        region.normalize();
        subtract(region, out.border);
        // Gaps are kept out of the interior as well, so the caller can paint them separately from
        // the brush.
        subtract(region, out.gaps);
        out.interior = std::move(region);
    }
    return true;
}

}  // namespace win::gdi
