// `kit print`: prints a document through the printer driver installed in the
// kit's default Windows tree, as an application does, and writes the printer
// data to a file.
#include "driver/core/drvfile.h"
#include "driver/fonts/fontmap.h"
#include "driver/fonts/physfont.h"
#include "host/command.h"
#include "host/printkit/printkit.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/include/softfont_keys.h"
#include "platform/kernel/kernel.h"
#include "platform/module/module.h"
#include "platform/dialog/shot.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace win;
using namespace kit::printkit;

struct Options {
    fs::path out = "job.prn";
    std::string document = "test";
    int pages = 1;
    std::string paper;
    bool landscape = false;
    int copies = 0;  // 0: the printer's own setting
    int color = 0;  // 0 the printer's default, 1 mono, 2 colour
    int resolution = 0;
    int mode = 0;  // 0 default, 1 raster, 2 HP-GL/2
    int compression = -1;
    std::vector<Setting> sets;
    std::string port = "LPT1:";
    bool win31 = false;
    std::optional<fs::path> capture;
    std::optional<fs::path> script;
};

const char* kHelp =
    "usage: kit print [OPTIONS]\n"
    "Prints a document through the Varnock KT-9050K driver of the kit's default\n"
    "Windows tree and writes the printer data to a file.\n"
    "\n"
    "  --out FILE              the printer data (default job.prn)\n"
    "  --document test|blank|FILE\n"
    "                          the built-in test document, a blank page, a PNG\n"
    "                          image (fitted to the page) or a text file\n"
    "  --pages N               pages to print (1-999)\n"
    "  --paper NAME            a paper the printer offers (name or DMPAPER code)\n"
    "  --landscape             landscape orientation\n"
    "  --copies N              copies (1-999)\n"
    "  --color, --mono         colour or monochrome\n"
    "  --resolution 300|600    print quality\n"
    "  --raster, --hpgl2       raster or HP-GL/2 vector pages\n"
    "  --compression N         the driver's compression setting (0-15)\n"
    "  --set KEY=VALUE         a key of the printer's settings section of WIN.INI;\n"
    "                          --set [SECTION]KEY=VALUE another section (repeatable)\n"
    "  --port NAME             the printer port (default LPT1:)\n"
    "  --win95, --win31        print on a Windows 95 (default) or 3.1 tree\n"
    "  --capture DIR           write each page as the driver drew it (page-N.png)\n"
    "  --script FILE           user input for the prompts the job shows (manual\n"
    "                          duplex, an overlay being recorded), in the language\n"
    "                          of kit run --script\n"
    "  --help                  this text\n";

int usage_error(const std::string& msg) {
    std::fprintf(stderr, "kit print: %s\n(see kit print --help)\n", msg.c_str());
    return 2;
}

bool number(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

const std::map<std::string, int>& paper_names() {
    static const std::map<std::string, int> m{{"letter", 1},   {"legal", 5},  {"executive", 7}, {"a4", 9},
                                              {"a5", 11},      {"b5", 13},    {"env10", 20},    {"dl", 27},
                                              {"c5", 28},      {"c4", 30},    {"envb5", 34},    {"monarch", 37}};
    return m;
}

int parse(const std::vector<std::string>& args, Options& o, bool& help) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--out") {
            if (!value(v) || v.empty()) return usage_error("--out needs a file");
            o.out = v;
        } else if (a == "--document") {
            if (!value(v) || v.empty()) return usage_error("--document needs test, blank or a file");
            o.document = v;
        } else if (a == "--pages") {
            if (!value(v) || !number(v, 1, 999, o.pages)) return usage_error("--pages needs a number from 1 to 999");
        } else if (a == "--copies") {
            if (!value(v) || !number(v, 1, 999, o.copies)) return usage_error("--copies needs a number from 1 to 999");
        } else if (a == "--paper") {
            if (!value(v) || v.empty()) return usage_error("--paper needs a paper name or number");
            o.paper = v;
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--color" || a == "--colour") {
            o.color = 2;
        } else if (a == "--mono") {
            o.color = 1;
        } else if (a == "--resolution") {
            if (!value(v) || (v != "300" && v != "600")) return usage_error("--resolution is 300 or 600");
            o.resolution = std::stoi(v);
        } else if (a == "--raster") {
            o.mode = 1;
        } else if (a == "--hpgl2") {
            o.mode = 2;
        } else if (a == "--compression") {
            if (!value(v) || !number(v, 0, 15, o.compression)) return usage_error("--compression needs a number from 0 to 15");
        } else if (a == "--set") {
            Setting s;
            std::string err;
            if (!value(v) || !parse_setting(v, s, err)) return usage_error(err.empty() ? "--set needs KEY=VALUE" : err);
            o.sets.push_back(s);
        } else if (a == "--port") {
            if (!value(v) || v.empty() || v.size() > 31 || v.find_first_of(",=[]\r\n") != std::string::npos)
                return usage_error("--port needs a port name (LPT1:, COM1:, FILE:, ...)");
            o.port = v;
        } else if (a == "--win31") {
            o.win31 = true;
        } else if (a == "--win95") {
            o.win31 = false;
        } else if (a == "--script") {
            if (!value(v) || v.empty()) return usage_error("--script needs a file");
            o.script = fs::path(v);
        } else if (a == "--capture") {
            if (!value(v) || v.empty()) return usage_error("--capture needs a directory");
            o.capture = fs::path(v);
        } else {
            return usage_error("unknown option " + a);
        }
    }
    if (o.capture && o.mode == 2) return usage_error("--capture draws bands, which HP-GL/2 pages do not have; leave out --hpgl2");
    return 0;
}

// The capture of one page: the bands the driver drew, assembled.
struct Capture {
    fs::path dir;
    bool landscape = false;  // bands are strips cut from the right edge
    std::array<std::uint8_t, 256> tone{};  // what each plane value prints as
    int page = 0;
    Image image;
    std::vector<fs::path> written;
    std::string error;
    int resolution = 300;
    std::vector<gdi::TextCall> texts;  // device-font text of the page, drawn last
    std::vector<std::map<std::uint8_t, engine::Glyph>> engine_glyphs;  // of each text in a TrueType font
    reader::pclfonts::FontStore fonts;
    std::string port;
    // The port's soft fonts by face (the PFM's), each loaded from its
    // download file under its key's number; read at the first soft-font text.
    std::optional<std::map<std::string, int>> soft_faces;
};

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

// What the printer draws a soft font with is the font's download file: each
// SoftFont<n> key of the port's section that names one is loaded under n,
// found by the face its metrics file gives.
const std::map<std::string, int>& soft_faces(Capture& c) {
    if (c.soft_faces) return *c.soft_faces;
    c.soft_faces.emplace();
    char section[120];
    if (morvexa::MakeDevicePortKey(kDriverName, c.port.c_str(), section, sizeof section) <= 0) return *c.soft_faces;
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
        std::memcpy(&faceAt, pfm.data() + 105, 4);
        if (faceAt >= pfm.size()) continue;
        const std::string face(pfm.c_str() + faceAt);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(download.data());
        if (reader::pclfonts::load_download(c.fonts, id, reader::ByteSpan(bytes, download.size())))
            c.soft_faces->emplace(face, id);
    }
    return *c.soft_faces;
}

// The engine's glyphs of a TrueType string are taken while its font lives
// (an application may delete the font before the page ends).
void capture_text(void* ctx, const gdi::TextCall& t) {
    auto& c = *static_cast<Capture*>(ctx);
    c.texts.push_back(t);
    std::map<std::uint8_t, engine::Glyph>& glyphs = c.engine_glyphs.emplace_back();
    FONTINFO fi;
    if (t.font.size() < sizeof fi) return;
    std::memcpy(&fi, t.font.data(), sizeof fi);
    if (!(fi.dfType & 0x0100)) return;
    for (const char ch : t.text) {
        const auto code = static_cast<std::uint8_t>(ch);
        if (glyphs.count(code)) continue;
        engine::Glyph g;
        if (engine::glyph(t.font.data(), code, g)) glyphs.emplace(code, std::move(g));
    }
}

// Device-font text as the printer draws it: each character's glyph from the
// font's source (the resident font of that face, or the TrueType engine's
// instance) at the layout GDI gave the driver, with the baseline dfAscent
// below y. Characters starting left of the clip are skipped; one ending past
// its right edge ends the run (along the direction of writing: 0, 900, 1800
// or 2700 tenths of a degree; other directions are not drawn).
void draw_texts(Capture& c) {
    if (c.texts.empty() || c.image.width == 0) {
        c.texts.clear();
        c.engine_glyphs.clear();
        return;
    }
    reader::Image layer(c.image.width, c.image.height);
    for (std::size_t k = 0; k < c.texts.size(); ++k) {
        const gdi::TextCall& t = c.texts[k];
        const int dir = ((t.xform.txfEscapement % 3600) + 3600) % 3600;
        if (t.font.size() < sizeof(FONTINFO) || dir % 900 != 0) continue;
        // (a, b) along and across the writing, in page dots.
        auto turn = [dir](double a, double b, double& px, double& py) {
            switch (dir) {
            case 900: px = b, py = -a; break;
            case 1800: px = -a, py = -b; break;
            case 2700: px = -b, py = a; break;
            default: px = a, py = b; break;
            }
        };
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
                const auto& faces = soft_faces(c);
                if (auto it = faces.find(face); it != faces.end()) soft = it->second;
            }
        }
        const int height = std::abs(t.lf.lfHeight);
        const double points = height ? height * 72.0 / c.resolution : 12.0;
        // A fixed-pitch font is selected by its pitch, which sets its size in the printer.
        const double pitch = !(fi.dfPitchAndFamily & 1) && fi.dfAvgWidth ? double(c.resolution) / fi.dfAvgWidth : 0;
        double x = 0;  // along the writing, from the start
        // The clip's extent along the writing, from the start point.
        double lo = t.clip.left - t.x, hi = t.clip.right - t.x;
        if (dir == 900) lo = t.y - t.clip.bottom, hi = t.y - t.clip.top;
        if (dir == 1800) lo = t.x - t.clip.right, hi = t.x - t.clip.left;
        if (dir == 2700) lo = t.clip.top - t.y, hi = t.clip.bottom - t.y;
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
            reader::pclfonts::Glyph g;
            if (truetype) {
                const auto& glyphs = c.engine_glyphs[k];
                if (auto it = glyphs.find(code); it != glyphs.end()) {
                    const engine::Glyph& eg = it->second;
                    g.left = eg.left, g.top = eg.top, g.width = eg.width, g.rows = eg.rows, g.bits = eg.bits, g.ok = true;
                }
            } else if (soft >= 0) {
                reader::pclfonts::Request r;
                r.soft_id = soft;
                g = c.fonts.glyph(r, code, c.resolution, 0);
            } else {
                g = c.fonts.resident_by_face(face, fi.dfWeight, fi.dfItalic != 0, points, code, c.resolution, pitch);
                // A device font realized for a face the driver substitutes
                // carries the asked name; the printer sets the resident face.
                if (!g.ok)
                    if (const char* printed = morvexa::FaceSubstitute(face))
                        g = c.fonts.resident_by_face(printed, fi.dfWeight, fi.dfItalic != 0, points, code, c.resolution, pitch);
            }
            if (g.ok) {
                // The glyph's pixels from the pen (at floor(x)) and the baseline dfAscent across.
                const std::size_t rb = static_cast<std::size_t>((g.width + 7) / 8);
                for (int gy = 0; gy < g.rows; ++gy)
                    for (int gx = 0; gx < g.width; ++gx) {
                        const std::size_t at = static_cast<std::size_t>(gy) * rb + static_cast<std::size_t>(gx / 8);
                        if (at >= g.bits.size() || !((g.bits[at] >> (7 - gx % 8)) & 1)) continue;
                        double px, py;
                        turn(std::floor(x) + g.left + gx, fi.dfAscent - g.top + gy, px, py);
                        const long ix = t.x + static_cast<long>(px), iy = t.y + static_cast<long>(py);
                        if (layer.contains(ix, iy)) layer.set(static_cast<int>(ix), static_cast<int>(iy), reader::kBlack);
                    }
            }
            x += w + extra;
        }
    }
    for (int y = 0; y < c.image.height; ++y)
        for (int x = 0; x < c.image.width; ++x)
            if (!layer.white_at(x, y)) {
                std::uint8_t* p = c.image.rgb.data() + (static_cast<std::size_t>(y) * c.image.width + x) * 3;
                p[0] = p[1] = p[2] = 0;
            }
    c.texts.clear();
    c.engine_glyphs.clear();
}

void capture_band(void* ctx, const BITMAP& band, const GRECT& rect) {
    auto& c = *static_cast<Capture*>(ctx);
    if (!band.bmBits) return;
    const int right = std::max<int>(rect.right, c.image.width), bottom = std::max<int>(rect.bottom, c.image.height);
    if (right > c.image.width || bottom > c.image.height) {
        Image grown;
        grown.width = right;
        grown.height = bottom;
        grown.rgb.assign(static_cast<std::size_t>(right) * bottom * 3, 255);
        for (int y = 0; y < c.image.height; ++y)
            std::memcpy(grown.rgb.data() + static_cast<std::size_t>(y) * right * 3,
                        c.image.rgb.data() + static_cast<std::size_t>(y) * c.image.width * 3, static_cast<std::size_t>(c.image.width) * 3);
        c.image = std::move(grown);
    }
    const bool colour = band.bmPlanes == 3 && band.bmBitsPixel == 8;
    // A landscape strip narrower than its bitmap (the last one, its bitmap
    // rounded to 16 dots) has the bitmap's last column on the strip's last
    // page column, so its first columns lie left of the strip.
    const int left = c.landscape && band.bmWidth > rect.right - rect.left ? rect.right - band.bmWidth : rect.left;
    for (int by = 0; by < band.bmHeight && rect.top + by < rect.bottom; ++by)
        for (int bx = std::max(0, rect.left - left); bx < band.bmWidth && left + bx < rect.right; ++bx) {
            std::uint8_t* p = c.image.rgb.data() + (static_cast<std::size_t>(rect.top + by) * c.image.width + left + bx) * 3;
            if (colour) {
                for (int k = 0; k < 3; ++k) p[k] = c.tone[bitmap_row(band, k, by)[bx]];
            } else {
                const std::uint8_t v = mono_get(bitmap_row(band, 0, by), bx) ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            }
        }
}

void capture_page(void* ctx, bool ok) {
    auto& c = *static_cast<Capture*>(ctx);
    ++c.page;
    draw_texts(c);
    if (ok && c.image.width > 0) {
        const fs::path file = c.dir / ("page-" + std::to_string(c.page) + ".png");
        if (write_png(file, c.image, c.error)) c.written.push_back(file);
    }
    c.image = Image{};
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "kit print: %s\n", msg.c_str());
    return 1;
}

// 1 to 4 for "LPT1:" to "LPT4:" (with or without the colon, any case), else 0.
int LptNumber(const std::string& port) {
    std::string p = port;
    if (!p.empty() && p.back() == ':') p.pop_back();
    if (p.size() != 4 || (p[0] | 0x20) != 'l' || (p[1] | 0x20) != 'p' || (p[2] | 0x20) != 't') return 0;
    return p[3] >= '1' && p[3] <= '4' ? p[3] - '0' : 0;
}

int run(const std::vector<std::string>& args) {
    Options o;
    bool help = false;
    if (const int r = parse(args, o, help)) return r;
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The document, read before anything is printed.
    Image image;
    std::vector<std::string> lines;
    std::string err;
    const bool builtin = o.document == "test" || o.document == "blank";
    if (!builtin) {
        std::ifstream in(o.document, std::ios::binary);
        if (!in) return fail("cannot read " + o.document);
        char sig[8] = {};
        in.read(sig, 8);
        if (in.gcount() == 8 && std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) == 0) {
            if (!read_png(o.document, image, err)) return fail(err);
        } else {
            // A picture that is not one would print its bytes as text.
            std::string ext = fs::path(o.document).extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".png") return fail(o.document + " is not a PNG file");
            std::error_code ec;
            if (fs::file_size(o.document, ec) > (1u << 20)) return fail(o.document + " is too large for a text document (1 MB at most)");
            in.clear();
            in.seekg(0);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
            }
        }
    }
    if (o.capture && o.mode == 0) {
        std::fprintf(stderr, "kit print: --capture prints in raster mode\n");
        o.mode = 1;
    }
    if (!open_default_tree(kit::kit_home(), o.win31, o.port, err)) return fail(err);
    // A print run is an interactive run: the job header and the job-interval
    // file see the real time. KIT_CLOCK=virtual keeps the layer's fixed test
    // clock, for printer data that is the same from run to run.
    if (const char* c = std::getenv("KIT_CLOCK"); !(c && std::strcmp(c, "virtual") == 0)) win::clock_use_real();
    // --set: the printer's own section (Windows 3.1 reads it; Windows 95 reads the printer data).
    const std::string printerSection = printer_section(o.port);
    std::vector<std::pair<Setting, std::string>> restore;
    for (const Setting& s : o.sets) {
        const std::string section = s.section.empty() ? printerSection : s.section;
        if (s.section.empty() && !o.win31)
            std::fprintf(stderr, "kit print: warning: on Windows 95 the driver reads the printer data, not [%s]\n", section.c_str());
        char old[256] = {};
        GetProfileString(section.c_str(), s.key.c_str(), "\x01", old, sizeof old);
        restore.emplace_back(Setting{section, s.key, ""}, old);
        WriteProfileString(section.c_str(), s.key.c_str(), s.value.c_str());
    }
    struct Restore {
        std::vector<std::pair<Setting, std::string>>& r;
        ~Restore() {
            for (auto& [s, v] : r) WriteProfileString(s.section.c_str(), s.key.c_str(), v == "\x01" ? nullptr : v.c_str());
        }
    } restorer{restore};

    // The settings, as an application takes them: the driver's record, changed in its fields.
    const HINSTANCE drv = LoadLibrary((std::string(kDriverName) + ".DRV").c_str());
    if (drv < 32) return fail(std::string("the driver ") + kDriverName + ".DRV cannot be loaded from the default tree (error " + std::to_string(drv) + ")");
    struct Free {
        HINSTANCE h;
        ~Free() { FreeLibrary(h); }
    } freeDrv{drv};
    auto extDeviceMode = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    auto devCaps = module::get_proc<std::remove_pointer_t<DeviceCapabilitiesProc>>(drv, "DEVICECAPABILITIES", driver_sig::DEVICECAPABILITIES);
    if (!extDeviceMode || !module::get_proc_checked(drv, "ENABLE", driver_sig::ENABLE))
        return fail(std::string("the driver ") + kDriverName + " does not export its entry points (ENABLE, EXTDEVICEMODE) yet");
    std::vector<BYTE> dm(407, 0);
    if (extDeviceMode(0, drv, dm.data(), kDeviceName, o.port.c_str(), nullptr, nullptr, DM_COPY) < 0)
        return fail("the driver could not give its settings (EXTDEVICEMODE)");
    auto put16 = [&](std::size_t at, int v) {
        dm[at] = static_cast<BYTE>(v & 0xFF);
        dm[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    DWORD fields = static_cast<DWORD>(dm[40] | (dm[41] << 8) | (dm[42] << 16) | (dm[43] << 24));
    if (!o.paper.empty()) {
        int code = 0;
        if (!number(o.paper, 1, 32767, code)) {
            std::string lower = o.paper;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto it = paper_names().find(lower);
            if (it == paper_names().end()) return usage_error("unknown paper " + o.paper);
            code = it->second;
        }
        bool offered = false;
        if (devCaps) {
            const DWORD n = devCaps(kDeviceName, o.port.c_str(), DC_PAPERS, nullptr, nullptr);
            std::vector<WORD> papers(n < 512 ? n : 0);
            if (!papers.empty()) devCaps(kDeviceName, o.port.c_str(), DC_PAPERS, reinterpret_cast<LPSTR>(papers.data()), nullptr);
            for (WORD p : papers) offered = offered || p == code;
        }
        if (!offered) return usage_error("the printer does not offer the paper " + o.paper);
        put16(46, code);
        fields |= 0x2;
    }
    if (o.landscape) {
        put16(44, 2);
        fields |= 0x1;
    }
    if (o.copies) {
        put16(54, o.copies);
        fields |= 0x100;
    }
    if (o.color) {
        put16(60, o.color);
        fields |= 0x800;
    }
    if (o.resolution) put16(403, o.resolution == 300 ? -1 : -2);  // relative quality
    if (o.mode) dm[155] = o.mode == 2 ? 1 : 0;
    if (o.compression >= 0) dm[231] = static_cast<BYTE>(o.compression);
    for (int k = 0; k < 4; ++k) dm[40 + k] = static_cast<BYTE>(fields >> (8 * k));

    const HDC dc = CreateDC(kDriverName, kDeviceName, o.port.c_str(), dm.data());
    if (!dc) return fail(gdi::last_error());
    const bool hpgl = (GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING) == 0;
    std::fprintf(stderr, "kit print: the driver prints %s pages at %d x %d dots\n", hpgl ? "HP-GL/2" : "raster",
                 GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    Capture cap;
    gdi::BandObserver obs{&capture_band, &capture_page, &cap};
    if (o.capture) {
        std::error_code ec;
        fs::create_directories(*o.capture, ec);
        cap.dir = *o.capture;
        cap.landscape = GetDeviceCaps(dc, HORZRES) > GetDeviceCaps(dc, VERTRES);
        // A raster colour page at 300 dpi is always dithered by the table
        // (printer screening comes with the best quality, at 600 dpi).
        cap.tone = printed_tones(GetDeviceCaps(dc, LOGPIXELSX));
        cap.resolution = GetDeviceCaps(dc, LOGPIXELSY);
        cap.port = o.port;
        gdi::set_band_observer(dc, &obs);
        const gdi::TextObserver text_obs{&capture_text, &cap};
        gdi::set_text_observer(dc, &text_obs);  // copied by GDI
    }
    // On LPT1: to LPT4: the job goes through the port to the simulated printer
    // behind it, which logs what it received; on any other port to a file of the
    // tree. Either way the bytes then go to --out under a temporary name.
    const int lpt = LptNumber(o.port);
    if (lpt) win::vpd::connect_spooler();
    const std::string jobFile = "C:\\TEMP\\KITPRINT.PRN";
    std::error_code ec;
    fs::remove(fs::path(kit::kit_home()) / (o.win31 ? "tree-win31" : "tree-win95") / "TEMP" / "KITPRINT.PRN", ec);
    DOCINFO di{sizeof(DOCINFO), "kit print", lpt ? nullptr : jobFile.c_str()};
    // The prompts of the job (manual duplex, an overlay recorded) are modal
    // dialogs: the script's steps answer them while they wait.
    if (o.script) {
        std::ifstream in(*o.script, std::ios::binary);
        if (!in) {
            DeleteDC(dc);
            return fail("cannot read " + o.script->string());
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (!win::user::QueueShotScript(text, "", &error)) {
            DeleteDC(dc);
            std::fprintf(stderr, "kit print: %s: %s\n", o.script->string().c_str(), error.c_str());
            return 2;
        }
    }
    SetAbortProc(dc, nullptr);
    if (StartDoc(dc, &di) <= 0) {
        DeleteDC(dc);
        return fail("the driver could not start the document (STARTDOC)");
    }
    const int pages = builtin || !image.width ? o.pages : 1;
    for (int p = 0; p < pages; ++p) {
        StartPage(dc);
        if (o.document == "test") draw_test_page(dc, p);
        else if (image.width) draw_image_page(dc, image);
        else if (!builtin) draw_text_page(dc, lines, static_cast<std::size_t>(p) * 60, 60);
        if (EndPage(dc) <= 0) {
            AbortDoc(dc);
            DeleteDC(dc);
            return fail("the driver failed page " + std::to_string(p + 1));
        }
    }
    if (EndDoc(dc) <= 0) {
        DeleteDC(dc);
        return fail("the driver could not end the document (ENDDOC)");
    }
    DeleteDC(dc);
    if (!cap.error.empty()) return fail(cap.error);
    if (win::user::ScriptStepsLeft() != 0) return fail("the job ended before the script did");
    const fs::path treeRoot = fs::path(kit::kit_home()) / (o.win31 ? "tree-win31" : "tree-win95");
    const fs::path hostJob = treeRoot / "TEMP" / "KITPRINT.PRN";
    const fs::path tmp = o.out.string() + ".tmp";
    std::string printerLog;
    if (lpt) {
        const auto jobs = win::vpd::jobs(lpt);
        if (jobs.empty()) return fail("the printer on " + o.port + " received no job");
        const std::string logName = "PRINTER" + std::to_string(lpt) + ".LOG";
        if (win::vpd::write_printer_log(lpt, ("C:\\WINDOWS\\" + logName).c_str()))
            printerLog = (treeRoot / "WINDOWS" / logName).string();
        // A job of several passes (manual duplex) reaches the printer as
        // several spool jobs: all of them, in the order they came.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& job : jobs)
            f.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
        f.close();
        if (!f) ec = std::make_error_code(std::errc::io_error);
    } else {
        if (!fs::exists(hostJob, ec)) return fail("the spooler delivered no printer data");
        fs::copy_file(hostJob, tmp, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) fs::rename(tmp, o.out, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail("cannot write " + o.out.string());
    }
    std::printf("printer data: %s (%ju bytes)\n", o.out.string().c_str(), static_cast<std::uintmax_t>(fs::file_size(o.out, ec)));
    for (const fs::path& f : cap.written) std::printf("page: %s\n", f.string().c_str());
    if (!printerLog.empty()) std::printf("printer log: %s\n", printerLog.c_str());
    return 0;
}

const kit::KitCommand kPrint("print", "print a document through the driver into a printer-data file", &run);

}  // namespace
