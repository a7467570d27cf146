// STAND-INS for the steps that come with the INI editing, the spooler and
// registry work, the Program Manager groups and the uninstall. Each does the
// least its caller relies on and is replaced, under the same name, when its
// step lands.
#include "install/installer/installer.h"

#include "platform/kernel/profile.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

// STAND-IN: no port is counted as ECP.
int DetectEcpPorts(HWND) { return 0; }
// STAND-IN: no colour profile directory is known (the system directory takes the profiles).
int ReadIcmPath(std::string& path) {
    path.clear();
    return 0;
}
// STAND-IN: nothing to write while no directory is known.
void WriteIcmPath(const std::string&) {}
// STAND-IN: no driver is registered with the spooler yet.
int IsPrinterDriverRegistered(const std::string&) { return 0; }
// STAND-IN: the default (empty) printer name is kept.
int AskPrinterName(HWND) { return 1; }
// STAND-IN: the printer counts as created.
int CreatePrinter(HWND) { return 1; }
// STAND-IN: the port driver is left as it is.
int ReplaceLptDriver(HWND) { return 1; }
// STAND-IN: no other driver's lines are touched.
int RemoveConflictingIniEntries(HWND) { return 1; }
// STAND-IN: SYSTEM.INI is not edited.
int AddSystemIniDevice(HWND, const std::string&) { return 1; }
// STAND-IN: no backup is made; the empty name is recorded.
std::string MakeNumberedBackup(const std::string&) { return {}; }
// STAND-IN: no groups are made; the step counts as done.
int CreateProgmanGroups(HWND) { return 1; }
// STAND-IN: nothing is removed.
int UninstallDriver(HWND) {
    I().state = kNotRemoved;
    return 0;
}
// STAND-IN: the multiple-choice model list ends as cancelled.
BOOL16 SelectDriver2(HWND, UINT16, UINT16, LPARAM) { return FALSE; }
// STAND-IN: the fonts key of the registry holds nothing.
int FontRegistryLookup(const std::string&) { return 0; }
// STAND-IN: the font is recorded in WIN.INI [fonts], the layer's font list.
void RegisterFont(const std::string& path, const std::string& face) {
    if (!face.empty()) WriteProfileString("fonts", (face + " (TrueType)").c_str(), path.c_str());
}
// STAND-IN: the profile is left in its directory unregistered.
void RegisterProfile(const std::string&) {}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
