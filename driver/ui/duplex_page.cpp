/*
 * Runs the dialog page for manual duplex, binding layout and binding offset, with the settings
 * record as the single source of truth. CHILDPROC4 hands messages to a shared dispatcher together
 * with ShowRecord, which fills the controls, and Command, which applies each user action to the
 * record, refreshes the affected controls and marks the page changed. The offset is stored in
 * tenths of a millimetre whatever unit is shown, so conversion happens only on display and on
 * reading typed text.
 */
#include "driver/ui/duplex_page.h"

#include "driver/ui/controls.h"
#include "driver/ui/pages.h"
#include "driver/ui/paper_size.h"
#include "driver/ui/page_parts.h"
#include "platform/dialog/dialog.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace morvexlx;

namespace {

constexpr int kPage = 4;
constexpr win::UINT16 kBindingRangeText = 389;

bool DuplexOn(const PrivateDevMode* r) { return (r->bDuplex & kDuplexManual) != 0; }
bool OffsetOn(const PrivateDevMode* r) { return (r->bBinding & kBindingOffsetOn) != 0; }
// The result is also added to IDC_P4_MM to pick the radio button, so the inch button's id must
// directly follow the millimetre one.
int UnitOf(const PrivateDevMode* r) { return (r->bBinding & kBindingInches) ? 1 : 0; }

// Converts for display only; the record keeps tenths of a millimetre. The upper limits correspond:
// 2032 stored is 800 hundredths of an inch.
std::int32_t Shown(const PrivateDevMode* r) {
    const std::int32_t offset = r->wBindingOffset;
    return UnitOf(r) ? TenthsMmToInches(offset) : offset;
}

// Setting the text clears the edit field's modify flag, by which OffsetChanged tells this text
// from the user's typing.
void ShowOffset(win::HWND page, const PrivateDevMode* r) {
    SetDlgNumber(win::GetDlgItem(page, IDC_P4_MARGIN_WIDTH), Shown(r), UnitOf(r));
}

// The offset fields need both duplex and the offset switch. Turning duplex off greys them but
// leaves kBindingOffsetOn in the record, so the choice returns with duplex.
void Enable(win::HWND page, const PrivateDevMode* r) {
    const bool duplex = DuplexOn(r);
    const bool offset = duplex && OffsetOn(r);
    win::EnableWindow(win::GetDlgItem(page, IDC_P4_MARGIN), duplex);
    win::EnableWindow(win::GetDlgItem(page, IDC_P4_MARGIN_WIDTH), offset);
    win::EnableWindow(win::GetDlgItem(page, IDC_P4_MM), offset);
    win::EnableWindow(win::GetDlgItem(page, IDC_P4_INCH), offset);
}

// The controls from the record, as the page opens and after Default.
void ShowRecord(win::HWND page, PrivateDevMode& record) {
    PrivateDevMode* r = &record;
    win::CheckDlgButton(page, IDC_P4_DUPLEX, DuplexOn(r) ? 1 : 0);
    // A layout beyond the six pictures (possible in a merged record) shows
    // the first and stays as it is until the user picks one.
    const int layout = r->bDuplex & kDuplexPictureMask;
    SelectPictureInGroup(page, IDC_P4_BINDING1, IDC_P4_BINDING6,
                         static_cast<WORD>(IDC_P4_BINDING1 + (layout <= 5 ? layout : 0)));
    win::CheckDlgButton(page, IDC_P4_MARGIN, OffsetOn(r) ? 1 : 0);
    win::CheckRadioButton(page, IDC_P4_MM, IDC_P4_INCH, static_cast<win::INT16>(IDC_P4_MM + UnitOf(r)));
    const std::int32_t offset = r->wBindingOffset;
    // An offset outside 0 to 2032 is replaced in the record itself, before ShowOffset reads it,
    // and without marking the page changed.
    if (offset < 0 || offset > kBindingOffsetMax) r->wBindingOffset = 0;
    ShowOffset(page, r);
    ShowBindingLimits(page, UnitOf(r));
    Enable(page, r);
}

void OffsetChanged(win::HWND page, PrivateDevMode* r) {
    const win::HWND edit = win::GetDlgItem(page, IDC_P4_MARGIN_WIDTH);
    // Every text the page sets comes back as a change; only the user's
    // typing is checked, and a focused field set by the page selects its text.
    if (win::SendMessage(edit, win::EM_GETMODIFY, 0, 0) == 0) {
        if (win::GetFocus() == edit) win::SendMessage(edit, win::EM_SETSEL, 0, win::MAKELONG(0, 0xFFFF));
        return;
    }
    const int unit = UnitOf(r);
    const std::int32_t v =
        GetDlgNumberInRange(edit, 0, unit ? kBindingOffsetMaxIn : kBindingOffsetMax, kBindingRangeText, unit);
    // The accepted range starts at 0, so a negative result can only mean refused input; the last
    // stored offset is then shown again.
    if (v < 0) {
        ShowOffset(page, r);
        return;
    }
    r->wBindingOffset = static_cast<INT>(unit ? InchesToTenthsMm(v) : v);
    MarkPageChanged(page, kPage);
}

// Changes the display unit without changing the stored length, unless typed text is still pending.
// The record's unit bit must still be the old one while that text is read.
void SwitchUnit(win::HWND page, PrivateDevMode* r, int to) {
    if (to == UnitOf(r)) return;
    const win::HWND edit = win::GetDlgItem(page, IDC_P4_MARGIN_WIDTH);
    // The stored offset is what converts, so switching back and forth never
    // drifts by the rounding of the shown text; typed text is checked first.
    if (win::SendMessage(edit, win::EM_GETMODIFY, 0, 0) != 0) {
        const int unit = UnitOf(r);
        const std::int32_t v =
            GetDlgNumberInRange(edit, 0, unit ? kBindingOffsetMaxIn : kBindingOffsetMax, kBindingRangeText, unit);
        if (v < 0) {
            // The click may already have moved the radio mark, so it is put back on the old unit;
            // the record and the typed text stay as they are.
            win::CheckRadioButton(page, IDC_P4_MM, IDC_P4_INCH, static_cast<win::INT16>(IDC_P4_MM + unit));
            return;
        }
        r->wBindingOffset = static_cast<INT>(unit ? InchesToTenthsMm(v) : v);
    }
    // The bit has to change before ShowOffset, which takes the unit from the record.
    r->bBinding = static_cast<BYTE>(to ? (r->bBinding | kBindingInches) : (r->bBinding & ~kBindingInches));
    win::CheckRadioButton(page, IDC_P4_MM, IDC_P4_INCH, static_cast<win::INT16>(IDC_P4_MM + to));
    ShowOffset(page, r);
    ShowBindingLimits(page, to);
    MarkPageChanged(page, kPage);
}

// Cases that leave by `break` reach MarkPageChanged at the end. Those that `return` changed
// nothing or leave the marking to OffsetChanged or SwitchUnit.
void Command(win::HWND page, PrivateDevMode& record, win::UINT16 id, win::UINT16 code) {
    PrivateDevMode* r = &record;
    switch (id) {
        case IDC_P4_DUPLEX:
            if (code != win::BN_CLICKED) return;
            // The click toggles the record's bit, and the check box is then set from the record,
            // so the two cannot drift apart.
            r->bDuplex = static_cast<BYTE>(r->bDuplex ^ kDuplexManual);
            win::CheckDlgButton(page, IDC_P4_DUPLEX, DuplexOn(r) ? 1 : 0);
            Enable(page, r);
            break;
        case IDC_P4_MARGIN:
            if (code != win::BN_CLICKED) return;
            r->bBinding = static_cast<BYTE>(r->bBinding ^ kBindingOffsetOn);
            win::CheckDlgButton(page, IDC_P4_MARGIN, OffsetOn(r) ? 1 : 0);
            Enable(page, r);
            break;
        case IDC_P4_MARGIN_WIDTH:
            if (code == win::EN_CHANGE) OffsetChanged(page, r);
            return;
        case IDC_P4_MM:
        case IDC_P4_INCH:
            if (code == win::BN_CLICKED) SwitchUnit(page, r, id == IDC_P4_INCH ? 1 : 0);
            return;
        case CMD_PAGE_DEFAULT:
            // 1 is the standard value for single-sided printing. Clearing bBinding also returns
            // the page to millimetres, and ShowRecord must follow the resets to display them.
            r->dmDuplex = 1;
            r->bDuplex = 0;
            r->bBinding = 0;
            r->wBindingOffset = 0;
            ShowRecord(page, *r);
            FocusQuietly(page, win::GetDlgItem(page, IDC_P4_BINDING1));
            break;
        default:
            if (id < IDC_P4_BINDING1 || id > IDC_P4_BINDING6 || code != win::BN_CLICKED) return;
            SelectBindingLayout(page, id, r);
            // Picking a layout turns duplex on. The posted click sets kDuplexManual through the
            // IDC_P4_DUPLEX case, which also enables the margin controls. Setting the bit here as
            // well would make that toggle switch it off again.
            if (!DuplexOn(r)) {
                win::CheckDlgButton(page, IDC_P4_DUPLEX, 1);
                win::PostMessage(page, win::WM_COMMAND, IDC_P4_DUPLEX,
                                 win::MAKELONG(static_cast<WORD>(win::GetDlgItem(page, IDC_P4_DUPLEX)), win::BN_CLICKED));
            }
            break;
    }
    MarkPageChanged(page, kPage);
}

}  // namespace

// Does not check the id or mark the page changed; both are up to the caller. Id 145, for example,
// stores layout 3.
void SelectBindingLayout(win::HWND page, win::WORD id, PrivateDevMode* record) {
    record->bDuplex = static_cast<BYTE>((record->bDuplex & ~kDuplexPictureMask) | ((id - IDC_P4_BINDING1) & kDuplexPictureMask));
    SelectPictureInGroup(page, IDC_P4_BINDING1, IDC_P4_BINDING6, id);
}

// The limits shown must match those passed to GetDlgNumberInRange in OffsetChanged and SwitchUnit.
void ShowBindingLimits(win::HWND page, int unit) {
    SetDlgNumber(win::GetDlgItem(page, IDC_P4_MARGIN_LABEL), 0, unit);
    SetDlgNumber(win::GetDlgItem(page, IDC_P4_MARGIN_UNIT), unit ? kBindingOffsetMaxIn : kBindingOffsetMax, unit);
}

win::BOOL16 CHILDPROC4(win::HWND page, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    static constexpr PageParts kParts{kPage, &ShowRecord, &Command};
    // Stays FALSE, meaning not handled, unless the dispatcher writes an answer.
    win::BOOL16 answer = win::FALSE;
    DispatchPageMessage(kParts, page, msg, wParam, lParam, &answer);
    return answer;
}

}  // namespace morvexa
