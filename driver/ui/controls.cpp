// The driver's control classes and the subclassing of the standard controls.
#include "driver/ui/controls.h"

#include <cstdlib>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/memory.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"

namespace morvexa {

using namespace win;

namespace {

// Runs the window procedures of a panel, a spin and a bitmap control, and puts a reporting layer
// in front of six standard control classes. Panel and spin keep their state in a local-heap block
// made in WM_NCCREATE and freed in WM_NCDESTROY, found through window word 0; the bitmap control
// keeps its bitmap handle in that word. Presses and timer ticks on the spin go through Step, which
// moves the position and tells the owner through Notify. InitControlSubclassing must record the
// class procedures before SUBCLASSCHILDWNDPROC installs replacements, because those chain to the
// recorded ones.
constexpr INT16 kDefaultColourIndex[5] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNSHADOW, -1, COLOR_WINDOWFRAME};

// Slots are 0 face, 1 text, 2 shadow, 3 light and 4 frame. A stored -1 falls back to the system
// colour of the slot, read at each call, so a change of system colours shows at the next paint.
// Slot 3 has no system index and falls back to white.
COLORREF Colour(const LONG colours[5], int slot) {
    if (colours[slot] != -1) return static_cast<COLORREF>(colours[slot]);
    const INT16 index = kDefaultColourIndex[slot];
    return index < 0 ? RGB(255, 255, 255) : GetSysColor(index);
}

// The instance lives in the local heap; the window's two extra bytes hold
// its handle.
template <class T>
T* InstanceOf(HWND hwnd) {
    // Word 0 stays 0 until CreateInstance has run and again after FreeInstance, so messages that
    // arrive outside that span get null and the callers must test for it.
    const HLOCAL h = static_cast<HLOCAL>(GetWindowWord(hwnd, 0));
    return h ? static_cast<T*>(LocalLock(h)) : nullptr;
}

template <class T>
T* CreateInstance(HWND hwnd) {
    // LHND zero-fills the block, so the text starts empty and the state bits start clear without
    // being set one by one.
    const HLOCAL h = LocalAlloc(LHND, sizeof(T));
    if (h == 0) return nullptr;
    SetWindowWord(hwnd, 0, static_cast<WORD>(h));
    return static_cast<T*>(LocalLock(h));
}

void FreeInstance(HWND hwnd) {
    // The word is cleared in the same call that fetches the handle, so a later InstanceOf finds
    // null instead of a freed block.
    const HLOCAL h = static_cast<HLOCAL>(SetWindowWord(hwnd, 0, 0));
    if (h) LocalFree(h);
}

// Only valid for the lParam of WM_NCCREATE or WM_CREATE, which points to a CREATESTRUCT. A missing
// name becomes an empty string, so callers need no null test.
const char* CreationText(LPARAM lParam) {
    const auto* cs = reinterpret_cast<const face16::CREATESTRUCT*>(lParam);
    return cs && cs->lpszName ? cs->lpszName : "";
}

GRECT Client(HWND hwnd) {
    face16::RECT r{};
    GetClientRect(hwnd, &r);
    return GRECT{r.left, r.top, r.right, r.bottom};
}

// Draws `width` nested one-pixel rings, each one pixel further in, and stops early once a ring
// would have no extent. Swapping the two pens turns a raised edge into a sunken one. The caller's
// pen is not put back here, so callers restore it themselves.
void Bevel(HDC dc, const GRECT& r, int width, HPEN light, HPEN dark) {
    for (int i = 0; i < width; ++i) {
        const INT16 l = static_cast<INT16>(r.left + i), t = static_cast<INT16>(r.top + i);
        const INT16 rr = static_cast<INT16>(r.right - 1 - i), b = static_cast<INT16>(r.bottom - 1 - i);
        if (rr <= l || b <= t) break;
        SelectObject(dc, light);
        // LineTo leaves out its end point and the next line starts there, so the corners take the
        // colour of the following line; the last dark line stops short of the bottom left pixel,
        // which stays light.
        MoveTo(dc, l, b);
        LineTo(dc, l, t);
        LineTo(dc, rr, t);
        SelectObject(dc, dark);
        LineTo(dc, rr, b);
        LineTo(dc, l, b);
    }
}

// ---- frame panel ----

void PaintFrame(HWND hwnd, FramePanel* f) {
    face16::PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    HPEN pens[5];
    for (int i = 0; i < 5; ++i) pens[i] = CreatePen(PS_SOLID, 1, Colour(f->colours, i));
    const HBRUSH back = CreateSolidBrush(Colour(f->colours, 0));
    HPEN light = pens[3], dark = pens[2];
    // The light comes from the upper left, so exchanging the pens makes the panel look pressed in.
    if (f->style & 1) std::swap(light, dark);  // sunken
    const HGDIOBJ oldPen = SelectObject(dc, pens[0]);
    GRECT r = Client(hwnd);
    const int bevel = f->numbers[0] < 0 ? 0 : f->numbers[0];
    // With bit 3 the panel shows text: the first number is then the margin before a one-pixel
    // bevel. Without it the same number is the thickness of a bevel at the window's edge. With 3,
    // for example, the text variant draws one ring 3 pixels in, the other variant three rings from
    // the edge inwards.
    if (f->style & 8) {
        FillRect(dc, &r, back);
        GRECT in{static_cast<INT16>(r.left + bevel), static_cast<INT16>(r.top + bevel),
                 static_cast<INT16>(r.right - bevel), static_cast<INT16>(r.bottom - bevel)};
        Bevel(dc, in, 1, light, dark);
        SetTextColor(dc, Colour(f->colours, 1));
        SetBkColor(dc, Colour(f->colours, 0));
        GRECT text{static_cast<INT16>(in.left + 5), static_cast<INT16>(in.top + 3), static_cast<INT16>(in.right - 5),
                   static_cast<INT16>(in.bottom - 2)};
        DrawText(dc, f->text, -1, &text, DT_WORDBREAK);
    } else {
        // WM_ERASEBKGND is answered without painting, so without bit 4 the area inside the bevel
        // keeps whatever was on the screen.
        if (f->style & 0x10) FillRect(dc, &r, back);
        Bevel(dc, r, bevel, light, dark);
    }
    // Uses the same inset as the text variant's bevel, so with bits 2 and 3 both set this frame is
    // drawn over that one-pixel ring.
    if (f->style & 4) {
        GRECT in{static_cast<INT16>(r.left + bevel), static_cast<INT16>(r.top + bevel),
                 static_cast<INT16>(r.right - bevel), static_cast<INT16>(r.bottom - bevel)};
        const HBRUSH edge = CreateSolidBrush(Colour(f->colours, 4));
        FrameRect(dc, &in, edge);
        DeleteObject(edge);
    }
    // GDI objects must not be deleted while selected, so the old pen goes back in before the loop
    // deletes the five.
    SelectObject(dc, oldPen);
    for (HPEN p : pens) DeleteObject(p);
    DeleteObject(back);
    EndPaint(hwnd, &ps);
}

// ---- spin ----

bool Vertical(const SpinControl* s) { return s->style & 1; }

// 1: the first half (left or upper), 2: the second.
int HalfAt(HWND hwnd, const SpinControl* s, LPARAM lParam) {
    // Gives 0 for a point outside the client area, which can happen while the mouse is captured.
    // The coordinates are signed for that reason: a pointer left of the window gives a negative x.
    // In a client area 21 high, y = 9 is half 1 and y = 10 is half 2.
    const GRECT r = Client(hwnd);
    const INT16 x = static_cast<INT16>(LOWORD(lParam)), y = static_cast<INT16>(HIWORD(lParam));
    if (x < r.left || y < r.top || x >= r.right || y >= r.bottom) return 0;
    if (Vertical(s)) return y >= (r.top + r.bottom) / 2 ? 2 : 1;
    return x >= (r.left + r.right) / 2 ? 2 : 1;
}

// Still names the half while the pointer has strayed off it; callers test bit 2 separately to know
// whether the press is active at the moment.
int PressedHalf(const SpinControl* s) { return (s->state & 8) ? 1 : (s->state & 0x10) ? 2 : 0; }

// Reports in the form of a scroll bar message: the code in wParam, the position in the low word
// and the spin's handle in the high word of lParam. Without an owner nothing is sent.
void Notify(HWND hwnd, const SpinControl* s, UINT16 code) {
    const HWND owner = s->owner;
    if (!owner) return;
    SendMessage(owner, Vertical(s) ? WM_VSCROLL : WM_HSCROLL, code,
                MAKELONG(static_cast<WORD>(s->position), static_cast<WORD>(hwnd)));
}

// The first half lowers the position and the second raises it, the other way round with bit 4. The
// position never passes a limit by stepping. At a limit of 9, a press on the raising half leaves
// 9, and the owner is told 9 again unless bit 2 silences it.
void Step(HWND hwnd, SpinControl* s, int half) {
    bool down = half == 1;
    if (s->style & 0x10) down = !down;
    const std::int16_t before = s->position;
    if (down && s->position > s->minimum) --s->position;
    if (!down && s->position < s->maximum) ++s->position;
    const bool atLimit = s->position == before;
    if (atLimit && (s->style & 4)) return;
    // The code names the half and not the direction, so in a reversed spin code 0 comes with a
    // rising position. An owner that needs the value should read the position.
    Notify(hwnd, s, half == 1 ? 0 : 1);
}

// Common end of a press for button release, WM_CANCELMODE and disabling. Both timers are killed
// because either may be running, and capture is released only if this window holds it. It may be
// called with no press in progress; then nothing is repainted.
void EndPress(HWND hwnd, SpinControl* s) {
    KillTimer(hwnd, kSpinFirstTimer);
    KillTimer(hwnd, kSpinRepeatTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (s->state & 0x1C) {
        s->state &= static_cast<WORD>(~0x1C);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void Arrow(HDC dc, const GRECT& r, bool vertical, bool towardsStart, bool enabled, HBRUSH fill, HPEN pen) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int size = 2;
    SelectObject(dc, pen);
    for (int i = 0; i <= size; ++i) {
        // One line per row of the triangle: filled when enabled, only the
        // outline rows when not.
        if (!enabled && i != 0 && i != size) continue;
        const int reach = i;
        if (vertical) {
            const int y = towardsStart ? cy - size / 2 + i : cy + size / 2 - i;
            MoveTo(dc, static_cast<INT16>(cx - reach), static_cast<INT16>(y));
            // The extra 1 makes up for LineTo leaving out the end point: with reach 2 the line
            // covers cx - 2 to cx + 2.
            LineTo(dc, static_cast<INT16>(cx + reach + 1), static_cast<INT16>(y));
        } else {
            const int x = towardsStart ? cx - size / 2 + i : cx + size / 2 - i;
            MoveTo(dc, static_cast<INT16>(x), static_cast<INT16>(cy - reach));
            LineTo(dc, static_cast<INT16>(x), static_cast<INT16>(cy + reach + 1));
        }
    }
    (void)fill;
}

void PaintSpin(HWND hwnd, SpinControl* s) {
    face16::PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const GRECT r = Client(hwnd);
    const HBRUSH face = CreateSolidBrush(Colour(s->colours, 0));
    const HPEN text = CreatePen(PS_SOLID, 1, Colour(s->colours, 1));
    const HPEN shadow = CreatePen(PS_SOLID, 1, Colour(s->colours, 2));
    const HPEN light = CreatePen(PS_SOLID, 1, Colour(s->colours, 3));
    const HPEN frame = CreatePen(PS_SOLID, 1, Colour(s->colours, 4));
    const HGDIOBJ oldPen = SelectObject(dc, frame);
    FillRect(dc, &r, face);
    const bool vertical = Vertical(s);
    const bool enabled = !(s->state & 1);
    GRECT halves[2] = {r, r};
    if (vertical) halves[0].bottom = halves[1].top = static_cast<INT16>((r.top + r.bottom) / 2);
    else halves[0].right = halves[1].left = static_cast<INT16>((r.left + r.right) / 2);
    for (int i = 0; i < 2; ++i) {
        // The half looks sunken only while the pointer is over it, which matches the timer, as
        // that also steps only then.
        const bool pressed = PressedHalf(s) == i + 1 && !(s->state & 4);
        Bevel(dc, halves[i], 1, pressed ? shadow : light, pressed ? light : shadow);
        Arrow(dc, halves[i], vertical, i == 0, enabled, face, enabled ? text : shadow);
    }
    // The dividing line.
    SelectObject(dc, frame);
    // Drawn after both bevels because it lies on the first row or column of the second half and
    // would otherwise be covered by that half's edge.
    if (vertical) {
        MoveTo(dc, r.left, halves[1].top);
        LineTo(dc, r.right, halves[1].top);
    } else {
        MoveTo(dc, halves[1].left, r.top);
        LineTo(dc, halves[1].left, r.bottom);
    }
    SelectObject(dc, oldPen);
    DeleteObject(face);
    for (HPEN p : {text, shadow, light, frame}) DeleteObject(p);
    EndPaint(hwnd, &ps);
}

// Handles the messages from WM_USER + 1 to WM_USER + 12 on behalf of the window procedure, which
// has already checked that the instance exists.
LRESULT SpinPrivate(HWND hwnd, SpinControl* s, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case SPM_SETOWNER: {
            const HWND next = static_cast<HWND>(wParam);
            if (!IsWindow(next)) return -1;
            const HWND old = s->owner;
            const WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
            // The old owner hears code 2 while it is still recorded as owner, and the new one
            // hears code 1 after it has been recorded, so a query from inside either message gets
            // a matching answer.
            if (old) SendMessage(old, WM_COMMAND, id, MAKELONG(static_cast<WORD>(hwnd), 2));
            s->owner = next;
            SendMessage(next, WM_COMMAND, id, MAKELONG(static_cast<WORD>(hwnd), 1));
            return old;
        }
        case SPM_GETOWNER: return s->owner;
        case SPM_GETRANGE: return MAKELONG(static_cast<WORD>(s->minimum), static_cast<WORD>(s->maximum));
        case SPM_SETPOS: {
            const auto pos = static_cast<std::int16_t>(wParam);
            // A position outside the range is refused and not clamped. The old position is
            // returned as an unsigned word, so an old value of -1 comes back as 65535 and can be
            // told from the refusal's -1.
            if (pos < s->minimum || pos > s->maximum) return -1;
            const std::int16_t old = s->position;
            s->position = pos;
            // A set position is reported like a step but with code 5, even when the value is
            // unchanged. An owner that sets the position while handling this notice would call
            // itself again.
            Notify(hwnd, s, 5);
            return static_cast<WORD>(old);
        }
        case SPM_GETPOS: return static_cast<WORD>(s->position);
        case SPM_SETSTOP:
            s->style = wParam ? (s->style | 4) : (s->style & ~DWORD{4});
            return 0;
        case SPM_GETSTOP: return (s->style & 4) ? 1 : 0;
        case SPM_SETREVERSE:
            s->style = wParam ? (s->style | 0x10) : (s->style & ~DWORD{0x10});
            return 0;
        case SPM_GETREVERSE: return (s->style & 0x10) ? 1 : 0;
        case SPM_SETCOLOUR: {
            // Five slots, 0 to 4. Storing -1 returns a slot to its default colour, and a returned
            // -1 can mean either a slot still at its default or an index out of range.
            if (wParam >= 5) return -1;
            const LONG old = s->colours[wParam];
            s->colours[wParam] = static_cast<LONG>(lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case SPM_GETCOLOUR: return wParam < 5 ? s->colours[wParam] : -1;
        default: return 0;  // WM_USER + 3 and beyond 12: nothing
    }
}

// ---- bitmap control ----

void PaintBitmap(HWND hwnd) {
    face16::PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const HBITMAP bitmap = static_cast<HBITMAP>(GetWindowWord(hwnd, 0));
    BITMAP bm{};
    // The size tests matter because FitKeepingAspect divides by both dimensions. With no bitmap
    // loaded only the paint cycle is completed, which is still needed to validate the window.
    if (bitmap && GetObject(bitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        const GRECT r = Client(hwnd);
        // The margins beside the picture are not painted here; they come from the class
        // background, as this control leaves WM_ERASEBKGND to DefWindowProc.
        const GRECT to = FitKeepingAspect(r.right - r.left, r.bottom - r.top, bm.bmWidth, bm.bmHeight);
        const HDC mem = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(mem, bitmap);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, to.left, to.top, static_cast<INT16>(to.right - to.left), static_cast<INT16>(to.bottom - to.top),
                   mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // The bitmap has to leave the memory DC, since the window keeps it for the next paint and
        // deletes it in WM_DESTROY.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

// ---- subclassing ----

LRESULT Replacement(int index, HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    // Tells the parent first and then passes the message on unchanged, so the control behaves as
    // before. WM_NCHITTEST arrives as the mouse moves over the control, so the parent gets this
    // command repeatedly and should ignore repeats cheaply.
    const auto& c = gModule.controls;
    if (!c.subclassingReady || c.classProcs[index] == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_SETFOCUS || msg == WM_NCHITTEST) {
        // A combo box's own edit reports for the combo box.
        HWND reporter = hwnd;
        HWND parent = GetParent(hwnd);
        char cls[16] = {};
        if (parent && GetClassName(parent, cls, sizeof cls) && strcasecmp(cls, "ComboBox") == 0) {
            reporter = parent;
            parent = GetParent(parent);
        }
        if (parent)
            SendMessage(parent, WM_COMMAND, kControlNoticeCommand, MAKELONG(static_cast<WORD>(reporter), 0));
    }
    return CallWindowProc(c.classProcs[index], hwnd, msg, wParam, lParam);
}

// A window procedure receives no class index, so each index gets its own instantiation that
// carries it.
template <int I>
LRESULT Replace(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    return Replacement(I, hwnd, msg, wParam, lParam);
}

}  // namespace

// Accepts an optional minus and digits only, with no spaces or plus sign. "0,9,5" passes; "0,
// 9,5", "0,9" and "0,9,5x" fail. Values are stored as they are read, so "1,2,x" fails with the
// first two slots already overwritten; callers that want defaults must set all three again.
bool ParseNumberTriple(const char* text, std::int16_t out[3]) {
    if (text == nullptr) return false;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != ',') return false;
            ++p;
        }
        bool negative = false;
        if (*p == '-') negative = true, ++p;
        if (*p < '0' || *p > '9') return false;
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Stops before v can overflow on a long run of digits. 32768 itself is let through
            // here because -32768 is valid; the check after the sign is applied refuses it when
            // positive.
            if (v > 32768) return false;
        }
        if (negative) v = -v;
        if (v < -32768 || v > 32767) return false;
        out[i] = static_cast<std::int16_t>(v);
    }
    return *p == '\0';
}

const FramePanel* FramePanelOf(HWND hwnd) {
    char cls[32] = {};
    // The class must be checked before word 0 is read, because other classes keep other things
    // there, such as the bitmap control's bitmap handle.
    if (!IsWindow(hwnd) || !GetClassName(hwnd, cls, sizeof cls) || strcasecmp(cls, kFrameClassName) != 0) return nullptr;
    return InstanceOf<FramePanel>(hwnd);
}

const SpinControl* SpinOf(HWND hwnd) {
    char cls[32] = {};
    // Same test as in FramePanelOf: only this class stores a SpinControl handle in word 0. The
    // pointer is valid only until the window gets WM_NCDESTROY.
    if (!IsWindow(hwnd) || !GetClassName(hwnd, cls, sizeof cls) || strcasecmp(cls, kMicroScrollClassName) != 0)
        return nullptr;
    return InstanceOf<SpinControl>(hwnd);
}

LRESULT FRAMEWNDPROC(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        FramePanel* f = CreateInstance<FramePanel>(hwnd);
        // Returning 0 from WM_NCCREATE makes the creation of the window fail, so no panel exists
        // without its instance.
        if (!f) return 0;
        f->owner = GetParent(hwnd);
        f->style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0xFFFF;
        if ((f->style & 3) == 3) f->style &= ~DWORD{2};
        std::int16_t n[3];
        // The creation text carries the three numbers, not the text to show; the latter stays
        // empty until a WM_SETTEXT.
        if (!ParseNumberTriple(CreationText(lParam), n)) n[0] = 0, n[1] = 9, n[2] = 5;
        // A third number outside the first two is replaced by their middle: "10,20,50" gives 15.
        if (n[2] < n[0] || n[2] > n[1]) n[2] = static_cast<std::int16_t>((n[0] + n[1]) / 2);
        std::memcpy(f->numbers, n, sizeof n);
        f->state = 0;
        for (LONG& c : f->colours) c = -1;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    FramePanel* f = InstanceOf<FramePanel>(hwnd);
    if (msg == WM_NCDESTROY) {
        FreeInstance(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    if (!f) return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            std::size_t n = text ? std::strlen(text) : 0;
            // Longer text is cut to 255 characters so that the terminator fits in the 256-byte
            // buffer. The text is kept only in the instance, as the message does not go on to
            // DefWindowProc.
            if (n > 255) n = 255;
            std::memcpy(f->text, text ? text : "", n);
            f->text[n] = '\0';
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case WM_ERASEBKGND: return TRUE;
        case WM_PAINT: PaintFrame(hwnd, f); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT MICROSCROLLWNDPROC(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        SpinControl* s = CreateInstance<SpinControl>(hwnd);
        if (!s) return 0;
        s->owner = GetParent(hwnd);
        s->style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0xFFFF;
        if (s->style & 1) s->style &= ~DWORD{2};
        std::int16_t n[3] = {0, 9, 5};
        // The text is read as a range only when style bit 3 is set. The defaults are written again
        // on failure because the parser may have filled some of the slots.
        if (!(s->style & 8) || !ParseNumberTriple(CreationText(lParam), n)) n[0] = 0, n[1] = 9, n[2] = 5;
        if (n[2] < n[0] || n[2] > n[1]) n[2] = static_cast<std::int16_t>((n[0] + n[1]) / 2);
        s->minimum = n[0], s->maximum = n[1], s->position = n[2];
        for (LONG& c : s->colours) c = -1;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    SpinControl* s = InstanceOf<SpinControl>(hwnd);
    if (msg == WM_NCDESTROY) {
        FreeInstance(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
    // Private messages are taken out before the switch; WM_USER itself and those above + 12 go to
    // DefWindowProc.
    if (msg > WM_USER && msg <= WM_USER + 12) return SpinPrivate(hwnd, s, msg, wParam, lParam);
    switch (msg) {
        case WM_LBUTTONDOWN:
        // Double clicks count as presses, so the second of two quick clicks steps as well.
        case WM_LBUTTONDBLCLK: {
            const int half = HalfAt(hwnd, s, lParam);
            if (half == 0 || (s->state & 1)) return 0;
            s->state = static_cast<WORD>((s->state & ~0x1C) | (half == 1 ? 8 : 0x10));
            InvalidateRect(hwnd, nullptr, TRUE);
            // Steps at once, then again at 400 ms and every 50 ms after that: a button held for
            // 500 ms gives about four steps, at 0, 400, 450 and 500.
            Step(hwnd, s, half);
            SetCapture(hwnd);
            SetTimer(hwnd, kSpinFirstTimer, 400, nullptr);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!PressedHalf(s) || GetCapture() != hwnd) return 0;
            // Moving onto the other half counts as outside too; the press never changes halves.
            // The timer keeps running meanwhile, so stepping resumes when the pointer returns.
            const bool outside = HalfAt(hwnd, s, lParam) != PressedHalf(s);
            if (outside != ((s->state & 4) != 0)) {
                s->state = static_cast<WORD>(outside ? (s->state | 4) : (s->state & ~4));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_TIMER:
            if (wParam == kSpinFirstTimer) {
                // The first tick swaps the long delay for the short one and then goes on to the
                // step below, so it counts as a step itself.
                KillTimer(hwnd, kSpinFirstTimer);
                SetTimer(hwnd, kSpinRepeatTimer, 50, nullptr);
            } else if (wParam != kSpinRepeatTimer) {
                return 0;
            }
            if (PressedHalf(s) && !(s->state & 4)) Step(hwnd, s, PressedHalf(s));
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE: EndPress(hwnd, s); return 0;
        case WM_ENABLE:
            s->state = static_cast<WORD>(wParam ? (s->state & ~1) : (s->state | 1));
            // Disabling during a press must end it, or the timers and the capture would outlive
            // the enabled state.
            if (!wParam) EndPress(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SHOWWINDOW:
            s->state = static_cast<WORD>(wParam ? (s->state & ~2) : (s->state | 2));
            return DefWindowProc(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND: return TRUE;
        case WM_PAINT: PaintSpin(hwnd, s); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

GRECT FitKeepingAspect(int cw, int ch, int bw, int bh) {
    // Compare the two scales in units of 1/127: the smaller one fills its
    // axis, the other axis is centred.
    const long sx = static_cast<long>(cw) * 127 / bw, sy = static_cast<long>(ch) * 127 / bh;
    int w = cw, h = ch;
    // A 50 x 25 bitmap in a 100 x 100 area gives sx = 254 and sy = 508, so the width is filled, h
    // = 25 * 100 / 50 = 50 and y = 25. The bitmap's dimensions must not be 0.
    if (sx <= sy) h = static_cast<int>(static_cast<long>(bh) * cw / bw);
    else w = static_cast<int>(static_cast<long>(bw) * ch / bh);
    const int x = (cw - w) / 2, y = (ch - h) / 2;
    return GRECT{static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(x + w), static_cast<INT16>(y + h)};
}

LRESULT BITMAPCLASSWNDFN(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            const auto inst = static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE));
            const char* name = CreationText(lParam);
            // The window text names a bitmap resource in the module that created the window. If it
            // is empty or cannot be loaded, the window is still created and shows no picture.
            const HBITMAP b = name[0] ? LoadBitmap(inst, name) : 0;
            SetWindowWord(hwnd, 0, static_cast<WORD>(b));
            return 0;
        }
        case WM_DESTROY: {
            // The window owns its bitmap. Clearing the word while fetching the handle keeps a
            // later paint from using a deleted bitmap.
            const HBITMAP b = static_cast<HBITMAP>(SetWindowWord(hwnd, 0, 0));
            if (b) DeleteObject(b);
            return 0;
        }
        case WM_PAINT: PaintBitmap(hwnd); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

namespace {

// The order must match kSubclassedClasses and gModule.controls.classProcs, since one index serves
// all three.
constexpr WNDPROC kReplacements[6] = {&Replace<0>, &Replace<1>, &Replace<2>, &Replace<3>, &Replace<4>, &Replace<5>};

// Returns the new class's atom, 0 on failure, or plain 1 if the class already exists. Use the
// result only as a yes or no, not as an atom.
ATOM RegisterOnce(HINSTANCE instance, const char* name, UINT16 style, WNDPROC proc, INT16 background) {
    WNDCLASS wc{};
    if (GetClassInfo(instance, name, &wc)) return 1;
    wc.style = style;
    wc.lpfnWndProc = proc;
    // Room for the one 16-bit handle that these classes keep at offset 0.
    wc.cbWndExtra = 2;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    // Windows expects a system colour in this field as its index plus 1, so that index 0 differs
    // from no brush.
    wc.hbrBackground = static_cast<HBRUSH>(background + 1);
    wc.lpszClassName = name;
    return RegisterClass(&wc);
}

}  // namespace

// Meant as a callback for enumerating child windows: TRUE on every path keeps the enumeration
// going past children that do not match. The child's previous procedure is not saved; Replacement
// chains to the one recorded for the class. A second pass over the same child just stores the same
// pointer again.
BOOL16 SUBCLASSCHILDWNDPROC(HWND child, LPARAM) {
    const auto& c = gModule.controls;
    if (!c.subclassingReady) return TRUE;
    char cls[32] = {};
    if (!GetClassName(child, cls, sizeof cls)) return TRUE;
    for (int i = 0; i < 6; ++i)
        if (c.classProcs[i] && strcasecmp(cls, kSubclassedClasses[i]) == 0) {
            SetWindowLong(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(kReplacements[i]));
            break;
        }
    return TRUE;
}

ATOM RegisterFrameClass(HINSTANCE instance) {
    return gModule.controls.frameClass = RegisterOnce(instance, kFrameClassName, 0x400B, &FRAMEWNDPROC, COLOR_BTNFACE);
}

ATOM RegisterMicroScrollClass(HINSTANCE instance) {
    return gModule.controls.microScrollClass =
               RegisterOnce(instance, kMicroScrollClassName, 0x400B, &MICROSCROLLWNDPROC, COLOR_BTNFACE);
}

// Stores a plain yes or no, unlike the two registrations above, which keep RegisterOnce's result
// itself.
BOOL16 RegisterBitmapClass(HINSTANCE instance) {
    return gModule.controls.bitmapClassRegistered =
               RegisterOnce(instance, kBitmapClassName, 0x4003, &BITMAPCLASSWNDFN, COLOR_WINDOW) != 0;
}

void InitControlSubclassing(HINSTANCE instance) {
    auto& c = gModule.controls;
    for (int i = 0; i < 6; ++i) {
        WNDCLASS wc{};
        // A class that cannot be found gets null, and SUBCLASSCHILDWNDPROC then leaves its
        // controls alone.
        c.classProcs[i] = GetClassInfo(instance, kSubclassedClasses[i], &wc) ? wc.lpfnWndProc : nullptr;
    }
    // Set only after the table is filled, because both the callback and the replacements take this
    // flag as their sign that the entries can be used.
    c.subclassingReady = 1;
}

// After this a replacement reached by a control still alive passes every
// message to DefWindowProc.
void FreeControlSubclassing() {
    auto& c = gModule.controls;
    for (auto& p : c.classProcs) p = nullptr;
    c.subclassingReady = 0;
}

}  // namespace morvexa
