// The Windows 95 spooler's configuration side for the 32-bit face: print
// processors, monitors, printer drivers and printers (the print-job side is
// platform/spooler). Its state lives in the registry, under
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print, so it lasts as
// long as the tree's registry. Adding a printer writes its WIN.INI lines
// ([devices], [PrinterPorts] and, for the default printer, [windows] device=)
// as Windows 95 does, so 16-bit programs find it, and makes it known to the
// printer-data store; deleting it removes both again.
//
// Records are the native structs with pointer members; enumerations pack them
// at the start of the caller's block and their strings after them from the
// block's end backwards, the pointers pointing into the block. A block that
// is too small gives FALSE, ERROR_INSUFFICIENT_BUFFER, the size needed and
// no records. Failing calls leave their code for GetLastError.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/kernel/lasterror.h"
#include "platform/kernel/types.h"
#include "platform/kernel/winerror.h"

namespace win {

constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_UNKNOWN_PRINTPROCESSOR = 1798;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED = 3005;
constexpr DWORD ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;

constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;

struct PRINTER_INFO_1 {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_2 {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    void* pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_5 {
    LPSTR pPrinterName;
    LPSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct DRIVER_INFO_1 {
    LPSTR pName;
};
struct DRIVER_INFO_3 {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles;  // names, each ended by NUL, the list by an empty one
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
};
struct MONITOR_INFO_2 {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
};
struct PRINTER_DEFAULTS {
    LPSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};
// The native layouts (pointer members at their natural alignment).
static_assert(offsetof(PRINTER_INFO_2, pDevMode) == 7 * sizeof(void*));
static_assert(offsetof(PRINTER_INFO_2, Attributes) == 13 * sizeof(void*));
static_assert(offsetof(PRINTER_INFO_5, Attributes) == 2 * sizeof(void*));
static_assert(offsetof(DRIVER_INFO_3, pName) == sizeof(void*));
static_assert(sizeof(DRIVER_INFO_3) == 10 * sizeof(void*));
static_assert(sizeof(MONITOR_INFO_2) == 3 * sizeof(void*));

// A printer handle of OpenPrinter/AddPrinter (a value of the layer's table).
// The calls answer TRUE (1) or FALSE (0) in the 32-bit face's BOOL width.
using HPRINTER = HANDLE;

// `server` is NULL (the local machine) in every call; `environment` NULL or
// "Windows 4.0" (others: ERROR_INVALID_ENVIRONMENT).
INT32 AddPrintProcessor(LPCSTR server, LPCSTR environment, LPCSTR path_name, LPCSTR processor_name);
INT32 AddMonitor(LPCSTR server, DWORD level, const BYTE* info);            // level 2
INT32 AddPrinterDriver(LPCSTR server, DWORD level, const BYTE* info);      // level 3
HPRINTER AddPrinter(LPCSTR server, DWORD level, const BYTE* info);          // level 2; 0 on failure
INT32 EnumPrinters(DWORD flags, LPCSTR name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned);
INT32 EnumPrinterDrivers(LPCSTR server, LPCSTR environment, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                          DWORD* returned);
INT32 OpenPrinter(LPCSTR name, HPRINTER* printer, const PRINTER_DEFAULTS* defaults);
INT32 GetPrinterDriver(HPRINTER printer, LPCSTR environment, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
INT32 DeletePrinter(HPRINTER printer);
INT32 DeletePrinterDriver(LPCSTR server, LPCSTR environment, LPCSTR driver_name);
INT32 DeleteMonitor(LPCSTR server, LPCSTR environment, LPCSTR monitor_name);
INT32 ClosePrinter(HPRINTER printer);

}  // namespace win

// The layer's side: the log of every call with its fields, and failures.
namespace win::winspool {

// One line per call: "Name(level) field=value ... -> result".
const std::vector<std::string>& call_log();
void clear_call_log();
// The next call of that name fails with `error` without doing anything.
void fail_next(const std::string& call, DWORD error);

}  // namespace win::winspool
