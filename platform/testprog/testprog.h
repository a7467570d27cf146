// LAYERTST.EXE, the layer's test program (link "LAYERTST"): one window of
// class "LayerTest" titled "Layer test", showing its command line (static
// IDC_COMMAND_LINE), a tick count that a one-second timer raises
// (IDC_TICKS) and the name last entered in the test dialog (IDC_NAME).
//   File > Save          writes C:\WINDOWS\LAYERTST.TXT, then says so in a box
//   File > Open in Notepad   WinExec("NOTEPAD.EXE C:\WINDOWS\LAYERTST.TXT")
//   File > Dialog...     the layer's test dialog, modal; OK takes its name field
//   File > Read disk A:  shows the first line of A:\DISK.ID, or asks for a disk
//                        (Retry / Cancel) while drive A: cannot be read
//   File > Exit, the close box   "Quit the layer test?" Yes / No
//   Help > Contents      WinHelp(LAYERTST.HLP, HELP_CONTENTS)
// The resource script includes this file too (one constant a line).
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace win::testprog {
#endif

constexpr WORD IDM_SAVE = 200;
constexpr WORD IDM_NOTEPAD = 201;
constexpr WORD IDM_DIALOG = 202;
constexpr WORD IDM_READ_DISK = 203;
constexpr WORD IDM_EXIT = 204;
constexpr WORD IDM_HELP = 300;

constexpr WORD IDC_COMMAND_LINE = 100;
constexpr WORD IDC_TICKS = 101;
constexpr WORD IDC_NAME = 102;

#ifndef RC_INVOKED
}  // namespace win::testprog
#endif
