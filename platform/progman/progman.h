// PROGMAN.EXE of the Windows tree: the Program Manager as far as programs
// reach it, a 16-bit program with a top-level window of class "Progman"
// ("Program Manager") that serves DDE for the application and topic
// "PROGMAN". It answers WM_DDE_INITIATE (also for null atoms) with an
// acknowledgement sent from its window, carries out each WM_DDE_EXECUTE's
// commands "[cmd(arg,...)]..." on its groups and posts the acknowledgement
// back with the same block, and answers WM_DDE_TERMINATE.
//
// Groups live in group files in the Windows directory (the layer's own text
// form) listed in PROGMAN.INI [Groups], so a later run finds them. Commands:
// creategroup(name[,file]) (a file outside the Windows directory is refused),
// deletegroup(name[,0]), showgroup(name,n), additem(command,name[,icon[,index]])
// and replaceitem(name) on the current group, exitprogman(n) (ignored: it is
// the shell). A parameter in double quotes may hold ',' and ')'.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win::progman {

// How the program answers, for tests of its clients.
enum class Mode {
    normal,    // acknowledges every command it carries out
    mute,      // answers WM_DDE_INITIATE, never acknowledges a command
    refusing,  // answers WM_DDE_INITIATE, acknowledges every command negatively
};
void set_mode(Mode mode);

// One line per event, in order: "execute <text byte for byte>", "ack <status
// hex>", "enable 0|1", "show <cmd>", "terminate".
const std::vector<std::string>& log();
void clear_log();
// Called with each line as it is logged (a test sees its clients' windows at
// that moment); nullptr removes it.
using LogObserver = void (*)(const std::string& line, void* context);
void set_log_observer(LogObserver observer, void* context);

struct Item {
    std::string name, command, icon;
    int index = 0;
};
struct Group {
    std::string name, file;
    std::vector<Item> items;
    int shown = 0;  // the last showgroup command's number
};
// The groups as they stand (the running program's, else the files').
std::vector<Group> groups();

// Starts the tree's PROGMAN.EXE (written into the Windows directory first when
// the tree lacks it); true when its window is there.
bool start();

}  // namespace win::progman
