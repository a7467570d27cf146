#include "platform/gdi/font_registry.h"

#include "platform/gdi/font_files.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/dospath.h"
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

constexpr std::uintmax_t kMaxFontFile = 32u << 20;

struct State {
    std::string signature;
    Registry reg;
};
State& state() {
    static State s;
    return s;
}
void reset() { state() = State{}; }
ResetRegistration reset_registration(&reset);

// A WIN.INI section as key=value pairs, in file order.
std::vector<std::pair<std::string, std::string>> section(const char* name) {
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
    std::string v = trim(value);
    if (v.empty()) return false;
    const std::string full = dospath::is_bare_name(v) ? font_directory() + "\\" + v : v;
    const dospath::Resolved r = dospath::resolve(full);
    if (r.error != dospath::ERR_NONE || !r.exists || r.is_dir) return false;
    if (!dospath::inside_tree(r.host)) return false;
    dos = r.dos;
    host = r.host;
    return true;
}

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
    f.family = sf.family.substr(0, 31);
    f.dos_path = dos;
    f.host = host;
    f.weight = sf.weight;
    f.italic = sf.italic;
    f.fixed_pitch = sf.fixed_pitch;
    f.symbol = sf.symbol;
    f.charset = sf.charset;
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
            f.fixed_pitch = info.dfPixWidth != 0;
            f.charset = info.dfCharSet;
            f.symbol = info.dfCharSet == 2;
            f.pitch_and_family = static_cast<BYTE>((info.dfPitchAndFamily & 0xF0) | (info.dfPixWidth ? 0 : 1));
            f.first_char = info.dfFirstChar;
            reg.faces.push_back(std::move(f));
            face = &reg.faces.back();
        }
        face->sizes.push_back({static_cast<int>(i), info.dfPixHeight, info.dfPoints, info.dfVertRes, info.dfHorizRes});
    }
}

std::string signature() {
    if (!tree::exists()) return {};
    std::string s = tree::windows_dir() + "|" + tree::system_dir() + "|";
    if (auto root = tree::drive_root('C')) s += root->string();
    for (const char* name : {"fonts", "FontSubstitutes", "TrueType"})
        for (const auto& [k, v] : section(name)) s += "|" + k + "=" + v;
    const dospath::Resolved dir = dospath::resolve(font_directory());
    std::error_code ec;
    if (dir.error == dospath::ERR_NONE && dir.is_dir)
        for (const auto& e : fs::directory_iterator(dir.host, ec)) {
            s += "|" + e.path().filename().string();
            s += ":" + std::to_string(e.is_regular_file(ec) ? e.file_size(ec) : 0);
            const auto t = e.last_write_time(ec);
            s += ":" + std::to_string(t.time_since_epoch().count());
        }
    return s;
}

void build(Registry& reg) {
    reg = Registry{};
    // [fonts] first, in its order; then the TrueType files nobody named.
    for (const auto& [key, value] : section("fonts")) {
        std::string dos;
        fs::path host;
        const std::string v = trim(value);
        const bool tt = ends_with_nocase(v, ".TTF");
        const bool raster = ends_with_nocase(v, ".FON") || ends_with_nocase(v, ".FNT");
        if (!tt && !raster) continue;
        if (!resolve_font_path(v, dos, host)) {
            diag_note("font registry: [fonts] " + key + "=" + v + " left out: no such file in the tree");
            continue;
        }
        if (tt) add_truetype(reg, dos, host);
        else add_raster(reg, dos, host);
    }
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
    GetProfileString("TrueType", "TTEnable", "1", tt, sizeof tt);
    reg.truetype_enabled = std::atoi(tt) != 0;
}

// The face name of a LOGFONT, bounded to its 32 bytes.
std::string lf_face(const LOGFONT& lf) {
    std::size_t n = 0;
    while (n < sizeof lf.lfFaceName && lf.lfFaceName[n]) ++n;
    return trim(std::string(lf.lfFaceName, n));
}

// Nearest style among the faces of one family: weight first, then italic.
const Face* nearest(const std::vector<const Face*>& cands, const LOGFONT& lf) {
    const Face* best = nullptr;
    long best_score = 0;
    const int want = lf.lfWeight == 0 ? 400 : lf.lfWeight;
    for (const Face* f : cands) {
        const long score = std::abs(f->weight - want) * 2 + (f->italic != (lf.lfItalic != 0) ? 1 : 0);
        if (!best || score < best_score) {
            best = f;
            best_score = score;
        }
    }
    return best;
}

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
    if (sig != s.signature || sig.empty()) {
        s.signature = std::move(sig);
        if (s.signature.empty()) s.reg = Registry{};
        else build(s.reg);
    }
    return s.reg;
}

Match match_truetype(const LOGFONT& lf) {
    const Registry& reg = registry();
    Match m;
    const std::string asked = lf_face(lf);
    if (!asked.empty()) {
        if (auto c = family_faces(reg, FaceKind::TrueType, asked); !c.empty()) {
            m.face = nearest(c, lf);
            m.face_name = m.face->family;
            return m;
        }
        for (const Alias& a : reg.aliases)
            if (dospath::equal_nocase(a.alias, asked))
                if (auto c = family_faces(reg, FaceKind::TrueType, a.face); !c.empty()) {
                    m.face = nearest(c, lf);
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
    if (!at_res.empty()) c = std::move(at_res);
    return c.empty() ? nullptr : nearest(c, lf);
}

const RasterSize* raster_size_for(const Face& face, int pix_height) {
    const RasterSize* best = nullptr;
    const RasterSize* smallest = nullptr;
    for (const RasterSize& s : face.sizes) {
        if (!smallest || s.pix_height < smallest->pix_height) smallest = &s;
        if (s.pix_height <= pix_height && (!best || s.pix_height > best->pix_height)) best = &s;
    }
    return best ? best : smallest;
}

std::vector<BYTE> read_face_file(const Face& face) {
    if (!dospath::inside_tree(face.host)) return {};
    return read_host(face.host);
}

}  // namespace win::fonts

namespace win {

BOOL16 GetRasterizerCaps(RASTERIZER_STATUS* status, INT16 size) {
    if (!status || size < static_cast<INT16>(sizeof(RASTERIZER_STATUS))) return FALSE;
    const fonts::Registry& reg = fonts::registry();
    status->nSize = sizeof(RASTERIZER_STATUS);
    status->wFlags = 0;
    status->nLanguageID = 0;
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
