// What every settings page does alike on both hosts: where its work block
// and per-page state are, the sheet's notifications, help, the changed bits,
// the Windows 3.1 page buttons, and the commit of an Apply.
#include "driver/ui/pages.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/toolkit.h"
#include "platform/include/winres.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;

namespace {

constexpr LPARAM kTabFocusNotice = 8192;  // lParam of a tab command a tab button posts
constexpr WORD kAcceleratorNotice = 1;    // notification code of a command from an accelerator

SettingsFrameState& Frame() { return gModule.settings.frame; }
bool OnWindows95() { return gModule.startup.gIsWindows95 != 0; }

SettingsWorkBlock95* Block95Of(HWND page) {
    return reinterpret_cast<SettingsWorkBlock95*>(GetWindowLong(page, DWL_USER));
}

bool ValidPage(int n) { return n >= 1 && n <= kPageCount; }

WORD* PageHintState(HWND page, int n) {
    if (!ValidPage(n)) return nullptr;
    if (!OnWindows95()) return &Frame().pageHintStates[n - 1];
    SettingsWorkBlock95* b = Block95Of(page);
    return b ? &b->pageHintStates[n - 1] : nullptr;
}

// A dialog procedure's return value only says that the message was handled; the property sheet
// reads the actual result from DWL_MSGRESULT, so both are set here.
void Answer(HWND page, LRESULT value, BOOL16* answer) {
    SetWindowLong(page, DWL_MSGRESULT, value);
    *answer = TRUE;
}

void CloseHelpIfOpen(HWND window) {
    if (Frame().helpOpened == 0) return;
    WinHelp(window, kHelpFile, HELP_QUIT, 0);
    Frame().helpOpened = 0;
}

// The frame's client origin on the screen: the layer's windows may have a
// border but no caption below which the client starts, so the border is
// taken as the same on all sides.
void PlaceInFrame(HWND page) {
    const HWND frame = GetParent(page);
    if (frame == 0) return;
    face16::RECT outer{}, client{};
    face16::GetWindowRect(frame, &outer);
    face16::GetClientRect(frame, &client);
    // With a frame from (100, 50) to (500, 350), a 392 by 270 client and a menu height of 20,
    // border is 4 and the client origin is (104, 76). The page then goes to client position (12,
    // 0), which is 16 pixels in from the frame's outer left edge and 26 below its top.
    const int border = ((outer.right - outer.left) - (client.right - client.left)) / 2;
    const int originX = outer.left + border;
    const int originY = outer.bottom - border - (client.bottom - client.top);
    const int x = outer.left + 16 - originX;
    const int y = outer.top + GetSystemMetrics(SM_CYMENU) + 6 - originY;
    SetWindowPos(page, 0, static_cast<INT16>(x), static_cast<INT16>(y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Until this has run, PageSettingsOf gives an empty result for a Windows 95 page. There lParam
// points to the PROPSHEETPAGE the page was created from, whose own lParam carries the work block.
// On Windows 3.1 the block is global, so the page just records its window and moves into the
// frame. The caller must have checked n, as it indexes the arrays directly.
void TakeBlock(HWND page, int n, LPARAM lParam) {
    if (OnWindows95()) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
        auto* block = psp ? reinterpret_cast<SettingsWorkBlock95*>(psp->lParam) : nullptr;
        SetWindowLong(page, DWL_USER, reinterpret_cast<LONG_PTR>(block));
        if (block) block->pageWindows[n - 1] = page;
        return;
    }
    Frame().pages[n - 1] = page;
    PlaceInFrame(page);
}

// The position of a tab button among the page's four (-1: not one).
int TabPosition(int n, WORD id) {
    const PageButtons& b = PageButtonsOf(n);
    // The index counts from 0, and callers add it to IDC_TAB_PAPER to get the frame's own tab id.
    // On page 2, 10222 gives 1.
    for (int i = 0; i < kPageCount; ++i)
        if (b.tabs[i] == id) return i;
    return -1;
}

bool HandleNotify(HWND page, int n, const NMHDR* hdr, BOOL16* answer) {
    SettingsWorkBlock95* block = Block95Of(page);
    if (hdr == nullptr || block == nullptr) return false;
    switch (hdr->code) {
        case PSN_SETACTIVE:
            Frame().currentPage = page;
            if (n == 1) RefreshPosterChoices(page);
            Answer(page, 0, answer);
            return true;
        case PSN_KILLACTIVE:
            Answer(page, FALSE, answer);
            return true;
        // The sheet sends this to each page it has created, so CommitPageState can run several
        // times for one Apply; the later runs find changedBits already cleared by the first.
        case PSN_APPLY:
            block->applied = 1;
            CommitPageState(block, GetParent(page));
            CloseHelpIfOpen(page);
            Answer(page, PSNRET_NOERROR, answer);
            return true;
        case PSN_RESET:
            CloseHelpIfOpen(page);
            Answer(page, 0, answer);
            return true;
        case PSN_HELP:
            WinHelp(page, kHelpFile, HELP_CONTEXT, PageHelpContext(n));
            Frame().helpOpened = 1;
            Answer(page, 0, answer);
            return true;
        default:
            return false;
    }
}

// The page's Windows 3.1 buttons: OK, Cancel, Default, Help and About are
// the frame's commands; a tab button asks the frame for its tab. Posted, as
// the frame's answer may destroy this page.
bool HandleFrameButtons(HWND page, int n, WORD id, WORD code) {
    const HWND frame = Frame().frame ? Frame().frame : GetParent(page);
    // Enter and Escape on a page are the frame's OK and Cancel.
    if (id == IDOK || id == IDCANCEL) {
        PostMessage(frame, WM_COMMAND, id == IDOK ? morvexlx::IDC_FRAME_OK : morvexlx::IDC_FRAME_CANCEL, 0);
        return true;
    }
    // The frame's accelerators are translated for the current page: their
    // commands go on to the frame.
    if (code == kAcceleratorNotice && id >= morvexlx::IDC_FRAME_OK && id <= morvexlx::CMD_PREVIOUS_TAB) {
        PostMessage(frame, WM_COMMAND, id, 0);
        return true;
    }
    if (code != BN_CLICKED) return false;
    // The page's own button ids are translated to the frame's. On page 2 the tab button 10223 is
    // at position 2, so the frame gets IDC_TAB_PAPER + 2. An id that is none of the page's buttons
    // leaves command at 0 and goes back to the page.
    const PageButtons& b = PageButtonsOf(n);
    WORD command = 0;
    if (id == b.ok) command = morvexlx::IDC_FRAME_OK;
    else if (id == b.cancel) command = morvexlx::IDC_FRAME_CANCEL;
    else if (id == b.defaultButton) command = morvexlx::IDC_FRAME_DEFAULT;
    else if (id == b.help) command = morvexlx::IDC_FRAME_HELP;
    else if (id == b.about) command = morvexlx::IDC_FRAME_ABOUT;
    else if (const int pos = TabPosition(n, id); pos >= 0) command = static_cast<WORD>(morvexlx::IDC_TAB_PAPER + pos);
    if (command == 0) return false;
    // The comparison relies on the tab ids being higher than the frame's ids for OK, Cancel,
    // Default, Help and About.
    PostMessage(frame, WM_COMMAND, command, command >= morvexlx::IDC_TAB_PAPER ? kTabFocusNotice : 0);
    return true;
}

// The page's Default and About buttons on Windows 95 (the sheet has the rest).
bool HandleSheetButtons(HWND page, int n, WORD id, WORD code) {
    if (code != BN_CLICKED) return false;
    const PageButtons& b = PageButtonsOf(n);
    if (id == b.defaultButton) {
        SendMessage(page, WM_COMMAND, morvexlx::CMD_PAGE_DEFAULT, 0);
        FocusDefaultButton(page, id);
        return true;
    }
    if (id == b.about) {
        FocusDefaultButton(page, id);
        RunAboutDialog(page);
        return true;
    }
    return false;
}

// A tab button's drawing is the frame's tab of the same position; a tab
// button other than the current tab that gains the focus asks for its tab.
bool HandleTabDrawing(HWND page, int n, LPARAM lParam) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (dis == nullptr) return false;
    const int pos = TabPosition(n, dis->CtlID);
    if (pos < 0) return false;
    const WORD tab = static_cast<WORD>(morvexlx::IDC_TAB_PAPER + pos);
    const HWND frame = Frame().frame ? Frame().frame : GetParent(page);
    // A copy, because the received structure is read as const and the frame expects its own tab id
    // in CtlID. SendMessage returns only after the frame has handled the message, so a local copy
    // lives long enough.
    DRAWITEMSTRUCT forwarded = *dis;
    forwarded.CtlID = tab;
    SendMessage(frame, WM_DRAWITEM, tab, reinterpret_cast<LPARAM>(&forwarded));
    // Both flags are needed: ODA_FOCUS says that the focus changed and ODS_FOCUS that the button
    // now has it, so losing the focus asks for nothing. The currentTab test keeps the tab already
    // shown from being asked for again.
    if ((dis->itemAction & ODA_FOCUS) && (dis->itemState & ODS_FOCUS) && Frame().currentTab != tab)
        PostMessage(frame, WM_COMMAND, tab, kTabFocusNotice);
    return true;
}

// Row n - 1 belongs to page n. The four ids in the inner braces must stay in the frame's tab
// order, because TabPosition turns their index into a frame tab id; swapping two would lead their
// buttons to the wrong tabs.
constexpr PageButtons kPageButtons[kPageCount] = {
    {{10124, 10125, 10126, 10137}, 10127, 10128, 10129, 10130, 10131},
    {{10221, 10222, 10223, 10238}, 10224, 10225, 10226, 10227, 10228},
    {{10320, 10321, 10322, 10335}, 10323, 10324, 10325, 10326, 10327},
    {{10816, 10817, 10818, 10824}, 10819, 10820, 10821, 10822, 10823},
};

constexpr DWORD kPageHelpContexts[kPageCount] = {33, 34, 35, 155};

constexpr char kAboutVersion[] = "Version 1.0.9 for Windows 3.1 && Windows95";
constexpr char kAboutDate[] = "25 Jun 98";

BOOL16 ABOUT(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            SetDlgItemText(dialog, morvexlx::IDC_AB_NAME, kAboutVersion);
            SetDlgItemText(dialog, morvexlx::IDC_AB_COPYRIGHT, kAboutDate);
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK || wParam == IDCANCEL) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Pairs of control id and help context, the form WinHelp expects for HELP_WM_HELP and
// HELP_CONTEXTMENU. The pair of zeros ends the list and must stay last, or WinHelp would read past
// the array.
const DWORD HelpIdMap[] = {
    10124, 33,  10125, 34,  10126, 35,  10100, 159, 10101, 159, 10102, 159, 10103, 159, 10136, 137,
    10104, 132, 10105, 132, 10106, 132, 10118, 133, 10119, 133, 10120, 133, 10122, 133, 10121, 133,
    10107, 134, 10108, 134, 10123, 134, 10109, 134, 10110, 134, 10111, 134, 10112, 135, 10113, 135,
    10114, 135, 10115, 135, 10117, 135, 10221, 33,  10222, 34,  10223, 35,  10200, 136, 10201, 136,
    10202, 136, 10203, 136, 10233, 136, 10138, 136, 10209, 160, 10210, 160, 10211, 160, 10240, 160,
    10215, 161, 10216, 161, 10217, 161, 10218, 161, 10219, 161, 10220, 161, 10909, 147, 10230, 147,
    10232, 147, 10231, 147, 10320, 33,  10321, 34,  10322, 35,  10300, 141, 10805, 157, 140,   157,
    142,   157, 145,   157, 143,   157, 146,   157, 144,   157, 147,   157, 119,   157, 121,   157,
    10830, 157, 10831, 157, 10217, 36,  10302, 143, 10306, 143, 10307, 143, 10308, 143, 10333, 143,
    10309, 144, 10310, 144, 10311, 144, 10312, 145, 10313, 145, 10314, 145, 10319, 146, 10315, 146,
    10334, 149, 10316, 37,  10336, 158, 0,     0,
};

// A page number out of range falls back to the first row, so the reference is valid in every case;
// PageHelpContext gives 0 instead.
const PageButtons& PageButtonsOf(int n) { return kPageButtons[ValidPage(n) ? n - 1 : 0]; }

DWORD PageHelpContext(int n) { return ValidPage(n) ? kPageHelpContexts[n - 1] : 0; }

// Gives the pages one view of two different blocks, so that they need not ask which Windows they
// run on. Its pointers lead into the block or the frame state: writing through them changes the
// live settings, and they must not be used once the block is gone. A null block gives an empty
// view, which callers have to test for.
PageSettings SettingsOfBlock(void* block) {
    PageSettings s{};
    if (block == nullptr) return s;
    s.block = block;
    if (OnWindows95()) {
        auto* b = static_cast<SettingsWorkBlock95*>(block);
        s.record = b->edited;
        s.tables = &b->tables;
        s.copyBits = &b->page1CopyBits;
        s.page2State = &b->page2State;
        s.page3Minutes = b->page3Minutes;
        s.paperDialogUnit = &b->paperDialogUnit;
        s.dialogHintState = &b->hintState;
        s.cartridgeListFilled = &b->cartridgeListFilled;
        s.queryRunning = &b->queryRunning;
        s.queryRequest = &b->queryRequest;
        s.lastPoll = &b->lastPoll;
        s.macroIdCount = &b->macroIdCount;
        s.macroIds = b->macroIds;
        s.optionSnapshot = b->optionSnapshot;
        s.colourSnapshot = b->colourSnapshot;
        s.paperSnapshot = b->paperSnapshot;
        s.updateFlag = b->updateFlag;
        return s;
    }
    auto* b = static_cast<SettingsWorkBlock31*>(block);
    SettingsFrameState& f = Frame();
    s.record = &b->current;
    s.tables = &b->tables;
    // On this host the copy bits, the state of pages 2 and 3, the paper unit, the hint state and
    // the macro ids live in the frame state, not in the block.
    s.copyBits = &f.page1CopyBits;
    s.page2State = &f.page2State;
    s.page3Minutes = f.page3Minutes;
    s.paperDialogUnit = &f.paperDialogUnit;
    s.dialogHintState = &f.dialogHintState;
    s.cartridgeListFilled = &b->cartridgeListFilled;
    s.queryRunning = &b->queryRunning;
    s.queryRequest = &b->queryRequest;
    s.lastPoll = &b->lastPoll;
    s.macroIdCount = &f.macroIdCount;
    s.macroIds = f.macroIds;
    s.optionSnapshot = b->optionSnapshot;
    s.colourSnapshot = b->colourSnapshot;
    s.paperSnapshot = b->paperSnapshot;
    s.updateFlag = b->updateFlag;
    s.owner = f.frame;
    return s;
}

PageSettings PageSettingsOf(HWND page) {
    if (OnWindows95()) {
        PageSettings s = SettingsOfBlock(Block95Of(page));
        if (s.block) s.owner = page;
        return s;
    }
    return SettingsOfBlock(gModule.settings.workBlock);
}

bool HandlePageConventions(HWND page, int n, UINT16 msg, UINT16 wParam, LPARAM lParam, BOOL16* answer) {
    if (!ValidPage(n) || answer == nullptr) return false;
    *answer = FALSE;
    switch (msg) {
        case WM_INITDIALOG:
            TakeBlock(page, n, lParam);
            // Gives false although work was done, so that the page goes on to fill its controls
            // now that its block is in place.
            return false;
        case WM_NOTIFY:
            return OnWindows95() && HandleNotify(page, n, reinterpret_cast<const NMHDR*>(lParam), answer);
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            if (info == nullptr) return false;
            WinHelp(static_cast<HWND>(info->hItemHandle), kHelpFile, HELP_WM_HELP,
                    reinterpret_cast<std::uintptr_t>(HelpIdMap));
            *answer = TRUE;
            return true;
        }
        case WM_CONTEXTMENU:
            WinHelp(static_cast<HWND>(wParam), kHelpFile, HELP_CONTEXTMENU, reinterpret_cast<std::uintptr_t>(HelpIdMap));
            *answer = TRUE;
            return true;
        case WM_COMMAND: {
            // In 16-bit messages wParam is the control id and the high word of lParam the
            // notification code. A command that is not for a shared button gives false and reaches
            // the page's own command handling.
            const bool done = OnWindows95() ? HandleSheetButtons(page, n, wParam, HIWORD(lParam))
                                            : HandleFrameButtons(page, n, wParam, HIWORD(lParam));
            if (done) *answer = TRUE;
            return done;
        }
        case WM_DRAWITEM:
            if (OnWindows95() || !HandleTabDrawing(page, n, lParam)) return false;
            *answer = TRUE;
            return true;
        case WM_ERASEBKGND:
            EraseDialogBackground(static_cast<HDC>(wParam));
            *answer = TRUE;
            return true;
        case WM_CTLCOLOR: {
            const HBRUSH brush = HandleCtlColor(lParam, static_cast<HDC>(wParam), false);
            // For WM_CTLCOLOR the dialog procedure returns the brush itself, not TRUE. With no
            // brush the message counts as unhandled, and the system uses its default colours.
            if (brush == 0) return false;
            *answer = static_cast<BOOL16>(brush);
            return true;
        }
        default:
            return false;
    }
}

BOOL16 BarePageProc(HWND page, int n, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    BOOL16 answer = FALSE;
    if (HandlePageConventions(page, n, msg, wParam, lParam, &answer)) return answer;
    switch (msg) {
        case WM_INITDIALOG:
            FinishPageInit(page, n);
            return TRUE;
        case WM_COMMAND:
            if (wParam == kControlNoticeCommand) {
                ShowPageHint(page, n, static_cast<HWND>(LOWORD(lParam)), 0);
                return TRUE;
            }
            return wParam == morvexlx::CMD_PAGE_DEFAULT ? TRUE : FALSE;
        case WM_DRAWITEM:
            DrawPictureButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), page, PageSettingsOf(page).block);
            return TRUE;
        default:
            return FALSE;
    }
}

void FinishPageInit(HWND page, int n) {
    // The state word is kept outside the page window, so a page created again would otherwise
    // start with the hint state its former window left.
    if (WORD* state = PageHintState(page, n)) *state = 0;
    face16::EnumChildWindows(page, SUBCLASSCHILDWNDPROC, 0);
    if (n <= 3) MarkPageUnchanged(page, n);
}

void ShowPageHint(HWND page, int n, HWND control, WORD variant) {
    WORD* state = PageHintState(page, n);
    if (state == nullptr) return;
    *state = ShowControlHint(page, control, *state, variant);
}

void MarkPageChanged(HWND page, int n) {
    if (!OnWindows95() || !ValidPage(n)) return;
    SettingsWorkBlock95* block = Block95Of(page);
    if (block == nullptr) return;
    // Page n owns bit n - 1: page 2 sets the value 2, which CommitPageState tests before it stores
    // page2State in the record.
    block->changedBits = static_cast<BYTE>(block->changedBits | (1u << (n - 1)));
    SendMessage(GetParent(page), PSM_CHANGED, page, 0);
}

void MarkPageUnchanged(HWND page, int n) {
    // Page 4 marks itself on every edit and never unchanged: its bit only
    // enables Apply, which an unchanged page 4 leaves harmless.
    if (!OnWindows95() || n < 1 || n > 3) return;
    SettingsWorkBlock95* block = Block95Of(page);
    if (block == nullptr) return;
    block->changedBits = static_cast<BYTE>(block->changedBits & ~(1u << (n - 1)));
    SendMessage(GetParent(page), PSM_UNCHANGED, page, 0);
}

void CommitPageState(SettingsWorkBlock95* block, HWND sheet) {
    if (block == nullptr || block->edited == nullptr) return;
    PrivateDevMode& dm = *block->edited;
    // Compares with the record of the last commit, so it has to come before that is overwritten
    // below. The line is added when bBidi goes from zero to non-zero, and not again on the next
    // Apply.
    if (dm.bBidi != 0 && block->committed.bBidi == 0) AddBidiDeviceLine(sheet, "bi-di.386");
    if (block->changedBits & 1) {
        WORD bits = block->page1CopyBits;
        // The value 4 is added when 1 is set, 2 is not and more than one copy is wanted: with 3
        // copies, 1 becomes 5, while 3 stays 3. Just the record gets the added bit; page1CopyBits
        // keeps the page's own setting.
        if ((bits & 1) && !(bits & 2) && dm.dmCopies > 1) bits = static_cast<WORD>(bits | 4);
        dm.wCopyHandling = bits;
    }
    // The driver makes collated copies itself: the record never asks the
    // application for them, whichever page was applied.
    dm.dmCollate = 0;
    if (block->changedBits & 2) dm.wPage2State = block->page2State;
    dm.wBaseQuality = static_cast<WORD>(dm.dmPrintQuality);
    block->changedBits = 0;
    SyncIcmFields(dm);
    block->committed = dm;
    // Changed in the committed copy alone, after the assignment above: the edited record keeps its
    // dmPrintQuality, and the committed one still carries the chosen quality in wBaseQuality.
    block->committed.dmPrintQuality = -4;
}

// Returns TRUE on every path, since FALSE would end the enumeration and leave the remaining
// buttons unvisited. `keep` is the id of the button to leave as it is.
BOOL16 KILLDEFBUTTON(HWND child, LPARAM keep) {
    char name[16] = {};
    GetClassName(child, name, sizeof name);
    if (lstrcmpi(name, "Button") != 0) return TRUE;
    if (GetDlgCtrlID(child) == static_cast<INT16>(keep)) return TRUE;
    const DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
    // The Button class also covers check boxes, radio buttons and group boxes. The kind is in the
    // low four bits of the style, so just default push buttons are restyled.
    if ((style & 0x0F) == BS_DEFPUSHBUTTON) SendMessage(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return TRUE;
}

BOOL16 SETFONTWNDPROC(HWND child, LPARAM) {
    SendMessage(child, WM_SETFONT, gModule.startup.gDialogFont, FALSE);
    return TRUE;
}

void ApplyDialogFont(HWND window) {
    // With no dialog font the controls keep the one they have; WM_SETFONT with 0 would switch them
    // to the system font.
    if (gModule.startup.gDialogFont == 0) return;
    face16::EnumChildWindows(window, SETFONTWNDPROC, 0);
}

void ClearDefaultButtons(HWND window, WORD id) { face16::EnumChildWindows(window, KILLDEFBUTTON, id); }

// Moving the focus alone is not enough: the dialog keeps its default id separately, which
// DM_SETDEFID sets, and ClearDefaultButtons takes the default style from the other push buttons so
// that two do not show it at once.
void FocusDefaultButton(HWND dialog, WORD id) {
    if (const HWND button = GetDlgItem(dialog, id)) SetFocus(button);
    ClearDefaultButtons(dialog, id);
    SendMessage(dialog, DM_SETDEFID, id, 0);
}

std::int16_t RunAboutDialog(HWND owner) {
    const HINSTANCE lib = gModule.startup.gLanguageLibrary;
    // On 16-bit Windows a library handle below 32 is a LoadLibrary error code, so no dialog is
    // tried. The result -1 is also what DialogBoxParam gives when it cannot create the dialog.
    if (lib < 32) return -1;
    return face16::DialogBoxParam(lib, MAKEINTRESOURCE(morvexlx::DLG_ABOUT), owner, ABOUT, 0);
}

}  // namespace morvexa
