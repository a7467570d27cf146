// Windows as pictures: a top-level window repainted whole (the window, then
// its children bottom-up, through the message path), framed with a caption,
// as RGB pixels; the dialog templates of the module files of the tree; and the
// shot script language of `kit shot`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win::user {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width x height x 3, top row first
};

// Repaints the window whole and returns it with its frame and caption,
// each pixel scaled to scale x scale (1..8). False for no such window or a
// picture over 8,192 pixels on a side.
bool RenderWindow(HWND top, int scale, Picture* out);

// A dialog template of a module file: the module file name (as in the
// tree), the template's name ("#12" or "NAME").
struct TemplateRef {
    std::string module;
    std::string name;
};
// Every RT_DIALOG resource of every module file in the Windows and system
// directories of the tree, in file then resource order.
std::vector<TemplateRef> AllDialogTemplates();

// A dialog of every control kind, for trying the layer out (`kit shot --test-dialog`).
std::vector<BYTE> TestDialogTemplate();
// Its procedure: fills the lists and the scroll bar at WM_INITDIALOG, nothing else.
BOOL16 TestDialogProc(HWND hDlg, UINT16 msg, UINT16 wParam, LPARAM lParam);

// The script language of `kit shot` and `kit run`: a script of user actions
// turned into steps of the scripted user (platform/dialog/layer.h). One action
// per line; '#' starts a comment. Lines:
//   click ID|X,Y [shift] [ctrl] [alt]      dblclick ...     rclick ...     move ...
//   key NAME [shift] [ctrl] [alt]          (TAB RETURN ESCAPE SPACE UP DOWN LEFT RIGHT HOME END
//                                           PRIOR NEXT DELETE BACK F1..F12, or one character)
//   type ID TEXT                           select ID TEXT          selectindex ID N
//   scroll ID lineup|linedown|pageup|pagedown|thumb [POS]
//   menu ID [system]                       close                   tab N
//   answer IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY|IDIGNORE [TEXT]
//                                          the message box open then (its text matching
//                                          TEXT, '*' and '?' as wildcards), with that button
//   answer dialog ID IDOK|IDCANCEL         a dialog put to the user by its template id
//   answer file DOSPATH|cancel             the file name asked for a FILE: port
//   disk X: DIR|none                       a disk put in drive X: (a host directory), or
//                                          the drive left empty
//   wait MS                                time passes (on the real clock, really)
//   shot NAME                              the window shown, as a picture named NAME
// Targets name controls of the window `window` ("" = the active window).
// False with *error (line number and reason) for a line it cannot read; no
// step is queued then.
struct ScriptHooks {
    // Takes the picture for `shot NAME`; without it, a shot line is an error.
    std::function<void(const std::string& name)> shot;
    // Told of `disk X: DIR` just before the disk goes in (DIR "" for none),
    // so that a runner can see what the disk held when it came.
    std::function<void(char letter, const std::string& dir)> disk;
};
bool QueueShotScript(const std::string& text, const std::string& window, std::string* error,
                     const ScriptHooks& hooks = {});

// Whether NAME of `shot NAME` is a plain file name: letters, digits, '-', '_'
// and '.', not starting with '.', at most 64 bytes.
bool ShotNameValid(const std::string& name);

}  // namespace win::user
