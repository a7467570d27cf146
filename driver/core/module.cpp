// MORVEXA's entry in the layer's code registry: module files whose code link
// is "MORVEXA" (the driver, MORVEXA.DRV) bind to this code. The loader runs
// MorvexaEntry at load, WEP at the last FreeLibrary and then the reset, so a
// reload starts from a zeroed module state.
#include <type_traits>

#include "driver/core/control.h"
#include "driver/core/enable.h"
#include "driver/core/modstate.h"
#include "driver/core/standins.h"
#include "driver/core/startup.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/registry.h"

namespace morvexa {
namespace {

// Applications and GDI take the printer's settings through EXTDEVICEMODE. Until
// the settings dialogs exist it serves the roads without a dialog: the size
// query, DM_COPY and DM_MODIFY; a call that asks for the dialog is refused.
std::int16_t ExportedExtDeviceMode(win::HWND hWnd, win::HINSTANCE hDriver, void* out, win::LPCSTR device,
                                   win::LPCSTR port, void* in, win::LPCSTR profile, win::WORD wMode) {
    if (wMode & win::DM_PROMPT) return -1;
    return EXTDEVICEMODE(hWnd, hDriver, static_cast<PrivateDevMode*>(out), device, port,
                         static_cast<const PrivateDevMode*>(in), profile, wMode);
}
static_assert(std::is_same_v<decltype(&ExportedExtDeviceMode), win::ExtDeviceModeProc>);

// The printer-driver interface at the ordinals GDI knows drivers by; GDI
// looks them up by name and checks the signature tag.
const win::module::Export kExports[] = {
    {3, "CONTROL", win::module::proc(&CONTROL), win::driver_sig::CONTROL},
    {4, "DISABLE", win::module::proc(&DISABLE), win::driver_sig::DISABLE},
    {5, "ENABLE", win::module::proc(&ENABLE), win::driver_sig::ENABLE},
    {23, "WEP", win::module::proc(&WEP), "WEP"},
    {90, "EXTDEVICEMODE", win::module::proc(&ExportedExtDeviceMode), win::driver_sig::EXTDEVICEMODE},
};
static_assert(std::is_same_v<decltype(&ENABLE), win::EnableProc>);
static_assert(std::is_same_v<decltype(&DISABLE), win::DisableProc>);
static_assert(std::is_same_v<decltype(&CONTROL), win::ControlProc>);

const win::module::CodeDescriptor kCode{
    .link = "MORVEXA",
    .kind = win::module::CodeKind::Library,
    .lib_main = &MorvexaEntry,
    .wep = &WEP,
    .exports = kExports,
    .reset = &ResetModuleState,
    .heap_size = 0x1000,
};

const win::module::CodeRegistration kRegistration(kCode);

}  // namespace
}  // namespace morvexa
