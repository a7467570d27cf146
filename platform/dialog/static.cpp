// The Static class: text (left, centred, right, simple, no word wrap), icons,
// rectangles and frames. Every static lets the mouse through (HTTRANSPARENT),
// so clicks and double clicks over a label reach what lies beneath it.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dialog/internal.h"
#include "platform/module/resource.h"

namespace win::dlg {

namespace {

StaticState* st(HWND h) {
    auto* s = As<StaticState>(h);
    if (!s) {
        SetState(h, std::make_unique<StaticState>());
        s = As<StaticState>(h);
    }
    return s;
}

UINT16 kind(HWND h) { return static_cast<UINT16>(StyleOf(h) & 0x1F); }

// The icon FFh and an id's two bytes name, as a dialog template gives it to
// CreateWindow; read from the creation record, since the window text ends at
// the first zero byte of the id.
HICON load_icon_of_record(HINSTANCE inst, const char* name) {
    const auto byte = [name](int k) { return static_cast<WORD>(static_cast<unsigned char>(name[k])); };
    return LoadIcon(inst, MAKEINTRESOURCE(static_cast<WORD>(byte(1) | byte(2) << 8)));
}

// The icon a static's text names: "#id", a name, or FFh and the id.
HICON load_named_icon(HINSTANCE inst, const std::string& text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xFF) {
        WORD id = static_cast<WORD>(static_cast<unsigned char>(text[1]) | static_cast<unsigned char>(text[2]) << 8);
        return LoadIcon(inst, MAKEINTRESOURCE(id));
    }
    if (text.empty()) return 0;
    if (text.size() > 1 && text[0] == '#' && std::isdigit(static_cast<unsigned char>(text[1])))
        return LoadIcon(inst, MAKEINTRESOURCE(static_cast<WORD>(std::atoi(text.c_str() + 1))));
    return LoadIcon(inst, text.c_str());
}

void paint(HWND h, HDC dc) {
    Window* w = FindWnd(h);
    StaticState* s = st(h);
    GRECT r = Client(h);
    UINT16 k = kind(h);
    COLORREF frame = 0;
    switch (k) {
        case SS_BLACKRECT: FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); return;
        case SS_GRAYRECT: FillRect(dc, &r, SysBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); return;
        case SS_BLACKFRAME: frame = 0; break;
        case SS_GRAYFRAME: frame = GetSysColor(COLOR_BTNSHADOW); break;
        case SS_WHITEFRAME: frame = 0xFFFFFF; break;
        default: break;
    }
    if (k >= SS_BLACKFRAME && k <= SS_WHITEFRAME) {
        HBRUSH b = CreateSolidBrush(frame);
        FrameRect(dc, &r, b);
        DeleteObject(b);
        return;
    }
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_STATIC);
    if (k == SS_ICON) {
        FillRect(dc, &r, bg);
        if (s->icon) DrawIcon(dc, 0, 0, s->icon);
        return;
    }
    if (k != SS_SIMPLE) FillRect(dc, &r, bg);
    HGDIOBJ oldf = s->font ? SelectObject(dc, s->font) : 0;
    SetBkMode(dc, TRANSPARENT);
    if (w->style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    UINT16 fmt = k == SS_CENTER ? DT_CENTER | DT_WORDBREAK
                 : k == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                 : (k == SS_SIMPLE || k == SS_LEFTNOWORDWRAP) ? DT_SINGLELINE
                                                                : DT_WORDBREAK;
    fmt |= DT_EXPANDTABS;
    if (w->style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    DrawText(dc, w->text.c_str(), static_cast<INT16>(w->text.size()), &r, fmt);
    if (oldf) SelectObject(dc, oldf);
}

}  // namespace

LRESULT StaticProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    StaticState* s = st(h);
    switch (msg) {
        case WM_CREATE:
            if (kind(h) == SS_ICON) {
                Window* w = FindWnd(h);
                const auto* cs = reinterpret_cast<const face16::CREATESTRUCT*>(lp);
                if (cs && cs->lpszName && static_cast<unsigned char>(cs->lpszName[0]) == 0xFF)
                    s->icon = load_icon_of_record(w->hInstance, cs->lpszName);
                else
                    s->icon = load_named_icon(w->hInstance, w->text);
                // An icon static has the icon's size.
                SetWindowPos(h, 0, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case STM_SETICON: {
            HICON old = s->icon;
            s->icon = wp;
            InvalidateRect(h, nullptr, TRUE);
            return old;
        }
        case STM_GETICON: return s->icon;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            if (kind(h) == SS_ICON) {
                Window* w = FindWnd(h);
                s->icon = load_named_icon(w->hInstance, w->text);
            }
            InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
        default: {
            LRESULT r = 0;
            if (CommonControlMessage(h, msg, wp, lp, s, &paint, r)) return r;
            return DefWindowProc(h, msg, wp, lp);
        }
    }
}

}  // namespace win::dlg
