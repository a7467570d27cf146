// The ScrollBar class and the scroll-bar functions (SB_CTL on a control,
// SB_HORZ/SB_VERT on a window's own bars).
//
// A scroll bar never moves its own thumb: clicks and keys send WM_HSCROLL or
// WM_VSCROLL to the parent (code, MAKELONG(pos, hwnd), the position signed),
// then SB_ENDSCROLL when the button or key is released. The program sets the
// position it wants with SetScrollPos, which never notifies.
#include <algorithm>

#include "platform/dialog/internal.h"

namespace win::dlg {

namespace {

// Runs scroll bar controls and holds the ranges and positions of both the controls and the
// windows' own bars. A control's state comes from st(), which creates it with the range 0 to 100
// on first use, so the functions work before any message has arrived. parts() derives the layout
// from the client area and that state; painting, hit testing and ScrollPartPoint all use it, so
// they agree on where the thumb is. Window bars live in BarsOf(), in arrays indexed by SB_HORZ and
// SB_VERT.
ScrollState* st(HWND h) {
    auto* s = As<ScrollState>(h);
    if (!s) {
        SetState(h, std::make_unique<ScrollState>());
        s = As<ScrollState>(h);
        s->max = 100;
    }
    return s;
}

bool vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }

// Sends nothing unless the bar is a child window. The position passes through WORD so that a
// negative one, such as -1 as FFFFh, fills only the low word and leaves the handle in the high
// word intact.
void send(HWND h, UINT16 code, INT16 pos) {
    Window* w = FindWnd(h);
    if (!w || !(w->style & WS_CHILD)) return;
    Send(w->parent, vertical(h) ? WM_VSCROLL : WM_HSCROLL, code, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pos), h)));
}

// The parts along the bar: arrow, page area, thumb, page area, arrow.
struct Parts {
    int len, arrow, thumb_at, thumb;
};
// Arrows and thumb are squares as wide as the bar, shrunk when it is short. A horizontal bar of
// 200 by 16 has arrows of 16, a thumb of 16 and a track of 200 - 32 - 16 = 152; in the range 0 to
// 100, position 25 puts the thumb at 16 + 25 * 152 / 100 = 54. A bar of 20 by 16 has arrows of 10
// and no thumb.
Parts parts(HWND h, const ScrollState* s) {
    GRECT r = Client(h);
    Parts p{};
    p.len = vertical(h) ? r.bottom - r.top : r.right - r.left;
    int across = vertical(h) ? r.right - r.left : r.bottom - r.top;
    p.arrow = std::min(across, p.len / 2);
    p.thumb = std::min(across, std::max(0, p.len - 2 * p.arrow));
    int track = std::max(0, p.len - 2 * p.arrow - p.thumb);
    int range = s->max - s->min;
    // An empty or reversed range leaves the thumb at the start of the track. The test also guards
    // the division and std::clamp, which needs its bounds in order.
    int rel = range > 0 ? (std::clamp<int>(s->pos, s->min, s->max) - s->min) * track / range : 0;
    p.thumb_at = p.arrow + rel;
    return p;
}

// In the bar of 200 with its thumb at 54, 0 to 15 is line up, 16 to 53 page up, 54 to 69 the
// thumb, 70 to 183 page down and the rest line down. The arrows are tested first, so they win when
// the bar is too short for anything else.
UINT16 part_at(HWND h, const ScrollState* s, LPARAM lp) {
    int v = vertical(h) ? static_cast<INT16>(HIWORD(lp)) : static_cast<INT16>(LOWORD(lp));
    Parts p = parts(h, s);
    if (v < p.arrow) return SB_LINEUP;
    if (v >= p.len - p.arrow) return SB_LINEDOWN;
    if (v < p.thumb_at) return SB_PAGEUP;
    if (v >= p.thumb_at + p.thumb) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// The inverse of the thumb placement in parts(), taking the mouse as the thumb's centre: at 100 in
// the bar of 200, (100 - 16 - 8) * 100 / 152 gives position 50.
INT16 pos_at(HWND h, const ScrollState* s, LPARAM lp) {
    // Signed, because under capture the mouse can be left of or above the bar.
    int v = vertical(h) ? static_cast<INT16>(HIWORD(lp)) : static_cast<INT16>(LOWORD(lp));
    Parts p = parts(h, s);
    // At least 1, since it divides below even when the bar has no track.
    int track = std::max(1, p.len - 2 * p.arrow - p.thumb);
    // A drag beyond either end stays at the minimum or the maximum.
    int rel = std::clamp(v - p.arrow - p.thumb / 2, 0, track);
    return static_cast<INT16>(s->min + rel * (s->max - s->min) / track);
}

void paint(HWND h, HDC dc) {
    ScrollState* s = st(h);
    GRECT r = Client(h);
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_SCROLLBAR);
    FillRect(dc, &r, bg);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Parts p = parts(h, s);
    // Takes offsets along the bar, so the same calls serve both directions.
    auto box = [&](int a, int b) {
        GRECT x = vertical(h) ? GRECT{r.left, static_cast<INT16>(a), r.right, static_cast<INT16>(b)}
                              : GRECT{static_cast<INT16>(a), r.top, static_cast<INT16>(b), r.bottom};
        FillRect(dc, &x, SysBrush(COLOR_BTNFACE));
        FrameRect(dc, &x, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    box(0, p.arrow);
    box(p.len - p.arrow, p.len);
    // With no range or when disabled, the bar is drawn without its thumb.
    if (s->max > s->min && !(StyleOf(h) & WS_DISABLED)) box(p.thumb_at, p.thumb_at + p.thumb);
}

}  // namespace

// The client point of a part of a scroll bar control (SB_LINEUP, SB_LINEDOWN,
// SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK: the thumb), or with code FFFFh the
// point on the track that stands for position `pos`.
bool ScrollPartPoint(HWND h, UINT16 code, INT16 pos, INT16* x, INT16* y) {
    // Returns false and leaves x and y alone for another class, an unknown code or a page area of
    // no size. With the bar of 200 and the thumb at 54, line up gives 8, page up (16 + 54) / 2 =
    // 35, page down (70 + 184) / 2 = 127 and line down 191, each at half the bar's width.
    if (!ClassIs(h, "ScrollBar")) return false;
    ScrollState* s = st(h);
    Parts p = parts(h, s);
    GRECT r = Client(h);
    int v = 0;
    switch (code) {
        case SB_LINEUP: v = p.arrow / 2; break;
        // The 1 taken off keeps the point inside the bar even when the arrow is less than 2 pixels
        // long.
        case SB_LINEDOWN: v = p.len - p.arrow / 2 - 1; break;
        case SB_PAGEUP:
            // With the thumb against the arrow there is no page area to click.
            if (p.thumb_at <= p.arrow) return false;
            v = (p.arrow + p.thumb_at) / 2;
            break;
        case SB_PAGEDOWN:
            if (p.thumb_at + p.thumb >= p.len - p.arrow) return false;
            v = (p.thumb_at + p.thumb + p.len - p.arrow) / 2;
            break;
        case SB_THUMBTRACK: v = p.thumb_at + p.thumb / 2; break;
        case 0xFFFF: {
            int track = std::max(1, p.len - 2 * p.arrow - p.thumb);
            int range = s->max - s->min;
            int rel = range > 0 ? (std::clamp<int>(pos, s->min, s->max) - s->min) * track / range : 0;
            // Half a thumb is added because pos_at() takes it off again.
            v = p.arrow + rel + p.thumb / 2;
            break;
        }
        default: return false;
    }
    int across = vertical(h) ? (r.right - r.left) / 2 : (r.bottom - r.top) / 2;
    *x = static_cast<INT16>(vertical(h) ? across : v);
    *y = static_cast<INT16>(vertical(h) ? v : across);
    return true;
}

LRESULT ScrollBarProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    ScrollState* s = st(h);
    switch (msg) {
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            UINT16 part = part_at(h, s, lp);
            // Capture and state are set before the parent hears of the click, so they are already
            // in place if its handler sends messages to the bar.
            SetCapture(h);
            s->captured = true;
            s->pressed = part;
            if (part == SB_THUMBTRACK) {
                s->tracking = true;
                // The press already reports the position under the mouse. With the thumb at 54 for
                // position 25, a press at 54 sends (54 - 16 - 8) * 100 / 152 = 19.
                send(h, SB_THUMBTRACK, pos_at(h, s, lp));
            } else {
                send(h, part, s->pos);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // Only a thumb drag follows the mouse; after a press on an arrow or page area, moves
            // send nothing.
            if (s->captured && s->tracking) send(h, SB_THUMBTRACK, pos_at(h, s, lp));
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            if (s->captured) {
                // Cleared before any message goes out, so that a cancel or a second release
                // arriving meanwhile finds nothing to end.
                s->captured = false;
                if (GetCapture() == h) ReleaseCapture();
                // A cancelled drag sends no final thumb position, only the SB_ENDSCROLL below.
                if (s->tracking && msg == WM_LBUTTONUP) send(h, SB_THUMBPOSITION, pos_at(h, s, lp));
                s->tracking = false;
                s->pressed = 0xFFFF;
                if (IsWindow(h)) send(h, SB_ENDSCROLL, s->pos);
            }
            return 0;
        case WM_KEYDOWN: {
            // FFFFh marks a key that does not scroll; it is swallowed without a message.
            UINT16 code = 0xFFFF;
            switch (static_cast<INT16>(wp)) {
                // Left and Up mean the same in both directions of bar, as do Right and Down.
                case VK_LEFT:
                case VK_UP: code = SB_LINEUP; break;
                case VK_RIGHT:
                case VK_DOWN: code = SB_LINEDOWN; break;
                case VK_PRIOR: code = SB_PAGEUP; break;
                case VK_NEXT: code = SB_PAGEDOWN; break;
                case VK_HOME: code = SB_TOP; break;
                case VK_END: code = SB_BOTTOM; break;
                default: break;
            }
            if (code != 0xFFFF) send(h, code, s->pos);
            return 0;
        }
        case WM_KEYUP:
            // Must list the same keys as WM_KEYDOWN, so that each scroll by key gets its
            // SB_ENDSCROLL.
            switch (static_cast<INT16>(wp)) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END: send(h, SB_ENDSCROLL, s->pos); break;
                default: break;
            }
            return 0;
        case WM_SETFOCUS: s->focus = true; return 0;
        case WM_KILLFOCUS: s->focus = false; return 0;
        // The thumb is drawn only on an enabled bar, so the change has to be repainted.
        case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
        case WM_SETFONT:
        case WM_GETFONT: return DefWindowProc(h, msg, wp, lp);  // a scroll bar has no text
        default: {
            LRESULT r = 0;
            if (CommonControlMessage(h, msg, wp, lp, s, &paint, r)) return r;
            return DefWindowProc(h, msg, wp, lp);
        }
    }
}

}  // namespace win::dlg

namespace win {

using namespace dlg;

INT16 SetScrollPos(HWND h, INT16 bar, INT16 pos, BOOL16 redraw) {
    if (!IsWindow(h)) return 0;
    if (bar == SB_CTL) {
        if (!ClassIs(h, "ScrollBar")) return 0;
        ScrollState* s = st(h);
        INT16 old = s->pos;
        // The bounds are put in order first, since a program may set a range with its minimum
        // above its maximum. Position 150 in the range 0 to 100 is stored as 100.
        s->pos = static_cast<INT16>(std::clamp<int>(pos, std::min(s->min, s->max), std::max(s->min, s->max)));
        if (redraw) InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    // Checked before bar is used as an index, here and in the functions below.
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    WindowBars& b = BarsOf(h);
    INT16 old = b.pos[bar];
    b.pos[bar] = static_cast<INT16>(std::clamp<int>(pos, std::min(b.min[bar], b.max[bar]), std::max(b.min[bar], b.max[bar])));
    return old;
}

INT16 GetScrollPos(HWND h, INT16 bar) {
    if (!IsWindow(h)) return 0;
    if (bar == SB_CTL) return ClassIs(h, "ScrollBar") ? st(h)->pos : 0;
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    return BarsOf(h).pos[bar];
}

void SetScrollRange(HWND h, INT16 bar, INT16 mn, INT16 mx, BOOL16 redraw) {
    if (!IsWindow(h)) return;
    if (bar == SB_CTL) {
        if (!ClassIs(h, "ScrollBar")) return;
        ScrollState* s = st(h);
        s->min = mn;
        s->max = mx;
        // The position is drawn into the new range without telling the parent: 80 becomes 50 when
        // the range shrinks to 0 to 50.
        s->pos = static_cast<INT16>(std::clamp<int>(s->pos, std::min(mn, mx), std::max(mn, mx)));
        if (redraw) InvalidateRect(h, nullptr, FALSE);
        return;
    }
    if (bar != SB_HORZ && bar != SB_VERT) return;
    WindowBars& b = BarsOf(h);
    b.min[bar] = mn;
    b.max[bar] = mx;
    b.pos[bar] = static_cast<INT16>(std::clamp<int>(b.pos[bar], std::min(mn, mx), std::max(mn, mx)));
}

// Both results are 0 for a bad window or bar, and either pointer may be null.
void GetScrollRange(HWND h, INT16 bar, INT16* mn, INT16* mx) {
    INT16 a = 0, b = 0;
    if (IsWindow(h)) {
        if (bar == SB_CTL && ClassIs(h, "ScrollBar")) a = st(h)->min, b = st(h)->max;
        else if (bar == SB_HORZ || bar == SB_VERT) a = BarsOf(h).min[bar], b = BarsOf(h).max[bar];
    }
    if (mn) *mn = a;
    if (mx) *mx = b;
}

void ShowScrollBar(HWND h, INT16 bar, BOOL16 show) {
    if (!IsWindow(h)) return;
    if (bar == SB_CTL) {
        // For a control the whole window is shown or hidden; for a window's own bars only the
        // flags change.
        ShowWindow(h, show ? SW_SHOW : SW_HIDE);
        return;
    }
    WindowBars& b = BarsOf(h);
    if (bar == SB_HORZ || bar == SB_BOTH) b.shown[0] = show != 0;
    if (bar == SB_VERT || bar == SB_BOTH) b.shown[1] = show != 0;
}

}  // namespace win
