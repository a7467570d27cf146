// The Button class: push and default push buttons, check boxes (plain,
// automatic, three-state), radio buttons (plain, automatic), group boxes and
// owner-drawn buttons.
//
// A press captures; a release inside clicks: automatic kinds toggle first,
// then BN_CLICKED. BM_SETCHECK never notifies. Owner-drawn buttons get
// WM_DRAWITEM at once on press and release (ODA_SELECT) and on focus gain and
// loss (ODA_FOCUS) while visible; painting draws ODA_DRAWENTIRE.
#include <algorithm>

#include "platform/dialog/internal.h"

namespace win::dlg {

namespace {

// Runs one button from its window messages, with the press, focus, check and font kept in a
// ButtonState made on the first call that needs it. Mouse, space bar and BM_SETSTATE input in
// ButtonProc all change the pressed look through set_pushed. A press ends in release, which may
// call ClickButton. Drawing is either queued with InvalidateRect and done later by paint, or
// handed to the parent at once by draw_item. Calls that reach the parent or move the focus can
// destroy the button, so several steps test IsWindow before going on.
ButtonState* st(HWND h) {
    auto* s = As<ButtonState>(h);
    if (!s) {
        SetState(h, std::make_unique<ButtonState>());
        s = As<ButtonState>(h);
    }
    return s;
}

// Owner-drawn and user buttons do not count here, so they report plain DLGC_BUTTON and get no
// frame from frame3d.
bool is_pushlike(UINT16 k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON; }

// A zero DC means the call comes from outside painting, so one is fetched and released here. A DC
// passed in by paint stays with the caller.
void draw_item(HWND h, UINT16 action, HDC given) {
    Window* w = FindWnd(h);
    if (!w || !(w->style & WS_CHILD)) return;
    ButtonState* s = st(h);
    HDC dc = given ? given : GetDC(h);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = w->id;
    di.itemID = 0;
    di.itemAction = action;
    // The flags add up: a button that is pressed and has the focus, but is enabled, sends
    // ODS_SELECTED | ODS_FOCUS.
    di.itemState = static_cast<UINT16>((s->pushed ? ODS_SELECTED : 0) | (s->focus ? ODS_FOCUS : 0) |
                                       ((w->style & WS_DISABLED) ? ODS_DISABLED : 0));
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = Client(h);
    di.itemData = 0;
    // The structure is on the stack and the send is synchronous, so the parent may use the pointer
    // only until its handler returns.
    Send(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&di));
    // The parent may have destroyed the button while drawing. The DC must still be released, and
    // then there is no window left to name.
    if (!given && IsWindow(h)) ReleaseDC(h, dc);
    else if (!given) ReleaseDC(0, dc);
}

// The rectangle is a copy and shrinks with each frame. For 0,0,50,20 a plain button has its face
// at 1,1,49,19; a thick one has a second black frame there and its face at 2,2,48,18.
void frame3d(HDC dc, GRECT r, bool pressed, bool thick) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &r, black);
    if (thick) {
        GRECT in{static_cast<INT16>(r.left + 1), static_cast<INT16>(r.top + 1), static_cast<INT16>(r.right - 1),
                 static_cast<INT16>(r.bottom - 1)};
        FrameRect(dc, &in, black);
        r = in;
    }
    GRECT face{static_cast<INT16>(r.left + 1), static_cast<INT16>(r.top + 1), static_cast<INT16>(r.right - 1),
               static_cast<INT16>(r.bottom - 1)};
    FillRect(dc, &face, SysBrush(COLOR_BTNFACE));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, pressed ? dark : light);
    // LineTo leaves out its end point, so the line along the top may aim at face.right and still
    // stop on the last column inside the face.
    MoveTo(dc, face.left, static_cast<INT16>(face.bottom - 1));
    LineTo(dc, face.left, face.top);
    LineTo(dc, face.right, face.top);
    if (!pressed) {
        SelectObject(dc, dark);
        MoveTo(dc, face.left, static_cast<INT16>(face.bottom - 1));
        LineTo(dc, static_cast<INT16>(face.right - 1), static_cast<INT16>(face.bottom - 1));
        // This line stops one pixel short of the top, so the top right corner keeps the light
        // colour.
        LineTo(dc, static_cast<INT16>(face.right - 1), face.top);
    }
    // The pens must be out of the DC before they are deleted.
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

void paint(HWND h, HDC dc) {
    Window* w = FindWnd(h);
    ButtonState* s = st(h);
    UINT16 k = KindOf(h);
    if (k == BS_OWNERDRAW) {
        draw_item(h, ODA_DRAWENTIRE, dc);
        return;
    }
    // This comes before the text colours below, so the grey of a disabled button wins over a
    // colour set on the DC during this call.
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_BTN);
    GRECT r = Client(h);
    HFONT f = s->font;
    HGDIOBJ oldf = f ? SelectObject(dc, f) : 0;
    SetBkMode(dc, TRANSPARENT);
    if (w->style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    const std::string& text = w->text;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    if (is_pushlike(k)) {
        frame3d(dc, r, s->pushed, k == BS_DEFPUSHBUTTON);
        SetTextColor(dc, (w->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
        GRECT t = r;
        // The text is centred in what is left, so moving one edge by 2 moves it by 1: in a width
        // of 50 the centre goes from 25 to 26.
        if (s->pushed) t.left += 2, t.top += 2;
        DrawText(dc, text.c_str(), static_cast<INT16>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (s->focus) {
            GRECT fr{static_cast<INT16>(r.left + 4), static_cast<INT16>(r.top + 4), static_cast<INT16>(r.right - 4),
                     static_cast<INT16>(r.bottom - 4)};
            DrawFocusRect(dc, &fr);
        }
    } else if (k == BS_GROUPBOX) {
        // Only the frame and the text's background: the controls inside paint themselves.
        int top = r.top + tm.tmHeight / 2;
        // The frame starts half a text line down, so its top edge runs through the middle of the
        // caption: with a text height of 16 it lies 8 below the window's top.
        GRECT box{r.left, static_cast<INT16>(top), r.right, r.bottom};
        FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        DWORD ext = GetTextExtent(dc, text.c_str(), static_cast<INT16>(text.size()));
        GRECT t{static_cast<INT16>(r.left + 8), r.top, static_cast<INT16>(r.left + 12 + LOWORD(ext)),
                static_cast<INT16>(r.top + tm.tmHeight)};
        // The caption's background breaks the frame with 2 pixels to spare on both sides: text 40
        // wide fills 8 to 52 and is drawn from 10. Without text the frame stays whole.
        if (!text.empty()) {
            FillRect(dc, &t, bg);
            t.left += 2;
            DrawText(dc, text.c_str(), static_cast<INT16>(text.size()), &t, DT_LEFT | DT_SINGLELINE);
        }
    } else {
        FillRect(dc, &r, bg);
        // The mark is 13 pixels square, or as high as the button if that is less. In a height of
        // 20 it starts 3 down.
        int box = std::min<int>(13, r.bottom - r.top);
        int by = r.top + (r.bottom - r.top - box) / 2;
        bool left_text = (w->style & BS_LEFTTEXT) != 0;
        int bx = left_text ? r.right - box : r.left;
        GRECT b{static_cast<INT16>(bx), static_cast<INT16>(by), static_cast<INT16>(bx + box), static_cast<INT16>(by + box)};
        bool radio = k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
        HGDIOBJ oldb = SelectObject(dc, s->pushed ? GetStockObject(LTGRAY_BRUSH) : GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldp = SelectObject(dc, GetStockObject(BLACK_PEN));
        if (radio) Ellipse(dc, b.left, b.top, b.right, b.bottom);
        else Rectangle(dc, b.left, b.top, b.right, b.bottom);
        // 1 draws a dot or a cross, 2 the grey square of the third state, and 0 leaves the box
        // empty.
        if (s->check == 1) {
            if (radio) {
                SelectObject(dc, GetStockObject(BLACK_BRUSH));
                Ellipse(dc, static_cast<INT16>(b.left + 4), static_cast<INT16>(b.top + 4), static_cast<INT16>(b.right - 4),
                        static_cast<INT16>(b.bottom - 4));
            } else {
                MoveTo(dc, static_cast<INT16>(b.left + 2), static_cast<INT16>(b.top + 2));
                LineTo(dc, static_cast<INT16>(b.right - 2), static_cast<INT16>(b.bottom - 2));
                // The start is one pixel further in than the first line's end, because LineTo
                // omits end points. In a box from 0 to 13 both strokes then cover columns 2 to 10.
                MoveTo(dc, static_cast<INT16>(b.right - 3), static_cast<INT16>(b.top + 2));
                LineTo(dc, static_cast<INT16>(b.left + 1), static_cast<INT16>(b.bottom - 2));
            }
        } else if (s->check == 2) {
            GRECT g{static_cast<INT16>(b.left + 2), static_cast<INT16>(b.top + 2), static_cast<INT16>(b.right - 2),
                    static_cast<INT16>(b.bottom - 2)};
            FillRect(dc, &g, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        }
        SelectObject(dc, oldb);
        SelectObject(dc, oldp);
        GRECT t = r;
        if (left_text) t.right = static_cast<INT16>(bx - 4);
        else t.left = static_cast<INT16>(bx + box + 4);
        DrawText(dc, text.c_str(), static_cast<INT16>(text.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (s->focus) {
            DWORD ext = GetTextExtent(dc, text.c_str(), static_cast<INT16>(text.size()));
            // DrawText centres the line in the full height, so the focus rectangle repeats that
            // sum: height 20 and text height 16 give a top of 2, and the rectangle runs from 1 to
            // 19.
            int ty = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
            GRECT fr{static_cast<INT16>(t.left - 1), static_cast<INT16>(ty - 1), static_cast<INT16>(t.left + LOWORD(ext) + 1),
                     static_cast<INT16>(ty + tm.tmHeight + 1)};
            DrawFocusRect(dc, &fr);
        }
    }
    if (oldf) SelectObject(dc, oldf);
}

// An unchanged state returns early, so repeated mouse moves or key repeats cause no redraw and no
// further WM_DRAWITEM.
void set_pushed(HWND h, bool on) {
    ButtonState* s = st(h);
    if (s->pushed == on) return;
    s->pushed = on;
    if (KindOf(h) == BS_OWNERDRAW) {
        if (Visible(h)) draw_item(h, ODA_SELECT, 0);
    } else {
        InvalidateRect(h, nullptr, FALSE);
    }
}

// The coordinates are signed because a captured mouse reports points outside the window: 0xFFFB is
// -5 and counts as outside. The right and bottom edges are outside too.
bool inside(HWND h, LPARAM lp) {
    GRECT r = Client(h);
    INT16 x = static_cast<INT16>(LOWORD(lp)), y = static_cast<INT16>(HIWORD(lp));
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The old pressed state is read before it is cleared, since it decides the click: a button dragged
// off and let go is no longer pushed and sends nothing. The capture is given back only if this
// window still holds it. ClickButton comes last because its handler may destroy the window.
void release(HWND h, bool click) {
    ButtonState* s = st(h);
    bool was = s->pushed;
    if (s->captured) {
        s->captured = false;
        if (GetCapture() == h) ReleaseCapture();
    }
    set_pushed(h, false);
    if (click && was && IsWindow(h)) ClickButton(h);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    ButtonState* s = st(h);
    UINT16 k = KindOf(h);
    switch (msg) {
        case WM_NCHITTEST:
            // Group boxes let the mouse through to what lies beneath.
            return k == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
        case WM_GETDLGCODE:
            if (is_pushlike(k)) return DLGC_BUTTON | (k == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            if (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (k == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        case BM_GETCHECK: return s->check;
        case BM_SETCHECK: {
            UINT16 v = wp;
            // The value is brought into the range of the kind: 5 becomes 1 for a two-state button
            // and 2 for a three-state one. Kinds without a check mark ignore the message.
            if (k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON) v = v ? 1 : 0;
            if (k == BS_3STATE || k == BS_AUTO3STATE) v = v > 2 ? 2 : v;
            if (is_pushlike(k) || k == BS_GROUPBOX || k == BS_OWNERDRAW) return 0;
            if (s->check != v) {
                s->check = v;
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        }
        // The check value fills the low two bits and the flags lie above it, so a checked button
        // with the focus gives 1 + 8 = 9.
        case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focus ? BST_FOCUS : 0);
        case BM_SETSTATE: set_pushed(h, wp != 0); return 0;
        case BM_SETSTYLE: {
            Window* w = FindWnd(h);
            // The low 12 bits are replaced and the window style bits above them kept. This can
            // change the button's kind, so k is read afresh for each message.
            w->style = (w->style & ~0x0FFFu) | (wp & 0x0FFF);
            if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            // These kinds report the double click and start no press, so the button-up that
            // follows finds nothing captured. The others treat it as a second press, and a quick
            // double click toggles an automatic check box twice.
            if (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON || k == BS_OWNERDRAW || k == BS_USERBUTTON) {
                Notify(h, BN_DOUBLECLICKED);
                return 0;
            }
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            if (k == BS_GROUPBOX) return 0;
            SetCapture(h);
            s->captured = true;
            if (GetFocus() != h) SetFocus(h);
            // Moving the focus runs handlers of other windows, which may have destroyed this one.
            if (IsWindow(h)) set_pushed(h, true);
            return 0;
        case WM_MOUSEMOVE:
            // The capture outlasts leaving the window: the button pops up outside and goes down
            // again when the mouse returns.
            if (s->captured) set_pushed(h, inside(h, lp));
            return 0;
        case WM_LBUTTONUP:
            if (s->captured) release(h, inside(h, lp));
            return 0;
        case WM_KEYDOWN:
            if (wp == static_cast<UINT16>(VK_SPACE) && k != BS_GROUPBOX) {
                set_pushed(h, true);
                // The flag is set along with the capture so that release gives it back. A repeated
                // key down finds the capture already held.
                if (GetCapture() != h) SetCapture(h), s->captured = true;
            }
            return 0;
        case WM_KEYUP:
            // The pointer's position does not matter here, but release still wants a pushed
            // button, so a key up whose key down went elsewhere does not click.
            if (wp == static_cast<UINT16>(VK_SPACE)) release(h, true);
            return 0;
        case WM_CANCELMODE:
            release(h, false);
            return 0;
        case WM_SETFOCUS:
            s->focus = true;
            if (HWND dlg = DialogParentOf(h)) UpdateDefaultButton(dlg, h);
            if (k == BS_OWNERDRAW) {
                if (Visible(h)) draw_item(h, ODA_FOCUS, 0);
            } else {
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            // Losing the focus in mid-press ends it without a click.
            if (s->pushed) release(h, false);
            // wp is the window that gains the focus, or 0 for none. When the focus goes outside
            // the dialog its default button is left alone.
            if (HWND dlg = DialogParentOf(h); dlg && (wp == 0 || IsChild(dlg, wp))) UpdateDefaultButton(dlg, wp);
            if (k == BS_OWNERDRAW) {
                if (Visible(h)) draw_item(h, ODA_FOCUS, 0);
            } else {
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
        case WM_SETTEXT: {
            // The text must be stored before the redraw. The background is erased as well, because
            // a group box does not fill its inside and the old caption could show through.
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        default: {
            LRESULT r = 0;
            // Messages shared by the controls are tried first, with this class's paint function; r
            // is the answer only when the call returns true.
            if (CommonControlMessage(h, msg, wp, lp, s, &paint, r)) return r;
            return DefWindowProc(h, msg, wp, lp);
        }
    }
}

}  // namespace win::dlg
