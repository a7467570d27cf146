// Where the printer's own methods put their blocks on the page.
//
// Their headers carry positions in the printer's frame: the sheet upright,
// x across it and y down it, counted from the paper's left and top edges (the
// methods' headers count from 1/6 inch inside them; their decoders add that
// edge before they ask). A portrait page's printable origin lies x_offset,
// y_offset inside those edges. A landscape page is the sheet turned: the
// page's y runs along the printer's x, and its x runs against the printer's
// y, so printer row `down` is page column cx_paper - x_offset - 1 - down
// (cx_paper, x_offset and y_offset being the landscape record's own).
//
// Frame pixels may be finer or coarser than the page's pixels (the ink
// planes count 600-dpi device pixels on a 300-unit page): positions scale by
// units / dpi, rounding down, so a page pixel holds every frame pixel whose
// scaled position falls in it.
#pragma once

#include "host/reader/raster.h"

namespace reader {

struct PrinterFrame {
    bool landscape = false;
    long x_offset = 0, y_offset = 0;  // the printable origin inside the paper, frame pixels
    long cx_paper = 0;                // the page's paper width, frame pixels
    long units = 300, dpi = 300;      // page pixels per inch, frame pixels per inch
};

inline long floor_div(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The frame of a transfer's page at `dpi` frame pixels per inch.
inline PrinterFrame printer_frame(const TransferContext& ctx, long dpi) {
    PrinterFrame f;
    f.landscape = ctx.landscape;
    f.units = ctx.units > 0 ? ctx.units : 300;
    f.dpi = dpi > 0 ? dpi : f.units;
    f.x_offset = floor_div(long(ctx.x_offset) * f.dpi, f.units);
    f.y_offset = floor_div(long(ctx.y_offset) * f.dpi, f.units);
    // Without a paper record the paper is taken as wide as the printable
    // area with the same margin on both sides.
    const long cx300 = ctx.paper ? ctx.paper->cx_paper : 0;
    f.cx_paper = cx300 > 0 ? cx300 * f.dpi / 300
                           : floor_div(ctx.page_width * f.dpi, f.units) + 2 * f.x_offset;
    return f;
}

struct PagePoint {
    long x = 0, y = 0;
};

// The page pixel of frame pixel (along, down), both counted from the paper's
// edges in frame pixels.
inline PagePoint frame_to_page(const PrinterFrame& f, long along, long down) {
    long fx, fy;  // frame pixels from the printable origin, in the page's orientation
    if (!f.landscape) {
        fx = along - f.x_offset;
        fy = down - f.y_offset;
    } else {
        fx = f.cx_paper - f.x_offset - 1 - down;
        fy = along - f.y_offset;
    }
    return {floor_div(fx * f.units, f.dpi), floor_div(fy * f.units, f.dpi)};
}

// Page pixels per frame pixel along each axis (1 unless the page is finer).
inline long page_pixels_per_frame_pixel(const PrinterFrame& f) { return f.units > f.dpi ? f.units / f.dpi : 1; }

}  // namespace reader
