// Stand-ins with the real signatures of routines later parts of the driver
// own (see standins.h). Each does the least its callers rely on; the part
// named above each group replaces it and deletes it here.
#include "driver/core/standins.h"

#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/core/uihooks.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"

namespace morvexa {

// ---- device-mode functions: replaced by the settings interface ----

namespace {

// The public fields a dmFields bit names, copied from an input record.
void MergePublicFields(PrivateDevMode& dm, const PrivateDevMode& in) {
    const DWORD f = in.dmFields;
    if (f & DM_ORIENTATION) dm.dmOrientation = in.dmOrientation;
    if (f & DM_PAPERSIZE) dm.dmPaperSize = in.dmPaperSize;
    if (f & DM_PAPERLENGTH) dm.dmPaperLength = in.dmPaperLength;
    if (f & DM_PAPERWIDTH) dm.dmPaperWidth = in.dmPaperWidth;
    if (f & DM_SCALE) dm.dmScale = in.dmScale;
    if (f & DM_COPIES) dm.dmCopies = in.dmCopies;
    if (f & DM_DEFAULTSOURCE) dm.dmDefaultSource = in.dmDefaultSource;
    if (f & DM_PRINTQUALITY) dm.dmPrintQuality = in.dmPrintQuality;
    if (f & DM_COLOR) dm.dmColor = in.dmColor;
    if (f & DM_DUPLEX) dm.dmDuplex = in.dmDuplex;
}

}  // namespace

std::int16_t EXTDEVICEMODE(win::HWND, win::HINSTANCE, PrivateDevMode* out, const char* device, const char* port,
                           const PrivateDevMode* in, const char* profile, win::WORD wMode) {
    if (wMode == 0) return static_cast<std::int16_t>(kDevModeBytes);
    char name[32] = "";
    if (device != nullptr) win::lstrcpyn(name, device, sizeof name);
    const char* where = port != nullptr ? port : "";

    PrivateDevMode dm{};
    PrivateDevMode env{};
    const bool fromEnv =
        profile == nullptr && GetDeviceEnvironment(name, &env, kDevModeBytes, where) >= kDevModeBytes &&
        IsValidDevMode(env) && win::lstrcmpi(env.dmDeviceName, name) == 0;
    if (fromEnv)
        dm = env;
    else
        LoadPrinterSettings(dm, name, where, profile);

    if ((wMode & DM_MODIFY) != 0 && in != nullptr && IsValidDevMode(*in)) {
        MergePublicFields(dm, *in);
        const auto src = ToBytes(*in);
        auto dst = ToBytes(dm);
        std::memcpy(dst.data() + kDmSize95, src.data() + kDmSize95, kDevModeBytes - kDmSize95);
        FromBytes(dst, dm);
    }
    const auto& lock = gModule.adminLock;
    if (lock.gLockFlags & 0x80) {
        if (lock.gLockFlags & 0x01) dm.dmCopies = 1;
        if (lock.gLockFlags & 0x04) dm.dmColor = DMCOLOR_MONOCHROME;
        if (lock.gLockFlags & 0x02) dm.wPosterFactor = 1;
    }
    if ((wMode & DM_COPY) != 0 && out != nullptr) *out = dm;
    return 1;
}

// ---- font summary and downloads: replaced by the device font list ----

win::HANDLE GetFontSummary(win::HINSTANCE, const PrivateDevMode*, const char*, const char*) {
    return win::GlobalAlloc(win::GHND, 64);
}

std::int16_t ReleaseFontSummary(PDEVICE* pdev) {
    if (pdev->owned.hFontSummary != 0) win::GlobalFree(pdev->owned.hFontSummary);
    pdev->owned.hFontSummary = 0;
    pdev->owned.lpFontSummary = nullptr;
    return 0;
}

void ResetFontDownloadState(PDEVICE*) {}
LONG SumPermanentFontMemory(PDEVICE*) { return 0; }
std::int16_t GetFontMetricsTable(PDEVICE*, const void*, void*, std::int16_t) { return 0; }
void SelectPclColor(PDEVICE*, win::DWORD, std::int16_t) {}

// ---- prompts: replaced by the user paper size and prompt dialogs ----

std::int16_t ShowPromptDialog(PDEVICE*, std::int16_t) {
    const std::int16_t a = gModule.job.promptAnswer;
    return a == 0 ? win::IDOK : a;
}
void SetPromptAnswer(std::int16_t answer) { gModule.job.promptAnswer = answer; }

// ---- job intervals and wake-up: replaced by job-interval learning ----

void UpdateJobIntervalFile(PDEVICE*, std::int16_t) {}
void CheckPrinterWakeUp(PDEVICE*, win::HDC) {}
void StampJobEnd(PDEVICE*) {}

// ---- copies file: replaced by the copies and manual-duplex file ----
// Creation fails, so jobs print without driver copies (method 0), which is
// what the job does when the file cannot be made.

bool CreateCopyFile(PDEVICE*) { return false; }
void CloseCopyRecord(PDEVICE*) {}
void MarkSheetEnd(PDEVICE*) {}
void FinishCopyFile(PDEVICE*) {}
void DeleteCopyFile(PDEVICE* pdev) { pdev->copy.bCopyMethod = 0; }
void ApplyBindingShift(PDEVICE* pdev) {
    pdev->job.bJobFlags |= 0x80;
    pdev->job.wBindingShift = 0;
}

// ---- overlays: replaced by ESCSEQ.DEF and macro overlays ----

void BeginOverlayMacro(PDEVICE*) {}
void EndOverlayMacro(PDEVICE*) {}
void EndOverlayMacroRecording(PDEVICE*) {}
void CallOverlayMacro(PDEVICE*) {}
std::int16_t SendEscSeqPage(PDEVICE*) { return -1; }
std::int16_t SendEscSeqDataEnd(PDEVICE*) { return -1; }

// ---- status program: replaced by the status program link ----

void StartStatusMonitor(PDEVICE* pdev, const char*) { pdev->job.hwndStatus = 0; }

}  // namespace morvexa

#include "platform/kernel/clock.h"
#include "platform/kernel/wsprintf.h"

namespace morvexa {

void DateTimeText(char* out, int size) {
    static constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (out == nullptr || size <= 0) return;
    const win::CrtTm t = win::crt_localtime(win::crt_time(nullptr));
    char text[32];
    win::wsprintf(text, "%s,%02d %s %d %02d:%02d:%02d", kDays[(t.tm_wday % 7 + 7) % 7],
                  t.tm_mday, kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min,
                  t.tm_sec);
    win::lstrcpyn(out, text, static_cast<win::INT16>(size));
}

}  // namespace morvexa
