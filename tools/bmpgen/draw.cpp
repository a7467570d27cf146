// Drawing the pictograms of the table. Integer arithmetic only, so every
// build draws the same bytes.
#include "tools/bmpgen/bmpgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kit::bmpgen {

namespace {

// ---- colour tables ----

// The 16 colours of the 4-bit table; the first 16 entries of the 8-bit one.
// 7 is the light grey key, 8 the mid grey key.
constexpr std::uint32_t kBase16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr int kLightKey = 7;
constexpr int kMidKey = 8;
constexpr int kCube = 16;       // 6 x 6 x 6 levels 00, 33, 66, 99, CC, FF
constexpr int kGreyRamp = 232;  // 24 greys 10, 20, ..., 240: never 80h or C0h

std::vector<std::uint32_t> palette_for(int bits, bool grey_table) {
    std::vector<std::uint32_t> pal;
    if (bits == 4) return {std::begin(kBase16), std::end(kBase16)};
    if (grey_table) {
        for (std::uint32_t i = 0; i < 256; ++i) pal.push_back(i * 0x010101u);
        return pal;
    }
    pal.assign(std::begin(kBase16), std::end(kBase16));
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t g = 0; g < 6; ++g)
            for (std::uint32_t b = 0; b < 6; ++b) pal.push_back((r * 0x33) << 16 | (g * 0x33) << 8 | (b * 0x33));
    for (std::uint32_t i = 0; i < 24; ++i) pal.push_back((10 * (i + 1)) * 0x010101u);
    return pal;
}

// Inks a pictogram draws with; each table maps them to an index that is not
// a key colour.
enum Ink { Black, White, Red, Green, Blue, Cyan, Magenta, Yellow, Dark, Shade, Light, Navy, Maroon, Teal, Olive };

int ink_index(Ink ink, int bits) {
    static constexpr int k4[] = {0, 15, 9, 10, 12, 14, 13, 11, 4, 15, 15, 4, 1, 6, 3};
    static constexpr int k8[] = {0, 15, 9, 2 + 0, 12, 14, 13, 11, kGreyRamp + 7, kGreyRamp + 15, kGreyRamp + 19,
                                 4, 1, 6, 3};
    if (bits == 4) return k4[ink];
    if (ink == Green) return kCube + 0 * 36 + 4 * 6 + 0;  // 00CC00 reads better than 00FF00 on grey
    return k8[ink];
}

// The 8-bit table's nearest cube entry of a colour.
int cube_index(int r, int g, int b) {
    auto level = [](int v) { return std::clamp((v + 25) / 51, 0, 5); };
    return kCube + level(r) * 36 + level(g) * 6 + level(b);
}

// ---- the tiny font: 3 x 5 cells, bit 2 is the left column ----

const std::uint8_t* glyph(char c) {
    static constexpr std::uint8_t digits[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    static constexpr std::uint8_t letter_a[5] = {2, 5, 7, 5, 5};
    static constexpr std::uint8_t letter_p[5] = {6, 5, 6, 4, 4};
    static constexpr std::uint8_t question[5] = {6, 1, 2, 0, 2};
    static constexpr std::uint8_t letter_x[5] = {5, 5, 2, 5, 5};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c) {
        case 'A': return letter_a;
        case 'P': return letter_p;
        case '?': return question;
        case 'x': return letter_x;
        default: throw std::logic_error("no glyph");
    }
}

struct Rect {
    int x, y, w, h;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    Rect inset(int d) const { return {x + d, y + d, std::max(0, w - 2 * d), std::max(0, h - 2 * d)}; }
};

class Canvas {
public:
    Canvas(Image& image, int background) : img_(image) {
        img_.pixels.assign(static_cast<std::size_t>(img_.width) * img_.height, static_cast<std::uint8_t>(background));
    }
    int bits() const { return img_.bits; }
    int index(Ink ink) const { return grey_ ? grey_ink(ink) : ink_index(ink, img_.bits); }
    void use_grey_table() { grey_ = true; }

    void put(int x, int y, int idx) {
        if (x < 0 || y < 0 || x >= img_.width || y >= img_.height) return;
        if (!grey_ && (idx == kLightKey || idx == kMidKey)) throw std::logic_error("pictogram uses a key colour");
        if (grey_ && (idx == 0xC0 || idx == 0x80)) throw std::logic_error("pictogram uses a key grey");
        img_.pixels[static_cast<std::size_t>(y) * img_.width + x] = static_cast<std::uint8_t>(idx);
    }
    void fill(Rect r, int idx) {
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x) put(x, y, idx);
    }
    void fill(Rect r, Ink ink) { fill(r, index(ink)); }
    void frame(Rect r, Ink ink, int t = 1) {
        fill({r.x, r.y, r.w, t}, ink);
        fill({r.x, r.bottom() - t, r.w, t}, ink);
        fill({r.x, r.y, t, r.h}, ink);
        fill({r.right() - t, r.y, t, r.h}, ink);
    }
    void line(int x0, int y0, int x1, int y1, Ink ink, int t = 1) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            fill({x0 - t / 2, y0 - t / 2, t, t}, ink);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    void disc(int cx, int cy, int r, int idx) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) put(cx + x, cy + y, idx);
    }
    void disc(int cx, int cy, int r, Ink ink) { disc(cx, cy, r, index(ink)); }
    int text_width(const std::string& s, int scale) const {
        return s.empty() ? 0 : static_cast<int>(s.size()) * 4 * scale - scale;
    }
    void text(int x, int y, const std::string& s, int scale, Ink ink) {
        for (char c : s) {
            const std::uint8_t* g = glyph(c);
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g[row] & (4 >> col)) fill({x + col * scale, y + row * scale, scale, scale}, ink);
            x += 4 * scale;
        }
    }
    // A sheet of paper in r's middle, its long side upright or lying; returns it.
    Rect sheet(Rect r, bool landscape, int w_parts = 3, int h_parts = 4) {
        if (landscape) std::swap(w_parts, h_parts);
        int h = r.h, w = h * w_parts / h_parts;
        if (w > r.w) w = r.w, h = w * h_parts / w_parts;
        Rect s{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
        fill(s, White);
        frame(s, Black);
        const int ear = std::max(2, std::min(w, h) / 5);
        for (int i = 0; i < ear; ++i) {
            put(s.right() - ear + i, s.y + i, index(Black));
            for (int j = i + 1; j < ear; ++j) put(s.right() - ear + j, s.y + i, index(Shade));
        }
        return s;
    }
    void text_lines(Rect s, Ink ink) {
        const Rect in = s.inset(std::max(2, s.w / 8));
        const int step = std::max(2, s.h / 8);
        for (int y = in.y + step; y < in.bottom() - 1; y += step) fill({in.x, y, in.w, 1}, ink);
    }
    void mark_preset(Rect area, int scale) {
        const Rect r{area.right() - 4 * scale - 1, area.y, 4 * scale + 1, 6 * scale + 1};
        fill(r, Yellow);
        frame(r, Black);
        text(r.x + scale / 2 + 1, r.y + (scale + 1) / 2, "P", scale, Black);
    }
    void cross(Rect r, Ink ink, int t) {
        line(r.x, r.y, r.right() - 1, r.bottom() - 1, ink, t);
        line(r.right() - 1, r.y, r.x, r.bottom() - 1, ink, t);
    }

private:
    static int grey_ink(Ink ink) {
        switch (ink) {
            case Black: return 0;
            case White: return 255;
            case Dark: case Navy: case Maroon: return 0x40;
            case Shade: case Blue: case Teal: case Olive: return 0x70;
            case Red: case Magenta: case Green: return 0x98;
            case Light: case Cyan: case Yellow: return 0xD8;
        }
        return 0;
    }
    Image& img_;
    bool grey_ = false;
};

// ---- the motifs ----

void draw_motif(Canvas& c, const Picture& p, Rect a, int s) {
    const int v = p.variant;
    switch (p.motif) {
        case Motif::Spare: {
            const Rect sh = c.sheet(a, false);
            const int gs = std::max(1, sh.h / 8);
            c.text(sh.x + (sh.w - c.text_width("?", gs)) / 2, sh.y + (sh.h - 5 * gs) / 2, "?", gs, Shade);
            return;
        }
        case Motif::Orientation: {
            const Rect sh = c.sheet(a, v == 1);
            const int gs = std::max(1, std::min(sh.w, sh.h) / 7);
            c.text(sh.x + (sh.w - c.text_width("A", gs)) / 2, sh.y + (sh.h - 5 * gs) / 2, "A", gs, Black);
            return;
        }
        case Motif::PaperSheet: {
            int w = v / 1000, h = v % 1000;
            if (p.id % 2 == 1) std::swap(w, h);  // the odd id of each pair lies
            const Rect sh = c.sheet(a, false, w, h);
            c.text_lines(sh, Shade);
            return;
        }
        case Motif::Copies: {
            static const char* const labels[3][4] = {{"1", "", "", ""}, {"1", "1", "2", "2"}, {"1", "2", "1", "2"}};
            const int n = v == 0 ? 1 : 4;
            const int off = a.w / 10;
            const Rect one{a.x, a.y, a.w - off * (n - 1), a.h - off * (n - 1)};
            // back sheets first; each number stands in the strip the sheet in front leaves free
            for (int i = n - 1; i >= 0; --i) {
                const Rect sh = c.sheet({one.x + i * off, one.y + (n - 1 - i) * off, one.w, one.h}, false);
                c.text(sh.right() - 4, sh.y + sh.h / 3, labels[v][n - 1 - i], 1, v == 2 ? Blue : Red);
            }
            return;
        }
        case Motif::Layout: {
            const int pages = v % 10;
            const bool landscape = v >= 10;
            const Rect sh = c.sheet(a, landscape);
            const Rect in = sh.inset(std::max(2, sh.w / 10));
            int cols = 1, rows = 1;
            if (pages == 2) (landscape ? cols : rows) = 2;
            if (pages == 4) cols = rows = 2;
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < cols; ++k) {
                    const Rect cell{in.x + k * in.w / cols, in.y + r * in.h / rows, in.w / cols - 1, in.h / rows - 1};
                    c.frame(cell, Blue);
                    c.text_lines(cell, Shade);
                }
            return;
        }
        case Motif::Scaled: {
            const Rect sh = c.sheet(a, v == 1);
            const Rect small{sh.x + 2, sh.bottom() - sh.h * 3 / 5 - 2, sh.w * 3 / 5, sh.h * 3 / 5};
            c.frame(small, Blue);
            c.text_lines(small, Shade);
            c.line(small.right(), small.y, sh.right() - 3, sh.y + 3, Red);
            return;
        }
        case Motif::Poster: {
            const bool landscape = v == 1;
            const int w = landscape ? a.w : a.w * 3 / 4, h = landscape ? a.h * 3 / 4 : a.h;
            const Rect big{a.x + (a.w - w) / 2, a.y + (a.h - h) / 2, w, h};
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 2; ++k) {
                    const Rect t{big.x + k * w / 2, big.y + r * h / 2, w / 2, h / 2};
                    c.fill(t, White);
                    c.frame(t, Black);
                }
            c.disc(big.x + w / 2, big.y + h / 2, std::min(w, h) / 3, Red);
            return;
        }
        case Motif::Source: {
            const Rect body{a.x + a.w / 8, a.y + a.h / 5, a.w * 3 / 4, a.h * 3 / 5};
            c.fill(body, Navy);
            c.frame(body, Black);
            const Rect upper{body.x + 3, body.y + body.h / 4, body.w - 6, 3};
            const Rect lower{body.x + 3, body.y + body.h * 3 / 4 - 3, body.w - 6, 3};
            c.fill(upper, v == 0 || v == 3 ? Yellow : Dark);
            c.fill(lower, v == 1 || v == 3 ? Yellow : Dark);
            if (v == 2) {
                const Rect sheet{a.x, body.y + body.h / 2 - 1, a.w / 3, 3};
                c.fill(sheet, White);
                c.frame(sheet, Black);
            }
            if (v == 3) c.text(body.x + (body.w - c.text_width("A", s)) / 2, body.y + body.h / 2 - 2 * s, "A", s, White);
            return;
        }
        case Motif::ColourChoice: {
            // 0 colour, 1 mono, 2 colour locked, 3 colour preset, 4 colour preset locked, 5 mono preset
            const bool grey = v == 1 || v == 5 || v == 2 || v == 4;
            const Ink inks[3] = {grey ? Black : Cyan, grey ? Shade : Magenta, grey ? Light : Yellow};
            const int r = std::min(a.w, a.h) / 4;
            const int cx = a.x + a.w / 2, cy = a.y + a.h / 2;
            c.disc(cx - r * 2 / 3, cy - r / 2, r, inks[0]);
            c.disc(cx + r * 2 / 3, cy - r / 2, r, inks[1]);
            c.disc(cx, cy + r * 2 / 3, r, inks[2]);
            if (v == 2 || v == 4) c.cross(a.inset(a.w / 6), Red, 2);
            if (v >= 3) c.mark_preset(a, s);
            return;
        }
        case Motif::ColourMode: {
            const bool grey = v == 3;
            const Ink inks[4] = {grey ? Light : Cyan, grey ? Shade : Magenta, grey ? Dark : Yellow, Black};
            const int sw = a.w / 5;
            for (int i = 0; i < 4; ++i) {
                const Rect sq{a.x + a.w / 10 + i * sw, a.y + a.h / 3, sw - 1, a.h / 3};
                c.fill(sq, inks[i]);
                c.frame(sq, Black);
            }
            if (v == 1)
                for (int i = 0; i < 3; ++i) {
                    const int y = a.y + a.h * 3 / 4 + i * 3;
                    c.fill({a.x + 3, y, a.w - 6, 1}, Black);
                    c.fill({a.x + 3 + (i + 1) * a.w / 5, y - 1, 3, 3}, Red);
                }
            if (v == 0) c.fill({a.x + a.w / 10, a.y + a.h * 3 / 4, sw * 4 - 1, 2}, Black);
            if (v >= 2) c.mark_preset(a, s);
            return;
        }
        case Motif::Quality: {
            const int density = v % 10;
            const bool mono = v / 10 == 1, preset = v / 10 == 2;
            static const Ink colours[4] = {Cyan, Magenta, Yellow, Black};
            const int step = 8 - 2 * density;  // 6, 4, 2, 0 -> at least 2
            const int st = std::max(2, step);
            const Rect in = a.inset(2);
            c.fill(in, White);
            c.frame(in, Black);
            int k = 0;
            for (int y = in.y + 2; y < in.bottom() - 2; y += st)
                for (int x = in.x + 2 + ((y / st) % 2); x < in.right() - 2; x += st, ++k)
                    c.put(x, y, c.index(mono ? Black : colours[k % 4]));
            if (density == 4) c.frame(in.inset(1), Red);
            if (preset) c.mark_preset(a, s);
            return;
        }
        case Motif::Toner: {
            const int level = v % 10;  // bars left dark: off 3, saving 1 -> 2, saving 2 -> 1
            const Rect box{a.x + a.w / 6, a.y + 1, a.w * 2 / 3, a.h - 2};
            c.fill(box, White);
            c.frame(box, Black);
            const int bars = 3 - level;
            for (int i = 0; i < 3; ++i) {
                const Rect bar{box.x + 2, box.bottom() - 3 - (i + 1) * (box.h - 4) / 3, box.w - 4, (box.h - 4) / 3 - 1};
                c.fill(bar, i < bars ? Black : White);
                c.frame(bar, Black);
            }
            if (v >= 10) c.mark_preset(a, 1);
            return;
        }
        case Motif::OneColour: {
            const int channel = v % 10;
            const bool locked = v >= 10;
            static const Ink inks[3] = {Red, Green, Blue};
            const int r = std::min(a.w, a.h) / 3;
            const int cx = a.x + a.w / 2, cy = a.y + a.h / 2;
            if (channel < 3) {
                c.disc(cx, cy, r, locked ? Shade : inks[channel]);
                c.disc(cx, cy, r / 3, White);
            } else {
                for (int i = 0; i < 3; ++i) c.disc(cx - r / 2 + i * r / 2, cy, r / 2, locked ? Shade : inks[i]);
                c.mark_preset(a, s);
            }
            if (locked) c.cross(a.inset(a.w / 6), Black, 2);
            return;
        }
        case Motif::Maintenance: {
            const bool pressed = v >= 10;
            const int symbol = v % 10;
            const Rect face = a;
            c.fill(face, Light);
            const Ink hi = pressed ? Black : White, lo = pressed ? White : Black;
            c.fill({face.x, face.y, face.w, 2}, hi);
            c.fill({face.x, face.y, 2, face.h}, hi);
            c.fill({face.x, face.bottom() - 2, face.w, 2}, lo);
            c.fill({face.right() - 2, face.y, 2, face.h}, lo);
            const Rect in = face.inset(6);
            const Rect sym{in.x + (pressed ? 1 : 0), in.y + (pressed ? 1 : 0), in.w, in.h};
            switch (symbol) {
                case 0:  // configuration: a list of settings
                    for (int i = 0; i < 4; ++i) {
                        c.fill({sym.x, sym.y + i * sym.h / 4, 4, 4}, Blue);
                        c.fill({sym.x + 6, sym.y + i * sym.h / 4 + 1, sym.w - 6, 2}, Black);
                    }
                    break;
                case 1:  // resident fonts
                    c.text(sym.x + (sym.w - c.text_width("A", 5)) / 2, sym.y + (sym.h - 25) / 2, "A", 5, Black);
                    break;
                case 2:  // purge
                    c.cross(sym, Red, 4);
                    break;
                case 3: {  // test print
                    const Rect sh = c.sheet(sym, false);
                    c.text_lines(sh, Black);
                    break;
                }
                case 4: {  // calibration: a monitor with colour bars
                    const Rect screen{sym.x, sym.y, sym.w, sym.h * 3 / 4};
                    c.fill(screen, Black);
                    static const Ink bars[4] = {Red, Green, Blue, Yellow};
                    for (int i = 0; i < 4; ++i)
                        c.fill({screen.x + 2 + i * (screen.w - 4) / 4, screen.y + 2, (screen.w - 4) / 4, screen.h - 4}, bars[i]);
                    c.fill({sym.x + sym.w / 3, screen.bottom() + 1, sym.w / 3, sym.h / 4 - 1}, Dark);
                    break;
                }
                default: throw std::logic_error("maintenance symbol");
            }
            return;
        }
        case Motif::Preview: {
            const bool mono = v == 1;
            const Rect ramp{a.x, a.y, a.w, a.h / 2};
            for (int y = 0; y < ramp.h; ++y)
                for (int x = 0; x < ramp.w; ++x) {
                    // hue across, fading toward white downward
                    const int hue = x * 1536 / ramp.w;  // 6 segments of 256
                    const int seg = hue / 256, f = hue % 256;
                    int r = 0, g = 0, b = 0;
                    switch (seg) {
                        case 0: r = 255, g = f; break;
                        case 1: r = 255 - f, g = 255; break;
                        case 2: g = 255, b = f; break;
                        case 3: g = 255 - f, b = 255; break;
                        case 4: r = f, b = 255; break;
                        default: r = 255, b = 255 - f; break;
                    }
                    const int wsh = y * 200 / std::max(1, ramp.h - 1);
                    r += (255 - r) * wsh / 255, g += (255 - g) * wsh / 255, b += (255 - b) * wsh / 255;
                    int idx;
                    if (mono) {
                        idx = (r * 30 + g * 59 + b * 11) / 100;
                        if (idx == 0xC0 || idx == 0x80) --idx;
                    } else {
                        idx = cube_index(r, g, b);
                    }
                    c.put(ramp.x + x, ramp.y + y, idx);
                }
            const Rect grey{a.x, ramp.bottom() + 2, a.w, a.h / 6};
            for (int x = 0; x < grey.w; ++x) {
                int idx;
                if (mono) {
                    idx = x * 255 / std::max(1, grey.w - 1);
                    if (idx == 0xC0 || idx == 0x80) --idx;
                } else {
                    idx = kGreyRamp + x * 24 / grey.w;
                }
                c.fill({grey.x + x, grey.y, 1, grey.h}, idx);
            }
            const int r = a.h / 7;
            const int cy = grey.bottom() + 2 + r;
            static const Ink inks[6] = {Red, Green, Blue, Cyan, Magenta, Yellow};
            for (int i = 0; i < 6; ++i) c.disc(a.x + r + 1 + i * (a.w - 2 * r - 2) / 5, cy, r, inks[i]);
            return;
        }
        case Motif::Banner: {
            static const Ink bars[] = {Black, Maroon, Green, Olive, Navy, Teal, Red, Yellow, Blue, Magenta, Cyan, White};
            const int n = static_cast<int>(std::size(bars));
            const Rect strip{a.x, a.y, a.w, a.h / 2};
            for (int i = 0; i < n; ++i) c.fill({strip.x + i * strip.w / n, strip.y, strip.w / n + 1, strip.h}, bars[i]);
            c.frame(strip, Black);
            // a printer silhouette under the colour bars
            const Rect body{a.x + a.w / 3, strip.bottom() + 3, a.w / 3, a.h - strip.h - 4};
            c.fill(body, Navy);
            c.fill({body.x + body.w / 6, body.y + 2, body.w * 2 / 3, 3}, White);
            return;
        }
        case Motif::Binding: {
            const int layout = v % 10;
            const bool landscape = v >= 10;
            const int edge = layout % 3;  // 0 left, 1 top, 2 right
            Rect area = a;
            if (layout >= 3) {  // the back page turned over: a second sheet behind
                c.sheet({a.x + 3, a.y, a.w - 3, a.h - 3}, landscape);
                area = {a.x, a.y + 3, a.w - 3, a.h - 3};
            }
            const Rect sh = c.sheet(area, landscape);
            Rect bar;
            if (edge == 0) bar = {sh.x, sh.y, 3, sh.h};
            if (edge == 1) bar = {sh.x, sh.y, sh.w, 3};
            if (edge == 2) bar = {sh.right() - 3, sh.y, 3, sh.h};
            c.fill(bar, Blue);
            const int mx = sh.x + sh.w / 2, my = sh.y + sh.h / 2;
            // the arrow points away from the bound edge, the way the page turns
            if (edge == 1) {
                c.line(mx, sh.y + 5, mx, sh.bottom() - 3, Red);
                c.line(mx - 2, sh.bottom() - 5, mx, sh.bottom() - 3, Red);
                c.line(mx + 2, sh.bottom() - 5, mx, sh.bottom() - 3, Red);
            } else {
                const int from = edge == 0 ? sh.x + 5 : sh.right() - 6, to = edge == 0 ? sh.right() - 3 : sh.x + 2;
                const int d = edge == 0 ? -2 : 2;
                c.line(from, my, to, my, Red);
                c.line(to + d, my - 2, to, my, Red);
                c.line(to + d, my + 2, to, my, Red);
            }
            return;
        }
        case Motif::Large: {
            Picture inner = p;
            switch (v) {
                case 0: inner.motif = Motif::ColourChoice, inner.variant = 0; break;
                case 1: inner.motif = Motif::Layout, inner.variant = 4; break;
                case 2: inner.motif = Motif::Quality, inner.variant = 3; break;
                case 3: inner.motif = Motif::Source, inner.variant = 3; break;
                default: inner.motif = Motif::Toner, inner.variant = 1; break;
            }
            draw_motif(c, inner, a.inset(a.w / 12), s);
            c.frame(a, Black, 2);
            return;
        }
    }
    throw std::logic_error("unknown motif");
}

}  // namespace

Image draw(const Picture& p) {
    if (p.bits != 4 && p.bits != 8) throw std::invalid_argument("depth must be 4 or 8");
    Image img;
    img.width = p.width;
    img.height = p.height;
    img.bits = p.bits;
    const bool grey_table = p.motif == Motif::Preview && p.variant == 1;
    img.palette = palette_for(p.bits, grey_table);
    int background = background_of(p) == kMidGrey ? kMidKey : kLightKey;
    if (grey_table) background = 0xC0;
    Canvas c(img, background);
    if (grey_table) c.use_grey_table();

    // The id at the bottom, the pictogram above it; a margin of background all
    // round keeps the corners the key colour.
    const int scale = std::max(1, std::min(p.width, p.height) / 48);
    const int margin = 2;
    const std::string label = std::to_string(p.id);
    const int label_h = 5 * scale;
    const Rect area{margin, margin, p.width - 2 * margin, p.height - 2 * margin - label_h - scale - 1};
    draw_motif(c, p, area, scale);
    const int lx = (p.width - c.text_width(label, scale)) / 2;
    const int ly = p.height - margin - label_h;
    c.fill({lx - 1, ly - 1, c.text_width(label, scale) + 2, label_h + 2}, White);
    c.text(lx, ly, label, scale, Black);
    return img;
}

std::size_t dib_size(int width, int height, int bits) {
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    return 40 + 4 * (std::size_t{1} << bits) + stride * static_cast<std::size_t>(height);
}

std::vector<std::uint32_t> standard_palette16() { return {std::begin(kBase16), std::end(kBase16)}; }

std::vector<std::uint8_t> bmp_file(const Image& image) {
    const std::size_t colours = std::size_t{1} << image.bits;
    if (image.palette.size() != colours) throw std::logic_error("colour table must be full");
    const std::size_t stride = (static_cast<std::size_t>(image.width) * image.bits + 31) / 32 * 4;
    const std::size_t dib = dib_size(image.width, image.height, image.bits);
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    u32(static_cast<std::uint32_t>(14 + dib));
    u32(0);
    u32(static_cast<std::uint32_t>(14 + 40 + 4 * colours));
    u32(40);
    u32(static_cast<std::uint32_t>(image.width));
    u32(static_cast<std::uint32_t>(image.height));  // positive: bottom-up rows
    u16(1);
    u16(static_cast<std::uint32_t>(image.bits));
    u32(0);  // BI_RGB
    u32(static_cast<std::uint32_t>(stride * image.height));
    u32(0);
    u32(0);
    u32(static_cast<std::uint32_t>(colours));
    u32(0);
    for (std::uint32_t c : image.palette) {  // RGBQUAD: blue, green, red, 0
        out.push_back(c & 0xFF);
        out.push_back((c >> 8) & 0xFF);
        out.push_back((c >> 16) & 0xFF);
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t v = image.at(x, y);
            if (image.bits == 8) row[x] = v;
            else row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::string rc_lines(const std::vector<Picture>& pictures) {
    std::string out = "// Generated by kit_bmpgen from its picture table; do not edit.\n";
    char line[96];
    for (const Picture& p : pictures) {
        std::snprintf(line, sizeof line, "%u BITMAP \"%u.bmp\"\n", p.id, p.id);
        out += line;
    }
    return out;
}

}  // namespace kit::bmpgen
