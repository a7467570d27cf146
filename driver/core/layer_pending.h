// The platform calls of the driver, as layer::Name.
//
// Most are the layer's own functions (the using-declarations). GDI's objects
// are not in the tree yet and are declared here with the platform's
// signatures. PENDING: when GDI lands they become using-declarations too and
// layer_pending.cpp goes away; until then its definitions answer as a Windows
// without GDI objects would (handles 0), so the driver loads and prints and
// only the settings dialogs' brush and font are missing.
#pragma once

#include <cstdint>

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

// ---- GDI objects (pending) ----
constexpr INT16 LTGRAY_BRUSH = 1;
#pragma pack(push, 1)
struct LOGFONT {
    INT16 lfHeight;
    INT16 lfWidth;
    INT16 lfEscapement;
    INT16 lfOrientation;
    INT16 lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONT) == 50);
HGDIOBJ GetStockObject(INT16 object);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* font);
BOOL16 DeleteObject(HGDIOBJ object);

// The raster capabilities of the screen (GetDeviceCaps(RASTERCAPS) of the
// screen's context): the screen of the kit's Windows has RC_BITMAP64.
WORD GetScreenRasterCaps();

using win::GetEnvironment;
using win::SetEnvironment;

}  // namespace morvexa::layer
