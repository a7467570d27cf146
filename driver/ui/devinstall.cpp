// DEVINSTALL: the Control Panel connects a printer to a port, moves it to
// another port or removes it; the printer's settings section follows it.
#include "driver/core/drvfile.h"
#include "driver/core/modelrow.h"
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/core/uihooks.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

constexpr win::UINT kKeyModelIndex = 1006;
constexpr win::UINT16 kWarnSoftFonts = 522;
constexpr win::UINT16 kCaption = 1154;

// The environment record under <device>,<port> is dropped so that the next
// call rebuilds it from the section.
void ClearEnvironment(const char* device, const char* port) {
    BYTE probe[kDevModeBytes];
    if (GetDeviceEnvironment(device, probe, sizeof probe, port) > 0) SetDeviceEnvironment(device, probe, 0, port);
}

}  // namespace

void CopyDriverSettingsSection(const char* source, const char* destination) {
    const SettingsSources src = LoadSettingsSources();
    for (win::UINT id = kFirstSettingsKey; id <= kLastSettingsKey; ++id) {
        // The font change count and the cartridges belong to the port, not to the printer.
        if (id == kKeyFontChangeCount || (id >= 1040 && id <= 1047)) continue;
        const char* key = src.KeyName(id);
        if (key[0] == '\0') continue;
        char value[kSettingsKeyNameSize] = {};
        win::GetProfileString(source, key, "", value, sizeof value);
        if (value[0] != '\0') win::WriteProfileString(destination, key, value);
    }
}

void WarnSoftFontsOnPortChange(win::HWND hWnd, const char* oldPort) {
    char own[kDevicePortKeySize];
    MakeDevicePortKey(kDriverModuleName, oldPort, own, sizeof own);
    if (win::GetProfileInt(own, "SoftFonts", 0) > 0)
        win::MessageBox(hWnd, LoadUiString(kWarnSoftFonts, 0), LoadUiString(kCaption, 1), win::MB_ICONWARNING);
}

std::int16_t DEVINSTALL(win::HWND hWnd, const char* lpszDevice, const char* lpszOldPort,
                        const char* lpszNewPort) {
    if (lpszOldPort == nullptr && lpszNewPort == nullptr) return -1;
    const char* device = lpszDevice != nullptr ? lpszDevice : "";

    if (lpszOldPort == nullptr) {
        // Installed on a port: the settings the installer left for the model
        // on that port become the printer's, unless it has its own already.
        char own[kDevicePortKeySize];
        MakeDevicePortKey(kDriverModuleName, lpszNewPort, own, sizeof own);
        const SettingsSources src = LoadSettingsSources();
        const std::int16_t index = win::GetProfileInt(own, src.KeyName(kKeyModelIndex), std::int16_t{-1});
        ModelRow row{};
        if (index == -1 || !ReadModelRow(index, row) || !SameModelName(row.szModelName, device)) return 1;
        if (gModule.startup.gIsWindows95 != 0) return 1;
        char section[kDevicePortKeySize];
        MakeDevicePortKey(device, lpszNewPort, section, sizeof section);
        char keys[4] = {};
        if (win::GetProfileString(section, nullptr, "", keys, sizeof keys) > 0) return 1;
        ClearEnvironment(device, lpszNewPort);
        CopyDriverSettingsSection(own, section);
        return 1;
    }

    char oldSection[kDevicePortKeySize];
    MakeDevicePortKey(device, lpszOldPort, oldSection, sizeof oldSection);
    if (lpszNewPort == nullptr) {
        win::WriteProfileString(oldSection, nullptr, nullptr);
        return 1;
    }
    if (win::lstrcmpi(lpszOldPort, lpszNewPort) != 0) {
        if (gModule.startup.gIsWindows95 == 0) {
            char newSection[kDevicePortKeySize];
            MakeDevicePortKey(device, lpszNewPort, newSection, sizeof newSection);
            ClearEnvironment(device, lpszNewPort);
            CopyDriverSettingsSection(oldSection, newSection);
            win::WriteProfileString(oldSection, nullptr, nullptr);
        }
        WarnSoftFontsOnPortChange(hWnd, lpszOldPort);
    }
    return 1;
}

}  // namespace morvexa
