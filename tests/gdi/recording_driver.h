// A small banding printer driver of the tests: it records every call GDI
// makes, hands out bands of a 1-bit page and draws into them with GDI's own
// DM functions (so what it drew can be compared). Registered as the code of
// the module file RECDRV.DRV.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <string>
#include <vector>

namespace rec {

using win::DWORD;
using win::INT16;
using win::WORD;

struct Config {
    WORD raster = 0x2297;  // raster mode: banding, DIBs, GDI 2.0 output
    WORD curves = 0, lines = 0, polygonals = win::PC_SCANLINE;
    INT16 width = 96, height = 90, bandHeight = 32;
    WORD pdevSize = 301;   // announced PDEVICE size (device context); an IC gets 20 less
    bool failEnable = false;  // the second ENABLE fails
    bool figuresRefused = false;  // OUTPUT answers -1 for every figure it announced
    int failNextBandAt = -1;  // the band (from 1) whose NEXTBAND fails
    bool fontRefused = false;
    std::vector<std::string> deviceFaces;  // what ENUMDFONTS reports
    bool deviceFont = false;  // REALIZEOBJECT(font) gives a resident device font ("Arvel")
};

struct Entry {
    std::string name;
    std::vector<long> args;   // the call's scalar arguments
    win::GRECT clip{};        // the clip or band rectangle it got (when any)
    std::vector<win::GPOINT> points;
    std::string text;
};

Config& config();
std::vector<Entry>& log();
void clear();
// Names of the logged calls in order, joined by spaces (filtered by a prefix list when given).
std::string names(const std::vector<std::string>& only = {});
std::vector<Entry> calls(const std::string& name);

// The page the driver assembled from its bands (1 bit, width x height, 1 = white).
const std::vector<std::vector<bool>>& page();

// Sizes the driver adds to GDI's own pen and brush, and its font size.
constexpr DWORD kPenExtra = 25, kBrushExtra = 324, kFontSize = 109;

// Writes RECDRV.DRV into the system directory of the current tree.
void install();

}  // namespace rec
