// Tasks and programs: WinExec runs a registered program as a task of its own
// until it first yields, its window is found by class and title, messages reach
// it, and instances keep separate state.
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/user/fixture.h"

using namespace win;

namespace {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    HTASK task;  // the current task while the message was handled
};
std::vector<Seen> g_seen;

// A status-program double: one window of class "VkStatus" titled with its
// command line; a page counter per instance in its window words.
LRESULT StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            g_seen.push_back({hwnd, msg, wp, lp, GetCurrentTask()});
            if (wp == 222) SetWindowWord(hwnd, 30, static_cast<WORD>(GetWindowWord(hwnd, 30) + 1));
            if (wp == 228) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY: PostQuitMessage(7); return 0;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

INT StatusMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, INT show) {
    if (!prev) {
        WNDCLASS wc{};
        wc.lpfnWndProc = StatusProc;
        wc.cbWndExtra = DLGWINDOWEXTRA + 10;
        wc.hInstance = inst;
        wc.lpszClassName = "VkStatus";
        if (!RegisterClass(&wc)) return 1;
    }
    HWND hwnd = CreateWindow("VkStatus", cmd, WS_OVERLAPPED, 0, 0, 200, 100, 0, 0, inst, nullptr);
    ShowWindow(hwnd, show);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return static_cast<INT>(m.wParam);
}

INT QuickMain(HINSTANCE, HINSTANCE, LPSTR, INT) { return 3; }

std::string g_cmd_seen;
INT RecordMain(HINSTANCE, HINSTANCE, LPSTR cmd, INT) {
    g_cmd_seen = cmd;
    return 0;
}

class TaskTest : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_seen.clear();
        plant_program("C:\\WINDOWS\\vkstatus.exe", "VKSTATUS", StatusMain);
        plant_program("C:\\WINDOWS\\QUICK.EXE", "QUICK", QuickMain);
        plant_program("C:\\WINDOWS\\SYSTEM\\RECORD.EXE", "RECORD", RecordMain);
        plant_library("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL", "MORVEXLX");
        plant("C:\\WINDOWS\\PLAIN.EXE", "not a module file");
    }
};

TEST_F(TaskTest, WindowExistsWhenWinExecReturnsAndReceivesMessages) {
    UINT inst = WinExec("vkstatus.exe KT-9050K on LPT2:1", SW_SHOWNOACTIVATE);
    ASSERT_GE(inst, 32u);
    HWND hwnd = FindWindow("vkstatus", "kt-9050k ON lpt2:1");
    ASSERT_NE(hwnd, 0);
    char cls[32];
    GetClassName(hwnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "VkStatus");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetActiveWindow(), 0) << "shown without activation";

    HTASK status_task = GetWindowTask(hwnd);
    EXPECT_NE(status_task, GetCurrentTask());

    // Sent: synchronous, with the receiver as the current task for the call.
    static const char doc[] = "Report.doc";
    SendMessage(hwnd, WM_COMMAND, 220, reinterpret_cast<LPARAM>(doc));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].task, status_task);
    EXPECT_EQ(reinterpret_cast<const char*>(g_seen[0].lp), doc);
    EXPECT_EQ(GetCurrentTask(), user::Tasks()[0].task) << "the host is current again after the call";

    // Posted: nothing runs until the task gets its turn, then in order.
    PostMessage(hwnd, WM_COMMAND, 222, 1);
    PostMessage(hwnd, WM_COMMAND, 222, 2);
    EXPECT_EQ(g_seen.size(), 1u);
    user::Pump();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].lp, 1);
    EXPECT_EQ(g_seen[2].lp, 2);
    EXPECT_EQ(GetWindowWord(hwnd, 30), 2);

    PostMessage(hwnd, WM_COMMAND, 228, 0);
    user::Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    auto tasks = user::Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_FALSE(tasks[1].running);
    EXPECT_EQ(tasks[1].exit_code, 7);
    EXPECT_EQ(tasks[1].show, SW_SHOWNOACTIVATE);
    EXPECT_EQ(tasks[1].cmd_line, "KT-9050K on LPT2:1");
    EXPECT_EQ(tasks[1].path, "C:\\WINDOWS\\VKSTATUS.EXE");
    EXPECT_FALSE(IsTask(status_task));
}

TEST_F(TaskTest, TwoInstancesKeepSeparateState) {
    UINT a = WinExec("VKSTATUS KT on LPT1:1", SW_SHOWNOACTIVATE);
    UINT b = WinExec("VKSTATUS KT on LPT2:1", SW_SHOWNOACTIVATE);
    ASSERT_GE(a, 32u);
    ASSERT_GE(b, 32u);
    EXPECT_NE(a, b);
    auto tasks = user::Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1].prev_instance, 0);
    EXPECT_EQ(tasks[2].prev_instance, tasks[1].instance) << "the second sees the first as hPrevInstance";

    HWND h1 = FindWindow("VkStatus", "KT on LPT1:1");
    HWND h2 = FindWindow("VkStatus", "KT on LPT2:1");
    ASSERT_NE(h1, 0);
    ASSERT_NE(h2, 0);
    PostMessage(h2, WM_COMMAND, 222, 1);
    PostMessage(h2, WM_COMMAND, 222, 2);
    PostMessage(h1, WM_COMMAND, 222, 1);
    user::Pump();
    EXPECT_EQ(GetWindowWord(h1, 30), 1);
    EXPECT_EQ(GetWindowWord(h2, 30), 2);
    EXPECT_NE(GetWindowTask(h1), GetWindowTask(h2));

    // The class lives while an instance runs.
    PostMessage(h1, WM_COMMAND, 228, 0);
    user::Pump();
    EXPECT_FALSE(IsWindow(h1));
    EXPECT_TRUE(IsWindow(h2));
    EXPECT_EQ(WinExec("VKSTATUS again", SW_SHOW) >= 32, true);
    EXPECT_NE(FindWindow("VkStatus", "again"), 0);
}

TEST_F(TaskTest, ProgramThatEndsAtOnceStillStarts) {
    UINT inst = WinExec("quick LPT4", SW_SHOWNOACTIVATE);
    EXPECT_GE(inst, 32u);
    EXPECT_EQ(FindWindow("VkStatus", nullptr), 0);
    auto tasks = user::Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_FALSE(tasks[1].running);
    EXPECT_EQ(tasks[1].exit_code, 3);
}

TEST_F(TaskTest, CommandLinesAndErrors) {
    struct Case {
        std::string cmd;
        UINT result;  // 0xFFFF: a started task
        const char* tail;
    };
    const std::string tail127(127, 'x');
    const std::string tail128(128, 'x');
    const Case cases[] = {
        {"record.exe /p C:\\WINDOWS\\VKDIAG.LOG", 0xFFFF, "/p C:\\WINDOWS\\VKDIAG.LOG"},
        {"record   spaced   tail ", 0xFFFF, "spaced   tail "},
        {"C:\\WINDOWS\\SYSTEM\\RECORD.EXE 3", 0xFFFF, "3"},
        {"C:\\WINDOWS\\RECORD.EXE 3", 2, nullptr},  // a path is used as given
        {"C:\\NODIR\\RECORD.EXE", 3, nullptr},
        {"plain", 11, nullptr},
        {"record " + tail127, 0xFFFF, tail127.c_str()},
        {"record " + tail128, 0, nullptr},                // a tail over 127 bytes starts nothing
        {"record " + std::string(1000, 'y'), 0, nullptr},  // nor does one of 1,000
        {"notthere.exe", 2, nullptr},
        {"", 2, nullptr},
        {"morvexlx.dll", 11, nullptr},
    };
    for (const Case& c : cases) {
        g_cmd_seen = "(not started)";
        std::size_t before = user::Tasks().size();
        UINT r = WinExec(c.cmd.c_str(), SW_SHOW);
        if (c.result == 0xFFFF) {
            EXPECT_GE(r, 32u) << c.cmd;
            EXPECT_EQ(g_cmd_seen, c.tail) << c.cmd;
        } else {
            EXPECT_EQ(r, c.result) << c.cmd;
            EXPECT_EQ(user::Tasks().size(), before) << c.cmd;
        }
    }
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), 2u);

    // LoadModule takes a counted command tail and the show command from its block.
    char tail[] = "\x05hello";
    UINT show[2] = {2, SW_SHOWMINIMIZED};
    LOADPARMS lp{0, tail, show, nullptr};
    EXPECT_GE(LoadModule("RECORD.EXE", &lp), 32);
    EXPECT_EQ(g_cmd_seen, "hello");
    EXPECT_EQ(user::Tasks().back().show, SW_SHOWMINIMIZED);
}

// A task that loops on PeekMessage (the long operations' pattern) shares the
// processor: the host and other tasks keep running.
int g_peeks_done = 0;
INT PeekerMain(HINSTANCE, HINSTANCE, LPSTR, INT) {
    MSG m;
    for (;;) {
        if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return 1;
            if (m.message == WM_USER) return 2;
        }
        ++g_peeks_done;
    }
}

TEST_F(TaskTest, PeekMessageLoopYieldsAndEnds) {
    plant_program("C:\\WINDOWS\\PEEKER.EXE", "PEEKER", PeekerMain);
    g_peeks_done = 0;
    ASSERT_GE(WinExec("peeker", SW_SHOW), 32u);
    HTASK peeker = user::Tasks().back().task;
    int before = g_peeks_done;
    Yield();
    EXPECT_GT(g_peeks_done, before) << "Yield let the peeking task run";
    PostAppMessage(peeker, WM_USER, 0, 0);
    Yield();
    EXPECT_FALSE(IsTask(peeker));
    EXPECT_EQ(user::Tasks().back().exit_code, 2);
}

// A task that puts up a Retry/Cancel box when told to, as the port error box does.
std::vector<INT16> g_answers;
LRESULT AskProc(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 85) {
        INT16 r;
        do {
            r = MessageBox(0, "The port is in use", "KT on LPT1:", MB_ICONERROR | MB_RETRYCANCEL);
            g_answers.push_back(r);
        } while (r == IDRETRY);
        return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(hwnd, msg, wp, lp);
}
INT16 AskMain(HINSTANCE inst, HINSTANCE, LPSTR, INT16) {
    WNDCLASS wc{};
    wc.lpfnWndProc = AskProc;
    wc.hInstance = inst;
    wc.lpszClassName = "Asker";
    RegisterClass(&wc);
    CreateWindow("Asker", "asker", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, inst, nullptr);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    return 0;
}

TEST_F(TaskTest, ABoxInAnotherTaskIsAnsweredByTheScript) {
    plant_program("C:\\WINDOWS\\ASKER.EXE", "ASKER", AskMain);
    g_answers.clear();
    ASSERT_GE(WinExec("asker", SW_SHOW), 32u);
    HWND w = FindWindow("Asker", nullptr);
    ASSERT_NE(w, 0);
    user::ExpectBox(user::Match::Exact("The port is in use"), user::Match::Exact("KT on LPT1:"),
                    MB_ICONERROR | MB_RETRYCANCEL, IDRETRY);
    user::ExpectBox(user::Match::Any(), user::Match::Any(), IDCANCEL);
    PostMessage(w, WM_COMMAND, 85, 0);  // as the port driver's receive routine would
    EXPECT_TRUE(g_answers.empty()) << "posting ran nothing";
    user::Pump();
    EXPECT_TRUE(g_answers.empty()) << "the box waits for the script";
    user::RunScript();
    EXPECT_EQ(g_answers, (std::vector<INT16>{IDRETRY, IDCANCEL}));
    EXPECT_EQ(user::Prompts().size(), 2u);
    EXPECT_TRUE(failures().empty());

    // With nobody to answer, the Retry loop ends with a failure, not a hang.
    g_answers.clear();
    PostMessage(w, WM_COMMAND, 85, 0);
    user::RunScript();
    MSG m;
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0)) << "the host's wait fails: nobody answers the box";
    user::Pump();  // the task gets its turn: the box gives its way out and the loop ends
    EXPECT_EQ(g_answers, (std::vector<INT16>{IDCANCEL}));
    EXPECT_FALSE(IsWindow(w)) << "the task wound down";
    auto f = failures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("unexpected MessageBox"), std::string::npos) << f[0];
    EXPECT_NE(f[0].find("class \"Asker\""), std::string::npos) << f[0];
}

TEST_F(TaskTest, ResetEndsRunningTasks) {
    ASSERT_GE(WinExec("vkstatus left running", SW_SHOW), 32u);
    ASSERT_NE(FindWindow("VkStatus", nullptr), 0);
    win::reset_layer();
    EXPECT_EQ(FindWindow("VkStatus", nullptr), 0);
    EXPECT_EQ(user::Tasks().size(), 1u) << "only the host task after a reset";
    failures();  // the winding down of a reset is not a failure of the test
}

}  // namespace
