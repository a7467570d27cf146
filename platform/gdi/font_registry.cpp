/*
 * Keeps the table of fonts the Windows tree offers and answers font requests from it. registry()
 * compares a text fingerprint of the tree, three WIN.INI sections, the session's added files and
 * the font directory with the stored one, and build() reads the table anew when they differ. The
 * match functions pick faces out of that table, so the Face pointers they return hold only until a
 * later registry() call rebuilds it. The win functions at the end write .FOT files, add fonts for
 * the session and report on TrueType support.
 */
#include "platform/gdi/font_registry.h"

#include "platform/gdi/font_files.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace win::fonts {
namespace fs = std::filesystem;
namespace {

// 32 << 20 is 33,554,432 bytes. read_host checks the size against this before it allocates, so a
// huge file costs no memory.
constexpr std::uintmax_t kMaxFontFile = 32u << 20;

// font_resource_bytes writes this and read_font_resource compares it byte for byte, line break
// included. Changing it makes .FOT files already written unreadable.
constexpr char kFotMarker[] = "KIT FONT RESOURCE 1\r\n";

// The signature describes the input that reg was built from. The added list is itself part of that
// input, so changing it is enough to make the next registry() call rebuild.
struct State {
    std::string signature;
    Registry reg;
    std::vector<std::string> added;  // AddFontResource's files, DOS paths
};
// A function-local static is constructed on first use, so it does not depend on the order in which
// globals are initialised.
State& state() {
    static State s;
    return s;
}
// Drops the session's added fonts along with the table. The signature becomes empty, so with a
// tree present the next registry() call builds from scratch.
void reset() { state() = State{}; }
ResetRegistration reset_registration(&reset);

// A WIN.INI section as key=value pairs, in file order.
std::vector<std::pair<std::string, std::string>> section(const char* name) {
    // A null key asks GetProfileString for the key names, each ended by a zero byte. For "Arial"
    // and "Courier" the index goes 0, 6, 14, each step being the name's length plus one, and the
    // loop ends at n or at an empty name. Each value is then fetched by its own call.
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<char> keys(32768);
    const INT32 n = GetProfileString(name, nullptr, "", keys.data(), static_cast<INT32>(keys.size()));
    for (INT32 i = 0; i < n && keys[i];) {
        const std::string key(&keys[i]);
        i += static_cast<INT32>(key.size()) + 1;
        char value[260];
        GetProfileString(name, key.c_str(), "", value, sizeof value);
        out.emplace_back(key, value);
    }
    return out;
}

// The length test must come first: for a shorter string the subtraction would wrap round and
// substr would throw.
bool ends_with_nocase(const std::string& s, std::string_view ext) {
    return s.size() >= ext.size() && dospath::equal_nocase(std::string_view(s).substr(s.size() - ext.size()), ext);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// A [fonts] value as a file of the tree: a bare name lies in the font
// directory; any path is resolved as DOS paths are and must stay inside.
bool resolve_font_path(const std::string& value, std::string& dos, fs::path& host) {
    // The outputs dos and host are written only on success, so a caller must not use them after
    // false.
    std::string v = trim(value);
    if (v.empty()) return false;
    // LIBSANS.TTF becomes the font directory, a backslash and LIBSANS.TTF; a value with a path
    // goes to the resolver unchanged.
    const std::string full = dospath::is_bare_name(v) ? font_directory() + "\\" + v : v;
    const dospath::Resolved r = dospath::resolve(full);
    if (r.error != dospath::ERR_NONE || !r.exists || r.is_dir) return false;
    if (!dospath::inside_tree(r.host)) return false;
    dos = r.dos;
    host = r.host;
    return true;
}

// An empty result stands for every failure: no size, too large, cannot be opened or a short read.
// An empty file gives the same, which is why callers test only bytes.empty().
std::vector<BYTE> read_host(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec || size > kMaxFontFile) return {};
    std::ifstream in(p, std::ios::binary);
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
    return bytes;
}

void add_truetype(Registry& reg, const std::string& dos, const fs::path& host) {
    // A file gives one TrueType face however often it is named. The first mention wins, so a file
    // listed in [fonts] keeps its place when the directory sweep in build() meets it again.
    for (const Face& f : reg.faces)
        if (f.host == host) return;
    const std::vector<BYTE> bytes = read_host(host);
    fontfile::SfntFace sf;
    std::string why;
    if (bytes.empty() || !fontfile::read_sfnt_face(bytes, sf, &why)) {
        diag_note("font registry: " + dos + " left out: " + (bytes.empty() ? "cannot be read" : why));
        return;
    }
    Face f;
    f.kind = FaceKind::TrueType;
    // A LOGFONT face name has 32 bytes with its terminator, so a longer family name could not be
    // asked for. The aliases are cut to the same 31 characters so that the two still compare
    // equal.
    f.family = sf.family.substr(0, 31);
    f.dos_path = dos;
    f.host = host;
    f.weight = sf.weight;
    f.italic = sf.italic;
    f.fixed_pitch = sf.fixed_pitch;
    f.symbol = sf.symbol;
    f.charset = sf.charset;
    // Bit 0 set means variable pitch here, as in a TEXTMETRIC. The pitch bits of a LOGFONT read
    // the other way: there the value 1 asks for fixed pitch.
    f.pitch_and_family = static_cast<BYTE>(sf.family_bits | (sf.fixed_pitch ? 0 : 1));
    f.first_char = sf.first_char;
    reg.faces.push_back(std::move(f));
}

void add_raster(Registry& reg, const std::string& dos, const fs::path& host) {
    const std::vector<BYTE> bytes = read_host(host);
    std::vector<fontfile::Bytes> images;
    std::string why;
    if (bytes.empty() || !fontfile::raster_images(bytes, images, &why)) {
        diag_note("font registry: " + dos + " left out: " + (bytes.empty() ? "cannot be read" : why));
        return;
    }
    // One face per name and style in the file, with its sizes.
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Images of one name, weight and slant share a face. A file with regular images 13 and 16
        // pixels high and a bold one 13 high gives two faces, the first with two sizes.
        const FONTINFO info = fontfile::fnt_info(images[i]);
        const std::string name = fontfile::fnt_face(images[i]);
        Face* face = nullptr;
        for (Face& f : reg.faces)
            if (f.kind == FaceKind::Raster && f.host == host && f.family == name && f.weight == info.dfWeight &&
                f.italic == (info.dfItalic != 0))
                face = &f;
        if (!face) {
            Face f;
            f.kind = FaceKind::Raster;
            f.family = name;
            f.dos_path = dos;
            f.host = host;
            f.weight = info.dfWeight;
            f.italic = info.dfItalic != 0;
            // A raster font states a single pixel width only when all its characters share it; 0
            // marks variable pitch.
            f.fixed_pitch = info.dfPixWidth != 0;
            f.charset = info.dfCharSet;
            f.symbol = info.dfCharSet == 2;
            f.pitch_and_family = static_cast<BYTE>((info.dfPitchAndFamily & 0xF0) | (info.dfPixWidth ? 0 : 1));
            f.first_char = info.dfFirstChar;
            reg.faces.push_back(std::move(f));
            // push_back may move the whole vector, so the pointer is taken after it and looked up
            // again for each image.
            face = &reg.faces.back();
        }
        // The index i is kept as the image number, so the size can be found again in the file's
        // list of images.
        face->sizes.push_back({static_cast<int>(i), info.dfPixHeight, info.dfPoints, info.dfVertRes, info.dfHorizRes});
    }
}

// Builds the text that registry() compares. Whatever build() comes to depend on has to be added
// here too, or a change in it leaves the old table in use. An empty string is reserved for having
// no tree.
std::string signature() {
    if (!tree::exists()) return {};
    std::string s = tree::windows_dir() + "|" + tree::system_dir() + "|";
    if (auto root = tree::drive_root('C')) s += root->string();
    for (const char* name : {"fonts", "FontSubstitutes", "TrueType"})
        for (const auto& [k, v] : section(name)) s += "|" + k + "=" + v;
    // The plus sign sets session files apart from the key=value entries, and adding or removing
    // one alters the signature.
    for (const std::string& f : state().added) s += "|+" + f;
    const dospath::Resolved dir = dospath::resolve(font_directory());
    std::error_code ec;
    if (dir.error == dospath::ERR_NONE && dir.is_dir)
        for (const auto& e : fs::directory_iterator(dir.host, ec)) {
            // Name, size and write time stand in for the contents, so checking the directory does
            // not mean reading the fonts.
            s += "|" + e.path().filename().string();
            s += ":" + std::to_string(e.is_regular_file(ec) ? e.file_size(ec) : 0);
            const auto t = e.last_write_time(ec);
            s += ":" + std::to_string(t.time_since_epoch().count());
        }
    return s;
}

// One font file of [fonts] or of AddFontResource: a .FOT stands for the
// TrueType file it names.
void add_file(Registry& reg, const std::string& label, const std::string& value) {
    // A .FOT takes two steps: its own path is resolved, then v is replaced by the TrueType path
    // read from it, which passes the same checks below as a directly named file.
    // read_font_resource returns only .TTF paths, so one .FOT cannot lead to another.
    std::string v = trim(value);
    const bool fot = ends_with_nocase(v, ".FOT");
    std::string dos;
    fs::path host;
    if (fot) {
        if (!resolve_font_path(v, dos, host)) {
            diag_note("font registry: " + label + " left out: no such file in the tree");
            return;
        }
        v = read_font_resource(dos);
        if (v.empty()) {
            diag_note("font registry: " + label + " left out: not a font resource file naming a TrueType file");
            return;
        }
    }
    const bool tt = ends_with_nocase(v, ".TTF");
    const bool raster = ends_with_nocase(v, ".FON") || ends_with_nocase(v, ".FNT");
    // Other extensions are passed over without a diagnostics note.
    if (!tt && !raster) return;
    if (!resolve_font_path(v, dos, host)) {
        diag_note("font registry: " + label + " left out: no such file in the tree");
        return;
    }
    if (tt) add_truetype(reg, dos, host);
    else add_raster(reg, dos, host);
}

void build(Registry& reg) {
    // Starts from an empty table, since the add functions only append. Nothing called from here
    // may call registry(): the new signature is already stored, so such a call would get the
    // half-built table.
    reg = Registry{};
    // [fonts] first, in its order; the session's added files; then the
    // TrueType files nobody named.
    for (const auto& [key, value] : section("fonts")) add_file(reg, "[fonts] " + key + "=" + value, value);
    for (const std::string& f : state().added) add_file(reg, "AddFontResource " + f, f);
    const dospath::Resolved dir = dospath::resolve(font_directory());
    if (dir.error == dospath::ERR_NONE && dir.is_dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.host, ec)) {
            std::string name;
            if (e.is_regular_file(ec) && dospath::from_host(e.path().filename().string(), name) &&
                ends_with_nocase(name, ".TTF"))
                names.push_back(name);
        }
        // Directory order is unspecified. Sorting keeps the face order steady, which matters
        // because nearest() settles ties, and match_truetype its last fallback, by the first face
        // in the table.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string dos;
            fs::path host;
            if (resolve_font_path(n, dos, host)) add_truetype(reg, dos, host);
        }
    }
    for (const auto& [alias, face] : section("FontSubstitutes")) {
        // "Helv,0=MS Sans Serif": the charset part of either side is not kept.
        std::string a = trim(alias.substr(0, alias.find(','))), f = trim(face.substr(0, face.find(',')));
        if (!a.empty() && !f.empty()) reg.aliases.push_back({a.substr(0, 31), f.substr(0, 31)});
    }
    char tt[16];
    // A missing entry counts as "1", so TrueType is on by default; text that is no number gives 0
    // and turns it off. The faces stay in the table either way.
    GetProfileString("TrueType", "TTEnable", "1", tt, sizeof tt);
    reg.truetype_enabled = std::atoi(tt) != 0;
}

// The face name of a LOGFONT, bounded to its 32 bytes.
std::string lf_face(const LOGFONT& lf) {
    // The scan stops at 32 bytes because a name that fills the field has no terminator.
    std::size_t n = 0;
    while (n < sizeof lf.lfFaceName && lf.lfFaceName[n]) ++n;
    return trim(std::string(lf.lfFaceName, n));
}

// Nearest style among the faces of one family: weight first, then italic.
const Face* nearest(const std::vector<const Face*>& cands, const LOGFONT& lf) {
    const Face* best = nullptr;
    long best_score = 0;
    // Weight 0 means that the caller does not care, and is treated as regular, 400.
    const int want = lf.lfWeight == 0 ? 400 : lf.lfWeight;
    for (const Face* f : cands) {
        // Doubling the weight difference leaves the italic point to decide only between equal
        // weights. Asked for 700 italic, an upright 700 face scores 1 and an italic 400 face 600,
        // so the upright bold wins. On equal scores the earlier face stays.
        const long score = std::abs(f->weight - want) * 2 + (f->italic != (lf.lfItalic != 0) ? 1 : 0);
        if (!best || score < best_score) {
            best = f;
            best_score = score;
        }
    }
    return best;
}

// The pointers refer into reg.faces and become invalid when the table is rebuilt.
std::vector<const Face*> family_faces(const Registry& reg, FaceKind kind, const std::string& family) {
    std::vector<const Face*> out;
    for (const Face& f : reg.faces)
        if (f.kind == kind && dospath::equal_nocase(f.family, family)) out.push_back(&f);
    return out;
}

}  // namespace

std::string font_directory() {
    if (tree::flavour() == WindowsFlavour::Win95) return tree::windows_dir() + "\\FONTS";
    return tree::system_dir();
}

const Registry& registry() {
    State& s = state();
    std::string sig = signature();
    // An empty signature has to be tested on its own: it equals the initial one, yet the table
    // must be cleared.
    if (sig != s.signature || sig.empty()) {
        // sig is moved from here, so the test that follows reads s.signature.
        s.signature = std::move(sig);
        if (s.signature.empty()) s.reg = Registry{};
        else build(s.reg);
    }
    return s.reg;
}

Match match_truetype(const LOGFONT& lf) {
    // The steps run from most to least specific: the face's own name, an alias, a symbol face for
    // charset 2, a face by pitch and family, and last the first non-symbol face. m.face stays null
    // only if all of them find nothing.
    const Registry& reg = registry();
    Match m;
    const std::string asked = lf_face(lf);
    if (!asked.empty()) {
        if (auto c = family_faces(reg, FaceKind::TrueType, asked); !c.empty()) {
            m.face = nearest(c, lf);
            m.face_name = m.face->family;
            return m;
        }
        // A real family of the asked name has already won by now. An alias whose target is not in
        // the table is passed over, and a later alias of the same name may still match.
        for (const Alias& a : reg.aliases)
            if (dospath::equal_nocase(a.alias, asked))
                if (auto c = family_faces(reg, FaceKind::TrueType, a.face); !c.empty()) {
                    m.face = nearest(c, lf);
                    // The face reports the alias as WIN.INI spells it, not the family that was
                    // really chosen.
                    m.face_name = a.alias;
                    return m;
                }
    }
    std::vector<const Face*> c;
    if (lf.lfCharSet == 2)
        for (const Face& f : reg.faces)
            if (f.kind == FaceKind::TrueType && f.symbol) {
                c = family_faces(reg, FaceKind::TrueType, f.family);
                break;
            }
    if (c.empty()) {
        // Fixed pitch is tested before the serif family: 0x11 gives Liberation Mono, 0x12
        // Liberation Serif and 0x22 Liberation Sans.
        const BYTE pf = lf.lfPitchAndFamily;
        const char* fallback = ((pf & 3) == 1 || (pf & 0xF0) == 0x30) ? "Liberation Mono"
                               : (pf & 0xF0) == 0x10                   ? "Liberation Serif"
                                                                       : "Liberation Sans";
        c = family_faces(reg, FaceKind::TrueType, fallback);
    }
    if (c.empty())  // a tree without the kit's faces: its first non-symbol face
        for (const Face& f : reg.faces)
            if (f.kind == FaceKind::TrueType && !f.symbol) {
                c = family_faces(reg, FaceKind::TrueType, f.family);
                break;
            }
    if (!c.empty()) {
        m.face = nearest(c, lf);
        m.face_name = m.face->family;
    }
    return m;
}

const Face* match_raster(const LOGFONT& lf, int resolution) {
    const std::string asked = lf_face(lf);
    // Raster faces are found by their own name alone: aliases are not consulted and there is no
    // fallback.
    if (asked.empty()) return nullptr;
    auto c = family_faces(registry(), FaceKind::Raster, asked);
    // A face made for the device's resolution before the same face made for
    // another (the VGA and 8514/a sets of one name).
    std::vector<const Face*> at_res;
    for (const Face* f : c)
        for (const RasterSize& s : f->sizes)
            if (resolution && s.vert_res == resolution) {
                at_res.push_back(f);
                break;
            }
    // Resolution goes before style: a face with a size at the device's resolution beats a closer
    // weight made for another. With resolution 0, or when no face fits, all candidates stay.
    if (!at_res.empty()) c = std::move(at_res);
    return c.empty() ? nullptr : nearest(c, lf);
}

const RasterSize* raster_size_for(const Face& face, int pix_height) {
    // With sizes 13, 16 and 20, a height of 18 gives 16 and a height of 10 gives 13, the smallest.
    // The result is null only for a face without sizes, such as a TrueType one.
    const RasterSize* best = nullptr;
    const RasterSize* smallest = nullptr;
    for (const RasterSize& s : face.sizes) {
        if (!smallest || s.pix_height < smallest->pix_height) smallest = &s;
        if (s.pix_height <= pix_height && (!best || s.pix_height > best->pix_height)) best = &s;
    }
    return best ? best : smallest;
}

std::vector<BYTE> read_face_file(const Face& face) {
    // Checked again because a Face need not come from the table; CreateScalableFontResource passes
    // one it filled in itself.
    if (!dospath::inside_tree(face.host)) return {};
    return read_host(face.host);
}

std::string font_resource_bytes(const std::string& truetype_dos) {
    return std::string(kFotMarker) + truetype_dos + "\r\n";
}

std::string read_font_resource(const std::string& fot_dos) {
    const dospath::Resolved r = dospath::resolve(fot_dos);
    if (r.error != dospath::ERR_NONE || !r.exists || r.is_dir || !dospath::inside_tree(r.host)) return {};
    std::error_code ec;
    // On an error file_size returns the largest value of its type, so the file is refused in that
    // case as well.
    if (fs::file_size(r.host, ec) > 512 || ec) return {};
    const std::vector<BYTE> bytes = read_host(r.host);
    const std::string text(bytes.begin(), bytes.end());
    const std::string marker = kFotMarker;
    if (text.compare(0, marker.size(), marker) != 0) return {};
    const std::size_t end = text.find("\r\n", marker.size());
    if (end == std::string::npos) return {};
    // The marker is 21 bytes long, so the path starts at offset 21. For
    // C:\WINDOWS\SYSTEM\LIBSANS.TTF, 29 characters, the line break is found at 50 and the whole
    // file has 52 bytes.
    const std::string ttf = text.substr(marker.size(), end - marker.size());
    std::string dos;
    fs::path host;
    // A bare name is refused because resolve_font_path would look for it in the font directory,
    // while a font resource file must hold a full path.
    if (!ends_with_nocase(ttf, ".TTF") || dospath::is_bare_name(ttf) || !resolve_font_path(ttf, dos, host)) return {};
    return dos;
}

int add_session_font(const std::string& dos) {
    const dospath::Resolved r = dospath::resolve(dos);
    if (r.error != dospath::ERR_NONE || !r.exists || r.is_dir) return 0;
    // The count is taken after registry() has caught up with other changes, so the difference
    // comes from the new file. With 12 faces before and a .FON of two styles, the second call
    // finds 14 and the result is 2.
    const std::size_t before = registry().faces.size();
    State& s = state();
    for (const std::string& f : s.added)
        if (f == r.dos) return 0;
    s.added.push_back(r.dos);
    const std::size_t after = registry().faces.size();
    if (after == before) {
        // Nothing the table can use: it is not kept.
        s.added.pop_back();
        return 0;
    }
    return static_cast<int>(after - before);
}

}  // namespace win::fonts

namespace win {

BOOL16 CreateScalableFontResource(WORD, LPCSTR fot, LPCSTR ttf, LPCSTR path) {
    if (!fot || !ttf || !*fot || !*ttf) return FALSE;
    std::string source = ttf;
    // The path counts only when ttf is a bare name; a ttf with a path of its own is used as it
    // stands.
    if (path && *path && dospath::is_bare_name(source)) {
        source = path;
        if (source.back() != '\\') source += '\\';
        source += ttf;
    }
    const dospath::Resolved src = dospath::resolve(source);
    if (src.error != dospath::ERR_NONE || !src.exists || src.is_dir || !dospath::inside_tree(src.host)) return FALSE;
    {
        // Only host matters to read_face_file; the probe reuses its tree check and size limit. The
        // font is parsed before anything is written, so a file that is no TrueType font leaves no
        // .FOT behind.
        fonts::Face probe;
        probe.dos_path = src.dos;
        probe.host = src.host;
        const std::vector<BYTE> bytes = fonts::read_face_file(probe);
        fontfile::SfntFace face;
        if (bytes.empty() || !fontfile::read_sfnt_face(bytes, face)) return FALSE;
    }
    OFSTRUCT of{};
    // This has to come before _lcreat, which would truncate an existing file.
    if (OpenFile(fot, &of, OF_EXIST) != HFILE_ERROR) return FALSE;  // never over an existing file
    const HFILE out = _lcreat(fot, 0);
    if (out == HFILE_ERROR) return FALSE;
    const std::string bytes = fonts::font_resource_bytes(src.dos);
    // An error and a short write both differ from the full length, so one comparison covers the
    // two.
    const bool ok = _lwrite(out, bytes.data(), static_cast<UINT16>(bytes.size())) == bytes.size();
    // The handle is closed before the delete below, so the file is not removed while still open.
    _lclose(out);
    if (!ok) {
        OpenFile(fot, &of, OF_DELETE);
        return FALSE;
    }
    return TRUE;
}

INT16 AddFontResource(LPCSTR file) {
    if (!file || !*file) return 0;
    return static_cast<INT16>(fonts::add_session_font(file));
}

BOOL16 GetRasterizerCaps(RASTERIZER_STATUS* status, INT16 size) {
    if (!status || size < static_cast<INT16>(sizeof(RASTERIZER_STATUS))) return FALSE;
    const fonts::Registry& reg = fonts::registry();
    status->nSize = sizeof(RASTERIZER_STATUS);
    status->wFlags = 0;
    status->nLanguageID = 0;
    // The status is already filled in with wFlags 0, so TrueType being switched off still counts
    // as a successful call.
    if (!reg.truetype_enabled) return TRUE;
    status->wFlags = TT_ENABLED;
    for (const fonts::Face& f : reg.faces)
        if (f.kind == fonts::FaceKind::TrueType) {
            status->wFlags |= TT_AVAILABLE;
            break;
        }
    return TRUE;
}

}  // namespace win
