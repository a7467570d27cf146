#include "host/printkit/capture.h"

#include "driver/core/drvfile.h"
#include "driver/fonts/fontmap.h"
#include "driver/fonts/physfont.h"
#include "platform/gdi/engine.h"
#include "platform/include/softfont_keys.h"
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::printkit {

namespace fs = std::filesystem;
using namespace win;

void Capture::attach(HDC dc, const fs::path& dir, const std::string& port) {
    dir_ = dir;
    port_ = port;
    landscape_ = GetDeviceCaps(dc, HORZRES) > GetDeviceCaps(dc, VERTRES);
    // A raster colour page at 300 dpi is always dithered by the table
    // (printer screening comes with the best quality, at 600 dpi).
    tone_ = printed_tones(GetDeviceCaps(dc, LOGPIXELSX));
    resolution_ = GetDeviceCaps(dc, LOGPIXELSY);
    const gdi::BandObserver bands{&on_band, &on_page, this};
    gdi::set_band_observer(dc, &bands);  // both copied by GDI
    const gdi::TextObserver text{&on_text, this};
    gdi::set_text_observer(dc, &text);
}

// Drawn at once: the font may be gone by the end of the page (an
// application deletes its font after the call, and the engine's instance of a
// TrueType font goes with it).
void Capture::on_text(void* ctx, const gdi::TextCall& t) { static_cast<Capture*>(ctx)->render(t); }

namespace {

// A file of the tree by its DOS path; empty when it cannot be read.
std::string read_dos_file(const std::string& path) {
    const HFILE f = _lopen(path.c_str(), 0);
    if (f == HFILE_ERROR) return {};
    std::string bytes;
    char buf[4096];
    for (UINT16 n; (n = _lread(f, buf, static_cast<UINT16>(sizeof buf))) != 0 && n != static_cast<UINT16>(-1);)
        bytes.append(buf, n);
    _lclose(f);
    return bytes;
}

}  // namespace

// What the printer draws a soft font with is the font's download file: each
// SoftFont<n> key of the port's section that names one is loaded under n,
// found by the face its metrics file gives.
const std::map<std::string, int>& Capture::soft_faces() {
    if (soft_faces_) return *soft_faces_;
    soft_faces_.emplace();
    char section[120];
    if (morvexa::MakeDevicePortKey(kDriverName, port_.c_str(), section, sizeof section) <= 0) return *soft_faces_;
    std::vector<char> keys(8192);
    const INT32 n = GetProfileString(section, nullptr, "", keys.data(), static_cast<INT32>(keys.size()));
    for (INT32 at = 0; at < n && keys[static_cast<std::size_t>(at)] != 0;) {
        const std::string key(keys.data() + at);
        at += static_cast<INT32>(key.size()) + 1;
        const std::int16_t id = win::fontkeys::soft_font_key_number(key);
        if (id < 0) continue;
        char value[260] = {};
        GetProfileString(section, key.c_str(), "", value, sizeof value);
        const std::string v = value;
        const std::size_t comma = v.find(',');
        if (comma == std::string::npos) continue;
        const std::string pfm = read_dos_file(v.substr(0, comma)), download = read_dos_file(v.substr(comma + 1));
        if (pfm.size() < 109 || download.empty()) continue;
        DWORD faceAt = 0;
        std::memcpy(&faceAt, pfm.data() + 105, 4);  // dfFace
        if (faceAt >= pfm.size()) continue;
        const std::string face(pfm.c_str() + faceAt);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(download.data());
        if (reader::pclfonts::load_download(fonts_, id, reader::ByteSpan(bytes, download.size())))
            soft_faces_->emplace(face, id);
    }
    return *soft_faces_;
}

// Device-font text as the printer draws it: each character's glyph from the
// font's source (the resident font of that face, the port's soft font, or the
// TrueType engine's instance) at the layout GDI gave the driver, with the
// baseline dfAscent below y. The direction is the transform's orientation,
// as the driver takes it (0, 900, 1800 or 2700 tenths of a degree; others are
// not drawn). A string whose cell lies wholly outside the clip across the line
// is not printed; along it, characters starting before the clip are skipped
// and one ending past it ends the run. A regular font asked bold prints once
// more for each dot of the overhang, each pass one dot further right on the
// page (whatever the direction), as the driver strikes it.
void Capture::render(const gdi::TextCall& t) {
    const int dir = ((t.xform.txfOrientation % 3600) + 3600) % 3600;
    if (t.font.size() < sizeof(FONTINFO) || dir % 900 != 0) return;
    FONTINFO fi;
    std::memcpy(&fi, t.font.data(), sizeof fi);
    const bool truetype = (fi.dfType & 0x0100) != 0;
    char face[40] = {};
    if (!truetype && LOWORD(fi.dfFace) < t.font.size())
        std::strncpy(face, reinterpret_cast<const char*>(t.font.data()) + LOWORD(fi.dfFace),
                     std::min<std::size_t>(32, t.font.size() - LOWORD(fi.dfFace)));
    // A device font with a metrics file of the port's soft fonts prints from its download file.
    int soft = -1;
    if (!truetype && t.font.size() >= sizeof(morvexa::PhysicalFont)) {
        std::int16_t hasFile = 0;
        std::memcpy(&hasFile, t.font.data() + offsetof(morvexa::PhysicalFont, fSoftFont), 2);
        if (hasFile) {
            const auto& faces = soft_faces();
            if (auto it = faces.find(face); it != faces.end()) soft = it->second;
        }
    }
    const int height = std::abs(t.lf.lfHeight);
    const double points = height ? height * 72.0 / resolution_ : 12.0;
    // A scalable fixed-pitch font (bit 0 of the pitch clear) is set by its
    // pitch, as the driver selects it: the resolution over the average
    // width, two decimals.
    const double pitch = !(fi.dfPitchAndFamily & 1) && fi.dfAvgWidth
                             ? std::floor(resolution_ * 100.0 / fi.dfAvgWidth + 0.5) / 100
                             : 0;
    // Each character's glyph, looked up once for all the passes.
    std::vector<reader::pclfonts::Glyph> glyphs(t.text.size());
    std::vector<bool> looked(t.text.size(), false);
    auto glyph_of = [&](std::size_t i) -> const reader::pclfonts::Glyph& {
        if (looked[i]) return glyphs[i];
        looked[i] = true;
        const std::uint8_t code = static_cast<std::uint8_t>(t.text[i]);
        reader::pclfonts::Glyph& g = glyphs[i];
        if (truetype) {
            engine::Glyph eg;
            if (engine::glyph(t.font.data(), code, eg)) {
                g.left = eg.left, g.top = eg.top, g.width = eg.width, g.rows = eg.rows, g.bits = eg.bits, g.ok = true;
            }
        } else if (soft >= 0) {
            reader::pclfonts::Request r;
            r.soft_id = soft;
            g = fonts_.glyph(r, code, resolution_, 0);
        } else {
            g = fonts_.resident_by_face(face, fi.dfWeight, fi.dfItalic != 0, points, code, resolution_, pitch);
            // A device font realized for a face the driver substitutes
            // carries the asked name; the printer sets the resident face.
            if (!g.ok)
                if (const char* printed = morvexa::FaceSubstitute(face))
                    g = fonts_.resident_by_face(printed, fi.dfWeight, fi.dfItalic != 0, points, code, resolution_,
                                                pitch);
        }
        return g;
    };
    // (a, b) along and across the writing, in page dots from the start.
    auto turn = [dir](long a, long b, long& px, long& py) {
        switch (dir) {
        case 900: px = b, py = -a; break;
        case 1800: px = -a, py = -b; break;
        case 2700: px = -b, py = a; break;
        default: px = a, py = b; break;
        }
    };
    // The clip the driver prints in: GDI's, and with ETO_CLIPPED within the
    // call's rectangle too (an empty rectangle clips nothing, as the driver drops it).
    GRECT c = t.clip;
    if (t.options & ETO_CLIPPED) {
        GRECT o = t.opaque;
        if (o.left > o.right) std::swap(o.left, o.right);
        if (o.top > o.bottom) std::swap(o.top, o.bottom);
        if (o.left < o.right && o.top < o.bottom) {
            c.left = std::max(c.left, o.left), c.top = std::max(c.top, o.top);
            c.right = std::min(c.right, o.right), c.bottom = std::min(c.bottom, o.bottom);
            if (c.left >= c.right || c.top >= c.bottom) return;
        }
    }
    // One pass of the string from (x0, t.y).
    auto pass = [&](long x0) {
        // A string whose cell lies wholly outside the clip across the line is not printed.
        const long ph = fi.dfPixHeight;
        if ((dir == 0 && (t.y + ph <= c.top || t.y >= c.bottom)) || (dir == 900 && (x0 + ph <= c.left || x0 >= c.right)) ||
            (dir == 1800 && (t.y <= c.top || t.y - ph >= c.bottom)) ||
            (dir == 2700 && (x0 <= c.left || x0 - ph >= c.right)))
            return;
        double x = 0;  // along the writing, from the start
        // The clip's extent along the writing, from the start point.
        double lo = c.left - x0, hi = c.right - x0;
        if (dir == 900) lo = t.y - c.bottom, hi = t.y - c.top;
        if (dir == 1800) lo = x0 - c.right, hi = x0 - c.left;
        if (dir == 2700) lo = c.top - t.y, hi = c.bottom - t.y;
        INT16 err = t.dm.BreakErr;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            const std::uint8_t code = static_cast<std::uint8_t>(t.text[i]);
            const int w = i < t.widths.size() ? t.widths[i] : 0;
            double extra = t.dm.CharacterExtra;
            if (t.dm.TBreakExtra && code == fi.dfFirstChar + fi.dfBreakChar) {
                extra += t.dm.BreakExtra;
                if (t.dm.BreakRem > 0) {
                    err = static_cast<INT16>(err - t.dm.BreakRem);
                    if (err <= 0) err = static_cast<INT16>(err + t.dm.BreakCount), extra += 1;
                }
            }
            if (i < t.app_widths.size()) extra += t.app_widths[i] - w;
            if (x < lo) {
                x += w + extra;
                continue;
            }
            if (x + w > hi) break;
            if (const reader::pclfonts::Glyph& g = glyph_of(i); g.ok) {
                // The pen at floor(x) along the writing on the baseline dfAscent across it.
                long px, py;
                turn(static_cast<long>(std::floor(x)), fi.dfAscent, px, py);
                px += x0, py += t.y;
                const reader::pclfonts::Glyph turned = dir ? reader::pclfonts::turned(g, dir / 10) : g;
                const std::size_t rb = static_cast<std::size_t>((turned.width + 7) / 8);
                for (int gy = 0; gy < turned.rows; ++gy)
                    for (int gx = 0; gx < turned.width; ++gx) {
                        const std::size_t at = static_cast<std::size_t>(gy) * rb + static_cast<std::size_t>(gx / 8);
                        if (at < turned.bits.size() && ((turned.bits[at] >> (7 - gx % 8)) & 1))
                            ink_.emplace_back(px + turned.left + gx, py - turned.top + gy);
                    }
            }
            x += w + extra;
        }
    };
    const int overhang = t.xform.txfWeight > fi.dfWeight ? std::max<int>(0, t.xform.txfOverhang) : 0;
    for (int i = 0; i <= overhang; ++i) pass(long{t.x} + i);
}

void Capture::draw_texts() {
    for (const auto& [x, y] : ink_)
        if (x >= 0 && y >= 0 && x < image_.width && y < image_.height) {
            std::uint8_t* p = image_.rgb.data() + (static_cast<std::size_t>(y) * image_.width + x) * 3;
            p[0] = p[1] = p[2] = 0;
        }
    ink_.clear();
}

void Capture::on_band(void* ctx, const BITMAP& band, const GRECT& rect) {
    auto& c = *static_cast<Capture*>(ctx);
    if (!band.bmBits) return;
    const int right = std::max<int>(rect.right, c.image_.width), bottom = std::max<int>(rect.bottom, c.image_.height);
    if (right > c.image_.width || bottom > c.image_.height) {
        Image grown;
        grown.width = right;
        grown.height = bottom;
        grown.rgb.assign(static_cast<std::size_t>(right) * bottom * 3, 255);
        for (int y = 0; y < c.image_.height; ++y)
            std::memcpy(grown.rgb.data() + static_cast<std::size_t>(y) * right * 3,
                        c.image_.rgb.data() + static_cast<std::size_t>(y) * c.image_.width * 3, static_cast<std::size_t>(c.image_.width) * 3);
        c.image_ = std::move(grown);
    }
    const bool colour = band.bmPlanes == 3 && band.bmBitsPixel == 8;
    // A landscape strip narrower than its bitmap (the last one, its bitmap
    // rounded to 16 dots) has the bitmap's last column on the strip's last
    // page column, so its first columns lie left of the strip.
    const int left = c.landscape_ && band.bmWidth > rect.right - rect.left ? rect.right - band.bmWidth : rect.left;
    for (int by = 0; by < band.bmHeight && rect.top + by < rect.bottom; ++by)
        for (int bx = std::max(0, rect.left - left); bx < band.bmWidth && left + bx < rect.right; ++bx) {
            std::uint8_t* p = c.image_.rgb.data() + (static_cast<std::size_t>(rect.top + by) * c.image_.width + left + bx) * 3;
            if (colour) {
                for (int k = 0; k < 3; ++k) p[k] = c.tone_[bitmap_row(band, k, by)[bx]];
            } else {
                const std::uint8_t v = mono_get(bitmap_row(band, 0, by), bx) ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            }
        }
}

void Capture::on_page(void* ctx, bool ok) {
    auto& c = *static_cast<Capture*>(ctx);
    ++c.page_;
    c.draw_texts();
    if (ok && c.image_.width > 0) {
        const fs::path file = c.dir_ / ("page-" + std::to_string(c.page_) + ".png");
        if (write_png(file, c.image_, c.error_)) c.written_.push_back(file);
    }
    c.image_ = Image{};
}

}  // namespace kit::printkit
