// FELDRANO.DLL!InstallSoftFont [MODULE [PORT [SHIFTCTRL [COUNTER [TYPE]]]]]:
// the soft-font installer as the driver's font dialog calls it: module
// "MORVEXA", the port cut at its first '.' and without a trailing ':' (the
// driver's own form of the port), Shift+Ctrl 0, counter 0, printer type 0.
#include <string>

#include "fontinst/installer.h"
#include "host/run/run.h"
#include "platform/module/module.h"

namespace kit::run {
namespace {

using namespace win;

std::string driver_port(std::string port) {
    const auto dot = port.find('.');
    if (dot != std::string::npos) port.resize(dot);
    if (!port.empty() && port.back() == ':') port.pop_back();
    return port;
}

bool call_install_soft_font(const EntryCall& call, std::string* result, std::string* error) {
    if (call.args.size() > 5) {
        *error = "too many arguments";
        return false;
    }
    const std::string module = call.args.size() > 0 ? call.args[0] : "MORVEXA";
    const std::string port = driver_port(call.args.size() > 1 ? call.args[1] : "LPT1:");
    long numbers[3] = {0, 0, 0};
    const char* what[3] = {"SHIFTCTRL is 0 or 1", "COUNTER is a number from -32768 to 32767",
                           "TYPE is a number from 0 to 65535"};
    const long lo[3] = {0, -32768, 0}, hi[3] = {1, 32767, 0xFFFF};
    for (std::size_t i = 0; i < 3; ++i) {
        if (call.args.size() > i + 2 && !parse_number(call.args[i + 2], lo[i], hi[i], &numbers[i])) {
            *error = what[i];
            return false;
        }
    }
    auto* entry = module::get_proc<std::remove_pointer_t<feldrano::InstallSoftFontProc>>(
        call.library, "INSTALLSOFTFONT", feldrano::kInstallSoftFontSignature);
    if (!entry) {
        *error = "the library's InstallSoftFont is not the installer's entry";
        return false;
    }
    const INT16 r = entry(call.owner, module.c_str(), port.c_str(), static_cast<INT16>(numbers[0]),
                          static_cast<INT16>(numbers[1]), static_cast<INT16>(numbers[2]));
    *result = std::to_string(r) + (r == 0    ? " (nothing changed)"
                                   : r == -1 ? " (lzexpand.dll cannot be loaded)"
                                   : r == -2 ? " (an entry of lzexpand.dll is missing)"
                                             : " (the new change counter)");
    return true;
}

EntryCaller reg{"FELDRANO", "InstallSoftFont", "[MODULE [PORT [SHIFTCTRL [COUNTER [TYPE]]]]]",
                &call_install_soft_font};

}  // namespace
}  // namespace kit::run
