/*
 * Runs the first settings page: paper, orientation, layout, scaling, copies, paper source and
 * media, plus a small dialog for a free percentage. CHILDPROC1 hands page messages to InitPage and
 * Command through DispatchPageMessage and treats the spin, the lock and the banner itself. The
 * handlers write straight into the record found by PageSettingsOf, repaint what depends on it and
 * mark the page changed. A change of paper or layout must run RefreshPosters, because the scaling
 * list depends on the poster maximum. Setting a text raises a change notice, so handlers store the
 * new value in the record before they show it.
 */
#include "driver/ui/paper_page.h"

#include <cstdio>
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/paper.h"
#include "driver/core/settings.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/pages.h"
#include "driver/ui/paper_size.h"
#include "driver/ui/page_parts.h"
#include "driver/ui/special_settings.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/strings.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace morvexlx;

namespace {

constexpr int kPage = 1;
constexpr win::UINT16 kCopiesCaption = 22097;
constexpr win::UINT16 kCopiesRangeText = 388;
constexpr win::UINT16 kLockCaption = 22217;
constexpr win::UINT16 kLockText = 22218;
constexpr win::UINT16 kFreePercentText = 20202;
constexpr win::UINT16 kPercentText = 20203;
constexpr win::UINT16 kPosterTimesText = 20201;
// A paper's description has the string id of its name plus this base, so a new paper needs both
// strings at matching ids.
constexpr win::UINT16 kDescriptionBase = 19000;
constexpr DWORD kScaleHelpContext = 135;
constexpr win::UINT16 kSpinNotices[] = {0, 1, 5};  // a half pressed, a position set
// Posted rather than sent, so that the click, key or spin press in progress ends before the lock's
// box appears. It must stay different from PM_LOCKCHANGED, which reaches the same procedure.
constexpr win::UINT16 kHoldOneCopyMessage = win::WM_USER + 100;

// The free percentage dialog's own state: the page it serves and whether it
// opened help.
struct FreeScaleState {
    // The dialog finds the record through this window each time it needs it and keeps no pointer
    // to the record itself.
    win::HWND page;
    bool helpOpened;
};

// A name's string id and the number that goes into wMediaType. FillMediaTypeCombo stores the
// number as item data, so the row order does not matter when a choice is read back.
struct MediaChoice {
    WORD nameId;
    INT value;
};
// The entry with value 1 must stay first: SelectMedia falls back to value 1 and selects row 0 for
// it without a search.
constexpr MediaChoice kMediaChoices[] = {{21006, 1}, {22104, 257}, {21007, 2}, {21008, 256}};
// The index is the distance of a source picture from IDC_P1_SOURCE1, so the order here must follow
// the picture ids. ShowSource searches this table and SelectSource indexes it.
constexpr INT kSources[] = {1, 2, 4, DMBIN_AUTO};  // pictures 10119 to 10122

// Bit 0x80 switches the lock on as a whole; the other bits count only together with it. With flags
// 0x03 nothing is restricted, with 0x81 the copies are held to one, with 0x82 posters are refused.
bool LockActive() { return (gModule.adminLock.gLockFlags & 0x80) != 0; }
bool OneCopyOnly() { return LockActive() && (gModule.adminLock.gLockFlags & 0x01) != 0; }
bool NoPosters() { return LockActive() && (gModule.adminLock.gLockFlags & 0x02) != 0; }

win::HWND Item(win::HWND page, win::UINT16 id) { return win::GetDlgItem(page, static_cast<win::INT16>(id)); }
// The test for a missing control matters: on Windows, InvalidateRect with a null window repaints
// all windows. The background is not erased, which avoids flicker.
void Repaint(win::HWND page, win::UINT16 id) {
    if (const win::HWND h = Item(page, id)) win::InvalidateRect(h, nullptr, win::FALSE);
}

// Changes only the tab stop bit and keeps the rest of the style. The control stays enabled and can
// still be clicked, so the copies field needs its EN_SETFOCUS check as well.
void SetTabStop(win::HWND control, bool on) {
    if (!control) return;
    const auto style = static_cast<win::DWORD>(win::GetWindowLong(control, win::GWL_STYLE));
    win::SetWindowLong(control, win::GWL_STYLE,
                       static_cast<win::LONG_PTR>(on ? (style | win::WS_TABSTOP) : (style & ~win::WS_TABSTOP)));
}

void ShowPercent(win::HWND page, unsigned percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", percent);
    win::SetDlgItemText(page, IDC_P1_SCALE_LABEL, text);
}

// A poster factor of 2 or more is shown as the total area: factor 3 gives 3 * 3 * 100 = 900%.
// Factors 0 (free percentage) and 1 (a single sheet) show wScale instead.
void ShowScaleText(win::HWND page, const PrivateDevMode& r) {
    const INT poster = r.wPosterFactor;
    if (poster >= 2)
        ShowPercent(page, static_cast<unsigned>(poster * poster * 100));
    else
        ShowPercent(page, static_cast<unsigned>(r.wScale));
}

// The maximum has to be computed first, since FillScalingCombo sizes the list by wMaxPoster and
// lowers a poster factor that is above it.
void RefreshPosters(win::HWND page, PrivateDevMode& r) {
    r.wMaxPoster = MaxPosterFactor(r);
    FillScalingCombo(page, r);
}

// The copies from the edit: invalid text puts the old number back with a box.
void CopiesChanged(win::HWND page, PrivateDevMode& r) {
    const win::HWND edit = Item(page, IDC_P1_COPIES);
    // Typing sets the edit's modify flag and setting the text from code clears it, so the flag
    // tells the user's changes from the page's own.
    const bool typed = win::SendMessage(edit, win::EM_GETMODIFY, 0, 0) != 0;
    // Each text the page sets comes back as a change: one in the focused
    // field is selected, so the next key replaces it.
    if (!typed && win::GetFocus() == edit) {
        win::SendMessage(edit, win::EM_SETSEL, 0, win::MAKELONG(0, 0xFFFF));
        return;
    }
    char text[16] = {};
    win::GetWindowText(edit, text, sizeof text);
    // -1 stands for text that is not a number. Blanks around the digits are accepted; an empty
    // field, or anything else after the digits, leaves or restores -1.
    std::int32_t n = -1;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p >= '0' && *p <= '9') {
        n = 0;
        // The loop stops once n passes 999, so a long row of digits cannot overflow. "1000" ends
        // with n = 1000 and fails the range check below.
        for (; *p >= '0' && *p <= '9' && n <= 999; ++p) n = n * 10 + (*p - '0');
        while (*p == ' ') ++p;
        if (*p != '\0') n = -1;
    }
    if (n < 1 || n > 999) {
        // The old number is restored before the box opens. This raises a nested change, which ends
        // early: either the unmodified focused field is just selected, or the number equals
        // dmCopies.
        win::SetDlgItemInt(page, IDC_P1_COPIES, static_cast<win::UINT16>(r.dmCopies), win::FALSE);
        win::MessageBox(page, LoadUiString(kCopiesRangeText, 0), LoadUiString(kCopiesCaption, 1), win::MB_ICONERROR);
        win::SetFocus(edit);
        return;
    }
    // Ends the echo of a number the page or the spin has just set, so such a text does not mark
    // the page changed.
    if (n == r.dmCopies) return;
    r.dmCopies = static_cast<INT>(n);
    const win::HWND spin = Item(page, IDC_P1_COPIES_SPIN);
    // The record already holds n here. If the spin reports the new position back, SpinMoved finds
    // it equal to dmCopies and stops.
    if (win::SendMessage(spin, SPM_GETPOS, 0, 0) != n) win::SendMessage(spin, SPM_SETPOS, static_cast<win::UINT16>(n), 0);
    UpdateCopyControls(page, r);
    MarkPageChanged(page, kPage);
}

// The lock allows one copy: the number goes back to 1 with the lock's box.
void HoldOneCopy(win::HWND page, PrivateDevMode& r) {
    r.dmCopies = 1;
    win::SetDlgItemInt(page, IDC_P1_COPIES, 1, win::FALSE);
    win::SendMessage(Item(page, IDC_P1_COPIES_SPIN), SPM_SETPOS, 1, 0);
    UpdateCopyControls(page, r);
    // With the tab stops gone, tabbing through the page no longer lands on the copies and brings
    // the box again.
    SetTabStop(Item(page, IDC_P1_COPIES), false);
    SetTabStop(Item(page, IDC_P1_COPIES_SPIN), false);
    SetTabStop(Item(page, IDC_P1_COLLATE), false);
    // The focus leaves the copies first: the box gives it back to the
    // window that had it, which must not ask again.
    win::SetFocus(Item(page, IDC_P1_PAPER));
    ShowColorLockMessage(PageSettingsOf(page).owner ? PageSettingsOf(page).owner : page);
}

// Takes the position from the low word of lParam and shows it in the edit. Position and limits are
// read as signed 16-bit values, so a step below zero is seen as negative and raised to the lower
// limit.
void SpinMoved(win::HWND page, PrivateDevMode& r, win::LPARAM lParam) {
    const win::HWND spin = Item(page, IDC_P1_COPIES_SPIN);
    const auto range = static_cast<DWORD>(win::SendMessage(spin, SPM_GETRANGE, 0, 0));
    std::int32_t pos = static_cast<std::int16_t>(win::LOWORD(lParam));
    const std::int32_t lo = static_cast<std::int16_t>(win::LOWORD(range)), hi = static_cast<std::int16_t>(win::HIWORD(range));
    if (pos < lo) pos = lo;
    if (pos > hi) pos = hi;
    if (OneCopyOnly() && pos != 1) {
        // The spin is still in its press: the box waits until the press is
        // handled, and the press is ended before the box comes.
        win::PostMessage(page, kHoldOneCopyMessage, 0, 0);
        return;
    }
    if (pos == r.dmCopies) return;
    // Stored before the edit is set, so CopiesChanged sees an equal number and returns. The
    // controls are then updated once, from here.
    r.dmCopies = static_cast<INT>(pos);
    win::SetDlgItemInt(page, IDC_P1_COPIES, static_cast<win::UINT16>(pos), win::FALSE);
    UpdateCopyControls(page, r);
    MarkPageChanged(page, kPage);
}

void PaperChanged(win::HWND page, PrivateDevMode& r) {
    const win::HWND list = Item(page, IDC_P1_PAPER);
    const auto at = static_cast<std::int16_t>(win::SendMessage(list, win::CB_GETCURSEL, 0, 0));
    if (at < 0) return;
    // The row number is not enough, because FillPaperCombo leaves out papers the mask excludes.
    // The item data holds the index into kPaperChoices.
    const auto index = static_cast<int>(win::SendMessage(list, win::CB_GETITEMDATA, static_cast<win::UINT16>(at), 0));
    if (index < 0 || index >= 12) return;
    ShowPaperDescription(page, index);
    const INT code = kPaperChoices[index].code;
    if (code != r.dmPaperSize) {
        r.dmPaperSize = code;
        MarkPageChanged(page, kPage);
        RefreshPosters(page, r);
    }
    Repaint(page, IDC_P1_PAPER_PIC);
    // The size dialog opens even when the user paper was already selected, so its size can be
    // edited again. The dialog gets the record itself, which is why the poster maximum is computed
    // once more afterwards.
    if (code == DMPAPER_USER) {
        const PageSettings s = PageSettingsOf(page);
        ShowPaperSizeDialog(s.owner ? s.owner : page, &r, s.block);
        RefreshPosters(page, r);
        win::SetFocus(list);
    }
}

// The rows follow FillScalingCombo: 0 is the free percentage, 1 to 4 are 25, 50, 75 and 100%, and
// later rows are posters. Changing the order there means changing the arithmetic here.
void ScalingChanged(win::HWND page, PrivateDevMode& r) {
    const auto k = static_cast<std::int16_t>(win::SendDlgItemMessage(page, IDC_P1_SCALING, win::CB_GETCURSEL, 0, 0));
    if (k < 0) return;
    if (k == 0) {
        // Factor 0 marks the free percentage, so the list keeps showing row 0 after a refill even
        // if the chosen value is, say, 50.
        r.wPosterFactor = 0;
        const PageSettings s = PageSettingsOf(page);
        // The state can live on the stack because DialogBoxParam returns only after the dialog has
        // ended. The dialog's result is not used: on OK it has already written wScale, on Cancel
        // the old value stands.
        FreeScaleState state{page, false};
        win::DialogBoxParam(gModule.startup.gLanguageLibrary, win::MAKEINTRESOURCE(DLG_FREE_SCALE),
                            s.owner ? s.owner : page, &CHGSIZEPROC, reinterpret_cast<win::LPARAM>(&state));
    } else if (k <= 4) {
        static constexpr INT kScales[] = {25, 50, 75, 100};
        r.wPosterFactor = 1;
        r.wScale = kScales[k - 1];
    } else {
        // Row 5 is the first real poster: 5 - 3 = 2, shown as 400%.
        r.wPosterFactor = static_cast<INT>(k - 3);
    }
    ShowScaleText(page, r);
    Repaint(page, IDC_P1_LAYOUT1);
    MarkPageChanged(page, kPage);
}

// Scaling is offered only with one page per sheet. Going back to one page recomputes the poster
// maximum before the list is enabled again.
void SelectLayout(win::HWND page, PrivateDevMode& r, win::WORD id) {
    SelectPictureInGroup(page, IDC_P1_LAYOUT1, IDC_P1_LAYOUT4, id);
    r.wPagesPerSheet = id == IDC_P1_LAYOUT2 ? 2 : id == IDC_P1_LAYOUT4 ? 4 : 1;
    if (r.wPagesPerSheet == 1) RefreshPosters(page, r);
    win::EnableWindow(Item(page, IDC_P1_SCALING), r.wPagesPerSheet == 1);
}

// Selects the row whose item data equals wMediaType. A value not in the list is replaced in the
// record by 1, so record and list agree.
void SelectMedia(win::HWND page, PrivateDevMode& r) {
    const win::HWND list = Item(page, IDC_P1_MEDIA);
    const auto count = static_cast<std::int16_t>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
    for (std::int16_t i = 0; i < count; ++i)
        if (static_cast<INT>(win::SendMessage(list, win::CB_GETITEMDATA, static_cast<win::UINT16>(i), 0)) ==
            r.wMediaType) {
            win::SendMessage(list, win::CB_SETCURSEL, static_cast<win::UINT16>(i), 0);
            return;
        }
    r.wMediaType = 1;
    win::SendMessage(list, win::CB_SETCURSEL, 0, 0);
}

// An unknown paper set, or missing tables, gives mask 0. FillPaperCombo then adds nothing and
// returns -1.
WORD PaperMaskOf(win::HWND page, const PrivateDevMode& r) {
    const PageSettings s = PageSettingsOf(page);
    const INT set = r.wPaperSet;
    if (!s.tables || set < 0 || set >= kPaperMaskCount) return 0;
    return s.tables->paperMasks[set];
}

// The record may change here: if its paper is not offered, it takes the code of the first one that
// is. With an empty list the record and the description stay as they were.
void ShowPaper(win::HWND page, PrivateDevMode& r) {
    const int index = FillPaperCombo(page, r, PaperMaskOf(page, r));
    if (index >= 0) {
        r.dmPaperSize = kPaperChoices[index].code;
        ShowPaperDescription(page, index);
    }
    Repaint(page, IDC_P1_PAPER_PIC);
}

// Without the automatic source its picture and label go, and the manual
// source's take their room.
void HideAutoSource(win::HWND page) {
    const win::HWND autoPic = Item(page, IDC_P1_SOURCE4), autoLabel = Item(page, IDC_P1_SOURCE4_LABEL);
    const win::HWND manualPic = Item(page, IDC_P1_SOURCE3), manualLabel = Item(page, IDC_P1_SOURCE3_LABEL);
    if (!autoPic || !manualPic) return;
    win::face16::RECT pageRect{}, a{}, m{};
    win::GetWindowRect(page, &pageRect);
    auto stretch = [&](win::HWND from, win::HWND to) {
        if (!from || !to) return;
        win::GetWindowRect(to, &m);
        // The target keeps its left edge, top and height and grows to the right edge of the hidden
        // one. With the target from 100 to 160 and the other ending at 230, the new width is 130.
        win::GetWindowRect(from, &a);
        // Pages have no border: their client area starts at their window's corner.
        win::MoveWindow(to, m.left - pageRect.left, m.top - pageRect.top, a.right - m.left, m.bottom - m.top, win::TRUE);
        win::ShowWindow(from, win::SW_HIDE);
    };
    stretch(autoPic, manualPic);
    stretch(autoLabel, manualLabel);
}

void ShowSource(win::HWND page, PrivateDevMode& r) {
    int at = -1;
    for (int i = 0; i < 4; ++i)
        if (kSources[i] == r.dmDefaultSource) at = i;
    // A source not in kSources, or the automatic one where bAutoSource is 0, becomes 1 in the
    // record too, so the hidden fourth picture is not selected.
    if (at < 0 || (at == 3 && r.bAutoSource == 0)) {
        r.dmDefaultSource = 1;
        at = 0;
    }
    SelectPictureInGroup(page, IDC_P1_SOURCE1, IDC_P1_SOURCE4, static_cast<WORD>(IDC_P1_SOURCE1 + at));
}

// The record is brought into 1 to 999 before it is shown, so the edit change this causes finds an
// equal number and does not mark the page changed.
void ShowCopies(win::HWND page, PrivateDevMode& r) {
    if (r.dmCopies < 1 || r.dmCopies > 999) r.dmCopies = 1;
    win::SetDlgItemInt(page, IDC_P1_COPIES, static_cast<win::UINT16>(r.dmCopies), win::FALSE);
    win::SendMessage(Item(page, IDC_P1_COPIES_SPIN), SPM_SETPOS, static_cast<win::UINT16>(r.dmCopies), 0);
}

// The copies as tab stops, unless the lock allows one copy only.
void ShowCopyTabStops(win::HWND page) {
    for (win::UINT16 id : {IDC_P1_COPIES, IDC_P1_COPIES_SPIN, IDC_P1_COLLATE}) SetTabStop(Item(page, id), !OneCopyOnly());
}

// The device page changed the lock (and the record by it): the copies, the
// poster maximum and the scaling list show it.
void LockChanged(win::HWND page, PrivateDevMode& r) {
    if (OneCopyOnly()) r.dmCopies = 1;
    ShowCopies(page, r);
    UpdateCopyControls(page, r);
    ShowCopyTabStops(page);
    RefreshPosters(page, r);
    Repaint(page, IDC_P1_LAYOUT1);
}

// The order matters: the lock's limits come first, then the paper, which ShowPaper may replace,
// and only then the posters computed from it. The record is corrected along the way, so values
// outside a control's choices do not survive the opening of the page.
void InitPage(win::HWND page, PrivateDevMode& r) {
    const PageSettings s = PageSettingsOf(page);
    if (OneCopyOnly()) r.dmCopies = 1;
    if (NoPosters()) r.wPosterFactor = 1;
    ShowPaper(page, r);
    SelectPictureInGroup(page, IDC_P1_PORTRAIT, IDC_P1_LANDSCAPE,
                         r.dmOrientation == DMORIENT_PORTRAIT ? IDC_P1_PORTRAIT : IDC_P1_LANDSCAPE);
    const WORD layout = r.wPagesPerSheet == 2 ? IDC_P1_LAYOUT2 : r.wPagesPerSheet == 4 ? IDC_P1_LAYOUT4 : IDC_P1_LAYOUT1;
    SelectPictureInGroup(page, IDC_P1_LAYOUT1, IDC_P1_LAYOUT4, layout);
    win::EnableWindow(Item(page, IDC_P1_SCALING), layout == IDC_P1_LAYOUT1);
    // Must come before RefreshPosters, which picks the list row by wScale and poster factor.
    if (r.wScale < 25 || r.wScale > 100) {
        r.wScale = 100;
        r.wPosterFactor = 1;
    }
    RefreshPosters(page, r);
    win::SendDlgItemMessage(page, IDC_P1_COPIES, win::EM_LIMITTEXT, 3, 0);
    if (r.dmCopies == 0) r.dmCopies = 1;
    ShowCopies(page, r);
    // Taken before UpdateCopyControls, which clears the collate bit in the record when there is
    // one copy. Taken later, the user's collate setting would be lost.
    if (s.copyBits) *s.copyBits = static_cast<WORD>(r.wCopyHandling & 3);
    UpdateCopyControls(page, r);
    if (OneCopyOnly()) ShowCopyTabStops(page);
    if (r.dmDefaultSource == 3) r.dmDefaultSource = 1;
    ShowSource(page, r);
    FillMediaTypeCombo(page, IDC_P1_MEDIA);
    SelectMedia(page, r);
    if (r.bAutoSource == 0) HideAutoSource(page);
}

// Resets the record and the controls together; as on opening, the paper comes before the posters.
// ShowPaper may still put another paper in place if the mask excludes the default.
void Defaults(win::HWND page, PrivateDevMode& r) {
    const PageSettings s = PageSettingsOf(page);
    // 1 and 9 are the Windows codes of Letter and A4.
    r.dmPaperSize = IsLetterCountry() ? 1 : 9;
    ShowPaper(page, r);
    r.dmOrientation = DMORIENT_PORTRAIT;
    SelectPictureInGroup(page, IDC_P1_PORTRAIT, IDC_P1_LANDSCAPE, IDC_P1_PORTRAIT);
    // Both the record's bits and the kept copy bits are cleared before the copies change.
    // Otherwise UpdateCopyControls could bring the old bits back from the copy.
    r.wCopyHandling = 0;
    if (s.copyBits) *s.copyBits = 0;
    win::SetDlgItemText(page, IDC_P1_COPIES, "1");  // taken as an edit change
    UpdateCopyControls(page, r);
    r.wMediaType = 1;
    SelectMedia(page, r);
    r.wPagesPerSheet = 1;
    SelectPictureInGroup(page, IDC_P1_LAYOUT1, IDC_P1_LAYOUT4, IDC_P1_LAYOUT1);
    win::EnableWindow(Item(page, IDC_P1_SCALING), win::TRUE);
    r.wPosterFactor = 1;
    r.wScale = 100;
    RefreshPosters(page, r);
    r.dmDefaultSource = r.bAutoSource ? DMBIN_AUTO : 1;
    ShowSource(page, r);
    Repaint(page, IDC_P1_PAPER_PIC);
    MarkPageChanged(page, kPage);
}

// Ctrl and Shift held, inside the banner 10100.
void DoubleClicked(win::HWND page, win::UINT16 keys, win::LPARAM lParam) {
    const bool ctrl = (keys & win::MK_CONTROL) || win::GetKeyState(win::VK_CONTROL) < 0;
    const bool shift = (keys & win::MK_SHIFT) || win::GetKeyState(win::VK_SHIFT) < 0;
    if (!ctrl || !shift) return;
    const win::HWND band = Item(page, IDC_P1_GESTURE);
    if (!band) return;
    win::face16::RECT pageRect{}, b{};
    win::GetWindowRect(page, &pageRect);
    win::GetWindowRect(band, &b);
    // The message carries client coordinates. Since the page has no border, adding its window
    // corner gives screen coordinates, comparable with the banner's rectangle, whose right and
    // bottom edges lie outside.
    const int x = static_cast<std::int16_t>(win::LOWORD(lParam)) + pageRect.left;
    const int y = static_cast<std::int16_t>(win::HIWORD(lParam)) + pageRect.top;
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return;
    const PageSettings s = PageSettingsOf(page);
    if (!s.record) return;
    // All 32 bytes of the record's field may be in use without an end mark, so the copy has one
    // byte more for it.
    char copy[33];
    std::memcpy(copy, s.record->szDeviceCopy, 32);
    copy[32] = '\0';
    ShowSpecialSettingsDialog(s.owner ? s.owner : page, s.record, copy, s.tables ? s.tables->portText : "");
}

// Each case first checks the notification code, except Default, because a control also sends
// notices that change nothing, such as a list opening. Ids not listed are ignored.
void Command(win::HWND page, PrivateDevMode& r, win::UINT16 id, win::UINT16 code) {
    const PageSettings s = PageSettingsOf(page);
    switch (id) {
        case IDC_P1_PAPER:
            if (code == win::CBN_SELCHANGE) PaperChanged(page, r);
            return;
        case IDC_P1_MEDIA:
            if (code == win::CBN_SELCHANGE) {
                const auto at = static_cast<std::int16_t>(win::SendDlgItemMessage(page, id, win::CB_GETCURSEL, 0, 0));
                if (at >= 0)
                    r.wMediaType = static_cast<INT>(
                        win::SendDlgItemMessage(page, id, win::CB_GETITEMDATA, static_cast<win::UINT16>(at), 0));
                MarkPageChanged(page, kPage);
            }
            return;
        case IDC_P1_SCALING:
            if (code == win::CBN_SELCHANGE) ScalingChanged(page, r);
            return;
        case IDC_P1_COPIES:
            if (code == win::EN_CHANGE) CopiesChanged(page, r);
            // The box waits until the click or key that gave the focus is done.
            if (code == win::EN_SETFOCUS && OneCopyOnly()) win::PostMessage(page, kHoldOneCopyMessage, 0, 0);
            return;
        case IDC_P1_COLLATE:
        case IDC_P1_MANUAL_DUPLEX: {
            if (code != win::BN_CLICKED) return;
            const WORD bit = id == IDC_P1_COLLATE ? 1 : 2;
            // The page sets the check marks itself: the new state is the opposite of what is
            // shown. The bit goes into the record and into the copy bits, or the next
            // UpdateCopyControls with several copies would undo the click.
            const bool on = !win::IsDlgButtonChecked(page, static_cast<win::INT16>(id));
            r.wCopyHandling = static_cast<INT>(on ? (r.wCopyHandling | bit) : (r.wCopyHandling & ~bit));
            if (s.copyBits) *s.copyBits = static_cast<WORD>(on ? (*s.copyBits | bit) : (*s.copyBits & ~bit));
            win::CheckDlgButton(page, static_cast<win::INT16>(id), on ? 1 : 0);
            Repaint(page, IDC_P1_COPIES_PIC);
            MarkPageChanged(page, kPage);
            return;
        }
        case IDC_P1_PORTRAIT:
        case IDC_P1_LANDSCAPE:
            if (code == win::BN_CLICKED) {
                SelectOrientation(page, r, id);
                MarkPageChanged(page, kPage);
            }
            return;
        case IDC_P1_LAYOUT1:
        case IDC_P1_LAYOUT2:
        case IDC_P1_LAYOUT4:
            if (code == win::BN_CLICKED) {
                SelectLayout(page, r, id);
                MarkPageChanged(page, kPage);
            }
            return;
        case IDC_P1_SOURCE1:
        case IDC_P1_SOURCE2:
        case IDC_P1_SOURCE3:
        case IDC_P1_SOURCE4:
            if (code == win::BN_CLICKED) {
                SelectSource(page, r, id);
                MarkPageChanged(page, kPage);
            }
            return;
        case CMD_PAGE_DEFAULT: Defaults(page, r); return;
        default: return;
    }
}

}  // namespace

// Largest factor n at which n times the paper's width and height in dots still fits a signed
// 16-bit number. For 4800 by 6400 dots, 32767 / 4800 = 6 and 32767 / 6400 = 5, so the result is 5.
// Failure, the lock and oversized paper give 1.
INT MaxPosterFactor(const PrivateDevMode& record) {
    if (NoPosters()) return 1;
    // The lookup works on a copy at 100% without poster, so the user's scale does not affect the
    // maximum and the edited record stays untouched.
    PrivateDevMode copy = record;
    copy.wScale = 100;
    copy.wPosterFactor = 1;
    copy.wMonoFine = 0;
    copy.wScreening = 0;
    BandPaperRecord paper{};
    if (!FindPaperFormat(paper, gModule.startup.gInstance, copy, static_cast<WORD>(copy.dmPaperSize))) return 1;
    const std::int32_t width = copy.wPaperWidthDots, height = copy.wPaperHeightDots;
    if (width <= 0 || height <= 0) return 1;
    const std::int32_t n = std::min(32767 / width, 32767 / height);
    return static_cast<INT>(n < 1 ? 1 : n);
}

void FillScalingCombo(win::HWND page, PrivateDevMode& record) {
    const win::HWND list = Item(page, IDC_P1_SCALING);
    const std::int32_t maxPoster = record.wMaxPoster;
    const auto count = static_cast<std::int16_t>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
    // Four fixed rows (free, 25, 50, 75%) plus one per poster factor from 1 up. The count depends
    // only on the maximum, so an equal count means the list is already right and is not rebuilt.
    if (count != maxPoster + 4) {
        win::SendMessage(list, win::CB_RESETCONTENT, 0, 0);
        auto add = [&](const char* text) {
            win::SendMessage(list, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text));
        };
        add(LoadUiString(kFreePercentText, 0));
        char text[96];
        for (int percent : {25, 50, 75}) {
            std::snprintf(text, sizeof text, LoadUiString(kPercentText, 0), percent);
            add(text);
        }
        const char* times = LoadUiString(kPosterTimesText, 0);
        // Factor 1 gives the 100% row, so the maximum must be at least 1. Factor 2 reads 4 sheets
        // and 400%.
        for (std::int32_t i = 1; i <= maxPoster; ++i) {
            std::snprintf(text, sizeof text, "1 %s %d (%u%%)", times, static_cast<int>(i * i),
                          static_cast<unsigned>(i * i * 100));
            add(text);
        }
        FitDropListHeight(page, IDC_P1_SCALING, maxPoster + 4, true);
    }
    // The maximum may have dropped with the new paper or lock, and the old factor would point past
    // the last row.
    if (record.wPosterFactor > record.wMaxPoster) record.wPosterFactor = record.wMaxPoster;
    const INT poster = record.wPosterFactor;
    int at = 0;
    if (poster >= 2) {
        // The reverse of ScalingChanged: factor 2 is row 5. For factor 1 the row follows wScale,
        // and a value such as 60 selects the free percentage in row 0.
        at = poster + 3;
    } else if (poster == 1) {
        switch (record.wScale) {
            case 100: at = 4; break;
            case 25: at = 1; break;
            case 50: at = 2; break;
            case 75: at = 3; break;
            default: at = 0; break;
        }
    }
    win::SendMessage(list, win::CB_SETCURSEL, static_cast<win::UINT16>(at), 0);
    ShowScaleText(page, record);
}

// Returns an index into kPaperChoices, not a list row, or -1 when the mask allows no paper. The
// record is left alone even when the first offered paper stands in for its own; ShowPaper stores
// that.
int FillPaperCombo(win::HWND page, const PrivateDevMode& record, WORD mask) {
    const win::HWND list = Item(page, IDC_P1_PAPER);
    win::SendMessage(list, win::CB_RESETCONTENT, 0, 0);
    int selected = -1, first = -1;
    std::int16_t selectedAt = -1;
    for (int i = 0; i < 12; ++i) {
        if ((kPaperChoices[i].bit & mask) == 0) continue;
        const auto at = static_cast<std::int16_t>(
            win::SendMessage(list, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(LoadUiString(kPaperChoices[i].nameId, 0))));
        if (at < 0) continue;
        win::SendMessage(list, win::CB_SETITEMDATA, static_cast<win::UINT16>(at), i);
        if (first < 0) first = i;
        if (kPaperChoices[i].code == record.dmPaperSize) {
            selected = i;
            selectedAt = at;
        }
    }
    if (selected < 0 && first >= 0) {
        selected = first;
        selectedAt = 0;
    }
    // With nothing to select, -1 is sent as 0xFFFF, which clears the selection.
    win::SendMessage(list, win::CB_SETCURSEL, static_cast<win::UINT16>(selectedAt), 0);
    return selected;
}

void FillMediaTypeCombo(win::HWND page, win::UINT16 control) {
    const win::HWND list = Item(page, control);
    win::SendMessage(list, win::CB_RESETCONTENT, 0, 0);
    for (const MediaChoice& m : kMediaChoices) {
        const auto at = static_cast<std::int16_t>(
            win::SendMessage(list, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(LoadUiString(m.nameId, 0))));
        if (at >= 0) win::SendMessage(list, win::CB_SETITEMDATA, static_cast<win::UINT16>(at), m.value);
    }
}

void ShowPaperDescription(win::HWND page, int index) {
    if (index < 0 || index >= 12) return;
    win::SetDlgItemText(page, IDC_P1_DESCRIPTION,
                        LoadUiString(static_cast<win::UINT16>(kDescriptionBase + kPaperChoices[index].nameId), 0));
}

// The layout pictures are repainted along with the paper picture because they also depend on the
// orientation.
void SelectOrientation(win::HWND page, PrivateDevMode& record, win::WORD id) {
    record.dmOrientation = id == IDC_P1_PORTRAIT ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    SelectPictureInGroup(page, IDC_P1_PORTRAIT, IDC_P1_LANDSCAPE, id);
    Repaint(page, IDC_P1_PAPER_PIC);
    for (win::UINT16 layout : {IDC_P1_LAYOUT1, IDC_P1_LAYOUT2, IDC_P1_LAYOUT4}) Repaint(page, layout);
}

// The id must be one of the four source pictures, since it is turned into a table index unchecked;
// Command passes no others.
void SelectSource(win::HWND page, PrivateDevMode& record, win::WORD id) {
    record.dmDefaultSource = kSources[id - IDC_P1_SOURCE1];
    SelectPictureInGroup(page, IDC_P1_SOURCE1, IDC_P1_SOURCE4, id);
}

// Call after each change of dmCopies. With copy bits 3, one copy leaves 2 in the record and
// disables collate; going to two copies restores 3. The whole of wCopyHandling is replaced then,
// so a bit must also be in the copy bits to last.
void UpdateCopyControls(win::HWND page, PrivateDevMode& record) {
    const PageSettings s = PageSettingsOf(page);
    // The copy bits keep what one copy hides: the driver's own copies come
    // back when the number goes up again.
    if (record.dmCopies == 1) {
        record.wCopyHandling = static_cast<INT>(record.wCopyHandling & ~1);
        win::EnableWindow(Item(page, IDC_P1_COLLATE), win::FALSE);
    } else {
        if (s.copyBits) record.wCopyHandling = static_cast<INT>(*s.copyBits);
        win::EnableWindow(Item(page, IDC_P1_COLLATE), win::TRUE);
    }
    win::CheckDlgButton(page, IDC_P1_COLLATE, (record.wCopyHandling & 1) ? 1 : 0);
    win::CheckDlgButton(page, IDC_P1_MANUAL_DUPLEX, (record.wCopyHandling & 2) ? 1 : 0);
    Repaint(page, IDC_P1_COPIES_PIC);
}

void ShowColorLockMessage(win::HWND window) {
    win::MessageBox(window, LoadUiString(kLockText, 0), LoadUiString(kLockCaption, 1), win::MB_OK);
}

// Does nothing while the page has no record yet, so the hosts may call it before the page is
// initialised.
void RefreshPosterChoices(win::HWND page1) {
    if (PrivateDevMode* r = PageSettingsOf(page1).record) RefreshPosters(page1, *r);
}

// The shared dispatcher goes first, because it sets up what PageSettingsOf returns. Until then the
// record is null and messages are left unhandled.
win::BOOL16 CHILDPROC1(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    static constexpr PageParts kParts{kPage, &InitPage, &Command};
    win::BOOL16 answer = win::FALSE;
    if (DispatchPageMessage(kParts, page, msg, wParam, lParam, &answer)) return answer;
    PrivateDevMode* r = PageSettingsOf(page).record;
    if (!r) return win::FALSE;
    switch (msg) {
        case win::WM_LBUTTONDBLCLK: DoubleClicked(page, wParam, lParam); return win::TRUE;
        case PM_LOCKCHANGED: LockChanged(page, *r); return win::TRUE;
        case kHoldOneCopyMessage:
            // Ends the spin's press and releases the mouse before the box opens; otherwise the
            // spin could go on repeating behind it.
            win::SendMessage(Item(page, IDC_P1_COPIES_SPIN), win::WM_CANCELMODE, 0, 0);
            HoldOneCopy(page, *r);
            return win::TRUE;
        case win::WM_VSCROLL:
            // In 16-bit scroll messages the high word of lParam is the control and the low word
            // the position. Scrolls from other controls are left to default handling.
            if (static_cast<win::HWND>(win::HIWORD(lParam)) != Item(page, IDC_P1_COPIES_SPIN)) return win::FALSE;
            for (win::UINT16 notice : kSpinNotices)
                if (wParam == notice) SpinMoved(page, *r, lParam);
            return win::TRUE;
        default: return win::FALSE;
    }
}

// ---- the free percentage ----

namespace {

// Null until WM_INITDIALOG has stored the pointer, so callers check it.
FreeScaleState* FreeScaleOf(win::HWND dialog) {
    return reinterpret_cast<FreeScaleState*>(win::GetWindowLong(dialog, win::DWL_USER));
}

// Both ways out of the dialog come through here, so that help opened from it is closed with it,
// and help opened elsewhere is left alone.
void EndFreeScale(win::HWND dialog, std::int16_t result) {
    FreeScaleState* st = FreeScaleOf(dialog);
    if (st && st->helpOpened) win::WinHelp(dialog, kHelpFile, win::HELP_QUIT, 0);
    win::EndDialog(dialog, result);
}

// Keeps the spin in step with the text while the user types. Values from 0 to 999 pass here,
// because a number such as 75 starts with a 7 that is below the minimum; the limits 25 and 100 are
// applied on OK.
void PercentChanged(win::HWND dialog) {
    const win::HWND edit = Item(dialog, IDC_FS_PERCENT);
    if (win::SendMessage(edit, win::EM_GETMODIFY, 0, 0) == 0 && win::GetFocus() == edit) {
        win::SendMessage(edit, win::EM_SETSEL, 0, win::MAKELONG(0, 3));
        return;
    }
    char text[16] = {};
    win::GetWindowText(edit, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    std::int32_t n = 0;
    bool number = *p >= '0' && *p <= '9';
    // Digits are read to the end but stop counting once n passes 999, so there is no overflow and
    // a stray character behind them is still noticed.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n <= 999) n = n * 10 + (*p - '0');
    while (*p == ' ') ++p;
    if (*p != '\0') number = false;
    if (!number) {
        if (std::strcmp(text, "0") != 0) win::SetWindowText(edit, "0");
        return;
    }
    if (n > 999) {
        n = 999;
        win::SetDlgItemInt(dialog, IDC_FS_PERCENT, 999, win::FALSE);
    }
    const win::HWND spin = Item(dialog, IDC_FS_SPIN);
    if (win::SendMessage(spin, SPM_GETPOS, 0, 0) != n) win::SendMessage(spin, SPM_SETPOS, static_cast<win::UINT16>(n), 0);
}

// Works in the other direction, from spin to text. Text and position are set only where they
// differ, which keeps the two from setting each other in turn.
void PercentSpun(win::HWND dialog, win::LPARAM lParam) {
    const win::HWND spin = Item(dialog, IDC_FS_SPIN);
    const auto range = static_cast<DWORD>(win::SendMessage(spin, SPM_GETRANGE, 0, 0));
    std::int32_t pos = static_cast<std::int16_t>(win::LOWORD(lParam));
    const std::int32_t lo = static_cast<std::int16_t>(win::LOWORD(range)), hi = static_cast<std::int16_t>(win::HIWORD(range));
    if (pos < lo) pos = lo;
    if (pos > hi) pos = hi;
    win::BOOL16 ok = win::FALSE;
    const std::int32_t shown = win::GetDlgItemInt(dialog, IDC_FS_PERCENT, &ok, win::FALSE);
    if (!ok || shown != pos) win::SetDlgItemInt(dialog, IDC_FS_PERCENT, static_cast<win::UINT16>(pos), win::FALSE);
    if (win::SendMessage(spin, SPM_GETPOS, 0, 0) != pos) win::SendMessage(spin, SPM_SETPOS, static_cast<win::UINT16>(pos), 0);
    win::SetFocus(Item(dialog, IDC_FS_PERCENT));
}

}  // namespace

win::BOOL16 CHGSIZEPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    win::BOOL16 answer = win::FALSE;
    if (HandleDialogLook(dialog, msg, wParam, lParam, nullptr, &answer)) return answer;
    switch (msg) {
        case win::WM_INITDIALOG: {
            auto* st = reinterpret_cast<FreeScaleState*>(lParam);
            // Stored before the fields are filled, so the commands that follow can find the page
            // through FreeScaleOf.
            win::SetWindowLong(dialog, win::DWL_USER, reinterpret_cast<win::LONG_PTR>(st));
            const PrivateDevMode* r = st ? PageSettingsOf(st->page).record : nullptr;
            const INT scale = r ? r->wScale : 100;
            win::SendDlgItemMessage(dialog, IDC_FS_PERCENT, win::EM_LIMITTEXT, 3, 0);
            win::SetDlgItemInt(dialog, IDC_FS_PERCENT, static_cast<win::UINT16>(scale), win::FALSE);
            win::SendDlgItemMessage(dialog, IDC_FS_SPIN, SPM_SETPOS, static_cast<win::UINT16>(scale), 0);
            CenterDialog(dialog);
            ApplyDialogFont(dialog);
            return win::TRUE;
        }
        case win::WM_VSCROLL:
            if (static_cast<win::HWND>(win::HIWORD(lParam)) != Item(dialog, IDC_FS_SPIN)) return win::FALSE;
            // Acts on the two halves of the spin only. A position set by PercentChanged (notice 5,
            // which page 1 does accept) does not come back to the text.
            if (wParam == 0 || wParam == 1) PercentSpun(dialog, lParam);
            return win::TRUE;
        case win::WM_COMMAND:
            switch (wParam) {
                case IDC_FS_PERCENT:
                    if (win::HIWORD(lParam) == win::EN_CHANGE) PercentChanged(dialog);
                    return win::TRUE;
                case win::IDOK: {
                    FreeScaleState* st = FreeScaleOf(dialog);
                    PrivateDevMode* r = st ? PageSettingsOf(st->page).record : nullptr;
                    win::BOOL16 ok = win::FALSE;
                    const std::int32_t n = win::GetDlgItemInt(dialog, IDC_FS_PERCENT, &ok, win::FALSE);
                    if (r) {
                        // A number outside 25 to 100, or unreadable text, leaves the old scale:
                        // entering 10 with wScale at 75 keeps 75. The page's label is then written
                        // from the record, so it shows what was kept.
                        if (ok && n >= 25 && n <= 100) r->wScale = static_cast<INT>(n);
                        ShowPercent(st->page, static_cast<unsigned>(r->wScale));
                    }
                    EndFreeScale(dialog, 1);
                    return win::TRUE;
                }
                case win::IDCANCEL: EndFreeScale(dialog, 2); return win::TRUE;
                case IDC_FS_DEFAULT:
                    // The change notice of the new text moves the spin too. The record is not
                    // touched until OK.
                    win::SetDlgItemText(dialog, IDC_FS_PERCENT, "100");
                    FocusDefaultButton(dialog, IDC_FS_DEFAULT);
                    return win::TRUE;
                case IDC_FS_HELP: {
                    FreeScaleState* st = FreeScaleOf(dialog);
                    win::WinHelp(dialog, kHelpFile, win::HELP_CONTEXT, kScaleHelpContext);
                    if (st) st->helpOpened = true;
                    return win::TRUE;
                }
                case IDC_FS_LABEL: win::SetFocus(Item(dialog, IDC_FS_PERCENT)); return win::TRUE;
                default: return win::FALSE;
            }
        default: return win::FALSE;
    }
}

}  // namespace morvexa
