// The four settings pages and what every page does alike on both hosts.
//
// The same page procedures serve the Windows 3.1 frame (templates 5102, 5103,
// 5104, 5116, children of the frame) and the Windows 95 property sheet
// (templates 5109 or 5112, 5110, 5111, 5117). A page never asks which system
// it runs on: it calls the routines here, which know where the work block,
// the per-page state and the owner of its sub-dialogs are on each host.
//
// A page procedure follows this shape:
//
//   BOOL16 CHILDPROCn(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
//       BOOL16 answer = 0;
//       if (HandlePageConventions(page, n, msg, wParam, lParam, &answer)) return answer;
//       switch (msg) {
//           case WM_INITDIALOG: {
//               PageSettings s = PageSettingsOf(page);   // valid from here on
//               ... fill the controls from *s.record ...
//               FinishPageInit(page, n);                 // hint, subclassing, unchanged
//               return TRUE;
//           }
//           case WM_COMMAND:
//               if (wParam == kControlNoticeCommand) { ShowPageHint(page, n, control, variant); return TRUE; }
//               if (wParam == CMD_PAGE_DEFAULT) { ... reset ...; MarkPageChanged(page, n); return TRUE; }
//               ...
//       }
//       return FALSE;
//   }
//
// HandlePageConventions does, before the page sees the message: the block
// (the page record's lParam on 95, kept in DWL_USER; the module's pointer on
// 3.1) and the page's window in the block or the frame state; placing the page
// in the frame (3.1); PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_RESET and
// PSN_HELP (95); WM_HELP and WM_CONTEXTMENU (95); the Windows 3.1 page
// buttons (OK, Cancel, Default, Help, About and the four tab buttons, whose
// drawing the frame does); the Default and About buttons on 95.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/ui/settings_ui.h"
#include "platform/commctrl/commctrl.h"

namespace morvexa {

constexpr int kPageCount = 4;

// ---- the page procedures (one file each) ----

win::BOOL16 CHILDPROC1(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
win::BOOL16 CHILDPROC2(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
win::BOOL16 CHILDPROC3(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);
win::BOOL16 CHILDPROC4(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

// Defined by page 2's file: the graphics page's picture groups.
bool IsPresetColorEnabled();
void SetPrintQuality(win::HWND page, win::WORD picture, PrivateDevMode& dm);
void SetColorChoice(win::HWND page, win::WORD picture, PrivateDevMode& dm);
void SetTonerSave(win::HWND page, win::WORD picture, PrivateDevMode& dm);
void SetColorMode(win::HWND page, win::WORD picture, PrivateDevMode& dm);
void HandlePage2Picture(win::HWND page, PrivateDevMode& dm, win::WORD picture);
void EnableColorControls(win::HWND page, const PrivateDevMode& dm);
void FillScreeningCombo(win::HWND page, INT value);

// Defined by page 3's file: one maintenance job (picture 10310, 10311,
// 10313 or 10314) spooled on gCurrentPort.
void SendPjlExecute(win::WORD picture, const PrivateDevMode& dm);

// Defined by page 1's file: recomputes wMaxPoster and refills the scaling
// list. The hosts call it whenever page 1 becomes the current page (a tab
// switch on 3.1, PSN_SETACTIVE on 95).
void RefreshPosterChoices(win::HWND page1);

// Sent by the device page to pages 1 and 2 (those already created) after
// the administrator lock changed: they show its restrictions anew.
inline constexpr win::UINT16 PM_LOCKCHANGED = 0x0400 + 120;  // WM_USER + 120

// ---- what a page edits ----

// Everything of the call's work block a page or one of its sub-dialogs
// reaches, with the same meaning on both hosts: on Windows 95 the fields of
// the block, on Windows 3.1 those of the block and the frame's module state.
// The pointers stay valid while the settings are open.
struct PageSettings {
    void* block;               // the work block (the sub-dialogs' parameter)
    PrivateDevMode* record;    // the record the pages edit
    SettingsTables* tables;    // model row, cartridge table, paper masks, port text
    WORD* copyBits;            // page-1 copy bits (wCopyHandling AND 3 at creation)
    WORD* page2State;          // stored into wPage2State on Apply (95) or kept by the page (3.1)
    BYTE* page3Minutes;        // 2 bytes
    WORD* paperDialogUnit;     // display unit of the user paper size dialog
    WORD* dialogHintState;     // hint state of the sub-dialog that is open
    WORD* cartridgeListFilled;
    WORD* queryRunning;        // a printer query is running
    WORD* queryRequest;        // its request handle
    DWORD* lastPoll;           // tick count of the last query poll
    std::int16_t* macroIdCount;  // -1 before a reply
    WORD* macroIds;            // 32
    BYTE* optionSnapshot;      // 7 bytes, kept while the control options run
    BYTE* colourSnapshot;      // 21 bytes, kept while the colour adjustment runs
    BYTE* paperSnapshot;       // 32 bytes, kept while the user paper size runs
    WORD updateFlag;           // the call stores what the user confirms (DM_UPDATE)
    win::HWND owner;           // owner of the dialogs a page opens: the page on 95, the frame on 3.1
};

// The settings of the page's work block (all pointers null before the block
// is known, i.e. before WM_INITDIALOG reached HandlePageConventions).
PageSettings PageSettingsOf(win::HWND page);
// The same from a work block itself (a sub-dialog's parameter); owner is 0.
PageSettings SettingsOfBlock(void* block);

// ---- conventions ----

// Handles what every page does alike (see the top of this file). Returns
// true when the message is done; *answer is then the dialog procedure's
// result (a WM_NOTIFY answer is also in DWL_MSGRESULT). WM_INITDIALOG is
// never done here: the page goes on with its own initialisation.
bool HandlePageConventions(win::HWND page, int pageNumber, win::UINT16 msg, win::UINT16 wParam,
                           win::LPARAM lParam, win::BOOL16* answer);

// The end of every page's WM_INITDIALOG: clears its hint state, subclasses
// its children and (pages 1 to 3) marks it unchanged.
void FinishPageInit(win::HWND page, int pageNumber);

// The hint line of the page for the control (command 91): shown only when
// its text changes.
void ShowPageHint(win::HWND page, int pageNumber, win::HWND control, WORD variant);

// The page has an unapplied change (95: its changed bit and PSM_CHANGED to
// the sheet, which enables Apply) or has none any more (pages 1 to 3 only:
// the bit cleared and PSM_UNCHANGED). Nothing on Windows 3.1.
void MarkPageChanged(win::HWND page, int pageNumber);
void MarkPageUnchanged(win::HWND page, int pageNumber);

// Applies the pages' pending state to the edited record and makes it the
// committed one (a page's Apply on 95); `sheet` owns the port-driver line's
// messages. Safe to run once per page: after the first the record is the same.
void CommitPageState(SettingsWorkBlock95* block, win::HWND sheet);

// Focuses a button of the dialog and makes it its only default push button.
void FocusDefaultButton(win::HWND dialog, WORD id);

// The enumeration callbacks: the driver's dialog font to a child, and a
// default push button other than the one named by lParam made an ordinary
// one. ApplyDialogFont and ClearDefaultButtons run them over the children.
win::BOOL16 SETFONTWNDPROC(win::HWND child, win::LPARAM);
win::BOOL16 KILLDEFBUTTON(win::HWND child, win::LPARAM keep);
void ApplyDialogFont(win::HWND window);
void ClearDefaultButtons(win::HWND window, WORD id);

// The page-button ids of page n (1 to 4) on Windows 3.1: its four tab
// buttons in tab order, and OK, Cancel, Default, Help, About. On 95 the
// page templates hold only Default and About.
struct PageButtons {
    WORD tabs[kPageCount];
    WORD ok, cancel, defaultButton, help, about;
};
const PageButtons& PageButtonsOf(int pageNumber);

// The help context of page n (33, 34, 35, 155) and the help file.
DWORD PageHelpContext(int pageNumber);
inline constexpr const char kHelpFile[] = "morvexa.hlp";

// The pairs (control id, help context) of WM_HELP and WM_CONTEXTMENU,
// ending with a zero pair.
extern const DWORD HelpIdMap[];

// A page that only follows the conventions: its hint line, its pictures as
// the record says, and Default (command 12000) changes nothing. What a page's file uses until the page
// has controls of its own.
win::BOOL16 BarePageProc(win::HWND page, int pageNumber, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

// Runs the About dialog (template 5113) modally over `owner`.
std::int16_t RunAboutDialog(win::HWND owner);

}  // namespace morvexa
