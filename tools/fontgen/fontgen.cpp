// fontgen OUTDIR: writes the driver's resident font data from the free fonts
// the printer draws its resident fonts with, so the widths the driver reports
// are the widths the page shows:
//   fontgen.rc   the resident rows (strings 800-891) and the PFM resources
//   pfm_<id>.bin one printer font metrics file per resident font (ids 1-72)
// A missing font file fails the run: the data is never made up.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/reader/printer_fonts.h"

namespace {

using kit::printer_fonts::ResidentFont;
using kit::printer_fonts::Spacing;

// Every failure ends the run here with status 1, so callers need no fallback after it: MakePfm
// goes on to use the face and its tables as present. Files written before the failure stay in
// OUTDIR.
[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "fontgen: %s\n", why.c_str());
    std::exit(1);
}

// Windows-1252 0x80-0x9F; 0 where the code page defines no character.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
    0x0178};

// Outside 80h-9Fh the code is its own Unicode value; inside, the table decides, so 99h gives 2122h
// and 81h gives 0. MakePfm reads that 0 as "no character", and gives such a code no width.
std::uint32_t Cp1252(int code) {
    if (code >= 0x80 && code <= 0x9F) return kCp1252High[code - 0x80];
    return static_cast<std::uint32_t>(code);
}

// Grows a little-endian binary image. An offset known only later is first written as 0, then
// overwritten through at16 or at32, which change bytes already there and never extend the buffer.
// Values keep their low bits, so a negative one is stored in two's complement: u16(-3) appends FD
// FF.
struct Out {
    std::string bytes;
    void u8(int v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void u16(int v) { u8(v), u8(v >> 8); }
    void u32(std::uint32_t v) { u16(static_cast<int>(v & 0xFFFF)), u16(static_cast<int>(v >> 16)); }
    void at16(std::size_t off, int v) {
        bytes[off] = static_cast<char>(v & 0xFF);
        bytes[off + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    void at32(std::size_t off, std::uint32_t v) {
        at16(off, static_cast<int>(v & 0xFFFF));
        at16(off + 2, static_cast<int>(v >> 16));
    }
    void text(const std::string& s) { bytes += s, u8(0); }
};

int SymbolSetKind(std::string_view set) {
    if (set == "19U") return 20;
    if (set == "0O") return 16;
    if (set == "1O") return 19;
    if (set == "0N") return 18;
    return 17;
}

// Gives the Windows family nibble alone; MakePfm adds the pitch bit for proportional rows. Fixed
// spacing is tested first, so a fixed-pitch row is FF_MODERN (30h) whatever its typeface number.
int Family(const ResidentFont& r) {
    if (r.spacing == Spacing::Fixed) return 0x30;
    if (r.id == 21 || r.id == 35 || r.id == 36) return 0x40;
    if (r.id == 61 || r.id == 62) return 0x50;
    switch (r.typeface) {
    case 4143: case 4148: case 4362: case 4197: case 4297: case 16602: case 134: return 0x20;
    default: return 0x10;
    }
}

std::string SizePart(const ResidentFont& r) {
    // A height of 850 and a pitch of 1666 give "08.50v16.66h0P". The scalable forms keep #PITCH or
    // #HEIGHT as literal text. Each form ends in a capital P, since the capital letter is what
    // ends a PCL sequence begun by Template.
    if (r.fixed_height_x100 != 0) {
        char s[32];
        std::snprintf(s, sizeof s, "%02d.%02dv%02d.%02dh0P", r.fixed_height_x100 / 100, r.fixed_height_x100 % 100,
                      r.fixed_pitch_x100 / 100, r.fixed_pitch_x100 % 100);
        return s;
    }
    return r.spacing == Spacing::Fixed ? "#PITCHh0P" : "#HEIGHTv1P";
}

// The selection template, as the rc script spells it (ESC written \x1B).
std::string Template(const ResidentFont& r) {
    std::ostringstream s;
    s << "\\x1B(" << r.symbol_set << "\\x1B(s" << r.typeface << "t" << r.weight << "b" << r.style << "s" << SizePart(r);
    return s.str();
}

struct Face {
    FT_Face face = nullptr;
    int upm = 0;
};

// Kerning pairs of a URW face from the AFM file beside its Type 1 cut.
std::map<std::pair<std::string, std::string>, int> AfmPairs(const std::string& otf) {
    // The last four characters of the name are replaced, so the caller passes a name ending in
    // ".otf". Only KPX lines that give two glyph names and a number count, and a repeated pair
    // keeps its last value. If the file does not open, the map comes back empty and the font gets
    // no kerning pairs.
    std::map<std::pair<std::string, std::string>, int> pairs;
    const std::string afm = "/usr/share/fonts/type1/urw-base35/" + otf.substr(0, otf.size() - 4) + ".afm";
    std::ifstream in(afm);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("KPX ", 0) != 0) continue;
        std::istringstream ls(line.substr(4));
        std::string a, b;
        int v = 0;
        if (ls >> a >> b >> v) pairs[{a, b}] = v;
    }
    return pairs;
}

// A cartridge font: the metrics of a resident font's file under the
// cartridge's face, with its selection string in DRIVERINFO; without
// EXTTEXTMETRIC the translation's last byte is the cartridge flag byte.
struct CartridgeFont {
    int base;  // the resident row whose file and design it takes
    std::string_view face;
    std::string_view select;
    bool etm;
    int flags;           // flag byte (orientation bits 0-1, 10h, 20h) when !etm
    int fixed_height_x100;  // a fixed-size cut, 0 scalable
};

// Builds one metrics file in memory, in file order: header, width table, extension block, extended
// text metrics, extent table, kerning pairs, driver information, then the strings. Some parts are
// left out for some fonts, so each offset is taken from the current size just before its part is
// appended. Moving a write moves everything after it.
std::string MakePfm(const ResidentFont& row, FT_Library lib, const CartridgeFont* cart = nullptr) {
    // Works on a copy, so a cartridge can replace the face name and the fixed height while the
    // file, weight, spacing and fixed pitch still come from the resident row.
    ResidentFont r = row;
    if (cart != nullptr) {
        r.face = cart->face;
        if (cart->fixed_height_x100 != 0) r.fixed_height_x100 = cart->fixed_height_x100;
    }
    const std::string path = std::string(kit::printer_fonts::file_directory(r.file)) + std::string(r.file);
    if (!std::filesystem::exists(path)) die("missing font file " + path);
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) die("cannot read " + path);
    const int upm = face->units_per_EM;
    const bool symbol = r.symbol_set == "19M" || r.symbol_set == "579L";
    if (symbol) {
        // The symbol files' own map, by the byte, as the printer draws them.
        if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    } else {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (os2 == nullptr || hhea == nullptr || post == nullptr) die("no OS/2, hhea or post table in " + path);

    const int first = 32;
    // Sets 0O and 1O stop at 126 and give 95 widths; the others run to 255 and give 224. The
    // tables below are indexed by code minus `first`.
    const int last = (r.symbol_set == "0O" || r.symbol_set == "1O") ? 126 : 255;
    // Glyph 0 means the font has nothing for the code. Symbol fonts are looked up by the byte
    // itself, 19U goes through Windows-1252, and the other sets take the code as Unicode, which
    // for 32-255 is Latin-1.
    auto glyphOf = [&](int code) -> FT_UInt {
        if (symbol) return FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        const std::uint32_t u = r.symbol_set == "19U" ? Cp1252(code) : static_cast<std::uint32_t>(code);
        return u == 0 ? 0 : FT_Get_Char_Index(face, u);
    };
    // Unscaled loading gives font units, so no size has to be set on the face. Each load
    // overwrites the face's single glyph slot, which is why the number is returned at once.
    auto advance = [&](FT_UInt g) -> int {
        if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) die("cannot load a glyph of " + path);
        return static_cast<int>(face->glyph->metrics.horiAdvance);
    };
    const int defaultWidth = advance(glyphOf('?') != 0 ? glyphOf('?') : 0);
    std::vector<int> widths;
    for (int c = first; c <= last; ++c) {
        // Two kinds of gap are kept apart: a code Windows-1252 does not define gets width 0, while
        // a defined code missing from the font gets the width of '?'. glyphOf returns 0 for both,
        // so it cannot tell them apart.
        const bool undefined = r.symbol_set == "19U" && c >= 0x80 && c <= 0x9F && Cp1252(c) == 0;
        const FT_UInt g = glyphOf(c);
        widths.push_back(undefined ? 0 : (g != 0 ? advance(g) : defaultWidth));
    }

    // Units: proportional rows in the font's own units; fixed-pitch scalable
    // rows in 8,782ths of the em; fixed-size rows in 300-dpi dots at their size.
    const bool fixedSize = r.fixed_height_x100 != 0;
    const bool proportional = r.spacing == Spacing::Proportional;
    double scale = 1.0;
    int masterUnits = upm;
    // With 2048 units to the em, a fixed-pitch advance of 1229 becomes 1229 x 8782 / 2048 = 5270.
    if (!proportional && !fixedSize) {
        scale = 8782.0 / upm;
        masterUnits = 8782;
    } else if (fixedSize) {
        // Hundredths of a point to dots: 850 x 300 / 7200 = 35.4, so the em is 35 dots, and the
        // scale is taken from that rounded number to keep both in step.
        masterUnits = static_cast<int>(std::lround(r.fixed_height_x100 * 300.0 / 7200.0));
        scale = static_cast<double>(masterUnits) / upm;
    }
    auto S = [&](double v) { return static_cast<int>(std::lround(v * scale)); };
    // The width of 'M' stands for the whole font unless the row states a pitch. A pitch of 1666
    // then gives 30000 / 1666 = 18 dots, the spacing the printer is asked for and not the one in
    // the font file.
    int fixedAdvance = S(widths['M' - first]);
    if (fixedSize && r.fixed_pitch_x100 != 0)
        fixedAdvance = static_cast<int>(std::lround(300.0 * 100.0 / r.fixed_pitch_x100));

    const int ascent = S(os2->usWinAscent);
    // Ascent and descent are added before scaling, so the height is rounded once. Internal leading
    // is what the height has beyond the em: 2300 units on an em of 2048 leave 252.
    const int pixHeight = S(os2->usWinAscent + os2->usWinDescent);
    const int internal = pixHeight - S(upm);
    int maxWidth = 0;
    for (int w : widths) maxWidth = std::max(maxWidth, w);

    Out o;
    o.u16(0x0100);
    o.u32(0);  // dfSize, set at the end
    std::string notice = "Metrics of the kit's " + std::string(r.face) + " from " + std::string(r.file) +
                         (r.file.ends_with(".otf") ? ", AGPL with font exception" :
                          r.file.starts_with("Liberation") ? ", SIL Open Font License" : ", Bitstream Vera licence");
    notice.resize(60, '\0');
    o.bytes += notice;
    o.u16(0x0080);                 // dfType
    o.u16(fixedSize ? r.fixed_height_x100 / 100 : 12);
    o.u16(300);
    o.u16(300);
    o.u16(ascent);
    o.u16(internal);
    o.u16(S(hhea->Line_Gap));
    o.u8(r.style & 1);
    o.u8(0);
    o.u8(0);
    // PCL stroke weights become Windows weights: 0 is 400, 3 is 700, and -3 is 100, with the clamp
    // holding anything further out.
    o.u16(std::clamp(400 + 100 * r.weight, 100, 900));
    o.u8(symbol ? 2 : 0);
    // A pixel width of 0 marks the font as variable in width, so a reader goes to the width table;
    // fixed-pitch fonts state their width here and have no table.
    o.u16(proportional ? 0 : fixedAdvance);
    o.u16(pixHeight);
    o.u8(Family(r) | (proportional ? 1 : 0));
    o.u16(proportional ? S(os2->xAvgCharWidth) : fixedAdvance);
    o.u16(proportional ? S(maxWidth) : fixedAdvance);
    o.u8(first);
    o.u8(last);
    // The default and break characters are stored relative to the first code: '?' is 63 - 32 = 31,
    // and the 0 after it is the space.
    o.u8('?' - first);
    o.u8(0);
    o.u16(0);                      // dfWidthBytes
    const std::size_t devicePos = o.bytes.size();
    o.u32(0);
    o.u32(0);                      // dfFace
    o.u32(0);
    o.u32(0);
    // The header is packed, with no alignment gaps. A field added, dropped or written in the wrong
    // size changes the total and stops the run here, before the later offsets are built on it.
    if (o.bytes.size() != 117) die("header size");
    if (proportional) {
        for (int w : widths) o.u16(S(w));
        // The header's width table has one entry more than there are characters, so 224 widths
        // take 225 words. The extent table further down has no such entry.
        o.u16(0);
    }
    const std::size_t ext = o.bytes.size();
    // The size word and seven offsets make 30 bytes. An offset left at 0 means that table is
    // absent; those present are filled in below at ext + 2, 6, 14 and 22.
    o.u16(30);
    for (int i = 0; i < 7; ++i) o.u32(0);

    // Kerning pairs within the codes, first character in the low byte.
    std::vector<std::pair<int, int>> kerns;
    if (proportional) {
        std::map<FT_UInt, int> codeOf;
        // Runs downwards so that, where several codes share a glyph, the lowest is stored last and
        // wins. If 20h and A0h have the same glyph, its pairs are listed under 20h alone.
        for (int c = last; c >= first; --c)
            if (const FT_UInt g = glyphOf(c)) codeOf[g] = c;
        if (r.file.ends_with(".otf")) {
            std::map<std::string, int> byName;
            for (const auto& [g, c] : codeOf) {
                char name[64] = {};
                if (FT_Get_Glyph_Name(face, g, name, sizeof name) == 0) byName.emplace(name, c);
            }
            // The AFM file names glyphs, so names are the link back to codes, and a pair with a
            // glyph outside the code range is dropped. 'A' (41h) followed by 'V' (56h) has the key
            // 5641h.
            for (const auto& [names, v] : AfmPairs(std::string(r.file))) {
                const auto a = byName.find(names.first), b = byName.find(names.second);
                if (a != byName.end() && b != byName.end() && v != 0) kerns.push_back({a->second | (b->second << 8), v});
            }
        } else if (FT_HAS_KERNING(face)) {
            for (const auto& [ga, ca] : codeOf)
                for (const auto& [gb, cb] : codeOf) {
                    FT_Vector k{};
                    if (FT_Get_Kerning(face, ga, gb, FT_KERNING_UNSCALED, &k) == 0 && k.x != 0)
                        kerns.push_back({ca | (cb << 8), static_cast<int>(k.x)});
                }
        }
        // The second character is in the high byte, so pairs are ordered by it first. When there
        // are more than 512, the ones cut are those with the highest second characters.
        std::sort(kerns.begin(), kerns.end());
        if (kerns.size() > 512) kerns.resize(512);
    }

    auto outlineTop = [&](int code) -> int {
        const FT_UInt g = glyphOf(code);
        if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) return 0;
        return static_cast<int>(face->glyph->metrics.horiBearingY);
    };
    // Depth below the baseline as a positive number: a box 1500 high whose top is 1100 above the
    // baseline reaches 400 below it. A missing glyph counts as 0.
    auto outlineBottom = [&](int code) -> int {
        const FT_UInt g = glyphOf(code);
        if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) return 0;
        return static_cast<int>(face->glyph->metrics.height - face->glyph->metrics.horiBearingY);
    };
    // OS/2 tables before version 2 have no cap height or x-height, and later ones may hold 0; the
    // outlines of 'H' and 'x' are measured then.
    const int capHeight = os2->version >= 2 && os2->sCapHeight != 0 ? os2->sCapHeight : outlineTop('H');
    const int xHeight = os2->version >= 2 && os2->sxHeight != 0 ? os2->sxHeight : outlineTop('x');
    // The font gives underline positions upwards from the baseline, so one below it is negative.
    // Negated, it is a distance downwards: -100 becomes 100.
    const int underline = -post->underlinePosition;
    const int thickness = post->underlineThickness;
    const bool withEtm = cart == nullptr || cart->etm;
    const std::size_t etm = o.bytes.size();
    if (withEtm) {
    o.u16(52);
    // The point size is in twentieths of a point: 850 gives 170, and the nominal 12 points of a
    // scalable font give 240.
    o.u16(fixedSize ? r.fixed_height_x100 * 20 / 100 : 240);
    o.u16(0);
    o.u16(masterUnits);
    // Equal minimum and maximum scales mark a font that has one size; scalable fonts get the range
    // 1 to 999.
    o.u16(fixedSize ? masterUnits : 1);
    o.u16(fixedSize ? masterUnits : 999);
    o.u16(masterUnits);
    o.u16(S(capHeight));
    o.u16(S(xHeight));
    o.u16(S(outlineTop('d')));
    o.u16(S(outlineBottom('p')));
    // The angle is 16.16 fixed point and goes out in tenths of a degree, so -12 degrees becomes
    // -120.
    o.u16(static_cast<int>(std::lround(post->italicAngle / 65536.0 * 10.0)));
    o.u16(-S(os2->ySuperscriptYOffset));
    o.u16(S(os2->ySubscriptYOffset));
    o.u16(S(os2->ySuperscriptYSize));
    o.u16(S(os2->ySubscriptYSize));
    o.u16(S(underline));
    o.u16(S(thickness));
    o.u16(S(underline));
    // The lower line of a double underline starts two thicknesses below the upper one, which
    // leaves a gap one thickness wide.
    o.u16(S(underline + 2 * thickness));
    o.u16(S(thickness));
    o.u16(S(thickness));
    o.u16(S(os2->yStrikeoutPosition));
    o.u16(S(os2->yStrikeoutSize));
    o.u16(static_cast<int>(kerns.size()));
    o.u16(0);
    o.at32(ext + 2, static_cast<std::uint32_t>(etm));
    }
    // The number of pairs is stored in the extended metrics. Without them a reader could not tell
    // the table's length, so the pairs are left out too.
    if (!withEtm) kerns.clear();
    if (proportional) {
        o.at32(ext + 6, static_cast<std::uint32_t>(o.bytes.size()));
        for (int w : widths) o.u16(S(w));
    }
    if (!kerns.empty()) {
        o.at32(ext + 14, static_cast<std::uint32_t>(o.bytes.size()));
        for (const auto& [pair, v] : kerns) o.u16(pair), o.u16(S(v));
    }
    o.at32(ext + 22, static_cast<std::uint32_t>(o.bytes.size()));
    const std::size_t info = o.bytes.size();
    o.u16(22);
    o.u16(0x0200);
    o.u32(0);
    o.u32(0);  // epEscape: the resident rows' templates select them
    o.u16(SymbolSetKind(r.symbol_set));
    o.u32(0);
    o.u16(0);
    o.u8(first);
    // This byte has two meanings: the last code for a font with extended metrics, the cartridge
    // flags for one without.
    o.u8(cart != nullptr && !cart->etm ? cart->flags : last);
    if (cart != nullptr) {
        // The selection string follows the 22-byte block directly, and its offset counts from the
        // start of this metrics file. Resident fonts keep the 0 written above.
        o.at32(info + 8, static_cast<std::uint32_t>(o.bytes.size()));
        o.text(std::string(cart->select));
    }
    o.at32(devicePos, static_cast<std::uint32_t>(o.bytes.size()));
    o.text("PCL / KT-9050K");
    o.at32(devicePos + 4, static_cast<std::uint32_t>(o.bytes.size()));
    o.text(std::string(r.face));
    // The total size can be set only once the last string is in.
    o.at32(2, static_cast<std::uint32_t>(o.bytes.size()));
    FT_Done_Face(face);
    return o.bytes;
}

// The Roman-8 chart, upper half: the Unicode character at A0h + i (0: none).
constexpr std::uint16_t kRoman8High[96] = {
    0x00A0, 0x00C0, 0x00C2, 0x00C8, 0x00CA, 0x00CB, 0x00CE, 0x00CF,  // A0
    0x00B4, 0x02CB, 0x02C6, 0x00A8, 0x02DC, 0x00D9, 0x00DB, 0x20A4,  // A8
    0x00AF, 0x00DD, 0x00FD, 0x00B0, 0x00C7, 0x00E7, 0x00D1, 0x00F1,  // B0
    0x00A1, 0x00BF, 0x00A4, 0x00A3, 0x00A5, 0x00A7, 0x0192, 0x00A2,  // B8
    0x00E2, 0x00EA, 0x00F4, 0x00FB, 0x00E1, 0x00E9, 0x00F3, 0x00FA,  // C0
    0x00E0, 0x00E8, 0x00F2, 0x00F9, 0x00E4, 0x00EB, 0x00F6, 0x00FC,  // C8
    0x00C5, 0x00EE, 0x00D8, 0x00C6, 0x00E5, 0x00ED, 0x00F8, 0x00E6,  // D0
    0x00C4, 0x00EC, 0x00D6, 0x00DC, 0x00C9, 0x00EF, 0x00DF, 0x00D4,  // D8
    0x00C1, 0x00C3, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00CC, 0x00D3,  // E0
    0x00D2, 0x00D5, 0x00F5, 0x0160, 0x0161, 0x00DA, 0x0178, 0x00FF,  // E8
    0x00DE, 0x00FE, 0x00B7, 0x00B5, 0x00B6, 0x00BE, 0x2014, 0x00BC,  // F0
    0x00BD, 0x00AA, 0x00BA, 0x00AB, 0x25A0, 0x00BB, 0x00B1, 0,       // F8
};

// Latin-1 letters C0h-FFh as base letter and combining accent: ` grave,
// ' acute, ^ circumflex, ~ tilde, : diaeresis, , cedilla, o another mark;
// a space where the letter has no base.
constexpr const char* kLatin1Letters =
    "A`A'A^A~A:Ao  C,E`E'E^E:I`I'I^I:  N~O`O'O^O~O:    U`U'U^U:Y'    "
    "a`a'a^a~a:ao  c,e`e'e^e:i`i'i^i:  n~o`o'o^o~o:    u`u'u^u:y'  y:";

// The translation tables (type 257): for 80h-FFh a printer code and an
// overstrike code (0 none); 127 where the printer set lacks the character.
std::string TranslationTable(int id) {
    // Two bytes for each of 128 codes make 256 bytes. Entries start as 127 with no overstrike and
    // change where a branch below matches; id 3 matches none, so its table stays that way
    // throughout.
    std::string t;
    for (int c = 0x80; c <= 0xFF; ++c) {
        int code = 127, over = 0;
        const bool quote = c == 0x91 || c == 0x92;
        if (id == 5) {
            code = c >= 0xA0 ? c : 127;
        } else if (id == 2) {
            if (quote) code = c == 0x91 ? 0x60 : 0x27;
            // Searches the chart backwards, from character to position: E9h is entry 37, so its
            // printer code is A0h + 37 = C5h.
            for (int i = 0; i < 96 && c >= 0xA0; ++i)
                if (kRoman8High[i] == c) code = 0xA0 + i;
        } else if (id == 1 || id == 7) {
            if (quote && id == 1) code = c == 0x91 ? 0x60 : 0x27;
            if (c == 0xA0) code = 0x20;
            // An accented letter is printed as its base letter with the accent struck over it. E9h
            // finds "e'", giving 'e' with 27h for id 1 or A8h for id 7. A mark outside kMarks, the
            // 'o' of C5h, leaves the bare letter.
            if (c >= 0xC0 && kLatin1Letters[2 * (c - 0xC0)] != ' ') {
                code = kLatin1Letters[2 * (c - 0xC0)];
                const char mark = kLatin1Letters[2 * (c - 0xC0) + 1];
                static constexpr const char* kMarks = "`'^~:,";
                static constexpr int kAscii[] = {0x60, 0x27, 0x5E, 0x7E, 0x22, 0x2C};
                static constexpr int kRoman8[] = {0xA9, 0xA8, 0xAA, 0xAC, 0xAB, 0x2C};
                for (int m = 0; m < 6; ++m)
                    if (kMarks[m] == mark) over = id == 1 ? kAscii[m] : kRoman8[m];
            }
        }
        t.push_back(static_cast<char>(code));
        t.push_back(static_cast<char>(over));
    }
    return t;
}

// The cartridges of the driver (type 260, ids 19-21), in the kit's words.
struct Cartridge {
    int id;
    std::string_view title;
    std::vector<CartridgeFont> fonts;
};

// The selection strings hold a real ESC byte because they go into binary files, unlike those of
// Template, which go into script text. The string views point at literals, so they outlive the
// returned vector.
std::vector<Cartridge> Cartridges() {
    return {
        {19, "Varnock Office Faces",
         {{9, "Corvan", "\x1B(19U\x1B(s1p#HEIGHTv0s0b4150T", true, 0, 0},
          {10, "Corvan Bold", "\x1B(19U\x1B(s1p12.00v0s3b4150T", false, 0x10, 1200}}},
        {20, "Varnock Line Printer",
         {{69, "Linea", "\x1B(0N\x1B(s0p16.66h8.50v0s0b0T", false, 0x20, 0},
          {69, "Linea Landscape", "\x1B(0N\x1B(s0p16.66h8.50v0s0b1T", false, 0x02, 0}}},
        {21, "Varnock Roman Text",
         {{5, "Ravel", "\x1B(19U\x1B(s1p#HEIGHTv0s0b4160T", true, 0, 0},
          {7, "Ravel Italic", "\x1B(19U\x1B(s1p#HEIGHTv1s0b4160T", true, 0, 0},
          {6, "Ravel Bold", "\x1B(19U\x1B(s1p#HEIGHTv0s3b4160T", true, 0, 0}}},
    };
}

// The title starts right after the 16-byte header, and the metrics files follow it end to end.
// "Varnock Office Faces" takes 21 bytes with its zero, so its first font is at 37. Offsets inside
// each font count from that font's own start and need no adjusting.
std::string MakePcm(const Cartridge& c, FT_Library lib) {
    Out o;
    o.u16(0x0CAC);
    o.u16(0x0310);
    o.u32(0);
    o.u32(16);
    o.u32(0);
    o.text(std::string(c.title));
    o.at32(12, static_cast<std::uint32_t>(o.bytes.size()));
    for (const CartridgeFont& f : c.fonts) o.bytes += MakePfm(*kit::printer_fonts::resident_font(f.base), lib, &f);
    o.at32(4, static_cast<std::uint32_t>(o.bytes.size()));
    return o.bytes;
}

// Binary mode keeps 0Ah bytes from being expanded on Windows. A file that cannot be opened also
// shows up in the check after the write. The directory has to exist already.
void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    if (!out) die("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) die("usage: fontgen OUTDIR");
    const std::filesystem::path dir = argv[1];
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) die("FreeType does not start");
    std::ostringstream rc;
    rc << "// Generated by tools/fontgen from host/reader/printer_fonts.h and the font files.\n";
    rc << "// The resident rows: separator, PFM id, orientations, selection template.\n";
    rc << "STRINGTABLE\nBEGIN\n";
    const auto& fonts = kit::printer_fonts::kResidentFonts;
    auto row = [&](int number, const ResidentFont& r) {
        rc << "    " << number << ", \"%" << r.id << "%PL%" << Template(r) << "\"\n";
    };
    // The first 68 fonts take numbers 800-867 in table order, so reordering the table renumbers
    // these strings.
    for (int i = 0; i < 68; ++i) row(800 + i, fonts[static_cast<std::size_t>(i)]);
    // Rows 868-887 repeat rows of the first range; the builder drops them
    // because their templates are already there.
    int number = 868;
    for (int id : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 35, 36, 37, 38, 39, 40, 44, 64})
        row(number++, *kit::printer_fonts::resident_font(id));
    // The twenty repeated rows end at 887, which puts these four at 888-891.
    for (int id = 69; id <= 72; ++id) row(number++, *kit::printer_fonts::resident_font(id));
    rc << "END\n\n// The resident PFMs.\n";
    for (const auto& r : fonts) {
        const auto file = dir / ("pfm_" + std::to_string(r.id) + ".bin");
        Write(file, MakePfm(r, lib));
        rc << r.id << " 259 \"" << file.string() << "\"\n";
    }
    rc << "\n// The cartridges and their list.\n";
    std::string list;
    for (const Cartridge& c : Cartridges()) {
        const auto file = dir / ("pcm_" + std::to_string(c.id) + ".bin");
        Write(file, MakePcm(c, lib));
        rc << c.id << " 260 \"" << file.string() << "\"\n";
        // Each id is a 16-bit word and a zero word ends the list: 13 00 14 00 15 00 00 00 for the
        // three cartridges. The high byte is a constant 0, so ids must stay below 256.
        list.push_back(static_cast<char>(c.id));
        list.push_back(0);
    }
    list.append(2, '\0');
    Write(dir / "clist.bin", list);
    rc << "CLIST 260 \"" << (dir / "clist.bin").string() << "\"\n";
    FT_Done_FreeType(lib);
    rc << "\n// The translation tables of the symbol-set kinds.\n";
    for (int id : {1, 2, 3, 5, 7}) {
        const auto file = dir / ("trans_" + std::to_string(id) + ".bin");
        Write(file, TranslationTable(id));
        rc << id << " 257 \"" << file.string() << "\"\n";
    }
    // Written last, so a run that fails earlier does not leave a new script naming files that were
    // never made.
    Write(dir / "fontgen.rc", rc.str());
    return 0;
}
