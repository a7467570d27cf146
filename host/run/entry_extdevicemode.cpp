// MORVEXA.DRV!ExtDeviceMode [DEVICE [PORT [MODE]]]: the driver's settings as
// an application's Print Setup asks for them: the driver's own handle, an
// output record of the size the driver gives for mode 0, no input record, no
// profile (WIN.INI), and by default DM_PROMPT | DM_COPY.
#include <string>
#include <vector>

#include "host/printkit/printkit.h"
#include "host/run/run.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/module.h"

namespace kit::run {
namespace {

using namespace win;

bool call_ext_device_mode(const EntryCall& call, std::string* result, std::string* error) {
    if (call.args.size() > 3) {
        *error = "too many arguments";
        return false;
    }
    std::string device = call.args.size() > 0 ? call.args[0] : printkit::kDeviceName;
    std::string port = call.args.size() > 1 ? call.args[1] : "LPT1:";
    long mode = DM_PROMPT | DM_COPY;
    if (call.args.size() > 2 && !parse_number(call.args[2], 0, 0xFFFF, &mode)) {
        *error = "MODE is a number from 0 to 65535";
        return false;
    }
    auto* entry = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(call.library, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    if (!entry) {
        *error = "the library's ExtDeviceMode is not the driver's entry";
        return false;
    }
    INT16 size = entry(call.owner, call.library, nullptr, device.c_str(), port.c_str(), nullptr, nullptr, 0);
    if (mode == 0 || size <= 0) {
        *result = std::to_string(size) + (mode == 0 ? " (the size of its record)" : "");
        return true;
    }
    std::vector<BYTE> out(static_cast<std::size_t>(size));
    INT16 r = entry(call.owner, call.library, out.data(), device.c_str(), port.c_str(), nullptr, nullptr, static_cast<WORD>(mode));
    *result = std::to_string(r) + (r == 1 ? " (IDOK)" : r == 2 ? " (IDCANCEL)" : r < 0 ? " (failed)" : "");
    return true;
}

EntryCaller reg{"MORVEXA", "ExtDeviceMode", "[DEVICE [PORT [MODE]]]", &call_ext_device_mode};

}  // namespace
}  // namespace kit::run
