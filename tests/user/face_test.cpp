// The 32-bit face over the same core: its own records and message packing,
// repacked when a message passes between windows of different faces.
#include <string>
#include <vector>

#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/user/fixture.h"

using namespace win;

namespace {

// Registers one class through each face and then passes messages between their windows, in both
// directions, sent as well as posted. Each window procedure appends the messages of interest to
// its own face's global list before default handling, and the tests compare that list with the
// packing its reader expects. SetUp empties both lists before it creates the windows, so an index
// into a list counts from the test's own start.
struct Got {
    UINT32 msg;
    UINT32 wp;
    LPARAM lp;
};
std::vector<Got> g_got32;
std::vector<Got> g_got16;
// Proc32 writes this on WM_CREATE, so it holds the width asked for by the last 32-bit window
// created. SetUp need not clear it, since creating w32 overwrites it.
INT32 g_create_cx = 0;

LRESULT Proc32(HWND h, UINT32 msg, UINT32 wp, LPARAM lp) {
    if (msg == WM_CREATE) g_create_cx = reinterpret_cast<face32::CREATESTRUCT*>(lp)->cx;
    // The 32-bit face has one colour message per kind of control, numbered in a row, so a range
    // check covers them; Proc16 needs only WM_CTLCOLOR.
    if (msg == WM_COMMAND || msg == WM_HSCROLL || (msg >= face32::WM_CTLCOLORMSGBOX && msg <= face32::WM_CTLCOLORSTATIC))
        g_got32.push_back({msg, wp, lp});
    return face32::DefWindowProc(h, msg, wp, lp);
}

LRESULT Proc16(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_CTLCOLOR) g_got16.push_back({msg, wp, lp});
    return face16::DefWindowProc(h, msg, wp, lp);
}

class FaceTest : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_got32.clear();
        g_got16.clear();
        face32::WNDCLASS c32{};
        c32.lpfnWndProc = Proc32;
        c32.hInstance = 0x0101;
        c32.lpszClassName = "WLInstallWClass";
        ASSERT_NE(face32::RegisterClass(&c32), 0);
        face16::WNDCLASS c16{};
        c16.lpfnWndProc = Proc16;
        c16.hInstance = 0x0101;
        c16.lpszClassName = "Old";
        ASSERT_NE(face16::RegisterClass(&c16), 0);
        w32 = face32::CreateWindow("WLInstallWClass", "Setup", WS_OVERLAPPEDWINDOW, face32::CW_USEDEFAULT, 0,
                                   face32::CW_USEDEFAULT, 0, 0, 0, 0x0101, nullptr);
        w16 = face16::CreateWindow("Old", "Old", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0x0101, nullptr);
        ctl = face16::CreateWindow("Old", "ctl", WS_CHILD, 0, 0, 10, 10, w16, 9, 0x0101, nullptr);
        ASSERT_NE(w32, 0);
        ASSERT_NE(w16, 0);
    }
    HWND w32 = 0, w16 = 0, ctl = 0;
};

TEST_F(FaceTest, CreationUsesTheFacesOwnRecordAndDefaults) {
    // The screen is 640 wide, and 640 * 3 / 4 = 480. The right edges below are 480 as well, so the
    // default left edge is 0.
    EXPECT_EQ(g_create_cx, 480) << "CW_USEDEFAULT of the 32-bit face: three quarters of the screen";
    face16::RECT r16;
    face16::GetWindowRect(w32, &r16);
    face32::RECT r32;
    face32::GetWindowRect(w32, &r32);
    EXPECT_EQ(r16.right, 480);
    EXPECT_EQ(r32.right, 480);
    face32::WNDCLASS info{};
    ASSERT_TRUE(face32::GetClassInfo(0x0101, "wlinstallwclass", &info));
    EXPECT_EQ(info.lpfnWndProc, Proc32);
    face16::WNDCLASS other{};
    ASSERT_TRUE(face16::GetClassInfo(0x0101, "WLInstallWClass", &other));
    EXPECT_EQ(other.lpfnWndProc, nullptr) << "a procedure of the other face is not handed out";
    EXPECT_EQ(FindWindow("WLInstallWClass", nullptr), w32);
}

TEST_F(FaceTest, MessagesAreRepackedBetweenFaces) {
    // 16-bit sender, 32-bit receiver.
    face16::SendMessage(w32, WM_COMMAND, 7, static_cast<LPARAM>(MAKELONG(ctl, 0x0300)));
    // Scroll messages pack the other way round from WM_COMMAND: the position is in the low word
    // and the bar's handle in the high one.
    face16::SendMessage(w32, WM_HSCROLL, 5, static_cast<LPARAM>(MAKELONG(42, ctl)));
    // The high word, 6, is the kind of control and picks which of the 32-bit colour messages
    // arrives, here WM_CTLCOLORSTATIC.
    face16::SendMessage(w32, WM_CTLCOLOR, 0x55, static_cast<LPARAM>(MAKELONG(ctl, 6)));
    static const char text[] = "doc";
    face16::SendMessage(w32, WM_COMMAND, 220, reinterpret_cast<LPARAM>(text));
    ASSERT_EQ(g_got32.size(), 4u);
    // Id 7 and code 0x0300 join into wParam 0x03000007, which leaves lParam to the handle alone.
    EXPECT_EQ(g_got32[0].wp, MAKELONG(7, 0x0300));
    EXPECT_EQ(g_got32[0].lp, ctl);
    EXPECT_EQ(g_got32[1].wp, MAKELONG(5, 42));
    EXPECT_EQ(g_got32[1].lp, ctl);
    EXPECT_EQ(g_got32[2].msg, face32::WM_CTLCOLORSTATIC);
    EXPECT_EQ(g_got32[2].lp, ctl);
    EXPECT_EQ(g_got32[3].lp, reinterpret_cast<LPARAM>(text)) << "a pointer in lParam passes untouched";

    // 32-bit sender, 16-bit receiver.
    face32::SendMessage(w16, WM_COMMAND, MAKELONG(7, 0x0300), ctl);
    face32::SendMessage(w16, WM_HSCROLL, MAKELONG(5, 42), ctl);
    face32::SendMessage(w16, face32::WM_CTLCOLORBTN, 0x55, ctl);
    ASSERT_EQ(g_got16.size(), 3u);
    EXPECT_EQ(g_got16[0].wp, 7u);
    EXPECT_EQ(g_got16[0].lp, static_cast<LPARAM>(MAKELONG(ctl, 0x0300)));
    EXPECT_EQ(g_got16[1].lp, static_cast<LPARAM>(MAKELONG(42, ctl)));
    EXPECT_EQ(g_got16[2].msg, WM_CTLCOLOR);
    // The way back: WM_CTLCOLORBTN turns into the single WM_CTLCOLOR with kind 3 in the high word.
    EXPECT_EQ(HIWORD(g_got16[2].lp), 3);
}

TEST_F(FaceTest, QueuedMessagesComeOutInTheReadersPacking) {
    face16::PostMessage(w32, WM_COMMAND, 7, static_cast<LPARAM>(MAKELONG(ctl, 1)));
    face32::MSG m;
    ASSERT_TRUE(face32::PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.wParam, MAKELONG(7, 1));
    EXPECT_EQ(m.lParam, ctl);
    face32::DispatchMessage(&m);
    ASSERT_EQ(g_got32.size(), 1u);
    EXPECT_EQ(g_got32[0].wp, MAKELONG(7, 1)) << "dispatched in the packing it was read in";

    face32::PostMessage(w16, WM_COMMAND, MAKELONG(8, 2), ctl);
    face16::MSG m16;
    // This call has no filter, so it relies on PM_REMOVE having taken the first message out of the
    // queue.
    ASSERT_TRUE(face16::GetMessage(&m16, 0, 0, 0));
    EXPECT_EQ(m16.wParam, 8);
    EXPECT_EQ(m16.lParam, static_cast<LPARAM>(MAKELONG(ctl, 2)));
}

}  // namespace
