// Classes, windows, window words and the message core on the host task.
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/tree.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/user/fixture.h"

using namespace win;

namespace {

// Creates windows of one logging class on the host task and compares the lines their window
// procedure writes to this shared log with an exact expected order. Sent messages are logged at
// once, while posted ones and timers show up only after the test has drained the queue with
// PeekMessage and DispatchMessage. Tests therefore clear the log just before the step they
// measure. Checks of classes, window words, system values and ports go by return values instead.
std::vector<std::string> g_log;

// LogProc also calls this during WM_DESTROY and WM_NCDESTROY, so it relies on the title staying
// readable until the window is gone. Titles over 63 characters would be cut to fit the buffer.
std::string name_of(HWND h) {
    char buf[64];
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

LRESULT LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            // Returning before the push means that a refused window leaves no "create" line.
            if (cs->lpszName && std::string(cs->lpszName) == "refuse") return -1;
            g_log.push_back("create " + std::string(cs->lpszName ? cs->lpszName : ""));
            return 0;
        }
        case WM_DESTROY: g_log.push_back("destroy " + name_of(hwnd)); return 0;
        case WM_NCDESTROY: g_log.push_back("ncdestroy " + name_of(hwnd)); return 0;
        case WM_SHOWWINDOW: g_log.push_back("show " + std::to_string(wp)); return 0;
        case WM_DEVMODECHANGE:
            g_log.push_back("devmode " + name_of(hwnd) + " " + reinterpret_cast<const char*>(lp));
            return 0;
        case WM_USER: g_log.push_back("user " + name_of(hwnd) + " " + std::to_string(lp)); return 0;
        case WM_TIMER:
            // Times are logged in milliseconds since the start of the virtual clock, so the
            // expected strings do not depend on its starting value.
            g_log.push_back("timer " + std::to_string(wp) + " @" + std::to_string(GetMessageTime() - kClockStartTicks));
            return 0;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

class WindowTest : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_log.clear();
        WNDCLASS wc{};
        // The 0x4000 bit makes the class global; ClassRegistration needs it when another module is
        // refused the same name.
        wc.style = 0x400B;
        wc.lpfnWndProc = LogProc;
        // Room for exactly one word at offset 0, the limit that WordsLongsAndText probes.
        wc.cbWndExtra = 2;
        wc.hInstance = kInst;
        wc.lpszClassName = "KT9050KFrame";
        atom = RegisterClass(&wc);
        ASSERT_NE(atom, 0);
    }
    // The id goes in the place of CreateWindow's menu argument, which for a WS_CHILD window is the
    // control id. Without WS_VISIBLE in the style the window stays hidden.
    HWND make(const char* title, DWORD style = WS_OVERLAPPED, HWND parent = 0, WORD id = 0) {
        return CreateWindow("KT9050KFrame", title, style, 0, 0, 100, 50, parent, id, kInst, nullptr);
    }
    static constexpr HINSTANCE kInst = 0x0101;
    ATOM atom = 0;
};

TEST_F(WindowTest, ClassRegistration) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    wc.hInstance = kInst;
    wc.lpszClassName = "kt9050kframe";
    EXPECT_EQ(RegisterClass(&wc), 0) << "a second registration of a visible name fails, case-blind";
    wc.hInstance = 0x0202;
    EXPECT_EQ(RegisterClass(&wc), 0) << "the frame class is global (4000h): visible to every module";
    wc.lpszClassName = "Local";
    EXPECT_NE(RegisterClass(&wc), 0);
    wc.hInstance = 0x0303;
    EXPECT_NE(RegisterClass(&wc), 0) << "another module's own class of the same name";
    // Module 0x0303 has a "Local" of its own by now, so the same call that just succeeded fails.
    EXPECT_EQ(RegisterClass(&wc), 0);

    // Global classes are visible to every module; the system classes exist from the start.
    WNDCLASS g{};
    g.style = CS_GLOBALCLASS | 0x0003;
    g.lpfnWndProc = LogProc;
    g.cbWndExtra = 2;
    g.hInstance = kInst;
    g.lpszClassName = "KT9050KMUScroll";
    ASSERT_NE(RegisterClass(&g), 0);
    WNDCLASS out{};
    // The class was registered by kInst, so finding it from 0x0303 shows that CS_GLOBALCLASS works
    // across modules.
    ASSERT_TRUE(GetClassInfo(0x0303, "kt9050kmuscroll", &out));
    EXPECT_EQ(out.lpfnWndProc, LogProc);
    EXPECT_EQ(out.cbWndExtra, 2);
    for (const char* sys : {"Button", "ComboBox", "Edit", "ListBox", "ScrollBar"}) {
        EXPECT_TRUE(GetClassInfo(0, sys, &out)) << sys;
        EXPECT_NE(out.lpfnWndProc, nullptr) << sys;
    }
    EXPECT_FALSE(GetClassInfo(kInst, "NoSuchClass", &out));
    wc.lpszClassName = "BUTTON";
    EXPECT_EQ(RegisterClass(&wc), 0) << "system class names are visible to everyone";

    // Unregistering waits for the class's windows to go.
    HWND h = make("one");
    // The window made above still uses the class; once it is destroyed, the same call succeeds.
    EXPECT_FALSE(UnregisterClass("KT9050KFrame", kInst));
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass("KT9050KFrame", kInst));
    EXPECT_FALSE(UnregisterClass("KT9050KFrame", kInst));
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(nullptr), 0);
}

TEST_F(WindowTest, CreationAndDestructionOrder) {
    EXPECT_EQ(make("refuse"), 0) << "WM_CREATE returning -1 aborts the creation";
    // Drops anything logged by the aborted creation, so that the comparison below starts with
    // "top".
    g_log.clear();
    HWND top = make("top", WS_OVERLAPPED | WS_VISIBLE);
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, 5);
    HWND grand = make("grand", WS_CHILD, child, 6);
    HWND owned = make("owned", WS_POPUP, child);  // owned by the top-level ancestor
    EXPECT_EQ(GetParent(owned), top);
    EXPECT_EQ(GetParent(grand), child);
    EXPECT_EQ(GetDlgItem(top, 5), child);
    EXPECT_EQ(GetWindowWord(child, GWW_ID), 5);
    // "show 1" follows only the two windows created with WS_VISIBLE; "grand" and "owned" start
    // hidden.
    EXPECT_EQ(g_log, (std::vector<std::string>{"create top", "show 1", "create child", "show 1", "create grand", "create owned"}));
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // The owned popup goes first and completely. Then "top" is hidden, WM_DESTROY runs from parent
    // to child, and WM_NCDESTROY runs back from child to parent, so a parent's final message comes
    // after those of its children. "owned" has no "show 0" because it was never visible.
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy owned", "ncdestroy owned", "show 0", "destroy top", "destroy child",
                                               "destroy grand", "ncdestroy grand", "ncdestroy child", "ncdestroy top"}));
    for (HWND h : {top, child, grand, owned}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0) << "a stale handle";
    EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));
}

TEST_F(WindowTest, WordsLongsAndText) {
    HWND h = make("Caption");
    EXPECT_EQ(SetWindowWord(h, 0, 0xBEEF), 0);
    EXPECT_EQ(GetWindowWord(h, 0), 0xBEEF);
    // Offset 1 plus two bytes ends at 3, beyond the 2 reserved, so the write is refused as a whole
    // and not cut short.
    EXPECT_EQ(SetWindowWord(h, 1, 0x1234), 0) << "a word past the 2 extra bytes";
    EXPECT_EQ(GetWindowWord(h, 0), 0xBEEF) << "nothing written";
    EXPECT_EQ(GetWindowLong(h, 0), 0) << "a long does not fit in 2 bytes";
    EXPECT_EQ(GetWindowWord(h, -100), 0);
    EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), kInst);
    EXPECT_EQ(GetWindowLong(h, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&LogProc));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)), WS_OVERLAPPED);

    // Dialog windows keep DWL_USER pointer-wide, and their own bytes after the 30 reserved.
    HWND dlg = CreateWindow("#32770", "dlg", WS_POPUP, 0, 0, 10, 10, 0, 0, kInst, nullptr);
    ASSERT_NE(dlg, 0);
    int block = 0;
    // The round trip of a real pointer would lose its upper half if this slot were only 32 bits
    // wide on a 64-bit host.
    SetWindowLong(dlg, DWL_USER, reinterpret_cast<LONG_PTR>(&block));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(dlg, DWL_USER)), &block);
    EXPECT_EQ(GetWindowWord(dlg, DLGWINDOWEXTRA), 0) << "no bytes past DLGWINDOWEXTRA in the plain dialog class";

    char buf[8];
    // "Caption" and its terminator fill the 8 bytes exactly; the return value leaves the
    // terminator out.
    EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Caption");
    // The size includes the terminator, so 4 leaves room for three characters.
    EXPECT_EQ(GetWindowText(h, buf, 4), 3);
    EXPECT_STREQ(buf, "Cap");
    SetWindowText(h, "\xC4nderung");
    EXPECT_EQ(GetWindowTextLength(h), 8);
    // 0xC4 and 0xE4 are the capital and small form of one letter in that code page; folding only A
    // to Z would miss the match.
    EXPECT_EQ(FindWindow("KT9050KFRAME", "\xE4NDERUNG"), h) << "case-blind in Windows-1252";
    // A class can also be named by its atom, passed as a small number in place of the string
    // pointer.
    EXPECT_EQ(FindWindow(reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(atom)), nullptr), h);

    EXPECT_TRUE(SetProp(h, "Work", 0x1234));
    EXPECT_EQ(GetProp(h, "WORK"), 0x1234);
    // Removing a property returns its value, and the name matches in any case, as with GetProp.
    EXPECT_EQ(RemoveProp(h, "work"), 0x1234);
    EXPECT_EQ(GetProp(h, "Work"), 0);
}

TEST_F(WindowTest, ZOrderFindWindowAndShow) {
    HWND a = make("same");
    HWND b = make("same");
    EXPECT_EQ(FindWindow("KT9050KFrame", "same"), b) << "the newest window is on top";
    BringWindowToTop(a);
    EXPECT_EQ(FindWindow(nullptr, "same"), a);
    // The two SWP flags make the call ignore the zero position and size, so only the stacking
    // order changes.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(FindWindow(nullptr, "SAME"), b);
    EXPECT_FALSE(IsWindowVisible(b)) << "hidden windows are found too";

    // ShowWindow returns whether the window was visible before: FALSE here, and TRUE for the
    // restore, because a minimized window still counts as visible.
    EXPECT_FALSE(ShowWindow(b, SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(IsIconic(b));
    EXPECT_TRUE(IsWindowVisible(b));
    EXPECT_TRUE(ShowWindow(b, SW_RESTORE));
    EXPECT_FALSE(IsIconic(b));
    // The restore activates the window.
    EXPECT_EQ(GetActiveWindow(), b);
    MoveWindow(b, 10, 20, 30, 40, FALSE);
    RECT r;
    GetWindowRect(b, &r);
    EXPECT_EQ(r.left, 10);
    // MoveWindow takes a width and height, so the bottom edge is 20 + 40 = 60.
    EXPECT_EQ(r.bottom, 60);
    GetClientRect(b, &r);
    // Client coordinates start at 0, and the full width of 30 remains, so no frame is taken off
    // for this style.
    EXPECT_EQ(r.right, 30);

    std::vector<HWND> seen;
    // The callback is a plain function pointer and cannot capture, so the list travels through
    // lParam.
    EnumWindows([](HWND h, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{b, a}));
}

TEST_F(WindowTest, BroadcastReachesEveryTopLevelWindowButNoChild) {
    HWND visible = make("visible", WS_OVERLAPPED | WS_VISIBLE);
    HWND hidden = make("hidden");
    HWND disabled = make("disabled", WS_OVERLAPPED | WS_DISABLED);
    HWND owned = make("owned", WS_POPUP, visible);
    make("child", WS_CHILD | WS_VISIBLE, visible, 1);
    (void)hidden, (void)disabled, (void)owned;
    g_log.clear();
    EXPECT_EQ(SendMessage(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>("KT-9050K")), 0);
    // The broadcast goes down the stacking order, newest window first. Being hidden, disabled or
    // owned does not exclude a window.
    EXPECT_EQ(g_log, (std::vector<std::string>{"devmode owned KT-9050K", "devmode disabled KT-9050K",
                                               "devmode hidden KT-9050K", "devmode visible KT-9050K"}));

    g_log.clear();
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER, 0, 9));
    EXPECT_TRUE(g_log.empty()) << "posting dispatches nothing";
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) DispatchMessage(&m);
    // One message for each of the four top-level windows and none for the child.
    EXPECT_EQ(g_log.size(), 4u);
}

// A window procedure that sends to itself for ever: the depth guard stops it.
int g_depth = 0;
LRESULT RecurseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) {
        ++g_depth;
        SendMessage(hwnd, WM_USER, 0, 0);
        return 1;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

TEST_F(WindowTest, SendMessageDepthGuard) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecurseProc;
    wc.hInstance = kInst;
    wc.lpszClassName = "Recurse";
    RegisterClass(&wc);
    HWND h = CreateWindow("Recurse", "r", 0, 0, 0, 1, 1, 0, 0, kInst, nullptr);
    user::SetSendDepthLimit(20);
    g_depth = 0;
    SendMessage(h, WM_USER, 0, 0);
    // The outermost send counts as the first level, so the procedure is entered 20 times and the
    // next send is turned away. The calls then unwind, which is why there is just one failure.
    EXPECT_EQ(g_depth, 20);
    auto f = failures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("nested deeper than 20"), std::string::npos);
    EXPECT_NE(f[0].find("\"Recurse\""), std::string::npos) << "with a dump of the windows";
}

TEST_F(WindowTest, QueueOrderFiltersAndQuit) {
    HWND a = make("a");
    HWND b = make("b");
    PostMessage(a, WM_USER, 0, 1);
    PostMessage(b, WM_USER, 0, 2);
    PostMessage(a, WM_USER + 5, 0, 3);
    // The quit request is made before the reads below, yet it must hold back until the ordinary
    // messages are gone.
    PostQuitMessage(4);
    MSG m;
    // The window filter passes over the older message for "a", which stays queued.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.lParam, 2);
    // Only WM_USER + 5 lies in this range, so it is taken ahead of message 1.
    ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 1, WM_USER + 9, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.lParam, 3);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD));
    EXPECT_EQ(m.lParam, 1) << "PM_NOREMOVE leaves it";
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.lParam, 1);
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0)) << "quit once the queue is otherwise empty";
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 4);

    // The queue is empty at this point, so three posts fit and the fourth is refused and reported.
    user::SetQueueLimit(3);
    EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_EQ(failures().size(), 1u);
}

TEST_F(WindowTest, RegisteredMessagesAndPacking) {
    UINT m1 = RegisterWindowMessage("commdlg_help");
    EXPECT_GE(m1, 0xC000);
    EXPECT_EQ(RegisterWindowMessage("COMMDLG_HELP"), m1);
    EXPECT_NE(RegisterWindowMessage("other"), m1);
    EXPECT_EQ(RegisterWindowMessage(""), 0);

    // WM_COMMAND from a control: lParam = MAKELONG(hwndCtl, code); a driver
    // command carries a pointer in lParam untouched.
    HWND top = make("top");
    HWND ctl = make("ctl", WS_CHILD, top, 7);
    // Static, because the replacement procedure below is a lambda without captures and can reach
    // only static storage.
    static LPARAM got = 0;
    // The plus sign turns the lambda into a function pointer, which the cast to LONG_PTR needs.
    SetWindowLong(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_COMMAND) got = l;
        return DefWindowProc(h, msg, w, l);
    }));
    SendMessage(top, WM_COMMAND, 7, static_cast<LPARAM>(MAKELONG(ctl, 0x0300)));
    EXPECT_EQ(LOWORD(got), ctl);
    EXPECT_EQ(HIWORD(got), 0x0300);
    static const char name[] = "doc";
    // The queue carries only the address, so the text must live until the message has been
    // dispatched.
    PostMessage(top, WM_COMMAND, 220, reinterpret_cast<LPARAM>(name));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    DispatchMessage(&m);
    EXPECT_EQ(got, reinterpret_cast<LPARAM>(name));
}

TEST_F(WindowTest, TimersFireInOrderOnTheVirtualClock) {
    HWND h = make("t");
    g_log.clear();
    // Ids and intervals of the status and calibration programs' timers.
    SetTimer(h, 1, 500, nullptr);
    SetTimer(h, 12, 500, nullptr);  // same due time: creation order
    SetTimer(h, 2, 200, nullptr);
    static std::vector<std::string>* log = &g_log;
    // With no window the requested id is ignored and a new one is returned; KillTimer needs that
    // id later.
    UINT free_id = SetTimer(0, 0, 300, [](HWND, UINT, UINT id, DWORD t) {
        // The id is not predictable, so the log only notes that it is not zero, as "proc 1".
        log->push_back("proc " + std::to_string(id != 0) + " @" + std::to_string(t - kClockStartTicks));
    });
    EXPECT_NE(free_id, 0);
    MSG m;
    auto drain = [&] {
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) DispatchMessage(&m);
    };
    drain();
    EXPECT_TRUE(g_log.empty()) << "nothing is due before time passes";
    user::RunFor(0);
    // Advance 1000 ms in one jump: one WM_TIMER per timer (coalesced), by due time.
    user::ScriptAdvance(1000);
    user::RunScript();
    drain();
    // The timers fell due at 200, 300, 500 and 500, which sets the order. Each message carries
    // 1000, the time the clock jumped to, and timer 2 appears once although five intervals went
    // by.
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer 2 @1000", "proc 1 @1000", "timer 1 @1000", "timer 12 @1000"}));
    EXPECT_EQ(GetTickCount(), kClockStartTicks + 1000) << "timers and GetTickCount read one clock";
    g_log.clear();
    EXPECT_TRUE(KillTimer(h, 12));
    EXPECT_FALSE(KillTimer(h, 12));
    EXPECT_TRUE(KillTimer(0, free_id));
    user::ScriptAdvance(200);
    user::RunScript();
    drain();
    // Timer 1 is not due again for another 300 ms, and the other two have been killed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer 2 @1200"}));
    g_log.clear();
    SetTimer(h, 2, 50, nullptr);  // the same id again: reset to the new interval
    user::ScriptAdvance(50);
    user::RunScript();
    drain();
    // The new interval counts from the moment of the reset: 1200 + 50 = 1250.
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer 2 @1250"}));
    DestroyWindow(h);
    user::ScriptAdvance(10000);
    user::RunScript();
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) << "a window's timers die with it";
}

TEST_F(WindowTest, SystemValues) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 0);
    user::SetSystemMetric(SM_CXSCREEN, 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    // The full-screen width follows the changed screen width without being set itself.
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(999), 0);

    EXPECT_EQ(GetSysColor(COLOR_MENU), 0xFFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC0C0C0u);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), 0x808080u);
    // Colours hold red in the lowest byte and blue in the third, so this is dark blue.
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), 0x800000u);
    user::SetWindows95Look(true);
    EXPECT_EQ(GetSysColor(COLOR_MENU), 0xC0C0C0u);
    // The look that follows has to come from the tree's flavour and not from SetWindows95Look,
    // hence the fresh layer in between.
    win::reset_layer();
    ASSERT_TRUE(tree::create(root(), [] {
        TreeOptions o;
        o.flavour = WindowsFlavour::Win95;
        return o;
    }()));
    EXPECT_EQ(GetSysColor(COLOR_MENU), 0xC0C0C0u) << "the 95 tree's own look";

    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    user::SetKeyDown(VK_SHIFT, true);
    // A key that is down sets the top bit, which makes the signed result negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    user::SetKeyDown(VK_SHIFT, false);
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
    SetCursorPos(12, 34);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);

    // System cursors: one handle each, the same every time; SetCursor hands back the previous one.
    HCURSOR arrow = LoadCursor(0, IDC_ARROW);
    HCURSOR wait = LoadCursor(0, IDC_WAIT);
    EXPECT_GE(arrow, 32);
    EXPECT_GE(wait, 32);
    EXPECT_NE(arrow, wait);
    EXPECT_EQ(LoadCursor(0, IDC_ARROW), arrow);
    // Cursors are named by number here, and 5 is not one of the system's.
    EXPECT_EQ(LoadCursor(0, reinterpret_cast<LPCSTR>(std::uintptr_t{5})), 0);
    EXPECT_EQ(user::CurrentCursor(), 0);
    // No cursor has been set yet, so there is no previous one to return.
    EXPECT_EQ(SetCursor(wait), 0);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(user::CurrentCursor(), arrow);
}

TEST_F(WindowTest, CommPorts) {
    struct Case {
        const char* name;
        INT result;
    };
    // The order of the rows matters, because ports stay open from one row to the next: "LPT1:"
    // fails with IE_OPEN since the first row opened that port, and the colon makes no difference.
    // COM ids count from 0 and LPT ids from 0x80, so COM2 is 1 and LPT2 is 0x81.
    const Case opens[] = {{"LPT1", 0x80}, {"lpt2:", 0x81}, {"COM2", 1}, {"LPT4", IE_BADID}, {"LPT1:", IE_OPEN}, {"PRN", IE_BADID}};
    for (const Case& c : opens) EXPECT_EQ(OpenComm(c.name, 0, 0), c.result) << c.name;
    EXPECT_EQ(CloseComm(0x80), 0);
    EXPECT_EQ(OpenComm("LPT1", 0, 0), 0x80);
    EXPECT_EQ(CloseComm(0x80), 0);
    // The port was closed just before, so its id is no longer open.
    EXPECT_EQ(CloseComm(0x80), -1);
    user::SetCommPortPresent("LPT4", true);
    // The name was refused as a bad id in the table; once the port is present it gets 0x80 + 3.
    EXPECT_EQ(OpenComm("LPT4", 0, 0), 0x83);
}

}  // namespace
