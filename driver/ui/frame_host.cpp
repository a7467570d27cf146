// The Windows 3.1 host: the driver's own tabbed frame (template 5101), a
// modeless dialog with the four pages as its children, driven by the
// driver's own message loop and accelerator table inside the caller's call.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/pages.h"
#include "driver/ui/settings_ui.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;

namespace {

// Indexed by page from 0, in step with kPageProcs and kTabLabels below. PageButtonsOf and
// PageHelpContext count pages from 1, so their callers here pass index + 1.
constexpr WORD kPageTemplates[kPageCount] = {morvexlx::DLG_PAGE1_31, morvexlx::DLG_PAGE2_31, morvexlx::DLG_PAGE3_31,
                                            morvexlx::DLG_PAGE4_31};
constexpr face16::DLGPROC kPageProcs[kPageCount] = {CHILDPROC1, CHILDPROC2, CHILDPROC3, CHILDPROC4};
constexpr UINT16 kTabLabels[kPageCount] = {22200, 22201, 22202, 22206};
// The tab ids must run on without gaps from this one, as index and id are turned into each other
// by adding or subtracting it.
constexpr WORD kFirstTab = morvexlx::IDC_TAB_PAPER;
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kShadow = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kHighlight = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kScreenOverhang = -50;  // how far a too wide frame may start left of the screen

// One shared state for the frame procedure, the painting and the message loop. RunSettingsDialog
// clears it on entry and again before it returns, so its handles mean something just while that
// call runs.
SettingsFrameState& Frame() { return gModule.settings.frame; }

// With four pages, kFirstTab + 3 gives 3 and kFirstTab + 4 gives -1. Callers use the -1 to tell
// tab ids from other command ids.
int PageIndexOfTab(WORD tab) { return tab >= kFirstTab && tab < kFirstTab + kPageCount ? tab - kFirstTab : -1; }

HWND CurrentPage() { return Frame().currentPage; }

// Falls back to 0 when no page is current, so the result can index the tables without a test;
// whoever needs the window itself must still check CurrentPage() for 0.
int CurrentPageIndex() {
    for (int i = 0; i < kPageCount; ++i)
        if (Frame().pages[i] != 0 && Frame().pages[i] == Frame().currentPage) return i;
    return 0;
}

// LineTo leaves out its end point, so a caller that wants the last pixel drawn passes one beyond
// it. The old pen goes back into the DC before the delete, because a selected pen must not be
// deleted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, static_cast<INT16>(x0), static_cast<INT16>(y0));
    LineTo(dc, static_cast<INT16>(x1), static_cast<INT16>(y1));
    SelectObject(dc, old);
    DeleteObject(pen);
}

// One tab in its button's rectangle: the current one fills it and opens
// downwards into the page; the others stand 2 pixels lower and narrower.
void DrawTabOutline(HDC dc, GRECT r, bool selected) {
    const int inset = selected ? 0 : 2;
    // Edges as inclusive pixels: a button of 0..60 by 0..20 gives left 0, right 59, top 0 when
    // selected and left 2, right 57, top 2 when not. The bottom is 19 in both cases, so every tab
    // stands on the same line.
    const int left = r.left + inset, right = r.right - 1 - inset, top = r.top + inset, bottom = r.bottom - 1;
    Line(dc, left, bottom, left, top + 2, kHighlight);
    Line(dc, left, top + 2, left + 2, top, kHighlight);
    Line(dc, left + 2, top, right - 1, top, kHighlight);
    // The + 1 takes the line down to the bottom row itself, which LineTo would otherwise leave
    // out.
    Line(dc, right, top + 1, right, bottom + 1, kBlack);
    Line(dc, right - 1, top + 1, right - 1, bottom + 1, kShadow);
    // Spans the whole button, not the inset tab, so the page's upper edge has no gaps beside a
    // narrower tab. The selected tab goes without it and looks joined to its page.
    if (!selected) Line(dc, r.left, bottom, r.right, bottom, kHighlight);
}

void DrawTab(const DRAWITEMSTRUCT& dis) {
    const int index = PageIndexOfTab(dis.CtlID);
    if (index < 0) return;
    const HDC dc = dis.hDC;
    GRECT r = dis.rcItem;
    const HBRUSH grey = CreateSolidBrush(kLightGrey);
    FillRect(dc, &r, grey);
    // currentTab stays 0 until the first SwitchToTab, since RunSettingsDialog sets just
    // currentPage for the opening page. Without the second test no tab would look selected until
    // then.
    const bool selected = Frame().currentTab == dis.CtlID || (Frame().currentTab == 0 && index == 0);
    DrawTabOutline(dc, r, selected);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    GRECT text = r;
    DrawText(dc, LoadUiString(kTabLabels[index], 0), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The focus mark goes on the current page's own tab: dotted while it has
    // the focus, else rubbed out in the background colour.
    if (selected) {
        GRECT mark{static_cast<INT16>(r.left + 3), static_cast<INT16>(r.top + 3), static_cast<INT16>(r.right - 5),
                   static_cast<INT16>(r.bottom - 3)};
        if (dis.itemState & ODS_FOCUS) DrawFocusRect(dc, &mark);
        else FrameRect(dc, &mark, grey);
    }
    DeleteObject(grey);
}

// The border round the current page, below its row of tabs.
void PaintPageBorder(HWND frame) {
    // BeginPaint and EndPaint run even when there is no page to draw round: without them the
    // update region stays invalid and WM_PAINT keeps coming.
    face16::PAINTSTRUCT ps{};
    const HDC dc = face16::BeginPaint(frame, &ps);
    const HWND page = CurrentPage();
    if (dc != 0 && page != 0) {
        face16::RECT fr{}, pr{};
        face16::GetWindowRect(frame, &fr);
        face16::GetWindowRect(page, &pr);
        const int left = pr.left - fr.left - 1, top = pr.top - fr.top - 1;
        const int right = pr.right - fr.left, bottom = pr.bottom - fr.top;
        Line(dc, left, bottom, left, top, kHighlight);
        Line(dc, left, top, right, top, kHighlight);
        Line(dc, right, top, right, bottom + 1, kBlack);
        Line(dc, left, bottom, right, bottom, kBlack);
        Line(dc, right - 1, top + 1, right - 1, bottom, kShadow);
        Line(dc, left + 1, bottom - 1, right - 1, bottom - 1, kShadow);
    }
    face16::EndPaint(frame, &ps);
}

void SetTabStop(HWND control, bool on) {
    // The style is written back just when the bit really changes; the other style bits are kept.
    const LONG_PTR style = GetWindowLong(control, GWL_STYLE);
    const LONG_PTR want = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    if (want != style) SetWindowLong(control, GWL_STYLE, want);
}

// Brings up the page of a tab id and moves the focus to that page's tab. The call comes from a tab
// button or from the next and previous tab commands.
void SwitchToTab(HWND frame, WORD tab) {
    const int index = PageIndexOfTab(tab);
    // An unknown id, the tab already shown or a page that was not created leaves the state and the
    // windows as they are.
    if (index < 0 || Frame().currentTab == tab) return;
    const HWND page = Frame().pages[index];
    if (page == 0) return;
    // Hides every other page rather than just the current one, so two pages cannot stay visible
    // over each other.
    for (int i = 0; i < kPageCount; ++i)
        if (Frame().pages[i] != 0 && i != index) ShowWindow(Frame().pages[i], SW_HIDE);
    ShowWindow(page, SW_SHOW);
    // Page and tab are recorded before SetFocus and the repaint, because DrawTab and
    // PaintPageBorder read them to decide what to draw.
    Frame().currentPage = page;
    Frame().currentTab = tab;
    // The page's own tab is the one tab stop of its row, and gets the focus.
    const PageButtons& b = PageButtonsOf(index + 1);
    for (int i = 0; i < kPageCount; ++i)
        if (const HWND t = GetDlgItem(page, b.tabs[i])) SetTabStop(t, i == index);
    if (index == 0) RefreshPosterChoices(page);
    if (const HWND own = GetDlgItem(page, b.tabs[index])) SetFocus(own);
    // The whole frame is erased and repainted, so the border of the page just left goes away
    // before the new one is drawn.
    face16::InvalidateRect(frame, nullptr, TRUE);
}

// Looks for the next existing page in the direction of step, wrapping at both ends. It just picks
// the id; SwitchToTab does the change.
WORD StepTab(int step) {
    const int now = Frame().currentTab != 0 ? Frame().currentTab - kFirstTab : 0;
    for (int k = 1; k <= kPageCount; ++k) {
        // The second modulus is needed because % keeps the sign in C++. From page 0 with step -1,
        // -1 % 4 is -1, and adding 4 gives 3; if page 3 is missing, k = 2 gives index 2.
        const int i = ((now + step * k) % kPageCount + kPageCount) % kPageCount;
        if (Frame().pages[i] != 0) return static_cast<WORD>(kFirstTab + i);
    }
    return 0;
}

// Destroying the frame destroys its child pages too. The handle is cleared so the message loop
// stops offering messages to it, and the result travels as the wParam of WM_QUIT, where
// RunSettingsDialog picks it up.
void CloseFrame(HWND frame, INT16 result) {
    DestroyWindow(frame);
    Frame().frame = 0;
    PostQuitMessage(result);
}

void ConfirmFrame(HWND frame) {
    PrivateDevMode& dm = gModule.settings.workBlock->current;
    // The device line is added just when bi-di was off as the frame opened and is on now; a
    // setting that was already on adds nothing.
    if (dm.bBidi != 0 && Frame().bidiAtCreation == 0) AddBidiDeviceLine(frame, "bi-di.386");
    WORD bits = Frame().page1CopyBits;
    // Value 4 is added when bit 1 is set, bit 2 is clear and more than one copy is wanted: 1 with
    // three copies becomes 5, while 3 stays 3, and 1 with a single copy stays 1. RunSettingsDialog
    // seeds the bits with & 3, so a 4 from an earlier session is not carried in.
    if ((bits & 1) && !(bits & 2) && dm.dmCopies > 1) bits = static_cast<WORD>(bits | 4);
    dm.wCopyHandling = bits;
    dm.dmCollate = 0;
    CloseFrame(frame, IDOK);
}

// Returns false for a command it does not know, which DIALOGFN passes on as not handled.
bool FrameCommand(HWND frame, WORD id, LPARAM lParam) {
    const int index = CurrentPageIndex();
    const HWND page = CurrentPage();
    const PageButtons& b = PageButtonsOf(index + 1);
    switch (id) {
        case morvexlx::IDC_FRAME_OK: ConfirmFrame(frame); return true;
        case IDCANCEL:
        case morvexlx::IDC_FRAME_CANCEL: CloseFrame(frame, IDCANCEL); return true;
        case morvexlx::IDC_FRAME_DEFAULT:
            if (page != 0) {
                // SendMessage returns after the page has dealt with the command, so the focus
                // moves once that work is done.
                SendMessage(page, WM_COMMAND, morvexlx::CMD_PAGE_DEFAULT, 0);
                FocusDefaultButton(page, b.defaultButton);
            }
            return true;
        case morvexlx::IDC_FRAME_HELP:
            WinHelp(frame, kHelpFile, HELP_CONTEXT, PageHelpContext(index + 1));
            // Remembered so that WM_CLOSE knows there is a help window to send HELP_QUIT to.
            Frame().helpOpened = 1;
            if (page != 0) FocusDefaultButton(page, b.help);
            return true;
        case morvexlx::IDC_FRAME_ABOUT:
            if (page != 0) FocusDefaultButton(page, b.about);
            RunAboutDialog(frame);
            return true;
        case morvexlx::CMD_NEXT_TAB: SwitchToTab(frame, StepTab(1)); return true;
        case morvexlx::CMD_PREVIOUS_TAB: SwitchToTab(frame, StepTab(-1)); return true;
        case kControlNoticeCommand:
            // The low word of lParam is the control's window handle. The returned state holds the
            // string now shown, so a repeated notice for the same text does not set the hint line
            // again.
            Frame().frameHintState =
                ShowControlHint(frame, static_cast<HWND>(LOWORD(lParam)), Frame().frameHintState, 0);
            return true;
        default:
            if (PageIndexOfTab(id) >= 0) {
                SwitchToTab(frame, id);
                return true;
            }
            return false;
    }
}

// The frame's place: a frame wider than the screen is centred, but starts
// no more than 50 pixels left of it; a taller one starts at the top; one
// that fits is centred over its parent.
void FitToScreen(HWND frame) {
    face16::RECT r{};
    face16::GetWindowRect(frame, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    const bool wide = w > screenW, tall = h > screenH;
    if (!wide && !tall) {
        CenterDialog(frame);
        return;
    }
    int x = r.left, y = r.top;
    if (wide) {
        // On a 640 pixel screen a frame of 700 starts at -30; one of 800 would start at -80 and is
        // held at -50.
        x = (screenW - w) / 2;
        if (x < kScreenOverhang) x = kScreenOverhang;
    }
    if (tall) y = 0;
    // SWP_NOSIZE makes the two zero sizes count for nothing; the frame just moves.
    SetWindowPos(frame, 0, static_cast<INT16>(x), static_cast<INT16>(y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The caption in a buffer of the frame's own: the string slots rotate, so
// none of them may hold a text a later message still reads.
void SetFrameCaption(HWND frame, const PrivateDevMode& dm) {
    char caption[256] = {};
    // One byte more than the field, because a device name that fills dmDeviceName has no
    // terminating zero of its own.
    char device[sizeof dm.dmDeviceName + 1] = {};
    std::memcpy(device, dm.dmDeviceName, sizeof dm.dmDeviceName);
    lstrcpyn(caption, LoadUiString(22101, 0), sizeof caption);
    // Gives lstrcpyn the room left, terminator included. A long name or port is cut at 255
    // characters, and once the buffer is full further pieces add nothing.
    const auto append = [&](const char* s) {
        const int used = lstrlen(caption);
        lstrcpyn(caption + used, s, static_cast<INT16>(sizeof caption - used));
    };
    append(device);
    append(LoadUiString(22102, 0));
    append(gModule.settings.gCurrentPort);
    SetWindowText(frame, caption);
}

}  // namespace

BOOL16 DIALOGFN(HWND frame, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            // WM_INITDIALOG arrives inside CreateDialog, before RunSettingsDialog has the handle.
            // The state must therefore be cleared before the frame is created, not after.
            Frame().frame = frame;
            Frame().frameHintState = 0;
            if (gModule.settings.workBlock != nullptr) Frame().bidiAtCreation = gModule.settings.workBlock->current.bBidi;
            // The pages do not exist yet at this point, so this reaches the frame's own controls
            // and not theirs.
            face16::EnumChildWindows(frame, SUBCLASSCHILDWNDPROC, 0);
            // The frame's own tab buttons only carry the tab commands and the
            // drawing; what the user sees are the pages' rows.
            for (int i = 0; i < kPageCount; ++i)
                if (const HWND tab = GetDlgItem(frame, static_cast<INT16>(kFirstTab + i))) ShowWindow(tab, SW_HIDE);
            return TRUE;
        case WM_COMMAND: return FrameCommand(frame, wParam, lParam) ? TRUE : FALSE;
        case WM_CLOSE:
            // Help is told to quit while the frame window still exists, since WinHelp identifies
            // its client by that window.
            if (Frame().helpOpened != 0) {
                WinHelp(frame, kHelpFile, HELP_QUIT, 0);
                Frame().helpOpened = 0;
            }
            CloseFrame(frame, IDCANCEL);
            return TRUE;
        case WM_PAINT: PaintPageBorder(frame); return TRUE;
        case WM_ERASEBKGND: EraseDialogBackground(static_cast<HDC>(wParam)); return TRUE;
        case WM_CTLCOLOR:
            return static_cast<BOOL16>(HandleCtlColor(lParam, static_cast<HDC>(wParam), false));
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (dis == nullptr || PageIndexOfTab(dis->CtlID) < 0) return FALSE;
            DrawTab(*dis);
            return TRUE;
        }
        default: return FALSE;
    }
}

std::int16_t RunSettingsDialog(HWND hWnd, HINSTANCE /*hDriver*/, SettingsWorkBlock31* block) {
    // 1
    if (block == nullptr) return IDCANCEL;
    // Set before any window is created, because WM_INITDIALOG already reads the block through the
    // global.
    gModule.settings.workBlock = block;
    if (gModule.adminLock.bLockLoaded == 0) LoadAdminLock();
    SettingsFrameState& f = Frame();
    f = SettingsFrameState{};
    f.macroIdCount = -1;
    // What the pages hand back when one of them never touches it.
    f.page1CopyBits = static_cast<WORD>(block->current.wCopyHandling & 3);
    f.page2State = static_cast<WORD>(block->current.wPage2State);

    // 2
    block->current.dmPrintQuality = block->current.wBaseQuality;
    std::int16_t result = IDCANCEL;
    const HINSTANCE lib = gModule.startup.gLanguageLibrary;

    // 3, 4
    HWND frame = lib >= 32 ? CreateDialog(lib, MAKEINTRESOURCE(morvexlx::DLG_SETUP_FRAME), hWnd, DIALOGFN) : 0;
    bool ready = frame != 0;
    if (ready) {
        // Disabling the caller's window is what makes this modeless frame behave as a modal one.
        if (hWnd != 0) EnableWindow(hWnd, FALSE);
        ApplyDialogFont(frame);
        FitToScreen(frame);
        for (int i = 0; i < kPageCount && ready; ++i) {
            const HWND page = CreateDialog(lib, MAKEINTRESOURCE(kPageTemplates[i]), frame, kPageProcs[i]);
            // Stored even when it is 0: StepTab and SwitchToTab pass over such an entry. A failure
            // among the first three pages ends the loop and gives up the dialog.
            f.pages[i] = page;
            if (page != 0) ApplyDialogFont(page);
            else if (i < 3) ready = false;  // the duplex page may be missing
        }
    }

    if (ready) {
        // 5
        f.currentPage = f.pages[0];
        ShowWindow(frame, SW_SHOW);
        ShowWindow(f.pages[0], SW_SHOW);
        SetFocus(f.pages[0]);
        SetFrameCaption(frame, block->current);
        f.accelerators = LoadAccelerators(lib, MAKEINTRESOURCE(morvexlx::ACC_SETUP_FRAME));

        // 6
        face16::MSG m{};
        // A message goes first to the accelerators, then to the page, then to the frame, and is
        // dispatched here if none took it. TranslateAccelerator and IsDialogMessage have already
        // processed what they accept, so each continue prevents a second delivery.
        while (face16::GetMessage(&m, 0, 0, 0)) {
            // Read anew for every message, as the one before may have switched tabs.
            const HWND page = f.currentPage;
            if (f.accelerators != 0 && page != 0 && TranslateAccelerator(page, f.accelerators, &m)) continue;
            // CloseFrame leaves currentPage set, so IsWindow keeps a message that arrives before
            // WM_QUIT from being offered to a destroyed page.
            if (page != 0 && IsWindow(page) && IsDialogMessage(page, &m)) continue;
            if (f.frame != 0 && IsDialogMessage(f.frame, &m)) continue;
            face16::TranslateMessage(&m);
            face16::DispatchMessage(&m);
        }
        result = static_cast<std::int16_t>(m.wParam) == IDOK ? IDOK : IDCANCEL;
    } else if (frame != 0) {
        // Some page was missing; the pages already created go with the frame.
        DestroyWindow(frame);
    }

    // 7
    if (hWnd != 0 && frame != 0) {
        // Must undo the EnableWindow above on the failure path too, or the caller's window would
        // stay dead to input.
        EnableWindow(hWnd, TRUE);
        ShowWindow(hWnd, SW_SHOW);
        SetActiveWindow(hWnd);
    }
    // Freed before the state is cleared, since the handle is kept nowhere else.
    if (f.accelerators != 0) module::destroy_resource_object(f.accelerators, module::ObjectKind::Accelerators);
    block->current.wBaseQuality = block->current.dmPrintQuality;
    block->current.dmPrintQuality = -4;
    f = SettingsFrameState{};
    // The block belongs to the caller, so no pointer to it is kept after the return.
    gModule.settings.workBlock = nullptr;
    return result;
}

}  // namespace morvexa
