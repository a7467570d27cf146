// ADVANCEDSETUPDIALOG: the settings pages on a record the caller hands over
// and takes back, without the printer's stored settings being touched.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"

namespace morvexa {

namespace {

constexpr WORD kLowestSpecVersion = 0x0300;

// The caller's record as one of ours. A record of the public fields only, or
// of another driver, is read no further than its own sizes and its public
// fields are merged into this printer's defaults.
PrivateDevMode RecordOfOurs(const void* lpdmIn) {
    const PrivateDevMode taken = TakeForeignRecord(lpdmIn);
    if (IsValidDevMode(taken)) return taken;
    PrivateDevMode record{};
    char device[sizeof taken.dmDeviceName + 1] = {};
    std::memcpy(device, taken.dmDeviceName, sizeof taken.dmDeviceName);
    LoadPrinterSettings(record, device, "", nullptr);
    WORD masks[kPaperMaskCount] = {};
    FillPaperMasks(masks);
    MergeDevMode(masks, record, taken);
    return record;
}

win::LONG RunOnFrame(win::HWND hWnd, win::HINSTANCE hDriver, const PrivateDevMode& record, void* lpdmOut) {
    auto& st = gModule.settings;
    if (st.gSettingsBusy != 0) return -1;
    st.gSettingsBusy = DM_PROMPT;
    win::LONG result = -1;
    const win::HGLOBAL h = win::GlobalAlloc(win::GHND, sizeof(SettingsWorkBlock31));
    auto* block = h != 0 ? static_cast<SettingsWorkBlock31*>(win::GlobalLock(h)) : nullptr;
    if (block != nullptr) {
        block->current = record;
        block->starting = record;
        block->tables.portText[0] = '\0';
        block->tables.cartridgeTableCount = 0;
        block->tables.modelRowCount = 0;
        block->updateFlag = 0;
        FillPaperMasks(block->tables.paperMasks);
        result = RunSettingsDialog(hWnd, hDriver, block);
        if (result == win::IDOK) {
            const DevModeBytes bytes = ToBytes(block->current);
            std::memcpy(lpdmOut, bytes.data(), kDevModeBytes);
        }
        win::GlobalUnlock(h);
    }
    if (h != 0) win::GlobalFree(h);
    st.gSettingsBusy = 0;
    return result;
}

}  // namespace

win::LONG ADVANCEDSETUPDIALOG(win::HWND hWnd, win::HINSTANCE /*hDriver*/, const void* lpdmIn, void* lpdmOut) {
    if (lpdmIn == nullptr || lpdmOut == nullptr) return -1;
    const PrivateDevMode header = TakeForeignRecord(lpdmIn);
    if (static_cast<WORD>(header.dmSpecVersion) < kLowestSpecVersion) return -1;
    const PrivateDevMode record = RecordOfOurs(lpdmIn);
    const win::HINSTANCE self = gModule.startup.gInstance;
    if (gModule.startup.gIsWindows95 == 0) return RunOnFrame(hWnd, self, record, lpdmOut);
    char device[sizeof record.dmDeviceName + 1] = {};
    std::memcpy(device, record.dmDeviceName, sizeof record.dmDeviceName);
    return RunPropertySheet(hWnd, self, static_cast<PrivateDevMode*>(lpdmOut), device, "", &record, nullptr,
                            DM_COPY | DM_PROMPT, 0, nullptr, 0);
}

}  // namespace morvexa
