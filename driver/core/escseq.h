// The user's escape-sequence file ESCSEQ.DEF and the macro overlays.
//
// ESCSEQ.DEF holds named definitions of bytes to send at the start of chosen
// pages (PAGE) and at their ends (DATAEND):
//
//   DEFSTART TITLE "Memorandum"
//     PAGE 1 "<bytes>"#C:\FORMS\LOGO.PCL#
//     PAGE A "<bytes>"@ 12
//     DATAEND A "<bytes>"
//   DEFEND
//
// Keywords are matched byte for byte, and a mismatching character is not
// tried again as the keyword's first letter (files written for the driver
// rely on exactly this matching). A selector is "A" (every page) or a page
// number, which must equal the page's number as a whole. Data strings are raw
// bytes up to the closing quote; right after it "#name#" sends a file too and
// "@digits" calls a printer macro.
//
// The file is the user's: it may be binary or hold lines of any length. The
// reader keeps one 256-byte buffer and never more of a name or a macro number
// than its buffer holds (the rest is read and dropped).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

constexpr char kEscSeqFileName[] = "ESCSEQ.DEF";
constexpr int kEscSeqTitleMax = 24;
constexpr int kEscSeqDataPiece = 20;
constexpr int kEscSeqFileNameMax = 159;
constexpr int kEscSeqFilePiece = 160;
constexpr int kEscSeqMacroMax = 160;
constexpr std::int16_t kEscSeqCombo = 67;
constexpr win::UINT16 CB_ADDSTRING = 0x0403;

// PDEVICE.mode.bOverlayFlags.
constexpr BYTE kOverlayVariant = 0x01;  // the recording ends with ESC&f1x1038x8X
constexpr BYTE kOverlayRecord = 0x02;   // record a macro from the job's first page
constexpr BYTE kOverlayOnePage = 0x10;  // call it only on PDEVICE.mode.bOverlayPage
constexpr BYTE kOverlayCall = 0x20;     // call it at every page end

// Adds string 1141 and every definition's title (at most 24 characters), in
// file order, to combo 67 of the dialog: 0. Without the file the combo is
// disabled: -1.
std::int16_t FillEscSeqTitles(win::HWND dialog);

// The PAGE (or DATAEND) data of the selected definition for the current page
// (PDEVICE.job.wPageNumber): 0, or -1 without the file.
std::int16_t SendEscSeqPage(PDEVICE* pdev);
std::int16_t SendEscSeqDataEnd(PDEVICE* pdev);

// Macro overlays.
void BeginOverlayMacro(PDEVICE* pdev);         // ESC&f<id>y0X
void EndOverlayMacro(PDEVICE* pdev);           // ESC&f1x1038x8X or ESC&f1x10X; recording over
void EndOverlayMacroRecording(PDEVICE* pdev);  // ESC&f1x8X
void CallOverlayMacro(PDEVICE* pdev);          // [ESC*r32767S] ESC&f<id>y3X

// The reader (file -1 empties the buffer): the next byte, or -1 at the end.
std::int16_t ReadEscSeqChar(HFILE file);
// 0 found, -1 end of file, 1 a mismatch without rescan.
std::int16_t FindEscSeqKeyword(HFILE file, const char* word, bool rescan);
// 0 when `word` comes before DEFEND, -1 when DEFEND or the end comes first.
std::int16_t ScanEscSeqSection(HFILE file, const char* word);

}  // namespace morvexa
