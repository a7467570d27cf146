// The driver's settings entry points: EXTDEVICEMODE, DEVICEMODE,
// DEVICECAPABILITIES and DEVINSTALL, as applications, GDI, the spooler and
// the Control Panel call them (and ENABLE, which takes its settings through
// EXTDEVICEMODE).
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr win::WORD DM_UPDATE = 1;
constexpr win::WORD DM_COPY = 2;
constexpr win::WORD DM_PROMPT = 4;
constexpr win::WORD DM_MODIFY = 8;

// wMode 0: 407. Otherwise IDOK (1) or IDCANCEL (2); -1 while another
// updating or prompting call runs; -5 when the work block cannot be had.
std::int16_t EXTDEVICEMODE(win::HWND hWnd, win::HINSTANCE hDriver, PrivateDevMode* lpdmOutput,
                           const char* lpszDevice, const char* lpszPort, const PrivateDevMode* lpdmInput,
                           const char* lpszProfile, win::WORD wMode);

// The settings dialog, stored and written on OK: 1 on OK, else 0.
std::int16_t DEVICEMODE(win::HWND hWnd, win::HINSTANCE hDriver, const char* lpszDevice, const char* lpszPort);

// The answer for nIndex (-1 for an index the driver does not support).
// lpDevMode is taken only when it is a whole record of this driver (either
// form); it is never written.
win::DWORD DEVICECAPABILITIES(const char* lpszDevice, const char* lpszPort, win::WORD nIndex, char* lpOutput,
                              const void* lpDevMode);

// The settings on a caller's record (road 0 of the sheet on Windows 95, the
// frame on Windows 3.1): IDOK with the edited record in lpdmOut, IDCANCEL, or
// -1 for a null record, a dmSpecVersion below 0300h, or (3.1) while another
// settings call is open. lpdmIn is read no further than its own sizes.
win::LONG ADVANCEDSETUPDIALOG(win::HWND hWnd, win::HINSTANCE hDriver, const void* lpdmIn, void* lpdmOut);

// The four pages handed to addPage for the caller's own sheet: 1, or -1 when
// they cannot be made. What the user confirms is stored in the printer data
// when the sheet releases the first page.
std::int16_t EXTDEVICEMODEPROPSHEET(win::HWND hWnd, win::HINSTANCE hDriver, const char* lpszDevice,
                                    const char* lpszPort, win::DWORD reserved, win::AddPropSheetPageProc addPage,
                                    win::LPARAM lParam);

// -1 when both ports are null, else 1.
std::int16_t DEVINSTALL(win::HWND hWnd, const char* lpszDevice, const char* lpszOldPort,
                        const char* lpszNewPort);

}  // namespace morvexa
