// Messages: SendMessage (synchronous, re-entrant, depth-guarded, across tasks),
// the posted queue of each task, GetMessage/PeekMessage with the Win16
// retrieval order, DispatchMessage, DefWindowProc, timers and registered
// messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user/dde.h"
#include "platform/user/internal.h"

namespace win::user::detail {

void SetIdentity(Task* task);
void NoteMessageTaken();
ATOM UserAtom(const std::string& name, bool add);

namespace {

struct MessageState {
    int depth = 0;
    int depth_limit = 64;
    std::size_t queue_limit = 10000;
    int in_send = 0;  // nesting of SendMessage calls across tasks
    UINT next_timer_id = 0x7F01;
    std::uint64_t timer_order = 0;
};

MessageState& M() {
    static MessageState m;
    return m;
}

bool due(const Timer& t, DWORD now) { return static_cast<std::int32_t>(now - t.due) >= 0; }

bool hwnd_matches(HWND filter, HWND h) { return filter == 0 || h == filter || IsChild(filter, h); }

bool range_matches(UINT32 min, UINT32 max, std::uint32_t msg) {
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}

// The next message for the filter in Win16 order: posted, input, quit, paint, timers.
bool take(Task* t, HWND filter, UINT32 min, UINT32 max, bool remove, QueuedMessage* out) {
    if (!t) return false;
    for (auto* q : {&t->posted, &t->input}) {
        for (auto it = q->begin(); it != q->end(); ++it) {
            if ((filter && it->hwnd == 0) || !hwnd_matches(filter, it->hwnd) || !range_matches(min, max, it->message))
                continue;
            *out = *it;
            if (remove) q->erase(it);
            return true;
        }
    }
    if (t->quit && t->posted.empty() && t->input.empty()) {
        *out = QueuedMessage{0, WM_QUIT, static_cast<std::uintptr_t>(static_cast<WORD>(t->quit_code)), 0, Now(), {}, Face::win16};
        if (remove) t->quit = false;
        return true;
    }
    if (range_matches(min, max, WM_PAINT)) {
        // Parents before children, in z-order: the first window that still needs painting.
        for (HWND h : TopLevelWindows()) {
            std::vector<HWND> stack{h};
            while (!stack.empty()) {
                HWND c = stack.back();
                stack.pop_back();
                Window* w = FindWnd(c);
                if (!w || !(w->style & WS_VISIBLE)) continue;
                if (w->task == t && w->needs_paint && hwnd_matches(filter, c)) {
                    *out = QueuedMessage{c, WM_PAINT, 0, 0, Now(), {}, Face::win16};
                    return true;
                }
                for (auto k = w->children.rbegin(); k != w->children.rend(); ++k) stack.push_back(*k);
            }
        }
    }
    if (range_matches(min, max, WM_TIMER)) {
        DWORD now = Now();
        Timer* best = nullptr;
        for (auto& tm : t->timers) {
            if (!due(tm, now) || !hwnd_matches(filter, tm.hwnd) || (filter && tm.hwnd == 0)) continue;
            if (!best || static_cast<std::int32_t>(tm.due - best->due) < 0 ||
                (tm.due == best->due && tm.order < best->order))
                best = &tm;
        }
        if (best) {
            *out = QueuedMessage{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, {}, Face::win16};
            // At most one WM_TIMER waits per timer: the next one is an interval after this one is read.
            if (remove) best->due = now + best->interval;
            return true;
        }
    }
    return false;
}

}  // namespace

LRESULT CallProc(const Proc& proc, HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam) {
    if (proc.face == Face::win16)
        return proc.p16 ? proc.p16(hwnd, static_cast<UINT16>(msg), static_cast<UINT16>(wParam), lParam) : 0;
    return proc.p32 ? proc.p32(hwnd, static_cast<UINT32>(msg), static_cast<UINT32>(wParam), lParam) : 0;
}

void Repack(std::uint32_t& msg, std::uintptr_t& wp, LPARAM& lp, Face from, Face to) {
    if (from == to) return;
    const auto ulp = static_cast<std::uintptr_t>(lp);
    const bool lp32 = ulp <= 0xFFFFFFFFu;  // a pointer in lParam is left alone
    if (from == Face::win16) {
        switch (msg) {
            case WM_COMMAND:
            case WM_ACTIVATE:
                // (id, MAKELONG(hwnd, code)) -> (MAKELONG(id, code), hwnd)
                if (!lp32) break;
                wp = MAKELONG(LOWORD(wp), HIWORD(ulp));
                lp = LOWORD(ulp);
                break;
            case WM_PARENTNOTIFY:
                if ((wp == WM_CREATE || wp == WM_DESTROY) && lp32) {
                    wp = MAKELONG(LOWORD(wp), HIWORD(ulp));
                    lp = LOWORD(ulp);
                }
                break;
            case WM_HSCROLL:
            case WM_VSCROLL:
                // (code, MAKELONG(pos, hwnd)) -> (MAKELONG(code, pos), hwnd)
                wp = MAKELONG(LOWORD(wp), LOWORD(ulp));
                lp = HIWORD(ulp);
                break;
            case WM_CTLCOLOR:
                msg = face32::WM_CTLCOLORMSGBOX + HIWORD(ulp);
                lp = LOWORD(ulp);
                break;
            default: break;
        }
        return;
    }
    switch (msg) {
        case WM_COMMAND:
        case WM_ACTIVATE:
            if (ulp > 0xFFFF) break;  // not a window handle: a value of the program's own
            lp = static_cast<LPARAM>(MAKELONG(LOWORD(ulp), HIWORD(wp)));
            wp = LOWORD(wp);
            break;
        case WM_PARENTNOTIFY:
            if (LOWORD(wp) == WM_CREATE || LOWORD(wp) == WM_DESTROY) {
                lp = static_cast<LPARAM>(MAKELONG(LOWORD(ulp), HIWORD(wp)));
                wp = LOWORD(wp);
            }
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            lp = static_cast<LPARAM>(MAKELONG(HIWORD(wp), LOWORD(ulp)));
            wp = LOWORD(wp);
            break;
        default:
            if (msg >= face32::WM_CTLCOLORMSGBOX && msg <= face32::WM_CTLCOLORSTATIC) {
                lp = static_cast<LPARAM>(MAKELONG(LOWORD(ulp), static_cast<WORD>(msg - face32::WM_CTLCOLORMSGBOX)));
                msg = WM_CTLCOLOR;
            }
            break;
    }
}

LRESULT SendTo(Window* w, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from) {
    auto& m = M();
    if (m.depth >= m.depth_limit) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "SendMessage nested deeper than %d (message 0x%04X to window 0x%04X)",
                      m.depth_limit, static_cast<unsigned>(msg), static_cast<unsigned>(w->hwnd));
        ReportFailure(buf);
        return 0;
    }
    if (!w->proc) return 0;
    Repack(msg, wParam, lParam, from, w->proc.face);
    Task* caller = CurrentTask();
    Task* receiver = w->task ? w->task : caller;
    // A message sent to another task's window runs on the sender's stack with
    // the receiver as the current task, as the receiver would see it.
    bool cross = receiver != caller;
    if (cross) {
        SetIdentity(receiver);
        ++m.in_send;
    }
    ++m.depth;
    LRESULT r = CallProc(w->proc, w->hwnd, msg, wParam, lParam);
    --m.depth;
    if (cross) {
        --m.in_send;
        SetIdentity(caller);
    }
    return r;
}

bool PostTo(Task* task, const QueuedMessage& msg) {
    if (!task) return false;
    if (task->posted.size() >= M().queue_limit) {
        ReportFailure("a task's message queue is full (" + std::to_string(M().queue_limit) + " messages)");
        return false;
    }
    task->posted.push_back(msg);
    return true;
}

void KillWindowTimers(HWND hwnd) {
    for (Task* t : LiveTasks())
        t->timers.erase(std::remove_if(t->timers.begin(), t->timers.end(), [hwnd](const Timer& tm) { return tm.hwnd == hwnd; }),
                        t->timers.end());
}

bool TaskHasWork(Task* task, HWND filter, UINT min, UINT max) {
    QueuedMessage m;
    return take(task, filter, min, max, false, &m);
}

DWORD NextTimerDue(bool* any) {
    // The earliest time after now at which a timer falls due.
    *any = false;
    DWORD best = 0;
    DWORD now = Now();
    for (Task* t : LiveTasks())
        for (auto& tm : t->timers) {
            if (due(tm, now)) continue;
            if (!*any || static_cast<std::int32_t>(tm.due - best) < 0) best = tm.due;
            *any = true;
        }
    return best;
}

std::string DescribeQueue(Task* t) {
    std::string out;
    char buf[200];
    auto list = [&](const char* what, const std::deque<QueuedMessage>& q) {
        if (q.empty()) return;
        out += std::string("    ") + what + ":";
        for (auto& m : q) {
            std::snprintf(buf, sizeof buf, " [hwnd 0x%04X msg 0x%04X wParam 0x%llX lParam 0x%llX]", m.hwnd,
                          static_cast<unsigned>(m.message), static_cast<unsigned long long>(m.wParam),
                          static_cast<unsigned long long>(m.lParam));
            out += buf;
        }
        out += "\n";
    };
    list("posted", t->posted);
    list("input", t->input);
    if (t->quit) out += "    quit posted, code " + std::to_string(t->quit_code) + "\n";
    DWORD now = Now();
    for (auto& tm : t->timers) {
        std::snprintf(buf, sizeof buf, "    timer id %u hwnd 0x%04X every %u ms, %s %d ms\n", tm.id, tm.hwnd, tm.interval,
                      due(tm, now) ? "due since" : "due in",
                      due(tm, now) ? static_cast<int>(now - tm.due) : static_cast<int>(tm.due - now));
        out += buf;
    }
    return out;
}

void ResetMessages() {
    auto& m = M();
    m.depth = 0;
    m.in_send = 0;
    m.next_timer_id = 0x7F01;
    m.timer_order = 0;
}

void SetDepthLimit(int d) { M().depth_limit = d > 0 ? d : 1; }
void SetQueueLimitValue(std::size_t n) { M().queue_limit = n > 0 ? n : 1; }

}  // namespace win::user::detail

namespace win::user::detail {

QueuedMessage make(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face face) {
    return QueuedMessage{hwnd, msg, wParam, lParam, Now(), CoreCursor(), face};
}

LRESULT CoreSend(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from) {
    if (hwnd == HWND_BROADCAST) {
        // Every top-level window of every task, over a snapshot, skipping those
        // destroyed meanwhile. The result of a broadcast is 0.
        for (HWND h : TopLevelWindows())
            if (Window* w = FindWnd(h)) SendTo(w, msg, wParam, lParam, from);
        return 0;
    }
    Window* w = FindWnd(hwnd);
    return w ? SendTo(w, msg, wParam, lParam, from) : 0;
}

BOOL16 CorePost(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from) {
    // Posting only queues: it never runs a window procedure, so it is safe from
    // any callback of the layer.
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            if (Window* w = FindWnd(h)) PostTo(w->task, make(h, msg, wParam, lParam, from));
        return TRUE;
    }
    if (hwnd == 0) return PostTo(CurrentTask(), make(0, msg, wParam, lParam, from)) ? TRUE : FALSE;
    Window* w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST && w->proc.face != from) {
        // Repacked once, here, for the window that takes it: a packed pair is
        // made or freed exactly once however often the queue is peeked.
        RepackPostedDde(msg, lParam, from == Face::win16, w->proc.face == Face::win16);
        from = w->proc.face;
    }
    return PostTo(w->task, make(hwnd, msg, wParam, lParam, from)) ? TRUE : FALSE;
}

BOOL16 CorePostApp(HTASK hTask, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam, Face from) {
    Task* t = FindTask(hTask);
    if (!t) return FALSE;
    return PostTo(t, make(0, msg, wParam, lParam, from)) ? TRUE : FALSE;
}

namespace {
QueuedMessage quit_message(Task* t, Face face) { return make(0, WM_QUIT, static_cast<WORD>(t->quit_code), 0, face); }

void deliver(Task* t, QueuedMessage* out, const QueuedMessage& q, Face face, bool remember) {
    *out = q;
    Repack(out->message, out->wParam, out->lParam, q.face, face);
    out->face = face;
    if (remember) {
        t->last_time = q.time;
        t->last_pt = q.pt;
    }
}
}  // namespace

BOOL16 CoreGet(QueuedMessage* out, HWND hwnd, UINT32 min, UINT32 max, Face face) {
    for (;;) {
        Task* t = CurrentTask();
        QueuedMessage q;
        if (!WindingDown() && take(t, hwnd, min, max, true, &q)) {
            NoteMessageTaken();
            deliver(t, out, q, face, true);
            return q.message == WM_QUIT ? FALSE : TRUE;
        }
        if (!WaitForWork(hwnd, static_cast<UINT>(min), static_cast<UINT>(max))) {
            // The session winds down (a failure was reported): the loop ends.
            deliver(t, out, quit_message(t, face), face, false);
            return FALSE;
        }
    }
}

BOOL16 CorePeek(QueuedMessage* out, HWND hwnd, UINT32 min, UINT32 max, UINT32 flags, Face face) {
    for (int round = 0; round < 2; ++round) {
        Task* t = CurrentTask();
        QueuedMessage q;
        if (WindingDown()) {
            WindDownBackstop();
            deliver(t, out, quit_message(t, face), face, false);
            return TRUE;
        }
        if (take(t, hwnd, min, max, (flags & PM_REMOVE) != 0, &q)) {
            NoteMessageTaken();
            deliver(t, out, q, face, (flags & PM_REMOVE) != 0);
            return TRUE;
        }
        // Nothing waits: the task yields (unless PM_NOYIELD); a long run of empty
        // peeks with nobody else to run counts as an idle loop (the script's
        // next step runs, or the session fails instead of spinning).
        if (!PeekIdle((flags & PM_NOYIELD) == 0)) return FALSE;
    }
    return FALSE;
}

BOOL16 CoreTranslate(const QueuedMessage& m) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return FALSE;
    INT32 vk = static_cast<INT32>(m.wParam & 0xFF);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') ch = ctrl ? vk - 'A' + 1 : (shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) ch = vk;
    if (ch < 0) return FALSE;
    Window* w = FindWnd(m.hwnd);
    if (!w || !w->task) return FALSE;
    QueuedMessage q = m;
    q.message = m.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    q.wParam = static_cast<std::uintptr_t>(ch);
    // The character comes next, before anything posted after the key.
    w->task->posted.push_front(q);
    return TRUE;
}

LRESULT CoreDispatch(const QueuedMessage& m, Face from) {
    // Only a live timer's own procedure is called: a WM_TIMER that someone
    // posted with a stray lParam goes to the window like any message.
    auto timer_proc = [&]() -> bool {
        for (Task* t : LiveTasks())
            for (auto& tm : t->timers)
                if (tm.hwnd == m.hwnd && tm.id == m.wParam && reinterpret_cast<LPARAM>(tm.proc) == m.lParam) return true;
        return false;
    };
    if (m.message == WM_TIMER && m.lParam && timer_proc()) {
        // A TIMERPROC is the dispatching program's own, so it has the dispatcher's face.
        if (from == Face::win16)
            reinterpret_cast<face16::TIMERPROC>(m.lParam)(m.hwnd, WM_TIMER, static_cast<UINT16>(m.wParam), Now());
        else
            reinterpret_cast<face32::TIMERPROC>(m.lParam)(m.hwnd, WM_TIMER, static_cast<UINT32>(m.wParam), Now());
        return 0;
    }
    Window* w = FindWnd(m.hwnd);
    if (!w) return 0;
    LRESULT r = SendTo(w, m.message, m.wParam, m.lParam, from);
    // A window that does not paint when asked would be asked for ever.
    if (m.message == WM_PAINT)
        if (Window* still = FindWnd(m.hwnd)) still->needs_paint = false;
    return r;
}

LRESULT CoreDefWindowProc(HWND hwnd, std::uint32_t msg, std::uintptr_t wParam, LPARAM lParam) {
    Window* w = FindWnd(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: return TRUE;
        case WM_SETTEXT:
            w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            return TRUE;
        case WM_GETTEXT: {
            if (wParam == 0 || !lParam) return 0;
            char* buf = reinterpret_cast<char*>(lParam);
            std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1u);
            std::memcpy(buf, w->text.data(), n);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
        case WM_PAINT: {
            Rect32 r;
            bool erase;
            CoreBeginPaint(hwnd, &r, &erase);
            CoreEndPaint(hwnd);
            return 0;
        }
        // The class brush fills the client area (GDI does the filling); a class
        // without a brush leaves the background to the window.
        case WM_ERASEBKGND:
            return BackgroundEraser() ? BackgroundEraser()(hwnd, static_cast<HDC>(wParam)) : 1;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        // The close box, the system menu's Close and Alt+F4 all come as SC_CLOSE,
        // which asks the window with WM_CLOSE (a program may refuse there).
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == 0xF060 /* SC_CLOSE */) CoreSend(hwnd, WM_CLOSE, 0, 0, Face::win16);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == static_cast<std::uintptr_t>(VK_F4) && !(w->style & WS_CHILD))
                CoreSend(hwnd, WM_SYSCOMMAND, 0xF060, 0, Face::win16);
            return 0;
        // A window activated (by a call or a click) takes the keyboard focus,
        // unless it is an icon; the state is the low word of wParam in both faces.
        case WM_ACTIVATE:
            if (LOWORD(wParam) != 0 /* WA_INACTIVE */ && !w->minimized) win::SetFocus(hwnd);
            return 0;
        case WM_QUERYENDSESSION: return TRUE;
        case WM_MOUSEACTIVATE: return 1;
        case WM_NCHITTEST: return 1;  // HTCLIENT
        default: return 0;
    }
}

UINT32 CoreSetTimer(HWND hwnd, UINT32 id, UINT32 ms, void* proc) {
    Task* t;
    if (hwnd) {
        Window* w = FindWnd(hwnd);
        if (!w) return 0;
        t = w->task;
    } else {
        t = CurrentTask();
        id = M().next_timer_id++;
    }
    // Virtual time advances only when asked, so a zero interval would fire without end.
    DWORD interval = ms ? ms : 1;
    for (auto& tm : t->timers)
        if (hwnd && tm.hwnd == hwnd && tm.id == id) {
            tm.interval = interval;
            tm.due = Now() + interval;
            tm.proc = proc;
            return id ? id : 1;
        }
    t->timers.push_back(Timer{hwnd, id, interval, Now() + interval, proc, M().timer_order++});
    return id ? id : 1;
}

}  // namespace win::user::detail

namespace win {

using namespace user::detail;
using user::WindingDown;

BOOL16 WaitMessage() { return WaitForWork(0, 0, 0) ? TRUE : FALSE; }

void PostQuitMessage(INT16 code) {
    Task* t = CurrentTask();
    t->quit = true;
    t->quit_code = code;
}

UINT16 RegisterWindowMessage(LPCSTR name) {
    if (!name || !*name) return 0;
    return UserAtom(name, true);
}

BOOL16 InSendMessage() { return M().in_send > 0 ? TRUE : FALSE; }

DWORD GetMessageTime() { return CurrentTask()->last_time; }

DWORD GetMessagePos() {
    const Point32& p = CurrentTask()->last_pt;
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL16 KillTimer(HWND hwnd, UINT16 id) {
    for (Task* t : LiveTasks()) {
        auto it = std::find_if(t->timers.begin(), t->timers.end(), [&](const Timer& tm) { return tm.hwnd == hwnd && tm.id == id; });
        if (it != t->timers.end()) {
            t->timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace win

namespace win::user {

void SetSendDepthLimit(int depth) { detail::SetDepthLimit(depth); }
void SetQueueLimit(std::size_t messages) { detail::SetQueueLimitValue(messages); }

void RunFor(DWORD ms) {
    using namespace detail;
    Pump();
    DWORD end = Now() + ms;
    // Step from one timer's due time to the next, so that timers fire in order.
    for (long guard = 0; guard < 10000000 && !WindingDown(); ++guard) {
        bool any = false;
        DWORD next = NextTimerDue(&any);
        if (!any || static_cast<std::int32_t>(next - end) > 0) break;
        AdvanceClock(next - Now());
        Pump();
    }
    if (static_cast<std::int32_t>(end - Now()) > 0) AdvanceClock(end - Now());
    Pump();
}

}  // namespace win::user
