// Loading and unloading MORVEXA: the module entry, start-up and WEP.
//
// Start-up decides once whether Windows 95 runs (by GDI.EXE's file version,
// remembered in the global atom "VKWINVER_95" or "VKWINVER_31", which the
// calibration program reads too), reads the tuning keys, the registered user
// name for the print log, loads the language library MORVEXLX.DLL and the
// bitmap library morvexpx.dll, makes the shared GDI objects of the settings
// dialogs, registers the control classes and loads the administrator lock.
// Everything it sets lives in gModule.startup (modstate.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr const char kAtomWin31[] = "VKWINVER_31";
inline constexpr const char kAtomWin95[] = "VKWINVER_95";
inline constexpr const char kLanguageLibraryName[] = "MORVEXLX.DLL";
inline constexpr const char kBitmapLibraryName[] = "morvexpx.dll";
constexpr win::UINT16 IDS_USERNAME = 514;   // in USER.EXE
constexpr win::UINT16 IDS_LANGUAGE = 22103;  // in the language library

// The loader's entry: sets up the local heap of the given size, takes the
// instance and runs LibMain; always reports success.
win::INT16 MorvexaEntry(win::HINSTANCE instance, win::WORD dataSegment, win::WORD heapSize, win::LPSTR cmdLine);

// The start-up steps, in their order.
void LibMain();

// The library's exit (export 23): frees the colour table block, the two
// libraries when loaded, the driver's own GDI objects, the control classes and
// the subclassing; returns 1.
win::INT16 WEP(win::INT16 exitCode);

// <system directory>\<file>; false when the directory cannot be had or the
// path would not fit.
bool SystemFilePath(const char* file, char* path, std::size_t size);

// The high 32 bits of a file's version (major in the high word, minor in the
// low word), or 0 when the file has no version information, no memory block
// can be had, or the fixed block is not 52 bytes long.
win::DWORD GetFileVersionMS(const char* path);

}  // namespace morvexa
