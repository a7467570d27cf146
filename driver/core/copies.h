// Collated copies made by the driver and manual duplex: the temporary file.
//
// Both need the whole job before the first byte may go out, so while a copy
// method is active the output stream writes into a temporary file cut into
// records (the job part of the header, one record per sheet, the job's end),
// and at the job's end the records are replayed into the spool job in the
// order the feature needs, with a new spool job and a prompt to re-insert the
// paper between the passes.
//
// The file (little-endian): u32 record count at 0 (written last), then the
// records, each a u32 length counting itself and that many - 4 bytes of
// printer data, then a u32 0 as the end mark. The replay checks the lengths
// against the file: a record that runs past the end mark is a damaged file
// (a spool-file error, the job fails), never a read beyond it.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

// PDEVICE.copy.bCopyMethod.
constexpr BYTE kCopyNone = 0;
constexpr BYTE kCopyCollate = 1;
constexpr BYTE kCopyDuplex = 2;
constexpr BYTE kCopyCollateDuplex = 3;

// PDEVICE.job.bDuplex bits this file reads.
constexpr BYTE kDuplexManual = 0x08;
constexpr BYTE kDuplexPromptPicture = 0x40;
constexpr BYTE kDuplexPictureMask = 0x07;

// PDEVICE.job.bJobFlags bits of the binding shift.
constexpr BYTE kJobShiftStarted = 0x80;
constexpr BYTE kJobShiftLeft = 0x40;
constexpr BYTE kJobShiftOddSign = 0x20;

// Prompt request between copies (and at STARTDOC for manual duplex).
constexpr std::int16_t kPromptManualDuplex = 3;

// The method the job's settings ask for: collated copies when the copy
// handling says the driver makes them (bCopyMode bit 0) and more than one
// copy is wanted, manual duplex with bDuplex bit 3, both together 3.
BYTE DecideCopyMethod(const PDEVICE* pdev);

// For the copy method the job code has decided: a new temporary file ("cl" prefix, made exclusively by
// the platform), the bookkeeping at its start (count 0, record start 4,
// position 8). When the file cannot be made the method becomes 0 and false is
// returned: the job prints once, directly.
bool CreateCopyFile(PDEVICE* pdev);

// Flushes the stream into the file and closes the open record when it holds
// data (closing twice is harmless).
void CloseCopyRecord(PDEVICE* pdev);
// The end of a sheet: its record is closed.
void MarkSheetEnd(PDEVICE* pdev);

// At the job's end, after the end-of-job bytes: closes the last record,
// writes the end mark and the count and replays the file into the spool job
// (ReplayTempFile). A failed stream only deletes the file.
void FinishCopyFile(PDEVICE* pdev);

// Replays the file, then closes and deletes it. Failures (a damaged file, no
// memory, a spool job that cannot be opened or takes less than it was given)
// latch into PDEVICE.stream.wOutStatus, so the job ends failed.
void ReplayTempFile(PDEVICE* pdev);
// One record's data into the spool job through a 1,024-byte buffer; false on
// a short read or a short write.
bool ReplayRecord(PDEVICE* pdev, DWORD offset, DWORD length);
// Closes the spool job and opens the next pass's job on the job's output,
// titled with the quoted job name (no CR LF, at most 61 characters), with its
// first page started. Returns the new stream status (1 healthy).
std::int16_t NewJobForNextPass(PDEVICE* pdev);

// The box of strings 22224/22225 (no owner, MB_OK); then the file is closed
// and deleted. The stream calls it after a short write into the file.
void ReportSpoolFileError(PDEVICE* pdev);
// Closes and deletes the file if one is open; the method becomes 0.
void DeleteCopyFile(PDEVICE* pdev);

// The page set-up's binding shift for manual duplex: MulDiv(offset, 720, 254)
// decipoints, alternating in sign between odd and even sheets.
void ApplyBindingShift(PDEVICE* pdev);

// ---- the prompt dialog the job output shows (driver/ui/prompt_dialog.cpp) ----
// A small modal box from the language library, topmost, answered with OK or
// Cancel: the re-insertion prompts of manual duplex (5120 to 5124) and the
// generic prompt (32000) with a caption and a text of the library.
constexpr std::int16_t kPromptTemplateGeneric = 32000;
constexpr std::int16_t kPromptTemplateOther = 5120;
constexpr std::int16_t kPromptTemplateTurnPortrait = 5121;
constexpr std::int16_t kPromptTemplateTurnLandscape = 5122;
constexpr std::int16_t kPromptTemplateTurn40Portrait = 5123;
constexpr std::int16_t kPromptTemplateTurn40Landscape = 5124;

// The record form (the generic prompt with caption and text from the
// language library); word 0 is the template (32000) or a request, bit 15
// system-modal.
struct PromptRecord {
    WORD wTemplate;
    win::HWND hwndOwner;
    WORD wCaption;
    WORD wText;
};
// The template a request shows: 5121/5122 for 0, 5123/5124 for 40h
// (landscape pages the second), 5120 for any other (bit 15 ignored).
std::int16_t PromptTemplateFor(const PDEVICE* pdev, std::int16_t request);
// IDOK or IDCANCEL (also when the template cannot be shown: the job does
// not go on as if the user had turned the paper). The owner is the active
// window, none under an active status window.
std::int16_t ShowPromptDialog(PDEVICE* pdev, std::int16_t request);
std::int16_t ShowPromptDialog(PDEVICE* pdev, PromptRecord* record);
// The prompts' dialog procedure; lParam of WM_INITDIALOG is the PromptRecord.
win::BOOL16 DUPLEXFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
// Whether a window is the status program's ("vkstatus").
bool IsStatusWindow(win::HWND hwnd);

}  // namespace morvexa
