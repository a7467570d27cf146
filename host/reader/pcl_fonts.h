// The printer's fonts as the reader draws them: resident fonts selected by
// their characteristics (host/reader/printer_fonts.h), bitmap soft fonts from
// their downloaded glyphs and TrueType (format 15) soft fonts reassembled
// into a font file and drawn with FreeType; and the checker of downloaded
// font data, whose findings name the byte.
#pragma once

#include "host/reader/image.h"
#include "host/reader/tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace reader::pclfonts {

using FindingSink = std::function<void(std::size_t offset, const std::string& code, const std::string& text)>;

// What ESC(s / ESC)s and the symbol-set commands ask for.
struct Request {
    std::string symbol_set = "19U";
    int spacing = 0;        // 0 fixed, 1 proportional
    double pitch = 10;      // characters per inch
    double height = 12;     // points
    int style = 0;
    int weight = 0;
    int typeface = 4099;
    int soft_id = -1;       // ESC(#X: a downloaded font, -1 by characteristics
};

// One glyph ready to draw: 1-bit rows, placed from the cursor.
struct Glyph {
    int left = 0;    // from the cursor to the first column
    int top = 0;     // from the baseline up to the first row
    int width = 0, rows = 0;
    std::vector<std::uint8_t> bits;  // rows of (width + 7) / 8 bytes, bit 7 leftmost
    double advance = 0;              // dots
    bool ok = false;                 // a glyph source exists
    int orientation = 0;             // a bitmap character's: 1 landscape, its bits as the sheet carries them
};

// A glyph `factor` times as large: each of its dots a square of factor x factor.
Glyph enlarged(const Glyph& g, int factor);
// A glyph turned counterclockwise by 90, 180 or 270 degrees about its
// origin (the pen on the baseline), as a print direction sets it: drawn at
// the same cursor, its ink lies where the turned writing puts it.
Glyph turned(const Glyph& g, int degrees);
// A landscape character turned back upright for a landscape page, which the
// reader draws as the page is read (a quarter turn clockwise).
Glyph upright(const Glyph& landscape);

// The printer advance rule of scalable fonts (also the driver's ScaleWidth):
// the size in dots of the em for a height in points at a resolution, and the
// advance of a design width.
int em_dots(double height_pt, int resolution);
int scaled_advance(int design_width, int em, int units_per_em);

class FontStore {
public:
    FontStore();
    ~FontStore();
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;

    void set_sink(FindingSink sink) { sink_ = std::move(sink); }
    // ESC*c#D, ESC*c#E, ESC*c#F.
    void font_id(int id) { current_id_ = id; }
    void char_code(int code) { current_code_ = code; }
    void control(int what);
    // ESC)s#W and ESC(s#W with their payloads (offset: of the payload in the job).
    void header(ByteSpan payload, std::size_t offset);
    void character(ByteSpan payload, std::size_t offset);
    bool has_font(int id) const;
    // The glyph of a byte in the requested font at a resolution.
    Glyph glyph(const Request& r, std::uint8_t code, int resolution, std::size_t offset);
    void reset();  // a new job
    // The font file a downloaded format-15 font reassembles into (empty when
    // it does not), and the glyph each character code of it carries.
    std::vector<std::uint8_t> truetype_file(int id, std::map<int, int>* code_glyph = nullptr);
    // A resident font by the face its metrics carry (the capture's road):
    // the row of that face nearest in weight and italic, at a height in points
    // (scalable) or the row's own fixed size; a fixed-pitch row at `pitch`
    // characters per inch (0: the row's own, else 10). ok false: no such face.
    Glyph resident_by_face(const std::string& face, int weight, bool italic, double height_pt, std::uint8_t code,
                           int resolution, double pitch = 0);

private:
    struct Soft;
    struct Face;
    Face* face_file(const std::string& path);
    Glyph resident_glyph(const Request& r, std::uint8_t code, int resolution, std::size_t offset);
    Glyph soft_glyph(Soft& s, const Request& r, std::uint8_t code, int resolution);
    void finding(std::size_t offset, const std::string& code, const std::string& text);
    void check_truetype_header(Soft& s, ByteSpan p, std::size_t offset);
    bool build_sfnt(Soft& s);
    Glyph cached(void* face, unsigned gid, int em, int units_per_em, double fixed_advance);

    FindingSink sink_;
    int current_id_ = 0;
    int current_code_ = 0;
    std::map<int, std::unique_ptr<Soft>> soft_;
    std::map<std::string, std::unique_ptr<Face>> faces_;
    void* lib_ = nullptr;  // FT_Library
    bool substituted_flagged_ = false;
    bool unknown_set_flagged_ = false;
    // Rendered glyphs by face, glyph, size and fixed advance (a text page
    // repeats few glyphs many times).
    std::map<std::tuple<void*, unsigned, int, long long>, Glyph> glyph_cache_;
};

// Calls paint(px, py) for each ink dot of a glyph whose origin is at
// floor(x) and baseline at `baseline` and that lies on the image; dots off
// the image are counted in `clipped`.
template <class Paint>
void paint_glyph(const Image& image, const Glyph& g, double x, long baseline, Paint&& paint,
                 std::size_t* clipped = nullptr) {
    const long ox = long(std::floor(x)) + g.left, oy = baseline - g.top;
    const std::size_t rb = std::size_t((std::max(g.width, 0) + 7) / 8);
    // Only the rows the glyph has bits for: a downloaded character may claim
    // a size far beyond its data, and those rows are blank.
    const int rows = rb ? int(std::min<std::size_t>(std::size_t(std::max(g.rows, 0)), g.bits.size() / rb)) : 0;
    for (int gy = 0; gy < rows; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            const std::size_t at = std::size_t(gy) * rb + std::size_t(gx / 8);
            if (!((g.bits[at] >> (7 - gx % 8)) & 1)) continue;
            if (!image.contains(ox + gx, oy + gy)) {
                if (clipped) ++*clipped;
                continue;
            }
            paint(int(ox + gx), int(oy + gy));
        }
}

// Puts a glyph's ink on an image with its origin at floor(x) and the
// baseline at `baseline`; pixels off the image are counted in `clipped`.
void draw_glyph(Image& image, const Glyph& g, double x, long baseline, Rgb ink, std::size_t* clipped = nullptr);

// A PCL download file as the printer takes it under the font ID `id`: its
// font header and characters go into the store (what draws the text of a
// soft font the driver downloads from that file). False when the file does
// not read to its end or holds no font header.
bool load_download(FontStore& store, int id, ByteSpan file);

// Standalone check of a job's font downloads (what the reader reports while
// it draws them): the findings only.
std::vector<Finding> check_fonts(ByteSpan job);
// The font commands of a job (IDs, codes, headers, characters) into a store.
void read_fonts(FontStore& store, ByteSpan job);

}  // namespace reader::pclfonts
