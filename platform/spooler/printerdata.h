// The Windows 95 printer data: named and numbered entries that a printer
// driver keeps per printer (its saved device mode above all), and the
// spooler's registry of the printers themselves.
//
// One store per Windows tree, the file PRINTERS.DAT in the Windows directory,
// so that what the settings stored is what a later print run reads. Printers
// are known by name, case-blind. The Windows 3.1 tree has no such export: the
// calls fail there with ERROR_CALL_NOT_IMPLEMENTED.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/kernel/winerror.h"

namespace win {

// Entry names below 10000h are numbers (as MAKEINTRESOURCE makes them).
inline LPCSTR PrinterDataNumber(std::uint16_t n) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(n)); }
inline bool IsPrinterDataNumber(LPCSTR entry) { return reinterpret_cast<std::uintptr_t>(entry) < 0x10000; }
// The predefined entries: the printer's saved default device mode and its
// model name (read-only, set when the printer is installed).
inline LPCSTR INT_PD_DEFAULT_DEVMODE() { return PrinterDataNumber(1); }
inline LPCSTR INT_PD_PRINTER_MODEL() { return PrinterDataNumber(2); }

// 0 on success. `needed` (when given) always gets the stored size; a buffer
// smaller than that gives ERROR_MORE_DATA and copies nothing; an unknown
// printer or entry ERROR_FILE_NOT_FOUND.
DWORD DRVGETPRINTERDATA(LPCSTR printer, LPCSTR entry, DWORD* type, BYTE* data, DWORD size, DWORD* needed);
// 0 on success; the model entry is read-only (ERROR_ACCESS_DENIED); a store
// that cannot be written gives ERROR_WRITE_FAULT and stays as it was.
DWORD DRVSETPRINTERDATA(LPCSTR printer, LPCSTR entry, DWORD type, const BYTE* data, DWORD size);

}  // namespace win

// The layer's side: installing printers, inspection and failure injection.
namespace win::spool {

// Registers a printer (its model entry = model); an existing one keeps its
// entries. False when the store cannot be written or the tree is 3.1.
bool AddPrinter(const std::string& name, const std::string& model);
bool RemovePrinter(const std::string& name);
// The bytes of an entry (a name or a number), nothing when absent.
std::optional<std::vector<BYTE>> PrinterDataEntry(const std::string& printer, LPCSTR entry);
// The next `count` DRVGETPRINTERDATA (or DRVSETPRINTERDATA) calls return
// `result` without doing anything.
void FailGetPrinterData(DWORD result, int count = 1);
void FailSetPrinterData(DWORD result, int count = 1);
// Calls seen since the last reset, for tests that count stores.
int SetPrinterDataCalls();

}  // namespace win::spool
