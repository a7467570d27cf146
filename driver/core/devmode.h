// The driver's device-mode record: the platform DEVMODE followed by the
// driver's private fields, always 407 bytes.
//
// Applications hold it, GDI stores it (the environment on Windows 3.1, the
// printer data on Windows 95), WIN.INI keeps it key by key and the font-summary
// cache compares it byte for byte, so the layout below is fixed to the byte:
// packed, little-endian, every field at its offset in both forms of the record.
// Read and write it as bytes (ToBytes/FromBytes); never take the address of a
// member (many sit at odd offsets).
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvexa {

using win::BYTE;
using win::DWORD;
using win::INT;
using win::WORD;

// dmFields bits the driver uses.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

// The fields the default record announces.
constexpr DWORD kDefaultDmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE |
                                   DM_PRINTQUALITY | DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT |
                                   DM_MEDIATYPE | DM_DITHERTYPE;
static_assert(kDefaultDmFields == 0x07800F03);

constexpr WORD kDriverVersion = 0x0019;
constexpr WORD kSpecVersion95 = 0x0400;  // Windows 95 form: public part 148 bytes
constexpr WORD kSpecVersion31 = 0x030A;  // Windows 3.1 form: public part 68 bytes
constexpr WORD kDmSize95 = 148;
constexpr WORD kDmSize31 = 68;
constexpr WORD kDevModeBytes = 407;
constexpr WORD kDriverExtra95 = kDevModeBytes - kDmSize95;  // 259
constexpr WORD kDriverExtra31 = kDevModeBytes - kDmSize31;  // 339

// Paper codes (dmPaperSize) the driver knows.
constexpr INT DMPAPER_LETTER = 1;
constexpr INT DMPAPER_LEGAL = 5;
constexpr INT DMPAPER_EXECUTIVE = 7;
constexpr INT DMPAPER_A4 = 9;
constexpr INT DMPAPER_A5 = 11;
constexpr INT DMPAPER_B5 = 13;
constexpr INT DMPAPER_ENV_10 = 20;
constexpr INT DMPAPER_ENV_DL = 27;
constexpr INT DMPAPER_ENV_C5 = 28;
constexpr INT DMPAPER_ENV_C4 = 30;
constexpr INT DMPAPER_ENV_B5 = 34;
constexpr INT DMPAPER_ENV_MONARCH = 37;
constexpr INT DMPAPER_USER = 262;

constexpr INT DMORIENT_PORTRAIT = 1;
constexpr INT DMORIENT_LANDSCAPE = 2;
constexpr INT DMBIN_AUTO = 7;
constexpr INT DMCOLOR_MONOCHROME = 1;
constexpr INT DMCOLOR_COLOR = 2;

#pragma pack(push, 1)
struct PrivateDevMode {
    // The platform DEVMODE (Windows 95 layout; in the 3.1 form bytes 68-147
    // are private but filled the same way).
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    INT dmOrientation;
    INT dmPaperSize;
    INT dmPaperLength;
    INT dmPaperWidth;
    INT dmScale;
    INT dmCopies;
    INT dmDefaultSource;
    INT dmPrintQuality;
    INT dmColor;
    INT dmDuplex;
    INT dmYResolution;
    INT dmTTOption;
    INT dmCollate;
    char dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;

    // The driver's private part.
    INT wResolutionShift;
    INT wResolution;
    INT wRas1200;
    BYTE bModelOption;
    BYTE bHpgl2;
    WORD wModelCaps;
    WORD wModelFlags;
    INT wPaperSet;
    INT wModelIndex;
    INT wCartridge[8];
    INT wCartridgeCount;
    INT wCartridgeOn[8];
    INT wCartridgeAux[8];
    INT wFirstResidentFont;
    INT wResidentFontCount;
    INT wMemoryKb;
    INT wMemoryMb;
    BYTE bPageProtect;
    INT wMaxSoftFonts;
    INT wMaxSoftFontsPerPage;
    INT wWhiteTextThreshold;
    INT wFontChangeCount;
    BYTE bCompression;
    BYTE bOption232;
    WORD wMonoHalftone;
    BYTE bTrueTypeMode;
    char szOverlayTitle[26];
    BYTE bFontSubstitute;
    BYTE bTonerSave;
    BYTE bTime264;
    BYTE bDuplex;
    BYTE bBinding;
    INT wBindingOffset;
    BYTE bOption269;
    BYTE bBidi;
    BYTE bReserved271;
    INT wMonoFine;
    INT wScreening;
    INT wExtras;
    INT wUserPaperWidth;
    INT wUserPaperLength;
    INT wUserPaperUnit;
    char szUserPaperName[26];
    BYTE bOverlayFlags;
    BYTE bOverlayPage;
    INT wOverlayMacroId;
    INT wOption314;
    INT wPagesPerSheet;
    INT wPaperWidthDots;
    INT wPaperHeightDots;
    INT wNupCellWidth;
    INT wNupCellHeight;
    INT wScale;
    INT wTileWidth;
    INT wTileHeight;
    char szDeviceCopy[32];
    INT wMediaType;
    INT wCopyHandling;
    INT wColorMode;
    INT wPage2State;
    INT wColorMatching;
    BYTE bSleepMinutes;
    DWORD dwColorHalftone;
    std::int8_t cContrast;
    std::int8_t cBrightness;
    std::int8_t cRedGreen;
    std::int8_t cYellowBlue;
    std::int8_t cSaturation;
    BYTE bAutoSource;
    BYTE bReserved385;
    INT wPosterFactor;
    INT wMaxPoster;
    BYTE bRetMono;
    BYTE bRetColor;
    BYTE bSleepLearning;
    BYTE bQueryFlags;
    INT wColorBeforeLock;
    INT wCopiesBeforeLock;
    INT wPosterBeforeLock;
    BYTE bSpecialColor;
    BYTE bReserved401[2];
    INT wBaseQuality;
    BYTE bSingleChannel;
    BYTE bSingleChannelOn;
};
#pragma pack(pop)

static_assert(sizeof(PrivateDevMode) == kDevModeBytes);
static_assert(alignof(PrivateDevMode) == 1);

#define MORVEXA_AT(field, off) static_assert(offsetof(PrivateDevMode, field) == (off), #field)
MORVEXA_AT(dmDeviceName, 0);
MORVEXA_AT(dmSpecVersion, 32);
MORVEXA_AT(dmDriverVersion, 34);
MORVEXA_AT(dmSize, 36);
MORVEXA_AT(dmDriverExtra, 38);
MORVEXA_AT(dmFields, 40);
MORVEXA_AT(dmOrientation, 44);
MORVEXA_AT(dmPaperSize, 46);
MORVEXA_AT(dmPaperLength, 48);
MORVEXA_AT(dmPaperWidth, 50);
MORVEXA_AT(dmScale, 52);
MORVEXA_AT(dmCopies, 54);
MORVEXA_AT(dmDefaultSource, 56);
MORVEXA_AT(dmPrintQuality, 58);
MORVEXA_AT(dmColor, 60);
MORVEXA_AT(dmDuplex, 62);
MORVEXA_AT(dmYResolution, 64);
MORVEXA_AT(dmTTOption, 66);
MORVEXA_AT(dmCollate, 68);
MORVEXA_AT(dmFormName, 70);
MORVEXA_AT(dmLogPixels, 102);
MORVEXA_AT(dmBitsPerPel, 104);
MORVEXA_AT(dmPelsWidth, 108);
MORVEXA_AT(dmPelsHeight, 112);
MORVEXA_AT(dmDisplayFlags, 116);
MORVEXA_AT(dmDisplayFrequency, 120);
MORVEXA_AT(dmICMMethod, 124);
MORVEXA_AT(dmICMIntent, 128);
MORVEXA_AT(dmMediaType, 132);
MORVEXA_AT(dmDitherType, 136);
MORVEXA_AT(dmReserved1, 140);
MORVEXA_AT(dmReserved2, 144);
MORVEXA_AT(wResolutionShift, 148);
MORVEXA_AT(wResolution, 150);
MORVEXA_AT(wRas1200, 152);
MORVEXA_AT(bModelOption, 154);
MORVEXA_AT(bHpgl2, 155);
MORVEXA_AT(wModelCaps, 156);
MORVEXA_AT(wModelFlags, 158);
MORVEXA_AT(wPaperSet, 160);
MORVEXA_AT(wModelIndex, 162);
MORVEXA_AT(wCartridge, 164);
MORVEXA_AT(wCartridgeCount, 180);
MORVEXA_AT(wCartridgeOn, 182);
MORVEXA_AT(wCartridgeAux, 198);
MORVEXA_AT(wFirstResidentFont, 214);
MORVEXA_AT(wResidentFontCount, 216);
MORVEXA_AT(wMemoryKb, 218);
MORVEXA_AT(wMemoryMb, 220);
MORVEXA_AT(bPageProtect, 222);
MORVEXA_AT(wMaxSoftFonts, 223);
MORVEXA_AT(wMaxSoftFontsPerPage, 225);
MORVEXA_AT(wWhiteTextThreshold, 227);
MORVEXA_AT(wFontChangeCount, 229);
MORVEXA_AT(bCompression, 231);
MORVEXA_AT(bOption232, 232);
MORVEXA_AT(wMonoHalftone, 233);
MORVEXA_AT(bTrueTypeMode, 235);
MORVEXA_AT(szOverlayTitle, 236);
MORVEXA_AT(bFontSubstitute, 262);
MORVEXA_AT(bTonerSave, 263);
MORVEXA_AT(bTime264, 264);
MORVEXA_AT(bDuplex, 265);
MORVEXA_AT(bBinding, 266);
MORVEXA_AT(wBindingOffset, 267);
MORVEXA_AT(bOption269, 269);
MORVEXA_AT(bBidi, 270);
MORVEXA_AT(bReserved271, 271);
MORVEXA_AT(wMonoFine, 272);
MORVEXA_AT(wScreening, 274);
MORVEXA_AT(wExtras, 276);
MORVEXA_AT(wUserPaperWidth, 278);
MORVEXA_AT(wUserPaperLength, 280);
MORVEXA_AT(wUserPaperUnit, 282);
MORVEXA_AT(szUserPaperName, 284);
MORVEXA_AT(bOverlayFlags, 310);
MORVEXA_AT(bOverlayPage, 311);
MORVEXA_AT(wOverlayMacroId, 312);
MORVEXA_AT(wOption314, 314);
MORVEXA_AT(wPagesPerSheet, 316);
MORVEXA_AT(wPaperWidthDots, 318);
MORVEXA_AT(wPaperHeightDots, 320);
MORVEXA_AT(wNupCellWidth, 322);
MORVEXA_AT(wNupCellHeight, 324);
MORVEXA_AT(wScale, 326);
MORVEXA_AT(wTileWidth, 328);
MORVEXA_AT(wTileHeight, 330);
MORVEXA_AT(szDeviceCopy, 332);
MORVEXA_AT(wMediaType, 364);
MORVEXA_AT(wCopyHandling, 366);
MORVEXA_AT(wColorMode, 368);
MORVEXA_AT(wPage2State, 370);
MORVEXA_AT(wColorMatching, 372);
MORVEXA_AT(bSleepMinutes, 374);
MORVEXA_AT(dwColorHalftone, 375);
MORVEXA_AT(cContrast, 379);
MORVEXA_AT(cBrightness, 380);
MORVEXA_AT(cRedGreen, 381);
MORVEXA_AT(cYellowBlue, 382);
MORVEXA_AT(cSaturation, 383);
MORVEXA_AT(bAutoSource, 384);
MORVEXA_AT(bReserved385, 385);
MORVEXA_AT(wPosterFactor, 386);
MORVEXA_AT(wMaxPoster, 388);
MORVEXA_AT(bRetMono, 390);
MORVEXA_AT(bRetColor, 391);
MORVEXA_AT(bSleepLearning, 392);
MORVEXA_AT(bQueryFlags, 393);
MORVEXA_AT(wColorBeforeLock, 394);
MORVEXA_AT(wCopiesBeforeLock, 396);
MORVEXA_AT(wPosterBeforeLock, 398);
MORVEXA_AT(bSpecialColor, 400);
MORVEXA_AT(bReserved401, 401);
MORVEXA_AT(wBaseQuality, 403);
MORVEXA_AT(bSingleChannel, 405);
MORVEXA_AT(bSingleChannelOn, 406);
#undef MORVEXA_AT

// The host is little-endian, like the record; the layout asserts above and
// this one keep ToBytes/FromBytes a plain copy.
static_assert(std::endian::native == std::endian::little);

using DevModeBytes = std::array<BYTE, kDevModeBytes>;

DevModeBytes ToBytes(const PrivateDevMode& dm);
// Fewer than 407 bytes: false and `dm` untouched.
bool FromBytes(std::span<const BYTE> bytes, PrivateDevMode& dm);

// A record is one of ours when the driver version is 0019h and the three
// size words match one of the two forms.
bool IsValidDevMode(const PrivateDevMode& dm);
bool IsWindows95Form(const PrivateDevMode& dm);
// Sets the four header words of the Windows 95 or the Windows 3.1 form.
void SetDevModeForm(PrivateDevMode& dm, bool windows95);

// Key 1080 is the word formed by bSingleChannel (low) and bSingleChannelOn.
WORD SingleChannelWord(const PrivateDevMode& dm);
void SetSingleChannelWord(PrivateDevMode& dm, WORD w);

// Bounded, NUL-terminated copies into the record's fixed text fields.
void SetText(char* field, std::size_t size, const char* text);
template <std::size_t N>
void SetText(char (&field)[N], const char* text) {
    SetText(field, N, text);
}

}  // namespace morvexa
