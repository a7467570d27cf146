// The published records of printer font metrics files, as the driver reads
// them and the font installer writes them: PFM (header, extension, extended
// text metrics, driver information) and the PCM cartridge file that chains
// PFMs behind a title. Packed little-endian file layouts, read and written as
// bytes.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace win {

#pragma pack(push, 1)
struct PFMHEADER {
    WORD dfVersion;
    DWORD dfSize;  // the whole PFM; inside a PCM it leads to the next one
    char dfCopyright[60];
    WORD dfType;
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
    WORD dfPixWidth;
    WORD dfPixHeight;
    BYTE dfPitchAndFamily;  // bit 0: variable pitch, so a width table follows the header
    WORD dfAvgWidth;
    WORD dfMaxWidth;
    BYTE dfFirstChar;
    BYTE dfLastChar;
    BYTE dfDefaultChar;
    BYTE dfBreakChar;
    WORD dfWidthBytes;
    DWORD dfDevice;  // offsets from the PFM's first byte
    DWORD dfFace;
    DWORD dfBitsPointer;
    DWORD dfBitsOffset;
};

struct PFMEXTENSION {
    WORD dfSizeFields;
    DWORD dfExtMetricsOffset;
    DWORD dfExtentTable;
    DWORD dfOriginTable;
    DWORD dfPairKernTable;
    DWORD dfTrackKernTable;
    DWORD dfDriverInfo;
    DWORD dfReserved;
};

struct EXTTEXTMETRIC {
    INT16 etmSize;
    INT16 etmPointSize;
    INT16 etmOrientation;  // 0 both, 1 portrait, 2 landscape
    INT16 etmMasterHeight;
    INT16 etmMinScale;
    INT16 etmMaxScale;
    INT16 etmMasterUnits;
    INT16 etmCapHeight;
    INT16 etmXHeight;
    INT16 etmLowerCaseAscent;
    INT16 etmLowerCaseDescent;
    INT16 etmSlant;
    INT16 etmSuperScript;
    INT16 etmSubScript;
    INT16 etmSuperScriptSize;
    INT16 etmSubScriptSize;
    INT16 etmUnderlineOffset;
    INT16 etmUnderlineWidth;
    INT16 etmDoubleUpperUnderlineOffset;
    INT16 etmDoubleLowerUnderlineOffset;
    INT16 etmDoubleUpperUnderlineWidth;
    INT16 etmDoubleLowerUnderlineWidth;
    INT16 etmStrikeOutOffset;
    INT16 etmStrikeOutWidth;
    WORD etmKernPairs;
    WORD etmKernTracks;
};

struct DRIVERINFO {
    WORD epSize;
    WORD epVersion;
    DWORD epMemUsage;
    DWORD epEscape;       // offset of the selection string, 0 for none
    WORD epSymbolSet;     // the symbol-set kind of the translation
    DWORD epTransOffset;  // translation table offset, 0 for none
    WORD epTransLength;
    BYTE epTransFirst;    // in a PCM without EXTTEXTMETRIC and translation: a flag byte
    BYTE epTransLast;
};

struct PCMHEADER {
    WORD pcmMagic;    // kPcmMagic
    WORD pcmVersion;  // kPcmVersion
    DWORD pcmSize;    // the whole PCM
    DWORD pcmTitle;   // offset of the NUL-terminated title
    DWORD pcmPFMList; // offset of the first PFM
};
#pragma pack(pop)

constexpr WORD kPcmMagic = 0x0CAC;
constexpr WORD kPcmVersion = 0x0310;

static_assert(sizeof(PFMHEADER) == 117);
static_assert(offsetof(PFMHEADER, dfSize) == 2 && offsetof(PFMHEADER, dfCopyright) == 6);
static_assert(offsetof(PFMHEADER, dfType) == 66 && offsetof(PFMHEADER, dfPoints) == 68);
static_assert(offsetof(PFMHEADER, dfVertRes) == 70 && offsetof(PFMHEADER, dfHorizRes) == 72);
static_assert(offsetof(PFMHEADER, dfAscent) == 74 && offsetof(PFMHEADER, dfInternalLeading) == 76);
static_assert(offsetof(PFMHEADER, dfExternalLeading) == 78 && offsetof(PFMHEADER, dfItalic) == 80);
static_assert(offsetof(PFMHEADER, dfUnderline) == 81 && offsetof(PFMHEADER, dfStrikeOut) == 82);
static_assert(offsetof(PFMHEADER, dfWeight) == 83 && offsetof(PFMHEADER, dfCharSet) == 85);
static_assert(offsetof(PFMHEADER, dfPixWidth) == 86 && offsetof(PFMHEADER, dfPixHeight) == 88);
static_assert(offsetof(PFMHEADER, dfPitchAndFamily) == 90 && offsetof(PFMHEADER, dfAvgWidth) == 91);
static_assert(offsetof(PFMHEADER, dfMaxWidth) == 93 && offsetof(PFMHEADER, dfFirstChar) == 95);
static_assert(offsetof(PFMHEADER, dfLastChar) == 96 && offsetof(PFMHEADER, dfDefaultChar) == 97);
static_assert(offsetof(PFMHEADER, dfBreakChar) == 98 && offsetof(PFMHEADER, dfWidthBytes) == 99);
static_assert(offsetof(PFMHEADER, dfDevice) == 101 && offsetof(PFMHEADER, dfFace) == 105);
static_assert(offsetof(PFMHEADER, dfBitsPointer) == 109 && offsetof(PFMHEADER, dfBitsOffset) == 113);

static_assert(sizeof(PFMEXTENSION) == 30);
static_assert(offsetof(PFMEXTENSION, dfExtMetricsOffset) == 2 && offsetof(PFMEXTENSION, dfExtentTable) == 6);
static_assert(offsetof(PFMEXTENSION, dfOriginTable) == 10 && offsetof(PFMEXTENSION, dfPairKernTable) == 14);
static_assert(offsetof(PFMEXTENSION, dfTrackKernTable) == 18 && offsetof(PFMEXTENSION, dfDriverInfo) == 22);
static_assert(offsetof(PFMEXTENSION, dfReserved) == 26);

static_assert(sizeof(EXTTEXTMETRIC) == 52);
static_assert(offsetof(EXTTEXTMETRIC, etmOrientation) == 4 && offsetof(EXTTEXTMETRIC, etmMinScale) == 8);
static_assert(offsetof(EXTTEXTMETRIC, etmMaxScale) == 10 && offsetof(EXTTEXTMETRIC, etmMasterUnits) == 12);
static_assert(offsetof(EXTTEXTMETRIC, etmSlant) == 22 && offsetof(EXTTEXTMETRIC, etmUnderlineOffset) == 32);
static_assert(offsetof(EXTTEXTMETRIC, etmStrikeOutOffset) == 44 && offsetof(EXTTEXTMETRIC, etmKernPairs) == 48);
static_assert(offsetof(EXTTEXTMETRIC, etmKernTracks) == 50);

static_assert(sizeof(DRIVERINFO) == 22);
static_assert(offsetof(DRIVERINFO, epVersion) == 2 && offsetof(DRIVERINFO, epMemUsage) == 4);
static_assert(offsetof(DRIVERINFO, epEscape) == 8 && offsetof(DRIVERINFO, epSymbolSet) == 12);
static_assert(offsetof(DRIVERINFO, epTransOffset) == 14 && offsetof(DRIVERINFO, epTransLength) == 18);
static_assert(offsetof(DRIVERINFO, epTransFirst) == 20 && offsetof(DRIVERINFO, epTransLast) == 21);

static_assert(sizeof(PCMHEADER) == 16);
static_assert(offsetof(PCMHEADER, pcmVersion) == 2 && offsetof(PCMHEADER, pcmSize) == 4);
static_assert(offsetof(PCMHEADER, pcmTitle) == 8 && offsetof(PCMHEADER, pcmPFMList) == 12);

}  // namespace win
