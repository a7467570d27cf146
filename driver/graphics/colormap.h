// Mapping one RGB colour to the physical colour of the band: through the colour
// table with trilinear interpolation, or through the curve-based fallback for
// the colour classes that do not use the table; single-channel printing and the
// driver's treatment of pure black.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;

// Byte 0 plane 0 (device red), byte 1 plane 1, byte 2 plane 2, byte 3 zero.
// 255 is no ink: white is FFFFFFh.
using PhysColor = DWORD;

// RGB as GDI passes it: red in the low byte.
constexpr DWORD MakeRgb(BYTE r, BYTE g, BYTE b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }
constexpr BYTE RgbRed(DWORD c) { return BYTE(c); }
constexpr BYTE RgbGreen(DWORD c) { return BYTE(c >> 8); }
constexpr BYTE RgbBlue(DWORD c) { return BYTE(c >> 16); }

// Flags of MapRgbToDevice.
constexpr int kMapGraphics = 0;
constexpr int kMapPhoto = 1;       // 8- and 24-bit DIB pixels
constexpr int kMapKeepBlack = 99;  // pure black must stay pure black

PhysColor MapRgbToDevice(DWORD rgb, int flag);
PhysColor MapColorToPhys(DWORD rgb);
PhysColor ColorInfoMatched(DWORD rgb);
PhysColor ColorInfoPlain(DWORD rgb);
// Device red, green and blue by the fallback curves.
PhysColor RgbToCmyFallback(BYTE red, BYTE green, BYTE blue);
BYTE RgbToGrey(BYTE red, BYTE green, BYTE blue);
// The mono paths' grey: (5 R + 9 G + 2 B) / 16.
BYTE RgbToMonoGrey(BYTE red, BYTE green, BYTE blue);
int Min3(int a, int b, int c);
int Max3(int a, int b, int c);

// Routing class of a colour-table index: 1 for 0, 7, 14, 21, 25; 2 for 2, 9, 16,
// 23, 27; 0 for the others.
int RoutingClass(int index);

}  // namespace morvexa
