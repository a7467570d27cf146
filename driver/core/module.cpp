// MORVEXA's entry in the layer's code registry: module files whose code link
// is "MORVEXA" (the driver, MORVEXA.DRV) bind to this code. The loader runs
// MorvexaEntry at load, WEP at the last FreeLibrary and then the reset, so a
// reload starts from a zeroed module state.
#include <type_traits>

#include "driver/core/control.h"
#include "driver/core/enable.h"
#include "driver/core/modstate.h"
#include "driver/core/paper.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/toolkit.h"
#include "driver/core/startup.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/cmm.h"
#include "driver/graphics/dib.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/physobj.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/registry.h"

namespace morvexa {
namespace {

// The settings entry points take the caller's records as GDI hands them.
std::int16_t ExportedExtDeviceMode(win::HWND hWnd, win::HINSTANCE hDriver, void* out, win::LPCSTR device,
                                   win::LPCSTR port, void* in, win::LPCSTR profile, win::WORD wMode) {
    // The registered type has void* for both records while EXTDEVICEMODE takes PrivateDevMode
    // pointers, so this wrapper bridges the two. The casts check nothing: a non-null pointer must
    // really lead to a PrivateDevMode record. A null pointer stays null through the cast, so
    // EXTDEVICEMODE sees exactly which records the caller left out.
    return EXTDEVICEMODE(hWnd, hDriver, static_cast<PrivateDevMode*>(out), device, port,
                         static_cast<const PrivateDevMode*>(in), profile, wMode);
}
// Rows of kExports all have one element type, so the table itself does not show a procedure's
// parameters. Comparing the exact pointer type here stops the build when a parameter or the return
// type drifts from what GDI calls.
static_assert(std::is_same_v<decltype(&ExportedExtDeviceMode), win::ExtDeviceModeProc>);

// No cast is needed in this wrapper: devmode is handed on as the untyped pointer it came in as,
// and index, out and the result pass through unchanged.
win::DWORD ExportedDeviceCapabilities(win::LPCSTR device, win::LPCSTR port, win::WORD index, win::LPSTR out,
                                      const void* devmode) {
    return DEVICECAPABILITIES(device, port, index, out, devmode);
}
// The check is on the wrapper and not on DEVICECAPABILITIES, because the wrapper's address is what
// ordinal 91 hands out.
static_assert(std::is_same_v<decltype(&ExportedDeviceCapabilities), win::DeviceCapabilitiesProc>);
// DEVICEMODE and DEVINSTALL go into the table without a wrapper, so their own declarations must
// match the GDI types exactly.
static_assert(std::is_same_v<decltype(&DEVICEMODE), win::DeviceModeProc>);
static_assert(std::is_same_v<decltype(&DEVINSTALL), win::DevInstallProc>);

// The printer-driver interface at the ordinals GDI knows drivers by; GDI
// looks them up by name and checks the signature tag.
const win::module::Export kExports[] = {
    {1, "BITBLT", win::module::proc(&BITBLT), win::driver_sig::BITBLT},
    {2, "COLORINFO", win::module::proc(&COLORINFO), win::driver_sig::COLORINFO},
    {3, "CONTROL", win::module::proc(&CONTROL), win::driver_sig::CONTROL},
    {4, "DISABLE", win::module::proc(&DISABLE), win::driver_sig::DISABLE},
    {5, "ENABLE", win::module::proc(&ENABLE), win::driver_sig::ENABLE},
    {6, "ENUMDFONTS", win::module::proc(&ENUMDFONTS), win::driver_sig::ENUMDFONTS},
    {7, "ENUMOBJ", win::module::proc(&ENUMOBJ), win::driver_sig::ENUMOBJ},
    {8, "OUTPUT", win::module::proc(&OUTPUT), win::driver_sig::OUTPUT},
    {9, "PIXEL", win::module::proc(&PIXEL), win::driver_sig::PIXEL},
    {10, "REALIZEOBJECT", win::module::proc(&REALIZEOBJECT), win::driver_sig::REALIZEOBJECT},
    {11, "STRBLT", win::module::proc(&STRBLT), win::driver_sig::STRBLT},
    {15, "GETCHARWIDTH", win::module::proc(&GETCHARWIDTH), win::driver_sig::GETCHARWIDTH},
    {12, "SCANLR", win::module::proc(&SCANLR), win::driver_sig::SCANLR},
    {14, "EXTTEXTOUT", win::module::proc(&EXTTEXTOUT), win::driver_sig::EXTTEXTOUT},
    {16, "DEVICEBITMAP", win::module::proc(&DEVICEBITMAP), morvexa::sig::DEVICEBITMAP},
    {17, "FASTBORDER", win::module::proc(&FASTBORDER), morvexa::sig::FASTBORDER},
    {18, "SETATTRIBUTE", win::module::proc(&SETATTRIBUTE), morvexa::sig::SETATTRIBUTE},
    {19, "DEVICEBITMAPBITS", win::module::proc(&DEVICEBITMAPBITS), win::driver_sig::DEVICEBITMAPBITS},
    {21, "SETDIBITSTODEVICE", win::module::proc(&SETDIBITSTODEVICE), win::driver_sig::SETDIBITSTODEVICE},
    {23, "WEP", win::module::proc(&WEP), "WEP"},
    {27, "DRVSTRETCHDIBITS", win::module::proc(&DRVSTRETCHDIBITS), win::driver_sig::DRVSTRETCHDIBITS},
    {90, "EXTDEVICEMODE", win::module::proc(&ExportedExtDeviceMode), win::driver_sig::EXTDEVICEMODE},
    {91, "DEVICECAPABILITIES", win::module::proc(&ExportedDeviceCapabilities), win::driver_sig::DEVICECAPABILITIES},
    {13, "DEVICEMODE", win::module::proc(&DEVICEMODE), win::driver_sig::DEVICEMODE},
    {92, "DEVINSTALL", win::module::proc(&DEVINSTALL), win::driver_sig::DEVINSTALL},
    {93, "ADVANCEDSETUPDIALOG", win::module::proc(&ADVANCEDSETUPDIALOG), win::driver_sig::ADVANCEDSETUPDIALOG},
    {95, "EXTDEVICEMODEPROPSHEET", win::module::proc(&EXTDEVICEMODEPROPSHEET),
     win::driver_sig::EXTDEVICEMODEPROPSHEET},
    // Dialog procedures the driver offers its companions (none of the
    // system's programs calls them).
    {110, "VPDDLGFN", win::module::proc(&VPDDLGFN), morvexa::sig::DIALOG_PROCEDURE},
    {111, "ABOUTDLGFN", win::module::proc(&ABOUTDLGFN), morvexa::sig::DIALOG_PROCEDURE},
    {112, "DEFAULTSETFN", win::module::proc(&DEFAULTSETFN), morvexa::sig::DIALOG_PROCEDURE},
    // The colour-matching module entries.
    {401, "CMGETINFO", win::module::proc(&CMGETINFO), cmm_sig::kOne},
    {402, "CMCREATETRANSFORM", win::module::proc(&CMCREATETRANSFORM), cmm_sig::kThree},
    {403, "CMDELETETRANSFORM", win::module::proc(&CMDELETETRANSFORM), cmm_sig::kOne},
    {404, "CMTRANSLATERGB", win::module::proc(&CMTRANSLATERGB), cmm_sig::kFour},
    {405, "CMTRANSLATERGBS", win::module::proc(&CMTRANSLATERGBS), cmm_sig::kEight},
    {406, "CMCHECKCOLORSINGAMUT", win::module::proc(&CMCHECKCOLORSINGAMUT), cmm_sig::kFour},
};
// These checks cover entries whose own address is exported. They compare types and not names: an
// edit to the declaration of ENABLE, even one that still compiles at its C++ callers, stops the
// build here instead of passing wrong arguments at run time.
static_assert(std::is_same_v<decltype(&ENABLE), win::EnableProc>);
static_assert(std::is_same_v<decltype(&ADVANCEDSETUPDIALOG), win::AdvancedSetupDialogProc>);
static_assert(std::is_same_v<decltype(&EXTDEVICEMODEPROPSHEET), win::ExtDeviceModePropSheetProc>);
static_assert(std::is_same_v<decltype(&DISABLE), win::DisableProc>);
static_assert(std::is_same_v<decltype(&CONTROL), win::ControlProc>);
static_assert(std::is_same_v<decltype(&ENUMDFONTS), win::EnumDFontsProc>);
static_assert(std::is_same_v<decltype(&GETCHARWIDTH), win::GetCharWidthProc>);
static_assert(std::is_same_v<decltype(&SETDIBITSTODEVICE), win::SetDIBitsToDeviceProc>);
// The exported name has a DRV prefix that the procedure type lacks; the pairing rests on the
// signature alone.
static_assert(std::is_same_v<decltype(&DRVSTRETCHDIBITS), win::StretchDIBitsProc>);
static_assert(std::is_same_v<decltype(&DEVICEBITMAPBITS), win::DeviceBitmapBitsProc>);
static_assert(std::is_same_v<decltype(&STRBLT), win::StrBltProc>);
static_assert(std::is_same_v<decltype(&EXTTEXTOUT), win::ExtTextOutProc>);

// The descriptor refers to kExports, which has static storage and so stays valid for the whole
// run. WEP is given twice, here for the loader and in the table as ordinal 23, and both must name
// the same function. Designated initializers must keep the order in which CodeDescriptor declares
// its members. The heap size 0x1000 is 4096.
const win::module::CodeDescriptor kCode{
    .link = "MORVEXA",
    .kind = win::module::CodeKind::Library,
    .lib_main = &MorvexaEntry,
    .wep = &WEP,
    .exports = kExports,
    .reset = &ResetModuleState,
    .heap_size = 0x1000,
};

// Registration happens as a side effect of constructing this object during static initialization;
// no other code here names it, yet removing it would leave the descriptor unregistered. It must
// stay below kCode, since objects in one source file are initialized in order of definition. If
// the driver is linked from a static library, the linker may drop an object file that nothing
// refers to, and the registration with it.
const win::module::CodeRegistration kRegistration(kCode);

}  // namespace
}  // namespace morvexa
