// GDI's text into 1-bit bitmaps: DMEXTTEXTOUT and DMGETCHARWIDTH over GDI's
// own raster images (2.0 and 3.0), and DMREALIZEOBJECT's font style.
//
// Layout: each character advances by its glyph width plus the character
// extra, the break character also by the break extra with the remainder
// spread by the error term, or by the caller's width array. Pixels of the
// text box that no glyph covers come from the null column (the glyph entry
// after the last character), so a driver that re-points that entry changes
// them.
#include "platform/gdi/dm.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/gdi_font.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace win {
namespace {

struct Font {
    std::span<const BYTE> image;
    FONTINFO f{};
    int count = 0;  // characters
    fontfile::FntInkTable ink;
};

bool font_of(const void* lpFont, Font& out) {
    out.image = gdifont::image_of_font(lpFont);
    if (out.image.empty()) return false;
    out.f = fontfile::fnt_info(out.image);
    out.count = out.f.dfLastChar - out.f.dfFirstChar + 1;
    out.ink = fontfile::FntInkTable(out.image);
    return true;
}

int index_of(const Font& font, BYTE c) {
    if (c < font.f.dfFirstChar || c > font.f.dfLastChar) return std::min<int>(font.f.dfDefaultChar, font.count - 1);
    return c - font.f.dfFirstChar;
}

bool is_break(const Font& font, BYTE c) {
    if (c == font.f.dfFirstChar + font.f.dfBreakChar) return true;
    const bool outside = c < font.f.dfFirstChar || c > font.f.dfLastChar;
    return outside && font.f.dfBreakChar == font.f.dfDefaultChar;
}

struct Placed {
    int x;
    int index;
    int width;
};

// Lays the string out from 0; returns the extent (7FFFh on overflow) and
// leaves the final break error in `err`.
int lay_out(const Font& font, const BYTE* s, int n, const DRAWMODE& dm, const INT16* widths, int bold,
            std::vector<Placed>* out, INT16& err) {
    long x = 0, extent = 0;
    const long ce = dm.CharacterExtra + (widths ? 0 : bold);
    const bool breaks = dm.TBreakExtra != 0;
    err = dm.BreakErr;
    for (int i = 0; i < n; ++i) {
        const int idx = index_of(font, s[i]);
        const int w = fontfile::fnt_glyph(font.image, idx).width;
        if (out) out->push_back({static_cast<int>(std::min(x, 0x7FFFL)), idx, w});
        extent = std::max(extent, x + w);
        long adv;
        if (widths) {
            adv = widths[i];
            if (adv < 0 && i != n - 1) adv = 0;
        } else {
            adv = w + ce;
            if (breaks && is_break(font, s[i])) adv += gdi::break_advance(dm, err);
        }
        x += adv;
        if (x > 0x7FFF || x < -0x8000) return 0x7FFF;
        extent = std::max(extent, x);
    }
    return static_cast<int>(std::min(extent, 0x7FFFL));
}

// The 1-bit surface of a destination: a memory bitmap, or a device's band.
BITMAP* mono_surface(void* dev) {
    if (!dev) return nullptr;
    BITMAP* bm = gdi::is_memory_bitmap(dev) ? static_cast<BITMAP*>(dev) : &static_cast<PDEVICEHEAD*>(dev)->bmBand;
    if (!bm->bmBits || !gdi::is_mono_bitmap(bm)) return nullptr;
    return bm;
}

GRECT meet(const GRECT& a, const GRECT& b) {
    GRECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}
bool empty(const GRECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void fill(BITMAP& bm, const GRECT& r, bool white) {
    for (int y = r.top; y < r.bottom; ++y) {
        BYTE* row = bitmap_row(bm, 0, y);
        for (int x = r.left; x < r.right; ++x) mono_put(row, x, white);
    }
}

bool bit_of(const fontfile::FntGlyphRef& g, int height, int gx, int gy) {
    if (!g.bits || gx < 0 || gx >= g.width) return false;
    return (g.bits[static_cast<std::size_t>(gx / 8) * height + gy] >> (7 - gx % 8)) & 1;
}

}  // namespace

DWORD DMEXTTEXTOUT(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, LPCSTR lpString, INT16 count, void* lpFont,
                   DRAWMODE* lpDrawMode, TEXTXFORM* lpXform, INT16* lpCharWidths, GRECT* lpOpaqueRect,
                   WORD options) {
    Font font;
    if (!font_of(lpFont, font) || !lpDrawMode) return 0x80000000u;
    const DRAWMODE dm = *lpDrawMode;
    const int height = font.f.dfPixHeight;
    const int bold = lpXform && lpXform->txfOverhang > 0 && lpXform->txfWeight > font.f.dfWeight ? lpXform->txfOverhang : 0;
    const auto* s = reinterpret_cast<const BYTE*>(lpString);
    if (count < 0) {
        INT16 err = 0;
        const int w = lay_out(font, s, -count, dm, lpCharWidths, bold, nullptr, err);
        lpDrawMode->BreakErr = err;
        return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(height));
    }
    BITMAP* bm = mono_surface(lpDestDev);
    if (!bm) return 0x80000000u;
    const GRECT whole{0, 0, bm->bmWidth, bm->bmHeight};
    GRECT clip = lpClipRect ? meet(*lpClipRect, whole) : whole;
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !lpOpaqueRect) return 0;
    GRECT fill_rect{0, 0, 0, 0};
    if (options & ETO_CLIPPED) {
        clip = meet(clip, *lpOpaqueRect);
        if (empty(clip)) return 0;
    }
    if (options & ETO_OPAQUE) fill_rect = meet(*lpOpaqueRect, clip);
    const bool ink_white = phys_is_white(dm.TextColor);
    const bool bk_white = phys_is_white(dm.bkColor);
    if (!empty(fill_rect)) fill(*bm, fill_rect, bk_white);
    if (count == 0 || !s) return 0;

    std::vector<Placed> placed;
    INT16 err = 0;
    const int extent = lay_out(font, s, count, dm, lpCharWidths, bold, &placed, err);
    // The text box: the cells, where the background and the null column go.
    const GRECT cells = meet(GRECT{x, y, static_cast<INT16>(std::min(0x7FFF, x + extent)),
                                   static_cast<INT16>(std::min(0x7FFF, y + height))},
                             clip);
    // What each glyph draws: its cell, or the ink box that reaches past it.
    struct Ink {
        int x;  // first column on the surface
        int width;
        fontfile::FntGlyphRef bits;
        bool own;  // an ink box: drawn wherever the clip lets it
    };
    std::vector<Ink> inks;
    inks.reserve(placed.size());
    GRECT box = cells;
    // The ink boxes' rows.
    const int ink_top = y + font.ink.top(), ink_rows = font.ink.rows();
    for (const Placed& p : placed) {
        Ink k{x + p.x, p.width, fontfile::fnt_glyph(font.image, p.index), false};
        fontfile::FntInkRef r;
        if (font.ink.box(p.index, r)) {
            k = Ink{x + p.x + r.left, r.width, {r.width, font.image.data() + r.offset, r.offset}, true};
            const GRECT reach = meet(GRECT{static_cast<INT16>(std::clamp(k.x, -0x8000, 0x7FFF)),
                                           static_cast<INT16>(std::clamp(ink_top, -0x8000, 0x7FFF)),
                                           static_cast<INT16>(std::clamp(k.x + k.width + bold, -0x8000, 0x7FFF)),
                                           static_cast<INT16>(std::clamp(ink_top + ink_rows, -0x8000, 0x7FFF))},
                                     clip);
            if (!empty(reach)) {
                if (empty(box)) box = reach;
                box = GRECT{std::min(box.left, reach.left), std::min(box.top, reach.top), std::max(box.right, reach.right),
                            std::max(box.bottom, reach.bottom)};
            }
        }
        inks.push_back(k);
    }
    if (empty(box)) return 0;
    const int w = box.right - box.left;
    // One row of the box at a time: cell coverage and ink, then the pixels.
    std::vector<BYTE> cover(static_cast<std::size_t>(w)), ink(static_cast<std::size_t>(w));
    const fontfile::FntGlyphRef null_column = fontfile::fnt_glyph(font.image, font.count);
    const bool opaque = dm.bkMode == OPAQUE;
    for (int row = box.top; row < box.bottom; ++row) {
        const int gy = row - y, iy = row - ink_top;
        // The text box's columns on this row (none where only ink shows).
        const bool in_cells = !empty(cells) && row >= cells.top && row < cells.bottom;
        const int cl = in_cells ? cells.left - box.left : 0, cr = in_cells ? cells.right - box.left : 0;
        std::fill(cover.begin(), cover.end(), 0);
        std::fill(ink.begin(), ink.end(), 0);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Ink& k = inks[i];
            const int gx0 = x + placed[i].x - box.left;
            if (!k.own) {
                if (!in_cells) continue;
                // The cell and its bold column, inside the text box.
                for (int gx = 0; gx < placed[i].width + bold; ++gx) {
                    const int px = gx0 + gx;
                    if (px < cl || px >= cr) continue;
                    if (gx < placed[i].width) cover[px] = 1;
                    bool on = bit_of(k.bits, height, gx, gy);
                    for (int b = 1; b <= bold && !on; ++b) on = bit_of(k.bits, height, gx - b, gy);
                    if (on) ink[px] = 1;
                }
                continue;
            }
            for (int gx = std::max(0, cl - gx0); gx < placed[i].width && gx0 + gx < cr; ++gx) cover[gx0 + gx] = 1;
            // The ink box wherever the clip lets it.
            if (iy < 0 || iy >= ink_rows) continue;
            const int kx = k.x - box.left;
            for (int gx = std::max(0, -kx); gx < k.width + bold && kx + gx < w; ++gx) {
                bool on = bit_of(k.bits, ink_rows, gx, iy);
                for (int b = 1; b <= bold && !on; ++b) on = bit_of(k.bits, ink_rows, gx - b, iy);
                if (on) ink[kx + gx] = 1;
            }
        }
        BYTE* line = bitmap_row(*bm, 0, row);
        const bool null_ink = in_cells && bit_of(null_column, height, 0, gy);
        // Past the text box only ink shows; inside it the null column and
        // the background fill what no ink covers.
        for (int px = 0; px < cl; ++px)
            if (ink[px]) mono_put(line, box.left + px, ink_white);
        for (int px = cl; px < cr; ++px) {
            const bool on = ink[px] || (!cover[px] && null_ink);
            if (on) mono_put(line, box.left + px, ink_white);
            else if (opaque) mono_put(line, box.left + px, bk_white);
        }
        for (int px = std::max(cl, cr); px < w; ++px)
            if (ink[px]) mono_put(line, box.left + px, ink_white);
    }
    return 0;
}

INT16 DMGETCHARWIDTH(void* /*lpDestDev*/, INT16* lpBuffer, WORD first, WORD last, void* lpFont,
                     DRAWMODE* /*lpDrawMode*/, TEXTXFORM* lpXform) {
    Font font;
    if (!lpBuffer || last < first || !font_of(lpFont, font)) return 0;
    const int over = lpXform && lpXform->txfWeight > font.f.dfWeight ? lpXform->txfOverhang : 0;
    for (WORD c = first;; ++c) {
        const int idx = index_of(font, static_cast<BYTE>(c > 0xFF ? font.f.dfFirstChar + font.f.dfDefaultChar : c));
        lpBuffer[c - first] = static_cast<INT16>(fontfile::fnt_glyph(font.image, idx).width + over);
        if (c == last) break;
    }
    return 1;
}

namespace gdi {

namespace {
// The last image made, so the size query and the fill build it once.
struct LastImage {
    std::string key;
    std::vector<BYTE> image;
    TEXTXFORM xform{};
};
LastImage& last_image() {
    static LastImage l;
    return l;
}
void reset_last_image() { last_image() = LastImage{}; }
ResetRegistration last_image_reset(&reset_last_image);
}  // namespace

DWORD realize_gdi_font(void* lpDestDev, INT16 style, const void* lpLogObj, void* lpPhysObj, void* lpXform) {
    if (style < 0) return 1;  // the image lives in the caller's block
    if (!lpLogObj) return 0;
    LOGFONT lf;
    std::memcpy(&lf, lpLogObj, sizeof lf);
    bool three_plane = false;
    if (lpDestDev) {
        const BITMAP* bm = is_memory_bitmap(lpDestDev) ? static_cast<const BITMAP*>(lpDestDev)
                                                       : &static_cast<const PDEVICEHEAD*>(lpDestDev)->bmBand;
        three_plane = is_color_bitmap(bm);
    }
    const int res = engine::resolution();
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    key += std::to_string(res) + (three_plane ? "c" : "m");
    LastImage& l = last_image();
    if (l.key != key || l.image.empty()) {
        l.key = key;
        l.image = gdifont::build_image(lf, res, three_plane, &l.xform);
    }
    if (l.image.empty()) return 0;
    if (!lpPhysObj) return static_cast<DWORD>(l.image.size());
    std::memcpy(lpPhysObj, l.image.data(), l.image.size());
    gdifont::set_bits_pointer(static_cast<BYTE*>(lpPhysObj));
    if (lpXform) std::memcpy(lpXform, &l.xform, sizeof l.xform);
    return static_cast<DWORD>(l.image.size());
}

}  // namespace gdi
}  // namespace win
