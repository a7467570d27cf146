/*
 * Implements two window classes: one stretches a bitmap over its client area, the other draws
 * framed text, an icon or a picture. Both keep a handle in window word 0, and code that needs
 * program state finds the running program's record through Lib(): the resource instance, the
 * default table and a count of registrations. While painting, the second class sends its parent
 * two messages; the parent answers through the setters, and the paint takes each answer once,
 * falling back on the table. The instance must be set before the first such control is created,
 * because the table loads its resources then.
 */
#include "utils/status/statctl.h"

#include <array>
#include <cstring>
#include <map>

#include "platform/dialog/dialog.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/module/resource.h"

namespace statctl {

namespace {

using namespace win;

// One program instance's share of the library: what its data segment holds.
struct Library {
    HINSTANCE instance = 0;  // where the bitmaps, icons and classes come from
    // Counts CPREGISTERDEFAULTS calls not yet matched by CPRELEASEDEFAULTS. The table is filled on
    // the step from 0 to 1 and emptied on the step back to 0.
    int registrations = 0;
    std::array<DWORD, kDefaults> defaults{};
};

// The library's module-wide state: one Library per program instance.
std::map<HINSTANCE, Library>& libraries() {
    static std::map<HINSTANCE, Library> all;
    return all;
}
// After this the next Lib() call starts from an empty record: instance 0, count 0 and a zeroed
// table.
void reset_libraries() { libraries().clear(); }
const ResetRegistration reset_registration(&reset_libraries);

// The calling program's share: the current task is the program whose code
// runs (a message sent to its window runs with it as the current task).
Library& Lib() { return libraries()[GetTaskInstance(GetCurrentTask())]; }

// What each default entry starts as.
enum class Def : BYTE { zero, colour, stock_brush, bitmap, icon };
struct DefaultSpec {
    Def kind;
    DWORD value;  // the colour, or the stock object
};
// Built at compile time. For a bitmap or icon entry the index is also the resource id: entry 5
// loads bitmap 5. Entries not set below stay Def::zero, among them 37 and 38, so controls start
// with no default font and with black text.
constexpr std::array<DefaultSpec, kDefaults> kDefaultSpecs = [] {
    std::array<DefaultSpec, kDefaults> t{};
    for (int i = 2; i <= 12; ++i) t[i] = {Def::bitmap, 0};
    for (int i = 15; i <= 19; ++i) t[i] = {Def::bitmap, 0};
    for (int i = 25; i <= 32; ++i) t[i] = {Def::bitmap, 0};
    t[0] = {Def::colour, 0xFFFFFF};
    t[1] = {Def::colour, 0x808080};
    t[22] = t[33] = t[34] = t[40] = t[42] = {Def::stock_brush, static_cast<DWORD>(LTGRAY_BRUSH)};
    t[41] = {Def::stock_brush, static_cast<DWORD>(BLACK_BRUSH)};
    t[23] = {Def::colour, 0xC0C0C0};
    t[24] = {Def::colour, 0x800000};
    // A COLORREF is 0x00BBGGRR, so this is a dark blue and not a red.
    t[35] = {Def::bitmap, 0};
    t[36] = {Def::icon, 0};
    t[39] = {Def::colour, 0xFFFFFF};
    return t;
}();

// The answer depends on the entry's kind, not on the handle now in it. The index is not checked
// here; callers must keep it within 0 to kDefaults - 1.
bool holds_object(int index) {
    const Def k = kDefaultSpecs[static_cast<std::size_t>(index)].kind;
    return k == Def::stock_brush || k == Def::bitmap || k == Def::icon;
}

// Null means the control has no block. Each pointer that is not null must be followed by Done()
// once the fields have been used.
CtlAttributes* AttrOf(HWND control) {
    const HANDLE h = GetProp(control, ATTRPROP);
    if (h == 0) return nullptr;
    return static_cast<CtlAttributes*>(GlobalLock(h));
}
void Done(HWND control) { GlobalUnlock(GetProp(control, ATTRPROP)); }

// Device coordinates, in the control's DC, of its parent's client origin: a
// patterned brush then lines up across all the parent's controls.
void AlignBrush(HWND control, HDC dc) {
    const HWND parent = GetParent(control);
    if (!parent) return;
    RECT self{}, outer{};
    GetWindowRect(control, &self);
    GetWindowRect(parent, &outer);
    // The offset runs from the control's window rectangle to the parent's: a parent at (100, 50)
    // and a control at (130, 70) give an origin of (-30, -20).
    SetBrushOrg(dc, static_cast<INT16>(outer.left - self.left), static_cast<INT16>(outer.top - self.top));
}

// Draws the whole control in one pass. The getters clear what they return, so each may be called
// only once per paint and its result must be kept in a local.
void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    // 1. The text, copied out of the window.
    const INT16 length = GetWindowTextLength(hwnd);
    // One byte more than the length, for the terminator. The block is zeroed, so the text is a
    // valid empty string even if nothing is copied.
    const HGLOBAL textBlock = GlobalAlloc(GHND, static_cast<DWORD>(length) + 1);
    char* text = textBlock ? static_cast<char*>(GlobalLock(textBlock)) : nullptr;
    if (text) GetWindowText(hwnd, text, length + 1);

    // 2. The parent's WM_CTLCOLOR answer counts only when it said so.
    const HWND parent = GetParent(hwnd);
    COLORREF colour = CPGETDEFAULT(kDefTextColour);
    HBRUSH brush = static_cast<HBRUSH>(
        SendMessage(parent, WM_CTLCOLOR, dc, MAKELONG(static_cast<WORD>(hwnd), CTLCOLOR_STATIC)));
    // The flag is set by a parent that calls CPACKCTLCOLOR while handling WM_CTLCOLOR. Without it
    // both the DC's text colour and the returned brush are ignored, because a default handler also
    // returns a brush.
    if (CPGETACKCTLCOLOR(hwnd)) colour = GetTextColor(dc);
    else brush = static_cast<HBRUSH>(CPGETDEFAULT(kDefBrush));

    // 3. The colour request: what the parent sets lasts this paint.
    if (CtlAttributes* a = AttrOf(hwnd)) {
        // Must come before the request below. The getter leaves 0 behind, which is black, so
        // without this reset a parent that sets nothing would turn the text black.
        a->textColour = kNoColour;
        Done(hwnd);
    }
    SendMessage(parent, kColourRequest, hwnd, 0);
    const COLORREF asked = CPGETCTLFONTCOLOR(hwnd);
    // Without a block the getter returns 0, which would pass for black; the property test rules
    // that case out.
    if (asked != kNoColour && GetProp(hwnd, ATTRPROP) != 0) colour = asked;
    if (const HBRUSH b = CPGETCTLBRUSH(hwnd)) brush = b;

    const WORD style = static_cast<WORD>(GetWindowLong(hwnd, GWL_STYLE));
    const WORD kind = style & kKindMask;
    if (kind == kKindPicture) {
        // 4. A picture takes its bitmap's size at its top-left corner.
        HBITMAP bitmap = CPGETCTLBITMAP(hwnd);
        // The default is entry 35. If that is 0 too, the control keeps its size and nothing is
        // drawn.
        if (!bitmap) bitmap = static_cast<HBITMAP>(CPGETDEFAULT(kDefPicture));
        if (bitmap) {
            BITMAP bm{};
            GetObject(bitmap, sizeof bm, &bm);
            SetWindowPos(hwnd, 0, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            DRAWBITMAP(dc, bitmap, 0, 0);
        }
    } else if (kind == kKindIcon) {
        // 5. An icon named by the text: FFh and a numeric id, or a name.
        HICON icon = CPGETCTLBITMAP(hwnd);
        if (!icon && text) {
            const auto inst = static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE));
            // Bytes FF 05 01 give id 0105h, which is 261. Bytes FF 05 give id 5, with the
            // terminator read as the high byte. The length test keeps t[2] inside the buffer; FFh
            // alone loads no icon.
            const auto* t = reinterpret_cast<const BYTE*>(text);
            // A high byte of 0 ends the window text: the terminator stands for it.
            if (t[0] == 0xFF && length >= 2)
                icon = LoadIcon(inst, MAKEINTRESOURCE(static_cast<WORD>(t[1] | t[2] << 8)));
            else if (t[0] != 0xFF)
                icon = LoadIcon(inst, text);
        }
        const INT16 cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        SetWindowPos(hwnd, 0, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const GRECT all{0, 0, cx, cy};
        AlignBrush(hwnd, dc);
        // A new brush origin takes effect only when the brush is realized again, so this call has
        // to come after AlignBrush and before the fill.
        UnrealizeObject(brush);
        FillRect(dc, &all, brush);
        if (icon) {
            // DrawIcon requires the MM_TEXT mapping mode.
            SetMapMode(dc, MM_TEXT);
            DrawIcon(dc, 0, 0, icon);
        }
    } else {
        // 6. Text.
        HFONT font = CPGETCTLFONT(hwnd);
        // Word 0 holds the default font from WM_CREATE or the last one sent by WM_SETFONT. If it
        // is 0, the DC's own font is used.
        if (!font) font = static_cast<HFONT>(GetWindowWord(hwnd, 0));
        const HGDIOBJ oldFont = font ? SelectObject(dc, font) : 0;
        SetBkMode(dc, TRANSPARENT);
        RECT client{};
        GetClientRect(hwnd, &client);
        AlignBrush(hwnd, dc);
        UnrealizeObject(brush);
        FillRect(dc, &client, brush);
        // One frame at most is drawn: sunken wins over raised, and raised over black. It is drawn
        // over the filled background, before the text.
        if (style & kSunken) CPDRAW3DFRAME(dc, &client, 1, FALSE);
        else if (style & kRaised) CPDRAW3DFRAME(dc, &client, 1, TRUE);
        else if (style & kBlackFrame) FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

        // Either bit of kNoWrap turns word wrapping off. These flags share the low four bits with
        // the kind, so values 3 (icon) and 0Dh (picture) never get here.
        UINT16 flags = (style & kNoWrap) ? 0 : DT_WORDBREAK;
        if (style & kCentre) flags |= DT_CENTER;
        else if (style & kRight) flags |= DT_RIGHT;
        // DrawText applies bottom and centre placement to single-line text only, so these styles
        // need kSingleLine to have an effect.
        if (style & kBottom) flags |= DT_BOTTOM;
        else if (style & kVCentre) flags |= DT_VCENTER;
        if (style & kNoPrefix) flags |= DT_NOPREFIX;
        if (style & kSingleLine) flags |= DT_SINGLELINE;
        if (style & kExpandTabs) flags |= DT_EXPANDTABS;

        const COLORREF oldColour = GetTextColor(dc);
        if (text) {
            RECT shifted{static_cast<INT16>(client.left + 1), static_cast<INT16>(client.top + 1),
                         static_cast<INT16>(client.right + 1), static_cast<INT16>(client.bottom + 1)};
            RECT plain = client;
            if (style & (kEmbossed | kEngraved)) {
                // Embossed: the highlight below and right of the text;
                // engraved: the text below and right of the highlight.
                const bool embossed = style & kEmbossed;
                // The highlight goes first so that the real text covers it where the two overlap.
                // If both style bits are set, embossed wins.
                SetTextColor(dc, CPGETDEFAULT(kDefHighlight));
                DrawText(dc, text, -1, embossed ? &shifted : &plain, flags);
                SetTextColor(dc, colour);
                DrawText(dc, text, -1, embossed ? &plain : &shifted, flags);
            } else {
                SetTextColor(dc, colour);
                DrawText(dc, text, -1, &plain, flags);
            }
        }
        SetTextColor(dc, oldColour);
        // The font must be out of the DC before its owner can delete it.
        if (oldFont) SelectObject(dc, oldFont);
    }
    // 7.
    if (textBlock) {
        GlobalUnlock(textBlock);
        GlobalFree(textBlock);
    }
    EndPaint(hwnd, &ps);
}

void PaintBitmap(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const auto bitmap = static_cast<HBITMAP>(GetWindowWord(hwnd, 0));
    BITMAP bm{};
    // The size tests guard the divisions below. With no bitmap loaded, only the erased background
    // shows.
    if (bitmap && GetObject(bitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        RECT client{};
        GetClientRect(hwnd, &client);
        // The ratios are scaled by 127 because whole-number division would turn every ratio below
        // one into 0.
        const LONG cw = client.right - client.left, ch = client.bottom - client.top;
        // Keep the proportions: fill the side whose ratio is the smaller.
        const LONG byWidth = cw * 127 / bm.bmWidth, byHeight = ch * 127 / bm.bmHeight;
        LONG x = 0, y = 0, w = cw, h = ch;
        // A 50 by 50 bitmap in a 200 by 100 client gives ratios 508 and 254. Height is the limit,
        // so w becomes 100 and x becomes 50, leaving equal margins on both sides.
        if (byWidth >= byHeight) {
            w = static_cast<LONG>(bm.bmWidth) * ch / bm.bmHeight;
            x = (cw - w) / 2;
        } else {
            h = static_cast<LONG>(bm.bmHeight) * cw / bm.bmWidth;
            y = (ch - h) / 2;
        }
        const HDC mem = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(mem, bitmap);
        // This mode drops surplus lines when shrinking instead of combining them, which would
        // distort the colours.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(w), static_cast<INT16>(h), mem, 0,
                   0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // The bitmap belongs to the window and is deleted in WM_DESTROY, so it must not stay
        // selected in a DC.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

// ---- registration ----

BOOL16 FREGISTERBITMAPCONTROL(HINSTANCE instance) {
    // Call this before REGISTERCPCLASS and CPSETLIBRARYINSTANCE. Both record an instance, and once
    // one is recorded this function returns TRUE without registering anything.
    Library& lib = Lib();
    if (lib.instance != 0) return TRUE;
    WNDCLASS wc{};
    // Scale and margins depend on the whole client area, so any change of size must repaint all of
    // it.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &BITMAPCLASSWNDFN;
    // One word per window, for the handle of its bitmap.
    wc.cbWndExtra = 2;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kBitmapClass;
    const BOOL16 ok = RegisterClass(&wc) != 0;
    lib.instance = instance;
    return ok;
}

BOOL16 REGISTERCPCLASS(HINSTANCE instance) {
    // Recorded whether or not the registration succeeds, since the default table and the bitmap
    // control load from it.
    Lib().instance = instance;
    WNDCLASS wc{};
    // The class has no background brush: CPSTATICWNDFN answers WM_ERASEBKGND itself and Paint
    // fills the background.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = &CPSTATICWNDFN;
    wc.cbWndExtra = 2;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kStaticClass;
    return RegisterClass(&wc) != 0;
}

// For the default table this counts only if called before the program's first control, because the
// resources are loaded just once, when the count leaves 0.
void CPSETLIBRARYINSTANCE(HINSTANCE instance) { Lib().instance = instance; }
HINSTANCE CPGETLIBRARYINSTANCE() { return Lib().instance; }

// Takes the instance as the key instead of using Lib(), so it does not depend on which task is
// current.
void CpInstanceEnd(HINSTANCE instance) { libraries().erase(instance); }

// ---- attribute blocks ----

BOOL16 REGISTERATTR(HWND control) {
    // Counted before the allocation, so the count is raised even when FALSE is returned.
    // UNREGISTERATTR lowers it with or without a block, so every call here needs one call there.
    CPREGISTERDEFAULTS();
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(CtlAttributes));
    if (!h) return FALSE;
    SetProp(control, ATTRPROP, h);
    return TRUE;
}

void UNREGISTERATTR(HWND control) {
    if (const HANDLE h = RemoveProp(control, ATTRPROP)) GlobalFree(h);
    CPRELEASEDEFAULTS();
}

// Both values are replaced together. Pass font 0 to keep the control's own font and kNoColour to
// leave the colour alone; colour 0 means black.
BOOL16 CPSETCTLFONT(HWND control, HFONT font, COLORREF colour) {
    CtlAttributes* a = AttrOf(control);
    if (!a) return 0;
    a->font = font;
    a->textColour = colour;
    Done(control);
    return 1;
}

// The brush stays the caller's: the paint drops the handle without deleting it, so it must live
// until the paint is over.
BOOL16 CPSETCTLBRUSH(HWND control, HBRUSH brush) {
    CtlAttributes* a = AttrOf(control);
    if (!a) return 0;
    a->brush = brush;
    Done(control);
    return 1;
}

BOOL16 CPACKCTLCOLOR(HWND control) {
    CtlAttributes* a = AttrOf(control);
    if (!a) return 0;
    a->acknowledged = 1;
    Done(control);
    return 1;
}

namespace {
// Reads and clears one field, chosen by the member pointer, so a second call returns 0. The handle
// is only forgotten, never deleted.
template <typename F>
auto Take(HWND control, F CtlAttributes::*field) -> F {
    CtlAttributes* a = AttrOf(control);
    if (!a) return F{};
    const F v = a->*field;
    a->*field = F{};
    Done(control);
    return v;
}
}  // namespace

HFONT CPGETCTLFONT(HWND control) { return Take(control, &CtlAttributes::font); }
COLORREF CPGETCTLFONTCOLOR(HWND control) { return Take(control, &CtlAttributes::textColour); }
HBITMAP CPGETCTLBITMAP(HWND control) { return Take(control, &CtlAttributes::bitmap); }
HBRUSH CPGETCTLBRUSH(HWND control) { return Take(control, &CtlAttributes::brush); }
WORD CPGETACKCTLCOLOR(HWND control) { return Take(control, &CtlAttributes::acknowledged); }

// ---- default table ----

DWORD CPGETDEFAULT(INT16 index) {
    if (index < 0 || index >= kDefaults) return 0;
    return Lib().defaults[static_cast<std::size_t>(index)];
}

// For an object entry the table takes ownership of the new handle. It must not be the one already
// stored, since that is deleted first. The font entry is not of an object kind, so its font stays
// the caller's. Call this after the first control exists, because filling the table overwrites all
// entries.
void CPSETDEFAULT(INT16 index, DWORD value) {
    if (index < 0 || index >= kDefaults) return;
    DWORD& entry = Lib().defaults[static_cast<std::size_t>(index)];
    if (holds_object(index)) RELEASERESOURCE(static_cast<HGDIOBJ>(entry));
    entry = value;
}

bool CPDEFAULTHOLDSOBJECT(INT16 index) { return index >= 0 && index < kDefaults && holds_object(index); }

void CPREGISTERDEFAULTS() {
    Library& lib = Lib();
    if (++lib.registrations != 1) return;
    for (int i = 0; i < kDefaults; ++i) {
        const DefaultSpec& s = kDefaultSpecs[static_cast<std::size_t>(i)];
        DWORD v = 0;
        switch (s.kind) {
            case Def::zero: break;
            case Def::colour: v = s.value; break;
            case Def::stock_brush: v = GetStockObject(static_cast<INT16>(s.value)); break;
            // A program without these resources leaves them 0: that is normal.
            case Def::bitmap: v = LoadBitmap(lib.instance, MAKEINTRESOURCE(static_cast<WORD>(i))); break;
            case Def::icon: v = LoadIcon(lib.instance, MAKEINTRESOURCE(static_cast<WORD>(i))); break;
        }
        lib.defaults[static_cast<std::size_t>(i)] = v;
    }
}

void CPRELEASEDEFAULTS() {
    Library& lib = Lib();
    // A release without a matching registration is ignored, so the count cannot go below 0.
    if (lib.registrations == 0 || --lib.registrations != 0) return;
    for (int i = 0; i < kDefaults; ++i)
        if (holds_object(i)) RELEASERESOURCE(static_cast<HGDIOBJ>(lib.defaults[static_cast<std::size_t>(i)]));
    // Zeroed so that CPGETDEFAULT cannot hand out a handle that has just been deleted.
    lib.defaults.fill(0);
}

int CPDEFAULTSCOUNT() { return Lib().registrations; }

// ---- drawing helpers ----

void RELEASERESOURCE(HGDIOBJ object) {
    if (object != 0) DeleteObject(object);
}

void CPDRAW3DFRAME(HDC hdc, const GRECT* rect, INT16 width, BOOL16 raised) {
    const HBRUSH dark = CreateSolidBrush(CPGETDEFAULT(kDefDarkEdge));
    const HBRUSH light = CreateSolidBrush(CPGETDEFAULT(kDefLightEdge));
    const HBRUSH topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
    for (INT16 i = 0; i < width; ++i) {
        // Each pass draws a ring one pixel further in: for a rectangle from 0 to 10, the second
        // ring runs from 1 to 9. The loop stops when no area is left.
        const INT16 l = rect->left + i, t = rect->top + i, r = rect->right - i, b = rect->bottom - i;
        if (r <= l || b <= t) break;
        const GRECT top{l, t, r, static_cast<INT16>(t + 1)}, left{l, t, static_cast<INT16>(l + 1), b};
        const GRECT bottom{l, static_cast<INT16>(b - 1), r, b}, right{static_cast<INT16>(r - 1), t, r, b};
        FillRect(hdc, &top, topLeft);
        FillRect(hdc, &left, topLeft);
        // Drawn after the top and left edges, so the top right and bottom left corner pixels take
        // the bottom-right colour.
        FillRect(hdc, &bottom, bottomRight);
        FillRect(hdc, &right, bottomRight);
    }
    DeleteObject(dark);
    DeleteObject(light);
}

// Each band is `width` wide, so the groove covers twice that. A vertical one of width 1 in a
// rectangle from 0 to 20 has its dark column at 9 and its light one at 10.
void CPDRAWGROOVE(HDC hdc, const GRECT* rect, INT16 width, BOOL16 vertical) {
    const HBRUSH dark = CreateSolidBrush(CPGETDEFAULT(kDefDarkEdge));
    const HBRUSH light = CreateSolidBrush(CPGETDEFAULT(kDefLightEdge));
    if (vertical) {
        const INT16 mid = static_cast<INT16>((rect->left + rect->right) / 2);
        const GRECT d{static_cast<INT16>(mid - width), rect->top, mid, rect->bottom};
        const GRECT l{mid, rect->top, static_cast<INT16>(mid + width), rect->bottom};
        FillRect(hdc, &d, dark);
        FillRect(hdc, &l, light);
    } else {
        const INT16 mid = static_cast<INT16>((rect->top + rect->bottom) / 2);
        const GRECT d{rect->left, static_cast<INT16>(mid - width), rect->right, mid};
        const GRECT l{rect->left, mid, rect->right, static_cast<INT16>(mid + width)};
        FillRect(hdc, &d, dark);
        FillRect(hdc, &l, light);
    }
    DeleteObject(dark);
    DeleteObject(light);
}

void DRAWBITMAP(HDC hdc, HBITMAP bitmap, INT16 x, INT16 y) {
    if (!bitmap) return;
    const HDC mem = CreateCompatibleDC(hdc);
    if (!mem) return;
    const HGDIOBJ old = SelectObject(mem, bitmap);
    // With the same mapping mode on both sides, BitBlt copies the bitmap without scaling it.
    SetMapMode(mem, GetMapMode(hdc));
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    GPOINT size{bm.bmWidth, bm.bmHeight};
    // BitBlt takes logical units, while the bitmap's size is in pixels. In MM_TEXT the conversion
    // leaves the size as it is.
    DPtoLP(hdc, &size, 1);
    GPOINT origin{0, 0};
    DPtoLP(mem, &origin, 1);
    BitBlt(hdc, x, y, size.x, size.y, mem, origin.x, origin.y, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

INT16 CPGETDISPLAYTYPE() {
    const HDC dc = GetDC(0);
    const INT16 lines = GetDeviceCaps(dc, VERTRES);
    INT16 colours = GetDeviceCaps(dc, NUMCOLORS);
    // On a palette device NUMCOLORS counts only the reserved system colours, so the palette's size
    // is used instead.
    if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) colours = GetDeviceCaps(dc, SIZEPALETTE);
    ReleaseDC(0, dc);
    // -1: more colours than a palette counts.
    const bool many = colours == -1 || colours > 15;
    // A 480-line screen with 16 colours gives 1 and a monochrome one gives 2. A 400-line screen
    // falls through to 0.
    if (lines >= 480) return many ? 1 : 2;
    if (lines == 350) return 3;
    return 0;
}

// ---- window procedures ----

LRESULT BITMAPCLASSWNDFN(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            char name[41] = {};
            // The window text is the name of the bitmap resource. At most 40 characters are
            // copied, so the last byte of the zeroed array always ends the string.
            if (cs && cs->lpszName) std::strncpy(name, cs->lpszName, 40);
            SetWindowWord(hwnd, 0, LoadBitmap(Lib().instance, name));
            return 0;
        }
        case WM_DESTROY:
            // SetWindowWord returns the previous value, so the handle is cleared and deleted in
            // one step.
            RELEASERESOURCE(static_cast<HGDIOBJ>(SetWindowWord(hwnd, 0, 0)));
            return 0;
        case WM_PAINT: PaintBitmap(hwnd); return 0;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

LRESULT CPSTATICWNDFN(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            // Must run before the font is read: for the first control, this call is what fills the
            // default table.
            REGISTERATTR(hwnd);
            SetWindowWord(hwnd, 0, static_cast<WORD>(CPGETDEFAULT(kDefFont)));
            return 0;
        case WM_DESTROY: UNREGISTERATTR(hwnd); return 0;
        case WM_SETTEXT:
            // DefWindowProc stores the text. UpdateWindow then paints it at once, so a new text
            // shows even while the program is busy and not fetching messages.
            DefWindowProc(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            return 1;
        // Reports the background as erased. Paint fills it together with the text, which avoids a
        // flash between the two.
        case WM_ERASEBKGND: return 1;
        // Only the handle is stored, and the control never deletes it, so the font must outlive
        // its use here.
        case WM_SETFONT: SetWindowWord(hwnd, 0, wp); return DefWindowProc(hwnd, msg, wp, lp);
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_PAINT: Paint(hwnd); return 0;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

}  // namespace statctl
