// Band geometry: the band bitmap header, the band heights and counts, the band
// rectangles NEXTBAND hands to GDI, the band's printer position, the buffers a
// page needs and the search for the tallest band the free memory allows.
//
// A band larger than 64 KB keeps the segmented layout the engines were
// written for: whole scan lines in each 64 KB segment, fill bytes at the end
// of every segment, and in a 3-plane band the three plane rows of one scan
// line side by side. BandRowPtr is the one place that knows this; every engine
// takes its rows from it.
#pragma once

#include "driver/core/devmode.h"
#include "driver/core/paper.h"
#include "platform/kernel/memory.h"

#include <cstdint>

namespace morvexa {

using win::HANDLE;
using win::POINT;
using win::RECT;

constexpr DWORD kSegmentBytes = win::kSegmentBytes;
// Written to bmSegmentIndex of a huge band: the selector step between the
// segments of one block (flat memory steps by kSegmentBytes).
constexpr WORD kHugeSegmentIndex = win::kSelectorIncrement;

// The platform's bitmap header as the band uses it.
struct BandBitmap {
    INT bmType;
    INT bmWidth;
    INT bmHeight;
    INT bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    BYTE* bmBits;
    DWORD bmWidthPlanes;  // size of one plane: bytes per row x height
    void* bmlpPDevice;    // not set by the driver
    WORD bmSegmentIndex;  // huge band only, else 0
    WORD bmScanSegment;   // rows per 64 KB segment, else 0
    WORD bmFillBytes;     // unused bytes at the end of each segment, else 0
};

// The band geometry of one context, a part of its PDEVICE. The DIB entry
// points save it whole, lay a temporary geometry over a DIB and put it back.
struct BandGeometry {
    BandBitmap bmBand;
    INT wBandHeight;      // a multiple of 32; 96 at ENABLE
    INT cBands;
    INT wLastBandHeight;
    INT wBandIndex;       // the band NextBandRect handed out last
    INT xBandOrigin;
    INT yBandOrigin;
    INT wCoordShift;      // GDI coordinates to dots; 0 in practice
    INT wTileWidth;       // poster tile (or N-up tile) size in dots
    INT wTileHeight;
    INT wPosterTiles;     // poster factor - 1 with one page per sheet, else 0
    INT wTileColumn;
    INT wTileRow;
};

// What the band geometry reads of its context (PDEVICE fields).
struct BandPage {
    bool landscape = false;   // PDEVICE.wMagic 8889h
    bool color = false;       // colour page: 3 planes of 8 bits
    INT colorKind = 0;        // 2: CMYK screening (strips rounded to 16)
    INT pagesPerSheet = 1;
    INT scale = 100;
    INT mediaType = 1;        // 256: mirrored transparency
    bool hpgl2 = false;
    BYTE compression = 0;
    INT screening = 0;        // bit 0: 4-bit screening
    INT resolution = 600;
    INT ras1200 = 0;
};

// Bytes of one band row: the width itself (as-is), one byte a pixel per plane
// rounded to even (colour), or one bit a pixel rounded to 16 (mono).
std::int32_t RowBytes(std::int32_t width, bool asIs, bool color);

void ComputeBandCount(BandGeometry& g, INT extent);

// Lays out the band header for the page: a horizontal band of wBandHeight
// rows (portrait) or a vertical strip wBandHeight dots wide (landscape).
void SetupBandBitmap(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s, bool asIs);

// Recomputes bytes per row, plane size and the huge layout from the header's
// width, height, planes and bits (1 plane of 8 bits: rows kept as-is).
void LayoutBandBitmap(BandBitmap& bm);

// Address of row y of plane `plane` of the band, in either layout.
BYTE* BandRowPtr(const BandBitmap& bm, int plane, int y);

// Bytes the band bitmap's memory needs in its layout.
DWORD BandBufferSize(const BandBitmap& bm);

// Fills every row of every plane with FFh (white); fill bytes stay as they are.
void ClearBand(BandBitmap& bm);

// The rectangle of band `a`: 1 for a band, -1 for band 0 of the next poster
// tile (a was past the last band), 0 when the page is done (rect empty).
// Band cBands is the whole page, the text-only band. Sets the band origin and
// wBandIndex (the band taken: a, or 0 at a new tile).
INT NextBandRect(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT a, RECT& rect);

// The printer position of a finished band (n = its index + 1).
POINT BandOutputOffset(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT n);

// Size of the mono row buffer (0 on a colour page).
DWORD CalcRowBufferSize(const PaperRecord& rc, INT s, const PrivateDevMode& dm);

// Size of the landscape rotation buffer.
DWORD RotationBufferSize(const BandPage& page, const PaperRecord& rc);

// --- memory budget ---

// What the platform tells of its memory (GetWinFlags, DPMI 0604h/0500h).
struct MemoryFacts {
    bool enhanced = true;      // 386 enhanced mode
    bool protectedMode = true;
    bool cpu486 = true;
    bool cpu386 = false;
    bool dpmi = true;          // page size and free-memory information available
    DWORD pageSize = 4096;
    DWORD lockablePages = 0xFFFFFFFF;  // FFFFFFFFh: unknown
    DWORD largestFree = 0;
};

DWORD GetMemorySizeClass(const MemoryFacts& m);
// The band's share of memory; 0 when the size class is 0.
DWORD BandMemoryBudget(DWORD freeBytes, DWORD sizeClass);

struct BandLimits {
    DWORD budget = 0;
    bool bitmap64 = true;     // the screen has RC_BITMAP64
    bool standardMode = false;
};

// Tries one band memory size; true when the block was had.
using TryBandAlloc = bool (*)(void* ctx, DWORD size);

// Searches the tallest band (from one band for the page downwards) whose
// memory fits the limits and can be allocated. On success the geometry holds
// the band and its header and the size allocated is returned; 0 when none.
DWORD SearchBandHeight(BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s,
                       bool wholePage, const BandLimits& limits, TryBandAlloc tryAlloc, void* ctx);

// The band engines' work buffers for the page: sizes of buffers 0 to 4
// (0: not needed), whether they are zero-filled, and the screening row width
// the engines keep.
struct WorkBufferPlan {
    DWORD cb[5] = {0, 0, 0, 0, 0};
    bool zeroFill = false;
    DWORD cbScreenRow = 0;
};
WorkBufferPlan PlanWorkBuffers(const BandGeometry& g, const BandPage& page, const PaperRecord& rc, INT s);

// --- the page's memory ---

// The blocks a context's bands use, a part of its PDEVICE next to the
// geometry; each size is kept next to its handle for the engines' bounds
// checks. DISABLE frees them (FreeBandMemory).
struct BandMemory {
    win::HGLOBAL hBand;        // the band bitmap's bits
    DWORD cbBand;
    win::HGLOBAL hBandBufs[5];  // the engines' work buffers, locked
    void* lpBandBufs[5];
    DWORD cbBandBufs[5];
    DWORD cbScreenRow;         // screening row width the engines use
    win::HGLOBAL hRotateBand;  // landscape rotation buffer
    DWORD cbRotateBand;
    win::HGLOBAL hMonoRow;     // mono row buffer of cbMonoRow bytes
    DWORD cbMonoRow;
};

constexpr BYTE kBandFlagDrawn = 0x40;  // PDEVICE.bBandFlags: a graphics call marked the page

// What the platform tells: GetWinFlags and DPMI 0604h / 0500h.
MemoryFacts ReadMemoryFacts();

// The band memory and the work buffers of the page, once per context: 1, or
// -5 when memory is short. Nothing to do while band memory exists or no
// graphics call marked the page (bandFlags bit 6). Vector pages and
// whole-page bands are laid out as portrait bands; `page` itself is not
// changed, so the context's orientation holds on every exit.
INT AllocBandBuffers(BandGeometry& g, BandMemory& mem, const BandPage& page, const PaperRecord& rc,
                     BYTE bandFlags, bool wholePage);

// The rotation buffer of a landscape page and the mono row buffer, when
// missing: 1, or -5 (the rotation buffer is freed again; the caller shows
// the "Not enough memory" box).
INT PreparePageBuffers(BandMemory& mem, const BandPage& page, const PaperRecord& rc);

// Frees every block and clears the band's bits pointer.
void FreeBandMemory(BandGeometry& g, BandMemory& mem);

}  // namespace morvexa
