// The platform calls of the driver, as layer::Name.
//
// The layer's own functions, named as the driver's code calls them.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/system.h"
#include "platform/kernel/types.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"
#include "platform/ver/ver.h"

namespace morvexa::layer {

using namespace win;

// ---- KERNEL, VER, USER, the spooler, the environment ----
using win::GlobalAddAtom;
using win::GlobalFindAtom;
using win::GetFileVersionInfo;
using win::GetFileVersionInfoSize;
using win::VerQueryValue;
using win::FreeLibrary;
using win::GetModuleFileName;
using win::LoadLibrary;
using win::LoadString;

using win::COLOR_MENU;
using win::COLORREF;
using win::DefWindowProc;
using win::GetClassInfo;
using win::GetSysColor;
using win::RegisterClass;
using win::UnregisterClass;
using win::WNDCLASS;
using win::WNDPROC;
using win::WriteSpool;

// ---- GDI ----
using win::CreateFontIndirect;
using win::CreateSolidBrush;
using win::DeleteObject;
using win::GetStockObject;
using win::LOGFONT;
using win::LTGRAY_BRUSH;

// The raster capabilities of the screen (GetDeviceCaps(RASTERCAPS) of the
// screen's context): whether the screen keeps bitmaps over 64 KB.
WORD GetScreenRasterCaps();

using win::GetEnvironment;
using win::SetEnvironment;

}  // namespace morvexa::layer
