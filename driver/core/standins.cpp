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

}  // namespace morvexa
