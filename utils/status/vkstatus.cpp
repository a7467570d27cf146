/*
 * Runs the status window of a printer on a parallel port. WINMAIN takes title, port and mode from
 * the command line, files a Program record under the instance handle and pumps messages; WNDPROC
 * finds that record through P() and passes messages on to the On... functions. The port is claimed
 * at creation or on a later timer tick; further ticks read replies, which ParseReply condenses in
 * the shared receive buffer for ShowPanelText. Driver commands count jobs and lend or reclaim the
 * port. The claimed and polling bits and the destroyed flag record what has happened, so change
 * them only together with the action they stand for.
 */
#include "utils/status/vkstatus.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"
#include "platform/parport/parport.h"
#include "utils/status/statctl.h"
#include "utils/status/vkstatus_ids.h"
#include "vpdif/vpdif.h"

namespace vkstatus {

namespace {

using namespace win;

// The printer commands, sent piece by piece with their exact counts.
constexpr char PJLVARNOCKON[] = "\x1B%-31212X";
constexpr char USTARTPJL[] = "\x1B%-12345X@PJL\r\n";
constexpr char USTATUSDEVICEONCMD[] = "@PJL USTATUS DEVICE=ON\r\n";
constexpr char USTATUSDEVICEINFOCMD[] = "@PJL INFO STATUS\r\n";
constexpr char UENDPJL[] = "\x1B%-12345X";
// Kept for a program that switches the messages off again; nothing sends them.
[[maybe_unused]] constexpr char USTATUSDEVICEOFFCMD[] = "@PJL USTATUS DEVICE=OFF\r\n";
[[maybe_unused]] constexpr char PJLVARNOCKOFF[] = "\x1B%-31221X";

// Reply patterns, in index order.
constexpr const char* kPatterns[] = {"MESSAGE=", "DISP??Y=", "ONLINE=", "CODE="};

constexpr std::size_t kTitleSize = 128;
constexpr WORD kDefaultPollTime = 400;
constexpr WORD kFirstPollTime = 500;
constexpr UINT16 kTimer = 1;
constexpr int kStableReads = 100;

// One instance of the program: its data segment.
struct Program {
    HINSTANCE instance = 0;
    HWND hwnd = 0;
    char title[kTitleSize] = {};
    WORD port = 1;
    WORD mode = 1;
    INT16 debug = 0;
    WORD pollTime = kDefaultPollTime;
    INT16 alwaysOnTop = 0;
    INT16 beep = 1;
    // Jobs begun and not yet ended. JobEnd stops at 0, so a surplus end command does not drive it
    // negative.
    INT16 jobCount = 0;
    // Outlives jobCount: after the last job it stays set until HANDLEPOPUP has managed to open the
    // port, and reading is held back until then.
    bool jobSeen = false;
    bool online = true;
    bool destroyed = false;  // the destroy work ran (a cancelled claim runs it early)
    // One received block and its zero. ParseReply and TranslateRoman8 rewrite it in place, so
    // whatever needs the raw bytes must run before them.
    char USTATUSRECEIVEBUFFER[kReceiveData + 1] = {};
    // Scratch strings. Caption fills slot 0 and Box slot 1, because MessageBox needs both at the
    // same time; a text lasts until the next load into its slot.
    char text[2][128] = {};
    HICON icons[2] = {};  // off line, on line
    vpdif::VpdClient client;
};

// The unique_ptr keeps a Program at one address for its whole life, which the port driver's thunk
// depends on: it holds a pointer to the client inside the record.
std::map<HINSTANCE, std::unique_ptr<Program>>& programs() {
    static std::map<HINSTANCE, std::unique_ptr<Program>> all;
    return all;
}

// The running instance: the current task is the program whose code runs (a
// message sent to its window runs with it as the current task).
Program& P() {
    // The lookup goes by task and not by window handle, so it already works during WM_CREATE,
    // before hwnd has been stored.
    auto& all = programs();
    auto it = all.find(GetTaskInstance(GetCurrentTask()));
    if (it == all.end()) {
        static Program none;  // a window outlived its instance: nothing to do
        return none;
    }
    return *it->second;
}

void Trace(const Program& p, const char* text) {
    if (p.debug == 0) return;
    char line[160] = "\n\r";
    // The copy starts behind the two control characters and is cut to 157 characters and a zero.
    lstrcpyn(line + 2, text, static_cast<INT16>(sizeof line - 2));
    OutputDebugString(line);
}

// The caption of every box: string 12, the port digit and ':'.
const char* Caption(Program& p) {
    // Three bytes are held back so that the digit, the colon and the new zero fit even behind a
    // caption LoadString had to cut.
    LoadString(p.instance, IDS_CAPTION, p.text[0], sizeof p.text[0] - 3);
    const std::size_t n = std::strlen(p.text[0]);
    p.text[0][n] = static_cast<char>('0' + p.port);
    p.text[0][n + 1] = ':';
    p.text[0][n + 2] = '\0';
    return p.text[0];
}

// Returns the button pressed, which HookStatusPort uses to choose between retry, cancel and going
// on.
INT16 Box(Program& p, HWND owner, UINT16 id, UINT16 style) {
    LoadString(p.instance, id, p.text[1], sizeof p.text[1]);
    return MessageBox(owner, p.text[1], Caption(p), style);
}

void CALLBACKPROC(void*) {}

WORD Word(HWND hwnd, INT16 index) { return GetWindowWord(hwnd, index); }
void SetWord(HWND hwnd, INT16 index, WORD value) { SetWindowWord(hwnd, index, value); }

// NOMOVE and NOSIZE make the four zeros count for nothing, and NOACTIVATE leaves the focus where
// the user has it.
void ZOrder(HWND hwnd, HWND after, UINT16 extra = 0) {
    SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | extra);
}

void SetJobText(Program& p, UINT16 id) {
    LoadString(p.instance, id, p.text[1], sizeof p.text[1]);
    SetDlgItemText(p.hwnd, IDC_JOB, p.text[1]);
}

// ---- the port ----

void TRANSMITPROC(Program& p, const char* bytes, WORD count) {
    const INT16 sent = vpdif::PUTVXDOEMTXDATA(p.client, bytes, count, p.port);
    // With no entry point the count comes back as 0, so that case is reported here as a short
    // write too. The caller still goes on to its next piece.
    if (sent != static_cast<INT16>(count)) Box(p, p.hwnd, IDS_SEND_FAILED, MB_OK | MB_ICONSTOP);
}

void SendStatusRequest(Program& p) {
    if (p.mode == 0) {
        TRANSMITPROC(p, PJLVARNOCKON, sizeof PJLVARNOCKON - 1);
        return;
    }
    // The order matters: the first piece enters PJL, the second turns on reports of later changes,
    // the third asks for the present state so that the window need not wait for a change, and the
    // last leaves PJL again.
    TRANSMITPROC(p, USTARTPJL, sizeof USTARTPJL - 1);
    TRANSMITPROC(p, USTATUSDEVICEONCMD, sizeof USTATUSDEVICEONCMD - 1);
    TRANSMITPROC(p, USTATUSDEVICEINFOCMD, sizeof USTATUSDEVICEINFOCMD - 1);
    TRANSMITPROC(p, UENDPJL, sizeof UENDPJL - 1);
}

// The claim step: the lock atom (the status title), or 0.
ATOM HookStatusPort(Program& p) {
    // No atom has been added at this point, so returning 0 leaves nothing to clean up.
    if (vpdif::GETVXDENTRYPOINT(p.client) != 0) return 0;
    for (;;) {
        // Global atoms are counted. The retry and cancel paths delete the one added in this pass;
        // on the other exits the atom passes to the caller, who must delete it.
        const ATOM atom = GlobalAddAtom(p.title);
        const INT16 result = vpdif::HOOKVXDOEMCALLBACK(p.client, &CALLBACKPROC, p.port);
        if (result == 0) {
            // Set on success alone, so that OnDestroy releases the port only if it was really
            // claimed.
            SetWord(p.hwnd, kWordState, Word(p.hwnd, kWordState) | kStateClaimed);
            Trace(p, "<< VK STATUS HOOK>>");
            return atom;
        }
        UINT16 text = IDS_WRONG_VPD, style = MB_OK | MB_ICONSTOP;
        // Results 1 to 3 double as the string ids of their messages. For these the hook is
        // released before the box appears, so a retry begins afresh. A result outside 0 to 4, such
        // as -1, shows the wrong-driver text with just an OK button and then leaves by the last
        // return.
        if (result >= 1 && result <= 3) {
            vpdif::RELEASEVXDOEMCALLBACK(p.client, &CALLBACKPROC, p.port);
            text = static_cast<UINT16>(result);
            style = MB_SYSTEMMODAL | MB_ICONSTOP | MB_RETRYCANCEL;
        } else if (result == 4) {
            // Another program holds the port: it stays theirs.
            text = IDS_CLAIM_IN_USE;
            style = MB_ICONSTOP | MB_RETRYCANCEL;
        }
        const INT16 answer = Box(p, p.hwnd, text, style);
        if (answer == IDRETRY) {
            GlobalDeleteAtom(atom);
            continue;
        }
        if (answer == IDCANCEL) {
            GlobalDeleteAtom(atom);
            // Sent, not posted: OnDestroy has finished and set p.destroyed when this returns, and
            // callers test that flag before they touch the window again.
            SendMessage(p.hwnd, WM_DESTROY, 0, 0);
            return 0;
        }
        return atom;  // a wrong port driver: go on as though the port were ours
    }
}

// Giving up here is no error. The polling bit stays clear, so OnTimer comes back at the next tick
// until one attempt gets through.
void RequestStatusIfPortFree(Program& p) {
    // The driver holds the lock while it reads from the printer itself.
    if (GlobalFindAtom(p.title) != 0) return;
    const ATOM atom = HookStatusPort(p);
    if (atom == 0) return;
    // The atom is kept until the request is out, so a program that looks for the title finds the
    // port taken meanwhile.
    SendStatusRequest(p);
    GlobalDeleteAtom(atom);
    // The timer id is the same, so this replaces the 500 ms start interval with pollTime.
    SetTimer(p.hwnd, kTimer, p.pollTime, nullptr);
    SetWord(p.hwnd, kWordState, Word(p.hwnd, kWordState) | kStatePolling);
    SetJobText(p, IDS_WAITING);
}

// ---- the poll step ----

void ShowOnline(Program& p) {
    // Loaded once: the icon resources are the module's and shared.
    HICON& icon = p.icons[p.online ? 1 : 0];
    if (icon == 0) icon = LoadIcon(p.instance, p.online ? "ICON_ONLINE" : "ICON_OFFLINE");
    SendDlgItemMessage(p.hwnd, IDC_LAMP, WM_USER, icon, 0);
    LoadString(p.instance, p.online ? IDS_ON_LINE : IDS_OFF_LINE, p.text[1], sizeof p.text[1]);
    SetDlgItemText(p.hwnd, IDC_ONLINE, p.text[1]);
}

INT16 HANDLEPOPUP(Program& p) {
    // The lines are sampled first because they decide whether the driver is asked at all. During a
    // job, 5Fh (10h and 08h set) skips the tick, while 07h lets it read. The result is 1 when the
    // buffer starts with new panel text.
    const WORD lines = MYSTATUSCHECK(p.port);
    if (p.jobSeen) {
        if (p.jobCount == 0) {
            // After the last job the port reads again once the spooler let it go.
            char device[] = "LPT1:";
            device[3] = static_cast<char>('0' + p.port);
            // Opening the port is just a probe, closed again at once. Whether or not it succeeds,
            // this tick reads nothing; after a success the next one may.
            const INT16 comm = OpenComm(device, 0, 0);
            if (comm > 0) {
                CloseComm(comm);
                p.jobSeen = false;
            }
            return 0;
        }
        // During a job the printer is read only while it signals an error off line.
        if (lines & (0x100 | 0x10 | 0x08)) return 0;
    } else if (lines & 0x100) {
        return 0;
    }
    if (vpdif::CHECKVXDDATAAVAILABLE(p.client, p.port) == 0) return 0;
    char* buffer = p.USTATUSRECEIVEBUFFER;
    const INT16 got = vpdif::GETVXDOEMRXDATA(p.client, buffer, kReceiveData, p.port);
    if (got <= 0) {
        Trace(p, "<<No character to read>>");
        return 0;
    }
    // JobEnd may have minimised the window; a fresh reply brings it back without taking the focus.
    if (IsIconic(p.hwnd)) ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
    // The buffer is one byte longer than kReceiveData, so a full block of 2048 bytes still gets
    // its zero, at index 2048. ParseReply relies on that zero to stop.
    buffer[static_cast<std::size_t>(got) > kReceiveData ? kReceiveData : static_cast<std::size_t>(got)] = '\0';
    if (p.debug) {
        Trace(p, "<<-----------------KeldoStartRead---------->>\n\r");
        OutputDebugString(buffer);
        Trace(p, "<<------------------KeldoEndRead----------->>");
    }
    const ReplyFacts facts = ParseReply(buffer, p.mode, p.online);
    // In mode 0 ParseReply does not look for ONLINE=, so the lamp is left alone.
    if (p.mode == 1) {
        p.online = facts.online;
        ShowOnline(p);
    }
    const HWND top = p.alwaysOnTop ? HWND_TOPMOST : HWND_TOP;
    // Code 10001 keeps the window in its layer, silent and not raised; 40021 raises it and beeps
    // if the beep is on. A reply without CODE= has code 0 and so counts as not routine.
    const bool routine = facts.code >= 10000 && facts.code <= 10999;
    if (routine) ZOrder(p.hwnd, p.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST);
    else ZOrder(p.hwnd, top, SWP_SHOWWINDOW);
    if (p.beep && !routine) MessageBeep(MB_ICONEXCLAMATION);
    return facts.display ? 1 : 0;
}

// Call it only after HANDLEPOPUP returned 1: the buffer then begins with the last display field of
// the reply.
void ShowPanelText(Program& p) {
    char* text = p.USTATUSRECEIVEBUFFER;
    TranslateRoman8(text);
    // The colour first: the control repaints as soon as its text changes.
    SetWord(p.hwnd, kWordColour, PanelColour(text));
    SetDlgItemText(p.hwnd, IDC_PRINTER, text);
}

void OnTimer(Program& p) {
    // The polling bit splits the ticks: until it is set they try to claim the port and send the
    // request, afterwards they read.
    if (!(Word(p.hwnd, kWordState) & kStatePolling)) {
        RequestStatusIfPortFree(p);
        return;
    }
    if (HANDLEPOPUP(p)) ShowPanelText(p);
}

// ---- window life ----

void OnCreate(Program& p, HWND hwnd) {
    // Stored before anything else, since the helpers below work on p.hwnd while CreateDialog has
    // not yet returned the handle to WINMAIN.
    p.hwnd = hwnd;
    const INT16 poll = GetProfileInt(kSection, "pollTime", static_cast<INT16>(kDefaultPollTime));
    // A zero or negative profile value falls back to 400 ms.
    p.pollTime = poll < 1 ? kDefaultPollTime : static_cast<WORD>(poll);
    p.alwaysOnTop = GetProfileInt(kSection, "AlwaysOnTop", static_cast<INT16>(0));
    const INT16 x = GetProfileInt(kSection, "xpos", static_cast<INT16>(0));
    const INT16 y = GetProfileInt(kSection, "ypos", static_cast<INT16>(0));
    p.beep = GetProfileInt(kSection, "Beep", static_cast<INT16>(1));

    RECT r{};
    GetWindowRect(hwnd, &r);
    // Mode 0 narrows the window in proportion, so a width of 502 becomes 442. In mode 1 SWP_NOSIZE
    // makes SetWindowPos ignore width and height.
    INT16 width = static_cast<INT16>(r.right - r.left);
    UINT16 flags = SWP_NOACTIVATE | SWP_SHOWWINDOW;
    if (p.mode == 0) width = static_cast<INT16>(static_cast<LONG>(width) * 221 / 251);  // hides the on-line column
    else flags |= SWP_NOSIZE;
    SetWindowPos(hwnd, p.alwaysOnTop ? HWND_TOPMOST : HWND_TOP, x, y, width, r.bottom - r.top, flags);

    const HMENU menu = GetSystemMenu(hwnd, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    LoadString(p.instance, IDS_MENU_TOPMOST, p.text[1], sizeof p.text[1]);
    AppendMenu(menu, MF_STRING | (p.alwaysOnTop == 1 ? MF_CHECKED : 0), IDM_TOPMOST, p.text[1]);
    LoadString(p.instance, IDS_MENU_BEEP, p.text[1], sizeof p.text[1]);
    AppendMenu(menu, MF_STRING | (p.beep == 1 ? MF_CHECKED : 0), IDM_BEEP, p.text[1]);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    LoadString(p.instance, IDS_MENU_ABOUT, p.text[1], sizeof p.text[1]);
    AppendMenu(menu, MF_STRING, IDM_ABOUT, p.text[1]);

    SetWord(hwnd, kWordFocus, 0);
    SetWord(hwnd, kWordPort, p.port);
    SetWord(hwnd, kWordState, 0);
    SetWord(hwnd, kWordColour, 2);
    SetJobText(p, IDS_INIT);  // the controls come after WM_CREATE: the template's text stays
    SetWord(hwnd, kWordMode, p.mode);
    // Started before the first attempt. If the port is taken, this timer brings the next try; if
    // the claim succeeds, the call below has already set pollTime, which a later SetTimer here
    // would overwrite.
    SetTimer(hwnd, kTimer, kFirstPollTime, nullptr);
    RequestStatusIfPortFree(p);
}

void OnDestroy(Program& p, HWND hwnd) {
    // A cancelled claim sends WM_DESTROY while the window still exists, and the real one follows
    // when WINMAIN destroys it. The second must not save, release or quit again.
    if (p.destroyed) return;
    p.destroyed = true;
    Trace(p, "<<DESTORY VKSTATUS>>");
    RECT r{};
    GetWindowRect(hwnd, &r);
    char number[8];
    wsprintf(number, "%d", static_cast<int>(r.left));
    WriteProfileString(kSection, "xpos", number);
    wsprintf(number, "%d", static_cast<int>(r.top));
    WriteProfileString(kSection, "ypos", number);
    // While the driver has the port on loan the bit is clear, so nothing is released twice.
    if (Word(hwnd, kWordState) & kStateClaimed) {
        Trace(p, "<< DESTORY RELEASE>>");
        vpdif::RELEASEVXDOEMCALLBACK(p.client, &CALLBACKPROC, p.port);
        SetWord(hwnd, kWordState, Word(hwnd, kWordState) & ~kStateClaimed);
    }
    KillTimer(hwnd, kTimer);
    // Another instance still shows its About picture with this class.
    if (GetModuleUsage(p.instance) <= 1) UnregisterClass(statctl::kBitmapClass, p.instance);
    PostQuitMessage(0);
}

void JobEnd(Program& p, UINT16 text) {
    SetJobText(p, text);
    SetDlgItemText(p.hwnd, IDC_PAGE, "");
    // ReleasePort may have greyed Close; the end of the job gives it back.
    EnableMenuItem(GetSystemMenu(p.hwnd, FALSE), SC_CLOSE, MF_ENABLED);
    if (p.jobCount > 0) --p.jobCount;
    // A window that is not kept on top is minimised and put behind the others; a topmost one stays
    // in view.
    if (p.alwaysOnTop == 0) ShowWindow(p.hwnd, SW_SHOWMINNOACTIVE);
    ZOrder(p.hwnd, p.alwaysOnTop ? HWND_TOPMOST : HWND_BOTTOM, SWP_SHOWWINDOW);
    // The word is non-zero only while this window has the focus and took it from another. That
    // window may be gone by now, hence IsWindow.
    const auto focus = static_cast<HWND>(Word(p.hwnd, kWordFocus));
    if (focus != 0 && IsWindow(focus)) SetFocus(focus);
}

void ReleasePort(Program& p) {
    // Close stays grey while the driver has the port, until command 226 or the end of a job
    // enables it.
    EnableMenuItem(GetSystemMenu(p.hwnd, FALSE), SC_CLOSE, MF_GRAYED);
    vpdif::RELEASEVXDOEMCALLBACK(p.client, &CALLBACKPROC, p.port);
    SetWord(p.hwnd, kWordState, Word(p.hwnd, kWordState) & ~kStateClaimed);
}

void ClaimAndDropAtom(Program& p) {
    // The atom has to cover just the claim itself. A 0 means there is none to delete; p.destroyed
    // then tells the caller whether the program is ending.
    if (const ATOM atom = HookStatusPort(p)) GlobalDeleteAtom(atom);
}

void OnCommand(Program& p, WORD id, LPARAM lp) {
    switch (id) {
        case kJobStart: {
            Trace(p, "<<ID JOBSTART>>");
            ++p.jobCount;
            p.jobSeen = true;
            ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
            ZOrder(p.hwnd, p.alwaysOnTop ? HWND_TOPMOST : HWND_TOP, SWP_SHOWWINDOW);
            // The driver sends at most 139 characters; take no more than a line holds.
            char name[140] = {};
            if (const char* doc = reinterpret_cast<const char*>(lp)) lstrcpyn(name, doc, sizeof name);
            SetDlgItemText(p.hwnd, IDC_JOB, name);
            SetDlgItemText(p.hwnd, IDC_PAGE, "1");
            break;
        }
        case kNewPage: {
            Trace(p, "<<ID NEWPAGE>>");
            char number[8];
            // The low word is at most 65535, five digits and a zero, which fits the eight bytes.
            wsprintf(number, "%u", static_cast<unsigned>(LOWORD(static_cast<DWORD>(lp))));
            SetDlgItemText(p.hwnd, IDC_PAGE, number);
            break;
        }
        case kEndJobClaim:
            Trace(p, "<<ID ENDJOB>>");
            ClaimAndDropAtom(p);
            // If the user cancelled the claim, the destroy work has already run and the job
            // display is left as it is.
            if (!p.destroyed) JobEnd(p, IDS_WAITING);
            break;
        case kAbortJob:
            Trace(p, "<<ID ABORTJOB>>");
            ClaimAndDropAtom(p);
            if (!p.destroyed) JobEnd(p, IDS_USER_ABORT);
            break;
        case kReleasePort:
            Trace(p, "<<ID RELEASE VXD>>");
            ReleasePort(p);
            break;
        case kReleaseReadBack:
            Trace(p, "<<ID RELEASEREADBACK>>");
            // Unlike 225 this also stops the ticks, so no poll step touches the port until 226
            // sets the timer again.
            KillTimer(p.hwnd, kTimer);
            ReleasePort(p);
            break;
        case kHookPort:
            Trace(p, "<<ID HOOK VXD>>");
            EnableMenuItem(GetSystemMenu(p.hwnd, FALSE), SC_CLOSE, MF_ENABLED);
            // A port that is still claimed is not hooked a second time, but the timer and the
            // status request below are renewed either way.
            if (!(Word(p.hwnd, kWordState) & kStateClaimed)) ClaimAndDropAtom(p);
            // A cancelled claim ended the program: nothing to poll or send.
            if (p.destroyed) break;
            SetTimer(p.hwnd, kTimer, p.pollTime, nullptr);
            SendStatusRequest(p);
            break;
        case kEndJob:
            Trace(p, "<<ID ENDJOB>>");
            JobEnd(p, IDS_WAITING);
            break;
        default: break;
    }
}

// Centred over the widest ancestor's client area, two fifths of the free
// height above, inside the screen.
void PlaceAbout(HWND dlg) {
    HWND widest = GetParent(dlg);
    int depth = 0;
    INT16 best = -1;
    // Only a strictly wider ancestor replaces the choice, so the nearest one wins a tie, and the
    // start value -1 lets even a zero-width parent count. The depth limit guarantees an end; on
    // reaching it the direct parent is used.
    for (HWND w = GetParent(dlg); w != 0 && depth < 32; w = GetParent(w), ++depth) {
        RECT c{};
        GetClientRect(w, &c);
        if (c.right - c.left > best) {
            best = static_cast<INT16>(c.right - c.left);
            widest = w;
        }
    }
    if (depth >= 32) widest = GetParent(dlg);
    RECT self{};
    GetWindowRect(dlg, &self);
    const INT16 w = static_cast<INT16>(self.right - self.left), h = static_cast<INT16>(self.bottom - self.top);
    const INT16 sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT area{0, 0, sw, sh};
    if (widest != 0) {
        RECT outer{}, client{};
        GetWindowRect(widest, &outer);
        GetClientRect(widest, &client);
        // The client area sits at the bottom of the frame, centred across it.
        const INT16 side = static_cast<INT16>(((outer.right - outer.left) - client.right) / 2);
        // A frame 408 wide round a client area of 400 gives a side of 4, taken for the bottom
        // border as well. The top is then counted up from the bottom, which leaves out caption and
        // menu.
        area.left = static_cast<INT16>(outer.left + side);
        area.right = static_cast<INT16>(area.left + client.right);
        area.bottom = static_cast<INT16>(outer.bottom - side);
        area.top = static_cast<INT16>(area.bottom - client.bottom);
    }
    INT16 x = static_cast<INT16>(area.left + ((area.right - area.left) - w) / 2);
    // With an area 300 high and a box of 100, the 200 left over put the box 80 below the area's
    // top.
    INT16 y = static_cast<INT16>(area.top + ((area.bottom - area.top) - h) * 2 / 5);
    // Right and bottom are corrected first, left and top last, so a box larger than the screen
    // still shows its upper left corner.
    if (x + w > sw) x = static_cast<INT16>(sw - w);
    if (y + h > sh) y = static_cast<INT16>(sh - h);
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dlg, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL16 ABOUTDLGFN(HWND dlg, UINT16 msg, UINT16 wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: PlaceAbout(dlg); return TRUE;
        // Whichever command arrives closes the box.
        case WM_COMMAND: EndDialog(dlg, static_cast<INT16>(wp)); return TRUE;
        default: return FALSE;
    }
}

void OnSysCommand(Program& p, WORD id) {
    const HMENU menu = GetSystemMenu(p.hwnd, FALSE);
    switch (id) {
        case IDM_ABOUT: DialogBox(p.instance, MAKEINTRESOURCE(DLG_ABOUT), p.hwnd, &ABOUTDLGFN); break;
        case IDM_TOPMOST:
            // A switch is flipped, ticked in the menu and written to the profile in one go, so the
            // next start, which reads it in OnCreate, agrees with what the user last saw.
            p.alwaysOnTop = p.alwaysOnTop ? 0 : 1;
            CheckMenuItem(menu, IDM_TOPMOST, p.alwaysOnTop ? MF_CHECKED : MF_UNCHECKED);
            WriteProfileString(kSection, "AlwaysOnTop", p.alwaysOnTop ? "1" : "0");
            ZOrder(p.hwnd, p.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST);
            break;
        case IDM_BEEP:
            p.beep = p.beep ? 0 : 1;
            CheckMenuItem(menu, IDM_BEEP, p.beep ? MF_CHECKED : MF_UNCHECKED);
            WriteProfileString(kSection, "Beep", p.beep ? "1" : "0");
            break;
        default: break;
    }
}

void OnColourRequest(HWND hwnd, HWND control, LPARAM lp) {
    // A COLORREF has red in its lowest byte, so these are red, yellow and green, in the order of
    // PanelColour's 0, 1 and 2. A state above 2 is taken as 2, and controls other than the panel
    // get blue.
    static constexpr COLORREF kPanel[] = {0x0000FF, 0x00FFFF, 0x00FF00};
    if (HIWORD(static_cast<DWORD>(lp)) != 5) {
        const WORD state = Word(hwnd, kWordColour);
        const COLORREF colour = GetDlgCtrlID(control) == IDC_PRINTER ? kPanel[state <= 2 ? state : 2] : 0xFF0000;
        statctl::CPSETCTLFONT(control, 0, colour);
    }
    statctl::CPSETCTLBRUSH(control, 0);
}

LRESULT WNDPROC(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    Program& p = P();
    switch (msg) {
        case WM_CREATE: OnCreate(p, hwnd); return 0;
        case WM_DESTROY: OnDestroy(p, hwnd); return 0;
        case WM_TIMER:
            if (wp == kTimer) OnTimer(p);
            return 0;
        case WM_COMMAND:
            // The range includes 221, which OnCommand ignores; none of these nine numbers reaches
            // DefDlgProc.
            if (wp >= kJobStart && wp <= kEndJob) {
                OnCommand(p, wp, lp);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if (wp == IDM_ABOUT || wp == IDM_TOPMOST || wp == IDM_BEEP) {
                OnSysCommand(p, wp);
                return 0;
            }
            break;
        case statctl::kColourRequest: OnColourRequest(hwnd, static_cast<HWND>(wp), lp); break;
        case WM_CLOSE:
            // The window is the program: closing it ends it (a dialog would
            // only be told Cancel, which this one has not got).
            DestroyWindow(hwnd);
            return 0;
        // wParam is the window that had the focus before, kept for JobEnd. Forgetting it on
        // WM_KILLFOCUS means a user who has moved on is not pulled back.
        case WM_SETFOCUS: SetWord(hwnd, kWordFocus, wp); break;
        case WM_KILLFOCUS: SetWord(hwnd, kWordFocus, 0); break;
        default: break;
    }
    return DefDlgProc(hwnd, msg, wp, lp);
}

BOOL16 RegisterStatusClass(HINSTANCE instance) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &WNDPROC;
    // Ten bytes hold the five window words at offsets 30 to 38; a further word needs more room
    // here.
    wc.cbWndExtra = DLGWINDOWEXTRA + 10;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "ICON_KELDO");
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClass(&wc) != 0;
}

INT16 WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR cmd, INT16 show) {
    auto owned = std::make_unique<Program>();
    Program& p = *owned;
    p.instance = instance;
    // The title is the command line up to and including its first ':'; the
    // character before it is the port, the one after it the mode.
    const char* line = cmd ? cmd : "";
    // Stops at 127 characters, so the copied title keeps a zero from the cleared array.
    std::size_t length = 0;
    while (length < kTitleSize - 1 && line[length] != '\0') ++length;
    // For "Status LPT2:0" the colon is at index 11: the title is the first 12 characters, the port
    // 2 and the mode 0. With nothing after the colon the mode is 1. A colon in first place is
    // refused, as there is no port character before it.
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr || colon == line) return 0;
    if (colon[-1] < '1' || colon[-1] > '3') return 0;
    const std::size_t titleLength = static_cast<std::size_t>(colon - line) + 1;
    std::memcpy(p.title, line, titleLength);
    p.port = static_cast<WORD>(colon[-1] - '0');
    p.mode = titleLength < length && colon[1] == '0' ? 0 : 1;
    p.debug = GetProfileInt(kSection, "Debug", static_cast<INT16>(0));

    // Must come before the window is created, because WNDPROC finds the record through this map.
    // Moving the pointer does not move the Program, so p stays valid.
    programs()[instance] = std::move(owned);
    vpdif::VpdClientInit(p.client, &p);
    INT16 result = 0;
    if (vpdif::GETVXDENTRYPOINT(p.client) != 0) {
        Box(p, 0, IDS_NO_VPD, MB_OK | MB_ICONSTOP);
    } else {
        // Window classes are shared by the instances of a program, so just the first one registers
        // them.
        if (previous == 0) {
            RegisterStatusClass(instance);
            statctl::FREGISTERBITMAPCONTROL(instance);
            statctl::REGISTERCPCLASS(instance);
        } else {
            statctl::CPSETLIBRARYINSTANCE(instance);
        }
        // No dialog procedure is passed: the window class has WNDPROC, which hands the rest to
        // DefDlgProc.
        const HWND hwnd = CreateDialog(instance, MAKEINTRESOURCE(DLG_STATUS), 0, nullptr);
        if (hwnd != 0) {
            ShowWindow(hwnd, show);
            SetWindowText(hwnd, p.title);
            MSG m;
            while (GetMessage(&m, 0, 0, 0)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            result = static_cast<INT16>(m.wParam);
            // After a cancelled claim the loop ends with the window still there, so it is
            // destroyed here, while its record still exists.
            if (IsWindow(hwnd)) DestroyWindow(hwnd);
        }
    }
    statctl::CpInstanceEnd(instance);
    // This frees the Program, so p must not be used after it.
    programs().erase(instance);
    return result;
}

void reset_state() { programs().clear(); }

const module::CodeDescriptor kCode{
    .link = "VKSTATUS", .kind = module::CodeKind::Program, .win_main = &WINMAIN, .reset = &reset_state};
const module::CodeRegistration registration(kCode);

}  // namespace

// ---- the parts of the poll step that read bytes ----

WORD MYSTATUSCHECK(WORD port) {
    const WORD base = BiosLptBase(port);
    // Two reads in a row must agree; a register that keeps moving counts as
    // a transfer in progress, so the tick reads nothing.
    BYTE last = inp(static_cast<WORD>(base + 2)) & 0x08;
    bool settled = false;
    // The first read and up to 99 more; the loop ends at the first pair that agrees.
    for (int i = 1; i < kStableReads; ++i) {
        const BYTE now = inp(static_cast<WORD>(base + 2)) & 0x08;
        if (now == last) {
            settled = true;
            break;
        }
        last = now;
    }
    // A steady 08h in the control register and DFh in the status register give 5Fh. If the control
    // bit is 0 or never settles, 100h is added.
    const WORD transfer = (!settled || last == 0) ? 0x100 : 0;
    return static_cast<WORD>(transfer | (inp(static_cast<WORD>(base + 1)) ^ 0x80));
}

const char* FindReplyField(const char* text, const char* pattern) {
    // For "CODE=10001" the result points at the first 1. A match that ends the text points at the
    // zero, just like no match, so callers take an empty field there as absent.
    const char* p = pattern;
    for (; *text != '\0'; ++text) {
        if (*p == '?' || *p == *text) {
            if (*++p == '\0') return text + 1;
        } else {
            p = pattern;
        }
    }
    return text;
}

ReplyFacts ParseReply(char* buffer, WORD mode, bool online) {
    ReplyFacts f;
    f.online = online;
    if (mode == 1) {
        // All ONLINE= fields are read in turn and the last one that starts with T or F decides.
        // With none, the earlier state stands.
        for (const char* at = FindReplyField(buffer, kPatterns[2]); *at != '\0'; at = FindReplyField(at, kPatterns[2])) {
            f.online_seen = true;
            if (*at == 'F') f.online = false;
            else if (*at == 'T') f.online = true;
        }
    }
    // The code's digits, whatever stands between them, to the line's end;
    // it saturates rather than wrap.
    for (const char* at = FindReplyField(buffer, kPatterns[3]); *at != '\0' && *at != '\f' && *at != '\r' && *at != '\n'; ++at) {
        if (*at < '0' || *at > '9') continue;
        // Worked out in 64 bits: 429496729 followed by a 6 makes 4294967296, one too many for a
        // DWORD, and is held at FFFFFFFFh.
        const std::uint64_t next = static_cast<std::uint64_t>(f.code) * 10 + static_cast<unsigned>(*at - '0');
        f.code = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(next);
    }
    // Every display field in turn; the last one's text ends at the start of
    // the buffer. The copy never overtakes the scan, so nothing unread is lost.
    const char* pattern = mode == 1 ? kPatterns[1] : kPatterns[0];
    // This has to come last, since the copying overwrites the start of the buffer that the
    // searches above still needed.
    char* scan = buffer;
    for (;;) {
        const char* at = FindReplyField(scan, pattern);
        if (*at == '\0') break;
        f.display = true;
        std::size_t out = 0;
        for (; *at != '\0' && *at != '\f' && *at != '\r' && *at != '\n'; ++at)
            if (*at != '"') buffer[out++] = *at;
        // The search goes on behind the copied field, so DISPLAY="00 READY" leaves 00 READY in the
        // buffer unless a later field replaces it.
        scan = buffer + (at - buffer);
        buffer[out] = '\0';
    }
    return f;
}

BYTE Roman8ToAnsi(BYTE c) {
    static constexpr BYTE kTable[96] = {
        0x20, 0xC0, 0xC2, 0xC8, 0xCA, 0xCB, 0xCE, 0xCF, 0xB4, 0x60, 0x88, 0xA8, 0x98, 0xD9, 0xDB, 0xA3,  // A0
        0xAF, 0xDD, 0xFD, 0xB0, 0xC7, 0xE7, 0xD1, 0xF1, 0xA1, 0xBF, 0xA4, 0xA3, 0xA5, 0xA7, 0x83, 0xA2,  // B0
        0xE2, 0xEA, 0xF4, 0xFB, 0xE1, 0xE9, 0xF3, 0xFA, 0xE0, 0xE8, 0xF2, 0xF9, 0xE4, 0xEB, 0xF6, 0xFC,  // C0
        0xC5, 0xEE, 0xD8, 0xC6, 0xE5, 0xED, 0xF8, 0xE6, 0xC4, 0xEC, 0xD6, 0xDC, 0xC9, 0xEF, 0xDF, 0xD4,  // D0
        0xC1, 0xC3, 0xE3, 0xD0, 0xF0, 0xCD, 0xCC, 0xD3, 0xD2, 0xD5, 0xF5, 0x8A, 0x9A, 0xDA, 0x9F, 0xFF,  // E0
        0xDE, 0xFE, 0xB7, 0xB5, 0xB6, 0xBE, 0x96, 0xBC, 0xBD, 0xAA, 0xBA, 0xAB, 0x95, 0xBB, 0xB1, 0x20,  // F0
    };
    // The table covers A0h to FFh, so index 0 to 95 is in range for whatever byte gets this far.
    return c < 0xA0 ? c : kTable[c - 0xA0];
}

void TranslateRoman8(char* text) {
    // No character turns into a zero, so the text keeps its length.
    for (; *text != '\0'; ++text) *text = static_cast<char>(Roman8ToAnsi(static_cast<BYTE>(*text)));
}

WORD PanelColour(const char* text) {
    // "00" gives 2, "02" gives 1, and a lone "0" gives 2 like an empty text. The results index the
    // colours in OnColourRequest, so change both together.
    if (text[0] == '0') return text[1] == '0' ? 2 : text[1] != '\0' ? 1 : 2;
    if (text[0] >= '1' && text[0] <= '9') return 0;
    return 2;
}

}  // namespace vkstatus
