// HP-GL/2 drawn into the page image, as the printer's vector interpreter
// would: the picture frame and scaling (IP, SC), the input window (IW),
// pens (SP, PC, NP, PW), line types and attributes (LT, UL, LA), pen moves
// (PU, PD, PA, PR, PE), arcs and circles (AA, AR, CI), Bezier curves (BR),
// rectangles (RR, RA, ER, EA), the polygon buffer (PM, FP, EP), fill types
// and screened vectors (FT, SV, RF, TR, AC) and the logical operation of PCL.
// Labels (LB) are shown as boxes.
//
// Areas and strokes are rasterised by sampling each pixel at its centre: a
// point (x, y) of the page stands for the centre of pixel (x, y), so a
// rectangle from x to x + w covers pixels x .. x + w - 1, as GDI fills it.
// Under PP1 areas take coordinates as the lines between pixels: pixel (x, y)
// is filled when (x + 0.5, y + 0.5) is inside, so a fractional edge (the
// frame is not a whole number of dots) meets the raster beside it.
#pragma once

#include "host/reader/image.h"
#include "host/reader/tokens.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace reader {

struct PlotPoint {
    double x = 0, y = 0;
};

struct Plotter {
    // Picture frame in page pixels (set by the PCL side).
    double frame_x = 0, frame_y = 0, frame_w = 0, frame_h = 0;
    int units = 300;

    // Scaling: P1, P2 in plotter units; user window when scaling is on.
    PlotPoint p1, p2;
    bool scaled = false;
    double sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1;

    PlotPoint pos;  // plotter units
    bool pen_down = false;
    bool relative = false;
    int pen = 1;
    std::vector<Rgb> pens;
    std::vector<double> widths_mm;

    // Line attributes and type
    int cap = 1, join = 1;
    int line_type = 0;  // 0 solid (LT without parameters)
    bool line_solid = true;
    double pattern_mm = 4;
    bool pattern_absolute = false;
    std::array<std::vector<double>, 9> user_types;

    // Fills
    int fill_type = 1;       // 1 solid, 10 shading, 3/4 hatch, 11 user pattern, 130 printer grey
    double fill_a = 0, fill_b = 0;
    int vector_type = 0;     // screened vectors: 0 solid, 1 shading, 2 pattern, 3/4 hatch, 21, 130
    double vector_a = 0, vector_b = 0;
    bool transparent = true;  // TR
    struct Pattern {
        int w = 0, h = 0;
        std::vector<int> pens;
    };
    std::vector<Pattern> patterns;  // RF, by index
    PlotPoint anchor;              // AC, plotter units

    // Input window in plotter units
    bool window = false;
    double wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;

    // Polygon buffer (plotter units): closed subpaths
    bool polygon_mode = false;
    std::vector<std::vector<PlotPoint>> buffer;

    // PP: 0 coordinates on pixel centres (grid intersection), 1 on the lines
    // between pixels (grid centred); areas only, strokes follow their pen.
    int pixel_placement = 0;

    int rop = 252;  // the PCL logical operation
    std::size_t drawn = 0;  // pixels painted so far

    // What the drawing goes into.
    Image* image = nullptr;
    std::vector<Mark>* marks = nullptr;
    std::function<void(const std::string& code, const std::string& text)> finding;
};

// IN: everything to its default, P1 and P2 at the frame's corners.
void plotter_reset(Plotter& p);
// The frame changed: P1 and P2 follow (the PCL side calls it).
void plotter_frame(Plotter& p, double x, double y, double w, double h, int units);
// Carries out one HP-GL/2 command.
void plotter_command(Plotter& p, const HpglCommand& c);
// Page pixels of a point in plotter units.
PlotPoint plotter_to_page(const Plotter& p, PlotPoint q);
PlotPoint plotter_from_page(const Plotter& p, PlotPoint q);

}  // namespace reader
