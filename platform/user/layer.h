// The layer's own side of USER: the scripted user that answers boxes and
// prompts, the pump that runs the script when every task would wait, failure
// reports with a dump of the session, configuration and inspection.
//
// A test is the host task. Tasks started with WinExec run when the host yields:
// Pump() lets them run until each one waits; RunScript() and RunFor() also feed
// them the script's steps and virtual time. When every task would wait and the
// script has nothing left, the session fails with a dump instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/user.h"

namespace win::user {

// ---- Failures ----
// Every failure the layer finds (a loop that would wait for ever, an unexpected
// box, SendMessage nested too deep, a queue overflow, ...) is kept here with a
// dump of the session, and handed to the handler (stderr by default). After a
// failure the session winds down: waiting loops get WM_QUIT and boxes answer
// Cancel where they can, so the caller returns instead of spinning.
using FailureHandler = std::function<void(const std::string& report)>;
void SetFailureHandler(FailureHandler handler);
void ReportFailure(const std::string& what);  // for other layer modules (spooler, dialogs)
std::vector<std::string> TakeFailures();     // and clears them
bool Failed();
bool WindingDown();
// A text dump: top-level windows with their children, each task's queue and
// timers, the prompts answered so far and the script position.
std::string DumpSession();
// Bytes as the dump shows them: in double quotes, '"' and '\' escaped, control
// bytes as \xHH.
std::string QuoteText(const std::string& bytes);

// ---- Text matching for expectations ----
struct Match {
    enum Kind { any, exact, glob } kind = any;
    std::string text;
    static Match Any() { return {}; }
    static Match Exact(std::string s) { return {exact, std::move(s)}; }
    // '*' any run of bytes, '?' one byte; case matters.
    static Match Glob(std::string s) { return {glob, std::move(s)}; }
    bool matches(const std::string& s) const;
};

// ---- Prompts: message boxes and every other question put to the user ----
enum class PromptKind {
    message_box,  // MessageBox
    file_name,    // the spooler's FILE: port: answer IDOK with a DOS path, or IDCANCEL
    dialog,       // a dialog or prompt by template id (the driver's prompt dialogs, later dialogs)
};

struct PromptRecord {
    PromptKind kind = PromptKind::message_box;
    HWND owner = 0;
    std::string text;     // the box text bytes
    std::string caption;  // as shown ("Error" for a NULL caption)
    UINT16 style = 0;
    INT16 id = 0;  // template or request id for dialogs
    INT16 answer = 0;
    std::string answer_text;  // a file name answer
    bool scripted = false;    // answered by the script (not lenient, not a failure)
    std::uint64_t seq = 0;    // the order among prompts, help and program calls (EventNumber)
};

// Put a question to the user (scripted, lenient or on the terminal). Runs a modal
// loop like a box does: the caller's messages are dispatched meanwhile and the
// owner is disabled. Returns the answer; text answers land in *answer_text.
INT16 AskUser(PromptKind kind, HWND owner, const std::string& text, const std::string& caption, UINT16 style,
            INT16 id, std::string* answer_text);

// Every prompt of this run, in the order they were put.
const std::vector<PromptRecord>& Prompts();

struct BeepRecord {
    UINT16 type;
};
const std::vector<BeepRecord>& Beeps();

struct HelpRecord {
    HWND hwnd;
    std::string file;
    UINT16 command;
    std::uintptr_t data;
    std::vector<std::pair<DWORD, DWORD>> ids;  // HELP_CONTEXTMENU / HELP_WM_HELP: the id pairs up to (0, 0)
    std::uint64_t seq = 0;
    std::string key;  // HELP_KEY, HELP_PARTIALKEY, HELP_COMMAND: the text, copied at the call
};
const std::vector<HelpRecord>& HelpCalls();

enum class AnswerMode {
    scripted,  // the script answers; an unexpected box fails
    lenient,   // the script answers when it can, else the default button (logged)
    terminal,  // interactive runs: ask on the terminal
};
void SetAnswerMode(AnswerMode mode);

// ---- The script ----
// Steps run in order, one each time every task would wait (or from RunScript).
void ScriptAdvance(DWORD ms);  // advance the clock
void ScriptPost(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam);
void ScriptSend(HWND hwnd, UINT16 msg, UINT16 wParam, LPARAM lParam);
void ScriptCall(std::string what, std::function<void()> fn);
void ScriptKey(INT16 vk, bool down);  // key state change, WM_KEYDOWN/UP to the focus window
void ScriptCursor(INT16 x, INT16 y);
// Answer the box that is open then; it must match (text, caption, style) and
// the answer must be one the box offers.
void ExpectBox(Match text, Match caption, INT16 answer);
void ExpectBox(Match text, Match caption, UINT16 style, INT16 answer);
// Answer another prompt (file name, dialog by id).
void ExpectPrompt(PromptKind kind, INT16 id, INT16 answer, std::string answer_text = {});
std::size_t ScriptStepsLeft();
void ClearScript();

// ---- Running the session from the host task ----
// Let every other task run until each waits; nothing of the script is used. A
// task in a busy PeekMessage loop never waits: it gets turns until it has found
// its queue empty SetIdlePeekLimit times (10,000) since this call.
void Pump();
// Pump, then run script steps one by one (pumping after each) until none is left.
void RunScript();
// The same, stopping early once `go_on` answers false (asked after every pump):
// a runner stops feeding a program that has ended.
void RunScriptWhile(const std::function<bool()>& go_on);
// Pump, then let virtual time pass: ms in all, stopping at every timer due so
// that timers fire in order. Script steps are not used.
void RunFor(DWORD ms);

// ---- Configuration ----
void SetSendDepthLimit(int depth);                 // default 64
void SetQueueLimit(std::size_t messages);          // default 10,000
void SetIdlePeekLimit(int empty_peeks);            // PeekMessage busy loop: default 10,000
void SetSystemMetric(INT16 index, INT16 value);
void SetSysColorValue(INT16 index, COLORREF colour);
// The look of the system colours: COLOR_MENU is white on 3.1, grey on 95. By
// default the Windows tree's flavour decides; this overrides it until a reset.
void SetWindows95Look(bool on);
// The cursor SetCursor last set (0 at start).
HCURSOR CurrentCursor();

// GDI hands BeginPaint its DC through this (none yet: BeginPaint's hdc is 0).
using PaintDcProvider = HDC (*)(HWND hwnd, bool begin);
void SetPaintDcProvider(PaintDcProvider provider);
// DefWindowProc's WM_ERASEBKGND fills the client area with the class brush
// through this (GDI installs it); TRUE when it filled, FALSE for no brush.
using EraseProvider = BOOL16 (*)(HWND hwnd, HDC hdc);
void SetEraseProvider(EraseProvider provider);

// ---- Programs ----
// WinExec and LoadModule start programs through the module loader: the first
// word of the command line names a module file of the tree, whose code link
// must name a registered program (platform/module/registry.h).
struct TaskInfo {
    HTASK task;
    HINSTANCE instance;
    HINSTANCE prev_instance;
    std::string module;    // module name, upper case ("VKSTATUS"); "HOST" for the test body
    std::string path;      // the module file, full DOS path
    std::string cmd_line;  // lpCmdLine as given to WinMain
    INT16 show = 0;
    bool running = true;
    INT16 exit_code = 0;
};
std::vector<TaskInfo> Tasks();  // every task started in this run, ended ones too
// Every WinExec and LoadModule call of this run, failed ones too: the module
// of the calling task ("HOST" for the test body), the command line and the
// result (an instance handle, or the error below 32).
struct ExecRecord {
    std::string caller;
    std::string command;
    INT16 show = 0;
    UINT16 result = 0;
    std::uint64_t seq = 0;
};
const std::vector<ExecRecord>& ExecCalls();
// The next number of the one sequence that orders prompts, WinHelp and
// WinExec calls of a run, so that a report can tell them in the order they came.
std::uint64_t EventNumber();

// A task of the host's own, as an application that calls a library's entry:
// `body` runs as its WinMain (its result the exit code), on a stack of its own,
// until its first yield, as a program that WinExec starts. Its module name is
// `module`; its instance is a handle of its own, with no module file behind
// it. Returns the instance, or 0.
HINSTANCE StartHostTask(const std::string& module, std::function<INT16(HINSTANCE)> body);

// Comm ports that exist (LPT1-LPT3 and COM1-COM2 by default).
void SetCommPortPresent(const std::string& port, bool present);

// Key state set by the script (the high bit of GetKeyState means down).
void SetKeyDown(INT16 vk, bool down);

// ---- For the dialog manager and the controls (a later layer module) ----
// Mark a class as a dialog class: its windows keep DWL_ values pointer-wide.
void MarkDialogClass(LPCSTR class_name, HINSTANCE hInstance);
// Register a system class (case-blind, visible to every module).
ATOM RegisterSystemClass(const face16::WNDCLASS& wc);
// Whether a window of the class can be made for the instance: a class of its
// module, a global class or a system class.
bool ClassAvailable(HINSTANCE instance, LPCSTR class_name);
// Where the activation goes when a modal box or dialog over `owner` ends: the
// owner's top-level window; when that is still held down by another modal
// window (disabled), an enabled visible window it owns (a modeless dialog over
// it); failing both, `was_active` (the window active before the box) when it
// can take it, else the owner as it is. The window activated gets WM_ACTIVATE,
// so a dialog puts back the focus it kept.
void ActivateAfterModal(HWND owner, HWND was_active);
// The box a prompt stands for takes the activation while it is up: the active
// window gets WM_ACTIVATE (inactive) while it still holds its focus, then the
// focus leaves it. Returns the window that was active.
HWND DeactivateForBox();

// ---- Focus and activation history ----
// Every change of the focus or of the active window, in order, numbered in the
// one sequence of EventNumber, so that a test can see where the focus went
// between two prompts after the windows involved are gone.
struct FocusRecord {
    HWND focus = 0;   // the focus window after the change (0: none)
    HWND active = 0;  // the active window after the change (0: none)
    std::uint64_t seq = 0;
};
const std::vector<FocusRecord>& FocusHistory();

}  // namespace win::user
