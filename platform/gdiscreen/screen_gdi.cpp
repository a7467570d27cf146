// Screen DCs and the logical-object table: window and memory DCs, selection,
// deletion, stock objects, bitmaps (and the loader's bitmap and icon records,
// which are adopted on first use), palettes and device caps.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/gdiscreen/internal.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/reset.h"
#include "platform/module/resource.h"
#include "platform/module/templates.h"
#include "platform/user/internal.h"

namespace win::gdi::screen::detail {

namespace {

// State that one reset can replace with a single assignment. The object and DC maps own their
// records through unique_ptr, so an Obj or Dc pointer stays valid while other handles are added or
// erased, and dies when its own handle is erased.
struct Tables {
    std::map<HGDIOBJ, std::unique_ptr<Obj>> objects;
    std::map<HDC, std::unique_ptr<Dc>> dcs;
    // Surfaces are held by value under the window handle given to WindowSurface. A map node does
    // not move, so a Surface pointer survives the arrival of other windows, though a size change
    // refills its pixels.
    std::map<HWND, Surface> surfaces;
    // Filled lazily by stock(); 0 means that object has not been created yet.
    HGDIOBJ stock[17] = {};
    DisplayMode mode = DisplayMode::truecolor;
    bool large_bitmaps = true;
    // The screen's physical size in millimetres; 0 x 0 derives it from the
    // resolution at 96 dots per inch.
    int horz_mm = 0;
    int vert_mm = 0;
    // Chooses which answer GetDeviceCaps gives for the size: the two stored values when set, the
    // derived one when not.
    bool physical_set = false;
    // Keyed by face, point size and weight joined with slashes, as CachedFont builds it.
    std::map<std::string, HFONT> font_cache;
};

// A function-local static is built on the first call, so static initialisers can use the tables
// whatever order they run in.
Tables& T() {
    static Tables t;
    return t;
}

// The handle table receives the raw pointer while ownership goes to the objects map. If no handle
// can be had, the record is destroyed on return and the caller gets 0.
HGDIOBJ add_obj(std::unique_ptr<Obj> o) {
    HGDIOBJ h = handle_alloc(HandleKind::GdiObject, o.get());
    if (!h) return 0;
    T().objects[h] = std::move(o);
    return h;
}

// A packed DIB as a surface: 1-bit DIBs whose colours are black and white stay
// monochrome; everything else becomes 24-bit.
bool surface_from_dib(std::span<const BYTE> bytes, Surface* out, bool keep_mono) {
    auto info = module::parse_dib(bytes);
    // Width and height are bounded before the pixel vector is sized from their product. A negative
    // height is legal here and marks a top-down image, so its sign is removed before the height
    // check.
    if (!info || info->compression != BI_RGB || info->width <= 0 || info->width > kMaxSurface) return false;
    int h = info->height < 0 ? -info->height : info->height;
    if (h == 0 || h > kMaxSurface) return false;
    const BYTE* table = bytes.data() + 40;
    // Palette entries are four bytes in the order blue, green, red, unused, so the bytes are
    // swapped for RGB, which keeps red lowest. An index past the palette gives black instead of
    // reading into the pixel rows.
    auto colour = [&](unsigned i) -> DWORD {
        if (i >= info->palette_entries) return 0;
        const BYTE* q = table + 4 * i;
        return RGB(q[2], q[1], q[0]);
    };
    // One colour other than pure black or white among the first two entries is enough to turn the
    // result into a colour surface, since a mono surface cannot hold it.
    bool mono = info->bit_count == 1 && keep_mono;
    if (mono)
        for (unsigned i = 0; i < info->palette_entries && i < 2; ++i)
            if (colour(i) != 0 && colour(i) != 0xFFFFFF) mono = false;
    out->width = info->width;
    out->height = h;
    out->mono = mono;
    out->px.assign(static_cast<std::size_t>(out->width) * h, 0xFFFFFF);
    const BYTE* rows = bytes.data() + info->bits_offset;
    for (int y = 0; y < h; ++y) {
        // Bottom-up rows are flipped so that surface row 0 is the top: with a height of 10, y = 0
        // reads stored row 9. A top-down image is read in order.
        int src_y = info->height < 0 ? y : h - 1 - y;
        const BYTE* r = rows + static_cast<std::size_t>(src_y) * info->stride;
        for (int x = 0; x < out->width; ++x) {
            DWORD c = 0;
            switch (info->bit_count) {
                // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, bit 5.
                case 1: c = colour((r[x / 8] >> (7 - x % 8)) & 1); break;
                // Two pixels share a byte and the even x takes the high half: x = 4 is the upper
                // nibble of byte 2, x = 5 the lower.
                case 4: c = colour((r[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
                case 8: c = colour(r[x]); break;
                case 24: c = RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]); break;
                case 32: c = RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]); break;
                // The output already has its new size and white pixels when an unsupported depth
                // is found, so a caller must discard the surface on a false return.
                default: return false;
            }
            out->put(x, y, c);
        }
    }
    return true;
}

// An icon image: a DIB of doubled height, the XOR image then the AND mask.
bool icon_from_image(std::span<const BYTE> bytes, Obj* o) {
    // Bytes 8 to 11 are read and rewritten below, so a full 40-byte header has to be there first.
    if (bytes.size() < 40) return false;
    // The header is patched before parsing, so the work is done on a copy and the caller's bytes
    // stay unchanged.
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    INT32 h2 = static_cast<INT32>(copy[8] | copy[9] << 8 | copy[10] << 16 | copy[11] << 24);
    if (h2 <= 0 || h2 % 2) return false;
    // The header counts the XOR rows and the AND rows together; the XOR
    // image alone is a DIB of half that height, its rows first in the data.
    int h = h2 / 2;
    // The halved height is stored little-endian: a header height of 64 becomes 32, written as 32,
    // 0, 0, 0. From here on the DIB parser sees an ordinary image without a mask.
    copy[8] = static_cast<BYTE>(h), copy[9] = static_cast<BYTE>(h >> 8), copy[10] = copy[11] = 0;
    auto info = module::parse_dib(copy);
    if (!info) return false;
    Surface all;
    // Mono is refused so that the picture is a colour surface even for a 1-bit icon; its pixels
    // are then copied into the object.
    if (!surface_from_dib(copy, &all, false)) return false;
    o->bits.width = o->mask.width = all.width;
    o->bits.height = h;
    o->bits.px.assign(static_cast<std::size_t>(all.width) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < all.width; ++x) o->bits.put(x, y, all.at(x, y));
    // The AND mask: 1-bit rows after the XOR rows.
    o->mask.height = h;
    o->mask.mono = true;
    o->mask.px.assign(static_cast<std::size_t>(all.width) * h, 0);
    std::size_t xor_bytes = static_cast<std::size_t>(info->stride) * h;
    // Mask rows are padded to four bytes whatever the depth of the picture: a width of 32 gives 4
    // bytes, a width of 33 gives 8.
    std::size_t mstride = ((all.width + 31) / 32) * 4;
    const BYTE* m = copy.data() + info->bits_offset + xor_bytes;
    // The end of the mask is checked against the data before a row is read. When it falls short,
    // the mask keeps the zeros assigned above, which is the opaque value.
    if (info->bits_offset + xor_bytes + mstride * h > copy.size()) return true;  // no mask: opaque
    for (int y = 0; y < h; ++y) {
        // The mask is stored bottom-up, so its rows are flipped to match the picture.
        const BYTE* r = m + static_cast<std::size_t>(h - 1 - y) * mstride;
        // A set mask bit becomes white and marks a transparent pixel; a clear bit becomes 0 and
        // lets the picture show.
        for (int x = 0; x < all.width; ++x) o->mask.put(x, y, ((r[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0);
    }
    return true;
}

// The layer's own stock icon: a framed square with a mark, 32 x 32.
void stock_icon(Obj* o) {
    o->bits.width = o->bits.height = o->mask.width = o->mask.height = 32;
    o->bits.px.assign(32 * 32, 0);
    // The mask starts fully transparent and is cleared only for x and y from 2 to 29, which leaves
    // a two-pixel transparent margin round the 28 x 28 square.
    o->mask.px.assign(32 * 32, 0xFFFFFF);
    o->mask.mono = true;
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) {
            bool edge = x == 2 || y == 2 || x == 29 || y == 29;
            // Two blocks four pixels wide, a tall one at rows 7 to 19 and a short one at rows 22
            // to 25, form an exclamation mark.
            bool mark = (x >= 14 && x <= 17 && ((y >= 7 && y <= 19) || (y >= 22 && y <= 25)));
            o->mask.put(x, y, 0);
            o->bits.put(x, y, edge || mark ? 0x000000 : 0xFFFFFF);
        }
}

void reset_tables() {
    // The handle table was reset on its own: the records just go.
    T() = Tables{};
}
// Built during static initialisation, so the reset is registered without an explicit call.
ResetRegistration reset_hook(&reset_tables);

std::unique_ptr<Obj> make(Kind k) {
    auto o = std::make_unique<Obj>();
    o->kind = k;
    return o;
}

// Creates a stock object on the first request and returns the same handle afterwards. Indexes
// outside 0 to 16, and those with no case below, give 0.
HGDIOBJ stock(INT16 i) {
    auto& t = T();
    if (i < 0 || i > 16) return 0;
    if (t.stock[i]) return t.stock[i];
    std::unique_ptr<Obj> o;
    // The three helpers each replace o with a new record, so a case of the switch only has to name
    // its values.
    auto brush = [&](WORD style, COLORREF c) {
        o = make(Kind::brush);
        o->brush_style = style;
        o->brush_color = c;
    };
    auto pen = [&](WORD style, COLORREF c) {
        o = make(Kind::pen);
        o->pen = LOGPEN{style, GPOINT{1, 0}, c};
    };
    auto font = [&](const char* face, INT16 height, BYTE pitch) {
        o = make(Kind::font);
        o->font.lfHeight = height;
        // The weight follows the first letter of the face: of the names used below, System comes
        // out bold and Courier and Helv normal.
        o->font.lfWeight = face[0] == 'S' ? FW_BOLD : FW_NORMAL;
        o->font.lfPitchAndFamily = pitch;
        std::strncpy(o->font.lfFaceName, face, 31);
    };
    switch (i) {
        case WHITE_BRUSH: brush(BS_SOLID, 0xFFFFFF); break;
        case LTGRAY_BRUSH: brush(BS_SOLID, 0xC0C0C0); break;
        case GRAY_BRUSH: brush(BS_SOLID, 0x808080); break;
        case DKGRAY_BRUSH: brush(BS_SOLID, 0x404040); break;
        case BLACK_BRUSH: brush(BS_SOLID, 0); break;
        case NULL_BRUSH: brush(BS_HOLLOW, 0); break;
        case WHITE_PEN: pen(PS_SOLID, 0xFFFFFF); break;
        case BLACK_PEN: pen(PS_SOLID, 0); break;
        case NULL_PEN: pen(PS_NULL, 0); break;
        // Three stock fonts share one description but not one handle, because each index fills its
        // own slot.
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT: font("Courier", 16, FIXED_PITCH | FF_MODERN); break;
        case ANSI_VAR_FONT: font("Helv", 13, VARIABLE_PITCH | FF_SWISS); break;
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT: font("System", 16, VARIABLE_PITCH | FF_SWISS); break;
        case DEFAULT_PALETTE: {
            o = make(Kind::palette);
            // The values are COLORREFs with red in the low byte, so 0x000080 is dark red and
            // 0xFF0000 is pure blue. ToSurface looks palette indexes up in this table, so the
            // order of the entries matters.
            static const DWORD k20[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                          0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                          0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
            for (DWORD c : k20) o->palette.push_back(PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0});
            break;
        }
        default: return 0;
    }
    // The flag makes DeleteObject answer TRUE without deleting, and keeps the object out of
    // LiveObjects.
    o->stock = true;
    // If no handle was available the slot stays 0, and the next request tries again.
    t.stock[i] = add_obj(std::move(o));
    return t.stock[i];
}

// One of GDI's objects, as the screen side draws with it: pens, brushes and
// fonts are values, so a copy is exact; a printer bitmap is copied as it is
// now (drawing into it through a screen DC does not reach GDI's bits).
Obj* adopt_logical(HGDIOBJ h) {
    // Asks GDI's own table about the handle. A null return means GDI does not know it or that its
    // kind cannot be copied, and adopt then tries the resource records.
    LogicalObject lo;
    if (!logical_object(h, &lo)) return nullptr;
    auto o = std::make_unique<Obj>();
    // Marks the record as a copy of an object that GDI owns. owns_object denies ownership of such
    // a record, and forget_object may drop it.
    o->mirror = true;
    o->stock = lo.stock;
    // Converts row by row into one DWORD per pixel. Single-plane 1-bit data stays mono, three
    // planes are read as red, green and blue, and other layouts come out black.
    auto copy_bits = [](const BITMAP& bm, Surface* out) {
        out->width = bm.bmWidth;
        out->height = bm.bmHeight;
        out->mono = bm.bmPlanes == 1 && bm.bmBitsPixel == 1;
        out->px.assign(static_cast<std::size_t>(out->width) * out->height, 0xFFFFFF);
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x) {
                DWORD c = 0;
                if (out->mono) {
                    c = (bitmap_row(bm, 0, y)[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
                } else if (bm.bmPlanes == 3) {
                    c = RGB(bitmap_row(bm, 0, y)[x], bitmap_row(bm, 1, y)[x], bitmap_row(bm, 2, y)[x]);
                }
                out->put(x, y, c);
            }
    };
    switch (lo.kind) {
        case OBJ_PEN: o->kind = Kind::pen; o->pen = lo.pen; break;
        case OBJ_BRUSH:
            o->kind = Kind::brush;
            o->brush_style = lo.brush.lbStyle;
            o->brush_color = lo.brush.lbColor;
            o->hatch = lo.brush.lbHatch;
            // The pattern's pixels are copied too, so BrushPixel needs no further access to GDI's
            // bitmap.
            if (lo.brush.lbStyle == BS_PATTERN && lo.pattern) copy_bits(*lo.pattern, &o->pattern);
            break;
        case OBJ_FONT: o->kind = Kind::font; o->font = lo.font; break;
        case 4:
            // A bitmap without bits has nothing to copy, so it is not adopted.
            if (!lo.bitmap || !lo.bitmap->bmBits) return nullptr;
            o->kind = Kind::bitmap;
            copy_bits(*lo.bitmap, &o->bits);
            break;
        default: return nullptr;
    }
    Obj* p = o.get();
    // Filed under GDI's own handle rather than a new one, so both sides name the object alike. The
    // pointer is taken beforehand because the move empties o.
    T().objects[h] = std::move(o);
    return p;
}

// Turns a handle the table does not hold into a record: GDI's objects first, then bitmap
// resources, then icon resources. A failed conversion stores nothing, so a later lookup starts
// over.
Obj* adopt(HGDIOBJ h) {
    if (Obj* o = adopt_logical(h)) return o;
    if (const auto* bytes = module::resource_object(h, module::ObjectKind::Bitmap)) {
        auto o = make(Kind::bitmap);
        // A black and white resource bitmap stays mono, which lets it be drawn later in a DC's
        // text and background colours.
        if (!surface_from_dib(*bytes, &o->bits, true)) return nullptr;
        // DeleteObject reads this flag to hand the handle back to the resource module instead of
        // the handle table.
        o->from_resource = true;
        Obj* p = o.get();
        T().objects[h] = std::move(o);
        return p;
    }
    if (const auto* bytes = module::resource_object(h, module::ObjectKind::Icon)) {
        auto o = make(Kind::icon);
        // An icon record without image data gets the built-in picture. It is also flagged as stock
        // below, so deleting it succeeds and leaves it in place.
        if (bytes->empty()) stock_icon(o.get());
        else if (!icon_from_image(*bytes, o.get())) return nullptr;
        o->from_resource = true;
        o->stock = bytes->empty();
        Obj* p = o.get();
        T().objects[h] = std::move(o);
        return p;
    }
    return nullptr;
}

// Gives a DC its default objects, then its handle, and passes ownership to the table. The bitmap
// slot is not filled here; CreateCompatibleDC does that for its own DCs.
Dc* new_dc(std::unique_ptr<Dc> dc, HDC* out) {
    dc->s.pen = stock(BLACK_PEN);
    dc->s.brush = stock(WHITE_BRUSH);
    dc->s.font = stock(SYSTEM_FONT);
    dc->s.palette = stock(DEFAULT_PALETTE);
    // Each selection is counted on the object, and DeleteObject refuses while the count is above
    // zero. deselect_all takes the same four counts back.
    for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, dc->s.palette})
        if (Obj* o = FindObj(h)) ++o->selected;
    HDC h = handle_alloc(HandleKind::Dc, dc.get());
    if (!h) return nullptr;
    Dc* p = dc.get();
    T().dcs[h] = std::move(dc);
    *out = h;
    return p;
}

// Undoes the selections of the current state before a DC goes, so that its objects can be deleted
// afterwards.
void deselect_all(Dc* dc) {
    for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, dc->s.palette})
        if (Obj* o = FindObj(h)) --o->selected;
    // Clearing bitmap_dc along with the count is what allows another memory DC to select the
    // bitmap.
    if (Obj* b = FindObj(dc->s.bitmap)) {
        --b->selected;
        b->bitmap_dc = 0;
    }
}

using user::detail::FindWnd;
using user::detail::Rect32;

// Climbs the parents for as long as the window has the child style. A child whose parent cannot be
// found counts as its own top, and an unknown handle gives 0.
HWND top_of(HWND h) {
    user::detail::Window* w = FindWnd(h);
    while (w && (w->style & WS_CHILD)) {
        user::detail::Window* p = FindWnd(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : 0;
}

// Where a window lies on its top-level window's surface, and the part of it
// that its ancestors leave visible.
void place(Dc* dc) {
    Rect32 wr{}, tr{};
    user::detail::CoreWindowRect(dc->hwnd, &wr);
    user::detail::CoreWindowRect(dc->top, &tr);
    // The offset turns window coordinates into surface coordinates: a window at screen x 130
    // inside a top-level window at 100 gets ox = 30.
    dc->ox = wr.left - tr.left;
    dc->oy = wr.top - tr.top;
    // The visible part is kept in the window's own coordinates, starting from its full size and
    // cut by each ancestor in turn.
    INT32 l = 0, t = 0, r = wr.right - wr.left, b = wr.bottom - wr.top;
    for (user::detail::Window* p = FindWnd(dc->hwnd); p && (p->style & WS_CHILD);) {
        p = FindWnd(p->parent);
        if (!p) break;
        Rect32 pr{};
        user::detail::CoreWindowRect(p->hwnd, &pr);
        // An ancestor's edge is moved into this window's coordinates before comparing: with the
        // parent's left at 20 and the child's at 10, the first visible column is 10.
        l = std::max(l, pr.left - wr.left);
        t = std::max(t, pr.top - wr.top);
        r = std::min(r, pr.right - wr.left);
        b = std::min(b, pr.bottom - wr.top);
    }
    // Rectangles carry 16-bit fields, so coordinates are clamped rather than allowed to wrap. The
    // max calls turn an inverted result into an empty rectangle when an ancestor hides the window
    // entirely.
    auto c16 = [](INT32 v) { return static_cast<INT16>(std::clamp<INT32>(v, -32768, 32767)); };
    dc->bounds = GRECT{c16(l), c16(t), c16(std::max(l, r)), c16(std::max(t, b))};
}

HDC paint_provider(HWND hwnd, bool begin) {
    // BeginPaint's DC: clipped to the update rectangle; EndPaint releases it.
    static std::map<HWND, std::vector<HDC>> open;
    // Each window has a stack of open paint DCs, so nested begin calls end in reverse order. The
    // end branch releases the newest and returns 0.
    if (begin) {
        HDC h = GetDC(hwnd);
        if (Dc* dc = FindDc(h)) {
            dc->paint = true;
            if (user::detail::Window* w = FindWnd(hwnd)) {
                // The update rectangle becomes an ordinary clip, which DcClip later intersects
                // with the visible part of the window.
                dc->s.clip = GRECT{static_cast<INT16>(w->update.left), static_cast<INT16>(w->update.top),
                                   static_cast<INT16>(w->update.right), static_cast<INT16>(w->update.bottom)};
                dc->s.has_clip = true;
            }
        }
        open[hwnd].push_back(h);
        return h;
    }
    auto it = open.find(hwnd);
    if (it != open.end() && !it->second.empty()) {
        ReleaseDC(hwnd, it->second.back());
        it->second.pop_back();
    }
    return 0;
}

// The class brush, or a system colour given as COLOR_ + 1 as WNDCLASS allows.
BOOL16 erase_provider(HWND hwnd, HDC hdc) {
    const HBRUSH brush = static_cast<HBRUSH>(GetClassWord(hwnd, GCW_HBRBACKGROUND));
    // Without a class brush nothing is erased and the caller is told so by FALSE.
    if (brush == 0 || hdc == 0) return FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    const GRECT r{static_cast<INT16>(client.left), static_cast<INT16>(client.top), static_cast<INT16>(client.right),
                  static_cast<INT16>(client.bottom)};
    // Small values are colour numbers, not handles: a value of 6 means system colour 5. A
    // temporary brush is made for the fill and deleted straight after.
    if (brush <= COLOR_COUNT) {
        const HBRUSH sys = CreateSolidBrush(GetSysColor(static_cast<INT16>(brush - 1)));
        FillRect(hdc, &r, sys);
        DeleteObject(sys);
    } else {
        FillRect(hdc, &r, brush);
    }
    return TRUE;
}

// The constructor hands the two callbacks to the window side during static initialisation, which
// lets that side paint through this one.
struct InstallProvider {
    InstallProvider() {
        user::SetPaintDcProvider(&paint_provider);
        user::SetEraseProvider(&erase_provider);
    }
} install_provider;

}  // namespace

// The lookup behind the drawing and selection calls. A miss leads to adoption, so this may add a
// record to the table. Handle 0 and handles that nobody knows give null.
Obj* FindObj(HGDIOBJ h) {
    if (!h) return nullptr;
    auto& t = T();
    auto it = t.objects.find(h);
    if (it != t.objects.end()) return it->second.get();
    return adopt(h);
}

// DCs are not adopted: a handle the table does not hold gives null.
Dc* FindDc(HDC h) {
    auto it = T().dcs.find(h);
    return it == T().dcs.end() ? nullptr : it->second.get();
}

// A memory DC draws into its selected bitmap, a window DC into the surface of its top-level
// window. The result is null when no bitmap is selected, as with the DC for the screen itself, or
// when the window is gone.
Surface* DcSurface(Dc* dc) {
    if (dc->type == Dc::Type::memory) {
        Obj* b = FindObj(dc->s.bitmap);
        return b ? &b->bits : nullptr;
    }
    return WindowSurface(dc->top);
}

// Computes the drawable rectangle in the DC's own coordinates: the surface or visible window area,
// cut by the clip if there is one. Without a surface it is empty.
GRECT DcClip(Dc* dc) {
    Surface* s = DcSurface(dc);
    GRECT r{0, 0, 0, 0};
    if (!s) return r;
    if (dc->type == Dc::Type::memory) {
        r = GRECT{0, 0, static_cast<INT16>(s->width), static_cast<INT16>(s->height)};
    } else {
        // Recomputed on each call, so a window that has moved since GetDC is still clipped and
        // offset correctly.
        place(dc);
        r = dc->bounds;
    }
    if (dc->s.has_clip) {
        r.left = std::max(r.left, dc->s.clip.left);
        r.top = std::max(r.top, dc->s.clip.top);
        r.right = std::min(r.right, dc->s.clip.right);
        r.bottom = std::min(r.bottom, dc->s.clip.bottom);
    }
    // Never beyond the surface.
    r.left = std::max<INT16>(r.left, static_cast<INT16>(-dc->ox));
    // The surface limits are shifted back by the window's offset: with ox = 30 on a surface 200
    // wide, columns -30 up to, not including, 170 lie on it.
    r.top = std::max<INT16>(r.top, static_cast<INT16>(-dc->oy));
    r.right = std::min<INT16>(r.right, static_cast<INT16>(s->width - dc->ox));
    r.bottom = std::min<INT16>(r.bottom, static_cast<INT16>(s->height - dc->oy));
    // Disjoint rectangles leave right below left; they are collapsed to zero size so that callers
    // see an empty area, not a negative one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Resolves a COLORREF to the value stored in a surface. A null surface is treated as a colour one.
DWORD ToSurface(const Surface* s, COLORREF c) {
    if (c & 0x01000000) {  // PALETTEINDEX: the default palette's entry
        Obj* p = FindObj(stock(DEFAULT_PALETTE));
        WORD i = static_cast<WORD>(c & 0xFFFF);
        // An index beyond the palette yields black.
        c = p && i < p->palette.size() ? RGB(p->palette[i].peRed, p->palette[i].peGreen, p->palette[i].peBlue) : 0;
    }
    // Drops the flag byte, so a palette-relative RGB value is used as a plain colour.
    c &= 0xFFFFFF;
    // A mono surface holds just black and white, so the colour is decided by its brightness, with
    // 128 already counting as white.
    if (s && s->mono) return luminance(c) >= 128 ? 0xFFFFFF : 0;
    return c;
}

// Gives the brush's colour at one pixel. skip tells the caller to leave the pixel alone, which is
// different from the returned 0, since 0 is also black.
DWORD BrushPixel(Dc* dc, Obj* b, int x, int y, bool* skip) {
    Surface* s = DcSurface(dc);
    *skip = false;
    if (!b || b->brush_style == BS_HOLLOW) {
        *skip = true;
        return 0;
    }
    // The position within the 8 x 8 cell is counted from the brush origin. The second modulo is
    // needed because C++ keeps the sign: x = -3 with origin 0 gives -3, then 5, so the pattern
    // continues evenly to the left of zero.
    int px = ((x - dc->s.brush_x) % 8 + 8) % 8, py = ((y - dc->s.brush_y) % 8 + 8) % 8;
    switch (b->brush_style) {
        case BS_HATCHED: {
            int hs = std::clamp<int>(b->hatch, 0, 5);
            // In the hatch table a clear bit is the line and a set bit the gap, with the leftmost
            // pixel in the highest bit.
            bool line = !((kHatchRows[hs][py] >> (7 - px)) & 1);
            if (line) return ToSurface(s, b->brush_color);
            // The gaps between hatch lines show the background colour, or keep what is there when
            // the background mode is transparent.
            if (dc->s.bk_mode == TRANSPARENT) {
                *skip = true;
                return 0;
            }
            return ToSurface(s, dc->s.bk);
        }
        case BS_PATTERN: {
            if (b->pattern.px.empty()) return ToSurface(s, 0);
            DWORD c = b->pattern.at(px % b->pattern.width, py % b->pattern.height);
            // A mono pattern has no colours of its own: white pixels take the DC's background
            // colour and black ones its text colour.
            if (b->pattern.mono) return ToSurface(s, c ? dc->s.bk : dc->s.text);
            return ToSurface(s, c);
        }
        default: return ToSurface(s, b->brush_color);
    }
}

// Takes DC coordinates and combines the colour with the pixel already there. Only the edges of the
// surface are checked, so the limits from DcClip have to be applied before the call.
void PutPixel(Dc* dc, Surface* s, int x, int y, DWORD colour) {
    int sx = x + dc->ox, sy = y + dc->oy;
    if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return;
    DWORD d = s->at(sx, sy);
    DWORD out = 0;
    // The raster operation works bit by bit, so the three colour bytes are combined separately and
    // put back in place.
    for (int k = 0; k < 3; ++k)
        out |= static_cast<DWORD>(rop2_apply(dc->s.rop2, static_cast<BYTE>(colour >> (8 * k)), static_cast<BYTE>(d >> (8 * k))))
               << (8 * k);
    s->put(sx, sy, out);
}

HGDIOBJ Stock(INT16 i) { return stock(i); }
HGDIOBJ AddObj(std::unique_ptr<Obj> o) { return add_obj(std::move(o)); }
bool SurfaceFromDib(std::span<const BYTE> bytes, Surface* out, bool keep_mono) {
    return surface_from_dib(bytes, out, keep_mono);
}

}  // namespace win::gdi::screen::detail

namespace win::gdi::screen {

using namespace detail;

// Creates the surface on first use and keeps it matched to the window's size. A handle without a
// window rectangle gives null and adds no entry.
Surface* WindowSurface(HWND top) {
    user::detail::Rect32 r{};
    if (!user::detail::CoreWindowRect(top, &r)) return nullptr;
    Surface& s = T().surfaces[top];
    int w = std::clamp<int>(r.right - r.left, 1, kMaxSurface), h = std::clamp<int>(r.bottom - r.top, 1, kMaxSurface);
    // A change of size discards the old picture and fills the new one with light grey, so the
    // window has to be repainted afterwards.
    if (s.width != w || s.height != h) {
        s.width = w;
        s.height = h;
        s.px.assign(static_cast<std::size_t>(w) * h, 0xC0C0C0);
    }
    return &s;
}

Surface* RepaintWindow(HWND top) {
    Surface* s = WindowSurface(top);
    if (!s) return nullptr;
    // Parent first, then the children from the bottom of the z-order up, so
    // that each child paints over what lies beneath it.
    std::function<void(HWND)> paint = [&](HWND h) {
        user::detail::Window* w = user::detail::FindWnd(h);
        if (!w || !(w->style & WS_VISIBLE)) return;
        // The whole window is marked for update first, so that the clip taken for its paint DC
        // covers everything.
        user::detail::CoreInvalidate(h, nullptr, true);
        SendMessage(h, WM_PAINT, 0, 0);
        // The window is looked up again because its paint handler may have destroyed it. The flag
        // is cleared here even if the handler did not do so.
        if ((w = user::detail::FindWnd(h))) w->needs_paint = false;
        if (!w) return;
        // The child list is copied because painting a child runs program code that may change the
        // original during the loop.
        std::vector<HWND> kids = w->children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) paint(*it);
    };
    paint(top);
    // Fetched again rather than returning s, since the paint handlers may have resized or
    // destroyed the window.
    return WindowSurface(top);
}

void SetDisplayMode(DisplayMode mode) { T().mode = mode; }
void SetLargeBitmaps(bool on) { T().large_bitmaps = on; }
void SetPhysicalSize(int horz_mm, int vert_mm) {
    T().horz_mm = horz_mm;
    T().vert_mm = vert_mm;
    T().physical_set = true;
}

std::size_t LiveDcs() { return T().dcs.size(); }
// Counts objects the program would be expected to delete: stock objects, adopted resources and the
// layer's own objects are left out.
std::size_t LiveObjects() {
    std::size_t n = 0;
    for (auto& [h, o] : T().objects)
        if (!o->stock && !o->from_resource && !o->layer_owned) ++n;
    return n;
}

// Returns one shared font for each combination of face, size and weight. A null face is keyed as
// an empty name.
HFONT CachedFont(const char* face, int point_size, int weight) {
    std::string key = std::string(face ? face : "") + "/" + std::to_string(point_size) + "/" + std::to_string(weight);
    auto& c = T().font_cache;
    auto it = c.find(key);
    // The cached handle is used only while it still resolves to an object; otherwise a new font
    // replaces the entry.
    if (it != c.end() && FindObj(it->second)) return it->second;
    LOGFONT lf{};
    // The negative height asks for a character height without internal leading, taken at 96 dots
    // per inch: 12 points give -16.
    lf.lfHeight = static_cast<INT16>(-MulDiv(static_cast<INT16>(point_size), 96, 72));
    lf.lfWeight = static_cast<INT16>(weight);
    if (face) std::strncpy(lf.lfFaceName, face, 31);
    // In GDI's table, so printer DCs can select it too; shared, never deleted.
    HFONT h = ::win::CreateFontIndirect(&lf);
    c[key] = h;
    KeepForLayer(h);
    return h;
}

// Excludes an object from LiveObjects. FindObj adopts the handle if needed, so this also works for
// fonts that live in GDI's table.
void KeepForLayer(HGDIOBJ object) {
    if (Obj* o = FindObj(object)) o->layer_owned = true;
}

}  // namespace win::gdi::screen

namespace win {

using namespace gdi::screen;
using namespace gdi::screen::detail;

HDC GetDC(HWND hwnd) {
    auto dc = std::make_unique<Dc>();
    // An invalid window gives 0, while a null one is accepted and stands for the whole screen.
    if (hwnd && !IsWindow(hwnd)) return 0;
    dc->hwnd = hwnd;
    dc->top = hwnd ? top_of(hwnd) : 0;
    if (!hwnd) {
        // The screen itself: a DC for measuring (nothing is drawn where no window is).
        dc->type = Dc::Type::memory;
    }
    HDC h = 0;
    Dc* p = new_dc(std::move(dc), &h);
    // The offset and visible part are set at once, so they are usable even before the first
    // DcClip.
    if (p && hwnd) place(p);
    return h;
}

HDC GetWindowDC(HWND hwnd) {
    HDC h = GetDC(hwnd);
    if (Dc* dc = FindDc(h)) dc->whole = true;
    return h;
}

// The window argument is ignored; the DC's own handle decides. Selections are dropped while the
// record still exists, then the handle and the record go.
INT16 ReleaseDC(HWND, HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    deselect_all(dc);
    handle_free(hdc, HandleKind::Dc, "ReleaseDC");
    T().dcs.erase(hdc);
    return 1;
}

HDC gdi::screen::api::CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<Dc>();
    dc->type = Dc::Type::memory;
    HDC h = 0;
    Dc* p = new_dc(std::move(dc), &h);
    if (!p) return 0;
    // A new memory DC holds a 1 x 1 monochrome bitmap.
    auto bm = std::make_unique<Obj>();
    bm->kind = Kind::bitmap;
    // Flagged as stock so that a program that selects its own bitmap and deletes the returned one
    // gets TRUE and the placeholder stays available for reselection.
    bm->stock = true;
    bm->bits = Surface{1, 1, true, {0}};
    // The links SelectObject would make are set by hand, because the bitmap goes into the slot
    // directly.
    bm->bitmap_dc = h;
    bm->selected = 1;
    p->s.bitmap = add_obj(std::move(bm));
    return h;
}

BOOL16 gdi::screen::api::DeleteDC(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    deselect_all(dc);
    handle_free(hdc, HandleKind::Dc, "DeleteDC");
    T().dcs.erase(hdc);
    return TRUE;
}

// Pushes a copy of the current state and returns the new depth, which RestoreDC accepts as its
// argument. A bad DC gives 0.
INT16 SaveDC(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    // The saved copy holds its objects as well, so each is counted once more and cannot be deleted
    // until the state is restored or dropped.
    for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, dc->s.palette})
        if (Obj* o = FindObj(h)) ++o->selected;
    return static_cast<INT16>(dc->saved.size());
}

BOOL16 RestoreDC(HDC hdc, INT16 n) {
    Dc* dc = FindDc(hdc);
    if (!dc || dc->saved.empty()) return FALSE;
    // A positive n names a level and a negative one counts back from the top. With three levels
    // saved, 1 gives index 0 and -1 gives index 2; 0 and -4 wrap to huge values and fail the check
    // below.
    std::size_t idx = n < 0 ? dc->saved.size() + n : static_cast<std::size_t>(n - 1);
    if (idx >= dc->saved.size()) return FALSE;
    // The current state gives up its counts. The restored state needs no increment, since it takes
    // over those SaveDC made for it.
    for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, dc->s.palette})
        if (Obj* o = FindObj(h)) --o->selected;
    HBITMAP bm = dc->s.bitmap;
    dc->s = dc->saved[idx];
    dc->s.bitmap = bm;  // the bitmap stays selected
    // States above the restored one are thrown away, so their counts are returned too, before the
    // resize removes them.
    for (std::size_t i = idx + 1; i < dc->saved.size(); ++i)
        for (HGDIOBJ h : {dc->saved[i].pen, dc->saved[i].brush, dc->saved[i].font, dc->saved[i].palette})
            if (Obj* o = FindObj(h)) --o->selected;
    dc->saved.resize(idx);
    return TRUE;
}

INT16 gdi::screen::api::GetDeviceCaps(HDC, INT16 index) {
    DisplayMode m = T().mode;
    switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
        case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
        case HORZSIZE:
            if (T().physical_set) return static_cast<INT16>(T().horz_mm);
            // At 96 dots per inch a pixel is 25.4 / 96 millimetres, written in whole numbers as
            // 254 / 960: a width of 1024 gives 270.
            return static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN) * 254 / 960);
        case VERTSIZE:
            if (T().physical_set) return static_cast<INT16>(T().vert_mm);
            return static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN) * 254 / 960);
        case BITSPIXEL: return m == DisplayMode::truecolor ? 24 : m == DisplayMode::palette256 ? 8 : 4;
        case PLANES: return 1;
        // A truecolor screen answers -1 because the number of colours does not fit a 16-bit
        // result.
        case NUMCOLORS: return m == DisplayMode::truecolor ? -1 : m == DisplayMode::palette256 ? 20 : 16;
        case SIZEPALETTE: return m == DisplayMode::palette256 ? 256 : 0;
        case NUMRESERVED: return m == DisplayMode::palette256 ? 20 : 0;
        case COLORRES: return m == DisplayMode::palette256 ? 18 : 24;
        case RASTERCAPS:
            // Two bits depend on settings: large bitmaps follow SetLargeBitmaps, and the palette
            // bit appears in 256-colour mode alone.
            return static_cast<INT16>(RC_BITBLT | (T().large_bitmaps ? RC_BITMAP64 : 0) | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                                      RC_STRETCHDIB | (m == DisplayMode::palette256 ? RC_PALETTE : 0));
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case ASPECTX:
        case ASPECTY: return 10;
        case ASPECTXY: return 14;
        case NUMBRUSHES:
        case NUMPENS: return -1;
        case NUMFONTS: return 4;
        case DRIVERVERSION: return 0x030A;
        default: return 0;
    }
}


// The object's own kind decides which slot it goes into. The previous handle is returned so the
// caller can put it back; 0 means nothing was changed.
HGDIOBJ gdi::screen::api::SelectObject(HDC hdc, HGDIOBJ h) {
    Dc* dc = FindDc(hdc);
    Obj* o = FindObj(h);
    if (!dc || !o) return 0;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
        case Kind::pen: slot = &dc->s.pen; break;
        case Kind::brush: slot = &dc->s.brush; break;
        case Kind::font: slot = &dc->s.font; break;
        case Kind::palette: slot = &dc->s.palette; break;
        case Kind::bitmap:
            // Window DCs draw into their window's surface, so a bitmap can be selected into a
            // memory DC alone.
            if (dc->type != Dc::Type::memory) return 0;
            if (o->bitmap_dc && o->bitmap_dc != hdc) return 0;  // one DC at a time
            slot = &dc->s.bitmap;
            break;
        case Kind::icon: return 0;
    }
    HGDIOBJ old = *slot;
    // Reselecting the current object returns early, which leaves the counts and the bitmap's link
    // as they are.
    if (old == h) return old;
    if (Obj* p = FindObj(old)) {
        --p->selected;
        if (p->kind == Kind::bitmap) p->bitmap_dc = 0;
    }
    *slot = h;
    ++o->selected;
    if (o->kind == Kind::bitmap) o->bitmap_dc = hdc;
    return old;
}

BOOL16 gdi::screen::api::DeleteObject(HGDIOBJ h) {
    Obj* o = FindObj(h);
    if (!o) return FALSE;
    // Deleting a stock object reports success and does nothing, so programs may delete one without
    // harm to other users.
    if (o->stock) return TRUE;
    if (o->selected > 0) return FALSE;
    // Both values are copied first because the erase below destroys the record.
    bool from_resource = o->from_resource;
    Kind k = o->kind;
    T().objects.erase(h);
    if (from_resource)
        module::destroy_resource_object(h, k == Kind::icon ? module::ObjectKind::Icon : module::ObjectKind::Bitmap);
    else
        handle_free(h, HandleKind::GdiObject, "DeleteObject");
    return TRUE;
}

INT16 GetObject(HGDIOBJ h, INT16 size, void* out) {
    Obj* o = FindObj(h);
    if (!o) return 0;
    // With no buffer the full size is returned so the caller can allocate. Otherwise at most size
    // bytes are copied, and a size of zero or less copies nothing.
    auto give = [&](const void* p, int n) -> INT16 {
        if (!out) return static_cast<INT16>(n);
        int k = std::min<int>(n, size);
        if (k <= 0) return 0;
        std::memcpy(out, p, static_cast<std::size_t>(k));
        return static_cast<INT16>(k);
    };
    switch (o->kind) {
        case Kind::pen: return give(&o->pen, sizeof(LOGPEN));
        case Kind::brush: {
            LOGBRUSH lb{};
            lb.lbStyle = o->brush_style;
            lb.lbColor = o->brush_color;
            lb.lbHatch = o->hatch;
            return give(&lb, 8);  // the application's LOGBRUSH: style, colour, hatch
        }
        case Kind::font: return give(&o->font, sizeof(LOGFONT));
        case Kind::bitmap: {
            // The application's BITMAP record: type, width, height, width bytes, planes, bits per pixel, bits.
            struct AppBitmap {
                INT16 bmType, bmWidth, bmHeight, bmWidthBytes;
                BYTE bmPlanes, bmBitsPixel;
                void* bmBits;
            } bm{0, static_cast<INT16>(o->bits.width), static_cast<INT16>(o->bits.height), 0, 1,
                 static_cast<BYTE>(o->bits.mono ? 1 : 24), nullptr};
            // Rows are padded to two bytes: a mono bitmap 17 wide takes 4 bytes, a colour one 3
            // wide needs 9 and takes 10.
            bm.bmWidthBytes = static_cast<INT16>(o->bits.mono ? ((o->bits.width + 15) / 16) * 2 : ((o->bits.width * 3 + 1) / 2) * 2);
            return give(&bm, 10 + static_cast<int>(sizeof(void*)));
        }
        case Kind::palette: {
            // A palette reports just its number of entries as one WORD; the entries themselves
            // come from GetPaletteEntries.
            WORD n = static_cast<WORD>(o->palette.size());
            return give(&n, 2);
        }
        case Kind::icon: return 0;
    }
    return 0;
}

HFONT CreateFont(INT16 height, INT16 width, INT16 esc, INT16 orient, INT16 weight, BYTE italic, BYTE underline,
                 BYTE strikeout, BYTE charset, BYTE outp, BYTE clipp, BYTE quality, BYTE pitch, LPCSTR face) {
    LOGFONT lf{height, width, esc, orient, weight, italic, underline, strikeout, charset, outp, clipp, quality, pitch, {}};
    // At most 31 characters are copied into a zeroed field, so a longer name is cut and still ends
    // in a zero.
    if (face) std::strncpy(lf.lfFaceName, face, 31);
    return CreateFontIndirect(&lf);
}

HBITMAP gdi::screen::api::CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bpp, const void* bits) {
    if (width <= 0 || height <= 0 || width > kMaxSurface || height > kMaxSurface) return 0;
    bool mono = planes == 1 && bpp == 1;
    // Accepts 1-bit mono and single-plane 24-bit or 32-bit colour; other layouts give 0. With no
    // bits the bitmap starts black.
    if (!mono && !(planes == 1 && (bpp == 24 || bpp == 32))) return 0;
    auto o = make(Kind::bitmap);
    o->bits.width = width;
    o->bits.height = height;
    o->bits.mono = mono;
    o->bits.px.assign(static_cast<std::size_t>(width) * height, mono ? 0 : 0);
    if (bits) {
        const BYTE* b = static_cast<const BYTE*>(bits);
        // Rows padded to words, top row first, as the application's BITMAP holds them.
        std::size_t stride = mono ? ((width + 15) / 16) * 2 : ((width * (bpp / 8) + 1) / 2) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Mono rows are read from the highest bit down. Colour pixels are stored blue
                // first, and the fourth byte of a 32-bit pixel is ignored.
                const BYTE* r = b + y * stride;
                if (mono) o->bits.put(x, y, ((r[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0);
                else {
                    const BYTE* q = r + x * (bpp / 8);
                    o->bits.put(x, y, RGB(q[2], q[1], q[0]));
                }
            }
    }
    return add_obj(std::move(o));
}

HBITMAP gdi::screen::api::CreateCompatibleBitmap(HDC hdc, INT16 width, INT16 height) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    bool mono = false;
    // A memory DC passes on the format of its selected bitmap. A new one holds a mono bitmap, so
    // bitmaps made from it are mono, while those made from a window or screen DC are 24-bit.
    if (dc->type == Dc::Type::memory && dc->hwnd == 0)
        if (Surface* s = DcSurface(dc)) mono = s->mono;
    return CreateBitmap(width, height, 1, mono ? 1 : 24, nullptr);
}

// Rebuilds the packed rows from the surface in the layout CreateBitmap reads, then copies no more
// than count bytes. The return value is the number copied, and 0 for a bad handle, buffer or
// count.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
    Obj* o = FindObj(bitmap);
    if (!o || o->kind != Kind::bitmap || !bits || count <= 0) return 0;
    std::vector<BYTE> out;
    const Surface& s = o->bits;
    std::size_t stride = s.mono ? ((s.width + 15) / 16) * 2 : ((s.width * 3 + 1) / 2) * 2;
    // Starting from zeros leaves the padding bytes zero and lets the mono branch set just the
    // white pixels.
    out.assign(stride * s.height, 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            DWORD c = s.at(x, y);
            if (s.mono) {
                if (c) out[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            } else {
                BYTE* q = &out[y * stride + x * 3];
                q[0] = GetBValue(c), q[1] = GetGValue(c), q[2] = GetRValue(c);
            }
        }
    LONG n = std::min<LONG>(count, static_cast<LONG>(out.size()));
    std::memcpy(bits, out.data(), static_cast<std::size_t>(n));
    return n;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    // An empty palette or one with more than 256 entries is refused before its entries are read.
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 256) return 0;
    auto o = make(Kind::palette);
    o->palette.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return add_obj(std::move(o));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL16) {
    Obj* o = FindObj(pal);
    // Checked here because SelectObject would otherwise put a pen or brush handle into its own
    // slot.
    if (!o || o->kind != Kind::palette) return 0;
    return SelectObject(hdc, pal);
}

UINT16 RealizePalette(HDC) { return 0; }

UINT16 GetPaletteEntries(HPALETTE pal, UINT16 start, UINT16 count, PALETTEENTRY* out) {
    Obj* o = FindObj(pal);
    if (!o || o->kind != Kind::palette) return 0;
    // Without a buffer the answer is the number of entries in the palette, whatever start and
    // count say.
    if (!out) return static_cast<UINT16>(o->palette.size());
    UINT16 n = 0;
    // Stops at the end of the palette: with 20 entries, start 18 and count 5, two are copied and 2
    // is returned.
    for (; n < count && start + n < o->palette.size(); ++n) out[n] = o->palette[start + n];
    return n;
}

HICON CreateIconFromDib(std::span<const BYTE> image) {
    auto o = make(Kind::icon);
    if (!icon_from_image(image, o.get())) return 0;
    return add_obj(std::move(o));
}

COLORREF gdi::screen::api::SetTextColor(HDC hdc, COLORREF c) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    // The setters from here on store the new value and return the previous one, so a caller can
    // restore it. A bad DC gives 0.
    return std::exchange(dc->s.text, c);
}
COLORREF GetTextColor(HDC hdc) {
    Dc* dc = FindDc(hdc);
    return dc ? dc->s.text : 0;
}
COLORREF gdi::screen::api::SetBkColor(HDC hdc, COLORREF c) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    return std::exchange(dc->s.bk, c);
}
COLORREF GetBkColor(HDC hdc) {
    Dc* dc = FindDc(hdc);
    return dc ? dc->s.bk : 0;
}
INT16 gdi::screen::api::SetBkMode(HDC hdc, INT16 mode) {
    Dc* dc = FindDc(hdc);
    // An unknown mode is rejected with 0 and the current one stays.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->s.bk_mode, mode);
}
INT16 GetBkMode(HDC hdc) {
    Dc* dc = FindDc(hdc);
    return dc ? dc->s.bk_mode : 0;
}
INT16 gdi::screen::api::SetROP2(HDC hdc, INT16 rop2) {
    Dc* dc = FindDc(hdc);
    // The sixteen raster operations are numbered from 1, so 0 is free to report failure.
    if (!dc || rop2 < 1 || rop2 > 16) return 0;
    return std::exchange(dc->s.rop2, rop2);
}
INT16 GetROP2(HDC hdc) {
    Dc* dc = FindDc(hdc);
    return dc ? dc->s.rop2 : 0;
}
INT16 gdi::screen::api::SetStretchBltMode(HDC hdc, INT16 mode) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    return std::exchange(dc->s.stretch, mode);
}
UINT16 SetTextAlign(HDC hdc, UINT16 align) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    return std::exchange(dc->s.align, align);
}
INT16 SetMapMode(HDC hdc, INT16) { return FindDc(hdc) ? MM_TEXT : 0; }
INT16 GetMapMode(HDC hdc) { return FindDc(hdc) ? MM_TEXT : 0; }
// The reported map mode is MM_TEXT, where logical and device units are the same, so the points
// stay unchanged. A null array is accepted if the count is 0.
BOOL16 DPtoLP(HDC hdc, GPOINT* points, INT16 count) { return FindDc(hdc) && count >= 0 && (points || count == 0); }
BOOL16 LPtoDP(HDC hdc, GPOINT* points, INT16 count) { return FindDc(hdc) && count >= 0 && (points || count == 0); }
BOOL16 UnrealizeObject(HGDIOBJ object) {
    gdi::LogicalObject o;
    return object != 0 && gdi::logical_object(object, &o);
}

DWORD gdi::screen::api::SetBrushOrg(HDC hdc, INT16 x, INT16 y) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    // The old origin is returned in one value, x in the low word and y in the high word. The casts
    // keep a negative x from spilling into the upper half.
    DWORD old = MAKELONG(static_cast<WORD>(dc->s.brush_x), static_cast<WORD>(dc->s.brush_y));
    dc->s.brush_x = x;
    dc->s.brush_y = y;
    return old;
}

INT16 GetClipBox(HDC hdc, GRECT* r) {
    Dc* dc = FindDc(hdc);
    if (!dc || !r) return 0;  // ERROR
    *r = DcClip(dc);
    return (r->right > r->left && r->bottom > r->top) ? 2 : 1;  // SIMPLEREGION : NULLREGION
}

// Can only narrow the area: with 0 to 100 drawable, a request for 50 to 200 leaves 50 to 100.
INT16 gdi::screen::api::IntersectClipRect(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    // Starting from DcClip takes in the present clip and the bounds of the surface together.
    GRECT c = DcClip(dc);
    dc->s.clip = GRECT{std::max(c.left, l), std::max(c.top, t), std::min(c.right, r), std::min(c.bottom, b)};
    dc->s.has_clip = true;
    // Edges that do not overlap are stored inverted; they count as empty here, and DcClip
    // collapses them when drawing.
    return (dc->s.clip.right > dc->s.clip.left && dc->s.clip.bottom > dc->s.clip.top) ? 2 : 1;
}

}  // namespace win

namespace win::gdi::screen::api {

INT16 SetPolyFillMode(HDC hdc, INT16 mode) {
    // Polygons are filled even-odd on the screen; the mode is kept for the answer.
    return detail::FindDc(hdc) && (mode == ALTERNATE || mode == WINDING) ? ALTERNATE : 0;
}

}  // namespace win::gdi::screen::api

namespace win::gdi::screen::detail {
namespace {

bool owns_dc(HDC h) { return h && FindDc(h) != nullptr; }
// A handle belongs to the screen side if its record is not a copy of a GDI object. A resource
// handle counts even before its first use, while it has no record yet.
bool owns_object(HGDIOBJ h) {
    auto it = T().objects.find(h);
    return (it != T().objects.end() && !it->second->mirror) ||
           (it == T().objects.end() && (module::resource_object(h, module::ObjectKind::Bitmap) ||
                                        module::resource_object(h, module::ObjectKind::Icon)));
}
// Looks in the table directly instead of through FindObj, so asking does not adopt the object.
bool holds_object(HGDIOBJ h) {
    auto it = T().objects.find(h);
    return it != T().objects.end() && it->second->selected > 0;
}
// Drops the screen's copy of a GDI object, so the next use takes a new copy or finds that the
// handle is gone. Records the screen side owns are left alone.
void forget_object(HGDIOBJ h) {
    auto it = T().objects.find(h);
    if (it != T().objects.end() && it->second->mirror) T().objects.erase(it);
}

// Points into the DC's state, so the caller may change it in place. SaveDC and RestoreDC carry it
// along, and the pointer is valid as long as the DC is.
DRAWMODE* text_mode(HDC h) {
    Dc* dc = FindDc(h);
    return dc ? &dc->s.text_mode : nullptr;
}

// The entries are matched by position, so their order must follow the members of ScreenSide. Two
// neighbours with the same signature could be swapped without an error from the compiler.
const ScreenSide kSide = {
    &owns_dc,
    &owns_object,
    &holds_object,
    &forget_object,
    &api::CreateCompatibleDC,
    &api::DeleteDC,
    &api::GetDeviceCaps,
    &api::CreateBitmap,
    &api::CreateCompatibleBitmap,
    &api::SelectObject,
    &api::DeleteObject,
    &api::SetBkColor,
    &api::SetTextColor,
    &api::SetBkMode,
    &api::SetROP2,
    &api::SetPolyFillMode,
    &api::SetStretchBltMode,
    &api::SetBrushOrg,
    &api::IntersectClipRect,
    &api::MoveTo,
    &api::LineTo,
    &api::Polyline,
    &api::Polygon,
    &api::Rectangle,
    &api::Ellipse,
    &api::RoundRect,
    &api::SetPixel,
    &api::GetPixel,
    &api::PatBlt,
    &api::StretchBlt,
    &api::SetDIBitsToDevice,
    &api::StretchDIBits,
    &api::ExtTextOut,
    &api::GetTextExtent,
    &api::GetTextMetrics,
    &api::GetTextFace,
    &api::GetFontData,
    &api::GetCharWidth,
    &text_mode,
};

// Hands the table over during static initialisation. kSide has static storage, so the pointer
// stays good for the whole run.
struct Register {
    Register() { set_screen_side(&kSide); }
} register_side;

}  // namespace
}  // namespace win::gdi::screen::detail
