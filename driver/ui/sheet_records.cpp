// The Windows 95 record flow: the printer's saved record in the printer data,
// the caller's record merged into it, and what a sheet hands back, stores and
// announces when it ends.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/core/uihooks.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/settings_ui.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/spooler/printerdata.h"

namespace morvexa {

namespace {

constexpr win::DWORD kRecordType = win::REG_BINARY;

// The saved record's entry: the one the profile names, else the default.
const char* RecordEntry(const char* profile) {
    // Only null selects the default entry; RunPropertySheet therefore leaves block->profile null
    // for an empty name.
    return profile != nullptr ? profile : win::INT_PD_DEFAULT_DEVMODE();
}

}  // namespace

// Sets up the work block, picks the starting record and passes on to the pages or straight to the
// end. After the lock succeeds the block belongs to this flow, and FinishPropertySheet is what
// frees it.
std::int16_t RunPropertySheet(win::HWND hWnd, win::HINSTANCE /*hDriver*/, PrivateDevMode* lpdmOutput,
                              const char* device, const char* port, const PrivateDevMode* lpdmInput,
                              const char* profile, WORD wMode, WORD road, AddPageProc addPage,
                              win::LPARAM lParam) {
    // 1
    const win::HGLOBAL h = win::GlobalAlloc(win::GHND, sizeof(SettingsWorkBlock95));
    // GHND zeroes the memory, and the code relies on it: profile stays null, applied 0 and
    // commctrlInstance 0 unless something sets them.
    if (h == 0) return -1;
    auto* block = static_cast<SettingsWorkBlock95*>(win::GlobalLock(h));
    if (block == nullptr) {
        win::GlobalFree(h);
        return -1;
    }
    if (gModule.adminLock.bLockLoaded == 0) LoadAdminLock();
    win::lstrcpyn(block->tables.portText, port != nullptr ? port : "", kPortTextSize);
    if (profile != nullptr && profile[0] != '\0') {
        win::lstrcpyn(block->profileName, profile, sizeof block->profileName);
        block->profile = block->profileName;
    }
    block->wMode = wMode;
    block->road = road;
    block->output = lpdmOutput;
    win::lstrcpyn(block->deviceName, device != nullptr ? device : "", sizeof block->deviceName);
    block->updateFlag = static_cast<WORD>(wMode & DM_UPDATE);
    block->languageInstance = gModule.startup.gLanguageLibrary;
    block->changedBits = 0;
    FillPaperMasks(block->tables.paperMasks);

    // 2
    if (road == 1) {
        LoadSavedDevmode(block, block->saved, block->tables.portText, block->deviceName, block->profile);
        block->starting = block->saved;
        // The caller's record is laid over the saved one, so settings the merge does not accept
        // keep their saved values.
        if ((wMode & DM_MODIFY) && lpdmInput != nullptr)
            MergeDevMode(block->tables.paperMasks, block->starting, TakeForeignRecord(lpdmInput));
    } else {
        block->starting = TakeForeignRecord(lpdmInput);
    }

    // 3. Until a page applies, what the sheet commits is the starting record.
    block->edited = &block->starting;
    block->committed = block->starting;
    block->resultValid = 1;

    // 4-8
    if ((wMode & DM_PROMPT) == 0) return FinishPropertySheet(block, block->profile);
    return RunPropertySheetPages(block, hWnd, addPage, lParam);
}

// Fills record from the printer data if the stored bytes have the right size and form and name the
// same model; otherwise it rebuilds the record and stores it, so the next load can take the short
// way.
std::int16_t LoadSavedDevmode(SettingsWorkBlock95* block, PrivateDevMode& record, const char* port,
                              const char* device, const char* profile) {
    // 1
    char model[33] = {};
    win::DWORD type = 0, needed = 0;
    if (win::DRVGETPRINTERDATA(device, win::INT_PD_PRINTER_MODEL(), &type, reinterpret_cast<BYTE*>(model), 32,
                               &needed) != 0)
        win::lstrcpyn(model, device, 32);
    // The text may fill all 32 bytes without an end, so it is cut at 31 characters.
    model[31] = '\0';

    // 2
    BYTE bytes[kDevModeBytes] = {};
    const win::DWORD r = win::DRVGETPRINTERDATA(device, RecordEntry(profile), &type, bytes, kDevModeBytes, &needed);
    if (r == 0 && needed == kDevModeBytes) {
        PrivateDevMode saved{};
        FromBytes(bytes, saved);
        if (IsValidDevMode(saved) && IsWindows95Form(saved) && SameModelName(saved.szDeviceCopy, model)) {
            record = saved;
            // One missing dimension replaces both, and the unit with them, so that the three
            // values belong together.
            if (record.wUserPaperWidth == 0 || record.wUserPaperLength == 0) {
                record.wUserPaperWidth = 899;
                record.wUserPaperLength = 1480;
                record.wUserPaperUnit = 0;
            }
            return 1;
        }
    }

    // 3. Rebuilt from the settings, keeping what the old record says that
    // the merge accepts.
    const std::size_t got = r == 0 ? std::min<std::size_t>(needed, kDevModeBytes) : 0;
    PrivateDevMode old = TakeForeignRecord(bytes, got);
    record = PrivateDevMode{};
    char name[32];
    win::lstrcpyn(name, model, sizeof name);
    LoadPrinterSettings(record, name, port, profile);
    // With no usable old record, the fresh one is merged with itself instead of with blanks.
    if (old.dmDeviceName[0] == '\0') old = record;
    MergeDevMode(block->tables.paperMasks, record, old);
    SetText(record.szDeviceCopy, model);
    SetText(record.dmDeviceName, device);
    const DevModeBytes out = ToBytes(record);
    win::DRVSETPRINTERDATA(device, RecordEntry(profile), kRecordType, out.data(), kDevModeBytes);
    return 1;
}

// Returns IDOK, IDCANCEL or -1 and frees the block on each path, so neither the block nor a
// profile pointer into it may be used afterwards.
std::int16_t FinishPropertySheet(SettingsWorkBlock95* block, const char* profile) {
    std::int16_t result = -1;
    if (block->resultValid != 0) {
        // 1
        result = win::IDOK;
        if (block->wMode & DM_PROMPT) {
            // RunPropertySheetPages put wBaseQuality into dmPrintQuality for the pages; an applied
            // record leaves with -4 there instead.
            if (block->applied != 0) {
                block->edited->dmPrintQuality = -4;
            } else {
                // Nothing was applied: edited moves away from the working copy, so edits left on
                // the pages do not reach the output.
                block->starting = block->committed;
                block->edited = &block->starting;
                result = win::IDCANCEL;
            }
        }
        // 2
        if (block->road == 1 && (block->wMode & DM_UPDATE)) {
            block->committed.dmPrintQuality = -4;
            *block->edited = block->committed;
            const DevModeBytes out = ToBytes(block->committed);
            win::DRVSETPRINTERDATA(block->deviceName, RecordEntry(profile), kRecordType, out.data(),
                                   kDevModeBytes);
            // The name field may be full with no terminator; the extra zeroed byte supplies one.
            char device[sizeof block->committed.dmDeviceName + 1] = {};
            std::memcpy(device, block->committed.dmDeviceName, sizeof block->committed.dmDeviceName);
            BroadcastDevModeChange(device);
        }
        // 3
        if ((block->wMode & DM_COPY) && block->output != nullptr) {
            // Written as kDevModeBytes serialized bytes, so the caller's buffer must have room for
            // that many.
            const DevModeBytes out = ToBytes(*block->edited);
            std::memcpy(static_cast<void*>(block->output), out.data(), kDevModeBytes);
        }
    }
    // 4
    if (block->commctrlInstance >= 32) win::FreeLibrary(block->commctrlInstance);
    // The handle was not kept in the block, so it is found again from the address.
    const win::HGLOBAL h = win::GlobalHandle(block);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return result;
}

}  // namespace morvexa
