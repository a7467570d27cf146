// USER's records, shared by its source files and by the layer modules that
// build on the core (dialog manager, controls, property sheets).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/layer.h"
#include "platform/user/user.h"

namespace win::user::detail {

// The packing a message is in: the 16-bit face's or the 32-bit face's.
enum class Face : std::uint8_t { win16, win32 };

struct Task;
struct Fiber;

struct WindowClass {
    std::string name;  // registered spelling
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    INT cbClsExtra = 0;
    INT cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HINSTANCE module = 0;  // the module the class belongs to
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    std::string menu_name;
    bool has_menu_name = false;
    bool system = false;
    bool dialog = false;  // DWL_ values pointer-wide
    Face face = Face::win16;
    std::vector<BYTE> extra;  // class extra bytes
    int windows = 0;          // live windows of the class
};

struct Window {
    HWND hwnd = 0;
    WindowClass* cls = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    WORD id = 0;  // child id or menu handle
    HWND parent = 0;
    HWND owner = 0;
    std::vector<HWND> children;  // z-order, top first
    RECT rect{};                 // window rectangle, parent client coordinates (screen for top-level)
    std::string text;            // cp1252 bytes
    Task* task = nullptr;
    HINSTANCE hInstance = 0;
    WNDPROC proc = nullptr;
    std::vector<BYTE> extra;
    LONG_PTR dlg_longs[3] = {0, 0, 0};  // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER on dialog windows
    std::vector<std::pair<std::string, HANDLE>> props;
    Face face = Face::win16;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool needs_paint = false;
    bool erase_pending = false;
    RECT update{};
    bool destroying = false;
    bool created = false;  // WM_NCCREATE answered
};

// One queued message, in the sender's packing.
struct QueuedMessage {
    HWND hwnd = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt{};
    Face face = Face::win16;
};

struct Timer {
    HWND hwnd = 0;
    UINT id = 0;
    DWORD interval = 0;
    DWORD due = 0;  // clock value at which it fires next
    TIMERPROC proc = nullptr;
    std::uint64_t order = 0;  // creation order, for ties
};

struct Task {
    HTASK htask = 0;
    HINSTANCE instance = 0;
    HINSTANCE prev_instance = 0;
    std::string module;
    std::string cmd_line;
    INT show = 0;
    WINMAINPROC win_main = nullptr;
    std::deque<QueuedMessage> posted;
    std::deque<QueuedMessage> input;
    std::vector<Timer> timers;
    bool quit = false;
    INT quit_code = 0;
    bool running = true;
    INT exit_code = 0;
    Fiber* home = nullptr;
    MSG last{};  // for GetMessageTime/GetMessagePos
    bool host = false;
};

// ---- Tables ----
Window* FindWnd(HWND hwnd);  // live windows only
std::vector<HWND> TopLevelWindows();  // z-order, top first
Task* CurrentTask();
Task* FindTask(HTASK htask);
std::vector<Task*> LiveTasks();
Task* HostTask();

// ---- Messages ----
LRESULT SendTo(Window* w, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from);
bool PostTo(Task* task, const QueuedMessage& m);
void KillWindowTimers(HWND hwnd);
void DestroyTaskState(Task* task);  // windows, timers, queue
bool TaskHasWork(Task* task, HWND filter, UINT min, UINT max);
std::string DescribeQueue(Task* task);
DWORD NextTimerDue(bool* any);  // earliest due time over every task

// ---- Scheduler ----
// Wait until the current task has a message for the filter (or its prompt is
// answered). Returns false when the session winds down.
bool WaitForWork(HWND filter, UINT min, UINT max, long prompt = -1);
void YieldReady();
bool PeekIdle();  // a busy PeekMessage loop: true when it ran a script step
void ResetScheduler();

// ---- Script and prompts ----
enum class StepResult { ran, none, failed };
StepResult RunIdleStep();  // one script step
bool PromptAnswered(long prompt_index);
// Every task waits and the script has nothing left: report it (with the open box, if any).
void ReportIdle(const char* where);
// Called by every wait while the session winds down: aborts the process with a
// dump when code keeps looping long after the failure.
void WindDownBackstop();

// ---- The layer clock (KERNEL's), as USER uses it ----
DWORD Now();
void AdvanceClock(DWORD ms);
void ResetClock();

// ---- Program registry (INTERIM, see layer.h RegisterProgram) ----
struct ProgramImage {
    std::string module;  // module file name, upper case
    WINMAINPROC win_main = nullptr;
};
// 0 and fills image, or a Win16 error value (2, 3, 11, 19).
UINT ResolveProgram(const std::string& file, ProgramImage* image);

// ---- Spool-busy ports (the spooler marks them; OpenComm asks) ----
void SetPortSpoolBusy(const std::string& port, bool busy);
void ReleaseTaskPorts(HTASK task);
void SetWinding(bool on);

std::string Upper(std::string s);
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace win::user::detail
