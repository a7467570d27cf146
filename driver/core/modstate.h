// The module-wide state of MORVEXA.
//
// The driver's data segment is one for every device context of every
// application, so everything that is not per context lives in this one struct,
// with one sub-struct per owner. Nothing of the driver keeps state anywhere
// else (no static locals, no file-scope caches): unloading the module and
// loading it again starts from a zeroed struct and runs start-up again, and
// tests get the same fresh start from ResetModuleState.
//
// Owners add their sub-struct here as they are built (ENABLE's colour state and
// shared selector, the escapes, job intervals, escape-sequence overlays, status
// link, colour table, font summary slot, settings, administrator lock, custom
// controls).
#pragma once

#include <cstdint>

#include "driver/core/colorstate.h"
#include "driver/core/escseq_state.h"
#include "driver/core/jit_state.h"
#include "driver/core/layer.h"
#include "driver/core/statuslink_state.h"
#include "driver/core/tuning.h"
#include "platform/kernel/types.h"

namespace morvexa {

// Start-up: instance, Windows version, tuning keys, user name, libraries and
// the shared GDI objects of the settings dialogs.
struct StartupState {
    win::HINSTANCE gInstance;
    std::int16_t gIsWindows95;  // 1 on Windows 95, 0 on Windows 3.1
    TuningVars tuning;
    char gUserName[32];  // at most 31 characters, control bytes blanked; "" when unknown
    win::HINSTANCE gLanguageLibrary;  // MORVEXLX.DLL as loading returned it (< 32: absent)
    win::HINSTANCE gBitmapLibrary;    // morvexpx.dll as loading returned it (< 32: absent)
    std::int16_t gLanguageDigit;      // first character of string 22103 minus '0'; 0 when missing
    win::HBRUSH gGreyBrush;           // stock light-grey brush (never deleted)
    win::HBRUSH gMenuBrush;           // solid brush of the menu colour
    win::HFONT gDialogFont;           // 8-high "MS Sans Serif"
};

// Custom controls and dialog toolkit: the string slots of LoadUiString and the
// control classes registered at start-up.
constexpr int kUiSlotCount = 3;
constexpr int kUiSlotSize = 224;
struct ControlsState {
    char uiSlots[kUiSlotCount][kUiSlotSize];
    win::ATOM frameClass;
    win::ATOM microScrollClass;
    win::BOOL16 bitmapClassRegistered;
    // The class procedures of the subclassing table (kSubclassedClasses).
    layer::WNDPROC classProcs[6];
    win::BOOL16 subclassingReady;
};

// Administrator lock: the module-wide flags byte and whether the record was
// loaded (bit 7 lock active, bit 6 authorised, bit 0 one copy, bit 1 no
// posters, bit 2 monochrome only); the record itself (driver/ui/lockrecord.h),
// and the busy mark of the lock code.
struct AdminLockState {
    std::uint8_t gLockFlags;
    std::uint8_t bLockLoaded;
    std::uint8_t bLockBusy;
    std::uint8_t record[48];
};

// Colour table block (handle 0 when none is allocated).
struct ColorTableState {
    win::HGLOBAL hColorTable;
};

// ENABLE and DISABLE: the selector the band BitBlt code shares, allocated by
// the first context and freed with the last, and the count of contexts.
struct EnableModuleState {
    win::WORD wSharedSelector;
    std::int16_t cContexts;
};

// The escapes: one document at a time for the whole driver. The flag is set
// from a STARTDOC being handled until its job ends; only the context that
// opened it (documentOwner, a PDEVICE) clears it, and DISABLE of that context
// cancels the job, so a context deleted in mid-job does not block printing.
struct JobModuleState {
    std::int16_t gDocumentOpen;
    const void* documentOwner;
};

// The device-mode functions: the busy flag of an interactive or updating
// EXTDEVICEMODE (or ADVANCEDSETUPDIALOG) call, and the last port passed to
// EXTDEVICEMODE or EXTDEVICEMODEPROPSHEET (the frame caption and the
// maintenance jobs show it).
struct SettingsWorkBlock31;
// The settings hosts: the Windows 3.1 frame and, on both systems, what its
// pages keep while it is open (on Windows 95 the per-page state lives in the
// sheet's work block instead).
struct SettingsFrameState {
    win::HWND frame;
    win::HWND pages[4];
    win::HWND currentPage;
    win::WORD currentTab;          // 10005 to 10008; 0 before the first switch
    win::HANDLE accelerators;
    std::int16_t tabRects[4][4];   // the current page's tab buttons in frame coordinates
    win::WORD helpOpened;
    win::BYTE bidiAtCreation;
    win::WORD page1CopyBits;
    win::WORD page2State;
    win::BYTE page3Minutes[2];
    win::WORD paperDialogUnit;
    win::WORD frameHintState;
    win::WORD pageHintStates[4];
    win::WORD dialogHintState;
    std::int16_t macroIdCount;     // -1 before a reply
    win::WORD macroIds[32];
    // The open sub-dialog of a page: whether it opened help, and the colour
    // adjustment's slider that had the focus last.
    win::WORD dialogHelpOpened;
    win::HWND activeSlider;
    // When the open sub-dialog's printer query was sent: it gives up 10 s later.
    win::DWORD queryStarted;
};
struct SettingsModuleState {
    win::WORD gSettingsBusy;
    char gCurrentPort[32];  // at most 31 characters
    // The block the Windows 3.1 frame and its pages edit, while it is open.
    SettingsWorkBlock31* workBlock;
    SettingsFrameState frame;
};

// The halftone cache: one HalftonePattern resource (type 261) in memory, for
// the brush dither of REALIZEOBJECT and the DIB halftone writers
// (driver/graphics/halftone.h). wId 0: nothing loaded.
constexpr int kHalftoneCacheBytes = 16384;
struct HalftoneCacheState {
    win::BYTE abPattern[kHalftoneCacheBytes];
    win::WORD wId;
};

// The device font list: the summary last handed out (shared by contexts with
// the same font-list key) and whether a build shows its progress window.
// Font realization: the size of the TrueType engine's fonts as last asked
// (0: TrueType is not realized) and the engine table in use (null: the
// layer's engine).
struct TrueTypeEngine;
struct FontModuleState {
    win::HANDLE hSummarySlot;
    bool fProgressUp;
    win::WORD wTrueTypeSize;
    const TrueTypeEngine* engine;
};

struct ModuleState {
    StartupState startup;
    EnableModuleState enable;
    JobModuleState job;
    ColorModuleState color;  // also reachable as gColor (colorstate.h)
    ControlsState controls;
    AdminLockState adminLock;
    ColorTableState colorTable;
    JitModuleState jit;                // job intervals: DateTimeText's buffer
    EscSeqModuleState escseq;          // the ESCSEQ.DEF reader
    StatusLinkModuleState statusLink;  // status program link and read-back
    HalftoneCacheState halftone;
    SettingsModuleState settings;
    FontModuleState fonts;
};

extern ModuleState gModule;

// Zeroes the whole module state, as a fresh load of the module finds it.
void ResetModuleState();

}  // namespace morvexa
