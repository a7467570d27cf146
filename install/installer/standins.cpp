// STAND-INS for the steps that come with the INI editing, the spooler and
// registry work, the Program Manager groups and the uninstall. Each does the
// least its caller relies on and is replaced, under the same name, when its
// step lands.
#include "install/installer/installer.h"

#include "platform/kernel/profile.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

// STAND-IN: nothing is removed.
int UninstallDriver(HWND) {
    I().state = kNotRemoved;
    return 0;
}
// STAND-IN: the multiple-choice model list ends as cancelled.
BOOL16 SelectDriver2(HWND, UINT16, UINT16, LPARAM) { return FALSE; }
// STAND-IN: the profile is left in its directory unregistered.
void RegisterProfile(const std::string&) {}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
