// The engine segments of a typeface as fixture tables for the engine
// stand-in, made from the same description the generated libraries use
// (tests/support/typeface_library.h), so a table and a library of one
// description give the engine the same fields.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "fontinst/typefaces.h"
#include "platform/pcleo/pcleo.h"
#include "tests/support/typeface_library.h"

namespace kit::test {

using namespace feldrano;

inline std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

inline win::pcleo::Typeface MakeTypeface(const SegmentSpec& spec) {
    win::pcleo::Typeface t;
    const long number = std::strtol(spec.typeface.c_str(), nullptr, 10);
    t.segments = {{105, Bytes(Segment105(spec))},
                  {107, Bytes(Segment107(spec.name, number))},
                  {109, Bytes(Segment109(spec))},
                  {110, Bytes(Segment110(spec, number))},
                  {111, Bytes(Segment111(spec))}};
    for (int c = 0; c < 256; ++c) t.widths[c] = static_cast<WORD>(c < 32 ? 0 : 1000 + c);
    t.widths[40] = 0;   // a code without glyph: the space's width
    t.widths['X'] = 1500;
    return t;
}

}  // namespace kit::test
