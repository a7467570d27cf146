// The font installer's entry as its callers see it: FELDRANO.DLL exports
// InstallSoftFont (ordinal 3) with this type and signature tag, which the
// driver's cartridge dialog and the kit's run command check before calling.
#pragma once

#include "platform/kernel/types.h"

namespace win::contract {

// (parent, module name, port, 1 when Shift and Ctrl are held, the change
// counter, the printer type): the new change counter when fonts changed, 0
// when nothing changed, negative on failure.
using InstallSoftFontProc = INT16 (*)(HWND parent, LPCSTR module_name, LPCSTR port, INT16 shift_ctrl,
                                      INT16 change_counter, INT16 printer_type);
inline constexpr const char kInstallSoftFontSignature[] = "feldrano:INSTALLSOFTFONT";
inline constexpr const char kInstallSoftFontName[] = "InstallSoftFont";
inline constexpr const char kFontInstallerFile[] = "FELDRANO.DLL";

}  // namespace win::contract
