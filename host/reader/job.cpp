// Reading a job back into pages: the PCL environment, raster graphics with
// their seeds and placement, device-font text as boxes, HP-GL/2 pen moves.
//
// The rules are the printer's, not the driver's: the driver's cursor cache and
// seed bookkeeping are not trusted, so a round trip shows where they differ.
#include "host/reader/job.h"

#include "host/reader/pcl_fonts.h"
#include "host/reader/plotter.h"
#include "host/reader/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace reader {

namespace {

// Replays a print job, token by token, against a model of the printer's state. Builder::run pulls
// the tokens and process sends each to the PCL, text, HP-GL/2 or PJL handler; these change the
// shared cursor, fonts and raster settings or mark the open page. Raster data goes through
// transfer into the seed rows and from there onto the page. mark_page has to come before drawing,
// since it opens the page, and finish_page hands the page out. Oddities are recorded as findings
// and reading goes on, while the first failure ends the job. The functions at the end compare
// finished pages with captures and format reports.
constexpr std::size_t kFontStackDepth = 20;

// Decides how pixel_colour reads the seed rows. Indexed spreads an index's bits over several
// planes, while Pixels packs them side by side in one; rows of an Unsupported form read as white.
enum class PixelForm : std::uint8_t { Mono, Planes, Rgb24, Indexed, Pixels, Unsupported };

// What the job asked for, not a font that was found: the font store resolves it anew for each
// character. While soft_id is not negative it names a downloaded font.
struct Font {
    double height_pt = 12;
    double pitch = 10;  // characters per inch
    bool proportional = false;
    std::string symbol_set = "19U";
    int style = 0, weight = 0, typeface = 4099;
    int soft_id = -1;   // ESC(#X: a downloaded font
};

// Holds the whole state of one job and writes its results straight into `out`. `data`, `opt` and
// `out` are borrowed and have to outlive it.
struct Builder {
    ByteSpan data;
    const ReadOptions& opt;
    JobResult& out;

    // PCL environment (ESC E restores it)
    const PaperEntry* paper = &default_paper();
    // Set once a page set-up has matched a paper, so that marks made on the default paper can be
    // reported.
    bool paper_sent = false;
    bool landscape = false;
    int units = 300;
    // Kept as fractions; floor is applied where something is drawn, so small moves do not lose
    // their remainder.
    double x = 0, y = 0;  // cursor, page pixels
    int direction = 0;    // ESC&a#P: the print direction, degrees counterclockwise
    std::vector<std::pair<double, double>> cursor_stack;
    double lines_per_inch = 6;
    Font fonts[2];
    int font = 0;
    pclfonts::FontStore font_store;
    // Kept in page pixels; 0 means that the font's own widths count.
    double hmi = 0;  // ESC&k#H: character width until the next font change
    // 252 gives source OR texture, which with the black default texture is the source itself.
    int rop = 252;
    int offsets_dp[2] = {0, 0};  // ESC&l#U, ESC&l#Z: reported with the page
    int source_transparency = 0;  // 0: white source pixels leave the page alone
    int pattern_transparency = 0;  // 0: white texture pixels leave the page alone
    int pattern_type = 0;          // ESC*v#T: 0 solid foreground, 1 white, 2 shading, 3/4 hatch, user
    double rect_w = 0, rect_h = 0;
    int area_fill = 0;

    // raster settings and state
    int resolution = 75;
    int presentation = 3;
    std::string method = "0";
    // -1 means not set, which differs from 0: a source height of 0 drops every row.
    long source_width = -1, source_height = -1;
    long dest_w_dp = -1, dest_h_dp = -1;  // ESC*t#H, ESC*t#V: the scaled raster's size
    PixelForm form = PixelForm::Mono;
    int planes = 1;
    int index_bits = 1;                   // bits a pixel, indexed by pixel
    std::vector<Rgb> palette;             // the indexed colours (ESC*v#A#B#C, #I)
    Rgb foreground = kBlack;              // ESC*v#S: the palette entry's colour when it was chosen
    int component[3] = {0, 0, 0};
    // Scale mode (ESC*r3A): the source raster stretched over the destination.
    bool scaled = false;
    double scaled_w = 0, scaled_h = 0, scaled_top = 0;
    bool cmy = false;
    bool started = false;
    bool along_x = true;  // rows run along +X (else along +Y, advancing toward -X)
    // Page pixels along each side of one raster pixel, fixed at raster start.
    int k = 4;
    // Where rows begin along their own direction: an x when they run along +X, otherwise a y.
    long margin = 0;
    long row_pixels = 0;
    std::size_t row_bytes = 0;
    // Rows counted against the source height; skipped and blank rows are included.
    long rows_done = 0;
    // One row for each plane. It is both the result of the last decoding and the base that the
    // next row of that plane is decoded over.
    std::vector<std::vector<std::uint8_t>> seeds;
    std::vector<std::uint8_t> method_state;  // for transfer methods, cleared at raster start
    // The plane that the next row data goes to; 0 between complete rows.
    int plane = 0;

    // page
    bool page_open = false;
    // An open page without marks may be thrown away and opened again with another geometry; a
    // marked one has to be finished.
    bool page_marked = false;
    bool rop_flagged = false;
    bool texture_flagged = false;
    Page page;

    // HP-GL/2
    Plotter plotter;
    double frame_w_dp = -1, frame_h_dp = -1;  // ESC*c#X / #Y, -1: the page
    double frame_x = 0, frame_y = 0;          // ESC*c0T: the anchor

    // job
    bool began_with_uel = false;
    // Noted so that a job wrapped in UELs but without EOJ can be reported at the end.
    bool saw_eoj = false;
    bool last_was_uel = false;
    bool failed = false;

    // Both callbacks capture this object's address, so a Builder must not be copied or moved. The
    // plotter reports no offset of its own; hpgl_offset supplies that of the command being run.
    Builder(ByteSpan d, const ReadOptions& o, JobResult& r) : data(d), opt(o), out(r) {
        plotter.finding = [this](const std::string& code, const std::string& text) { finding(hpgl_offset, code, text); };
        font_store.set_sink([this](std::size_t at, const std::string& code, const std::string& text) { finding(at, code, text); });
        reset_plotter();
    }
    std::size_t hpgl_offset = 0;

    // Counts every finding but stores only the first ones of each code. With a limit of 2 the
    // third raises the count and its text is dropped.
    void finding(std::size_t offset, const std::string& code, std::string text) {
        std::size_t& n = out.summary.finding_counts[code];
        if (n++ < opt.findings_per_code) out.findings.push_back({offset, code, std::move(text)});
    }

    // Keeps the first error, as later ones may just follow from it. It does not stop anything
    // itself: callers check `failed` and leave.
    bool fail(std::size_t offset, std::size_t command, std::string message) {
        if (!failed) {
            failed = true;
            out.ok = false;
            out.error = {offset, command, std::move(message)};
        }
        return false;
    }

    // ---- geometry -------------------------------------------------------
    long page_width() const { return long(paper->cx_printable) * units / 300; }
    // Paper sizes are in 1/300 inch; multiplying first keeps the integer division exact at 600
    // units, where 3000 becomes 6000.
    long page_height() const { return long(paper->cy_printable) * units / 300; }
    // The cursor may stand above the printable area by the width of the top margin, hence the
    // negative lower limit in clamp_y.
    double top_limit() const { return double(paper->y_offset) * units / 300; }
    double clamp_x(double v) const { return std::clamp(v, 0.0, double(page_width())); }
    double clamp_y(double v) const { return std::clamp(v, -top_limit(), double(page_height())); }
    // The print direction turns the logical page the cursor moves in: its x
    // runs along the writing, its y down the lines, from the corner the turn
    // brings to the top left. The cursor itself stays in page pixels.
    std::pair<double, double> logical() const {
        // At 90 degrees the writing starts in the page's bottom left corner: the point (0, h)
        // becomes (0, 0), and moving up the page raises the logical x.
        const double w = double(page_width()), h = double(page_height());
        switch (direction) {
        case 90: return {h - y, x};
        case 180: return {w - x, h - y};
        case 270: return {y, w - x};
        default: return {x, y};
        }
    }
    // The inverse of logical(), and the two have to be changed together. At 90 degrees on a page
    // 3000 high, logical (100, 50) is page pixel (50, 2900), which logical() turns back into (100,
    // 50).
    std::pair<double, double> physical(double lx, double ly) const {
        const double w = double(page_width()), h = double(page_height());
        switch (direction) {
        case 90: return {ly, h - lx};
        case 180: return {w - lx, h - ly};
        case 270: return {w - ly, lx};
        default: return {lx, ly};
        }
    }
    // The limits belong to the page and not to the writing, so they are applied after the turn.
    void move_to_logical(double lx, double ly) {
        const auto [px, py] = physical(lx, ly);
        x = clamp_x(px);
        y = clamp_y(py);
    }
    // A move along the writing (horizontal) or down the lines (vertical).
    void move_h(double to) { move_to_logical(to, logical().second); }
    // Takes the other coordinate from the present cursor, so a vertical move leaves the place
    // along the line alone.
    void move_v(double to) { move_to_logical(logical().first, to); }
    double lx() const { return logical().first; }
    double ly() const { return logical().second; }
    // A width set by ESC&k#H wins. Otherwise 300 units at pitch 10 make 30 pixels; proportional
    // fonts are counted as pitch 10, as they have no single width.
    double char_width() const {
        if (hmi > 0) return hmi;
        const Font& f = fonts[font];
        return units / (f.pitch > 0 && !f.proportional ? f.pitch : 10.0);
    }

    // The picture frame in page pixels: the printable page unless set.
    void frame_to_plotter() {
        // Frame sizes are in decipoints, 720 to the inch: 720 at 300 units is 300 pixels. A
        // negative size selects the printable page.
        const double w = frame_w_dp >= 0 ? frame_w_dp * units / 720.0 : double(page_width());
        const double h = frame_h_dp >= 0 ? frame_h_dp * units / 720.0 : double(page_height());
        plotter_frame(plotter, frame_x, frame_y, w, h, units);
    }
    // The frame is computed from paper and units, so these have to be set before this is called.
    void reset_plotter() {
        frame_w_dp = frame_h_dp = -1;
        frame_x = frame_y = 0;
        frame_to_plotter();
        plotter_reset(plotter);
    }

    // Restores the environment but leaves the open page, the macros and the downloaded fonts.
    // pcl() decides about the page and the macros around this call.
    void reset_environment() {
        paper = &default_paper();
        paper_sent = false;
        landscape = false;
        units = 300;
        x = y = 0;
        direction = 0;
        cursor_stack.clear();
        lines_per_inch = 6;
        fonts[0] = fonts[1] = Font{};
        font = 0;
        hmi = 0;
        rop = 252;
        offsets_dp[0] = offsets_dp[1] = 0;
        source_transparency = 0;
        pattern_transparency = 0;
        pattern_type = 0;
        rect_w = rect_h = 0;
        area_fill = 0;
        resolution = 75;
        presentation = 3;
        method = "0";
        source_width = source_height = -1;
        dest_w_dp = dest_h_dp = -1;
        form = PixelForm::Mono;
        planes = 1;
        index_bits = 1;
        palette.clear();
        foreground = kBlack;
        cmy = false;
        started = false;
        scaled = false;
        plane = 0;
        // Has to come last, because the plotter's frame is taken from the paper and units restored
        // above.
        reset_plotter();
    }

    // ---- pages ----------------------------------------------------------
    void open_page(std::size_t offset) {
        // Calling this again is harmless, so every drawing path may do so. The page copies paper,
        // orientation and units at this moment and keeps them for its life.
        if (page_open) return;
        page = Page{};
        page.paper = paper;
        page.landscape = landscape;
        page.units = units;
        page.offset_left_dp = offsets_dp[0];
        page.offset_top_dp = offsets_dp[1];
        page.raster = Image(int(page_width()), int(page_height()));
        page_open = true;
        page_marked = false;
        rop_flagged = false;
        texture_flagged = false;
        // Checked as the page opens, because by then the job has settled on its units; the
        // comparison is of text, in the form the PJL line gave.
        auto res = out.summary.pjl_settings.find("RESOLUTION");
        if (res != out.summary.pjl_settings.end() && res->second != std::to_string(units))
            finding(offset, "resolution-mismatch",
                    "PJL RESOLUTION=" + res->second + " but " + std::to_string(units) + " PCL units per inch");
        auto ras = out.summary.pjl_settings.find("RAS1200MODE");
        if (ras != out.summary.pjl_settings.end() && ras->second == "ON")
            finding(offset, "ras1200-mode", "1200-dpi raster mode is on: the printer's own methods carry the rows");
    }

    // A page opened but not yet marked takes the new paper or units.
    void geometry_changed() {
        // Dropping the empty page makes the next open_page build it with the new size. A marked
        // page keeps its old geometry.
        frame_to_plotter();
        if (page_open && !page_marked) page_open = false;
    }

    // Opens the page when needed, so it has to run before anything touches page.raster. The
    // missing set-up is reported at a page's first mark, not at each one.
    void mark_page(std::size_t offset) {
        open_page(offset);
        if (!page_marked && !paper_sent)
            finding(offset, "page-without-setup", "marks on a page before any page set-up command");
        page_marked = true;
    }

    void finish_page(std::size_t offset, bool form_feed) {
        // Comes first because ending the raster moves the cursor and clears the started flag,
        // which must not carry over to the next page.
        if (started) end_raster(false);
        // Without a form feed an unmarked page is no page. With one it is, and open_page below
        // then makes a blank sheet.
        if (!form_feed && !(page_open && page_marked)) {
            page_open = false;
            return;
        }
        if (!form_feed) finding(offset, "page-not-ended", "a page with marks ended without a form feed");
        open_page(offset);
        page.ended_by_form_feed = form_feed;
        page.number = ++out.page_count;
        out.summary.raster_rows += page.raster_rows;
        // With a callback the pages are not collected, so out.pages stays empty while page_count
        // still counts them.
        if (opt.on_page)
            opt.on_page(page);
        else
            out.pages.push_back(std::move(page));
        // The old page may have been moved from or seen by the callback; a fresh one keeps its
        // marks and counts out of the next page.
        page = Page{};
        page_open = false;
        // The cursor goes home, but fonts, raster settings and the print direction carry on to the
        // next page.
        x = 0;
        y = 0;
    }

    // ---- raster ---------------------------------------------------------
    void start_raster(int mode, std::size_t offset) {
        // Fixes everything a row needs, its size, direction, margin and seeds, so the settings
        // must not change until the raster ends. pcl_group ends it before other commands run.
        if (started) {
            finding(offset, "raster-start-while-started", "raster start inside raster graphics (ignored)");
            return;
        }
        // 600 units at 300 dpi make each raster pixel 2 x 2 page pixels. The lower limit of 1
        // covers a resolution finer than the units.
        k = std::max(1, units / resolution);
        if (units % resolution)
            finding(offset, "raster-resolution", "raster resolution " + std::to_string(resolution) +
                                                     " does not divide " + std::to_string(units) + " units");
        // On a landscape page presentation 3 keeps rows along the paper's width, which is the
        // page's y axis; presentation 0 follows the page.
        along_x = !(landscape && presentation == 3);
        double along = along_x ? x : y;
        // Mode 0 starts rows at the page edge, the other modes at the cursor.
        margin = mode == 0 ? 0 : long(std::floor(along));
        // The division below rounds up, so a pixel that is partly on the page still counts: 2401
        // page pixels at k = 2 hold 1201 raster pixels.
        long extent = (along_x ? page_width() : page_height()) - margin;
        long max_pixels = extent > 0 ? (extent + k - 1) / k : 0;
        row_pixels = max_pixels;
        // Scale mode: the source's width and height, stretched over the
        // destination size (one side given: the other keeps the aspect).
        scaled = false;
        // Stretching needs the source width and at least one destination side. Without these, or
        // with rows along y, the raster is placed as in the other modes.
        if (mode == 3) {
            const bool sized = source_width > 0 && (dest_w_dp > 0 || dest_h_dp > 0);
            if (!sized || !along_x) {
                finding(offset, "raster-scale-mode", "scaled raster (ESC*r3A) placed unscaled");
            } else {
                // Without a source height the source is taken as square.
                const double sh = source_height > 0 ? double(source_height) : double(source_width);
                // A 100 x 50 source with a width of 720 decipoints at 300 units is 300 wide, and
                // the aspect makes it 150 high. If the height alone is 720, the width becomes 600.
                scaled_w = dest_w_dp > 0 ? dest_w_dp * units / 720.0 : dest_h_dp * units / 720.0 * source_width / sh;
                scaled_h = dest_h_dp > 0 ? dest_h_dp * units / 720.0 : scaled_w * sh / source_width;
                scaled_top = y;
                scaled = true;
                // Not cut to the page, because these are source pixels; what falls outside is
                // clipped while painting.
                row_pixels = source_width;
            }
        }
        // A declared width narrows the row, or is cut to what the page can hold. Data beyond the
        // resulting row length does not reach the seeds' size.
        if (source_width >= 0 && !scaled) {
            row_pixels = std::min(source_width, max_pixels);
            if (source_width > max_pixels)
                finding(offset, "raster-width-capped", "source width " + std::to_string(source_width) +
                                                           " cut to the page's " + std::to_string(max_pixels));
        }
        // Forms without several planes are put back to one below, so that transfer does not wait
        // for planes that never come.
        planes = form == PixelForm::Planes ? 3 : planes;
        if (form == PixelForm::Mono || form == PixelForm::Rgb24 || form == PixelForm::Unsupported) planes = 1;
        // Rounded up to whole bytes. Rgb24 takes 3 bytes a pixel, Pixels index_bits bits, and the
        // rest one bit in each plane.
        row_bytes = form == PixelForm::Rgb24    ? std::size_t(row_pixels) * 3
                    : form == PixelForm::Pixels ? (std::size_t(row_pixels) * std::size_t(index_bits) + 7) / 8
                                                : (std::size_t(row_pixels) + 7) / 8;
        // Zeroed seeds give the first row a known base, so a row coded as changes does not depend
        // on an earlier raster.
        seeds.assign(planes, std::vector<std::uint8_t>(row_bytes, 0));
        method_state.clear();
        plane = 0;
        rows_done = 0;
        started = true;
    }

    // Brings the cursor back to the margin along the rows and leaves it behind the last row in the
    // other direction. `reset_method` is what sets ESC*rC apart from ESC*rB.
    void end_raster(bool reset_method) {
        started = false;
        plane = 0;
        // A scaled raster takes up its full destination height, even when fewer rows than
        // announced were sent.
        if (scaled) y = scaled_top + scaled_h;
        scaled = false;
        if (along_x)
            x = margin;
        else
            y = margin;
        if (reset_method) method = "0";
    }

    // Row data without a start is still painted, from the page edge as in mode 0, since dropping
    // it would hide what the job prints.
    void ensure_raster(std::size_t offset) {
        if (started) return;
        finding(offset, "raster-implicit-start", "raster row outside raster graphics (started as ESC*r0A)");
        start_raster(0, offset);
    }

    // Where rows run along y, the next row lies to the left of the last one, hence the
    // subtraction.
    void advance_rows(double n) {
        if (along_x)
            y += n * k;
        else
            x -= n * k;
    }

    // i has to be below row_pixels, since the seeds are not bounds-checked. Within a byte the
    // leftmost pixel is the highest bit.
    Rgb pixel_colour(long i) const {
        auto bit = [&](int p) { return (seeds[p][std::size_t(i) >> 3] >> (7 - (i & 7))) & 1; };
        switch (form) {
        case PixelForm::Mono:
            return bit(0) ? kBlack : kWhite;
        case PixelForm::Planes: {
            std::uint8_t c[3];
            // A set bit is light in RGB and ink in CMY. Bits 1, 1, 0 are yellow (255, 255, 0) in
            // the first and blue (0, 0, 255) in the second.
            for (int p = 0; p < 3; ++p) c[p] = (bit(p) != 0) != cmy ? 255 : 0;
            return {c[0], c[1], c[2]};
        }
        case PixelForm::Rgb24: {
            const std::uint8_t* s = &seeds[0][std::size_t(i) * 3];
            return {s[0], s[1], s[2]};
        }
        case PixelForm::Indexed: {
            // The first plane sent supplies the lowest bit of the index.
            int index = 0;
            for (int p = 0; p < planes; ++p) index |= bit(p) << p;
            return index ? kBlack : kWhite;
        }
        case PixelForm::Pixels: {
            // Pixel 5 with 2-bit indexes starts at bit 10: byte 1, shift 4. Since index_bits is 1,
            // 2, 4 or 8, no index crosses a byte boundary.
            const std::size_t at = std::size_t(i) * std::size_t(index_bits);
            const int shift = 8 - index_bits - int(at & 7);
            const int index = (seeds[0][at >> 3] >> shift) & ((1 << index_bits) - 1);
            return std::size_t(index) < palette.size() ? palette[std::size_t(index)] : kBlack;
        }
        case PixelForm::Unsupported:
            break;
        }
        return kWhite;
    }

    // The texture raster rows are combined with: the current pattern as text
    // takes it (the foreground, white, a shade or the printer's grey as an
    // even tone). Hatches and user patterns are taken as the foreground.
    Rgb raster_texture(std::size_t offset) {
        if ((pattern_type >= 0 && pattern_type <= 2) || pattern_type == 130) return text_ink();
        // Reported once a page; open_page clears the flag.
        if (!texture_flagged) {
            texture_flagged = true;
            finding(offset, "raster-texture", "pattern " + std::to_string(pattern_type) +
                                                  " under raster rows taken as solid foreground");
        }
        return foreground;
    }

    // The ternary operation on one channel: bit (T << 2 | S << 1 | D) of the
    // operation code is the result, white being all ones.
    static std::uint8_t ternary(int op, std::uint8_t s, std::uint8_t t, std::uint8_t d) {
        // Adds up the selected combinations of T, S and D for all eight bits at once. Operation
        // 252 selects combinations 2 to 7, which is S or T; 204 selects 2, 3, 6 and 7, which is S
        // alone.
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (((op & 0xFF) >> i) & 1)
                r |= std::uint8_t((i & 4 ? t : ~t) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d));
        return r;
    }
    static Rgb ternary(int op, Rgb s, Rgb t, Rgb d) {
        return {ternary(op, s.r, t.r, d.r), ternary(op, s.g, t.g, d.g), ternary(op, s.b, t.b, d.b)};
    }

    // Paints the row the seeds hold at the cursor and advances.
    void paint_row(std::size_t offset) {
        // Such a row does not move the cursor and does not open a page.
        if (source_height >= 0 && rows_done >= source_height) {
            finding(offset, "raster-beyond-height", "row beyond the source raster height dropped");
            out.summary.dropped_bytes += row_bytes * planes;
            return;
        }
        // Raised before painting: paint_scaled_row takes rows_done - 1 as the number of the
        // present row.
        ++rows_done;
        // Has to precede the flag test below, because opening a page clears rop_flagged.
        mark_page(offset);
        if (!rop_flagged && rop != 204 && rop != 252) {
            rop_flagged = true;
            finding(offset, "raster-rop", "rows combined with the page under logical operation " + std::to_string(rop));
        }
        // Under 252 a black texture adds nothing to the source, so that case can skip reading the
        // page, as 204 can with any texture.
        const Rgb texture = raster_texture(offset);
        // Copies of the source need not read the page.
        const bool copy = rop == 204 || (rop == 252 && texture == kBlack);
        ++page.raster_rows;
        page.raster_resolution = resolution;
        Image& im = page.raster;
        // Scaled rows set the cursor themselves, so this path must not reach advance_rows.
        if (scaled) {
            paint_scaled_row(texture, copy);
            return;
        }
        // floor and not a plain cast, which would pull positions just above the page down to row
        // 0.
        long cx = long(std::floor(x)), cy = long(std::floor(y));
        // With rows along y the row fills the k columns to the left of the cursor.
        long row_x0 = along_x ? margin : cx - k;
        long row_y0 = along_x ? cy : margin;
        bool off_page = row_off_page();
        if (form != PixelForm::Unsupported && !off_page) {
            bool mono = form == PixelForm::Mono;
            for (long i = 0; i < row_pixels; ++i) {
                // A zero byte in a mono row is eight white pixels, which a transparent source does
                // not paint. The loop's ++i adds the eighth.
                if (mono && (i & 7) == 0 && source_transparency == 0 && seeds[0][std::size_t(i) >> 3] == 0) {
                    i += 7;
                    continue;
                }
                Rgb c = pixel_colour(i);
                // With opaque white (ESC*v1N) the pixel goes on and is painted white over the
                // page.
                if (c.white() && source_transparency == 0) continue;
                // A transparent texture leaves the page alone where it is
                // white under the source's ink.
                if (!c.white() && pattern_transparency == 0 && texture.white()) continue;
                long px = along_x ? row_x0 + k * i : row_x0;
                long py = along_x ? row_y0 : row_y0 + k * i;
                for (long dy = 0; dy < k; ++dy)
                    for (long dx = 0; dx < k; ++dx) {
                        // Tested for each page pixel, so a raster pixel across the edge is painted
                        // in part. Lost white is not counted.
                        if (im.contains(px + dx, py + dy)) {
                            const int ix = int(px + dx), iy = int(py + dy);
                            im.set(ix, iy, copy ? c : ternary(rop, c, texture, im.get(ix, iy)));
                        } else if (!c.white()) {
                            ++out.summary.clipped_pixels;
                        }
                    }
            }
        } else if (off_page) {
            // The row is not painted, but its ink is counted as if each pixel had been clipped
            // singly: k x k page pixels for each.
            out.summary.clipped_pixels += row_ink() * std::size_t(k) * std::size_t(k);
        }
        advance_rows(1);
    }

    // Source row rows_done - 1 of a scaled raster over its share of the
    // destination: pixel i covers columns [i, i + 1) x width / source width
    // from the margin, each edge at the pixel whose centre it passes.
    void paint_scaled_row(Rgb texture, bool copy) {
        Image& im = page.raster;
        const double sh = source_height > 0 ? double(source_height) : double(source_width);
        const long r = rows_done - 1;
        // A row's lower edge is rounded by the same formula as the next row's upper edge, so rows
        // neither overlap nor leave gaps. Three rows over 10 pixels from the top of the page get
        // edges 0, 3, 7 and 10. When shrinking, a row may cover nothing.
        const long y0 = long(std::lround(scaled_top + r * scaled_h / sh));
        const long y1 = long(std::lround(scaled_top + (r + 1) * scaled_h / sh));
        for (long i = 0; i < row_pixels; ++i) {
            const Rgb c = pixel_colour(i);
            if (c.white() && source_transparency == 0) continue;
            if (!c.white() && pattern_transparency == 0 && texture.white()) continue;
            // The columns share their edges in the same way, measured from the margin.
            const long x0 = margin + long(std::lround(i * scaled_w / source_width));
            const long x1 = margin + long(std::lround((i + 1) * scaled_w / source_width));
            for (long py = y0; py < y1; ++py)
                for (long px = x0; px < x1; ++px) {
                    if (!im.contains(px, py)) {
                        if (!c.white()) ++out.summary.clipped_pixels;
                        continue;
                    }
                    im.set(int(px), int(py), copy ? c : ternary(rop, c, texture, im.get(int(px), int(py))));
                }
        }
        // Set from the rounded edge and not added up, so rounding errors do not gather over the
        // rows.
        y = double(y1);
    }

    // The same row n times: rows stop costing work once they leave the page
    // or pass the source height.
    void paint_rows(std::size_t n, std::size_t offset) {
        // Asked again on each turn, since paint_row raises rows_done.
        auto beyond_height = [&] { return source_height >= 0 && rows_done >= source_height; };
        std::size_t i = 0;
        for (; i < n && !beyond_height() && !row_off_page(); ++i) paint_row(offset);
        if (i < n && !beyond_height()) {
            std::size_t rest = n - i;
            // Rows past the source height are kept out of this count; they are handled as dropped
            // bytes below.
            if (source_height >= 0) rest = std::min(rest, std::size_t(source_height - rows_done));
            paint_row(offset);  // off the page: counts the row's ink
            std::size_t more = rest - 1;
            out.summary.clipped_pixels += row_ink() * std::size_t(k) * std::size_t(k) * more;
            rows_done += long(more);
            page.raster_rows += more;
            advance_rows(double(more));
            i += rest;
        }
        if (i < n) {
            // Of 10 rows beyond the height this call accounts for one, and the product below for
            // the other 9.
            paint_row(offset);  // raises the finding for rows beyond the height
            out.summary.dropped_bytes += (n - i - 1) * row_bytes * std::size_t(planes);
        }
    }

    // Counts raster pixels; callers multiply by k x k to get page pixels.
    std::size_t row_ink() const {
        std::size_t ink = 0;
        for (long i = 0; i < row_pixels; ++i) ink += !pixel_colour(i).white();
        return ink;
    }

    bool row_off_page() const {
        const Image& im = page.raster;
        long cx = long(std::floor(x)), cy = long(std::floor(y));
        long row_x0 = along_x ? margin : cx - k;
        long row_y0 = along_x ? cy : margin;
        // With no page open there is no image to measure against. Answering false lets paint_row
        // run and open the page.
        if (!page_open) return false;
        return along_x ? (row_y0 + k <= 0 || row_y0 >= im.height || row_x0 >= im.width)
                       : (row_x0 + k <= 0 || row_x0 >= im.width || row_y0 >= im.height);
    }

    void blank_rows(std::size_t n, std::size_t offset) {
        // White rows leave a transparent page alone; opaque ones would paint
        // white over a page that is white there already (bands never overlap).
        (void)offset;
        // Neither opens nor marks a page, so a job that sends nothing but blank rows leaves no
        // page behind unless a form feed follows.
        advance_rows(double(n));
        rows_done += long(n);
    }

    void transfer(const PclGroup& g, bool row_end, std::size_t cmd) {
        // Takes the data of one ESC*b#W (row_end) or ESC*b#V. Methods come in two kinds: row
        // methods fill one seed row, and transfer methods get the whole payload with callbacks for
        // painting.
        ensure_raster(g.offset);
        ByteSpan payload = data.subspan(g.payload_offset, g.payload_length);
        // Counted before decoding, so bytes that are later dropped are in the per-method totals
        // too.
        out.summary.raster_bytes[method] += payload.size();
        const RasterMethod* m = find_method(method);
        if (!m) {
            finding(cmd, "method-unknown", "raster data under method " + method + " that the reader cannot decode");
            out.summary.dropped_bytes += payload.size();
            // The row still takes up its place, so the rows after it land where they belong.
            if (row_end) {
                plane = 0;
                advance_rows(1);
            }
            return;
        }
        if (!m->driver_sends) finding(cmd, "method-" + m->key, "raster method " + m->key + " (" + m->name + ")");
        // The data is ignored without moving the cursor, unlike under an unknown method.
        if (m->mono_only && form != PixelForm::Mono) {
            finding(cmd, "method-colour", "method " + m->key + " under a colour raster: data ignored");
            out.summary.dropped_bytes += payload.size();
            return;
        }
        if (m->transfer) {
            // A transfer method carries complete rows of its own, so it may neither be sent as a
            // plane nor come while planes of a row are waiting.
            if (!row_end || plane != 0) {
                finding(cmd, "method-planes", "method " + m->key + " data sent as a plane: ignored");
                out.summary.dropped_bytes += payload.size();
                plane = row_end ? 0 : plane;
                return;
            }
            TransferContext ctx;
            ctx.data = payload;
            ctx.data_offset = g.payload_offset;
            ctx.planes = planes;
            ctx.row_bytes = row_bytes;
            // The decoder works on the seeds in place, and emit_rows paints whatever they hold
            // when it is called.
            ctx.seeds = &seeds;
            ctx.cursor_x = x;
            ctx.cursor_y = y;
            ctx.units = units;
            ctx.resolution = resolution;
            ctx.x_offset = int(long(paper->x_offset) * units / 300);
            ctx.y_offset = int(long(paper->y_offset) * units / 300);
            ctx.page_width = page_width();
            ctx.page_height = page_height();
            ctx.landscape = landscape;
            ctx.paper = paper;
            ctx.pjl_settings = &out.summary.pjl_settings;
            // Lets a method carry data from one transfer to the next; the ink planes keep their
            // open block here.
            ctx.method_state = &method_state;
            // The callbacks hold references to locals of this call, so the method must not keep
            // them after it returns.
            ctx.emit_rows = [&](std::size_t n) { paint_rows(n, cmd); };
            ctx.blank_rows = [&](std::size_t n) { blank_rows(n, cmd); };
            // Sets the colour directly, without logical operation or texture. The page counts as
            // marked even when the pixel is clipped.
            ctx.paint = [&](long px, long py, std::uint8_t r, std::uint8_t gg, std::uint8_t b) {
                mark_page(cmd);
                if (page.raster.contains(px, py))
                    page.raster.set(int(px), int(py), {r, gg, b});
                else
                    ++out.summary.clipped_pixels;
            };
            // Gathered in a local list and passed on through finding(), so the limit for each code
            // holds for these as well.
            std::vector<Finding> raised;
            ctx.findings = &raised;
            m->transfer(ctx);
            for (auto& f : raised) finding(f.offset, f.code, f.text);
            out.summary.dropped_bytes += ctx.dropped;
            // What the method painted before it failed stays on the page.
            if (ctx.failed) fail(ctx.error.offset, ctx.error.command_offset, ctx.error.message);
            return;
        }
        if (plane < planes) {
            RowNotes notes;
            // The seed row goes in as the previous row and comes out as the new one.
            m->row(payload, seeds[plane], notes);
            if (notes.failed) {
                // Row methods report offsets within their payload; the payload's own offset makes
                // them offsets within the job.
                fail(g.payload_offset + notes.error.offset, cmd,
                     "method " + m->key + " row: " + notes.error.message);
                return;
            }
            for (auto& f : notes.findings) finding(g.payload_offset + f.offset, f.code, f.text);
            if (notes.dropped) {
                out.summary.dropped_bytes += notes.dropped;
                finding(cmd, "row-too-long", "row data beyond the raster width dropped");
            }
            if (m->key == "9") check_replacement_row(notes, cmd);
            if (form != PixelForm::Mono && m->key != "3" && m->key != "9" && notes.produced < row_bytes)
                finding(cmd, "short-colour-row", "colour row shorter than the raster width, zero-filled");
            ++plane;
        } else {
            finding(cmd, "too-many-planes", "more planes in a row than the colour space has");
            out.summary.dropped_bytes += payload.size();
        }
        // ESC*b#V ends a plane but not the row: painting waits until ESC*b#W brings the last
        // plane.
        if (!row_end) return;
        // With 3 planes and data for two, the third is cleared, so that it does not repeat the row
        // above.
        if (plane < planes) {
            if (planes > 1) finding(cmd, "missing-plane", "row ended before its last plane (zero-filled)");
            for (int p = plane; p < planes; ++p) std::fill(seeds[p].begin(), seeds[p].end(), 0);
        }
        plane = 0;
        paint_row(cmd);
    }

    // The driver's method-9 coders: mono runs of 4 or more and at most five
    // extension bytes per field; 24-bit runs of 2 or more, at most 254
    // commands a row. Anything else is legal PCL the driver never sends.
    void check_replacement_row(const RowNotes& n, std::size_t cmd) {
        // The row has been decoded by now, so this just reports and changes nothing.
        if (form == PixelForm::Rgb24) {
            if (n.commands > 254) finding(cmd, "m9-commands", "method-9 row of more than 254 commands");
        } else {
            // A shortest_run of 0 is passed over.
            if (n.shortest_run && n.shortest_run < 4) finding(cmd, "m9-short-run", "method-9 run of 2 or 3 bytes");
            if (n.max_extension > 5) finding(cmd, "m9-extension", "method-9 field with more than 5 extension bytes");
        }
    }

    // A new palette of 2^bits entries (white, then black) for the direct
    // modes, whose palette holds the colours text and rectangles use; the
    // foreground goes back to black.
    void new_palette(int bits) {
        // The clamp limits the size to between 2 and 256 entries, whatever bit count the job
        // gives.
        palette.assign(std::size_t(1) << std::clamp(bits, 1, 8), kBlack);
        palette[0] = kWhite;
        foreground = kBlack;
    }

    void set_colour_space(const PclGroup& g, std::size_t cmd) {
        ByteSpan b = data.subspan(g.payload_offset, g.payload_length);
        // A short set-up changes nothing, so the earlier colour space stays in force.
        if (b.size() < 6) {
            finding(cmd, "colour-config", "colour set-up of " + std::to_string(b.size()) + " bytes ignored");
            return;
        }
        if (b.size() > 6) finding(cmd, "colour-config", "colour set-up longer than 6 bytes");
        // The first byte is the colour space: 0 is RGB and 1 CMY. Anything higher returns early,
        // before the palette is replaced.
        cmy = b[0] == 1;
        if (b[0] > 1) {
            form = PixelForm::Unsupported;
            finding(cmd, "colour-space", "colour space " + std::to_string(b[0]) + " not decoded");
            return;
        }
        switch (b[1]) {
        case 0:
            // Indexed by plane: the planes' bits make the index, and the
            // palette has an entry for each of the 2^planes indexes.
            form = PixelForm::Indexed;
            // Limited to 8 planes, which keeps the index within the palette's 256 entries.
            planes = std::clamp<int>(b[2], 1, 8);
            new_palette(planes);
            break;
        case 1:
            // Indexed by pixel: 1, 2, 4 or 8 bits an index; the palette starts
            // white, then black, until entries are programmed.
            form = b[2] == 1 || b[2] == 2 || b[2] == 4 || b[2] == 8 ? PixelForm::Pixels : PixelForm::Unsupported;
            // Stored as given; an odd bit count has already made the form Unsupported, and
            // start_raster then leaves index_bits out of the row size.
            index_bits = b[2];
            planes = 1;
            new_palette(b[2]);
            break;
        // Encodings 2 and 3 carry the colour in the pixel itself and are accepted at one depth
        // each, 1 bit and 8 bits for each primary.
        case 2:
            form = b[3] == 1 && b[4] == 1 && b[5] == 1 ? PixelForm::Planes : PixelForm::Unsupported;
            planes = 3;
            new_palette(b[2]);
            break;
        case 3:
            form = b[3] == 8 && b[4] == 8 && b[5] == 8 ? PixelForm::Rgb24 : PixelForm::Unsupported;
            planes = 1;
            new_palette(b[2]);
            break;
        default:
            form = PixelForm::Unsupported;
            planes = 1;
            break;
        }
        if (form == PixelForm::Unsupported)
            finding(cmd, "colour-space", "pixel encoding " + printable(b) + " not decoded");
    }

    // ---- text -------------------------------------------------------------
    // The ink of text (and of a rectangle in the current pattern): the
    // foreground (ESC*v#S; black until one is chosen), white for a white
    // pattern, the shade of ESC*c#G for shading (2) and the printer's grey
    // fill (130).
    Rgb text_ink() const {
        if (pattern_type == 1) return kWhite;
        if (pattern_type == 2 || pattern_type == 130) {
            // A higher fill is darker: 50 gives 255 - 127 = 128, 0 gives white and 100 black.
            const std::uint8_t v = std::uint8_t(255 - std::clamp(area_fill, 0, 100) * 255 / 100);
            return {v, v, v};
        }
        return foreground;
    }

    void character(std::size_t offset, std::uint8_t code) {
        // Comes before the glyph lookup because page.landscape below belongs to the open page.
        mark_page(offset);
        const Font& f = fonts[font];
        pclfonts::Request r;
        r.symbol_set = f.symbol_set;
        r.spacing = f.proportional ? 1 : 0;
        r.pitch = f.pitch;
        r.height = f.height_pt;
        r.style = f.style;
        r.weight = f.weight;
        r.typeface = f.typeface;
        r.soft_id = f.soft_id;
        pclfonts::Glyph g = font_store.glyph(r, code, units, offset);
        // A landscape font's characters stand upright on a landscape page.
        if (g.orientation == 1 && page.landscape) g = pclfonts::upright(g);
        const auto [at_x, at_y] = logical();
        if (!g.ok) {
            // No glyph source: the character's box stays visible in the PNG.
            double w = char_width();
            // A point is 1/72 inch, so 12 points at 300 units are 50 pixels.
            double h = f.height_pt * units / 72.0;
            const auto [ax, ay] = physical(at_x, at_y - h);
            const auto [bx, by] = physical(at_x + w, at_y);
            // The print direction may swap or flip the two corners, so each side is taken from
            // their minimum or maximum.
            page.marks.push_back({Mark::TextBox, long(std::floor(std::min(ax, bx))), long(std::floor(std::min(ay, by))),
                                  long(std::floor(std::max(ax, bx))), long(std::floor(std::max(ay, by))), {96, 96, 96}});
            // The cursor moves on even without a glyph, so the rest of the line keeps its place.
            move_h(at_x + w);
            return;
        }
        // The pen on whole dots along the writing and across it, the glyph
        // turned with the print direction.
        const auto [pen_x, pen_y] = physical(std::floor(at_x), std::floor(at_y));
        // Read before the glyph is turned, since the move below is made along the writing.
        const double advance = hmi > 0 ? hmi : g.advance;
        if (direction) g = pclfonts::turned(g, direction);
        const long ox = long(pen_x) + g.left, oy = long(pen_y) - g.top;
        const Rgb ink = text_ink();
        // For these two operations the ink simply covers the page, so no page pixel has to be
        // read.
        if (rop == 252 || rop == 204) {
            pclfonts::draw_glyph(page.raster, g, pen_x, long(pen_y), ink, &out.summary.clipped_pixels);
        } else {
            // Each ink dot combined with the page under it: the glyph is the
            // source (black), the ink the texture.
            pclfonts::paint_glyph(
                page.raster, g, pen_x, long(pen_y),
                [&](int px, int py) { page.raster.set(px, py, ternary(rop, ink, kBlack, page.raster.get(px, py))); },
                &out.summary.clipped_pixels);
        }
        // One pixel wider than the glyph on every side, which matches the one-dot tolerance of
        // compare_text_page.
        page.text_cells.push_back({Mark::TextBox, ox - 1, oy - 1, ox + g.width + 1, oy + g.rows + 1, ink});
        move_h(at_x + advance);
    }

    void text(const Token& t) {
        // Handles the bytes singly, because control codes and characters may be mixed within one
        // token.
        for (std::size_t i = t.offset; i < t.offset + t.length; ++i) {
            std::uint8_t c = data[i];
            // NULs are skipped before the raster test, so padding between rows does not end a
            // raster.
            if (c == 0) continue;
            // Ending the raster first puts the cursor back at the margin, from where the text then
            // starts.
            if (started) {
                finding(i, "raster-implicit-end", "text inside raster graphics ended them");
                end_raster(false);
            }
            switch (c) {
            case 0x08:
                move_h(lx() - char_width());
                break;
            case 0x09: {
                double tab = 8 * char_width();
                // Stops lie every 8 character widths. At width 30 that is 240, so from x = 250 the
                // cursor goes to 480; standing on a stop moves on to the next.
                move_h((std::floor(lx() / tab) + 1) * tab);
                break;
            }
            case 0x0A:
                // Goes down one line and leaves the place along the line alone; the return to its
                // start takes a CR.
                move_v(ly() + units / lines_per_inch);
                break;
            case 0x0C:
                // The overlay is drawn while the page is still open. The depth test keeps a form
                // feed inside a macro from starting the overlay again.
                if (overlay >= 0 && macro_depth == 0) run_macro(overlay, true, i);
                if (failed) return;
                finish_page(i, true);
                break;
            case 0x0D:
                // Column 0 of the logical page, so with a turned print direction this is another
                // edge of the paper.
                move_h(0);
                break;
            case 0x0E:
                // Shift out selects the secondary font. The fixed width is dropped, as it lasts
                // only until the font changes.
                font = 1, hmi = 0;
                break;
            case 0x0F:
                font = 0, hmi = 0;
                break;
            default:
                // The remaining control codes are ignored, while codes from 80h up are printed as
                // characters.
                if (c >= 0x20 && c != 0x7F) character(i, c);
                break;
            }
        }
    }

    // ---- PCL ------------------------------------------------------------
    double move(const PclGroup& g, double current, double scale) const {
        // A sign makes the move relative: +720 decipoints at 300 units adds 300 to the cursor, and
        // 720 without a sign goes to 300.
        return g.has_sign ? current + g.number * scale : g.number * scale;
    }

    void page_setup(const Token& t) {
        // The command as a whole is looked up first, because one command may carry several
        // settings that together name a paper.
        std::string after(reinterpret_cast<const char*>(data.data() + t.offset + 1), t.length - 1);
        const PaperEntry* p = find_paper_by_command(after);
        if (!p) {
            int code = -1, orient = landscape ? 1 : 0;
            for (const auto& g : t.groups) {
                if (g.upper() == 'A') code = g.as_int();
                if (g.upper() == 'O') orient = g.as_int();
            }
            // No size given and the orientation unchanged: the command sets something else, and
            // the paper stays.
            if (code < 0 && orient == (landscape ? 1 : 0)) return;
            // A change of orientation alone keeps the size of the present paper.
            p = find_paper_by_code(code < 0 ? paper->size_code : code, orient == 1);
            if (!p) {
                finding(t.offset, "paper-unknown", "page set-up ESC" + after + " matches no paper");
                return;
            }
        }
        // Reported but still carried out: the new paper applies from the next page, and the marked
        // one keeps its image.
        if (page_open && page_marked && p != page.paper)
            finding(t.offset, "page-setup-mid-page", "page set-up after marks on the page");
        paper = p;
        landscape = p->landscape;
        paper_sent = true;
        geometry_changed();
    }

    bool raster_command(char param, char group, char letter) const {
        // The commands that may come between rows. pcl_group takes every other one as the end of
        // the raster, so this list protects the row layout fixed at raster start.
        if (param == '*' && group == 'b') return true;
        return param == '*' && group == 'r' && (letter == 'A' || letter == 'B' || letter == 'C');
    }

    // Carries out one group; false when the reader does not know it.
    bool pcl_group(const Token& t, const PclGroup& g) {
        char p = t.param, grp = t.group, L = g.upper();
        std::size_t at = t.offset;
        // Runs before the command itself, so that a cursor move starts from where the raster left
        // the cursor.
        if (started && !raster_command(p, grp, L)) {
            finding(at, "raster-implicit-end", std::string("command ESC") + p + (grp ? grp : ' ') + L +
                                                   " inside raster graphics ended them");
            end_raster(false);
        }
        bool ok = true;
        switch (p) {
        case '&':
            switch (grp) {
            case 'l':
                if (L == 'D' && g.number > 0) lines_per_inch = g.number;
                // Line spacing in 1/48 inch: a value of 8 gives 6 lines an inch.
                if (L == 'C' && g.number > 0) lines_per_inch = 48.0 / g.number;
                if (L == 'U') offsets_dp[0] = g.as_int();
                if (L == 'Z') offsets_dp[1] = g.as_int();
                // An open page has already copied the offsets, so it has to be told as well.
                if ((L == 'U' || L == 'Z') && page_open)
                    page.offset_left_dp = offsets_dp[0], page.offset_top_dp = offsets_dp[1];
                // The other letters listed are accepted without effect here; page size and
                // orientation were handled by page_setup before the groups.
                ok = std::strchr("OADEFHXUZGMLCPST", L) != nullptr;
                break;
            case 'u':
                if (L == 'D') {
                    // Other values are refused, so the page arithmetic sees 300 or 600 alone.
                    if (g.integer == 300 || g.integer == 600) {
                        if (page_open && page_marked && g.integer != units)
                            finding(at, "units-mid-page", "units per inch changed on a marked page (ignored)");
                        else
                            units = int(g.integer), geometry_changed();
                    } else {
                        finding(at, "units", "units per inch " + g.text + " not used by this printer (ignored)");
                    }
                } else {
                    ok = false;
                }
                break;
            case 'a':
                // Each move is relative to the logical position: H and V in decipoints, C in
                // character widths and R in lines.
                if (L == 'H') move_h(move(g, lx(), units / 720.0));
                else if (L == 'V') move_v(move(g, ly(), units / 720.0));
                else if (L == 'C') move_h(move(g, lx(), char_width()));
                else if (L == 'R') move_v(move(g, ly(), units / lines_per_inch));
                else if (L == 'P') {
                    // Changes how later moves are read; the cursor stays at the same page pixel.
                    if (g.integer == 0 || g.integer == 90 || g.integer == 180 || g.integer == 270)
                        direction = int(g.integer);
                    else
                        finding(at, "print-direction", "print direction " + g.text + " ignored");
                } else ok = std::strchr("LM", L) != nullptr;
                break;
            case 'f':
                if (L == 'Y') {
                    macro_id = g.as_int();
                } else if (L == 'X') {
                    macro_control(t, g);
                } else if (L == 'S') {
                    // A push on a full stack and a pop from an empty one do nothing. The position
                    // is stored in page pixels, so it survives a change of direction.
                    if (g.integer == 0 && cursor_stack.size() < kFontStackDepth) cursor_stack.push_back({x, y});
                    if (g.integer == 1 && !cursor_stack.empty()) {
                        x = cursor_stack.back().first;
                        y = cursor_stack.back().second;
                        cursor_stack.pop_back();
                    }
                } else {
                    ok = false;
                }
                break;
            // Transparent data: each byte is printed as a character, so values that are control
            // codes in plain text have no control effect here.
            case 'p':
                if (L == 'X')
                    for (std::size_t i = 0; i < g.payload_length; ++i) character(g.payload_offset + i, data[g.payload_offset + i]);
                else
                    ok = false;
                break;
            case 'k':
                // Given in 1/120 inch: 12 at 300 units makes 30 pixels.
                if (L == 'H' && g.number > 0) hmi = g.number * units / 120.0;
                ok = std::strchr("GHS", L) != nullptr;
                break;
            case 's': ok = L == 'C'; break;
            case 'd': ok = L == 'D' || L == '@'; break;
            case 'n': ok = L == 'W'; break;
            default: ok = false;
            }
            break;
        case '*':
            switch (grp) {
            case 'p':
                if (L == 'X') move_h(move(g, lx(), 1));
                else if (L == 'Y') move_v(move(g, ly(), 1));
                else ok = L == 'R';
                break;
            case 't':
                if (L == 'R') {
                    static const int allowed[] = {75, 100, 150, 200, 300, 600};
                    // Takes effect at the next raster start, since this command ends a running
                    // raster.
                    if (std::find(std::begin(allowed), std::end(allowed), g.integer) != std::end(allowed))
                        resolution = int(g.integer);
                    else
                        finding(at, "raster-resolution", "raster resolution " + g.text + " ignored");
                } else if (L == 'H') {
                    // Zero or a negative size means unset, and then the other side and the aspect
                    // decide.
                    dest_w_dp = g.integer > 0 ? long(g.integer) : -1;
                } else if (L == 'V') {
                    dest_h_dp = g.integer > 0 ? long(g.integer) : -1;
                } else {
                    ok = std::strchr("JK", L) != nullptr;
                }
                break;
            case 'r':
                if (L == 'A') start_raster(g.as_int(), at);
                else if (L == 'B' || L == 'C') {
                    // Outside a raster ESC*rC still resets the method, while ESC*rB does nothing.
                    if (started) end_raster(L == 'C');
                    else if (L == 'C') method = "0";
                } else if (L == 'F') {
                    if (g.integer == 0 || g.integer == 3) presentation = int(g.integer);
                    else finding(at, "raster-presentation", "presentation " + g.text + " ignored");
                } else if (L == 'S') source_width = g.integer >= 0 ? long(g.integer) : -1;
                else if (L == 'T') source_height = g.integer >= 0 ? long(g.integer) : -1;
                else if (L == 'U') {
                    // Changes how the plane bits are read, without touching the palette.
                    cmy = g.integer == -3;
                    if (g.integer == 1) form = PixelForm::Mono, planes = 1;
                    else if (g.integer == 3 || g.integer == -3) form = PixelForm::Planes, planes = 3;
                    else finding(at, "colour-space", "simple colour " + g.text + " ignored");
                } else ok = false;
                break;
            case 'b':
                // Allowed between rows: the seeds stay, so the new method's first row is decoded
                // over the last row of the old one.
                if (L == 'M') method = method_key(g.text);
                else if (L == 'W') transfer(g, true, at);
                else if (L == 'V') transfer(g, false, at);
                else if (L == 'Y') {
                    ensure_raster(at);
                    // Skipped rows count as white, so the next row must not be decoded over the
                    // one before the gap.
                    for (auto& s : seeds) std::fill(s.begin(), s.end(), 0);
                    // The limit of about a million rows keeps the cursor arithmetic small for
                    // absurd counts, and negative counts skip nothing.
                    long n = g.integer > 0 ? long(std::min<std::int64_t>(g.integer, 1L << 20)) : 0;
                    advance_rows(double(n));
                    rows_done += n;
                } else ok = false;
                break;
            case 'v':
                if (L == 'W') set_colour_space(g, at);
                else if (L == 'N') source_transparency = g.integer ? 1 : 0;
                else if (L == 'O') pattern_transparency = g.integer ? 1 : 0;
                else if (L == 'T') pattern_type = g.as_int();
                else if (L == 'A' || L == 'B' || L == 'C') component[L - 'A'] = std::clamp(g.as_int(), 0, 255);
                else if (L == 'I') {
                    const int index = g.as_int();
                    // Components are stored as RGB in the palette, so CMY values are inverted once
                    // here and nowhere later.
                    auto ch = [&](int v) { return std::uint8_t(cmy ? 255 - v : v); };
                    if (index >= 0 && std::size_t(index) < palette.size())
                        palette[std::size_t(index)] = {ch(component[0]), ch(component[1]), ch(component[2])};
                    // Cleared even when the index was out of range, so that no component leaks
                    // into the next entry.
                    component[0] = component[1] = component[2] = 0;
                } else if (L == 'S') {
                    const int index = g.as_int();
                    // Copies the colour, so reprogramming the palette entry later leaves the
                    // foreground as it is.
                    foreground = index >= 0 && std::size_t(index) < palette.size() ? palette[std::size_t(index)] : kBlack;
                } else ok = false;
                break;
            case 'c':
                // A and B give the size in page pixels, H and V in decipoints; both end in the
                // same two fields, and the last one sent counts.
                if (L == 'A') rect_w = g.number;
                else if (L == 'B') rect_h = g.number;
                else if (L == 'H') rect_w = g.number * units / 720.0;
                else if (L == 'V') rect_h = g.number * units / 720.0;
                else if (L == 'G') area_fill = g.as_int();
                else if (L == 'P') rectangle(g.as_int(), at);
                else if (L == 'W') { /* pattern data */ }
                else if (L == 'X') frame_w_dp = std::max(0.0, g.number), frame_to_plotter();
                else if (L == 'Y') frame_h_dp = std::max(0.0, g.number), frame_to_plotter();
                else if (L == 'T') frame_x = x, frame_y = y, frame_to_plotter();
                else if (L == 'D') font_store.font_id(g.as_int());
                else if (L == 'E') font_store.char_code(g.as_int());
                else if (L == 'F') font_store.control(g.as_int());
                else ok = std::strchr("QKLR", L) != nullptr;
                break;
            case 'l': if (L == 'O') rop = g.as_int(); else ok = L == 'R'; break;
            case 'o': ok = L == 'W' || L == 'Q'; break;
            default: ok = false;
            }
            break;
        case '(':
        case ')': {
            // The opening bracket addresses the primary font, the closing one the secondary,
            // whichever of them is in use.
            Font& f = fonts[p == '(' ? 0 : 1];
            // A download (W) selects no font and so keeps the fixed width.
            if (L != 'W') hmi = 0;
            if (grp == 's') {
                // Asking for characteristics gives up a font chosen by its ID.
                if (L != 'W') f.soft_id = -1;  // characteristics select again
                if (L == 'H' && g.number > 0) f.pitch = g.number;
                else if (L == 'V' && g.number > 0) f.height_pt = g.number;
                else if (L == 'P') f.proportional = g.integer == 1;
                else if (L == 'S') f.style = g.as_int();
                else if (L == 'B') f.weight = g.as_int();
                else if (L == 'T') f.typeface = g.as_int();
                else if (L == 'W') {
                    const ByteSpan payload = data.subspan(g.payload_offset, g.payload_length);
                    // The bracket tells the downloads apart: ESC)s#W carries a font header and
                    // ESC(s#W a character.
                    if (p == ')') ++out.summary.font_headers, font_store.header(payload, g.payload_offset);
                    else ++out.summary.font_characters, font_store.character(payload, g.payload_offset);
                }
            } else if (grp == 0) {
                // Symbol sets (#U and friends), font by ID (#X), default font (@).
                ok = true;
                if (L == 'X') {
                    f.soft_id = g.as_int();
                    // The ID is kept all the same; the finding just notes that no such font is
                    // there yet.
                    if (!font_store.has_font(f.soft_id))
                        finding(at, "font-id-unknown", "font " + g.text + " selected before it was downloaded");
                } else if (L >= 'A' && L <= 'Z' && L != '@') {
                    // Number and letter together form the name, as in 19U.
                    f.symbol_set = g.text + L;
                    f.soft_id = -1;
                }
            } else {
                ok = false;
            }
            break;
        }
        case '%':
            ok = L == 'A' || L == 'B';
            // With parameter 1 the pen takes over the PCL cursor on entering HP-GL/2, and on
            // leaving the cursor takes over the pen. With 0 each keeps its own position.
            if (L == 'B' && g.integer == 1) plotter.pos = plotter_from_page(plotter, {x, y});
            if (L == 'A' && g.integer == 1) {
                const PlotPoint q = plotter_to_page(plotter, plotter.pos);
                // The plotter may have left the page, so the cursor is brought back within its
                // limits.
                x = clamp_x(q.x);
                y = clamp_y(q.y);
            }
            break;
        default:
            ok = false;
        }
        return ok;
    }

    void rectangle(int fill, std::size_t at) {
        // An empty size draws nothing and does not mark the page. The cursor is not moved by a
        // rectangle in either case.
        if (rect_w <= 0 || rect_h <= 0) return;
        mark_page(at);
        Rgb c = foreground;
        // 1 is white and 5 the current pattern; 2, 3 and 130 are drawn as an even grey from the
        // area fill, and 0 keeps the foreground.
        if (fill == 1) c = kWhite;
        else if (fill == 5) c = text_ink();
        else if (fill == 2 || fill == 3 || fill == 130) {
            int shade = std::clamp(area_fill, 0, 100);
            std::uint8_t v = std::uint8_t(255 - shade * 255 / 100);
            c = {v, v, v};
        } else if (fill != 0) {
            finding(at, "rectangle-fill", "rectangle fill " + std::to_string(fill) + " drawn black");
        }
        // Kept as a mark and not painted into the raster, so rectangles stay out of the comparison
        // with captures.
        page.marks.push_back({Mark::Rect, long(std::floor(x)), long(std::floor(y)), long(std::floor(x + rect_w)),
                              long(std::floor(y + rect_h)), c});
    }

    void pcl(const Token& t) {
        if (t.groups.empty()) {
            if (t.param == 'E') {
                // The page has to be handed out before the reset, which changes the paper and
                // moves the cursor.
                if (page_open && page_marked) finish_page(t.offset, false);
                reset_environment();
                // An open page without marks was built from the old environment and is dropped.
                page_open = false;
                overlay = -1;
                // Permanent macros outlive the reset, though the overlay is switched off even if
                // its macro is permanent.
                std::erase_if(macros, [](const auto& m) { return !m.second.permanent; });
            } else if (t.param != '9' && t.param != '=') {
                finding(t.offset, "pcl-unknown", std::string("command ESC") + t.param + " not interpreted");
            }
            return;
        }
        // Needs all the groups at once, because size and orientation may stand in the same
        // command.
        if (t.param == '&' && t.group == 'l') page_setup(t);
        bool known = true;
        for (const auto& g : t.groups) {
            if (failed) return;
            // pcl_group stands on the left of the && so that it runs for each group, even after an
            // unknown one.
            known = pcl_group(t, g) && known;
        }
        if (!known) {
            std::string text = "ESC" + printable(data.subspan(t.offset + 1, t.length - 1), 40);
            finding(t.offset, "pcl-unknown", "command " + text + " not interpreted");
        }
    }

    // ---- HP-GL/2 ------------------------------------------------------------
    static bool draws(const std::string& m) {
        static const char* const kDrawing[] = {"PD", "PA", "PR", "PE", "AA", "AR", "CI", "BR",
                                               "RR", "RA", "ER", "EA", "FP", "EP", "LB"};
        // The commands that may put something on a page. Others, such as pen or scale settings,
        // must not open one.
        for (const char* d : kDrawing)
            if (m == d) return true;
        return false;
    }

    void hpgl(const Token& t) {
        const HpglCommand& h = t.hpgl;
        hpgl_offset = t.offset;
        const bool drawing = draws(h.mnemonic);
        if (drawing) {
            // Opened, not marked: a plot with the pen up draws nothing, and its page can still be
            // discarded.
            open_page(t.offset);
            plotter.image = &page.raster;
            plotter.marks = &page.marks;
        }
        plotter.rop = rop;
        if ((h.mnemonic == "SV" || h.mnemonic == "FT") && !h.params.empty() && h.params[0] == 130)
            ++out.summary.printer_specific["HP-GL/2 grey (" + h.mnemonic + "130)"];
        // Noted before the command so that the test below can tell whether it really drew
        // something.
        const std::size_t before = plotter.drawn, marks_before = page.marks.size();
        plotter_command(plotter, h);
        if (drawing && (plotter.drawn != before || page.marks.size() != marks_before)) mark_page(t.offset);
        if (h.mnemonic == "LB" && !h.label.empty()) {
            mark_page(t.offset);
            const PlotPoint at = plotter_to_page(plotter, plotter.pos);
            // Labels are not drawn but boxed, with 10 characters an inch and 1/6 inch of height.
            // Five characters at 300 units give 150 x 50 pixels.
            const double w = units / 10.0 * double(h.label.size()), ht = units / 6.0;
            page.marks.push_back({Mark::TextBox, long(at.x), long(at.y - ht), long(at.x + w), long(at.y), {96, 96, 96}});
            // Moves the pen behind the label, so a second label follows the first and does not
            // cover it.
            plotter.pos = plotter_from_page(plotter, {at.x + w, at.y});
        }
    }

    // ---- PJL --------------------------------------------------------------
    void pjl(const Token& t) {
        const PjlLine& l = t.pjl;
        // JOB, EOJ and lines without a command are expected to end in CR LF, all others in LF
        // alone; a difference is just reported.
        bool wants_crlf = l.command.empty() || l.command == "JOB" || l.command == "EOJ";
        if (wants_crlf != l.crlf)
            finding(t.offset, "pjl-line-end",
                    std::string("PJL line ") + (l.crlf ? "ends CR LF" : "ends LF alone") + ": " + l.raw);
        if (l.command == "JOB") ++out.summary.jobs;
        if (l.command == "EOJ") saw_eoj = true;
        if (l.command == "SET" || l.command == "DEFAULT" || l.command == "ENTER" || l.command == "PRINTLOG")
            out.summary.pjl_lines.push_back(l.raw);
        // A later SET of the same key replaces the earlier one. open_page and the raster methods
        // read the values as they stand at that moment.
        if (l.command == "SET") out.summary.pjl_settings[l.key] = l.value;
    }

    // ---- the job ----------------------------------------------------------
    void process(const Token& t) {
        switch (t.kind) {
        case TokenKind::Nul:
            break;
        case TokenKind::Uel:
            // finish_page also ends a running raster; the next line is for a raster that has
            // marked nothing yet.
            if (page_open && page_marked) finish_page(t.offset, false);
            if (started) end_raster(false);
            break;
        case TokenKind::Pjl:
            pjl(t);
            break;
        case TokenKind::Pcl:
            pcl(t);
            break;
        case TokenKind::Plane:
            ++out.summary.printer_specific["plane command (ESC CR !12350P)"];
            if (started) {
                finding(t.offset, "raster-implicit-end", "plane command inside raster graphics ended them");
                end_raster(false);
            }
            break;
        case TokenKind::Text:
            text(t);
            break;
        case TokenKind::Hpgl:
            hpgl(t);
            break;
        }
    }

    // ---- macros -----------------------------------------------------------
    // A definition is kept as the byte range of its commands; running a macro
    // reads that range again. Calls and overlays keep the cursor of the caller.
    struct Macro {
        // Offsets into the job data, `end` exclusive. Nothing is copied, which is why the data has
        // to stay in place for the whole read.
        std::size_t start = 0, end = 0;
        bool permanent = false;
    };
    std::map<int, Macro> macros;
    // Set by ESC&f#Y and used by whichever macro control follows.
    int macro_id = 0;
    bool defining = false;
    std::size_t define_start = 0;
    // -1 means that no overlay is active; otherwise the macro run before each form feed.
    int overlay = -1;
    // 0 while the job's own tokens are read, one more for each macro being run.
    int macro_depth = 0;
    // Macros run macros and overlays run on every page: a budget of replayed
    // bytes keeps a hostile job from growing without bound.
    std::size_t macro_budget = std::size_t(64) << 20;

    void macro_control(const Token& t, const PclGroup& g) {
        std::size_t after = t.offset + t.length;
        switch (g.integer) {
        case 0:
            // The body starts behind this command. Inside a running macro the request is ignored,
            // so definitions do not nest.
            if (macro_depth == 0) defining = true, define_start = after;
            break;
        case 2:
        case 3:
            // 2 executes the macro and leaves the cursor where it ends; 3 calls it and restores
            // the cursor.
            run_macro(macro_id, g.integer == 3, t.offset);
            break;
        case 4: overlay = macro_id; break;
        case 5: overlay = -1; break;
        case 6: macros.clear(); break;
        case 7: std::erase_if(macros, [](const auto& m) { return !m.second.permanent; }); break;
        case 8: macros.erase(macro_id); break;
        case 9:
        case 10:
            if (auto m = macros.find(macro_id); m != macros.end()) m->second.permanent = g.integer == 10;
            break;
        default:
            finding(t.offset, "macro-control", "macro control " + g.text + " ignored");
        }
    }

    // Tokens inside a definition are stored, not carried out.
    bool defines(const Token& t) {
        // True tells run() to skip the token. That includes the closing command, which has done
        // its work here.
        if (!defining) return false;
        if (t.kind == TokenKind::Pcl && t.param == '&' && t.group == 'f')
            for (const auto& g : t.groups)
                if (g.upper() == 'X' && g.integer == 1) {
                    // Ends before the closing escape, so replaying the macro never meets its own
                    // end command. A macro with the same ID is replaced and loses its permanent
                    // mark.
                    macros[macro_id] = {define_start, t.offset, false};
                    defining = false;
                    return true;
                }
        return true;
    }

    void run_macro(int id, bool keep_cursor, std::size_t at) {
        // An overlay or call may name a macro that was deleted meanwhile, so a missing one is a
        // finding and not a failure.
        auto m = macros.find(id);
        if (m == macros.end()) {
            finding(at, "macro-missing", "macro " + std::to_string(id) + " run but never defined");
            return;
        }
        // A macro may run another one, but that one may not run a third. This also stops a macro
        // that runs itself.
        if (macro_depth >= 2) {
            finding(at, "macro-depth", "macro " + std::to_string(id) + " nested too deep (not run)");
            return;
        }
        std::size_t size = m->second.end - m->second.start;
        if (size > macro_budget) {
            finding(at, "macro-budget", "macros replayed more than 64 MB: macro " + std::to_string(id) + " not run");
            return;
        }
        // Charged for the whole job and never given back, so many small runs use it up as surely
        // as a large one.
        macro_budget -= size;
        double sx = x, sy = y;
        Tokenizer tz;
        // Cutting the data at the end, not at the start, keeps the offsets those of the job, so
        // findings point at the real place. Range and start are copied here, so the macro may be
        // deleted while it runs.
        tz.data = data.first(m->second.end);
        tz.pos = m->second.start;
        tz.context = Context::Pcl;
        std::vector<Finding> raised;
        tz.findings = &raised;
        ++macro_depth;
        for (;;) {
            Token t;
            ReadError e;
            Next n = next_token(tz, t, e);
            // Passed on before the error test, so what the tokenizer noticed ahead of an error is
            // not lost.
            for (auto& f : raised) finding(f.offset, f.code, f.text);
            raised.clear();
            if (n == Next::Error) {
                fail(e.offset, e.command_offset, "in macro " + std::to_string(id) + ": " + e.message);
                break;
            }
            if (n == Next::End || failed) break;
            process(t);
        }
        // Reached on every way out of the loop, so the depth stays right after an error too.
        --macro_depth;
        if (keep_cursor) x = sx, y = sy;
    }

    void run() {
        // Starts in the tokenizer's default context, unlike run_macro, which sets the PCL context
        // itself.
        Tokenizer tz;
        tz.data = data;
        std::vector<Finding> raised;
        tz.findings = &raised;
        bool first = true;
        for (;;) {
            Token t;
            ReadError e;
            Next n = next_token(tz, t, e);
            for (auto& f : raised) finding(f.offset, f.code, f.text);
            raised.clear();
            if (n == Next::Error) {
                fail(e.offset, e.command_offset, e.message);
                break;
            }
            if (n == Next::End) break;
            // Leading NULs are padding and do not decide whether the job is wrapped in UELs.
            if (first && t.kind != TokenKind::Nul) {
                began_with_uel = t.kind == TokenKind::Uel;
                first = false;
            }
            // Noted before the macro test, so tokens inside a definition count as well.
            last_was_uel = t.kind == TokenKind::Uel;
            if (defines(t)) continue;
            process(t);
            if (failed) break;
        }
        if (failed) return;
        if (defining) finding(data.size(), "macro-unterminated", "macro definition without its end");
        // A bare PCL file has no JOB line to count and is taken as one job.
        if (!began_with_uel && out.summary.jobs == 0) out.summary.jobs = 1;
        // A wrapped job has to end with a UEL and nothing after it, which leaves the tokenizer in
        // PJL. Otherwise it is an error, as pages may be missing.
        if (began_with_uel && !(last_was_uel && tz.context == Context::Pjl)) {
            fail(data.size(), data.size(), "job cut short: the data ends without the closing UEL");
            return;
        }
        if (began_with_uel && !saw_eoj) finding(data.size(), "pjl-no-eoj", "job without @PJL EOJ");
        // Comes after the test for a cut job: on failure read_job hands out the last page itself.
        if (page_open && page_marked) finish_page(data.size(), false);
    }
};

}  // namespace

bool JobResult::has_finding(std::string_view code) const {
    // Looks at the counts and not at the stored list, so it holds even for codes whose texts were
    // not kept.
    return summary.finding_counts.find(std::string(code)) != summary.finding_counts.end();
}

JobResult read_job(ByteSpan data, const ReadOptions& options) {
    // The Builder writes into r by reference, so r has to be declared first and outlive it.
    JobResult r;
    Builder b(data, options, r);
    b.run();
    // A failed read still hands out the page it was painting: tests and
    // users see how far it got.
    if (!r.ok && b.page_open && b.page_marked) {
        // Does by hand what finish_page does, but without the finding about a missing form feed,
        // since the failure explains that.
        b.page.ended_by_form_feed = false;
        b.page.number = ++r.page_count;
        r.summary.raster_rows += b.page.raster_rows;
        if (options.on_page)
            options.on_page(b.page);
        else
            r.pages.push_back(std::move(b.page));
    }
    return r;
}

PixelDiff compare_text_page(const Image& capture, const Page& page) {
    const Image& got = page.raster;
    // Covers the larger extent of the two images, so ink that lies outside one of them is compared
    // with white.
    const int w = std::max(capture.width, got.width), h = std::max(capture.height, got.height);
    std::vector<std::uint8_t> in_text(std::size_t(w) * std::size_t(h), 0);
    // Cells may reach past the page, so each is cut to the compared area before it is entered.
    for (const Mark& c : page.text_cells)
        for (long y = std::max(0L, c.y0); y < std::min<long>(c.y1, h); ++y)
            for (long x = std::max(0L, c.x0); x < std::min<long>(c.x1, w); ++x) in_text[std::size_t(y) * w + x] = 1;
    auto ink = [](const Image& im, long x, long y) { return im.contains(x, y) && !im.white_at(int(x), int(y)); };
    // Looks at the 3 x 3 pixels around the place, which allows an edge to be one dot off in any
    // direction.
    auto near = [&](const Image& im, long x, long y) {
        for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx)
                if (ink(im, x + dx, y + dy)) return true;
        return false;
    };
    PixelDiff d;
    std::size_t text_ink = 0, text_differ = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const bool a = ink(capture, x, y), b = ink(got, x, y);
            bool bad = false;
            if (in_text[std::size_t(y) * w + x]) {
                // Text: ink masks within one dot of each other, colours not compared.
                text_ink += a || b;
                text_differ += a != b;
                // Tested both ways: ink missing from the page is as bad as ink that the capture
                // lacks.
                bad = (a && !near(got, x, y)) || (b && !near(capture, x, y));
            } else {
                const Rgb e = capture.contains(x, y) ? capture.get(int(x), int(y)) : kWhite;
                const Rgb g = got.contains(x, y) ? got.get(int(x), int(y)) : kWhite;
                bad = !(e == g);
            }
            if (bad) {
                // Colours are stored for the first difference alone, and rows are scanned from the
                // top.
                if (d.same) d.x = x, d.y = y, d.expected = capture.contains(x, y) ? capture.get(int(x), int(y)) : kWhite,
                            d.got = got.contains(x, y) ? got.get(int(x), int(y)) : kWhite;
                d.same = false;
                ++d.count;
            }
        }
    // The tolerance must not hide text that is wrong throughout, so at most 1 percent of the
    // text's ink may differ: of 1000 pixels, 10 pass and 11 do not.
    if (text_ink && text_differ * 100 > text_ink) {
        // The excess belongs to no single pixel, so the page's corner stands in when nothing else
        // was found.
        if (d.same) d.x = d.y = 0;
        d.same = false;
        d.count += text_differ;
    }
    return d;
}

PixelDiff compare_with_capture(const Page& page, const std::string& png_path, const DitherTable* dither,
                               std::string& error) {
    Image capture;
    // An unreadable capture gives a difference with a count of 0; the reason is in `error`.
    if (!read_png(png_path, capture, error)) {
        PixelDiff d;
        d.same = false;
        return d;
    }
    // Text pages get the tolerant comparison unless a dither table is given, in which case the
    // whole page goes through the dithered one.
    if (!page.text_cells.empty() && !dither) return compare_text_page(capture, page);
    return dither ? compare_dithered(capture, *dither, page.landscape, page.raster)
                  : compare_images(capture, page.raster);
}

std::string format_page(const Page& p) {
    char buf[256];
    // snprintf cuts at the buffer's size, so a long paper command could shorten the line but not
    // overrun it.
    std::snprintf(buf, sizeof buf, "page %d: ESC%s (%s), %d x %d at %d units/inch, raster %d dpi, %zu rows, %zu marks\n",
                  p.number, p.paper ? p.paper->command : "?", p.landscape ? "landscape" : "portrait", p.raster.width,
                  p.raster.height, p.units, p.raster_resolution, p.raster_rows, p.marks.size());
    std::string s = buf;
    if (p.offset_left_dp || p.offset_top_dp) {
        std::snprintf(buf, sizeof buf, "  offset registration: left %d, top %d decipoints (not applied)\n",
                      p.offset_left_dp, p.offset_top_dp);
        s += buf;
    }
    return s;
}

std::string format_summary(const JobResult& r, bool with_findings) {
    std::string s;
    char buf[256];
    std::snprintf(buf, sizeof buf, "jobs: %d\npages: %d\n", r.summary.jobs, r.page_count);
    s += buf;
    // Empty when the pages went to a callback; the count above is right in both cases.
    for (const Page& p : r.pages) s += format_page(p);
    if (!r.summary.raster_bytes.empty()) {
        s += "raster bytes:";
        for (const auto& [m, n] : r.summary.raster_bytes) {
            const RasterMethod* rm = find_method(m);
            std::snprintf(buf, sizeof buf, " method %s (%s) %zu;", m.c_str(), rm ? rm->name.c_str() : "unknown", n);
            s += buf;
        }
        // Each entry ends in a semicolon, and the last one is turned into the line end.
        s.back() = '\n';
    }
    std::snprintf(buf, sizeof buf, "raster rows: %zu, dropped bytes: %zu, clipped pixels: %zu\n", r.summary.raster_rows,
                  r.summary.dropped_bytes, r.summary.clipped_pixels);
    s += buf;
    std::snprintf(buf, sizeof buf, "fonts downloaded: %d headers, %d characters\n", r.summary.font_headers,
                  r.summary.font_characters);
    s += buf;
    if (!r.summary.printer_specific.empty()) {
        s += "printer-specific commands (not PCL 5c):";
        for (const auto& [name, n] : r.summary.printer_specific) {
            std::snprintf(buf, sizeof buf, " %s %zu;", name.c_str(), n);
            s += buf;
        }
        s.back() = '\n';
    }
    if (!r.summary.pjl_lines.empty()) {
        s += "PJL:\n";
        for (const auto& l : r.summary.pjl_lines) s += "  " + l + "\n";
    }
    if (with_findings && !r.summary.finding_counts.empty()) {
        s += "findings:\n";
        for (const Finding& f : r.findings) {
            std::snprintf(buf, sizeof buf, "  %8zu  %s: ", f.offset, f.code.c_str());
            // The text is appended outside the buffer, since its length has no limit.
            s += buf + f.text + "\n";
        }
        for (const auto& [code, n] : r.summary.finding_counts) {
            std::size_t kept = 0;
            for (const Finding& f : r.findings) kept += f.code == code;
            // Shows how many findings of a code were counted but not stored. With 50 counted and
            // 20 kept the line says 30 more.
            if (n > kept) {
                std::snprintf(buf, sizeof buf, "  (%zu more %s)\n", n - kept, code.c_str());
                s += buf;
            }
        }
    }
    // Comes last, so the reason for an incomplete read stands below the counts it explains.
    if (!r.ok) s += "error: " + format_error(r.error) + "\n";
    return s;
}

}  // namespace reader
