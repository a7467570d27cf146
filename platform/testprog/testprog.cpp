// LAYERTST.EXE: a small program of the layer that does, on the user's command,
// each thing `kit run` reports (a box, a file, a program started, help asked
// for, a disk read), so that the runner and its scripts can be tried before
// the kit's own programs exist.
#include "platform/testprog/testprog.h"

#include <cstring>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/shot.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/tree.h"
#include "platform/module/registry.h"
#include "platform/user/user.h"

namespace win::testprog {

namespace {

// LayerTestMain registers the window class, builds a window with three lines of text and a
// one-second timer, and pumps messages until the quit message. MainProc sends the menu commands to
// small helpers that keep no variables between calls: the command line, tick text and name live in
// the static controls, and the tick count in the window's extra word. Saving reads those controls
// back, so the file holds what the window shows.
constexpr const char* kTitle = "Layer test";
constexpr UINT16 kTickTimer = 1;

// Per window: the tick count in the window words (two instances count apart).
constexpr INT16 kTicksWord = 0;

std::string file_path() {
    std::string dir = tree::windows_dir();
    // A root directory already ends in a backslash, so "C:\" gives "C:\LAYERTST.TXT" and
    // "C:\WINDOWS" gets one added.
    return dir + (dir.back() == '\\' ? "" : "\\") + "LAYERTST.TXT";
}

std::string text_of(HWND hwnd, INT16 id) {
    // Longer text is cut to 255 characters, which leaves room for the terminating zero.
    char buf[256] = {};
    GetDlgItemText(hwnd, id, buf, sizeof buf);
    return buf;
}

void show_ticks(HWND hwnd) {
    std::string t = "Ticks: " + std::to_string(GetWindowWord(hwnd, kTicksWord));
    SetDlgItemText(hwnd, IDC_TICKS, t.c_str());
}

void save(HWND hwnd) {
    const std::string path = file_path();
    std::string body = "Layer test\r\n" + text_of(hwnd, IDC_COMMAND_LINE) + "\r\n" + text_of(hwnd, IDC_TICKS) + "\r\n" +
                       text_of(hwnd, IDC_NAME) + "\r\n";
    HFILE f = _lcreat(path.c_str(), 0);
    bool ok = f != HFILE_ERROR;
    if (ok) {
        // A short write counts as failure as well as an error return. The body is at most 783
        // bytes (three texts of 255 plus the fixed parts), so the 16-bit length cannot overflow.
        ok = face16::_lwrite(f, body.data(), static_cast<UINT16>(body.size())) == body.size();
        _lclose(f);
    }
    std::string say = ok ? "Saved " + path + "." : path + " cannot be written.";
    MessageBox(hwnd, say.c_str(), kTitle, static_cast<UINT16>(MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONSTOP)));
}

void open_in_notepad(HWND hwnd) {
    std::string cmd = "NOTEPAD.EXE " + file_path();
    UINT16 r = WinExec(cmd.c_str(), SW_SHOWNORMAL);
    // WinExec reports errors as values below 32; anything higher is the started program's
    // instance.
    if (r < 32) {
        std::string say = "Notepad cannot be started (error " + std::to_string(r) + ").";
        MessageBox(hwnd, say.c_str(), kTitle, MB_OK | MB_ICONSTOP);
    }
}

void read_disk(HWND hwnd) {
    // Each Retry opens the file afresh, so a disk inserted meanwhile is found; the loop ends on a
    // successful open or on Cancel.
    for (;;) {
        OFSTRUCT of{};
        HFILE f = OpenFile("A:\\DISK.ID", &of, OF_READ);
        if (f != HFILE_ERROR) {
            char buf[80] = {};
            UINT16 n = face16::_lread(f, buf, sizeof buf - 1);
            _lclose(f);
            // 0xFFFF is the read error, not a length, and is shown as an empty name.
            std::string line(buf, n == 0xFFFF ? 0 : n);
            // Keeps the first line only; without a line end, find_first_of gives npos and the
            // whole text stays.
            line = line.substr(0, line.find_first_of("\r\n"));
            std::string say = "The disk in drive A: is \"" + line + "\".";
            MessageBox(hwnd, say.c_str(), kTitle, MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (MessageBox(hwnd, "Please insert the disk in drive A:.", kTitle, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return;
    }
}

// Initialisation is left to the layer's own test dialog procedure; OK and Cancel are handled here
// so that OK can copy the entered text to the main window's name line. Cancel leaves that line as
// it was.
BOOL16 TestDialogProc(HWND dlg, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) return user::TestDialogProc(dlg, msg, wp, lp);
    if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
        if (wp == IDOK) {
            std::string name = "Name: " + text_of(dlg, 101);
            SetDlgItemText(GetParent(dlg), IDC_NAME, name.c_str());
        }
        EndDialog(dlg, static_cast<INT16>(wp));
        return TRUE;
    }
    return FALSE;
}

void show_dialog(HWND hwnd) {
    std::vector<BYTE> bytes = user::TestDialogTemplate();
    // The indirect dialog call takes a global memory handle, so the template is copied into a
    // block. A moveable block has an address only while locked, and it is freed after the modal
    // dialog has returned.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    if (!h) return;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    DialogBoxIndirectParam(static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE)), h, hwnd, TestDialogProc, 0);
    GlobalFree(h);
}

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            switch (wp) {
                case IDM_SAVE: save(hwnd); return 0;
                case IDM_NOTEPAD: open_in_notepad(hwnd); return 0;
                case IDM_DIALOG: show_dialog(hwnd); return 0;
                case IDM_READ_DISK: read_disk(hwnd); return 0;
                // Goes through WM_CLOSE, so leaving by the menu asks the same question as closing
                // the window.
                case IDM_EXIT: PostMessage(hwnd, WM_CLOSE, 0, 0); return 0;
                case IDM_HELP: WinHelp(hwnd, "LAYERTST.HLP", HELP_CONTENTS, 0); return 0;
                default: break;
            }
            break;
        case WM_TIMER:
            // The cast wraps the count from 65535 to 0, as the window word holds 16 bits.
            SetWindowWord(hwnd, kTicksWord, static_cast<WORD>(GetWindowWord(hwnd, kTicksWord) + 1));
            show_ticks(hwnd);
            return 0;
        case WM_CLOSE:
            if (MessageBox(hwnd, "Quit the layer test?", kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES) DestroyWindow(hwnd);
            // Returns without DefWindowProc, which would destroy the window even after a No.
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kTickTimer);
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

INT16 LayerTestMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd_line, INT16 show) {
    // Instances of a 16-bit program share the window class, so only the first one registers it.
    if (!prev) {
        WNDCLASS wc{};
        wc.lpfnWndProc = MainProc;
        // Two bytes hold the one word at offset kTicksWord; they start as zero, which matches the
        // initial "Ticks: 0".
        wc.cbWndExtra = 2;
        wc.hInstance = inst;
        wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszMenuName = "LAYERTST";
        wc.lpszClassName = "LayerTest";
        if (!RegisterClass(&wc)) return 1;
    }
    HWND hwnd = CreateWindow("LayerTest", kTitle, WS_OVERLAPPEDWINDOW, 20, 20, 300, 110, 0, 0, inst, nullptr);
    if (!hwnd) return 1;
    std::string line = std::string("Command line: ") + (cmd_line ? cmd_line : "");
    CreateWindow("STATIC", line.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 280, 16, hwnd,
                 static_cast<HMENU>(IDC_COMMAND_LINE), inst, nullptr);
    CreateWindow("STATIC", "Ticks: 0", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 28, 280, 16, hwnd, static_cast<HMENU>(IDC_TICKS), inst,
                 nullptr);
    CreateWindow("STATIC", "Name:", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 48, 280, 16, hwnd, static_cast<HMENU>(IDC_NAME), inst,
                 nullptr);
    // With no callback given, the ticks arrive as WM_TIMER in MainProc.
    SetTimer(hwnd, kTickTimer, 1000, nullptr);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG m;
    // GetMessage returns 0 for the quit message, whose wParam is the exit code given to
    // PostQuitMessage.
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return static_cast<INT16>(m.wParam);
}

const module::CodeDescriptor kCode{.link = "LAYERTST", .kind = module::CodeKind::Program, .win_main = &LayerTestMain};
// Stands after kCode because statics in one file are initialised in order of definition.
module::CodeRegistration registration(kCode);

}  // namespace

}  // namespace win::testprog
