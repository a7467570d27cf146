// The per-device block of MORVEXA.
//
// GDI allocates one PDEVICE per device or information context with the size
// ENABLE announces and hands it to every entry point. The driver's data segment
// is shared by every context, so everything that belongs to one context lives
// here and nowhere else.
//
// The record is a native struct (it never crosses a file or a peer): only its
// first word is fixed, the orientation magic that tells a device from one of
// GDI's memory bitmaps (first word 0). Field names are the ones every part of
// the driver uses. Groups marked "filled by ..." are owned by the code that
// sets them; new owners add their fields in their group, keeping the names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/colorstate.h"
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

// Languages of bCurLanguage / bWantLanguage.
constexpr BYTE kLangPcl = 0;
constexpr BYTE kLangHpgl2 = 1;

// bJobFlags bits.
constexpr BYTE kJobBindingOffset = 0x02;  // binding offset on (from the settings)
constexpr BYTE kJobNumberedPort = 0x04;   // the job's output is LPTn:
constexpr BYTE kJobPageHeaderSent = 0x08; // the current page's header went out
constexpr BYTE kJobHeaderSent = 0x10;     // the PJL job header went out

struct PDEVICE {
    WORD wMagic;  // kMagicPortrait / kMagicLandscape; never 0 for a device

    // --- band bitmap header and page geometry (filled by the band geometry
    // code: bmBand of type BandBitmap and rcPaper of type PaperRecord go here,
    // right after the magic word) ---
    std::int16_t xNupOrigin, yNupOrigin;
    std::int16_t wPaperWidthDots, wPaperHeightDots;

    // --- bands and job (ENABLE, the escapes, the spool job) ---
    win::HDC hdc;  // the application's context, from SETABORTPROC
    BYTE bBandFlags;
    std::int16_t wBandIndex;
    std::int16_t xBandOrigin, yBandOrigin;

    // --- output stream ---
    std::int16_t hJob;        // the spool job (HPJOB) opened by STARTDOC, above 0 while open
    std::int16_t wOutStatus;  // 0 between jobs, 1 healthy, else the first failing write's result
    WORD cbOutBuf;            // bytes in outBuf, 0 to kOutBufSize

    // --- text state (text output) ---
    std::int16_t wMoveRemainder;
    std::int16_t wCurFont, wCurFontSize;
    std::int16_t wCurTrueTypeId;
    std::int16_t wNextTrueTypeId;
    BYTE bTrueTypeMode;
    HANDLE hTrueTypeFonts;
    std::int16_t cTrueTypeFonts;
    std::int16_t wTrueTypeHeight;

    // PCL cursor cache: the position last sent, -1 when unknown (every page start).
    std::int16_t xCursor, yCursor;

    // --- band geometry ---
    std::int16_t wBandHeight, cBands, wLastBandHeight;
    std::int16_t wCoordShift;

    // --- settings copied at ENABLE ---
    std::int16_t wCopies;
    std::int16_t wPaperSource, wPaperSize;
    BYTE bPageSetupDirty;
    BYTE bCharSetFlag;
    BYTE bDownloadFailed;
    std::int16_t cSoftFontsLoaded, cSoftFontsPage;
    std::int16_t wMaxSoftFonts, wMaxSoftFontsPerPage;
    BYTE bForceBandOut;
    BYTE bOpaqueText;
    BYTE bPclState;  // bit 0 ESC*v1N sent, bit 1 ESC*v1O sent
    WORD wModelCaps, wModelFlags;
    BYTE bMonoDither;
    char szOverlayTitle[26];
    BYTE bHpgl2;       // the page goes out as HP-GL/2 vectors
    BYTE bCompression;
    BYTE bLastMethod, bRasterStarted;
    std::int16_t wRasterWidth, wRasterHeight;
    LONG dwSecondsSinceJob;
    BYTE bBidi;
    BYTE bFontSubstitute;
    HWND hwndStatus;
    BYTE bRet, bPageProtect;
    WORD wResolution;
    std::int16_t wRas1200;
    BYTE bTonerSave;
    BYTE bDuplex;
    BYTE bJobFlags;  // kJob* bits; bits 5-7 binding-shift state of the copies file
    std::int16_t wBindingOffset;
    std::int16_t xCellOrigin, yCellOrigin;  // page cell origin with 2 or 4 pages per sheet
    std::int16_t wBindingShift;
    BYTE bOverlayFlags, bOverlayPage;
    std::int16_t wOverlayMacroId;
    std::int16_t wMediaType;
    std::int16_t wDirectRaster, wScreening;
    std::int16_t wLastRop;
    HANDLE hPoints;
    std::int16_t cPointsMax;

    // --- HP-GL/2 state (filled by the HP-GL/2 output) ---
    HANDLE hTiles;
    WORD wLastColorGB, wLastColorR;
    BYTE bLastGrey, bColorDirty;
    std::int16_t wKeepPosition;  // non-zero: a language switch keeps the position (ESC%1A / ESC%1B)
    DWORD dwColorHpgl;
    BYTE bCurLanguage;   // language the printer is in: kLangPcl / kLangHpgl2
    BYTE bWantLanguage;  // language the next bytes need

    std::int16_t wPagesPerSheet, wScale;
    std::int16_t wPageNumber;
    LONG dwFontMemory, dwFontMemoryLeft;
    std::int16_t wWhiteTextThreshold;
    HANDLE hFontSummary;
    void* lpFontSummary;
    std::int16_t wJustifyMode;
    BYTE justifyBreak[10];
    BYTE justifyChar[10];
    HANDLE hTextWidths;

    char szDevice[32];
    char szOutput[32];
    char szJobOutput[32];

    BYTE outBuf[kOutBufSize];  // the stream's buffer

    char szJobName[139];  // quoted document name for the job header
    std::int16_t wHalftone;
    HANDLE hBandBufs[5];
    void* lpBandBufs[5];
    HANDLE hScreenBuf;
    HANDLE hSeedRows[9];
    void* lpSeedRows[9];
    BYTE bCopyMode;
    LONG xDither, yDither;
    BYTE bSleepMinutes;
    BYTE bDeviceFonts;
    BYTE bNoCursorOut;  // non-zero: cursor moves update the cache and send nothing
    DcColorState colorState;
    BYTE bAutoSource;
    std::int16_t wColorSubMode;
    HANDLE hColorLine;
    std::int16_t wSeedValid;
    BYTE bSeedToggle;

    // --- copies and manual duplex temporary file ---
    HFILE hCopyFile;
    WORD wRecordCount;
    DWORD dwRecordStart;  // offset of the open record's length field
    DWORD dwFilePos;      // write position in the temporary file
    BYTE bCopyMethod;     // 0 none: buffers go to the spool job; else to hCopyFile
    char szCopyFile[256];

    std::int16_t wTileWidth, wTileHeight;
    HANDLE hRotateBand;
    DWORD cbRotateBand;
    DWORD cbMonoRow;
    HANDLE hMonoRow;
    DWORD cbColorLine, cbColorLine2, cbSeedRow;
    std::int16_t wPosterTiles;
    std::int16_t wTileColumn, wTileRow;
    BYTE bSleepLearning;
    BYTE bSpecialColor;
    WORD wMagicCopy;

    // Device contexts only: information contexts end before this tail.
    BYTE seedRow[1048];
};

// An information context has no mono seed row.
constexpr std::size_t kPdeviceSizeIc = offsetof(PDEVICE, seedRow);
constexpr std::size_t kPdeviceSizeDc = sizeof(PDEVICE);

}  // namespace morvexa
