// VKDIAG, the diagnostics program: checks LPT1 to LPT3 and the bi-directional
// port driver and writes what it finds into a text report (vkdiag.log in the
// Windows directory), which it then opens in the editor and offers to print.
// It runs as an automatic chain of checks or, with a menu, one at a time.
//
// The pieces below are the ones that read bytes the program does not own
// (port registers, port-driver and printer replies, INI files); the program
// itself is vkdiag.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "platform/kernel/types.h"

namespace vkdiag {

using win::BYTE;
using win::DWORD;
using win::WORD;

constexpr char kClassName[] = "VK_DIABNOSTIC";
constexpr char kSection[] = "Varnock Diagnostics";
constexpr char kVpdName[] = "ZWVARNOCK VPD KELDO Driver";
constexpr std::size_t kReportPathMax = 255;  // characters, without the zero
constexpr std::size_t kDeviceIdBuffer = 256;

// The port's base address from the BIOS data area; 0 when the port does not
// exist (no address, or one at 400h and above).
WORD PortBase(int port);
// The port's lines, each bit the level of its line: status register bits 3
// to 7 (Error, Select, Paper end, Ack, Busy) and control register bits 0 to 3
// (Strobe, Auto feed, Init, Select in) in the high byte.
WORD ReadPortLines(int port);
// "BUSY:L,ACK:H,..." in the report's order.
std::string StatusLineText(WORD lines);

// The port driver's version characters as a pair of words (first character
// most significant), compared as one number.
DWORD VersionValue(const char* four);

// The free memory estimate in units of 64 KB, from the mode flags and DPMI.
WORD FreeRamUnits();
// "Free RAM" and "Free Resource" values: "173 (10.8MB)", "8.0MB".
std::string FreeRamText(WORD units);
std::string FreeResourceText(DWORD bytes);

// Bytes from a printer or the port driver made safe for a line of an INI
// file: control bytes and 7Fh become '.'.
std::string SafeText(const BYTE* bytes, std::size_t count);

// A device-identification reply of `count` bytes. Valid when its big-endian
// length field (which counts itself) equals the count and lies in 2..256.
struct DeviceIdText {
    bool valid = false;
    bool empty = false;
    std::string text;  // the identification, "No Data!" or "illegal Data!\r\n" and the raw bytes
};
DeviceIdText ParseDeviceId(const BYTE* reply, int count);

// The report path as the start dialog takes it: a '.' is appended when none
// stands within the last four characters after the last '\'. False (and the
// path unchanged) when it is empty or would not fit.
bool FixReportPath(std::string& path);

// A [Devices] line with its driver's version appended ("name=DRV,port" ->
// "name=DRV,port,1.0.0.25"); a line naming no driver comes back unchanged.
std::string DevicesLine(const char* line, const char* system_dir);

// The test-print dialog's procedure (PRINSETDLG, PRINDLG): the local ports in
// its list; Print makes the chosen one current. Nothing opens it.
win::BOOL16 PRNSETDLGPROC(win::HWND dlg, win::UINT16 msg, win::UINT16 wp, win::LPARAM lp);

// The file version of a file as "a.b.c.d", or "" when it has none.
std::string FileVersionText(const char* path);

}  // namespace vkdiag
