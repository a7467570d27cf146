// What tells the installer's two programs apart. ZANDRIW.EXE (32-bit face,
// KIT_FACE32) and ZANDRIS.EXE (16-bit face, for Windows 3.1) are one source;
// every difference between them is a constant of this header, so a routine
// exists once and asks the switch where the programs part ways.
#pragma once

#include "platform/kernel/types.h"

#ifndef KIT_INSTALLER_NS
#error "KIT_INSTALLER_NS names the build's namespace (zandriw or zandris)"
#endif

namespace installer {
inline namespace KIT_INSTALLER_NS {

#if KIT_FACE32
constexpr bool kZandris = false;
#else
constexpr bool kZandris = true;
#endif
// The 32-bit program: the spooler, the registry and the Windows 95 work.
constexpr bool kWin32Build = !kZandris;

// ---- the main window's messages: the steps of a run --------------------------
constexpr win::UINT16 kMsgStart = 400;
constexpr win::UINT16 kMsgDemo = kZandris ? 402 : 405;
constexpr win::UINT16 kMsgFonts = 403;
constexpr win::UINT16 kMsgFinish = 404;

// ---- start-up and main window ---------------------------------------------------
// "/1", the silent run, exists only in ZANDRIW.
constexpr bool kSilentRun = !kZandris;
// ZANDRIW's "/ND" skips the driver step and starts after a 2 s timer; in
// ZANDRIS it only says the command line is not a saved private INI.
constexpr bool kNoDriverRun = !kZandris;
// ZANDRIS's main window covers the whole screen, ZANDRIW's one pixel less.
constexpr int kMainWindowShrink = kZandris ? 0 : 1;
constexpr const char* kVersionText = kZandris ? "Version 1.00" : "Version 1.01";
// ZANDRIS asks whether the driver is installed in message 400, once the
// driver setup file's working copy is current; ZANDRIW at start-up.
constexpr bool kInstalledTestAtStart = !kZandris;
// The program's own file in the system directory (Program Manager '6' paths).
constexpr const char* kOwnProgram = kZandris ? "zandris.exe" : "zandriw.exe";
// What [DEL.INST] "1" deletes from the system directory at exit.
constexpr const char* kDeleteInstFiles[2] = {kZandris ? "zandrix.exe" : "zandriw.exe",
                                             kZandris ? "perloma.dll" : "zandriw.dll"};

// ---- in-memory dialog templates ---------------------------------------------------
// ZANDRIS builds them in the 16-bit form with a 10-point font.
constexpr bool kTemplates16 = kZandris;
constexpr win::WORD kTemplatePoints = kZandris ? 10 : 8;
constexpr int kLanguageDialogWidth = kZandris ? 180 : 174;
constexpr int kLanguageStaticWidth = kZandris ? 160 : 144;

// ---- setup files and the copy -------------------------------------------------
// The highest record type the copy handles: ZANDRIS has no colour profiles.
constexpr char kLastRecordType = kZandris ? '6' : '7';
// ZANDRIW asks the registry and the replace question before a font is copied;
// ZANDRIS makes a .FOT file and a WIN.INI [fonts] line after it.
constexpr bool kFontRegistry = !kZandris;
constexpr bool kFontResourceFiles = kZandris;
// ZANDRIS's directory dialog proposes the private INI's font path.
constexpr bool kProposeFontPath = kZandris;
// After each disk message and SelectDrive dialog ZANDRIS gives the focus back
// to the copy dialog.
constexpr bool kRefocusCopyDialog = kZandris;

// ---- the Windows 95 work (none in ZANDRIS) ---------------------------------------
constexpr bool kSpooler = !kZandris;
constexpr bool kEcpDetection = !kZandris;
constexpr bool kColourProfiles = !kZandris;
constexpr bool kLptDriverStep = !kZandris;
constexpr bool kWin95Instructions = !kZandris;
constexpr bool kPlugAndPlayKeys = !kZandris;

// ---- INI files, groups and the finish --------------------------------------------
// ZANDRIS declares the printer by the [WIN.INI] lines of the finish.
constexpr bool kWinIniPrinterLines = kZandris;
// ZANDRIS minimizes its main window around the Program Manager conversation
// and deletes on uninstall only groups whose group file exists.
constexpr bool kProgmanMinimize = kZandris;
constexpr bool kDeleteGroupByFile = kZandris;
// ZANDRIS tells the user when no Program Manager was found after the copy.
constexpr bool kNoProgmanBox = kZandris;
// ZANDRIW tests the global atom "bi-di.386" at the finish; ZANDRIS does not.
constexpr bool kAtomTest = !kZandris;
// ZANDRIW's restart follows [REBOOTSYSTEM]; ZANDRIS always offers the restart
// dialog and restarts Windows with ExitWindows 42h.
constexpr bool kRestartKind = !kZandris;

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
