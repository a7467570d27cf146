// FELDRANO.DLL!InstallSoftFont [MODULE [PORT [SHIFTCTRL [COUNTER [TYPE]]]]]:
// the soft-font installer as the driver's font dialog calls it: module
// "MORVEXA", the port cut at its first '.' and without a trailing ':' (the
// driver's own form of the port), Shift+Ctrl 0, and the change counter and
// printer type the driver takes from the printer's settings on that port.
#include <string>
#include <vector>

#include "fontinst/installer.h"
#include "host/printkit/printkit.h"
#include "host/run/run.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/kernel.h"
#include "platform/module/module.h"
#include "platform/spooler/printerdata.h"

namespace kit::run {
namespace {

using namespace win;

std::string driver_port(std::string port) {
    const auto dot = port.find('.');
    if (dot != std::string::npos) port.resize(dot);
    if (!port.empty() && port.back() == ':') port.pop_back();
    return port;
}

// The change counter and printer type the driver's font dialog passes: the
// counter kept in the printer's settings record, the type from its model
// flags (5 with 20h, 4 with 40h, else 0). Without the driver, or with a
// record it does not give, both are 0.
struct DriverArguments {
    long counter = 0, type = 0;
    bool from_driver = false;
};

constexpr std::size_t kFlags = 158, kCounter = 229;  // PrivateDevMode.wModelFlags, .wFontChangeCount

DriverArguments driver_arguments(const std::string& module, const std::string& port) {
    DriverArguments a;
    const HINSTANCE drv = LoadLibrary((module + ".DRV").c_str());
    if (drv < 32) return a;
    auto* entry = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    const INT16 size = entry ? entry(0, drv, nullptr, printkit::kDeviceName, port.c_str(), nullptr, nullptr, 0) : 0;
    if (size > 0 && static_cast<std::size_t>(size) >= kCounter + 2) {
        std::vector<BYTE> dm(static_cast<std::size_t>(size));
        if (entry(0, drv, dm.data(), printkit::kDeviceName, port.c_str(), nullptr, nullptr, DM_COPY) == IDOK) {
            const unsigned flags = dm[kFlags] | (dm[kFlags + 1] << 8);
            a.counter = static_cast<INT16>(dm[kCounter] | (dm[kCounter + 1] << 8));
            a.type = (flags & 0x20) ? 5 : (flags & 0x40) ? 4 : 0;
            a.from_driver = true;
        }
    }
    FreeLibrary(drv);
    return a;
}

// What the driver's font dialog does with a result above 0, and its OK
// then: the printer's settings keep the result as their change counter (the
// key the driver reads it from), so the driver builds its font list anew
// instead of printing from its summary of the fonts as they were.
void keep_change_counter(const std::string& module, const std::string& port, INT16 counter) {
    const std::string section = module + "," + port;
    WriteProfileString(section.c_str(), "FontChangeCount", std::to_string(counter).c_str());
    // Windows 95 keeps the printer's record in its printer data as well.
    DWORD type = 0, needed = 0;
    std::vector<BYTE> record(1024);
    if (DRVGETPRINTERDATA(printkit::kDeviceName, INT_PD_DEFAULT_DEVMODE(), &type, record.data(),
                          static_cast<DWORD>(record.size()), &needed) != 0 ||
        needed < kCounter + 2 || needed > record.size())
        return;
    record[kCounter] = static_cast<BYTE>(counter & 0xFF);
    record[kCounter + 1] = static_cast<BYTE>((counter >> 8) & 0xFF);
    DRVSETPRINTERDATA(printkit::kDeviceName, INT_PD_DEFAULT_DEVMODE(), type, record.data(), needed);
}

bool call_install_soft_font(const EntryCall& call, std::string* result, std::string* error) {
    if (call.args.size() > 5) {
        *error = "too many arguments";
        return false;
    }
    const std::string module = call.args.size() > 0 ? call.args[0] : "MORVEXA";
    const std::string given_port = call.args.size() > 1 ? call.args[1] : "LPT1:";
    const std::string port = driver_port(given_port);
    long numbers[3] = {0, 0, 0};
    DriverArguments d;
    if (call.args.size() < 5) {
        d = driver_arguments(module, port + ":");
        numbers[1] = d.counter;
        numbers[2] = d.type;
    }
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
    // A counter given on the command line stands for a caller of its own,
    // which keeps the result itself.
    if (r > 0 && d.from_driver) keep_change_counter(module, port, r);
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
