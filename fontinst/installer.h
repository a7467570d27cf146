// The installer's entry and its main dialog: InstallSoftFont, the dialog
// routines every dialog of the installer shares, the change counter, the
// button states and the protocol of long operations (which let the Exit
// button, then reading "Cancel", stop them between fonts).
#pragma once

#include "fontinst/state.h"
#include "platform/include/softfont_installer.h"
#include "platform/gdi/gdidefs.h"
#include "platform/dialog/dialog.h"

#include <string>

namespace feldrano {

using namespace win;

// The export's type and its tag, which callers check before calling.
using win::contract::InstallSoftFontProc;
constexpr const char* kInstallSoftFontSignature = win::contract::kInstallSoftFontSignature;
// Bit of the printer type: the printer takes no soft fonts.
constexpr INT16 kCartridgeOnlyType = 0x100;
constexpr WORD kMaxChangeCounter = 7200;

// Private commands of the main dialog.
constexpr UINT16 CMD_LOAD_INSTALLED = 200;
constexpr UINT16 CMD_RADIO_BUSY = 201;

INT16 InstallSoftFont(HWND parent, LPCSTR module_name, LPCSTR port, INT16 shift_ctrl, INT16 change_counter,
                      INT16 printer_type);

// DialogBox from the language library; when the dialog cannot be made, a
// system-modal box says so (with built-in texts when even the strings are
// missing) and the result is -1.
INT16 RunDialog(HINSTANCE language, WORD template_id, HWND owner, DLGPROC procedure);
// The About box: template 20 copied, the About class spliced into the copy in
// place of the placeholder control class, run from the copy. The resource
// itself is never written.
INT16 RunAboutDialog(HWND owner);
BOOL16 GENERICWNDPROC(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
BOOL16 SFDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);
INT16 ENUMFUNC(const LOGFONT* font, const TEXTMETRIC* metrics, WORD type, void* data);
// Centres a dialog over the widest of its ancestors, two fifths down the free
// height, kept on the screen.
void CenterDialog(HWND dialog);

// Whether the calling driver's module name (null: the one this run was
// called with) opens the scalable-typeface road: it begins with "HPPCL5" or
// "TELKAN".
BOOL16 IsTypefaceRoad(LPCSTR module_name = nullptr);

void BumpChangeCounter();
void UpdateDialogButtons(HWND dialog);
void ShowOperationResult(HWND dialog, INT16 list_id, INT16 count, WORD text_id, BOOL16 add_no_fonts_item);
// A string of the language library; empty when it is missing.
INT16 LoadText(WORD id, LPSTR buffer, INT16 size);
std::string TextOf(WORD id);
void SetItemToString(HWND dialog, INT16 control, WORD id);
// Whether Shift and Ctrl are both held down now.
BOOL16 ShiftCtrlHeld();

// Long operations: Begin marks one and turns Exit into Cancel; Yield lets the
// dialog's pending messages run and answers whether the operation may go on;
// End puts Exit back.
void BeginLongOperation(HWND dialog);
BOOL16 YieldLongOperation(HWND dialog);
void EndLongOperation(HWND dialog);

// The small icons and the item metrics of the font lists, prepared before the
// main dialog and freed after it.
struct ListItemMetrics {
    INT16 series;        // 8, 12, 16, 20 or 24
    INT16 item_height;
    INT16 star_width;    // of "* "
    INT16 icon_area;
    INT16 icon_top;      // vertical offset of the icons in an item
    INT16 printer_left;  // horizontal offsets of the two icons
    INT16 cartridge_left;
    HBITMAP printer_icon;
    HBITMAP cartridge_icon;
};
ListItemMetrics& list_metrics();
// The rule alone: the metrics for a text height, external leading and the
// icon sizes (0 x 0 for an icon that could not be loaded).
ListItemMetrics ComputeItemMetrics(INT16 text_height, INT16 external_leading, INT16 star_width, INT16 printer_w,
                                   INT16 printer_h, INT16 cartridge_w, INT16 cartridge_h);
WORD IconIdForSeries(INT16 series, BOOL16 cartridge);
void PrepareListMetrics(HWND parent);
void FreeListMetrics();

}  // namespace feldrano
