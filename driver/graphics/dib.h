// Device-independent bitmaps in MORVEXA: the three DIB exports, the pixel
// readers and span writers they work through, and the two ways a DIB goes to
// the printer without waiting for the page's bands (scaled PCL raster and an
// embedded TIFF band).
//
// DIBs come from applications and are outside input: SetupDibConversion
// checks the header once, every reader stops at its row and at the bits it
// was given (biSizeImage when set), and every writer is clipped to the
// destination's rows and bytes before it runs.
#pragma once

#include "driver/graphics/band_render.h"

#include <cstddef>
#include <cstdint>

#include "driver/core/bandgeom.h"
#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/types.h"

namespace morvexa {

using win::INT16;

// ---------------------------------------------------------------------------
// Halftone words (mono destinations): w AND FF0Fh picks the writer, bits 4 to
// 7 carry PDEVICE.bMonoDither (the pattern variant).
constexpr WORD kHalftone16x16 = 0x0000;   // pattern 256 / 272
constexpr WORD kHalftoneOrdered = 0xFC00; // 8x8 ordered dither, 300 dpi
constexpr WORD kHalftone16x32 = 0xFD00;   // pattern 513 / 529 (landscape 1200 dpi)
constexpr WORD kHalftone32x16 = 0xFE00;   // pattern 512 / 528 (portrait 1200 dpi)
constexpr WORD kHalftoneMemory = 0xFF00;  // pattern 256, rows from the bitmap's own row

// Which span writer SetupDibConversion installs.
enum class DibWriter : std::uint8_t { Colour, GreyBytes, Screen16x16, Screen32x16, Screen16x32, ScreenMemory, Ordered };

// One pixel colour of a run: the values of planes 0, 1, 2 (red, green and
// blue, or the device values when the colours were matched), and its grey
// for mono destinations.
struct DibPixel {
    BYTE c[3];
    BYTE grey;
};

struct DibConversion;
using DibReadRun = int (*)(DibConversion& cv);                 // run length, 0 ends the row
using DibWriteRun = void (*)(DibConversion& cv, int n, const DibPixel& px);

// The per-call conversion state (one DIB, one destination).
struct DibConversion {
    // Source.
    const BYTE* bits;
    std::size_t stride;      // bytes of one DIB row
    std::int32_t width;      // biWidth
    std::int32_t rows;       // rows of the bits that may be read
    int bitCount;
    DWORD compression;
    std::int32_t srcX;       // first column of every row
    std::int32_t count;      // pixels of every row
    std::int32_t x;          // next column of the current row
    std::int32_t left;       // pixels left in the current row
    const BYTE* row;         // current row (uncompressed), nullptr: the row is outside the bits
    bool skip;               // the run just read leaves the destination as it is
    DibPixel run;            // colour of the run just read
    DibReadRun read;
    // Palette (1, 4, 8 bits): 256 entries, indices past the DIB's table black.
    DibPixel table[256];
    int tableEntries;
    bool matchColours;       // 16/24-bit pixels through MapRgbToDevice
    DWORD masks[3];          // 16-bit: red, green, blue masks
    int maskShift[3];        // right shift of each channel
    int maskBits[3];         // width of each channel
    DWORD lastRaw;           // one-entry cache of the last matched pixel
    DibPixel lastPixel;
    bool lastValid;
    // Run-length encoded DIBs: per row the offset of its codes and the column
    // they start at (a delta from an earlier row), and one decoded row.
    DWORD rleSize;
    win::HGLOBAL hRleIndex;
    std::uint32_t* rleIndex;  // 2 words a row: offset (FFFFFFFFh: nothing), start column
    win::HGLOBAL hRleRow;
    BYTE* rleRow;             // width indices then width skip bytes
    // Destination.
    BandBitmap dest;
    bool mono;               // 1-bit destination
    DibWriter writer;
    DibWriteRun write;
    WORD halftone;
    int yOrigin;             // added to the destination row for the screen phase
    int destX;               // first destination pixel of every row
    int dx;                  // next destination pixel
    int destRow;
    BYTE* planes[3];         // rows of the current destination row
    const BYTE* pattern;     // the cached screen (halftone cache)
    int orderedSet;          // the ordered dither's set (0 or 1)
    int patternLevelBytes;
    int patternRowBytes;
    int patternRows;
};

// ---------------------------------------------------------------------------
// Pixel readers and span writers


// Checks the DIB and installs the reader and writer for one call: 1, or 0
// for a DIB it cannot read (or a destination it cannot write). srcRow counts
// rows of `bits` in storage order (0 is the bottom row); `bitRows` is how many
// rows `bits` holds. `count` pixels are read from column srcX of every row.
// The caller ends with EndDibConversion.
INT SetupDibConversion(DibConversion& cv, const win::BITMAPINFO* info, const BYTE* bits, std::int32_t bitRows,
                       std::int32_t srcX, std::int32_t count, const BandBitmap& dest, int destX, WORD halftone,
                       int yOrigin);
void EndDibConversion(DibConversion& cv);

// Positions the reader at row `srcRow` of the bits (outside them the whole
// row reads as one skipped run) and the writer at destination row `destRow`.
void DibBeginRow(DibConversion& cv, std::int32_t srcRow);
void DibBeginDestRow(DibConversion& cv, int destRow);
// Converts one source row into the current destination row.
void DibCopyRow(DibConversion& cv);
// Writes n pixels of one colour at the current destination position (cut at
// the destination's right edge) and moves on by n.
void DibWriteSpan(DibConversion& cv, int n, const DibPixel& px);

// Grey of a colour for mono destinations, with the context's contrast and
// brightness.
BYTE DibGrey(BYTE red, BYTE green, BYTE blue);

// Number of colour-table entries of the DIB that pixels may use.
int DibColorEntries(const win::BITMAPINFOHEADER& h);
// Bytes of one DIB row, or 0 when the width is not positive.
std::size_t DibStride(std::int32_t width, int bitCount);

// Integer distribution of `total` units over `steps` steps.
struct Stepper {
    std::uint32_t steps, q, r, acc;
};
void InitStepper(Stepper& s, std::uint32_t steps, std::uint32_t total);
std::uint32_t NextStep(Stepper& s);

// Reverse direction (DEVICEBITMAPBITS get): writes the DIB's colour table and
// biClrUsed for its depth.
void FillDibColorTable(win::BITMAPINFO* info);
// One DIB pixel of colour (r, g, b) at column x of a DIB row.
void PutDibPixel(BYTE* row, std::int32_t x, int bitCount, BYTE r, BYTE g, BYTE b);

// ---------------------------------------------------------------------------
// The band work of the entry points

INT SetDibToBand(void* lpDestDev, INT X, INT Y, WORD iScan, WORD cScans, const win::GRECT* lpClipRect,
                 const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo, WORD halftone);
INT StretchDibToBand(void* lpDestDev, INT DestX, INT DestY, INT DestXE, INT DestYE, INT SrcX, INT SrcY, INT SrcXE,
                     INT SrcYE, const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo,
                     const win::GRECT* lpClipRect, WORD halftone);

// The page's band geometry while a DIB lays its own over it.
struct SavedBandGeometry {
    BandBitmap bmBand;
    PaperRecord rcPaper;
    INT wBandIndex, xBandOrigin, yBandOrigin, wBandHeight, cBands, wLastBandHeight;
};
void SaveBandGeometry(const PDEVICE* pdev, SavedBandGeometry& saved);
void RestoreBandGeometry(PDEVICE* pdev, const SavedBandGeometry& saved);

// The halftone word of a device (the caller's word, FC00h for 0 at 300 dpi or
// less, OR bMonoDither x 16).
WORD DeviceHalftoneWord(const PDEVICE* pdev, WORD word);
// The device that owns a memory bitmap (its device pointer chain, at most 8
// steps), or nullptr.
PDEVICE* OwningDevice(const win::BITMAP* bm);

// ---------------------------------------------------------------------------
// The exports

INT16 SETDIBITSTODEVICE(void* lpDestDev, INT16 X, INT16 Y, WORD iScan, WORD cScans, win::GRECT* lpClipRect,
                        win::DRAWMODE* lpDrawMode, const BYTE* lpBits, const win::BITMAPINFO* lpBitmapInfo,
                        void* lpColorInfo);
INT16 DRVSTRETCHDIBITS(void* lpDestDev, win::BOOL16 fGet, INT16 DestX, INT16 DestY, INT16 DestXE, INT16 DestYE,
                       INT16 SrcX, INT16 SrcY, INT16 SrcXE, INT16 SrcYE, BYTE* lpBits,
                       const win::BITMAPINFO* lpBitmapInfo, void* lpColorInfo, DWORD dwRop, void* lpPBrush,
                       win::DRAWMODE* lpDrawMode, win::GRECT* lpClipRect);
INT16 DEVICEBITMAPBITS(win::BITMAP* lpBitmap, win::BOOL16 fGet, WORD iStart, WORD cScans, BYTE* lpBits,
                       win::BITMAPINFO* lpBitmapInfo, win::DRAWMODE* lpDrawMode, void* lpColorInfo);

// ---------------------------------------------------------------------------
// DIBs sent to the printer

// Rectangles of SendDibAsRaster: left, top, width, height.
struct DibRect {
    std::int32_t x, y, w, h;
};
// One PCL raster image the printer scales to the destination: rows sent, or
// -1 (nothing sent) when the DIB cannot go this way.
INT SendDibAsRaster(PDEVICE* pdev, const DibRect& dest, const DibRect& src, const BYTE* lpBits,
                    const win::BITMAPINFO* lpBitmapInfo, const win::GRECT& clip);
// The finished 8-bit grey band as an embedded TIFF (method 1024); 0.
INT SendDibAsTiff(PDEVICE* pdev);
// ESC*b1024M, ESC*b<size>W and the 178-byte header with the strip tables.
INT SendTiffHeader(PDEVICE* pdev, std::uint32_t width, std::uint32_t height);
// Builds the header and strip tables into `out` (at least TiffHeaderBytes):
// the bytes written.
std::size_t BuildTiffHeader(BYTE* out, std::uint32_t width, std::uint32_t height, int coordShift);
std::size_t TiffHeaderBytes(std::uint32_t width, std::uint32_t height);
void TiffStrips(std::uint32_t width, std::uint32_t height, std::uint32_t& rowsPerStrip, std::uint32_t& strips);
// ESC c1 c2 <decimal n> c3 with a 32-bit number.
std::int16_t SendEscapeDword(PDEVICE* pdev, char c1, char c2, char c3, std::uint32_t n);
// Expands RLE8 / RLE4 bits into an uncompressed bottom-up image of
// `rowBytes` per row (`size` bytes of destination): pixels that the codes
// pass over stay 0, nothing is written outside a row. False when the codes
// are cut short before the end of the bitmap (what was decoded stays).
bool ExpandRle8(const win::BITMAPINFOHEADER& h, const BYTE* bits, DWORD bitsSize, BYTE* dest, std::size_t rowBytes,
                std::size_t size);
bool ExpandRle4(const win::BITMAPINFOHEADER& h, const BYTE* bits, DWORD bitsSize, BYTE* dest, std::size_t rowBytes,
                std::size_t size);


}  // namespace morvexa
