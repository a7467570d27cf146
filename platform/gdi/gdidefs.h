// The records, constants and entry-point types of the printer-driver interface,
// shared by GDI and every driver.
//
// Records that carry pointers (BITMAP, DOCINFO, the logical-object blocks) are
// native structs in the platform's field order; records that are pure values
// keep their 16-bit layout to the byte (little-endian, packed to 2 as the
// 16-bit compilers laid them out), with asserts on size and offsets, because
// drivers copy them whole by byte count.
//
// Every coordinate record of the interface is the 16-bit face's (face16::POINT,
// face16::RECT), whichever face the caller was compiled for.
#pragma once

#include "platform/kernel/types.h"
#include "platform/spooler/spooler.h"

#include <cstddef>
#include <cstdint>

namespace win {

using GPOINT = face16::POINT;  // 2 x i16
using GRECT = face16::RECT;    // 4 x i16, right and bottom exclusive

// ---- colours ----

using COLORREF = DWORD;  // 00BBGGRRh
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// A physical colour: bytes 0-2 are the values of planes 0-2 (device R, G, B;
// FFh is no ink), byte 3 is 0. On a 1-bit surface it is white exactly when
// bytes 0-2 are all FFh.
using PHYSCOLOR = DWORD;
constexpr PHYSCOLOR kPhysWhite = 0x00FFFFFF;
constexpr PHYSCOLOR kPhysBlack = 0x00000000;
constexpr bool phys_is_white(PHYSCOLOR c) { return (c & 0x00FFFFFF) == 0x00FFFFFF; }
// The grey a 1-bit surface judges a logical colour by.
constexpr int luminance(COLORREF c) { return (5 * GetRValue(c) + 9 * GetGValue(c) + 2 * GetBValue(c)) >> 4; }

// ---- BITMAP: the header of a band, a memory bitmap or a device's band ----
//
// Native struct (it holds pointers). Its members and their order are those
// of the driver's band header, so a PDEVICE's first word followed by its band
// header reads as PDEVICEHEAD. bmType 0 marks a memory bitmap; a device's
// block starts with a non-zero word instead.
struct BITMAP {
    INT16 bmType;
    INT16 bmWidth;
    INT16 bmHeight;
    INT16 bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    BYTE* bmBits;          // nullptr: the bitmap has no bits
    DWORD bmWidthPlanes;   // bmWidthBytes x bmHeight: one plane of a small bitmap
    void* bmlpPDevice;     // the device the bitmap is compatible with (never null for GDI's bitmaps)
    WORD bmSegmentIndex;   // huge bitmaps: non-zero selector increment, else 0
    WORD bmScanSegment;    // huge bitmaps: rows per 64 KB segment, else 0
    WORD bmFillBytes;      // huge bitmaps: unused bytes at the end of each segment, else 0
};

// What every device block begins with: the orientation word (never 0) and the
// band bitmap header. The layer reads a device's band through it.
struct PDEVICEHEAD {
    WORD wMagic;
    BITMAP bmBand;
};

constexpr DWORD kSegmentSize = 0x10000;

// The one row-address function of both layouts: row y of plane `plane`.
//   small (bmSegmentIndex 0): bits + plane x bmWidthPlanes + y x bmWidthBytes
//   huge: segment y / bmScanSegment at bits + 65,536 x segment, and inside it
//         plane k of row r at (planes x r + k) x bmWidthBytes.
inline BYTE* bitmap_row(const BITMAP& bm, int plane, int y) {
    if (bm.bmSegmentIndex == 0 || bm.bmScanSegment == 0) {
        return bm.bmBits + static_cast<std::size_t>(plane) * bm.bmWidthPlanes +
               static_cast<std::size_t>(y) * static_cast<WORD>(bm.bmWidthBytes);
    }
    const std::size_t segment = static_cast<std::size_t>(y) / bm.bmScanSegment;
    const std::size_t row = static_cast<std::size_t>(y) % bm.bmScanSegment;
    return bm.bmBits + segment * kSegmentSize +
           (row * bm.bmPlanes + static_cast<std::size_t>(plane)) * static_cast<WORD>(bm.bmWidthBytes);
}

// 1-bit pixels: byte x / 8, bit 80h >> (x mod 8); 1 is white.
inline bool mono_get(const BYTE* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }
inline void mono_put(BYTE* row, int x, bool white) {
    const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
    row[x >> 3] = white ? static_cast<BYTE>(row[x >> 3] | bit) : static_cast<BYTE>(row[x >> 3] & ~bit);
}

#pragma pack(push, 2)

// ---- DRAWMODE (42 bytes, one per DC, passed by pointer) ----
struct DRAWMODE {
    INT16 Rop2;            // R2_ code 1..16
    INT16 bkMode;          // TRANSPARENT 1, OPAQUE 2
    DWORD bkColor;         // physical
    DWORD TextColor;       // physical
    INT16 TBreakExtra;
    INT16 BreakExtra;
    INT16 BreakErr;
    INT16 BreakRem;
    INT16 BreakCount;
    INT16 CharacterExtra;
    DWORD LbkColor;        // logical
    DWORD LTextColor;      // logical
    DWORD ICMCXform;
    INT16 StretchBltMode;  // 1 BLACKONWHITE, 2 WHITEONBLACK, 3 COLORONCOLOR
    BYTE eMiterLimit[4];   // a float nobody reads
};
static_assert(sizeof(DRAWMODE) == 42);
static_assert(offsetof(DRAWMODE, bkColor) == 4 && offsetof(DRAWMODE, TextColor) == 8 &&
              offsetof(DRAWMODE, TBreakExtra) == 12 && offsetof(DRAWMODE, CharacterExtra) == 22 &&
              offsetof(DRAWMODE, LbkColor) == 24 && offsetof(DRAWMODE, LTextColor) == 28 &&
              offsetof(DRAWMODE, ICMCXform) == 32 && offsetof(DRAWMODE, StretchBltMode) == 36 &&
              offsetof(DRAWMODE, eMiterLimit) == 38);

// ---- logical objects ----
struct LOGPEN {
    WORD lopnStyle;
    GPOINT lopnWidth;  // x is the width; y unused
    COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 10 && offsetof(LOGPEN, lopnColor) == 6);

// The driver-kit form: the colour of the background at realization follows.
struct LOGBRUSH {
    WORD lbStyle;
    COLORREF lbColor;
    INT16 lbHatch;       // HS_ style; for BS_PATTERN the brush's bitmap handle
    COLORREF lbBkColor;  // the DC's logical background colour at realization
};
static_assert(sizeof(LOGBRUSH) == 12 && offsetof(LOGBRUSH, lbHatch) == 6 && offsetof(LOGBRUSH, lbBkColor) == 8);

#pragma pack(pop)

// What GDI passes to REALIZEOBJECT as the logical object. A driver copies 16
// bytes of the logical pen or brush, so GDI hands it 16 zero-padded bytes; the
// pattern bitmap of a BS_PATTERN brush travels as a native pointer after
// them (byte copies never carry pointers).
struct LOGPENBLOCK {
    LOGPEN pen;
    BYTE bJoin;      // Windows 95: 20h round (CreatePen), 10h miter, 08h bevel; 3.1: 0
    BYTE reserved[5];
};
static_assert(sizeof(LOGPENBLOCK) == 16 && offsetof(LOGPENBLOCK, bJoin) == 10);

struct LOGBRUSHBLOCK {
    LOGBRUSH brush;
    BYTE reserved[4];
    const BITMAP* lpPattern;  // BS_PATTERN: the brush's bitmap; else nullptr
};
static_assert(offsetof(LOGBRUSHBLOCK, reserved) == 12 && offsetof(LOGBRUSHBLOCK, lpPattern) >= 16);

constexpr std::size_t LF_FACESIZE = 32;

#pragma pack(push, 1)
struct LOGFONT {
    INT16 lfHeight;
    INT16 lfWidth;
    INT16 lfEscapement;
    INT16 lfOrientation;
    INT16 lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 50 && offsetof(LOGFONT, lfItalic) == 10 && offsetof(LOGFONT, lfFaceName) == 18);

struct TEXTMETRIC {
    INT16 tmHeight;
    INT16 tmAscent;
    INT16 tmDescent;
    INT16 tmInternalLeading;
    INT16 tmExternalLeading;
    INT16 tmAveCharWidth;
    INT16 tmMaxCharWidth;
    INT16 tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    INT16 tmOverhang;
    INT16 tmDigitizedAspectX;
    INT16 tmDigitizedAspectY;
};
static_assert(sizeof(TEXTMETRIC) == 31 && offsetof(TEXTMETRIC, tmItalic) == 16 &&
              offsetof(TEXTMETRIC, tmOverhang) == 25);

struct TEXTXFORM {
    INT16 txfHeight;
    INT16 txfWidth;
    INT16 txfEscapement;
    INT16 txfOrientation;
    INT16 txfWeight;
    BYTE txfItalic;
    BYTE txfUnderline;
    BYTE txfStrikeOut;
    BYTE txfOutPrecision;
    BYTE txfClipPrecision;
    WORD txfAccelerator;
    INT16 txfOverhang;
};
static_assert(sizeof(TEXTXFORM) == 19 && offsetof(TEXTXFORM, txfAccelerator) == 15);

// ---- fonts: the realized-font header, raster-font images, the engine ----

// FONTINFO: the header every realized font starts with (GDI's raster images
// at offset 66 of their block, a driver's physical fonts at 0). Its 32-bit
// pointer fields are far pointers (see font_far_address).
struct FONTINFO {
    WORD dfType;             // bit 0 vector, bit 7 device font, bits 8.. the driver's
    WORD dfPoints;
    WORD dfVertRes;
    WORD dfHorizRes;
    WORD dfAscent;
    WORD dfInternalLeading;
    WORD dfExternalLeading;
    BYTE dfItalic;
    BYTE dfUnderline;
    BYTE dfStrikeOut;
    WORD dfWeight;
    BYTE dfCharSet;
    WORD dfPixWidth;         // 0: variable pitch
    WORD dfPixHeight;
    BYTE dfPitchAndFamily;   // bit 0 set: variable pitch; high nibble the family
    WORD dfAvgWidth;
    WORD dfMaxWidth;
    BYTE dfFirstChar;
    BYTE dfLastChar;
    BYTE dfDefaultChar;      // relative to dfFirstChar
    BYTE dfBreakChar;        // relative to dfFirstChar
    WORD dfWidthBytes;
    DWORD dfDevice;
    DWORD dfFace;
    DWORD dfBitsPointer;
    DWORD dfBitsOffset;
    BYTE dfReserved;
};
static_assert(sizeof(FONTINFO) == 52);
static_assert(offsetof(FONTINFO, dfPoints) == 2 && offsetof(FONTINFO, dfAscent) == 8 &&
              offsetof(FONTINFO, dfExternalLeading) == 12 && offsetof(FONTINFO, dfItalic) == 14 &&
              offsetof(FONTINFO, dfStrikeOut) == 16 && offsetof(FONTINFO, dfWeight) == 17 &&
              offsetof(FONTINFO, dfCharSet) == 19 && offsetof(FONTINFO, dfPixWidth) == 20 &&
              offsetof(FONTINFO, dfPixHeight) == 22 && offsetof(FONTINFO, dfPitchAndFamily) == 24 &&
              offsetof(FONTINFO, dfAvgWidth) == 25 && offsetof(FONTINFO, dfMaxWidth) == 27 &&
              offsetof(FONTINFO, dfFirstChar) == 29 && offsetof(FONTINFO, dfBreakChar) == 32 &&
              offsetof(FONTINFO, dfWidthBytes) == 33 && offsetof(FONTINFO, dfDevice) == 35 &&
              offsetof(FONTINFO, dfFace) == 39 && offsetof(FONTINFO, dfBitsPointer) == 43 &&
              offsetof(FONTINFO, dfBitsOffset) == 47 && offsetof(FONTINFO, dfReserved) == 51);
// The part of FONTINFO a driver's smallest font (the memory-bitmap font) holds.
constexpr std::size_t kFontInfoThroughFace = 43;

constexpr WORD FNT_VERSION_20 = 0x0200;
constexpr WORD FNT_VERSION_30 = 0x0300;
constexpr std::size_t kFontInfoOffset = 66;  // FONTINFO inside a raster-font image

// The header of a raster-font image (.FNT file, RT_FONT resource, GDI's own
// font blocks): 118 bytes in the 2.0 form, 148 in the 3.0 form.
struct FNTHEADER20 {
    WORD dfVersion;
    DWORD dfSize;
    char dfCopyright[60];
    FONTINFO info;
};
static_assert(sizeof(FNTHEADER20) == 118 && offsetof(FNTHEADER20, info) == kFontInfoOffset);

struct FNTHEADER30 {
    WORD dfVersion;
    DWORD dfSize;
    char dfCopyright[60];
    FONTINFO info;
    DWORD dfFlags;
    WORD dfAspace;
    WORD dfBspace;
    WORD dfCspace;
    DWORD dfColorPointer;
    BYTE dfReserved1[16];
};
static_assert(sizeof(FNTHEADER30) == 148 && offsetof(FNTHEADER30, info) == kFontInfoOffset &&
              offsetof(FNTHEADER30, dfFlags) == 118 && offsetof(FNTHEADER30, dfAspace) == 122 &&
              offsetof(FNTHEADER30, dfColorPointer) == 128 && offsetof(FNTHEADER30, dfReserved1) == 132);

// Glyph table entries: dfLastChar - dfFirstChar + 2 of them (the last is the
// blank one), offsets from the start of the image.
struct GLYPHENTRY20 {
    WORD geWidth;
    WORD geOffset;
};
static_assert(sizeof(GLYPHENTRY20) == 4);
struct GLYPHENTRY30 {
    WORD geWidth;
    DWORD geOffset;
};
static_assert(sizeof(GLYPHENTRY30) == 6);

constexpr DWORD DFF_FIXED = 0x0001;
constexpr DWORD DFF_PROPORTIONAL = 0x0002;
constexpr DWORD DFF_1COLOR = 0x0010;

struct RASTERIZER_STATUS {
    INT16 nSize;
    INT16 wFlags;
    INT16 nLanguageID;
};
static_assert(sizeof(RASTERIZER_STATUS) == 6);
constexpr INT16 TT_AVAILABLE = 0x0001;
constexpr INT16 TT_ENABLED = 0x0002;

// What ENGINEGETGLYPHBMP reports of a glyph bitmap, all 16.16 fixed point:
// its width and height in pixels, the left bearing and the distance from
// the baseline up to its top row.
struct GLYPHBMPMETRICS {
    INT32 gbmWidth;
    INT32 gbmHeight;
    INT32 gbmOriginX;
    INT32 gbmOriginY;
};
static_assert(sizeof(GLYPHBMPMETRICS) == 16 && offsetof(GLYPHBMPMETRICS, gbmOriginY) == 12);

constexpr WORD TRUETYPE_FONTTYPE = 4;
constexpr WORD RASTER_FONTTYPE = 1;
constexpr WORD DEVICE_FONTTYPE = 2;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// ---- device-independent bitmaps ----
struct BITMAPINFOHEADER {
    DWORD biSize;
    INT32 biWidth;
    INT32 biHeight;  // > 0 bottom-up; the layer hands drivers bottom-up DIBs only
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    INT32 biXPelsPerMeter;
    INT32 biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biCompression) == 16 &&
              offsetof(BITMAPINFOHEADER, biClrUsed) == 32);

struct BITMAPCOREHEADER {
    DWORD bcSize;  // 12
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);
#pragma pack(pop)

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];  // biClrUsed entries (or 1 << biBitCount when 0) follow
};
static_assert(offsetof(BITMAPINFO, bmiColors) == 40);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr WORD DIB_RGB_COLORS = 0;
constexpr WORD DIB_PAL_COLORS = 1;

// Bytes of one DIB row: padded to 4.
constexpr DWORD dib_row_bytes(INT32 width, int bits) {
    return ((static_cast<DWORD>(width) * static_cast<DWORD>(bits) + 31) / 32) * 4;
}

// ---- GDIINFO (110 bytes) ----
struct GDIINFO {
    INT16 dpVersion;
    INT16 dpTechnology;
    INT16 dpHorzSize;  // mm
    INT16 dpVertSize;
    INT16 dpHorzRes;   // dots
    INT16 dpVertRes;
    INT16 dpBitsPixel;
    INT16 dpPlanes;
    INT16 dpNumBrushes;
    INT16 dpNumPens;
    INT16 dpReserved1;
    INT16 dpNumFonts;
    INT16 dpNumColors;
    WORD dpDEVICEsize;
    WORD dpCurves;
    WORD dpLines;
    WORD dpPolygonals;
    WORD dpText;
    WORD dpClip;
    WORD dpRaster;
    INT16 dpAspectX;
    INT16 dpAspectY;
    INT16 dpAspectXY;
    INT16 dpStyleLen;
    GPOINT dpMLoWin;
    GPOINT dpMLoVpt;
    GPOINT dpMHiWin;
    GPOINT dpMHiVpt;
    GPOINT dpELoWin;
    GPOINT dpELoVpt;
    GPOINT dpEHiWin;
    GPOINT dpEHiVpt;
    GPOINT dpTwpWin;
    GPOINT dpTwpVpt;
    INT16 dpLogPixelsX;
    INT16 dpLogPixelsY;
    INT16 dpDCManage;
    WORD dpCaps1;
    INT16 dpReserved2[4];
    INT16 dpPalColors;
    INT16 dpPalReserved;
    INT16 dpPalResolution;
};
static_assert(sizeof(GDIINFO) == 110);
static_assert(offsetof(GDIINFO, dpDEVICEsize) == 26 && offsetof(GDIINFO, dpRaster) == 38 &&
              offsetof(GDIINFO, dpStyleLen) == 46 && offsetof(GDIINFO, dpMLoWin) == 48 &&
              offsetof(GDIINFO, dpTwpVpt) == 84 && offsetof(GDIINFO, dpLogPixelsX) == 88 &&
              offsetof(GDIINFO, dpCaps1) == 94 && offsetof(GDIINFO, dpPalColors) == 104 &&
              offsetof(GDIINFO, dpPalResolution) == 108);

constexpr INT16 DT_RASPRINTER = 2;

// dpRaster
constexpr WORD RC_BITBLT = 0x0001;
constexpr WORD RC_BANDING = 0x0002;
constexpr WORD RC_SCALING = 0x0004;
constexpr WORD RC_BITMAP64 = 0x0008;
constexpr WORD RC_GDI20_OUTPUT = 0x0010;
constexpr WORD RC_DI_BITMAP = 0x0080;
constexpr WORD RC_DIBTODEV = 0x0200;
constexpr WORD RC_BIGFONT = 0x0400;
constexpr WORD RC_STRETCHBLT = 0x0800;
constexpr WORD RC_STRETCHDIB = 0x2000;
// dpCurves
constexpr WORD CC_CIRCLES = 0x0001;
constexpr WORD CC_PIE = 0x0002;
constexpr WORD CC_CHORD = 0x0004;
constexpr WORD CC_ELLIPSES = 0x0008;
constexpr WORD CC_ROUNDRECT = 0x0100;
// dpLines
constexpr WORD LC_POLYLINE = 0x0002;
// dpPolygonals
constexpr WORD PC_POLYGON = 0x0001;
constexpr WORD PC_RECTANGLE = 0x0002;
constexpr WORD PC_WINDPOLYGON = 0x0004;
constexpr WORD PC_SCANLINE = 0x0008;
// in dpCurves, dpLines and dpPolygonals alike
constexpr WORD CAPS_WIDE = 0x0010;
constexpr WORD CAPS_STYLED = 0x0020;
constexpr WORD CAPS_WIDESTYLED = 0x0040;
constexpr WORD CAPS_INTERIORS = 0x0080;
// dpText
constexpr WORD TC_OP_CHARACTER = 0x0001;
constexpr WORD TC_CR_90 = 0x0008;
constexpr WORD TC_CR_ANY = 0x0010;
constexpr WORD TC_UA_ABLE = 0x0800;
constexpr WORD TC_SO_ABLE = 0x1000;
// dpCaps1
constexpr WORD C1_GDI_TRUETYPE = 0x0002;  // GDI draws TrueType text itself
// dpClip
constexpr WORD CP_RECTANGLE = 0x0001;

// ---- ENABLE ----
constexpr WORD ENABLE_GDIINFO = 0x0001;     // bit 0: fill the GDIINFO (result 110)
constexpr WORD ENABLE_INFO_CONTEXT = 0x8000;  // bit 15: an information context

// ---- OUTPUT styles ----
constexpr INT16 OS_ARC = 3;
constexpr INT16 OS_SCANLINES = 4;
constexpr INT16 OS_RECTANGLE = 6;
constexpr INT16 OS_ELLIPSE = 7;
constexpr INT16 OS_MARKER = 8;
constexpr INT16 OS_POLYLINE = 18;
constexpr INT16 OS_WINDPOLYGON = 20;
constexpr INT16 OS_ALTPOLYGON = 22;
constexpr INT16 OS_PIE = 23;
constexpr INT16 OS_POLYMARKER = 24;
constexpr INT16 OS_CHORD = 39;
constexpr INT16 OS_CIRCLE = 55;
constexpr INT16 OS_ROUNDRECT = 72;
constexpr INT16 OS_BEGINNSCAN = 80;
constexpr INT16 OS_ENDNSCAN = 81;

// ---- pens, brushes, hatches ----
constexpr WORD PS_SOLID = 0;
constexpr WORD PS_DASH = 1;
constexpr WORD PS_DOT = 2;
constexpr WORD PS_DASHDOT = 3;
constexpr WORD PS_DASHDOTDOT = 4;
constexpr WORD PS_NULL = 5;
constexpr WORD PS_INSIDEFRAME = 6;
constexpr WORD BS_SOLID = 0;
constexpr WORD BS_HOLLOW = 1;
constexpr WORD BS_NULL = 1;
constexpr WORD BS_HATCHED = 2;
constexpr WORD BS_PATTERN = 3;
constexpr INT16 HS_HORIZONTAL = 0;
constexpr INT16 HS_VERTICAL = 1;
constexpr INT16 HS_FDIAGONAL = 2;
constexpr INT16 HS_BDIAGONAL = 3;
constexpr INT16 HS_CROSS = 4;
constexpr INT16 HS_DIAGCROSS = 5;

// Hatch rows, 0 bits are hatch-line pixels (8 rows, bit 7 leftmost).
constexpr BYTE kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},
};
// Dash masks of pen styles 0-5, one bit per dpStyleLen of travel, bit 7 first.
constexpr BYTE kStyleMasks[6] = {0xFF, 0xEE, 0xAA, 0x9C, 0xEA, 0x00};

// Pen joins (Windows 95 byte after the LOGPEN).
constexpr BYTE PS_JOIN_ROUND_BYTE = 0x20;
constexpr BYTE PS_JOIN_MITER_BYTE = 0x10;
constexpr BYTE PS_JOIN_BEVEL_BYTE = 0x08;

// ---- draw mode values ----
constexpr INT16 TRANSPARENT = 1;
constexpr INT16 OPAQUE = 2;
constexpr INT16 ALTERNATE = 1;
constexpr INT16 WINDING = 2;
constexpr INT16 BLACKONWHITE = 1;
constexpr INT16 WHITEONBLACK = 2;
constexpr INT16 COLORONCOLOR = 3;

// Binary raster operations: i = code - 1, new bit = bit (2P + D) of i.
constexpr INT16 R2_BLACK = 1;
constexpr INT16 R2_NOTMERGEPEN = 2;
constexpr INT16 R2_MASKNOTPEN = 3;
constexpr INT16 R2_NOTCOPYPEN = 4;
constexpr INT16 R2_MASKPENNOT = 5;
constexpr INT16 R2_NOT = 6;
constexpr INT16 R2_XORPEN = 7;
constexpr INT16 R2_NOTMASKPEN = 8;
constexpr INT16 R2_MASKPEN = 9;
constexpr INT16 R2_NOTXORPEN = 10;
constexpr INT16 R2_NOP = 11;
constexpr INT16 R2_MERGENOTPEN = 12;
constexpr INT16 R2_COPYPEN = 13;
constexpr INT16 R2_MERGEPENNOT = 14;
constexpr INT16 R2_MERGEPEN = 15;
constexpr INT16 R2_WHITE = 16;

// Ternary raster operations: index = bits 16-23, new bit = bit (4P + 2S + D).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr BYTE rop3_index(DWORD rop) { return static_cast<BYTE>((rop >> 16) & 0xFF); }
// Does the operation read the source / the pattern?
constexpr bool rop3_uses_source(DWORD rop) {
    const BYTE i = rop3_index(rop);
    return ((i >> 2) & 0x33) != (i & 0x33);
}
constexpr bool rop3_uses_pattern(DWORD rop) {
    const BYTE i = rop3_index(rop);
    return ((i >> 4) & 0x0F) != (i & 0x0F);
}
// Bitwise on whole bytes: P, S, D are 8 pixels (or 8 bits of a plane value).
constexpr BYTE rop3_apply(BYTE index, BYTE p, BYTE s, BYTE d) {
    BYTE out = 0;
    for (int b = 0; b < 8; ++b) {
        const int sel = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
        out = static_cast<BYTE>(out | (((index >> sel) & 1) << b));
    }
    return out;
}
constexpr BYTE rop2_apply(INT16 code, BYTE p, BYTE d) {
    const int i = code - 1;
    BYTE out = 0;
    for (int b = 0; b < 8; ++b) {
        const int sel = (((p >> b) & 1) << 1) | ((d >> b) & 1);
        out = static_cast<BYTE>(out | (((i >> sel) & 1) << b));
    }
    return out;
}
static_assert(rop3_apply(0xCC, 0xF0, 0xCC, 0xAA) == 0xCC && rop3_apply(0x5A, 0xF0, 0xCC, 0xAA) == 0x5A);
static_assert(rop2_apply(R2_COPYPEN, 0xF0, 0xAA) == 0xF0 && rop2_apply(R2_NOT, 0xF0, 0xAA) == 0x55);

// ---- REALIZEOBJECT styles (negative: delete) ----
constexpr INT16 OBJ_PEN = 1;
constexpr INT16 OBJ_BRUSH = 2;
constexpr INT16 OBJ_FONT = 3;
// The brush origin travels in REALIZEOBJECT's last argument: x in the low
// word, y in the high word.
inline void* brush_origin_arg(INT16 x, INT16 y) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}
inline GPOINT brush_origin_of(const void* arg) {
    const auto v = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(arg));
    return GPOINT{static_cast<INT16>(LOWORD(v)), static_cast<INT16>(HIWORD(v))};
}

// ---- escapes ----
constexpr INT16 NEWFRAME = 1;
constexpr INT16 ABORTDOC = 2;
constexpr INT16 NEXTBAND = 3;
constexpr INT16 SETCOLORTABLE = 4;
constexpr INT16 GETCOLORTABLE = 5;
constexpr INT16 FLUSHOUTPUT = 6;
constexpr INT16 DRAFTMODE = 7;
constexpr INT16 QUERYESCSUPPORT = 8;
constexpr INT16 SETABORTPROC = 9;
constexpr INT16 STARTDOC = 10;
constexpr INT16 ENDDOC = 11;
constexpr INT16 GETPHYSPAGESIZE = 12;
constexpr INT16 GETPRINTINGOFFSET = 13;
constexpr INT16 GETSCALINGFACTOR = 14;
constexpr INT16 SETCOPYCOUNT = 17;
constexpr INT16 PASSTHROUGH = 19;
constexpr INT16 GETTECHNOLOGY = 20;
constexpr INT16 SETLINECAP = 21;
constexpr INT16 SETLINEJOIN = 22;
constexpr INT16 SETMITERLIMIT = 23;
constexpr INT16 BANDINFO = 24;
constexpr INT16 DRAWPATTERNRECT = 25;
constexpr INT16 ENABLEDUPLEX = 28;
constexpr INT16 GETSETPAPERBINS = 29;
constexpr INT16 GETSETPRINTORIENT = 30;
constexpr INT16 ENUMPAPERBINS = 31;
constexpr INT16 RESETDEVICE = 128;
constexpr INT16 GETEXTENDEDTEXTMETRICS = 256;
constexpr INT16 GETPAIRKERNTABLE = 258;
constexpr INT16 GETTRACKKERNTABLE = 259;
constexpr INT16 SETALLJUSTVALUES = 771;
constexpr INT16 SETCHARSET = 772;

// SP_ERROR .. SP_OUTOFMEMORY: platform/spooler/spooler.h.

struct BANDINFOSTRUCT {
    BOOL16 fGraphics;
    BOOL16 fText;
    GRECT rcGraphics;
};
static_assert(sizeof(BANDINFOSTRUCT) == 12);

struct DOCINFO {
    INT16 cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
};

// ---- entry points of a printer driver (what GDI looks up by name) ----
// lpDestDev / dev: the PDEVICE (first word non-zero) or a memory BITMAP (bmType 0).
using EnableProc = INT16 (*)(void* lpDevInfo, WORD wStyle, LPCSTR lpDestDevType, LPCSTR lpOutputFile, void* lpData);
using DisableProc = INT16 (*)(void* pdev);
using ControlProc = INT16 (*)(void* pdev, INT16 escape, void* lpInData, void* lpOutData);
using RealizeObjectProc = DWORD (*)(void* dev, INT16 style, void* lpLogObj, void* lpPhysObj, void* lpXformOrOrigin);
using BitBltProc = INT16 (*)(void* lpDestDev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY,
                             INT16 xExt, INT16 yExt, DWORD Rop3, void* lpPBrush, DRAWMODE* lpDrawMode);
using OutputProc = INT16 (*)(void* lpDestDev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen,
                             void* lpPBrush, DRAWMODE* lpDrawMode, GRECT* lpClipRect);
using PixelProc = DWORD (*)(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, DRAWMODE* lpDrawMode);
using ScanLRProc = INT16 (*)(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, INT16 style);
using ColorInfoProc = DWORD (*)(void* lpDestDev, DWORD colorIn, PHYSCOLOR* lpPColor);
using EnumObjCallback = INT16 (*)(void* lpLogObj, void* lpClientData);
using EnumObjProc = INT16 (*)(void* lpDestDev, INT16 style, EnumObjCallback callback, void* lpClientData);
using StrBltProc = DWORD (*)(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, LPCSTR lpString, INT16 count,
                             void* lpFont, DRAWMODE* lpDrawMode, TEXTXFORM* lpXform);
using ExtTextOutProc = DWORD (*)(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, LPCSTR lpString, INT16 count,
                                 void* lpFont, DRAWMODE* lpDrawMode, TEXTXFORM* lpXform, INT16* lpCharWidths,
                                 GRECT* lpOpaqueRect, WORD options);
using GetCharWidthProc = INT16 (*)(void* lpDestDev, INT16* lpBuffer, WORD firstChar, WORD lastChar, void* lpFont,
                                   DRAWMODE* lpDrawMode, TEXTXFORM* lpXform);
using EnumFontsCallback = INT16 (*)(const LOGFONT* lpLogFont, const TEXTMETRIC* lpMetrics, WORD fontType,
                                    void* lpClientData);
using EnumDFontsProc = INT16 (*)(void* lpDestDev, LPCSTR lpFaceName, EnumFontsCallback callback, void* lpClientData);
using SetDIBitsToDeviceProc = INT16 (*)(void* lpDestDev, INT16 X, INT16 Y, WORD iScan, WORD cScans,
                                        GRECT* lpClipRect, DRAWMODE* lpDrawMode, const BYTE* lpBits,
                                        const BITMAPINFO* lpBitmapInfo, void* lpColorInfo);
using StretchDIBitsProc = INT16 (*)(void* lpDestDev, BOOL16 fGet, INT16 DestX, INT16 DestY, INT16 DestXE,
                                    INT16 DestYE, INT16 SrcX, INT16 SrcY, INT16 SrcXE, INT16 SrcYE, BYTE* lpBits,
                                    const BITMAPINFO* lpBitmapInfo, void* lpColorInfo, DWORD dwRop,
                                    void* lpPBrush, DRAWMODE* lpDrawMode, GRECT* lpClipRect);
using DeviceBitmapBitsProc = INT16 (*)(BITMAP* lpBitmap, BOOL16 fGet, WORD iStart, WORD cScans, BYTE* lpBits,
                                       BITMAPINFO* lpBitmapInfo, DRAWMODE* lpDrawMode, void* lpColorInfo);

// ETO options.
constexpr WORD ETO_OPAQUE = 0x0002;
constexpr WORD ETO_CLIPPED = 0x0004;

// Export names and the signature tags drivers register them with, so GDI's
// lookup (get_proc) refuses an export of another type.
namespace driver_sig {
constexpr const char* ENABLE = "gdi:ENABLE";
constexpr const char* DISABLE = "gdi:DISABLE";
constexpr const char* CONTROL = "gdi:CONTROL";
constexpr const char* REALIZEOBJECT = "gdi:REALIZEOBJECT";
constexpr const char* BITBLT = "gdi:BITBLT";
constexpr const char* OUTPUT = "gdi:OUTPUT";
constexpr const char* PIXEL = "gdi:PIXEL";
constexpr const char* SCANLR = "gdi:SCANLR";
constexpr const char* COLORINFO = "gdi:COLORINFO";
constexpr const char* ENUMOBJ = "gdi:ENUMOBJ";
constexpr const char* STRBLT = "gdi:STRBLT";
constexpr const char* EXTTEXTOUT = "gdi:EXTTEXTOUT";
constexpr const char* GETCHARWIDTH = "gdi:GETCHARWIDTH";
constexpr const char* ENUMDFONTS = "gdi:ENUMDFONTS";
constexpr const char* SETDIBITSTODEVICE = "gdi:SETDIBITSTODEVICE";
constexpr const char* DRVSTRETCHDIBITS = "gdi:DRVSTRETCHDIBITS";
constexpr const char* DEVICEBITMAPBITS = "gdi:DEVICEBITMAPBITS";
}  // namespace driver_sig

// ---- GDI's own drawing into bitmaps (the DM functions drivers call) ----
// dest: a memory BITMAP (1-bit; other formats return 0). Pens and brushes
// are GDI's own physical objects, made by DMREALIZEOBJECT.
INT16 DMBITBLT(void* lpDestDev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
               INT16 yExt, DWORD Rop3, void* lpPBrush, DRAWMODE* lpDrawMode);
INT16 DMOUTPUT(void* lpDestDev, INT16 style, INT16 count, GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
               DRAWMODE* lpDrawMode, GRECT* lpClipRect);
// Set (draw mode given): 1. Get (no draw mode): FFFFh white, 0 black.
// Outside the bitmap: nothing written, 1 (set) or 8000h (get).
INT16 DMPIXEL(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, DRAWMODE* lpDrawMode);
// style bit 0: look for the colour (else for the first other pixel); bit 1: scan left.
// The x found, FFFFh (-1) none, 8000h a start outside.
INT16 DMSCANLR(void* lpDestDev, INT16 x, INT16 y, PHYSCOLOR color, INT16 style);
// lpPColor given: logical to physical (writes and returns 00FFFFFFh or 0);
// else physical to logical.
DWORD DMCOLORINFO(void* lpDestDev, DWORD colorIn, PHYSCOLOR* lpPColor);
// lpPhysObj null: the size; else realizes (non-zero) ; negative style: deletes (1).
// Style 3 is GDI's own font: a raster-font image (see platform/gdi/gdi_font.h)
// that must be placed at the start of a global block.
DWORD DMREALIZEOBJECT(void* lpDestDev, INT16 style, void* lpLogObj, void* lpPhysObj, void* lpXformOrOrigin);
// Text in GDI's own fonts on 1-bit destinations (memory bitmaps, a device's
// band): lpFont is the FONTINFO at offset 66 of the font's block. 0 when
// drawn, the extent (width low, dfPixHeight high) for a negative count with
// the final BreakErr written back, 80000000h for a font or destination it
// cannot use.
DWORD DMEXTTEXTOUT(void* lpDestDev, INT16 x, INT16 y, GRECT* lpClipRect, LPCSTR lpString, INT16 count, void* lpFont,
                   DRAWMODE* lpDrawMode, TEXTXFORM* lpXform, INT16* lpCharWidths, GRECT* lpOpaqueRect, WORD options);
// The glyph-table widths, plus the transform's overhang when it asks for a
// heavier weight than the font's; 1, or 0 without a buffer or a usable font.
INT16 DMGETCHARWIDTH(void* lpDestDev, INT16* lpBuffer, WORD first, WORD last, void* lpFont, DRAWMODE* lpDrawMode,
                     TEXTXFORM* lpXform);

// ---- far pointers in font records ----
// A 32-bit field of a font record is (selector << 16) | offset. The selector
// is the handle of the global block the offset counts in; selector 0 counts
// from the start of the record that holds the field (a driver's face name
// behind its own header). The address of `bytes` bytes there, or nullptr when
// they do not lie inside the block (or the selector is no live block). A
// record outside every global block is taken as whole: selector 0 is then
// resolved without a bound, as for a record on the caller's stack.
const BYTE* font_far_address(const void* record, DWORD field, DWORD bytes = 1);
// The NUL-terminated name at a far pointer, at most `max` characters, bounded
// by its block; "" when it cannot be read.
std::size_t font_far_string(const void* record, DWORD field, char* out, std::size_t max);
// The far pointer of an address inside a global block (selector = its handle).
DWORD font_far_pointer(const void* address);

}  // namespace win

namespace win {
// The settings entry points an application looks up in a printer driver.
constexpr WORD DM_UPDATE = 1;
constexpr WORD DM_COPY = 2;
constexpr WORD DM_PROMPT = 4;
constexpr WORD DM_MODIFY = 8;
// DEVICECAPABILITIES indexes.
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_BINADJUST = 19;
constexpr WORD DC_EMF_COMPLIANT = 20;
constexpr WORD DC_DATATYPE_PRODUCED = 21;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_MANUFACTURER = 23;
constexpr WORD DC_MODEL = 24;
using ExtDeviceModeProc = INT16 (*)(HWND hwnd, HINSTANCE hDriver, void* lpdmOutput, LPCSTR lpszDevice,
                                    LPCSTR lpszPort, void* lpdmInput, LPCSTR lpszProfile, WORD wMode);
using DeviceCapabilitiesProc = DWORD (*)(LPCSTR lpszDevice, LPCSTR lpszPort, WORD wIndex, LPSTR lpszOutput,
                                         const void* lpdm);
// DEVICEMODE: the settings dialog, stored on OK (1 on OK, else 0).
using DeviceModeProc = INT16 (*)(HWND hwnd, HINSTANCE hDriver, LPCSTR lpszDevice, LPCSTR lpszPort);
// DEVINSTALL: a printer connected to a port (old port null), moved, or
// removed (new port null).
using DevInstallProc = INT16 (*)(HWND hwnd, LPCSTR lpszDevice, LPCSTR lpszOldPort, LPCSTR lpszNewPort);
// ADVANCEDSETUPDIALOG: the settings on a caller's record (lpdmIn read no
// further than its own sizes), the result in lpdmOut: IDOK, IDCANCEL or -1.
using AdvancedSetupDialogProc = LONG (*)(HWND hwnd, HINSTANCE hDriver, const void* lpdmIn, void* lpdmOut);
// EXTDEVICEMODEPROPSHEET: the driver's pages handed one by one to the
// caller's AddPage callback (the system's property sheet page handles).
using AddPropSheetPageProc = BOOL16 (*)(HANDLE page, LPARAM lParam);
using ExtDeviceModePropSheetProc = INT16 (*)(HWND hwnd, HINSTANCE hDriver, LPCSTR lpszDevice, LPCSTR lpszPort,
                                             DWORD reserved, AddPropSheetPageProc addPage, LPARAM lParam);
namespace driver_sig {
constexpr const char* ADVANCEDSETUPDIALOG = "gdi:ADVANCEDSETUPDIALOG";
constexpr const char* EXTDEVICEMODEPROPSHEET = "gdi:EXTDEVICEMODEPROPSHEET";
constexpr const char* EXTDEVICEMODE = "gdi:EXTDEVICEMODE";
constexpr const char* DEVICECAPABILITIES = "gdi:DEVICECAPABILITIES";
constexpr const char* DEVICEMODE = "gdi:DEVICEMODE";
constexpr const char* DEVINSTALL = "gdi:DEVINSTALL";
}  // namespace driver_sig
}  // namespace win
