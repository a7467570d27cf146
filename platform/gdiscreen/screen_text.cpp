// Text on the screen: the layer's font table (metrics authored here, never
// read from a font file), TextOut, ExtTextOut, DrawText, GetTextExtent and
// GetTextMetrics.
//
// Glyphs come from FreeType and the DejaVu fonts at their fixed package paths,
// drawn into each character's advance from the table; without them a glyph is
// a plain box. Nothing a program can read (extents, metrics, layout) depends
// on the glyphs.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/dm.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_registry.h"
#include "platform/gdiscreen/internal.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"

#ifdef KIT_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace win::gdi::screen {

namespace {

// Sorts a face name into the authored families, whose widths width_of works out, or into other,
// which sends MetricsOf to the TrueType engine first. An authored value also picks the em-to-width
// ratio and the reported face name in MetricsOf.
enum class Face { system, sans, courier, serif, other };

// The authored faces keep the layer's own metrics (dialog layouts rest on
// them); every other face is the TrueType engine's.
Face face_of(const char* name) {
    // Names compare in lower case, so "Helv" and "HELV" are the same face. A null or empty name
    // leaves n empty and means the system font.
    std::string n;
    for (const char* p = name; p && *p; ++p) n += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (n.empty() || n == "system") return Face::system;
    if (n == "courier" || n == "fixedsys" || n == "terminal") return Face::courier;
    if (n == "tms rmn" || n == "roman") return Face::serif;
    if (n == "helv" || n == "ms sans serif") return Face::sans;
    return Face::other;
}

// Engine metrics of a LOGFONT at the screen's 96 dpi, kept per LOGFONT and
// face file until the layer is reset.
struct EngineMetricsCache {
    // The key is the raw bytes of the LOGFONT followed by the font file's path, so a difference in
    // any byte of either gives a separate entry.
    std::map<std::string, FontMetrics> map;
};
EngineMetricsCache& EMC() {
    static EngineMetricsCache c;
    return c;
}
void reset_engine_metrics() { EMC().map.clear(); }
ResetRegistration engine_metrics_reset(&reset_engine_metrics);

// Fills m from the TrueType face that matches lf, and returns false when no face matches or the
// engine cannot realize the font. m is written only on success, so after a false return MetricsOf
// can go on filling the same object for its sans fallback. Failures are not cached and are tried
// again on the next call.
bool engine_metrics(const LOGFONT& lf, FontMetrics& m) {
    const fonts::Match match = fonts::match_truetype(lf);
    if (!match.face) return false;
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    key += match.face->host.string();
    if (auto it = EMC().map.find(key); it != EMC().map.end()) {
        m = it->second;
        return true;
    }
    // The scope object holds the engine at 96 dpi until the function returns, so it covers both
    // the realizing and the width query below.
    engine::ResolutionScope at(96);
    BYTE font[kEngineFontSize];
    if (!ENGINEREALIZEFONT(&lf, nullptr, font)) return false;
    FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    // Zeroed first because the engine fills only dfFirstChar to dfLastChar; characters outside
    // that range keep width 0. The offset on w makes the array indexable by character code.
    INT16 w[256] = {};
    ENGINEGETCHARWIDTH(font, fi.dfFirstChar, fi.dfLastChar, w + fi.dfFirstChar);
    // The realized font is needed only for the header and the widths, both copied out by now, so
    // it is released before the metrics are built.
    ENGINEDELETEFONT(font);
    m = FontMetrics{};
    m.engine = true;
    m.height = fi.dfPixHeight;
    m.ascent = fi.dfAscent;
    m.avg_width = fi.dfAvgWidth;
    m.max_width = fi.dfMaxWidth;
    m.weight = fi.dfWeight;
    // A font header holds a pixel width of 0 for a proportional font, so nonzero means fixed
    // pitch.
    m.fixed = fi.dfPixWidth != 0;
    m.face = match.face_name;
    m.internal_leading = fi.dfInternalLeading;
    m.external_leading = fi.dfExternalLeading;
    m.pitch_and_family = fi.dfPitchAndFamily;
    m.charset = fi.dfCharSet;
    m.first_char = fi.dfFirstChar;
    m.last_char = fi.dfLastChar;
    // The header stores the default and break characters as offsets from the first character: a
    // first character of 30 and a break offset of 2 give 32, the space.
    m.default_char = static_cast<BYTE>(fi.dfFirstChar + fi.dfDefaultChar);
    m.break_char = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
    for (int c = 0; c < 256; ++c) m.widths[c] = w[c];
    m.file = match.face->host.string();
    // A negative lfHeight asks for an em size directly. Otherwise the em is the cell height less
    // the internal leading. glyph() uses this value as its pixel size.
    m.em = lf.lfHeight < 0 ? -lf.lfHeight : fi.dfPixHeight - fi.dfInternalLeading;
    EMC().map.emplace(key, m);
    return true;
}

// Character classes of the proportional faces: narrow, normal, capital, wide.
int width_of(Face f, int avg, unsigned char ch) {
    // Courier gives every code the same width, control characters included, so this test comes
    // before the one that gives them 0.
    if (f == Face::courier) return avg;
    // Besides giving control characters no width, this keeps code 0 away from strchr, which would
    // find the string's terminator and call it narrow.
    if (ch < 0x20) return 0;
    static const char narrow[] = " !'(),./:;I[]`fijlrt|";
    static const char wide[] = "MWmw@%";
    // With an average of 8, a system font space is (8 + 1) / 2 + 1 = 5 wide; with an average of 6,
    // a sans space is 3. The floor of 2 keeps tiny fonts from losing their spaces.
    if (std::strchr(narrow, ch)) return std::max(2, (avg + 1) / 2 + (f == Face::system ? 1 : 0));
    if (std::strchr(wide, ch)) return avg + (avg + 1) / 2;
    // Codes from C0h up count as capitals whatever their case, so accented small letters get the
    // capital width too. An average of 8 gives 9.
    if ((ch >= 'A' && ch <= 'Z') || ch >= 0xC0) return avg + std::max(1, avg / 6);
    return avg;
}

}  // namespace

// Turns a LOGFONT into the metrics that measuring, layout and drawing share. An unlisted face name
// goes to the engine; a listed one, or one the engine cannot supply, gets a cell height and
// average width by the rules here and then a width for each of the 256 codes.
FontMetrics MetricsOf(const LOGFONT& lf) {
    FontMetrics m;
    // One byte longer than the LOGFONT's name field, so a name that fills all 32 bytes still ends
    // in a zero.
    char face[33] = {};
    std::memcpy(face, lf.lfFaceName, 32);
    Face f = face_of(face);
    if (f == Face::other) {
        if (engine_metrics(lf, m)) return m;
        f = Face::sans;  // a tree without TrueType faces
    }
    if (f == Face::system) {
        // The system font: one raster size whatever is asked.
        m.height = 16;
        m.ascent = 13;
        m.avg_width = 8;
        m.face = "System";
        m.weight = FW_BOLD;
    } else {
        int em, cell;
        // Negative heights give the em and positive ones the cell, at a ratio of 10 to 12 with
        // rounding. An em of 11 gives a cell of (132 + 5) / 10 = 13, and a cell of 13 gives back
        // (130 + 6) / 12 = 11, so both ways of asking reach the same font.
        if (lf.lfHeight < 0) {
            em = -lf.lfHeight;
            cell = (em * 12 + 5) / 10;
        } else if (lf.lfHeight > 0) {
            cell = lf.lfHeight;
            em = std::max(1, (cell * 10 + 6) / 12);
        } else {
            em = 11;  // 8 points
            cell = 13;
        }
        m.height = cell;
        m.ascent = (cell * 8 + 5) / 10;
        int num = f == Face::courier ? 60 : f == Face::serif ? 50 : 55;
        // A requested lfWidth replaces the computed average, and the whole width table follows
        // from it. Otherwise an em of 11 gives Courier (660 + 50) / 100 = 7 and Helv (605 + 50) /
        // 100 = 6.
        m.avg_width = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, (em * num + 50) / 100);
        m.face = f == Face::courier ? "Courier" : f == Face::serif ? "Tms Rmn" : "Helv";
        m.weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    }
    m.fixed = f == Face::courier;
    m.max_width = 0;
    for (int c = 0; c < 256; ++c) {
        m.widths[c] = width_of(f, m.avg_width, static_cast<unsigned char>(c));
        m.max_width = std::max(m.max_width, m.widths[c]);
    }
    return m;
}

FontMetrics SystemFont() {
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "System");
    return MetricsOf(lf);
}

// Looks the font up afresh on each call and returns the metrics by value, so a caller may change
// its copy, as DrawText does. An unknown DC, or a selected handle that is not a font, gives the
// system font.
FontMetrics DcFont(HDC hdc) {
    detail::Dc* dc = detail::FindDc(hdc);
    detail::Obj* f = dc ? detail::FindObj(dc->s.font) : nullptr;
    if (!f || f->kind != detail::Kind::font) return SystemFont();
    return MetricsOf(f->font);
}

// Gives the average width and cell height of a face at a point size on the 96 dpi screen. Eight
// points become a height of -11, which for "Helv" means units of 6 by 13.
void DialogBaseUnits(const char* face, int point_size, int* bx, int* by) {
    if (!face || point_size <= 0) {
        *bx = 8, *by = 16;  // the system font
        return;
    }
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-MulDiv(static_cast<INT16>(point_size), 96, 72));
    // Copies at most 31 characters; the zeroed structure supplies the terminator for a longer
    // name.
    std::strncpy(lf.lfFaceName, face, 31);
    FontMetrics m = MetricsOf(lf);
    *bx = m.avg_width;
    *by = m.height;
}

}  // namespace win::gdi::screen

namespace win::gdi::screen::detail {

namespace {

#ifdef KIT_HAVE_FREETYPE
// The authored faces draw with the DejaVu faces of the tree's registry; a
// tree without them takes the package's own files (never a path from an INI
// file). Engine faces draw with their own file.
std::string font_path(const FontMetrics& fm) {
    if (!fm.file.empty()) return fm.file;
    // The system font has weight FW_BOLD, so it draws with the bold sans file.
    const bool bold = fm.weight >= 600;
    const char* family = fm.face == "Courier" ? "DejaVu Sans Mono" : fm.face == "Tms Rmn" ? "DejaVu Serif" : "DejaVu Sans";
    for (const fonts::Face& f : fonts::registry().faces)
        if (f.kind == fonts::FaceKind::TrueType && f.family == family && (f.weight >= 600) == bold && !f.italic)
            return f.host.string();
    if (fm.face == "Courier") return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
                                         : "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (fm.face == "Tms Rmn") return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
                                         : "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// One rendered character: cover holds a byte per pixel, row by row, 1 for ink. left and top are
// FreeType's offsets from the pen and up from the baseline. ok stays false for a character that
// failed to load, and the cache keeps that entry too.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<BYTE> cover;
    bool ok = false;
};

// Holds the FreeType library, one open face per file path and the rendered glyphs. A null face
// marks a file that would not open, so it is not tried again. The destructor closes the faces
// before the library that owns them.
struct FontCache {
    FT_Library lib = nullptr;
    bool tried = false;
    std::map<std::string, FT_Face> faces;
    std::map<std::string, Glyph> glyphs;
    ~FontCache() {
        for (auto& [k, f] : faces)
            if (f) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }
};

FontCache& FC() {
    static FontCache c;
    return c;
}

// cp1252 bytes 80h-9Fh to Unicode; the rest are Latin-1.
unsigned unicode_of(unsigned char c) {
    static const unsigned short k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                           0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    // Five codes in this range (81h, 8Dh, 8Fh, 90h and 9Dh) have no character in the table and
    // give 0. Code 80h gives 20ACh, the euro sign.
    if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
    return c;
}

// Returns the cached bitmap of a character, rendering it on first use, or null when the library,
// the face or the glyph is unavailable; DrawGlyphs then draws a box. The pointer stays good as
// more glyphs are added, because map entries do not move.
const Glyph* glyph(const FontMetrics& fm, unsigned char ch) {
    auto& fc = FC();
    // Set before the attempt, so a library that fails to start is asked only once.
    if (!fc.tried) {
        fc.tried = true;
        if (FT_Init_FreeType(&fc.lib)) fc.lib = nullptr;
    }
    if (!fc.lib) return nullptr;
    const std::string path = font_path(fm);
    auto fit = fc.faces.find(path);
    if (fit == fc.faces.end()) {
        FT_Face f = nullptr;
        if (FT_New_Face(fc.lib, path.c_str(), 0, &f)) f = nullptr;
        // Symbol fonts keep their characters at F000h plus the code, so 41h is loaded as F041h
        // below. The matching character map has to be selected for that lookup to work.
        if (f && fm.engine && fm.charset == 2) FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL);
        fit = fc.faces.emplace(path, f).first;
    }
    FT_Face face = fit->second;
    if (!face) return nullptr;
    // Metrics without an em take it from the cell height: 16 gives 13, and nothing goes below 6
    // pixels.
    int em = fm.em > 0 ? fm.em : std::max(6, fm.height * 10 / 12);
    std::string key = path + "/" + std::to_string(em) + "/" + std::to_string(ch);
    auto git = fc.glyphs.find(key);
    if (git != fc.glyphs.end()) return git->second.ok ? &git->second : nullptr;
    Glyph g;
    // One open face serves every size of its file, so the size has to be set again before each
    // load.
    if (!FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) &&
        !FT_Load_Char(face, fm.engine && fm.charset == 2 ? 0xF000u + ch : unicode_of(ch),
                      FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
        FT_Bitmap& b = face->glyph->bitmap;
        g.left = face->glyph->bitmap_left;
        g.top = face->glyph->bitmap_top;
        g.width = static_cast<int>(b.width);
        g.rows = static_cast<int>(b.rows);
        g.cover.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const unsigned char* row = b.buffer + y * b.pitch;
                // Monochrome rows pack eight pixels to a byte, leftmost in the high bit: x = 10 is
                // byte 1, shifted right by 5. Other bitmaps have a byte per pixel and count as ink
                // from 128.
                bool on = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) : row[x] >= 128;
                g.cover[static_cast<std::size_t>(y) * g.width + x] = on ? 1 : 0;
            }
        g.ok = true;
    }
    // Stored whether or not the load worked, so a failed character is not rendered again on each
    // draw.
    auto& slot = fc.glyphs[key] = std::move(g);
    return slot.ok ? &slot : nullptr;
}
#endif

}  // namespace

// Sums table widths only. Character extra and break spacing are not in it, which is why DrawText
// adds the extra to its own copy of the table first.
int TextWidth(const FontMetrics& fm, const char* text, int count) {
    int w = 0;
    for (int i = 0; i < count; ++i) w += fm.widths[static_cast<unsigned char>(text[i])];
    return w;
}

// Works out how far the pen moves after each character and returns the total. The caller's dx
// values replace the table widths, the character extra and the break spacing alike. The DRAWMODE
// is not changed: the running break error goes out through err, and the caller decides whether to
// keep it.
int Advances(const FontMetrics& fm, const DRAWMODE& dm, const char* text, int count, const INT16* dx,
             std::vector<int>& adv, INT16& err) {
    adv.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    err = dm.BreakErr;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (dx) {
            adv[i] = dx[i];
        } else {
            adv[i] = fm.widths[ch] + dm.CharacterExtra;
            if (ch == fm.break_char) adv[i] += gdi::break_advance(dm, err);
        }
        total += adv[i];
    }
    return total;
}

void DrawGlyphs(Dc* dc, Surface* s, const FontMetrics& fm, int x, int y, const char* text, int count,
                const std::vector<int>& advances, DWORD colour, const GRECT& clip, int underline_index) {
    // The clip rectangle is in DC coordinates, so it is tested before the DC's origin is added;
    // the second test keeps the write inside the surface.
    auto plot = [&](int px, int py) {
        if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) return;
        int sx = px + dc->ox, sy = py + dc->oy;
        if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return;
        s->put(sx, sy, colour);
    };
    int pen = x;
    for (int i = 0; i < count; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        int adv = fm.widths[ch];  // the glyph's cell; the pen moves by advances[i]
        bool drawn = false;
#ifdef KIT_HAVE_FREETYPE
        if (const Glyph* g = glyph(fm, ch)) {
            // Authored faces fit the glyph into the advance (centred, squeezed
            // when wider); engine faces place it as the font does.
            int gw = g->width;
            int off = gw <= adv ? (adv - gw) / 2 : 0;
            for (int gy = 0; gy < g->rows; ++gy)
                for (int gx = 0; gx < gw; ++gx) {
                    if (!g->cover[static_cast<std::size_t>(gy) * gw + gx]) continue;
                    // An authored glyph 5 wide in an advance of 9 starts 2 pixels in. One 9 wide
                    // in an advance of 6 is squeezed: its last column, 8, lands on 8 * 6 / 9 = 5,
                    // and columns that meet on one pixel merge.
                    int px = fm.engine ? pen + g->left + gx : gw <= adv ? pen + off + gx : pen + gx * adv / gw;
                    plot(px, y + fm.ascent - g->top + gy);
                }
            drawn = true;
        }
#endif
        // The box stands on the baseline, seven tenths of the ascent high, with a clear pixel on
        // each side. Spaces, control characters and cells under 3 pixels wide draw nothing.
        if (!drawn && ch > 0x20 && adv > 2) {
            int top = y + fm.ascent - fm.ascent * 7 / 10, bottom = y + fm.ascent;
            for (int px = pen + 1; px < pen + adv - 1; ++px) plot(px, top), plot(px, bottom - 1);
            for (int py = top; py < bottom; ++py) plot(pen + 1, py), plot(pen + adv - 2, py);
        }
        // The mnemonic's line spans the whole advance and leaves one row free under the baseline.
        // An index of -1 matches no character.
        if (i == underline_index)
            for (int px = pen; px < pen + advances[i]; ++px) plot(px, y + fm.ascent + 1);
        pen += advances[i];
    }
}

}  // namespace win::gdi::screen::detail

namespace win {

using namespace gdi::screen;
using namespace gdi::screen::detail;

namespace {

// Draws text at (x, y) with the DC's alignment, background, colour and text
// fields (or the caller's widths), moving the DC's break error on.
bool text_out(HDC hdc, int x, int y, const char* text, int count, const GRECT* opaque, bool clipped, int underline,
              const INT16* dx = nullptr) {
    Dc* dc = FindDc(hdc);
    // A null text is allowed with a count of 0, so a call can fill just the opaque rectangle.
    if (!dc || count < 0 || (!text && count > 0)) return false;
    Surface* s = DcSurface(dc);
    if (!s) return false;
    // Taken from the DC again instead of from the caller, so the widths here are the plain table
    // ones and Advances adds the character extra exactly once.
    FontMetrics fm = DcFont(hdc);
    std::vector<int> adv;
    INT16 err = 0;
    int w = Advances(fm, dc->s.text_mode, text, count, dx, adv, err);
    dc->s.text_mode.BreakErr = err;
    UINT16 a = dc->s.align;
    if (a & TA_UPDATECP) x = dc->s.cx, y = dc->s.cy;
    // TA_CENTER contains the TA_RIGHT bit and TA_BASELINE contains the TA_BOTTOM bit, so the full
    // mask has to be compared first; otherwise centred text would be taken for right-aligned.
    if ((a & TA_CENTER) == TA_CENTER) x -= w / 2;
    else if (a & TA_RIGHT) x -= w;
    if ((a & TA_BASELINE) == TA_BASELINE) y -= fm.ascent;
    else if (a & TA_BOTTOM) y -= fm.height;
    if (a & TA_UPDATECP) dc->s.cx = x + w;
    GRECT clip = DcClip(dc);
    // Narrows only the local clip, so the DC's own clip region needs no restoring. The fill and
    // the glyphs below both use it.
    if (clipped && opaque) {
        clip.left = std::max(clip.left, opaque->left);
        clip.top = std::max(clip.top, opaque->top);
        clip.right = std::min(clip.right, opaque->right);
        clip.bottom = std::min(clip.bottom, opaque->bottom);
    }
    DWORD bk = ToSurface(s, dc->s.bk);
    auto fill = [&](int l, int t, int r, int b) {
        for (int yy = std::max<int>(t, clip.top); yy < std::min<int>(b, clip.bottom); ++yy)
            for (int xx = std::max<int>(l, clip.left); xx < std::min<int>(r, clip.right); ++xx) {
                int sx = xx + dc->ox, sy = yy + dc->oy;
                if (sx >= 0 && sy >= 0 && sx < s->width && sy < s->height) s->put(sx, sy, bk);
            }
    };
    // A given rectangle is filled whatever the background mode, and takes the place of the fill
    // behind the text cell. Either fill has to come before the glyphs, or it would cover them.
    if (opaque) fill(opaque->left, opaque->top, opaque->right, opaque->bottom);
    else if (dc->s.bk_mode == OPAQUE) fill(x, y, x + w, y + fm.height);
    DrawGlyphs(dc, s, fm, x, y, text, count, adv, ToSurface(s, dc->s.text), clip, underline);
    return true;
}

struct Line {
    std::string text;    // what is drawn (prefixes removed)
    int underline = -1;  // index of the mnemonic character
};

// Splits text into lines as DrawText does: CR/LF breaks unless single-line,
// word breaks at the rectangle's width, tabs every 8 average widths.
std::vector<Line> layout(const FontMetrics& fm, const char* text, int count, UINT16 fmt, int width) {
    std::string src(text, static_cast<std::size_t>(count));
    std::vector<Line> out;
    Line cur;
    auto push_char = [&](char ch) { cur.text += ch; };
    std::vector<Line> raw;
    for (std::size_t i = 0; i < src.size(); ++i) {
        char ch = src[i];
        if (!(fmt & DT_SINGLELINE) && (ch == '\r' || ch == '\n')) {
            // A CR LF pair is one break, while a lone CR or LF is a break of its own.
            if (ch == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
            raw.push_back(cur);
            cur = Line{};
            continue;
        }
        // "&&" gives one ampersand. A single one is dropped and marks the character after it, so
        // "Save &As" underlines index 5. A later mark on the same line replaces an earlier one,
        // and an ampersand at the very end just vanishes.
        if (ch == '&' && !(fmt & DT_NOPREFIX)) {
            if (i + 1 < src.size() && src[i + 1] == '&') {
                push_char('&');
                ++i;
            } else if (i + 1 < src.size()) {
                cur.underline = static_cast<int>(cur.text.size());
            }
            continue;
        }
        if (ch == '\t' && (fmt & DT_EXPANDTABS)) {
            int tab = 8 * fm.avg_width;
            int wnow = TextWidth(fm, cur.text.data(), static_cast<int>(cur.text.size()));
            // With an average width of 6 the stops are 48 apart, so text 50 wide, or exactly 48,
            // moves on to 96. The gap is filled with whole spaces and can end a little past the
            // stop.
            int next = (wnow / tab + 1) * tab;
            while (TextWidth(fm, cur.text.data(), static_cast<int>(cur.text.size())) < next) push_char(' ');
            continue;
        }
        push_char(ch);
    }
    // What follows the last break is a line too, so empty text still gives one empty line.
    raw.push_back(cur);
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE)) return raw;
    for (Line& l : raw) {
        // Break before the word that would cross the right edge.
        std::size_t start = 0;
        while (true) {
            std::size_t end = l.text.size();
            int w = TextWidth(fm, l.text.data() + start, static_cast<int>(end - start));
            // The rest of the line fits, or is down to a single character, which is accepted
            // however narrow the rectangle is so that the loop ends.
            if (w <= width || end - start <= 1) {
                Line piece{l.text.substr(start), -1};
                if (l.underline >= static_cast<int>(start)) piece.underline = l.underline - static_cast<int>(start);
                out.push_back(piece);
                break;
            }
            std::size_t brk = std::string::npos;
            int acc = 0;
            for (std::size_t k = start; k < end; ++k) {
                acc += fm.widths[static_cast<unsigned char>(l.text[k])];
                // Remembers the last space whose preceding text fits; the space itself may hang
                // over the edge. With widths of 6 and a space of 3, "ab cd" in 12 reaches 15 at
                // the space, but 15 - 3 = 12 fits, so it breaks there. This test must come before
                // the overflow test below.
                if (l.text[k] == ' ' && acc - fm.widths[static_cast<unsigned char>(' ')] <= width) brk = k;
                if (acc > width) break;
            }
            std::size_t cut = brk;
            if (cut == std::string::npos || cut <= start) {
                // A word longer than the line: break inside it.
                acc = 0;
                cut = start;
                while (cut < end && acc + fm.widths[static_cast<unsigned char>(l.text[cut])] <= width) acc += fm.widths[static_cast<unsigned char>(l.text[cut++])];
                // Takes at least one character even if it is too wide, so start moves on each time
                // round.
                if (cut == start) cut = start + 1;
                Line piece{l.text.substr(start, cut - start), -1};
                if (l.underline >= static_cast<int>(start) && l.underline < static_cast<int>(cut)) piece.underline = l.underline - static_cast<int>(start);
                out.push_back(piece);
                start = cut;
                continue;
            }
            Line piece{l.text.substr(start, cut - start), -1};
            // The underline index counts from the start of the unbroken line, so it is rebased to
            // the piece that holds the character; the other pieces keep -1.
            if (l.underline >= static_cast<int>(start) && l.underline < static_cast<int>(cut)) piece.underline = l.underline - static_cast<int>(start);
            out.push_back(piece);
            // Skips the space at the break, which is drawn on neither line.
            start = cut + 1;
        }
    }
    return out;
}

}  // namespace

BOOL16 gdi::screen::api::ExtTextOut(HDC hdc, INT16 x, INT16 y, WORD options, const GRECT* rect, LPCSTR text, INT16 count,
                  const INT16* dx) {
    // Without ETO_OPAQUE the rectangle is not passed on for filling; it can still clip.
    const GRECT* opaque = (options & ETO_OPAQUE) ? rect : nullptr;
    bool clipped = (options & ETO_CLIPPED) && rect;
    if (clipped && !opaque) {
        // Clipped without opaque: clip through a rectangle that is not filled.
        Dc* dc = FindDc(hdc);
        if (!dc) return FALSE;
        // text_out reads its clip from the DC, so the narrowed rectangle is put there for this one
        // call and the old state is put back whether or not the drawing worked.
        GRECT save = dc->s.clip;
        bool had = dc->s.has_clip;
        GRECT c = DcClip(dc);
        dc->s.clip = GRECT{std::max(c.left, rect->left), std::max(c.top, rect->top), std::min(c.right, rect->right),
                           std::min(c.bottom, rect->bottom)};
        dc->s.has_clip = true;
        bool ok = text_out(hdc, x, y, text, static_cast<INT16>(count), nullptr, false, -1, dx);
        dc->s.clip = save;
        dc->s.has_clip = had;
        return ok ? TRUE : FALSE;
    }
    return text_out(hdc, x, y, text, static_cast<INT16>(count), opaque, clipped, -1, dx) ? TRUE : FALSE;
}

// Splits the text with layout, then either measures it for DT_CALCRECT or draws it line by line
// through text_out. Returns the height of all the lines, or 0 for a missing DC, text or rectangle.
INT16 DrawText(HDC hdc, LPCSTR text, INT16 count, GRECT* rect, UINT16 fmt) {
    Dc* dc = FindDc(hdc);
    if (!dc || !text || !rect) return 0;
    if (count < 0) count = static_cast<INT16>(std::strlen(text));
    // Lines are measured as they are drawn: each character with the DC's
    // character extra.
    FontMetrics fm = DcFont(hdc);
    // Changes only this local copy, so that layout and TextWidth include the extra. text_out
    // fetches the metrics anew and does not add it twice.
    for (int& cw : fm.widths) cw += dc->s.text_mode.CharacterExtra;
    int width = rect->right - rect->left;
    std::vector<Line> lines = layout(fm, text, count, fmt, width);
    int lh = fm.height;
    int total = lh * static_cast<int>(lines.size());
    // Sizes the rectangle without drawing: the left and top edges stay, the right edge follows the
    // widest line and the bottom the line count. Word breaks have already used the width that was
    // passed in.
    if (fmt & DT_CALCRECT) {
        int w = 0;
        for (auto& l : lines) w = std::max(w, TextWidth(fm, l.text.data(), static_cast<int>(l.text.size())));
        rect->right = static_cast<INT16>(rect->left + w);
        rect->bottom = static_cast<INT16>(rect->top + total);
        return static_cast<INT16>(total);
    }
    int y = rect->top;
    // Vertical placement applies to single-line text only. In a rectangle 20 high, a line of 13
    // centred starts (20 - 13) / 2 = 3 down.
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lh) / 2;
        else if (fmt & DT_BOTTOM) y = rect->bottom - lh;
    }
    // IntersectClipRect changes the DC's clip, so both clip fields are saved here and put back
    // after the last line.
    GRECT save = dc->s.clip;
    bool had = dc->s.has_clip;
    if (!(fmt & DT_NOCLIP)) IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    for (auto& l : lines) {
        int w = TextWidth(fm, l.text.data(), static_cast<int>(l.text.size()));
        int x = rect->left;
        if (fmt & DT_CENTER) x = rect->left + (width - w) / 2;
        else if (fmt & DT_RIGHT) x = rect->right - w;
        UINT16 align = dc->s.align;
        // x and y are already the top left corner of the line. Alignment 0 makes text_out take
        // them as they are and leave the current position alone.
        dc->s.align = 0;
        text_out(hdc, x, y, l.text.data(), static_cast<int>(l.text.size()), nullptr, false, l.underline);
        dc->s.align = align;
        y += lh;
    }
    dc->s.clip = save;
    dc->s.has_clip = had;
    return static_cast<INT16>(total);
}

DWORD gdi::screen::api::GetTextExtent(HDC hdc, LPCSTR text, INT16 count) {
    Dc* dc = FindDc(hdc);
    if (!dc || !text || count < 0) return 0;
    FontMetrics fm = DcFont(hdc);
    std::vector<int> adv;
    INT16 err = 0;  // a measure leaves the DC's break error alone
    const int w = Advances(fm, dc->s.text_mode, text, count, nullptr, adv, err);
    // The width goes in the low word and the height in the high word: 50 by 16 gives 00100032h.
    return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(fm.height));
}

BOOL16 gdi::screen::api::GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    if (!FindDc(hdc) || !tm) return FALSE;
    FontMetrics fm = DcFont(hdc);
    *tm = TEXTMETRIC{};
    if (fm.engine) {
        tm->tmHeight = static_cast<INT16>(fm.height);
        tm->tmAscent = static_cast<INT16>(fm.ascent);
        tm->tmDescent = static_cast<INT16>(fm.height - fm.ascent);
        tm->tmInternalLeading = static_cast<INT16>(fm.internal_leading);
        tm->tmExternalLeading = static_cast<INT16>(fm.external_leading);
        tm->tmAveCharWidth = static_cast<INT16>(fm.avg_width);
        tm->tmMaxCharWidth = static_cast<INT16>(fm.max_width);
        tm->tmWeight = static_cast<INT16>(fm.weight);
        tm->tmFirstChar = fm.first_char;
        tm->tmLastChar = fm.last_char;
        tm->tmDefaultChar = fm.default_char;
        tm->tmBreakChar = fm.break_char;
        tm->tmPitchAndFamily = static_cast<BYTE>(fm.pitch_and_family | 0x04);  // TMPF_TRUETYPE
        tm->tmCharSet = fm.charset;
        tm->tmDigitizedAspectX = 96;
        tm->tmDigitizedAspectY = 96;
        return TRUE;
    }
    tm->tmHeight = static_cast<INT16>(fm.height);
    tm->tmAscent = static_cast<INT16>(fm.ascent);
    tm->tmDescent = static_cast<INT16>(fm.height - fm.ascent);
    // The leading is the cell less the em worked out as in MetricsOf: a cell of 13 gives 13 - 11 =
    // 2.
    tm->tmInternalLeading = static_cast<INT16>(fm.face == "System" ? 3 : fm.height - (fm.height * 10 + 6) / 12);
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = static_cast<INT16>(fm.avg_width);
    tm->tmMaxCharWidth = static_cast<INT16>(fm.max_width);
    tm->tmWeight = static_cast<INT16>(fm.weight);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x80;
    tm->tmBreakChar = 0x20;
    // Bit 0 set means variable pitch, as the platform has it.
    tm->tmPitchAndFamily = static_cast<BYTE>((fm.fixed ? 0 : 1) | (fm.face == "Tms Rmn" ? FF_ROMAN : fm.fixed ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    return TRUE;
}

// Hands the DC's LOGFONT to the engine, which supplies the table bytes. As in DcFont, a DC without
// a usable font counts as having the system font, while an unknown DC gives GDI_ERROR.
DWORD gdi::screen::api::GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD count) {
    Dc* dc = FindDc(hdc);
    if (!dc) return GDI_ERROR;
    Obj* f = FindObj(dc->s.font);
    LOGFONT lf{};
    if (f && f->kind == Kind::font) lf = f->font;
    else std::strcpy(lf.lfFaceName, "System");
    return engine::font_data(lf, table, offset, buffer, count);
}

BOOL16 gdi::screen::api::GetCharWidth(HDC hdc, WORD first, WORD last, INT16* widths) {
    // Both ends are included, so the caller's array needs last - first + 1 entries. The limit of
    // FFh keeps the index inside the 256 widths.
    if (!FindDc(hdc) || !widths || last < first || last > 0xFF) return FALSE;
    FontMetrics fm = DcFont(hdc);
    for (WORD c = first; c <= last; ++c) widths[c - first] = static_cast<INT16>(fm.widths[c]);
    return TRUE;
}

// Copies the name the metrics carry, not the one asked for, so "MS Sans Serif" reports "Helv".
// size includes the terminator and the result does not: with a size of 3, "Helv" is cut to "He"
// and 2 is returned.
INT16 gdi::screen::api::GetTextFace(HDC hdc, INT16 size, LPSTR face) {
    if (!FindDc(hdc) || !face || size <= 0) return 0;
    FontMetrics fm = DcFont(hdc);
    std::size_t n = std::min<std::size_t>(fm.face.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(face, fm.face.data(), n);
    face[n] = 0;
    return static_cast<INT16>(n);
}

}  // namespace win
