// ZANDRIW's own registry jobs: which parallel ports are ECP ports, where
// Windows keeps the colour profiles, and the fonts and colour profiles the
// copy registers.
#include "install/installer/installer.h"

#include "platform/advapi/icm.h"
#include "platform/advapi/registry.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

namespace {

constexpr char kKitSection[] = "Varnock QS-7100 series";
constexpr char kFontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// A directory path that may become a copy target: absolute, existing.
bool IsUsableDirectory(const std::string& path) {
    if (path.size() < 3 || path.size() > 255 || path[1] != ':' || path[2] != '\\') return false;
    WORD attributes = 0;
    return dos::get_attributes(path.c_str(), &attributes) == 0 && (attributes & FA_DIREC) != 0;
}

}  // namespace

int DetectEcpPorts(HWND) {
    static const char* const keys[] = {"Enum\\Root\\*PNP0401", "Enum\\Root\\*CPQA0E0", "Enum\\BIOS\\*PNP0401",
                                       "Enum\\BIOS\\*CPQA0E0"};
    int ports = 0;
    for (const char* name : keys) {
        HKEY key = 0;
        if (RegOpenKey(HKEY_LOCAL_MACHINE, name, &key) != 0) continue;
        for (DWORD index = 0; index < 8; ++index) {
            char sub_name[128] = {};
            if (RegEnumKey(key, index, sub_name, sizeof sub_name) != 0) break;
            HKEY sub = 0;
            if (RegOpenKey(key, sub_name, &sub) != 0) continue;
            char port[81] = {};
            DWORD size = 80, type = 0;
            if (RegQueryValueEx(sub, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) == 0 &&
                size >= 4 && port[3] >= '1' && port[3] <= '3')
                ports |= 1 << (port[3] - '1');
            RegCloseKey(sub);
        }
        RegCloseKey(key);
    }
    for (int n = 0; n < 3; ++n) {
        char key[8];
        wsprintf(key, "LPT%d", n + 1);
        WriteProfileString(kKitSection, key, (ports & (1 << n)) ? "1" : "0");
    }
    return ports;
}

int ReadIcmPath(std::string& path) {
    path.clear();
    HKEY key = 0;
    if (RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", &key) != 0) return 0;
    char buffer[257] = {};
    DWORD size = 256, type = 0;
    const LONG r = RegQueryValueEx(key, "ICMPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != 0 || type != REG_SZ) return 0;
    // The directory becomes a copy target: only a real, absolute one is taken.
    if (!IsUsableDirectory(buffer)) return 0;
    path = buffer;
    return 1;
}

void WriteIcmPath(const std::string& path) { WriteProfileString(kKitSection, "ICMPath", path.c_str()); }

int FontRegistryLookup(const std::string& value_name) {
    HKEY key = 0;
    const LONG opened = RegOpenKey(HKEY_LOCAL_MACHINE, kFontsKey, &key);
    if (opened == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return 0;
    if (opened != 0) return -1;
    DWORD size = 0;
    const LONG r = RegQueryValueEx(key, value_name.c_str(), nullptr, nullptr, nullptr, &size);
    RegCloseKey(key);
    if (r == 0) return 1;
    return r == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? 0 : -1;
}

std::string FontResourceName(const std::string& truetype_path) {
    const auto slash = truetype_path.find_last_of("\\:");
    std::string name = slash == std::string::npos ? truetype_path : truetype_path.substr(slash + 1);
    if (name.size() < 4) return {};
    name.replace(name.size() - 3, 3, "FOT");
    return I().system_dir + "\\" + name;
}

void RegisterFont(const std::string& path, const std::string& face) {
    if (face.empty()) return;
    const std::string name = face + " (TrueType)";
    if constexpr (kFontResourceFiles) {
        // Windows 3.1 loads TrueType fonts through a font resource file.
        const std::string fot = FontResourceName(path);
        if (fot.empty()) return;
        // A resource file of an earlier installation of the same font stays.
        if (!CreateScalableFontResource(0, fot.c_str(), path.c_str(), nullptr) && !FileExists(fot)) return;
        AddFontResource(fot.c_str());
        WriteProfileString("fonts", name.c_str(), fot.substr(fot.find_last_of('\\') + 1).c_str());
        return;
    }
    AddFontResource(path.c_str());
    // WIN.INI [fonts] is the list the layer's font table loads at start.
    WriteProfileString("fonts", name.c_str(), path.c_str());
    HKEY key = 0;
    if (RegCreateKey(HKEY_LOCAL_MACHINE, kFontsKey, &key) != 0) return;
    RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                  static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

void RegisterProfile(const std::string& path) {
    // Windows 3.1 has no colour-profile registry.
    if (kColourProfiles) UpdateICMRegKey(0, nullptr, path.c_str(), ICM_ADDPROFILE);
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
