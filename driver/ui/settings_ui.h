// The settings interface's own routines and its per-call work blocks.
//
// A work block lives for one call (EXTDEVICEMODE, ADVANCEDSETUPDIALOG or one
// property sheet) in a moveable global block; the pages edit the records in
// it. Blocks never leave the driver, so they are native structs: only the
// 407-byte records inside them keep their byte layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/core/control.h"
#include "driver/core/modelrow.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr int kPaperMaskCount = 25;
constexpr int kCartridgeTableEntries = 50;
constexpr int kCartridgeEntryBytes = 48;
constexpr int kPortTextSize = 32;  // at most 31 characters
constexpr int kPaperNameSize = 64;

// What both forms hold alike: the model row and cartridge table of the
// cartridge dialog, the paper masks (one per paper set) and the port.
struct SettingsTables {
    ModelRow modelRow;
    BYTE cartridgeTable[kCartridgeTableEntries][kCartridgeEntryBytes];
    WORD cartridgeTableCount;
    WORD modelRowCount;
    WORD paperMasks[kPaperMaskCount];
    char portText[kPortTextSize];
};

// The Windows 3.1 form (EXTDEVICEMODE, ADVANCEDSETUPDIALOG).
struct SettingsWorkBlock31 {
    PrivateDevMode current;   // edited by the pages
    PrivateDevMode starting;  // before the merge and the editing
    SettingsTables tables;
    WORD updateFlag;  // wMode has DM_UPDATE
    WORD cartridgeListFilled;
    WORD queryRunning;
    WORD queryRequest;
    BYTE optionSnapshot[7];
    BYTE colourSnapshot[21];
    BYTE paperSnapshot[32];
    DWORD lastPoll;
};

// The AddPage callback of EXTDEVICEMODEPROPSHEET.
using AddPageProc = win::AddPropSheetPageProc;

// The Windows 95 form (one property sheet).
struct SettingsWorkBlock95 {
    PrivateDevMode* edited;    // the record the pages edit
    PrivateDevMode committed;  // the last applied (the starting record until the first Apply)
    const char* profile;       // profileName, or null when there is no profile
    PrivateDevMode* output;    // the caller's lpdmOutput
    WORD wMode;
    win::HINSTANCE languageInstance;
    win::HINSTANCE commctrlInstance;  // 0 when not loaded
    WORD road;                        // 1: EXTDEVICEMODE, EXTDEVICEMODEPROPSHEET; 0: ADVANCEDSETUPDIALOG
    WORD resultValid;
    WORD applied;
    char deviceName[32];
    char profileName[260];
    WORD pagePresent[4];
    SettingsTables tables;
    PrivateDevMode saved;     // from the printer data
    PrivateDevMode starting;  // the saved record with the caller's input merged
    PrivateDevMode working;   // edited while prompting
    WORD cartridgeListFilled;
    win::HWND pageWindows[4];
    WORD page1Scale;
    WORD page1CopyBits;
    WORD page2State;
    BYTE page3Minutes[2];
    WORD paperDialogUnit;
    BYTE changedBits;
    WORD updateFlag;
    WORD queryRunning;
    WORD queryRequest;
    BYTE optionSnapshot[7];
    BYTE colourSnapshot[21];
    WORD hintState;            // of the open sub-dialog
    WORD pageHintStates[4];    // of the four pages
    std::int16_t macroIdCount;
    WORD macroIds[32];
    BYTE paperSnapshot[32];
    DWORD lastPoll;
};

// ---- records from outside ----

// A record a caller (or a store) handed over, copied into a zero-filled
// record without reading past what its own header claims: at most
// dmSize + dmDriverExtra bytes (40 at least, the header itself), at most
// `available` and 407. dmFields loses the bits of public fields that lie
// beyond its dmSize. null gives a zero record.
PrivateDevMode TakeForeignRecord(const void* record, std::size_t available = kDevModeBytes);

// ---- the device-mode functions ----

// Merges `input` into `target` by the input's dmFields; `paperMasks` are the
// work block's. `input` is a local copy (TakeForeignRecord): the caller's own
// buffer is never written.
void MergeDevMode(const WORD (&paperMasks)[kPaperMaskCount], PrivateDevMode& target, PrivateDevMode input);

// Writes every setting that differs between `now` and `start` under its key
// in <device>,<port> of WIN.INI or of `profile` (null or "": none).
void WriteDevModeSettings(const PrivateDevMode& now, const PrivateDevMode& start, const char* port,
                          const char* device, const char* profile);

// The bins of DC_BINS in increasing order (1, 2, 4, 7); returns their count.
int GetBinNumbers(WORD caps, BYTE autoSource, WORD (&bins)[4]);
// The language string that names a bin of that list.
win::UINT16 BinNameId(WORD bin);
// Their names in 24-byte slots (out may be null); returns the count.
int GetBinNames(WORD caps, WORD modelFlags, char* out, BYTE autoSource);

// dmICMMethod, dmICMIntent and dmDitherType from wColorMode and wColorMatching.
void SyncIcmFields(PrivateDevMode& dm);

// Fills the work block's paper masks (sets the driver's table lacks stay 0).
void FillPaperMasks(WORD (&paperMasks)[kPaperMaskCount]);

// Sends WM_DEVMODECHANGE to every top-level window with the device name.
win::LRESULT BroadcastDevModeChange(const char* device);

// ---- the settings hosts ----

// The Windows 3.1 settings frame on the block: IDOK or IDCANCEL.
std::int16_t RunSettingsDialog(win::HWND hWnd, win::HINSTANCE hDriver, SettingsWorkBlock31* block);

// The Windows 95 record flow (road 1: EXTDEVICEMODE, EXTDEVICEMODEPROPSHEET;
// road 0: ADVANCEDSETUPDIALOG): IDOK, IDCANCEL, 1 on the AddPage road, -1
// when the block cannot be had or no result came.
std::int16_t RunPropertySheet(win::HWND hWnd, win::HINSTANCE hDriver, PrivateDevMode* lpdmOutput,
                              const char* device, const char* port, const PrivateDevMode* lpdmInput,
                              const char* profile, WORD wMode, WORD road, AddPageProc addPage,
                              win::LPARAM lParam);
// The saved record of the printer, rebuilt and stored when it is missing or
// not one of this model's. Returns 1.
std::int16_t LoadSavedDevmode(SettingsWorkBlock95* block, PrivateDevMode& record, const char* port,
                              const char* device, const char* profile);
// Ends the sheet: stores, broadcasts and copies out as wMode says, frees the
// block and returns the result (-1 without one).
std::int16_t FinishPropertySheet(SettingsWorkBlock95* block, const char* profile);
// The prompting road: the pages on the sheet, then FinishPropertySheet.
std::int16_t RunPropertySheetPages(SettingsWorkBlock95* block, win::HWND hWnd, AddPageProc addPage,
                                   win::LPARAM lParam);

// ---- DEVINSTALL and SYSTEM.INI ----

void CopyDriverSettingsSection(const char* source, const char* destination);
void WarnSoftFontsOnPortChange(win::HWND hWnd, const char* oldPort);

std::int16_t AddBidiDeviceLine(win::HWND hWnd, const char* value);
std::int16_t RemoveSystemIniDevice(win::HWND hWnd, const char* value);
std::int16_t CommentOutSystemIniLine(const char* fileName, const char* section, const char* key,
                                     const char* value, const char* comment);
std::int16_t FindIniKeyValue(const char* section, const char* key, const char* value, const char* file);
std::int16_t InsertIniLine(const char* section, const char* key, const char* value, const char* backup,
                           const char* target);
// SYSTEM.INI -> SYSTEM.B95: a dot among the last four characters starts
// the part replaced, else ".B95" is appended. output: at least 144 bytes.
void MakeBackupName(const char* name, char* output);
std::int16_t BackupIniFile(const char* file, char* backupName);

// One line of at most size - 1 bytes up to and including its line end (LF,
// CR LF, or a CR alone), NUL-terminated; a longer line comes in pieces.
// Returns its length, 0 at the end.
std::int16_t ReadFileLine(char* buffer, std::int16_t size, win::HFILE file);
// The file from its position into buffer (at most size bytes): the count, 0
// on a read error.
std::int32_t ReadFileChunks(win::HFILE file, char* buffer, std::int32_t size);
// As ReadFileLine, from memory at p (before end); p moves past the piece.
std::int16_t CopyBufferLine(char* buffer, std::int16_t size, const char*& p, const char* end);

}  // namespace morvexa
