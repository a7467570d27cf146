// A printer-data job read back into pages, as the printer would print it.
#pragma once

#include "host/reader/image.h"
#include "host/reader/paper.h"
#include "host/reader/tokens.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct Page {
    int number = 0;                      // 1-based
    const PaperEntry* paper = nullptr;   // from the page set-up command
    bool landscape = false;
    int units = 300;                     // page pixels per inch (ESC&u#D)
    int raster_resolution = 0;           // ESC*t#R of the page's last raster start; 0 without raster
    Image raster;                        // the layer that captures are compared with
    std::vector<Mark> marks;             // text boxes, rectangles (shown in the PNG), vectors (in the raster)
    std::vector<Mark> text_cells;        // where device-font glyphs were drawn (a dot around their ink)
    int offset_left_dp = 0, offset_top_dp = 0;  // ESC&l#U, ESC&l#Z (reported, not applied)
    std::size_t raster_rows = 0;         // rows painted
    bool ended_by_form_feed = true;
};

struct JobSummary {
    int jobs = 0;                                    // "@PJL JOB" lines (1 for a job without PJL)
    std::map<std::string, std::size_t> raster_bytes; // per method key: bytes of row data
    std::size_t raster_rows = 0;
    std::size_t dropped_bytes = 0;                   // row data beyond the row width
    std::size_t clipped_pixels = 0;                  // ink beyond the page image
    int font_headers = 0;                            // ESC)s#W
    int font_characters = 0;                         // ESC(s#W
    std::vector<std::string> pjl_lines;              // raw SET/DEFAULT/ENTER/PRINTLOG lines
    std::map<std::string, std::string> pjl_settings; // SET key -> value
    std::map<std::string, std::size_t> finding_counts;  // per code, including those not kept
    // Commands of this printer that PCL 5c does not have, by name: the plane
    // command, the HP-GL/2 grey (SV130 / FT130).
    std::map<std::string, std::size_t> printer_specific;
};

struct JobResult {
    std::vector<Page> pages;             // empty when ReadOptions::on_page took them
    int page_count = 0;
    std::vector<Finding> findings;       // at most ReadOptions::findings_per_code of each code
    bool ok = true;
    ReadError error;                     // when !ok: where reading stopped
    JobSummary summary;

    bool has_finding(std::string_view code) const;
};

struct ReadOptions {
    // When set, each finished page goes here and is not kept in the result
    // (a 600-dpi job holds a lot of pixels).
    std::function<void(Page&)> on_page;
    std::size_t findings_per_code = 20;
};

JobResult read_job(ByteSpan data, const ReadOptions& options = {});

// Compares a page's raster with a `kit print --capture` PNG of it: exactly
// (mono, kind 3), or after dithering the capture by `dither` at the page's
// phase (kind 1). `error` is set when the file cannot be read.
PixelDiff compare_with_capture(const Page& page, const std::string& png_path, const DitherTable* dither,
                               std::string& error);

// A text page against its capture: pixels in text cells compare as ink
// masks (each ink pixel of either side has ink on the other within one dot,
// at most 1 % of the text's ink pixels differ exactly); the rest exactly.
PixelDiff compare_text_page(const Image& capture, const Page& page);

// One line (or two) about a page, as the summary shows it.
std::string format_page(const Page& p);

// The summary of `kit render`.
std::string format_summary(const JobResult& r, bool with_findings = true);

}  // namespace reader
