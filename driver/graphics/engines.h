// The band engines of MORVEXA: everything between a finished band bitmap and
// the raster bytes in the output stream.
//
// OutputBand picks the engine for the page's colour kind, the job's raster
// compression setting and the resolution:
//
//   colour page, compression 1        OutputCmyBand2048   (2048, three 1-bit planes)
//   colour page, colour kind 2        OutputCmykBand      (the driver's own CMYK screening)
//   colour page, otherwise            OutputRgbBand       (kinds 1 and 3: PCL rows)
//   mono page, wRas1200 = 1200        OutputMonoBandVendor (1027)
//   mono page, compression 0          OutputMonoBandSegments
//   mono page, compression 1          OutputMonoBandVendor (1026)
//   mono page, compression 2          OutputMonoBandAdaptive (method 5)
//   mono page, compression 3, 4, 9    OutputMonoBandRows  (methods 2 and 9 per row)
//   mono page, compression 5 to 8     nothing is sent
//
// Every engine returns kEngineSent (0) when it has sent the band, or
// kEngineNoMemory (2) when its work memory cannot be had; a mono engine's 2 is
// followed by OutputMonoBandSegments for the same band (which needs nothing
// but the band). Engines leave raster graphics ended when they return, and
// every byte goes through PutBytes (stream.h).
//
// The band, the paper record and the page's work memory are found through
// engine_device.h; the engines read band rows only through BandRowPtr or the
// column walkers of raster_rows.h.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr int kEngineSent = 0;
constexpr int kEngineNoMemory = 2;

// ---------------------------------------------------------------------------
// Dispatch

// Sends the finished band of the context with the engine the table above
// picks, with its fallback. HP-GL/2 pages are sent as portrait bands (wMagic
// restored after).
void OutputBand(PDEVICE* pdev);

// Before OutputBand on an HP-GL/2 page, with the printer's cursor moved to
// the band's first pixel at page dot (x, y): the cursor cache becomes (0, 0),
// so that the engines' relative row moves (from a band that starts at x 0)
// land on the band, and the place and the page's orientation are kept for the
// engines whose blocks carry positions on the sheet (1026).
void AnchorVectorBand(PDEVICE* pdev, std::int16_t x, std::int16_t y);

// Colour kind of the page: 0 mono (colour word not 2); 1 three dithered 1-bit
// planes (screening 0); 3 24-bit pixels the printer screens (HP-GL/2 mode);
// 2 the driver's own CMYK screening (outside HP-GL/2 mode).
std::int16_t GetColorKind(const PDEVICE* pdev);

// ---------------------------------------------------------------------------
// Buffers of the page

// At page start: the colour line buffer (kinds 0, 1, 3) or the screening work
// buffer and the per-band screening row (kind 2). On failure the settings are
// lowered so that the page still prints (halftone 257, compression 0, kind 2
// also screening 0); nothing is shown. Always clears wSeedValid.
void AllocColorPlaneBuffers(PDEVICE* pdev);
// Frees the colour line buffer and the screening buffers; clears wSeedValid.
void FreeRowBuffers(PDEVICE* pdev);
// The nine zero-filled row buffers of the colour halftone setting 259: 0, or
// -1 after freeing them all (the caller uses 257). Existing buffers are
// cleared in HP-GL/2 mode and kept otherwise.
std::int16_t AllocSeedRowBuffers(PDEVICE* pdev);
void FreeSeedRowBuffers(PDEVICE* pdev);
// System-modal "Not enough memory" box, title "Warning", error icon.
void ShowNotEnoughMemory();

// ---------------------------------------------------------------------------
// PCL raster commands as the engines use them

// Relative (explicit sign, +0 for a move of 0) or absolute ESC*p#X / ESC*p#Y;
// always sent, the cache follows.
void MoveCursorX(PDEVICE* pdev, std::int16_t value, bool relative);
void MoveCursorY(PDEVICE* pdev, std::int16_t value, bool relative);
// Starts raster graphics when not started, then ESC*b<n>W or ESC*b<m>m<n>W
// (m sent when it differs from bLastMethod, which then holds it) and the bytes.
void SendRasterRow(PDEVICE* pdev, int method, const BYTE* row, std::uint32_t count);
// ESC*rB when raster graphics are started.
void EndRaster(PDEVICE* pdev);
// Codes one mono row of `length` bytes (negative: -length bytes with
// PackBits) against PDEVICE.seedRow, copies it into the seed and sends it.
void SendMonoRow(PDEVICE* pdev, BYTE* row, int length);
// Mirrored transparency: reverses the bytes and the bits of each byte.
void MirrorRow(PDEVICE* pdev, BYTE* row, std::uint32_t count);
// True on a mirrored transparency (media 256).
bool IsMirrored(const PDEVICE* pdev);

// ---------------------------------------------------------------------------
// Engines of the PCL methods

int OutputMonoBandSegments(PDEVICE* pdev);  // setting 0 and every mono fallback
int OutputMonoBandRows(PDEVICE* pdev);      // settings 3, 4, 9
int OutputMonoBandAdaptive(PDEVICE* pdev);  // setting 2 (method 5); 2 without its block
int OutputRgbBand(PDEVICE* pdev);           // colour kinds 1 and 3

// One colour row of `pixels` pixels from the three plane rows (kind 1 dithers
// them, kind 3 interleaves them), with the row method `method` (the job's
// compression setting).
void SendRgbRow(PDEVICE* pdev, int method, int pixels, const BYTE* const (&planes)[3]);

// Dithers: 300 dpi 8x8 ordered table; 600 dpi threshold patterns (types 0-2,
// 3-5 on a landscape HP-GL/2 page, 99 with the tuning key Use16x16Dither).
void DitherPlaneRow8x8(const BYTE* plane, BYTE* bits, std::int32_t x, std::int32_t y, int pixels);
void DitherPlaneRowPattern(const BYTE* plane, BYTE* bits, int type, std::int32_t x, std::int32_t y, int pixels);
// R, G, B triplets; from the row end backward when `mirror` is set.
void InterleaveRgbRow(BYTE* dest, const BYTE* const (&planes)[3], int pixels, bool mirror);

// ---------------------------------------------------------------------------
// Engines of the printer's own methods

int OutputMonoBandVendor(PDEVICE* pdev);  // 1026 / 1027; 2 without its work block
int OutputCmyBand2048(PDEVICE* pdev);     // colour setting 1

// ---------------------------------------------------------------------------
// The driver's CMYK screening (colour kind 2)

int OutputCmykBand(PDEVICE* pdev);
int ScreenCmykBandPortrait(PDEVICE* pdev);
int ScreenCmykBandLandscape(PDEVICE* pdev);
int ScreenBlackBandPortrait(PDEVICE* pdev);
int ScreenBlackBandLandscape(PDEVICE* pdev);

// Every byte of the three rows is 255.
bool IsRgbRowsWhite(const BYTE* r, const BYTE* g, const BYTE* b, std::uint32_t count);
// In place: the three rows become cyan, magenta, yellow (0 no ink) and the
// black row is written; rows are mirrored first when `mirror` is set.
void SeparateCmyk(BYTE* p0, BYTE* p1, BYTE* p2, BYTE* black, int pixels, bool fourBit, bool mirror);
// Plane 0 becomes black ink: 255 - wR[R] - wG[G] - wB[B].
void SeparateBlackOnly(BYTE* p0, const BYTE* p1, const BYTE* p2, int pixels, bool mirror);
// Two-level cell screen of one ink: four ink rows (two at 300 dpi) in, four
// one-bit output rows of `outRowBytes` bytes out (row k at out + k*outRowBytes).
// `pixels` are source pixels; at 300 dpi each covers 2x2 device pixels.
void ScreenCell4x4(const BYTE* const (&rows)[4], BYTE* out, std::uint32_t outRowBytes, int pixels,
                   std::int32_t rowNumber, bool dpi600);
// Four-bit screen `screen` (0 K, 1 C, 2 M, 3 Y) of `rowCount` ink rows: one
// output row of four-bit pixels per device row, `outRowBytes` apart. At 300
// dpi each source pixel is screened as 2x2 device pixels (device row 2n + dy,
// column 2x + dx), so two output rows come from each source row.
void ScreenPhase(const BYTE* const (&rows)[4], int rowCount, BYTE* out, std::uint32_t outRowBytes, int pixels,
                 std::int32_t firstRow, bool dpi600, int screen);

}  // namespace morvexa
