// The drawing calls on screen and memory DCs: lines, figures, fills, pixels,
// the raster operations of PatBlt/BitBlt/StretchBlt (all 256, bitwise on the
// colour bytes), DIBs and icons.
//
// Box figures cover [left, right) x [top, bottom); the pen's outline runs
// through the corner pixels (left, top) and (right-1, bottom-1); lines leave
// out their last point; ellipses and polygons take the pixels whose centres
// lie inside.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdiscreen/internal.h"
#include "platform/module/templates.h"

namespace win {

using namespace gdi::screen;
using namespace gdi::screen::detail;

namespace {

// Turns GDI drawing calls into pixel writes on the surface behind a DC. A call first resolves its
// DC into a small context of record, surface and clip, and gives up when either pointer is
// missing. Lines, box figures and polygons then go through shared helpers to PutPixel or, for
// plain fills, straight into the surface row, while block transfers read source, brush and
// destination and combine them bit by bit. Coordinates stay in DC space until the DC origin is
// added just before a surface access. Pen, brush, colours and current position live in the DC's
// state, so results depend on what was selected or set before the call.
struct Ctx {
    Dc* dc = nullptr;
    Surface* s = nullptr;
    GRECT clip{};
    bool ok() const { return dc && s; }
};

// Resolves the DC in steps, and each step needs the one before: no record means no surface lookup,
// and no surface means no clip. Callers must test ok() before they use either pointer. The clip is
// taken once here and serves for the whole call.
Ctx ctx(HDC hdc) {
    Ctx c;
    c.dc = FindDc(hdc);
    if (!c.dc) return c;
    c.s = DcSurface(c.dc);
    if (c.s) c.clip = DcClip(c.dc);
    return c;
}

// Left and top belong to the rectangle, right and bottom do not, so an empty or inverted rectangle
// contains no pixel.
bool inside(const GRECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Takes DC coordinates. The clip test here uses the context's copy, and PutPixel then applies the
// DC's ROP2, so pen pixels mix with the destination as the program asked.
void plot(Ctx& c, int x, int y, DWORD colour) {
    if (inside(c.clip, x, y)) PutPixel(c.dc, c.s, x, y, colour);
}

// One span of the brush (DC coordinates).
void brush_span(Ctx& c, Obj* brush, int y, int x0, int x1) {
    // Clips the row first, then both ends of the span. Callers may therefore pass spans far
    // outside the clip, or with x1 <= x0, and nothing is drawn.
    if (y < c.clip.top || y >= c.clip.bottom) return;
    x0 = std::max<int>(x0, c.clip.left);
    x1 = std::min<int>(x1, c.clip.right);
    // The short cut holds only for R2_COPYPEN, because it overwrites without reading the
    // destination. Other ROP2 modes and non-solid brushes need the pixel loop below.
    if (brush && brush->brush_style == BS_SOLID && c.dc->s.rop2 == R2_COPYPEN) {
        // The common case, a plain fill: one colour, straight into the row.
        int sy = y + c.dc->oy;
        // Moves the span to surface columns and cuts it to the surface width. With ox = 20, DC
        // columns 5 to 9 become surface columns 25 to 29. Without the checks here and on the next
        // line the fill could run outside the pixel vector.
        int a = std::max(0, x0 + c.dc->ox), b = std::min(c.s->width, x1 + c.dc->ox);
        if (sy < 0 || sy >= c.s->height || a >= b) return;
        DWORD colour = ToSurface(c.s, brush->brush_color);
        std::fill(c.s->px.begin() + static_cast<long>(static_cast<std::size_t>(sy) * c.s->width + a),
                  c.s->px.begin() + static_cast<long>(static_cast<std::size_t>(sy) * c.s->width + b), colour);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        bool skip;
        DWORD p = BrushPixel(c.dc, brush, x, y, &skip);
        if (!skip) PutPixel(c.dc, c.s, x, y, p);
    }
}

// Folds a missing pen and PS_NULL into one null result, so the figure code can treat a null
// pointer as "no border".
Obj* pen_of(Ctx& c) {
    Obj* p = FindObj(c.dc->s.pen);
    return p && p->pen.lopnStyle != PS_NULL ? p : nullptr;
}

// A pen width of 0 still draws one pixel. No pen gives 0, which lets the figure code inset its
// interior by this value without a special case.
int pen_width(Obj* p) { return p ? std::max<int>(1, p->pen.lopnWidth.x) : 0; }

// A thin line by Bresenham, the last point left out; styled pens dash by
// their masks, one bit per three pixels.
void line(Ctx& c, Obj* pen, int x0, int y0, int x1, int y1) {
    if (!pen) return;
    DWORD colour = ToSurface(c.s, pen->pen.lopnColor);
    int w = pen_width(pen);
    // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3,
    // dy is -1 and err starts at 2; the loop plots (0,0), (1,0) and (2,1), then stops at (3,1)
    // without drawing it.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The index is capped at 5, so a style number above that still reads inside the table.
    BYTE mask = kStyleMasks[std::min<int>(pen->pen.lopnStyle, 5)];
    int step = 0;
    // The test comes before the drawing, so the end point is left out and a line of zero length
    // draws nothing.
    while (!(x0 == x1 && y0 == y1)) {
        // Solid and inside-frame pens bypass the mask. For the others, steps 0 to 2 read bit 7,
        // steps 3 to 5 read bit 6, and step 24 is back at bit 7. The step count starts at zero in
        // each call, so each segment of a figure begins its dashes afresh.
        bool on = pen->pen.lopnStyle == PS_SOLID || pen->pen.lopnStyle == PS_INSIDEFRAME ||
                  ((mask >> (7 - (step / 3) % 8)) & 1);
        if (on) {
            // Wider pens stamp a w by w square round each point. For w = 3 the offsets run from -1
            // to 1; for w = 2 they are -1 and 0.
            if (w == 1) plot(c, x0, y0, colour);
            else
                for (int yy = -w / 2; yy < w - w / 2; ++yy)
                    for (int xx = -w / 2; xx < w - w / 2; ++xx) plot(c, x0 + xx, y0 + yy, colour);
        } else if (c.dc->s.bk_mode == OPAQUE) {
            plot(c, x0, y0, ToSurface(c.s, c.dc->s.bk));
        }
        ++step;
        // The doubled error is saved before either axis moves, because both tests must see the
        // same value. When both pass, the step is diagonal.
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// Lets callers give the corners in any order. Only the edges are swapped, so the larger one stays
// the exclusive one.
void norm(int& l, int& t, int& r, int& b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

// The rows of a figure as spans: inside(x, y) decides each pixel centre.
template <class Inside>
void fill_figure(Ctx& c, int l, int t, int r, int b, Inside in) {
    // Visits each pixel of the box and asks the predicate, so a new shape needs only its own
    // inside test. The predicate is also asked about points outside the box and must answer false
    // there for the border to appear.
    Obj* brush = FindObj(c.dc->s.brush);
    Obj* pen = pen_of(c);
    DWORD pc = pen ? ToSurface(c.s, pen->pen.lopnColor) : 0;
    int w = pen_width(pen);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            if (!in(x, y)) continue;
            // The border: pixels within the pen's width of the figure's edge.
            bool border = false;
            // A pixel is border when a step of 1 to w pixels left, right, up or down leaves the
            // figure, so the pen grows inward. With w = 2, a pixel one column in from a straight
            // left edge is border and the next one is interior.
            if (pen)
                for (int k = 1; k <= w && !border; ++k)
                    border = !in(x - k, y) || !in(x + k, y) || !in(x, y - k) || !in(x, y + k);
            if (border) {
                // Border and interior exclude each other, so each pixel is written at most once,
                // which matters when ROP2 combines with the destination.
                plot(c, x, y, pc);
            } else if (brush && inside(c.clip, x, y)) {
                bool skip;
                DWORD p = BrushPixel(c.dc, brush, x, y, &skip);
                if (!skip) PutPixel(c.dc, c.s, x, y, p);
            }
        }
}

bool ellipse_in(double cx, double cy, double rx, double ry, int x, int y) {
    // A flat box has a zero radius. Returning here avoids the division and makes the figure empty.
    if (rx <= 0 || ry <= 0) return false;
    // The half moves the test to the pixel's centre. In a 4 by 4 box at the origin, pixel (0,0)
    // gives u = v = -0.75, a sum of 1.125, and is out; pixel (1,0) gives 0.0625 + 0.5625 = 0.625
    // and is in.
    double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1.0;
}

// Source pixel as the destination sees it: colour <-> mono by the DCs' colours.
DWORD convert(const Surface& src, Dc* sdc, const Surface& dst, Dc* ddc, DWORD p) {
    // Going from mono to colour, white takes the destination DC's background colour and black its
    // text colour.
    if (src.mono && !dst.mono) return (p ? ddc->s.bk : ddc->s.text) & 0xFFFFFF;
    // Going from colour to mono, only pixels exactly equal to the source DC's background become
    // white; the rest become black. This is how programs build masks from a colour bitmap.
    if (!src.mono && dst.mono) return p == (sdc->s.bk & 0xFFFFFF) ? 0xFFFFFF : 0;
    return p;
}

DWORD rop3(BYTE index, DWORD p, DWORD s, DWORD d) {
    // The three colour bytes are combined separately and the top byte stays zero, as the surface
    // format expects.
    DWORD out = 0;
    for (int k = 0; k < 3; ++k)
        out |= static_cast<DWORD>(rop3_apply(index, static_cast<BYTE>(p >> (8 * k)), static_cast<BYTE>(s >> (8 * k)),
                                             static_cast<BYTE>(d >> (8 * k))))
               << (8 * k);
    return out;
}

// The raster operation over a destination rectangle; `source(x, y, &pixel)`
// gives the already converted source pixel for destination pixel (x, y).
template <class Source>
bool blit(Ctx& c, int x, int y, int cx, int cy, DWORD rop, Source source) {
    BYTE idx = rop3_index(rop);
    Obj* brush = FindObj(c.dc->s.brush);
    // Cuts the rectangle to the clip before anything is read, so `source` is asked only about
    // pixels within it.
    int x0 = std::max<int>(x, c.clip.left), x1 = std::min<int>(x + cx, c.clip.right);
    int y0 = std::max<int>(y, c.clip.top), y1 = std::min<int>(y + cy, c.clip.bottom);
    bool uses_p = rop3_uses_pattern(rop);
    bool uses_s = rop3_uses_source(rop);
    // Read the source first: a blit onto itself equals one from an untouched copy.
    std::vector<DWORD> src;
    // Both extents must be positive before the buffer is sized, since a rectangle wholly outside
    // the clip gives a negative difference that would turn into a huge size.
    if (uses_s && x1 > x0 && y1 > y0) {
        src.resize(static_cast<std::size_t>(x1 - x0) * (y1 - y0));
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) src[static_cast<std::size_t>(yy - y0) * (x1 - x0) + (xx - x0)] = source(xx, yy);
    }
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            int sx = xx + c.dc->ox, sy = yy + c.dc->oy;
            // The clip is in DC coordinates, so the surface bounds are checked separately once the
            // origin has been added.
            if (sx < 0 || sy < 0 || sx >= c.s->width || sy >= c.s->height) continue;
            DWORD p = 0;
            if (uses_p) {
                bool skip;
                p = BrushPixel(c.dc, brush, xx, yy, &skip);
                // The operation needs a pattern value even where the brush would leave the pixel
                // alone, so black stands in.
                if (skip) p = ToSurface(c.s, 0);
            }
            DWORD s = uses_s ? src[static_cast<std::size_t>(yy - y0) * (x1 - x0) + (xx - x0)] : 0;
            DWORD out = rop3(idx, p, s, c.s->at(sx, sy));
            // A mono surface may hold only black and white, so the low bit of the result decides
            // which of the two is stored.
            if (c.s->mono) out = (out & 1) ? 0xFFFFFF : 0;
            c.s->put(sx, sy, out);
        }
    return true;
}

}  // namespace

// Needs only the DC record, not a surface. The old position comes back with x in the low word and
// y in the high word, so a result of 0 can mean either a bad DC or the old position (0,0).
DWORD gdi::screen::api::MoveTo(HDC hdc, INT16 x, INT16 y) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    DWORD old = MAKELONG(static_cast<WORD>(dc->s.cx), static_cast<WORD>(dc->s.cy));
    dc->s.cx = x;
    dc->s.cy = y;
    return old;
}

BOOL16 gdi::screen::api::LineTo(HDC hdc, INT16 x, INT16 y) {
    Ctx c = ctx(hdc);
    if (!c.ok()) return FALSE;
    line(c, pen_of(c), c.dc->s.cx, c.dc->s.cy, x, y);
    // The position moves even when there is no pen to draw with, so a following LineTo starts
    // where the program expects.
    c.dc->s.cx = x;
    c.dc->s.cy = y;
    return TRUE;
}

BOOL16 gdi::screen::api::Polyline(HDC hdc, const GPOINT* pts, INT16 n) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !pts || n < 2) return FALSE;
    // Each segment leaves out its end, which the next segment draws as its start. Joints of a thin
    // line are thus not drawn twice, and the last point stays undrawn.
    for (int i = 1; i < n; ++i) line(c, pen_of(c), pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL16 gdi::screen::api::Rectangle(HDC hdc, INT16 l16, INT16 t16, INT16 r16, INT16 b16) {
    Ctx c = ctx(hdc);
    if (!c.ok()) return FALSE;
    int l = l16, t = t16, r = r16, b = b16;
    norm(l, t, r, b);
    Obj* pen = pen_of(c);
    int w = pen_width(pen);
    if (pen && pen->pen.lopnStyle == PS_INSIDEFRAME) {
        // The box keeps its size: the pen lies inside.
    }
    Obj* brush = FindObj(c.dc->s.brush);
    // The fill is inset by the pen width so brush and border do not overlap. A box from 0 to 10
    // with a one-pixel pen fills columns 1 to 8; without a pen w is 0 and the whole box is filled.
    for (int y = t + w; y < b - w; ++y) brush_span(c, brush, y, l + w, r - w);
    if (pen) {
        DWORD pc = ToSurface(c.s, pen->pen.lopnColor);
        // Each pass draws one frame, k pixels further in, so a thick pen grows into the box.
        for (int k = 0; k < w; ++k) {
            for (int x = l; x < r; ++x) plot(c, x, t + k, pc), plot(c, x, b - 1 - k, pc);
            for (int y = t; y < b; ++y) plot(c, l + k, y, pc), plot(c, r - 1 - k, y, pc);
        }
    }
    return TRUE;
}

BOOL16 gdi::screen::api::RoundRect(HDC hdc, INT16 l16, INT16 t16, INT16 r16, INT16 b16, INT16 ew, INT16 eh) {
    Ctx c = ctx(hdc);
    if (!c.ok()) return FALSE;
    int l = l16, t = t16, r = r16, b = b16;
    norm(l, t, r, b);
    // ew and eh are full corner diameters, capped at the box's sides and then halved. With both at
    // or above the box size the figure becomes an ellipse.
    double rx = std::min(std::abs(ew), r - l) / 2.0, ry = std::min(std::abs(eh), b - t) / 2.0;
    fill_figure(c, l, t, r, b, [&](int x, int y) {
        // With zero radii the test below answers true for any point, so this check is what lets
        // the border search find the edge of a square-cornered box.
        if (x < l || x >= r || y < t || y >= b) return false;
        // Clamps the pixel centre to the band between the corner centres. With l = 0, r = 20 and
        // rx = 5, pixel 7 keeps its own centre and u is 0, while pixel 0 is measured from 5 and
        // gives u = -0.9. Only pixels in a corner have both u and v non-zero.
        double cx = x + 0.5 < l + rx ? l + rx : (x + 0.5 > r - rx ? r - rx : x + 0.5);
        double cy = y + 0.5 < t + ry ? t + ry : (y + 0.5 > b - ry ? b - ry : y + 0.5);
        if (rx <= 0 || ry <= 0) return true;
        double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    });
    return TRUE;
}

BOOL16 gdi::screen::api::Ellipse(HDC hdc, INT16 l16, INT16 t16, INT16 r16, INT16 b16) {
    Ctx c = ctx(hdc);
    if (!c.ok()) return FALSE;
    int l = l16, t = t16, r = r16, b = b16;
    norm(l, t, r, b);
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // The centre and radii are halves of whole numbers kept as doubles, so a box with an odd side
    // stays symmetric.
    fill_figure(c, l, t, r, b, [&](int x, int y) { return ellipse_in(cx, cy, rx, ry, x, y); });
    return TRUE;
}

BOOL16 gdi::screen::api::Polygon(HDC hdc, const GPOINT* pts, INT16 n) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !pts || n < 2) return FALSE;
    int l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (int i = 0; i < n; ++i) l = std::min<int>(l, pts[i].x), r = std::max<int>(r, pts[i].x), t = std::min<int>(t, pts[i].y), b = std::max<int>(b, pts[i].y);
    // The interior by pixel centre, even-odd.
    Obj* brush = FindObj(c.dc->s.brush);
    for (int y = t; y <= b; ++y) {
        // Vertices have whole coordinates, so the half-row centre never meets one. Horizontal
        // sides therefore never count as crossings and the division below cannot be by zero.
        double yc = y + 0.5;
        std::vector<double> xs;
        for (int i = 0; i < n; ++i) {
            const GPOINT& a = pts[i];
            const GPOINT& e = pts[(i + 1) % n];
            // Wrapping to the first vertex closes the outline, which makes the number of crossings
            // on a row even, so the sorted list splits cleanly into pairs.
            if ((a.y <= yc) != (e.y <= yc)) xs.push_back(a.x + (yc - a.y) * (e.x - a.x) / static_cast<double>(e.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Rounds each crossing to the first pixel whose centre is on or right of it. Crossings
            // at 2.5 and 6.5 give pixels 2 to 5: a centre on the left side counts, one on the
            // right side does not, so polygons sharing a side do not both fill it.
            int x0 = static_cast<int>(std::ceil(xs[k] - 0.5)), x1 = static_cast<int>(std::ceil(xs[k + 1] - 0.5));
            brush_span(c, brush, y, x0, x1);
        }
    }
    Obj* pen = pen_of(c);
    // The outline goes on after the fill so that it stays visible. A caller that repeats the first
    // point at the end only adds a side of zero length, which draws nothing.
    for (int i = 0; i < n; ++i) line(c, pen, pts[i].x, pts[i].y, pts[(i + 1) % n].x, pts[(i + 1) % n].y);
    return TRUE;
}

INT16 FillRect(HDC hdc, const GRECT* r, HBRUSH brush) {
    Ctx c = ctx(hdc);
    Obj* b = FindObj(brush);
    // Uses the brush passed in, not the one selected in the DC. A handle to another kind of object
    // fails with 0, while an empty rectangle still returns 1.
    if (!c.ok() || !r || !b || b->kind != Kind::brush) return 0;
    for (int y = r->top; y < r->bottom; ++y) brush_span(c, b, y, r->left, r->right);
    return 1;
}

INT16 FrameRect(HDC hdc, const GRECT* r, HBRUSH brush) {
    Ctx c = ctx(hdc);
    Obj* b = FindObj(brush);
    if (!c.ok() || !r || !b || b->kind != Kind::brush || r->right <= r->left || r->bottom <= r->top) return 0;
    brush_span(c, b, r->top, r->left, r->right);
    brush_span(c, b, r->bottom - 1, r->left, r->right);
    // The side columns skip the top and bottom rows, which already hold the corners.
    for (int y = r->top + 1; y < r->bottom - 1; ++y) {
        brush_span(c, b, y, r->left, r->left + 1);
        brush_span(c, b, y, r->right - 1, r->right);
    }
    return 1;
}

void InvertRect(HDC hdc, const GRECT* r) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !r) return;
    // DSTINVERT reads only the destination, so the source function is there just to satisfy the
    // template.
    blit(c, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT, [](int, int) { return 0u; });
}

void DrawFocusRect(HDC hdc, const GRECT* r) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !r) return;
    // A dotted frame by XOR, every other pixel, so drawing it twice removes it.
    auto xorp = [&](int x, int y) {
        if (!inside(c.clip, x, y)) return;
        int sx = x + c.dc->ox, sy = y + c.dc->oy;
        if (sx < 0 || sy < 0 || sx >= c.s->width || sy >= c.s->height) return;
        // Writes straight to the surface, past the DC's ROP2, because the second call must undo
        // the first exactly. Inverting all 24 bits also keeps a mono surface black and white.
        c.s->put(sx, sy, c.s->at(sx, sy) ^ 0xFFFFFF);
    };
    for (int x = r->left; x < r->right; ++x) {
        if ((x - r->left) % 2 == 0) xorp(x, r->top);
        // A frame one row high has the same top and bottom row; drawing both would cancel the
        // dots. The right column has the same guard below.
        if ((x - r->left) % 2 == 0 && r->bottom - 1 > r->top) xorp(x, r->bottom - 1);
    }
    for (int y = r->top + 1; y < r->bottom - 1; ++y) {
        if ((y - r->top) % 2 == 0) xorp(r->left, y);
        if ((y - r->top) % 2 == 0 && r->right - 1 > r->left) xorp(r->right - 1, y);
    }
}

COLORREF gdi::screen::api::SetPixel(HDC hdc, INT16 x, INT16 y, COLORREF colour) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !inside(c.clip, x, y)) return CLR_INVALID;
    DWORD v = ToSurface(c.s, colour);
    // Stores the colour directly, without ROP2, and returns what the surface holds, which on a
    // mono bitmap can differ from the colour asked for.
    c.s->put(x + c.dc->ox, y + c.dc->oy, v);
    return v;
}

COLORREF gdi::screen::api::GetPixel(HDC hdc, INT16 x, INT16 y) {
    Ctx c = ctx(hdc);
    if (!c.ok() || !inside(c.clip, x, y)) return CLR_INVALID;
    return c.s->at(x + c.dc->ox, y + c.dc->oy);
}

BOOL16 gdi::screen::api::PatBlt(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, DWORD rop) {
    Ctx c = ctx(hdc);
    // There is no source DC here, so an operation that needs one is refused.
    if (!c.ok() || rop3_uses_source(rop)) return FALSE;
    // A negative extent reaches back from the start point: x = 50 with cx = -10 becomes x = 40
    // with cx = 10, covering columns 40 to 49.
    if (cx < 0) x = static_cast<INT16>(x + cx), cx = static_cast<INT16>(-cx);
    if (cy < 0) y = static_cast<INT16>(y + cy), cy = static_cast<INT16>(-cy);
    return blit(c, x, y, cx, cy, rop, [](int, int) { return 0u; }) ? TRUE : FALSE;
}

BOOL16 gdi::screen::api::StretchBlt(HDC dest, INT16 x, INT16 y, INT16 cx, INT16 cy, HDC src, INT16 sx, INT16 sy, INT16 scx, INT16 scy,
                  DWORD rop) {
    Ctx c = ctx(dest);
    if (!c.ok()) return FALSE;
    // This comes before the source DC is looked up, so operations without a source work with any
    // source handle.
    if (!rop3_uses_source(rop)) return api::PatBlt(dest, x, y, cx, cy, rop);
    Ctx s = ctx(src);
    if (!s.ok() || cx == 0 || cy == 0 || scx == 0 || scy == 0) return FALSE;
    // Nearest pixel: destination pixel i samples source pixel floor(i * scx / cx).
    int dx0 = cx < 0 ? x + cx : x, dy0 = cy < 0 ? y + cy : y;
    int w = std::abs(cx), h = std::abs(cy);
    // Mirrors only when the two extents differ in sign. BitBlt passes the same extents for both
    // sides, so a negative size there copies without mirroring.
    bool flip_x = (cx < 0) != (scx < 0), flip_y = (cy < 0) != (scy < 0);
    int sw = std::abs(scx), sh = std::abs(scy);
    int sx0 = scx < 0 ? sx + scx : sx, sy0 = scy < 0 ? sy + scy : sy;
    const Surface& ss = *s.s;
    Dc* sdc = s.dc;
    return blit(c, dx0, dy0, w, h, rop, [&](int xx, int yy) -> DWORD {
        int i = xx - dx0, j = yy - dy0;
        if (flip_x) i = w - 1 - i;
        if (flip_y) j = h - 1 - j;
        // Scales by whole-number division. Shrinking 10 source columns to 4 samples columns 0, 2,
        // 5 and 7.
        int px = sx0 + static_cast<int>(static_cast<long long>(i) * sw / w) + sdc->ox;
        int py = sy0 + static_cast<int>(static_cast<long long>(j) * sh / h) + sdc->oy;
        // Points beyond the source read as white and still go through the conversion, so a mono
        // source gives the destination's background colour there.
        if (px < 0 || py < 0 || px >= ss.width || py >= ss.height) return convert(ss, sdc, *c.s, c.dc, 0xFFFFFF);
        return convert(ss, sdc, *c.s, c.dc, ss.at(px, py));
    }) ? TRUE : FALSE;
}

BOOL16 gdi::screen::api::BitBlt(HDC dest, INT16 x, INT16 y, INT16 cx, INT16 cy, HDC src, INT16 sx, INT16 sy, DWORD rop) {
    if (!rop3_uses_source(rop)) return api::PatBlt(dest, x, y, cx, cy, rop);
    return api::StretchBlt(dest, x, y, cx, cy, src, sx, sy, cx, cy, rop);
}

namespace {

// A DIB's pixels as a surface (bottom-up or top-down, 1/4/8/24/32 bits, BI_RGB).
bool dib_surface(const void* bits, const BITMAPINFO* info, Surface* out) {
    if (!bits || !info || info->bmiHeader.biSize < 40) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Rejects bad sizes before the pixel buffer is allocated, which bounds it to kMaxSurface on
    // each side.
    if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > kMaxSurface || h.biHeight == 0 ||
        std::abs(h.biHeight) > kMaxSurface)
        return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    // A colour count of 0 means the full table for the depth, such as 16 entries at 4 bits.
    int colours = bpp <= 8 ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << bpp) : 0;
    int height = std::abs(h.biHeight);
    std::size_t stride = dib_row_bytes(h.biWidth, bpp);
    out->width = h.biWidth;
    out->height = height;
    out->mono = false;
    out->px.assign(static_cast<std::size_t>(h.biWidth) * height, 0);
    const BYTE* rows = static_cast<const BYTE*>(bits);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row comes first in memory. The surface is filled
        // top-down, so in a 100-row image surface row 0 reads stored row 99.
        const BYTE* r = rows + static_cast<std::size_t>(h.biHeight < 0 ? y : height - 1 - y) * stride;
        for (int x = 0; x < h.biWidth; ++x) {
            // Stays -1 for 24 and 32 bits, where the pixel holds its own colour; 0 or more is an
            // index into the colour table.
            int i = -1;
            DWORD cval = 0;
            switch (bpp) {
                case 1: i = (r[x / 8] >> (7 - x % 8)) & 1; break;
                case 4: i = (r[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
                case 8: i = r[x]; break;
                case 24: cval = RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]); break;
                default: cval = RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]); break;
            }
            if (i >= 0) {
                // An index past the table falls back to entry 0, so the read stays inside it.
                const RGBQUAD& q = info->bmiColors[i < colours ? i : 0];
                cval = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
            out->put(x, y, cval);
        }
    }
    return true;
}

}  // namespace

INT16 gdi::screen::api::StretchDIBits(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 sx, INT16 sy, INT16 scx, INT16 scy,
                    const void* bits, const BITMAPINFO* info, UINT16, DWORD rop) {
    Ctx c = ctx(hdc);
    Surface s;
    if (!c.ok() || !dib_surface(bits, info, &s) || cx == 0 || cy == 0 || scx <= 0 || scy <= 0) return 0;
    // Source y counts from the DIB's bottom row.
    int w = std::abs(cx), h = std::abs(cy);
    // Turns the bottom-based start into a top-based row. For 100 rows, sy = 10 and scy = 20, top
    // is 70 and rows 70 to 89 are used, which are rows 10 to 29 from the bottom.
    int top = s.height - sy - scy;
    blit(c, cx < 0 ? x + cx : x, cy < 0 ? y + cy : y, w, h, rop, [&](int xx, int yy) -> DWORD {
        int i = xx - (cx < 0 ? x + cx : x), j = yy - (cy < 0 ? y + cy : y);
        int px = sx + static_cast<int>(static_cast<long long>(i) * scx / w);
        int py = top + static_cast<int>(static_cast<long long>(j) * scy / h);
        if (px < 0 || py < 0 || px >= s.width || py >= s.height) return 0xFFFFFF;
        // DIB colours are fitted to the surface by ToSurface, not by the DC's text and background
        // colours as in a bitmap copy.
        return ToSurface(c.s, s.at(px, py));
    });
    // The result is the number of source rows asked for, even when the clip hid some of them.
    return static_cast<INT16>(scy);
}

INT16 gdi::screen::api::SetDIBitsToDevice(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 sx, INT16 sy, UINT16 start,
                        UINT16 lines, const void* bits, const BITMAPINFO* info, UINT16 usage) {
    if (!info) return 0;
    // The bits hold scan lines start .. start + lines - 1 (counted from the bottom).
    BITMAPINFOHEADER h = info->bmiHeader;
    int height = std::abs(h.biHeight);
    if (lines == 0 || start >= height) return 0;
    // Trims the count to the rows left in the image: height 100, start 90 and 20 lines leave 10.
    // The check above keeps the difference positive.
    lines = static_cast<UINT16>(std::min<int>(lines, height - start));
    std::vector<BYTE> whole(dib_row_bytes(h.biWidth, h.biBitCount) * height, 0xFF);
    std::memcpy(whole.data() + dib_row_bytes(h.biWidth, h.biBitCount) * start, bits,
                dib_row_bytes(h.biWidth, h.biBitCount) * lines);
    // Copies the header and colour table so the height can be changed without touching the
    // caller's record. An 8-bit image with a colour count of 0 needs 40 + 4 * 256 = 1064 bytes.
    std::vector<BYTE> hdr(reinterpret_cast<const BYTE*>(info),
                          reinterpret_cast<const BYTE*>(info) + 40 + 4 * (h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0));
    auto* bi = reinterpret_cast<BITMAPINFO*>(hdr.data());
    bi->bmiHeader.biHeight = std::abs(h.biHeight);
    // Source and destination extents are equal, so this copies pixel for pixel without scaling.
    api::StretchDIBits(hdc, x, y, cx, cy, sx, sy, cx, cy, whole.data(), bi, usage, SRCCOPY);
    return static_cast<INT16>(lines);
}

BOOL16 DrawIcon(HDC hdc, INT16 x, INT16 y, HICON icon) {
    Ctx c = ctx(hdc);
    Obj* o = FindObj(icon);
    if (!c.ok() || !o || o->kind != Kind::icon) return FALSE;
    // AND the mask, then XOR the image.
    for (int j = 0; j < o->bits.height; ++j)
        for (int i = 0; i < o->bits.width; ++i) {
            int xx = x + i, yy = y + j;
            if (!inside(c.clip, xx, yy)) continue;
            int sx = xx + c.dc->ox, sy = yy + c.dc->oy;
            if (sx < 0 || sy < 0 || sx >= c.s->width || sy >= c.s->height) continue;
            // A black mask pixel clears the destination so the image colour replaces it. A white
            // one keeps it: a black image pixel then leaves the screen as it was, and a white one
            // inverts it. The mask must be at least as large as the image, since both are read at
            // the same point.
            DWORD d = c.s->at(sx, sy) & o->mask.at(i, j);
            c.s->put(sx, sy, ToSurface(c.s, d ^ o->bits.at(i, j)));
        }
    return TRUE;
}

}  // namespace win
