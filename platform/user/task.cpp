// Tasks on their own stacks, the cooperative scheduler and programs started by
// name.
//
// A fiber is a stack with a saved context; each task has its home fiber, and
// the test body runs on the host fiber (the thread's own stack). Only one fiber
// runs; control moves only at the yield points. A fiber that waits is blocked
// until its task has a message for its filter; a fiber that yielded is ready.
// When the running fiber would wait and no other can run, the script's next
// step runs; when there is none, the session fails with a dump.
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/user/internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIT_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_FIBER_ASAN 1
#endif
#endif
#ifdef KIT_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace win::user::detail {

enum class FiberState { running, ready, blocked, done };

struct Fiber {
    ucontext_t ctx{};
    void* map = nullptr;  // the mapping: a guard page, then the stack
    std::size_t map_size = 0;
    const void* stack_bottom = nullptr;  // the usable stack, for the sanitizer
    std::size_t stack_size = 0;
    void* fake_stack = nullptr;
    Task* identity = nullptr;  // the current task while this fiber runs
    Task* home_task = nullptr;
    FiberState state = FiberState::ready;
    HWND filter = 0;
    UINT min = 0;
    UINT max = 0;
    long prompt = -1;
    int empty_peeks = 0;
    bool host = false;
};

namespace {

#ifdef KIT_FIBER_ASAN
constexpr std::size_t kStackSize = 4u << 20;
#else
constexpr std::size_t kStackSize = 1u << 20;
#endif

struct Scheduler {
    std::vector<std::unique_ptr<Fiber>> fibers;  // ring order; the host first
    std::vector<std::unique_ptr<Task>> tasks;    // every task of the run, ended ones too
    Fiber* current = nullptr;
    Fiber* switched_from = nullptr;
    std::vector<Fiber*> dead;  // done fibers whose stacks wait to be freed
    int peek_limit = 10000;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

void free_fiber_memory(Fiber* f) {
    if (f->map) munmap(f->map, f->map_size);
    f->map = nullptr;
}

void reap_dead() {
    auto& s = S();
    for (Fiber* f : s.dead) {
        if (f == s.current) continue;
        free_fiber_memory(f);
        auto it = std::find_if(s.fibers.begin(), s.fibers.end(), [f](auto& p) { return p.get() == f; });
        if (it != s.fibers.end()) s.fibers.erase(it);
    }
    s.dead.erase(std::remove_if(s.dead.begin(), s.dead.end(), [&](Fiber* f) { return f != s.current; }),
                 s.dead.end());
}

void note_switch_arrival() {
#ifdef KIT_FIBER_ASAN
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(S().current->fake_stack, &bottom, &size);
    Fiber* prev = S().switched_from;
    // The host's stack is the thread's: its bounds are learnt on the first switch away from it.
    if (prev && prev->host && !prev->stack_bottom) {
        prev->stack_bottom = bottom;
        prev->stack_size = size;
    }
#endif
}

void switch_to(Fiber* to) {
    auto& s = S();
    Fiber* from = s.current;
    if (to == from) return;
    s.switched_from = from;
    s.current = to;
    to->state = FiberState::running;
#ifdef KIT_FIBER_ASAN
    __sanitizer_start_switch_fiber(from->state == FiberState::done ? nullptr : &from->fake_stack,
                                   to->stack_bottom, to->stack_size);
#endif
    swapcontext(&from->ctx, &to->ctx);
    note_switch_arrival();
    reap_dead();
}

// Whether a fiber can run. A ready fiber always can; `strict` asks whether it
// has real work, which a busy PeekMessage loop past the idle limit has not.
bool fiber_can_run(Fiber* f, bool strict) {
    switch (f->state) {
        case FiberState::ready:
            return !strict || f->empty_peeks < S().peek_limit;
        case FiberState::blocked:
            if (WindingDown()) return true;
            if (f->prompt >= 0 && PromptAnswered(f->prompt)) return true;
            return f->identity && TaskHasWork(f->identity, f->filter, f->min, f->max);
        default:
            return false;
    }
}

// The next fiber after `from` in ring order that can run, or null.
Fiber* next_runnable(Fiber* from, bool strict, bool skip_host = false) {
    auto& s = S();
    const std::size_t n = s.fibers.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (s.fibers[i].get() == from) start = i;
    for (std::size_t k = 1; k <= n; ++k) {
        Fiber* f = s.fibers[(start + k) % n].get();
        if (f == from) continue;
        if (skip_host && f->host) continue;
        if (fiber_can_run(f, strict)) return f;
    }
    return nullptr;
}

Fiber* host_fiber() {
    auto& s = S();
    if (s.fibers.empty()) {
        auto task = std::make_unique<Task>();
        task->htask = handle_alloc(HandleKind::Task, task.get());
        task->instance = handle_alloc(HandleKind::Other, task.get());
        task->module = "HOST";
        task->host = true;
        auto f = std::make_unique<Fiber>();
        f->host = true;
        f->state = FiberState::running;
        f->identity = task.get();
        f->home_task = task.get();
        task->home = f.get();
        s.current = f.get();
        s.tasks.push_back(std::move(task));
        s.fibers.push_back(std::move(f));
    }
    return s.fibers.front().get();
}

Fiber* cur() {
    host_fiber();
    return S().current;
}

void task_entry() {
    note_switch_arrival();
    reap_dead();
    Fiber* self = S().current;
    Task* task = self->home_task;
    task->exit_code = task->body ? task->body(task->instance)
                                 : task->win_main(task->instance, task->prev_instance, task->cmd_line.data(), task->show);
    self->identity = task;
    DestroyTaskState(task);
    task->running = false;
    if (handle_peek(task->htask, HandleKind::Task) == task) handle_free(task->htask, HandleKind::Task, "task exit");
    if (task->body) handle_free(task->instance, HandleKind::Other, "task exit");
    else module::remove_instance(task->instance);
    self->state = FiberState::done;
    S().dead.push_back(self);
    // Someone must run next; when nobody has work the host resumes its own wait
    // (which then runs the script or reports the idle session).
    Fiber* next = next_runnable(self, false);
    if (!next) next = S().fibers.front().get();
    switch_to(next);
    std::abort();  // a done fiber is never resumed
}

}  // namespace

Task* CurrentTask() { return cur()->identity; }

namespace {
// The current drive and directories, and the executable's directory that the
// file search order uses, belong to the running task.
tree::CurrentDirectories& task_dirs() { return CurrentTask()->dirs; }
std::string task_exe_dir() {
    const std::string& p = CurrentTask()->path;
    std::size_t cut = p.find_last_of('\\');
    if (cut == std::string::npos) return {};
    return cut == 2 ? p.substr(0, 3) : p.substr(0, cut);
}
struct InstallTreeHooks {
    InstallTreeHooks() {
        tree::set_current_dirs_hook(&task_dirs);
        tree::set_exe_dir_hook(&task_exe_dir);
    }
} install_tree_hooks;
}  // namespace
Task* HostTask() { return host_fiber()->home_task; }

Task* FindTask(HTASK htask) {
    host_fiber();
    for (auto& t : S().tasks)
        if (t->htask == htask && t->running) return t.get();
    return nullptr;
}

std::vector<Task*> LiveTasks() {
    host_fiber();
    std::vector<Task*> out;
    for (auto& t : S().tasks)
        if (t->running) out.push_back(t.get());
    return out;
}

void SetIdentity(Task* task);  // message.cpp's cross-task SendMessage

void SetIdentity(Task* task) { cur()->identity = task; }

bool WaitForWork(HWND filter, UINT min, UINT max, long prompt) {
    Fiber* f = cur();
    for (;;) {
        if (WindingDown()) {
            WindDownBackstop();
            return false;
        }
        if (prompt >= 0 && PromptAnswered(prompt)) return true;
        if (TaskHasWork(f->identity, filter, min, max)) return true;
        f->state = FiberState::blocked;
        f->empty_peeks = 0;  // a blocking wait is not a busy loop
        f->filter = filter;
        f->min = min;
        f->max = max;
        f->prompt = prompt;
        Fiber* next = next_runnable(f, false);
        if (next) {
            switch_to(next);
            f->state = FiberState::running;
            continue;
        }
        f->state = FiberState::running;
        StepResult r = RunIdleStep();
        if (r == StepResult::ran) continue;
        if (r == StepResult::none && clock_mode() == ClockMode::Real) {
            // Interactive runs: real time passes until the next timer falls due.
            bool any = false;
            DWORD due = NextTimerDue(&any);
            if (any) {
                DWORD wait = static_cast<DWORD>(due - Now());
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(wait, 1000)));
                continue;
            }
        }
        if (r == StepResult::none) ReportIdle("a message loop would wait for ever");
        return false;
    }
}

void YieldReady() {
    Fiber* f = cur();
    f->state = FiberState::ready;
    Fiber* next = next_runnable(f, false);
    if (next) switch_to(next);
    f->state = FiberState::running;
}

bool PeekIdle(bool may_yield) {
    Fiber* f = cur();
    if (WindingDown()) {
        WindDownBackstop();
        return false;
    }
    ++f->empty_peeks;
    // A loop that only peeks at an empty queue while nobody else has real work is idle.
    if (f->empty_peeks < S().peek_limit || next_runnable(f, true)) {
        if (may_yield) YieldReady();
        return false;
    }
    f->empty_peeks = 0;
    StepResult r = RunIdleStep();
    if (r == StepResult::ran) return true;
    if (r == StepResult::none) ReportIdle("a PeekMessage loop finds nothing to do");
    return false;
}

void NoteMessageTaken() { cur()->empty_peeks = 0; }

UINT StartTask(const ProgramImage& image, const std::string& tail, INT show) {
    auto& s = S();
    host_fiber();
    auto task = std::make_unique<Task>();
    task->htask = handle_alloc(HandleKind::Task, task.get());
    if (!task->htask) return 0;
    task->instance = image.instance;
    task->prev_instance = image.prev_instance;
    task->module = image.module;
    task->path = image.path;
    task->dirs = CurrentTask()->dirs;  // a new task starts in its parent's directories
    task->cmd_line = tail;
    task->show = show;
    task->win_main = image.win_main;
    task->body = image.body;
    auto f = std::make_unique<Fiber>();
    f->map_size = kStackSize + 4096;
    f->map = mmap(nullptr, f->map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (f->map == MAP_FAILED) {
        f->map = nullptr;
        handle_free(task->htask, HandleKind::Task, "WinExec");
        return 0;  // out of memory
    }
    mprotect(f->map, 4096, PROT_NONE);  // a guard page below the stack
    f->stack_bottom = static_cast<char*>(f->map) + 4096;
    f->stack_size = kStackSize;
    getcontext(&f->ctx);
    f->ctx.uc_stack.ss_sp = const_cast<void*>(f->stack_bottom);
    f->ctx.uc_stack.ss_size = f->stack_size;
    f->ctx.uc_link = nullptr;
    makecontext(&f->ctx, task_entry, 0);
    f->identity = task.get();
    f->home_task = task.get();
    f->state = FiberState::ready;
    task->home = f.get();
    HINSTANCE instance = task->instance;
    Fiber* fiber = f.get();
    s.tasks.push_back(std::move(task));
    s.fibers.push_back(std::move(f));
    // Run the new task until its first yield (or until WinMain returns), so
    // that its window exists when WinExec returns.
    Fiber* me = cur();
    me->state = FiberState::ready;
    switch_to(fiber);
    me->state = FiberState::running;
    return instance;
}

void ResetScheduler() {
    auto& s = S();
    if (s.fibers.empty()) return;
    if (s.current != s.fibers.front().get()) {
        std::fputs("USER: the layer was reset from inside a task\n", stderr);
        std::abort();
    }
    // Wind every task down: their waits return WM_QUIT, so WinMain returns and
    // the objects on their stacks are destroyed properly.
    SetWinding(true);
    for (int round = 0; round < 100; ++round) {
        Fiber* live = nullptr;
        for (auto& f : s.fibers)
            if (!f->host && f->state != FiberState::done) live = f.get();
        if (!live) break;
        Fiber* me = s.current;
        me->state = FiberState::ready;
        switch_to(live);
        me->state = FiberState::running;
    }
    reap_dead();
    for (auto& f : s.fibers)
        if (!f->host) free_fiber_memory(f.get());
    s.fibers.clear();
    s.tasks.clear();
    s.current = nullptr;
    s.switched_from = nullptr;
    s.dead.clear();
}

void SetPeekLimit(int n) { S().peek_limit = n > 0 ? n : 1; }

}  // namespace win::user::detail

namespace win {

using namespace user::detail;

namespace {
std::vector<user::ExecRecord>& exec_log() {
    static std::vector<user::ExecRecord> log;
    return log;
}
void reset_exec_log() { exec_log().clear(); }
ResetRegistration exec_log_reset(&reset_exec_log);

// The call is noted before the program starts, so that calls it makes itself
// while it starts come after it.
std::size_t note_exec(std::string command, INT16 show) {
    exec_log().push_back({CurrentTask()->module, std::move(command), show, 0, user::EventNumber()});
    return exec_log().size() - 1;
}
UINT16 noted_result(std::size_t index, UINT16 result) {
    if (index < exec_log().size()) exec_log()[index].result = result;
    return result;
}
}  // namespace

HTASK GetCurrentTask() { return CurrentTask()->htask; }

BOOL IsTask(HTASK hTask) { return FindTask(hTask) ? TRUE : FALSE; }

HINSTANCE GetTaskInstance(HTASK hTask) {
    Task* t = FindTask(hTask);
    return t ? t->instance : 0;
}

void Yield() { YieldReady(); }

namespace {

bool has_extension(const std::string& word) {
    std::size_t cut = word.find_last_of("\\/:");
    std::size_t dot = word.find_last_of('.');
    return dot != std::string::npos && (cut == std::string::npos || dot > cut);
}

UINT start_program(std::string word, const std::string& tail, INT show) {
    if (word.empty()) return 2;
    // The command tail goes to the task as its lpCmdLine, which holds 127 bytes at most.
    if (tail.size() > 127) return 0;
    if (!has_extension(word)) word += ".EXE";
    // The module file is found in the tree and its code link must name a
    // registered program: nothing else can run.
    HMODULE program = module::load_program(word.c_str());
    if (program < 32) return program;
    module::ModuleView v;
    if (!module::view(program, &v) || !v.code || !v.code->win_main) {
        module::release_program_if_idle(program);
        return 11;
    }
    HINSTANCE instance = module::add_instance(program);
    if (!instance) {
        module::release_program_if_idle(program);
        return 0;
    }
    ProgramImage image;
    image.module = v.module_name;
    image.path = v.path;
    image.win_main = v.code->win_main;
    image.instance = instance;
    image.prev_instance = module::previous_instance(instance);
    UINT r = StartTask(image, tail, show);
    if (r < 32) {
        module::remove_instance(instance);
        return r;
    }
    return r;
}

}  // namespace

UINT WinExec(LPCSTR lpCmdLine, UINT nCmdShow) {
    if (!lpCmdLine) return 2;
    // No shell and no quoting: the first word names a module file, the rest is its command line.
    std::string cmd = lpCmdLine;
    std::size_t i = 0;
    while (i < cmd.size() && cmd[i] == ' ') ++i;
    std::size_t end = cmd.find(' ', i);
    std::string word = cmd.substr(i, end == std::string::npos ? std::string::npos : end - i);
    std::string tail;
    if (end != std::string::npos) {
        std::size_t t = cmd.find_first_not_of(' ', end);
        if (t != std::string::npos) tail = cmd.substr(t);
    }
    std::size_t note = note_exec(cmd, static_cast<INT16>(nCmdShow));
    return noted_result(note, start_program(word, tail, static_cast<INT>(nCmdShow)));
}

HINSTANCE LoadModule(LPCSTR lpModuleName, LPVOID lpParameterBlock) {
    if (!lpModuleName) return 2;
    std::string tail;
    INT show = SW_SHOWNORMAL;
    if (auto* p = static_cast<const LOADPARMS*>(lpParameterBlock)) {
        if (p->lpszCmdLine) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(p->lpszCmdLine);
            tail.assign(p->lpszCmdLine + 1, bytes[0]);
            while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.pop_back();
            std::size_t t = tail.find_first_not_of(' ');
            tail = t == std::string::npos ? std::string() : tail.substr(t);
        }
        if (p->lpShow && p->lpShow[0] == 2) show = static_cast<INT>(p->lpShow[1]);
    }
    std::size_t note = note_exec(tail.empty() ? std::string(lpModuleName) : std::string(lpModuleName) + " " + tail,
                                 static_cast<INT16>(show));
    return static_cast<HINSTANCE>(noted_result(note, start_program(lpModuleName, tail, show)));
}

}  // namespace win

namespace win::user {

std::vector<TaskInfo> Tasks() {
    detail::host_fiber();
    std::vector<TaskInfo> out;
    for (auto& t : detail::S().tasks)
        out.push_back({t->htask, t->instance, t->prev_instance, t->module, t->path, t->cmd_line, t->show, t->running,
                       t->exit_code});
    return out;
}

const std::vector<ExecRecord>& ExecCalls() { return exec_log(); }

HINSTANCE StartHostTask(const std::string& module, std::function<INT16(HINSTANCE)> body) {
    detail::host_fiber();
    detail::ProgramImage image;
    image.module = module;
    image.body = std::move(body);
    static char marker;  // what the instance handle stands for: nothing to find behind it
    image.instance = handle_alloc(HandleKind::Other, &marker);
    if (!image.instance) return 0;
    HINSTANCE r = static_cast<HINSTANCE>(detail::StartTask(image, "", SW_SHOWNORMAL));
    if (r < 32) handle_free(image.instance, HandleKind::Other, "StartHostTask");
    return r;
}

void SetIdlePeekLimit(int empty_peeks) { detail::SetPeekLimit(empty_peeks); }

void Pump() {
    using namespace detail;
    Fiber* me = cur();
    // Every other task gets its turns again: a busy loop runs until it has
    // peeked at an empty queue for the idle limit.
    for (auto& f : S().fibers)
        if (f.get() != me) f->empty_peeks = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        Fiber* next = next_runnable(me, true, true);
        if (!next) return;
        me->state = FiberState::ready;
        switch_to(next);
        me->state = FiberState::running;
        if (WindingDown()) return;
    }
    ReportFailure("the tasks kept running without ever waiting");
}

}  // namespace win::user

