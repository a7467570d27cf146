// The per-device block of MORVEXA.
//
// GDI allocates one PDEVICE per device or information context with the size
// ENABLE announces and hands it to every entry point. The driver's data segment
// is shared by every context, so everything that belongs to one context lives
// here and nowhere else.
//
// The record is a native struct (it never crosses a file or a peer). Only its
// start is fixed: the orientation word (never 0: GDI's memory bitmaps start
// with 0 there, which is how every entry point tells its own contexts from
// bitmaps), then the band bitmap header, as GDI reads a device's band
// (PDEVICEHEAD). The rest is grouped by owner in sub-structs:
//
//   band      band geometry (bandgeom.h), saved whole by the DIB entry points
//   rcPaper   the page geometry in device dots (paper.h)
//   page      the context's own settings from its ENABLE
//   mode      the print mode resolved at ENABLE that a reset context keeps
//   job       document, page and band state from STARTDOC to ENDDOC
//   stream    the output stream: spool job, status, buffer, cursor, languages
//   text      text and soft-font state of the job
//   raster    raster state of the band engines
//   hpgl      HP-GL/2 state
//   copy      the copies and manual-duplex temporary file
//   colorState the context's colour state (LoadDcColorState)
//   owned     blocks the context owns (freed by DISABLE)
//   engine    the band engines' buffers
//   bandMem   the band memory (bandgeom.h)
//   seedRow   device contexts only
//
// RESETDEVICE moves a job from an old block into a new one by copying the
// job-state groups whole (job, stream, text, mode, raster, hpgl, copy), so a
// field added to one of those groups travels with the job without a list to
// keep in step. Fields that belong to the context itself (its paper, its
// buffers, its font summary) live in the other groups. New owners add their
// fields to their group, keeping the names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/bandgeom.h"
#include "driver/core/colorstate.h"
#include "driver/core/paper.h"
#include "platform/kernel/types.h"

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::HANDLE;
using win::HFILE;
using win::HWND;
using win::LONG;
using win::WORD;

// Orientation words of PDEVICE.wMagic.
constexpr WORD kMagicPortrait = 0x8888;
constexpr WORD kMagicLandscape = 0x8889;

// Size of the output buffer of the stream.
constexpr WORD kOutBufSize = 2048;

// Output names (port, file, queue): long enough for a full DOS path or a
// network queue; only file fields that have less room cut them.
constexpr int kOutputNameSize = 260;
constexpr int kDeviceNameSize = 32;
constexpr int kJobNameSize = 139;  // '"' + 134 characters + '"' CR LF NUL
constexpr int kSeedRowSize = 1048;

// Languages of bCurLanguage / bWantLanguage.
constexpr BYTE kLangPcl = 0;
constexpr BYTE kLangHpgl2 = 1;

// bJobFlags bits.
constexpr BYTE kJobBindingOffset = 0x02;  // binding offset on (from the settings)
constexpr BYTE kJobNumberedPort = 0x04;   // the job's output is LPTn:
constexpr BYTE kJobPageHeaderSent = 0x08; // the current page's header went out
constexpr BYTE kJobHeaderSent = 0x10;     // the PJL job header went out
constexpr BYTE kJobBindingShiftMask = 0xE0;  // binding-shift state of the copies file

// bBandFlags bits (kBandFlagDrawn, 40h, is in bandgeom.h).
constexpr BYTE kBandFlagDraft = 0x01;
constexpr BYTE kBandFlagBandDrawn = 0x04;  // a graphics call drew into the current band
constexpr BYTE kBandFlagBand8 = 0x08;

// The context's own settings, from its ENABLE (not carried by RESETDEVICE).
struct PdevPage {
    std::int16_t xNupOrigin, yNupOrigin;  // first page cell with 2 or 4 pages per sheet
    std::int16_t wPaperWidthDots, wPaperHeightDots;  // the whole sheet, with 2 or 4 pages per sheet
    std::int16_t wCopies;  // 1 to 999
    std::int16_t wPaperSource, wPaperSize;
    std::int16_t wPagesPerSheet;  // 1, 2 or 4
    std::int16_t wMediaType;      // 1 plain, 2 transparency, 256 mirrored transparency, 257 thick
    std::int16_t wMaxSoftFonts, wMaxSoftFontsPerPage;
    std::int16_t wWhiteTextThreshold;
    std::int16_t wDirectRaster;  // fine-mono word
    std::int16_t wScreening;     // printer screening word (bit 0: 4-bit)
    BYTE bHpgl2;                 // the page goes out as HP-GL/2 vectors
    BYTE bMonoDither;            // 0: the mono halftone is the printer's (256)
    BYTE bAutoSource;
    BYTE bSpecialColor;
    BYTE bDeviceFonts;  // device fonts usable
    BYTE bTrueTypeMode; // 0 outlines, 1 left to GDI, 2 bitmaps
    char szDevice[kDeviceNameSize];
    char szOutput[kOutputNameSize];
};

// The print mode resolved at ENABLE that a context made by ResetDC in mid-job
// keeps from the old one.
struct PdevMode {
    std::int16_t wHalftone;  // colour halftone 256, 257 or 259
    BYTE bCopyMode;          // low byte of the copy handling
    BYTE bSleepMinutes;      // bit 7: sleep time off
    BYTE bSleepLearning;     // bit 0 learn the sleep time, bit 7 the output is a network path
    WORD wModelCaps, wModelFlags;
    std::int16_t wScale;     // linear scale 50 to 100
    BYTE bCompression;
    BYTE bBidi;
    BYTE bFontSubstitute;
    BYTE bRet, bPageProtect;
    WORD wResolution;        // 300 or 600
    std::int16_t wRas1200;   // non-zero: the printer's 1200-dpi raster mode
    BYTE bTonerSave;
    BYTE bOverlayFlags, bOverlayPage;
    std::int16_t wOverlayMacroId;
    char szOverlayTitle[26];
};

// Document, page and band state of the job.
struct PdevJob {
    win::HDC hdc;  // the application's context, from SETABORTPROC
    BYTE bBandFlags;  // kBandFlag* bits
    BYTE bForceBandOut;
    BYTE bPageSetupDirty;
    BYTE bPageOpen;   // a spool page is started
    BYTE bDuplex;     // manual duplex byte (bit 3 manual duplex, bit 7 job state)
    BYTE bJobFlags;   // kJob* bits
    std::int16_t wPageNumber;
    std::int16_t wColorSubMode;
    std::int16_t wBindingOffset;
    std::int16_t wBindingShift;  // decipoints with its current sign
    std::int16_t xCellOrigin, yCellOrigin;
    std::int16_t wHpglJobState[2];  // reset to -1 at STARTDOC (HP-GL/2 output)
    LONG dwSecondsSinceJob;
    HWND hwndStatus;
    char szJobName[kJobNameSize];  // '"' name '"' CR LF, for the PJL JOB and EOJ lines
    char szJobOutput[kOutputNameSize];
};

// The output stream (stream.h).
struct PdevStream {
    std::int16_t hJob;        // the spool job (HPJOB) opened by STARTDOC, above 0 while open
    std::int16_t wOutStatus;  // 0 between jobs, 1 healthy, else the first failing write's result
    WORD cbOutBuf;            // bytes in outBuf, 0 to kOutBufSize
    // PCL cursor cache: the position last sent, -1 when unknown (every page start).
    std::int16_t xCursor, yCursor;
    BYTE bNoCursorOut;  // non-zero: cursor moves update the cache and send nothing
    BYTE bPclState;     // bit 0 ESC*v1N sent, bit 1 ESC*v1O sent
    BYTE bCurLanguage;   // language the printer is in: kLangPcl / kLangHpgl2
    BYTE bWantLanguage;  // language the next bytes need
    std::int16_t wKeepPosition;  // non-zero: a language switch keeps the position (ESC%1A / ESC%1B)
    BYTE outBuf[kOutBufSize];
};

// Text and soft-font state of the job.
struct PdevText {
    std::int16_t wMoveRemainder;
    std::int16_t wCurFont, wCurFontSize;
    std::int16_t wCurTrueTypeId;
    std::int16_t wNextTrueTypeId;
    HANDLE hTrueTypeFonts;
    std::int16_t cTrueTypeFonts;
    std::int16_t wTrueTypeHeight;
    BYTE bCharSetFlag;
    BYTE bDownloadFailed;
    BYTE bOpaqueText;
    std::int16_t cSoftFontsLoaded, cSoftFontsPage;
    std::int16_t wLastRop;
    LONG dwFontMemory, dwFontMemoryLeft;
    std::int16_t wJustifyMode;  // 0 none, 1 whole extras, 2 with a remainder on characters
    std::int16_t justifyBreak[5];  // quotient, remainder, error term, divisor, counter
    std::int16_t justifyChar[5];
};

// Raster state of the band engines.
struct PdevRaster {
    BYTE bLastMethod, bRasterStarted;
    std::int16_t wRasterWidth, wRasterHeight;
    LONG xDither, yDither;
};

// HP-GL/2 state.
struct PdevHpgl {
    WORD wLastColorGB, wLastColorR;
    BYTE bLastGrey, bColorDirty;
    DWORD dwColorHpgl;
    std::int16_t wLineCap, wLineJoin, wMiterLimit;
    std::int16_t wOperation;  // bit 15 white raster, bit 14 keep the colour
    std::int16_t wPen;
    std::int16_t reserved[8];
    // Vector output (driver/graphics/hpgl.h): what was last sent, so that
    // state goes out only when it changes. -1 / 0 flags mean "none sent".
    std::int16_t wLastLa[3];       // LA1, LA2, LA3 values last sent
    std::int16_t wArcDirection;    // escape 4102
    std::int16_t wPolyMode;        // escape 4104: 2 Bezier polylines
    std::int16_t wLabelDirSent, wLabelDir;  // tenths of a degree
    std::int16_t wLabelEscapement;
    BYTE bWindow;                  // 0 none, 1 from a clip rectangle, 2 escape 4108 / scans
    BYTE bPenSent;                 // the last pen record below is valid
    WORD wLastPenStyle;
    std::int16_t wLastPenWidth;
    std::int16_t wLastLtPen;       // pen word when the line type was last sent
    DWORD dwLastPenColor;          // logical colour of the last pen sent
    WORD wFill;                    // 100h solid, 200h/300h + hatch, 500h pattern, 0 none
    std::int16_t wScanNest;        // OS_BEGINNSCAN depth
    DWORD dwScanKey;               // the fill the open scan polyline draws with
    BYTE bRfKind;                  // last RF pattern: 0 none, 1 one-bit, 2 two-colour, 3 multi-colour
    BYTE abRf[192];                // its rows (kinds 1, 2: 8 bytes) or colour bytes (kind 3)
    // Raster tiles (hpgl tiles): count, current index, the current tile's
    // use count and sent flag, the operation index of the BitBlt.
    std::int16_t cTiles, iTile, wTileUse, wTileSent, wTileRop;
};

// The copies and manual-duplex temporary file.
struct PdevCopyFile {
    HFILE hCopyFile;
    WORD wRecordCount;
    DWORD dwRecordStart;  // offset of the open record's length field
    DWORD dwFilePos;      // write position in the temporary file
    BYTE bCopyMethod;     // 0 none: buffers go to the spool job; else to hCopyFile
    char szCopyFile[256];
};

// Blocks the context owns; DISABLE frees them.
struct PdevOwned {
    HANDLE hPoints;  // OUTPUT point buffer
    std::int16_t cPointsMax;
    HANDLE hFontSummary;
    void* lpFontSummary;
    HANDLE hTextWidths;
    HANDLE hGlyphBuffer;
    HANDLE hTiles;  // HP-GL/2 raster tiles
};

// The band engines' buffers.
struct PdevEngine {
    HANDLE hScreenBuf;
    HANDLE hSeedRows[9];
    void* lpSeedRows[9];
    HANDLE hColorLine;
    std::int16_t wSeedValid;
    BYTE bSeedToggle;
    DWORD cbColorLine, cbColorLine2, cbSeedRow;
    DWORD cbScreenBuf;   // size of hScreenBuf
    HANDLE hScreenRow;   // colour kind 2: the per-band screened rows
    DWORD cbScreenRow2;  // its size
    WORD wBandMagic;     // the page's orientation while OutputBand forces HP-GL/2 bands to portrait
    // An HP-GL/2 page's band (a raster tile, a band of a DIB) lies at its own
    // place: the page dot of its first pixel and the page's orientation, kept
    // by AnchorVectorBand for the engines whose blocks carry sheet positions.
    std::int16_t xVectorBand, yVectorBand;
    WORD wVectorMagic;
    HANDLE hCmykWork;    // colour kind 2: the engines' work block, kept from band to band
    DWORD cbCmykWork;    // its size
};

struct PDEVICE {
    WORD wMagic;  // kMagicPortrait / kMagicLandscape; never 0 for a device
    BandGeometry band;  // bmBand first: a device's block reads as PDEVICEHEAD
    PaperRecord rcPaper;
    PdevPage page;
    PdevMode mode;
    PdevJob job;
    PdevStream stream;
    PdevText text;
    PdevRaster raster;
    PdevHpgl hpgl;
    PdevCopyFile copy;
    DcColorState colorState;
    PdevOwned owned;
    PdevEngine engine;
    BandMemory bandMem;
    WORD wMagicCopy;

    // Device contexts only: information contexts end before this tail.
    BYTE seedRow[kSeedRowSize];
};

static_assert(offsetof(PDEVICE, band) == alignof(BandGeometry),
              "the band bitmap header follows the orientation word");
static_assert(offsetof(BandGeometry, bmBand) == 0);

// An information context has no mono seed row.
constexpr std::size_t kPdeviceSizeIc = offsetof(PDEVICE, seedRow);
constexpr std::size_t kPdeviceSizeDc = sizeof(PDEVICE);
static_assert(kPdeviceSizeDc <= 0xFFFF, "dpDEVICEsize is a word");

inline bool IsLandscape(const PDEVICE* pdev) { return pdev->wMagic == kMagicLandscape; }
inline bool IsColorPage(const PDEVICE* pdev) { return pdev->colorState.wColor == 2; }

}  // namespace morvexa
