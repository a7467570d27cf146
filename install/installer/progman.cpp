// The kit's program groups, made and removed through Program Manager's DDE
// interface (application and topic "PROGMAN") by a small hidden client
// window of the installer's own. Every command is a WM_DDE_EXECUTE that waits
// for its acknowledgement, with a deadline, so a Program Manager that never
// answers ends the step instead of the run.
#include "install/installer/installer.h"

#include "platform/kernel/atoms.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/user/dde.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace installer {
inline namespace KIT_INSTALLER_NS {

namespace {

constexpr char kClientClass[] = "InsDDEClass";
constexpr UINT kWaitTimer = 1;
constexpr UINT kWaitPeriodMs = 2000;
constexpr int kWaitPeriods = 15;        // 30 s without an answer ends the conversation
constexpr std::size_t kCommandMax = 1023;  // wsprintf's 1,024 bytes with the NUL

// State shared by the window procedure, which records what arrives, and the functions that wait
// for it. CreateClient resets it as a whole, so no result of an earlier run carries over.
struct Conversation {
    // A server of 0 means there is no partner: its own terminate, a failed post or a missed
    // deadline clears it, and Send then posts nothing.
    HWND client = 0, server = 0;
    bool initiating = false, terminating = false;
    // failed outlasts the command that set it: EnsureConversation then refuses at once, so later
    // groups do not wait out the deadline again.
    bool acked = false, prepared = false, failed = false;
    int ticks = 0;
    WORD status = 0;
    std::vector<HWND> told;  // extra servers sent WM_DDE_TERMINATE: their answer ends it
};
Conversation g;

// Acknowledgements reach this procedure inside the broadcast of StartDdeConversation or the wait
// loop of SendProgmanCommand. It leaves what it learns in g, where those two look once control
// returns to them.
LRESULT DdeClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND sender = static_cast<HWND>(wParam);
    switch (msg) {
        case WM_DDE_ACK:
            // The same message answers an initiate and an execute, but its lParam differs. The
            // flag is set only during the broadcast, so it tells a pair of atoms from a command's
            // status.
            if (g.initiating) {
                // The answer to WM_DDE_INITIATE: two atoms that are ours to delete.
                GlobalDeleteAtom(LOWORD(static_cast<DWORD>(lParam)));
                GlobalDeleteAtom(HIWORD(static_cast<DWORD>(lParam)));
                // The first window to answer becomes the partner; any other is dismissed and
                // remembered, so that its closing answer is not answered in turn.
                if (g.server == 0) g.server = sender;
                else if (sender != g.server) {
                    g.told.push_back(sender);
                    PostMessage(sender, WM_DDE_TERMINATE, static_cast<WPARAM>(hwnd), 0);
                }
                return 0;
            }
            {
                std::uintptr_t low = 0, high = 0;
                // Win32 delivers a packed lParam that has to be unpacked and then freed, whoever
                // sent it. In the 16-bit build the low word is the status itself.
                if constexpr (kWin32Build) {
                    face32::UnpackDDElParam(WM_DDE_ACK, lParam, &low, &high);
                    face32::FreeDDElParam(WM_DDE_ACK, lParam);
                } else {
                    low = LOWORD(static_cast<DWORD>(lParam));
                }
                if (sender == g.server) {
                    g.status = static_cast<WORD>(low);
                    g.acked = true;
                }
            }
            return 0;
        case WM_DDE_TERMINATE:
            // An answer to our own WM_DDE_TERMINATE is not answered again.
            if (const auto it = std::find(g.told.begin(), g.told.end(), sender); it != g.told.end()) {
                g.told.erase(it);
                return 0;
            }
            // A server that ends the conversation is owed a terminate in return; with terminating
            // set, this message already is that return. Clearing g.server below also lets a
            // waiting SendProgmanCommand leave its loop.
            if (!g.terminating) PostMessage(sender, WM_DDE_TERMINATE, static_cast<WPARAM>(hwnd), 0);
            if (sender == g.server) g.server = 0;
            return 0;
        case WM_TIMER:
            ++g.ticks;
            return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void CreateClient() {
    Installer& s = I();
    // Registered by the first call of each program run (a second one fails
    // harmlessly): the class goes with the instance that registered it.
    WNDCLASS wc{};
    wc.lpfnWndProc = &DdeClientProc;
    wc.hInstance = s.instance;
    wc.lpszClassName = kClientClass;
    RegisterClass(&wc);
    // The reset has to come before the window is made, because it clears g.client too.
    g = Conversation{};
    g.client = CreateWindow(kClientClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, s.instance, nullptr);
}

void DestroyClient() {
    if (g.client && IsWindow(g.client)) DestroyWindow(g.client);
    g.client = 0;
}

// A command parameter as Program Manager reads it: quoted when it holds one
// of its separators; none when it holds what quoting cannot carry.
bool Param(const std::string& value, std::string& out) {
    // Read as unsigned: in a signed char, bytes from 0x80 up, such as accented letters, would be
    // negative and fail the test for control characters.
    for (unsigned char c : value)
        if (c == '"' || c == '[' || c == ']' || c < 0x20) return false;
    // Blanks alone need no quotes: Kit Tools stays as it is, while Tools (Kit) becomes "Tools
    // (Kit)".
    out = value.find_first_of(",()") == std::string::npos ? value : "\"" + value + "\"";
    return true;
}

// The group's name of a [PROGMAN.GROUPS...] line: its section's text before
// the last '.', '_' read as a blank.
std::string GroupName(const std::string& section) {
    // Without a dot find_last_of returns npos, which min turns into the full length, so the whole
    // text is kept. Kit_Tools.EN gives "Kit Tools".
    std::string name = section.substr(0, std::min(section.find_last_of('.'), section.size()));
    for (char& c : name)
        if (c == '_') c = ' ';
    return name;
}

std::string Field(LPCSTR line, int n) {
    std::string out;
    if (line) setupinf::InfField(line, n, out);
    return out;
}

bool HasField(LPCSTR line, int n) {
    std::string out;
    // A field that is present but empty counts as absent.
    return line && setupinf::InfField(line, n, out) && !out.empty();
}

// Sends one command built from a format and its (checked) parameters.
WORD Send(const std::string& text) { return g.server ? static_cast<WORD>(SendProgmanCommand(g.server, text)) : 0; }

// The tail is pasted in unchecked, so it brings its own comma and must already be quoted where
// needed: "showgroup", Kit Tools and ",1" give [showgroup(Kit Tools,1)]. False means the name
// could not be carried; Program Manager's answer is not reported.
bool Command(const char* name, const std::string& group, const char* tail = "") {
    std::string p;
    if (!Param(group, p)) return false;
    Send(std::string("[") + name + "(" + p + tail + ")]");
    return true;
}

// Prepares Program Manager's window once per conversation.
void Prepare() {
    if (g.prepared || !g.server) return;
    g.prepared = true;
    BringWindowToTop(g.server);
    ShowWindow(g.server, IsZoomed(g.server) ? SW_SHOWMAXIMIZED : SW_RESTORE);
    EnableWindow(g.server, FALSE);
}

// Opens the conversation on first need. The false below means that only a Program Manager already
// running is contacted, not started.
bool EnsureConversation() {
    if (g.failed) return false;
    if (!g.server) {
        StartDdeConversation(I().windows_dir, "PROGMAN", "PROGMAN", false);
        if (!g.server) {
            g.failed = true;
            return false;
        }
    }
    Prepare();
    return true;
}

void EndConversation() {
    if (g.server && IsWindow(g.server)) {
        EnableWindow(g.server, TRUE);
        Send("[exitprogman(1)]");
    }
    // Tested again because the exit command may have closed the window, or cleared g.server while
    // its acknowledgement was awaited.
    if (g.server && IsWindow(g.server)) {
        g.terminating = true;
        PostMessage(g.server, WM_DDE_TERMINATE, static_cast<WPARAM>(g.client), 0);
    }
    g.server = 0;
}

void RestoreMain(HWND main) {
    if (main && IsIconic(main)) ShowWindow(main, SW_RESTORE);
}

}  // namespace

// The first character of the field selects the directory, the next four are skipped and the name
// starts at index 5, hence the minimum of six. A field of '3', four characters and KIT.HLP gives
// KIT.HLP in the system directory. On 0 the result is empty.
int ResolveProgmanPath(const std::string& field, std::string& out) {
    out.clear();
    if (field.size() < 6) return 0;
    const std::string name = field.substr(5);
    const Installer& s = I();
    switch (field[0]) {
        // Taken as written, without a directory or a check that the file exists.
        case '7': out = name; return 1;
        case '6': out = s.system_dir + "\\" + kOwnProgram; break;
        case '3':
        case '5':
            if (!setupinf::IsPlainFileName(name.c_str())) return 0;
            out = s.system_dir + "\\" + name;
            break;
        default:
            if (!setupinf::IsPlainFileName(name.c_str())) return 0;
            out = s.windows_dir + "\\" + name;
            break;
    }
    if (FileExists(out)) return 1;
    out.clear();
    return 0;
}

HWND StartDdeConversation(const std::string& directory, const char* application, const char* topic, bool start) {
    const ATOM app = GlobalAddAtom(application), top = GlobalAddAtom(topic);
    for (int attempt = 0; attempt < 2 && g.server == 0; ++attempt) {
        // Servers answer an initiate by SendMessage, so their acknowledgements arrive before the
        // broadcast returns and the flag need not stay set longer.
        g.initiating = true;
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, static_cast<WPARAM>(g.client), MAKELPARAM(app, top));
        g.initiating = false;
        if (g.server || !start) break;
        WinExec((directory + "\\PROGMAN.EXE").c_str(), SW_SHOWNORMAL);
    }
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(top);
    return g.server;
}

// Returns the status word of the acknowledgement. A 0 may also mean that the command was too long,
// was not posted or got no answer; of these only the last sets g.failed.
int SendProgmanCommand(HWND server, const std::string& command) {
    if (command.size() > kCommandMax) return 0;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(command.size() + 1));
    if (!block) return 0;
    std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
    GlobalUnlock(block);
    const LPARAM lParam = kWin32Build ? face32::PackDDElParam(WM_DDE_EXECUTE, 0, block)
                                      : static_cast<LPARAM>(MAKELONG(0, block));
    // Cleared before the post, so that an earlier answer is not taken for this one and the command
    // gets the full deadline.
    g.acked = false;
    g.status = 0;
    g.ticks = 0;
    // A block that was not posted still belongs to this side. g.failed stays clear here, so the
    // next EnsureConversation tries to connect again.
    if (!PostMessage(server, WM_DDE_EXECUTE, static_cast<WPARAM>(g.client), lParam)) {
        GlobalFree(block);
        g.server = 0;
        return 0;
    }
    // Only the conversation's messages and its own timer are taken: the
    // installer's other messages wait until the command is done.
    SetTimer(g.client, kWaitTimer, kWaitPeriodMs, nullptr);
    MSG m;
    while (!g.acked && g.ticks < kWaitPeriods) {
        if (PeekMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) {
            DispatchMessage(&m);
            continue;
        }
        if (PeekMessage(&m, g.client, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessage(&m);
            continue;
        }
        // Looked at only when the queue holds no DDE message, so an acknowledgement posted just
        // before the server closed still counts.
        if (!g.server || !IsWindow(server)) break;
        WaitMessage();
    }
    KillTimer(g.client, kWaitTimer);
    if (!g.acked) {
        // No answer: the server is given up and the block is not freed under
        // a server that may still read it.
        g.server = 0;
        g.failed = true;
        return 0;
    }
    // Once an execute is acknowledged, accepted or not, the block is the sender's to free.
    GlobalFree(block);
    return g.status;
}

// The result tells whether the conversation is still alive, not whether the group was made: a
// refusal by Program Manager still returns the server's window.
HWND CreateProgmanGroup(const std::string& name, const std::string& path, bool delete_first) {
    if (!EnsureConversation()) return 0;
    std::string file;
    if (!path.empty() && !Param(path, file)) return g.server;
    if (delete_first) Command("deletegroup", name);
    if (path.empty()) Command("creategroup", name);
    else Command("creategroup", name, ("," + file).c_str());
    // Program Manager adds items to its active group, so the new group has to be activated before
    // AddProgmanItem is called.
    Command("showgroup", name, ",1");
    return g.server;
}

HWND DeleteProgmanGroup(const std::string& name) {
    if (!EnsureConversation()) return 0;
    Command("deletegroup", name, kDeleteGroupByFile ? "" : ",0");
    return g.server;
}

int AddProgmanItem(const std::string& command, const std::string& argument, const std::string& name,
                   const std::string& icon, int index) {
    std::string line, item, icon_p;
    // Command and argument are checked as one string, so a comma in either puts the whole command
    // line in quotes.
    if (!Param(command + " " + argument, line) || !Param(name, item) || !Param(icon, icon_p)) return 0;
    // Deletes an item of the same name and keeps its position for the next additem, so a repeated
    // installation does not double the icon.
    Send("[replaceitem(" + item + ")]");
    char number[16];
    wsprintf(number, "%d", index);
    return Send("[additem(" + line + "," + item + "," + icon_p + "," + number + ")]");
}

int CreateProgmanGroups(HWND main) {
    Installer& s = I();
    if (kProgmanMinimize && main) ShowWindow(main, SW_MINIMIZE);
    CreateClient();
    int result = 0;
    LPSTR line = setupinf::FindInfSection(s.driver_text, ("PROGMAN.GROUPS." + s.language_code).c_str());
    if (line != nullptr) {
        result = 1;
        // Declared outside the loop: once a group file is found, deletion stays off for the lines
        // that follow too.
        bool delete_first = true;
        for (; line != nullptr && result; line = setupinf::NextInfLine(line)) {
            const std::string section = Field(line, 1), name = GroupName(section);
            std::string path;
            if (HasField(line, 2)) {
                const std::string file = Field(line, 2);
                if (!setupinf::IsPlainFileName(file.c_str())) {
                    setupinf::ReportInfError(main, file.c_str());
                    continue;
                }
                path = s.windows_dir + "\\" + file;
                if (FileExists(path)) delete_first = false;
            }
            std::string checked;
            // Checked here because CreateProgmanGroup does not report a refused name; the items
            // would then go to whatever group is active.
            if (!Param(name, checked)) {
                setupinf::ReportInfError(main, section.c_str());
                continue;
            }
            if (!CreateProgmanGroup(name, path, delete_first)) {
                result = 0;
                break;
            }
            // The first field serves twice: it gives the group's name and, unchanged, names the
            // section that lists its items.
            for (LPSTR item = setupinf::FindInfSection(s.driver_text, section.c_str()); item;
                 item = setupinf::NextInfLine(item)) {
                std::string icon, command, argument;
                if (HasField(item, 4)) ResolveProgmanPath(Field(item, 4), icon);
                const int index = HasField(item, 5) ? std::atoi(Field(item, 5).c_str()) : 0;
                // An item whose argument file cannot be resolved is left out, whereas an
                // unresolved icon only leaves the icon parameter empty.
                if (HasField(item, 3) && !ResolveProgmanPath(Field(item, 3), argument)) continue;
                ResolveProgmanPath(Field(item, 2), command);
                const std::string item_name = Field(item, 1);
                std::string p;
                // The same tests AddProgmanItem makes, repeated so that a bad line is reported; p
                // is only scratch.
                if (!Param(item_name, p) || !Param(command + " " + argument, p) || !Param(icon, p)) {
                    setupinf::ReportInfError(main, section.c_str());
                    continue;
                }
                AddProgmanItem(command, argument, item_name, icon, index);
            }
            if (g.failed) result = 0;
        }
        if (result) {
            LPSTR all = setupinf::FindInfSection(s.driver_text, "PROGMAN.GROUPS");
            // Groups without a file are reduced to icons first; the first one with a file is
            // opened last and so ends up active.
            for (LPSTR l = all; l; l = setupinf::NextInfLine(l))
                if (!HasField(l, 2)) Command("showgroup", GroupName(Field(l, 1)), ",2");
            for (LPSTR l = all; l; l = setupinf::NextInfLine(l))
                if (HasField(l, 2)) {
                    Command("showgroup", GroupName(Field(l, 1)), ",1");
                    break;
                }
            EndConversation();
            if (g.failed) result = 0;
        }
    }
    g.server = 0;
    RestoreMain(main);
    DestroyClient();
    return result;
}

int DeleteProgmanGroups(HWND main) {
    Installer& s = I();
    const HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
    if (kProgmanMinimize && main) ShowWindow(main, SW_MINIMIZE);
    CreateClient();
    LPSTR line = setupinf::FindInfSection(s.driver_text, ("PROGMAN.GROUPS." + s.language_code).c_str());
    int result = line != nullptr ? 1 : 0;
    for (; line != nullptr; line = setupinf::NextInfLine(line)) {
        // Groups listed without a file of their own are left in place.
        if (!HasField(line, 2)) continue;
        const std::string file = Field(line, 2);
        // ZANDRIS removes only the groups whose file is there.
        if (kDeleteGroupByFile && !(setupinf::IsPlainFileName(file.c_str()) && FileExists(s.windows_dir + "\\" + file)))
            continue;
        if (!DeleteProgmanGroup(GroupName(Field(line, 1)))) {
            result = 0;  // the uninstall must know the groups stayed
            break;
        }
    }
    // Does nothing when no conversation was opened or it has already been lost.
    EndConversation();
    if (g.failed) result = 0;
    RestoreMain(main);
    SetCursor(old);
    DestroyClient();
    return result;
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
