/*
 * Realizes LOGFONTs as sized FreeType fonts and answers queries for widths, glyph bitmaps and font
 * file bytes. Realizing matches a face, loads its file once, works out pixel sizes and metrics,
 * and stores an instance under a fresh id written into the caller's header. Width and glyph calls
 * read that id back, find the instance, activate its size and load the glyph. One engine object
 * holds the library, files, instances and current resolution. Instances of one file share a face,
 * which has one active size and one glyph slot, so a result must be copied out before the next
 * glyph is loaded.
 */
#include "platform/gdi/engine.h"

#include "platform/gdi/font_files.h"
#include "platform/gdi/font_slant.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/reset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include <strings.h>

namespace win {
namespace {

// A face file loaded once per tree file.
struct FaceFile {
    // FreeType reads a memory face straight from this buffer, so it must stay unchanged until the
    // face is closed.
    std::vector<BYTE> bytes;
    FT_Face face = nullptr;
};

// One realized font. It has no destructor: the entry in the engine's table owns the FT_Size, and
// whoever removes the entry must release it first.
struct Instance {
    // Key into the engine's files; the face is looked up through it on each use.
    std::filesystem::path host;
    FT_Size size = nullptr;
    // Vertical and horizontal pixels per em; they differ only when the LOGFONT asks for a width.
    int ppem = 0, xppem = 0;
    bool symbol = false;
    bool slant = false;  // italic asked of an upright face: glyphs sheared
    FONTINFO info{};
};

struct Engine {
    FT_Library lib = nullptr;
    std::map<std::filesystem::path, std::unique_ptr<FaceFile>> files;
    std::map<DWORD, Instance> instances;
    // Ids start at 1, so the 0 that id_of returns for a foreign header finds no instance.
    DWORD next_id = 1;
    int resolution = 96;
    ~Engine() { clear(); }
    // Releases from the inside out: sizes belong to faces and faces to the library, and the file
    // bytes go only after their face is closed. It leaves the engine as new, so a second call,
    // such as the destructor's, finds nothing to release. Numbering restarts at 1, so headers
    // realized earlier must not be used afterwards.
    void clear() {
        for (auto& [id, inst] : instances)
            if (inst.size) FT_Done_Size(inst.size);
        instances.clear();
        for (auto& [p, f] : files)
            if (f->face) FT_Done_Face(f->face);
        files.clear();
        if (lib) FT_Done_FreeType(lib);
        lib = nullptr;
        next_id = 1;
        resolution = 96;
    }
};
Engine& eng() {
    static Engine e;
    return e;
}
void reset() { eng().clear(); }
ResetRegistration reset_registration(&reset);

// Returns the loaded file of a face, starting FreeType on first use. A file that cannot be read or
// opened is not recorded, so the next request tries it again. The returned pointer stays valid
// until the engine is cleared, because the map holds the object through a unique_ptr.
FaceFile* load(const fonts::Face& face) {
    Engine& e = eng();
    if (!e.lib && FT_Init_FreeType(&e.lib) != 0) {
        e.lib = nullptr;
        return nullptr;
    }
    auto it = e.files.find(face.host);
    if (it != e.files.end()) return it->second.get();
    auto f = std::make_unique<FaceFile>();
    f->bytes = fonts::read_face_file(face);
    if (f->bytes.empty() || FT_New_Memory_Face(e.lib, f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0,
                                               &f->face) != 0) {
        return nullptr;
    }
    // glyph_index relies on this choice: it looks symbol bytes up at F000h and above, and the
    // others by Unicode value.
    FT_Select_Charmap(f->face, face.symbol ? FT_ENCODING_MS_SYMBOL : FT_ENCODING_UNICODE);
    return e.files.emplace(face.host, std::move(f)).first->second.get();
}

FaceFile* file_of(const Instance& inst) {
    auto it = eng().files.find(inst.host);
    return it == eng().files.end() ? nullptr : it->second.get();
}

// Takes the instance id out of a header, or 0 for null or a wrong signature. It copies the fields
// with memcpy because the caller's block need not be aligned.
DWORD id_of(const void* font) {
    if (!font) return 0;
    DWORD sig = 0, id = 0;
    std::memcpy(&sig, static_cast<const BYTE*>(font) + 52, 4);
    std::memcpy(&id, static_cast<const BYTE*>(font) + 56, 4);
    return sig == kEngineSignature ? id : 0;
}

Instance* instance_of(const void* font) {
    auto it = eng().instances.find(id_of(font));
    return it == eng().instances.end() ? nullptr : &it->second;
}

// Rounds to nearest, halves away from zero: 7/2 gives 4 and -7/2 gives -4. The divisor is expected
// to be positive; 0 gives 0.
int round_div(long long num, long long den) {
    if (den == 0) return 0;
    return static_cast<int>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}
// Rounds towards positive infinity: 7/2 gives 4 and -7/2 gives -3. Used for ascent, descent and
// maximum width, so that a partly covered pixel counts as a whole one.
int ceil_div(long long num, long long den) {
    if (den == 0) return 0;
    return static_cast<int>(num >= 0 ? (num + den - 1) / den : -((-num) / den));
}

// The glyph of a byte: ANSI through Windows-1252 to Unicode (undefined bytes
// kept as their code, B7h the bullet operator, 7Fh the missing glyph);
// symbol faces through their (3,0) map at F000h + byte.
FT_UInt glyph_index(FT_Face face, bool symbol, WORD code) {
    if (symbol) {
        FT_UInt g = FT_Get_Char_Index(face, 0xF000u + (code & 0xFF));
        return g;
    }
    const BYTE c = static_cast<BYTE>(code);
    if (c == 0x7F) return 0;
    static constexpr WORD k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};
    FT_ULong u = c;
    if (c >= 0x80 && c < 0xA0) u = k80[c - 0x80];
    else if (c == 0xB7) u = 0x2219;
    return FT_Get_Char_Index(face, u);
}

// Makes this instance's size the current one on its face. Another instance of the same file may
// have been used last, and glyphs load at whatever size is active.
bool activate(Instance& inst) {
    return inst.size && FT_Activate_Size(inst.size) == 0;
}

// Realizes a LOGFONT; the instance, or nullptr.
bool fill_info(const LOGFONT& lf, const fonts::Match& m, FaceFile& ff, Instance& inst) {
    FT_Face face = ff.face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const long upm = face->units_per_EM;
    if (upm <= 0 || !hhea) return false;
    const long win_a = os2 ? os2->usWinAscent : hhea->Ascender;
    // The hhea descender is normally negative, while the OS/2 one counts downwards as positive,
    // hence the sign change.
    const long win_d = os2 ? os2->usWinDescent : -hhea->Descender;
    const long xavg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upm / 2;
    const int res = eng().resolution;
    int ppem;
    // A negative height is the em size itself, a positive one is the whole cell, and 0 means 12
    // points (16 pixels at 96 dpi). For a cell of 20 with 2048 units per em and an ascent plus
    // descent of 1854 + 434, the em is 40960 / 2288, rounded to 18.
    if (lf.lfHeight < 0) ppem = -lf.lfHeight;
    else if (lf.lfHeight > 0) ppem = round_div(static_cast<long long>(lf.lfHeight) * upm, std::max(1L, win_a + win_d));
    else ppem = round_div(12LL * res, 72);
    ppem = std::clamp(ppem, 1, 16384);
    int xppem = ppem;
    if (lf.lfWidth != 0) {
        // avg = xAvgCharWidth x ppem / upm: x ppem = ppem x lfWidth / avg.
        xppem = round_div(static_cast<long long>(std::abs(lf.lfWidth)) * upm, xavg);
        xppem = std::clamp(xppem, 1, 16384);
    }
    inst.ppem = ppem;
    inst.xppem = xppem;
    inst.symbol = m.face->symbol;
    inst.slant = lf.lfItalic != 0 && !m.face->italic;

    FONTINFO& f = inst.info;
    f = FONTINFO{};
    // Each part is rounded up on its own, so the cell can exceed the height asked for: at 18
    // pixels per em, 1854 and 434 of 2048 units become 17 and 4, a cell of 21 with 3 of internal
    // leading.
    const int ascent = ceil_div(win_a * ppem, upm);
    const int descent = ceil_div(win_d * ppem, upm);
    f.dfType = 0;
    f.dfVertRes = f.dfHorizRes = static_cast<WORD>(res);
    f.dfPoints = static_cast<WORD>(round_div(ppem * 72LL, res));
    f.dfAscent = static_cast<WORD>(ascent);
    f.dfPixHeight = static_cast<WORD>(ascent + descent);
    f.dfInternalLeading = static_cast<WORD>(std::max(0, ascent + descent - ppem));
    // The line gap shrinks by whatever the ascent plus descent used here has over hhea's own,
    // since that space is already inside the cell; a negative rest becomes 0.
    const long gap = hhea->Line_Gap - (win_a + win_d - hhea->Ascender + hhea->Descender);
    f.dfExternalLeading = static_cast<WORD>(std::max(0, round_div(gap * ppem, upm)));
    f.dfAvgWidth = static_cast<WORD>(round_div(xavg * xppem, upm));
    f.dfMaxWidth = static_cast<WORD>(ceil_div(static_cast<long long>(hhea->advance_Width_Max) * xppem, upm));
    // 0 marks a proportional font.
    f.dfPixWidth = m.face->fixed_pitch ? f.dfAvgWidth : 0;
    f.dfWeight = static_cast<WORD>(m.face->weight);
    // The font is italic whether the face is or the engine slants it.
    f.dfItalic = m.face->italic || inst.slant ? 1 : 0;
    f.dfUnderline = lf.lfUnderline ? 1 : 0;
    f.dfStrikeOut = lf.lfStrikeOut ? 1 : 0;
    f.dfCharSet = m.face->charset;
    f.dfPitchAndFamily = m.face->pitch_and_family;
    if (m.face->symbol) {
        f.dfFirstChar = static_cast<BYTE>(m.face->first_char & 0xFF);
        f.dfDefaultChar = 0;
    } else {
        f.dfFirstChar = 32;
        // The default and break characters are stored relative to dfFirstChar: 96 here stands for
        // character 128, and the break character 0 for the space at 32.
        f.dfDefaultChar = static_cast<BYTE>(128 - 32);
    }
    f.dfLastChar = 255;
    f.dfBreakChar = 0;
    // Offset of the face name, which ENGINEREALIZEFONT writes at byte 60 of the header.
    f.dfFace = MAKELONG(60, 0);
    return true;
}

// Hinted advance in whole pixels. FreeType counts in 64ths, so adding 32 before the shift rounds
// to nearest: 672 (10.5 pixels) gives 11. A glyph that cannot be loaded counts as 0 wide.
int advance_of(Instance& inst, WORD code) {
    FaceFile* ff = file_of(inst);
    if (!ff || !activate(inst)) return 0;
    const FT_UInt g = glyph_index(ff->face, inst.symbol, code);
    if (FT_Load_Glyph(ff->face, g, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>((ff->face->glyph->advance.x + 32) >> 6);
}

// Loads and renders a glyph in mono, hinted, sheared first when the instance
// slants its face (from the outline: an embedded bitmap cannot be slanted).
// An outline without points is an empty glyph (FreeType would still hand out
// a blank 1 x 1 bitmap).
FT_GlyphSlot render(Instance& inst, WORD code, bool& empty) {
    FaceFile* ff = file_of(inst);
    if (!ff || !activate(inst)) return nullptr;
    const FT_UInt g = glyph_index(ff->face, inst.symbol, code);
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | (inst.slant ? FT_LOAD_NO_BITMAP : 0);
    if (FT_Load_Glyph(ff->face, g, flags) != 0) return nullptr;
    FT_GlyphSlot slot = ff->face->glyph;
    if (inst.slant) fonts::slant_glyph(slot);
    empty = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
    if (!empty && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return nullptr;
    // A bitmap in any other pixel format counts as empty too, because the callers copy rows as
    // 1-bit data.
    empty = empty || slot->bitmap.width == 0 || slot->bitmap.rows == 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO;
    return slot;
}

}  // namespace

DWORD ENGINEREALIZEFONT(const LOGFONT* lpLogFont, TEXTXFORM* lpXform, void* lpFont) {
    // Tested first, so the size can be asked for without a LOGFONT.
    if (!lpFont) return kEngineFontSize;
    if (!lpLogFont) return 0;
    const fonts::Match m = fonts::match_truetype(*lpLogFont);
    if (!m.face) return 0;
    FaceFile* ff = load(*m.face);
    if (!ff) return 0;
    Instance inst;
    inst.host = m.face->host;
    if (!fill_info(*lpLogFont, m, *ff, inst)) return 0;
    if (FT_New_Size(ff->face, &inst.size) != 0) return 0;
    // FT_Set_Pixel_Sizes changes the face's active size, so the new one must be activated first;
    // otherwise another instance would be resized.
    FT_Activate_Size(inst.size);
    if (FT_Set_Pixel_Sizes(ff->face, static_cast<FT_UInt>(inst.xppem), static_cast<FT_UInt>(inst.ppem)) != 0) {
        FT_Done_Size(inst.size);
        return 0;
    }
    Engine& e = eng();
    const DWORD id = e.next_id++;
    auto* out = static_cast<BYTE*>(lpFont);
    std::memset(out, 0, kEngineFontSize);
    std::memcpy(out, &inst.info, sizeof inst.info);
    std::memcpy(out + 52, &kEngineSignature, 4);
    std::memcpy(out + 56, &id, 4);
    // At most 32 bytes go in at offset 60 of the zeroed 96, so the name always ends in a zero.
    const std::size_t n = std::min<std::size_t>(m.face_name.size(), 32);
    std::memcpy(out + 60, m.face_name.data(), n);
    if (lpXform) {
        TEXTXFORM& x = *lpXform;
        x = TEXTXFORM{};
        x.txfHeight = static_cast<INT16>(inst.info.dfPixHeight);
        x.txfWidth = static_cast<INT16>(inst.info.dfAvgWidth);
        x.txfEscapement = lpLogFont->lfEscapement;
        x.txfOrientation = lpLogFont->lfOrientation;
        // The weight asked for, whereas dfWeight in the header is the face's own.
        x.txfWeight = lpLogFont->lfWeight ? lpLogFont->lfWeight : 400;
        x.txfItalic = lpLogFont->lfItalic ? 1 : 0;
        x.txfUnderline = lpLogFont->lfUnderline ? 1 : 0;
        x.txfStrikeOut = lpLogFont->lfStrikeOut ? 1 : 0;
        x.txfOutPrecision = 3;
        x.txfOverhang = 0;
    }
    e.instances.emplace(id, std::move(inst));
    return kEngineFontSize;
}

// Releases the instance but keeps its file loaded for other fonts. Deleting the same header twice
// returns 0 the second time.
INT16 ENGINEDELETEFONT(void* lpFont) {
    auto it = eng().instances.find(id_of(lpFont));
    if (it == eng().instances.end()) return 0;
    if (it->second.size) FT_Done_Size(it->second.size);
    eng().instances.erase(it);
    return 1;
}

INT16 ENGINESETFONTCONTEXT(void* lpFont, INT16 /*flags*/) {
    Instance* inst = instance_of(lpFont);
    return inst && activate(*inst) ? 1 : 0;
}

INT16 ENGINEGETCHARWIDTH(void* lpFont, WORD first, WORD last, INT16* lpWidths) {
    Instance* inst = instance_of(lpFont);
    if (!inst || !lpWidths || last < first) return 0;
    for (WORD c = first;; ++c) {
        lpWidths[c - first] = static_cast<INT16>(advance_of(*inst, c));
        // Leaving from inside the loop lets `last` be FFFFh without the counter wrapping round.
        // The buffer needs last - first + 1 entries.
        if (c == last) break;
    }
    return 1;
}

INT16 ENGINEGETCHARWIDTHSTR(void* lpFont, LPCSTR lpString, INT16 count, INT16* lpWidths) {
    Instance* inst = instance_of(lpFont);
    if (!inst || !lpWidths || (!lpString && count > 0) || count < 0) return 0;
    for (INT16 i = 0; i < count; ++i)
        lpWidths[i] = static_cast<INT16>(advance_of(*inst, static_cast<BYTE>(lpString[i])));
    return 1;
}

DWORD ENGINEGETGLYPHBMP(HDC /*hdc*/, void* lpFont, WORD code, WORD format, void* lpBuffer, DWORD size,
                        GLYPHBMPMETRICS* lpMetrics) {
    Instance* inst = instance_of(lpFont);
    if (!inst || format != 1) return GDI_ERROR;
    bool empty = false;
    const FT_GlyphSlot slot = render(*inst, code, empty);
    if (!slot) return GDI_ERROR;
    const FT_Bitmap& bm = slot->bitmap;
    GLYPHBMPMETRICS m{};
    // The metrics are 16.16 fixed point, so whole pixels are multiplied by 65536.
    m.gbmOriginX = slot->bitmap_left * 65536;
    m.gbmOriginY = slot->bitmap_top * 65536;
    if (empty) {
        if (lpMetrics) *lpMetrics = m;
        return 0;
    }
    m.gbmWidth = static_cast<INT32>(bm.width) * 65536;
    m.gbmHeight = static_cast<INT32>(bm.rows) * 65536;
    // A glyph 33 pixels wide takes 8 bytes per row here but only 5 of data; the copy loop clears
    // the row first so that the other 3 are zero.
    const DWORD stride = ((bm.width + 31) / 32) * 4;
    const DWORD need = stride * bm.rows;
    if (!lpBuffer) {
        if (lpMetrics) *lpMetrics = m;
        return need;
    }
    if (size < need) return GDI_ERROR;
    auto* out = static_cast<BYTE*>(lpBuffer);
    const DWORD row_bytes = (bm.width + 7) / 8;
    for (unsigned y = 0; y < bm.rows; ++y) {
        BYTE* dst = out + y * stride;
        std::memset(dst, 0, stride);
        // A negative pitch means the rows are stored bottom first, so the top row is read from the
        // end of the buffer.
        const BYTE* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                                        : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - y) * -bm.pitch;
        std::memcpy(dst, src, row_bytes);
    }
    if (lpMetrics) *lpMetrics = m;
    return need;
}

INT16 ENGINEENUMERATEFONT(LPCSTR lpFaceName, EnumFontsCallback callback, void* lpClientData) {
    if (!callback) return 0;
    const fonts::Registry& reg = fonts::registry();
    // The requests: a name (and the styles of it), or each family and alias once.
    std::vector<std::pair<std::string, const fonts::Face*>> items;
    // Queues the TrueType faces of a family, ignoring case, under the name to report; without
    // `every_style` it stops at the first.
    auto add_family = [&](const std::string& reported, const std::string& family, bool every_style) {
        for (const fonts::Face& f : reg.faces) {
            if (f.kind != fonts::FaceKind::TrueType || strcasecmp(f.family.c_str(), family.c_str()) != 0) continue;
            items.push_back({reported, &f});
            if (!every_style) return;
        }
    };
    if (lpFaceName && *lpFaceName) {
        std::string asked(lpFaceName, strnlen(lpFaceName, 32));
        bool found = false;
        for (const fonts::Face& f : reg.faces)
            found = found || (f.kind == fonts::FaceKind::TrueType && strcasecmp(f.family.c_str(), asked.c_str()) == 0);
        // A real family takes precedence over an alias of the same name. The family is reported in
        // the caller's spelling, the alias in the registry's.
        if (found) add_family(asked, asked, true);
        else
            for (const fonts::Alias& a : reg.aliases)
                if (strcasecmp(a.alias.c_str(), asked.c_str()) == 0) {
                    add_family(a.alias, a.face, true);
                    break;
                }
    } else {
        std::vector<std::string> seen;
        for (const fonts::Face& f : reg.faces) {
            if (f.kind != fonts::FaceKind::TrueType) continue;
            bool dup = false;
            for (const auto& s : seen) dup = dup || strcasecmp(s.c_str(), f.family.c_str()) == 0;
            if (dup) continue;
            seen.push_back(f.family);
            add_family(f.family, f.family, false);
        }
        for (const fonts::Alias& a : reg.aliases) add_family(a.alias, a.face, false);
    }
    INT16 result = 1;
    for (const auto& [name, face] : items) {
        LOGFONT lf{};
        lf.lfHeight = -32;
        lf.lfWeight = static_cast<INT16>(face->weight);
        lf.lfItalic = face->italic ? 1 : 0;
        lf.lfCharSet = face->charset;
        lf.lfOutPrecision = 3;
        lf.lfPitchAndFamily = face->pitch_and_family;
        // Realizes by the family name, since the reported name may be an alias; that one is put in
        // only for the callback.
        std::strncpy(lf.lfFaceName, face->family.c_str(), 31);
        BYTE font[kEngineFontSize];
        if (!ENGINEREALIZEFONT(&lf, nullptr, font)) continue;
        FONTINFO fi;
        std::memcpy(&fi, font, sizeof fi);
        // Deleted before the callback, so a callback that stops the enumeration leaves no instance
        // behind.
        ENGINEDELETEFONT(font);
        TEXTMETRIC tm = fontfile::text_metrics(fi);
        tm.tmPitchAndFamily = static_cast<BYTE>(fi.dfPitchAndFamily | 0x04);  // TMPF_TRUETYPE
        LOGFONT out = lf;
        out.lfHeight = tm.tmHeight;
        out.lfWidth = tm.tmAveCharWidth;
        std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
        std::strncpy(out.lfFaceName, name.c_str(), 31);
        result = callback(&out, &tm, TRUETYPE_FONTTYPE, lpClientData);
        if (result == 0) return 0;
    }
    return result;
}

namespace engine {

int resolution() { return eng().resolution; }
// Saves the old value before replacing it, so nested scopes unwind in order. Fonts already
// realized keep their sizes, as the resolution is read only in fill_info.
ResolutionScope::ResolutionScope(int dpi) : saved(eng().resolution) { eng().resolution = dpi > 0 ? dpi : 96; }
ResolutionScope::~ResolutionScope() { eng().resolution = saved; }

// Works from the LOGFONT alone and creates no instance. A count of 0 or a null buffer returns the
// bytes left after the offset; otherwise the copy is cut to what is left, so 100 bytes asked at
// offset 40 of 54 yield 14.
DWORD font_data(const LOGFONT& lf, DWORD tag, DWORD offset, void* buffer, DWORD count) {
    const fonts::Match m = fonts::match_truetype(lf);
    if (!m.face) return GDI_ERROR;
    FaceFile* ff = load(*m.face);
    if (!ff) return GDI_ERROR;
    DWORD size = 0;
    const BYTE* base = nullptr;
    std::vector<BYTE> table;
    if (tag == 0) {
        base = ff->bytes.data();
        size = static_cast<DWORD>(ff->bytes.size());
    } else {
        // The tag's first character is in its low byte; FreeType packs it high.
        const FT_ULong ft_tag = ((tag & 0xFF) << 24) | ((tag & 0xFF00) << 8) | ((tag >> 8) & 0xFF00) | (tag >> 24);
        FT_ULong length = 0;
        // With a length of 0 and no buffer FreeType only reports the table's size; the second call
        // reads it.
        if (FT_Load_Sfnt_Table(ff->face, ft_tag, 0, nullptr, &length) != 0) return GDI_ERROR;
        table.resize(length);
        if (length && FT_Load_Sfnt_Table(ff->face, ft_tag, 0, table.data(), &length) != 0) return GDI_ERROR;
        base = table.data();
        size = static_cast<DWORD>(length);
    }
    if (offset > size) return GDI_ERROR;
    const DWORD left = size - offset;
    if (count == 0 || !buffer) return left;
    const DWORD n = std::min(count, left);
    std::memcpy(buffer, base + offset, n);
    return n;
}

bool slanted(const void* font) {
    const Instance* inst = instance_of(font);
    return inst && inst->slant;
}

bool glyph(const void* font, WORD code, Glyph& out) {
    Instance* inst = instance_of(font);
    if (!inst) return false;
    out = Glyph{};
    bool empty = false;
    const FT_GlyphSlot slot = render(*inst, code, empty);
    if (!slot) return false;
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    const FT_Bitmap& bm = slot->bitmap;
    // An empty glyph still succeeds with its advance filled in, so a space moves the pen.
    if (empty) return true;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    // Rows are packed to whole bytes, without the 4-byte padding of ENGINEGETGLYPHBMP: 33 pixels
    // take 5 bytes.
    const std::size_t rb = (bm.width + 7) / 8;
    out.bits.resize(rb * bm.rows);
    for (unsigned y = 0; y < bm.rows; ++y) {
        const BYTE* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                                        : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - y) * -bm.pitch;
        std::memcpy(out.bits.data() + y * rb, src, rb);
    }
    return true;
}

}  // namespace engine
}  // namespace win
