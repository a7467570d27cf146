// The HP-GL/2 interpreter of the reader (see plotter.h).
#include "host/reader/plotter.h"

#include <algorithm>
#include <cmath>

namespace reader {

namespace {

// Carries out HP-GL/2 commands one at a time on a page image. plotter_command turns user units
// into plotter units and gathers pen moves into a path, or into p.buffer in polygon mode. Strokes
// and fills then share one road: paths are converted to page pixels and scan-converted into a
// Mask, and apply paints the masked pixels with what paint_colour picks, through the raster
// operation. State that outlives a command is held in the Plotter passed in; its position, P1, P2,
// window and anchor are kept in plotter units. Conversions to pixels rest on its frame and units,
// so plotter_frame comes before drawing.
constexpr double kPi = 3.14159265358979323846;
// 40 plotter units to the millimetre, times 25.4.
constexpr double kPluPerInch = 1016;
// Coordinates beyond this (plotter units) are not drawn: far outside any page.
constexpr double kFar = 1e7;

using Path = std::vector<PlotPoint>;

// A parameter the command did not carry reads as `d`, so callers need not check the count first.
double param(const HpglCommand& c, std::size_t i, double d = 0) { return i < c.params.size() ? c.params[i] : d; }

// ---- coordinates ----------------------------------------------------------

PlotPoint user_to_plu(const Plotter& p, PlotPoint u) {
    // Without SC, user units are plotter units. With it, the SC ranges map onto P1 to P2: for x
    // from 0 to 100 over P1.x 0 and P2.x 1016, user 50 becomes 508. An axis whose SC range is
    // empty collapses onto P1 instead of dividing by zero.
    if (!p.scaled) return u;
    const double dx = p.sx1 - p.sx0, dy = p.sy1 - p.sy0;
    return {p.p1.x + (dx != 0 ? (u.x - p.sx0) * (p.p2.x - p.p1.x) / dx : 0),
            p.p1.y + (dy != 0 ? (u.y - p.sy0) * (p.p2.y - p.p1.y) / dy : 0)};
}

// The inverse of user_to_plu. Relative moves, arcs and curves go through it because p.pos is held
// in plotter units while their parameters are in user units.
PlotPoint plu_to_user(const Plotter& p, PlotPoint q) {
    if (!p.scaled) return q;
    const double dx = p.p2.x - p.p1.x, dy = p.p2.y - p.p1.y;
    return {p.sx0 + (dx != 0 ? (q.x - p.p1.x) * (p.sx1 - p.sx0) / dx : 0),
            p.sy0 + (dy != 0 ? (q.y - p.p1.y) * (p.sy1 - p.sy0) / dy : 0)};
}

// Plotter units per user unit along x (for sizes given in user units).
double user_scale(const Plotter& p) {
    // Absolute, so a mirrored scale (P2 left of P1, or SC running backwards) still gives a
    // positive size. The y scale is not considered.
    if (!p.scaled || p.sx1 == p.sx0) return 1;
    return std::abs((p.p2.x - p.p1.x) / (p.sx1 - p.sx0));
}

// `units` is the resolution in pixels per inch: at 300, one plotter unit is about 0.295 pixels.
double px_per_plu(const Plotter& p) { return p.units / kPluPerInch; }

// ---- colours --------------------------------------------------------------

Rgb pen_colour(const Plotter& p, int n) {
    // Selecting a pen beyond the palette is not an error: it draws black.
    if (n >= 0 && std::size_t(n) < p.pens.size()) return p.pens[std::size_t(n)];
    return kBlack;
}

// Mixes a colour with white by a percentage, clamped to 0..100: 100 keeps the colour, 0 gives
// white, and 50 of black gives 255 - 127.5, rounded to 128.
Rgb shade(Rgb c, double level) {
    level = std::clamp(level, 0.0, 100.0) / 100;
    auto ch = [&](std::uint8_t v) { return std::uint8_t(std::lround(255 - (255 - v) * level)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

// Works one bit at a time: pattern, source and destination bits form an index from 0 to 7 into the
// bits of `rop`. With the source bit 0, only indices 0, 1, 4 and 5 occur. For rop 90 (binary
// 01011010) these give 0, 1, 1, 0, which is pattern XOR destination.
std::uint8_t rop_channel(int rop, std::uint8_t pattern, std::uint8_t dest) {
    // The primitive is the source (black where it paints), the colour the pattern.
    std::uint8_t out = 0;
    for (int b = 0; b < 8; ++b) {
        const int sel = (((pattern >> b) & 1) << 2) | ((dest >> b) & 1);
        out = std::uint8_t(out | (((rop >> sel) & 1) << b));
    }
    return out;
}

// What one pixel gets from a fill (or screened vectors): false when the
// pixel stays as it is.
struct Paint {
    // Fill types keep their FT number, while SV types arrive with 1000 added, so one switch serves
    // both although the numbers mean different things. What `a` and `b` hold depends on the type:
    // a shading level, a hatch spacing and angle, or a pattern index.
    int type = 1;
    double a = 0, b = 0;
};

// Decides one page pixel. `base` is the pen's colour. `out` may have been written even when the
// result is false, so it counts only on true.
bool paint_colour(const Plotter& p, const Paint& f, Rgb base, int x, int y, Rgb& out) {
    switch (f.type) {
    case 10:
    case 1 + 1000:  // SV1: shading
    case 130:
        out = shade(base, f.a);
        return true;
    case 3:
    case 4: {
        // Hatch lines through the anchor, f.a apart (user units), at f.b degrees.
        const double spacing = std::max(2.0, f.a * user_scale(p) * px_per_plu(p));
        const PlotPoint o = plotter_to_page(p, p.anchor);
        const double ang = f.b * kPi / 180;
        // `d` is the pixel's signed distance from the line through the anchor, measured across the
        // lines. The second fmod brings negative distances into 0..spacing: with spacing 10, -3
        // becomes 7. A remainder below 1 makes each line about one pixel wide.
        auto on_line = [&](double angle) {
            const double nx = -std::sin(angle), ny = -std::cos(angle);  // page y runs down
            const double d = (x - o.x) * nx + (y - o.y) * ny;
            const double m = std::fmod(std::fmod(d, spacing) + spacing, spacing);
            return m < 1.0;
        };
        // Type 4 is cross-hatching: the same lines again at a right angle.
        if (on_line(ang) || (f.type == 4 && on_line(ang + kPi / 2))) {
            out = base;
            return true;
        }
        return false;
    }
    case 11:
    case 2 + 1000: {
        const int index = int(f.a);
        // A pattern that was not defined falls back to the solid pen colour, so the area still
        // shows.
        if (index < 0 || std::size_t(index) >= p.patterns.size() || p.patterns[std::size_t(index)].w <= 0) {
            out = base;
            return true;
        }
        const Plotter::Pattern& pt = p.patterns[std::size_t(index)];
        const PlotPoint o = plotter_to_page(p, p.anchor);
        const int cx = int(std::floor(x - o.x)), cy = int(std::floor(y - o.y));
        // The tile repeats from the anchor in both directions. C++ remainders of negative numbers
        // are negative, hence the second step: column -1 of a tile 8 wide becomes 7. Row 0 lies at
        // the anchor and later rows run down the page.
        const int col = ((cx % pt.w) + pt.w) % pt.w, row = ((cy % pt.h) + pt.h) % pt.h;
        const int pen = pt.pens[std::size_t(row * pt.w + col)];
        // Patterns store pen numbers and the colour is looked up here, so a PC after the RF
        // changes how the pattern prints.
        out = pen_colour(p, pen);
        if (out.white() && p.transparent) return false;
        return true;
    }
    case 21 + 1000:
        // One pixel in four, along diagonals, takes the pen colour. The rest are white, and stay
        // untouched when white is transparent.
        out = ((x + y) % 4 == 0) ? base : kWhite;
        return !(out.white() && p.transparent);
    default:
        out = base;
        return true;
    }
}

// ---- coverage -------------------------------------------------------------

// A coverage mask over a box of the page, in page pixels.
struct Mask {
    // `x0`, `y0` is the top left page pixel. `bits` holds one byte per pixel, row by row, and has
    // its size only when the box is not empty.
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<std::uint8_t> bits;
    bool empty() const { return w <= 0 || h <= 0; }
    void set(int x, int y) {
        // Points outside the box are dropped, so callers may set without clipping.
        if (x >= x0 && y >= y0 && x < x0 + w && y < y0 + h) bits[std::size_t(y - y0) * std::size_t(w) + std::size_t(x - x0)] = 1;
    }
};

// The box of the page (and the window) that points may reach.
Mask make_mask(const Plotter& p, const std::vector<Path>& paths, double grow) {
    // Widens the bounding box of the points by `grow` pixels, then cuts it to the image and the
    // window. No points, no image or no overlap gives an empty mask, which fill_paths and apply
    // skip.
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
    for (const Path& path : paths)
        for (const PlotPoint& q : path) {
            minx = std::min(minx, q.x), maxx = std::max(maxx, q.x);
            miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
        }
    Mask m;
    if (minx > maxx || !p.image) return m;
    double lx = 0, ly = 0, hx = p.image->width, hy = p.image->height;
    if (p.window) {
        // The y axis turns over between plotter and page, so the upper left corner pairs x0 with
        // y1.
        const PlotPoint a = plotter_to_page(p, {p.wx0, p.wy1}), b = plotter_to_page(p, {p.wx1, p.wy0});
        // The window's edges are inclusive: a point on them draws.
        lx = std::max(lx, std::floor(std::min(a.x, b.x)));
        // hx and hy are exclusive bounds, hence the + 1 that keeps the edge pixel itself.
        hx = std::min(hx, std::floor(std::max(a.x, b.x)) + 1);
        ly = std::max(ly, std::floor(std::min(a.y, b.y)));
        hy = std::min(hy, std::floor(std::max(a.y, b.y)) + 1);
    }
    const double x0 = std::max(lx, std::floor(minx - grow)), x1 = std::min(hx, std::ceil(maxx + grow) + 1);
    const double y0 = std::max(ly, std::floor(miny - grow)), y1 = std::min(hy, std::ceil(maxy + grow) + 1);
    if (x1 <= x0 || y1 <= y0) return m;
    // The casts come after the cut to the image, which bounds the values and the size of the
    // allocation below.
    m.x0 = int(x0), m.y0 = int(y0), m.w = int(x1 - x0), m.h = int(y1 - y0);
    m.bits.assign(std::size_t(m.w) * std::size_t(m.h), 0);
    return m;
}

// Scan conversion of closed paths (page pixels); nonzero or even-odd. Pixel
// (i, j) is inside when the point (i + centre, j + centre) is: centre 0 where
// coordinates fall on pixel centres (grid intersections, PP0), 0.5 where they
// fall on the lines between pixels (grid centred, PP1).
void fill_paths(Mask& m, const std::vector<Path>& paths, bool nonzero, double centre = 0) {
    // Pixels are only ever added to the mask, so repeated calls build the union of their shapes;
    // stroke relies on this. Each path is closed from its last point to its first, whether or not
    // they are equal.
    if (m.empty()) return;
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    for (int row = m.y0; row < m.y0 + m.h; ++row) {
        const double y = row + centre;
        xs.clear();
        for (const Path& path : paths) {
            const std::size_t n = path.size();
            for (std::size_t i = 0; i < n; ++i) {
                const PlotPoint& a = path[i];
                const PlotPoint& b = path[(i + 1) % n];
                // Half-open in y: a vertex shared by two edges is counted for one of them when the
                // outline passes through the row, and a horizontal edge never counts. It also
                // means a.y and b.y differ, so the division below is sound.
                if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y)) {
                    const double t = (y - a.y) / (b.y - a.y);
                    xs.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
                }
            }
        }
        if (xs.empty()) continue;
        std::sort(xs.begin(), xs.end(), [](const Cross& u, const Cross& v) { return u.x < v.x; });
        int wind = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            // The nonzero rule sums edge directions and even-odd counts crossings. For two nested
            // squares drawn the same way round, the inner one reaches 2: filled under nonzero, a
            // hole under even-odd.
            wind += nonzero ? xs[i].dir : 1;
            const bool inside = nonzero ? wind != 0 : (wind & 1) != 0;
            if (!inside) continue;
            // Pixels run from the first centre at or after the left crossing up to, but not
            // including, the right one, so areas that share an edge do not overlap. Crossings at
            // 2.3 and 5.3 give pixels 3 to 5 with centre 0, and 2 to 4 with centre 0.5.
            const int from = std::max(m.x0, int(std::ceil(xs[i].x - centre)));
            const int to = std::min(m.x0 + m.w, int(std::ceil(xs[i + 1].x - centre)));
            for (int x = from; x < to; ++x) m.set(x, row);
        }
    }
}

// Each pixel of the mask is painted once, however many shapes covered it. That matters for raster
// operations such as XOR, where painting twice would undo the ink.
void apply(Plotter& p, const Mask& m, const Paint& f, Rgb base) {
    if (m.empty() || !p.image) return;
    Image& im = *p.image;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (!m.bits[std::size_t(y) * std::size_t(m.w) + std::size_t(x)]) continue;
            const int px = m.x0 + x, py = m.y0 + y;
            if (!im.contains(px, py)) continue;
            Rgb c;
            if (!paint_colour(p, f, base, px, py, c)) continue;
            // Operations 252 and 240 both yield the pattern alone when the source bit is 0, so the
            // colour goes in as it is and the destination need not be read.
            if (p.rop != 252 && p.rop != 240) {
                const Rgb d = im.get(px, py);
                c = {rop_channel(p.rop, c.r, d.r), rop_channel(p.rop, c.g, d.g), rop_channel(p.rop, c.b, d.b)};
            }
            im.set(px, py, c);
            ++p.drawn;
        }
}

std::vector<Path> to_page(const Plotter& p, const std::vector<Path>& paths) {
    std::vector<Path> out;
    out.reserve(paths.size());
    for (const Path& path : paths) {
        Path q;
        q.reserve(path.size());
        for (const PlotPoint& v : path) q.push_back(plotter_to_page(p, v));
        out.push_back(std::move(q));
    }
    return out;
}

// The comparison is written negated so that NaN, for which every comparison is false, also counts
// as far away.
bool far_away(const std::vector<Path>& paths) {
    for (const Path& path : paths)
        for (const PlotPoint& q : path)
            if (!(std::abs(q.x) < kFar && std::abs(q.y) < kFar)) return true;
    return false;
}

void fill_area(Plotter& p, const std::vector<Path>& paths, bool nonzero) {
    if (far_away(paths)) {
        if (p.finding) p.finding("hpgl-far", "HP-GL/2 area far outside the page not drawn");
        return;
    }
    const auto page = to_page(p, paths);
    Mask m = make_mask(p, page, 1);
    // The pixel placement of PP matters for areas only; stroke leaves the centre at 0.
    fill_paths(m, page, nonzero, p.pixel_placement == 1 ? 0.5 : 0);
    apply(p, m, Paint{p.fill_type, p.fill_a, p.fill_b}, pen_colour(p, p.pen));
}

double pen_width_px(const Plotter& p) {
    // A pen without a width of its own gets 0.35 mm, about 8.3 pixels at 600 per inch. No line is
    // thinner than one pixel, or it could slip between pixel centres and vanish.
    const double mm = p.pen >= 0 && std::size_t(p.pen) < p.widths_mm.size() ? p.widths_mm[std::size_t(p.pen)] : 0.35;
    return std::max(1.0, mm * p.units / 25.4);
}

// Cuts a path (page pixels) into the dashes of the current line type.
std::vector<Path> dashes(const Plotter& p, const Path& path) {
    // The result is a set of open paths, each holding the corners it bends round. Whenever no
    // usable pattern can be made, the path comes back whole, as a solid line.
    if (p.line_solid || path.size() < 2) return {path};
    const int t = std::abs(p.line_type);
    // A line type without a UL definition, or outside 1 to 8, alternates equal dashes and gaps.
    std::vector<double> parts = t >= 1 && t <= 8 && !p.user_types[std::size_t(t)].empty()
                                    ? p.user_types[std::size_t(t)]
                                    : std::vector<double>{50, 50};
    double total_pct = 0;
    // The parts need not add up to 100: each is taken as its share of the sum.
    for (double v : parts) total_pct += v;
    if (total_pct <= 0) return {path};
    double length_px = p.pattern_mm * p.units / 25.4;
    if (!p.pattern_absolute) {
        const double dx = (p.p2.x - p.p1.x) * px_per_plu(p), dy = (p.p2.y - p.p1.y) * px_per_plu(p);
        // A relative pattern length is a percentage of the distance from P1 to P2, so it follows a
        // change of IP. An absolute one is in millimetres: 4 mm at 600 per inch is about 94.5
        // pixels.
        length_px = std::hypot(dx, dy) * p.pattern_mm / 100;
    }
    if (length_px < 1) return {path};
    std::vector<Path> out;
    // Cuts `piece` into the pattern from its start, `length` pixels a repeat.
    auto walk = [&](const Path& piece, double length) {
        // `left` is what remains of the current part in pixels and carries over from one segment
        // to the next, so dashes bend round corners. A drawn part of length zero gives two equal
        // points, which stroke turns into a dot.
        std::size_t part = 0;
        double left = parts[0] / total_pct * length;
        bool on = true;
        Path cur{piece[0]};
        for (std::size_t i = 1; i < piece.size(); ++i) {
            PlotPoint a = piece[i - 1];
            const PlotPoint b = piece[i];
            double seg = std::hypot(b.x - a.x, b.y - a.y);
            while (seg > left) {
                const double t = left / seg;
                const PlotPoint m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                if (on) {
                    cur.push_back(m);
                    out.push_back(cur);
                }
                cur = {m};
                on = !on;
                seg -= left;
                a = m;
                part = (part + 1) % parts.size();
                left = parts[part] / total_pct * length;
                // A bound on memory and time for a tiny pattern on a very long line; the rest of
                // the line is dropped.
                if (out.size() > 200000) return;
            }
            left -= seg;
            cur.push_back(b);
        }
        if (on && cur.size() > 1) out.push_back(cur);
    };
    if (p.line_type > 0) {
        walk(path, length_px);
        return out;
    }
    // An adaptive (negative) line type fits a whole number of repeats into
    // every segment: the pattern is shortened to the segment's length over
    // the repeats that cover it, and starts again at each segment.
    for (std::size_t i = 1; i < path.size() && out.size() <= 200000; ++i) {
        const double seg = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        if (seg <= 0) continue;
        // A segment of 250 pixels with a pattern of 100 needs 3 repeats, each shortened to 83.3
        // pixels.
        const double repeats = std::max(1.0, std::ceil(seg / length_px));
        walk({path[i - 1], path[i]}, seg / repeats);
    }
    return out;
}

// Strokes open or closed paths (plotter units) with the current pen.
void stroke(Plotter& p, const std::vector<Path>& paths, bool closed, bool marks) {
    if (far_away(paths)) {
        if (p.finding) p.finding("hpgl-far", "HP-GL/2 line far outside the page not drawn");
        return;
    }
    const Rgb colour = pen_colour(p, p.pen);
    std::vector<Path> page;
    for (Path path : to_page(p, paths)) {
        if (closed && path.size() > 1) path.push_back(path.front());
        // Marks record the segments in page pixels before dashing, so a dashed line is reported as
        // the line it follows, even when it lies off the image.
        if (marks && p.marks)
            for (std::size_t i = 1; i < path.size(); ++i)
                p.marks->push_back({Mark::Line, std::lround(path[i - 1].x), std::lround(path[i - 1].y),
                                    std::lround(path[i].x), std::lround(path[i].y), colour});
        for (Path& d : dashes(p, path)) page.push_back(std::move(d));
    }
    const double w = pen_width_px(p), r = w / 2;
    // Room for half the pen's width on each side and a margin for rounding.
    Mask m = make_mask(p, page, r + 2);
    if (m.empty()) return;
    std::vector<Path> quad(1);
    // One switch for both: value 4 for either the caps or the joins puts disks at all points, ends
    // included. Lines up to 1.5 pixels wide gain nothing from it and skip the work.
    const bool round = w > 1.5 && (p.cap == 4 || p.join == 4);
    for (const Path& path : page) {
        for (std::size_t i = 1; i < path.size(); ++i) {
            const PlotPoint a = path[i - 1], b = path[i];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            double ux = 1, uy = 0;
            if (len > 0) ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
            // The segment as a rectangle half a pen wide on each side (butt).
            const double nx = -uy * r, ny = ux * r;
            quad[0] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
            // A segment of no length has no direction, so it becomes a square dot as wide as the
            // pen.
            if (len == 0) quad[0] = {{a.x - r, a.y - r}, {a.x + r, a.y - r}, {a.x + r, a.y + r}, {a.x - r, a.y + r}};
            fill_paths(m, quad, true);
        }
        if (round)
            for (const PlotPoint& v : path) {
                // The disk is a polygon of 16 corners.
                Path disk;
                for (int k = 0; k < 16; ++k)
                    disk.push_back({v.x + r * std::cos(k * kPi / 8), v.y + r * std::sin(k * kPi / 8)});
                fill_paths(m, {disk}, true);
            }
    }
    // SV type 0 is a plain solid stroke, passed on as fill type 1. Others get the 1000 that
    // paint_colour expects.
    apply(p, m, Paint{p.vector_type == 0 ? 1 : p.vector_type + 1000, p.vector_a, p.vector_b}, colour);
}

// ---- the current figure ----------------------------------------------------

// Pen moves outside polygon mode collect into one open path (`line`),
// stroked when the pen lifts or the command ends.
void add_segment(Plotter& p, Path& line, PlotPoint to) {
    // `to` is in plotter units. In polygon mode nothing is drawn: a pen-down move extends the last
    // subpath and a pen-up move opens a new one, which may stay a single point until FP or EP
    // filters it out. The position moves in every case.
    if (p.polygon_mode) {
        if (p.buffer.empty()) p.buffer.push_back({p.pos});
        if (p.pen_down) {
            p.buffer.back().push_back(to);
        } else {
            p.buffer.push_back({to});
        }
    } else if (p.pen_down) {
        // The path starts at the position before the first drawn move, so this must run before
        // p.pos is updated.
        if (line.empty()) line.push_back(p.pos);
        line.push_back(to);
    }
    p.pos = to;
}

void flush_line(Plotter& p, Path& line) {
    // Fewer than two points make no line. Clearing lets PE use the same path for its next stretch.
    if (line.size() >= 2) stroke(p, {line}, false, true);
    line.clear();
}

// An arc around the centre (user units) by the sweep in degrees, from the
// current point, as short chords.
Path arc_points(const Plotter& p, PlotPoint centre_user, double sweep) {
    // Computed in user units and converted point by point, so unequal x and y scales give an
    // ellipse. The start point is left out because add_segment supplies it.
    const PlotPoint cur = plu_to_user(p, p.pos);
    const double r = std::hypot(cur.x - centre_user.x, cur.y - centre_user.y);
    const double a0 = std::atan2(cur.y - centre_user.y, cur.x - centre_user.x);
    // Chords of at most 2 degrees up to a sweep of 1440, longer ones beyond: 90 degrees take 45
    // chords. At least one step keeps the division below valid for a zero sweep.
    const int steps = std::clamp(int(std::ceil(std::abs(sweep) / 2)), 1, 720);
    Path out;
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + sweep * kPi / 180 * i / steps;
        out.push_back(user_to_plu(p, {centre_user.x + r * std::cos(a), centre_user.y + r * std::sin(a)}));
    }
    return out;
}

void arc(Plotter& p, Path& line, PlotPoint centre_user, double sweep) {
    // The whole arc is worked out before the loop begins, since add_segment moves the position it
    // starts from.
    for (const PlotPoint& q : arc_points(p, centre_user, sweep)) add_segment(p, line, q);
}

void rectangle(Plotter& p, PlotPoint corner_user, bool fill) {
    // One corner is the current position, which stays where it is. The rectangle is drawn at once
    // and bypasses the polygon buffer.
    const PlotPoint a = p.pos, b = user_to_plu(p, corner_user);
    const std::vector<Path> r{{a, {b.x, a.y}, b, {a.x, b.y}}};
    if (fill)
        fill_area(p, r, true);
    else
        stroke(p, r, true, false);
}

void set_pen_width(Plotter& p, double mm, int pen) {
    // A negative pen number stands for all pens that have an entry; pens added later start at 0.35
    // mm.
    if (pen < 0) {
        std::fill(p.widths_mm.begin(), p.widths_mm.end(), mm);
        return;
    }
    if (std::size_t(pen) >= p.widths_mm.size()) p.widths_mm.resize(std::size_t(pen) + 1, 0.35);
    p.widths_mm[std::size_t(pen)] = mm;
}

}  // namespace

PlotPoint plotter_to_page(const Plotter& p, PlotPoint q) {
    // Plotter y grows upwards from the bottom of the frame and page y downwards from the top. In a
    // frame 600 high at y 0 and 600 pixels per inch, plotter y 508 lands on page y 300.
    const double k = px_per_plu(p);
    return {p.frame_x + q.x * k, p.frame_y + p.frame_h - q.y * k};
}

PlotPoint plotter_from_page(const Plotter& p, PlotPoint q) {
    // The exact inverse of plotter_to_page.
    const double k = px_per_plu(p);
    return {(q.x - p.frame_x) / k, (p.frame_y + p.frame_h - q.y) / k};
}

void plotter_frame(Plotter& p, double x, double y, double w, double h, int units) {
    // Units are stored before P2 is derived, because px_per_plu reads them. P1 and P2 become the
    // lower left and upper right corners of the frame; scaling, window and position are left
    // alone.
    p.frame_x = x, p.frame_y = y, p.frame_w = w, p.frame_h = h, p.units = units;
    p.p1 = {0, 0};
    p.p2 = {w / px_per_plu(p), h / px_per_plu(p)};
}

// Restores the defaults while keeping the frame, the resolution, the image, the raster operation
// and the marks.
void plotter_reset(Plotter& p) {
    plotter_frame(p, p.frame_x, p.frame_y, p.frame_w, p.frame_h, p.units);
    p.scaled = false;
    p.pos = {0, 0};
    p.pen_down = p.relative = false;
    p.pen = 1;
    p.pens = {kWhite, kBlack, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    // Sized from the palette, so the pens must be set first.
    p.widths_mm.assign(p.pens.size(), 0.35);
    p.cap = p.join = 1;
    p.line_type = 0;
    p.line_solid = true;
    p.pattern_mm = 4;
    p.pattern_absolute = false;
    for (auto& u : p.user_types) u.clear();
    p.fill_type = 1;
    p.fill_a = p.fill_b = 0;
    p.vector_type = 0;
    p.transparent = true;
    p.patterns.clear();
    p.anchor = {0, 0};
    p.window = false;
    p.polygon_mode = false;
    p.buffer.clear();
    p.pixel_placement = 0;
}

void plotter_command(Plotter& p, const HpglCommand& c) {
    const std::string& m = c.mnemonic;
    const auto& v = c.params;
    // Local to one command: a line never continues into the next command, and its dash pattern
    // starts afresh there.
    Path line;
    auto moves = [&](bool rel) {
        // Takes coordinates in pairs and ignores an odd one at the end. Relative pairs count from
        // the point just reached: 10,0,10,0 from the origin ends at 20,0.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            PlotPoint u{v[i], v[i + 1]};
            if (rel) {
                const PlotPoint cur = plu_to_user(p, p.pos);
                u = {cur.x + u.x, cur.y + u.y};
            }
            add_segment(p, line, user_to_plu(p, u));
        }
    };
    if (m == "IN") {
        plotter_reset(p);
    } else if (m == "IP") {
        if (v.empty()) {
            plotter_frame(p, p.frame_x, p.frame_y, p.frame_w, p.frame_h, p.units);
        } else if (v.size() >= 4) {
            p.p1 = {v[0], v[1]}, p.p2 = {v[2], v[3]};
        } else if (v.size() >= 2) {
            // With P1 alone, P2 moves along and keeps its distance, so the size of the plot is
            // unchanged.
            const PlotPoint d{p.p2.x - p.p1.x, p.p2.y - p.p1.y};
            p.p1 = {v[0], v[1]}, p.p2 = {v[0] + d.x, v[1] + d.y};
        }
    } else if (m == "SC") {
        if (v.size() >= 4) {
            p.scaled = true;
            // The order is both x limits, then both y limits, not corner by corner.
            p.sx0 = v[0], p.sx1 = v[1], p.sy0 = v[2], p.sy1 = v[3];
        } else {
            p.scaled = false;
        }
    } else if (m == "IW") {
        if (v.size() >= 4) {
            // Converted at once, so a later SC or IP does not move the window. Sorting the corners
            // allows for mirrored scales.
            const PlotPoint a = user_to_plu(p, {v[0], v[1]}), b = user_to_plu(p, {v[2], v[3]});
            p.window = true;
            p.wx0 = std::min(a.x, b.x), p.wx1 = std::max(a.x, b.x);
            p.wy0 = std::min(a.y, b.y), p.wy1 = std::max(a.y, b.y);
        } else {
            p.window = false;
        }
    } else if (m == "SP") {
        // Without a number this is pen 0, white unless PC has changed it.
        p.pen = v.empty() ? 0 : int(v[0]);
    } else if (m == "PC") {
        if (!v.empty() && v[0] >= 0 && v[0] < 1024) {
            const std::size_t n = std::size_t(v[0]);
            // A pen number without three colour values still enlarges the palette but leaves the
            // pen's colour as it was.
            if (p.pens.size() <= n) p.pens.resize(n + 1, kBlack);
            auto ch = [](double x) { return std::uint8_t(std::clamp(x, 0.0, 255.0)); };
            if (v.size() >= 4) p.pens[n] = {ch(v[1]), ch(v[2]), ch(v[3])};
        }
    } else if (m == "NP") {
        // The palette only grows: a smaller count drops no pens, so their colours stay usable.
        const std::size_t n = v.empty() ? 8 : std::size_t(std::clamp(v[0], 2.0, 1024.0));
        if (p.pens.size() < n) p.pens.resize(n, kBlack);
        if (p.widths_mm.size() < n) p.widths_mm.resize(n, 0.35);
    } else if (m == "PW") {
        // Without a pen number the width goes to all pens.
        set_pen_width(p, v.empty() ? 0.35 : v[0], v.size() >= 2 ? int(v[1]) : -1);
    } else if (m == "LA") {
        if (v.empty()) p.cap = p.join = 1;
        // Pairs of attribute and value: 1 is the line end, 2 the join. Other attributes are passed
        // over.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            if (v[i] == 1) p.cap = int(v[i + 1]);
            if (v[i] == 2) p.join = int(v[i + 1]);
        }
    } else if (m == "LT") {
        if (v.empty()) {
            p.line_solid = true;
        } else {
            // A negative type is kept with its sign, which dashes reads as adaptive. Length and
            // mode keep their last values when left out.
            p.line_type = int(v[0]);
            // LT0 (dots at the points) is drawn solid.
            p.line_solid = v[0] == 0;
            if (v.size() >= 2) p.pattern_mm = v[1];
            if (v.size() >= 3) p.pattern_absolute = v[2] == 1;
        }
    } else if (m == "UL") {
        // A type and its negative share one definition. UL with just a number empties it, and
        // dashes then uses its default pattern.
        if (!v.empty() && std::abs(v[0]) >= 1 && std::abs(v[0]) <= 8)
            p.user_types[std::size_t(std::abs(v[0]))].assign(v.begin() + 1, v.end());
    } else if (m == "PU" || m == "PD") {
        // The pen changes before the moves, so the coordinates in the same command already follow
        // the new state.
        p.pen_down = m == "PD";
        moves(p.relative);
    } else if (m == "PA" || m == "PR") {
        // The mode outlasts the command: later PU and PD coordinates follow it.
        p.relative = m == "PR";
        moves(p.relative);
    } else if (m == "PE") {
        const bool down = p.pen_down;
        for (const PePoint& q : c.points) {
            PlotPoint u{q.x, q.y};
            if (!q.absolute) {
                const PlotPoint cur = plu_to_user(p, p.pos);
                u = {cur.x + u.x, cur.y + u.y};
            }
            // The stretch drawn so far must be stroked before the pen lifts, or the next pen-down
            // point would be joined to it across the gap.
            if (q.pen_up) flush_line(p, line);
            p.pen_down = !q.pen_up;
            add_segment(p, line, user_to_plu(p, u));
        }
        p.pen_down = down;
        // PE leaves the pen down after a pen-down point.
        if (!c.points.empty()) p.pen_down = !c.points.back().pen_up;
    } else if (m == "AA" || m == "AR") {
        // The third value is the sweep in degrees. A chord angle after it is not used, as
        // arc_points chooses its own steps.
        if (v.size() >= 3) {
            PlotPoint centre{v[0], v[1]};
            if (m == "AR") {
                const PlotPoint cur = plu_to_user(p, p.pos);
                centre = {cur.x + v[0], cur.y + v[1]};
            }
            arc(p, line, centre, v[2]);
        }
    } else if (m == "CI") {
        if (!v.empty()) {
            // The position is the centre and does not move, and the circle is drawn whether the
            // pen is up or down. Its 180 points are not closed here; stroke or the polygon fill
            // does that.
            const PlotPoint centre = plu_to_user(p, p.pos);
            Path circle;
            for (int k = 0; k < 180; ++k) {
                const double a = k * kPi / 90;
                circle.push_back(user_to_plu(p, {centre.x + v[0] * std::cos(a), centre.y + v[0] * std::sin(a)}));
            }
            if (p.polygon_mode)
                p.buffer.push_back(circle);
            else
                stroke(p, {circle}, true, false);
        }
    } else if (m == "BR") {
        for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
            // Control points and end are all relative to the start of their own curve, so `s` is
            // fixed before add_segment moves the position. The next six values start from where
            // this curve ended.
            const PlotPoint s = plu_to_user(p, p.pos);
            const PlotPoint c1{s.x + v[i], s.y + v[i + 1]}, c2{s.x + v[i + 2], s.y + v[i + 3]},
                e{s.x + v[i + 4], s.y + v[i + 5]};
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                const PlotPoint q{u * u * u * s.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                                  u * u * u * s.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y};
                add_segment(p, line, user_to_plu(p, q));
            }
        }
    } else if (m == "RR" || m == "RA" || m == "ER" || m == "EA") {
        if (v.size() >= 2) {
            PlotPoint corner{v[0], v[1]};
            // The second letter tells relative (R) from absolute (A), the first filled (R) from
            // edged (E).
            if (m[1] == 'R') {
                const PlotPoint cur = plu_to_user(p, p.pos);
                corner = {cur.x + v[0], cur.y + v[1]};
            }
            rectangle(p, corner, m[0] == 'R');
        }
    } else if (m == "PM") {
        // Mode 0 starts a polygon at the current position, 1 starts another subpath, and any other
        // value leaves the mode. The buffer survives, so FP and EP can both draw the same polygon.
        const int mode = v.empty() ? 0 : int(v[0]);
        if (mode == 0) {
            p.polygon_mode = true;
            p.buffer.clear();
            p.buffer.push_back({p.pos});
        } else if (mode == 1) {
            p.buffer.push_back({p.pos});
        } else {
            p.polygon_mode = false;
        }
    } else if (m == "FP") {
        std::vector<Path> paths;
        // Subpaths of fewer than three points enclose nothing; they come from pen-up moves and
        // PM1.
        for (const Path& s : p.buffer)
            if (s.size() >= 3) paths.push_back(s);
        // Parameter 1 selects nonzero winding; otherwise even-odd applies and nested subpaths make
        // holes.
        fill_area(p, paths, !v.empty() && v[0] == 1);
    } else if (m == "EP") {
        std::vector<Path> paths;
        for (const Path& s : p.buffer)
            if (s.size() >= 2) paths.push_back(s);
        stroke(p, paths, true, false);
    } else if (m == "FT") {
        // Type 2 is solid like 1. Type 11 without an index uses pattern 1, not the 0 that param
        // would give.
        p.fill_type = v.empty() ? 1 : int(v[0]);
        p.fill_a = param(c, 1), p.fill_b = param(c, 2);
        if (p.fill_type == 2) p.fill_type = 1;
        if (p.fill_type == 11 && v.size() < 2) p.fill_a = 1;
    } else if (m == "SV") {
        p.vector_type = v.empty() ? 0 : int(v[0]);
        p.vector_a = param(c, 1), p.vector_b = param(c, 2);
        if (p.vector_type == 130) p.vector_type = 1;  // the printer's grey: a shade
    } else if (m == "PP") {
        p.pixel_placement = !v.empty() && v[0] == 1 ? 1 : 0;
    } else if (m == "TR") {
        p.transparent = v.empty() || v[0] != 0;
    } else if (m == "AC") {
        // Converted at once, so hatches and patterns keep their origin when the scaling changes
        // later.
        p.anchor = v.size() >= 2 ? user_to_plu(p, {v[0], v[1]}) : PlotPoint{0, 0};
    } else if (m == "RF") {
        // The limits come before the conversion to integers and bound the storage: indices 0 to
        // 63, sides 1 to 64. Out of range, the command is ignored.
        if (v.size() >= 3 && v[0] >= 0 && v[0] < 64 && v[1] >= 1 && v[1] <= 64 && v[2] >= 1 && v[2] <= 64) {
            const std::size_t n = std::size_t(v[0]);
            if (p.patterns.size() <= n) p.patterns.resize(n + 1);
            Plotter::Pattern& pt = p.patterns[n];
            pt.w = int(v[1]), pt.h = int(v[2]);
            pt.pens.assign(std::size_t(pt.w * pt.h), 0);
            // Missing values leave pen 0 and surplus ones are dropped; either way the count is
            // reported and the pattern stays usable.
            for (std::size_t i = 0; i < pt.pens.size() && i + 3 < v.size(); ++i) pt.pens[i] = int(v[i + 3]);
            if (v.size() != pt.pens.size() + 3 && p.finding) p.finding("hpgl-rf", "RF with a wrong count of values");
        }
    } else if (m == "WU" || m == "DI" || m == "SD" || m == "FI" || m == "CF" || m == "DT" || m == "LB" ||
               m == "CO") {
        // Labels are shown by the caller; the rest changes nothing drawn here.
    } else if (p.finding) {
        p.finding("hpgl-unknown", "HP-GL/2 command " + m + " not interpreted");
    }
    // The one place where PU, PD, PA, PR, arcs and curves reach the page. For commands that
    // gathered no path it does nothing.
    flush_line(p, line);
}

}  // namespace reader
