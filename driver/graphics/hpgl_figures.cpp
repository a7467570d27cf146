// OUTPUT, the rectangle fill and PIXEL in HP-GL/2.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/graphics/hpgl.h"

namespace morvexa {

namespace {

using win::DRAWMODE;
using win::GPOINT;
using win::GRECT;

// Turns GDI figures, pattern rectangles and single pixels into HP-GL/2 text. HpglOutputWith shifts
// the incoming points, settles the clip window and the logical operation, then hands 32-bit dots
// to one routine per figure. Closed figures position the pen, describe their shape, then go
// through FillWith and Edge in that order, so the border lies on the fill. What outlives a call
// sits in pdev->hpgl, such as the window flag, the scan nest and its fill key. Begin and end scan
// calls must pair up, since an encoded polyline stays open between them.
struct Pt {
    std::int32_t x, y;
    bool operator==(const Pt&) const = default;
};

std::int32_t Height(const PDEVICE* pdev) { return pdev->rcPaper.cyPrintable; }

void Put(PDEVICE* pdev, const char* s) { HpglPutBytes(pdev, s, static_cast<WORD>(std::strlen(s))); }

// Encoded-polyline bytes collected in chunks, so a polyline of any length
// costs one small buffer.
struct PeWriter {
    PDEVICE* pdev;
    BYTE buf[240];
    int n = 0;
    explicit PeWriter(PDEVICE* p) : pdev(p) {}
    // Leftover bytes go out when the writer leaves scope. Code that sends by another way must
    // flush or end the scope first, or the stream gets the bytes in the wrong order.
    ~PeWriter() { flush(); }
    void flush() {
        if (n > 0) HpglPutBytes(pdev, buf, static_cast<WORD>(n));
        n = 0;
    }
    void text(const char* s) {
        while (*s) byte(static_cast<BYTE>(*s++));
    }
    void byte(BYTE b) {
        if (n == sizeof buf) flush();
        buf[n++] = b;
    }
    void pair(std::int32_t x, std::int32_t y) {
        // A pair takes at most 12 bytes: at n = 228 it still fits the 240, at 229 the buffer is
        // sent first. EncodePeNumber gets no limit, so this test keeps it inside buf.
        if (n + 2 * kPeNumberMax > static_cast<int>(sizeof buf)) flush();
        n += EncodePeNumber(x, buf + n);
        n += EncodePeNumber(y, buf + n);
    }
};

// "PE=<" x, H - y ";": a pen-up absolute move.
void MoveTo(PDEVICE* pdev, std::int32_t x, std::int32_t y) {
    PeWriter w(pdev);
    w.text("PE=<");
    w.pair(x, Height(pdev) - y);
    w.byte(';');
}

bool PenDraws(const HpglPen* pen) { return pen != nullptr && pen->style != win::PS_NULL; }

// The fill command after pass 0 (or 2) and, when the fill asks for it, once
// more after pass 1 (or 3). A brush that paints nothing gets its selection
// but no fill command.
void FillWith(PDEVICE* pdev, const HpglBrush* brush, const DRAWMODE* dm, std::int16_t first, const char* command,
              std::initializer_list<HpglArg> args = {}) {
    SelectHpglAreaFill(pdev, brush, dm, first);
    if (!BrushPaints(brush)) return;
    HpglPrintf(pdev, command, args);
    if (SelectHpglAreaFill(pdev, brush, dm, static_cast<std::int16_t>(first + 1)) == 1) HpglPrintf(pdev, command, args);
}

void Edge(PDEVICE* pdev, const HpglPen* pen, const char* command, std::initializer_list<HpglArg> args = {}) {
    if (!PenDraws(pen)) return;
    SelectHpglPen(pdev, *pen, true);
    HpglPrintf(pdev, command, args);
}

void ScalingRestore(PDEVICE* pdev) {
    // An inch is 1016 plotter units, so 600 units across it make one unit one dot at 600 dpi;
    // every other resolution is taken as 300. Figures that change the scale must end with this, or
    // later coordinates land elsewhere.
    Put(pdev, pdev->mode.wResolution == 600 ? "IP0,0,1016,1016SC0,600,0,600;" : "IP0,0,1016,1016SC0,300,0,300;");
}

struct Box {
    std::int32_t l, t, r, b;
};

Box BoxOf(const Pt& a, const Pt& c) { return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)}; }

void Rectangle(PDEVICE* pdev, const Box& box, const HpglPen* pen, const HpglBrush* brush, const DRAWMODE* dm) {
    // An empty side counts as one dot: a box 10,20 to 10,50 goes out as RR1,-30. The height is
    // negative because the pen starts at the top and the printer's y runs up.
    const std::int32_t w = std::max<std::int32_t>(1, box.r - box.l), h = std::max<std::int32_t>(1, box.b - box.t);
    MoveTo(pdev, box.l, box.t);
    FillWith(pdev, brush, dm, 0, "RR%d,%d", {static_cast<std::int32_t>(w), static_cast<std::int32_t>(-h)});
    Edge(pdev, pen, "ER%d,%d", {static_cast<std::int32_t>(w), static_cast<std::int32_t>(-h)});
}

// "IP" over the box (plotter units) and the unit square 0..2 on it.
void BoxScaling(PDEVICE* pdev, const Box& box) {
    const std::int32_t H = Height(pdev);
    // SC without numbers turns user scaling off before P1 and P2 move. P1 becomes the box's top
    // left and P2 its bottom right, so under SC0,2,0,2 the centre is 1,1 and y grows down the
    // page.
    if (pdev->hpgl.bWindow != 0) Put(pdev, "SC");
    HpglPrintf(pdev, "IP%n,%n,%n,%n", {static_cast<std::int32_t>(box.l), static_cast<std::int32_t>(H - box.t),
                                        static_cast<std::int32_t>(box.r), static_cast<std::int32_t>(H - box.b)});
}

void Ellipse(PDEVICE* pdev, const Box& box, bool fill, const HpglPen* pen, const HpglBrush* brush, const DRAWMODE* dm) {
    BoxScaling(pdev, box);
    // A circle of radius 1 about 1,1 becomes the ellipse because the box stretches each axis
    // separately. Between PM0 and PM2 it is only stored; FillWith and Edge draw it after dot
    // scaling is back.
    Put(pdev, "SC0,2,0,2PU1,1PM0CI1PM2");
    ScalingRestore(pdev);
    if (fill) FillWith(pdev, brush, dm, 0, "FP1");
    Edge(pdev, pen, "EP");
}

// The sweep in degrees with one decimal, sign kept ("-0.5").
void SweepText(std::int32_t tenths, char* out) {
    char* p = out;
    // The sign is written apart because -5 / 10 is 0 and would lose it.
    if (tenths < 0) *p++ = '-';
    const std::int32_t a = std::abs(tenths);
    FormatHpgl(p, 16, 300, "%d.%d", {static_cast<std::int32_t>(a / 10), static_cast<std::int32_t>(a % 10)});
}

// Arcs, pies and chords.
void ArcFigure(PDEVICE* pdev, std::int16_t style, const Pt* p, const HpglPen* pen, const HpglBrush* brush,
               const DRAWMODE* dm) {
    const Box box = BoxOf(p[0], p[1]);
    const Pt start = p[2], end = p[3];
    if (start == end) {
        // A closed arc or chord is the whole ellipse.
        Ellipse(pdev, box, style != win::OS_ARC, pen, brush, dm);
        return;
    }
    const Pt centre{(box.l + box.r) / 2, (box.t + box.b) / 2};
    // A point on the centre has no angle. Equal points were handled above, so only one can be the
    // centre here, and a rectangle from it to the other is drawn instead.
    if (end == centre || start == centre) {
        const Pt other = end == centre ? start : end;
        Rectangle(pdev, BoxOf(centre, other), pen, brush, dm);
        return;
    }
    if (style == win::OS_ARC && !PenDraws(pen)) return;
    // Angles on the ellipse scaled to a circle (y up).
    const std::int64_t w = box.r - box.l, h = box.b - box.t;
    auto angle = [&](const Pt& q) {
        // Each offset is multiplied by the other axis' size, which turns the ellipse into a
        // circle. In a box 200 by 100 the top right corner lies 100 and 50 from the centre; both
        // products are 10000, hence 450 tenths.
        const std::int64_t dx = (q.x - centre.x) * h, dy = (centre.y - q.y) * w;
        // Scale both down together so the angle routine sees 32-bit values.
        std::int64_t sx = dx, sy = dy;
        while (std::abs(sx) > 0x3FFFFFFF || std::abs(sy) > 0x3FFFFFFF) {
            sx /= 2;
            sy /= 2;
        }
        return VectorAngle(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
    };
    const std::int32_t a0 = angle(start), a1 = angle(end);
    // GDI's arcs run counter-clockwise on the page; the unit square's y runs
    // down the page, so that is a negative sweep there.
    std::int32_t sweep = a0 - a1;
    // From 0 to 900 the sweep is already -900. From 2700 to 0 the difference is +2700, and taking
    // off 3600 gives -900 again. Distinct points with equal angles mean a full turn.
    if (a1 < a0) sweep -= 3600;
    if (sweep == 0) sweep = -3600;
    if (pdev->hpgl.wArcDirection != 0) sweep += 3600;
    if (style == win::OS_ARC) SelectHpglPen(pdev, *pen, false);
    // The start point on the ellipse.
    const std::int64_t rx2 = w, ry2 = h;  // diameters
    // Cosine is scaled by 16384 and w is a diameter, hence the division by 32768. Adding 16384
    // with the cosine's sign rounds to the nearest dot: w = 101 at angle 0 gives 50.5, so 51.
    const std::int32_t sx = centre.x + static_cast<std::int32_t>((rx2 * CosTenths(a0) + (CosTenths(a0) >= 0 ? 16384 : -16384)) / 32768);
    const std::int32_t sy = centre.y - static_cast<std::int32_t>((ry2 * SinTenths(a0) + (SinTenths(a0) >= 0 ? 16384 : -16384)) / 32768);
    // The start must be sent in dot scaling, before BoxScaling changes the units.
    MoveTo(pdev, sx, sy);
    BoxScaling(pdev, box);
    char s[24];
    SweepText(sweep, s);
    if (style == win::OS_ARC) {
        HpglPrintf(pdev, "SC0,2,0,2PDAA1,1,%sPU", {s});
        ScalingRestore(pdev);
        return;
    }
    HpglPrintf(pdev, "SC0,2,0,2PM0PDAA1,1,%s", {s});
    // PM2 closes the polygon with a straight line from the arc's end to its start, which is the
    // chord. A pie first draws to the centre, so the closing line is its second leg.
    Put(pdev, style == win::OS_CHORD ? "PM2" : "PA1,1PM2");
    ScalingRestore(pdev);
    FillWith(pdev, brush, dm, 0, "FP1");
    Edge(pdev, pen, "EP");
}

void RoundRect(PDEVICE* pdev, const Pt* p, const HpglPen* pen, const HpglBrush* brush, const DRAWMODE* dm) {
    const Box box = BoxOf(p[0], p[1]);
    const std::int32_t w = box.r - box.l, h = box.b - box.t;
    // Corner sizes lose their sign and are cut to the box, so the straight sides below cannot
    // become negative. Under 2 dots the halved radius would be 0, hence the plain rectangle.
    std::int32_t ew = std::min(std::abs(p[2].x), w), eh = std::min(std::abs(p[2].y), h);
    if (ew < 2 || eh < 2) {
        Rectangle(pdev, box, pen, brush, dm);
        return;
    }
    const std::int32_t rx = ew / 2, ry = eh / 2;
    const bool scaled = rx != ry;
    // Scaled so that the corners are circles: x by ry, y by rx.
    const std::int64_t kx = scaled ? ry : 1, ky = scaled ? rx : 1;
    // AR draws only circles, so unequal radii are scaled until they match. With rx 10 and ry 5, x
    // counts 5 units a dot and y 10; both radii become 50, which is R.
    const std::int32_t R = static_cast<std::int32_t>(scaled ? std::int64_t{rx} * ry : rx);
    const std::int32_t sideV = static_cast<std::int32_t>((h - 2 * ry) * ky);
    const std::int32_t sideH = static_cast<std::int32_t>((w - 2 * rx) * kx);
    MoveTo(pdev, box.l, box.t + ry);
    const std::int32_t res = pdev->mode.wResolution == 600 ? 600 : 300;
    if (scaled) HpglPrintf(pdev, "SC0,%d,0,%d", {static_cast<std::int32_t>(res * kx), static_cast<std::int32_t>(res * ky)});
    {
        // The outline runs down the left side, along the bottom, up the right and back along the
        // top, with a counter-clockwise corner after each side. Each side is flushed before its
        // AR, which bypasses the writer; each AR but the last opens the next PE.
        PeWriter pw(pdev);
        pw.text("PM0PE");
        pw.pair(0, -sideV);
        pw.byte(';');
        pw.flush();
        HpglPrintf(pdev, "AR%d,0,90PE", {static_cast<std::int32_t>(R)});
        pw.pair(sideH, 0);
        pw.byte(';');
        pw.flush();
        HpglPrintf(pdev, "AR0,%d,90PE", {static_cast<std::int32_t>(R)});
        pw.pair(0, sideV);
        pw.byte(';');
        pw.flush();
        HpglPrintf(pdev, "AR%d,0,90PE", {static_cast<std::int32_t>(-R)});
        pw.pair(-sideH, 0);
        pw.byte(';');
        pw.flush();
        HpglPrintf(pdev, "AR0,%d,90", {static_cast<std::int32_t>(-R)});
    }
    Put(pdev, "PM2PAPU");
    if (scaled) ScalingRestore(pdev);
    FillWith(pdev, brush, dm, 0, "FP");
    Edge(pdev, pen, "EP");
}

// The further points of a polyline or polygon: relative PE, or in polyline
// mode 2 relative Bezier segments.
void FurtherPoints(PDEVICE* pdev, const std::vector<Pt>& pts, bool polygon) {
    // A polyline arrives with its PE still open after the first point, so only a polygon writes
    // the mnemonic. Steps are relative with y reversed: from 10,10 to 15,30 is 5,-20.
    if (pdev->hpgl.wPolyMode != 2) {
        PeWriter w(pdev);
        if (polygon) w.text("PE");
        for (std::size_t i = 1; i < pts.size(); ++i) w.pair(pts[i].x - pts[i - 1].x, pts[i - 1].y - pts[i].y);
        w.byte(';');
        return;
    }
    std::string text = "PDBR";
    std::size_t i = 1;
    bool firstSegment = true;
    auto rel = [&](const Pt& from, const Pt& q) {
        char t[32];
        FormatHpgl(t, sizeof t, 300, "%d,%d", {static_cast<std::int32_t>(q.x - from.x), static_cast<std::int32_t>(from.y - q.y)});
        return std::string(t);
    };
    while (i < pts.size()) {
        const Pt from = pts[i - 1];
        Pt c1, c2, e;
        const std::size_t left = pts.size() - i;
        // Five points after the start make two segments: the first three points, then the last
        // two, whose single control point is used twice. All pairs are relative to the segment's
        // start, not to each other.
        if (left >= 3) {
            c1 = pts[i], c2 = pts[i + 1], e = pts[i + 2];
            i += 3;
        } else if (left == 2) {
            c1 = pts[i], c2 = pts[i], e = pts[i + 1];
            i += 2;
        } else {
            // A single point left: a straight segment to it.
            c1 = from, c2 = pts[i], e = pts[i];
            i += 1;
        }
        if (!firstSegment) text += ',';
        firstSegment = false;
        text += rel(from, c1) + ',' + rel(from, c2) + ',' + rel(from, e);
        if (text.size() > 200) {
            HpglPutBytes(pdev, text.data(), static_cast<WORD>(text.size()));
            text.clear();
        }
    }
    text += "PU";
    HpglPutBytes(pdev, text.data(), static_cast<WORD>(text.size()));
}

void Polyline(PDEVICE* pdev, const std::vector<Pt>& pts, const HpglPen* pen) {
    if (!PenDraws(pen) || pts.size() < 2) return;
    PdevHpgl& h = pdev->hpgl;
    // On Windows 95 the pen's join byte replaces wLineJoin only while SelectHpglPen runs, then the
    // saved word returns. Elsewhere a join of 1, set while wLastLa[1] is -1, stays.
    const std::int16_t join = h.wLineJoin;
    if (gModule.startup.gIsWindows95) {
        // Join words: 0 miter, 1 round, 2 bevel.
        if (pen->join & win::PS_JOIN_ROUND_BYTE) h.wLineJoin = 1;
        else if (pen->join & win::PS_JOIN_MITER_BYTE) h.wLineJoin = 0;
        else if (pen->join & win::PS_JOIN_BEVEL_BYTE) h.wLineJoin = 2;
        else h.wLineJoin = 1;
    } else if (h.wLastLa[1] == -1) {
        h.wLineJoin = 1;
    }
    SelectHpglPen(pdev, *pen, false);
    if (gModule.startup.gIsWindows95) h.wLineJoin = join;
    {
        PeWriter w(pdev);
        w.text("PE=<");
        w.pair(pts[0].x, Height(pdev) - pts[0].y);
        if (h.wPolyMode == 2) w.byte(';');
    }
    FurtherPoints(pdev, pts, false);
}

void Polygon(PDEVICE* pdev, std::int16_t style, const std::vector<Pt>& pts, const HpglPen* pen,
             const HpglBrush* brush, const DRAWMODE* dm) {
    if (pts.size() < 2) return;
    MoveTo(pdev, pts[0].x, pts[0].y);
    Put(pdev, "PM");
    FurtherPoints(pdev, pts, true);
    Put(pdev, "PM2PAPU");
    const bool winding = style == win::OS_WINDPOLYGON;
    // FP1 fills by the winding rule, FP by even-odd.
    FillWith(pdev, brush, dm, 2, winding ? "FP1" : "FP");
    Edge(pdev, pen, "EP");
}

// What a scan record is filled with, to tell when a nest changes fills.
DWORD ScanKey(const HpglBrush* brush, const HpglPen* pen) {
    // Fields are hashed one by one so that padding cannot make equal fills differ. The pen counts
    // only when there is no brush.
    DWORD k = 2166136261u;
    auto mix = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        for (std::size_t i = 0; i < n; ++i) k = (k ^ b[i]) * 16777619u;
    };
    if (brush) {
        mix(&brush->style, sizeof brush->style);
        mix(&brush->color, sizeof brush->color);
        mix(&brush->hatch, sizeof brush->hatch);
        mix(brush->rows, sizeof brush->rows);
        mix(brush->planes, sizeof brush->planes);
        k ^= 1;
    } else if (pen) {
        mix(&pen->color, sizeof pen->color);
        k ^= 2;
    }
    return k;
}

void ScanRecord(PDEVICE* pdev, const std::vector<Pt>& pts) {
    // pts[0]: (span count, y); then (x1, x2) per span.
    if (pts.size() < 2) return;
    const std::int32_t y = Height(pdev) - pts[0].y;
    PeWriter w(pdev);
    std::int32_t prev = 0;
    // Spans 10-20 and 30-40 go out as an absolute pen-up move to 10, a stroke of 10, a pen-up step
    // of 10 and a stroke of 10. The PE is left open for the caller to end.
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const std::int32_t x1 = pts[i].x, x2 = pts[i].y;
        if (i == 1) {
            w.text("=<");
            w.pair(x1, y);
        } else {
            w.byte('<');
            w.pair(x1 - prev, 0);
        }
        w.pair(x2 - x1, 0);
        prev = x2;
    }
}

void OpenScanFill(PDEVICE* pdev, const HpglBrush* brush, const HpglPen* pen, const DRAWMODE* dm) {
    // The logical operation goes first, because SelectHpglFill ends with an open PE, where only
    // coordinates may follow.
    if (dm) SendHpglRop2(pdev, dm->Rop2);
    SelectHpglFill(pdev, brush, pen, dm);
    pdev->hpgl.dwScanKey = ScanKey(brush, pen);
}

}  // namespace

INT16 HpglOutputWith(PDEVICE* pdev, INT16 style, INT16 count, const GPOINT* points, const HpglPen* pen,
                     const HpglBrush* brush, const DRAWMODE* dm, const GRECT* clip) {
    if (pdev == nullptr) return 0;
    PdevHpgl& h = pdev->hpgl;
    const int shift = pdev->band.wCoordShift;
    std::vector<Pt> pts;
    if (points != nullptr && count > 0) {
        pts.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) pts.push_back({points[i].x >> shift, points[i].y >> shift});
    }
    const std::int32_t H = Height(pdev);
    const bool scans = style == win::OS_SCANLINES || style == win::OS_BEGINNSCAN || style == win::OS_ENDNSCAN;

    if (!scans) {
        if (clip != nullptr) {
            HpglPrintf(pdev, "IW%d,%d,%d,%d", {clip->left >> shift, static_cast<std::int32_t>(H - (clip->top >> shift)),
                                                clip->right >> shift, static_cast<std::int32_t>(H - (clip->bottom >> shift))});
            h.bWindow = 1;
        } else if (h.bWindow != 0) {
            Put(pdev, "IW");
            h.bWindow = 0;
        }
    } else if (style == win::OS_SCANLINES && h.bWindow == 1) {
        Put(pdev, "IW");
        h.bWindow = 0;
    }

    if (!scans && dm) SendHpglRop2(pdev, dm->Rop2);

    switch (style) {
    case win::OS_RECTANGLE:
        if (pts.size() >= 2) Rectangle(pdev, BoxOf(pts[0], pts[1]), pen, brush, dm);
        break;
    case win::OS_ELLIPSE:
    case win::OS_CIRCLE:
        if (pts.size() >= 2) {
            const Box box = BoxOf(pts[0], pts[1]);
            if (box.r > box.l && box.b > box.t) Ellipse(pdev, box, true, pen, brush, dm);
        }
        break;
    case win::OS_ARC:
    case win::OS_PIE:
    case win::OS_CHORD:
        if (pts.size() >= 4) {
            const Box box = BoxOf(pts[0], pts[1]);
            if (box.r > box.l && box.b > box.t) ArcFigure(pdev, style, pts.data(), pen, brush, dm);
        }
        break;
    case win::OS_ROUNDRECT:
        if (pts.size() >= 3) RoundRect(pdev, pts.data(), pen, brush, dm);
        else if (pts.size() == 2) Rectangle(pdev, BoxOf(pts[0], pts[1]), pen, brush, dm);
        break;
    case win::OS_POLYLINE: Polyline(pdev, pts, pen); break;
    case win::OS_WINDPOLYGON:
    case win::OS_ALTPOLYGON: Polygon(pdev, style, pts, pen, brush, dm); break;
    case win::OS_SCANLINES: {
        // A hollow brush skips the record even if there is a pen; the pen's colour serves only
        // when there is no brush at all.
        if (brush && brush->style == win::BS_HOLLOW) break;
        if (!brush && !PenDraws(pen)) break;
        if (h.wScanNest == 0) {
            OpenScanFill(pdev, brush, pen, dm);
            ScanRecord(pdev, pts);
            Put(pdev, ";");
        } else {
            if (ScanKey(brush, pen) != h.dwScanKey) {
                // Another fill inside the nest (the figure's border after its
                // interior): the open polyline ends and one in the new fill starts.
                Put(pdev, ";");
                SelectHpglFill(pdev, brush, pen, dm);
                h.dwScanKey = ScanKey(brush, pen);
            }
            ScanRecord(pdev, pts);
        }
        break;
    }
    case win::OS_BEGINNSCAN:
        // Only the outermost begin opens a fill. Two begins and two ends count 1, 2, 1, 0, and the
        // ';' goes out at 0; an end without a begin is ignored.
        if (h.wScanNest == 0) {
            if (h.bWindow == 1) h.bWindow = 2;
            OpenScanFill(pdev, brush, pen, dm);
        }
        ++h.wScanNest;
        break;
    case win::OS_ENDNSCAN:
        if (h.wScanNest > 0 && --h.wScanNest == 0) Put(pdev, ";");
        break;
    default: break;
    }
    return 1;
}

INT16 HpglOutput(PDEVICE* pdev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
                 DRAWMODE* lpDrawMode, GRECT* lpClipRect) {
    HpglPen pen;
    HpglBrush brush;
    const bool hasPen = PenOf(lpPPen, pen);
    const bool hasBrush = BrushOf(lpPBrush, brush);
    return HpglOutputWith(pdev, style, count, lpPoints, hasPen ? &pen : nullptr, hasBrush ? &brush : nullptr,
                          lpDrawMode, lpClipRect);
}

INT16 HpglRectFill(PDEVICE* pdev, const HpglBrush* brush, const GRECT& rect, const DRAWMODE* dm) {
    if (brush == nullptr) return 0;
    PdevHpgl& h = pdev->hpgl;
    // This fill takes no clip, so a window left by an earlier figure is removed first.
    if (h.bWindow != 0) {
        Put(pdev, "IW");
        h.bWindow = 0;
    }
    const std::int32_t l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    const std::int32_t t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
    MoveTo(pdev, l, t);
    const std::int32_t w = std::max<std::int32_t>(1, r - l), hh = std::max<std::int32_t>(1, b - t);
    const bool pp0 = gModule.startup.tuning.ROP90PP == 1;
    for (std::int16_t pass = 0; pass < 2; ++pass) {
        // The selection is made in both passes, but its result counts only in pass 1, where
        // anything but 1 ends the loop without a second RR.
        if (SelectHpglAreaFill(pdev, brush, dm, pass) != 1 && pass == 1) break;
        if (!BrushPaints(brush)) break;
        if (pp0) Put(pdev, "PP0");
        HpglPrintf(pdev, "RR%d,%d", {static_cast<std::int32_t>(w), static_cast<std::int32_t>(-hh)});
    }
    return 1;
}

DWORD HpglPixel(PDEVICE* pdev, INT16 x, INT16 y, DWORD color, DRAWMODE* lpDrawMode) {
    if (pdev == nullptr) return 0;
    if (lpDrawMode) SendHpglRop2(pdev, lpDrawMode->Rop2);
    if (IsColorPage(pdev)) {
        HpglPrintf(pdev, "PC255,%d,%d,%d;SP255", {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF});
        pdev->hpgl.wPen = 255;
    } else {
        // The weights add up to 16, so white stays 255 and gives 0 percent, and black gives 100.
        // Pure red is 1275 >> 4 = 79, then 79 * 100 / 255 = 30, so 70 goes out.
        const int g = (5 * (color & 0xFF) + 9 * ((color >> 8) & 0xFF) + 2 * ((color >> 16) & 0xFF)) >> 4;
        HpglPrintf(pdev, "SV130,%d", {100 - g * 100 / 255});
    }
    // The pen now draws in this colour: the next figure's pen goes out again.
    pdev->hpgl.bPenSent = 0;
    HpglPrintf(pdev, "PAPU%d,%d;PDPU", {x, static_cast<std::int32_t>(Height(pdev) - y)});
    return 1;
}

}  // namespace morvexa
