// USER's records, shared by its source files and by the layer modules that
// build on the core (dialog manager, controls, property sheets).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/tree.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"

namespace win::user::detail {

// The packing a message is in: the 16-bit face's or the 32-bit face's.
enum class Face : std::uint8_t { win16, win32 };

struct Task;
struct Fiber;

// Rectangles and points inside the core are 32-bit; each face converts.
struct Rect32 {
    INT32 left, top, right, bottom;
};
struct Point32 {
    INT32 x, y;
};
constexpr INT32 kUseDefault = INT32_MIN;  // CW_USEDEFAULT of either face

// A window procedure of either face.
struct Proc {
    Face face = Face::win16;
    face16::WNDPROC p16 = nullptr;
    face32::WNDPROC p32 = nullptr;
    explicit operator bool() const { return p16 || p32; }
    void set(face16::WNDPROC f) { face = Face::win16, p16 = f, p32 = nullptr; }
    void set(face32::WNDPROC f) { face = Face::win32, p32 = f, p16 = nullptr; }
    // A procedure of the other face cannot be called with this face's types: none.
    void get(face16::WNDPROC* out) const { *out = face == Face::win16 ? p16 : nullptr; }
    void get(face32::WNDPROC* out) const { *out = face == Face::win32 ? p32 : nullptr; }
    LONG_PTR as_long() const {
        return face == Face::win16 ? reinterpret_cast<LONG_PTR>(p16) : reinterpret_cast<LONG_PTR>(p32);
    }
    static Proc from_long(Face f, LONG_PTR v) {
        Proc p;
        p.face = f;
        if (f == Face::win16) p.p16 = reinterpret_cast<face16::WNDPROC>(v);
        else p.p32 = reinterpret_cast<face32::WNDPROC>(v);
        return p;
    }
};

struct WindowClass {
    std::string name;  // registered spelling
    ATOM atom = 0;
    UINT16 style = 0;
    Proc proc;
    INT16 cbClsExtra = 0;
    INT16 cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    std::string module_key;  // the module the class belongs to (fixed at registration)
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    std::string menu_name;
    bool has_menu_name = false;
    bool system = false;
    bool dialog = false;  // DWL_ values pointer-wide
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
    Rect32 rect{};               // window rectangle, parent client coordinates (screen for top-level)
    std::string text;            // cp1252 bytes
    Task* task = nullptr;
    HINSTANCE hInstance = 0;
    Proc proc;  // its face is the window's face
    std::vector<BYTE> extra;
    LONG_PTR dlg_longs[3] = {0, 0, 0};  // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER on dialog windows
    std::vector<std::pair<std::string, HANDLE>> props;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool needs_paint = false;
    bool erase_pending = false;
    Rect32 update{};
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
    Point32 pt{};
    Face face = Face::win16;
};

struct Timer {
    HWND hwnd = 0;
    UINT32 id = 0;
    DWORD interval = 0;
    DWORD due = 0;  // clock value at which it fires next
    void* proc = nullptr;  // a TIMERPROC of the face that set the timer
    std::uint64_t order = 0;  // creation order, for ties
};

struct Task {
    HTASK htask = 0;
    HINSTANCE instance = 0;
    HINSTANCE prev_instance = 0;
    std::string module;
    std::string path;  // the module file, full DOS path ("" for the host)
    std::string cmd_line;
    INT16 show = 0;
    WINMAINPROC win_main = nullptr;
    std::function<INT16(HINSTANCE)> body;  // a host task's work instead of a WinMain
    tree::CurrentDirectories dirs;
    std::deque<QueuedMessage> posted;
    std::deque<QueuedMessage> input;
    std::vector<Timer> timers;
    bool quit = false;
    INT16 quit_code = 0;
    bool running = true;
    INT16 exit_code = 0;
    Fiber* home = nullptr;
    DWORD last_time = 0;  // for GetMessageTime/GetMessagePos
    Point32 last_pt{};
    bool host = false;
};

// ---- Tables ----
Window* FindWnd(HWND hwnd);  // live windows only
std::vector<HWND> TopLevelWindows();  // z-order, top first
Task* CurrentTask();
Task* FindTask(HTASK htask);
std::vector<Task*> LiveTasks();
Task* HostTask();

// ---- The face-neutral core of the face calls (face.cpp wraps them) ----
struct ClassSpec {
    UINT32 style = 0;
    Proc proc;
    INT32 cbClsExtra = 0;
    INT32 cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    LPCSTR menu = nullptr;
    LPCSTR name = nullptr;
};
ATOM CoreRegisterClass(const ClassSpec& spec);
WindowClass* CoreFindClass(HINSTANCE hInstance, LPCSTR name);
HWND CoreCreateWindow(DWORD exstyle, LPCSTR cls, LPCSTR name, DWORD style, INT32 x, INT32 y, INT32 cx, INT32 cy,
                      HWND parent, HMENU menu, HINSTANCE inst, LPVOID param);
LRESULT CoreSend(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from);
BOOL16 CorePost(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from);
BOOL16 CorePostApp(HTASK task, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from);
// Messages come out repacked for the caller's face.
BOOL16 CoreGet(QueuedMessage* out, HWND hwnd, UINT32 min, UINT32 max, Face face);
BOOL16 CorePeek(QueuedMessage* out, HWND hwnd, UINT32 min, UINT32 max, UINT32 flags, Face face);
BOOL16 CoreTranslate(const QueuedMessage& m);
LRESULT CoreDispatch(const QueuedMessage& m, Face from);
LRESULT CoreDefWindowProc(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam);
UINT32 CoreSetTimer(HWND hwnd, UINT32 id, UINT32 ms, void* proc);
BOOL16 CoreEnum(const std::vector<HWND>& windows, const std::function<bool(HWND)>& fn);
std::vector<HWND> ChildrenDeep(HWND parent);
std::vector<HWND> TaskTopWindows(HTASK task);
bool CoreWindowRect(HWND hwnd, Rect32* out);
bool CoreClientRect(HWND hwnd, Rect32* out);
void CoreInvalidate(HWND hwnd, const Rect32* r, bool erase);
void CoreValidate(HWND hwnd);
bool CoreUpdateRect(HWND hwnd, Rect32* out);
HDC CoreBeginPaint(HWND hwnd, Rect32* paint, bool* erase);
EraseProvider& BackgroundEraser();
void CoreEndPaint(HWND hwnd);
Point32 CoreCursor();
// Repacks a message for a receiver of another face.
void Repack(std::uint32_t& msg, std::uintptr_t& wParam, LPARAM& lParam, Face from, Face to);
LRESULT CallProc(const Proc& proc, HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam);

// ---- Messages ----
LRESULT SendTo(Window* w, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from);
bool PostTo(Task* task, const QueuedMessage& m);
void KillWindowTimers(HWND hwnd);
void DestroyTaskState(Task* task);  // windows, timers, queue
bool TaskHasWork(Task* task, HWND filter, UINT16 min, UINT16 max);
std::string DescribeQueue(Task* task);
DWORD NextTimerDue(bool* any);  // earliest due time over every task

// ---- Scheduler ----
// Wait until the current task has a message for the filter (or its prompt is
// answered). Returns false when the session winds down.
bool WaitForWork(HWND filter, UINT16 min, UINT16 max, long prompt = -1);
void YieldReady();
// An empty PeekMessage: yields when allowed; a long run of them with nothing
// else to run is an idle loop. True when it ran a script step.
bool PeekIdle(bool may_yield);
void ResetScheduler();

// ---- Script and prompts ----
enum class StepResult { ran, none, failed };
StepResult RunIdleStep();  // one script step
// Called from a ScriptCall step: the same step runs again next time (a wait on a condition).
void ScriptRepeatStep();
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

// ---- A program to start (resolved by the module loader) ----
struct ProgramImage {
    std::string module;  // module name, upper case ("VKSTATUS")
    std::string path;    // full DOS path of the module file
    WINMAINPROC win_main = nullptr;
    std::function<INT16(HINSTANCE)> body;  // a host task (StartHostTask): no module behind it
    HINSTANCE instance = 0;
    HINSTANCE prev_instance = 0;
};

// ---- Spool-busy ports (the spooler marks them; OpenComm asks) ----
void SetPortSpoolBusy(const std::string& port, bool busy);
void ReleaseTaskPorts(HTASK task);
void SetWinding(bool on);

std::string Upper(std::string s);
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace win::user::detail
