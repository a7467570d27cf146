// The spool job, its pages, the PJL job header and the page set-up.
#include "driver/core/job.h"

#include <cstring>

#include "driver/core/farmem.h"
#include "driver/core/jobhooks.h"
#include "driver/core/layer.h"
#include "driver/core/modelrow.h"
#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/graphics/hpgl.h"
#include "driver/graphics/engines.h"
#include "driver/core/stream.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

constexpr char ESC = 0x1B;
constexpr char FF = 0x0C;
constexpr win::UINT16 kWmCommand = 0x0111;
constexpr win::UINT16 kStatusJobStart = 220;
constexpr win::UINT16 kStatusPage = 222;
constexpr win::UINT16 kStatusJobEnd = 228;

// The PJL texts, byte for byte. Only the two lines of the job's opening end
// in CR LF; the printer expects the blanks around "=" exactly as here.
namespace pjl {
constexpr const char kUel[] = "\x1B%-12345X";
constexpr const char kJobOpen[] = "@PJL \r\n@PJL JOB NAME=";
constexpr const char kPrintLog[] = "@PJL PRINTLOG ITEM = ";
constexpr const char kRas1200On[] = "@PJL SET RAS1200MODE=ON\n";
constexpr const char kRas1200Off[] = "@PJL SET RAS1200MODE=OFF\n";
constexpr const char kResolution[] = "@PJL SET RESOLUTION=";
constexpr const char kGammaOn[] = "@PJL SET GAMMA = ON\n";
constexpr const char kGammaOff[] = "@PJL SET GAMMA = OFF\n";
constexpr const char kDefaultAutoSleep[] = "@PJL DEFAULT AUTOSLEEP=";
constexpr const char kSetAutoSleep[] = "@PJL SET AUTOSLEEP=";
constexpr const char kDefaultTimeoutSleep[] = "@PJL DEFAULT TIMEOUTSLEEP=";
constexpr const char kSetTimeoutSleep[] = "@PJL SET TIMEOUTSLEEP=";
constexpr const char kEconoMode[] = "@PJL SET ECONOMODE=";
constexpr const char kEconoLevel[] = "@PJL SET ECONOLEVEL=";
constexpr const char kRenderColor[] = "@PJL SET RENDERMODE = COLOR\n";
constexpr const char kRenderGrey[] = "@PJL SET RENDERMODE = GRAYSCALE\n";
constexpr const char kPaperA4[] = "@PJL SET PAPER=A4\n@PJL SET RIGHTMARGIN=78\n";
constexpr const char kMediaType[] = "@PJL SET MEDIATYPE=";
constexpr const char kSmallPaper[] = "@PJL SET SMALLPAPER=";
constexpr const char kLang[] = "@PJL SET LANG=";
constexpr const char* kLanguages[6] = {"ENGLISH\n", "GERMAN\n", "FRENCH\n", "DUTCH\n", "NORWEGIAN\n", "SWEDISH\n"};
constexpr const char kPageProtect[] = "@PJL SET PAGEPROTECT=";
constexpr const char* kPageProtects[5] = {"AUTO\n", "OFF\n", "LETTER\n", "A4\n", "LEGAL\n"};
constexpr const char kRet[] = "@PJL SET RET=";
constexpr const char* kRets[5] = {"", "DARK\n", "MEDIUM\n", "LIGHT\n", "OFF\n"};
constexpr const char kAptOn4[] = "@PJL SET APTMODE = ON4\n";
constexpr const char kAptOn[] = "@PJL SET APTMODE = ON\n";
constexpr const char kAptB8H[] = "@PJL SET APTMODE = B8H\n";
constexpr const char kAptB8[] = "@PJL SET APTMODE = B8\n";
constexpr const char kAptOff[] = "@PJL SET APTMODE = OFF\n";
constexpr const char kEnterPcl[] = "@PJL ENTER LANGUAGE=PCL\n";
constexpr const char kEoj[] = "@PJL EOJ NAME=";
constexpr const char kOn[] = "ON\n";
constexpr const char kOff[] = "OFF\n";
}  // namespace pjl

constexpr const char kA4PortraitCommand[] = "\x1B&l0o26a4d1e45F";

std::int16_t Put(PDEVICE* pdev, const char* text) {
    return PutBytes(pdev, text, static_cast<WORD>(std::strlen(text)));
}

std::int16_t PutNumberLine(PDEVICE* pdev, const char* key, std::int32_t n) {
    char digits[16];
    const int len = LongToText(n, digits);
    digits[len] = '\n';
    digits[len + 1] = '\0';
    Put(pdev, key);
    return Put(pdev, digits);
}

bool HasPjl(const PDEVICE* pdev) { return (pdev->mode.wModelFlags & kModelFlagPjl) != 0; }
bool OverlayRecording(const PDEVICE* pdev) { return (pdev->mode.bOverlayFlags & 0x02) != 0; }
bool ColorPage(const PDEVICE* pdev) { return IsColorPage(pdev); }
std::int16_t PagesPerSheet(const PDEVICE* pdev) {
    const std::int16_t n = pdev->page.wPagesPerSheet;
    return (n == 2 || n == 4) ? n : 1;
}
bool FirstPageOfSheet(const PDEVICE* pdev) {
    return PagesPerSheet(pdev) == 1 || (pdev->job.wPageNumber - 1) % PagesPerSheet(pdev) == 0;
}

void NotifyStatus(PDEVICE* pdev, win::UINT16 id, win::LPARAM lParam) {
    if (pdev->job.hwndStatus != 0) win::SendMessage(pdev->job.hwndStatus, kWmCommand, id, lParam);
}

void SendPlaneCommand(PDEVICE* pdev, BYTE mask) {
    const char plane[10] = {ESC, 0x0D, '!', '1', '2', '3', '5', '0', 'P', static_cast<char>(mask)};
    PutBytes(pdev, plane, sizeof plane);
}

BYTE PlaneMask(const PDEVICE* pdev) {
    if (ColorPage(pdev)) {
        switch (pdev->page.bSpecialColor) {
        case 3: return 0x03;
        case 4: return 0x05;
        case 5: return 0x09;
        default: break;
        }
    }
    return 0x0F;
}

void SendPjlHeader(PDEVICE* pdev) {
    const BYTE nul = 0;
    PutBytes(pdev, &nul, 1);
    Put(pdev, pjl::kUel);
    Put(pdev, pjl::kJobOpen);
    Put(pdev, pdev->job.szJobName);

    if (gModule.startup.tuning.LogData == 1) {
        char when[32];
        CopyStringN(when, DateTimeText(), sizeof when);
        Put(pdev, pjl::kPrintLog);
        Put(pdev, "1,PRINTER\n");
        Put(pdev, pjl::kPrintLog);
        Put(pdev, "2,");
        Put(pdev, when);
        Put(pdev, "\n");
        Put(pdev, pjl::kPrintLog);
        Put(pdev, "4,");
        Put(pdev, gModule.startup.gUserName);
        Put(pdev, "\n");
    }
    Put(pdev, pdev->mode.wRas1200 != 0 ? pjl::kRas1200On : pjl::kRas1200Off);
    Put(pdev, pjl::kResolution);
    const bool at600 =
        GetColorKind(pdev) == 2 || pdev->mode.wResolution == 600 || pdev->page.wDirectRaster != 0;
    Put(pdev, at600 ? "600\n" : "300\n");
    Put(pdev, pdev->colorState.wMatching == 2 ? pjl::kGammaOn : pjl::kGammaOff);

    if (pdev->mode.bSleepMinutes & 0x80) {
        Put(pdev, pjl::kDefaultAutoSleep);
        Put(pdev, pjl::kOff);
        Put(pdev, pjl::kSetAutoSleep);
        Put(pdev, pjl::kOff);
    } else if ((pdev->mode.bSleepLearning & 0x80) == 0) {
        Put(pdev, pjl::kDefaultAutoSleep);
        Put(pdev, pjl::kOn);
        Put(pdev, pjl::kSetAutoSleep);
        Put(pdev, pjl::kOn);
        PutNumberLine(pdev, pjl::kDefaultTimeoutSleep, pdev->mode.bSleepMinutes);
        PutNumberLine(pdev, pjl::kSetTimeoutSleep, pdev->mode.bSleepMinutes);
    }

    Put(pdev, pjl::kEconoMode);
    if (pdev->mode.bTonerSave == 0) {
        Put(pdev, pjl::kOff);
    } else {
        Put(pdev, pjl::kOn);
        if (pdev->mode.wModelFlags & kModelFlagHpgl2) {
            Put(pdev, pjl::kEconoLevel);
            Put(pdev, pdev->mode.bTonerSave == 2 ? "1\n" : "2\n");
        }
    }
    Put(pdev, ColorPage(pdev) ? pjl::kRenderColor : pjl::kRenderGrey);
    if (std::strcmp(pdev->rcPaper.szPageCommand, kA4PortraitCommand) == 0) Put(pdev, pjl::kPaperA4);

    Put(pdev, pjl::kMediaType);
    const std::int16_t media = pdev->page.wMediaType;
    Put(pdev, (media == 2 || media == 256) ? "TRANSPARENCY\n" : media == 257 ? "THICK\n" : "REGULAR\n");

    char pjlName[sizeof pdev->rcPaper.szPjlPaperName + 1];
    CopyStringN(pjlName, pdev->rcPaper.szPjlPaperName, sizeof pjlName);
    if (pdev->page.wPaperSource != 2 && pjlName[0] != '\0') {
        Put(pdev, pjl::kSmallPaper);
        Put(pdev, pjlName);
        Put(pdev, "\n");
    }
    if (pdev->job.hwndStatus != 0) {
        const std::int16_t d = gModule.startup.gLanguageDigit;
        Put(pdev, pjl::kLang);
        Put(pdev, pjl::kLanguages[(d >= 1 && d <= 5) ? d : 0]);
    }
    if ((pdev->mode.wModelFlags & kModelFlagNoPageProtect) == 0) {
        // A stored value outside the list is sent as AUTO, so the line is
        // never left without a value and a line end.
        const BYTE pp = pdev->mode.bPageProtect;
        Put(pdev, pjl::kPageProtect);
        Put(pdev, pjl::kPageProtects[pp <= 4 ? pp : 0]);
    }
    if (pdev->mode.bRet != 0 && pdev->mode.bRet <= 4) {
        Put(pdev, pjl::kRet);
        Put(pdev, pjl::kRets[pdev->mode.bRet]);
    }
    if (ColorPage(pdev) && pdev->page.wScreening != 0) {
        const bool fourBit = (pdev->page.wScreening & 1) != 0;
        if (pdev->page.bHpgl2)
            Put(pdev, fourBit ? pjl::kAptB8H : pjl::kAptB8);
        else
            Put(pdev, fourBit ? pjl::kAptOn4 : pjl::kAptOn);
    } else {
        Put(pdev, pjl::kAptOff);
    }
    Put(pdev, pjl::kEnterPcl);
}

void SendJobPart(PDEVICE* pdev) {
    pdev->job.bJobFlags |= kJobHeaderSent;

    // The copy method: the driver makes collated copies and the manual
    // duplex itself through the temporary file.
    const bool duplex = (pdev->job.bDuplex & 0x08) != 0;
    BYTE method;
    if ((pdev->mode.bCopyMode & 1) && pdev->page.wCopies > 1) {
        method = duplex ? 3 : 1;
        pdev->mode.bCopyMode = 1;
    } else {
        method = duplex ? 2 : 0;
        pdev->mode.bCopyMode = 0;
    }
    if (method != 0 && pdev->copy.hCopyFile == 0 && !CreateCopyFile(pdev)) method = 0;
    if (method == 0) pdev->copy.hCopyFile = win::HFILE_ERROR;
    // The header bytes so far go where the job's bytes go.
    FlushBytes(pdev);
    pdev->copy.bCopyMethod = method;

    if (HasPjl(pdev)) SendPjlHeader(pdev);
    const char reset[2] = {ESC, 'E'};
    PutBytes(pdev, reset, 2);
    if (OverlayRecording(pdev)) BeginOverlayMacro(pdev);
    if (pdev->mode.wModelFlags & kModelFlagHpgl2)
        SendEscape(pdev, '&', 'u', 'D', pdev->mode.wResolution == 600 ? 600 : 300);
    if (ColorPage(pdev)) {
        const char cid[11] = {ESC, '*', 'v', '6', 'W', 0, static_cast<char>(pdev->page.wScreening != 0 ? 3 : 0),
                              8, 8, 8, 8};
        PutBytes(pdev, cid, sizeof cid);
    }
    if (pdev->page.bHpgl2) SendHpglInit(pdev);
    if (!OverlayRecording(pdev)) {
        if (pdev->mode.wModelFlags & 0x04) SendEscape(pdev, '&', 'l', 'G', 1);
        // The copy count stands alone between two flushes, so the copies
        // file's header record ends right after it.
        FlushBytes(pdev);
        const bool driverCopies = method == 1 || method == 3;
        SendEscapePadded(pdev, '&', 'l', 'X', driverCopies ? 1 : ClampCopies(pdev->page.wCopies));
    }
    FlushBytes(pdev);
    if (pdev->copy.bCopyMethod != 0) CloseCopyRecord(pdev);
}

void SendOffsets(PDEVICE* pdev, std::int32_t left, std::int32_t top) {
    if (pdev->job.bJobFlags & 0x40)
        left += pdev->job.wBindingShift;
    else
        top += pdev->job.wBindingShift;
    SendEscape(pdev, '&', 'l', 'U', static_cast<std::int16_t>(left));
    SendEscape(pdev, '&', 'l', 'Z', static_cast<std::int16_t>(top));
}

void SendSeparatorRule(PDEVICE* pdev) {
    const std::int16_t tw = pdev->band.wTileWidth, th = pdev->band.wTileHeight;
    if (PagesPerSheet(pdev) == 2 && IsLandscape(pdev)) {
        SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', tw, 0);
        SendEscapeThree(pdev, '*', 'c', 'a', 'b', 'P', 2, th, 0);
    } else if (PagesPerSheet(pdev) == 2) {
        SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 0, th);
        SendEscapeThree(pdev, '*', 'c', 'a', 'b', 'P', tw, 2, 0);
    } else {
        SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', tw, 0);
        SendEscapeThree(pdev, '*', 'c', 'a', 'b', 'P', 2, static_cast<std::int16_t>(2 * th), 0);
        SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 0, th);
        SendEscapeThree(pdev, '*', 'c', 'a', 'b', 'P', static_cast<std::int16_t>(2 * tw), 2, 0);
    }
    SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 0, 0);
    Put(pdev, "\n");
}

void SendPagePart(PDEVICE* pdev) {
    const bool nup = PagesPerSheet(pdev) != 1;
    const bool sheetStart = FirstPageOfSheet(pdev);
    bool due = pdev->job.wPageNumber <= 1;
    if (!due && (pdev->job.bPageSetupDirty || pdev->copy.bCopyMethod != 0)) due = !nup || sheetStart;
    if (due) {
        if (!OverlayRecording(pdev)) {
            char command[sizeof pdev->rcPaper.szPageCommand + 1];
            CopyStringN(command, pdev->rcPaper.szPageCommand, sizeof command);
            Put(pdev, command);
            ApplyBindingShift(pdev);
            std::int16_t tray = 7;
            switch (pdev->page.wPaperSource) {
            case 1: tray = 1; break;
            case 2: tray = 4; break;
            case 4: tray = 2; break;
            default: break;
            }
            SendEscape(pdev, '&', 'l', 'H', tray);
        }
        pdev->job.bPageSetupDirty = 0;
        SendResolution(pdev);
    }
    if (due || (nup && sheetStart)) SendOffsets(pdev, pdev->rcPaper.dyUserMargin, pdev->rcPaper.dxUserMargin);
    if (!OverlayRecording(pdev)) SendPlaneCommand(pdev, PlaneMask(pdev));
    if (pdev->page.bHpgl2) BeginHpglPage(pdev, 1);
    if (nup && sheetStart) SendSeparatorRule(pdev);
    if (nup) {
        const std::int32_t res = pdev->mode.wResolution != 0 ? pdev->mode.wResolution : 300;
        SendOffsets(pdev, 720 * std::int32_t{pdev->job.xCellOrigin} / res + pdev->rcPaper.dyUserMargin,
                    720 * std::int32_t{pdev->job.yCellOrigin} / res + pdev->rcPaper.dxUserMargin);
    }
    if ((pdev->mode.wModelFlags & kModelFlagNoPageProtect) == 0) {
        const bool monoRaster = !ColorPage(pdev) && !pdev->page.bHpgl2;
        Put(pdev, monoRaster ? "\x1B*v1oT" : "\x1B*v1o1nT");
    }
    if (pdev->mode.szOverlayTitle[0] != '\0') {
        SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 0, 0);
        Put(pdev, "\n");
        SendEscSeqPage(pdev);
    }
}

// The page's cell on the sheet with 2 or 4 pages per sheet.
void PlaceCell(PDEVICE* pdev) {
    const std::int16_t pages = PagesPerSheet(pdev);
    if (pages == 1) return;
    const std::int32_t tw = pdev->band.wTileWidth, th = pdev->band.wTileHeight;
    const std::int32_t cx = pdev->rcPaper.cxPrintable, cy = pdev->rcPaper.cyPrintable;
    const bool land = IsLandscape(pdev);
    const std::int32_t n = pdev->job.wPageNumber;
    std::int32_t x, y;
    if (!land) {
        x = (tw - cx) / 2;
        y = (th - cy) / 2;
    } else {
        x = (th - cy) / 2;
        y = (cx - tw) / 2;
    }
    if (pages == 2) {
        if (n % 2 == 1) {
            if (land)
                y -= tw;
            else
                y += th;
        }
    } else {
        const int k = static_cast<int>(n % 4);
        const bool mirrored = pdev->page.wMediaType == 256;
        // {dx in tw or th units, dy}: portrait x += tw, y += th; landscape x += th, y -= tw.
        static constexpr int kPortrait[2][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                                   {{1, 0}, {0, 0}, {1, 1}, {0, 1}}};
        static constexpr int kLandscape[2][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                                    {{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
        const int* d = land ? kLandscape[mirrored][k] : kPortrait[mirrored][k];
        if (!land) {
            x += d[0] * tw;
            y += d[1] * th;
        } else {
            x += d[0] * th;
            y -= d[1] * tw;
        }
    }
    pdev->job.xCellOrigin = static_cast<std::int16_t>(x);
    pdev->job.yCellOrigin = static_cast<std::int16_t>(y);
}

std::int16_t EndSpoolPageWith(PDEVICE* pdev) {
    const std::int16_t status = pdev->stream.wOutStatus;
    if (status == 1 || status == -2) {
        const std::int16_t r = win::EndSpoolPage(pdev->stream.hJob);
        pdev->job.bPageOpen = 0;
        return status == -2 ? -2 : r;
    }
    return status;
}

bool SplitsPosterJobs(const PDEVICE* pdev) {
    if (pdev->band.wPosterTiles <= 0 || pdev->copy.bCopyMethod != 0) return false;
    if ((ParseLptPort(pdev->job.szJobOutput) & 0xFF) == 0) return false;
    return gModule.startup.gIsWindows95 == 0 || gModule.startup.tuning.Spool1inN == 0;
}

}  // namespace

std::int16_t ClampCopies(std::int32_t copies) {
    if (copies < 1) return 1;
    if (copies > 999) return 999;
    return static_cast<std::int16_t>(copies);
}

std::int16_t IsNumberedPort(const char* name) {
    if (name == nullptr) return 0;
    const std::size_t n = std::strlen(name);
    if (n < 2 || name[n - 1] != ':') return 0;
    const char d = name[n - 2];
    return (d >= '1' && d <= '4') ? static_cast<std::int16_t>(d - '0') : 0;
}

void MakeJobName(const char* document, char* out) {
    int n = 0;
    out[n++] = '"';
    for (const char* p = document != nullptr ? document : ""; *p != '\0' && n < 1 + 134; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out[n++] = c == '"' ? '\'' : c < 0x20 ? ' ' : static_cast<char>(c);
    }
    out[n++] = '"';
    out[n++] = '\r';
    out[n++] = '\n';
    out[n] = '\0';
}

void MakeSplitJobTitle(const PDEVICE* pdev, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    for (const char* p = pdev->job.szJobName; *p != '\0' && *p != '\r' && n < size - 1; ++p) out[n++] = *p;
    out[n] = '\0';
}

std::int16_t BeginSpoolJob(const char* output, const char* document, PDEVICE* pdev) {
    StartStatusMonitor(pdev);
    if (pdev->job.hwndStatus != 0) {
        char name[kJobNameSize];
        CopyStringN(name, document != nullptr ? document : "", sizeof name);
        NotifyStatus(pdev, kStatusJobStart, reinterpret_cast<win::LPARAM>(name));
    }
    return static_cast<std::int16_t>(win::OpenJob(output, document, pdev->job.hdc));
}

std::int16_t BeginSpoolPage(PDEVICE* pdev) {
    PlaceCell(pdev);
    NotifyStatus(pdev, kStatusPage, pdev->job.wPageNumber + 1);
    const std::int16_t r = static_cast<std::int16_t>(win::StartSpoolPage(pdev->stream.hJob));
    pdev->job.bPageOpen = r == 1 ? 1 : 0;
    return r;
}

void SendPageHeader(PDEVICE* pdev) {
    if ((pdev->job.bJobFlags & kJobHeaderSent) == 0) SendJobPart(pdev);
    SendPagePart(pdev);
}

std::int16_t SendResolution(PDEVICE* pdev) {
    const WORD r = pdev->mode.wResolution;
    const std::int16_t n = (r == 75 || r == 150 || r == 600) ? static_cast<std::int16_t>(r) : 300;
    return SendEscape(pdev, '*', 't', 'R', n);
}

std::int16_t ResetPageState(PDEVICE* pdev, std::int16_t resetOnly) {
    pdev->job.bBandFlags &= kBandFlagDraft;
    pdev->text.wCurFont = -1;
    pdev->text.wCurTrueTypeId = -1;
    pdev->stream.xCursor = pdev->stream.yCursor = -1;
    pdev->text.wMoveRemainder = 0;
    pdev->text.bOpaqueText = 0;
    pdev->job.bForceBandOut = 0;
    pdev->band.xBandOrigin = pdev->band.yBandOrigin = 0;
    pdev->raster.bLastMethod = 255;
    pdev->raster.bRasterStarted = 0;
    pdev->raster.wRasterWidth = pdev->raster.wRasterHeight = -1;
    pdev->text.wTrueTypeHeight = 0;
    if (resetOnly == 0) ++pdev->job.wPageNumber;
    if (pdev->page.bHpgl2) BeginHpglPage(pdev, 0);
    pdev->stream.bPclState = 3;
    return pdev->stream.wOutStatus;
}

std::int16_t EndPageOrJob(PDEVICE* pdev, std::int16_t mode) {
    const bool withCopies = pdev->copy.bCopyMethod != 0;
    if (mode == 0) {
        if (pdev->mode.szOverlayTitle[0] != '\0') {
            SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 0, 0);
            Put(pdev, "\n");
            SendEscSeqDataEnd(pdev);
        }
        if (pdev->mode.bOverlayFlags & 0x20) CallOverlayMacro(pdev);
        if (OverlayRecording(pdev)) {
            EndOverlayMacro(pdev);
        } else if (pdev->job.wPageNumber % PagesPerSheet(pdev) == 0) {
            PutBytes(pdev, &FF, 1);
            MarkSheetEnd(pdev);
            if (withCopies) CloseCopyRecord(pdev);
        }
        pdev->job.bJobFlags &= static_cast<BYTE>(~kJobPageHeaderSent);
        FlushBytes(pdev);
        if (pdev->stream.wOutStatus != 1 && pdev->stream.wOutStatus != -2) return pdev->stream.wOutStatus;
        const std::int16_t r = EndSpoolPageWith(pdev);
        if (pdev->band.wPosterTiles > 0 && r == 1) {
            if (SplitsPosterJobs(pdev)) {
                // Each tile sheet on a printer port is a job of its own.
                char title[62];
                MakeSplitJobTitle(pdev, title, sizeof title);
                win::CloseJob(pdev->stream.hJob);
                pdev->stream.hJob = static_cast<std::int16_t>(win::OpenJob(pdev->job.szJobOutput, title, pdev->job.hdc));
                if (pdev->stream.hJob <= 0) {
                    pdev->stream.wOutStatus = pdev->stream.hJob < 0 ? pdev->stream.hJob : -1;
                    pdev->stream.hJob = 0;
                    return pdev->stream.wOutStatus;
                }
            }
            const std::int16_t s = static_cast<std::int16_t>(win::StartSpoolPage(pdev->stream.hJob));
            pdev->job.bPageOpen = s == 1 ? 1 : 0;
        }
        return r;
    }

    if (pdev->job.bJobFlags & kJobHeaderSent) pdev->job.bJobFlags |= kJobPageHeaderSent;
    if (OverlayRecording(pdev)) EndOverlayMacroRecording(pdev);
    if (HasPjl(pdev) && pdev->job.wPageNumber % PagesPerSheet(pdev) != 0) PutBytes(pdev, &FF, 1);
    if (withCopies) CloseCopyRecord(pdev);
    const char reset[2] = {ESC, 'E'};
    PutBytes(pdev, reset, 2);
    SendPlaneCommand(pdev, 0x0F);
    if (HasPjl(pdev)) {
        Put(pdev, pjl::kUel);
        Put(pdev, pjl::kEoj);
        Put(pdev, pdev->job.szJobName);
        Put(pdev, pjl::kUel);
    }
    if (withCopies) FinishCopyFile(pdev);
    FlushBytes(pdev);
    return EndSpoolPageWith(pdev);
}

namespace {

void EndSpoolJob(PDEVICE* pdev, bool cancel) {
    NotifyStatus(pdev, kStatusJobEnd, 0);
    pdev->job.bJobFlags &= kJobBindingOffset;
    pdev->job.bDuplex &= 0x7F;
    pdev->job.wPageNumber = 0;
    if (pdev->mode.bSleepLearning != 0) UpdateJobIntervalFile(pdev, 1);
    if (pdev->stream.hJob > 0) {
        if (cancel)
            win::DeleteJob(pdev->stream.hJob, 0);
        else
            win::CloseJob(pdev->stream.hJob);
    }
    if (pdev->copy.bCopyMethod != 0 || pdev->copy.szCopyFile[0] != '\0') DeleteCopyFile(pdev);
    pdev->stream.hJob = 0;
    pdev->stream.cbOutBuf = 0;
    pdev->job.bPageOpen = 0;
}

}  // namespace

void FinishSpoolJob(PDEVICE* pdev) { EndSpoolJob(pdev, false); }
void CancelSpoolJob(PDEVICE* pdev) { EndSpoolJob(pdev, true); }

void EndJobState(PDEVICE* pdev) {
    if (pdev->stream.hJob > 0) {
        if (pdev->stream.wOutStatus == 1) EndPageOrJob(pdev, 1);
        CancelSpoolJob(pdev);
    }
    pdev->stream.hJob = 0;
    pdev->stream.wOutStatus = 0;
}

std::int16_t IsLandscapeFitMode(const PDEVICE* pdev) {
    const std::int16_t n = pdev->page.wPagesPerSheet;
    return (IsLandscape(pdev) && (n == 1 || n == 2 || n == 4)) ? 1 : 0;
}

bool DocumentOpen() { return gModule.job.gDocumentOpen != 0; }

void TakeDocument(PDEVICE* pdev) {
    gModule.job.gDocumentOpen = 1;
    gModule.job.documentOwner = pdev;
}

void ReleaseDocument(PDEVICE* pdev) {
    if (gModule.job.documentOwner != pdev) return;
    gModule.job.gDocumentOpen = 0;
    gModule.job.documentOwner = nullptr;
}

void AbandonJobOf(PDEVICE* pdev) {
    if (pdev->stream.hJob > 0) {
        if (pdev->job.bJobFlags & kJobHeaderSent) pdev->job.bJobFlags |= kJobPageHeaderSent;
        EndJobState(pdev);
    }
    ReleaseDocument(pdev);
}

void MoveDocument(PDEVICE* from, PDEVICE* to) {
    if (gModule.job.documentOwner == from) gModule.job.documentOwner = to;
}

}  // namespace morvexa
